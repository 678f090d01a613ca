// NPC movement over the generated terrain: wander areas, the corner rule,
// detours, doors, followers, fleeing and war.
#include <gtest/gtest.h>

#include "core/random.h"
#include "map/heights.h"
#include "map/npcmove.h"
#include "server/range.h"
#include "walk_fixture.h"

namespace {

using namespace terrain;
using walk::WalkTest;

// Drives NPC movement over a small generated terrain and checks where each NPC ends up. The tests
// place NPCs and things on tiles after Load(), then either call the step, direction and area
// functions directly or feed npcMovement2 a rising clock. Where tiles or land are changed, that
// happens before Load(). All tests share the global random generator and the server's speed
// settings, so SetUp puts both into a known state before each test.
class NpcMoveTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        // The fixed seed makes the random wandering repeat exactly, so a failing position can be
        // reproduced.
        SeedRandom(1234);
        // Crowding would make some steps fail at random; the one test about it switches it on
        // itself.
        speedParms.ANTINPCAGGREGATIONS = 0;
    }
    // Runs the NPC's decisions, each when it is due.
    static void Run(cCharacter* npc, int passes, const std::function<void()>& check) {
        // The clock belongs to the call: the first pass runs at 10400, the next at 10800. The
        // check runs after every pass, also when the NPC was not due and did nothing.
        uint32_t t = 10000;
        for (int i = 0; i < passes; ++i) {
            t += 400;
            npcMovement2(t, npc);
            check();
        }
    }
};

TEST_F(NpcMoveTest, WanderersStayInsideTheirBoxOrCircle) {
    Load();
    cCharacter* boxed = Npc(8, 7);
    boxed->wanderMode = kWanderBox;
    boxed->fx1 = 10;
    boxed->fy1 = 9;
    boxed->fx2 = 5;  // corners in either order
    boxed->fy2 = 5;
    // A height of -1 accepts any ground level, so only x and y limit this NPC.
    boxed->fz1 = -1;
    int visitedX = 0;
    // A failed ASSERT leaves only the lambda; Run goes on with the remaining passes.
    Run(boxed, 3000, [&] {
        ASSERT_GE(boxed->pos.x, 5);
        ASSERT_LE(boxed->pos.x, 10);
        ASSERT_GE(boxed->pos.y, 5);
        ASSERT_LE(boxed->pos.y, 9);
        // One bit per column: x 5 sets bit 0 and x 10 sets bit 5, so all six columns visited give
        // 0x3F. The ASSERTs above return before x could fall outside the shift's range.
        visitedX |= 1 << (boxed->pos.x - 5);
    });
    EXPECT_EQ(visitedX, 0x3F) << "it does wander";

    cCharacter* circled = Npc(20, 20);
    circled->wanderMode = kWanderCircle;
    circled->fx1 = 20;
    circled->fy1 = 20;
    // For a circle fx2 is the radius, and fx1 and fy1 are the centre.
    circled->fx2 = 3;
    circled->fz1 = 0;
    bool moved = false;
    Run(circled, 3000, [&] {
        const int dx = circled->pos.x - 20, dy = circled->pos.y - 20;
        // Compared as squares, 3 * 3 = 9: an offset of (2, 2) gives 8 and is inside, (3, 1) gives
        // 10 and is not.
        ASSERT_LE(dx * dx + dy * dy, 9);
        moved |= dx != 0 || dy != 0;
    });
    EXPECT_TRUE(moved);
}

TEST_F(NpcMoveTest, WanderAreaHeights) {
    map_.SetLand(5, 5, kGrass, 20);
    Load();
    EXPECT_TRUE(InWanderBox(5, 5, 0, 0, -1, 9, 9)) << "-1: any height";
    // The land here was raised to 20, so a box at height 0 refuses the tile although x and y fit.
    EXPECT_FALSE(InWanderBox(5, 5, 0, 0, 0, 9, 9));
    EXPECT_TRUE(InWanderBox(6, 7, 9, 9, 0, 0, 0));
    EXPECT_FALSE(InWanderBox(10, 7, 9, 9, 0, 0, 0));
    // Offset (3, 4) gives 9 + 16 = 25, exactly the radius squared, and still counts as inside; (4,
    // 4) gives 32 and does not.
    EXPECT_TRUE(InWanderCircle(13, 14, 10, 10, 0, 5));
    EXPECT_FALSE(InWanderCircle(14, 14, 10, 10, 0, 5));
    cCharacter* npc = Npc(1, 1);
    EXPECT_TRUE(InWanderArea(npc, 30, 30, kAreaFree));
    // Same NPC and same point as the line before, so the last argument alone turns the answer
    // round.
    EXPECT_FALSE(InWanderArea(npc, 30, 30, 7));
}

