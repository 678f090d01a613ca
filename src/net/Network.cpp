#include "net/Network.h"

#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "net/logincrypt.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"
#include "platform/sockets.h"
#include "server/serverlog.h"

cNetwork* Network = nullptr;
uint32_t RelayKey = 0;

void cConnectionList::Add(int32_t socket) {
    cConnectionEntry entry;
    entry.socket = socket;
    entries_.push_back(entry);
}

cConnectionEntry* cConnectionList::Find(int32_t socket) {
    for (auto& e : entries_)
        if (e.socket == socket) return &e;
    return nullptr;
}

bool cConnectionList::Remove(int32_t socket) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->socket == socket) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

cNetwork::cNetwork()
    : keepRunningCopy(1), startupErrorCopy(0), listener(-1), socketWait(0), acceptCounter(1) {}

cNetwork::~cNetwork() {
    if (listener >= 0) CloseSocket(listener);
}

bool cNetwork::OpenListener() {
    auto fail = [this]() {
        if (listener >= 0) CloseSocket(listener);
        listener = -1;
        keepRunningCopy = 0;
        startupErrorCopy = 1;
        return false;
    };
    listener = CreateStreamSocket();
    if (listener < 0) {
        console.Write("ERROR: Unable to create socket\n");
        return fail();
    }
    SetLingerResetAndReuse(listener);
    int32_t result = BindAnyAddress(listener, srvParms.GAMESERVERPORT);
    if (result != 0) {
        ConsolePrintf(console, "ERROR: Unable to bind socket 1 - Error code: %i\n", result);
        return fail();
    }
    result = ListenSocket(listener, 129);
    if (result != 0) {
        ConsolePrintf(console, "ERROR: Unable to set socket in listen mode  - Error code: %i\n", result);
        return fail();
    }
    if (!SetNonBlocking(listener)) return fail();
    return true;
}

void cNetwork::AcceptClient() {
    if (now >= kMaxConnections || listener < 0) return;
    int32_t ready = WaitReadable(listener, socketWait);
    if (ready < 0) {
        console.Write("ERROR: Select (Conn) failed!\n");
        return;
    }
    if (ready == 0) return;
    uint32_t address = 0;
    int32_t sock = AcceptNonBlocking(listener, &address);
    if (sock < 0) {
        if (!IsWouldBlock(LastSocketError()))
            ConsolePrintf(console, "ERROR: Error at client connection: %i!\n", LastSocketError());
        return;
    }
    if (IsIpBlocked(address)) {
        const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
        ConsolePrintf(console, "IPBlocking: Blocking IP address [%u.%u.%u.%u] listed in hosts_deny\n", a[0], a[1],
                      a[2], a[3]);
        CloseSocket(sock);
        return;
    }
    AdmitClient(sock, address);
}

bool cNetwork::AdmitClient(int32_t socket, uint32_t address) {
    if (now < 0 || now >= kMaxConnections) {
        CloseSocket(socket);
        return false;
    }
    const int32_t s = now;
    connectionList.Add(socket);
    client[static_cast<uint32_t>(s)] = socket;
    ResetSlotState(s);
    peerAddress[static_cast<uint32_t>(s)] = address;
    receiveRecords[s].Reset(s);
    packetBuilder.ResetSlot(s);

    ++acceptCounter;
    const char* word = (acceptCounter % 2) ? "connected" : "connecting";
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
    char text[160];
    snprintf(text, sizeof text, "\nOrvalde: Client %i [%i.%i.%i.%i] %s [Total:%i] socket:%i.\n", s, a[0], a[1], a[2],
             a[3], word, now + 1, socket);
    console.Write(text);
    if (srvParms.SERVER_LOG) LogToFile(text, "server.log");
    ++now;
    return true;
}

bool cNetwork::Disconnect(int32_t slot, bool instant) {
    (void)instant;  // whether a character may stay for a delayed logout is decided with the character code
    const uint32_t s = static_cast<uint32_t>(slot);
    if (client[s] == kDelayedLogoutSocket) {
        LOG('E', "error: client already logged out\n");
        return false;
    }
    if (now < 0 || now > kMaxConnections) {
        LOG('E', "error in now-management, this will kick all players from server!\n");
        now = 0;
        return false;
    }
    // A slot above the live ones may still hold a handle that a live slot now uses.
    if (slot < 0 || slot >= now) {
        LOG('E', "disconnect of slot %i, which is not connected\n", slot);
        return false;
    }
    const int32_t sock = client[s];
    char text[128];
    snprintf(text, sizeof text, "Orvalde: Client %i disconnected. [Total:%i] sock:%i\n", slot, now - 1, sock);
    console.Write(text);
    if (srvParms.SERVER_LOG) LogToFile(text, "server.log");
    connectionList.Remove(sock);
    CloseSocket(sock);
    shufflenowarrays(slot);
    return true;
}

bool cNetwork::CheckLoginKeys(int32_t slot) const {
    const uint8_t* row = buffer[static_cast<uint32_t>(slot)].Data();
    int32_t zeros = 0;
    for (int i = 0; i < 62; ++i)
        if (row[i] == 0) ++zeros;
    return zeros > 19;
}

bool cNetwork::IsIpBlocked(uint32_t address) const {
    for (const auto& b : hostsDeny)
        if ((b.address & b.mask) == (address & b.mask)) return true;
    return false;
}

void cNetwork::CloseAll() {
    // Only live handles: unused slots hold 0, which is the standard input here.
    for (int32_t i = 0; i < now && i < static_cast<int32_t>(kSlotCount); ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        const int32_t sock = client[s];
        if (sock >= 0 && sock != kDelayedLogoutSocket) {
            connectionList.Remove(sock);
            CloseSocket(sock);
            client[s] = kOverflowSocket;
        }
    }
    if (listener >= 0) CloseSocket(listener);
    listener = -1;
}

int32_t CountDelayedLogoutSlots() {
    int32_t n = 0;
    for (int32_t i = 0; i < now && i < static_cast<int32_t>(kSlotCount); ++i)
        if (client[static_cast<uint32_t>(i)] == kDelayedLogoutSocket) ++n;
    return n;
}

int32_t shufflenowarrays(int32_t slot) {
    // A slot that is not live has nothing to give up; moving anyway would drop the count.
    if (slot < 0 || slot >= now || now > static_cast<int32_t>(kSlotCount)) {
        LOG('E', "Hilbert-Space oddity in shufflenowarrays\n");
        return now;
    }
    if (loginCrypt != nullptr) loginCrypt->ShiftSlots(slot, now);
    packetBuilder.ShiftSlots(slot, now);
    for (int32_t k = slot; k <= now - 2; ++k) {
        receiveRecords[k].CopyFrom(receiveRecords[k + 1]);
        MoveSlotState(k, k + 1);
    }
    --now;
    return now;
}
