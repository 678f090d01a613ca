#pragma once
// The trigger commands that change the world once a section's tests have
// passed: the character, the trigger item, messages and effects, what is
// created and the fields of what was created, menus and gumps. The item
// interpreter lists them in its keyword table; the NPC interpreter shares
// the pieces that act on the player alike.
#include <cstdint>

#include "society/triggers.h"

// The item commands of this file, for the item keyword table.
const TriggerKeyword* ItemEffectKeywords(size_t& count);

// Pieces both interpreters use, on the run's player.
eTriggerStep TriggerStatChange(TriggerRun& run);  // DEX, INT, STR by the keyword
eTriggerStep TriggerHea(TriggerRun& run);
eTriggerStep TriggerMan(TriggerRun& run);
eTriggerStep TriggerStam(TriggerRun& run);
eTriggerStep TriggerKarma(TriggerRun& run);
// FAME with the text sent when the fame is at the top already.
eTriggerStep TriggerFame(TriggerRun& run, const char* atTop);
eTriggerStep TriggerHunger(TriggerRun& run);
eTriggerStep TriggerMsg(TriggerRun& run);
eTriggerStep TriggerMake(TriggerRun& run);
eTriggerStep TriggerOpenGump(TriggerRun& run);
eTriggerStep TriggerNewOwner(TriggerRun& run);
eTriggerStep TriggerNewName(TriggerRun& run);
eTriggerStep TriggerNewTrig(TriggerRun& run);
eTriggerStep TriggerNewWord(TriggerRun& run);
eTriggerStep TriggerNewSpeech(TriggerRun& run);

// The character says the text to the players who see it.
void TriggerEmote(const cCharacter* speaker, const char* text);
// The moving graphic from the source to the target place, to every client
// that sees the source.
void TriggerMovingEffect(const cCharacter* source, int32_t targetSerial, uint16_t graphic, int32_t x, int32_t y,
                         int32_t z, bool explodes);
// The x, y and z of the slot's last target reply.
void TriggerTargetPlace(int32_t slot, int32_t& x, int32_t& y, int32_t& z);
// The base skill changed by n within 0 and 1000; nothing at 1000 or above.
void TriggerChangeBaseSkill(cCharacter* character, int32_t skill, int32_t n);
