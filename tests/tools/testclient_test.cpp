// The test client against a stand-in server written here: a loopback
// listener whose accepted socket the test reads and writes by hand.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "net/compression.h"
#include "net/logincrypt.h"
#include "net/packetlengths.h"
#include "testclient.h"

namespace {

using testclient::Bytes;
using testclient::Client;
using testclient::Packet;

// A listener on 127.0.0.1 and the one connection it takes.
class StandIn {
public:
    // Binds to port 0, so the kernel picks a free port, which getsockname then reads back for the
    // client to dial.
    StandIn() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        EXPECT_EQ(listen(listener_, 4), 0);
        // Test and client share one thread: a blocking accept in Idle would hang whenever no
        // connection is waiting.
        fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL, 0) | O_NONBLOCK);
        socklen_t len = sizeof at;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len);
        port_ = ntohs(at.sin_port);
    }
    ~StandIn() {
        if (peer_ >= 0) close(peer_);
        close(listener_);
    }
    // The client's idle function: takes the connection once it is there.
    void Idle() {
        if (peer_ >= 0) return;
        // Stays -1 when nobody has connected yet, so the next idle call tries again.
        peer_ = accept(listener_, nullptr, nullptr);
    }
    uint16_t Port() const { return port_; }

    // Exactly n bytes from the client, within a second.
    Bytes Read(size_t n) {
        Bytes out;
        // Up to 1000 polls of 1 ms each. The result is shorter than n when time runs out, the
        // client closes or no connection was taken, so callers compare the contents or the size.
        for (int i = 0; i < 1000 && out.size() < n && peer_ >= 0; ++i) {
            pollfd p{peer_, POLLIN, 0};
            if (poll(&p, 1, 1) <= 0) continue;
            uint8_t b[4096];
            // Never asks for more than is still missing, so the bytes of a following packet stay
            // in the socket for the next Read.
            const ssize_t got = read(peer_, b, n - out.size() < sizeof b ? n - out.size() : sizeof b);
            if (got <= 0) break;
            out.insert(out.end(), b, b + got);
        }
        return out;
    }
    // Needs a connection already taken by Idle, which runs only from inside the client's calls.
    void Write(const Bytes& b) { EXPECT_EQ(write(peer_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    // One packet as a game connection sends it.
    void WriteCompressed(const Bytes& packet) {
        uint8_t out[4096];
        // Each packet is compressed on its own and so carries its own end code.
        const uint32_t n = HuffmanCompress(packet.data(), static_cast<uint32_t>(packet.size()), out, 0, sizeof out);
        Write(Bytes(out, out + n));
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

// High byte first, as the packets carry numbers: 0x0A0B0C0D becomes 0A 0B 0C 0D.
Bytes Be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Compares each fixed-size builder with the server's own length table, then checks the two
// variable-size packets, whose length stands in their second and third bytes.
TEST(TestClientPackets, EveryPacketHasTheClientsLength) {
    testclient::NewCharacter nc;
    const struct {
        Bytes packet;
        uint8_t id;
    } cases[] = {
        {testclient::AccountLoginPacket("name", "pw"), 0x80},
        {testclient::ServerSelectPacket(1), 0xA0},
        {testclient::GameLoginPacket(7, "name", "pw"), 0x91},
        {testclient::CharPlayPacket(2, "x"), 0x5D},
        {testclient::DeleteCharPacket(1, "pw"), 0x83},
        {testclient::WalkPacket(3, 4, 5), 0x02},
        {testclient::CreateCharPacket(nc), 0x00},
        {testclient::MenuChoicePacket(1, 2, 3), 0x7D},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.packet.empty());
        EXPECT_EQ(c.packet[0], c.id);
        EXPECT_EQ(c.packet.size(), PacketLength(c.id)) << std::hex << int(c.id);
    }
    const Bytes speech = testclient::SpeechPacket("hello");
    EXPECT_EQ(PacketLength(0x03), kVariableLength);
    // Eight bytes of header, the five letters of "hello" and a closing zero make 14, and the
    // length field must say the same.
    EXPECT_EQ(speech.size(), 8u + 5u + 1u);
    EXPECT_EQ((speech[1] << 8 | speech[2]), static_cast<int>(speech.size()));
    EXPECT_EQ(speech.back(), 0);
    const Bytes action = testclient::ActionRequestPacket(0x56, "17");
    // Id, two length bytes and the action type, then "17" and its zero byte: 7 in all.
    EXPECT_EQ(action.size(), 4u + 2u + 1u);
    EXPECT_EQ((action[1] << 8 | action[2]), static_cast<int>(action.size()));
    EXPECT_EQ(action[3], 0x56);
    EXPECT_EQ(action.back(), 0);
}

// Gives the fields distinct values and looks for them at fixed offsets, so a field that moves by
// even one byte shows up here and not as a puzzling server reaction.
TEST(TestClientPackets, FieldsSitWhereTheServerReadsThem) {
    testclient::NewCharacter nc;
    nc.name = std::string(40, 'n');  // cut to the 30-byte field
    nc.female = true;
    nc.startIndex = 7;
    nc.skills[2][0] = 44;
    nc.skills[2][1] = 12;
    nc.pantsColour = 0x1234;
    const Bytes c = testclient::CreateCharPacket(nc);
    // The name fills bytes 10 to 39. Byte 40 must be zero, which shows that the 40 letters were
    // cut and did not run into the next field.
    EXPECT_EQ(c[10], 'n');
    EXPECT_EQ(c[39], 'n');
    EXPECT_EQ(c[40], 0);
    EXPECT_EQ(c[70], 1);
    EXPECT_EQ(c[78], 44);
    EXPECT_EQ(c[79], 12);
    EXPECT_EQ(c[91], 7);
    // Two different bytes, so a swapped byte order would fail.
    EXPECT_EQ(c[102], 0x12);
    EXPECT_EQ(c[103], 0x34);
    EXPECT_EQ(testclient::CharPlayPacket(3, "x")[68], 3);
    EXPECT_EQ(testclient::DeleteCharPacket(4, "pw")[34], 4);
    const Bytes g = testclient::GameLoginPacket(0xA1B2C3D4, "acc", "pw");
    EXPECT_EQ(Bytes(g.begin() + 1, g.begin() + 5), Be32(0xA1B2C3D4));
    EXPECT_EQ(g[5], 'a');
    EXPECT_EQ(g[35], 'p');
    const Bytes m = testclient::MenuChoicePacket(0x40000001, 0x1234, 3);
    EXPECT_EQ(Bytes(m.begin() + 1, m.begin() + 5), Be32(0x40000001));
    EXPECT_EQ(m[5], 0x12);
    EXPECT_EQ(m[6], 0x34);
    // The low byte of a two-byte choice that starts at 7, after the serial at 1 to 4 and the menu
    // number at 5 and 6.
    EXPECT_EQ(m[8], 3);
}

TEST(TestClientCrypt, VersionKeysFollowTheVersionNumbers) {
    // 4.0.0 against 4.0.11 shows the last number entering both keys; the rows 3, 4 and 5 show the
    // first.
    const struct {
        uint32_t a, b, c, c1, c2;
    } cases[] = {
        {3, 0, 0, 0x2D93A5FD, 0xA3DD527F},
        {4, 0, 0, 0x2E13A5FD, 0xA21D527F},
        {4, 0, 11, 0x2C7B574D, 0xA32D9E7F},
        {5, 0, 0, 0x2E93A5FD, 0xA25D527F},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testclient::VersionKey1(c.a, c.b, c.c), c.c1) << c.a << "." << c.b << "." << c.c;
        EXPECT_EQ(testclient::VersionKey2(c.a, c.b, c.c), c.c2) << c.a << "." << c.b << "." << c.c;
    }
}

// What the client puts on the wire decrypts, with the server's own
// decryption, to the packet it meant, clear or encrypted.
TEST(TestClientCrypt, LoginConnectionBytesDecryptToThePacket) {
    for (const bool encrypted : {false, true}) {
        StandIn server;
        // The client calls back into `server`, which is declared first and therefore outlives it.
        Client client([&] { server.Idle(); }, 2000);
        const uint32_t c1 = testclient::VersionKey1(4, 0, 0), c2 = testclient::VersionKey2(4, 0, 0);
        if (encrypted) client.SetVersionKeys(c1, c2);
        ASSERT_TRUE(client.Connect(0x7F000001, server.Port())) << client.Error();
        ASSERT_TRUE(client.SendSeed(0x0A0B0C0D));
        const Bytes login = testclient::AccountLoginPacket("gandalf", "mellon");
        ASSERT_TRUE(client.Send(login));
        ASSERT_TRUE(client.Send(testclient::ServerSelectPacket(0)));
        EXPECT_EQ(server.Read(4), Be32(0x0A0B0C0D));
        // The login packet is 62 bytes and the server choice 3, so 65 are expected after the seed.
        Bytes wire = server.Read(login.size() + 3);
        ASSERT_EQ(wire.size(), login.size() + 3);
        // The bytes must differ from the plain packets exactly when keys were set; otherwise an
        // encryption that did nothing could pass.
        EXPECT_EQ(wire != Concat(login, testclient::ServerSelectPacket(0)), encrypted);
        cLoginCrypt crypt(true);
        // The same seed and version keys as the client's, since both sides derive their cipher
        // state from them.
        crypt.Init(1, 0x0A0B0C0D, c1, c2);
        Bytes plain(wire.size());
        // Both packets are decrypted as one run, because the cipher state carries on from the
        // first packet into the second.
        if (encrypted) crypt.Decrypt(1, wire.data(), plain.data(), static_cast<uint32_t>(wire.size()));
        else plain = wire;
        EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 62), login) << "encrypted " << encrypted;
        EXPECT_EQ(Bytes(plain.begin() + 62, plain.end()), testclient::ServerSelectPacket(0));
    }
}

