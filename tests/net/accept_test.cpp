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
        savedLimit_ = srvParms.MAXLOGINSPERADDRESS;
        savedTimeout_ = srvParms.LOGINTIMEOUT;
    }
    void TearDown() override {
        for (int fd : clients_) close(fd);
        srvParms.MAXLOGINSPERADDRESS = savedLimit_;
        srvParms.LOGINTIMEOUT = savedTimeout_;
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

    // The same, asked once: a socket the server closed in the step just
    // taken has its end waiting on loopback already.
    static bool ClosedAlready(int fd) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) != 1) return false;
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
    int32_t savedLimit_ = 0, savedTimeout_ = 0;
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
        // Each from an address of its own: the table is full, no address is.
        ASSERT_TRUE(Network->AdmitClient(fds[0], htonl(0x0A000000u + static_cast<uint32_t>(now))));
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
    EXPECT_EQ(refusals, 1u) << "once per address and minute: " << text;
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

struct LoginFlood {
    const char* what;
    int addresses;  // 127.0.0.2 on
    int each;       // connections from every one of them
    int limit;      // MAXLOGINSPERADDRESS; 0 for none read
    int admitted;
};

// Connections that never log in hold at most the limit of their address;
// the rest are closed at once and logged once per address. A player from
// another address gets in whatever they do.
TEST_F(AcceptTest, LoginsArePerAddressAndAFreshLoginIsAccepted) {
    const LoginFlood cases[] = {
        {"20 from one address", 1, 20, 0, 8},
        {"4 from each of 5", 5, 4, 0, 20},
        {"8 from each of 5", 5, 8, 0, 40},
        {"12 from each of 5", 5, 12, 0, 40},
        {"12 from each of 5, limit 3", 5, 12, 3, 15},
        {"one from each of 60", 60, 1, 0, 60},
    };
    for (const LoginFlood& c : cases) {
        SCOPED_TRACE(c.what);
        srvParms.MAXLOGINSPERADDRESS = c.limit;
        Network->refusalTold.clear();
        ConsoleCapture con;
        std::vector<int> flood;
        for (int a = 0; a < c.addresses; ++a)
            for (int k = 0; k < c.each; ++k) flood.push_back(Dial(0x7F000002u + static_cast<uint32_t>(a)));
        const int fresh = Dial(0x7F0000F0u);
        Network->AcceptClient();
        EXPECT_EQ(now, c.admitted + 1);
        EXPECT_EQ(peerAddress[static_cast<uint32_t>(now - 1)], htonl(0x7F0000F0u)) << "the fresh login is in";
        int closed = 0;
        for (int fd : flood) closed += ClosedAlready(fd) ? 1 : 0;
        EXPECT_EQ(closed, static_cast<int>(flood.size()) - c.admitted);
        pollfd p{fresh, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing closes the fresh login";
        // One line for each address that was turned away.
        const std::string text = con.Text();
        size_t told = 0;
        for (size_t at = text.find("Connection refused: too many logins from ["); at != std::string::npos;
             at = text.find("Connection refused: too many logins from [", at + 1))
            ++told;
        const int limit = c.limit > 0 ? c.limit : 8;
        EXPECT_EQ(told, static_cast<size_t>(c.each > limit ? c.addresses : 0)) << text;
        if (c.each > limit) {
            EXPECT_NE(text.find("too many logins from [127.0.0.2]\n"), std::string::npos) << text;
        }
        while (now > 0) Network->Disconnect(now - 1, true);
    }
}

TEST_F(AcceptTest, OnlyConnectionsOutsideTheWorldCountForTheirAddress) {
    for (int i = 0; i < 8; ++i) Dial(0x7F000002u);
    Network->AcceptClient();
    ASSERT_EQ(now, 8);
    // Seven of the household are in the world; the eighth still logs in.
    for (uint32_t s = 0; s < 7; ++s) perm[s] = 1;
    for (int i = 0; i < 8; ++i) Dial(0x7F000002u);
    Network->AcceptClient();
    EXPECT_EQ(now, 15);
    for (int32_t s = 0; s < now; ++s) perm[static_cast<uint32_t>(s)] = 0;
}

TEST_F(AcceptTest, RefusalsAreLoggedOncePerAddressAndMinute) {
    srvParms.MAXLOGINSPERADDRESS = 1;
    Dial(0x7F000002u);
    Dial(0x7F000003u);
    Network->AcceptClient();
    ASSERT_EQ(now, 2);
    auto refusalsIn = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("Connection refused"); at != std::string::npos;
             at = text.find("Connection refused", at + 1))
            ++n;
        return n;
    };
    const struct {
        const char* what;
        uint32_t advance;  // ms since the step before
        size_t lines;
    } steps[] = {
        {"the first refusals of two addresses", 0, 2},
        {"again within the minute", 59999, 0},
        {"a minute after the first", 1, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        servertime += step.advance;
        ConsoleCapture con;
        std::vector<int> turnedAway;
        for (int i = 0; i < 5; ++i) {
            turnedAway.push_back(Dial(0x7F000002u));
            turnedAway.push_back(Dial(0x7F000003u));
        }
        Network->AcceptClient();
        EXPECT_EQ(now, 2);
        for (int fd : turnedAway) EXPECT_TRUE(ClosedByServer(fd));
        EXPECT_EQ(refusalsIn(con.Text()), step.lines) << con.Text();
    }
}

// A login must be done within its time, however the client keeps its
// stream alive; a player logged in to his account (at the character list or
// in the world) is closed only when he falls silent.
TEST_F(AcceptTest, ALoginThatTricklesIsClosedAtItsDeadline) {
    const struct {
        const char* what;
        bool inWorld;
        bool loggedIn;    // the account's password was accepted
        int32_t timeout;  // LOGINTIMEOUT; 0 for none read
        int closedAt;     // seconds after the accept; 0 for never within the run
    } cases[] = {
        {"logging in", false, false, 0, 61},
        {"logging in, LOGINTIMEOUT 30", false, false, 30, 31},
        {"at the character list", false, true, 0, 0},
        {"in the world", true, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        srvParms.LOGINTIMEOUT = c.timeout;
        size_t peer = 0;
        const int32_t slot = Connect(&peer);
        PastLogin(slot, peer);
        perm[static_cast<uint32_t>(slot)] = c.inWorld ? 1 : 0;
        acctno[static_cast<uint32_t>(slot)] = c.loggedIn ? 0 : -1;
        // A packet declared 1024 bytes long, sent one byte a second.
        Write(peer, {0x03, 0x04, 0x00});
        ConsoleCapture con;
        int closedAt = 0;
        for (int second = 1; second <= 75 && closedAt == 0; ++second) {
            servertime += 1000;
            Write(peer, {0x20});
            Pump(slot, 2);
            Network->KickInactive();
            if (now == slot) closedAt = second;
        }
        EXPECT_EQ(closedAt, c.closedAt);
        if (c.closedAt == 0) {
            perm[static_cast<uint32_t>(slot)] = 0;
            acctno[static_cast<uint32_t>(slot)] = -1;
            Network->Disconnect(slot, true);
            continue;
        }
        const Bytes told = ReadAll(peer);
        EXPECT_EQ(told, (Bytes{0x53, 0x07})) << "told why, as an idle connection is";
        EXPECT_TRUE(PeerSeesEnd(peer));
        const int32_t seconds = c.timeout > 0 ? c.timeout : 60;
        EXPECT_NE(con.Text().find("ended 1 connection(s) that did not log in within " +
                                  std::to_string(seconds) + " seconds\n"),
                  std::string::npos)
            << con.Text();
    }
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
