/*
 * Takes a connection from its login packet to a character in the world. AccountLogin and GameLogin
 * copy the credentials out of the packet row and call BeginCheck, which settles the login at once
 * or hands the password to passwordWorker; OnChecked and OnHashed pick it up again by ticket. A
 * granted account login leads to the server list and ServerSelect, a granted game login to the
 * character list, CharPlay and EnterWorld. acctno carries the account between these packets and is
 * -1 until one is granted. Failed checks are counted per peer address.
 */
#include "net/login.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/admin.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/pwworker.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/version.h"
#include "map/mapS.h"
#include "map/regions.h"
#include "net/Network.h"
#include "net/fastwalk.h"
#include "net/SndPkg.h"
#include "net/dispatch.h"
#include "net/entries.h"
#include "net/ipaddress.h"
#include "net/itempackets.h"
#include "net/lightpackets.h"
#include "net/packetbuilder.h"
#include "net/packetlengths.h"
#include "net/prompts.h"
#include "platform/resolve.h"
#include "server/serverlog.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/weight.h"
#include "world/worldhooks.h"

cEnterWorldEntries enterWorldEntries = [] {
    cEnterWorldEntries e{};
    e.Reset();
    return e;
}();

namespace {

constexpr size_t kLoginField = 30;
constexpr size_t kPasswordScratch = 32;
constexpr int32_t kListedChars = 5;

// The password of the login packet being handled; wiped after each use.
char passwordScratch[kPasswordScratch];

// The failed checks of one address. start is the time of the first failure and does not move with
// later ones; warned limits the log to one line per window.
struct cRefusalWindow {
    uint32_t start = 0;
    int32_t count = 0;
    bool warned = false;
};
// Keyed by address and not by slot, so closing the connection and opening another keeps the count.
// An entry goes when a login from the address gets through, when RefusedAsFlood finds its window
// over, or on ResetLoginRefusals.
std::map<uint32_t, cRefusalWindow> refusalsByAddress;

const uint8_t* Row(int32_t slot) { return buffer[static_cast<uint32_t>(slot)].Data(); }

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

// A whole packet image; the builder writes the id and a variable length itself.
void Send(int32_t slot, uint8_t id, const uint8_t* bytes, uint16_t total) {
    // The image contains its own header, which is skipped here: id and length for a variable
    // packet, the id alone for a fixed one. A variable image of 46 bytes adds 43, while the total
    // given to the builder stays 46.
    const uint16_t head = PacketLength(id) == kVariableLength ? 3 : 1;
    packetBuilder.StartPacketConstruction(id, total);
    if (total > head) packetBuilder.AddPacketData(bytes + head, static_cast<uint16_t>(total - head));
    packetBuilder.finishpacket(slot);
}

// The name field of a login packet: at most 30 bytes, up to its first zero.
std::string LoginName(const uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, kLoginField));
}

void WipePassword() { sodium_memzero(passwordScratch, sizeof passwordScratch); }

// A peer that keeps guessing is refused without a check until its window ends.
bool RefusedAsFlood(int32_t slot) {
    const uint32_t address = peerAddress[static_cast<uint32_t>(slot)];
    auto it = refusalsByAddress.find(address);
    if (it == refusalsByAddress.end()) return false;
    cRefusalWindow& w = it->second;
    // The window ends a fixed time after the first failure. Logins refused by this function are
    // not counted, so further tries during the lock-out do not extend it.
    if (GetClock() - w.start >= kLoginRefusalWindowMs) {
        refusalsByAddress.erase(it);
        return false;
    }
    if (w.count < kLoginRefusalLimit) return false;
    if (!w.warned) {
        w.warned = true;
        LOG('W', "logins from %s refused for a while: %i refused logins in a row\n", IpToString(address).c_str(),
            w.count);
    }
    return true;
}

// Only a name or password that failed its check is a guess; an account in
// use or banned was named with the right password.
void CountFailedAddress(uint32_t address) {
    cRefusalWindow& w = refusalsByAddress[address];
    if (w.count == 0) w.start = GetClock();
    ++w.count;
}

void CountFailedCheck(int32_t slot) { CountFailedAddress(peerAddress[static_cast<uint32_t>(slot)]); }

// A login that got through ends the run of failures from its address.
void ForgetFailedChecks(int32_t slot) { refusalsByAddress.erase(peerAddress[static_cast<uint32_t>(slot)]); }

