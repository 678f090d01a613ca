#pragma once
// What stands in the 3 by 3 cells around a position, gathered before the
// caller acts on any of it: a walk that hurts, moves, creates or deletes
// never meets what its own acts made or moved, and a record deleted by an
// earlier act is passed over.
#include <cstdint>
#include <vector>

#include "core/coord.h"

class cCharacter;
class cWorldItem;

// Serials of the characters (items) in the block, at most `limit`.
std::vector<int32_t> GatherAreaChars(const cCoord& centre, int32_t limit);
std::vector<int32_t> GatherAreaItems(const cCoord& centre, int32_t limit);

// The record of a gathered serial while it is still in the world; null once
// it was deleted.
cCharacter* GatheredChar(int32_t serial);
cWorldItem* GatheredItem(int32_t serial);
