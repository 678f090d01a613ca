/*
 * Decides how a character is regarded, moves karma and fame, and starts fights, guard calls and
 * potion blasts. UpdateNotoriety works out the standing from kills, criminal time or NPC type, and
 * MakeCriminal calls it after setting the time. ExplodePotion hurts those around and passes
 * survivors to BeginAttack, which picks targets and tells onlookers. Loops that can kill or spawn
 * first gather serials and look each one up again before use. Characters with a negative
 * doppelganger are kept out of fights, and InstallNotorietyHooks makes several of the functions
 * reachable from other modules.
 */
#include "server/notoriety.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "map/lineofsight.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/neighbours.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/mounts.h"
#include "server/range.h"
#include "world/areagather.h"
#include "world/chars.h"
#include "world/copies.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kAreaLimit = 66665;
// A character without a combat target counts its target this far away.
constexpr int32_t kNoTargetDistance = 30;
constexpr uint32_t kGuardCallPauseMs = 10000;
constexpr int32_t kGuardCallRange = 15;
constexpr uint16_t kExplosionPotion = 0x0F0D;
constexpr int32_t kExplosionPotionType = 19;
// A ground potion with this value in morey is passed over by StartChain.
constexpr int32_t kNoChainMark = 13;
constexpr int32_t kChainRange = 2;
constexpr uint16_t kExplosionSound = 0x0207;

// A decoy copy, a ridden mount or a shrunk pet stands outside every fight.
bool OutOfPlay(const cCharacter* c) { return c->doppelganger < 0; }

bool Innocent(const cCharacter* c) { return (c->notoriety & kNotoInnocent) != 0; }

bool InArena(const cCharacter* c) { return region[FindRegion(c->pos.x, c->pos.y)].arena != 0; }

// A deadline on the server clock that never reads as "not set" (0 or -1).
uint32_t Deadline(uint32_t ms) {
    // The sum may wrap round. With servertime 0xFFFFFC18 and 1000 ms it comes to 0, which would
    // read as unset, so 1 is stored instead.
    uint32_t t = servertime + ms;
    if (t == 0 || t == 0xFFFFFFFFu) t = 1;
    return t;
}

