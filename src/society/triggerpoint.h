#pragma once
// Where a trigger wants the objects it creates: the item and NPC trigger
// interpreters set it to the triggering character's position (x and y plus
// one) or the triggering item's own position before a creation command and
// clear it afterwards. An x of 0 means not set.
#include <cstdint>

extern int32_t triggerPlaceX;
extern int32_t triggerPlaceY;
extern int8_t triggerPlaceZ;

inline bool TriggerPlacementSet() { return triggerPlaceX != 0; }
