/*
 * Runs trigger sections: it finds the section for an item or a target, reads it line by line and
 * hands each line to the command that knows the keyword. Triggerwitem starts a run, RunOnce
 * prepares one TriggerRun and RunTriggerSection loops over the lines until a command ends it. A
 * command can name a further trigger, which TriggerwitemCounted then runs through the player's
 * pendingTrigger, up to a limit. The remaining functions help the commands with file positions,
 * names, limits and messages.
 */
#include "society/triggers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/travelcmds.h"
#include "map/mapS.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

// Serials from here up belong to items; lower ones in a target reply are treated as a spot on the
// map.
constexpr int32_t kItemSerialBase = 0x40000000;
constexpr const char* kNoWay = "You cant think of a way to use that.";
constexpr const char* kDisabled = "That doesnt seem to work right now.";

// Client numbers come high byte first: 0x05 0xDC is 1500.
uint16_t Read16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

// The graphic a target reply may choose a section by: the targeted item's own
// ID, or a land tile or static that really lies at the reply's spot on the
// player's plane. 0 when the reply names nothing the server can confirm.
bool ConfirmedTargetGraphic(int32_t slot, const cCharacter* player, uint16_t& graphic) {
    const uint8_t* p = buffer[static_cast<uint32_t>(slot)].Data();
    const int32_t serial = static_cast<int32_t>(ReadU32BE(p + 7));
    if (serial >= kItemSerialBase) {
        const cWorldItem* item = FindItemBySerial(serial);
        if (item == nullptr) return false;
        // The graphic comes from the server's own item, not from the model the client sent.
        graphic = item->GetId();
        return true;
    }
    const uint16_t x = Read16(p + 11);
    const uint16_t y = Read16(p + 13);
    const uint16_t model = Read16(p + 17);
    if (x == 0xFFFF || y == 0xFFFF || mapList == nullptr) return false;
    const cCoord where(x, y, 0, player->pos.plane);
    uint16_t land = 0;
    int8_t z = 0;
    // The land tile must match the model the client named; otherwise the statics at the same spot
    // are searched.
    if (mapList->LandCell(where, land, z) == 1 && land == model) {
        graphic = model;
        return true;
    }
    // Starts the walk that StaticsNext continues, so it has to come first.
    mapList->StaticsBegin(where);
    uint16_t id = 0;
    while (mapList->StaticsNext(id, z)) {
        if (id == model) {
            graphic = model;
            return true;
        }
    }
    return false;
}

// Opens the section the run names; false when there is none to run.
bool OpenRunSection(TriggerRun& run) {
    if (run.mode == 1) {
        // A pending trigger goes before the item's own number. It is cleared before the section is
        // opened, so it counts for one run even when that section does not exist.
        const int32_t pending = run.player->pendingTrigger;
        run.number = pending != 0 ? pending : (run.item != nullptr ? run.item->trigger : 0);
        run.player->pendingTrigger = 0;
        run.script = OpenNumberedSection(SLOT_TRIGGERS, "TRG", run.number);
        return run.script != nullptr;
    }
    char name[16];
    if (ConfirmedTargetGraphic(run.slot, run.player, run.graphic)) {
        TriggerGraphicSection(run.graphic, name, sizeof name);
        run.script = OpenNamedSection(SLOT_WTRIGRS, name);
    }
    // Both an unconfirmed target and a graphic without a section end here with the same text; mode
    // 1 fails without a message.
    if (run.script == nullptr) {
        SysMessage(run.slot, kNoWay);
        return false;
    }
    return true;
}

