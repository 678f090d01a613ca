/*
 * Checks that closing a connection keeps the per-connection arrays dense: the slots above the
 * closed one each move down by one with their state, and `now` drops by one. Fill() writes
 * recognisable values into a slot, Disconnect() triggers the move, and ExpectFilled() looks for
 * the same values in the slot below. Socket handles are noted before the disconnect, since
 * `client[]` moves too. Further tests cover a packet received half before and half after the move,
 * a new connection in the vacated top slot, and slots that must be refused.
 */
#include "net/net_fixture.h"

namespace {

std::string Tag(char letter, int32_t n) {
    // Room for the letter, a sign, ten digits and the terminator, 13 bytes at most.
    char text[16];
    snprintf(text, sizeof text, "%c%d", letter, n);
    return text;
}

// Gives every per-connection entry of a slot a value derived from `base`.
void Fill(int32_t slot, int32_t base) {
    const uint32_t s = static_cast<uint32_t>(slot);
    // Each numeric field gets its own offset from `base`, so a value copied into the wrong array
    // shows up as well as one from the wrong slot. With base 31, `acctno` is 43 and `currchar` is
    // 44.
    runebookg[s] = 0x40000000 + base;
    Antimacro[s] = {static_cast<uint32_t>(base + 1), Tag('Q', base), static_cast<uint32_t>(base + 2),
                    Tag('R', base)};
    LASTRECEIVETME[s] = static_cast<uint32_t>(base + 3);
    LSD[s] = 1;
    DRAGGED[s] = 1;
    EVILDRAGG[s] = 1;
    firstpacket[s] = 1;
    // The remainder keeps the value inside an int8_t for larger bases; 57 stays 57.
    FBERRCNT[s] = static_cast<int8_t>(base % 100);
    priv3a[s] = base + 4;
    priv3b[s] = base + 5;
    priv3c[s] = base + 6;
    priv3d[s] = base + 7;
    priv3e[s] = base + 8;
    priv3f[s] = base + 9;
    priv3g[s] = base + 10;
    // One flat array serves all slots: slot s owns the `kWhoListPerSlot` entries from s *
    // kWhoListPerSlot, so a move has to copy a whole block, not one element.
    for (uint32_t i = 0; i < kWhoListPerSlot; ++i) whomenudata[s * kWhoListPerSlot + i] = base * 100 + static_cast<int32_t>(i);
    whoListCount[s] = static_cast<int32_t>(kWhoListPerSlot);
    walksequence[s] = static_cast<int16_t>(base + 11);
    acctno[s] = base + 12;
    currchar[s] = base + 13;
    itemmake[s] = ItemMakeState{base, base + 1, base + 2, base + 3, base + 4, static_cast<uint16_t>(base + 5),
                                base + 6, static_cast<uint16_t>(base + 7), static_cast<uint16_t>(base + 8),
                                static_cast<uint16_t>(base + 9), static_cast<uint16_t>(base + 10), base + 11,
                                base + 12, base + 13};
    tempint[s] = base + 14;
    SetAddIdSerial(slot, 0x40000000 + base + 15);
    addid5[s] = static_cast<uint8_t>(base + 16);
    dyeall[s] = 1;
    addx[s] = base + 17;
    addy[s] = base + 18;
    addx2[s] = base + 19;
    addy2[s] = base + 20;
    // Negative, so that a copy which loses the sign is noticed.
    addz2[s] = static_cast<int8_t>(-(base % 100));
    addmitem[s] = base + 21;
    perm[s] = 1;
    cryptclient[s] = 1;
    clickx[s] = base + 22;
    clicky[s] = base + 23;
    currenspelltype[s] = base % 3;
    targetok[s] = 1;
    clietndimension[s] = 3;
    noweather[s] = 0;
    std::string text(100, static_cast<char>('a' + base % 26));
    StoreCommandText(slot, text.c_str());
    // Mid-packet receive state and a half-sent buffer.
    cRecvState& r = receiveRecords[s];
    // A packet body in progress. `slot` is deliberately not written, as ExpectFilled() checks that
    // it survives the move.
    r.state = rstate::kBodyMore;
    r.got = static_cast<uint32_t>(base % 50);
    r.needed = 7;
    r.offset = 3;
    r.id = 0xAD;
    r.length = 60;
    r.ok = 1;
    r.data[5] = static_cast<uint8_t>(base);
    // These counts describe no real data in the send buffer, so the tests set `queued` and
    // `pending` of the connected slots back to 0 before they end.
    packetBuilder.queued[s] = base + 24;
    packetBuilder.pending[s] = base + 25;
    packetBuilder.sent[s] = base + 26;
    packetBuilder.written[s] = base + 27;
    // An index far into the buffer, so a copy that moves only its beginning fails.
    packetBuilder.sendBuffers[s][84999] = static_cast<uint8_t>(base);
}

// The socket is passed in because Fill() leaves `client[]` alone; it holds the handle that
// Connect() stored.
void ExpectFilled(int32_t slot, int32_t base, int32_t socket) {
    SCOPED_TRACE("slot " + std::to_string(slot) + " base " + std::to_string(base));
    const uint32_t s = static_cast<uint32_t>(slot);
    EXPECT_EQ(client[s], socket);
    EXPECT_EQ(runebookg[s], 0x40000000 + base);
    EXPECT_EQ(Antimacro[s].queryTime, static_cast<uint32_t>(base + 1));
    EXPECT_EQ(Antimacro[s].expectedText, Tag('Q', base));
    EXPECT_EQ(Antimacro[s].replyTime, static_cast<uint32_t>(base + 2));
    EXPECT_EQ(Antimacro[s].replyText, Tag('R', base));
    EXPECT_EQ(LASTRECEIVETME[s], static_cast<uint32_t>(base + 3));
    // Fill() set each of the four flags to 1, so any one lost brings the sum below 4.
    EXPECT_EQ(LSD[s] + DRAGGED[s] + EVILDRAGG[s] + firstpacket[s], 4);
    EXPECT_EQ(FBERRCNT[s], static_cast<int8_t>(base % 100));
    EXPECT_EQ(priv3a[s], base + 4);
    EXPECT_EQ(priv3b[s], base + 5);
    EXPECT_EQ(priv3c[s], base + 6);
    EXPECT_EQ(priv3d[s], base + 7);
    EXPECT_EQ(priv3e[s], base + 8);
    EXPECT_EQ(priv3f[s], base + 9);
    EXPECT_EQ(priv3g[s], base + 10);
    EXPECT_EQ(whoListCount[s], static_cast<int32_t>(kWhoListPerSlot));
    // ASSERT ends this helper at the first wrong entry, which avoids a failure for each further
    // one, but the calling test goes on.
    for (uint32_t i = 0; i < kWhoListPerSlot; ++i)
        ASSERT_EQ(whomenudata[s * kWhoListPerSlot + i], base * 100 + static_cast<int32_t>(i)) << i;
    EXPECT_EQ(walksequence[s], base + 11);
    EXPECT_EQ(acctno[s], base + 12);
    EXPECT_EQ(currchar[s], base + 13);
    const ItemMakeState& m = itemmake[s];
    EXPECT_EQ(m.materialCount, base);
    EXPECT_EQ(m.madeColour, base + 5);
    EXPECT_EQ(m.madeColourFlag, base + 6);
    EXPECT_EQ(m.secondMaterialColour, base + 10);
    EXPECT_EQ(m.itemNumber, base + 13);
    EXPECT_EQ(tempint[s], base + 14);
    EXPECT_EQ(GetAddIdSerial(slot), 0x40000000 + base + 15);
    EXPECT_EQ(addid5[s], base + 16);
    EXPECT_EQ(dyeall[s], 1);
    EXPECT_EQ(addx[s], base + 17);
    EXPECT_EQ(addy[s], base + 18);
    EXPECT_EQ(addx2[s], base + 19);
    EXPECT_EQ(addy2[s], base + 20);
    EXPECT_EQ(addz2[s], static_cast<int8_t>(-(base % 100)));
    EXPECT_EQ(addmitem[s], base + 21);
    EXPECT_EQ(perm[s] + cryptclient[s] + targetok[s], 3);
    EXPECT_EQ(clickx[s], base + 22);
    EXPECT_EQ(clicky[s], base + 23);
    EXPECT_EQ(currenspelltype[s], base % 3);
    EXPECT_EQ(clietndimension[s], 3);
    EXPECT_EQ(noweather[s], 0);
    EXPECT_EQ(std::string(commandtext[s]), std::string(100, static_cast<char>('a' + base % 26)));
    const cRecvState& r = receiveRecords[s];
    EXPECT_EQ(r.state, rstate::kBodyMore);
    EXPECT_EQ(r.got, static_cast<uint32_t>(base % 50));
    EXPECT_EQ(r.needed, 7u);
    EXPECT_EQ(r.offset, 3u);
    EXPECT_EQ(r.id, 0xAD);
    EXPECT_EQ(r.length, 60u);
    EXPECT_EQ(r.data[5], static_cast<uint8_t>(base));
    // Copying the whole record from slot 1 to slot 0 would leave 1 here.
    EXPECT_EQ(r.slot, slot) << "a record keeps its own slot number";
    EXPECT_EQ(packetBuilder.queued[s], base + 24);
    EXPECT_EQ(packetBuilder.pending[s], base + 25);
    EXPECT_EQ(packetBuilder.sent[s], base + 26);
    EXPECT_EQ(packetBuilder.written[s], base + 27);
    EXPECT_EQ(packetBuilder.sendBuffers[s][84999], static_cast<uint8_t>(base));
}

using CompactionTest = NetTest;

TEST_F(CompactionTest, SlotZeroLeavesAndTheOthersMoveDownWithAllTheirState) {
    // Has to exist before the disconnect, whose console line is checked at the end.
    ConsoleCapture con;
    size_t p0, p1, p2;
    Connect(&p0);
    Connect(&p1);
    Connect(&p2);
    // After the move `client[0]` holds what was `sock1`, so the handles can't be read later.
    const int32_t sock0 = client[0], sock1 = client[1], sock2 = client[2];
    // Slot 0 is left unfilled since its state is to be overwritten: base 31 should arrive in slot
    // 0 and base 57 in slot 1.
    Fill(1, 31);
    Fill(2, 57);
    buffer[0][7] = 0xA0;
    buffer[1][7] = 0xA1;
    buffer[2][7] = 0xA2;

    ASSERT_TRUE(Network->Disconnect(0, true));

    EXPECT_EQ(now, 2);
    ExpectFilled(0, 31, sock1);
    ExpectFilled(1, 57, sock2);
    // The old top slot keeps its entries until a connection is accepted into it.
    EXPECT_EQ(client[2], sock2);
    EXPECT_EQ(acctno[2], 57 + 12);
    // Packet rows are refilled for every packet, so they stay where they are.
    EXPECT_EQ(buffer[0][7], 0xA0);
    EXPECT_EQ(buffer[1][7], 0xA1);
    // The connection list is searched by socket handle, so a change of slot must not affect the
    // two that stay.
    EXPECT_EQ(connectionList.Find(sock0), nullptr);
    EXPECT_NE(connectionList.Find(sock1), nullptr);
    EXPECT_TRUE(PeerSeesEnd(p0));
    EXPECT_NE(con.Text().find("Orvalde: Client 0 disconnected. [Total:2] sock:" + std::to_string(sock0)),
              std::string::npos);
    // Without this, slots 1 and 2 would both name `sock2`.
    client[2] = kOverflowSocket;  // stale copy of slot 1's handle
    for (uint32_t s = 0; s < 2; ++s) packetBuilder.queued[s] = packetBuilder.pending[s] = 0;
}

TEST_F(CompactionTest, MovedConnectionGoesOnWithItsPartlyReceivedPacket) {
    size_t p0, p1;
    int32_t s0 = Connect(&p0);
    int32_t s1 = Connect(&p1);
    PastLogin(s0, p0);
    PastLogin(s1, p1);
    // Bytes 1 and 2 give the total length, 8. The first write carries five bytes and the second
    // the last three.
    const Bytes packet = {0xAD, 0x00, 0x08, 1, 2, 3, 4, 5};
    Write(p1, Bytes(packet.begin(), packet.begin() + 5));
    Pump(s1, 3);
    // Five of eight bytes have arrived, so the receive record is in mid-packet when the slot
    // changes.
    ASSERT_TRUE(dispatched_.empty());
    ASSERT_TRUE(Network->Disconnect(s0, true));
    Write(p1, Bytes(packet.begin() + 5, packet.end()));
    // The peer end is still `p1`, but the server now knows the connection as slot 0.
    Pump(0, 3);
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].slot, 0);
    EXPECT_EQ(dispatched_[0].bytes, packet);
}

