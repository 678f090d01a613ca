#include "interact/dragdrop.h"

#include "core/globalstate.h"
#include "core/log.h"
#include "net/client.h"
#include "net/itempackets.h"
#include "net/packetbuilder.h"
#include "net/statuspackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr uint16_t kFirstMultiId = 0x4000;

bool KnownSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

cCharacter* SlotChar(int32_t slot) {
    if (!KnownSlot(slot) || charManager == nullptr) return nullptr;
    return charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
}

}  // namespace

void SendMoveReject(int32_t slot, uint8_t reason) {
    if (!KnownSlot(slot)) return;
    packetBuilder.StartPacketConstruction(0x27, 2);
    packetBuilder.AddPacketData(&reason, 1);
    packetBuilder.finishpacket(slot);
}

void RejectPickUp(int32_t slot) { SendMoveReject(slot, 0); }
void RejectDrop(int32_t slot) { SendMoveReject(slot, 5); }

cWorldItem* HeldItem(int32_t slot) {
    if (!KnownSlot(slot)) return nullptr;
    const int32_t serial = heldSerial[static_cast<uint32_t>(slot)];
    if (serial < 0x40000000) return nullptr;
    cWorldItem* item = FindItemBySerial(serial);
    if (item == nullptr || item->deleted != 0 || (item->state & 0x01) == 0) return nullptr;
    return item;
}

void BounceItem(int32_t slot, cWorldItem* item) {
    if (item == nullptr) return;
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
        item->pos.x = item->prevPos.x;
        item->pos.y = item->prevPos.y;
        item->pos.z = item->prevPos.z;
    }

    item->layer = originGone ? 0 : item->prevLayer;
    item->state &= static_cast<uint8_t>(~0x01);
    if (holder != nullptr) holder->draggedWeight = 0;

    if (item->layer > 0 && origin != -1 && origin < 0x40000000) {
        if (cCharacter* wearer = FindCharBySerial(origin)) wearer->AddItemStatBonus(item);
    }
    item->Refresh();
}

void BounceItemAndResend(int32_t slot, cWorldItem* item) {
    if (item == nullptr) return;
    BounceItem(slot, item);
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
        LOG('C', "invalid char index <%i>\n", KnownSlot(slot) ? currchar[static_cast<uint32_t>(slot)] : -1);
        return;
    }
    if (item == nullptr) return;
    const cWorldItem* pack = ch->GetBackpack();
    const bool carried = item->contSerial == ch->serial || (pack != nullptr && item->contSerial == pack->serial);
    if (!carried) StatusWindow(slot, ch, 1);
}

void ReleaseHeldItem(int32_t slot) {
    if (!KnownSlot(slot)) return;
    cWorldItem* item = HeldItem(slot);
    heldSerial[static_cast<uint32_t>(slot)] = -1;
    if (item != nullptr) BounceItem(slot, item);
}
