// Gump replies nobody asked for, sent by a ghost to the real server binary
// with the shipped gumps: none opens a gump, none brings him back to life;
// the paperdoll's virtue button still shows the virtues.
#include <signal.h>

#include <algorithm>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kPassword = "ghost-pass-3737";

class GumpReplyEndToEnd : public BinaryServerTest {
protected:
    // The system messages and gump types among what arrives until it goes quiet.
    struct Heard {
        std::vector<std::string> texts;
        std::vector<uint32_t> gumps;
        bool deathScreen = false;
    };
    static Heard Listen(testclient::Client& c, uint32_t quietMs = 300) {
        Heard h;
        for (const auto& p : c.Drain(quietMs)) {
            serverstream::Speech s;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr)) h.texts.push_back(s.text);
            if (p.id == 0xB0) h.gumps.push_back(p.U32(7));
            if (p.id == 0x2C) h.deathScreen = true;
        }
        return h;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The staff command's cursor answered on the character itself.
    static Heard OnSelf(testclient::Client& c, const std::string& command) {
        c.Drain(50);
        serverstream::Packet cursor;
        if (!c.Send(testclient::SpeechPacket(command)) || !c.WaitFor(0x6C, &cursor)) return {};
        c.Send(testclient::TargetReplyPacket(cursor.U32(2), c.Me().serial, c.Me().x, c.Me().y, c.Me().z));
        return Listen(c);
    }
};

TEST_F(GumpReplyEndToEnd, AGhostsForgedRepliesOpenNothing) {
    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
    testclient::Client ghost;
    ASSERT_TRUE(EnterAsNew(ghost, "admin", kPassword, "Ghost")) << ghost.Error();
    const uint32_t me = ghost.Me().serial;
    // Staff are born invulnerable.
    OnSelf(ghost, "'NOINVUL");
    ASSERT_TRUE(OnSelf(ghost, "'KILL").deathScreen) << "he is dead";

    struct Forged {
        const char* what;
        uint32_t serial, type, button;
    } forged[] = {
        {"virtue type chaining to the resurrection gump", me, 461, 10007},
        {"virtue type chaining to the logout gump", me, 461, 10006},
        {"virtue type chaining to the hair dye gump", me, 461, 10009},
        {"the resurrection gump never sent", 1, 3, 1},
        {"a script gump chaining to the resurrection gump", 1, 18, 10007},
    };
    for (const Forged& f : forged) {
        ASSERT_TRUE(ghost.Send(testclient::GumpReplyPacket(f.serial, f.type, f.button))) << f.what;
        const Heard h = Listen(ghost);
        EXPECT_TRUE(h.gumps.empty()) << f.what;
        EXPECT_FALSE(Has(h.texts, "You have been resurrected.")) << f.what;
    }
    EXPECT_TRUE(Has(OnSelf(ghost, "'KILL").texts, "That player is already dead."));

    ASSERT_TRUE(ghost.Send(testclient::GumpReplyPacket(me, 461, 1)));
    EXPECT_EQ(Listen(ghost).gumps, std::vector<uint32_t>{10014u}) << "the virtue overview";
    EXPECT_FALSE(FilesContaining(world_, "packet 0xb1 from slot").empty()) << "the drop is logged";

    ghost.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

}  // namespace
