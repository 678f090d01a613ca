// The commands item and NPC triggers share: the tool and material tests,
// using up material, durability of the tool, making an item, lightning,
// advancement objects, the race test and the tithing gump.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "gm/commands.h"
#include "magic/spellmanager.h"
#include "map/teleport.h"
#include "map/walking.h"
#include "net/SndPkg.h"
#include "net/effects.h"
#include "net/packetbuilder.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "society/triggerdur.h"
#include "society/triggerpoint.h"
#include "society/triggers.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/weight.h"

namespace {

// Carries out the commands that item and NPC triggers have in common; TriggerExtraCommand picks
// the handler by the line's keyword. REQ checks the tool and notes its name, NEED finds the
// material, and both stay in the run's context, where USEUP, EVDUR and EVMAXDUR pick them up on
// later lines. Handlers that take several words split the value in place before they read the
// tokens. Making an item or using an advancement object closes the trigger script around the call
// and opens it again where it stood.
constexpr int32_t kBackpackLimit = 66665;
constexpr int32_t kDefaultBolts = 333;
// Every strike goes to every client near, within one pass: at most what fills
// half a client's send buffer with effects at their longest Huffman coding
// (11 bits a byte, the end code included), so the pass's other packets fit.
constexpr int32_t kWorstEffectBytes = static_cast<int32_t>(((kGraphicEffectSize + 1) * 11 + 7) / 8);
// The division rounds down, so all strikes of one pass stay within half the buffer even when each
// effect reaches its worst size.
constexpr int32_t kMostBolts = static_cast<int32_t>(kSendBufferSize / 2) / kWorstEffectBytes;

bool Is(const TriggerRun& run, const char* keyword) { return strcmp(run.keyword, keyword) == 0; }

// Tells the player why and returns 2, the code that stops the run; IFRACE, NEED, REQ and USEUP
// refuse through it.
int32_t Said(const TriggerRun& run, const char* text) {
    SysMessage(run.slot, text);
    return 2;
}

// The first item lying directly in the backpack that the list names.
cWorldItem* FindInPack(const TriggerRun& run, const char* list) {
    const cWorldItem* pack = run.player->GetBackpack();
    if (pack == nullptr) return nullptr;
    int32_t cursor = 0;
    // The walk normally ends at the null item; the count only bounds it.
    for (int32_t n = 0; n < kBackpackLimit; ++n) {
        cWorldItem* item = pack->NextInside(cursor);
        if (item == nullptr) break;
        if (!item->deleted && TriggerListMatches(item, list)) return item;
    }
    return nullptr;
}

// The second word is optional and counts as 0 when absent. Both numbers are taken out of the
// shared tokenizer before the script is left, so nothing read meanwhile can change them.
int32_t Advance(TriggerRun& run) {
    const int32_t words = SplitTriggerValue(run);
    const int32_t number = TokenInt(0);
    const int32_t again = words > 1 ? TokenInt(1) : 0;
    const long at = LeaveTriggerScript(run);
    UseAdvancementObject(run.player, number, again);
    ReturnToTriggerScript(run, at, true);
    return 1;
}

int32_t Bolt(TriggerRun& run) {
    // Without a value there is one plain bolt with its sound; the colour bytes and the count
    // belong to the longer form.
    if (run.value[0] == 0) {
        BoltEffect(run.player);
        SoundEffect(run.player, 0x0029);
        return 1;
    }
    const int32_t words = SplitTriggerValue(run);
    const uint8_t hi = static_cast<uint8_t>(TokenHex(0));
    const uint8_t lo = static_cast<uint8_t>(TokenHex(1));
    const int64_t count = words >= 3 ? TokenInt(2) : kDefaultBolts;
    if (count < 0) return 1;
    // The count names the strikes after the first: 4 gives 5, and a missing third word gives 334
    // before the limit applies. In 64 bits the addition cannot overflow, even for the largest
    // count.
    int64_t strikes = count + 1;
    if (strikes > kMostBolts) {
        char section[64];
        TriggerSectionName(run, section, sizeof section);
        LOG('W', "BOLT in SECTION %s asks for %lld strikes; only %i strikes.\n", section, static_cast<long long>(strikes),
            kMostBolts);
        strikes = kMostBolts;
    }
    for (int64_t i = 0; i < strikes; ++i) RandomLightningEffect(run.player, hi, lo);
    return 1;
}

int32_t EvDur(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t amount = TokenInt(0);
    const int32_t chance = TokenInt(1);
    cWorldItem* item = run.ctx.required;
    // No tool is not a failure: the line does nothing and the run goes on.
    if (item == nullptr) return 1;
    TriggerChangeDurability(run, item, run.ctx.requiredName, amount, chance);
    return 1;
}

int32_t EvMaxDur(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t chance = TokenInt(1);
    // The split leaves only the first word in the value: the amount, sign and all.
    const int32_t amount = static_cast<int32_t>(strtol(run.value, nullptr, 10));
    cWorldItem* item = run.ctx.required;
    if (item == nullptr) return 1;
    static const cMaxDurabilityTexts texts = {"You can't increase durability of %s !",
                                              "Your %s appears to be not resistant as before!",
                                              "Your %s was too old and it has been destroyed!"};
    TriggerChangeMaxDurability(run, item, run.ctx.requiredName, amount, chance, texts);
    return 1;
}

// Where an IADD places what it makes; false for the backpack. `onMap` is
// false for a place off the plane's map, where nothing may be made.
bool IaddPlace(const TriggerRun& run, int32_t placement, int32_t x, int32_t y, int32_t z, bool& onMap) {
    const cCharacter* ch = run.player;
    onMap = true;
    // Summed unwrapped, so a height past a byte is refused, not folded.
    int64_t px = 0, py = 0, pz = ch->pos.z;
    switch (placement) {
        case 0: {
            // The low three bits of the direction pick one of the eight neighbouring tiles, the
            // one the character faces.
            int32_t sx = ch->pos.x, sy = ch->pos.y;
            StepXY(ch->dir & 7, sx, sy);
            px = sx;
            py = sy;
            break;
        }
        case 2:
            px = x;
            py = y;
            pz = z;
            break;
        case 3:
            px = static_cast<int64_t>(ch->pos.x) + x;
            py = static_cast<int64_t>(ch->pos.y) + y;
            // The offset's height is taken as a signed byte, so 251 means -5: from height 10 the
            // item lands at 5. Placement 2 keeps its z as written.
            pz = static_cast<int64_t>(ch->pos.z) + static_cast<int8_t>(z);
            break;
        default:
            // The backpack; a character without one gets it at its feet.
            triggerPlaceX = ch->pos.x;
            triggerPlaceY = ch->pos.y;
            triggerPlaceZ = ch->pos.z;
            return false;
    }
    onMap = TriggerPlaceOnMap(run, ch->pos.plane, px, py, pz);
    // A refused place leaves the triggerPlace globals alone, which is why the caller has to look
    // at onMap before it makes anything.
    if (!onMap) return true;
    triggerPlaceX = static_cast<int32_t>(px);
    triggerPlaceY = static_cast<int32_t>(py);
    triggerPlaceZ = static_cast<int8_t>(pz);
    return true;
}

// Makes the item in three stages: IaddPlace leaves the position in the triggerPlace globals,
// SpawnScriptItem makes the item while the trigger script is closed, and the result is then
// coloured and put into the backpack or onto the map.
int32_t Iadd(TriggerRun& run) {
    SplitTriggerValue(run);
    const int32_t number = TokenInt(0);
    const int32_t placement = TokenInt(1);
    const int32_t x = TokenInt(2), y = TokenInt(3), z = TokenInt(4);
    if (number == 0) {
        SysMessage(run.slot, "Contact GM: Invalid Item Nr in IADD");
        return 1;
    }
    if (placement < 0 || placement > 3) {
        SysMessage(run.slot, "Contact GM: Invalid IADD Type");
        return 1;
    }
    bool onMap = true;
    const bool placed = IaddPlace(run, placement, x, y, z, onMap);
    if (!onMap) {
        triggerPlaceX = triggerPlaceY = 0;
        triggerPlaceZ = 0;
        // Forgets the item of an earlier creating command, so later lines cannot change that one
        // in place of the item refused here.
        run.ctx.last = nullptr;
        return 1;
    }
    // Null for a place on the map and also for a character without a backpack; both then take the
    // map branch below.
    cWorldItem* pack = placed ? nullptr : run.player->GetBackpack();
    const long at = LeaveTriggerScript(run);
    cWorldItem* item = itemManager != nullptr ? itemManager->SpawnScriptItem(run.slot, number, pack != nullptr) : nullptr;
    // Cleared right after the spawn, so the position does not linger for a later creation.
    triggerPlaceX = triggerPlaceY = 0;
    triggerPlaceZ = 0;
    if (item != nullptr) {
        // The flag is -1 until MEMCOLOR remembers a colour, so colour 0 can be remembered too.
        if (run.ctx.colourFlag >= 0) item->SetColor(run.ctx.colour);
        if (pack != nullptr) {
            pack->AddItem(item, -1, -1, true);
            Weight.CalcCharWeight(run.player);
            StatusWindow(run.slot, run.player, 1);
        } else {
            item->pos.plane = run.player->pos.plane;
            item->Refresh();
        }
    }
    ReturnToTriggerScript(run, at, true);
    run.ctx.last = item;
    return 1;
}

int32_t IfRace(TriggerRun& run) {
    // A number from 0 up demands that race, a negative one shuts it out: 2 passes race 2 only, -2
    // passes all but race 2. The 64-bit type keeps the negation from overflowing.
    const int64_t n = static_cast<int32_t>(strtol(run.value, nullptr, 10));
    const bool pass = n >= 0 ? run.player->race == n : run.player->race != -n;
    if (pass) return 1;
    return Said(run, run.ctx.failureText[0] != 0 ? run.ctx.failureText : "Your race have never been able to do that.");
}

int32_t Need(TriggerRun& run) {
    if (cWorldItem* found = FindInPack(run, run.value)) {
        run.ctx.need = found;
        // The name is copied because messages may still need it after the item has been used up.
        TriggerItemName(found, run.ctx.needName, sizeof run.ctx.needName);
    }
    if (run.ctx.need != nullptr) return 1;
    return Said(run, run.ctx.failureText[0] != 0 ? run.ctx.failureText
                                                 : "You don't have the neccessary supplies to do that.");
}

// Tests the character's last used item, not the backpack. The noted name is the one EVDUR,
// EVMAXDUR and REQCOLOR put into their messages.
int32_t Req(TriggerRun& run) {
    cWorldItem* tool = run.ctx.required;
    if (tool != nullptr && !tool->deleted && TriggerListMatches(tool, run.value)) {
        TriggerItemName(tool, run.ctx.requiredName, sizeof run.ctx.requiredName);
        return 1;
    }
    return Said(run, "That didn't seem to work.");
}

int32_t UseUp(TriggerRun& run) {
    // The list is searched only when no material is remembered; otherwise the item found earlier
    // is used, whatever this line names.
    if (run.ctx.need == nullptr) run.ctx.need = FindInPack(run, run.value);
    cWorldItem* need = run.ctx.need;
    if (need == nullptr) return Said(run, "It appears as though you have insufficient supplies to make that with.");
    // Read before the reduction, which changes the amount. A pile of 5 drops to 4 and stays
    // remembered for the next USEUP; a single item is forgotten.
    const bool last = need->amount <= 1;
    need->ReduceAmount(1);
    if (last || need->deleted) {
        // Tool and material can be the same item, so both pointers have to go once it is used up.
        if (run.ctx.required == need) run.ctx.required = nullptr;
        run.ctx.need = nullptr;
    }
    return 1;
}

int32_t TpLoadGump(TriggerRun& run) {
    if (SpellManager != nullptr) SpellManager->ShowTithingGump(run.player);
    return 1;
}

}  // namespace

