#pragma once
// The staff command dispatcher: a spoken line that begins with the command
// prefix is split into words and tokens, its row found in the command table,
// the speaker's clearance checked, and the row's action run: a handler, an
// item-list menu, or arguments stored for a target cursor.
#include <cstdint>
#include <string>
#include <vector>

class cCharacter;
struct TargetContext;

// The longest line speech hands over; longer lines are cut to it.
constexpr uint32_t kCommandLineMax = 511;

class cCommands {
public:
    // Called by the talk handler with the line, prefix included.
    void Dispatch(int32_t slot, std::string line);
    // The current line from its first blank on, trimmed; "" without a blank.
    std::string RestOfLine() const;

    // Help pages (the help menu and the queue commands).
    static void GMPage(int32_t slot, const char* reason);
    static void CounselorPage(int32_t slot, const char* reason);
    // True when the line was the typed reason of the speaker's waiting page.
    static bool PageReason(int32_t slot, cCharacter* character, const char* text);
    static void ShowQueue(int32_t slot, int32_t queue);
    static void NextCall(int32_t slot, int32_t queue);
    static void CloseCall(int32_t slot, int32_t queue);
    static void GotoCurrentCall(int32_t slot);
    static void TransferCall(int32_t slot);
    // The client's 0x95 dye reply in the slot's receive buffer.
    static void DyeReply(int32_t slot);

    // Bulk spawning and wiping (spawncmds.cpp).
    static void RegionSpawn(int32_t slot, int32_t region);
    static void RegionSpawnAmount(int32_t slot, int32_t region, int32_t amount);
    static void KillSpawn(int32_t slot, int32_t region);
    static void KillAll(int32_t slot, int32_t percent, const char* text);
    static void WipeAll(int32_t slot);

    // The user gump of entry `entry` of the slot's own who list (usergump.cpp).
    static void WhoUserGump(int32_t slot, int32_t type, int32_t entry);
    // World building (buildcmds.cpp): the item addid1, addid2 at the
    // caller's feet and height z, and the trigger and possess cursors.
    static void AddItemAtGM(int32_t slot, int8_t z);
    static void ItemTriggerTarget(const TargetContext& t);
    static void NpcTriggerTarget(const TargetContext& t);
    static void TriggerTypeTarget(const TargetContext& t);
    static void TriggerWordTarget(const TargetContext& t);
    static void Possess(const TargetContext& t);

    std::string line;                // the whole last line, prefix included
    std::vector<std::string> words;  // the line split at every blank
    int32_t prefixLength = 1;
};

extern cCommands* commandManager;

// Creates the dispatcher object (start-up, with the other managers).
void InstallCommandDispatcher();

// Verbatim copy of the last command line.
extern char commandline[kCommandLineMax + 1];
// The text TokenizeCommand splits next (in place).
extern char* tokeninput;

void TokenizeCommand();
// Overwrites every copy of the last command line (verbatim, tokens, split
// words) so that a secret typed on it does not linger in memory.
void WipeCommandLine();
// Token n as "%i" reads it (0x hex, leading 0 octal); 0 when absent or no number.
int32_t TokenInt(int32_t n);
// Token n as hexadecimal; 0 when absent or no number.
int32_t TokenHex(int32_t n);
// Strict forms: true only when the whole token n is a number of TokenInt's
// form within 32 bits signed, or of TokenHex's form within 32 bits unsigned
// (no sign); out is left alone otherwise.
bool TokenIntStrict(int32_t n, int32_t* out);
// The whole token n is written as a number of TokenInt's form, whatever its size.
bool TokenIsNumber(int32_t n);
bool TokenHexStrict(int32_t n, uint32_t* out);
// Token n into out (at most 255 characters), upper-cased on request; false
// and "" when absent.
bool TokenString(int32_t n, char* out, bool upper);

// Reads the current tokens into the slot's argument arrays as command type
// `type` asks (2 and 4 to 21); false, with the type's message sent, when the
// token count is wrong.
bool StoreCommandArguments(int32_t slot, uint8_t type);

// True when the character may use the command word (upper case) by its
// clearance bit, its GM region and its account; false for no such command.
bool HasCommandClearance(const cCharacter* ch, const char* command);

// (Re)reads the clearance templates from "metagm.scp". A section without a
// mode line stops the server at start-up; on a later reload it is logged and
// the templates in use stay. False when the templates were not replaced.
bool LoadMetaGm();

// The safe base of a file name built from a character's name: letters,
// digits, '_', '-' and '.' (not leading); "unnamed" when nothing is left.
std::string SafeLogName(const char* name);

// Calls into work built elsewhere (tests put their own in); unset, the
// command answers "That is not available yet." and changes nothing.
struct cCommandEntries {
    cCommandEntries();  // the services built so far
    void (*tellTime)(int32_t slot) = nullptr;
    // QSF files: load (with the include depth), save, unload; the block
    // number of a position.
    void (*qsfLoad)(const char* name, int32_t depth);
    void (*qsfSave)(const char* name);
    void (*qsfUnload)(const char* name);
    uint16_t (*qsfBlockAt)(int32_t x, int32_t y);
};
extern cCommandEntries commandEntries;

// Handlers of the command rows built here.
void command_showp(int32_t slot);
void command_setpriv3(int32_t slot);
void command_save(int32_t slot);
void command_announceon(int32_t slot);
void command_announceoff(int32_t slot);
void command_time(int32_t slot);
void command_gmmenu(int32_t slot);
void command_gcollect(int32_t slot);
void command_itemmenu(int32_t slot);
void command_add(int32_t slot);
void command_qsfimport(int32_t slot);
void command_qsfexport(int32_t slot);
void command_qsfremove(int32_t slot);
void command_qsfwhere(int32_t slot);
