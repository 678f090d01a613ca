/*
 * Builds the demo shard's client files from nothing but hashed coordinates and fixed tables, so
 * equal constants give equal terrain on every run. The terrain class sums layers of interpolated
 * noise into an elevation, bends it near the map border and the town, and cuts it into bands of
 * land. The writer at the end stores the land first, then reads it back to scatter trees and
 * boulders, and adds buildings and jail cells on top. Difference files, tile data, the art index,
 * multis and scripts follow in that order. The map file names, multi numbers and house sizes are
 * shared between the script text and the binary files, so a change to one side has to reach the
 * other.
 */
#include "demoset.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "demoitems.h"
#include "map/regions.h"
#include "multiwriter.h"
#include "platform/paths.h"
#include "tilewriter.h"

namespace demo {

namespace {

// 8 tiles to a block: 6144 tiles across and 4096 down.
constexpr uint32_t kWidth = 8u * kBlocksX;
constexpr uint32_t kHeight = 8u * kBlocksY;
constexpr int kTownRing = 48;  // terrain blends into the flat town over this many tiles
constexpr int kCoast = 160;             // the map sinks into the sea towards its border
constexpr float kTownRise = 700.0f;    // the land rises within this distance of the town

// Tile data flags of the client's format.
constexpr uint32_t kWall = 0x10;
constexpr uint32_t kImpassable = 0x40;
constexpr uint32_t kWet = 0x80;
constexpr uint32_t kSurface = 0x200;
constexpr uint32_t kArticleA = 0x4000;
constexpr uint32_t kFoliage = 0x20000;

// Mixes a coordinate pair and a seed into 32 bits; the unsigned products wrap by design. Each use
// has its own seed, so a tile's variant, its scatter roll and the noise lattices do not follow one
// another. Changing a constant here changes the whole map.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    h ^= h >> 16;
    h *= 0xC2B2AE35u;
    h ^= h >> 15;
    return h;
}

// Eases t from 0 to 1 with a slope of zero at both ends, so neighbouring lattice cells join
// without a crease: 0.25 gives about 0.156, 0.5 stays 0.5.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// The rows of kStatics fill these fields by position, so their order matters.
struct cDemoStatic {
    uint16_t id;
    uint32_t flags;
    uint8_t height;
    uint8_t weight;
    const char* name;
};

// Every land tile the demo map uses.
struct cDemoLand {
    // The ids run from first to first + variants - 1. Land() adds 0 to 3 to the first id, so a row
    // with fewer than 4 variants would leave drawn tiles without tile data.
    uint16_t first;
    uint16_t variants;
    uint32_t flags;
    const char* name;
};
const cDemoLand kLands[] = {
    {kGrass, 4, 0, "grass"},
    {kSand, 4, 0, "sand"},
    {kDirt, 4, 0, "dirt"},
    {kWater, 4, kImpassable | kWet, "water"},
    {kRock, 4, 0, "rock"},
    {kMountain, 4, kImpassable, "mountain"},
};

// Every static tile the map and the multis use.
const cDemoStatic kStatics[] = {
    {kStoneWall, kWall | kImpassable, 20, 255, "stone wall"},
    {kWoodWall, kWall | kImpassable, 20, 255, "wooden wall"},
    {kStoneFloor, kSurface, 0, 255, "stone pavers"},
    {kWoodFloor, kSurface, 0, 255, "wooden boards"},
    {kTree, kImpassable | kFoliage, 20, 255, "tree"},
    {kTree2, kImpassable | kFoliage, 20, 255, "tree"},
    {kBoulder, kImpassable | kArticleA, 10, 255, "rock"},
    {kDeck, kSurface, 0, 255, "deck"},
    {kHull, kImpassable, 5, 255, "hull"},
    {kMast, kImpassable | kArticleA, 20, 255, "mast"},
    // A ship's own parts, every facing.
    {0x3E4E, kArticleA, 10, 255, "tiller man"},
    {0x3E53, kArticleA, 10, 255, "tiller man"},
    {0x3E4B, kArticleA, 10, 255, "tiller man"},
    {0x3E50, kArticleA, 10, 255, "tiller man"},
    {0x3EB1, kImpassable | kArticleA, 5, 255, "plank"},
    {0x3ED5, kSurface | kArticleA, 0, 255, "plank"},
    {0x3EB2, kImpassable | kArticleA, 5, 255, "plank"},
    {0x3ED4, kSurface | kArticleA, 0, 255, "plank"},
    {0x3E8A, kImpassable | kArticleA, 5, 255, "plank"},
    {0x3E89, kSurface | kArticleA, 0, 255, "plank"},
    {0x3E85, kImpassable | kArticleA, 5, 255, "plank"},
    {0x3E84, kSurface | kArticleA, 0, 255, "plank"},
    {0x3EAE, kImpassable | kArticleA, 5, 255, "hold"},
    {0x3E65, kImpassable | kArticleA, 5, 255, "hold"},
    {0x3EB9, kImpassable | kArticleA, 5, 255, "hold"},
    {0x3E93, kImpassable | kArticleA, 5, 255, "hold"},
    {kFountain, kImpassable | kWet | kArticleA, 10, 255, "fountain"},
};

// MapsScript() names these files and WriteDemoSet() writes them, both through these constants, so
// the script cannot point at a file of another name.
const char* const kMapFile = "map0.mul";
const char* const kStaticIndexFile = "staidx0.mul";
const char* const kStaticFile = "statics0.mul";
const char* const kMapDiffList = "mapdifl0.mul";
const char* const kMapDiff = "mapdif0.mul";
const char* const kStatDiffList = "stadifl0.mul";
const char* const kStatDiffIndex = "stadifi0.mul";
const char* const kStatDiff = "stadif0.mul";

// Both borders count as inside: 193 tiles a side, x 1400 to 1592 and y 1532 to 1724.
bool InTownSquare(int x, int y) { return std::abs(x - kTownX) <= kTownHalf && std::abs(y - kTownY) <= kTownHalf; }
// Tiles beyond the square's border, measured along the longer axis; zero or negative inside. At x
// 1602, y 1628 it is 106 - 96 = 10.
int TownDistance(int x, int y) { return std::max(std::abs(x - kTownX), std::abs(y - kTownY)) - kTownHalf; }
// Each road is three tiles wide and has no end here; Land() asks only within the town square,
// which cuts them off.
bool OnRoad(int x, int y) { return std::abs(x - kTownX) <= 1 || std::abs(y - kTownY) <= 1; }

// Lists a rectangle's tiles row by row, wall on the border and floor within. HouseScript() places
// its doors by this layout.
std::vector<cMultiPart> Building(int w, int h, uint16_t wall, uint16_t floor) {
    // Centred on the multi's position; the door gap is the middle of the south wall.
    std::vector<cMultiPart> parts;
    // An odd size centres exactly: 7 runs from -3 to 3 and 11 from -5 to 5, which puts the south
    // wall at y 3 or 5.
    const int x0 = -(w / 2), y0 = -(h / 2);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const bool border = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
            // The gap gets no part at all, not even a floor tile.
            if (border && y == y0 + h - 1 && x == 0) continue;
            parts.push_back({border ? wall : floor, static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 1});
        }
    return parts;
}

}  // namespace

