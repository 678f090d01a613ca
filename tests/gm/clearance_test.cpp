// The command table's shape, the clearance templates read from metagm.scp,
// and the SETPRIV3 forms.
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/gm_fixture.h"
#include "server/orvalde.h"

using CommandTableTest = ::testing::Test;

TEST_F(CommandTableTest, RowsAndTerminator) {
    int32_t rows = 0;
    while (commandTable[rows].name != nullptr) ++rows;
    // The exact count makes every added or removed row show up here. The counts per type further
    // down have to add up to the same 228.
    EXPECT_EQ(rows, 228);
    EXPECT_EQ(commandTable[228].name, nullptr);
    std::set<std::string> names;
    std::map<int, int> perType;
    for (int32_t r = 0; r < rows; ++r) {
        const CommandTableEntry& e = commandTable[r];
        SCOPED_TRACE(e.name);
        const std::string name = e.name;
        EXPECT_TRUE(names.insert(name).second) << "names are unique";
        // Lookup compares exactly, so a name with a small letter would not be found by code that
        // looks it up in capitals.
        for (char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        // The scan must come back to the same row; a second row with the same name could never be
        // reached by it.
        EXPECT_EQ(FindCommandRow(e.name), r);
        // A clearance is a bit in one of seven 32-bit words, so the word runs from 0 to 6 and the
        // bit from 0 to 31. kNoClearance is the one value allowed beyond that.
        EXPECT_TRUE(e.word <= 6 || e.word == kNoClearance);
        EXPECT_LT(e.bit, 32);
        ++perType[e.type];
        if (e.type == 3) {
            EXPECT_NE(e.handler, nullptr);
        }
        // Rows of these types work through a cursor and so need a request with a prompt. The
        // ASSERT stops the test before a null request is read.
        if (e.type == 2 || (e.type >= 4 && e.type <= 21)) {
            ASSERT_NE(e.request, nullptr);
            EXPECT_GT(strlen(e.request->prompt), 0u);
            EXPECT_TRUE(HasTargetCase(e.request->targetNumber) ||
                        (e.request->targetNumber >= 256 && e.request->targetNumber <= 258))
                << e.request->targetNumber;
        }
    }
    // A type without rows never enters the map, so the comparison also fails when a type not
    // listed here appears.
    const std::map<int, int> expected = {{1, 1},  {2, 42}, {3, 137}, {4, 23}, {6, 5},  {7, 2},  {8, 1},
                                         {9, 1},  {10, 1}, {14, 2},  {17, 3}, {19, 7}, {20, 2}, {21, 1}};
    EXPECT_EQ(perType, expected);
    EXPECT_EQ(FindCommandRow("TILE"), 43);
    EXPECT_EQ(FindCommandRow("tile"), -1) << "the scan compares exactly";
    EXPECT_EQ(FindCommandRow("SETMO"), -1);
}

TEST_F(CommandTableTest, SharedAndUnusedClearanceBits) {
    // Commands are grouped by clearance bit because whoever is granted one command can use every
    // other on the same bit. For example, JAIL and SETMOREX share word 0, bit 27.
    std::map<std::pair<int, int>, std::set<std::string>> byBit;
    std::set<std::string> open;
    for (int32_t r = 0; commandTable[r].name != nullptr; ++r) {
        const CommandTableEntry& e = commandTable[r];
        if (e.word == kNoClearance)
            open.insert(e.name);
        else
            byBit[{e.word, e.bit}].insert(e.name);
    }
    EXPECT_EQ(open, (std::set<std::string>{"BOUNTY", "SHOWP"}));
    const std::map<std::pair<int, int>, std::set<std::string>> shared = {
        {{0, 14}, {"CSTATS", "SETHOME", "SETWORK", "SETFOOD"}},
        {{0, 21}, {"SETGMMOVEEFF", "SKIN"}},
        {{0, 27}, {"JAIL", "SETMOREX"}},
        {{1, 2}, {"POST", "GPOST", "RPOST", "LPOST", "XBANK", "XSBANK"}},
        {{1, 10}, {"SAVE", "ECLIPSE"}},
        {{1, 24}, {"SETMORE", "SETMORE2"}},
        {{2, 0}, {"WHOLIST", "PLAYERLIST"}},
        {{2, 2}, {"RESURRECT", "RES"}},
        {{2, 3}, {"BOLT", "DELID"}},
        {{2, 4}, {"SFX", "DELTYPE"}},
        {{2, 13}, {"RAIN", "SETSEASON"}},
        {{3, 15}, {"VIEWDEPTH", "TWEAK"}},
        {{4, 5}, {"RESPAWN", "REGSPAWNALL", "REGSPAWNMAX", "REGSPAWN"}},
        {{5, 8}, {"GY", "SYSM"}},
        {{5, 10}, {"SQUELCH", "MUTE"}},
        {{5, 26}, {"SETMURDER", "UNGLOW"}},
        {{6, 4}, {"ERASEACCOUNT", "CREATEACCOUNT"}},
        {{6, 7}, {"QSFIMPORT", "QSFEXPORT", "QSFREMOVE", "QSFWHERE"}},
    };
    for (const auto& [bit, names] : byBit) {
        SCOPED_TRACE(*names.begin());
        const auto it = shared.find(bit);
        // A bit that is not in the list above must belong to one command, so a new command put on
        // a taken bit by accident fails here.
        if (it == shared.end())
            EXPECT_EQ(names.size(), 1u) << "word " << bit.first << " bit " << bit.second;
        else
            EXPECT_EQ(names, it->second);
    }
    // SEND has a bit of its own that no saved clearance word carries yet.
    EXPECT_EQ(byBit[std::make_pair(6, 9)], (std::set<std::string>{"SEND"}));
    std::set<std::pair<int, int>> unused;
    for (int w = 0; w < 7; ++w)
        for (int b = 0; b < 32; ++b)
            if (!byBit.count({w, b})) unused.insert({w, b});
    // Of 7 times 32, or 224 bits, 26 are free: these four and bits 10 to 31 of word 6. A command
    // that takes one of them has to remove it here.
    std::set<std::pair<int, int>> expectedUnused = {{0, 11}, {3, 11}, {5, 24}, {5, 27}};
    for (int b = 10; b < 32; ++b) expectedUnused.insert({6, b});
    EXPECT_EQ(unused, expectedUnused);
}

class MetaGmTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        ResetScriptManager();
    }
    void TearDown() override {
        ResetScriptManager();
        // A script that fails at start-up sets the error and clears keepRunning. Both are global,
        // so they are put back for the tests that follow.
        startupError = 0;
        keepRunning = 1;
        GmTest::TearDown();
    }

    // The flag chooses between the two ways a bad script is handled: before start-up is complete
    // it stops the server, afterwards it is only logged.
    void UseScript(const std::string& text, bool running) {
        ResetScriptManager();
        if (running) MarkScriptStartupComplete();
        ASSERT_TRUE(WriteFileText("metagm.scp", text));
        scriptSlots[SLOT_METAGM] = new cScript("metagm.scp", 0);
    }

    // The words are stored signed. Read as unsigned, a word with all bits set compares equal to
    // 0xFFFFFFFF.
    static uint32_t Word(int t, int w) { return static_cast<uint32_t>(metagm[static_cast<uint32_t>(t)][static_cast<uint32_t>(w)]); }
    // Gives the mask within the command's word but not which word that is, so the caller must know
    // it. The name has to exist, since an unknown one would give row -1.
    static uint32_t BitOf(const char* name) { return 1u << commandTable[FindCommandRow(name)].bit; }
};

