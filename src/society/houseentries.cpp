/*
 * Creates the shared table of house functions through a lambda that runs Reset, so its initial
 * value holds no null pointers.
 */
#include "society/houseentries.h"

#include "society/houseregister.h"
#include "society/houses.h"

cHouseEntries houseEntries = [] {
    cHouseEntries entries{};
    entries.Reset();
    return entries;
}();

void cHouseEntries::Reset() {
    addToHouseList = AddToHouseList;
    removeFromHouseList = RemoveFromHouseList;
    ejectFromHouse = EjectFromHouse;
    useTownhouseDeed = UseTownhouseDeed;
    placeHouseAtTarget = PlaceHouseAtTarget;
}
