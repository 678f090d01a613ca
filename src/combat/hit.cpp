// One hit: wear, the skill roll, poison, damage from weapon, tactics,
// strength and anatomy, cut by the defender's tactics, shield and armour,
// then the charged spells, reactive armour, special blows, blood, splitting
// and the sounds.
#include <cstdio>

#include "combat/combat.h"
#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "magic/magic.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/TmpEff.h"
#include "server/housekeeping.h"
#include "server/mounts.h"
#include "server/range.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

namespace {

// Indexes into a character's skill array. The formulas below are scaled so that 1000 is a full
// skill: the rolls run over 0 to 1000, and a parrying of exactly 1000 earns an extra bonus.
constexpr int32_t kAnatomy = 1;
constexpr int32_t kParrying = 5;
constexpr int32_t kMagery = 25;
constexpr int32_t kTactics = 27;
constexpr int32_t kArchery = 31;
constexpr int32_t kSwordsmanship = 40;
constexpr int32_t kMacefighting = 41;
constexpr int32_t kFencing = 42;
constexpr int32_t kWrestling = 43;
// This bit is tested in priv, while the next one is cleared in priv2. They belong to different
// fields, so the two constants must not be swapped or combined.
constexpr uint8_t kPrivInvulnerable = 0x04;
constexpr uint8_t kPriv2Frozen = 0x02;

// A negative slot means there is no client to write to, so callers can hand over GetSocket's
// result as it is, for players and NPCs alike.
void Tell(int32_t slot, const char* text) {
    if (slot >= 0) SysMessage(slot, text);
}

// Asked again after spell effects and damage, because these can kill a character or free its
// record while a pointer to it is still held.
bool Gone(const cCharacter* c) { return c->freeFlag != 0 || c->dead != 0; }

// An item worn out by a blow: its trigger, then it is gone.
void Destroy(int32_t slot, cWorldItem* item) {
    // The trigger is handed the item itself, so it has to run before the deletion. It fires only
    // for a worn item, one with a layer above 0. After this call the caller must not use its
    // pointer again.
    if (item->trigOn == 1 && item->layer > 0 && worldHooks.triggerwitem != nullptr) worldHooks.triggerwitem(slot, item, 1);
    if (itemManager != nullptr) itemManager->DeleteItem(item);
}

// A new item lying at the character's feet.
cWorldItem* DropAt(cCharacter* c, uint16_t id, bool pileable) {
    if (itemManager == nullptr) return nullptr;
    cWorldItem* item = itemManager->SpawnItem(c, 1, "#", pileable, id, 0, false);
    if (item == nullptr) return nullptr;
    // MoveTo takes only x, y and z, so the plane has to be copied on its own.
    item->pos.plane = c->pos.plane;
    item->MoveTo(c->pos.x, c->pos.y, c->pos.z);
    return item;
}

// Which hit locations each armour layer covers.
bool Covers(uint8_t layer, int32_t location) {
    // The locations are those HitLocation draws. A layer not listed here, such as 8, protects no
    // single location, though CalcDefense still counts it in the whole armour of location 0.
    switch (location) {
        case 1: return layer == 5 || layer == 13 || layer == 17 || layer == 20 || layer == 22;
        case 2: return layer == 19;
        case 3: return layer == 6;
        case 4: return layer == 3 || layer == 4 || layer == 12 || layer == 23 || layer == 24;
        case 5: return layer == 10;
        case 6: return layer == 7;
        default: return false;
    }
}

// Damage to players is divided by this, so a setting of zero or less falls back to 2 and the
// division stays defined.
int32_t DamageRate() { return srvParms.NPC_DAMAGE_RATE > 0 ? srvParms.NPC_DAMAGE_RATE : 2; }

// Each bound belongs to the lower band: 20 gives 4652 and 21 gives 4651. The ids do not rise with
// the damage, so they cannot be computed from it. ComabatHit asks only for damage above 10.
uint16_t BloodFor(int32_t damage) {
    if (damage <= 20) return 4652;
    if (damage <= 30) return 4651;
    if (damage <= 40) return 4654;
    if (damage <= 50) return 4653;
    return 4650;
}

int32_t ItemDamage(const cWorldItem* item) {
    const int32_t lo = item->loDamage, hi = item->hiDamage;
    // Both ends zero mean that no range is set and att counts instead. Equal ends must be caught
    // before the modulo, which would otherwise divide by zero. The upper end is not reached: 5 and
    // 10 give 5 to 9.
    if (lo == 0 && hi == 0) return item->att;
    if (lo == hi) return lo;
    if (lo > 0 && hi > 0) return lo + Random15() % (hi - lo);
    return 0;
}

}  // namespace

