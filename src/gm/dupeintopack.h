#pragma once
// A copy of an item into a connection's backpack (vendors hand over goods
// this way).
#include <cstdint>

class cWorldItem;

// Copies the item (owner and spawner kept) into the slot's character's
// backpack with that amount and sends it; null for a null item, a corpse
// or a character without backpack.
cWorldItem* DupeItemIntoPack(int32_t slot, const cWorldItem* item, uint16_t amount);
