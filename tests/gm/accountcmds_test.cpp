// Account administration commands: bounties with their order of checks,
// reloading and clearing accounts, passwords that never leave their hash,
// creating and erasing accounts, gifts.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sodium.h>
#include <unistd.h>

#include "support/riders.h"
#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/accountcmds.h"
#include "interact/speech.h"
#include "gm_fixture.h"
#include "support/support.h"
#include "world/npcs.h"

namespace {

// The first section lists entry 1 and the second holds that entry's text. Placing a bounty needs
// this script in its slot: the bounty test removes it to force a failed placement.
constexpr const char* kBountyTemplates = "SECTION BOUNTYS\n{\nBOUNTY 1\n}\nSECTION BOUNTY 1\n{\n%g gold for %n\n}\n";

// The character's bank box holds exactly that much gold.
void SetBankGold(cCharacter* c, int32_t amount) {
    cWorldItem* bank = c->GetBankBox(1);
    // A fatal assertion returns from this helper alone; the calling test records the failure and
    // runs on.
    ASSERT_NE(bank, nullptr);
    // Whatever an earlier case left is removed first, so the new stack is the whole balance. With
    // an amount of zero or less the box stays empty.
    c->DeleteBankGold(c->CountBankGold());
    if (amount <= 0) return;
    cWorldItem* gold = itemManager->NewItem(true);
    gold->SetId(0x0EED);
    // The stack size is narrowed to 16 bits, so amounts must stay at or below 65535.
    gold->amount = static_cast<uint16_t>(amount);
    gold->pileable = 1;
    ASSERT_TRUE(gold->SetContSerial(bank->serial));
}

// SetUp needs the same three hashes for every test, so each clear text is hashed once per process
// and then served from the map. The returned reference stays valid because later inserts into a
// std::map do not move its entries. A failed hash is reported, but its output is cached all the
// same.
const std::string& Hash(const std::string& clear) {
    static std::map<std::string, std::string> cache;
    auto it = cache.find(clear);
    if (it != cache.end()) return it->second;
    std::string out;
    EXPECT_TRUE(cAccounts::HashPassword(clear, out));
    return cache[clear] = out;
}

// Builds one account section with the hash, not the clear password, in its PASS line. The caller
// adds the closing EOF line after the last record.
std::string AccountRecord(int number, const std::string& name, const std::string& pw) {
    return "SECTION ACCOUNT " + std::to_string(number) + "\n{\nNAME " + name + "\nPASS " + Hash(pw) + "\n}\n\n";
}

}  // namespace

// Runs the commands as a fully granted staff member on account 1, against a fresh file holding
// accounts 0, 1 and 3. The fixture owns the account manager and lends it to the server code
// through the global accountManager.
class AccountCommandTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        ResetScriptManager();
        MarkScriptStartupComplete();
        // Tests change settings such as BOUNTYSACTIVE in the global; TearDown writes this copy
        // back so that no change reaches the next test.
        savedParms_ = srvParms;
        ASSERT_TRUE(WriteFileText("msgboard.scp", kBountyTemplates));
        {
            ConsoleCapture quiet;
            scriptSlots[SLOT_MSGBOARD] = new cScript("msgboard.scp", 0);
        }
        // The file must be complete before Load runs below.
        ASSERT_TRUE(WriteFileText(kAccountFile, AccountRecord(0, "admin", "adminpw") + AccountRecord(1, "gm", "gmpw") +
                                                    AccountRecord(3, "carol", "carolpw") + "EOF\n"));
        accounts_ = std::make_unique<cAccounts>();
        accountManager = accounts_.get();
        ASSERT_TRUE(accounts_->Load());
        gm_ = Staff(0x01, 1, &gmChar_);
        GrantAll(gmChar_);
        // Ties the connection to account 1. That is why PASSWORD changes the login of "gm", and
        // why ERASEACCOUNT 1 counts as erasing one's own account.
        acctno[static_cast<uint32_t>(gm_)] = 1;
    }
    void TearDown() override {
        srvParms = savedParms_;
        // The global is cleared before its object is destroyed, so it does not point at freed
        // memory during the rest of the teardown.
        accountManager = nullptr;
        accounts_.reset();
        ResetScriptManager();
        GmTest::TearDown();
    }
    std::vector<std::string> Heard(int32_t slot) { return Output(slot).messages; }
    std::string Last(int32_t slot) {
        const auto m = Heard(slot);
        // With no reply the result is an empty string, so a missing message fails the text
        // comparison instead of reading the back of an empty vector.
        return m.empty() ? std::string() : m.back();
    }

    cSrvParms savedParms_;
    std::unique_ptr<cAccounts> accounts_;
    cCharacter* gmChar_ = nullptr;
    int32_t gm_ = -1;
};

