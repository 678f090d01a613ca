#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "net/compression.h"
#include "support/reference_compress.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A decoder built from the code table alone: a binary tree walked bit by bit.
class Decoder {
public:
    Decoder() {
        nodes_.push_back({-1, -1, -1});
        for (int value = 0; value < 257; ++value) {
            const cHuffmanCode& c = kHuffmanTable[value];
            int node = 0;
            for (int bit = c.bits - 1; bit >= 0; --bit) {
                const bool one = (c.code >> bit) & 1;
                int next = one ? nodes_[node].one : nodes_[node].zero;
                if (next < 0) {
                    next = static_cast<int>(nodes_.size());
                    (one ? nodes_[node].one : nodes_[node].zero) = next;
                    nodes_.push_back({-1, -1, -1});
                }
                node = next;
                if (nodes_[node].value >= 0) prefixClash_ = true;
            }
            if (nodes_[node].zero >= 0 || nodes_[node].one >= 0 || nodes_[node].value >= 0) prefixClash_ = true;
            nodes_[node].value = value;
        }
    }
    bool PrefixFree() const { return !prefixClash_; }

    // Decodes up to the end code; false when the bits run out or the tail is not zero padding.
    bool Decode(const Bytes& in, Bytes* out) const {
        size_t totalBits = in.size() * 8;
        size_t pos = 0;
        int node = 0;
        while (pos < totalBits) {
            int bit = (in[pos / 8] >> (7 - pos % 8)) & 1;
            ++pos;
            node = bit ? nodes_[node].one : nodes_[node].zero;
            if (node < 0) return false;
            if (nodes_[node].value < 0) continue;
            if (nodes_[node].value == 256) {
                if (totalBits - pos >= 8) return false;  // no byte beyond the end code
                for (; pos < totalBits; ++pos)
                    if ((in[pos / 8] >> (7 - pos % 8)) & 1) return false;
                return true;
            }
            out->push_back(static_cast<uint8_t>(nodes_[node].value));
            node = 0;
        }
        return false;
    }

private:
    struct Node {
        int zero, one, value;
    };
    std::vector<Node> nodes_;
    bool prefixClash_ = false;
};

Bytes Compress(const Bytes& in) {
    Bytes out(in.size() * 2 + 8);
    uint32_t n = HuffmanCompress(in.data(), static_cast<uint32_t>(in.size()), out.data(), 0,
                                 static_cast<uint32_t>(out.size()));
    EXPECT_NE(n, kCompressFailed);
    out.resize(n);
    return out;
}

TEST(HuffmanTable, IsTheClientsCompletePrefixCode) {
    EXPECT_EQ(kHuffmanTable[0x00].bits, 2);
    EXPECT_EQ(kHuffmanTable[0x00].code, 0x000);
    EXPECT_EQ(kHuffmanTable[0x01].bits, 5);
    EXPECT_EQ(kHuffmanTable[0x01].code, 0x01F);
    EXPECT_EQ(kHuffmanTable[0x05].bits, 6);
    EXPECT_EQ(kHuffmanTable[0x05].code, 0x028);
    EXPECT_EQ(kHuffmanTable[0x55].bits, 9);
    EXPECT_EQ(kHuffmanTable[0x55].code, 0x088);
    EXPECT_EQ(kHuffmanTable[kHuffmanEndCode].bits, 4);
    EXPECT_EQ(kHuffmanTable[kHuffmanEndCode].code, 0x00D);
    // Kraft sum exactly 1, in units of 2^-11, and every code fits its width.
    uint32_t sum = 0;
    for (const auto& c : kHuffmanTable) {
        ASSERT_GE(c.bits, 2);
        ASSERT_LE(c.bits, 11);
        EXPECT_LT(c.code, 1u << c.bits);
        sum += 1u << (11 - c.bits);
    }
    EXPECT_EQ(sum, 1u << 11);
    EXPECT_TRUE(Decoder().PrefixFree());
}

TEST(HuffmanCompress, KnownPackets) {
    EXPECT_EQ(Compress({0x55}), (Bytes{0x44, 0x68}));
    // 0x00 is 2 bits 00, the end code 1101: 001101 padded.
    EXPECT_EQ(Compress({0x00}), (Bytes{0x34}));
    // 00 00 then 1101: one byte exactly, no padding.
    EXPECT_EQ(Compress({0x00, 0x00}), (Bytes{0x0D}));
    Bytes nothing(4, 0xEE);
    EXPECT_EQ(HuffmanCompress(nullptr, 0, nothing.data(), 0, 4), 0u);
}

