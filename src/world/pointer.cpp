#include "world/pointer.h"

#include <cstring>
#include <functional>

#include "core/log.h"
#include "server/orvalde.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/worldmem.h"

namespace {

// Bytes of a block holding n slots and their n keys.
size_t BlockBytes(int32_t n) { return sizeof(int32_t) * 2 * static_cast<size_t>(n); }

void FillFree(int32_t* slots, int32_t n) {
    for (int32_t i = 0; i < n; ++i) slots[i] = -1;
}

// The first position from `from` holding a or b, or n. Blocks of eight are
// tested without an early exit so the compiler can test them at once; a
// bucket of a million-object world holds a few hundred entries.
int32_t FindEither(const int32_t* v, int32_t from, int32_t n, int32_t a, int32_t b) {
    int32_t i = from;
    for (; i + 8 <= n; i += 8) {
        int hit = 0;
        for (int k = 0; k < 8; ++k) hit |= (v[i + k] == a) | (v[i + k] == b);
        if (hit) break;
    }
    for (; i < n; ++i)
        if (v[i] == a || v[i] == b) return i;
    return n;
}

}  // namespace

namespace {

// Live records only: a deleted record is never handed out by a lookup.
cWorldItem* LiveItem(int32_t index) {
    if (itemManager == nullptr || index < 0 || index >= itemManager->GetItemCount()) return nullptr;
    cWorldItem* item = itemManager->GetItem(index);
    return (item != nullptr && item->deleted == 0) ? item : nullptr;
}

cCharacter* LiveChar(int32_t index) {
    if (charManager == nullptr || index < 0 || index >= charManager->GetCharCount()) return nullptr;
    cCharacter* character = charManager->GetChar(index);
    return (character != nullptr && character->freeFlag == 0) ? character : nullptr;
}

bool HoldsSerial(int32_t index, int32_t serial, int32_t kind) {
    if (kind == 0) {
        const cWorldItem* item = LiveItem(index);
        return item != nullptr && item->serial == serial;
    }
    const cCharacter* character = LiveChar(index);
    return character != nullptr && character->serial == serial;
}

// Own serials are handed out counting up from the start of their kind's
// range, so the own-serial tables are a flat index: serial -> slot in pages
// of 4096 entries, each made when a serial of its page is first filed. An
// entry is a hint like a bucket entry: a lookup confirms the record. A
// second live record filed under a serial already held waits in a short
// list and takes the entry over when the first one leaves.
constexpr uint32_t kIndexPageBits = 12;
constexpr uint32_t kIndexPageSize = 1u << kIndexPageBits;
constexpr uint32_t kSerialsOfAKind = 0x40000000u;
constexpr uint32_t kIndexPages = kSerialsOfAKind >> kIndexPageBits;

struct cOwnSerialIndex {
    uint32_t first;  // the range's first serial
    int32_t kind;    // 0 items, 1 characters (as SerialBucketFind)
    int32_t* pages[kIndexPages];
    uint32_t pagesFrom;  // pages below pagesFrom or from pagesTo on were never made
    uint32_t pagesTo;
    struct Waiting {
        int32_t serial;
        int32_t index;
    };
    Waiting* waiting;
    int32_t waitingCount;
    int32_t waitingRoom;

    bool Offset(int32_t serial, uint32_t& off) const {
        off = static_cast<uint32_t>(serial) - first;
        return serial >= 0 && off < kSerialsOfAKind;
    }

    int32_t Entry(int32_t serial) const {
        uint32_t off;
        if (!Offset(serial, off)) return -1;
        const int32_t* page = pages[off >> kIndexPageBits];
        return page == nullptr ? -1 : page[off & (kIndexPageSize - 1)];
    }

    // The entry's cell, its page made when `make` is set (null when that fails).
    int32_t* Cell(int32_t serial, bool make) {
        uint32_t off;
        if (!Offset(serial, off)) return nullptr;
        const uint32_t p = off >> kIndexPageBits;
        if (pages[p] == nullptr) {
            if (!make) return nullptr;
            auto* page = static_cast<int32_t*>(WorldAlloc(sizeof(int32_t) * kIndexPageSize));
            if (page == nullptr) {
                LOG('C', "Error allocating pointer memory!");
                return nullptr;
            }
            memset(page, 0xFF, sizeof(int32_t) * kIndexPageSize);
            pages[p] = page;
            if (pagesFrom >= pagesTo) {
                pagesFrom = p;
                pagesTo = p + 1;
            } else {
                if (p < pagesFrom) pagesFrom = p;
                if (p >= pagesTo) pagesTo = p + 1;
            }
        }
        return &pages[p][off & (kIndexPageSize - 1)];
    }

