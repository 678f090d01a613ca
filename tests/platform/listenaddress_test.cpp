// The one local address the game listener binds to.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/sockets.h"
#include "support/support.h"

namespace {

class ListenAddressTest : public ::testing::Test {
protected:
    // The address is a setting of the whole process, so the default that the first test expects is
    // put back after each test.
    void TearDown() override { SetListenAddress(htonl(INADDR_ANY)); }
};

TEST_F(ListenAddressTest, OnlyDottedIpv4AddressesAreTaken) {
    EXPECT_EQ(GetListenAddress(), htonl(INADDR_ANY)) << "every local address unless one is set";
    ASSERT_TRUE(SetListenAddressText("127.0.0.1"));
    const char* refused[] = {"localhost", "1.2.3", "127.0.0.1 ", "::1", "", "300.1.1.1", nullptr};
    for (const char* text : refused) {
        SCOPED_TRACE(text ? text : "(null)");
        EXPECT_FALSE(SetListenAddressText(text));
        // Loopback was set before the loop because it differs from the default: a refused text
        // that reset the address would show here.
        EXPECT_EQ(GetListenAddress(), htonl(INADDR_LOOPBACK)) << "a refused text changes nothing";
    }
}

TEST_F(ListenAddressTest, ListenerBindsTheSetAddress) {
    ASSERT_TRUE(SetListenAddressText("127.0.0.1"));
    const int32_t sock = CreateStreamSocket();
    ASSERT_GE(sock, 0);
    // Port 0 lets the system pick a free port, so the test cannot collide with a running listener.
    ASSERT_EQ(BindAnyAddress(sock, 0), 0);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    // Asks the system what the socket is really bound to, not what the setting says.
    ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &len), 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    CloseSocket(sock);
}

}  // namespace
