#pragma once
// The pointer array behind the item and the character manager: records held
// by slot, a null entry a free slot, free slots found by a rotating scan,
// growth in fixed steps decided outside the creation path, and deleted
// records freed once per main-loop pass. The managers keep their own serials,
// messages and hooks; the sizes and the record handling come from Traits:
//   Record, kMinCapacity, kExtraCapacity, kGrowStep, kGrowMargin,
//   static Record* Make(), static void Free(Record*),
//   static bool IsDeleted(const Record&).
#include <cstddef>
#include <cstdint>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "world/worldmem.h"

// A fruitless full scan is not repeated for the SPEED record's rescan delay
// (minutes, 3000000 by default). That does not fit on the 32-bit millisecond
// clock; the wait is capped at the longest a wrap-aware deadline can hold
// (about 24.8 days), so in practice a full array is appended to rather than
// searched on every creation.
inline uint32_t RescanDelayMs() {
    const int64_t ms = static_cast<int64_t>(speedParms.RESCAN_DELAY) * 60000;
    if (ms <= 0) return 0;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(ms);
}

template <typename Traits>
class cSlotArray {
public:
    using Record = typename Traits::Record;

    cSlotArray() { WorldPoolRecords(sizeof(Record)); }
    ~cSlotArray() {
        for (int32_t i = 0; i < count_; ++i)
            if (slots_[i] != nullptr) Traits::Free(slots_[i]);
        WorldFree(slots_);
    }
    cSlotArray(const cSlotArray&) = delete;
    cSlotArray& operator=(const cSlotArray&) = delete;

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    bool GrowPending() const { return growPending_ != 0; }
    uint32_t LookupError() const { return lookupError_; }

    // The record in a slot (deleted ones too); null with the lookup-error
    // flag for an empty slot or a bad index.
    Record* Get(int32_t index) {
        lookupError_ = 0;
        if (index >= 0 && index < count_ && slots_[index] != nullptr) return slots_[index];
        lookupError_ = 1;
        return nullptr;
    }

    // First allocation for n records: n plus the extra room, at least the
    // minimum, never below what is already there. The count is not changed.
    bool Reserve(int32_t n) {
        int64_t wanted = static_cast<int64_t>(n) + Traits::kExtraCapacity;
        if (wanted < Traits::kMinCapacity) wanted = Traits::kMinCapacity;
        if (wanted < capacity_) wanted = capacity_;
        if (wanted > INT32_MAX) return false;
        if (!Resize(static_cast<int32_t>(wanted))) return false;
        capacity_ = static_cast<int32_t>(wanted);
        return true;
    }

    int32_t FindFreeSlot() {
        const uint32_t now = servertime;
        if (scanBlocked_ && !TimeReached(now, nextScanTime_)) return -1;
        scanBlocked_ = false;
        if (scanCursor_ < 0 || scanCursor_ > count_) scanCursor_ = 0;
        // The cursor stays on the slot it answers; that slot is filled at
        // once, so the next scan starts there and moves on.
        const int32_t start = scanCursor_;
        for (; scanCursor_ < count_; ++scanCursor_)
            if (slots_[scanCursor_] == nullptr) return scanCursor_;
        for (scanCursor_ = 0; scanCursor_ < start; ++scanCursor_)
            if (slots_[scanCursor_] == nullptr) return scanCursor_;
        scanBlocked_ = true;
        nextScanTime_ = now + RescanDelayMs();
        return -1;
    }

    // Flags the growth when the array is close to full, takes a free slot or
    // appends one, and puts a new record there (the slot stays empty when
    // that allocation fails). -1 when there is neither a free slot nor room
    // to append; the manager reports it.
    int32_t NewSlot() {
        if (count_ + Traits::kGrowMargin >= capacity_) growPending_ = 1;
        int32_t slot = FindFreeSlot();
        if (slot == -1) {
            if (count_ + 1 >= capacity_) return -1;
            slot = count_++;
        }
        slots_[slot] = Traits::Make();
        return slot;
    }

    // One growth step in two parts: Enlarge makes the array one step longer
    // (entries kept, the new ones empty) and keeps it in use; CommitGrowth
    // then counts the step and clears the pending flag.
    bool Enlarge() { return Resize(capacity_ + Traits::kGrowStep); }
    void CommitGrowth() {
        capacity_ += Traits::kGrowStep;
        growPending_ = 0;
    }

    void PurgeDeleted() {
        for (int32_t i = 0; i < count_; ++i) {
            if (slots_[i] != nullptr && Traits::IsDeleted(*slots_[i])) {
                Traits::Free(slots_[i]);
                slots_[i] = nullptr;
            }
        }
    }

    // The first live record at or after the cursor, which is left on it;
    // null once the cursor reaches the count.
    Record* LiveFrom(uint32_t& cursor) const {
        for (; cursor < static_cast<uint32_t>(count_); ++cursor) {
            Record* record = slots_[cursor];
            if (record != nullptr && !Traits::IsDeleted(*record)) return record;
        }
        return nullptr;
    }

private:
    // The array at `size` entries; entries from the capacity on are empty.
    bool Resize(int32_t size) {
        auto** grown = static_cast<Record**>(WorldRealloc(slots_, sizeof(Record*) * static_cast<size_t>(size)));
        if (grown == nullptr) return false;
        for (int32_t i = capacity_; i < size; ++i) grown[i] = nullptr;
        slots_ = grown;
        return true;
    }

    uint8_t growPending_ = 0;
    int32_t capacity_ = 0;
    uint32_t lookupError_ = 0;
    Record** slots_ = nullptr;
    int32_t count_ = 0;  // high-water mark of slots in use
    int32_t scanCursor_ = 0;
    // After a fruitless full scan no new scan is made before nextScanTime_.
    bool scanBlocked_ = false;
    uint32_t nextScanTime_ = 0;
};
