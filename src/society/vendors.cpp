/*
 * Settles what a client bought from or sold to a shopkeeper, and brings the shopkeeper's stock
 * back over time. Both replies take the same path: the vendor named in the packet is matched with
 * the window recorded for the connection, the lines are read and merged per item, all are checked,
 * and only then do goods and gold move. Goods lie in containers the vendor wears: stock, resold
 * goods and the list of what it buys. A stock entry is never handed out itself; copies are, while
 * its restock field keeps the shortfall that RestockVendor works off, negative when sales to the
 * vendor left a surplus.
 */
#include "society/vendors.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "gm/dupeintopack.h"
#include "net/SndPkg.h"
#include "net/dispatch.h"
#include "net/itempackets.h"
#include "net/statuspackets.h"
#include "net/tradewindows.h"
#include "server/bankgold.h"
#include "server/housekeeping.h"
#include "server/itemvalues.h"
#include "server/Timing.h"
#include "server/newchar.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/weight.h"

namespace {

constexpr int32_t kItemWalkLimit = 66665;
constexpr int32_t kVendorReach = 18;
// VendorBuy ignores a packet with more lines than this. The limit also bounds the merged amounts:
// 256 lines of 65535 pieces add up to 16776960, well within int32_t.
constexpr int32_t kMaxBuyLines = 256;
constexpr uint16_t kActionVendor = 32;
constexpr uint16_t kHairColourLow = 0x44E;
constexpr uint16_t kHairColourHigh = 0x4AD;
// Gold changes hands as int32_t. Totals are summed in int64_t and compared with this before they
// are narrowed.
constexpr int64_t kMostGold = INT32_MAX;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }
// Big-endian, as the packets are. Each byte is widened to unsigned before its shift, since a first
// byte of 0x80 or more would not fit a signed int. Bytes 00 00 01 02 give 258.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

cCharacter* SlotChar(int32_t slot) {
    if (charManager == nullptr) return nullptr;
    cCharacter* ch = charManager->GetChar(currchar[S(slot)]);
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", currchar[S(slot)]);
    return ch;
}

// The vendor of the window this connection was shown, still fit to trade
// with the character; null (the packet dropped) otherwise.
cCharacter* WindowVendor(int32_t slot, const cCharacter* customer, int32_t shown, uint8_t id) {
    // The buy and the sell reply both carry the vendor's serial in bytes 3 to 6, so one check
    // serves both.
    const int32_t named = static_cast<int32_t>(Read32(buffer[S(slot)].Data() + 3));
    cCharacter* vendor = named == shown ? FindCharBySerial(named) : nullptr;
    // The vendor may have died or walked off since the window opened, so its state and distance
    // are tested again when the reply arrives.
    if (vendor == nullptr || vendor->npc == 0 || vendor->shop == 0 || vendor->dead != 0 ||
        !customer->WithinDistance(vendor, kVendorReach)) {
        DropPacket(slot, id, "no window of that vendor");
        return nullptr;
    }
    return vendor;
}

// The vendor's worn container on the layer; of several the last found.
cWorldItem* VendorContainer(const cCharacter* vendor, uint8_t layer) {
    cWorldItem* found = nullptr;
    int32_t cursor = 0;
    // The cap ends the walk even if the chain of worn items never comes to a null.
    for (int32_t n = 0; n < kItemWalkLimit; ++n) {
        cWorldItem* item = vendor->NextEquippedItem(cursor);
        if (item == nullptr) break;
        if (item->deleted == 0 && item->layer == layer) found = item;
    }
    return found;
}

// A missing container counts as an empty one, so callers can pass on what VendorContainer returned
// without a test.
std::vector<cWorldItem*> Contents(const cWorldItem* container) {
    return container == nullptr ? std::vector<cWorldItem*>{} : ItemsInContainer(container->serial);
}

struct Line {
    cWorldItem* item;
    int32_t amount;  // summed over the lines naming the item
};

