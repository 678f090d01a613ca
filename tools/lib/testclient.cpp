/*
 * Plays the game client's part against a server over a non-blocking socket. Free functions build
 * the packets; Client sends them, encrypted when a cipher is set, and takes answers from a
 * StreamReader. A session runs AccountLogin, SelectServer, GameLogin with the relay data, then
 * CreateCharacter or PlayCharacter, and after that Walk, Say and the rest. Receive, Drain and
 * ReadFor pass the packets they take to Track, which keeps position, walk keys and the last
 * refusal current. The idle function runs inside the waits, so a server in the same process can
 * make progress.
 */
#include "testclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/packetlengths.h"

namespace testclient {

namespace {

// Big-endian, as the wire wants it: 0x1234 becomes 12 34. The buffer must already reach past the
// field, as nothing is checked or grown here.
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}

// A text into a fixed field; what does not fit is cut.
void PutText(Bytes& b, size_t at, size_t field, const std::string& text) {
    // The rest of the field keeps the zeros the buffer was created with. A text as long as the
    // field leaves no room for a terminator.
    for (size_t i = 0; i < field && i < text.size(); ++i) b[at + i] = static_cast<uint8_t>(text[i]);
}

// Only for ids of fixed length. For others PacketLength gives a marker, not a size, which is why
// the variable-length builders below size their own buffers.
Bytes Fixed(uint8_t id) {
    Bytes b(PacketLength(id), 0);
    b[0] = id;
    return b;
}

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

// k0_ depends on the low 16 bits of the seed alone and k1_ on the high 16. Seed 0 gives k0_ =
// 0xECA8AAAA and k1_ = 0x54324321, so the first byte is XORed with 0xAA.
ClientCipher::ClientCipher(uint32_t seed, uint32_t c1, uint32_t c2) : c1_(c1), c2_(c2) {
    k0_ = ((~seed ^ 0x00001357u) << 16) | ((seed ^ 0xFFFFAAAAu) & 0xFFFF);
    k1_ = ((~seed ^ 0xABCDFFFFu) & 0xFFFF0000u) | ((seed ^ 0x43210000u) >> 16);
}

// The keys advance once per byte and do not depend on the data. How a stream is split over calls
// makes no difference, but each byte must pass through exactly once and in order.
Bytes ClientCipher::Encrypt(const Bytes& plain) {
    Bytes out;
    out.reserve(plain.size());
    for (uint8_t byte : plain) {
        out.push_back(static_cast<uint8_t>(byte ^ (k0_ & 0xFF)));
        // Both new keys are made from both old ones, so the old values are kept until the two are
        // done.
        const uint32_t a = k0_, b = k1_;
        k1_ = (((((a & 1) << 30) | (b >> 2)) ^ ((c1_ - 1) >> 1)) | (a << 31)) ^ c1_;
        k0_ = ((b << 31) | (a >> 1)) ^ c2_;
    }
    return out;
}

// Packs a, b and c as a << 19, b << 10 and c, which stay apart while b is below 512 and c below
// 1024. Unsigned arithmetic wraps at 32 bits. For 1, 0, 0 the shifted part is 0x00800000 and the
// result 0x2C93A5FD.
uint32_t VersionKey1(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t t = ((((a << 9) | b) << 10) | c) ^ ((c * c) << 5);
    return (t << 4) ^ (b * b) ^ (b * 0x0B000000u) ^ (c * 0x380000u) ^ 0x2C13A5FDu;
}

// Here b and c change places: c sits at bit 10 and b at the bottom before the multiplication by 8.
// For 1, 0, 0 the result is 0xA35D527F.
uint32_t VersionKey2(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t u = (((((a << 9) | c) << 10) | b) * 8) ^ (c * c * 0x0C00u);
    return u ^ (b * b) ^ (b * 0x06800000u) ^ (c * 0x1C0000u) ^ 0xA31D527Fu;
}

// Name in bytes 1 to 30, password in 31 to 60; anything beyond 30 characters is cut.
Bytes AccountLoginPacket(const std::string& name, const std::string& password) {
    Bytes b = Fixed(0x80);
    PutText(b, 1, 30, name);
    PutText(b, 31, 30, password);
    b[61] = 0xFF;  // the client's next-login key byte
    return b;
}

Bytes ServerSelectPacket(uint16_t index) {
    Bytes b = Fixed(0xA0);
    Put16(b, 1, index);
    return b;
}

// The key is the one SelectServer read from the relay packet; the text fields start 4 bytes later
// than in the account login.
Bytes GameLoginPacket(uint32_t key, const std::string& name, const std::string& password) {
    Bytes b = Fixed(0x91);
    Put32(b, 1, key);
    PutText(b, 5, 30, name);
    PutText(b, 35, 30, password);
    return b;
}

Bytes CharPlayPacket(uint8_t index, const std::string& name) {
    Bytes b = Fixed(0x5D);
    Put32(b, 1, 0xEDEDEDED);
    PutText(b, 5, 30, name);
    b[68] = index;
    Put32(b, 69, 0x7F000001);
    return b;
}

Bytes DeleteCharPacket(uint8_t index, const std::string& password) {
    Bytes b = Fixed(0x83);
    PutText(b, 1, 30, password);
    b[34] = index;  // bytes 31..33 lead the 32-bit index
    Put32(b, 35, 0x7F000001);
    return b;
}

Bytes WalkPacket(uint8_t direction, uint8_t sequence, uint32_t key) {
    Bytes b = Fixed(0x02);
    b[1] = direction;
    b[2] = sequence;
    Put32(b, 3, key);
    return b;
}

Bytes SpeechPacket(const std::string& text, uint8_t type, uint16_t colour, uint16_t font) {
    // 8 bytes of head, the text and its zero: "hi" makes 11. The length field has 16 bits, so the
    // text may have at most 65526 bytes.
    const size_t n = 8 + text.size() + 1;
    Bytes b(n, 0);
    b[0] = 0x03;
    Put16(b, 1, static_cast<uint16_t>(n));
    b[3] = type;
    Put16(b, 4, colour);
    Put16(b, 6, font);
    PutText(b, 8, text.size(), text);
    return b;
}

Bytes DoubleClickPacket(uint32_t serial) {
    Bytes b = Fixed(0x06);
    Put32(b, 1, serial);
    return b;
}

Bytes SingleClickPacket(uint32_t serial) {
    Bytes b = Fixed(0x09);
    Put32(b, 1, serial);
    return b;
}

Bytes TargetReplyPacket(uint32_t cursor, uint32_t serial, uint16_t x, uint16_t y, int8_t z, uint16_t model) {
    Bytes b = Fixed(0x6C);
    // 0 when a serial is given, 1 when the target is only a place.
    b[1] = serial != 0 ? 0 : 1;
    Put32(b, 2, cursor);
    Put32(b, 7, serial);
    Put16(b, 11, x);
    Put16(b, 13, y);
    // A negative height goes out in two's complement: -5 is sent as 0xFB.
    b[16] = static_cast<uint8_t>(z);
    Put16(b, 17, model);
    return b;
}

Bytes BookHeaderPacket(uint32_t serial, const std::string& title, const std::string& author) {
    Bytes b = Fixed(0x93);
    Put32(b, 1, serial);
    b[5] = 1;
    // The title may fill bytes 9 to 68 and the author 69 to 98; unused bytes stay zero.
    for (size_t i = 0; i < title.size() && i < 60; ++i) b[9 + i] = static_cast<uint8_t>(title[i]);
    for (size_t i = 0; i < author.size() && i < 30; ++i) b[69 + i] = static_cast<uint8_t>(author[i]);
    return b;
}

// Sends one page. Each line is followed by a zero byte, also an empty one: "ab" and "" make 13 + 3
// + 1 = 17 bytes.
Bytes BookPagePacket(uint32_t serial, uint16_t page, const std::vector<std::string>& lines) {
    Bytes b(13, 0);
    b[0] = 0x66;
    Put32(b, 3, serial);
    Put16(b, 7, 1);
    Put16(b, 9, page);
    Put16(b, 11, static_cast<uint16_t>(lines.size()));
    for (const std::string& l : lines) {
        b.insert(b.end(), l.begin(), l.end());
        b.push_back(0);
    }
    // Filled in last, because the size is known only after the lines are appended.
    Put16(b, 1, static_cast<uint16_t>(b.size()));
    return b;
}

Bytes GumpReplyPacket(uint32_t serial, uint32_t type, uint32_t button, const std::vector<uint32_t>& switches) {
    // 19 bytes of head, 4 per switch and 4 for the text-field count. Two switches make 31 bytes,
    // with the switches at 19 and 23 and the count at 27.
    Bytes b(23 + 4 * switches.size(), 0);
    b[0] = 0xB1;
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(b.size());
    Put32(b, 3, serial);
    Put32(b, 7, type);
    Put32(b, 11, button);
    Put32(b, 15, static_cast<uint32_t>(switches.size()));
    for (size_t i = 0; i < switches.size(); ++i) Put32(b, 19 + 4 * i, switches[i]);
    return b;  // ends with a text-field count of 0
}

Bytes PickUpPacket(uint32_t serial, uint16_t amount) {
    Bytes b = Fixed(0x07);
    Put32(b, 1, serial);
    Put16(b, 5, amount);
    return b;
}

Bytes DropPacket(uint32_t serial, uint16_t x, uint16_t y, int8_t z, uint32_t target) {
    Bytes b = Fixed(0x08);
    Put32(b, 1, serial);
    Put16(b, 5, x);
    Put16(b, 7, y);
    b[9] = static_cast<uint8_t>(z);
    Put32(b, 10, target);
    return b;
}

Bytes EquipPacket(uint32_t serial, uint8_t layer, uint32_t wearer) {
    Bytes b = Fixed(0x13);
    Put32(b, 1, serial);
    b[5] = layer;
    Put32(b, 6, wearer);
    return b;
}

Bytes ActionRequestPacket(uint8_t kind, const std::string& text) {
    // 4 bytes of head, the text and one zero.
    Bytes b(4 + text.size() + 1, 0);
    b[0] = 0x12;
    Put16(b, 1, static_cast<uint16_t>(b.size()));
    b[3] = kind;
    std::copy(text.begin(), text.end(), b.begin() + 4);
    return b;  // ends with the text's zero
}

Bytes MenuChoicePacket(uint32_t serial, uint16_t menu, uint16_t entry) {
    Bytes b = Fixed(0x7D);
    Put32(b, 1, serial);
    Put16(b, 5, menu);
    Put16(b, 7, entry);
    return b;
}

Bytes CreateCharPacket(const NewCharacter& c) {
    Bytes b = Fixed(0x00);
    Put32(b, 1, 0xEDEDEDED);
    Put32(b, 5, 0xFFFFFFFF);
    PutText(b, 10, 30, c.name);
    b[70] = c.female ? 1 : 0;
    b[71] = c.strength;
    b[72] = c.dexterity;
    b[73] = c.intelligence;
    // Each skill is a pair of id and value: the three pairs fill bytes 74 to 79, right before the
    // skin colour at 80.
    for (int i = 0; i < 3; ++i) {
        b[static_cast<size_t>(74 + 2 * i)] = c.skills[i][0];
        b[static_cast<size_t>(75 + 2 * i)] = c.skills[i][1];
    }
    Put16(b, 80, c.skin);
    Put16(b, 82, c.hairStyle);
    Put16(b, 84, c.hairColour);
    Put16(b, 86, c.beardStyle);
    Put16(b, 88, c.beardColour);
    b[91] = c.startIndex;
    Put16(b, 100, c.shirtColour);
    Put16(b, 102, c.pantsColour);
    return b;
}

// idle may be empty; each use tests it first, and the waits then poll in longer steps.
Client::Client(Idle idle, uint32_t timeoutMs) : idle_(std::move(idle)), timeoutMs_(timeoutMs) {}

Client::~Client() { Close(); }

// Drops an earlier connection first. The address is a number in host byte order. Every failure
// sets error_ and leaves the client closed.
bool Client::Connect(uint32_t address, uint16_t port) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) {
        error_ = "no socket";
        return false;
    }
    // Chooses the source address only; the port stays 0, so the kernel picks one.
    if (local_ != 0) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(local_);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            error_ = std::string("bind: ") + strerror(errno);
            Close();
            return false;
        }
    }
    // Set before connect, so that the call returns at once and the loop below can run the idle
    // function while the connection is being made.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        error_ = std::string("connect: ") + strerror(errno);
        Close();
        return false;
    }
    // The in-process server accepts only while the idle function runs.
    const uint64_t end = NowMs() + timeoutMs_;
    while (true) {
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, idle_ ? 1 : 10) > 0) break;
        if (idle_) idle_();
        if (NowMs() >= end) {
            error_ = "connect timed out";
            Close();
            return false;
        }
    }
    // A socket that became writable only says that the attempt is over; SO_ERROR tells whether it
    // succeeded.
    int soError = 0;
    socklen_t len = sizeof soError;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
    if (soError != 0) {
        error_ = std::string("connect: ") + strerror(soError);
        Close();
        return false;
    }
    // Every connection starts plain and without a cipher; SendSeed and GameLogin change that
    // afterwards. Unread bytes and unanswered pings of the previous connection are forgotten here.
    reader_.Reset(false);
    gameConnection_ = false;
    pendingPings_.clear();
    delete cipher_;
    cipher_ = nullptr;
    // Let the server take the connection before anything is sent.
    if (idle_)
        for (int i = 0; i < 3; ++i) idle_();
    return true;
}

