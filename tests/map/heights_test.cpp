// Height and walk queries on a small terrain with items and multis.
#include "map/heights.h"

#include "terrain_fixture.h"

namespace {

using namespace terrain;

// Checks height, walking and tile queries against one small map where each feature has a tile of
// its own. Land and statics go into map_ before Load; items, multis and the character are placed
// after it, and their order matters where they share a cell. The tests then ask about those
// coordinates, so moving a feature here means changing the tables below.
class HeightsTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        map_.AddStatic(1, 1, kBridge, 10);   // top 12
        map_.AddStatic(2, 2, kLowBridge, 0);  // top -1
        // The two grass tiles at 5 and 6 lie on either side of the highest climb from z 0.
        map_.SetLand(3, 3, kGrass, 5);
        map_.SetLand(4, 3, kGrass, 6);
        map_.AddStatic(6, 6, kFountain, 0);   // wet, 0 to 10
        map_.AddStatic(7, 6, kFountain, -20); // wet, well below the floor over it
        map_.AddStatic(7, 6, kFloor, 0);
        map_.SetLand(8, 8, kWater, 0);
        map_.SetLand(9, 9, kVoid, 0);
        map_.SetLand(10, 9, kVoid, 0);
        map_.AddStatic(10, 9, kFloor, 0);
        map_.AddStatic(1, 10, kWall, 0);
        map_.AddStatic(4, 14, kTower, 125);  // its top passes 127
        // Outside the hut's 11..13 by 3..5, yet meant to share its grid cell, so a query here
        // meets the hut and must still answer with the land.
        map_.SetLand(5, 12, kGrass, 3);
        map_.AddStatic(15, 15, kNoArt, 0);
        Load();

        Thing(kTower, 2, 14, 125);
        Thing(kCrate, 3, 12, 0);
        hut_ = Multi(kHut, 12, 4, 0);  // 11..13 by 3..5, wall at 13, 5
        // The hut also covers 13, 3, so that tile has a component from both multis, and the step,
        // added second, must win.
        step_ = Multi(kStep, 13, 3, 0);  // after the hut in the cell
        Thing(kDoor, 14, 14, 0);       // after both multis
        CharAt(5, 5);
    }
    cWorldItem* hut_ = nullptr;
    cWorldItem* step_ = nullptr;
};

