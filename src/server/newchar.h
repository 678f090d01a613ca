#pragma once
// A new character from the create-character packet 0x00: the record built
// from what the player chose within the limits, the starting outfit and
// gold, then into the world.
#include <cstdint>

class cCharacter;
class cWorldItem;

bool IsHairStyle(uint16_t id);
bool IsBeardStyle(uint16_t id);
// Reads the slot's received packet.
void CreateNewCharacter(int32_t slot);

// Calls into the item and skill code; tests replace them. The skill code
// is not built yet: until it installs its own, the effective skill equals
// the base.
struct cNewCharEntries {
    cWorldItem* (*createBackpack)(cCharacter* character);
    // The kit of the character's best skills; false when it could not be made.
    bool (*addNewbieItems)(int32_t slot, cCharacter* character);
    void (*updateSkillLevel)(cCharacter* character, int32_t skill);

    void Reset();
};
extern cNewCharEntries newCharEntries;
