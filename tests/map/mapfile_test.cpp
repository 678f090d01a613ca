/*
 * Checks how a map reads its land blocks from disk, caches them and applies difference files. Each
 * map test writes its files into dir_ first and builds the map afterwards, because the constructor
 * does the size checks and loads the differences. Lookups then go through MapCell, and the public
 * counters and the flags in landBlocks show whether a block came from the cache, a preload or a
 * patch. Changing the map file after the build is how some tests tell memory from disk. The number
 * formatting used for messages is tested at the end.
 */
#include <sys/stat.h>

#include "map_fixtures.h"

namespace {

// Holds the file writers and the lookup shared by the map tests. FixtureDef expects fixed file
// names, so whatever is written here must use the same ones.
class MapFileTest : public TempDirTest {
protected:
    // A map whose every tile names itself, with one static so the statics
    // files are not empty.
    void WriteMarkedMap(uint16_t bx, uint16_t by) {
        cMapWriter map(bx, by);
        MarkEveryTile(map);
        map.AddStatic(0, 0, 0x100, 0);
        WriteMapFiles(map, dir_);
    }
    // Statics differences that are found, so the map differences are read.
    void WriteStaticsDiffs(const std::string& suffix = "0") {
        // The suffix selects the view: "0" matches the names FixtureDef gives the main map, "1"
        // those of the dual map.
        cStaticsDiffWriter diff;
        diff.AddPatch(0, {{0x200, 1, 1, 0, 0}});
        ASSERT_TRUE(diff.Write(Path("stadifl" + suffix + ".mul"), Path("stadifi" + suffix + ".mul"),
                               Path("stadif" + suffix + ".mul")));
    }
    // Overwrites one cell in the map file behind the open map's back.
    void PokeMapFile(uint32_t block, uint32_t cell, uint16_t id) {
        // Opened for update, since a mode that truncates would lose the other blocks.
        FILE* f = fopen(Path("map0.mul").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // A block is 196 bytes: a 4-byte header and 64 cells of 3 bytes, id first and then z.
        // Block 1, cell 2 starts at 196 + 4 + 6 = 206. Only the two id bytes are replaced, z
        // stays.
        fseek(f, static_cast<long>(196 * block + 4 + 3 * cell), SEEK_SET);
        const uint8_t bytes[2] = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8)};
        fwrite(bytes, 1, 2, f);
        fclose(f);
    }
    // Looks a tile up without differences. The check inside is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value.
    static uint16_t IdAt(cMap& map, int x, int y) {
        uint16_t id = 0;
        int8_t z = 0;
        EXPECT_EQ(map.MapCell(static_cast<int16_t>(x), static_cast<int16_t>(y), false, id, z, false), 1);
        return id;
    }
};

