/*
 * These target callbacks let players use keys and manage houses: transfer, eject, ban, befriend,
 * lock down, secure and release. The object that raised the cursor is remembered as a serial in
 * the slot's addid bytes, and it is looked up again when the reply comes, because it may have
 * vanished or changed owner meanwhile. The register callbacks share ManagedHouse for that check.
 * Locking down, securing and releasing instead find the house from where the item lies. Limits are
 * checked by counting items on the spot, so there is no stored tally to keep in step.
 */
#include "gm/housetargets.h"

#include <cstdio>
#include <string>

#include "core/globalstate.h"
#include "interact/reach.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/itempackets.h"
#include "server/range.h"
#include "society/boats.h"
#include "society/houseentries.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/spawner.h"
#include "world/worldhooks.h"

namespace {

// Upper bound on the steps of an area walk, so that the loop ends even if the iterator keeps
// returning items.
constexpr int32_t kAreaWalkLimit = 66665;
// Limits how many nested containers are climbed in search of the outermost one or the carrier.
constexpr int32_t kContainerDepth = 50;
constexpr int32_t kKeyReach = 2;
constexpr int32_t kTinkering = 37;
constexpr uint8_t kLockedDown = 0x04;
constexpr uint16_t kRenamePrompt = 6;

// Types 12 and 13 are a door unlocked and locked; UseFittingKey swaps them.
bool IsDoorOrSign(const cWorldItem* item) { return item->type == 12 || item->type == 13 || item->type == 203; }
bool LockedDown(const cWorldItem* item) { return (item->movable & kLockedDown) != 0; }

// The result is cut to 511 characters. Text arguments must be C strings, as they pass through
// snprintf.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[512];
    snprintf(text, sizeof text, format, args...);
    return text;
}

// The house the gump stored for the slot, while the replier may still
// manage it.
cWorldItem* ManagedHouse(const TargetContext& t) {
    // Null covers both a house that is gone and a replier without rights, so callers need only one
    // test. The replier himself must not be null.
    cWorldItem* house = FindItemBySerial(GetAddIdSerial(t.slot));
    if (house == nullptr) return nullptr;
    if (!t.replier->IsOwnerOf(house) && !t.replier->HasGMRights()) return nullptr;
    return house;
}

// The house covering where the item lies: on the ground, or in a container
// standing on the ground. Carried things lie in no house.
cWorldItem* HouseOfItem(cWorldItem* item) {
    // The outermost container's position is used because an item inside a container holds a
    // position within that container, not on the map. A contSerial other than -1 means the
    // outermost object is itself held by something, such as a character.
    cWorldItem* outer = GetOutermostContainer(item, kContainerDepth);
    if (outer == nullptr || outer->contSerial != -1) return nullptr;
    return FindHouseAt(outer->pos);
}

// Items near the house, locked down by the character, inside its rectangle;
// with `securedOnly` only the secured ones.
int32_t CountLockedDown(const cWorldItem* house, const cCharacter* owner, bool securedOnly) {
    cRect rect;
    GetHouseRect(house, rect);
    cAreaItemIterator near(house->pos);
    int32_t count = 0;
    for (int32_t n = 0; n < kAreaWalkLimit; ++n) {
        const cWorldItem* item = near.Next();
        if (item == nullptr) break;
        // The walk around the house position can reach beyond its walls, so each item is also
        // tested against the rectangle.
        if (!owner->IsOwnerOf(item) || !LockedDown(item) || !rect.Contains(item->pos.x, item->pos.y)) continue;
        // Secured chests are locked down too and count in both totals: 3 secured chests and 10
        // other items give 13 without securedOnly and 3 with it.
        if (securedOnly && item->secureIt != 1) continue;
        ++count;
    }
    return count;
}

// What the steps common to locking down and securing refuse, or null.
const char* LockDownRefusal(const cWorldItem* item) {
    // Must come first, since the tests below read the item.
    if (item == nullptr) return "Invalid item!";
    if (GetFieldItemKind(item) != 0) return "you cannot lock this down!";
    if (IsDoorOrSign(item)) return "You cant lockdown doors or signs!";
    return nullptr;
}

// Null when a key may be used on the item, else what the replier is told:
// the item must be near and in reach, or carried by the replier himself.
const char* KeyReachRefusal(const cCharacter* user, cWorldItem* item) {
    // Staff may use a key at any distance.
    if (user->HasGMRights()) return nullptr;
    // A thing carried by someone else is refused however close that person stands; the distance
    // test alone would let it through.
    const cCharacter* carrier = GetPackOwner(item, kContainerDepth);
    if (carrier != nullptr && carrier != user) return "That is too far away.";
    return ItemReachRefusal(user, item, kKeyReach);
}

