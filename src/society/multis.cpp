/*
 * Answers which multi (house, ship, tent or townhouse) covers a map position, and manages the keys
 * tied to a multi. The Find functions walk the area items around a position, filter them by plane
 * and graphic, and hand the survivors to IsInMulti, which compares the position with the multi's
 * component tiles from multiStore; townhouses are matched by their own rectangle instead. Keys
 * carry the multi's serial in their more value, which is how they are found again for deletion.
 * InstallMultiHooks must run before callers that go through laterEntries or worldHooks can reach
 * these lookups.
 */
#include "society/multis.h"

#include "core/log.h"
#include "map/heights.h"
#include "map/multi.h"
#include "net/entries.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kMultiIdBase = 0x4000;
// Inclusive; as an index into multiStore->multis this is 0x2003, or 8195.
constexpr int32_t kLastMultiId = 0x6003;
// This cap and the next one bound the loops, so a walk that never reports its end cannot hang the
// server.
constexpr int32_t kAreaItemLimit = 66666;
constexpr int32_t kTileLimit = 66665;
// Multis farther than this from a position are not looked at.
constexpr int32_t kMultiReach = 30;

constexpr uint16_t kHouseKeyId = 0x100F;
constexpr uint16_t kTentKeyId = 0x1010;
constexpr uint16_t kShipKeyId = 0x1013;
// What placement gives the fittings it builds with a house.
constexpr uint8_t kFixedInPlace = 2;

// The signed cast turns ids from 0x8000 up negative, so only 0x4000 to 0x7FFF pass.
bool IsMultiGraphic(uint16_t id) { return static_cast<int16_t>(id) >= kMultiIdBase; }

bool InTownhouse(const cWorldItem* item, const cCoord& where) {
    return item->type == kTownhouseType && item->townhouse != nullptr && item->townhouse->rect &&
           item->townhouse->rect->Contains(where.x, where.y);
}

// One key for the multi, made for the character.
cWorldItem* MakeKey(cCharacter* character, const cWorldItem* multi, uint16_t keyId, const char* name) {
    cWorldItem* key = itemManager->SpawnItem(character, 1, name, false, keyId, 0, true);
    if (key == nullptr) return nullptr;
    // DeleteHouseKeys finds keys by this value, so a key without it would outlive its multi.
    key->SetMore(static_cast<uint32_t>(multi->serial));
    key->type = kKeyType;
    key->priv |= 0x02;
    return key;
}

}  // namespace

// Component offsets are relative to the multi's position: a multi at (100, 200) with a tile at
// (-2, 3) covers (98, 203). Height and plane are not compared, so callers check the plane
// themselves.
bool IsInMulti(const cCoord& where, const cWorldItem* multi) {
    if (multi == nullptr) return false;
    const int32_t id = static_cast<int16_t>(multi->GetId());
    const int32_t number = id - kMultiIdBase;
    // Must precede any use of number as an index, since an ordinary item id would give a negative
    // one.
    if (id < kMultiIdBase || id > kLastMultiId) {
        LogMessage('E', __LINE__, "multi.h", "Invalid multi num:%i\n", number);
        return false;
    }
    if (multiStore == nullptr || multiStore->multis[number].count <= 0) {
        LogMessage('E', __LINE__, "multi.h", "Empty multi num:%i\n", number);
        return false;
    }
    // Begin selects the multi that the following Next calls step through.
    if (!multiStore->Begin(number)) return false;
    cMultiComponent tile;
    for (int32_t n = 0; n < kTileLimit && multiStore->Next(tile); ++n) {
        // Components not marked visible do not count as ground covered by the multi.
        if (tile.visible == 0) continue;
        if (multi->pos.x + tile.x == where.x && multi->pos.y + tile.y == where.y) return true;
    }
    return false;
}

// Every candidate within reach is tested; the first one in walk order that
// covers the position wins, so a nearer multi beside it cannot hide it.
cWorldItem* FindMultiByKind(const cCoord& where, int32_t kinds) {
    if (mapRegions == nullptr) return nullptr;
    cAreaItemIterator walk(where);
    for (int32_t n = 0; n < kAreaItemLimit; ++n) {
        cWorldItem* item = walk.Next();
        if (item == nullptr) break;
        if (item->pos.plane != where.plane) continue;
        const uint16_t id = item->GetId();
        const bool candidate = ((kinds & kFindShips) != 0 && IsShipMulti(static_cast<int16_t>(id))) ||
                               ((kinds & kFindHouses) != 0 && IsHouseItem(item));
        // The kind test comes first because IsInMulti logs an error for ids outside the multi
        // range, and it keeps the tile walk for items within reach.
        if (candidate && where.WithinDistance(item->pos, kMultiReach) && IsInMulti(where, item)) return item;
        // A townhouse is judged by its rectangle alone, without the reach limit or component
        // tiles.
        if ((kinds & kFindTownhouses) != 0 && InTownhouse(item, where)) return item;
    }
    return nullptr;
}

cWorldItem* FindMultiAt(const cCoord& where) {
    if (mapRegions == nullptr) return nullptr;
    cAreaItemIterator walk(where);
    for (int32_t n = 0; n < kAreaItemLimit; ++n) {
        cWorldItem* item = walk.Next();
        if (item == nullptr) break;
        // Unlike FindMultiByKind, this accepts a multi of whatever kind, but not townhouses known
        // only by their rectangle.
        if (item->pos.plane != where.plane || !IsMultiGraphic(item->GetId())) continue;
        if (where.WithinDistance(item->pos, kMultiReach) && IsInMulti(where, item)) return item;
    }
    return nullptr;
}

