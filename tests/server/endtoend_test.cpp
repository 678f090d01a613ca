// A whole session against the real server binary: log in, create a
// character, enter the world, walk, stop the server, start it again and find
// the character where it stopped; take things out of the backpack, drop them
// on the ground and put them back.
#include <signal.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kPassword = "end-to-end-pass";

class EndToEndTest : public BinaryServerTest {
protected:
    bool StartServer(cTestServer& server) { return BinaryServerTest::StartServer(server, kPassword); }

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

    // A world item 0x1A of the serial among the packets (its serial follows
    // the length; the high bit says an amount follows).
    static bool SawOnGround(const std::vector<serverstream::Packet>& packets, uint32_t serial) {
        for (const auto& p : packets)
            if (p.id == 0x1A && p.Has(3, 4) && (p.U32(3) & 0x7FFFFFFF) == serial) return true;
        return false;
    }
};

TEST_F(EndToEndTest, ItemTakenFromTheBackpackIsDroppedAtTheFeetAndPutBack) {
    cTestServer server;
    ASSERT_TRUE(StartServer(server)) << server.Output();
    testclient::Client client;
    serverstream::Packet charList;
    LogIn(client, &charList);
    testclient::NewCharacter porter;
    porter.name = "Porter";
    ASSERT_TRUE(client.CreateCharacter(porter)) << client.Error();
    const testclient::Self me = client.Me();
    const uint32_t pack = WornOnLayer(client.Entered(), me.serial, 21);
    ASSERT_NE(pack, 0u) << "a new character wears a backpack";
    client.Drain(100);

    ASSERT_TRUE(client.Send(testclient::DoubleClickPacket(pack)));
    serverstream::Packet contents;
    ASSERT_TRUE(client.WaitFor(0x3C, &contents)) << client.Error();
    ASSERT_GE(contents.U16(3), 1) << "the new character's kit is in the pack";
    const uint32_t item = contents.U32(5);
    const uint16_t amount = contents.U16(5 + 7);
    EXPECT_EQ(contents.U32(5 + 13), pack);

    // Out of the pack onto the ground beside the character: the client sees it there.
    ASSERT_TRUE(client.Send(testclient::PickUpPacket(item, amount)));
    auto picked = client.Drain(150);
    EXPECT_FALSE(Find(picked, 0x27)) << "the pick-up is taken";
    ASSERT_TRUE(client.Send(testclient::DropPacket(item, me.x + 1, me.y, me.z, 0xFFFFFFFF)));
    auto dropped = client.Drain(150);
    EXPECT_FALSE(Find(dropped, 0x27));
    EXPECT_TRUE(SawOnGround(dropped, item)) << "the item lies on the ground";

    // A second drop of the same item holds nothing: refused with reason 5.
    ASSERT_TRUE(client.Send(testclient::DropPacket(item, me.x + 1, me.y, me.z, 0xFFFFFFFF)));
    const auto again = client.Drain(150);
    const serverstream::Packet* refused = Find(again, 0x27);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->U8(1), 5);

    // From the ground back into the pack.
    ASSERT_TRUE(client.Send(testclient::PickUpPacket(item, amount)));
    picked = client.Drain(150);
    EXPECT_FALSE(Find(picked, 0x27));
    ASSERT_TRUE(client.Send(testclient::DropPacket(item, 40, 60, 0, pack)));
    dropped = client.Drain(150);
    EXPECT_FALSE(Find(dropped, 0x27));
    bool inPack = false;
    for (const auto& p : dropped)
        if (p.id == 0x25 && p.U32(1) == item && p.U32(14) == pack) inPack = true;
    EXPECT_TRUE(inPack) << "the item is shown inside the pack again";

    client.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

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

