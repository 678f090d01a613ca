// The effective value of a skill from its base value and weighted stats.
#include "net/neighbours.h"
#include "server/checks.h"
#include "server/newchar.h"
#include "skills/skilllevel.h"
#include "world/world_fixture.h"

namespace {

class SkillLevelTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Skills = new cSkills();
    }
    void TearDown() override {
        delete Skills;
        Skills = nullptr;
        packetNeighbours.updateSkillLevel = nullptr;
        checkEntries.armorSum = nullptr;
        newCharEntries.Reset();
        WorldTest::TearDown();
    }
};

TEST_F(SkillLevelTest, StatsRaiseTheBaseTowardsTheTop) {
    struct Case {
        int16_t str, dex, intel;
        cSkillStatWeights w;
        uint16_t base;
        uint16_t effective;
    } cases[] = {
        {100, 100, 100, {0, 0, 0}, 500, 500},     // no weights yet: the base itself
        {100, 0, 0, {100, 0, 0}, 500, 550},       // 100 x (1000 - 500) / 1000
        {50, 30, 80, {20, 30, 50}, 0, 59},        // 10 + 9 + 40
        {99, 0, 0, {33, 0, 0}, 999, 999},         // 32 x 1 / 1000 truncates to 0
        {100, 0, 0, {100, 0, 0}, 1200, 1200},     // above the top: never lowered
        {-50, 0, 0, {100, 0, 0}, 300, 300},       // a stat below 0 counts as 0
    };
    for (const Case& k : cases) {
        cCharacter* ch = CharAt(1, 1);
        ch->strength = k.str;
        ch->dexterity = k.dex;
        ch->intelligence = k.intel;
        cSkills::Weights(7) = k.w;
        ch->baseSkill[7] = k.base;
        cSkills::UpdateSkillLevel(ch, 7);
        EXPECT_EQ(ch->skill[7], k.effective) << k.base;
    }
    cSkills::UpdateSkillLevel(nullptr, 7);
    cCharacter* ch = CharAt(1, 1);
    LogCapture log;
    cSkills::UpdateSkillLevel(ch, kSkillSlots);  // out of range: logged, ignored
    EXPECT_EQ(log.Count('E'), 1);
    cSkills::Weights(-1).strength = 5;           // a scratch entry, never used
    EXPECT_EQ(cSkills::Weights(0).strength, 0);
}

TEST_F(SkillLevelTest, TheEntriesPointHere) {
    InstallSkillEntries();
    EXPECT_EQ(packetNeighbours.updateSkillLevel, &cSkills::UpdateSkillLevel);
    EXPECT_EQ(worldHooks.updateSkillLevel, &cSkills::UpdateSkillLevel);
    EXPECT_EQ(newCharEntries.updateSkillLevel, &cSkills::UpdateSkillLevel);
    EXPECT_EQ(worldHooks.getCombatSkill, &cSkills::GetCombatSkill);
    // The record's check and the mana regeneration's armour reach the skills.
    cCharacter* ch = CharAt(1, 1);
    ch->dead = 1;
    EXPECT_FALSE(ch->CheckSkill(7, 0, 1000));
    ch->dead = 0;
    ch->account = 0;
    EXPECT_TRUE(ch->CheckSkill(7, 0, 1000)) << "account 0 passes";
    ch->trueBody = 0x190;
    ch->SetBody(0x190);
    ASSERT_NE(checkEntries.armorSum, nullptr);
    EXPECT_EQ(checkEntries.armorSum(ch), 0);
}

}  // namespace
