#include "net/rcvpkg.h"

#include <sodium.h>

#include <cstring>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/log.h"
#include "core/typedsecret.h"
#include "interact/menus.h"
#include "net/Network.h"
#include "net/dispatch.h"
#include "net/logincrypt.h"
#include "net/packetbuilder.h"
#include "net/packetlengths.h"
#include "platform/sockets.h"

namespace {

// The password field of the logins 0x80 and 0x91.
constexpr uint32_t kLoginPasswordField = 30;

// The thrown-away part of an over-long packet.
uint8_t skipScratch[kPacketRowSize];

bool DecryptionOn() { return loginCrypt != nullptr && loginCrypt->IsOn(); }

}  // namespace

uint8_t decryptScratch[kPacketRowSize];

void cRecvState::Reset(int32_t slotNumber) {
    state = rstate::kSeedBegin;
    got = 0;
    needed = 0;
    offset = 0;
    ok = 1;
    excess = 0;
    slot = slotNumber;
    length = 0xFFFF;
    id = 255;
    memset(data.Data(), 0, kPacketRowSize);
}

void cRecvState::CopyFrom(const cRecvState& other) {
    state = other.state;
    got = other.got;
    needed = other.needed;
    offset = other.offset;
    id = other.id;
    length = other.length;
    ok = other.ok;
    excess = other.excess;
    memcpy(data.Data(), other.data.Data(), kPacketRowSize);
}

void cRecvState::CopyPacketTo(uint8_t* destination) const {
    uint32_t n = length <= kPacketRowSize ? length : kPacketRowSize;
    memcpy(destination, data.Data(), n);
}

bool cRecvState::HasWorkWithoutInput() const {
    return ok && (state == rstate::kIdDone || state == rstate::kLengthDone);
}

int32_t cRecvState::Receive() {
    const uint32_t s = static_cast<uint32_t>(slot);
    const int32_t sock = client[s];
    if (sock == kDelayedLogoutSocket) {
        LOG('E', "client already logged out\n");
        return -1;
    }
    const bool skipping = state == rstate::kSkipMore;
    // The piece must end inside the record's row.
    if (!skipping && (needed > kPacketRowSize || offset + got + needed > kPacketRowSize)) {
        LOG('E', "client received too much data at once, disconnecting it");
        return 0;
    }
    // Thrown-away bytes still pass the decryption, or the key stream would
    // run behind the client's.
    uint8_t* target = skipping ? skipScratch : data.Data() + offset + got;
    const uint32_t wanted = skipping ? (excess < kPacketRowSize ? excess : kPacketRowSize) : needed;
    int64_t n;
    if (DecryptionOn() && cryptclient[s] == 0 && state > rstate::kSeedDone) {
        n = ReceiveBytes(sock, decryptScratch, wanted, false);
        if (n == 0) return 0;
        if (n == 1 && decryptScratch[0] == 0x91 && (state == rstate::kPacketBegin || state == rstate::kIdMore) &&
            firstpacket[s]) {
            // A game login comes unencrypted and carries the relay key.
            uint8_t key[4];
            int64_t waiting = ReceiveBytes(sock, key, 4, true);
            if (waiting < 4 || ReadU32BE(key) == RelayKey) {
                cryptclient[s] = 1;
                firstpacket[s] = 0;
                *target = 0x91;
                decryptScratch[0] = 0;
                got += 1;
                needed -= 1;
                LASTRECEIVETME[s] = servertime + kReceiveIdleMs;
                return 1;
            }
        }
        if (n > 0) {
            loginCrypt->Decrypt(slot, decryptScratch, target, static_cast<uint32_t>(n));
            // The cipher is weak: the encrypted copy of a typed password
            // would give it away as well as the clear one.
            sodium_memzero(decryptScratch, static_cast<size_t>(n));
        }
    } else {
        n = ReceiveBytes(sock, target, wanted, false);
        if (n == 0) return 0;
    }
    if (n > 0) {
        if (skipping) {
            excess -= static_cast<uint32_t>(n);
        } else {
            needed -= static_cast<uint32_t>(n);
            got += static_cast<uint32_t>(n);
        }
        LASTRECEIVETME[s] = servertime + kReceiveIdleMs;
        return static_cast<int32_t>(n);
    }
    int32_t error = LastSocketError();
    if (IsWouldBlock(error)) return -1;
    ConsolePrintf(console, "Socket Recv Error %s cnt:%i enum:%i sock:%i\n", SocketErrorText(error).c_str(),
                  static_cast<int>(n), error, sock);
    return 0;
}

