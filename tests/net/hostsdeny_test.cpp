// The IP block list read from hosts_deny.scp, and a blocked peer refused at
// a real loopback listener.
#include <arpa/inet.h>
#include <netinet/in.h>

#include "net/net_fixture.h"

namespace {

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;  // host byte order

// Lets the cases compare the list held by Network after a load.
class HostsDenyTest : public NetTest {
protected:
    Entries Loaded() const {
        Entries out;
        for (const cIpBlock& b : Network->hostsDeny) out.push_back({ntohl(b.address), ntohl(b.mask)});
        return out;
    }
};

TEST_F(HostsDenyTest, EntriesReadFromTheFile) {
    constexpr uint32_t kOne = 0xFFFFFFFF;
    struct Case {
        const char* text;
        Entries expected;
    } cases[] = {
        {"10.0.0.5\n", {{0x0A000005, kOne}}},
        {"192.168.0.0/255.255.0.0\n", {{0xC0A80000, 0xFFFF0000}}},
        {"10.0.0.x\n", {}},
        {"10.0.0.256\n", {}},
        {"010.0.0.1\n", {}},
        {"10.1\n", {}},
        {"0x0a.0.0.1\n", {}},
        {"10.0.0.7/255.255.x\n", {{0x0A000007, kOne}}},
        {"10.0.0.8/\n", {{0x0A000008, kOne}}},
        {"bad/255.0.0.0\n", {}},
        {"// 10.0.0.9\n\n10.0.0.10 the rest is ignored\n", {{0x0A00000A, kOne}}},
        {"  10.0.0.11\n", {{0x0A00000B, kOne}}},
        {"10.0.0.12\nEOF\n10.0.0.13\n", {{0x0A00000C, kOne}}},
        {"10.0.0.14\n172.16.0.0/255.240.0.0\n10.0.0.15", {{0x0A00000E, kOne}, {0xAC100000, 0xFFF00000}, {0x0A00000F, kOne}}},
    };
    // The rows share one Network, so entries left over from the previous row would fail the next
    // comparison.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileText("hosts_deny.scp", c.text));
        Network->LoadHostsDeny();
        EXPECT_EQ(Loaded(), c.expected) << c.text;
    }
}

TEST_F(HostsDenyTest, ReloadReplacesAndARemovedFileEmpties) {
    ASSERT_TRUE(WriteFileText("hosts_deny.scp", "10.0.0.1\n10.0.0.2\n"));
    Network->LoadHostsDeny();
    ASSERT_EQ(Loaded().size(), 2u);
    ASSERT_TRUE(WriteFileText("hosts_deny.scp", "10.0.0.3\n"));
    Network->LoadHostsDeny();
    EXPECT_EQ(Loaded(), (Entries{{0x0A000003, 0xFFFFFFFF}}));
    EXPECT_FALSE(Network->IsIpBlocked(htonl(0x0A000001)));
    EXPECT_TRUE(Network->IsIpBlocked(htonl(0x0A000003)));
    ASSERT_EQ(remove("hosts_deny.scp"), 0);
    Network->LoadHostsDeny();
    EXPECT_TRUE(Loaded().empty());
    EXPECT_FALSE(Network->IsIpBlocked(htonl(0x0A000003)));
}

TEST_F(HostsDenyTest, ShippedFileBlocksNobody) {
    ASSERT_TRUE(WriteFileText("hosts_deny.scp", ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/hosts_deny.scp")));
    ASSERT_FALSE(ReadFileText("hosts_deny.scp").empty());
    Network->LoadHostsDeny();
    EXPECT_TRUE(Loaded().empty());
}

TEST_F(HostsDenyTest, ListedPeerIsRefusedAtTheListener) {
    // Port 0 lets the system choose a free port, which LocalPort then reads back for dialling.
    srvParms.GAMESERVERPORT = 0;
    ASSERT_TRUE(Network->OpenListener());
    const uint16_t port = LocalPort(Network->listener);
    auto dial = [port]() {
        const int fd = DialLoopback(port);
        EXPECT_GE(fd, 0);
        return fd;
    };

    ASSERT_TRUE(WriteFileText("hosts_deny.scp", "// loopback network\n127.0.0.0/255.0.0.0\n"));
    Network->LoadHostsDeny();
    ConsoleCapture con;
    const int blocked = dial();
    Network->AcceptClient();
    // The refused peer must not be counted; the admitted one below raises the count to 1.
    EXPECT_EQ(now, 0);
    EXPECT_NE(con.Text().find("IPBlocking: Blocking IP address [127.0.0.1] listed in hosts_deny\n"),
              std::string::npos);
    // Waiting up to two seconds for the close to arrive keeps recv from blocking forever if the
    // socket stays open.
    pollfd p{blocked, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    uint8_t byte;
    EXPECT_LE(recv(blocked, &byte, 1, 0), 0) << "the refused socket is closed";
    close(blocked);

    // Another address only: loopback gets in.
    ASSERT_TRUE(WriteFileText("hosts_deny.scp", "127.0.0.2\n"));
    Network->LoadHostsDeny();
    const int admitted = dial();
    Network->AcceptClient();
    EXPECT_EQ(now, 1);
    close(admitted);
}

}  // namespace
