/*
 * Builds one outgoing packet at a time in a shared buffer and queues it in the send buffer of a
 * connection slot. StartPacketConstruction checks the length and opens the packet, AddPacketData
 * fills it, and finishpacket compresses or copies it behind the bytes already waiting. FlushSocket
 * hands those to the socket, either straight from finishpacket or later through FlushIfDue. A
 * refused start leaves the packet closed, so the rest of the sequence drops it without touching a
 * slot. Finished packets are also counted for the report of DumpTrafficStats.
 */
#include "net/packetbuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "net/Network.h"
#include "net/compression.h"
#include "net/packetlengths.h"
#include "platform/sockets.h"
#include "server/serverlog.h"

// One flat array: an offset such as kSentCount selects a table, and the packet id or subcommand
// selects the entry in it.
uint32_t trafficStats[kTrafficStatsSize];

namespace {

const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

}  // namespace

// Bytes 12 34 56 78 (hex) give 0x12345678 on any host. The casts come before the shifts because a
// byte promoted to int could reach the sign bit at << 24.
uint32_t ReadU32BE(const uint8_t* b) {
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

void WriteU32BE(uint32_t value, uint8_t* b) {
    b[0] = static_cast<uint8_t>(value >> 24);
    b[1] = static_cast<uint8_t>(value >> 16);
    b[2] = static_cast<uint8_t>(value >> 8);
    b[3] = static_cast<uint8_t>(value);
}

// StartPacketConstruction refuses these ids even when their length matches the table.
bool IsClientOnlyPacket(uint8_t id) {
    if (id <= 0x0F) return true;
    if (id >= 0x16 && id <= 0x19) return true;
    if (id >= 0x3F && id <= 0x4D) return true;
    switch (id) {
    case 0x26: case 0x2B: case 0x34: case 0x5D: case 0x67: case 0x68: case 0x69:
    case 0x80: case 0x83: case 0x8B: case 0x8D: case 0x8F: case 0x91:
    case 0xA0: case 0xA4: case 0xAC: case 0xAD:
        return true;
    default:
        return false;
    }
}

cPacketBuilder::cPacketBuilder()
    : remaining(0), total(0), capacity(kBuildCapacity), open(false), callerLine(0), callerFile("") {
    for (uint32_t s = 0; s < kSlotCount; ++s) {
        queued[s] = pending[s] = sent[s] = written[s] = 0;
        waitingSince[s] = 0;
        answerQueued[s] = 0;
    }
}

void cPacketBuilder::SetCaller(const std::source_location& where) {
    callerLine = static_cast<int32_t>(where.line());
    // Called for every piece of every packet: the name is cut only when the
    // caller's file changes.
    const char* path = where.file_name();
    // Compares addresses, not text: an equal path stored elsewhere merely costs one more cut.
    if (path != callerPath_) {
        callerPath_ = path;
        callerFile = BaseName(path);
    }
}

void cPacketBuilder::StartPacketConstruction(uint8_t id, uint16_t length, std::source_location where) {
    SetCaller(where);
    // Stays closed until all checks below have passed, so a refused packet ignores its
    // AddPacketData calls.
    open = false;
    uint32_t fixed = PacketLength(id);
    // A fixed-length id must be started with exactly its table length; a variable-length one is
    // checked for its minimum below.
    if (fixed == kUnknownPacket || (fixed != kVariableLength && fixed != length) || IsClientOnlyPacket(id)) {
        LOG('E', "Line:%i file:%s Bad packetnum: 0x%02x length: %04x in StartPacketConstruction\n",
            callerLine, callerFile, id, length);
        return;
    }
    // A variable-length packet cannot be shorter than its own header.
    if (length > capacity || (fixed == kVariableLength && length < 3)) {
        LOG('E', "Line:%i file:%s Bad packetlength: %i packet 0x%02x in StartPacketConstruction\n",
            callerLine, callerFile, length, id);
        return;
    }
    // Bytes are still owed to the previous packet. The count is left alone here, so further starts
    // are refused until finishpacket or ResetSlot clears it.
    if (remaining != 0) {
        LOG('E', "Line:%i file:%s buffer not empty in StartPacketConstruction: %i packet 0x%02x\n",
            callerLine, callerFile, static_cast<int>(remaining), id);
        return;
    }
    uint8_t* b = build.Data();
    b[0] = id;
    total = length;
    if (fixed != kVariableLength) {
        // The id is already in place, so a fixed packet of 7 bytes still needs 6. A variable one
        // also has its two length bytes written, high byte first, and needs 3 less than its
        // length.
        remaining = length - 1u;
    } else {
        b[1] = static_cast<uint8_t>(length >> 8);
        b[2] = static_cast<uint8_t>(length);
        remaining = length - 3u;
    }
    open = true;
}

void cPacketBuilder::AddPacketData(const void* bytes, uint16_t count, std::source_location where) {
    SetCaller(where);
    if (!open) return;
    // Nothing of an oversized piece is copied. Closing the packet makes finishpacket drop it even
    // when remaining is already 0.
    if (count > remaining) {
        LOG('E', "Line:%i file:%s Bad packetlength: %i in packet 0x%02x in AddPacketData\n", callerLine,
            callerFile, count, build[0]);
        open = false;
        return;
    }
    // The write position follows from the two counters: with total 11 and remaining 4, the piece
    // goes to offset 7.
    if (count > 0) memcpy(build.Data() + (total - remaining), bytes, count);
    remaining -= count;
}

void cPacketBuilder::finishpacket(int32_t slot, std::source_location where) {
    SetCaller(where);
    // Tested before open, because an incomplete packet may already be closed and its leftover
    // count must still be cleared for the next start.
    if (remaining != 0) {
        LOG('E', "Line:%i file:%s construction of packet: 0x%02x not finsished in finishpacket\n",
            callerLine, callerFile, build[0]);
        remaining = 0;
        return;
    }
    // Success does not clear open, so a second call, for example with another slot, queues the
    // packet still held in the build buffer.
    if (!open) return;
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) {
        LOG('E', "Line:%i file:%s socket/index confusion in finishpacket :%i\n", callerLine, callerFile,
            slot);
        return;
    }
    if (!HasSocket(slot)) return;
    uint32_t s = static_cast<uint32_t>(slot);

    const uint8_t id = build[0];
    // 0xBF packets are counted per subcommand, taken from byte 4; for other ids the value is
    // unused.
    const uint8_t sub = id == 0xBF ? build[4] : 0;
    uint32_t m;
    if (cryptclient[s]) {
        // The compressed bytes land directly behind written in the send buffer, so only an
        // uncompressed packet needs the memcpy below. They count as queued once pending and
        // written are raised.
        m = CompressPacket(slot, total);
        if (m == 0 || m == kCompressFailed) {
            LOG('E', "Error compressing datastream\n");
            console.Write("Error compressing datastream\n");
            // Only kCompressFailed ends the connection; a result of 0 just drops this packet.
            if (m == kCompressFailed) Overflow(slot);
            return;
        }
        CountPacketStats(id, total, m, sub);
    } else {
        CountPacketStats(id, total, total, sub);
        m = total;
    }
    // Measured from written, not pending: the room of bytes already sent is not reused until the
    // buffer is emptied and rewound. With written 1000 and sent 900, the next packet still starts
    // at 1000.
    if (static_cast<uint32_t>(written[s]) + m > kSendBufferSize) {
        Overflow(slot);
        return;
    }
    if (!cryptclient[s]) memcpy(sendBuffers[s].Data() + written[s], build.Data(), m);
    // Must come before pending grows: the gather time of FlushIfDue runs from the moment an empty
    // buffer first gets bytes.
    if (pending[s] == 0) waitingSince[s] = GetClock();
    // A packet for the slot being answered is marked so that FlushIfDue does not hold it back.
    if (slot == answering) answerQueued[s] = 1;
    pending[s] += static_cast<int32_t>(m);
    written[s] += static_cast<int32_t>(m);
    queued[s] += 1;
    if (oktoFlushBuffer(slot)) FlushSocket(slot);
}

