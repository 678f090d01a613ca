// Enticement and provocation over a guarded town west of the bard (with a
// guard the town sends), and detecting hidden over the sector cells around
// the detector. Every reply goes through the target dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "skills/creatureskills_fixture.h"

namespace {

constexpr int32_t kDetectingHidden = 14;
constexpr int32_t kEnticement = 15;
constexpr int32_t kHiding = 21;
constexpr int32_t kProvocation = 22;
constexpr int32_t kMusicianship = 29;
constexpr uint16_t kLute = 0x0EB3;  // plays 0x004C well, 0x004D poorly
constexpr uint8_t kTown = 1;
constexpr int32_t kGuardNpc = 1000;
constexpr int kTownEdge = 995;  // the town lies west of it

using Texts = std::vector<std::string>;

// One row of a refusal table: the target to build and the text it must bring. For a player row the
// coordinates and plane are ignored, as watcher_ is clicked where she stands.
struct Refusal {
    const char* what;
    // Rows without an instrument must come first in a table, because the lute stays in the pack
    // once it has been handed over.
    bool instrument;
    int x, y;
    uint8_t plane;
    bool player;
    uint8_t priv;
    uint8_t shop;
    const char* text;
};

// The fixture puts a guarded town into the global region tables, loads a script for its guards,
// and sets out two creatures and a second player. Tests play through Play, read the bard's answer
// from its result, and look at the creatures or at Guards for the effect.
class BardTest : public CreatureSkillTest {
protected:
    void SetUp() override {
        CreatureSkillTest::SetUp();
        // The region tables are globals shared with other tests, so the originals are saved before
        // the first change and put back in TearDown.
        savedRegion_ = region[kTown];
        savedLocation_ = location[0];
        savedCount_ = locationCount;
        region[kTown].flags = 0x01;
        // All entries get the same number, so whichever one the town picks leads to the one NPC
        // section written below.
        for (int32_t& g : region[kTown].guardNpcs) g = kGuardNpc;
        // The rectangle covers x 900 to 995 and includes its edge: a creature at 990 is in town,
        // and so is a bard standing on 995.
        location[0] = cLocationRect{900, 900, kTownEdge, 1100, kTown};
        locationCount = 1;
        srvParms.GUARDSACTIVE = 1;
        ASSERT_TRUE(WriteFileText(Path("npc.scp"), "SECTION NPC 1000\n{\nNAME the guard\nID 0190\nSTR 100\n}\nEOF\n"));
        {
            // The inner block ends the console capture as soon as the script is loaded, so later
            // output is not swallowed.
            ConsoleCapture quiet;
            // The slot holds a raw pointer, so the old script is deleted before the new one takes
            // its place.
            delete scriptSlots[SLOT_NPC];
            scriptSlots[SLOT_NPC] = new cScript(Path("npc.scp").c_str(), 0);
        }
        beast_ = Creature(1003, 1000, "a troll");
        beast_->SetBody(0x0036);
        goblin_ = Creature(1000, 1004, "a goblin");
        // The watcher has a slot of her own, so what bystanders see can be read apart from the
        // bard's packets. She is also the target of the rows about players.
        watcherSlot_ = Other(&watcher_, "Vera", 1002, 1002);
    }
    void TearDown() override {
        region[kTown] = savedRegion_;
        location[0] = savedLocation_;
        locationCount = savedCount_;
        ResetScriptManager();
        CreatureSkillTest::TearDown();
    }

