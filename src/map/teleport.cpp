/*
 * Moves a character or applies item effects once its step has ended, and holds the static
 * teleporter table those moves use. LoadTeleporters fills the table keyed by source x, and
 * CheckTeleporters searches it for the character's tile. WalkOnItems picks an effect by item type
 * and hands the gate types to UseAdvancementObject, NpcTemplateGate or BodySkinGate. Those three
 * read a numbered script section line by line through the shared globals scriptToken and
 * scriptValue. Anything made halfway through a section therefore happens with the script closed,
 * and the reader is put back at the saved position before the next line is read.
 */
#include "map/teleport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/globalstate.h"
#include "net/SndPkg.h"
#include "server/orvalde.h"
#include "world/chars.h"
#include "world/colors.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/npctags.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

cTeleporterMap teleporters;

namespace {

// Caps each walk over items or teleporters, so a chain that never ends cannot hold up the server.
constexpr int32_t kVisitLimit = 66665;
constexpr int32_t kSectionLines = 66666;
// Inclusive height difference: an item 10 above or below the character still acts, one 11 away
// does not.
constexpr int32_t kWalkOnBand = 10;
constexpr uint16_t kGateEffect = 0x373A;
constexpr uint16_t kGateSound = 0x1E9;
constexpr uint8_t kLayerHair = 11;
constexpr uint8_t kLayerBeard = 16;
constexpr uint8_t kLayerPack = 21;
constexpr uint8_t kLayerBank = 29;

// Decides whether an unreadable file is fatal. It turns true only after a complete load, so failed
// first attempts keep counting as the first.
bool loadedOnce = false;

// Tests the token of the line read last, by exact case. The answer changes as soon as anything
// else writes scriptToken.
bool IsKey(const char* key) { return strcmp(scriptToken, key) == 0; }

// Colours, bodies and skins are 16-bit values.
uint16_t Hex(const char* text) { return static_cast<uint16_t>(ReadScriptHex(text)); }

// Works on the current scriptValue and may give a different number at each call, so a result
// needed twice has to be stored.
int32_t Number() { return RandomFromRange(scriptValue); }

void DrawPlayer(const cCharacter* ch) {
    if (worldHooks.drawGamePlayer != nullptr) worldHooks.drawGamePlayer(ch);
}

void GateEffects(const cCharacter* ch) {
    if (worldHooks.staticEffect != nullptr) worldHooks.staticEffect(ch, kGateEffect, 0, 15);
    if (worldHooks.soundEffect != nullptr) worldHooks.soundEffect(ch, kGateSound);
}

// The item the character wears on a layer, through its container table.
cWorldItem* WornOn(const cCharacter* ch, uint8_t layer) {
    // The cursor keeps the place in the container table between calls and has to start at 0 for a
    // new walk.
    int32_t cursor = 0;
    for (int32_t n = 0; n < kVisitLimit; ++n) {
        cWorldItem* item = NextItemInContainer(ch->serial, cursor);
        if (item == nullptr) return nullptr;
        if (item->layer == layer) return item;
    }
    return nullptr;
}

// Splits a teleporter line into its fields; the count of fields found.
int SplitFields(char* line, char* fields[6]) {
    int n = 0;
    // strtok writes terminators into the line, so the fields point into the caller's buffer and
    // last only until the next line is read. Runs of separators count as one: "100,,A" gives two
    // fields, not three. Anything after the sixth field is ignored.
    for (char* token = strtok(line, " ,\t\n\r"); token != nullptr && n < 6; token = strtok(nullptr, " ,\t\n\r"))
        fields[n++] = token;
    return n;
}

// Text that does not start with a number gives 0; the callers narrow the result to the width of
// the coordinate.
int32_t Decimal(const char* text) { return static_cast<int32_t>(strtol(text, nullptr, 10)); }

// Reads one line of at most kTeleportLineMax characters; the rest of a longer
// line is skipped. False at the end of the file.
bool ReadTeleportLine(FILE* f, char* line, size_t size, bool& cut) {
    cut = false;
    if (fgets(line, static_cast<int>(size), f) == nullptr) return false;
    // A last line without a newline also lacks '\n', but there fgets has reached the end of the
    // file, so feof keeps it from counting as cut. For a line that really is too long the
    // remainder is consumed, otherwise it would be parsed as a line of its own and shift the line
    // numbers in the log.
    if (strchr(line, '\n') == nullptr && !feof(f)) {
        cut = true;
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
    }
    return true;
}

}  // namespace