// Adds the amount to the item's line, or starts one.
void AddLine(std::vector<Line>& lines, cWorldItem* item, int32_t amount) {
    // Merging matters for the checks that follow: two lines of 3 from a pile of 5 become one line
    // of 6, which fails, where each alone would pass.
    for (Line& l : lines)
        if (l.item == item) {
            l.amount += amount;
            return;
        }
    lines.push_back({item, amount});
}

// The range is tested before narrowing, because a plain cast would wrap: 65536 would become 0.
uint16_t ClampAmount(int64_t amount) {
    return static_cast<uint16_t>(amount < 0 ? 0 : amount > kMaxStackAmount ? kMaxStackAmount : amount);
}

// Copies of the item into the buyer's pack: one pile, or single pieces of
// what does not stack. The last copy made.
cWorldItem* HandOverCopies(int32_t slot, const cWorldItem* item, int32_t amount) {
    // The amount was compared with the item's own amount in VendorBuy, so narrowing it loses
    // nothing.
    if (item->pileable) return DupeItemIntoPack(slot, item, static_cast<uint16_t>(amount));
    cWorldItem* last = nullptr;
    for (int32_t i = 0; i < amount; ++i)
        if (cWorldItem* copy = DupeItemIntoPack(slot, item, 1)) last = copy;
    return last;
}

// A bought hair or beard style goes onto the head.
void WearIfHair(cCharacter* buyer, cWorldItem* item) {
    // Null arrives here when no copy could be made.
    if (item == nullptr) return;
    uint8_t layer = 0;
    if (IsHairStyle(item->GetId()))
        layer = 11;
    else if (IsBeardStyle(item->GetId()) && buyer->GetBody() == 0x190)
        layer = 16;
    // Layer 0 stands for neither hair nor a beard that this body can wear; such goods stay in the
    // pack.
    if (layer == 0) return;
    // The old style goes first. After the new item is put on the layer, this call would find it
    // there as well.
    DeleteLayerItems(buyer, layer);
    item->SetContSerial(buyer->serial);
    item->layer = layer;
    // A colour outside 0x44E to 0x4AD is replaced by the lowest one: colour 0 becomes 0x44E, while
    // 0x460 is kept.
    if (item->GetColor() < kHairColourLow || item->GetColor() > kHairColourHigh) item->SetColor(kHairColourLow);
    item->Refresh();
    SendWornItemsInRange(buyer);
}

// Delivers one checked and paid line. Fresh stock is always copied and its entry stays, even at
// amount 0: 20 sold out of 20 leave amount 0 and raise restock by 20. A resold pile of 5 gives a
// copy when 3 are bought and keeps 2, but when all 5 are bought the pile itself moves.
void HandOver(int32_t slot, cCharacter* buyer, const Line& line, const cWorldItem* bought) {
    cWorldItem* item = line.item;
    cWorldItem* delivered = nullptr;
    const bool resold = bought != nullptr && item->contSerial == bought->serial;
    if (item->amount > line.amount || !resold) {
        delivered = HandOverCopies(slot, item, line.amount);
        item->amount = static_cast<uint16_t>(item->amount - line.amount);
        item->restock += line.amount;
    } else {
        // Resold goods leave whole: the very item goes to the buyer.
        if (!item->pileable && line.amount > 1) {
            HandOverCopies(slot, item, line.amount - 1);
            item->amount = 1;
        }
        // VendorBuy returned early for a buyer with no backpack, so the pointer is not null here.
        cWorldItem* pack = buyer->GetBackpack();
        item->SetContSerial(pack->serial);
        item->layer = 0;
        item->SetRandPosInCont(pack);
        item->Refresh();
        delivered = item;
    }
    WearIfHair(buyer, delivered);
}

}  // namespace

// Used by VendorSell twice: to find the sell-list entry that prices an item and to find the stock
// pile it joins. Id and type must agree. On top of that, id 0x14F0 compares morex, shields compare
// name2 and metal armour compares colour, so goods that differ there are not merged.
bool VendorItemsMatch(const cWorldItem* stock, const cWorldItem* sold) {
    if (stock == nullptr || sold == nullptr) return false;
    const uint16_t id = stock->GetId();
    if (id != sold->GetId() || stock->type != sold->type) return false;
    if (id == 0x14F0 && stock->morex != sold->morex) return false;
    if (IsShieldId(id) && strncmp(stock->name2, sold->name2, kItemNameSize) != 0) return false;
    if (IsMetalArmourId(id) && stock->GetColor() != sold->GetColor()) return false;
    return true;
}

