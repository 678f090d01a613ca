/*
 * Checks the tables that lead from a serial to records. A bucket holds record indices with a key
 * beside each, and serials a multiple of kSerialBucketCount apart share one. Setters such as
 * SetSerial and SetContSerial file a record, the Find calls resolve a serial, and the Next walks
 * go through a bucket with a cursor that the caller owns and starts at 0. Besides the buckets,
 * OwnSerialEntry gives the index entered for a serial itself, without checking the record behind
 * it.
 */
#include <algorithm>

#include "world_fixture.h"

namespace {

using PointerTest = WorldTest;

TEST_F(PointerTest, FreshBucketGrowsBy25AndNewIndexTakesFirstNewSlot) {
    // A table bucket starts with 25 slots, and -1 marks a free one.
    SerialBucket& b = BucketOf(contsp, 12345);
    ASSERT_EQ(b.count, 25);
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(b.slots[i], -1);
    // The keys are spaced by kSerialBucketCount, so they differ but would all hash to this bucket.
    // The 25 entries fill it exactly, without growth.
    for (int32_t i = 0; i < 25; ++i) SerialBucketAdd(b, 100 + i, 12345 + i * kSerialBucketCount);
    EXPECT_EQ(b.count, 25);
    // No slot is free, so the bucket grows by another 25 and the index goes into slot 25. Its key
    // equals that of slot 0, which shows that a repeated key alone does not make an entry a
    // duplicate.
    SerialBucketAdd(b, 999, 12345);
    ASSERT_EQ(b.count, 50);
    EXPECT_EQ(b.slots[24], 124) << "old entries stay in place";
    EXPECT_EQ(b.slots[25], 999);
    for (int32_t i = 26; i < 50; ++i) EXPECT_EQ(b.slots[i], -1);
    // The keys move with the growth and still stand beside their slots.
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(b.Keys()[i], 12345 + i * kSerialBucketCount) << i;
    EXPECT_EQ(b.Keys()[25], 12345);
    // Free slots carry -1 as their key too, so the new half must be filled in both arrays.
    for (int32_t i = 26; i < 50; ++i) EXPECT_EQ(b.Keys()[i], -1);
}

TEST_F(PointerTest, DuplicatesAndRemoval) {
    SerialBucket b;  // a grid cell list starts without storage
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.slots, nullptr);
    // Removing from a bucket without storage is allowed and reports 0 slots.
    EXPECT_EQ(SerialBucketRemove(b, 7), 0);
    SerialBucketAdd(b, 7, 7);
    ASSERT_EQ(b.count, 25) << "first add allocates 25 slots";
    SerialBucketAdd(b, 8, 8);
    SerialBucketAdd(b, 7, 7);  // met before any free slot: nothing changes
    EXPECT_EQ(Live(b), (std::vector<int32_t>{7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    // Clears slot 0 and leaves 8 in slot 1. The add that follows scans from the front and stops at
    // the free slot before it can meet the existing 8.
    SerialBucketRemove(b, 7);
    SerialBucketAdd(b, 8, 8);  // a free slot met first is taken: 8 now stands twice
    EXPECT_EQ(b.slots[0], 8);
    EXPECT_EQ(b.slots[1], 8);
    // The result is the number of slots, not of copies cleared: two copies go here, yet 25 comes
    // back.
    EXPECT_EQ(SerialBucketRemove(b, 8), 25);
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(b.slots[i], -1) << "every copy cleared, storage kept";
}

TEST_F(PointerTest, AllocationFailuresLeaveTheBucketUsable) {
    LogCapture log;
    {
        SerialBucket b;
        SetWorldAllocLimit(0);
        SerialBucketAdd(b, 3, 3);
        SetWorldAllocLimit(-1);
        // A failed first allocation leaves the bucket in its empty state, so a later add can try
        // again.
        EXPECT_EQ(b.count, 0);
        EXPECT_TRUE(log.Contains('C', "Error allocating pointer memory!"));
    }
    {
        SerialBucket& b = BucketOf(contsp, 77);
        // Fills the 25 slots, so that the next add has to grow the storage and runs into the
        // limit.
        for (int32_t i = 0; i < 25; ++i) SerialBucketAdd(b, i, 77);
        SetWorldAllocLimit(0);
        SerialBucketAdd(b, 500, 77);
        SetWorldAllocLimit(-1);
        EXPECT_EQ(b.count, 25);
        // The old storage must survive a failed growth; only the new entry, 500, is lost.
        EXPECT_EQ(b.slots[24], 24);
        EXPECT_EQ(b.Keys()[24], 77) << "a failed growth keeps the keys too";
        EXPECT_TRUE(log.Contains('C', "Error reallocating pointer memory!"));
        EXPECT_EQ(startupError, 1);
    }
    {
        // Slots without a count contradict each other. The add has to refuse and leave the array
        // untouched, since it cannot know how long it is.
        int32_t stray[1] = {-1};
        SerialBucket b;
        b.slots = stray;  // storage without a count
        SerialBucketAdd(b, 4, 4);
        EXPECT_EQ(stray[0], -1);
        EXPECT_TRUE(log.Contains('C', "Corrupted pointer memory!"));
        // Detached before b goes out of scope, because the array lives on the stack and is not the
        // bucket's to release.
        b.slots = nullptr;
    }
}

TEST_F(PointerTest, InitPointerTablesReportsMemoryFailure) {
    // The limit is 803: at eight allocations for each bucket number, buckets 0 to 99 use 800 and
    // the failure falls three allocations into the next.
    SetWorldAllocLimit(8 * 100 + 3);  // fails part-way through bucket 100
    EXPECT_FALSE(InitPointerTables());
    SetWorldAllocLimit(-1);
    // A second call has to succeed on top of the half-built tables the failed one left.
    EXPECT_TRUE(InitPointerTables());
    EXPECT_EQ(BucketOf(glowsp, 4972).count, 25);
}

TEST_F(PointerTest, SerialRangesFindNothingOutsideTheKind) {
    LogCapture log;
    cWorldItem* item = itemManager->NewItem(true);
    cCharacter* ch = charManager->NewChar(true);
    // The two kinds split the positive range: items start at 0x40000000 and characters at 1, which
    // is why the first serial of each is checked before the edges are tried.
    ASSERT_EQ(item->serial, 0x40000000);
    ASSERT_EQ(ch->serial, 1);
    EXPECT_EQ(FindItemBySerial(0x40000000), item);
    EXPECT_EQ(FindCharBySerial(1), ch);
    // 0x3FFFFFFF is the last value below the items, and 1 belongs to a live character, which the
    // item lookup must not return.
    for (int32_t bad : {0x3FFFFFFF, 0, -1, -0x40000000, 1}) EXPECT_EQ(FindItemBySerial(bad), nullptr) << bad;
    for (int32_t bad : {0x40000000, 0, -1, 0x7FFFFFFF}) EXPECT_EQ(FindCharBySerial(bad), nullptr) << bad;
    // The most significant byte comes first, so 40 00 00 00 reads as 0x40000000 and 00 00 00 01 as
    // 1.
    const uint8_t itemBytes[] = {0x40, 0x00, 0x00, 0x00};
    const uint8_t charBytes[] = {0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(FindItemBySerialBytes(itemBytes), item);
    EXPECT_EQ(FindCharBySerialBytes(charBytes), ch);
    EXPECT_EQ(FindCharBySerialBytes(itemBytes), nullptr);
    EXPECT_EQ(FindItemBySerialBytes(charBytes), nullptr);
    // Free slots hold -1 as index and key, so a search for serial -1 must not take one of them for
    // a match.
    EXPECT_EQ(SerialBucketFind(BucketOf(itemsp, 5), -1, 0), -1);
    EXPECT_TRUE(log.Lines().empty()) << "out-of-range lookups are quiet";
}

TEST_F(PointerTest, SerialsSharingABucketAreTold) {
    cWorldItem* a = itemManager->NewItem(false);
    cWorldItem* b = itemManager->NewItem(false);
    a->SetSerial(0x40000000);
    // One bucket count further on, so both serials fall into the same bucket and only the serial
    // itself tells them apart.
    b->SetSerial(0x40000000 + kSerialBucketCount);
    ASSERT_EQ(&BucketOf(itemsp, a->serial), &BucketOf(itemsp, b->serial));
    EXPECT_EQ(FindItemBySerial(a->serial), a);
    EXPECT_EQ(FindItemBySerial(b->serial), b);
    // Hashes to the same bucket as the two filed serials but belongs to nobody; sharing a bucket
    // is not enough for a match.
    EXPECT_EQ(FindItemBySerial(0x40000000 + 2 * kSerialBucketCount), nullptr);
    EXPECT_EQ(SerialBucketFind(BucketOf(itemsp, b->serial), b->serial, 0), static_cast<int32_t>(b->index));
    EXPECT_EQ(SerialBucketFind(BucketOf(itemsp, b->serial), b->serial, 1), -1) << "kind 1 looks for characters";
}

TEST_F(PointerTest, ContainerWalkRunsInSlotOrder) {
    cWorldItem* bag = itemManager->NewItem(true);
    cWorldItem* first = itemManager->NewItem(true);
    cWorldItem* second = itemManager->NewItem(true);
    cWorldItem* third = itemManager->NewItem(true);
    first->SetContSerial(bag->serial);
    second->SetContSerial(bag->serial);
    // The slots go from first, second to free, second, and the next item filed in this bag fills
    // the gap at the front.
    first->SetContSerial(-1);
    third->SetContSerial(bag->serial);  // takes the slot first left
    std::vector<cWorldItem*> seen;
    int32_t cursor = 0;
    while (cWorldItem* it = bag->NextInside(cursor)) seen.push_back(it);
    // The order is that of the slots, not of arrival: third came last but is yielded first.
    EXPECT_EQ(seen, (std::vector<cWorldItem*>{third, second}));
}

TEST_F(PointerTest, InterleavedWalksAndChangesDuringAWalk) {
    cCharacter* wearer = charManager->NewChar(true);
    std::vector<cWorldItem*> worn;
    for (int i = 0; i < 4; ++i) {
        worn.push_back(itemManager->NewItem(true));
        worn.back()->SetContSerial(wearer->serial);  // worn items are keyed by the wearer
    }
    // The walk keeps its position only in the caller's cursor, so two walks over one container do
    // not disturb each other.
    int32_t outer = 0;
    int32_t inner = 0;
    EXPECT_EQ(NextItemInContainer(wearer->serial, outer), worn[0]);
    EXPECT_EQ(NextItemInContainer(wearer->serial, inner), worn[0]);
    EXPECT_EQ(NextItemInContainer(wearer->serial, inner), worn[1]);
    // Slots 1 and 2 are freed while both walks are under way: outer has passed slot 0 only, inner
    // slots 0 and 1.
    worn[1]->SetContSerial(-1);  // before the outer cursor: simply gone
    worn[2]->SetContSerial(-1);
    cWorldItem* late = itemManager->NewItem(true);
    late->SetContSerial(wearer->serial);  // fills slot 1, already passed by inner
    // Outer still has slot 1 ahead and meets the late item there; inner is beyond it and goes on
    // to slot 3.
    EXPECT_EQ(NextItemInContainer(wearer->serial, outer), late);
    EXPECT_EQ(NextItemInContainer(wearer->serial, outer), worn[3]);
    EXPECT_EQ(NextItemInContainer(wearer->serial, outer), nullptr);
    EXPECT_EQ(NextItemInContainer(wearer->serial, inner), worn[3]);
    int32_t cursor = 0;
    // Items without a container carry -1, and free slots do too, so a walk under -1 must yield
    // nothing.
    EXPECT_EQ(NextItemInContainer(-1, cursor), nullptr);
}

TEST_F(PointerTest, WalksByIdOwnerAndSpawner) {
    cWorldItem* box = itemManager->NewItem(true);
    struct Case {
        uint16_t id;
        uint16_t color;
    } contents[] = {{0xEED, 0}, {0xEED, 0x21}, {0xF3F, 0}, {0xEED, 0x21}};
    std::vector<cWorldItem*> made;
    for (const auto& c : contents) {
        cWorldItem* it = itemManager->NewItem(true);
        it->SetId(c.id);
        it->SetColor(c.color);
        it->SetContSerial(box->serial);
        made.push_back(it);
    }
    // A colour of -1 accepts any colour. Each call starts a cursor of its own, so the searches are
    // independent.
    auto collect = [&](int32_t id, int32_t color) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        while (cWorldItem* it = NextItemInContainerById(box->serial, cursor, id, color)) out.push_back(it);
        return out;
    };
    EXPECT_EQ(collect(0xEED, -1), (std::vector<cWorldItem*>{made[0], made[1], made[3]}));
    EXPECT_EQ(collect(0xEED, 0x21), (std::vector<cWorldItem*>{made[1], made[3]}));
    EXPECT_TRUE(collect(0x1234, -1).empty());

    cCharacter* owner = charManager->NewChar(true);
    cCharacter* pet = charManager->NewChar(true);
    cWorldItem* spawner = itemManager->NewItem(true);
    ASSERT_TRUE(pet->SetOwnSerial(owner->serial));
    ASSERT_TRUE(pet->SetSpawnSerial(spawner->serial));
    ASSERT_TRUE(made[2]->SetOwnSerial(owner->serial));
    ASSERT_TRUE(made[2]->SetSpawnSerial(spawner->serial));
    // Characters and items with one owner or spawner are walked separately, each with its own
    // cursor, so a pet and an item under the same serial do not mix.
    int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    EXPECT_EQ(NextCharOwnedBy(owner->serial, c1), pet);
    EXPECT_EQ(NextCharOwnedBy(owner->serial, c1), nullptr);
    EXPECT_EQ(NextItemOwnedBy(owner->serial, c2), made[2]);
    EXPECT_EQ(NextCharSpawnedBy(spawner->serial, c3), pet);
    EXPECT_EQ(NextItemSpawnedBy(spawner->serial, c4), made[2]);
    // The setter keeps tamed in step with the owner: 1 while there is one, 0 after -1.
    EXPECT_EQ(pet->tamed, 1);
    ASSERT_TRUE(pet->SetOwnSerial(-1));
    EXPECT_EQ(pet->tamed, 0);
    // The cursor had run to the end; without the reset the walk would find nothing whether or not
    // the pet was unlinked.
    c1 = 0;
    EXPECT_EQ(NextCharOwnedBy(owner->serial, c1), nullptr);
}

TEST_F(PointerTest, CountItemsSearchesOnlyTypeOneContainers) {
    cWorldItem* pack = itemManager->NewItem(true);
    auto put = [&](cWorldItem* into, uint16_t id, uint16_t amount, int32_t type) {
        cWorldItem* it = itemManager->NewItem(true);
        it->SetId(id);
        it->amount = amount;
        it->type = type;
        it->SetContSerial(into->serial);
        return it;
    };
    put(pack, 0xEED, 100, 0);
    cWorldItem* pouch = put(pack, 0xE79, 1, 1);
    put(pouch, 0xEED, 50, 0);
    cWorldItem* inner = put(pouch, 0xE79, 1, 1);
    put(inner, 0xEED, 7, 3);
    cWorldItem* chest = put(pack, 0xE42, 1, 87);  // a container, but not type 1
    put(chest, 0xEED, 1000, 0);
    // 100 in the pack, 50 in the pouch and 7 in the inner bag make 157. The 1000 in the chest are
    // left out because a type 87 container is not entered.
    EXPECT_EQ(CountItemsInContainer(pack->serial, 0xEED, -1, -1), 157);
    // The type filter applies to what is counted, not to what is entered: the bags are type 1 and
    // are still searched for the 7 of type 3.
    EXPECT_EQ(CountItemsInContainer(pack->serial, 0xEED, -1, 3), 7);
    EXPECT_EQ(pack->CountItems(0xEED, 0x22, -1), 0);
    EXPECT_EQ(CountItemsInContainer(pack->serial, 0xE79, -1, -1), 0) << "type-1 bags are searched, not counted";

    // A containment cycle from a damaged file ends at the depth limit.
    LogCapture log;
    cWorldItem* a = put(pack, 0xE79, 1, 1);
    cWorldItem* b = put(a, 0xE79, 1, 1);
    put(b, 0xEED, 1, 0);
    // Moves a from the pack into b, which already lies in a, so the two now contain each other.
    ASSERT_TRUE(a->SetContSerial(b->serial));
    // The one item inside b is met again on each turn of the cycle, so the total depends on the
    // depth limit and only being above 0 can be expected.
    EXPECT_GT(CountItemsInContainer(a->serial, 0xEED, -1, -1), 0);
    EXPECT_TRUE(log.Contains('W', "container nesting deeper than"));
}

// Each table through create, move between containers, delete and purge.
TEST_F(PointerTest, LookupsThroughEveryTableAcrossTheLifecycle) {
    cCharacter* player = charManager->NewChar(true);
    cCharacter* pet = charManager->NewChar(true);
    cWorldItem* pack = itemManager->NewItem(true);
    cWorldItem* chest = itemManager->NewItem(true);
    cWorldItem* gem = itemManager->NewItem(true);
    cWorldItem* lamp = itemManager->NewItem(true);
    cWorldItem* spawner = itemManager->NewItem(true);
    // Copied out now, because the records behind gem and pet are purged before the last lookups.
    const int32_t gemSerial = gem->serial;
    const int32_t petSerial = pet->serial;

    ASSERT_TRUE(pack->SetContSerial(player->serial));
    ASSERT_TRUE(gem->SetContSerial(pack->serial));
    ASSERT_TRUE(gem->SetOwnSerial(player->serial));
    ASSERT_TRUE(gem->SetSpawnSerial(spawner->serial));
    ASSERT_TRUE(pet->SetOwnSerial(player->serial));
    ASSERT_TRUE(pet->SetSpawnSerial(spawner->serial));
    // Filed by calling the bucket function directly; the player's serial is the key, and the
    // lamp's own serial is what the search below asks for.
    SerialBucketAddItem(BucketOf(glowsp, player->serial), lamp, player->serial);

    int32_t cursor = 0;
    EXPECT_EQ(NextItemInContainer(player->serial, cursor), pack);
    cursor = 0;
    EXPECT_EQ(NextItemInContainer(pack->serial, cursor), gem);
    EXPECT_EQ(FindItemBySerial(gemSerial), gem);
    EXPECT_EQ(FindCharBySerial(petSerial), pet);
    EXPECT_EQ(SerialBucketFind(BucketOf(glowsp, player->serial), lamp->serial, 0), static_cast<int32_t>(lamp->index));

    // Move from the pack to the chest.
    ASSERT_TRUE(gem->SetContSerial(chest->serial));
    // A cursor belongs to one walk. It starts again at 0 for each container, or slots at the front
    // would be skipped.
    cursor = 0;
    EXPECT_EQ(NextItemInContainer(pack->serial, cursor), nullptr);
    cursor = 0;
    EXPECT_EQ(NextItemInContainer(chest->serial, cursor), gem);

    // Delete: gone from every lookup at once, also before the purge.
    itemManager->DeleteItem(gem);
    charManager->DeleteChar(pet);
    EXPECT_EQ(FindItemBySerial(gemSerial), nullptr);
    EXPECT_EQ(FindCharBySerial(petSerial), nullptr);
    cursor = 0;
    EXPECT_EQ(NextItemInContainer(chest->serial, cursor), nullptr);
    // The gem stood in the container, owner and spawner tables as well as under its own serial;
    // one delete has to clear them all.
    cursor = 0;
    EXPECT_EQ(NextItemOwnedBy(player->serial, cursor), nullptr);
    cursor = 0;
    EXPECT_EQ(NextItemSpawnedBy(spawner->serial, cursor), nullptr);
    cursor = 0;
    EXPECT_EQ(NextCharOwnedBy(player->serial, cursor), nullptr);
    cursor = 0;
    EXPECT_EQ(NextCharSpawnedBy(spawner->serial, cursor), nullptr);

    // A record marked deleted but still listed (a stale entry) is not handed out.
    cWorldItem* stale = itemManager->NewItem(true);
    stale->SetContSerial(chest->serial);
    // Setting the flag by hand skips the unlinking, so the entries under the chest and under its
    // serial are still there and the lookups must check the flag.
    stale->deleted = 1;
    cursor = 0;
    EXPECT_EQ(NextItemInContainer(chest->serial, cursor), nullptr);
    EXPECT_EQ(FindItemBySerial(stale->serial), nullptr);
    // Lowered again so that the record goes through the ordinary delete and leaves the tables.
    stale->deleted = 0;
    itemManager->DeleteItem(stale);

    itemManager->PurgeDeleted();
    charManager->PurgeDeleted();
    EXPECT_EQ(FindItemBySerial(gemSerial), nullptr);
    EXPECT_EQ(FindCharBySerial(petSerial), nullptr);
    // The purge empties slots of deleted records only; a live item keeps its index, and its link
    // to the wearer still works.
    EXPECT_EQ(FindItemBySerial(pack->serial), pack);
    cursor = 0;
    EXPECT_EQ(NextItemInContainer(player->serial, cursor), pack);
}

// Entries are hints: one left behind under a serial (by a serial change, a
// field written past the setters, a missed removal or a reused slot) is never
// handed out, and does not hide the record that really carries the serial.
TEST_F(PointerTest, StaleEntriesAreNeverReturned) {
    struct Case {
        const char* what;
        // Receives an item already filed under serial and must leave an entry there that no longer
        // matches the record.
        void (*makeStale)(cWorldItem* a, int32_t serial);
    };
    const Case cases[] = {
        {"serial changed by the setter",
         [](cWorldItem* a, int32_t serial) { a->SetSerial(serial + 1); }},
        {"serial written past the setter",
         [](cWorldItem* a, int32_t serial) { a->serial = serial + 1; }},
        {"serial written past the setter, same bucket",
         [](cWorldItem* a, int32_t serial) { a->serial = serial + kSerialBucketCount; }},
        {"deleted with the removal missed",
         [](cWorldItem* a, int32_t serial) {
             // Read before the delete, because the entry is put back by index afterwards, as if
             // the removal had never happened.
             const int32_t index = static_cast<int32_t>(a->index);
             itemManager->DeleteItem(a);
             SerialBucketAdd(BucketOf(itemsp, serial), index, serial);
         }},
        {"slot purged and reused by another serial",
         [](cWorldItem* a, int32_t serial) {
             // Saved first: after the purge the record is gone and only its index tells which slot
             // has to be taken again.
             const uint32_t index = a->index;
             itemManager->DeleteItem(a);
             SerialBucketAdd(BucketOf(itemsp, serial), static_cast<int32_t>(index), serial);
             itemManager->PurgeDeleted();
             Advance(RescanDelayMs());  // the free-slot scan runs again
             cWorldItem* reuse = nullptr;
             // Other cases also left free slots, which may be taken first. The bound of ten ends
             // the loop if the wanted slot never comes up.
             for (int n = 0; n < 10 && (reuse == nullptr || reuse->index != index); ++n)
                 reuse = itemManager->NewItem(false);  // earlier freed slots stay unfiled
             ASSERT_EQ(reuse->index, index) << "the freed slot is taken again";
             // The old entry now points at a live record, so only comparing serials can show that
             // it is stale.
             reuse->SetSerial(serial + 2);
         }},
    };
    int32_t serial = 0x40100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Steps of 10 keep serial + 1 and serial + 2, used by the cases, clear of the next case's
        // serial.
        serial += 10;
        cWorldItem* a = itemManager->NewItem(false);
        const int32_t staleIndex = static_cast<int32_t>(a->index);
        a->SetSerial(serial);
        c.makeStale(a, serial);
        const SerialBucket& bucket = BucketOf(itemsp, serial);
        // Without this check the null results below would prove nothing, since they would also
        // come from a table with no entry at all.
        ASSERT_EQ(OwnSerialEntry(serial, 0), staleIndex) << "the stale entry is still filed under the serial";
        EXPECT_EQ(FindItemBySerial(serial), nullptr);
        EXPECT_EQ(SerialBucketFind(bucket, serial, 0), -1);

        cWorldItem* b = itemManager->NewItem(false);
        // The stale entry must neither be returned nor end the search before b is reached.
        b->SetSerial(serial);  // filed behind the stale entry
        EXPECT_EQ(FindItemBySerial(serial), b);
        EXPECT_EQ(SerialBucketFind(bucket, serial, 0), static_cast<int32_t>(b->index));
    }

    // A serial moved by the setter within its bucket: the entry already
    // listed is refiled, found under the new serial only.
    cWorldItem* shifted = itemManager->NewItem(false);
    shifted->SetSerial(0x40200000);
    // Old and new serial share a bucket and the index is already listed there, so its key has to
    // change instead of a second entry being added.
    shifted->SetSerial(0x40200000 + kSerialBucketCount);
    EXPECT_EQ(FindItemBySerial(0x40200000), nullptr);
    EXPECT_EQ(FindItemBySerial(0x40200000 + kSerialBucketCount), shifted);

    // Characters: a serial moved by the setter and a deleted record.
    cCharacter* moved = charManager->NewChar(false);
    moved->SetSerial(500);
    // The extra 1 puts the new serial into a different bucket, so the entry under 500 stays behind
    // in the old one.
    moved->SetSerial(500 + kSerialBucketCount * 3 + 1);
    EXPECT_EQ(FindCharBySerial(500), nullptr);
    cCharacter* gone = charManager->NewChar(false);
    gone->SetSerial(600);
    const int32_t goneIndex = gone->index;
    charManager->DeleteChar(gone);
    // Puts the entry back after the delete took it out, which makes a missed removal for a
    // character.
    SerialBucketAdd(BucketOf(charsp, 600), goneIndex, 600);
    EXPECT_EQ(FindCharBySerial(600), nullptr);
    cCharacter* holder = charManager->NewChar(false);
    // Serial 500 still has the entry left by moved; a new holder must be found in spite of it.
    holder->SetSerial(500);
    EXPECT_EQ(FindCharBySerial(500), holder);

    // A walk: an item whose container field was written past the setter is
    // not yielded under the container it is still filed under.
    cWorldItem* bag = itemManager->NewItem(true);
    cWorldItem* strayed = itemManager->NewItem(true);
    cWorldItem* kept = itemManager->NewItem(true);
    ASSERT_TRUE(strayed->SetContSerial(bag->serial));
    ASSERT_TRUE(kept->SetContSerial(bag->serial));
    // The new value hashes to the same bucket, so the walk can reject the item only by comparing
    // the record's container with the one asked for.
    strayed->contSerial = bag->serial + kSerialBucketCount;
    int32_t cursor = 0;
    EXPECT_EQ(NextItemInContainer(bag->serial, cursor), kept);
    EXPECT_EQ(NextItemInContainer(bag->serial, cursor), nullptr);
}

// Far more serials than one block of slots in one bucket, items and
// characters, looked up, walked, removed and filed again.
TEST_F(PointerTest, ManySerialsInOneBucketAreEachFound) {
    // More than ten blocks of 25, so the bucket grows repeatedly while it is being filled.
    constexpr int32_t kMany = 260;
    std::vector<cWorldItem*> items;
    std::vector<cCharacter*> chars;
    std::vector<cWorldItem*> bags;
    for (int32_t k = 0; k < kMany; ++k) {
        items.push_back(itemManager->NewItem(false));
        // The common offset of 17 and the step of one bucket count send every item to one bucket
        // of itemsp, and the characters likewise to one of charsp.
        items.back()->SetSerial(0x40000000 + 17 + k * kSerialBucketCount);
        chars.push_back(charManager->NewChar(false));
        chars.back()->SetSerial(17 + k * kSerialBucketCount);
    }
    const SerialBucket& itemBucket = BucketOf(itemsp, items[0]->serial);
    ASSERT_EQ(&itemBucket, &BucketOf(itemsp, items.back()->serial));
    for (int32_t k = 0; k < kMany; ++k) {
        EXPECT_EQ(OwnSerialEntry(items[k]->serial, 0), static_cast<int32_t>(items[k]->index)) << k;
        EXPECT_EQ(OwnSerialEntry(chars[k]->serial, 1), chars[k]->index) << k;
    }
    for (int32_t k = 0; k < kMany; ++k) {
        EXPECT_EQ(FindItemBySerial(items[k]->serial), items[k]) << k;
        EXPECT_EQ(FindCharBySerial(chars[k]->serial), chars[k]) << k;
        EXPECT_EQ(SerialBucketFind(itemBucket, items[k]->serial, 0), static_cast<int32_t>(items[k]->index)) << k;
    }
    // One step past the last serial filed: same bucket, no holder.
    EXPECT_EQ(FindItemBySerial(0x40000000 + 17 + kMany * kSerialBucketCount), nullptr);
    EXPECT_EQ(FindCharBySerial(17 + kMany * kSerialBucketCount), nullptr);

    // Every third deleted: gone, the rest still found; new serials fill the
    // freed slots and are found too.
    for (int32_t k = 0; k < kMany; k += 3) itemManager->DeleteItem(items[k]);
    for (int32_t k = 0; k < kMany; ++k)
        EXPECT_EQ(FindItemBySerial(0x40000000 + 17 + k * kSerialBucketCount), k % 3 == 0 ? nullptr : items[k]) << k;
    std::vector<cWorldItem*> refiled;
    for (int32_t k = 0; k < kMany; k += 3) {
        refiled.push_back(itemManager->NewItem(false));
        // Counts on from kMany, so these serials differ from all used before and a hit cannot come
        // from an old entry.
        refiled.back()->SetSerial(0x40000000 + 17 + (kMany + k) * kSerialBucketCount);
    }
    for (cWorldItem* it : refiled) EXPECT_EQ(FindItemBySerial(it->serial), it);

    // Containers sharing one contsp bucket: each walk yields only its own.
    for (int32_t k = 0; k < kMany; ++k) {
        bags.push_back(itemManager->NewItem(false));
        // Offset 29 instead of 17 keeps the bags out of the bucket filled above.
        bags.back()->SetSerial(0x40000000 + 29 + k * kSerialBucketCount);
    }
    std::vector<cWorldItem*> inside;
    for (int32_t k = 0; k < kMany; ++k) {
        inside.push_back(itemManager->NewItem(true));
        ASSERT_TRUE(inside.back()->SetContSerial(bags[k]->serial));
    }
    // A reference, not a copy, so the count checked after the moves below is that of the live
    // bucket.
    const SerialBucket& contBucket = BucketOf(contsp, bags[0]->serial);
    ASSERT_EQ(&contBucket, &BucketOf(contsp, bags.back()->serial));
    // 260 entries need eleven blocks: 10 * 25 = 250 is too few, 11 * 25 = 275 is enough.
    EXPECT_EQ(contBucket.count, 275) << "grown in steps of 25";
    for (int32_t k = 0; k < kMany; ++k) {
        int32_t cursor = 0;
        EXPECT_EQ(bags[k]->NextInside(cursor), inside[k]) << k;
        EXPECT_EQ(bags[k]->NextInside(cursor), nullptr) << k;
    }

    // A copy keeps slots and keys, in storage of its own.
    SerialBucket copy = contBucket;
    ASSERT_EQ(copy.count, contBucket.count);
    // Shared storage would let a change to one bucket show up in the other.
    ASSERT_NE(copy.slots, contBucket.slots);
    for (int32_t i = 0; i < copy.count; ++i) {
        EXPECT_EQ(copy.slots[i], contBucket.slots[i]) << i;
        EXPECT_EQ(copy.Keys()[i], contBucket.Keys()[i]) << i;
    }

    // Every third taken out, then as many put into other bags of the
    // bucket: the freed slots are reused and every walk stays right.
    for (int32_t k = 0; k < kMany; k += 3) ASSERT_TRUE(inside[k]->SetContSerial(-1));
    std::vector<cWorldItem*> moved(kMany, nullptr);
    for (int32_t k = 0; k < kMany; k += 3) {
        moved[k] = itemManager->NewItem(true);
        // The target bag k + 1 is never a multiple of 3, so it still holds its own item and gets a
        // second one, while bag k stays empty.
        ASSERT_TRUE(moved[k]->SetContSerial(bags[(k + 1) % kMany]->serial));
    }
    // 87 entries went out and 87 came in, so no growth is needed.
    EXPECT_EQ(contBucket.count, 275) << "freed slots are reused";
    for (int32_t k = 0; k < kMany; ++k) {
        std::vector<cWorldItem*> seen;
        int32_t cursor = 0;
        while (cWorldItem* it = bags[k]->NextInside(cursor)) seen.push_back(it);
        std::vector<cWorldItem*> expected;
        if (k % 3 != 0) expected.push_back(inside[k]);
        // The bag before this one, wrapping from 0 to 259. Bag 1 expects inside[1] and moved[0],
        // bag 2 only inside[2], and bag 3 nothing.
        const int32_t from = (k + kMany - 1) % kMany;
        if (from % 3 == 0) expected.push_back(moved[from]);
        // The moved item may sit in a slot before or after the bag's older one, so both lists are
        // sorted and only their contents are compared.
        std::sort(seen.begin(), seen.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected) << k;
    }
}

}  // namespace

namespace {

using OwnSerialTest = WorldTest;

// Two live records filed under one serial: the first filed is found; when
// it goes, the other one is, whichever way it left.
TEST_F(OwnSerialTest, ASecondHolderIsFoundOnceTheFirstLeaves) {
    struct Case {
        const char* what;
        // Has to take first out from under its serial; the three ways must lead to the same
        // successor.
        void (*leave)(cWorldItem* first);
    };
    const Case cases[] = {
        {"deleted", [](cWorldItem* first) { itemManager->DeleteItem(first); }},
        {"deleted and purged",
         [](cWorldItem* first) {
             itemManager->DeleteItem(first);
             itemManager->PurgeDeleted();
         }},
        {"refiled under another serial",
         [](cWorldItem* first) {
             // The old entry is removed by hand before the serial changes, because the setter
             // alone leaves it filed under the old serial.
             SerialBucketRemoveItem(BucketOf(itemsp, first->serial), first);
             first->SetSerial(first->serial + 1);
         }},
    };
    int32_t serial = 0x40300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves room for serial + 1, which the refiling case uses.
        serial += 10;
        cWorldItem* first = itemManager->NewItem(false);
        cWorldItem* second = itemManager->NewItem(false);
        cWorldItem* third = itemManager->NewItem(false);
        first->SetSerial(serial);
        second->SetSerial(serial);
        third->SetSerial(serial);
        second->SetSerial(serial);  // filed twice: still one waiting entry
        EXPECT_EQ(FindItemBySerial(serial), first);
        c.leave(first);
        EXPECT_EQ(FindItemBySerial(serial), second);
        // The successor's index is now entered for the serial itself, so the lookup does not rest
        // on the bucket alone.
        EXPECT_EQ(OwnSerialEntry(serial, 0), static_cast<int32_t>(second->index)) << "taken over";
        itemManager->DeleteItem(second);
        // The waiting records follow in the order they were filed: first, second, third.
        EXPECT_EQ(FindItemBySerial(serial), third);
        itemManager->DeleteItem(third);
        EXPECT_EQ(FindItemBySerial(serial), nullptr);
        // Were second still waiting a second time from its repeated filing, an entry would be left
        // here; -1 shows that nothing remains.
        EXPECT_EQ(OwnSerialEntry(serial, 0), -1);
    }