cWorldItem* FindBoatAt(const cCoord& where) { return FindMultiByKind(where, kFindShips); }

cWorldItem* FindHouseAt(const cCoord& where) { return FindMultiByKind(where, kFindHouses | kFindTownhouses); }

cWorldItem* FindDoorOrSign(const cCoord& where, int32_t kind) {
    if (mapRegions == nullptr) return nullptr;
    cAreaItemIterator walk(where);
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = walk.Next();
        if (item == nullptr) break;
        // The item must stand on the exact tile; height is ignored, so doors on different floors
        // of one tile are not told apart.
        if (item->pos.x != where.x || item->pos.y != where.y || item->pos.plane != where.plane) continue;
        const uint16_t id = item->GetId();
        if (kind == 1 && worldHooks.isDoor != nullptr && worldHooks.isDoor(id)) return item;
        if (kind == 2 && IsSignId(id)) return item;
    }
    return nullptr;
}

// A ship names its parts by serial in its more fields, while a house's parts are recognised by
// what they are. For a house no position is compared, so the caller must already know that the
// item stands in it.
bool IsMultiPart(const cWorldItem* multi, const cWorldItem* item) {
    if (multi == nullptr || item == nullptr || item == multi) return false;
    if (IsShipMulti(static_cast<int16_t>(multi->GetId()))) {
        const int32_t s = item->serial;
        return s == static_cast<int32_t>(multi->GetMoreB()) || s == multi->morex || s == multi->morey ||
               s == multi->morez;
    }
    const uint16_t id = item->GetId();
    const bool door = worldHooks.isDoor != nullptr && worldHooks.isDoor(id);
    return door || IsSignId(id) || item->movable == kFixedInPlace;
}

// Takes the id unsigned and looks up the house flag of its slot: 0x4064 gives slot 100. Without a
// loaded multiStore nothing counts as a house.
bool ishouse(uint16_t id) {
    if ((id & kMultiIdBase) == 0) return false;
    const int32_t number = id - kMultiIdBase;
    if (number < 0 || number >= kMultiSlots) {
        LogMessage('E', __LINE__, "multi.h", "ishouse: Invalid multi num:%i\n", number);
        return false;
    }
    return multiStore != nullptr && multiStore->multis[number].house != 0;
}

bool IsHouseItem(const cWorldItem* item) { return item != nullptr && ishouse(item->GetId()); }

bool IsShipMulti(int16_t id) { return id >= 0x4000 && id <= 0x4018; }

bool IsTentMulti(int16_t id) { return id >= 0x4070 && id <= 0x4073; }

// Leaves rect untouched for a null house or a townhouse without a rectangle, so callers should
// initialise it first.
void GetHouseRect(const cWorldItem* house, cRect& rect) {
    if (house == nullptr) return;
    if (house->type == kTownhouseType) {
        if (house->townhouse != nullptr && house->townhouse->rect) rect = *house->townhouse->rect;
        return;
    }
    MultiRect(house, rect);
}

// Makes one key for the character and a second for the bank box. The result reports only the bank
// copy: false can still mean that the first key was made.
bool CreateHouseKeys(cCharacter* character, const cWorldItem* multi, uint16_t multiId) {
    if (character == nullptr || multi == nullptr || itemManager == nullptr) return false;
    uint16_t keyId = kHouseKeyId;
    const char* name = "a house key";
    if (IsTentMulti(static_cast<int16_t>(multiId))) {
        keyId = kTentKeyId;
        name = "a tent key";
    } else if (IsShipMulti(static_cast<int16_t>(multiId))) {
        keyId = kShipKeyId;
        name = "a ship key";
    }
    MakeKey(character, multi, keyId, name);
    cWorldItem* bank = character->GetBankBox(0);
    if (bank == nullptr) return false;
    cWorldItem* second = MakeKey(character, multi, keyId, name);
    if (second == nullptr) return false;
    return bank->AddItem(second, -1, -1, true);
}

void DeleteHouseKeys(const cWorldItem* multi) {
    if (multi == nullptr || itemManager == nullptr) return;
    const uint32_t serial = static_cast<uint32_t>(multi->serial);
    cAllItemsIterator all;
    for (cWorldItem* item = all.Current(); item != all.End(); all.Next(), item = all.Current())
        if (item->type == kKeyType && item->GetMore() == serial) itemManager->DeleteItem(item);
}

// Compares accounts rather than characters, so another character on the owner's account passes
// too. An owner serial that finds no character gives false.
bool IsOwnerAccount(const cWorldItem* item, const cCharacter* character) {
    if (item == nullptr || character == nullptr) return false;
    const cCharacter* owner = FindCharBySerial(item->ownSerial);
    return owner != nullptr && owner->account == character->account;
}

void InstallMultiHooks() {
    laterEntries.findHouseAt = FindHouseAt;
    laterEntries.isOwnerAccount = IsOwnerAccount;
    worldHooks.findHouseAt = FindHouseAt;
    worldHooks.findMultiAt = FindMultiAt;
    worldHooks.findBoatAt = FindBoatAt;
    worldHooks.isTentMulti = [](uint16_t id) { return IsTentMulti(static_cast<int16_t>(id)); };
}
