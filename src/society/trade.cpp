/*
 * Exchanges goods between two characters through a pair of containers, one held by each, that
 * store each other's serial in MoreB. StartTrade builds and shows the pair, and TradeAction
 * records each side's acceptance in morez or cancels. Once both marks are set, CompleteTrade moves
 * the contents crosswise into the backpacks and CancelTrade follows. ClearTrades deals with halves
 * left over from earlier trades, emptying each before it is deleted.
 */
#include "society/trade.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "net/SndPkg.h"
#include "net/dispatch.h"
#include "net/itempackets.h"
#include "net/packetbuilder.h"
#include "net/tradewindows.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr uint16_t kTradeContainerId = 0x1E5E;
// The sum of 3 header bytes, 1 action byte, three serials of 4 bytes, 1 flag byte and the 30-byte
// name.
constexpr uint32_t kOpenLength = 47;
constexpr uint32_t kNameField = 30;

// A half has no mark of its own and is known by this combination of id, type and position, which
// must agree with what MakeHalf sets. Null is accepted, so lookup results can be passed in
// directly.
bool IsTradeContainer(const cWorldItem* item) {
    return item != nullptr && item->deleted == 0 && item->GetId() == kTradeContainerId && item->type == 1 &&
           item->pos.x == 26 && item->pos.y == 0 && item->pos.z == 0;
}

