/*
 * Bytes written to the far end of a connection are cut into packets here, and the tests check what
 * is handed over, refused or dropped. Getmsg moves one connection a step further, from the seed to
 * an id to a whole packet, while checkmsg sweeps over the connections and steps those with
 * something to do. Finished packets show up in dispatched_. The slot number ties together buffer,
 * client, firstpacket and receiveRecords, and ending a connection moves a later one down into its
 * slot. PastLogin has to come before ordinary packets, since the first one after the seed must be
 * a login.
 */
#include "net/net_fixture.h"

namespace {

using FramingTest = NetTest;

// 62 bytes with the name at offset 1 and the password at 31. The zero fill ends both strings.
Bytes LoginPacket() {
    Bytes p(62, 0);
    p[0] = 0x80;
    memcpy(&p[1], "admin", 5);
    memcpy(&p[31], "secret", 6);
    return p;
}

TEST_F(FramingTest, SeedAndLoginPacketArriveInPieces) {
    size_t peer;
    int32_t s = Connect(&peer);
    ConsoleCapture con;
    // Half of the four-byte seed: the state must remember that more is due, and firstpacket must
    // not be set yet.
    Write(peer, {0x0A, 0x00});
    Getmsg(s);
    EXPECT_EQ(receiveRecords[s].state, rstate::kSeedMore);
    EXPECT_EQ(firstpacket[0], 0);
    Write(peer, {0x00, 0x01});
    Getmsg(s);
    EXPECT_EQ(receiveRecords[s].state, rstate::kSeedDone);
    EXPECT_EQ(firstpacket[0], 1) << "only a login packet may follow the seed";

    const Bytes login = LoginPacket();
    // 20 of 62 bytes. Nothing may be handed over until the other 42 are in, and then the packet
    // must equal the original byte for byte.
    Write(peer, Bytes(login.begin(), login.begin() + 20));
    Pump(s, 3);
    EXPECT_TRUE(dispatched_.empty());
    Write(peer, Bytes(login.begin() + 20, login.end()));
    Pump(s, 3);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].id, 0x80);
    EXPECT_EQ(dispatched_[0].bytes, login);
    EXPECT_EQ(now, 1);
}

// Each stream is cut into pieces of every size from 1 to 9 bytes; the packets
// that come out must be the packets that went in, in order.
TEST_F(FramingTest, PacketsSurviveEveryWayOfSplittingTheStream) {
    // The table mixes fixed and variable lengths, with the two shortest forms among them: an id
    // alone and a header without a body. Together they make 31 bytes.
    const std::vector<Bytes> packets = {
        {0x73, 0x05},                                         // fixed 2
        {0x02, 0x84, 0x07, 0x11, 0x22, 0x33, 0x44},           // fixed 7
        {0xAD, 0x00, 0x0A, 1, 2, 3, 4, 5, 6, 7},              // variable 10
        {0xBF, 0x00, 0x03},                                   // variable, header only
        {0x22, 0x01, 0x00},                                   // fixed 3
        {0x16},                                               // fixed 1
        {0xD7, 0x00, 0x05, 0xEE, 0xFF},                       // variable 5
    };
    Bytes stream;
    for (const auto& p : packets) stream.insert(stream.end(), p.begin(), p.end());
    for (size_t piece = 1; piece <= 9; ++piece) {
        SCOPED_TRACE(piece);
        dispatched_.clear();
        size_t peer;
        int32_t s = Connect(&peer);
        PastLogin(s, peer);
        for (size_t at = 0; at < stream.size(); at += piece) {
            // The last piece may be shorter: 31 bytes in pieces of 9 leave 4 for the end.
            size_t end = std::min(stream.size(), at + piece);
            Write(peer, Bytes(stream.begin() + at, stream.begin() + end));
            // One write can hold the end of one packet and the start of another, and a step does
            // not handle all of that, so several are run per piece.
            Pump(s, 12);
        }
        ASSERT_EQ(dispatched_.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(dispatched_[i].bytes, packets[i]) << i;
        // Ends the connection so that the next piece size starts with a new one and no half-read
        // state.
        ASSERT_TRUE(Network->Disconnect(s, true));
    }
}

TEST_F(FramingTest, OneBytePacketIsCompleteInTheStepAfterItsId) {
    size_t peer;
    int32_t s = Connect(&peer);
    PastLogin(s, peer);
    Write(peer, {0x16});
    Getmsg(s);
    EXPECT_EQ(receiveRecords[s].state, rstate::kIdDone);
    EXPECT_TRUE(dispatched_.empty());
    // No byte arrives between the two steps. The second must complete the packet from the id alone
    // and not wait for input.
    Getmsg(s);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].bytes, Bytes{0x16});
}

