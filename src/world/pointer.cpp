#include "world/pointer.h"

#include <cstring>

#include "core/log.h"
#include "server/orvalde.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/worldmem.h"

SerialBucket::SerialBucket(const SerialBucket& other) { *this = other; }

SerialBucket& SerialBucket::operator=(const SerialBucket& other) {
    if (this == &other) return *this;
    WorldFree(slots);
    slots = nullptr;
    count = 0;
    if (other.count > 0 && other.slots != nullptr) {
        auto* copy = static_cast<int32_t*>(WorldAlloc(sizeof(int32_t) * static_cast<size_t>(other.count)));
        if (copy != nullptr) {
            memcpy(copy, other.slots, sizeof(int32_t) * static_cast<size_t>(other.count));
            slots = copy;
            count = other.count;
        }
    }
    return *this;
}

SerialBucket::~SerialBucket() { WorldFree(slots); }

SerialBucket& BucketOf(SerialHashTable& table, int32_t serial) {
    return CARRAY_AT(table, static_cast<uint32_t>(serial % kSerialBucketCount));
}

namespace {

void FillFree(int32_t* slots, int32_t n) {
    for (int32_t i = 0; i < n; ++i) slots[i] = -1;
}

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
        }
        int32_t* fresh[8] = {};
        bool ok = true;
        for (int t = 0; t < 8; ++t) {
            fresh[t] = static_cast<int32_t*>(WorldAlloc(sizeof(int32_t) * kSerialBucketStep));
            if (fresh[t] == nullptr) ok = false;
        }
        if (!ok) {
            for (int t = 0; t < 8; ++t) WorldFree(fresh[t]);
            return false;
        }
        for (int t = 0; t < 8; ++t) {
            SerialBucket& bucket = (*kTablesInInitOrder[t])[b];
            FillFree(fresh[t], kSerialBucketStep);
            bucket.slots = fresh[t];
            bucket.count = kSerialBucketStep;
        }
    }
    return true;
}

void SerialBucketAdd(SerialBucket& bucket, int32_t index) {
    if (bucket.count == 0) {
        if (bucket.slots != nullptr) {
            LOG('C', "Corrupted pointer memory!");
            return;
        }
        auto* fresh = static_cast<int32_t*>(WorldAlloc(sizeof(int32_t) * kSerialBucketStep));
        if (fresh == nullptr) {
            LOG('C', "Error allocating pointer memory!");
            return;
        }
        FillFree(fresh, kSerialBucketStep);
        bucket.slots = fresh;
        bucket.count = kSerialBucketStep;
    }
    for (int32_t i = 0; i < bucket.count; ++i) {
        if (bucket.slots[i] == -1) {
            bucket.slots[i] = index;
            return;
        }
        if (bucket.slots[i] == index) return;
    }
    const int32_t grown = bucket.count + kSerialBucketStep;
    auto* bigger = static_cast<int32_t*>(WorldRealloc(bucket.slots, sizeof(int32_t) * static_cast<size_t>(grown)));
    if (bigger == nullptr) {
        LOG('C', "Error reallocating pointer memory!");
        startupError = 1;
        return;
    }
    FillFree(bigger + bucket.count, kSerialBucketStep);
    bigger[bucket.count] = index;
    bucket.slots = bigger;
    bucket.count = grown;
}

int32_t SerialBucketRemove(SerialBucket& bucket, int32_t index) {
    for (int32_t i = 0; i < bucket.count; ++i)
        if (bucket.slots[i] == index) bucket.slots[i] = -1;
    return bucket.count;
}

void SerialBucketAddItem(SerialBucket& bucket, const cWorldItem* item) {
    if (item == nullptr || item->serial < 0) return;
    SerialBucketAdd(bucket, static_cast<int32_t>(item->index));
}

void SerialBucketAddChar(SerialBucket& bucket, const cCharacter* character) {
    if (character == nullptr || character->serial < 0) return;
    SerialBucketAdd(bucket, character->index);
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

int32_t SerialBucketFind(const SerialBucket& bucket, int32_t serial, int32_t kind) {
    if (serial < 0 || bucket.count == 0 || bucket.slots == nullptr) return -1;
    for (int32_t i = 0; i < bucket.count && i < kBucketWalkLimit; ++i) {
        const int32_t index = bucket.slots[i];
        if (index < 0) continue;
        if (kind == 0) {
            const cWorldItem* item = LiveItem(index);
            if (item != nullptr && item->serial == serial) return index;
        } else {
            const cCharacter* character = LiveChar(index);
            if (character != nullptr && character->serial == serial) return index;
        }
    }
    return -1;
}

cWorldItem* FindItemBySerial(int32_t serial) {
    if (serial < kFirstItemSerial) return nullptr;
    const int32_t index = SerialBucketFind(BucketOf(itemsp, serial), serial, 0);
    return index < 0 ? nullptr : LiveItem(index);
}

cCharacter* FindCharBySerial(int32_t serial) {
    if (serial < 1 || serial > kLastCharSerial) return nullptr;
    const int32_t index = SerialBucketFind(BucketOf(charsp, serial), serial, 1);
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
// whose field (picked by `field`) equals the key.
template <typename Record, typename Fetch, typename Field>
Record* NextInBucket(SerialHashTable& table, int32_t key, int32_t& cursor, Fetch fetch, Field field) {
    if (key < 0) return nullptr;
    SerialBucket& bucket = BucketOf(table, key);
    int32_t looked = 0;
    while (cursor >= 0 && cursor < bucket.count && looked < kBucketWalkLimit) {
        const int32_t index = bucket.slots[cursor];
        ++cursor;
        ++looked;
        if (index < 0) continue;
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