    void Lute() { Carried(pack_, kLute); }
    // The first cursor on a creature, then (when it was sent) the second.
    // Each case refused with its text and no cursor; the lute is handed over
    // at the first case that plays one.
    template <size_t N>
    void ExpectRefusals(const Refusal (&cases)[N], int32_t first) {
        bool lute = false;
        for (const Refusal& c : cases) {
            // Each creature row gets a fresh target, so shop and priv values cannot leak into the
            // next one. The watcher is shared, which is why priv is cleared at the end of the
            // loop.
            cCharacter* target = c.player ? watcher_ : Creature(c.x, c.y, c.what, c.plane);
            if (c.instrument && !lute) Lute();
            // Stays true from the first row with an instrument on, so exactly one lute is carried.
            lute |= c.instrument;
            target->priv = c.priv;
            target->shop = c.shop;
            const SlotOutput out = Play(first, target);
            EXPECT_EQ(System(out.packets), Texts{c.text}) << c.what;
            EXPECT_TRUE(out.cursors.empty()) << c.what;
            target->priv = 0;
        }
    }
    // With one creature the result is the answer to the first cursor. With a second, that answer
    // is thrown away and only what follows the second click is returned, so the opening tune does
    // not mix with the final one.
    SlotOutput Play(int32_t first, cCharacter* creature, cCharacter* second = nullptr) {
        Cursor(slot_, first);
        Click(slot_, creature);
        if (second == nullptr) return Output(slot_);
        Sent(slot_);
        Click(slot_, second);
        return Output(slot_);
    }
    // Searches the whole character table for NPCs made from the guard script, wherever they stand.
    // The count therefore includes guards left from earlier steps of the same test.
    static std::vector<cCharacter*> Guards() {
        std::vector<cCharacter*> out;
        cAllCharsIterator all;
        for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar())
            if (c->scriptNumber == kGuardNpc && c->npc) out.push_back(c);
        return out;
    }

    cCharacter* beast_ = nullptr;
    cCharacter* goblin_ = nullptr;
    cCharacter* watcher_ = nullptr;
    int32_t watcherSlot_ = -1;
    cRegion savedRegion_{};
    cLocationRect savedLocation_{};
    int32_t savedCount_ = 0;
};

// Each row breaks one condition and leaves the others in order: x 990 lies in the town, x 1025
// lies 25 tiles from the bard, and plane 1 is not his. The leading space in some texts is part of
// the message.
TEST_F(BardTest, EnticementRefusals) {
    const Refusal cases[] = {
        {"no instrument", false, 1003, 1000, 0, false, 0, 0, "You do not have an instrument to play on!"},
        {"invulnerable", true, 1003, 1000, 0, false, 0x04, 0, " You cant entice that npc!"},
        {"shopkeeper", true, 1003, 1000, 0, false, 0, 1, " You cant entice that npc!"},
        {"in town", true, 990, 1000, 0, false, 0, 0, " You cant do that in town!"},
        {"a player", true, 1003, 1000, 0, true, 0, 0, "You cannot entice other players."},
        {"25 tiles away", true, 1025, 1000, 0, false, 0, 0, "That is too far away."},
        {"another plane", true, 1003, 1000, 1, false, 0, 0, "That is too far away."},
    };
    ExpectRefusals(cases, 81);
}

// The first click just plays the tune, stores the creature's serial on the slot and sends cursor
// 82. The skills are tried on the second click, enticement before musicianship.
TEST_F(BardTest, EnticementLuresTheCreatureAfterBothChecks) {
    Lute();
    Cursor(slot_, 81);
    Click(slot_, beast_);
    const SlotOutput first = Output(slot_);
    EXPECT_EQ(first.cursors, std::vector<int32_t>{82});
    EXPECT_EQ(Sounds(first.packets), std::vector<uint16_t>{0x004C});
    EXPECT_EQ(GetAddIdSerial(slot_), beast_->serial);
    EXPECT_TRUE(calls_.empty()) << "no check on the first cursor";

    Click(slot_, goblin_);
    const SlotOutput second = Output(slot_);
    EXPECT_EQ(CheckedSkills(), (std::vector<int32_t>{kEnticement, kMusicianship}));
    EXPECT_EQ(System(second.packets), Texts{"You play your hypnotic music, luring them near your target."});
    EXPECT_EQ(Sounds(second.packets), std::vector<uint16_t>{0x004C});
    EXPECT_EQ(beast_->GetFollowTarget(), goblin_);
    EXPECT_EQ(beast_->wanderMode, 1);
}

