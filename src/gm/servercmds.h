#pragma once
// Staff commands that run the server from inside the game: shutting down
// and pausing, reloading settings and scripts, global switches, the game
// clock, the light levels and the season.
#include <cstdint>

// The longest delay a wrap-aware deadline can hold.
constexpr uint32_t kLongestDeadlineMs = 0x7FFFFFFFu;

// The work these commands reach; start-up values are the real services,
// tests put spies in.
struct cServerCommandEntries {
    cServerCommandEntries();
    void (*sleepMs)(uint32_t ms);
    void (*loadServerSettings)();
    void (*loadServerDefaults)();
    void (*loadTitles)();
    bool (*reloadRegionsAndSpawns)();
    bool (*loadSpawnRegions)();
    bool (*loadSpells)();
    bool (*loadMetaGm)();
    bool (*loadSkills)();
    bool (*loadTeleporters)();
    void (*loadHostsDeny)();
};
extern cServerCommandEntries serverCommandEntries;

void command_shutdown(int32_t slot);
void command_serversleep(int32_t slot);
void command_reloadserver(int32_t slot);
void command_loaddefaults(int32_t slot);
void command_reloadcachedscripts(int32_t slot);
void command_readspawnregions(int32_t slot);
void command_pdump(int32_t slot);
void command_makeplayerposfile(int32_t slot);
void command_readini(int32_t slot);
void command_guardson(int32_t slot);
void command_guardsoff(int32_t slot);
void command_minecheck(int32_t slot);
void command_restock(int32_t slot);
void command_restockall(int32_t slot);
void command_setshoprestockrate(int32_t slot);
void command_dry(int32_t slot);
void command_showtime(int32_t slot);
void command_settime(int32_t slot);
void command_secondsperuominute(int32_t slot);
void command_light(int32_t slot);
void command_brightlight(int32_t slot);
void command_darklight(int32_t slot);
void command_dungeonlight(int32_t slot);
void command_eclipse(int32_t slot);
void command_setseason(int32_t slot);
void command_wanim(int32_t slot);
