// The crafting cursors' replies: the clicked material is checked, what the
// player has of it goes into the connection's crafting state, and the make
// menu of the craft opens.
#include <cstdio>

#include "core/globalstate.h"
#include "gm/targeting.h"
#include "net/SndPkg.h"
#include "net/statuspackets.h"
#include "skills/craftplace.h"
#include "skills/oretable.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/weight.h"

namespace {

constexpr int32_t kBlacksmithing = 7;
constexpr int32_t kBowcraft = 8;
constexpr int32_t kCarpentry = 11;
constexpr int32_t kTailoring = 34;
constexpr int32_t kTinkering = 37;
constexpr uint16_t kCutCloth = 0x1766;
constexpr int32_t kClothPerBolt = 50;
// The amount field takes 16 bits. At 50 cloth a bolt, 1310 bolts give 65500 and fit, while 1311
// would give 65550 and are refused.
constexpr int32_t kLargestPile = 65535;

constexpr const char* kNotEnough = "You don't have enough material to make anything.";
constexpr const char* kNotForSmithing = "You cannot use that material for blacksmithing";
constexpr const char* kNotForTinkering = "You cannot use that material for tinkering.";

// The slot indexes itemmake without a check, so callers first pass it through CraftingChar, which
// turns away numbers out of range.
ItemMakeState& MakeOf(int32_t slot) { return itemmake[static_cast<uint32_t>(slot)]; }

// Every craft starts clean: what an earlier target or a cancelled menu
// left (a second material, an ingot colour) must not be paid again.
ItemMakeState& FreshMake(int32_t slot) {
    ResetItemMake(slot);
    return MakeOf(slot);
}

bool IsIngotId(uint16_t id) { return id == 0x1BEF || id == 0x1BF2; }

// The bolt becomes one pile of cut cloth of its colour; null, with nothing
// changed, when the pile could not hold it or could not be made.
cWorldItem* CutBolt(int32_t slot, cCharacter* ch, cWorldItem* bolt) {
    // An amount of 0 or 1 counts as a single bolt and gives 50 pieces; 3 bolts give 150.
    const int32_t cloth = bolt->amount <= 1 ? kClothPerBolt : kClothPerBolt * bolt->amount;
    if (cloth > kLargestPile) {
        SysMessage(slot, "That is too much cloth to cut at once.");
        return nullptr;
    }
    // The cloth is made before the bolt is deleted, so a failed spawn costs the player nothing. It
    // takes the bolt's colour, which the tailoring count later matches on.
    cWorldItem* cut =
        itemManager->SpawnItemUpdateStatus(slot, ch, 1, "cut cloth", false, kCutCloth, bolt->GetColor(), true, true);
    if (cut == nullptr) return nullptr;
    cut->weight = 10;
    // The cast cannot cut anything off, because larger results were refused above.
    cut->amount = static_cast<uint16_t>(cloth);
    cut->pileable = 1;
    cut->Refresh();
    itemManager->DeleteItem(bolt);
    // Weight is worked out after the bolt is gone and the cloth has its real amount and weight;
    // the status window then shows the new total.
    Weight.CalcCharWeight(ch);
    StatusWindow(slot, ch, 1);
    return cut;
}

}  // namespace

// Cloth leads to menu 30, leather and hides to menu 40. A bolt is first turned into cut cloth, and
// from there on the cloth is treated as if it had been clicked itself.
void cSkills::TailoringTarget(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr || itemManager == nullptr) return;
    FreshMake(slot);
    cWorldItem* item = ClickedMaterial(slot);
    if (item == nullptr) return;
    uint16_t id = item->GetId();
    int32_t menu = 30;
    if (IsBoltOfClothId(id)) {
        // The pack check comes before the cutting, so a bolt lying elsewhere is never cut.
        if (!MaterialInPack(slot, item)) return;
        // CutBolt deletes the bolt on success, so the old pointer must not be used again; item and
        // id both move on to the new cloth.
        item = CutBolt(slot, ch, item);
        if (item == nullptr) return;
        id = kCutCloth;
    } else {
        const bool leather = IsCutLeatherId(id) || IsHideId(id);
        if (!leather && !IsClothId(id)) {
            SysMessage(slot, "You cannot use that material for tailoring.");
            return;
        }
        if (!MaterialInPack(slot, item)) return;
        if (leather) menu = 40;
    }
    // The clicked colour is what the menu offers and what pays: a rare
    // cloth among plain ones is counted and taken on its own.
    const uint16_t colour = item->GetColor();
    const int32_t count = ch->CountItems(id, colour, -1);
    ItemMakeState& make = MakeOf(slot);
    make.materialCount = count;
    // With too little material the id and colours are left as the reset put them, and no menu
    // opens.
    if (count < 1) {
        SysMessage(slot, kNotEnough);
        return;
    }
    make.materialId = id;
    make.materialColour = colour;
    make.madeColour = colour;
    MakeMenu(slot, menu, kTailoring);
}

