/*
 * Moves staff characters to typed coordinates, numbered locations or other characters, and
 * corrects or redraws the place where they stand. Commands check the token count, which includes
 * the command word, and give up before moving anything if a value or character is missing.
 * ReadLocation hands its result over in the slot's addx, addy and addz2: one command uses it at
 * once, another leaves it there while a cursor waits.
 */
#include "gm/travelcmds.h"

#include <cstring>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "core/worldtables.h"
#include "gm/cmdtable.h"
#include "gm/commands.h"
#include "gm/targeting.h"
#include "map/mapS.h"
#include "map/teleport.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/prompts.h"
#include "server/housekeeping.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

// Ends the read loop even if neither EOF nor a failed read does.
constexpr int32_t kLocationLines = 66666;
// Highest valid coordinates, inclusive: 768 and 512 blocks of 8 tiles, less one.
constexpr int32_t kMaxX = 6143;
constexpr int32_t kMaxY = 4095;

uint32_t U(int32_t slot) { return static_cast<uint32_t>(slot); }

bool OnCallersPlane(const cCharacter* ch, int32_t x, int32_t y) { return PlaceOnPlaneMap(ch->pos.plane, x, y); }

// The effect call brackets the move, once before the position changes and once after.
void MoveWithEffects(int32_t slot, cCharacter* ch, int32_t x, int32_t y, int32_t z) {
    PlayGmMoveEffect(slot);
    ch->MoveTo(x, y, z, true);
    PlayGmMoveEffect(slot);
}

}  // namespace

void ReadLocation(int32_t slot, int32_t number) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    const uint32_t s = U(slot);
    // Cleared first, so an unknown number leaves addx at 0. Callers take that as "no such place",
    // which means a location with X 0 counts as missing too.
    addx[s] = 0;
    addy[s] = 0;
    addz2[s] = 0;
    cScript* script = OpenNumberedSection(SLOT_LOCATION, "LOCATION", number);
    if (script == nullptr) return;
    for (int32_t n = 0; n < kLocationLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        // The keys may come in any order, and a repeated key overwrites the earlier value.
        if (strcmp(scriptToken, "X") == 0)
            addx[s] = DecimalToInt(scriptValue);
        else if (strcmp(scriptToken, "Y") == 0)
            addy[s] = DecimalToInt(scriptValue);
        else if (strcmp(scriptToken, "Z") == 0)
            addz2[s] = static_cast<int8_t>(DecimalToInt(scriptValue));
    }
    script->Close();
}

// The fixed limits apply first and decide alone when no map list or no map for the plane is found.
// Otherwise the plane's own size narrows them: a BLOCKX of 288 allows x up to 2303.
bool PlaceOnPlaneMap(int32_t plane, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x > kMaxX || y > kMaxY) return false;
    if (mapList == nullptr) return true;
    const cMap* map = mapList->At(mapList->Find(plane));
    if (map == nullptr) return true;
    return x < map->BLOCKX * 8 && y < map->BLOCKY * 8;
}

void command_go(int32_t slot) {
    if (tokencount != 4) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // Read into locals, so a refused command leaves the slot's addx and addy alone.
    int32_t x = 0, y = 0, z = 0;
    // A mistyped number read as 0 and sent the caller to the map's corner.
    if (!TokenIntStrict(1, &x) || !TokenIntStrict(2, &y) || !TokenIntStrict(3, &z)) return;
    // A negative x or y would wrap into the 16-bit position.
    if (!OnCallersPlane(ch, x, y) || z < -126 || z > 127) return;
    MoveWithEffects(slot, ch, x, y, z);
}

void command_goplace(int32_t slot) {
    if (tokencount != 2) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    ReadLocation(slot, TokenInt(1));
    const uint32_t s = U(slot);
    if (addx[s] != 0) MoveWithEffects(slot, ch, addx[s], addy[s], addz2[s]);
}

// Nothing moves yet. The place stays in the slot's globals for target 8, so they must not be
// overwritten before the answer.
void command_xgoplace(int32_t slot) {
    if (tokencount != 2) return;
    ReadLocation(slot, TokenInt(1));
    if (addx[U(slot)] != 0) TargetCursor(slot, 8, "Select char to teleport.");
}

void command_gochar(int32_t slot) {
    if (tokencount != 5 && tokencount != 2) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    const cCharacter* to = nullptr;
    if (tokencount == 5) {
        // Four hex tokens, most significant first: 0 1 A 2B gives 0x00010A2B. The unsigned casts
        // keep the top byte's shift out of the sign bit.
        const uint32_t serial = (static_cast<uint32_t>(TokenHex(1) & 0xFF) << 24) |
                                (static_cast<uint32_t>(TokenHex(2) & 0xFF) << 16) |
                                (static_cast<uint32_t>(TokenHex(3) & 0xFF) << 8) |
                                static_cast<uint32_t>(TokenHex(4) & 0xFF);
        for (cAllCharsIterator it; cCharacter* c = it.GetChar(); it.Next())
            if (static_cast<uint32_t>(c->serial) == serial) {
                to = c;
                break;
            }
    } else {
        int32_t n = 0;
        // The slot number is checked against both now and kSlotCount before it indexes perm and
        // currchar.
        if (!TokenIntStrict(1, &n) || n < 0 || n >= now || n >= static_cast<int32_t>(kSlotCount)) return;
        if (perm[U(n)] == 0) return;
        to = charManager->GetChar(currchar[U(n)]);
    }
    if (to == nullptr) return;
    // Copied before the move, so the destination holds even if the caller names himself. The
    // coordinate carries the plane as well, unlike the x, y, z moves above.
    const cCoord where = to->pos;
    PlayGmMoveEffect(slot);
    ch->MoveToCoord(where);
    PlayGmMoveEffect(slot);
}

void command_xtele(int32_t slot) {
    if (tokencount == 2 || tokencount == 5) {
        // The mode equals the token count: 2 for a connection slot, 5 for a serial. Any other
        // count falls through to the cursor.
        cTargets::BringTarget(slot, tokencount == 2 ? 2 : 5);
        return;
    }
    TargetCursor(slot, 136, "Select char to teleport to your position.");
}

void command_fix(int32_t slot) {
    if (tokencount != 2) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    const int32_t floor = FixedFloorHeight(slot);
    // A floor of -1 means none was found, and the typed height is used instead.
    const int8_t z = static_cast<int8_t>(floor != -1 ? floor : TokenInt(1));
    // Both heights change before the redraw, which passes the character's own position and so
    // leaves x and y as they were.
    ch->pos.z = z;
    ch->dispZ = z;
    TeleportRedraw(ch, ch->pos, false);
}

// Sends all items before redrawing the caller; command_point is the light form, with the redraw
// alone.
void command_resend(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    SendAllItems(slot);
    LOG('M', "ALERT: all_items() called in command_resend().\nThis function could cause a lot of lag!\n");
    TeleportRedraw(ch, ch->pos, false);
}

void command_point(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    TeleportRedraw(ch, ch->pos, false);
}

void command_setgmmoveeff(int32_t slot) {
    if (tokencount != 2) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // Kept on the character, not in a per-slot global.
    ch->gmMoveEffect = TokenInt(1);
}
