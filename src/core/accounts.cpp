/*
 * Holds the game accounts in memory, keyed by name and by number, and mirrors them in a
 * script-format text file that the operator may edit too. A load parses into a separate cParse and
 * swaps it in only after the whole file was read. Creating, erasing or altering an account updates
 * the live tables, appends to the journal pending_ and raises changeCount_. A save writes the
 * tables, or, when the file on disk is not the one last read or written, parses it again and
 * replays the journal on it. Clear passwords found in the file are hashed during the load or by
 * passwordWorker, matched by ticket.
 */
#include "core/accounts.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sodium.h>
#include <sys/stat.h>
#include <vector>

#include "core/CArray.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/pwworker.h"
#include "core/scripts.h"
#include "platform/atomicfile.h"
#include "world/chars.h"
#include "world/npcs.h"

// OnClearHashed reaches the accounts through this pointer; while it is null, finished hashes are
// dropped.
cAccounts* accountManager = nullptr;
// Asked by GiftPerAccount for one character at a time; returning true ends the search for that
// account.
AccountGiftOffer accountGiftOffer = nullptr;

namespace {

// Bounds the loop over sections and the loop inside one record separately, so neither depends on
// the reader ever reporting EOF.
constexpr int kMaxLines = 66666;
// Both limits set the cost of new hashes. libsodium stores the limits inside each hash string, so
// hashes made with other values still verify after a change here.
constexpr unsigned long long kHashOps = 2;
constexpr size_t kHashMem = 8u * 1024u * 1024u;
constexpr size_t kNumberTextMax = 127;  // the rest of a header line after "ACCOUNT "

// The number of a record header's value ("ACCOUNT 12"); false when the
// header is not an account header or its number is not a whole number >= 0.
bool ParseAccountHeader(const char* value, int32_t& number) {
    static const char kPrefix[] = "ACCOUNT ";
    if (strncmp(value, kPrefix, sizeof kPrefix - 1) != 0) return false;
    // sizeof counts the terminating zero, hence the minus one: rest points at the first character
    // after the blank.
    const char* rest = value + sizeof kPrefix - 1;
    size_t len = strlen(rest);
    // 127 characters and the terminating zero exactly fill the 128 elements of accnumb.
    if (len > kNumberTextMax) return false;
    CArray<char, 128> accnumb("accnumb");
    for (size_t i = 0; i < len; ++i) accnumb[static_cast<uint32_t>(i)] = rest[i];
    accnumb[static_cast<uint32_t>(len)] = 0;
    const char* text = &accnumb[0];
    // A header with nothing after the blank means account 0, which strtol alone would report as no
    // number.
    if (text[0] == 0) {
        number = 0;
        return true;
    }
    // strtol reports overflow only through errno and does not reset it, so an older error would be
    // taken for its own.
    errno = 0;
    char* end = nullptr;
    long parsed = strtol(text, &end, 10);
    // The whole text must be a number: "12" leaves end on the zero and passes, "12x" leaves it on
    // the x and is refused.
    if (end == text || *end != 0 || errno == ERANGE) return false;
    // Where long has 64 bits, 3000000000 parses without ERANGE, so the int32_t range needs its own
    // test.
    if (parsed < 0 || parsed > INT32_MAX) return false;
    number = static_cast<int32_t>(parsed);
    return true;
}

// A REMOTEADMIN line whose value is 0 was meant to revoke, not to grant.
bool IsZeroValue(const char* value) {
    while (*value == ' ' || *value == '\t') ++value;
    // Exactly one 0 with optional blanks counts: " 0 " is zero, while "00", "01" and an empty
    // value are not, so a bare REMOTEADMIN still grants.
    if (*value != '0') return false;
    ++value;
    while (*value == ' ' || *value == '\t') ++value;
    return *value == 0;
}

bool SodiumReady() {
    // The function static runs sodium_init once, on first use. It returns 1 when the library was
    // initialised already, so only negative values mean failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool LaterThan(const struct timespec& a, const struct timespec& b) {
    if (a.tv_sec != b.tv_sec) return a.tv_sec > b.tv_sec;
    return a.tv_nsec > b.tv_nsec;
}

// WriteTables prints this text and ReadNumberNote searches for it. If it changes, notes in
// existing files are no longer found and the numbers of erased accounts can be forgotten.
constexpr char kNumberNote[] = "// Note: Last used Account Number was: ";

// The last number handed out, as the note line of the file keeps it; 0
// when the line is missing or not a number. Erased accounts leave no record,
// but their numbers may still be carried by characters.
int32_t ReadNumberNote(FILE* f) {
    int32_t found = 0;
    char line[512];
    while (fgets(line, sizeof line, f) != nullptr) {
        if (strncmp(line, kNumberNote, sizeof kNumberNote - 1) != 0) continue;
        errno = 0;
        char* end = nullptr;
        const long n = strtol(line + sizeof kNumberNote - 1, &end, 10);
        // Of several note lines the highest number wins. A line without digits parses as 0 and is
        // passed over, as are negative and oversized values.
        if (errno == 0 && n > found && n <= INT32_MAX) found = static_cast<int32_t>(n);
    }
    return found;
}

cFileIdentity IdentityOf(const struct stat& st) {
    cFileIdentity id;
    // Tells a real identity from a default one, which stands for a file that could not be
    // examined.
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    return id;
}

// Ignores the known flags, so callers test them first. Device and inode reveal a file that was
// replaced by another of equal size and time.
bool SameFile(const cFileIdentity& a, const cFileIdentity& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}

const char* ChangeWord(cAccountChange::Kind kind) {
    switch (kind) {
    case cAccountChange::kCreate: return "new account";
    case cAccountChange::kErase: return "erasure";
    case cAccountChange::kPassword: return "new password";
    case cAccountChange::kLastUsed: return "last login day";
    }
    return "change";
}

}  // namespace

