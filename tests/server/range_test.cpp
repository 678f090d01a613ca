// Range, reach and visibility rules on a small world.
#include <gtest/gtest.h>

#include "core/worldtables.h"

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "server/range.h"
#include "world/world_fixture.h"

namespace {

// Checks the rules that decide what a character can see, reach and measure, mostly through tables
// of cases on a flat set of coordinates. Functions that take a socket slot find their character
// through the global currchar, so OnSlot0 must run before they are called, while the others take
// the characters directly. The region table is global as well and is reset around each test. Later
// tests follow items through nested containers to their carrier or the ground, and cover
// directions, dungeon areas and the best skill.
class RangeTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // 255 leaves the decision to the coordinates; 0 and 1 are definite answers for the region,
        // as the dungeon test shows.
        for (int r = 0; r < 256; ++r) region[r].dungeon = 255;
        now = 0;
    }
    void TearDown() override {
        for (int r = 0; r < 256; ++r) region[r].dungeon = 255;
        currchar[0] = 0;
        now = 0;
        WorldTest::TearDown();
    }
    // A player character of account 5, without staff rights.
    static cCharacter* Player(int x, int y, uint8_t plane = 0) {
        cCharacter* ch = CharAt(x, y);
        ch->pos.plane = plane;
        ch->account = 5;
        return ch;
    }
    // The character plays on slot 0.
    static void OnSlot0(const cCharacter* ch) { currchar[0] = ch->GetIndex(); }
    // Returning the new item lets calls nest: Inside(Inside(chest)) is an item two levels deep.
    static cWorldItem* Inside(cWorldItem* container) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetContSerial(container->serial);
        return item;
    }
};

TEST_F(RangeTest, SquareAndVisualRangeOnBareCoordinates) {
    struct Case {
        int dx, dy, range;
        bool inRange, visual;
    } cases[] = {
        {18, 0, 18, true, true},   {19, 0, 18, false, false}, {0, -18, 5, false, true},
        {-19, 3, 30, true, false}, {18, 18, 18, true, true},  {5, 5, 4, false, true},
    };
    // Both ranges are squares with the limit included, so (18, 18) is visible although its
    // straight-line distance is about 25. InRange obeys the range it is given, while visual range
    // stays at 18: (-19, 3) passes with range 30 yet is not visible.
    for (const Case& c : cases) {
        EXPECT_EQ(InRange(1000, 1000, 1000 + c.dx, 1000 + c.dy, c.range), c.inRange) << c.dx << "," << c.dy;
        EXPECT_EQ(InVisualRange(1000, 1000, 1000 + c.dx, 1000 + c.dy), c.visual) << c.dx << "," << c.dy;
    }
    // Positions on another plane are never in visual range, however close.
    EXPECT_TRUE(PosInVisualRange(cCoord(10, 10, 0, 1), cCoord(28, 10, 50, 1)));
    EXPECT_FALSE(PosInVisualRange(cCoord(10, 10, 0, 0), cCoord(10, 10, 0, 1)));
    cCharacter* a = Player(500, 500);
    cCharacter* b = Player(500, 500, 2);
    EXPECT_FALSE(CharsInVisualRange(a, b));
    EXPECT_FALSE(CharsInVisualRange(a, nullptr));
    EXPECT_TRUE(CharsInVisualRange(a, a));
}

TEST_F(RangeTest, ItemVisibilityUsesThirtyOneTilesForLargeMultisOnly) {
    cCharacter* viewer = Player(1000, 1000);
    // Even a Game Master sees no further.
    viewer->priv = 0x01;
    OnSlot0(viewer);
    struct Case {
        uint16_t id;
        int dx;
        uint8_t plane;
        bool visible;
    } cases[] = {
        {0x0EED, 18, 0, true},  {0x0EED, 19, 0, false}, {0x0EED, 25, 0, false}, {0x407D, 25, 0, true},
        {0x407C, 31, 0, true},  {0x407F, 32, 0, false}, {0x407E, -31, 0, true}, {0x4080, 25, 0, false},
        {0x407B, 25, 0, false}, {0x0EED, 0, 1, false},  {0x407D, 5, 1, false},
    };
    // Ids 0x407C to 0x407F are seen up to 31 tiles away, the rest up to 18. The neighbours 0x407B
    // and 0x4080 at 25 tiles pin both ends of that id range, and another plane hides even a large
    // multi 5 tiles away.
    for (const Case& c : cases) {
        cWorldItem* item = GroundItem(1000 + c.dx, 1000, 0, c.plane);
        item->SetId(c.id);
        EXPECT_EQ(ItemVisibleToSocket(0, item), c.visible) << std::hex << c.id << std::dec << " at " << c.dx;
    }
    EXPECT_FALSE(ItemVisibleToSocket(0, nullptr));
}