// The map file is laid out by hand here, so a reader and a writer sharing one
// wrong idea of the layout cannot both pass.
TEST_F(MapFileTest, BlocksRunColumnByColumnAndCellsRowByRow) {
    // Width and height differ on purpose: on a square map, counting blocks row by row would still
    // stay within range and be harder to tell apart.
    const uint16_t bx = 3, by = 2;
    cBytes file;
    for (uint32_t b = 0; b < uint32_t{bx} * by; ++b) {
        file.U32(0xDEADBEEF);  // block header, not read
        for (uint32_t cell = 0; cell < 64; ++cell) {
            // Cells stop at 63, so ids of different blocks never meet: block 2, cell 5 is 205, and
            // block 3 starts at 300.
            file.U16(static_cast<uint16_t>(b * 100 + cell));
            file.U8(static_cast<uint8_t>(cell - 32));
        }
    }
    // The bytes replaced are id 0 and z -32, right behind the first header. 0xF6 is 246, which
    // read as a signed byte is 246 - 256 = -10.
    file.data[4] = 0x03;  // block 0, cell 0: low byte first, signed z
    file.data[5] = 0x00;
    file.data[6] = 0xF6;
    ASSERT_TRUE(WriteBinaryFile(Path("map0.mul"), file.data));
    // The statics come from the writer, since the map needs valid ones to reach status 0.
    cMapWriter statics(bx, by);
    statics.AddStatic(0, 0, 1, 0);
    ASSERT_TRUE(statics.WriteStatics(Path("staidx0.mul"), Path("statics0.mul")));

    cBuiltMap built = BuildMap(FixtureDef(bx, by), dir_);
    ASSERT_EQ(built.map->status, 0) << built.console;
    for (int x = 0; x < 8 * bx; ++x)
        for (int y = 0; y < 8 * by; ++y) {
            // Tile (17, 9) lies in block 2 * 2 + 1 = 5 and in cell 1 * 8 + 1 = 9, so its id must
            // be 509.
            const uint32_t b = static_cast<uint32_t>(x / 8) * by + static_cast<uint32_t>(y / 8);
            const uint32_t cell = static_cast<uint32_t>((y % 8) * 8 + x % 8);
            uint16_t id = 0;
            int8_t z = 0;
            ASSERT_EQ(built.map->MapCell(static_cast<int16_t>(x), static_cast<int16_t>(y), false, id, z, false), 1);
            if (b == 0 && cell == 0) {
                EXPECT_EQ(id, 3);
                EXPECT_EQ(z, -10);
            } else {
                ASSERT_EQ(id, b * 100 + cell) << x << "," << y;
                ASSERT_EQ(z, static_cast<int8_t>(cell - 32)) << x << "," << y;
            }
        }
}

TEST_F(MapFileTest, WriterAndLoaderAgreeOnEveryTile) {
    WriteMarkedMap(4, 3);
    // A limit of 100 keeps all 12 blocks cached, so the walk over the tiles does not flush in
    // between.
    cBuiltMap built = BuildMap(FixtureDef(4, 3, 100), dir_);
    ASSERT_EQ(built.map->status, 0) << built.console;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 24; ++y) {
            uint16_t id = 0;
            int8_t z = 0;
            built.map->MapCell(static_cast<int16_t>(x), static_cast<int16_t>(y), false, id, z, false);
            ASSERT_EQ(id, TileMark(x, y));
            ASSERT_EQ(z, TileZ(x, y));
        }
    EXPECT_TRUE(Has(built.console, "Verifying map related files ...\nConstructing: Fixture\n"));
}

TEST_F(MapFileTest, PositionsOutsideTheMap) {
    WriteMarkedMap(2, 2);
    // The limit of 100 matters for the count at the end: one block of four is 25 percent, and the
    // default limit of 10 would flush it at once.
    cBuiltMap built = BuildMap(FixtureDef(2, 2, 100), dir_);
    ASSERT_EQ(built.map->status, 0);
    // The map is 16 tiles wide and high, so 16 is the first position past each edge. -1 is the
    // delicate one: -1 / 8 is 0 in C++, so a range check made after the division would take it for
    // block 0.
    const struct {
        int x, y;
    } outside[] = {{-1, 0}, {0, -1}, {16, 0}, {0, 16}, {-8, -8}, {32767, 3}};
    for (const auto& p : outside) {
        uint16_t id = 1;
        int8_t z = 42;
        // A miss is told by the return value and by id 0xFFFF. The start values 1 and 42 show
        // which of the two outputs was written.
        EXPECT_EQ(built.map->MapCell(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), false, id, z, false), -1);
        EXPECT_EQ(id, 0xFFFF);
        EXPECT_EQ(z, 42);  // z is left alone
    }
    EXPECT_EQ(IdAt(*built.map, 15, 15), TileMark(15, 15));
    // The single block counted is the one read for (15, 15) just above.
    EXPECT_EQ(built.map->loadedCount, 1u);  // misses outside read nothing
}