// The tables one load builds before they replace the live ones.
struct cAccounts::cParse {
    std::map<std::string, cAccount> accounts;
    // Maps a number to the name that is the key in accounts. LoadAccount fills both maps together,
    // and FindNumber relies on them agreeing.
    std::map<int32_t, std::string> numbers;
    // The highest number seen in a valid header or the note line, including headers whose record
    // was then skipped.
    int32_t lastNumber = 0;
    // Passwords hashed during the parse itself; when above zero, Load counts a change so that the
    // hashes reach the file.
    int32_t converted = 0;
    int32_t deferred = 0;  // clear passwords left to the worker
    // Copied from hashOnWorker_; decides whether LoadAccount hashes a clear password at once or
    // marks it for the worker.
    bool hashLater = false;
    // Set on a read error or a failed hash; ParseFile then returns false and the live tables stay
    // as they are.
    bool failed = false;
    cFileIdentity identity;  // of the file read
    // Holds the replaced tables after a load: no clear text leaves unwiped.
    ~cParse() {
        for (auto& [name, a] : accounts)
            if (a.clearPass) WipeSecret(a.pass);
    }
};

cAccounts::~cAccounts() {
    // Must come before the save so that the file receives the hashes. It raises changeCount_ when
    // it had work, which makes the save below happen even if no account was changed.
    HashClearInPlace();
    if (changeCount_ == 0 || Save()) return;
    // The operator must learn which accounts lose what, not only that
    // errors were logged.
    const std::string names = PendingNames();
    LOG('E', "stopping with account changes that could not be written to %s: %s", kAccountFile, names.c_str());
    ConsolePrintf(console, "Account changes NOT written to %s and lost: %s\n", kAccountFile, names.c_str());
}

// Lists the journal for the operator, for example "bob (new account), account 12 (erasure)". A
// creation carries its name in the record; other kinds are looked up by number, and an account
// already erased can only be named by that number.
std::string cAccounts::PendingNames() const {
    std::string out;
    for (const cAccountChange& c : pending_) {
        std::string name = c.record.name;
        if (c.kind != cAccountChange::kCreate) {
            const cAccount* a = FindNumber(c.number);
            name = a != nullptr ? a->name : "account " + std::to_string(c.number);
        }
        if (!out.empty()) out += ", ";
        out += name + " (" + ChangeWord(c.kind) + ")";
    }
    // Hash conversions are counted by changeCount_ but not journaled, so an empty journal with
    // changes outstanding means only hashes are unwritten.
    if (out.empty()) out = "the password hashes";
    return out;
}

// Records one change for ApplyPending. Storing just the field that was set lets a replay leave the
// operator's edits to the other fields alone; an erasure needs only the number.
void cAccounts::Journal(cAccountChange::Kind kind, int32_t number, const cAccount* record) {
    cAccountChange c;
    c.kind = kind;
    c.number = number;
    // Only what the change sets: a clear text waiting for its hash stays out.
    if (record != nullptr && kind == cAccountChange::kCreate) c.record = *record;
    if (record != nullptr && kind == cAccountChange::kPassword) c.record.pass = record->pass;
    if (record != nullptr && kind == cAccountChange::kLastUsed) c.record.lastused = record->lastused;
    // Order matters: a creation must be replayed before a new password or erasure of the same
    // account.
    pending_.push_back(std::move(c));
}

bool cAccounts::ClearMatches(const cAccount& account, const std::string& password) {
    // sodium_memcmp needs equal lengths, so sizes are compared first. An empty password matches
    // nothing, not even an empty attempt.
    if (!account.clearPass || account.pass.empty() || account.pass.size() != password.size()) return false;
    return sodium_memcmp(account.pass.data(), password.data(), password.size()) == 0;
}

// The worker is handed a plain function, so the result finds its object through the global
// pointer.
void cAccounts::OnClearHashed(const cPasswordResult& result) {
    if (accountManager != nullptr) accountManager->FinishClearHash(result.ticket, result.ok, result.hash);
}

