/*
 * Keeps a ship, its four parts and everything aboard moving as one body. The ship item holds its
 * parts' serials in moreB, morex, morey and morez, its north-facing low byte in more1 and its
 * sailing state in type2 (0 stopped, 1 ahead, 2 astern), and the sailing and turning code works
 * from these links. Spoken orders enter through TillerSpeech, which calls MoveBoat or
 * Turnboatstuff; both prove the new place is open sea before they shift the cargo and the people.
 * BuildBoat must have set the links first, because a ship with a part missing neither sails nor
 * turns.
 */
#include "society/boats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/scripts.h"
#include "core/serialmultimap.h"
#include "map/heights.h"
#include "map/mapS.h"
#include "map/multi.h"
#include "map/tiledata.h"
#include "map/walking.h"
#include "net/SndPkg.h"
#include "net/itempackets.h"
#include "server/range.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Item graphics from here up stand for multis, and the difference is the index in multiStore:
// 0x4008 is multi 8.
constexpr int32_t kMultiBase = 0x4000;
// These four are loop caps, not game rules: they end a walk over owned characters, statics, multi
// components or area items that would otherwise run on.
constexpr int32_t kOwnedLimit = 66666;
constexpr int32_t kStaticLimit = 66666;
constexpr int32_t kTileLimit = 66665;
constexpr int32_t kAreaLimit = 66666;
constexpr int32_t kCrewRange = 18;
constexpr int32_t kSeaMargin = 11;  // a ship keeps this many tiles off every map edge
// How far from a multi's own position a tile is still tested against it.
constexpr int32_t kMultiReach = 30;

// Low bytes of the part graphics by facing: plank 1 closed/open, plank 2
// closed/open, hold, tiller man.
constexpr uint8_t kPartGraphics[4][6] = {
    {0xB1, 0xD5, 0xB2, 0xD4, 0xAE, 0x4E},
    {0x8A, 0x89, 0x85, 0x84, 0x65, 0x53},
    {0xB2, 0xD4, 0xB1, 0xD5, 0xB9, 0x4B},
    {0x85, 0x84, 0x8A, 0x89, 0x93, 0x50},
};

// Offsets by size class and facing: plank 1, plank 2, hold, tiller man.
constexpr cPartOffset kPartOffsets[3][4][4] = {
    {{{-2, 0}, {2, 0}, {0, -4}, {1, 4}},
     {{0, -2}, {0, 2}, {4, 0}, {-4, 0}},
     {{2, 0}, {-2, 0}, {0, 4}, {0, -4}},
     {{0, 2}, {0, -2}, {-4, 0}, {4, 0}}},
    {{{-2, 0}, {2, 0}, {0, -4}, {1, 5}},
     {{0, -2}, {0, 2}, {4, 0}, {-5, 0}},
     {{2, 0}, {-2, 0}, {0, 4}, {0, -5}},
     {{0, 2}, {0, -2}, {-4, 0}, {5, 0}}},
    {{{-2, -1}, {2, -1}, {0, -5}, {1, 5}},
     {{1, -2}, {1, 2}, {5, 0}, {-5, 0}},
     {{2, 1}, {-2, 1}, {0, 5}, {0, -5}},
     {{-1, 2}, {-1, -2}, {-5, 0}, {5, 0}}},
};

// Land ids that count as water for placing a ship even if their tile data lacks the wet flag.
// TileBlocksShip doesn't consult this list and goes by the flag alone.
const uint16_t kWaterLand[] = {0xA8, 0xA9, 0xAA, 0xAB, 0x136, 0x137, 0x1F4, 0x1F5,
                               0x1F6, 0x1F7, 0x2FF3, 0x3FF0, 0x3FF1, 0x3FF2};

