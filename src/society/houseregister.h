#pragma once
// A standing house's life: its register of friends and banned characters,
// the owner's spoken commands, throwing people out, the idle time that a
// visit resets and the decay pass wipes on, and turning it back into a deed.
#include <cstdint>

class cCharacter;
class cWorldItem;

constexpr const char* kRegisterName = "friend of house";
// The decay pass runs this often (milliseconds).
constexpr uint32_t kHouseDecayInterval = 660000;

// 0 none, 1 friend, 2 banned.
int32_t GetHouseListKind(const cWorldItem* house, int32_t serial);
cWorldItem* FindHouseListEntry(const cWorldItem* house, int32_t serial);
// 0 failure (no house, no entry made, or the owner's side banned),
// 1 added, 2 already on the register, 3 not on the property.
int32_t AddToHouseList(cCharacter* character, cWorldItem* house, int32_t kind);
bool RemoveFromHouseList(cCharacter* character, cWorldItem* house);

// The house's idle time back to 0; slot -1 tells nobody.
void RefreshHouse(int32_t slot, cCharacter* character, cWorldItem* house);
// Houses wiped.
int32_t CheckHouseDecay();
void WipeHouse(cWorldItem* house);

void HouseSpeech(int32_t slot, const char* upperText);
// True when the character stood inside and was put just outside.
bool EjectFromHouse(cWorldItem* house, cCharacter* character);
// A character logging in inside a house whose owner plays another account
// and who is no friend of it is put outside.
void EjectFromForeignHouse(cCharacter* character);
// The character stands in a house it owns, shares the owner's account of,
// or is a friend of.
bool InOwnHouse(const cCharacter* character);

void DemolishHouse(int32_t slot, cWorldItem* house);
void RedeedHouse(int32_t slot, cWorldItem* item);

// Points every house entry of the lower layers here (start-up).
void InstallHouseHooks();