TEST_F(HeightsTest, HeightsAndWalkingOverTheTerrain) {
    struct Case {
        int x, y, z;
        // A value of -128 means that nothing was found. In this table height equals whichever of
        // staticTop and dynamic was found, and otherwise the land.
        int staticTop, dynamic, height;
        bool walk;
        const char* what;
    };
    // The limits are a climb of 5 and a drop of 15. From z 7 the bridge top at 12 is exactly 5 up
    // and is stood on; from z 6 it would be 6 up, so the query falls through to the land at 0, a
    // drop of 6, and walking is still allowed.
    const Case cases[] = {
        {1, 1, 7, 12, -128, 12, true, "bridge top exactly z + 5, a climb of 5"},
        {1, 1, 6, -128, -128, 0, true, "bridge top at z + 6 does not count: under it"},
        {3, 3, 0, -128, -128, 5, true, "land 5 up"},
        {4, 3, 0, -128, -128, 6, false, "land 6 up"},
        {4, 3, -128, -128, -128, 6, true, "no z: no climb limit"},
        {5, 5, 15, -128, -128, 0, true, "drop of 15"},
        {5, 5, 16, -128, -128, 0, false, "drop of 16"},
        {2, 2, 0, -1, -128, -1, true, "bridge of -3 counts -1"},
        {6, 6, 0, -128, -128, 0, false, "wet static spanning the standing height"},
        {7, 6, 0, 0, -128, 0, true, "wet static wholly below the floor"},
        {1, 10, 0, -128, -128, 0, false, "wall static"},
        {8, 8, 0, -128, -128, 0, false, "wet land"},
        {9, 9, 0, -128, -128, -128, false, "void land"},
        {10, 9, 0, 0, -128, 0, true, "void land under a floor"},
        {31, 0, 0, -128, -128, 0, true, "last column"},
        {32, 0, 0, -128, -128, 0, false, "x of 8 times the blocks"},
        {-1, 0, 0, -128, -128, -128, false, "negative x"},
        {0, 32, 0, -128, -128, -128, false, "y past the map"},
        {4, 14, 0, -128, -128, 0, true, "a static top above 127 stays high"},
        {4, 14, 122, 127, -128, 127, true, "... and is capped at 127"},
        {2, 14, 0, -128, -128, 0, true, "an item top above 127 stays high"},
        {3, 12, 0, -128, 3, 3, true, "crate on the ground"},
        {5, 12, 3, -128, -128, 3, true, "house cell, outside the house: land height"},
        {12, 4, 0, -128, 0, 0, true, "house floor: stood on at its own z, as a static floor"},
        {13, 5, 0, -128, 20, 20, false, "house wall: its top, too high to climb"},
        {13, 3, 0, -128, 2, 2, true, "two multis on the tile: the later decides"},
        {14, 14, 0, -128, -128, 0, false, "door after the multis in the cell"},
        {15, 15, 0, -128, -128, 0, true, "impassable static without art"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto x = static_cast<int16_t>(c.x), y = static_cast<int16_t>(c.y);
        const auto z = static_cast<int8_t>(c.z);
        // Heights are compared on the 32 by 32 map alone. For the rows outside it only the walking
        // answer is checked, and their height columns are not read.
        if (c.x >= 0 && c.x < 32 && c.y < 32) {
            EXPECT_EQ(StaticTop(x, y, z), c.staticTop);
            EXPECT_EQ(DynamicHeight(x, y, z), c.dynamic);
            EXPECT_EQ(HeightAt(x, y, z), c.height);
        }
        EXPECT_EQ(CanWalkAt(x, y, z), c.walk);
        // The coordinate is on plane 3 and must still agree with CanWalkAt, so the plane passed in
        // does not change the answer. The cast turns an x of -1 into 65535, which has to be
        // refused as well.
        EXPECT_EQ(PositionBlocked(cCoord(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), z, 3)), !c.walk);
    }
}

TEST_F(HeightsTest, ACrowdedCellStillFindsTheDoor) {
    // Many multis in the cell, none with a component on the door's tile.
    for (int i = 0; i < 40; ++i) Multi(kStep, 20, 20, 0);
    // Added after the forty multis, so a search that gave up early in the cell would miss it.
    Thing(kDoor, 21, 20, 0);
    EXPECT_EQ(DynamicTileAt(21, 20, 0), kDoor);
    EXPECT_FALSE(CanWalkAt(21, 20, 0));
    // The neighbouring tile stays open: neither the door nor the crowd of multis blocks more than
    // its own tile.
    EXPECT_TRUE(CanWalkAt(22, 20, 0));
    EXPECT_EQ(HeightAt(20, 20, 0), 2);
}

TEST_F(HeightsTest, TilesFoundAtAPoint) {
    struct Case {
        int x, y, z;
        int32_t tile;
    };
    // Height matters for multi components but not for items: the hut's wall is found from z 20 and
    // not from z 1, while the door is found from z 0 and z 90 alike. A tile of -1 means nothing
    // was found.
    const Case cases[] = {
        {13, 5, 20, kWall},   // the hut's wall component, found at its top
        {13, 5, 1, -1},       // far below its top
        {13, 3, 2, kFloor},   // not the hut's (too low), the step's
        {14, 14, 0, kDoor},   // an item after the multis
        {14, 14, 90, kDoor},  // items are found at any height
        {5, 12, 3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DynamicTileAt(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), static_cast<int8_t>(c.z)), c.tile)
            << c.x << "," << c.y << "," << c.z;

    EXPECT_EQ(MultiComponentAt(hut_, 13, 5, 21), kWall);
    EXPECT_EQ(MultiComponentAt(hut_, 12, 4, 0), kFloor);
    // One tile past the hut's east edge at 13. MultiComponentAt reports no component as 0, where
    // DynamicTileAt reports -1.
    EXPECT_EQ(MultiComponentAt(hut_, 14, 5, 0), 0);
    EXPECT_EQ(MultiComponentAt(nullptr, 13, 5, 0), 0);
    // From -3 the component at 2 is 5 up and still within reach; from -4 it is 6 up and the answer
    // falls back to 0.
    EXPECT_EQ(MultiComponentZ(step_, 13, 3, -3), 2);
    EXPECT_EQ(MultiComponentZ(step_, 13, 3, -4), 0);  // 2 is beyond its reach
    EXPECT_EQ(MultiComponentZ(nullptr, 12, 4, 0), 0);
}

