/*
 * Implements the behaviour of a world item: default state, serial links, stacking, nested
 * contents, naming, weight, prices and deadlines. Items refer to their container, owner and
 * spawner by serial, and shared tables keyed by those serials drive the walks, so a link has to
 * change through its setter for the walks to find the item. An item on the ground is also held in
 * mapRegions by position, which SetContSerial and MoveTo keep in step. Walks over contents stop at
 * a bucket limit and nested ones also at a depth limit. Clients learn of changes through
 * worldHooks callbacks, which may be unset.
 */
#include "world/items.h"

#include <cstring>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/serialmultimap.h"
#include "map/tiledata.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldmem.h"

// Overwrites links and disableMsg without unregistering or freeing them, so an item in use must be
// unlinked and its message freed first. The serial stays -1 if none is asked for or there is no
// itemManager.
void cWorldItem::Init(bool newSerial) {
    // Start from all zeros so that no field (padding included) keeps what the
    // memory held before, then give the fields whose default is not zero.
    const uint32_t keptIndex = index;
    memset(static_cast<void*>(this), 0, sizeof *this);
    // The link tables store this slot index (see SetLink), so it has to survive the wipe.
    index = keptIndex;

    SetSerial(newSerial && itemManager != nullptr ? itemManager->NextSerial() : -1);
    qsfId = -1;
    SetId(1);
    amount = 1;
    pos = cCoord(100, 100, 0, 0);
    strcpy(name, "#");
    strcpy(name2, "#");
    // Links start at -1 because 0 counts as a real serial in SetLink. They are written directly,
    // as a blank item has no table entry to remove.
    contSerial = -1;
    multiSerial = -1;
    prevPos = cCoord(100, 100, 0, 0);
    prevContSerial = -1;
    gateLink = -1;
    ownSerial = -1;
    spawnSerial = -1;
    disableMsg = nullptr;
    good = -1;
    carve = -1;
    lastRefresh = GetClock();
    townhouse = nullptr;
}

// Registers the item under a serial of 0 or more; a negative one is stored without a table entry.
// An entry under an earlier serial is not removed here, so that is up to the caller.
void cWorldItem::SetSerial(int32_t newSerial) {
    serial = newSerial;
    if (newSerial >= 0) SerialBucketAddItem(BucketOf(itemsp, newSerial), this, newSerial);
}

void cWorldItem::CopyFrom(const cWorldItem& other) {
    if (this != &other) *this = other;
}

// Stores the high byte first: 8198 is 0x2006, so id1 becomes 0x20 and id2 0x06.
void cWorldItem::SetId(uint16_t id) {
    id1 = static_cast<uint8_t>(id >> 8);
    id2 = static_cast<uint8_t>(id);
}

void cWorldItem::SetColor(uint16_t color) {
    color1 = static_cast<uint8_t>(color >> 8);
    color2 = static_cast<uint8_t>(color);
}

namespace {

// Four bytes, most significant first, as one 32-bit value and back.
uint32_t JoinBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    // Each byte is widened before the shift, because a plain uint8_t would be promoted to signed
    // int, and 0x80 or more shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(b1) << 24 | static_cast<uint32_t>(b2) << 16 | static_cast<uint32_t>(b3) << 8 | b4;
}

void SplitBytes(uint32_t v, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint8_t& b4) {
    b1 = static_cast<uint8_t>(v >> 24);
    b2 = static_cast<uint8_t>(v >> 16);
    b3 = static_cast<uint8_t>(v >> 8);
    b4 = static_cast<uint8_t>(v);
}

}  // namespace

uint32_t cWorldItem::GetMore() const { return JoinBytes(more1, more2, more3, more4); }

// Replaces all four bytes, including more4, which SetDecayTime reads as a multiplier on owned
// corpses.
void cWorldItem::SetMore(uint32_t v) { SplitBytes(v, more1, more2, more3, more4); }

uint32_t cWorldItem::GetMoreB() const { return JoinBytes(moreb1, moreb2, moreb3, moreb4); }

void cWorldItem::SetMoreB(uint32_t v) { SplitBytes(v, moreb1, moreb2, moreb3, moreb4); }

