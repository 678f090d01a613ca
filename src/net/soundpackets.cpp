/*
 * Builds the sound packet 0x54 and the music packet 0x6D and chooses who hears them. Sounds take
 * their coordinates from a character or an item, are laid out by one shared helper in a local
 * array, and then go to the clients in range, to the clients that see the item, or to one slot.
 * Senders that start from a slot first look up its character and send nothing without one. World
 * code reaches the character sound through a hook that has to be installed first.
 */
#include "net/soundpackets.h"

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

namespace {

constexpr uint8_t kSoundPacketSize = 12;

// Writes 12 bytes, so p must have room for them. Numbers go high byte first: sound 0x015A becomes
// 01 5A at bytes 2 and 3.
void SoundImage(uint8_t* p, uint16_t sound, uint16_t x, uint16_t y) {
    const uint8_t image[kSoundPacketSize] = {0x54,
                                             1,
                                             static_cast<uint8_t>(sound >> 8),
                                             static_cast<uint8_t>(sound),
                                             0,
                                             0,
                                             static_cast<uint8_t>(x >> 8),
                                             static_cast<uint8_t>(x),
                                             static_cast<uint8_t>(y >> 8),
                                             static_cast<uint8_t>(y),
                                             0,
                                             0};
    for (uint8_t i = 0; i < kSoundPacketSize; ++i) p[i] = image[i];
}

uint16_t Word(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }

// An out-of-range slot gives null silently, before currchar is indexed; a slot whose index yields
// no character is logged as well. Callers must expect null.
const cCharacter* SlotCharacter(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    const cCharacter* c = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (c == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return c;
}

}  // namespace

void SoundEffect(const cCharacter* character, uint16_t sound) {
    if (character == nullptr) return;
    uint8_t p[kSoundPacketSize];
    SoundImage(p, sound, character->pos.x, character->pos.y);
    SendToAllInRange(character, p, sizeof p);
}

void PlaySoundEffect(const cCharacter* character, uint16_t sound) { SoundEffect(character, sound); }

void SoundEffectAtSocketChar(int32_t slot, uint8_t soundHigh, uint8_t soundLow) {
    // A null character needs no test here, since SoundEffect returns on it.
    SoundEffect(SlotCharacter(slot), Word(soundHigh, soundLow));
}

void SoundEffectToSocket(int32_t slot, uint8_t soundHigh, uint8_t soundLow) {
    const cCharacter* c = SlotCharacter(slot);
    if (c == nullptr) return;
    uint8_t p[kSoundPacketSize];
    SoundImage(p, Word(soundHigh, soundLow), c->pos.x, c->pos.y);
    SendPacketImage(slot, p, sizeof p);
}

// The packet is built once and the same bytes go to each client that passes the visibility test.
void ItemSoundEffect(const cWorldItem* item, uint16_t sound) {
    if (item == nullptr) return;
    uint8_t p[kSoundPacketSize];
    SoundImage(p, sound, item->pos.x, item->pos.y);
    cAllClients all;
    for (cCharacter* c = all.First(); c != nullptr; c = all.Next())
        if (ItemVisibleToSocket(all.GetSlot(), item)) SendPacketImage(all.GetSlot(), p, sizeof p);
}

// Does no visibility test, unlike ItemSoundEffect: the slot gets the sound wherever its character
// stands.
void SoundEffectAtItemToSocket(const cWorldItem* item, int32_t slot, uint8_t soundHigh, uint8_t soundLow) {
    if (item == nullptr || slot < 0) return;
    uint8_t p[kSoundPacketSize];
    SoundImage(p, Word(soundHigh, soundLow), item->pos.x, item->pos.y);
    SendPacketImage(slot, p, sizeof p);
}

void PlayMusic(int32_t slot, uint8_t musicHigh, uint8_t musicLow) {
    if (slot < 0) return;
    const uint8_t p[3] = {0x6D, musicHigh, musicLow};
    SendPacketImage(slot, p, sizeof p);
}

void PlayDeathSound(const cCharacter* character) {
    if (character == nullptr) return;
    // The choice goes by trueBody. Body 0x191 draws from 0x150 to 0x153, 0x190 from 0x15A to
    // 0x15D, and any other body is left to PlayMonsterSound.
    switch (character->trueBody) {
    case 0x191: SoundEffect(character, static_cast<uint16_t>(RandomInt(0x150, 0x153))); break;
    case 0x190: SoundEffect(character, static_cast<uint16_t>(RandomInt(0x15A, 0x15D))); break;
    default: PlayMonsterSound(character, 4); break;
    }
}

void InstallSoundPacketHooks() { worldHooks.soundEffect = SoundEffect; }
