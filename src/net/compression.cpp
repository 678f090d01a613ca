#include "net/compression.h"

#include <array>
#include <bit>
#include <cstring>

constexpr cHuffmanCode kHuffmanTable[257] = {
    {2, 0x000}, {5, 0x01F}, {6, 0x022}, {7, 0x034}, {7, 0x075}, {6, 0x028}, {6, 0x03B}, {7, 0x032},
    {8, 0x0E0}, {8, 0x062}, {7, 0x056}, {8, 0x079}, {9, 0x19D}, {8, 0x097}, {6, 0x02A}, {7, 0x057},
    {8, 0x071}, {8, 0x05B}, {9, 0x1CC}, {8, 0x0A7}, {7, 0x025}, {7, 0x04F}, {8, 0x066}, {8, 0x07D},
    {9, 0x191}, {9, 0x1CE}, {7, 0x03F}, {9, 0x090}, {8, 0x059}, {8, 0x07B}, {8, 0x091}, {8, 0x0C6},
    {6, 0x02D}, {9, 0x186}, {8, 0x06F}, {9, 0x093}, {10, 0x1CC}, {8, 0x05A}, {10, 0x1AE}, {10, 0x1C0},
    {9, 0x148}, {9, 0x14A}, {9, 0x082}, {10, 0x19F}, {9, 0x171}, {9, 0x120}, {9, 0x0E7}, {10, 0x1F3},
    {9, 0x14B}, {9, 0x100}, {9, 0x190}, {6, 0x013}, {9, 0x161}, {9, 0x125}, {9, 0x133}, {9, 0x195},
    {9, 0x173}, {9, 0x1CA}, {9, 0x086}, {9, 0x1E9}, {9, 0x0DB}, {9, 0x1EC}, {9, 0x08B}, {9, 0x085},
    {5, 0x00A}, {8, 0x096}, {8, 0x09C}, {9, 0x1C3}, {9, 0x19C}, {9, 0x08F}, {9, 0x18F}, {9, 0x091},
    {9, 0x087}, {9, 0x0C6}, {9, 0x177}, {9, 0x089}, {9, 0x0D6}, {9, 0x08C}, {9, 0x1EE}, {9, 0x1EB},
    {9, 0x084}, {9, 0x164}, {9, 0x175}, {9, 0x1CD}, {8, 0x05E}, {9, 0x088}, {9, 0x12B}, {9, 0x172},
    {9, 0x10A}, {9, 0x08D}, {9, 0x13A}, {9, 0x11C}, {10, 0x1E1}, {10, 0x1E0}, {9, 0x187}, {10, 0x1DC},
    {10, 0x1DF}, {7, 0x074}, {9, 0x19F}, {8, 0x08D}, {8, 0x0E4}, {7, 0x079}, {9, 0x0EA}, {9, 0x0E1},
    {8, 0x040}, {7, 0x041}, {9, 0x10B}, {9, 0x0B0}, {8, 0x06A}, {8, 0x0C1}, {7, 0x071}, {7, 0x078},
    {8, 0x0B1}, {9, 0x14C}, {7, 0x043}, {8, 0x076}, {7, 0x066}, {7, 0x04D}, {9, 0x08A}, {6, 0x02F},
    {8, 0x0C9}, {9, 0x0CE}, {9, 0x149}, {9, 0x160}, {10, 0x1BA}, {10, 0x19E}, {10, 0x39F}, {9, 0x0E5},
    {9, 0x194}, {9, 0x184}, {9, 0x126}, {7, 0x030}, {8, 0x06C}, {9, 0x121}, {9, 0x1E8}, {10, 0x1C1},
    {10, 0x11D}, {10, 0x163}, {10, 0x385}, {10, 0x3DB}, {10, 0x17D}, {10, 0x106}, {10, 0x397}, {10, 0x24E},
    {7, 0x02E}, {8, 0x098}, {10, 0x33C}, {10, 0x32E}, {10, 0x1E9}, {9, 0x0BF}, {10, 0x3DF}, {10, 0x1DD},
    {10, 0x32D}, {10, 0x2ED}, {10, 0x30B}, {10, 0x107}, {10, 0x2E8}, {10, 0x3DE}, {10, 0x125}, {10, 0x1E8},
    {9, 0x0E9}, {10, 0x1CD}, {10, 0x1B5}, {9, 0x165}, {10, 0x232}, {10, 0x2E1}, {11, 0x3AE}, {11, 0x3C6},
    {11, 0x3E2}, {10, 0x205}, {10, 0x29A}, {10, 0x248}, {10, 0x2CD}, {10, 0x23B}, {11, 0x3C5}, {10, 0x251},
    {10, 0x2E9}, {10, 0x252}, {9, 0x1EA}, {11, 0x3A0}, {11, 0x391}, {10, 0x23C}, {11, 0x392}, {11, 0x3D5},
    {10, 0x233}, {10, 0x2CC}, {11, 0x390}, {10, 0x1BB}, {11, 0x3A1}, {11, 0x3C4}, {10, 0x211}, {10, 0x203},
    {9, 0x12A}, {10, 0x231}, {11, 0x3E0}, {10, 0x29B}, {11, 0x3D7}, {10, 0x202}, {11, 0x3AD}, {10, 0x213},
    {10, 0x253}, {10, 0x32C}, {10, 0x23D}, {10, 0x23F}, {10, 0x32F}, {10, 0x11C}, {10, 0x384}, {10, 0x31C},
    {10, 0x17C}, {10, 0x30A}, {10, 0x2E0}, {10, 0x276}, {10, 0x250}, {11, 0x3E3}, {10, 0x396}, {10, 0x18F},
    {10, 0x204}, {10, 0x206}, {10, 0x230}, {10, 0x265}, {10, 0x212}, {10, 0x23E}, {11, 0x3AC}, {11, 0x393},
    {11, 0x3E1}, {10, 0x1DE}, {11, 0x3D6}, {10, 0x31D}, {11, 0x3E5}, {11, 0x3E4}, {10, 0x207}, {11, 0x3C7},
    {10, 0x277}, {11, 0x3D4}, {8, 0x0C0}, {10, 0x162}, {10, 0x3DA}, {10, 0x124}, {10, 0x1B4}, {10, 0x264},
    {10, 0x33D}, {10, 0x1D1}, {10, 0x1AF}, {10, 0x39E}, {10, 0x24F}, {11, 0x373}, {10, 0x249}, {11, 0x372},
    {9, 0x167}, {10, 0x210}, {10, 0x23A}, {10, 0x1B8}, {11, 0x3AF}, {10, 0x18E}, {10, 0x2EC}, {7, 0x062},
    {4, 0x00D},
};