// Follows ticket to name to account and stores the hash there. Tickets are erased when a load, an
// erasure or a new password makes the result unwanted, so late results end at the first lookup.
void cAccounts::FinishClearHash(uint32_t ticket, bool ok, const std::string& hash) {
    auto t = clearTickets_.find(ticket);
    if (t == clearTickets_.end()) return;  // a later load replaced the account
    auto it = accounts_.find(t->second);
    clearTickets_.erase(t);
    // The name may by now belong to another record; only the account still waiting for this very
    // ticket may take the hash.
    if (it == accounts_.end() || !it->second.clearPass || it->second.hashTicket != ticket) return;
    cAccount& a = it->second;
    if (!ok) {
        // Kept in memory only; the next load tries again.
        LOG('E', "the password of account %s could not be hashed", a.name.c_str());
    } else {
        // Assigning to a std::string can release the old buffer without clearing it, so the clear
        // text is zeroed first.
        sodium_memzero(a.pass.data(), a.pass.size());
        a.pass = hash;
        a.clearPass = false;
    }
    a.hashTicket = 0;
    // Failed results are counted down too. With three passwords waiting, the first two results
    // return here and the third counts one change, so the batch leads to one write rather than
    // three.
    if (--pendingClear_ > 0) return;
    LOG('M', "clear-text passwords of %s were replaced by their hashes", kAccountFile);
    CountChange();
}

// The account's clear text no longer waits for its hash (a new password, an erasure).
void cAccounts::DropClear(cAccount& a) {
    if (!a.clearPass) return;
    WipeSecret(a.pass);
    // Without its ticket, a hash still being computed is ignored by FinishClearHash and cannot
    // overwrite what the caller sets next.
    clearTickets_.erase(a.hashTicket);
    a.clearPass = false;
    a.hashTicket = 0;
    // No change is counted here: RemoveAccount and ChangePasswordHashed both call CountChange
    // afterwards, which also covers the last waiting password.
    if (pendingClear_ > 0) --pendingClear_;
}

// Shutdown: what the worker did not finish is hashed here, never written clear.
void cAccounts::HashClearInPlace() {
    if (pendingClear_ == 0) return;
    for (auto& [name, a] : accounts_) {
        if (!a.clearPass) continue;
        std::string hashed;
        if (!HashPassword(a.pass, hashed)) continue;
        sodium_memzero(a.pass.data(), a.pass.size());
        a.pass = hashed;
        a.clearPass = false;
        a.hashTicket = 0;
    }
    // Results the worker may still deliver find no ticket and are dropped.
    clearTickets_.clear();
    pendingClear_ = 0;
    // Raised directly instead of through CountChange, because the destructor calls Save itself
    // right after.
    ++changeCount_;
}

bool cAccounts::IsPasswordHash(const std::string& text) {
    if (text.empty() || !SodiumReady()) return false;
    // The call returns -1 only for text that is no valid hash string. It returns 1 for a hash with
    // other limits, which still counts as a hash and is not hashed a second time.
    return crypto_pwhash_str_needs_rehash(text.c_str(), kHashOps, kHashMem) != -1;
}

bool cAccounts::HashPassword(const std::string& clear, std::string& out) {
    out.clear();
    if (!SodiumReady()) return false;
    char hashed[crypto_pwhash_STRBYTES];
    // Each call uses a new random salt, so the same password gives a different string every time;
    // compare with VerifyPassword, not by equality. Failure usually means the memory for kHashMem
    // could not be had.
    if (crypto_pwhash_str(hashed, clear.data(), clear.size(), kHashOps, kHashMem) != 0) return false;
    out = hashed;
    return true;
}