// Handles the buy reply. The order is fixed: read and merge the lines, price them, check the gold,
// check the amounts, take payment, hand over. One line that is short refuses the whole purchase,
// so nothing is paid for goods that cannot be delivered.
void VendorBuy(int32_t slot) {
    cCharacter* buyer = SlotChar(slot);
    if (buyer == nullptr || buyer->GetBackpack() == nullptr) return;
    cCharacter* vendor = WindowVendor(slot, buyer, vendorWindow[S(slot)].buyVendor, 0x3B);
    if (vendor == nullptr) return;
    const uint8_t* p = buffer[S(slot)].Data();
    const uint32_t length = ReceivedLength(slot, 0x3B);
    // Eight bytes of header, then seven for each line: a length of 22 gives two lines. The count
    // comes from the received length, so no line is read past the end of the packet.
    const int32_t count = length < 8 ? 0 : static_cast<int32_t>((length - 8) / 7);
    if (count > kMaxBuyLines) return;
    const cWorldItem* stock = VendorContainer(vendor, kLayerVendorStock);
    const cWorldItem* bought = VendorContainer(vendor, kLayerVendorBought);

    std::vector<Line> lines;
    for (int32_t i = 0; i < count; ++i) {
        // The serial starts at the second byte of a line and the amount follows it; the first byte
        // is not used.
        const uint8_t* at = p + 8 + 7 * i;
        const uint16_t amount = Read16(at + 5);
        if (amount == 0) {
            DropPacket(slot, 0x3B, "a line of no amount");
            return;
        }
        cWorldItem* item = FindItemBySerial(static_cast<int32_t>(Read32(at + 1)));
        // Only what lies directly in the vendor's stock or resold goods.
        if (item == nullptr || item->deleted != 0) continue;
        if (!(stock != nullptr && item->contSerial == stock->serial) &&
            !(bought != nullptr && item->contSerial == bought->serial))
            continue;
        AddLine(lines, item, amount);
    }

    int64_t total = 0;
    for (const Line& l : lines) {
        l.item->rank = 10;
        int64_t price = l.item->GetBuyPrice(vendor->region);
        // A negative price counts as 0, or it would lower the total of the other lines.
        if (price < 0) price = 0;
        total += price * l.amount;
    }
    const bool free = buyer->HasGMRights();
    const int32_t due = static_cast<int32_t>(total > kMostGold ? kMostGold : total);
    // The total is compared before CanAfford is asked, so a sum cut down to the int32_t limit is
    // never accepted as the price.
    if (!free && (total > kMostGold || !buyer->CanAfford(due))) {
        NpcTalkAllInRange(vendor, "Alas, thou dost not possess sufficient gold for this purchase!", false);
    } else {
        // The amounts are compared after merging and before payment, which is what lets HandOver
        // subtract without going below zero.
        bool inStock = true;
        for (const Line& l : lines)
            if (l.item->amount < l.amount) inStock = false;
        if (!inStock) {
            NpcTalk(slot, vendor,
                    "Alas, I no longer have all those goods in stock. Let me know if there is something else thou "
                    "wouldst buy.",
                    false);
        } else {
            char text[kCharNameSize + 160];
            const char* plural = due == 1 ? "" : "s";
            if (free)
                snprintf(text, sizeof text,
                         "Here you are, %s. Someone as special as thee will receive my wares for free of course.",
                         buyer->name);
            else if (buyer->PaysFromBank(due))
                snprintf(text, sizeof text,
                         "Here you are, %s. %d gold coin%s will be deducted from your bank account.  I thank thee "
                         "for thy business.",
                         buyer->name, due, plural);
            else
                snprintf(text, sizeof text,
                         "Here you are, %s.  That will be %d gold coin%s.  I thank thee for thy business.",
                         buyer->name, due, plural);
            NpcTalkAllInRange(vendor, text, false);
            vendor->PlayAction(kActionVendor);
            if (!free) {
                GoldSound(slot, due);
                buyer->PayGold(due);
            }
            for (const Line& l : lines) HandOver(slot, buyer, l, bought);
        }
        // Reached after a sale and after a stock refusal; a refusal for want of gold skips it.
        CloseBuyWindow(slot, vendor->serial);
    }
    Weight.CalcCharWeight(buyer);
    StatusWindow(slot, buyer, 1);
}

