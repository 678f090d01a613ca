#pragma once
// Houses, tents and ships as multis: one item of graphic 0x4000 or higher
// stands for the whole building, whose tiles the multi store holds. The
// questions everyone asks of them (which multi covers a spot, what kind of
// multi an id is, the ground a house covers) and the keys that open them.
#include <cstdint>
#include <optional>

#include "core/coord.h"

class cCharacter;
class cWorldItem;

// The townhouse record of an item of TYPE 220: the ground it covers, its
// doors and its sign; each may be absent.
struct cTownhouse {
    std::optional<cRect> rect;
    std::optional<cCoord> door1;
    std::optional<cCoord> door2;
    std::optional<cCoord> sign;
};

constexpr int32_t kTownhouseType = 220;
constexpr int32_t kKeyType = 7;

// Kinds for FindMultiByKind.
constexpr int32_t kFindShips = 1;
constexpr int32_t kFindHouses = 2;
constexpr int32_t kFindTownhouses = 4;

// A visible tile of the multi lies at the position's x and y.
bool IsInMulti(const cCoord& where, const cWorldItem* multi);
cWorldItem* FindMultiAt(const cCoord& where);
cWorldItem* FindMultiByKind(const cCoord& where, int32_t kinds);
cWorldItem* FindBoatAt(const cCoord& where);
// A house or a townhouse.
cWorldItem* FindHouseAt(const cCoord& where);
// Kind 1 a door, kind 2 a sign standing exactly at the position.
cWorldItem* FindDoorOrSign(const cCoord& where, int32_t kind);

// The item is one of the multi's own parts, linked to it by more than where
// it lies: a ship's tiller man, planks and hold (named by the ship), a
// house's doors, sign and the fixed fittings built with it. A part is never
// filed as what stands on the multi; it moves and goes by its own link.
bool IsMultiPart(const cWorldItem* multi, const cWorldItem* item);

bool ishouse(uint16_t id);
bool IsHouseItem(const cWorldItem* item);
bool IsShipMulti(int16_t id);
bool IsTentMulti(int16_t id);

// A townhouse's own rectangle, else the bounding rectangle of the multi's
// tiles; a townhouse without one leaves `rect` as it was.
void GetHouseRect(const cWorldItem* house, cRect& rect);

// One key into the character's pack and one into his bank box; true when
// the second reached the bank box.
bool CreateHouseKeys(cCharacter* character, const cWorldItem* multi, uint16_t multiId);
// Every key to the multi, wherever it lies.
void DeleteHouseKeys(const cWorldItem* multi);
// The item's owner exists and plays on the character's account.
bool IsOwnerAccount(const cWorldItem* item, const cCharacter* character);

// Points the packet layer's and the object store's house questions here (start-up).
void InstallMultiHooks();