// Lays the ship out facing north, then turns each tile about the centre, so the four facings
// cannot differ in shape.
std::vector<cMultiPart> SmallShip(int facing) {
    std::vector<cMultiPart> parts;
    for (int along = -4; along <= 4; ++along)
        for (int across = -2; across <= 2; ++across) {
            // Of the 45 tiles, 24 form the hull and the inner 3 by 7 the deck.
            const bool edge = across == -2 || across == 2 || along == -4 || along == 4;
            // Facing north the ship is long in y; each facing turns it a
            // quarter clockwise more.
            int x = across, y = along;
            // y grows southwards, so (x, y) to (-y, x) is a clockwise quarter: the bow at (0, -4)
            // goes to (4, 0), east, then (0, 4), south. The mask keeps the number of turns within
            // 0 to 3.
            for (int turn = 0; turn < (facing & 3); ++turn) {
                const int t = x;
                x = -y;
                y = t;
            }
            parts.push_back({edge ? kHull : kDeck, static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 1});
        }
    // The mast shares the centre tile with the deck part already there.
    parts.push_back({kMast, 0, 0, 0, 1});
    return parts;
}

// Inclusive on all sides, 60 by 60 tiles.
bool InHarbour(int x, int y) { return x >= kHarbourX1 && x <= kHarbourX2 && y >= kHarbourY1 && y <= kHarbourY2; }
// A larger rectangle less the harbour: ten tiles of sand on the west side and kShoreWidth on the
// other three. It starts at x 1596, just outside the town square.
bool OnBeach(int x, int y) {
    return !InHarbour(x, y) && x >= kBeachX1 && x <= kHarbourX2 + kShoreWidth && y >= kHarbourY1 - kShoreWidth &&
           y <= kHarbourY2 + kShoreWidth;
}

