// Line of sight over a small terrain with statics, items and a house.
#include "map/lineofsight.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "terrain_fixture.h"

namespace {

using namespace terrain;

// Casts sight lines over a flat map where most obstacles have a row to themselves, so a ray along
// that row meets that one thing. Land and statics are laid before Load, items and multis after it.
// The SightLine tests at the end need none of this: they check the stepping, the height along the
// line and the blocking ids on their own.
class SightTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        map_.SetLand(5, 16, kCave, 0);
        map_.AddStatic(20, 17, kWall, 0);
        map_.AddStatic(10, 20, kWall, 0);
        map_.AddStatic(10, 22, kSightWall, 0);
        map_.AddStatic(10, 24, kOpenWall, 0);
        map_.AddStatic(10, 26, kFloor, 0);
        map_.AddStatic(10, 28, kWall, 0);
        // Floors off the ground: at z 8 over 10..14 on row 2, pavers at z 4
        // over 10..12 on row 4, an upper floor at z 20 over 10..14 on row 6.
        for (int x = 10; x <= 14; ++x) map_.AddStatic(static_cast<uint32_t>(x), 2, kFloor, 8);
        // Ends at 12, so a ray from 11 to 13 leaves the pavers after one tile; the paver items on
        // row 14 repeat the same layout.
        for (int x = 10; x <= 12; ++x) map_.AddStatic(static_cast<uint32_t>(x), 4, kFloor, 4);
        for (int x = 10; x <= 14; ++x) map_.AddStatic(static_cast<uint32_t>(x), 6, kFloor, 20);
        Load();
        // Twin of the wall on row 19, except that visible is set, which lets sight through.
        Thing(kWall, 10, 18, 0)->visible = 1;
        // Kept so that AnExcludedItemDoesNotBlock can name this wall as the item to ignore.
        wallItem_ = Thing(kWall, 10, 19, 0);
        Multi(kHouse, 25, 25, 0);  // walls round 23..27 by 23..27
        Multi(kHut, 20, 10, 8);    // floor at z 8 over 19..21 by 9..11
        for (int x = 10; x <= 12; ++x) Thing(kFloor, x, 14, 4);  // paver items
    }
    cWorldItem* wallItem_ = nullptr;
};

// Shortens the tables. The casts narrow silently, so z has to fit a signed byte and x and y must
// not be negative.
cCoord At(int x, int y, int z = 0, int plane = 0) {
    return cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<int8_t>(z),
                  static_cast<uint8_t>(plane));
}