bool cAccounts::VerifyPassword(const std::string& hash, const std::string& password) {
    // An account with an empty hash is opened by no password, not even an empty one.
    if (hash.empty() || !SodiumReady()) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool cAccounts::IsValidNewName(const std::string& name) {
    if (name.empty() || name.size() > kAccountNameMax) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    // Names are written as one "NAME ..." line, so a line break would end it early and corrupt the
    // record. The unsigned type matters: with a signed char, bytes from 0x80 up would be negative
    // and fail the test, but they are allowed.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Brings the file into memory. Unwritten changes are saved first, which may already merge an
// operator's edit; if that fails, the reload is given up and memory stays the authority.
bool cAccounts::Load() {
    SweepTemporaries();
    // Changes not written yet would be lost to the file read now.
    if (changeCount_ > 0 && !Save()) {
        LOG('E', "%s was not reloaded: %u changes could not be written first", kAccountFile,
            static_cast<unsigned>(changeCount_));
        ConsolePrintf(console, "Accounts not reloaded: %s\n", refusal_.c_str());
        return false;
    }
    cParse parse;
    parse.hashLater = hashOnWorker_;
    if (!ParseFile(parse)) return false;
    // From here parse holds the replaced tables, and its destructor wipes the clear passwords left
    // in them.
    Adopt(parse);
    onDisk_ = parse.identity;
    // Non-zero only when hashing is not left to the worker; for the worker's batch FinishClearHash
    // counts the change.
    if (parse.converted > 0) {
        LOG('M', "%i clear-text passwords of %s were replaced by their hashes", static_cast<int>(parse.converted),
            kAccountFile);
        CountChange();
    }
    return true;
}

// Fills parse from the file without touching the live account tables, so Load and MergeAndSave can
// both discard the result. The reader works through the globals currentScriptFile, scriptToken and
// scriptValue.
bool cAccounts::ParseFile(cParse& parse) {
    OpenScript(kAccountFile, true);
    if (currentScriptFile == nullptr) {
        CloseScript();
        LOG('E', "%s cannot be read; the accounts in memory are kept", kAccountFile);
        return false;
    }
    struct stat st{};
    // Taken from the open stream rather than the path, so it describes the file being read even if
    // the path is replaced meanwhile.
    if (fstat(fileno(currentScriptFile), &st) == 0) parse.identity = IdentityOf(st);
    for (int i = 0; i < kMaxLines; ++i) {
        ReadScriptTokenValue();
        if (strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, "SECTION") != 0) continue;
        int32_t number = 0;
        if (!ParseAccountHeader(scriptValue, number)) {
            LOG('W', "Error loading accounts, skipping invalid account entry!");
            continue;
        }
        // A skipped record's number is still used up: characters may carry it.
        if (number > parse.lastNumber) parse.lastNumber = number;
        LoadAccount(number, parse);
        if (parse.failed) break;
    }
    // A read error can look like the end of the file to the loop above; without this test a partly
    // read file would replace all accounts.
    if (ferror(currentScriptFile)) parse.failed = true;
    // The note is a comment line, so it is searched for as raw text in a second pass from the
    // start.
    if (!parse.failed && fseek(currentScriptFile, 0, SEEK_SET) == 0) {
        const int32_t noted = ReadNumberNote(currentScriptFile);
        if (noted > parse.lastNumber) parse.lastNumber = noted;
    }
    CloseScript();
    lastCheckTime_ = servertime;
    if (parse.failed) {
        LOG('E', "%s could not be read whole; the accounts in memory are kept", kAccountFile);
        return false;
    }
    return true;
}

// Makes a finished parse the live state. Tickets are issued after the swap because results are
// looked up in accounts_.
void cAccounts::Adopt(cParse& parse) {
    accounts_.swap(parse.accounts);
    numbers_.swap(parse.numbers);
    // A number once handed out stays used: characters may still carry it.
    if (parse.lastNumber > lastNumber_) lastNumber_ = parse.lastNumber;
    // The replaced batch's hashes not begun are no longer wanted; one being
    // computed finds no ticket and is dropped.
    if (!clearTickets_.empty()) passwordWorker.DropQueuedBackground();
    clearTickets_.clear();
    // Equals the number of records marked clearPass, which the loop below queues. A higher value
    // would keep the batch from ever counting down to zero.
    pendingClear_ = parse.deferred;
    for (auto& [name, a] : accounts_) {
        if (!a.clearPass) continue;
        a.hashTicket = passwordWorker.HashInBackground(a.pass, OnClearHashed);
        clearTickets_[a.hashTicket] = name;
    }
}

void cAccounts::SweepTemporaries() {
    if (swept_) return;
    // Set before opendir, so a directory that cannot be read is not tried again on later loads.
    swept_ = true;
    DIR* d = opendir(".");
    if (d == nullptr) return;
    // Names are collected first and removed after closedir, because what readdir returns for a
    // directory changed during the scan is unspecified.
    std::vector<std::string> stale;
    while (dirent* e = readdir(d))
        if (IsTemporaryOf(e->d_name, kAccountFile)) stale.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& name : stale)
        if (remove(name.c_str()) == 0) LOG('W', "removed %s, left by an accounts write that did not finish", name.c_str());
}

// Reads one record up to its closing brace. A repeated key overwrites the earlier value, and
// unknown tokens such as the opening brace are ignored. ParseFile does not use the result: false
// alone means the record was skipped, while into.failed stops the load.
bool cAccounts::LoadAccount(int32_t number, cParse& into) {
    cAccount record;
    record.number = number;
    // Used only for the warning: if another REMOTEADMIN line of the record grants, the grant
    // stands.
    bool remoteRevoked = false;
    for (int i = 0; i < kMaxLines; ++i) {
        ReadScriptTokenValue();
        if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, "NAME") == 0)
            record.name = scriptValue;
        else if (strcmp(scriptToken, "PASS") == 0)
            record.pass = scriptValue;
        else if (strcmp(scriptToken, "LASTUSED") == 0)
            record.lastused = atoi(scriptValue);
        else if (strcmp(scriptToken, "BAN") == 0)
            record.ban = true;
        else if (strcmp(scriptToken, "REMOTEADMIN") == 0) {
            if (IsZeroValue(scriptValue))
                remoteRevoked = true;
            else
                record.remoteadmin = true;
        } else if (strcmp(scriptToken, "COMMENT") == 0)
            record.comment = scriptValue;
    }
    // The first record with a number or a name wins; later ones are skipped whole, so both maps
    // stay one to one.
    if (into.numbers.count(number) != 0) {
        LOG('W', "account number %i appears twice in %s; the record of %s is skipped", static_cast<int>(number),
            kAccountFile, record.name.c_str());
        return false;
    }
    if (into.accounts.count(record.name) != 0) {
        LOG('W', "account name %s appears twice in %s; the record of account %i is skipped", record.name.c_str(),
            kAccountFile, static_cast<int>(number));
        return false;
    }
    if (remoteRevoked && !record.remoteadmin)
        LOG('W', "REMOTEADMIN 0 of account %s grants nothing; remove the line to revoke", record.name.c_str());
    if (record.pass.empty()) {
        LOG('W', "account %s has no password; no password opens it", record.name.c_str());
    } else if (!IsPasswordHash(record.pass) && into.hashLater) {
        record.clearPass = true;
        ++into.deferred;
    } else if (!IsPasswordHash(record.pass)) {
        std::string hashed;
        bool ok = HashPassword(record.pass, hashed);
        sodium_memzero(record.pass.data(), record.pass.size());
        if (!ok) {
            LOG('E', "the password of account %s could not be hashed", record.name.c_str());
            // Fails the entire load: keeping the accounts in memory is better than adopting tables
            // that lack one.
            into.failed = true;
            return false;
        }
        record.pass = hashed;
        ++into.converted;
    }
    into.numbers.emplace(number, record.name);
    // The pair builds its key before its value, so the name is copied before the record is moved
    // from.
    into.accounts.emplace(record.name, std::move(record));
    return true;
}

