// The shipped NPC, item, colour and spawn scripts: every template named
// creates, and every spawn region finds room on the generated demo map.
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>

#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "demoset.h"
#include "map/heights.h"
#include "map/regions.h"
#include "map/sregions.h"
#include "map_fixtures.h"
#include "world/world_fixture.h"

namespace {

// Runs the shipped scripts through the template and spawn code. SetUp copies each script from the
// source tree and opens the copy in its slot, while Numbers scans the source text itself, so the
// numbers it collects do not depend on how cScript parses. One test creates what the scripts name;
// the other adds a generated map and fills the spawn regions on it.
class DemoSpawnsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetScriptManager();
        spawnRegions.clear();
        for (int slot : {SLOT_NPC, SLOT_ITEMS, SLOT_COLORS, SLOT_SPAWN, SLOT_REGIONS, SLOT_HARDITEMS}) {
            const std::string text = ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + scriptNames[slot]);
            // A fatal failure in SetUp makes gtest skip the test body, so a missing script is
            // reported by name here and not as a crash later.
            ASSERT_FALSE(text.empty()) << scriptNames[slot];
            ASSERT_TRUE(WriteFileText(scriptNames[slot], text));
            // Lives for one pass of the loop, so what opening a script prints stays out of the
            // captures the tests make.
            ConsoleCapture quiet;
            // The NPC script alone is opened with preloadRequested; EveryNamedTemplateCreates
            // walks the sections map of that slot.
            scriptSlots[slot] = new cScript(scriptNames[slot], slot == SLOT_NPC ? cScript::preloadRequested : 0);
        }
    }
    void TearDown() override {
        spawnRegions.clear();
        regionSpawns.clear();
        FreeMapList();
        // Still null if a test loaded no tile data, and deleting null does nothing. Clearing it
        // afterwards leaves no dangling global for the next test.
        delete tileData;
        tileData = nullptr;
        ResetScriptManager();
        WorldTest::TearDown();
    }
    // Every number on lines of the given keys in the sections of a script.
    static std::set<int32_t> Numbers(int slot, const std::set<std::string>& keys, const std::string& prefix = "") {
        std::set<int32_t> out;
        std::istringstream in(ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + scriptNames[slot]));
        std::string line, section;
        while (std::getline(in, line)) {
            if (line.rfind("SECTION ", 0) == 0) {
                // Drops the eight characters of "SECTION ", so "SECTION NPCLIST 5" is kept as
                // "NPCLIST 5" and can be matched against the prefix.
                section = line.substr(8);
                continue;
            }
            std::istringstream words(line);
            std::string key, value;
            words >> key >> value;
            // Bare list entries: in a section that starts with the prefix, the first word itself
            // is the number. An empty prefix turns this off.
            if (!prefix.empty() && section.rfind(prefix, 0) == 0 && !key.empty() && isdigit(key[0]))
                out.insert(std::stoi(key));
            // Lines with a key: the second word counts if it starts with a digit, so values given
            // as names are passed over. An empty key set turns this off.
            if (keys.count(key) != 0 && !value.empty() && isdigit(value[0])) out.insert(std::stoi(value));
        }
        return out;
    }
};

