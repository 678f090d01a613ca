// A staff command over a real loopback connection: typed as speech, its
// cursor answered by the client's 0x6C.
#include <algorithm>

#include "core/SrvParms.h"
#include "core/worldtables.h"
#include "gm/cmdtable.h"
#include "gm/commands.h"
#include "gm/privtargets.h"
#include "gm/targeting.h"
#include "net/drawing.h"
#include "net/login_fixture.h"

using testclient::Packet;
using testclient::TargetReplyPacket;

namespace {

// Stand-in for the talk handler: command lines go to the dispatcher.
void CommandSpeech(int32_t slot, const char* text) {
    // Only lines that begin with the command prefix go on, prefix included; other speech is
    // dropped here.
    if (text[0] == srvParms.COMMANDPREFIX) commandManager->Dispatch(slot, text);
}

}  // namespace

// Runs whole command exchanges through a login, typed speech, the dispatcher and, where a command
// asks for one, a target cursor. Clients and server share the test's thread, so a client's wait is
// what lets the server work. Tests therefore wait on a client before looking at world state, and
// look characters and items up again by serial.
class GmEndToEndTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        commandManager = new cCommands();
        // Callbacks are cleared first and installed after; the other way round the handlers would
        // be wiped.
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallPrivTargets();
        laterEntries.handleSpeech = CommandSpeech;
    }
    void TearDown() override {
        // The rights table is global and one test writes to it, so it is zeroed for the tests that
        // follow.
        for (uint32_t i = 0; i < 256; ++i)
            for (uint32_t w = 0; w < 7; ++w) metagm[i][w] = 0;
        delete commandManager;
        commandManager = nullptr;
        LoginTest::TearDown();
    }

    // A system message with the text arrives.
    static bool Hears(testclient::Client& c, const std::string& text) {
        Packet p;
        // Messages before the match are consumed and cannot be checked afterwards. The result is
        // false once nothing more arrives.
        while (c.Receive(&p)) {
            if (p.id != 0x1C) continue;
            serverstream::Speech s;
            if (serverstream::ReadSpeech(p, &s, nullptr) && s.text == text) return true;
        }
        return false;
    }

    static void Grant(cCharacter* ch, const char* command) {
        const CommandTableEntry& e = commandTable[FindCommandRow(command)];
        // Adds the command's bit to the rights already held. The name must be in the command
        // table, as the row is used unchecked.
        ch->priv3[e.word] |= static_cast<int32_t>(1u << e.bit);
    }

    // Answers the next cursor on the object with the serial.
    static bool Target(testclient::Client& c, int32_t serial) {
        Packet cursor;
        if (!c.WaitFor(0x6C, &cursor)) return false;
        // Echoes the target number from bytes 2 to 5 of the cursor, since a reply with another
        // number is dropped. The position is fixed; callers pick by serial.
        return c.Send(TargetReplyPacket(cursor.U32(2), static_cast<uint32_t>(serial), 1500, 1600, 0));
    }

    // Every system message that arrives until the connection goes quiet.
    static std::vector<std::string> Messages(testclient::Client& c) {
        std::vector<std::string> texts;
        for (const Packet& p : c.Drain(100)) {
            serverstream::Speech s;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr)) texts.push_back(s.text);
        }
        return texts;
    }
};