TEST(HuffmanCompress, RandomPacketsDecodeBackThroughTheTable) {
    std::mt19937 rng(20240611);
    Decoder decoder;
    for (int round = 0; round < 400; ++round) {
        std::uniform_int_distribution<int> lengthDist(1, round < 200 ? 40 : 3000);
        Bytes packet(static_cast<size_t>(lengthDist(rng)));
        // Half the rounds lean on small values, as real packets do.
        std::uniform_int_distribution<int> byteDist(0, round % 2 ? 255 : 15);
        for (auto& b : packet) b = static_cast<uint8_t>(byteDist(rng));
        Bytes packed = Compress(packet);
        uint32_t bits = kHuffmanTable[kHuffmanEndCode].bits;
        for (uint8_t b : packet) bits += kHuffmanTable[b].bits;
        EXPECT_EQ(packed.size(), (bits + 7) / 8);
        Bytes back;
        ASSERT_TRUE(decoder.Decode(packed, &back)) << round;
        EXPECT_EQ(back, packet) << round;
    }
}

TEST(HuffmanCompress, WritesAtTheStartOffsetAndStopsAtTheLimit) {
    Bytes out(64, 0xEE);
    uint32_t n = HuffmanCompress(Bytes{0x55}.data(), 1, out.data(), 10, 64);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out[9], 0xEE);
    EXPECT_EQ(out[10], 0x44);
    EXPECT_EQ(out[11], 0x68);
    EXPECT_EQ(out[12], 0xEE);

    // Each input byte needs the output position to be below the limit first.
    Bytes wide(30, 0xFF);  // 7 bits each
    EXPECT_EQ(HuffmanCompress(wide.data(), 30, out.data(), 40, 50), kCompressFailed);
    EXPECT_EQ(HuffmanCompress(wide.data(), 1, out.data(), 50, 50), kCompressFailed);
    EXPECT_NE(HuffmanCompress(wide.data(), 1, out.data(), 49, 50), kCompressFailed);
}

// Random packets of every size, with limits from ample to a few bytes short:
// the same bytes as the reference (nothing written beyond them), and the same
// out-of-room answers.
TEST(HuffmanCompress, MatchesTheReferenceCoderByteForByte) {
    std::mt19937 rng(77031);
    constexpr uint32_t kMaxInput = 30000;
    constexpr uint32_t kOutSize = kMaxInput * 2 + 256;
    Bytes in(kMaxInput), got(kOutSize), want(kOutSize);
    int failures = 0, tight = 0;
    for (int round = 0; round < 10000; ++round) {
        const uint32_t length = 1 + rng() % kMaxInput;
        const uint32_t kind = rng() % 4;  // uniform, small values, zero runs, one repeated byte
        const uint8_t repeated = static_cast<uint8_t>(rng());
        for (uint32_t i = 0; i < length; i += 4) {
            const uint32_t word = rng();
            for (uint32_t k = 0; k < 4 && i + k < length; ++k) {
                const uint8_t r = static_cast<uint8_t>(word >> (8 * k));
                in[i + k] = kind == 0 ? r : kind == 1 ? r % 24 : kind == 2 ? ((r & 0xE0) ? 0 : r) : repeated;
            }
        }
        uint32_t needed = kHuffmanTable[kHuffmanEndCode].bits;
        for (uint32_t i = 0; i < length; ++i) needed += kHuffmanTable[in[i]].bits;
        needed = (needed + 7) / 8;
        const uint32_t start = rng() % 128;
        uint32_t limit;
        switch (rng() % 3) {
        case 0: limit = start + length * 2; break;                                        // always room
        case 1: limit = start + needed - 4 + rng() % 8; break;                            // around the edge
        default: limit = start + static_cast<uint32_t>(uint64_t{rng()} % (needed + 1)); break;  // anywhere
        }
        // Every write of either coder lands below start + needed + 2; the
        // window reaches well past that.
        const auto window = static_cast<std::ptrdiff_t>(start + needed + 64);
        const uint8_t fill = static_cast<uint8_t>(round);
        std::fill(got.begin(), got.begin() + window, fill);
        std::fill(want.begin(), want.begin() + window, fill);
        const uint32_t a = HuffmanCompress(in.data(), length, got.data(), start, limit);
        const uint32_t b = ReferenceCompress(in.data(), length, want.data(), start, limit);
        ASSERT_EQ(a, b) << "round " << round << " length " << length << " start " << start << " limit " << limit;
        if (a == kCompressFailed) {
            ++failures;
            continue;
        }
        if (limit < start + needed) ++tight;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + window, want.begin())) << "round " << round << " length " << length << " start " << start;
    }
    // Both outcomes of the room check were reached, also successes that end past the limit.
    EXPECT_GT(failures, 1000);
    EXPECT_GT(tight, 100);
}

}  // namespace