void Refuse(int32_t slot, uint8_t reason) { SendLoginRefusal(slot, reason); }

void RefuseFailedCheck(int32_t slot, uint8_t reason) {
    CountFailedCheck(slot);
    SendLoginRefusal(slot, reason);
}

cCharacter* CharAt(int32_t index) { return charManager ? charManager->GetChar(index) : nullptr; }

cCharacter* SlotChar(int32_t slot) { return CharAt(currchar[static_cast<uint32_t>(slot)]); }

// Fills one 40-byte entry: index at 0, name at 2, two fixed bytes at 34, address at 36. The name
// is cut to 31 bytes and gets no terminator here, so the caller must pass zeroed memory. A bad
// address is logged and the entry is still written.
void WriteServerEntry(uint8_t* at, uint16_t index, const std::string& name, const std::string& address) {
    Put16(at, index);
    const size_t n = name.size() < 31 ? name.size() : 31;
    memcpy(at + 2, name.data(), n);
    at[34] = 0x12;
    at[35] = 0x01;
    uint32_t ip = 0;  // network byte order: the bytes already stand in dotted order
    if (!ParseDottedIPv4(address.c_str(), ip)) LOG('W', "server list: \"%s\" is no dotted address\n", address.c_str());
    memcpy(at + 36, &ip, 4);
}

bool IsGameMasterInRegion(const cCharacter* ch) { return ch->HasGMRights(); }

// A login whose password job runs: what the steps after the check need. The
// packet row cannot hold it: rows stay put when slots move down.
struct cPendingLogin {
    bool game = false;      // the game login, else the account login
    bool creating = false;  // the job hashes the password of a new account
    std::string name;
    std::string password;
    // The hash the job compares with. It goes back to CheckedLogin together with the outcome,
    // because the account may have changed while the job ran.
    std::string checkedHash;
    uint32_t address = 0;  // the peer, for the lock-out after a close
    // With a destructor declared the class would get no implicit moves, so they are asked for
    // here. Declaring them also rules out copies, so passing a login between the stack and
    // pendingLogins cannot duplicate the password by accident.
    cPendingLogin() = default;
    cPendingLogin(cPendingLogin&&) = default;
    cPendingLogin& operator=(cPendingLogin&&) = default;
    ~cPendingLogin() { WipeSecret(password); }
};
// Keyed by the worker's ticket, since slot numbers shift while a job runs; passwordWait of the
// slot holds the same ticket and links the two. The entry outlives a closed connection until its
// job reports, so OnChecked can still count a wrong password.
std::map<uint32_t, cPendingLogin> pendingLogins;

void BeginCheck(int32_t slot, cPendingLogin& login);
void OnChecked(const cPasswordResult& result);
void OnHashed(const cPasswordResult& result);

void Wait(int32_t slot, uint32_t ticket, cPendingLogin& login) {
    // Another login on the same slot overwrites the ticket, and the older job then finds no slot
    // to answer. login is moved from in the next step, so callers must not use it after Wait.
    passwordWait[static_cast<uint32_t>(slot)] = ticket;
    pendingLogins[ticket] = std::move(login);
}

// The pending login of a finished job and the slot that waits for it (-1:
// the connection is gone).
int32_t TakePending(uint32_t ticket, cPendingLogin& login) {
    auto it = pendingLogins.find(ticket);
    // -2 is a ticket without an entry, and login stays empty. With -1 the stored login is still
    // handed over, because OnChecked needs its address.
    if (it == pendingLogins.end()) return -2;
    login = std::move(it->second);
    pendingLogins.erase(it);
    const int32_t slot = SlotWaitingFor(ticket);
    if (slot >= 0) passwordWait[static_cast<uint32_t>(slot)] = 0;
    return slot;
}

// The account login once the account is known.
void AccountGranted(int32_t slot, const std::string& name) {
    const uint32_t s = static_cast<uint32_t>(slot);
    // The account is read from acctno, so callers must store it there first.
    if (accountManager->IsOnline(acctno[s]) && !srvParms.ALWAYSRELOGIN) {
        // Without an account the connection cannot go on to the relay.
        acctno[s] = -1;
        return Refuse(slot, refusal::kInUse);
    }
    ForgetFailedChecks(slot);
    accountManager->SetLastUsed(acctno[s], GetDayNumber());
    SendServerListFor(slot, name);
}

