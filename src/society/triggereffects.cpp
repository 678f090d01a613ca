/*
 * Carries out the script commands that alter the player, the trigger item and the things a section
 * creates. Each handler gets the shared TriggerRun, reads its value as one number, as text or as
 * split tokens, acts, and returns Continue to go on with the section or End to stop it. What a
 * command made or re-drew is remembered in the run's context, and the NEW commands work on that,
 * so the order of lines in a section matters. Handlers that move the player, create things or open
 * menus close the section around the call and reopen it at the same position.
 */
#include "society/triggereffects.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "core/scripts.h"
#include "gm/commands.h"
#include "interact/scriptgumps.h"
#include "net/SndPkg.h"
#include "net/packetbuilder.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/bankgold.h"
#include "server/death.h"
#include "server/range.h"
#include "skills/skills.h"
#include "society/triggerdur.h"
#include "society/triggerpoint.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {

// Fame and karma are held between minus this and plus this.
constexpr int32_t kTopStanding = 10000;
constexpr int32_t kTopSkillValue = 1000;
constexpr uint8_t kInvulnerable = 0x04;
constexpr uint8_t kNewbie = 0x02;
// Bytes of the speech packet before its text: 3 for the packet number and length, 11 for speaker,
// body, colour and font, and 30 for the name.
constexpr size_t kSpeechHead = 44;
constexpr size_t kSpeechName = 30;
// TRONSK numbers from here to kIntelligenceBonus mean statistics instead of skills; the one
// between them, 53, is dexterity.
constexpr int32_t kStrengthBonus = 52;
constexpr int32_t kIntelligenceBonus = 54;

// Reading stops at the first character that is no digit, so "12 abc" gives 12, and a value without
// a leading number gives 0.
int32_t Number(const TriggerRun& run) { return static_cast<int32_t>(strtol(run.value, nullptr, 10)); }
bool Is(const TriggerRun& run, const char* keyword) { return strcmp(run.keyword, keyword) == 0; }

// Joins the first two hex tokens into one graphic, high byte first: "0F" and "3F" give 0x0F3F.
// SplitTriggerValue must have run on the value before.
uint16_t HexPair() { return static_cast<uint16_t>((TokenHex(0) & 0xFF) << 8 | (TokenHex(1) & 0xFF)); }

// One taken from the item; the run forgets it when that was the last.
void TakeOne(TriggerRun& run, cWorldItem* item) {
    // The amount must be read before the reduction, since afterwards it no longer tells whether
    // this was the last one.
    const bool last = item->amount <= 1;
    item->ReduceAmount(1);
    if (!last && !item->deleted) return;
    // Each pointer the run may hold to this item is cleared, so later lines of the section find
    // null and skip their work instead of using an item that is gone.
    if (run.ctx.required == item) run.ctx.required = nullptr;
    if (run.ctx.need == item) run.ctx.need = nullptr;
    if (run.ctx.last == item) run.ctx.last = nullptr;
    if (run.item == item) run.item = nullptr;
}

// True only for an item lying directly in the player's backpack; one in a bag inside it has the
// bag's serial as container and does not count.
bool InOwnPack(const TriggerRun& run) {
    const cWorldItem* pack = run.player->GetBackpack();
    return run.item != nullptr && pack != nullptr && run.item->contSerial == pack->serial;
}

// ---- The character ----

eTriggerStep Act(TriggerRun& run) {
    // The action is written in hex, so "1A" means 26. Zero, a negative number or plain text plays
    // nothing.
    const int32_t action = static_cast<int32_t>(strtol(run.value, nullptr, 16));
    if (action <= 0) return eTriggerStep::Continue;
    int32_t played = action;
    // Actions are swapped to suit a rider or a walker: 0x09 becomes 0x1A on a mount, and 0x1A
    // becomes 0x0B on foot. 0x14 and 0x22 turn to 0 for a rider, which the test below leaves
    // unplayed.
    if (run.player->onHorse != 0) {
        switch (action) {
            case 0x09: case 0x0A: case 0x0B: case 0x1A: played = 0x1A; break;
            case 0x0D: case 0x0E: case 0x1C: played = 0x1C; break;
            case 0x14: case 0x22: played = 0; break;
            default: break;
        }
    } else {
        switch (action) {
            case 0x1A: played = 0x0B; break;
            case 0x1C: case 0x1D: played = 0x0D; break;
            default: break;
        }
    }
    if (played > 0) run.player->PlayAction(static_cast<uint16_t>(played));
    return eTriggerStep::Continue;
}