// One run; the trigger a passed test chains into, or 0. `ran` is the
// trigger number of the section that ran.
int32_t RunOnce(int32_t slot, cWorldItem* item, int32_t mode, int32_t& ran) {
    if (slot < 0) return 0;
    // The player is looked up afresh from the slot on each run, as a chained section may come
    // after the character has changed.
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* player = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (player == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return 0;
    }
    // Each section gets its own run, so items, creatures and texts remembered by one are not
    // handed to the section it chains to.
    TriggerRun run;
    run.slot = slot;
    run.player = player;
    run.item = item;
    run.mode = mode;
    run.ctx.required = player->GetLastUsedItem();
    // An item that is already deleted must not reach the commands, which only test for null.
    if (run.ctx.required != nullptr && run.ctx.required->deleted) run.ctx.required = nullptr;
    if (!OpenRunSection(run)) return 0;
    if (item != nullptr) {
        TriggerItemName(item, run.itemName, sizeof run.itemName);
        // A disabledUntil of 0 means never disabled, so the clock is only asked for other values.
        if (item->disabledUntil != 0 && !TimeReached(servertime, item->disabledUntil)) {
            // RunTriggerSection, which normally closes the script, is not reached on this path, so
            // it is closed here.
            run.script->Close();
            const bool own = item->disableMsg != nullptr && item->disableMsg[0] != 0;
            SysMessage(slot, own ? item->disableMsg : kDisabled);
            return 0;
        }
    }
    size_t count = 0;
    const TriggerKeyword* table = ItemTriggerKeywords(count);
    RunTriggerSection(run, table, count);
    // Set only after a section has run; on the early returns the caller keeps the number from
    // before.
    ran = run.number;
    return run.chainTo;
}

bool IsKeyword(const char* keyword, const char* name) { return strcmp(keyword, name) == 0; }

}  // namespace

// Callers add in 64 bits and bring the sum back with this, so overflow stops at the limit instead
// of wrapping.
int32_t TriggerClamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// 30 seconds give servertime + 30000. A negative number means now, and the longest span is
// 2147483647 ms, a little under 25 days.
uint32_t TriggerDeadline(int32_t seconds) {
    int64_t ms = static_cast<int64_t>(seconds) * 1000;
    if (ms < 0) ms = 0;
    if (ms > INT32_MAX) ms = INT32_MAX;
    return servertime + static_cast<uint32_t>(ms);
}

// Names the section for log lines, for example "TRG 12 of triggers.scp"; a run with an npc names
// ntrigrs.scp instead.
void TriggerSectionName(const TriggerRun& run, char* out, size_t size) {
    if (run.mode == 1) {
        snprintf(out, size, "TRG %i of %s", run.number, run.npc != nullptr ? "ntrigrs.scp" : "triggers.scp");
    } else {
        char graphic[16];
        TriggerGraphicSection(run.graphic, graphic, sizeof graphic);
        snprintf(out, size, "%s of wtrigrs.scp", graphic);
    }
}

bool TriggerPlaceOnMap(const TriggerRun& run, int32_t plane, int64_t x, int64_t y, int64_t z) {
    // The ranges are tested before the casts, so a number too large for 32 bits cannot be cut down
    // to a valid place. The height must fit a signed byte.
    if (x >= 0 && y >= 0 && x <= INT32_MAX && y <= INT32_MAX && z >= INT8_MIN && z <= INT8_MAX &&
        PlaceOnPlaneMap(plane, static_cast<int32_t>(x), static_cast<int32_t>(y)))
        return true;
    char section[64];
    TriggerSectionName(run, section, sizeof section);
    LOG('W', "%s in SECTION %s names %lld,%lld,%lld, off the map of plane %i; nothing done.\n", run.keyword, section,
        static_cast<long long>(x), static_cast<long long>(y), static_cast<long long>(z), static_cast<int>(plane));
    return false;
}

void TriggerGraphicSection(uint16_t graphic, char* out, size_t size) {
    // The bytes are written without leading zeros: 0x0F3F becomes "xf3f" and 0x0E05 becomes "xe5".
    // Section names in the script must be spelled that way.
    snprintf(out, size, "x%x%x", graphic >> 8, graphic & 0xFF);
}

void TriggerItemName(const cWorldItem* item, char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    if (item == nullptr) return;
    // A name starting with '#' stands for no name of its own; the tile's name is used instead.
    if (item->name[0] != '#') {
        CopyBounded(out, size, item->name);
        return;
    }
    const uint16_t id = item->GetId();
    // Multis have no tile record of their own: record 0 answers for them.
    if (id >= kTileRecords) LOG('E', "Invalid SeekTile# %i\n", static_cast<int>(id));
    const cTileRecord& tile = SeekTile(id);
    // One byte longer than the tile's field and zeroed, so a name that fills the field still ends
    // in a zero.
    char name[sizeof tile.name + 1] = {};
    memcpy(name, tile.name, sizeof tile.name);
    CopyBounded(out, size, name);
}

