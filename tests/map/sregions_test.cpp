// Spawn regions on a small walkable map: what they make, how they count it,
// the timed check, reloads, predefined spawns and the full respawn.
#include <string>
#include <vector>

#include "core/random.h"
#include "map/regions.h"
#include "map/sregions.h"
#include "society/triggerpoint.h"
#include "terrain_fixture.h"

namespace {

using terrain::TerrainTest;

// List 50 holds only NPC 51, so whatever is drawn through it is a deer. A wolf can come only from
// a line naming NPC 52, which lets a test tell the two sources apart by name.
const char* kNpcs =
    "SECTION NPC 50\n{\nNPCLIST 50\n}\nSECTION NPCLIST 50\n{\n51\n}\n"
    "SECTION NPC 51\n{\nNAME deer\n}\nSECTION NPC 52\n{\nNAME wolf\n}\nEOF\n";
// Item list 7 has the single entry 5, so an ILIST 7 line can give only that item.
const char* kItems = "SECTION ITEM 5\n{\nID 0E21\n}\nSECTION ITEMLIST 7\n{\n5\n}\nEOF\n";

// The broadcast hook is a lambda without captures, so it needs a target at namespace scope. SetUp
// empties it, which lets a test count messages from zero.
std::vector<std::string> broadcasts;

// The spawn tables and script slots are globals, so the fixture clears the tables on both sides of
// each test. Tests shape the terrain first, then call Load, then Spawns.
class SpawnRegionTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        UseScript(SLOT_NPC, kNpcs);
        UseScript(SLOT_ITEMS, kItems);
        spawnRegions.clear();
        regionSpawns.clear();
        broadcasts.clear();
        InstallSpawnRegionHooks();
        // Set after InstallSpawnRegionHooks so that this recorder is the hook left in place.
        worldHooks.sendBroadcast = [](const char* text, int32_t) { broadcasts.emplace_back(text); };
    }
    void TearDown() override {
        spawnRegions.clear();
        regionSpawns.clear();
        locationCount = 0;  // a region reload leaves its rectangles behind
        triggerPlaceX = 0;
        TerrainTest::TearDown();
    }
    // The file is written before the new cScript is built from its name, and the old script is
    // deleted before its slot is reused. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void UseScript(int slot, const std::string& text) {
        ASSERT_TRUE(WriteFileText(scriptNames[slot], text));
        ConsoleCapture quiet;
        delete scriptSlots[slot];
        scriptSlots[slot] = new cScript(scriptNames[slot], 0);
    }
    // Adds the closing EOF itself, so callers pass bare sections. An empty text gives a script
    // with no regions at all.
    void Spawns(const std::string& text) {
        UseScript(SLOT_SPAWN, text + "EOF\n");
        ConsoleCapture quiet;
        ASSERT_TRUE(LoadSpawnRegions());
    }
    // `lists` is pasted in as it is, so each of its lines must end with a newline. The times are
    // in minutes: 1 and 2 put the next spawn 60000 to 120000 ms ahead. The default rectangle stays
    // clear of the edges of the 32 by 32 map.
    static std::string Region(int n, const std::string& lists, int max, int x1 = 2, int y1 = 2, int x2 = 29,
                              int y2 = 29) {
        return "SECTION REGIONSPAWN " + std::to_string(n) + "\n{\n" + lists + "MAX " + std::to_string(max) +
               "\nMINTIME 1\nMAXTIME 2\nX1 " + std::to_string(x1) + "\nY1 " + std::to_string(y1) + "\nX2 " +
               std::to_string(x2) + "\nY2 " + std::to_string(y2) + "\n}\n";
    }
    struct Made {
        int32_t chars = 0, items = 0;
    };
    // Counts by walking the world for things tagged with the region number. That makes it
    // independent of the record's own `current`, so the two can be checked against each other.
    static Made MadeBy(int32_t number) {
        Made m;
        cAllCharsIterator chars;
        for (cCharacter* c = chars.GetChar(); c != nullptr; chars.Next(), c = chars.GetChar())
            if (c->spawnRegion == number) ++m.chars;
        cAllItemsIterator items;
        for (cWorldItem* i = items.Current(); i != nullptr; items.Next(), i = items.Current())
            if (i->spawnRegion == number) ++m.items;
        return m;
    }
};