TEST_F(MapFileTest, LoadedBlocksAreServedFromMemoryUntilTheFlush) {
    // With 100 blocks each one is exactly one percent, so the limit of 10 is reached at the tenth
    // block.
    WriteMarkedMap(10, 10);
    cBuiltMap built = BuildMap(FixtureDef(10, 10, 10), dir_);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0);
    EXPECT_EQ(IdAt(map, 0, 0), TileMark(0, 0));
    // From here on the file and the cached block differ, so the id tells where a lookup got its
    // cell.
    PokeMapFile(0, 0, 0x7777);
    EXPECT_EQ(IdAt(map, 0, 0), TileMark(0, 0));  // still the cached block
    EXPECT_EQ(IdAt(map, 7, 7), TileMark(7, 7));  // same block: no new read
    EXPECT_EQ(map.loadedCount, 1u);

    // Ten of the hundred blocks is 10 percent, not above the limit.
    for (int b = 1; b < 10; ++b) IdAt(map, 8 * b, 0);
    EXPECT_EQ(map.loadedCount, 10u);
    EXPECT_EQ(map.cacheCount, 10);
    // The eleventh flushes all of them, itself included, after its cell was taken.
    EXPECT_EQ(IdAt(map, 0, 8), TileMark(0, 8));
    EXPECT_EQ(map.loadedCount, 0u);
    EXPECT_EQ(map.cacheCount, 0);
    // Flag and buffer must be reset together; a block still marked loaded without a buffer would
    // be read through a null pointer.
    for (const cLandBlock& block : map.landBlocks) {
        EXPECT_EQ(block.loaded, 0);
        EXPECT_EQ(block.buffer, nullptr);
    }
    EXPECT_EQ(IdAt(map, 0, 0), 0x7777);  // read again from the file
}

TEST_F(MapFileTest, CacheLimitOf100NeverFlushesAndTheListHolds5000) {
    // Marks are not unique at this size: x * 256 wraps at 65536, so x and x + 256 get the same id.
    // Comparing still works, because the expected value wraps in the same way.
    WriteMarkedMap(80, 80);  // 6400 blocks
    cBuiltMap built = BuildMap(FixtureDef(80, 80, 100), dir_);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0);
    // One tile per block is enough, since a lookup loads the whole block.
    for (int bx = 0; bx < 80; ++bx)
        for (int by = 0; by < 80; ++by) ASSERT_EQ(IdAt(map, 8 * bx + 1, 8 * by + 2), TileMark(8 * bx + 1, 8 * by + 2));
    EXPECT_EQ(map.loadedCount, 6400u);
    // The list of cached blocks stops growing at 5000, but blocks beyond that are still loaded and
    // counted in loadedCount.
    EXPECT_EQ(map.cacheCount, 5000);
}