// What follows the check's result (account number, -3 unknown, -4 wrong, -5 banned).
void FinishLogin(int32_t slot, cPendingLogin& login, int32_t result) {
    const uint32_t s = static_cast<uint32_t>(slot);
    // The game login does not ask here whether the account is in use; CharPlay does that once the
    // character is known. The account login asks in AccountGranted.
    if (login.game) {
        if (result >= 0) {
            ForgetFailedChecks(slot);
            acctno[s] = result;
            Network->SendCharList(slot);
            return;
        }
        if (result == -5) return Refuse(slot, refusal::kBlocked);
        if (result == -4) return RefuseFailedCheck(slot, refusal::kInvalid);
        if (!srvParms.AUTO_CREATE_ACCTS) return RefuseFailedCheck(slot, refusal::kBadCredentials);
        // An unknown account with automatic creation on: no answer.
        CountFailedCheck(slot);
        return;
    }
    if (result == -5) return Refuse(slot, refusal::kBlocked);
    if (result == -4) return RefuseFailedCheck(slot, refusal::kInvalid);
    if (result == -3) {
        if (!srvParms.AUTO_CREATE_ACCTS) return RefuseFailedCheck(slot, refusal::kBadCredentials);
        if (login.password.empty()) return RefuseFailedCheck(slot, refusal::kInvalid);
        // The account keeps the password the login check compares with.
        login.creating = true;
        // OnHashed finishes the creation. Until then acctno stays -1, and CharPlay ignores a
        // connection in that state.
        const uint32_t ticket = passwordWorker.Hash(login.password, OnHashed);
        Wait(slot, ticket, login);
        return;
    }
    acctno[s] = result;
    AccountGranted(slot, login.name);
}

void BeginCheck(int32_t slot, cPendingLogin& login) {
    // An unknown name (-3) and an account without a stored password (-4) are settled at once and
    // need no verify job. FinishLogin may still start a hash job for an unknown name, so a login
    // can be pending after either route.
    const cAccount* a = accountManager != nullptr ? accountManager->Find(login.name) : nullptr;
    if (a == nullptr) return FinishLogin(slot, login, -3);
    if (a->pass.empty()) return FinishLogin(slot, login, -4);
    // Clear text read by a reload and not hashed yet costs no check.
    if (a->clearPass)
        return FinishLogin(slot, login,
                           accountManager->CheckedLogin(login.name, a->pass, cAccounts::ClearMatches(*a, login.password)));
    login.creating = false;
    login.checkedHash = a->pass;
    const uint32_t ticket = passwordWorker.Verify(a->pass, login.password, OnChecked);
    Wait(slot, ticket, login);
}

// The order of steps matters. The pending entry is taken out first, so it is gone whatever
// follows; then a closed connection is settled; then the lock-out is tested before the result is
// used, so even a right password is refused while the address is locked.
void OnChecked(const cPasswordResult& result) {
    cPendingLogin login;
    const int32_t slot = TakePending(result.ticket, login);
    if (slot == -2) return;
    if (slot < 0) {
        // Closing early must not spare a guess its count.
        if (!result.ok) CountFailedAddress(login.address);
        return;
    }
    // Checks run side by side; the lock-out holds as if they had run in turn.
    if (RefusedAsFlood(slot)) return SendLoginRefusal(slot, refusal::kInvalid);
    const int32_t outcome = accountManager != nullptr
                                ? accountManager->CheckedLogin(login.name, login.checkedHash, result.ok)
                                : -3;
    // The outcome belongs to a hash that no longer counts. The password is still in login, so the
    // check starts over under a new ticket.
    if (outcome == cAccounts::kLoginStale) return BeginCheck(slot, login);
    FinishLogin(slot, login, outcome);
}

void OnHashed(const cPasswordResult& result) {
    cPendingLogin login;
    const int32_t slot = TakePending(result.ticket, login);
    if (slot < 0 || accountManager == nullptr) return;
    // Another login created the name meanwhile: this one is checked against it.
    if (accountManager->Exists(login.name.c_str())) return BeginCheck(slot, login);
    // A failed hash and a failed creation both give a negative number and end in the same counted
    // refusal. A connection that closed during hashing has returned above, so no account is
    // created for it.
    const int32_t created = result.ok ? accountManager->CreateAccountHashed(login.name, result.hash) : -1;
    if (!result.ok) LOG('E', "the password of the new account %s could not be hashed\n", login.name.c_str());
    if (created < 0) return RefuseFailedCheck(slot, refusal::kBadCredentials);
    acctno[static_cast<uint32_t>(slot)] = created;
    AccountGranted(slot, login.name);
}

}  // namespace