TEST_F(SightTest, RaysOverTheTerrain) {
    struct Case {
        // Height is judged where the line crosses the obstacle. From z 0 at x 5 to z 60 at x 15
        // the line is at 30 over x 10, above the wall's top at 20, so it passes; a level line at 0
        // is stopped.
        cCoord from, to;
        // Direction and kind both matter at the ends: a wall static on the target cell does not
        // hide it, but one on the start cell blocks, and a wall item blocks on the target cell as
        // well.
        bool seen;
        const char* what;
    };
    // In the rows on floors, what counts is whether the lower end lies past the floor's edge. The
    // floor on row 2 ends at x 14, so from 12 at z 8 the ground at 16 is seen, although the line
    // dips below z 8 while still under the floor. On row 6 the lower end at 13 is under the floor
    // and stays hidden.
    const Case cases[] = {
        {At(0, 30), At(18, 30), true, "18 apart"},
        {At(0, 30), At(19, 30), false, "19 apart"},
        {At(5, 30, 0, 0), At(6, 30, 0, 1), false, "another plane"},
        {At(20, 17, 0), At(20, 17, 10), false, "one cell, the wall within the z range"},
        {At(20, 17, 30), At(20, 17, 40), true, "one cell, above the wall"},
        {At(5, 20, 0), At(15, 20, 0), false, "wall at equal z"},
        {At(15, 20, 0), At(5, 20, 0), false, "wall at equal z, looking back"},
        {At(5, 20, 40), At(15, 20, 40), true, "wall wholly below the line"},
        {At(5, 20, 0), At(15, 20, 60), true, "wall below a rising line"},
        {At(5, 22), At(15, 22), false, "id 748 blocks"},
        {At(5, 24), At(15, 24), true, "id 749 does not"},
        {At(5, 26), At(15, 26), true, "flat static on a level line"},
        {At(10, 26, 0), At(15, 26, 10), true, "up from a flat static stood on"},
        {At(15, 26, 10), At(10, 26, 0), true, "down onto a flat static"},
        {At(8, 26, 10), At(12, 26, -10), false, "through a flat static to below it"},
        {At(5, 28), At(10, 28), true, "blocker on the target cell"},
        {At(10, 28), At(15, 28), false, "blocker on the start cell"},
        {At(3, 16), At(8, 16), false, "sight-blocking land on the line"},
        {At(2, 16), At(5, 16), true, "sight-blocking land on the target cell"},
        {At(5, 18), At(15, 18), true, "item with VISIBLE set"},
        {At(5, 19), At(15, 19), false, "item on the line"},
        {At(15, 19), At(10, 19), false, "item on the target cell"},
        {At(25, 19), At(25, 31), false, "house wall across the line"},
        {At(19, 19), At(31, 31), false, "house corner across a diagonal"},
        {At(20, 21), At(31, 21), true, "beside the house"},
        {At(24, 25), At(26, 25), true, "across the house floor"},
        {At(24, 25, 0), At(26, 25, 8), true, "up from the house floor"},
        {At(24, 24, 0), At(26, 26, 0), true, "diagonally across the house floor"},
        // Floors seen from their edges, and what they hide.
        {At(12, 2, 8), At(16, 2, 7), true, "from a floor at z 8 to the ground just past its edge"},
        {At(12, 2, 8), At(16, 2, 0), true, "from a floor at z 8 to lower ground past its edge"},
        {At(16, 2, 7), At(12, 2, 8), true, "from past the edge onto the floor"},
        {At(20, 10, 8), At(23, 10, 7), true, "from a house floor at z 8 to the ground outside"},
        {At(23, 10, 7), At(20, 10, 8), true, "from the doorstep onto the house floor"},
        {At(20, 10, 10), At(23, 10, 7), true, "from a step above the house floor"},
        {At(11, 4, 4), At(13, 4, 0), true, "from pavers at z 4 to land two tiles away"},
        {At(11, 14, 4), At(13, 14, 0), true, "from paver items at z 4 to land two tiles away"},
        {At(8, 2, 20), At(12, 2, 0), false, "from above to under the middle of a floor"},
        {At(12, 2, 0), At(8, 2, 20), false, "from under the middle of a floor to above it"},
        {At(10, 6, 20), At(13, 6, 0), false, "from a floor at z 20 to under its middle"},
        {At(13, 6, 0), At(10, 6, 20), false, "from under a floor's middle to one standing on it"},
        {At(12, 6, 20), At(12, 6, 0), false, "straight down through the floor stood on"},
        {At(11, 6, 0), At(13, 6, 0), true, "a level line under a floor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LineOfSight(-1, c.from, c.to, 0x16), c.seen);
        EXPECT_EQ(LineOfSight(3, c.from, c.to, 0x0E), c.seen);  // slot and flags change nothing
    }
}

TEST_F(SightTest, OnlyItemsOfPlaneZeroBlock) {
    // A wall item and a house on plane 1 stand where the same things on
    // plane 0 block (the cases above); the terrain looked across is plane 0's.
    GroundItem(10, 11, 0, 1)->SetId(kWall);
    // Moved to plane 1 after being placed. The ray down x 25 from y 0 to 12 crosses its walls at y
    // 3 and y 7.
    Multi(kHouse, 25, 5, 0)->pos.plane = 1;  // walls round 23..27 by 3..7
    // The control: the same wall item on plane 0 must block, which shows that the rows above pass
    // because of the plane.
    GroundItem(10, 13, 0, 0)->SetId(kWall);
    struct Case {
        cCoord from, to;
        bool seen;
        const char* what;
    };
    const Case cases[] = {
        {At(5, 11), At(15, 11), true, "wall item of plane 1 on the line"},
        {At(15, 11), At(10, 11), true, "... on the target cell"},
        {At(10, 11), At(15, 11), true, "... on the start cell"},
        {At(25, 0), At(25, 12), true, "house of plane 1 across the line"},
        {At(5, 13), At(15, 13), false, "the same wall on plane 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LineOfSight(-1, c.from, c.to, 0x16), c.seen);
    }
}

TEST_F(SightTest, AnExcludedItemDoesNotBlock) {
    // The same ray both times, so the difference comes from the excluded item alone; null excludes
    // nothing.
    EXPECT_FALSE(SightWalk(At(5, 19), At(15, 19), nullptr));
    EXPECT_TRUE(SightWalk(At(5, 19), At(15, 19), wallItem_));
}

TEST_F(SightTest, FarRaysNeedNoMap) {
    FreeMapList();
    LogCapture log;
    // At 19 apart the ray is refused without a log line, even though the map list has been freed.
    EXPECT_FALSE(LineOfSight(-1, At(0, 0), At(19, 0), 0x16));
    EXPECT_EQ(log.Lines().size(), 0u);
    // Without a map of plane 0 the land lets sight through.
    EXPECT_FALSE(LandBlocksSight(5, 16));
    // This ray is blocked by the cave land in RaysOverTheTerrain; with the map gone it is open.
    EXPECT_TRUE(LineOfSight(-1, At(3, 16), At(8, 16), 0x16));
}

TEST(SightLine, StepsOverTheCells) {
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        cCoord from, to;
        Cells cells;
    };
    // The start cell is left out and the target is the last entry. The rays between 0, 0 and 4, 2
    // pass the same cells in both directions, only in reverse order.
    const Case cases[] = {
        {At(0, 0), At(3, 3), {{1, 1}, {2, 2}, {3, 3}}},  // through the corners
        {At(0, 0), At(4, 2), {{1, 0}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {4, 2}}},
        {At(4, 2), At(0, 0), {{3, 2}, {3, 1}, {2, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {At(5, 5), At(2, 5), {{4, 5}, {3, 5}, {2, 5}}},
        {At(5, 5), At(5, 7), {{5, 6}, {5, 7}}},
        {At(5, 5), At(5, 5), {}},
    };
    for (const Case& c : cases) {
        const cSightLine line(c.from, c.to);
        int32_t x = 0, y = 0;
        line.GetStart(x, y);
        EXPECT_EQ(x, c.from.x);
        EXPECT_EQ(y, c.from.y);
        Cells seen;
        bool more = true;
        // The bound of 40 ends the loop if Step were to go on reporting more; the longest ray here
        // has six cells.
        for (int n = 0; more && n < 40; ++n) {
            const int32_t ox = x, oy = y;
            more = line.Step(x, y);
            // A step that does not move is not recorded. A ray whose ends are equal still calls
            // Step once, and this check is what keeps its list empty.
            if (x != ox || y != oy) seen.push_back({x, y});
        }
        EXPECT_EQ(seen, c.cells) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}

TEST(SightLine, EveryRayInRangeReachesItsEnd) {
    // Far from zero, so that subtracting up to 18 cannot wrap the unsigned coordinates.
    const cCoord from = At(1000, 1000);
    for (int dx = -18; dx <= 18; ++dx)
        for (int dy = -18; dy <= 18; ++dy) {
            const cCoord to = At(1000 + dx, 1000 + dy);
            // The square's corners may lie beyond the range. Seen as unsigned, a negative distance
            // becomes huge and is skipped too.
            if (static_cast<uint32_t>(from.Distance(to)) > 18u) continue;
            const cSightLine line(from, to);
            int32_t x = 0, y = 0;
            line.GetStart(x, y);
            // One step per tile along each axis is the most a ray should need, so 18 and -18 allow
            // 36. The loop permits one step more, and a ray still unfinished then fails the check
            // on more.
            const int limit = std::abs(dx) + std::abs(dy);
            int steps = 0;
            // A ray of no length takes no step and must already stand on its target.
            bool more = dx != 0 || dy != 0;
            while (more && steps <= limit) {
                const int32_t ox = x, oy = y;
                more = line.Step(x, y);
                ++steps;
                // A step moves at most one tile on both axes together, or two in all, so no cell
                // is jumped over.
                ASSERT_LE(std::abs(x - ox) + std::abs(y - oy), 2);
                ASSERT_TRUE(line.bounds.Contains(x, y)) << dx << "," << dy;
            }
            EXPECT_FALSE(more) << dx << "," << dy;
            EXPECT_EQ(x, to.x);
            EXPECT_EQ(y, to.y);
        }
}

TEST(SightLine, HeightOfTheLine) {
    struct Case {
        cCoord from, to;
        int x, y;
        int32_t z;
    };
    // The height is found in proportion to the way covered: 3 of 8 tiles along y with a rise of 16
    // gives 6. When both ends share a tile there is no way to measure, and the start's z, here
    // -10, is returned.
    const Case cases[] = {
        {At(0, 0, 0), At(10, 0, 20), 5, 0, 10},
        {At(0, 0, 20), At(10, 0, 0), 5, 0, 10},
        {At(0, 0, 0), At(3, 0, 1), 2, 0, 0},     // 0.67 truncated
        {At(0, 0, 0), At(3, 0, -1), 2, 0, 0},    // -0.67 truncated toward zero
        {At(4, 0, 0), At(4, 8, 16), 4, 3, 6},    // along y
        {At(4, 4, -10), At(4, 4, 10), 4, 4, -10},
    };
    for (const Case& c : cases) EXPECT_EQ(cSightLine(c.from, c.to).ZAt(c.x, c.y), c.z);

    const cSightLine line(At(0, 0), At(4, 2));
    // On the line exactly: halfway to 4, 2. The point 1, 0 below is half a tile off and still
    // counts as near, while 0, 2 is too far away.
    EXPECT_TRUE(line.PointNearLine(2, 1));
    EXPECT_TRUE(line.PointNearLine(1, 0));
    EXPECT_FALSE(line.PointNearLine(0, 2));
    EXPECT_FALSE(line.PointNearLine(5, 2));  // beyond the end
}

TEST(SightLine, IdsThatBlock) {
    struct Case {
        uint16_t id;
        bool blocks;
    };
    // The ids are picked where the answer changes, such as 5 and 6 or 748 and 749, so a range that
    // is off by one shows up. The ids 1072 and 1074 are not neighbours, so the table says nothing
    // about 1073.
    const Case tiles[] = {{5, false},     {6, true},     {748, true},   {749, false}, {760, false},
                          {761, true},    {1072, true},  {1074, false}, {12583, true}, {12584, false},
                          {16134, true},  {16135, false}, {0x8000 + 100, false}};
    for (const Case& c : tiles) EXPECT_EQ(TileBlocksSight(c.id), c.blocks) << c.id;
}

}  // namespace
