#include "server/bankgold.h"

#include "net/soundpackets.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/worldhooks.h"

namespace {

void SoundAtSlot(int32_t slot, uint16_t sound) {
    SoundEffectAtSocketChar(slot, static_cast<uint8_t>(sound >> 8), static_cast<uint8_t>(sound));
}

}  // namespace

void AddGold(int32_t slot, cCharacter* character, int32_t amount) {
    if (character == nullptr || amount <= 0 || itemManager == nullptr) return;
    // A pile holds at most a full stack; larger sums come as several piles.
    while (amount > 0) {
        const int32_t pile = amount > kMaxStackAmount ? kMaxStackAmount : amount;
        amount -= pile;
        // The status window once, after the last pile.
        if (itemManager->SpawnItemUpdateStatus(slot, character, pile, nullptr, true, kGoldId, 0, true, amount == 0) ==
            nullptr)
            return;
    }
}

void GoldSound(int32_t slot, int32_t amount) {
    uint16_t sound = 0x37;
    if (amount == 1)
        sound = 0x35;
    else if (amount >= 2 && amount <= 5)
        sound = 0x36;
    SoundAtSlot(slot, sound);
}

void ItemDropSound(int32_t slot, uint16_t graphic) {
    if (graphic == kGoldId)
        GoldSound(slot, 2);
    else if (graphic >= 0x0F0F && graphic <= 0x0F20)
        SoundAtSlot(slot, 0x32);
    else if (graphic >= 0x0F21 && graphic <= 0x0F30)
        SoundAtSlot(slot, 0x34);
    SoundAtSlot(slot, 0x42);
}

void InstallBankGoldHooks() { worldHooks.itemDropSound = ItemDropSound; }