TEST_F(HeightsTest, TileHeightsAndRecordsThatExist) {
    EXPECT_EQ(TileHeight(kBridge), 2);
    EXPECT_EQ(TileHeight(kLowBridge), -1);
    EXPECT_EQ(TileHeight(kWall), 20);
    EXPECT_TRUE(IsImpassableTile(kWall));
    EXPECT_FALSE(IsImpassableTile(kFloor));
    {
        // Closed in its own block so that this capture has ended before the longer one below
        // starts.
        LogCapture log;
        EXPECT_EQ(TileHeight(0x4000), TileHeight(0));  // record 0, silently
        EXPECT_EQ(log.Lines().size(), 0u);
    }

    LogCapture log;
    ConsoleCapture console;
    EXPECT_TRUE(tileData->TileExists(kWall));
    EXPECT_TRUE(tileData->LandExists(kGrass));
    EXPECT_FALSE(tileData->TileExists(kNoArt));
    EXPECT_FALSE(tileData->LandExists(kVoid));
    EXPECT_EQ(log.Lines().size(), 0u);  // empty records are quiet by default
    // Ids outside the tables are logged as errors even at the default log mode, unlike empty
    // records. Both kinds of id share the same wording, so the number tells them apart: 0x4000 is
    // 16384 and 0xFFFF is 65535.
    EXPECT_FALSE(tileData->LandExists(0x4000));
    EXPECT_FALSE(tileData->TileExists(0xFFFF));
    EXPECT_TRUE(log.Contains('E', "Invalid Seekland# 16384"));
    EXPECT_TRUE(log.Contains('E', "Invalid Seekland# 65535"));

    // This mode makes empty records log a warning; the answers themselves stay false, as before.
    srvParms.LOGMODE = 2;
    // Removes the errors logged above, so that the checks below see the warnings alone.
    log.Clear();
    EXPECT_FALSE(tileData->LandExists(kVoid));
    EXPECT_FALSE(tileData->TileExists(kNoArt));
    EXPECT_TRUE(log.Contains('W', "Empty Seekland tile# 430"));
    EXPECT_TRUE(log.Contains('W', "Empty Seekland tile# 4101"));
    EXPECT_TRUE(Has(console.Text(), "Empty Seekland tile# 430\n"));
}

TEST_F(HeightsTest, OnlyItemsOfPlaneZeroCount) {
    // A wall item (top 20, probed from 15) and a hut (wall component at its
    // south-east corner) at each probe point; the grid cell holds them
    // whatever their plane.
    struct Case {
        uint8_t plane;
        int dynamic;
        int32_t tile;
        bool walk;
    };
    // The plane 0 row finds the wall and is blocked; on planes 1 and 2 the same objects must be
    // ignored, so the height is the land's 0 and walking is allowed.
    const Case cases[] = {{0, 20, kWall, false}, {1, -128, -1, true}, {2, -128, -1, true}};
    int x = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE("plane " + std::to_string(c.plane));
        const auto wx = static_cast<int16_t>(x), my = static_cast<int16_t>(26);
        GroundItem(wx, 10, 0, c.plane)->SetId(kWall);
        cWorldItem* hut = Multi(kHut, x - 1, 25, 0);
        // Changed after the hut was placed, so it is the query that has to compare planes, not the
        // placement.
        hut->pos.plane = c.plane;
        // From z 15 the item's top at 20 is exactly 5 up, so it counts. When the item is ignored,
        // the land at 0 is a drop of 15, the largest that can still be walked.
        EXPECT_EQ(DynamicHeight(wx, 10, 15), c.dynamic);
        EXPECT_EQ(HeightAt(wx, 10, 15), c.dynamic == -128 ? 0 : c.dynamic);
        EXPECT_EQ(DynamicTileAt(wx, 10, 0), c.tile);
        EXPECT_EQ(CanWalkAt(wx, 10, 15), c.walk);
        EXPECT_EQ(PositionBlocked(cCoord(static_cast<uint16_t>(x), 10, 15, c.plane)), !c.walk);
        // Asks about plane 0 in each row, so the position is occupied in the first row alone.
        EXPECT_EQ(PositionOccupied(cCoord(static_cast<uint16_t>(x), 10, 0, 0)), !c.walk);
        // The hut's wall component.
        EXPECT_EQ(DynamicHeight(wx, my, 0), c.plane == 0 ? 20 : -128);
        EXPECT_EQ(DynamicTileAt(wx, my, 20), c.plane == 0 ? int32_t{kWall} : -1);
        EXPECT_EQ(CanWalkAt(wx, my, 0), c.walk);
        // A hut is three tiles wide, from x - 2 to x, so a step of 4 keeps the probe points from
        // touching one another's objects.
        x += 4;
    }
}

