// Spawner items making what they miss, and items decaying where they lie.
#include <string>

#include "core/SrvParms.h"
#include "core/random.h"
#include "script_world_fixture.h"
#include "world/spawner.h"

namespace {

// Drives CheckSpawner and CheckDecay directly with a chosen clock value, then reads back timers,
// counts and flags. The fixture loads an item template and an NPC template under the same section
// number 5, and Spawner points morex at it, so one helper serves the types that make items and
// those that make characters. Cases call SetTime as well as passing now, because part of the code
// under test reads the clock itself.
class SpawnerTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        UseScript(SLOT_ITEMS, "SECTION ITEM 5\n{\nID 0E21\n}\nEOF\n");
        UseScript(SLOT_NPC, "SECTION NPC 5\n{\nNAME deer\n}\nEOF\n");
    }
    // Delays are given in minutes while spawnTimer holds milliseconds, so a range of 1 to 2 must
    // give a deadline 60000 to 120000 ms ahead.
    static cWorldItem* Spawner(int32_t type, int32_t amount, int32_t minMinutes, int32_t maxMinutes) {
        cWorldItem* s = GroundItem(100, 100, 5);
        s->type = type;
        s->amount = static_cast<uint16_t>(amount);
        s->morex = 5;
        s->morey = minMinutes;
        s->morez = maxMinutes;
        return s;
    }
    static int32_t ItemsOnSpot(const cWorldItem* s) { return s->CountSpawnedHere(); }
};

// Separates three results of one pass: a zero timer gets a deadline, a reached deadline makes one
// object, and a full spawner or a future deadline changes nothing. With amount 2, type 62 still
// spawns when one is present, but type 61 counts as full with one.
TEST_F(SpawnerTest, SpawnOrDrawByTypePresenceAndTimer) {
    enum Want { kDraw, kSpawn, kNothing };
    struct Case {
        int32_t type;
        int32_t present;   // objects already made and counted
        int32_t timer;     // relative to now; 1 = "0, not drawn"
        Want want;
    } cases[] = {
        {61, 0, 1, kDraw},    {61, 0, -1, kSpawn},  {61, 1, -1, kNothing}, {61, 0, 1000, kNothing},
        {62, 1, 1, kDraw},    {62, 1, 0, kSpawn},   {62, 2, -5, kNothing}, {69, 0, -1, kSpawn},
        {63, 0, -1, kSpawn},  {64, 1, -1, kSpawn},  {8, 2, -1, kNothing},  {66, 0, 1, kDraw},
        {1, 0, -1, kNothing},
    };
    const uint32_t now = 100000;
    SetTime(now);
    // The fixed seed keeps the drawn delays the same from run to run.
    ScopedSeed seed(2);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.present) + "/" + std::to_string(k.timer));
        cWorldItem* s = Spawner(k.type, 2, 1, 2);
        // Types 8 and 63 to 66 keep their products inside themselves. The others leave them on the
        // spot or make characters, so the preset objects have to go to the place where the spawner
        // will count them.
        const bool inside = k.type == 8 || (k.type >= 63 && k.type <= 66);
        for (int i = 0; i < k.present; ++i) {
            if (k.type == 62 || k.type == 69) {
                ASSERT_NE(cCharStuff::AddNPCForSpawner(s, 5), nullptr);
                continue;
            }
            {
                cWorldItem* it = itemManager->SpawnScriptItem(-1, 5, true);
                if (inside) {
                    it->SetContSerial(s->serial);
                } else {
                    // A preset item needs both the spawner's position and its serial to stand for
                    // one the spawner made itself.
                    it->MoveTo(s->pos.x, s->pos.y, s->pos.z);
                    it->SetSpawnSerial(s->serial);
                }
            }
        }
        // Negative offsets are deadlines already passed: -1 stores 99999. The marker 1 stores a
        // plain 0 instead of a time.
        s->spawnTimer = k.timer == 1 ? 0 : now + static_cast<uint32_t>(k.timer);
        const uint32_t before = s->spawnTimer;
        const int32_t chars = s->CountSpawnedChars(), here = ItemsOnSpot(s);
        const size_t within = Inside(s).size();
        itemManager->CheckSpawner(now, s);
        // Growth is summed over characters, items on the spot and items inside, so a single number
        // works for all the types, and an object made in addition to the expected one shows up
        // wherever it lands.
        const int32_t made = (s->CountSpawnedChars() - chars) + (ItemsOnSpot(s) - here) +
                             static_cast<int32_t>(Inside(s).size() - within);
        switch (k.want) {
            case kDraw:
                EXPECT_EQ(made, 0);
                EXPECT_GE(s->spawnTimer, now + 60000);
                EXPECT_LE(s->spawnTimer, now + 120000);
                break;
            case kSpawn:
                EXPECT_EQ(made, 1);
                // The next missing one waits for a delay of its own.
                EXPECT_TRUE(s->spawnTimer == 0 || s->spawnTimer >= now + 60000);
                break;
            case kNothing:
                EXPECT_EQ(made, 0);
                // A pass that makes nothing must also leave the timer alone, otherwise a full or
                // waiting spawner would keep pushing its own deadline away.
                EXPECT_EQ(s->spawnTimer, before);
                break;
        }
        if (k.type == 63) {
            // Type 63 turns into 64 on the pass that makes its first object.
            EXPECT_EQ(s->type, 64);
        }
    }
}