bool InJailYard(int x, int y) { return x >= kJailX1 && x <= kJailX2 && y >= kJailY1 && y <= kJailY2; }

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// buildings stand within the flat town square and off the roads, since WriteDemoSet() puts their
// tiles at z 0. Odd widths give the door a true middle.
const std::vector<cBuilding>& Buildings() {
    static const std::vector<cBuilding> buildings = {
        {1480, 1600, 7, 7, kStoneWall, kStoneFloor},  {1505, 1600, 9, 7, kStoneWall, kStoneFloor},
        {1480, 1640, 7, 9, kWoodWall, kWoodFloor},    {1505, 1640, 11, 9, kWoodWall, kWoodFloor},
        {1460, 1610, 7, 7, kStoneWall, kStoneFloor},  {1525, 1610, 7, 7, kWoodWall, kWoodFloor},
    };
    return buildings;
}

// Fills all noise lattices up front; afterwards the sampling methods only read them.
cTerrain::cTerrain() {
    auto make = [](std::vector<cOctave>& octaves, const std::vector<std::pair<uint32_t, float>>& layers,
                   uint32_t seed) {
        for (const auto& [scale, amplitude] : layers) {
            cOctave o;
            o.scale = scale;
            o.amplitude = amplitude;
            // Sample() also reads the lattice point after the one it falls in. A last, partly
            // covered cell has index kWidth / scale, so its right neighbour needs kWidth / scale +
            // 2 points. The rows follow the same rule.
            o.width = kWidth / scale + 2;
            const uint32_t rows = kHeight / scale + 2;
            o.lattice.resize(size_t{o.width} * rows);
            // Dropping 8 bits leaves 24, which a float holds exactly, and dividing by 2 to the
            // 24th gives a value from 0 to just below 1. Adding the scale to the seed gives each
            // layer its own values.
            for (uint32_t j = 0; j < rows; ++j)
                for (uint32_t i = 0; i < o.width; ++i)
                    o.lattice[size_t{j} * o.width + i] = static_cast<float>(Hash(i, j, seed + scale) >> 8) / 16777216.0f;
            octaves.push_back(std::move(o));
        }
    };
    // The amplitudes add up to 1, so the plain sum stays between 0 and 1, the range the bands in
    // Land() are cut from. Wide layers shape the continents, narrow ones roughen them.
    make(height_, {{1024, 0.5f}, {256, 0.25f}, {64, 0.15f}, {16, 0.07f}, {4, 0.03f}}, 17);
    // These also add up to 1, to suit the forest threshold in Scatter(). With no fine layer, woods
    // form broad patches.
    make(forest_, {{256, 0.6f}, {64, 0.4f}}, 91);
}

// Blends the four lattice points around the tile, first along x on two rows, then along y. With
// scale 1024, x 1536 lies halfway between points 1 and 2. Nothing is range checked, so the tile
// must be on the map.
float cTerrain::Sample(const cOctave& o, uint32_t x, uint32_t y) {
    const uint32_t i = x / o.scale, j = y / o.scale;
    const float tx = Smooth(static_cast<float>(x % o.scale) / static_cast<float>(o.scale));
    const float ty = Smooth(static_cast<float>(y % o.scale) / static_cast<float>(o.scale));
    const float* row0 = &o.lattice[size_t{j} * o.width + i];
    const float* row1 = row0 + o.width;
    const float top = row0[0] + (row0[1] - row0[0]) * tx;
    const float bottom = row1[0] + (row1[1] - row1[0]) * tx;
    return top + (bottom - top) * ty;
}

