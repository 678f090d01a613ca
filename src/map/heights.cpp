// Height and walk queries over land, statics, items and multis.
#include "map/heights.h"

#include <cstdlib>

#include "map/mapS.h"
#include "map/multi.h"
#include "map/tiledata.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"

namespace {

constexpr uint16_t kMultiBase = 0x4000;

cCoord PlaneZero(int16_t x, int16_t y) {
    return cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0);
}

bool IsMulti(const cWorldItem* item) { return item->GetId() >= kMultiBase; }

// The grid cells hold the items of every plane; the terrain asked about is
// plane 0's.
bool OnPlaneZero(const cWorldItem* item) { return item->pos.plane == 0; }

// The first visible component of a multi at x, y whose height t (item z plus
// its offset) passes the test; false when none does.
template <typename Test>
bool FindComponent(const cWorldItem* multi, int16_t x, int16_t y, Test test, cMultiComponent& found) {
    if (multi == nullptr || multiStore == nullptr) return false;
    if (!multiStore->Begin(static_cast<int32_t>(multi->GetId()) - kMultiBase)) return false;
    cMultiComponent c;
    for (int32_t n = 0; n < kHeightLoopLimit && multiStore->Next(c); ++n) {
        if (c.visible == 0) continue;
        if (multi->pos.x + c.x != x || multi->pos.y + c.y != y) continue;
        if (test(multi->pos.z + c.z, c)) {
            found = c;
            return true;
        }
    }
    return false;
}

bool ComponentForHeight(const cWorldItem* multi, int16_t x, int16_t y, int8_t z, cMultiComponent& found) {
    return FindComponent(
        multi, x, y, [z](int32_t t, const cMultiComponent&) { return z - 5 <= t && t <= z + 5; }, found);
}

// The component whose top is at z: the one a height from ComponentTop
// stands on.
bool ComponentForTile(const cWorldItem* multi, int16_t x, int16_t y, int8_t z, cMultiComponent& found) {
    return FindComponent(
        multi, x, y,
        [z](int32_t t, const cMultiComponent& c) { return std::abs(t + TileHeight(c.id) - z) <= 1; }, found);
}

// A component's top, as for a static or an item: a floor of height 0 is
// stood on at its own z.
int8_t ComponentTop(const cWorldItem* multi, const cMultiComponent& c) {
    return ClampHeight(multi->pos.z + c.z + TileHeight(c.id));
}

bool ItemLiesAt(const cWorldItem* item, int16_t x, int16_t y) {
    return item->pos.x == static_cast<uint16_t>(x) && item->pos.y == static_cast<uint16_t>(y);
}

// Land of plane 0: id and z, false when there is none to read.
bool LandOf(int16_t x, int16_t y, uint16_t& id, int8_t& z) {
    id = 0xFFFF;
    z = 0;
    if (mapList == nullptr) return false;
    return mapList->LandCell(PlaneZero(x, y), id, z) == 1;
}

bool IsVoidLand(uint16_t id) {
    switch (id) {
    case 430:
    case 475:
    case 580:
    case 610:
    case 611:
    case 612:
    case 613: return true;
    default: return false;
    }
}

int8_t AverageOf(int32_t a, int32_t b) {
    const int8_t h = AsHeight((a + b) >> 1);
    return (h < 0 && (h & 1) != 0) ? static_cast<int8_t>(h - 1) : h;
}

void PlaneZeroBlocks(int32_t& blocksX, int32_t& blocksY) {
    blocksX = 0;
    blocksY = 0;
    if (mapList == nullptr) return;
    if (const cMap* map = mapList->At(mapList->Find(0))) {
        blocksX = map->BLOCKX;
        blocksY = map->BLOCKY;
    }
}

// Statics of cell x, y on plane 0, through the map list's one iteration.
template <typename Visit>
void ForEachStatic(int16_t x, int16_t y, Visit visit) {
    if (mapList == nullptr) return;
    mapList->StaticsBegin(PlaneZero(x, y));
    uint16_t id = 0;
    int8_t sz = 0;
    for (int32_t n = 0; n < kHeightLoopLimit && mapList->StaticsNext(id, sz); ++n)
        if (!visit(id, sz)) return;
}

}  // namespace

