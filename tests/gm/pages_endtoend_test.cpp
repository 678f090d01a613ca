// A help page over real loopback connections: the GM's client hears the
// page, and his NEXT carries him to the caller.
#include "core/SrvParms.h"
#include "gm/commands.h"
#include "gm/pages.h"
#include "net/drawing.h"
#include "net/login_fixture.h"
#include "world/pointer.h"

using testclient::Packet;

namespace {

// Passes on just the lines that begin with the command prefix and drops ordinary speech, so a
// command sent by a client reaches the dispatcher the way a typed one does.
void CommandSpeech(int32_t slot, const char* text) {
    if (text[0] == srvParms.COMMANDPREFIX) commandManager->Dispatch(slot, text);
}

}  // namespace

class PageEndToEndTest : public LoginTest {
protected:
    // The base setup runs first, then the globals this test needs are added on top. The speech
    // hook relies on commandManager, so that exists before any client can speak.
    void SetUp() override {
        LoginTest::SetUp();
        commandManager = new cCommands();
        InstallDrawingHooks();
        InitPageQueues();
        laterEntries.handleSpeech = CommandSpeech;
    }
    void TearDown() override {
        delete commandManager;
        commandManager = nullptr;
        LoginTest::TearDown();
    }

    // Reads and throws away packets until the text turns up, so anything before the match is lost.
    // Lines expected on one client must be asked for in the order they arrive.
    static bool Hears(testclient::Client& c, const std::string& text) {
        Packet p;
        while (c.Receive(&p)) {
            if (p.id != 0x1C) continue;
            serverstream::Speech s;
            if (serverstream::ReadSpeech(p, &s, nullptr) && s.text == text) return true;
        }
        return false;
    }

    // The slot table holds character indices and not serials, so the character is looked up first.
    // An unknown serial skips the loop and gives -1.
    static int32_t SlotOf(int32_t serial) {
        const cCharacter* ch = FindCharBySerial(serial);
        for (int32_t s = 0; ch != nullptr && s < now; ++s)
            if (currchar[static_cast<uint32_t>(s)] == ch->GetIndex()) return s;
        return -1;
    }
};

TEST_F(PageEndToEndTest, GmHearsThePageAndNextCarriesHimToTheCaller) {
    const int32_t gmSerial = StoredChar(0, "Warden", 1500, 1600)->serial;
    const int32_t callerSerial = StoredChar(1, "Ann", 1530, 1620)->serial;

    testclient::Client& gm = NewClient();
    ASSERT_TRUE(AtCharList(gm, "admin", "adminpw"));
    ASSERT_TRUE(gm.PlayCharacter(0)) << gm.Error();
    testclient::Client& caller = NewClient();
    ASSERT_TRUE(AtCharList(caller, "alice", "secret"));
    ASSERT_TRUE(caller.PlayCharacter(0)) << caller.Error();
    gm.Drain(20);

    const int32_t slot = SlotOf(callerSerial);
    ASSERT_GE(slot, 0);
    cCommands::GMPage(slot, "Stuck in a tree");
    const uint32_t s = static_cast<uint32_t>(callerSerial);
    char notice[96];
    // The serial is printed byte by byte in hex without padding, high byte first: 0x00000102 would
    // read "0 0 1 2".
    snprintf(notice, sizeof notice, "Page from Ann [%x %x %x %x]: Stuck in a tree", s >> 24, s >> 16 & 0xFF,
             s >> 8 & 0xFF, s & 0xFF);
    EXPECT_TRUE(Hears(gm, notice));
    EXPECT_TRUE(Hears(caller, "Available Game Masters have been notified of your request."));

    ASSERT_TRUE(gm.Send(testclient::SpeechPacket("'NEXT")));
    EXPECT_TRUE(Hears(gm, "Transporting to next call: Ann"));
    // The move may arrive after the text, so the client is drained up to 20 times and stops as
    // soon as the new x is seen.
    for (int i = 0; i < 20 && gm.Me().x != 1530; ++i) gm.Drain(20);
    EXPECT_EQ(gm.Me().x, 1530);
    EXPECT_EQ(gm.Me().y, 1620);
    // The character is looked up again by serial. The page was the first in a fresh queue, so the
    // call number is slot 1.
    EXPECT_EQ(FindCharBySerial(gmSerial)->currentCall, 1);
}