void Tell(const cCharacter* c, const char* text) {
    // A character without a connection, such as an NPC, has no slot and is told nothing.
    const int32_t slot = c->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

// The size words of karma and fame messages.
void TellChange(const cCharacter* c, int64_t change, bool gain, const char* what) {
    if (change == 0 || c->npc) return;
    const int64_t size = change < 0 ? -change : change;
    // The upper bounds are included: 25 is still "a little", 26 is "some", 100 is "alot of" and
    // 101 "a huge amount of".
    const char* amount = size <= 25 ? "a little" : size <= 75 ? "some" : size <= 100 ? "alot of" : "a huge amount of";
    char text[80];
    snprintf(text, sizeof text, "You have %s %s %s.", gain ? "gained" : "lost", amount, what);
    Tell(c, text);
}

// Distance to the current combat target, on one plane; no target (or one
// elsewhere) counts as far away.
int32_t TargetDistance(const cCharacter* c) {
    const cCharacter* target = c->GetCombatTarget();
    if (target == nullptr || target->pos.plane != c->pos.plane) return kNoTargetDistance;
    return c->DistanceTo(target);
}

bool NearerThanTarget(const cCharacter* c, const cCharacter* other) {
    // Strictly nearer, so at equal distance the present target is kept. With a target 8 away,
    // someone at 5 takes its place and someone at 8 does not.
    return !c->HasCombatTarget() || TargetDistance(c) > c->DistanceTo(other);
}

void TakeAsEnemy(cCharacter* c, cCharacter* enemy, uint8_t aggressor) {
    c->SetCombatTarget(enemy);
    c->SetAttacker(enemy);
    c->defender = aggressor;
}

void IntoWar(cCharacter* npc) {
    // ToggleWarMode flips the flag, so calling it on an NPC already at war would end the war.
    if (!npc->war) ToggleWarMode(npc);
    npc->SetSwingTimer(1);
}

// Where the blast of a potion is centred: its own ground position, that of
// its outermost container, or the character carrying it.
cCoord BlastCentre(cWorldItem* potion, const cCharacter* thrower) {
    // A container serial of -1 means that the item lies on the ground.
    if (potion->contSerial == -1) return potion->pos;
    cWorldItem* outer = GetOutermostContainer(potion, kItemDistDepth);
    if (outer != nullptr && outer->contSerial == -1) return outer->pos;
    const cCharacter* carrier = outer != nullptr ? FindCharBySerial(outer->contSerial) : nullptr;
    // When no carrier can be found the blast is centred on the thrower, so there is always a
    // place.
    return carrier != nullptr ? carrier->pos : thrower->pos;
}

bool SparedByBlast(const cCharacter* c) {
    if ((c->priv & 0x04) != 0 || c->IsPlayerVendor() || OutOfPlay(c) || c->HasGMRights()) return true;
    // A player who is not online is spared; for an NPC the online state does not count.
    return c->npc == 0 && c->IsOnline() == 0;
}

int32_t BlastDamage(int32_t strength) {
    int32_t damage;
    switch (strength) {
    case 1: damage = RandomInt(5, 10); break;
    case 2: damage = RandomInt(10, 20); break;
    case 3: damage = RandomInt(20, 40); break;
    // An unknown strength is logged and treated as the weakest, so the potion still goes off.
    default:
        LOG('E', "switch reached default for %i", strength);
        damage = RandomInt(5, 10);
        break;
    }
    if (damage < 5) damage = RandomInt(5, 10);
    return damage;
}

void HitAround(cCharacter* thrower, const cCoord& centre, int32_t damage, int32_t radius) {
    // Gathered first: a death in the blast changes the cells.
    for (int32_t serial : GatherAreaChars(centre, kAreaLimit)) {
        cCharacter* c = GatheredChar(serial);
        // A serial gathered earlier may belong to someone who is gone by now, hence the null test.
        if (c == nullptr || c->pos.plane != centre.plane || SparedByBlast(c)) continue;
        const int32_t dx = std::abs(static_cast<int32_t>(c->pos.x) - centre.x);
        const int32_t dy = std::abs(static_cast<int32_t>(c->pos.y) - centre.y);
        const int32_t dz = std::abs(static_cast<int32_t>(c->pos.z) - centre.z);
        if (dx > radius || dy > radius || dz > radius) continue;
        // The smaller of the two offsets weakens the blow. With damage 10, someone at the centre
        // loses 12, someone at offsets 2 and 1 loses 11, and someone at 2 and 0 still loses 12.
        c->DecreaseHp(damage - std::min(dx, dy) + 2);
        if (c->dead || c->hp <= 0) continue;
        // The thrower can be hurt by his own blast, but BeginAttack ignores a character attacking
        // itself.
        BeginAttack(thrower, c);
        const int32_t slot = c->GetSocket();
        if (slot >= 0) DrawChar(slot, c, false);
    }
}

// Looks for other explosion potions on the ground near this one. It measures from the potion's own
// position, so the caller uses it only for a potion that is not in a container.
void StartChain(cCharacter* thrower, const cWorldItem* potion) {
    cAreaItemIterator around(potion->pos);
    for (int32_t k = 0; k < kAreaLimit; ++k) {
        cWorldItem* other = around.Next();
        if (other == nullptr) break;
        if (other == potion || other->deleted || other->contSerial != -1) continue;
        if (other->GetId() != kExplosionPotion || other->type != kExplosionPotionType) continue;
        if (other->morey == kNoChainMark || other->pos.plane != potion->pos.plane) continue;
        if (std::abs(static_cast<int32_t>(other->pos.x) - potion->pos.x) > kChainRange ||
            std::abs(static_cast<int32_t>(other->pos.y) - potion->pos.y) > kChainRange ||
            std::abs(static_cast<int32_t>(other->pos.z) - potion->pos.z) > kChainRange)
            continue;
        // The neighbour is given a temporary effect and is not exploded on the spot, so a row of
        // potions does not nest calls inside this loop.
        AddItemTmpEffect(thrower, other, 17, 0, static_cast<uint8_t>(RandomInt(1, 4)), 0);
        // After each potion set off there is an even chance to stop. With three in reach the first
        // is always lit, the second half the time and the third a quarter of the time.
        if (RandomInt(0, 1) == 1) break;
    }
}

}  // namespace