void CopyKey(const TargetContext& t, cWorldItem* blank, int32_t keyValue) {
    // Checked before the skill roll, so that the blank is not used up when no roll can be made.
    if (worldHooks.checkSkill == nullptr) {
        SysMessage(t.slot, "That is not available yet.");
        return;
    }
    if (t.replier->CheckSkill(kTinkering, 400, 1000)) {
        // A nonzero value also ends the key's life as a blank, since KeyTarget copies only onto
        // keys whose value is 0.
        blank->SetMore(static_cast<uint32_t>(keyValue));
        SysMessage(t.slot, "You copy the key.");
    } else {
        SysMessage(t.slot, "You fail and destroy the key blank.");
        // The blank is gone after this, so the caller must not use it again; KeyTarget returns at
        // once.
        itemManager->DeleteItem(blank);
    }
}

// The key fits: lock, unlock or rename what it was used on.
void UseFittingKey(const TargetContext& t, cWorldItem* item) {
    const char* refusal = KeyReachRefusal(t.replier, item);
    const bool reached = refusal == nullptr;
    const int32_t type = item->type;
    // The refusal is worked out for every item but enforced only for containers, keys and doors.
    const bool needsReach = type == 1 || type == 63 || type == 7 || type == 8 || type == 64 || type == 12 || type == 13;
    if (needsReach && !reached) {
        SysMessage(t.slot, refusal);
        return;
    }
    switch (type) {
    case 1:
    case 63:
        // Locking turns type 1 into 8 and 63 into 64, and unlocking reverses it. The pairs must
        // stay matched, or a container would come back as the other kind.
        item->type = type == 1 ? 8 : 64;
        SysMessage(t.slot, "You lock the container.");
        RemoveItemFromView(item, true);
        // Whoever locks the container becomes its owner; unlocking sets the owner back to -1.
        item->SetOwnSerial(t.replier->serial);
        item->Refresh();
        return;
    case 7:
        // The name is not known yet: the prompt ties the item to the character's coming speech,
        // which supplies the text.
        t.replier->SetSpeechPrompt(kRenamePrompt, item);
        SysMessage(t.slot, "Enter new name for key.");
        return;
    case 8:
    case 64:
        item->type = type == 8 ? 1 : 63;
        SysMessage(t.slot, "You unlock the container.");
        item->SetOwnSerial(-1);
        item->Refresh();
        return;
    case 12:
        item->type = 13;
        SysMessage(t.slot, "You lock the door.");
        return;
    case 13:
        item->type = 12;
        SysMessage(t.slot, "You unlock the door.");
        return;
    default: break;
    }
    // Signs are recognised by their item id rather than their type, so they are tested after the
    // switch has let other types through.
    if (IsSignId(item->GetId())) {
        SysMessage(t.slot, "What do you wish the sign to say?");
        t.replier->SetSpeechPrompt(kRenamePrompt, item);
        return;
    }
    if (type == 117 && item->type2 == 3) {
        TogglePlank(item);
        item->Refresh();
    }
}

void Eject(const TargetContext& t, cWorldItem* house, cCharacter* target) {
    if (houseEntries.ejectFromHouse(house, target))
        SysMessage(t.slot, "Player ejected.");
    else
        SysMessage(t.slot, "That is not inside the house.");
}

void RegisterResult(int32_t slot, int32_t result) {
    // Callers handle result 1, the success, themselves. Of the rest, only 2 has its own message.
    if (result == 2)
        SysMessage(slot, "That player is already on a house register.");
    else
        SysMessage(slot, "That player is not on the property.");
}

}  // namespace

void KeyTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr) return;
    const int32_t keyValue = GetAddIdSerial(t.slot);
    // A first byte of 0xFF marks a master key, which passes the fit test below whatever value the
    // item holds.
    const bool master = addid1[static_cast<uint32_t>(t.slot)] == 0xFF;
    // A value of 0 means the item has no lock or is a blank key. Only a blank key goes on, to
    // become a copy of the key in use.
    if (item->GetMore() == 0) {
        if (item->type != kKeyType) return;
        cWorldItem* pack = t.replier->GetBackpack();
        // A blank in the user's own pack, at any depth Contains covers, needs no reach test.
        const bool inPack = pack != nullptr && pack->Contains(item);
        if (!inPack && KeyReachRefusal(t.replier, item) != nullptr) return;
        CopyKey(t, item, keyValue);
        return;
    }
    // The item has a value that differs from the key's. The messages tell apart a key already cut,
    // a thing without a lock and a lock of another key.
    if (static_cast<int32_t>(item->GetMore()) != keyValue && !master) {
        if (item->type == kKeyType)
            SysMessage(t.slot, "That key is not blank!");
        else if (item->more1 == 0)
            SysMessage(t.slot, "That does not have a lock.");
        else
            SysMessage(t.slot, "The key does not fit into that lock.");
        return;
    }
    UseFittingKey(t, item);
}

