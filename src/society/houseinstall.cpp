/*
 * Fills the function pointers that lower layers call for house matters with the functions of the
 * house code.
 */
#include "core/globalstate.h"
#include "gm/targeting.h"
#include "net/entries.h"
#include "net/login.h"
#include "net/prompts.h"
#include "server/Timing.h"
#include "society/houseregister.h"
#include "society/houses.h"
#include "world/chars.h"
#include "world/worldhooks.h"

void InstallHouseHooks() {
    // A null character gets kind 0, the same answer as one who is not on the register.
    laterEntries.getHouseListKind = [](const cWorldItem* house, const cCharacter* character) -> int32_t {
        return character != nullptr ? GetHouseListKind(house, character->serial) : 0;
    };
    worldHooks.getHouseListKind = GetHouseListKind;
    worldHooks.refreshHouse = RefreshHouse;
    worldHooks.loadTownhouse = LoadTownhouse;
    passEntries.checkHouseDecay = [] { CheckHouseDecay(); };
    enterWorldEntries.ejectFromForeignHouse = EjectFromForeignHouse;
    promptEntries.inOwnHouse = InOwnHouse;
    // The house number is read from addx when the target is answered.
    SetTargetCallback(kPlainPlacementTarget, [](const TargetContext& t) {
        PlaceHouseAtTarget(t.slot, addx[static_cast<uint32_t>(t.slot)]);
    });
}