// Writes the current state or merges with an edited file. The counter and journal are cleared only
// after success, so a failed save leaves all changes for the next try.
bool cAccounts::Save() {
    ++writeCount_;
    if (!DiskIsOurs()) return MergeAndSave();
    if (!WriteTables(accounts_, lastNumber_)) return false;
    changeCount_ = 0;
    pending_.clear();
    refusal_.clear();
    return true;
}

bool cAccounts::DiskIsOurs() const {
    // Without a known identity there is nothing to compare with, and the file is treated as our
    // own.
    if (!onDisk_.known) return true;
    struct stat st{};
    if (stat(kAccountFile, &st) != 0) return true;  // nothing there to lose
    return SameFile(IdentityOf(st), onDisk_);
}

void cAccounts::RememberDisk() {
    struct stat st{};
    // Without this, the next Save would take our own write for an operator's edit and merge
    // needlessly.
    onDisk_ = stat(kAccountFile, &st) == 0 ? IdentityOf(st) : cFileIdentity{};
}

// The operator's edit is read and what was changed here since the last
// write is made again on top of it, so neither side is lost.
bool cAccounts::MergeAndSave() {
    // The same edit clashes again: it is read again only once it changed.
    struct stat st{};
    // Returning here avoids parsing and logging the same refused edit on every try; any change to
    // the file's identity lets the merge run again.
    if (!refusal_.empty() && refusedDisk_.known && stat(kAccountFile, &st) == 0 && SameFile(IdentityOf(st), refusedDisk_))
        return false;
    cParse parse;
    parse.hashLater = hashOnWorker_;
    if (!ParseFile(parse)) {
        // Stays unknown when the file could not be opened, so the next try reads it again.
        refusedDisk_ = parse.identity;
        return Refuse(std::string(kAccountFile) + " was edited and cannot be read");
    }
    std::string clash;
    if (!ApplyPending(parse, clash)) {
        refusedDisk_ = parse.identity;
        return Refuse(clash);
    }
    // Written before it is adopted: if the write fails, the live tables and the journal are
    // unchanged. The higher last number is used so that numbers given out on either side stay
    // used.
    if (!WriteTables(parse.accounts, parse.lastNumber > lastNumber_ ? parse.lastNumber : lastNumber_)) return false;
    const size_t applied = pending_.size();
    // Also queues the clear passwords found in the edit, replacing the earlier batch.
    Adopt(parse);
    changeCount_ = 0;
    pending_.clear();
    refusal_.clear();
    LOG('W', "%s was edited on disk; the edit was read and %u changes made here were made again on top of it",
        kAccountFile, static_cast<unsigned>(applied));
    return true;
}

// Always returns false, so callers can return its result directly.
bool cAccounts::Refuse(const std::string& reason) {
    // Once per reason: a write is tried again every pass.
    if (reason != refusal_) {
        LOG('E', "%s was not written: %s; the file is kept and %u changes wait", kAccountFile, reason.c_str(),
            static_cast<unsigned>(changeCount_));
        ConsolePrintf(console, "Accounts not written: %s\n", reason.c_str());
    }
    refusal_ = reason;
    return false;
}

// Replays the journal in order on the freshly parsed tables. On a clash it returns false with
// earlier changes already applied, so the caller must discard into.
bool cAccounts::ApplyPending(cParse& into, std::string& clash) const {
    for (const cAccountChange& c : pending_) {
        // Looked up anew for each change, so an account created by an earlier entry is found by a
        // later password change or erasure.
        auto byNumber = into.numbers.find(c.number);
        cAccount* target = nullptr;
        if (byNumber != into.numbers.end()) {
            auto it = into.accounts.find(byNumber->second);
            if (it != into.accounts.end() && it->second.number == c.number) target = &it->second;
        }
        switch (c.kind) {
        case cAccountChange::kCreate:
            // Say bob was created here as account 12 while the operator added a bob as 20: neither
            // can be chosen without losing the other, so the merge stops and asks for a rename.
            if (into.accounts.count(c.record.name) != 0) {
                clash = "the edited " + std::string(kAccountFile) + " has an account named " + c.record.name +
                        ", made here as account " + std::to_string(c.number) + "; rename one of them";
                return false;
            }
            if (byNumber != into.numbers.end()) {
                clash = "the edited " + std::string(kAccountFile) + " gives account number " +
                        std::to_string(c.number) + " to " + byNumber->second + ", made here for " + c.record.name +
                        "; renumber the edited account";
                return false;
            }
            into.accounts.emplace(c.record.name, c.record);
            into.numbers.emplace(c.number, c.record.name);
            if (c.number > into.lastNumber) into.lastNumber = c.number;
            break;
        case cAccountChange::kErase:
            if (target != nullptr) {
                if (target->clearPass) {
                    WipeSecret(target->pass);
                    // deferred becomes pendingClear_ in Adopt, so it must drop with each waiting
                    // password removed here.
                    --into.deferred;
                }
                // byNumber still supplies the name, so the entry in numbers has to be erased
                // second.
                into.accounts.erase(byNumber->second);
                into.numbers.erase(byNumber);
            }
            break;
        case cAccountChange::kPassword:
        case cAccountChange::kLastUsed:
            if (target == nullptr) {
                // The operator removed the account: his edit stands.
                LOG('W', "the %s of account %i is dropped: the edited %s no longer has the account",
                    ChangeWord(c.kind), static_cast<int>(c.number), kAccountFile);
                break;
            }
            if (c.kind == cAccountChange::kLastUsed) {
                target->lastused = c.record.lastused;
                break;
            }
            // A password set here wins over clear text in the edit, which therefore no longer
            // waits for a hash.
            if (target->clearPass) {
                WipeSecret(target->pass);
                target->clearPass = false;
                --into.deferred;
            }
            target->pass = c.record.pass;
            break;
        }
    }
    return true;
}