TEST_F(NpcMoveTest, NoDiagonalStepBetweenTwoBlockedCorners) {
    Load();
    struct cCase {
        bool northBlocked, eastBlocked, steps;
    };
    const cCase cases[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
    int x = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.northBlocked) + std::to_string(c.eastBlocked));
        cCharacter* npc = Npc(x, 10);
        // The NPC already faces the way it will step, so the result cannot depend on a turn being
        // needed first.
        npc->dir = 1;
        // A step in direction 1 from (x, 10) leads to (x + 1, 9). The walls stand on the two tiles
        // beside that diagonal, never on the target itself.
        if (c.northBlocked) Thing(kWall, x, 9, 0);
        if (c.eastBlocked) Thing(kWall, x + 1, 10, 0);
        NpcStep(npc, 1, kAreaFree);
        EXPECT_EQ(npc->pos, c.steps ? cCoord(static_cast<uint16_t>(x + 1), 9, 0, 0)
                                    : cCoord(static_cast<uint16_t>(x), 10, 0, 0));
        // Every case gets its own columns, so walls and NPCs left by earlier cases are out of
        // reach.
        x += 5;
    }
}

TEST_F(NpcMoveTest, DetourAndChaseDirections) {
    Load();
    cCharacter* npc = Npc(10, 10);
    // The parity of the next draw decides the side.
    auto nextIsEven = [](uint32_t seed) {
        SeedRandom(seed);
        const bool even = Random15() % 2 == 0;
        // Seeding again after the peek makes the function under test draw the very number whose
        // parity was just read.
        SeedRandom(seed);
        return even;
    };
    struct cCase {
        const char* name;
        bool chase;
        uint8_t blocked;
        int8_t stored;
        int32_t d;
        int32_t even, odd;  // expected result for an even and an odd draw
        int8_t storedAfter;  // -99: as the result
    };
    // A sideways turn is 2 for a straight direction and 3 for a diagonal one, wrapped at 8. Detour
    // from 5 gives 5 + 3 = 8, so 0, on an even draw and 5 - 3 = 2 on an odd one. A chase blocked
    // once or twice ignores the draw and takes the lower side: 4 becomes 2, 7 becomes 4.
    const cCase cases[] = {
        {"detour, free", false, 0, 5, 3, 3, 3, 5},
        {"detour, blocked once", false, 1, 5, 3, 5, 5, 5},
        {"detour, blocked twice", false, 2, 6, 3, 6, 6, 6},
        {"detour, straight", false, 3, 0, 2, 4, 0, -99},
        {"detour, diagonal", false, 7, 0, 5, 0, 2, -99},
        {"chase, free", true, 0, 5, 3, 3, 3, 5},
        {"chase, blocked once", true, 1, 5, 4, 2, 2, -99},
        {"chase, blocked once, diagonal", true, 2, 5, 7, 4, 4, -99},
        {"chase, blocked more", true, 3, 5, 4, 6, 2, -99},
        {"chase, diagonal more", true, 9, 5, 3, 6, 0, -99},
    };
    uint32_t seed = 1;
    for (const auto& c : cases) {
        // Each case runs twice; the seed is advanced until its first draw has the parity wanted
        // for that side.
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(std::string(c.name) + (side ? " odd" : " even"));
            while (nextIsEven(seed) != (side == 0)) ++seed;
            SetNpcBlockedSteps(npc, c.blocked);
            SetNpcDetour(npc, c.stored);
            const int32_t got = c.chase ? NpcChaseDirection(npc, c.d) : NpcDetourDirection(npc, c.d);
            EXPECT_EQ(got, side == 0 ? c.even : c.odd);
            EXPECT_EQ(NpcDetour(npc), c.storedAfter == -99 ? got : c.storedAfter);
            ++seed;
        }
    }
    // Below 0: any direction.
    SetNpcBlockedSteps(npc, 1);
    // Direction 1 is diagonal, so the lower side would be 1 - 3 = -2. That is no direction, and
    // the result is drawn instead of wrapped.
    for (int i = 0; i < 20; ++i) {
        const int32_t d = NpcChaseDirection(npc, 1);
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 7);
    }
    SetNpcBlockedSteps(npc, 0);
    // A caller without a wanted direction passes -1 and must still get a usable one back.
    const int32_t same = NpcDetourDirection(npc, -1);
    EXPECT_GE(same, 0);
    EXPECT_LE(same, 7);
}

