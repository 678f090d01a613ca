/*
 * Turns a townhouse deed into a claimed home. LoadTownhouse reads the house's rectangle, doors and
 * sign from the deed's script section into a record, which a map owns by item serial while
 * item->townhouse merely points to it. UseTownhouseDeed checks the deed, the spot and the doors
 * before it changes the item into the house, so a refused placement leaves the deed in the pack.
 */
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "net/SndPkg.h"
#include "society/houses.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Bounds the reading of a section whose closing brace is missing.
constexpr int32_t kTownhouseLines = 49;
constexpr int32_t kTownhouseSignType = 203;

// The records, owned here by the serial of the item that holds one.
std::unordered_map<int32_t, std::unique_ptr<cTownhouse>>& Records() {
    static std::unordered_map<int32_t, std::unique_ptr<cTownhouse>> records;
    return records;
}

// The script positions are placed on the owner's plane, so one section can serve on any plane.
cCoord OnPlane(const cCoord& at, uint8_t plane) { return cCoord(at.x, at.y, at.z, plane); }

}  // namespace

bool LoadTownhouse(cWorldItem* item) {
    if (item == nullptr) return false;
    cScript* script = scriptSlots[SLOT_TOWNHOUSE];
    if (script == nullptr) return false;
    script->Open();
    if (!script->FindNumberedSection("TOWNHOUSE", item->morex)) {
        script->Close();
        return false;
    }
    auto record = std::make_unique<cTownhouse>();
    std::unique_ptr<cRect> rect;
    std::unique_ptr<cCoord> door1, door2, sign;
    for (int32_t n = 0; n < kTownhouseLines; ++n) {
        script->ReadTokenValue();
        if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        if (script->GetRect("RECT", rect) || script->GetPosition("DOOR1", door1) ||
            script->GetPosition("DOOR2", door2) || script->GetPosition("SIGN", sign))
            continue;
    }
    script->Close();
    // Fields the section lacks stay unset in the record, and loading still succeeds;
    // UseTownhouseDeed tests for those it needs.
    if (rect) record->rect = *rect;
    if (door1) record->door1 = *door1;
    if (door2) record->door2 = *door2;
    if (sign) record->sign = *sign;
    // The pointer is taken before the move, which hands over ownership but leaves the record's
    // address unchanged. Loading again for the same serial frees the older record.
    item->townhouse = record.get();
    Records()[item->serial] = std::move(record);
    return true;
}

void UseTownhouseDeed(int32_t slot, const cCoord& where) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    cCharacter* owner = charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    if (owner == nullptr) return;
    cWorldItem* deed = FindItemBySerial(owner->lastUsedItem);
    if (deed == nullptr || deed->deleted || deed->type != kTownhouseDeedType) return;
    // The cursor outlives the use: the deed may have changed hands since.
    const cWorldItem* pack = owner->GetBackpack();
    if (pack == nullptr || !pack->Contains(deed)) return;
    if (deed->townhouse == nullptr && !LoadTownhouse(deed)) {
        SysMessage(slot, "You have been betrayed! This deed will never work!");
        return;
    }
    const cTownhouse& info = *deed->townhouse;
    // Rectangle, first door and sign must be in the script; the second door is optional.
    if (!info.rect || !info.door1 || !info.sign) return;
    if (!info.rect->Contains(where.x, where.y)) {
        SysMessage(slot, "You have to place the deed inside your new home!");
        return;
    }
    const uint8_t plane = owner->pos.plane;
    // A door that is not found at its scripted position is reported to the player as open. The
    // second counts only if the script names one.
    cWorldItem* front = FindDoorOrSign(OnPlane(*info.door1, plane), 1);
    cWorldItem* back = info.door2 ? FindDoorOrSign(OnPlane(*info.door2, plane), 1) : nullptr;
    if (front == nullptr || (info.door2 && back == nullptr)) {
        SysMessage(slot, "Please close the door!");
        return;
    }

    // The deed item itself becomes the house and keeps its serial, so its record stays valid. A
    // container serial of -1 takes it out of the pack and into the world.
    deed->type = kTownhouseType;
    deed->movable = 2;
    deed->visible = 2;
    deed->SetOwnSerial(owner->serial);
    deed->pos = cCoord(where.x, where.y, where.z, plane);
    deed->SetContSerial(-1);
    deed->Refresh();

    CreateHouseKeys(owner, deed, deed->GetId());
    // Doors and sign are tied to the house by carrying its serial in their more value. A missing
    // sign does not stop the placement.
    const uint32_t serial = static_cast<uint32_t>(deed->serial);
    front->SetMore(serial);
    if (back != nullptr) back->SetMore(serial);
    if (cWorldItem* sign = FindDoorOrSign(OnPlane(*info.sign, plane), 2)) {
        sign->SetMore(serial);
        sign->SetOwnSerial(owner->serial);
        sign->type = kTownhouseSignType;
        sign->morex = 4;
    }
    SysMessage(slot, "Welcome to your new home!");
}
