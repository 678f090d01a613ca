/*
 * Answers staff questions about the world by sending system messages or opening gumps on the
 * asking slot. The user and staff reports walk the slots below now, keep those with a character in
 * play, send a line for each and close with a total. The position and nearby-name commands start
 * from the asker's own character and send nothing without one. The last two commands only choose
 * filters and leave the gump to the who-list code.
 */
#include "gm/infocmds.h"

#include <cstdio>
#include <string>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/worldtables.h"
#include "gm/commands.h"
#include "interact/wholists.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/titles.h"

namespace {

constexpr int32_t kAreaLimit = 66665;
constexpr uint8_t kListKind = 4;

uint32_t U(int32_t slot) { return static_cast<uint32_t>(slot); }

// Caps now at kSlotCount, so the walks below never index the slot arrays beyond that count.
int32_t LiveSlots() { return now < static_cast<int32_t>(kSlotCount) ? now : static_cast<int32_t>(kSlotCount); }

// The character a playing slot plays, or null.
const cCharacter* PlayedBy(int32_t s) {
    if (perm[U(s)] == 0 || charManager == nullptr) return nullptr;
    return charManager->GetChar(currchar[U(s)]);
}

}  // namespace

void command_where(int32_t slot) {
    const cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    const char* name = region[ch->region].name;
    char text[96];
    if (name[0] != 0)
        snprintf(text, sizeof text, "You are at: %.51s", name);
    else
        snprintf(text, sizeof text, "You are at: unknown area");
    SysMessage(slot, text);
    snprintf(text, sizeof text, "%i %i (%i)", ch->pos.x, ch->pos.y, ch->pos.z);
    SysMessage(slot, text);
}

void command_who(int32_t slot) {
    // This tests the slot count, not characters in play: a lone asker gets this line instead of a
    // list.
    if (now <= 1) {
        SysMessage(slot, "There are no other users connected.");
        return;
    }
    SysMessage(slot, "Current Users in the World:");
    int32_t count = 0;
    char text[96];
    for (int32_t s = 0; s < LiveSlots(); ++s) {
        const cCharacter* c = PlayedBy(s);
        if (c == nullptr) continue;
        const uint32_t serial = static_cast<uint32_t>(c->serial);
        // The serial goes out as hex bytes, high byte first and unpadded, so 0x00012A03 reads [0 1
        // 2a 3]. The precision stops the name at kCharNameSize characters. Numbering starts at 0,
        // so the last line shows one less than the total.
        snprintf(text, sizeof text, "%i) %.*s [%x %x %x %x]", count, static_cast<int>(kCharNameSize), c->name,
                 serial >> 24, (serial >> 16) & 0xFF, (serial >> 8) & 0xFF, serial & 0xFF);
        SysMessage(slot, text);
        ++count;
    }
    snprintf(text, sizeof text, "Total Users Online: %d\n", count);
    SysMessage(slot, text);
    SysMessage(slot, "End of userlist");
}

void command_gms(int32_t slot) {
    SysMessage(slot, "Current GMs and Counselors in the world:");
    int32_t count = 0;
    char text[64];
    for (int32_t s = 0; s < LiveSlots(); ++s) {
        const cCharacter* c = PlayedBy(s);
        // Bit 0x80 of priv alone decides who is listed.
        if (c == nullptr || (c->priv & 0x80) == 0) continue;
        snprintf(text, sizeof text, "%.*s", static_cast<int>(kCharNameSize), c->name);
        SysMessage(slot, text);
        ++count;
    }
    snprintf(text, sizeof text, "Total Staff Online: %d\n", count);
    SysMessage(slot, text);
    SysMessage(slot, "End of stafflist");
}

void command_showids(int32_t slot) {
    const cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr || titles == nullptr) return;
    cAreaCharIterator around(ch->pos);
    for (int32_t k = 0; k < kAreaLimit; ++k) {
        const cCharacter* c = around.Next();
        if (c == nullptr) break;
        if (CharsInVisualRange(ch, c)) titles->GetSingleClickName(slot, c, true);
    }
}

void command_wholist(int32_t slot) {
    char letter[256] = "";
    int32_t account = -1;
    // The command word counts as a token. Two tokens give a letter filter; with three, the third
    // must be a number, or account stays -1, and the middle word is not read.
    if (tokencount == 2) {
        TokenString(1, letter, true);
    } else if (tokencount == 3) {
        int32_t n = 0;
        // A word that is no number filtered for account 0.
        if (TokenIntStrict(2, &n)) account = n;
    }
    SendPlayerListGump(slot, kListKind, letter, account);
}

void command_playerlist(int32_t slot) { SendOnlineListGump(slot, kListKind); }
