// A prisoner jailed by a GM stays jailed over a restart of the real server
// binary: his cell stays taken, and the release puts him back where he was
// jailed.
#include <signal.h>

#include <algorithm>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kAdminPassword = "warden-pass-8181";
constexpr const char* kConvictPassword = "convict-pass-2929";
constexpr uint16_t kCell1X = 5276, kCell1Y = 1164;

class JailEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/accounts.adm",
                                  "SECTION ACCOUNT 0\n{\nNAME admin\nPASS " + std::string(kAdminPassword) +
                                      "\n}\n\nSECTION ACCOUNT 1\n{\nNAME convict\nPASS " + kConvictPassword +
                                      "\n}\n\nEOF\n"));
    }
    bool Start(cTestServer& server) {
        return server.Start(world_) && server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs);
    }
    // In the world with a new character, or with the account's first one.
    static bool Enter(testclient::Client& c, uint16_t port, const char* account, const char* password,
                      const char* name, bool create) {
        testclient::Relay relay;
        if (!c.AccountLogin(kLoopback, port, account, password) || !c.SelectServer(0, &relay) ||
            !c.GameLogin(relay, account, password))
            return false;
        if (!create) return c.PlayCharacter(0, name);
        testclient::NewCharacter ch;
        ch.name = name;
        return c.CreateCharacter(ch);
    }
    // A staff command with its cursor answered on the character; the
    // system messages that follow.
    static std::vector<std::string> OnTarget(testclient::Client& gm, const std::string& command, uint32_t serial) {
        std::vector<std::string> texts;
        gm.Drain(50);
        serverstream::Packet cursor;
        if (!gm.Send(testclient::SpeechPacket(command)) || !gm.WaitFor(0x6C, &cursor)) return texts;
        gm.Send(testclient::TargetReplyPacket(cursor.U32(2), serial, 0, 0, 0));
        for (const auto& p : gm.Drain(300)) {
            serverstream::Speech s;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr)) texts.push_back(s.text);
        }
        return texts;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

TEST_F(JailEndToEnd, APrisonerKeepsHisCellAndHisWayBackOverARestart) {
    testclient::Self free;  // where the convict stood when jailed
    {
        cTestServer server;
        ASSERT_TRUE(Start(server)) << server.Output();
        testclient::Client convict, warden;
        ASSERT_TRUE(Enter(convict, port_, "convict", kConvictPassword, "Convict", true)) << convict.Error();
        ASSERT_TRUE(Enter(warden, port_, "admin", kAdminPassword, "Warden", true)) << warden.Error();
        // A few steps away from the start, where the warden stands.
        // The first request only turns him when he faces elsewhere.
        free = convict.Me();
        const int turn = (free.direction & 0x07) == 2 ? 0 : 1;
        for (int step = 0; step < 4; ++step) ASSERT_TRUE(convict.Walk(2)) << convict.Error();
        free.x = static_cast<uint16_t>(free.x + 4 - turn);
        const auto told = OnTarget(warden, "'JAIL", convict.Me().serial);
        EXPECT_TRUE(Has(told, "Player Convict has been jailed in cell 1.")) << ::testing::PrintToString(told);
        convict.Drain(200);
        EXPECT_EQ(convict.Me().x, kCell1X);
        EXPECT_EQ(convict.Me().y, kCell1Y);
        convict.Close();
        warden.Close();
        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
        ASSERT_EQ(server.ExitCode(), 0) << server.Output();
    }

    cTestServer again;
    ASSERT_TRUE(Start(again)) << again.Output();
    testclient::Client convict, warden;
    ASSERT_TRUE(Enter(convict, port_, "convict", kConvictPassword, "Convict", false)) << convict.Error();
    EXPECT_EQ(convict.Me().x, kCell1X) << "still in his cell";
    ASSERT_TRUE(Enter(warden, port_, "admin", kAdminPassword, "Warden", false)) << warden.Error();
    // His cell is still taken: the next prisoner goes to the next one.
    const auto second = OnTarget(warden, "'JAIL", warden.Me().serial);
    EXPECT_TRUE(Has(second, "Player Warden has been jailed in cell 2.")) << ::testing::PrintToString(second);
    const auto released = OnTarget(warden, "'RELEASE", convict.Me().serial);
    EXPECT_TRUE(Has(released, "Player Convict released.")) << ::testing::PrintToString(released);
    convict.Drain(200);
    EXPECT_EQ(convict.Me().x, free.x) << "back where he was jailed";
    EXPECT_EQ(convict.Me().y, free.y);
    EXPECT_EQ(convict.Me().z, free.z);
    convict.Close();
    warden.Close();
    ASSERT_TRUE(again.Stop(SIGTERM, kStopTimeoutMs)) << again.Output();
    EXPECT_EQ(again.ExitCode(), 0) << again.Output();
}

}  // namespace