TEST_F(HeightsTest, CharactersOnATile) {
    EXPECT_TRUE(CharAtPosition(cCoord(5, 5, 40, 0)));  // z is not compared
    EXPECT_FALSE(CharAtPosition(cCoord(5, 6, 0, 0)));
    EXPECT_FALSE(CharAtPosition(cCoord(5, 5, 0, 1)));  // another plane
    EXPECT_TRUE(PositionOccupied(cCoord(5, 5, 0, 0)));
    // Nobody stands here: ground that cannot be walked on counts as occupied too.
    EXPECT_TRUE(PositionOccupied(cCoord(8, 8, 0, 0)));  // water
    EXPECT_FALSE(PositionOccupied(cCoord(5, 6, 0, 0)));
}

TEST_F(HeightsTest, ExtentsOfAMulti) {
    // Four sevens add up to 28, so the sum shows that a null multi leaves the outputs as the
    // caller set them.
    int32_t x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    MultiExtents(nullptr, x1, y1, x2, y2);
    EXPECT_EQ(x1 + y1 + x2 + y2, 28);  // untouched
    MultiExtents(hut_, x1, y1, x2, y2);
    EXPECT_EQ(x1, 11);
    EXPECT_EQ(y1, 3);
    EXPECT_EQ(x2, 13);
    EXPECT_EQ(y2, 5);

    // An unknown multi covers only its own position.
    cWorldItem* odd = Multi(8000, 20, 21, 0);
    // Opened after the multi was placed, so the error checked below comes from MultiRect.
    LogCapture log;
    cRect rect;
    MultiRect(odd, rect);
    EXPECT_EQ(rect.x1, 20);
    EXPECT_EQ(rect.y1, 21);
    EXPECT_EQ(rect.x2, 20);
    EXPECT_EQ(rect.y2, 21);
    EXPECT_TRUE(log.Contains('E', "Empty multi num:8000"));
}

// Adds nothing to the base, so each test lays out its own land and must call Load before asking
// for heights.
class ElevationTest : public TerrainTest {};

