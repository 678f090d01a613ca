// cScript: the section index in both modes, re-indexing, the lookups, the
// typed readers and the weighted list pick.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/coord.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "script_support.h"

namespace {

class ScriptcTest : public ScriptTest {
protected:
    // A script of the given mode over the given text.
    std::unique_ptr<cScript> Make(const std::string& text, bool held, const char* name = "t.scp") {
        // The same file name can be used again within a test: the text is written first and the
        // script indexes it on construction.
        EXPECT_TRUE(WriteFileText(name, text));
        return std::make_unique<cScript>(name, held ? cScript::preloadRequested : 0);
    }
    // The value of the first NAME line of the section, or "-" when absent.
    static std::string NameIn(cScript& s, const char* section) {
        s.Open();
        std::string got = "-";
        if (s.FindSection(section)) {
            for (int i = 0; i < 20 && s.ReadTokenValue(); ++i)
                if (strcmp(scriptToken, "NAME") == 0) {
                    got = scriptValue;
                    break;
                }
        }
        s.Close();
        return got;
    }
};

// Each section has a different NAME, so a lookup shows which header it really reached.
const char* kHeaders =
    "SECTION ITEM 10\n{\nNAME first\n}\n"
    "SECTION ITEM 20 \n{\nNAME blank\n}\n"
    "section ITEM 30\n{\nNAME lower\n}\n"
    "SECTIONITEM 40\n{\nNAME glued\n}\n"
    "SECTION\n{\nNAME bare\n}\n"
    "SECTION  \tITEM 50\n{\nNAME blanks\n}\n"
    "SECTION ITEM 10\n{\nNAME second\n}\n";

TEST_F(ScriptcTest, HeaderFormsInBothModes) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "memory mode" : "file mode");
        auto s = Make(kHeaders, held);
        EXPECT_EQ(s->InMemory(), held);
        EXPECT_EQ(NameIn(*s, "ITEM 10"), "first");  // the first of two wins
        EXPECT_EQ(NameIn(*s, "ITEM 20"), "-");      // the header's name ends with a blank
        EXPECT_EQ(NameIn(*s, "ITEM 20 "), "blank");
        EXPECT_EQ(NameIn(*s, "ITEM 30"), "-");  // lower-case word is no header
        EXPECT_EQ(NameIn(*s, "ITEM 40"), "glued");
        EXPECT_EQ(NameIn(*s, "ITEM 50"), "blanks");
        EXPECT_EQ(NameIn(*s, "item 10"), "-");
        // Seven headers leave four entries: "ITEM 10", "ITEM 20 " with its blank, "ITEM 40" and
        // "ITEM 50". The second ITEM 10 adds none, and neither do the lower-case header and the
        // bare SECTION.
        EXPECT_EQ(s->sections.size(), 4u);
        EXPECT_EQ(openings, 0);
    }
}

// One header can register several names, split at each 'x'. File mode keeps the letter and yields
// "x1f03" and "x1f04". Memory mode drops it and yields "1f03", "1f04" and the empty text before
// the first 'x', so a name that works in one mode fails in the other.
TEST_F(ScriptcTest, AliasHeadersDependOnTheMode) {
    const char* text = "SECTION x1f03x1f04\n{\nNAME door\n}\n";
    auto file = Make(text, false, "f.scp");
    EXPECT_EQ(NameIn(*file, "x1f03"), "door");
    EXPECT_EQ(NameIn(*file, "x1f04"), "door");
    EXPECT_EQ(NameIn(*file, "1f03"), "-");
    EXPECT_EQ(NameIn(*file, ""), "-");
    auto held = Make(text, true, "m.scp");
    EXPECT_EQ(NameIn(*held, "1f03"), "door");
    EXPECT_EQ(NameIn(*held, "1f04"), "door");
    EXPECT_EQ(NameIn(*held, ""), "door");
    EXPECT_EQ(NameIn(*held, "x1f03"), "-");
}

// A header name of 300 characters is cut, not refused, so it is found under its first 256.
TEST_F(ScriptcTest, LongHeaderNameRegistersItsFirst256Characters) {
    std::string name(300, 'N');
    auto s = Make("SECTION " + name + "\n{\nNAME long\n}\n", false);
    EXPECT_EQ(NameIn(*s, name.substr(0, 256).c_str()), "long");
}

