// Line of sight over land, statics, items and multi components.
#include "map/lineofsight.h"

#include <cmath>
#include <cstdlib>

#include "map/heights.h"
#include "map/mapS.h"
#include "map/multi.h"
#include "map/tiledata.h"
#include "world/items.h"
#include "world/mapregions.h"

namespace {

constexpr uint16_t kMultiBase = 0x4000;
// Half the side of the square around a multi that its components can reach.
constexpr int32_t kMultiReach = 31;
// The climb a walk allows: an end this far above a floor still stands on it.
constexpr int32_t kStandStep = 5;

struct cIdRange {
    int16_t first;
    int16_t last;
};

constexpr cIdRange kSightBlockingTiles[] = {
    {6, 748},       {761, 881},     {895, 1006},    {1057, 1061},   {1072, 1073},   {1080, 1166},
    {1169, 1413},   {1508, 1514},   {1579, 1586},   {1591, 1598},   {1653, 1782},   {2347, 2412},
    {8173, 8188},   {8538, 8553},   {9535, 9555},   {12583, 12583}, {16114, 16134},
};

constexpr cIdRange kSightBlockingLand[] = {
    {431, 432},   {467, 475},   {543, 560},   {1754, 1757},
    {1787, 1789}, {1821, 1824}, {1851, 1854}, {1881, 1884},
};

template <size_t N>
bool InRanges(const cIdRange (&ranges)[N], int16_t id) {
    for (const cIdRange& r : ranges)
        if (id >= r.first && id <= r.last) return true;
    return false;
}

// The end stands on a floor at z in cell x, y: its cell, at the floor's z
// or within a step above it.
bool StandsOn(const cCoord& end, int32_t x, int32_t y, int32_t z) {
    if (end.x != x || end.y != y) return false;
    const int32_t above = end.z - z;
    return above >= 0 && above <= kStandStep;
}

}  // namespace

bool TileBlocksSight(uint16_t id) { return InRanges(kSightBlockingTiles, static_cast<int16_t>(id)); }

bool LandBlocksSight(int32_t x, int32_t y) {
    if (mapList == nullptr) return false;
    uint16_t id = 0xFFFF;
    int8_t z = 0;
    mapList->LandCell(cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0), id, z);
    return InRanges(kSightBlockingLand, static_cast<int16_t>(id));
}

cSightLine::cSightLine(const cCoord& a, const cCoord& b) : from(a), to(b) {
    bounds.Set(from.x, from.y, to.x, to.y);
    sameX = from.x == to.x;
    sameY = from.y == to.y;
    stepX = to.x < from.x ? -1 : 1;
    stepY = to.y < from.y ? -1 : 1;
    stepZ = to.z < from.z ? -1 : 1;
    const int32_t dx = static_cast<int32_t>(to.x) - static_cast<int32_t>(from.x);
    const int32_t dy = static_cast<int32_t>(to.y) - static_cast<int32_t>(from.y);
    const int32_t dz = static_cast<int32_t>(to.z) - static_cast<int32_t>(from.z);
    slope = sameX ? 1.0f : static_cast<float>(dy) / static_cast<float>(dx);
    if (!sameX)
        zSlope = std::fabs(static_cast<float>(dz) / static_cast<float>(dx));
    else if (!sameY)
        zSlope = std::fabs(static_cast<float>(dz) / static_cast<float>(dy));
    else
        zSlope = 1.0f;
    halfWidth = std::fabs(slope) * 0.5f;
    if (sameX && sameY) {
        minZ = static_cast<int16_t>(from.z < to.z ? from.z : to.z);
        maxZ = static_cast<int16_t>(from.z < to.z ? to.z : from.z);
    }
}

int32_t cSightLine::ZAt(int32_t x, int32_t y) const {
    const int32_t d = sameX ? std::abs(y - from.y) : std::abs(x - from.x);
    return static_cast<int32_t>(static_cast<float>(d) * static_cast<float>(stepZ) * zSlope + static_cast<float>(from.z));
}

bool cSightLine::PointNearLine(int32_t x, int32_t y) const {
    if (!bounds.Contains(x, y)) return false;
    if (sameX || sameY) return true;
    const float ly = static_cast<float>(from.y) + static_cast<float>(x - from.x) * slope;
    const float fy = static_cast<float>(y);
    return fy - 0.5f <= ly + halfWidth && fy + 0.5f >= ly - halfWidth;
}