// Closes the section's file and returns the place to resume at. The caller passes that number to
// ReturnToTriggerScript before the next line is read.
long LeaveTriggerScript(TriggerRun& run) {
    if (run.script == nullptr) return 0;
    const long position = run.script->TellAndClose();
    return position;
}

void ReturnToTriggerScript(TriggerRun& run, long position, bool dummy) {
    if (run.script == nullptr) return;
    run.script->ReopenAt(position);
    // The token buffer is shared, so whatever the work in between left there, "EOF" included, is
    // overwritten.
    if (dummy) CopyBounded(scriptToken, sizeof scriptToken, "DUMMY");
}

// The script's own failure text goes before the default; with neither, the section ends silently.
eTriggerStep FailTrigger(TriggerRun& run, const char* defaultText) {
    if (run.ctx.failureText[0] != 0)
        SysMessage(run.slot, run.ctx.failureText);
    else if (defaultText != nullptr)
        SysMessage(run.slot, defaultText);
    return eTriggerStep::End;
}

// A number of 0 or less means no chain and the section goes on. Otherwise the number is only
// noted, and the new section starts after this one has closed.
eTriggerStep ChainTrigger(TriggerRun& run, int32_t t) {
    if (t <= 0) return eTriggerStep::Continue;
    run.chainTo = t;
    return eTriggerStep::End;
}

eTriggerStep RunTriggerLine(TriggerRun& run, const TriggerKeyword* table, size_t count) {
    // Shared commands are asked first and so win over a table row of the same name: 1 means
    // handled, 2 means end the section, other results fall through to the table.
    const int32_t shared = TriggerExtraCommand(run);
    if (shared == 1) return eTriggerStep::Continue;
    if (shared == 2) return eTriggerStep::End;
    for (size_t i = 0; i < count; ++i)
        if (IsKeyword(run.keyword, table[i].keyword)) return table[i].command(run);
    // An unknown keyword is skipped, and the section goes on with its next line.
    return eTriggerStep::Continue;
}

void RunTriggerSection(TriggerRun& run, const TriggerKeyword* table, size_t count) {
    while (run.script != nullptr) {
        // Counted before reading, so a section runs at most kTriggerLineLimit lines.
        if (++run.lines > kTriggerLineLimit) break;
        if (!run.script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        // Copied because the token and value buffers are global and a command may overwrite them
        // while it is still using its own keyword and value.
        CopyBounded(run.keyword, sizeof run.keyword, scriptToken);
        CopyBounded(run.value, sizeof run.value, scriptValue);
        if (RunTriggerLine(run, table, count) == eTriggerStep::End) break;
    }
    if (run.script != nullptr) run.script->Close();
    run.script = nullptr;
}

// The caller owns the chain count, so several calls for one event can share a single limit.
void TriggerwitemCounted(int32_t slot, cWorldItem* item, int32_t mode, int32_t& chains) {
    int32_t ran = 0;
    int32_t next = RunOnce(slot, item, mode, ran);
    while (next > 0) {
        // Looked up again for each link, since the section before may have removed the character;
        // the item is tested for the same reason.
        cCharacter* player = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
        if (player == nullptr) return;
        if (item != nullptr && item->deleted) return;
        if (++chains > kTriggerChainLimit) {
            ConsolePrintf(console,
                          "TRIGGERS.SCP: SECTION TRG %i chains more than %i times in one event; the run ends there.\n",
                          ran, kTriggerChainLimit);
            LOG('W', "SECTION TRG %i chains more than %i times in one event; the run ends there.\n", ran,
                kTriggerChainLimit);
            return;
        }
        // The next number reaches OpenRunSection through this field, which is why chained runs use
        // mode 1 whatever the first mode was.
        player->pendingTrigger = next;
        next = RunOnce(slot, item, 1, ran);
    }
}

void Triggerwitem(int32_t slot, cWorldItem* item, int32_t mode) {
    int32_t chains = 0;
    TriggerwitemCounted(slot, item, mode, chains);
}

// Code that calls through worldHooks reaches Triggerwitem only after this has run.
void InstallTriggerHooks() { worldHooks.triggerwitem = Triggerwitem; }
