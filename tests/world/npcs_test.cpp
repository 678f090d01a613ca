/*
 * Takes the character manager through the life of its records: first allocation, serial numbering,
 * growth, deletion, purge and slot reuse. Deleting and purging are separate steps: DeleteChar
 * marks a record and unlinks it, PurgeDeleted later empties its slot, and the slot is taken again
 * only once the rescan wait has passed. The lambdas put into worldHooks capture nothing and report
 * through namespace-level or static variables. SetWorldAllocLimit(0) makes world allocations fail,
 * and -1 lifts the limit again.
 */
#include "world_fixture.h"

namespace {

using CharManagerTest = WorldTest;

// Size last asked of the reserveEffects hook.
int32_t reserved;
// Size last asked of the growEffects hook, kept apart from the first reservation.
int32_t grownTo;
// Read when a hook runs, so a test sets it before the call that should see the effect queue
// succeed or fail.
bool effectsFail;

TEST_F(CharManagerTest, FirstAllocationSizesTheEffectQueueToo) {
    worldHooks.reserveEffects = [](int32_t n) {
        reserved = n;
        return !effectsFail;
    };
    // The cases fit a capacity of n + 200 with a floor of 40000: 39800 + 200 lands exactly on the
    // floor, while 60000 + 200 gives 60200.
    struct Case {
        int32_t n;
        int32_t capacity;
    } cases[] = {{1000, 40000}, {679, 40000}, {39800, 40000}, {60000, 60200}};
    for (const auto& c : cases) {
        ConsoleCapture con;
        effectsFail = false;
        cCharStuff manager;
        ASSERT_TRUE(manager.AllocateMemory(c.n));
        EXPECT_EQ(manager.GetCapacity(), c.capacity);
        // The queue is sized at five entries per character slot, so a capacity of 40000 asks for
        // 200000.
        EXPECT_EQ(reserved, c.capacity * 5);
        EXPECT_EQ(con.Text(), "Done\n");
    }
    // Two places can fail. With pointersFail the zero limit stops the character array; otherwise
    // the array is made and the hook refuses the effect queue. Both must end in the same message
    // and the same startupError.
    for (bool pointersFail : {true, false}) {
        ConsoleCapture con;
        startupError = 0;
        effectsFail = !pointersFail;
        cCharStuff manager;
        if (pointersFail) SetWorldAllocLimit(0);
        EXPECT_FALSE(manager.AllocateMemory(10));
        // Lifted before the checks, so the second pass can allocate its array and fail at the hook
        // instead.
        SetWorldAllocLimit(-1);
        EXPECT_EQ(con.Text(), "\nERROR: Could not Allocate character memory!\n");
        EXPECT_EQ(startupError, 1);
    }
}

TEST_F(CharManagerTest, FirstAllocationBeyondTheCapacityRangeFails) {
    // Static because a lambda without captures can still use it; set to 0 below since its value
    // outlives one run of the test.
    static int32_t reserveCalls;
    reserveCalls = 0;
    worldHooks.reserveEffects = [](int32_t) {
        ++reserveCalls;
        return true;
    };
    // INT32_MAX - 199 is the smallest n for which n + 200 no longer fits in an int32_t; INT32_MAX
    // is the far end. Both must be refused before any size is computed from a wrapped value.
    for (int32_t n : {INT32_MAX, INT32_MAX - 199}) {
        ConsoleCapture con;
        startupError = 0;
        cCharStuff manager;
        EXPECT_FALSE(manager.AllocateMemory(n)) << n;
        EXPECT_EQ(manager.GetCapacity(), 0) << n;
        EXPECT_EQ(con.Text(), "\nERROR: Could not Allocate character memory!\n");
        EXPECT_EQ(startupError, 1);
    }
    EXPECT_EQ(reserveCalls, 0) << "no effect queue for a refused array";
}

TEST_F(CharManagerTest, GetCharAndTheLookupErrorFlag) {
    cCharacter* ch = charManager->NewChar(true);
    EXPECT_EQ(charManager->GetChar(-1), nullptr);
    // A failed lookup raises the flag and the next good one lowers it, so it describes the latest
    // GetChar call only.
    EXPECT_EQ(charManager->LookupError(), 1u);
    EXPECT_EQ(charManager->GetChar(0), ch);
    EXPECT_EQ(charManager->LookupError(), 0u);
    // One record exists, at index 0, so index 1 is in the allocated range but holds nothing.
    EXPECT_EQ(charManager->GetChar(1), nullptr);
    EXPECT_EQ(charManager->LookupError(), 1u);
    charManager->DeleteChar(ch);
    EXPECT_EQ(charManager->GetChar(0), ch) << "a deleted record stays until the purge";
    charManager->PurgeDeleted();
    EXPECT_EQ(charManager->GetChar(0), nullptr);
    EXPECT_EQ(charManager->LookupError(), 1u);
}

TEST_F(CharManagerTest, SerialsFromOneAndRaisedBySavedOnes) {
    EXPECT_EQ(charManager->NewChar(true)->serial, 1);
    EXPECT_EQ(charManager->NewChar(true)->serial, 2);
    cCharStuff manager;
    // A fresh manager hands out 1 to 9 here, which leaves 10 as the next serial.
    for (int i = 0; i < 9; ++i) manager.NextSerial();
    ASSERT_EQ(manager.PeekNextSerial(), 10);
    // A saved serial above the counter moves it one past that serial, 500 to 501, so no new record
    // can share it.
    manager.UpdateNextSerial(500);
    EXPECT_EQ(manager.PeekNextSerial(), 501);
    // 501 + 399 = 900. A saved 500 then lies below the counter and must not pull it back, or
    // serials already handed out would be given again.
    for (int i = 0; i < 399; ++i) manager.NextSerial();
    ASSERT_EQ(manager.PeekNextSerial(), 900);
    manager.UpdateNextSerial(500);
    EXPECT_EQ(manager.PeekNextSerial(), 900);
}

TEST_F(CharManagerTest, GrowthIsFlaggedEarlyAndGrowsTheEffectQueue) {
    worldHooks.growEffects = [](int32_t n) {
        grownTo = n;
        return true;
    };
    const int32_t capacity = charManager->GetCapacity();
    ASSERT_EQ(capacity, 40000);
    while (charManager->GetCharCount() < capacity - 100) ASSERT_NE(charManager->NewChar(false), nullptr);
    // The flag goes up only above capacity - 100: 39900 records leave it down and the next one,
    // number 39901, raises it.
    EXPECT_FALSE(charManager->GrowPending());
    ASSERT_NE(charManager->NewChar(false), nullptr);
    EXPECT_TRUE(charManager->GrowPending());
    while (charManager->GetCharCount() < capacity - 1) ASSERT_NE(charManager->NewChar(false), nullptr);
    {
        LogCapture log;
        // At 39999 records the last slot is held back. NewChar returns null and logs instead of
        // growing the array itself; growth waits for CheckGrow.
        EXPECT_EQ(charManager->NewChar(true), nullptr);
        EXPECT_TRUE(log.Contains('C', "couldn't resize character memory in time"));
    }
    // Acts on the raised flag: the array goes from 40000 to 44000 slots, the effect queue follows
    // to 220000 and the flag comes down.
    charManager->CheckGrow();
    EXPECT_EQ(charManager->GetCapacity(), 44000);
    EXPECT_EQ(grownTo, 44000 * 5);
    EXPECT_FALSE(charManager->GrowPending());
    EXPECT_NE(charManager->NewChar(true), nullptr);
}

TEST_F(CharManagerTest, FailedGrowthStopsTheServer) {
    for (bool pointersFail : {true, false}) {
        // Set again in each pass, so the 0 checked below comes from this pass's failure.
        keepRunning = 1;
        cCharStuff manager;
        {
            ConsoleCapture con;
            worldHooks.growEffects = nullptr;
            // Asking for 0 still gives the floor of 40000 slots, the figure the log message and
            // the last check rely on.
            ASSERT_TRUE(manager.AllocateMemory(0));
        }
        effectsFail = !pointersFail;
        worldHooks.growEffects = [](int32_t) { return !effectsFail; };
        LogCapture log;
        if (pointersFail) SetWorldAllocLimit(0);
        EXPECT_FALSE(manager.GrowMemory());
        SetWorldAllocLimit(-1);
        EXPECT_EQ(keepRunning, 0);
        EXPECT_TRUE(log.Contains('C', "Could not reallocate char memory after 40000. No more chars will be created."));
        EXPECT_TRUE(log.Contains('C', "Orvalde may become unstable."));
        EXPECT_TRUE(log.Contains('M', "Orvalde shutdown due to char memory allocation problems"));
        // Holds for both failures: a refused effect queue also leaves the character capacity as it
        // was.
        EXPECT_EQ(manager.GetCapacity(), 40000);
    }
}

TEST_F(CharManagerTest, DeleteUnlinksEverywhereAndMarksFree) {
    struct Calls {
        std::vector<int32_t> expired;
        std::vector<int32_t> regions;
        std::vector<int32_t> removed;
    };
    // Static so that the hook lambdas can reach it without a capture, and replaced by an empty
    // record before use.
    static Calls calls;
    calls = Calls{};
    worldHooks.expireEffectsFor = [](const cCharacter* c) { calls.expired.push_back(c->serial); };
    worldHooks.spawnRegionRemoveOne = [](int32_t r) { calls.regions.push_back(r); };
    worldHooks.removeCharFromView = [](const cCharacter* c, bool nearby) {
        EXPECT_TRUE(nearby);
        calls.removed.push_back(c->serial);
    };
    cCharacter* owner = charManager->NewChar(true);
    cWorldItem* spawner = itemManager->NewItem(true);
    cCharacter* pet = CharAt(500, 600);
    pet->spawnRegion = 3;
    pet->SetOwnSerial(owner->serial);
    pet->SetSpawnSerial(spawner->serial);
    // Shares the pet's cell, so the cell walk below can show that only the pet was unlinked from
    // it.
    cCharacter* other = CharAt(500, 600);
    const int32_t petSerial = pet->serial;

    charManager->DeleteChar(pet);
    EXPECT_EQ(pet->freeFlag, 1);
    EXPECT_EQ(calls.expired, std::vector<int32_t>{petSerial});
    EXPECT_EQ(calls.regions, std::vector<int32_t>{3});
    EXPECT_EQ(calls.removed, std::vector<int32_t>{petSerial});
    EXPECT_EQ(FindCharBySerial(petSerial), nullptr);
    // Unlike the owner field, the spawner field is reset along with its table entry.
    EXPECT_EQ(pet->spawnSerial, -1);
    EXPECT_EQ(pet->ownSerial, owner->serial) << "the field stays, the table entry goes";
    EXPECT_EQ(Live(BucketOf(cownspsp, owner->serial))[0], -1);
    EXPECT_EQ(Live(BucketOf(cspawnsp, spawner->serial))[0], -1);
    cMapRegionIterator cell(500, 600, 1);
    EXPECT_EQ(cell.NextChar(), other);
    EXPECT_EQ(cell.NextChar(), nullptr);

    calls = Calls{};
    charManager->DeleteChar(pet);  // a second delete changes nothing
    EXPECT_TRUE(calls.expired.empty());

    cCharacter* unnumbered = charManager->NewChar(false);
    charManager->DeleteChar(unnumbered);
    EXPECT_EQ(unnumbered->freeFlag, 1) << "marked also without a serial";
    EXPECT_TRUE(calls.expired.empty());
}

// Every way a character leaves the world (staff removal, a script, a wipe,
// a lifetime's end) comes here: what it wears and carries goes with it,
// what it only owns or lies beside it stays.
TEST_F(CharManagerTest, DeleteTakesWhatTheCharacterWearsAndCarries) {
    cCharacter* npc = CharAt(500, 600);
    cCharacter* neighbour = CharAt(501, 600);
    // Files a new item under cont, which may be a character's serial for worn things or another
    // item's serial for contents.
    auto item = [](int32_t cont, uint8_t layer, uint8_t type = 0) {
        cWorldItem* i = itemManager->NewItem(true);
        i->type = type;
        i->layer = layer;
        EXPECT_TRUE(i->SetContSerial(cont));
        return i;
    };
    cWorldItem* pack = item(npc->serial, 21, 1);
    cWorldItem* bag = item(pack->serial, 0, 1);
    // The coin lies three levels down, npc to pack to bag, so deletion has to follow containers
    // inside containers.
    cWorldItem* coin = item(bag->serial, 0);
    cWorldItem* robe = item(npc->serial, 22);
    cWorldItem* stock = item(npc->serial, 26, 1);
    cWorldItem* ware = item(stock->serial, 0);
    cWorldItem* owned = itemManager->NewItem(true);
    owned->SetOwnSerial(npc->serial);
    cWorldItem* theirs = item(neighbour->serial, 5);

    charManager->DeleteChar(npc);
    for (const cWorldItem* i : {pack, bag, coin, robe, stock, ware}) EXPECT_NE(i->deleted, 0) << i->serial;
    EXPECT_EQ(owned->deleted, 0) << "owning is not carrying";
    EXPECT_EQ(theirs->deleted, 0);
    EXPECT_EQ(theirs->contSerial, neighbour->serial);
}

// A ridden creature is parked out of the world, named only by its rider's
// mount item: it leaves with the rider, whoever deletes him; a creature the
// mount item names that is not parked (walking, or a player) stays.
TEST_F(CharManagerTest, DeleteTakesTheCreatureTheCharacterRides) {
    struct Case {
        const char* what;
        bool npc;
        int32_t doppelganger;
        bool gone;
    } cases[] = {
        {"a parked horse", true, kRiddenMount, true},
        {"a horse walking in the world", true, 0, false},
        {"a player the item names", false, kRiddenMount, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* rider = CharAt(500, 600);
        cCharacter* horse = CharAt(501, 600);
        horse->npc = c.npc ? 1 : 0;
        horse->doppelganger = c.doppelganger;
        // The horse is owned in all three cases, so ownership cannot be what decides whether it
        // goes.
        horse->SetOwnSerial(rider->serial);
        cWorldItem* mount = itemManager->NewItem(true);
        mount->layer = 25;
        mount->morex = horse->serial;
        ASSERT_TRUE(mount->SetContSerial(rider->serial));
        const int32_t horseSerial = horse->serial;

        charManager->DeleteChar(rider);
        EXPECT_NE(mount->deleted, 0);
        EXPECT_EQ(horse->freeFlag != 0, c.gone);
        EXPECT_EQ(FindCharBySerial(horseSerial) == nullptr, c.gone);
        // A survivor is removed by hand so that it does not stand in the world during the next
        // case.
        if (!c.gone) charManager->DeleteChar(horse);
    }
}

TEST_F(CharManagerTest, IteratorSkipsDeletedAndEmptySlots) {
    std::vector<cCharacter*> made;
    for (int i = 0; i < 5; ++i) made.push_back(charManager->NewChar(true));
    charManager->DeleteChar(made[0]);
    charManager->DeleteChar(made[2]);
    charManager->PurgeDeleted();
    // Slots 0 and 2 are now empty, while slot 3 still holds a marked record; the iterator has to
    // step over both kinds.
    charManager->DeleteChar(made[3]);  // not yet purged
    std::vector<cCharacter*> seen;
    cAllCharsIterator all;
    // The iterator already stands on the first live record, so GetChar is read before the first
    // Next.
    for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar()) seen.push_back(c);
    EXPECT_EQ(seen, (std::vector<cCharacter*>{made[1], made[4]}));
}

TEST_F(CharManagerTest, FreedSlotsAreFoundAfterTheRescanWait) {
    for (int i = 0; i < 3; ++i) charManager->NewChar(true);
    charManager->DeleteChar(charManager->GetChar(0));
    charManager->PurgeDeleted();
    // Slot 0 is empty by now, yet the new record goes to the end at index 3 because the scan for
    // freed slots is not due.
    EXPECT_EQ(charManager->NewChar(true)->GetIndex(), 3);
    // Moves the clock far enough for the wait to be over, so the next NewChar finds slot 0.
    Advance(0x7FFFFFFFu);
    cCharacter* reused = charManager->NewChar(true);
    EXPECT_EQ(reused->GetIndex(), 0);
    EXPECT_EQ(FindCharBySerial(reused->serial), reused);
}

}  // namespace