    // The live record holding `serial` (its slot), or -1.
    int32_t Find(int32_t serial) const {
        const int32_t index = Entry(serial);
        if (index >= 0 && HoldsSerial(index, serial, kind)) return index;
        for (int32_t i = 0; i < waitingCount; ++i)
            if (waiting[i].serial == serial && HoldsSerial(waiting[i].index, serial, kind)) return waiting[i].index;
        return -1;
    }

    void DropWaiting(int32_t serial, int32_t index) {
        int32_t kept = 0;
        for (int32_t i = 0; i < waitingCount; ++i) {
            const Waiting& w = waiting[i];
            const bool gone = (w.serial == serial && w.index == index) || !HoldsSerial(w.index, w.serial, kind);
            if (!gone) waiting[kept++] = w;
        }
        waitingCount = kept;
    }

    void Add(int32_t serial, int32_t index) {
        int32_t* cell = Cell(serial, true);
        if (cell == nullptr) return;
        if (*cell == index) return;
        if (*cell < 0 || !HoldsSerial(*cell, serial, kind)) {
            *cell = index;
            return;
        }
        for (int32_t i = 0; i < waitingCount; ++i)
            if (waiting[i].serial == serial && waiting[i].index == index) return;  // waits already
        if (waitingCount == waitingRoom) {
            const int32_t room = waitingRoom == 0 ? 8 : waitingRoom * 2;
            auto* grown = static_cast<Waiting*>(WorldRealloc(waiting, sizeof(Waiting) * static_cast<size_t>(room)));
            if (grown == nullptr) {
                LOG('C', "Error reallocating pointer memory!");
                return;
            }
            waiting = grown;
            waitingRoom = room;
        }
        waiting[waitingCount++] = Waiting{serial, index};
    }

    void Remove(int32_t serial, int32_t index) {
        if (waitingCount > 0) DropWaiting(serial, index);
        int32_t* cell = Cell(serial, false);
        if (cell == nullptr || *cell != index) return;
        *cell = -1;
        // A record waiting under the serial takes the entry over.
        for (int32_t i = 0; i < waitingCount; ++i) {
            if (waiting[i].serial != serial) continue;
            *cell = waiting[i].index;
            DropWaiting(serial, waiting[i].index);
            break;
        }
    }

    void Clear() {
        for (uint32_t p = pagesFrom; p < pagesTo; ++p) {
            WorldFree(pages[p]);
            pages[p] = nullptr;
        }
        pagesFrom = pagesTo = 0;
        WorldFree(waiting);
        waiting = nullptr;
        waitingCount = waitingRoom = 0;
    }
};

// Plain data, zero until first used: no build or tear-down order to mind.
cOwnSerialIndex itemIndex{static_cast<uint32_t>(kFirstItemSerial), 0, {}, 0, 0, nullptr, 0, 0};
cOwnSerialIndex charIndex{0, 1, {}, 0, 0, nullptr, 0, 0};

// The flat index standing behind a bucket of itemsp or charsp; null for
// the buckets of every other table and for grid cell lists.
cOwnSerialIndex* OwnIndexOf(const SerialBucket& bucket) {
    const std::less<const SerialBucket*> before;
    const SerialBucket* b = &bucket;
    if (!before(b, itemsp.Data()) && before(b, itemsp.Data() + kSerialBucketCount)) return &itemIndex;
    if (!before(b, charsp.Data()) && before(b, charsp.Data() + kSerialBucketCount)) return &charIndex;
    return nullptr;
}

int32_t BucketNumber(const cOwnSerialIndex& own, const SerialBucket& bucket) {
    const SerialBucket* base = &own == &itemIndex ? itemsp.Data() : charsp.Data();
    return static_cast<int32_t>(&bucket - base);
}

}  // namespace

SerialBucket::SerialBucket(const SerialBucket& other) { *this = other; }

SerialBucket& SerialBucket::operator=(const SerialBucket& other) {
    if (this == &other) return *this;
    WorldFree(slots);
    slots = nullptr;
    count = 0;
    firstFree = 0;
    maxIndex = -1;
    if (other.count > 0 && other.slots != nullptr) {
        auto* copy = static_cast<int32_t*>(WorldAlloc(BlockBytes(other.count)));
        if (copy != nullptr) {
            memcpy(copy, other.slots, BlockBytes(other.count));
            slots = copy;
            count = other.count;
            firstFree = other.firstFree;
            maxIndex = other.maxIndex;
        }
    }
    return *this;
}

