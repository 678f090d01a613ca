#pragma once
// Durability changes that trigger commands make to a tool or material: the
// hit points within the maximum, and the maximum itself.
#include <cstdint>

#include "society/triggers.h"

// Adds amount to the item's HP (held at MAXHP) when a 1..100 roll is within
// chance (100 when 0 or less), tells the player by the item's name and takes
// the item away when nothing is left of it.
void TriggerChangeDurability(TriggerRun& run, cWorldItem* item, const char* name, int32_t amount, int32_t chance);

// The texts that differ between the maximum-durability commands.
struct cMaxDurabilityTexts {
    const char* cannot;     // MAXHP 0 or less
    const char* weakened;   // negative amount, no failure text
    const char* destroyed;  // MAXHP reached 0
};
void TriggerChangeMaxDurability(TriggerRun& run, cWorldItem* item, const char* name, int32_t amount, int32_t chance,
                                const cMaxDurabilityTexts& texts);
