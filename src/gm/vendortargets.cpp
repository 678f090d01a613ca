// The vendor windows that target replies, speech and the pop-up menu open.
#include "core/globalstate.h"
#include "core/log.h"
#include "gm/targeting.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/statuspackets.h"
#include "net/tradewindows.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"

namespace {
// Upper bound for the walk over worn items, so it ends even if NextEquippedItem never returns
// null.
constexpr int32_t kWornWalkLimit = 66665;
}  // namespace

// Looks for the vendor's two trade containers and sends the contents of both before the gump that
// shows them. Returns 1 when the gump was sent, 0 otherwise.
int32_t cTargets::OpenBuyWindow(int32_t slot, cCharacter* vendor) {
    if (vendor == nullptr || charManager == nullptr || slot < 0 || slot >= static_cast<int32_t>(kSlotCount))
        return 0;
    cCharacter* buyer = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (buyer == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return 0;
    }
    cWorldItem* stock = nullptr;
    cWorldItem* bought = nullptr;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kWornWalkLimit; ++n) {
        cWorldItem* worn = vendor->NextEquippedItem(cursor);
        if (worn == nullptr) break;
        if (worn->layer == kLayerVendorStock) stock = worn;
        if (worn->layer == kLayerVendorBought) bought = worn;
    }
    // Both containers are required; without either one nothing has been sent yet.
    if (stock == nullptr || bought == nullptr) return 0;
    DrawChar(slot, vendor, false);
    // Both lists are sent before either result is tested, so a vendor with empty stock can still
    // offer what it bought. In that case an empty list stands in for the stock.
    const bool stockListed = SendBuyWindow(slot, vendor, stock);
    const bool boughtListed = SendBuyWindow(slot, vendor, bought);
    if (!stockListed) {
        if (!boughtListed) {
            NpcTalk(slot, vendor, "I have nothing to sell", false);
            return 0;
        }
        SendEmptyBuyWindow(slot, vendor, stock);
    }
    SendBuyGump(slot, vendor->serial);
    StatusWindow(slot, buyer, 1);
    return 1;
}
