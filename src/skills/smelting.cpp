// Metal between its forms: ore smelted into ingots at a forge, metal items
// smelted back into ingots, damaged items repaired at an anvil at the cost
// of some of their durability.
#include <cstdio>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "net/SndPkg.h"
#include "net/statuspackets.h"
#include "server/range.h"
#include "skills/craftplace.h"
#include "skills/oretable.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/pointer.h"
#include "world/weight.h"

namespace {

constexpr int32_t kBlacksmithing = 7;
constexpr int32_t kMining = 45;
constexpr uint16_t kIngotId = 0x1BF2;
constexpr int32_t kIngotWeight = 20;
constexpr int32_t kForgeReach = 3;
// Twice the pile must fit in one pile of ingots.
constexpr int32_t kLargestOrePile = 32767;

// The ids whose double-click asks for a forge.
bool IsOreId(uint16_t id) { return id >= 0x19B7 && id <= 0x19BA; }

// Staves, crooks, clubs, wands and wooden shields pass the weapon and
// shield tests but hold no metal: smelted, they would make ingots from wood.
bool IsWoodenId(uint16_t id) {
    return IsStaffId(id) || (id >= 0x0DF2 && id <= 0x0DF5) || id == 0x13B3 || id == 0x13B4 || id == 0x1B7A ||
           id == 0x1B7B;
}

// The pile of ingots of an ore type in the backpack; null when none was made.
cWorldItem* MakeIngots(cCharacter* ch, int32_t amount, const char* form, const OreType& ore) {
    if (itemManager == nullptr) return nullptr;
    char name[64];
    // The form must hold exactly one %s, which takes the name of the ore; a further conversion
    // would read an argument that is not passed. The result is cut at 63 characters.
    snprintf(name, sizeof name, form, ore.name);
    cWorldItem* ingots =
        itemManager->SpawnItem(ch, amount, name, true, kIngotId, static_cast<uint16_t>(ore.ingotColor), true);
    // Both callers stop on null before they delete their source, so the player keeps the ore or
    // the item.
    if (ingots == nullptr) return nullptr;
    ingots->pileable = 1;
    ingots->weight = kIngotWeight;
    // Comes after the fields are set, so that the refresh works with the final weight and pile
    // flag.
    ingots->Refresh();
    return ingots;
}

// Durability lost in a successful repair, by base skill: 650 costs 3 points, 750 costs 2 and 950
// costs 1. RepairTarget turns away anything below 500 beforehand.
int32_t RepairLoss(int32_t base) {
    if (base < 700) return 3;
    if (base < 900) return 2;
    return 1;
}

}  // namespace

void cSkills::SmeltOreTarget(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return;
    // The target reply carries the serial of the clicked object from byte 7 on. Here that object
    // is the forge; the ore is taken from the character's last used item.
    const cWorldItem* forge = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (forge != nullptr && forge->deleted == 0 && IsForgeId(forge->GetId())) {
        if (!InRangeOfItem(slot, forge, kForgeReach)) {
            SysMessage(slot, "You cant smelt here.");
        } else {
            // The cursor came from a double-click on ore; whatever was used
            // since must still be ore lying in the pack itself.
            cWorldItem* ore = ch->GetLastUsedItem();
            if (ore == nullptr || ore->deleted != 0 || !IsOreId(ore->GetId())) return;
            if (!MaterialInPack(slot, ore)) return;
            SmeltOre(slot, ore);
        }
    }
    // SmeltOre changes what the pack holds, so the weight is counted again before the status
    // window shows it. A click on something other than a forge also gets here, while an unfit ore
    // returns above.
    Weight.CalcCharWeight(ch);
    StatusWindow(slot, ch, 1);
}