// Each case connects two clients, so that a refusal can be seen to end its own connection and
// leave the neighbour alone.
TEST_F(FramingTest, RefusedStreamsEndTheConnection) {
    struct Case {
        const char* what;
        bool afterLogin;
        // Bytes sent after the seed. A length of 2 is less than the three header bytes, so the
        // rest to read would be 2 - 3, a negative count.
        Bytes bytes;
        char level;  // where the refusal shows: 'c' console, else a log level
        std::string text;
    };
    const Case cases[] = {
        {"unknown id", true, {0xDA, 0x00}, 'c', "received unknown packet da from player\n"},
        {"unknown high id", true, {0xF2}, 'c', "received unknown packet f2 from player\n"},
        {"wrong first packet", false, {0x02, 0, 0, 0, 0, 0, 0}, 'c',
         "wrong login packet 02 1 from player (NO UO_RICE used)\n"},
        {"length below the header", true, {0xAD, 0x00, 0x02}, 'W', "with a length of 2"},
        {"length zero", true, {0xAD, 0x00, 0x00}, 'W', "with a length of 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines_.clear();
        ConsoleCapture con;
        size_t peer;
        size_t other;
        int32_t s = Connect(&peer);
        int32_t bystander = Connect(&other);
        ASSERT_EQ(bystander, s + 1);
        Write(peer, {0x12, 0x34, 0x56, 0x78});
        Getmsg(s);
        // Clears the demand for a login packet, so that the bytes are judged by id and length. The
        // other case leaves it set to be refused for that very reason.
        if (c.afterLogin) firstpacket[static_cast<uint32_t>(s)] = 0;
        const int32_t before = now;
        // The last byte of the row is noted to show afterwards that a bad length did not make the
        // reader write up to the end of the row.
        const uint8_t rowEnd = buffer[static_cast<uint32_t>(s)][kPacketRowSize - 1];
        Write(peer, c.bytes);
        Pump(s, 4);
        EXPECT_EQ(now, before - 1) << "the connection is ended";
        // The count alone would not tell which connection went, so both far ends are asked.
        EXPECT_TRUE(PeerSeesEnd(peer));
        EXPECT_FALSE(PeerSeesEnd(other)) << "the other connection stays";
        EXPECT_EQ(buffer[static_cast<uint32_t>(s)][kPacketRowSize - 1], rowEnd);
        if (c.level == 'c')
            EXPECT_NE(con.Text().find(c.text), std::string::npos) << con.Text();
        else
            EXPECT_TRUE(Logged(c.level, c.text));
        EXPECT_TRUE(dispatched_.empty());
        Network->Disconnect(s, true);  // the bystander, now in slot s
        ASSERT_EQ(now, 0);
    }
}

TEST_F(FramingTest, PacketFillingTheWholeRowIsAccepted) {
    size_t peer;
    int32_t s = Connect(&peer);
    PastLogin(s, peer);
    // Exactly as long as the row: the limit includes this length, and the next test begins one
    // byte above it.
    Bytes big(kPacketRowSize, 0x5A);
    big[0] = 0xAD;
    // The length follows the id with its high byte first and counts the header too.
    big[1] = static_cast<uint8_t>(kPacketRowSize >> 8);
    big[2] = static_cast<uint8_t>(kPacketRowSize);
    Write(peer, big);
    Pump(s, 20);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].bytes, big);
    EXPECT_EQ(now, 1);
}

