/*
 * Checks the server's login decryption against the test client's cipher, from the key masks up to
 * whole packets passing through the receive code. A typical test connects a peer, writes the seed
 * in clear, then the packet, and pumps the slot until dispatched_ holds the result. The seed must
 * come first, because both sides derive their keys from it and the version keys. The key stream
 * belongs to a slot and advances with the bytes, so packets are also split, thrown away and
 * carried on under another slot. cryptclient tells whether a connection is decrypted (0) or plain
 * (1).
 */
#include "net/net_fixture.h"
#include "testclient.h"

namespace {

// The client's side of the login encryption comes from the test client.
using testclient::ClientCipher;

// Version keys of a 4.0.0 client.
constexpr uint32_t kC1v4 = 0x2E13A5FD, kC2v4 = 0xA21D527F;

// Highest byte first, the order in which the server reads the seed: 0x7F000001 goes out as 7F 00
// 00 01.
Bytes SeedBytes(uint32_t seed) {
    return {static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 8),
            static_cast<uint8_t>(seed)};
}

// An id, a name field of 30 from 1, a password field of 30 from 31 and a closing byte make 62. The
// padding leaves 23 + 24 = 47 zeros, far more than the plausibility check asks for.
Bytes AccountLogin() {
    Bytes p(62, 0);
    p[0] = 0x80;
    memcpy(&p[1], "gandalf", 7);
    memcpy(&p[31], "mellon", 6);
    p[61] = 0xFF;
    return p;
}

class LoginCryptTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        srvParms.CRYPTKEY1 = static_cast<int32_t>(kC1v4);
        srvParms.CRYPTKEY2 = static_cast<int32_t>(kC2v4);
        loginCrypt = new cLoginCrypt(true);
    }
};

// The smallest pair that works is 2 and 2. The last row has the top bits set: the keys are
// compared as unsigned, although the settings store them as signed numbers.
TEST(LoginCryptKeys, DecryptionNeedsBothKeysAboveOne) {
    const struct {
        uint32_t c1, c2;
        bool on;
    } cases[] = {{0, 0, false}, {1, kC2v4, false}, {kC1v4, 1, false}, {2, 2, true}, {kC1v4, kC2v4, true},
                 {0x80000000u, 0xFFFFFFFFu, true}};
    for (const auto& c : cases) EXPECT_EQ(cLoginCrypt::KeysEnableDecryption(c.c1, c.c2), c.on) << c.c1 << " " << c.c2;
}

TEST(LoginCryptKeys, KeysOfTheSeedFollowTheMasks) {
    cLoginCrypt crypt(true);
    crypt.Init(3, 0x7F000001, kC1v4, kC2v4);
    EXPECT_EQ(crypt.Key0(3), ((~0x7F000001u ^ 0x1357u) << 16) | ((0x7F000001u ^ 0xFFFFAAAAu) & 0xFFFF));
    EXPECT_EQ(crypt.Key0(3), 0xECA9AAABu);
    // Worked out, the upper half is 0x80FFFFFE ^ 0xABCDFFFF, masked to 0x2B320000, and the lower
    // half is 0x3C210001 >> 16 = 0x3C21, so the key is 0x2B323C21.
    EXPECT_EQ(crypt.Key1(3), ((~0x7F000001u ^ 0xABCDFFFFu) & 0xFFFF0000u) | ((0x7F000001u ^ 0x43210000u) >> 16));
}

TEST_F(LoginCryptTest, EncryptedAccountLoginIsDecryptedAndJudgedPlausible) {
    const uint32_t seed = 0x7F000001;
    size_t peer;
    int32_t s = Connect(&peer);
    ClientCipher cipher(seed, kC1v4, kC2v4);
    const Bytes plain = AccountLogin();
    const Bytes wire = cipher.Encrypt(plain);
    // If the cipher changed nothing, the comparison after decryption would prove nothing.
    ASSERT_NE(wire, plain);
    Write(peer, SeedBytes(seed));
    Getmsg(s);
    // Split the packet: the key stream must carry over from one read to the next.
    Write(peer, Bytes(wire.begin(), wire.begin() + 25));
    Pump(s, 3);
    Write(peer, Bytes(wire.begin() + 25, wire.end()));
    Pump(s, 3);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].bytes, plain);
    EXPECT_TRUE(Network->CheckLoginKeys(s));
    EXPECT_EQ(cryptclient[0], 0);
}