// Null for a slot out of range as well as for a character that can't be found, so callers need one
// test. Only the second case is logged.
cCharacter* SlotCharacter(int32_t slot) {
    if (charManager == nullptr || slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    cCharacter* ch = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
    return ch;
}

// The array is indexed by eShipPart. The pointers may be used without a null test only when
// complete is true.
struct cShipParts {
    cWorldItem* part[kShipPartCount] = {};
    bool complete = false;
};

// Looks the parts up afresh from the serials on the ship. A null ship comes back incomplete, which
// is how MoveBoat and Turnboatstuff turn one away before they touch it.
cShipParts PartsOf(const cWorldItem* ship) {
    cShipParts p;
    if (ship == nullptr) return p;
    p.part[kTillerMan] = FindItemBySerial(static_cast<int32_t>(ship->GetMoreB()));
    p.part[kPlank1] = FindItemBySerial(ship->morex);
    p.part[kPlank2] = FindItemBySerial(ship->morey);
    p.part[kHold] = FindItemBySerial(ship->morez);
    p.complete = p.part[0] && p.part[1] && p.part[2] && p.part[3];
    return p;
}

// A tile name as a terminated string (the record's need not be).
void TileName(uint16_t id, char (&out)[21]) {
    memcpy(out, SeekTile(id).name, 20);
    out[20] = 0;
}

bool LandOf(const cCoord& where, uint16_t& id) {
    int8_t z = 0;
    id = 0xFFFF;
    return mapList != nullptr && mapList->LandCell(where, id, z) == 1;
}

// The tile a ship part or deck tile may lie on: sea without anything but
// water statics.
bool TileBlocksShip(const cCoord& where, int8_t shipZ) {
    // Without a map nothing can be shown to be sea, so the answer is blocked.
    if (mapList == nullptr) return true;
    bool lowStatic = false;
    // StaticsNext takes no cursor, so the position of the walk lives in mapList. Starting another
    // statics walk inside this loop would disturb it.
    mapList->StaticsBegin(where);
    uint16_t id = 0;
    int8_t z = 0;
    for (int32_t n = 0; n < kStaticLimit && mapList->StaticsNext(id, z); ++n) {
        const int32_t top = z + TileHeight(id);
        // For a ship at -5 the limit is 0: a static topping out at 0 or lower counts as the water
        // surface the ship floats on.
        if (top <= shipZ + 5) lowStatic = true;
        if ((SeekTile(id).flags & kTileWet) == 0 && top <= 70) return true;
        char name[21];
        TileName(id, name);
        // The match is exact, so a static of another name blocks at whatever height. The flag test
        // before it also refuses one named water that is not wet and tops out at 70 or lower.
        if (strcmp(name, "water") != 0) return true;
    }
    // Water statics at ship level hide the land beneath, so dry land under them does not block.
    // Without such a static the land itself has to be wet, and land that can't be read blocks.
    if (lowStatic) return false;
    uint16_t land = 0;
    if (!LandOf(where, land)) return true;
    return (SeekLand(land).flags & kTileWet) == 0;
}

// Height and plane are kept. A step past the west or north edge wraps round: x 1 moved by -2
// becomes 65535, which InsideSea then refuses as too far east.
cCoord Offset(const cCoord& from, int32_t dx, int32_t dy) {
    cCoord to = from;
    to.x = static_cast<uint16_t>(from.x + dx);
    to.y = static_cast<uint16_t>(from.y + dy);
    return to;
}

// The fixed limits come first, including the closed north-west corner up to 200, 200; then the
// map's own size, held in blocks of 8 tiles. A map 288 blocks wide ends at 2304, so the last
// column allowed is 2292.
bool InsideSea(const cCoord& where) {
    const int32_t x = where.x, y = where.y;
    if (x <= 10 || x >= 6000 || y <= 10 || y >= 4085 || (x <= 200 && y <= 200)) return false;
    if (mapList == nullptr) return false;
    const cMap* map = mapList->At(mapList->Find(where.plane));
    if (map == nullptr) return false;
    return x < map->BLOCKX * 8 - kSeaMargin && y < map->BLOCKY * 8 - kSeaMargin;
}

void SayToSlot(int32_t slot, const cWorldItem* tiller, const char* text) {
    if (slot >= 0 && slot < static_cast<int32_t>(kSlotCount)) ItemTalk(slot, tiller, text);
}

// The top of the deck at x, y: the highest visible component there that can
// be stood on; the ship's z + 2 when its multi has none.
int32_t DeckTop(const cWorldItem* ship, int32_t x, int32_t y) {
    int32_t top = kNoHeight;
    if (multiStore != nullptr && multiStore->Begin(static_cast<int32_t>(ship->GetId()) - kMultiBase)) {
        cMultiComponent c;
        for (int32_t n = 0; n < kTileLimit && multiStore->Next(c); ++n)
            if (c.visible != 0 && ship->pos.x + c.x == x && ship->pos.y + c.y == y && !IsImpassableTile(c.id))
                top = std::max<int32_t>(top, ship->pos.z + c.z + TileHeight(c.id));
    }
    // At the building height of -5 the fallback stands people at -3.
    return top == kNoHeight ? ship->pos.z + 2 : top;
}

// Aboard beside the mast, standing on the deck.
void Board(cCharacter* who, const cWorldItem* ship) {
    // DeckTop reads the ship's position, so the ship must already lie at its final place and
    // height. The serial set here is what GetSocketBoat later finds the ship by.
    const int32_t x = ship->pos.x + 1, y = ship->pos.y + 1;
    who->MoveTo(x, y, DeckTop(ship, x, y), false);
    who->SetMultiSerial(ship->serial);
}

// The -1 marks the character as ashore, so GetSocketBoat answers null at once and does not search
// for a ship at his position.
void Land(cCharacter* who, int32_t x, int32_t y, int32_t z) {
    who->SetMultiSerial(-1);
    who->MoveTo(x, y, z, false);
}

// Every NPC the character owns within reach of him, on his own plane.
template <typename Action>
void ForOwnedNpcs(cCharacter* owner, Action action) {
    // The crew is gathered before the action runs on anyone, so no NPC is moved while the cursor
    // is still walking the owned list.
    int32_t cursor = 0;
    std::vector<cCharacter*> crew;
    for (int32_t n = 0; n < kOwnedLimit; ++n) {
        cCharacter* npc = NextCharOwnedBy(owner->serial, cursor);
        if (npc == nullptr) break;
        if (npc != owner && owner->WithinDistance(npc, kCrewRange)) crew.push_back(npc);
    }
    for (cCharacter* npc : crew) action(npc);
}

// Places the parts at the offsets of the ship's size class and facing, with
// the facing's graphics (planks closed).
void PlaceParts(const cWorldItem* ship, const cShipParts& parts, int32_t sizeClass, int32_t facing) {
    // Each part keeps its own height. For a medium ship facing east at 1000, 1000 the tiller man's
    // offset is -5, 0, so he goes to 995, 1000.
    for (int32_t k = 0; k < kShipPartCount; ++k) {
        cWorldItem* part = parts.part[k];
        const uint16_t graphic = ShipPartGraphic(facing, k, false);
        part->SetId(graphic);
        const cPartOffset o = ShipPartOffset(sizeClass, facing, k);
        part->MoveTo(ship->pos.x + o.dx, ship->pos.y + o.dy, part->pos.z);
    }
}

}  // namespace