TEST_F(MetaGmTest, GrantDenyUnknownAndOpenNames) {
    // Each section tries one thing: a deny list, a mode line alone, lines before the mode together
    // with unknown names, and two mode lines in one section.
    UseScript("SECTION COMMAND_CLEARANCE 0\n{\nMODE-\nRESEND\nPOINT\nWHERE\n}\n\n"
              "SECTION COMMAND_CLEARANCE 1\n{\nMODE+\n}\n\n"
              "SECTION COMMAND_CLEARANCE 2\n{\nNEWZ\nMODE+\nINCZ\nNOSUCHCOMMAND\nBOUNTY\nTILE\n}\n\n"
              "SECTION COMMAND_CLEARANCE 7\n{\nMODE+\nBOLT\nMODE-\nSFX\n}\n\nEOF\n",
              false);
    ConsoleCapture console;
    EXPECT_TRUE(LoadMetaGm());
    // Deny: every command but the three named, of every word.
    EXPECT_EQ(Word(0, 0), ~(BitOf("RESEND") | BitOf("POINT") | BitOf("WHERE")));
    for (int w = 1; w < 7; ++w) EXPECT_EQ(Word(0, w), 0xFFFFFFFFu);
    for (int w = 0; w < 7; ++w) EXPECT_EQ(Word(1, w), 0u) << "MODE+ alone grants nothing";
    // Lines before the first mode line are ignored; unknown and open names skipped.
    EXPECT_EQ(Word(2, 1), BitOf("TILE"));
    EXPECT_EQ(Word(2, 6), BitOf("INCZ"));
    EXPECT_EQ(Word(2, 5), 0u) << "NEWZ came before the mode";
    // The mode at the end decides: deny everything but SFX.
    EXPECT_EQ(Word(7, 2), ~BitOf("SFX"));
    for (int w = 0; w < 7; ++w) EXPECT_EQ(Word(3, w), 0u) << "a missing section stays 0";
    const std::string text = console.Text();
    EXPECT_NE(text.find("warning: found unknown command NOSUCHCOMMAND in meta gm script\n"), std::string::npos);
    EXPECT_NE(text.find("press any key to continue. . .\n"), std::string::npos);
    // Four sections were read but one is counted. The shipped script fills templates 0 and 1 and
    // counts none, so it is section 7 that counts here.
    EXPECT_NE(text.find("Meta Gm script loaded... 1 priv3 shortcut/s\n"), std::string::npos);
}