// The bytes of a packet too long for the row are decrypted as they are
// thrown away, so the packet after it still decrypts.
TEST_F(LoginCryptTest, APacketTooLongForTheRowKeepsTheKeyStreamInStep) {
    const uint32_t seed = 0x7F000001;
    size_t peer;
    int32_t s = Connect(&peer);
    ClientCipher cipher(seed, kC1v4, kC2v4);
    Write(peer, SeedBytes(seed));
    Getmsg(s);
    Write(peer, cipher.Encrypt(AccountLogin()));
    Pump(s, 3);
    ASSERT_EQ(dispatched_.size(), 1u);
    firstpacket[static_cast<uint32_t>(s)] = 0;  // as the login handler leaves it
    // Longer than a row, but the length still has to fit the two bytes at 1 and 2, which the
    // receiver uses to know how much to throw away.
    Bytes big(kPacketRowSize + 5000, 0x5C);
    big[0] = 0xD7;
    big[1] = static_cast<uint8_t>(big.size() >> 8);
    big[2] = static_cast<uint8_t>(big.size());
    const Bytes ping = {0x73, 0x2A};
    Write(peer, cipher.Encrypt(big));
    Write(peer, cipher.Encrypt(ping));
    // More rounds than elsewhere, as the long packet is taken in and thrown away piece by piece
    // before the ping is reached.
    Pump(s, 12);
    ASSERT_EQ(dispatched_.size(), 2u);
    EXPECT_EQ(dispatched_[1].bytes, ping);
    // The long packet was not dispatched, yet it did not cost the client its connection.
    EXPECT_EQ(now, 1);
}

TEST_F(LoginCryptTest, LoginUnderOtherKeysIsNotPlausible) {
    const uint32_t seed = 0x0A000002;
    size_t peer;
    int32_t s = Connect(&peer);
    // Any pair other than the server's will do: the login then decrypts to noise with few zeros in
    // it.
    ClientCipher cipher(seed, 0x12345678, 0x9ABCDEF1);
    Write(peer, SeedBytes(seed));
    Write(peer, cipher.Encrypt(AccountLogin()));
    Pump(s, 4);
    // The first byte depends on the seed alone, so the id still reads 0x80.
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_NE(dispatched_[0].bytes, AccountLogin());
    // The row as the dispatcher saw it: its password field is wiped afterwards.
    memcpy(buffer[static_cast<uint32_t>(s)].Data(), dispatched_[0].bytes.data(), dispatched_[0].bytes.size());
    EXPECT_FALSE(Network->CheckLoginKeys(s));
}

TEST_F(LoginCryptTest, PlausibilityNeedsMoreThanNineteenZeros) {
    for (int zeros : {19, 20}) {
        memset(buffer[2].Data(), 0x41, 62);
        // Every third byte, so the last zero is at 3 * 19 = 57 and still inside the 62 bytes of
        // the login.
        for (int i = 0; i < zeros; ++i) buffer[2][static_cast<uint32_t>(3 * i)] = 0;
        buffer[2][62] = 0;  // beyond the login packet: not counted
        EXPECT_EQ(Network->CheckLoginKeys(2), zeros == 20) << zeros;
    }
}

TEST_F(LoginCryptTest, GameLoginWithTheRelayKeyIsNeverDecrypted) {
    RelayKey = 0x5EED1234;
    size_t peer;
    int32_t s = Connect(&peer);
    Bytes gameLogin(65, 0);
    gameLogin[0] = 0x91;
    WriteU32BE(RelayKey, &gameLogin[1]);
    memcpy(&gameLogin[5], "gandalf", 7);
    // The client uses the relay key as its seed and repeats it in the packet after the id; the
    // match is what marks a game connection.
    Write(peer, SeedBytes(RelayKey));
    Write(peer, gameLogin);
    Pump(s, 4);
    EXPECT_EQ(cryptclient[0], 1);
    EXPECT_EQ(firstpacket[0], 0);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].bytes, gameLogin);
    // Later packets stay plain too.
    Write(peer, {0x73, 0x02});
    Pump(s, 3);
    ASSERT_EQ(dispatched_.size(), 2u);
    EXPECT_EQ(dispatched_[1].bytes, (Bytes{0x73, 0x02}));
}

