/*
 * Lifts items into a player's hand, puts them on a body, or sends them back where they came from.
 * A pick-up first runs its checks, then records the item's old place in its prev fields, takes it
 * out of the world and marks it held. Equipping starts from that held item, and most refusals
 * bounce it back using the recorded place. The held state lives in two spots, the connection's
 * entry in heldSerial and bit 0x01 of the item's state, and an item counts as held only while both
 * agree.
 */
#include "interact/dragdrop.h"

#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "interact/dbl_single_click.h"
#include "interact/reach.h"
#include "map/sregions.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/itempackets.h"
#include "net/packetbuilder.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "net/tradewindows.h"
#include "server/bankgold.h"
#include "server/consolekeys.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "society/guildstones.h"
#include "society/parties.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/weight.h"
#include "world/worldhooks.h"

namespace {

constexpr uint16_t kFirstMultiId = 0x4000;
constexpr int32_t kPickUpRange = 3;
constexpr int16_t kChainDepth = 50;
constexpr uint16_t kTradeContainerId = 0x1E5E;
constexpr uint32_t kTileLightSource = 0x00800000;
constexpr int32_t kEquippedLoopLimit = 66666;

// Serials below 0x40000000 name characters and those from there up name items; -1 stands for no
// link, so zero and negatives are refused here.
bool IsCharSerial(int32_t serial) { return serial > 0 && serial < 0x40000000; }

// The slot is tested before it indexes currchar, because callers come here exactly when the slot
// may be bad; -1 is logged then.
void LogNoChar(int32_t slot) {
    LOG('C', "invalid char index <%i>\n", slot >= 0 && slot < static_cast<int32_t>(kSlotCount)
                                               ? currchar[static_cast<uint32_t>(slot)]
                                               : -1);
}

bool KnownSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

cCharacter* SlotChar(int32_t slot) {
    if (!KnownSlot(slot) || charManager == nullptr) return nullptr;
    return charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
}

}  // namespace

// Two bytes go out, the packet number and the reason. Pick-ups are refused with 0 and drops with
// 5; equipping uses both.
void SendMoveReject(int32_t slot, uint8_t reason) {
    if (!KnownSlot(slot)) return;
    packetBuilder.StartPacketConstruction(0x27, 2);
    packetBuilder.AddPacketData(&reason, 1);
    packetBuilder.finishpacket(slot);
}

void RejectPickUp(int32_t slot) { SendMoveReject(slot, 0); }
void RejectDrop(int32_t slot) { SendMoveReject(slot, 5); }

// Gives null when the hand is empty, the serial no longer finds a live item, or the item has lost
// its held bit. It does not clear a stale entry in heldSerial.
cWorldItem* HeldItem(int32_t slot) {
    if (!KnownSlot(slot)) return nullptr;
    const int32_t serial = heldSerial[static_cast<uint32_t>(slot)];
    if (serial < 0x40000000) return nullptr;
    cWorldItem* item = FindItemBySerial(serial);
    if (item == nullptr || item->deleted != 0 || (item->state & 0x01) == 0) return nullptr;
    return item;
}

// Puts the item back by the prev fields that TryPickUp filled, so it is meant for an item that
// went through there.
void BounceItem(int32_t slot, cWorldItem* item) {
    if (item == nullptr) return;
    // The hand is emptied only if it names this very item; bouncing another one must not make the
    // connection forget what it holds.
    if (KnownSlot(slot) && heldSerial[static_cast<uint32_t>(slot)] == item->serial)
        heldSerial[static_cast<uint32_t>(slot)] = -1;
    cCharacter* holder = SlotChar(slot);

    int32_t origin = item->prevContSerial;
    // A container that went away while the item was held: the item lands at
    // the holder's feet instead of inside nothing.
    const bool originGone = origin != -1 && (origin >= 0x40000000 ? FindItemBySerial(origin) == nullptr
                                                                 : FindCharBySerial(origin) == nullptr);
    if (originGone) origin = -1;
    item->SetContSerial(origin);
    if (origin == -1) {
        cCoord to = item->prevPos;
        if (originGone && holder != nullptr) to = holder->pos;
        item->pos.plane = to.plane;
        item->MoveToCoord(to);
    } else {
        // The pick-up zeroed the position, so the spot inside the container has to be restored as
        // well as the link.
        item->pos.x = item->prevPos.x;
        item->pos.y = item->prevPos.y;
        item->pos.z = item->prevPos.z;
    }

    // An item that lands on the ground because its origin is gone must not keep a worn layer.
    item->layer = originGone ? 0 : item->prevLayer;
    item->state &= static_cast<uint8_t>(~0x01);
    if (holder != nullptr) holder->draggedWeight = 0;

    // Lifting a worn item took its stat bonus away. It is given back only when the item returns to
    // a layer on a character, not to a container or the ground.
    if (item->layer > 0 && origin != -1 && origin < 0x40000000) {
        if (cCharacter* wearer = FindCharBySerial(origin)) wearer->AddItemStatBonus(item);
    }
    item->Refresh();
}

