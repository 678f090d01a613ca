// The cursors with which staff create objects at a place, teleport, and move
// characters and items. A placed object stands on what was clicked: the
// reply's z plus the height of the clicked tile.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "core/worldtables.h"
#include "gm/buildcmds.h"
#include "gm/commands.h"
#include "gm/dupeintopack.h"
#include "gm/targeting.h"
#include "map/heights.h"
#include "map/lineofsight.h"
#include "map/mapS.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/prompts.h"
#include "server/housekeeping.h"
#include "society/houseentries.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Splits the serial range: positive serials below this are looked up as characters, the others as
// items.
constexpr int32_t kItemSerialBase = 0x40000000;
constexpr int32_t kPlayerTeleRange = 18;
constexpr int32_t kMaxClones = 100;
// Upper limit on placement tries for one clone. A spread of 81 gives 6561 tries, while 82 would
// give 6724 and is cut to 6666.
constexpr int32_t kCloneTries = 6666;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// One coordinate of 0xFFFF is enough to count as no location.
bool NoLocation(const TargetReply& r) { return r.x == 0xFFFF || r.y == 0xFFFF; }

// Puts an object on top of the clicked tile: a reply z of 10 on a tile 5 high gives 15.
int8_t PlacementHeight(const TargetReply& r) { return static_cast<int8_t>(r.z + TileHeight(r.model)); }

// Works on the two graphic bytes before they are joined. The low byte must be even from 0x64 to
// 0x7E, or 0x8C: 0x40 0x64 is a house, 0x40 0x65 is not.
bool IsHouseMulti(uint8_t high, uint8_t low) {
    if (high < 0x40) return false;
    return (low >= 0x64 && low <= 0x7E && low % 2 == 0) || low == 0x8C;
}

// An item out of any container onto the ground at a spot.
void PlaceItem(cWorldItem* item, const cCoord& where) {
    // A container serial of -1 means the item lies on the ground. It is set before the move, so
    // that the coordinates are then read as a place in the world.
    if (item->contSerial != -1) item->SetContSerial(-1);
    item->pos.plane = where.plane;
    item->MoveTo(where.x, where.y, where.z);
    item->Refresh();
}

void PlaceChar(cCharacter* ch, const cCoord& where) {
    // MoveTo takes no plane, so the plane is set first; otherwise the move would be made on the
    // old one.
    ch->pos.plane = where.plane;
    ch->MoveTo(where.x, where.y, where.z, true);
}

// The object a reply's serial names, by its serial range.
void ObjectOf(int32_t serial, cCharacter** ch, cWorldItem** item) {
    *ch = nullptr;
    *item = nullptr;
    // Serials from 0x80000000 up are negative as int32_t, so they end here with both pointers
    // null, as does zero.
    if (serial <= 0) return;
    if (serial >= kItemSerialBase)
        *item = FindItemBySerial(serial);
    else
        *ch = FindCharBySerial(serial);
}

// NEWX, NEWY, INCX, INCY: a new x or y, refused off the object's plane.
void Reposition(const TargetContext& t, bool isY, bool add) {
    cCharacter* ch = nullptr;
    cWorldItem* item = nullptr;
    ObjectOf(t.reply.serial, &ch, &item);
    if (ch == nullptr && item == nullptr) return;
    const cCoord pos = ch != nullptr ? ch->pos : item->pos;
    // The typed number is in addx for y changes too; isY decides which axis it goes to.
    const int32_t value = addx[S(t.slot)];
    const uint16_t old = isY ? pos.y : pos.x;
    const int32_t wanted = add ? old + value : value;
    // The cast shows numbers that don't fit 16 bits. With x at 5 and INCX -10, wanted is -5 but
    // moved is 65531, so the two differ and the move is refused.
    const uint16_t moved = static_cast<uint16_t>(wanted);
    const int32_t x = isY ? pos.x : moved;
    const int32_t y = isY ? moved : pos.y;
    // An item in a container has a place inside that container, not on a plane, so the range and
    // plane checks are left out for it.
    const bool onGround = ch != nullptr || item->contSerial == -1;
    if (onGround && (wanted != moved || !PositionOnPlane(pos.plane, x, y))) return;
    if (ch != nullptr) {
        ch->MoveTo(x, y, pos.z, true);
    } else {
        item->MoveTo(x, y, pos.z);
        item->Refresh();
    }
}

}  // namespace