bool cPacketBuilder::HasSocket(int32_t slot) const {
    // A slot at or above the live ones holds stale copies of a connection that
    // moved down: its handle and queued bytes are that connection's, and must
    // not go out a second time (nor be closed behind its back).
    if (slot >= now) return false;
    const int32_t sock = client[static_cast<uint32_t>(slot)];
    // These two values are markers in place of a handle and must not reach the socket calls.
    return sock != kDelayedLogoutSocket && sock != kOverflowSocket;
}

void cPacketBuilder::Overflow(int32_t slot) {
    LOG('E', "error: send buffer overflow, disconnecting client\n");
    console.Write("error: send buffer overflow, disconnecting client\n");
    CloseSlot(slot);
}

void cPacketBuilder::CloseSlot(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    const int32_t sock = client[s];
    // Removed from the list before closing, since the system may give the same handle number to a
    // new connection once it is closed.
    connectionList.Remove(sock);
    CloseSocket(sock);
    // The slot itself is not freed here. The marker makes HasSocket refuse it, so later packets
    // and flushes for it do nothing.
    client[s] = kOverflowSocket;
}

uint32_t cPacketBuilder::CompressPacket(int32_t slot, uint32_t length) {
    uint32_t s = static_cast<uint32_t>(slot);
    // Compression may not enter the last 16 bytes of the send buffer. A write position already
    // past that mark is a failure, which finishpacket turns into a disconnect.
    const uint32_t limit = kSendBufferSize - 16;
    if (length >= kBuildCapacity) return kCompressFailed;
    int32_t at = written[s];
    if (at < 0 || static_cast<uint32_t>(at) > limit) return kCompressFailed;
    if (length == 0) return 0;
    return HuffmanCompress(build.Data(), length, sendBuffers[s].Data(), static_cast<uint32_t>(at), limit);
}

