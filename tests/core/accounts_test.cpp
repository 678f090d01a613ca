// The account manager and its file: the login check, loading and rewriting
// "accounts.adm", reloads, the online table, the character lists and gifts.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/accounts.h"
#include "core/firstadmin.h"
#include "core/scripts.h"
#include "platform/signals.h"
#include "world/world_fixture.h"

namespace {

// Fixture for tests that go round one loop: write an account file by hand, load it into acc_,
// change accounts through acc_, then judge the result by the file's text or by a second cAccounts
// that reads the file afresh. The second manager shows what really reached the disk, apart from
// what acc_ holds in memory.
class AccountsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetScriptManager();
        // With start-up marked complete a failed Load returns false and leaves the server running.
        // MissingFileAtStartStopsTheServer takes this mark back to get the other outcome.
        MarkScriptStartupComplete();
        accountGiftOffer = nullptr;
        acc_ = std::make_unique<cAccounts>();
    }
    void TearDown() override {
        acc_.reset();  // may write its file: before the temporary directory goes
        accountGiftOffer = nullptr;
        ResetScriptManager();
        // These two are globals of the process. The missing-file test leaves them at 0 and 1, so
        // without this reset a test that runs later would start with a stopped server.
        keepRunning = 1;
        startupError = 0;
        WorldTest::TearDown();
    }

    // One hash per password and process: each costs about 10 ms.
    static const std::string& Hash(const std::string& clear) {
        // The cache outlives a single test, so a password gives the same stored text throughout
        // the process. ClearPasswordsAreConvertedOnce relies on that when it compares a loaded
        // hash with Hash("pw"). References into a std::map stay valid when other entries are
        // added, so the returned one may be kept.
        static std::map<std::string, std::string> cache;
        auto it = cache.find(clear);
        if (it != cache.end()) return it->second;
        std::string out;
        EXPECT_TRUE(cAccounts::HashPassword(clear, out));
        return cache[clear] = out;
    }

    // The pass line and the extra lines must bring their own line ends, because the closing brace
    // is put directly behind them. An empty pass line gives a record with no PASS key: Record(6,
    // "frank", "") has NAME frank followed by the brace.
    static std::string Record(int number, const std::string& name, const std::string& passLine,
                              const std::string& extra = "") {
        return "SECTION ACCOUNT " + std::to_string(number) + "\n{\nNAME " + name + "\n" + passLine + extra + "}\n\n";
    }
    static std::string HashedRecord(int number, const std::string& name, const std::string& pw,
                                    const std::string& extra = "") {
        return Record(number, name, "PASS " + Hash(pw) + "\n", extra);
    }

    // Writes past the manager, as an operator with an editor would. The body must end with a line
    // end so that EOF stands on a line of its own.
    void WriteAccounts(const std::string& body) { ASSERT_TRUE(WriteFileText(kAccountFile, body + "EOF\n")); }
    std::string FileText() const { return ReadFileText(kAccountFile); }

    // The file with every stored hash replaced by "<hash>", after checking
    // each one is a hash.
    static std::string WithoutHashes(const std::string& text) {
        // The text is rebuilt line by line. A PASS line with nothing behind the blank is exactly 5
        // characters long and stays as it is, so an empty password still shows in the result and
        // is not mistaken for a hash.
        std::istringstream in(text);
        std::string line, out;
        while (std::getline(in, line)) {
            if (line.rfind("PASS ", 0) == 0 && line.size() > 5) {
                EXPECT_TRUE(cAccounts::IsPasswordHash(line.substr(5))) << line;
                line = "PASS <hash>";
            }
            out += line + "\n";
        }
        return out;
    }

    static timespec ModTime(const char* path) {
        struct stat st{};
        EXPECT_EQ(stat(path, &st), 0);
        return st.st_mtim;
    }
    // Moves the file's modification time without waiting for the clock, so a test can make a
    // rewrite look later, or leave a mark that any further write would wipe out.
    static void ShiftModTime(const char* path, long seconds) {
        struct stat st{};
        ASSERT_EQ(stat(path, &st), 0);
        // utimensat sets both times, so the access time is handed back as it was and the seconds
        // are added to the modification time alone.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += seconds;
        ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
    }

    // Makes a player character that carries an account number but is not yet known to the account
    // manager: a test must still call BuildShadow, AddPlayerToAccountShadow or SetOnline. The name
    // is copied without a length check, so it must fit the character's name field.
    cCharacter* Player(int32_t account, const char* name) {
        cCharacter* ch = charManager->NewChar(true);
        ch->account = account;
        ch->npc = 0;
        strcpy(ch->name, name);
        return ch;
    }

    // The fixture's members outlive TearDown, so console and log lines that the manager writes
    // while it is being destroyed there still find their captures in place.
    std::unique_ptr<cAccounts> acc_;
    ConsoleCapture con_;
    LogCapture log_;
};