void BounceItemAndResend(int32_t slot, cWorldItem* item) {
    if (item == nullptr) return;
    BounceItem(slot, item);
    // Ids from 0x4000 up are sent to this slot once more, on top of the refresh in the bounce.
    if (item->GetId() >= kFirstMultiId) SendItem(slot, item);
}

void RefuseAndBounce(int32_t slot, cWorldItem* item) {
    RejectDrop(slot);
    cClient(slot).ClearDragging();
    // Only the item this connection holds goes back; anything else was never
    // taken by it and stays where it is. The held one goes back even when the
    // dragging flag was lost, so that it is never stranded.
    if (item != nullptr && HeldItem(slot) == item) BounceItemAndResend(slot, item);
}

void SendStatusIfNotCarried(int32_t slot, cWorldItem* item) {
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) {
        LogNoChar(slot);
        return;
    }
    if (item == nullptr) return;
    const cWorldItem* pack = ch->GetBackpack();
    // Carried means worn or lying directly in the backpack. An item in a bag inside the pack does
    // not count, so the status is sent for it.
    const bool carried = item->contSerial == ch->serial || (pack != nullptr && item->contSerial == pack->serial);
    if (!carried) StatusWindow(slot, ch, 1);
}

void ReleaseHeldItem(int32_t slot) {
    if (!KnownSlot(slot)) return;
    // The item must be looked up before the entry is cleared, because HeldItem reads that same
    // entry.
    cWorldItem* item = HeldItem(slot);
    heldSerial[static_cast<uint32_t>(slot)] = -1;
    if (item != nullptr) BounceItem(slot, item);
}

namespace {

// Taking something out of a trade: both accepted marks go.
void LeaveTrade(cWorldItem* trade) {
    // The trade container keeps its partner's serial in moreB. With no partner found, only this
    // side's mark is cleared.
    cWorldItem* partner = FindItemBySerial(static_cast<int32_t>(trade->GetMoreB()));
    trade->morez = 0;
    if (partner != nullptr) partner->morez = 0;
    SendTradeStatus(trade, partner);
}

// Looting another's corpse costs karma and marks the looter, unless the
// dead one was a guild fellow or (when it allowed it) in the looter's party.
void LootCorpse(int32_t slot, cCharacter* user, const cWorldItem* corpse) {
    // Owners loot freely, and only corpses with more2 equal to 1 carry the penalty. Each early
    // return here leaves both karma and criminal state untouched.
    if (user->IsOwnerOf(corpse) || corpse->more2 != 1) return;
    const cCharacter* owner = FindCharBySerial(corpse->ownSerial);
    if (owner == nullptr) return;
    if (guildManager != nullptr && guildManager->GuildRelation(user, owner) != 0) return;
    if ((owner->priv4 & 0x04) != 0 && SameParty(user, owner)) return;
    // The sum is done in 64 bits, so taking 5 from a very low karma cannot wrap around before it
    // is bounded.
    user->karma = BoundedKarma(int64_t{user->karma} - 5);
    MakeCriminal(user);
    SysMessage(slot, "You lost some karma!");
}

// The copy that stays behind joins the links of the pile it was made from.
void PlaceRest(cWorldItem* rest, const cWorldItem* from) {
    const int32_t cont = from->contSerial;
    const int32_t owner = from->ownSerial;
    const int32_t spawner = from->spawnSerial;
    const int32_t multi = from->multiSerial;
    // The copy carries the pile's link values without being filed under them. They are blanked
    // first, so that each setter below starts from no link and files the copy properly.
    rest->contSerial = -1;
    rest->ownSerial = -1;
    rest->spawnSerial = -1;
    rest->multiSerial = -1;
    // A pile on the ground has no container to be filed under, so its copy is entered in the map
    // regions instead.
    if (cont != -1)
        rest->SetContSerial(cont);
    else if (mapRegions != nullptr)
        mapRegions->AddItem(rest);
    if (owner != -1) rest->SetOwnSerial(owner);
    if (spawner != -1) rest->SetSpawnSerial(spawner);
    if (multi != -1) rest->SetMultiSerial(multi);
}

}  // namespace