// Graphics come in groups of four, one per facing, and two groups share a size: 8 and 12 are both
// medium. Callers must treat -1 as a refusal, since ShipPartOffset answers 0, 0 for it and would
// stack the parts on the mast.
int32_t ShipSizeClass(int32_t more1) {
    switch (more1) {
    case 0:
    case 4: return 0;
    case 8:
    case 12: return 1;
    case 16:
    case 20: return 2;
    default: return -1;
    }
}

// With more1 8, graphic 0x400A gives 10 - 8 = 2, south. Adding 4 before the second remainder keeps
// the result in 0..3 when the low byte is smaller than more1: 3 - 4 = -1 becomes 3.
int32_t ShipFacing(uint16_t id, int32_t more1) { return (((id & 0xFF) - more1) % 4 + 4) % 4; }

cPartOffset ShipPartOffset(int32_t sizeClass, int32_t facing, int32_t part) {
    if (sizeClass < 0 || sizeClass > 2 || facing < 0 || facing > 3 || part < 0 || part >= kShipPartCount)
        return {0, 0};
    return kPartOffsets[sizeClass][facing][part];
}

// An open first plank facing east takes 0x89 from the table and becomes 0x3E89. The hold and the
// tiller man ignore the open flag, and a bad facing or part gives 0.
uint16_t ShipPartGraphic(int32_t facing, int32_t part, bool open) {
    if (facing < 0 || facing > 3) return 0;
    uint8_t low = 0;
    switch (part) {
    case kPlank1: low = kPartGraphics[facing][open ? 1 : 0]; break;
    case kPlank2: low = kPartGraphics[facing][open ? 3 : 2]; break;
    case kHold: low = kPartGraphics[facing][4]; break;
    case kTillerMan: low = kPartGraphics[facing][5]; break;
    default: return 0;
    }
    return static_cast<uint16_t>(0x3E00 | low);
}