// Adjusts the noise in a fixed order: coast, rise, then the town blend, which must come last to
// bring the ground level with the square.
float cTerrain::Elevation(uint32_t x, uint32_t y) const {
    float e = 0;
    for (const cOctave& o : height_) e += o.amplitude * Sample(o, x, y);
    // The subtraction is unsigned and would wrap for a tile off the map; Land() turns those away
    // first.
    const int edge = static_cast<int>(std::min(std::min(x, kWidth - 1 - x), std::min(y, kHeight - 1 - y)));
    // Takes off 0.5 at the very border, 0.25 at 80 tiles in and nothing from 160 on.
    if (edge < kCoast) e -= 0.5f * (1.0f - static_cast<float>(edge) / kCoast);
    // The land rises around the town, so that it lies inland.
    const float dx = static_cast<float>(static_cast<int>(x) - kTownX);
    const float dy = static_cast<float>(static_cast<int>(y) - kTownY);
    // Straight-line distance here, unlike TownDistance(). The bonus fades to nothing at 700 tiles,
    // so it leaves no step: at 350 it is 0.06.
    const float spread = std::sqrt(dx * dx + dy * dy) / kTownRise;
    if (spread < 1.0f) e += 0.12f * (1.0f - spread);
    const int town = TownDistance(static_cast<int>(x), static_cast<int>(y));
    if (town < kTownRing) {
        // Scales the difference from 0.45, the elevation where grass starts at z 0. Halfway
        // through the ring, 24 tiles out, 0.65 becomes 0.55, and next to the square the land is
        // nearly level with it.
        const float t = town <= 0 ? 0.0f : static_cast<float>(town) / kTownRing;
        e = 0.45f + (e - 0.45f) * t;
    }
    return e;
}

float cTerrain::Forest(uint32_t x, uint32_t y) const {
    float f = 0;
    for (const cOctave& o : forest_) f += o.amplitude * Sample(o, x, y);
    return f;
}

// Decides a tile's id and height from its position alone. The laid-out areas are tested first,
// because the noise below knows nothing of the harbour, beach or jail yard.
cLandCell cTerrain::Land(uint32_t x, uint32_t y) const {
    // Off the map the default cell comes back, before any lattice is read.
    if (x >= kWidth || y >= kHeight) return {};
    // Two hash bits pick one of the four looks of the land, with no effect on its height.
    const uint16_t variant = static_cast<uint16_t>(Hash(x, y, 5) & 3);
    if (InJailYard(static_cast<int>(x), static_cast<int>(y))) return {static_cast<uint16_t>(kDirt + variant), 0};
    if (InHarbour(static_cast<int>(x), static_cast<int>(y))) return {static_cast<uint16_t>(kWater + variant), kWaterZ};
    if (OnBeach(static_cast<int>(x), static_cast<int>(y))) return {static_cast<uint16_t>(kSand + variant), 0};
    if (InTownSquare(static_cast<int>(x), static_cast<int>(y)))
        return {static_cast<uint16_t>((OnRoad(static_cast<int>(x), static_cast<int>(y)) ? kDirt : kGrass) + variant),
                0};
    const float e = Elevation(x, y);
    // A peak can work out above 100: 0.96 gives about 109, and close to the town the added rise
    // could push it past what int8_t holds. Clamping before the cast prevents a wrap to a negative
    // height.
    auto z = [](float v) { return static_cast<int8_t>(std::clamp(static_cast<int>(std::lround(v)), -100, 100)); };
    // The tests run upwards, so each one relies on the lower bands having returned already.
    if (e < 0.42f) return {static_cast<uint16_t>(kWater + variant), kWaterZ};
    if (e < 0.45f) return {static_cast<uint16_t>(kSand + variant), 0};
    // Grass climbs from 0 to 10, rock from 10 to 40 and mountain from 40 on, so heights meet where
    // bands change. An elevation of 0.535 gives grass at z 5, and 0.67 gives rock at z 25.
    if (e < 0.62f) return {static_cast<uint16_t>(kGrass + variant), z((e - 0.45f) / 0.17f * 10.0f)};
    if (e < 0.72f) return {static_cast<uint16_t>(kRock + variant), z(10.0f + (e - 0.62f) / 0.10f * 30.0f)};
    return {static_cast<uint16_t>(kMountain + variant), z(40.0f + (e - 0.72f) / 0.28f * 80.0f)};
}