int32_t HitLocation() {
    // One draw of 0 to 99 is held against rising bounds: body 45 in 100, arms, head and legs 14
    // each, throat 7 and hands 6. Moving one bound also changes the share of the location after
    // it.
    const int32_t r = Random15() % 100;
    if (r < 45) return 1;
    if (r < 59) return 2;
    if (r < 73) return 3;
    if (r < 87) return 4;
    if (r < 94) return 5;
    return 6;
}

const char* HitLocationText(int32_t damage, int32_t location) {
    // The buffer outlives the call and is shared by all fights, so the returned pointer shows this
    // text only until the next call. ComabatHit copies it into its own message at once.
    static char text[64] = "";
    // ComabatHit passes the damage before armour is taken off, so a heavy text can come with a
    // small loss of hit points.
    const bool light = damage < 10;
    const char* chosen = nullptr;
    switch (location) {
        case 1: {
            static const char* const lightHits[] = {"hits you in your Chest!", "lands a blow to your Stomach!",
                                                    "hits you in your Ribs!"};
            static const char* const heavyHits[] = {"lands a terrible blow to your Chest!",
                                                    "knocks the wind out of you!", "broken your Rib?!"};
            const int32_t k = Random15() % 3;
            chosen = light ? lightHits[k] : heavyHits[k];
            break;
        }
        case 2:
        case 6: {
            static const char* const arms[] = {"hits you in Left Arm!", "hits you in Right Arm!"};
            static const char* const hands[] = {"hits you in Left Hand!", "hits you in Right Hand!"};
            const char* const* row = location == 2 ? arms : hands;
            // A graze keeps the text of the last hit; the first one has none
            // yet and names the location.
            if (damage >= 2)
                chosen = row[Random15() % 2];
            else if (text[0] == 0)
                chosen = row[0];
            break;
        }
        case 3: {
            static const char* const lightHits[] = {"hits you you straight in the Face!", "hits you to your Head!",
                                                    "hits you you square in the Jaw!"};
            static const char* const heavyHits[] = {"lands a stunning blow to your Head!",
                                                    "smashed a blow across your Face!",
                                                    "lands a terrible hit to your Temple!"};
            const int32_t k = Random15() % 3;
            chosen = light ? lightHits[k] : heavyHits[k];
            break;
        }
        case 4: {
            static const char* const legs[] = {"hits you in Left Thigh!", "hits you in Right Thigh!",
                                               "hits you in Groin!"};
            chosen = legs[Random15() % 3];
            break;
        }
        case 5: chosen = "hits you to your Throat!"; break;
        default: LOG('E', "switch reached default in HitLocationText <%i>", location); break;
    }
    if (chosen != nullptr) snprintf(text, sizeof text, "%s", chosen);
    return text;
}

bool PoisonHit(int32_t poisonerSlot, int32_t victimSlot, cCharacter* poisoner, cCharacter* victim) {
    if (poisoner == nullptr || victim == nullptr) return false;
    // Only a stronger poison replaces one already at work: a victim at 2 is untouched by a
    // poisoner at 2, but one at 3 succeeds one time in three. ComabatHit calls this twice with the
    // roles swapped, so either side can be the poisoner.
    if (poisoner->poison == 0 || victim->poisoned >= poisoner->poison || Random15() % 3 != 0) return false;
    victim->ApplyPoison(victimSlot, poisoner->poison);
    Tell(victimSlot, "You have been poisoned!");
    if (poisonerSlot >= 0) DrawChar(poisonerSlot, victim, false);
    return true;
}

