// Taming: the difficulty by how often the creature was tamed, the refusals
// of the cursor's reply, the coaxing steps of the timed effect and the final
// decision, with the fight ended on both sides and the rival tamer refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gm/commands.h"
#include "map/sregions.h"
#include "skills/creatureskills_fixture.h"

namespace {

constexpr int32_t kTaming = 35;
constexpr int32_t kAnimalLore = 2;

using Texts = std::vector<std::string>;

// The defaults are chosen to succeed: the wolf is two tiles off, within reach, and asks 500, while
// 600 taming with 200 lore counts as 520.
class TamingTest : public CreatureSkillTest {
protected:
    void SetUp() override {
        CreatureSkillTest::SetUp();
        wolf_ = Creature(1002, 1000, "a grey wolf");
        wolf_->toTame = 500;
        ch_->skill[kTaming] = 600;
        ch_->skill[kAnimalLore] = 200;
    }
    // The cursor answered on the creature.
    SlotOutput Tame(cCharacter* creature, int32_t slot = -1) {
        // A member can't serve as a default argument, so -1 stands for the fixture's own tamer.
        if (slot < 0) slot = slot_;
        Cursor(slot, 42);
        Click(slot, creature);
        return Output(slot);
    }
    // The taming effect's steps, one per 2 seconds.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            Advance(2000);
            tmpEffects.CheckExpired();
        }
    }
    // Collects spoken lines only. Success is spoken, whereas the refusals and the failure are
    // system texts.
    static Texts Lines(const std::vector<SentPacket>& sent) {
        Texts out;
        for (const auto& s : Speech(sent)) out.push_back(s.text);
        return out;
    }

    cCharacter* wolf_ = nullptr;
};

// The required skill is the base plus a share that grows with the number of tamings, plus a flat
// part. 15% of 701 is 105.15 and counts as 105, but 15% of 800 is exactly 120 and counts as 119.
// The extra 40 appears for 701 and above in this table, not for 300 and below.
TEST(TamingDifficultyTest, RisesWithEveryTaming) {
    struct Case {
        int32_t toTame;
        uint8_t tamed;
        int32_t required;
    };
    // P(k) is one below k·L/100 when that is whole (200 × 0.24 = 48 gives 47).
    const Case cases[] = {
        {500, 0, 500},  {800, 1, 800 + 40 + 119 + 60}, {200, 2, 200 + 47 + 70}, {100, 1, 100 + 14 + 60},
        {300, 3, 300 + 110 + 70}, {1000, 4, 1000 + 40 + 589 + 90}, {0, 0, 0}, {0, 1, 60},
        {10, 5, 10 + 11000}, {701, 1, 701 + 40 + 105 + 60},
    };
    for (const Case& c : cases) {
        cCharacter creature{};
        creature.toTame = c.toTame;
        creature.timesTamed = c.tamed;
        EXPECT_EQ(cSkills::TamingDifficulty(&creature), c.required) << c.toTame << " tamed " << int{c.tamed};
    }
}

TEST(TamingDifficultyTest, TheTamersValueAddsLoreFromThreeHundredUp) {
    cCharacter tamer{};
    tamer.skill[kTaming] = 600;
    tamer.skill[kAnimalLore] = 200;
    cCharacter creature{};
    creature.toTame = 500;
    // Lore is weighed in, not added on top: 200 lore pulls 600 taming down to 520.
    EXPECT_EQ(cSkills::TamerValue(&tamer, &creature), 520);
    creature.toTame = 299;
    EXPECT_EQ(cSkills::TamerValue(&tamer, &creature), 600) << "below 300 the taming skill alone";
    tamer.skill[kTaming] = 317;
    tamer.skill[kAnimalLore] = 1000;
    // Below 300 lore can't help either: with 1000 lore the value stays at 317.
    creature.toTame = 200;
    EXPECT_EQ(cSkills::TamerValue(&tamer, &creature), 317);
}

