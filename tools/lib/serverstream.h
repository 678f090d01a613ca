#pragma once
// Reads what the server sent to one client the way the game client does:
// undoes the output compression of a game connection by the client's own
// code table, cuts the stream into packets by the client's packet lengths
// (or bytes 1..2 of a variable-length packet) and reads big-endian fields.
// Shared by the tests and the protocol test client.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace serverstream {

using Bytes = std::vector<uint8_t>;

// Decodes a compressed stream into its packets' bytes: each packet is ended
// by the end code and padded to a whole byte. False (with `error` set) when
// the bits do not form whole packets.
bool Decompress(const Bytes& in, std::vector<Bytes>* out, std::string* error);

struct Packet {
    uint8_t id = 0;
    Bytes bytes;  // the whole packet, id at 0

    size_t Size() const { return bytes.size(); }
    uint8_t U8(size_t at) const;
    uint16_t U16(size_t at) const;
    uint32_t U32(size_t at) const;
    // Zero-terminated text from `at`, at most `max` bytes, within the packet.
    std::string Text(size_t at, size_t max = SIZE_MAX) const;
    // UTF-16 big-endian text from `at` up to its zero pair; low bytes only.
    std::string Text16(size_t at) const;
    // Bytes [at, at + n) are all inside the packet.
    bool Has(size_t at, size_t n) const { return at + n <= bytes.size(); }
};

// Splits a plain stream into packets. False (with `error` set) on an id the
// client does not know, a fixed-length packet cut short, a variable length
// below 3, or a stream that ends inside a packet.
bool Split(const Bytes& plain, std::vector<Packet>* packets, std::string* error);

// Both steps: `compressed` for a game connection, where each compressed
// packet must also be exactly one packet of the client's length.
bool DecodeStream(const Bytes& raw, bool compressed, std::vector<Packet>* packets, std::string* error);

// The speech packet 0x1C taken apart.
struct Speech {
    uint32_t serial = 0;
    uint16_t model = 0;
    uint8_t type = 0;
    uint16_t colour = 0;
    uint16_t font = 0;
    std::string name;      // up to its first zero within the 30-byte field
    bool nameFilled = false;  // all 30 name bytes used, no terminator
    std::string text;
    bool terminated = false;  // the text's zero is the packet's last byte
};
// A speech packet, 0x1C or the unicode 0xAE.
bool ReadSpeech(const Packet& packet, Speech* speech, std::string* error);

// The gump packet 0xB0 taken apart the way the client reads it.
struct WireGump {
    bool ok = false;  // every length field agrees with the packet
    uint32_t length = 0, serial = 0, type = 0, x = 0, y = 0;
    uint16_t layoutLength = 0;
    std::string layout;  // the commands as sent, each in "{ " .. " }", without the NUL
    std::vector<std::string> texts;

    // The layout's commands without their braces, in order.
    std::vector<std::string> Commands() const;
};
WireGump ReadGump(const Packet& packet);

// The same decoding for a stream that arrives in pieces: bytes are fed as
// they come and whole packets taken out as soon as they are complete.
class StreamReader {
public:
    explicit StreamReader(bool compressed = false) : compressed_(compressed) {}
    // A connection's output is compressed from its first byte or not at all;
    // switching starts over.
    void Reset(bool compressed);
    void Feed(const uint8_t* bytes, size_t count);
    // 1 with the next packet in `out`, 0 when more bytes are needed, -1 when
    // the stream does not decode (`error` set; the reader stays broken).
    int Next(Packet* out, std::string* error);

private:
    bool compressed_;
    bool broken_ = false;
    Bytes raw_;          // compressed: bytes not yet fully walked; plain: bytes not yet framed
    size_t bit_ = 0;     // next bit of raw_ to walk
    int node_ = 0;       // position in the code tree
    Bytes current_;      // the packet being decompressed
};

}  // namespace serverstream
