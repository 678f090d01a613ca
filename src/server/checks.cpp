/*
 * Runs the timed upkeep of characters and items: regeneration, hunger, poison, combat swings,
 * casting, and the end of jail, tracking, summoned creatures and gates. CheckCharacterInArea
 * regenerates NPCs and passes those near a player to CheckNpc, while CheckPlayer does the player's
 * steps and also looks after the ridden mount. Most work hangs on deadlines in the character,
 * compared with the server clock and restarted after use; a zero often means not set. Other
 * systems are reached through checkEntries, whose pointers are tested before each call. Hunger and
 * lifetime checks may delete an NPC, so the order of steps matters.
 */
#include "server/checks.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "map/npcmove.h"
#include "server/Timing.h"
#include "server/death.h"
#include "server/notoriety.h"
#include "server/lighttime.h"
#include "server/mounts.h"
#include "server/passstate.h"
#include "server/serverlog.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

cCheckEntries checkEntries;

namespace {

constexpr int32_t kSkillHealing = 1;
constexpr int32_t kSkillMeditation = 46;
// Bounds the catch-up loop after a very long gap, however old the deadline is.
constexpr int32_t kCatchUpRounds = 66665;
constexpr int32_t kAreaLimit = 66665;

// Starvation is paced per player (serial -> next damage time).
std::map<int32_t, uint32_t> starvation;

// While clockWrapped is set, each deadline counts as due, because values stored before the wrap
// cannot be compared with the new clock. A zero deadline gets no special treatment here, so
// callers test for it themselves.
bool DueOrWrapped(uint32_t deadline, uint32_t now) {
    return clockWrapped != 0 || TimeReached(now, deadline);
}

// Zero means "not set" in the deadline fields, so a sum that wraps to exactly 0 becomes 1. With
// now at 4294966296 and 1000 ms the sum is 0 and the result is 1.
uint32_t Ahead(uint32_t now, uint32_t ms) {
    const uint32_t t = now + ms;
    return t == 0 ? 1 : t;
}

// A rate of zero or less in the settings falls back to the default: RateMs(0, 8) gives 8000 ms.
uint32_t RateMs(int32_t seconds, int32_t fallback) {
    return static_cast<uint32_t>(seconds > 0 ? seconds : fallback) * 1000u;
}

// Characters without a connection, such as NPCs or lingering players, have a negative slot and get
// no text.
void Message(const cCharacter* ch, const char* text) {
    const int32_t slot = ch->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

// The kinds used below are 0 for hit points, 1 for mana and 2 for stamina.
void Bar(const cCharacter* ch, int32_t kind) { UpdateStatBar(ch, kind); }

// Adds `gain` per passed interval since the deadline while below the cap.
// An unset deadline only starts the count.
template <typename Gain>
void CatchUp(uint32_t& deadline, uint32_t interval, uint32_t now, int32_t& value, int32_t cap, Gain gain) {
    if (deadline != 0) {
        // With a deadline of 10000, an interval of 8000 and now at 27000, the rounds at 10000,
        // 18000 and 26000 pay out and the deadline ends at 34000. Reaching the cap stops the loop
        // early. The interval must not be 0, or the deadline would stand still until the cap or
        // the round limit.
        for (int32_t n = 0; n < kCatchUpRounds && TimeReached(now, deadline) && value < cap; ++n) {
            deadline += interval;
            value = std::min(cap, value + gain());
        }
    }
}

// The rider is taken off first, while the pet still has its owner and follow target. An owner
// serial of -1 leaves it without a master. The pet itself stays in the world; whether it is
// deleted is up to CheckHunger.
void LeaveMaster(cCharacter* pet) {
    char text[128];
    DismountRiderOf(pet);
    pet->ClearFollowTarget();
    pet->wanderMode = 2;
    pet->SetOwnSerial(-1);
    snprintf(text, sizeof text, "* %s appears to have decided that it is better off without a master *", pet->name);
    NpcTalkAllInRange(pet, text, false);
    SoundEffect(pet, 0x1FE);
}

}  // namespace

// After this each player counts as new to CheckHunger, so the next starvation check is due at
// once.
void ResetStarvation() { starvation.clear(); }

// The map is private to this code, so a change of the clock has to reach its deadlines through
// here.
void PinStarvation(uint32_t now) {
    for (auto& [serial, deadline] : starvation) PinOverdue(deadline, now);
}

// Strength, dexterity and intelligence serve as the caps for hit points, stamina and mana. Values
// above a cap, for instance after a bonus has ended, are cut down before anything is added.
// Returns the hit points left, or 0 for a null character.
int32_t CheckRegeneration(cCharacter* ch, uint32_t now) {
    if (ch == nullptr) return 0;
    if (!ch->dead) {
        const int32_t maxHp = ch->GetStrength();
        const int32_t maxStam = ch->GetDexterity();
        const int32_t maxMana = ch->GetIntelligence();
        if (ch->hp > maxHp) {
            ch->hp = maxHp;
            Bar(ch, 0);
        }
        if (ch->stamina > maxStam) {
            ch->stamina = maxStam;
            Bar(ch, 2);
        }
        if (ch->mana > maxMana) {
            ch->mana = maxMana;
            Bar(ch, 1);
        }
        // Hit points: only while fed (or without hunger).
        if (ch->hpRegenTime == 0 || DueOrWrapped(ch->hpRegenTime, now)) {
            const uint32_t interval = RateMs(srvParms.HITPOINTS_REGENRATE, 8);
            if (ch->hunger > 3 || srvParms.HUNGERRATE == 0) {
                const int32_t healing = ch->skill[kSkillHealing];
                // Skill 500 or less heals 1 point per interval, 501 to 800 heals 2, and above that
                // 3.
                const int32_t step = healing <= 500 ? 1 : healing <= 800 ? 2 : 3;
                const int32_t before = ch->hp;
                CatchUp(ch->hpRegenTime, interval, now, ch->hp, maxHp, [step] { return step; });
                if (ch->hp != before) Bar(ch, 0);
            }
            // Restarts even when hunger blocked the gain, so the time spent hungry is not paid
            // back after a meal. It also replaces the value CatchUp left, so the next interval
            // counts from now.
            ch->hpRegenTime = Ahead(now, interval);
        }
        if (ch->staminaRegenTime == 0 || DueOrWrapped(ch->staminaRegenTime, now)) {
            const uint32_t interval = RateMs(srvParms.STAMINA_REGENRATE, 3);
            CatchUp(ch->staminaRegenTime, interval, now, ch->stamina, maxStam, [] { return 1; });
            Bar(ch, 2);
            ch->staminaRegenTime = Ahead(now, interval);
        }
        if (ch->manaRegenTime == 0 || DueOrWrapped(ch->manaRegenTime, now)) {
            const uint32_t base = RateMs(srvParms.MANA_REGENRATE, 5);
            if (ch->mana < maxMana) {
                const int32_t armour = checkEntries.armorSum != nullptr ? checkEntries.armorSum(ch) : 0;
                // Armour lowers how much of the meditation bonus may count: 0 leaves 100 percent,
                // 15 leaves 50, and 30 or more leaves none.
                const int32_t cap =
                    srvParms.ARMOR_AFFECT_MANA_REGEN ? (30 - std::min(armour, 30)) * 100 / 30 : 100;
                // One percent of bonus per 10 points of skill, but no more than the character's
                // maximum mana.
                const int32_t bonus = std::min<int32_t>(ch->skill[kSkillMeditation] / 10, maxMana);
                // The bonus shortens the interval by up to six sevenths. With a base of 5000, a
                // bonus of 80 and a cap of 50, 4285 * 50 / 100 = 2142 is taken off and 2858 ms
                // remain. The signed 64-bit sum keeps the unsigned base out of the subtraction.
                const uint32_t used = static_cast<uint32_t>(
                    static_cast<int64_t>(base) - static_cast<int64_t>(6 * base / 7) * std::min(bonus, cap) / 100);
                const bool meditating = ch->meditating != 0;
                CatchUp(ch->manaRegenTime, used == 0 ? 1 : used, now, ch->mana, maxMana,
                        [meditating] { return meditating ? 2 : 1; });
                Bar(ch, 1);
                // Meditation ends by itself once mana is full; until then it doubles the gain per
                // interval.
                if (meditating && ch->mana >= maxMana) {
                    Message(ch, "You are at peace.");
                    ch->meditating = 0;
                }
                ch->manaRegenTime = Ahead(now, used);
            } else {
                // With mana already full only the deadline moves on, at the plain rate, and the
                // armour is not summed.
                ch->manaRegenTime = Ahead(now, base);
            }
        }
        // Only hidden state 2 runs out with time; other hidden states are left alone. The 0x08 bit
        // in priv2 keeps the character hidden past the deadline.
        if (ch->hidden == 2 && DueOrWrapped(ch->invisibleUntil, now) && (ch->priv2 & 0x08) == 0) {
            ch->hidden = 0;
            ch->stealthSteps = -1;
            DrawGamePlayer(ch);
        }
    }
    // Turns hit points lost elsewhere into a death. It also catches a character whose strength has
    // fallen to 0, since the cap above then pulls the hit points to 0. The dead flag keeps it from
    // running twice.
    if (ch->hp <= 0 && !ch->dead) HandleDeath(ch);
    return ch->hp;
}

// Players and NPCs take separate paths: a player loses hunger steps, is told so and may starve,
// while a tamed creature announces its hunger and finally leaves its master. With TAMED_DISAPPEAR
// an NPC may be deleted in here, so a caller must not use the pointer afterwards without care.
void CheckHunger(cCharacter* ch, uint32_t now) {
    if (ch == nullptr) return;
    char text[128];
    if (!ch->npc) {
        if (srvParms.HUNGERRATE > 1 && (ch->hungerTime == 0 || DueOrWrapped(ch->hungerTime, now))) {
            // An unset deadline only starts the count.
            if (ch->hungerTime != 0) {
                // Either of the priv bits 0x01 and 0x80 stops the loss, yet the message for the
                // present level is still sent each interval.
                if ((ch->priv & 0x01) == 0 && (ch->priv & 0x80) == 0) ch->hunger = std::clamp(ch->hunger - 1, 0, 6);
                const char* says = nullptr;
                switch (ch->hunger) {
                    case 5: says = "You are slightly peckish"; break;
                    case 4: says = "You are not very hungry but could eat more"; break;
                    case 3: says = "You are feeling fairly hungry"; break;
                    case 2: says = "You are extremely hungry"; break;
                    case 1: says = "You are very weak from starvation"; break;
                    case 0:
                        if ((ch->priv & 0x80) == 0) says = "You must eat very soon or you will die!";
                        break;
                    default: break;
                }
                if (says != nullptr) Message(ch, says);
            }
            ch->hungerTime = Ahead(now, static_cast<uint32_t>(srvParms.HUNGERRATE) * 1000u);
        }
        if (srvParms.HUNGER_DAMAGE > 0) {
            // The first look at a player adds an entry and counts as due, so someone already
            // starving is hurt at once and not after a full interval. This part depends on
            // HUNGER_DAMAGE alone and runs even when HUNGERRATE has switched hunger loss off.
            auto [next, fresh] = starvation.try_emplace(ch->serial, now);
            if (fresh || DueOrWrapped(next->second, now)) {
                // The deadline moves on for fed players too; the hunger test comes after it.
                next->second = Ahead(now, RateMs(srvParms.HUNGER_DAMAGE_RATE, 10));
                if (ch->hp > 0 && ch->hunger < 2 && (ch->priv & 0x80) == 0 && !ch->dead) {
                    Message(ch, "You are starving !");
                    ch->DecreaseHp(srvParms.HUNGER_DAMAGE);
                    if (ch->hp <= 0) Message(ch, "You have died of starvation");
                }
            }
        }
        return;
    }
    if (srvParms.HUNGERRATE <= 1 || !(ch->hungerTime == 0 || DueOrWrapped(ch->hungerTime, now))) return;
    // A creature seen for the first time only starts its count, so it loses nothing on that call.
    if (ch->hungerTime == 0) {
        ch->hungerTime = Ahead(now, static_cast<uint32_t>(srvParms.HUNGERRATE) * 1000u);
        return;
    }
    if (ch->stableMaster > 0)
        ch->hunger = std::min(ch->hunger + 1, 6);
    else
        ch->hunger = std::max(ch->hunger - 1, 0);
    ch->hungerTime = Ahead(now, static_cast<uint32_t>(srvParms.HUNGERRATE) * 1000u);
    // Wild creatures and player vendors grow hungry silently and do not leave anyone.
    if (!ch->tamed || ch->IsPlayerVendor()) return;
    const char* format = nullptr;
    switch (ch->hunger) {
        case 4: format = "* %s looks a little hungry *"; break;
        case 3: format = "* %s looks fairly hungry *"; break;
        case 2: format = "* %s looks extremely hungry *"; break;
        case 1: format = "* %s looks weak from starvation *"; break;
        case 0: format = "* %s must eat very soon or he will die! *"; break;
        default: return;
    }
    if (ch->hunger == 0) {
        LeaveMaster(ch);
        if (srvParms.TAMED_DISAPPEAR) {
            charManager->DeleteChar(ch);
            // The creature is gone at this point, so the emote below, which reads its name, must
            // be skipped.
            return;
        }
    }
    snprintf(text, sizeof text, format, ch->name);
    if (!ch->hidden) NpcEmoteAll(ch, text, 1);
}

// Two independent steps: a damage tick while the poison lasts, then the cure once its end time has
// come. Both can be reached in one call.
void CheckPoison(cCharacter* ch) {
    if (ch == nullptr || ch->poisoned == 0) return;
    // Characters with priv bit 0x04 and ridden mounts take no damage, but their poison still wears
    // off below.
    if ((ch->priv & 0x04) == 0 && !ch->IsRiddenMount() && ch->poisonTickTime.Expired() &&
        !ch->poisonEndTime.Expired()) {
        // One row per poison level, 1 to 4: seconds to the next tick, the divisor of the current
        // hit points, the least damage, and the emote.
        struct Tick {
            uint32_t seconds;
            int32_t divisor, minimum;
            const char* emote;
        };
        static const Tick ticks[] = {
            {15, 40, 3, "* %s looks a bit nauseous *"},
            {10, 32, 5, "* %s looks disoriented and nauseous! *"},
            {10, 16, 7, "* %s is in severe pain! *"},
            {5, 8, 6, "* %s looks extremely weak and is wrecked in pain! *"},
        };
        // The level indexes the table, so a value outside 1 to 4 is logged and cleared before it
        // can be used.
        if (ch->poisoned < 1 || ch->poisoned > 4) {
            LOG('E', "Fallout of switch <%d>", ch->poisoned);
            ch->poisoned = 0;
        } else {
            const Tick& t = ticks[ch->poisoned - 1];
            ch->poisonTickTime.SetSeconds(t.seconds);
            // The emote has its own timer of 10 seconds, so level 4, which ticks every 5 seconds,
            // does not announce each tick.
            if (ch->poisonMsgTime.Passed()) {
                ch->poisonMsgTime.SetSeconds(10);
                char text[128];
                snprintf(text, sizeof text, t.emote, ch->name);
                NpcEmoteAll(ch, text, 1);
            }
            // Damage follows the hit points left. At level 4, 100 hit points lose 12, while 40
            // would lose 5 and so lose the minimum of 6.
            ch->DecreaseHp(std::max(ch->hp / t.divisor, t.minimum));
            if (!ch->npc && ch->hp < 1) Message(ch, "The poison has killed you.");
        }
    }
    // The level is tested again because the branch above may have cleared it.
    if (ch->poisoned != 0 && ch->poisonEndTime.Expired()) {
        ch->CurePoison(ch->GetSocket());
        if (!ch->npc) Message(ch, "The poison has worn off.");
    }
}

// Runs a player's steps in a fixed order, with the mount last because a missing mount item returns
// early. Regeneration is not among them, and neither is the logout delay, which
// CheckCharacterInArea handles. The slot may be negative, so steps that write to the client test
// it.
void CheckPlayer(cCharacter* ch, const cCheckTimers& timers, uint32_t now) {
    if (ch == nullptr) return;
    const int32_t slot = ch->GetSocket();
    const bool online = ch->IsOnline() != 0;
    char text[160];
    // 1, 2. Fields, combat.
    if (timers.IsDue(4) && checkEntries.checkFieldEffects != nullptr) checkEntries.checkFieldEffects(ch);
    if (!ch->dead) {
        // Combat has two phases: without a swing target doCombat may begin one, and with one
        // finishSwing waits for swingTime.
        if (!ch->HasSwingTarget()) {
            if (checkEntries.doCombat != nullptr) checkEntries.doCombat(ch);
        } else if (TimeReached(now, ch->swingTime) && checkEntries.finishSwing != nullptr) {
            checkEntries.finishSwing(ch);
        }
    }
    // 3. Smoking.
    if (ch->smokingEndTime != 0 && !TimeReached(now, ch->smokingEndTime) && TimeReached(now, ch->smokePuffTime)) {
        // The seven texts match the range 0 to 6 drawn below; adding one means widening that
        // range.
        static const char* const puffs[] = {"*Drags in deep*",       "*Coughs*",   "*Retches*",
                                            "*Hacking cough*",       "*Sighs in contentment*",
                                            "*Puff puff*",           "Wheeeee!!! Pell's smoking!"};
        ch->smokePuffTime = Ahead(now, 5000);
        StaticEffect(ch, 0x3735, 0, 30);
        SoundEffect(ch, 0x2B);
        if (slot >= 0) NpcEmote(slot, ch, puffs[RandomInt(0, 6)], false);
    }
    // 4. Hallucination.
    if (slot >= 0 && LSD[static_cast<uint32_t>(slot)]) CheckHallucination(slot);
    // 5. Timed squelch.
    if (!ch->npc && online && ch->squelched == 2 && ch->squelchTime != -1 &&
        DueOrWrapped(static_cast<uint32_t>(ch->squelchTime), now)) {
        // Only state 2 ends with time, and a squelchTime of -1 means there is no end to wait for.
        ch->squelched = 0;
        ch->squelchTime = -1;
        Message(ch, "You are no longer squelched!");
    }
    // 6. Criminal flag and murder counts.
    if (online) {
        if (SignedDeadlineSet(ch->criminalTime) && DueOrWrapped(static_cast<uint32_t>(ch->criminalTime), now) &&
            (ch->notoriety & 0x02) != 0) {
            Message(ch, "You are no longer a criminal.");
            ch->criminalTime = -1;
            // Set directly here; UpdateNotoriety runs at the end of this block, after the murder
            // count has been brought up to date.
            ch->notoriety = 4;
        }
        // An unset decay deadline only starts the count.
        if (ch->murderDecayTime != 0 && TimeReached(now, ch->murderDecayTime)) {
            if (ch->kills > 0) {
                --ch->kills;
                // Told just once, on the step below the limit: with MAXKILLS 5, when the count
                // falls from 5 to 4.
                if (srvParms.MAXKILLS > 0 && ch->kills == srvParms.MAXKILLS - 1)
                    Message(ch, "You are no longer a murderer.");
            }
            ch->murderDecayTime = Ahead(now, RateMs(srvParms.MURDER_DECAY, 420));
        } else if (ch->murderDecayTime == 0) {
            ch->murderDecayTime = Ahead(now, RateMs(srvParms.MURDER_DECAY, 420));
        }
        UpdateNotoriety(ch);
    }
    // 7. Spell casting.
    if (ch->casting != 0 || ch->IsCasting()) {
        // Counts calls, not time: the casting gesture is repeated after every 75 checks until the
        // cast is due.
        --ch->castingAnimCounter;
        if (DueOrWrapped(ch->castingEndTime, now)) {
            if (checkEntries.afterCastDelay != nullptr) checkEntries.afterCastDelay(ch);
        } else if (ch->castingAnimCounter <= 0) {
            ch->castingAnimCounter = 75;
            ch->PlayAction(static_cast<uint16_t>(ch->castingAction));
        }
    }
    // 8. Ambient sounds.
    if (srvParms.BG_SOUNDS >= 1) {
        // The capped value is written back into the settings themselves.
        if (srvParms.BG_SOUNDS > 10) srvParms.BG_SOUNDS = 10;
        if (online && !ch->npc && !ch->dead) {
            const int32_t r = srvParms.BG_SOUNDS * 100;
            // A match comes about once in r draws, so a higher setting means rarer sounds: 1 gives
            // about 1 in 100 checks, 10 about 1 in 1000.
            if (Random15() % r == r / 2 && checkEntries.playAmbientSounds != nullptr)
                checkEntries.playAmbientSounds(ch);
        }
    }
    // 9. Spirit speak.
    if (ch->spiritSpeakTimer.Expired()) ch->spiritSpeakTimer.Clear();
    // 10. Jail: the release runs on the jail end; a cell outside 1..10 is a fault.
    if (ch->jailTimer.Expired()) {
        Message(ch, "Your jail time is over!");
        const uint32_t cell = ch->jailCell;
        if (cell >= 1 && cell <= 10) {
            // The cell is freed and the player goes back to the position stored with it. Clearing
            // the timer matters in both branches, or the release would run again on the next
            // check.
            jails[cell].occupied = 0;
            ch->MoveToCoord(jails[cell].formerPosition);
            ch->jailCell = 0;
            ch->jailTimer.Clear();
            // Clears all priv2 flags, not just one that belongs to the jail.
            ch->priv2 = 0;
            snprintf(text, sizeof text, "%s is auto-released from jail \n", ch->name);
            LogToFile(text, "server.log");
            Message(ch, "You are released.");
        } else {
            Message(ch, "You're not in jail already ? Please report to GM");
            ch->jailTimer.Clear();
            snprintf(text, sizeof text, "%i cause bug in jail system.", ch->account);
            LogToFile(text, "server.log");
        }
    }
    // 11. Tracking.
    if (ch->trackingTimer.IsSet()) {
        // While tracking lasts, the direction is sent anew at the set pace. When the time is up or
        // the player is offline, the branch below ends it.
        if (!ch->trackingTimer.Expired() && online) {
            if (ch->trackingRefresh.Passed()) {
                ch->trackingRefresh.SetSeconds(static_cast<uint32_t>(trackingParms.TRACKING_MESSAGE_REDISPLAY_TIME));
                if (checkEntries.trackingDirection != nullptr) checkEntries.trackingDirection(ch);
            }
        } else if (const cCharacter* tracked = FindCharBySerial(ch->trackedSerial); tracked != nullptr) {
            ch->trackingTimer.Clear();
            if (slot >= 0) {
                const uint16_t x = static_cast<uint16_t>(tracked->pos.x - 1);
                const uint16_t y = tracked->pos.y;
                // Packet 0xBA with a zero second byte takes the arrow off the client's screen. The
                // coordinates follow with the high byte first.
                const uint8_t p[6] = {0xBA, 0, static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x),
                                      static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y)};
                SendPacketImage(slot, p, sizeof p);
            }
        }
    }
    // 12. Hunger and poison.
    CheckHunger(ch, now);
    CheckPoison(ch);
    // 13. The mount.
    if (ch->onHorse) {
        cWorldItem* mount = ch->GetItemOnLayer(25);
        // Riding without a mount item on layer 25 is a stale state, so it is reset and the mount
        // step ends here.
        if (mount == nullptr) {
            ch->onHorse = 0;
            return;
        }
        // The mount item holds the serial of the ridden creature in MOREX. CheckNpc passes over
        // ridden creatures, so their poison and hunger are looked after here.
        cCharacter* beast = FindCharBySerial(mount->morex);
        if (beast != nullptr) {
            CheckPoison(beast);
            CheckHunger(beast, now);
        }
        // A decay time of 0 means the mount does not run out.
        if (mount->decayTime != 0 && DueOrWrapped(mount->decayTime, now)) {
            ch->onHorse = 0;
            // A summoned mount goes with its parked creature.
            if (beast != nullptr) charManager->DeleteChar(beast);
            itemManager->DeleteItem(mount);
        }
    }
}

