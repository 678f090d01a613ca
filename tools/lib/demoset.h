#pragma once
// The demo shard's client data: a full-size map 0 with terrain, a town of
// static buildings, the walled jail cells, tile data for every id used (the
// items of the demo item scripts among them), the art index, house and boat
// multis, and the matching "maps.scp" and "house.scp".
#include <cstdint>
#include <string>
#include <vector>

#include "mapwriter.h"
#include "multiwriter.h"

namespace demo {

constexpr uint16_t kBlocksX = 768;
constexpr uint16_t kBlocksY = 512;

// Land tiles.
constexpr uint16_t kGrass = 0x0003;     // 4 variants
constexpr uint16_t kSand = 0x0016;      // 4 variants
constexpr uint16_t kDirt = 0x0071;      // 4 variants
constexpr uint16_t kWater = 0x00A8;     // 4 variants, 168 to 171
constexpr uint16_t kRock = 0x00DC;      // 4 variants, passable hills
constexpr uint16_t kMountain = 0x00E4;  // 4 variants, impassable peaks
constexpr int8_t kWaterZ = -5;

// Static tiles.
constexpr uint16_t kStoneWall = 0x0064;
constexpr uint16_t kWoodWall = 0x0007;
constexpr uint16_t kStoneFloor = 0x0519;
constexpr uint16_t kWoodFloor = 0x04A9;
constexpr uint16_t kTree = 0x0CCA;
constexpr uint16_t kTree2 = 0x0CCD;
constexpr uint16_t kBoulder = 0x1363;
// Ship tiles: none of them is a graphic of a ship's own parts.
constexpr uint16_t kDeck = 0x3EE8;
constexpr uint16_t kHull = 0x3EE9;
constexpr uint16_t kMast = 0x3EEA;
constexpr uint16_t kFountain = 0x1731;

// The town: flat land at z 0 with two crossing dirt roads.
constexpr int kTownX = 1496;
constexpr int kTownY = 1628;
constexpr int kTownHalf = 96;  // the flat square reaches this far from the centre

// The harbour east of the town, outside its guarded square: open sea at
// kWaterZ, a wide sand beach along its west side and a strip of sand round
// the rest of it.
constexpr int kHarbourX1 = 1606;
constexpr int kHarbourY1 = 1590;
constexpr int kHarbourX2 = 1665;
constexpr int kHarbourY2 = 1649;
constexpr int kBeachX1 = 1596;  // the beach runs to kHarbourX1 - 1
constexpr int kShoreWidth = 3;
bool InHarbour(int x, int y);
bool OnBeach(int x, int y);

// The jail yard: flat land at z 0 in the mountains, holding the ten fixed
// jail cells, each walled in this far from its centre.
constexpr int kJailX1 = 5272;
constexpr int kJailY1 = 1160;
constexpr int kJailX2 = 5310;
constexpr int kJailY2 = 1188;
constexpr int kJailCellReach = 2;
bool InJailYard(int x, int y);

// A building of the town: walls on its border, floor inside, a door gap in
// the middle of its south wall.
struct cBuilding {
    int x, y;  // north-west corner
    int w, h;
    uint16_t wall;
    uint16_t floor;
};
const std::vector<cBuilding>& Buildings();

// The small ship's tiles for a facing (0 north .. 3 west): 5 by 9 tiles
// long in its heading, a hull around the deck and a mast in the middle.
std::vector<cMultiPart> SmallShip(int facing);

// Multi numbers (item id - 0x4000).
constexpr uint16_t kSmallBoatNorth = 0;  // 0 to 3: north, east, south, west
constexpr uint16_t kSmallStoneHouse = 100;
constexpr uint16_t kSmallWoodHouse = 102;
constexpr uint16_t kLargeStoneHouse = 106;

// The procedural terrain, the same for the generator and for checks.
class cTerrain {
public:
    cTerrain();
    cLandCell Land(uint32_t x, uint32_t y) const;
    // A tree, a boulder or nothing (0) on a tile outside the town.
    uint16_t Scatter(uint32_t x, uint32_t y) const;
    // The same for a tile whose land id is known.
    uint16_t Scatter(uint32_t x, uint32_t y, uint16_t land) const;

private:
    struct cOctave {
        uint32_t scale;
        float amplitude;
        uint32_t width;
        std::vector<float> lattice;
    };
    float Elevation(uint32_t x, uint32_t y) const;
    float Forest(uint32_t x, uint32_t y) const;
    static float Sample(const cOctave& o, uint32_t x, uint32_t y);
    std::vector<cOctave> height_;
    std::vector<cOctave> forest_;
};

// Differences of the demo map: a few patched land and statics blocks. The
// server reads but does not apply them.
std::vector<uint32_t> PatchedLandBlocks();

std::string MapsScript();
std::string HouseScript();

// Writes the client data files into dataDir and, when scriptDir is not empty,
// "maps.scp" and "house.scp" there. With verbose, timed progress lines go to
// the standard output.
bool WriteDemoSet(const std::string& dataDir, const std::string& scriptDir, bool verbose = false);

}  // namespace demo