// A packet of `length` bytes whose byte i is (i * 7 + 1) & 0xFF after the
// id and the length.
Bytes LongPacket(uint8_t id, uint32_t length) {
    Bytes p(length);
    p[0] = id;
    p[1] = static_cast<uint8_t>(length >> 8);
    p[2] = static_cast<uint8_t>(length);
    // Because 7 is odd, 256 bytes in a row all differ, so a head that is shifted or has a gap
    // cannot compare equal. The first one, at i = 3, is 22.
    for (uint32_t i = 3; i < length; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
    return p;
}

// Packets too long for the row, whatever their length and however the
// stream is cut, cost only themselves: each is read past and refused once,
// with the head it brought in the row, and the packets after it come
// through unchanged.
TEST_F(FramingTest, PacketsLongerThanTheRowAreReadPastAndRefused) {
    // What the refusal could see when it was called. The row is copied at once, because the next
    // packet on the slot is read into the same row.
    struct Refusal {
        int32_t slot;
        uint8_t id;
        uint32_t length;
        Bytes row;
    };
    // Static so that the lambda, which has no capture, can reach it; cleared because it outlives
    // the test.
    static std::vector<Refusal> refused;
    refused.clear();
    packetRoutes[0xAD].tooLong = [](int32_t slot) {
        const uint8_t* row = buffer[static_cast<uint32_t>(slot)].Data();
        refused.push_back({slot, row[0], receiveRecords[slot].length, Bytes(row, row + kPacketRowSize)});
    };
    // Lengths go from one byte over the row to 0xFFFF, the most two bytes can state, with 0x8000
    // as the first that would turn negative in 16 signed bits. The piece sizes put the cuts in the
    // header, at odd places and at row-sized steps.
    const struct {
        uint32_t length;
        size_t piece;  // 0: all at once
    } cases[] = {{kPacketRowSize + 1, 0}, {25600, 0},    {25600, 1},    {25600, 997},
                 {25600, kPacketRowSize}, {0x8000, 0}, {0xFFFF, 0}, {0xFFFF, 4096}};
    const Bytes after = {0xAD, 0x00, 0x0A, 1, 2, 3, 4, 5, 6, 7};
    const Bytes ping = {0x73, 0x02};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes in pieces of " + std::to_string(c.piece));
        dispatched_.clear();
        refused.clear();
        lines_.clear();
        size_t peer;
        int32_t s = Connect(&peer);
        PastLogin(s, peer);
        const Bytes big = LongPacket(0xAD, c.length);
        // Short packets stand before, between and after the two long ones. Skipping one byte too
        // many or too few would spoil the next id.
        const Bytes stream = Concat({ping, big, after, big, ping});
        const size_t piece = c.piece == 0 ? stream.size() : c.piece;
        for (size_t at = 0; at < stream.size(); at += piece) {
            Write(peer, Bytes(stream.begin() + static_cast<long>(at),
                              stream.begin() + static_cast<long>(std::min(stream.size(), at + piece))));
            Pump(s, 12);
        }
        // With everything written at once a dozen steps may not reach the end of the stream, so
        // more are run before the checks.
        Pump(s, 40);
        EXPECT_EQ(now, 1) << "the connection stays";
        EXPECT_FALSE(PeerSeesEnd(peer));
        ASSERT_EQ(dispatched_.size(), 3u);
        EXPECT_EQ(dispatched_[0].bytes, ping);
        EXPECT_EQ(dispatched_[1].bytes, after);
        EXPECT_EQ(dispatched_[2].bytes, ping);
        ASSERT_EQ(refused.size(), 2u);
        for (const Refusal& r : refused) {
            EXPECT_EQ(r.slot, s);
            EXPECT_EQ(r.id, 0xAD);
            // The length reported is the one the packet stated, not the part that fits the row.
            EXPECT_EQ(r.length, c.length);
            EXPECT_EQ(r.row, Bytes(big.begin(), big.begin() + kPacketRowSize)) << "the row holds the head";
        }
        EXPECT_TRUE(Logged('W', std::to_string(c.length) + " bytes, longer than the receive row"));
        ASSERT_TRUE(Network->Disconnect(s, true));
    }
}

