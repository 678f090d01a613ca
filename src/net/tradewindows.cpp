/*
 * Builds the packets for buying, selling and secure trade as byte images and hands them to the
 * packet builder. The buy window walks one container and fills goods and prices side by side; the
 * sell list walks the seller's pack for the vendor's templates and gathers the matches in one
 * cSellList. Once a window is sent, the vendor's serial is stored in vendorWindow for that slot. A
 * trade is a pair of containers, each held by its owner and naming the other in MoreB, with the
 * accept mark in morez.
 */
#include "net/tradewindows.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "net/SndPkg.h"
#include "net/packetbuilder.h"
#include "net/packetlengths.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kItemWalkLimit = 66665;
constexpr int32_t kSubpackDepth = 50;
// Serial 4, id 2, a zero byte, amount 2, two positions of 2 each, container serial 4 and colour 2
// make 19.
constexpr uint32_t kContentLine = 19;
constexpr uint32_t kContentHead = 5;
constexpr uint32_t kPriceHead = 8;
constexpr const char* kOutOfWares = "I'm out of regular wares";

bool KnownSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }
// Use only after KnownSlot has passed the slot: -1 would become 4294967295 as an array index.
uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* at, uint32_t v) { WriteU32BE(v, at); }

// A whole packet image; the builder writes the id and, for a packet of
// variable length, the length field itself.
void Send(int32_t slot, uint8_t id, const uint8_t* image, uint32_t length) {
    const uint32_t head = PacketLength(id) == kVariableLength ? 3 : 1;
    packetBuilder.StartPacketConstruction(id, static_cast<uint16_t>(length));
    packetBuilder.AddPacketData(image + head, static_cast<uint16_t>(length - head));
    packetBuilder.finishpacket(slot);
}

// The display name with its terminator, as the windows carry it: at most
// `room` bytes, the count including the zero.
uint32_t DisplayName(const cWorldItem* item, char* out, uint32_t room) {
    char name[kItemNameBufferSize];
    item->GetName(name, sizeof name);
    uint32_t n = static_cast<uint32_t>(strnlen(name, sizeof name - 1));
    // Room must be at least 1. With 255, a longer name is cut to 254 characters and the result is
    // 255, which still fits the one-byte length of a price line.
    if (n + 1 > room) n = room - 1;
    memcpy(out, name, n);
    out[n] = 0;
    return n + 1;
}

cCharacter* SlotChar(int32_t slot) {
    if (charManager == nullptr || !KnownSlot(slot)) return nullptr;
    cCharacter* ch = charManager->GetChar(currchar[S(slot)]);
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", currchar[S(slot)]);
    return ch;
}

bool HasItems(const cWorldItem* container) {
    int32_t cursor = 0;
    for (int32_t n = 0; n < kItemWalkLimit; ++n) {
        const cWorldItem* item = NextItemInContainer(container->serial, cursor);
        if (item == nullptr) return false;
        if (item->deleted == 0) return true;
    }
    return false;
}

// The list is passed down by reference, so the line and byte limits hold for the whole window and
// not for each container. Depth 0 is the container the search began with.
void AddSellListAtDepth(const cWorldItem* tmpl, const cWorldItem* container, cSellList& list, int32_t depth) {
    int32_t cursor = 0;
    for (int32_t n = 0; n < kItemWalkLimit && !list.stopped; ++n) {
        const cWorldItem* item = NextItemInContainer(container->serial, cursor);
        if (item == nullptr) return;
        if (item->deleted != 0) continue;
        // A filled container is never offered itself, even when its contents are not searched. An
        // empty one falls through and can match the template like other goods.
        if (item->type == 1 && HasItems(item)) {
            if (srvParms.SELLFROMSUBPACKS != 0 && depth < kSubpackDepth)
                AddSellListAtDepth(tmpl, item, list, depth + 1);
            continue;
        }
        if (item->GetId() != tmpl->GetId() || item->type != tmpl->type || list.lines >= kSellLineLimit) continue;
        // 0 accepts a match of id and type, 1 also wants the same name regardless of case, and any
        // other value lists nothing.
        if (srvParms.SELLBYNAME == 1) {
            if (strncasecmp(item->name, tmpl->name, kItemNameSize) != 0) continue;
        } else if (srvParms.SELLBYNAME != 0) {
            continue;
        }
        // Tested before the line is written, so the last one may start at 3999 and run past 4000.
        // A line, 14 bytes plus the name buffer, must therefore fit in the 512 bytes kept beyond
        // the limit.
        if (list.offset >= kSellListByteLimit) {
            list.stopped = true;
            return;
        }
        uint8_t* line = list.bytes + list.offset;
        Put32(line, static_cast<uint32_t>(item->serial));
        Put16(line + 4, item->GetId());
        Put16(line + 6, item->GetColor());
        Put16(line + 8, item->amount);
        int32_t price = tmpl->GetSellPrice(list.region, item);
        // The field has 16 bits: 70000 is shown as 65535, where plain truncation would give 4464.
        // A negative price becomes 0.
        if (price < 0) price = 0;
        if (price > 0xFFFF) price = 0xFFFF;
        Put16(line + 10, static_cast<uint32_t>(price));
        const uint32_t n16 = DisplayName(item, reinterpret_cast<char*>(line + 14), kItemNameBufferSize);
        Put16(line + 12, n16);
        list.offset += 14 + n16;
        ++list.lines;
    }
}