void UpdateNotoriety(cCharacter* c) {
    if (c == nullptr) return;
    if (c->npc == 0) {
        // Kills outrank criminal time. The time is only tested for being set, not against the
        // clock, so the standing lasts until the field is cleared and this runs again.
        if (c->kills >= srvParms.MAXKILLS)
            c->notoriety = kNotoMurderer;
        else if (c->criminalTime == 0 || c->criminalTime == -1)
            c->notoriety = kNotoInnocent;
        else
            c->notoriety = kNotoCriminal;
        return;
    }
    // The AI type decides before body or owner are looked at; only types not listed here go on to
    // the tests below.
    switch (c->npcAiType) {
    case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 12: case 17: case 30: case 40:
        c->notoriety = kNotoInnocent;
        return;
    case 2: case 3: case 50:
        c->notoriety = kNotoMurderer;
        return;
    default: break;
    }
    // Comes before the owner test, so a tamed creature with a human body is innocent whatever its
    // owner is.
    if (IsHumanBody(c)) {
        c->notoriety = kNotoInnocent;
    } else if (srvParms.ANIMALS_GUARDED == 1 && c->npcAiType == 0 && !c->tamed) {
        c->notoriety = c->InGuardedRegion() ? kNotoInnocent : kNotoCriminal;
    } else if (c->tamed && c->ownSerial >= 0) {
        // A lost owner leaves the byte as it was.
        const cCharacter* owner = FindCharBySerial(c->ownSerial);
        if (owner != nullptr) c->notoriety = owner->notoriety;
    } else {
        // This also catches a tamed creature that has no owner serial.
        c->notoriety = kNotoCriminal;
    }
}

void MakeCriminal(cCharacter* c) {
    if (c == nullptr || c->npc || InArena(c)) return;
    // Deadline avoids 0 and -1, the two values UpdateNotoriety takes as "not criminal". Only after
    // the time is set does the call below give the new standing.
    c->criminalTime = static_cast<int32_t>(Deadline(static_cast<uint32_t>(srvParms.CRIMINAL_TIME) * 1000u));
    if (c->criminalTime == -1) c->criminalTime = 1;
    Tell(c, "You are now a criminal!");
    UpdateNotoriety(c);
    // The offender stands in both roles, as the guard's target and as the one who called.
    if (c->InGuardedRegion() && srvParms.GUARDSACTIVE) SpawnGuard(c, c, c->pos.x, c->pos.y, c->pos.z);
}

void AdjustKarma(cCharacter* c, const cCharacter* other, int64_t target) {
    if (c == nullptr) return;
    // Worked in 64 bits: a stored karma or a target anywhere in the 32-bit
    // range cannot overflow the difference.
    const int64_t k = c->karma;
    c->karma = BoundedKarma(k);
    int64_t change = 0;
    bool gain = false;
    // Karma rises only towards a positive target, by a 75th of the gap: from 0 towards 1500 it
    // gains 20. Whole-number division means that a gap under 75 changes nothing.
    if (k < target && target > 0) {
        change = (target - k) / 75;
        c->karma = BoundedKarma(k + change);
        gain = true;
    } else if (k > target && (other == nullptr || other->karma > 0)) {
        change = (k - target) / 50;
        c->karma = BoundedKarma(k - change);
    }
    TellChange(c, change, gain, "karma");
}

void AdjustFame(cCharacter* c, int64_t target) {
    if (c == nullptr || c->npc) return;
    const int64_t f = c->fame;
    // A fame outside its bounds (set by hand or loaded) is first brought
    // back, as karma is; a move below works from the value before.
    c->fame = BoundedFame(f);
    int64_t change = 0;
    bool gain = false;
    if (f < target) {
        change = (target - f) / 75;
        c->fame = BoundedFame(f + change);
        gain = true;
    }
    // Death replaces any gain worked out above: a 25th of the earlier fame is lost, 5000 becoming
    // 4800, and a negative fame becomes 0. Each call on a dead character counts one more death, so
    // call it once per death.
    if (c->dead) {
        c->fame = f > 0 ? BoundedFame(f - f / 25) : 0;
        if (c->deaths < INT32_MAX) ++c->deaths;
        change = f > 0 ? f / 25 : 0;
        gain = false;
    }
    TellChange(c, change, gain, "fame");
}