TEST_F(AccountsTest, AuthenticateAnswersByPasswordThenBan) {
    // Six records, each with one peculiarity: a clear password with a ban, a plain hashed one,
    // REMOTEADMIN with a 0 behind it, REMOTEADMIN bare, PASS with nothing behind it, and no PASS
    // line. The numbers are out of order on purpose of the format: a record's place in the file
    // does not matter.
    WriteAccounts(Record(7, "alice", "PASS secret\n", "LASTUSED 100\nBAN 0\n") + HashedRecord(2, "bob", "bobpw") +
                  Record(3, "carol", "PASS " + Hash("c") + "\n", "REMOTEADMIN 0\n") +
                  HashedRecord(4, "dave", "d", "REMOTEADMIN\n") + Record(5, "erin", "PASS \n") +
                  Record(6, "frank", ""));
    ASSERT_TRUE(acc_->Load());
    ASSERT_EQ(acc_->Count(), 6);
    EXPECT_EQ(acc_->Find("alice")->lastused, 100);
    EXPECT_TRUE(log_.Contains('W', "REMOTEADMIN 0 of account carol"));
    EXPECT_TRUE(log_.Contains('W', "account erin has no password"));
    EXPECT_TRUE(log_.Contains('W', "account frank has no password"));

    struct Case {
        const char* name;
        const char* password;
        int32_t expected;
    };
    // The answer is the account number, or -3 for an unknown name, -4 for a wrong password and -5
    // for a ban. The ban is told to someone who knows the password: alice gets -5 with "secret"
    // but -4 with "wrong".
    const Case cases[] = {
        {"bob", "bobpw", 2},       // right
        {"bob", "bobpw ", -4},     // wrong
        {"Bob", "bobpw", -3},      // names are case-sensitive
        {"alice", "secret", -5},   // banned by "BAN 0", right password
        {"alice", "wrong", -4},    // banned, wrong password: the password is tested first
        {"nobody", "secret", -3},  // unknown
        {"carol", "c", 3},         // REMOTEADMIN 0 does not touch the login
        {"erin", "", -4},          // empty PASS matches nothing, not even ""
        {"erin", "x", -4},
        {"frank", "", -4},         // missing PASS likewise
    };
    for (const Case& c : cases) EXPECT_EQ(acc_->Authenticate(c.name, c.password), c.expected) << c.name;

    // The 0 behind carol's REMOTEADMIN switches the right off, while dave's bare key grants it.
    // BAN works differently: alice's "BAN 0" still bans.
    EXPECT_FALSE(acc_->IsRemoteAdmin(3));
    EXPECT_TRUE(acc_->IsRemoteAdmin(4));
    // A caller may pass on the answer of Authenticate without testing it first, so the refusal
    // codes must not count as an administrator.
    for (int32_t refusal : {-3, -4, -5, -1}) EXPECT_FALSE(acc_->IsRemoteAdmin(refusal));
    EXPECT_FALSE(acc_->IsRemoteAdmin(99));
    // Alice's password stood in clear in the file and was converted by Load. No log line, warnings
    // included, may repeat it.
    for (const auto& line : log_.Lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
}

TEST_F(AccountsTest, InvalidAndRepeatedHeadersAreSkippedWithAWarning) {
    struct Case {
        std::string header;
        const char* warning;  // null: the record loads
    };
    // 128 digits are too many for any built-in integer type, while the eleven digits of
    // 99999999999 merely pass the 32-bit range. Both must be refused as numbers, not cut down to
    // one that happens to fit.
    const std::string longNumber(128, '1');
    const Case cases[] = {
        {"SECTION ACCOUNT -1", "skipping invalid account entry"},
        {"SECTION ACCOUNT 5x", "skipping invalid account entry"},
        {"SECTION ACCOUNT 5 ", "skipping invalid account entry"},
        {"SECTION PLAYER 5", "skipping invalid account entry"},
        {"SECTION ACCOUNT", "skipping invalid account entry"},
        {"SECTION ACCOUNT 99999999999", "skipping invalid account entry"},
        {"SECTION ACCOUNT " + longNumber, "skipping invalid account entry"},
        {"SECTION ACCOUNT 8", "account number 8 appears twice"},
        {"SECTION ACCOUNT 12", "account name first appears twice"},
        {"SECTION ACCOUNT ", nullptr},  // nothing behind the blank: account 0
        {"SECTION ACCOUNT  +11", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The repeated-name case needs the middle record to carry the name already taken, and its
        // warning is the one that contains "name". The other cases use "probe", so finding or
        // missing that name tells whether the record was loaded.
        const std::string name = c.warning && strstr(c.warning, "name") ? "first" : "probe";
        // The record under test stands between two good ones and carries REMOTEADMIN. If its
        // header were skipped but its body still read, that key would land on "first", which the
        // checks below would notice.
        WriteAccounts(HashedRecord(8, "first", "pw") + c.header + "\n{\nNAME " + name + "\nPASS " + Hash("pw") +
                      "\nREMOTEADMIN\n}\n\n" + HashedRecord(20, "last", "pw"));
        acc_ = std::make_unique<cAccounts>();
        log_.Clear();
        ASSERT_TRUE(acc_->Load());
        // The last record has the highest number, so the answer is 20 in every case. A refused
        // number such as 99999999999 must not push it up.
        EXPECT_EQ(acc_->GetLastNumber(), 20);
        // The records around the bad one load unchanged.
        ASSERT_NE(acc_->Find("first"), nullptr);
        EXPECT_EQ(acc_->Find("first")->number, 8);
        EXPECT_FALSE(acc_->Find("first")->remoteadmin);
        ASSERT_NE(acc_->Find("last"), nullptr);
        if (c.warning != nullptr) {
            EXPECT_EQ(acc_->Find("probe"), nullptr);
            EXPECT_EQ(acc_->Count(), 2);
            // Exactly one warning: the lines inside a skipped record must be passed over quietly
            // and not be reported one by one.
            EXPECT_EQ(log_.Count('W'), 1);
            EXPECT_TRUE(log_.Contains('W', c.warning));
            EXPECT_FALSE(acc_->IsRemoteAdmin(8));
        } else {
            ASSERT_NE(acc_->Find("probe"), nullptr);
            EXPECT_EQ(log_.Count('W'), 0);
            const int32_t number = acc_->Find("probe")->number;
            // The two headers that load differ in what follows the blank: nothing gives number 0,
            // and an extra blank with a plus sign before 11 gives 11.
            EXPECT_EQ(number, c.header == "SECTION ACCOUNT " ? 0 : 11);
            EXPECT_TRUE(acc_->IsRemoteAdmin(number));
        }
    }
}

TEST_F(AccountsTest, CreateAccountTakesTheNumberAfterTheHighestRead) {
    struct Case {
        std::vector<int> numbers;
        int32_t expected;
    };
    // The order of the records makes no difference: 0, 3, 9 and 9, 0, 3 both lead to 10. An empty
    // file leads to 1, not 0, the number that the first administrator's account gets.
    const Case cases[] = {{{0, 3, 9}, 10}, {{9, 0, 3}, 10}, {{}, 1}};
    for (const Case& c : cases) {
        std::string body;
        for (int n : c.numbers) body += Record(n, "acct" + std::to_string(n), "PASS \n");
        WriteAccounts(body);
        acc_ = std::make_unique<cAccounts>();
        ASSERT_TRUE(acc_->Load());
        int32_t made = acc_->CreateAccount("newcomer", "");
        EXPECT_EQ(made, c.expected);
        // The second call shows that the counter moves with each new account, for example 10 and
        // then 11, without a reload in between.
        EXPECT_EQ(acc_->CreateAccount("second", ""), c.expected + 1);
        // Written at once.
        cAccounts reread;
        ASSERT_TRUE(reread.Load());
        ASSERT_NE(reread.Find("newcomer"), nullptr);
        EXPECT_EQ(reread.Find("newcomer")->number, c.expected);
        // A new account gets its character list together with its record, even though BuildShadow
        // was not called here.
        EXPECT_NE(acc_->GetShadow(made), nullptr);
    }
}

TEST_F(AccountsTest, CreateAccountRefusesUnfitOrTakenNamesAndChangesNothing) {
    WriteAccounts(Record(4, "alice", "PASS \n"));
    ASSERT_TRUE(acc_->Load());
    // Saved once first, so that the file already has the form the manager writes. The comparison
    // at the end then shows whether a refused name caused a write, and not merely a change of
    // layout.
    ASSERT_TRUE(acc_->Save());
    const std::string before = FileText();
    // A line break in a name would put a line of its own into the record, and "REMOTEADMIN" there
    // would read as a key. The other entries cover a tab, blanks at either end, an empty name, a
    // name in use and one of 31 characters, one more than allowed.
    const char* refused[] = {"x\nREMOTEADMIN", "x\rBAN", "tab\tname", " lead", "trail ", "", "alice",
                             "abcdefghijabcdefghijabcdefghij1"};
    for (const char* name : refused) {
        EXPECT_EQ(acc_->CreateAccount(name, "pw"), -1) << name;
        // The refusal must come before a number is taken: the highest stays 4, and number 5 has no
        // character list and is still free for the next valid name.
        EXPECT_EQ(acc_->GetLastNumber(), 4) << name;
        EXPECT_EQ(acc_->GetShadow(5), nullptr) << name;
    }
    EXPECT_EQ(acc_->Count(), 1);
    EXPECT_EQ(FileText(), before);
    // Thirty characters and inner blanks are fine; the number was not used up.
    EXPECT_EQ(acc_->CreateAccount("abcdefghij abcdefghij abcdefgh", ""), 5);
    // "Alice" is accepted beside "alice" because names are compared with their case, and it takes
    // the number after the one just used.
    EXPECT_EQ(acc_->CreateAccount("Alice", ""), 6);
}

TEST_F(AccountsTest, WrittenFileIsSortedHashedAndReadsBackEqual) {
    // The input mixes what a hand-written file may hold: a comment with an equals sign, a password
    // with blanks, a negative day, a day followed by a word and an unknown key. The records stand
    // in the order mallory, carl, ann, so the sorting by name shows in the output.
    WriteAccounts(Record(9, "mallory", "PASS m1\n", "BAN\nCOMMENT kept = as written\n") +
                  Record(3, "carl", "PASS c a r l\n", "LASTUSED -2\nREMOTEADMIN\nUNKNOWNKEY 5\n") +
                  Record(12, "ann", "PASS ann\n", "LASTUSED 7 days\n"));
    ASSERT_TRUE(acc_->Load());
    // Load wrote the converted passwords itself, so nothing is left waiting even though the test
    // has not called Save.
    EXPECT_EQ(acc_->GetChangeCount(), 0u);
    const std::string text = FileText();
    for (const char* clear : {"PASS m1", "PASS c a r l", "PASS ann"}) EXPECT_EQ(text.find(clear), std::string::npos);

    // The records come out by name, not by number: 12, 3, 9. "7 days" is kept as 7, a missing
    // LASTUSED is written as 0, the unknown key is gone and the comment is unchanged. The last
    // note holds the highest number, 12, although that record stands first.
    const std::string expected =
        "SECTION ACCOUNT 12\n{\nNAME ann\nPASS <hash>\nLASTUSED 7\n}\n\n"
        "SECTION ACCOUNT 3\n{\nNAME carl\nPASS <hash>\nLASTUSED -2\nREMOTEADMIN\n}\n\n"
        "SECTION ACCOUNT 9\n{\nNAME mallory\nPASS <hash>\nLASTUSED 0\nBAN\nCOMMENT kept = as written\n}\n\n"
        "\n// Note: Last day saved: " +
        std::to_string(GetDayNumber()) + "\n// Note: Last used Account Number was: 12\nEOF\n";
    EXPECT_EQ(WithoutHashes(text), expected);

    cAccounts reread;
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.Count(), acc_->Count());
    for (const auto& [name, a] : acc_->All()) {
        const cAccount* b = reread.Find(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->number, a.number);
        EXPECT_EQ(b->pass, a.pass);
        EXPECT_EQ(b->ban, a.ban);
        EXPECT_EQ(b->remoteadmin, a.remoteadmin);
        EXPECT_EQ(b->lastused, a.lastused);
        EXPECT_EQ(b->comment, a.comment);
    }
    EXPECT_EQ(reread.Authenticate("carl", "c a r l"), 3);
    EXPECT_EQ(reread.Authenticate("ann", "ann"), 12);
    // The answer -5 proves two things at once: the ban was read back, and the converted password
    // still matches, since a wrong one would have given -4.
    EXPECT_EQ(reread.Authenticate("mallory", "m1"), -5);
}

TEST_F(AccountsTest, ClearPasswordsAreConvertedOnce) {
    WriteAccounts(Record(1, "ann", "PASS open sesame\n") + HashedRecord(2, "ben", "pw"));
    ASSERT_TRUE(acc_->Load());
    EXPECT_TRUE(log_.Contains('M', "1 clear-text passwords"));
    EXPECT_EQ(acc_->Find("ben")->pass, Hash("pw"));  // a stored hash stays as it is
    const std::string converted = FileText();
    EXPECT_EQ(converted.find("open sesame"), std::string::npos);
    // The file was written a moment ago, so a second rewrite could leave nearly the same time. Set
    // back by 100 seconds, the time would jump visibly if the next load wrote the file again.
    ShiftModTime(kAccountFile, -100);
    const timespec written = ModTime(kAccountFile);

    log_.Clear();
    cAccounts again;
    ASSERT_TRUE(again.Load());
    EXPECT_FALSE(log_.Contains('M', "clear-text"));
    EXPECT_EQ(FileText(), converted);
    EXPECT_EQ(ModTime(kAccountFile).tv_sec, written.tv_sec);
    EXPECT_EQ(ModTime(kAccountFile).tv_nsec, written.tv_nsec);
    EXPECT_EQ(again.Authenticate("ann", "open sesame"), 1);
}

TEST_F(AccountsTest, ChangesAreWrittenAtOnce) {
    WriteAccounts(HashedRecord(1, "ann", "pw") + HashedRecord(2, "ben", "pw"));
    ASSERT_TRUE(acc_->Load());
    ASSERT_TRUE(acc_->ChangePassword(2, "fresh"));
    // A number without an account is answered with false, and so is a negative one; neither
    // touches the accounts that exist.
    EXPECT_FALSE(acc_->ChangePassword(7, "x"));
    EXPECT_FALSE(acc_->ChangePassword(-1, "x"));
    acc_->SetLastUsed(1, 321);
    {
        cAccounts reread;
        ASSERT_TRUE(reread.Load());
        EXPECT_EQ(reread.Authenticate("ben", "pw"), -4);
        EXPECT_EQ(reread.Authenticate("ben", "fresh"), 2);
        EXPECT_EQ(reread.Find("ann")->lastused, 321);
    }
    EXPECT_EQ(FileText().find("fresh"), std::string::npos);

    const std::string before = FileText();
    // Changes aimed at an account that does not exist must not count as changes: the file stays
    // the same byte for byte and nothing waits to be written.
    acc_->SetLastUsed(7, 5);
    acc_->RemoveAccount(7);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(acc_->GetChangeCount(), 0u);

    // The lists are built first so that account 2 has one to lose. Without this the null answer
    // below could come from lists that were never made.
    acc_->BuildShadow();
    acc_->RemoveAccount(2);
    EXPECT_FALSE(acc_->Exists("ben"));
    EXPECT_EQ(acc_->FindNumber(2), nullptr);
    EXPECT_EQ(acc_->GetShadow(2), nullptr);
    EXPECT_EQ(FileText().find("NAME ben"), std::string::npos);
    EXPECT_EQ(acc_->Authenticate("ben", "fresh"), -3);
}

TEST_F(AccountsTest, CheckReloadFollowsTheFileAndKeepsAccountsWhenItIsGone) {
    WriteAccounts(HashedRecord(1, "ann", "pw") + HashedRecord(2, "ben", "pw", "REMOTEADMIN\n"));
    ASSERT_TRUE(acc_->Load());
    SetTime(70000);
    acc_->CheckReload();  // the first check always reads
    EXPECT_EQ(acc_->GetLastCheckTime(), 70000u);
    EXPECT_EQ(acc_->Count(), 2);

    // The operator drops ben and adds carl.
    WriteAccounts(HashedRecord(1, "ann", "pw") + HashedRecord(5, "carl", "pw"));
    // Both versions of the file may be written within the same moment. The shift makes the second
    // one differ in time for certain, so the check can see that the file has changed.
    ShiftModTime(kAccountFile, 30);
    SetTime(130000);
    acc_->CheckReload();
    EXPECT_EQ(acc_->GetLastCheckTime(), 130000u);
    EXPECT_TRUE(acc_->Exists("carl"));
    EXPECT_FALSE(acc_->Exists("ben"));
    EXPECT_FALSE(acc_->IsRemoteAdmin(2));  // the number went with its record
    EXPECT_EQ(acc_->Authenticate("carl", "pw"), 5);
    // The highest number read was carl's 5, so the new account gets 6. Number 2 is free in the
    // file after ben's removal but is not filled again.
    EXPECT_EQ(acc_->CreateAccount("dora", ""), 6);

    // With the file gone, a check keeps everything.
    acc_->SetOnline(1, Player(1, "Ann"));
    ASSERT_EQ(remove(kAccountFile), 0);
    log_.Clear();
    SetTime(190000);
    acc_->CheckReload();
    EXPECT_EQ(acc_->GetLastCheckTime(), 190000u);
    // The three are ann, carl and dora, the last made by this manager since the reload.
    EXPECT_EQ(acc_->Count(), 3);
    // The regular check passes over a missing file without an error line. The direct call of Load
    // below does log one, because there somebody asked for the reload.
    EXPECT_EQ(log_.Count('E'), 0);

    // A reload asked for by hand while the file is gone keeps the accounts.
    EXPECT_FALSE(acc_->Load());
    EXPECT_TRUE(log_.Contains('E', "accounts in memory are kept"));
    EXPECT_EQ(acc_->Count(), 3);
    EXPECT_EQ(acc_->Authenticate("carl", "pw"), 5);
    EXPECT_TRUE(acc_->IsOnline(1));
    // Start-up is over here, so the same missing file that stops a starting server must leave a
    // running one alone.
    EXPECT_EQ(startupError, 0);
    EXPECT_EQ(keepRunning.load(), 1);
}

TEST_F(AccountsTest, MissingFileAtStartStopsTheServer) {
    // Takes back the mark set in SetUp. Load then treats the missing file as a failed start: it
    // sets startupError and clears keepRunning.
    ResetScriptManager();  // start-up not over
    EXPECT_FALSE(acc_->Load());
    EXPECT_EQ(startupError, 1);
    EXPECT_EQ(keepRunning.load(), 0);
    EXPECT_EQ(acc_->Count(), 0);
    EXPECT_EQ(openings, 0);
}

TEST_F(AccountsTest, FailedSaveKeepsTheOldFileAndRetriesWithTheNextChange) {
    WriteAccounts(HashedRecord(1, "ann", "pw"));
    ASSERT_TRUE(acc_->Load());
    ASSERT_TRUE(acc_->Save());
    const std::string before = FileText();

    struct rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error instead, and that error is what this test wants the
    // manager to meet.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 16;  // every write beyond 16 bytes fails
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    acc_->SetLastUsed(1, 77);
    // The limit holds for every file this process writes, so it is lifted before anything is
    // judged. Only the soft limit was lowered, and that may be raised again up to the hard one.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(log_.Contains('E', "changes are kept for the next try"));
    // A failed write does not undo the change: memory has day 77, the file still has the old text,
    // and the count of 1 keeps the difference on record.
    EXPECT_EQ(acc_->GetChangeCount(), 1u);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(acc_->Find("ann")->lastused, 77);

    // A later change writes the whole file, so it carries the day that failed before along with
    // the new password. Both are checked in a fresh manager.
    acc_->ChangePassword(1, "new");
    EXPECT_EQ(acc_->GetChangeCount(), 0u);
    cAccounts reread;
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.Find("ann")->lastused, 77);
    EXPECT_EQ(reread.Authenticate("ann", "new"), 1);
    // Nothing of the failed try is left beside the file.
    DIR* dir = opendir(".");
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir))
        EXPECT_NE(std::string(entry->d_name).rfind("accounts.adm.", 0), 0u) << entry->d_name;
    closedir(dir);

    // A change still pending at shutdown is written by the manager's end.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    signal(SIGXFSZ, SIG_IGN);
    acc_->SetLastUsed(1, 78);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(acc_->GetChangeCount(), 1u);
    // Ending the manager is the last chance for the waiting day 78 to reach the disk. The limit
    // has been lifted by now, so this write can succeed.
    acc_.reset();
    cAccounts atEnd;
    ASSERT_TRUE(atEnd.Load());
    EXPECT_EQ(atEnd.Find("ann")->lastused, 78);
}

