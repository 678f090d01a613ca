/*
 * Checks how multis are loaded from index and data file, how verdata entries are reported and how
 * multis are flagged as houses. A test fills multis_, writes the files and calls Load, which
 * replaces the global multiStore and returns the console text. Components then steps through one
 * multi with Begin and Next. The house flags start from a built-in list and are changed by
 * house.scp, so that script has to be in its slot before Load runs. Bad entries are skipped and
 * logged, while an unusable index or data file sets error.
 */
#include <sys/stat.h>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "map_fixtures.h"
#include "multiwriter.h"
#include "tilewriter.h"

namespace {

class MultiTest : public TempDirTest {
protected:
    // An empty house script is registered for each test, so Load finds one even when the test is
    // not about houses.
    void SetUp() override {
        TempDirTest::SetUp();
        WriteHouseScript("// no houses\n");
    }
    void TearDown() override {
        delete multiStore;
        // Load deletes the old store first, so a pointer left behind here would be deleted twice
        // by the next test.
        multiStore = nullptr;
        ResetScriptManager();
        TempDirTest::TearDown();
    }
    // May be called again within a test: the script manager is reset first, so the new text
    // replaces the one from SetUp.
    void WriteHouseScript(const std::string& text) {
        ResetScriptManager();
        ASSERT_TRUE(WriteFileText(Path("house.scp"), text));
        scriptSlots[SLOT_HOUSE] = new cScript("house.scp", 0);
    }
    void WriteMultis(uint32_t entries = 0) { ASSERT_TRUE(multis_.Write(Path("multi.idx"), Path("multi.mul"), entries)); }
    std::string Load() {
        ConsoleCapture capture;
        delete multiStore;
        multiStore = new cMulti(dir_);
        return capture.Text();
    }
    // Begin and Next share a cursor inside multiStore, so only one multi can be walked at a time.
    // A multi that is empty or out of range gives an empty vector.
    std::vector<cMultiComponent> Components(int32_t number) {
        std::vector<cMultiComponent> out;
        if (!multiStore->Begin(number)) return out;
        cMultiComponent c;
        while (multiStore->Next(c)) out.push_back(c);
        return out;
    }

    cMultiWriter multis_;
};

TEST_F(MultiTest, ComponentsOfEveryMulti) {
    multis_.Add(0, {{0x3EB1, 0, 0, 0, 1}, {0x3EB9, 1, -1, 5, 1}});
    // The gap between multi 0 and multi 5 leaves index entries without components, which count
    // neither as multis nor as tiles: 2 + 3 = 5 tiles in 2 multis.
    multis_.Add(5, {{0x0064, -3, -3, 0, 1}, {0x0001, 0, 0, 300, 0}, {0x0519, 2, 3, -5, 1}});
    WriteMultis();
    const std::string text = Load();
    ASSERT_EQ(multiStore->error, 0u) << text;
    EXPECT_EQ(multiStore->multiCount, 2u);
    EXPECT_TRUE(Has(text, "Loading " + dir_ + "/multi.mul\n"));
    EXPECT_TRUE(Has(text, "5 tiles in 2 multis\nDone\n"));

    const std::vector<cMultiComponent> five = Components(5);
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(five[0].id, 0x0064);
    EXPECT_EQ(five[0].x, -3);
    EXPECT_EQ(five[0].y, -3);
    EXPECT_EQ(five[0].visible, 1);
    EXPECT_EQ(five[1].z, 44);  // only the low byte of 300 is kept
    EXPECT_EQ(five[1].visible, 0);
    // The byte kept for z is signed: -5 is stored as 0xFB and must not come back as 251.
    EXPECT_EQ(five[2].z, -5);
    EXPECT_EQ(five[2].x, 2);
    EXPECT_EQ(five[2].y, 3);
    EXPECT_EQ(Components(0).size(), 2u);

    LogCapture log;
    EXPECT_EQ(multiStore->multis[3].count, 0);
    EXPECT_EQ(multiStore->multis[3].components, nullptr);
    EXPECT_FALSE(multiStore->Begin(3));
    EXPECT_TRUE(log.Contains('E', "Empty multi num:3"));
    EXPECT_FALSE(multiStore->Begin(8196));
    EXPECT_TRUE(log.Contains('E', "Invalid multi num:8196"));
    cMultiComponent c;
    EXPECT_FALSE(multiStore->Next(c));  // a failed start leaves nothing to step
}

TEST_F(MultiTest, StrangeComponentFlagCountsAsVisible) {
    multis_.Add(1, {{0x10, 0, 0, 0, 2}});
    WriteMultis();
    // The warning is looked for on stdout itself, not in the text that Load returns.
    testing::internal::CaptureStdout();
    Load();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Has(out, "warning: strange multi flag: 2\n"));
    EXPECT_EQ(multiStore->multis[1].components[0].visible, 1);
}

