/*
 * Tears down a house for its owner or a GM and gives back a deed. DemolishHouse creates the deed
 * first, then packs up the player vendors, deletes the items lying on the property, the keys and
 * at last the house itself, and sets the character down on the ground. Both area walks collect
 * their finds in a vector and delete only afterwards, so nothing is removed from under a running
 * iterator.
 */
#include <cstdio>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "map/heights.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "society/houseregister.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kAreaWalkLimit = 66666;
constexpr uint16_t kVendorDeedId = 0x14F0;
constexpr int32_t kVendorDeedType = 217;
constexpr int32_t kVendorDeedValue = 2000;

// Text beyond 255 characters is cut off by snprintf. The arguments must match the format as for
// printf.
template <typename... Args>
void Tell(int32_t slot, const char* format, Args... args) {
    char text[256];
    snprintf(text, sizeof text, format, args...);
    SysMessage(slot, text);
}

// The rectangle covers only x and y, so height plays no part: upper floors count as property too,
// but other planes do not.
bool OnProperty(const cRect& rect, const cCoord& at, uint8_t plane) {
    return at.plane == plane && rect.Contains(at.x, at.y);
}

void PackUpVendors(int32_t slot, cCharacter* demolisher, const cWorldItem* house, const cRect& rect) {
    std::vector<cCharacter*> vendors;
    cAreaCharIterator near(house->pos);
    for (int32_t n = 0; n < kAreaWalkLimit; ++n) {
        cCharacter* ch = near.Next();
        if (ch == nullptr) break;
        if (ch->IsPlayerVendor() && OnProperty(rect, ch->pos, house->pos.plane)) vendors.push_back(ch);
    }
    for (cCharacter* vendor : vendors) {
        char name[kItemNameBufferSize];
        snprintf(name, sizeof name, "A vendor deed for %s", vendor->name);
        cWorldItem* deed = itemManager->SpawnItem(demolisher, 1, name, false, kVendorDeedId, 0, true);
        if (deed != nullptr) {
            deed->type = kVendorDeedType;
            deed->value = kVendorDeedValue;
            deed->Refresh();
        }
        // The vendor's name is read here, so the message has to come before DeleteChar.
        Tell(slot, "Packed up vendor %s.", vendor->name);
        charManager->DeleteChar(vendor);
    }
}

}  // namespace

void RedeedHouse(int32_t slot, cWorldItem*) { SysMessage(slot, "Sorry, redeeding is not yet implemented!"); }

void DemolishHouse(int32_t slot, cWorldItem* house) {
    if (house == nullptr) {
        LOG('E', "Invalid house to deed");
        return;
    }
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount) || charManager == nullptr) return;
    cCharacter* ch = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    // Townhouses branch off before the ownership check and never reach the demolition below.
    if (house->type == kTownhouseType) {
        RedeedHouse(slot, house);
        return;
    }
    if (!ch->IsOwnerOf(house) && !ch->HasGMRights()) return;
    cRect rect;
    // Taken while the house still exists, as both the vendor and the item sweep need it.
    MultiRect(house, rect);
    // Nothing has been destroyed yet, so if no deed can be made the house stays as it was.
    cWorldItem* deed = itemManager->SpawnItemInPack(slot, house->morex, false);
    if (deed == nullptr) return;
    Tell(slot, "Demolishing House %s", house->name);
    Tell(slot, "Converted into a %s.", deed->name);
    PackUpVendors(slot, ch, house, rect);

    // Only what lies on the floor: contents go with their containers.
    std::vector<cWorldItem*> doomed;
    cAreaItemIterator near(house->pos);
    for (int32_t n = 0; n < kAreaWalkLimit; ++n) {
        cWorldItem* item = near.Next();
        if (item == nullptr) break;
        // The house is kept out of the list because DeleteHouseKeys still needs it; it is deleted
        // last.
        if (item != house && item->contSerial == -1 && OnProperty(rect, item->pos, house->pos.plane))
            doomed.push_back(item);
    }
    for (cWorldItem* item : doomed) itemManager->DeleteItem(item);
    DeleteHouseKeys(house);
    SysMessage(slot, "All house items and keys removed.");
    itemManager->DeleteItem(house);

    // The floor may have gone with the house, so the character takes the map's height at his spot.
    // The old position is kept for the redraw.
    const cCoord previous = ch->pos;
    ch->pos.z = MapElevation(static_cast<int16_t>(ch->pos.x), static_cast<int16_t>(ch->pos.y));
    ch->dispZ = ch->pos.z;
    TeleportRedraw(ch, previous, false);
}
