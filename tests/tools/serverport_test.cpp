// Ports for test servers: outside the kernel's ephemeral range, held by this
// process so no other pick lands on them, yet still bindable by a server;
// and the world settings that name them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "serverport.h"
#include "support/support.h"

namespace {

TEST(ServerPort, PicksAreOutsideTheEphemeralRangeHeldAndStillServable) {
    uint32_t low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    std::set<uint16_t> seen;
    for (int i = 0; i < 8; ++i) {
        const uint16_t port = FreeLoopbackPort();
        SCOPED_TRACE(port);
        ASSERT_NE(port, 0);
        EXPECT_TRUE(port < low || port > high);
        EXPECT_TRUE(seen.insert(port).second) << "a port is handed out once";
        // Nobody else binds it, on any address, while this process holds it.
        for (const char* address : {"127.0.0.1", "127.0.0.2", "0.0.0.0"}) {
            const int other = BindTcp(address, port, false);
            EXPECT_LT(other, 0) << address;
            if (other >= 0) close(other);
        }
        // The server binds with SO_REUSEADDR and listens beside the hold.
        const int server = BindTcp("127.0.0.1", port, true);
        ASSERT_GE(server, 0);
        EXPECT_EQ(listen(server, 4), 0);
        close(server);
        const int listener = ListenOnLoopback(port);
        EXPECT_GE(listener, 0) << "a test can make the port busy";
        if (listener >= 0) close(listener);
    }
}

class WorldPortTest : public TempDirTest {};

TEST_F(WorldPortTest, MovingRewritesOnlyThePortAndTellsTheFollower) {
    struct Case {
        const char* name;
        std::string settings;
        uint16_t before;
        bool moves;
    };
    const std::string head = "SECTION MULS\n{\nMULPATH /x/\n}\n\nSECTION GAMESERVERNETWORKING\n{\n";
    const Case cases[] = {
        {"the tests' form", head + "GAMESERVERPORT 12345\n}\n\nEOF\n", 12345, true},
        {"written back with a blank before it", head + "  GAMESERVERPORT 2593\n}\n\nEOF\n", 2593, true},
        {"a key that only starts the same", head + "GAMESERVERPORTS 7\n}\n\nEOF\n", 0, false},
        {"no port at all", "SECTION MULS\n{\nMULPATH /x/\n}\n\nEOF\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileText(Path("server.scp"), c.settings));
        EXPECT_EQ(WorldPort(dir_), c.before);
        uint16_t followed = 1;
        FollowWorldPort(dir_, &followed);
        EXPECT_EQ(MoveWorldPort(dir_, 15432), c.moves);
        FollowWorldPort(dir_, nullptr);
        if (!c.moves) {
            EXPECT_EQ(followed, 1);
            EXPECT_EQ(ReadFileText(Path("server.scp")), c.settings);
            continue;
        }
        EXPECT_EQ(followed, 15432);
        EXPECT_EQ(WorldPort(dir_), 15432);
        EXPECT_EQ(ReadFileText(Path("server.scp")), head + "GAMESERVERPORT 15432\n}\n\nEOF\n");
        // Once it stops following, a move leaves the variable alone.
        EXPECT_TRUE(MoveWorldPort(dir_, 15433));
        EXPECT_EQ(followed, 15432);
    }
    EXPECT_FALSE(MoveWorldPort(Path("no-such-world"), 15434));
}

}  // namespace
