/*
 * Collects the serials of characters or items near a position, then turns a serial back into its
 * record when the caller reaches it. Serials are kept instead of pointers because the caller may
 * delete records in between. The lookup therefore checks again that the record still carries that
 * serial and is not marked freed or deleted.
 */
#include "world/areagather.h"

#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/pointer.h"

std::vector<int32_t> GatherAreaChars(const cCoord& centre, int32_t limit) {
    std::vector<int32_t> out;
    cAreaCharIterator area(centre);
    for (cCharacter* c = area.Next(); c != nullptr && static_cast<int32_t>(out.size()) < limit; c = area.Next())
        out.push_back(c->serial);
    return out;
}

std::vector<int32_t> GatherAreaItems(const cCoord& centre, int32_t limit) {
    std::vector<int32_t> out;
    cAreaItemIterator area(centre);
    for (cWorldItem* item = area.Next(); item != nullptr && static_cast<int32_t>(out.size()) < limit;
         item = area.Next())
        out.push_back(item->serial);
    return out;
}

cCharacter* GatheredChar(int32_t serial) {
    cCharacter* c = FindCharBySerial(serial);
    return c != nullptr && c->serial == serial && c->freeFlag == 0 ? c : nullptr;
}

cWorldItem* GatheredItem(int32_t serial) {
    cWorldItem* item = FindItemBySerial(serial);
    return item != nullptr && item->serial == serial && item->deleted == 0 ? item : nullptr;
}
