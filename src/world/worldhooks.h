#pragma once
// Calls the object store makes into the subsystems above it: telling clients
// that an object is gone, spawn-region counts and timed effects. Each owning
// subsystem installs its function at start-up; while one is not installed,
// the store has nobody to tell (no clients, no spawn regions, no effect
// queue).
#include <cstdint>

struct cCoord;
class cWorldItem;
class cCharacter;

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
    // Messages, music, light and effects for a player (the senders).
    void (*sysMessageColored)(int32_t slot, uint16_t colour, const char* text) = nullptr;
    void (*playRegionMusic)(int32_t slot) = nullptr;
    void (*sendLightLevel)(int32_t slot) = nullptr;
    void (*staticEffect)(const cCharacter* character, uint16_t effect, uint8_t speed, uint8_t loop) = nullptr;
    void (*soundEffect)(const cCharacter* character, uint16_t sound) = nullptr;
    // Moving a character with the clients' redraw; while unset, the move
    // only files the character at its new place.
    void (*moveCharToCoord)(cCharacter* character, const cCoord& to) = nullptr;
};

extern cWorldHooks worldHooks;