int8_t TileHeight(uint16_t id) {
    const cTileRecord& record = SeekTile(id);
    int32_t height = AsHeight(record.height);
    if (record.flags & kTileBridge) height /= 2;
    return static_cast<int8_t>(height);
}

bool IsImpassableTile(uint16_t id) { return (SeekTile(id).flags & kTileImpassable) != 0; }

int8_t StaticTop(int16_t x, int16_t y, int8_t z) {
    int8_t result = kNoHeight;
    ForEachStatic(x, y, [&](uint16_t id, int8_t sz) {
        const int8_t top = ClampHeight(sz + TileHeight(id));
        if (top <= z + 5 && top > result) result = top;
        return true;
    });
    return result;
}

int8_t MultiComponentZ(const cWorldItem* multi, int16_t x, int16_t y, int8_t z) {
    cMultiComponent c;
    return ComponentForHeight(multi, x, y, z, c) ? c.z : 0;
}

uint16_t MultiComponentAt(const cWorldItem* multi, int16_t x, int16_t y, int8_t z) {
    cMultiComponent c;
    return ComponentForTile(multi, x, y, z, c) ? c.id : 0;
}

namespace {

// The items of a cell that can decide the tile at x, y (multis, and items
// lying there), in cell order; collected while the height is worked out so
// the walk test needs one pass over the cell.
struct cTileCandidates {
    static constexpr int kRoom = 32;
    const cWorldItem* items[kRoom];
    int count = 0;
    bool overflow = false;
    void Add(const cWorldItem* item) {
        if (count < kRoom)
            items[count++] = item;
        else
            overflow = true;
    }
};

int8_t CellHeight(int16_t x, int16_t y, int8_t z, cTileCandidates* candidates) {
    int8_t result = kNoHeight;
    cMapRegionIterator cell(x, y, 0);
    int32_t n = 0;
    for (cWorldItem* item = cell.NextItem(); item != nullptr && n < kHeightLoopLimit; item = cell.NextItem(), ++n) {
        if (!OnPlaneZero(item)) continue;
        if (IsMulti(item)) {
            if (candidates) candidates->Add(item);
            // Only a multi with a component here sets the height; the last
            // such multi of the cell decides.
            cMultiComponent c;
            if (ComponentForHeight(item, x, y, z, c)) result = ComponentTop(item, c);
            continue;
        }
        if (!ItemLiesAt(item, x, y)) continue;
        if (candidates) candidates->Add(item);
        const int8_t top = ClampHeight(item->pos.z + TileHeight(item->GetId()));
        if (top <= z + 5 && top > result) result = top;
    }
    return result;
}

// The first multi component or item at x, y that matches z; -1 when none.
// A multi without a component here leaves the tile to what follows.
template <typename Next>
int32_t FirstTile(int16_t x, int16_t y, int8_t z, Next next) {
    int32_t n = 0;
    for (const cWorldItem* item = next(); item != nullptr && n < kHeightLoopLimit; item = next(), ++n) {
        if (!OnPlaneZero(item)) continue;
        if (IsMulti(item)) {
            cMultiComponent c;
            if (ComponentForTile(item, x, y, z, c)) return c.id;
            continue;
        }
        if (ItemLiesAt(item, x, y)) return item->GetId();
    }
    return -1;
}

}  // namespace

int8_t DynamicHeight(int16_t x, int16_t y, int8_t z) { return CellHeight(x, y, z, nullptr); }

int32_t DynamicTileAt(int16_t x, int16_t y, int8_t z) {
    cMapRegionIterator cell(x, y, 0);
    return FirstTile(x, y, z, [&cell]() -> const cWorldItem* { return cell.NextItem(); });
}

int8_t MapElevation(int16_t x, int16_t y) {
    uint16_t id = 0;
    int8_t z = 0;
    if (!LandOf(x, y, id, z) || IsVoidLand(id)) return kNoHeight;
    return z;
}