// Results are handed out in the order of the checks, so the first of each pair is enticement and
// the second musicianship. Two calls even after a failed first check show that neither is skipped.
TEST_F(BardTest, EnticementFailsWhenEitherCheckFailsYetBothRun) {
    Lute();
    const bool outcomes[][2] = {{false, true}, {true, false}, {false, false}};
    for (const auto& o : outcomes) {
        beast_->ClearFollowTarget();
        // Success would set the wander mode to 1, so starting from 2 makes an unwanted change
        // visible.
        beast_->wanderMode = 2;
        checks_ = {o[0], o[1]};
        calls_.clear();
        const SlotOutput out = Play(81, beast_, goblin_);
        EXPECT_EQ(calls_.size(), 2u);
        EXPECT_EQ(System(out.packets), Texts{"Your music fails to attract them."});
        EXPECT_EQ(Sounds(out.packets), std::vector<uint16_t>{0x004D});
        EXPECT_FALSE(beast_->HasFollowTarget());
        EXPECT_EQ(beast_->wanderMode, 2);
    }
}

// The distance of the second target is tested before the skills, so a refusal costs no check and
// the creature follows nobody.
TEST_F(BardTest, EnticementTowardsSomeoneFarAwayIsRefused) {
    Lute();
    cCharacter* far = Creature(1025, 1000, "a far goblin");
    const SlotOutput out = Play(81, beast_, far);
    EXPECT_EQ(System(out.packets), Texts{"That is too far away."});
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(beast_->HasFollowTarget());
}

// No row for the town stands here. For provocation the tests meet that refusal on the second
// cursor, with the victim inside the town.
TEST_F(BardTest, ProvocationRefusals) {
    const Refusal cases[] = {
        {"no instrument", false, 1003, 1000, 0, false, 0, 0, "You do not have an instrument to play on!"},
        {"a player", true, 1003, 1000, 0, true, 0, 0, "You cannot provoke other players."},
        {"invulnerable", true, 1003, 1000, 0, false, 0x04, 0, " You cant provoke that npc!"},
        {"shopkeeper", true, 1003, 1000, 0, false, 0, 1, " You cant provoke that npc!"},
        {"25 tiles away", true, 1025, 1000, 0, false, 0, 0, "That is too far away."},
    };
    ExpectRefusals(cases, 79);
}

// The creature to provoke is the same good choice each time, so the refusal comes from the victim:
// one in town, the creature itself, or one 25 tiles off. None of them may reach a skill check or
// start a fight.
TEST_F(BardTest, ProvocationSecondTargetRefusals) {
    Lute();
    cCharacter* townsman = Creature(990, 1000, "a townsman");
    cCharacter* far = Creature(1025, 1000, "a far goblin");
    struct Case {
        cCharacter* victim;
        const char* text;
    };
    const Case cases[] = {
        {townsman, "You cant do that in town!"},
        {beast_, "Silly bard! You can't get something to attack itself."},
        {far, "That is too far away."},
    };
    for (const Case& c : cases) {
        calls_.clear();
        const SlotOutput out = Play(79, beast_, c.victim);
        EXPECT_EQ(System(out.packets), Texts{c.text}) << c.victim->name;
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(beast_->GetCombatTarget(), nullptr);
    }
}

