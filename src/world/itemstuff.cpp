#include "world/itemstuff.h"

#include <cstring>
#include <new>

#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "interact/books.h"
#include "server/orvalde.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldmem.h"

cItemStuff* itemManager = nullptr;

namespace {

// A fruitless full scan for a free slot is not repeated for this long. The
// wait is meant to be "practically never"; the longest a wrap-aware deadline
// on the 32-bit clock can hold is used.
constexpr uint32_t kRescanDelayMs = 0x7FFFFFFFu;

cWorldItem* AllocateItemRecord() {
    void* block = WorldAlloc(sizeof(cWorldItem));
    return block == nullptr ? nullptr : new (block) cWorldItem;
}

void FreeItemRecord(cWorldItem* item) {
    if (item == nullptr) return;
    item->FreeDisableMsg();
    item->~cWorldItem();
    WorldFree(item);
}

}  // namespace

cItemStuff::cItemStuff()
    : growPending_(0),
      nextSerial_(kFirstItemSerial),
      capacity_(0),
      lookupError_(0),
      items_(nullptr),
      itemCount_(0),
      scanCursor_(0),
      scanBlocked_(false),
      nextScanTime_(0) {}

cItemStuff::~cItemStuff() {
    for (int32_t i = 0; i < itemCount_; ++i) FreeItemRecord(items_[i]);
    WorldFree(items_);
}

bool cItemStuff::AllocateMemory(int32_t n) {
    int32_t wanted = n + 600;
    if (wanted < kItemMinCapacity) wanted = kItemMinCapacity;
    if (wanted < capacity_) wanted = capacity_;
    auto** grown = static_cast<cWorldItem**>(WorldRealloc(items_, sizeof(cWorldItem*) * static_cast<size_t>(wanted)));
    if (grown == nullptr) {
        ConsolePrintf(console, "\nERROR: Could not Allocate item memory!\n");
        startupError = 1;
        return false;
    }
    for (int32_t i = capacity_; i < wanted; ++i) grown[i] = nullptr;
    items_ = grown;
    capacity_ = wanted;
    ConsolePrintf(console, "Done\n");
    return true;
}

void cItemStuff::UpdateNextSerial(int32_t serial) {
    if (serial >= nextSerial_) nextSerial_ = serial + 1;
}

int32_t cItemStuff::FindFreeSlot() {
    const uint32_t now = servertime;
    if (scanBlocked_ && !TimeReached(now, nextScanTime_)) return -1;
    scanBlocked_ = false;
    if (scanCursor_ < 0 || scanCursor_ > itemCount_) scanCursor_ = 0;
    const int32_t start = scanCursor_;
    for (; scanCursor_ < itemCount_; ++scanCursor_)
        if (items_[scanCursor_] == nullptr) return scanCursor_;
    for (scanCursor_ = 0; scanCursor_ < start; ++scanCursor_)
        if (items_[scanCursor_] == nullptr) return scanCursor_;
    scanBlocked_ = true;
    nextScanTime_ = now + kRescanDelayMs;
    return -1;
}

int32_t cItemStuff::NewSlot() {
    if (itemCount_ + kItemGrowMargin >= capacity_) growPending_ = 1;
    int32_t slot = FindFreeSlot();
    if (slot == -1) {
        if (itemCount_ + 1 >= capacity_) {
            LOG('C', "couldn't resize item memory in time");
            return -1;
        }
        slot = itemCount_++;
    }
    items_[slot] = AllocateItemRecord();
    return slot;
}

cWorldItem* cItemStuff::NewItem(bool newSerial) {
    const int32_t slot = NewSlot();
    cWorldItem* item = GetItem(slot);
    if (item == nullptr) return nullptr;
    item->index = static_cast<uint32_t>(slot);
    item->Init(newSerial);
    return item;
}

bool cItemStuff::GiveOwnDisableMsg(const cWorldItem* source, cWorldItem* target) {
    // Two records never share a buffer: the copy gets its own with the text.
    target->disableMsg = nullptr;
    if (source->disableMsg == nullptr) return true;
    char* own = target->GetDisableMsg();
    if (own == nullptr) return false;
    memcpy(own, source->disableMsg, kDisableMsgSize);
    own[kDisableMsgSize - 1] = '\0';
    return true;
}

cWorldItem* cItemStuff::DupeItem(const cWorldItem* source) {
    if (source == nullptr) return nullptr;
    const int32_t slot = NewSlot();
    cWorldItem* copy = GetItem(slot);
    if (copy == nullptr) return nullptr;
    copy->CopyFrom(*source);
    copy->index = static_cast<uint32_t>(slot);
    copy->SetSerial(NextSerial());
    GiveOwnDisableMsg(source, copy);
    return copy;
}

