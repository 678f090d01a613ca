/*
 * Checks the tile data loader from written files to record lookup. A test fills in-memory writers,
 * saves tiledata.mul, artidx.mul and sometimes verdata.mul in a temporary directory, constructs
 * cTileData on that directory, then compares the console text, the error field and the records.
 * The records live behind the global tileData, which SeekTile and SeekLand also read, so the files
 * must be written before Load. Faults in the two required files must set error, while faults in
 * the optional verdata.mul end the patching and leave error at 0.
 */
#include <sys/stat.h>

#include "core/SrvParms.h"
#include "map_fixtures.h"
#include "tilewriter.h"

namespace {

// Owns the global tileData for the length of a test. Load replaces it and TearDown deletes it, so
// references into lands or tiles die with the next Load.
class TileDataTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        savedLogMode_ = srvParms.LOGMODE;
        srvParms.LOGMODE = 0;
    }
    void TearDown() override {
        delete tileData;
        tileData = nullptr;
        srvParms.LOGMODE = savedLogMode_;
        TempDirTest::TearDown();
    }
    void WriteAll() {
        ASSERT_TRUE(tiles_.Write(Path("tiledata.mul")));
        ASSERT_TRUE(art_.Write(Path("artidx.mul")));
    }
    // The capture must open before the constructor runs, since loading happens inside it and its
    // messages are what the tests compare.
    std::string Load() {
        ConsoleCapture capture;
        delete tileData;
        tileData = new cTileData(dir_);
        return capture.Text();
    }

    cTileDataWriter tiles_;
    cArtIndexWriter art_;
    int8_t savedLogMode_ = 0;
};

// Fills nine records with values derived from the id, so a record read from the wrong offset shows
// another id's numbers. Groups hold 32 records: 31 ends the first group, 32 starts the second, and
// 0x3FE0 (511 * 32) starts the last of 512.
TEST_F(TileDataTest, ReadsLandAndStaticRecordsOfEveryGroup) {
    // Ids at the edges of groups catch a missed or doubled group header.
    const uint16_t ids[] = {0, 1, 31, 32, 33, 511, 8191, 0x3FE0, 0x3FFF};
    for (uint16_t id : ids) {
        tiles_.SetLand(id, 0xC0u + id, "land" + std::to_string(id), static_cast<uint16_t>(id + 7));
        cStaticTileEntry& t = tiles_.Tile(id);
        t.flags = 0x10000000u | id;
        t.weight = static_cast<uint8_t>(id);
        t.quality = 2;
        t.unknown1 = 0x1234;
        t.unknown2 = 3;
        t.quantity = 4;
        // The top bit is set so that a field read as signed would come back negative and fail;
        // 0x8000 + 0x3FFF is 0xBFFF, still within 16 bits.
        t.animation = static_cast<uint16_t>(0x8000 + id);
        t.unknown3 = 5;
        t.hue = 6;
        t.unknown4 = 7;
        t.unknown5 = 8;
        t.height = static_cast<uint8_t>(id % 100);
        t.name = "static" + std::to_string(id);
    }
    WriteAll();
    const std::string text = Load();
    ASSERT_EQ(tileData->error, 0u) << text;
    for (uint16_t id : ids) {
        SCOPED_TRACE(id);
        const cLandRecord& land = tileData->lands[id];
        EXPECT_EQ(land.flags, 0xC0u + id);
        EXPECT_EQ(land.texture, id + 7);
        EXPECT_EQ(std::string(land.name, strnlen(land.name, 20)), "land" + std::to_string(id));
        const cTileRecord& t = tileData->tiles[id];
        EXPECT_EQ(t.flags, 0x10000000u | id);
        EXPECT_EQ(t.weight, static_cast<uint8_t>(id));
        EXPECT_EQ(t.quality, 2);
        EXPECT_EQ(t.unknown1, 0x1234);
        EXPECT_EQ(t.unknown2, 3);
        EXPECT_EQ(t.quantity, 4);
        EXPECT_EQ(t.animation, 0x8000 + id);
        EXPECT_EQ(t.unknown3, 5);
        EXPECT_EQ(t.hue, 6);
        EXPECT_EQ(t.unknown4, 7);
        EXPECT_EQ(t.unknown5, 8);
        EXPECT_EQ(t.height, id % 100);
        EXPECT_EQ(std::string(t.name, strnlen(t.name, 20)), "static" + std::to_string(id));
    }
    EXPECT_TRUE(Has(text, "Loading " + dir_ + "/tiledata.mul\n"));
    EXPECT_TRUE(Has(text, "number of land-tiles   : 16384\nnumber of static-tiles : 16384\n"));
    EXPECT_TRUE(Has(text, "Done\n"));
    EXPECT_FALSE(Has(text, "Verdata found"));
}