TEST_F(AccountCommandTest, BountyChecksInOrderAndKeepsTheChanceOnlyWhereMeant) {
    cCharacter* victim = nullptr;
    const int32_t player = Staff(0, 3, &victim);
    cCharacter* killer = NewChar(110, 110);
    strcpy(killer->name, "Grim");

    // Each refused row breaks one condition and meets the others, so its text shows which check
    // stopped it. The chance survives an inactive system, a bad amount and a short bank balance,
    // but not an attempt made while alive. The last row passes: 400 gold less 300 leaves 100, and
    // the chance is spent.
    struct Case {
        const char* line;
        int32_t active;
        uint8_t dead;
        bool murdered;
        int32_t gold;
        const char* text;
        bool murdererAfter;
        int32_t goldAfter;
    };
    const Case cases[] = {
        {"'BOUNTY 100", 0, 1, true, 1000, "The bounty system is not active.", true, 1000},
        {"'BOUNTY 100", 1, 0, true, 1000, "You can only place a bounty while you are a ghost.", false, 1000},
        {"'BOUNTY 100", 1, 1, false, 1000, "You can only place a bounty once after someone has murdered you.", false,
         1000},
        {"'BOUNTY", 1, 1, true, 1000, "To place a bounty on a murderer, use BOUNTY <amount>", true, 1000},
        {"'BOUNTY 0", 1, 1, true, 1000, "To place a bounty on a murderer, use BOUNTY <amount>", true, 1000},
        {"'BOUNTY -5", 1, 1, true, 1000, "To place a bounty on a murderer, use BOUNTY <amount>", true, 1000},
        {"'BOUNTY x", 1, 1, true, 1000, "To place a bounty on a murderer, use BOUNTY <amount>", true, 1000},
        {"'BOUNTY 500", 1, 1, true, 400, "You do not have enough gold to cover the bounty.", true, 400},
        {"'BOUNTY 300", 1, 1, true, 400, "You have placed a bounty of 300 gold coins on Grim.", false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        srvParms.BOUNTYSACTIVE = c.active;
        victim->dead = c.dead;
        // A nonzero serial is the victim's chance to place a bounty. It is set anew for each row
        // because the row before may have used it up.
        victim->murdererSerial = c.murdered ? killer->serial : 0;
        SetBankGold(victim, c.gold);
        Sent(player);
        Say(player, c.line);
        EXPECT_EQ(Last(player), c.text);
        EXPECT_EQ(victim->murdererSerial != 0, c.murdererAfter);
        EXPECT_EQ(victim->CountBankGold(), c.goldAfter);
    }

    // Alive forfeits: the later ghost has no chance left.
    victim->dead = 0;
    victim->murdererSerial = killer->serial;
    Say(player, "'BOUNTY 10");
    victim->dead = 1;
    Sent(player);
    Say(player, "'BOUNTY 10");
    EXPECT_EQ(Last(player), "You can only place a bounty once after someone has murdered you.");

    // Still the 300 from the last table row: the two attempts at 10 gold above were refused and
    // added nothing.
    EXPECT_EQ(killer->questBountyReward, 300) << "the placed bounty is on the murderer";
    EXPECT_EQ(killer->questBountyPostSerial, 0x01000000);

    // A failed placement still uses up the chance.
    delete scriptSlots[SLOT_MSGBOARD];
    // Set to null after the delete so that later users of the slot find no script rather than a
    // freed one.
    scriptSlots[SLOT_MSGBOARD] = nullptr;
    victim->murdererSerial = killer->serial;
    // 50 gold covers a bounty of 10, so the command gets past the balance check and fails in the
    // placement itself.
    SetBankGold(victim, 50);
    Sent(player);
    Say(player, "'BOUNTY 10");
    EXPECT_EQ(Last(player), "You were not able to place a bounty (System Error)");
    EXPECT_EQ(victim->murdererSerial, 0);
    EXPECT_EQ(victim->CountBankGold(), 50) << "a bounty that was not placed costs nothing";
}

TEST_F(AccountCommandTest, ABountyOnAMurdererWhoIsGoneFailsWithoutACrash) {
    cCharacter* victim = nullptr;
    const int32_t player = Staff(0, 3, &victim);
    srvParms.BOUNTYSACTIVE = 1;
    victim->dead = 1;
    // This serial is set by hand and belongs to no character made here. With 500 gold in the bank
    // all the earlier checks pass, and only the search for the murderer can fail.
    victim->murdererSerial = 0x1234;
    SetBankGold(victim, 500);
    Say(player, "'BOUNTY 100");
    EXPECT_EQ(Last(player), "You were not able to place a bounty (System Error)");
    EXPECT_EQ(victim->murdererSerial, 0);
    EXPECT_EQ(victim->CountBankGold(), 500) << "the gold stays in the bank";

    // A murderer who was deleted since is gone too.
    cCharacter* killer = NewChar(110, 110);
    // The serial is copied before DeleteChar, after which killer must not be read. It also renews
    // the chance that the first attempt used up; the bank still holds 500 because that attempt
    // cost nothing.
    victim->murdererSerial = killer->serial;
    charManager->DeleteChar(killer);
    Say(player, "'BOUNTY 100");
    EXPECT_EQ(Last(player), "You were not able to place a bounty (System Error)");
    EXPECT_EQ(victim->CountBankGold(), 500);
}

TEST_F(AccountCommandTest, PasswordIsTheVerbatimRestAndLeavesNoTrace) {
    ConsoleCapture console;
    LogCapture log;
    Say(gm_, "'PASSWORD");
    EXPECT_EQ(Last(gm_), "You must digit 'PASSWORD <newpassword>");
    // One blank ends the command word and the rest is the password as typed. Here that rest starts
    // with the second blank, so the rule for the first character refuses it.
    Say(gm_, "'PASSWORD  twoblanks");
    EXPECT_EQ(Last(gm_), "Passwords must start with a letter or a number\n");
    // Authenticate returns the account number on success, which is 1 for "gm". The old password
    // still working shows that the refused attempt changed nothing.
    EXPECT_EQ(accounts_->Authenticate("gm", "gmpw"), 1);

    // The first character is valid here, so the refusal comes from the control character further
    // in.
    Say(gm_, "'PASSWORD tab\tinside");
    EXPECT_EQ(Last(gm_), "Some Error occured while changing password!");
    EXPECT_EQ(accounts_->Authenticate("gm", "gmpw"), 1);

    // Blanks inside the password belong to it: all three words must be needed to log in
    // afterwards.
    Say(gm_, "'PASSWORD New Secret 42");
    const std::string reply = Last(gm_);
    EXPECT_EQ(reply.find("Secret"), std::string::npos);
    EXPECT_NE(reply, "Some Error occured while changing password!");
    EXPECT_EQ(accounts_->Authenticate("gm", "New Secret 42"), 1);
    // These two globals hold the command text and outlive the command, so the password must be
    // gone from them as well as from the reply, console, log and file.
    EXPECT_EQ(std::string(commandline).find("Secret"), std::string::npos);
    EXPECT_EQ(commandManager->line.find("Secret"), std::string::npos);
    EXPECT_EQ(console.Text().find("Secret"), std::string::npos);
    for (const LoggedLine& l : log.Lines()) EXPECT_EQ(l.text.find("Secret"), std::string::npos) << l.text;
    EXPECT_EQ(ReadFileText(kAccountFile).find("Secret"), std::string::npos);
}

// Where in the process's writable memory the bytes of `reversed`, read
// backwards, still lie. The test never holds the secret the right way
// round, so whatever is found was left by the server.
std::vector<std::string> SecretLeftIn(const std::string& reversed) {
    std::vector<std::string> found;
    FILE* maps = fopen("/proc/self/maps", "r");
    // Reported as a finding, so that the caller's comparison with an empty list fails instead of
    // passing without a scan.
    if (maps == nullptr) return {"no /proc/self/maps"};
    char line[512];
    while (fgets(line, sizeof line, maps) != nullptr) {
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        // Takes mappings that are both readable and writable, such as "rw-p". Read-only data is
        // left out, which matters because the test's own string literals with the clear passwords
        // lie there.
        if (sscanf(line, "%lx-%lx %7s", &from, &to, perms) != 3 || perms[0] != 'r' || perms[1] != 'w') continue;
        // These mappings are provided by the kernel and hold no data of the server.
        if (strstr(line, "[vvar") != nullptr || strstr(line, "[vsyscall]") != nullptr) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(from);
        const size_t size = to - from, n = reversed.size();
        // The bound keeps the comparison inside the mapping; one shorter than the secret is not
        // read at all.
        for (size_t i = 0; i + n <= size; ++i) {
            // Compares byte by byte from the end of the reversed text, so no forward copy is
            // built. For "9terceszZ", k = 0 looks for 'Z' and k = 8 for '9'.
            size_t k = 0;
            while (k < n && p[i + k] == static_cast<unsigned char>(reversed[n - 1 - k])) ++k;
            // Keeps the mapping's line without its newline, so a failure names the region where
            // the copy lies.
            if (k == n) found.push_back(std::string(line, strcspn(line, "\n")));
        }
    }
    fclose(maps);
    return found;
}

// Staff commands typed as speech (0x03 and 0xAD), through the receive
// record and the speech handler: once the command has taken the password,
// no buffer it crossed holds it.
TEST_F(AccountCommandTest, TypedPasswordsLeaveNoCopyInTheBuffersTheyCrossed) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's shadow and guard mappings read as writable but fault.
    GTEST_SKIP() << "the process's memory cannot be scanned under AddressSanitizer";
#endif
    InstallSpeechHandlers();
    const size_t peer = peerOf_.at(gm_);
    PastLogin(gm_, peer);
    const struct {
        const char* what;
        bool unicode;
        std::string head;      // the command before the password
        std::string password;  // written backwards: the test holds no copy the right way round
        // Tells whether the new password logs in. PASSWORD must give account 1; a created
        // account's number is not fixed here, so any result from 0 up will do.
        std::function<bool(const cAccounts&)> took;
    } cases[] = {
        {"PASSWORD by 0x03", false, "'PASSWORD ", "9terceszZ",
         [](const cAccounts& a) { return a.Authenticate("gm", "Zz" "secret9") == 1; }},
        {"PASSWORD by 0xAD", true, "'PASSWORD ", "8tercesyY",
         [](const cAccounts& a) { return a.Authenticate("gm", "Yy" "secret8") == 1; }},
        {"CREATEACCOUNT by 0x03", false, "'CREATEACCOUNT newgal ", "2ssapweN",
         [](const cAccounts& a) { return a.Authenticate("newgal", "New" "pass2") >= 0; }},
        {"CREATEACCOUNT by 0xAD", true, "'CREATEACCOUNT newguy ", "3ssapweN",
         [](const cAccounts& a) { return a.Authenticate("newguy", "New" "pass3") >= 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> packet;
        const size_t chars = c.head.size() + c.password.size();
        // Gives character i of the command, reading the password from its end. The head "'PASSWORD
        // " has 10 characters, so i = 10 yields password[8], the 'Z' of "9terceszZ".
        auto put = [&](size_t i) -> char {
            return i < c.head.size() ? c.head[i] : c.password[c.password.size() - 1 - (i - c.head.size())];
        };
        if (!c.unicode) {
            // Eight header bytes, one byte per character and a closing zero. The first case has 10
            // + 9 characters, so the length is 28, stored high byte first.
            const size_t length = 8 + chars + 1;
            packet = {0x03, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0, 0x00, 0x34, 0, 3};
            for (size_t i = 0; i < chars; ++i) packet.push_back(static_cast<uint8_t>(put(i)));
            packet.push_back(0);
        } else {
            // Twelve header bytes, including the four language bytes, then two bytes for each
            // character and for the terminator: 19 characters give 12 + 2 * 20 = 52.
            const size_t length = 12 + 2 * (chars + 1);
            packet = {0xAD, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0, 0x00, 0x34, 0, 3,
                      'E', 'N', 'U', 0};
            for (size_t i = 0; i < chars; ++i) {
                // Characters go out high byte first, and that byte is zero for ASCII.
                packet.push_back(0);
                packet.push_back(static_cast<uint8_t>(put(i)));
            }
            packet.push_back(0);
            packet.push_back(0);
        }
        Write(peer, packet);
        // The packet is the test's own clear copy and would be found by the scan. sodium_memzero
        // is used because the compiler does not optimise it away.
        sodium_memzero(packet.data(), packet.size());
        Pump(gm_, 4);
        // The hash is made on the worker; the command ends when it is back.
        for (int i = 0; i < 2000 && passwordWait[static_cast<uint32_t>(gm_)] != 0; ++i) {
            // Finished jobs are delivered on this thread, so the loop has to keep asking for them.
            // It gives up after 2000 rounds of at least 1 ms, and the next check then fails.
            passwordWorker.RunFinished();
            usleep(1000);
        }
        EXPECT_EQ(passwordWait[static_cast<uint32_t>(gm_)], 0u);
        EXPECT_EQ(SecretLeftIn(c.password), std::vector<std::string>{});
        // Checked last: the check itself copies the password.
        EXPECT_TRUE(c.took(*accounts_)) << "the command took the password";
    }
}

TEST_F(AccountCommandTest, CreateAccountRefusesTakenAndBadNamesAndNamesOnlyTheAccount) {
    ConsoleCapture console;
    // The last two rows share the name dave on purpose: if the row refused for its control
    // character left an account behind, the final row would be told that it already exists.
    struct Case {
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        {"'CREATEACCOUNT carol pw", "Error: account already exists"},
        {"'CREATEACCOUNT onlyname", "Syntax: createaccount <account> <password>"},
        {"'CREATEACCOUNT dave Hidden\x01pw", "Error: account could not be created"},
        {"'CREATEACCOUNT dave Hiddenpw", "Account dave created."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Say(gm_, c.line);
        EXPECT_EQ(Last(gm_), c.text);
    }
    EXPECT_TRUE(accounts_->Exists("dave"));
    EXPECT_GE(accounts_->Authenticate("dave", "Hiddenpw"), 0);
    // "Hidden" begins both the refused and the accepted password, so one search covers either of
    // them leaking.
    EXPECT_EQ(std::string(commandline).find("Hidden"), std::string::npos);
    EXPECT_EQ(console.Text().find("Hidden"), std::string::npos);
    EXPECT_EQ(ReadFileText(kAccountFile).find("Hidden"), std::string::npos);
}

TEST_F(AccountCommandTest, EraseAccountSparesAdministratorOwnAndPlayedAccounts) {
    cCharacter* a = NewChar(50, 50);
    a->account = 3;
    cCharacter* b = NewChar(51, 50);
    b->account = 3;
    cCharacter* pet = NewChar(52, 50);
    pet->account = 3;
    // The pet carries account 3 but is an npc, so the erase must neither count nor remove it.
    pet->npc = 1;
    const int32_t aIndex = a->GetIndex();

    struct Case {
        const char* line;
        const char* text;
    };
    // Text that is not a number must get the syntax reply and not be read as account 0. Account 0
    // is the administrator's and 1 is the caller's own.
    const Case refused[] = {
        {"'ERASEACCOUNT x", "Syntax: eraseaccount <account#>"},
        {"'ERASEACCOUNT", "Syntax: eraseaccount <account#>"},
        {"'ERASEACCOUNT 0", "That account cannot be erased."},
        {"'ERASEACCOUNT 1", "That account cannot be erased."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.line);
        Say(gm_, c.line);
        EXPECT_EQ(Last(gm_), c.text);
    }
    EXPECT_TRUE(accounts_->Exists("admin"));

    // Played on a connection (or waiting there for a delayed logout).
    const int32_t played = Playing(60, 60);
    // First only the connection's number points at account 3; below, only the character's does.
    // Either link alone must block the erase.
    acctno[static_cast<uint32_t>(played)] = 3;
    Say(gm_, "'ERASEACCOUNT 3");
    EXPECT_EQ(Last(gm_), "That account is in use.");
    EXPECT_EQ(charManager->GetChar(aIndex), a);
    acctno[static_cast<uint32_t>(played)] = 9;
    CharOf(played)->account = 3;
    Say(gm_, "'ERASEACCOUNT 3");
    EXPECT_EQ(Last(gm_), "That account is in use.");
    // Both links now point away from account 3, so the erase can go ahead, and the count of 2
    // covers just a and b.
    CharOf(played)->account = 9;

    Say(gm_, "'ERASEACCOUNT 3");
    EXPECT_EQ(Last(gm_), "Erased 2 characters");
    EXPECT_FALSE(accounts_->Exists("carol"));
    EXPECT_EQ(pet->npc, 1);
}

// A mounted staff member's horse is parked out of the world: erasing his
// account takes it too, and no character is left owned by one who is gone.
TEST_F(AccountCommandTest, EraseAccountTakesTheHorsesItsCharactersRide) {
    cCharacter* rider = NewChar(50, 50);
    rider->account = 3;
    cCharacter* horse = NewChar(51, 51);
    ParkUnder(rider, horse);
    // Taken beforehand because the erase destroys the horse; the check then searches by serial and
    // does not touch the old pointer.
    const int32_t horseSerial = horse->serial;

    Say(gm_, "'ERASEACCOUNT 3");
    // The horse is removed along with its rider but not included in the count.
    EXPECT_EQ(Last(gm_), "Erased 1 characters");
    EXPECT_EQ(FindCharBySerial(horseSerial), nullptr) << "the horse goes with its rider";
    ExpectEveryOwnerThere();
}

TEST_F(AccountCommandTest, ReadAccountsAndLetUsIn) {
    // The new file drops carol and adds erin as account 4, so finding erin proves that it was read
    // again.
    ASSERT_TRUE(WriteFileText(kAccountFile, AccountRecord(0, "admin", "adminpw") + AccountRecord(1, "gm", "gmpw") +
                                                AccountRecord(4, "erin", "erinpw") + "EOF\n"));
    Say(gm_, "'READACCOUNTS");
    EXPECT_EQ(Last(gm_),
              "Accounts reloaded...attention, if you changed existing(!) account numbers you should use the letusin "
              "command afterwards ");
    EXPECT_TRUE(accounts_->Exists("erin"));

    // Every slot counts by its account number, connected or not.
    for (uint32_t i = 0; i < kSlotCount; ++i) acctno[i] = -1;
    acctno[static_cast<uint32_t>(gm_)] = 1;
    // No player is set up on this slot, yet its number makes it one of the 3 cleared, with the
    // GM's slot and the one on account 4. The connected slot with -1 is not counted.
    acctno[100] = 3;
    const int32_t other = Playing(70, 70);
    acctno[static_cast<uint32_t>(other)] = 4;
    CharOf(other)->account = 4;
    CharOf(other)->MarkOnline();
    const int32_t none = Playing(71, 70);
    acctno[static_cast<uint32_t>(none)] = -1;
    // Confirms the account is online first, so the opposite result below must come from LETUSIN.
    EXPECT_TRUE(accounts_->IsOnline(4));
    Say(gm_, "'LETUSIN");
    EXPECT_EQ(Last(gm_), "command successfull, cleared 3 poor souls");
    EXPECT_FALSE(accounts_->IsOnline(4));
}

TEST_F(AccountCommandTest, ReadAccountsThatCannotReadTheFileSaysSoAndKeepsTheAccounts) {
    ASSERT_EQ(remove(kAccountFile), 0);
    Say(gm_, "'READACCOUNTS");
    // rfind with position 0 matches only at the start, so this pins the opening words and leaves
    // the rest of the message free.
    EXPECT_EQ(Last(gm_).rfind("Accounts not reloaded", 0), 0u) << Last(gm_);
    EXPECT_TRUE(accounts_->Exists("carol"));
}

namespace {
// Kept outside the fixture because the free function SpyGift fills it; the test clears it before
// use.
std::vector<std::pair<int32_t, int32_t>> gifts;  // account, item
bool SpyGift(cCharacter* ch, int32_t item) {
    gifts.emplace_back(ch->account, item);
    return true;
}
}  // namespace

TEST_F(AccountCommandTest, GiftChoosesReceiversByTheUpperCasedWord) {
    gifts.clear();
    // The hook replaces the real offer for a single command and is removed right after it.
    accountGiftOffer = SpyGift;
    cCharacter* c = NewChar(50, 50);
    c->account = 3;
    Say(gm_, "'GIFT 1234 account");
    accountGiftOffer = nullptr;
    EXPECT_EQ(gifts.size(), 2u);  // the GM's account 1 and carol's 3
    for (const auto& g : gifts) EXPECT_EQ(g.second, 1234);

    Sent(gm_);
    Say(gm_, "'GIFT 1234 others");
    EXPECT_EQ(Last(gm_), "Syntax: gift <item#> ONLINE or ACCOUNT or PLAYER");
    // Drops the syntax reply from the step above, so the final check speaks only for the two
    // commands that follow.
    Sent(gm_);
    Say(gm_, "'GIFT 1234");
    Say(gm_, "'GIFT 1234 players");
    EXPECT_TRUE(Heard(gm_).empty());  // no closing text, no syntax text
}