TEST_F(CompactionTest, LastSlotLeavingMovesNothing) {
    size_t p0, p1;
    Connect(&p0);
    Connect(&p1);
    Fill(0, 11);
    Fill(1, 12);
    const int32_t sock0 = client[0];
    const int32_t sock1 = client[1];
    // Slot 1 is the top one of two, so there is nothing above it to bring down.
    ASSERT_TRUE(Network->Disconnect(1, true));
    EXPECT_EQ(now, 1);
    ExpectFilled(0, 11, sock0);
    EXPECT_EQ(client[1], sock1) << "the given-up slot keeps its stale entries";
    packetBuilder.queued[0] = packetBuilder.pending[0] = 0;
}

TEST_F(CompactionTest, NewConnectionInTheOldTopSlotStartsFresh) {
    size_t p0, p1, p2;
    Connect(&p0);
    Connect(&p1);
    Fill(1, 44);
    // The move leaves base 44 in both slots, so slot 1 is full of old values when the next
    // connection gets it.
    ASSERT_TRUE(Network->Disconnect(0, true));
    ASSERT_EQ(now, 1);
    int32_t s = Connect(&p2);
    ASSERT_EQ(s, 1);
    EXPECT_EQ(acctno[1], -1);
    EXPECT_EQ(currchar[1], -1);
    EXPECT_EQ(runebookg[1], -1);
    EXPECT_EQ(walksequence[1], -1);
    EXPECT_EQ(clietndimension[1], 2);
    EXPECT_EQ(noweather[1], 1);
    EXPECT_EQ(FBERRCNT[1], 44) << "the drop count stays with the slot";
    EXPECT_EQ(itemmake[1].materialCount, 0);
    EXPECT_EQ(whomenudata[1 * kWhoListPerSlot], 0);
    // The last entry of slot 1's block; together with the first it shows that the reset covers
    // both ends.
    EXPECT_EQ(whomenudata[2 * kWhoListPerSlot - 1], 0);
    EXPECT_EQ(whoListCount[1], 0);
    EXPECT_EQ(commandtext[1][0], 0);
    EXPECT_EQ(receiveRecords[1].state, rstate::kSeedBegin);
    EXPECT_EQ(receiveRecords[1].ok, 1);
    // Together with the length below, these are the start values of a record that has not yet read
    // a packet header.
    EXPECT_EQ(receiveRecords[1].id, 255);
    EXPECT_EQ(receiveRecords[1].length, 0xFFFFu);
    EXPECT_EQ(receiveRecords[1].data[5], 0);
    EXPECT_EQ(packetBuilder.queued[1] | packetBuilder.pending[1] | packetBuilder.sent[1] | packetBuilder.written[1], 0);
    // Before the new connection, slot 1 still held a copy of slot 0's handle.
    EXPECT_NE(client[1], client[0]);
    packetBuilder.queued[0] = packetBuilder.pending[0] = 0;
}