bool cItemStuff::CopyItemData(const cWorldItem* source, cWorldItem* target) {
    if (source == nullptr || target == nullptr) return false;
    if (source == target) return true;
    const uint32_t keptIndex = target->index;
    const int32_t keptSerial = target->serial;
    char* keptMsg = target->disableMsg;
    target->CopyFrom(*source);
    target->index = keptIndex;
    target->serial = keptSerial;
    target->disableMsg = keptMsg;
    if (source->disableMsg == nullptr) {
        target->FreeDisableMsg();
    } else {
        char* own = target->GetDisableMsg();
        if (own != nullptr) {
            memcpy(own, source->disableMsg, kDisableMsgSize);
            own[kDisableMsgSize - 1] = '\0';
        }
    }
    return true;
}

void cItemStuff::DeleteItem(cWorldItem* item) { DeleteAtDepth(item, 0); }

void cItemStuff::DeleteAtDepth(cWorldItem* item, int32_t depth) {
    // A record already deleted (or being deleted further up a containment
    // cycle) is left alone, so counts and notices go out once.
    if (item == nullptr || item->deleted != 0) return;
    if (worldHooks.removeItemFromView != nullptr) worldHooks.removeItemFromView(item, true);
    item->deleted = 2;  // being deleted: walks skip it from here on
    if (item->serial >= 0) {
        if (item->type == 1 || item->type == 9) {
            if (depth + 1 >= kContainerDepthLimit) {
                LOG('W', "container nesting deeper than %i levels below serial %i, contents kept",
                    kContainerDepthLimit, item->serial);
            } else {
                int32_t cursor = 0;
                for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
                    cWorldItem* inside = item->NextInside(cursor);
                    if (inside == nullptr) break;
                    DeleteAtDepth(inside, depth + 1);
                }
            }
        }
        if (worldHooks.spawnRegionRemoveOne != nullptr) worldHooks.spawnRegionRemoveOne(item->spawnRegion);
        if (item->glow > 0) DeleteAtDepth(FindItemBySerial(item->glow), depth + 1);
        SerialBucketRemoveItem(BucketOf(itemsp, item->serial), item);
        item->SetSpawnSerial(-1);
        item->SetOwnSerial(-1);
        if (item->contSerial == -1) {
            if (mapRegions != nullptr) mapRegions->RemoveItem(item);
        } else {
            // Out of contsp without being filed on the ground.
            item->SetContSerial(-1);
        }
        if (item->type == 11 && (item->morex == 666 || item->morey == 999)) cBooks::DeleteBookFile(item);
    }
    item->FreeDisableMsg();
    item->deleted = 1;
}

void cItemStuff::PurgeDeleted() {
    for (int32_t i = 0; i < itemCount_; ++i) {
        if (items_[i] != nullptr && items_[i]->deleted != 0) {
            FreeItemRecord(items_[i]);
            items_[i] = nullptr;
        }
    }
}

void cItemStuff::CheckGrow() {
    if (growPending_ != 0) GrowMemory();
}

bool cItemStuff::GrowMemory() {
    const int32_t grownCapacity = capacity_ + kItemGrowStep;
    auto** grown = static_cast<cWorldItem**>(
        WorldRealloc(items_, sizeof(cWorldItem*) * static_cast<size_t>(grownCapacity)));
    if (grown == nullptr) {
        LOG('C', "Could not reallocate item memory after %i. No more items will be created.\nOrvalde may become unstable.",
            capacity_);
        LOG('M', "Orvalde shutdown due to item memory allocation problems");
        keepRunning = 0;
        return false;
    }
    for (int32_t i = capacity_; i < grownCapacity; ++i) grown[i] = nullptr;
    items_ = grown;
    growPending_ = 0;
    capacity_ = grownCapacity;
    return true;
}

cWorldItem* cAllItemsIterator::Current() {
    if (itemManager == nullptr) return nullptr;
    const uint32_t count = static_cast<uint32_t>(itemManager->GetItemCount());
    for (; cursor_ < count; ++cursor_) {
        cWorldItem* item = itemManager->GetItem(static_cast<int32_t>(cursor_));
        if (item != nullptr && item->deleted == 0) return item;
    }
    return nullptr;
}

void cAllItemsIterator::Next() {
    if (itemManager == nullptr) return;
    const uint32_t count = static_cast<uint32_t>(itemManager->GetItemCount());
    if (cursor_ < count) ++cursor_;
    while (cursor_ < count) {
        cWorldItem* item = itemManager->GetItem(static_cast<int32_t>(cursor_));
        if (item != nullptr && item->deleted == 0) return;
        ++cursor_;
    }
}
