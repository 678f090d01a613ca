/*
 * Checking for a blank map and deleting one share the same search, so in an unchanged backpack
 * DelEmptyMap takes the very map that HasEmptyMap found.
 */
#include "skills/blankmap.h"

#include "core/log.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {

constexpr int32_t kMaxExamined = 66665;

cWorldItem* FirstBlankMap(const cWorldItem* pack) {
    int32_t cursor = 0;
    int32_t examined = 0;
    while (cWorldItem* item = pack->NextInside(cursor)) {
        // Id and type must both match. Items with another id are skipped before the counter, so
        // only those with the map's id count towards the limit.
        if (item->GetId() != kBlankMapId) continue;
        if (++examined > kMaxExamined) break;
        if (item->type == kBlankMapType) return item;
    }
    return nullptr;
}

}  // namespace

bool HasEmptyMap(const cCharacter* character) {
    if (character == nullptr) return false;
    const cWorldItem* pack = character->GetBackpack();
    return pack != nullptr && FirstBlankMap(pack) != nullptr;
}

// A null character returns false silently; a missing pack or map is logged as well, because
// callers are expected to ask HasEmptyMap first.
bool DelEmptyMap(const cCharacter* character) {
    if (character == nullptr) return false;
    const cWorldItem* pack = character->GetBackpack();
    if (pack == nullptr) {
        LOG('E', "No backpack found in DelEmptyMap. No HasEmptyMap performed before or serious bug occured\n");
        return false;
    }
    cWorldItem* map = FirstBlankMap(pack);
    if (map == nullptr) {
        LOG('E', "No map found in pack in DelEmptyMap. No HasEmptyMap performed before or serious bug occured\n");
        return false;
    }
    itemManager->DeleteItem(map);
    return true;
}
