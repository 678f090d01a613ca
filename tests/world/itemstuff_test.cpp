/*
 * Exercises item storage on the world fixture: sizing and growing the slot array, creating and
 * looking up records, and deleting, copying and walking them. Creation takes a free slot or
 * appends one, and gives the record a rising serial. Deletion runs in two stages: DeleteItem marks
 * the record and unlinks it, and PurgeDeleted later frees it and empties its slot. Free slots come
 * back into use only through a timed rescan, so several tests drive the clock. Failure paths are
 * forced with SetWorldAllocLimit, where 0 makes allocation fail and -1 lifts the limit again.
 */
#include "world_fixture.h"

namespace {

using ItemManagerTest = WorldTest;

// The first capacity is n + 600 with a floor of 400000. 399400 lands exactly on the floor, while
// 500000 exceeds it and gives 500600. The item count stays 0, because capacity alone creates no
// records.
TEST_F(ItemManagerTest, FirstAllocationSizes) {
    struct Case {
        int32_t n;
        int32_t capacity;
    } cases[] = {{1000, 400000}, {0, 400000}, {399400, 400000}, {500000, 500600}};
    for (const auto& c : cases) {
        ConsoleCapture con;
        cItemStuff manager;
        ASSERT_TRUE(manager.AllocateMemory(c.n));
        EXPECT_EQ(manager.GetCapacity(), c.capacity) << c.n;
        EXPECT_EQ(manager.GetItemCount(), 0);
        EXPECT_EQ(con.Text(), "Done\n");
    }
    ConsoleCapture con;
    cItemStuff manager;
    // With allocation blocked, even a small request has to return false, print the error and raise
    // startupError, so that startup can notice the failure.
    SetWorldAllocLimit(0);
    EXPECT_FALSE(manager.AllocateMemory(10));
    SetWorldAllocLimit(-1);
    EXPECT_EQ(con.Text(), "\nERROR: Could not Allocate item memory!\n");
    EXPECT_EQ(startupError, 1);
}

TEST_F(ItemManagerTest, FirstAllocationBeyondTheCapacityRangeFails) {
    // n + 600 does not fit in the signed 32-bit capacity: refused, not wrapped.
    for (int32_t n : {INT32_MAX, INT32_MAX - 599}) {
        ConsoleCapture con;
        // The flag is global and the previous round left it at 1, so it is cleared here to prove
        // that this round sets it. INT32_MAX - 599 is the smallest n that overflows: adding 600
        // gives 2147483648.
        startupError = 0;
        cItemStuff manager;
        EXPECT_FALSE(manager.AllocateMemory(n)) << n;
        EXPECT_EQ(manager.GetCapacity(), 0) << n;
        EXPECT_EQ(con.Text(), "\nERROR: Could not Allocate item memory!\n");
        EXPECT_EQ(startupError, 1);
    }
}

// The error flag describes the latest lookup only: a miss sets it to 1 and the next hit clears it
// to 0. The bad indexes are a negative one, the first slot not yet handed out, and the capacity
// itself, one past the last slot.
TEST_F(ItemManagerTest, GetItemAndTheLookupErrorFlag) {
    cWorldItem* item = itemManager->NewItem(true);
    EXPECT_EQ(itemManager->GetItem(0), item);
    EXPECT_EQ(itemManager->LookupError(), 0u);
    for (int32_t bad : {-1, 1, 400000}) {
        EXPECT_EQ(itemManager->GetItem(bad), nullptr) << bad;
        EXPECT_EQ(itemManager->LookupError(), 1u) << bad;
    }
    EXPECT_EQ(itemManager->GetItem(0), item);
    EXPECT_EQ(itemManager->LookupError(), 0u);
}

TEST_F(ItemManagerTest, DeletedRecordStaysUntilThePurge) {
    cWorldItem* a = itemManager->NewItem(true);
    cWorldItem* b = itemManager->NewItem(true);
    // DeleteItem only marks the record, so pointers to it stay usable until the purge. Code that
    // looks up by index must therefore check the deleted field itself.
    itemManager->DeleteItem(a);
    EXPECT_EQ(itemManager->GetItem(0), a) << "index lookup still answers a deleted record";
    EXPECT_EQ(a->deleted, 1);
    itemManager->PurgeDeleted();
    EXPECT_EQ(itemManager->GetItem(0), nullptr);
    EXPECT_EQ(itemManager->LookupError(), 1u);
    EXPECT_EQ(itemManager->GetItem(1), b);
    // Purging slot 0 leaves a gap and b keeps index 1. Slots are not compacted, so an index stays
    // valid for as long as its record lives.
    EXPECT_EQ(itemManager->GetItemCount(), 2) << "the count is a high-water mark";
}

TEST_F(ItemManagerTest, SerialsKeepRisingAndAreNeverReused) {
    cWorldItem* a = itemManager->NewItem(true);
    const int32_t first = a->serial;
    itemManager->DeleteItem(a);
    itemManager->PurgeDeleted();
    cWorldItem* b = itemManager->NewItem(true);
    EXPECT_EQ(b->serial, first + 1);
    // UpdateNextSerial raises the highest serial known to be in use, so the next item gets
    // 0x40000101. The later call with 0x40000005 is lower and changes nothing, otherwise serials
    // already handed out would be issued a second time.
    itemManager->UpdateNextSerial(0x40000100);
    EXPECT_EQ(itemManager->NewItem(true)->serial, 0x40000101);
    itemManager->UpdateNextSerial(0x40000005);
    EXPECT_EQ(itemManager->NewItem(true)->serial, 0x40000102);
}

// A purge does not offer the emptied slot for reuse by itself; a scan has to find it. A scan that
// finds nothing starts a wait, and creations during that wait append, which is why the fifth item
// goes to index 4 although slot 1 is free.
TEST_F(ItemManagerTest, FreeSlotsAreReusedOnlyAfterTheRescanWait) {
    cAllItemsIterator walk;
    for (int i = 0; i < 4; ++i) itemManager->NewItem(true);
    itemManager->DeleteItem(itemManager->GetItem(1));
    itemManager->PurgeDeleted();
    // The first creation already scanned and found nothing: no new scan yet.
    cWorldItem* appended = itemManager->NewItem(true);
    EXPECT_EQ(appended->GetIndex(), 4u);
    // This is long enough to end the wait, so the next creation scans again and takes slot 1.
    Advance(0x7FFFFFFFu);
    cWorldItem* reused = itemManager->NewItem(true);
    EXPECT_EQ(reused->GetIndex(), 1u);
    EXPECT_EQ(itemManager->NewItem(true)->GetIndex(), 5u) << "nothing free: appended again";
}

// The wait must be measured as an elapsed difference, not against an absolute end time. Starting
// at 0xFFFF0000, an advance of 0x7FFFFFFE wraps the 32-bit clock to 0x7FFEFFFE, which is smaller
// than the start, yet the wait still has one tick to go.
TEST_F(ItemManagerTest, RescanWaitHoldsAcrossTheClockWrap) {
    SetTime(0xFFFF0000u);
    for (int i = 0; i < 3; ++i) itemManager->NewItem(true);  // the first creation found nothing free
    itemManager->DeleteItem(itemManager->GetItem(0));
    itemManager->PurgeDeleted();
    Advance(0x7FFFFFFEu);  // the counter wraps on the way; the wait is not over
    EXPECT_EQ(itemManager->NewItem(true)->GetIndex(), 3u);
    Advance(1);
    EXPECT_EQ(itemManager->NewItem(true)->GetIndex(), 0u);
}

TEST_F(ItemManagerTest, RescanWaitFollowsTheSpeedSetting) {
    // speedParms outlives this test, so the old value is put back at the end.
    const int32_t saved = speedParms.RESCAN_DELAY;
    speedParms.RESCAN_DELAY = 2;  // minutes
    SetTime(1000);
    for (int i = 0; i < 3; ++i) itemManager->NewItem(true);
    itemManager->DeleteItem(itemManager->GetItem(0));
    itemManager->PurgeDeleted();
    // Two minutes are 120000 ms, counted from the first creation at time 1000. At 119999 ms the
    // new item is still appended as slot 3; one millisecond later slot 0 is reused.
    Advance(119999);
    EXPECT_EQ(itemManager->NewItem(true)->GetIndex(), 3u);
    Advance(1);
    EXPECT_EQ(itemManager->NewItem(true)->GetIndex(), 0u);
    speedParms.RESCAN_DELAY = saved;
}

// Growth is split in two: NewItem only raises a flag when the array gets close to full, and
// CheckGrow does the resizing. Creation by itself never enlarges the array here, so CheckGrow has
// to run before the remaining slots are used up.
TEST_F(ItemManagerTest, GrowthIsFlaggedEarlyAndDoneOnCheckGrow) {
    // Fill to 300 below capacity: the next slot flags the growth.
    const int32_t capacity = itemManager->GetCapacity();
    ASSERT_EQ(capacity, 400000);
    while (itemManager->GetItemCount() < capacity - 300) ASSERT_NE(itemManager->NewItem(false), nullptr);
    // At 399700 items nothing is pending yet; the creation that follows crosses the margin of 300
    // and sets the flag.
    EXPECT_FALSE(itemManager->GrowPending());
    ASSERT_NE(itemManager->NewItem(false), nullptr);
    EXPECT_TRUE(itemManager->GrowPending());
    // Without the pass's growth the array runs full.
    while (itemManager->GetItemCount() < capacity - 1) ASSERT_NE(itemManager->NewItem(false), nullptr);
    LogCapture log;
    // With the count at 399999 creation is refused, so the last slot of the array is not handed
    // out. The count must not move on this failure.
    EXPECT_EQ(itemManager->NewItem(true), nullptr);
    EXPECT_TRUE(log.Contains('C', "couldn't resize item memory in time"));
    EXPECT_EQ(itemManager->GetItemCount(), capacity - 1);
    // CheckGrow adds 4000 slots and clears the flag, after which creation works again and the new
    // item can be found by serial.
    itemManager->CheckGrow();
    EXPECT_EQ(itemManager->GetCapacity(), 404000);
    EXPECT_FALSE(itemManager->GrowPending());
    cWorldItem* item = itemManager->NewItem(true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(FindItemBySerial(item->serial), item);
    EXPECT_EQ(itemManager->GetItem(0)->GetIndex(), 0u) << "old entries kept";
}

// A failed growth must not lose the existing array: capacity and slot 0 are unchanged afterwards.
// It clears keepRunning, which ends the server loop, and logs the reason.
TEST_F(ItemManagerTest, FailedGrowthStopsTheServerAndKeepsTheArray) {
    cWorldItem* kept = itemManager->NewItem(true);
    LogCapture log;
    SetWorldAllocLimit(0);
    EXPECT_FALSE(itemManager->GrowMemory());
    SetWorldAllocLimit(-1);
    EXPECT_EQ(keepRunning, 0);
    EXPECT_TRUE(log.Contains('C', "Could not reallocate item memory after 400000. No more items will be created."));
    EXPECT_TRUE(log.Contains('C', "Orvalde may become unstable."));
    EXPECT_TRUE(log.Contains('M', "Orvalde shutdown due to item memory allocation problems"));
    EXPECT_EQ(itemManager->GetCapacity(), 400000);
    EXPECT_EQ(itemManager->GetItem(0), kept);
}

// The slot is taken before the record is allocated, so a failed allocation leaves an empty slot
// that is already counted. Walks over slots have to expect such gaps. Once memory is available
// again, creation succeeds.
TEST_F(ItemManagerTest, RecordAllocationFailureLeavesTheSlotEmpty) {
    SetWorldAllocLimit(0);
    EXPECT_EQ(itemManager->NewItem(true), nullptr);
    SetWorldAllocLimit(-1);
    EXPECT_EQ(itemManager->GetItemCount(), 1) << "an appended slot still counts";
    EXPECT_EQ(itemManager->GetItem(0), nullptr);
    EXPECT_NE(itemManager->NewItem(true), nullptr);
}

TEST_F(ItemManagerTest, DeleteTakesContentsAndLinksAlong) {
    struct Calls {
        std::vector<int32_t> removed;
        std::vector<int32_t> regions;
    };
    // The hook lambdas capture nothing, so what they record has to be static. It is reset
    // explicitly because a static keeps its contents between runs of the test.
    static Calls calls;
    calls = Calls{};
    worldHooks.removeItemFromView = [](const cWorldItem* item, bool nearby) {
        EXPECT_TRUE(nearby);
        calls.removed.push_back(item->serial);
    };
    worldHooks.spawnRegionRemoveOne = [](int32_t region) { calls.regions.push_back(region); };

    // The chest holds a pouch, which holds a coin. The coin also has an owner and a spawner, and
    // the chest has a glow item and a message, so one deletion has to clean up every kind of link.
    // The bystander shares the chest's cell and must survive.
    cCharacter* owner = charManager->NewChar(true);
    cWorldItem* chest = GroundItem(1000, 1000);
    chest->type = 1;
    chest->spawnRegion = 4;
    cWorldItem* pouch = itemManager->NewItem(true);
    pouch->type = 1;
    pouch->SetContSerial(chest->serial);
    cWorldItem* coin = itemManager->NewItem(true);
    coin->SetContSerial(pouch->serial);
    coin->SetOwnSerial(owner->serial);
    coin->SetSpawnSerial(chest->serial);
    cWorldItem* light = itemManager->NewItem(true);
    chest->glow = light->serial;
    chest->GetDisableMsg();
    cWorldItem* bystander = GroundItem(1000, 1000);

    itemManager->DeleteItem(chest);
    for (cWorldItem* gone : {chest, pouch, coin, light}) EXPECT_EQ(gone->deleted, 1);
    EXPECT_EQ(bystander->deleted, 0);
    EXPECT_EQ(chest->disableMsg, nullptr);
    EXPECT_EQ(calls.removed.size(), 4u);
    // The chest leaves the view before its contents do, but its spawn region is told only after
    // the contents are finished. The 4 is therefore third in the list, followed by the light's 0.
    EXPECT_EQ(calls.removed.front(), chest->serial);
    EXPECT_EQ(calls.regions, (std::vector<int32_t>{0, 0, 4, 0}));  // contents first, then the chest
    int32_t cursor = 0;
    EXPECT_EQ(NextItemOwnedBy(owner->serial, cursor), nullptr);
    // The buckets are read directly, since a lookup could hide a leftover entry by skipping
    // deleted records.
    EXPECT_EQ(Live(BucketOf(owns, owner->serial))[0], -1);
    EXPECT_EQ(Live(BucketOf(spawnsp, chest->serial))[0], -1);
    EXPECT_EQ(Live(BucketOf(contsp, pouch->serial))[0], -1);
    cMapRegionIterator cell(1000, 1000, 0);
    EXPECT_EQ(cell.NextItem(), bystander);
    EXPECT_EQ(cell.NextItem(), nullptr);
    EXPECT_EQ(FindItemBySerial(coin->serial), nullptr);

    // Deleting again does nothing more.
    calls = Calls{};
    // A second delete must not call the hooks again, or a spawn region would be decremented twice
    // for one item. A null pointer is accepted and ignored.
    itemManager->DeleteItem(chest);
    itemManager->DeleteItem(nullptr);
    EXPECT_TRUE(calls.removed.empty());
    EXPECT_TRUE(calls.regions.empty());

    // The iterator skips what was deleted; the purge frees it.
    std::vector<cWorldItem*> live;
    cAllItemsIterator all;
    for (cWorldItem* it = all.Current(); it != all.End(); all.Next(), it = all.Current()) live.push_back(it);
    EXPECT_EQ(live, (std::vector<cWorldItem*>{bystander}));
    itemManager->PurgeDeleted();
    all.Reset();
    EXPECT_EQ(all.Current(), bystander);
}

// Each of the two items is the other's container. The walk ends because a record already marked as
// deleted is not entered again, so the hook runs twice rather than without end. Types 1 and 9 both
// have their contents deleted.
TEST_F(ItemManagerTest, DeletingAContainmentCycleEnds) {
    cWorldItem* a = itemManager->NewItem(true);
    cWorldItem* b = itemManager->NewItem(true);
    a->type = 1;
    b->type = 9;
    static int spawnCalls;
    spawnCalls = 0;
    worldHooks.spawnRegionRemoveOne = [](int32_t) { ++spawnCalls; };
    a->SetContSerial(b->serial);
    b->SetContSerial(a->serial);
    itemManager->DeleteItem(a);
    EXPECT_EQ(a->deleted, 1);
    EXPECT_EQ(b->deleted, 1);
    EXPECT_EQ(spawnCalls, 2) << "each record counted once";
}

// The chain is five levels longer than the limit. Deletion stops descending at the limit and logs
// a warning, so the innermost item, which outer points to after the loop, survives.
TEST_F(ItemManagerTest, DeletingDeepNestingStopsAtTheDepthLimit) {
    LogCapture log;
    cWorldItem* top = itemManager->NewItem(true);
    top->type = 1;
    cWorldItem* outer = top;
    for (int i = 0; i < kContainerDepthLimit + 5; ++i) {
        cWorldItem* inner = itemManager->NewItem(true);
        inner->type = 1;
        inner->SetContSerial(outer->serial);
        outer = inner;
    }
    itemManager->DeleteItem(top);
    EXPECT_EQ(top->deleted, 1);
    EXPECT_EQ(outer->deleted, 0) << "the deepest levels stay";
    EXPECT_TRUE(log.Contains('W', "container nesting deeper than"));
}

TEST_F(ItemManagerTest, BookFilesGoWithTheirBooks) {
    struct Case {
        int32_t type;
        int32_t morex;
        int32_t morey;
        bool removed;
    } cases[] = {{11, 666, 0, true}, {11, 0, 999, true}, {11, 1, 16, false}, {1, 666, 999, false}};
    for (const auto& c : cases) {
        cWorldItem* book = itemManager->NewItem(true);
        book->type = c.type;
        book->morex = c.morex;
        book->morey = c.morey;
        char name[32];
        // The file name is the serial as eight hex digits, so it has to be built before the book
        // is deleted.
        snprintf(name, sizeof name, "%08x.bok", static_cast<unsigned>(book->serial));
        ASSERT_TRUE(WriteFileText(name, "book"));
        itemManager->DeleteItem(book);
        EXPECT_EQ(FileExists(name), !c.removed) << c.type << " " << c.morex << " " << c.morey;
    }
}

TEST_F(ItemManagerTest, DupeGivesANewSerialAndItsOwnMessageButNoLinks) {
    cWorldItem* bag = itemManager->NewItem(true);
    cWorldItem* source = itemManager->NewItem(true);
    source->SetContSerial(bag->serial);
    strcpy(source->GetDisableMsg(), "wait");
    source->morex = 9;
    cWorldItem* copy = itemManager->DupeItem(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetIndex(), 2u);
    EXPECT_EQ(copy->serial, source->serial + 1);
    EXPECT_EQ(FindItemBySerial(copy->serial), copy);
    EXPECT_EQ(FindItemBySerial(source->serial), source);
    EXPECT_EQ(copy->morex, 9);
    // The copy names the bag as its container but is missing from the bag's list, so NextInside
    // returns only the source. A caller who wants the copy in the bag has to link it.
    EXPECT_EQ(copy->contSerial, bag->serial) << "copied, not entered";
    int32_t cursor = 0;
    EXPECT_EQ(bag->NextInside(cursor), source);
    EXPECT_EQ(bag->NextInside(cursor), nullptr);
    ASSERT_NE(copy->disableMsg, nullptr);
    // Each record needs its own message buffer; with a shared pointer, freeing one item would
    // leave the other dangling.
    EXPECT_NE(copy->disableMsg, source->disableMsg);
    EXPECT_STREQ(copy->disableMsg, "wait");
    EXPECT_EQ(itemManager->DupeItem(nullptr), nullptr);
}

TEST_F(ItemManagerTest, CopyItemDataKeepsTheTargetsIdentity) {
    cWorldItem* source = itemManager->NewItem(true);
    cWorldItem* target = itemManager->NewItem(true);
    strcpy(target->GetDisableMsg(), "old");
    source->SetId(0x1F03);
    EXPECT_FALSE(itemManager->CopyItemData(nullptr, target));
    EXPECT_FALSE(itemManager->CopyItemData(source, nullptr));
    // Fields such as the id come from the source, while index and serial stay with the target,
    // because the slot array and the serial lookup refer to it by them. A message the target
    // already had is dropped when the source has none.
    ASSERT_TRUE(itemManager->CopyItemData(source, target));
    EXPECT_EQ(target->GetId(), 0x1F03);
    EXPECT_EQ(target->GetIndex(), 1u);
    EXPECT_EQ(target->serial, source->serial + 1);
    EXPECT_EQ(target->disableMsg, nullptr) << "the source has no message";
    strcpy(source->GetDisableMsg(), "new");
    ASSERT_TRUE(itemManager->CopyItemData(source, target));
    ASSERT_NE(target->disableMsg, nullptr);
    EXPECT_NE(target->disableMsg, source->disableMsg);
    EXPECT_STREQ(target->disableMsg, "new");
}

// The walk passes over two kinds of gap: slots emptied by the purge (0 and 3) and records marked
// but not yet purged (5). Item 2 is deleted while the walk stands on item 1 and is skipped as
// well, leaving 1 and 4.
TEST_F(ItemManagerTest, IteratorWalksSlotOrderSkippingGaps) {
    std::vector<cWorldItem*> made;
    for (int i = 0; i < 6; ++i) made.push_back(itemManager->NewItem(true));
    itemManager->DeleteItem(made[0]);
    itemManager->DeleteItem(made[3]);
    itemManager->PurgeDeleted();
    itemManager->DeleteItem(made[5]);  // deleted, not yet purged
    std::vector<cWorldItem*> seen;
    cAllItemsIterator all;
    for (cWorldItem* it = all.Current(); it != nullptr; all.Next(), it = all.Current()) {
        seen.push_back(it);
        if (it == made[1]) itemManager->DeleteItem(made[2]);  // deleting during the walk is safe
    }
    EXPECT_EQ(seen, (std::vector<cWorldItem*>{made[1], made[4]}));
}

}  // namespace