TEST_F(MapFileTest, FileSizeChecksStopTheMap) {
    const uint16_t bx = 3, by = 4;
    const size_t blocks = size_t{bx} * by;
    const std::string staidx = dir_ + "/staidx0.mul";
    const std::string mapFile = dir_ + "/map0.mul";
    const std::string statics = dir_ + "/statics0.mul";
    struct Case {
        const char* what;
        long indexBytes;  // -1 missing
        long mapBytes;    // -1 missing, -2 a directory
        long staticsBytes;
        int status;
        std::vector<std::string> messages;
    };
    // For 12 blocks the index needs 144 bytes and the map 2352. More is accepted, one byte less is
    // not.
    const long index = static_cast<long>(12 * blocks), map = static_cast<long>(196 * blocks);
    // Status -1 stands for an index or map file that is missing or too short, -2 for statics that
    // could not be loaded. The map file of zeros is enough, because only sizes matter here.
    const std::vector<Case> cases = {
        {"index with a partial entry more", index + 5, map, 7, 0, {}},
        {"map with a partial block more", index, map + 195, 7, 0, {}},
        {"index one byte short", index - 1, map, 7, -1,
         {"VF: wrong filesize " + staidx + "\n", "invalid map-files size\n"}},
        {"map one byte short", index, map - 1, 7, -1, {"VF: wrong filesize " + mapFile + "\n"}},
        {"no index", -1, map, 7, -1,
         {"GL: opening file failed: " + staidx + "\n", "VF: error getting filelength for " + staidx + "\n"}},
        {"map file is a directory", index, -2, 7, -1,
         {"GL: opening file failed: " + mapFile + "\n", "VF: error getting filelength for " + mapFile + "\n"}},
        {"empty map file", index, 0, 7, -1, {"GL: getting filesize failed: " + mapFile + "\n"}},
        {"empty statics", index, map, 0, -2,
         {"GL: getting filesize failed: " + statics + "\n", "error loading -3\n", "fatal error in loadStatics\n"}},
        {"no statics", index, map, -1, -2, {"GL: opening file failed: " + statics + "\n", "error loading -1\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, be it a file or a directory. Otherwise a "missing"
        // case would find the old file and mkdir would fail.
        for (const std::string& f : {staidx, mapFile, statics}) {
            remove(f.c_str());
            rmdir(f.c_str());
        }
        // Index entries all say "no statics" so a longer index still reads cleanly.
        std::vector<uint8_t> idx;
        // One entry more than the map has blocks gives 156 bytes, so the resize below only ever
        // cuts. The longest case needs 149, and no entry is padded with zeros, which would not
        // mean "no statics".
        for (size_t i = 0; i < blocks + 1; ++i)
            for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}) idx.push_back(b);
        if (c.indexBytes >= 0) {
            idx.resize(static_cast<size_t>(c.indexBytes));
            ASSERT_TRUE(WriteBinaryFile(staidx, idx));
        }
        if (c.mapBytes >= 0) {
            ASSERT_TRUE(WriteBinaryFile(mapFile, std::vector<uint8_t>(static_cast<size_t>(c.mapBytes))));
        }
        if (c.mapBytes == -2) {
            ASSERT_EQ(mkdir(mapFile.c_str(), 0755), 0);
        }
        if (c.staticsBytes >= 0) {
            ASSERT_TRUE(WriteBinaryFile(statics, std::vector<uint8_t>(static_cast<size_t>(c.staticsBytes))));
        }
        cBuiltMap built = BuildMap(FixtureDef(bx, by), dir_);
        EXPECT_EQ(built.map->status, c.status) << built.console;
        for (const std::string& m : c.messages) EXPECT_TRUE(Has(built.console, m)) << m << "\n" << built.console;
        // The size checks come before the map is announced, so a map stopped by them never prints
        // its name.
        if (c.status == -1) {
            EXPECT_FALSE(Has(built.console, "Constructing"));
        }
    }
}

TEST_F(MapFileTest, MapDifferencesAreReadButLookupsStayUnpatched) {
    WriteMarkedMap(2, 2);
    WriteStaticsDiffs();
    cMapDiffWriter diff;
    diff.AddUniform(1, 0x0999, 5);  // block 1 is (0, 1): tiles x 0-7, y 8-15
    ASSERT_TRUE(diff.Write(Path("mapdifl0.mul"), Path("mapdif0.mul")));
    cBuiltMap built = BuildMap(FixtureDef(2, 2), dir_);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0) << built.console;
    EXPECT_TRUE(Has(built.console, "number of patched map blocks in Fixture 1\n"));
    // The constructor marks the patched block, but the patch is used only when the last argument
    // of MapCell is true, as the two lookups below show.
    EXPECT_EQ(map.landBlocks[1].variant, 1);
    EXPECT_EQ(IdAt(map, 3, 9), TileMark(3, 9));
    uint16_t id = 0;
    int8_t z = 0;
    EXPECT_EQ(map.MapCell(3, 9, false, id, z, true), 1);
    EXPECT_EQ(id, 0x0999);
    EXPECT_EQ(z, 5);
    EXPECT_EQ(map.loadedCount, 0u);  // patched blocks are in memory, not in the cache
}