bool LoadTeleporters() {
    FILE* f = fopen("teleport.scp", "r");
    if (f == nullptr) {
        // A reload that fails must not take the working teleporters away, so only the first load
        // asks the server to stop.
        if (loadedOnce) {
            LOG('E', "teleport.scp cannot be read; the teleporters stay as they were\n");
            return false;
        }
        console.Write("ERROR: Teleport Data not found\n");
        keepRunning = 0;
        startupError = 1;
        return false;
    }
    // Lines are collected here first, so the live map stays complete until the whole file has been
    // read.
    cTeleporterMap fresh;
    // Room for 255 characters, the newline and the terminating zero.
    char line[kTeleportLineMax + 2];
    // Counts lines as they stand in the file, comments and blank ones included, so the warnings
    // point at the right place.
    for (int32_t number = 1; number <= kTeleportLinesMax; ++number) {
        bool cut = false;
        if (!ReadTeleportLine(f, line, sizeof line, cut)) break;
        if (cut) LOG('W', "teleport.scp: line %i is longer than %i characters and was cut\n", number, kTeleportLineMax);
        // A comment is recognised only by a semicolon in the very first column.
        if (line[0] == ';') continue;
        char* fields[6];
        const int n = SplitFields(line, fields);
        // Blank lines have no fields and pass without a warning.
        if (n == 0) continue;
        if (n < 6) {
            LOG('W', "teleport.scp: line %i has %i of the six fields; skipped\n", number, n);
            continue;
        }
        cTeleLocation t;
        // A source z starting with 'A' matches every height. Writing -128 as a number has the same
        // effect, since that is the value of kAnyZ.
        t.source = cCoord(static_cast<uint16_t>(Decimal(fields[0])), static_cast<uint16_t>(Decimal(fields[1])),
                          fields[2][0] == 'A' ? kAnyZ : static_cast<int8_t>(Decimal(fields[2])), 0);
        // The destination needs a real height: an 'A' here is read as the number 0.
        t.destination = cCoord(static_cast<uint16_t>(Decimal(fields[3])), static_cast<uint16_t>(Decimal(fields[4])),
                               static_cast<int8_t>(Decimal(fields[5])), 0);
        // The key comes from the narrowed x, the same form in which CheckTeleporters looks it up.
        fresh.emplace(static_cast<int32_t>(t.source.x), t);
    }
    fclose(f);
    teleporters = std::move(fresh);
    loadedOnce = true;
    return true;
}

void ResetTeleporters() {
    teleporters.clear();
    loadedOnce = false;
}

void CheckTeleporters(cCharacter* ch) {
    // Both ends of a teleporter are built with plane 0, so characters on other planes are left out
    // before the search.
    if (ch == nullptr || ch->pos.plane != 0) return;
    // The key narrows the search to one x column; y and z are compared entry by entry. If two
    // lines share a source tile, the one that comes first in the file wins.
    auto range = teleporters.equal_range(static_cast<int32_t>(ch->pos.x));
    int32_t visited = 0;
    for (auto it = range.first; it != range.second && visited < kVisitLimit; ++it, ++visited) {
        const cTeleLocation& t = it->second;
        if (t.source.y != ch->pos.y) continue;
        if (t.source.z != kAnyZ && t.source.z != ch->pos.z) continue;
        // The search ends with the move. Going on would compare the remaining entries with the new
        // position and could send the character further in the same step.
        ch->MoveToCoord(t.destination);
        return;
    }
}

