#pragma once
// Ships: a multi item of TYPE 117 with four parts of its own (the tiller man,
// two planks and the hold), built from a deed, boarded over an open plank,
// sailed and turned by spoken orders, carrying everything aboard.
#include <cstdint>

#include "core/coord.h"

class cCharacter;
class cWorldItem;

constexpr int32_t kShipType = 117;
constexpr int32_t kPlankState = 3;
constexpr int8_t kShipZ = -5;

// Parts in the order of the part tables.
enum eShipPart : int32_t { kPlank1 = 0, kPlank2 = 1, kHold = 2, kTillerMan = 3, kShipPartCount = 4 };

struct cPartOffset {
    int32_t dx, dy;
};

// 0 small, 1 medium, 2 large by the north-facing low byte; -1 none of
// 0, 4, 8, 12, 16, 20.
int32_t ShipSizeClass(int32_t more1);
// Facing 0 north .. 3 west of a graphic id for a ship whose north low byte is more1.
int32_t ShipFacing(uint16_t id, int32_t more1);
cPartOffset ShipPartOffset(int32_t sizeClass, int32_t facing, int32_t part);
// Full graphic of a part for a facing; only planks have an open one.
uint16_t ShipPartGraphic(int32_t facing, int32_t part, bool open);

// The parts of a new ship, the builder put aboard; false with the reason told.
bool BuildBoat(int32_t slot, cCharacter* character, cWorldItem* ship, int32_t lowByte);
void TogglePlank(cWorldItem* plank);
void EnterBoat(int32_t slot, cCharacter* character, cWorldItem* plank);
void LeaveBoat(int32_t slot, cCharacter* character, cWorldItem* plank);
// The ship the slot's character is on, or null.
cWorldItem* GetSocketBoat(int32_t slot);

// One step in direction 0..7; a refused step stops the ship.
void MoveBoat(int32_t slot, int32_t direction, cWorldItem* ship);
// The column (or diagonal) ahead of the parts' current places; dx, dy unused.
bool IsBoatBlocked(const cWorldItem* ship, int32_t dx, int32_t dy, int32_t direction);
// The ship with graphic `id` at `where`: every visible tile of its multi and
// every part is sea and lies under no other ship or house. `ship` is left
// out of the multis looked at; it may be null or not built yet (placement).
bool ShipCanLieAt(const cWorldItem* ship, const cCoord& where, uint16_t id);
// A quarter turn; false when the new heading is blocked (nothing changed).
bool Turnboatstuff(cWorldItem* ship, bool right);
void TurnItem(const cWorldItem* ship, cWorldItem* item, bool right);
void TurnCharOnBoat(const cWorldItem* ship, cCharacter* character, bool right);
cCoord TurnCoord(const cCoord& centre, const cCoord& position, bool right);
// The item to every playing connection within 18 tiles of it.
void SendItemToNearby(cWorldItem* item);

// An order to the tiller man of the speaker's ship (upper-cased text); true
// when it was taken and the line goes no further.
bool TillerSpeech(int32_t slot, cCharacter* speaker, const char* upperText);
