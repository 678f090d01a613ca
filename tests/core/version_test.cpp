/*
 * Pins each checked field of the global server version record to an exact value, and checks how
 * cVersion::Pack masks and shifts five version bytes into one 32-bit number.
 */
#include "core/version.h"
#include "support/support.h"

namespace {

TEST(VersionTest, Record) {
    EXPECT_EQ(serverVersion.packedNumber, 0x40400002u);
    EXPECT_EQ(serverVersion.versionText, "2.0");
    EXPECT_EQ(serverVersion.productName + " " + serverVersion.buildKind + " " + serverVersion.versionText,
              "Orvalde Release 2.0");
    EXPECT_EQ(serverVersion.recommendedClient, "4.0.0e");
    EXPECT_EQ(serverVersion.timeZone, "GMT+9");
    EXPECT_EQ(serverVersion.programmer, "kqv418");
}

// The parts start at bits 0, 7, 13, 20 and 28, so {2, 0, 0, 4, 4} gives 2 + (4 << 20) + (4 << 28)
// = 0x40400002.
TEST(VersionTest, PackingMasksEachPart) {
    struct Case {
        uint8_t parts[5];
        uint32_t packed;
    } cases[] = {
        {{2, 0, 0, 4, 4}, 0x40400002u},
        {{130, 0, 0, 0, 0}, 2u},                      // part 0 never carries into part 1
        {{0, 0x41, 0, 0, 0}, 1u << 7},                // part 1 keeps 6 bits
        {{0, 0, 0x81, 0, 0}, 1u << 13},               // part 2 keeps 7 bits
        {{0, 0, 0, 0xFF, 0}, 0xFFu << 20},
        {{0, 0, 0, 0, 16}, 0u},                       // part 4 keeps its low 4 bits
        {{0, 0, 0, 0, 0x1F}, 0xFu << 28},
    };
    for (const auto& c : cases) EXPECT_EQ(cVersion::Pack(c.parts), c.packed);
}

}  // namespace
