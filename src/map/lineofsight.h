#pragma once
// Line of sight: a straight ray walked cell by cell over the map grid, failing
// at the first cell whose land or statics block sight, or at an item or multi
// component lying in the way. Terrain is that of map plane 0.
#include <cstdint>

#include "core/coord.h"

class cWorldItem;

// Longest distance that can be seen across.
constexpr int32_t kSightRange = 18;

bool TileBlocksSight(uint16_t id);
// The land of plane 0 at x, y blocks sight (no map: it does not).
bool LandBlocksSight(int32_t x, int32_t y);

class cSightLine {
public:
    cSightLine(const cCoord& from, const cCoord& to);

    // The line's z over a cell, truncated toward zero.
    int32_t ZAt(int32_t x, int32_t y) const;
    // The line passes through the cell.
    bool PointNearLine(int32_t x, int32_t y) const;
    // A tile standing at z in cell x, y with its raw height blocks a line
    // passing at lineZ. A flat tile never blocks in the cell where an end
    // stands on it, unless the line dives beneath it there; it hides what
    // lies beneath it from an end standing on its level.
    bool TileBlocksAt(uint16_t id, int32_t x, int32_t y, int32_t z, int32_t lineZ) const;
    bool StaticsBlockSight(int32_t x, int32_t y) const;
    bool ItemBlocks(const cWorldItem* item) const;
    bool MultiBlocks(const cWorldItem* multi) const;
    bool PlainItemBlocks(const cWorldItem* item) const;
    void GetStart(int32_t& x, int32_t& y) const;
    // Moves x, y to the next cell; false once the end cell is reached (or
    // when both ends share a cell).
    bool Step(int32_t& x, int32_t& y) const;

    cCoord from;
    cCoord to;
    cRect bounds;
    bool sameX;
    bool sameY;
    int32_t stepX;
    int32_t stepY;
    int32_t stepZ;
    float slope;
    float zSlope;
    float halfWidth;
    int16_t minZ = 0;
    int16_t maxZ = 0;
};

// The walk itself; the excluded item (the one looked at) never blocks.
bool SightWalk(const cCoord& from, const cCoord& to, const cWorldItem* excluded);
// True when `to` can be seen from `from`: at most 18 tiles apart on one
// plane. The connection slot and the flags change nothing.
bool LineOfSight(int32_t slot, const cCoord& from, const cCoord& to, int32_t flags);