TEST_F(AccountsTest, AReloadWhoseWaitingChangesCannotBeWrittenIsRefused) {
    WriteAccounts(HashedRecord(1, "ann", "pw"));
    ASSERT_TRUE(acc_->Load());
    // With a write interval set, a change stays in memory until it is due. That opens the gap in
    // which the file can be edited while a change still waits.
    acc_->SetWriteInterval(kAccountWriteIntervalMs);
    acc_->SetLastUsed(1, 77);  // gathered, not written yet
    ASSERT_EQ(acc_->GetChangeCount(), 1u);
    // The edit disagrees with the waiting change on ann's day, 5 against 77, and adds bea. The
    // checks below can therefore tell which side was kept.
    WriteAccounts(HashedRecord(1, "ann", "pw", "LASTUSED 5\n") + HashedRecord(2, "bea", "pw"));
    const std::string edited = FileText();

    struct rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is stored and judged after the limit is lifted, so that a failing check can still
    // write its message.
    const bool loaded = acc_->Load();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log_.Contains('E', "was not reloaded"));
    EXPECT_NE(con_.Text().find("Accounts not reloaded"), std::string::npos);
    EXPECT_EQ(acc_->Find("ann")->lastused, 77);
    // A refused reload takes over nothing: bea is not in memory, the waiting change is still
    // counted, and the operator's file is as it was edited.
    EXPECT_FALSE(acc_->Exists("bea"));
    EXPECT_EQ(acc_->GetChangeCount(), 1u);
    EXPECT_EQ(FileText(), edited);

    // Once the write goes through, the waiting change is what the file holds.
    ASSERT_TRUE(acc_->Load());
    // This load had to write the waiting change as well as read the file, so the count is back at
    // 0 and ann's 77 stands in place of the 5 from the edit.
    EXPECT_EQ(acc_->GetChangeCount(), 0u);
    EXPECT_EQ(acc_->Find("ann")->lastused, 77);
    cAccounts reread;
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.Find("ann")->lastused, 77);
}

