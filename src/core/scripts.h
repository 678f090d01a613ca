#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

class cScript;

// The script slots, each a fixed file name.
enum eScriptSlot : int {
    SLOT_ITEMS = 0,
    SLOT_NPC = 1,  // held in memory
    SLOT_CREATE = 2,
    SLOT_REGIONS = 3,
    SLOT_MISC = 4,
    SLOT_SKILLSNEW = 5,
    SLOT_LOCATION = 6,
    SLOT_MENUS = 7,
    SLOT_SPELLS = 8,
    SLOT_SPEECH = 9,
    SLOT_TRACKING = 10,
    SLOT_NEWBIE = 11,
    SLOT_TITLES = 12,
    SLOT_ADVANCE = 13,
    SLOT_TRIGGERS = 14,
    SLOT_NTRIGRS = 15,
    SLOT_WTRIGRS = 16,
    SLOT_NECRO = 17,
    SLOT_HOUSE = 18,
    SLOT_COLORS = 19,
    SLOT_SPAWN = 20,
    SLOT_HTMLSTRM = 21,
    SLOT_METAGM = 22,
    SLOT_POLYMORPH = 23,
    SLOT_HARDITEMS = 24,
    SLOT_CUSTOM_NPC = 25,   // named by CUSTOM_NPC_SCRIPT in npc.scp
    SLOT_CUSTOM_ITEM = 26,  // named by CUSTOM_ITEM_SCRIPT in items.scp
    SLOT_MENUPRIV = 27,
    SLOT_CARVE = 28,
    SLOT_MSGBOARD = 29,
    SLOT_FISHING = 30,
    SLOT_GUMPS = 31,
    SLOT_STARTLOCS = 32,
    SLOT_MAPS = 33,
    SLOT_TOWNHOUSE = 34,
    SLOT_RESERVE = 35,
    SLOT_RESOURCES = 36,
    SCRIPT_SLOT_COUNT = 37
};

extern char scriptNames[SCRIPT_SLOT_COUNT][512];
extern cScript* scriptSlots[SCRIPT_SLOT_COUNT];  // null where the name is empty

// Shared state of the script reader (main thread only).
extern FILE* currentScriptFile;  // the one open script file, or null
extern int32_t openings;         // open script files, normally 0 or 1
extern char lastScriptName[32];  // most recently opened script file
extern FILE* worldFile;          // settings and world files
extern char scriptLine[1024];    // last line read; also a general text buffer
extern char scriptToken[512];
extern char scriptValue[512];
extern char scriptRest[512];
extern char scriptWord[255];

// Lines longer than this are cut (the rest of the line is skipped).
inline constexpr int kMaxScriptLine = 511;

// Empty lines, lines beginning with "{" and "//" comments carry nothing.
bool IsSkippedLine(const char* line);
// Copies a text into a fixed buffer of outSize bytes, cut to fit, always ended.
void CopyBounded(char* out, size_t outSize, const char* from);

// Opens a script file as the current one. False only for a missing optional
// file; a missing required file is logged and, during start-up, stops it.
bool OpenScript(const char* path, bool required);
void CloseScript();
// Name of the shared script file last opened (empty when none was).
const char* CurrentScriptPath();

// Next significant line of the current script into scriptLine; "EOF" at the
// end of the file (and when no file is open).
void ReadScriptLineRaw();
void ReadScriptLine();        // ... and the whole line into scriptToken
void ReadScriptTokenValue();  // ... split into scriptToken and scriptValue

// The same on worldFile, which never reads as "EOF": the end shows as an
// empty line and feof(worldFile).
bool OpenWorldFile(const char* path);  // false when it cannot be opened
void CloseWorldFile();
void ReadWorldLineRaw();
void ReadWorldLine();
void ReadWorldTokenValue();
void ReadWorldTokenValueRest();  // token, value and a third part in scriptRest

// Splits a line at its first blank or "=" into token and value buffers.
void SplitTokenValue(const char* line);

void GetWord(const char* text, int n);  // n-th word (from 0) into scriptWord
int RandomFromRange(const char* text);  // "a" gives a, "a b" a value from a to b

// Creates the cScript of every named slot but the two custom ones, in slot
// order (npc.scp held in memory).
void CreateScriptSlots();
// Names and creates the two custom script slots from npc.scp and items.scp.
void LoadCustomScripts();
// Once start-up is over, a missing required script no longer stops the server.
void MarkScriptStartupComplete();
bool IsScriptStartupComplete();
// Closes the shared file, deletes the slots and clears the reader's state.
void ResetScriptManager();
