#pragma once
// Shopkeepers: the client's buy (0x3B) and sell (0x9F) replies to the
// windows a vendor showed, and the restocking of their stock.
#include <cstdint>

class cCharacter;
class cWorldItem;

void VendorBuy(int32_t slot);
void VendorSell(int32_t slot);
// Refills the stock container (layer 26): `full` brings every item back to
// its nominal amount, otherwise about half of what is missing returns.
void RestockVendor(cCharacter* vendor, bool full);
// Every shopkeeper; kind 0 partly, otherwise fully.
void RestockAll(int32_t kind);
// The sold item may go onto the stock item's pile.
bool VendorItemsMatch(const cWorldItem* stock, const cWorldItem* sold);
// Points the pass's periodic restock here. Start-up calls it.
void InstallVendorEntries();
