#pragma once
// What the client asks by its own packets: text-command requests (emote
// actions, skill use, casting and opening spellbooks), its version with the
// shard's client version control, the choice in a character's pop-up menu,
// and character animations with the rules for riders.
#include <cstdint>

class cCharacter;
class cWorldItem;

// The longest client version text kept.
constexpr uint32_t kClientVersionSize = 64;
// The client version text last received.
extern char clientVersionText[kClientVersionSize];

// Packet 0x12 in the slot's row, for the slot's character.
void HandleActionRequest(int32_t slot, cCharacter* character);
// Packet 0xBD in the slot's row: records the version and the client's
// dimension; false when the client may not stay.
bool CheckClientVersion(int32_t slot);
// Packet 0xBF subcommand 0x15 in the slot's row.
void HandlePopupChoice(int32_t slot);
// Plays an animation of the slot's character to the clients in range; riders
// play 27 for 16 and 17, and neither riders nor bodies below 90 play 34.
void PlayAction(int32_t slot, uint16_t action);

// The skill system behind the requests, built elsewhere. Unset, a skill use
// answers "That is not available yet." and changes nothing.
struct cActionEntries {
    void (*skillUse)(int32_t slot, int32_t skill) = nullptr;
};
extern cActionEntries actionEntries;
