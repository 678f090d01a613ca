/*
 * Codes each byte through the Huffman table into a bit accumulator, highest bits first, then
 * appends the end code and pads the last byte with zero bits; the result counts only the bytes
 * written from `start` on.
 */
#include "support/reference_compress.h"

#include "net/compression.h"

uint32_t ReferenceCompress(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t start, uint32_t limit) {
    if (length == 0) return 0;
    uint32_t pos = start;
    uint32_t acc = 0;
    uint32_t pendingBits = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (pos >= limit) return kCompressFailed;
        const cHuffmanCode& c = kHuffmanTable[in[i]];
        acc = (acc << c.bits) | c.code;
        pendingBits += c.bits;
        while (pendingBits >= 8) {
            pendingBits -= 8;
            out[pos++] = static_cast<uint8_t>(acc >> pendingBits);
        }
        // Drops the bits already written: of 11 pending, 8 go out and the mask 0x7 keeps 3.
        acc &= (1u << pendingBits) - 1;
    }
    const cHuffmanCode& end = kHuffmanTable[kHuffmanEndCode];
    acc = (acc << end.bits) | end.code;
    pendingBits += end.bits;
    while (pendingBits >= 8) {
        pendingBits -= 8;
        out[pos++] = static_cast<uint8_t>(acc >> pendingBits);
    }
    if (pendingBits > 0) out[pos++] = static_cast<uint8_t>(acc << (8 - pendingBits));
    return pos - start;
}