// Account numbers carried by characters or used up by an erasure are never
// handed out again: not after a write, an erasure, a reload or a restart.
TEST_F(AccountsTest, NoAccountNumberIsHandedOutTwice) {
    WriteAccounts(Record(0, "admin", "PASS \n") + Record(3, "ann", "PASS \n"));
    ASSERT_TRUE(acc_->Load());
    // Characters of accounts the file lost (a crash before its write).
    Player(7, "Seven");
    Player(12, "Twelve");
    cCharacter* npc = Player(40, "Npc");
    npc->npc = 1;  // kept above too: whatever a character carries
    Player(-1, "Nobody");
    // The highest record is 3, but the characters carry 7, 12 and 40. Building the lists raises
    // the highest number to 40, the NPC's, so the next account gets 41; the character with -1 has
    // no effect.
    acc_->BuildShadow();
    EXPECT_EQ(acc_->CreateAccount("bea", ""), 41);
    // An erasure leaves its number used up, in the note line too.
    acc_->RemoveAccount(41);
    EXPECT_NE(FileText().find("// Note: Last used Account Number was: 41\n"), std::string::npos) << FileText();
    ASSERT_TRUE(acc_->Load());
    EXPECT_EQ(acc_->CreateAccount("cid", ""), 42);
    acc_->RemoveAccount(42);

    // A restart: a new manager, the world not loaded yet, then built.
    acc_ = std::make_unique<cAccounts>();
    ASSERT_TRUE(acc_->Load());
    // The records left in the file reach no higher than 3. The 42 can come from the note line
    // alone, which is why that line has to be written after an erasure too.
    EXPECT_EQ(acc_->GetLastNumber(), 42);
    acc_->BuildShadow();
    EXPECT_EQ(acc_->CreateAccount("dot", ""), 43);

    // An operator's note line with a higher number than any record holds.
    WriteAccounts(Record(0, "admin", "PASS \n") + "\n// Note: Last used Account Number was: 90\n");
    acc_ = std::make_unique<cAccounts>();
    ASSERT_TRUE(acc_->Load());
    EXPECT_EQ(acc_->CreateAccount("eve", ""), 91);
}