// May be called repeatedly. The cipher goes with the connection because its keys are tied to that
// stream's position.
void Client::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    delete cipher_;
    cipher_ = nullptr;
}

// Call once, right after Connect. The seed itself goes out unencrypted, so the cipher is created
// only after it is sent. With both keys 0 the connection stays unencrypted.
bool Client::SendSeed(uint32_t seed) {
    Bytes b(4, 0);
    Put32(b, 0, seed);
    if (!Send(b)) return false;
    if (c1_ != 0 || c2_ != 0) cipher_ = new ClientCipher(seed, c1_, c2_);
    return true;
}

bool Client::Send(const Bytes& packet) {
    if (fd_ < 0) {
        error_ = "not connected";
        return false;
    }
    // Encrypted once, before the loop: a partial send continues from wire, whereas encrypting
    // again would put the keys out of step with the server.
    const Bytes wire = cipher_ != nullptr ? cipher_->Encrypt(packet) : packet;
    size_t done = 0;
    const uint64_t end = NowMs() + timeoutMs_;
    while (done < wire.size()) {
        // With MSG_NOSIGNAL a peer that has gone away gives an error here instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = send(fd_, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error_ = std::string("send: ") + strerror(errno);
            return false;
        }
        // The socket's buffer is full; a server in this process empties it only when it gets to
        // run.
        if (idle_) idle_();
        if (NowMs() >= end) {
            error_ = "send timed out";
            return false;
        }
    }
    if (idle_) idle_();
    return true;
}

