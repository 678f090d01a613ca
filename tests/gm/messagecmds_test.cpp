// Staff messages to one slot, to all and to staff only; the posting mode;
// the raw-packet tool with its selector and its file rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "core/SrvParms.h"
#include "gm/gm_fixture.h"
#include "gm/messagecmds.h"

// Checks who receives staff messages, how the posting mode is kept and when raw bytes go out.
// Several characters are put on slots of their own, the game master says a command through Say,
// and Output is read for every slot concerned, since silence on the wrong slot matters as much as
// the text on the right one. The raw-packet tests also depend on a selector in the global server
// parameters, which they set before the command is spoken.
class MessageTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        slot_ = Staff(0x01, 0, &gm_);
        Name(gm_, "Warden");
    }
    // Clearing the whole field and copying at most size - 1 characters keeps the name terminated,
    // even when it is cut.
    static void Name(cCharacter* c, const char* name) {
        memset(c->name, 0, sizeof c->name);
        strncpy(c->name, name, sizeof c->name - 1);
    }
    // Keeps just the 0x1C packets that parse as speech, so a count of one also means that the
    // packet was well formed.
    static std::vector<serverstream::Speech> Speeches(const SlotOutput& out) {
        std::vector<serverstream::Speech> said;
        for (const SentPacket& p : out.packets) {
            serverstream::Speech s;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr)) said.push_back(s);
        }
        return said;
    }
    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

TEST_F(MessageTest, Tell) {
    cCharacter* pip = nullptr;
    const int32_t one = Playing(100, 100, 2, &pip);
    Name(pip, "Pip");
    cCharacter* cal = nullptr;
    const int32_t two = Playing(100, 100, 2, &cal);
    Name(cal, "Cal");
    const int32_t idle = Open(true);
    // The line "'TELL 2 hi" below has the slot number written into it, so the test stops here if
    // Cal did not land on slot 2.
    ASSERT_EQ(two, 2);

    Say(slot_, "'TELL -1 all  of you ");
    for (int32_t s : {slot_, one, two}) {
        const SlotOutput out = Output(s);
        ASSERT_EQ(out.messages.size(), 1u) << s;
        // The double space shows that the text is taken as typed and not joined again from
        // separate words.
        EXPECT_NE(out.messages[0].find("all  of you"), std::string::npos) << out.messages[0];
    }

    Say(slot_, "'TELL 2 hi");
    EXPECT_EQ(Output(two).messages, std::vector<std::string>{"GM tells Warden: hi"});
    EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{"GM tells Warden: hi"});
    EXPECT_TRUE(Output(one).messages.empty());

    // Not a number, past the connections, connected but not playing, too few words.
    for (const std::string& l : {std::string("'TELL x hi"), std::string("'TELL 200 hi"),
                                 "'TELL " + std::to_string(idle) + " hi", std::string("'TELL 1")}) {
        Say(slot_, l);
        // All four slots are read each time, which catches a message sent to the wrong player and
        // also empties them for the next line.
        for (int32_t s : {slot_, one, two, idle}) EXPECT_TRUE(Output(s).packets.empty()) << l << " " << s;
    }
}

TEST_F(MessageTest, SysmAndGyAlone) {
    for (const char* l : {"'SYSM hello", "'GY hello"}) {
        Say(slot_, l);
        EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{"There are no other users connected."}) << l;
    }
    cCharacter* pip = nullptr;
    const int32_t one = Playing(100, 100, 2, &pip);
    Say(slot_, "'SYSM");
    // With a listener present but no text, nothing is sent, and no error mentioning strlen may be
    // logged.
    EXPECT_TRUE(Output(one).packets.empty());
    EXPECT_FALSE(Logged('E', "strlen"));
    Say(slot_, "'SYSM " + std::string(200, 'a'));
    // The 200 letters are cut to 120 in the slot's command text, and the listener gets the same
    // 120.
    EXPECT_EQ(commandtext[static_cast<uint32_t>(slot_)], std::string(120, 'a'));
    const SlotOutput heard = Output(one);
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0], std::string(120, 'a'));
}

