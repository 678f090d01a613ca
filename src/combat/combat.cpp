// The attack step: whether a fight goes on, the range and the guards' jump,
// the stamina of a swing, its timing and animation, the missile, the timed
// attack spells of casting NPCs and the count of murders.
#include "combat/combat.h"

#include <bit>
#include <cstdio>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "magic/magic.h"
#include "map/lineofsight.h"
#include "net/SndPkg.h"
#include "net/effects.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/mounts.h"
#include "server/notoriety.h"
#include "server/passstate.h"
#include "skills/skills.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/npcinfo.h"

cCombat* combat = nullptr;

namespace {

constexpr int32_t kArchery = 31;
constexpr int32_t kWrestling = 43;
constexpr uint8_t kPrivInvulnerable = 0x04;

void Tell(const cCharacter* c, const char* text) {
    const int32_t slot = c->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

// An unset deadline (0) counts as passed, whatever the clock reads.
bool Before(uint32_t deadline, uint32_t now) { return deadline == 0 || static_cast<int32_t>(now - deadline) > 0; }

void Reset(cCharacter* c) {
    c->war = 0;
    c->combatTimeout = 0;
    c->SetAttacker(nullptr);
    c->defender = 0;
}

void GiveUp(cCharacter* c) {
    c->ClearCombatTarget();
    c->combatTimeout = 0;
    if (cCharacter* partner = c->GetAttacker()) {
        partner->defender = 0;
        partner->SetAttacker(nullptr);
    }
    c->SetAttacker(nullptr);
    c->defender = 0;
    if (c->npc && !c->IsPlayerVendor() && !c->dead && c->war) ToggleWarMode(c);
}

bool Gone(const cCharacter* c) { return c->freeFlag != 0 || c->dead != 0; }

// The kill of an innocent player by a player, when the death itself did
// not count it; the fight's war mode ends in any case.
void SettleKill(cCharacter* attacker, cCharacter* target) {
    if (target->hp >= 1) return;
    if (!attacker->npc && !target->npc && (target->notoriety & kNotoInnocent) != 0 &&
        target->murdererSerial != attacker->serial &&
        (guildManager == nullptr || guildManager->GuildRelation(attacker, target) == 0)) {
        ++attacker->kills;
        char text[64];
        snprintf(text, sizeof text, "You have killed %i innocent people.", attacker->kills);
        Tell(attacker, text);
        if (attacker->kills == srvParms.MAXKILLS) Tell(attacker, "You are now a murderer!");
    }
    if (attacker->war) ToggleWarMode(attacker);
}

uint16_t AmmoFor(int32_t bowKind) { return bowKind == 1 ? kArrowId : kBoltId; }

}  // namespace

int32_t CountSetBits(int32_t value) { return std::popcount(static_cast<uint32_t>(value)); }

int32_t NthSetBitPosition(int32_t value, int32_t n) {
    const uint32_t bits = static_cast<uint32_t>(value);
    int32_t seen = 0;
    for (int32_t position = 1; position <= 32; ++position) {
        if ((bits >> (position - 1) & 1u) == 0) continue;
        if (++seen == n) return position;
    }
    return 0;
}

bool cCombat::IsSwingReady(const cCharacter* c) {
    if (c == nullptr) return false;
    if (clockWrapped) return true;
    return Before(c->combatTimeout, servertime) && Before(c->prevCombatTimeout, servertime);
}

void cCombat::ScheduleNextSwing(cCharacter* c, cWorldItem* weapon) {
    if (c == nullptr) return;
    int32_t speed;
    if (weapon != nullptr) {
        // A speed of 0 or below would swing every pass.
        if (weapon->spd <= 0) weapon->spd = 35;
        speed = weapon->spd;
    } else {
        const int32_t w = c->skill[kWrestling];
        speed = w <= 200 ? 30 : w <= 400 ? 35 : w <= 600 ? 40 : w <= 800 ? 45 : 50;
    }
    const int64_t divisor = static_cast<int64_t>(c->GetDexterity() + 100) * speed;
    c->combatTimeout = servertime + static_cast<uint32_t>(15000000 / divisor);
}

void cCombat::CombatOnHorse(cCharacter* c) {
    if (c == nullptr) return;
    int32_t base = 23;
    const int32_t slot = c->GetSocket();
    if (c->IsOnline() && slot >= 0 && clietndimension[static_cast<uint32_t>(slot)] != 2) {
        const cWorldItem* mount = c->GetItemOnLayer(25);
        switch (mount != nullptr ? mount->GetId() & 0xFF : 0) {
            case 0xA3: case 0xA4: case 0xA5: case 0xAC: base = 53; break;
            case 0xA6: case 0xAB: base = 43; break;
            case 0xAD: base = 63; break;
            case 0xB3: base = 73; break;
            case 0xB8: base = 83; break;
            default: break;
        }
    }
    const cWorldItem* weapon = c->GetWeapon();
    if (weapon == nullptr) {
        c->PlayAction(static_cast<uint16_t>(base + 3));
        return;
    }
    const uint16_t id = weapon->GetId();
    if (IsBowId(id))
        c->PlayAction(static_cast<uint16_t>(base + 4));
    else if (IsHeavyCrossbowId(id) || IsCrossbowId(id))
        c->PlayAction(static_cast<uint16_t>(base + 5));
    else if (IsBladeId(id) || IsMacefightingWeaponId(id) || id == 4020 || id == 4021 || IsOneHandedFencingId(id))
        c->PlayAction(static_cast<uint16_t>(base + 3));
    else if (IsAxeId(id) || IsSpearId(id))
        c->PlayAction(static_cast<uint16_t>(base + 6));
}

void cCombat::CombatOnFoot(cCharacter* c) {
    if (c == nullptr) return;
    const int32_t r = Random15() % 4;
    const int32_t column = r < 2 ? r : 2;
    struct Row {
        bool (*matches)(uint16_t id);
        uint16_t actions[3];
    };
    static const Row rows[] = {
        {IsBowId, {18, 18, 18}},
        {[](uint16_t id) { return IsHeavyCrossbowId(id) || IsCrossbowId(id); }, {19, 19, 19}},
        {IsBladeId, {13, 10, 9}},
        {IsBluntWeaponId, {13, 9, 9}},
        {[](uint16_t id) { return IsTwoHandedBluntId(id) || IsAxeId(id); }, {13, 12, 13}},
        {IsOneHandedFencingId, {9, 13, 10}},
        {IsSpearId, {13, 14, 14}},
    };
    const cWorldItem* weapon = c->GetWeapon();
    if (weapon == nullptr) {
        static const uint16_t bare[3] = {10, 9, 31};
        c->PlayAction(bare[column]);
        return;
    }
    for (const Row& row : rows) {
        if (!row.matches(weapon->GetId())) continue;
        c->PlayAction(row.actions[column]);
        return;
    }
}

void cCombat::DoSwingAnimation(cCharacter* attacker, cCharacter* target, int32_t skill, int32_t bowKind,
                               bool lineOfSight) {
    if (attacker == nullptr || target == nullptr) return;
    const uint16_t body = attacker->GetBody();
    const bool animal = attacker->IsAnimal();
    if ((animal || (attacker->IsMonster() && !attacker->IsOnline())) && body < 2048) {
        int32_t action = 4 + Random15() % 3;
        if (CreatureHasAltAttackAnim(static_cast<int16_t>(body)))
            action = body == 5 ? (RandomInt(0, 2) == 1 ? 20 : 1) : 5;
        else if (animal && action == 4)
            action = 7;
        attacker->PlayAction(static_cast<uint16_t>(action));
    }
    PlayMonsterSound(attacker, 2);
    if (attacker->IsHuman() || body == 400 || body == 401 || attacker->IsOnline()) {
        if (attacker->onHorse)
            CombatOnHorse(attacker);
        else
            CombatOnFoot(attacker);
    }
    if (skill == kArchery && lineOfSight) {
        attacker->DeleteAmount(1, AmmoFor(bowKind), -1, -1);
        const uint16_t missile = bowKind == 1 ? 0x0F42 : 0x1BFE;
        MovingEffect(attacker, target, static_cast<uint8_t>(missile >> 8), static_cast<uint8_t>(missile), 8, 0, 0);
    }
}

void cCombat::NpcSpellAttack(cCharacter* attacker, cCharacter* target, uint32_t now, bool lineOfSight) {
    if (attacker == nullptr || target == nullptr) return;
    if (attacker->spaTime != 0 && !TimeReached(now, attacker->spaTime)) return;
    const int32_t n = CountSetBits(attacker->spAttack);
    const int32_t distance = attacker->DistanceTo(target);
    // No spell reaches across planes (distance -1).
    if (!target->dead && distance >= 0 && distance < srvParms.ATTACK_DISTANCE && n > 0 && lineOfSight) {
        attacker->PlayAction(6);
        const int32_t choice = NthSetBitPosition(attacker->spAttack, Random15() % n + 1);
        const int32_t mana = attacker->mana;
        switch (choice) {
            case 1: if (mana >= 4) cMagic::MagicArrowEffect(attacker, target, true); break;
            case 2: if (mana >= 6) cMagic::HarmEffect(attacker, target, true); break;
            case 3: if (mana >= 4) cMagic::ClumsyEffect(attacker, target, true); break;
            case 4: if (mana >= 4) cMagic::FeeblemindEffect(attacker, target, true); break;
            case 5: if (mana >= 4) cMagic::WeakenEffect(attacker, target, true); break;
            case 6: if (mana >= 9) cMagic::FireballEffect(attacker, target, true); break;
            case 7: if (mana >= 11) cMagic::CurseEffect(attacker, target, true); break;
            case 8: if (mana >= 11) cMagic::LightningEffect(attacker, target); break;
            case 9: if (mana >= 14) cMagic::ParalyzeEffect(attacker, target, true); break;
            case 10: if (mana >= 14) cMagic::MindBlastEffect(attacker, target, true); break;
            case 11: if (mana >= 20) cMagic::EnergyBoltEffect(attacker, target); break;
            case 12: if (mana >= 20) cMagic::ExplosionEffect(attacker, target, true); break;
            case 13: if (mana >= 40) cMagic::FlamestrikeEffect(attacker, target); break;
            case 14: cMagic::PercentFireEffect(attacker, target, 10); break;
            case 15: cMagic::PercentFireEffect(attacker, target, 20); break;
            case 16: cMagic::PercentFireEffect(attacker, target, 40); break;
            default: break;
        }
    }
    attacker->spaTime = now + static_cast<uint32_t>(attacker->spaDelay) * 1000u;
}

void cCombat::FinishSwing(cCharacter* attacker, uint32_t now) {
    if (attacker == nullptr) return;
    cCharacter* target = attacker->GetSwingTarget();
    if (target == nullptr) {
        // Nobody left to hit: the swing is over.
        attacker->ClearSwingTarget();
        return;
    }
    ComabatHit(attacker, target, now, LineOfSight(attacker->GetSocket(), attacker->pos, target->pos, 0));
}

void cCombat::DoCombat(cCharacter* attacker, uint32_t now) {
    if (attacker == nullptr) return;
    cWorldItem* weapon = attacker->GetWeapon();
    cCharacter* target = attacker->GetCombatTarget();
    if (target == nullptr) {
        Reset(attacker);
        return;
    }
    if ((!target->npc && !target->IsOnline()) || target->hidden > 0) {
        if (attacker->war) {
            Reset(attacker);
            return;
        }
    }
    if (!attacker->npc && !attacker->IsOnline()) return;
    const bool fightable = (target->npc && !target->IsPlayerVendor()) || (target->IsOnline() && !target->dead);
    if (!fightable) return;

    const int32_t distance = attacker->DistanceTo(target);
    const bool otherPlane = distance < 0;
    if (otherPlane || distance > srvParms.ATTACK_DISTANCE) {
        if (!otherPlane && attacker->IsGuard() && attacker->InGuardedRegion()) {
            attacker->MoveToCoord(target->pos);
            SoundEffect(attacker, 0x01FE);
            StaticEffect(attacker, 0x372A, 9, 6);
            NpcTalkAllInRange(attacker, "Halt, scoundrel!", false);
        } else {
            GiveUp(attacker);
        }
        SettleKill(attacker, target);
        return;
    }
    if (!IsSwingReady(attacker)) {
        SettleKill(attacker, target);
        return;
    }

    const bool sight = LineOfSight(attacker->GetSocket(), attacker->pos, target->pos, 0);
    const int32_t skill = cSkills::GetCombatSkill(attacker);
    bool swing = sight;
    if (swing && skill == kArchery) {
        const int32_t bowKind = attacker->GetBowType();
        if (attacker->CountItems(AmmoFor(bowKind), -1, -1) <= 0) {
            Tell(attacker, "You are out of ammunitions!");
            swing = false;
        }
    } else if (swing && distance >= 2) {
        swing = false;
    }
    if (swing) {
        const int32_t cost = srvParms.ATTACKSTAMINA;
        if (cost != 0 && !attacker->HasGMRights()) {
            if (cost < 0 && attacker->stamina < -cost) {
                Tell(attacker, "You are too tired to attack.");
                ScheduleNextSwing(attacker, weapon);
                return;
            }
            attacker->stamina += cost;
            if (attacker->stamina < 0) attacker->stamina = 0;
            UpdateStatBar(attacker, 2);
        }
        DoSwingAnimation(attacker, target, skill, attacker->GetBowType(), sight);
        if ((distance < 2 || skill == kArchery) && !attacker->IsGuard()) EngageCombat(attacker, target);
        if (attacker->prevCombatTimeout != 0 && !TimeReached(now, attacker->prevCombatTimeout)) return;
        if (skill == kArchery) {
            ComabatHit(attacker, target, now, sight);
            // A bow that broke on this shot times no further swing.
            weapon = attacker->GetWeapon();
            if (Gone(attacker)) return;
        } else {
            attacker->SetSwingTarget(target);
        }
    }

    ScheduleNextSwing(attacker, weapon);
    attacker->prevCombatTimeout = attacker->combatTimeout;
    if ((target->priv & kPrivInvulnerable) == 0 && target->doppelganger >= 0 && !Gone(target))
        NpcSpellAttack(attacker, target, now, sight);
    if (skill != kArchery) {
        if (!Gone(target) && !Gone(attacker))
            ComabatHit(attacker, target, now, sight);
        else
            attacker->ClearSwingTarget();
    }
    if (attacker->freeFlag == 0) SettleKill(attacker, target);
}