void WalkOnItems(cCharacter* ch) {
    if (ch == nullptr) return;
    // A teleporter item moves the character; the rest still act on the spot
    // it stood on when the step ended.
    const cCoord at = ch->pos;
    // The iterator covers an area around the spot, so the loop still has to test for the exact
    // tile and plane.
    cAreaItemIterator area(at);
    int32_t visited = 0;
    for (cWorldItem* item = area.Next(); item != nullptr && visited < kVisitLimit; item = area.Next(), ++visited) {
        if (item->pos.x != at.x || item->pos.y != at.y || item->pos.plane != at.plane) continue;
        // Both heights are widened before subtracting. With the character at z 5, an item at -5
        // still acts and one at -6 does not.
        if (std::abs(static_cast<int32_t>(at.z) - static_cast<int32_t>(item->pos.z)) > kWalkOnBand) continue;
        switch (item->type) {
            case 60:
                // A sum of 0, as when none of the three was set, means the item has no destination
                // and the character stays.
                if (item->morex + item->morey + item->morez != 0) ch->MoveTo(item->morex, item->morey, item->morez, true);
                break;
            case 80:
            case 81:
                // A "more" value of 0 opens the object to every player; otherwise it must equal
                // the character's serial. NPCs are kept out here because UseAdvancementObject does
                // not test for them. Type 81 passes 1 and so allows repeated use.
                if (!ch->npc && (item->GetMore() == 0 || item->GetMore() == static_cast<uint32_t>(ch->serial)))
                    UseAdvancementObject(ch, item->morex, item->type == 81 ? 1 : 0);
                break;
            case 85:
                // Characters with the 0x04 bit in priv take no damage. The others lose the fixed
                // morex plus a roll between morey and morez: with morex 5 and a roll of 3,
                // DecreaseHp gets 8.
                if ((ch->priv & 0x04) == 0) ch->DecreaseHp(item->morex + RandomInt(item->morey, item->morez));
                break;
            case 82:
                NpcTemplateGate(ch, item->morex);
                break;
            case 84:
                BodySkinGate(ch, item->morex);
                break;
            case 86:
                // morez works as a percentage against a roll from 1 to 100, so 0 stays silent. The
                // sound number is put together from two bytes: morex 1 and morey 233 give 489,
                // which is 0x1E9.
                if (item->morez >= RandomInt(1, 100) && worldHooks.itemSoundEffect != nullptr)
                    worldHooks.itemSoundEffect(item, static_cast<uint16_t>(item->morex * 256 + item->morey));
                break;
            default:
                break;
        }
    }
}

namespace {

// An item made while a section is being read: the script is closed around
// the creation and the reader placed back afterwards.
cWorldItem* CreateAround(cScript* script, cWorldItem* (*make)(int32_t), int32_t number) {
    if (make == nullptr) return nullptr;
    // The position has to be taken as the file is closed, since ReopenAt needs it to continue with
    // the line after the current one.
    const long position = script->TellAndClose();
    cWorldItem* item = make(number);
    script->ReopenAt(position);
    // The creation may have left a token of its own in the shared buffer. A neutral word keeps any
    // later key test on this turn from matching it.
    CopyBounded(scriptToken, sizeof scriptToken, "DUMMY");
    return item;
}

// Finds a place for a newly made item: hair and beard go directly on the character, other items
// into the backpack, and without a backpack onto the ground.
void AdvancementItem(cCharacter* ch, cScript* script, int32_t number) {
    cWorldItem* item = CreateAround(script, worldHooks.createScriptItemLoose, number);
    if (item == nullptr) return;
    if (item->layer == kLayerHair || item->layer == kLayerBeard) {
        // The random 50 to 129 is a spot inside the container, not a map tile, so it only makes
        // sense together with the container serial set below.
        item->pos.x = static_cast<uint16_t>(RandomInt(50, 129));
        item->pos.y = static_cast<uint16_t>(RandomInt(50, 129));
        item->pos.z = 9;
        item->SetContSerial(ch->serial);
    } else if (cWorldItem* pack = WornOn(ch, kLayerPack)) {
        item->pos.x = static_cast<uint16_t>(RandomInt(50, 129));
        item->pos.y = static_cast<uint16_t>(RandomInt(50, 129));
        item->pos.z = 9;
        item->SetContSerial(pack->serial);
    } else {
        // Without a backpack the item lies at the character's feet rather
        // than somewhere near the map's corner.
        item->SetContSerial(-1);
        item->MoveToCoord(ch->pos);
    }
    // Refresh comes last, when position and container are both final.
    item->Refresh();
    DrawPlayer(ch);
}

}  // namespace