// The file an operator edits by hand while a change made here waits to be
// written: the edit is read and the change made again on top, or the
// reload is refused with the reason; never "done" with either gone.
TEST_F(AccountsTest, AReloadKeepsBothTheHandEditAndTheWaitingChange) {
    using Check = std::function<bool(const cAccounts&)>;
    // Each entry pairs a change with a test of whether it was kept, run on memory and on the file
    // read back. The password test also accepts -5, since one of the edits bans ann: the new
    // password matches and the ban answers. Cat gets 3 because the starting file ends at 2.
    const struct {
        const char* change;
        std::function<void(cAccounts&)> make;
        Check kept;
    } changes[] = {
        {"create", [](cAccounts& a) { EXPECT_EQ(a.CreateAccount("cat", "catpw"), 3); },
         [](const cAccounts& a) { return a.Authenticate("cat", "catpw") == 3; }},
        {"erase", [](cAccounts& a) { a.RemoveAccount(2); },
         [](const cAccounts& a) { return !a.Exists("ben") && a.FindNumber(2) == nullptr; }},
        {"password", [](cAccounts& a) { EXPECT_TRUE(a.ChangePassword(1, "annnew")); },
         [](const cAccounts& a) { return a.Authenticate("ann", "annnew") >= 1 || a.Authenticate("ann", "annnew") == -5; }},
        {"last use", [](cAccounts& a) { a.SetLastUsed(1, 4321); },
         [](const cAccounts& a) { return a.Find("ann") != nullptr && a.Find("ann")->lastused == 4321; }},
    };
    // The edits replace the whole file and know nothing of the waiting change. Together with the
    // four changes they give twelve combinations, among them one where both sides remove ben.
    const struct {
        const char* edit;
        std::string file;
        Check there;
    } edits[] = {
        {"add", HashedRecord(1, "ann", "pw") + HashedRecord(2, "ben", "pw") + HashedRecord(10, "dan", "danpw"),
         [](const cAccounts& a) { return a.Authenticate("dan", "danpw") == 10; }},
        {"ban", HashedRecord(1, "ann", "pw", "BAN\n") + HashedRecord(2, "ben", "pw"),
         [](const cAccounts& a) { return a.Find("ann") != nullptr && a.Find("ann")->ban; }},
        {"remove", HashedRecord(1, "ann", "pw"), [](const cAccounts& a) { return !a.Exists("ben"); }},
    };
    for (const auto& c : changes) {
        for (const auto& e : edits) {
            SCOPED_TRACE(std::string(c.change) + " x " + e.edit);
            acc_.reset();  // writes what the last cell left waiting: before the file is put back
            WriteAccounts(HashedRecord(1, "ann", "pw") + HashedRecord(2, "ben", "pw"));
            acc_ = std::make_unique<cAccounts>();
            ASSERT_TRUE(acc_->Load());
            // Set after the load, so that the change that follows waits in memory while the file
            // is replaced underneath it.
            acc_->SetWriteInterval(kAccountWriteIntervalMs);
            c.make(*acc_);
            ASSERT_GT(acc_->GetChangeCount(), 0u);
            WriteAccounts(e.file);
            con_.Clear();
            ASSERT_TRUE(acc_->Load());
            // The reload does not merely merge in memory: it also writes the result, so nothing
            // waits afterwards and the fresh manager below must find both the edit and the change.
            EXPECT_EQ(acc_->GetChangeCount(), 0u);
            EXPECT_TRUE(e.there(*acc_)) << "in memory";
            EXPECT_TRUE(c.kept(*acc_)) << "in memory";
            cAccounts reread;
            ASSERT_TRUE(reread.Load());
            EXPECT_TRUE(e.there(reread)) << "in the file";
            EXPECT_TRUE(c.kept(reread)) << "in the file";
        }
    }
}

