/*
 * Checks how a map loads the static items of its 8 by 8 cell blocks and hands them out cell by
 * cell. A test fills a writer with records, puts the files into the temporary directory, builds a
 * map from them and compares the lookups, the load status, the console text and the log. Index and
 * data bytes are altered between building and writing where a damaged file is wanted. The later
 * tests add the difference files, which replace or remove the statics of a block for either of two
 * planes.
 */
#include "map_fixtures.h"

namespace {

struct cStatic {
    uint16_t id;
    int8_t z;
    bool operator==(const cStatic&) const = default;
};

// Drains the map's iterator for one cell. The records stay in the order the iterator gives them,
// so comparing two vectors also checks their order. A cell without statics, or one outside the
// map, gives an empty vector.
std::vector<cStatic> StaticsAt(cMap& map, int x, int y) {
    std::vector<cStatic> out;
    map.StaticsBegin(static_cast<int16_t>(x), static_cast<int16_t>(y), false);
    uint16_t id = 0;
    int8_t z = 0;
    while (map.StaticsNext(id, z)) out.push_back({id, z});
    return out;
}

class StaticsTest : public TempDirTest {
protected:
    // The files must be on disk before the map is built, since the map is built from that
    // directory. Tests that need damaged files write them one by one and call BuildMap themselves.
    cBuiltMap Build(const cMapWriter& writer, const cMapDef& def) {
        WriteMapFiles(writer, dir_);
        return BuildMap(def, dir_);
    }
};

TEST_F(StaticsTest, StaticsPerCellKeepTheirFileOrder) {
    cMapWriter writer(3, 2);
    writer.AddStatic(0, 0, 0x0100, 0);
    // 17 / 8 = 2 and 9 / 8 = 1 give the block, and the remainders 1 and 1 give the cell: 1 * 8 + 1
    // = 9.
    writer.AddStatic(17, 9, 0x0200, -5);  // block (2, 1), cell 9
    writer.AddStatic(3, 4, 0x0301, 10);
    writer.AddStatic(3, 4, 0x0302, 20);
    // -128 is the lowest value of int8_t, so this record shows that the height keeps its sign
    // through loading.
    writer.AddStatic(3, 4, 0x0303, -128);
    writer.AddStatic(11, 3, 0x0400, 7);  // block (1, 0)
    cBuiltMap built = Build(writer, FixtureDef(3, 2));
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0) << built.console;

    EXPECT_EQ(StaticsAt(map, 0, 0), (std::vector<cStatic>{{0x0100, 0}}));
    EXPECT_EQ(StaticsAt(map, 3, 4), (std::vector<cStatic>{{0x0301, 10}, {0x0302, 20}, {0x0303, -128}}));
    EXPECT_EQ(StaticsAt(map, 17, 9), (std::vector<cStatic>{{0x0200, -5}}));
    EXPECT_EQ(StaticsAt(map, 11, 3), (std::vector<cStatic>{{0x0400, 7}}));
    EXPECT_TRUE(StaticsAt(map, 4, 3).empty());  // x and y swapped
    EXPECT_TRUE(StaticsAt(map, 1, 0).empty());
    EXPECT_TRUE(Has(built.console, "Number of Statics: 6\n"));
    EXPECT_TRUE(Has(built.console, "Reordering static tiles for fast access...\n0%...10%...20%...30%...40%...100%\n"));
}