void cSkills::SmeltOre(int32_t slot, cWorldItem* ore) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr || ore == nullptr || OreTable == nullptr || itemManager == nullptr) return;
    const OreType* type = OreTable->FindByOreColor(ore->GetColor());
    if (type == nullptr) return;
    // The minimum of the ore type is a gate of its own; the roll below spans 0 to 1000 whatever
    // the ore.
    if (ch->skill[kMining] < type->minSkill) {
        SysMessage(slot, "You have no idea what to do with this strange ore");
        return;
    }
    if (ore->amount > kLargestOrePile) {
        SysMessage(slot, "There is too much ore to smelt at once.");
        return;
    }
    if (ch->CheckSkill(kMining, 0, 1000)) {
        const int32_t amount = 2 * static_cast<int32_t>(ore->amount);
        // The ingots are made first and the ore is deleted last, so a failed creation costs the
        // player nothing. Ten ore become twenty ingots.
        if (MakeIngots(ch, amount, "%s Ingot", *type) == nullptr) return;
        SysMessage(slot, "You have smelted your ore.");
        SysMessage(slot, "You place some ingots in your pack.");
        itemManager->DeleteItem(ore);
    } else if (ore->amount > 1) {
        SysMessage(slot, "Your hand slips and some of your materials are destroyed.");
        // Integer division rounds down, so a slip with 9 ore leaves 4. A single ore would become a
        // pile of 0, which is why it is deleted in the branch below instead.
        ore->amount = static_cast<uint16_t>(ore->amount / 2);
        ore->Refresh();
    } else {
        SysMessage(slot, "Your hand slips and the last of your materials are destroyed.");
        itemManager->DeleteItem(ore);
    }
}

void cSkills::SmeltItemTarget(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr || itemManager == nullptr) return;
    if (srvParms.SMELTABLEITEMS == 0) {
        SysMessage(slot, "Smelting items is currently disabled!");
        return;
    }
    cWorldItem* item = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (item == nullptr || item->deleted != 0 || !MaterialInPack(slot, item)) return;
    const uint16_t id = item->GetId();
    const bool metal = (IsMetalArmourId(id) || IsWeaponId(id) || IsPlainShieldId(id)) && !IsWoodenId(id);
    if ((item->movable & 0x04) != 0 || !metal) {
        SysMessage(slot, "You cant smelt that item!");
        return;
    }
    if (!ForgeInRange(slot)) {
        SysMessage(slot, " Must be closer to the forge.");
        return;
    }
    const OreType* type = OreTable != nullptr ? OreTable->FindByOreColor(item->GetColor()) : nullptr;
    if (type == nullptr) return;
    if (ch->skill[kMining] < type->minSkill) {
        SysMessage(slot, "You aren't skilled enough to even try that!");
        return;
    }
    // The yield when the roll fails. The item is used up in either case.
    int32_t amount = 1;
    // Unlike the ore roll, this one starts at the minimum of the ore type.
    if (ch->CheckSkill(kMining, type->minSkill, 1000)) {
        SysMessage(slot, "You smelt the item and place some ingots in your pack.");
        // Weight is counted in hundredths: an item of 700 yields 8 ingots, and one below 100
        // yields a single ingot, the same as a failed roll.
        amount = item->weight / 100 + 1;
    } else {
        SysMessage(slot, "You smelt the item but merely get usable ingots.");
    }
    if (MakeIngots(ch, amount, "%s ingot", *type) == nullptr) return;
    itemManager->DeleteItem(item);
}

void cSkills::RepairTarget(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return;
    // The base skill decides who may repair and how much durability is lost; success itself is
    // left to CheckSkill.
    const int32_t base = ch->baseSkill[kBlacksmithing];
    if (base <= 499) {
        SysMessage(slot, "* Your not skilled enough to repair items.*");
        return;
    }
    cWorldItem* item = ClickedMaterial(slot);
    if (item == nullptr || !MaterialInPack(slot, item)) return;
    // Tested before the full strength check, so an item with 0 of 0 points gets this answer and
    // not the other.
    if (item->hp == 0) {
        SysMessage(slot, " That item cant be repaired.");
        return;
    }
    if (!AnvilInRange(slot)) {
        SysMessage(slot, " Must be closer to the anvil.");
        return;
    }
    if (item->hp >= item->maxHp) {
        SysMessage(slot, " That item is at full strength.");
        return;
    }
    // Durability never wears below one point, nor hit points below none.
    if (ch->CheckSkill(kBlacksmithing, 0, 1000)) {
        // At base skill 750 an item with 20 of 40 points comes out at 38 of 38.
        item->maxHp -= RepairLoss(base);
        if (item->maxHp < 1) item->maxHp = 1;
        item->hp = item->maxHp;
        SysMessage(slot, " * the item has been repaired.*");
    } else {
        // A failure turns 10 of 40 into 8 of 39. An item with 1 or 2 points drops to 0, and the
        // test above then refuses it on the next attempt.
        item->hp -= 2;
        if (item->hp < 0) item->hp = 0;
        item->maxHp -= 1;
        if (item->maxHp < 1) item->maxHp = 1;
        SysMessage(slot, " * You fail to repair the item. *");
        SysMessage(slot, " * You weaken the item.*");
    }
}