// The ship item must already stand at the chosen spot with its north-facing graphic, because the
// parts are laid out for facing 0. The refusals that send a message come before the ship is
// altered.
bool BuildBoat(int32_t slot, cCharacter* character, cWorldItem* ship, int32_t lowByte) {
    if (ship == nullptr || character == nullptr) {
        SysMessage(slot, "There was an error creating that boat.");
        return false;
    }
    if (ShipSizeClass(lowByte) < 0) {
        SysMessage(slot, "The deed is broken, please contact a Game Master.");
        return false;
    }
    // The statics are read at the ship's own spot: a graphic the client names
    // in its target reply proves nothing.
    bool water = false;
    uint16_t land = 0;
    if (LandOf(ship->pos, land)) {
        for (uint16_t id : kWaterLand) water = water || land == id;
        water = water || (SeekLand(land).flags & kTileWet) != 0;
    }
    // Statics are read only if the land was not water. The name need only contain the word here,
    // which is looser than the exact match in TileBlocksShip, and lava will do as well.
    if (!water && mapList != nullptr) {
        mapList->StaticsBegin(ship->pos);
        uint16_t id = 0;
        int8_t z = 0;
        for (int32_t n = 0; n < kStaticLimit && !water && mapList->StaticsNext(id, z); ++n) {
            char name[21];
            TileName(id, name);
            water = strstr(name, "water") != nullptr || strstr(name, "lava") != nullptr;
        }
    }
    if (!water) {
        SysMessage(slot, "You cannot place your boat there.");
        return false;
    }
    // more1 is the base from which size and facing are worked out for the rest of the ship's life,
    // so it must stay the north value after a turn. A low byte of 8 stores 8 and 11, the ends of
    // its group of four.
    ship->more1 = static_cast<uint8_t>(lowByte);
    ship->more2 = static_cast<uint8_t>(lowByte + 3);
    ship->type = kShipType;
    ship->MoveTo(ship->pos.x, ship->pos.y, kShipZ);
    CopyBounded(ship->name, sizeof ship->name, "a mast");

    struct cMade {
        int32_t part;
        uint16_t id;
        const char* name;
    };
    // The graphics are the closed, north-facing ones of kPartGraphics. A change to that row has to
    // be repeated here.
    const cMade order[] = {
        {kTillerMan, 0x3E4E, "a tiller man"},
        {kPlank2, 0x3EB2, "#"},
        {kPlank1, 0x3EB1, "#"},
        {kHold, 0x3EAE, "#"},
    };
    cShipParts parts;
    for (const cMade& m : order) {
        cWorldItem* part = itemManager != nullptr ? itemManager->SpawnItem(character, 1, m.name, false, m.id, 0, false)
                                                  : nullptr;
        if (part == nullptr) return false;
        // MoveTo takes no plane, so the part is put on the ship's plane by hand. The builder's
        // spot is only a stopover until the offsets are applied below.
        part->pos.plane = ship->pos.plane;
        part->MoveTo(character->pos.x, character->pos.y, kShipZ);
        part->priv = static_cast<uint8_t>(part->priv & ~0x01);
        if (m.part != kTillerMan) {
            // Planks and hold point back to the ship, and EnterBoat finds the ship through this
            // value. The tiller man needs no such link, as TillerSpeech reaches him from the ship.
            part->SetMore(static_cast<uint32_t>(ship->serial));
            part->type = m.part == kHold ? 1 : kShipType;
            if (m.part != kHold) part->type2 = kPlankState;
        }
        parts.part[m.part] = part;
    }
    // PartsOf reads exactly these four fields, so each part must go in the field it expects;
    // swapped planks would get each other's place and graphic at the next turn.
    ship->SetMoreB(static_cast<uint32_t>(parts.part[kTillerMan]->serial));
    ship->morex = parts.part[kPlank1]->serial;
    ship->morey = parts.part[kPlank2]->serial;
    ship->morez = parts.part[kHold]->serial;
    for (int32_t k = 0; k < kShipPartCount; ++k) {
        const cPartOffset o = ShipPartOffset(ShipSizeClass(lowByte), 0, k);
        parts.part[k]->MoveTo(ship->pos.x + o.dx, ship->pos.y + o.dy, kShipZ);
    }
    Board(character, ship);
    ship->Refresh();
    return true;
}

