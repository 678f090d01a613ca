#include "net/Network.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scripts.h"
#include "interact/books.h"
#include "interact/dragdrop.h"
#include "interact/itemlistmenus.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/entries.h"
#include "net/fastwalk.h"
#include "net/ipaddress.h"
#include "net/itempackets.h"
#include "net/logincrypt.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"
#include "net/tradewindows.h"
#include "platform/sockets.h"
#include "server/range.h"
#include "server/serverlog.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"

cNetwork* Network = nullptr;
uint32_t RelayKey = 0;

namespace {

constexpr uint32_t kNoLogoutTime = 0xFFFFFFFFu;
constexpr int32_t kHostsDenyMaxLines = 66666;
// The listener's backlog and a whole slot table.
constexpr int32_t kAcceptsPerStep = 129 + kMaxConnections;

// A deadline strictly before the current time, across a wrap of the clock.
bool DeadlinePassed(uint32_t deadline) { return static_cast<int32_t>(servertime - deadline) > 0; }

// The character of a playing slot; a playing slot whose character does not
// resolve is reported.
cCharacter* PlayingChar(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    if (perm[s] == 0) return nullptr;
    cCharacter* c = charManager != nullptr ? charManager->GetChar(currchar[s]) : nullptr;
    if (c == nullptr) LOG('C', "invalid char index <%i>\n", currchar[s]);
    return c;
}

// A character leaves the world: viewers that see hidden characters are shown
// it hidden, the others lose it from view.
void HideFromViewers(int32_t slot, const cCharacter* leaving) {
    cAllClients all;
    for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next()) {
        const int32_t i = all.GetSlot();
        if (i == slot || !CharsInVisualRange(viewer, leaving)) continue;
        if (viewer->GetViewDepth() <= 1)
            SendDeleteChar(i, leaving, true);
        else
            laterEntries.drawCharWithHiddenFlag(i, leaving);
    }
}

void CloseSlotSocket(int32_t sock) {
    connectionList.Remove(sock);
    CloseSocket(sock);
}

// The client's notice that it was dropped for idling, sent out at once.
void TellIdle(int32_t slot) {
    const uint8_t idle = 7;
    packetBuilder.StartPacketConstruction(0x53, 2);
    packetBuilder.AddPacketData(&idle, 1);
    packetBuilder.finishpacket(slot);
    packetBuilder.FlushSocket(slot);
}

// When each slot's connection must have logged in to an account; 0 for none
// (a slot filled without the accept step). Moves with its slot.
uint32_t loginDeadline[kSlotCount];

// A record never filled from the settings holds 0: the defaults stand in.
int32_t LoginsPerAddress() { return srvParms.MAXLOGINSPERADDRESS > 0 ? srvParms.MAXLOGINSPERADDRESS : 8; }
uint32_t LoginTimeoutMs() {
    const int32_t seconds = srvParms.LOGINTIMEOUT > 0 ? srvParms.LOGINTIMEOUT : 60;
    return static_cast<uint32_t>(seconds) * 1000u;
}

// Connections of the address that have not entered the world.
int32_t LoginsFrom(uint32_t address) {
    int32_t n = 0;
    for (int32_t i = 0; i < now && i < kMaxConnections; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        if (perm[s] == 0 && peerAddress[s] == address) ++n;
    }
    return n;
}