// An NPC strikes with its own damage range, a player with the sum of the held items. Players who
// wrestle do not come here; ComabatHit draws their damage from the skill.
int32_t cCombat::BaseDamage(cCharacter* attacker) {
    if (attacker == nullptr) return 1;
    if (attacker->npc) {
        const int32_t lo = attacker->loDamage, hi = attacker->hiDamage;
        if (lo == 0 && hi == 0) return attacker->att;
        if (lo == hi) return lo;
        // Reached only with unequal ends. A range that tops out at 2 or less counts as 1;
        // otherwise 3 and 8 give 3 to 7, and a result below 1 is lifted to 1.
        if (hi <= 2) return 1;
        const int32_t d = lo + Random15() % (hi - lo);
        return d < 1 ? 1 : d;
    }
    int32_t sum = 0;
    int32_t cursor = 0;
    // The cursor carries the walk from one held item to the next, and the bound of 4 ends it in
    // any case. With nothing held the sum stays 0 and the player still gets 1.
    for (int32_t n = 0; n < 4; ++n) {
        const cWorldItem* item = attacker->NextHeldItem(cursor);
        if (item == nullptr) break;
        sum += ItemDamage(item);
    }
    return sum < 1 ? 1 : sum;
}

int32_t cCombat::CalcDefense(cCharacter* c, int32_t location) {
    if (c == nullptr) return 2;
    // For a single location the character's own def is the floor and the best covering piece
    // replaces it: own def 3 with covering pieces of 8 and 5 gives 8. For location 0 the same
    // start value is added to instead.
    int32_t v = c->def;
    if (location == 0) {
        if (const cWorldItem* shield = c->GetShield()) {
            const int32_t parrying = c->skill[kParrying];
            // The divisions are whole-numbered. Parrying 800 with a shield of def 20 gives 80 * 20
            // / 200 + 1 = 9; a parrying of 1000 gives 11 and then 5 more, 16.
            v += (parrying / 10 * shield->def) / 200 + 1;
            if (parrying == 1000) v += 5;
        }
    }
    cWorldItem* hit = nullptr;
    if (IsHumanBody(c)) {
        int32_t cursor = 0;
        for (int32_t n = 0; n < 256; ++n) {
            cWorldItem* item = c->NextEquippedItem(cursor);
            if (item == nullptr) break;
            if (item->layer < 2 || item->layer > 24) continue;
            if (location == 0) {
                v += item->def;
            } else if (Covers(item->layer, location) && item->def > v) {
                // The strict comparison keeps the first of two equal pieces, and that one may wear
                // below. Location 0 never sets hit, so asking for the whole armour damages
                // nothing.
                v = item->def;
                hit = item;
            }
        }
    }
    const int32_t slot = c->GetSocket();
    // Armour wears only on a character with a client, and on about half of the hits it covers. The
    // result v is already fixed, so a piece that breaks now still protects against this blow.
    if (hit != nullptr && slot >= 0) {
        if (Random15() % 2 == 0) {
            --hit->hp;
            if (hit->hp <= 0) {
                char text[160];
                // The name and the stat bonus must be dealt with while the item still exists, so
                // both come before Destroy.
                snprintf(text, sizeof text, "Your %s has been destroyed", hit->GetNameString().c_str());
                Tell(slot, text);
                c->RemoveItemStatBonus(hit);
                Destroy(slot, hit);
            }
        }
        StatusWindow(slot, c, 1);
    }
    return v < 2 ? 2 : v;
}