TEST_F(ElevationTest, LandAndItsCornerAverage) {
    // Each case lays out its own 2 by 2 square: z0 at x, y, then east,
    // south and south-east; void corners are void land.
    constexpr int V = -128;
    struct Case {
        int x, y;
        // V stands for void land at that corner. With only the south-east void, the other diagonal
        // is used: 2 and 4 give 3. With east and south-east void, neither diagonal is whole and
        // the tile's own 6 is the answer.
        int z0, e, s, se;
        // Negative halves that are odd go one lower: -2 and -3 halve to -3 when rounded down, and
        // -4 is expected. The pair -3 and -5 halves to -4, which is even and stays.
        int average;
        const char* what;
    };
    // The average is taken along the diagonal whose ends differ less. For 0, 4, 8, 2 the ends 0
    // and 2 differ by 2 against 4, giving 1; for 10, 0, 2, 0 the ends 0 and 2 win against 10 and
    // 0, again giving 1.
    const Case cases[] = {
        {20, 0, 3, 3, 3, 3, 3, "flat"},
        {23, 0, 0, 4, 8, 2, 1, "diagonal to the south-east"},
        {26, 0, 10, 0, 2, 0, 1, "the other diagonal"},
        {20, 3, 6, V, 0, V, 6, "east and south-east void"},
        {23, 3, 6, 2, 4, V, 3, "south-east void"},
        {26, 3, -1, -2, -3, -4, -4, "negative odd half"},
        {29, 0, -3, 0, 4, -5, -4, "negative even half"},
    };
    for (const Case& c : cases) {
        const int zs[4] = {c.z0, c.e, c.s, c.se};
        for (int k = 0; k < 4; ++k) {
            // k runs through the square in the order of zs: 0 is the tile itself, 1 east, 2 south,
            // 3 south-east.
            const uint32_t x = static_cast<uint32_t>(c.x + k % 2), y = static_cast<uint32_t>(c.y + k / 2);
            if (zs[k] == V)
                map_.SetLand(x, y, kVoid, 0);
            else
                map_.SetLand(x, y, kGrass, static_cast<int8_t>(zs[k]));
        }
    }
    // Given a height of 7, so that an answer of -128 must come from the tile's id.
    map_.SetLand(20, 6, kNoDraw, 7);
    map_.SetLand(31, 8, kGrass, 4);  // east edge: nothing beyond it
    map_.SetLand(31, 9, kGrass, 0);
    // Land ids that must read as -128 although height 9 is stored with them.
    const uint16_t voids[] = {475, 580, 610, 611, 612, 613};
    for (uint32_t k = 0; k < 6; ++k) map_.SetLand(k, 10, voids[k], 9);
    Load();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t id = 0;
        EXPECT_EQ(AverageElevation(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), id), c.average);
        EXPECT_EQ(id, kGrass);
        EXPECT_EQ(MapElevation(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)), c.z0);
    }
    uint16_t id = 0;
    EXPECT_EQ(AverageElevation(20, 6, id), -128);
    EXPECT_EQ(id, kNoDraw);
    // The void east corner of the case at 20, 3, now asked about directly.
    EXPECT_EQ(AverageElevation(21, 3, id), -128);  // void itself
    EXPECT_EQ(id, kVoid);
    EXPECT_EQ(AverageElevation(31, 8, id), 4);
    EXPECT_EQ(AverageElevation(32, 8, id), -128);
    // Off the map there is no tile to name, so the id comes back as 0xFFFF instead of keeping its
    // last value.
    EXPECT_EQ(id, 0xFFFF);
    EXPECT_EQ(MapElevation(20, 40), -128);
    for (int16_t k = 0; k < 6; ++k) EXPECT_EQ(MapElevation(k, 10), -128) << voids[k];
    // The tile next to the six is ordinary land on the same row, so it is the ids that give -128
    // and not the row.
    EXPECT_EQ(MapElevation(6, 10), 0);
}

TEST_F(ElevationTest, WithoutAMapOfPlaneZero) {
    map_.AddStatic(1, 1, kFloor, 0);
    Load();
    // The map stays loaded and still holds the floor at 1, 1, but no map answers for plane 0, so
    // the queries must report nothing.
    mapList->At(0)->mapNumber = 1;  // the only map is another plane's
    LogCapture log;
    uint16_t id = 0;
    EXPECT_EQ(MapElevation(1, 1), -128);
    EXPECT_EQ(AverageElevation(1, 1, id), -128);
    EXPECT_EQ(StaticTop(1, 1, 0), -128);
    EXPECT_EQ(HeightAt(1, 1, 0), -128);
    EXPECT_FALSE(CanWalkAt(1, 1, 0));
    EXPECT_TRUE(log.Contains('E', "error: invalid map:4"));

    // Next, no map at all: the same answers are expected from an empty list.
    FreeMapList();
    EXPECT_EQ(HeightAt(1, 1, 0), -128);
    EXPECT_FALSE(CanWalkAt(1, 1, 0));
}

}  // namespace