// A change that clashes with the hand edit (the new account's name or
// number taken by the edit) refuses the reload and the write: the edit and
// the change both stay, and the operator and the console learn why.
TEST_F(AccountsTest, AChangeClashingWithTheHandEditRefusesTheReload) {
    // Cat is created here with number 2. The first edit already uses that name under number 9, the
    // second gives number 2 to dan. In neither case can both sides be kept, so a merge is
    // impossible.
    const struct {
        const char* what;
        std::string edit;
        const char* reason;
    } cases[] = {
        {"the name", HashedRecord(1, "ann", "pw") + HashedRecord(9, "cat", "other"), "has an account named cat"},
        {"the number", HashedRecord(1, "ann", "pw") + HashedRecord(2, "dan", "danpw"), "gives account number 2 to dan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case ends with cat still waiting. The old manager has to go before the file
        // is put back, or its last write could reach the new case's file.
        acc_.reset();
        WriteAccounts(HashedRecord(1, "ann", "pw"));
        acc_ = std::make_unique<cAccounts>();
        ASSERT_TRUE(acc_->Load());
        acc_->SetWriteInterval(kAccountWriteIntervalMs);
        ASSERT_EQ(acc_->CreateAccount("cat", "catpw"), 2);
        WriteAccounts(c.edit);
        const std::string edited = FileText();
        con_.Clear();
        log_.Clear();
        EXPECT_FALSE(acc_->Load());
        EXPECT_NE(acc_->Refusal().find(c.reason), std::string::npos) << acc_->Refusal();
        EXPECT_NE(con_.Text().find(c.reason), std::string::npos) << con_.Text();
        EXPECT_NE(con_.Text().find("Accounts not reloaded"), std::string::npos);
        EXPECT_EQ(FileText(), edited);
        // The refusal leaves the new account usable in memory, although the file does not hold it.
        EXPECT_EQ(acc_->Authenticate("cat", "catpw"), 2);
        // Tried again every pass: said once.
        const int errors = log_.Count('E');
        // The clash is still there at the next try, so the write is refused again. The count of
        // error lines must not grow with these repeated tries, and the edit must stay untouched.
        EXPECT_FALSE(acc_->WriteIfDue(5000000));
        EXPECT_EQ(log_.Count('E'), errors);
        EXPECT_EQ(FileText(), edited);
    }
}

// Under a file-size limit just below what the file needs, the write fails,
// the server lives, no temporary file stays, the failure is logged once and
// its end once; a stop that still cannot write names what is lost.
TEST_F(AccountsTest, AFileSizeLimitFailsTheWriteWithoutEndingTheServer) {
    WriteAccounts(HashedRecord(1, "ann", "pw"));
    ASSERT_TRUE(acc_->Load());
    ASSERT_TRUE(acc_->Save());
    const std::string before = FileText();
    // Signal handlers and limits belong to a process, so the trial runs in a child. If the size
    // limit kills it, the parent survives to report that.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each failed check sets a bit of its own, and the bits together become the exit status. A
        // status of 12, for instance, is 4 + 8: the error was not logged exactly once, and the
        // file was changed.
        int code = 0;
        std::atomic<int32_t> flag{1};
        // The test does not ignore SIGXFSZ itself here. Whether an oversized write ends the
        // process depends on what this call sets up.
        InstallStopSignals(&flag);  // the server's own signal set-up
        struct rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit under = old;
        // One byte less than the file has now. The new text also needs room for bea, so it cannot
        // fit.
        under.rlim_cur = before.size() - 1;
        setrlimit(RLIMIT_FSIZE, &under);
        log_.Clear();
        if (acc_->CreateAccount("bea", "") != 2) code |= 1;
        acc_->SetLastUsed(1, 55);
        acc_->SetLastUsed(1, 56);
        // One creation and two days make three changes. Every one of them was tried and failed to
        // be written, yet the log may hold a single error line.
        if (acc_->GetChangeCount() != 3) code |= 2;
        if (log_.Count('E') != 1 || !log_.Contains('E', "changes are kept for the next try")) code |= 4;
        if (FileText() != before) code |= 8;
        DIR* dir = opendir(".");
        while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr)
            if (std::string(entry->d_name).rfind("accounts.adm.", 0) == 0) code |= 16;
        if (dir != nullptr) closedir(dir);
        // Lifted: written, and the end of the failure is said once.
        setrlimit(RLIMIT_FSIZE, &old);
        acc_->SetLastUsed(1, 57);
        if (acc_->GetChangeCount() != 0 || !log_.Contains('W', "written again")) code |= 32;
        // A stop that cannot write says so by name.
        setrlimit(RLIMIT_FSIZE, &under);
        acc_->CreateAccount("carla", "");
        con_.Clear();
        // With the limit back in force, the manager's last write fails as well. Nothing can be
        // kept for later at this point, so the console must name the account that is lost.
        acc_.reset();
        if (con_.Text().find("NOT written") == std::string::npos ||
            con_.Text().find("carla (new account)") == std::string::npos)
            code |= 64;
        // Leaves at once, without running the fixture's TearDown in the child. The temporary
        // directory belongs to the parent, which still has to clean it up.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a child ended by a signal from one that finished with failed checks; the exit status
    // has a meaning only in the second case.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(AccountsTest, StaleTemporaryAccountFilesGoAtTheFirstLoad) {
    WriteAccounts(HashedRecord(1, "ann", "pw"));
    // Six characters behind the last dot is the form of a name made by mkstemp. "keep" has four,
    // and a file of that name must survive the clean-up.
    ASSERT_TRUE(WriteFileText("accounts.adm.cAUlr5", "SECTION ACCOUNT 1\n{\nNAME cut"));
    ASSERT_TRUE(WriteFileText("accounts.adm.keep", "an operator's copy"));
    ASSERT_TRUE(acc_->Load());
    EXPECT_FALSE(std::filesystem::exists("accounts.adm.cAUlr5"));
    EXPECT_TRUE(std::filesystem::exists("accounts.adm.keep"));
    EXPECT_TRUE(log_.Contains('W', "accounts.adm.cAUlr5"));
    EXPECT_TRUE(acc_->Exists("ann"));
}