int8_t AverageElevation(int16_t x, int16_t y, uint16_t& landId) {
    uint16_t id = 0;
    int8_t z0 = 0;
    const bool read = LandOf(x, y, id, z0);
    landId = id;
    if (!read || id <= 2) return kNoHeight;
    if (MapElevation(x, y) == kNoHeight) return kNoHeight;
    const int32_t e = MapElevation(static_cast<int16_t>(x + 1), y);
    const int32_t s = MapElevation(x, static_cast<int16_t>(y + 1));
    const int32_t se = MapElevation(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1));
    if (std::abs(z0 - se) > std::abs(e - s)) {
        if (e == kNoHeight || s == kNoHeight) return z0;
        return AverageOf(e, s);
    }
    if (se == kNoHeight) return z0;
    return AverageOf(z0, se);
}

int8_t HeightAt(int16_t x, int16_t y, int8_t z) {
    const int8_t dynamic = DynamicHeight(x, y, z);
    if (dynamic != kNoHeight) return dynamic;
    const int8_t statics = StaticTop(x, y, z);
    if (statics != kNoHeight) return statics;
    return MapElevation(x, y);
}

bool CanWalkAt(int16_t x, int16_t y, int8_t z) {
    int32_t blocksX = 0, blocksY = 0;
    PlaneZeroBlocks(blocksX, blocksY);
    if (x < 0 || y < 0 || x >= blocksX * 8 || y >= blocksY * 8) return false;

    cTileCandidates candidates;
    int8_t h = CellHeight(x, y, z, &candidates);
    if (h == kNoHeight) h = StaticTop(x, y, z);
    if (h == kNoHeight) h = MapElevation(x, y);
    if (h == kNoHeight) return false;
    if (z != kNoHeight) {
        if (h - z > 5) return false;   // climb
        if (z - h > 15) return false;  // drop
    }

    int32_t tile = -1;
    if (candidates.overflow) {
        tile = DynamicTileAt(x, y, h);
    } else {
        int next = 0;
        tile = FirstTile(x, y, h, [&]() -> const cWorldItem* {
            return next < candidates.count ? candidates.items[next++] : nullptr;
        });
    }
    if (tile >= 0 && IsImpassableTile(static_cast<uint16_t>(tile))) return false;

    bool blocked = false;
    ForEachStatic(x, y, [&](uint16_t id, int8_t sz) {
        const int32_t top = sz + TileHeight(id);
        if (top < h || sz > h) return true;
        if (tileData != nullptr && tileData->TileExists(id) &&
            (tileData->tiles[id].flags & (kTileImpassable | kTileWet)) != 0) {
            blocked = true;
            return false;
        }
        return true;
    });
    if (blocked) return false;

    uint16_t land = 0;
    int8_t landZ = 0;
    LandOf(x, y, land, landZ);
    if (tileData != nullptr && tileData->LandExists(land) &&
        (tileData->lands[land].flags & (kTileImpassable | kTileWet)) != 0)
        return false;
    return true;
}

bool PositionBlocked(const cCoord& where) {
    return !CanWalkAt(static_cast<int16_t>(where.x), static_cast<int16_t>(where.y), where.z);
}

bool CharAtPosition(const cCoord& where) {
    cAreaCharIterator around(where);
    int32_t n = 0;
    for (cCharacter* ch = around.Next(); ch != nullptr && n < kHeightLoopLimit; ch = around.Next(), ++n)
        if (ch->pos.WithinDistance(where, 0)) return true;
    return false;
}

bool PositionOccupied(const cCoord& where) { return CharAtPosition(where) || PositionBlocked(where); }

void MultiExtents(const cWorldItem* multi, int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY) {
    if (multi == nullptr) return;
    minX = minY = maxX = maxY = 0;
    if (multiStore != nullptr && multiStore->Begin(static_cast<int32_t>(multi->GetId()) - kMultiBase)) {
        cMultiComponent c;
        for (int32_t n = 0; n < kHeightLoopLimit && multiStore->Next(c); ++n) {
            if (c.x < minX) minX = c.x;
            if (c.x > maxX) maxX = c.x;
            if (c.y < minY) minY = c.y;
            if (c.y > maxY) maxY = c.y;
        }
    }
    minX += multi->pos.x;
    maxX += multi->pos.x;
    minY += multi->pos.y;
    maxY += multi->pos.y;
}

void MultiRect(const cWorldItem* multi, cRect& rect) {
    if (multi == nullptr) return;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    MultiExtents(multi, minX, minY, maxX, maxY);
    rect.Set(minX, minY, maxX, maxY);
}