TEST_F(GmEndToEndTest, GmRepositionsAnItemAndAForgedReplyDoesNothing) {
    cCharacter* gm = StoredChar(1, "Warden");
    gm->priv = 0x01;
    const int32_t row = FindCommandRow("NEWZ");
    // Assigned, not added: NEWZ is the only right in this word.
    gm->priv3[commandTable[row].word] = static_cast<int32_t>(1u << commandTable[row].bit);
    cWorldItem* item = itemManager->NewItem(true);
    item->SetContSerial(-1);
    item->MoveTo(1501, 1600, 0);
    // Entering the world makes items and may move the tables: kept by serial.
    const int32_t itemSerial = item->serial;
    const int32_t gmSerial = gm->serial;

    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret"));
    ASSERT_TRUE(c.PlayCharacter(0)) << c.Error();
    ASSERT_TRUE(c.Send(testclient::SpeechPacket("'NEWZ 5")));
    Packet cursor;
    ASSERT_TRUE(c.WaitFor(0x6C, &cursor)) << c.Error();
    // This 5 is the target number of the cursor, not the height typed; the height is checked at
    // the end through pos.z.
    EXPECT_EQ(cursor.U32(2), 5u);

    // Started just before the forged reply, so the warning found below belongs to it.
    LogCapture log;
    // The MAKEGM number instead of the one sent: dropped.
    ASSERT_TRUE(c.Send(testclient::TargetReplyPacket(14, static_cast<uint32_t>(itemSerial), 1501, 1600, 0)));
    Turn();
    // Looked up again because the tables may have moved since the item was made.
    item = FindItemBySerial(itemSerial);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pos.z, 0);
    EXPECT_TRUE(log.Contains('W', "not the target number asked for"));

    // The forged reply left the cursor pending, so the number really sent is still accepted.
    ASSERT_TRUE(c.Send(testclient::TargetReplyPacket(cursor.U32(2), static_cast<uint32_t>(itemSerial), 1501, 1600, 0)));
    // The client's wait turns the server until the reply is handled.
    for (int i = 0; i < 20; ++i) {
        c.Drain(20);
        // The last target is recorded when the reply is handled, which ends the wait early; after
        // 20 rounds the checks below decide.
        if (FindCharBySerial(gmSerial)->lastTargetSerial == itemSerial) break;
    }
    item = FindItemBySerial(itemSerial);
    EXPECT_EQ(item->pos.z, 5);
    EXPECT_EQ(FindCharBySerial(gmSerial)->lastTargetSerial, itemSerial);
}

TEST_F(GmEndToEndTest, PlayerIsDenied) {
    StoredChar(1, "Farmer");
    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret"));
    ASSERT_TRUE(c.PlayCharacter(0)) << c.Error();
    // Typed in lower case by a character given no rights; the denial comes at once, with no cursor
    // to answer.
    ASSERT_TRUE(c.Send(testclient::SpeechPacket("'newz 5")));
    EXPECT_TRUE(Hears(c, "Access denied."));
}

TEST_F(GmEndToEndTest, CounselorCannotGrantHimselfMoreThanHeHolds) {
    cCharacter* cns = StoredChar(1, "Counselor Cal");
    cns->priv = 0xB6;
    cns->priv2 = 0x8D;
    // He may use SETPRIV3 but lacks MAKEGM, so the command itself runs and the refusal concerns
    // the right he tries to hand out.
    Grant(cns, "SETPRIV3");
    const int32_t serial = cns->serial;
    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret"));
    ASSERT_TRUE(c.PlayCharacter(0)) << c.Error();
    ASSERT_TRUE(c.Send(testclient::SpeechPacket("'SETPRIV3 + MAKEGM")));
    // He targets himself, so the serial is his own.
    ASSERT_TRUE(Target(c, serial)) << c.Error();
    EXPECT_TRUE(Hears(c, "You cannot grant rights you do not have."));
    const CommandTableEntry& e = commandTable[FindCommandRow("MAKEGM")];
    // The shift binds tighter than the mask, so this reads the single MAKEGM bit. The cast to
    // unsigned keeps a set top bit from being spread by the shift.
    EXPECT_EQ(static_cast<uint32_t>(FindCharBySerial(serial)->priv3[e.word]) >> e.bit & 1u, 0u);
}