// Second half of a two-step craft: the double-click stored shafts or feathers, and this reply must
// name the other of the two. The stored kind stays the first material and the clicked kind becomes
// the second, in whichever order the player chose them.
void cSkills::FletchingTarget(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return;
    const cWorldItem* item = ClickedMaterial(slot);
    // Only the material the double-click stored carries over.
    const uint16_t stored = MakeOf(slot).materialId;
    ItemMakeState& make = FreshMake(slot);
    make.materialId = stored;
    const uint16_t id = item != nullptr ? item->GetId() : 0;
    // Two piles of the same kind do not match: shafts need feathers and feathers need shafts.
    const bool pair = (IsShaftId(stored) && IsFeatherId(id)) || (IsFeatherId(stored) && IsShaftId(id));
    if (item == nullptr || !pair) {
        SysMessage(slot, "You cannot use that for fletching.");
        return;
    }
    if (!MaterialInPack(slot, item)) return;
    make.secondMaterialId = id;
    make.materialCount = ch->CountItems(stored, -1, -1);
    make.secondMaterialCount = ch->CountItems(id, -1, -1);
    MakeMenu(slot, 60, kBowcraft);
}

void cSkills::BowcraftWithBlade(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return;
    // Played before the target is looked at, so a refused click shows the movement too; riders get
    // a different action from walkers.
    ch->PlayAction(ch->onHorse ? 0x1C : 0x0D);
    FreshMake(slot);
    const cWorldItem* item = ClickedMaterial(slot);
    if (item == nullptr || !(IsLogId(item->GetId()) || IsBoardId(item->GetId()))) return;
    if (!MaterialInPack(slot, item)) return;
    // The blade is the item the character last used; without one the craft stops before anything
    // is counted.
    if (ch->GetLastUsedItem() == nullptr) {
        SysMessage(slot, "Where is your tool ?");
        return;
    }
    const int32_t count = ch->CountItems(item->GetId(), -1, -1);
    ItemMakeState& make = MakeOf(slot);
    make.materialCount = count;
    // Two logs or boards are the least that opens the menu. The material id is stored after this
    // test, so a refusal leaves just the count behind.
    if (count < 2) {
        SysMessage(slot, kNotEnough);
        return;
    }
    make.materialId = item->GetId();
    MakeMenu(slot, 65, kBowcraft);
}

void cSkills::CarpentryTarget(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return;
    FreshMake(slot);
    const cWorldItem* item = ClickedMaterial(slot);
    if (item == nullptr) {
        SysMessage(slot, "You cannot use that material for carpentry.");
        return;
    }
    const uint16_t id = item->GetId();
    if (!IsLogId(id) && !IsBoardId(id)) return;
    if (!MaterialInPack(slot, item)) return;
    ItemMakeState& make = MakeOf(slot);
    make.materialId = id;
    make.materialCount = ch->CountItems(id, -1, -1);
    // Logs and boards have separate menus, 19 and 20, and are counted separately: boards in the
    // pack do not add to a count of logs.
    MakeMenu(slot, IsLogId(id) ? 19 : 20, kCarpentry);
}

// An ingot is accepted when its colour is found in the ore table; the entry found supplies the
// menu and the name used in messages. OpenSmithMenu then does the anvil and count checks.
void cSkills::SmithTarget(int32_t slot) {
    if (CraftingChar(slot) == nullptr) return;
    FreshMake(slot);
    const cWorldItem* item = ClickedMaterial(slot);
    if (item == nullptr) {
        SysMessage(slot, kNotForSmithing);
        return;
    }
    ItemMakeState& make = MakeOf(slot);
    make.materialId = item->GetId();
    make.materialColour = item->GetColor();
    if (!MaterialInPack(slot, item)) return;
    // The ingot colour stays in this connection's own state: the smith
    // material pays by it, whoever else smiths meanwhile.
    const OreType* ore =
        IsIngotId(item->GetId()) && OreTable != nullptr ? OreTable->FindByIngotColor(item->GetColor()) : nullptr;
    if (ore != nullptr) {
        make.materialColour = static_cast<uint16_t>(ore->ingotColor);
        OpenSmithMenu(slot, item, 1, ore->smithMenu, ore);
        return;
    }
    // The id and colour were stored before the lookup, so a refused material is cleared again
    // here.
    make.materialId = 0;
    make.materialColour = 0;
    SysMessage(slot, kNotForSmithing);
}