TEST_F(MapFileTest, DualMapDifferencesPerView) {
    WriteMarkedMap(2, 2);
    // Both views need statics differences, or their map differences would not be read.
    WriteStaticsDiffs("0");
    WriteStaticsDiffs("1");
    // Block 3 is patched in both files with different ids, so it shows which patch a view takes.
    // Block 0 is in neither.
    cMapDiffWriter first, second;
    first.AddUniform(1, 0x0111, 1);
    first.AddUniform(3, 0x0311, 3);
    second.AddUniform(2, 0x0222, 2);
    second.AddUniform(3, 0x0322, 4);
    ASSERT_TRUE(first.Write(Path("mapdifl0.mul"), Path("mapdif0.mul")));
    ASSERT_TRUE(second.Write(Path("mapdifl1.mul"), Path("mapdif1.mul")));
    cMapDef def = FixtureDef(2, 2);
    def.DUALMAP = 1;
    def.DUALCODE = 1;
    cBuiltMap built = BuildMap(def, dir_);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0) << built.console;
    EXPECT_TRUE(Has(built.console, "Constructing: Fixture ( FixtureMain + FixtureDual )\n"));
    EXPECT_TRUE(Has(built.console, "number of patched map blocks in FixtureMain 2\n"));
    EXPECT_TRUE(Has(built.console, "number of patched map blocks in FixtureDual 2\n"));
    // Of the map difference files only the main list and the two data files are named.
    EXPECT_TRUE(Has(built.console, dir_ + "/mapdifl0.mul\n" + dir_ + "/mapdif0.mul\n" + dir_ + "/mapdif1.mul\n"))
        << built.console;

    struct Case {
        int x, y;
        int variant;
        uint16_t mainView, dualView;  // with the differences applied
    };
    // The variant works like two bits: 1 for a patch of the main map, 2 for one of the dual map, 3
    // for both. A view without a patch of its own falls back to the map file, so block 2 seen from
    // the main map is still TileMark(9, 1).
    const Case cases[] = {
        {1, 1, 0, TileMark(1, 1), TileMark(1, 1)},
        {1, 9, 1, 0x0111, TileMark(1, 9)},
        {9, 1, 2, TileMark(9, 1), 0x0222},
        {9, 9, 3, 0x0311, 0x0322},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const uint32_t block = static_cast<uint32_t>(c.x / 8) * 2 + static_cast<uint32_t>(c.y / 8);
        EXPECT_EQ(map.landBlocks[block].variant, c.variant);
        uint16_t id = 0;
        int8_t z = 0;
        for (bool dual : {false, true}) {
            map.MapCell(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), dual, id, z, false);
            EXPECT_EQ(id, TileMark(c.x, c.y));  // unpatched whatever the view
        }
        map.MapCell(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), false, id, z, true);
        EXPECT_EQ(id, c.mainView);
        map.MapCell(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), true, id, z, true);
        EXPECT_EQ(id, c.dualView);
    }
}

TEST_F(MapFileTest, MissingMapDifferenceDataLeavesTheMapUsable) {
    WriteMarkedMap(2, 2);
    WriteStaticsDiffs();
    cMapDiffWriter diff;
    diff.AddUniform(1, 0x0999, 5);
    // The list gets its proper name but the data does not, so the list is found and has nothing to
    // go with it.
    ASSERT_TRUE(diff.Write(Path("mapdifl0.mul"), Path("unused.mul")));
    cBuiltMap built = BuildMap(FixtureDef(2, 2), dir_);
    ASSERT_EQ(built.map->status, 0);
    EXPECT_TRUE(Has(built.console, dir_ + "/mapdif0.mul\nGL: opening file failed: " + dir_ +
                                       "/mapdif0.mul\nwarning, file not found, not used -1\n"));
    EXPECT_EQ(built.map->mainStatDiffs, 0);
    EXPECT_FALSE(Has(built.console, "number of patched map blocks"));
    // A list entry alone must not mark the block, since there would be no patched cells to read.
    EXPECT_EQ(built.map->landBlocks[1].variant, 0);
}

