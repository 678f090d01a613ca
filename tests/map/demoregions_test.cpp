// The shipped "regions.scp" on the generated demo map, and the jail cells the
// generator walls in.
#include <sys/stat.h>

#include <set>
#include <utility>

#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "demoset.h"
#include "map/regions.h"
#include "map_fixtures.h"

namespace {

class DemoRegionsTest : public TempDirTest {
protected:
    void TearDown() override {
        FreeMapList();
        delete multiStore;
        multiStore = nullptr;
        delete tileData;
        tileData = nullptr;
        ResetScriptManager();
        TempDirTest::TearDown();
    }
};

TEST_F(DemoRegionsTest, TheShippedRegionsFitTheTown) {
    const std::string text = ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/regions.scp");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(WriteFileText("regions.scp", text));
    ConsoleCapture con;
    LogCapture log;
    scriptSlots[SLOT_REGIONS] = new cScript("regions.scp", 0);
    con.Clear();
    SeedRandom(3);
    ASSERT_TRUE(LoadRegions());
    EXPECT_EQ(con.Text(), "");
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);

    // The town is the flat square of the map.
    const int x1 = demo::kTownX - demo::kTownHalf, x2 = demo::kTownX + demo::kTownHalf;
    const int y1 = demo::kTownY - demo::kTownHalf, y2 = demo::kTownY + demo::kTownHalf;
    const uint8_t town = FindRegion(demo::kTownX, demo::kTownY);
    ASSERT_NE(town, kNoRegion);
    for (auto [x, y] : {std::pair{x1, y1}, {x2, y2}, {x1, y2}, {x2, y1}}) EXPECT_EQ(FindRegion(x, y), town);
    for (auto [x, y] : {std::pair{x1 - 1, y1}, {x2 + 1, y2}, {x1, y1 - 1}, {x2, y2 + 1}}) EXPECT_EQ(FindRegion(x, y), kNoRegion);
    const cRegion& t = region[town];
    EXPECT_TRUE(t.Guarded());
    EXPECT_EQ(t.guardNpcs[0], 1000);
    EXPECT_EQ(t.guardNpcs[1], 1001);
    EXPECT_NE(t.name[0], 0);
    EXPECT_NE(t.guardOwner[0], 0);

    // The town pulls in its townsfolk over its own rectangle.
    ASSERT_EQ(regionSpawns.size(), 1u);
    EXPECT_EQ(regionSpawns[0].name, "townsfolk");
    EXPECT_EQ(regionSpawns[0].region, town);
    EXPECT_EQ(regionSpawns[0].x1, x1);
    EXPECT_EQ(regionSpawns[0].y1, y1);
    EXPECT_EQ(regionSpawns[0].x2, x2);
    EXPECT_EQ(regionSpawns[0].y2, y2);

    // The inn: every floor tile of the wooden house south-west of the
    // crossroads logs out at once, its walls and the street do not.
    const demo::cBuilding& inn = demo::Buildings()[2];
    for (int y = inn.y; y < inn.y + inn.h; ++y)
        for (int x = inn.x; x < inn.x + inn.w; ++x) {
            const bool floor = x > inn.x && x < inn.x + inn.w - 1 && y > inn.y && y < inn.y + inn.h - 1;
            EXPECT_EQ(InInstaLogoutArea(cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0)), floor)
                << x << "," << y;
        }
    EXPECT_EQ(FindRegion(inn.x + 2, inn.y + 2), town);
    EXPECT_FALSE(InInstaLogoutArea(cCoord(demo::kTownX, demo::kTownY, 0, 0)));

    // Every jail cell lies in the jail region, which is not the town.
    InitJails();
    const uint8_t jail = FindRegion(jails[1].cell.x, jails[1].cell.y);
    EXPECT_NE(jail, kNoRegion);
    EXPECT_NE(jail, town);
    for (uint32_t i = 1; i <= kJailCells; ++i) EXPECT_EQ(FindRegion(jails[i].cell.x, jails[i].cell.y), jail) << i;
    EXPECT_NE(region[jail].name[0], 0);

    // Outside every rectangle: all spells, and magic does damage.
    const cRegion& wild = region[kNoRegion];
    for (int s = 0; s < 256; ++s) EXPECT_EQ(wild.spellsAllowed[s], 1) << s;
    EXPECT_EQ(wild.flags & 0x40, 0x40);
    EXPECT_FALSE(wild.Guarded());
    EXPECT_EQ(FindRegion(1350, 1350), kNoRegion);
}

TEST_F(DemoRegionsTest, EachJailCellIsWalkableAndWalledIn) {
    const std::string data = dir_ + "/client";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_TRUE(demo::WriteDemoSet(data, dir_));
    scriptSlots[SLOT_MAPS] = new cScript("maps.scp", 0);
    ConsoleCapture console;
    tileData = new cTileData(data);
    ASSERT_EQ(tileData->error, 0u) << console.Text();
    ASSERT_EQ(LoadMapDefinitions(data), 1) << console.Text();
    ASSERT_EQ(mapList->Find(0), 0);
    cMap& map = *mapList->At(0);

    struct cTile {
        uint16_t land;
        int8_t z;
        bool blocked;     // impassable land or an impassable static
        int tallest = 0;  // height of the highest blocking static
    };
    auto tile = [&](int x, int y) {
        cTile t{};
        EXPECT_EQ(map.MapCell(static_cast<int16_t>(x), static_cast<int16_t>(y), false, t.land, t.z, false), 1);
        t.blocked = (SeekLand(t.land).flags & kTileImpassable) != 0;
        mapList->StaticsBegin(cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0));
        uint16_t id = 0;
        int8_t z = 0;
        while (mapList->StaticsNext(id, z)) {
            if ((SeekTile(id).flags & kTileImpassable) == 0) continue;
            t.blocked = true;
            t.tallest = std::max(t.tallest, z + SeekTile(id).height);
        }
        return t;
    };

    InitJails();
    for (uint32_t i = 1; i <= kJailCells; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const int cx = jails[i].cell.x, cy = jails[i].cell.y;
        const cTile centre = tile(cx, cy);
        EXPECT_EQ(centre.z, 0);
        EXPECT_FALSE(centre.blocked);

        // Everything a walker reaches from the cell, stepping to any of the
        // eight neighbours, is the cell's floor: flat and open.
        std::set<std::pair<int, int>> reached{{cx, cy}};
        std::vector<std::pair<int, int>> open{{cx, cy}};
        while (!open.empty() && reached.size() < 200) {
            auto [x, y] = open.back();
            open.pop_back();
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const std::pair<int, int> next{x + dx, y + dy};
                    if (reached.count(next) != 0) continue;
                    const cTile t = tile(next.first, next.second);
                    if (t.blocked) {
                        EXPECT_GE(t.tallest, 16) << next.first << "," << next.second;  // too high to step over
                        continue;
                    }
                    reached.insert(next);
                    open.push_back(next);
                }
        }
        EXPECT_EQ(reached.size(), 9u);
        for (auto [x, y] : reached) {
            EXPECT_LE(std::abs(x - cx), 1);
            EXPECT_LE(std::abs(y - cy), 1);
            EXPECT_EQ(tile(x, y).z, 0) << x << "," << y;
        }
    }
}

}  // namespace
