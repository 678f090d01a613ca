// The generator's full demo set, loaded the way start-up loads it.
#include <sys/stat.h>

#include <random>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "server/doors.h"
#include "world/colors.h"
#include "demoitems.h"
#include "demoset.h"
#include "map_fixtures.h"
#include "support/demotiles.h"

namespace {

// Loads generated client data with the server's own loaders and compares the result with the
// generator's constants, buildings and terrain, then holds the shipped item scripts against the
// demo tile table. DemoSetTest works on the full set of tiles, multis and map. DemoItemScriptsTest
// writes the tile data alone and copies four shipped scripts beside it. The loaders fill the
// globals tileData, multiStore, mapList and scriptSlots, which the helpers read directly, so a
// fixture has to load them before a helper runs and release them afterwards.
class DemoSetTest : public TempDirTest {
protected:
    void TearDown() override {
        FreeMapList();
        // Deleting null does nothing, so this also serves a test that an assertion ended before
        // its loaders ran. The pointers are cleared because they are globals that the next test
        // sees.
        delete multiStore;
        multiStore = nullptr;
        delete tileData;
        tileData = nullptr;
        ResetScriptManager();
        TempDirTest::TearDown();
    }
};

std::vector<std::pair<uint16_t, int8_t>> StaticsAt(int x, int y) {
    std::vector<std::pair<uint16_t, int8_t>> out;
    // The position of the walk is kept inside mapList, so one walk has to finish before another
    // begins. The pairs come out in stored order, which matters to a comparison once a cell holds
    // more than one static.
    mapList->StaticsBegin(cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0));
    uint16_t id = 0;
    int8_t z = 0;
    while (mapList->StaticsNext(id, z)) out.push_back({id, z});
    return out;
}

