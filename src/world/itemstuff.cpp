/*
 * Makes, copies, deletes and purges the item records held in one slot array, and walks the live
 * ones. A record gets its slot first, then its fields from Init or a copy, then, where asked for,
 * a serial of its own. Deleting cuts it out of view, containers, look-up tables and the sector
 * grid at once, yet the memory stays in its slot until PurgeDeleted, so the deleted flag tells
 * whether a record still counts. Growth runs apart from creation: NewSlot only reports failure,
 * and CheckGrow enlarges the array.
 */
#include "world/itemstuff.h"

#include <cstring>
#include <new>

#include "core/console.h"
#include "core/log.h"
#include "interact/books.h"
#include "map/tiledata.h"
#include "server/orvalde.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldmem.h"

cItemStuff* itemManager = nullptr;

cWorldItem* cItemSlots::Make() {
    // Only the two positions are built here; Init or the copy gives the rest.
    void* block = WorldAlloc(sizeof(cWorldItem));
    // A failed allocation is passed on as null, since a record must not be constructed at a null
    // address.
    return block == nullptr ? nullptr : new (block) cWorldItem;
}

void cItemSlots::Free(cWorldItem* item) {
    // The message is a separate block owned by this record, so it goes first. The destructor is
    // called by hand because WorldAlloc gave raw memory.
    item->FreeDisableMsg();
    item->~cWorldItem();
    WorldFree(item);
}

bool cItemSlots::IsDeleted(const cWorldItem& item) { return item.deleted != 0; }

cItemStuff::cItemStuff() : nextSerial_(kFirstItemSerial) {}

// The slot array frees the records and itself.
cItemStuff::~cItemStuff() = default;

bool cItemStuff::AllocateMemory(int32_t n) {
    if (!slots_.Reserve(n)) {
        ConsolePrintf(console, "\nERROR: Could not Allocate item memory!\n");
        startupError = 1;
        return false;
    }
    ConsolePrintf(console, "Done\n");
    return true;
}

void cItemStuff::UpdateNextSerial(int32_t serial) {
    // With the next serial at 0x40000010, reading 0x40000020 raises it to 0x40000021; a lower one
    // changes nothing, so saved serials may come in any order.
    if (serial >= nextSerial_) nextSerial_ = serial + 1;
}

int32_t cItemStuff::FindFreeSlot() { return slots_.FindFreeSlot(); }

int32_t cItemStuff::NewSlot() {
    const int32_t slot = slots_.NewSlot();
    if (slot == -1) LOG('C', "couldn't resize item memory in time");
    return slot;
}

cWorldItem* cItemStuff::NewItem(bool newSerial) {
    const int32_t slot = NewSlot();
    // A failed NewSlot gives -1, for which GetItem answers null, so testing the record covers both
    // cases.
    cWorldItem* item = GetItem(slot);
    if (item == nullptr) return nullptr;
    item->index = static_cast<uint32_t>(slot);
    item->Init(newSerial);
    return item;
}

void cItemStuff::CopyDisableMsg(const cWorldItem* source, cWorldItem* target) {
    // Two records never share a buffer: the target keeps or gets its own.
    if (source->disableMsg == nullptr) {
        target->FreeDisableMsg();
        return;
    }
    char* own = target->GetDisableMsg();
    if (own == nullptr) return;
    memcpy(own, source->disableMsg, kDisableMsgSize);
    own[kDisableMsgSize - 1] = '\0';
}

cWorldItem* cItemStuff::DupeItem(const cWorldItem* source) {
    if (source == nullptr) return nullptr;
    const int32_t slot = NewSlot();
    cWorldItem* copy = GetItem(slot);
    if (copy == nullptr) return nullptr;
    copy->CopyFrom(*source);
    copy->index = static_cast<uint32_t>(slot);
    copy->SetSerial(NextSerial());
    // If it stayed, both records would own one buffer and freeing them would release it twice.
    copy->disableMsg = nullptr;  // the pointer copied was the source's
    CopyDisableMsg(source, copy);
    return copy;
}

bool cItemStuff::CopyItemData(const cWorldItem* source, cWorldItem* target) {
    if (source == nullptr || target == nullptr) return false;
    if (source == target) return true;
    const uint32_t keptIndex = target->index;
    const int32_t keptSerial = target->serial;
    // CopyFrom overwrites the pointer, so the target's own buffer is saved here and put back;
    // otherwise it would leak.
    char* keptMsg = target->disableMsg;
    target->CopyFrom(*source);
    target->index = keptIndex;
    target->serial = keptSerial;
    target->disableMsg = keptMsg;
    CopyDisableMsg(source, target);
    return true;
}

void cItemStuff::DeleteItem(cWorldItem* item) { DeleteAtDepth(item, 0); }

void cItemStuff::DeleteAtDepth(cWorldItem* item, int32_t depth) {
    // A record already deleted (or being deleted further up a containment
    // cycle) is left alone, so counts and notices go out once.
    if (item == nullptr || item->deleted != 0) return;
    // The hook runs before the links are cut, while container and position can still be read from
    // the record.
    if (worldHooks.removeItemFromView != nullptr) worldHooks.removeItemFromView(item, true);
    item->deleted = 2;  // being deleted: walks skip it from here on
    if (item->serial >= 0) {
        if (item->type == 1 || item->type == 9) {
            // With a limit of 64, an item at depth 62 still has its contents deleted (63 < 64); at
            // depth 63 it goes but its contents are not walked.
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
        // The attached light is an item of its own and would otherwise be left behind.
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

void cItemStuff::PurgeDeleted() { slots_.PurgeDeleted(); }

void cItemStuff::CheckGrow() {
    if (slots_.GrowPending()) GrowMemory();
}

bool cItemStuff::GrowMemory() {
    if (!slots_.Enlarge()) {
        LOG('C', "Could not reallocate item memory after %i. No more items will be created.\nOrvalde may become unstable.",
            slots_.Capacity());
        LOG('M', "Orvalde shutdown due to item memory allocation problems");
        keepRunning = 0;
        return false;
    }
    slots_.CommitGrowth();
    return true;
}

cWorldItem* cAllItemsIterator::Current() { return itemManager == nullptr ? nullptr : itemManager->slots_.LiveFrom(cursor_); }

void cAllItemsIterator::Next() {
    if (itemManager == nullptr) return;
    // The cursor stops at the slot count, however often Next is called at the end.
    if (cursor_ < static_cast<uint32_t>(itemManager->GetItemCount())) ++cursor_;
    itemManager->slots_.LiveFrom(cursor_);
}
