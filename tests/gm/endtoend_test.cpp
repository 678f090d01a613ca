// A staff command over a real loopback connection: typed as speech, its
// cursor answered by the client's 0x6C.
#include "core/SrvParms.h"
#include "gm/cmdtable.h"
#include "gm/commands.h"
#include "gm/targeting.h"
#include "net/login_fixture.h"

using testclient::Packet;
using testclient::TargetReplyPacket;

namespace {

// Stand-in for the talk handler: command lines go to the dispatcher.
void CommandSpeech(int32_t slot, const char* text) {
    if (text[0] == srvParms.COMMANDPREFIX) commandManager->Dispatch(slot, text);
}

}  // namespace

class GmEndToEndTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        commandManager = new cCommands();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        laterEntries.handleSpeech = CommandSpeech;
    }
    void TearDown() override {
        delete commandManager;
        commandManager = nullptr;
        LoginTest::TearDown();
    }

    // A system message with the text arrives.
    static bool Hears(testclient::Client& c, const std::string& text) {
        Packet p;
        while (c.Receive(&p)) {
            if (p.id != 0x1C) continue;
            serverstream::Speech s;
            if (serverstream::ReadSpeech(p, &s, nullptr) && s.text == text) return true;
        }
        return false;
    }
};

TEST_F(GmEndToEndTest, GmRepositionsAnItemAndAForgedReplyDoesNothing) {
    cCharacter* gm = StoredChar(1, "Warden");
    gm->priv = 0x01;
    const int32_t row = FindCommandRow("NEWZ");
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
    EXPECT_EQ(cursor.U32(2), 5u);

    LogCapture log;
    // The MAKEGM number instead of the one sent: dropped.
    ASSERT_TRUE(c.Send(testclient::TargetReplyPacket(14, static_cast<uint32_t>(itemSerial), 1501, 1600, 0)));
    Turn();
    item = FindItemBySerial(itemSerial);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pos.z, 0);
    EXPECT_TRUE(log.Contains('W', "not the target number asked for"));

    ASSERT_TRUE(c.Send(testclient::TargetReplyPacket(cursor.U32(2), static_cast<uint32_t>(itemSerial), 1501, 1600, 0)));
    // The client's wait turns the server until the reply is handled.
    for (int i = 0; i < 20; ++i) {
        c.Drain(20);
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
    ASSERT_TRUE(c.Send(testclient::SpeechPacket("'newz 5")));
    EXPECT_TRUE(Hears(c, "Access denied."));
}