// An id whose route has no refusal is only dropped; the stream goes on.
TEST_F(FramingTest, ALongPacketWithoutARefusalIsOnlyDropped) {
    size_t peer;
    int32_t s = Connect(&peer);
    PastLogin(s, peer);
    // The ping directly behind the long packet shows that reading goes on at the right byte.
    Write(peer, Concat({LongPacket(0x03, 20000), {0x73, 0x04}}));
    Pump(s, 20);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].bytes, (Bytes{0x73, 0x04}));
    EXPECT_TRUE(Logged('W', "packet 0x03 from slot 0 dropped: 20000 bytes, longer than the receive row"));
    EXPECT_EQ(now, 1);
}

TEST_F(FramingTest, StreamClosedBeforeTheSeedIsAnUltraShortConnection) {
    // Zero to three bytes, each short of the four that make a seed.
    for (size_t seedBytes = 0; seedBytes <= 3; ++seedBytes) {
        SCOPED_TRACE(seedBytes);
        ConsoleCapture con;
        size_t peer;
        int32_t s = Connect(&peer);
        // Noted now, because the message and the list are checked by socket number after the
        // connection is gone.
        const int32_t sock = client[static_cast<uint32_t>(s)];
        Write(peer, Bytes(seedBytes, 0x01));
        ClosePeer(peer);
        Pump(s, 3);
        EXPECT_EQ(now, 0);
        EXPECT_NE(con.Text().find("Ultra short connectinon detected. (UOG ping), socket:" + std::to_string(sock)),
                  std::string::npos);
        EXPECT_EQ(connectionList.Find(sock), nullptr);
        // Every round uses slot 0 and the counter is not reset between them, so it reads 1, 2, 3
        // and 4; after the round with 2 seed bytes it is 3.
        EXPECT_EQ(FBERRCNT[0], static_cast<int8_t>(seedBytes + 1)) << "the slot counts its dropped streams";
    }
}

// Once the seed is complete, a closed stream is an ordinary disconnect and must not be reported as
// an ultra short one.
TEST_F(FramingTest, StreamClosedAfterTheSeedEndsNormally) {
    ConsoleCapture con;
    size_t peer;
    int32_t s = Connect(&peer);
    PastLogin(s, peer);
    ClosePeer(peer);
    Pump(s, 3);
    EXPECT_EQ(now, 0);
    EXPECT_EQ(con.Text().find("Ultra short"), std::string::npos);
    EXPECT_NE(con.Text().find("Orvalde: Client 0 disconnected. [Total:0]"), std::string::npos);
}

TEST_F(FramingTest, ReceivedBytesPushTheIdleDeadline) {
    size_t peer;
    int32_t s = Connect(&peer);
    // Connecting sets the first deadline, so a client that never sends anything has one as well.
    EXPECT_EQ(LASTRECEIVETME[0], 5000u + kReceiveIdleMs);
    servertime = 90000;
    Write(peer, {1, 2});
    Getmsg(s);
    EXPECT_EQ(LASTRECEIVETME[0], 90000u + kReceiveIdleMs);
    // The clock moves on but no bytes come. A step without input must leave the deadline where the
    // last bytes put it.
    servertime = 95000;
    Getmsg(s);  // nothing arrived
    EXPECT_EQ(LASTRECEIVETME[0], 90000u + kReceiveIdleMs);
}