// Reads once at most. True also means that nothing came in time, so callers keep their own
// deadline; false means that the connection ended or failed.
bool Client::ReadSome(uint32_t waitMs) {
    if (idle_) idle_();
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(waitMs)) <= 0) return true;
    uint8_t chunk[65536];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n == 0) {
        error_ = "connection closed by the server";
        return false;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        error_ = std::string("read: ") + strerror(errno);
        return false;
    }
    reader_.Feed(chunk, static_cast<size_t>(n));
    return true;
}

// Buffered packets are tried before the socket, so several that came in one read are handed out
// one per call. Tracking happens before the packet is returned.
bool Client::Receive(Packet* out) {
    if (fd_ < 0) {
        error_ = "not connected";
        return false;
    }
    const uint64_t end = NowMs() + timeoutMs_;
    while (true) {
        const int got = NextPacket(out);
        if (got < 0) return false;
        if (got > 0) {
            Track(*out);
            return true;
        }
        if (!ReadSome(idle_ ? 1 : 10)) return false;
        if (NowMs() >= end) {
            error_ = "timed out waiting for a packet";
            return false;
        }
    }
}

// Packets ahead of the wanted one are dropped unless seen is given; seen gets the wanted one too.
// The time-out starts anew for each packet, so the whole wait can last longer than timeoutMs_.
bool Client::WaitFor(uint8_t id, Packet* out, std::vector<Packet>* seen) {
    Packet p;
    while (Receive(&p)) {
        if (seen) seen->push_back(p);
        if (p.id == id) {
            if (out) *out = p;
            return true;
        }
    }
    return false;
}

