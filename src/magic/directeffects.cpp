// Spells that take effect at once on a victim: the attack spells monsters
// throw and weapons carry, and the three spells NPCs cast on themselves.
// They keep their own figures, apart from the player's cast spells.
#include <cstdlib>

#include "core/log.h"
#include "core/random.h"
#include "magic/magic.h"
#include "magic/spells.h"
#include "net/effects.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/death.h"
#include "server/lighttime.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

// SummonCreature sets this same bit in priv2, and NpcDispel refuses any target that lacks it.
constexpr uint8_t kPriv2Summoned = 0x20;
constexpr int32_t kSkillMagery = 25;

int32_t Magery(const cCharacter* c) { return c->skill[kSkillMageryNumber]; }
int32_t EvalInt(const cCharacter* c) { return c->skill[kSkillEvalInt]; }
int32_t Resist(const cCharacter* c) { return c->skill[kSkillMagicResist]; }

// With useMana false the effect is free. The amount is taken without asking whether the caster can
// afford it, so any such check belongs to the caller.
void Pay(cCharacter* caster, int32_t mana, bool useMana) {
    if (useMana) cMagic::SubtractMana(caster, mana);
}

// Clamps to 0..255 before narrowing, because a bare cast would wrap: 256 would become 0 and turn a
// strong curse into none.
uint8_t Amount(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// A stat curse (3 dexterity, 4 intelligence, 5 strength) by the caster's
// magery.
void StatCurse(cCharacter* caster, cCharacter* target, bool useMana, int32_t spell, uint16_t sound,
               int32_t effect) {
    if (caster == nullptr || target == nullptr) return;
    // CheckReflect decides who takes the spell. From here on the code works on victim, which need
    // not be target, while the mana still comes from the caster.
    cCharacter* victim = cMagic::CheckReflect(caster, target);
    Pay(caster, 4, useMana);
    cMagic::SpellEffect(victim, spell);
    SoundEffect(victim, sound);
    // The resist check comes after payment, graphic and sound, so a resisted curse still costs
    // mana and is seen and heard; only the stat change is skipped.
    if (cMagic::CheckResist(caster, victim, 1)) return;
    // One point per 100 of magery, rounded down: 850 gives 8.
    AddTmpEffectPair(caster, victim, effect, Amount(Magery(caster) / 100), 0, 0, -1);
}

// The window of a spell table entry, with the check of an empty one.
bool MageryCheck(cCharacter* npc, int32_t entry) {
    // The entry is used as an index with no range check, so callers must pass a number that exists
    // in the table.
    const SpellInfo& info = spells[static_cast<uint32_t>(entry)];
    // An empty entry is only logged; the skill check below still runs with it.
    if (info.hiskill == 0) LOG('E', "assert (%s) failed", "hiskill!=0");
    if (npc->CheckSkill(kSkillMagery, info.loskill, info.hiskill)) return true;
    // A caster without a socket has a negative slot and fails without a fizzle.
    const int32_t slot = npc->GetSocket();
    if (slot >= 0) cMagic::Fizzle(slot);
    return false;
}

}  // namespace

void cMagic::MagicArrowEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    Pay(caster, 4, useMana);
    SpellMovingEffect(caster, victim, 5);
    SoundEffect(victim, 0x1E5);
    const int32_t m = Magery(caster);
    // Both divisions are whole-number, so damage climbs in steps. Magery 1000 gives 2 when
    // resisted and 3 otherwise; magery 2000 gives 4 and 6.
    MagicDamage(victim, CheckResist(caster, victim, 1) ? 2 + 2 * (m / 2000) : 3 * (m / 1500 + 1));
}

// The mana cost of 4 and the resist level of 1 are fixed inside StatCurse, so this curse,
// Feeblemind and Weaken differ only in graphic, sound and the stat chosen by the last argument.
void cMagic::ClumsyEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    StatCurse(caster, target, useMana, 1, 0x1DF, 3);
}

void cMagic::FeeblemindEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    StatCurse(caster, target, useMana, 3, 0x1E4, 4);
}

void cMagic::WeakenEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    StatCurse(caster, target, useMana, 8, 0x1E6, 5);
}

void cMagic::HarmEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    Pay(caster, 6, useMana);
    SpellEffect(victim, 12);
    SoundEffect(victim, 0x1F1);
    const int32_t m = Magery(caster);
    // Magery 1000 gives 1000 / 500 + 1 = 3 when resisted, otherwise 4 plus a roll of 1 to 2, so 5
    // or 6.
    MagicDamage(victim, CheckResist(caster, victim, 2) ? m / 500 + 1 : RandomInt(1, 2) + m / 250);
}