// Handles the sell reply in two passes. The first checks each line and writes a plan, changing no
// item; the second carries the plans out and adds up the pay. A return in the first pass therefore
// leaves both sides as they were.
void VendorSell(int32_t slot) {
    cCharacter* seller = SlotChar(slot);
    if (seller == nullptr) return;
    cCharacter* vendor = WindowVendor(slot, seller, vendorWindow[S(slot)].sellVendor, 0x9F);
    if (vendor == nullptr) return;
    // One reply per list shown.
    vendorWindow[S(slot)].sellVendor = -1;
    const uint8_t* p = buffer[S(slot)].Data();
    const uint32_t length = ReceivedLength(slot, 0x9F);
    // The packet states its own line count, which is cut to what fits: with a length of 21 there
    // is room for (21 - 9) / 6 = 2 lines, even if the byte says 5.
    int32_t count = p[8];
    const int32_t room = length < 9 ? 0 : static_cast<int32_t>((length - 9) / 6);
    if (count > room) count = room;
    if (count == 0) {
        CloseBuyWindow(slot, vendor->serial);
        return;
    }
    cWorldItem* stock = VendorContainer(vendor, kLayerVendorStock);
    cWorldItem* bought = VendorContainer(vendor, kLayerVendorBought);
    const cWorldItem* buys = VendorContainer(vendor, kLayerVendorBuys);
    const cWorldItem* pack = seller->GetBackpack();

    int64_t asked = 0;
    std::vector<Line> lines;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* at = p + 9 + 6 * i;
        const uint16_t amount = Read16(at + 4);
        if (amount == 0) {
            DropPacket(slot, 0x9F, "a line of no amount");
            return;
        }
        // Counted before the item is looked up, so lines that are skipped below still use up the
        // limit of SELLMAXITEM.
        asked += amount;
        cWorldItem* item = FindItemBySerial(static_cast<int32_t>(Read32(at)));
        // Goods must be in the seller's backpack; a line for something worn or lying elsewhere is
        // passed over and the rest go on.
        if (item == nullptr || item->deleted != 0 || pack == nullptr || !pack->Contains(item)) continue;
        AddLine(lines, item, amount);
    }
    if (asked > srvParms.SELLMAXITEM) {
        char text[kCharNameSize + 64];
        snprintf(text, sizeof text, "Sorry %s but i can buy only %i items at time!", seller->name,
                 srvParms.SELLMAXITEM);
        NpcTalkAllInRange(vendor, text, false);
        return;
    }

    // Every line is checked before anything changes hands.
    struct Plan {
        Line line;
        cWorldItem* stockItem;
        const cWorldItem* listed;  // the sell-list entry that prices it
    };
    std::vector<Plan> plans;
    // Stock amounts do not change during planning, so this running sum is what lets two sold piles
    // bound for the same stock item be tested together.
    std::vector<std::pair<cWorldItem*, int64_t>> added;  // what each stock item would receive
    for (const Line& l : lines) {
        // More than the pile holds ends the whole sale, not just this line.
        if (l.item->amount < l.amount) {
            NpcTalkAllInRange(vendor, "Cheating scum! Leave now, before I call the guards!", false);
            return;
        }
        // Only what the sell list offered: a forged line for anything else
        // would hand the item over for no price.
        const cWorldItem* listed = nullptr;
        for (const cWorldItem* entry : Contents(buys))
            if (listed == nullptr && VendorItemsMatch(entry, l.item)) listed = entry;
        if (listed == nullptr) continue;
        cWorldItem* stockItem = nullptr;
        for (cWorldItem* s : Contents(stock))
            if (VendorItemsMatch(s, l.item)) stockItem = s;
        if (stockItem != nullptr) {
            int64_t* sum = nullptr;
            for (auto& a : added)
                if (a.first == stockItem) sum = &a.second;
            if (sum == nullptr) {
                added.push_back({stockItem, 0});
                // The pointer is taken after push_back, which may move the vector's storage, and
                // is used before the next one.
                sum = &added.back().second;
            }
            // A pile never grows past a full stack: such a line is not bought.
            if (stockItem->amount + *sum + l.amount > kMaxStackAmount) continue;
            *sum += l.amount;
        } else if (bought == nullptr) {
            continue;  // nowhere to keep it: not bought, not paid
        }
        plans.push_back({l, stockItem, listed});
    }

    int64_t total = 0;
    for (const Plan& plan : plans) {
        cWorldItem* item = plan.line.item;
        const int32_t amount = plan.line.amount;
        // The sell-list entry sets the price, with the sold item passed along.
        int64_t price = plan.listed->GetSellPrice(vendor->region, item);
        if (price < 0) price = 0;
        total += price * amount;
        if (plan.stockItem != nullptr) {
            // The planning pass kept this sum within a full stack. Restock falls by the same
            // amount, so a later restock takes the surplus off again.
            plan.stockItem->amount = static_cast<uint16_t>(plan.stockItem->amount + amount);
            plan.stockItem->restock -= amount;
            item->ReduceAmount(amount);
        } else {
            // Selling 4 of 10 puts a copy of 6 back into the pack, and the original goes to the
            // vendor as 4. The remainder must be worked out before the amount is overwritten
            // below.
            if (item->amount > amount)
                DupeItemIntoPack(slot, item, static_cast<uint16_t>(item->amount - amount));
            item->SetContSerial(bought->serial);
            item->layer = 0;
            item->amount = static_cast<uint16_t>(amount);
            RemoveItemFromView(item, true);
        }
    }
    // A total above the int32_t limit is paid as that limit.
    const int32_t paid = static_cast<int32_t>(total > kMostGold ? kMostGold : total);
    AddGold(slot, seller, paid);
    GoldSound(slot, paid);
    CloseBuyWindow(slot, vendor->serial);
}