// Swaps the low byte between closed and open and keeps the high one: 0x3EB1 becomes 0x3ED5 and
// then 0x3EB1 again. An unknown graphic is left as it is with a warning. Clients are not told
// here, so the caller has to refresh the plank.
void TogglePlank(cWorldItem* plank) {
    if (plank == nullptr) return;
    const uint16_t id = plank->GetId();
    uint8_t low = 0;
    switch (id & 0xFF) {
    case 0x85: low = 0x84; break;
    case 0x84: low = 0x85; break;
    case 0x8A: low = 0x89; break;
    case 0x89: low = 0x8A; break;
    case 0xB1: low = 0xD5; break;
    case 0xD5: low = 0xB1; break;
    case 0xB2: low = 0xD4; break;
    case 0xD4: low = 0xB2; break;
    default:
        LogMessage('W', __LINE__, "boats.cpp", "WARNING: Invalid plank ID called! Plank '%s' [%x]\n", plank->name,
                   id);
        return;
    }
    plank->SetId(static_cast<uint16_t>((id & 0xFF00) | low));
}

void EnterBoat(int32_t slot, cCharacter* character, cWorldItem* plank) {
    if (character == nullptr || plank == nullptr) return;
    cWorldItem* ship = FindItemBySerial(static_cast<int32_t>(plank->GetMore()));
    if (ship == nullptr) return;
    // Using the plank from aboard means going ashore, which is granted only while the ship is
    // stopped.
    if (character->multiSerial == ship->serial) {
        if (ship->type2 == 0) LeaveBoat(slot, character, plank);
        else SysMessage(slot, "You reconsider and do not jump overboard");
        return;
    }
    // The NPCs go before their owner because their reach is measured from where he stands. Once he
    // was aboard, those left on the shore could be out of range.
    ForOwnedNpcs(character, [ship](cCharacter* npc) { Board(npc, ship); });
    TogglePlank(plank);
    plank->Refresh();
    Board(character, ship);
    SysMessage(slot, "you entered a boat");
}

void LeaveBoat(int32_t slot, cCharacter* character, cWorldItem* plank) {
    if (character == nullptr || plank == nullptr) return;
    if (GetSocketBoat(slot) == nullptr) return;
    // Searches the 5 by 5 tiles around the plank, column by column from the north-west, and takes
    // the first that will do. For a plank at 1000, 1000 that runs from 998, 998 to 1002, 1002.
    const int32_t px = plank->pos.x, py = plank->pos.y;
    for (int32_t x = px - 2; x <= px + 2; ++x)
        for (int32_t y = py - 2; y <= py + 2; ++y) {
            const int8_t top = StaticTop(static_cast<int16_t>(x), static_cast<int16_t>(y), plank->pos.z);
            int32_t z = top;
            if (top == kNoHeight) {
                z = MapElevation(static_cast<int16_t>(x), static_cast<int16_t>(y));
                // No land to read there is no landing either.
                if (z == kNoHeight) continue;
            }
            // Ground at -5 is level with the floating ship and is taken for sea, so the search
            // goes on.
            if (z == kShipZ) continue;
            // The crew lands first, while the owner is still near enough for them to be found.
            ForOwnedNpcs(character, [&](cCharacter* npc) { Land(npc, x, y, z); });
            Land(character, x, y, z);
            SysMessage(slot, "You left the boat.");
            return;
        }
    SysMessage(slot, "You cannot get off here!");
}

// A positive serial names the multi directly and -1 means ashore. Any other value says nothing
// either way, so the ship is looked for by position.
cWorldItem* GetSocketBoat(int32_t slot) {
    const cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return nullptr;
    if (ch->multiSerial > 0) return FindItemBySerial(ch->multiSerial);
    if (ch->multiSerial == -1) return nullptr;
    return FindBoatAt(ch->pos);
}