TEST_F(StaticsTest, BlockWithoutStaticsAndTheCellDirectory) {
    cMapWriter writer(2, 1);
    writer.AddStatic(15, 7, 0x0ABC, 3);  // block 1, cell 63 only
    writer.AddStatic(15, 7, 0x0ABD, 4);
    cBuiltMap built = Build(writer, FixtureDef(2, 1));
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0);
    // A block without statics has no buffer at all, so code that reads a buffer directly has to
    // look at the count first.
    EXPECT_EQ(map.staticsBlocks[0].buffer, nullptr);

    int16_t bx = 0, by = 0;
    // Count and offset start at 9 so that the zeros expected below can only come from the call
    // itself.
    uint8_t cell = 0, count = 9;
    uint16_t offset = 9;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            EXPECT_EQ(map.FindStaticsCell(static_cast<int16_t>(x), static_cast<int16_t>(y), false, bx, by, cell, count,
                                          offset, false),
                      1);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(offset, 0);
        }
    // c runs through the cells of block 1 row by row: c = 10 is x = 8 + 2 and y = 1. It stops at
    // 62, because cell 63 is the one that holds records.
    for (int c = 0; c < 63; ++c) {
        map.FindStaticsCell(static_cast<int16_t>(8 + c % 8), static_cast<int16_t>(c / 8), false, bx, by, cell, count,
                            offset, false);
        EXPECT_EQ(count, 0);
        // The offset counts bytes from the start of the block's buffer. Nothing is stored before
        // cell 63, so the empty cells share the offset where its first record starts, and only the
        // count tells them apart.
        EXPECT_EQ(offset, 196);
    }
    map.FindStaticsCell(15, 7, false, bx, by, cell, count, offset, false);
    EXPECT_EQ(bx, 1);
    EXPECT_EQ(by, 0);
    EXPECT_EQ(cell, 63);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(offset, 196);
    // Two blocks span x from 0 to 15, so 16 is the first column outside. The result is -1 there
    // and for negative coordinates, against 1 for a cell on the map.
    EXPECT_EQ(map.FindStaticsCell(16, 0, false, bx, by, cell, count, offset, false), -1);
    EXPECT_EQ(map.FindStaticsCell(-1, 0, false, bx, by, cell, count, offset, false), -1);
    EXPECT_TRUE(StaticsAt(map, 16, 0).empty());
}

// An entry of no records may point at the very end of the statics file: the
// block gets an empty part, and nothing is read.
TEST_F(StaticsTest, EmptyEntryAtTheEndOfTheFile) {
    cMapWriter writer(2, 1);
    writer.AddStatic(0, 0, 0x0111, 1);
    std::vector<uint8_t> index, data;
    writer.BuildStatics(index, data);
    // An index entry takes 12 bytes and begins with the offset, lowest byte first. The single
    // record is 7 bytes long, so the low byte alone can hold the file size.
    index[12 + 0] = static_cast<uint8_t>(data.size());  // block 1: offset 7, length 0
    // The three upper bytes are cleared so that the entry reads as exactly 7, whatever the writer
    // put there for a block without statics.
    index[12 + 1] = index[12 + 2] = index[12 + 3] = 0;
    ASSERT_TRUE(writer.WriteMap(Path("map0.mul")));
    ASSERT_TRUE(WriteBinaryFile(Path("staidx0.mul"), index));
    ASSERT_TRUE(WriteBinaryFile(Path("statics0.mul"), data));
    cBuiltMap built = BuildMap(FixtureDef(2, 1), dir_);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0) << built.console;
    // This differs from a block whose entry names no statics, where the buffer stays null: here a
    // buffer exists, and its cells report a count of 0 at offset 196.
    ASSERT_NE(map.staticsBlocks[1].buffer, nullptr);
    int16_t bx = 0, by = 0;
    uint8_t cell = 0, count = 9;
    uint16_t offset = 0;
    map.FindStaticsCell(12, 5, false, bx, by, cell, count, offset, false);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(offset, 196);
    EXPECT_EQ(StaticsAt(map, 0, 0), (std::vector<cStatic>{{0x0111, 1}}));
}

