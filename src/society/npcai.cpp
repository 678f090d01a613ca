// The AI step of an NPC: by its AI type it looks at the characters of the
// map cells around it and starts a greeting, a resurrection offer, a begging
// line, an attack or a spell. Walking, the swing and the spell effects
// themselves live elsewhere.
#include "society/npcai.h"

#include <cstdio>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "interact/scriptgumps.h"
#include "magic/magic.h"
#include "map/lineofsight.h"
#include "net/SndPkg.h"
#include "net/effects.h"
#include "net/soundpackets.h"
#include "server/checks.h"
#include "server/notoriety.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/mapregions.h"
#include "world/npcs.h"

namespace {

// Caps one scan in ForCandidates. Characters skipped for being on another plane use up the count
// too.
constexpr int32_t kCandidateLimit = 66665;
constexpr uint32_t kRemarkPauseMs = 30000;
constexpr uint32_t kResurrectPauseMs = 10000;
constexpr int32_t kNearRange = 3;
constexpr int32_t kHuntRange = 10;
constexpr int32_t kCasterJumpRange = 4;
constexpr int32_t kResurrectGump = 7;
constexpr uint16_t kActionResurrect = 16;
constexpr uint16_t kTeleportSound = 0x1FE;
constexpr uint16_t kTeleportEffect = 0x372A;
constexpr int32_t kSkillMagery = 25;

bool Living(const cCharacter* c) { return c->dead == 0; }
// The cast makes a low byte of 0x80 to 0xFF negative, so such a character counts as visible; 1 to
// 127 count as hidden.
bool Visible(const cCharacter* c) { return static_cast<int8_t>(c->hidden) <= 0; }
bool InPlay(const cCharacter* c) { return c->doppelganger >= 0; }
bool Vulnerable(const cCharacter* c) { return (c->priv & 0x04) == 0; }
bool Online(const cCharacter* c) { return c->IsOnline() != 0; }
// Type 2 is the one CheckAI sends to EvilNpcStep, so changing that number there means changing it
// here as well.
bool EvilNpc(const cCharacter* c) { return c->npcAiType == 2; }
// This and the next two tests look at separate notoriety bits, so the outcome for a character with
// several bits set depends on the order in which a caller asks.
bool Murderer(const cCharacter* c) { return (c->notoriety & kNotoMurderer) != 0; }
bool Criminal(const cCharacter* c) { return (c->notoriety & kNotoCriminal) != 0; }
bool Innocent(const cCharacter* c) { return (c->notoriety & kNotoInnocent) != 0; }
bool HumanBody(const cCharacter* c) { return c->GetBody() == 0x190 || c->GetBody() == 0x191; }
int32_t AttackRange() { return srvParms.ATTACK_DISTANCE; }
// Whom the NPC may pick to fight: never the caster that summoned it.
bool Foe(const cCharacter* npc, const cCharacter* c) { return !npc->IsSummonedBy(c); }

// 0 would mean no pause at all.
void Remarked(cCharacter* npc) {
    // The sum may wrap in 32 bits: at servertime 4294937296, adding 30000 gives exactly 0, which
    // the next line turns into 1.
    npc->npcTalkPause = servertime + kRemarkPauseMs;
    if (npc->npcTalkPause == 0) npc->npcTalkPause = 1;
}

// Calls `f` for each character of the 3 by 3 cells on the NPC's own plane
// (another plane is never near, whatever the distance says) until it
// answers true or the candidate limit is reached.
template <typename F>
void ForCandidates(cCharacter* npc, F&& f) {
    // The distance handed to `f` is worked out afresh for each character, so if `f` moves the NPC,
    // later characters are measured from its new place.
    cAreaCharIterator it(npc->pos);
    for (int32_t n = 0; n < kCandidateLimit; ++n) {
        cCharacter* c = it.Next();
        if (c == nullptr) return;
        if (c->pos.plane != npc->pos.plane) continue;
        if (f(c, npc->DistanceTo(c))) return;
    }
}

// Greets customers standing within 3 tiles, provided the server setting is on and the NPC is a
// human-bodied shopkeeper. The callback always answers false, so several customers can be greeted
// in one scan.
void Shopkeeper(cCharacter* npc) {
    if (srvParms.VENDORGREET != 1 || npc->npc == 0 || npc->shop != 1 || !HumanBody(npc)) return;
    ForCandidates(npc, [npc](cCharacter* c, int32_t d) {
        // The line of sight test stands last, so it is worked out only for those who pass the
        // simple tests.
        if (d > kNearRange || !Vulnerable(c) || c->npc != 0 || !Living(c) || !Innocent(c) || !Online(c) ||
            !Visible(c) || !LineOfSight(-1, npc->pos, c->pos, 0))
            return false;
        // The fixed words of the greeting take 49 characters, so 64 beyond the name size leaves
        // room for the terminator; a longer name would be cut by snprintf.
        char text[kCharNameSize + 64];
        snprintf(text, sizeof text, "Hello %s, Welcome to my shop, How may i help thee?.", c->name);
        NpcTalkAllInRange(npc, text, true);
        Remarked(npc);
        return false;
    });
}

// OfferResurrection draws an index from 0 to 4 for this table and the next one, so both must keep
// at least five lines.
const char* const kGoodOffers[5] = {
    "Thou art dead, but 'tis within my power to resurrect thee.  Live!",
    "Allow me to resurrect thee ghost.  Thy time of true death has not yet come.",
    "Perhaps thou shouldst be more careful.  Here, I shall resurrect thee.",
    "Live again, ghost!  Thy time in this world is not yet done.",
    "I shall attempt to resurrect thee.",
};
const char* const kEvilOffers[5] = {
    "Fellow minion of Mondain, Live!!",
    "Thou has evil flowing through your vains, so I will bring you back to life.",
    "If I res thee, promise to raise more hell!.",
    "From hell to Britannia, come alive!.",
    "Since you are Evil, I will bring you back to consciouness.",
};

// The house test and the offer; true when the whole step ends.
bool OfferResurrection(cCharacter* healer, cCharacter* ghost, const char* const* lines) {
    // A ghost inside a house is helped only if it owns that house; with no house there the test is
    // passed. The refusal returns false and leaves the pause untouched, so the scan goes on to
    // other ghosts.
    const cWorldItem* house = FindHouseAt(ghost->pos);
    if (house != nullptr && !ghost->IsOwnerOf(house)) {
        NpcTalkAllInRange(healer, "I will nay give life to thee for thou art not in thine own abode!", true);
        return false;
    }
    // The arguments are the reverse of the usual order: the end of the pause is asked whether it
    // has reached the present. After an offer at 50000, a step at 55000 finds 60000 already past
    // it and ends, while at 61000 the offer goes ahead.
    if (TimeReached(healer->resurrectPause + kResurrectPauseMs, servertime)) return true;
    // The pause belongs to the healer, not to the ghost. A second ghost in the same scan therefore
    // meets a pause just begun, and the scan ends there.
    healer->resurrectPause = servertime;
    // Only the question goes out here; the ghost is not brought back to life by this function.
    SendScriptGump(ghost->GetSocket(), kResurrectGump, nullptr);
    healer->PlayAction(kActionResurrect);
    NpcTalkAllInRange(healer, lines[RandomInt(0, 4)], true);
    return false;
}

// The evil healer turns away innocents and makes the offer to all other ghosts that pass the first
// test. The good healer does the opposite and serves innocents alone.
void Healer(cCharacter* npc, bool evil) {
    if (npc->war) return;
    ForCandidates(npc, [npc, evil](cCharacter* c, int32_t d) {
        if (Living(c) || d > kNearRange || c->npc != 0 || !Online(c)) return false;
        if (evil) {
            if (Innocent(c)) {
                NpcTalkAllInRange(npc, "I dispise all things good. I shall not give thee another chance!", true);
                return false;
            }
            return OfferResurrection(npc, c, kEvilOffers);
        }
        // The refusals come before the innocent test, so a murderer or criminal bit wins over an
        // innocent bit. A ghost with none of the three gets no answer.
        if (Murderer(c)) {
            NpcTalkAllInRange(npc, "I will nay give life to a scoundrel like thee!", true);
        } else if (Criminal(c)) {
            NpcTalkAllInRange(npc, "I will nay give life to thee for thou art a criminal!", true);
        } else if (Innocent(c)) {
            return OfferResurrection(npc, c, kGoodOffers);
        }
        return false;
    });
}

// An NPC that may fall victim to an evil NPC by the animal rule.
bool NpcVictim(const cCharacter* c) {
    // Evil NPCs and good healers are spared under all settings. Setting 0 makes victims of NPCs
    // with a title; setting 1 rolls anew for each candidate, so a chance of 15 picks about 15 in
    // 100.
    if (EvilNpc(c) || c->npcAiType == 1) return false;
    switch (srvParms.MONSTERS_VS_ANIMALS) {
    case 0: return c->title[0] != 0;
    case 1: return RandomInt(1, 100) <= srvParms.ANIMALS_ATTACK_CHANCE;
    default: return false;
    }
}

// Picks the first suitable victim in scan order, not the nearest, and attacks it. Spells follow
// only in a step that found a victim, since an NPC already at war leaves at once.
void EvilNpcStep(cCharacter* npc) {
    if (npc->war) return;
    cCharacter* victim = nullptr;
    ForCandidates(npc, [npc, &victim](cCharacter* c, int32_t d) {
        // The NPC's owner is spared by the serial comparison, whatever else would make him a
        // victim.
        if (c == npc || d > AttackRange() || !Vulnerable(c) || !Visible(c) || !Living(c) || !InPlay(c) ||
            c->serial == npc->ownSerial)
            return false;
        // A player needs to be online to be chosen; an NPC is judged by the animal rule instead.
        const bool chosen = c->npc != 0 ? NpcVictim(c) : Online(c);
        if (chosen) victim = c;
        return chosen;
    });
    if (victim == nullptr) return;
    BeginAttack(npc, victim);
    // Spells need a base magery above 400. The three tests that follow are independent, so one
    // step may heal, cure and dispel together.
    if (npc->baseSkill[kSkillMagery] <= 400) return;
    // The half is an integer division: with a strength of 101 the bound is 50, so 49 hit points
    // call for healing and 50 do not.
    if (npc->GetHp() < npc->GetStrength() / 2) {
        NpcTalkAllInRange(npc, "In Vas Mani", false);
        cMagic::NpcHeal(npc);
    }
    if (npc->poisoned != 0) {
        NpcTalkAllInRange(npc, "An Nox", false);
        cMagic::NpcCure(npc);
    }
    if ((victim->priv2 & 0x20) != 0) {
        NpcTalkAllInRange(npc, "An Ort", false);
        cMagic::NpcDispel(npc, victim);
    }
}

// The nearest qualifying candidate; the first of equals stays.
template <typename Q>
cCharacter* Nearest(cCharacter* npc, Q&& qualifies) {
    cCharacter* choice = nullptr;
    int32_t best = 0;
    ForCandidates(npc, [&](cCharacter* c, int32_t d) {
        // `best` has no meaning until a choice exists, hence the null test before the comparison.
        // The strict less-than keeps the earlier of two at equal distance.
        if (qualifies(c, d) && (choice == nullptr || d < best)) {
            choice = c;
            best = d;
        }
        return false;
    });
    return choice;
}

// Acts only inside a guarded region and picks the nearest evil NPC or murderer in attack range.
// Choosing is finished before the attack starts, so the guard speaks and strikes once per step.
void Guard(cCharacter* npc) {
    if (npc->war || !npc->InGuardedRegion()) return;
    cCharacter* choice = Nearest(npc, [npc](const cCharacter* c, int32_t d) {
        return (c->npc != 0 || Online(c)) && c != npc && (EvilNpc(c) || Murderer(c)) && d <= AttackRange() &&
               Vulnerable(c) && Living(c) && InPlay(c) && Foe(npc, c);
    });
    if (choice == nullptr) return;
    BeginAttack(npc, choice);
    NpcTalkAllInRange(npc, "Thou shalt regret thine actions, swine!", true);
}

const char* const kBegging[3] = {
    "Could thou spare a few coins?",
    "Hey buddy can you spare some gold?",
    "I have a family to feed, think of the children.",
};

// The callback never ends the scan, so all suitable players within 3 tiles hear a line, drawn
// separately for each.
void Beggar(cCharacter* npc) {
    if (npc->war) return;
    ForCandidates(npc, [npc](cCharacter* c, int32_t d) {
        if (d > kNearRange || !Vulnerable(c) || c->npc != 0 || !Living(c) || !Online(c) || !Innocent(c) ||
            !Visible(c))
            return false;
        NpcTalkAllInRange(npc, kBegging[RandomInt(0, 2)], true);
        Remarked(npc);
        return false;
    });
}

// Sorts those within 3 tiles in a fixed order: a player with criminal time running is warned, an
// innocent player is greeted, and an offender is attacked. The first two let the scan go on; an
// attack ends it.
void TeleportingGuard(cCharacter* npc) {
    if (npc->war || !npc->InGuardedRegion()) return;
    ForCandidates(npc, [npc](cCharacter* c, int32_t d) {
        if (c == npc || d > kNearRange || !Vulnerable(c) || !Living(c) || !(c->npc != 0 || Online(c)) ||
            !Visible(c) || !InPlay(c) || !Foe(npc, c))
            return false;
        char text[2 * kCharNameSize + 96];
        if (c->npc == 0 && c->criminalTime > 0) {
            snprintf(text, sizeof text, "You better watch your step %s, I am watching thee!!", c->name);
            NpcTalkAllInRange(npc, text, true);
            Remarked(npc);
            return false;
        }
        if (c->npc == 0 && Innocent(c)) {
            snprintf(text, sizeof text, "%s is an upstanding citizen, I will protect thee in %s.", c->name,
                     region[c->region].name);
            NpcTalkAllInRange(npc, text, true);
            Remarked(npc);
            return false;
        }
        // Players here are not innocent and have no criminal time running. One with the criminal
        // bit is left alone unless `defender` is 1, while an NPC offends only by AI type 2 or by
        // that same `defender` value.
        const bool offender = EvilNpc(c) || (c->npc == 0 && !Innocent(c) && !Criminal(c)) || c->defender == 1;
        if (!offender) return false;
        // The guard moves first, so that the sound is played from the offender's spot and the
        // attack begins beside him.
        npc->MoveToCoord(c->pos);
        SoundEffect(npc, kTeleportSound);
        StaticEffect(c, kTeleportEffect, 9, 6);
        BeginAttack(npc, c);
        NpcTalkAllInRange(npc, "Thou shalt regret thine actions, swine!", true);
        return true;
    });
}

// Unlike most steps here this one does not test `war`, so a tamed NPC already fighting is still
// set on the first evil NPC found within 10 tiles.
void TamedHunter(cCharacter* npc) {
    if (!npc->tamed) return;
    ForCandidates(npc, [npc](cCharacter* c, int32_t d) {
        if (d > kHuntRange || !EvilNpc(c) || !Foe(npc, c)) return false;
        BeginAttack(npc, c);
        return true;
    });
}

// With `humans` set, negative karma is enough to be a target, but only human bodies count; without
// it, bodies and karma play no part. CheckAI uses the first form for type 13 and the second for
// type 11.
void Hunter(cCharacter* npc, bool humans) {
    if (npc->war) return;
    ForCandidates(npc, [npc, humans](cCharacter* c, int32_t d) {
        if (d > kHuntRange || !Vulnerable(c) || !Living(c) || !InPlay(c) || !Foe(npc, c)) return false;
        const bool bad = EvilNpc(c) || Criminal(c) || Murderer(c) || (humans && c->karma < 0);
        if (!bad || !(c->npc != 0 || Online(c)) || (humans && !HumanBody(c))) return false;
        BeginAttack(npc, c);
        return false;
    });
}

void EvilPlayerHunter(cCharacter* npc) {
    if (npc->war) return;
    ForCandidates(npc, [npc](cCharacter* c, int32_t d) {
        if (d > kHuntRange || !Vulnerable(c) || !Living(c) || !EvilNpc(c) || !Online(c) || !InPlay(c) ||
            !Foe(npc, c))
            return false;
        BeginAttack(npc, c);
        return true;
    });
}

// Looks for the owner by serial and attacks whoever is attacking him. The owner must be a living,
// online player within 10 tiles with `guarded` set; once he is found the scan ends, even if he has
// no attacker.
void GuardingPet(cCharacter* npc) {
    if (!npc->tamed) return;
    ForCandidates(npc, [npc](cCharacter* c, int32_t d) {
        if (d > kHuntRange || c->npc != 0 || !Living(c) || !c->guarded || !Online(c) || c->serial != npc->ownSerial)
            return false;
        if (cCharacter* enemy = c->GetAttacker()) BeginAttack(npc, enemy);
        return true;
    });
}

// Needs no offence at all: the nearest living character in attack range will do, NPC or online
// player, except the NPC itself and its summoner.
void Brawler(cCharacter* npc) {
    if (npc->war) return;
    cCharacter* choice = Nearest(npc, [npc](const cCharacter* c, int32_t d) {
        return c != npc && d <= AttackRange() && Vulnerable(c) && Living(c) && (c->npc != 0 || Online(c)) &&
               InPlay(c) && Foe(npc, c);
    });
    if (choice != nullptr) BeginAttack(npc, choice);
}

void HealAndCureSelf(cCharacter* npc) {
    if (npc->GetHp() < npc->GetStrength() / 2) cMagic::NpcHeal(npc);
    if (npc->poisoned != 0) cMagic::NpcCure(npc);
}

// At war it may cast at several players in one scan, not just at its attacker. Healing and curing
// follow in war and peace alike.
void FightingCaster(cCharacter* npc) {
    if (npc->war) {
        ForCandidates(npc, [npc](cCharacter* c, int32_t d) {
            // Only at what it could reach and see.
            if (c->npc != 0 || !Living(c) || !Online(c) || d > AttackRange() || !Vulnerable(c) || !Visible(c) ||
                !Foe(npc, c) || !LineOfSight(-1, npc->pos, c->pos, 0))
                return false;
            // An attacker more than 4 tiles away gets no spell. If he carries a bow, the caster
            // takes over his direction and jumps to his spot, which brings him into spell range
            // for a later step.
            if (d > kCasterJumpRange && c == npc->GetAttacker()) {
                if (c->GetBowType() != 0) {
                    npc->dir = c->dir;
                    npc->MoveToCoord(c->pos);
                    NpcTalkAllInRange(npc, "Foolish Mortal!", false);
                }
                return false;
            }
            // Draws 2 and 4 both fall to the default, so paralysis comes up two times in five and
            // the other three spells once in five each.
            switch (RandomInt(0, 4)) {
            case 0: cMagic::EnergyBoltEffect(npc, c); break;
            case 1: cMagic::FlamestrikeEffect(npc, c); break;
            case 3: cMagic::LightningEffect(npc, c); break;
            default: cMagic::ParalyzeEffect(npc, c, true); break;
            }
            return false;
        });
    }
    HealAndCureSelf(npc);
}

}  // namespace

