// The effects of the older spells cast on one character, and the cannon
// built from its deed.
#include <algorithm>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "magic/magic.h"
#include "map/lineofsight.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/entries.h"
#include "net/itempackets.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/TmpEff.h"
#include "server/death.h"
#include "server/housekeeping.h"
#include "server/lighttime.h"
#include "server/notoriety.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// CharacterSpell looks the number up in the damage table first, and only numbers without a row
// reach its switch. Its result becomes that of CastSpell: true once the spell was carried out,
// even if the target resisted, and false if it was refused. Lasting effects are queued through
// AddTmpEffectPair, while the others change the character at once. The cannon takes two steps
// joined by the slot: UseCannonDeed stores the deed's serial and raises a cursor, and
// CreateItemAtTarget fetches the deed again and trades it for the cannon.
constexpr int32_t kSkillTactics = 27;
constexpr uint8_t kPriv2Summoned = 0x20;
constexpr int32_t kArmourBound = 10;
constexpr uint16_t kCannonDeed = 0x14ED;
constexpr uint16_t kCannon = 0x0E91;
constexpr int32_t kCannonReach = 3;

// Clamps before narrowing, so 300 becomes 255 instead of wrapping to 44.
uint8_t Amount(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Only spell 6 works out a duration; the others pass on the -1.
void Effect(cCharacter* caster, cCharacter* target, int32_t number, int32_t a, int32_t b, int32_t c,
            int16_t duration = -1) {
    AddTmpEffectPair(caster, target, number, Amount(a), Amount(b), Amount(c), duration);
}

// (E/3 + M) / (R/30 + divisor), the core of the damage spells.
int32_t Power(const cCharacter* caster, const cCharacter* target, int32_t divisor) {
    const int32_t m = caster->skill[kSkillMageryNumber];
    const int32_t e = caster->skill[kSkillEvalInt];
    const int32_t r = target->skill[kSkillMagicResist];
    // All divisions are whole. With M 1000, E 900, R 600 and divisor 34 this is (300 + 1000) / (20
    // + 34) = 24. The divisor also keeps the lower part above zero for a target without
    // resistance, so no row may use 0.
    return (e / 3 + m) / (r / 30 + divisor);
}

struct DamageRow {
    int32_t spell, circle;
    int32_t resistedLo, resistedHi, resistedDivisor;  // RandomInt(lo, hi) + M/divisor when resisted
    int32_t lo, hi, divisor;                          // RandomInt(lo, hi) + Power(divisor) otherwise
};

// A zero range adds nothing.
constexpr DamageRow kDamage[] = {
    {12, 2, 1, 1, 500, 1, 2, 249},  {18, 3, 1, 1, 280, 1, 4, 139},  {30, 4, 1, 2, 180, 1, 5, 89},
    {42, 6, 0, 0, 120, 1, 10, 34},  {43, 6, 1, 5, 120, 1, 10, 39},  {51, 7, 0, 0, 80, 1, 25, 34},
};

int32_t Roll(int32_t lo, int32_t hi) { return hi == 0 ? 0 : RandomInt(lo, hi); }

void DamageSpell(cCharacter* caster, cCharacter* target, const DamageRow& row) {
    const int32_t m = caster->skill[kSkillMageryNumber];
    // Spell 42 with M 1000 does 1000 / 120 = 8 when resisted; otherwise it does RandomInt(1, 10)
    // plus Power with divisor 34.
    if (cMagic::CheckResist(caster, target, row.circle))
        cMagic::MagicDamage(target, Roll(row.resistedLo, row.resistedHi) + m / row.resistedDivisor);
    else
        cMagic::MagicDamage(target, Roll(row.lo, row.hi) + Power(caster, target, row.divisor));
}

// A healer of a wrongdoer shares the guilt.
void HealerRule(cCharacter* caster, const cCharacter* target) {
    // Only a caster with notoriety bit 0x04 can lose standing here, and healing oneself is no
    // offence.
    if ((caster->notoriety & 0x04) == 0 || target == caster) return;
    if ((target->notoriety & 0x01) != 0 || SignedDeadlineSet(target->criminalTime)) MakeCriminal(caster);
}

int32_t HealAmount(int32_t m) {
    if (m < 100) return 1;
    if (m < 200) return 2;
    // Adds 0 to 2, so a skill of 250 heals 4 to 6 and one of 400 or more heals 6 to 8.
    const int32_t roll = Random15() % 3;
    if (m < 300) return 4 + roll;
    if (m < 400) return 5 + roll;
    return 6 + roll;
}

// The one with less intelligence is hurt, which may be the caster; the resisting side then changes
// too. At 100 against 60 the difference of 40 does 20 damage, or 10 when resisted. Equal minds
// land in the second branch with a difference of 0.
void MindBlast(cCharacter* caster, cCharacter* target) {
    const int32_t mine = caster->GetIntelligence();
    const int32_t theirs = target->GetIntelligence();
    if (mine > theirs) {
        const int32_t d = mine - theirs;
        cMagic::MagicDamage(target, cMagic::CheckResist(caster, target, 5) ? d / 4 : d / 2);
    } else {
        const int32_t d = theirs - mine;
        cMagic::MagicDamage(caster, cMagic::CheckResist(target, caster, 5) ? d / 4 : d / 2);
    }
    cMagic::SpellAfterEffect(37, caster);
}

bool Resurrection(int32_t slot, cCharacter* target) {
    if (target->dead == 0) {
        SysMessage(slot, "That player isn't dead!");
        return false;
    }
    if (target->IsOnline() == 0) {
        SysMessage(slot, "That player isn't online!");
        return false;
    }
    const cWorldItem* house = laterEntries.findHouseAt(target->pos);
    // A ghost may rise outside any house or in one it owns, but not inside someone else's.
    if (house != nullptr && !target->IsOwnerOf(house)) {
        SysMessage(slot, "That player is in someone else's house!");
        return false;
    }
    cMagic::SpellEffect(target, 59);
    target->Resurrect();
    cMagic::EffectAtLocation(target, 59, target->pos.x, target->pos.y, target->pos.z);
    return true;
}

void Invisibility(cCharacter* target) {
    cMagic::EffectAtLocation(target, 44, target->pos.x, target->pos.y, target->pos.z + 12);
    // Set before the character is taken from view and redrawn, so both calls find it already
    // hidden.
    target->hidden = 2;
    RemoveCharFromView(target, true);
    DrawGamePlayer(target);
    // An INVISTIMER of 60 puts the end 60000 ahead of servertime.
    target->invisibleUntil = servertime + static_cast<uint32_t>(srvParms.INVISTIMER) * 1000u;
}

}  // namespace