TEST_F(EndToEndTest, HelpButtonOpensTheHelpMenuAndAForgedStaffMenuReplyDoesNothing) {
    cTestServer server;
    ASSERT_TRUE(StartServer(server)) << server.Output();
    testclient::Client client;
    serverstream::Packet charList;
    LogIn(client, &charList);
    testclient::NewCharacter helper;
    helper.name = "Helper";
    ASSERT_TRUE(client.CreateCharacter(helper)) << client.Error();
    client.Drain(100);

    testclient::Bytes help(258, 0);
    help[0] = 0x9B;
    ASSERT_TRUE(client.Send(help));
    serverstream::Packet menu;
    ASSERT_TRUE(client.WaitFor(0x7C, &menu)) << client.Error();
    EXPECT_EQ(menu.U16(7), 1) << "GM menu 1";
    const size_t title = menu.U8(9);
    const size_t count = menu.U8(10 + title);
    ASSERT_GE(count, 3u);

    // Staff menu 2 was never sent: its "information" entry does nothing.
    testclient::Bytes forged(13, 0);
    forged[0] = 0x7D;
    forged[6] = 2;
    forged[8] = 5;
    ASSERT_TRUE(client.Send(forged));
    for (const auto& p : client.Drain(200)) {
        if (p.id != 0x1C) continue;
        serverstream::Speech s;
        if (serverstream::ReadSpeech(p, &s, nullptr)) {
            EXPECT_EQ(s.text.find("Time up"), std::string::npos);
        }
    }

    // The third entry of the help menu is VERSION: the client-version notice.
    testclient::Bytes version(13, 0);
    version[0] = 0x7D;
    version[6] = 1;
    version[8] = 3;
    ASSERT_TRUE(client.Send(version));
    bool notice = false;
    for (const auto& p : client.Drain(300)) {
        serverstream::Speech s;
        if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr) && s.text.find("client version") != std::string::npos)
            notice = true;
    }
    EXPECT_TRUE(notice);

    client.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

// In the demo town A attacks innocent B: A is told it is a criminal, a guard
// comes, C beside them sees the attack, D out of sight sees nothing.
TEST_F(EndToEndTest, AnAttackInTownMakesACriminalAndCallsAGuard) {
    ASSERT_TRUE(PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(),
                                std::string("SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\n") +
                                    "SECTION ACCOUNTS\n{\nAUTO_CREATE_ACCTS 1\n}\n\n"));
    cTestServer server;
    ASSERT_TRUE(StartServer(server)) << server.Output();
    const char* names[] = {"alpha", "bravo", "charlie", "delta"};
    testclient::Client clients[4];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        testclient::Client& c = clients[i];
        ASSERT_TRUE(c.AccountLogin(kLoopback, port_, names[i], kPassword)) << c.Error();
        testclient::Relay relay;
        ASSERT_TRUE(c.SelectServer(0, &relay)) << c.Error();
        serverstream::Packet list;
        ASSERT_TRUE(c.GameLogin(relay, names[i], kPassword, nullptr, &list)) << c.Error();
        testclient::NewCharacter hero;
        hero.name = std::string(1, static_cast<char>(toupper(names[i][0]))) + (names[i] + 1);
        ASSERT_TRUE(c.CreateCharacter(hero)) << c.Error();
    }
    // D walks out of sight: more than 18 tiles east along the town's road.
    for (int step = 0; step < 22; ++step) {
        serverstream::Packet answer;
        ASSERT_TRUE(clients[3].Walk(2, &answer)) << "step " << step << ": " << clients[3].Error();
    }
    // Every step was taken (0x22); the first may only have turned D.
    for (auto& c : clients) c.Drain(100);

    const testclient::Self a = clients[0].Me();
    const testclient::Self b = clients[1].Me();
    const std::vector<uint8_t> attack = {0x05, static_cast<uint8_t>(b.serial >> 24), static_cast<uint8_t>(b.serial >> 16),
                    static_cast<uint8_t>(b.serial >> 8), static_cast<uint8_t>(b.serial)};
    ASSERT_TRUE(clients[0].Send(attack));
    const auto toA = clients[0].Drain(300);
    const serverstream::Packet* reply = Find(toA, 0xAA);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->U32(1), b.serial);
    bool criminal = false, guard = false;
    for (const auto& p : toA) {
        if (p.id == 0x1C && p.Text(44) == "You are now a criminal!") criminal = true;
        // A character drawn that none of the four plays: the guard.
        if (p.id == 0x78 && p.U32(3) != a.serial && p.U32(3) != b.serial && p.U32(3) != clients[2].Me().serial &&
            p.U32(3) != clients[3].Me().serial)
            guard = true;
    }
    EXPECT_TRUE(criminal);
    EXPECT_TRUE(guard);
    bool notice = false;
    for (const auto& p : clients[2].Drain(150))
        if (p.id == 0x1C && p.U8(9) == 2 && p.U32(3) == a.serial && p.Text(44) == "You see Alpha attacking Bravo!")
            notice = true;
    EXPECT_TRUE(notice);
    for (const auto& p : clients[3].Drain(150))
        EXPECT_FALSE(p.id == 0x1C && p.U8(9) == 2) << "D is out of sight";

    for (auto& c : clients) c.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

