#pragma once
// Calls the object store makes into the subsystems above it: telling clients
// that an object is gone, spawn-region counts and timed effects. Each owning
// subsystem installs its function at start-up; while one is not installed,
// the store has nobody to tell (no clients, no spawn regions, no effect
// queue).
#include <cstdint>

class cWorldItem;
class cCharacter;
struct cCoord;

struct cWorldHooks {
    // Delete-object notice to the clients (all, or only those near it).
    void (*removeItemFromView)(const cWorldItem* item, bool nearbyOnly) = nullptr;
    void (*removeCharFromView)(const cCharacter* character, bool nearbyOnly) = nullptr;
    // One object made by spawn region `region` is gone.
    void (*spawnRegionRemoveOne)(int32_t region) = nullptr;
    // Timed effects: expire those aimed at a character; keep room for n entries.
    void (*expireEffectsFor)(const cCharacter* character) = nullptr;
    bool (*reserveEffects)(int32_t n) = nullptr;
    bool (*growEffects)(int32_t n) = nullptr;

    // The world files. Unset, each is the neutral answer: no spawn region
    // (false), no effects to switch, nobody to tell, no multi, region 255.
    // A loaded object belongs to spawn region `region`: false when no such
    // region exists, else its count is raised by one.
    bool (*spawnRegionAddOne)(int32_t region) = nullptr;
    // Take back / re-apply every running timed effect around a save.
    void (*tmpEffectsOffAll)() = nullptr;
    void (*tmpEffectsOnAll)() = nullptr;
    void (*updateNotoriety)(cCharacter* character) = nullptr;
    // The multi covering a position, or null.
    cWorldItem* (*findMultiAt)(const cCoord& where) = nullptr;
    bool (*itemVisibleToSocket)(int32_t slot, const cWorldItem* item) = nullptr;
    void (*sendItem)(int32_t slot, cWorldItem* item) = nullptr;
    // Speech to every playing client except `excludedSlot`.
    void (*sendBroadcast)(const char* text, int32_t excludedSlot) = nullptr;
    // Region number of a position.
    uint8_t (*findRegion)(int32_t x, int32_t y) = nullptr;
    // Effective value of a skill from its base value and the stats; unset,
    // the base value itself.
    void (*updateSkillLevel)(cCharacter* character, int32_t skill) = nullptr;
};

extern cWorldHooks worldHooks;
