/*
 * Reads line-based text files through two handles: one shared script file and one separate world
 * file. Both pass through ReadSignificantLine, which fills scriptLine; the split functions then
 * cut that line into the token, value and rest buffers, so a read overwrites what the previous one
 * left there. A script must be opened before it is read and closed afterwards, and a counter
 * reports openings and closings that do not pair up. The slot table is built by CreateScriptSlots,
 * which has to run before LoadCustomScripts because the custom names are read from two of its
 * scripts.
 */
#include "core/scripts.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "server/orvalde.h"

namespace {

std::string currentScriptPath;  // full name, for messages (lastScriptName is cut)
std::string worldFilePath;
bool startupOver = false;

// Upper bound on the steps of both loops in GetWord, so a huge word number cannot keep it running.
constexpr int kMaxWordSteps = 66665;
constexpr int kCustomScriptLines = 10;

// Reads the next significant line of `f` into scriptLine. Carriage returns
// are dropped; a line over kMaxScriptLine characters is cut and its rest
// skipped. Answers false when the file ended before any character was read.
bool ReadSignificantLine(FILE* f, const std::string& name) {
    // Cleared before the null check, so a reader without a file leaves an empty line and not the
    // previous one.
    scriptLine[0] = 0;
    if (f == nullptr) return false;
    while (true) {
        int len = 0;
        int c;
        bool any = false;
        bool cut = false;
        while ((c = getc(f)) != EOF) {
            any = true;
            if (c == '\n') break;
            if (c == '\r') continue;
            // At most 511 characters are stored, which leaves room for the ending 0 and lets a
            // whole line fit the 512-byte token and value buffers.
            if (len < kMaxScriptLine)
                scriptLine[len++] = static_cast<char>(c);
            else
                cut = true;
        }
        scriptLine[len] = 0;
        // A last line without a newline still sets `any` and is returned; this exit is for the
        // call that meets the end at once.
        if (!any) return false;
        if (cut)
            LOG('W', "a line of %s is longer than %i characters and was cut",
                name.empty() ? "the world file" : name.c_str(), kMaxScriptLine);
        if (!IsSkippedLine(scriptLine)) return true;
        // The file ended on a skipped line. It is cleared because the world readers ignore the
        // answer and would take the leftover comment for content.
        if (c == EOF) {
            scriptLine[0] = 0;
            return false;
        }
    }
}

}  // namespace

// The test looks at the very first character, so a comment indented by a blank counts as a
// significant line.
bool IsSkippedLine(const char* line) {
    return line[0] == 0 || line[0] == '{' || (line[0] == '/' && line[1] == '/');
}

// With outSize 4, "abcdef" becomes "abc". The two buffers must not overlap, and an outSize of 0
// writes nothing, not even the ending 0.
void CopyBounded(char* out, size_t outSize, const char* from) {
    if (outSize == 0) return;
    size_t n = strnlen(from, outSize - 1);
    memcpy(out, from, n);
    out[n] = 0;
}

// The position in this table is the slot number of eScriptSlot, so both must keep the same order.
// Slots 25 and 26 receive their names from LoadCustomScripts.
char scriptNames[SCRIPT_SLOT_COUNT][512] = {
    "items.scp",     "npc.scp",      "create.scp",    "regions.scp",  "misc.scp",      "skillsnew.scp",
    "location.scp",  "menus.scp",    "spells.scp",    "speech.scp",   "tracking.scp",  "newbie.scp",
    "titles.scp",    "advance.scp",  "triggers.scp",  "ntrigrs.scp",  "wtrigrs.scp",   "necro.scp",
    "house.scp",     "colors.scp",   "spawn.scp",     "htmlstrm.scp", "metagm.scp",    "polymorph.scp",
    "harditems.scp", "",             "",              "menupriv.scp", "carve.scp",     "msgboard.scp",
    "fishing.scp",   "gumps.scp",    "startlocs.scp", "maps.scp",     "townhouse.scp", "reserve.scp",
    "resources.scp",
};
// The table owns its objects: whatever replaces or clears an entry deletes the old cScript first.
cScript* scriptSlots[SCRIPT_SLOT_COUNT] = {};

FILE* currentScriptFile = nullptr;
int32_t openings = 0;
char lastScriptName[32] = "";
FILE* worldFile = nullptr;
char scriptLine[1024];
char scriptToken[512];
char scriptValue[512];
char scriptRest[512];
char scriptWord[255];

