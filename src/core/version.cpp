/*
 * Fills in the server's description and packs its five-part number into 32 bits.
 */
#include "core/version.h"

// The last part ends up highest and the first lowest: {2, 0, 0, 4, 4} gives 1077936130. Bits
// beyond a part's width are lost.
uint32_t cVersion::Pack(const uint8_t parts[5]) {
    uint32_t n = parts[4];
    n = n * 256 + parts[3];
    n = n * 128 + (parts[2] & 0x7F);
    n = n * 64 + (parts[1] & 0x3F);
    n = n * 128 + (parts[0] & 0x7F);
    return n;
}

cVersion::cVersion() : numberParts{2, 0, 0, 4, 4} {
    packedNumber = Pack(numberParts);
    versionText = "2.0";
    productName = "Orvalde";
    buildKind = "Release";
    recommendedClient = "4.0.0e";
    timeZone = "GMT+9";
    programmer = "kqv418";
}

cVersion::~cVersion() = default;