// Stabled and ridden creatures are left out entirely. For the rest the order is thinking and
// moving, combat, fields, lifetime, morale, and last poison and hunger. Timer 3 paces the AI, 0
// the movement and 4 the field effects.
void CheckNpc(cCharacter* ch, const cCheckTimers& timers, uint32_t now) {
    if (ch == nullptr || ch->stableMaster != 0 || ch->IsRiddenMount()) return;
    if (timers.IsDue(3) && checkEntries.checkAI != nullptr) checkEntries.checkAI(ch);
    if (timers.IsDue(0)) npcMovement2(now, ch);
    UpdateNotoriety(ch);
    if (!ch->dead) {
        if (!ch->HasSwingTarget()) {
            if (checkEntries.doCombat != nullptr) checkEntries.doCombat(ch);
        } else if (TimeReached(now, ch->swingTime) && checkEntries.finishSwing != nullptr) {
            checkEntries.finishSwing(ch);
        }
    }
    if (timers.IsDue(4) && checkEntries.checkFieldEffects != nullptr) checkEntries.checkFieldEffects(ch);
    if (ch->lifetime != 0 && DueOrWrapped(ch->lifetime, now)) {
        // An escort quest creature that follows nobody is handed to its own removal; everything
        // else with an expired lifetime vanishes with a sound. Both ways return at once, because
        // ch may no longer exist.
        if (ch->questType == 255 && !ch->HasFollowTarget()) {
            if (checkEntries.escortRemove != nullptr) checkEntries.escortRemove(ch);
        } else {
            SoundEffect(ch, 0x1FE);
            ch->dead = 1;
            charManager->DeleteChar(ch);
        }
        return;
    }
    const int32_t strength = ch->GetStrength();
    // The limits are percentages of strength. With strength 80, fleeAt 20 and reattackAt 40,
    // flight starts below 16 hit points and ends above 32; in between the mode stays as it is, so
    // a creature does not waver. Testing for mode 5 first keeps the saved mode from being
    // overwritten with flight itself.
    if (ch->wanderMode != 5 && ch->hp < strength * ch->fleeAt / 100) {
        ch->prevWanderMode = ch->wanderMode;
        ch->wanderMode = 5;
        ch->SetSwingTimer(1);
    } else if (ch->wanderMode == 5 && ch->hp > strength * ch->reattackAt / 100) {
        ch->wanderMode = ch->prevWanderMode;
        ch->prevWanderMode = 0;
        ch->SetSwingTimer(1);
    }
    CheckPoison(ch);
    // Hunger comes last because it may delete the creature.
    CheckHunger(ch, now);
}