TEST_F(FramingTest, SweepServesEveryReadableConnection) {
    size_t a, b, c;
    int32_t sa = Connect(&a);
    int32_t sb = Connect(&b);
    int32_t sc = Connect(&c);
    PastLogin(sa, a);
    PastLogin(sb, b);
    PastLogin(sc, c);
    Write(a, {0x73, 0x01});
    Write(c, {0x73, 0x03});
    // Several passes are needed, as one pass does not take a packet from its id to its end. Within
    // a pass the slots are served in rising order, so slot `sa` comes first.
    for (int i = 0; i < 4; ++i) checkmsg();
    ASSERT_EQ(dispatched_.size(), 2u);
    EXPECT_EQ(dispatched_[0].slot, sa);
    EXPECT_EQ(dispatched_[1].slot, sc);
    EXPECT_EQ(dispatched_[1].bytes, (Bytes{0x73, 0x03}));
    EXPECT_EQ(receiveRecords[sb].state, rstate::kSeedDone) << "a quiet connection is not stepped";
}

TEST_F(FramingTest, SweepFinishesAOneBytePacketWithoutFurtherInput) {
    size_t peer;
    int32_t s = Connect(&peer);
    PastLogin(s, peer);
    Write(peer, {0x16});
    // After the id is read the socket has nothing more to offer. A sweep that looked only for
    // readable sockets would leave this packet unfinished.
    for (int i = 0; i < 3; ++i) checkmsg();
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].id, 0x16);
}

TEST_F(FramingTest, SweepStopsWhenAConnectionEnds) {
    ConsoleCapture con;
    size_t a, b;
    Connect(&a);
    Connect(&b);
    // Four seed bytes and an unknown id on both connections, so both are due to be ended in the
    // same pass.
    Write(a, {1, 2, 3, 4, 0xDA});
    Write(b, {1, 2, 3, 4, 0xDA});
    checkmsg();  // seeds
    checkmsg();  // ids
    checkmsg();  // the first unknown id ends slot 0, the sweep stops there
    // Ending slot 0 moves the other connection into it, so slot numbers taken before that no
    // longer fit. The pass stops and leaves the second one to the next.
    EXPECT_EQ(now, 1);
    EXPECT_EQ(receiveRecords[0].state, rstate::kIdDone) << "the former slot 1 waits for the next pass";
    checkmsg();
    EXPECT_EQ(now, 0);
}

TEST_F(FramingTest, SweepSkipsDelayedLogoutAndClosedSlots) {
    ConsoleCapture con;
    size_t a, b, c;
    Connect(&a);
    Connect(&b);
    int32_t sc = Connect(&c);
    // Slot 0 waits out a delayed logout, slot 1 lost its socket to a send overflow.
    connectionList.Remove(client[0]);
    // Closes the real socket before the marker replaces its number; afterwards the number would be
    // lost.
    CloseSocket(client[0]);
    client[0] = kDelayedLogoutSocket;
    connectionList.Remove(client[1]);
    CloseSocket(client[1]);
    client[1] = kOverflowSocket;
    PastLogin(sc, c);
    Write(c, {0x73, 0x09});
    for (int i = 0; i < 4; ++i) checkmsg();
    ASSERT_EQ(dispatched_.size(), 1u);
    // The overflowed slot is ended by the first sweep; the last one moves down.
    EXPECT_EQ(dispatched_[0].slot, sc - 1);
    // The delayed logout and the moved connection remain. The waiting slot counts as taken
    // although no socket is behind it.
    EXPECT_EQ(now, 2);
    EXPECT_EQ(con.Text().find("Socket Recv Error"), std::string::npos);
    EXPECT_FALSE(Logged('E', "client already logged out"));
    client[0] = kOverflowSocket;  // nothing left to close there
}

TEST_F(FramingTest, MissingConnectionListEntryIsLoggedAndThePacketStillHandled) {
    size_t peer;
    int32_t s = Connect(&peer);
    PastLogin(s, peer);
    // Takes away the list entry but leaves the socket open, so that the lookup fails while data is
    // waiting.
    connectionList.Remove(client[0]);
    Write(peer, {0x73, 0x01});
    for (int i = 0; i < 3; ++i) checkmsg();
    EXPECT_TRUE(Logged('E', "Error in connectionList in Getmsg() new"));
    ASSERT_EQ(dispatched_.size(), 1u);
}