TEST_F(MapFileTest, MapDifferencesAreNotReadWithoutStaticsDifferences) {
    WriteMarkedMap(2, 2);
    // These map differences are complete and valid; what is left out is the call to
    // WriteStaticsDiffs.
    cMapDiffWriter diff;
    diff.AddUniform(1, 0x0999, 5);
    ASSERT_TRUE(diff.Write(Path("mapdifl0.mul"), Path("mapdif0.mul")));
    cBuiltMap built = BuildMap(FixtureDef(2, 2, 101), dir_);
    ASSERT_EQ(built.map->status, 0);
    EXPECT_TRUE(Has(built.console, "warning, mapdiffs not used for FixtureMain\n"));
    EXPECT_FALSE(Has(built.console, "number of patched map blocks"));
    // A limit of 101 asks for a preload, but that happens only together with differences, as the
    // next test shows.
    EXPECT_FALSE(Has(built.console, "Preloading complete"));
    EXPECT_EQ(built.map->landBlocks[1].variant, 0);
    // Limit 101 without differences: blocks come on demand and are never flushed.
    for (int i = 0; i < 4; ++i) IdAt(*built.map, 8 * (i / 2), 8 * (i % 2));
    EXPECT_EQ(built.map->loadedCount, 4u);
}

TEST_F(MapFileTest, PreloadWithCacheLimit101) {
    WriteMarkedMap(3, 3);
    WriteStaticsDiffs();
    cMapDiffWriter diff;
    // Block 4 is the middle one, 1 * 3 + 1. The loop below expects it to be loaded like the
    // unpatched ones.
    diff.AddUniform(4, 0x0999, 5);
    ASSERT_TRUE(diff.Write(Path("mapdifl0.mul"), Path("mapdif0.mul")));
    cBuiltMap built = BuildMap(FixtureDef(3, 3, 101), dir_);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0);
    EXPECT_TRUE(Has(built.console, "Preloading complete map-data into RAM, plz hold on ...\ndone\n"));
    for (const cLandBlock& block : map.landBlocks) EXPECT_EQ(block.loaded, 1);
    PokeMapFile(0, 0, 0x7777);
    EXPECT_EQ(IdAt(map, 0, 0), TileMark(0, 0));  // from memory
    // Preloaded blocks are not counted; loadedCount is only for blocks read on demand.
    EXPECT_EQ(map.loadedCount, 0u);
}

// Entries the map cannot hold are skipped with a warning, never read out of bounds.
TEST_F(MapFileTest, BadDifferenceListEntriesAreSkipped) {
    WriteMarkedMap(2, 2);
    WriteStaticsDiffs();
    cMapDiffWriter diff;
    diff.AddUniform(1000, 0x0111, 1);  // beyond the 4 blocks
    diff.AddUniform(2, 0x0222, 2);
    ASSERT_TRUE(diff.Write(Path("mapdifl0.mul"), Path("mapdif0.mul")));
    // A third list entry without a data block behind it.
    std::vector<uint8_t> list = {0xE8, 0x03, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    // Replaces the list just written, while the data file keeps its two blocks. 0xE8 0x03 is
    // 0x03E8, or 1000, low byte first.
    ASSERT_TRUE(WriteBinaryFile(Path("mapdifl0.mul"), list));
    LogCapture log;
    cBuiltMap built = BuildMap(FixtureDef(2, 2), dir_);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0);
    EXPECT_TRUE(log.Contains('W', "names block 1000 beyond the map"));
    EXPECT_TRUE(log.Contains('W', "entry 2 has no block in the data file"));
    EXPECT_EQ(map.landBlocks[2].variant, 1);
    EXPECT_EQ(map.landBlocks[3].variant, 0);
    uint16_t id = 0;
    int8_t z = 0;
    // (8, 0) is block 1 * 2 + 0 = 2. A skipped entry still uses up its data block; otherwise block
    // 2 would get 0x0111 from the first entry.
    map.MapCell(8, 0, false, id, z, true);
    EXPECT_EQ(id, 0x0222);
}

// Numbers are printed as a default C++ stream prints a double. Six digits fit as they are, while
// seven are rounded and turn to exponent form, so large counts in messages lose digits.
TEST(NumberToStringTest, SixSignificantDigits) {
    EXPECT_EQ(NumberToString(0), "0");
    EXPECT_EQ(NumberToString(-3), "-3");
    EXPECT_EQ(NumberToString(393216), "393216");
    EXPECT_EQ(NumberToString(1234567), "1.23457e+06");
}

}  // namespace