// NPCs regenerate wherever they are, but think, move and fight only near a player. For a player
// this handles just the logout delay.
void CheckCharacterInArea(cCharacter* ch, bool nearPlayer, const cCheckTimers& timers) {
    if (ch == nullptr) return;
    if (ch->npc) {
        CheckRegeneration(ch, servertime);
        if (nearPlayer) CheckNpc(ch, timers, servertime);
        return;
    }
    // Only the character the account manager lists as online for the account goes on; the
    // account's other characters need no check.
    if (accountManager == nullptr || accountManager->GetOnlineChar(ch->account) != ch->GetIndex()) return;
    // The character stays in the world until its logout time. Then it is marked offline, the
    // deadline is set back to -1 and it is redrawn for those around.
    if (SignedDeadlineSet(ch->logoutTime) && DueOrWrapped(static_cast<uint32_t>(ch->logoutTime), servertime)) {
        ch->MarkOffline();
        ch->logoutTime = -1;
        DrawGamePlayer(ch);
    }
}

void CheckItem(cWorldItem* item) {
    if (item == nullptr) return;
    if (checkEntries.checkSpawner != nullptr) checkEntries.checkSpawner(item);
    // These hooks may remove the item, which is why the gate test that follows looks at its
    // deleted flag first. For a gate, spawnTimer holds the closing time.
    if (checkEntries.checkDecay != nullptr) checkEntries.checkDecay(item);
    // A moongate closes when its time is up.
    if (item->deleted == 0 && (item->type == 51 || item->type == 52) && item->spawnTimer != 0 &&
        TimeReached(servertime, item->spawnTimer) && itemManager != nullptr)
        itemManager->DeleteItem(item);
}

