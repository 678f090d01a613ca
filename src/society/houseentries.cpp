#include "society/houseentries.h"

cHouseEntries houseEntries = [] {
    cHouseEntries entries{};
    entries.Reset();
    return entries;
}();

void cHouseEntries::Reset() {
    addToHouseList = [](cCharacter*, cWorldItem*, int32_t) { return 0; };
    removeFromHouseList = [](cCharacter*, cWorldItem*) { return false; };
    ejectFromHouse = [](cWorldItem*, cCharacter*) { return false; };
    useTownhouseDeed = nullptr;
    placeHouseAtTarget = nullptr;
}