void UseAdvancementObject(cCharacter* ch, int32_t number, int32_t again) {
    if (ch == nullptr) return;
    // A nonzero advObj marks a character that has used an object; only the exact value 1 for
    // "again" gets past it.
    if (ch->advObj != 0 && again != 1) {
        SysMessage(ch->GetSocket(), "You have already used an advancement object with this character.");
        return;
    }
    GateEffects(ch);
    // Set before the section is read, so that an ADVOBJ line in it has the last word; "ADVOBJ 0",
    // for example, leaves the character free to use another object.
    ch->advObj = number;
    cScript* script = OpenNumberedSection(SLOT_ADVANCE, "ADVANCEMENT", number);
    if (script == nullptr) {
        LOG('W', "ADVANCEMENT OBJECT: Script section not found. Aborting.");
        // Without a section nothing was gained, so the mark is removed again, whatever it held
        // before the call.
        ch->advObj = 0;
        return;
    }
    for (int32_t lines = 0; lines < kSectionLines; ++lines) {
        // The section ends when reading fails or the token "EOF" turns up; the line limit stops
        // one that has neither.
        if (!script->ReadTokenValue() || IsKey("EOF")) break;
        if (IsKey("STR") || IsKey("STRENGTH")) {
            ch->SetBaseStrength(static_cast<int16_t>(Number()));
        } else if (IsKey("DEX") || IsKey("DEXTERITY")) {
            ch->SetBaseDexterity(static_cast<int16_t>(Number()));
        } else if (IsKey("INT") || IsKey("INTELLIGENCE")) {
            ch->SetBaseIntelligence(static_cast<int16_t>(Number()));
            ch->SetIntelligenceGain(0);
        } else if (IsKey("DYEHAIR") || IsKey("DYEBEARD")) {
            if (cWorldItem* hair = WornOn(ch, IsKey("DYEHAIR") ? kLayerHair : kLayerBeard))
                hair->SetColor(Hex(scriptValue));
        } else if (IsKey("KILLHAIR") || IsKey("KILLBEARD") || IsKey("KILLPACK")) {
            const uint8_t layer = IsKey("KILLHAIR") ? kLayerHair : IsKey("KILLBEARD") ? kLayerBeard : kLayerPack;
            // The backpack is looked up afresh by each ITEM line, so whether an item lands in it
            // depends on where KILLPACK stands in the section.
            if (cWorldItem* worn = WornOn(ch, layer)) itemManager->DeleteItem(worn);
        } else if (IsKey("ITEM")) {
            // The number is worked out before the script is closed, while scriptValue still
            // belongs to this line.
            AdvancementItem(ch, script, Number());
        } else if (IsKey("SKIN")) {
            // Both fields are written so that the skin shown and the one kept as true agree; POLY
            // does the same for the body.
            ch->skin = ch->trueSkin = Hex(scriptValue);
            DrawPlayer(ch);
        } else if (IsKey("POLY")) {
            const uint16_t body = Hex(scriptValue);
            ch->SetBody(body);
            ch->trueBody = body;
            DrawPlayer(ch);
        } else if (IsKey("ADVOBJ")) {
            ch->advObj = Number();
        } else if (IsKey("RACE")) {
            ch->race = Number();
        } else {
            // Keys not matched above go to the skill reader. A result other than 0 or 1 ends the
            // section early, but earlier changes stay and the script is still closed below.
            const int r = ReadNpcSkillTag(ch, script);
            if (r != 0 && r != 1) break;
        }
    }
    script->Close();
}

