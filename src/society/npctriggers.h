#pragma once
// The NPC trigger interpreter: a player's word, a scripted speech line or a
// targeted tool runs a section for an NPC with the item interpreter's loop,
// the player as the subject and the NPC in place of the trigger item.
#include <cstdint>

class cCharacter;

// Mode 1 runs section "TRG n" of ntrigrs.scp, n the NPC's TRIGGER; mode 0
// runs the section of wtrigrs.scp named after the NPC's body, for an NPC
// within 18 tiles of the slot's character on its plane.
void TriggerNpc(int32_t slot, cCharacter* npc, int32_t mode);