// Connections that sit in the listener's queue with the login: all of them
// are taken in one accept step, so the login is answered within one accept
// cadence (3000 ms) of connecting, not after one cadence per connection
// ahead of it. The bounds leave room for a slow machine; waiting in line
// behind twenty connections would take a minute.
TEST_F(EndToEndTest, SilentConnectionsAndAHostileBurstDoNotHoldUpALogin) {
    constexpr int64_t kCadenceMs = 3000;
    constexpr int64_t kSlackMs = 2000;
    cTestServer server;
    ASSERT_TRUE(StartServer(server)) << server.Output();
    auto dial = [this]() {
        const int fd = DialLoopback(port_);
        EXPECT_GE(fd, 0);
        return fd;
    };
    auto since = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from)
            .count();
    };

    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) silent.push_back(dial());
    {
        testclient::Client client({}, 20000);
        // The player comes from an address of his own: one address logs in
        // only so many at once.
        client.SetLocalAddress(0x7F000002);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(client.AccountLogin(kLoopback, port_, "admin", kPassword)) << client.Error();
        EXPECT_LT(since(start), kCadenceMs + kSlackMs) << "the login waited behind the silent connections";
        testclient::Relay relay;
        ASSERT_TRUE(client.SelectServer(0, &relay)) << client.Error();
        ASSERT_TRUE(client.GameLogin(relay, "admin", kPassword)) << client.Error();
        testclient::NewCharacter hero;
        hero.name = "Patient";
        ASSERT_TRUE(client.CreateCharacter(hero)) << client.Error();
        // The game connection waits for one more accept step of its own.
        EXPECT_LT(since(start), 2 * kCadenceMs + kSlackMs);
        client.Close();
    }

    // Connections that send garbage and go; the first packet id is never a
    // login, so no refused login counts against the loopback address.
    std::mt19937 random(20260229);
    for (int i = 0; i < 30; ++i) {
        const int fd = dial();
        uint8_t bytes[64];
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        if (bytes[4] == 0x80 || bytes[4] == 0x91) bytes[4] = 0x7E;
        const size_t n = 1 + random() % sizeof bytes;
        EXPECT_EQ(send(fd, bytes, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
        close(fd);
    }
    {
        testclient::Client client({}, 20000);
        // The player comes from an address of his own: one address logs in
        // only so many at once.
        client.SetLocalAddress(0x7F000002);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(client.AccountLogin(kLoopback, port_, "admin", kPassword)) << client.Error();
        EXPECT_LT(since(start), kCadenceMs + kSlackMs) << "the login waited behind the burst";
        testclient::Relay relay;
        ASSERT_TRUE(client.SelectServer(0, &relay)) << client.Error();
        ASSERT_TRUE(client.GameLogin(relay, "admin", kPassword)) << client.Error();
        ASSERT_TRUE(client.PlayCharacter(0, "Patient")) << client.Error();
        EXPECT_LT(since(start), 2 * kCadenceMs + kSlackMs);
        serverstream::Packet answer;
        EXPECT_TRUE(client.Walk(2, &answer)) << client.Error();
        client.Close();
    }
    for (int fd : silent) close(fd);
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

}  // namespace