TEST_F(ScriptcTest, FileIndexWritesItsConsoleLines) {
    con_.Clear();
    auto s = Make("SECTION A\n{\n}\nSECTION B\n{\n}\n", false, "items.scp");
    // The file name is padded to 15 columns, which lines up the colons of successive scripts.
    EXPECT_EQ(con_.Text(), "Reloading items.scp      :      2 sections found.\n");
    con_.Clear();
    auto held = Make("SECTION A\n{\n}\n", true, "npc.scp");
    EXPECT_EQ(con_.Text(), "");  // a held script indexes silently
}

TEST_F(ScriptcTest, NewerFileIsReindexedAtTheNextLookup) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "memory mode" : "file mode");
        auto s = Make("SECTION A\n{\nNAME old\n}\n", held);
        EXPECT_EQ(NameIn(*s, "B"), "-");
        ASSERT_TRUE(WriteFileText("t.scp", "SECTION B\n{\nNAME new\n}\nSECTION A\n{\nNAME changed\n}\n"));
        // A file rewritten straight after it was indexed may not look newer, so its time is pushed
        // 10 seconds ahead.
        ShiftModificationTime("t.scp", 10);
        con_.Clear();
        EXPECT_EQ(NameIn(*s, "B"), "new");
        EXPECT_EQ(NameIn(*s, "A"), "changed");
        // Two lookups have run but the line appears once: the first rebuilt the index and the
        // second found it current.
        EXPECT_EQ(con_.Text(), held ? "" : "Reloading t.scp          :      2 sections found.\n");
        // A file whose time goes back is not indexed again.
        ASSERT_TRUE(WriteFileText("t.scp", "SECTION C\n{\nNAME back\n}\n"));
        ShiftModificationTime("t.scp", -100);
        EXPECT_EQ(NameIn(*s, "C"), "-");
    }
}

TEST_F(ScriptcTest, FileGoneWhileRunningKeepsItsIndex) {
    auto s = Make("SECTION A\n{\nNAME a\n}\n", true);
    // A file that vanishes later only costs an error line, and lookups go on with the old index. A
    // file missing at construction ends the program instead.
    ASSERT_EQ(remove("t.scp"), 0);
    s->Open();
    EXPECT_TRUE(s->FindSection("A"));
    EXPECT_TRUE(s->ReadTokenValue());
    EXPECT_STREQ(scriptValue, "a");
    s->Close();
    EXPECT_TRUE(log_.Contains('E', "Cannot stat t.scp"));
}

TEST_F(ScriptcTest, ReindexOfAHeldScriptKeepsTheCallersBuffers) {
    auto s = Make("SECTION A\n{\nNAME a\n}\n", true);
    ASSERT_TRUE(WriteFileText("t.scp", "SECTION A\n{\nNAME b\n}\n"));
    ShiftModificationTime("t.scp", 10);
    // The lookup below indexes the changed file again, which means reading its lines. These marks
    // show whether that work spills into the shared buffers a caller may still be using.
    strcpy(scriptToken, "MINE");
    strcpy(scriptLine, "MINE LINE");
    EXPECT_TRUE(s->FindSection("A"));
    EXPECT_STREQ(scriptToken, "MINE");
    EXPECT_STREQ(scriptLine, "MINE LINE");
}

using ScriptcDeathTest = ScriptcTest;

TEST_F(ScriptcDeathTest, MissingFileAtConstructionEndsTheProgram) {
    // This style runs the test binary again for the child process instead of only forking, so the
    // exit does not depend on threads the parent may have.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(cScript("absent.scp", 0), testing::ExitedWithCode(1), "Cannot stat absent.scp: No such file");
}

