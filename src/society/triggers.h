#pragma once
// The trigger interpreters' shared machinery: what one run of a trigger
// section keeps, the command loop over a keyword table, and the item
// interpreter with its starting points. A section is a straight list of
// requirements followed by effects; a failing requirement ends the run.
#include <cstddef>
#include <cstdint>

#include "world/items.h"

class cCharacter;
class cScript;

// A run that chains more often than this in one starting event is stopped.
constexpr int32_t kTriggerChainLimit = 32;
// At most this many lines of one section run.
constexpr int32_t kTriggerLineLimit = 66665;

// What one run remembers between its lines; a chained run starts afresh.
struct TriggerContext {
    cWorldItem* required = nullptr;  // the character's last used item
    cWorldItem* need = nullptr;      // found in the backpack by NEED or USEUP
    cWorldItem* last = nullptr;      // made by the last creating command
    cCharacter* lastNpc = nullptr;
    int32_t colourFlag = -1;         // -1 nothing remembered
    uint16_t colour = 0;
    char successText[512] = {};
    char failureText[512] = {};
    char requiredName[512] = {};
    char needName[102] = {};
};

struct TriggerRun {
    int32_t slot = -1;
    cCharacter* player = nullptr;
    cWorldItem* item = nullptr;  // the trigger item, or null
    cCharacter* npc = nullptr;   // the NPC of an NPC run, or null
    int32_t mode = 1;            // 1 event (a numbered section), 0 target (a graphic's)
    int32_t number = 0;          // trigger number of an event run
    uint16_t graphic = 0;        // graphic that chose a target-mode section
    cScript* script = nullptr;   // open at the next line; null while a command reads elsewhere
    TriggerContext ctx;
    char itemName[kItemNameBufferSize] = {};
    char disableText[512] = {};
    int32_t rollFlag = 0;
    int32_t lines = 0;
    int32_t chainTo = 0;  // above 0: continue with that trigger once this run ends
    // An NPC run's chain goes into item trigger chainTo on this item when set,
    // else into the NPC's own section chainTo.
    bool chainToItem = false;
    cWorldItem* chainItem = nullptr;
    // The current line, copied out of the reader so nested reads cannot
    // change it under the command.
    char keyword[512] = {};
    char value[512] = {};
};

enum class eTriggerStep { Continue, End };
using TriggerCommand = eTriggerStep (*)(TriggerRun& run);
struct TriggerKeyword {
    const char* keyword;
    TriggerCommand command;
};

// Runs the section the run's script stands in, line by line: the shared
// commands first, then the table; unknown keywords are skipped. The script
// is closed when the run ends.
void RunTriggerSection(TriggerRun& run, const TriggerKeyword* table, size_t count);
// One line through the shared commands and the table (also for lines a
// command prepares itself).
eTriggerStep RunTriggerLine(TriggerRun& run, const TriggerKeyword* table, size_t count);

// Around a command that reads another script: closes the trigger script and
// opens it again where it stood; `dummy` overwrites the reader's keyword.
long LeaveTriggerScript(TriggerRun& run);
void ReturnToTriggerScript(TriggerRun& run, long position, bool dummy);

// Splits the run's value into words in place (the shared tokenizer: TokenInt,
// TokenHex), leaving only the first word in the value; the count of words.
int32_t SplitTriggerValue(TriggerRun& run);

// Ends the run after a failed test: the run's failure text, else the default
// (none when null).
eTriggerStep FailTrigger(TriggerRun& run, const char* defaultText);
// A passed test naming trigger t above 0 continues with it.
eTriggerStep ChainTrigger(TriggerRun& run, int32_t t);

// Script numbers are negated, summed and scaled in 64 bits; what a field of
// 32 bits keeps is the result held within its range.
int32_t TriggerClamp32(int64_t value);
// The server time `seconds` ahead, held within the clock's half window so the
// deadline never reads as past; a negative count is now.
uint32_t TriggerDeadline(int32_t seconds);
// The run's section for reports: "TRG n of triggers.scp", or the graphic
// section of wtrigrs.scp.
void TriggerSectionName(const TriggerRun& run, char* out, size_t size);
// Whether x, y lie on the map of the plane and z within a height; else a 'W'
// names the command and the section, and the command does nothing.
bool TriggerPlaceOnMap(const TriggerRun& run, int32_t plane, int64_t x, int64_t y, int64_t z);

// The item's name for messages: its NAME, or its graphic's tile name for "#".
void TriggerItemName(const cWorldItem* item, char* out, size_t size);
// The name of a graphic's section of the target triggers ("x%x%x").
void TriggerGraphicSection(uint16_t graphic, char* out, size_t size);

// The item interpreter. Mode 1 runs section "TRG n" of the item triggers,
// n the pending trigger number or the item's TRIGGER; mode 0 runs the
// section of the graphic the connection's target reply names.
void Triggerwitem(int32_t slot, cWorldItem* item, int32_t mode);
// The same within a starting event whose chains are counted in `chains`
// (NPC runs that chain into item triggers share the count).
void TriggerwitemCounted(int32_t slot, cWorldItem* item, int32_t mode, int32_t& chains);

// The world records, walking and the other lower layers reach the item
// interpreter through worldHooks.triggerwitem (start-up).
void InstallTriggerHooks();

// The item commands: tests, chances and flow, then the effects.
const TriggerKeyword* ItemTriggerKeywords(size_t& count);
// Skill numbers name one of the character's skills (0..51); others are
// reported on the console with the section and the line does nothing.
bool ValidTriggerSkill(const TriggerRun& run, int32_t skill);

// The commands item and NPC triggers share: 0 not one of them, 1 handled,
// 2 the run must stop.
int32_t TriggerExtraCommand(TriggerRun& run);
// Whether "x" and the item's graphic (signed 16-bit, "x%x") stand in the list
// as a whole id: the next character is no hex digit.
bool TriggerListMatches(const cWorldItem* item, const char* list);
bool TriggerListHasId(uint16_t id, const char* list);

// Whether "envoke.scp" in the working directory lists the graphic as a tool
// that asks for a target; read anew at each call.
bool IsEnvokeItem(uint16_t id);
