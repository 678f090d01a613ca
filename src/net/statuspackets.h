#pragma once
// A client's picture of characters: the status window (0x11) in its three
// sizes, the hit, mana and stamina bars (0xA1..0xA3), the skill list and
// single skills (0x3A), animations (0x6E), the attack confirmation (0xAA),
// the death animation (0xAF) and the death menu (0x2C).
#include <cstdint>

class cCharacter;
class cWorldItem;

constexpr uint16_t kStatusShortSize = 43;
constexpr uint16_t kStatusLongSize = 66;
constexpr uint16_t kStatusExtendedSize = 88;
constexpr int32_t kClassicSkills = 49;
constexpr int32_t kAosSkills = 52;
// Highest skill number a single update accepts.
constexpr int32_t kHighestSkill = 52;

// Form 0 short, 1 long, 4 long with the extended values (only with AOSMODE;
// otherwise the long form). Any other form counts as 1.
void StatusWindow(int32_t slot, const cCharacter* character, int32_t form);
// Kind 0: 0xA1 to every client in range; 1 and 2: 0xA2 / 0xA3 to the
// character's own client only.
void UpdateStatBar(const cCharacter* character, int32_t kind);
// Every skill of the slot's character, each recomputed first.
void SendSkillList(int32_t slot);
void UpdateSkill(int32_t slot, int32_t skill);
void SendCharAction(const cCharacter* character, uint16_t action);
void SendAttackReply(int32_t slot, int32_t serial);
// 0xAF to every client in range but the dead character's own.
void SendDeathAnimation(const cCharacter* character, const cWorldItem* corpse);
void SendResurrectMenu(int32_t slot);

// The bars and the dispatcher's status and skill requests go through these
// senders. Start-up calls it.
void InstallStatusPacketHooks();
