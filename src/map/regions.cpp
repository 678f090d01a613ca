/*
 * Reads the region script into tables and answers which region a point lies in. LoadRegions fills
 * a private set of tables, section by section through ReadRegion and RegionKey, then the logout
 * areas, and puts the set in place of the live tables only when all of it was read. FindRegion and
 * InInstaLogoutArea search the live rectangles, and CheckRegionChange uses the result to update a
 * character and tell its player. The parsing helpers share the script reader's current key and
 * value, so each line must be used up before the next is read. Arena exits and the jail cells are
 * handled here too.
 */
#include "map/regions.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "core/worldtables.h"
#include "net/client.h"
#include "world/chars.h"
#include "world/mapregions.h"
#include "world/worldhooks.h"

CArray<cLocationRect, kMaxLocations> location("location");
int32_t locationCount = 0;
CArray<cLogoutRect, kMaxLogouts> logoutRects("logout");
int32_t logoutCount = 0;
std::vector<cRegionSpawnRef> regionSpawns;

namespace {

constexpr int kMaxSectionLines = 66666;
constexpr int kGuardSlots = 10;

// Everything one load produces; the live tables are replaced by it only
// when the whole file could be read.
struct cRegionTables {
    // The arrays leave their elements uninitialised; a load starts from zeros
    // as the program does.
    cRegionTables() {
        Clear(regions);
        Clear(locations);
        Clear(logouts);
        Clear(escorts);
    }
    template <typename T, uint32_t N>
    static void Clear(CArray<T, N>& array) {
        for (uint32_t i = 0; i < N; ++i) array[i] = T{};
    }
    CArray<cRegion, 256> regions{"region"};
    CArray<cLocationRect, kMaxLocations> locations{"location"};
    int32_t locationCount = 0;
    CArray<cLogoutRect, kMaxLogouts> logouts{"logout"};
    int32_t logoutCount = 0;
    CArray<int32_t, 256> escorts{"validEscortRegion"};
    int32_t escortCount = 0;
    std::vector<cRegionSpawnRef> spawns;
};

void SendColored(int32_t slot, const char* text) {
    if (worldHooks.sysMessageColored != nullptr) worldHooks.sysMessageColored(slot, kRegionMessageColour, text);
}

bool IsKey(const char* key) { return strcmp(scriptToken, key) == 0; }

// A number as "%i" reads it (0x hex, leading-0 octal); 0 when there is none.
int32_t CNumber(const char* text) {
    char* end = nullptr;
    long v = strtol(text, &end, 0);
    return end == text ? 0 : static_cast<int32_t>(v);
}

// "x y z" split at runs of blanks.
void ReadArenaExit(cRegion& r, const char* value) {
    // Parts missing from the text stay 0, so a value with two numbers gives z 0.
    int32_t parts[3] = {0, 0, 0};
    const char* p = value;
    for (int n = 0; n < 3; ++n) {
        while (*p == ' ') ++p;
        if (*p == 0) break;
        parts[n] = CNumber(p);
        while (*p != 0 && *p != ' ') ++p;
    }
    r.arenaExit.x = static_cast<uint16_t>(parts[0]);
    r.arenaExit.y = static_cast<uint16_t>(parts[1]);
    r.arenaExit.z = static_cast<int8_t>(parts[2]);
}

// Whether the script's file is open for reading (a held script always is).
bool ScriptReadable(cScript* script) { return script->InMemory() || currentScriptFile != nullptr; }

// State carried from key to key and from region to region.
struct cParse {
    cRegionTables& t;
    // The good that BUYABLE, SELLABLE and RANDOMVALUE apply to, or -1 while there is none. NAME
    // clears it, so a section without NAME starts with the good of the section read before it.
    int32_t good = -1;
};

// Writes into the rectangle being assembled; it counts once Y2 completes it.
void RectKey(CArray<cLocationRect, kMaxLocations>& rects, int32_t& count, int32_t value, uint8_t number) {
    // All four keys write to the slot at count, and only Y2 moves the count on, so Y2 must come
    // last. With count 4, X1, Y1 and X2 fill slot 4, then Y2 completes it and count becomes 5. A
    // coordinate that is left out stays 0, and the rectangle belongs to the section that holds its
    // Y2.
    cLocationRect& r = rects[static_cast<uint32_t>(count)];
    if (IsKey("X1")) r.x1 = value;
    else if (IsKey("Y1")) r.y1 = value;
    else if (IsKey("X2")) r.x2 = value;
    else {
        r.y2 = value;
        r.region = number;
        // A rectangle beyond the table was reported by the access and is dropped.
        if (static_cast<uint32_t>(count) < kMaxLocations) ++count;
    }
}

// Applies the current key and value to region r or to the tables shared by all regions in p.
// guards and lightSeen last for one section only. A key that matches no branch is ignored.
void RegionKey(cParse& p, cRegion& r, int i, int& guards, bool& lightSeen) {
    const int32_t n = DecimalToInt(scriptValue);
    if (IsKey("GUARDNUM")) {
        if (guards < kGuardSlots)
            r.guardNpcs[guards++] = n;
        else
            ConsolePrintf(console, "ERROR: Region %i has more than 10 'GUARDNUM', The ones after 10 will not be used\n", i);
    } else if (IsKey("NAME")) {
        CopyBounded(r.name, sizeof r.name, scriptValue);
        p.good = -1;
    } else if (IsKey("ESCORTS")) {
        if (n == 1) {
            // The 257th destination is reported by the table and dropped.
            p.t.escorts[static_cast<uint32_t>(p.t.escortCount)] = i;
            if (p.t.escortCount < 256) ++p.t.escortCount;
        }
    } else if (IsKey("GUARDOWNER")) {
        CopyBounded(r.guardOwner, sizeof r.guardOwner, scriptValue);
    } else if (IsKey("MIDILIST")) {
        r.musicList = n;
    } else if (IsKey("GUARDED")) {
        // A value of 0 does not clear the bit; it leaves the flag as it was.
        if (n != 0) r.flags |= 0x01;
    } else if (IsKey("MAGICDAMAGE")) {
        if (n != 0) r.flags |= 0x40;
    } else if (IsKey("RUNEBOOK")) {
        if (n != 0) r.flags2 |= 0x01;
    } else if (IsKey("SPELLALLOWED")) {
        // The remainder keeps the index within the 256 entries: 300 sets entry 44 and -1 sets
        // entry 255.
        r.spellsAllowed[static_cast<uint32_t>(n) % 256] = 1;
    } else if (IsKey("ALLSPELLSALLOWED")) {
        for (int s = 0; s < 256; ++s) r.spellsAllowed[s] = 1;
    } else if (IsKey("ALLREGULARSPELLSALLOWED")) {
        for (int s = 1; s <= 64; ++s) r.SetSpellAllowed(s, 1);
    } else if (IsKey("ALLNECROSPELLSALLOWED")) {
        for (int s = 101; s <= 116; ++s) r.SetSpellAllowed(s, 1);
    } else if (IsKey("ALLPALADINSPELLSALLOWED")) {
        for (int s = 201; s <= 210; ++s) r.SetSpellAllowed(s, 1);
    } else if (IsKey("ARENA")) {
        r.arena = 1;
    } else if (IsKey("ARENAEXIT")) {
        ReadArenaExit(r, scriptValue);
    } else if (IsKey("GOOD")) {
        if (n < 0 || n > 255) {
            // The goods tables hold 256 entries; what follows has no good.
            LOG('W', "regions.scp: region %i names GOOD %i, outside 0..255; skipped", i, n);
            // With the good cleared, the price keys that follow report an error instead of
            // changing the previous good.
            p.good = -1;
        } else {
            p.good = n;
        }
    } else if (IsKey("BUYABLE")) {
        if (p.good >= 0)
            r.buyValue[p.good] = n;
        else
            ConsolePrintf(console, "ERROR in regions.scp. You must write BUYABLE after GOOD <num>!\n");
    } else if (IsKey("SELLABLE")) {
        if (p.good >= 0)
            r.sellValue[p.good] = n;
        else
            ConsolePrintf(console, "ERROR in regions.scp. You must write SELLABLE after GOOD <num>!\n");
    } else if (IsKey("RANDOMVALUE")) {
        if (p.good >= 0) {
            GetWord(scriptValue, 0);
            // Converted at once, because the next GetWord call puts its result into the same
            // scriptWord.
            const int32_t a = DecimalToInt(scriptWord);
            GetWord(scriptValue, 1);
            const int32_t b = DecimalToInt(scriptWord);
            r.randomValueLow[p.good] = a;
            r.randomValueHigh[p.good] = b;
            // A reversed pair is reported and both ends become 0: 10 and 5 store 0 and 0, while
            // equal values are kept.
            if (b < a) {
                ConsolePrintf(console,
                              "ERROR in regions.scp. You must write RANDOMVALUE NUM2[%i] grater than NUM1[%i].\n", b, a);
                r.randomValueLow[p.good] = r.randomValueHigh[p.good] = 0;
            }
        } else {
            ConsolePrintf(console, "ERROR in regions.scp. You must write RANDOMVALUE after GOOD <num>!\n");
        }
    } else if (IsKey("X1") || IsKey("Y1") || IsKey("X2") || IsKey("Y2")) {
        RectKey(p.t.locations, p.t.locationCount, n, static_cast<uint8_t>(i));
    } else if (IsKey("SPAWN")) {
        if (p.t.locationCount == 0) {
            LOG('W', "regions.scp: region %i pulls in spawn %s before any rectangle; skipped", i, scriptValue);
        } else {
            // This is the last completed rectangle, since the count moves on only at Y2, so a
            // SPAWN line goes after the Y2 of its area. The count runs on through all sections, so
            // the rectangle can also be one of a region read earlier.
            const cLocationRect& last = p.t.locations[static_cast<uint32_t>(p.t.locationCount - 1)];
            p.t.spawns.push_back({static_cast<uint8_t>(i), scriptValue, last.x1, last.y1, last.x2, last.y2});
        }
    } else if (IsKey("REGIONBRIGHTLEVEL")) {
        r.brightLightLevel = n;
        lightSeen = true;
    } else if (IsKey("REGIONDARKLEVEL")) {
        r.darkLightLevel = n;
        lightSeen = true;
    } else if (IsKey("REGIONFIXEDLEVEL")) {
        r.fixedLightLevel = n;
        lightSeen = true;
    } else if (IsKey("REGIONDUNGEONLIGHTLEVEL")) {
        r.dungeonLightLevel = n;
        lightSeen = true;
    } else if (IsKey("DUNGEON")) {
        r.dungeon = static_cast<uint8_t>(n);
    }
}

// One region's section; false when the script could not be read at all.
bool ReadRegion(cScript* script, cParse& p, int i) {
    cRegion& r = p.t.regions[static_cast<uint32_t>(i)];
    // Done before the section is looked up, so a region number without a section ends in its reset
    // state and still counts as read.
    r.Reset();
    script->Open();
    if (!ScriptReadable(script)) {
        script->Close();
        return false;
    }
    if (!script->FindNumberedSection("REGION", i)) {
        script->Close();
        return true;
    }
    int guards = 0;
    bool lightSeen = false;
    for (int lines = 0; lines < kMaxSectionLines; ++lines) {
        if (!script->ReadTokenValue() || IsKey("EOF")) break;
        RegionKey(p, r, i, guards, lightSeen);
    }
    script->Close();
    // A level of -2 counts as not given. lightSeen keeps regions that name no light key at all out
    // of the warning.
    if (lightSeen && (r.dungeonLightLevel == -2 || r.brightLightLevel == -2 || r.darkLightLevel == -2 ||
                      r.fixedLightLevel == -2))
        LOG('W', "Not All region light values set for region:%s, global values will be used", r.name);
    return true;
}

// Collects the INSTALOG rectangles by the same rule as RectKey: Y2 completes one and moves the
// count on. Without that section the result is true and there are no rectangles; false means only
// that the file could not be read.
bool ReadInstaLogout(cScript* script, cRegionTables& t) {
    script->Open();
    if (!ScriptReadable(script)) {
        script->Close();
        return false;
    }
    if (script->FindSection("INSTALOG")) {
        for (int lines = 0; lines < kMaxSectionLines; ++lines) {
            if (!script->ReadTokenValue() || IsKey("EOF")) break;
            if (!IsKey("X1") && !IsKey("Y1") && !IsKey("X2") && !IsKey("Y2")) continue;
            const int32_t n = DecimalToInt(scriptValue);
            cLogoutRect& r = t.logouts[static_cast<uint32_t>(t.logoutCount)];
            if (IsKey("X1")) r.x1 = n;
            else if (IsKey("Y1")) r.y1 = n;
            else if (IsKey("X2")) r.x2 = n;
            else {
                r.y2 = n;
                if (static_cast<uint32_t>(t.logoutCount) < kMaxLogouts) ++t.logoutCount;
            }
        }
    }
    script->Close();
    return true;
}

}  // namespace

