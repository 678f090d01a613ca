// The shared fixture's server when another process already listens on the
// port it was given: the start moves to a fresh port, the fixture's port
// follows, players are sent on to it, and the world keeps it for the next
// start.
#include <signal.h>
#include <unistd.h>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kPassword = "taken-port-pass";

class TakenPortTest : public BinaryServerTest {
protected:
    void SetUp() override {
        BinaryServerTest::SetUp();
        if (HasFatalFailure()) return;
        taken_ = port_;
        held_ = ListenOnLoopback(taken_);
        ASSERT_GE(held_, 0);
    }
    void TearDown() override {
        if (held_ >= 0) close(held_);
        BinaryServerTest::TearDown();
    }

    uint16_t taken_ = 0;
    int held_ = -1;
};

TEST_F(TakenPortTest, TheStartMovesToAnotherPortThatPlayersAreSentTo) {
    {
        cTestServer server;
        ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
        EXPECT_NE(server.Output().find("ERROR: Unable to bind socket"), std::string::npos) << server.Output();
        ASSERT_NE(port_, taken_);
        EXPECT_EQ(server.Port(), port_);
        EXPECT_EQ(WorldPort(world_), port_);

        testclient::Client client;
        ASSERT_TRUE(client.AccountLogin(kLoopback, port_, "admin", kPassword)) << client.Error();
        testclient::Relay relay;
        ASSERT_TRUE(client.SelectServer(0, &relay)) << client.Error();
        EXPECT_EQ(relay.port, port_);
        ASSERT_TRUE(client.GameLogin(relay, "admin", kPassword)) << client.Error();
        testclient::NewCharacter hero;
        hero.name = "Mover";
        ASSERT_TRUE(client.CreateCharacter(hero)) << client.Error();
        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
        EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    }
    // The settings the server wrote back keep the new port; the next start
    // takes it at once while the old one is still busy.
    const uint16_t moved = port_;
    EXPECT_EQ(WorldPort(world_), moved);
    cTestServer again;
    ASSERT_TRUE(StartServer(again, kPassword)) << again.Output();
    EXPECT_EQ(port_, moved);
    EXPECT_EQ(again.Output().find("Unable to bind socket"), std::string::npos) << again.Output();
    testclient::Client client;
    ASSERT_TRUE(EnterAgain(client, "admin", kPassword, "Mover")) << client.Error();
    ASSERT_TRUE(again.Stop(SIGTERM, kStopTimeoutMs)) << again.Output();
}

}  // namespace
