// The user gump: what staff can do to one player picked from a who list.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/globalstate.h"
#include "gm/commands.h"
#include "interact/cGumps.h"
#include "interact/wholists.h"
#include "net/SndPkg.h"
#include "world/chars.h"
#include "world/pointer.h"

// Turns the picked list entry into a serial and looks the character up afresh, so one that is gone
// since the list was shown ends in a message, not in a gump about somebody else.
void cCommands::WhoUserGump(int32_t slot, int32_t type, int32_t entry) {
    if (entry < 0 || slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    // Only entries of the list this connection was shown.
    const int32_t serial = WhoListSerial(slot, entry);
    const cCharacter* ch = serial != 0 ? FindCharBySerial(serial) : nullptr;
    if (ch == nullptr) {
        SysMessage(slot, "selected character not found");
        return;
    }
    // The last number of each text command is an index into texts below, so both arrays must keep
    // the same order: index 2 is "Goto Character:" and 7 the serial line. The buttons beside texts
    // 2 to 6 reply with ids 200 to 204.
    static const std::string kLayout[] = {
        "nomove",
        "noclose",
        "page 0",
        "resizepic 0 0 5120 260 280",
        "button 20 240 2130 2129 1 0 1",
        "text 20 10 300 0",
        "text 20 30 300 1",
        "page 1",
        "text 20 60 300 2",
        "button 150 60 1209 1210 1 0 200",
        "text 20 80 300 3",
        "button 150 80 1209 1210 1 0 201",
        "text 20 100 300 4",
        "button 150 100 1209 1210 1 0 202",
        "text 20 120 300 5",
        "button 150 120 1209 1210 1 0 203",
        "text 20 140 300 6",
        "button 150 140 1209 1210 1 0 204",
        "text 20 180 300 7",
    };
    char selected[64];
    snprintf(selected, sizeof selected, "User %i selected (account %i)", entry, ch->account);
    char serialText[32];
    snprintf(serialText, sizeof serialText, "Serial# [%i]", ch->serial);
    // The name is measured with strnlen because it may fill its whole field without a closing
    // zero.
    const std::string texts[] = {
        selected,
        "Name: " + std::string(ch->name, strnlen(ch->name, kCharNameSize)),
        "Goto Character:",
        "Get Character:",
        "Jail Character:",
        "Release Character:",
        "Kick Character:",
        serialText,
    };
    SendStreamedGump(slot, 1, type & 0xFF, kLayout, texts, "user gump");
}
