/*
 * Runs a line-based administration console over TCP, beside the game's own connections. RacAccept
 * fills a slot, RacPoll finds readable sockets, RacReceive and TakeBytes collect and echo a line,
 * and RacExecuteLine treats it as user name, password or command according to the slot's state.
 * Password checks and hashes run as jobs: the connection is not read until the callback finds it
 * again by ticket. Slots are kept without gaps, so closing one can move another connection into
 * its number; code that goes on after a possible close has to check closeCount or connectionCount.
 */
#include "server/remoteadmin.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/pwworker.h"
#include "gm/commands.h"
#include "map/regions.h"
#include "map/sregions.h"
#include "net/Network.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/ipaddress.h"
#include "net/login.h"
#include "platform/sockets.h"
#include "server/orvalde.h"
#include "server/perfdump.h"
#include "world/chars.h"
#include "world/worldmain.h"

namespace {

constexpr int32_t kLineSize = 128;
// Leaves the stored line within the 128-byte buffer. Bytes beyond this limit are echoed but not
// kept.
constexpr int32_t kMaxLineBytes = 126;
constexpr int32_t kReceiveSize = 1024;
constexpr int32_t kMaxBytesPerReceive = 66665;
constexpr int32_t kSendSize = 512;

// A login goes from user to password, then straight to its outcome or through checking while a job
// runs. A connection in any state but logged in is subject to the login timeout.
enum : int32_t { kStateClosing = -1, kStateUser = 0, kStatePassword = 1, kStateLoggedIn = 2, kStateChecking = 3 };

struct cRacConnection {
    int32_t socket = -1;
    int32_t state = kStateUser;
    char line[kLineSize] = {};
    int32_t lineLength = 0;
    std::string userName;
    uint32_t peerAddress = 0;  // network byte order
    uint32_t acceptedAt = 0;
    // The password job the connection waits for (0 none); it is not read meanwhile.
    uint32_t waiting = 0;
};

// Slots 0 to connectionCount - 1 are in use. A slot number is good only until the next close, so
// nothing may store one across passes.
cRacConnection connections[kRacMaxConnections];
int32_t connectionCount = 0;
int32_t listener = -1;
// Goes up with every close: a caller learns that its slot now holds another
// connection (or none).
uint32_t closeCount = 0;

// Failed logins per peer address, counted apart from the game logins.
struct cRacRefusals {
    uint32_t start = 0;
    int32_t count = 0;
};
// An entry goes away on a successful login, on a lookup after its window has ended, or when the
// console is shut down.
std::map<uint32_t, cRacRefusals> refusals;

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < connectionCount; }

std::string AddressText(uint32_t networkOrder) { return IpToString(networkOrder); }

// True while the address has used up its failed logins in the window.
bool IsRefused(uint32_t address) {
    auto it = refusals.find(address);
    if (it == refusals.end()) return false;
    // The unsigned difference stays right when the clock wraps. An entry past its window is
    // dropped here, which gives the address a fresh set of attempts.
    if (GetClock() - it->second.start >= kLoginRefusalWindowMs) {
        refusals.erase(it);
        return false;
    }
    return it->second.count >= kLoginRefusalLimit;
}

void CountFailure(uint32_t address) {
    auto it = refusals.find(address);
    if (it == refusals.end() || GetClock() - it->second.start >= kLoginRefusalWindowMs) {
        // The first failure, or the first after the window has ended, opens a new window with
        // count 1. Later ones raise the count without moving the start, so the lock-out runs from
        // the first failure.
        refusals[address] = cRacRefusals{GetClock(), 1};
        return;
    }
    ++it->second.count;
}

void SendLines(int32_t slot, const std::string& text) {
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        end = end == std::string::npos ? text.size() : end + 2;
        // Sent line by line because RacSend cuts its text at 511 characters. Passing the line as
        // an argument keeps a percent sign in it, such as the one after the CPU usage, from being
        // read as a format.
        RacSend(slot, "%s", text.substr(from, end - from).c_str());
        from = end;
    }
}

// Text from the connection as the log may hold it: no escape sequence or
// bell reaches the file or a terminal reading it.
std::string Loggable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// A login or addacct whose password job runs.
struct cRacPending {
    uint32_t address = 0;
    std::string name;
    std::string checkedHash;
};
// Keyed by the worker's ticket. A callback whose ticket is not in here does nothing.
std::map<uint32_t, cRacPending> racPending;

