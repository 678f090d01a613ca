#pragma once
// House registers, ejection and townhouse deeds, reached through
// one table that the house and boat code fills at start-up. Until it does,
// the register answers "no house" (0, false) and the two player actions are
// unset, so their callers answer that they are not available.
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
    // Null until built.
    void (*useTownhouseDeed)(int32_t slot, const cCoord& where);
    // Builds house (or boat) script number `house` at the slot's target reply.
    void (*placeHouseAtTarget)(int32_t slot, int32_t house);

    void Reset();
};

extern cHouseEntries houseEntries;
