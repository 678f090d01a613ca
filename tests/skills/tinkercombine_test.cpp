// Tinker parts combined by their cursors: which pairs combine into what at
// which skill, what a success and a failure take and play, and where both
// parts must lie.
#include <string>
#include <vector>

#include "core/random.h"
#include "skills/crafttarget_fixture.h"
#include "skills/tinkercombine.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int32_t kTinkering = 37;

// A combination takes two steps: the first part's serial is stored for the slot, then the second
// part is given as the answer to the cursor. Skill checks made on the way are recorded in calls_,
// and checks_ sets their results beforehand.
class TinkerCombineTest : public CraftTargetTest {
protected:
    // The first part double-clicked, the second answered on the cursor.
    std::vector<SentPacket> Combine(int32_t cursor, cWorldItem* first, cWorldItem* second) {
        // The answer names only the second part, so the first must be stored before it is sent.
        SetAddIdSerial(slot_, first->serial);
        return Answer(cursor, second);
    }
    // Two to a pile by default: a success or a break then leaves one piece behind, and the pile
    // can still be counted.
    cWorldItem* Part(uint16_t id, uint16_t amount = 2) { return Stack(id, amount); }
};

// Skill is in tenths, so 400 is 40.0. The rows show that the order of the parts does not matter,
// and that 4187 and 4188 count as one kind: either makes 4177 with an axle, but the two together
// are refused.
TEST_F(TinkerCombineTest, PairsCombineByKindIntoTheirResultAtTheirMinimum) {
    const struct Case {
        const char* what;
        int32_t cursor;
        uint16_t first, second;
        int32_t skill;
        Texts texts;
        uint16_t result;  // 0 none
        const char* name;
        uint8_t pileable;
        int32_t low;      // the check's lower bound, -1 no check
    } cases[] = {
        {"gears with an axle", 183, 4187, 4179, 100, {"You combined the parts"}, 4177, "an axle with gears", 1, 100},
        {"axle then gears", 183, 4180, 4188, 100, {"You combined the parts"}, 4177, "an axle with gears", 1, 100},
        {"axle with gears and springs", 184, 4177, 4189, 400, {"You combined the parts"}, 4175, "clock parts", 1, 400},
        {"axle with gears and hinges", 184, 4178, 4181, 300, {"You combined the parts"}, 4185, "sextant parts", 1, 300},
        {"clock parts in a frame", 185, 4173, 4175, 600, {"You combined the parts"}, 4171, "clock", 0, 600},
        {"two hinges", 184, 4181, 4182, 1000, {"You can't combine these."}, 0, "", 0, -1},
        {"gears twice", 183, 4187, 4188, 1000, {"You can't combine these."}, 0, "", 0, -1},
        {"springs and hinges", 184, 4189, 4181, 1000, {"You can't combine these."}, 0, "", 0, -1},
        {"clock parts under 40.0", 184, 4177, 4189, 399, {"You aren't skilled enough to even try that!"}, 0, "", 0,
         -1},
        {"an axle under 10.0", 183, 4187, 4179, 99, {"You aren't skilled enough to even try that!"}, 0, "", 0, -1},
    };
    int x = 1000;
    for (const Case& c : cases) {
        // The first two rows both make 4177 and InPack must find exactly one, so each row needs a
        // crafter of its own with a fresh pack.
        NewCrafter(x += 100);
        ch_->skill[kTinkering] = static_cast<uint16_t>(c.skill);
        cWorldItem* first = Part(c.first);
        cWorldItem* second = Part(c.second);
        calls_.clear();
        const auto sent = Combine(c.cursor, first, second);
        EXPECT_EQ(SysTexts(sent), c.texts) << c.what;
        // A refusal comes before the skill check, so nothing is recorded, taken or played. The
        // parts 4177 and 4189 stop here at skill 399 and go on at 400.
        if (c.result == 0) {
            EXPECT_TRUE(calls_.empty()) << c.what;
            EXPECT_EQ(first->amount, 2) << c.what;
            EXPECT_EQ(second->amount, 2) << c.what;
            EXPECT_TRUE(Sounds(sent).empty()) << c.what;
            continue;
        }
        ASSERT_EQ(calls_.size(), 1u) << c.what;
        EXPECT_EQ(calls_[0].skill, kTinkering);
        EXPECT_EQ(calls_[0].low, c.low) << c.what;
        EXPECT_EQ(calls_[0].high, 1000);
        EXPECT_EQ(first->amount, 1) << c.what;
        EXPECT_EQ(second->amount, 1) << c.what;
        const auto made = InPack(c.result);
        ASSERT_EQ(made.size(), 1u) << c.what;
        EXPECT_EQ(made[0]->amount, 1) << c.what;
        EXPECT_EQ(made[0]->GetNameString(), c.name) << c.what;
        EXPECT_EQ(made[0]->pileable, c.pileable) << c.what;
        EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x002A}) << c.what;
    }
}