void BeginAttack(cCharacter* attacker, cCharacter* attacked) {
    if (attacker == nullptr || attacked == nullptr || attacker == attacked) return;
    if (attacker->dead || attacked->dead || OutOfPlay(attacker) || OutOfPlay(attacked)) return;
    // A summoned creature does not attack its own caster. This and the sight test return before
    // any sound is played or any target changes.
    if (attacker->IsSummonedBy(attacked)) return;
    if (!LineOfSight(-1, attacker->pos, attacked->pos, 0)) return;
    PlayMonsterSound(attacked, 0);
    if (NearerThanTarget(attacker, attacked)) TakeAsEnemy(attacker, attacked, 1);
    // A summoned creature caught by its caster's spell does not turn on the caster.
    const bool keepsTarget = (attacked->IsGuard() && attacked->HasCombatTarget()) || attacked->IsSummonedBy(attacker);
    if (!keepsTarget && NearerThanTarget(attacked, attacker)) TakeAsEnemy(attacked, attacker, 0);
    attacker->Unhide();
    attacker->BreakConcentration(attacker->GetSocket());
    attacked->Unhide();
    attacked->BreakConcentration(attacked->GetSocket());
    // Only NPCs are switched to war here; a player's own war flag is left alone.
    if (attacker->npc) IntoWar(attacker);
    if (attacked->npc && !attacked->IsGuard() && !attacked->IsSummonedBy(attacker)) IntoWar(attacked);

    attacker->emoteColor = 0x0026;
    // One ten-second limit, the attacked one's, for the whole notice.
    const uint32_t quiet = attacked->npcTalkPause;
    // The arguments are the other way round than in CallGuards, so this is true while the pause
    // still lies ahead. Only the notice is skipped then; the fight itself has already begun.
    if (quiet != 0 && TimeReached(quiet, servertime)) return;
    attacked->npcTalkPause = Deadline(kTalkQuietMs);
    char text[2 * kCharNameSize + 32];
    snprintf(text, sizeof text, "You see %s attacking %s!", attacker->name, attacked->name);
    cAllClients all;
    for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
        if (CharsInVisualRange(attacker, viewer)) NpcEmote(all.GetSlot(), attacked, text, false);
}

// Sets both sides on each other without the distance, sight and summoner tests of BeginAttack. A
// pair already fighting each other is left alone, so repeated calls do not start the fight over.
void EngageCombat(cCharacter* first, cCharacter* second) {
    if (first == nullptr || second == nullptr || first->dead || second->dead) return;
    if (OutOfPlay(first) || OutOfPlay(second)) return;
    if (first->GetCombatTarget() == second && second->GetCombatTarget() == first) return;
    first->Attack(second);
    first->defender = 1;
    second->Attack(first);
    second->defender = 0;
}

void CallGuards(cCharacter* caller) {
    if (caller == nullptr || OutOfPlay(caller)) return;
    if (caller->guardCallPause != 0 && !TimeReached(servertime, caller->guardCallPause)) return;
    // Set before the region is checked, so a call outside guarded land uses up the ten seconds as
    // well.
    caller->guardCallPause = Deadline(kGuardCallPauseMs);
    if (!caller->InGuardedRegion() || !srvParms.GUARDSACTIVE) return;
    const int32_t callerSerial = caller->serial;
    // Gathered first: the guards called stand in these cells.
    for (int32_t serial : GatherAreaChars(caller->pos, kAreaLimit)) {
        // Looked up again for each neighbour, because a guard called in an earlier round may have
        // removed the caller.
        caller = GatheredChar(callerSerial);
        if (caller == nullptr) return;
        cCharacter* c = GatheredChar(serial);
        if (c == nullptr || !caller->WithinDistance(c, kGuardCallRange - 1)) continue;
        // The caller is not singled out: one who is not innocent can bring a guard upon himself.
        if (c->dead || Innocent(c) || OutOfPlay(c)) continue;
        SpawnGuard(c, caller, c->pos.x, c->pos.y, c->pos.z);
    }
}

void ExplodePotion(cCharacter* thrower, cWorldItem* potion) {
    if (thrower == nullptr || potion == nullptr || OutOfPlay(thrower)) return;
    const bool inside = potion->contSerial != -1;
    if (inside) {
        SoundEffect(thrower, kExplosionSound);
    } else {
        ItemEffect(potion, 0x36, 0xB0, 16, 128, 0);
        ItemSoundEffect(potion, kExplosionSound);
    }
    // Centre, damage and radius are read while the potion still exists; it is deleted as the last
    // step, after the chain has used its position.
    const cCoord centre = BlastCentre(potion, thrower);
    const int32_t damage = BlastDamage(potion->morez);
    // At least 2 in every direction: a morex of 499 gives 1 and is raised to 2, while 1000 gives
    // 4.
    const int32_t radius = std::max(potion->morex / 250, 2);
    HitAround(thrower, centre, damage, radius);
    if (!inside) StartChain(thrower, potion);
    if (itemManager != nullptr) itemManager->DeleteItem(potion);
}

void InstallNotorietyHooks() {
    worldHooks.updateNotoriety = UpdateNotoriety;
    packetNeighbours.updateNotoriety = UpdateNotoriety;
    // Wrapped because AdjustFame takes a 64-bit target while this hook passes 32 bits, so the
    // function itself would not fit the pointer.
    worldHooks.adjustFame = [](cCharacter* character, int32_t value) { AdjustFame(character, value); };
    worldHooks.toggleWarMode = ToggleWarMode;
    worldHooks.beginAttack = BeginAttack;
}