TEST_F(SpawnRegionTest, LoadsRecordsAndRefusesPredefinedNumbers) {
    Load();
    LogCapture log;
    // Of these four, 3 and 4 are kept and 0 and 1000000 are refused, hence the count of 2. Region
    // 4 has nothing to spawn but still loads; an empty record is only reported when it is asked to
    // spawn.
    Spawns(Region(3, "NLIST 50\nNPC 51\nNPC 52\nILIST 7\n", 9) + Region(0, "NPC 51\n", 1) +
           Region(1000000, "NPC 51\n", 1) + Region(4, "", 2));
    ASSERT_EQ(SpawnRegionCount(), 2);
    const cSpawnRegion* r = FindSpawnRegion(3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->npcListCount, 1);
    EXPECT_EQ(r->npcCount, 2);
    EXPECT_EQ(r->npcs[1], 52);
    EXPECT_EQ(r->itemListCount, 1);
    EXPECT_EQ(r->maximum, 9);
    EXPECT_EQ(r->minTime, 1);
    EXPECT_EQ(r->maxTime, 2);
    EXPECT_EQ(r->x1, 2);
    EXPECT_EQ(r->y2, 29);
    EXPECT_EQ(FindSpawnRegion(0), nullptr);
    EXPECT_EQ(FindSpawnRegion(-3), nullptr);
    EXPECT_TRUE(log.Contains('W', "REGIONSPAWN 1000000"));

    // A list longer than its table keeps the first 512.
    std::string many;
    for (int i = 0; i < 600; ++i) many += "NPC " + std::to_string(i) + "\n";
    Spawns(Region(5, many, 1));
    EXPECT_EQ(FindSpawnRegion(5)->npcCount, kSpawnListSize);
    // Each entry equals its own index, so 511 in the last slot shows that the order was kept and
    // that 512 to 599 were dropped rather than written over earlier ones.
    EXPECT_EQ(FindSpawnRegion(5)->npcs[511], 511);
}

TEST_F(SpawnRegionTest, EveryKindIsMadeAndCounted) {
    Load();
    Spawns(Region(1, "NLIST 50\nILIST 7\nNPC 52\n", 300));
    ScopedSeed seed(11);
    cSpawnRegion* r = FindSpawnRegion(1);
    // The maximum of 300 is far above 60, so no call can be refused for a full region.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(SpawnRegionSpawnOne(r));
    EXPECT_EQ(r->current, 60);
    const Made m = MadeBy(1);
    EXPECT_EQ(m.chars + m.items, 60);
    // The bounds here and below are loose on purpose: they show that each of the three kinds gets
    // its turn without fixing the exact shares.
    EXPECT_GT(m.items, 5);
    int deer = 0, wolves = 0;
    cAllCharsIterator chars;
    for (cCharacter* c = chars.GetChar(); c != nullptr; chars.Next(), c = chars.GetChar()) {
        EXPECT_GE(c->pos.x, 2);
        EXPECT_LE(c->pos.x, 29);
        EXPECT_GE(c->pos.y, 2);
        EXPECT_LE(c->pos.y, 29);
        deer += std::string(c->name) == "deer";
        wolves += std::string(c->name) == "wolf";
    }
    EXPECT_GT(deer, 5);
    EXPECT_GT(wolves, 5);
}

