#pragma once
// The tile data and art index of the demo shard's items, written into a
// folder the way the shipped client data holds them.
#include <string>

#include "demoitems.h"

inline bool WriteDemoTiles(const std::string& dir) {
    cTileDataWriter tiles;
    cArtIndexWriter art(false);
    demo::AddDemoItems(tiles, art);
    return tiles.Write(dir + "/tiledata.mul") && art.Write(dir + "/artidx.mul");
}