TEST_F(DemoSpawnsTest, EveryNamedTemplateCreates) {
    LogCapture log;
    ConsoleCapture con;
    // A fixed seed makes random choices repeat, so a failure can be reproduced.
    ScopedSeed seed(17);
    std::set<int32_t> npcs;
    for (const auto& [name, entry] : scriptSlots[SLOT_NPC]->sections)
        if (name.rfind("NPC ", 0) == 0) npcs.insert(std::stoi(name.substr(4)));
    // The guards, the spawn lists and the NPC lists name only NPCs that exist.
    for (int32_t n : {1000, 1001}) EXPECT_EQ(npcs.count(n), 1u) << n;
    for (int32_t n : Numbers(SLOT_SPAWN, {"NLIST", "NPC"})) EXPECT_EQ(npcs.count(n), 1u) << n;
    // With no keys given, the numbers come from the bare entries of the NPCLIST sections alone.
    for (int32_t n : Numbers(SLOT_NPC, {}, "NPCLIST ")) EXPECT_EQ(npcs.count(n), 1u) << n;
    // Without a lower bound the loop below would pass on an empty set.
    ASSERT_GE(npcs.size(), 15u);

    for (int32_t n : npcs) {
        SCOPED_TRACE(n);
        cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, n, 1496, 1628, 0);
        ASSERT_NE(ch, nullptr);
        EXPECT_NE(ch->name[0], '\0');
        EXPECT_NE(ch->GetBody(), 0x0001);
        EXPECT_TRUE(cCharStuff::AddDeathLoot(ch));
        // A shop has its three packs; the stock and the sell list are filled
        // (what players sell it fills the third, which may start empty).
        if (ch->shop != 0)
            for (uint8_t layer : {uint8_t{26}, uint8_t{27}, uint8_t{28}}) {
                cWorldItem* box = ch->GetItemOnLayer(layer);
                ASSERT_NE(box, nullptr);
                int32_t cursor = 0;
                if (layer != 27) {
                    EXPECT_NE(box->NextInside(cursor), nullptr) << int(layer);
                }
            }
    }
    // Joins the items named by key anywhere in the NPC script with the bare numbers in its
    // LOOTLIST sections; the set drops repeats.
    const std::set<int32_t> items =
        Numbers(SLOT_NPC, {"ITEM", "PACKITEM", "SHOPITEM", "RSHOPITEM", "SELLITEM"}, "LOOTLIST ");
    ASSERT_GE(items.size(), 20u);
    for (int32_t n : items) EXPECT_NE(itemManager->CreateScriptItem(-1, n), nullptr) << n;
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
    // Stricter than the count above: a log line of whatever level fails the test, and its text is
    // shown.
    for (const auto& l : log.Lines()) ADD_FAILURE() << l.text;
    EXPECT_EQ(con.Text(), "");
}

TEST_F(DemoSpawnsTest, EverySpawnRegionFindsRoomOnTheDemoMap) {
    const std::string data = dir_ + "/client";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_TRUE(demo::WriteDemoSet(data, dir_));
    {
        ConsoleCapture quiet;
        // SetUp does not open the maps slot, so it is filled here, once the demo set has been
        // written.
        scriptSlots[SLOT_MAPS] = new cScript("maps.scp", 0);
        tileData = new cTileData(data);
        ASSERT_EQ(tileData->error, 0u);
        ASSERT_EQ(LoadMapDefinitions(data), 1);
    }
    LogCapture log;
    ConsoleCapture con;
    ASSERT_TRUE(LoadRegions());
    ASSERT_TRUE(LoadSpawnRegions());
    // The message counts two regions from the script while the total below is three; the
    // predefined one is looked up by its base number.
    EXPECT_NE(con.Text().find("Orvalde: 2 spawn regions loaded from script.\n"), std::string::npos);
    ASSERT_EQ(SpawnRegionCount(), 3);
    cSpawnRegion* town = FindSpawnRegion(kPredefinedSpawnBase);
    ASSERT_NE(town, nullptr);
    EXPECT_EQ(FindRegion(town->x1, town->y1), FindRegion(demo::kTownX, demo::kTownY));

    ScopedSeed seed(21);
    // Drops the loading message, since the console must be empty at the end.
    con.Clear();
    for (cSpawnRegion& r : spawnRegions) {
        SCOPED_TRACE(r.number);
        for (int i = 0; i < 10; ++i) {
            int32_t x = 0, y = 0;
            int8_t z = 0;
            ASSERT_TRUE(FindSpawnSpot(&r, x, y, z));
            EXPECT_GE(x, r.x1);
            EXPECT_LE(x, r.x2);
            EXPECT_GE(y, r.y1);
            EXPECT_LE(y, r.y2);
            EXPECT_TRUE(CanWalkAt(static_cast<int16_t>(x), static_cast<int16_t>(y), z));
        }
        // Asks for five and expects five, so a spawn that finds no room shows up as a lower count.
        SpawnRegionFill(&r, 5);
        EXPECT_EQ(r.current, 5);
    }
    EXPECT_EQ(con.Text(), "");
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
}

}  // namespace