TEST_F(SpawnRegionTest, RefusalsAndWarnings) {
    // Columns 20 to 31 become water, which is exactly the rectangle of region 3. The default
    // rectangle still has land in columns 2 to 19.
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            if (x >= 20) map_.SetLand(static_cast<uint32_t>(x), static_cast<uint32_t>(y), terrain::kWater, 0);
    Load();
    Spawns(Region(1, "NPC 51\n", 0) + Region(2, "", 3) + Region(3, "NPC 51\n", 5, 20, 0, 31, 31) +
           Region(4, "NPC 51\n", 2));
    LogCapture log;
    ConsoleCapture con;
    EXPECT_FALSE(SpawnRegionSpawnOne(FindSpawnRegion(1)));  // maximum 0
    EXPECT_FALSE(SpawnRegionSpawnOne(FindSpawnRegion(2)));
    EXPECT_TRUE(log.Contains('W', "Nothing to spawn in region 2"));
    EXPECT_FALSE(SpawnRegionSpawnOne(FindSpawnRegion(3)));  // all water
    EXPECT_NE(con.Text().find("Problem regionspawn [3] found. Nothing will be spawned.\n"), std::string::npos);
    cSpawnRegion* full = FindSpawnRegion(4);
    // Nothing has been made yet, so the count goes from 0 to -1; removal does not stop at zero.
    SpawnRegionRemoveOne(4);
    EXPECT_EQ(full->current, -1);
    EXPECT_TRUE(SpawnRegionSpawnOne(full));  // a count below 0 starts again at 0
    EXPECT_EQ(full->current, 1);
    // The second of two allowed: the count is now 2, so the next call is refused and no slots are
    // free.
    EXPECT_TRUE(SpawnRegionSpawnOne(full));
    EXPECT_FALSE(SpawnRegionSpawnOne(full));
    EXPECT_EQ(SpawnRegionFreeSlots(full), 0);
    EXPECT_EQ(SpawnRegionFreeSlots(nullptr), 0);
    // No record has the number 77, so there is nothing to count it on.
    EXPECT_FALSE(SpawnRegionAddOne(77));
}

TEST_F(SpawnRegionTest, AFailedSpotPassesOnToTheNextKind) {
    // One grass tile in a sea: the spot search fails now and then, and the
    // next kind gets its turn.
    map_.FillLand(terrain::kWater, 0);
    map_.SetLand(10, 10, terrain::kGrass, 0);
    Load();
    // With a maximum of 1000 the 300 tries can't fill the region, so a refusal can only come from
    // the spot search.
    Spawns(Region(1, "NLIST 50\nILIST 7\n", 1000, 0, 0, 31, 31));
    ScopedSeed seed(5);
    int fellThrough = 0;
    for (int i = 0; i < 300 && fellThrough == 0; ++i) {
        // A fresh capture each round ties any problem text to this one try.
        ConsoleCapture con;
        const Made before = MadeBy(1);
        const bool made = SpawnRegionSpawnOne(FindSpawnRegion(1));
        // All three together mean the NPC found no spot and the item was then placed in the same
        // call. Without the item count, an item failing before an NPC would pass too.
        if (made && con.Text().find("Problem regionspawn") != std::string::npos && MadeBy(1).items > before.items)
            ++fellThrough;
    }
    EXPECT_GT(fellThrough, 0);
    cAllItemsIterator items;
    for (cWorldItem* i = items.Current(); i != nullptr; items.Next(), i = items.Current())
        if (i->spawnRegion == 1) {
            // Packs both coordinates into one number: 10 * 100 + 10 = 1010. As y stays below 32,
            // no other tile gives the same value.
            EXPECT_EQ(i->pos.x * 100 + i->pos.y, 1010);
        }
}