namespace {

// Codes of two input bytes joined: the code above bit 8, its length (4..22)
// in the low 8 bits. Index: first byte in the low 8 bits, second in the high 8.
constexpr std::array<uint32_t, 65536> MakePairTable() {
    std::array<uint32_t, 65536> table{};
    for (uint32_t i = 0; i < 65536; ++i) {
        const cHuffmanCode& first = kHuffmanTable[i & 0xFF];
        const cHuffmanCode& second = kHuffmanTable[i >> 8];
        const uint32_t code = (uint32_t{first.code} << second.bits) | second.code;
        table[i] = (code << 8) | (uint32_t{first.bits} + second.bits);
    }
    return table;
}

constexpr std::array<uint32_t, 65536> kPairTable = MakePairTable();

// One byte's code in the same form.
constexpr std::array<uint32_t, 257> MakeSingleTable() {
    std::array<uint32_t, 257> table{};
    for (uint32_t i = 0; i < 257; ++i) table[i] = (uint32_t{kHuffmanTable[i].code} << 8) | kHuffmanTable[i].bits;
    return table;
}

constexpr std::array<uint32_t, 257> kSingleTable = MakeSingleTable();

inline void StoreBE32(uint8_t* at, uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    memcpy(at, &value, 4);
}

inline void StoreBE64(uint8_t* at, uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    memcpy(at, &value, 8);
}

// Four input bytes in their order, the first in the low 8 bits.
inline uint32_t LoadLE32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

// The code bits waiting to be written: `count` of them, the newest in the
// low bits of `acc` (bits above `count` are stale and never written). `out`
// is where the next output byte goes.
struct cBitWriter {
    uint64_t acc;
    uint32_t count;
    uint8_t* out;
    uintptr_t spare;  // where unfinished words go