// The parity of one draw picks the pile that loses a piece: even takes from the first, odd from
// the second. Each seed is read once to predict the parity and then replayed through the
// combination, until both parities have come up.
TEST_F(TinkerCombineTest, FailureBreaksThePartTheDrawsParityPicks) {
    ch_->skill[kTinkering] = 1000;
    bool seen[2] = {false, false};
    for (uint32_t seed = 1; seed < 40 && !(seen[0] && seen[1]); ++seed) {
        NewCrafter(1000 + static_cast<int>(seed) * 100);
        ch_->skill[kTinkering] = 1000;
        cWorldItem* first = Part(4187);
        cWorldItem* second = Part(4179);
        int parity = 0;
        {
            // This scope ends before the replay seeds again. The prediction holds only while the
            // choice of the part is the first draw after seeding.
            ScopedSeed probe(seed);
            parity = Random15() % 2;
        }
        seen[parity] = true;
        ScopedSeed replay(seed);
        // The check fails by this preset result rather than by a draw, so it does not use up the
        // number that decides the parity.
        checks_ = {false};
        const auto sent = Combine(183, first, second);
        EXPECT_EQ(SysTexts(sent), Texts{"You break one of the parts."});
        EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x0051});
        EXPECT_EQ(first->amount, parity == 0 ? 1 : 2) << seed;
        EXPECT_EQ(second->amount, parity == 0 ? 2 : 1) << seed;
        EXPECT_TRUE(InPack(4177).empty());
    }
    // Without this the test would pass even if the seeds had shown one parity alone.
    EXPECT_TRUE(seen[0] && seen[1]);
}

// With one piece in each pile a success leaves nothing of either. Deletion shows as a mark on the
// item, which is why both pointers are still read after the call.
TEST_F(TinkerCombineTest, TheLastOfAPartIsUsedUp) {
    ch_->skill[kTinkering] = 1000;
    cWorldItem* first = Part(4187, 1);
    cWorldItem* second = Part(4179, 1);
    Combine(183, first, second);
    EXPECT_NE(first->deleted, 0);
    EXPECT_NE(second->deleted, 0);
    EXPECT_EQ(InPack(4177).size(), 1u);
}

TEST_F(TinkerCombineTest, BothPartsMustStillLieInThePackItself) {
    ch_->skill[kTinkering] = 1000;
    cWorldItem* first = Part(4187);
    cWorldItem* second = Part(4179);
    // The part is noted while it lies in the pack and moved into a bag before the answer. What
    // counts is where it lies when the answer comes, and a bag is not the pack itself.
    SetAddIdSerial(slot_, first->serial);
    ASSERT_TRUE(first->SetContSerial(Bag()->serial));
    EXPECT_EQ(SysTexts(Answer(183, second)), Texts{"You can't use material outside your backpack"});

    // The first part here is a new one in the pack, so the refusal is due to the second, on the
    // ground one tile away.
    cWorldItem* ground = Ground(ch_->pos.x + 1, ch_->pos.y, 4179);
    EXPECT_EQ(SysTexts(Combine(183, Part(4187), ground)), Texts{"You can't use material outside your backpack"});

    // No item has this serial. A first part that cannot be found gets its own text, unlike one
    // that lies in the wrong place.
    SetAddIdSerial(slot_, 0x40FFFFF0);
    EXPECT_EQ(SysTexts(Answer(183, second)), Texts{"Original part no longer exists"});

    // With this bit set, a pair that otherwise combines is refused with the text for parts that do
    // not match.
    second->movable |= 0x04;
    EXPECT_EQ(SysTexts(Combine(183, Part(4187), second)), Texts{"You can't combine these."});
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(second->amount, 2);
}

TEST(TinkerCombineKinds, AnUnknownKindCombinesNothing) {
    cTinkerCombineFor combine = NewTinkerCombine(44);
    cTinkerCombine& none = combine.Get();
    // These two make 4177 under cursor 183, but kind 44 counts neither, so partsFound stays 0.
    none.NotePart(4187);
    none.NotePart(4179);
    EXPECT_EQ(none.partsFound, 0);
    EXPECT_FALSE(none.CanCombine());
    EXPECT_STREQ(none.failMessage, "You break one of the parts.");
    // The sound is kept as two bytes. The shift binds tighter than the or, so 0x00 and 0x51 give
    // 0x0051.
    EXPECT_EQ(none.failSoundHigh << 8 | none.failSoundLow, 0x0051);
    EXPECT_EQ(none.minSkill, 100);
}

}  // namespace