// Sends false pictures, colours and sounds to one client; positions are changed in local copies,
// so the world stays as it was. The slot indexes currchar unchecked and must be valid, which
// CheckPlayer makes sure of.
void CheckHallucination(int32_t slot) {
    // About 14 of 15 calls do nothing, which spreads the effects out over time.
    if (Random15() % 15 != 0) return;
    cCharacter* me = charManager == nullptr ? nullptr : charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (me == nullptr) return;
    int32_t shown = 0;
    uint8_t high = 3, low = 233;
    auto Colour = [&](int32_t start, int32_t shift) {
        int32_t c = start + shift;
        // Item colour 0 seen from 1000, 500 with a random 1 gives 1501, and the remainder 500 is
        // split into high 1 and low 244.
        c = (c + Random15() % 3) % 1001;
        high = static_cast<uint8_t>(c >> 8);
        low = static_cast<uint8_t>(c);
        const int32_t v = high * 256 + low;
        // Colours 0 and 1 and negative results, whose bytes read as large numbers, fall back to
        // 1001, which is 3 * 256 + 233.
        if (v < 2 || v > 1001) {
            high = 3;
            low = 233;
        }
        if (((high * 256 + low) & 0xC000) != 0) {
            high = 1;
            low = static_cast<uint8_t>(Random15() % 255);
        }
    };
    // Limits the traffic in crowded places: the first ten candidates are sent, then every tenth.
    // The count is shared by items and characters. Callers put Show last in their condition, so
    // only candidates that passed the other tests are counted.
    auto Show = [&]() {
        ++shown;
        return shown % 10 == 0 || shown < 10;
    };
    {
        cAreaItemIterator around(me->pos);
        for (int32_t n = 0; n < kAreaLimit; ++n) {
            cWorldItem* item = around.Next();
            if (item == nullptr) break;
            // Mostly the shift comes from the viewer's own position, so colours change as the
            // player walks; about 1 in 44 items uses its own place instead.
            const int32_t shift = Random15() % 44 == 0 ? item->pos.x - item->pos.y : me->pos.x + me->pos.y;
            Colour(static_cast<int16_t>(item->GetColor()), shift);
            int32_t z = item->pos.z, x = item->pos.x, y = item->pos.y;
            // About one item in ten is lifted by up to 32, and likewise moved by up to 2 tiles in
            // x or y.
            if (Random15() % 10 == 0) z += Random15() % 33;
            if (Random15() % 10 == 0) x += Random15() % 3;
            if (Random15() % 10 == 0) y += Random15() % 3;
            if (me->WithinDistance(item, 12) && Random15() % 7 == 0 && Show())
                SendHallucinationItem(slot, item, high, low, x, y, static_cast<int8_t>(z));
        }
    }
    cAreaCharIterator around(me->pos);
    for (int32_t n = 0; n < kAreaLimit; ++n) {
        cCharacter* other = around.Next();
        if (other == nullptr) break;
        // Characters get no colour of their own: they take the one the last item left behind, or
        // 1001 when no item was near.
        if (me->WithinDistance(other, 9) && Random15() % 10 == 0 && Show())
            SendHallucinationChar(slot, other, high, low);
    }
    if (Random15() % 33 == 0) {
        // Six times in ten the sound is 0x00F8, otherwise one from 0x00F6 to 0x0108. It goes to
        // this client alone.
        const uint16_t sound = Random15() % 10 > 3 ? 0x00F8 : static_cast<uint16_t>(0x00F6 + Random15() % 19);
        SoundEffectToSocket(slot, static_cast<uint8_t>(sound >> 8), static_cast<uint8_t>(sound));
    }
}