TEST_F(AccountsTest, OnlineTableKeepsTheFirstCharacter) {
    cCharacter* first = Player(3, "First");
    cCharacter* second = Player(3, "Second");
    EXPECT_FALSE(acc_->IsOnline(3));
    EXPECT_EQ(acc_->GetOnlineChar(3), -1);
    acc_->SetOnline(3, first);
    // The second character of the same account does not displace the first. It gets the place
    // further down, after SetOffline has freed it.
    acc_->SetOnline(3, second);
    EXPECT_TRUE(acc_->IsOnline(3));
    EXPECT_EQ(acc_->GetOnlineChar(3), first->GetIndex());
    // A negative number and a null character are both ignored, and later questions about them
    // answer as for an account that is offline. No file was loaded in this test, so the table
    // works without account records.
    acc_->SetOnline(-2, first);
    acc_->SetOnline(4, nullptr);
    EXPECT_FALSE(acc_->IsOnline(-2));
    EXPECT_EQ(acc_->GetOnlineChar(-2), -1);
    EXPECT_FALSE(acc_->IsOnline(4));
    acc_->SetOffline(3);
    acc_->SetOffline(3);
    EXPECT_FALSE(acc_->IsOnline(3));
    EXPECT_EQ(acc_->GetOnlineChar(3), -1);
    acc_->SetOnline(3, second);
    EXPECT_EQ(acc_->GetOnlineChar(3), second->GetIndex());
}

TEST_F(AccountsTest, ShadowListsThePlayersOfEachAccount) {
    WriteAccounts(Record(1, "ann", "PASS \n") + Record(2, "ben", "PASS \n") + Record(3, "cid", "PASS \n") +
                  Record(4, "dot", "PASS \n"));
    ASSERT_TRUE(acc_->Load());
    cCharacter* a1 = Player(1, "A1");
    cCharacter* b1 = Player(2, "B1");
    cCharacter* a2 = Player(1, "A2");
    cCharacter* npc = Player(1, "Npc");
    npc->npc = 1;
    Player(99, "Stray");  // an account without a record is skipped
    con_.Clear();
    acc_->BuildShadow();
    // The list keeps the order in which the characters were made and leaves out the NPC, although
    // it carries the same account number.
    EXPECT_EQ(*acc_->GetShadow(1), (std::vector<int32_t>{a1->GetIndex(), a2->GetIndex()}));
    EXPECT_EQ(*acc_->GetShadow(2), (std::vector<int32_t>{b1->GetIndex()}));
    EXPECT_TRUE(acc_->GetShadow(3)->empty());
    EXPECT_EQ(acc_->GetShadow(99), nullptr);
    // Four numbers, three listed players: one short.
    EXPECT_NE(con_.Text().find("Warning: 1 players in accountfile that are not in worldfile (total 4) \n\n"),
              std::string::npos);

    cCharacter* c1 = Player(3, "C1");
    acc_->AddPlayerToAccountShadow(c1);
    EXPECT_EQ(*acc_->GetShadow(3), (std::vector<int32_t>{c1->GetIndex()}));
    acc_->RemovePlayerToAccountShadow(a1);
    // Removing a character a second time changes nothing, and A2 stays in the list.
    acc_->RemovePlayerToAccountShadow(a1);
    EXPECT_EQ(*acc_->GetShadow(1), (std::vector<int32_t>{a2->GetIndex()}));
    acc_->AddPlayerToAccountShadow(nullptr);
    acc_->RemovePlayerToAccountShadow(nullptr);

    // An account that arrives by a reload has no record until the next start.
    WriteAccounts(Record(1, "ann", "PASS \n") + Record(5, "eve", "PASS \n"));
    // The reload drops accounts 2 to 4 and brings in 5, but does not touch the character lists.
    // They follow BuildShadow, CreateAccount and RemoveAccount.
    ASSERT_TRUE(acc_->Load());
    log_.Clear();
    cCharacter* e1 = Player(5, "E1");
    // Adding a player does not create a missing list. It logs an error with the player's name, and
    // account 5 still has no list afterwards.
    acc_->AddPlayerToAccountShadow(e1);
    EXPECT_TRUE(log_.Contains('E', "Error in AddPlayerToAccountShadow after trying to add player E1"));
    acc_->RemovePlayerToAccountShadow(e1);
    EXPECT_TRUE(log_.Contains('E', "Error in RemovePlayerToAccountShadow after trying to delete player E1"));
    EXPECT_EQ(acc_->GetShadow(5), nullptr);
    // Records of accounts that left the file stay.
    EXPECT_NE(acc_->GetShadow(2), nullptr);
    // A created account gets its record at once.
    int32_t made = acc_->CreateAccount("fay", "");
    ASSERT_NE(acc_->GetShadow(made), nullptr);
    EXPECT_TRUE(acc_->GetShadow(made)->empty());
}