void CloseTradeFor(const cCharacter* owner, const cWorldItem* box) {
    const int32_t slot = owner->GetSocket();
    if (slot < 0) return;
    uint8_t image[17] = {};
    image[0] = 0x6F;
    image[3] = 1;
    Put32(image + 4, static_cast<uint32_t>(box->serial));
    Send(slot, 0x6F, image, sizeof image);
}

// The half's goods back into its owner's backpack.
void ReturnGoods(const cWorldItem* box, const cCharacter* owner, cWorldItem* pack, int32_t highestXY) {
    const bool connected = owner->GetSocket() >= 0;
    for (cWorldItem* item : ItemsInContainer(box->serial)) {
        item->SetContSerial(pack->serial);
        item->pos.x = static_cast<uint16_t>(RandomInt(50, highestXY));
        item->pos.y = static_cast<uint16_t>(RandomInt(50, highestXY));
        item->pos.z = 9;
        if (item->glow > 0) {
            owner->RemoveGlowItem(item);
            owner->AddGlowItem(item);
        }
        // The goods move even when the owner is offline; only the redraw needs a connection.
        if (connected) item->Refresh();
    }
}

}  // namespace

bool SendBuyWindow(int32_t slot, cCharacter* vendor, cWorldItem* container) {
    if (container == nullptr || vendor == nullptr) return false;
    cCharacter* buyer = SlotChar(slot);
    if (buyer == nullptr) return false;
    // Both images are built whole before either goes out: the prices follow
    // the contents.
    static uint8_t contents[kContentHead + kContentLine * kBuyLineLimit];
    static uint8_t prices[kPriceHead + kBuyLineLimit * (5 + kItemNameBufferSize)];
    uint32_t contentLength = kContentHead;
    uint32_t priceLength = kPriceHead;
    int32_t lines = 0;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kItemWalkLimit && lines < kBuyLineLimit; ++n) {
        const cWorldItem* item = NextItemInContainer(container->serial, cursor);
        if (item == nullptr) break;
        if (item->deleted != 0 || item->amount == 0) continue;
        // All 255 lines take 5 + 19 * 255 = 4850 bytes of contents, so only the prices can reach
        // the limit. The test comes before the line, and the last entry may pass 6000.
        if (priceLength > kBuyListByteLimit || contentLength > kBuyListByteLimit) break;
        uint8_t* line = contents + contentLength;
        Put32(line, static_cast<uint32_t>(item->serial));
        Put16(line + 4, item->GetId());
        line[6] = 0;
        Put16(line + 7, item->amount);
        // The client places each entry at its own offset in the packet.
        Put16(line + 9, contentLength);
        // Both positions get the same value, 5 for the first line and 24 for the second, so no two
        // entries share one.
        Put16(line + 11, contentLength);
        Put32(line + 13, static_cast<uint32_t>(container->serial));
        Put16(line + 17, item->GetColor());
        contentLength += kContentLine;

        uint8_t* price = prices + priceLength;
        Put32(price, static_cast<uint32_t>(item->GetBuyPrice(buyer->region)));
        const uint32_t n8 = DisplayName(item, reinterpret_cast<char*>(price + 5), 255);
        price[4] = static_cast<uint8_t>(n8);
        priceLength += 5 + n8;
        ++lines;
    }
    if (lines == 0) return false;
    memset(contents, 0, kContentHead);
    contents[0] = 0x3C;
    Put16(contents + 3, static_cast<uint32_t>(lines));
    memset(prices, 0, kPriceHead);
    prices[0] = 0x74;
    Put32(prices + 3, static_cast<uint32_t>(container->serial));
    prices[7] = static_cast<uint8_t>(lines);
    // Price lines carry no item serial and match the contents only by their order. Both images
    // must therefore list the same goods in the same sequence.
    Send(slot, 0x3C, contents, contentLength);
    Send(slot, 0x74, prices, priceLength);
    vendorWindow[S(slot)].buyVendor = vendor->serial;
    return true;
}