TEST_F(LoginCryptTest, GameLoginWhoseKeyHasNotArrivedYetCountsAsGameConnection) {
    RelayKey = 0x5EED1234;
    size_t peer;
    int32_t s = Connect(&peer);
    Write(peer, SeedBytes(RelayKey));
    Getmsg(s);
    // Only the id and two of the four key bytes are there when the slot has to decide. Decrypting
    // them would spoil a game login, which is never encrypted.
    Write(peer, {0x91, 0x5E, 0xED});
    Getmsg(s);
    EXPECT_EQ(cryptclient[0], 1);
    EXPECT_EQ(firstpacket[0], 0);
    EXPECT_EQ(receiveRecords[0].state, rstate::kIdDone);
}

TEST_F(LoginCryptTest, EncryptedByteThatLooksLikeGameLoginIsDecrypted) {
    // With a seed ending in 0xBB the encrypted id of 0x80 is 0x91.
    const uint32_t seed = 0x010203BB;
    RelayKey = 0x5EED1234;
    ClientCipher cipher(seed, kC1v4, kC2v4);
    const Bytes wire = cipher.Encrypt(AccountLogin());
    // The lowest key byte is 0xBB ^ 0xAA = 0x11, and 0x80 ^ 0x11 = 0x91. Only the four bytes after
    // the id, which differ from the relay key, tell this login from a game login.
    ASSERT_EQ(wire[0], 0x91);
    ASSERT_NE(ReadU32BE(&wire[1]), RelayKey);
    size_t peer;
    int32_t s = Connect(&peer);
    Write(peer, SeedBytes(seed));
    Write(peer, wire);
    Pump(s, 4);
    EXPECT_EQ(cryptclient[0], 0);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].bytes, AccountLogin());
    EXPECT_TRUE(Network->CheckLoginKeys(s));
}

TEST_F(LoginCryptTest, WithDecryptionOffBytesPassUnchanged) {
    // The object made in SetUp() is released before it is replaced, and both happen before the
    // peer connects, so no slot has keys in the old one.
    delete loginCrypt;
    loginCrypt = new cLoginCrypt(false);
    const uint32_t seed = 0x7F000001;
    ClientCipher cipher(seed, kC1v4, kC2v4);
    Bytes plain = AccountLogin();
    size_t peer;
    int32_t s = Connect(&peer);
    Write(peer, SeedBytes(seed));
    Write(peer, plain);
    Pump(s, 4);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].bytes, plain);
}

TEST_F(LoginCryptTest, KeysMoveDownWithTheirSlots) {
    size_t a, b, c;
    Connect(&a);
    Connect(&b);
    Connect(&c);
    // Three different seeds, so that decrypting with the keys of a neighbouring slot would give
    // wrong bytes.
    const uint32_t seeds[3] = {0x11111111, 0x22222222, 0x33333333};
    Write(a, SeedBytes(seeds[0]));
    Write(b, SeedBytes(seeds[1]));
    Write(c, SeedBytes(seeds[2]));
    for (int32_t s = 0; s < 3; ++s) Getmsg(s);
    ClientCipher cipher(seeds[2], kC1v4, kC2v4);
    const Bytes wire = cipher.Encrypt(AccountLogin());
    Write(c, Bytes(wire.begin(), wire.begin() + 10));
    Pump(2, 2);  // part of the packet is decrypted under slot 2
    // Closing slot 0 moves the third peer from slot 2 to slot 1 in the middle of its packet. Its
    // keys, their position after 10 bytes and the part already received all have to move along.
    ASSERT_TRUE(Network->Disconnect(0, true));
    Write(c, Bytes(wire.begin() + 10, wire.end()));
    Pump(1, 3);  // the rest under its new slot 1
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].slot, 1);
    EXPECT_EQ(dispatched_[0].bytes, AccountLogin());
}

}  // namespace
