#pragma once
// What the NPCs around a speaker answer: pets obey, stable masters keep
// pets, guild guards hand out shields, townsfolk tell their name, the time
// and the place, player vendors pack up or pay out, bankers serve the bank,
// trainers teach, shopkeepers buy and sell, escorts take on a journey, and
// an NPC reacts to its own trigger word. Only NPCs on the speaker's map
// plane hear the line.
#include <cstdint>

class cCharacter;

// Range within which NPCs hear a line at all.
constexpr int32_t kResponderRange = 16;

// The upper-case line said by the slot's character; true when it was
// answered (it then goes to no other player).
bool NpcSpeechResponders(int32_t slot, cCharacter* speaker, const char* upper);

// The responders, each true when it handled the line.
bool PetCommand(cCharacter* pet, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcStable(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcClaim(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcGuildShields(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcSmallTalk(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcPackUp(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcTriggerWord(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcEscort(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcBanker(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcTrainer(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);
bool NpcVendor(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot);

// The line names the vendor: "VENDOR", "SHOPKEEPER" or its name.
bool IsVendorAddressed(const cCharacter* vendor, const char* upper);
// A player vendor hands its owner the gold it holds, keeping a tenth.
void PlayerVendorPayout(int32_t slot, cCharacter* vendor);

// The amount after a banker keyword at the start of the line, read as a
// decimal number; 0 when there is none or it is below 1.
int32_t ReadBankAmount(const char* upper, const char* keyword);

// The guarded flag answers the queries of the senders and titles. Start-up calls it.
void InstallNpcSpeechEntries();