TEST_F(NpcMoveTest, ItemsInTheBodysBandBlock) {
    // A graphic that NPCs treat as a wall though its tile lets bodies pass.
    constexpr uint16_t kPillar = 300;
    // The pillar is 20 high, which the cases below rely on: at z -19 its top is at 1, at z -26 it
    // is at -6.
    tiles_.SetTile(kPillar, 0, 20, 255, "pillar");
    tiles_.SetLand(602, 0, "rough");
    tiles_.SetLand(715, 0, "rough");
    map_.SetLand(20, 25, 602, 0);
    map_.SetLand(22, 25, 715, 0);
    map_.SetLand(24, 25, kWater, 0);
    Load();
    cCharacter* npc = Npc(10, 10);
    struct cCase {
        uint16_t id;
        int8_t z;
        bool blocks;
    };
    const cCase cases[] = {
        {kPillar, 0, true},     // at the feet
        {kPillar, 4, true},     // ... and up to the head
        {kPillar, 5, false},    // above it
        {kPillar, -19, false},  // its top just at the feet + 1
        {kPillar, -26, false},  // more than 5 below the feet
        {kCrate, 0, false},     // not a blocking graphic
    };
    int x = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.z));
        Thing(c.id, x, 20, c.z);
        // Starting at 4 makes both outcomes visible: a refusal counts on to 5, a success falls
        // back to 0.
        SetNpcBlockedSteps(npc, 4);
        // The NPC stays at (10, 10) all the while; the function judges the tile and not the
        // distance to it.
        const bool free = NpcCanMoveHere(x, 20, 0, npc);
        EXPECT_EQ(free, !c.blocks);
        EXPECT_EQ(NpcBlockedSteps(npc), c.blocks ? 5 : 0) << "failed tests count; a success starts again";
        x += 2;
    }
    // Land NPCs keep off, though a body could stand there.
    EXPECT_TRUE(CanWalkAt(20, 25, 0));
    EXPECT_FALSE(NpcCanMoveHere(20, 25, 0, npc));
    EXPECT_FALSE(NpcCanMoveHere(22, 25, 0, npc));
    EXPECT_FALSE(NpcCanMoveHere(24, 25, 0, npc));
    // The untouched tile between the refused ones shows that the land graphic causes the refusal.
    EXPECT_TRUE(NpcCanMoveHere(21, 25, 0, npc));
    // A wall item blocks whatever its graphic.
    Thing(kWall, 25, 25, 0);
    EXPECT_FALSE(NpcCanMoveHere(25, 25, 0, npc));
}

TEST_F(NpcMoveTest, CrowdingKeepsNpcsApart) {
    Load();
    speedParms.ANTINPCAGGREGATIONS = 1;
    cCharacter* npc = Npc(10, 10);
    Npc(12, 10);
    EXPECT_FALSE(NpcCanMoveHere(12, 10, 0, npc)) << "never onto another NPC";
    cCharacter* player = Walker(14, 10, 0, false);
    (void)player;
    int free = 0;
    // The refusal near another NPC is a matter of chance, so only a range can be checked: more
    // than 150 but fewer than 200 of the 200 tries succeed.
    for (int i = 0; i < 200; ++i) free += NpcCanMoveHere(14, 10, 0, npc) ? 1 : 0;
    EXPECT_GT(free, 150) << "players do not count; the NPC at 2 refuses now and then";
    EXPECT_LT(free, 200);
    cCharacter* elsewhere = Npc(16, 16);
    elsewhere->pos.plane = 1;
    EXPECT_TRUE(NpcCanMoveHere(16, 16, 0, npc)) << "an NPC on another map is not in the way";
}

