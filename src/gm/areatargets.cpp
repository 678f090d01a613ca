// Commands that work on a box of the map ask for two corners in a row under
// one cursor number; the first is kept per connection in clickx, clicky
// (-1 when none is kept). SWAP asks for two creatures the same way.
#include <cstdio>

#include "core/globalstate.h"
#include "gm/buildcmds.h"
#include "gm/targeting.h"
#include "map/heights.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "server/TmpEff.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

struct cBox {
    int32_t x1, y1, x2, y2;
    // All four edges are inclusive, so a box whose corners are the same tile still holds that one
    // tile.
    bool Holds(int32_t x, int32_t y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The first reply is stored and the cursor sent again; the second gives the
// box (corners in order) and clears the store.
bool SecondCorner(const TargetContext& t, const char* secondPrompt, cBox* box) {
    const uint32_t s = S(t.slot);
    // Both values at -1 mark this reply as the first corner. Any other pair is taken as a stored
    // corner, so a command must reset both before it sends its first cursor, as command_tile does.
    if (clickx[s] == -1 && clicky[s] == -1) {
        clickx[s] = t.reply.x;
        clicky[s] = t.reply.y;
        // The same cursor number goes out again, so the second reply reaches the same callback,
        // which then takes the other path here.
        TargetCursor(t.slot, t.reply.number, secondPrompt);
        return false;
    }
    // The corners may be clicked in any order. A first click at (120, 50) and a second at (100,
    // 80) give the box {100, 50, 120, 80}, so callers can loop upwards from x1 and y1.
    const int32_t ax = clickx[s], ay = clicky[s];
    const int32_t bx = t.reply.x, by = t.reply.y;
    clickx[s] = -1;
    clicky[s] = -1;
    *box = {ax < bx ? ax : bx, ay < by ? ay : by, ax < bx ? bx : ax, ay < by ? by : ay};
    return true;
}

// One coordinate of 0xFFFF is enough to count as no location. Callers test this before
// SecondCorner, so such a reply is never stored as a corner.
bool NoLocation(const TargetReply& r) { return r.x == 0xFFFF || r.y == 0xFFFF; }

void ClearAddId(int32_t slot) {
    addid1[S(slot)] = 0;
    addid2[S(slot)] = 0;
}

// Fills the box with items made by `make`; false once making fails.
template <typename Make>
void FillBox(const TargetContext& t, const cBox& box, Make make) {
    // The whole box is checked before the first item is made, so a refused box leaves nothing half
    // filled.
    if (!TileBoxFits(t.replier, box.x1, box.y1, box.x2, box.y2)) {
        SysMessage(t.slot, kTileBoxTooLarge);
        return;
    }
    // The height comes from the second click alone: its z plus the tile height of the model
    // clicked. The whole box is laid at that one level, whatever the ground does under the other
    // tiles.
    const int8_t z = static_cast<int8_t>(t.reply.z + TileHeight(t.reply.model));
    const uint8_t plane = t.replier->pos.plane;
    for (int32_t x = box.x1; x <= box.x2; ++x)
        for (int32_t y = box.y1; y <= box.y2; ++y) {
            cWorldItem* item = make();
            // The fill stops at the first item that cannot be made. Items already placed stay
            // where they are.
            if (item == nullptr) return;
            // An item that was created inside a container is taken out first, because a contSerial
            // of -1 is what marks it as lying in the world; WipeTarget relies on the same value.
            if (item->contSerial != -1) item->SetContSerial(-1);
            item->pos.plane = plane;
            item->MoveTo(x, y, z);
            item->Refresh();
        }
}

}  // namespace

// Runs once for each corner. The first reply ends in SecondCorner; the second does the filling
// with the graphic that command_tile left in addid1 and addid2.
void TileBoxTarget(const TargetContext& t) {
    if (NoLocation(t.reply)) return;
    cBox box{};
    if (!SecondCorner(t, "Select second corner of bounding box.", &box)) return;
    const uint32_t s = S(t.slot);
    // Graphics 0x4064 to 0x407E with an even low byte, and 0x408C, are not tiled: the second click
    // goes to AddItemTarget as a single placement. So 0x4066 is handed over and 0x4067 is tiled.
    // The ids are left set, since the hand-over happens before ClearAddId.
    if (addid1[s] == 0x40 && ((addid2[s] >= 0x64 && addid2[s] <= 0x7E && addid2[s] % 2 == 0) || addid2[s] == 0x8C)) {
        AddItemTarget(t);
        return;
    }
    const uint16_t id = static_cast<uint16_t>(addid1[s] << 8 | addid2[s]);
    const bool pileable = PileableGraphic(id);
    const int32_t index = t.replier->GetIndex();
    FillBox(t, box, [&]() {
        cWorldItem* item = itemManager->SpawnItemForCharIndex(index, 1, "#", pileable, id, 0, false);
        // Clears only the lowest bit of priv and keeps the others, whereas TileScriptBoxTarget
        // sets the whole byte to zero.
        if (item != nullptr) item->priv = static_cast<uint8_t>(item->priv & ~0x01);
        return item;
    });
    ClearAddId(t.slot);
}

void TileScriptBoxTarget(const TargetContext& t) {
    if (NoLocation(t.reply)) return;
    cBox box{};
    if (!SecondCorner(t, "Select second corner of bounding box for tilescript.", &box)) return;
    // The script item number waits in addx2, because clickx and clicky are taken up by the first
    // corner.
    const int32_t number = addx2[S(t.slot)];
    FillBox(t, box, [&]() {
        cWorldItem* item = itemManager->CreateScriptItem(t.slot, number);
        if (item != nullptr) item->priv = 0;
        return item;
    });
    ClearAddId(t.slot);
}

void cTargets::WipeTarget(const TargetContext& t) {
    if (t.reply.x == 0xFFFF && t.reply.y == 0xFFFF) return;
    const uint32_t s = S(t.slot);
    cBox box{};
    if (!SecondCorner(t, addid1[s] != 0 ? "Select second corner of inverse wiping box." : "Select second corner of wiping box.",
                      &box))
        return;
    // WIPE and IWIPE share this callback; addid1 equal to 1 selects the inverse, which deletes
    // what lies outside the box.
    const bool outside = addid1[s] == 1;
    const uint8_t plane = t.replier->pos.plane;
    for (cAllItemsIterator it; it.Current() != it.End(); it.Next()) {
        cWorldItem* item = it.Current();
        // Items inside containers, items with a nonzero wipe field and items on another plane are
        // spared in both modes.
        if (item->contSerial != -1 || item->wipe != 0 || item->pos.plane != plane) continue;
        // One comparison serves both modes. With outside false, an item not in the box is skipped;
        // with outside true, an item in the box is skipped.
        if (box.Holds(item->pos.x, item->pos.y) == outside) continue;
        itemManager->DeleteItem(item);
    }
}

void KillNpcsBoxTarget(const TargetContext& t) {
    if (NoLocation(t.reply)) return;
    cBox box{};
    if (!SecondCorner(t, "Select second corner of bounding box for killnpcs.", &box)) return;
    // The box grows by one tile to the north and south but not in x: rows 50 to 80 become 49 to
    // 81. The message below reports the widened rows.
    box.y1 -= 1;
    box.y2 += 1;
    const uint8_t plane = t.replier->pos.plane;
    int32_t killed = 0;
    for (cAllCharsIterator it; cCharacter* ch = it.GetChar(); it.Next()) {
        // An NPC needs a nonzero npc field and a negative account to be deleted, so a character
        // tied to an account survives even when npc is set.
        if (ch->npc == 0 || ch->account >= 0 || ch->pos.plane != plane) continue;
        if (!box.Holds(ch->pos.x, ch->pos.y)) continue;
        charManager->DeleteChar(ch);
        ++killed;
    }
    char text[96];
    snprintf(text, sizeof text, "%i npcs killed (%i %i %i %i)\n", killed, box.x1, box.x2, box.y1, box.y2);
    SysMessage(t.slot, text);
    ClearAddId(t.slot);
}

// Here clickx holds the serial of the first creature instead of a coordinate, and clicky is not
// used. The first creature picked becomes the target of the effect, the second its source.
void SwapTarget(const TargetContext& t) {
    if (t.reply.serial == -1) return;
    const uint32_t s = S(t.slot);
    if (clickx[s] == -1) {
        clickx[s] = t.reply.serial;
        TargetCursor(t.slot, 301, "Select source creature");
        return;
    }
    // Both creatures are looked up by serial at the second reply, since the first may have been
    // deleted while the cursor was open.
    cCharacter* target = FindCharBySerial(clickx[s]);
    cCharacter* source = FindCharBySerial(t.reply.serial);
    if (target == nullptr || source == nullptr) {
        SysMessage(t.slot, "error, invalid npc data, command not executed");
        return;
    }
    // Effect 47 carries the value stored in addx2 as its last argument, narrowed to 16 bits.
    tmpEffects.Add(source->serial, target->serial, 47, 1, 0, 0, static_cast<int16_t>(addx2[s]));
    clickx[s] = -1;
    ClearAddId(t.slot);
}