// Land and static records of the same number have separate entries in the art index. Clearing
// static 0x0EED and land 3 takes one from either count, 16384 to 16383, and leaves land 0x0EED
// alone.
TEST_F(TileDataTest, ArtIndexMarksTilesWithoutGraphicEmpty) {
    tiles_.SetTile(0x0EED, 0x800, 0, 0, "gold coin");
    art_.SetTile(0x0EED, false);
    art_.SetLand(0x0003, false);
    WriteAll();
    const std::string text = Load();
    ASSERT_EQ(tileData->error, 0u);
    EXPECT_EQ(tileData->tiles[0x0EED].empty, 1);
    EXPECT_EQ(tileData->tiles[0x0EEE].empty, 0);
    EXPECT_EQ(tileData->lands[0x0003].empty, 1);
    EXPECT_EQ(tileData->lands[0x0EED].empty, 0);  // the land entry of that number is present
    EXPECT_TRUE(Has(text, "number of land-tiles   : 16383\nnumber of static-tiles : 16383\n"));
    // The record is still there and still answered.
    EXPECT_EQ(SeekTile(0x0EED).flags, 0x800u);
    EXPECT_EQ(std::string(SeekTile(0x0EED).name), "gold coin");
}

// Ids end at 0x3FFF. Beyond that both lookups answer with record 0 itself, which the address
// comparison proves; the land lookup also logs an error while the tile lookup stays silent.
TEST_F(TileDataTest, LookupsOutOfRangeAndEmptyReports) {
    tiles_.SetTile(0, 0x40, 3, 1, "zero");
    tiles_.SetLand(0, 0x80, "void");
    tiles_.SetTile(5, 0, 1, 1, "five");
    art_.SetTile(5, false);
    art_.SetLand(9, false);
    WriteAll();
    Load();
    {
        LogCapture log;
        EXPECT_EQ(&SeekTile(0x4000), &tileData->tiles[0]);
        EXPECT_EQ(log.Lines().size(), 0u);
        EXPECT_EQ(&SeekLand(0xFFFF), &tileData->lands[0]);
        EXPECT_TRUE(log.Contains('E', "Invalid SeekLand# 65535"));
        // Empty records are silent unless LOGMODE asks for them.
        log.Clear();
        SeekTile(5);
        SeekLand(9);
        EXPECT_EQ(log.Lines().size(), 0u);
    }
    {
        // Only the bit of value 2 switches the reports on.
        srvParms.LOGMODE = 4;
        LogCapture log;
        SeekTile(5);
        SeekLand(9);
        EXPECT_EQ(log.Lines().size(), 0u);
    }
    srvParms.LOGMODE = 2;
    LogCapture log;
    ConsoleCapture console;
    EXPECT_EQ(std::string(SeekTile(5).name), "five");
    SeekLand(9);
    EXPECT_TRUE(log.Contains('W', "Empty SeekTile# 5"));
    EXPECT_TRUE(log.Contains('W', "Empty SeekLand# 9"));
    EXPECT_TRUE(Has(console.Text(), "Empty SeekTile# 5\n"));
    EXPECT_TRUE(Has(console.Text(), "Empty SeekLand# 9\n"));
}

TEST(TileDataLookup, WithoutTileDataAnswersBlankRecords) {
    // Needs the global to be null, which TearDown of the fixture restores. The lookups must then
    // answer with a blank record instead of reading through the pointer.
    ASSERT_EQ(tileData, nullptr);
    EXPECT_EQ(SeekTile(10).flags, 0u);
    EXPECT_EQ(SeekLand(10).flags, 0u);
}

