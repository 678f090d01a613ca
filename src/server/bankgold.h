#pragma once
// Money rules shared by the talk, drop and reward code: the bank boxes a
// connection is shown, the banker's checks and withdrawals, gold made in a
// backpack and the sounds of dropped gold and items.
#include <cstdint>

class cCharacter;

constexpr int32_t kSpecialBankMark = 123;  // MOREY of the gold box with special banks
constexpr int32_t kCheckLowest = 5000;
constexpr int32_t kCheckHighest = 1000000;

// Opens the character's bank box on the slot's client (with special banks
// the gold box), making one when there is none; an old unmarked box becomes
// the gold box.
void GetBankBox(int32_t slot, cCharacter* character);
// Opens the character's items bank box of the region the slot's character
// stands in, making it when there is none.
void GetItemsBankBox(int32_t slot, cCharacter* character);
// Bank gold into a check of that worth in the bank box.
void MakeBankCheck(cCharacter* banker, cCharacter* character, int32_t amount, int32_t slot);
// Bank gold into the backpack, in piles of at most 65535.
void WithdrawGold(cCharacter* banker, cCharacter* character, int32_t amount, int32_t slot);

// That many gold coins into the character's backpack, piled where they fit,
// and the character's status window anew to the slot.
void AddGold(int32_t slot, cCharacter* character, int32_t amount);
// One sound at the slot's character for the clients around, by the amount.
void GoldSound(int32_t slot, int32_t amount);
// The sound of an item of that graphic dropped by the slot's character.
void ItemDropSound(int32_t slot, uint16_t graphic);

// The drop code's sound goes through ItemDropSound. Start-up calls it.
void InstallBankGoldHooks();