// Records and index entries the client's files never hold are skipped with a
// warning instead of being read out of bounds.
TEST_F(StaticsTest, ImpossibleRecordsAndEntriesAreSkipped) {
    cMapWriter writer(3, 1);
    writer.AddStatic(1, 1, 0x0111, 1);
    // The record goes in by block number because its x lies outside the block and no map
    // coordinate could express it. The next one does the same with a y of 200.
    writer.AddBlockStatic(0, {0x0112, 8, 0, 2, 0});  // x of 8
    writer.AddBlockStatic(0, {0x0113, 0, 200, 3, 0});
    writer.AddStatic(9, 1, 0x0221, 4);
    writer.AddStatic(17, 1, 0x0331, 5);
    std::vector<uint8_t> index, data;
    writer.BuildStatics(index, data);
    // Block 1 points past the end of the statics file.
    index[12 * 1 + 0] = static_cast<uint8_t>(data.size() - 3);
    // The offset is stored low byte first, so this is its second byte. With the entry at
    // data.size() - 3, only 3 of the 7 bytes of a record are left in the file.
    index[12 * 1 + 1] = static_cast<uint8_t>((data.size() - 3) >> 8);
    ASSERT_TRUE(writer.WriteMap(Path("map0.mul")));
    ASSERT_TRUE(WriteBinaryFile(Path("staidx0.mul"), index));
    ASSERT_TRUE(WriteBinaryFile(Path("statics0.mul"), data));
    // The capture has to exist before the map is built, because the warnings are logged during
    // loading.
    LogCapture log;
    cBuiltMap built = BuildMap(FixtureDef(3, 1), dir_);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0);
    // Block 0 loses only its two bad records; the good one beside them stays.
    EXPECT_EQ(StaticsAt(map, 1, 1), (std::vector<cStatic>{{0x0111, 1}}));
    EXPECT_TRUE(log.Contains('W', "2 records with x or y of 8 or more skipped"));
    EXPECT_TRUE(log.Contains('W', "block 1 points beyond"));
    EXPECT_EQ(map.staticsBlocks[1].buffer, nullptr);
    EXPECT_TRUE(StaticsAt(map, 9, 1).empty());
    // Block 2 comes after the rejected entry and still loads, so one bad entry does not end the
    // pass over the index.
    EXPECT_EQ(StaticsAt(map, 17, 1), (std::vector<cStatic>{{0x0331, 5}}));
}

// The count of a cell is a uint8_t, so 255 is the most it can express. Of the ids 0 to 299 the
// first 255 stay, which makes 254 the last one, and 300 - 255 = 45 are reported as skipped.
TEST_F(StaticsTest, ACellHoldsAtMost255Records) {
    cMapWriter writer(1, 1);
    for (int i = 0; i < 300; ++i) writer.AddStatic(2, 2, static_cast<uint16_t>(i), 0);
    writer.AddStatic(3, 3, 0x0999, 1);
    LogCapture log;
    cBuiltMap built = Build(writer, FixtureDef(1, 1));
    ASSERT_EQ(built.map->status, 0);
    std::vector<cStatic> cell = StaticsAt(*built.map, 2, 2);
    ASSERT_EQ(cell.size(), 255u);
    EXPECT_EQ(cell.front().id, 0);
    EXPECT_EQ(cell.back().id, 254);
    // The cell after the overfull one must still find its own record, so the skipped records may
    // not shift the offsets that follow.
    EXPECT_EQ(StaticsAt(*built.map, 3, 3), (std::vector<cStatic>{{0x0999, 1}}));
    EXPECT_TRUE(log.Contains('W', "45 records over 255 in a cell skipped"));
}

// One plane's marks on a block, as the difference files give them.
enum eMark { kNone, kPatch, kRemoval };

struct DiffCase {
    eMark first, second;
    bool hasStatics;
    int variant;
    // True in the rows where a removal hits a block without statics of its own. Removals from both
    // planes on one block count once, so the table gives 5.
    bool dead;
    // With the differences applied: which source each view shows.
    const char* mainView;  // "own", "first", "second" or "none"
    // Each view follows one rule: the patch of its own plane if there is one, otherwise the
    // block's own statics, otherwise nothing. The other plane's patch never shows, and a removal
    // leaves existing statics visible.
    const char* dualView;
};

// The variant table of the statics differences, row by row.
const DiffCase kDiffCases[] = {
    {kNone, kNone, true, 0, false, "own", "own"},
    {kPatch, kNone, false, 1, false, "first", "none"},
    {kPatch, kNone, true, 2, false, "first", "own"},
    {kRemoval, kNone, false, 0, true, "none", "none"},
    {kRemoval, kNone, true, 0, false, "own", "own"},
    {kNone, kPatch, false, 5, false, "none", "second"},
    {kNone, kPatch, true, 6, false, "own", "second"},
    {kNone, kRemoval, false, 0, true, "none", "none"},
    {kNone, kRemoval, true, 8, false, "own", "own"},
    {kPatch, kPatch, false, 9, false, "first", "second"},
    {kPatch, kRemoval, false, 1, true, "first", "none"},
    {kRemoval, kPatch, false, 5, true, "none", "second"},
    {kRemoval, kRemoval, false, 0, true, "none", "none"},
    {kPatch, kPatch, true, 13, false, "first", "second"},
    {kPatch, kRemoval, true, 2, false, "first", "own"},
    {kRemoval, kPatch, true, 6, false, "own", "second"},
    {kRemoval, kRemoval, true, 0, false, "own", "own"},
};

