/*
 * Opens and shuts doors by arithmetic on their graphics: a family is 16 graphics in a row, with
 * even offsets from the base shut and the odd one after each open. UseDoor finds the family, asks
 * DoorIsBlocked, swaps the graphic, plays the sound, starts the close effect when opening, and
 * moves the door by its kSwing entry. The target square must be worked out before the swap,
 * because SwingTarget reads the door's present graphic.
 */
#include "server/doors.h"

#include "core/globalstate.h"
#include "core/log.h"
#include "net/SndPkg.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

namespace {

// Each entry claims the 16 graphics from its base on. Ranges must not overlap, since FamilyOf
// returns the first match.
constexpr uint16_t kDoorFamilies[] = {0x0675, 0x0685, 0x0695, 0x06A5, 0x06B5, 0x06C5, 0x06D5, 0x06E5, 0x0839,
                                      0x084C, 0x0866, 0x00E8, 0x0314, 0x0324, 0x0334, 0x0344, 0x0354};
constexpr int32_t kDoorReach = 2;
constexpr int32_t kDoorCloseEffect = 13;
constexpr int32_t kCellScanLimit = 66666;

// Each even entry of kSwing is undone by the odd one after it: kind 0 moves by (-1, 1) and kind 1
// by (1, -1). This is what brings a door back to its own square when it shuts.
struct Swing {
    int8_t dx, dy;
};
// By the door's kind before the change.
constexpr Swing kSwing[16] = {{-1, 1}, {1, -1}, {1, 1},  {-1, -1}, {-1, 0}, {1, 0}, {1, -1}, {-1, 1},
                              {1, 1},  {-1, -1}, {1, -1}, {-1, 1}, {0, 0},  {0, 0}, {0, -1}, {0, 1}};

struct DoorSound {
    uint16_t from, to, opening, closing;
};
// A range may cover several families. The family at 0x00E8 lies in none of them, so its doors move
// without a sound.
constexpr DoorSound kSounds[] = {
    {0x0695, 0x06C4, 0xEA, 0xF1}, {0x06D5, 0x06F4, 0xEA, 0xF1}, {0x0839, 0x0848, 0xEB, 0xF2},
    {0x084C, 0x085B, 0xEB, 0xF2}, {0x0866, 0x0875, 0xEB, 0xF2}, {0x0675, 0x0694, 0xEC, 0xF3},
    {0x06C5, 0x06D4, 0xEC, 0xF3}, {0x0314, 0x0365, 0xED, 0xF4},
};

// The family's base graphic, 0 for none.
uint16_t FamilyOf(uint16_t graphic) {
    for (uint16_t base : kDoorFamilies)
        if (graphic >= base && graphic <= base + 15) return base;
    return 0;
}

void Tell(int32_t slot, const char* text) {
    if (slot >= 0) SysMessage(slot, text);
}

void PlayDoorSound(const cWorldItem* door, uint16_t graphic, bool opening) {
    for (const DoorSound& s : kSounds)
        if (graphic >= s.from && graphic <= s.to) ItemSoundEffect(door, opening ? s.opening : s.closing);
}

bool StandsInTheWay(const cCharacter* c, const cCoord& at) {
    // Height is not compared: x, y and plane alone decide.
    if (c->pos.x != at.x || c->pos.y != at.y || c->pos.plane != at.plane) return false;
    if (c->dead || c->doppelganger == -1) return false;
    return c->npc != 0 || c->GetSocket() >= 0;
}

// Where the door swings to from its present kind.
cCoord SwingTarget(const cWorldItem* door, uint16_t base) {
    // The base must come from the door's present graphic, which keeps the index within 0 to 15.
    // For 0x0676 in family 0x0675 the kind is 1.
    const Swing s = kSwing[door->GetId() - base];
    cCoord to = door->pos;
    to.x = static_cast<uint16_t>(to.x + s.dx);
    to.y = static_cast<uint16_t>(to.y + s.dy);
    return to;
}

void RefreshHouseOf(int32_t slot, const cWorldItem* door) {
    // Uses slot as an index, so callers must pass 0 or more; UseDoor checks this.
    cCharacter* user = charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    if (user == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    if (worldHooks.findHouseAt == nullptr) return;
    cWorldItem* house = worldHooks.findHouseAt(door->pos);
    if (house == nullptr) return;
    const bool friendOf =
        worldHooks.getHouseListKind != nullptr && worldHooks.getHouseListKind(house, user->serial) == 1;
    if ((friendOf || house->ownSerial == user->serial) && worldHooks.refreshHouse != nullptr)
        worldHooks.refreshHouse(slot, user, house);
}

}  // namespace

bool IsDoor(uint16_t graphic) { return FamilyOf(graphic) != 0; }

uint16_t DoorCounterpart(uint16_t graphic) {
    const uint16_t base = FamilyOf(graphic);
    if (base == 0) return graphic;
    // Parity is taken from the offset, not the graphic, because some bases are odd: 0x0675 has
    // offset 0 and gives 0x0676, which has offset 1 and gives 0x0675 again.
    return static_cast<uint16_t>(((graphic - base) & 1) != 0 ? graphic - 1 : graphic + 1);
}

bool DoorIsBlocked(const cWorldItem* door) {
    if (door == nullptr) return false;
    const uint16_t base = FamilyOf(door->GetId());
    if (base == 0) return false;
    const cCoord to = SwingTarget(door, base);
    cMapRegionIterator cell(to.x, to.y, 0);
    // The iterator can also yield characters beside the target square, hence the exact test on
    // each one. The limit bounds the walk.
    for (int32_t k = 0; k < kCellScanLimit; ++k) {
        const cCharacter* c = cell.NextChar();
        if (c == nullptr) break;
        if (StandsInTheWay(c, to)) return true;
    }
    return false;
}

void UseDoor(int32_t slot, cWorldItem* door) {
    if (door == nullptr) return;
    if (slot >= 0 && !InRangeOfItem(slot, door, kDoorReach)) {
        SysMessage(slot, "You cannot reach the handle from here");
        return;
    }
    const uint16_t graphic = door->GetId();
    const uint16_t base = FamilyOf(graphic);
    if (base == 0) {
        Tell(slot, "This doesnt seem to be a valid door type. Contact a GM.");
        return;
    }
    if (DoorIsBlocked(door)) {
        Tell(slot, "There is something in the way!");
        return;
    }
    // A shut 0x0675 at (100, 200) becomes 0x0676 at (99, 201). Used again, it moves by (1, -1) and
    // is back at (100, 200).
    const cCoord to = SwingTarget(door, base);
    door->SetId(DoorCounterpart(graphic));
    if (((graphic - base) & 1) != 0) {
        PlayDoorSound(door, graphic, false);
        door->doorOpen = 0;
    } else {
        PlayDoorSound(door, graphic, true);
        cCharacter* user =
            slot >= 0 && charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
        // With a known user the close effect is tied to him as well; a door opened by slot -1 gets
        // one of its own.
        if (user != nullptr)
            AddItemTmpEffect(user, door, kDoorCloseEffect, 0, 0, 0);
        else
            AddItemTmpEffect(door, kDoorCloseEffect, 0, 0, 0);
    }
    door->MoveTo(to.x, to.y, to.z);
    door->Refresh();
    if (slot >= 0) RefreshHouseOf(slot, door);
}

void InstallDoorHooks() {
    worldHooks.isDoor = IsDoor;
    worldHooks.useDoor = UseDoor;
}
