#pragma once
// The route of every client packet: per id the handler, the connection
// phases it is accepted in and the least length it must have. Handlers read
// the packet from the slot's `buffer` row. Ids without a handler are ignored.
#include <cstdint>

using PacketHandler = void (*)(int32_t slot);

// Connection phases.
constexpr uint8_t kPhaseLogin = 0x01;   // no character chosen, not a game connection with an account
constexpr uint8_t kPhaseSelect = 0x02;  // game connection with an account, no character in the world
constexpr uint8_t kPhaseWorld = 0x04;   // a character in the world
constexpr uint8_t kPhaseAll = kPhaseLogin | kPhaseSelect | kPhaseWorld;

struct cPacketRoute {
    PacketHandler handler = nullptr;
    uint8_t phases = 0;
    uint16_t minLength = 0;
    // Answers a packet longer than the receive row, which is never handled:
    // the row holds its head. None: it is only dropped.
    PacketHandler tooLong = nullptr;
};

// Filled with the server's routes at start; a later part replaces its
// entry with its own handler (and tests with theirs).
extern cPacketRoute packetRoutes[256];
// Puts every route back to the server's own.
void ResetPacketRoutes();

// The phase the slot is in, one of the kPhase bits (0: none, as for a slot
// marked playing whose character does not resolve).
uint8_t SlotPhase(int32_t slot);
// Drops a packet: the standard-output line for a game connection without a
// character, a warning once per connection, never the packet bytes.
void DropPacket(int32_t slot, uint8_t id, const char* why);
// A packet longer than the receive row, read past and thrown away: dropped
// with a warning, and answered by its route's refusal in its phase.
void RefuseOverlongPacket(int32_t slot, uint8_t id, uint32_t length);
// The total length of the packet in the slot's row: the table's length, or
// bytes 1..2 for a variable-length id.
uint32_t ReceivedLength(int32_t slot, uint8_t id);

class cCharacter;
// The character's silence counts from now: its inactivity deadline is the
// configured timeout ahead (held within the clock's half window).
void RestartInactivity(cCharacter* ch);

// The handler that stands for a part not built yet: logs id and slot at 'M'.
void PacketNotAvailable(int32_t slot);
