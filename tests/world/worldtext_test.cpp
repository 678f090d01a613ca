// Key lines formatted by hand must read exactly as the usual decimal form.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "world/worldtext.h"

namespace {

TEST(WorldTextTest, NumbersAndKeyLinesMatchTheDecimalForm) {
    const int64_t values[] = {0,         1,          9,          10,        11,        99,
                              100,       101,        999,        1000,      65535,     1073741824,
                              -1,        -9,         -10,        -100,      -65536,    INT32_MAX,
                              INT32_MIN, INT64_MAX,  INT64_MIN,  INT64_MIN + 1, 1234567890123456789};
    for (int64_t v : values) {
        char expected[64];
        snprintf(expected, sizeof expected, "%" PRId64, v);
        std::string out = "x";
        AppendNumber(out, v);
        EXPECT_EQ(out, std::string("x") + expected) << v;
        out.clear();
        AppendKeyNumber(out, "SERIAL", v);
        EXPECT_EQ(out, std::string("SERIAL ") + expected + "\n") << v;
    }
    // Keys of any length, the empty one and one longer than the line buffer.
    for (const std::string& key : {std::string(), std::string("X"), std::string(40, 'K'), std::string(41, 'L'),
                                   std::string(300, 'M')}) {
        std::string out = "a\n";
        AppendKeyNumber(out, key.c_str(), -42);
        EXPECT_EQ(out, "a\n" + key + " -42\n") << key.size();
    }
}

}  // namespace
