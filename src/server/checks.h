#pragma once
// The per-object steps of the periodic pass: regeneration, hunger, poison
// and the timed states of players, the NPC step and the item step.
#include <cstdint>

class cCharacter;
class cWorldItem;
class cCheckTimers;

// Returns the hit points afterwards.
int32_t CheckRegeneration(cCharacter* character, uint32_t now);
void CheckPlayer(cCharacter* character, const cCheckTimers& timers, uint32_t now);
void CheckNpc(cCharacter* character, const cCheckTimers& timers, uint32_t now);
void CheckCharacterInArea(cCharacter* character, bool nearPlayer, const cCheckTimers& timers);
void CheckItem(cWorldItem* item);
void CheckHunger(cCharacter* character, uint32_t now);
void CheckPoison(cCharacter* character);
void CheckHallucination(int32_t slot);
// The shared starvation deadline back to "due" (start-up and tests).
void ResetStarvation();
// Starvation deadlines of players long away kept within reach.
void PinStarvation(uint32_t now);

// Calls into parts of the game that come later (combat, magic, AI,
// skills, escorts, spawners, decay). Unset, each
// does nothing.
struct cCheckEntries {
    void (*checkFieldEffects)(cCharacter* character) = nullptr;
    void (*doCombat)(cCharacter* character) = nullptr;
    void (*finishSwing)(cCharacter* character) = nullptr;
    void (*afterCastDelay)(cCharacter* character) = nullptr;
    void (*playAmbientSounds)(cCharacter* character) = nullptr;
    void (*trackingDirection)(cCharacter* character) = nullptr;
    void (*checkAI)(cCharacter* character) = nullptr;
    void (*escortRemove)(cCharacter* character) = nullptr;
    int32_t (*armorSum)(cCharacter* character) = nullptr;
    void (*checkSpawner)(cWorldItem* item) = nullptr;
    void (*checkDecay)(cWorldItem* item) = nullptr;
};
extern cCheckEntries checkEntries;
