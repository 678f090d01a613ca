// The map list: every map of "maps.scp", found by plane number.
#include "map/mapS.h"

#include "core/log.h"

cMapList* mapList = nullptr;

cMapList::cMapList(uint8_t cap) : capacity(cap) { maps.resize(cap); }

// Building a map reads its files, so the full-list check comes first. count rises only after a
// usable map is stored; a map with a negative status is destroyed here and its slot is reused by
// the next Add.
int cMapList::Add(const cMapDef& def, const std::string& dataPath) {
    if (count < 0 || count >= capacity) return -1;
    auto map = std::make_unique<cMap>(def, dataPath);
    if (map->status < 0) return -2;
    maps[static_cast<size_t>(count)] = std::move(map);
    ++count;
    return 1;
}

// Searches in load order, so the first match wins when two maps claim one plane.
int32_t cMapList::Find(int32_t mapNumber) const {
    for (int16_t i = 0; i < count; ++i) {
        const cMap& map = *maps[static_cast<size_t>(i)];
        if (map.mapNumber == mapNumber || (map.dualFlag && map.dualMapNumber == mapNumber)) return i;
    }
    // At rejects this index: with 2 maps loaded an absent plane gives 5, which the messages then
    // show in place of the plane number.
    return count + 3;
}

cMap* cMapList::At(int32_t index) const {
    if (index < 0 || index >= count) return nullptr;
    return maps[static_cast<size_t>(index)].get();
}

void cMapList::StaticsBegin(const cCoord& where) {
    const int32_t index = Find(where.plane);
    cMap* map = At(index);
    // An absent plane leaves the index invalid, so the next step ends at
    // once instead of going on with an earlier cell's statics.
    currentMap = index;
    if (map == nullptr) {
        LOG('E', "error: invalid map:%i\n", static_cast<int>(index));
        return;
    }
    // Set only for a plane that exists; after a failed lookup it keeps its earlier value.
    currentDual = map->dualFlag;
    map->StaticsBegin(static_cast<int16_t>(where.x), static_cast<int16_t>(where.y), currentDual != 0);
}

bool cMapList::StaticsNext(uint16_t& id, int8_t& z) {
    cMap* map = At(currentMap);
    if (map == nullptr) {
        LOG('E', "error: invalid map:%i\n", static_cast<int>(currentMap));
        return false;
    }
    return map->StaticsNext(id, z);
}

int cMapList::LandCell(const cCoord& where, uint16_t& id, int8_t& z) {
    const int32_t index = Find(where.plane);
    cMap* map = At(index);
    if (map == nullptr) {
        LOG('E', "error: invalid map:%i\n", static_cast<int>(index));
        // Only id marks the failure; z keeps whatever the caller had in it.
        id = 0xFFFF;
        return 0;
    }
    return map->MapCell(static_cast<int16_t>(where.x), static_cast<int16_t>(where.y), map->dualFlag != 0, id, z,
                        false);
}

bool PositionOnPlane(uint8_t plane, int32_t x, int32_t y) {
    if (mapList == nullptr) return false;
    const cMap* map = mapList->At(mapList->Find(plane));
    if (map == nullptr) return false;
    // BLOCKX and BLOCKY count blocks of 8 tiles, so a BLOCKX of 768 admits x from 0 to 6143.
    return x >= 0 && y >= 0 && x < map->BLOCKX * 8 && y < map->BLOCKY * 8;
}

void FreeMapList() {
    delete mapList;
    mapList = nullptr;
}