bool cMagic::CharacterSpell(int32_t slot, cCharacter* caster, cCharacter* target, int32_t n) {
    if (caster == nullptr || target == nullptr) return false;
    const int32_t m = caster->skill[kSkillMageryNumber];
    for (const DamageRow& row : kDamage) {
        if (row.spell != n) continue;
        if (n == 30) BoltEffect(target, true, false);
        DamageSpell(caster, target, row);
        return true;
    }
    switch (n) {
    // The strength is a tenth of a tenth of the skill: 1000 gives 10, and below 100 it is 0.
    case 1: Effect(caster, target, 3, m / 100, 0, 0); return true;
    case 3: Effect(caster, target, 4, m / 100, 0, 0); return true;
    case 8: Effect(caster, target, 5, m / 100, 0, 0); return true;
    case 9: Effect(caster, target, 6, m / 100, 0, 0); return true;
    case 10: Effect(caster, target, 7, m / 100, 0, 0); return true;
    case 16: Effect(caster, target, 8, m / 100, 0, 0); return true;
    case 17: Effect(caster, target, 11, m / 100, m / 100, m / 100); return true;
    case 27:
        // A resisted spell adds no effect but still counts as cast.
        if (!CheckResist(caster, target, 1)) Effect(caster, target, 12, m / 100, m / 100, m / 100);
        return true;
    case 38:
        if (!CheckResist(caster, target, 7)) Effect(caster, target, 1, 0, 0, 0);
        return true;
    case 6: {
        // The variable part grows with skill and both settings are multiplied by 60: M 500 with
        // settings of 10 and 2 gives 300 + 120 = 420.
        const int32_t seconds = static_cast<int32_t>(m * 0.001 * timeLightParms.INLORSPELLVARTIME * 60) +
                                timeLightParms.INLORSPELLFIXEDTIME * 60;
        // Kept within what the 16-bit duration can hold.
        Effect(caster, target, 2, 0, 0, 0, static_cast<int16_t>(std::clamp(seconds, 0, 32767)));
        return true;
    }
    case 7:
    case 15:
        // An armour sum of 10 still passes; 11 makes the spell fail with no effect added.
        if (cSkills::ArmorSum(target) > kArmourBound) {
            SysMessage(slot, "Spell fails due to the armor on target!");
            return false;
        }
        Effect(caster, target, n == 7 ? 15 : 21, m / 100, 0, 0);
        if (n == 7) target->reactiveArmour = 1;
        return true;
    case 4:
        HealerRule(caster, target);
        target->IncreaseHp(HealAmount(m));
        return true;
    case 29:
        HealerRule(caster, target);
        target->IncreaseHp(RandomInt(1, 12) + m / 30);
        return true;
    case 11: target->CurePoison(target->GetSocket()); return true;
    // The inner division is whole, so the damage stays 2 until the skill reaches 2000, where it
    // becomes 4.
    case 5: MagicDamage(target, 2 + 2 * (m / 2000)); return true;
    case 20:
        if (!CheckResist(caster, target, 1)) target->ApplyPoison(target->GetSocket(), 2);
        return true;
    case 31:
        if (CheckResist(caster, target, 4)) return true;
        // Mana stops at 0: M 700 drains 20, and a target with 15 is left with none. The caster
        // gains nothing, unlike with spell 53.
        target->mana = std::max(0, target->mana - m / 35);
        UpdateStatBar(target, 1);
        return true;
    case 53: {
        if (CheckResist(caster, target, 7)) return true;
        // Takes at most 40 and never more than the target has, so the caster gains exactly what
        // the target loses: from 25 mana, 25 move across.
        const int32_t drawn = std::min(40, std::max(0, target->mana));
        target->mana -= drawn;
        caster->mana += drawn;
        UpdateStatBar(target, 1);
        UpdateStatBar(caster, 1);
        return true;
    }
    case 37: MindBlast(caster, target); return true;
    case 41:
        if ((target->priv2 & kPriv2Summoned) == 0) return true;
        // Sent while the target still exists to give its position; after DeleteChar below it must
        // not be touched.
        SendGraphicEffect(target->pos.x, target->pos.y, target->pos.z, 0x37, 0x2A, 0, 0);
        if (target->npc != 0) charManager->DeleteChar(target);
        else HandleDeath(target);
        return true;
    case 44: Invisibility(target); return true;
    case 59: return Resurrection(slot, target);
    case 66: {
        const int32_t t = caster->skill[kSkillTactics];
        // Goes by Tactics, not Magery: 1000 does 40 damage, or 20 if the target dodges.
        MagicDamage(target, DodgeCannon(target, 6) ? t / 50 : t / 25);
        return true;
    }
    default:
        // CastSpell sends no number here that lacks a row or a case, so this catches other callers
        // and spells added to the target table alone.
        ConsolePrintf(console, "MAGIC-ERROR: Unknown CharacterTarget spell %i, magic\n", static_cast<int>(n));
        return false;
    }
}