// Wider than the recursive walks below, which descend into type 1 only: a type 8 item gives true
// here, yet LockDown does not touch its contents.
bool cWorldItem::IsContainerType() const {
    return type == 1 || type == 8 || type == 63 || type == 64 || type == 65 || type == 87;
}

// Allocates the buffer on first use and clears it, so a new message reads as an empty string. The
// item keeps ownership, and the result is null if the allocation fails.
char* cWorldItem::GetDisableMsg() {
    if (disableMsg == nullptr) {
        disableMsg = static_cast<char*>(WorldAlloc(kDisableMsgSize));
        if (disableMsg != nullptr) memset(disableMsg, 0, kDisableMsgSize);
    }
    return disableMsg;
}

// Resetting the pointer lets the next GetDisableMsg allocate afresh. Pointers handed out earlier
// are invalid after this.
void cWorldItem::FreeDisableMsg() {
    WorldFree(disableMsg);
    disableMsg = nullptr;
}

namespace {

// The shared rule of the three serial links: refuse values below -1, move
// the slot index from the old key's bucket to the new one's.
bool SetLink(int32_t& field, int32_t newSerial, SerialHashTable& table, const cWorldItem* item, const char* text) {
    if (newSerial < -1 || field < -1) {
        LOG('E', "%s invalid: %i %i\n", text, newSerial, field);
        return false;
    }
    // The old value is the key to the old bucket, so the entry must go before the field is
    // overwritten. Going from 500 to -1 removes the entry under 500 and adds none.
    if (field != -1) SerialBucketRemove(BucketOf(table, field), static_cast<int32_t>(item->index));
    field = newSerial;
    if (newSerial != -1) SerialBucketAdd(BucketOf(table, newSerial), static_cast<int32_t>(item->index), newSerial);
    return true;
}

}  // namespace

// Keeps the ground grid in step with the link. Going from -1 to 700 leaves the grid, 700 to -1
// enters it at the current pos, and 700 to 900 does not touch it. When taking an item out of a
// container, set the ground position first or call MoveTo afterwards.
bool cWorldItem::SetContSerial(int32_t newSerial) {
    const bool wasOnGround = contSerial == -1;
    // Repeats SetLink's check in advance, so that a call about to be refused does not first take
    // the item off the grid.
    const bool valid = newSerial >= -1 && contSerial >= -1;
    if (valid && wasOnGround && newSerial != -1 && mapRegions != nullptr) mapRegions->RemoveItem(this);
    if (!SetLink(contSerial, newSerial, contsp, this, "Contserial")) return false;
    // Runs after the link has changed, and skips deleted items so that they do not return to the
    // grid.
    if (!wasOnGround && newSerial == -1 && mapRegions != nullptr && deleted == 0) mapRegions->AddItem(this);
    return true;
}

bool cWorldItem::SetOwnSerial(int32_t newSerial) { return SetLink(ownSerial, newSerial, owns, this, "Ownerserial"); }

bool cWorldItem::SetSpawnSerial(int32_t newSerial) {
    return SetLink(spawnSerial, newSerial, spawnsp, this, "Spawnserial");
}

// Start with a cursor of 0 and pass the same variable back on each call; null ends the walk.
cWorldItem* cWorldItem::NextInside(int32_t& cursor) const { return NextItemInContainer(serial, cursor); }

int32_t cWorldItem::CountItems(int32_t id, int32_t color, int32_t type) const {
    return CountItemsInContainer(serial, id, color, type);
}

void cWorldItem::MoveTo(int32_t x, int32_t y, int32_t z) {
    const bool onGround = contSerial == -1 && deleted == 0;
    // The item must leave the grid while pos still holds the place it was registered under, and is
    // added again once pos is new. Contained or deleted items just get new coordinates.
    if (onGround && mapRegions != nullptr) mapRegions->RemoveItem(this);
    pos.x = static_cast<uint16_t>(x);
    pos.y = static_cast<uint16_t>(y);
    // Height is narrowed to a signed byte, so 200 would be stored as -56.
    pos.z = static_cast<int8_t>(z);
    if (onGround && mapRegions != nullptr) mapRegions->AddItem(this);
}