int32_t SlotWaitingFor(uint32_t ticket) {
    // Slots that wait for nothing hold 0, so a search for 0 would return the first idle slot.
    if (ticket == 0) return -1;
    for (int32_t i = 0; i < now && i < kMaxConnections; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        if (passwordWait[s] != ticket) continue;
        // A character waiting out its logout has no connection left to answer.
        if (client[s] == kDelayedLogoutSocket) {
            passwordWait[s] = 0;
            return -1;
        }
        return i;
    }
    return -1;
}

// The first entry of clientsAllowed selects the text: "ALL" says nothing is checked,
// "SERVER_DEFAULT" or an empty list names the recommended client, and anything else joins the
// whole list, so A and B read "A or B". This is a message and turns no client away. The joined
// list has no fixed length, hence the std::string instead of the 512-byte buffer.
void VersionNotice(int32_t slot) {
    const char* recommended = serverVersion.recommendedClient.c_str();
    char text[512];
    if (!clientsAllowed.empty() && clientsAllowed[0] == "ALL") {
        snprintf(text, sizeof text,
                 "There is NO client version checking active on this shard. The recommanded-dev-team-supported "
                 "client version for this server version is client version %s though",
                 recommended);
        ColouredSysMessage(slot, 0x37, text);
        return;
    }
    if (clientsAllowed.empty() || clientsAllowed[0] == "SERVER_DEFAULT") {
        snprintf(text, sizeof text,
                 "This shard requires the recommanded-dev-team-supported client version for this server version "
                 "client version %s",
                 recommended);
        ColouredSysMessage(slot, 0x40, text);
        return;
    }
    std::string list = clientsAllowed[0];
    for (size_t i = 1; i < clientsAllowed.size(); ++i) list += " or " + clientsAllowed[i];
    const std::string all =
        "This shard requires client version[s] " + list + " The Orvalde team recommanded client is " + recommended;
    ColouredSysMessage(slot, 0x37, all.c_str());
}

namespace {

void AntiInjectionBook(int32_t slot) {
    uint8_t p[273] = {};
    p[0] = 0xD4;
    Put16(p + 1, sizeof p);
    p[3] = 0x42;
    p[4] = 0xA6;
    p[5] = 0x29;
    p[6] = 0x6E;
    // Both counts include the closing zero. "das buch" has 8 characters, so its 9 bytes fill
    // offsets 13 to 21 and the next count stands at 22.
    Put16(p + 11, 9);
    memcpy(p + 13, "das buch", 9);
    Put16(p + 22, 5);
    memcpy(p + 24, "orvl", 5);
    Send(slot, 0xD4, p, sizeof p);
}

}  // namespace

// EnterWorld calls these entries without a null test, so each needs a callable, even one that does
// nothing. Code that replaces an entry must keep to that.
void cEnterWorldEntries::Reset() {
    issueFastWalkKey = IssueFastWalkKey;
    calcCharWeight = [](cCharacter* c) { Weight.CalcCharWeight(c); };
    sendSeason = SendSeason;
    partyMemberLogin = [](cCharacter*) {};      // no parties exist until the party code does
    ejectFromForeignHouse = [](cCharacter*) {};  // no houses exist until the house code does
}

void InstallLoginHandlers() {
    laterEntries.accountLogin = [](int32_t slot) { Network->AccountLogin(slot); };
    laterEntries.gameLogin = [](int32_t slot) { Network->GameLogin(slot); };
    laterEntries.sendWornItems = [](int32_t slot, const cCharacter* c) {
        // The entry passes a const character, but SendWornItems writes onHorse, so the modifiable
        // record is fetched again by index. A null result is ignored there.
        SendWornItems(slot, c != nullptr && charManager != nullptr ? charManager->GetChar(c->GetIndex()) : nullptr);
    };
    InstallPromptHandlers();
}

void InitRelayKey() {
    RelayKey = 0;
    while (RelayKey == 0)
        if (!SecureRandomBytes(&RelayKey, sizeof RelayKey)) RelayKey = 0x4F52564C;
}

// Jobs still running at this point report tickets that TakePending no longer knows, so their
// results are dropped without an answer.
void ResetLoginRefusals() {
    refusalsByAddress.clear();
    pendingLogins.clear();
}