void cCombat::CastWeaponSpell(cCharacter* attacker, cCharacter* defender) {
    if (attacker == nullptr || defender == nullptr || attacker->npc) return;
    cWorldItem* item = nullptr;
    int32_t cursor = 0;
    for (int32_t n = 0; n < 4; ++n) {
        cWorldItem* held = attacker->NextHeldItem(cursor);
        if (held == nullptr) break;
        // Held items of type 9 are passed over. The first other item decides alone: if it carries
        // no usable spell, no further one is tried.
        if (held->type == 9) continue;
        item = held;
        break;
    }
    if (item == nullptr || item->offSpell == 0 || (item->att == 0 && item->hiDamage == 0) || item->type != 15 ||
        item->morez <= 0)
        return;
    // The number is read as a signed byte, so 200 would become -56 and end in the default branch.
    // A number without a case casts nothing but still costs a charge below.
    const int32_t spell = static_cast<int8_t>(item->offSpell);
    switch (spell) {
        case 1: cMagic::ClumsyEffect(attacker, defender, false); break;
        case 2: cMagic::FeeblemindEffect(attacker, defender, false); break;
        case 3: cMagic::MagicArrowEffect(attacker, defender, false); break;
        case 4: cMagic::WeakenEffect(attacker, defender, false); break;
        case 5: cMagic::HarmEffect(attacker, defender, false); break;
        case 6: cMagic::FireballEffect(attacker, defender, false); break;
        case 8: cMagic::CurseEffect(attacker, defender, false); break;
        case 9: cMagic::ItemLightningEffect(attacker, defender); break;
        case 11: cMagic::MindBlastEffect(attacker, defender, false); break;
        case 12: cMagic::ParalyzeEffect(attacker, defender, false); break;
        case 14: cMagic::ExplosionEffect(attacker, defender, false); break;
        case 15: cMagic::ItemFlamestrikeEffect(attacker, defender); break;
        default: LOG('E', "invalid offspell value %i", spell); break;
    }
    // With its last charge the item turns into its second type. Clearing morez and offSpell keeps
    // the test above from passing for it again.
    if (--item->morez <= 0) {
        item->type = item->type2;
        item->morex = item->morey = item->morez = 0;
        item->offSpell = 0;
    }
}