bool cPacketBuilder::oktoFlushBuffer(int32_t slot) {
    // Under any other style each packet is flushed as soon as it is finished.
    if (srvParms.PACKETSENDSTYLE != kSendSmartBuffer) return true;
    uint32_t s = static_cast<uint32_t>(slot);
    // finishpacket has just raised both counters, so such values mean broken bookkeeping.
    // Answering true lets FlushSocket rewind a slot whose pending is negative.
    if (queued[s] < 1 || pending[s] < 0) {
        LOG('E', "error in oktoFlushBuffer, buffr-size:%i, #packets:%i\n", pending[s], queued[s]);
        return true;
    }
    // Either limit alone triggers the flush, and both must be exceeded: exactly kSmartPackets
    // packets still wait.
    if (pending[s] > kSmartBytes) return true;
    return queued[s] > kSmartPackets;
}

void cPacketBuilder::FlushSocket(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    uint32_t s = static_cast<uint32_t>(slot);
    if (queued[s] == 0 || !HasSocket(slot)) return;
    int32_t sock = client[s];
    // Packets are counted but no bytes are left, so the slot is rewound instead of sending
    // nothing.
    if (pending[s] <= 0) {
        queued[s] = pending[s] = sent[s] = written[s] = 0;
        return;
    }
    int64_t n = SendBytes(sock, sendBuffers[s].Data() + sent[s], static_cast<size_t>(pending[s]));
    if (n > 0) {
        // The socket may take only part: of 500 pending bytes with 300 taken, sent moves on by 300
        // and 200 stay pending. queued keeps its value then, so that a later flush does not skip
        // the slot.
        pending[s] -= static_cast<int32_t>(n);
        sent[s] += static_cast<int32_t>(n);
        if (pending[s] == 0) written[s] = sent[s] = queued[s] = 0;
        return;
    }
    if (n < 0) {
        // Fetched before ClearSocketError, as the tests and the message below need the code.
        const int32_t error = LastSocketError();
        ClearSocketError();
        // The socket is full for now or the call was interrupted; the counters are unchanged, so
        // the next flush retries the same bytes.
        if (IsWouldBlock(error) || error == EINTR) return;
        // The peer is gone (broken pipe, reset): the connection ends now, as
        // a disconnect, instead of failing and logging on every later pass.
        ConsolePrintf(console, "Socket Send Error %s errnum:%i\n", SocketErrorText(error).c_str(), error);
        CloseSlot(slot);
    }
}

void cPacketBuilder::FlushIfDue(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    if (queued[s] == 0) return;
    // Small packets gather for kGatherMs unless an answer is among them. A partial send leaves
    // waitingSince alone, so the rest is due again without a new wait.
    if (!answerQueued[s] && GetClock() - waitingSince[s] < kGatherMs) return;
    answerQueued[s] = 0;
    FlushSocket(slot);
}

void cPacketBuilder::ResetSlot(int32_t slot) {
    uint32_t s = static_cast<uint32_t>(slot);
    queued[s] = pending[s] = sent[s] = written[s] = 0;
    answerQueued[s] = 0;
    // This count belongs to the shared build buffer, not the slot; left over, it would make the
    // next StartPacketConstruction refuse.
    remaining = 0;
}

