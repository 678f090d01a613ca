#include "gm/targeting.h"

#include <cstring>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/scripts.h"
#include "gm/itemtargets.h"
#include "gm/targethandlers.h"
#include "net/SndPkg.h"
#include "net/entries.h"
#include "net/packetbuilder.h"
#include "net/prompts.h"
#include "net/tradewindows.h"
#include "server/housekeeping.h"
#include "server/range.h"
#include "society/houseentries.h"
#include "society/houses.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

cTargets* targetManager = nullptr;

namespace {

constexpr int32_t kItemSerialBase = 0x40000000;

TargetCallback callbacks[kTargetNumbers];
bool seesCancel[kTargetNumbers];
bool callbacksSet = false;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }
uint16_t Read16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

// A number whose callback is built by later work.
void NotYet(const TargetContext& t) { SysMessage(t.slot, "That is not available yet."); }

template <typename Handler>
void ByHandler(const TargetContext& t) {
    Handler handler(t.slot);
    handler.Acquire();
}

void SetType(const TargetContext& t) {
    if (t.item != nullptr) t.item->type = addx[S(t.slot)];
}

template <uint8_t Layer>
void DeleteLayer(const TargetContext& t) {
    if (t.character != nullptr) DeleteLayerItems(t.character, Layer);
}

void SetFont(const TargetContext& t) {
    if (t.character != nullptr) t.character->font = addid1[S(t.slot)];
}

void Freeze(const TargetContext& t) {
    // Taken over from a cast in progress, so its end leaves the freeze.
    if (t.character != nullptr) t.character->Freeze();
}

void Unfreeze(const TargetContext& t) {
    if (t.character != nullptr) t.character->priv2 = static_cast<uint8_t>(t.character->priv2 & ~0x02);
}

void SetTitle(const TargetContext& t) {
    if (t.character == nullptr) return;
    const char* text = commandtext[S(t.slot)];
    if (!AcceptStaffText(t.slot, text)) return;
    CopyBounded(t.character->title, sizeof t.character->title, text);
}

void PoisonFirstStep(const TargetContext& t) { TargetCursor(t.slot, 156, "What item do you want to poison?"); }

void Nothing(const TargetContext&) {}

// A player who has left (no connection, no delayed logout) is not there to
// be acted on, nor is what he wears or carries: his serial may still be
// known to any client that once saw him.
bool InWorld(const cCharacter* c) { return c->npc != 0 || c->GetSocket() != -1; }

constexpr int16_t kCarrierDepth = 50;

bool CarriedByAbsent(cWorldItem* item) {
    const cCharacter* carrier = GetPackOwner(item, kCarrierDepth);
    return carrier != nullptr && !InWorld(carrier);
}

// Every number that has a case, as ranges.
constexpr int16_t kCaseRanges[][2] = {
    {0, 57},    {59, 72},   {75, 82},   {86, 90},   {100, 101}, {105, 124}, {126, 136}, {150, 156},
    {160, 160}, {162, 162}, {164, 167}, {170, 181}, {183, 186}, {198, 207}, {209, 210}, {212, 215},
    {220, 221}, {223, 237}, {240, 240}, {245, 245}, {247, 247}, {249, 255}, {259, 262}, {299, 302},
    {350, 351},
};

}  // namespace

void ResetTargetCallbacks() {
    callbacksSet = true;
    for (TargetCallback& c : callbacks) c = nullptr;
    for (bool& c : seesCancel) c = false;
    for (const auto& range : kCaseRanges)
        for (int32_t n = range[0]; n <= range[1]; ++n) callbacks[n] = NotYet;
    callbacks[1] = ByHandler<cRenameTarget>;
    callbacks[3] = ByHandler<cRemoveTarget>;
    callbacks[5] = ByHandler<cSetZTarget>;
    callbacks[6] = SetType;
    callbacks[16] = DeleteLayer<11>;
    callbacks[17] = DeleteLayer<16>;
    callbacks[18] = DeleteLayer<21>;
    callbacks[19] = SetFont;
    callbacks[22] = ByHandler<cBoltTarget>;
    callbacks[23] = ByHandler<cSetAmountTarget>;
    callbacks[34] = Freeze;
    callbacks[35] = Unfreeze;
    callbacks[47] = SetTitle;
    callbacks[155] = PoisonFirstStep;
    callbacks[235] = Nothing;
    callbacks[260] = ByHandler<cAddZTarget>;
    // Item use targets (itemtargets.cpp).
    callbacks[4] = cTargets::DyeTarget;
    callbacks[24] = UseTarget;
    callbacks[32] = cTargets::DyeTubTarget;
    callbacks[71] = EmptyContainerTarget;
    callbacks[72] = FillContainerTarget;
    callbacks[75] = cTargets::IdentifyTarget;
    callbacks[76] = ToolTarget;
    callbacks[86] = cTargets::BladeTarget;
    callbacks[170] = cTargets::CannonTarget;
    callbacks[204] = cTargets::TriggerItemTarget;
    callbacks[207] = ThrowItemTarget;
    callbacks[249] = cTargets::UnglowTarget;
    callbacks[255] = cTargets::GlowTarget;
}