void cMagic::FireballEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    Pay(caster, 9, useMana);
    SpellMovingEffect(caster, victim, 18);
    // The sound comes from the caster here, where the other reflectable spells play it at the
    // victim.
    SoundEffect(caster, 0x15E);
    const int32_t m = Magery(caster);
    // The victim's resist skill also enlarges the divisor of an unresisted hit. With magery 1000,
    // evaluation 900 and resist 600 that is (300 + 1000) / (20 + 139) = 8, plus 1 to 4; a resisted
    // hit is 1000 / 280 + 1 = 4.
    if (CheckResist(caster, victim, 3))
        MagicDamage(victim, m / 280 + 1);
    else
        MagicDamage(victim, RandomInt(1, 4) + (EvalInt(caster) / 3 + m) / (Resist(victim) / 30 + 139));
}

void cMagic::CurseEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    Pay(caster, 11, useMana);
    SpellEffect(victim, 27);
    SoundEffect(victim, 0x1E1);
    if (CheckResist(caster, victim, 1)) return;
    // One clamped amount fills all three stat arguments: magery 700 passes 7, 7 and 7.
    const uint8_t a = Amount(Magery(caster) / 100);
    AddTmpEffectPair(caster, victim, 12, a, a, a, -1);
}

void cMagic::MindBlastEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    Pay(caster, 14, useMana);
    SpellEffect(victim, 37);
    SoundEffect(victim, 0x213);
    const int32_t ic = caster->GetIntelligence();
    const int32_t iv = victim->GetIntelligence();
    // Damage is half the gap between the two intelligences, capped at 50: 100 against 40 gives 30,
    // or 15 when resisted. If victim is the caster, the gap and so the damage is 0.
    int32_t d = std::abs(ic - iv) / 2;
    if (d > 50) d = 50;
    // Equal minds fall into the else branch, where the damage is 0 anyway.
    if (ic > iv) {
        if (CheckResist(caster, victim, 5)) d /= 2;
        MagicDamage(victim, d);
    } else {
        // The duller mind hurts itself.
        if (CheckResist(target, victim, 5)) d /= 2;
        MagicDamage(caster, d);
    }
}

void cMagic::ParalyzeEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    Pay(caster, 14, useMana);
    // Unlike the other spells here, the resist check precedes the graphic and sound, so a resisted
    // paralysis shows nothing although its mana is already spent.
    if (CheckResist(caster, victim, 5)) return;
    SpellEffect(victim, 38);
    SoundEffect(victim, 0x204);
    AddTmpEffectPair(caster, victim, 1, 0, 0, 0, -1);
}

void cMagic::ExplosionEffect(cCharacter* caster, cCharacter* target, bool useMana) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    Pay(caster, 20, useMana);
    SpellEffect(victim, 43);
    SoundEffect(victim, 0x207);
    const int32_t m = Magery(caster);
    // Evaluation and resist skill do not enter the sum. Magery 1000 gives 8 plus 1 to 5 when
    // resisted, otherwise 25 plus 1 to 10.
    MagicDamage(victim, CheckResist(caster, victim, 6) ? RandomInt(1, 5) + m / 120 : RandomInt(1, 10) + m / 40);
}

void cMagic::LightningEffect(cCharacter* caster, cCharacter* target) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    // There is no useMana flag on this spell or on energy bolt and flamestrike, so the mana is
    // taken on every call that passes the null test.
    SubtractMana(caster, 11);
    BoltEffect(victim, true, false);
    SoundEffect(victim, 0x29);
    const int32_t m = Magery(caster);
    // With magery 1000, evaluation 900 and resist 600, an unresisted bolt does 1300 / (20 + 89) =
    // 11 plus 1 to 5, and a resisted one 5 plus 1 to 2.
    if (CheckResist(caster, victim, 4))
        MagicDamage(victim, RandomInt(1, 2) + m / 180);
    else
        MagicDamage(victim, RandomInt(1, 5) + (EvalInt(caster) / 3 + m) / (Resist(victim) / 30 + 89));
}

void cMagic::EnergyBoltEffect(cCharacter* caster, cCharacter* target) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    SubtractMana(caster, 20);
    SpellMovingEffect(caster, victim, 42);
    SoundEffect(victim, 0x20A);
    const int32_t m = Magery(caster);
    // A resisted bolt has no random part: magery 1000 gives a flat 8. Unresisted, with evaluation
    // 900 and resist 600, it is 1300 / 54 = 24 plus 1 to 10.
    if (CheckResist(caster, victim, 6))
        MagicDamage(victim, m / 120);
    else
        MagicDamage(victim, RandomInt(1, 10) + (EvalInt(caster) / 3 + m) / (Resist(victim) / 30 + 34));
}