void AddItemTarget(const TargetContext& t) {
    if (NoLocation(t.reply)) return;
    const uint32_t s = S(t.slot);
    // Must come before the spawn, or a house graphic would become an ordinary item.
    if (IsHouseMulti(addid1[s], addid2[s])) {
        // Houses are placed by their own rules, in the house code.
        if (houseEntries.placeHouseAtTarget != nullptr) houseEntries.placeHouseAtTarget(t.slot, addx[s]);
        return;
    }
    const uint16_t id = static_cast<uint16_t>(addid1[s] << 8 | addid2[s]);
    cWorldItem* item = itemManager->SpawnItemForCharIndex(t.replier->GetIndex(), 1, "#", PileableGraphic(id), id, 0,
                                                           false);
    if (item == nullptr) return;
    item->priv = 0;
    PlaceItem(item, cCoord(t.reply.x, t.reply.y, PlacementHeight(t.reply), t.replier->pos.plane));
    // The graphic is cleared only once the item is placed. After a click without a location or a
    // failed spawn it remains set.
    addid1[s] = 0;
    addid2[s] = 0;
}

void TeleTarget(const TargetContext& t) {
    if (NoLocation(t.reply)) return;
    cCharacter* ch = t.replier;
    if (!PositionOnPlane(ch->pos.plane, t.reply.x, t.reply.y)) return;
    // This keeps the clicked z for the sight test; the move below adds the tile's height, so the
    // character lands on top of the tile.
    const cCoord to(t.reply.x, t.reply.y, t.reply.z, ch->pos.plane);
    if (!ch->HasGMRights()) {
        // A player teleports by an item: only to a spot in sight and near.
        if (!to.WithinDistance(ch->pos, kPlayerTeleRange)) return;
        if (!LineOfSight(t.slot, ch->pos, to, 0x16)) return;
    }
    // The effect is called on both sides of the move, so the order of these three calls matters.
    PlayGmMoveEffect(t.slot);
    ch->MoveTo(t.reply.x, t.reply.y, PlacementHeight(t.reply), true);
    PlayGmMoveEffect(t.slot);
}

// Moves the clicked character to the coordinates stored for this client in addx, addy and addz2.
// The click only chooses who moves, and the character stays on its plane.
void cTargets::XgoTarget(const TargetContext& t) {
    cCharacter* ch = t.character;
    if (ch == nullptr) return;
    const uint32_t s = S(t.slot);
    if (!PositionOnPlane(ch->pos.plane, addx[s], addy[s])) return;
    ch->MoveTo(addx[s], addy[s], addz2[s], true);
}

void cTargets::AddScriptItemTarget(const TargetContext& t) {
    const uint32_t s = S(t.slot);
    if (addmitem[s] == -1) LOG('E', "assert (%s) failed\n", "addmitem!=-1");
    cWorldItem* item = itemManager->SpawnScriptItem(t.slot, addmitem[s], false);
    if (item != nullptr) item->Refresh();
}

void cTargets::AddNpcTarget(const TargetContext& t) {
    if (t.reply.x == 0xFFFF && t.reply.y == 0xFFFF) return;
    cCharStuff::AddNPCAtTarget(t.slot, addmitem[S(t.slot)]);
}

