/*
 * Builds the tithing window in the constructor (layout commands, then texts, then one compile) and
 * sends the compiled gump to a slot on request. SetAmounts replaces the texts alone, so the layout
 * is compiled once per object. TithingGumpManager takes the reply and tells the slot which button
 * was pressed.
 */
#include "interact/tithinggump.h"

#include <string>

#include "net/SndPkg.h"

namespace {

// The last number of a text command is an index into kTexts, so 3 shows the second amount and 5
// shows "<". The last number of a button is the id its reply carries.
constexpr const char* kLayout[] = {
    "page 0", "gumppic 30 30 102", "xmfhtmlgumpcolor 95 100 120 100 1060198 0 0 0", "text 57 274 0 2",
    "text 87 274 53 3", "text 137 274 0 0", "text 172 274 53 1", "button 105 230 5220 5220 1 0 2",
    "button 113 230 5222 5222 1 0 2", "text 108 228 0 5", "text 112 228 0 5", "button 127 230 5223 5223 1 0 1",
    "text 131 228 0 5", "button 147 230 5224 5224 1 0 3", "text 153 228 0 4", "button 168 230 5220 5220 1 0 4",
    "button 174 230 5222 5222 1 0 4", "text 172 228 0 4", "text 176 228 0 4", "button 217 272 4023 4024 1 0 5",
};
constexpr const char* kTexts[] = {"Tithe:", "0000", "Gold:", "0000", ">", "<"};

}  // namespace

cTithingGump::cTithingGump() : gump_(std::make_unique<cGump<768>>(kTithingGumpType, "Tithing Gump")) {
    for (const char* c : kLayout) gump_->AddCommand(c);
    for (const char* t : kTexts) gump_->AddText(t);
    gump_->Compile(160, 40);
}

cTithingGump::~cTithingGump() = default;

void cTithingGump::SetAmounts(int32_t first, int32_t second) {
    // All six texts go back in the order of kTexts, because the layout finds them by index: the
    // first amount must land at index 1 and the second at 3.
    gump_->ClearTexts();
    gump_->AddText("Tithe:");
    gump_->AddText(std::to_string(first));
    gump_->AddText("Gold:");
    gump_->AddText(std::to_string(second));
    gump_->AddText(">");
    gump_->AddText("<");
    gump_->CompileTexts();
}

void cTithingGump::Send(int32_t slot) { gump_->Send(slot); }

void TithingGumpManager(int32_t button, int32_t type, int32_t slot) {
    if (type != kTithingGumpType) return;
    const char* text = nullptr;
    switch (button) {
    case cTithingGump::kOk: text = "TithingGumpManager: ok pressed"; break;
    case cTithingGump::kDoubleBack: text = "TithingGumpManager: << pressed"; break;
    case cTithingGump::kBack: text = "TithingGumpManager: < pressed"; break;
    case cTithingGump::kForward: text = "TithingGumpManager: > pressed"; break;
    case cTithingGump::kDoubleForward: text = "TithingGumpManager: >> pressed"; break;
    default: return;
    }
    SysMessage(slot, text);
}
