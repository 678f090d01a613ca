/*
 * Carries out commands for bounties, account upkeep and gifts, working on the tokens in `comm` and
 * answering the calling connection by its slot. The two commands that take a password finish in
 * two stages: the command checks its input, hands the password to the worker and files a pending
 * entry under the ticket; OnAccountHash later picks up that entry, makes the change and answers.
 * Until then passwordWait holds the connection back. Those commands also mark their line as secret
 * and wipe their copies on the way out.
 */
#include "gm/accountcmds.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/pwworker.h"
#include "core/worldtables.h"
#include "core/typedsecret.h"
#include "gm/commands.h"
#include "net/SndPkg.h"
#include "net/login.h"
#include "society/boardquests.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/pointer.h"


namespace {

constexpr int32_t kSlotsChecked = 129;
constexpr size_t kLongestPassword = 198;
constexpr size_t kLongestAccountWord = 256;

// Turns a connection slot into its character. A failure is logged here, so callers simply return
// on null.
cCharacter* Resolve(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

bool HasControlCharacter(const std::string& s) {
    // The unsigned cast matters where char is signed: bytes from 0x80 up would be negative and
    // count as control characters.
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// Overwrites a copy of a secret before it goes.
void Wipe(std::string& s) {
    // The volatile pointer keeps the writes from being optimised away as dead. They must come
    // before clear(), which sets the size to 0.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// A character plays the account at a connection, or waits there for its
// delayed logout.
bool AccountInUse(int32_t number) {
    if (accountManager != nullptr && accountManager->IsOnline(number)) return true;
    // Looks at a slot in two ways, by the account logged in there and by the account of the
    // character it holds, since either one alone means the account is in use.
    for (int32_t s = 0; s < now && s < static_cast<int32_t>(kSlotCount); ++s) {
        const uint32_t u = static_cast<uint32_t>(s);
        if (acctno[u] == number) return true;
        const cCharacter* c = charManager != nullptr ? charManager->GetChar(currchar[u]) : nullptr;
        if (c != nullptr && c->npc == 0 && c->account == number) return true;
    }
    return false;
}

// A PASSWORD or CREATEACCOUNT whose hash is being made. The change is
// made even when the connection has closed meanwhile; only the answer is lost.
struct cPendingAccountCommand {
    bool create = false;
    int32_t account = -1;  // PASSWORD: whose password
    std::string name;      // CREATEACCOUNT: the new account's name
};
// Keyed by the worker's ticket. An entry lives from HashForCommand until OnAccountHash takes it
// out.
std::map<uint32_t, cPendingAccountCommand> pendingCommands;

// The connection that asked, once its hash is done; -1 when it is gone.
int32_t TakeWaitingSlot(uint32_t ticket) {
    // The slot is looked up by ticket and not remembered with the command, so an answer cannot
    // reach someone who has since taken over the same slot. Clearing the wait lets the connection
    // be read again.
    const int32_t slot = SlotWaitingFor(ticket);
    if (slot >= 0) passwordWait[static_cast<uint32_t>(slot)] = 0;
    return slot;
}

void OnAccountHash(const cPasswordResult& result) {
    auto it = pendingCommands.find(result.ticket);
    if (it == pendingCommands.end()) return;
    // Moved out before the erase, which destroys the stored entry.
    const cPendingAccountCommand command = std::move(it->second);
    pendingCommands.erase(it);
    // Done ahead of the branches, so the connection is released on failures as well.
    const int32_t slot = TakeWaitingSlot(result.ticket);
    if (!command.create) {
        // A failed hash ends the test before ChangePasswordHashed is called, which leaves the
        // account untouched.
        const bool ok = result.ok && accountManager != nullptr &&
                        accountManager->ChangePasswordHashed(command.account, result.hash);
        if (!result.ok) LOG('E', "a new password of account %i could not be hashed; the old one stays\n", command.account);
        if (slot >= 0) SysMessage(slot, ok ? "Your password has been changed." : "Some Error occured while changing password!");
        return;
    }
    // The name was free when asked; another may have taken it meanwhile.
    if (accountManager != nullptr && accountManager->Exists(command.name.c_str())) {
        if (slot >= 0) SysMessage(slot, "Error: account already exists");
        return;
    }
    const int32_t number =
        result.ok && accountManager != nullptr ? accountManager->CreateAccountHashed(command.name, result.hash) : -1;
    // Tested after the creation on purpose: the account is made even if nobody is left to be told.
    if (slot < 0) return;
    if (number < 0) {
        SysMessage(slot, "Error: account could not be created");
        return;
    }
    // The name was cut to kLongestAccountWord when the command was read, so the 64 extra bytes
    // cover the fixed words and the ending 0.
    char text[64 + kLongestAccountWord];
    snprintf(text, sizeof text, "Account %s created.", command.name.c_str());
    SysMessage(slot, text);
}

// The connection reads nothing more until the answer, which keeps its order.
void HashForCommand(int32_t slot, const std::string& password, cPendingAccountCommand command) {
    // The ticket is known once Hash returns, and the entry is filed after that. This relies on
    // OnAccountHash running later and not inside the call, because it ignores a ticket it cannot
    // find.
    const uint32_t ticket = passwordWorker.Hash(password, OnAccountHash);
    pendingCommands[ticket] = std::move(command);
    if (slot >= 0 && slot < now) passwordWait[static_cast<uint32_t>(slot)] = ticket;
}

}  // namespace

// ---- Bounties ----

void command_bounty(int32_t slot) {
    // The caller must be a ghost with a recorded murderer. That record is the right to place one
    // bounty, and it is used up at the end.
    cCharacter* ch = Resolve(slot);
    if (ch == nullptr) return;
    if (srvParms.BOUNTYSACTIVE == 0) {
        SysMessage(slot, "The bounty system is not active.");
        return;
    }
    if (ch->dead == 0) {
        SysMessage(slot, "You can only place a bounty while you are a ghost.");
        // A living caller loses the record, so the chance does not carry over to a later death.
        ch->murdererSerial = 0;
        return;
    }
    if (ch->murdererSerial == 0) {
        SysMessage(slot, "You can only place a bounty once after someone has murdered you.");
        return;
    }
    int32_t amount = 0;
    // Zero and negative amounts went on to the bank.
    if (tokencount != 2 || !TokenIntStrict(1, &amount) || amount < 1) {
        SysMessage(slot, "To place a bounty on a murderer, use BOUNTY <amount>");
        return;
    }
    // The gold leaves the bank only for a bounty that stands: a murderer who
    // is gone, or a post that fails, costs nothing.
    if (ch->FindBankBox(1) == nullptr || ch->CountBankGold() < amount) {
        SysMessage(slot, "You do not have enough gold to cover the bounty.");
        return;
    }
    cCharacter* murderer = FindCharBySerial(ch->murdererSerial);
    if (murderer != nullptr && BountyCreate(murderer, amount) && BountyWithdrawGold(ch, amount)) {
        char text[96 + kCharNameSize];
        snprintf(text, sizeof text, "You have placed a bounty of %d gold coins on %s.", amount, murderer->name);
        SysMessage(slot, text);
    } else {
        SysMessage(slot, "You were not able to place a bounty (System Error)");
    }
    // Used up whether the bounty was placed or the attempt failed. The syntax and gold checks
    // return earlier and keep the record, so the player can correct the amount and try again.
    ch->murdererSerial = 0;
}

// ---- Accounts ----

void command_readaccounts(int32_t slot) {
    if (accountManager != nullptr && !accountManager->Load()) {
        // The accounts in memory stay, changes not yet written among them.
        if (!accountManager->Refusal().empty()) {
            // A refusal text names the specific reason; without one, the general message below
            // points to the log.
            const std::string text = "Accounts not reloaded: " + accountManager->Refusal();
            SysMessage(slot, text.c_str());
            return;
        }
        SysMessage(slot, "Accounts not reloaded: the account file could not be read, or the changes waiting for it "
                         "could not be written first. See the error log.");
        return;
    }
    SysMessage(slot,
               "Accounts reloaded...attention, if you changed existing(!) account numbers you should use the "
               "letusin command afterwards ");
}

void command_letusin(int32_t slot) {
    int32_t cleared = 0;
    // Takes the account of each checked slot offline. The reported number counts slots with an
    // account, so an account found in two slots counts twice.
    for (int32_t s = 0; s < kSlotsChecked && s < static_cast<int32_t>(kSlotCount); ++s) {
        const int32_t number = acctno[static_cast<uint32_t>(s)];
        if (number < 0) continue;
        if (accountManager != nullptr) accountManager->SetOffline(number);
        ++cleared;
    }
    char text[64];
    snprintf(text, sizeof text, "command successfull, cleared %i poor souls", cleared);
    SysMessage(slot, text);
}

void command_password(int32_t slot) {
    // Set before the syntax check, since a malformed line can contain a password too.
    MarkTypedSecret();  // every copy of this line goes once it is handled
    if (tokencount < 2) {
        SysMessage(slot, "You must digit 'PASSWORD <newpassword>");
        WipeCommandLine();
        return;
    }
    // The verbatim rest of the line after the prefix, the word and one blank.
    const size_t wordLength = strlen(comm[0]);
    std::string password;
    // For "PASSWORD my pw" the word has 8 characters, so the password starts at 9 and keeps its
    // inner blank: "my pw". Reading comm[1] would lose the second half.
    const size_t start = wordLength + 1;
    if (strlen(commandline) > start) password.assign(commandline + start);
    // A longer password is cut to 198 characters, not refused.
    if (password.size() > kLongestPassword) password.resize(kLongestPassword);
    WipeCommandLine();
    // An empty password becomes 0, which isalnum rejects, so one test covers both cases. The
    // unsigned cast is needed because isalnum is undefined for negative char values.
    const unsigned char first = password.empty() ? 0 : static_cast<unsigned char>(password[0]);
    if (!isalnum(first)) {
        SysMessage(slot, "Passwords must start with a letter or a number\n");
        Wipe(password);
        return;
    }
    const int32_t account = acctno[static_cast<uint32_t>(slot)];
    // These checks run before hashing, so a request that cannot succeed is answered at once and
    // never makes the connection wait.
    if (HasControlCharacter(password) || account < 0 || accountManager == nullptr ||
        accountManager->FindNumber(account) == nullptr) {
        Wipe(password);
        SysMessage(slot, "Some Error occured while changing password!");
        return;
    }
    cPendingAccountCommand command;
    command.account = account;
    HashForCommand(slot, password, std::move(command));
    // The text is gone as soon as HashForCommand returns, so the pending entry carries the account
    // number and no password.
    Wipe(password);
}

void command_createaccount(int32_t slot) {
    MarkTypedSecret();
    if (tokencount != 3) {
        SysMessage(slot, "Syntax: createaccount <account> <password>");
        WipeCommandLine();
        return;
    }
    // Both words are copied before WipeCommandLine, and `comm` is not read after it.
    std::string name(comm[1]);
    std::string password(comm[2]);
    WipeCommandLine();
    // Overlong words are cut to 256 characters. The checks below see the cut name, which is also
    // the one created.
    if (name.size() > kLongestAccountWord) name.resize(kLongestAccountWord);
    if (password.size() > kLongestAccountWord) password.resize(kLongestAccountWord);
    if (name.empty() || password.empty() || HasControlCharacter(password) || accountManager == nullptr) {
        SysMessage(slot, "Error: account could not be created");
    } else if (accountManager->Exists(name.c_str())) {
        SysMessage(slot, "Error: account already exists");
    } else if (!cAccounts::IsValidNewName(name)) {
        SysMessage(slot, "Error: account could not be created");
    } else {
        cPendingAccountCommand command;
        command.create = true;
        command.name = name;
        // The name is not reserved while the hash is made, which is why OnAccountHash tests it
        // again.
        HashForCommand(slot, password, std::move(command));
    }
    // Placed after the branches, so the refused cases wipe the password as well.
    Wipe(password);
}

void command_eraseaccount(int32_t slot) {
    int32_t number = 0;
    if (tokencount != 2 || !TokenIntStrict(1, &number) || number < 0) {
        SysMessage(slot, "Syntax: eraseaccount <account#>");
        return;
    }
    cCharacter* caller = Resolve(slot);
    if (caller == nullptr) return;
    // A typo used to erase the first (administrator) account.
    if (number == 0 || number == acctno[static_cast<uint32_t>(slot)] || number == caller->account) {
        // Refuses account 0, the account of this connection and the account of the character it
        // plays; the last two are compared separately because they come from different records.
        SysMessage(slot, "That account cannot be erased.");
        return;
    }
    // A played character was deleted under its connection.
    if (AccountInUse(number)) {
        SysMessage(slot, "That account is in use.");
        return;
    }
    int32_t erased = 0;
    if (charManager != nullptr) {
        // Characters are gathered first and deleted afterwards, so the iterator never walks a list
        // that is changing under it. NPCs are left out even if their account number matches.
        std::vector<cCharacter*> doomed;
        cAllCharsIterator it;
        for (cCharacter* c = it.GetChar(); c != nullptr; it.Next(), c = it.GetChar())
            if (c->npc == 0 && c->account == number) doomed.push_back(c);
        for (cCharacter* c : doomed) {
            charManager->DeleteChar(c);
            ++erased;
        }
    }
    // The account goes after its characters, so none of them is left pointing at a number that no
    // longer exists.
    if (accountManager != nullptr) accountManager->RemoveAccount(number);
    char text[48];
    snprintf(text, sizeof text, "Erased %i characters", erased);
    SysMessage(slot, text);
}

void command_gift(int32_t slot) {
    // A wrong number of words ends the command without a message; the syntax text appears for an
    // unknown receiver word.
    if (tokencount != 3) return;
    const int32_t item = TokenInt(1);
    char word[256];
    TokenString(2, word, true);
    // The word is matched by its start: "PLAYERS" is read as PLAYER.
    auto is = [&word](const char* key) { return strncmp(word, key, strlen(key)) == 0; };
    if (is("ACCOUNT")) {
        // Giving per account is left to the account manager, so the character walk below is not
        // needed.
        if (accountManager != nullptr) accountManager->GiftPerAccount(item);
        return;
    }
    // ONLINE narrows the walk to player characters now in the game; PLAYER takes those offline
    // too.
    const bool online = is("ONLINE");
    if (!online && !is("PLAYER")) {
        SysMessage(slot, "Syntax: gift <item#> ONLINE or ACCOUNT or PLAYER");
        return;
    }
    if (charManager == nullptr) return;
    // The receivers are listed before the first item is made, which keeps item creation out of the
    // character walk.
    std::vector<cCharacter*> receivers;
    cAllCharsIterator it;
    for (cCharacter* c = it.GetChar(); c != nullptr; it.Next(), c = it.GetChar()) {
        if (c->npc != 0) continue;
        if (online && c->IsOnline() == 0) continue;
        receivers.push_back(c);
    }
    for (cCharacter* c : receivers) c->AddScriptItemToPack(item);
}