TEST_F(CompactionTest, BadSlotsAreNotCompacted) {
    size_t p0, p1;
    Connect(&p0);
    Connect(&p1);
    // With two connections the valid slots are 0 and 1, so 2 is the nearest bad one above. The
    // call answers with the unchanged count, 2.
    for (int32_t bad : {-1, 2, 128, 131, 5000}) {
        // Cleared on each pass so that every bad slot has to log its own line.
        lines_.clear();
        EXPECT_EQ(shufflenowarrays(bad), 2) << bad;
        EXPECT_TRUE(Logged('E', "Hilbert-Space oddity in shufflenowarrays")) << bad;
    }
    EXPECT_EQ(now, 2);
}

TEST_F(CompactionTest, DisconnectRefusals) {
    size_t p0;
    Connect(&p0);
    const int32_t sock = client[0];
    // This marker in place of a handle means the client has already logged out, so a second
    // disconnect must leave the count alone.
    client[0] = kDelayedLogoutSocket;
    EXPECT_FALSE(Network->Disconnect(0, true));
    EXPECT_TRUE(Logged('E', "error: client already logged out"));
    EXPECT_EQ(now, 1);
    client[0] = sock;

    lines_.clear();
    // Slot 1 equals `now`, one past the last connection.
    EXPECT_FALSE(Network->Disconnect(1, true));
    EXPECT_TRUE(Logged('E', "disconnect of slot 1, which is not connected"));
    EXPECT_EQ(now, 1);

    lines_.clear();
    // A count beyond the arrays can't be used to compact, so the disconnect is refused and the
    // count is reset to 0.
    now = 129;
    EXPECT_FALSE(Network->Disconnect(0, true));
    EXPECT_TRUE(Logged('E', "error in now-management, this will kick all players from server!"));
    EXPECT_EQ(now, 0);
    // The connection in slot 0 is still open, so the count is put back to include it.
    now = 1;
}

}  // namespace
