/*
 * Builds the packets that show items to a client or take them away again, and decides per viewer
 * what is drawn. SendItem is the entry for a single item: it sends a ground item itself, adds the
 * clothing of a corpse, and passes a contained item to SendItemInContainer. Packets go through the
 * shared packetBuilder in the order start, add, finish, so one must be finished before the next
 * begins. Opened containers and corpses also share listScratch. World code reaches several senders
 * through worldHooks.
 */
#include "net/itempackets.h"

#include "core/globalstate.h"
#include "core/log.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/entries.h"
#include "net/packetbuilder.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr uint16_t kStaffOnlyGraphic = 0x1647;
constexpr uint16_t kStaffOnlyShownAs = 0x0A0F;
constexpr uint16_t kStaffOnlyColour = 0x00C6;
constexpr uint16_t kDeedIcon = 0x14F0;
constexpr uint16_t kMountGraphic = 0x3ECF;
constexpr uint16_t kMountGraphic3D = 0x3EBD;
constexpr uint8_t kMountLayer = 25;
constexpr uint8_t kFlagMovable = 0x20;
constexpr uint8_t kFlagHidden = 0x80;
// One line is serial 4, graphic 2, a zero byte, amount 2, x 2, y 2, container serial 4 and colour
// 2, together 19 bytes. The offsets in ContentLine and the 0x25 length rest on this sum.
constexpr uint32_t kContentLine = 19;

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* at, uint32_t v) { WriteU32BE(v, at); }

// Slots are cast to unsigned for array access, where -1 would become a huge index, so senders that
// take a slot test it here first.
bool KnownSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