// True means the item is now in the hand. Up to the marked point a refusal leaves the wanted item
// as it was, but whatever the slot held before has been bounced by then. After that point only an
// unequip trigger can still end the pick-up.
bool TryPickUp(int32_t slot, uint8_t* corpse) {
    cCharacter* user = SlotChar(slot);
    if (user == nullptr) {
        LogNoChar(slot);
        return false;
    }
    const uint32_t s = static_cast<uint32_t>(slot);
    // The client has let go of whatever it held before.
    ReleaseHeldItem(slot);
    user->BreakConcentration(slot);

    // Bytes 1 to 4 of the packet are the item's serial, and bytes 5 and 6 the wanted amount, high
    // byte first.
    const uint8_t* row = buffer[s].Data();
    cWorldItem* item = FindItemBySerialBytes(row + 1);
    if (item == nullptr || item->deleted != 0) return false;
    if (LSD[s] != 0) {
        SysMessage(slot, "huh huuuuh frazurubluu");
        return false;
    }
    // Written before the later refusals, so that PickUpItem can tell a refused corpse from other
    // refused items.
    if (corpse != nullptr) *corpse = item->corpse;
    // The held bit is already set, so the item is in some hand and cannot be lifted a second time.
    if ((item->state & 0x01) != 0) return false;
    const int32_t distance = itemdistDeluxe(user, item);
    if (distance < 0 || distance > kPickUpRange) return false;
    if (!user->CanMoveItem(item)) return false;
    const bool gm = user->HasGMRights();
    // Game masters skip this reach check, but the distance, CanMoveItem and bank checks hold for
    // them too.
    if (!gm && ItemReachRefusal(user, item, kPickUpRange, true) != nullptr) return false;
    if (BankReachRefusal(slot, item) != nullptr) return false;

    cWorldItem* outer = nullptr;
    cCharacter* carrier = nullptr;
    // Follows the containers outwards to see whose body they hang on. Other than game masters, a
    // player may take from himself and from characters he owns; a chain that cannot be resolved is
    // refused.
    if (item->contSerial != -1) {
        outer = GetOutermostContainer(item, kChainDepth);
        if (outer == nullptr) return false;
        if (IsCharSerial(outer->contSerial)) {
            carrier = FindCharBySerial(outer->contSerial);
            if (carrier == nullptr) return false;
            if (!gm && carrier != user && carrier->ownSerial != user->serial) return false;
        }
    }

    // Splitting a pile: the rest is made first, so that a failed copy
    // leaves everything as it was.
    uint16_t taken = item->amount;
    cWorldItem* rest = nullptr;
    if (item->amount > 1) {
        // From a pile of 100, a request for 30 takes 30 and needs a copy for the other 70. A
        // request for 0 takes 1, and one for 500 takes the whole pile with no copy.
        uint16_t wanted = static_cast<uint16_t>(row[5] << 8 | row[6]);
        if (wanted == 0) wanted = 1;
        if (wanted < taken) taken = wanted;
        if (taken < item->amount) {
            rest = itemManager != nullptr ? itemManager->DupeItem(item) : nullptr;
            if (rest == nullptr) return false;
        }
    }

    // From here on the pick-up happens.
    if (item->spawnRegion > 0) {
        // The item leaves its spawn region's count, and the zero afterwards keeps it from being
        // counted out twice.
        SpawnRegionRemoveOne(item->spawnRegion);
        item->spawnRegion = 0;
    }
    if (item->layer > 0 && IsCharSerial(item->contSerial)) {
        if (cCharacter* wearer = FindCharBySerial(item->contSerial)) {
            wearer->RemoveItemStatBonus(item);
            // The layer is remembered before the trigger runs, because the test below compares it
            // to learn whether the trigger took the item off.
            const uint8_t wornLayer = item->layer;
            if (item->trigOn == 1 && item->layer != 15 && item->layer < 19 && worldHooks.triggerwitem != nullptr)
                worldHooks.triggerwitem(slot, item, 1);
            if (item->poisoned > 0) {
                wearer->poison -= item->poisoned;
                if (wearer->poison < 0) wearer->poison = 0;
            }
            // The unequip trigger deleted or moved the item: there is nothing
            // left to lift, and the rest of a split pile is not made.
            if (item->deleted != 0 || item->contSerial != wearer->serial || item->layer != wornLayer) {
                if (rest != nullptr && itemManager != nullptr) {
                    // The copy was never filed anywhere.
                    rest->contSerial = rest->ownSerial = rest->spawnSerial = rest->multiSerial = -1;
                    itemManager->DeleteItem(rest);
                }
                // The bonus is already gone at this point, so a connected wearer gets fresh
                // figures even though the pick-up fails.
                const int32_t inform = wearer->GetSocket();
                if (inform >= 0) StatusWindow(inform, wearer, 1);
                return false;
            }
        }
    }
    // Skipped for an item that is itself the outermost. A trade container is known by its id and
    // layer 0 on a character, a lootable corpse by lying in no container.
    if (outer != nullptr && outer != item) {
        if (carrier != nullptr && outer->GetId() == kTradeContainerId && outer->layer == 0) LeaveTrade(outer);
        if (outer->contSerial == -1 && outer->corpse != 0) LootCorpse(slot, user, outer);
    }

    // This looks at the item's container, so it has to run before that link is cut further down.
    SendStatusIfNotCarried(slot, item);
    cClient(slot).SetDragging();

    // BounceItem depends on these three fields, so they are saved before the layer, link and
    // position are wiped.
    item->prevPos = item->pos;
    item->prevContSerial = item->contSerial;
    item->prevLayer = item->layer;
    const uint8_t oldLayer = item->layer;
    item->layer = 0;
    if (item->contSerial >= 0x40000000) PlaySoundEffect(user, 0x57);

    // PlaceRest reads the links of the lifted item, so this must come before they are cleared.
    // With 30 of 100 taken, the rest becomes 70 and the item 30.
    if (rest != nullptr) {
        PlaceRest(rest, item);
        rest->amount = static_cast<uint16_t>(item->amount - taken);
        // The copy was made while the item still had its spawn region, which has since been
        // counted out; the rest must not claim it again.
        rest->spawnRegion = 0;
        rest->layer = oldLayer;
        rest->state &= static_cast<uint8_t>(~0x01);
        item->amount = taken;
        StatusWindow(slot, user, 1);
        rest->Refresh();
    }

    if (item->multiSerial != -1) item->SetMultiSerial(-1);
    if (item->movable != 2) item->SetDecayTime();

    int32_t count = 0;
    // Weighed after the split, so that only the part in the hand counts as dragged.
    user->draggedWeight = static_cast<int16_t>(Weight.CalcContainerWeightAndCount(item, count));

    // The item is taken from view while its container and position are still there; both are wiped
    // just below.
    RemoveItemFromView(item, true);
    item->SetContSerial(-1);
    if (mapRegions != nullptr) mapRegions->RemoveItem(item);
    // The bit and the heldSerial entry below belong together: with either one missing, HeldItem
    // finds nothing.
    item->state |= 0x01;
    item->pos.x = 0;
    item->pos.y = 0;
    item->pos.z = 0;
    heldSerial[s] = item->serial;

    Weight.CalcCharWeight(user);
    StatusWindow(slot, user, 1);
    return true;
}

