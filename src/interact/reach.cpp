/*
 * Decides whether a character can get at an item, answering null for yes or the refusal text.
 * ItemReachRefusal climbs the container chain and then tests the outermost object against the
 * user's position. Bank boxes have a separate test with one record per connection:
 * NoteBankBoxOpened must fill it before BankReachRefusal lets a player without GM rights into a
 * box.
 */
#include "interact/reach.h"

#include "core/globalstate.h"
#include "map/lineofsight.h"
#include "net/entries.h"
#include "world/chars.h"
#include "server/range.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Bounds both climbs, so containers that hold each other in a circle cannot loop forever.
constexpr int32_t kChainDepth = 50;

bool OnGround(const cWorldItem* item) { return item->contSerial < 0 || item->contSerial == 0; }
// Serials from 0x40000000 up are items; a positive one below that is a character wearing or
// carrying the item.
bool InsideItem(const cWorldItem* item) { return item->contSerial >= 0x40000000; }
bool WornBankBox(const cWorldItem* item) {
    return item->layer == 29 && item->contSerial != -1 && item->contSerial < 0x40000000;
}
bool KnownSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

}  // namespace

bool SecuredAgainst(const cCharacter* user, const cWorldItem* item) {
    // Both the 0x04 bit and `secureIt` are needed; either alone secures nothing.
    if ((item->movable & 0x04) == 0 || item->secureIt != 1) return false;
    return !user->IsOwnerOf(item) && !laterEntries.isOwnerAccount(item, user) && !user->HasGMRights();
}

const char* ItemReachRefusal(const cCharacter* user, cWorldItem* item, int32_t range, bool ignoreDistance) {
    if (user == nullptr || item == nullptr) return "That is too far away.";
    if (user->HasGMRights()) return nullptr;
    // Up the chain of containers: each one must let its contents be reached.
    cWorldItem* outer = item;
    // Only the holders are tested, not the item itself, so a locked chest can be reached while its
    // contents cannot.
    for (int32_t depth = 0; InsideItem(outer); ++depth) {
        cWorldItem* holder = FindItemBySerial(outer->contSerial);
        if (holder == nullptr || depth >= kChainDepth) return "That is too far away.";
        if (holder->type == 8 || holder->type == 64) return "This item is locked.";
        if (SecuredAgainst(user, holder)) return "That is a secured chest!";
        outer = holder;
    }
    // Carried or worn: the wearer's rules decide.
    if (!OnGround(outer)) return nullptr;
    if (outer->pos.plane != user->pos.plane) return "That is too far away.";
    if (!ignoreDistance) {
        if (!user->WithinDistance(outer, range)) return "That is too far away.";
        // Both limits are inclusive: a user at height 0 reaches from -10 to 20.
        if (outer->pos.z > user->pos.z + kReachAbove || outer->pos.z < user->pos.z - kReachBelow)
            return "That is too far away.";
    }
    if (!SightWalk(user->pos, outer->pos, outer)) return "You can't see that.";
    return nullptr;
}

cWorldItem* EnclosingBankBox(cWorldItem* item) {
    for (int32_t depth = 0; item != nullptr && depth <= kChainDepth; ++depth) {
        if (WornBankBox(item)) return item;
        if (!InsideItem(item)) return nullptr;
        item = FindItemBySerial(item->contSerial);
    }
    return nullptr;
}

void NoteBankBoxOpened(int32_t slot, const cWorldItem* box) {
    if (!KnownSlot(slot) || box == nullptr || charManager == nullptr) return;
    const cCharacter* ch = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (ch == nullptr) return;
    // One record per slot, so opening another box replaces the earlier one.
    BankOpenRecord& record = bankOpen[static_cast<uint32_t>(slot)];
    record.box = box->serial;
    record.character = ch->serial;
    record.x = ch->pos.x;
    record.y = ch->pos.y;
    record.plane = ch->pos.plane;
}

const char* BankReachRefusal(int32_t slot, cWorldItem* item) {
    constexpr const char* kTooFar = "That is too far away.";
    if (!KnownSlot(slot) || item == nullptr || charManager == nullptr) return kTooFar;
    const cCharacter* ch = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (ch == nullptr) return kTooFar;
    if (ch->HasGMRights()) return nullptr;
    const cWorldItem* box = EnclosingBankBox(item);
    if (box == nullptr) return nullptr;
    BankOpenRecord& record = bankOpen[static_cast<uint32_t>(slot)];
    // The character is compared too, so a record left by another character on this slot does not
    // count.
    if (record.box != box->serial || record.character != ch->serial) return kTooFar;
    if (record.plane != ch->pos.plane || !InRange(record.x, record.y, ch->pos.x, ch->pos.y, kBankOpenRange)) {
        // Clearing the record means that walking back is not enough; the box must be opened again.
        record = BankOpenRecord{};
        return kTooFar;
    }
    return nullptr;
}
