#pragma once
// The fight of every character, player or NPC: the attack step of the
// periodic pass with its range, stamina and swing timing, the swing's
// animation and missile, the timed attack spells of casting NPCs, and the
// hit itself with its armour, special blows and traces. One stateless
// object is made with the other managers.
#include <cstdint>

class cCharacter;
class cWorldItem;

constexpr uint16_t kArrowId = 0x0F3F;
constexpr uint16_t kBoltId = 0x1BFB;

class cCombat {
public:
    // One step of a character without a swing in progress.
    static void DoCombat(cCharacter* attacker, uint32_t now);
    // Resolves the swing in progress.
    static void FinishSwing(cCharacter* attacker, uint32_t now);
    static bool IsSwingReady(const cCharacter* character);
    static void ScheduleNextSwing(cCharacter* character, cWorldItem* weapon);
    static void DoSwingAnimation(cCharacter* attacker, cCharacter* target, int32_t skill, int32_t bowKind,
                                 bool lineOfSight);
    static void CombatOnHorse(cCharacter* character);
    static void CombatOnFoot(cCharacter* character);
    static void NpcSpellAttack(cCharacter* attacker, cCharacter* target, uint32_t now, bool lineOfSight);

    // Whole armour for location 0, else the covering piece's (which wears);
    // at least 2.
    static int32_t CalcDefense(cCharacter* character, int32_t location);
    static int32_t BaseDamage(cCharacter* attacker);
    static void CastWeaponSpell(cCharacter* attacker, cCharacter* defender);
    static void WandHitSpell(int32_t slot, cCharacter* defender, cWorldItem* weapon);
    static void CombatHitSound(cCharacter* attacker, int32_t skill, const cWorldItem* weapon);
    static void PlayMissSound(cCharacter* attacker);
};

extern cCombat* combat;

// One swing or shot of the attacker at the defender.
void ComabatHit(cCharacter* attacker, cCharacter* defender, uint32_t now, bool lineOfSight);
// True when the victim was poisoned.
bool PoisonHit(int32_t poisonerSlot, int32_t victimSlot, cCharacter* poisoner, cCharacter* victim);
// 1 body, 2 arms, 3 head, 4 legs, 5 throat, 6 hands.
int32_t HitLocation();
// What the defender is told of a hit of this damage at the location.
const char* HitLocationText(int32_t damage, int32_t location);

int32_t CountSetBits(int32_t value);
// 1-based position of the n-th set bit from the lowest; 0 when fewer.
int32_t NthSetBitPosition(int32_t value, int32_t n);

// The periodic pass, the status window and the timed effects reach combat
// through their entries. Start-up calls it.
void InstallCombatEntries();
