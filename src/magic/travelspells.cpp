// Recall, Mark and Gate Travel on recall runes and rune books, the pairs of
// moongates, and the staff commands that do the same without a spell.
#include <cstdio>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "gm/targeting.h"
#include "interact/reach.h"
#include "magic/magic.h"
#include "map/lineofsight.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/statuspackets.h"
#include "server/housekeeping.h"
#include "server/lighttime.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/weight.h"

namespace {

// These two are values of an item's type field, not tile ids: TravelSpell compares them with
// item->type to tell a single rune from a book of runes.
constexpr int32_t kRune = 50;
constexpr int32_t kRuneBook = 70;
constexpr int16_t kContainerDepth = 50;
constexpr int32_t kUseRange = 2;
constexpr int32_t kInsideLimit = 66666;
constexpr const char* kNotARune = "That item is not a recall rune.";
constexpr const char* kUnmarked = "That rune has not been marked yet!";

// Index of the coordinate pair in gatex, gatey and gatez that the next opening will overwrite. It
// stays within 0..99, because OpenMoongates indexes those arrays with it unchecked.
int32_t nextGate = 0;

// One coordinate above 200 is enough: 201, 0 counts as marked, while 200, 200 does not.
bool Marked(const cWorldItem* rune) { return rune->morex > 200 || rune->morey > 200; }

// A player's rune must be his own to carry or within his hand's reach; a
// rune in another's pack or in a bank box does not serve.
bool InHand(int32_t slot, const cCharacter* caster, cWorldItem* item) {
    // The bank test has to come before the plain owner test. Otherwise an item in the caster's own
    // bank box would pass on ownership alone, without BankReachRefusal being asked. A null refusal
    // means the item can be reached.
    const cCharacter* owner = GetPackOwner(item, kContainerDepth);
    if (EnclosingBankBox(item) != nullptr) return owner == caster && BankReachRefusal(slot, item) == nullptr;
    if (owner != nullptr) return owner == caster;
    return ItemReachRefusal(caster, item, kUseRange) == nullptr;
}

// The book's default rune: its MOREX-th item directly inside it.
cWorldItem* DefaultRune(const cWorldItem* book) {
    // The count starts at 1, so a MOREX of 3 returns the third item met. A book holding fewer
    // items than that gives null, which the caller reports as not being a rune.
    int32_t cursor = 0;
    int32_t n = 0;
    for (cWorldItem* inside = book->NextInside(cursor); inside != nullptr && n < kInsideLimit;
         inside = book->NextInside(cursor))
        if (++n == book->morex) return inside;
    return nullptr;
}

cCharacter* SlotCharacter(int32_t slot) {
    if (slot < 0 || charManager == nullptr) return nullptr;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* c = charManager->GetChar(index);
    if (c == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return c;
}

// Writes the same fields that Marked tests and that recall and gate read as the destination. The
// plane is not stored, and an earlier mark is overwritten.
void MarkRune(cCharacter* caster, cWorldItem* rune) {
    rune->morex = caster->pos.x;
    rune->morey = caster->pos.y;
    rune->morez = caster->pos.z;
}

}  // namespace

// Both ends share one gate number, which ties the two items to the same coordinate pair. End 0 is
// the caster's position and end 1 the rune's, and both are stored first because the loop below
// places the items from them.
void OpenMoongates(cCharacter* caster, const cWorldItem* rune) {
    if (caster == nullptr || rune == nullptr || itemManager == nullptr) return;
    const uint32_t gate = static_cast<uint32_t>(nextGate);
    gatex[gate][0] = caster->pos.x;
    gatey[gate][0] = caster->pos.y;
    gatez[gate][0] = caster->pos.z;
    gatex[gate][1] = rune->morex;
    gatey[gate][1] = rune->morey;
    gatez[gate][1] = static_cast<int8_t>(rune->morez);
    const int32_t casterIndex = caster->index;
    const uint8_t plane = caster->pos.plane;
    for (uint32_t end = 0; end < 2; ++end) {
        cWorldItem* moongate = itemManager->SpawnItemForCharIndex(casterIndex, 1, "#", false, 0x0F6C, 0, false);
        // A failed spawn skips only that end; the other is still made and the gate number is still
        // used up.
        if (moongate == nullptr) continue;
        moongate->type = end == 0 ? 51 : 52;
        moongate->pos.plane = plane;
        moongate->MoveTo(gatex[gate][end], gatey[gate][end], gatez[gate][end]);
        // A GATETIMER of 30 puts the timer 30000 beyond the current servertime.
        moongate->spawnTimer = servertime + static_cast<uint32_t>(srvParms.GATETIMER) * 1000u;
        moongate->gateLink = static_cast<int32_t>(gate);
        moongate->dir = 1;
        SendItemToAllClients(moongate);
    }
    // After 99 the numbering starts again at 0, so the hundred most recent pairs keep their
    // coordinates and an older one is overwritten.
    nextGate = nextGate >= 99 ? 0 : nextGate + 1;
}

int32_t NextGateNumber() { return nextGate; }
void SetNextGateNumber(int32_t n) { nextGate = n >= 0 && n <= 99 ? n : 0; }

// Returns true only when the spell took effect. A serial of 0 or more names the item directly; a
// negative one means it is read from the target packet in the slot's buffer. Privileged casts skip
// the reach, sight and weight tests but still need a rune, and a marked one for 32 and 52.
bool cMagic::TravelSpell(int32_t slot, cCharacter* caster, int32_t n, bool privileged, int32_t serial) {
    cWorldItem* item = serial >= 0 ? FindItemBySerial(serial)
                                   : FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (item == nullptr || (!privileged && !InHand(slot, caster, item))) {
        SysMessage(slot, "Not a valid target on item!");
        return false;
    }
    // Only an item outside every container needs a clear line; one in a pack has already passed
    // InHand.
    if (!privileged && item->contSerial == -1 && !LineOfSight(slot, caster->pos, item->pos, 0)) return false;
    if (item->type == kRuneBook) {
        if (item->morex == 0) {
            SysMessage(slot, "No default location set in runebook!");
            return false;
        }
        // Mark (45) never reaches into a book: the null makes it refuse, while recall (32) and
        // gate (52) go on with the default rune.
        cWorldItem* rune = n == 45 ? nullptr : DefaultRune(item);
        if (rune == nullptr) {
            SysMessage(slot, kNotARune);
            return false;
        }
        item = rune;
    }
    if (item->type != kRune) {
        SysMessage(slot, kNotARune);
        return false;
    }
    // Sound and effect come before the checks of each spell, so an unmarked rune or an overloaded
    // caster still produces them.
    PlaySpellSound(caster, n);
    SpellEffect(caster, n);
    switch (n) {
    case 32:
        if (!Marked(item)) {
            SysMessage(slot, kUnmarked);
            return false;
        }
        if (!privileged && Weight.DrainIfOverloaded(caster)) {
            SysMessage(slot, "You are too heavy to do that!");
            SysMessage(slot, "You feel drained from the attempt.");
            StatusWindow(slot, caster, 0);
            return false;
        }
        // Played before the move, while pos is still the place being left; the SpellEffect after
        // MoveTo shows at the destination.
        EffectAtLocation(caster, 32, caster->pos.x, caster->pos.y, caster->pos.z);
        caster->MoveTo(item->morex, item->morey, item->morez, true);
        SpellEffect(caster, n);
        SysMessage(slot, "You have recalled from the rune.");
        return true;
    case 45: {
        MarkRune(caster, item);
        SysMessage(slot, "Recall rune marked.");
        const uint8_t where = FindRegion(caster->pos.x, caster->pos.y);
        // Cut to the name field.
        char named[sizeof region[where].name + 16];
        // The 16 spare bytes hold the ten characters around the region name, so the text is
        // shortened only when copied into the item's name.
        snprintf(named, sizeof named, "Rune to: %s.", region[where].name);
        CopyBounded(item->name, sizeof item->name, named);
        EffectAtLocation(caster, 45, caster->pos.x, caster->pos.y, caster->pos.z);
        return true;
    }
    case 52:
        if (!Marked(item)) {
            SysMessage(slot, kUnmarked);
            return false;
        }
        OpenMoongates(caster, item);
        return true;
    default: return false;
    }
}

// The staff form tests neither item type, reach, sight nor weight, and plays no effects; the mark
// is its only condition.
void cMagic::RecallTarget(int32_t slot) {
    cCharacter* user = SlotCharacter(slot);
    if (user == nullptr) return;
    cWorldItem* rune = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (rune == nullptr) {
        SysMessage(slot, "Not a valid recall target");
        return;
    }
    if (!Marked(rune)) {
        SysMessage(slot, kUnmarked);
        return;
    }
    user->MoveTo(rune->morex, rune->morey, rune->morez, true);
    SysMessage(slot, "You have recalled from the rune.");
}

// Unlike spell 45, this leaves the rune's name as it was.
void cMagic::MarkTarget(int32_t slot) {
    cCharacter* user = SlotCharacter(slot);
    if (user == nullptr) return;
    cWorldItem* rune = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (rune == nullptr) {
        SysMessage(slot, "Not a valid mark target");
        return;
    }
    MarkRune(user, rune);
    SysMessage(slot, "Recall rune marked.");
}

// Takes its number from the same sequence as the spell, so staff gates also advance nextGate.
void cMagic::GateTarget(int32_t slot) {
    cCharacter* user = SlotCharacter(slot);
    if (user == nullptr) return;
    cWorldItem* rune = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (rune == nullptr) {
        SysMessage(slot, "Not a valid gate target");
        return;
    }
    if (!Marked(rune)) {
        SysMessage(slot, kUnmarked);
        return;
    }
    OpenMoongates(user, rune);
}

void cMagic::HealTarget(int32_t slot) {
    cCharacter* user = SlotCharacter(slot);
    if (user == nullptr) return;
    cCharacter* target = FindCharBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (target == nullptr) {
        SysMessage(slot, "Not a valid heal target");
        return;
    }
    PlaySpellSound(user, 4);
    SpellEffect(target, 4);
    // Hit points are restored before the status bar update, so that the bar carries the new value.
    target->SetFullHp();
    UpdateStatBar(target, 0);
}