// A refusal is told once per address and minute: a client that retries
// without pause must not fill the console.
constexpr uint32_t kRefusalQuietMs = 60000;
constexpr size_t kRefusalsRemembered = 4096;
bool RefusalToLog(std::unordered_map<uint32_t, uint32_t>& told, uint32_t address) {
    auto it = told.find(address);
    if (it != told.end()) {
        if (servertime - it->second < kRefusalQuietMs) return false;
        it->second = servertime;
        return true;
    }
    if (told.size() >= kRefusalsRemembered) {
        std::erase_if(told, [](const auto& e) { return servertime - e.second >= kRefusalQuietMs; });
        // As many addresses refused within a minute: the rest go untold.
        if (told.size() >= kRefusalsRemembered) return false;
    }
    told.emplace(address, servertime);
    return true;
}

}  // namespace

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
    : keepRunningCopy(1), startupErrorCopy(0), listener(-1), acceptCounter(1) {
    for (uint32_t& d : loginDeadline) d = 0;
}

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
    if (listener < 0) return;
    // Only a look: the pass has waited on the listener with everything else.
    int32_t ready = WaitReadable(listener, 0);
    if (ready < 0) {
        console.Write("ERROR: Select (Conn) failed!\n");
        return;
    }
    if (ready == 0) return;
    // Everyone waiting is taken now: a full shard reconnecting, or honest
    // logins behind a burst of hostile connections, must not queue for
    // minutes. The bound keeps a flood that never ends from holding the pass.
    bool reaped = false;
    for (int32_t taken = 0; taken < kAcceptsPerStep; ++taken) {
        uint32_t address = 0;
        int32_t sock = AcceptNonBlocking(listener, &address);
        if (sock < 0) {
            if (!IsWouldBlock(LastSocketError()))
                ConsolePrintf(console, "ERROR: Error at client connection: %i!\n", LastSocketError());
            return;
        }
        if (IsIpBlocked(address)) {
            if (RefusalToLog(refusalTold, address))
                ConsolePrintf(console, "IPBlocking: Blocking IP address [%s] listed in hosts_deny\n",
                              IpToString(address).c_str());
            CloseSocket(sock);
            continue;
        }
        // A slot whose peer has gone (a player moving from the login to the
        // game connection) or whose login time ran out is free in all but
        // name: ended first, it makes room.
        if (!reaped && (now >= kMaxConnections || LoginsFrom(address) >= LoginsPerAddress())) {
            reaped = true;
            EndClosedConnections();
            EndLateLogins();
        }
        // Left in the queue it would wait for a slot that may never come.
        if (now >= kMaxConnections) {
            if (RefusalToLog(refusalTold, address)) console.Write("Connection refused: server full\n");
            CloseSocket(sock);
            continue;
        }
        // One address cannot hold the slots of everyone else's logins.
        if (LoginsFrom(address) >= LoginsPerAddress()) {
            if (RefusalToLog(refusalTold, address))
                ConsolePrintf(console, "Connection refused: too many logins from [%s]\n", IpToString(address).c_str());
            CloseSocket(sock);
            continue;
        }
        SetNoDelay(sock);
        AdmitClient(sock, address);
    }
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
    if (bookManager != nullptr) bookManager->ResetSlot(s);
    peerAddress[static_cast<uint32_t>(s)] = address;
    // Bytes received do not move it: only a login to an account ends the wait.
    loginDeadline[static_cast<uint32_t>(s)] = (servertime + LoginTimeoutMs()) | 1u;
    receiveRecords[s].Reset(s);
    packetBuilder.ResetSlot(s);
    ClearFastWalkKeys(s);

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
    // Nobody can drop what this connection holds any more.
    ReleaseHeldItem(slot);
    // Its unanswered item-list menus no longer wait.
    im_connectionended(slot);

    if (cCharacter* c = PlayingChar(slot)) {
        if (c->account == acctno[s] && srvParms.PARTMSG && c->npc == 0) {
            char farewell[kCharNameSize + 32];
            snprintf(farewell, sizeof farewell, "%s has left the realm", c->name);
            SendBroadcast(farewell, slot);
        }
        if (c->IsOnline()) {
            if (instant || CanLogoutNow(c)) {
                laterEntries.partyMemberLogout(c);
                CancelTradesOf(c);
                c->logoutTime = static_cast<int32_t>(kNoLogoutTime);
                HideFromViewers(slot, c);
            } else {
                c->logoutTime = SignedDeadline(servertime + static_cast<uint32_t>(srvParms.CHAR_TIME_OUT) * 1000u);
                CloseSlotSocket(sock);
                client[s] = kDelayedLogoutSocket;
                return false;
            }
        }
        if (acctno[s] != -1) {
            c->MarkOffline();
            acctno[s] = -1;
        }
    }
    CloseSlotSocket(sock);
    shufflenowarrays(slot);
    return true;
}

bool cNetwork::CanLogoutNow(const cCharacter* c) const {
    if (c == nullptr) return false;
    if (InInstaLogoutArea(c->pos)) return true;
    if ((c->priv & 0x81) != 0 || c->account == 0 || c->dead != 0) return true;
    const cWorldItem* house = laterEntries.findHouseAt(c->pos);
    if (house == nullptr) return false;
    return laterEntries.findKeyFor(c, house) != nullptr || house->ownSerial == c->serial ||
           laterEntries.isOwnerAccount(house, c) || laterEntries.getHouseListKind(house, c) == 1;
}

bool cNetwork::FinishDelayedLogouts() {
    for (int32_t i = 0; i < now && i < kMaxConnections; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        if (client[s] != kDelayedLogoutSocket) continue;
        cCharacter* c = charManager != nullptr ? charManager->GetChar(currchar[s]) : nullptr;
        if (c == nullptr) {
            // Nobody left to wait for: the slot would never be given up otherwise.
            LOG('W', "delayed logout of slot %i without a character (index %i) ended\n", i, currchar[s]);
            shufflenowarrays(i);
            return true;
        }
        const uint32_t due = static_cast<uint32_t>(c->logoutTime);
        if (due != kNoLogoutTime && !DeadlinePassed(due)) continue;
        laterEntries.partyMemberLogout(c);
        CancelTradesOf(c);
        ConsolePrintf(console, "delayed logout for:%s completed\n", c->name);
        HideFromViewers(i, c);
        // As at an instant logout: the account may play again.
        c->MarkOffline();
        acctno[s] = -1;
        shufflenowarrays(i);
        return true;
    }
    return false;
}