bool cAccounts::WriteTables(const std::map<std::string, cAccount>& accounts, int32_t lastNumber) {
    // A clear password still waiting for its hash is written as the operator
    // wrote it, so the next load hashes it; once all are hashed the file is
    // rewritten with the hashes.
    cAtomicFile out;
    out.SetQuiet(true);  // logged here, once per run of failures
    // Mode 0600 lets only the owner read the password hashes.
    bool ok = out.Open(kAccountFile, 0600);
    if (ok) {
        FILE* f = out.Stream();
        // With lastNumber 14 and 12 the highest account present, the note says 14; with an account
        // 20 present, it says 20.
        int32_t highest = lastNumber;
        for (const auto& [name, a] : accounts) {
            fprintf(f, "SECTION ACCOUNT %i\n{\nNAME %s\nPASS %s\nLASTUSED %i\n", static_cast<int>(a.number),
                    a.name.c_str(), a.pass.c_str(), static_cast<int>(a.lastused));
            // Flags are bare keywords, present or absent; LoadAccount takes any BAN line as a ban.
            if (a.ban) fputs("BAN\n", f);
            if (a.remoteadmin) fputs("REMOTEADMIN\n", f);
            if (!a.comment.empty()) fprintf(f, "COMMENT %s\n", a.comment.c_str());
            fputs("}\n\n", f);
            if (a.number > highest) highest = a.number;
        }
        // The last number handed out, not the highest present: an erased
        // account's number must not come back after a restart.
        fprintf(f, "\n// Note: Last day saved: %i\n%s%i\nEOF\n", GetDayNumber(), kNumberNote,
                static_cast<int>(highest));
        ok = out.Commit();
    }
    if (!ok) {
        ++failedWrites_;
        // EIO stands in when the stream failed without recording an error, so the message always
        // has a reason.
        const char* why = strerror(out.LastError() != 0 ? out.LastError() : EIO);
        if (!saveFailing_)
            LOG('E', "the accounts were not written (%s); %u changes are kept for the next try", why,
                static_cast<unsigned>(changeCount_));
        saveFailing_ = true;
        // Load prints this text on the console when it has to give up a reload.
        refusal_ = std::string("the changes made since the last write could not be written to ") + kAccountFile +
                   " (" + why + ")";
        return false;
    }
    if (saveFailing_)
        LOG('W', "the accounts were written again after %u failed tries", static_cast<unsigned>(failedWrites_));
    saveFailing_ = false;
    failedWrites_ = 0;
    RememberDisk();
    return true;
}

// Call this last, after tables and journal agree: it can save at once, and a merge during that
// save replaces accounts_. With a threshold of 1 and no interval, every change is written
// immediately.
void cAccounts::CountChange() {
    ++changeCount_;
    if (writeIntervalMs_ > 0) return;  // WriteIfDue writes it
    if (changeCount_ >= saveThreshold_) Save();
}

void cAccounts::SetWriteInterval(uint32_t ms) {
    writeIntervalMs_ = ms;
    // Nothing calls for a timed write any more, so waiting changes are flushed even below the
    // threshold.
    if (ms == 0 && changeCount_ > 0) Save();
}

bool cAccounts::WriteIfDue(uint32_t clock) {
    if (changeCount_ == 0 || changeCount_ < saveThreshold_) return false;
    // Unsigned subtraction survives the clock wrapping: from 0xFFFFFFF0 to 0x10 it gives 32 ms.
    // The armed flag lets the first write go out without waiting.
    if (lastWriteArmed_ && clock - lastWrite_ < writeIntervalMs_) return false;
    lastWriteArmed_ = true;
    // Stamped before the save, so a failed write also waits a full interval before the next try.
    lastWrite_ = clock;
    return Save();
}

// Reloads when the file's time is later than at the previous check. A missing file leaves the
// accounts in memory alone.
void cAccounts::CheckReload() {
    struct stat st{};
    if (stat(kAccountFile, &st) != 0) {
        lastCheckTime_ = servertime;
        return;
    }
    if (LaterThan(st.st_mtim, fileTime_)) Load();
    // Recorded even when the load failed, so the same file is not parsed again until its time
    // moves on. The value is from before Load, so a write made during it is noticed at the next
    // check.
    fileTime_ = st.st_mtim;
    lastCheckTime_ = servertime;
}