int32_t PendingLoginChecks() { return static_cast<int32_t>(pendingLogins.size()); }

void SendLoginRefusal(int32_t slot, uint8_t reason) {
    const uint8_t p[2] = {0x82, reason};
    Send(slot, 0x82, p, 2);
}

// Returns the number of matches, not the number stored: with seven characters and max 5, out
// receives five and the result is 7. Callers must bound their own index. A null out only counts.
int32_t AccountCharacters(int32_t account, bool playersOnly, cCharacter** out, int32_t max) {
    int32_t n = 0;
    if (charManager == nullptr) return 0;
    for (cAllCharsIterator it; it.GetChar() != nullptr; it.Next()) {
        cCharacter* c = it.GetChar();
        if (c->account != account || (playersOnly && c->npc)) continue;
        if (n < max && out != nullptr) out[n] = c;
        ++n;
    }
    return n;
}

// A slot counts while it plays (perm) or waits out a delayed logout. A connection still choosing
// its character is neither, and its currchar is not read.
bool CharacterInWorld(const cCharacter* character) {
    if (character == nullptr) return false;
    for (int32_t i = 0; i < now && i < kMaxConnections; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        if (!perm[s] && client[s] != kDelayedLogoutSocket) continue;
        const cCharacter* c = CharAt(currchar[s]);
        if (c != nullptr && c->serial == character->serial) return true;
    }
    return false;
}

bool AccountHasCharInWorld(int32_t account) {
    for (int32_t i = 0; i < now && i < kMaxConnections; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        if (!perm[s] && client[s] != kDelayedLogoutSocket) continue;
        const cCharacter* c = CharAt(currchar[s]);
        if (c != nullptr && c->account == account) return true;
    }
    return false;
}

void cNetwork::SplitLoginPassword(const char* field) {
    WipePassword();
    size_t n = 0;
    // Copying stops at a zero, at '/' or after 30 bytes, so "abc/def" yields "abc" and a password
    // cannot contain '/'. The closing zero lands at index 30 at the latest, inside the 32 bytes.
    while (n < kLoginField && n < kPasswordScratch - 1 && field[n] != 0 && field[n] != '/') {
        passwordScratch[n] = field[n];
        ++n;
    }
    passwordScratch[n] = 0;
}

int32_t cNetwork::Authenticate(const char* name, const char* password) const {
    if (accountManager == nullptr) return -3;
    return accountManager->Authenticate(name, password);
}

void cNetwork::AccountLogin(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    // Cleared before anything can fail, so a refused second login does not leave the connection
    // with the account of an earlier one.
    acctno[s] = -1;
    loginTried[s] = 1;
    if (RefusedAsFlood(slot)) {
        SendLoginRefusal(slot, refusal::kInvalid);
        return;
    }
    const uint8_t* p = Row(slot);
    cPendingLogin login;
    // The id is byte 0, the name fills bytes 1 to 30 and the password 31 to 60. The scratch copy
    // is wiped as soon as login has its own.
    login.name = LoginName(p + 1);
    SplitLoginPassword(reinterpret_cast<const char*>(p + 31));
    login.password = passwordScratch;
    WipePassword();
    login.address = peerAddress[s];
    BeginCheck(slot, login);
}

void cNetwork::SendServerList(int32_t slot) { SendServerListFor(slot, LoginName(Row(slot) + 1)); }

void SendServerListFor(int32_t slot, const std::string& name) {
    const uint32_t s = static_cast<uint32_t>(slot);
    char text[200];
    snprintf(text, sizeof text, "Client [%s] connected [first] using Account '%s'.\n",
             IpToString(peerAddress[s]).c_str(), name.c_str());
    console.Write(text);
    if (srvParms.SERVER_LOG) LogToFile(text, "server.log");

    const bool alias = srvParms.ALIASNAME != "NONE";
    const uint16_t entries = alias ? 2 : 1;
    // Room for two entries, 6 + 40 * 2 = 86; without an alias 46 bytes are sent. The zeroes also
    // end the names that WriteServerEntry copies.
    uint8_t p[86] = {};
    const uint16_t total = static_cast<uint16_t>(6 + 40 * entries);
    p[0] = 0xA8;
    Put16(p + 1, total);
    p[3] = 0xCC;
    Put16(p + 4, entries);
    WriteServerEntry(p + 6, 0, srvParms.SHARDNAME, srvParms.CLIENTRELAYADDRESS);
    if (alias) WriteServerEntry(p + 46, 1, srvParms.ALIASNAME, srvParms.ALIASADDRESS);
    Send(slot, 0xA8, p, total);
}

