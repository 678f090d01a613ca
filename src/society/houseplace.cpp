/*
 * Turns a house number into a standing structure in two passes through PlaceHouse. Mode 1 reads
 * the house.scp entry, remembers the deed for the connection slot in placementDeed and sends a
 * cursor. Mode 2 reads the entry again and lets Build work from the client's answer in the slot's
 * receive buffer. Build settles the height, checks deed, reach and ground, makes the multi, uses
 * up the deed and then adds keys and fittings. Script lines arrive through the shared scriptToken
 * and scriptValue, so a section is read to its end and closed before items are made from it.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "map/heights.h"
#include "map/mapS.h"
#include "map/npcmove.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/packetbuilder.h"
#include "net/prompts.h"
#include "server/housekeeping.h"
#include "society/boats.h"
#include "society/houses.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Bounds the reading of one section, so a script that yields neither a closing brace nor EOF
// cannot hold the server in the loop.
constexpr int32_t kSectionLineLimit = 66666;
// Compared with the low byte of a multi id when the entry has no NAME: 0x4011 ends in 17 and is
// named "a mast", 0x4012 ends in 18 and is named after its builder.
constexpr int32_t kMastLimit = 18;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }
bool SlotInRange(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }
// High byte first, as the client sends it: 0x05 0xDC reads as 1500.
uint16_t Read16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

// The deed each connection's placement cursor was sent for.
CArray<int32_t, kSlotCount> placementDeed("placementDeed");
// The constructor runs at static initialisation, after placementDeed, which is defined above it in
// the same file. Each slot must start at -1, because KeptDeed would take 0 for the serial of a
// remembered deed.
struct cPlacementDeedsAtStart {
    cPlacementDeedsAtStart() {
        for (uint32_t s = 0; s < kSlotCount; ++s) placementDeed[s] = -1;
    }
} placementDeedsAtStart;

// Judges the token last read, so it must follow ReadTokenValue before anything else reads a
// script. A token that merely starts with a brace also ends the section.
bool EndOfSection() { return scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0; }

// One fitting of a "HOUSE ITEM %i" section, as its lines left it.
struct cFitting {
    int32_t number = 0;
    bool decays = false;
    bool pack = false;
    bool moveable = false;
    bool lock = false;
    bool hasX = false, hasY = false, hasZ = false;
    // Offsets from the site, not map coordinates; they go unused when the fitting lands in the
    // backpack.
    int32_t x = 0, y = 0, z = 0;
};

// The fittings of one section; read whole before any is made, since making
// an item reads the item scripts through the same shared file.
std::vector<cFitting> ReadFittings(int32_t number) {
    // Three results must be told apart by the caller: an empty list (no house script, or a section
    // without an ITEM line), a single fitting numbered -1 (no such section), or the fittings in
    // script order.
    std::vector<cFitting> fittings;
    cScript* script = scriptSlots[SLOT_HOUSE];
    if (script == nullptr) return fittings;
    script->Open();
    if (script->FindNumberedSection("HOUSE ITEM", number)) {
        for (int32_t n = 0; n < kSectionLineLimit; ++n) {
            script->ReadTokenValue();
            if (EndOfSection()) break;
            if (strcmp(scriptToken, "ITEM") == 0) {
                // An ITEM line opens a new fitting, and the lines after it change that one until
                // the next ITEM.
                fittings.push_back(cFitting{});
                fittings.back().number = DecimalToInt(scriptValue);
                continue;
            }
            // Lines ahead of the first ITEM have no fitting to apply to and are dropped.
            if (fittings.empty()) continue;
            cFitting& f = fittings.back();
            // The last of several DECAY and NODECAY lines wins; with neither the fitting does not
            // decay.
            if (strcmp(scriptToken, "DECAY") == 0) f.decays = true;
            else if (strcmp(scriptToken, "NODECAY") == 0) f.decays = false;
            else if (strcmp(scriptToken, "PACK") == 0) f.pack = true;
            else if (strcmp(scriptToken, "MOVEABLE") == 0) f.moveable = true;
            else if (strcmp(scriptToken, "LOCK") == 0) f.lock = true;
            else if (strcmp(scriptToken, "X") == 0) f.hasX = true, f.x = DecimalToInt(scriptValue);
            else if (strcmp(scriptToken, "Y") == 0) f.hasY = true, f.y = DecimalToInt(scriptValue);
            else if (strcmp(scriptToken, "Z") == 0) f.hasZ = true, f.z = DecimalToInt(scriptValue);
        }
    } else {
        fittings.push_back(cFitting{});
        fittings.back().number = -1;  // marks a missing section
    }
    script->Close();
    return fittings;
}

// Where the placement happens and by whom.
struct cSite {
    int32_t slot;
    cCharacter* placer;
    int32_t x, y, baseZ;
    uint8_t plane;
};

// False when a LOCK line had no multi to lock to or a section made nothing.
bool MakeFittings(const cSite& site, const cHouseEntry& entry, const cWorldItem* multi) {
    // Stops at the first failure without taking anything back: fittings made before it stay in the
    // world, and Build then leaves the placer where he is.
    for (const int32_t number : entry.houseItems) {
        const std::vector<cFitting> fittings = ReadFittings(number);
        // A missing section is passed over and the next number is tried, while a section that
        // exists but holds no ITEM ends the whole run as an error.
        if (fittings.size() == 1 && fittings[0].number == -1) continue;
        if (fittings.empty()) {
            LOG('E', "Error in house.scp");
            return false;
        }
        for (const cFitting& f : fittings) {
            // An entry with NOREALMULTI may have no multi at all, so its LOCK lines are let
            // through and the item just gets no link to a structure.
            if (f.lock && multi == nullptr && !entry.noRealMulti) {
                LOG('E', "Error in house.scp, LOCK\n");
                return false;
            }
            cWorldItem* item = itemManager->CreateScriptItem(site.slot, f.number);
            if (item == nullptr) {
                LOG('E', "Error in house.scp");
                return false;
            }
            // Only bit 0x01 changes and the other bits from the item script stay: 0x05 without
            // DECAY becomes 0x04.
            item->priv = static_cast<uint8_t>(f.decays ? (item->priv | 0x01) : (item->priv & ~0x01));
            item->movable = f.moveable ? 1 : 2;
            item->SetOwnSerial(site.placer->serial);
            if (f.lock && multi != nullptr) item->SetMore(static_cast<uint32_t>(multi->serial));
            // When the placer has no backpack, a PACK fitting takes the ground branch below
            // instead of being lost.
            cWorldItem* pack = f.pack ? site.placer->GetBackpack() : nullptr;
            if (pack != nullptr) {
                // A random spot inside the pack, 31 to 120 on both axes, since the remainder runs
                // from 0 to 89.
                item->pos = cCoord(static_cast<uint16_t>(Random15() % 90 + 31),
                                   static_cast<uint16_t>(Random15() % 90 + 31), 9, 0);
                item->SetContSerial(pack->serial);
            } else {
                const int32_t x = site.x + (f.hasX ? f.x : 0);
                const int32_t y = site.y + (f.hasY ? f.y : 0);
                const int32_t z = site.baseZ + (f.hasZ ? f.z : 0);
                item->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), ClampHeight(z), site.plane);
                // Only an item lying on the ground is entered in mapRegions; one in the pack is
                // reached through its container serial.
                mapRegions->AddItem(item);
            }
            item->Refresh();
        }
    }
    return true;
}

// The statics at x, y include one of the graphic.
bool StaticStandsAt(const cCoord& where, uint16_t id) {
    // Height plays no part: z is fetched because StaticsNext delivers it, but only the graphic is
    // compared. The walk gives up after 1024 statics.
    if (mapList == nullptr) return false;
    mapList->StaticsBegin(where);
    uint16_t found = 0;
    int8_t z = 0;
    for (int32_t n = 0; n < 1024 && mapList->StaticsNext(found, z); ++n)
        if (found == id) return true;
    return false;
}

// Every tile from x0, y0 to x1, y1 lies on the plane's map.
bool InsideMap(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t plane) {
    // BLOCKX and BLOCKY count blocks of 8 tiles, so 768 blocks make 6144 tiles and x1 may be 6143
    // at most. Only the low corner is tested against 0 and the high corner against the size, so
    // the caller must pass them in that order.
    if (mapList == nullptr) return false;
    const cMap* map = mapList->At(mapList->Find(plane));
    if (map == nullptr) return false;
    const int32_t width = map->BLOCKX * 8, height = map->BLOCKY * 8;
    return x0 >= 0 && y0 >= 0 && x1 < width && y1 < height;
}

// Null when the ground takes the structure, else the refusal.
const char* GroundRefusal(const cSite& site, const cHouseEntry& entry) {
    // Expects site.baseZ to be the settled ground height, since the walking test and the search
    // for other houses both use it. Build calls this only for placers without staff rights.
    const uint16_t id = static_cast<uint16_t>(entry.id);
    if (entry.boat) {
        const cCoord at(static_cast<uint16_t>(site.x), static_cast<uint16_t>(site.y), ClampHeight(site.baseZ),
                        site.plane);
        if (!ShipCanLieAt(nullptr, at, id)) return "You cannot build your stucture there.";
    }
    // The area reaches one tile further to the low side than to the high side: with SPACEX 3 and
    // the site at x 100 it runs from 96 to 103, eight tiles.
    for (int32_t x = site.x - (entry.spaceX + 1); x <= site.x + entry.spaceX; ++x)
        for (int32_t y = site.y - (entry.spaceY + 1); y <= site.y + entry.spaceY; ++y) {
            // The placer may stand on the building ground himself, so his own tile is not put to
            // the walking test.
            const bool placerTile = x == site.placer->pos.x && y == site.placer->pos.y;
            // A boat was already judged by ShipCanLieAt above, so the walking test is left out for
            // it, but it still may not overlap another structure.
            if (!entry.boat && !placerTile && !NpcCanMoveHere(x, y, site.baseZ, site.placer))
                return "You cannot build your stucture there.";
            const cCoord tile(static_cast<uint16_t>(x), static_cast<uint16_t>(y), ClampHeight(site.baseZ), site.plane);
            if (!entry.noRealMulti && FindHouseAt(tile) != nullptr)
                return "You cant build structures inside structures";
        }
    return nullptr;
}

// The new multi item at the site, filled from the entry; null when it could
// not be made.
cWorldItem* MakeMulti(const cSite& site, const cHouseEntry& entry) {
    // The name comes from the entry's NAME line, else from the mast rule, else from the placer. It
    // is cut to the buffer's size.
    char name[kItemNameBufferSize];
    if (entry.named)
        CopyBounded(name, sizeof name, entry.name.c_str());
    else if ((entry.id & 0xFF) < kMastLimit)
        CopyBounded(name, sizeof name, "a mast");
    else
        snprintf(name, sizeof name, "%s's house", site.placer->name);
    cWorldItem* multi =
        itemManager->SpawnItem(site.placer, 1, name, false, static_cast<uint16_t>(entry.id), 0, false);
    if (multi == nullptr) return nullptr;
    multi->pos = cCoord(static_cast<uint16_t>(site.x), static_cast<uint16_t>(site.y), ClampHeight(site.baseZ),
                        site.plane);
    mapRegions->AddItem(multi);
    multi->lockDownMax = entry.lockDownMax;
    multi->secureMax = entry.secureMax;
    multi->more4 = static_cast<uint8_t>(entry.itemsDecay);
    // On the multi, morex holds the entry's HOUSE_DEED value, whereas on a deed it holds the house
    // number that KeptDeed compares.
    multi->morex = entry.houseDeed;
    multi->priv = 0;
    multi->SetOwnSerial(site.placer->serial);
    multi->movable = 2;
    // These two start the idle count that CheckHouseDecay carries on; without a current
    // lastRefresh the first pass would add time from before the house stood.
    multi->timeUnused = 0;
    multi->lastRefresh = GetClock();
    return multi;
}

// The deed the cursor was sent for, still in the placer's pack and naming
// the house; null when the build has no deed (a staff command) or it is gone.
cWorldItem* KeptDeed(int32_t slot, const cCharacter* placer, int32_t houseNumber, bool& missing) {
    // Null is returned both for no deed and for a lost one, so the caller must look at missing to
    // tell them apart. The deed's morex is compared again because the deed may have changed or
    // moved while the cursor was open.
    missing = false;
    const int32_t serial = placementDeed[S(slot)];
    if (serial == -1) return nullptr;
    cWorldItem* deed = FindItemBySerial(serial);
    const cWorldItem* pack = placer->GetBackpack();
    if (deed == nullptr || deed->deleted || pack == nullptr || !pack->Contains(deed) || deed->morex != houseNumber)
        missing = true;
    return missing ? nullptr : deed;
}

// The ground a structure asked for at z stands on: the highest static top
// within a step above max(z, land), else the land; the client's z only picks
// the surface. -128 where there is no ground.
int32_t GroundAt(int32_t x, int32_t y, int32_t z) {
    // The search for a static top starts at the higher of z and land: with land at 5 a reply of 20
    // starts at 20, a reply of 0 starts at 5. Where the land has no height, z alone is used.
    const int16_t sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
    const int8_t land = MapElevation(sx, sy);
    const int8_t top = StaticTop(sx, sy, ClampHeight(land == kNoHeight ? z : std::max<int32_t>(z, land)));
    return top != kNoHeight ? top : land;
}

// Refusals come before the deed is deleted, so a refused placer keeps it and can use it again.
// Only the fittings can still fail after that point.
void Build(int32_t slot, cCharacter* placer, int32_t houseNumber, const cHouseEntry& entry) {
    const uint8_t* p = buffer[S(slot)].Data();
    // The answer holds x at byte 11, y at 13, the height at 16 and the clicked graphic at 17. The
    // height is a signed byte, so 0xFB means -5 and not 251.
    cSite site{slot, placer, Read16(p + 11), Read16(p + 13), static_cast<int8_t>(p[16]), placer->pos.plane};
    const uint16_t clicked = Read16(p + 17);
    // Keeps the height the client sent; the changes to site.baseZ below do not reach target.
    const cCoord target(static_cast<uint16_t>(site.x), static_cast<uint16_t>(site.y), ClampHeight(site.baseZ),
                        site.plane);
    // The graphic is the client's claim, so its height is added only when such a static really
    // stands on that tile.
    if (clicked != 0 && StaticStandsAt(target, clicked)) site.baseZ += TileHeight(clicked);
    // A structure stands on the ground, whatever height the reply claims.
    site.baseZ = GroundAt(site.x, site.y, site.baseZ);

    bool deedMissing = false;
    cWorldItem* deed = KeptDeed(slot, placer, houseNumber, deedMissing);
    // One answer uses up the remembered deed, whether or not the build succeeds; another try needs
    // a new cursor.
    placementDeed[S(slot)] = -1;
    // Staff build without a deed anyway (a cursor left open before a command).
    if (deedMissing && !placer->HasGMRights()) return;

    // Staff are held to these limits too. The rectangle is the one GroundRefusal walks, so testing
    // it first keeps negative coordinates out of the casts to uint16_t there.
    if (site.baseZ == kNoHeight || !placer->pos.WithinDistance(target, kPlacementReach) ||
        !InsideMap(site.x - (entry.spaceX + 1), site.y - (entry.spaceY + 1), site.x + entry.spaceX,
                   site.y + entry.spaceY, site.plane)) {
        SysMessage(slot, "You cannot build your stucture there.");
        return;
    }

    const int32_t high = (entry.id >> 8) & 0xFF;
    // A NOREALMULTI entry still gets an item when the high byte of its id lies between 1 and 0x3F:
    // 0x1F00 makes one, 0x4064 does not and leaves only the fittings.
    const bool makesStructure = !entry.noRealMulti || (high >= 1 && high <= 0x3F);
    cWorldItem* multi = nullptr;
    if (makesStructure) {
        // Staff skip both the town rule and the ground test, so they can build where GroundRefusal
        // would say no.
        if (!placer->HasGMRights()) {
            if (srvParms.HOUSEINTOWN == 0 && placer->InGuardedRegion() && ishouse(static_cast<uint16_t>(entry.id))) {
                SysMessage(slot, " You cannot build houses in town!");
                return;
            }
            if (const char* refusal = GroundRefusal(site, entry)) {
                SysMessage(slot, refusal);
                return;
            }
        }
        multi = MakeMulti(site, entry);
        if (multi == nullptr) return;
        // The multi is already in the world when the boat is fitted out, so a failure has to
        // delete it again. The deed has not been touched yet.
        if (entry.boat && !BuildBoat(slot, placer, multi, entry.id & 0xFF)) {
            itemManager->DeleteItem(multi);
            return;
        }
        multi->Refresh();
    }
    // The deed is spent only here, once any structure the entry calls for stands.
    if (deed != nullptr) itemManager->DeleteItem(deed);
    if (!entry.noKey && multi != nullptr) CreateHouseKeys(placer, multi, static_cast<uint16_t>(entry.id));
    const bool fitted = MakeFittings(site, entry, multi);
    SendAllItems(slot);
    if (!fitted || entry.noRealMulti) return;
    // Without a place of his own in the entry a ship's builder stays aboard
    // where the ship put him; the default would stand him in the mast.
    if (entry.boat && !entry.placeGiven) return;
    // The height is read back from the multi and the entry's offsets are added. Without CHAR lines
    // these are 0, 0 and 8, so a house at z 5 puts its builder at z 13.
    const int32_t multiZ = multi != nullptr ? multi->pos.z : site.baseZ;
    placer->MoveTo(site.x + entry.charX, site.y + entry.charY, multiZ + entry.charZ, false);
    placer->dispZ = placer->pos.z;
}

// Sends a cursor that shows the structure. The target number goes into both targetNumber and the
// packet.
void SendPlacementCursor(int32_t slot, uint16_t id) {
    targetok[S(slot)] = 1;
    targetNumber[S(slot)] = kPlacementTarget;
    uint8_t p[26] = {0x99, 0x01};
    WriteU32BE(static_cast<uint32_t>(kPlacementTarget), p + 2);
    // The packet carries the multi number without its 0x4000 base: 0x4064 goes out as 0x00 0x64.
    p[18] = static_cast<uint8_t>((id >> 8) - 0x40);
    p[19] = static_cast<uint8_t>(id & 0xFF);
    SendPacketImage(slot, p, sizeof p);
}

}  // namespace

// A "0x" prefix does no harm, since both characters only shift zeros along: "0x4064" and "4064"
// give the same value, and "-10" gives -16. The arithmetic is unsigned so that a long text wraps
// instead of overflowing a signed number; digits beyond eight push the first ones out.
int32_t HouseIdValue(const char* text) {
    if (text == nullptr) return 0;
    const bool negative = text[0] == '-';
    int32_t value = 0;
    for (const char* c = negative ? text + 1 : text; *c != 0; ++c) {
        int32_t digit = 0;
        if (*c >= '0' && *c <= '9') digit = *c - '0';
        else if (*c >= 'A' && *c <= 'F') digit = *c - 'A' + 10;
        else if (*c >= 'a' && *c <= 'f') digit = *c - 'a' + 10;
        value = static_cast<int32_t>(static_cast<uint32_t>(value) * 16u + static_cast<uint32_t>(digit));
    }
    return negative ? -value : value;
}

// The entry is reset to its defaults first, so nothing survives from an earlier read even when the
// result is 0 or -1. A missing house script counts as a missing section and also gives 0.
int32_t ReadHouseEntry(int32_t number, cHouseEntry& entry) {
    entry = cHouseEntry{};
    if (number == 0) {
        LOG('W', "Bad house script # %i!", number);
        return -1;
    }
    cScript* script = scriptSlots[SLOT_HOUSE];
    if (script == nullptr) return 0;
    script->Open();
    if (!script->FindNumberedSection("HOUSE", number)) {
        script->Close();
        return 0;
    }
    bool cutWarned = false;
    for (int32_t n = 0; n < kSectionLineLimit; ++n) {
        script->ReadTokenValue();
        if (EndOfSection()) break;
        const char* key = scriptToken;
        if (strcmp(key, "ID") == 0) entry.id = HouseIdValue(scriptValue);
        else if (strcmp(key, "LOCKDOWNMAX") == 0) entry.lockDownMax = DecimalToInt(scriptValue);
        else if (strcmp(key, "SECUREMAX") == 0) entry.secureMax = DecimalToInt(scriptValue);
        else if (strcmp(key, "SPACEX") == 0) entry.spaceX = DecimalToInt(scriptValue);
        else if (strcmp(key, "SPACEY") == 0) entry.spaceY = DecimalToInt(scriptValue);
        else if (strcmp(key, "CHARX") == 0) entry.charX = DecimalToInt(scriptValue), entry.placeGiven = true;
        else if (strcmp(key, "CHARY") == 0) entry.charY = DecimalToInt(scriptValue), entry.placeGiven = true;
        else if (strcmp(key, "CHARZ") == 0) entry.charZ = DecimalToInt(scriptValue), entry.placeGiven = true;
        else if (strcmp(key, "ITEMSDECAY") == 0) entry.itemsDecay = DecimalToInt(scriptValue);
        else if (strcmp(key, "HOUSE_DEED") == 0) entry.houseDeed = DecimalToInt(scriptValue);
        else if (strcmp(key, "BOAT") == 0) entry.boat = true;
        else if (strcmp(key, "NOREALMULTI") == 0) entry.noRealMulti = true;
        else if (strcmp(key, "NOKEY") == 0) entry.noKey = true;
        else if (strcmp(key, "NAME") == 0) entry.named = true, entry.name = scriptValue;
        else if (strcmp(key, "HOUSE_ITEM") == 0) {
            // The surplus lines are dropped one by one, but the warning is logged once for the
            // section.
            if (entry.houseItems.size() < kHouseItemLimit) {
                entry.houseItems.push_back(DecimalToInt(scriptValue));
            } else if (!cutWarned) {
                LOG('W', "house.scp: HOUSE %i has more than %i HOUSE_ITEM lines, the rest are ignored", number,
                    static_cast<int>(kHouseItemLimit));
                cutWarned = true;
            }
        }
    }
    script->Close();
    // A real multi needs an id with a high byte: an ID of 64 is refused, 4064 passes. NOREALMULTI
    // entries are exempt because they may have no graphic of their own.
    if (((entry.id >> 8) & 0xFF) == 0 && !entry.noRealMulti) {
        LOG('W', "Bad house script # %i!", number);
        return -1;
    }
    return 1;
}

// Both passes come through here and look the character up afresh, since he may have changed
// between the cursor and its answer. A mode other than 1 or 2 reads the entry and does nothing
// more.
void PlaceHouse(int32_t slot, int32_t houseNumber, int32_t mode) {
    if (!SlotInRange(slot)) return;
    const uint32_t s = S(slot);
    cCharacter* placer = charManager != nullptr ? charManager->GetChar(currchar[s]) : nullptr;
    if (placer == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[s]);
        return;
    }
    if (mode == 2) {
        const uint8_t* p = buffer[s].Data();
        // Four 0xFF bytes in place of the coordinates mean the player cancelled, so the deed is
        // forgotten and nothing is built.
        if (p[11] == 0xFF && p[12] == 0xFF && p[13] == 0xFF && p[14] == 0xFF) {
            placementDeed[s] = -1;
            return;
        }
    }
    cHouseEntry entry;
    if (ReadHouseEntry(houseNumber, entry) != 1) return;
    if (mode == 1) {
        addid1[s] = 0x40;
        addid2[s] = 0x64;
        // Taken from the last used item without a check; KeptDeed does the checking when the
        // answer arrives.
        placementDeed[s] = placer->lastUsedItem;
        // Without a real multi there is no structure to show on the cursor, so a plain one is
        // sent, and its answer returns through PlaceHouseAtTarget.
        if (entry.noRealMulti) {
            TargetCursor(slot, kPlainPlacementTarget, "Select a place for your structure: ");
            return;
        }
        SysMessage(slot, "Select location for building.");
        SendPlacementCursor(slot, static_cast<uint16_t>(entry.id));
        return;
    }
    if (mode == 2) Build(slot, placer, houseNumber, entry);
}

void PlaceHouseStart(int32_t slot, int32_t houseNumber) { PlaceHouse(slot, houseNumber, 1); }

void PlaceHouseAtTarget(int32_t slot, int32_t houseNumber) { PlaceHouse(slot, houseNumber, 2); }

// A slot out of range gives -1, the same as a slot with no deed waiting.
int32_t PlacementDeed(int32_t slot) { return SlotInRange(slot) ? placementDeed[S(slot)] : -1; }