// A refused corpse gets no reject packet. The flag starts at 0, so a refusal before the item is
// even found still sends one.
void PickUpItem(int32_t slot) {
    uint8_t corpse = 0;
    if (!TryPickUp(slot, &corpse) && corpse == 0) RejectPickUp(slot);
}

namespace {

// A refused equip: the packet, the dragging flag cleared and the item back
// where it came from, whatever the flag said.
void RefuseEquip(int32_t slot, cWorldItem* item, uint8_t reason, bool status) {
    SendMoveReject(slot, reason);
    cClient(slot).ClearDragging();
    // The bounce comes before the status, which depends on where the item lies once it is back.
    BounceItemAndResend(slot, item);
    if (status) SendStatusIfNotCarried(slot, item);
}

// The message of the first worn item the new one cannot go with; null when
// none.
const char* EquipConflict(const cCharacter* wearer, const cWorldItem* item, uint8_t layer) {
    int32_t cursor = 0;
    // The limit ends the walk even if the list of worn items never does; reaching it counts as no
    // conflict.
    for (int32_t n = 0; n < kEquippedLoopLimit; ++n) {
        const cWorldItem* worn = wearer->NextEquippedItem(cursor);
        if (worn == nullptr) return nullptr;
        if (worn == item) continue;
        const int32_t w = worn->hand;
        const int32_t h = item->hand;
        if (w == 1 && h == 1) return "You already have a weapon equipped!";
        if (w == 2 && h == 1) return "Your hands are both occupied!";
        if (w == 1 && h == 2) return "You cannot equip a two handed weapon with a weapon equipped!";
        if (w == 2 && h == 2) return "You cannot equip a two handed weapon with a two handed weapon equipped!";
        if (w == 2 && h == 3) return "You cannot equip a shield with a two handed weapon equipped!";
        if (w == 3 && h == 2) return "You cannot equip a two handed weapon while holding any other items!";
        if (worn->layer == layer) return "You already have an armor equipped!";
    }
    return nullptr;
}

}  // namespace