// Unlike SetLink, this table holds the item's serial and not its slot index, so the item's own
// serial is checked as well.
bool cWorldItem::SetMultiSerial(int32_t newSerial) {
    if (newSerial < -1 || serial < -1) {
        LOG('E', "Multiserial invalid: %i %i\n", newSerial, serial);
        return false;
    }
    if (multiSerial != -1) multiitems.Remove(multiSerial, serial);
    multiSerial = newSerial;
    if (newSerial != -1) multiitems.Add(newSerial, serial);
    return true;
}

bool cWorldItem::ContainsDirectly(const cWorldItem* item) const { return item != nullptr && item->contSerial == serial; }

// True at any nesting depth. With this item as chest 10 and a coin in bag 20 inside it, the first
// step sees 20, looks up the bag, and the second step sees 10. A null item gives false.
bool cWorldItem::Contains(const cWorldItem* item) const {
    // A containment cycle would never reach the ground: the chain is followed
    // only as deep as containers may nest.
    const cWorldItem* p = item;
    for (int32_t depth = 0; p != nullptr; ++depth) {
        if (depth >= kContainerDepthLimit) {
            LOG('W', "container chain of serial %i deeper than %i levels, search stopped", item->serial,
                kContainerDepthLimit);
            return false;
        }
        if (p->contSerial == serial) return true;
        if (p->contSerial == -1) return false;
        p = FindItemBySerial(p->contSerial);  // a wearer ends the walk
    }
    return false;
}

// Goes by graphic id, not by type. The kind selects the drop area in SetRandPosInCont, and -1
// marks a graphic without one.
int32_t cWorldItem::ContainerKind() const {
    switch (GetId()) {
        case 2472: case 2474: case 2480: case 2604: case 2608: case 2612: case 2616: case 2637:
        case 2639: case 2641: case 2643: case 2711: case 2712: case 2713: case 2714: case 2715:
        case 2716: case 2717: case 2718: case 3702: case 3705: case 3706: case 3709: case 3712:
        case 11000:
            return 1;
        case 2473: case 3644: case 3645: case 3646: case 3647: case 3704: case 3710:
            return 2;
        case 2475: case 3648: case 3649: case 3650: case 3651: case 3708:
            return 3;
        case 2482: case 3701: case 3703: case 3711: case 3715: case 3834:
            return 4;
        case 8198:
            return 5;
        default:
            return -1;
    }
}

// Writes pos directly without touching the grid, so it is meant for an item already linked into a
// container. A null or unknown container is logged and treated as kind 1.
void cWorldItem::SetRandPosInCont(const cWorldItem* container) {
    int32_t kind = container != nullptr ? container->ContainerKind() : -1;
    if (kind == -1) {
        LOG('W', "trying to put something INTO a non container, id=0x%X",
            container != nullptr ? container->GetId() : 0u);
        kind = 1;
    }
    int32_t x = RandomInt(18, 118);
    int32_t y = 0;
    switch (kind) {
        case 1: y = RandomInt(50, 100); break;
        case 2: y = RandomInt(30, 80); break;
        case 3: y = RandomInt(100, 140); break;
        case 4:
            y = RandomInt(60, 140);
            x = RandomInt(60, 140);
            break;
        // Reached by kind 5 alone, since -1 has been turned into 1 above. Like kind 4, it replaces
        // the x drawn earlier.
        default:
            y = RandomInt(85, 160);
            x = RandomInt(20, 70);
            break;
    }
    pos.x = static_cast<uint16_t>(x);
    pos.y = static_cast<uint16_t>(y);
    pos.z = 9;
}

// An x of -1 asks for automatic placing: first merge into a matching stack, else a random spot.
// Other values of x are used as given, together with y.
bool cWorldItem::AddItem(cWorldItem* item, int32_t x, int32_t y, bool send) {
    if (item == nullptr) return false;
    // Comes before the link changes, so the hook still sees the item in its old place.
    if (send && worldHooks.removeItemFromView != nullptr) worldHooks.removeItemFromView(item, true);
    item->SetContSerial(serial);
    if (x == -1) {
        // The item is already linked here, so the search can come across the item itself; PileItem
        // refuses a stack with the same serial.
        if (ContPileItem(item)) return true;  // the item may be gone now
        item->SetRandPosInCont(this);
    } else {
        item->pos.x = static_cast<uint16_t>(x);
        item->pos.y = static_cast<uint16_t>(y);
        item->pos.z = 9;
    }
    if (send) item->Refresh();
    return true;
}

