// The height, walk and sight queries and the shipped start locations on the
// generator's demo set.
#include <sys/stat.h>

#include "core/admin.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "demoset.h"
#include "map/heights.h"
#include "map/lineofsight.h"
#include "map_fixtures.h"
#include "world/world_fixture.h"

namespace {

class DemoQueriesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetScriptManager();
        const std::string data = dir_ + "/client";
        ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
        ASSERT_TRUE(demo::WriteDemoSet(data, dir_));
        ConsoleCapture quiet;
        scriptSlots[SLOT_MAPS] = new cScript("maps.scp", 0);
        scriptSlots[SLOT_HOUSE] = new cScript("house.scp", 0);
        tileData = new cTileData(data);
        ASSERT_EQ(tileData->error, 0u);
        multiStore = new cMulti(data);
        ASSERT_EQ(multiStore->error, 0u);
        ASSERT_EQ(LoadMapDefinitions(data), 1);
    }
    void TearDown() override {
        FreeMapList();
        delete tileData;
        tileData = nullptr;
        ResetScriptManager();
        WorldTest::TearDown();
    }
};

cCoord At(int x, int y, int z = 0) { return cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<int8_t>(z), 0); }

TEST_F(DemoQueriesTest, TownQueriesAndShippedStartLocations) {
    // The shipped start locations stand on open road.
    const std::string shipped = ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/startlocs.scp");
    ASSERT_FALSE(shipped.empty());
    ASSERT_TRUE(WriteFileText("startlocs.scp", shipped));
    {
        ConsoleCapture quiet;
        scriptSlots[SLOT_STARTLOCS] = new cScript("startlocs.scp", 0);
    }
    LogCapture log;
    EXPECT_TRUE(LoadStartLocations());
    EXPECT_EQ(log.Count('W'), 0);
    for (auto& row : startlocations) {
        const int x = DecimalToInt(row[2]), y = DecimalToInt(row[3]), z = DecimalToInt(row[4]);
        SCOPED_TRACE(std::string(row[1]));
        EXPECT_STRNE(row[0], "");
        EXPECT_TRUE(CanWalkAt(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int8_t>(z)));
        EXPECT_EQ(HeightAt(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int8_t>(z)), z);
        // Room to step off in every direction.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                EXPECT_TRUE(CanWalkAt(static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), 0));
    }

    const demo::cBuilding& bank = demo::Buildings()[0];
    EXPECT_FALSE(CanWalkAt(static_cast<int16_t>(bank.x), static_cast<int16_t>(bank.y), 0));
    EXPECT_TRUE(CanWalkAt(static_cast<int16_t>(bank.x + 1), static_cast<int16_t>(bank.y + 1), 0));
    EXPECT_TRUE(CanWalkAt(static_cast<int16_t>(bank.x + bank.w / 2), static_cast<int16_t>(bank.y + bank.h - 1), 0));
    EXPECT_FALSE(CanWalkAt(demo::kTownX - 6, demo::kTownY - 6, 0));  // the fountain
    EXPECT_FALSE(LineOfSight(-1, At(bank.x - 2, bank.y + 3), At(bank.x + 3, bank.y + 3), 0x16));
    EXPECT_TRUE(LineOfSight(-1, At(demo::kTownX, 1600), At(demo::kTownX, 1617), 0x16));

    // A house set down on open grass.
    cWorldItem* house = GroundItem(1540, 1660, 0);
    house->SetId(0x4000 + demo::kSmallStoneHouse);
    EXPECT_FALSE(CanWalkAt(1537, 1660, 0));  // west wall
    EXPECT_TRUE(CanWalkAt(1540, 1660, 0));
    EXPECT_EQ(HeightAt(1540, 1660, 0), 0);  // the floor is stood on at its own z
    EXPECT_TRUE(CanWalkAt(1540, 1663, 0));  // the door gap
    EXPECT_TRUE(CanWalkAt(1560, 1660, 0));  // the same sector cell, outside the house
    EXPECT_EQ(HeightAt(1560, 1660, 0), 0);
    EXPECT_FALSE(LineOfSight(-1, At(1530, 1660), At(1540, 1660), 0x16));
    EXPECT_TRUE(LineOfSight(-1, At(1530, 1668), At(1545, 1668), 0x16));

    // Inside, the floor under the line hides nothing: not what lies on it, not
    // what stands higher, in the house as in the town's buildings. What lies
    // under a floor stays hidden from above it.
    struct Sight {
        cCoord from, to;
        bool seen;
        const char* what;
    };
    const int bx = bank.x + 1, by = bank.y + 1;
    const Sight sights[] = {
        {At(1539, 1659), At(1541, 1661), true, "house floor to house floor"},
        {At(1539, 1659), cCoord(1541, 1661, 9, 0), true, "house floor to a shelf"},
        {cCoord(1539, 1659, 9, 0), At(1541, 1661), true, "a shelf to the house floor"},
        {At(1540, 1661), cCoord(1540, 1662, 5, 0), true, "to a sign by the door"},
        {At(bx, by), cCoord(bx + 3, by + 2, 7, 0), true, "building floor to a table"},
        {cCoord(1539, 1659, 5, 0), cCoord(1541, 1661, -5, 0), false, "through the floor to below it"},
    };
    for (const Sight& s : sights) EXPECT_EQ(LineOfSight(-1, s.from, s.to, 0x16), s.seen) << s.what;
}

}  // namespace