// The slot's character; a failure is reported as the character manager does.
cCharacter* Viewer(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* c = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (c == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return c;
}


// Graphic and colour as this viewer sees them: staff see the staff-only
// graphic in a form the client draws.
void ShownLook(const cCharacter& viewer, const cWorldItem& item, uint16_t* graphic, uint16_t* colour) {
    *graphic = item.GetId();
    *colour = item.GetColor();
    if (*graphic == kStaffOnlyGraphic && viewer.HasGMRights()) {
        *graphic = kStaffOnlyShownAs;
        *colour = kStaffOnlyColour;
    }
}

// Combines viewer and item into the flag byte. visible 1 marks the item hidden unless the viewer
// owns it, 2 marks it for the owner too. movable 1 lets any viewer drag it, 3 the owner, and bit
// 0x01 of the viewer's priv2 allows it regardless. An owner looking at visible 2 and movable 3
// gets 0x80 | 0x20 = 0xA0.
uint8_t ItemFlags(const cCharacter& viewer, const cWorldItem& item) {
    uint8_t flags = 0;
    const bool owner = viewer.IsOwnerOf(&item);
    if ((item.visible == 1 && !owner) || item.visible == 2) flags |= kFlagHidden;
    if (item.movable == 1 || (viewer.priv2 & 0x01) != 0 || (item.movable == 3 && owner)) flags |= kFlagMovable;
    return flags;
}

// The world-item packet with the given look and place.
void BuildWorldItem(int32_t slot, const cWorldItem& item, uint16_t graphic, uint16_t colour, uint16_t x, uint16_t y,
                    int8_t z, uint8_t flags) {
    uint8_t body[17] = {};
    uint32_t n = 0;
    // High bits announce the optional fields: 0x80000000 on the serial an amount, 0x8000 on x a
    // direction, 0x8000 and 0x4000 on y a colour and a flag byte. Bits and fields must change
    // together, or the client reads the rest of the packet shifted.
    Put32(body + n, static_cast<uint32_t>(item.serial) | 0x80000000u);
    n += 4;
    Put16(body + n, graphic);
    n += 2;
    Put16(body + n, item.amount);
    n += 2;
    // Direction 0 is left out, which makes the packet 19 bytes instead of 20. With a direction, x
    // 1000 (0x03E8) goes out as 0x83E8.
    const bool directed = item.dir != 0;
    Put16(body + n, directed ? static_cast<uint16_t>(x | 0x8000) : x);
    n += 2;
    Put16(body + n, static_cast<uint16_t>(y | 0xC000));
    n += 2;
    if (directed) body[n++] = item.dir;
    body[n++] = static_cast<uint8_t>(z);
    Put16(body + n, colour);
    n += 2;
    body[n++] = flags;
    packetBuilder.StartPacketConstruction(0x1A, static_cast<uint16_t>(n + 3));
    packetBuilder.AddPacketData(body, static_cast<uint16_t>(n));
    packetBuilder.finishpacket(slot);
}

// One line of a contents list (also the body of 0x25 but for its id).
void ContentLine(uint8_t* line, const cWorldItem& item, uint16_t graphic, uint16_t colour) {
    Put32(line, static_cast<uint32_t>(item.serial));
    Put16(line + 4, graphic);
    line[6] = 0;
    Put16(line + 7, item.amount);
    Put16(line + 9, item.pos.x);
    Put16(line + 11, item.pos.y);
    Put32(line + 13, static_cast<uint32_t>(item.contSerial));
    Put16(line + 17, colour);
}

// The items directly inside a container, at most kMaxContentLines, chosen
// by `take`. A longer list is cut with a warning.
template <typename Take>
int32_t CollectInside(const cWorldItem& container, cWorldItem** out, Take take) {
    // NextInside keeps its place in cursor between calls. The walk limit also counts items that
    // take rejects, so a chain without an end still stops.
    int32_t cursor = 0;
    int32_t n = 0;
    bool cut = false;
    for (int32_t seen = 0; seen < kItemLoopLimit; ++seen) {
        cWorldItem* inside = container.NextInside(cursor);
        if (inside == nullptr) break;
        if (!take(*inside)) continue;
        // The cut is noticed at the first accepted item beyond the limit, so exactly 1789 items
        // give no warning, and out is not written past its end.
        if (n == kMaxContentLines) {
            cut = true;
            break;
        }
        out[n++] = inside;
    }
    if (cut)
        LOG('W', "container %i holds more than %i items; the client is shown the first %i\n", container.serial,
            kMaxContentLines, kMaxContentLines);
    return n;
}

// The contents packet for the collected items; every shown item stops decaying.
void SendContents(int32_t slot, cWorldItem** items, int32_t n, bool clamp) {
    const uint32_t length = 5 + kContentLine * static_cast<uint32_t>(n);
    packetBuilder.StartPacketConstruction(0x3C, static_cast<uint16_t>(length));
    uint8_t count[2];
    Put16(count, static_cast<uint16_t>(n));
    packetBuilder.AddPacketData(count, 2);
    for (int32_t i = 0; i < n; ++i) {
        cWorldItem& item = *items[i];
        // OpenContainer asks for clamping, SendCorpseClothing does not. An x of 200 becomes 150 in
        // the item itself, so later packets for it show the same place.
        if (clamp) {
            if (item.pos.x > kContainerMaxX) item.pos.x = kContainerMaxX;
            if (item.pos.y > kContainerMaxY) item.pos.y = kContainerMaxY;
        }
        uint8_t line[kContentLine];
        ContentLine(line, item, item.GetId(), item.GetColor());
        packetBuilder.AddPacketData(line, kContentLine);
        item.decayTime = 0;
    }
    packetBuilder.finishpacket(slot);
}

void SendDeleteObject(int32_t slot, int32_t serial) {
    uint8_t body[4];
    Put32(body, static_cast<uint32_t>(serial));
    packetBuilder.StartPacketConstruction(0x1D, 5);
    packetBuilder.AddPacketData(body, 4);
    packetBuilder.finishpacket(slot);
}

// Holds the collected list while two packets are built from it. Nothing may collect again between
// CollectInside and the end of SendContents, or the second packet would name other items than the
// first.
cWorldItem* listScratch[kMaxContentLines];

}  // namespace

uint16_t ContainerGump(const cWorldItem* container) {
    if (container == nullptr) return 0x47;
    const uint16_t id = container->GetId();
    switch (id) {
        case 0x0990: return 0x41;
        case 0x09A8: return 0x40;
        case 0x09A9: return 0x44;
        case 0x09AA: return 0x43;
        case 0x09AB: return 0x4A;
        case 0x09B2: return 0x3C;
        case 0x0A2C: case 0x0A34: case 0x0A35: case 0x0A3C: case 0x0A3D: case 0x0A44: return 0x51;
        case 0x0A30: case 0x0A38: return 0x48;
        case 0x0A4C: case 0x0A4D: case 0x0A50: case 0x0A51: return 0x4E;
        case 0x0A4E: case 0x0A4F: case 0x0A52: case 0x0A53: return 0x4F;
        case 0x0AB2: return container->morex == 1 ? 0x4A : 0x47;
        case 0x0E3C: case 0x0E3D: case 0x0E3E: case 0x0E3F: case 0x0E7E: return 0x44;
        case 0x0E40: case 0x0E41: return 0x42;
        case 0x0E42: case 0x0E43: return 0x49;
        case 0x0E75: case 0x0E79: return 0x3C;
        case 0x0E76: return 0x3D;
        case 0x0E77: case 0x0E7A: case 0x0E7F: return 0x3E;
        case 0x0E7C: return 0x4A;
        case 0x0E7D: return 0x43;
        case 0x0E80: return 0x4B;
        case 0x2006: return 0x09;
        default: break;
    }
    // Reached when the switch has no exact entry, so an id added there wins over these ranges.
    // 0x0A99 gives 0x4D, and 0x3E00 to 0x3EFF give 0x4C.
    if (id >= 0x0A97 && id <= 0x0A9E) return 0x4D;
    if ((id >> 8) == 0x3E) return 0x4C;
    return 0x47;
}