TEST_F(RangeTest, ReachRuleWithStaffAndAccountZeroExceptions) {
    struct Case {
        const char* who;
        int32_t account;
        uint8_t priv, gmRegion, region;
        int dx;
        uint8_t plane;
        bool reach;
    } cases[] = {
        {"player near", 5, 0, 0, 0, 3, 0, true},
        {"player far", 5, 0, 0, 0, 4, 0, false},
        {"player other plane", 5, 0, 0, 0, 0, 1, false},
        {"gm unrestricted far", 5, 0x01, 0, 9, 500, 0, true},
        {"gm of region 5 in 5", 5, 0x01, 5, 5, 500, 0, true},
        {"gm of region 5 in 7", 5, 0x01, 5, 7, 500, 0, false},
        {"gm of region 5 in 7 near", 5, 0x01, 5, 7, 2, 0, true},
        {"gm other plane", 5, 0x01, 0, 0, 0, 1, true},
        {"account 0 far", 0, 0, 0, 0, 3000, 0, true},
        {"account 0 other plane", 0, 0, 0, 0, 0, 1, true},
        {"counselor far", 5, 0x80, 0, 0, 500, 0, false},
    };
    // Each row is checked against an item and a character at the same spot, since both functions
    // must follow one rule. A gmRegion of 0 lifts the limit everywhere; any other value lifts it
    // only while the actor stands in that region, and elsewhere the ordinary 3 tiles apply.
    for (const Case& c : cases) {
        cCharacter* actor = Player(1000, 1000);
        actor->account = c.account;
        actor->priv = c.priv;
        actor->gmRegion = c.gmRegion;
        actor->region = c.region;
        OnSlot0(actor);
        cWorldItem* item = GroundItem(1000 + c.dx, 1000, 0, c.plane);
        cCharacter* other = Player(1000 + c.dx, 1000, c.plane);
        EXPECT_EQ(InRangeOfItem(0, item, 3), c.reach) << c.who;
        EXPECT_EQ(CharInRange(actor, other, 3), c.reach) << c.who;
    }
    cCharacter* actor = Player(1, 1);
    // Account 0 reaches everything in the table above, so a false result here can come only from
    // the null target.
    actor->account = 0;
    EXPECT_FALSE(CharInRange(actor, nullptr, 3));
    OnSlot0(actor);
    EXPECT_FALSE(InRangeOfItem(0, nullptr, 3));
}

TEST_F(RangeTest, SlotWithoutCharacterIsLoggedAndNeverInRange) {
    LogCapture log;
    // No character has this index. Each of the two calls below must answer false and log one
    // entry, hence the count of 2.
    currchar[0] = 99999;
    cWorldItem* item = GroundItem(10, 10);
    EXPECT_FALSE(ItemVisibleToSocket(0, item));
    EXPECT_FALSE(InRangeOfItem(0, item, 100));
    EXPECT_EQ(log.Count('C'), 2);
    EXPECT_TRUE(log.Contains('C', "invalid char index <99999>"));
    EXPECT_TRUE(log.Contains('C', "range.cpp"));
}

TEST_F(RangeTest, CharInVisualRangeByIndexNamesItsCaller) {
    cCharacter* a = Player(100, 100);
    // Bob-like pairs at 18 and 19 tiles sit on either side of the visual limit.
    cCharacter* b = Player(118, 100);
    cCharacter* c = Player(119, 100);
    EXPECT_TRUE(CharInVisualRangeByIndex(a, b->GetIndex()));
    EXPECT_FALSE(CharInVisualRangeByIndex(a, c->GetIndex()));
    EXPECT_FALSE(CharInVisualRangeByIndex(nullptr, b->GetIndex()));
    LogCapture log;
    // The log entry names the line of the call, so the call must stay on the very next line;
    // anything put between the two breaks the expected text.
    const int line = __LINE__ + 1;
    EXPECT_FALSE(CharInVisualRangeByIndex(a, -7));
    ASSERT_EQ(log.Count('C'), 1);
    EXPECT_TRUE(log.Contains('C', "called from range_test.cpp , " + std::to_string(line) + " : invalid char index <-7>"));
}