void cMagic::UseCannonDeed(int32_t slot, cWorldItem* deed) {
    if (deed == nullptr) return;
    // The serial is kept per slot because the cursor's reply is read only for the place.
    SetAddIdSerial(slot, deed->serial);
    TargetCursor(slot, 171, "Build this Monster!");
}

void cMagic::CreateItemAtTarget(int32_t slot) {
    if (slot < 0 || charManager == nullptr || itemManager == nullptr) return;
    cCharacter* player = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (player == nullptr) return;
    const uint8_t* reply = buffer[static_cast<uint32_t>(slot)].Data();
    const uint16_t x = static_cast<uint16_t>(reply[11] << 8 | reply[12]);
    const uint16_t y = static_cast<uint16_t>(reply[13] << 8 | reply[14]);
    if (x == 0xFFFF && y == 0xFFFF) return;
    cWorldItem* deed = FindItemBySerial(GetAddIdSerial(slot));
    // The deed is looked up afresh, since it may have gone while the cursor was open, and its id
    // is checked because the stored serial could name another item.
    if (deed == nullptr || deed->GetId() != kCannonDeed) return;
    const cCoord where(x, y, static_cast<int8_t>(reply[16]), player->pos.plane);
    const cWorldItem* house = laterEntries.findHouseAt(where);
    if (!where.WithinDistance(player->pos, kCannonReach) || !LineOfSight(slot, player->pos, where, 0) ||
        (house != nullptr && !player->IsOwnerOf(house))) {
        SysMessage(slot, "You can't build that there.");
        return;
    }
    SoundEffectAtSocketChar(slot, 0x02, 0x45);
    SoundEffectAtSocketChar(slot, 0x02, 0x46);
    cWorldItem* cannon = itemManager->SpawnItem(player, 1, "#", false, kCannon, 0, false);
    // A failed spawn leaves the deed with the player.
    if (cannon == nullptr) return;
    cannon->type = 15;
    cannon->morex = 8;
    cannon->morey = 10;
    cannon->morez = 0;
    cannon->movable = 1;
    cannon->decayTime = 0;
    cannon->SetContSerial(-1);
    // MoveTo takes only x, y and z, so the plane has to be set separately.
    cannon->pos.plane = where.plane;
    cannon->MoveTo(where.x, where.y, where.z);
    // Sent once type, container and place are final, so clients are shown the finished cannon.
    SendItemToAllClients(cannon);
    // The deed goes last, when the cannon stands; a repeated reply then finds no deed and builds
    // nothing.
    itemManager->DeleteItem(deed);
}
