// A world saved while effects run holds the characters' own values, and the
// running world is the same after the save as before it.
#include <gtest/gtest.h>

#include "server/TmpEff.h"
#include "world/worldfiles_fixture.h"

namespace {

// Goes through a real save, restart and load with effects running. The effect queue is global and
// not part of the world files, so the fixture sizes and empties it itself, and it installs the
// hooks that tie the effects to the world code.
class TmpEffSaveTest : public WorldFilesTest {
protected:
    void SetUp() override {
        WorldFilesTest::SetUp();
        tmpEffects.Clear();
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
        InstallTmpEffectHooks();
    }
    void TearDown() override {
        tmpEffects.Clear();
        WorldFilesTest::TearDown();
    }
    // Vitals equal the stats, and the values differ from one another so that a mix-up shows after
    // loading.
    static cCharacter* Person(const char* name) {
        cCharacter* c = CharAt(100, 100);
        snprintf(c->name, sizeof c->name, "%s", name);
        c->strength = 60;
        c->dexterity = 50;
        c->intelligence = 40;
        c->hp = 60;
        c->stamina = 50;
        c->mana = 40;
        c->baseSkill[5] = 300;
        c->skill[25] = 500;
        return c;
    }
};

TEST_F(TmpEffSaveTest, SaveWritesOwnValuesAndLeavesTheWorldAsItWas) {
    cCharacter* a = Person("Cursed");
    cCharacter* b = Person("Blessed");
    // Set before the paralysis below, so the freeze has two causes for b and one for a. The save
    // must keep the first cause and drop the second.
    b->priv2 = 0x02;  // frozen by staff as well
    ASSERT_TRUE(AddTmpEffect(a, 3, 10, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(a, 45, 7, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(a, 5, 9, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(a, 12, 1, 2, 3, 0));
    ASSERT_TRUE(AddTmpEffect(a, 2, 0, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(a, 1, 0, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(b, 6, 10, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(b, 7, 11, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(b, 8, 12, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(b, 11, 1, 2, 3, 0));
    ASSERT_TRUE(AddTmpEffect(b, 21, 40, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(b, 1, 0, 0, 0, 0));
    // Copies by value, taken while the effects are on: the save has to put back these changed
    // values, not the original ones.
    const cCharacter beforeA = *a;
    const cCharacter beforeB = *b;
    // Restart makes the character pointers useless, so the serials are kept to find the same two
    // people in the loaded world.
    const int32_t serialA = a->serial;
    const int32_t serialB = b->serial;

    ASSERT_TRUE(Save());
    for (const auto& [now, before] : {std::pair{a, &beforeA}, std::pair{b, &beforeB}}) {
        EXPECT_EQ(now->strength, before->strength);
        EXPECT_EQ(now->dexterity, before->dexterity);
        EXPECT_EQ(now->intelligence, before->intelligence);
        EXPECT_EQ(now->priv2, before->priv2);
        EXPECT_EQ(now->fixedLight, before->fixedLight);
        EXPECT_EQ(now->baseSkill[5], before->baseSkill[5]);
    }

    tmpEffects.Clear();  // effects are not saved
    Restart();
    Load();
    const cCharacter* la = FindCharBySerial(serialA);
    const cCharacter* lb = FindCharBySerial(serialB);
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    // The files must hold what Person set, without curse or blessing: parrying is 300 again and
    // not 340, and a fixed light of 255 means none.
    for (const cCharacter* c : {la, lb}) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->strength, 60);
        EXPECT_EQ(c->dexterity, 50);
        EXPECT_EQ(c->intelligence, 40);
        EXPECT_EQ(c->baseSkill[5], 300);
        EXPECT_EQ(c->fixedLight, 255);
    }
    EXPECT_EQ(la->priv2 & 0x02, 0);     // frozen only by the paralysis
    EXPECT_EQ(lb->priv2 & 0x02, 0x02);  // the staff freeze stays
}

}  // namespace
