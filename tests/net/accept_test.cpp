#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include "net/net_fixture.h"

namespace {

class AcceptTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        srvParms.GAMESERVERPORT = 0;  // any free port
        ASSERT_TRUE(Network->OpenListener());
        port_ = LocalPort(Network->listener);
        ASSERT_NE(port_, 0);
    }
    void TearDown() override {
        for (int fd : clients_) close(fd);
        NetTest::TearDown();
    }

    // A loopback client from the given local address; connect() completes
    // once the listener's backlog holds it.
    int Dial(uint32_t from = INADDR_LOOPBACK) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        clients_.push_back(fd);
        return fd;
    }

    // True once the server side of the client's connection is closed.
    static bool ClosedByServer(int fd) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) return false;
        uint8_t byte;
        return recv(fd, &byte, 1, 0) <= 0;
    }

    static bool NoDelay(int32_t sock) {
        int on = 0;
        socklen_t len = sizeof on;
        return getsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
    }

    static std::vector<int32_t> LiveHandles() {
        std::vector<int32_t> handles;
        for (int32_t i = 0; i < now; ++i) handles.push_back(client[static_cast<uint32_t>(i)]);
        return handles;
    }

    uint16_t port_ = 0;
    std::vector<int> clients_;
};

TEST_F(AcceptTest, OneStepAcceptsEveryPendingConnection) {
    ConsoleCapture con;
    srvParms.SERVER_LOG = 1;
    for (int i = 0; i < 5; ++i) Dial();
    Network->AcceptClient();
    ASSERT_EQ(now, 5);
    for (int32_t slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        const int32_t sock = client[static_cast<uint32_t>(slot)];
        EXPECT_GE(sock, 0);
        EXPECT_NE(connectionList.Find(sock), nullptr);
        EXPECT_EQ(acctno[static_cast<uint32_t>(slot)], -1);
        EXPECT_EQ(receiveRecords[slot].state, rstate::kSeedBegin);
        EXPECT_TRUE(NoDelay(sock)) << "small answers are not held back";
        // One console line per connection, the word alternating.
        const std::string line = "\nOrvalde: Client " + std::to_string(slot) + " [127.0.0.1] " +
                                 (slot % 2 == 0 ? "connecting" : "connected") + " [Total:" +
                                 std::to_string(slot + 1) + "] socket:" + std::to_string(sock) + ".\n";
        EXPECT_NE(con.Text().find(line), std::string::npos) << con.Text();
        EXPECT_NE(ReadFileText("server.log").find(line), std::string::npos);
    }
    EXPECT_EQ(WaitReadable(Network->listener, 0), 0) << "nobody left waiting";

    // The accepted socket does not block: a step with nothing to read changes nothing.
    Getmsg(0);
    EXPECT_EQ(now, 5);
    EXPECT_EQ(receiveRecords[0].state, rstate::kSeedMore);
}

TEST_F(AcceptTest, NothingPendingAcceptsNothing) {
    Network->AcceptClient();
    EXPECT_EQ(now, 0);
}