// Bytes 1 to 4 name the item, byte 5 the layer and bytes 6 to 9 the wearer, who may differ from
// the user only for game masters. The checks run while the item is still held, so a refusal can
// simply bounce it.
void EquipItem(int32_t slot) {
    cCharacter* user = SlotChar(slot);
    if (user == nullptr) {
        LogNoChar(slot);
        return;
    }
    const uint32_t s = static_cast<uint32_t>(slot);
    const uint8_t* row = buffer[s].Data();
    cCharacter* wearer = FindCharBySerialBytes(row + 6);
    cWorldItem* item = FindItemBySerialBytes(row + 1);
    if (wearer == nullptr || wearer->dead != 0 || item == nullptr || item->deleted != 0) return;

    cClient client(slot);
    // Only the item this connection holds can be put on.
    if (HeldItem(slot) != item) {
        RejectDrop(slot);
        if (client.IsDragging()) {
            client.ClearDragging();
            client.SysMessage("you can't wear things you haven't grabbed");
        }
        return;
    }

    const cTileRecord& tile = SeekTile(item->GetId());
    const uint8_t layer = tile.quality;  // the layer byte
    const bool gm = user->HasGMRights();
    if (layer == 0) {
        client.SysMessage("You can't wear that");
        RefuseEquip(slot, item, 5, true);
        return;
    }
    // The client names the layer; anything but the tile's own is refused.
    if (row[5] != layer || item->GetId() >= kFirstMultiId) {
        RefuseEquip(slot, item, 5, true);
        return;
    }
    if (!gm && user != wearer) {
        client.SysMessage("You cant put items on other players!");
        RefuseEquip(slot, item, 5, false);
        item->Refresh();
        return;
    }
    // Strength is asked only of someone dressing himself; a game master dressing another character
    // passes.
    if (user == wearer && wearer->GetStrength() < item->st) {
        client.SysMessage("You are not strong enough to use that.");
        RefuseEquip(slot, item, 5, true);
        return;
    }
    if (wearer->GetBody() != 0x0191 && IsFemaleArmourId(item->GetId())) {
        client.SysMessage("You cant wear female armor!");
        RefuseEquip(slot, item, 5, true);
        return;
    }
    // A tile weight of 255 fixes an item in place unless its own movable value is 1, while a
    // movable value of 2 fixes it whatever the tile says. Bit 0x01 of priv2 lifts both.
    const bool immovable = item->movable == 2 || (tile.weight == 255 && item->movable != 1);
    if (immovable && (user->priv2 & 0x01) == 0) {
        RefuseEquip(slot, item, 5, false);
        return;
    }
    if ((item->movable == 3 || (item->movable & 0x04) != 0) && !user->IsOwnerOf(item)) {
        RefuseEquip(slot, item, 5, false);
        return;
    }
    // Runs after the checks on the item itself. A clash is the one refusal here that sends reason
    // 0 and plays the drop sound.
    if (const char* conflict = EquipConflict(wearer, item, layer)) {
        client.SysMessage(conflict);
        RefuseEquip(slot, item, 0, true);
        ItemDropSound(slot, item->GetId());
        return;
    }
    if (!gm && IsGuildShieldId(item->GetId())) {
        // Chaos shields need guild type 2 and order shields type 1. Without a guild manager the
        // type is 0, which fits neither.
        const int32_t type = guildManager != nullptr ? guildManager->GetGuildType(user->guildNumber) : 0;
        const bool chaos = IsChaosShieldId(item->GetId());
        const bool order = IsOrderShieldId(item->GetId());
        if ((chaos && type != 2) || (order && type != 1)) {
            client.SysMessage(chaos ? "You can't wear Chaos shields" : "You can't wear Order shields");
            client.SysMessage("The shield destroys itself");
            // The hand is emptied before the item is deleted, so that heldSerial does not go on
            // naming a destroyed item.
            heldSerial[s] = -1;
            user->draggedWeight = 0;
            if (itemManager != nullptr) itemManager->DeleteItem(item);
            return;
        }
    }
    // A light source gives away a hidden user, except for game masters and those with bit 0x08 of
    // priv2.
    if (user->hidden > 0 && (user->priv2 & 0x08) == 0 && !gm && (tile.flags & kTileLightSource) != 0) {
        client.SysMessage("The light reveal you");
        user->Unhide();
    }

    // On it goes.
    item->state &= static_cast<uint8_t>(~0x01);
    heldSerial[s] = -1;
    user->draggedWeight = 0;
    item->SetContSerial(wearer->serial);
    item->layer = row[5];
    if (layerDisplay) ConsolePrintf(console, "Item equipped on layer %i.\n", static_cast<int32_t>(item->layer));
    wearer->AddItemStatBonus(item);
    const uint8_t wornLayer = item->layer;
    if (item->trigType == 2 && worldHooks.triggerwitem != nullptr) worldHooks.triggerwitem(slot, item, 1);
    // A wearer other than the user may have no connection; the socket is then negative, and the
    // sound and status are skipped.
    const int32_t inform = wearer == user ? slot : wearer->GetSocket();
    // A trigger that deleted or moved the item took it off again: its bonus
    // goes with it and nothing is drawn for it here.
    if (item->deleted != 0 || item->contSerial != wearer->serial || item->layer != wornLayer) {
        wearer->RemoveItemStatBonus(item);
        Weight.CalcCharWeight(wearer);
        if (inform >= 0) StatusWindow(inform, wearer, 1);
        return;
    }
    // Poison is raised to the item's level, not added to it: a wearer at 1 putting on an item of 3
    // ends at 3, and one at 4 stays at 4.
    if (item->poisoned > wearer->poison) wearer->poison = item->poisoned;

    // The old picture is removed first and the item then drawn as worn, for the user's slot and
    // for those in range of the wearer.
    RemoveItemFromView(item, true);
    SendWornItem(slot, item);
    SendWornItemsInRange(wearer);

    Weight.CalcCharWeight(wearer);
    if (inform >= 0) {
        ItemDropSound(inform, item->GetId());
        StatusWindow(inform, wearer, 1);
    }
    if (item->glow >= 1) {
        // The glow entry moves from the user to the wearer, which matters when a game master
        // dresses someone else.
        user->RemoveGlowItem(item);
        wearer->AddGlowItem(item);
        wearer->UpdateGlow(item);
    }
}
