// Fishing: the cast is checked and the catch decided at once. The loot
// lists it may draw from are shared with grave digging: sections named by a
// list and a skill tier, one entry drawn per use.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/targeting.h"
#include "map/mapS.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/soundpackets.h"
#include "skills/gathering.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kFishing = 18;
constexpr int32_t kTierTries = 66665;
constexpr int32_t kEntryLines = 66666;
constexpr uint16_t kFirstFish = 0x09CC;
// Tested with "greater than": a pile of 15 still grows to 16, and a pile of 16 takes no more.
constexpr int32_t kFullPile = 15;
constexpr int32_t kFoodType = 14;

struct LootEntry {
    std::string key;
    std::string value;
};

bool IsWaterLand(const cCoord& spot) {
    if (mapList == nullptr) return false;
    // The starting value lies outside the water range, so a lookup that leaves it untouched reads
    // as no water.
    uint16_t id = 0xFFFF;
    int8_t z = 0;
    mapList->LandCell(spot, id, z);
    return id >= 168 && id <= 171;
}

}  // namespace

// Writes the serials of matching items to out and returns how many; out needs room for "most"
// entries. The range is a box with its edges included, not a circle, and items on another plane
// are skipped.
int32_t FindNearbyItems(const cCharacter* ch, uint16_t id, int32_t xRange, int32_t yRange, int32_t most,
                        int32_t* out) {
    if (ch == nullptr || mapRegions == nullptr) return 0;
    int32_t found = 0;
    cAreaItemIterator items(ch->pos);
    for (cWorldItem* item = items.Next(); item != nullptr && found < most; item = items.Next()) {
        if (item->GetId() != id || item->pos.plane != ch->pos.plane) continue;
        if (abs(item->pos.x - ch->pos.x) > xRange || abs(item->pos.y - ch->pos.y) > yRange) continue;
        out[found++] = item->serial;
    }
    return found;
}

// The result tells the caller whether to go on: true means the list gave nothing and the caller
// should give its ordinary find, false means the use is over. FishCatch and GraveDig both rely on
// this.
bool GiveFromSkillList(int32_t slot, cCharacter* ch, int32_t scriptSlot, int32_t skill, const char* list) {
    if (ch == nullptr || scriptSlot < 0 || scriptSlot >= SCRIPT_SLOT_COUNT) return true;
    cScript* script = scriptSlots[scriptSlot];
    if (script == nullptr) return true;
    const int32_t value = skill >= 0 && skill < kSkillSlots ? ch->skill[skill] : 0;
    // A skill of 755 draws a tier between 0 and 75, so high skill widens the choice but can still
    // land low.
    int32_t tier = RandomInt(0, value / 10);
    script->Open();
    bool found = false;
    for (int32_t tries = 0; tries < kTierTries && tier >= 0; ++tries) {
        if (script->FindNumberedSection(list, tier)) {
            found = true;
            break;
        }
        // Tiers without a section fall to the next lower one: with sections 0, 20 and 40, a draw
        // of 42 ends at 40.
        --tier;
    }
    if (!found) {
        script->Close();
        return true;
    }
    // The section is read whole first: making what it names reads other scripts.
    std::string fallback;
    std::vector<LootEntry> entries;
    for (int32_t line = 0; line < kEntryLines; ++line) {
        script->ReadTokenValue();
        if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        // DEFAULT is not something to draw; it holds the message for entries that have none of
        // their own.
        if (strcmp(scriptToken, "DEFAULT") == 0)
            fallback = scriptValue;
        else
            entries.push_back({scriptToken, scriptValue});
    }
    script->Close();
    // A list with nothing to draw ends the use: nothing given, nothing told.
    if (entries.empty()) return false;

    const LootEntry& entry = entries[static_cast<size_t>(Random15()) % entries.size()];
    std::string word = entry.value;
    std::string message;
    // The value splits at its first blank: "1234 You find a ring" makes item 1234 and sends the
    // rest as the message.
    const size_t blank = entry.value.find(' ');
    if (blank != std::string::npos) {
        word = entry.value.substr(0, blank);
        message = entry.value.substr(blank + 1);
    }
    bool made = true;
    if (entry.key == "NPC") {
        // No creature appears where active guards protect the region; the caller's ordinary find
        // takes its place.
        if (ch->InGuardedRegion() && srvParms.GUARDSACTIVE) return true;
        made = cCharStuff::AddNPCAtTarget(slot, atoi(word.c_str())) != nullptr;
    } else if (entry.key == "ITEM") {
        made = itemManager->SpawnItemInPack(slot, atoi(word.c_str()), true) != nullptr;
    } else if (entry.key == "ITEMLIST") {
        made = itemManager->SpawnItemInPack(slot, itemManager->PickFromItemList(word.c_str()), true) != nullptr;
    }
    if (!made) return true;
    const std::string& text = message.empty() ? fallback : message;
    if (!text.empty()) SysMessage(slot, text.c_str());
    return false;
}