void cNetwork::ServerSelect(int32_t slot) {
    // The client returns the index of the entry it picked, and byte 2 is its low half. 0 is the
    // shard and 1 the alias, so the order in SendServerListFor must stay the same.
    const bool alias = Row(slot)[2] != 0;
    const std::string& address = alias ? srvParms.ALIASADDRESS : srvParms.CLIENTRELAYADDRESS;
    uint32_t ip = 0;
    if (!ParseDottedIPv4(address.c_str(), ip)) LOG('W', "relay: \"%s\" is no dotted address\n", address.c_str());
    uint8_t p[11] = {};
    p[0] = 0x8C;
    memcpy(p + 1, &ip, 4);
    Put16(p + 5, srvParms.GAMESERVERPORT);
    WriteU32BE(RelayKey, p + 7);
    Send(slot, 0x8C, p, sizeof p);
}

void cNetwork::GameLogin(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    acctno[s] = -1;
    loginTried[s] = 1;
    if (RefusedAsFlood(slot)) {
        SendLoginRefusal(slot, refusal::kInvalid);
        return;
    }
    const uint8_t* p = Row(slot);
    cPendingLogin login;
    login.game = true;
    // Four bytes stand between id and name in this packet, so the fields begin at 5 and 35 and not
    // at 1 and 31 as in AccountLogin.
    login.name = LoginName(p + 5);
    SplitLoginPassword(reinterpret_cast<const char*>(p + 35));
    login.password = passwordScratch;
    WipePassword();
    login.address = peerAddress[s];
    BeginCheck(slot, login);
}

void cNetwork::SendCharList(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    uint8_t flags[3] = {0xB9, 0, 0};
    Put16(flags + 1, srvParms.AOSMODE ? 0x801F : 0x0003);
    Send(slot, 0xB9, flags, sizeof flags);

    cCharacter* listed[kListedChars] = {};
    const int32_t all = AccountCharacters(acctno[s], false, listed, kListedChars);
    if (all > kListedChars) LOG('E', "more than 5 chars on account# %i\n", acctno[s]);
    const int32_t n = all < kListedChars ? all : kListedChars;

    // The layout is 4 header bytes, five character records of 60 up to offset 304, one count byte,
    // start places of 63 bytes from 305 to 872 and 4 feature bytes, together 876. That leaves room
    // for nine start places; more would run into the features. The array is static, so without the
    // memset names from the previous client's list would remain.
    static uint8_t p[876];
    memset(p, 0, sizeof p);
    p[0] = 0xA9;
    Put16(p + 1, sizeof p);
    p[3] = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) memcpy(p + 4 + 60 * i, listed[i]->name, strnlen(listed[i]->name, 30));
    p[304] = kStartLocations;
    for (int i = 0; i < kStartLocations; ++i) {
        uint8_t* at = p + 305 + 63 * i;
        at[0] = static_cast<uint8_t>(i);
        memcpy(at + 1, startlocations[i][0], strnlen(startlocations[i][0], 30));
        memcpy(at + 32, startlocations[i][1], strnlen(startlocations[i][1], 30));
    }
    uint32_t features = 0;
    if (srvParms.NPCPOPUPMENUES) features |= 0x08;
    if (srvParms.AOSMODE) features |= 0x20;
    WriteU32BE(features, p + 872);
    Send(slot, 0xA9, p, sizeof p);
}