// The time argument has no name because it goes unused; the steps read the global servertime
// instead.
void cCharStuff::CheckAI(uint32_t, cCharacter* npc) {
    if (npc == nullptr) return;
    switch (npc->npcAiType) {
    case 0: Shopkeeper(npc); break;
    case 1: Healer(npc, false); break;
    case 2: EvilNpcStep(npc); break;
    case 3: Healer(npc, true); break;
    case 4: Guard(npc); break;
    case 5: Beggar(npc); break;
    // These types have no step here. They are listed so that they do not reach the default and
    // print an error each time the NPC is checked.
    case 6: case 7: case 8: case 12: case 17: case 127: break;
    case 9: TeleportingGuard(npc); break;
    case 10: TamedHunter(npc); break;
    case 11: Hunter(npc, false); break;
    case 13: Hunter(npc, true); break;
    case 30: EvilPlayerHunter(npc); break;
    case 32: GuardingPet(npc); break;
    case 50: Brawler(npc); break;
    case 60: case 96: FightingCaster(npc); break;
    default:
        ConsolePrintf(console, "ERROR: cCharStuff::CheckAI-> Error npc %i has invalid AI type %i\n", npc->serial,
                      npc->npcAiType);
        break;
    }
}

void InstallNpcAiEntries() {
    // The entry passes only the NPC, so the lambda supplies the time that CheckAI's signature asks
    // for.
    checkEntries.checkAI = [](cCharacter* npc) { cCharStuff::CheckAI(servertime, npc); };
}
