#pragma once
// Sounds (0x54) at a character or an item, music (0x6D) and the death cry.
#include <cstdint>

class cCharacter;
class cWorldItem;

// At the character's position to every client in range of it.
void SoundEffect(const cCharacter* character, uint16_t sound);
void PlaySoundEffect(const cCharacter* character, uint16_t sound);
// At the slot character's position: to every client in range of it, or to
// the slot alone.
void SoundEffectAtSocketChar(int32_t slot, uint8_t soundHigh, uint8_t soundLow);
void SoundEffectToSocket(int32_t slot, uint8_t soundHigh, uint8_t soundLow);
// At the item's position: to every playing slot that sees the item, or to one slot.
void ItemSoundEffect(const cWorldItem* item, uint16_t sound);
void SoundEffectAtItemToSocket(const cWorldItem* item, int32_t slot, uint8_t soundHigh, uint8_t soundLow);
void PlayMusic(int32_t slot, uint8_t musicHigh, uint8_t musicLow);
// Humans cry one of four sounds by sex; creatures make their own death sound.
void PlayDeathSound(const cCharacter* character);

// The world's sounds go through these senders. Start-up calls it.
void InstallSoundPacketHooks();