// The names "NPCLIST 5" and "NPCLIST 50" share a beginning, so a lookup that compared only the
// start could pick the wrong section. SeekSection moves within a script that is already open.
TEST_F(ScriptcTest, NumberedSectionsAndSeek) {
    auto s = Make("SECTION NPCLIST 5\n{\n1\n}\nSECTION NPCLIST 50\n{\n2\n}\n", false);
    s->Open();
    EXPECT_TRUE(s->FindNumberedSection("NPCLIST", 5));
    s->ReadLine();
    EXPECT_STREQ(scriptToken, "1");
    EXPECT_TRUE(s->SeekSection("NPCLIST 50"));
    s->ReadLine();
    EXPECT_STREQ(scriptToken, "2");
    // The position stays behind the "2" of the second section, so the next line read is its
    // closing brace.
    EXPECT_FALSE(s->FindNumberedSection("NPCLIST", 6));
    s->ReadLine();  // a failed lookup leaves the position
    EXPECT_STREQ(scriptToken, "}");
    s->Close();
}

TEST_F(ScriptcTest, HeldScriptEndsWithEofAndFalse) {
    auto s = Make("SECTION A\n{\nNAME a", true);
    s->Open();
    ASSERT_TRUE(s->FindSection("A"));
    EXPECT_TRUE(s->ReadTokenValue());  // last line without a line feed
    EXPECT_STREQ(scriptValue, "a");
    // The end is reported in two steps: first a successful read with the token "EOF", then false.
    // A caller that only tests the result sees one extra line.
    EXPECT_TRUE(s->ReadTokenValue());
    EXPECT_STREQ(scriptToken, "EOF");
    EXPECT_FALSE(s->ReadLine());
    s->Close();
}

TEST_F(ScriptcTest, HeldOverlongLineIsCut) {
    std::string longValue(800, 'v');
    auto s = Make("SECTION A\n{\nNAME " + longValue + "\nNEXT 1\n}\n", true);
    s->Open();
    ASSERT_TRUE(s->FindSection("A"));
    EXPECT_TRUE(s->ReadTokenValue());
    // The whole line is limited to 511 characters. "NAME " takes 5 of them, so 506 of the 800
    // remain. The rest is thrown away and does not turn up as the next line.
    EXPECT_EQ(strlen(scriptValue), 511u - 5u);
    EXPECT_TRUE(log_.Contains('W', "t.scp"));
    EXPECT_TRUE(s->ReadTokenValue());
    EXPECT_STREQ(scriptToken, "NEXT");
    s->Close();
}

TEST_F(ScriptcTest, TellAndCloseLetsAnotherScriptRead) {
    auto a = Make("SECTION A\n{\nK1 1\nK2 2\n}\n", false, "a.scp");
    auto b = Make("SECTION B\n{\nNAME b\n}\n", false, "b.scp");
    a->Open();
    ASSERT_TRUE(a->FindSection("A"));
    a->ReadTokenValue();
    EXPECT_STREQ(scriptToken, "K1");
    // Reading position and open state are given up together, so another script can be read in
    // between. The saved place lies just behind "K1 1", and reading resumes with K2.
    long at = a->TellAndClose();
    EXPECT_EQ(openings, 0);
    EXPECT_EQ(NameIn(*b, "B"), "b");
    a->ReopenAt(at);
    a->ReadTokenValue();
    EXPECT_STREQ(scriptToken, "K2");
    a->Close();
    EXPECT_EQ(log_.Count('E'), 0);
}

TEST_F(ScriptcTest, ReopenAtBeyondAReplacedHeldTextStaysInside) {
    auto s = Make("SECTION A\n{\nK1 1\nK2 2\nK3 3\n}\n", true);
    s->Open();
    ASSERT_TRUE(s->FindSection("A"));
    s->ReadTokenValue();
    s->ReadTokenValue();
    long at = s->TellAndClose();
    // The saved place is 22 characters into the old text, but the new one has only 14. ReopenAt
    // must pull it back inside, and the next read then gives "EOF".
    ASSERT_TRUE(WriteFileText("t.scp", "SECTION A\n{\n}\n"));
    ShiftModificationTime("t.scp", 10);
    EXPECT_TRUE(s->FindSection("A"));
    s->ReopenAt(at);
    EXPECT_LE(s->cursor, s->textSize);
    EXPECT_TRUE(s->ReadTokenValue());
    EXPECT_STREQ(scriptToken, "EOF");
}