void cNetwork::CharPlay(int32_t slot) {
    int32_t s = slot;
    const int32_t account = acctno[static_cast<uint32_t>(s)];
    if (account < 0 || accountManager == nullptr) return;
    const uint8_t wanted = Row(slot)[68];
    cCharacter* chosen = nullptr;
    cCharacter* players[256] = {};
    const int32_t count = AccountCharacters(account, true, players, 256);
    // wanted is a single byte, so it stays inside the 256 places even when count is larger. A
    // place beyond the account's characters leaves chosen null, and the request gets no answer.
    if (wanted < count) chosen = players[wanted];
    if (chosen == nullptr) return;

    // Stale online state: nobody plays the account's online character any
    // more, or the chosen one is it and its logout time has come. Another
    // character's old logout time says nothing about the one in the world.
    const uint32_t logout = static_cast<uint32_t>(chosen->logoutTime);
    const bool logoutReached = logout != kNoLogoutTime && TimeReached(GetClock(), logout);
    const int32_t online = accountManager->GetOnlineChar(account);
    if (online < 0 || !AccountHasCharInWorld(account) || (online == chosen->GetIndex() && logoutReached))
        chosen->MarkOffline();

    // Stops a second character of an account that already has one online, except for staff
    // characters, account 0 or ALWAYSRELOGIN. It relies on the clean-up above: a leftover online
    // mark would otherwise lock out an account that nobody plays.
    if (accountManager->GetOnlineChar(account) >= 0 && !chosen->HasGMRights() && account != 0 &&
        !srvParms.ALWAYSRELOGIN) {
        const uint8_t p[2] = {0x53, 0x05};
        Send(s, 0x53, p, 2);
        return;
    }
    chosen->MarkOnline();
    chosen->logoutTime = static_cast<int32_t>(kNoLogoutTime);
    // Take-over: the copy waiting out its delayed logout gives way.
    for (int32_t j = 0; j < now && j < kMaxConnections; ++j) {
        if (j == s || client[static_cast<uint32_t>(j)] != kDelayedLogoutSocket) continue;
        const cCharacter* waiting = CharAt(currchar[static_cast<uint32_t>(j)]);
        if (waiting == nullptr || waiting->serial != chosen->serial) continue;
        // Removing slot j moves the later slots down by one: with j 2 and s 5, this connection
        // stands at 4 afterwards. s is corrected for that, so the code below must use s and not
        // slot. The loop ends here because its index no longer fits the shifted slots.
        shufflenowarrays(j);
        CorrectSockPositionAfterDisconnect(s, j);
        break;
    }
    currchar[static_cast<uint32_t>(s)] = chosen->GetIndex();
    EnterWorld(s);
}

void cNetwork::EnterWorld(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    uint8_t map[6] = {0xBF, 0x00, 0x06, 0x00, 0x08, 0x00};
    const cMap* first = mapList != nullptr ? mapList->At(mapList->Find(0)) : nullptr;
    if (first == nullptr || first->BLOCKY < 300) map[5] = 2;
    Send(slot, 0xBF, map, sizeof map);

    if (srvParms.ANTIFASTWALKHACKTOOLS) {
        // 29 is 5 header bytes plus six keys of 4. Issuing a key also queues it for the slot, so
        // the client begins with keys that its walk requests can use up.
        uint8_t keys[29] = {0xBF, 0x00, 29, 0x00, 0x01};
        for (int i = 0; i < 6; ++i) WriteU32BE(enterWorldEntries.issueFastWalkKey(slot), keys + 5 + 4 * i);
        Send(slot, 0xBF, keys, sizeof keys);
    }
    // Must be set before the region check below, since SendLightLevel sends nothing to a slot
    // whose perm is 0.
    perm[s] = 1;
    targetok[s] = 0;
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[s]);
        return;
    }

    ch->spiritSpeakTimer.Clear();
    ch->beggingTimer.Clear();
    ch->stealthSteps = -1;
    if ((ch->priv & 0x81) == 0) ch->hidden = 0;
    // The level kept on the character is what its last connection was sent;
    // this client has been sent none.
    ch->lightSent = kNoLightSent;
    uint8_t confirm[37] = {};
    confirm[0] = 0x1B;
    WriteU32BE(static_cast<uint32_t>(ch->serial), confirm + 1);
    Put16(confirm + 9, ch->GetBody());
    Put16(confirm + 11, ch->pos.x);
    Put16(confirm + 13, ch->pos.y);
    confirm[16] = static_cast<uint8_t>(ch->pos.z);
    confirm[17] = ch->dir;
    confirm[21] = 0x7F;
    confirm[27] = 0x07;
    confirm[28] = ch->poisoned ? 0x04 : 0x00;
    confirm[29] = 0x09;
    confirm[30] = 0x60;
    Send(slot, 0x1B, confirm, sizeof confirm);

    ch->war = 0;
    SendWornItems(slot, ch);
    if (worldHooks.teleportRedraw != nullptr) worldHooks.teleportRedraw(ch, ch->pos, 1);
    else LOG('M', "TeleportRedraw for slot %i: not available yet\n", slot);
    if (worldHooks.drawChar != nullptr) worldHooks.drawChar(slot, ch, 0);
    else LOG('M', "DrawChar for slot %i: not available yet\n", slot);

    const uint8_t peace[5] = {0x72, 0x00, 0x00, 0x32, 0x00};
    Send(slot, 0x72, peace, sizeof peace);
    const uint8_t complete[1] = {0x55};
    Send(slot, 0x55, complete, 1);
    const uint8_t time[4] = {0x5B, 0x0D, 0x1A, 0x3C};
    Send(slot, 0x5B, time, sizeof time);

    enterWorldEntries.calcCharWeight(ch);
    ch->region = 255;
    CheckRegionChange(ch);

    if (srvParms.JOINMSG) {
        if (strcmp(ch->name, "pty Slot --") == 0) CopyBounded(ch->name, sizeof ch->name, "A new Character");
        char text[96];
        snprintf(text, sizeof text, "%s entered the realm", ch->name);
        SendBroadcast(text, slot);
    }
    ch->MarkOnline();
    // The setting is in seconds and the clock in milliseconds, so a value of 60 puts the time
    // 60000 ahead of now.
    ch->murderDecayTime = servertime + static_cast<uint32_t>(srvParms.MURDER_DECAY) * 1000u;
    // Its time of silence counts from entering, not from a packet it may not send yet.
    RestartInactivity(ch);
    SendMotd(slot);
    if (srvParms.SHOW_CVCS_INFO_AT_LOGIN || IsGameMasterInRegion(ch)) VersionNotice(slot);
    if (srvParms.ANTIINJECTION) AntiInjectionBook(slot);
    enterWorldEntries.partyMemberLogin(ch);
    if (!IsGameMasterInRegion(ch)) enterWorldEntries.ejectFromForeignHouse(ch);
    enterWorldEntries.sendSeason(slot);
}

