#include <arpa/inet.h>
#include <netinet/in.h>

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
        Network->socketWait = 2000;  // returns as soon as a connection is pending
    }
    void TearDown() override {
        for (int fd : clients_) close(fd);
        NetTest::TearDown();
    }

    // A loopback client; connect() completes once the listener's backlog holds it.
    int Dial() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        clients_.push_back(fd);
        return fd;
    }

    uint16_t port_ = 0;
    std::vector<int> clients_;
};

TEST_F(AcceptTest, PendingConnectionsAreAcceptedOneAtATime) {
    ConsoleCapture con;
    srvParms.SERVER_LOG = 1;
    Dial();
    Dial();
    Network->AcceptClient();
    ASSERT_EQ(now, 1);
    const int32_t first = client[0];
    EXPECT_GE(first, 0);
    EXPECT_NE(connectionList.Find(first), nullptr);
    EXPECT_EQ(acctno[0], -1);
    EXPECT_EQ(receiveRecords[0].state, rstate::kSeedBegin);
    EXPECT_NE(con.Text().find("\nOrvalde: Client 0 [127.0.0.1] connecting [Total:1] socket:" +
                              std::to_string(first) + ".\n"),
              std::string::npos)
        << con.Text();
    Network->AcceptClient();
    ASSERT_EQ(now, 2);
    EXPECT_NE(con.Text().find("Orvalde: Client 1 [127.0.0.1] connected [Total:2]"), std::string::npos);
    EXPECT_NE(ReadFileText("server.log").find("Orvalde: Client 1 [127.0.0.1] connected [Total:2]"),
              std::string::npos);

    // The accepted socket does not block: a step with nothing to read changes nothing.
    Getmsg(0);
    EXPECT_EQ(now, 2);
    EXPECT_EQ(receiveRecords[0].state, rstate::kSeedMore);
}

TEST_F(AcceptTest, NothingPendingAcceptsNothing) {
    Network->socketWait = 0;
    Network->AcceptClient();
    EXPECT_EQ(now, 0);
}

TEST_F(AcceptTest, FullSlotTableLeavesTheConnectionPending) {
    Dial();
    now = kMaxConnections;
    Network->AcceptClient();
    EXPECT_EQ(now, kMaxConnections);
    EXPECT_EQ(WaitReadable(Network->listener, 0), 1) << "still waiting in the backlog";
    now = 0;
    Network->AcceptClient();
    EXPECT_EQ(now, 1);
}

TEST_F(AcceptTest, BlockedAddressIsRefused) {
    ConsoleCapture con;
    Network->hostsDeny.push_back({htonl(0x7F000000), htonl(0xFF000000)});
    int fd = Dial();
    Network->AcceptClient();
    EXPECT_EQ(now, 0);
    EXPECT_NE(con.Text().find("IPBlocking: Blocking IP address [127.0.0.1] listed in hosts_deny\n"),
              std::string::npos);
    EXPECT_EQ(connectionList.Count(), 0u);
    uint8_t byte;
    EXPECT_LE(recv(fd, &byte, 1, 0), 0) << "the refused socket is closed";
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
