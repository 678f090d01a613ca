// The item trigger commands that decide whether a section goes on: tests on
// the character, the items and what lies near, chance rolls, the texts that
// replace default messages, the early end and the target request.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "gm/commands.h"
#include "net/SndPkg.h"
#include "net/packetbuilder.h"
#include "net/prompts.h"
#include "net/statuspackets.h"
#include "server/range.h"
#include "skills/skills.h"
#include "society/triggereffects.h"
#include "society/triggers.h"
#include "world/chars.h"
#include "world/mapregions.h"

namespace {

// Decides whether an item trigger's section goes on. Each command gets the run and returns
// Continue or End; failed tests mostly leave through FailTrigger, which prefers the text set by
// FMSG, and several passed tests can move on to another trigger through ChainTrigger. Rolls of
// RANDOM_ITEM and RANDOM_NPC leave their result in rollFlag for CMSG and END_TRIGGER, so those
// lines must follow the roll. ItemTriggerKeywords joins these commands with the effects into the
// table the interpreter searches.
constexpr int32_t kAreaLimit = 66665;
constexpr int32_t kTopSkill = 51;
constexpr const char* kAnotherType = "You need another type of %s!";

// Reads the leading number of the value; text without one gives 0.
int32_t Number(const TriggerRun& run) { return static_cast<int32_t>(strtol(run.value, nullptr, 10)); }

// The section's name for console reports.
void SectionName(const TriggerRun& run, char* out, size_t size) {
    if (run.mode == 1)
        snprintf(out, size, "TRG %i", run.number);
    else
        TriggerGraphicSection(run.graphic, out, size);
}

// The first two words are the colour's high and low byte in hex, so "04 7f" means 0x047f; the
// third is the trigger to chain to. The item's name is passed in because each caller keeps it
// elsewhere.
eTriggerStep ColourTest(TriggerRun& run, const cWorldItem* item, const char* name, bool chainWithout) {
    SplitTriggerValue(run);
    const uint16_t colour = static_cast<uint16_t>(TokenHex(0) << 8 | (TokenHex(1) & 0xFF));
    const int32_t t = TokenInt(2);
    // Without an item there is no colour to reject: REQCOLOR and NEEDCOLOR count that as passed
    // and may chain, while COLOR just goes on to the next line.
    if (item == nullptr) return chainWithout ? ChainTrigger(run, t) : eTriggerStep::Continue;
    if (item->GetColor() != colour) {
        char text[640];
        snprintf(text, sizeof text, kAnotherType, name);
        return FailTrigger(run, text);
    }
    return ChainTrigger(run, t);
}

eTriggerStep Color(TriggerRun& run) { return ColourTest(run, run.item, run.itemName, false); }
eTriggerStep ReqColor(TriggerRun& run) { return ColourTest(run, run.ctx.required, run.ctx.requiredName, true); }
eTriggerStep NeedColor(TriggerRun& run) { return ColourTest(run, run.ctx.need, run.ctx.needName, true); }

eTriggerStep IfHunger(TriggerRun& run) {
    const int64_t n = Number(run);
    const int64_t hunger = run.player->hunger;
    // A number from 0 up is the least hunger allowed, a negative one the most: 3 fails at 2, -3
    // fails at 4. The value is widened first so that its negation always fits.
    const bool fails = n >= 0 ? hunger < n : hunger > -n;
    return fails ? FailTrigger(run, nullptr) : eTriggerStep::Continue;
}

// IFKARMA and IFFAME: "<" or ">" and a bound.
eTriggerStep Standing(TriggerRun& run, const char* name, int32_t value, bool absoluteBelow, const char* more,
                      const char* less) {
    GetWord(run.value, 0);
    // Kept in a local because the next GetWord overwrites scriptWord. Only the first character of
    // the word counts.
    const char op = scriptWord[0];
    GetWord(run.value, 1);
    const int64_t v = static_cast<int32_t>(strtol(scriptWord, nullptr, 10));
    // Both bounds are inclusive: "> 100" and "< 100" each pass at exactly 100.
    if (op == '>') return value < v ? FailTrigger(run, more) : eTriggerStep::Continue;
    if (op == '<') {
        // With absoluteBelow, "< -500" is read as a limit of 500, so a value of 400 passes;
        // without it the limit stays -500 and 400 fails.
        const int64_t bound = absoluteBelow && v < 0 ? -v : v;
        return value > bound ? FailTrigger(run, less) : eTriggerStep::Continue;
    }
    ConsolePrintf(console,
                  "TRIGGER.SCP:Triggerwitem() Syntax Error in %s token.\n   %s <opt> <value>\n    <opt>= '<' or "
                  "'>'\n    <value> range from '-10000' to '10000'.\n",
                  name, name);
    return eTriggerStep::Continue;
}

eTriggerStep IfKarma(TriggerRun& run) {
    return Standing(run, "IFKARMA", run.player->karma, false, "You need more Karma to do that!",
                    "You need less Karma to do that!");
}

eTriggerStep IfFame(TriggerRun& run) {
    // "<" compares with the bound's absolute value, as scripts were written for.
    return Standing(run, "IFFAME", run.player->fame, true, "You need more Fame to do that!",
                    "You need less Fame to do that!");
}

eTriggerStep IfSkl(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t skill = TokenInt(0);
    const int64_t v = TokenInt(1);
    // Must come before the array access below, since the script's number is used as the index.
    if (!ValidTriggerSkill(run, skill)) return eTriggerStep::Continue;
    const int64_t base = run.player->baseSkill[skill];
    // Same convention as IFHUNGER: 500 asks for at least 500, -500 for at most 500.
    const bool fails = v >= 0 ? base < v : base > -v;
    return fails ? FailTrigger(run, nullptr) : eTriggerStep::Continue;
}

eTriggerStep IfOwner(TriggerRun& run) {
    // A run without an item has nothing to own and passes.
    if (run.item == nullptr || run.player->IsOwnerOf(run.item)) return eTriggerStep::Continue;
    SysMessage(run.slot, "You do not own that.");
    return eTriggerStep::End;
}

// Unlike REQ, a tool that is not in the list does not end the run; the section simply goes on, so
// several IFREQ lines can branch by tool.
eTriggerStep IfReq(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t t = TokenInt(1);
    if (run.ctx.required != nullptr && TriggerListMatches(run.ctx.required, run.value)) return ChainTrigger(run, t);
    return eTriggerStep::Continue;
}

// Passes when an item from the list is near enough, whatever the keyword suggests. The first word
// is the list, the second the distance.
eTriggerStep OutRange(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t r = TokenInt(1);
    const bool staff = run.player->HasGMRights();
    cAreaItemIterator near(run.player->pos);
    int32_t looked = 0;
    for (cWorldItem* item = near.Next(); item != nullptr && looked < kAreaLimit; item = near.Next(), ++looked) {
        if (item->deleted || !TriggerListMatches(item, run.value)) continue;
        // Staff are spared the distance, but a matching item still has to turn up in the area. One
        // that is too far does not fail the test, as a closer one may follow.
        if (staff || InRangeOfItem(run.slot, item, r)) return eTriggerStep::Continue;
    }
    return FailTrigger(run, "You are not close enough to work on that.");
}

eTriggerStep Range(TriggerRun& run) {
    const int32_t n = Number(run);
    int32_t x = 0, y = 0;
    if (run.item != nullptr) {
        const cWorldItem* pack = run.player->GetBackpack();
        // An item lying directly in the backpack has no map position to measure, so it passes
        // before the coordinates are read.
        if (pack == nullptr || run.item->contSerial == pack->serial) return eTriggerStep::Continue;
        x = run.item->pos.x;
        y = run.item->pos.y;
    } else {
        // Without an item the place comes from the target reply in the connection's buffer, high
        // byte first: 0x05 and 0xdc make 1500.
        const uint8_t* p = buffer[static_cast<uint32_t>(run.slot)].Data();
        x = p[11] << 8 | p[12];
        y = p[13] << 8 | p[14];
    }
    // Each axis is measured by itself, so with 2 a tile two steps away diagonally is still in
    // range.
    if (std::abs(run.player->pos.x - x) > n || std::abs(run.player->pos.y - y) > n)
        return FailTrigger(run, "You are not close enough to use that.");
    return eTriggerStep::Continue;
}

eTriggerStep Rand(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t n = TokenInt(0);
    const int32_t m = TokenInt(1);
    // Rolls 1 to n and passes up to m: "10 3" passes about three times in ten. Zero would divide
    // by zero, so it counts as a roll of 1.
    const int32_t r = n == 0 ? 1 : Random15() % n + 1;
    return r > m ? FailTrigger(run, nullptr) : eTriggerStep::Continue;
}

eTriggerStep Cskl(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t skill = TokenInt(0);
    const int32_t t = TokenInt(1);
    if (!ValidTriggerSkill(run, skill)) return eTriggerStep::Continue;
    // The roll runs from 1 to 1000, so a skill of 0 always fails, 1000 always passes and 500
    // passes about half the time.
    const int32_t r = Random15() % 1000 + 1;
    if (r > run.player->baseSkill[skill]) {
        // A failed attempt can still teach: the skill is advanced and its level updated before the
        // client is sent the new value, and only then does the run fail.
        cSkills::AdvanceSkill(run.player, skill, false);
        cSkills::UpdateSkillLevel(run.player, skill);
        UpdateSkill(run.slot, skill);
        return FailTrigger(run, "You fail in your attempt...");
    }
    return ChainTrigger(run, t);
}

// The shared roll of RANDOM_ITEM and RANDOM_NPC; a negative chance always passes.
bool Roll(TriggerRun& run, int32_t chance) {
    run.rollFlag = 0;
    // From 1 to 100, so a chance of 0 never wins and 100 always does.
    const int32_t r = Random15() % 100 + 1;
    // The unsigned comparison is what lets a negative chance win: -1 becomes 4294967295, above any
    // roll.
    if (static_cast<uint32_t>(r) <= static_cast<uint32_t>(chance)) {
        run.rollFlag = 1;
        return true;
    }
    // A lost roll sends only a text set by FMSG, with no default, and does not end the run by
    // itself.
    if (run.ctx.failureText[0] != 0) SysMessage(run.slot, run.ctx.failureText);
    return false;
}

// A won roll makes what it names: the prepared line runs like a script line.
eTriggerStep RunPrepared(TriggerRun& run, const char* keyword, const char* value) {
    CopyBounded(run.keyword, sizeof run.keyword, keyword);
    CopyBounded(run.value, sizeof run.value, value);
    size_t count = 0;
    const TriggerKeyword* table = ItemTriggerKeywords(count);
    return RunTriggerLine(run, table, count);
}

eTriggerStep RandomItem(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t item = TokenInt(0);
    const int32_t chance = TokenInt(1);
    const int32_t type = TokenInt(2);
    if (!Roll(run, chance)) return eTriggerStep::Continue;
    char value[64];
    // The chance is dropped and the type becomes the placement: "120 50 1" runs as IADD with "120
    // 1".
    snprintf(value, sizeof value, "%i %i", item, type);
    return RunPrepared(run, "IADD", value);
}

eTriggerStep RandomNpc(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t npc = TokenInt(0);
    const int32_t chance = TokenInt(1);
    if (!Roll(run, chance)) return eTriggerStep::Continue;
    char value[32];
    snprintf(value, sizeof value, "%i", npc);
    // NADD clears the flag for its own sake; the won roll still counts.
    const eTriggerStep step = RunPrepared(run, "NADD", value);
    run.rollFlag = 1;
    return step;
}

eTriggerStep Cmsg(TriggerRun& run) {
    // Without a won roll the line neither speaks nor replaces the stored success text.
    if (run.rollFlag != 1) return eTriggerStep::Continue;
    CopyBounded(run.ctx.successText, sizeof run.ctx.successText, run.value);
    if (run.ctx.successText[0] != 0) SysMessage(run.slot, run.ctx.successText);
    return eTriggerStep::Continue;
}

// Holds for the lines after it, so it has to stand before the test it serves; an empty value
// brings the default texts back.
eTriggerStep Fmsg(TriggerRun& run) {
    CopyBounded(run.ctx.failureText, sizeof run.ctx.failureText, run.value);
    return eTriggerStep::Continue;
}

eTriggerStep EndTrigger(TriggerRun& run) {
    // A number other than 0 ends the run after a won roll, 0 after a lost one. The flag starts at
    // 0, so "0" also ends a run that has not rolled yet.
    const bool ends = Number(run) != 0 ? run.rollFlag == 1 : run.rollFlag == 0;
    return ends ? eTriggerStep::End : eTriggerStep::Continue;
}

eTriggerStep MemColor(TriggerRun& run) {
    if (strcmp(run.value, "EMPTY") == 0) {
        run.ctx.colourFlag = -1;
        return eTriggerStep::End;
    }
    // The trigger item is the source unless the value names the tool or the material.
    const cWorldItem* item = run.item;
    if (strcmp(run.value, "REQ") == 0)
        item = run.ctx.required;
    else if (strcmp(run.value, "NEED") == 0)
        item = run.ctx.need;
    if (item != nullptr) {
        run.ctx.colourFlag = 1;
        run.ctx.colour = item->GetColor();
        return eTriggerStep::Continue;
    }
    // Reached when the chosen item is missing; a colour remembered earlier stays in force and the
    // section goes on.
    ConsolePrintf(console, "Error in Trigger script.\n Check MEMCOLOR %s in SECTION ", run.value);
    if (run.mode == 1)
        ConsolePrintf(console, "%i.\n", run.number);
    else
        ConsolePrintf(console, "x%x%x.\n", run.graphic >> 8, run.graphic & 0xFF);
    ConsolePrintf(console, " Make sure that it was after %s.\n", run.value);
    return eTriggerStep::Continue;
}

eTriggerStep Targ(TriggerRun& run) {
    // The number waits with its cursor only: a double-click meanwhile runs
    // the clicked item's own section, and a newer cursor forgets it.
    TargetCursor(run.slot, 204, "Select a target");
    // Set after the cursor is sent, because sending a cursor forgets the number that was waiting.
    run.player->targetTrigger = Number(run);
    return eTriggerStep::End;
}

// The shared commands, IADD among them, are not listed, since RunTriggerLine tries those before it
// looks here.
constexpr TriggerKeyword kItemKeywords[] = {
    {"COLOR", Color},
    {"CSKL", Cskl},
    {"END_TRIGGER", EndTrigger},
    {"CMSG", Cmsg},
    {"FMSG", Fmsg},
    {"IFHUNGER", IfHunger},
    {"IFKARMA", IfKarma},
    {"IFFAME", IfFame},
    {"IFSKL", IfSkl},
    {"IFOWNER", IfOwner},
    {"IFREQ", IfReq},
    {"NEEDCOLOR", NeedColor},
    {"REQCOLOR", ReqColor},
    {"OUTRANGE", OutRange},
    {"RANGE", Range},
    {"RAND", Rand},
    {"RANDOM_ITEM", RandomItem},
    {"RANDOM_NPC", RandomNpc},
    {"TARG", Targ},
    {"MEMCOLOR", MemColor},
};

}  // namespace