TEST_F(AcceptTest, FullSlotTableClosesWaitingConnectionsAndKeepsTheLiveOnes) {
    const int live = Dial();
    Network->AcceptClient();
    ASSERT_EQ(now, 1);
    std::vector<int> peers;
    while (now < kMaxConnections) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ASSERT_TRUE(Network->AdmitClient(fds[0], 0x0100007F));
        peers.push_back(fds[1]);
    }
    const std::vector<int32_t> before = LiveHandles();

    ConsoleCapture con;
    const int late1 = Dial();
    const int late2 = Dial();
    Network->AcceptClient();
    EXPECT_EQ(now, kMaxConnections);
    EXPECT_TRUE(ClosedByServer(late1));
    EXPECT_TRUE(ClosedByServer(late2));
    EXPECT_EQ(WaitReadable(Network->listener, 0), 0) << "nobody left waiting in the queue";
    const std::string text = con.Text();
    size_t refusals = 0;
    for (size_t at = text.find("Connection refused: server full\n"); at != std::string::npos;
         at = text.find("Connection refused: server full\n", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << text;
    EXPECT_EQ(LiveHandles(), before);
    EXPECT_EQ(connectionList.Count(), static_cast<size_t>(kMaxConnections));

    // The live connections still carry bytes both ways.
    const uint8_t seed[4] = {1, 2, 3, 4};
    ASSERT_EQ(send(live, seed, sizeof seed, 0), 4);
    ASSERT_EQ(WaitReadable(client[0], 2000), 1);
    Getmsg(0);
    EXPECT_EQ(receiveRecords[0].state, rstate::kSeedDone);
    ASSERT_EQ(write(peers.back(), seed, 1), 1);
    EXPECT_EQ(WaitReadable(client[static_cast<uint32_t>(kMaxConnections - 1)], 2000), 1);

    // A freed slot takes the next connection again.
    Network->Disconnect(kMaxConnections - 1, true);
    Dial();
    Network->AcceptClient();
    EXPECT_EQ(now, kMaxConnections);
    EXPECT_EQ(connectionList.Count(), static_cast<size_t>(kMaxConnections));

    // A peer that has hung up holds its slot only until the sweep reads the
    // end of its stream: a newcomer is not turned away for it.
    ConsoleCapture again;
    const int32_t gone = client[10];
    close(peers[9]);
    peers[9] = -1;
    Dial();
    Network->AcceptClient();
    EXPECT_EQ(now, kMaxConnections);
    EXPECT_EQ(connectionList.Find(gone), nullptr) << "the closed connection was ended";
    EXPECT_EQ(again.Text().find("Connection refused: server full"), std::string::npos) << again.Text();
    EXPECT_NE(again.Text().find("Orvalde: Client 127 [127.0.0.1]"), std::string::npos) << again.Text();
    for (int fd : peers)
        if (fd >= 0) close(fd);
}

TEST_F(AcceptTest, BlockedAddressIsRefusedAmongAllowedOnes) {
    ConsoleCapture con;
    Network->hostsDeny.push_back({htonl(0x7F000002), 0xFFFFFFFF});
    const int first = Dial(0x7F000001);
    const int blocked = Dial(0x7F000002);
    const int second = Dial(0x7F000003);
    Network->AcceptClient();
    ASSERT_EQ(now, 2);
    EXPECT_EQ(peerAddress[0], htonl(0x7F000001));
    EXPECT_EQ(peerAddress[1], htonl(0x7F000003));
    EXPECT_NE(con.Text().find("IPBlocking: Blocking IP address [127.0.0.2] listed in hosts_deny\n"),
              std::string::npos);
    EXPECT_NE(con.Text().find("Orvalde: Client 1 [127.0.0.3]"), std::string::npos) << con.Text();
    EXPECT_EQ(connectionList.Count(), 2u);
    EXPECT_TRUE(ClosedByServer(blocked));
    // The admitted ones are open: nothing arrives, nothing closes.
    for (int fd : {first, second}) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 50), 0);
    }
}

TEST_F(AcceptTest, IpBlockRulesMatchUnderTheirMask) {
    Network->hostsDeny = {{htonl(0x0A000005), 0xFFFFFFFF}, {htonl(0xC0A80000), htonl(0xFFFF0000)}};
    EXPECT_TRUE(Network->IsIpBlocked(htonl(0x0A000005)));
    EXPECT_FALSE(Network->IsIpBlocked(htonl(0x0A000006)));
    EXPECT_TRUE(Network->IsIpBlocked(htonl(0xC0A8FE01)));
    EXPECT_FALSE(Network->IsIpBlocked(htonl(0xC0A90001)));
}

TEST_F(AcceptTest, PortInUseStopsTheStartUp) {
    ConsoleCapture con;
    cNetwork second;
    srvParms.GAMESERVERPORT = port_;
    EXPECT_FALSE(second.OpenListener());
    EXPECT_EQ(second.keepRunningCopy, 0);
    EXPECT_EQ(second.startupErrorCopy, 1);
    EXPECT_NE(con.Text().find("ERROR: Unable to bind socket 1 - Error code: -1\n"), std::string::npos);
    EXPECT_EQ(second.listener, -1);
}

TEST_F(AcceptTest, AdmittingBeyondTheLastSlotIsRefused) {
    now = kMaxConnections;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_FALSE(Network->AdmitClient(fds[0], 0));
    EXPECT_EQ(now, kMaxConnections);
    uint8_t byte;
    EXPECT_EQ(read(fds[1], &byte, 1), 0) << "the socket is closed";
    close(fds[1]);
    now = 0;
}

}  // namespace