std::vector<Packet> Client::Drain(uint32_t quietMs) {
    std::vector<Packet> got;
    if (fd_ < 0) return got;
    // In the game the server echoes a ping only after it has answered all that
    // was sent before it: a busy server is waited for, not taken for a quiet one.
    bool marked = false;
    // A byte that wraps after 255, so that each ping can be told from the recent ones.
    const uint8_t mark = ++pingMark_;
    if (gameConnection_ && Send(Bytes{0x73, mark})) {
        marked = true;
        pendingPings_.push_back(mark);
        activeMark_ = mark;
    }
    uint64_t quietEnd = NowMs() + quietMs;
    const uint64_t end = NowMs() + timeoutMs_;
    // While the echo is outstanding, quiet time does not end the loop; timeoutMs_ limits the whole
    // call either way.
    while ((marked || NowMs() < quietEnd) && NowMs() < end) {
        Packet p;
        const int r = NextPacket(&p);
        if (r < 0) break;
        if (r > 0) {
            // The echo is left out of the result. From here on the server has to stay silent for
            // quietMs, counted anew after each packet.
            if (p.id == 0x73 && p.Size() >= 2 && p.U8(1) == mark && marked) {
                marked = false;
                quietEnd = NowMs() + quietMs;
                continue;
            }
            Track(p);
            got.push_back(std::move(p));
            quietEnd = NowMs() + quietMs;
            continue;
        }
        // A lost connection ends the draining; the packets collected so far are still returned.
        if (!ReadSome(1)) break;
    }
    // If the echo did not come in time, its mark remains in pendingPings_ and NextPacket swallows
    // it when it arrives later.
    activeMark_ = -1;
    return got;
}