// A patch entry replaces a group of 32 records. Static 40 lies in static group 1 (ids 32 to 63)
// and land 70 in land group 2 (64 to 95), so their old names must give way to the patched ones.
TEST_F(TileDataTest, VerdataPatchesReplaceWholeGroups) {
    tiles_.SetTile(40, 0x1, 1, 1, "old static");
    tiles_.SetLand(70, 0x1, "old land");
    art_.SetTile(33, false);
    WriteAll();

    cTileDataWriter patch;  // the groups as the patch file holds them
    for (uint16_t id = 32; id < 64; ++id) patch.SetTile(id, 0x40, 9, 2, "patched" + std::to_string(id));
    for (uint16_t id = 64; id < 96; ++id) patch.SetLand(id, 0x80, "new land");
    cVerdataWriter ver;
    ver.Add(cVerdataWriter::kMultiFile, 3, std::vector<uint8_t>(24, 0));  // not tile data: skipped
    // Blocks 0 to 511 are the land groups and 512 to 1023 the static ones, so static group 1 is
    // block 513. The entry before it is not counted, hence two patches applied instead of three.
    ver.Add(cVerdataWriter::kTileDataFile, 512 + 1, patch.StaticGroup(1));
    ver.Add(cVerdataWriter::kTileDataFile, 2, patch.LandGroup(2));
    ASSERT_TRUE(ver.Write(Path("verdata.mul")));

    const std::string text = Load();
    ASSERT_EQ(tileData->error, 0u);
    EXPECT_EQ(std::string(tileData->tiles[40].name), "patched40");
    EXPECT_EQ(tileData->tiles[40].flags, 0x40u);
    EXPECT_EQ(tileData->tiles[40].height, 9);
    EXPECT_EQ(std::string(tileData->tiles[63].name), "patched63");
    EXPECT_EQ(tileData->tiles[64].name[0], 0);  // the next group is untouched
    EXPECT_EQ(tileData->tiles[33].empty, 1);    // a patch keeps the art index's verdict
    EXPECT_EQ(std::string(tileData->lands[70].name), "new land");
    EXPECT_EQ(tileData->lands[70].flags, 0x80u);
    EXPECT_TRUE(Has(text, "Verdata found\n2 verdata tiledata patches applied\nDone\n"));
}

// A table with a count of zero is valid and reaches Done. Two bytes cannot hold the 4-byte count,
// so that file is refused, yet error stays 0.
TEST_F(TileDataTest, VerdataWithoutEntriesAndDamagedVerdata) {
    WriteAll();
    cVerdataWriter none;
    ASSERT_TRUE(none.Write(Path("verdata.mul")));
    EXPECT_TRUE(Has(Load(), "Verdata found\n0 verdata tiledata patches applied\nDone\n"));

    ASSERT_TRUE(WriteFileText(Path("verdata.mul"), "ab"));
    const std::string text = Load();
    EXPECT_EQ(tileData->error, 0u);
    EXPECT_TRUE(Has(text, "Verdata found\nbut invalid, not using it\n"));
    EXPECT_FALSE(Has(text, "Done"));
}

// A bad entry ends the patch step; what came before it stays and the load succeeds.
TEST_F(TileDataTest, InvalidTilePatchEndsThePatchStep) {
    // The valid lengths are 4 + 32 * 26 = 836 bytes for a land group and 4 + 32 * 37 = 1188 for a
    // static group, and the length must fit the kind of block. Block 1024 has a valid length but
    // is the first one past the 512 land and 512 static groups.
    struct Case {
        const char* what;
        uint32_t block;
        uint32_t length;
    };
    const Case cases[] = {
        {"land length with a static block", 600, 836},
        {"static length with a land block", 3, 1188},
        {"static block beyond the table", 1024, 1188},
        {"odd length", 5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll();
        cTileDataWriter patch;
        for (uint16_t id = 0; id < 32; ++id) patch.SetTile(id, 0, 0, 0, "first");
        cVerdataWriter ver;
        ver.Add(cVerdataWriter::kTileDataFile, 512, patch.StaticGroup(0));
        ver.AddRaw(cVerdataWriter::kTileDataFile, c.block, c.length, std::vector<uint8_t>(c.length, 0x11));
        // This entry is valid and would name static 32 "first"; the blank name found there shows
        // that nothing behind the bad entry was applied.
        ver.Add(cVerdataWriter::kTileDataFile, 513, patch.StaticGroup(0));
        ASSERT_TRUE(ver.Write(Path("verdata.mul")));
        const std::string text = Load();
        EXPECT_EQ(tileData->error, 0u);
        EXPECT_TRUE(Has(text, "error: invalid tile patch data in verdata\n"));
        EXPECT_FALSE(Has(text, "patches applied"));
        EXPECT_EQ(std::string(tileData->tiles[0].name), "first");
        EXPECT_EQ(tileData->tiles[32].name[0], 0);
    }
}

// The entry claims 1188 bytes, so its length is accepted, but the data ends after 125 (4 + 37 * 3
// + 10). Animation is the seventh field of a static record, hence reading7. Despite the word fatal
// in the message, error stays 0.
TEST_F(TileDataTest, TruncatedPatchDataIsReportedNotFatal) {
    WriteAll();
    cTileDataWriter patch;
    std::vector<uint8_t> group = patch.StaticGroup(0);
    group.resize(4 + 37 * 3 + 10);  // dies inside the fourth record's animation field
    cVerdataWriter ver;
    ver.AddRaw(cVerdataWriter::kTileDataFile, 512, 1188, group);
    ASSERT_TRUE(ver.Write(Path("verdata.mul")));
    const std::string text = Load();
    EXPECT_EQ(tileData->error, 0u);
    EXPECT_TRUE(Has(text, "fatal error reading7: " + dir_ + "/verdata.mul\n")) << text;
}

// A table entry cut short ends the patch step with the message of the field
// that could not be read; the load still succeeds.
TEST_F(TileDataTest, CutTableEntryEndsThePatchStep) {
    // A table entry is five 4-byte numbers behind the 4-byte count. Keeping 6 bytes leaves the
    // first number whole and cuts the second, hence message 2; a cut in the fifth, at 18 bytes, is
    // still reported with number 4.
    struct Case {
        size_t keep;  // bytes of the entry left
        const char* message;
    };
    const Case cases[] = {
        {2, "error reading1: "},  {6, "error reading2: "},  {10, "error reading3: "},
        {14, "error reading4: "}, {18, "error reading4: "},
    };
    WriteAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        cVerdataWriter ver;
        ver.Add(cVerdataWriter::kTileDataFile, 512, {});
        std::vector<uint8_t> bytes = ver.Build();
        bytes.resize(4 + c.keep);
        ASSERT_TRUE(WriteBinaryFile(Path("verdata.mul"), bytes));
        const std::string text = Load();
        EXPECT_EQ(tileData->error, 0u);
        EXPECT_TRUE(Has(text, "Verdata found\n" + std::string(c.message) + dir_ + "/verdata.mul\n")) << text;
        EXPECT_FALSE(Has(text, "patches applied"));
        EXPECT_FALSE(Has(text, "Done"));
    }
}

