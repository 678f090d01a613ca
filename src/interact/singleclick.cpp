/*
 * Answers a click on a character or an item with the labels shown over it. singleclick finds the
 * object by its serial, lets staff through and tests other viewers against ClientSees or
 * ClientSeesItem, then passes a character to the titles object and an item to ItemClick. ItemClick
 * sends some labels at once and builds the main name line in steps, each helper taking the line so
 * far and returning the new one. Viewers with the serial privilege and goods on a player vendor
 * get a shorter answer and leave early.
 */
#include "interact/singleclick.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "interact/potions.h"
#include "magic/spellmanager.h"
#include "net/SndPkg.h"
#include "server/range.h"
#include "skills/skilllevel.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/titles.h"
#include "world/weight.h"

namespace {

constexpr uint16_t kLabelColour = 1153;
constexpr int32_t kLastCharSerial = 0x3FFFFFFF;
constexpr int16_t kOwnerDepth = 50;
constexpr size_t kNameLineMax = 100;
constexpr int32_t kChainLimit = 50;

// Character serials run from 1 to 0x3FFFFFFF; items start right above, at 0x40000000.
bool IsCharSerial(int32_t serial) { return serial >= 1 && serial <= kLastCharSerial; }

// A stabled animal is seen by nobody, and a hidden character only by itself.
bool ClientSees(const cCharacter* viewer, const cCharacter* other) {
    if (!CharsInVisualRange(viewer, other)) return false;
    if (other->stableMaster > 0) return false;
    return other->hidden == 0 || other == viewer;
}

// The item lies where the client was told of it: on the ground in sight, or
// with a carrier in sight, never in another's bank box.
bool ClientSeesItem(int32_t slot, const cCharacter* viewer, cWorldItem* item) {
    cWorldItem* at = item;
    // Climbs from the item through its containers until it meets the ground or a character. The
    // limit ends a chain that loops or is nested too deep, and the item then counts as unseen.
    for (int32_t n = 0; n < kChainLimit; ++n) {
        const int32_t cont = at->contSerial;
        if (cont == -1) return ItemVisibleToSocket(slot, at);
        if (IsCharSerial(cont)) {
            const cCharacter* carrier = FindCharBySerial(cont);
            if (carrier == nullptr) return false;
            // Here the container at the carrier's own level is tested, type 1 with morex 1 being
            // the bank box. The first condition leaves out a click on the box itself, so just its
            // contents are withheld.
            if (at != item && at->type == 1 && at->morex == 1 && carrier != viewer) return false;
            return ClientSees(viewer, carrier);
        }
        cWorldItem* outer = FindItemBySerial(cont);
        if (outer == nullptr) return false;
        at = outer;
    }
    return false;
}

void Label(int32_t slot, const cWorldItem* item, const char* text, uint16_t colour) {
    ItemMessage(slot, item, text, colour);
}

bool Made(const cWorldItem* item) { return item->creator[0] != 0 && item->madeWithSkill > 0; }

std::string MadeBy(const std::string& what, const cWorldItem* item) {
    // madeWithSkill is stored one higher than the skill's index so that 0 can mean no maker's
    // skill; Made must hold before this is called.
    const char* word = cSkills::GetMadeWord(item->madeWithSkill - 1);
    char text[512];
    snprintf(text, sizeof text, "%s %s by %s", what.c_str(), word != nullptr ? word : "", item->creator);
    return text;
}

bool OnPlayerVendor(cWorldItem* item) {
    if (item->contSerial < 0x40000000) return false;
    const cCharacter* owner = GetPackOwner(item, kOwnerDepth);
    return owner != nullptr && owner->IsPlayerVendor();
}

std::string ChargesLine(const std::string& line, const cWorldItem* item) {
    // An item whose name2 differs from its name gets no charge count. Otherwise 1 gives "1
    // charge", and 0 or 5 give "charges".
    if (strcmp(item->name2, item->name) != 0) return line;
    int32_t charges = 0;
    if (item->type == 15) charges = item->morez;
    else if (item->type == 181 || item->type == 404) charges = item->morex;
    else return line;
    char text[512];
    snprintf(text, sizeof text, "%s %i charge%s", line.c_str(), charges, charges == 1 ? "" : "s");
    return text;
}

std::string KegLine(const cWorldItem* keg, const cCharacter* viewer) {
    cKegWords words;
    GenPotionKegMessaged(keg, viewer, &words);
    if (words.empty) return "An empty keg";
    char text[256];
    snprintf(text, sizeof text, words.potion ? "A %s keg of %s potion" : "A %s keg of %s liquid", words.fill,
             words.name);
    return text;
}

void ItemClick(int32_t slot, const cCharacter* viewer, cWorldItem* item) {
    const std::string name = item->GetNameString();
    if (item->type == 9) {
        const int32_t spells = cSpellManager::CountBookSpells(item);
        char text[64];
        snprintf(text, sizeof text, "[%i spells]", spells);
        Label(slot, item, text, kLabelColour);
    } else if (item->type == 405) {
        char text[64];
        snprintf(text, sizeof text, "value: %i", item->morex);
        Label(slot, item, text, kLabelColour);
    }
    // Viewers with this privilege bit get the name and the hexadecimal serial instead of the lines
    // below, for instance "arrow [40000010]: 5" for a pile of five.
    if (viewer != nullptr && (viewer->priv & 0x08) != 0) {
        char text[512];
        if (item->amount >= 2)
            snprintf(text, sizeof text, "%s [%x]: %i", name.c_str(), static_cast<uint32_t>(item->serial), item->amount);
        else
            snprintf(text, sizeof text, "%s [%x]", name.c_str(), static_cast<uint32_t>(item->serial));
        Label(slot, item, text, 0);
        return;
    }
    if (OnPlayerVendor(item)) {
        std::string what = item->desc;
        if (Made(item)) what = MadeBy(what, item);
        char text[640];
        snprintf(text, sizeof text, "%s at %igp", what.c_str(), item->value);
        Label(slot, item, text, 0);
        return;
    }
    std::string line;
    if (item->pileable && item->amount != 1) {
        // The plural is made by adding an s unless the name already ends in one: 20 of "arrow"
        // reads "arrows : 20", 20 of "logs" reads "logs : 20".
        const bool plural = !name.empty() && name.back() == 's';
        char text[512];
        snprintf(text, sizeof text, plural ? "%s : %i" : "%ss : %i", name.c_str(), item->amount);
        line = text;
    } else {
        line = name.substr(0, kNameLineMax);
    }
    // The order matters: maker first, charges after it, and a keg then replaces the whole line, so
    // neither addition shows on a keg.
    if (Made(item)) line = MadeBy(line, item);
    line = ChargesLine(line, item);
    if (item->type == 327 || item->type == 372) line = KegLine(item, viewer);
    if (item->corpse == 1) {
        switch (item->more2) {
        case 1: Label(slot, item, "[Innocent]", 90); break;
        case 2: Label(slot, item, "[Criminal]", 946); break;
        case 3: Label(slot, item, "[Murderer]", 38); break;
        default: break;
        }
    }
    // Bit 0x04 of movable marks a locked-down item; types 12 and 203 are left without the label.
    if ((item->movable & 0x04) != 0 && item->type != 12 && item->type != 203)
        Label(slot, item, item->secureIt == 1 ? "[locked down & secure]" : "[locked down]", kLabelColour);
    Label(slot, item, line.c_str(), 0);
    if (item->IsContainerType()) {
        int32_t count = 0;
        // The call fills in count by reference. The weight is cut to whole stones when shown, so
        // 12.9 reads as 12.
        const float weight = Weight.CalcContainerWeightAndCount(item, count);
        char text[96];
        if (count <= 0)  // nothing inside
            snprintf(text, sizeof text, "[0 items, 0 stones]");
        else
            snprintf(text, sizeof text, "[%i items, %i stones]", count, static_cast<int32_t>(weight));
        Label(slot, item, text, 0);
    }
}

}  // namespace

void singleclick(int32_t slot, int32_t serial) {
    const uint32_t s = static_cast<uint32_t>(slot);
    const cCharacter* viewer = charManager != nullptr ? charManager->GetChar(currchar[s]) : nullptr;
    if (viewer == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[s]);
        return;
    }
    const bool staff = viewer->HasGMRights();
    if (IsCharSerial(serial)) {
        if (const cCharacter* clicked = FindCharBySerial(serial)) {
            if ((staff || ClientSees(viewer, clicked)) && titles != nullptr)
                titles->GetSingleClickName(slot, clicked, false);
            // A character that was found ends the click whether or not its name was shown. A
            // serial in the character range that finds nobody goes on to the item lookup.
            return;
        }
    }
    cWorldItem* item = FindItemBySerial(serial);
    if (item == nullptr) {
        // An unknown serial is reported once per slot; the flag keeps repeated clicks from filling
        // the console.
        if (unknownClickWarned[s] == 0) {
            unknownClickWarned[s] = 1;
            ConsolePrintf(console, "singleclick() couldn't find item serial: %d\n", serial);
        }
        return;
    }
    if (!staff && !ClientSeesItem(slot, viewer, item)) return;
    ItemClick(slot, viewer, item);
}