TEST_F(SpawnRegionTest, TheTimedCheckMakesOneThingPerPass) {
    for (int x = 0; x < 32; ++x) map_.SetLand(static_cast<uint32_t>(x), 0, terrain::kWater, 0);
    Load();
    // Row 0 is all water. Region 1 fails on its maximum of 0 and region 2 for want of land, while
    // 3 and 4 can both spawn.
    Spawns(Region(1, "NPC 51\n", 0, 0, 0, 31, 0) + Region(2, "NPC 51\n", 5, 0, 0, 31, 0) +
           Region(3, "NPC 51\n", 5) + Region(4, "NPC 52\n", 5));
    SetTime(1000000);
    ScopedSeed seed(1);
    ConsoleCapture quiet;
    // The pass goes by 1 and 2, makes one deer in 3 and stops there, so 4 is still due.
    EXPECT_TRUE(CheckSpawnRegions());
    EXPECT_EQ(FindSpawnRegion(3)->current, 1);
    EXPECT_EQ(FindSpawnRegion(4)->current, 0);
    // The records that were due but failed wait their new time as well.
    for (int n : {1, 2, 3}) {
        const uint32_t next = FindSpawnRegion(n)->nextSpawn;
        EXPECT_GE(next, 1000000u + 60000u);
        EXPECT_LE(next, 1000000u + 120000u);
    }
    // The clock has not moved, so 1, 2 and 3 are waiting and the pass reaches 4. After that
    // nothing is due and the third call returns false.
    EXPECT_TRUE(CheckSpawnRegions());
    EXPECT_EQ(FindSpawnRegion(4)->current, 1);
    EXPECT_FALSE(CheckSpawnRegions());
    // 120000 ms is the longest possible wait, so every region is due again whatever was drawn.
    // Region 3 comes first and goes to 2.
    SetTime(1000000 + 120000);
    EXPECT_TRUE(CheckSpawnRegions());

    // Filling: the free slots, summed.
    EXPECT_EQ(SpawnRegionFillAll(), 0 + 5 + 3 + 4);
    EXPECT_EQ(FindSpawnRegion(3)->current, 5);
    EXPECT_EQ(FindSpawnRegion(4)->current, 5);
    EXPECT_EQ(FindSpawnRegion(2)->current, 0);
}

TEST_F(SpawnRegionTest, CountsFollowDeletesCopiesAndReloads) {
    Load();
    const std::string text = Region(1, "NPC 51\nILIST 7\n", 50);
    Spawns(text);
    ScopedSeed seed(8);
    cSpawnRegion* r = FindSpawnRegion(1);
    SpawnRegionFill(r, 6);
    ASSERT_EQ(r->current, 6);
    cCharacter* npc = nullptr;
    cWorldItem* item = nullptr;
    cAllCharsIterator chars;
    // Both walks simply keep the last thing they meet; any one of each kind will do.
    for (cCharacter* c = chars.GetChar(); c != nullptr; chars.Next(), c = chars.GetChar()) npc = c;
    cAllItemsIterator items;
    for (cWorldItem* i = items.Current(); i != nullptr; items.Next(), i = items.Current()) item = i;
    ASSERT_NE(npc, nullptr);
    ASSERT_NE(item, nullptr);
    charManager->DeleteChar(npc);
    itemManager->DeleteItem(item);
    // The count drops on deletion itself, before PurgeDeleted has run: 6 - 2 = 4.
    EXPECT_EQ(FindSpawnRegion(1)->current, 4);
    cCharacter* other = nullptr;
    cAllCharsIterator again;
    for (cCharacter* c = again.GetChar(); c != nullptr; again.Next(), c = again.GetChar()) other = c;
    ASSERT_NE(other, nullptr);
    cCharacter* clone = cCharStuff::CloneNPC(other, true);
    ASSERT_NE(clone, nullptr);
    // A clone carries its original's region number and is counted on it, so 4 becomes 5.
    EXPECT_EQ(FindSpawnRegion(1)->current, 5);
    itemManager->PurgeDeleted();
    charManager->PurgeDeleted();
    const Made m = MadeBy(1);
    EXPECT_EQ(m.chars + m.items, 5);
    // Two rounds, because a count that was lost or added twice on reload would show as something
    // other than 5.
    for (int reload = 0; reload < 2; ++reload) {
        Spawns(text);
        EXPECT_EQ(FindSpawnRegion(1)->current, 5) << reload;
    }
    charManager->DeleteChar(clone);
    EXPECT_EQ(FindSpawnRegion(1)->current, 4);
}