bool cSightLine::TileBlocksAt(uint16_t id, int32_t x, int32_t y, int32_t z, int32_t lineZ) const {
    const int32_t h = AsHeight(SeekTile(id).height);
    const float e = zSlope * 0.5f;
    if (h == 0) {
        // A line between two points on or above a floor never passes under it.
        if (from.z >= z && to.z >= z) return false;
        // The floor under an end's feet blocks only a line that dives more
        // than a step beneath it within that cell.
        const bool fromOn = StandsOn(from, x, y, z), toOn = StandsOn(to, x, y, z);
        if (fromOn || toOn) {
            float low = static_cast<float>(sameX && sameY ? minZ : fromOn ? from.z : to.z);
            if (!(sameX && sameY) && (fromOn ? to.z < from.z : from.z < to.z)) low -= e;
            if (low >= static_cast<float>(z - kStandStep)) return false;
            return TileBlocksSight(id);
        }
        // Past that cell the line runs beneath the floor an end stands on:
        // what it reaches lies hidden under the floor.
        const auto onLevel = [z](const cCoord& end) { return end.z >= z && end.z - z <= kStandStep; };
        if ((onLevel(from) || onLevel(to)) && static_cast<float>(lineZ) + e < static_cast<float>(z - kStandStep))
            return TileBlocksSight(id);
    }
    if (sameX && sameY && maxZ >= z && minZ <= z + h) return TileBlocksSight(id);
    if (static_cast<float>(z) > static_cast<float>(lineZ) + e) return false;
    if (static_cast<float>(z + h) < static_cast<float>(lineZ) - e) return false;
    if (h == 0 && zSlope == 0.0f) return false;
    return TileBlocksSight(id);
}

bool cSightLine::StaticsBlockSight(int32_t x, int32_t y) const {
    if (mapList == nullptr) return false;
    const int32_t lineZ = ZAt(x, y);
    mapList->StaticsBegin(cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0));
    uint16_t id = 0;
    int8_t z = 0;
    for (int32_t n = 0; n < kHeightLoopLimit && mapList->StaticsNext(id, z); ++n)
        if (TileBlocksAt(id, x, y, z, lineZ)) return true;
    return false;
}

bool cSightLine::ItemBlocks(const cWorldItem* item) const {
    if (item == nullptr) return false;
    if (item->GetId() >= kMultiBase) {
        const cRect reach(item->pos.x - kMultiReach, item->pos.y - kMultiReach, item->pos.x + kMultiReach,
                          item->pos.y + kMultiReach);
        // The reach is wider than any ray, so its corner test is an overlap test.
        return reach.Overlaps(bounds) && MultiBlocks(item);
    }
    return PointNearLine(item->pos.x, item->pos.y) && PlainItemBlocks(item);
}

bool cSightLine::MultiBlocks(const cWorldItem* multi) const {
    if (multiStore == nullptr || !multiStore->Begin(static_cast<int32_t>(multi->GetId()) - kMultiBase)) return false;
    cMultiComponent c;
    for (int32_t n = 0; n < kHeightLoopLimit && multiStore->Next(c); ++n) {
        if (c.visible == 0) continue;
        const int32_t x = multi->pos.x + c.x;
        const int32_t y = multi->pos.y + c.y;
        if (PointNearLine(x, y) && TileBlocksAt(c.id, x, y, multi->pos.z + c.z, ZAt(x, y))) return true;
    }
    return false;
}

bool cSightLine::PlainItemBlocks(const cWorldItem* item) const {
    if (item->visible != 0) return false;
    return TileBlocksAt(item->GetId(), item->pos.x, item->pos.y, item->pos.z, ZAt(item->pos.x, item->pos.y));
}

void cSightLine::GetStart(int32_t& x, int32_t& y) const {
    x = from.x;
    y = from.y;
}

bool cSightLine::Step(int32_t& x, int32_t& y) const {
    if (sameX && sameY) return false;
    if (sameX) {
        y += stepY;
    } else if (sameY) {
        x += stepX;
    } else {
        // The line's y at the cell's far x edge tells which edge it leaves by.
        const float ly =
            (static_cast<float>(x - from.x) + static_cast<float>(stepX) * 0.5f) * slope + static_cast<float>(from.y);
        const float d = static_cast<float>(stepY) * ((static_cast<float>(y) + static_cast<float>(stepY) * 0.5f) - ly);
        if (d >= 0.0f) x += stepX;
        if (d <= 0.0f) y += stepY;  // both at a corner
    }
    return x != to.x || y != to.y;
}

bool SightWalk(const cCoord& from, const cCoord& to, const cWorldItem* excluded) {
    const cSightLine line(from, to);
    int32_t x = 0, y = 0;
    line.GetStart(x, y);
    if (LandBlocksSight(x, y)) return false;
    for (int32_t n = 0; n < kHeightLoopLimit; ++n) {
        if (line.StaticsBlockSight(x, y)) return false;
        if (!line.Step(x, y)) break;
        if (LandBlocksSight(x, y)) return false;
    }
    cAreaItemIterator around(from);
    int32_t n = 0;
    // The excluded item (the one looked at) never blocks, and never hides
    // what stands in front of it either. The grid holds every plane's items;
    // the terrain walked is plane 0's.
    for (cWorldItem* item = around.Next(); item != nullptr && n < kHeightLoopLimit; item = around.Next(), ++n)
        if (item != excluded && item->pos.plane == 0 && line.ItemBlocks(item)) return false;
    return true;
}

bool LineOfSight(int32_t slot, const cCoord& from, const cCoord& to, int32_t flags) {
    (void)slot;
    (void)flags;
    if (!from.WithinDistance(to, kSightRange)) return false;
    return SightWalk(from, to, nullptr);
}