TEST_F(MultiTest, IndexSizes) {
    // Multi 2 needs three index entries, so 3 is the smallest index used by the cases that load.
    multis_.Add(2, {{0x10, 0, 0, 0, 1}});
    const std::string idx = dir_ + "/multi.idx";
    const std::string mul = dir_ + "/multi.mul";
    struct Case {
        const char* what;
        long entries;   // index entries written; -1 no index
        long extra;     // bytes added after them
        bool mulIsDirectory;
        bool fails;
        std::string message;
    };
    // The index may have 8195 entries and no more. Bytes that do not fill an entry are dropped: 3
    // * 12 + 7 = 43 bytes still make 3 entries.
    const Case cases[] = {
        {"8195 entries", 8195, 0, false, false, "1 tiles in 1 multis\n"},
        {"partial entry ignored", 3, 7, false, false, "1 tiles in 1 multis\n"},
        {"8196 entries", 8196, 0, false, true, "patched muldata.idx with too many (>8195) entries\n"},
        {"empty index", 0, 0, false, true, "fatal error seking3: " + idx + "\n"},
        {"no index", -1, 0, false, true, "fatal error: " + idx + " not found, quitting\n"},
        {"data is a directory", 3, 0, true, true, "fatal error: " + mul + " not found, quitting\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The data path may be a file or a directory from the case before, so both ways of
        // removing it are tried.
        remove(idx.c_str());
        remove(mul.c_str());
        rmdir(mul.c_str());
        std::vector<uint8_t> index, data;
        multis_.Build(index, data, c.entries > 0 ? static_cast<uint32_t>(c.entries) : 1);
        if (c.entries == 0) index.clear();
        index.resize(index.size() + static_cast<size_t>(c.extra), 0xAB);
        if (c.entries >= 0) {
            ASSERT_TRUE(WriteBinaryFile(idx, index));
        }
        if (c.mulIsDirectory) {
            ASSERT_EQ(mkdir(mul.c_str(), 0755), 0);
        } else {
            ASSERT_TRUE(WriteBinaryFile(mul, data));
        }
        const std::string text = Load();
        EXPECT_EQ(multiStore->error != 0, c.fails);
        EXPECT_TRUE(Has(text, c.message)) << text;
        // The house count is printed only when the load gets through; a fatal error ends it
        // earlier.
        EXPECT_EQ(Has(text, "Number of houses"), !c.fails);
    }
}

// An entry running past the data file is left empty instead of failing the load.
TEST_F(MultiTest, EntryBeyondTheDataFileIsSkipped) {
    multis_.Add(0, {{0x10, 0, 0, 0, 1}});
    multis_.Add(1, {{0x11, 0, 0, 0, 1}, {0x12, 1, 0, 0, 1}});
    std::vector<uint8_t> index, data;
    multis_.Build(index, data);
    // An index entry is 12 bytes, with the offset in the first four and the length in the next
    // four. 600 is 0x0258, so the low byte is 0x58 and the high byte 0x02. The data file has only
    // 3 * 12 = 36 bytes.
    index[12 + 4] = (12 * 50) & 0xFF;  // multi 1 claims 50 components
    index[12 + 5] = (12 * 50) >> 8;
    ASSERT_TRUE(WriteBinaryFile(Path("multi.idx"), index));
    ASSERT_TRUE(WriteBinaryFile(Path("multi.mul"), data));
    LogCapture log;
    const std::string text = Load();
    EXPECT_EQ(multiStore->error, 0u);
    EXPECT_TRUE(log.Contains('W', "multi 1: components at 12 (600 bytes) lie beyond"));
    // The whole multi is dropped, not shortened to the two components that do exist.
    EXPECT_EQ(multiStore->multis[1].count, 0);
    EXPECT_EQ(multiStore->multis[0].count, 1);
    EXPECT_EQ(multiStore->multiCount, 1u) << "only the multis kept are counted";
    EXPECT_TRUE(Has(text, "1 tiles in 1 multis\n")) << text;
}

TEST_F(MultiTest, VerdataMultiPatchesAreOnlyReported) {
    multis_.Add(0, {{0x10, 0, 0, 0, 1}});
    WriteMultis();
    struct Case {
        const char* what;
        std::vector<uint32_t> fileIds;
        std::string message;
    };
    const Case cases[] = {
        {"no entries", {}, "Verdata found\nnumber of verdata multi patches: 0\n"},
        {"tile data only", {30}, "Verdata found\nnumber of verdata multi patches: 0\n"},
        {"two multi patches", {14, 30, 14},
         "Verdata found\nWe have a problem, 2 multi patches in verdata, but verdata multis not supported "
         "yet\nplz inform developers\n"},
    };
    // Only entries with file id 14 are counted, so {14, 30, 14} gives 2. Their content is not
    // applied: multi 0 keeps its single component 0x10 in each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cVerdataWriter ver;
        for (uint32_t id : c.fileIds) ver.Add(id, 0, std::vector<uint8_t>(12, 0x55));
        ASSERT_TRUE(ver.Write(Path("verdata.mul")));
        const std::string text = Load();
        EXPECT_EQ(multiStore->error, 0u);
        EXPECT_TRUE(Has(text, c.message)) << text;
        ASSERT_EQ(Components(0).size(), 1u);
        EXPECT_EQ(Components(0)[0].id, 0x10);
    }
    // Two bytes are too few even for the entry count at the start of the file. The load goes on
    // without verdata.
    ASSERT_TRUE(WriteFileText(Path("verdata.mul"), "xy"));
    const std::string text = Load();
    EXPECT_EQ(multiStore->error, 0u);
    EXPECT_TRUE(Has(text, "Verdata found\nbut invalid, not using it\n"));
}

