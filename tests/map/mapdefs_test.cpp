/*
 * Checks how map sections in a script become the global map list. A test writes small client files
 * under a prefix, hands a script text to Load, then asks mapList what was built and where a map
 * code leads. Load gives 1 on success and 0 once a map fails; maps built before the failure stay
 * in the list. The list and the script slots are globals, so TearDown clears them between tests.
 */
#include "core/scriptc.h"
#include "core/scripts.h"
#include "map_fixtures.h"

namespace {

class MapDefsTest : public TempDirTest {
protected:
    void TearDown() override {
        FreeMapList();
        ResetScriptManager();
        TempDirTest::TearDown();
    }
    // A small map set under a prefix: <p>map.mul, <p>idx.mul, <p>sta.mul.
    void WriteMapSet(const std::string& prefix, uint16_t bx, uint16_t by, uint16_t staticId) {
        cMapWriter map(bx, by);
        MarkEveryTile(map);
        map.AddStatic(3, 4, staticId, 7);
        ASSERT_TRUE(map.WriteMap(Path(prefix + "map.mul")));
        ASSERT_TRUE(map.WriteStatics(Path(prefix + "idx.mul"), Path(prefix + "sta.mul")));
    }
    static std::string Files(const std::string& prefix) {
        return "MAPFILE " + prefix + "map.mul\nSTATICINDEXFILE " + prefix + "idx.mul\nSTATICFILE " + prefix +
               "sta.mul\n";
    }
    // Returns the loader's result and, if text is given, its console output. The capture starts
    // after the script is opened, so text holds nothing printed by that step.
    int Load(const std::string& script, std::string* text = nullptr) {
        ResetScriptManager();
        EXPECT_TRUE(WriteFileText(Path("maps.scp"), script));
        scriptSlots[SLOT_MAPS] = new cScript("maps.scp", 0);
        ConsoleCapture capture;
        const int result = LoadMapDefinitions(dir_);
        if (text) *text = capture.Text();
        return result;
    }
    // Uses the list's own cursor, so mapList->currentMap afterwards tells which map was chosen. An
    // empty result means no statics or no such map.
    static std::vector<std::pair<uint16_t, int8_t>> StaticsOn(const cCoord& where) {
        std::vector<std::pair<uint16_t, int8_t>> out;
        mapList->StaticsBegin(where);
        uint16_t id = 0;
        int8_t z = 0;
        while (mapList->StaticsNext(id, z)) out.push_back({id, z});
        return out;
    }
};

TEST_F(MapDefsTest, PlainAndDualMapAreFoundByTheirCodes) {
    WriteMapSet("a", 2, 3, 0x0AAA);
    WriteMapSet("b", 4, 2, 0x0BBB);
    std::string text;
    // Plain has a DUALCODE but no DUALMAP, Pair has both, so the lookups below show whether the
    // flag is respected.
    ASSERT_EQ(Load("// the maps\n"
                   "SECTION MAP\n{\nMAPNAME Plain\nCODE 0\nDUALCODE 7\nBLOCKX 2\nBLOCKY 3\n" + Files("a") +
                       "}\n"
                   "SECTION MAP\n{\nMAPNAME Pair\nMAINNAME Upper\nDUALNAME Lower\nCODE 1\nDUALCODE 2\nDUALMAP 1\n"
                   "BLOCKX 4\nBLOCKY 2\nMAXCACHEFULLNESS 50\n" +
                       Files("b") + "}\nEOF\n",
                   &text),
              1)
        << text;
    EXPECT_TRUE(Has(text, "New map code starting (phase 2/5)"));
    EXPECT_TRUE(Has(text, "Constructing: Plain\n"));
    EXPECT_TRUE(Has(text, "Constructing: Pair ( Upper + Lower )\n"));
    ASSERT_NE(mapList, nullptr);
    ASSERT_EQ(mapList->count, 2);
    EXPECT_EQ(mapList->capacity, 2);
    // Find turns a map code into a list index. An unknown code gives count + 3, which lies past
    // the end: 2 maps make it 5.
    EXPECT_EQ(mapList->Find(0), 0);
    EXPECT_EQ(mapList->Find(1), 1);
    EXPECT_EQ(mapList->Find(2), 1);  // the dual map's second plane
    EXPECT_EQ(mapList->Find(7), 5);  // a dual code counts only on a dual map
    EXPECT_EQ(mapList->Find(3), 5);
    const cMap& plain = *mapList->At(0);
    EXPECT_EQ(plain.BLOCKX, 2);
    EXPECT_EQ(plain.BLOCKY, 3);
    EXPECT_EQ(plain.cacheLimit, 10);
    const cMap& pair = *mapList->At(1);
    EXPECT_EQ(pair.BLOCKX, 4);
    EXPECT_EQ(pair.cacheLimit, 50);
    EXPECT_EQ(pair.dualFlag, 1);
    EXPECT_EQ(pair.mainName, "Upper");

    using Statics = std::vector<std::pair<uint16_t, int8_t>>;
    EXPECT_EQ(StaticsOn(cCoord(3, 4, 0, 0)), (Statics{{0x0AAA, 7}}));
    EXPECT_EQ(StaticsOn(cCoord(3, 4, 0, 1)), (Statics{{0x0BBB, 7}}));
    EXPECT_EQ(StaticsOn(cCoord(3, 4, 0, 2)), (Statics{{0x0BBB, 7}}));
    // This is the index, not the code: code 2 was asked for and index 1 is kept.
    EXPECT_EQ(mapList->currentMap, 1);
    EXPECT_TRUE(StaticsOn(cCoord(4, 3, 0, 2)).empty());
    LogCapture log;
    EXPECT_TRUE(StaticsOn(cCoord(3, 4, 0, 9)).empty());  // no map there: nothing, not the last cell again
    // The message names the index from Find, not the requested code 9.
    EXPECT_TRUE(log.Contains('E', "error: invalid map:5"));
}

TEST_F(MapDefsTest, KeysDefaultsAndTheCacheLimit) {
    WriteMapSet("a", 1, 1, 1);
    const std::string one = "BLOCKX 1\nBLOCKY 1\n" + Files("a");
    LogCapture log;
    std::string text;
    // Four section headers give five maps, because MAPNAME MAP inside the last section opens
    // another definition. That one starts from the defaults again, hence limit 10 right after 101.
    // CODE 12abc is read up to the first letter, and 259 keeps its low byte: 259 - 256 = 3.
    ASSERT_EQ(Load("CODE 9\nMAXCACHEFULLNESS 1\n"  // before the first definition: record 0, never built
                   "SECTION MAP\n{\n" + one + "}\n"
                   "SECTION MAP\n{\nCODE 12abc\nMAXCACHEFULLNESS 2\n" + one + "}\n"
                   "SECTION MAP\n{\nCODE -1\nMAXCACHEFULLNESS 259\n" + one + "}\n"
                   "SECTION MAP\n{\nCODE  4\nMAXCACHEFULLNESS 101\n" + one + "MAPNAME MAP\n" + one +
                       "CODE 5\n}\n}\n}\nEOF\n",
                   &text),
              1)
        << text;
    ASSERT_EQ(mapList->count, 5);
    const struct {
        int16_t code;
        int16_t limit;
    } expected[] = {{0, 10}, {12, 3}, {-1, 3}, {4, 101}, {5, 10}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mapList->At(i)->mapNumber, expected[i].code);
        EXPECT_EQ(mapList->At(i)->cacheLimit, expected[i].limit);
    }
    // Only the 2 warns: 259 is cut to 3 and passes, record 0's 1 counts too.
    int warnings = 0;
    for (const LoggedLine& l : log.Lines())
        if (l.level == 'W' && Has(l.text, "maps.scp: MaxCacheFull <3, setting to 3 ")) ++warnings;
    EXPECT_EQ(warnings, 2);
    // Code 9 was set on record 0 only, so it is unknown here: 5 + 3 = 8.
    EXPECT_EQ(mapList->Find(9), 8);
}