// Works the land out again for this tile; a caller that already has the id saves that by using the
// other overload.
uint16_t cTerrain::Scatter(uint32_t x, uint32_t y) const { return Scatter(x, y, Land(x, y).id); }

// The land id must be the one Land() gives for the tile, or the two overloads disagree. Town grass
// would pass the grass test below, so the square has to be ruled out first.
uint16_t cTerrain::Scatter(uint32_t x, uint32_t y, uint16_t land) const {
    if (x >= kWidth || y >= kHeight || InTownSquare(static_cast<int>(x), static_cast<int>(y)) ||
        InJailYard(static_cast<int>(x), static_cast<int>(y)) || InHarbour(static_cast<int>(x), static_cast<int>(y)) ||
        OnBeach(static_cast<int>(x), static_cast<int>(y)))
        return 0;
    const uint32_t roll = Hash(x, y, 23);
    if (land >= kGrass && land < kGrass + 4) {
        const bool forest = Forest(x, y) > 0.58f;
        // One tile in 10 within a forest, one in 200 outside it. A roll that divides by 10 or 200
        // is even, so its lowest bit could never choose the second tree; bit 16 is used instead.
        if (roll % (forest ? 10 : 200) == 0) return (roll >> 16) & 1 ? kTree2 : kTree;
    } else if (land >= kRock && land < kRock + 4) {
        if (roll % 50 == 0) return kBoulder;
    }
    return 0;
}

// Blocks are numbered down each column: x block times kBlocksY plus y block. The town centre lies
// in block 187, 203, number 95947; its eastern neighbour is 96459 and the last is 51300.
// WriteDemoSet() picks entries 0 and 2 by position, so keep the order.
std::vector<uint32_t> PatchedLandBlocks() {
    return {uint32_t{kTownX / 8} * kBlocksY + kTownY / 8, uint32_t{kTownX / 8 + 1} * kBlocksY + kTownY / 8,
            uint32_t{100} * kBlocksY + 100};
}

std::string MapsScript() {
    std::string text = "// Map definitions of the demo shard; file names are relative to the client data directory.\n";
    text += MapDefinitionText({{"MAPNAME", "Orvalde"},
                               {"MAINNAME", "Orvalde"},
                               {"CODE", "0"},
                               {"BLOCKX", std::to_string(kBlocksX)},
                               {"BLOCKY", std::to_string(kBlocksY)},
                               {"MAXCACHEFULLNESS", "10"},
                               {"MAPFILE", kMapFile},
                               {"STATICINDEXFILE", kStaticIndexFile},
                               {"STATICFILE", kStaticFile},
                               {"MAPDIFFL", kMapDiffList},
                               {"MAPDIFF", kMapDiff},
                               {"STATDIFFL", kStatDiffList},
                               {"STATDIFFI", kStatDiffIndex},
                               {"STATDIFF", kStatDiff}});
    text += "EOF\n";
    return text;
}