    inline void Add(uint32_t packed) { acc = (acc << (packed & 63)) | (packed >> 8); }

    // Four input bytes through the pair table, then every whole byte out in
    // one 8-byte store. That store also writes up to 8 bytes past the whole
    // ones; callers leave at least 8 bytes of output to follow, which cover
    // them.
    inline void PutFour(uint32_t four) {
        const uint32_t first = kPairTable[four & 0xFFFF];
        const uint32_t second = kPairTable[four >> 16];
        Add(first);
        Add(second);
        count += (first & 0xFF) + (second & 0xFF);  // 8..51 with the 0..7 left over
        StoreBE64(out, acc << (64 - count));
        out += count >> 3;
        count &= 7;
    }

    // One code of up to 22 bits; writes nothing beyond the output. Whether a
    // word is full is close to random for packet data, and a branch on it is
    // mispredicted often; instead every step stores a word, the unfinished
    // ones into the spare place (chosen by a mask, so no branch is made).
    inline void Put(uint32_t packed) {
        Add(packed);
        count += packed & 0xFF;
        const uintptr_t full = count >> 5;
        count &= 31;
        const uintptr_t here = reinterpret_cast<uintptr_t>(out);
        const uintptr_t target = here ^ ((here ^ spare) & (full - 1));
        StoreBE32(reinterpret_cast<uint8_t*>(target), static_cast<uint32_t>(acc >> count));
        out += full * 4;
    }
    // The last whole bytes, then the rest padded with zero bits.
    void Finish() {
        while (count >= 8) {
            count -= 8;
            *out++ = static_cast<uint8_t>(acc >> count);
        }
        if (count > 0) *out++ = static_cast<uint8_t>(acc << (8 - count));
        count = 0;
    }
};

// Input bytes left to the exact writer after the four-byte steps: at 2 bits
// per byte at least, they fill the 8 bytes the last wide store may have
// touched.
constexpr uint32_t kExactTail = 32;

}  // namespace

// Every byte adds at most 11 bits, so when even that worst case keeps each
// input byte's start below the limit no check is needed on the way; otherwise
// each byte checks the position it would start at, as the rule asks.
uint32_t HuffmanCompress(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t start, uint32_t limit) {
    if (length == 0) return 0;
    if (start >= limit) return kCompressFailed;
    uint8_t spare[4];
    cBitWriter w{0, 0, out + start, reinterpret_cast<uintptr_t>(spare)};
    const uint64_t room = limit - start;
    uint32_t i = 0;
    if (uint64_t{length - 1} * 11 / 8 < room) {
        if (length > kExactTail) {
            const uint32_t wide = (length - kExactTail) & ~3u;
            for (; i < wide; i += 4) w.PutFour(LoadLE32(in + i));
        }
        for (; i + 2 <= length; i += 2) w.Put(kPairTable[in[i] | (uint32_t{in[i + 1]} << 8)]);
        if (i < length) w.Put(kSingleTable[in[i]]);
    } else {
        for (; i < length; ++i) {
            const uint64_t before = static_cast<uint64_t>(w.out - (out + start)) + w.count / 8;
            if (before >= room) return kCompressFailed;
            w.Put(kSingleTable[in[i]]);
        }
    }
    w.Put(kSingleTable[kHuffmanEndCode]);
    w.Finish();
    return static_cast<uint32_t>(w.out - (out + start));
}
