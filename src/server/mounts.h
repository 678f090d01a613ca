#pragma once
// Riding: a creature becomes a mount item worn on layer 25 while it stays
// parked beside its rider, marked as ridden; dismounting gives the same
// creature back, or makes a new one of its kind when it is gone. The
// human-body test and the war mode switch are kept beside them.
#include <cstdint>

class cCharacter;
class cWorldItem;

constexpr uint8_t kRidingLayer = 25;

// The mount item's graphic for a creature ridden by a client of the given
// dimension (2 or 3).
uint16_t MountGraphicFor(const cCharacter* creature, uint8_t clientDimension);
// The NPC number of "npc.scp" that rebuilds a lost creature from its mount
// item's graphic and colour; 0 when the graphic has none.
int32_t NpcNumberForMount(uint16_t graphic, uint16_t colour);

// The slot's character mounts the creature.
void MountCreature(int32_t slot, cCharacter* creature);
// The rider dismounts, connection or not: 0 on success, -1 when there is
// nothing to do or the mount is unusable.
int32_t UnmountHorse(cCharacter* rider);
// The same for the slot's character.
int32_t unmounthorse(int32_t slot);
// A ridden creature that must come back (its master is gone): its rider
// dismounts.
void DismountRiderOf(cCharacter* creature);

// True when the character's true body (the one under any polymorph) is
// human: 400 or 401. False for null.
bool IsHumanBody(const cCharacter* character);
// Flips the war flag and shows the change to every client in range.
void ToggleWarMode(cCharacter* character);