TEST_F(MapDefsTest, TheFirstFailingDefinitionStopsTheLoad) {
    WriteMapSet("a", 1, 1, 1);
    const std::string one = "BLOCKX 1\nBLOCKY 1\n" + Files("a");
    std::string text;
    // A repeated file key is appended to the value already there, so the second map looks for
    // amap.mulamap.mul and fails.
    EXPECT_EQ(Load("SECTION MAP\n{\nMAPNAME first\n" + one + "}\n"
                   "SECTION MAP\n{\nMAPNAME second\n" + one + "MAPFILE amap.mul\n}\n"  // joined name
                   "SECTION MAP\n{\nMAPNAME third\n" + one + "}\nEOF\n",
                   &text),
              0);
    ASSERT_NE(mapList, nullptr);
    // The failed map is not counted, although there was room for three.
    EXPECT_EQ(mapList->count, 1);
    EXPECT_EQ(mapList->capacity, 3);
    EXPECT_TRUE(Has(text, "GL: opening file failed: " + dir_ + "/amap.mulamap.mul\n"));
    EXPECT_TRUE(Has(text, "invalid map-files size\n\n\n----"));
    EXPECT_FALSE(Has(text, "third"));
}

TEST_F(MapDefsTest, TheDefinitionCounterWrapsAt256) {
    std::string script;
    // After 256 headers the counter is back at 0 and no map is built. These sections name no
    // files, so a map built from one would fail; the result 1 shows that none was tried.
    for (int i = 0; i < 256; ++i) script += "SECTION MAP\n{\n}\n";
    EXPECT_EQ(Load(script + "EOF\n"), 1);
    ASSERT_NE(mapList, nullptr);
    EXPECT_EQ(mapList->count, 0);
    EXPECT_EQ(mapList->Find(0), 3);
    EXPECT_EQ(mapList->At(0), nullptr);
}

}  // namespace