// Guards each use of a script's skill number as an index. The report names the script by whether
// the run has an NPC, so NPC commands can call it too.
bool ValidTriggerSkill(const TriggerRun& run, int32_t skill) {
    if (skill >= 0 && skill <= kTopSkill) return true;
    char section[32];
    SectionName(run, section, sizeof section);
    ConsolePrintf(console, "%s %s %i: no such skill in SECTION %s.\n",
                  run.npc != nullptr ? "NTRIGRS.SCP:TriggerNpc()" : "TRIGGER.SCP:Triggerwitem()", run.keyword, skill,
                  section);
    return false;
}

const TriggerKeyword* ItemTriggerKeywords(size_t& count) {
    // The tests and flow commands, then the effects, in one table.
    constexpr size_t kTests = sizeof kItemKeywords / sizeof kItemKeywords[0];
    // Static, so the pointer handed out stays valid between calls. There is room for 64 effects
    // after the tests.
    static TriggerKeyword all[kTests + 64];
    static size_t total = 0;
    // The total doubles as the mark that the table is built; only the first call fills it.
    if (total == 0) {
        size_t effects = 0;
        const TriggerKeyword* more = ItemEffectKeywords(effects);
        // Effects that do not fit are left out without a report, so the 64 above must grow along
        // with the effects table.
        if (effects > sizeof all / sizeof all[0] - kTests) effects = sizeof all / sizeof all[0] - kTests;
        for (size_t i = 0; i < kTests; ++i) all[total++] = kItemKeywords[i];
        for (size_t i = 0; i < effects; ++i) all[total++] = more[i];
    }
    count = total;
    return all;
}
