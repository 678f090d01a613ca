#pragma once
// Tile data of every item the demo item scripts make: names with their
// article flags and plural rules, weights in stones, the pile flag, and the
// layer a wearable item goes on (the same as its script's LAYER).
#include <cstdint>
#include <vector>

#include "tilewriter.h"

namespace demo {

struct cDemoItem {
    uint16_t id;
    uint32_t flags;
    uint8_t height;
    uint8_t weight;  // stones; 0 weighs 2 hundredths in the game
    const char* name;
    uint8_t layer;   // 0 not wearable
};

const std::vector<cDemoItem>& DemoItems();
// Enters every demo item into the tile data and the art index.
void AddDemoItems(cTileDataWriter& tiles, cArtIndexWriter& art);

}  // namespace demo