cCharacter* SlotCharacter(int32_t slot) {
    if (charManager == nullptr || slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    cCharacter* ch = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
    return ch;
}

void Tell(const cCharacter* who, const char* text) {
    const int32_t slot = who->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

void TellNoBackpack(const cCharacter* without, const cCharacter* other) {
    Tell(without, "Time to buy a backpack!");
    char text[kCharNameSize + 32];
    snprintf(text, sizeof text, "%s doesnt have a backpack!", without->name);
    Tell(other, text);
}

// The half already open between the two, if any.
cWorldItem* OpenHalf(const cCharacter* initiator, const cCharacter* partner) {
    for (cWorldItem* worn : ItemsInContainer(initiator->serial)) {
        if (!IsTradeContainer(worn) || worn->layer != 0) continue;
        // The initiator may have halves open with other partners, so the link is followed to see
        // who holds the opposite one.
        const cWorldItem* other = FindItemBySerial(static_cast<int32_t>(worn->GetMoreB()));
        if (IsTradeContainer(other) && other->contSerial == partner->serial) return worn;
    }
    return nullptr;
}

cWorldItem* MakeHalf(cCharacter* owner) {
    cWorldItem* box = itemManager->SpawnItem(owner, 1, "#", false, kTradeContainerId, 0, false);
    if (box == nullptr) return nullptr;
    // Position and type are what IsTradeContainer looks for. A morez of 0 means that the owner has
    // not accepted yet.
    box->pos.x = 26;
    box->pos.y = 0;
    box->pos.z = 0;
    box->SetContSerial(owner->serial);
    box->layer = 0;
    box->type = 1;
    box->dyeable = 0;
    box->morez = 0;
    return box;
}

void ShowHalf(const cCharacter* a, const cCharacter* b, cWorldItem* box) {
    if (a->GetSocket() >= 0) SendItemInContainer(a->GetSocket(), box);
    if (b->GetSocket() >= 0) SendItemInContainer(b->GetSocket(), box);
}

void SendOpen(const cCharacter* receiver, const cCharacter* partner, const cWorldItem* own,
              const cWorldItem* partners) {
    const int32_t slot = receiver->GetSocket();
    if (slot < 0) return;
    // The image uses the packet's own offsets. Its first three bytes stand for the command and
    // length, which the builder writes, so 44 bytes are added from offset 3.
    uint8_t image[kOpenLength] = {};
    image[3] = 0;
    WriteU32BE(static_cast<uint32_t>(partner->serial), image + 4);
    WriteU32BE(static_cast<uint32_t>(own->serial), image + 8);
    WriteU32BE(static_cast<uint32_t>(partners->serial), image + 12);
    image[16] = 1;
    // Copied without a terminator; the zeroed image pads a short name. A name of 4 letters fills
    // bytes 17 to 20 and leaves 26 zeros, while one of 30 or more fills the field.
    memcpy(image + 17, partner->name, strnlen(partner->name, std::min<size_t>(kNameField, sizeof partner->name)));
    packetBuilder.StartPacketConstruction(0x6F, static_cast<uint16_t>(kOpenLength));
    packetBuilder.AddPacketData(image + 3, static_cast<uint16_t>(kOpenLength - 3));
    packetBuilder.finishpacket(slot);
}

// One half's goods into the new owner's backpack.
void HandOver(const std::vector<cWorldItem*>& goods, const cCharacter* from, const cCharacter* to,
              cWorldItem* pack) {
    const int32_t slot = to->GetSocket();
    for (cWorldItem* item : goods) {
        item->SetContSerial(pack->serial);
        item->pos.x = static_cast<uint16_t>(50 + RandomInt(0, 79));
        item->pos.y = static_cast<uint16_t>(50 + RandomInt(0, 79));
        item->pos.z = 9;
        // Glowing items are listed with their carrier, so the entry has to move from the giver to
        // the receiver.
        if (item->glow > 0) {
            from->RemoveGlowItem(item);
            to->AddGlowItem(item);
        }
        item->Refresh();
        if (slot >= 0) SendItemInContainer(slot, item);
    }
}

// Where a leftover half's goods go at start-up: the owner's backpack, else
// his bank box, else the ground at his feet.
void ReturnLeftovers(cWorldItem* box, cCharacter* owner) {
    cWorldItem* into = GetBackpackOf(owner);
    if (into == nullptr) into = owner->FindBankBox(1);
    for (cWorldItem* item : ItemsInContainer(box->serial)) {
        if (into != nullptr) {
            item->SetContSerial(into->serial);
            item->pos.x = static_cast<uint16_t>(50 + RandomInt(0, 79));
            item->pos.y = static_cast<uint16_t>(50 + RandomInt(0, 79));
            item->pos.z = 9;
        } else {
            // A container serial of -1 puts the item on the ground. The plane is set separately
            // because MoveTo is given x, y and z alone.
            item->SetContSerial(-1);
            item->pos.plane = owner->pos.plane;
            item->MoveTo(owner->pos.x, owner->pos.y, owner->pos.z);
        }
    }
}

}  // namespace

// Returns the initiator's half, or null if no trade could start. Both sides need a backpack at the
// outset because CompleteTrade delivers into it.
cWorldItem* StartTrade(int32_t slot, cCharacter* partner) {
    if (partner == nullptr || itemManager == nullptr) return nullptr;
    cCharacter* initiator = SlotCharacter(slot);
    if (initiator == nullptr) return nullptr;
    if (GetBackpackOf(initiator) == nullptr) {
        TellNoBackpack(initiator, partner);
        return nullptr;
    }
    if (GetBackpackOf(partner) == nullptr) {
        TellNoBackpack(partner, initiator);
        return nullptr;
    }
    // A second start with the same partner gives back the open half instead of building another
    // pair.
    if (cWorldItem* open = OpenHalf(initiator, partner)) return open;

    cWorldItem* mine = MakeHalf(initiator);
    if (mine == nullptr) return nullptr;
    ShowHalf(initiator, partner, mine);
    cWorldItem* theirs = MakeHalf(partner);
    if (theirs == nullptr) {
        // Half a pair would stay behind, linked to nothing.
        itemManager->DeleteItem(mine);
        return nullptr;
    }
    ShowHalf(initiator, partner, theirs);
    // The links can be set only once both serials exist, and must be there before a client
    // answers, since TradeAction finds the other half through them.
    mine->SetMoreB(static_cast<uint32_t>(theirs->serial));
    theirs->SetMoreB(static_cast<uint32_t>(mine->serial));
    // Each side gets the packet with its own half first and the partner's second.
    SendOpen(initiator, partner, mine, theirs);
    SendOpen(partner, initiator, theirs, mine);
    return mine;
}

void TradeAction(int32_t slot) {
    const uint8_t* p = buffer[static_cast<uint32_t>(slot)].Data();
    const uint32_t length = ReceivedLength(slot, 0x6F);
    // A packet too short for an action byte counts as 0xFF, needs 12 bytes by the next line and is
    // dropped there.
    const uint8_t action = length > 3 ? p[3] : 0xFF;
    // Actions 0 and 1 need the container serial, which ends at byte 7; action 2 also reads its
    // mark from byte 11.
    const uint32_t least = (action == 0 || action == 1) ? 8 : 12;
    if (length < least) {
        DropPacket(slot, 0x6F, "shorter than its trade action");
        return;
    }
    const cCharacter* trader = SlotCharacter(slot);
    if (trader == nullptr) return;
    cWorldItem* box = FindItemBySerial(static_cast<int32_t>(ReadU32BE(p + 4)));
    // Only the sender's own half answers to him.
    if (!IsTradeContainer(box) || box->contSerial != trader->serial) return;
    switch (action) {
    case 0: break;
    case 1: CancelTrade(box->serial); break;
    case 2: {
        cWorldItem* partner = FindItemBySerial(static_cast<int32_t>(box->GetMoreB()));
        if (!IsTradeContainer(partner)) return;
        // Zero withdraws an earlier acceptance. Whoever sets the second nonzero mark triggers the
        // exchange.
        box->morez = p[11];
        SendTradeStatus(box, partner);
        if (box->morez != 0 && partner->morez != 0) {
            // The exchange must come before the cancel, while the goods still lie in the halves.
            CompleteTrade(box, partner);
            CancelTrade(box->serial);
        }
        break;
    }
    default: LOG('E', "Fallout of switch\n"); break;
    }
}

void CompleteTrade(cWorldItem* container, cWorldItem* partnerContainer) {
    if (container == nullptr || partnerContainer == nullptr) return;
    // Owners and backpacks on both sides are resolved before anything moves, so the swap does not
    // stop halfway for want of one of them.
    const cCharacter* first = FindCharBySerial(container->contSerial);
    const cCharacter* second = FindCharBySerial(partnerContainer->contSerial);
    if (first == nullptr || second == nullptr) return;
    cWorldItem* firstPack = GetBackpackOf(first);
    cWorldItem* secondPack = GetBackpackOf(second);
    if (firstPack == nullptr || secondPack == nullptr) return;
    // Both lists are taken before the first handover changes any container.
    const std::vector<cWorldItem*> fromFirst = ItemsInContainer(container->serial);
    const std::vector<cWorldItem*> fromSecond = ItemsInContainer(partnerContainer->serial);
    HandOver(fromFirst, first, second, secondPack);
    HandOver(fromSecond, second, first, firstPack);
}

void ClearTrades() {
    if (itemManager == nullptr) return;
    // The halves are collected first, so that nothing is deleted or moved while the iterator walks
    // the items.
    std::vector<cWorldItem*> halves;
    cAllItemsIterator all;
    for (cWorldItem* item = all.Current(); item != all.End(); all.Next(), item = all.Current())
        if (IsTradeContainer(item)) halves.push_back(item);
    for (cWorldItem* box : halves) {
        if (cCharacter* owner = FindCharBySerial(box->contSerial)) {
            ReturnLeftovers(box, owner);
        } else {
            // With no owner there is nobody to return the goods to; each item is logged before it
            // is deleted, which leaves a trace of the loss.
            for (cWorldItem* item : ItemsInContainer(box->serial)) {
                LOG('W', "trade container %i without owner: item %i (id 0x%04x) deleted\n", box->serial,
                    item->serial, item->GetId());
                itemManager->DeleteItem(item);
            }
        }
        itemManager->DeleteItem(box);
        console.Write("Trade cleared\n");
    }
}