TEST_F(AccountsTest, ShadowWithEveryAccountPlayedWarnsNothing) {
    WriteAccounts(Record(1, "ann", "PASS \n"));
    ASSERT_TRUE(acc_->Load());
    Player(1, "A1");
    con_.Clear();
    // One account and one listed player leave a difference of 0, so the warning about accounts
    // without characters must not appear.
    acc_->BuildShadow();
    EXPECT_EQ(con_.Text().find("Warning"), std::string::npos);
}

// Refuses the characters named, accepts the others, and notes every offer.
std::vector<int32_t> offers;
std::vector<int32_t> refusing;
// Stands in for the real offer: true means the character takes the gift, which ends the offers for
// that account. What it records and whom it refuses live in the two lists above, so a test has to
// set both before use.
bool TestOffer(cCharacter* ch, int32_t itemNumber) {
    EXPECT_EQ(itemNumber, 0x1234);
    offers.push_back(ch->GetIndex());
    return std::find(refusing.begin(), refusing.end(), ch->GetIndex()) == refusing.end();
}

TEST_F(AccountsTest, GiftGoesToTheFirstCharacterOfEachAccountThatTakesIt) {
    WriteAccounts(Record(2, "bea", "PASS \n") + Record(1, "abe", "PASS \n") + Record(3, "cy", "PASS \n"));
    ASSERT_TRUE(acc_->Load());
    cCharacter* b1 = Player(2, "B1");
    cCharacter* a1 = Player(1, "A1");
    cCharacter* a2 = Player(1, "A2");
    Player(2, "B2");
    Player(1, "A3");
    cCharacter* npc = Player(-1, "Npc");
    npc->npc = 1;

    acc_->GiftPerAccount(0x1234);  // no offer installed: nobody takes it
    // The lists are shared by the whole process, so they are emptied before the run that counts.
    offers.clear();
    refusing = {a1->GetIndex()};
    accountGiftOffer = TestOffer;
    acc_->GiftPerAccount(0x1234);
    // Name order: abe (A1 refuses, A2 takes), then bea (B1 takes); cy has nobody.
    EXPECT_EQ(offers, (std::vector<int32_t>{a1->GetIndex(), a2->GetIndex(), b1->GetIndex()}));
}

TEST_F(AccountsTest, FirstAdminAccountFromTheEnvironment) {
    setenv(kAdminPasswordVariable, "env secret", 1);
    ASSERT_TRUE(WriteFirstAdminAccount());
    // Unset at once, so that neither the second call below nor another test in this process finds
    // a password in the environment.
    unsetenv(kAdminPasswordVariable);
    EXPECT_EQ(con_.Text().find("env secret"), std::string::npos);
    EXPECT_EQ(FileText().find("env secret"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(kAccountFile, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the hashes are for the server's eyes only";
    ASSERT_TRUE(acc_->Load());
    EXPECT_EQ(acc_->Count(), 1);
    EXPECT_EQ(acc_->Authenticate("admin", "env secret"), 0);
    // The password was already stored as a hash, so this load had nothing to convert and nothing
    // to write.
    EXPECT_EQ(acc_->GetChangeCount(), 0u);

    // An existing file is left alone.
    const std::string before = FileText();
    con_.Clear();
    // An existing file counts as success too: the call returns true without writing the file or
    // showing anything on the console.
    EXPECT_TRUE(WriteFirstAdminAccount());
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(con_.Text(), "");
}

TEST_F(AccountsTest, FirstAdminAccountWithAGeneratedPasswordShownOnce) {
    unsetenv(kAdminPasswordVariable);
    ASSERT_TRUE(WriteFirstAdminAccount());
    const std::string shown = con_.Text();
    const std::string marker = "with the password: ";
    size_t at = shown.find(marker);
    ASSERT_NE(at, std::string::npos) << shown;
    // Cuts from behind the marker to the end of its line. The marker has 19 characters, so if it
    // starts at 10 and the line ends at 45, the password is 45 - 10 - 19 = 16 characters long.
    std::string password = shown.substr(at + marker.size(), shown.find('\n', at) - at - marker.size());
    EXPECT_EQ(password.size(), 16u);
    EXPECT_EQ(FileText().find(password), std::string::npos);
    // The console is the one place where the generated password may appear; the file holds its
    // hash and the log says nothing of it.
    for (const auto& line : log_.Lines()) EXPECT_EQ(line.text.find(password), std::string::npos);
    ASSERT_TRUE(acc_->Load());
    EXPECT_EQ(acc_->Authenticate("admin", password), 0);
    // The first account has number 0 and is called admin, but that does not give it the remote
    // right, which needs the REMOTEADMIN key. The next account made gets number 1.
    EXPECT_FALSE(acc_->IsRemoteAdmin(0));
    EXPECT_EQ(acc_->GetLastNumber(), 0);
    EXPECT_EQ(acc_->CreateAccount("player", ""), 1);
}

}  // namespace
