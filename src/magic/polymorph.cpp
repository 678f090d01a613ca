// The polymorph menu of polymorph.scp: the bodies a caster may take, shown as
// an item-list menu, and the choice that starts the polymorph.
#include <cstring>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "interact/menupacket.h"
#include "magic/magic.h"
#include "net/drawing.h"
#include "server/TmpEff.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

// Ends the reading of a section that never reaches its closing brace.
constexpr int32_t kLineLimit = 66666;

// The shown part goes to the client, while the body stays on the server. It is 0 until a
// POLYMORPHID line follows the entry.
struct PolymorphEntry {
    MenuEntry shown;
    int32_t body = 0;
};

// Judges the global token left by the latest read, so it has to be called right after one.
bool EndOfSection() { return scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0; }

// The entries of the numbered menu section; false when there is none.
bool ReadMenu(cScript* script, int32_t number, std::string& title, std::vector<PolymorphEntry>& entries) {
    if (!script->FindNumberedSection("POLYMORPHMENU", number)) return false;
    // The first line of the section is the title. After it, a line with a model and a text opens
    // an entry, and a POLYMORPHID line gives a body to the entry opened last.
    script->ReadLine();
    title = scriptToken;
    for (int32_t lines = 0; lines < kLineLimit; ++lines) {
        script->ReadTokenValue();
        if (EndOfSection()) break;
        if (strcmp(scriptToken, "POLYMORPHID") == 0) {
            // An id that comes before the first entry belongs to nothing and is dropped.
            if (!entries.empty()) entries.back().body = ReadPolymorphHex(scriptValue);
            continue;
        }
        PolymorphEntry entry;
        entry.shown.model = static_cast<uint16_t>(ReadPolymorphHex(scriptToken));
        entry.shown.text = scriptValue;
        entries.push_back(entry);
    }
    return true;
}

// The duration section; false when there is none.
bool ReadDuration(cScript* script) {
    if (!script->FindNumberedSection("POLYMORPHDURATION", 0)) return false;
    // Lines are taken in pairs, hence the step of two: the first holds the duration and the second
    // is read and passed over. With several pairs the last one wins, and an empty section leaves
    // the old duration standing.
    for (int32_t lines = 0; lines < kLineLimit; lines += 2) {
        script->ReadTokenValue();
        if (EndOfSection()) break;
        polymorphDuration = atoi(scriptToken);
        script->ReadTokenValue();
        if (EndOfSection()) break;
    }
    return true;
}

// Returns the script already open, so a caller that gets one must close it on every path.
cScript* PolymorphScript() {
    cScript* script = scriptSlots[SLOT_POLYMORPH];
    if (script == nullptr || !script->Open()) return nullptr;
    return script;
}

}  // namespace

// Reads hexadecimal with or without a prefix: "1F" gives 31 and "-A" gives -10. A character that
// is no hex digit counts as a zero digit, so "0x1F" is still 31 but "1G" is 16. Null and empty
// text give 0.
int32_t ReadPolymorphHex(const char* text) {
    if (text == nullptr) return 0;
    const bool negative = text[0] == '-';
    // Unsigned, so neither a long value nor its negation overflows.
    uint32_t value = 0;
    for (const char* c = negative ? text + 1 : text; *c != '\0'; ++c) {
        uint32_t digit = 0;
        if (*c >= '0' && *c <= '9') digit = static_cast<uint32_t>(*c - '0');
        else if (*c >= 'A' && *c <= 'F') digit = static_cast<uint32_t>(*c - 'A' + 10);
        else if (*c >= 'a' && *c <= 'f') digit = static_cast<uint32_t>(*c - 'a' + 10);
        // Beyond eight digits the highest ones are shifted out, leaving the low 32 bits.
        value = (value << 4) + digit;
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

void cMagic::ShowPolymorphMenu(int32_t slot, int32_t number) {
    if (slot < 0 || charManager == nullptr) return;
    cScript* script = PolymorphScript();
    if (script == nullptr) return;
    std::string title;
    std::vector<PolymorphEntry> entries;
    // The duration is not shown, but it is read here so that the global value is fresh when a menu
    // opens. Without either section no menu is sent.
    const bool shown = ReadMenu(script, number, title, entries) && ReadDuration(script);
    script->Close();
    if (!shown) return;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    if (charManager->GetChar(index) == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    std::vector<MenuEntry> shownEntries;
    // The order is kept, because the client's answer is a position in this list.
    for (const PolymorphEntry& e : entries) shownEntries.push_back(e.shown);
    // Sent with its id and entry count recorded for the connection: only an
    // answer to it, within its entries, comes back here.
    SendMenu(slot, static_cast<uint16_t>(number), title, shownEntries);
}

// Reads the menu again instead of remembering it, so the choice is matched against the script as
// it is now. Choices count from 1: choice 3 takes entries[2], and 0 or less is turned away.
void cMagic::PolymorphChoice(int32_t slot, int32_t number, int32_t choice) {
    if (slot < 0 || charManager == nullptr || choice < 1) return;
    cScript* script = PolymorphScript();
    if (script == nullptr) return;
    std::string title;
    std::vector<PolymorphEntry> entries;
    const bool found = ReadMenu(script, number, title, entries);
    script->Close();
    if (!found || choice > static_cast<int32_t>(entries.size())) return;
    const int32_t body = entries[static_cast<size_t>(choice - 1)].body;
    cCharacter* caster = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (caster == nullptr) return;
    const cCoord before = caster->pos;
    // The effect carries the body in two bytes, high one first: 400 is 0x0190 and goes in as 0x01
    // and 0x90. Anything above 16 bits is lost.
    AddTmpEffect(caster, 18, static_cast<uint8_t>(body >> 8), static_cast<uint8_t>(body & 0xFF), 0, -1);
    TeleportRedraw(caster, before, false);
}
