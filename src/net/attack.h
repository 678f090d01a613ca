#pragma once
// Packet 0x05: a player asks to attack a character. The attacker must see
// the target; then both take each other as combat partners, the target's
// guarding pets join in, and the criminal and guard rules of the ground
// apply.
#include <cstdint>

class cCharacter;

void HandleAttackRequest(int32_t slot);

// A ghost's attack is a persecution attempt, which the skills install at
// start-up; without them it logs its call at 'M' and does nothing.
struct cAttackEntries {
    void (*persecute)(int32_t slot, cCharacter* ghost);

    void Reset();
};
extern cAttackEntries attackEntries;
