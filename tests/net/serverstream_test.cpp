// The test decoder of the server's output must itself refuse what the game
// client could not read.
#include <gtest/gtest.h>

#include "net/compression.h"
#include "serverstream.h"

namespace {

using serverstream::Bytes;

// Compresses each packet by itself and joins the results, so every packet closes with its own end
// code, the form the decoder expects of a compressed stream. An inner list that holds two packets
// therefore puts both under a single code.
Bytes Pack(std::initializer_list<Bytes> packets) {
    Bytes out;
    for (const Bytes& p : packets) {
        Bytes buf(p.size() * 2 + 8);
        const uint32_t n = HuffmanCompress(p.data(), static_cast<uint32_t>(p.size()), buf.data(), 0,
                                           static_cast<uint32_t>(buf.size()));
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

TEST(ServerStreamDecoder, SplitsAndChecksPacketsAgainstTheClientsLengths) {
    // The packets count matters where ok is true; a refused stream must leave a reason in error
    // instead. The plain rows bypass Pack, so the borders come from the packet lengths alone: 73
    // 01 D1 01 splits into two packets of two bytes.
    struct Case {
        const char* what;
        Bytes raw;
        bool compressed;
        bool ok;
        size_t packets;
    } cases[] = {
        {"two packets", Pack({{0x73, 0x05}, {0x1C, 0x00, 0x04, 0x41}}), true, true, 2},
        {"fixed-length packet one byte long", Pack({{0x73, 0x05, 0x00}}), true, false, 0},
        {"fixed-length packet one byte short", Pack({{0x72, 0x01, 0x00, 0x32}}), true, false, 0},
        {"two packets under one end code", Pack({{0x73, 0x05, 0x73, 0x06}}), true, false, 0},
        {"variable length below its header", Pack({{0x1C, 0x00, 0x02}}), true, false, 0},
        {"unknown id", Pack({{0xE5, 0x00}}), true, false, 0},
        {"stream cut inside a packet", [] { Bytes b = Pack({{0x1C, 0x00, 0x05, 0x41, 0x42}}); b.pop_back(); return b; }(),
         true, false, 0},
        {"plain stream", Bytes{0x73, 0x01, 0xD1, 0x01}, false, true, 2},
        {"plain stream cut short", Bytes{0x73, 0x01, 0xD1}, false, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<serverstream::Packet> packets;
        std::string error;
        EXPECT_EQ(serverstream::DecodeStream(c.raw, c.compressed, &packets, &error), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(packets.size(), c.packets) << c.what;
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
}

TEST(ServerStreamDecoder, PaddingAfterTheEndCodeMustBeZero) {
    Bytes raw = Pack({{0x00}});  // 2 + 4 bits, two bits of padding
    ASSERT_EQ(raw.size(), 1u);
    std::vector<Bytes> out;
    EXPECT_TRUE(serverstream::Decompress(raw, &out, nullptr));
    // The six code bits fill the byte from the top, so bit 0 lies in the padding and setting it
    // leaves the decoded packet itself unchanged.
    raw[0] |= 0x01;
    out.clear();
    std::string error;
    EXPECT_FALSE(serverstream::Decompress(raw, &out, &error));
    EXPECT_NE(error.find("padding"), std::string::npos);
}

}  // namespace
