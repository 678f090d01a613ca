/*
 * Turns one typed staff command line into an action. Dispatch copies and splits the text, looks up
 * the word behind the one-character prefix in commandTable, checks the caller's clearance and then
 * opens a menu, runs a handler, or stores arguments and asks for a target. The tokens are pointers
 * into one shared buffer, so the Token readers and the handlers work on the latest line only.
 * Values needed after the target is picked are parked in per-slot arrays such as addx, addid1 and
 * tempint. LoadMetaGm fills the clearance templates that command_setpriv3 hands out, using the
 * same word and bit that the clearance check reads.
 */
#include "gm/commands.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "core/worldtables.h"
#include "core/pwworker.h"
#include "core/typedsecret.h"
#include "gm/cmdtable.h"
#include "interact/addmenugump.h"
#include "interact/menus.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "server/housekeeping.h"
#include "server/lighttime.h"
#include "server/orvalde.h"
#include "server/serverlog.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/qsf.h"
#include "world/worldmain.h"

// Null until InstallCommandDispatcher has run; type 21 commands and the qsf file commands read the
// current line through it.
cCommands* commandManager = nullptr;
// The line with its spaces intact; the tokeniser writes its terminators into workingLine instead.
char commandline[kCommandLineMax + 1];
char* tokeninput = nullptr;
cCommandEntries commandEntries;

cCommandEntries::cCommandEntries()
    : tellTime(TellTime), qsfLoad(QsfLoad), qsfSave(QsfSave), qsfUnload(QsfUnload), qsfBlockAt(QsfBlockAt) {}

namespace {

// The dispatcher's own copy of the line, split in place by the tokeniser.
char workingLine[kCommandLineMax + 1];

constexpr int32_t kMaxTokens = 66665;


// Null for a missing token, which the readers below turn into 0 or false. The index is checked
// against the array size as well as the count, so a larger count cannot lead outside comm.
const char* Token(int32_t n) {
    if (n < 0 || n >= tokencount || static_cast<uint32_t>(n) >= kMaxCommandTokens) return nullptr;
    return comm[static_cast<uint32_t>(n)];
}

// The count includes the command word itself, so a command with one argument has 2 here.
struct TypeRule {
    int32_t tokens;  // 0: not checked
    const char* message;
};

// Argument count and wrong-count message of command types 4 to 19.
TypeRule RuleOf(uint8_t type) {
    // Types 20 and 21 reach the default and accept any number of arguments; StoreCommandArguments
    // deals with their length itself.
    switch (type) {
        case 4: case 10: return {2, "This command takes one number as an argument."};
        case 5: case 11: return {3, "This command takes two numbers as arguments."};
        case 6: case 12: return {4, "This command takes three numbers as arguments."};
        case 13: return {5, "This command takes four numbers as arguments."};
        case 7: case 14: return {2, "This command takes one hex number as an argument."};
        case 8: case 15: return {3, "This command takes two hex numbers as arguments."};
        case 9: case 16: return {4, "This command takes three hex numbers as arguments."};
        case 17: return {5, "This command takes four hex numbers as arguments."};
        case 18: return {2, "This command takes a number as an argument."};
        case 19: return {2, "This command takes a hex number as an argument."};
        default: return {0, nullptr};
    }
}

// A GM bound to a region may use nothing outside it; account 0 passes all.
bool Cleared(const cCharacter* ch, const CommandTableEntry& row) {
    if (ch->account == 0) return true;
    // A gmRegion of 0 means no binding. This test comes before the kNoClearance one, so a GM bound
    // to region 5 who stands in region 7 is refused even commands that need no clearance bit.
    if ((ch->priv & 0x01) != 0 && ch->gmRegion != 0 && ch->region != ch->gmRegion) return false;
    // kNoClearance is 255 and must be caught before the range test, which would refuse it.
    if (row.word == kNoClearance) return true;
    if (row.word > 6) return false;
    // The word is made unsigned before shifting so that bit 31 comes down as a plain 1: 0x80000000
    // >> 31 & 1 is 1.
    return (static_cast<uint32_t>(ch->priv3[row.word]) >> row.bit & 1u) != 0;
}

}  // namespace

// False for a null character and for an unknown command. Nothing is upper-cased here, so the
// caller must pass the name exactly as the table spells it.
bool HasCommandClearance(const cCharacter* ch, const char* command) {
    const int32_t r = FindCommandRow(command);
    return ch != nullptr && r >= 0 && Cleared(ch, commandTable[r]);
}