// Returns false with the live tables untouched when the script is absent or cannot be read. After
// a successful load characters keep the region number they had until CheckRegionChange next looks
// at them.
bool LoadRegions() {
    cScript* script = scriptSlots[SLOT_REGIONS];
    if (script == nullptr) {
        LOG('E', "regions.scp is not loaded; the regions stay as they were");
        return false;
    }
    auto fresh = std::make_unique<cRegionTables>();
    cParse parse{*fresh};
    // Sections are read by number, whatever their order in the file, so the rectangles of lower
    // regions come first in the table. Since FindRegion takes the first match, the lower number
    // wins where regions overlap.
    for (int i = 0; i < 256; ++i) {
        if (!ReadRegion(script, parse, i)) {
            LOG('E', "regions.scp cannot be read; the regions stay as they were");
            return false;
        }
    }
    if (!ReadInstaLogout(script, *fresh)) {
        LOG('E', "regions.scp cannot be read; the regions stay as they were");
        return false;
    }
    // Tables and counts are replaced together, because the searches take the counts as the end of
    // the filled entries.
    region = fresh->regions;
    location = fresh->locations;
    locationCount = fresh->locationCount;
    logoutRects = fresh->logouts;
    logoutCount = fresh->logoutCount;
    validEscortRegion = fresh->escorts;
    escortRegionCount = fresh->escortCount;
    regionSpawns = std::move(fresh->spawns);
    return true;
}