bool OpenScript(const char* path, bool required) {
    if (path == nullptr) path = "";
    // The replaced handle is closed: only one script file is ever open.
    if (currentScriptFile != nullptr) fclose(currentScriptFile);
    currentScriptFile = fopen(path, "r");
    currentScriptPath = path;
    if (currentScriptFile == nullptr) {
        if (!required) return false;
        LOG('W', "file %s not found...", path);
        // During start-up a missing required file sets the error and ends the run. Later it is
        // just logged and counted as opened: reads then give "EOF", and the caller still has to
        // call CloseScript.
        if (!startupOver) {
            startupError = 1;
            keepRunning = 0;
        }
    }
    ++openings;
    // A count of 2 means the previous file was never closed through CloseScript. Its handle is
    // already gone, so the count returns to 1. lastScriptName is overwritten after the message,
    // which can therefore still name the earlier file.
    if (openings > 1) {
        LOG('E', "Orvalde Script Manager ERROR: error opening %s ( openings: %i ). Last file: %s", path,
            static_cast<int>(openings), lastScriptName);
        openings = 1;
    }
    CopyBounded(lastScriptName, sizeof lastScriptName, path);
    return true;
}

void CloseScript() {
    // The last name survives a close, so this catches a close before any named file was opened.
    // Later surplus closes show up as a negative count below.
    if (lastScriptName[0] == 0) {
        LOG('E', "Orvalde Script Manager ERROR: no opened scripts to close!");
        return;
    }
    // The handle is null after a missing required file, yet that opening was counted and must be
    // taken back all the same.
    if (currentScriptFile != nullptr) {
        fclose(currentScriptFile);
        currentScriptFile = nullptr;
    }
    --openings;
    if (openings < 0) {
        LOG('E', "Orvalde Script Manager ERROR: openings<-1!!!");
        openings = 0;
    }
}

// The pointer goes stale when the next OpenScript or ResetScriptManager changes the string.
// CloseScript leaves the name in place.
const char* CurrentScriptPath() { return currentScriptPath.c_str(); }

void ReadScriptLineRaw() {
    if (!ReadSignificantLine(currentScriptFile, currentScriptPath)) strcpy(scriptLine, "EOF");
}

void ReadScriptLine() {
    ReadScriptLineRaw();
    CopyBounded(scriptToken, sizeof scriptToken, scriptLine);
}

// Exactly one separator is consumed: "ID=5" gives "ID" and "5", while "ID = 5" gives "ID" and "=
// 5". `line` must not be one of the two output buffers, since they are cleared before it is read.
void SplitTokenValue(const char* line) {
    scriptToken[0] = 0;
    scriptValue[0] = 0;
    if (line == nullptr) return;
    size_t i = strcspn(line, " =");
    size_t take = i < sizeof scriptToken - 1 ? i : sizeof scriptToken - 1;
    memcpy(scriptToken, line, take);
    scriptToken[take] = 0;
    // A closing brace ends a section, so whatever follows it on the line is not offered as a
    // value.
    if (scriptToken[0] == '}') return;
    if (line[i] != 0) CopyBounded(scriptValue, sizeof scriptValue, line + i + 1);
}

void ReadScriptTokenValue() {
    ReadScriptLineRaw();
    SplitTokenValue(scriptLine);
}

bool OpenWorldFile(const char* path) {
    // The old file is closed first, so a failed open leaves no world file and an empty path.
    CloseWorldFile();
    worldFile = fopen(path, "r");
    if (worldFile == nullptr) return false;
    worldFilePath = path;
    return true;
}

void CloseWorldFile() {
    if (worldFile != nullptr) fclose(worldFile);
    worldFile = nullptr;
    worldFilePath.clear();
}

void ReadWorldLineRaw() { ReadSignificantLine(worldFile, worldFilePath); }

void ReadWorldLine() {
    ReadWorldLineRaw();
    CopyBounded(scriptToken, sizeof scriptToken, scriptLine);
}

void ReadWorldTokenValue() {
    ReadWorldLineRaw();
    SplitTokenValue(scriptLine);
    scriptRest[0] = 0;
}

void ReadWorldTokenValueRest() {
    ReadWorldLineRaw();
    SplitTokenValue(scriptLine);
    scriptRest[0] = 0;
    // The value is split once more by the same rule: "POS=10 20 30" first gives the value "10 20
    // 30", then the value "10" and the rest "20 30".
    size_t j = strcspn(scriptValue, " =");
    if (scriptValue[j] != 0) {
        CopyBounded(scriptRest, sizeof scriptRest, scriptValue + j + 1);
        scriptValue[j] = 0;
    }
}

