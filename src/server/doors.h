#pragma once
// Doors: items whose graphic falls in one of the door families. Using one
// swaps its graphic between shut and open and swings it aside; a door a
// player opened shuts by itself after a while.
#include <cstdint>

class cWorldItem;

// The graphic belongs to a door family.
bool IsDoor(uint16_t graphic);
// The same door in its other state: open for a shut one, shut for an open
// one; the graphic itself when it is no door.
uint16_t DoorCounterpart(uint16_t graphic);
// Opens or closes the door; slot -1 is nobody's hand (NPCs, the close
// timer): no reach test and no messages.
void UseDoor(int32_t slot, cWorldItem* door);
// A living NPC or online player (no decoy copy) stands where the door would
// swing to, on the door's plane.
bool DoorIsBlocked(const cWorldItem* door);

// Walking, NPC steps and the world loader reach doors through their hooks.
// Start-up calls it.
void InstallDoorHooks();