TEST_F(SpawnerTest, AnUndrawnTimerIsLookedAtWhateverTheUptime) {
    // 0 is no clock time: in the second half of the counter it must not read as future.
    for (uint32_t now : {100000u, 0x90000000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(now);
        SetTime(now);
        cWorldItem* s = Spawner(61, 1, 1, 2);
        s->spawnTimer = 0;
        itemManager->CheckSpawner(now, s);
        // The deadline may wrap: from 0xFFFFFF00 a delay of 60000 ms lands on 59744, which is
        // smaller than now. TimeReached therefore has to judge it, not a plain comparison.
        EXPECT_TRUE(s->spawnTimer != 0 && !TimeReached(now, s->spawnTimer)) << "a delay was drawn";
    }
}

TEST_F(SpawnerTest, DelaysAndCaps) {
    struct Case {
        int32_t minMinutes, maxMinutes;
        int64_t low, high;  // milliseconds from now
    } cases[] = {
        {5, 5, 300000, 300000},
        {5, 2, 300000, 300000},  // a longest delay below the shortest counts as the shortest
        {0, 0, 0, 0},
        {1, 3, 60000, 180000},
        {100000, 200000, 0x7FFFFFFF, 0x7FFFFFFF},  // 6e9 ms would wrap; the furthest deadline holds
    };
    ScopedSeed seed(3);
    // This is 65536 ms before the counter wraps, so a five minute delay ends at 300000 - 65536 =
    // 234464.
    const uint32_t now = 0xFFFF0000u;  // near the wrap, too
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.minMinutes) + ".." + std::to_string(k.maxMinutes));
        // Repeated draws give a random range several chances to leave its bounds.
        for (int i = 0; i < 20; ++i) {
            const uint32_t d = DrawSpawnDeadline(now, k.minMinutes, k.maxMinutes);
            // Unsigned subtraction undoes the wrap: 234464 - 0xFFFF0000 is 300000 again. Widening
            // before subtracting would give a negative distance.
            const int64_t ahead = static_cast<uint32_t>(d - now);
            EXPECT_GE(ahead, k.low);
            EXPECT_LE(ahead, k.high);
        }
    }
}

