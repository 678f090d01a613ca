// The ore table read from resources.scp: the listed types with their keys,
// the lookups by colour, and the draw by mining skill.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/random.h"
#include "skills/oretable.h"
#include "world/script_world_fixture.h"

namespace {

// Tests the ore table against scripts written as text. The table is made after the script world is
// up and deleted before it goes down. Load replaces the resources script and reads it again, and
// Draws runs the draw many times and tallies the names. Draws takes its numbers from the shared
// generator, so a test that compares shares sets a ScopedSeed first.
class OreTableTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        table_ = new cOreTable();
    }
    void TearDown() override {
        delete table_;
        ScriptWorldTest::TearDown();
    }

    void Load(const std::string& text) {
        UseScript(SLOT_RESOURCES, text);
        table_->Load();
    }

    // Counts of each ore name over many draws at a mining value.
    std::map<std::string, int> Draws(int32_t value, int times) {
        std::map<std::string, int> out;
        for (int i = 0; i < times; ++i) {
            const OreType* ore = table_->RandomOre(value);
            // A name is entered only once it is drawn, so a test reads an ore that must not appear
            // with count(), as at() would throw. A draw that gives null is tallied as "none".
            ++out[ore != nullptr ? ore->name : "none"];
        }
        return out;
    }

    cOreTable* table_ = nullptr;
};

// The chances add up to 60, 80 and 90 as each minimum skill is passed. Copper and Gold share ingot
// colour 2000 on purpose, for the lookup test, and Iron leaves out its menus to show the defaults.
const char* kThreeOres =
    "SECTION ORETABLE\n{\nMINEORE 4\nMINEORE 7\nMINEORE 9\n}\n"
    "SECTION ORETYPE 4\n{\nNAME Iron\nMINSKILL 0\nCHANCE 60\nORECOLOR 0\nINGOTCOLOR 0\n}\n"
    "SECTION ORETYPE 7\n{\nNAME Copper\nMINSKILL 650\nCHANCE 20\nORECOLOR 0x096D\nINGOTCOLOR 2000\n"
    "SMITHMENU 3\nTINKERMENU 80\n}\n"
    "SECTION ORETYPE 9\n{\nNAME Gold\nMINSKILL 900\nCHANCE 10\nORECOLOR 0x08A5\nINGOTCOLOR 2000\n}\n";

TEST_F(OreTableTest, LoadsTheListedTypesInListOrder) {
    Load(kThreeOres);
    ASSERT_EQ(table_->count, 3);
    // Types are indexed by their place in the list, not by their number: ore 7 is listed second,
    // so it is types[1].
    const OreType& copper = table_->types[1];
    EXPECT_STREQ(copper.name, "Copper");
    EXPECT_EQ(copper.oreNumber, 7);
    EXPECT_EQ(copper.minSkill, 650);
    EXPECT_EQ(copper.chance, 20);
    EXPECT_EQ(static_cast<uint16_t>(copper.oreColor), 0x096D);
    EXPECT_EQ(copper.smithMenu, 3);
    EXPECT_EQ(copper.tinkerMenu, 80);
    EXPECT_EQ(table_->types[0].smithMenu, -1) << "keys not given keep their defaults";
    EXPECT_EQ(table_->types[0].itemColor, 0);
}

TEST_F(OreTableTest, NameKeepsItsFirstWordAndMissingSectionsTheirDefaults) {
    Load("SECTION ORETABLE\n{\nMINEORE 1\nMINEORE 2\nMINEORE 3\n}\n"
         "SECTION ORETYPE 1\n{\nNAME Dull Copper\nCHANCE 5\n}\n"
         "SECTION ORETYPE 3\n{\nNAME Averyveryverylongorename\n}\n");
    ASSERT_EQ(table_->count, 3);
    EXPECT_STREQ(table_->types[0].name, "Dull");
    // Number 2 is listed but has no section of its own. It still takes its slot, with the name "#"
    // and chance 1, so number 3 stays at index 2.
    EXPECT_STREQ(table_->types[1].name, "#");
    EXPECT_EQ(table_->types[1].chance, 1);
    EXPECT_EQ(table_->types[1].oreNumber, 2);
    EXPECT_STREQ(table_->types[2].name, "Averyveryverylongor") << "at most 19 characters";
}

TEST_F(OreTableTest, RoomForFiftyTypesTheRestIgnoredWithAWarning) {
    std::string text = "SECTION ORETABLE\n{\n";
    // The numbers run from 0 to 50, so each number equals its index, and the last one finds all
    // fifty slots taken.
    for (int i = 0; i < 51; ++i) text += "MINEORE " + std::to_string(i) + "\n";
    text += "}\nSECTION ORETYPE 49\n{\nNAME Last\n}\nSECTION ORETYPE 50\n{\nNAME Extra\n}\n";
    LogCapture log;
    Load(text);
    EXPECT_EQ(table_->count, kOreTypeSlots);
    EXPECT_STREQ(table_->types[49].name, "Last");
    EXPECT_TRUE(log.Contains('W', "MINEORE 50"));
    EXPECT_EQ(log.Count('E'), 0);
}

