#pragma once
// Total length, id included, of every packet id of the client protocol:
// kVariableLength when a 16-bit length follows the id, kUnknownPacket for
// ids the protocol does not have. The same table checks what the server sends.
#include <cstdint>

constexpr uint32_t kVariableLength = 0;
constexpr uint32_t kUnknownPacket = 0xFFFF;

namespace packetlengths_detail {
constexpr uint32_t V = kVariableLength;
constexpr uint32_t U = kUnknownPacket;
inline constexpr uint32_t kTable[256] = {
    104, 5, 7, V, 2, 5, 5, 7, 14, 5, 11, 266, V, 3, V, 61,  // 0x
    215, V, V, 10, 6, 9, 1, V, V, V, V, 37, V, 5, 4, 8,  // 1x
    19, 8, 3, 26, 7, 20, 5, 2, 5, 1, 5, 2, 2, 17, 15, 10,  // 2x
    5, 1, 2, 2, 10, 653, V, 8, 7, 9, V, V, V, 2, 37, V,  // 3x
    201, V, V, 553, 713, 5, V, 11, 73, 93, 5, 9, V, V, 6, 2,  // 4x
    V, V, V, 2, 12, 1, 11, 110, 106, V, V, 4, 2, 73, V, 49,  // 5x
    5, 9, 15, 13, 1, 4, V, 21, V, V, 3, 9, 19, 3, 14, V,  // 6x
    28, V, 5, 2, V, 35, 16, 17, V, 9, V, 2, V, 13, 2, V,  // 7x
    62, V, 2, 39, 69, 2, V, V, 66, V, V, V, 11, V, V, V,  // 8x
    19, 65, V, 99, V, 9, V, 2, V, 26, V, 258, 309, 51, V, V,  // 9x
    3, 9, 9, 9, 149, V, V, 4, V, V, 5, V, V, V, V, 13,  // Ax
    V, V, V, V, V, 64, 9, V, V, 3, 6, 9, 3, V, V, V,  // Bx
    36, V, V, V, 6, 203, 1, 49, 2, 6, 6, 7, V, 1, V, 78,  // Cx
    V, 2, 25, V, V, V, V, V, V, 202, U, U, U, U, U, U,  // Dx
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,  // Ex
    V, 3, U, U, U, U, U, U, U, U, U, U, U, U, U, U,  // Fx
};
}  // namespace packetlengths_detail

constexpr uint32_t PacketLength(uint8_t id) { return packetlengths_detail::kTable[id]; }