// The connection waiting for the ticket's job; -1 when it has closed.
int32_t TakeWaiting(uint32_t ticket) {
    // Searches by ticket and not by a remembered slot, because a close can move the waiting
    // connection while its job runs. The ticket moves along with it.
    for (int32_t slot = 0; slot < connectionCount; ++slot) {
        if (connections[slot].waiting != ticket) continue;
        connections[slot].waiting = 0;
        return slot;
    }
    return -1;
}

void Prompt(int32_t slot) { RacSend(slot, "%s $", srvParms.SHARDNAME.c_str()); }

// The end of a login: `account` as the login check gives it.
void LoginOutcome(int32_t slot, int32_t account, bool refused) {
    cRacConnection& c = connections[slot];
    const std::string address = AddressText(c.peerAddress);
    // A right password is not enough: the account must also be a remote administrator. Any other
    // result counts as a failed login.
    if (!refused && account >= 0 && accountManager != nullptr && accountManager->IsRemoteAdmin(account)) {
        // A successful login wipes the earlier failures of the address.
        refusals.erase(c.peerAddress);
        c.state = kStateLoggedIn;
        RacSend(slot, "\r\n");
        RacSend(slot, "\r\n------------------------------------------------------------------------\n\r");
        RacSend(slot, "Welcome to the %s administration console\n\r", srvParms.SHARDNAME.c_str());
        RacSend(slot, "\r\nType HELP to receive help on commands.\r\n");
        RacSend(slot, "\n\r");
        return;
    }
    // An attempt turned away by the lock-out is not counted again.
    if (!refused) CountFailure(c.peerAddress);
    LOG('W', "remote console login from %s as %s refused%s\n", address.c_str(), Loggable(c.userName).c_str(),
        refused ? " unchecked: too many failed logins" : "");
    RacSend(slot, "\r\nAccess Denied.");
    c.state = kStateClosing;
    // Has to come last, since c may refer to another connection once the slot is closed.
    RacClose(slot);
}

void OnLoginChecked(const cPasswordResult& result) {
    auto it = racPending.find(result.ticket);
    if (it == racPending.end()) return;
    // Moved out and erased first, so that each ticket is handled once whichever way the function
    // ends.
    const cRacPending pending = std::move(it->second);
    racPending.erase(it);
    const int32_t slot = TakeWaiting(result.ticket);
    if (slot < 0) {
        // Closing early must not spare a guess its count.
        if (!result.ok) CountFailure(pending.address);
        return;
    }
    // Checks run side by side; the lock-out holds as if they had run in turn.
    const bool refused = IsRefused(pending.address);
    int32_t account = -4;
    // Passes on the hash that was compared when the job began, not the one the account holds now.
    if (accountManager != nullptr) account = accountManager->CheckedLogin(pending.name, pending.checkedHash, result.ok);
    LoginOutcome(slot, account, refused);
    if (connections[slot].state == kStateLoggedIn) Prompt(slot);
}

void Login(int32_t slot, std::string& password) {
    cRacConnection& c = connections[slot];
    const bool refused = IsRefused(c.peerAddress);
    const cAccount* a = !refused && accountManager != nullptr ? accountManager->Find(c.userName) : nullptr;
    // Only a stored hash goes to the worker. A locked-out address, an unknown name and an account
    // without a password all take this branch with a negative account and are denied at once.
    if (a == nullptr || a->pass.empty() || a->clearPass) {
        // Clear text read by a reload and not hashed yet costs no check.
        int32_t account = -4;
        if (a != nullptr && a->clearPass)
            account = accountManager->CheckedLogin(c.userName, a->pass, cAccounts::ClearMatches(*a, password));
        WipeSecret(password);
        LoginOutcome(slot, account, refused);
        return;
    }
    cRacPending pending;
    pending.address = c.peerAddress;
    pending.name = c.userName;
    pending.checkedHash = a->pass;
    const uint32_t ticket = passwordWorker.Verify(a->pass, password, OnLoginChecked);
    WipeSecret(password);
    // Entered after Verify has returned, so the callback must not run inside Verify: it would not
    // find its ticket and the connection would go on waiting.
    racPending[ticket] = std::move(pending);
    // Stops the reading of this socket. The login timeout still applies in the checking state, so
    // a slow job can find its connection closed.
    c.waiting = ticket;
    c.state = kStateChecking;
}

