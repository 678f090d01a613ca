#pragma once
// How high the ground is at a point and whether a body can stand there: the
// tops of statics, of items and multis lying in the world, the land and its
// corner average, and the walk test built on them. Terrain is always read
// from map plane 0; -128 means nothing found.
#include <cstdint>

#include "core/coord.h"

class cWorldItem;

constexpr int8_t kNoHeight = -128;
// Loops over statics, components and grid entries stop after this many passes.
constexpr int32_t kHeightLoopLimit = 66665;

// A height sum kept within -127 .. 127, so a high top never wraps to a low one.
inline int8_t ClampHeight(int32_t value) {
    return static_cast<int8_t>(value < -127 ? -127 : value > 127 ? 127 : value);
}
// Heights are signed bytes, whatever type carried them.
inline int8_t AsHeight(int32_t value) { return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)); }

// Height of a static tile; a bridge counts half, rounded toward zero.
int8_t TileHeight(uint16_t id);
bool IsImpassableTile(uint16_t id);

// Highest static top not above z + 5 at x, y, or -128.
int8_t StaticTop(int16_t x, int16_t y, int8_t z);
// The first visible component of a multi at x, y within reach of z: its z
// offset (0 when none) and its tile id (0 when none).
int8_t MultiComponentZ(const cWorldItem* multi, int16_t x, int16_t y, int8_t z);
uint16_t MultiComponentAt(const cWorldItem* multi, int16_t x, int16_t y, int8_t z);
// Height from items and multis lying at x, y, or -128.
int8_t DynamicHeight(int16_t x, int16_t y, int8_t z);
// Tile id of the first matching multi component or item at x, y, or -1.
int32_t DynamicTileAt(int16_t x, int16_t y, int8_t z);
// Land z at x, y, or -128 (void land, outside the map, no map).
int8_t MapElevation(int16_t x, int16_t y);
// Land z averaged over the tile's corners, or -128; the land id goes out.
int8_t AverageElevation(int16_t x, int16_t y, uint16_t& landId);
// Items and multis, else statics, else land.
int8_t HeightAt(int16_t x, int16_t y, int8_t z);
// True when a body may stand at x, y coming from z (-128: any height).
bool CanWalkAt(int16_t x, int16_t y, int8_t z);
bool PositionBlocked(const cCoord& where);
// A character stands on the tile (same plane, x and y; z not compared).
bool CharAtPosition(const cCoord& where);
bool PositionOccupied(const cCoord& where);
// The rectangle a multi's components cover, its own position included; a
// null item leaves the outputs untouched.
void MultiExtents(const cWorldItem* multi, int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY);
void MultiRect(const cWorldItem* multi, cRect& rect);