void FishCatch(int32_t slot, cCharacter* fisher) {
    if (fisher == nullptr) return;
    if (fisher->stamina < 2) {
        SysMessage(slot, "You are too tired to fish, you need to rest!");
        return;
    }
    if (!fisher->CheckSkill(kFishing, 0, 1000)) {
        SysMessage(slot, "You fish for a while, but fail to catch anything.");
        // A failed try returns before any stamina is taken.
        return;
    }
    fisher->DecreaseStamina(2);
    const uint32_t draw = static_cast<uint32_t>(RandomInt(0, 100));
    // The list is consulted only when the draw is within the set probability; if it then gives
    // nothing, an ordinary fish follows.
    if (draw <= static_cast<uint32_t>(fishingParms.FISHING_LOOT_PROBABILITY) &&
        !GiveFromSkillList(slot, fisher, SLOT_FISHING, kFishing, "FISHLIST"))
        return;

    const uint16_t kind = static_cast<uint16_t>(kFirstFish + Random15() % 3);
    // One fish in f is coloured, and f shrinks with skill: 100 at skill 0, 56 at skill 500. The
    // floor of 1 keeps the modulo below from dividing by zero.
    int32_t f = static_cast<int32_t>(100.08709f - static_cast<float>(fisher->skill[kFishing]) * 0.08708709f);
    if (f < 1) f = 1;
    uint16_t colour = 0;
    if (Random15() % f == 0) {
        // The colour follows the place, with a random 0 to 9 added: at 1500, 1600 with a roll of
        // 5, 3105 % 1001 gives 102. Results 0 and 1 become 1001, so a coloured fish never ends up
        // with colour 0.
        int32_t c = (fisher->pos.x + fisher->pos.y + Random15() % 10) % 1001;
        if (c == 0 || c == 1) c = 1001;
        colour = static_cast<uint16_t>(c);
    }
    int32_t near = -1;
    // A pile of the same kind within 2 tiles takes the fish, which saves making another item on
    // the ground.
    if (FindNearbyItems(fisher, kind, 2, 2, 1, &near) == 1) {
        cWorldItem* pile = FindItemBySerial(near);
        if (pile == nullptr) return;
        if (pile->amount > kFullPile) {
            SysMessage(slot, "you catch a fish, but no place for it left");
            return;
        }
        pile->amount = static_cast<uint16_t>(pile->amount + 1);
        pile->Refresh();
    } else {
        cWorldItem* fish = itemManager->SpawnItem(fisher, 1, "#", true, kind, colour, false);
        if (fish == nullptr) return;
        fish->pileable = 1;
        fish->type = kFoodType;
        fish->foodKinds = static_cast<uint8_t>(fish->foodKinds | kFoodFish | kFoodRaw);
        // The fish belongs to no container and lies at the fisher's feet. The plane is set on its
        // own, because MoveTo is given just x, y and z.
        fish->SetContSerial(-1);
        fish->pos.plane = fisher->pos.plane;
        fish->MoveTo(fisher->pos.x, fisher->pos.y, fisher->pos.z);
        fish->Refresh();
    }
    SysMessage(slot, (colour & 0xFF) > 0 ? "You pull out an exotic fish!" : "You pull out a fish!");
}

void FishTarget(const TargetContext& t) {
    cCharacter* fisher = t.replier;
    if (fisher == nullptr) return;
    if (abs(fisher->pos.x - t.reply.x) > 6 || abs(fisher->pos.y - t.reply.y) > 6) {
        SysMessage(t.slot, "You are too far away to reach that");
        return;
    }
    const cCoord spot(t.reply.x, t.reply.y, t.reply.z, fisher->pos.plane);
    // Either the clicked tile or the land beneath the spot may be the water.
    if (!IsWaterTileId(t.reply.model) && !IsWaterLand(spot)) {
        SysMessage(t.slot, "You need to be closer to the water to fish!");
        return;
    }
    fisher->PlayAction(0x0B);
    PlaySoundEffect(fisher, 0x023F);
    // Casting reveals a hidden fisher, whether or not anything is caught.
    fisher->Unhide();
    FishCatch(t.slot, fisher);
}