TEST_F(SpawnerTest, EachMissingObjectTakesItsOwnDelay) {
    SetTime(100000);
    // No delay at all: the container fills in one call.
    cWorldItem* box = Spawner(63, 3, 0, 0);
    // With zero delays every newly drawn deadline is already reached, so the same call goes on
    // until all three are made.
    itemManager->CheckSpawner(100000, box);
    EXPECT_EQ(Inside(box).size(), 3u);
    EXPECT_EQ(box->type, 64);
    // With a delay one comes, the next draws its own time.
    cWorldItem* slow = Spawner(64, 3, 5, 5);
    // One second overdue, so the first object is made at once. The following deadline counts from
    // the current time, not from the missed 99000.
    slow->spawnTimer = 99000;
    itemManager->CheckSpawner(100000, slow);
    EXPECT_EQ(Inside(slow).size(), 1u);
    EXPECT_EQ(slow->spawnTimer, 100000u + 300000u);
    // A container draws from the clock itself, which moves with the pass.
    SetTime(100000 + 300000 - 1);
    // One millisecond before the deadline nothing may come; at exactly 400000 the deadline counts
    // as reached.
    itemManager->CheckSpawner(100000 + 300000 - 1, slow);
    EXPECT_EQ(Inside(slow).size(), 1u);
    SetTime(100000 + 300000);
    itemManager->CheckSpawner(100000 + 300000, slow);
    EXPECT_EQ(Inside(slow).size(), 2u);
    // Nothing without a template; an expired disable time is cleared.
    cWorldItem* none = Spawner(61, 1, 0, 0);
    none->morex = 0;
    none->disabledUntil = 50;
    itemManager->CheckSpawner(100000, none);
    EXPECT_EQ(ItemsOnSpot(none), 0);
    // The expired time is cleared even though the missing template keeps the spawner from making
    // anything.
    EXPECT_EQ(none->disabledUntil, 0u);
}

TEST_F(SpawnerTest, AnItemSpawnerWaitsUntilItsItemIsGone) {
    SetTime(100000);
    // An amount of 5 does not let type 61 make more than one. The zero delay rules out the timer
    // as the reason why the second pass adds nothing.
    cWorldItem* s = Spawner(61, 5, 0, 0);
    itemManager->CheckSpawner(100000, s);
    ASSERT_EQ(ItemsOnSpot(s), 1);
    itemManager->CheckSpawner(100000, s);
    EXPECT_EQ(ItemsOnSpot(s), 1);
    cWorldItem* made = nullptr;
    // The new item is not returned by CheckSpawner, so it has to be found through the serial of
    // the spawner it carries.
    cAllItemsIterator all;
    for (cWorldItem* i = all.Current(); i != nullptr; all.Next(), i = all.Current())
        if (i->spawnSerial == s->serial) made = i;
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(InGrid(made));
    // One tile away is enough to take the item off the spot; the next pass must leave the count
    // there at one.
    made->MoveTo(101, 100, 5);
    itemManager->CheckSpawner(100000, s);
    EXPECT_EQ(ItemsOnSpot(s), 1);
}

// Neighbouring ids are tested because they may differ: 0x398C is kind 1 but 0x398D is none,
// although 0x3996 is kind 1 again. Kind 0 also answers a null item.
TEST_F(SpawnerTest, FieldItemKinds) {
    struct Case {
        uint16_t id;
        int32_t kind;
    } cases[] = {{0x398C, 1}, {0x3996, 1}, {0x3915, 2}, {0x3920, 2}, {0x3967, 3}, {0x3979, 3}, {0x3946, 4},
                 {0x3956, 4}, {0x80, 5},   {0x122A, 6}, {0x122E, 6}, {0x122F, 0}, {0x398D, 0}, {0x0E21, 0}};
    for (const Case& k : cases) {
        cWorldItem* item = GroundItem(10, 10);
        item->SetId(k.id);
        EXPECT_EQ(GetFieldItemKind(item), k.kind) << std::hex << k.id;
    }
    EXPECT_EQ(GetFieldItemKind(nullptr), 0);
}