TEST(TestClientStream, CompressedPacketsArriveWholeWhateverTheirPieces) {
    Bytes raw;
    // Two fixed-size packets and one variable: 0xA6 states its length as 0x000C, the 12 bytes
    // listed.
    std::vector<Bytes> sent = {{0x55}, {0x73, 0x01}, {0xA6, 0x00, 0x0C, 0x02, 0, 0, 0, 0, 0x00, 0x02, 'h', 'i'}};
    for (const Bytes& p : sent) {
        uint8_t out[256];
        const uint32_t n = HuffmanCompress(p.data(), static_cast<uint32_t>(p.size()), out, 0, sizeof out);
        raw.insert(raw.end(), out, out + n);
    }
    serverstream::StreamReader reader(true);
    std::vector<Bytes> got;
    std::string error;
    // Fed one byte at a time, the hardest split: a packet may come out only once its last byte is
    // in, and the padding after each end code must not leak into the next one.
    for (uint8_t byte : raw) {
        reader.Feed(&byte, 1);
        Packet p;
        while (reader.Next(&p, &error) == 1) got.push_back(p.bytes);
    }
    EXPECT_EQ(got, sent) << error;

    // A packet whose compressed size is not the client's length breaks the stream.
    const Bytes wrong = {0x73, 0x01, 0x02};
    uint8_t out[64];
    const uint32_t n = HuffmanCompress(wrong.data(), 3, out, 0, sizeof out);
    serverstream::StreamReader broken(true);
    broken.Feed(out, n);
    Packet p;
    // -1 means a broken stream, in contrast to 0, which asks for more bytes.
    EXPECT_EQ(broken.Next(&p, &error), -1);
    EXPECT_FALSE(error.empty());
}

