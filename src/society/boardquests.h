#pragma once
// Quests announced on the bulletin boards: escorts who want to be led to
// another region and pay on arrival, and bounties on murderers paid from
// their victims' banks.
#include <cstdint>
#include <string>

class cCharacter;

constexpr uint8_t kQuestItem = 0xFD;
constexpr uint8_t kQuestBounty = 0xFE;
constexpr uint8_t kQuestEscort = 0xFF;
// A notice line's longest text (its length byte counts the zero too).
constexpr size_t kQuestLineMax = 254;

// A template line with the subject's placeholders filled and cut to fit.
std::string ExpandQuestLine(const char* line, const cCharacter* subject);
// Composes and stores a notice from msgboard.scp; the post serial or 0.
uint32_t MsgBoardPostQuest(int32_t subjectSerial, uint8_t kind);

bool MsgBoardQuestEscortCreate(cCharacter* npc);
void MsgBoardQuestEscortArrive(cCharacter* npc, int32_t slot);
void MsgBoardQuestEscortRemovePost(cCharacter* npc);
void MsgBoardQuestEscortDelete(cCharacter* npc);

bool BountyWithdrawGold(cCharacter* character, int32_t amount);
bool BountyCreate(cCharacter* murderer, int32_t amount);
bool BountyDelete(int32_t murdererSerial);

// The world, movement, NPC checks and commands reach the quests through
// their hooks. Start-up calls it.
void InstallBoardQuestHooks();
