/*
 * Sets the shop flag first, then fills those of layers 26 to 28 that are free. A failed spawn
 * skips only its own layer, so a later call can fill the gap.
 */
#include "gm/makeshop.h"

#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {
constexpr uint16_t kVendorContainerId = 0x2AF8;
}

void cCommands::MakeShop(cCharacter* character) {
    if (character == nullptr) return;
    character->shop = 1;
    if (itemManager == nullptr) return;
    for (uint8_t layer : {uint8_t{26}, uint8_t{27}, uint8_t{28}}) {
        if (character->GetItemOnLayer(layer) != nullptr) continue;
        cWorldItem* box = itemManager->SpawnItem(character, 1, "#", false, kVendorContainerId, 0, false);
        if (box == nullptr) continue;
        box->SetContSerial(character->serial);
        box->layer = layer;
        box->type = 1;
        box->priv |= 0x02;
    }
}
