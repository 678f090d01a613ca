#pragma once
// The accounts: every login name with its password hash and flags, kept in
// "accounts.adm" and rewritten whole after every change. The manager also
// remembers which account plays which character (the online table) and the
// characters of each account (the shadow). Characters are held as indices
// into the character manager, never as pointers.
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class cCharacter;
struct cPasswordResult;

inline constexpr const char* kAccountFile = "accounts.adm";
// How often the server writes gathered account changes while it serves players.
inline constexpr uint32_t kAccountWriteIntervalMs = 1000;
// Longest name a new account may take.
inline constexpr size_t kAccountNameMax = 30;

struct cAccount {
    int32_t number = 0;
    std::string name;
    std::string pass;  // a password hash string; empty: no password matches
    bool ban = false;
    bool remoteadmin = false;
    int32_t lastused = 0;  // day number of the last login
    std::string comment;   // the operator's note, kept as written
    // Loaded while players are served: `pass` still holds the operator's
    // clear text until the password worker has hashed it; a write meanwhile
    // keeps it as the operator wrote it, for the next load to hash.
    bool clearPass = false;
    uint32_t hashTicket = 0;
};

struct cOnlineEntry {
    bool inWorld = true;
    int32_t charIndex = -1;
};

struct cAccountShadow {
    std::vector<int32_t> chars;  // character indices of the account's players
};

// Answers whether the character took one item of the item script number.
// The item creation code installs it; while unset nobody takes a gift.
using AccountGiftOffer = bool (*)(cCharacter* character, int32_t itemNumber);
extern AccountGiftOffer accountGiftOffer;

// A change made here and not written yet; a write that finds the file
// edited by the operator reads the edit and makes these again on top.
struct cAccountChange {
    enum Kind : uint8_t { kCreate, kErase, kPassword, kLastUsed };
    Kind kind = kCreate;
    int32_t number = 0;
    cAccount record;  // create: the new account; password: pass; last use: lastused
};

// Which file the server last read or wrote: an operator's edit, even one
// of the same size within the same second, replaces the file by another
// inode or moves its time.
struct cFileIdentity {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {0, 0};
};

class cAccounts {
public:
    cAccounts() = default;
    ~cAccounts();
    cAccounts(const cAccounts&) = delete;
    cAccounts& operator=(const cAccounts&) = delete;

    // Reads the file into fresh tables; the live ones are replaced only when
    // the whole file was read. Changes not written yet are written first;
    // when that fails nothing is read (false). Clear-text passwords are
    // hashed and the file rewritten once.
    bool Load();
    // Rewrites the whole file; on failure the change count stays, so the
    // next change tries again. When the file on disk is no longer the one
    // last read or written (an operator edited it), the edit is read and the
    // changes waiting are made again on top of it; when one of them clashes
    // with the edit, nothing is written and the reason is kept.
    bool Save();
    // Why the last write or reload was refused; empty once one went through.
    const std::string& Refusal() const { return refusal_; }
    void CheckReload();
    // While players are served, changes are gathered and written at most
    // once per interval (a durable write costs the loop about 10 ms); 0, the
    // default, writes every change at once. A load writes what waits first.
    void SetWriteInterval(uint32_t ms);
    // Clear-text passwords read by later loads are hashed by the password
    // worker instead of in place (while players are served); the file is
    // rewritten once all of a load's are done.
    void SetHashOnWorker(bool on) { hashOnWorker_ = on; }
    // Clear-text passwords of the last load still waiting for their hash.
    int32_t PendingClearPasswords() const { return pendingClear_; }
    // A password typed for an account whose clear text waits for its hash.
    static bool ClearMatches(const cAccount& account, const std::string& password);
    // Files written since the manager was made.
    uint32_t WriteCount() const { return writeCount_; }
    // Once per pass: writes the gathered changes when the interval has
    // passed since the last write; true when it wrote.
    bool WriteIfDue(uint32_t clock);

    // Account number, or -3 unknown name, -4 wrong password, -5 banned.
    // Checks on the calling thread; the server's logins go through the
    // password worker and finish with CheckedLogin.
    int32_t Authenticate(const std::string& name, const std::string& password) const;
    // The end of a login whose password was checked elsewhere against
    // `checkedHash`: as Authenticate, or kLoginStale when the account's stored
    // hash is no longer the one checked (the password changed meanwhile).
    static constexpr int32_t kLoginStale = -6;
    int32_t CheckedLogin(const std::string& name, const std::string& checkedHash, bool matched) const;
    bool Exists(const char* name) const;
    int32_t Count() const { return static_cast<int32_t>(accounts_.size()); }
    bool IsRemoteAdmin(int32_t number) const;