void cMagic::FlamestrikeEffect(cCharacter* caster, cCharacter* target) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    SubtractMana(caster, 40);
    SpellEffect(victim, 51);
    SoundEffect(victim, 0x208);
    const int32_t m = Magery(caster);
    // The unresisted sum uses the same divisor as energy bolt but rolls up to 25, so its spread is
    // much wider. Resisted, magery 1000 gives a flat 12.
    if (CheckResist(caster, victim, 7))
        MagicDamage(victim, m / 80);
    else
        MagicDamage(victim, RandomInt(1, 25) + (EvalInt(caster) / 3 + m) / (Resist(victim) / 30 + 34));
}

// Takes no mana, and leaves evaluation and resist skill out of the damage sum, unlike
// LightningEffect.
void cMagic::ItemLightningEffect(cCharacter* caster, cCharacter* target) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    BoltEffect(victim, true, false);
    SoundEffect(victim, 0x29);
    const int32_t m = Magery(caster);
    MagicDamage(victim, CheckResist(caster, target, 4) ? RandomInt(1, 2) + m / 180 : RandomInt(1, 5) + m / 90);
}

// Takes no mana and makes no resist check, so the victim gets the full roll: magery 1000 does 25
// plus 1 to 25.
void cMagic::ItemFlamestrikeEffect(cCharacter* caster, cCharacter* target) {
    if (caster == nullptr || target == nullptr) return;
    cCharacter* victim = CheckReflect(caster, target);
    SpellEffect(victim, 51);
    SoundEffect(victim, 0x208);
    MagicDamage(victim, RandomInt(1, 25) + Magery(caster) / 40);
}

// Skips both CheckReflect and CheckResist, so the named target itself is hit.
void cMagic::PercentFireEffect(cCharacter* caster, cCharacter* target, int32_t percent) {
    if (caster == nullptr || target == nullptr) return;
    MovingEffect(caster, target, 0x36, 0xD5, 5, 0, 1);
    SoundEffect(caster, 0x15E);
    // The share is of current hit points, so repeated hits shrink. Multiplying first keeps the
    // fraction: 30 percent of 45 is 1350 / 100 = 13, while 30 / 100 first would give 0.
    MagicDamage(target, percent * target->hp / 100);
}

void cMagic::NpcHeal(cCharacter* npc) {
    if (npc == nullptr) return;
    // Mana is tested first, so an NPC short of it never reaches the skill check and its fizzle.
    // Mana is taken only after both pass, so a failed attempt is not charged here.
    if (!CheckMana(npc, 10) || !MageryCheck(npc, 10)) return;
    SubtractMana(npc, 10);
    // Magery 900 restores 30 plus 1 to 12 hit points.
    npc->IncreaseHp(RandomInt(1, 12) + Magery(npc) / 30);
    SpellEffect(npc, 4);
}

void cMagic::NpcCure(cCharacter* npc) {
    if (npc == nullptr) return;
    if (!CheckMana(npc, 11) || !MageryCheck(npc, 11)) return;
    // Nothing here asks whether the NPC is poisoned; once the checks pass, the mana, graphic and
    // emote follow either way.
    SubtractMana(npc, 5);
    SpellEffect(npc, 11);
    npc->CurePoison(npc->GetSocket());
    NpcEmoteAll(npc, "Laughs at the poison attempt", 0);
}

void cMagic::NpcDispel(cCharacter* npc, cCharacter* target) {
    if (npc == nullptr || target == nullptr) return;
    // The summoned bit is tested first, so aiming at an ordinary character costs neither mana nor
    // a skill check.
    if ((target->priv2 & kPriv2Summoned) == 0 || !CheckMana(npc, 41) || !MageryCheck(npc, 41)) return;
    SubtractMana(npc, 20);
    // The graphic is sent to a map position, and before the removal below, while target can still
    // be read.
    SendGraphicEffect(target->pos.x, target->pos.y, target->pos.z, 0x37, 0x2A, 9, 6);
    if (target->npc != 0) {
        // Target must not be used after this call.
        if (charManager != nullptr) charManager->DeleteChar(target);
    } else {
        // A summoned character whose npc field is 0 goes through the normal death handling instead
        // of being deleted.
        HandleDeath(target);
    }
}
