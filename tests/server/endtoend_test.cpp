// A whole session against the real server binary: log in, create a
// character, enter the world, walk, stop the server, start it again and find
// the character where it stopped.
#include <signal.h>

#include <filesystem>

#include "server/testserver.h"
#include "support/support.h"
#include "testclient.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 30000;
constexpr uint32_t kLoopback = 0x7F000001;
constexpr const char* kPassword = "end-to-end-pass";

class EndToEndTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_FALSE(SharedDemoData().empty());
        port_ = FreeLoopbackPort();
        ASSERT_NE(port_, 0);
        world_ = Path("world");
        fs::create_directory(world_);
        ASSERT_TRUE(PrepareWorldDir(world_, port_, SharedDemoData()));
    }

    bool StartServer(cTestServer& server) {
        return server.Start(world_, {std::string("ORVALDE_ADMIN_PASSWORD=") + kPassword}) &&
               server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs);
    }

    // The login connection, the server list, the relay and the game login.
    void LogIn(testclient::Client& client, serverstream::Packet* charList) {
        ASSERT_TRUE(client.AccountLogin(kLoopback, port_, "admin", kPassword)) << client.Error();
        testclient::Relay relay;
        ASSERT_TRUE(client.SelectServer(0, &relay)) << client.Error();
        EXPECT_EQ(relay.address, kLoopback);
        EXPECT_EQ(relay.port, port_);
        ASSERT_TRUE(client.GameLogin(relay, "admin", kPassword, nullptr, charList)) << client.Error();
    }

    static const serverstream::Packet* Find(const std::vector<serverstream::Packet>& packets, uint8_t id) {
        for (const auto& p : packets)
            if (p.id == id) return &p;
        return nullptr;
    }

    uint16_t port_ = 0;
    std::string world_;
};

TEST_F(EndToEndTest, CharacterMadeAndWalkedInOneRunPlaysInTheNextWhereItStopped) {
    testclient::Self where;  // where the character entered the world
    {
        cTestServer server;
        ASSERT_TRUE(StartServer(server)) << server.Output();
        testclient::Client client;
        serverstream::Packet charList;
        LogIn(client, &charList);
        EXPECT_EQ(charList.U8(3), 0) << "a new account has no characters";
        testclient::NewCharacter hero;
        hero.name = "Wanderer";
        ASSERT_TRUE(client.CreateCharacter(hero)) << client.Error();
        const serverstream::Packet* confirm = Find(client.Entered(), 0x1B);
        ASSERT_NE(confirm, nullptr);
        const testclient::Self start = client.Me();
        EXPECT_EQ(confirm->U16(11), start.x);
        // Ten steps east along the town's road, each one acknowledged. A
        // step in a new direction only turns the character.
        for (int step = 0; step < 10; ++step) {
            serverstream::Packet answer;
            ASSERT_TRUE(client.Walk(2, &answer)) << "step " << step << ": " << client.Error();
            EXPECT_EQ(answer.id, 0x22);
        }
        where = start;
        client.Close();

        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
        EXPECT_EQ(server.ExitCode(), 0) << server.Output();
        EXPECT_NE(server.Output().find("Orvalde: Server shutdown complete!"), std::string::npos);
        ASSERT_TRUE(FileExists(world_ + "/orvpcs.wsc"));
        ASSERT_TRUE(FileExists(world_ + "/orvitems.wsc"));
        EXPECT_NE(ReadFileText(world_ + "/orvpcs.wsc").find("Wanderer"), std::string::npos);
    }

    cTestServer again;
    ASSERT_TRUE(StartServer(again)) << again.Output();
    testclient::Client client;
    serverstream::Packet charList;
    LogIn(client, &charList);
    ASSERT_GE(charList.U8(3), 1);
    EXPECT_EQ(charList.Text(4, 30), "Wanderer");
    ASSERT_TRUE(client.PlayCharacter(0, "Wanderer")) << client.Error();
    const serverstream::Packet* confirm = Find(client.Entered(), 0x1B);
    ASSERT_NE(confirm, nullptr);
    // Nine or ten tiles further east: the first request may only have turned it.
    EXPECT_GE(confirm->U16(11), where.x + 9);
    EXPECT_LE(confirm->U16(11), where.x + 10);
    EXPECT_EQ(confirm->U16(13), where.y);
    client.Close();
    ASSERT_TRUE(again.Stop(SIGTERM, kStopTimeoutMs)) << again.Output();
    EXPECT_EQ(again.ExitCode(), 0) << again.Output();
}

}  // namespace
