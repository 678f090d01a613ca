#pragma once
// How NPCs move by their wander mode: stand, follow, wander in a circle, a
// box or freely, flee, and close in on an attacker in war mode. Each move is
// one step handed to the walk code like a player's, after the target tile
// and the wander area were checked.
#include <cstdint>

class cCharacter;

// Wander modes.
constexpr uint8_t kWanderStill = 0;
constexpr uint8_t kWanderFollow = 1;
constexpr uint8_t kWanderCircle = 2;
constexpr uint8_t kWanderBox = 3;
constexpr uint8_t kWanderFree = 4;
constexpr uint8_t kWanderFlee = 5;

// Area modes of NpcStep.
constexpr int32_t kAreaFree = 0;
constexpr int32_t kAreaBox = 1;
constexpr int32_t kAreaCircle = 2;

// The movement state kept in the character: failed move tests in a row and
// the direction of the detour being tried.
uint8_t NpcBlockedSteps(const cCharacter* npc);
int8_t NpcDetour(const cCharacter* npc);
void SetNpcBlockedSteps(cCharacter* npc, uint8_t count);
void SetNpcDetour(cCharacter* npc, int8_t dir);

// One movement decision of an NPC at the pass's current time.
void npcMovement2(uint32_t now, cCharacter* npc);
// One step (or a turn, when d is not the NPC's direction).
void NpcStep(cCharacter* npc, int32_t d, int32_t areaMode);
// The NPC may stand at x, y, z (also asked with no NPC, for a spot).
bool NpcCanMoveHere(int32_t x, int32_t y, int32_t z, cCharacter* npc);
bool InWanderArea(const cCharacter* npc, int32_t x, int32_t y, int32_t areaMode);
bool InWanderBox(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t z, int32_t x2, int32_t y2);
bool InWanderCircle(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t z, int32_t radius);
int32_t NpcDetourDirection(cCharacter* npc, int32_t d);
int32_t NpcChaseDirection(cCharacter* npc, int32_t d);