// Returns false once the player has been told why, and Dispatch then opens no target cursor. The
// slot must be a valid index, as it is used on the per-slot arrays unchecked.
bool StoreCommandArguments(int32_t slot, uint8_t type) {
    const uint32_t s = static_cast<uint32_t>(slot);
    const TypeRule rule = RuleOf(type);
    // Checked before anything is written, so a wrong count leaves the slot's earlier values alone.
    if (rule.tokens != 0 && tokencount != rule.tokens) {
        SysMessage(slot, rule.message);
        return false;
    }
    switch (type) {
        case 4: addx[s] = TokenInt(1); break;
        case 5: addx[s] = TokenInt(1); addy[s] = TokenInt(2); break;
        case 6:
            addx[s] = TokenInt(1);
            addy[s] = TokenInt(2);
            // Narrowed to a signed byte: values from -128 to 127 survive, while 200 is stored as
            // -56.
            addz2[s] = static_cast<int8_t>(TokenInt(3));
            break;
        case 7: addx[s] = TokenHex(1); break;
        case 8: addx[s] = TokenHex(1); addy[s] = TokenHex(2); break;
        case 9:
            addx[s] = TokenHex(1);
            addy[s] = TokenHex(2);
            addz2[s] = static_cast<int8_t>(TokenHex(3));
            break;
        case 10: case 11: case 12: case 13: {
            // The type number gives the count of bytes: type 12 fills 12 - 9 = 3 of them, addid1
            // to addid3, and leaves addid4 as it was. Each keeps only the low eight bits, so 300
            // becomes 44.
            CArray<uint8_t, kSlotCount>* ids[4] = {&addid1, &addid2, &addid3, &addid4};
            for (int32_t i = 0; i < type - 9; ++i) (*ids[i])[s] = static_cast<uint8_t>(TokenInt(i + 1));
            break;
        }
        case 14: case 15: case 16: case 17: {
            // Same scheme in hex with the base moved to 13: type 14 fills one byte, type 17 all
            // four.
            CArray<uint8_t, kSlotCount>* ids[4] = {&addid1, &addid2, &addid3, &addid4};
            for (int32_t i = 0; i < type - 13; ++i) (*ids[i])[s] = static_cast<uint8_t>(TokenHex(i + 1));
            break;
        }
        case 18: tempint[s] = TokenInt(1); break;
        case 19: tempint[s] = TokenHex(1); break;
        // The count is not checked and missing arguments read as 0, so the token count is stored
        // in addid1 to keep an omitted argument distinct from a typed 0.
        case 20:
            addx[s] = TokenHex(1);
            addy[s] = TokenHex(2);
            addz2[s] = static_cast<int8_t>(TokenHex(3));
            tempint[s] = TokenHex(4);
            addid1[s] = static_cast<uint8_t>(tokencount);
            break;
        // Taken from the unsplit line rather than the tokens, so the spacing inside the text is
        // kept.
        case 21: {
            // A longer text would reach the callback as some earlier text.
            const std::string rest = commandManager->RestOfLine();
            if (rest.size() > kCommandTextMax) {
                SysMessage(slot, "This command takes at most 120 characters of text.");
                return false;
            }
            StoreCommandText(slot, rest.c_str());
            break;
        }
        default: break;
    }
    return true;
}

namespace {

// The result can be null, so callers test it before use.
cCharacter* SlotCharacter(int32_t slot) {
    if (charManager == nullptr) return nullptr;
    return charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
}

void LogSetPriv3(const cCharacter* ch) {
    if (!srvParms.GM_LOG) return;
    LogToFile("setpriv3 executed!\n", (SafeLogName(ch->name) + ".log").c_str());
}

void ViaEntry(void (*entry)(int32_t), int32_t slot) {
    if (entry != nullptr)
        entry(slot);
    else
        CommandNotAvailable(slot);
}

}  // namespace

// Repeated calls keep the existing object and the line it holds.
void InstallCommandDispatcher() {
    if (commandManager == nullptr) commandManager = new cCommands();
}

// ---- Tokens ----

