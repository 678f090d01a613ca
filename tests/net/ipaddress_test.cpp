/*
 * Checks dotted IPv4 text in both directions: four bytes copied into an integer, and so in network
 * order on either endianness, must print as expected, and parsing that text must give the same
 * integer back.
 */
#include "net/ipaddress.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/resolve.h"

namespace {

TEST(IpToString, DottedTextInNetworkOrder) {
    struct Case {
        uint8_t bytes[4];
        const char* text;
    };
    const Case cases[] = {
        {{127, 0, 0, 1}, "127.0.0.1"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{255, 255, 255, 255}, "255.255.255.255"},
        {{10, 200, 3, 45}, "10.200.3.45"},
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        memcpy(&address, c.bytes, 4);
        EXPECT_EQ(IpToString(address), c.text);
        uint32_t parsed = 0;
        ASSERT_TRUE(ParseDottedIPv4(c.text, parsed));
        EXPECT_EQ(parsed, address);
    }
}

}  // namespace