// The tokenizer's state is global and works directly on the run's value, so a later split replaces
// these tokens; handlers read them at once.
int32_t SplitTriggerValue(TriggerRun& run) {
    tokeninput = run.value;
    TokenizeCommand();
    return tokencount;
}

bool TriggerListHasId(uint16_t id, const char* list) {
    if (list == nullptr) return false;
    char needle[16];
    // Sign extension shows in the text: 0x0f9d gives "xf9d", but 0x9000 gives "xffff9000". The
    // digits are lower case and the search minds case, so lists must be written the same way.
    snprintf(needle, sizeof needle, "x%x", static_cast<unsigned>(static_cast<int32_t>(static_cast<int16_t>(id))));
    const size_t n = strlen(needle);
    // A hit followed by another hex digit is part of a longer id: "xf9" is found in "xf9d" but
    // rejected, and the search resumes one character on. The end of the list counts as a proper
    // end of the id.
    for (const char* at = strstr(list, needle); at != nullptr; at = strstr(at + 1, needle))
        if (!isxdigit(static_cast<unsigned char>(at[n]))) return true;
    return false;
}

bool TriggerListMatches(const cWorldItem* item, const char* list) {
    return item != nullptr && TriggerListHasId(item->GetId(), list);
}

// Keywords must match exactly, case included. 0 leaves the line for another table to handle.
int32_t TriggerExtraCommand(TriggerRun& run) {
    if (Is(run, "ADVANCE")) return Advance(run);
    if (Is(run, "BOLT")) return Bolt(run);
    if (Is(run, "EVDUR")) return EvDur(run);
    if (Is(run, "EVMAXDUR")) return EvMaxDur(run);
    if (Is(run, "IADD")) return Iadd(run);
    if (Is(run, "IFRACE")) return IfRace(run);
    if (Is(run, "NEED")) return Need(run);
    if (Is(run, "REQ")) return Req(run);
    if (Is(run, "TPLOADGUMP")) return TpLoadGump(run);
    if (Is(run, "USEUP")) return UseUp(run);
    return 0;
}