void SendWornItems(int32_t slot, cCharacter* character) {
    if (character == nullptr) return;
    // Worked out afresh from the worn items: an item on layer 25 sets it again, and a character
    // without one does not keep an old value.
    character->onHorse = 0;
    int32_t cursor = 0;
    for (int n = 0; n < 66665; ++n) {
        cWorldItem* item = NextItemInContainer(character->serial, cursor);
        if (item == nullptr) break;
        if (item->layer == 25) character->onHorse = 1;
        SendWornItem(slot, item);
    }
}

// Finds two connections that share a character or an account and closes both. It handles one pair
// per call and returns true, because the disconnects shift slots and spoil both loop indices; a
// caller that wants no pair left repeats the call until it returns false. Slots waiting out a
// logout are not counted as rivals.
bool CheckDualLogins() {
    for (int32_t a = 0; a < now && a < kMaxConnections; ++a) {
        const uint32_t sa = static_cast<uint32_t>(a);
        const cCharacter* c = perm[sa] || client[sa] == kDelayedLogoutSocket ? CharAt(currchar[sa]) : nullptr;
        if (c == nullptr) continue;
        if (acctno[sa] != c->account) LOG('E', "CheckDualLogins: Account information inconsistent !");
        if (client[sa] == kDelayedLogoutSocket) continue;
        for (int32_t i = a + 1; i < now && i < kMaxConnections; ++i) {
            const uint32_t si = static_cast<uint32_t>(i);
            if (client[si] == kDelayedLogoutSocket) continue;
            // A connection that has not entered the world has no character to compare, but an
            // equal account number is enough for a conflict.
            const cCharacter* other = perm[si] ? CharAt(currchar[si]) : nullptr;
            const bool sameChar = other != nullptr && other->serial == c->serial;
            if (!sameChar && acctno[si] != acctno[sa]) continue;
            SendLoginRefusal(a, refusal::kInUse);
            SendLoginRefusal(i, refusal::kInUse);
            // The refusals have to leave the builder's buffers before the connections are closed,
            // or the clients might not learn the reason.
            packetBuilder.FlushSocket(a);
            packetBuilder.FlushSocket(i);
            const int32_t before = now;
            Network->Disconnect(i, false);
            int32_t kept = a;
            // now drops when Disconnect has removed slot i. If the slot stayed in place nothing
            // has moved, and correcting kept would point it at the wrong connection.
            if (now < before) CorrectSockPositionAfterDisconnect(kept, i);
            if (kept >= 0) Network->Disconnect(kept, false);
            return true;
        }
    }
    return false;
}