void SetTargetCallback(int32_t number, TargetCallback callback) {
    if (!callbacksSet) ResetTargetCallbacks();
    if (number < 0 || number >= kTargetNumbers || callbacks[number] == nullptr || callback == nullptr) {
        LOG('E', "target number %i has no case to fill\n", number);
        return;
    }
    callbacks[number] = callback;
}

void SetCancelledTargetCallback(int32_t number, bool sees) {
    if (!callbacksSet) ResetTargetCallbacks();
    if (number >= 0 && number < kTargetNumbers) seesCancel[number] = sees;
}

bool HasTargetCase(int32_t number) {
    if (!callbacksSet) ResetTargetCallbacks();
    return number >= 0 && number < kTargetNumbers && callbacks[number] != nullptr;
}

void RunTargetCallback(int32_t number, const TargetContext& target) {
    if (HasTargetCase(number)) callbacks[number](target);
}

void cTargets::multitarget(int32_t slot) {
    const uint32_t s = S(slot);
    targetok[s] = 0;
    // The answer to a placement cursor goes to the build, cancelled or not.
    if (targetNumber[s] == kPlacementTarget) {
        houseEntries.placeHouseAtTarget(slot, addx[s]);
        return;
    }
    const uint8_t* p = buffer[s].Data();
    TargetContext t{};
    t.slot = slot;
    // The dispatcher let the reply through only under the number this
    // connection was sent; that number is the one acted on.
    t.reply.number = static_cast<int16_t>(targetNumber[s]);
    t.reply.serial = static_cast<int32_t>(ReadU32BE(p + 7));
    t.reply.x = Read16(p + 11);
    t.reply.y = Read16(p + 13);
    t.reply.z = static_cast<int8_t>(p[16]);
    t.reply.model = Read16(p + 17);
    const bool cancelled = t.reply.x == 0xFFFF && t.reply.y == 0xFFFF && t.reply.serial == 0 && t.reply.model == 0;
    const int32_t number = t.reply.number;
    t.replier = charManager != nullptr ? charManager->GetChar(currchar[s]) : nullptr;
    // The trigger number of a trigger cursor lives only as long as the cursor.
    if (t.replier != nullptr && t.reply.number == 204) {
        t.trigger = t.replier->targetTrigger;
        t.replier->targetTrigger = 0;
    }
    if (cancelled && !(HasTargetCase(number) && seesCancel[number])) return;

    if (t.replier == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[s]);
        return;
    }
    if (cancelled) {
        callbacks[number](t);
        return;
    }
    if (t.replier->dead && !t.replier->HasGMRights()) {
        SysMessage(slot, "You can't target while you are dead");
        return;
    }
    if (t.reply.serial >= kItemSerialBase) {
        t.item = FindItemBySerial(t.reply.serial);
        // Answered as a missing item, for every number.
        if (t.item != nullptr && CarriedByAbsent(t.item)) return;
        // An offer stays as both parties last accepted it: no tool, skill or
        // spell of a player acts on anything in a trade, whoever's half.
        if (t.item != nullptr && !t.replier->HasGMRights() && TradeHalfOf(t.item) != nullptr) {
            SysMessage(slot, "You cannot use that while it is offered in a trade.");
            return;
        }
    } else {
        t.character = FindCharBySerial(t.reply.serial);
        if (t.character != nullptr && t.character->stableMaster != 0) return;
        // Answered as a missing character; a ground target (serial 0) stays one.
        if (t.character != nullptr && t.reply.serial != 0 && !InWorld(t.character)) return;
    }
    const int32_t replierIndex = t.replier->GetIndex();
    t.location = cCoord(t.reply.x, t.reply.y, t.reply.z, t.replier->pos.plane);

    if (HasTargetCase(number)) {
        callbacks[number](t);
    } else if (number >= 256 && number <= 258) {
        SysMessage(slot, "That command is not supported.");
    } else {
        LOG('E', "Fallout of switch statement, multitarget(), value=(%i)\n", number);
    }
    // Found again by its index: a callback that makes characters may move the table.
    cCharacter* replier = charManager->GetChar(replierIndex);
    if (replier != nullptr) replier->lastTargetSerial = t.reply.serial;
}

void InstallTargetHandlers() {
    if (targetManager == nullptr) targetManager = new cTargets();
    laterEntries.multitarget = [](int32_t slot) { targetManager->multitarget(slot); };
}