void MoveBoat(int32_t slot, int32_t direction, cWorldItem* ship) {
    const cShipParts parts = PartsOf(ship);
    if (!parts.complete) return;
    int32_t dx = 0, dy = 0;
    StepXY(direction, dx, dy);
    const cCoord to = Offset(ship->pos, dx, dy);
    // The checks all run before anything moves, so a refused step leaves ship, parts and cargo in
    // place and only clears the sailing state.
    const char* refusal = nullptr;
    if (!InsideSea(to)) refusal = "Arr, Sir, we've hit rough waters!";
    else if (IsBoatBlocked(ship, dx, dy, direction) || !ShipCanLieAt(ship, to, ship->GetId()))
        refusal = "Arr, somethings in the way!";
    if (refusal != nullptr) {
        ship->type2 = 0;
        SayToSlot(slot, parts.part[kTillerMan], refusal);
        return;
    }
    ship->MoveTo(to.x, to.y, ship->pos.z);
    ship->Refresh();
    for (cWorldItem* part : parts.part) {
        part->MoveTo(part->pos.x + dx, part->pos.y + dy, part->pos.z);
        part->Refresh();
    }
    // Things aboard take the same step as the hull, which keeps their places on deck. Items inside
    // a container are skipped since they have no place of their own on the deck, and a part moved
    // a second time would drift a tile off the hull at each step.
    for (int32_t serial : multiitems.GetValues(ship->serial)) {
        cWorldItem* item = FindItemBySerial(serial);
        // A part filed here by mistake has moved already.
        if (item == nullptr || item == ship || item->contSerial != -1 || IsMultiPart(ship, item)) continue;
        item->MoveTo(item->pos.x + dx, item->pos.y + dy, item->pos.z);
        SendItemToNearby(item);
    }
    for (int32_t serial : multichars.GetValues(ship->serial)) {
        cCharacter* ch = FindCharBySerial(serial);
        if (ch != nullptr) ch->MoveTo(ch->pos.x + dx, ch->pos.y + dy, ch->pos.z, false);
    }
}

bool IsBoatBlocked(const cWorldItem* ship, int32_t, int32_t, int32_t direction) {
    const cShipParts parts = PartsOf(ship);
    // Missing parts are not reported as an obstacle. MoveBoat and Turnboatstuff have refused such
    // a ship before they ask.
    if (!parts.complete) return false;
    // A ship of no known size would check no tile and sail through land.
    if (ShipSizeClass(ship->more1) < 0) return true;
    const int32_t dir = direction & 7;
    const bool westward = dir == 0 || dir == 1 || dir == 6 || dir == 7;
    int32_t refX = parts.part[0]->pos.x, refY = parts.part[0]->pos.y;
    for (const cWorldItem* part : parts.part) {
        refX = westward ? std::min<int32_t>(refX, part->pos.x) : std::max<int32_t>(refX, part->pos.x);
        refY = std::min<int32_t>(refY, part->pos.y);
    }
    const bool diagonal = dir == 2 || dir == 6;
    // The coordinates advance before each test. With refX 50 and refY 100 the column covers y 96
    // to 107 at x 50, and the diagonal runs from 49, 101 to 55, 107.
    int32_t x = diagonal ? refX - 2 : refX;
    int32_t y = diagonal ? refY : refY - 5;
    for (int32_t n = 0; n < (diagonal ? 7 : 12); ++n) {
        if (diagonal) ++x;
        ++y;
        if (TileBlocksShip(Offset(ship->pos, x - ship->pos.x, y - ship->pos.y), ship->pos.z)) return true;
    }
    return false;
}

bool ShipCanLieAt(const cWorldItem* ship, const cCoord& where, uint16_t id) {
    if (multiStore == nullptr) return false;
    // A ship not built yet has its north-facing id in the group of four of its own.
    const bool built = ship != nullptr && ship->type == kShipType;
    // A built ship has its base in more1. Otherwise the two lowest bits are cleared: 0x400E gives
    // 12, a medium ship, and ShipFacing then makes the remaining 2 south.
    const int32_t north = built ? ship->more1 : (id & 0xFF & ~3);
    const int32_t sizeClass = ShipSizeClass(north);
    if (sizeClass < 0) return false;
    const int32_t facing = ShipFacing(id, north);
    std::vector<cCoord> tiles;
    if (!multiStore->Begin(static_cast<int32_t>(id) - kMultiBase)) return false;
    cMultiComponent c;
    for (int32_t n = 0; n < kTileLimit && multiStore->Next(c); ++n)
        if (c.visible != 0) tiles.push_back(Offset(where, c.x, c.y));
    // The parts are items of their own and not components of the multi, so their tiles are added
    // to the hull's.
    for (int32_t k = 0; k < kShipPartCount; ++k) {
        const cPartOffset o = ShipPartOffset(sizeClass, facing, k);
        tiles.push_back(Offset(where, o.dx, o.dy));
    }
    std::vector<const cWorldItem*> others;
    if (mapRegions != nullptr) {
        cAreaItemIterator walk(where);
        for (int32_t n = 0; n < kAreaLimit; ++n) {
            const cWorldItem* item = walk.Next();
            if (item == nullptr) break;
            // The signed cast makes graphics from 0x8000 up negative, so they are dropped together
            // with ordinary items below 0x4000.
            if (item == ship || item->pos.plane != where.plane || static_cast<int16_t>(item->GetId()) < kMultiBase)
                continue;
            // The reach is widened by 8 because the tiles tested below lie some way off the
            // centre, and a multi near the bow may be farther than 30 from the mast.
            if (item->contSerial == -1 && where.WithinDistance(item->pos, kMultiReach + 8)) others.push_back(item);
        }
    }
    const int8_t z = built ? ship->pos.z : kShipZ;
    for (const cCoord& tile : tiles) {
        if (TileBlocksShip(tile, z)) return false;
        for (const cWorldItem* other : others)
            if (tile.WithinDistance(other->pos, kMultiReach) && IsInMulti(tile, other)) return false;
    }
    return true;
}

