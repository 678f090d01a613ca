#pragma once
// What follows from a character's body alone: its sounds, the item that
// stands for it, whether it counts as an animal or a monster, whether it
// flies, its attack animation set and what its corpse yields when carved.
// One fixed table indexed by body id, filled once at start-up. Also the
// background sounds a player hears now and then.
#include <cstdint>

#include "core/CArray.h"

class cCharacter;

constexpr uint32_t kCreatureBodies = 2048;

// Creature kinds.
constexpr uint8_t kCreatureMonster = 0;
constexpr uint8_t kCreatureNeither = 1;
constexpr uint8_t kCreatureAnimal = 2;

// Flag bits.
constexpr uint8_t kCreatureFlies = 0x01;
constexpr uint8_t kCreatureAltAttack = 0x02;

struct cCreatureInfo {
    int32_t baseSound;   // first sound number, 0 silent
    uint8_t soundKind;   // 0..4: how sound events map onto its sounds
    uint8_t flags;
    uint32_t icon;       // item graphic, read as 16 bits
    uint8_t kind;        // 0 monster, 1 neither, 2 animal
    int8_t carveFeathers;
    int8_t carveRibs;
    int8_t carveHides;
    int8_t carveHides2;
    int8_t carveWool;
    int8_t carveBird;
};

extern CArray<cCreatureInfo, kCreatureBodies> creatures;

void InitCreatures();

// Each accessor reads the record through the table's index check: a body
// outside 0..2047 is reported and reads record 0 (all zero).
uint16_t GetCreatureIcon(int16_t body);
uint8_t GetCreatureKind(int16_t body);
uint8_t CreatureCanFly(int16_t body);
bool CreatureHasAltAttackAnim(int16_t body);
int8_t GetCreatureCarveFeathers(int16_t body);
int8_t GetCreatureCarveRibs(int16_t body);
int8_t GetCreatureCarveHides(int16_t body);
int8_t GetCreatureCarveHides2(int16_t body);
int8_t GetCreatureCarveWool(int16_t body);
int8_t GetCreatureCarveBird(int16_t body);

// The sound of a creature event (0..4, -1 none) at the character. Sound
// number of an event, or -1 when the creature makes none.
int32_t CreatureSoundFor(uint16_t body, int32_t event);
void PlayMonsterSound(const cCharacter* character, int32_t event);

// One background sound check for a player: now and then a nearby creature,
// rarely one of seven ambient sounds; sent to the player's own connection.
void PlayAmbientSounds(const cCharacter* player);