// FAME and KARMA: the change, then the message of its band.
void Standing(TriggerRun& run, int32_t& value, int32_t n, const char* atTop, const char* atBottom, const char* what) {
    const int32_t old = value;
    if (n > 0 && old >= kTopStanding) SysMessage(run.slot, atTop);
    if (n < 0 && old <= -kTopStanding) SysMessage(run.slot, atBottom);
    // Summed in 64 bits and then clamped, so 9950 plus 100 ends at 10000 and the message is chosen
    // by the 50 really gained.
    int64_t changed = static_cast<int64_t>(old) + n;
    if (changed > kTopStanding) changed = kTopStanding;
    if (changed < -kTopStanding) changed = -kTopStanding;
    value = static_cast<int32_t>(changed);
    const int32_t d = value - old;
    // At the limit already: the text sent above is the only one.
    if (d == 0) return;
    const int32_t size = std::abs(d);
    // The bands start at 25, 75 and 100: a change of 50 is "some", one of 24 "a little". The size
    // counts, so losses use the same words.
    const char* amount = size >= 100 ? "a huge amount of" : size >= 75 ? "a lot of" : size >= 25 ? "some" : "a little";
    char text[96];
    snprintf(text, sizeof text, "You have %s %s %s!", d > 0 ? "gained" : "lost", amount, what);
    SysMessage(run.slot, text);
}

// A number other than 0 changes the base skill directly and then lets the statistics advance; 0 or
// no number goes through AdvanceSkill instead. Both ways end by recomputing the level and sending
// it to the client.
eTriggerStep Skl(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t skill = TokenInt(0);
    const int32_t n = TokenInt(1);
    // Must come before baseSkill is indexed, as the skill number is taken straight from the
    // script.
    if (!ValidTriggerSkill(run, skill)) return eTriggerStep::Continue;
    if (n != 0) {
        // TriggerChangeBaseSkill would refuse this too, but returning here also skips the
        // statistics gain and the update.
        if (run.player->baseSkill[skill] >= kTopSkillValue) return eTriggerStep::Continue;
        TriggerChangeBaseSkill(run.player, skill, n);
        cSkills::AdvanceStats(run.player, skill);
    } else {
        cSkills::AdvanceSkill(run.player, skill, true);
    }
    cSkills::UpdateSkillLevel(run.player, skill);
    UpdateSkill(run.slot, skill);
    return eTriggerStep::Continue;
}

// An equip bonus: applied when TRIGON is 0, taken back otherwise.
eTriggerStep Tronsk(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t skill = TokenInt(0);
    const int32_t n = TokenInt(1);
    cWorldItem* item = run.item;
    // Without an item there is no trigOn to tell putting on from taking off, so nothing is
    // changed.
    if (item == nullptr) return eTriggerStep::End;
    // The highest skill number depends on AOSMODE. With it off, 49 to 51 name neither a skill nor
    // a statistic, and only the switch at the end is flipped.
    const int32_t top = srvParms.AOSMODE != 0 ? 51 : 48;
    // An item with a bonus of 50 adds 50 while trigOn is 0 and takes 50 back while it is set.
    // Widening before the minus sign keeps the lowest 32-bit number from overflowing.
    const int64_t change = item->trigOn != 0 ? -static_cast<int64_t>(n) : n;
    cCharacter* ch = run.player;
    if (skill >= 0 && skill <= top) {
        int64_t base = ch->baseSkill[skill] + change;
        if (base < 0) base = 0;
        // baseSkill is an unsigned 16-bit field; the limit keeps a large sum from wrapping. The
        // cap of 1000 that SKL keeps does not apply to a bonus.
        if (base > 0xFFFF) base = 0xFFFF;
        ch->baseSkill[skill] = static_cast<uint16_t>(base);
        cSkills::UpdateSkillLevel(ch, skill);
        UpdateSkill(run.slot, skill);
    } else if (skill >= kStrengthBonus && skill <= kIntelligenceBonus) {
        const int32_t amount = TriggerClamp32(change);
        if (skill == kStrengthBonus)
            ch->ChangeBaseStrength(amount);
        else if (skill == kIntelligenceBonus)
            ch->ChangeBaseIntelligence(amount);
        else
            ch->ChangeBaseDexterity(amount);
        // The bars know no statistic of their own: the whole window shows it.
        StatusWindow(run.slot, ch, 1);
    }
    // Flipped after the change, so the next run does the opposite. The section ends here, so lines
    // that depend on the old state, such as ONMSG and OFFMSG, have to stand before TRONSK.
    item->trigOn = item->trigOn != 0 ? 0 : 1;
    return eTriggerStep::End;
}