void AddDummyNpcTarget(const TargetContext& t) {
    if (NoLocation(t.reply)) return;
    const uint32_t s = S(t.slot);
    // Copied before NewChar, because making a character may move the table that the replier is in.
    const uint8_t plane = t.replier->pos.plane;
    cCharacter* npc = charManager->NewChar(true);
    if (npc == nullptr) return;
    CopyBounded(npc->name, sizeof npc->name, "Dummy");
    npc->SetBody(static_cast<uint16_t>(addid1[s] << 8 | addid2[s]));
    // An unusable graphic falls back to body 0x0001. trueBody is copied afterwards, so it matches
    // the body really in use.
    if (npc->IsInvalidBody()) npc->SetBody(0x0001);
    npc->trueBody = npc->GetBody();
    npc->skin = 0;
    npc->trueSkin = 0;
    npc->priv = 0x10;
    npc->pos.plane = plane;
    npc->MoveTo(t.reply.x, t.reply.y, PlacementHeight(t.reply), true);
    npc->npc = 1;
    // Copied after MoveTo, when pos.z holds the final height.
    npc->dispZ = npc->pos.z;
}

void cTargets::DupeTarget(const TargetContext& t) {
    // Here addid1 holds the number of copies, not half of a graphic. Each copy is a separate call
    // with its own message.
    const int32_t copies = addid1[S(t.slot)];
    if (copies == 0 || t.item == nullptr) return;
    for (int32_t n = 0; n < copies; ++n) {
        DupeItemIntoPack(t.slot, t.item, 1);
        SysMessage(t.slot, "DupeItem done.");
    }
}

namespace {

void BringBySerial(cCharacter* to, int32_t serial) {
    if (to == nullptr) return;
    cCharacter* ch = nullptr;
    cWorldItem* item = nullptr;
    ObjectOf(serial, &ch, &item);
    if (ch != nullptr)
        PlaceChar(ch, to->pos);
    else if (item != nullptr)
        PlaceItem(item, to->pos);
}

}  // namespace

void cTargets::BringTarget(const TargetContext& t) { BringBySerial(t.replier, t.reply.serial); }

// The form without a click: mode 2 brings the character of a client slot given in token 1, mode 5
// the object whose serial is in tokens 1 to 4. Other modes do nothing.
void cTargets::BringTarget(int32_t slot, int32_t mode) {
    cCharacter* to = cClient(slot).CurrChar();
    if (to == nullptr) return;
    if (mode == 2) {
        int32_t other = 0;
        // Only a live connection that plays a character.
        if (!TokenIntStrict(1, &other) || other < 0 || other >= now || perm[S(other)] == 0) return;
        cCharacter* ch = cClient(other).CurrChar();
        if (ch != nullptr) PlaceChar(ch, to->pos);
    } else if (mode == 5) {
        uint32_t serial = 0;
        // Each token adds one byte, high byte first: 40 0 1 2 gives 0x40000102. The mask keeps a
        // longer token from spilling into the bytes before it.
        for (int32_t n = 1; n <= 4; ++n) serial = serial << 8 | (static_cast<uint32_t>(TokenHex(n)) & 0xFF);
        const int32_t signedSerial = static_cast<int32_t>(serial);
        cCharacter* ch = FindCharBySerial(signedSerial);
        if (ch != nullptr) {
            PlaceChar(ch, to->pos);
            return;
        }
        cWorldItem* item = FindItemBySerial(signedSerial);
        if (item != nullptr) PlaceItem(item, to->pos);
    }
}

// First of two clicks: this one picks the object, and the next picks the place. No pointer is kept
// in between; TeleStuffPlaceTarget reads the serial from lastTargetSerial.
void TeleStuffTarget(const TargetContext& t) {
    if (t.reply.serial < 1) return;
    // The dispatcher keeps the serial as the replier's last target.
    TargetCursor(t.slot, 215,
                 t.reply.serial >= kItemSerialBase ? "Select location to put this item."
                                                   : "Select location to put this character.");
}

