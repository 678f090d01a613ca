#include "server/housekeeping.h"

#include <vector>

#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {
constexpr int32_t kMaxWornItems = 66665;
}

void DeleteLayerItems(cCharacter* character, uint8_t layer) {
    if (character == nullptr || itemManager == nullptr) return;
    // Collected first: deleting unlinks the item from the walk.
    std::vector<cWorldItem*> doomed;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kMaxWornItems; ++n) {
        cWorldItem* item = character->NextEquippedItem(cursor);
        if (item == nullptr) break;
        if (item->layer == layer) doomed.push_back(item);
    }
    for (cWorldItem* item : doomed) itemManager->DeleteItem(item);
}
