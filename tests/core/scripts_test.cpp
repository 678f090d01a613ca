// The script manager: the shared script file, the line readers and their
// buffers, the word helpers, and the script slots.
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "script_support.h"

namespace {

// One pair as the reader left it in scriptToken and scriptValue, copied into strings because the
// next read overwrites those shared buffers. The defaulted comparison lets a whole list be checked
// with one EXPECT_EQ.
struct Entry {
    std::string token;
    std::string value;
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison prints
// {"NAME", "Orc"} instead of raw bytes.
void PrintTo(const Entry& e, std::ostream* os) { *os << "{\"" << e.token << "\", \"" << e.value << "\"}"; }

// Every entry up to and including the first "EOF" (bounded).
std::vector<Entry> ReadAllScriptEntries() {
    std::vector<Entry> got;
    // The limit keeps a reader that never reports the end from hanging the test. After 50 reads
    // the list comes back without its "EOF" entry and the comparison fails.
    for (int i = 0; i < 50; ++i) {
        ReadScriptTokenValue();
        // Pushed before the end check, so the "EOF" pair is part of the result and the expected
        // lists have to end with it.
        got.push_back({scriptToken, scriptValue});
        if (strcmp(scriptToken, "EOF") == 0) break;
    }
    return got;
}

class LineReaderTest : public ScriptTest {};

// Table of line shapes. A case writes its text to t.scp, reads it to the end through the shared
// buffers and compares the pairs and the number of warnings.
TEST_F(LineReaderTest, LineFormsSplitIntoTokenAndValue) {
    const std::string l511(511, 'a');
    // 511 characters is the longest line kept. The letter changes from b to c exactly there, so a
    // cut one character early or late, or a tail returned as a line of its own, shows up in the
    // pairs.
    const std::string l600 = std::string(511, 'b') + std::string(89, 'c');
    struct Case {
        const char* name;
        std::string text;
        std::vector<Entry> want;
        int warnings;
    } cases[] = {
        {"last line without a line feed is read", "NAME Orc\n}", {{"NAME", "Orc"}, {"}", ""}, {"EOF", ""}}, 0},
        {"last key line without a line feed", "A 1\nB 2", {{"A", "1"}, {"B", "2"}, {"EOF", ""}}, 0},
        {"511 characters read in full", l511 + "\nNEXT 1\n", {{l511, ""}, {"NEXT", "1"}, {"EOF", ""}}, 0},
        {"600 characters are cut, the rest skipped",
         l600 + "\nNEXT 1\n",
         {{std::string(511, 'b'), ""}, {"NEXT", "1"}, {"EOF", ""}},
         1},
        {"skipped lines", "\n{\n//comment\n//\n{ 1\nKEY v\n", {{"KEY", "v"}, {"EOF", ""}}, 0},
        {"single slash is no comment", "/KEY v\n", {{"/KEY", "v"}, {"EOF", ""}}, 0},
        {"comment marker later in a line is kept", "KEY a // b\n", {{"KEY", "a // b"}, {"EOF", ""}}, 0},
        {"KEY=VAL", "COLOR=0x21\n", {{"COLOR", "0x21"}, {"EOF", ""}}, 0},
        {"leading blank gives an empty token", " NAME Orc\n", {{"", "NAME Orc"}, {"EOF", ""}}, 0},
        {"second blank stays in the value", "NAME  Orc\n", {{"NAME", " Orc"}, {"EOF", ""}}, 0},
        {"closing brace with text", "}x y\n", {{"}x", ""}, {"EOF", ""}}, 0},
        {"carriage returns are dropped", "A 1\r\nB 2\r\n\r\n", {{"A", "1"}, {"B", "2"}, {"EOF", ""}}, 0},
        {"empty file", "", {{"EOF", ""}}, 0},
        {"skipped last line without a line feed", "A 1\n// tail", {{"A", "1"}, {"EOF", ""}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileText("t.scp", c.text));
        // Cleared before the open, so the warnings counted below come from this case alone.
        log_.Clear();
        ResetLogCounts();
        ASSERT_TRUE(OpenScript("t.scp", true));
        EXPECT_EQ(ReadAllScriptEntries(), c.want);
        // Needed in each round: opening the next file while this one is still open would be logged
        // as a nested open.
        CloseScript();
        EXPECT_EQ(log_.Count('W'), c.warnings);
        if (c.warnings) {
            EXPECT_TRUE(log_.Contains('W', "t.scp"));
        }
    }
}

// This reader skips blank lines like the pair reader but does not split: "101 3" arrives whole, in
// scriptToken as well as in scriptLine.
TEST_F(LineReaderTest, WholeLineReaderKeepsTheLine) {
    ASSERT_TRUE(WriteFileText("t.scp", "101 3\n\n102\n}\n"));
    ASSERT_TRUE(OpenScript("t.scp", true));
    // The second "EOF" checks that reading past the end keeps reporting the end.
    const char* want[] = {"101 3", "102", "}", "EOF", "EOF"};
    for (const char* w : want) {
        ReadScriptLine();
        EXPECT_STREQ(scriptToken, w);
        EXPECT_STREQ(scriptLine, w);
    }
    CloseScript();
}

// With nothing opened first, the reader reports the end, so a read loop that waits for "EOF" stops
// at once.
TEST_F(LineReaderTest, NoOpenFileReadsAsEof) {
    ReadScriptTokenValue();
    EXPECT_STREQ(scriptToken, "EOF");
}

// The world file reader marks the end differently from the script reader: the token is empty, not
// "EOF", and feof tells the end from other empty tokens.
TEST_F(LineReaderTest, WorldReaderEndsWithEmptyLinesAndDropsOverlongRest) {
    // The line is 5 + 700 + 7 = 712 characters long, well past the 511 that are kept.
    std::string longLine = "NOTE " + std::string(700, 'z') + " ALSO 5";
    ASSERT_TRUE(WriteFileText("w.wsc", "A 1\n" + longLine + "\nB 2=3 rest\n// x\nC 4"));
    ASSERT_TRUE(OpenWorldFile("w.wsc"));
    ReadWorldTokenValue();
    EXPECT_STREQ(scriptToken, "A");
    EXPECT_STREQ(scriptValue, "1");
    ReadWorldTokenValue();
    EXPECT_STREQ(scriptToken, "NOTE");
    // 511 characters are kept and "NOTE " takes five of them, which leaves 506 z's for the value.
    EXPECT_EQ(strlen(scriptValue), 511u - 5u);
    EXPECT_TRUE(log_.Contains('W', "w.wsc"));
    // The cut-off rest (with its "ALSO 5") never comes back as a line.
    ReadWorldTokenValueRest();
    // "B 2=3 rest" is split at the first blank and then at the equals sign. The blank after the 3
    // is no further separator, so the rest is "3 rest".
    EXPECT_STREQ(scriptToken, "B");
    EXPECT_STREQ(scriptValue, "2");
    EXPECT_STREQ(scriptRest, "3 rest");
    ReadWorldTokenValue();  // last line without a line feed is read normally
    EXPECT_STREQ(scriptToken, "C");
    EXPECT_STREQ(scriptValue, "4");
    // The read before this one left "3 rest" here. The two-part reader has to empty the buffer, or
    // callers would see the rest of an earlier line.
    EXPECT_STREQ(scriptRest, "");
    ReadWorldLine();
    EXPECT_STREQ(scriptToken, "");
    EXPECT_TRUE(feof(worldFile));
    CloseWorldFile();
    // Closing also resets the global pointer, so a null worldFile means that no world file is
    // open.
    EXPECT_EQ(worldFile, nullptr);
}

// The buffer for the third part must be empty, not undefined, when a line has only a token and a
// value.
TEST_F(LineReaderTest, WorldRestStaysEmptyWithoutThirdPart) {
    ASSERT_TRUE(WriteFileText("w.wsc", "KEY value\n"));
    ASSERT_TRUE(OpenWorldFile("w.wsc"));
    ReadWorldTokenValueRest();
    EXPECT_STREQ(scriptToken, "KEY");
    EXPECT_STREQ(scriptValue, "value");
    EXPECT_STREQ(scriptRest, "");
    CloseWorldFile();
}

class OpenScriptTest : public ScriptTest {};

// False means that nothing was opened: the opening count, the last name and the log stay as they
// were, and no CloseScript is due.
TEST_F(OpenScriptTest, MissingOptionalFileChangesNothing) {
    EXPECT_FALSE(OpenScript("hosts_deny.scp", false));
    EXPECT_EQ(openings, 0);
    EXPECT_STREQ(lastScriptName, "");
    EXPECT_EQ(log_.Lines().size(), 0u);
    EXPECT_EQ(keepRunning, 1);
}

// A missing required file still returns true and counts as an opening. The caller can go on with
// its usual loop, which reads "EOF" at once, and must close as usual; the stop is signalled
// through keepRunning and startupError.
TEST_F(OpenScriptTest, MissingRequiredFileStopsStartup) {
    EXPECT_TRUE(OpenScript("gone.scp", true));
    EXPECT_TRUE(log_.Contains('W', "file gone.scp not found..."));
    EXPECT_EQ(keepRunning, 0);
    EXPECT_EQ(startupError, 1);
    EXPECT_EQ(openings, 1);
    ReadScriptTokenValue();
    EXPECT_STREQ(scriptToken, "EOF");
    CloseScript();
    EXPECT_EQ(openings, 0);
}

TEST_F(OpenScriptTest, MissingRequiredFileAfterStartupKeepsServerRunning) {
    // From here on the same missing file is only logged. Without this call keepRunning would drop
    // to 0, as in the test above.
    MarkScriptStartupComplete();
    EXPECT_TRUE(OpenScript("gone.scp", true));
    EXPECT_TRUE(log_.Contains('W', "file gone.scp not found..."));
    EXPECT_EQ(keepRunning, 1);
    EXPECT_EQ(startupError, 0);
    CloseScript();
}

// A nested open is logged as an error but still goes through. The message shows the count at 2,
// then it is back at 1 because the second file takes the place of the first, so a single
// CloseScript is enough.
TEST_F(OpenScriptTest, SecondOpenNamesTheFirstFile) {
    ASSERT_TRUE(WriteFileText("first.scp", "A 1\n"));
    ASSERT_TRUE(WriteFileText("second.scp", "B 2\n"));
    ASSERT_TRUE(OpenScript("first.scp", true));
    ASSERT_TRUE(OpenScript("second.scp", true));
    EXPECT_TRUE(log_.Contains(
        'E', "Orvalde Script Manager ERROR: error opening second.scp ( openings: 2 ). Last file: first.scp"));
    EXPECT_EQ(openings, 1);
    ReadScriptTokenValue();
    EXPECT_STREQ(scriptToken, "B");  // the new file is current
    CloseScript();
    EXPECT_EQ(openings, 0);
}

// Two messages for a close too many: one when no script has been opened yet, another after an open
// and close pair. In the second case the count stays at 0 instead of going negative, and the last
// name is kept.
TEST_F(OpenScriptTest, CloseErrors) {
    CloseScript();
    EXPECT_TRUE(log_.Contains('E', "Orvalde Script Manager ERROR: no opened scripts to close!"));
    ASSERT_TRUE(WriteFileText("a.scp", "A 1\n"));
    ASSERT_TRUE(OpenScript("a.scp", true));
    CloseScript();
    log_.Clear();
    CloseScript();
    EXPECT_TRUE(log_.Contains('E', "Orvalde Script Manager ERROR: openings<-1!!!"));
    EXPECT_EQ(openings, 0);
    EXPECT_STREQ(lastScriptName, "a.scp");
}

// The file is opened by its full 60-character name; only the copy kept for messages is cut, to 31
// characters.
TEST_F(OpenScriptTest, LongNameIsCutInLastScriptName) {
    std::string name(60, 'n');
    ASSERT_TRUE(WriteFileText(name, "A 1\n"));
    ASSERT_TRUE(OpenScript(name.c_str(), true));
    EXPECT_EQ(std::string(lastScriptName), name.substr(0, 31));
    CloseScript();
}

// One blank ends a word and the next character starts the following one, even if it is a blank:
// word 1 of "10  20" is " 20". A number past the last word gives an empty string, and -1 acts like
// 0.
TEST(GetWordTest, Words) {
    struct Case {
        const char* text;
        int n;
        const char* want;
    } cases[] = {
        {"10 20", 0, "10"}, {"10 20", 1, "20"},  {"10  20", 1, " 20"}, {"10 20", 2, ""},  {"10 20", 5, ""},
        {"", 0, ""},        {"", 1, ""},         {"", 7, ""},          {" 10", 0, " 10"}, {"a b c", 2, "c"},
        {"a ", 1, ""},      {"x", -1, "x"},
    };
    for (const auto& c : cases) {
        GetWord(c.text, c.n);
        EXPECT_STREQ(scriptWord, c.want) << '"' << c.text << "\" word " << c.n;
    }
}

TEST(GetWordTest, LongWordIsCutToTheBuffer) {
    std::string text(400, 'w');
    GetWord(text.c_str(), 0);
    // The last byte of the buffer is left for the terminator.
    EXPECT_EQ(strlen(scriptWord), sizeof scriptWord - 1);
}

TEST(RandomFromRangeTest, FixedValuesAndRanges) {
    // A fixed seed makes the draws below repeatable, so the check that both ends turn up cannot
    // fail by chance on some runs.
    ScopedSeed seed(7);
    EXPECT_EQ(RandomFromRange("5"), 5);
    // An upper end of 0 counts as no range at all, so the result is the first number and not a
    // draw.
    EXPECT_EQ(RandomFromRange("5 0"), 5);
    EXPECT_EQ(RandomFromRange("-3"), -3);
    EXPECT_EQ(RandomFromRange(""), 0);
    EXPECT_EQ(RandomFromRange("10 5"), 10);  // an empty range gives its low end
    // Both ends belong to the range. With six possible values, 500 draws leave practically no
    // chance of missing one.
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 500; ++i) {
        int v = RandomFromRange("5 10");
        ASSERT_GE(v, 5);
        ASSERT_LE(v, 10);
        sawLow |= v == 5;
        sawHigh |= v == 10;
    }
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
}

class SlotTest : public ScriptTest {};

// The slots must be created before LoadCustomScripts runs. The loop then checks that a slot opens
// its own section, ends it properly and refuses an unknown number.
TEST_F(SlotTest, AllSlotsAreServedFromTheirFiles) {
    WriteAllSlotFiles();
    CreateScriptSlots();
    LoadCustomScripts();
    int served = 0;
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) {
        SCOPED_TRACE(i);
        // The generated files name no custom scripts, so these two slots stay null, and a lookup
        // in them has to return null rather than use the missing object.
        if (i == SLOT_CUSTOM_NPC || i == SLOT_CUSTOM_ITEM) {
            EXPECT_EQ(scriptSlots[i], nullptr);
            EXPECT_EQ(OpenNamedSection(i, "SLOT 25"), nullptr);
            continue;
        }
        ASSERT_NE(scriptSlots[i], nullptr);
        // The NPC slot is the only one of the served slots held in memory; the others report
        // false.
        EXPECT_EQ(scriptSlots[i]->InMemory(), i == SLOT_NPC);
        cScript* s = OpenNumberedSection(i, "SLOT", i);
        ASSERT_EQ(s, scriptSlots[i]);
        EXPECT_TRUE(s->ReadTokenValue());
        EXPECT_STREQ(scriptToken, "NAME");
        // The section holds the name of its own file, which proves that slot i reads its file and
        // not that of a neighbour.
        EXPECT_STREQ(scriptValue, scriptNames[i]);
        // False marks the end of the section body, so a caller can loop on the return value.
        EXPECT_FALSE(s->ReadTokenValue());
        s->Close();
        // An unknown number returns null and needs no Close.
        EXPECT_EQ(OpenNumberedSection(i, "SLOT", i + 100), nullptr);
        // Sections opened through slots do not touch the count that OpenScript and CloseScript
        // keep.
        EXPECT_EQ(openings, 0);
        ++served;
    }
    // All slots but the two custom ones, so the table has 37. Adding a slot means changing this
    // number.
    EXPECT_EQ(served, 35);
    EXPECT_EQ(log_.Count('E'), 0);
    // Two names are spelled out because the loop compares file contents with the table itself and
    // would not notice a changed name.
    EXPECT_STREQ(scriptNames[SLOT_MAPS], "maps.scp");
    EXPECT_STREQ(scriptNames[SLOT_HOUSE], "house.scp");
}

// The indexes -1 and SCRIPT_SLOT_COUNT lie just outside the table. Index 3 is inside but still
// null, since CreateScriptSlots has not run.
TEST_F(SlotTest, SlotLookupsOutsideTheTableFindNothing) {
    EXPECT_EQ(OpenNamedSection(-1, "X"), nullptr);
    EXPECT_EQ(OpenNamedSection(SCRIPT_SLOT_COUNT, "X"), nullptr);
    EXPECT_EQ(OpenNumberedSection(3, "X", 1), nullptr);  // slot not created
}

TEST_F(SlotTest, CustomScriptsComeFromTheFirstTenLines) {
    WriteAllSlotFiles();
    // npc.scp: the key on the tenth significant line counts.
    std::string npc;
    // Nine LINE entries put the key on the tenth. The comment lines between them must not count,
    // or the key would fall out of the searched range.
    for (int i = 0; i < 9; ++i) npc += "// c\nLINE " + std::to_string(i) + "\n";
    npc += "CUSTOM_NPC_SCRIPT mynpcs.scp\nSECTION NPC 1\n{\nNAME base\n}\n";
    ASSERT_TRUE(WriteFileText("npc.scp", npc));
    // items.scp: the key on the eleventh is ignored.
    std::string items = "SECTION ITEM 1\n{\n";
    // SECTION is the first entry, the eight K lines are 2 to 9 and the closing brace is the tenth;
    // the opening brace is skipped. That puts the key on the eleventh. myitems.scp is not written,
    // so following the key would end the program.
    for (int i = 0; i < 8; ++i) items += "K" + std::to_string(i) + " v\n";
    items += "}\nCUSTOM_ITEM_SCRIPT myitems.scp\n";
    ASSERT_TRUE(WriteFileText("items.scp", items));
    ASSERT_TRUE(WriteFileText("mynpcs.scp", "SECTION NPC 99\n{\nNAME custom\n}\n"));
    CreateScriptSlots();
    LoadCustomScripts();
    EXPECT_STREQ(scriptNames[SLOT_CUSTOM_NPC], "mynpcs.scp");
    ASSERT_NE(scriptSlots[SLOT_CUSTOM_NPC], nullptr);
    // Unlike the standard NPC slot, the custom one is not held in memory.
    EXPECT_FALSE(scriptSlots[SLOT_CUSTOM_NPC]->InMemory());
    EXPECT_STREQ(scriptNames[SLOT_CUSTOM_ITEM], "");
    EXPECT_EQ(scriptSlots[SLOT_CUSTOM_ITEM], nullptr);
    EXPECT_EQ(openings, 0);
}

// The first blank separates key and value, the second belongs to the value. The file name
// therefore starts with a blank, and the file is written under that name.
TEST_F(SlotTest, CustomScriptNameTakesTheValueUnchanged) {
    WriteAllSlotFiles();
    ASSERT_TRUE(WriteFileText("items.scp", "CUSTOM_ITEM_SCRIPT  spaced.scp\n"));
    ASSERT_TRUE(WriteFileText(" spaced.scp", "SECTION ITEM 5\n{\n}\n"));
    CreateScriptSlots();
    LoadCustomScripts();
    EXPECT_STREQ(scriptNames[SLOT_CUSTOM_ITEM], " spaced.scp");
    ASSERT_NE(scriptSlots[SLOT_CUSTOM_ITEM], nullptr);
}

using SlotDeathTest = SlotTest;

TEST_F(SlotDeathTest, MissingSlotFileEndsTheProgram) {
    // This style runs the test again in a fresh process, which writes its own slot files before it
    // reaches the exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteAllSlotFiles();
    // A result of 0 proves that the file was there, so the exit below comes from its removal.
    ASSERT_EQ(remove("maps.scp"), 0);
    EXPECT_EXIT(CreateScriptSlots(), testing::ExitedWithCode(1), "Cannot stat maps.scp: No such file or directory");
}

TEST_F(SlotDeathTest, MissingCustomScriptEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteAllSlotFiles();
    ASSERT_TRUE(WriteFileText("npc.scp", "CUSTOM_NPC_SCRIPT nothere.scp\n"));
    // This has to succeed: the custom file is looked for only in LoadCustomScripts, so the exit
    // belongs to that call.
    CreateScriptSlots();
    EXPECT_EXIT(LoadCustomScripts(), testing::ExitedWithCode(1), "Cannot stat nothere.scp");
}

}  // namespace