void TownhouseDeedTarget(const TargetContext& t) {
    houseEntries.useTownhouseDeed(t.slot, t.location);
}

void HouseTransferTarget(const TargetContext& t) {
    cCharacter* heir = t.character;
    if (heir == t.replier) {
        SysMessage(t.slot, "you already own this house!");
        return;
    }
    // The stored serial is the sign's, and the sign's more value holds the serial of its house.
    // Both must still exist.
    cWorldItem* sign = FindItemBySerial(GetAddIdSerial(t.slot));
    cWorldItem* house = sign != nullptr ? FindItemBySerial(static_cast<int32_t>(sign->GetMore())) : nullptr;
    // The heir has to be online, since he is given keys and told of the transfer.
    if (house == nullptr || heir == nullptr || heir->IsOnline() == 0) return;
    if (!t.replier->IsOwnerOf(sign) && !t.replier->IsOwnerOf(house) && !t.replier->HasGMRights()) return;

    // The old keys go before the new ones are made, so the deletion cannot take the heir's keys
    // with it.
    DeleteHouseKeys(house);
    sign->SetOwnSerial(heir->serial);
    house->SetOwnSerial(heir->serial);
    CreateHouseKeys(heir, house, house->GetId());

    // Locked-down items inside the house pass to the heir along with their contents. If they kept
    // the old owner, CountLockedDown would not count them against the heir's limit, and
    // ReleaseItemTarget would refuse to let him release them.
    cRect rect;
    GetHouseRect(house, rect);
    cAreaItemIterator near(house->pos);
    for (int32_t n = 0; n < kAreaWalkLimit; ++n) {
        cWorldItem* item = near.Next();
        if (item == nullptr) break;
        if (t.replier->IsOwnerOf(item) && LockedDown(item) && rect.Contains(item->pos.x, item->pos.y))
            item->SetOwnerRecursive(heir->serial);
    }

    SysMessage(t.slot, Format("You have transferred your house to %s.", heir->name).c_str());
    const int32_t heirSlot = heir->GetSocket();
    SysMessage(heirSlot, Format("%s has transferred the house to you.", t.replier->name).c_str());
    const std::string notice = Format("%s has transferred a house to %s.", t.replier->name, heir->name);
    cAllClients all;
    // Announces the transfer to every other connection; the two parties are skipped because they
    // have had their own message.
    for (cCharacter* c = all.First(); c != nullptr; c = all.Next())
        if (all.GetSlot() != t.slot && all.GetSlot() != heirSlot) SysMessage(all.GetSlot(), notice.c_str());
}

void HouseEjectTarget(const TargetContext& t) {
    // Tested before the house is looked up, so the replier gets this answer even without rights to
    // a house.
    if (t.character == t.replier) {
        SysMessage(t.slot, "Do you really want to do that?!");
        return;
    }
    cWorldItem* house = ManagedHouse(t);
    if (house == nullptr || t.character == nullptr) return;
    Eject(t, house, t.character);
}

void HouseBanTarget(const TargetContext& t) {
    cWorldItem* house = ManagedHouse(t);
    if (house == nullptr || t.character == nullptr || t.character == t.replier) return;
    const int32_t result = houseEntries.addToHouseList(t.character, house, kHouseBanned);
    // Only a newly added ban ejects the target. Someone already on a register gives result 2 and
    // stays where he is.
    if (result == 1) {
        SysMessage(t.slot, Format("%s has been banned from this house.", t.character->name).c_str());
        Eject(t, house, t.character);
        return;
    }
    RegisterResult(t.slot, result);
}

void HouseFriendTarget(const TargetContext& t) {
    cWorldItem* house = ManagedHouse(t);
    if (house == nullptr || t.character == nullptr) return;
    if (t.character == t.replier) {
        SysMessage(t.slot, "You cant do that!");
        return;
    }
    const int32_t result = houseEntries.addToHouseList(t.character, house, kHouseFriend);
    if (result == 1) {
        SysMessage(t.slot, Format("%s has been made a friend of the house.", t.character->name).c_str());
        return;
    }
    RegisterResult(t.slot, result);
}

