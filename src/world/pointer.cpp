#include "world/pointer.h"

#include <cstring>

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
    SerialBucketRemove(bucket, static_cast<int32_t>(item->index));
}

void SerialBucketRemoveChar(SerialBucket& bucket, const cCharacter* character) {
    if (character == nullptr || character->serial < 0) return;
    SerialBucketRemove(bucket, character->index);
}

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

}  // namespace

namespace {

bool HoldsSerial(int32_t index, int32_t serial, int32_t kind) {
    if (kind == 0) {
        const cWorldItem* item = LiveItem(index);
        return item != nullptr && item->serial == serial;
    }
    const cCharacter* character = LiveChar(index);
    return character != nullptr && character->serial == serial;
}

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
    // The bucket may belong to a table keyed on another field (light sources
    // are filed under their carrier), so a miss among the entries filed under
    // the serial falls back to fetching every entry.
    const int32_t index = FindFiledUnder(bucket, serial, kind);
    return index >= 0 ? index : FindAnyEntry(bucket, serial, kind);
}

cWorldItem* FindItemBySerial(int32_t serial) {
    if (serial < kFirstItemSerial) return nullptr;
    const int32_t index = FindFiledUnder(BucketOf(itemsp, serial), serial, 0);
    return index < 0 ? nullptr : LiveItem(index);
}

cCharacter* FindCharBySerial(int32_t serial) {
    if (serial < 1 || serial > kLastCharSerial) return nullptr;
    const int32_t index = FindFiledUnder(BucketOf(charsp, serial), serial, 1);
    return index < 0 ? nullptr : LiveChar(index);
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