eTriggerStep Put(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t x = TokenInt(0), y = TokenInt(1), z = TokenInt(2);
    // The place is checked on the player's own plane; a bad one is logged there and the player
    // stays put, while the section goes on.
    if (!TriggerPlaceOnMap(run, run.player->pos.plane, x, y, z)) return eTriggerStep::Continue;
    // The position returned here is the only record of where the section was, so each leave needs
    // its return with the same number.
    const long at = LeaveTriggerScript(run);
    run.player->MoveTo(x, y, z, true);
    ReturnToTriggerScript(run, at, true);
    return eTriggerStep::Continue;
}

eTriggerStep Misc(TriggerRun& run) {
    // Lowers the case in place, so "Bank" and "BANK" both match; the cast to unsigned char is
    // needed because tolower is undefined for negative values.
    for (char* c = run.value; *c != 0; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    if (strcmp(run.value, "bank") == 0) GetBankBox(run.slot, run.player);
    return eTriggerStep::Continue;
}

eTriggerStep Fame(TriggerRun& run) { return TriggerFame(run, "You are already the most glorious person in this world!"); }

// ---- The trigger item and the need item ----

eTriggerStep CalcUses(TriggerRun& run) {
    // A count of 0 is left alone and the section goes on. Otherwise the number is added, so 5 with
    // "-1" gives 4, and the section ends.
    if (run.item == nullptr || run.item->uses == 0) return eTriggerStep::Continue;
    run.item->uses = TriggerClamp32(static_cast<int64_t>(run.item->uses) + Number(run));
    return eTriggerStep::End;
}

eTriggerStep RndUses(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t base = TokenInt(0);
    const int32_t range = TokenInt(1);
    // Only a count of 0 is filled in, so a running count is not rolled again on the next use.
    if (run.item == nullptr || run.item->uses != 0) return eTriggerStep::Continue;
    // A base of 10 and a range of 5 give 10 to 14. A range of 0 gives the base itself and must not
    // reach the remainder, which would divide by zero.
    run.item->uses = range != 0 ? TriggerClamp32(static_cast<int64_t>(Random15() % range) + base) : base;
    return eTriggerStep::Continue;
}

eTriggerStep SetUses(TriggerRun& run) {
    if (run.item != nullptr) run.item->uses = Number(run);
    return eTriggerStep::Continue;
}

eTriggerStep Dur(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t amount = TokenInt(0), chance = TokenInt(1);
    // itemName was filled in by RunOnce before the section's first line, so it stays usable in the
    // messages even if the item is taken away.
    if (run.item != nullptr) TriggerChangeDurability(run, run.item, run.itemName, amount, chance);
    return eTriggerStep::Continue;
}

eTriggerStep NeedDur(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t amount = TokenInt(0), chance = TokenInt(1);
    // Works on the item held in ctx.need; when there is none, or an earlier line used it up, the
    // command does nothing.
    if (run.ctx.need != nullptr) TriggerChangeDurability(run, run.ctx.need, run.ctx.needName, amount, chance);
    return eTriggerStep::Continue;
}

// Shared by MAXDUR and NEEDMAXDUR. Each text is used as a format and needs its one %s for the
// item's name.
const cMaxDurabilityTexts kMaxDurTexts = {"You can't increase durability of %s !",
                                          "Your %s appears to be more ruined than before!",
                                          "Your %s was too old and it has been destoryed!"};

eTriggerStep MaxDur(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t amount = TokenInt(0), chance = TokenInt(1);
    if (run.item != nullptr) TriggerChangeMaxDurability(run, run.item, run.itemName, amount, chance, kMaxDurTexts);
    return eTriggerStep::Continue;
}

eTriggerStep NeedMaxDur(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t amount = TokenInt(0), chance = TokenInt(1);
    if (run.ctx.need != nullptr)
        TriggerChangeMaxDurability(run, run.ctx.need, run.ctx.needName, amount, chance, kMaxDurTexts);
    return eTriggerStep::Continue;
}

eTriggerStep Disable(TriggerRun& run) {
    if (run.item == nullptr) return eTriggerStep::Continue;
    // RunOnce refuses the item until this time has passed; the value is in seconds.
    run.item->disabledUntil = TriggerDeadline(Number(run));
    // The text comes from disableText, so a DISABLEMSG line has to stand before the DISABLE line
    // that is to use it.
    if (char* text = run.item->GetDisableMsg()) CopyBounded(text, kDisableMsgSize, run.disableText);
    return eTriggerStep::Continue;
}

eTriggerStep DisableMsg(TriggerRun& run) {
    CopyBounded(run.disableText, sizeof run.disableText, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep Remove(TriggerRun& run) {
    // Takes one from a stack. If it was the last, run.item is null afterwards and the item
    // commands that follow do nothing.
    if (run.item != nullptr) TakeOne(run, run.item);
    return eTriggerStep::Continue;
}

// Gives the item a new graphic and shows it again. It also becomes ctx.last, so NEWNAME, NEWTYPE
// and the like then act on it as if it had just been made.
void Regraphic(TriggerRun& run, cWorldItem* item) {
    SplitTriggerValue(run);
    if (item == nullptr) return;
    item->SetId(HexPair());
    item->Refresh();
    run.ctx.last = item;
}

eTriggerStep SetIdCmd(TriggerRun& run) {
    Regraphic(run, run.item);
    return eTriggerStep::Continue;
}

eTriggerStep SetEvId(TriggerRun& run) {
    // The required item is the one the player last used, as RunOnce recorded it, not the trigger
    // item.
    Regraphic(run, run.ctx.required);
    return eTriggerStep::Continue;
}

eTriggerStep SetTrg(TriggerRun& run) {
    // This is the section number a later run in mode 1 opens for the item when the player has no
    // pending trigger.
    if (run.item != nullptr) run.item->trigger = Number(run);
    return eTriggerStep::Continue;
}

eTriggerStep SetOwner(TriggerRun& run) {
    if (run.item != nullptr) run.item->SetOwnSerial(run.player->serial);
    return eTriggerStep::Continue;
}

eTriggerStep NewbieItem(TriggerRun& run) {
    // Adds its bit only, so the item's other priv bits stay as they are.
    if (run.item != nullptr) run.item->priv = static_cast<uint8_t>(run.item->priv | kNewbie);
    return eTriggerStep::Continue;
}

// ---- Messages, sounds and effects ----

bool TriggerIsOn(const TriggerRun& run) { return run.item != nullptr && run.item->trigOn != 0; }

eTriggerStep OnMsg(TriggerRun& run) {
    // Speaks while trigOn is still 0, that is before TRONSK switches the bonus on. Without an item
    // neither this nor OFFMSG says anything, hence the separate null test.
    if (run.item != nullptr && !TriggerIsOn(run)) SysMessage(run.slot, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep OffMsg(TriggerRun& run) {
    if (TriggerIsOn(run)) SysMessage(run.slot, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep Emt(TriggerRun& run) {
    TriggerEmote(run.player, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep OnEmt(TriggerRun& run) {
    if (run.item != nullptr && !TriggerIsOn(run)) TriggerEmote(run.player, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep OffEmt(TriggerRun& run) {
    if (TriggerIsOn(run)) TriggerEmote(run.player, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep Snd(TriggerRun& run) {
    SplitTriggerValue(run);
    // The two tokens are hex bytes of the sound number, passed on separately.
    SoundEffectAtSocketChar(run.slot, static_cast<uint8_t>(TokenHex(0)), static_cast<uint8_t>(TokenHex(1)));
    return eTriggerStep::Continue;
}

eTriggerStep Idfx(TriggerRun& run) {
    SplitTriggerValue(run);
    const uint16_t graphic = HexPair();
    int32_t x = 0, y = 0, z = 0;
    if (run.item != nullptr) {
        // A character without a backpack still aims at the item.
        if (InOwnPack(run)) return eTriggerStep::End;
        x = run.item->pos.x;
        y = run.item->pos.y;
        z = run.item->pos.z;
    } else {
        // Without a trigger item the effect flies to the spot the player last targeted.
        TriggerTargetPlace(run.slot, x, y, z);
    }
    // The target serial is 0 because the effect goes to a place, not to an object.
    TriggerMovingEffect(run.player, 0, graphic, x, y, z, true);
    return eTriggerStep::Continue;
}

// ---- Creation ----

eTriggerStep IdAdd(TriggerRun& run) {
    const int32_t words = SplitTriggerValue(run);
    const uint16_t id = HexPair();
    const int32_t low = TokenInt(2);
    // Four tokens give a range and three a fixed amount: "0E ED 5 10" makes 5 to 10 pieces, "0E ED
    // 5" exactly 5.
    const int32_t high = words == 4 ? TokenInt(3) : low;
    const int32_t amount = RandomInt(low, high);
    const long at = LeaveTriggerScript(run);
    cWorldItem* item = itemManager != nullptr
                           ? itemManager->SpawnItemUpdateStatus(run.slot, run.player, amount, "#", true, id, 0, true, true)
                           : nullptr;
    ReturnToTriggerScript(run, at, true);
    // The return to the script comes before this test, so the section is open again on both ways
    // out and can be closed normally.
    if (item == nullptr) return eTriggerStep::End;
    // A negative flag means the section set no colour, and the item keeps the one it was made
    // with.
    if (run.ctx.colourFlag >= 0) {
        item->SetColor(run.ctx.colour);
        item->Refresh();
    }
    run.ctx.last = item;
    return eTriggerStep::Continue;
}

eTriggerStep Nadd(TriggerRun& run) {
    run.rollFlag = 0;
    const int32_t number = Number(run);
    const long at = LeaveTriggerScript(run);
    cCharacter* made = nullptr;
    if (run.item != nullptr) {
        // Coordinates of an item in the pack are not a place on the map, so the creature is put
        // one tile from the player on both axes.
        if (InOwnPack(run)) {
            triggerPlaceX = run.player->pos.x + 1;
            triggerPlaceY = run.player->pos.y + 1;
            triggerPlaceZ = run.player->pos.z;
        } else {
            triggerPlaceX = run.item->pos.x;
            triggerPlaceY = run.item->pos.y;
            triggerPlaceZ = run.item->pos.z;
        }
        made = cCharStuff::AddNPCForSpawner(run.item, number);
    } else {
        // No item to spawn from: the creature stands at the last target.
        made = cCharStuff::AddNPCAtTarget(run.slot, number);
    }
    // Clearing x alone is enough, since TriggerPlacementSet looks at nothing else. Left set, it
    // would also direct later creations to this spot.
    triggerPlaceX = 0;
    ReturnToTriggerScript(run, at, true);
    // Stored even when null, so that after a failed creation the NEW commands do not alter the
    // creature made before.
    run.ctx.lastNpc = made;
    return eTriggerStep::Continue;
}

eTriggerStep NewType(TriggerRun& run) {
    // Prefers the item last made or re-drawn in this section and falls back to the trigger item.
    cWorldItem* item = run.ctx.last != nullptr ? run.ctx.last : run.item;
    if (item != nullptr) item->type = Number(run);
    return eTriggerStep::Continue;
}

// RunTriggerLine compares keywords exactly, capitals included. DEX, INT and STR share one handler,
// which looks at the keyword again to tell them apart.
constexpr TriggerKeyword kEffects[] = {
    {"ACT", Act},
    {"DEX", TriggerStatChange},
    {"INT", TriggerStatChange},
    {"STR", TriggerStatChange},
    {"HEA", TriggerHea},
    {"MAN", TriggerMan},
    {"STAM", TriggerStam},
    {"FAME", Fame},
    {"KARMA", TriggerKarma},
    {"HUNGER", TriggerHunger},
    {"SKL", Skl},
    {"TRONSK", Tronsk},
    {"PUT", Put},
    {"MISC", Misc},
    {"CALCUSES", CalcUses},
    {"RNDUSES", RndUses},
    {"SETUSES", SetUses},
    {"DUR", Dur},
    {"NEEDDUR", NeedDur},
    {"MAXDUR", MaxDur},
    {"NEEDMAXDUR", NeedMaxDur},
    {"DISABLE", Disable},
    {"DISABLEMSG", DisableMsg},
    {"REMOVE", Remove},
    {"SETID", SetIdCmd},
    {"SETEVID", SetEvId},
    {"SETTRG", SetTrg},
    {"SETOWNER", SetOwner},
    {"NEWBIEITEM", NewbieItem},
    {"MSG", TriggerMsg},
    {"ONMSG", OnMsg},
    {"OFFMSG", OffMsg},
    {"EMT", Emt},
    {"ONEMT", OnEmt},
    {"OFFEMT", OffEmt},
    {"SND", Snd},
    {"IDFX", Idfx},
    {"IDADD", IdAdd},
    {"NADD", Nadd},
    {"NEWTYPE", NewType},
    {"NEWOWNER", TriggerNewOwner},
    {"NEWNAME", TriggerNewName},
    {"NEWTRIG", TriggerNewTrig},
    {"NEWWORD", TriggerNewWord},
    {"NEWSPEECH", TriggerNewSpeech},
    {"MAKE", TriggerMake},
    {"OPENGUMP", TriggerOpenGump},
};

}  // namespace

// The table is static, so the pointer stays valid; the count follows from its size and needs no
// care when rows are added.
const TriggerKeyword* ItemEffectKeywords(size_t& count) {
    count = sizeof kEffects / sizeof kEffects[0];
    return kEffects;
}

eTriggerStep TriggerStatChange(TriggerRun& run) {
    const int32_t n = Number(run);
    cCharacter* ch = run.player;
    if (Is(run, "DEX")) {
        SysMessage(run.slot, n < 0 ? "You are getting clumsier!" : "You are getting more agile!");
        ch->ChangeBaseDexterity(n);
    } else if (Is(run, "INT")) {
        SysMessage(run.slot, n < 0 ? "Your mind is growing weaker!" : "Your mind is getting stronger!");
        ch->ChangeBaseIntelligence(n);
    } else {
        // Strength is the fallback: a keyword other than DEX or INT ends up here, so a new row
        // using this handler needs its own branch.
        SysMessage(run.slot, n < 0 ? "You lost strength!" : "You are getting stronger!");
        ch->ChangeBaseStrength(n);
    }
    return eTriggerStep::Continue;
}

eTriggerStep TriggerHea(TriggerRun& run) {
    const int32_t n = Number(run);
    cCharacter* ch = run.player;
    // Only a loss can kill: 30 hit points with -30 reach 0 and the character dies, while -29
    // leaves 1. The 64-bit sum keeps a huge loss from wrapping to a positive number.
    if (n < 0 && static_cast<int64_t>(ch->hp) + n <= 0) {
        if ((ch->priv & kInvulnerable) == 0) {
            ch->hp = 0;
            HandleDeath(ch);
            // The section stops at death, so no later line acts on a dead player.
            return eTriggerStep::End;
        }
        // An invulnerable character never drops to 0.
        ch->hp = 1;
        UpdateStatBar(ch, 0);
        return eTriggerStep::Continue;
    }
    // Also takes the losses that leave at least one hit point, as a negative increase.
    ch->IncreaseHp(n);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerMan(TriggerRun& run) {
    const int32_t n = Number(run);
    cCharacter* ch = run.player;
    // A loss works as a price: with 10 mana and -15 nothing is taken and the section ends, so a
    // MAN line placed early guards what follows. The number is widened before it is negated, as
    // the lowest 32-bit value has no positive counterpart.
    if (n < 0 && ch->mana < -static_cast<int64_t>(n)) {
        SysMessage(run.slot, "Your mind is too tired to do that.");
        return eTriggerStep::End;
    }
    int64_t mana = static_cast<int64_t>(ch->mana) + n;
    // Intelligence is the ceiling: 95 plus 10 with an intelligence of 100 gives 100.
    if (mana > ch->GetIntelligence()) mana = ch->GetIntelligence();
    ch->mana = static_cast<int32_t>(mana);
    UpdateStatBar(ch, 1);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerStam(TriggerRun& run) {
    const int32_t n = Number(run);
    cCharacter* ch = run.player;
    // The same price rule as for mana: too little stamina ends the section with nothing taken, and
    // exactly enough passes.
    if (n < 0 && ch->stamina < -static_cast<int64_t>(n)) {
        SysMessage(run.slot, "You are too tired to do that.");
        return eTriggerStep::End;
    }
    ch->ChangeStamina(n);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerFame(TriggerRun& run, const char* atTop) {
    // Standing gets the field by reference and writes the clamped value back itself; karma goes
    // the same way.
    Standing(run, run.player->fame, Number(run), atTop, "You are already the most unknown person in this world!",
             "fame");
    return eTriggerStep::Continue;
}

eTriggerStep TriggerKarma(TriggerRun& run) {
    Standing(run, run.player->karma, Number(run), "You are already the most honest person in this world!",
             "You are already the most evil person in this world!", "karma");
    return eTriggerStep::Continue;
}

eTriggerStep TriggerHunger(TriggerRun& run) {
    static const char* const kTexts[] = {
        "You eat the food, but are still extremely hungry.",
        "After eating the food, you feel much less hungry.",
        "You eat the food, and begin to feel more satiated.",
        "You feel quite full after consuming the food.",
        "You are nearly stuffed, but manage to eat the food.",
        "You are simply too full to eat any more!",
    };
    int64_t level = static_cast<int64_t>(run.player->hunger) + Number(run);
    // The limits 1 to 6 also keep the index into the six texts valid. A hunger of 5 with 3 added
    // stops at 6 and gives the "too full" text.
    if (level < 1) level = 1;
    if (level > 6) level = 6;
    run.player->hunger = static_cast<int32_t>(level);
    SysMessage(run.slot, kTexts[level - 1]);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerMsg(TriggerRun& run) {
    SysMessage(run.slot, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerMake(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t menu = TokenInt(0);
    const int32_t skill = TokenInt(1);
    const uint16_t id = static_cast<uint16_t>((TokenHex(2) & 0xFF) << 8 | (TokenHex(3) & 0xFF));
    // The crafting state is kept per client slot. It has to be filled before MakeMenu opens the
    // menu for that slot.
    ItemMakeState& state = itemmake[static_cast<uint32_t>(run.slot)];
    state.materialId = id;
    state.materialCount = run.player->CountItems(id, -1, -1);
    // The second material's ID is not part of this command; it is whatever the slot's state
    // already holds, and only its count is renewed.
    state.secondMaterialCount = run.player->CountItems(state.secondMaterialId, -1, -1);
    state.madeColourFlag = run.ctx.colourFlag;
    if (run.ctx.colourFlag >= 0) state.madeColour = run.ctx.colour;
    const long at = LeaveTriggerScript(run);
    cSkills::MakeMenu(run.slot, menu, skill);
    ReturnToTriggerScript(run, at, true);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerOpenGump(TriggerRun& run) {
    const int32_t number = Number(run);
    const long at = LeaveTriggerScript(run);
    SendScriptGump(run.slot, number, nullptr);
    ReturnToTriggerScript(run, at, true);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerNewOwner(TriggerRun& run) {
    // Item and creature are handled independently: a section that has made both gives both to the
    // player. NEWNAME and NEWTRIG do the same.
    if (run.ctx.last != nullptr) run.ctx.last->SetOwnSerial(run.player->serial);
    if (run.ctx.lastNpc != nullptr) run.ctx.lastNpc->SetOwnSerial(run.player->serial);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerNewName(TriggerRun& run) {
    // The size of the field bounds the copy, so a long name from the script cannot run past it.
    if (run.ctx.last != nullptr) CopyBounded(run.ctx.last->name, sizeof run.ctx.last->name, run.value);
    if (run.ctx.lastNpc != nullptr) CopyBounded(run.ctx.lastNpc->name, sizeof run.ctx.lastNpc->name, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerNewTrig(TriggerRun& run) {
    const int32_t n = Number(run);
    if (run.ctx.last != nullptr) run.ctx.last->trigger = n;
    if (run.ctx.lastNpc != nullptr) run.ctx.lastNpc->trigger = n;
    return eTriggerStep::Continue;
}

eTriggerStep TriggerNewWord(TriggerRun& run) {
    // Only creatures carry a trigger word; an item made in the same section is left alone.
    if (run.ctx.lastNpc != nullptr) CopyBounded(run.ctx.lastNpc->trigWord, sizeof run.ctx.lastNpc->trigWord, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep TriggerNewSpeech(TriggerRun& run) {
    if (run.ctx.lastNpc != nullptr) run.ctx.lastNpc->speech = static_cast<uint8_t>(Number(run));
    return eTriggerStep::Continue;
}

void TriggerEmote(const cCharacter* speaker, const char* text) {
    size_t length = strlen(text);
    // The text is cut here because the length also goes into the packet's 16-bit size.
    if (length > kSpeechTextMax) length = kSpeechTextMax;
    // Holds the packet from its fourth byte on, so head[4] is packet byte 7. The zero fill pads a
    // short name to its 30 bytes.
    uint8_t head[kSpeechHead - 3] = {};
    WriteU32BE(static_cast<uint32_t>(speaker->serial), head);
    const uint16_t body = speaker->GetBody();
    head[4] = static_cast<uint8_t>(body >> 8);
    head[5] = static_cast<uint8_t>(body);
    head[6] = 0;
    head[7] = static_cast<uint8_t>(speaker->sayColor >> 8);
    head[8] = static_cast<uint8_t>(speaker->sayColor);
    head[9] = 0;
    head[10] = speaker->font;
    // strnlen stops at 30, so a longer name is cut and the copy ends exactly at the end of head.
    memcpy(head + 11, speaker->name, strnlen(speaker->name, kSpeechName));
    const uint8_t zero = 0;
    for (int32_t s = 0; s < now; ++s) {
        const uint32_t slot = static_cast<uint32_t>(s);
        // The perm test comes first, so currchar is only used for slots that are in play.
        if (perm[slot] == 0 || !CharInVisualRangeByIndex(speaker, currchar[slot])) continue;
        // The builder is shared, so the packet is built anew for each receiver. Five letters of
        // text give 44 + 5 + 1 = 50 bytes, the last being the closing zero.
        packetBuilder.StartPacketConstruction(0x1C, static_cast<uint16_t>(kSpeechHead + length + 1));
        packetBuilder.AddPacketData(head, sizeof head);
        if (length > 0) packetBuilder.AddPacketData(text, static_cast<uint16_t>(length));
        packetBuilder.AddPacketData(&zero, 1);
        packetBuilder.finishpacket(s);
    }
}

void TriggerMovingEffect(const cCharacter* source, int32_t targetSerial, uint16_t graphic, int32_t x, int32_t y,
                         int32_t z, bool explodes) {
    // Numbers go out high byte first: source and target serial, graphic, then the source's place
    // in bytes 12 to 16 and the target's in 17 to 21. Bytes not set below stay 0.
    uint8_t p[28] = {};
    p[0] = 0x70;
    p[1] = 0;
    WriteU32BE(static_cast<uint32_t>(source->serial), p + 2);
    WriteU32BE(static_cast<uint32_t>(targetSerial), p + 6);
    p[10] = static_cast<uint8_t>(graphic >> 8);
    p[11] = static_cast<uint8_t>(graphic);
    p[12] = static_cast<uint8_t>(source->pos.x >> 8);
    p[13] = static_cast<uint8_t>(source->pos.x);
    p[14] = static_cast<uint8_t>(source->pos.y >> 8);
    p[15] = static_cast<uint8_t>(source->pos.y);
    p[16] = static_cast<uint8_t>(source->pos.z);
    p[17] = static_cast<uint8_t>(x >> 8);
    p[18] = static_cast<uint8_t>(x);
    p[19] = static_cast<uint8_t>(y >> 8);
    p[20] = static_cast<uint8_t>(y);
    p[21] = static_cast<uint8_t>(z);
    p[22] = 9;
    p[23] = 6;
    p[26] = 1;
    p[27] = explodes ? 1 : 0;
    SendToAllInRange(source, p, sizeof p);
}

void TriggerTargetPlace(int32_t slot, int32_t& x, int32_t& y, int32_t& z) {
    // Reads the slot's receive buffer directly, so it is only meaningful while the target reply is
    // still the packet lying there.
    const uint8_t* p = buffer[static_cast<uint32_t>(slot)].Data();
    x = p[11] << 8 | p[12];
    y = p[13] << 8 | p[14];
    // The height is a signed byte: 0xFB means -5, which a plain read would turn into 251.
    z = static_cast<int8_t>(p[16]);
}

void TriggerChangeBaseSkill(cCharacter* character, int32_t skill, int32_t n) {
    // The skill number is not checked here; the caller has to do that first, as SKL does with
    // ValidTriggerSkill.
    if (character->baseSkill[skill] >= kTopSkillValue) return;
    int64_t value = static_cast<int64_t>(character->baseSkill[skill]) + n;
    if (value < 0) value = 0;
    // 980 plus 50 stops at 1000, and a loss stops at 0 so that the unsigned field does not wrap.
    if (value > kTopSkillValue) value = kTopSkillValue;
    character->baseSkill[skill] = static_cast<uint16_t>(value);
}