// A cut table entry ends the check with the field's message; the multis load.
TEST_F(MultiTest, CutVerdataEntryEndsTheCheck) {
    multis_.Add(0, {{0x10, 0, 0, 0, 1}});
    WriteMultis();
    struct Case {
        uint32_t fileId;
        size_t keep;  // bytes of the entry left
        const char* message;
    };
    // An entry has five fields of 4 bytes. Keeping 2, 6, 10 or 14 bytes cuts the first, second,
    // third or fourth one; keeping 18 cuts the fifth, which shares the fourth one's message.
    const Case cases[] = {
        {14, 2, "error reading1: "},  {14, 6, "error reading2: "},  {14, 10, "error reading3: "},
        {14, 14, "error reading4: "}, {14, 18, "error reading4: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileId) + " " + std::to_string(c.keep));
        cVerdataWriter ver;
        ver.Add(c.fileId, 0, {});
        std::vector<uint8_t> bytes = ver.Build();
        // The first 4 bytes hold the entry count, which still promises one entry after the cut.
        bytes.resize(4 + c.keep);
        ASSERT_TRUE(WriteBinaryFile(Path("verdata.mul"), bytes));
        const std::string text = Load();
        EXPECT_EQ(multiStore->error, 0u);
        // The tile line must follow the read error directly, so neither of the patch messages
        // comes in between.
        EXPECT_TRUE(Has(text, "Verdata found\n" + std::string(c.message) + dir_ + "/verdata.mul\n1 tiles in 1 multis\n"))
            << text;
        EXPECT_FALSE(Has(text, "multi patches"));
    }
    // A tile data entry is only looked at for its file id.
    cVerdataWriter ver;
    ver.Add(cVerdataWriter::kTileDataFile, 0, {});
    std::vector<uint8_t> bytes = ver.Build();
    bytes.resize(4 + 4);
    ASSERT_TRUE(WriteBinaryFile(Path("verdata.mul"), bytes));
    EXPECT_TRUE(Has(Load(), "Verdata found\nnumber of verdata multi patches: 0\n"));
}

TEST_F(MultiTest, HouseFlagsFromTheBuiltInListAndHouseScp) {
    multis_.Add(0, {{0x10, 0, 0, 0, 1}});
    WriteMultis();
    // IDs are read as hex, and the multi number is the ID minus 0x4000: 4064 gives 0x64, or 100,
    // and 140A0 gives 0x100A0, or 65696, which is out of range. A TRUEHOUSE value other than 0 is
    // stored as 1, as the 7 of HOUSE 5 shows.
    WriteHouseScript(
        "SECTION HOUSE 1\n{\nID 4064\nTRUEHOUSE 0\n}\n"       // takes multi 100 off the list
        "SECTION HOUSE 2\n{\nID 0x40A1\nTRUEHOUSE 1\n}\n"     // "0" and "x" add nothing: 161
        "SECTION HOUSE 3\n{\nID 140A0\nTRUEHOUSE 1\n}\n"      // five digits: out of range
        "SECTION HOUSE 4\n{\nTRUEHOUSE 1\n}\n"                // no ID of its own: HOUSE 3's again
        "SECTION HOUSE 5\n{\nID 4100\nNAME tower\nTRUEHOUSE 7\n}\n"
        "SECTION HOUSE 511\n{\nID 4200\nTRUEHOUSE 1\n}\n"
        "SECTION HOUSE 512\n{\nID 4201\nTRUEHOUSE 1\n}\n"     // beyond the sections read
        "EOF\n");
    LogCapture log;
    const std::string text = Load();
    ASSERT_EQ(multiStore->error, 0u);
    EXPECT_EQ(multiStore->multis[100].house, 0);
    EXPECT_EQ(multiStore->multis[101].house, 1);
    EXPECT_EQ(multiStore->multis[127].house, 1);
    EXPECT_EQ(multiStore->multis[128].house, 0);
    // With 100 to 127 these make up the built-in list: 28 + 11 = 39. Only multi 0 has components
    // here, so a flag does not depend on the multi being present.
    for (int n : {135, 141, 150, 152, 154, 156, 158, 160, 162, 3000, 5000}) EXPECT_EQ(multiStore->multis[n].house, 1) << n;
    EXPECT_EQ(multiStore->multis[161].house, 1);
    EXPECT_EQ(multiStore->multis[256].house, 1);
    EXPECT_EQ(multiStore->multis[512].house, 1);
    EXPECT_EQ(multiStore->multis[513].house, 0);
    int outOfRange = 0;
    for (const LoggedLine& line : log.Lines())
        if (line.level == 'E' && Has(line.text, "build house list error:invalid multi ID:65696")) ++outOfRange;
    // One error is from HOUSE 3 and one from HOUSE 4, which has no ID and tries the same number
    // again.
    EXPECT_EQ(outOfRange, 2);
    EXPECT_EQ(log.Count('E'), 2);
    // 39 built in, one taken off, three added.
    EXPECT_TRUE(Has(text, "Number of houses: 41\n")) << text;
    EXPECT_EQ(openings, 0);
}

// TRUEHOUSE always names the multi of the last ID read, also one read in an
// earlier section; before any ID it names item id 0.
TEST_F(MultiTest, TrueHouseFlagsTheMultiOfTheLastIdRead) {
    multis_.Add(0, {{0x10, 0, 0, 0, 1}});
    WriteMultis();
    // Sections are read by their number, not by their place in the file, so the order is 0, 1, 2,
    // 3. HOUSE 1 flags 0x200, HOUSE 2 clears it before reading its own ID, and HOUSE 3 then flags
    // 0x201.
    WriteHouseScript(
        "SECTION HOUSE 3\n{\nTRUEHOUSE 1\n}\n"            // read last: multi 0x201 again
        "SECTION HOUSE 0\n{\nTRUEHOUSE 1\n}\n"            // nothing read yet
        "SECTION HOUSE 1\n{\nID 4200\nTRUEHOUSE 1\n}\n"
        "SECTION HOUSE 2\n{\nTRUEHOUSE 0\nID 4201\n}\n"  // before its ID: still multi 0x200
        "EOF\n");
    LogCapture log;
    const std::string text = Load();
    ASSERT_EQ(multiStore->error, 0u);
    EXPECT_EQ(multiStore->multis[0x200].house, 0) << "set by HOUSE 1, cleared by HOUSE 2";
    EXPECT_EQ(multiStore->multis[0x201].house, 1) << "flagged by HOUSE 3 through HOUSE 2's ID";
    ASSERT_EQ(log.Count('E'), 1);
    // Raised by HOUSE 0: no ID has been read yet, so the number is 0 - 0x4000 = -16384.
    EXPECT_TRUE(log.Contains('E', "build house list error:invalid multi ID:-16384"));
    // 39 built in plus 0x201; 0x200 was added and taken off again.
    EXPECT_TRUE(Has(text, "Number of houses: 40\n")) << text;
}

}  // namespace