void HouseUnlistTarget(const TargetContext& t) {
    cWorldItem* house = ManagedHouse(t);
    if (house == nullptr || t.character == nullptr) return;
    // No list is named, so bans and friendships are both lifted this way.
    if (houseEntries.removeFromHouseList(t.character, house))
        SysMessage(t.slot, Format("%s has been removed from the house registry.", t.character->name).c_str());
    else
        SysMessage(t.slot, "That player is not on the house registry.");
}

void LockDownTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (const char* refusal = LockDownRefusal(item)) {
        SysMessage(t.slot, refusal);
        return;
    }
    // SecureTarget has no such test, because it accepts only type 1 items.
    if (IsAnvilId(item->GetId())) {
        SysMessage(t.slot, "You cant lockdown anvils!");
        return;
    }
    if (IsForgeId(item->GetId())) {
        SysMessage(t.slot, "You cant lockdown forges!");
        return;
    }
    if (LockedDown(item)) {
        SysMessage(t.slot, "That item is already locked down, release it first!");
        return;
    }
    // Ownership of the house is asked for directly, without the separate staff exception
    // ManagedHouse makes.
    const cWorldItem* house = HouseOfItem(item);
    if (house == nullptr || !t.replier->IsOwnerOf(house)) {
        SysMessage(t.slot, "That item is not in your house!");
        return;
    }
    // The count is taken before the new item is added, so the comparison is strict: with a limit
    // of 5, an item is accepted at 4 and refused at 5.
    if (CountLockedDown(house, t.replier, false) < house->lockDownMax)
        item->LockDown(t.replier->serial);
    else
        SysMessage(t.slot, Format("this house has a %i lockdown limit.", house->lockDownMax).c_str());
}

void SecureTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (const char* refusal = LockDownRefusal(item)) {
        SysMessage(t.slot, refusal);
        return;
    }
    if (LockedDown(item)) {
        SysMessage(t.slot, "That item is already locked down, release it first!");
        return;
    }
    // Type 1 is an unlocked container. One locked with a key has type 8 and must be unlocked
    // before it can be secured.
    if (item->type != 1) {
        SysMessage(t.slot, "You can only secure chests!");
        return;
    }
    const cWorldItem* house = HouseOfItem(item);
    if (house == nullptr || !t.replier->IsOwnerOf(house)) {
        SysMessage(t.slot, "That item is not in your house!");
        return;
    }
    // Only the secured chests are compared with secureMax here. The chest gets the lockdown mark
    // as well, so it uses up part of the allowance LockDownTarget checks later.
    if (CountLockedDown(house, t.replier, true) < house->secureMax) {
        item->LockDown(t.replier->serial);
        item->secureIt = 1;
    } else {
        SysMessage(t.slot, Format("this house has a %i lockdown limit.", house->secureMax).c_str());
    }
}

void ReleaseItemTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr) {
        SysMessage(t.slot, "Invalid item!");
        return;
    }
    // Being owner of the house is not enough: the item must belong to the replier too, and both
    // are checked.
    if (!t.replier->IsOwnerOf(item)) {
        SysMessage(t.slot, "This is not your item!");
        return;
    }
    if (GetFieldItemKind(item) != 0) {
        SysMessage(t.slot, "you cannot release this!");
        return;
    }
    if (IsDoorOrSign(item)) {
        SysMessage(t.slot, "You cant release doors or signs!");
        return;
    }
    const cWorldItem* house = HouseOfItem(item);
    if (house == nullptr || !t.replier->IsOwnerOf(house)) {
        SysMessage(t.slot, "That item is not in your house!");
        return;
    }
    // A type 1 container is released even without the lockdown bit; other items without it are
    // left alone and nothing is said.
    if (LockedDown(item) || item->type == 1) item->Release();
}

// Must run before any of these cursors is answered. The numbers have to match those given to
// TargetCursor where the cursors are raised.
void InstallHouseTargets() {
    SetTargetCallback(11, KeyTarget);
    SetTargetCallback(78, TownhouseDeedTarget);
    SetTargetCallback(227, HouseTransferTarget);
    SetTargetCallback(228, HouseEjectTarget);
    SetTargetCallback(229, HouseBanTarget);
    SetTargetCallback(230, HouseFriendTarget);
    SetTargetCallback(231, HouseUnlistTarget);
    SetTargetCallback(232, LockDownTarget);
    SetTargetCallback(233, ReleaseItemTarget);
    SetTargetCallback(234, SecureTarget);
}