// A listener needs priv bit 0x01 and then one of three things: gmRegion 0, a region equal to
// gmRegion, or account 0. The last two rows differ in the account alone, 5 against 0, and that
// turns silence into hearing.
TEST_F(MessageTest, GyReachesOnlyThoseWithGmRights) {
    struct Listener {
        uint8_t priv;
        int32_t account;
        uint8_t gmRegion, region;
        bool hears;
    } listeners[] = {
        {0x00, 5, 0, 0, false},  // a player
        {0x01, 5, 0, 3, true},   // an unrestricted GM
        {0x01, 5, 4, 4, true},   // restricted, at home
        {0x01, 5, 4, 3, false},  // restricted, elsewhere
        {0x01, 0, 4, 3, true},   // restricted, elsewhere, account 0
    };
    std::vector<int32_t> slots;
    for (const Listener& l : listeners) {
        cCharacter* c = nullptr;
        slots.push_back(Staff(l.priv, l.account, &c));
        c->gmRegion = l.gmRegion;
        c->region = l.region;
    }
    gm_->SetBody(0x190);
    gm_->font = 3;
    // The speech takes its look from the caller's own input buffer: bytes 4 and 5 give the colour
    // 0x0035, and byte 6 becomes the high byte of the font. With the character's font 3 as the low
    // byte that makes 0x0103. They must be in place before the command is spoken.
    uint8_t* heard = buffer[static_cast<uint32_t>(slot_)].Data();
    heard[4] = 0x00;
    heard[5] = 0x35;
    heard[6] = 0x01;
    Say(slot_, "'GY meet at the gate");
    const std::string text = "(GM ONLY): meet at the gate";
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        const SlotOutput out = Output(slots[i]);
        const std::vector<serverstream::Speech> said = Speeches(out);
        if (!listeners[i].hears) {
            EXPECT_TRUE(out.packets.empty());
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        // The 45 are 44 bytes of fixed fields, including a 30-byte name, and the closing zero.
        // This text has 27 characters, so the packet is 72 bytes long.
        EXPECT_EQ(out.packets[0].Size(), text.size() + 45);
        EXPECT_EQ(said[0].serial, static_cast<uint32_t>(gm_->serial));
        EXPECT_EQ(said[0].model, 0x190);
        EXPECT_EQ(said[0].type, 1);
        EXPECT_EQ(said[0].colour, 0x0035);
        EXPECT_EQ(said[0].font, 0x0103);
        EXPECT_EQ(said[0].name, "Warden");
        EXPECT_EQ(said[0].text, text);
        EXPECT_TRUE(said[0].terminated);
    }
    EXPECT_EQ(Speeches(Output(slot_)).size(), 1u);  // the caller is staff too
}

TEST_F(MessageTest, PostingModes) {
    // A kind outside the known three is repaired by merely asking for it: the answer names the
    // fallback, and the field is 0 afterwards.
    gm_->postingKind = 7;
    Say(slot_, "'POST");
    EXPECT_EQ(Output(slot_).messages,
              std::vector<std::string>{"You are currently posting an unknown message type. Setting to normal [LOCAL]."});
    EXPECT_EQ(gm_->postingKind, 0);
    struct Step {
        const char* line;
        const char* answer;
        const char* post;
    } steps[] = {
        {"'GPOST", "Now posting GLOBAL messages.", "a message to all boards in the world [GLOBAL]."},
        {"'RPOST", "Now posting REGIONAL messages.", "a message to all boards in this area [REGIONAL]."},
        {"'LPOST", "Now posting LOCAL messages.", "a message to a single board [LOCAL]."},
    };
    for (const Step& s : steps) {
        Say(slot_, s.line);
        EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{s.answer});
        // Asking again with POST proves that the mode was stored and not just announced.
        Say(slot_, "'POST");
        EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{std::string("You are currently posting ") + s.post});
    }
}