TEST_F(DemoSetTest, LoadsAndHoldsTheKnownCells) {
    const std::string data = dir_ + "/client";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    // This also supplies the maps.scp and house.scp opened just below, so it has to come first.
    ASSERT_TRUE(demo::WriteDemoSet(data, dir_));
    scriptSlots[SLOT_MAPS] = new cScript("maps.scp", 0);
    scriptSlots[SLOT_HOUSE] = new cScript("house.scp", 0);

    // The capture starts before the loaders because the patch counts checked below are printed
    // while the map loads.
    ConsoleCapture console;
    tileData = new cTileData(data);
    ASSERT_EQ(tileData->error, 0u) << console.Text();
    multiStore = new cMulti(data);
    ASSERT_EQ(multiStore->error, 0u) << console.Text();
    ASSERT_EQ(LoadMapDefinitions(data), 1) << console.Text();
    const std::string text = console.Text();
    EXPECT_TRUE(Has(text, "number of patched map blocks in Orvalde 3\n"));
    EXPECT_TRUE(Has(text, "number of patched statics blocks in Orvalde 2\n"));

    // Tile data: every id the map uses, with its flags.
    EXPECT_EQ(SeekLand(demo::kWater).flags, 0xC0u);
    EXPECT_EQ(std::string(SeekLand(demo::kMountain + 2).name), "mountain");
    EXPECT_EQ(SeekTile(demo::kStoneWall).height, 20);
    EXPECT_EQ(SeekTile(demo::kStoneWall).flags & kTileImpassable, kTileImpassable);
    EXPECT_EQ(SeekTile(demo::kStoneFloor).empty, 0);
    // An id without a record reads as empty, which gives the zero checks around it their meaning.
    EXPECT_EQ(tileData->tiles[0x0100].empty, 1);
    for (const demo::cDemoItem& item : demo::DemoItems()) {
        EXPECT_EQ(SeekTile(item.id).empty, 0) << std::hex << item.id;
        EXPECT_EQ(std::string(SeekTile(item.id).name), item.name) << std::hex << item.id;
    }

    // Multis: houses and boats, with the house list.
    EXPECT_EQ(multiStore->multis[demo::kSmallStoneHouse].count, 48);
    EXPECT_EQ(multiStore->multis[demo::kLargeStoneHouse].count, 120);
    // The small boat has four consecutive ids, so adding 3 gives the last of them.
    EXPECT_EQ(multiStore->multis[demo::kSmallBoatNorth + 3].count, 46);
    EXPECT_EQ(multiStore->multis[demo::kSmallWoodHouse].house, 1);
    EXPECT_EQ(multiStore->multis[demo::kSmallBoatNorth].house, 0);
    // What a house or ship is made of keeps its kind's flags, as the client's
    // data has them: walls, hull and mast stop a walker, floors and deck are
    // stood on.
    constexpr uint32_t kWallFlag = 0x10, kSurfaceFlag = 0x200;
    struct cPartKind {
        uint16_t id;
        bool impassable;
    };
    const cPartKind kinds[] = {{demo::kStoneWall, true}, {demo::kWoodWall, true}, {demo::kHull, true},
                               {demo::kMast, true},      {demo::kStoneFloor, false}, {demo::kWoodFloor, false},
                               {demo::kDeck, false}};
    for (const cPartKind& kind : kinds) {
        const uint32_t flags = SeekTile(kind.id).flags;
        EXPECT_EQ((flags & kTileImpassable) != 0, kind.impassable) << std::hex << kind.id;
        // Surface is expected to be the exact opposite of impassable: the hull must lack the bit
        // and the deck must have it.
        EXPECT_EQ((flags & kSurfaceFlag) != 0, !kind.impassable) << std::hex << kind.id;
    }
    EXPECT_EQ(SeekTile(demo::kStoneWall).flags & kWallFlag, kWallFlag);
    EXPECT_EQ(SeekTile(demo::kWoodWall).flags & kWallFlag, kWallFlag);
    // What the spells lay: a wall of stone stops a walker, fields are walked
    // into (that is how they hurt).
    const cPartKind spellPieces[] = {{0x0080, true},  {0x398C, false}, {0x3996, false}, {0x3915, false},
                                     {0x3920, false}, {0x3967, false}, {0x3979, false}, {0x3946, false},
                                     {0x3956, false}};
    for (const cPartKind& piece : spellPieces)
        EXPECT_EQ((SeekTile(piece.id).flags & kTileImpassable) != 0, piece.impassable) << std::hex << piece.id;
    // A braced list in a range for needs a single type, and adding to an id yields an int, hence
    // the casts.
    for (const uint16_t multi : {demo::kSmallStoneHouse, demo::kSmallWoodHouse, demo::kLargeStoneHouse,
                                 static_cast<uint16_t>(demo::kSmallBoatNorth), static_cast<uint16_t>(demo::kSmallBoatNorth + 1),
                                 static_cast<uint16_t>(demo::kSmallBoatNorth + 2), static_cast<uint16_t>(demo::kSmallBoatNorth + 3)}) {
        const cMultiEntry& entry = multiStore->multis[multi];
        for (int32_t i = 0; i < entry.count; ++i) {
            const uint32_t flags = SeekTile(entry.components[static_cast<size_t>(i)].id).flags;
            // Comparing two truth values for inequality is an exclusive or: a part with both flags
            // fails, and so does a part with neither.
            EXPECT_NE((flags & kTileImpassable) != 0, (flags & kSurfaceFlag) != 0)
                << "multi " << multi << " part " << i << ": a wall or a floor";
        }
    }

    ASSERT_EQ(mapList->Find(0), 0);
    cMap& map = *mapList->At(0);
    // The sizes count blocks of 8 by 8 cells, so the map is 6144 by 4096 cells, the range the
    // random points below are drawn from.
    EXPECT_EQ(map.BLOCKX, 768);
    EXPECT_EQ(map.BLOCKY, 512);
    auto land = [&](int x, int y) {
        uint16_t id = 0;
        int8_t z = 0;
        // A return of 1 means the cell was read. The zeros set above keep the result defined when
        // it was not.
        EXPECT_EQ(map.MapCell(static_cast<int16_t>(x), static_cast<int16_t>(y), false, id, z, false), 1);
        return std::pair<uint16_t, int8_t>(id, z);
    };
    // A kind of land covers four ids in a row: with a first id of 100, 100 to 103 pass and 104
    // does not.
    auto variants = [](uint16_t first, uint16_t id) { return id >= first && id < first + 4; };
    EXPECT_TRUE(variants(demo::kDirt, land(demo::kTownX, demo::kTownY).first));
    EXPECT_EQ(land(demo::kTownX, demo::kTownY).second, 0);
    EXPECT_TRUE(variants(demo::kGrass, land(demo::kTownX + 20, demo::kTownY + 20).first));
    EXPECT_TRUE(variants(demo::kWater, land(0, 0).first));
    EXPECT_EQ(land(0, 0).second, demo::kWaterZ);
    // A patched block still shows its own grass: differences are not applied.
    EXPECT_TRUE(variants(demo::kGrass, land(1505, 1625).first));

    // The town's buildings are statics.
    using Statics = std::vector<std::pair<uint16_t, int8_t>>;
    const demo::cBuilding& bank = demo::Buildings()[0];
    // The outer parentheses are needed because braces do not shield a comma from the macro, which
    // would see extra arguments.
    EXPECT_EQ(StaticsAt(bank.x, bank.y), (Statics{{bank.wall, 0}}));
    EXPECT_EQ(StaticsAt(bank.x + 1, bank.y + 1), (Statics{{bank.floor, 0}}));
    EXPECT_TRUE(StaticsAt(bank.x + bank.w / 2, bank.y + bank.h - 1).empty());  // the door gap
    EXPECT_EQ(StaticsAt(demo::kTownX - 6, demo::kTownY - 6), (Statics{{demo::kFountain, 0}}));
    EXPECT_TRUE(StaticsAt(1500, 1628).empty());  // only the patch adds a fountain here

    // Elsewhere land and statics are those of the terrain generator.
    demo::cTerrain terrain;
    // The fixed seed draws the same 3000 points on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const int x = static_cast<int>(rng() % (8 * 768)), y = static_cast<int>(rng() % (8 * 512));
        const cLandCell expected = terrain.Land(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        // An assertion stops at the first wrong cell; a shift in the terrain would otherwise
        // report thousands.
        ASSERT_EQ(land(x, y), (std::pair<uint16_t, int8_t>(expected.id, expected.z))) << x << "," << y;
        const uint16_t scatter = terrain.Scatter(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        if (scatter != 0) {
            // A scattered static stands at the height of its land, not at zero.
            ASSERT_EQ(StaticsAt(x, y), (Statics{{scatter, expected.z}})) << x << "," << y;
        } else if (std::abs(x - demo::kTownX) > demo::kTownHalf || std::abs(y - demo::kTownY) > demo::kTownHalf) {
            // Inside the town square a scatter of zero proves nothing, since a building or the
            // fountain may stand there. Being farther than kTownHalf on one axis is enough to be
            // outside.
            ASSERT_TRUE(StaticsAt(x, y).empty()) << x << "," << y;
        }
    }
}

// The shipped item scripts against the demo tile data: every id has its
// record, every list, colour list and kit entry names a section.
class DemoItemScriptsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Slots left over from an earlier test are emptied before new scripts go into them.
        ResetScriptManager();
        ASSERT_TRUE(WriteDemoTiles(dir_));
        ConsoleCapture quiet;
        tileData = new cTileData(dir_);
        ASSERT_EQ(tileData->error, 0u);
        // The copies keep their shipped names, because the harditems script is later opened again
        // by name.
        for (int slot : {SLOT_ITEMS, SLOT_NEWBIE, SLOT_COLORS, SLOT_HARDITEMS}) {
            const std::string text = ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + scriptNames[slot]);
            ASSERT_FALSE(text.empty()) << scriptNames[slot];
            ASSERT_TRUE(WriteFileText(scriptNames[slot], text));
            scriptSlots[slot] = new cScript(scriptNames[slot], 0);
        }
    }
    void TearDown() override {
        delete tileData;
        tileData = nullptr;
        ResetScriptManager();
        TempDirTest::TearDown();
    }
    // Token and value of every line of a section.
    static std::vector<std::pair<std::string, std::string>> Lines(int slot, const std::string& section) {
        std::vector<std::pair<std::string, std::string>> out;
        cScript* script = OpenNamedSection(slot, section.c_str());
        // A missing section gives an empty list, not a failure.
        if (script == nullptr) return out;
        // The bound ends the loop even if the script never reports its end.
        for (int n = 0; n < 1000; ++n) {
            if (!script->ReadTokenValue() || std::string(scriptToken) == "EOF") break;
            // The two globals are overwritten by the next read, so their text is copied into the
            // list. The section is read to its end and closed before returning, which lets callers
            // loop over the result and open others.
            out.emplace_back(scriptToken, scriptValue);
        }
        script->Close();
        return out;
    }
    static bool HasSection(int slot, const std::string& section) {
        // The key is the whole header, kind and name together, such as "ITEMLIST weapons".
        return scriptSlots[slot]->sections.count(section) == 1;
    }
    static void ExpectTile(uint16_t id, const std::string& where) {
        EXPECT_EQ(tileData->tiles[id].empty, 0) << where << " id " << std::hex << id;
        EXPECT_NE(tileData->tiles[id].name[0], '\0') << where << " id " << std::hex << id;
    }
};

