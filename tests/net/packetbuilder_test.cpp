/*
 * Checks how outgoing packets are built, validated, queued per slot, compressed and written to the
 * socket, and how a connection ends when its peer is gone or its buffer overflows. A packet passes
 * through StartPacketConstruction, AddPacketData and finishpacket, in that order, on one shared
 * packetBuilder; finishing adds it to the slot's buffer and counters. Depending on PACKETSENDSTYLE
 * the bytes leave at once or with a later flush, and the tests read the peer end to see what
 * really left. A failed connection is only marked in client[] and keeps its slot until the next
 * checkmsg sweep.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include "core/clock.h"
#include "net/compression.h"
#include "net/net_fixture.h"

namespace {

// Starts each test with one connection. It is the first one after the fixture has emptied the
// slots, so the tests use index 0 and slot_ for the same connection.
class PacketBuilderTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Has to follow the base SetUp, which creates the Network object that admits the
        // connection.
        slot_ = Connect(&peer_);
    }

    // A packet built, checked and queued for the slot.
    void Send(uint8_t id, const Bytes& body, uint16_t total, int32_t slot) {
        // total is the size of the whole packet, header included: 0x1D with four data bytes is 5,
        // the variable 0x1C with two data bytes is also 5.
        packetBuilder.StartPacketConstruction(id, total);
        // Without a body the header alone is the complete packet, as with 0x55 of length 1 or 0x1C
        // of length 3.
        if (!body.empty()) packetBuilder.AddPacketData(body.data(), static_cast<uint16_t>(body.size()));
        packetBuilder.finishpacket(slot);
    }
    // A variable packet spends three bytes on its id and length, so 1378 in total means 1375 fill
    // bytes. total must be at least 3, or the unsigned subtraction wraps.
    void SendVariable(uint8_t id, size_t total, uint8_t fill, int32_t slot) {
        Send(id, Bytes(total - 3, fill), static_cast<uint16_t>(total), slot);
    }
    // Counts the bytes placed in the slot's buffer, those already sent included; it returns to 0
    // when the buffer has been emptied.
    int32_t Written(int32_t slot) const { return packetBuilder.written[static_cast<uint32_t>(slot)]; }

    // Fills the socket to the peer so that further sends would block.
    void FillSocket(int32_t slot) {
        // The junk goes straight to the socket, past packetBuilder, so the slot's counters do not
        // change. The socket does not block, so a negative result means that it is full.
        Bytes junk(65536, 0);
        for (int i = 0; i < 1000; ++i)
            if (SendBytes(client[static_cast<uint32_t>(slot)], junk.data(), junk.size()) < 0) return;
        FAIL() << "socket never filled";
    }

    int32_t slot_ = 0;
    size_t peer_ = 0;
};

// The rows give 0x1D a length other than its 5 bytes, use ids such as 0x80, 0x02 and 0xAD that
// only a client sends, and give 0x1C a length above the limit or, with 2, below its three-byte
// header.
TEST_F(PacketBuilderTest, RefusedStartsSendNothing) {
    const struct {
        uint8_t id;
        uint16_t length;
        std::string text;
    } cases[] = {
        {0xDA, 5, "Bad packetnum: 0xda length: 0005 in StartPacketConstruction"},
        {0x1D, 6, "Bad packetnum: 0x1d length: 0006 in StartPacketConstruction"},
        {0x80, 62, "Bad packetnum: 0x80 length: 003e in StartPacketConstruction"},
        {0x02, 7, "Bad packetnum: 0x02 length: 0007 in StartPacketConstruction"},
        {0xAD, 10, "Bad packetnum: 0xad length: 000a in StartPacketConstruction"},
        {0x1C, 34001, "Bad packetlength: 34001 packet 0x1c in StartPacketConstruction"},
        {0x1C, 2, "Bad packetlength: 2 packet 0x1c in StartPacketConstruction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        lines_.clear();
        // The logged text names the line of the caller, so the call has to stay directly below
        // this one.
        const int line = __LINE__ + 1;
        packetBuilder.StartPacketConstruction(c.id, c.length);
        EXPECT_TRUE(Logged('E', "Line:" + std::to_string(line) + " file:packetbuilder_test.cpp " + c.text));
        EXPECT_FALSE(packetBuilder.open);
        // The sender goes on regardless.
        Bytes body(8, 0x11);
        // Callers do not test whether the start succeeded. Adding data and finishing must
        // therefore do nothing after a refused start, and leave nothing counted for the slot.
        packetBuilder.AddPacketData(body.data(), 4);
        packetBuilder.finishpacket(slot_);
        EXPECT_EQ(Written(slot_), 0);
        EXPECT_EQ(packetBuilder.remaining, 0u);
    }
    EXPECT_TRUE(ReadAll(peer_).empty());
}

TEST_F(PacketBuilderTest, OverlongDataDropsThePacketAndTheNextOneWorks) {
    packetBuilder.StartPacketConstruction(0x1D, 5);
    // The length of 5 includes the id, so four data bytes fit and five are one too many.
    Bytes five(5, 0x42);
    packetBuilder.AddPacketData(five.data(), 5);
    EXPECT_TRUE(Logged('E', "Bad packetlength: 5 in packet 0x1d in AddPacketData"));
    packetBuilder.finishpacket(slot_);
    EXPECT_TRUE(Logged('E', "construction of packet: 0x1d not finsished in finishpacket"));
    EXPECT_TRUE(ReadAll(peer_).empty());
    // The failed finish has cleared the builder: a correct packet with the same id goes through.
    Send(0x1D, {0x40, 0, 0, 7}, 5, slot_);
    EXPECT_EQ(ReadAll(peer_), (Bytes{0x1D, 0x40, 0, 0, 7}));
}

TEST_F(PacketBuilderTest, UnfinishedPacketBlocksTheNextStart) {
    packetBuilder.StartPacketConstruction(0x1D, 5);
    // Two of the four data bytes are still missing when the next start comes. That start is
    // refused, and finishpacket then drops the unfinished 0x1D, so neither packet is sent.
    packetBuilder.AddPacketData(Bytes{1, 2}.data(), 2);
    packetBuilder.StartPacketConstruction(0x55, 1);
    EXPECT_TRUE(Logged('E', "buffer not empty in StartPacketConstruction: 2 packet 0x55"));
    packetBuilder.finishpacket(slot_);
    EXPECT_TRUE(Logged('E', "not finsished"));
    EXPECT_TRUE(ReadAll(peer_).empty());
}

TEST_F(PacketBuilderTest, FinishForABadSlotSendsNothing) {
    // The packet itself is well formed; the slot number is checked at the finish, before it can
    // serve as an index into the per-slot arrays.
    for (int32_t bad : {129, -1, 1000}) {
        lines_.clear();
        Send(0x55, {}, 1, bad);
        EXPECT_TRUE(Logged('E', "socket/index confusion in finishpacket :" + std::to_string(bad))) << bad;
    }
    EXPECT_TRUE(ReadAll(peer_).empty());
}

TEST_F(PacketBuilderTest, ClosedSlotsAreSkippedSilently) {
    const int32_t sock = client[0];
    // Both markers take the place of a socket handle in client[]. Sending and flushing have to
    // recognise them and return without a log line.
    for (int32_t marker : {kDelayedLogoutSocket, kOverflowSocket}) {
        client[0] = marker;
        lines_.clear();
        Send(0x55, {}, 1, slot_);
        packetBuilder.FlushSocket(slot_);
        EXPECT_EQ(Written(slot_), 0);
        EXPECT_TRUE(lines_.empty());
    }
    // The real handle goes back, because the fixture closes the connection at the end and expects
    // the connection list to be empty.
    client[0] = sock;
}

// After a compaction the old top slot still holds a copy of the connection
// that moved down: its handle and its queued bytes.
TEST_F(PacketBuilderTest, StaleTopSlotSendsNothing) {
    srvParms.PACKETSENDSTYLE = kSendSmartBuffer;
    size_t otherPeer;
    int32_t other = Connect(&otherPeer);
    // Smart buffering holds these three one-byte packets back, so they are still pending when the
    // slots are compacted.
    for (int i = 0; i < 3; ++i) Send(0x55, {}, 1, other);
    ASSERT_TRUE(Network->Disconnect(slot_, true));
    ASSERT_EQ(now, 1);
    // Confirms the starting point: slot 1 lies beyond now but still names the live socket. Without
    // that copy the rest would prove nothing.
    ASSERT_EQ(client[1], client[0]);
    ASSERT_EQ(packetBuilder.pending[1], 3) << "the stale copy of the queued packets";

    Send(0x1D, {0x40, 0, 0, 9}, 5, 1);
    // Slot 1 is no longer below now, so neither the new packet nor the three old ones may leave
    // through it; otherwise the peer would get them twice.
    packetBuilder.FlushSocket(1);
    EXPECT_TRUE(ReadAll(otherPeer).empty()) << "nothing goes out through the stale slot";
    packetBuilder.FlushSocket(0);
    EXPECT_EQ(ReadAll(otherPeer), Bytes(3, 0x55)) << "the moved connection's packets go out once";
}

TEST_F(PacketBuilderTest, PacketsReachTheWireWithTheirHeaders) {
    Send(0x1C, {}, 3, slot_);
    EXPECT_EQ(ReadAll(peer_), (Bytes{0x1C, 0x00, 0x03})) << "a variable packet without data is its header";
    Send(0x1C, {0xAA, 0xBB}, 5, slot_);
    // A variable packet has its length after the id, high byte first: 00 05. The fixed 0x1D below
    // goes out without one.
    EXPECT_EQ(ReadAll(peer_), (Bytes{0x1C, 0x00, 0x05, 0xAA, 0xBB}));
    Send(0x1D, {0x40, 0x00, 0x00, 0x01}, 5, slot_);
    EXPECT_EQ(ReadAll(peer_), (Bytes{0x1D, 0x40, 0x00, 0x00, 0x01}));
}

TEST_F(PacketBuilderTest, GameConnectionsGetCompressedOutput) {
    Send(0x55, {}, 1, slot_);
    EXPECT_EQ(ReadAll(peer_), Bytes{0x55}) << "login connections get the bytes unchanged";
    // From here on the slot counts as a game connection, and its output is compressed: the single
    // byte 0x55 becomes two.
    cryptclient[0] = 1;
    Send(0x55, {}, 1, slot_);
    EXPECT_EQ(ReadAll(peer_), (Bytes{0x44, 0x68}));
    // The same packet finished again goes out again.
    packetBuilder.finishpacket(slot_);
    EXPECT_EQ(ReadAll(peer_), (Bytes{0x44, 0x68}));
}

TEST_F(PacketBuilderTest, UnbufferedSendsEveryPacketAtOnce) {
    srvParms.PACKETSENDSTYLE = kSendUnbuffered;
    for (int i = 0; i < 3; ++i) {
        Send(0x55, {}, 1, slot_);
        EXPECT_EQ(ReadAll(peer_).size(), 1u);
        // The queue is empty again after each packet; nothing waits for a flush.
        EXPECT_EQ(packetBuilder.queued[0], 0);
    }
}

TEST_F(PacketBuilderTest, SmartBufferWaitsForFiftySixPackets) {
    srvParms.PACKETSENDSTYLE = kSendSmartBuffer;
    for (int i = 0; i < 55; ++i) Send(0x55, {}, 1, slot_);
    // queued counts packets and pending counts bytes. They are equal here because 0x55 is a single
    // byte, so the packet count alone triggers the send at 56.
    EXPECT_EQ(packetBuilder.queued[0], 55);
    EXPECT_EQ(packetBuilder.pending[0], 55);
    EXPECT_TRUE(ReadAll(peer_).empty());
    Send(0x55, {}, 1, slot_);
    EXPECT_EQ(ReadAll(peer_), Bytes(56, 0x55));
    EXPECT_EQ(packetBuilder.queued[0], 0);
    EXPECT_EQ(Written(slot_), 0) << "an emptied buffer starts over";
}

// The end-of-pass flush: an answer to the slot's own request leaves at once,
// what others' actions brought it waits until it is kGatherMs old.
TEST_F(PacketBuilderTest, PassFlushSendsAnswersAtOnceAndGathersTheRest) {
    srvParms.PACKETSENDSTYLE = kSendSmartBuffer;
    SetClock(1000);
    size_t otherPeer = 0;
    const int32_t other = Connect(&otherPeer);

    // Names the slot whose request is being handled. Only what is sent to that slot counts as an
    // answer; the packet for the other player is gathered although the same request caused it.
    packetBuilder.answering = slot_;
    Send(0x55, {}, 1, slot_);   // the answer
    Send(0x55, {}, 1, other);   // what the answer's action shows another player
    packetBuilder.answering = -1;
    // One millisecond short of the limit: the answer leaves all the same, the other packet does
    // not.
    AdvanceClock(kGatherMs - 1);
    packetBuilder.FlushIfDue(slot_);
    packetBuilder.FlushIfDue(other);
    EXPECT_EQ(ReadAll(peer_), Bytes(1, 0x55));
    EXPECT_TRUE(ReadAll(otherPeer).empty()) << "gathered a little longer";

    // More for the other player meanwhile; its oldest byte sets the time.
    Send(0x55, {}, 1, other);
    // Now the first packet is exactly kGatherMs old and the second just one millisecond. Both
    // leave together, so a new packet does not restart the wait.
    AdvanceClock(1);
    packetBuilder.FlushIfDue(other);
    EXPECT_EQ(ReadAll(otherPeer), Bytes(2, 0x55));
    // Later packets for the answered slot are no answers: they wait too.
    Send(0x55, {}, 1, slot_);
    packetBuilder.FlushIfDue(slot_);
    EXPECT_TRUE(ReadAll(peer_).empty());
    AdvanceClock(kGatherMs);
    packetBuilder.FlushIfDue(slot_);
    EXPECT_EQ(ReadAll(peer_), Bytes(1, 0x55));
    // Gives the clock back, so that the tests after this one do not run on the held time.
    ReleaseClock();
}

TEST_F(PacketBuilderTest, SmartBufferSendsABacklogOverThirteenSeventyNineBytes) {
    srvParms.PACKETSENDSTYLE = kSendSmartBuffer;
    // 1378 bytes and one more make 1379, which still waits. The next byte brings 1380 and sends
    // the lot, long before the packet count would.
    SendVariable(0x1C, 1378, 0x20, slot_);
    Send(0x55, {}, 1, slot_);
    EXPECT_EQ(packetBuilder.pending[0], 1379);
    EXPECT_TRUE(ReadAll(peer_).empty());
    Send(0x55, {}, 1, slot_);
    EXPECT_EQ(ReadAll(peer_).size(), 1380u);
    // What stays below the thresholds goes out with the main loop's flush.
    Send(0x55, {}, 1, slot_);
    EXPECT_TRUE(ReadAll(peer_).empty());
    packetBuilder.FlushSocket(slot_);
    EXPECT_EQ(ReadAll(peer_), Bytes{0x55});
}

TEST_F(PacketBuilderTest, SmartBufferReportsBrokenCounters) {
    srvParms.PACKETSENDSTYLE = kSendSmartBuffer;
    // Three bytes that belong to no packet cannot come from normal sending. The answer is to
    // flush, with an error in the log.
    packetBuilder.queued[0] = 0;
    packetBuilder.pending[0] = 3;
    EXPECT_TRUE(packetBuilder.oktoFlushBuffer(slot_));
    EXPECT_TRUE(Logged('E', "error in oktoFlushBuffer, buffr-size:3, #packets:0"));
    // Those bytes were never written, so the count is put back before the connection is closed.
    packetBuilder.pending[0] = 0;
}

TEST_F(PacketBuilderTest, PartialSendIsContinuedByTheNextFlush) {
    // Small buffers at both ends keep the socket from taking the 30000 bytes in one go.
    int small = 4096;
    ASSERT_EQ(setsockopt(client[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    ASSERT_EQ(setsockopt(peers_[peer_], SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    Bytes body(30000 - 3);
    // The bytes run through all 256 values before repeating, so a lost, doubled or shifted stretch
    // shows up in the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7);
    Send(0x1C, body, 30000, slot_);
    const int32_t firstSent = packetBuilder.sent[0];
    ASSERT_GT(firstSent, 0);
    ASSERT_LT(firstSent, 30000) << "the socket took everything at once";
    // sent and pending split the 30000 bytes between them, while written keeps the full amount
    // until the buffer is empty.
    EXPECT_EQ(packetBuilder.pending[0], 30000 - firstSent);
    EXPECT_EQ(Written(slot_), 30000);

    Bytes got;
    // Reading makes room in the socket and the flush fills it again. The bound keeps a stalled
    // send from hanging the test.
    for (int i = 0; i < 1000 && packetBuilder.queued[0] > 0; ++i) {
        Bytes chunk = ReadAll(peer_);
        got.insert(got.end(), chunk.begin(), chunk.end());
        packetBuilder.FlushSocket(slot_);
    }
    // The loop ends right after a flush, so the last bytes are still unread.
    Bytes rest = ReadAll(peer_);
    got.insert(got.end(), rest.begin(), rest.end());
    // 0x7530 is 30000, the length that the header has to carry.
    Bytes expected = Concat({{0x1C, 0x75, 0x30}, body});
    EXPECT_EQ(got, expected);
    EXPECT_EQ(packetBuilder.queued[0], 0);
    EXPECT_EQ(Written(slot_), 0);
}

TEST_F(PacketBuilderTest, FullSendBufferEndsTheConnectionAndTheSweepSkipsIt) {
    ConsoleCapture con;
    size_t otherPeer;
    int32_t other = Connect(&otherPeer);
    // With the socket full nothing can drain, so the packets pile up: two of 30000 bytes fit in
    // the buffer, the third does not.
    FillSocket(slot_);
    // Kept because the overflow replaces the handle in client[] with a marker, and the connection
    // list has to be searched for the old value.
    const int32_t sock = client[0];
    SendVariable(0x1C, 30000, 1, slot_);
    SendVariable(0x1C, 30000, 2, slot_);
    EXPECT_EQ(Written(slot_), 60000) << "the socket takes nothing, the data wait";
    SendVariable(0x1C, 30000, 3, slot_);
    EXPECT_TRUE(Logged('E', "error: send buffer overflow, disconnecting client"));
    EXPECT_NE(con.Text().find("error: send buffer overflow, disconnecting client\n"), std::string::npos);
    EXPECT_EQ(client[0], kOverflowSocket);
    EXPECT_EQ(connectionList.Find(sock), nullptr);
    EXPECT_EQ(Written(slot_), 60000) << "nothing is written beyond the buffer";
    EXPECT_TRUE(PeerSeesEnd(peer_));
    EXPECT_EQ(now, 2) << "the slot keeps its place until the next sweep";

    // The sweep ends it first; the other connection moves down and is still served.
    PastLogin(other, otherPeer);
    Write(otherPeer, {0x73, 0x04});
    // Several sweeps give room for removing slot 0, moving the other connection down and reading
    // its packet, which then arrives under the lower slot number.
    for (int i = 0; i < 3; ++i) checkmsg();
    EXPECT_EQ(now, 1);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].slot, other - 1);
    // The marker must not be used as a socket: a receive on it would fail and print this line.
    EXPECT_EQ(con.Text().find("Socket Recv Error"), std::string::npos);
}

// A loopback TCP connection: the server end (not blocking) and the peer's.
void TcpPair(int* server, int* peer) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one; getsockname then writes it into addr for
    // the connect.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    *peer = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(*peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    *server = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(*server, 0);
    // The server end must not block, as with the other connections of these tests, or a full
    // socket would stop the test.
    fcntl(*server, F_SETFL, fcntl(*server, F_GETFL, 0) | O_NONBLOCK);
}

// The search resumes one character after each hit, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A peer that has gone ends its connection at the first failed send, with
// one line, however much more the server had to say; a peer that only reads
// slowly keeps it and its data.
TEST_F(PacketBuilderTest, SendErrors) {
    // Closing a local socket pair gives a broken pipe, a TCP reset gives "connection reset", and a
    // peer that does not read gives a full socket, which is no error.
    enum Peer { kClosed, kReset, kNotReading };
    struct Case {
        const char* what;
        Peer peer;
        const char* line;  // the one console line, or none
    };
    const Case cases[] = {
        {"broken pipe", kClosed, "Socket Send Error Broken pipe errnum:32\n"},
        {"reset", kReset, "Socket Send Error Connection reset by peer errnum:104\n"},
        {"would block", kNotReading, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int server = -1, peer = -1;
        if (c.peer == kReset) {
            TcpPair(&server, &peer);
            // A failed ASSERT in TcpPair leaves only that function, so the caller has to see for
            // itself that no server end was made.
            if (server < 0) return;
            // Lingering switched on with a time of zero makes close send a reset instead of an
            // orderly end.
            const linger reset{1, 0};
            ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        } else {
            int fds[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
            fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
            server = fds[0];
            peer = fds[1];
        }
        // AdmitClient fills the slot at now, so its number is taken beforehand.
        const int32_t slot = now;
        ASSERT_TRUE(Network->AdmitClient(server, 0x0100007F));
        if (c.peer == kNotReading) {
            FillSocket(slot);
        } else {
            close(peer);
            peer = -1;
            // The reset is on its way back before the server writes.
            pollfd p{server, POLLIN, 0};
            // A hang-up or an error also wakes poll, even though just POLLIN is asked for.
            ASSERT_EQ(poll(&p, 1, 2000), 1);
        }
        ConsoleCapture con;
        // The first failure ends the connection; the further rounds show that later sends and
        // flushes for the marked slot add no second line.
        for (int i = 0; i < 5; ++i) {
            SendVariable(0x1C, 100, 1, slot);
            packetBuilder.FlushSocket(slot);
        }
        const std::string text = con.Text();
        EXPECT_EQ(Count(text, "Socket Send Error"), c.line != nullptr ? 1u : 0u) << text;
        if (c.line == nullptr) {
            EXPECT_EQ(client[static_cast<uint32_t>(slot)], server);
            EXPECT_GT(packetBuilder.pending[static_cast<uint32_t>(slot)], 0) << "the data wait";
            // Sweeps do not end a connection that is merely slow; it keeps its slot and its
            // waiting data.
            for (int i = 0; i < 3; ++i) checkmsg();
            EXPECT_EQ(now, slot + 1);
            Network->Disconnect(slot, true);
            close(peer);
            continue;
        }
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // The handle is already replaced and off the list, though the slot itself is freed only by
        // the sweep below.
        EXPECT_EQ(client[static_cast<uint32_t>(slot)], kOverflowSocket);
        EXPECT_EQ(connectionList.Find(server), nullptr);
        // The next sweep ends it as any disconnect; nothing more is logged.
        ConsoleCapture after;
        checkmsg();
        // The slot is free again, so the next case gets the same number.
        EXPECT_EQ(now, slot);
        EXPECT_NE(after.Text().find("Orvalde: Client " + std::to_string(slot) + " disconnected."), std::string::npos)
            << after.Text();
        EXPECT_EQ(after.Text().find("Socket Send Error"), std::string::npos);
    }
}

TEST_F(PacketBuilderTest, CompressionWithoutRoomEndsTheConnection) {
    ConsoleCapture con;
    cryptclient[0] = 1;
    // Leaves 15 bytes free, which counts as no room although the packet would compress to two. The
    // other two counters are set to match, as if one packet had been written and nothing sent.
    packetBuilder.written[0] = static_cast<int32_t>(kSendBufferSize - 16 + 1);
    packetBuilder.pending[0] = packetBuilder.written[0];
    packetBuilder.queued[0] = 1;
    // Otherwise the waiting bytes could leave first and make the room that this test must not
    // have.
    FillSocket(slot_);
    Send(0x55, {}, 1, slot_);
    EXPECT_TRUE(Logged('E', "Error compressing datastream"));
    EXPECT_NE(con.Text().find("Error compressing datastream\n"), std::string::npos);
    EXPECT_TRUE(Logged('E', "error: send buffer overflow, disconnecting client"));
    EXPECT_EQ(client[0], kOverflowSocket);
}

TEST_F(PacketBuilderTest, CompressPacketRefusesOversizedInput) {
    // A refusal has its own value, so it cannot be mistaken for the 0 that empty input gives.
    EXPECT_EQ(packetBuilder.CompressPacket(slot_, kBuildCapacity), kCompressFailed);
    EXPECT_EQ(packetBuilder.CompressPacket(slot_, 0), 0u);
    // The input is read from the build area, so the byte is put there by hand.
    packetBuilder.build[0] = 0x55;
    EXPECT_EQ(packetBuilder.CompressPacket(slot_, 1), 2u);
    EXPECT_EQ(Written(slot_), 0) << "the counters are the finisher's business";
}

TEST_F(PacketBuilderTest, TrafficIsCountedPerIdAndSubcommand) {
    Send(0x55, {}, 1, slot_);
    cryptclient[0] = 1;
    // The first 0x55 went out as one byte, this one is compressed to two: 2 bytes before, 1 + 2 =
    // 3 after.
    Send(0x55, {}, 1, slot_);
    // Six bytes with subcommand 0x0008 behind the header; its bytes are booked under 0x08, while
    // the packet count is kept under 0xBF as well.
    Send(0xBF, {0x00, 0x08, 0x01}, 6, slot_);
    using namespace traffic;
    EXPECT_EQ(trafficStats[kSentCount + 0x55], 2u);
    EXPECT_EQ(trafficStats[kSentBefore + 0x55], 2u);
    EXPECT_EQ(trafficStats[kSentAfter + 0x55], 3u);
    EXPECT_EQ(trafficStats[kSentCount + 0xBF], 1u);
    EXPECT_EQ(trafficStats[kSentBefore + 0xBF], 0u) << "0xBF bytes go by subcommand";
    EXPECT_EQ(trafficStats[kSubSentCount + 0x08], 1u);
    EXPECT_EQ(trafficStats[kSubSentBefore + 0x08], 6u);
    // The compressed size is read back instead of fixed, and then used to check the total.
    const uint32_t bfAfter = trafficStats[kSubSentAfter + 0x08];
    EXPECT_GT(bfAfter, 0u);
    // Twice one byte and six bytes make 8.
    EXPECT_EQ(trafficStats[kTotalBefore], 8u);
    EXPECT_EQ(trafficStats[kTotalAfter], 3u + bfAfter);
}

TEST_F(PacketBuilderTest, DumpTrafficStatsWritesTheConsoleAndServerLog) {
    Send(0x55, {}, 1, slot_);
    Send(0xBF, {0x00, 0x08, 0x01}, 6, slot_);
    // The upstream numbers are set by hand. The total of 40 stands on its own and need not match
    // the 4 bytes listed for 0x73.
    trafficStats[traffic::kTotalReceived] = 40;
    trafficStats[traffic::kReceivedCount + 0x73] = 2;
    trafficStats[traffic::kReceivedBytes + 0x73] = 4;
    {
        ConsoleCapture con;
        // With both options off only the summary appears: 1 + 6 = 7 bytes down, 40 up, 47 in
        // total.
        DumpTrafficStats();
        const std::string text = con.Text();
        EXPECT_NE(text.find("\n============ Accumulated Server Traffic ==========\n"
                            "DOWNSTREAM: 7 Bytes (7 Bytes uncompressed)\n"
                            "UPSTREAM:   40 Bytes\n"
                            "TOTAL: 47 Bytes\n"
                            "\n====================================================\n\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("PACKET STATISTICS"), std::string::npos);
        EXPECT_FALSE(FileExists("server.log"));
    }
    srvParms.PACKETSTATS = 1;
    srvParms.SERVER_LOG = 1;
    ConsoleCapture con;
    // A dump does not clear the counters, so the second one reports the same numbers, now with the
    // list per packet and a copy in the server log.
    DumpTrafficStats();
    const std::string text = con.Text();
    EXPECT_NE(text.find("\n\nPACKET STATISTICS DOWNSTREAM:\n"
                        "PACKET:0x55 NUM:1 T-BYTES:1 (uncompressed:1) \n"
                        "PACKET:0xBF SUB:08 NUM:1 T-BYTES:6 (uncompressed:6) \n"
                        "\n\nPACKET STATISTICS UPSTREAM:\n"
                        "PACKET:0x73 NUM:2 T-BYTES:4\n"),
              std::string::npos)
        << text;
    const std::string logged = ReadFileText("server.log");
    EXPECT_NE(logged.find("PACKET:0x73 NUM:2 T-BYTES:4\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("] TOTAL: 47 Bytes\n"), std::string::npos) << "each line carries the time stamp";
}

TEST(PacketHelpers, ClientOnlyIdsAndBigEndianFields) {
    // Goes through all 256 ids, so an id wrongly added to the client-only set fails just like a
    // missing one. An int counter is needed, since a uint8_t would wrap before reaching 256.
    for (int id = 0; id < 256; ++id) {
        const bool expected = id <= 0x0F || (id >= 0x16 && id <= 0x19) || (id >= 0x3F && id <= 0x4D) ||
                              id == 0x26 || id == 0x2B || id == 0x34 || id == 0x5D || id == 0x67 ||
                              id == 0x68 || id == 0x69 || id == 0x80 || id == 0x83 || id == 0x8B ||
                              id == 0x8D || id == 0x8F || id == 0x91 || id == 0xA0 || id == 0xA4 ||
                              id == 0xAC || id == 0xAD;
        EXPECT_EQ(IsClientOnlyPacket(static_cast<uint8_t>(id)), expected) << id;
    }
    uint8_t b[4];
    WriteU32BE(0x40A1B2C3, b);
    // The high byte 0x40 comes first and the low byte 0xC3 last, whatever the byte order of the
    // machine.
    EXPECT_EQ(b[0], 0x40);
    EXPECT_EQ(b[3], 0xC3);
    EXPECT_EQ(ReadU32BE(b), 0x40A1B2C3u);
}

}  // namespace
