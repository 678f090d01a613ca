#pragma once
// The regions of the world from "regions.scp": the region records, the
// rectangles that place them on the map, the insta-logout rectangles and the
// escort destinations; the region of a point and what a player is told on
// crossing into another region; the fixed jail cells.
#include <cstdint>
#include <string>
#include <vector>

#include "core/CArray.h"
#include "core/coord.h"

class cCharacter;

constexpr uint32_t kMaxLocations = 4000;
constexpr uint32_t kMaxLogouts = 1024;
constexpr uint8_t kNoRegion = 255;
constexpr uint16_t kRegionMessageColour = 55;

// One rectangle of a region, borders included.
struct cLocationRect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    uint8_t region = 0;
    bool operator==(const cLocationRect&) const = default;
};

// One rectangle where a player may log out at once, borders included.
struct cLogoutRect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    bool operator==(const cLogoutRect&) const = default;
};

// A predefined spawn that a region pulls in with its SPAWN key, in the order
// the loader met them. It is placed on the last rectangle completed before
// the key.
struct cRegionSpawnRef {
    uint8_t region = 0;
    std::string name;  // of the "PREDEFINED_SPAWN <name>" section of spawn.scp
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

extern CArray<cLocationRect, kMaxLocations> location;
extern int32_t locationCount;
// Reported as "logout"; the C library already has a function of that name.
extern CArray<cLogoutRect, kMaxLogouts> logoutRects;
extern int32_t logoutCount;
extern std::vector<cRegionSpawnRef> regionSpawns;

// Reads "regions.scp" into the region records, the rectangles, the escort
// destinations and the spawn references. Every load starts from empty tables;
// when the script cannot be read the live tables stay as they were (false).
bool LoadRegions();

// The region of the first rectangle, in load order, holding the point; 255
// when none does.
uint8_t FindRegion(int32_t x, int32_t y);

// True inside one of the insta-logout rectangles.
bool InInstaLogoutArea(const cCoord& where);

// After a move: tells the player what region it left and entered and whether
// guards protect it, then sends the region's music and light.
void CheckRegionChange(cCharacter* character);

// The ten fixed jail cells, all free, on plane 0 at z 0.
constexpr uint32_t kJailCells = 10;
struct cJailCellPlace {
    uint16_t x;
    uint16_t y;
};
inline constexpr cJailCellPlace kJailCellPlaces[kJailCells + 1] = {
    {0, 0},       {5276, 1164}, {5286, 1164}, {5296, 1164}, {5306, 1164}, {5276, 1174},
    {5286, 1174}, {5296, 1174}, {5306, 1174}, {5283, 1184}, {5304, 1184},
};
void InitJails();