void SendEmptyBuyWindow(int32_t slot, cCharacter* vendor, cWorldItem* container) {
    if (container == nullptr || vendor == nullptr || !KnownSlot(slot)) return;
    uint8_t contents[kContentHead + kContentLine] = {};
    contents[0] = 0x3C;
    Put16(contents + 3, 1);
    Put16(contents + kContentHead + 9, kContentHead);
    Put16(contents + kContentHead + 11, kContentHead);
    Put32(contents + kContentHead + 13, static_cast<uint32_t>(container->serial));
    Send(slot, 0x3C, contents, sizeof contents);

    // The text has 24 characters, so n is 25 and fits the 32 bytes reserved; a longer text needs a
    // larger array.
    const uint32_t n = static_cast<uint32_t>(strlen(kOutOfWares)) + 1;
    uint8_t prices[kPriceHead + 5 + 32] = {};
    prices[0] = 0x74;
    Put32(prices + 3, static_cast<uint32_t>(container->serial));
    prices[7] = 1;
    prices[kPriceHead + 4] = static_cast<uint8_t>(n);
    memcpy(prices + kPriceHead + 5, kOutOfWares, n);
    Send(slot, 0x74, prices, kPriceHead + 5 + n);
    vendorWindow[S(slot)].buyVendor = vendor->serial;
}

void SendBuyGump(int32_t slot, int32_t containerSerial) {
    if (!KnownSlot(slot)) return;
    uint8_t image[7] = {0x24};
    Put32(image + 1, static_cast<uint32_t>(containerSerial));
    Put16(image + 5, kBuyGump);
    Send(slot, 0x24, image, sizeof image);
}

void CloseBuyWindow(int32_t slot, int32_t vendorSerial) {
    if (!KnownSlot(slot)) return;
    uint8_t image[8] = {0x3B};
    Put32(image + 3, static_cast<uint32_t>(vendorSerial));
    Send(slot, 0x3B, image, sizeof image);
    // Closing another vendor's window leaves the remembered one alone; -1 stands for none.
    if (vendorWindow[S(slot)].buyVendor == vendorSerial) vendorWindow[S(slot)].buyVendor = -1;
}

void AddSellListItems(cCharacter*, const cWorldItem* templateItem, const cWorldItem* container, cSellList& list) {
    if (templateItem == nullptr || container == nullptr || list.stopped) return;
    AddSellListAtDepth(templateItem, container, list, 0);
}

void SendSellList(int32_t slot, cCharacter* vendor) {
    if (vendor == nullptr) return;
    const cWorldItem* templates = vendor->GetItemOnLayer(kLayerVendorBuys);
    if (templates == nullptr) return;
    cCharacter* seller = SlotChar(slot);
    if (seller == nullptr) return;
    const cWorldItem* pack = seller->GetBackpack();
    if (pack == nullptr) return;
    static cSellList list;
    // The static list is reset to offset 9, the room for id 1, length 2, vendor serial 4 and line
    // count 2. Without this the previous seller's lines would be sent on.
    list = cSellList{};
    list.region = seller->region;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kItemWalkLimit && !list.stopped; ++n) {
        const cWorldItem* tmpl = NextItemInContainer(templates->serial, cursor);
        if (tmpl == nullptr) break;
        if (tmpl->deleted == 0) AddSellListItems(vendor, tmpl, pack, list);
    }
    if (list.lines == 0) {
        NpcTalkAllInRange(vendor, "Thou doth posses nothing of interest to me.", false);
        return;
    }
    memset(list.bytes, 0, 9);
    list.bytes[0] = 0x9E;
    Put32(list.bytes + 3, static_cast<uint32_t>(vendor->serial));
    Put16(list.bytes + 7, static_cast<uint32_t>(list.lines));
    Send(slot, 0x9E, list.bytes, list.offset);
    vendorWindow[S(slot)].sellVendor = vendor->serial;
}

