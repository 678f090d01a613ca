#pragma once
// Small client-data fixtures shared by the map tests.
#include <memory>
#include <string>

#include "map/mapS.h"
#include "map/multi.h"
#include "map/tiledata.h"
#include "mapwriter.h"
#include "multiwriter.h"
#include "tilewriter.h"
#include "support/support.h"

// A map definition with the usual file names; difference files are named
// but only exist when a test writes them.
inline cMapDef FixtureDef(uint16_t blocksX, uint16_t blocksY, uint8_t cacheLimit = 10) {
    cMapDef def;
    def.CODE = 0;
    def.BLOCKX = blocksX;
    def.BLOCKY = blocksY;
    def.MAXCACHEFULLNESS = cacheLimit;
    def.MAPNAME = "Fixture";
    def.MAINNAME = "FixtureMain";
    def.DUALNAME = "FixtureDual";
    def.MAPFILE = "map0.mul";
    def.STATICINDEXFILE = "staidx0.mul";
    def.STATICFILE = "statics0.mul";
    def.MAPDIFFL = "mapdifl0.mul";
    def.MAPDIFF = "mapdif0.mul";
    def.STATDIFFL = "stadifl0.mul";
    def.STATDIFFI = "stadifi0.mul";
    def.STATDIFF = "stadif0.mul";
    def.DUALMAPDIFFL = "mapdifl1.mul";
    def.DUALMAPDIFF = "mapdif1.mul";
    def.DUALSTATDIFFL = "stadifl1.mul";
    def.DUALSTATDIFFI = "stadifi1.mul";
    def.DUALSTATDIFF = "stadif1.mul";
    return def;
}

// A land id that names its own tile, so any mix-up of blocks or cells shows.
inline uint16_t TileMark(uint32_t x, uint32_t y) { return static_cast<uint16_t>(x * 256 + y + 1); }
inline int8_t TileZ(uint32_t x, uint32_t y) { return static_cast<int8_t>(static_cast<int>(x) - static_cast<int>(y)); }

inline void MarkEveryTile(cMapWriter& map) {
    for (uint32_t x = 0; x < 8u * map.BlocksX(); ++x)
        for (uint32_t y = 0; y < 8u * map.BlocksY(); ++y) map.SetLand(x, y, TileMark(x, y), TileZ(x, y));
}

// Writes map and statics of a writer under the fixture's names in dir.
inline void WriteMapFiles(const cMapWriter& map, const std::string& dir) {
    ASSERT_TRUE(map.WriteMap(dir + "/map0.mul"));
    ASSERT_TRUE(map.WriteStatics(dir + "/staidx0.mul", dir + "/statics0.mul"));
}

// Builds a map as the map list does and keeps the console text of it.
struct cBuiltMap {
    std::unique_ptr<cMap> map;
    std::string console;
};
inline cBuiltMap BuildMap(const cMapDef& def, const std::string& dir) {
    ConsoleCapture capture;
    cBuiltMap built;
    built.map = std::make_unique<cMap>(def, dir);
    built.console = capture.Text();
    return built;
}

inline bool Has(const std::string& text, const std::string& fragment) {
    return text.find(fragment) != std::string::npos;
}

// Writes tile data, art index, multis and the map (of the writer's size)
// into dir and loads the tile data, the multis and a one-map list from them.
inline void LoadClientFiles(const cTileDataWriter& tiles, const cArtIndexWriter& art, const cMultiWriter& multis,
                            const cMapWriter& map, const std::string& dir) {
    ConsoleCapture quiet;
    ASSERT_TRUE(tiles.Write(dir + "/tiledata.mul"));
    ASSERT_TRUE(art.Write(dir + "/artidx.mul"));
    ASSERT_TRUE(multis.Write(dir + "/multi.idx", dir + "/multi.mul"));
    WriteMapFiles(map, dir);
    tileData = new cTileData(dir);
    ASSERT_EQ(tileData->error, 0u);
    multiStore = new cMulti(dir);
    ASSERT_EQ(multiStore->error, 0u);
    mapList = new cMapList(1);
    ASSERT_EQ(mapList->Add(FixtureDef(map.BlocksX(), map.BlocksY()), dir), 1);
}