void Who(int32_t slot) {
    cAllClients all;
    cCharacter* first = all.First();
    if (first == nullptr) {
        RacSend(slot, "There are no users connected.\n\r");
        return;
    }
    RacSend(slot, "Current Users in the World:\r\n");
    int32_t n = 0;
    for (cCharacter* c = first; c != nullptr; c = all.Next(), ++n) {
        // The serial is shown as four hex bytes, highest first: 0x00012345 appears as 0 1 23 45.
        const uint32_t s = static_cast<uint32_t>(c->serial);
        RacSend(slot, "    %i) %s [%x %x %x %x]\r\n", n, c->name, (s >> 24) & 0xFF, (s >> 16) & 0xFF, (s >> 8) & 0xFF,
                s & 0xFF);
    }
    // The list is numbered from 0, so after the loop n is the number of users.
    RacSend(slot, "Total Users Online: %d\n\r", n);
    RacSend(slot, "End of userlist\r\n");
}

void Save(int32_t slot) {
    // While a save is running the command ends without an answer of its own.
    if (worldMain == nullptr || worldMain->IsSaving()) return;
    console.Write("Saving worldfile...");
    RacSend(slot, "Saving worldfile...");
    if (worldMain->SaveWorld()) {
        console.Write("Done!\n");
        RacSend(slot, "[DONE]\r\n");
    } else {
        console.Write("Failed!\n");
        RacSend(slot, "[FAILED]\r\n");
    }
}

void Broadcast(int32_t slot, const std::string& text) {
    const size_t blank = text.find(' ');
    // Everything after the first blank is the message: "broadcast Back in 5" sends "Back in 5". A
    // text without a blank gets the syntax help.
    const std::string message = blank == std::string::npos ? "" : text.substr(blank + 1);
    if (message.empty()) {
        RacSend(slot, "Syntax is : BROADCAST <message>\r\nExample : BROADCAST Warning restarting server!\r\n\n");
        return;
    }
    SendBroadcast(message.c_str(), -1);
}

void OnAccountHashed(const cPasswordResult& result) {
    auto it = racPending.find(result.ticket);
    if (it == racPending.end()) return;
    const cRacPending pending = std::move(it->second);
    racPending.erase(it);
    const int32_t slot = TakeWaiting(result.ticket);
    // The account is made even when the console has gone; only the answer is lost.
    const int32_t number =
        result.ok && accountManager != nullptr ? accountManager->CreateAccountHashed(pending.name, result.hash) : -1;
    if (slot < 0) return;
    if (number < 0) {
        RacSend(slot, "Account could not be created\r\n");
    } else {
        RacSend(slot, "Account %d created\r\n", number);
        RacSend(slot, "  Name : %s\r\n", pending.name.c_str());
        RacSend(slot, "\r\n");
    }
    Prompt(slot);
}

void AddAccount(int32_t slot, std::string& text) {
    // The first blank and the first comma split the text, so the password may itself contain
    // commas: "addacct alpha,x,y" gives the name alpha and the password x,y. A comma before the
    // blank is a syntax error.
    const size_t blank = text.find(' ');
    const size_t comma = text.find(',');
    std::string name, password;
    if (blank != std::string::npos && comma != std::string::npos && comma > blank) {
        name = text.substr(blank + 1, comma - blank - 1);
        password = text.substr(comma + 1);
    }
    if (name.empty() || password.empty()) {
        WipeSecret(password);
        RacSend(slot, "Syntax is : ADDACCT <name>,<password>\r\nExample : ADDACCT administrator,password\r\n");
        return;
    }
    // Tested before hashing, so no job is spent on a name that would be turned down.
    if (accountManager == nullptr || !cAccounts::IsValidNewName(name) || accountManager->Exists(name.c_str())) {
        WipeSecret(password);
        RacSend(slot, "Account could not be created\r\n");
        return;
    }
    cRacPending pending;
    pending.name = name;
    const uint32_t ticket = passwordWorker.Hash(password, OnAccountHashed);
    WipeSecret(password);
    racPending[ticket] = std::move(pending);
    // The state stays logged in, so the login timeout does not apply; waiting alone holds back
    // reading and the prompt until OnAccountHashed has answered.
    connections[slot].waiting = ticket;
}

