#pragma once
// Every server packet is built here and queued in the send buffer of its
// connection: Huffman-coded for game connections, unchanged for login
// connections. Senders call StartPacketConstruction, AddPacketData and
// finishpacket in that order; each call records the sender's file and line so
// that the builder's messages can name them.
#include <cstdint>
#include <source_location>

#include "core/CArray.h"

constexpr uint32_t kBuildCapacity = 34000;
constexpr uint32_t kSendBufferSize = 85000;
constexpr uint32_t kSendSlots = 130;
// Send styles of the PACKETSENDSTYLE setting.
constexpr int32_t kSendUnbuffered = 1;
constexpr int32_t kSendSmartBuffer = 2;
// SMARTBUFFER sends once more than this many bytes or packets wait.
constexpr int32_t kSmartBytes = 1379;
constexpr int32_t kSmartPackets = 55;
// What others' actions bring a connection may wait this long at the end of a
// pass, so that a crowd's moves go out in one send instead of one each.
constexpr uint32_t kGatherMs = 20;

using SendBuffer = CArray<uint8_t, kSendBufferSize>;

class cPacketBuilder {
public:
    cPacketBuilder();

    void StartPacketConstruction(uint8_t id, uint16_t length,
                                 std::source_location where = std::source_location::current());
    void AddPacketData(const void* bytes, uint16_t count,
                       std::source_location where = std::source_location::current());
    void finishpacket(int32_t slot, std::source_location where = std::source_location::current());

    // Codes the first `length` bytes of the build buffer into the slot's send
    // buffer at its write offset: the bytes written, kCompressFailed (no room,
    // or 34000 bytes or more), or 0 for empty input. Counters are not touched.
    uint32_t CompressPacket(int32_t slot, uint32_t length);
    bool oktoFlushBuffer(int32_t slot);
    // Sends what the slot has pending; a partial send keeps the rest queued.
    void FlushSocket(int32_t slot);
    // The flush at the end of a pass: sends when the slot's own request was
    // answered in the pass, or its oldest waiting byte is kGatherMs old.
    void FlushIfDue(int32_t slot);
    // The slot whose packet is being handled (-1: none): what is queued for
    // it meanwhile is its answer.
    int32_t answering = -1;

    // A new connection in the slot: its counters and the construction count start at 0.
    void ResetSlot(int32_t slot);
    // Slot compaction: slots freed+1 .. count-1 move down by one, buffers whole.
    void ShiftSlots(int32_t freed, int32_t count);

    uint32_t remaining;
    uint32_t total;
    uint32_t capacity;
    bool open;
    CArray<uint8_t, kBuildCapacity> build;
    CArray<SendBuffer, kSendSlots> sendBuffers;
    CArray<int32_t, kSendSlots> queued;   // packets since the buffer was last emptied
    CArray<int32_t, kSendSlots> pending;  // bytes written, not yet sent
    CArray<int32_t, kSendSlots> sent;     // start of the pending bytes
    CArray<int32_t, kSendSlots> written;  // end of the data
    CArray<uint32_t, kSendSlots> waitingSince;  // clock when the buffer last stopped being empty
    CArray<uint8_t, kSendSlots> answerQueued;   // an answer to the slot's own request waits
    int32_t callerLine;
    const char* callerFile;

private:
    void SetCaller(const std::source_location& where);
    const char* callerPath_ = nullptr;  // the full name callerFile was cut from
    // A live slot whose socket is open (not closed for a delayed logout or an overflow).
    bool HasSocket(int32_t slot) const;
    void Overflow(int32_t slot);
    // Closes the slot's socket and marks it for the receive sweep to end.
    void CloseSlot(int32_t slot);
};

extern cPacketBuilder packetBuilder;

// Ids that only clients send; the builder refuses them.
bool IsClientOnlyPacket(uint8_t id);

// Traffic statistics, kept for the whole run.
constexpr uint32_t kTrafficStatsSize = 2563;
namespace traffic {
constexpr uint32_t kSentCount = 0;
constexpr uint32_t kSentBefore = 256;
constexpr uint32_t kSentAfter = 512;
constexpr uint32_t kSubSentCount = 768;
constexpr uint32_t kSubSentBefore = 1024;
constexpr uint32_t kSubSentAfter = 1280;
constexpr uint32_t kTotalBefore = 1536;
constexpr uint32_t kTotalAfter = 1537;
constexpr uint32_t kTotalReceived = 1538;
constexpr uint32_t kReceivedCount = 1539;
constexpr uint32_t kReceivedBytes = 1795;
constexpr uint32_t kSubReceivedCount = 2051;
constexpr uint32_t kSubReceivedBytes = 2307;
}  // namespace traffic
extern uint32_t trafficStats[kTrafficStatsSize];

void CountPacketStats(uint8_t id, uint32_t before, uint32_t after, uint8_t subcommand);
// Console, and "server.log" when SERVER_LOG is set.
void DumpTrafficStats();

uint32_t ReadU32BE(const uint8_t* bytes);
void WriteU32BE(uint32_t value, uint8_t* bytes);