std::string HouseScript() {
    // The entries below fill this by position. A boat leaves the last four unused; for a house,
    // fittings is the number of the HOUSE ITEM section written further down.
    struct cEntry {
        int number;
        uint16_t multi;
        const char* name;
        int space;
        bool boat;
        int lockDowns, secures, deed, fittings;
    };
    const cEntry entries[] = {
        {1, kSmallStoneHouse, "small stone house", 4, false, 150, 3, 5200, 1},
        {2, kSmallWoodHouse, "small wooden house", 4, false, 150, 3, 5201, 1},
        {3, kLargeStoneHouse, "large stone house", 6, false, 250, 5, 5202, 2},
        {10, kSmallBoatNorth, "small ship", 3, true, 0, 0, 0, 0},
    };
    std::string text = "// Houses and ships that deeds can place.\n";
    for (const cEntry& e : entries) {
        char id[16];
        // The item id in four hex digits: multi 100 becomes 4064, and ship 0 becomes 4000.
        snprintf(id, sizeof id, "%04X", 0x4000 + e.multi);
        text += "SECTION HOUSE " + std::to_string(e.number) + "\n{\n";
        text += std::string("ID ") + id + "\n";
        text += std::string("NAME ") + e.name + "\n";
        text += "SPACEX " + std::to_string(e.space) + "\nSPACEY " + std::to_string(e.space) + "\n";
        if (e.boat) {
            text += "BOAT\n";
        } else {
            // One past the space: 5 for the small houses and 7 for the large one, two tiles south
            // of their south walls at 3 and 5.
            text += "CHARX 0\nCHARY " + std::to_string(e.space + 1) + "\nCHARZ 0\n";
            text += "TRUEHOUSE 1\n";
            text += "LOCKDOWNMAX " + std::to_string(e.lockDowns) + "\nSECUREMAX " + std::to_string(e.secures) + "\n";
            text += "HOUSE_DEED " + std::to_string(e.deed) + "\nHOUSE_ITEM " + std::to_string(e.fittings) + "\n";
        }
        text += "}\n\n";
    }
    // The door fills the gap in the middle of the south wall of a house 7
    // (fittings 1) or 11 (fittings 2) tiles deep. The sign stands just inside
    // the door: on the property, so it goes with the house, and in sight of
    // the doorway (the walls beside it hide whatever lies on or past them).
    text += "// Fittings: a locked door in the gap of the south wall, and just inside\n"
            "// it the sign, linked to the house, that opens its owner's gump.\n";
    for (const int fittings : {1, 2}) {
        // The south wall's y from Building() for 7 and 11 tiles. Other house depths or fittings
        // numbers need their own value here, or the door misses the gap.
        const int wall = fittings == 1 ? 3 : 5;
        text += "SECTION HOUSE ITEM " + std::to_string(fittings) + "\n{\n";
        text += "ITEM 5203\nLOCK\nX 0\nY " + std::to_string(wall) + "\n";
        text += "ITEM 5204\nLOCK\nX 0\nY " + std::to_string(wall - 1) + "\n}\n\n";
    }
    text += "EOF\n";
    return text;
}