void SendItem(int32_t slot, cWorldItem* item) {
    if (item == nullptr || !KnownSlot(slot)) return;
    const cCharacter* viewer = Viewer(slot);
    if (viewer == nullptr) return;
    if (item->visible >= 1 && !viewer->HasGMRights()) return;
    // A contSerial of -1 means the item lies on the ground. Otherwise it names a character, and
    // the worn item ends here without a packet, or a container, and then graphics below 0x4000 go
    // on to SendItemInContainer.
    if (item->contSerial != -1) {
        const cCharacter* wearer = FindCharBySerial(item->contSerial);
        if (wearer != nullptr && wearer->serial == item->contSerial) return;  // worn: SendWornItem
        if (item->GetId() < 0x4000) SendItemInContainer(slot, item);
        return;
    }
    if (!ItemVisibleToSocket(slot, item)) return;

    uint16_t graphic, colour;
    ShownLook(*viewer, *item, &graphic, &colour);
    // Bit 0x04 in the viewer's priv2 swaps graphics 0x4000 to 0x40FF for the deed picture, so
    // 0x4064 goes out as 0x14F0. The stored item keeps its graphic.
    if ((viewer->priv2 & 0x04) != 0 && graphic >= 0x4000 && graphic <= 0x40FF) graphic = kDeedIcon;
    BuildWorldItem(slot, *item, graphic, colour, item->pos.x, item->pos.y, item->pos.z, ItemFlags(*viewer, *item));
    if (IsCorpseId(item->GetId())) SendCorpseClothing(slot, item);
}

void SendItemInContainer(int32_t slot, cWorldItem* item) {
    if (item == nullptr || !KnownSlot(slot)) return;
    cCharacter* viewer = Viewer(slot);
    if (viewer == nullptr) return;
    uint16_t graphic, colour;
    ShownLook(*viewer, *item, &graphic, &colour);
    item->decayTime = 0;

    bool inView = false;
    const cWorldItem* outer = GetOutermostContainer(item, kItemDistDepth);
    if (outer != nullptr) {
        // The outermost container decides: if a character carries it, that character must be in
        // range, otherwise the container itself must be visible. When there is none, no packet
        // goes out, but decay has already been stopped and the weight is still recomputed.
        const cCharacter* holder = outer->contSerial != -1 ? FindCharBySerial(outer->contSerial) : nullptr;
        inView = holder != nullptr ? CharsInVisualRange(viewer, holder) : ItemVisibleToSocket(slot, outer);
    }
    if (inView) {
        uint8_t line[kContentLine];
        ContentLine(line, *item, graphic, colour);
        packetBuilder.StartPacketConstruction(0x25, 20);
        packetBuilder.AddPacketData(line, kContentLine);
        packetBuilder.finishpacket(slot);
    }
    laterEntries.calcCharWeight(viewer);
}

void OpenContainer(int32_t slot, cWorldItem* container) {
    if (container == nullptr || !KnownSlot(slot)) return;
    const int32_t n = CollectInside(*container, listScratch, [](const cWorldItem&) { return true; });
    uint8_t open[6];
    Put32(open, static_cast<uint32_t>(container->serial));
    Put16(open + 4, ContainerGump(container));
    packetBuilder.StartPacketConstruction(0x24, 7);
    packetBuilder.AddPacketData(open, 6);
    packetBuilder.finishpacket(slot);
    SendContents(slot, listScratch, n, true);
}

void SendCorpseClothing(int32_t slot, cWorldItem* corpse) {
    if (corpse == nullptr || !KnownSlot(slot)) return;
    // Items with layer 0 merely lie in the corpse and appear in neither packet; OpenContainer does
    // list them.
    const int32_t n = CollectInside(*corpse, listScratch, [](const cWorldItem& i) { return i.layer != 0; });
    packetBuilder.StartPacketConstruction(0x89, static_cast<uint16_t>(7 + 5 * static_cast<uint32_t>(n)));
    uint8_t serial[4];
    Put32(serial, static_cast<uint32_t>(corpse->serial));
    packetBuilder.AddPacketData(serial, 4);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t pair[5];
        pair[0] = listScratch[i]->layer;
        Put32(pair + 1, static_cast<uint32_t>(listScratch[i]->serial));
        packetBuilder.AddPacketData(pair, 5);
    }
    packetBuilder.finishpacket(slot);
    SendContents(slot, listScratch, n, false);
}