TEST_F(MetaGmTest, MissingModeStopsStartUpButKeepsTheTemplatesOnReload) {
    // Section 0 is valid and section 1 names a command without a mode line, so the error comes
    // after a good section has been read.
    const std::string bad = "SECTION COMMAND_CLEARANCE 0\n{\nMODE-\n}\n\nSECTION COMMAND_CLEARANCE 1\n{\nTELE\n}\n\nEOF\n";
    {
        UseScript(bad, false);
        ConsoleCapture console;
        EXPECT_FALSE(LoadMetaGm());
        EXPECT_NE(console.Text().find("\n Meta-Gm script parsing error, mode keyword missing, section# 1 - closing Orvalde\n"),
                  std::string::npos);
        EXPECT_EQ(startupError, 1);
        EXPECT_EQ(keepRunning.load(), 0);
    }
    // Both flags are put back so that the second half can show that a failed reload leaves them
    // alone.
    startupError = 0;
    keepRunning = 1;
    // A marker value: the valid MODE- of section 0 would turn this word into all ones. Finding
    // 0x55 afterwards shows that even the good section was not taken over.
    metagm[0][0] = 0x55;
    {
        UseScript(bad, true);
        LogCapture log;
        ConsoleCapture console;
        EXPECT_FALSE(LoadMetaGm());
        EXPECT_TRUE(log.Contains('E', "mode keyword missing, section# 1"));
        EXPECT_EQ(startupError, 0);
        EXPECT_EQ(keepRunning.load(), 1);
        EXPECT_EQ(Word(0, 0), 0x55u) << "a failed reload keeps the templates in use";
        EXPECT_EQ(Word(0, 1), 0u);
    }
}

TEST_F(MetaGmTest, ShippedTemplates) {
    ResetScriptManager();
    // Reads the script from the source tree instead of one written by the test, so a change to
    // that file can fail here.
    scriptSlots[SLOT_METAGM] = new cScript(ORV_SOURCE_DIR "/data/metagm.scp", 0);
    ConsoleCapture console;
    ASSERT_TRUE(LoadMetaGm());
    EXPECT_NE(console.Text().find("Meta Gm script loaded... 0 priv3 shortcut/s\n"), std::string::npos);
    for (int w = 0; w < 7; ++w) EXPECT_EQ(Word(0, w), 0xFFFFFFFFu);
    // The expected words are built from the table, so moving a command to another bit needs no
    // change here. The comparison is exact, so one extra grant in template 1 fails as well.
    uint32_t counselor[7] = {};
    for (const char* name : {"CQ", "CNEXT", "CCLEAR", "GOTOCUR", "GMTRANSFER", "GO", "GOPLACE", "GOCHAR", "WHERE", "TELE", "FIX", "RESEND",
                             "WHO", "GMS"}) {
        const CommandTableEntry& e = commandTable[FindCommandRow(name)];
        counselor[e.word] |= 1u << e.bit;
    }
    for (int w = 0; w < 7; ++w) {
        EXPECT_EQ(Word(1, w), counselor[w]) << w;
        EXPECT_EQ(Word(2, w), 0u) << w;
    }
}

using SetPriv3Test = GmTest;