TEST_F(TamingTest, TheCursorsRefusals) {
    cCharacter* far = Creature(1004, 1000, "a far wolf");
    far->toTame = 500;
    cCharacter* bird = Creature(1001, 1001, "a bird");
    cCharacter* dragon = Creature(1001, 1000, "a dragon");
    dragon->toTame = 800;
    // Tamed once, it asks 800 + 40 + 119 + 60 = 1019, more than the full skill of 1000, and gets
    // the same text as a creature that can't be tamed at all.
    dragon->timesTamed = 1;
    cCharacter* bear = Creature(1000, 1001, "a bear");
    // Lies between the plain skill of 600 and the weighed value of 520. The refusal shows that the
    // cursor's reply goes by the weighed value.
    bear->toTame = 580;
    cCharacter* other = nullptr;
    Other(&other, "Rolf", 1001, 999);
    cCharacter* pet = Creature(999, 1000, "a pet");
    pet->toTame = 100;
    pet->SetOwnSerial(ch_->serial);
    cCharacter* theirs = Creature(999, 999, "their pet");
    theirs->toTame = 100;
    theirs->SetOwnSerial(other->serial);
    struct Case {
        cCharacter* creature;
        const char* text;
    };
    const Case cases[] = {
        {far, "You can't tame that!"},
        {other, "You can't tame that!"},
        {bird, "You can't tame that creature."},
        {dragon, "You can't tame that creature."},
        {bear, "You have no chance to tame that creature."},
        {pet, "You already control that creature!"},
        {theirs, "That creature looks tame already."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(System(Tame(c.creature).packets), Texts{c.text}) << c.creature->name;
        // A refusal must not leave a timed effect behind, or the taming would go on in spite of
        // it.
        EXPECT_EQ(tmpEffects.Count(), 0) << c.creature->name;
    }
    // Another plane is out of sight: nothing is said.
    cCharacter* elsewhere = Creature(1002, 1000, "a wolf elsewhere", 1);
    elsewhere->toTame = 500;
    EXPECT_TRUE(Tame(elsewhere).packets.empty());
    EXPECT_EQ(tmpEffects.Count(), 0);
}

TEST_F(TamingTest, TwoCoaxingStepsOfTwoSecondsThenTheCreatureAccepts) {
    ScopedSeed seed(3);
    // Spawn serial and wander mode get values that the taming has to clear, so that the checks at
    // the end prove a change.
    wolf_->SetSpawnSerial(0x40000123);
    wolf_->wanderMode = 2;
    const SlotOutput started = Tame(wolf_);
    EXPECT_TRUE(System(started.packets).empty());
    ASSERT_EQ(tmpEffects.Count(), 1);
    EXPECT_EQ(tmpEffects.At(0)->more1, 2) << "500 / 250 steps";
    const Texts first = Lines(started.packets);
    ASSERT_EQ(first.size(), 1u) << "a line at the start";
    const Texts coaxing = {"I've always wanted a pet like you.", "Will you be my friend?", "Here a grey wolf.",
                           "Good a grey wolf."};
    // The line is picked at random from four, so any of them is accepted.
    EXPECT_NE(std::find(coaxing.begin(), coaxing.end(), first[0]), coaxing.end()) << first[0];

    // One millisecond short of the step and then the last one pins the delay at exactly 2 seconds.
    Advance(1999);
    tmpEffects.CheckExpired();
    EXPECT_TRUE(Lines(Sent(slot_)).empty()) << "not before 2 seconds";
    Advance(1);
    tmpEffects.CheckExpired();
    EXPECT_EQ(Lines(Sent(slot_)).size(), 1u) << "the second step's line";
    EXPECT_FALSE(wolf_->tamed);
    EXPECT_TRUE(calls_.empty()) << "no check before the end";
    // The second step ends the effect, so the decision falls 4 seconds after the start and makes
    // the only skill check.
    Steps(1);
    const SlotOutput done = Output(slot_);
    EXPECT_EQ(Lines(done.packets), Texts{"It seems to accept you as it's master!"});
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].skill, kTaming);
    EXPECT_EQ(calls_[0].low, 0);
    EXPECT_EQ(calls_[0].high, 1000);
    EXPECT_EQ(tmpEffects.Count(), 0);
    EXPECT_EQ(wolf_->ownSerial, ch_->serial);
    EXPECT_TRUE(wolf_->tamed);
    EXPECT_EQ(wolf_->timesTamed, 1);
    EXPECT_EQ(wolf_->spawnSerial, -1);
    EXPECT_EQ(wolf_->wanderMode, 0);
    // Tamed once, the same wolf now asks 500 + 74 + 60.
    EXPECT_EQ(cSkills::TamingDifficulty(wolf_), 634);
}