// Merges other into this stack and returns false, with nothing changed, if the two do not fit
// together. True does not mean that other is gone: with a cap of M, stacks of M-10 and 25 become M
// and 15, and the 15 stay in other.
bool cWorldItem::PileItem(cWorldItem* other) {
    if (other == nullptr || !pileable || !other->pileable || serial == other->serial) return false;
    if (GetId() != other->GetId() || GetColor() != other->GetColor()) return false;
    if (type == 15 || other->type == 15) return false;
    // The sum is kept in 32 bits, as 60000 + 10000 would wrap to 4464 in a 16-bit amount.
    const int32_t total = static_cast<int32_t>(other->amount) + amount;
    if (total <= kMaxStackAmount) {
        amount = static_cast<uint16_t>(total);
        if (itemManager != nullptr) itemManager->DeleteItem(other);
    } else {
        amount = static_cast<uint16_t>(kMaxStackAmount);
        other->amount = static_cast<uint16_t>(total - kMaxStackAmount);
        // The rest lies on the full stack's spot; the grid and the container
        // table follow it there.
        if (contSerial != -1) {
            if (other->contSerial != contSerial) other->SetContSerial(contSerial);
            other->pos.x = pos.x;
            other->pos.y = pos.y;
            other->pos.z = 9;
        } else if (other->contSerial == -1) {
            // Both lie on the ground, so MoveTo is needed to re-register the remainder under its
            // new position.
            other->MoveTo(pos.x, pos.y, 9);
        } else {
            other->pos.x = pos.x;
            other->pos.y = pos.y;
            other->pos.z = 9;
        }
        other->Refresh();
    }
    Refresh();
    return true;
}

// Tries stacks of the same id and colour until one accepts. A partial merge also counts as
// success, so after true the item may be either deleted or smaller.
bool cWorldItem::ContPileItem(cWorldItem* item) {
    if (item == nullptr) return false;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* candidate = NextItemInContainerById(serial, cursor, item->GetId(), item->GetColor());
        if (candidate == nullptr) break;
        if (candidate->PileItem(item)) return true;
    }
    return false;
}

// Returns how much could not be taken. From a stack of 10, asking for 4 leaves 6 and returns 0,
// asking for 10 deletes it and returns 0, and asking for 15 deletes it and returns 5.
int32_t cWorldItem::ReduceAmount(int32_t n) {
    // A negative amount would grow the stack past its cap: nothing is taken.
    if (n < 0) return n;
    if (n < amount) {
        amount = static_cast<uint16_t>(amount - n);
        Refresh();
        return 0;
    }
    // Worked out before the deletion, after which the item's fields must no longer be read.
    const int32_t rest = n - amount;
    if (itemManager != nullptr) itemManager->DeleteItem(this);
    return rest;
}

// Returns the part of n that was not found. A color or type of -1 matches any, but id has no such
// wildcard.
int32_t cWorldItem::DeleteAmount(int32_t n, int32_t id, int32_t color, int32_t type) {
    return DeleteAmountAtDepth(n, id, color, type, 0);
}

namespace {
void ReportDepth(const char* what, int32_t serial) {
    LOG('W', "%s: containers nested deeper than %i levels below serial %i, rest left alone", what,
        kContainerDepthLimit, serial);
}
}  // namespace

int32_t cWorldItem::DeleteAmountAtDepth(int32_t n, int32_t id, int32_t color, int32_t wantedType, int32_t depth) {
    // Returning n unchanged passes the shortage up, so the caller does not count skipped contents
    // as taken.
    if (depth >= kContainerDepthLimit) {
        ReportDepth("DeleteAmount", serial);
        return n;
    }
    int32_t cursor = 0;
    for (int32_t k = 0; k < kBucketWalkLimit && n > 0; ++k) {
        cWorldItem* inside = NextInside(cursor);
        if (inside == nullptr) break;
        // A nested container is searched before it is itself compared. If 30 are wanted and the
        // bag holds 20, n falls to 10, and later items in this container supply the rest.
        if (inside->type == 1) n = inside->DeleteAmountAtDepth(n, id, color, wantedType, depth + 1);
        if (n <= 0) break;
        if (inside->deleted == 0 && inside->GetId() == id && (color == -1 || inside->GetColor() == color) &&
            (wantedType == -1 || inside->type == wantedType))
            n = inside->ReduceAmount(n);
    }
    return n;
}