TEST_F(FramingTest, DelayedLogoutSlotIsNeverRead) {
    size_t peer;
    Connect(&peer);
    Write(peer, {1, 2, 3, 4});
    // The real socket is kept and put back at the end, so that the slot again refers to an open
    // connection when the fixture cleans up.
    const int32_t sock = client[0];
    client[0] = kDelayedLogoutSocket;
    // The marker is noticed before any read: the call gives -1 and logs, although four bytes are
    // waiting on the real socket.
    EXPECT_EQ(receiveRecords[0].Receive(), -1);
    EXPECT_TRUE(Logged('E', "client already logged out"));
    client[0] = sock;
}

// A menu reply (0x7D) whose entry was a BATCH command leaves batch 5
// pending on its connection; the sweep runs (and so clears) it right after
// that packet, before the next connection's packet.
class MenuBatchTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // The list is static because the route handler is a static function with no test object to
        // write to. It therefore keeps its lines from one test to the next unless cleared.
        events_.clear();
        // Every packet is recorded in the order the sweep hands it over,
        // with the batch still pending on slot 1 at that moment.
        for (uint32_t id = 0; id < 256; ++id) packetRoutes[id] = {&MenuBatchTest::Handle, kPhaseAll, 0};
    }
    // Writes its line before it sets the batch, so the line of a 0x7D shows what was pending when
    // the packet came in, not what it leaves.
    static void Handle(int32_t slot) {
        const uint8_t id = buffer[static_cast<uint32_t>(slot)].Data()[0];
        char text[64];
        snprintf(text, sizeof text, "packet 0x%02x from %i, slot 1 pending %i", id, slot, pendingBatch[1]);
        events_.emplace_back(text);
        // Stands for a menu entry that was a BATCH command.
        if (id == 0x7D) pendingBatch[static_cast<uint32_t>(slot)] = 5;
    }
    // Three connections past login; the middle one answers a menu.
    void Traffic(bool middleAnswers, int32_t leftOnSlot1 = 0) {
        size_t a, b, c;
        const int32_t sa = Connect(&a);
        const int32_t sb = Connect(&b);
        const int32_t sc = Connect(&c);
        PastLogin(sa, a);
        PastLogin(sb, b);
        PastLogin(sc, c);
        // Set once the connections are past login, so that nothing on the way there can clear it.
        pendingBatch[1] = leftOnSlot1;
        // A menu reply of 13 bytes; apart from the id its content plays no part here.
        Bytes reply(13, 0);
        reply[0] = 0x7D;
        Write(a, {0x73, 0x01});
        if (middleAnswers) Write(b, reply);
        Write(c, {0x73, 0x03});
        for (int i = 0; i < 4; ++i) checkmsg();
    }
    static inline std::vector<std::string> events_;
};

TEST_F(MenuBatchTest, PendingBatchRunsRightAfterThePacketThatLeftIt) {
    Traffic(true);
    // The third line is the one that matters: had the batch waited for the end of the sweep, slot
    // 2 would have seen 5 pending on slot 1.
    EXPECT_EQ(events_, (std::vector<std::string>{"packet 0x73 from 0, slot 1 pending 0",
                                                  "packet 0x7d from 1, slot 1 pending 0",
                                                  "packet 0x73 from 2, slot 1 pending 0"}));
    EXPECT_EQ(pendingBatch[1], 0);
}

TEST_F(MenuBatchTest, ABatchWaitsForAPacketOfItsOwnConnection) {
    // Slot 1 sends nothing, so four sweeps and the packets of both neighbours must leave its 7 in
    // place.
    Traffic(false, 7);
    EXPECT_EQ(events_, (std::vector<std::string>{"packet 0x73 from 0, slot 1 pending 7",
                                                  "packet 0x73 from 2, slot 1 pending 7"}));
    EXPECT_EQ(pendingBatch[1], 7);
    // pendingBatch is global, so the leftover is cleared before the next test.
    pendingBatch[1] = 0;
}

}  // namespace
