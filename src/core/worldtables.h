#pragma once
// World-wide fixed tables: regions, escort destinations, clearance templates,
// command tokens, jail cells, moongates and the lightning animation. Their
// contents belong to the code that fills them.
#include <cstdint>

#include "core/CArray.h"
#include "core/coord.h"

class cCharacter;

// The serial hash tables (itemsp .. owns) and their bucket type belong to the
// object store: world/pointer.h.

// One region of the world, by region number.
struct cRegion {
    char name[52];
    int32_t musicList;
    char guardOwner[50];
    uint8_t spare[2];
    int32_t guardNpcs[10];
    int32_t sellValue[256];
    int32_t buyValue[256];
    int32_t randomValueLow[256];
    int32_t randomValueHigh[256];
    int32_t dungeonLightLevel;  // -2: not set, the world settings apply
    int32_t brightLightLevel;
    int32_t darkLightLevel;
    int32_t fixedLightLevel;
    int32_t currentLightLevel;
    uint8_t dungeon;
    uint8_t arena;
    cCoord arenaExit;
    uint8_t flags;   // 0x01 guarded, 0x40 magic damage
    uint8_t flags2;  // 0x01 runebooks work
    uint8_t spellsAllowed[300];

    // The values a load gives a region before its section is read; every
    // other field is 0.
    void Reset();
    // The spell number is taken modulo 256; a mode above 1 is refused.
    void SetSpellAllowed(int32_t spell, uint8_t mode);
    bool Guarded() const { return (flags & 0x01) != 0; }
    // Restores a character beaten in this arena and puts it at the exit.
    void ArenaExit(cCharacter* character) const;
};

// A jail cell: where its prisoner stood before, the cell itself, and whether
// it is taken. Cells 1 to 10 are used.
struct cJailCell {
    cCoord formerPosition;
    cCoord cell;
    uint8_t occupied;
};

using GateRow = CArray<int32_t, 2>;
using GateZRow = CArray<int8_t, 2>;
using ClearanceRow = CArray<int32_t, 7>;
constexpr uint32_t kMaxCommandTokens = 40;

extern CArray<int32_t, 3> boltAnimation;
extern CArray<GateRow, 100> gatex;
extern CArray<GateRow, 100> gatey;
extern CArray<GateZRow, 100> gatez;
extern CArray<cRegion, 256> region;
extern CArray<ClearanceRow, 256> metagm;
extern CArray<char*, kMaxCommandTokens> comm;
extern int32_t tokencount;
extern CArray<int32_t, 256> validEscortRegion;
extern int32_t escortRegionCount;  // entries of validEscortRegion in use
extern CArray<cJailCell, 11> jails;
extern CArray<int32_t, 50> layers;

// Appends a token of the command line being taken apart; a token beyond the
// 40th is reported under `comm`, dropped (false) and never lands in another entry.
bool AddCommandToken(char* token);
void ClearCommandTokens();