TEST_F(RangeTest, DistancesIntoContainersAndTheirCarrier) {
    cCharacter* viewer = Player(100, 100);
    cCharacter* carrier = Player(110, 100);
    cWorldItem* pack = itemManager->NewItem(true);
    pack->SetContSerial(carrier->serial);
    cWorldItem* bag = Inside(pack);
    cWorldItem* coin = Inside(bag);
    // The walk goes from coin to bag to pack to carrier and measures to the carrier, 110 - 100 =
    // 10 tiles.
    EXPECT_EQ(itemdistDeluxe(viewer, coin), 10);
    EXPECT_EQ(GetPackOwner(coin, 10), carrier);
    // The outermost container is still an item: the walk ends at the pack and does not return the
    // character wearing it.
    EXPECT_EQ(GetOutermostContainer(coin, 10), pack);

    cWorldItem* chest = GroundItem(100, 130);
    cWorldItem* gem = Inside(Inside(chest));
    EXPECT_EQ(itemdistDeluxe(viewer, gem), 30);
    EXPECT_EQ(GetPackOwner(gem, 10), nullptr);
    // The distance is a straight line, not the larger of the two offsets: 3 and 4 tiles give 5.
    EXPECT_EQ(itemdistDeluxe(viewer, GroundItem(103, 104)), 5);
    EXPECT_EQ(itemdistDeluxe(viewer, GroundItem(100, 100, 0, 1)), -1) << "another plane";
    EXPECT_EQ(itemdistDeluxe(nullptr, gem), -1);
    EXPECT_EQ(itemdistDeluxe(viewer, nullptr), -1);

    // A container that no longer exists, and a carrier that no longer exists.
    cWorldItem* lost = itemManager->NewItem(true);
    lost->SetContSerial(0x4FFFFFF0);
    cWorldItem* orphan = itemManager->NewItem(true);
    orphan->SetContSerial(0x3FFFFFF0);
    LogCapture log;
    EXPECT_EQ(GetOutermostContainer(lost, 10), nullptr);
    EXPECT_EQ(itemdistDeluxe(viewer, lost), -1);
    EXPECT_EQ(itemdistDeluxe(viewer, orphan), -1);
    // A broken chain gives -1 or null without a warning, unlike a chain that is too deep, which
    // the next test expects to be logged.
    EXPECT_EQ(log.Count('W'), 0);
}

TEST_F(RangeTest, DepthLimitOfTheContainerWalk) {
    cCharacter* viewer = Player(100, 100);
    // A chain of 60 containers on the ground: the walk gives up inside it.
    cWorldItem* outer = GroundItem(100, 105);
    std::vector<cWorldItem*> chain{outer};
    // chain[0] lies on the ground and chain[n] is n containers deep, so an index is also the
    // number of steps out to the ground item.
    for (int i = 0; i < 60; ++i) chain.push_back(Inside(chain.back()));
    LogCapture log;
    EXPECT_EQ(itemdistDeluxe(viewer, chain.back()), -1);
    EXPECT_TRUE(log.Contains('W', "error2 in itemdistDeluxe\n"));
    // Depth counts the steps beyond the first: 2 steps from chain[3] reach chain[1].
    EXPECT_EQ(GetOutermostContainer(chain[3], 2), chain[0]);
    // Depth 1 allows two steps, from 3 to 2 to 1. When the depth runs out the container reached so
    // far is returned, not null.
    EXPECT_EQ(GetOutermostContainer(chain[3], 1), chain[1]);
    EXPECT_EQ(GetOutermostContainer(chain[3], 0), chain[2]);
    // A negative depth allows no step at all, so the item itself comes back.
    EXPECT_EQ(GetOutermostContainer(chain[3], -1), chain[3]);
    EXPECT_EQ(GetOutermostContainer(nullptr, 5), nullptr);
    // 50 steps beyond the first reach the ground from 51 containers deep, not from 52.
    EXPECT_EQ(itemdistDeluxe(viewer, chain[51]), 5);
    EXPECT_EQ(itemdistDeluxe(viewer, chain[52]), -1);
}