// The pointer lasts until the account is erased or new tables are adopted, which CountChange can
// cause through a merging save.
const cAccount* cAccounts::Find(const std::string& name) const {
    auto it = accounts_.find(name);
    return it == accounts_.end() ? nullptr : &it->second;
}

const cAccount* cAccounts::FindNumber(int32_t number) const {
    if (number < 0) return nullptr;
    auto n = numbers_.find(number);
    if (n == numbers_.end()) return nullptr;
    auto it = accounts_.find(n->second);
    // Confirms that the record found by name really carries this number, so a mismatch between the
    // maps yields nothing rather than a wrong account.
    if (it == accounts_.end() || it->second.number != number) return nullptr;
    return &it->second;
}

cAccount* cAccounts::FindNumberMutable(int32_t number) { return const_cast<cAccount*>(FindNumber(number)); }

// Returns the account number, or -3 for an unknown name, -4 for a wrong password and -5 for a ban.
// The ban is tested last, so only someone who knows the password learns of it.
int32_t cAccounts::Authenticate(const std::string& name, const std::string& password) const {
    const cAccount* a = Find(name);
    if (a == nullptr) return -3;
    if (!(a->clearPass ? ClearMatches(*a, password) : VerifyPassword(a->pass, password))) return -4;
    if (a->ban) return -5;
    return a->number;
}

// Finishes a login whose password was already checked against checkedHash. If the stored password
// changed in between, that result says nothing about the new one and kLoginStale is returned.
int32_t cAccounts::CheckedLogin(const std::string& name, const std::string& checkedHash, bool matched) const {
    const cAccount* a = Find(name);
    if (a == nullptr) return -3;
    if (a->pass != checkedHash) return kLoginStale;
    // An empty stored password equals an empty checkedHash and passes the test above, so it is
    // refused here.
    if (!matched || a->pass.empty()) return -4;
    if (a->ban) return -5;
    return a->number;
}

bool cAccounts::Exists(const char* name) const { return name != nullptr && accounts_.count(name) != 0; }

bool cAccounts::IsRemoteAdmin(int32_t number) const {
    const cAccount* a = FindNumber(number);
    return a != nullptr && a->remoteadmin;
}

int32_t cAccounts::CreateAccount(const std::string& name, const std::string& password) {
    // Checked before the costly hash, and again in CreateAccountHashed, which can be called
    // directly.
    if (!IsValidNewName(name) || accounts_.count(name) != 0) return -1;
    std::string hashed;
    if (!password.empty() && !HashPassword(password, hashed)) {
        LOG('E', "the password of the new account %s could not be hashed; it was not created", name.c_str());
        return -1;
    }
    return CreateAccountHashed(name, hashed);
}

int32_t cAccounts::CreateAccountHashed(const std::string& name, const std::string& hash) {
    if (!IsValidNewName(name) || accounts_.count(name) != 0) return -1;
    // Numbers only grow. The first test prevents overflow at INT32_MAX; the second refuses a next
    // number that is already in use.
    if (lastNumber_ == INT32_MAX || numbers_.count(lastNumber_ + 1) != 0) return -1;
    cAccount record;
    record.number = lastNumber_ + 1;
    record.name = name;
    record.pass = hash;
    lastNumber_ = record.number;
    int32_t number = record.number;
    // Must precede the move below, which empties record; number is kept separately for the same
    // reason.
    Journal(cAccountChange::kCreate, number, &record);
    accounts_.emplace(name, std::move(record));
    numbers_.emplace(number, name);
    shadow_.try_emplace(number);
    CountChange();
    return number;
}

// Adds account 0 to empty tables and saves at once instead of counting a change. If the save
// fails, the tables are emptied again, so a later call can try afresh.
bool cAccounts::WriteFirstAdmin(const std::string& name, const std::string& password) {
    if (!accounts_.empty() || !IsValidNewName(name) || password.empty()) return false;
    cAccount record;
    record.number = 0;
    record.name = name;
    if (!HashPassword(password, record.pass)) return false;
    accounts_.emplace(name, std::move(record));
    numbers_.emplace(0, name);
    shadow_.try_emplace(0);
    if (Save()) return true;
    accounts_.clear();
    numbers_.clear();
    shadow_.clear();
    return false;
}

void cAccounts::RemoveAccount(int32_t number) {
    cAccount* a = FindNumberMutable(number);
    if (a == nullptr) return;
    // Wipes the clear text and cancels the ticket while the record still exists; after the erase
    // below, a is dangling and only number may be used.
    DropClear(*a);
    accounts_.erase(a->name);
    numbers_.erase(number);
    shadow_.erase(number);
    // lastNumber_ is left alone, so the number is not handed out again.
    Journal(cAccountChange::kErase, number, nullptr);
    CountChange();
}

bool cAccounts::ChangePassword(int32_t number, const std::string& password) {
    const cAccount* a = FindNumber(number);
    if (a == nullptr) return false;
    std::string hashed;
    if (!password.empty() && !HashPassword(password, hashed)) {
        LOG('E', "the new password of account %s could not be hashed; the old one stays", a->name.c_str());
        return false;
    }
    // An empty password arrives here as an empty hash, which closes the account to password
    // logins.
    return ChangePasswordHashed(number, hashed);
}

