#pragma once
// Spawn regions from "spawn.scp": rectangles kept populated with NPCs and
// items drawn from their lists, each counting the living things it made; and
// the full respawn, one creation per main-loop pass.
#include <cstdint>
#include <vector>

#include "world/itemstuff.h"

constexpr int32_t kSpawnListSize = 512;
// Predefined spawns pulled in by regions count under 1000000 + their place
// among the region scripts' spawn keys.
constexpr int32_t kPredefinedSpawnBase = 1000000;

struct cSpawnRegion {
    int32_t number = 0;
    int32_t npcLists[kSpawnListSize] = {};
    int32_t npcs[kSpawnListSize] = {};
    int32_t itemLists[kSpawnListSize] = {};
    int32_t itemListCount = 0;
    int32_t npcCount = 0;
    int32_t npcListCount = 0;
    int32_t maximum = 0;
    int32_t current = 0;
    int32_t minTime = 0;
    int32_t maxTime = 0;
    uint32_t nextSpawn = 0;
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

extern std::vector<cSpawnRegion> spawnRegions;

// Rebuilds the whole list: the numbered "REGIONSPAWN" sections, then the
// predefined spawns the regions pull in, each on its region's rectangle; the
// counts are then taken from the objects carrying each number. The live list
// is replaced only when "spawn.scp" could be read.
bool LoadSpawnRegions();
// The regions, then the spawn list that depends on their spawn keys; what
// the reload commands call.
bool ReloadRegionsAndSpawns();
// Appends the section "PREDEFINED_SPAWN <name>" under `number`; false when
// the section is missing.
bool LoadPredefinedSpawn(const char* name, int32_t number);
cSpawnRegion* FindSpawnRegion(int32_t number);
int32_t SpawnRegionCount();
// False when no record has the number.
bool SpawnRegionAddOne(int32_t number);
void SpawnRegionRemoveOne(int32_t number);
int32_t SpawnRegionFreeSlots(const cSpawnRegion* record);
bool SpawnRegionSpawnOne(cSpawnRegion* record);
void SpawnRegionFill(cSpawnRegion* record, int32_t n);
int32_t SpawnRegionFillAll();
// The timed check of the world pass: at most one thing made.
bool CheckSpawnRegions();
bool FindSpawnSpot(const cSpawnRegion* record, int32_t& x, int32_t& y, int8_t& z);
// Counts every record anew from the characters and items carrying its number.
void RecountSpawnRegions();
// Points the object store's spawn-region calls here. Start-up calls it.
void InstallSpawnRegionHooks();

// The full respawn: the spawn regions, then every spawner lying in the world.
class cRespawn {
public:
    // Broadcasts the start and begins at the first record and the first item.
    void Start();
    void Step();
    bool IsActive() const { return active_ != 0; }

private:
    uint8_t active_ = 0;
    int32_t index_ = 0;
    cAllItemsIterator cursor_;
    // Times the spawner under the cursor was served; it gets at most its
    // AMOUNT, so one whose NPCs are never counted cannot hold the walk.
    int32_t served_ = 0;
};

extern cRespawn respawn;