int Client::NextPacket(Packet* out) {
    while (true) {
        const int r = reader_.Next(out, &error_);
        if (r <= 0) return r;
        // Echoes of Drain's own pings are never handed on.
        if (out->id == 0x73 && out->Size() >= 2) {
            const auto it = std::find(pendingPings_.begin(), pendingPings_.end(), out->U8(1));
            if (it != pendingPings_.end()) {
                pendingPings_.erase(it);
                // Outside a Drain activeMark_ is -1, which no byte equals, so late echoes fall
                // through to the continue.
                if (out->U8(1) == activeMark_) return 1;  // the running Drain's own
                continue;
            }
        }
        return 1;
    }
}

// Keeps reading for the whole time and discards the packets after tracking them. With 0 it handles
// just what is already buffered.
bool Client::ReadFor(uint32_t ms) {
    if (fd_ < 0) {
        error_ = "not connected";
        return false;
    }
    const uint64_t end = NowMs() + ms;
    while (true) {
        Packet p;
        int r;
        while ((r = NextPacket(&p)) > 0) Track(p);
        if (r < 0) return false;
        const uint64_t at = NowMs();
        if (at >= end) return true;
        // Waits at most for the time left; the check above makes sure that the difference is not
        // negative.
        if (!ReadSome(static_cast<uint32_t>(end - at))) return false;
    }
}

