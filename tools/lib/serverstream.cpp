/*
 * Turns the bytes a server sent into packets, and speech and gump packets into structures. There
 * are two ways in: DecodeStream takes a complete recording, while StreamReader is fed pieces and
 * hands out one packet at a time. Both walk the same code tree for compressed data and cut packets
 * by PacketLength. The field readers of Packet give zeros beyond the end instead of failing, so
 * the structure readers compare sizes first where a short packet has to be told from zeros.
 */
#include "serverstream.h"

#include "net/packetlengths.h"

namespace serverstream {

namespace {

// The client's decompression table: bits and code, most significant bit
// first; entry 256 ends a packet.
struct Code {
    // How many low bits of code count. Leading zeros belong to the code: value 9 has 8 bits and
    // 0x062, which is 01100010.
    uint8_t bits;
    uint16_t code;
};
// Indexed by the decoded value. The decoders emit a value at the first node that has one, so no
// code may be the beginning of another.
const Code kCodes[257] = {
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

// zero and one are indexes into the tree's vector, -1 where no code goes on. value stays -1 on
// inner nodes; on a leaf it is a byte, or 256 for the end code.
struct Node {
    int zero = -1;
    int one = -1;
    int value = -1;
};

// Built on the first call and shared afterwards by Decompress and StreamReader. Node 0 is the
// root, where the walk for each value begins.
const std::vector<Node>& Tree() {
    static const std::vector<Node> tree = [] {
        std::vector<Node> nodes(1);
        for (int value = 0; value < 257; ++value) {
            int node = 0;
            // From the highest counted bit down: entry 256 has 4 bits and 0x00D, so its path is
            // one, one, zero, one.
            for (int bit = kCodes[value].bits - 1; bit >= 0; --bit) {
                const bool one = (kCodes[value].code >> bit) & 1;
                int next = one ? nodes[node].one : nodes[node].zero;
                // Nodes are linked by index because push_back may move the whole vector.
                if (next < 0) {
                    next = static_cast<int>(nodes.size());
                    (one ? nodes[node].one : nodes[node].zero) = next;
                    nodes.push_back(Node{});
                }
                node = next;
            }
            nodes[node].value = value;
        }
        return nodes;
    }();
    return tree;
}

std::string Hex(uint8_t v) {
    static const char digits[] = "0123456789abcdef";
    return std::string{digits[v >> 4], digits[v & 15]};
}

}  // namespace

// Appends to out, and packets finished before an error stay there. The single byte 0x34 is
// 00110100: 00 gives the value 0, 1101 is the end code and 00 is padding, so the result is one
// packet holding one zero byte. Empty input succeeds and adds nothing.
bool Decompress(const Bytes& in, std::vector<Bytes>* out, std::string* error) {
    const std::vector<Node>& tree = Tree();
    const size_t totalBits = in.size() * 8;
    size_t pos = 0;
    int node = 0;
    bool inPacket = false;
    Bytes current;
    while (pos < totalBits) {
        const int bit = (in[pos / 8] >> (7 - pos % 8)) & 1;
        ++pos;
        // Set by any bit after a packet's padding. A surplus zero byte at the end is therefore an
        // error: it decodes as four zero values of a packet without an end code.
        inPacket = true;
        node = bit ? tree[node].one : tree[node].zero;
        // No code continues this way. pos has already moved on, so the message counts bits from 1.
        if (node < 0) {
            if (error) *error = "bit string outside the code at bit " + std::to_string(pos);
            return false;
        }
        const int value = tree[node].value;
        if (value < 0) continue;
        // Back to the root for the next code, whether this one was a byte or the end code.
        node = 0;
        if (value == 256) {
            // The next packet starts on a byte boundary; the padding is zero bits.
            for (; pos % 8 != 0; ++pos) {
                // At most seven bits are skipped, and they lie in the byte just read, so this
                // cannot run beyond the input.
                if ((in[pos / 8] >> (7 - pos % 8)) & 1) {
                    if (error) *error = "padding after an end code is not zero";
                    return false;
                }
            }
            inPacket = false;
            out->push_back(std::move(current));
            // Gives the moved-from vector a known empty state before the next packet's bytes go
            // in.
            current.clear();
            continue;
        }
        current.push_back(static_cast<uint8_t>(value));
    }
    if (inPacket) {
        if (error) *error = "stream ends inside a packet (no end code)";
        return false;
    }
    return true;
}

// Zero past the end. The wider readers are built on this one, so a field that is half outside
// keeps its leading bytes and gets zeros for the rest; a caller cannot tell that from real zeros
// without checking Size or Has.
uint8_t Packet::U8(size_t at) const { return at < bytes.size() ? bytes[at] : 0; }
uint16_t Packet::U16(size_t at) const { return static_cast<uint16_t>(U8(at) << 8 | U8(at + 1)); }
uint32_t Packet::U32(size_t at) const {
    return static_cast<uint32_t>(U16(at)) << 16 | U16(at + 2);
}

// Stops at a zero byte, at max or at the end of the packet, whichever comes first, so a result of
// max bytes means that no zero was found within them.
std::string Packet::Text(size_t at, size_t max) const {
    std::string s;
    for (size_t i = at; i < bytes.size() && s.size() < max && bytes[i] != 0; ++i) s.push_back(static_cast<char>(bytes[i]));
    return s;
}

// Steps by whole pairs and ignores an odd last byte. A pair with just one zero byte is still a
// character.
std::string Packet::Text16(size_t at) const {
    std::string s;
    for (size_t i = at; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) break;
        s.push_back(static_cast<char>(bytes[i + 1]));
    }
    return s;
}

// Appends to packets; those cut before an error stay in the list.
bool Split(const Bytes& plain, std::vector<Packet>* packets, std::string* error) {
    size_t at = 0;
    while (at < plain.size()) {
        const uint8_t id = plain[at];
        uint32_t length = PacketLength(id);
        if (length == kUnknownPacket) {
            if (error) *error = "unknown packet id 0x" + Hex(id);
            return false;
        }
        if (length == kVariableLength) {
            // The id and the two length bytes must be there before the length can be read.
            if (at + 3 > plain.size()) {
                if (error) *error = "variable-length packet cut before its length";
                return false;
            }
            // The length counts the whole packet, id and length bytes included: 00 2D after the id
            // means 45 bytes in all.
            length = static_cast<uint32_t>(plain[at + 1]) << 8 | plain[at + 2];
            // Also keeps the loop moving: a length of 0 would leave at where it is for good.
            if (length < 3) {
                if (error) *error = "variable length below 3";
                return false;
            }
        }
        // Fixed and variable lengths meet here; a packet that reaches past the stream is refused,
        // not shortened.
        if (at + length > plain.size()) {
            if (error)
                *error = "packet 0x" + Hex(id) + " cut short: " + std::to_string(plain.size() - at) + " of " +
                         std::to_string(length) + " bytes";
            return false;
        }
        Packet p;
        p.id = id;
        p.bytes.assign(plain.begin() + static_cast<std::ptrdiff_t>(at),
                       plain.begin() + static_cast<std::ptrdiff_t>(at + length));
        packets->push_back(std::move(p));
        at += length;
    }
    return true;
}

// A plain stream may hold packets back to back, while each compressed chunk has to be exactly one.
// Packets decoded before an error remain in the list.
bool DecodeStream(const Bytes& raw, bool compressed, std::vector<Packet>* packets, std::string* error) {
    if (!compressed) return Split(raw, packets, error);
    std::vector<Bytes> chunks;
    if (!Decompress(raw, &chunks, error)) return false;
    // Each compressed packet ends with its own end code, so its size must
    // be exactly what the client's framing reads.
    for (const Bytes& chunk : chunks) {
        std::vector<Packet> one;
        if (!Split(chunk, &one, error)) return false;
        // Split alone does not catch this: an empty chunk yields no packet at all, and one with
        // surplus bytes may yield two that are valid by themselves.
        if (one.size() != 1) {
            if (error)
                *error = "compressed packet 0x" + Hex(chunk.empty() ? 0 : chunk[0]) + " of " +
                         std::to_string(chunk.size()) + " bytes is not one packet of the client's length";
            return false;
        }
        packets->push_back(std::move(one[0]));
    }
    return true;
}

namespace {

// The fields both speech packets share, and the name at its offset.
void ReadSpeechHead(const Packet& packet, size_t nameAt, Speech* speech) {
    // Offset 3 is the first after the id and the 16-bit length. Both callers have checked the
    // packet's size, so none of these fields falls outside it.
    speech->serial = packet.U32(3);
    speech->model = packet.U16(7);
    speech->type = packet.U8(9);
    speech->colour = packet.U16(10);
    speech->font = packet.U16(12);
    speech->name = packet.Text(nameAt, 30);
    speech->nameFilled = speech->name.size() == 30;
}

// The unicode speech 0xAE: a 48-byte head (language at 14, name at 18), then
// big-endian 16-bit characters up to a zero one; read back as plain text.
bool ReadUnicodeSpeech(const Packet& packet, Speech* speech, std::string* error) {
    // 50 is the 48-byte head and the zero character that ends an empty text.
    if (packet.Size() < 50 || packet.U16(1) != packet.Size()) {
        if (error) *error = "not a whole unicode speech packet";
        return false;
    }
    ReadSpeechHead(packet, 18, speech);
    speech->text.clear();
    size_t at = 48;
    for (; at + 1 < packet.Size(); at += 2) {
        const uint16_t c = packet.U16(at);
        if (c == 0) break;
        // Characters from 0x80 up become a question mark, so comparing the result with the spoken
        // text works for plain ASCII only.
        speech->text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    // True only when the loop stopped at a zero character in the last two bytes: an empty text in
    // a 50-byte packet stops at 48, and 48 + 2 is 50. Without a zero character at ends too close
    // to the end for this to hold.
    speech->terminated = at + 2 == packet.Size();
    return true;
}

}  // namespace

bool ReadSpeech(const Packet& packet, Speech* speech, std::string* error) {
    if (packet.id == 0xAE) return ReadUnicodeSpeech(packet, speech, error);
    // 45 is the 44-byte head and the zero of an empty text. On failure speech is left untouched.
    if (packet.id != 0x1C || packet.Size() < 45 || packet.U16(1) != packet.Size()) {
        if (error) *error = "not a whole speech packet";
        return false;
    }
    ReadSpeechHead(packet, 14, speech);
    speech->text = packet.Text(44);
    // For the text "Hi" the packet must have 44 + 2 + 1 = 47 bytes; bytes after the zero, or no
    // zero at all, make this false.
    speech->terminated = 44 + speech->text.size() + 1 == packet.Size() && packet.bytes.back() == 0;
    return true;
}

// Returns at the first length that does not fit, with ok false and the fields read so far filled
// in; check ok before relying on the rest.
WireGump ReadGump(const Packet& p) {
    WireGump g;
    if (p.id != 0xB0 || !p.Has(0, 23)) return g;
    g.length = p.U16(1);
    g.serial = p.U32(3);
    g.type = p.U32(7);
    g.x = p.U32(11);
    g.y = p.U32(15);
    g.layoutLength = p.U16(19);
    // layoutLength counts the layout's closing zero. With 5, the layout takes bytes 21 to 25, byte
    // 25 must be zero and the number of texts follows at 26; the 2 added here covers that number.
    if (g.layoutLength == 0 || !p.Has(21, g.layoutLength + 2u) || p.U8(20u + g.layoutLength) != 0) return g;
    g.layout.assign(p.bytes.begin() + 21, p.bytes.begin() + 20 + g.layoutLength);
    size_t at = 21u + g.layoutLength;
    const uint16_t count = p.U16(at);
    at += 2;
    for (uint16_t i = 0; i < count; ++i) {
        if (!p.Has(at, 2)) return g;
        // Counts 16-bit characters, not bytes, so the text takes twice as much room.
        const uint16_t n = p.U16(at);
        at += 2;
        if (!p.Has(at, 2u * n)) return g;
        std::string t;
        // Keeps the low byte of each big-endian character.
        for (uint16_t k = 0; k < n; ++k) t.push_back(static_cast<char>(p.U8(at + 2u * k + 1)));
        at += 2u * n;
        g.texts.push_back(t);
    }
    // The texts must end exactly where the packet does, so surplus bytes fail as well.
    g.ok = at == p.Size() && g.length == p.Size();
    return g;
}

// "{ a 1 }{ b }" gives "a 1" and "b". Anything between commands is skipped, and a last command
// without its closing brace is dropped.
std::vector<std::string> WireGump::Commands() const {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < layout.size()) {
        const size_t open = layout.find("{ ", at);
        if (open == std::string::npos) break;
        const size_t close = layout.find(" }", open + 2);
        if (close == std::string::npos) break;
        out.push_back(layout.substr(open + 2, close - open - 2));
        at = close + 2;
    }
    return out;
}

// Drops every byte not yet handed out and clears the broken state, so a reader can be used again
// for another connection.
void StreamReader::Reset(bool compressed) {
    compressed_ = compressed;
    broken_ = false;
    raw_.clear();
    bit_ = 0;
    node_ = 0;
    current_.clear();
}

// Only stores the bytes; Next decodes them. Appending leaves bit_ valid, since it counts from the
// start of raw_.
void StreamReader::Feed(const uint8_t* bytes, size_t count) { raw_.insert(raw_.end(), bytes, bytes + count); }

// Hands out one packet per call, so call it until it gives 0 before feeding more. When bytes run
// out inside a compressed packet, bit_, node_ and current_ keep the place and the next call
// continues there.
int StreamReader::Next(Packet* out, std::string* error) {
    if (broken_) {
        if (error) *error = "the stream broke earlier";
        return -1;
    }
    // Marks the stream as broken: after a decoding error the start of the next packet is unknown,
    // so each later call fails until Reset.
    auto fail = [&](const std::string& why) {
        broken_ = true;
        if (error) *error = why;
        return -1;
    };
    if (!compressed_) {
        if (raw_.empty()) return 0;
        uint32_t length = PacketLength(raw_[0]);
        if (length == kUnknownPacket) return fail("unknown packet id 0x" + Hex(raw_[0]));
        if (length == kVariableLength) {
            // Unlike in Split, too few bytes are no error here, as the rest may still arrive.
            if (raw_.size() < 3) return 0;
            length = static_cast<uint32_t>(raw_[1]) << 8 | raw_[2];
            if (length < 3) return fail("variable length below 3");
        }
        // A partial packet stays in raw_ and its length is worked out again on the next call.
        if (raw_.size() < length) return 0;
        out->id = raw_[0];
        out->bytes.assign(raw_.begin(), raw_.begin() + length);
        raw_.erase(raw_.begin(), raw_.begin() + length);
        return 1;
    }
    const std::vector<Node>& tree = Tree();
    while (bit_ < raw_.size() * 8) {
        const int bit = (raw_[bit_ / 8] >> (7 - bit_ % 8)) & 1;
        ++bit_;
        node_ = bit ? tree[node_].one : tree[node_].zero;
        if (node_ < 0) return fail("bit string outside the code");
        const int value = tree[node_].value;
        if (value < 0) continue;
        node_ = 0;
        if (value != 256) {
            current_.push_back(static_cast<uint8_t>(value));
            continue;
        }
        // The end code's last byte is here in full, so its padding needs no further bytes.
        for (; bit_ % 8 != 0; ++bit_)
            if ((raw_[bit_ / 8] >> (7 - bit_ % 8)) & 1) return fail("padding after an end code is not zero");
        // bit_ is a multiple of 8 now. An end code that finishes after 13 bits is padded to 16,
        // and two bytes go away.
        raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(bit_ / 8));
        bit_ = 0;
        std::vector<Packet> one;
        Bytes chunk;
        // Leaves current_ empty for the next packet, whatever the checks below decide.
        chunk.swap(current_);
        // Split has set error itself, so broken_ is set directly; fail would overwrite the
        // message.
        if (!Split(chunk, &one, error)) {
            broken_ = true;
            return -1;
        }
        if (one.size() != 1)
            return fail("compressed packet 0x" + Hex(chunk.empty() ? 0 : chunk[0]) + " of " +
                        std::to_string(chunk.size()) + " bytes is not one packet of the client's length");
        *out = std::move(one[0]);
        return 1;
    }
    return 0;
}

}  // namespace serverstream
