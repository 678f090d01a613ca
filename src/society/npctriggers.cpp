/*
 * Runs the script sections that belong to an NPC on behalf of the player at a slot. TriggerNpc
 * starts the event, and RunNpcOnce opens one section and has its lines carried out through the
 * keyword table, whose commands are mostly small functions sharing one TriggerRun. That record
 * carries the value being read, the items and the message text from one line to the next. A
 * section may chain to another; TriggerNpc follows such chains up to a limit, or hands the event
 * to the item interpreter when a colour test asked for it.
 */
#include "society/npctriggers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/commands.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/soundpackets.h"
#include "server/bankgold.h"
#include "skills/skills.h"
#include "society/triggereffects.h"
#include "society/triggers.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {

// The greatest distance between player and NPC for a section named by the NPC's body; numbered
// sections are not held to it.
constexpr int32_t kTargetReach = 18;
constexpr const char* kNoWay = "You cant think of a way to use that.";
constexpr const char* kBusy = "You cant work now! Wait more time!";

// Text that is no number gives 0, which the commands using this then take as their value.
int32_t Number(const TriggerRun& run) { return static_cast<int32_t>(strtol(run.value, nullptr, 10)); }
// Needs SplitTriggerValue to have run on the current value. The first token is the high byte: 1
// and 90 give 0x0190. Anything above a byte is masked off.
uint16_t HexPair() { return static_cast<uint16_t>((TokenHex(0) & 0xFF) << 8 | (TokenHex(1) & 0xFF)); }

// A test of the item interpreter that NPC runs share as it is.
TriggerCommand ItemCommand(const char* keyword) {
    // Searches the item interpreter's table by exact name. An unknown keyword gives null, which
    // NpcKeywords::Add leaves out of the table.
    size_t count = 0;
    const TriggerKeyword* table = ItemTriggerKeywords(count);
    for (size_t i = 0; i < count; ++i)
        if (strcmp(table[i].keyword, keyword) == 0) return table[i].command;
    return nullptr;
}

eTriggerStep Act(TriggerRun& run) {
    // The number is read as hexadecimal, so 10 means action 16. Zero, negative and unreadable
    // values play nothing, but the run goes on.
    const int32_t action = static_cast<int32_t>(strtol(run.value, nullptr, 16));
    if (action > 0) run.player->PlayAction(static_cast<uint16_t>(action));
    return eTriggerStep::Continue;
}

eTriggerStep NpcAct(TriggerRun& run) {
    const int32_t action = static_cast<int32_t>(strtol(run.value, nullptr, 16));
    if (action > 0) run.npc->PlayAction(static_cast<uint16_t>(action));
    return eTriggerStep::Continue;
}

eTriggerStep Fame(TriggerRun& run) {
    return TriggerFame(run, "You are already the most gloriosus person in this world!");
}

eTriggerStep IfOwner(TriggerRun& run) {
    // Ends the run for anyone but the owner, so the lines after it in the section are reserved for
    // him.
    if (run.npc->ownSerial == run.player->serial) return eTriggerStep::Continue;
    SysMessage(run.slot, "You do not own this creature.");
    return eTriggerStep::End;
}

// REQCOLOR and NEEDCOLOR go on in an item trigger on the tested item.
eTriggerStep ColourTest(TriggerRun& run, cWorldItem* item, const char* name) {
    // Takes two colour bytes and an optional section number. A wrong colour fails the run with a
    // message; with no item to test, the colour check is passed over.
    SplitTriggerValue(run);
    const uint16_t colour = HexPair();
    const int32_t t = TokenInt(2);
    if (item != nullptr && item->GetColor() != colour) {
        char text[640];
        snprintf(text, sizeof text, "You need another type of %s!", name);
        return FailTrigger(run, text);
    }
    // Without a positive third value the section simply continues with its next line.
    if (t <= 0) return eTriggerStep::Continue;
    // RunNpcOnce copies the flag and the item into its result, and TriggerNpc then continues in
    // the item interpreter instead of an NPC section.
    run.chainToItem = true;
    run.chainItem = item;
    return ChainTrigger(run, t);
}

eTriggerStep ReqColor(TriggerRun& run) { return ColourTest(run, run.ctx.required, run.ctx.requiredName); }
eTriggerStep NeedColor(TriggerRun& run) { return ColourTest(run, run.ctx.need, run.ctx.needName); }

eTriggerStep Disable(TriggerRun& run) {
    // The message is whatever the run holds at this moment, so a DISABLEMSG line must come before
    // the DISABLE line it belongs to.
    run.npc->disabledUntil = TriggerDeadline(Number(run));
    CopyBounded(run.npc->disableMsg, sizeof run.npc->disableMsg, run.disableText);
    return eTriggerStep::Continue;
}