TEST_F(ScriptcTest, FindSectionOrCustomFallsBackToTheCustomSlot) {
    // All slots need a file, because creating a script whose file is missing ends the program.
    // items.scp is then written again with the line that names the custom script.
    WriteAllSlotFiles();
    ASSERT_TRUE(WriteFileText("items.scp", "CUSTOM_ITEM_SCRIPT myitems.scp\nSECTION ITEM 1\n{\nNAME base\n}\n"));
    ASSERT_TRUE(WriteFileText("myitems.scp", "SECTION ITEM 1\n{\nNAME shadowed\n}\nSECTION ITEM 2\n{\nNAME custom\n}\n"));
    // The slots must exist before the custom scripts are loaded, since the custom file name is
    // read from items.scp.
    CreateScriptSlots();
    LoadCustomScripts();
    cScript* items = scriptSlots[SLOT_ITEMS];
    // The script's own sections come first, so "ITEM 1" gives "base" although the custom file has
    // one too. The script that had the section is returned open and the caller must close it; when
    // neither has it, nothing is left open.
    cScript* found = items->FindSectionOrCustom("ITEM 1", SLOT_CUSTOM_ITEM);
    ASSERT_EQ(found, items);
    found->ReadTokenValue();
    EXPECT_STREQ(scriptValue, "base");
    found->Close();
    found = items->FindSectionOrCustom("ITEM 2", SLOT_CUSTOM_ITEM);
    ASSERT_EQ(found, scriptSlots[SLOT_CUSTOM_ITEM]);
    found->ReadTokenValue();
    EXPECT_STREQ(scriptValue, "custom");
    found->Close();
    EXPECT_EQ(items->FindSectionOrCustom("ITEM 3", SLOT_CUSTOM_ITEM), nullptr);
    EXPECT_EQ(openings, 0);
    // npc.scp names no custom script: its lookups end at npc.scp.
    EXPECT_EQ(scriptSlots[SLOT_NPC]->FindSectionOrCustom("ITEM 2", SLOT_CUSTOM_NPC), nullptr);
    EXPECT_EQ(log_.Count('E'), 0);
}

TEST_F(ScriptcTest, TypedReaders) {
    auto s = Make(
        "SECTION A\n{\nHEX 0x10\nOCT 010\nNEG -7\nBAD zz\nSHORT 70000\nWORD  first second\n"
        "POS 1 2 3\nPOS 1 2\nRECT 10 20 5 8\nRECT 1 2 3\n}\n",
        false);
    s->Open();
    ASSERT_TRUE(s->FindSection("A"));
    // The typed readers work on the line read last. They return false and leave the target alone
    // when its key differs, and true when the key matches, even if the value could not be read.
    int32_t i = 99;
    s->ReadTokenValue();
    EXPECT_FALSE(s->GetInt("OCT", i));  // not the key: untouched
    EXPECT_EQ(i, 99);
    // The base follows the prefix: 0x10 is 16 and the leading zero of 010 makes it 8.
    EXPECT_TRUE(s->GetInt("HEX", i));
    EXPECT_EQ(i, 16);
    s->ReadTokenValue();
    EXPECT_TRUE(s->GetInt("OCT", i));
    EXPECT_EQ(i, 8);
    s->ReadTokenValue();
    EXPECT_TRUE(s->GetInt("NEG", i));
    EXPECT_EQ(i, -7);
    s->ReadTokenValue();
    EXPECT_TRUE(s->GetInt("BAD", i));
    EXPECT_EQ(i, -7);  // nothing readable: the value stays
    s->ReadTokenValue();
    int16_t sh = 0;
    EXPECT_TRUE(s->GetShort("SHORT", sh));
    // The value does not fit 16 bits and wraps: 70000 - 65536 = 4464.
    EXPECT_EQ(sh, static_cast<int16_t>(70000));
    s->ReadTokenValue();
    // Six bytes hold "first" and its terminator exactly. The same line can be read again, and with
    // room for four only "fir" fits.
    char word[6];
    EXPECT_TRUE(s->GetString("WORD", word, sizeof word));
    EXPECT_STREQ(word, "first");
    char tiny[4];
    EXPECT_TRUE(s->GetString("WORD", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "fir");
    s->ReadTokenValue();
    std::unique_ptr<cCoord> pos;
    EXPECT_TRUE(s->GetPosition("POS", pos));
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(*pos, cCoord(1, 2, 3, 0));
    s->ReadTokenValue();
    EXPECT_TRUE(s->GetPosition("POS", pos));
    EXPECT_EQ(*pos, cCoord(1, 2, 3, 0));  // too few numbers: left as it was
    EXPECT_TRUE(log_.Contains('W', "Invalid position given"));
    s->ReadTokenValue();
    std::unique_ptr<cRect> rect;
    EXPECT_TRUE(s->GetRect("RECT", rect));
    ASSERT_NE(rect, nullptr);
    // The corners are put in order for each axis: 10 20 5 8 gives x from 5 to 10 and y from 8 to
    // 20.
    EXPECT_EQ(rect->x1, 5);
    EXPECT_EQ(rect->y1, 8);
    EXPECT_EQ(rect->x2, 10);
    EXPECT_EQ(rect->y2, 20);
    s->ReadTokenValue();
    std::unique_ptr<cRect> none;
    EXPECT_TRUE(s->GetRect("RECT", none));
    // A rectangle with too few numbers creates nothing, so the pointer stays null although the key
    // matched and the result was true.
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(log_.Contains('W', "Invalid rectangle given"));
    s->Close();
}

class RandomListTest : public ScriptcTest {
protected:
    int Pick(cScript& s, const char* section) {
        s.Open();
        if (!s.FindSection(section)) {
            s.Close();
            // Tells a missing section apart from -1, which the draw itself returns when there is
            // nothing to pick.
            return -99;
        }
        // No Close here: the draw closes the script itself, as the checks on `openings` confirm.
        return s.RandomListEntry();
    }
};

TEST_F(RandomListTest, WeightsShapeTheDraw) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "memory mode" : "file mode");
        auto s = Make("SECTION L\n{\n101 3\n102\n}\n", held);
        ScopedSeed seed(1234);
        std::map<int, int> seen;
        for (int i = 0; i < 4000; ++i) ++seen[Pick(*s, "L")];
        EXPECT_EQ(seen.size(), 2u);
        // An entry without a weight counts as 1, so 101 should come up about 3000 times in 4000
        // and 102 about 1000 times. The limits of two and four times leave room for chance.
        EXPECT_GT(seen[101], 2 * seen[102]);
        EXPECT_LT(seen[101], 4 * seen[102]);
        EXPECT_EQ(openings, 0);
    }
}

