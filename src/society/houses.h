#pragma once
// Houses and ships built from deeds: the house.scp entry a deed names, the
// placement cursor and the build when the client answers, and townhouses
// taken over inside an existing town building.
#include <cstdint>
#include <string>
#include <vector>

#include "core/coord.h"

class cWorldItem;

// The target number a placement cursor carries; as 16 bits it reads as 0.
constexpr int32_t kPlacementTarget = 0x00010000;
constexpr int32_t kPlainPlacementTarget = 245;
constexpr int32_t kTownhouseDeedType = 222;
// A placement target farther from the placer than this is refused.
constexpr int32_t kPlacementReach = 18;
// HOUSE_ITEM lines past this many in one entry are ignored.
constexpr size_t kHouseItemLimit = 896;

// One "HOUSE %d" section of house.scp.
struct cHouseEntry {
    int32_t id = 0;
    int32_t lockDownMax = 100;
    int32_t secureMax = 2;
    int32_t spaceX = 0;
    int32_t spaceY = 0;
    int32_t charX = 0;
    int32_t charY = 0;
    int32_t charZ = 8;
    bool placeGiven = false;  // a CHARX, CHARY or CHARZ line was read
    int32_t itemsDecay = 0;
    int32_t houseDeed = 0;
    std::vector<int32_t> houseItems;
    bool boat = false;
    bool noRealMulti = false;
    bool noKey = false;
    bool named = false;
    std::string name;
};

// The value of an ID line: hexadecimal digits, any other character shifts
// without adding, a leading "-" negates.
int32_t HouseIdValue(const char* text);
// 1 read, 0 no such section, -1 a bad entry (logged).
int32_t ReadHouseEntry(int32_t number, cHouseEntry& entry);

// Mode 1 sends the cursor, mode 2 builds at the target in the slot's
// receive buffer.
void PlaceHouse(int32_t slot, int32_t houseNumber, int32_t mode);
// The deed the slot's character just double-clicked names the house.
void PlaceHouseStart(int32_t slot, int32_t houseNumber);
void PlaceHouseAtTarget(int32_t slot, int32_t houseNumber);
// The deed a placement cursor was sent for, -1 none.
int32_t PlacementDeed(int32_t slot);

// The townhouse record of the item's MOREX; false when the section is missing.
bool LoadTownhouse(cWorldItem* item);
void UseTownhouseDeed(int32_t slot, const cCoord& where);