SerialBucket::~SerialBucket() { WorldFree(slots); }

SerialBucket& BucketOf(SerialHashTable& table, int32_t serial) {
    return CARRAY_AT(table, static_cast<uint32_t>(serial % kSerialBucketCount));
}

namespace {

SerialHashTable* const kTablesInInitOrder[] = {&itemsp, &charsp, &cownspsp, &spawnsp,
                                                &contsp, &cspawnsp, &owns,   &glowsp};

}  // namespace

bool InitPointerTables() {
    itemIndex.Clear();
    charIndex.Clear();
    for (uint32_t b = 0; b < static_cast<uint32_t>(kSerialBucketCount); ++b) {
        for (SerialHashTable* table : kTablesInInitOrder) {
            SerialBucket& bucket = (*table)[b];
            WorldFree(bucket.slots);
            bucket.slots = nullptr;
            bucket.count = 0;
            bucket.firstFree = 0;
            bucket.maxIndex = -1;
        }
        int32_t* fresh[8] = {};
        bool ok = true;
        for (int t = 0; t < 8; ++t) {
            fresh[t] = static_cast<int32_t*>(WorldAlloc(BlockBytes(kSerialBucketStep)));
            if (fresh[t] == nullptr) ok = false;
        }
        if (!ok) {
            for (int t = 0; t < 8; ++t) WorldFree(fresh[t]);
            return false;
        }
        for (int t = 0; t < 8; ++t) {
            SerialBucket& bucket = (*kTablesInInitOrder[t])[b];
            FillFree(fresh[t], 2 * kSerialBucketStep);
            bucket.slots = fresh[t];
            bucket.count = kSerialBucketStep;
        }
    }
    return true;
}

void SerialBucketAdd(SerialBucket& bucket, int32_t index, int32_t key) {
    if (cOwnSerialIndex* own = OwnIndexOf(bucket)) {
        own->Add(key, index);
        return;
    }
    if (bucket.count == 0) {
        if (bucket.slots != nullptr) {
            LOG('C', "Corrupted pointer memory!");
            return;
        }
        auto* fresh = static_cast<int32_t*>(WorldAlloc(BlockBytes(kSerialBucketStep)));
        if (fresh == nullptr) {
            LOG('C', "Error allocating pointer memory!");
            return;
        }
        FillFree(fresh, 2 * kSerialBucketStep);
        bucket.slots = fresh;
        bucket.count = kSerialBucketStep;
        bucket.firstFree = 0;
        bucket.maxIndex = -1;
    }
    int32_t* keys = bucket.Keys();
    if (bucket.firstFree < 0 || bucket.firstFree > bucket.count) bucket.firstFree = 0;
    // The first free slot, or the index already listed: then only the key
    // it is now filed under changes, so a record whose serial moved within
    // the bucket is still found.
    const int32_t i = index > bucket.maxIndex ? FindEither(bucket.slots, bucket.firstFree, bucket.count, -1, -1)
                                              : FindEither(bucket.slots, 0, bucket.count, -1, index);
    if (index > bucket.maxIndex) bucket.maxIndex = index;
    if (i < bucket.count) {
        if (bucket.slots[i] == -1 && i == bucket.firstFree) bucket.firstFree = i + 1;
        bucket.slots[i] = index;
        keys[i] = key;
        return;
    }
    const int32_t old = bucket.count;
    const int32_t grown = old + kSerialBucketStep;
    auto* bigger = static_cast<int32_t*>(WorldRealloc(bucket.slots, BlockBytes(grown)));
    if (bigger == nullptr) {
        LOG('C', "Error reallocating pointer memory!");
        startupError = 1;
        return;
    }
    // The keys move up behind the enlarged slots half.
    memmove(bigger + grown, bigger + old, sizeof(int32_t) * static_cast<size_t>(old));
    FillFree(bigger + old, kSerialBucketStep);
    FillFree(bigger + grown + old, kSerialBucketStep);
    bigger[old] = index;
    bigger[grown + old] = key;
    bucket.slots = bigger;
    bucket.count = grown;
    if (bucket.firstFree == old) bucket.firstFree = old + 1;
}