void TeleStuffPlaceTarget(const TargetContext& t) {
    if (t.reply.x == 0xFFFF || t.reply.y == 0xFFFF) return;
    const int32_t serial = t.replier->lastTargetSerial;
    if (serial <= 0) return;
    const cCoord to(t.reply.x, t.reply.y, PlacementHeight(t.reply), t.replier->pos.plane);
    if (serial >= kItemSerialBase) {
        cWorldItem* item = FindItemBySerial(serial);
        // The object is looked up anew on the second click, as it may have gone since the first.
        // In that case nothing is moved or said.
        if (item == nullptr) return;
        SysMessage(t.slot, "Moving item...");
        PlaceItem(item, to);
    } else {
        cCharacter* ch = FindCharBySerial(serial);
        if (ch == nullptr) return;
        SysMessage(t.slot, "Moving character...");
        PlaceChar(ch, to);
    }
}

void cTargets::NewXTarget(const TargetContext& t) { Reposition(t, false, false); }
void cTargets::NewYTarget(const TargetContext& t) { Reposition(t, true, false); }
void cTargets::IncXTarget(const TargetContext& t) { Reposition(t, false, true); }
void cTargets::IncYTarget(const TargetContext& t) { Reposition(t, true, true); }

void CloneNpcTarget(const TargetContext& t) {
    cCharacter* source = t.character;
    if (source == nullptr || source->npc == 0) {
        SysMessage(t.slot, "No clone babies allowed in Britannia");
        return;
    }
    const uint32_t s = S(t.slot);
    // The number of command tokens tells which settings were given; the others use defaults. With
    // two tokens and addx 5, five marked clones are made with a spread of 6.
    const int32_t tokens = addid1[s];
    const int32_t count = tokens >= 2 ? addx[s] : 1;
    if (count > kMaxClones) {
        SysMessage(t.slot, "At most 100 clones at a time.");
        return;
    }
    const bool mark = tokens >= 3 ? addy[s] != 0 : true;
    const int32_t spread = tokens >= 4 ? addz2[s] : 6;
    // The number of tries grows with the area, 36 for a spread of 6. A spread of 0 gives no tries,
    // so the loop with its % spread is never entered and the clones stand on the source.
    const int32_t tries = spread * spread > kCloneTries ? kCloneTries : spread * spread;
    const int32_t sourceIndex = source->GetIndex();
    for (int32_t n = 0; n < count; ++n) {
        // Found again by index: making a character may move the table.
        source = charManager->GetChar(sourceIndex);
        if (source == nullptr) return;
        cCharacter* clone = cCharStuff::CloneNPC(source, mark);
        if (clone == nullptr) {
            SysMessage(t.slot, "Sorry, cloning didn't work");
            return;
        }
        // Fetched once more, since CloneNPC has just made a character and the old pointer may no
        // longer hold.
        source = charManager->GetChar(sourceIndex);
        const int16_t sx = static_cast<int16_t>(source->pos.x);
        const int16_t sy = static_cast<int16_t>(source->pos.y);
        // The source's own spot is the fallback if no try finds ground to walk on. Offsets are
        // measured from the source for every clone, so the group doesn't drift.
        int16_t x = sx;
        int16_t y = sy;
        int8_t z = HeightAt(sx, sy, source->pos.z);
        bool placed = false;
        for (int32_t attempt = 0; attempt < tries && !placed; ++attempt) {
            int32_t dx = Random15() % spread;
            int32_t dy = Random15() % spread;
            // Picks the direction: 0 turns dy, 1 turns dx, 2 turns both, and 3 and 4 leave both as
            // they are. With a spread of 6 each offset runs from -5 to 5.
            const int32_t signs = Random15() % 5;
            if (signs == 0 || signs == 2) dy = -dy;
            if (signs == 1 || signs == 2) dx = -dx;
            const int16_t cx = static_cast<int16_t>(sx + dx);
            const int16_t cy = static_cast<int16_t>(sy + dy);
            const int8_t cz = HeightAt(cx, cy, source->pos.z);
            if (CanWalkAt(cx, cy, cz)) {
                x = cx;
                y = cy;
                z = cz;
                placed = true;
            }
        }
        clone->pos.plane = source->pos.plane;
        clone->SetPosition(x, y, z);
        // Drawn last, when plane and position are final.
        DrawGamePlayer(clone);
    }
}