void Reload(int32_t slot) {
    RacSend(slot, "Reloading accounts file...");
    const bool accounts = accountManager != nullptr && accountManager->Load();
    RacSend(slot, accounts ? "Done!\r\n" : "Failed!\r\n");
    RacSend(slot, "Reloading Server.scp, Spawn.scp, and Regions.scp....");
    // The spawn list takes the predefined spawns the regions name.
    bool ok = LoadRegions();
    // The call stands left of && so that it runs even after an earlier failure; one bad file does
    // not keep the others from being reloaded.
    ok = LoadSpawnRegions() && ok;
    ok = LoadMetaGm() && ok;
    // Its outcome is not part of ok, so the answer to the console covers the regions, spawn
    // regions and LoadMetaGm only.
    LoadServerSettings();
    RacSend(slot, ok ? " Done!\r\n" : " Failed!\r\n");
    RacSend(slot, "Reloading IP Blocking rules...");
    if (Network != nullptr) Network->LoadHostsDeny();
    RacSend(slot, "Done\r\n");
}

void Help(int32_t slot) {
    static const char* const kLines[] = {
        "! <msg>              - broadcasts <msg> to everyone\r\n",
        "addacct <name>,<pwd> - creates a new account\r\n",
        "broadcast <msg>      - broadcasts <msg> to everyone\r\n",
        "exit                 - close the connection\r\n",
        "pdump                - displays performance dump\r\n",
        "quit                 - close the connection\r\n",
        "save                 - saves the world\r\n",
        "shutdown             - shuts the server\r\n",
        "reload               - reloads server's scripts and ini file\r\n",
        "who                  - displays logon players\r\n",
    };
    for (const char* line : kLines) RacSend(slot, "%s", line);
}

void TakeBytes(int32_t slot, const unsigned char* bytes, int64_t got);

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Commands without arguments must match exactly; broadcast, ! and addacct match by their beginning
// because arguments follow. The text may hold a new account's password, which is why it comes by
// reference and is wiped by the caller.
void Command(int32_t slot, std::string& text) {
    if (text == "pdump") {
        RacSend(slot, "Performace Dump:\r\n");
        SendLines(slot, PerformanceReport("\r\n"));
    } else if (text == "who") {
        Who(slot);
    } else if (text == "quit" || text == "exit") {
        // From here on the slot may belong to another connection, so nothing more may be sent to
        // it in this call.
        RacClose(slot);
    } else if (text == "help" || text == "?") {
        Help(slot);
    } else if (text == "save") {
        Save(slot);
    } else if (text == "shutdown") {
        console.Write("Immediate Shutdown initialized from RAC!\n");
        RacSend(slot, "Bye! :)\r\n\r\n");
        // Only clears the flag; the sockets are not closed here.
        keepRunning = 0;
    } else if (StartsWith(text, "broadcast") || StartsWith(text, "!")) {
        Broadcast(slot, text);
    } else if (StartsWith(text, "addacct")) {
        AddAccount(slot, text);
    } else if (text == "reload") {
        Reload(slot);
    } else {
        RacSend(slot, "Command unknown. Please do not use spaces before/after the command.\r\n\n");
    }
}

}  // namespace

bool RacStartListener() {
    // A restart drops the old listener together with its connections, failure counts and pending
    // jobs.
    if (listener >= 0) RacCloseAll();
    console.Write("Initializing remote administration server...");
    in_addr address{};
    // Only a numeric IPv4 address is accepted; host names are not looked up.
    if (inet_pton(AF_INET, srvParms.ADDRESS.c_str(), &address) != 1) {
        ConsolePrintf(console, "[FAIL]\nERROR: RAC address %s is not a dotted IPv4 address\n", srvParms.ADDRESS.c_str());
        return false;
    }
    // Checked before the cast to 16 bits below, which would turn 65537 into port 1. Port 0 lets
    // the system choose one, and RacListenPort then tells which.
    if (srvParms.PORT < 0 || srvParms.PORT > 65535) {
        ConsolePrintf(console, "[FAIL]\nERROR: RAC port %i is out of range\n", srvParms.PORT);
        return false;
    }
    const int32_t sock = CreateStreamSocket();
    if (sock < 0) {
        console.Write("[FAIL]\nERROR: Unable to create RAC socket\n");
        return false;
    }
    SetAddressReuse(sock);
    if (BindAddress(sock, address.s_addr, static_cast<uint16_t>(srvParms.PORT)) != 0) {
        ConsolePrintf(console, "[FAIL]\nERROR: Unable to bind RAC socket - Error code: %i\n", LastSocketError());
        CloseSocket(sock);
        return false;
    }
    if (ListenSocket(sock, kRacMaxConnections) != 0) {
        ConsolePrintf(console, "[FAIL]\nERROR: Unable to set RAC socket in listen mode  - Error code: %i\n",
                      LastSocketError());
        CloseSocket(sock);
        return false;
    }
    SetNonBlocking(sock);
    // Set only after every step has succeeded. The failure paths close the socket and leave
    // listener at -1, which RacAccept and RacListenPort take as not listening.
    listener = sock;
    console.Write("[ OK ]\n\n");
    return true;
}