// The words after SEND are the selector, the mode and then the packet bytes, all in hex. In "2A 1
// 22 05 00" the packet is the three bytes 22 05 00. Dropping the last byte breaks the length that
// packet 0x22 has, and 105 does not fit in a byte, so both are refused.
TEST_F(MessageTest, SendNeedsItsSelectorAndKeepsToTheBuildersRules) {
    struct Case {
        const char* what;
        int32_t selector;
        // With the selector at -1, typing FF must not match, as it would if -1 were cut to a
        // single byte.
        const char* line;
        bool sent;
    } cases[] = {
        {"selector unset", srvParms.SENDSELECTOR, "'SEND 2A 1 22 05 00", false},
        {"selector unset, FF typed", -1, "'SEND FF 1 22 05 00", false},
        {"wrong selector", 0x2A, "'SEND 2B 1 22 05 00", false},
        {"right selector", 0x2A, "'SEND 2A 1 22 05 00", true},
        {"right selector, lower case", 0x2A, "'SEND 2a 1 22 05 00", true},
        {"a byte past FF", 0x2A, "'SEND 2A 1 22 105 00", false},
        {"not the client's length", 0x2A, "'SEND 2A 1 22 05", false},
        {"not a client packet", 0x2A, "'SEND 2A 1 02 05 00", false},
        {"too few words", 0x2A, "'SEND 2A", false},
        {"another mode", 0x2A, "'SEND 2A 3 22 05 00", false},
    };
    ASSERT_EQ(srvParms.SENDSELECTOR, -1);  // off unless configured
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        srvParms.SENDSELECTOR = c.selector;
        Say(slot_, c.line);
        const SlotOutput out = Output(slot_);
        if (!c.sent) {
            EXPECT_TRUE(out.packets.empty());
            continue;
        }
        // The raw bytes come first and the confirmation follows as a packet of its own, hence two.
        ASSERT_EQ(out.packets.size(), 2u);
        EXPECT_EQ(out.packets[0].bytes, (Bytes{0x22, 0x05, 0x00}));
        EXPECT_EQ(out.messages, std::vector<std::string>{"Mode1: Raw data send to client"});
    }
}

TEST_F(MessageTest, SendFileModeReadsOnlyPlainFilesHere) {
    srvParms.SENDSELECTOR = 0x2A;
    std::string numbers;
    for (int i = 0; i < 21; ++i) numbers += std::to_string(i % 10) + " ";
    // The file mixes good and bad words: 1, ff and 10 are hex bytes, while zz and a:b are skipped.
    // With the 21 digits after them that makes 24 bytes.
    ASSERT_TRUE(WriteFileText("dump.txt", "1 zz ff\ta:b\n10 " + numbers));
    ASSERT_EQ(mkdir("sub", 0700), 0);
    // This file exists and is readable, so its refusal below comes from the slash in the name and
    // not from a missing file.
    ASSERT_TRUE(WriteFileText("sub/x", "1 2 3"));
    // Opening a pipe for reading normally blocks until someone writes, so a command that simply
    // opened it would hang the test.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    struct Case {
        const char* name;
        bool printed;
    } cases[] = {{"dump.txt", true}, {"../x", false}, {"sub/x", false}, {"pipe", false},
                 {"folder", false},  {"missing", false}, {".hidden", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        Say(slot_, std::string("'SEND 2A 2 ") + c.name);
        // Mode 2 prints to the server console; the client gets no packet, whether or not the file
        // is accepted.
        EXPECT_TRUE(Output(slot_).packets.empty());
        if (!c.printed) {
            EXPECT_EQ(console.Text(), "");
            continue;
        }
        std::string want = "\n01 ff 10 ";
        for (int i = 0; i < 21; ++i) {
            want += "0" + std::to_string(i % 10) + " ";
            // Three bytes precede the digits, so i == 16 is the twentieth byte and ends the first
            // line; the other four, 07 08 09 00, go on the second.
            if (i == 16) want += "\n";  // twenty bytes on the first line
        }
        EXPECT_EQ(console.Text(), want + "\n");
    }
}