    // The new account's number, or -1 (nothing changed) for a name that is
    // taken or not fit for a login name.
    int32_t CreateAccount(const std::string& name, const std::string& password);
    // The same with the password already hashed (empty: no password matches).
    int32_t CreateAccountHashed(const std::string& name, const std::string& hash);
    void RemoveAccount(int32_t number);
    bool ChangePassword(int32_t number, const std::string& password);
    bool ChangePasswordHashed(int32_t number, const std::string& hash);
    void SetLastUsed(int32_t number, int32_t day);
    void GiftPerAccount(int32_t itemNumber);

    bool IsOnline(int32_t number) const;
    int32_t GetOnlineChar(int32_t number) const;
    void SetOnline(int32_t number, const cCharacter* character);
    void SetOffline(int32_t number);

    void BuildShadow();
    void AddPlayerToAccountShadow(const cCharacter* character);
    void RemovePlayerToAccountShadow(const cCharacter* character);
    // The character list of an account; null when it has no shadow record.
    const std::vector<int32_t>* GetShadow(int32_t number) const;

    // On an empty manager: account 0 with a password, written at once.
    bool WriteFirstAdmin(const std::string& name, const std::string& password);

    int32_t AlwaysZero(int32_t) const { return 0; }

    const cAccount* Find(const std::string& name) const;
    const cAccount* FindNumber(int32_t number) const;
    const std::map<std::string, cAccount>& All() const { return accounts_; }
    uint32_t GetLastCheckTime() const { return lastCheckTime_; }
    uint32_t GetChangeCount() const { return changeCount_; }
    int32_t GetLastNumber() const { return lastNumber_; }

    // True when the text is a stored password hash rather than clear text.
    static bool IsPasswordHash(const std::string& text);
    // The stored form of a password; false when hashing failed.
    static bool HashPassword(const std::string& clear, std::string& out);
    // The password matches the stored hash (any thread).
    static bool VerifyPassword(const std::string& hash, const std::string& password);
    // A name a new account may take (the name itself, not whether it is free).
    static bool IsValidNewName(const std::string& name);

private:
    struct cParse;
    bool LoadAccount(int32_t number, cParse& into);
    bool ParseFile(cParse& into);
    void Adopt(cParse& parse);
    bool ApplyPending(cParse& into, std::string& clash) const;
    bool WriteTables(const std::map<std::string, cAccount>& accounts, int32_t lastNumber);
    bool MergeAndSave();
    bool Refuse(const std::string& reason);
    bool DiskIsOurs() const;
    void RememberDisk();
    void SweepTemporaries();
    std::string PendingNames() const;
    void Journal(cAccountChange::Kind kind, int32_t number, const cAccount* record);
    static void OnClearHashed(const cPasswordResult& result);
    void DropClear(cAccount& account);
    void FinishClearHash(uint32_t ticket, bool ok, const std::string& hash);
    void HashClearInPlace();
    cAccount* FindNumberMutable(int32_t number);
    void CountChange();

    std::map<std::string, cAccount> accounts_;
    std::map<int32_t, std::string> numbers_;
    std::map<int32_t, cOnlineEntry> online_;
    std::map<int32_t, cAccountShadow> shadow_;
    int32_t lastNumber_ = 0;
    uint32_t changeCount_ = 0;
    uint32_t saveThreshold_ = 0;
    uint32_t lastCheckTime_ = 0;
    uint32_t writeIntervalMs_ = 0;
    uint32_t lastWrite_ = 0;
    bool lastWriteArmed_ = false;
    bool hashOnWorker_ = false;
    int32_t pendingClear_ = 0;
    uint32_t writeCount_ = 0;
    std::map<uint32_t, std::string> clearTickets_;  // ticket -> account name
    struct timespec fileTime_ = {0, 0};
    std::vector<cAccountChange> pending_;
    cFileIdentity onDisk_;
    cFileIdentity refusedDisk_;  // an edit the waiting changes clash with
    bool saveFailing_ = false;
    uint32_t failedWrites_ = 0;
    bool swept_ = false;
    std::string refusal_;
};

extern cAccounts* accountManager;
