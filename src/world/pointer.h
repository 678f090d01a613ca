#pragma once
// Serial hash tables: which record carries serial S in one of its link
// fields. A table entry is only a hint; every lookup fetches the record by
// slot index and confirms the field, so stale or shared entries are harmless.
#include <cstdint>
#include <vector>

#include "core/CArray.h"

class cWorldItem;
class cCharacter;

constexpr int32_t kSerialBucketCount = 4973;
constexpr int32_t kSerialBucketStep = 25;
// Loops over buckets and their follow-ups stop after this many steps.
constexpr int32_t kBucketWalkLimit = 66665;
constexpr int32_t kFirstItemSerial = 0x40000000;
constexpr int32_t kLastCharSerial = 0x3FFFFFFF;

// A growable list of slot indices; -1 marks a free slot. Also the shape of a
// sector-grid cell list. The list owns its storage, which only grows.
// Beside each slot the list keeps the key serial the index was filed under,
// so a lookup can pass over other serials' entries without fetching their
// records. Slots and keys share one block: count slots, then count keys.
struct SerialBucket {
    int32_t count = 0;  // 0 while no storage exists, else a multiple of 25
    int32_t* slots = nullptr;
    // Hints that spare a full scan when a record is filed: every slot below
    // firstFree holds an entry, and no index above maxIndex was ever listed
    // (so a new record's index needs only the first free slot).
    int32_t firstFree = 0;
    int32_t maxIndex = -1;

    // The keys half of the block (null while there is no storage).
    int32_t* Keys() const { return count > 0 && slots != nullptr ? slots + count : nullptr; }

    SerialBucket() = default;
    SerialBucket(const SerialBucket& other);
    SerialBucket& operator=(const SerialBucket& other);
    ~SerialBucket();
};

using SerialHashTable = CArray<SerialBucket, kSerialBucketCount>;

// The eight tables, keyed by: the item's own serial, the character's own
// serial, an item's spawner, an item's container (or wearer), a character's
// owner, a character's spawner, the carrier of light sources, an item's owner.
// The two own-serial tables keep their buckets, but what is filed into one
// of them goes to a flat serial -> slot index (a serial has one holder, and
// a lookup by serial is the hot path): their buckets' own lists stay empty.
extern SerialHashTable itemsp;
extern SerialHashTable charsp;
extern SerialHashTable spawnsp;
extern SerialHashTable contsp;
extern SerialHashTable cownspsp;
extern SerialHashTable cspawnsp;
extern SerialHashTable glowsp;
extern SerialHashTable owns;

// The bucket of a key serial (never negative when called).
SerialBucket& BucketOf(SerialHashTable& table, int32_t serial);

bool InitPointerTables();

// `key` is the serial the index is filed under (the one that chose the
// bucket); grid cell lists file the entry itself.
void SerialBucketAdd(SerialBucket& bucket, int32_t index, int32_t key);
int32_t SerialBucketRemove(SerialBucket& bucket, int32_t index);
void SerialBucketAddItem(SerialBucket& bucket, const cWorldItem* item, int32_t key);
void SerialBucketAddChar(SerialBucket& bucket, const cCharacter* character, int32_t key);
void SerialBucketRemoveItem(SerialBucket& bucket, const cWorldItem* item);
void SerialBucketRemoveChar(SerialBucket& bucket, const cCharacter* character);
// kind 0: an item, kind 1: a character whose own serial is `serial`.
int32_t SerialBucketFind(const SerialBucket& bucket, int32_t serial, int32_t kind);

cWorldItem* FindItemBySerial(int32_t serial);
// The slot filed under an own serial (kind 0 items, 1 characters), whether
// or not the record there still carries it; -1 for none.
int32_t OwnSerialEntry(int32_t serial, int32_t kind);
cCharacter* FindCharBySerial(int32_t serial);
// Serial as four bytes of a client packet, most significant first.
cWorldItem* FindItemBySerialBytes(const uint8_t* bytes);
cCharacter* FindCharBySerialBytes(const uint8_t* bytes);

// Walks keyed on a serial; the caller sets cursor to 0 before the first call.
cWorldItem* NextItemInContainer(int32_t serial, int32_t& cursor);
cWorldItem* NextItemInContainerById(int32_t serial, int32_t& cursor, int32_t id, int32_t color);
// What lies directly in the container (or is worn by the character) of this
// serial, gathered whole before anything moves or goes: moving changes the
// list a cursor walks.
std::vector<cWorldItem*> ItemsInContainer(int32_t serial);
cWorldItem* NextItemOwnedBy(int32_t serial, int32_t& cursor);
cCharacter* NextCharOwnedBy(int32_t serial, int32_t& cursor);
cWorldItem* NextItemSpawnedBy(int32_t serial, int32_t& cursor);
cCharacter* NextCharSpawnedBy(int32_t serial, int32_t& cursor);

// Total amount of matching items inside a container; type-1 containers inside
// are searched in turn. color and type -1 match anything.
int32_t CountItemsInContainer(int32_t serial, int32_t id, int32_t color, int32_t type);