// Stops and returns false at the first file that fails; those written before it stay in place.
bool WriteDemoSet(const std::string& dataDir, const std::string& scriptDir, bool verbose) {
    const auto started = std::chrono::steady_clock::now();
    auto progress = [&](const char* what) {
        if (!verbose) return;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        printf("%6.2fs %s\n", s, what);
        // Flushed so that each line shows when its step ends, even if the output goes to a pipe or
        // a file.
        fflush(stdout);
    };
    auto path = [&](const char* name) { return JoinPath(dataDir, name); };

    cTerrain terrain;
    cMapWriter map(kBlocksX, kBlocksY);
    // All land has to be set before the statics, which read id and height back from the map
    // instead of computing the terrain twice.
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const cLandCell cell = terrain.Land(x, y);
            map.SetLand(x, y, cell.id, cell.z);
        }
    progress("terrain");
    // Statics go in block order of their tiles anyway; scatter first, town after.
    for (uint32_t x = 0; x < kWidth; ++x)
        for (uint32_t y = 0; y < kHeight; ++y)
            if (const cLandCell land = map.Land(x, y); uint16_t id = terrain.Scatter(x, y, land.id))
                map.AddStatic(x, y, id, land.z);
    for (const cBuilding& b : Buildings())
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x) {
                // The same plan as Building(), but counted from the north-west corner in map
                // coordinates, so the gap is at b.x + b.w / 2: for the 7 wide building at 1480
                // that is x 1483.
                const bool border = x == b.x || y == b.y || x == b.x + b.w - 1 || y == b.y + b.h - 1;
                if (border && y == b.y + b.h - 1 && x == b.x + b.w / 2) continue;
                map.AddStatic(static_cast<uint32_t>(x), static_cast<uint32_t>(y), border ? b.wall : b.floor, 0);
            }
    // At 1490, 1622, clear of both roads and of the buildings.
    map.AddStatic(kTownX - 6, kTownY - 6, kFountain, 0);
    // Each jail cell: a ring of stone wall around the 3 by 3 tiles of its centre.
    for (uint32_t cell = 1; cell <= kJailCells; ++cell) {
        // Cells count from 1, so entry 0 of the table is not used. A reach of 2 makes a 5 by 5
        // square whose 16 border tiles become wall, with no door gap.
        const int cx = kJailCellPlaces[cell].x, cy = kJailCellPlaces[cell].y;
        for (int y = cy - kJailCellReach; y <= cy + kJailCellReach; ++y)
            for (int x = cx - kJailCellReach; x <= cx + kJailCellReach; ++x)
                if (std::abs(x - cx) == kJailCellReach || std::abs(y - cy) == kJailCellReach)
                    map.AddStatic(static_cast<uint32_t>(x), static_cast<uint32_t>(y), kStoneWall, 0);
    }
    progress("statics");
    if (!map.WriteMap(path(kMapFile)) || !map.WriteStatics(path(kStaticIndexFile), path(kStaticFile))) return false;
    progress("map and statics written");

    // Differences: paved town blocks and a changed statics block, as a
    // client's patch files would hold them.
    cMapDiffWriter mapDiff;
    // The three blocks cover different cases: the first has new land and a statics patch, the
    // second new land alone, the third new land and its statics removed.
    for (uint32_t block : PatchedLandBlocks()) mapDiff.AddUniform(block, kDirt, 0);
    cStaticsDiffWriter staticsDiff;
    staticsDiff.AddPatch(PatchedLandBlocks()[0], {{kFountain, 4, 4, 0, 0}});
    staticsDiff.AddRemoval(PatchedLandBlocks()[2]);
    if (!mapDiff.Write(path(kMapDiffList), path(kMapDiff)) ||
        !staticsDiff.Write(path(kStatDiffList), path(kStatDiffIndex), path(kStatDiff)))
        return false;

    cTileDataWriter tiles;
    cArtIndexWriter art(false);
    for (const cDemoLand& l : kLands)
        for (uint16_t v = 0; v < l.variants; ++v) {
            // Tile data and art index are filled from the same rows, so an id entered in one is
            // entered in the other. The sum is an int, hence the cast back.
            tiles.SetLand(static_cast<uint16_t>(l.first + v), l.flags, l.name);
            art.SetLand(static_cast<uint16_t>(l.first + v), true);
        }
    for (const cDemoStatic& t : kStatics) {
        tiles.SetTile(t.id, t.flags, t.height, t.weight, t.name);
        art.SetTile(t.id, true);
    }
    AddDemoItems(tiles, art);
    if (!tiles.Write(path("tiledata.mul")) || !art.Write(path("artidx.mul"))) return false;

    cMultiWriter multis;
    // The facings take four numbers in a row from kSmallBoatNorth, in the order of SmallShip()'s
    // turns; HouseScript() names just the first.
    for (int facing = 0; facing < 4; ++facing)
        multis.Add(static_cast<uint16_t>(kSmallBoatNorth + facing), SmallShip(facing));
    // The sizes must agree with the fittings in HouseScript(): 7 tiles deep for fittings 1, 11 for
    // fittings 2.
    multis.Add(kSmallStoneHouse, Building(7, 7, kStoneWall, kStoneFloor));
    multis.Add(kSmallWoodHouse, Building(7, 7, kWoodWall, kWoodFloor));
    multis.Add(kLargeStoneHouse, Building(11, 11, kStoneWall, kStoneFloor));
    if (!multis.Write(path("multi.idx"), path("multi.mul"))) return false;
    progress("tile data, art index and multis written");

    // An empty script directory skips the scripts and still counts as success.
    if (!scriptDir.empty()) {
        if (!WriteTextFile(JoinPath(scriptDir, "maps.scp"), MapsScript()) ||
            !WriteTextFile(JoinPath(scriptDir, "house.scp"), HouseScript()))
            return false;
        progress("maps.scp and house.scp written");
    }
    return true;
}

}  // namespace demo