// Locking down, releasing and handing over walk type-1 containers, and keep
// the owner table current so owner walks find locked items.
void cWorldItem::LockDown(int32_t owner) { LockDownAtDepth(owner, 0); }

void cWorldItem::LockDownAtDepth(int32_t owner, int32_t depth) {
    // Sets one bit and keeps the others: a movable of 1 becomes 5.
    movable |= 4;
    SetOwnSerial(owner);
    if (type == 1) {
        // Tested before descending, so a container at the limit is still locked itself and only
        // its contents are left out.
        if (depth + 1 >= kContainerDepthLimit) {
            ReportDepth("LockDown", serial);
        } else {
            int32_t cursor = 0;
            for (int32_t k = 0; k < kBucketWalkLimit; ++k) {
                cWorldItem* inside = NextInside(cursor);
                if (inside == nullptr) break;
                inside->LockDownAtDepth(owner, depth + 1);
            }
        }
    }
    Refresh();
}

void cWorldItem::Release() { ReleaseAtDepth(0); }

void cWorldItem::ReleaseAtDepth(int32_t depth) {
    // Clears the bit that LockDown sets, so 5 goes back to 1. The owner link is not changed here.
    movable = static_cast<uint8_t>(movable & ~4);
    if (type == 1) {
        if (depth + 1 >= kContainerDepthLimit) {
            ReportDepth("Release", serial);
        } else {
            int32_t cursor = 0;
            for (int32_t k = 0; k < kBucketWalkLimit; ++k) {
                cWorldItem* inside = NextInside(cursor);
                if (inside == nullptr) break;
                inside->ReleaseAtDepth(depth + 1);
            }
        }
    }
    secureIt = 0;
    Refresh();
}

void cWorldItem::SetOwnerRecursive(int32_t owner) { SetOwnerAtDepth(owner, 0); }

// Walks like LockDownAtDepth but leaves movable and secureIt alone. An owner of -1 clears the link
// on everything reached.
void cWorldItem::SetOwnerAtDepth(int32_t owner, int32_t depth) {
    SetOwnSerial(owner);
    if (type == 1) {
        if (depth + 1 >= kContainerDepthLimit) {
            ReportDepth("SetOwnerRecursive", serial);
        } else {
            int32_t cursor = 0;
            for (int32_t k = 0; k < kBucketWalkLimit; ++k) {
                cWorldItem* inside = NextInside(cursor);
                if (inside == nullptr) break;
                inside->SetOwnerAtDepth(owner, depth + 1);
            }
        }
    }
    Refresh();
}

// Returns the length including the terminator, or 0 without writing if the buffer is unusable.
// Text that does not fit is cut off, and the result is still terminated.
int32_t cWorldItem::GetName(char* buffer, int32_t size) const {
    if (buffer == nullptr || size <= 0) return 0;
    int32_t len = 0;
    auto put = [&](char c) {
        if (len < size - 1) buffer[len++] = c;
    };
    // A leading # marks an item without a name of its own, which then takes the tile's name with
    // its article.
    if (name[0] != '#') {
        for (int32_t i = 0; i < kItemNameSize && name[i] != '\0'; ++i) put(name[i]);
    } else {
        const cTileRecord& tile = SeekTile(GetId());
        const char* article = (tile.flags & kTileArticleAn) ? "an " : (tile.flags & kTileArticleA) ? "a " : "";
        for (const char* a = article; *a != '\0'; ++a) put(*a);
        // Outside, in the plural part (after a first %), or in the singular
        // part (after a / inside it); a second % goes back outside.
        enum { kOutside, kPlural, kSingular } state = kOutside;
        // For the pattern loa%ves/f%, an amount of 1 gives loaf and an amount of 2 gives loaves.
        for (size_t i = 0; i < sizeof tile.name && tile.name[i] != '\0'; ++i) {
            const char c = tile.name[i];
            if (c == '%') {
                state = state == kOutside ? kPlural : kOutside;
            } else if (c == '/' && state == kPlural) {
                state = kSingular;
            } else if (state == kOutside || (state == kPlural && amount > 1) || (state == kSingular && amount == 1)) {
                put(c);
            }
        }
    }
    buffer[len] = '\0';
    return len + 1;
}

