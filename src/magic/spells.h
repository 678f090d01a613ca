#pragma once
// The older spell table: one fixed record per spell number, read from
// "spells.scp", and the definition handles through which a cast reaches its
// record. Spell numbers run 0..69; 0 has a record but never a handle.
#include <cstdint>

#include "core/CArray.h"

constexpr uint32_t kSpellSlots = 70;
constexpr uint32_t kMantraSize = 28;   // 27 characters and the terminator
constexpr uint32_t kSpellPromptSize = 100;

struct SpellInfo {
    int32_t enabled;
    int32_t circle;
    int32_t mana;
    int32_t loskill;
    int32_t hiskill;
    int32_t sclo;
    int32_t schi;
    char mantra[kMantraSize];
    int32_t action;
    int32_t delay;
    int32_t ginseng;
    int32_t moss;
    int32_t drake;
    int32_t pearl;
    int32_t silk;
    int32_t ash;
    int32_t shade;
    int32_t garlic;
    char strToSay[kSpellPromptSize];  // the target prompt
    int32_t reflect;
    uint8_t runic;
};

// The spell number, its record and a spare word.
struct SpellDefinition {
    int32_t number;
    SpellInfo* info;
    int32_t spare;
};

extern CArray<SpellInfo, kSpellSlots> spells;
extern CArray<SpellDefinition*, kSpellSlots> spp;

// Reads "spells.scp" into a fresh table and rebuilds the handles of 1..69.
// A file that cannot be opened leaves the table as it was; the handles are
// rebuilt either way. Returns true.
bool LoadSpells();
// Frees the handles (shutdown, tests).
void FreeSpellHandles();