namespace {

// Builds the section name, such as "NPC 12" for 12, and names the custom NPC slot as a second
// place to look. A caller that gets a script has to close it.
cScript* OpenNpcSection(int32_t number) {
    cScript* npc = scriptSlots[SLOT_NPC];
    if (npc == nullptr) return nullptr;
    char name[64];
    snprintf(name, sizeof name, "NPC %i", number);
    return npc->FindSectionOrCustom(name, SLOT_CUSTOM_NPC);
}

// Everything worn but hair, beard, backpack and bank box goes into the
// backpack; hair and beard go. False when no backpack can be had.
bool UndressForTemplate(cCharacter* ch, cScript*& script) {
    // The items are gathered first because the loop below deletes and moves them, which would
    // change the container table under the cursor.
    std::vector<cWorldItem*> worn;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kVisitLimit; ++n) {
        cWorldItem* item = NextItemInContainer(ch->serial, cursor);
        if (item == nullptr) break;
        worn.push_back(item);
    }
    cWorldItem* pack = nullptr;
    for (cWorldItem* item : worn) {
        if (item->layer == kLayerHair || item->layer == kLayerBeard) {
            itemManager->DeleteItem(item);
            continue;
        }
        if (item->layer == kLayerPack || item->layer == kLayerBank) continue;
        // Looked up only when the first garment needs it, so a character wearing nothing else is
        // never given a backpack.
        if (pack == nullptr) pack = WornOn(ch, kLayerPack);
        if (pack == nullptr) {
            if (worldHooks.createBackpack == nullptr) return false;
            // No line of the section has been read yet, so unlike in CreateAround there is no
            // token to neutralise.
            const long position = script->TellAndClose();
            pack = worldHooks.createBackpack(ch);
            script->ReopenAt(position);
            // Tested only after the script is open again, because the caller closes it on failure.
            // No garment has been moved by then, though hair or beard may already be gone.
            if (pack == nullptr) return false;
        }
        item->pos.x = static_cast<uint16_t>(RandomInt(50, 130));
        item->pos.y = static_cast<uint16_t>(RandomInt(50, 130));
        item->pos.z = 9;
        // Layer 0 means no longer worn. The item is taken out of view while it still hangs on the
        // character, and only then given to the backpack.
        item->layer = 0;
        if (worldHooks.removeItemFromView != nullptr) worldHooks.removeItemFromView(item, true);
        item->SetContSerial(pack->serial);
        item->Refresh();
    }
    return true;
}

// The keys of an NPC template for a player; false stops the gate.
bool TemplateKey(cCharacter* ch, cScript* script, int32_t number, cNpcScriptContext& context,
                 cWorldItem*& current) {
    {
        // The common reader goes first: "done" ends the line, "not mine" passes it on to the tests
        // below, and any other result stops the gate.
        const int r = ReadNpcCommonTag(ch);
        if (r == kNpcTagDone) return true;
        if (r != kNpcTagNotMine) return false;
    }
    // The pack reader counts every other token as its own (it is last in
    // an NPC's creation), so it only gets the pack keys here.
    if (scriptToken[0] == 'G' || scriptToken[0] == 'P' || IsKey("VALUE")) {
        const int r = ReadNpcPackTag(ch, script, number, context);
        if (r == 1) return true;
        if (r != 0) return false;
    }
    if (IsKey("NAMELIST")) {
        char list[512];
        // Copied because choosing a name may overwrite scriptValue while the list is still needed.
        CopyBounded(list, sizeof list, scriptValue);
        const long position = script->TellAndClose();
        SetRandomName(ch, list);
        script->ReopenAt(position);
        CopyBounded(scriptToken, sizeof scriptToken, "DUMMY");
    } else if (IsKey("ID")) {
        const uint16_t body = Hex(scriptValue);
        ch->SetBody(body);
        ch->trueBody = body;
    } else if (IsKey("SKIN")) {
        ch->skin = ch->trueSkin = Hex(scriptValue);
    } else if (IsKey("ITEM")) {
        // Stored because the creation can overwrite scriptValue, and the warning below has to name
        // the same item.
        const int32_t itemNumber = Number();
        if (worldHooks.createScriptItemOn != nullptr) {
            const long position = script->TellAndClose();
            // Remembered for the COLOR and COLORLIST lines that follow. A failed creation leaves
            // null, so those lines do nothing instead of dyeing the previous item.
            current = worldHooks.createScriptItemOn(ch, itemNumber);
            script->ReopenAt(position);
            CopyBounded(scriptToken, sizeof scriptToken, "DUMMY");
            // An item with layer 0 has no place to be worn; it is reported but kept.
            if (current != nullptr && current->layer == 0) {
                char text[128];
                snprintf(text, sizeof text, "Warning: Bad NPC Script %d with problem item %d executed!\n", number,
                         itemNumber);
                console.Write(text);
            }
        }
    } else if (IsKey("COLOR")) {
        if (current != nullptr) current->SetColor(Hex(scriptValue));
    } else if (IsKey("COLORLIST")) {
        if (current != nullptr) current->SetColor(static_cast<uint16_t>(RandomColor(scriptValue)));
    } else if (IsKey("STR") || IsKey("STRENGTH")) {
        ch->SetBaseStrength(static_cast<int16_t>(Number()));
        // Filled after the new strength is set, so the hit points follow the new value; stamina
        // and mana keep the same order.
        ch->SetFullHp();
    } else if (IsKey("DEX") || IsKey("DEXTERITY")) {
        ch->SetBaseDexterity(static_cast<int16_t>(Number()));
        ch->SetFullStamina();
    } else if (IsKey("INT") || IsKey("INTELLIGENCE")) {
        ch->SetBaseIntelligence(static_cast<int16_t>(Number()));
        ch->SetIntelligenceGain(0);
        ch->mana = ch->GetIntelligence();
    } else if (IsKey("DAMAGE") || IsKey("ATT")) {
        int a = 0, b = 0;
        const int n = sscanf(scriptValue, "%i %i", &a, &b);
        if (n >= 1) {
            ch->loDamage = a;
            // "3 8" gives the range 3 to 8, while "5" and "5 0" both give 5 to 5. Without a
            // readable first number the old damage stays.
            ch->hiDamage = (n == 2 && b != 0) ? b : a;
        }
    } else if (IsKey("DEF")) {
        ch->def = Number();
    } else if (IsKey("SKILL")) {
        int i = -1, v = 0;
        // Both numbers are required and the index must lie within the skill table, otherwise the
        // line has no effect.
        if (sscanf(scriptValue, "%i %i", &i, &v) == 2 && i >= 0 && i < kSkillSlots)
            ch->baseSkill[i] = static_cast<uint16_t>(v);
    } else {
        const int r = ReadNpcSkillTag(ch, script);
        if (r != 0 && r != 1) return false;
    }
    return true;
}

}  // namespace