void RacAccept() {
    // With all slots taken nothing is accepted, and new connections wait in the system's queue.
    // Each call accepts one at most.
    if (listener < 0 || connectionCount >= kRacMaxConnections) return;
    // Only a look: the pass has waited on the listener with everything else.
    if (WaitReadable(listener, 0) != 1) return;
    console.Write("RAC : connecting sockets...");
    uint32_t peer = 0;
    const int32_t sock = AcceptNonBlocking(listener, &peer);
    if (sock < 0) {
        console.Write("[FAIL]\n");
        return;
    }
    // Tested before a slot is given out, so a blocked address gets no greeting and takes no place.
    if (Network != nullptr && Network->IsIpBlocked(peer)) {
        ConsolePrintf(console, "[ BLOCKED ] IP Address: %s\n", AddressText(peer).c_str());
        CloseSocket(sock);
        return;
    }
    console.Write("[ OK ]\n");
    const int32_t slot = connectionCount++;
    cRacConnection& c = connections[slot];
    c = cRacConnection{};
    c.socket = sock;
    c.peerAddress = peer;
    // The login timeout counts from here and is not extended by typing.
    c.acceptedAt = GetClock();
    RacSend(slot, "Remote Administration Console\r\n");
    RacSend(slot, "username : ");
}

void RacPoll() {
    // Not logged in within the time: closed from the end, so no slot is skipped.
    for (int32_t slot = connectionCount - 1; slot >= 0; --slot) {
        const cRacConnection& c = connections[slot];
        if (c.state != kStateLoggedIn && GetClock() - c.acceptedAt >= kRacLoginTimeoutMs) RacClose(slot);
    }
    if (connectionCount == 0) return;
    cPollSet set;
    // Leaves out the listener, which RacAccept looks after.
    RacAddDescriptors(set, false);
    // The pass has waited on these sockets with the game's; an idle console
    // must cost the players nothing.
    if (set.Count() == 0 || set.Wait(0) <= 0) return;
    const int32_t count = connectionCount;
    for (int32_t slot = 0; slot < count; ++slot) {
        if (!set.IsReadable(connections[slot].socket)) continue;
        RacReceive(slot);
        // A close moved another connection into a served slot.
        if (connectionCount != count) return;
    }
}

void RacReceive(int32_t slot) {
    if (!ValidSlot(slot)) return;
    unsigned char bytes[kReceiveSize];
    const int64_t got = ReceiveBytes(connections[slot].socket, bytes, sizeof bytes, false);
    // No data yet is not an error. A result of 0 means the other side has closed, and that or any
    // other error closes the slot.
    if (got < 0 && IsWouldBlock(LastSocketError())) return;
    if (got <= 0) {
        RacClose(slot);
        return;
    }
    TakeBytes(slot, bytes, got);
    // A password may have been among them.
    sodium_memzero(bytes, sizeof bytes);
}

