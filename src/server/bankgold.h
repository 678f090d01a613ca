#pragma once
// Money rules shared by the talk, drop and reward code: gold made in a
// backpack and the sounds of dropped gold and items.
#include <cstdint>

class cCharacter;

// That many gold coins into the character's backpack, piled where they fit,
// and the character's status window anew to the slot.
void AddGold(int32_t slot, cCharacter* character, int32_t amount);
// One sound at the slot's character for the clients around, by the amount.
void GoldSound(int32_t slot, int32_t amount);
// The sound of an item of that graphic dropped by the slot's character.
void ItemDropSound(int32_t slot, uint16_t graphic);

// The drop code's sound goes through ItemDropSound. Start-up calls it.
void InstallBankGoldHooks();
