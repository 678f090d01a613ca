// Where new NPCs stand on a real map: a target reply's point, and the spot
// a scattering spawner finds for them.
#include <string>

#include "core/globalstate.h"
#include "core/random.h"
#include "terrain_fixture.h"

namespace {

using terrain::TerrainTest;

// Checks where newly made NPCs are put on the generated map. SetUp writes a script with the single
// NPC section 5 and files it in the NPC script slot, where both creation calls look it up by that
// number. One test forges a target reply in a connection's packet buffer, the other lets a spawner
// choose random spots.
class NpcPlaceTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        ASSERT_TRUE(WriteFileText(scriptNames[SLOT_NPC], "SECTION NPC 5\n{\nNAME deer\n}\nEOF\n"));
        ConsoleCapture quiet;
        scriptSlots[SLOT_NPC] = new cScript(scriptNames[SLOT_NPC], 0);
    }
    void TearDown() override {
        // The packet buffer is global, so the forged reply's first byte is cleared before the next
        // test.
        buffer[2][0] = 0;
        TerrainTest::TearDown();
    }
    static void TargetReply(int slot, int x, int y, int8_t z, uint16_t tile) {
        PacketRow& row = buffer[static_cast<uint32_t>(slot)];
        row[0] = 0x6C;
        // Coordinates are sent high byte first: 300 would be stored as 1 and 44.
        row[11] = static_cast<uint8_t>(x >> 8);
        row[12] = static_cast<uint8_t>(x);
        row[13] = static_cast<uint8_t>(y >> 8);
        row[14] = static_cast<uint8_t>(y);
        row[16] = static_cast<uint8_t>(z);
        row[17] = static_cast<uint8_t>(tile >> 8);
        row[18] = static_cast<uint8_t>(tile);
    }
};

TEST_F(NpcPlaceTest, AtTheTargetedPoint) {
    Load();
    TargetReply(2, 5, 6, 3, terrain::kCrate);
    cCharacter* ch = cCharStuff::AddNPCAtTarget(2, 5);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->pos.x, 5);
    EXPECT_EQ(ch->pos.y, 6);
    EXPECT_EQ(ch->pos.z, 6);  // the reply's z plus the clicked tile's height
    EXPECT_EQ(ch->dispZ, 6);
    // A point beyond the map's edge places nothing.
    TargetReply(2, 40, 6, 0, 0);
    EXPECT_EQ(cCharStuff::AddNPCAtTarget(2, 5), nullptr);
}

TEST_F(NpcPlaceTest, AScatteringSpawnerAvoidsWaterAndWalls) {
    // Water lies wherever x + y is even, so a dry tile is known by its odd sum.
    for (uint32_t x = 0; x < 32; ++x)
        for (uint32_t y = 0; y < 32; ++y)
            if ((x + y) % 2 == 0) map_.SetLand(x, y, terrain::kWater, 0);
    // Both blocked tiles have an odd sum, so water alone would not rule them out.
    map_.AddStatic(15, 16, terrain::kWall, 0);
    map_.AddStatic(17, 16, terrain::kFountain, 0);
    Load();
    cWorldItem* spawner = GroundItem(16, 16, 0);
    spawner->type = 69;
    // more3 limits the distance in x and more4 the distance in y.
    spawner->more3 = 3;
    spawner->more4 = 2;
    ScopedSeed seed(9);
    // Only 16 tiles in reach are usable, so 40 NPCs must share some; an occupied tile is no reason
    // to fail.
    for (int i = 0; i < 40; ++i) {
        ConsoleCapture con;
        cCharacter* ch = cCharStuff::AddNPCForSpawner(spawner, 5);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(con.Text(), "");
        EXPECT_LE(std::abs(ch->pos.x - 16), 3);
        EXPECT_LE(std::abs(ch->pos.y - 16), 2);
        EXPECT_EQ((ch->pos.x + ch->pos.y) % 2, 1) << ch->pos.x << "," << ch->pos.y;
        EXPECT_FALSE(ch->pos.x == 15 && ch->pos.y == 16);
        EXPECT_FALSE(ch->pos.x == 17 && ch->pos.y == 16);
        EXPECT_EQ(ch->spawnSerial, spawner->serial);
    }
    // The reach is a setting and not a supply: spawning must not use it up.
    EXPECT_EQ(spawner->more3, 3);
    EXPECT_EQ(spawner->more4, 2);
}

}  // namespace