void cRecvState::Advance() {
    if (state == rstate::kSeedDone || state == rstate::kPacketDone || state == rstate::kPacketSkipped)
        state = rstate::kPacketBegin;
    const uint32_t s = static_cast<uint32_t>(slot);
    auto receive = [this]() {
        if (Receive() == 0) ok = 0;
    };
    // The row holds the packet, or as much of it as fits.
    auto bodyDone = [this]() { return excess > 0 ? rstate::kSkipMore : rstate::kPacketDone; };
    switch (state) {
    case rstate::kSeedBegin:
        needed = 4;
        got = 0;
        offset = 0;
        ok = 1;
        receive();
        state = needed == 0 ? rstate::kSeedDone : rstate::kSeedMore;
        break;
    case rstate::kSeedMore:
        receive();
        if (needed == 0) state = rstate::kSeedDone;
        break;
    case rstate::kPacketBegin:
        id = 255;
        length = 0xFFFF;
        needed = 1;
        got = 0;
        offset = 0;
        ok = 1;
        excess = 0;
        receive();
        state = needed == 0 ? rstate::kIdDone : rstate::kIdMore;
        break;
    case rstate::kIdMore:
        receive();
        if (needed == 0) state = rstate::kIdDone;
        break;
    case rstate::kIdDone: {
        id = data[0];
        length = PacketLength(id);
        if (length == kUnknownPacket) {
            ConsolePrintf(console, "received unknown packet %02x from player\n", id);
            ok = 0;
            break;
        }
        if (firstpacket[s] && id != 0x80 && id != 0x91) {
            ConsolePrintf(console, "wrong login packet %02x %i from player (NO UO_RICE used)\n", id,
                          firstpacket[s]);
            ok = 0;
            break;
        }
        if (length == 1) {
            state = rstate::kPacketDone;
        } else if (length != kVariableLength) {
            offset = 1;
            got = 0;
            needed = length - 1;
            receive();
            state = needed == 0 ? rstate::kPacketDone : rstate::kBodyMore;
        } else {
            needed = 2;
            got = 0;
            offset = 1;
            receive();
            state = needed == 0 ? rstate::kLengthDone : rstate::kLengthMore;
        }
        break;
    }
    case rstate::kLengthMore:
        receive();
        if (needed == 0) state = rstate::kLengthDone;
        break;
    case rstate::kLengthDone: {
        // The client's length field is unsigned.
        const uint32_t declared = (static_cast<uint32_t>(data[1]) << 8) | data[2];
        // A length shorter than the header breaks the stream of this connection only.
        if (declared < 3) {
            LOG('W', "packet 0x%02x with a length of %u, disconnecting the client\n", id, declared);
            ok = 0;
            break;
        }
        // One packet too long for the row costs only itself: the stream after it is sound.
        length = declared;
        excess = declared > kPacketRowSize ? declared - kPacketRowSize : 0;
        offset = 3;
        got = 0;
        needed = length - excess - 3;
        if (needed > 0) receive();
        state = needed == 0 ? bodyDone() : rstate::kBodyMore;
        break;
    }
    case rstate::kBodyMore:
        receive();
        if (needed == 0) state = bodyDone();
        break;
    case rstate::kSkipMore:
        receive();
        if (excess == 0) state = rstate::kPacketSkipped;
        break;
    default:
        LOG('E', "Fallout of switch in cRecvState::Advance, state %i\n", state);
        ok = 0;
        break;
    }
}

void Getmsg(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) {
        LOG('E', "Getmsg for bad slot %i\n", slot);
        return;
    }
    if (Network == nullptr) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    cRecvState& record = receiveRecords[s];
    record.Advance();
    if (record.ok) {
        if (record.state == rstate::kSeedDone) {
            firstpacket[s] = 1;
            if (DecryptionOn())
                loginCrypt->Init(slot, ReadU32BE(record.data.Data()), static_cast<uint32_t>(srvParms.CRYPTKEY1),
                                 static_cast<uint32_t>(srvParms.CRYPTKEY2));
        } else if (record.state == rstate::kPacketDone) {
            record.CopyPacketTo(buffer[s].Data());
            // A login's typed password stays in neither: the record's copy
            // goes now, the row's once the login has taken it (or refused the
            // packet). Both keep their bytes past a shorter next packet.
            const uint32_t password = record.id == 0x80 ? 31 : record.id == 0x91 ? 35 : 0;
            if (password != 0) sodium_memzero(record.data.Data() + password, kLoginPasswordField);
            packetBuilder.answering = slot;
            Network->DispatchPacket(slot, record.id);
            packetBuilder.answering = -1;
            if (password != 0) sodium_memzero(buffer[s].Data() + password, kLoginPasswordField);
            // Speech that carried a staff command's password (0x03, 0xAD):
            // both copies of the packet go once the command has taken it.
            if (TakeTypedSecret()) {
                const uint32_t length = record.length < kPacketRowSize ? record.length : kPacketRowSize;
                sodium_memzero(record.data.Data(), length);
                sodium_memzero(buffer[s].Data(), kPacketRowSize);
            }
        } else if (record.state == rstate::kPacketSkipped) {
            // Its handler sees the head of the packet to answer the refusal.
            record.CopyPacketTo(buffer[s].Data());
            packetBuilder.answering = slot;
            RefuseOverlongPacket(slot, record.id, record.length);
            packetBuilder.answering = -1;
        }
        return;
    }
    FBERRCNT[s] = static_cast<int8_t>(FBERRCNT[s] + 1);
    if (record.state <= rstate::kSeedDone) {
        ConsolePrintf(console, "Ultra short connectinon detected. (UOG ping), socket:%i\n", client[s]);
        Network->Disconnect(slot, true);
    } else {
        Network->Disconnect(slot, false);
    }
}