// The caller must have stored the material id and colour already; this adds the count and opens
// the menu. The count matches the colour of the ingots passed in, so ingots of another metal do
// not help to reach the needed number.
void cSkills::OpenSmithMenu(int32_t slot, const cWorldItem* ingots, int32_t needed, int32_t menu, const OreType* ore) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr || ingots == nullptr || ore == nullptr) return;
    if (!AnvilInRange(slot)) {
        SysMessage(slot, "The anvil is too far away.");
        return;
    }
    if (ch->GetBackpack() == nullptr) return;
    const int32_t count = ch->CountItems(ingots->GetId(), ingots->GetColor(), -1);
    MakeOf(slot).materialCount = count;
    if (count >= needed) {
        MakeMenu(slot, menu, kBlacksmithing);
        return;
    }
    char text[96];
    // snprintf cuts a long ore name to fit the buffer instead of writing past it.
    snprintf(text, sizeof text, "You don't have enough %s ingots to make anything.", ore->name);
    SysMessage(slot, text);
}

// Ingots and logs share the checks but part at the minimum: 2 ingots open menu 80, 4 logs open
// menu 70.
void cSkills::TinkeringTarget(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return;
    FreshMake(slot);
    const cWorldItem* item = ClickedMaterial(slot);
    // The 0 merely stands for no item; the null test below decides, so the id is not relied on
    // alone.
    const uint16_t id = item != nullptr ? item->GetId() : 0;
    if (item == nullptr || !(IsIngotId(id) || IsLogId(id))) {
        SysMessage(slot, kNotForTinkering);
        return;
    }
    if (!MaterialInPack(slot, item)) return;
    const int32_t count = ch->CountItems(id, item->GetColor(), -1);
    ItemMakeState& make = MakeOf(slot);
    make.materialCount = count;
    if (IsIngotId(id)) {
        if (count < 2) {
            SysMessage(slot, "You don't have enough ingots to make anything.");
            return;
        }
        make.materialId = id;
        make.materialColour = item->GetColor();
        MakeMenu(slot, 80, kTinkering);
        return;
    }
    if (count < 4) {
        SysMessage(slot, "You don't have enough log's to make anything.");
        return;
    }
    make.materialId = id;
    MakeMenu(slot, 70, kTinkering);
}

// Ties target cursor numbers to their handlers. A cursor must be sent with the same number for its
// reply to arrive here, and each lambda passes on just the slot, since the handlers read the
// clicked item from the connection's buffer or state.
void InstallCraftingTargets() {
    SetTargetCallback(50, [](const TargetContext& t) { cSkills::SmithTarget(t.slot); });
    SetTargetCallback(52, [](const TargetContext& t) { cSkills::SmeltOreTarget(t.slot); });
    SetTargetCallback(134, [](const TargetContext& t) { cSkills::CarpentryTarget(t.slot); });
    SetTargetCallback(167, [](const TargetContext& t) { cSkills::TailoringTarget(t.slot); });
    SetTargetCallback(172, [](const TargetContext& t) { cSkills::FletchingTarget(t.slot); });
    SetTargetCallback(180, [](const TargetContext& t) { cSkills::TinkeringTarget(t.slot); });
    SetTargetCallback(183, [](const TargetContext& t) { cSkills::TinkerAxleTarget(t.slot); });
    SetTargetCallback(184, [](const TargetContext& t) { cSkills::TinkerPartsTarget(t.slot); });
    SetTargetCallback(185, [](const TargetContext& t) { cSkills::TinkerClockTarget(t.slot); });
    SetTargetCallback(236, [](const TargetContext& t) { cSkills::RepairTarget(t.slot); });
    SetTargetCallback(237, [](const TargetContext& t) { cSkills::SmeltItemTarget(t.slot); });
}
