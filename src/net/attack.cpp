/*
 * Turns a player's attack request into combat state, messages and guard calls. HandleAttackRequest
 * resolves both characters, filters the target through MayTarget and returns early for ghosts,
 * jailed attackers, dead targets and player vendors. It then pairs the two and lets PetsDefend
 * bring in pets. The target's region finally picks UnguardedGround or GuardedGround, which share
 * the innocence flag and guild relation worked out just before; TellOnlookers follows on guarded
 * ground only.
 */
#include "net/attack.h"

#include <cstdio>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/statuspackets.h"
#include "server/mounts.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/copies.h"
#include "world/npcs.h"
#include "world/pointer.h"

// Reset runs during static initialisation, so persecute already points at the logging stub before
// start-up installs anything else.
cAttackEntries attackEntries = [] {
    cAttackEntries e{};
    e.Reset();
    return e;
}();

namespace {

constexpr int32_t kGuardingAi = 32;
constexpr int32_t kPetReach = 10;
constexpr int32_t kPetLimit = 66665;
constexpr uint32_t kFightBackMs = 300;

// The serial is the client's word: only a character the attacker can see,
// that is in play and (for a player) still in the world may be attacked.
bool MayTarget(const cCharacter* a, const cCharacter* t) {
    if (t == a || !CharsInVisualRange(a, t)) return false;
    if ((t->hidden != 0 || (t->priv2 & 0x08) != 0) && !a->HasGMRights()) return false;
    if (t->stableMaster != 0 || t->doppelganger < 0 || a->doppelganger < 0) return false;
    return t->npc != 0 || t->IsOnline() != 0;
}

void PetsDefend(cCharacter* owner, cCharacter* attacker) {
    // NextCharOwnedBy keeps its place in cursor between calls; the count only bounds the loop
    // should null never come.
    int32_t cursor = 0;
    for (int32_t k = 0; k < kPetLimit; ++k) {
        cCharacter* pet = NextCharOwnedBy(owner->serial, cursor);
        if (pet == nullptr) break;
        if (pet == owner || pet->npcAiType != kGuardingAi) continue;
        if (pet->WithinDistance(attacker, kPetReach)) BeginAttack(pet, attacker);
    }
}

// ToggleWarMode flips the mode, so it is skipped for a target already at war, whose war mode it
// would end. The swing delay applies to players too: at servertime 50000, swingTime becomes 50300.
void FightBack(cCharacter* t) {
    if ((t->npc || t->tamed) && !t->war && !t->IsGuard()) ToggleWarMode(t);
    t->swingTime = servertime + kFightBackMs;
}

void CallGuardOn(cCharacter* a, cCharacter* t) {
    MakeCriminal(a);
    SpawnGuard(a, t, a->pos.x, a->pos.y, a->pos.z);
}

// Between players a guild relation other than 0 spares the attacker the criminal mark. An innocent
// NPC ignores the relation: it marks the attacker and strikes back, and only an untamed human one
// also cries for help.
void UnguardedGround(cCharacter* a, cCharacter* t, bool innocent, int32_t relation) {
    if (!innocent) return;
    if (!t->npc) {
        if (relation == 0) MakeCriminal(a);
        return;
    }
    MakeCriminal(a);
    BeginAttack(t, a);
    if (!t->tamed && IsHumanBody(t)) NpcTalkAllInRange(t, "Help! Guards! Tis a murder being commited!", true);
}

// The guard test comes first, because an innocent guard would otherwise match a later NPC branch.
// The last branch takes targets that are not innocent and innocent players with a guild relation
// to the attacker.
void GuardedGround(cCharacter* a, cCharacter* t, bool innocent, int32_t relation) {
    if (t->npc && t->IsGuard()) {
        MakeCriminal(a);
        BeginAttack(a, t);
    } else if (innocent && !t->npc && relation == 0) {
        CallGuardOn(a, t);
    } else if (innocent && t->npc && !IsHumanBody(t)) {
        CallGuardOn(a, t);
    } else if (innocent && t->npc) {
        NpcTalkAllInRange(t, "Help! Guards! I've been attacked!", true);
        MakeCriminal(a);
        CallGuards(t);
    } else {
        FightBack(t);
    }
}

// Everyone near the attacker sees the attack, under the attacker's one
// ten-second talk limit.
void TellOnlookers(cCharacter* a, const cCharacter* t) {
    const uint32_t quiet = a->npcTalkPause;
    if (quiet != 0 && TimeReached(quiet, servertime)) return;
    a->npcTalkPause = servertime + kTalkQuietMs;
    // Zero stands for "no limit set", so a sum that wraps to exactly 0 (servertime 4294957296 plus
    // 10000) is stored as 1.
    if (a->npcTalkPause == 0) a->npcTalkPause = 1;
    char text[2 * kCharNameSize + 32];
    snprintf(text, sizeof text, "You see %s attacking %s!", a->name, t->name);
    const int32_t live = now < static_cast<int32_t>(kSlotCount) ? now : static_cast<int32_t>(kSlotCount);
    for (int32_t s = 0; s < live; ++s) {
        const uint32_t u = static_cast<uint32_t>(s);
        if (perm[u] == 0 || charManager == nullptr || charManager->GetChar(currchar[u]) == nullptr) continue;
        // Untimed, because the limit was tested and renewed above; a timed emote would find that
        // fresh quiet time and say nothing.
        if (CharInVisualRangeByIndex(a, currchar[u])) NpcEmote(s, a, text, false);
    }
}

}  // namespace

void cAttackEntries::Reset() {
    persecute = [](int32_t slot, cCharacter*) { LOG('M', "persecution by slot %i: not available yet\n", slot); };
}

void HandleAttackRequest(int32_t slot) {
    cCharacter* a = ReportedCurrChar(slot);
    if (a == nullptr) return;
    cCharacter* t = FindCharBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 1);
    if (t == nullptr || !MayTarget(a, t)) return;
    if (a->dead) {
        if (srvParms.PERSECUTION != 0) {
            a->SetCombatTarget(t);
            attackEntries.persecute(slot, a);
        } else {
            SysMessage(slot, "You are dead and cannot do that.");
        }
        return;
    }
    if (a->jailCell != 0) {
        SysMessage(slot, "There is no fighting in the jail cells!");
        return;
    }
    a->SetCombatTarget(t);
    a->Unhide();
    a->BreakConcentration(slot);
    if (t->dead || t->GetHp() <= 0) {
        SysMessage(slot, "That person is already dead!");
        return;
    }
    if (t->IsPlayerVendor()) {
        char text[kCharNameSize + 32];
        snprintf(text, sizeof text, "%s cannot be harmed.", t->name);
        SysMessage(slot, text);
        return;
    }
    SendAttackReply(slot, t->serial);
    if (t->HasCombatTarget()) {
        t->SetAttacker(a);
        t->defender = 0;
    }
    a->defender = 1;
    a->SetAttacker(t);
    PetsDefend(t, a);

    const bool innocent = (t->notoriety & kNotoInnocent) != 0;
    const int32_t relation = guildManager != nullptr ? guildManager->GuildRelation(a, t) : 0;
    if (!(t->InGuardedRegion() && srvParms.GUARDSACTIVE)) {
        UnguardedGround(a, t, innocent, relation);
        return;
    }
    GuardedGround(a, t, innocent, relation);
    TellOnlookers(a, t);
}
