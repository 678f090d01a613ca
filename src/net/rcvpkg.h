#pragma once
// Framing of the client byte streams: every connection starts with a 4-byte
// seed, then packet after packet: the id byte, the 16-bit length of
// variable-length packets, the body. A complete packet is copied into the
// slot's `buffer` row and handed to the dispatcher.
#include <cstdint>

#include "core/globalstate.h"

// Receive states.
namespace rstate {
constexpr uint8_t kSeedBegin = 0;
constexpr uint8_t kSeedMore = 1;
constexpr uint8_t kSeedDone = 2;
constexpr uint8_t kPacketBegin = 3;
constexpr uint8_t kIdMore = 4;
constexpr uint8_t kIdDone = 5;
constexpr uint8_t kLengthMore = 6;
constexpr uint8_t kLengthDone = 7;
constexpr uint8_t kBodyMore = 8;
constexpr uint8_t kPacketDone = 9;
// A packet longer than the row: its first row of bytes is kept, the rest
// read and thrown away; then it is refused as a whole.
constexpr uint8_t kSkipMore = 10;
constexpr uint8_t kPacketSkipped = 11;
}  // namespace rstate

struct cRecvState {
    PacketRow data;  // the packet being assembled, id at 0
    uint8_t state;
    uint32_t got;     // bytes of the current piece received so far
    uint32_t needed;  // bytes the current piece still needs
    uint32_t offset;  // where the current piece starts in data
    uint8_t id;       // 255 while unknown
    uint32_t length;  // total packet length, 0xFFFF while unknown
    uint8_t ok;       // cleared when the stream is unusable
    uint32_t excess;  // bytes of an over-long packet still to throw away
    int32_t slot;     // stays with the record through compaction

    void Reset(int32_t slotNumber);
    // Everything but the slot number.
    void CopyFrom(const cRecvState& other);
    // One step of the state machine.
    void Advance();
    // Reads the missing bytes of the current piece: bytes read, 0 when the
    // stream is unusable, -1 when nothing can be read now.
    int32_t Receive();
    void CopyPacketTo(uint8_t* destination) const;

    // True while a complete id or length waits to be taken apart: that step
    // may finish a packet (a 1-byte one, or one without body) with no further
    // byte arriving, so the sweep runs it even when the socket is quiet.
    bool HasWorkWithoutInput() const;
};

extern cRecvState receiveRecords[kSlotCount];
// Encrypted bytes land here before they are decrypted into a record; wiped
// after each read.
extern uint8_t decryptScratch[kPacketRowSize];

// The receive sweep, once per main-loop pass. After a connection's packet,
// when no connection came or went, it runs the batch of menu commands that
// packet left pending. It never waits: the pass's one wait came before it.
void checkmsg();
// Adds the sockets of the live connections the sweep reads to the set;
// true when one has a step to take without new bytes (nothing to wait for).
struct cPollSet;
bool AddClientSockets(cPollSet& set);
// Ends the connections whose peers have closed, reading what they sent
// before; returns how many slots were given up.
int32_t EndClosedConnections();
// One receive step for a readable slot.
void Getmsg(int32_t slot);