// Every door the shipped data makes, in the scripts or in the first start's
// world file, is impassable shut and open, as the client's data has it: a
// closed door keeps the doorway, and an open one stands beside it.
TEST_F(DemoItemScriptsTest, EveryDoorTheDemoPlacesIsImpassableShutAndOpen) {
    constexpr uint32_t kDoorFlag = 0x20000000;
    std::vector<std::pair<uint16_t, std::string>> doors;
    for (const auto& [name, entry] : scriptSlots[SLOT_ITEMS]->sections) {
        // Searching back from position 0 matches at the start alone. The space in the prefix keeps
        // "ITEMLIST weapons" out.
        if (name.rfind("ITEM ", 0) != 0) continue;
        for (const auto& [token, value] : Lines(SLOT_ITEMS, name))
            if (token == "ID" && IsDoor(static_cast<uint16_t>(ReadScriptHex(value.c_str()))))
                doors.push_back({static_cast<uint16_t>(ReadScriptHex(value.c_str())), name});
    }
    // The world file gives its graphics in decimal.
    const std::string qsf = ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/05108000_demo.qsf");
    ASSERT_FALSE(qsf.empty());
    for (const std::string& line : SplitString(qsf, "\n", 0))
        if (line.rfind("ID ", 0) == 0) {
            // The base matters: "ID 1701" is graphic 1701 here, while the hex reader used for the
            // scripts would make it 5889.
            const auto id = static_cast<uint16_t>(std::stoul(line.substr(3)));
            if (IsDoor(id)) doors.push_back({id, "the first start's world file"});
        }
    // With no doors found the loop below would pass without checking anything.
    ASSERT_GE(doors.size(), 3u) << "the house door, the shop's and the townhouse's";
    // A door may be placed shut or open, so its counterpart is checked as well and both states are
    // covered whichever one the data names.
    for (const auto& [id, where] : doors)
        for (const uint16_t state : {id, DoorCounterpart(id)}) {
            SCOPED_TRACE(where + ", graphic " + std::to_string(state));
            const cTileRecord& tile = tileData->tiles[state];
            EXPECT_EQ(tile.empty, 0);
            EXPECT_EQ(tile.flags & kTileImpassable, kTileImpassable);
            EXPECT_EQ(tile.flags & kDoorFlag, kDoorFlag);
            EXPECT_GE(tile.height, 15) << "as high as the wall it closes";
        }
}

