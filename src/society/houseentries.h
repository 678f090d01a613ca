#pragma once
// House registers, ejection, townhouse deeds and the build at a placement
// target, reached by the staff and target code through one table. Reset
// points every entry at the house code; tests put stand-ins in.
#include <cstdint>

#include "core/coord.h"

class cCharacter;
class cWorldItem;

constexpr int32_t kHouseFriend = 1;
constexpr int32_t kHouseBanned = 2;

struct cHouseEntries {
    // 1 added, 2 already on this house's register, 3 not inside the house,
    // 0 no house or no entry made.
    int32_t (*addToHouseList)(cCharacter* character, cWorldItem* house, int32_t kind);
    // False when the character had no entry.
    bool (*removeFromHouseList)(cCharacter* character, cWorldItem* house);
    // Puts a character standing inside the house just outside; false when
    // it was not inside.
    bool (*ejectFromHouse)(cWorldItem* house, cCharacter* character);
    void (*useTownhouseDeed)(int32_t slot, const cCoord& where);
    // Builds house (or boat) script number `house` at the slot's target reply.
    void (*placeHouseAtTarget)(int32_t slot, int32_t house);

    void Reset();
};

extern cHouseEntries houseEntries;