void NpcTemplateGate(cCharacter* ch, int32_t number) {
    if (ch == nullptr || ch->npc) return;
    cScript* script = OpenNpcSection(number);
    if (script == nullptr) return;
    // The old title goes before the template is read, and stays gone even if the gate stops early.
    ch->title[0] = 0;
    if (!UndressForTemplate(ch, script)) {
        script->Close();
        return;
    }
    cWorldItem* current = nullptr;
    cNpcScriptContext context;
    for (int32_t lines = 0; lines < kSectionLines; ++lines) {
        if (!script->ReadTokenValue() || IsKey("EOF")) break;
        // A stop here leaves the changes made so far in place but skips the skill update, the
        // redraw and the effects.
        if (!TemplateKey(ch, script, number, context, current)) {
            script->Close();
            return;
        }
    }
    script->Close();
    if (worldHooks.updateSkillLevel != nullptr) {
        const int32_t skills = srvParms.AOSMODE ? 52 : 49;
        // SKILL lines write the base values directly, so the levels are recomputed once the whole
        // template has been applied.
        for (int32_t s = 0; s < skills; ++s) worldHooks.updateSkillLevel(ch, s);
    }
    DrawPlayer(ch);
    GateEffects(ch);
}

void BodySkinGate(cCharacter* ch, int32_t number) {
    if (ch == nullptr || ch->npc) return;
    cScript* script = OpenNpcSection(number);
    if (script == nullptr) return;
    for (int32_t lines = 0; lines < kSectionLines; ++lines) {
        if (!script->ReadTokenValue() || IsKey("EOF")) break;
        // Reads the same sections as NpcTemplateGate but passes over all other keys, so clothes,
        // stats and skills stay as they are.
        if (IsKey("ID")) {
            const uint16_t body = Hex(scriptValue);
            ch->SetBody(body);
            ch->trueBody = body;
        } else if (IsKey("SKIN")) {
            ch->skin = ch->trueSkin = Hex(scriptValue);
        }
    }
    script->Close();
    DrawPlayer(ch);
    GateEffects(ch);
}

int32_t FixedFloorHeight(int32_t slot) {
    // The slot is checked before it is used as an index. The result -1 stands both for a bad slot
    // or character and for a place without a fixed floor.
    if (slot < 0 || static_cast<uint32_t>(slot) >= kSlotCount) return -1;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    const cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return -1;
    }
    const int32_t x = ch->pos.x, y = ch->pos.y;
    // The bounds are inclusive and only x and y count: (1398, 1625) gives 28 and (1510, 1455)
    // gives 15, while (1401, 1625) falls through to -1.
    if (x >= 1397 && x <= 1400 && y >= 1622 && y <= 1630) return 28;
    if (x >= 1510 && x <= 1537 && y >= 1455 && y <= 1456) return 15;
    return -1;
}