TEST_F(SetPriv3Test, Forms) {
    // Each word gets its own value, 0x100 to 0x106, so a word copied to the wrong place would
    // show.
    for (uint32_t w = 0; w < 7; ++w) metagm[3][w] = static_cast<int32_t>(0x100 + w);
    const int32_t slot = Staff(0, 0);
    const uint32_t s = static_cast<uint32_t>(slot);
    struct Case {
        const char* line;
        const char* message;
        int32_t cursor;
    };
    const Case cases[] = {
        {"'SETPRIV3 3", "Select player to set command clearance", 250},
        {"'SETPRIV3 256", "Setpriv3-command argument has to be between 0 and 255.", -1},
        {"'SETPRIV3 -1", "Setpriv3-command argument has to be between 0 and 255.", -1},
        {"'SETPRIV3 + tile", "Select player to alter TILE command access.", 225},
        {"'SETPRIV3 - BOLT", "Select player to alter BOLT command access.", 225},
        {"'SETPRIV3 * TILE", "2-Argument Usage: /SETPRIV3 +/- COMMAND", -1},
        {"'SETPRIV3 + NOPE", "That command doesn't exist.", -1},
        {"'SETPRIV3 + BOUNTY", "No special permissions are neccessary to use that command.", -1},
        {"'SETPRIV3 1 2 3 4 5 6", "Select player to set command clearance", 250},
        {"'SETPRIV3 1 2 3 4 5 6 ff", "Select player to set command clearance", 250},
        {"'SETPRIV3 1 2 3", "This command takes 1, 2, 6, or 7 arguments.", -1},
        {"'SETPRIV3", "This command takes 1, 2, 6, or 7 arguments.", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A value of -9 marks every field as untouched, which lets the checks below tell a stored
        // 0 from nothing stored.
        for (auto* a : {&priv3a, &priv3b, &priv3c, &priv3d, &priv3e, &priv3f, &priv3g}) (*a)[s] = -9;
        addx[s] = addy[s] = -9;
        LogCapture log;
        Say(slot, c.line);
        const SlotOutput out = Output(slot);
        ASSERT_FALSE(out.messages.empty());
        // Only the last text is compared, as others may come before it.
        EXPECT_EQ(out.messages.back(), c.message);
        if (c.cursor < 0)
            EXPECT_TRUE(out.cursors.empty());
        else
            EXPECT_EQ(out.cursors, std::vector<int32_t>{c.cursor});
        const std::string line = c.line;
        if (line == "'SETPRIV3 3") {
            EXPECT_EQ(priv3a[s], 0x100);
            EXPECT_EQ(priv3g[s], 0x106);
        } else if (line == "'SETPRIV3 256" || line == "'SETPRIV3 -1") {
            EXPECT_TRUE(log.Contains('E', "setpriv3-command: avoiding crash. argument was >255!"));
            EXPECT_EQ(priv3a[s], -9) << "nothing copied";
        } else if (line == "'SETPRIV3 + tile") {
            // The cursor takes the row of the command from addx, with TILE at row 43, and from
            // addy 1 to grant or 0 to take away. The small letters typed here still find the row.
            EXPECT_EQ(addx[s], 43);
            EXPECT_EQ(addy[s], 1);
        } else if (line == "'SETPRIV3 - BOLT") {
            EXPECT_EQ(addx[s], FindCommandRow("BOLT"));
            EXPECT_EQ(addy[s], 0);
        } else if (line == "'SETPRIV3 1 2 3 4 5 6") {
            EXPECT_EQ(priv3a[s], 1);
            EXPECT_EQ(priv3f[s], 6);
            // With six arguments the seventh word is set to 0 and does not keep its old value.
            // With seven it is read as hex, so ff gives 0xFF.
            EXPECT_EQ(priv3g[s], 0);
        } else if (line == "'SETPRIV3 1 2 3 4 5 6 ff") {
            EXPECT_EQ(priv3g[s], 0xFF);
        } else if (c.cursor < 0) {
            // A refused line must leave the stored values as they were, so that a cursor answered
            // later does not act on half of it.
            EXPECT_EQ(addx[s], -9);
            EXPECT_EQ(priv3a[s], -9);
        }
    }
}

TEST_F(SetPriv3Test, GmLogStaysInItsFolder) {
    ASSERT_TRUE(std::filesystem::create_directory("logs"));
    snprintf(srvParms.LOGGINGPATH, sizeof srvParms.LOGGINGPATH, "logs");
    srvParms.GM_LOG = 1;
    cCharacter* ch = nullptr;
    const int32_t slot = Staff(0, 0, &ch);
    // Used as it stands, this name would put the log in the folder above logs. The file has to
    // appear as logs/x.log instead.
    snprintf(ch->name, sizeof ch->name, "../x");
    Say(slot, "'SETPRIV3 3");
    Say(slot, "'SETPRIV3 1 2 3 4 5 6");
    // These settings are global, so logging is switched off again before the checks, where a
    // failed ASSERT could end the test early.
    srvParms.GM_LOG = 0;
    srvParms.LOGGINGPATH[0] = 0;
    EXPECT_FALSE(FileExists("x.log"));
    ASSERT_TRUE(FileExists("logs/x.log"));
    const std::string text = ReadFileText("logs/x.log");
    size_t count = 0;
    // The search goes on one character after each match, and the two commands must have left two
    // entries.
    for (size_t at = 0; (at = text.find("setpriv3 executed!\n", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 2u);
    // Slashes, backslashes and spaces are dropped, and so are dots at the start, while dots
    // further in stay. A name of which nothing is left becomes unnamed, so the file still has a
    // name.
    EXPECT_EQ(SafeLogName("../x"), "x");
    EXPECT_EQ(SafeLogName("a/b\\c..d"), "abc..d");
    EXPECT_EQ(SafeLogName("..."), "unnamed");
    EXPECT_EQ(SafeLogName("Lord British"), "LordBritish");
}