// Musicianship is checked first and provocation only after it succeeds. Bad music therefore ends
// the attempt without a fight, while good music with a failed provocation turns the creature on
// the bard.
TEST_F(BardTest, ProvocationByOutcome) {
    Lute();
    struct Case {
        bool music;
        bool provoke;
        const char* text;
        bool fight;
        // Tells who the creature ends up fighting: the bard when true, the goblin when false. It
        // has no meaning in the row without a fight.
        bool onBard;
    };
    const Case cases[] = {
        {false, true, "You play rather poorly and to no effect.", false, false},
        {true, false, "Your music fails to incite enough anger.", true, true},
        {true, true, "Your music succeeds as you start a fight.", true, false},
    };
    for (const Case& c : cases) {
        // A new pair for each row, since a fight begun in one row would still be set in the next.
        // The bard's own target is cleared for the same reason.
        cCharacter* beast = Creature(1003, 1001, "a troll");
        cCharacter* goblin = Creature(1001, 1004, "a goblin");
        ch_->ClearCombatTarget();
        checks_ = {c.music, c.provoke};
        calls_.clear();
        // Empties the watcher's queue, so the search below sees only what this attempt sent her.
        Sent(watcherSlot_);
        const SlotOutput out = Play(79, beast, goblin);
        EXPECT_EQ(System(out.packets), Texts{c.text}) << c.text;
        // The sound follows the music check alone: a failed provocation after good music still
        // plays 0x004C.
        EXPECT_EQ(Sounds(out.packets), std::vector<uint16_t>{static_cast<uint16_t>(c.music ? 0x004C : 0x004D)});
        cCharacter* opponent = c.onBard ? ch_ : goblin;
        if (!c.fight) {
            EXPECT_EQ(calls_.size(), 1u) << "the provocation is not tried";
            EXPECT_EQ(beast->GetCombatTarget(), nullptr);
            continue;
        }
        EXPECT_EQ(CheckedSkills(), (std::vector<int32_t>{kMusicianship, kProvocation}));
        EXPECT_EQ(beast->GetCombatTarget(), opponent) << c.text;
        EXPECT_EQ(opponent->GetCombatTarget(), beast) << c.text;
        EXPECT_EQ(beast->defender, 1) << "the creature is the aggressor";
        EXPECT_EQ(opponent->defender, 0);
        const std::string seen = std::string("* You see a troll attacking ") + opponent->name + " *";
        bool watched = false;
        // The watcher receives other speech too, so one line with the right speaker and text is
        // enough.
        for (const auto& s : Speech(Sent(watcherSlot_)))
            watched |= s.serial == static_cast<uint32_t>(beast->serial) && s.text == seen;
        EXPECT_TRUE(watched) << seen;
        EXPECT_TRUE(Guards().empty()) << "the bard stands outside the town";
    }
}

// The bard stands on the town's edge at x 995, while both creatures are outside at 997 and 998.
// The victim is thus no reason for refusal, yet the bard's own place brings a guard, who appears
// one tile east of him at 996.
TEST_F(BardTest, ASuccessfulProvocationInTownCallsAGuardOnTheBard) {
    Lute();
    ch_->MoveTo(kTownEdge, 1000, 0, false);
    cCharacter* goblin = Creature(kTownEdge + 3, 1000, "a goblin");
    cCharacter* beast = Creature(kTownEdge + 2, 1001, "a troll");
    Play(79, beast, goblin);
    const std::vector<cCharacter*> guards = Guards();
    ASSERT_EQ(guards.size(), 1u);
    EXPECT_EQ(guards[0]->pos.x, kTownEdge + 1);
    EXPECT_EQ(guards[0]->pos.y, 1000);
    EXPECT_EQ(guards[0]->GetCombatTarget(), ch_);
    EXPECT_EQ(beast->GetCombatTarget(), goblin);

    // Music succeeds and provocation fails. The guard from the first attempt is still in the
    // world, so an unchanged count of one means that no new guard came.
    checks_ = {true, false};
    cCharacter* other = Creature(kTownEdge + 2, 1002, "an ogre");
    Play(79, other, goblin);
    EXPECT_EQ(Guards().size(), 1u) << "a failed provocation calls no guard";
}

// With hiding 1000 and range 18 the difficulty grows from 950 on the spot to 972 at 8 tiles and
// stops at 999, just under the upper bound of 1000 used in the check. Hiding 0 or range 0 gives 0.
TEST(DetectDifficultyTest, ByHidingRangeAndDistance) {
    struct Case {
        int32_t hiding;
        double range;
        double distance;
        int32_t difficulty;
    };
    const Case cases[] = {
        {1000, 18.0, 0.0, 950}, {1000, 18.0, 8.0, 972}, {1000, 18.0, 30.0, 999}, {0, 18.0, 0.0, 0},
        {500, 4.5, 0.0, 237}, {1000, 0.0, 3.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cSkills::DetectDifficulty(c.hiding, c.range, c.distance), c.difficulty)
            << c.hiding << " " << c.range << " " << c.distance;
}

// Hider places a hidden creature with a chosen hiding skill, and Search clicks a spot on the
// ground with cursor 77. The detector stays where the base fixture put him, so the spot and his
// own position can differ.
class DetectTest : public CreatureSkillTest {
protected:
    cCharacter* Hider(int x, int y, uint16_t hiding, uint8_t plane = 0) {
        cCharacter* c = Creature(x, y, "a hider", plane);
        c->hidden = 1;
        c->skill[kHiding] = hiding;
        return c;
    }
    SlotOutput Search(uint16_t x, uint16_t y) {
        Cursor(slot_, 77);
        ClickGround(slot_, x, y);
        return Output(slot_);
    }
};

// The distance runs from the clicked spot and not from the detector. A click on the hider at 1005
// gives 950, although he is five tiles from the detector; a click at 1013 is 8 tiles off and gives
// 972.
TEST_F(DetectTest, TheDifficultyFollowsTheHidersDistanceFromTheSpot) {
    ch_->skill[kDetectingHidden] = 1000;
    cCharacter* near = Hider(1005, 1000, 1000);
    const SlotOutput out = Search(1005, 1000);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].skill, kDetectingHidden);
    EXPECT_EQ(calls_[0].low, 950);
    EXPECT_EQ(calls_[0].high, 1000);
    EXPECT_EQ(near->hidden, 0);
    EXPECT_TRUE(System(out.packets).empty());

    // The first search revealed the creature, so it has to be hidden again before the second.
    near->hidden = 1;
    calls_.clear();
    Search(1013, 1000);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].low, 972);
}