int32_t SerialBucketRemove(SerialBucket& bucket, int32_t index) {
    if (cOwnSerialIndex* own = OwnIndexOf(bucket)) {
        // Only the index is given: the record tells the serial it is filed under.
        int32_t serial = -1;
        if (own->kind == 0) {
            const cWorldItem* item = itemManager != nullptr && index >= 0 && index < itemManager->GetItemCount()
                                         ? itemManager->GetItem(index)
                                         : nullptr;
            if (item != nullptr) serial = item->serial;
        } else {
            const cCharacter* character = charManager != nullptr && index >= 0 && index < charManager->GetCharCount()
                                              ? charManager->GetChar(index)
                                              : nullptr;
            if (character != nullptr) serial = character->serial;
        }
        if (serial >= 0 && serial % kSerialBucketCount == BucketNumber(*own, bucket)) own->Remove(serial, index);
        return bucket.count;
    }
    // No index above the highest ever listed can be here.
    if (index > bucket.maxIndex) return bucket.count;
    int32_t* keys = bucket.Keys();
    for (int32_t i = 0; i < bucket.count; ++i) {
        if (bucket.slots[i] == index) {
            bucket.slots[i] = -1;
            keys[i] = -1;
            if (i < bucket.firstFree) bucket.firstFree = i;
        }
    }
    return bucket.count;
}

void SerialBucketAddItem(SerialBucket& bucket, const cWorldItem* item, int32_t key) {
    if (item == nullptr || item->serial < 0) return;
    SerialBucketAdd(bucket, static_cast<int32_t>(item->index), key);
}

void SerialBucketAddChar(SerialBucket& bucket, const cCharacter* character, int32_t key) {
    if (character == nullptr || character->serial < 0) return;
    SerialBucketAdd(bucket, character->index, key);
}

void SerialBucketRemoveItem(SerialBucket& bucket, const cWorldItem* item) {
    if (item == nullptr || item->serial < 0) return;
    if (cOwnSerialIndex* own = OwnIndexOf(bucket)) {
        own->Remove(item->serial, static_cast<int32_t>(item->index));
        return;
    }
    SerialBucketRemove(bucket, static_cast<int32_t>(item->index));
}

void SerialBucketRemoveChar(SerialBucket& bucket, const cCharacter* character) {
    if (character == nullptr || character->serial < 0) return;
    if (cOwnSerialIndex* own = OwnIndexOf(bucket)) {
        own->Remove(character->serial, character->index);
        return;
    }
    SerialBucketRemove(bucket, character->index);
}

namespace {

// The first record filed under `serial` whose own serial is `serial`. Only
// entries with that key are fetched, and each is still confirmed, so an entry
// left behind by a changed or deleted record is never handed out.
int32_t FindFiledUnder(const SerialBucket& bucket, int32_t serial, int32_t kind) {
    if (serial < 0 || bucket.count == 0 || bucket.slots == nullptr) return -1;
    const int32_t* keys = bucket.Keys();
    const int32_t n = bucket.count < kBucketWalkLimit ? bucket.count : kBucketWalkLimit;
    for (int32_t i = FindEither(keys, 0, n, serial, serial); i < n; i = FindEither(keys, i + 1, n, serial, serial)) {
        const int32_t index = bucket.slots[i];
        if (index >= 0 && HoldsSerial(index, serial, kind)) return index;
    }
    return -1;
}

// Every entry fetched, whatever it was filed under.
int32_t FindAnyEntry(const SerialBucket& bucket, int32_t serial, int32_t kind) {
    if (serial < 0 || bucket.count == 0 || bucket.slots == nullptr) return -1;
    for (int32_t i = 0; i < bucket.count && i < kBucketWalkLimit; ++i) {
        const int32_t index = bucket.slots[i];
        if (index >= 0 && HoldsSerial(index, serial, kind)) return index;
    }
    return -1;
}

}  // namespace

int32_t SerialBucketFind(const SerialBucket& bucket, int32_t serial, int32_t kind) {
    if (const cOwnSerialIndex* own = OwnIndexOf(bucket)) {
        // The record filed under the serial, if this is its bucket and it
        // is of the kind asked for.
        if (serial < 0 || serial % kSerialBucketCount != BucketNumber(*own, bucket)) return -1;
        const int32_t index = own->Entry(serial);
        if (index >= 0 && HoldsSerial(index, serial, kind)) return index;
        if (kind != own->kind) return -1;
        return own->Find(serial);
    }
    // The bucket may belong to a table keyed on another field (light sources
    // are filed under their carrier), so a miss among the entries filed under
    // the serial falls back to fetching every entry.
    const int32_t index = FindFiledUnder(bucket, serial, kind);
    return index >= 0 ? index : FindAnyEntry(bucket, serial, kind);
}

cWorldItem* FindItemBySerial(int32_t serial) {
    if (serial < kFirstItemSerial) return nullptr;
    const int32_t index = itemIndex.Find(serial);
    return index < 0 ? nullptr : itemManager->GetItem(index);
}

