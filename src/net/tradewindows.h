#pragma once
// The windows of buying from a vendor (0x3C contents, 0x74 prices, 0x24
// gump), selling to one (0x9E), closing the buy window (0x3B), and the
// secure-trade updates (0x6F): the accept boxes and the cancelled trade.
// What goes out to a connection is remembered, so a reply is taken only
// for the vendor whose window it was shown.
#include <cstdint>

class cCharacter;
class cWorldItem;

// Window limits: the lists stop growing past these sizes, the counts of a
// buy window are one byte, the sell list holds at most 60 lines.
constexpr uint32_t kBuyListByteLimit = 6000;
constexpr int32_t kBuyLineLimit = 255;
constexpr int32_t kSellLineLimit = 60;
constexpr uint32_t kSellListByteLimit = 4000;
constexpr uint16_t kBuyGump = 0x0030;
// Vendor containers by layer: the stock, the goods bought from players,
// the templates of what it buys.
constexpr uint8_t kLayerVendorStock = 26;
constexpr uint8_t kLayerVendorBought = 27;
constexpr uint8_t kLayerVendorBuys = 28;

// 0x3C and 0x74 of the container's goods (amount 0 left out); false, and
// nothing sent, when nothing was listed.
bool SendBuyWindow(int32_t slot, cCharacter* vendor, cWorldItem* container);
// A one-line window "I'm out of regular wares" for the container.
void SendEmptyBuyWindow(int32_t slot, cCharacter* vendor, cWorldItem* container);
// 0x24 opening the buy gump over the container.
void SendBuyGump(int32_t slot, int32_t containerSerial);
// 0x3B for the vendor's buy window.
void CloseBuyWindow(int32_t slot, int32_t vendorSerial);

// 0x9E of what the slot's character carries that the vendor buys, or the
// vendor's refusal to everyone around.
void SendSellList(int32_t slot, cCharacter* vendor);
// The sell list under construction: its bytes from the line count on, the
// lines, and the running offset inside the packet.
struct cSellList {
    uint8_t bytes[kSellListByteLimit + 512];
    uint32_t offset = 9;
    int32_t lines = 0;
    int32_t region = 0;
    bool stopped = false;
};
// Appends the container's goods that match the template (descending into
// filled containers when SELLFROMSUBPACKS is set).
void AddSellListItems(cCharacter* vendor, const cWorldItem* templateItem, const cWorldItem* container,
                      cSellList& list);

// 0x6F with both accept marks to the owner of each of the two trade
// containers (own first).
void SendTradeStatus(cWorldItem* mine, cWorldItem* partners);
// Ends the trade of the container with that serial: both owners are told,
// each side's goods go back into its owner's backpack, both containers go.
void CancelTrade(int32_t tradeSerial);
// The trade container the item lies in, however deep (null when none);
// TradeHalfOf also answers the container itself.
cWorldItem* TradeHalfHolding(const cWorldItem* item);
cWorldItem* TradeHalfOf(cWorldItem* item);
// The half's offer changed: both accept marks go, and both parties are
// shown the cleared boxes (nothing is sent when neither was ticked).
void TradeOfferChanged(cWorldItem* half);
// Ends every trade the character holds a half of (its connection ended).
void CancelTradesOf(const cCharacter* character);