// Skill 500 reaches 4.5 tiles, against 18 at skill 1000. The hider 4 tiles away is revealed and
// the one 5 tiles away is not, even though the skill check is made for both and succeeds.
TEST_F(DetectTest, ARangeOfFourAndAHalfTilesAtFifty) {
    ch_->skill[kDetectingHidden] = 500;
    cCharacter* inside = Hider(1004, 1000, 0);
    cCharacter* outside = Hider(1000, 1005, 0);
    const SlotOutput out = Search(1000, 1000);
    EXPECT_EQ(calls_.size(), 2u) << "both checked, both may gain";
    EXPECT_EQ(inside->hidden, 0);
    EXPECT_EQ(outside->hidden, 1);
    EXPECT_TRUE(System(out.packets).empty());
}

// The spot at 1060 is 10 tiles from the hider at 1070, well within a range of 18, so the cells
// around the detector are what rule him out. The second search, right beside the other three,
// shows that nearness does not help them either.
TEST_F(DetectTest, OnlyHidersOfTheSurroundingCellsAndPlaneAreFound) {
    ch_->skill[kDetectingHidden] = 1000;
    cCharacter* twoCellsAway = Hider(1070, 1000, 0);
    cCharacter* elsewhere = Hider(1001, 1000, 0, 1);
    cCharacter* permanent = Hider(1001, 1001, 0);
    permanent->priv2 = 0x08;
    cCharacter* backup = Hider(1001, 999, 0);
    backup->doppelganger = -1;
    // Drains the queue and makes sure that placing the hiders told the detector nothing.
    EXPECT_EQ(Told(slot_), Texts{});
    const SlotOutput out = Search(1060, 1000);
    EXPECT_EQ(System(out.packets), Texts{"You did not find anyone."});
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(twoCellsAway->hidden, 1);
    EXPECT_EQ(elsewhere->hidden, 1);
    const SlotOutput near = Search(1001, 1000);
    EXPECT_EQ(System(near.packets), Texts{"You did not find anyone."});
    EXPECT_EQ(elsewhere->hidden, 1) << "another plane";
}

TEST_F(DetectTest, ARevealedPlayerIsTold) {
    ch_->skill[kDetectingHidden] = 1000;
    cCharacter* thief = nullptr;
    const int32_t thiefSlot = Other(&thief, "Nim", 1002, 1000);
    thief->hidden = 1;
    // The failure comes first, because it leaves the thief hidden for the successful round. Just
    // the second one may tell him anything.
    const bool outcomes[] = {false, true};
    for (bool found : outcomes) {
        checks_ = {found};
        const SlotOutput out = Search(1002, 1000);
        EXPECT_EQ(thief->hidden, found ? 0 : 1);
        EXPECT_EQ(System(out.packets), found ? Texts{} : Texts{"You did not find anyone."});
        EXPECT_EQ(Told(thiefSlot), found ? Texts{"You have been revealed!"} : Texts{});
    }
}

}  // namespace