cCharacter* FindCharBySerial(int32_t serial) {
    if (serial < 1 || serial > kLastCharSerial) return nullptr;
    const int32_t index = charIndex.Find(serial);
    return index < 0 ? nullptr : charManager->GetChar(index);
}

int32_t OwnSerialEntry(int32_t serial, int32_t kind) {
    return kind == 0 ? itemIndex.Entry(serial) : charIndex.Entry(serial);
}

namespace {
int32_t SerialFromBytes(const uint8_t* bytes) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                                static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]));
}
}  // namespace

cWorldItem* FindItemBySerialBytes(const uint8_t* bytes) { return FindItemBySerial(SerialFromBytes(bytes)); }

cCharacter* FindCharBySerialBytes(const uint8_t* bytes) { return FindCharBySerial(SerialFromBytes(bytes)); }

namespace {

// One step of a caller-held walk over a key's bucket: the next live record
// whose field (picked by `field`) equals the key. Entries filed under another
// key are passed over without fetching their records.
template <typename Record, typename Fetch, typename Field>
Record* NextInBucket(SerialHashTable& table, int32_t key, int32_t& cursor, Fetch fetch, Field field) {
    if (key < 0) return nullptr;
    SerialBucket& bucket = BucketOf(table, key);
    const int32_t* keys = bucket.Keys();
    int32_t looked = 0;
    while (cursor >= 0 && cursor < bucket.count && looked < kBucketWalkLimit) {
        const int32_t at = cursor;
        const int32_t index = bucket.slots[at];
        ++cursor;
        ++looked;
        if (index < 0 || keys[at] != key) continue;
        Record* record = fetch(index);
        if (record != nullptr && field(record) == key) return record;
    }
    return nullptr;
}

}  // namespace

cWorldItem* NextItemInContainer(int32_t serial, int32_t& cursor) {
    return NextInBucket<cWorldItem>(contsp, serial, cursor, LiveItem,
                                    [](const cWorldItem* i) { return i->contSerial; });
}

cWorldItem* NextItemInContainerById(int32_t serial, int32_t& cursor, int32_t id, int32_t color) {
    for (int32_t skipped = 0; skipped < kBucketWalkLimit; ++skipped) {
        cWorldItem* item = NextItemInContainer(serial, cursor);
        if (item == nullptr) return nullptr;
        if (item->GetId() == id && (color == -1 || item->GetColor() == color)) return item;
    }
    return nullptr;
}

std::vector<cWorldItem*> ItemsInContainer(int32_t serial) {
    std::vector<cWorldItem*> out;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = NextItemInContainer(serial, cursor);
        if (item == nullptr) break;
        if (item->deleted == 0) out.push_back(item);
    }
    return out;
}

cWorldItem* NextItemOwnedBy(int32_t serial, int32_t& cursor) {
    return NextInBucket<cWorldItem>(owns, serial, cursor, LiveItem,
                                    [](const cWorldItem* i) { return i->ownSerial; });
}

cCharacter* NextCharOwnedBy(int32_t serial, int32_t& cursor) {
    return NextInBucket<cCharacter>(cownspsp, serial, cursor, LiveChar,
                                    [](const cCharacter* c) { return c->ownSerial; });
}

cWorldItem* NextItemSpawnedBy(int32_t serial, int32_t& cursor) {
    return NextInBucket<cWorldItem>(spawnsp, serial, cursor, LiveItem,
                                    [](const cWorldItem* i) { return i->spawnSerial; });
}

cCharacter* NextCharSpawnedBy(int32_t serial, int32_t& cursor) {
    return NextInBucket<cCharacter>(cspawnsp, serial, cursor, LiveChar,
                                    [](const cCharacter* c) { return c->spawnSerial; });
}

namespace {

int32_t CountAtDepth(int32_t serial, int32_t id, int32_t color, int32_t type, int32_t depth) {
    if (depth >= kContainerDepthLimit) {
        LOG('W', "container nesting deeper than %i levels below serial %i, not counted", kContainerDepthLimit,
            serial);
        return 0;
    }
    int32_t total = 0;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        const cWorldItem* item = NextItemInContainer(serial, cursor);
        if (item == nullptr) break;
        if (item->type == 1) {
            total += CountAtDepth(item->serial, id, color, type, depth + 1);
            continue;
        }
        if (item->GetId() != id) continue;
        if (color != -1 && item->GetColor() != color) continue;
        if (type != -1 && item->type != type) continue;
        total += item->amount;
    }
    return total;
}

}  // namespace

int32_t CountItemsInContainer(int32_t serial, int32_t id, int32_t color, int32_t type) {
    return CountAtDepth(serial, id, color, type, 0);
}