TEST(TestClientStream, PlainPacketsAreFramedByTheirLengths) {
    serverstream::StreamReader reader(false);
    // 0x82 is complete with its two bytes, while 0xA9 is a variable packet still without its
    // length.
    const Bytes two = {0x82, 0x03, 0xA9};
    reader.Feed(two.data(), two.size());
    Packet p;
    std::string error;
    ASSERT_EQ(reader.Next(&p, &error), 1);
    EXPECT_EQ(p.bytes, (Bytes{0x82, 0x03}));
    EXPECT_EQ(reader.Next(&p, &error), 0) << "a variable packet without its length waits";
    // Completes the waiting packet: the length 0x0004 counts the id, the two length bytes and the
    // single byte 0x07.
    const Bytes rest = {0x00, 0x04, 0x07};
    reader.Feed(rest.data(), rest.size());
    ASSERT_EQ(reader.Next(&p, &error), 1);
    EXPECT_EQ(p.bytes, (Bytes{0xA9, 0x00, 0x04, 0x07}));
    // An id without a known length can never be framed, so the reader reports an error and does
    // not wait.
    const Bytes unknown = {0xEE};
    reader.Feed(unknown.data(), 1);
    EXPECT_EQ(reader.Next(&p, &error), -1);
}

// The walk carries the sequence and the keys in the order they came; a
// reject starts the sequence over.
TEST(TestClientWalk, WalksCarryTheKeysInOrder) {
    StandIn server;
    // A short time-out, because the login below runs through all of it.
    Client client([&] { server.Idle(); }, 500);
    testclient::Relay relay{0x7F000001, server.Port(), 0x11223344};
    // The game login connects and sends the key as its seed; the answer
    // never comes here, so the call times out after sending.
    ASSERT_FALSE(client.GameLogin(relay, "acc", "pw"));
    EXPECT_EQ(server.Read(4), Be32(0x11223344));
    // 1 id byte, 4 of key and two fields of 30 make 65. Reading them off here leaves the socket
    // empty for the walk checks.
    EXPECT_EQ(server.Read(65), testclient::GameLoginPacket(0x11223344, "acc", "pw"));

    // Five header bytes and six keys of four bytes give 29, the 0x1D in the length field.
    Bytes keys = {0xBF, 0x00, 0x1D, 0x00, 0x01};
    for (uint32_t k = 1; k <= 6; ++k) {
        const Bytes b = Be32(0xC0DE0000 + k);
        keys.insert(keys.end(), b.begin(), b.end());
    }
    // Written before EnterWorld is called, since that call blocks this thread while it waits for
    // its answer.
    server.WriteCompressed(keys);
    server.WriteCompressed({0x55});
    ASSERT_TRUE(client.EnterWorld()) << client.Error();
    EXPECT_EQ(client.KeysHeld(), 6u);

    // The answer to the coming walk, sequence 0, is queued first for the same reason.
    server.WriteCompressed({0x22, 0x00, 0x04});
    ASSERT_TRUE(client.Walk(2));
    EXPECT_EQ(server.Read(7), testclient::WalkPacket(2, 0, 0xC0DE0001));
    // Rejects sequence 1 and names the position to fall back to: x 0x0010 and y 0x0020, which the
    // client must take over.
    server.WriteCompressed({0x21, 0x01, 0x00, 0x10, 0x00, 0x20, 0x02, 0x05});
    EXPECT_FALSE(client.Walk(2));
    EXPECT_EQ(server.Read(7), testclient::WalkPacket(2, 1, 0xC0DE0002));
    // The next walk starts from 0 again, although sequence 1 was the last one sent.
    EXPECT_EQ(client.WalkSequence(), 0);
    EXPECT_EQ(client.Me().x, 0x10);
    EXPECT_EQ(client.Me().y, 0x20);
    // The rejected walk used up its key as well: six held, two walks sent, four left.
    EXPECT_EQ(client.KeysHeld(), 4u);
}

TEST(TestClientTimeouts, AnAnswerThatNeverComesEndsTheWait) {
    StandIn server;
    Client client([&] { server.Idle(); }, 200);
    ASSERT_TRUE(client.Connect(0x7F000001, server.Port()));
    Packet p;
    EXPECT_FALSE(client.Receive(&p));
    EXPECT_NE(client.Error().find("timed out"), std::string::npos) << client.Error();
    EXPECT_FALSE(client.WaitClosed());
}

}  // namespace