// Calls the decision directly, without cursor or effect. It compares the plain taming skill with
// the difficulty of 500, and equal is not enough: 500 fails and 501 succeeds. The 1000 lore makes
// no difference.
TEST_F(TamingTest, TheFinalCheckFailsOrTheSkillIsNoHigherThanTheDifficulty) {
    struct Case {
        bool check;
        int32_t taming;
        bool tamed;
    };
    const Case cases[] = {{false, 600, false}, {true, 500, false}, {true, 501, true}};
    for (const Case& c : cases) {
        // Owner and count are reset but the tamed flag is not; that works because the one
        // successful case comes last.
        wolf_->SetOwnSerial(-1);
        wolf_->timesTamed = 0;
        ch_->skill[kTaming] = static_cast<uint16_t>(c.taming);
        ch_->skill[kAnimalLore] = 1000;
        checks_ = {c.check};
        calls_.clear();
        cSkills::TamingResult(ch_, wolf_);
        const SlotOutput out = Output(slot_);
        EXPECT_EQ(wolf_->tamed != 0, c.tamed) << c.taming;
        // The skill check is made even when the skill is too low, so it is not skipped by the
        // comparison.
        EXPECT_EQ(calls_.size(), 1u);
        if (!c.tamed) {
            EXPECT_EQ(System(out.packets), Texts{"You were unable to tame it."}) << c.taming;
            EXPECT_EQ(wolf_->timesTamed, 0);
        }
    }
}

TEST_F(TamingTest, TamingTheAttackerEndsTheFightOnBothSides) {
    wolf_->war = 1;
    wolf_->SetCombatTarget(ch_);
    wolf_->SetAttacker(ch_);
    ch_->SetCombatTarget(wolf_);
    ch_->SetAttacker(wolf_);
    cSkills::TamingResult(ch_, wolf_);
    EXPECT_TRUE(wolf_->tamed);
    EXPECT_EQ(wolf_->war, 0);
    EXPECT_EQ(wolf_->GetCombatTarget(), nullptr);
    EXPECT_EQ(wolf_->GetAttacker(), nullptr);
    EXPECT_EQ(ch_->GetCombatTarget(), nullptr);
    EXPECT_EQ(ch_->GetAttacker(), nullptr);
}

TEST_F(TamingTest, DragonBodiesChangeTheirAiBySkin) {
    struct Case {
        uint16_t body;
        uint16_t skin;
        int32_t ai;
    };
    // For the two bodies 0x000C and 0x003B, skin 1153 gives AI 0 and the other skins tried give
    // 10. Body 0x00E1 keeps its 2 even with that skin.
    const Case cases[] = {{0x000C, 1153, 0}, {0x000C, 0, 10}, {0x003B, 1153, 0}, {0x003B, 0x0455, 10},
                          {0x00E1, 1153, 2}};
    for (const Case& c : cases) {
        cCharacter* dragon = Creature(1001, 1000, "a dragon");
        dragon->SetBody(c.body);
        dragon->skin = c.skin;
        dragon->npcAiType = 2;
        cSkills::TamingResult(ch_, dragon);
        EXPECT_TRUE(dragon->tamed);
        EXPECT_EQ(dragon->npcAiType, c.ai) << std::hex << c.body << " " << c.skin;
    }
}

TEST_F(TamingTest, ASecondTamerCannotTakeTheFirstOnesPet) {
    cCharacter* rival = nullptr;
    const int32_t rivalSlot = Other(&rival, "Rolf", 1003, 1000);
    rival->skill[kTaming] = 600;
    rival->skill[kAnimalLore] = 200;
    Tame(wolf_);
    Tame(wolf_, rivalSlot);
    ASSERT_EQ(tmpEffects.Count(), 2) << "both begin while it is wild";
    // Both effects end in the same step. The first tamer's result makes him the owner, and the
    // second one's then finds the wolf taken.
    Steps(2);
    EXPECT_EQ(wolf_->ownSerial, ch_->serial) << "the first tamer keeps it";
    EXPECT_EQ(wolf_->timesTamed, 1);
    const SlotOutput theirs = Output(rivalSlot);
    EXPECT_EQ(System(theirs.packets), Texts{"You were unable to tame it."});
}

