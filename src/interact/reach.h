#pragma once
// Whether a player may reach an item to use or move it: an item on the
// ground, or the outermost container of one inside containers, must be near
// and in sight, and no locked or another's secured container may stand in
// the chain above it. Staff with GM rights reach everything.
#include <cstdint>

class cCharacter;
class cWorldItem;

// Largest step in height up and down that a hand reaches.
constexpr int32_t kReachAbove = 20;
constexpr int32_t kReachBelow = 10;

// Null when the user reaches the item, else the refusal the user is told.
// `range` is the distance allowed to the object on the ground; with
// `ignoreDistance` only the plane, sight and the containers are tested.
const char* ItemReachRefusal(const cCharacter* user, cWorldItem* item, int32_t range, bool ignoreDistance = false);

// Another's locked-down secured container: the user neither owns it, nor
// plays on its owner's account, nor is staff.
bool SecuredAgainst(const cCharacter* user, const cWorldItem* item);

// Bank boxes (worn on layer 29) are in reach only while the banker's open
// has shown them on the connection, and only until the character strays
// more than this many tiles from where it stood then, or leaves the world.
constexpr int32_t kBankOpenRange = 18;

// The bank box the item is, or lies in at any depth; null when none.
cWorldItem* EnclosingBankBox(cWorldItem* item);
// The banker's open calls this when it shows a bank box on the slot.
void NoteBankBoxOpened(int32_t slot, const cWorldItem* box);
// Null when the slot's character reaches the item as far as bank boxes go
// (staff, an item in no bank box, or its box open here), else the refusal.
// A box found out of range is closed for the connection.
const char* BankReachRefusal(int32_t slot, cWorldItem* item);
