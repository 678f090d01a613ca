#pragma once
// The fixed Huffman code with which the game client expects every packet of
// a game connection: one code per byte value and an end-of-packet code.
#include <cstdint>

struct cHuffmanCode {
    uint8_t bits;   // 2..11
    uint16_t code;  // most significant bit first
};

constexpr uint32_t kHuffmanEndCode = 256;
extern const cHuffmanCode kHuffmanTable[257];

// Result of a compression that ran out of room.
constexpr uint32_t kCompressFailed = 1000000;

// Codes `length` input bytes and the end code into out[start...]. Before each
// input byte the output position must still be below `limit`, otherwise the
// result is kCompressFailed. Returns the bytes written (0 for empty input);
// the last byte is padded with zero bits.
uint32_t HuffmanCompress(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t start, uint32_t limit);