// With y growing southward, a right turn is clockwise on the map. Around 100, 100 the point 102,
// 100 goes right to 100, 102, and a left turn brings it back. Height and plane stay as they were.
cCoord TurnCoord(const cCoord& centre, const cCoord& position, bool right) {
    const int32_t dx = position.x - centre.x, dy = position.y - centre.y;
    cCoord out = position;
    out.x = static_cast<uint16_t>(right ? centre.x - dy : centre.x + dy);
    out.y = static_cast<uint16_t>(right ? centre.y + dx : centre.y - dx);
    return out;
}

void TurnItem(const cWorldItem* ship, cWorldItem* item, bool right) {
    if (ship == nullptr || item == nullptr) return;
    const cCoord to = TurnCoord(ship->pos, item->pos, right);
    item->MoveTo(to.x, to.y, item->pos.z);
    SendItemToNearby(item);
}

// Null is accepted because Turnboatstuff passes the result of its serial lookup straight in.
void TurnCharOnBoat(const cWorldItem* ship, cCharacter* character, bool right) {
    if (ship == nullptr || character == nullptr) return;
    const cCoord to = TurnCoord(ship->pos, character->pos, right);
    character->MoveTo(to.x, to.y, character->pos.z, false);
}

bool Turnboatstuff(cWorldItem* ship, bool right) {
    const cShipParts parts = PartsOf(ship);
    if (!parts.complete) return false;
    const uint16_t oldId = ship->GetId();
    const uint8_t oldDir = ship->dir;
    const int32_t sizeClass = ShipSizeClass(ship->more1);
    // Adding 3 modulo 4 is one step back. A ship with graphic 0x4008 and more1 8 turns right to
    // facing 1, graphic 0x4009 and dir 2, or left to facing 3, graphic 0x400B and dir 6.
    const int32_t facing = (ShipFacing(oldId, ship->more1) + (right ? 1 : 3)) % 4;
    const uint16_t newId = static_cast<uint16_t>((oldId & 0xFF00) | ((ship->more1 + facing) & 0xFF));
    ship->SetId(newId);
    ship->dir = static_cast<uint8_t>(2 * facing);
    if (sizeClass < 0) {
        LOG('W', "Turnboatstuff() more1 error! more1 = %c not found!\n", ship->more1);
    }
    // The new graphic and heading are already on the ship while it is tested, so a refusal has to
    // put both old values back.
    if (sizeClass < 0 || IsBoatBlocked(ship, 0, 0, ship->dir) || !ShipCanLieAt(ship, ship->pos, newId)) {
        ship->SetId(oldId);
        ship->dir = oldDir;
        return false;
    }
    for (int32_t serial : multiitems.GetValues(ship->serial)) {
        cWorldItem* item = FindItemBySerial(serial);
        if (item != nullptr && item != ship && item->contSerial == -1 && !IsMultiPart(ship, item))
            TurnItem(ship, item, right);
    }
    for (int32_t serial : multichars.GetValues(ship->serial))
        TurnCharOnBoat(ship, FindCharBySerial(serial), right);
    // The parts are set from the table because its offsets are not exact rotations. A small ship's
    // tiller man at 1, 4 would rotate right to -4, 1, but his place facing east is -4, 0.
    PlaceParts(ship, parts, sizeClass, facing);
    for (cWorldItem* part : parts.part) SendItemToNearby(part);
    ship->Refresh();
    return true;
}