// Returns the region of the first rectangle that holds the point, edges included, or kNoRegion.
// Where rectangles of regions 3 and 7 overlap, the answer is 3. The corners must be in rising
// order: a rectangle with x1 200 and x2 100 holds no point.
uint8_t FindRegion(int32_t x, int32_t y) {
    for (int32_t i = 0; i < locationCount; ++i) {
        const cLocationRect& r = location[static_cast<uint32_t>(i)];
        if (r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2) return r.region;
    }
    return kNoRegion;
}

// Uses the same inclusive test as FindRegion, but one hit is enough, so the order of the
// rectangles does not matter. Height and plane are not looked at.
bool InInstaLogoutArea(const cCoord& where) {
    const int32_t x = where.x, y = where.y;
    for (int32_t i = 0; i < logoutCount; ++i) {
        const cLogoutRect& r = logoutRects[static_cast<uint32_t>(i)];
        if (r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2) return true;
    }
    return false;
}

// Compares the region at the character's position with the one stored in it, so it has to run
// after the position has changed. Without a socket only the stored number is updated; with one,
// the player also gets the texts, music and light. Regions with an empty name are not announced.
void CheckRegionChange(cCharacter* character) {
    if (character == nullptr) return;
    const uint8_t next = FindRegion(character->pos.x, character->pos.y);
    if (next == character->region) return;
    const int32_t slot = character->GetSocket();
    if (slot >= 0) {
        const cRegion& left = region[character->region];
        // The index is a uint8_t and the table has 256 entries, so kNoRegion finds an entry here
        // as well.
        const cRegion& entered = region[next];
        char text[160];
        if (left.name[0] != 0) {
            snprintf(text, sizeof text, "You have left %s.", left.name);
            SendColored(slot, text);
        }
        if (entered.name[0] != 0) {
            snprintf(text, sizeof text, "You have entered %s.", entered.name);
            SendColored(slot, text);
        }
        // A guard text is due when protection starts or ends, or when both regions are guarded but
        // by different owners. Passing between two guarded regions of the same owner sends
        // nothing, and so does passing between two unguarded ones.
        if (left.Guarded() != entered.Guarded() ||
            (entered.Guarded() && strcmp(entered.guardOwner, left.guardOwner) != 0)) {
            if (entered.Guarded()) {
                if (entered.guardOwner[0] != 0)
                    snprintf(text, sizeof text, "You are now under the protection of %s guards.", entered.guardOwner);
                else
                    snprintf(text, sizeof text, "You are now under the protection of the guards.");
            } else if (left.guardOwner[0] != 0) {
                snprintf(text, sizeof text, "You are no longer under the protection of %s guards.", left.guardOwner);
            } else {
                snprintf(text, sizeof text, "You are no longer under the protection of the guards.");
            }
            SendColored(slot, text);
        }
    }
    // Stored after the texts, which still need the old region, and before the hooks, which are
    // given only the slot and must find the new region on the character.
    character->region = next;
    if (slot >= 0) {
        if (worldHooks.playRegionMusic != nullptr) worldHooks.playRegionMusic(slot);
        if (worldHooks.sendLightLevel != nullptr) worldHooks.sendLightLevel(slot);
    }
}