void cCombat::WandHitSpell(int32_t slot, cCharacter* defender, cWorldItem* weapon) {
    if (weapon == nullptr || slot < 0) return;
    // The caster is the character currently on the slot, not one passed in. An attacker without a
    // client has a negative slot and has already left above.
    cCharacter* caster = charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    if (caster == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    if (weapon->type != 15 || weapon->morez <= 0) return;
    // Mana and magery are noted before the spell and put back after it, so the charge pays for the
    // cast: the wielder neither spends mana nor changes in magery.
    const int32_t mana = caster->mana;
    const uint16_t magery = caster->skill[kMagery];
    // morex picks a group of eight and morey the spell within it: 3 and 2 give 2 * 8 + 2 = 18, the
    // fireball, and 4 and 6 give 30, the lightning.
    const uint16_t spell = static_cast<uint16_t>((weapon->morex - 1) * 8 + weapon->morey);
    switch (spell) {
        case 1: cMagic::ClumsyEffect(caster, defender, true); break;
        case 3: cMagic::FeeblemindEffect(caster, defender, true); break;
        case 5: cMagic::MagicArrowEffect(caster, defender, true); break;
        case 8: cMagic::WeakenEffect(caster, defender, true); break;
        case 12: cMagic::HarmEffect(caster, defender, true); break;
        case 18: cMagic::FireballEffect(caster, defender, true); break;
        case 27: cMagic::CurseEffect(caster, defender, true); break;
        case 30: cMagic::LightningEffect(caster, defender); break;
        case 37: cMagic::MindBlastEffect(caster, defender, true); break;
        case 38: cMagic::ParalyzeEffect(caster, defender, true); break;
        case 42: cMagic::EnergyBoltEffect(caster, defender); break;
        case 43: cMagic::ExplosionEffect(caster, defender, true); break;
        case 51: cMagic::FlamestrikeEffect(caster, defender); break;
        default:
            // A spell without a case shows only this effect and sound on the caster, yet it uses
            // up a charge like the others.
            StaticEffect(caster, 0x3735, 0, 30);
            SoundEffect(caster, 0x5C);
            break;
    }
    caster->skill[kMagery] = magery;
    // The limit is read after the spell, so the restored mana cannot exceed the intelligence the
    // caster has by then.
    const int32_t most = caster->GetIntelligence();
    caster->mana = mana > most ? most : mana;
    if (--weapon->morez <= 0) {
        weapon->morez = 0;
        Tell(slot, "This item is out of charges.");
    }
}

void cCombat::CombatHitSound(cCharacter* attacker, int32_t skill, const cWorldItem* weapon) {
    if (attacker == nullptr || weapon == nullptr) return;
    const int32_t r = Random15() % 4;
    uint16_t sound;
    // The axe test comes before the skill, so an axe sounds the same whichever skill swings it.
    // One draw of 0 to 3 serves all branches; for maces it gives 562 half of the time and 313 or
    // 563 a quarter each.
    if (IsAxeId(weapon->GetId())) {
        sound = r < 2 ? 566 : 567;
    } else {
        switch (skill) {
            case kArchery: sound = 564; break;
            case kSwordsmanship:
            case kFencing: sound = r < 2 ? 571 : 572; break;
            case kMacefighting: sound = r < 2 ? 562 : r == 2 ? 313 : 563; break;
            case kWrestling: {
                static const uint16_t punches[4] = {309, 311, 317, 315};
                sound = punches[r];
                break;
            }
            default: sound = 317; break;
        }
    }
    SoundEffect(attacker, sound);
}

void cCombat::PlayMissSound(cCharacter* attacker) {
    if (attacker != nullptr) SoundEffect(attacker, static_cast<uint16_t>(568 + Random15() % 3));
}

void ComabatHit(cCharacter* attacker, cCharacter* defender, uint32_t now, bool lineOfSight) {
    (void)now;
    if (attacker == nullptr || defender == nullptr) return;
    // A negative direction means there is none to turn to. The attacker turns before anything else
    // is decided, so even a swing that fails for range leaves him facing the defender.
    const int32_t dir = CharDirection(attacker, defender);
    if (dir >= 0 && dir != attacker->dir) {
        attacker->dir = static_cast<uint8_t>(dir);
        if (attacker->GetSocket() >= 0) DrawGamePlayer(attacker);
    }
    const int32_t aslot = attacker->GetSocket();
    const int32_t dslot = defender->GetSocket();
    // Skill and bow kind are read before the wear below and hold for the whole swing, even if the
    // weapon breaks in it.
    const int32_t skill = cSkills::GetCombatSkill(attacker);
    const int32_t bowKind = attacker->GetBowType();
    cWorldItem* weapon = attacker->GetWeapon();

    // One swing in 50 wears the weapon, and misses count too because the tests for range and skill
    // come later. A broken weapon takes the attacker's poison with it, and the pointer is cleared
    // so that later steps treat him as unarmed.
    if (weapon != nullptr && weapon->type != 9 && Random15() % 50 == 0) {
        if (--weapon->hp <= 0) {
            Tell(aslot, "Your weapon has been destroyed");
            Destroy(aslot, weapon);
            attacker->poison = 0;
            weapon = nullptr;
        }
    }
    // Cleared ahead of the exits below, so a swing out of range or a miss also ends it.
    attacker->ClearSwingTarget();

    const int32_t distance = attacker->DistanceTo(defender);
    // Without archery the defender must be at distance 0 or 1; archery skips this distance test.
    // Both need a line of sight.
    if (((distance >= 2 || distance < 0) && skill != kArchery) || !lineOfSight) return;
    // An invulnerable NPC ends the swing before the skill roll. An invulnerable player is tested
    // only after it, so against him the roll and a possible miss still take place.
    if ((defender->npc && (defender->priv & kPrivInvulnerable) != 0) || defender->doppelganger < 0) return;

    if (!attacker->CheckSkill(skill, 0, 1000)) {
        if (!attacker->npc) cCombat::PlayMissSound(attacker);
        // Two of three missed shots leave the arrow or bolt at the defender's feet, in a pile
        // where possible.
        if (skill == kArchery && Random15() % 3 != 0) {
            if (cWorldItem* missile = DropAt(defender, bowKind == 1 ? kArrowId : kBoltId, true)) SendItemToAllClients(missile);
        }
        return;
    }
    if ((defender->priv & kPrivInvulnerable) != 0) return;
    // Read once here and used again for the cries and the closing action, so these fit the body
    // that was struck even if a spell changes it meanwhile.
    const uint16_t body = defender->GetBody();
    if (body == 401) SoundEffect(defender, 331);
    else if (body == 400) SoundEffect(defender, 342);
    PlayMonsterSound(defender, 3);

    if (PoisonHit(aslot, dslot, attacker, defender) && weapon != nullptr) {
        // Strengths run 1..5; anything stronger wears off like 5.
        int32_t strength = weapon->poisoned;
        if (strength > 5) strength = 5;
        if (strength < 0) strength = 0;
        // The clamp keeps the divisor between 1 and 6: strength 5 wears off with each success,
        // strength 1 one time in five. The weapon's strength and the attacker's own poison go down
        // together, neither below 0.
        if (Random15() % (6 - strength) == 0) {
            if (weapon->poisoned > 0) --weapon->poisoned;
            if (attacker->poison > 0) --attacker->poison;
        }
    }
    // In close combat the defender's own poison can pass back to the attacker; a shooter is out of
    // its reach.
    if (skill != kArchery) PoisonHit(dslot, aslot, defender, attacker);
    if (defender->GetDexterity() > 0) defender->priv2 = static_cast<uint8_t>(defender->priv2 & ~kPriv2Frozen);

    int32_t b;
    if (skill == kWrestling && !attacker->npc) {
        // Skill 850 gives w = 8 and a base of 0 to 7. Below 100 w is 0, which may not be used as a
        // divisor, so 0 or 1 is drawn instead.
        const int32_t w = attacker->skill[kWrestling] / 100;
        b = w >= 1 ? Random15() % w : Random15() % 2;
    } else if (skill == kWrestling) {
        b = cCombat::BaseDamage(attacker);
    } else {
        cCombat::CastWeaponSpell(attacker, defender);
        // The weapon's spell may have killed either side, and then the blow itself must not be
        // worked out any more.
        if (Gone(defender) || Gone(attacker)) return;
        b = cCombat::BaseDamage(attacker);
    }

    if (!attacker->npc && skill != kWrestling && weapon != nullptr && weapon->raceHate != 0 &&
        weapon->raceHate == defender->race) {
        b *= 2;
        if (!defender->npc) {
            Tell(dslot, "You sceam in agony from being hit by the accursed metal!");
            if (body == 401) SoundEffect(defender, 338);
            else if (body == 400) SoundEffect(defender, 343);
        }
    }
    // The result of this roll is not used; the damage depends on the tactics value, not on
    // success.
    attacker->CheckSkill(kTactics, 0, 1000);
    // Each part is cut to a whole number. Base 20 with tactics 1000 and strength 100 gives 30 + 4
    // = 34; a successful anatomy roll at 1000 makes it 40, and a defender with tactics 1000 brings
    // it down to 32.
    int32_t d = static_cast<int32_t>((attacker->skill[kTactics] + 500) * 0.001 * b) +
                static_cast<int32_t>(attacker->GetStrength() * 0.002 * b);
    if (attacker->CheckSkill(kAnatomy, 0, 1000))
        d = static_cast<int32_t>((1 + attacker->skill[kAnatomy] / 5000.0) * d);
    d = static_cast<int32_t>((1 - defender->skill[kTactics] / 5000.0) * d);

    if (cWorldItem* shield = defender->GetShield(); shield != nullptr && defender->CheckSkill(kParrying, 0, 1000)) {
        // A parry takes off 0 to def - 1, so the damage may fall below zero here; it is raised to
        // 0 after the armour. The reduction comes before the wear, so a breaking shield still
        // helps.
        if (shield->def > 0) d -= Random15() % shield->def;
        if (Random15() % 2 == 0 && --shield->hp <= 0) {
            Tell(dslot, "Your shield has been destroyed");
            Destroy(dslot, shield);
        }
    }

    const int32_t location = HitLocation();
    if (srvParms.COMBAT_HIT_MESSAGE != 0 && !defender->npc && dslot >= 0) {
        char text[2 * kCharNameSize + 64];
        snprintf(text, sizeof text, "%s %s", attacker->name, HitLocationText(d, location));
        Tell(dslot, text);
    }

    const int32_t armour = cCombat::CalcDefense(defender, location);
    // These two settings are divisors below, so a zero is replaced in the live settings. That also
    // means the message appears once, not at every hit.
    if (srvParms.MAX_ABSORBTION == 0) {
        srvParms.MAX_ABSORBTION = 20;
        ConsolePrintf(console, "SERVER.SCP:ComabatHit() Error in MAX_ABSORBTION. Reset to Default (20).\n");
    }
    if (srvParms.MAX_NON_HUMAN_ABSORBTION == 0) {
        srvParms.MAX_NON_HUMAN_ABSORBTION = 100;
        ConsolePrintf(console,
                      "SERVER.SCP:ComabatHit() Error in MAX_NON_HUMAN_ABSORBTION. Reset to Deafult (100).\n");
    }
    const int32_t divisor = IsHumanBody(defender) ? srvParms.MAX_ABSORBTION : srvParms.MAX_NON_HUMAN_ABSORBTION;
    // Armour 10 against damage 32 absorbs 16 with the human divisor of 20, but only 3 with 100.
    // Armour equal to the divisor stops the whole blow.
    d -= armour * d / divisor;
    if (d < 0) d = 0;
    if (!defender->npc) d /= DamageRate();
    if (!attacker->npc) {
        // The charged spell goes off even when the armour left no damage. It may kill, so both
        // sides are checked again before the damage is applied.
        cCombat::WandHitSpell(aslot, defender, weapon);
        if (Gone(defender) || Gone(attacker)) return;
    }
    if (d > 1 && !defender->npc && defender->casting != 0 && dslot >= 0 && defender->spellSource == 0)
        defender->InterruptSpell(dslot);

    if (d > 0) {
        if (defender->reactiveArmour != 0) {
            // The share grows with magery up to half at 1000: of damage 16 the defender then takes
            // 8 and the attacker 8.
            int32_t reflected = static_cast<int32_t>(defender->skill[kMagery] * 0.0005 * d);
            defender->DecreaseHp(d - reflected);
            if (defender->npc) reflected *= DamageRate();
            attacker->DecreaseHp(reflected);
            StaticEffect(defender, 0x374A, 0, 15);
        } else {
            if (weapon == nullptr) {
                // A blow without a weapon costs the defender 0 to 2 stamina besides the damage.
                defender->DecreaseStamina(Random15() % 3);
            } else if (!defender->npc && Random15() % 1000 < attacker->skill[kAnatomy] / 4) {
                const uint16_t id = weapon->GetId();
                // The special blows need a defending player and a draw below a quarter of the
                // anatomy, so 1000 gives 25 in 100. Skill and weapon id must then fit together.
                // Doubling d here works because the hit points are taken after this block.
                if (skill == kMacefighting && IsStunningBlowWeaponId(id)) {
                    defender->DecreaseStamina(3 + Random15() % 3);
                    d *= 2;
                    Tell(aslot, "You delivered a stunning blow");
                } else if (skill == kFencing && IsSpearId(id)) {
                    AddTmpEffectPair(attacker, defender, 44, 0, 0, 0, -1);
                    Tell(aslot, "You delivered a paralyzing blow");
                } else if (skill == kSwordsmanship && IsAxeId(id)) {
                    AddTmpEffectPair(attacker, defender, 45, 0, 0, 0, -1);
                    Tell(aslot, "You delivered a concussion blow");
                }
            }
            defender->DecreaseHp(d);
        }
        // Blood also falls when the blow killed, as long as the record is still in use. d counts
        // in full here, with a stunning blow's doubling and without what reactive armour turned
        // away.
        if (d > 10 && defender->freeFlag == 0) {
            if (cWorldItem* blood = DropAt(defender, BloodFor(d), false)) {
                blood->movable = 2;
                // The setting is in seconds and servertime in milliseconds: 300 lets the blood lie
                // for 150 seconds, half the normal time.
                blood->decayTime = servertime + static_cast<uint32_t>(srvParms.DECAYTIMER / 2) * 1000u;
                SendItemToAllClients(blood);
            }
        }
        if (defender->split > 0 && defender->hp >= 1 && !Gone(defender) && Random15() % 100 <= defender->splitChance) {
            // A split value of 1 makes one copy, 3 makes one to three. Only a defender that
            // survived the blow gets this far.
            const int32_t copies = defender->split == 1 ? 1 : 1 + Random15() % defender->split;
            for (int32_t k = 0; k < copies; ++k) cCharStuff::SplitNPC(defender);
        }
    }
    if (attacker->freeFlag == 0) cCombat::CombatHitSound(attacker, skill, weapon);
    if (Gone(defender)) return;
    UpdateStatBar(defender, 0);
    if (body >= 400 && !defender->onHorse) defender->PlayAction(20);
}