TEST_F(GmEndToEndTest, GmMakesAPlayerCounselorWhoseNextCommandPasses) {
    const CommandTableEntry& cq = commandTable[FindCommandRow("CQ")];
    // Row 1 holds the rights a new counselor receives; with only CQ in it, the player's second try
    // depends on the promotion.
    metagm[1][cq.word] = static_cast<int32_t>(1u << cq.bit);
    cCharacter* admin = StoredChar(0, "Warden");
    Grant(admin, "MAKECNS");
    const int32_t playerSerial = StoredChar(1, "Pip", 1501, 1600)->serial;

    testclient::Client& p = NewClient();
    ASSERT_TRUE(AtCharList(p, "alice", "secret"));
    ASSERT_TRUE(p.PlayCharacter(0)) << p.Error();
    // Denied before the promotion, which shows that the right did not come from elsewhere.
    ASSERT_TRUE(p.Send(testclient::SpeechPacket("'CQ")));
    EXPECT_TRUE(Hears(p, "Access denied."));

    testclient::Client& g = NewClient();
    ASSERT_TRUE(AtCharList(g, "admin", "adminpw"));
    ASSERT_TRUE(g.PlayCharacter(0)) << g.Error();
    ASSERT_TRUE(g.Send(testclient::SpeechPacket("'MAKECNS")));
    ASSERT_TRUE(Target(g, playerSerial)) << g.Error();
    // Keeps the server turning until the promotion shows in priv, at most 20 rounds.
    for (int i = 0; i < 20 && FindCharBySerial(playerSerial)->priv != 0xB6; ++i) g.Drain(20);
    EXPECT_EQ(FindCharBySerial(playerSerial)->priv, 0xB6);
    EXPECT_EQ(std::string(FindCharBySerial(playerSerial)->name), "Counselor Pip");

    // Empties the player's queue so that only answers to the second CQ are judged.
    Messages(p);
    ASSERT_TRUE(p.Send(testclient::SpeechPacket("'CQ")));
    const std::vector<std::string> told = Messages(p);
    // Without this check, silence would pass as not being denied.
    EXPECT_FALSE(told.empty());
    EXPECT_EQ(std::find(told.begin(), told.end(), "Access denied."), told.end());
}

TEST_F(GmEndToEndTest, GmTypesGoAndHisClientIsMoved) {
    InstallDrawingHooks();  // moves redraw, as at start-up
    cCharacter* gm = StoredChar(1, "Warden");
    gm->priv = 0x01;
    Grant(gm, "GO");
    const int32_t serial = gm->serial;
    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret"));
    ASSERT_TRUE(c.PlayCharacter(0)) << c.Error();
    // Discards the packets from entering the world, so the wait below starts with the move.
    c.Drain(50);
    ASSERT_TRUE(c.Send(testclient::SpeechPacket("'GO 1510 1620 0")));
    bool moved = false;
    Packet p;
    // Skips 0x20 packets for other characters or positions. The serial is at byte 1, x at 11 and y
    // at 13; the loop ends at the match, after 20 packets or when none comes.
    for (int i = 0; i < 20 && !moved && c.WaitFor(0x20, &p); ++i)
        moved = p.U32(1) == static_cast<uint32_t>(serial) && p.U16(11) == 1510 && p.U16(13) == 1620;
    EXPECT_TRUE(moved) << c.Error();
    EXPECT_EQ(FindCharBySerial(serial)->pos.x, 1510);
    EXPECT_EQ(FindCharBySerial(serial)->pos.y, 1620);
}

TEST_F(GmEndToEndTest, WhoListsBothPlayers) {
    StoredChar(1, "Pip");
    StoredChar(0, "Warden", 1501, 1600);
    // Pip enters first and so takes slot 0, which fixes the order and the numbers in the list
    // below.
    testclient::Client& p = NewClient();
    ASSERT_TRUE(AtCharList(p, "alice", "secret"));
    ASSERT_TRUE(p.PlayCharacter(0)) << p.Error();
    testclient::Client& g = NewClient();
    ASSERT_TRUE(AtCharList(g, "admin", "adminpw"));
    ASSERT_TRUE(g.PlayCharacter(0)) << g.Error();
    g.Drain(50);
    ASSERT_TRUE(g.Send(testclient::SpeechPacket("'WHO")));
    std::vector<std::string> heard;
    // The list may arrive in several batches, so they are joined until the closing line is seen.
    for (int i = 0; i < 20 && std::find(heard.begin(), heard.end(), "End of userlist") == heard.end(); ++i) {
        const std::vector<std::string> more = Messages(g);
        heard.insert(heard.end(), more.begin(), more.end());
    }
    const auto at = std::find(heard.begin(), heard.end(), "Current Users in the World:");
    ASSERT_NE(at, heard.end());
    // Covers at[1] to at[4], which are read without further checks.
    ASSERT_GE(heard.end() - at, 5);
    // rfind from position 0 tests for a prefix; what follows the bracket is left open.
    EXPECT_EQ(at[1].rfind("0) Pip [", 0), 0u) << at[1];
    EXPECT_EQ(at[2].rfind("1) Warden [", 0), 0u) << at[2];
    EXPECT_EQ(at[3], "Total Users Online: 2\n");
    EXPECT_EQ(at[4], "End of userlist");
}