void TokenizeCommand() {
    // Splits in place: each token is a pointer into tokeninput's buffer, which must stay alive and
    // unchanged while the tokens are in use. Clearing comes first so that a null input does not
    // leave the previous command's tokens behind.
    ClearCommandTokens();
    if (tokeninput == nullptr) return;
    char* p = tokeninput;
    for (int32_t n = 0; n < kMaxTokens; ++n) {
        while (*p == ' ') ++p;
        // Reached after skipping spaces, so trailing blanks add no empty token: "/x  5 " gives
        // "/x" and "5".
        if (*p == 0) break;
        char* start = p;
        while (*p != 0 && *p != ' ') ++p;
        // Noted before the space is overwritten; at the end of the text the pointer must not step
        // past the terminator.
        const bool more = *p != 0;
        if (more) *p++ = 0;
        AddCommandToken(start);
        if (!more) break;
    }
}

// Lenient: a missing or non-numeric token gives 0, and trailing text is ignored, so "12abc" is 12.
// Base 0 also accepts prefixes: "0x1F" is 31 and "010" is octal 8.
int32_t TokenInt(int32_t n) {
    const char* t = Token(n);
    if (t == nullptr) return 0;
    char* end = nullptr;
    const long long v = strtoll(t, &end, 0);
    if (end == t) return 0;
    // Keeps the low 32 bits instead of clamping, so 4294967295 becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Reads base 16 with or without "0x". Parsing unsigned keeps full 32-bit masks: "FFFFFFFF" comes
// back as -1, with every bit set, which command_setpriv3 relies on.
int32_t TokenHex(int32_t n) {
    const char* t = Token(n);
    if (t == nullptr) return 0;
    char* end = nullptr;
    const unsigned long long v = strtoull(t, &end, 16);
    if (end == t) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The whole token must be a number. Leading whitespace is refused explicitly because strtoll would
// skip it, and the tokeniser splits at spaces only, so a tab can begin a token. Without digits the
// end pointer stays at the start and the last test fails. Size is not checked here.
bool TokenIsNumber(int32_t n) {
    const char* t = Token(n);
    if (t == nullptr || *t == 0 || isspace(static_cast<unsigned char>(*t))) return false;
    char* end = nullptr;
    (void)strtoll(t, &end, 0);
    return *end == 0;
}

// Unlike TokenInt, refuses trailing text and values outside 32 bits; *out is written only on
// success.
bool TokenIntStrict(int32_t n, int32_t* out) {
    if (!TokenIsNumber(n)) return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long long v = strtoll(Token(n), nullptr, 0);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool TokenHexStrict(int32_t n, uint32_t* out) {
    const char* t = Token(n);
    // Demanding a hex digit first shuts out the signs and whitespace strtoull accepts: "-1" fails
    // here instead of wrapping to a huge value. "0x10" still passes, since it begins with 0.
    if (t == nullptr || !isxdigit(static_cast<unsigned char>(*t))) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(t, &end, 16);
    if (errno != 0 || *end != 0 || v > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// The buffer must hold 256 bytes: at most 255 characters are copied, longer tokens are cut, and a
// terminator follows. A missing token leaves an empty string and returns false.
bool TokenString(int32_t n, char* out, bool upper) {
    out[0] = 0;
    const char* t = Token(n);
    if (t == nullptr) return false;
    size_t i = 0;
    for (; i < 255 && t[i] != 0; ++i)
        out[i] = upper ? static_cast<char>(toupper(static_cast<unsigned char>(t[i]))) : t[i];
    out[i] = 0;
    return true;
}

// ---- Dispatcher ----

std::string cCommands::RestOfLine() const {
    // Everything after the first space, trimmed; a line with no space yields an empty string. For
    // "/x a  b" the result is "a  b".
    const size_t at = line.find(' ');
    if (at == std::string::npos) return std::string();
    std::string rest = line.substr(at);
    TrimString(rest);
    return rest;
}

void WipeCommandLine() {
    // Volatile keeps the compiler from dropping these writes as stores that nobody reads.
    volatile char* a = commandline;
    volatile char* b = workingLine;
    // Runs up to and including kCommandLineMax, as both buffers have one extra byte for the
    // terminator.
    for (uint32_t i = 0; i <= kCommandLineMax; ++i) {
        a[i] = 0;
        b[i] = 0;
    }
    if (commandManager != nullptr) {
        // Overwritten before clear(), which only resets the length and would leave the characters
        // in memory.
        for (char& c : commandManager->line) c = 0;
        commandManager->line.clear();
        for (std::string& w : commandManager->words) {
            for (char& c : w) c = 0;
            w.clear();
        }
        commandManager->words.clear();
    }
    // Every token pointer now leads to the emptied buffer, so a leftover use reads an empty
    // string.
    for (uint32_t i = 0; i < kMaxCommandTokens; ++i) comm[i] = workingLine;
    tokencount = 0;
}

void cCommands::Dispatch(int32_t slot, std::string text) {
    const cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    // A command that took a password leaves no copy of its line here either.
    struct WipeIfSecret {
        // Held by reference, so the destructor works on the parameter itself at every return
        // below, after any handler has run.
        std::string& t;
        ~WipeIfSecret() {
            // The whole capacity: a cut tail holds typed bytes too.
            if (TypedSecretMarked()) WipeSecret(t);
        }
    } wipeText{text};
    // The copies into the two fixed buffers below depend on this cut; with the terminator they
    // need at most kCommandLineMax + 1 bytes.
    if (text.size() > kCommandLineMax) text.resize(kCommandLineMax);
    prefixLength = 1;
    line = text;
    words = SplitString(line, " ", 0);
    memcpy(workingLine, line.c_str(), line.size() + 1);
    memcpy(commandline, line.c_str(), line.size() + 1);
    tokeninput = workingLine;
    TokenizeCommand();
    // A line that is empty or all spaces ends here without a reply.
    if (tokencount < 1) return;

    // Tokens are never empty: the word after the prefix starts at index 1.
    char* word = comm[0] + 1;
    // Table names are upper case, so this makes the lookup ignore case. It changes comm[0] in
    // workingLine only; line and commandline keep what was typed.
    for (char* c = word; *c != 0; ++c) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    const int32_t r = FindCommandRow(word);
    if (r < 0) {
        SysMessage(slot, "Unrecognized command.");
        return;
    }
    const CommandTableEntry& row = commandTable[r];
    // Tested before the arguments are looked at, so someone without clearance gets the refusal and
    // no usage message.
    if (!Cleared(ch, row)) {
        SysMessage(slot, "Access denied.");
        return;
    }
    if (row.type < 1 || row.type > 21) {
        SysMessage(slot, "BUG: Command has a bad command type set!");
        return;
    }
    if (row.type == 1) {
        SendItemMenu(slot, row.menu);
        return;
    }
    if (row.type == 3) {
        if (row.handler != nullptr) row.handler(slot);
        return;
    }
    // Arguments are stored before the cursor is requested so they are in place when a target is
    // picked. Type 2 has none and passes straight through.
    if (!StoreCommandArguments(slot, row.type)) return;
    if (row.request != nullptr) TargetCursor(slot, row.request->targetNumber, row.request->prompt);
}

// ---- Clearance templates ----

std::string SafeLogName(const char* name) {
    // Keeps letters, digits, '_' and '-', and a dot only after another kept character, so path
    // separators vanish: "../x" becomes "x" and ".." becomes "unnamed". A null name also gives
    // "unnamed".
    std::string out;
    for (const char* p = name; p != nullptr && *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isalnum(c) || c == '_' || c == '-' || (c == '.' && !out.empty())) out.push_back(static_cast<char>(c));
    }
    if (out.empty()) out = "unnamed";
    return out;
}

// Builds all 256 templates aside and copies them to metagm only when every section has parsed, so
// a false return leaves the present templates untouched.
bool LoadMetaGm() {
    cScript* script = scriptSlots[SLOT_METAGM];
    if (script == nullptr) {
        LOG('E', "metagm.scp is not loaded; command clearances unchanged\n");
        return false;
    }
    // Static, so it still holds the previous load's values and must be zeroed first.
    static CArray<ClearanceRow, 256> fresh("metagm");
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t w = 0; w < 7; ++w) fresh[i][w] = 0;
    int32_t found = 0;
    script->Open();
    for (int32_t i = 0; i < 256; ++i) {
        // The section number is the template number given to setpriv3. An absent section leaves
        // its row at zero, which grants no clearance bit.
        if (!script->FindNumberedSection("COMMAND_CLEARANCE", i)) continue;
        ++found;
        int32_t mode = 0;  // 0 none yet, 1 grant, 2 deny
        uint32_t denied[7] = {};
        ClearanceRow& row = fresh[static_cast<uint32_t>(i)];
        // The line limit ends the loop even if neither a closing brace nor the end of the file
        // turns up.
        for (int32_t n = 0; n < kMaxSectionLines; ++n) {
            script->ReadLine();
            if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
            if (strcmp(scriptToken, "MODE+") == 0) {
                mode = 1;
                continue;
            }
            if (strcmp(scriptToken, "MODE-") == 0) {
                mode = 2;
                continue;
            }
            // Command names listed ahead of the first mode keyword are skipped.
            if (mode == 0) continue;
            const int32_t r = FindCommandRow(scriptToken);
            if (r < 0) {
                ConsolePrintf(console, "warning: found unknown command %s in meta gm script\n", scriptToken);
                ConsolePrintf(console, "press any key to continue. . .\n");
                continue;
            }
            const CommandTableEntry& entry = commandTable[r];
            // Such commands have no clearance bit to grant or deny.
            if (entry.word == kNoClearance || entry.word > 6) continue;
            const uint32_t bit = 1u << entry.bit;
            if (mode == 1)
                row[entry.word] = static_cast<int32_t>(static_cast<uint32_t>(row[entry.word]) | bit);
            else
                denied[entry.word] |= bit;
        }
        // A section without a mode keyword abandons the whole load. During startup this also stops
        // the server.
        if (mode == 0) {
            script->Close();
            if (!IsScriptStartupComplete()) {
                ConsolePrintf(console,
                              "\n Meta-Gm script parsing error, mode keyword missing, section# %i - closing Orvalde\n", i);
                startupError = 1;
                keepRunning = 0;
            } else {
                // A running shard keeps the clearances it has.
                LOG('E', "Meta-Gm script parsing error, mode keyword missing, section# %i - clearances kept\n", i);
            }
            return false;
        }
        // In deny mode the row is everything except the listed bits: with bits 0 and 2 denied,
        // denied is 0x5 and the word becomes 0xFFFFFFFA. The last mode keyword decides, so grants
        // from an earlier MODE+ in the same section are overwritten.
        if (mode == 2)
            for (uint32_t w = 0; w < 7; ++w) row[w] = static_cast<int32_t>(~denied[w]);
    }
    script->Close();
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t w = 0; w < 7; ++w) metagm[i][w] = fresh[i][w];
    ConsolePrintf(console, "Meta Gm script loaded... %i priv3 shortcut/s\n", found - 3);
    return true;
}

// ---- Handlers ----

void command_showp(int32_t slot) {
    const cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    for (int32_t w = 0; w < 7; ++w) {
        char text[40];
        // The letter follows the word index, so word 2 prints as priv3c. The values are hex, the
        // form setpriv3 reads back when given 6 or 7 words.
        snprintf(text, sizeof text, "priv3%c : %X ", 'a' + w, static_cast<uint32_t>(ch->priv3[w]));
        SysMessage(slot, text);
    }
}

// The token count selects the form: 2 is a template number, 3 is + or - with a command name, 7 or
// 8 are raw hex words. Nothing is changed on a character here; the values wait in the slot for the
// target request that follows.
void command_setpriv3(int32_t slot) {
    const cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    if (tokencount == 2) {
        LogSetPriv3(ch);
        const int32_t n = TokenInt(1);
        // The number indexes metagm, which has 256 rows, so it must be checked before the access.
        if (n < 0 || n > 255) {
            LOG('E', "setpriv3-command: avoiding crash. argument was >255!\n");
            SysMessage(slot, "Setpriv3-command argument has to be between 0 and 255.");
            return;
        }
        // The words are copied now, so reloading the templates before the target is picked does
        // not alter this request.
        const ClearanceRow& t = metagm[static_cast<uint32_t>(n)];
        priv3a[s] = t[0];
        priv3b[s] = t[1];
        priv3c[s] = t[2];
        priv3d[s] = t[3];
        priv3e[s] = t[4];
        priv3f[s] = t[5];
        priv3g[s] = t[6];
        TargetCursor(slot, 250, "Select player to set command clearance");
    } else if (tokencount == 3) {
        const char* sign = Token(1);
        if (strcmp(sign, "+") != 0 && strcmp(sign, "-") != 0) {
            SysMessage(slot, "2-Argument Usage: /SETPRIV3 +/- COMMAND");
            return;
        }
        char name[256];
        // Upper-cased because FindCommandRow matches exactly; the 256-byte buffer is the size
        // TokenString needs.
        TokenString(2, name, true);
        const int32_t r = FindCommandRow(name);
        if (r < 0) {
            SysMessage(slot, "That command doesn't exist.");
            return;
        }
        if (commandTable[r].word == kNoClearance) {
            SysMessage(slot, "No special permissions are neccessary to use that command.");
            return;
        }
        // The request carries the table row in addx and the direction in addy, 1 to grant and 0 to
        // take away.
        addx[s] = r;
        addy[s] = sign[0] == '+' ? 1 : 0;
        char prompt[kPromptSize + 64];
        snprintf(prompt, sizeof prompt, "Select player to alter %s command access.", commandTable[r].name);
        TargetCursor(slot, 225, prompt);
    } else if (tokencount == 7 || tokencount == 8) {
        LogSetPriv3(ch);
        priv3a[s] = TokenHex(1);
        priv3b[s] = TokenHex(2);
        priv3c[s] = TokenHex(3);
        priv3d[s] = TokenHex(4);
        priv3e[s] = TokenHex(5);
        priv3f[s] = TokenHex(6);
        // With six words the seventh is set to zero, so a value left from an earlier command is
        // not handed on.
        priv3g[s] = tokencount == 8 ? TokenHex(7) : 0;
        TargetCursor(slot, 250, "Select player to set command clearance");
    } else {
        SysMessage(slot, "This command takes 1, 2, 6, or 7 arguments.");
    }
}

void command_save(int32_t) {
    if (worldMain != nullptr) worldMain->SaveWorld();
}

void command_announceon(int32_t) {
    // The setting lives in two places; srvParms is updated even when there is no world object to
    // tell.
    srvParms.ANNOUNCE_WORLDSAVES = 1;
    if (worldMain != nullptr) worldMain->SetAnnounce(1);
    SendBroadcast("WorldStat Saves will be displayed.", -1);
}

void command_announceoff(int32_t) {
    srvParms.ANNOUNCE_WORLDSAVES = 0;
    if (worldMain != nullptr) worldMain->SetAnnounce(0);
    SendBroadcast("WorldStat Saves will not be displayed.", -1);
}

void command_time(int32_t slot) { ViaEntry(commandEntries.tellTime, slot); }

void command_gmmenu(int32_t slot) {
    // Any other number of arguments is ignored without a message.
    if (tokencount == 2) SendGMMenu(slot, ParseDecimalText(comm[1]));
}

void command_gcollect(int32_t slot) {
    CollectGarbage();
    SysMessage(slot, "command succesfull");
}

void command_itemmenu(int32_t slot) {
    if (tokencount == 2) SendItemMenu(slot, ParseDecimalText(comm[1]));
}

// Without arguments: the add menu. Placing an item by its graphic comes
// with the world-building commands.
namespace {

constexpr size_t kQsfNameMax = 299;

// The file name as typed, or null after the syntax line or the stand-in text.
const char* QsfFileName(int32_t slot, const char* syntax, bool available) {
    // The tokens and the words come from two separate splits of the line, so both are checked
    // before words[1] is read.
    if (tokencount != 2 || commandManager->words.size() < 2) {
        SysMessage(slot, syntax);
        return nullptr;
    }
    if (!available) {
        CommandNotAvailable(slot);
        return nullptr;
    }
    // Static so the returned pointer outlives the call; the next successful call overwrites it.
    // Names are cut at kQsfNameMax characters.
    static std::string name;
    name = commandManager->words[1].substr(0, kQsfNameMax);
    return name.c_str();
}

}  // namespace

void command_qsfimport(int32_t slot) {
    // A null name means the player has already been answered, so the entry is called only when it
    // exists and a name was given.
    const char* name = QsfFileName(slot, "Syntax: qsfimport <filename>", commandEntries.qsfLoad != nullptr);
    if (name != nullptr) commandEntries.qsfLoad(name, 0);
}

void command_qsfexport(int32_t slot) {
    const char* name = QsfFileName(slot, "Syntax: qsfexport <filename>", commandEntries.qsfSave != nullptr);
    if (name != nullptr) commandEntries.qsfSave(name);
}

void command_qsfremove(int32_t slot) {
    const char* name = QsfFileName(slot, "Syntax: qsfremove <filename>", commandEntries.qsfUnload != nullptr);
    if (name != nullptr) commandEntries.qsfUnload(name);
}

void command_qsfwhere(int32_t slot) {
    if (tokencount != 1) {
        SysMessage(slot, "Syntax: qsfwhere");
        return;
    }
    const cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    if (commandEntries.qsfBlockAt == nullptr) {
        CommandNotAvailable(slot);
        return;
    }
    char text[40];
    // Pads to at least four hex digits, so block 0x2A is shown as 002A.
    snprintf(text, sizeof text, "QSF-block is %4.4X", commandEntries.qsfBlockAt(ch->pos.x, ch->pos.y));
    SysMessage(slot, text);
}
