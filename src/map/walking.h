#pragma once
// One step or turn of a character: whether it may move, the z of the tile it
// steps onto, house bans, the answer to its client, what every other client
// sees, and the effects of arriving (view changes, shoving, fields, walk-on
// items, teleporters, gates, lights, regions). Players and NPCs step the same
// way; an NPC has no connection and passes the sequence 256.
#include <cstdint>

#include "core/CArray.h"

class cCharacter;

// The sequence an NPC step passes: accepted whatever the stored one is.
constexpr int32_t kNpcWalkSequence = 256;
constexpr uint32_t kXyblockSize = 5000;

// Kinds of what lies on the tile being stepped onto.
constexpr uint8_t kBlockLand = 0;
constexpr uint8_t kBlockItem = 1;
constexpr uint8_t kBlockStatic = 2;  // statics and multi components

struct cXyblockEntry {
    int8_t z;
    uint8_t kind;
    uint16_t id;
    uint32_t flags;  // tile-data flags
    int8_t height;   // tile-data height, 0 for land
    uint8_t weight;  // an item's tile weight; 255 (immovable) for the rest
};

// Rebuilt for every step.
extern CArray<cXyblockEntry, kXyblockSize> xyblock;
extern int32_t xyblockCount;

// The walk request: direction byte (bit 0x80 running), sequence (0..255 from
// a client, 256 for an NPC).
void WalkChar(cCharacter* character, int32_t dir, int32_t sequence);
// The character's state (0x77) to every playing client within sight.
void UpdateCharInRange(cCharacter* character);

uint8_t TurnLeft(int32_t dir);
uint8_t TurnRight(int32_t dir);
// One tile in direction & 7; y grows southwards.
void StepXY(int32_t dir, int32_t& x, int32_t& y);
// The same, kept inside map plane 0.
void StepXYClamped(int32_t dir, int32_t& x, int32_t& y);

// The steps of WalkChar, in its order.
bool WalkPermission(int32_t slot, cCharacter* character, int32_t sequence);
void UpdateRunAndStealth(int32_t slot, cCharacter* character, int32_t dir);
bool walking(int32_t slot, cCharacter* character, int32_t sequence, int32_t dir, int32_t oldX, int32_t oldY);
void BuildXyblock(int32_t slot, cCharacter* character);
// The z the character reaches on its (already moved) x and y, -128 blocked.
int8_t FindNewZ(int32_t slot, cCharacter* character);
void SendWalkToOthers(int32_t slot, cCharacter* character, int32_t dir, int32_t oldX, int32_t oldY, int32_t newX,
                      int32_t newY);
void UpdateViewOnWalk(int32_t slot, cCharacter* walker, int32_t oldX, int32_t oldY, int32_t newX, int32_t newY);
void SendNewItemsInView(int32_t slot, cCharacter* walker);
void UpdateGlowItems(cCharacter* character);

// Notoriety byte of a character as a viewer sees it.
uint8_t NotorietyFor(const cCharacter* character, const cCharacter* viewer);
// Refuses a player's step: the reject, and the sequence starts again at 0.
void RejectWalk(int32_t slot, cCharacter* character, int32_t sequence);

// Points the packet dispatcher's and the senders' later entries at these.
void InstallWalkingEntries();