// No connection counts as closed. Data that still arrives is fed to the reader, and fd_ stays open
// until Close or the next Connect.
bool Client::WaitClosed() {
    if (fd_ < 0) return true;
    const uint64_t end = NowMs() + timeoutMs_;
    while (NowMs() < end) {
        if (idle_) idle_();
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, idle_ ? 1 : 10) <= 0) continue;
        uint8_t chunk[65536];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
        if (n > 0) reader_.Feed(chunk, static_cast<size_t>(n));
    }
    return false;
}

// Runs for packets of other calls as well, so the state follows the server whichever method
// happened to read.
void Client::Track(const Packet& p) {
    switch (p.id) {
    case 0x82: lastRefusal_ = p.U8(1); break;
    case 0xBF:
        // Subcommand 1 carries a list of keys from offset 5 to the end of the packet, subcommand 2
        // a single one. They are appended, and Walk uses them up from the front.
        if (p.U16(3) == 0x0001) {
            for (size_t at = 5; p.Has(at, 4); at += 4) keys_.push_back(p.U32(at));
        } else if (p.U16(3) == 0x0002 && p.Has(5, 4)) {
            keys_.push_back(p.U32(5));
        }
        break;
    // Sets the serial that the 0x20 case below compares with, so it has to arrive before such
    // updates count.
    case 0x1B:
        self_.serial = p.U32(1);
        self_.body = p.U16(9);
        self_.x = p.U16(11);
        self_.y = p.U16(13);
        self_.z = static_cast<int8_t>(p.U8(16));
        self_.direction = p.U8(17);
        break;
    case 0x20:
        // The same packet also describes others; only the own character's changes self_.
        if (p.U32(1) == self_.serial) {
            self_.x = p.U16(11);
            self_.y = p.U16(13);
            self_.direction = p.U8(17);
            self_.z = static_cast<int8_t>(p.U8(18));
            sequence_ = 0;  // as the game client does: the server starts the count anew
        }
        break;
    // A refused step: the server's position replaces the local one and the count starts over.
    case 0x21:
        self_.x = p.U16(2);
        self_.y = p.U16(4);
        self_.direction = p.U8(6);
        self_.z = static_cast<int8_t>(p.U8(7));
        sequence_ = 0;
        break;
    default: break;
    }
}

bool Client::AccountLogin(uint32_t address, uint16_t port, const std::string& name, const std::string& password,
                          uint32_t seed, Packet* serverList) {
    // Stands for no refusal yet; Track overwrites it when a 0x82 arrives.
    lastRefusal_ = 0xFF;
    account_ = name;
    password_ = password;
    // The order is fixed: the seed has to be the first thing on the connection, and it sets up the
    // cipher for the login packet.
    if (!Connect(address, port) || !SendSeed(seed) || !Send(AccountLoginPacket(name, password))) return false;
    Packet p;
    while (Receive(&p)) {
        if (p.id == 0x82) return false;
        if (p.id == 0xA8) {
            if (serverList) *serverList = p;
            return true;
        }
    }
    return false;
}

// relay must not be null; it is filled only when the answer arrives, and GameLogin then needs it.
bool Client::SelectServer(uint16_t index, Relay* relay) {
    if (!Send(ServerSelectPacket(index))) return false;
    Packet p;
    if (!WaitFor(0x8C, &p)) return false;
    relay->address = p.U32(1);
    relay->port = p.U16(5);
    relay->key = p.U32(7);
    return true;
}

