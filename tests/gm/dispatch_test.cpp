// Typed command lines: the row found, the arguments stored, the cursor sent
// or the message answered, and who may use what.
#include <cstring>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/gm_fixture.h"
#include "world/qsf.h"

namespace {

// A copy of the argument entries of one slot, widened to int32_t so that byte and 8-bit signed
// entries compare as plain numbers. The field order is the order of the values in the case tables.
struct Stored {
    int32_t addx, addy, addz2, tempint, id1, id2, id3, id4;
};

Stored Read(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    return {addx[s], addy[s], addz2[s], tempint[s], addid1[s], addid2[s], addid3[s], addid4[s]};
}

// Fills the entries with marks that no case expects from a stored argument. Both survive the
// narrow types: -7 fits a signed byte and 0xEE an unsigned one, so Read gives them back unchanged.
void Scrub(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    addx[s] = addy[s] = tempint[s] = -7;
    addz2[s] = -7;
    addid1[s] = addid2[s] = addid3[s] = addid4[s] = 0xEE;
}

constexpr Stored kUntouched{-7, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE};

struct LineCase {
    const char* line;
    const char* message;  // the last system message, "" none
    int32_t cursor;       // -1 none
    Stored stored;
};

}  // namespace

using DispatchTest = GmTest;

// Account 0 passes the clearance check with no bits granted, so the rows test just the argument
// handling: Scrub, Say, then the last message, the cursor and the entries. A row whose arguments
// do not fit sends no cursor and stores nothing.
TEST_F(DispatchTest, LinesStoreTheirArgumentsAndSendTheRowsCursor) {
    // Decimal types follow %i: 0x10 is 16, 010 is octal 8 and abc is 0. Hex types read 1f as 31
    // and 12 as 18. Narrow entries keep the low byte: 1ff becomes 0xFF, which is -1 in the signed
    // z, and 258 becomes 258 - 256 = 2. For 'CLONENPC 1 2 3 4 5 the count in addid1 is 6, since
    // the command itself is a token, and the fourth value goes to tempint.
    const LineCase cases[] = {
        // type 2
        {"'USE", "What object will you use?", 24, kUntouched},
        {"'use extra words", "What object will you use?", 24, kUntouched},
        // type 4, word case, non-numbers read as 0, %i forms
        {"'SETMOREX 5", "Select object to set morex on.", 63, {5, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'setmorex -3", "Select object to set morex on.", 63, {-3, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'SetMoreX 0x10", "Select object to set morex on.", 63, {16, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'SETMOREX 010", "Select object to set morex on.", 63, {8, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'SETMOREX abc", "Select object to set morex on.", 63, {0, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'SETMOREX", "This command takes one number as an argument.", -1, kUntouched},
        {"'SETMOREX 1 2", "This command takes one number as an argument.", -1, kUntouched},
        // a doubled blank: the tokens still count two
        {"'NEWZ  5", "Select item to reposition.", 5, {5, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        // type 6
        {"'XGO 1 2 -3", "Select char to teleport.", 8, {1, 2, -3, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'XGO 1 2", "This command takes three numbers as arguments.", -1, kUntouched},
        // type 7 (HOUSE stores its house number where the placement reads it)
        {"'SETNPCAI 1f", "Select npc to set AI type on.", 106, {0x1F, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'HOUSE 12", "Select location for house.", 245, {0x12, -7, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'HOUSE", "This command takes one hex number as an argument.", -1, kUntouched},
        // type 9: the low byte goes to the 8-bit z
        {"'SETHEXMOREXYZ a b 1ff", "Select object to set hex morex, morey, and morez on.", 66,
         {10, 11, -1, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'SETHEXMOREXYZ a b", "This command takes three hex numbers as arguments.", -1, kUntouched},
        // type 10, 14, 17
        {"'SETWIPE 258", "Select item to modify.", 133, {-7, -7, -7, -7, 2, 0xEE, 0xEE, 0xEE}},
        {"'SETFONT 3", "Select character to change font.", 19, {-7, -7, -7, -7, 3, 0xEE, 0xEE, 0xEE}},
        {"'SETFONT", "This command takes one hex number as an argument.", -1, kUntouched},
        {"'SETMORE 40 0 0 1", "Select item to edit 'more' value.", 10, {-7, -7, -7, -7, 0x40, 0, 0, 1}},
        {"'SETMORE 40 0 0", "This command takes four hex numbers as arguments.", -1, kUntouched},
        // type 19
        {"'SPLIT ff", "Select creature to make able to split.", 209, {-7, -7, -7, 255, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"'SPLIT", "This command takes a hex number as an argument.", -1, kUntouched},
        // type 20: absent values are 0, the token count in addid1
        {"'BOLT", "Select character to bolt.", 22, {0, 0, 0, 0, 1, 0xEE, 0xEE, 0xEE}},
        {"'BOLT 10 20", "Select character to bolt.", 22, {0x10, 0x20, 0, 0, 3, 0xEE, 0xEE, 0xEE}},
        {"'CLONENPC 1 2 3 4 5", "Select NPC to clone", 262, {1, 2, 3, 4, 6, 0xEE, 0xEE, 0xEE}},
        // nothing found
        {"'", "Unrecognized command.", -1, kUntouched},
        {"'SETMO 5", "Unrecognized command.", -1, kUntouched},
        {"'NOSUCHTHING", "Unrecognized command.", -1, kUntouched},
    };
    const int32_t slot = Staff(0, 0);
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        Scrub(slot);
        Say(slot, c.line);
        const SlotOutput out = Output(slot);
        ASSERT_FALSE(out.messages.empty());
        EXPECT_EQ(out.messages.back(), c.message);
        if (c.cursor < 0) {
            EXPECT_TRUE(out.cursors.empty());
        } else {
            ASSERT_EQ(out.cursors.size(), 1u);
            EXPECT_EQ(out.cursors[0], c.cursor);
            EXPECT_EQ(targetNumber[static_cast<uint32_t>(slot)], c.cursor);
        }
        const Stored got = Read(slot);
        EXPECT_EQ(got.addx, c.stored.addx);
        EXPECT_EQ(got.addy, c.stored.addy);
        EXPECT_EQ(got.addz2, c.stored.addz2);
        EXPECT_EQ(got.tempint, c.stored.tempint);
        EXPECT_EQ(got.id1, c.stored.id1);
        EXPECT_EQ(got.id2, c.stored.id2);
        EXPECT_EQ(got.id3, c.stored.id3);
        EXPECT_EQ(got.id4, c.stored.id4);
    }
}

// Blank speech sends no packet, in contrast to a lone prefix, which the table above answers with
// "Unrecognized command."
TEST_F(DispatchTest, EmptyLinesAnswerNothing) {
    const int32_t slot = Staff(0, 0);
    for (const char* line : {"", "   "}) {
        Say(slot, line);
        EXPECT_TRUE(Output(slot).packets.empty()) << "'" << line << "'";
    }
}

// No command row leads to these types, so the test tokenizes the line itself and calls
// StoreCommandArguments with the type. 'X is just a first token and is not looked up.
TEST_F(DispatchTest, TypesNoRowUsesReadTheirArguments) {
    struct TypeCase {
        uint8_t type;
        const char* line;
        bool accepted;
        Stored stored;
    };
    // The number of arguments must match: type 12 takes three and refuses four. Types 15 and 16
    // read hex, so a b gives 10 and 11; type 18 reads 12 as decimal 12, where the hex type 19
    // would store 18.
    const TypeCase cases[] = {
        {5, "'X 3 4", true, {3, 4, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {5, "'X 3", false, kUntouched},
        {8, "'X ff 10", true, {255, 16, -7, -7, 0xEE, 0xEE, 0xEE, 0xEE}},
        {8, "'X ff", false, kUntouched},
        {11, "'X 1 2", true, {-7, -7, -7, -7, 1, 2, 0xEE, 0xEE}},
        {12, "'X 1 2 3", true, {-7, -7, -7, -7, 1, 2, 3, 0xEE}},
        {12, "'X 1 2 3 4", false, kUntouched},
        {13, "'X 1 2 3 4", true, {-7, -7, -7, -7, 1, 2, 3, 4}},
        {15, "'X a b", true, {-7, -7, -7, -7, 10, 11, 0xEE, 0xEE}},
        {16, "'X a b c", true, {-7, -7, -7, -7, 10, 11, 12, 0xEE}},
        {18, "'X 12", true, {-7, -7, -7, 12, 0xEE, 0xEE, 0xEE, 0xEE}},
        {18, "'X", false, kUntouched},
    };
    const int32_t slot = Staff(0, 0);
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.line);
        Scrub(slot);
        // A writable copy, since a literal must not be changed, and static because the global
        // tokeninput still points at it after the test.
        static char work[64];
        snprintf(work, sizeof work, "%s", c.line);
        tokeninput = work;
        TokenizeCommand();
        EXPECT_EQ(StoreCommandArguments(slot, c.type), c.accepted);
        const Stored got = Read(slot);
        EXPECT_EQ(got.addx, c.stored.addx);
        EXPECT_EQ(got.addy, c.stored.addy);
        EXPECT_EQ(got.tempint, c.stored.tempint);
        EXPECT_EQ(got.id1, c.stored.id1);
        EXPECT_EQ(got.id2, c.stored.id2);
        EXPECT_EQ(got.id3, c.stored.id3);
        EXPECT_EQ(got.id4, c.stored.id4);
        const SlotOutput out = Output(slot);
        EXPECT_EQ(out.messages.empty(), c.accepted);
    }
}

// Blanks around the text are dropped and those inside it kept, so the doubled blank before Doom
// survives. The limit is tested on both sides: 120 characters are stored whole, 121 are refused
// instead of cut, and the text stored before stays.
TEST_F(DispatchTest, TextCommandTakesTheRestOfTheLineUpTo120Characters) {
    const int32_t slot = Staff(0, 0);
    const uint32_t s = static_cast<uint32_t>(slot);
    Say(slot, "'SETI   Sharp Blade of  Doom  ");
    SlotOutput out = Output(slot);
    ASSERT_EQ(out.cursors.size(), 1u);
    EXPECT_EQ(out.cursors[0], 261);
    EXPECT_STREQ(commandtext[s], "Sharp Blade of  Doom");

    const std::string longest(120, 'a');
    Say(slot, "'SETI " + longest);
    EXPECT_EQ(Output(slot).cursors.size(), 1u);
    EXPECT_EQ(std::string(commandtext[s]), longest);

    Say(slot, "'SETI " + std::string(121, 'b'));
    out = Output(slot);
    EXPECT_TRUE(out.cursors.empty()) << "a cut text must not reach the callback";
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "This command takes at most 120 characters of text.");
    EXPECT_EQ(std::string(commandtext[s]), longest);
}

// The line is kept in two forms. words splits at each blank, so the doubled blank yields an empty
// word and a count of three; the tokens skip runs of blanks and count two. The first token is
// upper-cased, while the later one and commandline stay as typed.
TEST_F(DispatchTest, LineWordsTokensAndCopies) {
    const int32_t slot = Staff(0, 0);
    Say(slot, "'wipe  all");
    ASSERT_EQ(commandManager->words.size(), 3u);
    EXPECT_EQ(commandManager->words[0], "'wipe");
    EXPECT_EQ(commandManager->words[1], "");
    EXPECT_EQ(commandManager->words[2], "all");
    EXPECT_EQ(tokencount, 2);
    EXPECT_STREQ(comm[0], "'WIPE");
    EXPECT_STREQ(comm[1], "all");
    EXPECT_STREQ(commandline, "'wipe  all");
    EXPECT_EQ(commandManager->prefixLength, 1);
    EXPECT_EQ(commandManager->RestOfLine(), "all");

    // Speech never hands over more than the buffers hold; a longer line is cut.
    Say(slot, "'ADD " + std::string(600, 'x'));
    EXPECT_EQ(strlen(commandline), kCommandLineMax);
    EXPECT_EQ(commandManager->line.size(), kCommandLineMax);

    // A 41st token is dropped, not written over another.
    std::string many = "'USE";
    // With the command that makes 46 tokens. The first 40 stay, so comm[39] is the argument 39,
    // and reading index 40 gives 0 as for an absent value. The line still runs and sends its
    // cursor.
    for (int i = 1; i <= 45; ++i) {
        many += ' ';
        many += std::to_string(i);
    }
    Say(slot, many);
    EXPECT_EQ(tokencount, 40);
    EXPECT_STREQ(comm[0], "'USE");
    EXPECT_STREQ(comm[39], "39");
    EXPECT_EQ(TokenInt(40), 0);
    EXPECT_EQ(Output(slot).cursors.size(), 1u);
}

TEST_F(DispatchTest, TokenReaders) {
    static char work[] = "  'x 12 0x1F 017 -5 ff zz Mixed";
    tokeninput = work;
    TokenizeCommand();
    ASSERT_EQ(tokencount, 8);
    // TokenInt follows the prefix, so 017 is octal, 8 + 7 = 15, while TokenHex reads it as 0x17,
    // which is 23. ff is 0 to the one and 255 to the other, and zz is 0 to both. Indexes 8 and -1
    // lie outside the tokens and read as 0.
    const struct {
        int32_t n, asInt, asHex;
    } cases[] = {{1, 12, 0x12}, {2, 31, 0x1F}, {3, 15, 0x17}, {4, -5, -5}, {5, 0, 255}, {6, 0, 0}, {8, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TokenInt(c.n), c.asInt) << c.n;
        EXPECT_EQ(TokenHex(c.n), c.asHex) << c.n;
    }
    char out[256];
    // The flag chooses upper case. A missing token returns false and empties the buffer, so the
    // caller does not see the text from before.
    EXPECT_TRUE(TokenString(7, out, true));
    EXPECT_STREQ(out, "MIXED");
    EXPECT_TRUE(TokenString(7, out, false));
    EXPECT_STREQ(out, "Mixed");
    EXPECT_FALSE(TokenString(8, out, false));
    EXPECT_STREQ(out, "");
}

// Three checks decide. Account 0 passes, even for a restricted GM outside the region. Otherwise a
// GM whose gmRegion is set and differs from region is refused, even on rows open to players. After
// that the command's bit in priv3 counts, unless the row is open; being a GM does not make up for
// a missing bit.
TEST_F(DispatchTest, ClearanceMatrix) {
    struct ClearCase {
        const char* who;
        uint8_t priv;
        int32_t account;
        uint8_t gmRegion;
        uint8_t region;
        const char* granted;  // command whose bit is set, or null
        const char* line;
        bool denied;
    };
    // Some commands share one bit, so granting BOLT also opens DELID, and SFX also opens DELTYPE.
    // Moving the bit of one such command changes who may use the other.
    const ClearCase cases[] = {
        {"player without the bit", 0, 5, 0, 0, nullptr, "'NEWZ 5", true},
        {"player with the bit", 0, 5, 0, 0, "NEWZ", "'NEWZ 5", false},
        {"player with another bit", 0, 5, 0, 0, "INCZ", "'NEWZ 5", true},
        {"player, open row", 0, 5, 0, 0, nullptr, "'BOUNTY 100", false},
        {"player, SHOWP", 0, 5, 0, 0, nullptr, "'SHOWP", false},
        {"player, SEND without its bit", 0, 5, 0, 0, nullptr, "'SEND 00", true},
        {"player, SEND with its bit", 0, 5, 0, 0, "SEND", "'SEND 00", false},
        {"GM with every other bit, SEND", 1, 5, 0, 0, nullptr, "'SEND 00", true},
        {"restricted GM outside", 1, 12, 5, 7, "NEWZ", "'NEWZ 5", true},
        {"restricted GM outside, open row", 1, 12, 5, 7, nullptr, "'BOUNTY 100", true},
        {"restricted GM outside, SEND", 1, 12, 5, 7, "SEND", "'SEND 00", true},
        {"restricted GM inside", 1, 12, 5, 5, "NEWZ", "'NEWZ 5", false},
        {"restricted GM inside, open row", 1, 12, 5, 5, nullptr, "'BOUNTY 100", false},
        {"restricted GM outside on account 0", 1, 0, 5, 7, nullptr, "'NEWZ 5", false},
        {"player on account 0", 0, 0, 0, 0, nullptr, "'SEND 00", false},
        {"shared bit: BOLT grants DELID", 0, 5, 0, 0, "BOLT", "'DELID 1", false},
        {"shared bit: SFX grants DELTYPE", 0, 5, 0, 0, "SFX", "'DELTYPE", false},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.who);
        cCharacter* ch = nullptr;
        const int32_t slot = Staff(c.priv, c.account, &ch);
        ch->gmRegion = c.gmRegion;
        ch->region = c.region;
        // Chosen by the row's label, so renaming that row would drop this setup without an error.
        if (std::string(c.who) == "GM with every other bit, SEND") {
            GrantAll(ch);
            // Clears bit 9 alone, leaving 0xFFFFFDFF; this is the bit 'SEND needs, as the denied
            // result shows.
            ch->priv3[6] = static_cast<int32_t>(~(1u << 9));
        }
        if (c.granted) Grant(ch, c.granted);
        Say(slot, c.line);
        const SlotOutput out = Output(slot);
        // SEND let through answers nothing without its selector.
        if (c.denied || std::string(c.line).rfind("'SEND", 0) != 0) {
            ASSERT_FALSE(out.messages.empty());
        }
        if (c.denied) {
            EXPECT_EQ(out.messages.back(), "Access denied.");
        } else {
            for (const std::string& m : out.messages) EXPECT_NE(m, "Access denied.");
        }
    }
}

TEST_F(DispatchTest, HandlersOfTheRowsBuiltHereAndTheStandIns) {
    cCharacter* ch = nullptr;
    const int32_t slot = Staff(0, 0, &ch);
    ch->priv3[0] = 0x12;
    // The cast is needed because 0xFFFFFFFF does not fit a signed 32-bit value; it must print as
    // eight hex digits and not as -1.
    ch->priv3[6] = static_cast<int32_t>(0xFFFFFFFFu);
    Say(slot, "'SHOWP");
    SlotOutput out = Output(slot);
    ASSERT_EQ(out.messages.size(), 7u);
    EXPECT_EQ(out.messages[0], "priv3a : 12 ");
    EXPECT_EQ(out.messages[1], "priv3b : 0 ");
    EXPECT_EQ(out.messages[6], "priv3g : FFFFFFFF ");

    commandEntries.tellTime = nullptr;  // as if the game clock were not built
    for (const char* line : {"'TIME"}) {
        Say(slot, line);
        out = Output(slot);
        ASSERT_EQ(out.messages.size(), 1u) << line;
        EXPECT_EQ(out.messages[0], "That is not available yet.") << line;
        EXPECT_TRUE(out.cursors.empty());
    }

    static int32_t told = -1;
    commandEntries.tellTime = [](int32_t s) { told = s; };
    Say(slot, "'time");
    EXPECT_EQ(told, slot);
    EXPECT_TRUE(Output(slot).messages.empty());

    // A menu row sends the item menu of its number (ADDU: menu 1, id 257).
    ASSERT_TRUE(WriteFileText("items.scp", "SECTION ITEMMENU 1\n{\nTools\n0EED Coins\nADDITEM 5\n}\n"));
    delete scriptSlots[SLOT_ITEMS];
    scriptSlots[SLOT_ITEMS] = new cScript("items.scp", 0);
    Say(slot, "'ADDU");
    out = Output(slot);
    EXPECT_TRUE(out.messages.empty());
    int32_t menus = 0;
    for (const SentPacket& p : out.packets)
        if (p.id == 0x7C && p.U16(7) == 257) ++menus;
    EXPECT_EQ(menus, 1);
    ResetScriptManager();
}

// The flag lives in srvParms, and the notice is read from a second connection that did not type
// the command, which shows that it goes beyond the sender.
TEST_F(DispatchTest, AnnounceCommandsSetTheFlagAndTellEveryone) {
    const int32_t gm = Staff(0, 0);
    const int32_t other = Staff(0, 5);
    Say(gm, "'ANNOUNCEON");
    EXPECT_EQ(srvParms.ANNOUNCE_WORLDSAVES, 1);
    SlotOutput out = Output(other);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "WorldStat Saves will be displayed.");
    Say(gm, "'announceoff");
    EXPECT_EQ(srvParms.ANNOUNCE_WORLDSAVES, 0);
    out = Output(other);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "WorldStat Saves will not be displayed.");
}

// The lookup has to fail before the handler reads the character's fields. The player is told
// nothing; a log entry of kind C records the index instead.
TEST_F(DispatchTest, UnknownCharacterOfTheSlotIsLoggedOnly) {
    const int32_t slot = Staff(0, 0);
    currchar[static_cast<uint32_t>(slot)] = 999999;
    LogCapture log;
    Say(slot, "'SHOWP");
    EXPECT_TRUE(log.Contains('C', "invalid char index <999999>"));
    EXPECT_TRUE(Output(slot).messages.empty());
}

namespace {
std::vector<std::string> qsfCalls;
}

TEST_F(DispatchTest, QsfCommandsHandTheFileNameAsTyped) {
    qsfCalls.clear();
    const int32_t slot = Staff(0, 0);
    commandEntries.qsfLoad = [](const char* name, int32_t depth) {
        qsfCalls.push_back("load " + std::string(name) + " " + std::to_string(depth));
    };
    commandEntries.qsfSave = [](const char* name) { qsfCalls.push_back("save " + std::string(name)); };
    commandEntries.qsfUnload = [](const char* name) { qsfCalls.push_back("unload " + std::string(name)); };
    // The character stands at 100, 100. 100 / 64 is 1, so the block is 256 + 1 + 0xA0 = 417, or
    // 01A1; the A also checks the upper-case, four-digit format.
    commandEntries.qsfBlockAt = [](int32_t x, int32_t y) { return static_cast<uint16_t>(x / 64 * 256 + y / 64 + 0xA0); };
    const struct {
        const char* line;
        const char* message;  // null: no message
    } cases[] = {
        {"'QSFIMPORT 0000ABCD.Town", nullptr},
        {"'qsfexport 0000abcd", nullptr},
        {"'QSFREMOVE 0000ABCD_x", nullptr},
        {"'QSFIMPORT", "Syntax: qsfimport <filename>"},
        {"'QSFEXPORT a b", "Syntax: qsfexport <filename>"},
        {"'QSFREMOVE", "Syntax: qsfremove <filename>"},
        {"'QSFWHERE", "QSF-block is 01A1"},
        {"'QSFWHERE now", "Syntax: qsfwhere"},
    };
    for (const auto& c : cases) {
        Say(slot, c.line);
        const SlotOutput out = Output(slot);
        if (c.message == nullptr) {
            EXPECT_TRUE(out.messages.empty()) << c.line;
        } else {
            ASSERT_EQ(out.messages.size(), 1u) << c.line;
            EXPECT_EQ(out.messages[0], c.message);
        }
    }
    // Three calls for eight lines: the syntax errors reached no entry, and the block lookup is not
    // recorded. The names keep their case, and a typed load starts at depth 0.
    EXPECT_EQ(qsfCalls, (std::vector<std::string>{"load 0000ABCD.Town 0", "save 0000abcd", "unload 0000ABCD_x"}));
}

// Uses the entries as the fixture leaves them, and compares with QsfBlockAt itself in place of a
// fixed number.
TEST_F(DispatchTest, QsfCommandsReachTheQsfFiles) {
    const int32_t slot = Staff(0, 0);
    Say(slot, "'QSFWHERE");
    char expected[40];
    snprintf(expected, sizeof expected, "QSF-block is %4.4X", QsfBlockAt(100, 100));
    SlotOutput out = Output(slot);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], expected);
    // A name that is no QSF name never reaches the file system.
    Say(slot, "'QSFEXPORT ../escape");
    // Looks in the parent and the current directory, so a name with its path part stripped would
    // be noticed too.
    EXPECT_FALSE(FileExists("../escape"));
    EXPECT_FALSE(FileExists("escape"));
}