int32_t cNetwork::EndLateLogins() {
    int32_t ended = 0;
    // From the top down: a slot given up moves only those above it, already seen.
    for (int32_t i = (now < kMaxConnections ? now : kMaxConnections) - 1; i >= 0; --i) {
        const uint32_t s = static_cast<uint32_t>(i);
        // A logged-in account may take its time over the character list and
        // creation; the idle close still covers it.
        if (perm[s] != 0 || acctno[s] != -1 || loginDeadline[s] == 0 || !DeadlinePassed(loginDeadline[s])) continue;
        TellIdle(i);
        Disconnect(i, true);
        ++ended;
    }
    if (ended > 0)
        ConsolePrintf(console, "ended %i connection(s) that did not log in within %u seconds\n", ended,
                      LoginTimeoutMs() / 1000u);
    return ended;
}

bool cNetwork::KickInactive() {
    const bool late = EndLateLogins() > 0;
    for (int32_t i = 0; i < now && i < kMaxConnections; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        if (client[s] == kDelayedLogoutSocket || !DeadlinePassed(LASTRECEIVETME[s])) continue;
        TellIdle(i);
        const int32_t sock = client[s];
        // The normal way out: the character leaves the world and the account is free.
        Disconnect(i, false);
        ConsolePrintf(console, "kicked inactive connection, socket:%i\n", sock);
        return true;
    }
    return late;
}

int32_t cNetwork::EndOverflowedConnections() {
    int32_t ended = 0;
    // From the top down: a slot given up moves only those above it, already seen.
    for (int32_t i = (now < kMaxConnections ? now : kMaxConnections) - 1; i >= 0; --i) {
        if (client[static_cast<uint32_t>(i)] != kOverflowSocket) continue;
        Disconnect(i, false);
        ++ended;
    }
    return ended;
}

void cNetwork::LoadHostsDeny() {
    std::vector<cIpBlock> fresh;
    if (OpenScript("hosts_deny.scp", false)) {
        for (int32_t line = 0; line < kHostsDenyMaxLines; ++line) {
            ReadScriptLineRaw();
            const char* p = scriptLine;
            while (*p == ' ' || *p == '\t') ++p;
            const size_t len = strcspn(p, " \t\r\n");
            char word[64];
            if (len >= sizeof word) continue;  // too long to be an address
            memcpy(word, p, len);
            word[len] = 0;
            if (strcmp(word, "EOF") == 0) break;
            char* slash = strchr(word, '/');
            if (slash != nullptr) *slash = 0;
            in_addr address{};
            if (inet_pton(AF_INET, word, &address) != 1) continue;
            in_addr mask{};
            if (slash == nullptr || inet_pton(AF_INET, slash + 1, &mask) != 1) mask.s_addr = 0xFFFFFFFFu;
            fresh.push_back({address.s_addr, mask.s_addr});
        }
        CloseScript();
    }
    hostsDeny.swap(fresh);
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

void CorrectSockPositionAfterDisconnect(int32_t& kept, int32_t freed) {
    if (kept > freed) {
        --kept;
    } else if (kept == freed) {
        kept = -1;
        console.Write(" error in CorrectSockPositionAfterDisconnect\n");
        LOG('E', " error in CorrectSockPositionAfterDisconnect\n");
    }
}

eSlotState SlotState(int32_t slot) {
    if (slot < 0 || slot >= now || slot >= static_cast<int32_t>(kSlotCount)) return eSlotState::Free;
    const uint32_t s = static_cast<uint32_t>(slot);
    if (client[s] == kDelayedLogoutSocket) return eSlotState::DelayedLogout;
    if (client[s] == kOverflowSocket) return eSlotState::Overflowed;
    return perm[s] != 0 ? eSlotState::Playing : eSlotState::Connected;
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
    ReleaseHeldItem(slot);
    if (loginCrypt != nullptr) loginCrypt->ShiftSlots(slot, now);
    packetBuilder.ShiftSlots(slot, now);
    ShiftFastWalkKeys(slot, now);
    if (bookManager != nullptr) bookManager->ShiftSlots(slot, now);
    for (int32_t k = slot; k <= now - 2; ++k) {
        receiveRecords[k].CopyFrom(receiveRecords[k + 1]);
        MoveSlotState(k, k + 1);
        loginDeadline[static_cast<uint32_t>(k)] = loginDeadline[static_cast<uint32_t>(k + 1)];
    }
    loginDeadline[static_cast<uint32_t>(now - 1)] = 0;
    --now;
    return now;
}