TEST_F(NpcMoveTest, ATitledNpcOpensTheDoorAndPassesLater) {
    Load();
    static int opened = 0;
    // The counter is static so that the hook can reach it without a capture; it keeps its value if
    // the test is repeated in one process.
    opened = 0;
    worldHooks.useDoor = [](int32_t slot, cWorldItem* door) {
        // No player connection stands behind an NPC, so the hook is given slot -1.
        EXPECT_EQ(slot, -1);
        ++opened;
        door->SetId(kFloor);  // swung open: flat
    };
    struct cCase {
        const char* name;
        int y;
        bool titled;
        int32_t type;
        bool opens;
    };
    const cCase cases[] = {
        {"an animal at a door", 6, false, 12, false},
        {"a baker at a door", 12, true, 12, true},
        {"a baker at a locked door", 18, true, 13, false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        opened = 0;
        cCharacter* npc = Npc(10, c.y);
        npc->dir = 2;
        if (c.titled) strcpy(npc->title, "the baker");
        cWorldItem* door = Thing(kDoor, 11, c.y, 0);
        door->type = c.type;
        // A leftover detour would lead the NPC away from the doorway. Opening the door has to
        // clear it, so that the next step goes straight through.
        SetNpcDetour(npc, 5);
        // The first step only opens the door; the NPC walks into the doorway on the second.
        NpcStep(npc, 2, kAreaFree);
        EXPECT_EQ(npc->pos.x, 10);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(NpcDetour(npc), 0);
        }
        NpcStep(npc, 2, kAreaFree);
        EXPECT_EQ(npc->pos.x, c.opens ? 11 : 10) << "a shut door keeps the doorway";
    }
}

TEST_F(NpcMoveTest, FollowersStillStandersFleersAndFighters) {
    Load();
    // A follower whose target is gone wanders freely from then on.
    cCharacter* pet = Npc(5, 5);
    cCharacter* owner = Npc(5, 10);
    pet->wanderMode = kWanderFollow;
    pet->SetFollowTarget(owner);
    pet->dir = 4;
    npcMovement2(20000, pet);
    EXPECT_EQ(pet->pos, cCoord(5, 6, 0, 0));
    // A following step makes the NPC due again 75 after the clock it was given, 20000 here.
    EXPECT_EQ(pet->swingTime, 20075u);
    charManager->DeleteChar(owner);
    const uint32_t before = pet->swingTime;
    npcMovement2(30000, pet);
    EXPECT_EQ(pet->wanderMode, kWanderFree);
    // The pass that finds the target gone only switches the mode; swingTime is left alone, so the
    // NPC is due again at once.
    EXPECT_EQ(pet->swingTime, before);

    // Not due yet: nothing.
    cCharacter* runner = Npc(20, 20);
    runner->wanderMode = kWanderFlee;
    cCharacter* enemy = Npc(20, 23);
    runner->SetCombatTarget(enemy);
    runner->dir = 0;
    // An NPC is due once the clock reaches swingTime: 40000 is too early, 50000 itself is enough.
    runner->swingTime = 50000;
    npcMovement2(40000, runner);
    EXPECT_EQ(runner->pos, cCoord(20, 20, 0, 0));
    npcMovement2(50000, runner);
    EXPECT_EQ(runner->pos, cCoord(20, 19, 0, 0)) << "away from the enemy";

    // Standing still, even when attacked outside war mode.
    cCharacter* statue = Npc(25, 5);
    statue->wanderMode = kWanderStill;
    statue->SetAttacker(enemy);
    // Twenty passes, each of which would be time enough for a step.
    for (uint32_t t = 60000; t < 70000; t += 500) npcMovement2(t, statue);
    EXPECT_EQ(statue->pos, cCoord(25, 5, 0, 0));
    EXPECT_EQ(statue->dir, 0);

    // In war mode it closes in on its attacker.
    cCharacter* fighter = Npc(10, 25);
    fighter->wanderMode = kWanderStill;
    fighter->war = 1;
    cCharacter* foe = Npc(10, 29);
    fighter->SetAttacker(foe);
    for (uint32_t t = 80000; t < 90000; t += 500) npcMovement2(t, fighter);
    // Three steps bring it next to the foe at (10, 29), and the remaining passes neither push it
    // onto that tile nor turn it away.
    EXPECT_EQ(fighter->pos, cCoord(10, 28, 0, 0));
    EXPECT_EQ(fighter->dir, 4);
}

}  // namespace