void SendItemToNearby(cWorldItem* item) {
    if (item == nullptr) return;
    const int32_t live = now < static_cast<int32_t>(kSlotCount) ? now : static_cast<int32_t>(kSlotCount);
    for (int32_t slot = 0; slot < live; ++slot)
        if (perm[static_cast<uint32_t>(slot)] != 0 && InRangeOfItem(slot, item, kCrewRange)) SendItem(slot, item);
}

// The text must be upper-cased already, as the words are matched by case. They are sought anywhere
// in the line and the first matching order wins, so the sequence of the tests matters.
bool TillerSpeech(int32_t slot, cCharacter* speaker, const char* text) {
    if (speaker == nullptr || text == nullptr || slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return false;
    cWorldItem* ship = GetSocketBoat(slot);
    if (ship == nullptr) return false;
    cWorldItem* tiller = FindItemBySerial(static_cast<int32_t>(ship->GetMoreB()));
    if (tiller == nullptr || !PosInVisualRange(speaker->pos, tiller->pos)) return false;
    auto has = [text](const char* words) { return strstr(text, words) != nullptr; };
    auto aye = [&] { ItemTalk(slot, tiller, "Aye, sir."); };
    const int32_t dir = ship->dir;

    // This has to come before the stop order: UNFURL SAIL contains FURL SAIL and would otherwise
    // halt the ship.
    if (has("FORWARD") || has("UNFURL SAIL")) {
        // Set before the step, because MoveBoat clears it on a refusal. Set afterwards, it would
        // leave a blocked ship marked as sailing.
        ship->type2 = 1;
        MoveBoat(slot, dir, ship);
        aye();
        return true;
    }
    if (has("BACKWARD")) {
        ship->type2 = 2;
        MoveBoat(slot, (dir + 4) % 8, ship);
        aye();
        return true;
    }
    if (has("ONE") || has("DRIFT")) {
        // Sidesteps keep the heading: with dir 0, left is 6, west, and right is 2, east. An
        // accepted one leaves the sailing state alone.
        if (has("LEFT")) MoveBoat(slot, (dir + 6) % 8, ship);
        else if (has("RIGHT")) MoveBoat(slot, (dir + 2) % 8, ship);
        else return false;
        aye();
        return true;
    }
    if (has("STOP") || has("FURL SAIL")) {
        ship->type2 = 0;
        aye();
        return false;  // the house commands still hear the line
    }
    const bool turn = has("TURN") && (has("AROUND") || has("LEFT") || has("RIGHT"));
    if (turn || has("PORT") || has("STARBOARD") || has("COME ABOUT")) {
        bool turned = true;
        if (has("RIGHT") || has("STARBOARD")) {
            turned = !IsBoatBlocked(ship, 0, 0, (dir + 6) % 8) && Turnboatstuff(ship, true);
        } else if (has("LEFT") || has("PORT")) {
            turned = !IsBoatBlocked(ship, 0, 0, (dir + 2) % 8) && Turnboatstuff(ship, false);
        } else {
            // Each quarter turn refuses a blocked heading on its own, silently.
            Turnboatstuff(ship, true);
            Turnboatstuff(ship, true);
        }
        if (turned) {
            aye();
        } else {
            ship->type2 = 0;
            ItemTalk(slot, tiller, "Arr,somethings in the way");
        }
        return true;
    }
    if (strncmp(text, "SET NAME", 8) == 0) {
        // Cut to the name field; client text carries no control characters.
        char name[64];
        // The fixed words take 13 characters and the name at most 45, so 58 and the closing zero
        // fit in the 64 bytes. CopyBounded then cuts the result to the item's own field.
        snprintf(name, sizeof name, "a ship named %-.45s", text + 8);
        // The unsigned cast keeps bytes above 0x7F, negative where char is signed, from being
        // taken for control characters.
        for (char& ch : name)
            if (ch != 0 && static_cast<unsigned char>(ch) < 0x20) ch = ' ';
        CopyBounded(tiller->name, sizeof tiller->name, name);
        return true;
    }
    return false;
}
