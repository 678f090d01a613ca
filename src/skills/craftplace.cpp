/*
 * Resolves what a craft needs from a connection slot: the acting character, the clicked item, its
 * place in the backpack and a nearby station. The pack and station checks go through CraftingChar,
 * so a slot without a character fails them. Nothing is stored between calls, and each answer holds
 * just for the moment it is asked.
 */
#include "skills/craftplace.h"

#include "core/globalstate.h"
#include "core/log.h"
#include "net/SndPkg.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kStationReach = 3;
constexpr int32_t kAreaItemLimit = 66666;

// The predicate picks the kind of station, so anvil and forge share one walk; the first undeleted
// match in reach ends it.
bool StationInRange(int32_t slot, bool (*isStation)(uint16_t)) {
    const cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return false;
    cAreaItemIterator around(ch->pos);
    int32_t seen = 0;
    for (cWorldItem* item = around.Next(); item != nullptr && seen < kAreaItemLimit; item = around.Next(), ++seen) {
        if (item->deleted == 0 && isStation(item->GetId()) && InRangeOfItem(slot, item, kStationReach)) return true;
    }
    return false;
}

}  // namespace

cCharacter* CraftingChar(int32_t slot) {
    // A slot out of range returns quietly, before it can index currchar; an index without a
    // character is logged.
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

cWorldItem* ClickedMaterial(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    // The serial is read straight from the connection's receive buffer, so this must run while the
    // target reply is still in it.
    cWorldItem* item = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (item == nullptr || item->deleted != 0 || (item->movable & 0x04) != 0) return nullptr;
    return item;
}

cWorldItem* SocketBackpack(int32_t slot) {
    const cCharacter* ch = CraftingChar(slot);
    cWorldItem* pack = ch != nullptr ? ch->GetBackpack() : nullptr;
    if (pack == nullptr) SysMessage(slot, "Time to buy a backpack");
    return pack;
}

bool MaterialInPack(int32_t slot, const cWorldItem* item) {
    const cWorldItem* pack = SocketBackpack(slot);
    // SocketBackpack has already told the player, so no second message follows.
    if (pack == nullptr) return false;
    if (item != nullptr && pack->ContainsDirectly(item)) return true;
    SysMessage(slot, "You can't use material outside your backpack");
    return false;
}

bool AnvilInRange(int32_t slot) { return StationInRange(slot, IsAnvilId); }

bool ForgeInRange(int32_t slot) { return StationInRange(slot, IsForgeId); }