std::string cWorldItem::GetNameString() const {
    char text[kItemNameBufferSize];
    GetName(text, sizeof text);
    return text;
}

// Not const, because a weight found in the tile data is cached: a tile weight of 5 is stored as
// 500. After that, changing the id does not change the result until weight is reset. The fallbacks
// 100 and 2 are returned without being stored.
int32_t cWorldItem::GetWeight() {
    if (weight > 0) return weight;
    const uint8_t w = SeekTile(GetId()).weight;
    if (w == 0) return type == 14 ? 100 : 2;
    weight = w * 100;
    return weight;
}

// Starts from the item's value and applies each hook that is set; the regional step also needs
// TRADESYSTEM to be 1. The last argument is 0 here and 1 in GetSellPrice.
int32_t cWorldItem::GetBuyPrice(int32_t region) const {
    int32_t p = worldHooks.calcItemValue != nullptr ? worldHooks.calcItemValue(this, value) : value;
    if (srvParms.TRADESYSTEM == 1 && worldHooks.calcRegionGoodValue != nullptr)
        p = worldHooks.calcRegionGoodValue(region, this, p, 0);
    return p;
}

// Takes the base value from this item but passes the other item to both hooks, so the two play
// different roles and cannot be swapped.
int32_t cWorldItem::GetSellPrice(int32_t region, const cWorldItem* item) const {
    int32_t p = worldHooks.calcItemValue != nullptr ? worldHooks.calcItemValue(item, value) : value;
    if (srvParms.TRADESYSTEM == 1 && worldHooks.calcRegionGoodValue != nullptr)
        p = worldHooks.calcRegionGoodValue(region, item, p, 1);
    return p;
}

void cWorldItem::SetDecayTime() {
    // A player's corpse (one with an owner) keeps the multiplier it was made
    // with in MORE byte 4; 0 there means no multiplier. The sum is held in
    // 64 bits and within the clock's half window, so it never wraps to a
    // deadline in the past or one that a wrap-aware compare reads as due.
    int64_t ms = static_cast<int64_t>(srvParms.DECAYTIMER) * 1000;
    // With a DECAYTIMER of 300 and more4 at 3, 300000 ms becomes 900000.
    if (corpse == 1 && ownSerial != -1 && more4 > 1) ms *= more4;
    ms = ms < 0 ? 0 : (ms > INT32_MAX ? INT32_MAX : ms);
    decayTime = servertime + static_cast<uint32_t>(ms);
}

void cWorldItem::PinOverdueDeadlines(uint32_t now) {
    PinOverdue(spawnTimer, now);
    PinOverdue(decayTime, now);
    PinOverdue(disabledUntil, now);
    PinOverdue(boatStepTime, now);
}

// Does nothing while the hook is unset, so the methods above can call it unconditionally.
void cWorldItem::Refresh() const {
    if (worldHooks.sendItemToAllClients != nullptr) worldHooks.sendItemToAllClients(this);
}

// Counts items this one spawned that have exactly its x, y and z, leaving out itself; one that has
// been moved a tile away no longer counts.
int32_t cWorldItem::CountSpawnedHere() const {
    int32_t count = 0;
    int32_t cursor = 0;
    for (int32_t k = 0; k < kBucketWalkLimit; ++k) {
        const cWorldItem* made = NextItemSpawnedBy(serial, cursor);
        if (made == nullptr) break;
        if (made != this && made->pos.x == pos.x && made->pos.y == pos.y && made->pos.z == pos.z) ++count;
    }
    return count;
}

// Unlike CountSpawnedHere, position plays no part, so characters that have wandered off still
// count.
int32_t cWorldItem::CountSpawnedChars() const {
    int32_t count = 0;
    int32_t cursor = 0;
    for (int32_t k = 0; k < kBucketWalkLimit; ++k) {
        if (NextCharSpawnedBy(serial, cursor) == nullptr) break;
        ++count;
    }
    return count;
}