// A tamed creature leaves its spawn region: the region counts one fewer,
// and the region's kill takes its wild kin but not the pet.
TEST_F(TamingTest, ATamedCreatureLeavesItsSpawnRegion) {
    // Puts the global regions back when the test ends, even if an ASSERT leaves it early. The copy
    // is taken as the object is made, so it must come before the clear().
    struct RegionsBack {
        std::vector<cSpawnRegion> saved = spawnRegions;
        ~RegionsBack() { spawnRegions = saved; }
    } back;
    spawnRegions.clear();
    cSpawnRegion region;
    region.number = 3;
    region.maximum = 5;
    // Counts the wolf and its kin, the two creatures assigned to region 3 below.
    region.current = 2;
    spawnRegions.push_back(region);
    cCharacter* kin = Creature(1010, 1000, "a grey wolf");
    kin->spawnRegion = 3;
    wolf_->spawnRegion = 3;
    // Serials are kept because the kill removes the kin, after which its pointer can't be used to
    // ask about it.
    const int32_t wolfSerial = wolf_->serial;
    const int32_t kinSerial = kin->serial;

    Tame(wolf_);
    Steps(2);
    ASSERT_TRUE(wolf_->tamed);
    EXPECT_EQ(wolf_->spawnRegion, 0);
    EXPECT_EQ(FindSpawnRegion(3)->current, 1);

    ch_->priv |= 0x01;
    cCommands::KillSpawn(slot_, 3);
    EXPECT_EQ(FindCharBySerial(kinSerial), nullptr) << "the wild one goes";
    ASSERT_NE(FindCharBySerial(wolfSerial), nullptr) << "the pet stays";
    EXPECT_EQ(FindCharBySerial(wolfSerial)->ownSerial, ch_->serial);
}

TEST_F(TamingTest, ATamerGoneFarOrDeadFails) {
    struct Case {
        const char* what;
        int x;
        uint8_t plane;
        uint8_t dead;
    };
    // One obstacle per case: the tamer on the other plane stands at his usual x, and the dead one
    // is near and on the right plane.
    const Case cases[] = {{"far", 1030, 0, 0}, {"another plane", 1000, 1, 0}, {"dead", 1000, 0, 1}};
    for (const Case& c : cases) {
        ch_->MoveTo(c.x, 1000, 0, false);
        ch_->pos.plane = c.plane;
        ch_->dead = c.dead;
        calls_.clear();
        cSkills::TamingResult(ch_, wolf_);
        EXPECT_EQ(Told(slot_), Texts{"You were unable to tame it."}) << c.what;
        EXPECT_FALSE(wolf_->tamed) << c.what;
        // Distance, plane and death are settled before the skill check, unlike a skill that is too
        // low.
        EXPECT_TRUE(calls_.empty()) << c.what;
    }
}

TEST_F(TamingTest, ACreatureTamedFiveTimesNeverAgain) {
    ch_->skill[kTaming] = 1000;
    ch_->skill[kAnimalLore] = 1000;
    wolf_->toTame = 100;
    for (int round = 0; round < 5; ++round) {
        // Sets the wolf free so that the next try isn't refused as a creature already controlled.
        // The count of tamings stays and climbs to 5.
        wolf_->SetOwnSerial(-1);
        calls_.clear();
        Tame(wolf_);
        ASSERT_EQ(tmpEffects.Count(), 1) << round;
        Steps(2);
        EXPECT_EQ(wolf_->timesTamed, round + 1);
    }
    // Without an owner, only the difficulty can refuse now: the fifth taming adds 11000, far above
    // any skill of 1000.
    wolf_->SetOwnSerial(-1);
    EXPECT_EQ(System(Tame(wolf_).packets), Texts{"You can't tame that creature."});
}

}  // namespace
