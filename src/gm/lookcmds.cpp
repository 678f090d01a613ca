/*
 * Carries out staff commands that change a character's look or what a client is shown. A handler
 * first checks the token count if it needs arguments, then, where it works on a character, fetches
 * the slot's own through ReportedCurrChar and stops on null. After that it changes fields and
 * redraws, or passes the request on to the packet senders. Arguments start at token 1, so a count
 * of 3 means two arguments.
 */
#include "gm/lookcmds.h"

#include "core/globalstate.h"
#include "core/log.h"
#include "core/worldtables.h"
#include "gm/commands.h"
#include "interact/scriptgumps.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "server/range.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcs.h"

namespace {

// Caps the area walks below. They normally end when the iterator returns null.
constexpr int32_t kAreaLimit = 66665;
constexpr int32_t kHighestBody = 993;
constexpr uint16_t kHumanSkin = 0xF000;


// Keeps only the low byte, so the token 1FF gives FF.
uint8_t HexByte(int32_t n) { return static_cast<uint8_t>(TokenHex(n) & 0xFF); }

}  // namespace

void command_poly(int32_t slot) {
    if (tokencount != 3) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // The two tokens are the high and low byte: 01 and 90 give 0x190, body 400. The sum is made in
    // 64 bits so that a large token cannot overflow before the range test.
    const int64_t b = static_cast<int64_t>(TokenHex(1)) * 256 + TokenHex(2);
    if (b >= 0 && b <= kHighestBody) {
        // SetBody stores a body the client cannot show as 1.
        ch->trueBody = static_cast<uint16_t>(b);
        ch->SetBody(static_cast<uint16_t>(b));
        if ((ch->skin & 0x4000) != 0 && b >= 400 && ch->skin != 0x8000) ch->skin = ch->trueSkin = kHumanSkin;
    }
    // Runs for a body out of range too, which then redraws the unchanged look.
    DrawGamePlayer(ch);
}

void command_skin(int32_t slot) {
    if (tokencount != 3) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    uint16_t h = static_cast<uint16_t>(static_cast<int64_t>(TokenHex(1)) * 256 + TokenHex(2));
    const uint16_t body = ch->GetBody();
    // With 40 01 the value 0x4001 has the tested bit, so body 400 gets 0xF000 while body 399 keeps
    // 0x4001. The value 0x8000 lacks that bit, reaches the second test and changes nothing.
    if ((h & 0x4000) != 0 && body >= 400 && body <= kHighestBody)
        h = kHumanSkin;
    else if (h == 0x8000)
        return;
    ch->skin = ch->trueSkin = h;
    DrawGamePlayer(ch);
}

void command_action(int32_t slot) {
    if (tokencount != 2) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    ch->PlayAction(static_cast<uint16_t>(TokenHex(1)));
}

void command_sfx(int32_t slot) {
    if (tokencount != 3) return;
    SoundEffectAtSocketChar(slot, HexByte(1), HexByte(2));
}

void command_midi(int32_t slot) {
    if (tokencount != 3) return;
    PlayMusic(slot, static_cast<uint8_t>(TokenInt(1)), static_cast<uint8_t>(TokenInt(2)));
}

void command_allmoveon(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    ch->priv2 |= 0x01;
    SysMessage(slot, "ALLMOVE enabled.");
}

void command_allmoveoff(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // Clears this one bit; the house icon flag, 0x04 in the same field, survives.
    ch->priv2 &= static_cast<uint8_t>(~0x01);
    SysMessage(slot, "ALLMOVE disabled.");
}

void command_showhs(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    ch->priv2 |= 0x04;
    cAreaItemIterator around(ch->pos);
    for (int32_t k = 0; k < kAreaLimit; ++k) {
        const cWorldItem* item = around.Next();
        if (item == nullptr) break;
        // Deletes go to this client alone; the items stay in the world.
        if (IsHouseItem(item)) SendDeleteItem(slot, item, true);
    }
    TeleportRedraw(ch, ch->pos, false);
    SysMessage(slot, "House icons visible. (Houses invisible)");
}

void command_hidehs(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    ch->priv2 &= static_cast<uint8_t>(~0x04);
    TeleportRedraw(ch, ch->pos, false);
    SysMessage(slot, "House icons hidden. (Houses visible)");
}

void command_viewdepth(int32_t slot) {
    if (tokencount != 2) {
        SysMessage(slot, "Syntax: viewdepth <num>");
        return;
    }
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // The cast wraps, so -1 arrives as 65535. The depth is set before the walk that draws the
    // characters in range.
    ch->SetViewDepth(static_cast<uint16_t>(TokenInt(1)));
    cAreaCharIterator around(ch->pos);
    for (int32_t k = 0; k < kAreaLimit; ++k) {
        const cCharacter* c = around.Next();
        if (c == nullptr) break;
        if (c != ch && CharsInVisualRange(ch, c)) DrawChar(slot, c, false);
    }
}

void command_gumpmenu(int32_t slot) {
    if (tokencount != 2) return;
    SendScriptGump(slot, TokenInt(1), nullptr);
}

void command_gumpopen(int32_t slot) {
    if (tokencount != 3) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    SendContainerGump(slot, ch->serial, HexByte(1), HexByte(2));
}
