#pragma once
// Spawner items and the decay of items left lying in the world. The steps
// themselves are members of the item manager.
#include <cstdint>

class cWorldItem;

// Field items by graphic: 1 to 6, 0 for every other item and for null.
int32_t GetFieldItemKind(const cWorldItem* item);

// The next spawn deadline of a spawner: MOREY to MOREZ minutes from now (a
// MOREZ below MOREY counts as MOREY), never further than a deadline can lie.
uint32_t DrawSpawnDeadline(uint32_t now, int32_t minMinutes, int32_t maxMinutes);