TEST_F(RandomListTest, SameSeedSameDraws) {
    auto s = Make("SECTION L\n{\n1 5\n2 5\n3 5\n4 5\n}\n", false);
    std::vector<int> first, second;
    {
        ScopedSeed seed(99);
        for (int i = 0; i < 20; ++i) first.push_back(Pick(*s, "L"));
    }
    {
        // Starting again from the same seed must repeat all 20 draws; a generator that ignored the
        // seed would almost surely differ.
        ScopedSeed seed(99);
        for (int i = 0; i < 20; ++i) second.push_back(Pick(*s, "L"));
    }
    EXPECT_EQ(first, second);
}

TEST_F(RandomListTest, DegenerateLists) {
    struct Case {
        const char* name;
        const char* body;
        int want;
        bool warns;
    } cases[] = {
        {"empty list", "}\n", -1, false},
        {"all weights zero", "5 0\n6 0\n}\n", -1, true},
        {"negative sum", "5 -4\n6 2\n}\n", -1, true},
        {"weight -1 counts as 1", "7 -1\n}\n", 7, false},
        {"lines without a number are passed over", "abc\n8\n}\n", 8, false},
        {"list without closing brace ends at the end of the file", "9 2\n", 9, false},
        {"hexadecimal values", "0x10\n}\n", 16, false},
    };
    // Weights that add up to zero or less give -1 and a warning: -4 and 2 make -2. An empty list
    // gives -1 silently, and a weight of -1 is treated like a missing one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool held : {false, true}) {
            auto s = Make(std::string("SECTION L\n{\n") + c.body, held);
            // Clearing after construction leaves only the lines logged by the draw to be counted.
            log_.Clear();
            ScopedSeed seed(5);
            EXPECT_EQ(Pick(*s, "L"), c.want);
            EXPECT_EQ(log_.Count('W') > 0, c.warns);
            EXPECT_EQ(log_.Count('E'), 0);
            EXPECT_EQ(openings, 0);
        }
    }
}

}  // namespace
