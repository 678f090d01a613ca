// Cartography: drawing maps on blank maps through make menu 1200, and
// deciphering treasure maps into maps of a spot in one of the treasure
// areas of the regions script.
#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/soundpackets.h"
#include "skills/blankmap.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kSkillCartography = 12;
constexpr int32_t kCartographyMenu = 1200;
constexpr int32_t kDecipheredMap = 70025;
constexpr int32_t kWorldRight = 5119;
constexpr int32_t kWorldBottom = 4095;
constexpr int32_t kShownHalf = 250;

struct TreasureSpot {
    int32_t x, y;
    int32_t x1, y1, x2, y2;  // the area the map shows
};

int32_t ReadNumber(cScript* script) {
    script->ReadLine();
    return ParseDecimalText(scriptLine);
}

// The 500 by 500 window around a coordinate, kept inside 0..last.
void Window(int32_t at, int32_t last, int32_t* low, int32_t* high) {
    *low = at - kShownHalf;
    *high = at + kShownHalf;
    if (*low < 0) {
        *low = 0;
        *high = 2 * kShownHalf;
    } else if (*high > last) {
        *low = last - 2 * kShownHalf;
        *high = last;
    }
}

// A random spot of a random area of the level's treasure section; false,
// logged, when the script cannot give one.
bool DrawTreasureSpot(int32_t level, TreasureSpot* spot) {
    if (scriptSlots[SLOT_REGIONS] == nullptr) {
        LOG('W', "Treasure hunting cSkills::Decipher : Cannot open regions-script\n");
        return false;
    }
    cScript* script = OpenNumberedSection(SLOT_REGIONS, "TREASURE", level);
    if (script == nullptr) {
        LOG('W', "Treasure hunting cSkills::Decipher : Unable to find 'SECTION TREASURE%X' in regions-script\n",
            static_cast<uint32_t>(level));
        return false;
    }
    const int32_t areas = ReadNumber(script);
    int32_t k = 0;
    int32_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    // A count below 1 has no area to draw from; the draws below divide by it.
    if (areas >= 1) {
        k = Random15() % areas;
        for (int32_t i = 0; i < 4 * k; ++i) script->ReadLine();
        x1 = ReadNumber(script);
        y1 = ReadNumber(script);
        x2 = ReadNumber(script);
        y2 = ReadNumber(script);
    }
    script->Close();
    if (areas < 1 || x1 < 0 || y1 < 0 || x2 > kWorldRight || y2 > kWorldBottom || x2 <= x1 || y2 <= y1) {
        LOG('W', "Treasure Hunting cSkills::Decipher : Invalid region borders for lvl.%d , region %d\n", level,
            areas < 1 ? 0 : k + 1);
        return false;
    }
    spot->x = x1 + Random15() % (x2 - x1);
    spot->y = y1 + Random15() % (y2 - y1);
    Window(spot->x, kWorldRight, &spot->x1, &spot->x2);
    Window(spot->y, kWorldBottom, &spot->y1, &spot->y2);
    return true;
}

}  // namespace

void cSkills::CartographyMenu(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    if (!HasEmptyMap(ch)) {
        SysMessage(slot, "You don't have an empty map to draw on");
        return;
    }
    ResetItemMake(slot);
    ItemMakeState& make = itemmake[static_cast<uint32_t>(slot)];
    make.materialCount = 1;
    make.materialId = kBlankMapId;
    MakeMenu(slot, kCartographyMenu, kSkillCartography);
}

void cSkills::Decipher(cWorldItem* map, int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr || map == nullptr) return;
    if (!ch->skillTimer.Passed() && !ch->HasGMRights()) {
        SysMessage(slot, "You must wait to perform another action");
        return;
    }
    const bool success = ch->CheckSkill(kSkillCartography, map->morey * 10, 1000);
    if (!success) {
        SysMessage(slot, "You fail to decipher the map");
    } else {
        const int32_t level = map->morez;
        // The spot comes first: a script fault leaves the old map as it was
        // and makes nothing new.
        TreasureSpot spot{};
        if (!DrawTreasureSpot(level, &spot)) return;
        cWorldItem* deciphered = itemManager->SpawnItemInPack(slot, kDecipheredMap, false);
        if (deciphered == nullptr) {
            LOG('W', "bad script item # SNI_Deciphered(Item Not found).\n");
            return;
        }
        snprintf(deciphered->name, sizeof deciphered->name, "a deciphered lvl.%d treasure map", level);
        deciphered->morez = level;
        snprintf(deciphered->creator, sizeof deciphered->creator, "%s", ch->name);
        deciphered->morex = spot.x;
        deciphered->morey = spot.y;
        deciphered->SetMore(static_cast<uint32_t>(spot.x1) << 16 | static_cast<uint32_t>(spot.y1 & 0xFFFF));
        deciphered->SetMoreB(static_cast<uint32_t>(spot.x2) << 16 | static_cast<uint32_t>(spot.y2 & 0xFFFF));
        itemManager->DeleteItem(map);
    }
    ch->skillTimer.SetSeconds(static_cast<uint32_t>(srvParms.SKILLDELAY > 0 ? srvParms.SKILLDELAY : 0));
    SoundEffect(ch, 0x0249);
    if (success) SysMessage(slot, "You put the deciphered tresure map in your pack");
}