bool Client::SendGameLogin(uint32_t key, const std::string& name, const std::string& password) {
    account_ = name;
    password_ = password;
    return Send(GameLoginPacket(key, name, password));
}

bool Client::GameLogin(const Relay& relay, const std::string& name, const std::string& password, Packet* features,
                       Packet* charList) {
    lastRefusal_ = 0xFF;
    Close();
    // The game connection is never encrypted; its seed is the relay key.
    const uint32_t c1 = c1_, c2 = c2_;
    // Zero keys keep SendSeed from creating a cipher. They are restored even when connecting
    // failed, so that the next account login is encrypted again.
    c1_ = c2_ = 0;
    const bool sent = Connect(relay.address, relay.port) && SendSeed(relay.key);
    c1_ = c1;
    c2_ = c2;
    if (!sent) return false;
    // Must follow Connect, which sets the reader to plain, and come before the first read, as the
    // server's output is compressed from its first byte.
    reader_.Reset(true);
    // Lets Drain use its ping from now on.
    gameConnection_ = true;
    if (!SendGameLogin(relay.key, name, password)) return false;
    Packet p;
    while (Receive(&p)) {
        if (p.id == 0x82) return false;
        if (p.id == 0xB9 && features) *features = p;
        if (p.id == 0xA9) {
            if (charList) *charList = p;
            return true;
        }
    }
    return false;
}

bool Client::CreateCharacter(const NewCharacter& character) {
    return Send(CreateCharPacket(character)) && EnterWorld();
}

bool Client::PlayCharacter(uint8_t index, const std::string& name) {
    return Send(CharPlayPacket(index, name)) && EnterWorld();
}

// Gathers everything up to the 0x55 in entered_. The keys are cleared before reading, so those
// that arrive while entering are kept for Walk.
bool Client::EnterWorld() {
    entered_.clear();
    keys_.clear();
    sequence_ = 0;
    Packet p;
    while (Receive(&p)) {
        entered_.push_back(p);
        if (p.id == 0x53 || p.id == 0x82) {
            if (p.id == 0x53) error_ = "character refused with code " + std::to_string(p.U8(1));
            return false;
        }
        if (p.id == 0x55) return true;
    }
    return false;
}

// Takes the next key, or 0 when there is none; the key is used up even if the step is refused.
bool Client::Walk(uint8_t direction, Packet* answer) {
    uint32_t key = 0;
    if (!keys_.empty()) {
        key = keys_.front();
        keys_.pop_front();
    }
    // Kept apart because Track may reset sequence_ before the answer is compared.
    const uint8_t sent = sequence_;
    if (!Send(WalkPacket(direction, sent, key))) return false;
    // Sequence numbers run 1..255 after the first walk.
    sequence_ = static_cast<uint8_t>(sequence_ == 255 ? 1 : sequence_ + 1);
    // sequence_ has been advanced before reading, so a reset to 0 by a refusal is not overwritten
    // afterwards.
    Packet p;
    while (Receive(&p)) {
        // The answer repeats the step's sequence number; other packets are skipped. Track leaves
        // self_ unchanged on 0x22, so only a refusal or a later update moves the position.
        if ((p.id == 0x22 || p.id == 0x21) && p.U8(1) == sent) {
            if (answer) *answer = p;
            return p.id == 0x22;
        }
    }
    return false;
}

// Waits until the server sends back exactly this text and skips other speech. Characters from 0x80
// up come back as question marks in a 0xAE packet, so such a text would not match there.
bool Client::Say(const std::string& text, serverstream::Speech* heard) {
    if (!Send(SpeechPacket(text))) return false;
    Packet p;
    while (Receive(&p)) {
        if (p.id != 0x1C && p.id != 0xAE) continue;
        serverstream::Speech s;
        if (!serverstream::ReadSpeech(p, &s, &error_)) return false;
        if (s.text == text) {
            if (heard) *heard = s;
            return true;
        }
    }
    return false;
}

}  // namespace testclient