namespace {

void TakeBytes(int32_t slot, const unsigned char* bytes, int64_t got) {
    // Remembered because executing a line can close this connection, after which slot and c may
    // stand for another one.
    const uint32_t closesBefore = closeCount;
    for (int64_t i = 0; i < got && i < kMaxBytesPerReceive; ++i) {
        cRacConnection& c = connections[slot];
        const unsigned char b = bytes[i];
        if (b == '\r' || b == '\n') {
            RacSend(slot, "\n\r");
            // An empty line only brings a new prompt. This covers a line feed that arrives in a
            // later receive than its carriage return.
            if (c.lineLength > 0) {
                RacSend(slot, "\n\r");
                RacExecuteLine(slot);
            }
            // A connection closed by its line gets nothing more; one waiting
            // for a password job gets its prompt after the answer.
            if (closeCount == closesBefore && connections[slot].state == kStateLoggedIn &&
                connections[slot].waiting == 0)
                Prompt(slot);
            // Ends at the first line end and drops what followed in this receive. With "who\r\n"
            // arriving together, the line feed is dropped and the command runs once.
            return;
        }
        if (c.state == kStateClosing) {
            RacClose(slot);
            return;
        }
        // The count stops at 126. Backspaces are stored like other bytes and use up room until the
        // line is executed.
        if (c.lineLength <= kMaxLineBytes - 1) c.line[c.lineLength++] = static_cast<char>(b);
        // One star for each byte keeps the password off the remote screen.
        if (c.state == kStatePassword) RacSend(slot, "*");
        else RacSend(slot, "%c", b);
    }
}

}  // namespace

void RacExecuteLine(int32_t slot) {
    if (!ValidSlot(slot)) return;
    cRacConnection& c = connections[slot];
    std::string text;
    // Room for the longest line from the start, so the string does not regrow and leave a copy of
    // a password in freed memory.
    text.reserve(kLineSize);
    for (int32_t i = 0; i < c.lineLength; ++i) {
        // Backspace is applied here and not on input: "whp", a backspace and "o" give "who". On an
        // empty text it does nothing.
        if (c.line[i] == 8) {
            if (!text.empty()) text.pop_back();
        } else {
            text.push_back(c.line[i]);
        }
    }
    // The buffer is wiped and reset before the line is acted on, because a command or a failed
    // login can close the slot and put another connection in its place.
    sodium_memzero(c.line, sizeof c.line);
    c.lineLength = 0;
    switch (c.state) {
    case kStateUser:
        c.userName = text;
        RacSend(slot, "password : ");
        c.state = kStatePassword;
        break;
    case kStatePassword: Login(slot, text); break;
    case kStateLoggedIn: Command(slot, text); break;
    default: break;
    }
    // Covers the ways out on which the text was not wiped by the function that received it.
    WipeSecret(text);
}

void RacClose(int32_t slot) {
    if (!ValidSlot(slot)) return;
    CloseSocket(connections[slot].socket);
    console.Write("RAC : disconnecting socket...[ OK ]\n");
    const int32_t last = connectionCount - 1;
    // The last connection fills the gap: with slots 0, 1 and 2, closing 0 moves 2 to 0 and leaves
    // two in use. The vacated end is then reset so that no socket or name stays behind.
    if (slot != last) connections[slot] = connections[last];
    connections[last] = cRacConnection{};
    connectionCount = last;
    ++closeCount;
}

void RacSend(int32_t slot, const char* format, ...) {
    // Sending to a slot that is no longer in use does nothing.
    if (!ValidSlot(slot)) return;
    char text[kSendSize];
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0) return;
    // A longer text is cut at 511 characters. Text that comes from a user must be passed as an
    // argument and not as the format.
    const size_t length = static_cast<size_t>(written) < sizeof text ? static_cast<size_t>(written) : sizeof text - 1;
    // The terminating zero is sent along with the text, 512 bytes at most.
    SendBytes(connections[slot].socket, text, length + 1);
}

void RacAddDescriptors(cPollSet& set, bool withListener) {
    // With no free slot RacAccept would leave a new connection queued, and its readable listener
    // would end each wait at once.
    if (withListener && listener >= 0 && connectionCount < kRacMaxConnections) set.Add(listener);
    // A connection waiting for its password job reads nothing until it is done.
    for (int32_t slot = 0; slot < connectionCount; ++slot)
        if (connections[slot].waiting == 0) set.Add(connections[slot].socket);
}

int32_t RacConnectionCount() { return connectionCount; }

// Asks the socket and not the settings, so the port is right even when the system chose it; 0
// while not listening.
uint16_t RacListenPort() { return listener >= 0 ? LocalPort(listener) : 0; }

void RacCloseAll() {
    while (connectionCount > 0) RacClose(connectionCount - 1);
    // The connections are closed first, from the end, so none has to be moved.
    if (listener >= 0) CloseSocket(listener);
    listener = -1;
    refusals.clear();
    // Results of jobs still running find no ticket afterwards and are dropped, so an account being
    // added at that moment is not created.
    racPending.clear();
}