// Sets mana, hit points and stamina to intelligence, strength and dexterity, then moves the
// character to arenaExit. The visual effect is started twice, once before the move and once after
// it, so it belongs to both places.
void cRegion::ArenaExit(cCharacter* character) const {
    if (character == nullptr) return;
    character->mana = character->GetIntelligence();
    character->SetHp(character->GetStrength());
    character->SetStamina(character->GetDexterity());
    if (worldHooks.staticEffect != nullptr) worldHooks.staticEffect(character, 0x375A, 9, 30);
    if (worldHooks.soundEffect != nullptr) worldHooks.soundEffect(character, 0x1EE);
    if (worldHooks.moveCharToCoord != nullptr) {
        worldHooks.moveCharToCoord(character, arenaExit);
    } else {
        // Filed at its new place as a position change does: x and y at least 1.
        if (mapRegions != nullptr) mapRegions->RemoveChar(character);
        // The signed cast makes 0 and values from 32768 up fail the test below: 40000 turns
        // negative, so 1 is used instead.
        const int16_t x = static_cast<int16_t>(arenaExit.x), y = static_cast<int16_t>(arenaExit.y);
        character->pos.x = static_cast<uint16_t>(x > 0 ? x : 1);
        character->pos.y = static_cast<uint16_t>(y > 0 ? y : 1);
        character->pos.z = character->dispZ = arenaExit.z;
        // RemoveChar ran before the position changed and this runs after it, so each call works
        // with the position it has to file under.
        if (mapRegions != nullptr) mapRegions->AddChar(character);
    }
    if (worldHooks.staticEffect != nullptr) worldHooks.staticEffect(character, 0x375A, 9, 30);
}

void InitJails() {
    // Cells are numbered from 1, so entry 0 is left alone. Each run marks the cells free and drops
    // the former positions, so prisoners must be entered after this call, not before.
    for (uint32_t i = 1; i <= kJailCells; ++i) {
        cJailCell& cell = jails[i];
        cell.formerPosition = cCoord();
        cell.cell = cCoord(kJailCellPlaces[i].x, kJailCellPlaces[i].y, 0, 0);
        cell.occupied = 0;
    }
}