TEST_F(RangeTest, DirectionFromOneCharacterToAnother) {
    cCharacter* from = Player(100, 100);
    struct Case {
        int dx, dy, dir;
    } cases[] = {{0, -5, 0}, {3, -1, 1}, {4, 0, 2}, {1, 9, 3}, {0, 2, 4}, {-1, 1, 5}, {-7, 0, 6}, {-2, -2, 7}, {0, 0, -1}};
    // Only the signs of the offsets matter: (1, 9) is already a diagonal. Values run clockwise
    // from 0, where y decreases, to 7, and the same tile gives -1.
    for (const Case& c : cases) {
        cCharacter* to = Player(100 + c.dx, 100 + c.dy);
        EXPECT_EQ(CharDirection(from, to), c.dir) << c.dx << "," << c.dy;
    }
    // A missing character yields 0, which is also the value for a target straight up the map, so
    // the result alone does not tell the two apart.
    EXPECT_EQ(CharDirection(nullptr, from), 0);
    EXPECT_EQ(CharDirection(from, nullptr), 0);
}

TEST_F(RangeTest, DungeonByRegionValueOrByCoordinateBands) {
    struct Case {
        int x, y;
        bool dungeon;
    } cases[] = {
        {5200, 100, true},   {5118, 100, false}, {5200, 300, false}, {5400, 300, true},  {5886, 600, true},
        {5887, 600, false},  {5374, 1100, true}, {5375, 1100, false}, {5200, 1300, true}, {6000, 1300, true},
        {5374, 1600, true},  {5400, 1600, false}, {5630, 1900, true}, {5631, 1900, false}, {5200, 2048, false},
    };
    // All regions hold 255 here, so the coordinates decide. Several rows are neighbouring pairs
    // that fix a limit: at y 600, x 5886 is inside and 5887 outside, and at y 1100 the edge lies
    // between 5374 and 5375.
    for (const Case& c : cases) {
        cCharacter* ch = Player(c.x, c.y);
        EXPECT_EQ(IsInDungeon(ch), c.dungeon) << c.x << "," << c.y;
    }
    cCharacter* town = Player(1000, 1000);
    cCharacter* band = Player(5200, 100);
    town->region = 3;
    band->region = 4;
    // A region value of 1 or 0 overrides the coordinates both ways: the town lies outside the
    // bands and becomes a dungeon, while the other spot lies inside them and stops being one.
    region[3].dungeon = 1;
    region[4].dungeon = 0;
    EXPECT_TRUE(IsInDungeon(town));
    EXPECT_FALSE(IsInDungeon(band));
    EXPECT_FALSE(IsInDungeon(nullptr));
}

TEST_F(RangeTest, BestSkillCountsTheSkillsOfTheRuleSet) {
    cCharacter* ch = Player(10, 10);
    for (auto& v : ch->baseSkill) v = 0;
    // RangeTest does not put srvParms back itself, so this test saves the mode and restores it
    // near the end.
    const int8_t savedAos = srvParms.AOSMODE;
    srvParms.AOSMODE = 0;
    EXPECT_EQ(BestSkill(ch), 0);
    ch->baseSkill[50] = 900;
    EXPECT_EQ(BestSkill(ch), 0) << "skill 50 is not counted without AOSMODE";
    srvParms.AOSMODE = 1;
    EXPECT_EQ(BestSkill(ch), 50);
    ch->baseSkill[7] = 900;
    EXPECT_EQ(BestSkill(ch), 7) << "the first of equal values wins";
    // 901 beats both 900s, and 48 is the last index counted without AOSMODE, so this catches a
    // loop that stops one short.
    ch->baseSkill[48] = 901;
    srvParms.AOSMODE = 0;
    EXPECT_EQ(BestSkill(ch), 48);
    srvParms.AOSMODE = savedAos;
    // Null gives 0, the same answer as for a character whose skills are all 0.
    EXPECT_EQ(BestSkill(nullptr), 0);
}

}  // namespace