// First walks past n separators, then copies up to the next one. In "a  b" word 0 is "a" and word
// 1 is " b", because the second blank belongs to the word. A number beyond the last word gives an
// empty scriptWord.
void GetWord(const char* text, int n) {
    memset(scriptWord, 0, sizeof scriptWord);
    if (text == nullptr) return;
    const size_t len = strlen(text);
    // A separator is the first blank after a non-blank; further blanks of the
    // run belong to the next word.
    auto isSeparator = [&](size_t p) { return p > 0 && p < len && text[p] == ' ' && text[p - 1] != ' '; };
    size_t pos = 0;
    int passed = 0;
    for (int steps = 0; passed < n && steps < kMaxWordSteps; ++steps) {
        if (pos >= len) {
            ++passed;  // the end counts as a separator each time it is met
            continue;
        }
        if (isSeparator(pos)) ++passed;
        ++pos;
    }
    // The step limit ran out before word n was reached, so scriptWord stays empty.
    if (passed < n) return;
    size_t w = 0;
    for (int steps = 0; pos < len && !isSeparator(pos) && steps < kMaxWordSteps; ++steps) {
        // Characters past the 254th are dropped; the memset above already supplies the ending 0.
        if (w < sizeof scriptWord - 1) scriptWord[w++] = text[pos];
        ++pos;
    }
}

int RandomFromRange(const char* text) {
    char copy[512];
    // Works on a copy because `text` may be scriptWord itself, which GetWord clears before
    // reading.
    CopyBounded(copy, sizeof copy, text ? text : "");
    GetWord(copy, 0);
    int a = static_cast<int>(strtol(scriptWord, nullptr, 10));
    GetWord(copy, 1);
    int b = static_cast<int>(strtol(scriptWord, nullptr, 10));
    // A missing second word parses as 0, so "5" gives 5, and so does "5 0". Extra blanks as in "3
    // 7" do no harm, since strtol skips them.
    if (b == 0) return a;
    return RandomInt(a, b);
}

void CreateScriptSlots() {
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) {
        if (i == SLOT_CUSTOM_NPC || i == SLOT_CUSTOM_ITEM || scriptNames[i][0] == 0) continue;
        // Deleting first lets the function run again without leaking the earlier objects.
        delete scriptSlots[i];
        scriptSlots[i] = new cScript(scriptNames[i], i == SLOT_NPC ? cScript::preloadRequested : 0);
    }
}

namespace {

// The custom script is named in the first few significant lines of its base.
void LoadCustomScript(int baseSlot, const char* key, int customSlot) {
    // Name and object are cleared up front, so a base that is absent or lacks the key leaves the
    // custom slot null.
    scriptNames[customSlot][0] = 0;
    delete scriptSlots[customSlot];
    scriptSlots[customSlot] = nullptr;
    cScript* base = scriptSlots[baseSlot];
    if (base == nullptr) return;
    base->Open();
    // Stops after ten significant lines or at the first non-empty name; a key further down is not
    // found.
    for (int i = 0; i < kCustomScriptLines && scriptNames[customSlot][0] == 0; ++i) {
        base->ReadTokenValue();
        if (strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, key) == 0)
            CopyBounded(scriptNames[customSlot], sizeof scriptNames[customSlot], scriptValue);
    }
    base->Close();
    if (scriptNames[customSlot][0] != 0) scriptSlots[customSlot] = new cScript(scriptNames[customSlot], 0);
}

}  // namespace

void LoadCustomScripts() {
    LoadCustomScript(SLOT_NPC, "CUSTOM_NPC_SCRIPT", SLOT_CUSTOM_NPC);
    LoadCustomScript(SLOT_ITEMS, "CUSTOM_ITEM_SCRIPT", SLOT_CUSTOM_ITEM);
}

void MarkScriptStartupComplete() { startupOver = true; }
bool IsScriptStartupComplete() { return startupOver; }

void ResetScriptManager() {
    if (currentScriptFile != nullptr) fclose(currentScriptFile);
    currentScriptFile = nullptr;
    currentScriptPath.clear();
    CloseWorldFile();
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) {
        delete scriptSlots[i];
        scriptSlots[i] = nullptr;
    }
    // Only the two custom names ever change.
    scriptNames[SLOT_CUSTOM_NPC][0] = 0;
    scriptNames[SLOT_CUSTOM_ITEM][0] = 0;
    // The handle was closed above without CloseScript, so the count is reset by hand. A leftover 1
    // would make the next OpenScript report an unclosed file.
    openings = 0;
    lastScriptName[0] = 0;
    scriptLine[0] = scriptToken[0] = scriptValue[0] = scriptRest[0] = scriptWord[0] = 0;
    // From here a missing required script stops the server again, as in a first start.
    startupOver = false;
}