TEST_F(StaticsTest, DifferenceVariantsOfADualMap) {
    // Block k of a 17-block map is case k; block 17 holds the fixed statics
    // that keep every difference file non-empty.
    const uint16_t cases = static_cast<uint16_t>(std::size(kDiffCases));
    cMapWriter writer(cases + 1, 1);
    cStaticsDiffWriter first, second;
    for (uint16_t k = 0; k < cases; ++k) {
        const DiffCase& c = kDiffCases[k];
        if (c.hasStatics) {
            // Own statics and patches all land in local cell (2, 3), so they compete for the same
            // lookup. The sources differ in ids and in number (2, 1 and 3 records), which makes a
            // mixed-up offset or count visible.
            writer.AddStatic(8u * k + 2, 3, 0x0100, 1);
            writer.AddStatic(8u * k + 2, 3, 0x0101, 2);
        }
        if (c.first == kPatch) first.AddPatch(k, {{0x0200, 2, 3, 10, 0}});
        if (c.first == kRemoval) first.AddRemoval(k);
        if (c.second == kPatch) second.AddPatch(k, {{0x0300, 2, 3, 20, 0}, {0x0301, 2, 3, 21, 0}, {0x0302, 2, 3, 22, 0}});
        if (c.second == kRemoval) second.AddRemoval(k);
    }
    writer.AddStatic(8u * cases, 0, 0x0999, 0);
    first.AddPatch(cases, {{0x0998, 0, 0, 0, 0}});
    second.AddPatch(cases, {{0x0997, 0, 0, 0, 0}});
    ASSERT_TRUE(first.Write(Path("stadifl0.mul"), Path("stadifi0.mul"), Path("stadif0.mul")));
    ASSERT_TRUE(second.Write(Path("stadifl1.mul"), Path("stadifi1.mul"), Path("stadif1.mul")));
    cMapDef def = FixtureDef(cases + 1, 1);
    def.DUALMAP = 1;
    def.DUALCODE = 1;
    cBuiltMap built = Build(writer, def);
    cMap& map = *built.map;
    ASSERT_EQ(map.status, 0) << built.console;
    // Both mark counters start at 1 for the patch on the extra last block. Removals count as marks
    // too, so each plane reaches 1 + 12 = 13.
    int dead = 0, firstMarks = 1, secondMarks = 1;
    for (const DiffCase& c : kDiffCases) {
        dead += c.dead ? 1 : 0;
        firstMarks += c.first != kNone ? 1 : 0;
        secondMarks += c.second != kNone ? 1 : 0;
    }
    EXPECT_TRUE(Has(built.console, "number of patched statics blocks in FixtureMain " + std::to_string(firstMarks) + "\n"));
    EXPECT_TRUE(Has(built.console, "number of patched statics blocks in FixtureDual " + std::to_string(secondMarks) + "\n"));
    EXPECT_TRUE(Has(built.console, "number of reverted(dead) statics-patches: " + std::to_string(dead) + "\n"));

    const std::vector<cStatic> own = {{0x0100, 1}, {0x0101, 2}};
    auto expected = [&](const std::string& source) {
        if (source == "own") return own;
        if (source == "first") return std::vector<cStatic>{{0x0200, 10}};
        if (source == "second") return std::vector<cStatic>{{0x0300, 20}, {0x0301, 21}, {0x0302, 22}};
        return std::vector<cStatic>{};
    };
    // Reads a cell with the differences applied, which StaticsAt does not do. The last argument
    // asks for them, and the records are then taken straight from the block's buffer.
    auto applied = [&](int x, int y, bool dual) {
        int16_t bx = 0, by = 0;
        uint8_t cell = 0, count = 0;
        uint16_t offset = 0;
        map.FindStaticsCell(static_cast<int16_t>(x), static_cast<int16_t>(y), dual, bx, by, cell, count, offset, true);
        std::vector<cStatic> out;
        // bx alone is the block index because this map is one block high. The pointer is only used
        // inside the loop, so a block without a buffer is no problem while its count is 0.
        const uint8_t* buffer = map.staticsBlocks[static_cast<uint32_t>(bx)].buffer.get();
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t* r = buffer + offset + 3 * i;
            // A record in memory is 3 bytes: the id with its high byte first, then the signed
            // height. The bytes 2, 0, 10 give id 0x0200 at height 10.
            out.push_back({static_cast<uint16_t>(r[0] * 256 + r[1]), static_cast<int8_t>(r[2])});
        }
        return out;
    };
    for (uint16_t k = 0; k < cases; ++k) {
        const DiffCase& c = kDiffCases[k];
        SCOPED_TRACE("case " + std::to_string(k));
        const int x = 8 * k + 2, y = 3;
        EXPECT_EQ(map.staticsBlocks[k].variant, c.variant);
        // The lookups of the server show the block's own statics, whatever the patches.
        EXPECT_EQ(StaticsAt(map, x, y), c.hasStatics ? own : std::vector<cStatic>{});
        EXPECT_EQ(applied(x, y, false), expected(c.mainView));
        EXPECT_EQ(applied(x, y, true), expected(c.dualView));
        // The neighbouring cell has to stay empty, so neither statics nor patches may spill over.
        EXPECT_TRUE(StaticsAt(map, x + 1, y).empty());
    }
}