// Every fault of the two required files stops the load with its message.
TEST_F(TileDataTest, RequiredFileFaultsAreFatal) {
    // The sizes pick the fault. 428032 is 512 land groups of 836 bytes, so the file ends where the
    // static groups would start; 4 + 5 bytes hold a group header, the land flags and one byte of
    // the texture. One byte short cuts the name of the last static, its field 13.
    struct Case {
        const char* what;
        size_t tileBytes;  // 0: missing
        size_t artEntries; // 0: missing
        bool tileIsDirectory;
        std::string message;
    };
    const std::string tile = dir_ + "/tiledata.mul";
    const std::string art = dir_ + "/artidx.mul";
    const Case cases[] = {
        {"no tiledata", 0, 0x10000, false, "fatal error: " + tile + " not found, quitting\n"},
        {"tiledata is a directory", 0, 0x10000, true, "fatal error: " + tile + " not found, quitting\n"},
        {"land groups only", 428032, 0x10000, false, "fatal error reading1: " + tile + ", quitting\n"},
        {"one byte short", cTileDataWriter::kFileSize - 1, 0x10000, false,
         "fatal error reading13: " + tile + ", quitting\n"},
        {"half a land record", 4 + 5, 0x10000, false, "fatal error reading2: " + tile + ", quitting\n"},
        {"no art index", cTileDataWriter::kFileSize, 0, false, "fatal error: " + art + " not found, quitting\n"},
        {"art index one entry short", cTileDataWriter::kFileSize, 0x7FFF, false,
         "fatal error reading19: " + art + ", quitting\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a directory under this name, so both removals
        // are tried and their results ignored.
        remove(tile.c_str());
        rmdir(tile.c_str());
        remove(art.c_str());
        if (c.tileIsDirectory) {
            ASSERT_EQ(mkdir(tile.c_str(), 0755), 0);
        }
        if (c.tileBytes) {
            std::vector<uint8_t> bytes = tiles_.Build();
            bytes.resize(c.tileBytes);
            ASSERT_TRUE(WriteBinaryFile(tile, bytes));
        }
        if (c.artEntries) {
            ASSERT_TRUE(cArtIndexWriter(true, static_cast<uint32_t>(c.artEntries)).Write(art));
        }
        const std::string text = Load();
        EXPECT_NE(tileData->error, 0u);
        EXPECT_TRUE(Has(text, c.message)) << text;
        EXPECT_FALSE(Has(text, "Done"));
    }
}

// The smallest index that passes: 0x4000 land and 0x4000 static entries make 0x8000, one more than
// the 0x7FFF that fails above.
TEST_F(TileDataTest, ArtIndexOfExactly32768EntriesLoads) {
    ASSERT_TRUE(tiles_.Write(Path("tiledata.mul")));
    ASSERT_TRUE(cArtIndexWriter(true, 0x8000).Write(Path("artidx.mul")));
    Load();
    EXPECT_EQ(tileData->error, 0u);
}

}  // namespace