eTriggerStep DisableMsg(TriggerRun& run) {
    CopyBounded(run.disableText, sizeof run.disableText, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep Emt(TriggerRun& run) {
    TriggerEmote(run.player, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep Msg(TriggerRun& run) {
    if (run.player->npc == 0) SysMessage(run.slot, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep Talk(TriggerRun& run) {
    if (run.value[0] != 0) NpcTalk(run.slot, run.npc, run.value, false);
    return eTriggerStep::Continue;
}

eTriggerStep Snd(TriggerRun& run) {
    SplitTriggerValue(run);
    SoundEffect(run.npc, HexPair());
    return eTriggerStep::Continue;
}

eTriggerStep Idfx(TriggerRun& run) {
    SplitTriggerValue(run);
    const cCharacter* to = run.player;
    TriggerMovingEffect(run.npc, to->serial, HexPair(), to->pos.x, to->pos.y, to->pos.z, false);
    return eTriggerStep::Continue;
}

eTriggerStep IdAdd(TriggerRun& run) {
    SplitTriggerValue(run);
    // The id is read from the tokens before the script is left, because the spawning code runs
    // between leaving and returning.
    const uint16_t id = HexPair();
    const long at = LeaveTriggerScript(run);
    cWorldItem* item = itemManager != nullptr
                           ? itemManager->SpawnItemUpdateStatus(run.slot, run.player, 1, "#", true, id, 0, true, true)
                           : nullptr;
    ReturnToTriggerScript(run, at, true);
    // Without an item the run ends, so the lines that follow do not act as though the player had
    // received it.
    if (item == nullptr) return eTriggerStep::End;
    // A negative flag means the run carries no colour, and the item keeps the one it was made
    // with.
    if (run.ctx.colourFlag >= 0) {
        item->SetColor(run.ctx.colour);
        item->Refresh();
    }
    return eTriggerStep::Continue;
}

// Creates the NPC one tile further along both axes: for a player at 1000, 1000 it is asked for at
// 1001, 1001. A second value of 0, or none, sets no lifetime.
eTriggerStep Nadd(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t number = TokenInt(0);
    const int32_t seconds = TokenInt(1);
    const cCharacter* p = run.player;
    const long at = LeaveTriggerScript(run);
    cCharacter* made = cCharStuff::AddNPC(-1, nullptr, number, p->pos.x + 1, p->pos.y + 1, p->pos.z);
    ReturnToTriggerScript(run, at, true);
    if (made != nullptr && seconds != 0) made->lifetime = TriggerDeadline(seconds);
    // Stored even when creation failed, so that `lastNpc` does not keep pointing to the NPC of an
    // earlier NADD.
    run.ctx.lastNpc = made;
    return eTriggerStep::Continue;
}

eTriggerStep NewType(TriggerRun& run) {
    if (run.ctx.last != nullptr) run.ctx.last->type = Number(run);
    return eTriggerStep::Continue;
}

eTriggerStep Misc(TriggerRun& run) {
    // Lowers the value in place, so BANK and bank are the same. The cast to unsigned char is
    // needed because tolower is undefined for negative values other than EOF.
    for (char* c = run.value; *c != 0; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    if (strcmp(run.value, "bank") == 0) {
        GetBankBox(run.slot, run.player);
    } else if (strcmp(run.value, "ware") == 0) {
        GetItemsBankBox(run.slot, run.player);
    } else if (strcmp(run.value, "balance") == 0) {
        char text[96];
        snprintf(text, sizeof text, "You have %i gp in your bank account!", run.player->CountBankGold());
        NpcTalk(run.slot, run.npc, text, false);
    }
    return eTriggerStep::Continue;
}

eTriggerStep Put(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t x = TokenInt(0), y = TokenInt(1), z = TokenInt(2);
    // A place that is refused leaves the player where he is, and the section goes on.
    if (!TriggerPlaceOnMap(run, run.player->pos.plane, x, y, z)) return eTriggerStep::Continue;
    const long at = LeaveTriggerScript(run);
    // Copied before the move, since MoveTo changes the player's position and TeleportRedraw needs
    // the old one.
    const cCoord previous = run.player->pos;
    run.player->MoveTo(x, y, z, true);
    TeleportRedraw(run.player, previous, false);
    ReturnToTriggerScript(run, at, false);
    return eTriggerStep::Continue;
}

eTriggerStep RemoveNpc(TriggerRun& run) {
    // The record stays until the purge, so the rest of the run may use it.
    if (charManager != nullptr) charManager->DeleteChar(run.npc);
    return eTriggerStep::Continue;
}

eTriggerStep SetTrg(TriggerRun& run) {
    // Takes effect with the next event: TriggerNpc reads the NPC's trigger once at the start, and
    // chains carry their own numbers.
    run.npc->trigger = Number(run);
    return eTriggerStep::Continue;
}

eTriggerStep SetWord(TriggerRun& run) {
    CopyBounded(run.npc->trigWord, sizeof run.npc->trigWord, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep Speech(TriggerRun& run) {
    // Only the low eight bits are kept, so 300 would be stored as 44.
    run.npc->speech = static_cast<uint8_t>(Number(run));
    return eTriggerStep::Continue;
}

eTriggerStep SetId(TriggerRun& run) {
    SplitTriggerValue(run);
    // The body also names the section that OpenNpcSection looks up for an unnumbered run, so
    // changing it changes which script the NPC answers with later.
    const uint16_t body = HexPair();
    run.npc->SetBody(body);  // an invalid body is stored as 1
    run.npc->trueBody = body;
    DrawGamePlayer(run.npc);
    return eTriggerStep::Continue;
}

eTriggerStep SetOwner(TriggerRun& run) {
    run.npc->SetOwnSerial(run.player->serial);
    return eTriggerStep::Continue;
}

eTriggerStep Skl(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t skill = TokenInt(0);
    const int32_t n = TokenInt(1);
    // The skill number comes from the script, so it is checked before either call uses it.
    if (!ValidTriggerSkill(run, skill)) return eTriggerStep::Continue;
    // A second value changes the base skill by that amount; 0 or none makes it an ordinary attempt
    // at advancing the skill.
    if (n != 0)
        TriggerChangeBaseSkill(run.player, skill, n);
    else
        cSkills::AdvanceSkill(run.player, skill, true);
    return eTriggerStep::Continue;
}

struct NpcKeywords {
    TriggerKeyword entries[64];
    size_t count = 0;
    void Add(const char* keyword, TriggerCommand command) {
        // A null command or a full table drops the keyword without a word. NpcTable adds 48 at
        // most, so 64 leaves room for more.
        if (command != nullptr && count < sizeof entries / sizeof entries[0]) entries[count++] = {keyword, command};
    }
};

const NpcKeywords& NpcTable() {
    static NpcKeywords table;
    // The table is filled on the first call and reused afterwards; a count other than 0 marks it
    // as built.
    if (table.count != 0) return table;
    table.Add("ACT", Act);
    table.Add("NPCACT", NpcAct);
    // CSKL and IFREQ chain like the item commands: for an NPC run that
    // means the NPC's own section.
    for (const char* shared : {"CSKL", "FMSG", "IFHUNGER", "IFKARMA", "IFFAME", "IFREQ", "RAND", "MEMCOLOR"})
        table.Add(shared, ItemCommand(shared));
    table.Add("DEX", TriggerStatChange);
    table.Add("INT", TriggerStatChange);
    table.Add("STR", TriggerStatChange);
    table.Add("HEA", TriggerHea);
    table.Add("HUNGER", TriggerHunger);
    table.Add("MAN", TriggerMan);
    table.Add("STAM", TriggerStam);
    table.Add("KARMA", TriggerKarma);
    table.Add("FAME", Fame);
    table.Add("IFOWNER", IfOwner);
    table.Add("REQCOLOR", ReqColor);
    table.Add("NEEDCOLOR", NeedColor);
    table.Add("DISABLE", Disable);
    table.Add("DISABLEMSG", DisableMsg);
    table.Add("EMT", Emt);
    table.Add("MSG", Msg);
    table.Add("TALK", Talk);
    table.Add("SND", Snd);
    table.Add("IDFX", Idfx);
    table.Add("IDADD", IdAdd);
    table.Add("NADD", Nadd);
    table.Add("NEWOWNER", TriggerNewOwner);
    table.Add("NEWNAME", TriggerNewName);
    table.Add("NEWTRIG", TriggerNewTrig);
    table.Add("NEWWORD", TriggerNewWord);
    table.Add("NEWSPEECH", TriggerNewSpeech);
    table.Add("NEWTYPE", NewType);
    table.Add("MAKE", TriggerMake);
    table.Add("OPENGUMP", TriggerOpenGump);
    table.Add("MISC", Misc);
    table.Add("PUT", Put);
    table.Add("REMOVENPC", RemoveNpc);
    table.Add("SETTRG", SetTrg);
    table.Add("SETWORD", SetWord);
    table.Add("SPEECH", Speech);
    table.Add("SETID", SetId);
    table.Add("SETOWNER", SetOwner);
    table.Add("SKL", Skl);
    return table;
}

// Opens the run's section and checks the NPC's disable time; false when
// nothing runs.
bool OpenNpcSection(TriggerRun& run) {
    // Mode 1 opens the section by number and stays silent if there is none. In other modes the
    // player must be within reach, and a body without a section earns him a message.
    if (run.mode == 1) {
        run.script = OpenNumberedSection(SLOT_NTRIGRS, "TRG", run.number);
        if (run.script == nullptr) return false;
    } else {
        // The NPC's own body names the section, whatever the reply claimed.
        if (!run.player->WithinDistance(run.npc, kTargetReach)) return false;
        run.graphic = run.npc->GetBody();
        char name[16];
        TriggerGraphicSection(run.graphic, name, sizeof name);
        run.script = OpenNamedSection(SLOT_WTRIGRS, name);
        if (run.script == nullptr) {
            SysMessage(run.slot, kNoWay);
            return false;
        }
    }
    const cCharacter* npc = run.npc;
    // A time of 0 means not disabled. Chained sections pass through here too, so a DISABLE earlier
    // in the same event can hold back the section it chains to.
    if (npc->disabledUntil != 0 && !TimeReached(servertime, npc->disabledUntil)) {
        // The section is already open by now, so it has to be closed before the refusal.
        run.script->Close();
        run.script = nullptr;
        SysMessage(run.slot, npc->disableMsg[0] != 0 ? npc->disableMsg : kBusy);
        return false;
    }
    return true;
}

// What one section leaves for TriggerNpc. A `to` of 0 ends the event, and since that is the
// default, a section that could not be opened ends it in the same way.
struct NpcChain {
    int32_t to = 0;
    bool toItem = false;
    cWorldItem* item = nullptr;
    int32_t ran = 0;
};

NpcChain RunNpcOnce(int32_t slot, cCharacter* npc, int32_t mode, int32_t number) {
    NpcChain chain;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* player = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (player == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return chain;
    }
    TriggerRun run;
    run.slot = slot;
    run.player = player;
    run.npc = npc;
    run.mode = mode;
    run.number = number;
    run.ctx.required = player->GetLastUsedItem();
    // A deleted item is treated as none, so REQCOLOR does not read a colour from it.
    if (run.ctx.required != nullptr && run.ctx.required->deleted) run.ctx.required = nullptr;
    if (!OpenNpcSection(run)) return chain;
    const NpcKeywords& table = NpcTable();
    RunTriggerSection(run, table.entries, table.count);
    // The run lives only in this function, so what the caller needs to follow the chain is copied
    // out.
    chain.to = run.chainTo;
    chain.toItem = run.chainToItem;
    chain.item = run.chainItem;
    chain.ran = run.number;
    return chain;
}

void ReportChainLimit(int32_t ran) {
    ConsolePrintf(console,
                  "NTRIGRS.SCP: SECTION TRG %i chains more than %i times in one event; the run ends there.\n", ran,
                  kTriggerChainLimit);
    LOG('W', "NPC SECTION TRG %i chains more than %i times in one event; the run ends there.\n", ran,
        kTriggerChainLimit);
}

}  // namespace

void TriggerNpc(int32_t slot, cCharacter* npc, int32_t mode) {
    // The slot is checked here because it indexes `currchar` below and in RunNpcOnce.
    if (npc == nullptr || slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    int32_t chains = 0;
    NpcChain chain = RunNpcOnce(slot, npc, mode, npc->trigger);
    while (chain.to > 0) {
        // A run that removed its NPC ends the event there, as a deleted item does.
        if (npc->freeFlag != 0) return;
        // The first section is not counted: with a limit of 5, five chained sections could follow
        // it and the sixth would be reported instead of run.
        if (++chains > kTriggerChainLimit) {
            ReportChainLimit(chain.ran);
            return;
        }
        // The player is looked up again, because the section just run may have changed who is at
        // the slot.
        cCharacter* player = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
        if (player == nullptr) return;
        if (chain.toItem) {
            if (chain.item != nullptr && chain.item->deleted) return;
            player->pendingTrigger = chain.to;
            // The count goes along, so that moving over to the item interpreter does not start it
            // again from zero.
            TriggerwitemCounted(slot, chain.item, 1, chains);
            return;
        }
        // A chain always names a numbered section, hence mode 1 even if the event began with the
        // NPC's body.
        chain = RunNpcOnce(slot, npc, 1, chain.to);
    }
}