TEST_F(SpawnRegionTest, PredefinedSpawnsCarryTheirOwnNumbers) {
    Load();
    // A predefined spawn is numbered by its place in this list: base + 0, base + 1, base + 2. The
    // undefined name in the middle still uses up its number, so the second town is base + 2.
    regionSpawns.push_back({1, "town", 4, 4, 12, 12});
    regionSpawns.push_back({1, "missing", 4, 4, 12, 12});
    regionSpawns.push_back({2, "town", 20, 20, 25, 25});
    // The section's own X1 0 does not win: the rectangle comes from the list entry, so x1 is 4 for
    // one town and 20 for the other.
    UseScript(SLOT_SPAWN, Region(1, "NPC 52\n", 3) +
                              "SECTION PREDEFINED_SPAWN town\n{\nNPC 51\nMAX 4\nMINTIME 1\nMAXTIME 1\nX1 0\n}\nEOF\n");
    ConsoleCapture con;
    // Called directly rather than through Spawns, whose own capture would keep the messages from
    // `con`.
    ASSERT_TRUE(LoadSpawnRegions());
    EXPECT_NE(con.Text().find("Orvalde: PREDEFINED_SPAWN town loaded into spawn region #1000000.\n"),
              std::string::npos);
    EXPECT_NE(con.Text().find("WARNING: Undefined region spawn missing"), std::string::npos);
    ASSERT_EQ(SpawnRegionCount(), 3);
    cSpawnRegion* town = FindSpawnRegion(kPredefinedSpawnBase);
    cSpawnRegion* second = FindSpawnRegion(kPredefinedSpawnBase + 2);
    ASSERT_NE(town, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FindSpawnRegion(kPredefinedSpawnBase + 1), nullptr);
    EXPECT_EQ(town->x1, 4);
    EXPECT_EQ(town->x2, 12);
    EXPECT_EQ(second->x1, 20);
    EXPECT_EQ(town->maximum, 4);
    ScopedSeed seed(2);
    // Asks for 10 but stops at the maximum of 4.
    SpawnRegionFill(town, 10);
    EXPECT_EQ(town->current, 4);
    cAllCharsIterator chars;
    cCharacter* one = nullptr;
    for (cCharacter* c = chars.GetChar(); c != nullptr; chars.Next(), c = chars.GetChar()) {
        EXPECT_EQ(c->spawnRegion, kPredefinedSpawnBase);
        EXPECT_GE(c->pos.x, 4);
        EXPECT_LE(c->pos.x, 12);
        one = c;
    }
    // Its count falls with its NPCs, so it refills.
    charManager->DeleteChar(one);
    EXPECT_EQ(town->current, 3);
    EXPECT_TRUE(SpawnRegionSpawnOne(town));
    EXPECT_FALSE(SpawnRegionSpawnOne(town));
    // The saved number is known again after a restart's reload.
    EXPECT_TRUE(worldHooks.spawnRegionAddOne(kPredefinedSpawnBase));
}

