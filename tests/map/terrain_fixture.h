#pragma once
// A small world for the height, walk and sight queries: a map of 4 by 4
// blocks (one sector-grid cell) on plane 0 with slopes, void and wet land and
// a few statics, its tile data and multis, and the object store on top.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "map_fixtures.h"
#include "multiwriter.h"
#include "tilewriter.h"
#include "world/world_fixture.h"

namespace terrain {

// Land.
constexpr uint16_t kGrass = 3;
constexpr uint16_t kWater = 168;     // wet
constexpr uint16_t kVoid = 430;      // no height
constexpr uint16_t kCave = 431;      // blocks sight
constexpr uint16_t kNoDraw = 2;      // no average
// Statics (and item graphics).
constexpr uint16_t kWall = 100;         // impassable, 20 high, blocks sight
constexpr uint16_t kFloor = 200;        // flat
constexpr uint16_t kSightWall = 748;    // last id of its sight-blocking run
constexpr uint16_t kOpenWall = 749;     // first one after it
constexpr uint16_t kDoor = 1653;        // impassable, 20 high
constexpr uint16_t kBridge = 0x1000;    // bridge, 5 high
constexpr uint16_t kLowBridge = 0x1001; // bridge, -3 high
constexpr uint16_t kFountain = 0x1002;  // wet, 10 high
constexpr uint16_t kCrate = 0x1003;     // 3 high
constexpr uint16_t kTower = 0x1004;     // 10 high, for the height caps
constexpr uint16_t kNoArt = 0x1005;     // impassable, but the client has no art
// Multis (item id - 0x4000).
constexpr uint16_t kHut = 100;    // 3 by 3: floor, one wall in the south-east corner
constexpr uint16_t kHouse = 101;  // 5 by 5: walls round a floor
constexpr uint16_t kStep = 102;   // one floor tile 2 above its position

class TerrainTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetScriptManager();
        ASSERT_TRUE(WriteFileText(Path("house.scp"), "// none\n"));
        {
            ConsoleCapture quiet;
            scriptSlots[SLOT_HOUSE] = new cScript("house.scp", 0);
        }
        savedLogMode_ = srvParms.LOGMODE;
        srvParms.LOGMODE = 0;

        tiles_.SetLand(kGrass, 0, "grass");
        tiles_.SetLand(kWater, kTileImpassable | kTileWet, "water");
        tiles_.SetLand(kCave, 0, "cave");
        tiles_.SetTile(kWall, kTileImpassable, 20, 255, "wall");
        tiles_.SetTile(kFloor, 0, 0, 255, "floor");
        tiles_.SetTile(kSightWall, kTileImpassable, 20, 255, "wall");
        tiles_.SetTile(kOpenWall, kTileImpassable, 20, 255, "wall");
        tiles_.SetTile(kDoor, kTileImpassable, 20, 255, "door");
        tiles_.SetTile(kBridge, kTileBridge, 5, 255, "bridge");
        tiles_.SetTile(kLowBridge, kTileBridge, static_cast<uint8_t>(-3), 255, "low bridge");
        tiles_.SetTile(kFountain, kTileWet, 10, 255, "fountain");
        tiles_.SetTile(kCrate, 0, 3, 10, "crate");
        tiles_.SetTile(kTower, 0, 10, 255, "tower");
        tiles_.SetTile(kNoArt, kTileImpassable, 20, 255, "ghost");
        art_.SetLand(kVoid, false);
        art_.SetTile(kNoArt, false);

        map_.FillLand(kGrass, 0);
        map_.AddStatic(31, 31, kFloor, 0);  // a statics file may not be empty
        multis_.Add(kHut, Hut());
        multis_.Add(kHouse, House());
        multis_.Add(kStep, {{kFloor, 0, 0, 2, 1}});
    }

    void TearDown() override {
        FreeMapList();
        delete tileData;
        tileData = nullptr;
        srvParms.LOGMODE = savedLogMode_;
        ResetScriptManager();
        WorldTest::TearDown();
    }

    // Writes the client files and loads tile data, multis and the map list.
    void Load() {
        LoadClientFiles(tiles_, art_, multis_, map_, dir_);
    }

    static cWorldItem* Multi(uint16_t number, int x, int y, int8_t z) {
        cWorldItem* item = GroundItem(x, y, z);
        item->SetId(static_cast<uint16_t>(0x4000 + number));
        return item;
    }
    static cWorldItem* Thing(uint16_t id, int x, int y, int8_t z) {
        cWorldItem* item = GroundItem(x, y, z);
        item->SetId(id);
        return item;
    }

    static std::vector<cMultiPart> Hut() {
        std::vector<cMultiPart> parts;
        for (int16_t y = -1; y <= 1; ++y)
            for (int16_t x = -1; x <= 1; ++x) parts.push_back({x == 1 && y == 1 ? kWall : kFloor, x, y, 0, 1});
        return parts;
    }
    static std::vector<cMultiPart> House() {
        std::vector<cMultiPart> parts;
        for (int16_t y = -2; y <= 2; ++y)
            for (int16_t x = -2; x <= 2; ++x) {
                const bool border = x == -2 || x == 2 || y == -2 || y == 2;
                parts.push_back({border ? kWall : kFloor, x, y, 0, 1});
            }
        return parts;
    }

    cTileDataWriter tiles_;
    cArtIndexWriter art_;
    cMultiWriter multis_;
    cMapWriter map_{4, 4};
    int8_t savedLogMode_ = 0;
};

}  // namespace terrain