// Works off the restock field of each stock item. A vendor with no stock container is left alone.
void RestockVendor(cCharacter* vendor, bool full) {
    if (vendor == nullptr) return;
    const cWorldItem* stock = vendor->GetItemOnLayer(kLayerVendorStock);
    if (stock == nullptr) return;
    for (cWorldItem* item : Contents(stock)) {
        if (full) {
            // Restock can be negative after sales to the vendor, so the sum is clamped at both
            // ends.
            item->amount = ClampAmount(static_cast<int64_t>(item->amount) + item->restock);
            item->restock = 0;
        } else if (item->restock != 0) {
            // Half, rounded down, plus one, so a shortfall always reaches 0: 7 goes to 3, then 1,
            // then 0. A negative restock ends up with the whole of itself as the step: for -5, -5
            // / 2 + 1 is -1, which is above -5, so all 5 surplus pieces leave at once.
            int32_t step = item->restock / 2 + 1;
            if (step > item->restock) step = item->restock;
            item->amount = ClampAmount(static_cast<int64_t>(item->amount) + step);
            item->restock -= step;
        }
        // Done for each item on each restock, whether or not its amount changed.
        if (srvParms.TRADESYSTEM == 1) RandomizeGoodValue(item, vendor->region);
    }
}

void InstallVendorEntries() { passEntries.restockAll = RestockAll; }

void RestockAll(int32_t kind) {
    // GetChar reads the current character and Next moves on, so the loop must call both for each
    // step.
    cAllCharsIterator all;
    for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar())
        if (c->shop != 0) RestockVendor(c, kind != 0);
}