TEST_F(StaticsTest, MissingDifferenceFilesSwitchThePlaneOff) {
    cMapWriter writer(1, 1);
    writer.AddStatic(0, 0, 1, 0);
    ASSERT_TRUE(WriteBinaryFile(Path("stadifl0.mul"), std::vector<uint8_t>{0, 0, 0, 0}));
    ASSERT_TRUE(WriteBinaryFile(Path("stadifi0.mul"), std::vector<uint8_t>{}));  // empty counts as missing
    ASSERT_TRUE(WriteBinaryFile(Path("stadif0.mul"), std::vector<uint8_t>(7)));
    cBuiltMap built = Build(writer, FixtureDef(1, 1));
    ASSERT_EQ(built.map->status, 0);
    const std::string idx = dir_ + "/stadifi0.mul";
    EXPECT_TRUE(Has(built.console, idx + "\nGL: getting filesize failed: " + idx +
                                       "\nwarning, file not found, not used -3\n" + dir_ + "/stadif0.mul\n"));
    EXPECT_TRUE(Has(built.console, "warning, mapdiffs not used for FixtureMain\n"));
    // One unusable file of the three turns the whole plane off, although the list does name block
    // 0. No block is counted, and mainStatDiffs ends at 0.
    EXPECT_FALSE(Has(built.console, "number of patched statics blocks"));
    // A plain map names no second-plane files.
    EXPECT_FALSE(Has(built.console, "stadifl1"));
    EXPECT_FALSE(Has(built.console, "FixtureDual"));
    EXPECT_EQ(built.map->mainStatDiffs, 0);
}

TEST_F(StaticsTest, BadDifferenceEntriesAreSkipped) {
    cMapWriter writer(2, 1);
    writer.AddStatic(0, 0, 1, 0);
    cStaticsDiffWriter diff;
    diff.AddPatch(7, {{0x0200, 0, 0, 0, 0}});  // block 7 of 2
    diff.AddPatch(1, {{0x0201, 0, 0, 0, 0}});
    ASSERT_TRUE(diff.Write(Path("stadifl0.mul"), Path("stadifi0.mul"), Path("stadif0.mul")));
    // A third list entry without an index entry.
    ASSERT_TRUE(WriteBinaryFile(Path("stadifl0.mul"), std::vector<uint8_t>{7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    LogCapture log;
    cBuiltMap built = Build(writer, FixtureDef(2, 1));
    ASSERT_EQ(built.map->status, 0);
    EXPECT_TRUE(log.Contains('W', "names block 7 beyond the map"));
    EXPECT_TRUE(log.Contains('W', "entry 2 has no index entry"));
    // The patch for block 1 belongs to the second list entry. It still applies after the first was
    // rejected, so skipping an entry keeps list and index in step.
    EXPECT_EQ(built.map->staticsBlocks[1].variant, 1);
    EXPECT_EQ(built.map->staticsBlocks[0].variant, 0);
}

}  // namespace