void cPacketBuilder::ShiftSlots(int32_t freed, int32_t count) {
    if (freed < 0) return;
    // Runs upwards so that each slot is read before it is overwritten.
    for (int32_t k = freed; k + 1 < count && k + 1 < static_cast<int32_t>(kSendSlots); ++k) {
        uint32_t t = static_cast<uint32_t>(k);
        queued[t] = queued[t + 1];
        pending[t] = pending[t + 1];
        sent[t] = sent[t + 1];
        written[t] = written[t + 1];
        waitingSince[t] = waitingSince[t + 1];
        answerQueued[t] = answerQueued[t + 1];
        // The whole buffer moves because sent and written are offsets into it and were copied
        // unchanged.
        memcpy(sendBuffers[t].Data(), sendBuffers[t + 1].Data(), kSendBufferSize);
    }
}

void CountPacketStats(uint8_t id, uint32_t before, uint32_t after, uint8_t subcommand) {
    using namespace traffic;
    trafficStats[kSentCount + id] += 1;
    // 0xBF raises its own packet count above, but its bytes go only to the subcommand tables. The
    // totals below include both kinds.
    if (id == 0xBF) {
        trafficStats[kSubSentCount + subcommand] += 1;
        trafficStats[kSubSentBefore + subcommand] += before;
        trafficStats[kSubSentAfter + subcommand] += after;
    } else {
        trafficStats[kSentBefore + id] += before;
        trafficStats[kSentAfter + id] += after;
    }
    trafficStats[kTotalBefore] += before;
    trafficStats[kTotalAfter] += after;
}

namespace {

void StatsLine(const char* text) {
    console.Write(text);
    if (srvParms.SERVER_LOG) LogToFile(text, "server.log");
}

int I(uint32_t index) { return static_cast<int>(trafficStats[index]); }

}  // namespace

void DumpTrafficStats() {
    using namespace traffic;
    char line[160];
    StatsLine("\n============ Accumulated Server Traffic ==========\n");
    snprintf(line, sizeof line, "DOWNSTREAM: %i Bytes (%i Bytes uncompressed)\n", I(kTotalAfter), I(kTotalBefore));
    StatsLine(line);
    snprintf(line, sizeof line, "UPSTREAM:   %i Bytes\n", I(kTotalReceived));
    StatsLine(line);
    snprintf(line, sizeof line, "TOTAL: %i Bytes\n",
             static_cast<int>(trafficStats[kTotalAfter] + trafficStats[kTotalReceived]));
    StatsLine(line);
    StatsLine("\n====================================================\n\n");
    // The totals above are printed regardless; only the tables per packet depend on the setting.
    if (!srvParms.PACKETSTATS) return;

    StatsLine("\n\nPACKET STATISTICS DOWNSTREAM:\n");
    for (uint32_t id = 0; id < 256; ++id) {
        if (trafficStats[kSentCount + id] == 0) continue;
        // One row per subcommand replaces the 0xBF row, whose own byte counters CountPacketStats
        // leaves untouched.
        if (id == 0xBF) {
            for (uint32_t sub = 0; sub < 256; ++sub) {
                if (trafficStats[kSubSentCount + sub] == 0) continue;
                snprintf(line, sizeof line, "PACKET:0xBF SUB:%02x NUM:%i T-BYTES:%i (uncompressed:%i) \n", sub,
                         I(kSubSentCount + sub), I(kSubSentAfter + sub), I(kSubSentBefore + sub));
                StatsLine(line);
            }
            continue;
        }
        snprintf(line, sizeof line, "PACKET:0x%02x NUM:%i T-BYTES:%i (uncompressed:%i) \n", id,
                 I(kSentCount + id), I(kSentAfter + id), I(kSentBefore + id));
        StatsLine(line);
    }
    StatsLine("\n\nPACKET STATISTICS UPSTREAM:\n");
    // Same walk over the received tables, with a single byte figure per row.
    for (uint32_t id = 0; id < 256; ++id) {
        if (trafficStats[kReceivedCount + id] == 0) continue;
        if (id == 0xBF) {
            for (uint32_t sub = 0; sub < 256; ++sub) {
                if (trafficStats[kSubReceivedCount + sub] == 0) continue;
                snprintf(line, sizeof line, "PACKET:0xBF SUB:%02x NUM:%i T-BYTES:%i\n", sub,
                         I(kSubReceivedCount + sub), I(kSubReceivedBytes + sub));
                StatsLine(line);
            }
            continue;
        }
        snprintf(line, sizeof line, "PACKET:0x%02x NUM:%i T-BYTES:%i\n", id, I(kReceivedCount + id),
                 I(kReceivedBytes + id));
        StatsLine(line);
    }
    StatsLine("\n");
}