// Every case puts two items into an expired one and checks what becomes of all three. Corpses
// depend on their owner and the loot switch: an NPC corpse takes its contents along when the
// switch is 1 and spills them when it is 0, while the corpse with owner 7 spills them even at 1.
TEST_F(SpawnerTest, Decay) {
    enum Fate { kStays, kDeleted, kAttached };
    enum Contents { kNone, kSpilled, kGone };
    struct Case {
        const char* what;
        int32_t type;
        uint8_t corpse;
        int32_t owner;
        int32_t lootDecays;
        uint8_t movable;
        int32_t multi;
        bool house;
        Fate fate;
        Contents contents;
    } cases[] = {
        {"plain", 0, 0, -1, 1, 1, -1, false, kDeleted, kNone},
        {"locked", 0, 0, -1, 1, 4 | 1, -1, false, kStays, kNone},
        {"in a multi", 0, 0, -1, 1, 1, 0x40000999, false, kStays, kNone},
        {"in a house", 0, 0, -1, 1, 1, -1, true, kAttached, kNone},
        {"container", 1, 0, -1, 1, 1, -1, false, kDeleted, kSpilled},
        {"npc corpse", 1, 1, -1, 1, 1, -1, true, kDeleted, kGone},
        {"npc corpse, loot stays", 1, 1, -1, 0, 1, -1, false, kDeleted, kSpilled},
        {"player corpse", 1, 1, 7, 1, 1, -1, false, kDeleted, kSpilled},
        {"spawn container", 8, 0, -1, 1, 1, -1, false, kDeleted, kGone},
    };
    // The setting is in seconds, so a restarted decay time lies 60000 ms ahead.
    srvParms.DECAYTIMER = 60;
    const uint32_t now = 200000;
    SetTime(now);
    static cWorldItem* house = nullptr;
    // Assigned apart from the declaration because a static initializer would run just once. Static
    // storage lets the lambdas below read it without a capture, which their use as function
    // pointers requires.
    house = GroundItem(500, 500);
    laterEntries.findHouseAt = [](const cCoord&) -> cWorldItem* { return house; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        laterEntries.findHouseAt = k.house ? +[](const cCoord&) -> cWorldItem* { return house; }
                                           : +[](const cCoord&) -> cWorldItem* { return nullptr; };
        cWorldItem* item = GroundItem(40, 50, 3);
        item->type = k.type;
        item->corpse = k.corpse;
        item->ownSerial = k.owner;
        item->movable = k.movable;
        // Bit 1 of priv lets an item decay; without it the expired time would have no effect.
        item->priv = 1;
        if (k.multi != -1) item->SetMultiSerial(k.multi);
        item->decayTime = now - 1;
        srvParms.LOOTDECAYSWITHCORPSE = k.lootDecays;
        cWorldItem* a = itemManager->CreateScriptItemLoose(5);
        cWorldItem* b = itemManager->CreateScriptItemLoose(5);
        a->SetContSerial(item->serial);
        b->SetContSerial(item->serial);
        itemManager->CheckDecay(now, item);
        switch (k.fate) {
            case kStays:
                EXPECT_EQ(item->deleted, 0);
                // A locked item has its decay time cleared. One belonging to a multi gets a fresh
                // period instead: 200000 + 60000 = 260000.
                EXPECT_EQ(item->decayTime, (k.movable & 4) ? 0u : now + 60000u);
                break;
            case kAttached:
                EXPECT_EQ(item->deleted, 0);
                EXPECT_EQ(item->multiSerial, house->serial);
                break;
            case kDeleted:
                EXPECT_NE(item->deleted, 0);
                break;
        }
        // Contents are checked just for deleted holders. Deletion sets a flag here, so the
        // holder's position can still be read below.
        if (k.fate != kDeleted) continue;
        for (cWorldItem* i : {a, b}) {
            if (k.contents == kSpilled) {
                EXPECT_EQ(i->deleted, 0);
                EXPECT_EQ(i->contSerial, -1);
                EXPECT_EQ(i->pos, item->pos);
                // Spilled items start a full period of their own and do not inherit the expired
                // time of their container.
                EXPECT_EQ(i->decayTime, now + 60000u);
                EXPECT_TRUE(InGrid(i));
            } else if (k.contents == kGone) {
                EXPECT_NE(i->deleted, 0);
            }
        }
    }
}

TEST_F(SpawnerTest, ADecayTimeStartsOnTheFirstCheck) {
    srvParms.DECAYTIMER = 30;
    SetTime(10000);
    cWorldItem* item = GroundItem(5, 5);
    item->priv = 1;
    // The first check sets the deadline at 10000 + 30 * 1000 = 40000 and deletes nothing. It is
    // inclusive: 39999 keeps the item, 40000 removes it.
    itemManager->CheckDecay(10000, item);
    EXPECT_EQ(item->decayTime, 40000u);
    itemManager->CheckDecay(39999, item);
    EXPECT_EQ(item->deleted, 0);
    itemManager->CheckDecay(40000, item);
    EXPECT_NE(item->deleted, 0);
    // Items in containers and items that do not decay are left alone.
    cWorldItem* kept = GroundItem(5, 5);
    // Long past, so the missing priv bit is what keeps this item.
    kept->decayTime = 1;
    itemManager->CheckDecay(40000, kept);
    EXPECT_EQ(kept->deleted, 0);
}

}  // namespace