void SendTradeStatus(cWorldItem* mine, cWorldItem* partners) {
    if (mine == nullptr || partners == nullptr) return;
    const cCharacter* a = FindCharBySerial(mine->contSerial);
    const cCharacter* b = FindCharBySerial(partners->contSerial);
    if (a == nullptr || b == nullptr) return;
    const int32_t slotA = a->GetSocket();
    const int32_t slotB = b->GetSocket();
    if (slotA < 0 || slotB < 0) return;
    auto send = [](int32_t slot, const cWorldItem* own, const cWorldItem* other) {
        uint8_t image[17] = {};
        image[0] = 0x6F;
        image[3] = 2;
        Put32(image + 4, static_cast<uint32_t>(own->serial));
        // The receiver's own mark comes first, so the two packets mirror each other. If only
        // `mine` is accepted with 1, slotA gets 1 and 0, slotB gets 0 and 1.
        image[11] = static_cast<uint8_t>(own->morez);
        image[15] = static_cast<uint8_t>(other->morez);
        Send(slot, 0x6F, image, sizeof image);
    };
    send(slotA, mine, partners);
    send(slotB, partners, mine);
}

void CancelTrade(int32_t tradeSerial) {
    cWorldItem* a = FindItemBySerial(tradeSerial);
    if (a == nullptr) return;
    cWorldItem* b = FindItemBySerial(static_cast<int32_t>(a->GetMoreB()));
    if (b == nullptr) return;
    const cCharacter* ownerA = FindCharBySerial(a->contSerial);
    const cCharacter* ownerB = FindCharBySerial(b->contSerial);
    if (ownerA == nullptr || ownerB == nullptr) return;
    cWorldItem* packA = GetBackpackOf(ownerA);
    cWorldItem* packB = GetBackpackOf(ownerB);
    // Everything both sides need is looked up before the first change, so a missing owner or pack
    // leaves the whole trade as it was.
    if (packA == nullptr || packB == nullptr || itemManager == nullptr) return;
    CloseTradeFor(ownerA, a);
    CloseTradeFor(ownerB, b);
    ReturnGoods(a, ownerA, packA, 130);
    ReturnGoods(b, ownerB, packB, 129);
    itemManager->DeleteItem(a);
    itemManager->DeleteItem(b);
}

namespace {

constexpr int32_t kTradeDepth = 50;

// Held by a character without a layer: nothing else of this id is.
bool IsTradeHalf(const cWorldItem* item) {
    // Serials from 1 to 0x3FFFFFFF name characters and those from 0x40000000 items, so the last
    // test means a character holds it.
    return item != nullptr && item->deleted == 0 && item->GetId() == 0x1E5E && item->layer == 0 &&
           item->contSerial > 0 && item->contSerial < 0x40000000;
}

}  // namespace

// Climbs from holder to holder: for an item in a bag in a half, the bag is tested first, then the
// half. The item itself is not tested, and the depth limit ends a loop of containers.
cWorldItem* TradeHalfHolding(const cWorldItem* item) {
    for (int32_t depth = 0; item != nullptr && depth < kTradeDepth; ++depth) {
        if (item->contSerial < 0x40000000) return nullptr;
        cWorldItem* holder = FindItemBySerial(item->contSerial);
        if (IsTradeHalf(holder)) return holder;
        item = holder;
    }
    return nullptr;
}

cWorldItem* TradeHalfOf(cWorldItem* item) { return IsTradeHalf(item) ? item : TradeHalfHolding(item); }

void TradeOfferChanged(cWorldItem* half) {
    if (!IsTradeHalf(half)) return;
    cWorldItem* partner = FindItemBySerial(static_cast<int32_t>(half->GetMoreB()));
    if (half->morez == 0 && (partner == nullptr || partner->morez == 0)) return;
    half->morez = 0;
    if (partner != nullptr) partner->morez = 0;
    // Without a partner SendTradeStatus gets null and sends nothing, but the mark above is cleared
    // all the same.
    SendTradeStatus(half, partner);
}

void CancelTradesOf(const cCharacter* character) {
    if (character == nullptr) return;
    // Halves are told by id, type, missing layer and the fixed position 26, 0, 0. CancelTrade gets
    // the serial and looks up both containers itself.
    for (const cWorldItem* worn : ItemsInContainer(character->serial))
        if (worn->layer == 0 && worn->type == 1 && worn->GetId() == 0x1E5E && worn->pos.x == 26 && worn->pos.y == 0 &&
            worn->pos.z == 0)
            CancelTrade(worn->serial);
}