    // Characters the same way.
    cCharacter* a = charManager->NewChar(false);
    cCharacter* b = charManager->NewChar(false);
    a->SetSerial(77);
    b->SetSerial(77);
    EXPECT_EQ(FindCharBySerial(77), a);
    // Once a is gone, b takes over the serial, just as the second item did.
    charManager->DeleteChar(a);
    EXPECT_EQ(FindCharBySerial(77), b);
    charManager->DeleteChar(b);
    EXPECT_EQ(FindCharBySerial(77), nullptr);
}

// Serials anywhere in their kind's range, far apart, are each found; a
// fresh start of the tables forgets them all.
TEST_F(OwnSerialTest, SerialsAcrossTheWholeRangeAndAFreshStart) {
    // Both lists hold the two ends of their range and a pair of neighbours on either side of a
    // multiple of 4096, such as 0x40000FFF and 0x40001000.
    const int32_t itemSerials[] = {0x40000000, 0x40000FFF, 0x40001000, 0x5A5A5A5A, 0x7FFFFFFF};
    const int32_t charSerials[] = {1, 4095, 4096, 0x2A2A2A2A, 0x3FFFFFFF};
    std::vector<cWorldItem*> items;
    std::vector<cCharacter*> chars;
    for (int32_t s : itemSerials) {
        items.push_back(itemManager->NewItem(false));
        items.back()->SetSerial(s);
    }
    for (int32_t s : charSerials) {
        chars.push_back(charManager->NewChar(false));
        chars.back()->SetSerial(s);
    }
    for (size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(FindItemBySerial(itemSerials[k]), items[k]) << k;
        EXPECT_EQ(FindCharBySerial(charSerials[k]), chars[k]) << k;
        EXPECT_EQ(SerialBucketFind(BucketOf(itemsp, itemSerials[k]), itemSerials[k], 0),
                  static_cast<int32_t>(items[k]->index));
        EXPECT_EQ(SerialBucketFind(BucketOf(charsp, charSerials[k]), charSerials[k], 1), chars[k]->index);
        // The serial is live, but the search is given the bucket of the serial before it, so the
        // bucket must be respected as well as the serial.
        EXPECT_EQ(SerialBucketFind(BucketOf(itemsp, itemSerials[k] - 1), itemSerials[k], 0), -1)
            << "not the serial's bucket";
    }
    EXPECT_EQ(FindItemBySerial(0x40000001), nullptr);
    EXPECT_EQ(FindCharBySerial(2), nullptr);
    // An item filed under a serial outside the items' range is never found.
    cWorldItem* stray = itemManager->NewItem(false);
    stray->SetSerial(5);
    EXPECT_EQ(FindItemBySerial(5), nullptr);
    // The serial itself gets no entry either, so the lookup does not depend on the range check
    // alone.
    EXPECT_EQ(OwnSerialEntry(5, 0), -1);

    // The records stay alive in their managers and keep their serial fields; only the tables are
    // emptied, so the lookups below fail for want of an entry.
    ASSERT_TRUE(InitPointerTables());
    for (size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(OwnSerialEntry(itemSerials[k], 0), -1) << k;
        EXPECT_EQ(FindItemBySerial(itemSerials[k]), nullptr) << k;
        EXPECT_EQ(FindCharBySerial(charSerials[k]), nullptr) << k;
    }
}

TEST_F(OwnSerialTest, AFailedPageAllocationIsReportedAndLeavesTheRestFound) {
    LogCapture log;
    // Numbered while memory is available, so its page already exists and must go on working after
    // the other one fails.
    cWorldItem* kept = itemManager->NewItem(true);
    cWorldItem* far = itemManager->NewItem(false);
    SetWorldAllocLimit(0);
    far->SetSerial(0x60000000);  // a page of its own, which cannot be made
    SetWorldAllocLimit(-1);
    EXPECT_TRUE(log.Contains('C', "Error allocating pointer memory!"));
    // The failed filing leaves nothing half made behind: the lookup returns null although the
    // setter was called.
    EXPECT_EQ(FindItemBySerial(0x60000000), nullptr);
    EXPECT_EQ(FindItemBySerial(kept->serial), kept);
    far->SetSerial(0x60000000);
    EXPECT_EQ(FindItemBySerial(0x60000000), far) << "filed once memory is there";
}

}  // namespace
