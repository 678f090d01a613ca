/*
 * Turns a menu section of the item scripts into a paged gump and carries out the button that comes
 * back. The constructor reads the section into entries, packs each entry's command into its button
 * id and lays out the pages; SendAddMenuGump sends the result and deletes it. Nothing about the
 * menu is kept between showing and reply, so AddMenuGumpManager works from the button id alone.
 * Command 1 opens another menu, which is how menus lead to each other.
 */
#include "interact/addmenugump.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "gm/commands.h"
#include "interact/menus.h"
#include "map/tiledata.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kMaxRead = 66665;
constexpr size_t kTextMax = 256;
constexpr int32_t kPerPage = 8;

struct Entry {
    uint16_t model = 0;  // 0: no picture
    std::string text;
    int32_t button = 0;
};

std::string Upper(const char* text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return out;
}

// The range is tested before the narrowing cast, and without loaded tile data no model counts as
// known. An entry that fails here keeps its text and button but gets no picture.
bool KnownModel(int32_t model) {
    return model > 0 && model < 0x4000 && tileData != nullptr &&
           tileData->TileExists(static_cast<uint16_t>(model));
}

std::string Format(const char* format, int32_t a, int32_t b = 0) {
    char line[96];
    snprintf(line, sizeof line, format, a, b);
    return line;
}

}  // namespace

cAddMenuGump::cAddMenuGump(int32_t menu) : gump_(std::make_unique<cGump<4096>>(kAddMenuGumpType, "Add Menu Gump")) {
    char name[64];
    snprintf(name, sizeof name, "ITEMMENU %i", menu);
    cScript* items = scriptSlots[SLOT_ITEMS];
    cScript* script = items != nullptr ? items->FindSectionOrCustom(name, SLOT_CUSTOM_ITEM) : nullptr;
    if (script == nullptr) return;
    // The section's first line is the title. It is copied at once because the next read overwrites
    // scriptToken.
    script->ReadLine();
    const std::string title = scriptToken;
    std::vector<Entry> entries;
    bool skipped = false;
    for (int32_t n = 0; n < kMaxRead; ++n) {
        // An entry takes two lines: hex model and text, then command and argument. If the script
        // ends between them, the half-read entry is dropped.
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        Entry e;
        const int32_t model = ParseHexText(scriptToken);
        e.text.assign(scriptValue, strnlen(scriptValue, kTextMax));
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        const int16_t command = static_cast<int16_t>(MenuCommandIndex(Upper(scriptToken).c_str()));
        const int32_t argument = ParseDecimalText(scriptValue) & 0xFFFF;
        // Command 1 with argument 25 gives 0x00010019, or 65561. The cast through uint16_t keeps a
        // negative command index within the high half, and the mask keeps the argument within the
        // low half.
        e.button = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(command)) << 16) | argument;
        if (KnownModel(model)) e.model = static_cast<uint16_t>(model);
        if (entries.size() >= static_cast<size_t>(kAddMenuMaxEntries)) {
            skipped = true;
            continue;
        }
        entries.push_back(std::move(e));
    }
    script->Close();
    if (skipped) LOG('W', "%s has more than %i entries: the rest are not shown\n", name, kAddMenuMaxEntries);

    int32_t pictures = 0;
    for (const Entry& e : entries)
        if (e.model != 0) ++pictures;
    // Fifty units per picture of the whole menu, held between 340 and 640: one picture gives 310
    // and so 340, three give 410, eight give 660 and so 640.
    int32_t w = 260 + 50 * pictures;
    if (w < 340) w = 340;
    if (w > 640) w = 640;
    // A width other than 0 also tells Send that the section was found and the gump compiled.
    width_ = w;

    cGump<4096>& g = *gump_;
    g.AddCommand("noclose");
    g.AddCommand("page 0");
    g.AddCommand(Format("resizepic 0 0 2600 %i 320", w));
    g.AddCommand(Format("button %i 20 4017 4018 1 0 %i", w - 80, kAddMenuCornerButton));
    g.AddCommand("text 40 40 0 0");
    g.AddCommand("page 1");
    const int32_t count = static_cast<int32_t>(entries.size());
    int32_t page = 1;
    int32_t row = 0;
    int32_t picture = 0;
    // Counts from 1 because text 0 is the title, so entry i shows text i.
    for (int32_t i = 1; i <= count; ++i) {
        const Entry& e = entries[static_cast<size_t>(i - 1)];
        g.AddCommand(Format("text 80 %i 0 %i", 80 + 20 * row, i));
        g.AddCommand(Format("button 50 %i 4005 4006 1 0 %i", 83 + 20 * row, e.button));
        if (e.model != 0) g.AddCommand(Format("tilepic %i 160 %i", 200 + 50 * picture++, e.model));
        ++row;
        // The eighth row closes a page. With ten entries, entry 8 adds the button to page 2, and
        // the way back is added after the loop. With exactly eight, no forward button is made and
        // the page opened here stays empty.
        if (i % kPerPage == 0) {
            if (i < count) g.AddCommand(Format("button %i 275 4005 4006 0 %i", w - 80, page + 1));
            if (page >= 2) g.AddCommand(Format("button 50 275 4014 4015 0 %i", page - 1));
            ++page;
            g.AddCommand(Format("page %i", page));
            row = 0;
            picture = 0;
        }
    }
    if (count % kPerPage != 0 && page >= 2) g.AddCommand(Format("button 50 275 4014 4015 0 %i", page - 1));
    // The texts must be added in the order the layout numbers them: the title first, then the
    // entries.
    g.AddText(title);
    for (const Entry& e : entries) g.AddText(e.text);
    g.Compile((640 - w) / 2, 70);
}

cAddMenuGump::~cAddMenuGump() = default;

bool cAddMenuGump::Send(int32_t slot) {
    if (width_ == 0) return false;  // no such menu
    return gump_->Send(slot);
}

void SendAddMenuGump(int32_t slot, int32_t menu) {
    cAddMenuGump* gump = new cAddMenuGump(menu);
    gump->Send(slot);
    delete gump;
}

bool AddMenuGumpManager(int32_t button, int32_t type, int32_t slot) {
    if (type != kAddMenuGumpType) return false;
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return true;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    const cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    // The menu is the ADD command's: whoever may no longer use it gets nothing.
    if (ch == nullptr || !HasCommandClearance(ch, "ADD")) return true;
    // Unpacks the id as unsigned, so a set top bit does not spread into the command: 65561 gives
    // command 1 and argument 25.
    const uint32_t bits = static_cast<uint32_t>(button);
    const int32_t command = static_cast<int32_t>(bits >> 16);
    const int32_t argument = static_cast<int32_t>(bits & 0xFFFF);
    if (command == 1) {
        SendAddMenuGump(slot, argument);
        return true;
    }
    char keyword[32];
    MenuCommandName(command, keyword, sizeof keyword);
    DoMenuCommand(slot, keyword, std::to_string(argument));
    return true;
}