TEST_F(DemoItemScriptsTest, EveryIdHasItsTileAndEveryNameItsSection) {
    std::vector<std::string> templates;
    for (const auto& [name, entry] : scriptSlots[SLOT_ITEMS]->sections)
        if (name.rfind("ITEM ", 0) == 0) templates.push_back(name);
    EXPECT_GE(templates.size(), 50u);
    int ids = 0;
    for (const std::string& name : templates)
        for (const auto& [token, value] : Lines(SLOT_ITEMS, name)) {
            if (token == "ID") {
                ExpectTile(static_cast<uint16_t>(ReadScriptHex(value.c_str())), name);
                ++ids;
            } else if (token == "COLORLIST") {
                // The value completes a header: a COLORLIST of 3 needs a section "RANDOMCOLOR 3".
                EXPECT_TRUE(HasSection(SLOT_COLORS, "RANDOMCOLOR " + value)) << name;
            } else if (token == "ITEMLIST") {
                EXPECT_TRUE(HasSection(SLOT_ITEMS, "ITEMLIST " + value)) << name;
            }
        }
    // With 60 templates there must be 59 ID lines.
    EXPECT_EQ(ids, static_cast<int>(templates.size()) - 1) << "all but the list template set an id";
    // In a list the token is the template's name, so the value is not looked at.
    for (const auto& [token, value] : Lines(SLOT_ITEMS, "ITEMLIST weapons"))
        EXPECT_TRUE(HasSection(SLOT_ITEMS, "ITEM " + token)) << token;

    // Gold and the other piles stack; gold names its plural.
    EXPECT_EQ(tileData->tiles[0x0EED].flags & kTileStackable, kTileStackable);
    EXPECT_EQ(std::string(tileData->tiles[0x0EED].name), "gold coin%s%");
    EXPECT_EQ(tileData->tiles[0x0E21].flags & kTileStackable, kTileStackable);
    // A tile without the bit shows that stacking is not simply set on everything.
    EXPECT_EQ(tileData->tiles[0x1F03].flags & kTileStackable, 0u);
    EXPECT_EQ(tileData->tiles[0x0E75].weight, 3);

    int kits = 0;
    for (const auto& [name, entry] : scriptSlots[SLOT_NEWBIE]->sections) {
        ++kits;
        for (const auto& [token, value] : Lines(SLOT_NEWBIE, name)) {
            EXPECT_TRUE(token == "PACKITEM" || token == "BANKITEM") << name << ": " << token;
            EXPECT_TRUE(HasSection(SLOT_ITEMS, "ITEM " + value)) << name << ": " << value;
        }
    }
    EXPECT_GE(kits, 10);
    EXPECT_TRUE(HasSection(SLOT_NEWBIE, "DEFAULT"));
    EXPECT_TRUE(HasSection(SLOT_NEWBIE, "BESTSKILL 46")) << "the kit every weak third skill falls back to";

    // Every id a harditems.scp header names has its tile.
    ASSERT_TRUE(OpenScript(scriptNames[SLOT_HARDITEMS], true));
    for (int n = 0; n < 1000; ++n) {
        ReadScriptTokenValue();
        if (std::string(scriptToken) == "EOF") break;
        // This pass reads the file from top to bottom, so lines inside a section come by too and
        // are skipped.
        if (std::string(scriptToken) != "SECTION") continue;
        // A header can join several hex ids with x. In x0E75x0E76 the piece before the first x is
        // empty, and without the check it would be looked up as an id.
        for (const std::string& piece : SplitString(scriptValue, "x", 0))
            if (!piece.empty()) ExpectTile(static_cast<uint16_t>(ReadScriptHex(piece.c_str())), scriptValue);
    }
    CloseScript();
}

}  // namespace