TEST_F(OreTableTest, LookupsByColourFindTheEarlierTypeOrLogAMiss) {
    Load(kThreeOres);
    EXPECT_EQ(table_->FindByOreColor(0x08A5), &table_->types[2]);
    EXPECT_EQ(table_->FindByIngotColor(2000), &table_->types[1]) << "the earlier of two with that colour";
    // The capture starts after the lookups that succeed, so the two errors counted below come from
    // the two misses.
    LogCapture log;
    EXPECT_EQ(table_->FindByOreColor(0x1234), nullptr);
    EXPECT_EQ(table_->FindByIngotColor(0x1234), nullptr);
    EXPECT_EQ(log.Count('E'), 2);
    EXPECT_TRUE(log.Contains('E', "Something went wrong with mining"));
}

TEST_F(OreTableTest, DrawSharesFollowTheChancesTheSkillAllows) {
    Load(kThreeOres);
    ScopedSeed seed(17);
    constexpr int kTimes = 9000;
    const auto at60 = Draws(600, kTimes);
    EXPECT_EQ(at60.at("Iron"), kTimes);
    const auto at70 = Draws(700, kTimes);
    EXPECT_EQ(at70.count("Gold"), 0u);
    // At 700 Iron and Copper weigh 60 + 20 = 80, so of 9000 draws about 6750 are Iron and 2250
    // Copper. The margin is 9000 / 50 = 180 draws.
    EXPECT_NEAR(at70.at("Iron"), kTimes * 60 / 80, kTimes / 50);
    EXPECT_NEAR(at70.at("Copper"), kTimes * 20 / 80, kTimes / 50);
    const auto at95 = Draws(950, kTimes);
    EXPECT_NEAR(at95.at("Iron"), kTimes * 60 / 90, kTimes / 50);
    EXPECT_NEAR(at95.at("Copper"), kTimes * 20 / 90, kTimes / 50);
    EXPECT_NEAR(at95.at("Gold"), kTimes * 10 / 90, kTimes / 50);
}

TEST_F(OreTableTest, NoOreWhenTheFirstTypeIsOutOfReachOrNothingWeighs) {
    Load("SECTION ORETABLE\n{\nMINEORE 1\nMINEORE 2\n}\n"
         "SECTION ORETYPE 1\n{\nNAME Deep\nMINSKILL 500\n}\n"
         "SECTION ORETYPE 2\n{\nNAME Shallow\nMINSKILL 0\n}\n");
    ScopedSeed seed(3);
    // The first type acts as a gate: at 499 its minimum of 500 is not met, and nothing is drawn
    // though the second type asks for 0.
    EXPECT_EQ(table_->RandomOre(499), nullptr) << "a later easier ore does not count";
    EXPECT_NE(table_->RandomOre(500), nullptr);
    // The second load must replace the first two types, not add to them. The only type left has
    // chance 0, so no weight remains to draw from.
    Load("SECTION ORETABLE\n{\nMINEORE 1\n}\nSECTION ORETYPE 1\n{\nNAME Nothing\nCHANCE 0\n}\n");
    EXPECT_EQ(table_->RandomOre(1000), nullptr);
    cOreTable empty;
    EXPECT_EQ(empty.RandomOre(1000), nullptr);
}

TEST_F(OreTableTest, ShippedTableRisesBySkillAndNamesItsMenus) {
    UseScript(SLOT_RESOURCES, ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/resources.scp"));
    LogCapture log;
    table_->Load();
    ASSERT_EQ(table_->count, 4);
    EXPECT_STREQ(table_->types[0].name, "Iron");
    EXPECT_EQ(table_->types[0].minSkill, 0);
    EXPECT_STREQ(table_->types[1].name, "Dull");
    // The rising order matters because the draw gives nothing below the first type's minimum. The
    // menu checks catch a missing key, which would leave -1.
    for (int32_t i = 1; i < table_->count; ++i) {
        const OreType& ore = table_->types[static_cast<uint32_t>(i)];
        EXPECT_GT(ore.minSkill, table_->types[static_cast<uint32_t>(i - 1)].minSkill) << ore.name;
        EXPECT_NE(ore.oreColor, 0) << ore.name;
        EXPECT_GE(ore.smithMenu, 0) << ore.name;
        EXPECT_GE(ore.tinkerMenu, 0) << ore.name;
    }
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
}

}  // namespace