namespace {

// A connection waiting for its password job is not read, so its peer's
// close is looked for on its own: the job's result is then dropped.
void EndClosedWaitingConnections() {
    for (int32_t i = (now < kMaxConnections ? now : kMaxConnections) - 1; i >= 0; --i) {
        const uint32_t s = static_cast<uint32_t>(i);
        const int32_t sock = client[s];
        if (passwordWait[s] == 0 || sock == kDelayedLogoutSocket || sock < 0 || !PeerHasClosed(sock)) continue;
        // As any closed stream ends: a character in the world may wait out its logout.
        Network->Disconnect(i, false);
    }
}

}  // namespace

bool AddClientSockets(cPollSet& set) {
    bool workWithoutInput = false;
    const int32_t count = now < kMaxConnections ? now : kMaxConnections;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        const int32_t sock = client[s];
        // Closed sockets (delayed logout, send overflow) are never polled;
        // a connection waiting for its password job reads nothing yet.
        if (sock == kDelayedLogoutSocket || sock < 0 || passwordWait[s] != 0) continue;
        set.Add(sock);
        if (receiveRecords[s].HasWorkWithoutInput()) workWithoutInput = true;
    }
    return workWithoutInput;
}

void checkmsg() {
    if (Network == nullptr || now <= 0) return;
    // Here, between packets, no sender is walking the slot table.
    Network->EndOverflowedConnections();
    EndClosedWaitingConnections();
    if (now <= 0) return;
    cPollSet set;
    const bool workWithoutInput = AddClientSockets(set);
    if (set.Count() == 0) return;
    // The pass has already waited, on these sockets among all the others.
    int32_t ready = set.Wait(0);
    if (ready <= 0 && !workWithoutInput) return;

    for (int32_t i = 0; i < now && i < kMaxConnections; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        const int32_t sock = client[s];
        if (sock == kDelayedLogoutSocket || sock < 0 || passwordWait[s] != 0) continue;
        if (!set.IsReadable(sock) && !receiveRecords[s].HasWorkWithoutInput()) continue;
        const int32_t delayed = CountDelayedLogoutSlots();
        if (connectionList.Find(sock) == nullptr) LOG('E', "Error in connectionList in Getmsg() new\n");
        const int32_t before = now;
        Getmsg(i);
        // A connection ended or started a delayed logout: slot numbers may have moved.
        if (now != before || CountDelayedLogoutSlots() != delayed) return;
        // A menu choice may have left a batch of menu commands for this connection.
        if (MenuBatchPending(i)) {
            RunMenuBatch(i);
            if (now != before || CountDelayedLogoutSlots() != delayed) return;
        }
    }
}

int32_t EndClosedConnections() {
    // A closed connection reads its last packets and the end of its stream a
    // step at a time; a stream that goes on longer than this is left to the sweep.
    constexpr int32_t kStepsPerConnection = 64;
    int32_t ended = 0;
    // From the top down: a slot given up moves only those above it, already seen.
    for (int32_t i = (now < kMaxConnections ? now : kMaxConnections) - 1; i >= 0; --i) {
        const int32_t sock = client[static_cast<uint32_t>(i)];
        if (sock == kDelayedLogoutSocket || sock < 0 || passwordWait[static_cast<uint32_t>(i)] != 0 ||
            !PeerHasClosed(sock))
            continue;
        const int32_t before = now;
        for (int32_t step = 0; step < kStepsPerConnection && now == before && client[static_cast<uint32_t>(i)] == sock;
             ++step)
            Getmsg(i);
        if (now < before) ++ended;
    }
    return ended;
}