bool cAccounts::ChangePasswordHashed(int32_t number, const std::string& hash) {
    cAccount* a = FindNumberMutable(number);
    if (a == nullptr) return false;
    // Must come before the assignment: it wipes the old clear text and cancels its hash, which
    // would otherwise replace the new password.
    DropClear(*a);
    a->pass = hash;
    Journal(cAccountChange::kPassword, number, a);
    CountChange();
    return true;
}

void cAccounts::SetLastUsed(int32_t number, int32_t day) {
    cAccount* a = FindNumberMutable(number);
    if (a == nullptr) return;
    // The same day again changes nothing the file would keep.
    if (a->lastused == day) return;
    a->lastused = day;
    Journal(cAccountChange::kLastUsed, number, a);
    CountChange();
}

void cAccounts::GiftPerAccount(int32_t itemNumber) {
    if (charManager == nullptr) return;
    for (const auto& [name, a] : accounts_) {
        // Each account walks all characters afresh, so the cost is accounts times characters.
        cAllCharsIterator it;
        for (cCharacter* ch = it.GetChar(); ch != nullptr; it.Next(), ch = it.GetChar()) {
            if (ch->account != a.number) continue;
            // Stops at the first character that takes the item, so an account with several
            // characters gets one; a refusal moves on to the next character.
            if (accountGiftOffer != nullptr && accountGiftOffer(ch, itemNumber)) break;
        }
    }
}

bool cAccounts::IsOnline(int32_t number) const {
    if (number < 0) return false;
    auto it = online_.find(number);
    return it != online_.end() && it->second.inWorld;
}

int32_t cAccounts::GetOnlineChar(int32_t number) const {
    if (number < 0) return -1;
    auto it = online_.find(number);
    return it == online_.end() ? -1 : it->second.charIndex;
}

void cAccounts::SetOnline(int32_t number, const cCharacter* character) {
    if (number < 0 || character == nullptr) return;
    cOnlineEntry entry;
    entry.inWorld = true;
    entry.charIndex = character->GetIndex();
    // emplace does not replace an entry: a second call for the same number keeps the first
    // character until SetOffline removes it.
    online_.emplace(number, entry);
}

void cAccounts::SetOffline(int32_t number) { online_.erase(number); }

// Links accounts to their player characters after both are loaded. It appends to the lists, so a
// second run would list every character twice.
void cAccounts::BuildShadow() {
    int32_t numbers = 0;
    for (const auto& [number, name] : numbers_) {
        shadow_.try_emplace(number);
        ++numbers;
    }
    if (charManager != nullptr) {
        cAllCharsIterator it;
        for (cCharacter* ch = it.GetChar(); ch != nullptr; it.Next(), ch = it.GetChar()) {
            // A number a character carries was handed out, even when its
            // account was erased or never written: it is never given again.
            if (ch->account > lastNumber_) lastNumber_ = ch->account;
            // NPCs and characters without an account are not listed, but their numbers have
            // already been considered for lastNumber_ above.
            if (ch->npc != 0 || ch->account <= -1) continue;
            auto rec = shadow_.find(ch->account);
            if (rec != shadow_.end()) rec->second.chars.push_back(ch->GetIndex());
        }
    }
    int32_t listed = 0;
    for (const auto& [number, rec] : shadow_) {
        for (int32_t index : rec.chars) {
            if (charManager == nullptr || charManager->GetChar(index) == nullptr) {
                LOG('C', "invalid char index <%i>\n", static_cast<int>(index));
                return;
            }
            ++listed;
        }
    }
    if (numbers - listed > 0)
        ConsolePrintf(console, "Warning: %i players in accountfile that are not in worldfile (total %i) \n\n",
                      static_cast<int>(numbers - listed), static_cast<int>(numbers));
}

// Expects the account's entry to exist already, made by BuildShadow or at creation; an unknown
// number is logged and nothing is added.
void cAccounts::AddPlayerToAccountShadow(const cCharacter* character) {
    if (character == nullptr) return;
    auto rec = shadow_.find(character->account);
    if (rec == shadow_.end()) {
        LOG('E', "Error in AddPlayerToAccountShadow after trying to add player %s\n", character->name);
        return;
    }
    rec->second.chars.push_back(character->GetIndex());
}

void cAccounts::RemovePlayerToAccountShadow(const cCharacter* character) {
    if (character == nullptr) return;
    // The list is found through the character's account field, so call this before that field is
    // changed.
    auto rec = shadow_.find(character->account);
    if (rec == shadow_.end()) {
        LOG('E', "Error in RemovePlayerToAccountShadow after trying to delete player %s\n", character->name);
        return;
    }
    auto& list = rec->second.chars;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == character->GetIndex()) {
            // Returns at once because erase invalidates the iterator.
            list.erase(it);
            return;
        }
    }
}

// nullptr means an unknown account, an empty list one without characters. The pointer is valid
// until the account is removed.
const std::vector<int32_t>* cAccounts::GetShadow(int32_t number) const {
    auto it = shadow_.find(number);
    return it == shadow_.end() ? nullptr : &it->second.chars;
}