void SendWornItem(int32_t slot, const cWorldItem* item) {
    if (item == nullptr || !KnownSlot(slot)) return;
    uint16_t graphic = item->GetId();
    if (graphic == kMountGraphic && item->layer == kMountLayer && clietndimension[static_cast<uint32_t>(slot)] == 3)
        graphic = kMountGraphic3D;
    uint8_t body[14];
    Put32(body, static_cast<uint32_t>(item->serial));
    Put16(body + 4, graphic);
    body[6] = 0;
    body[7] = item->layer;
    Put32(body + 8, static_cast<uint32_t>(item->contSerial));
    Put16(body + 12, item->GetColor());
    packetBuilder.StartPacketConstruction(0x2E, 15);
    packetBuilder.AddPacketData(body, 14);
    packetBuilder.finishpacket(slot);
}

void SendDeleteChar(int32_t slot, const cCharacter* character, bool onlyIfInView) {
    if (character == nullptr || !KnownSlot(slot)) return;
    if (onlyIfInView) {
        const cCharacter* viewer = Viewer(slot);
        if (viewer == nullptr || !CharsInVisualRange(viewer, character)) return;
    }
    SendDeleteObject(slot, character->serial);
}

void RemoveCharFromView(const cCharacter* character, bool inRange) {
    if (character == nullptr) return;
    // SendToAllInRange takes a finished image, so the packet id is written here by hand. The other
    // branch goes through the builder, which is given the id separately.
    uint8_t image[5] = {0x1D};
    Put32(image + 1, static_cast<uint32_t>(character->serial));
    if (inRange) {
        SendToAllInRange(character, image, sizeof image);
        return;
    }
    cAllClients all;
    for (cCharacter* c = all.First(); c != nullptr; c = all.Next()) SendDeleteObject(all.GetSlot(), character->serial);
}

void RemoveItemFromView(const cWorldItem* item, bool nearOnly) {
    if (item == nullptr) return;
    cAllClients all;
    for (cCharacter* c = all.First(); c != nullptr; c = all.Next()) {
        if (nearOnly) {
            // A distance of -1 skips the client here, and exactly 20 tiles still gets the notice.
            // SendDeleteItem does the opposite in both cases, so the two tests cannot be swapped.
            const int32_t d = itemdistDeluxe(c, item);
            if (d == -1 || d > kDeleteNoticeRange) continue;
        }
        SendDeleteObject(all.GetSlot(), item->serial);
    }
}

void SendDeleteItem(int32_t slot, const cWorldItem* item, bool nearOnly) {
    if (item == nullptr || !KnownSlot(slot)) return;
    if (nearOnly) {
        const cCharacter* viewer = Viewer(slot);
        if (viewer == nullptr) return;
        const int32_t d = itemdistDeluxe(viewer, item);
        if (d != -1 && d >= kDeleteNoticeRange) return;
    }
    SendDeleteObject(slot, item->serial);
}

void SendHallucinationItem(int32_t slot, cWorldItem* item, uint8_t colourHigh, uint8_t colourLow, int32_t x,
                           int32_t y, int8_t z) {
    if (item == nullptr || !KnownSlot(slot) || item->contSerial != -1) return;
    const cCharacter* viewer = Viewer(slot);
    if (viewer == nullptr) return;
    const bool staff = viewer->HasGMRights();
    if (item->visible >= 1 && !staff) return;
    uint16_t graphic = item->GetId();
    if ((viewer->priv2 & 0x04) != 0 && graphic >= 0x4000 && graphic <= 0x40FF) graphic = kDeedIcon;
    uint8_t flags = ItemFlags(*viewer, *item);
    if (item->visible == 3 && (viewer->GetBody() == 0x03DB || !staff)) flags |= kFlagHidden;
    // The two bytes join into one colour, 0x04 and 0x81 into 0x0481. Colour and place change in
    // the packet alone; the item's record keeps its own.
    const uint16_t colour = static_cast<uint16_t>(colourHigh << 8 | colourLow);
    BuildWorldItem(slot, *item, graphic, colour, static_cast<uint16_t>(x), static_cast<uint16_t>(y), z, flags);
    if (IsCorpseId(item->GetId())) SendCorpseClothing(slot, item);
}

// ItemVisibleToSocket is not defined here but is installed along with the senders, so world code
// gets the visibility test and the packets that rely on it in one step.
void InstallItemPacketHooks() {
    worldHooks.removeItemFromView = RemoveItemFromView;
    worldHooks.removeCharFromView = RemoveCharFromView;
    worldHooks.itemVisibleToSocket = ItemVisibleToSocket;
    worldHooks.sendItem = SendItem;
    worldHooks.sendWornItem = SendWornItem;
}