TEST_F(SpawnRegionTest, AReloadOfTheRegionsRebuildsTheSpawnList) {
    Load();
    UseScript(SLOT_SPAWN, Region(1, "NPC 52\n", 3) + "SECTION PREDEFINED_SPAWN town\n{\nNPC 51\nMAX 4\n}\nEOF\n");
    const std::string regions = "SECTION REGION 1\n{\nNAME Town\nX1 3\nY1 4\nX2 20\nY2 21\nSPAWN town\n}\nEOF\n";
    UseScript(SLOT_REGIONS, regions);
    ConsoleCapture quiet;
    ASSERT_TRUE(ReloadRegionsAndSpawns());
    ScopedSeed seed(4);
    SpawnRegionFill(FindSpawnRegion(kPredefinedSpawnBase), 2);
    SpawnRegionFill(FindSpawnRegion(1), 1);
    for (int reload = 0; reload < 2; ++reload) {
        ASSERT_TRUE(ReloadRegionsAndSpawns());
        // A reload that appended to the old list instead of rebuilding it would load town twice
        // and give 3.
        ASSERT_EQ(SpawnRegionCount(), 2);
        const cSpawnRegion* town = FindSpawnRegion(kPredefinedSpawnBase);
        ASSERT_NE(town, nullptr);
        EXPECT_EQ(town->x1, 3);
        EXPECT_EQ(town->y2, 21);
        EXPECT_EQ(town->current, 2);
        EXPECT_EQ(FindSpawnRegion(1)->current, 1);
    }
    // A region that no longer pulls the spawn in drops it.
    UseScript(SLOT_REGIONS, "SECTION REGION 1\n{\nNAME Town\nX1 3\nY1 4\nX2 20\nY2 21\n}\nEOF\n");
    ASSERT_TRUE(ReloadRegionsAndSpawns());
    EXPECT_EQ(SpawnRegionCount(), 1);
}

TEST_F(SpawnRegionTest, TheFullRespawn) {
    Load();
    Spawns(Region(1, "NPC 51\n", 2) + Region(2, "NPC 52\n", 1));
    cWorldItem* items = GroundItem(5, 5);
    // Type 61 makes the item named in morex, type 62 the NPC named there.
    items->type = 61;
    items->morex = 5;
    cWorldItem* npcs = GroundItem(8, 8);
    npcs->type = 62;
    npcs->morex = 52;
    npcs->amount = 3;
    cWorldItem* packed = GroundItem(9, 9);
    packed->type = 61;
    packed->morex = 5;
    packed->SetContSerial(npcs->serial);  // not lying in the world
    ScopedSeed seed(6);
    respawn.Start();
    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_EQ(broadcasts[0], "World is now respawning, expect some lag!");
    // The regions first, one thing per step until each is full.
    respawn.Step();
    respawn.Step();
    EXPECT_EQ(FindSpawnRegion(1)->current, 2);
    respawn.Step();  // full: on to the next
    respawn.Step();
    EXPECT_EQ(FindSpawnRegion(2)->current, 1);
    respawn.Step();
    EXPECT_EQ(items->CountSpawnedHere(), 0);
    // Then the spawners in the world: the item spawner once, the NPC spawner
    // up to its amount, then the end.
    for (int i = 0; i < 20 && respawn.IsActive(); ++i) respawn.Step();
    EXPECT_FALSE(respawn.IsActive());
    EXPECT_EQ(items->CountSpawnedHere(), 1);
    EXPECT_EQ(npcs->CountSpawnedChars(), 3);
    EXPECT_EQ(packed->CountSpawnedHere(), 0);
    ASSERT_EQ(broadcasts.size(), 2u);
    EXPECT_EQ(broadcasts[1], "Respawn now complete.");
}

TEST_F(SpawnRegionTest, ARespawnServesASpawnerAtMostItsAmount) {
    Load();
    Spawns("");
    cWorldItem* npcs = GroundItem(8, 8);
    npcs->type = 62;
    npcs->morex = 52;
    npcs->amount = 4;
    // A trigger point takes the spawner link away: nothing is ever counted.
    triggerPlaceX = 3;
    triggerPlaceY = 3;
    respawn.Start();
    int steps = 0;
    while (respawn.IsActive() && steps < 100) {
        respawn.Step();
        ++steps;
    }
    EXPECT_FALSE(respawn.IsActive());
    // The region list is empty and no other character was placed, so counting all of them counts
    // what this spawner made.
    int32_t made = 0;
    cAllCharsIterator chars;
    for (cCharacter* c = chars.GetChar(); c != nullptr; chars.Next(), c = chars.GetChar()) ++made;
    EXPECT_EQ(made, 4);
}

}  // namespace
