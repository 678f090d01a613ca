// Raw materials worked into crafting materials and food: the item the player
// double-clicked first (the last used item) on a wheel, a loom, flour or
// dough; scissors on cloth and hides; raw food on a fire; a mortar on
// reagents and bones.
#include <cstdio>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "gm/targeting.h"
#include "interact/menus.h"
#include "magic/necroreagents.h"
#include "net/SndPkg.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/range.h"
#include "skills/craftplace.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/weight.h"

namespace {

constexpr int32_t kCooking = 13;
constexpr int32_t kTailoring = 34;
constexpr int32_t kReach = 3;
// The amount of an item is stored in 16 bits; anything larger would wrap in the casts below.
constexpr int32_t kLargestPile = 65535;
constexpr const char* kTooMuch = "That is too much to work at once.";
constexpr const char* kCantTailor = "You cant tailor here.";
constexpr const char* kCantMix = "You cant mix here.";

constexpr uint16_t kYarn = 0x0E1D;
constexpr uint16_t kThread = 0x0FA0;
constexpr uint16_t kFoldedCloth = 0x175D;
constexpr uint16_t kBolt = 0x0F95;
constexpr uint16_t kBandage = 0x0E21;
constexpr uint16_t kCutCloth = 0x1766;
constexpr uint16_t kLeatherPiece = 4199;
constexpr uint16_t kFlour = 0x103A;
constexpr uint16_t kDough = 0x103D;
constexpr uint16_t kPizza = 0x1083;
constexpr uint16_t kMortar = 0x0E9B;
constexpr int32_t kClothPerBolt = 50;

// Both ends are included.
bool Between(uint16_t id, uint16_t first, uint16_t last) { return id >= first && id <= last; }
bool IsWheel(uint16_t id) { return Between(id, 0x10A4, 0x10A6); }
bool IsLoom(uint16_t id) { return Between(id, 0x105F, 0x1066); }
bool IsYarn(uint16_t id) { return Between(id, 0x0E1D, 0x0E1F); }
bool IsThread(uint16_t id) { return Between(id, 0x0FA0, 0x0FA1); }
bool IsWool(uint16_t id) { return id == 0x0DF8; }
bool IsCotton(uint16_t id) { return id == 0x0DF9; }
bool IsBone(uint16_t id) { return Between(id, 0x1B11, 0x1B1C); }
bool LockedDown(const cWorldItem* item) { return (item->movable & 0x04) != 0; }

// The clicked item of a reply, when it still exists.
cWorldItem* Clicked(const TargetContext& t) {
    // A reply can still point at an item already marked deleted; callers get null for it, as for a
    // click on no item.
    return t.item != nullptr && t.item->deleted == 0 ? t.item : nullptr;
}

// The last used item, when it is the kind the cursor was sent for and lies
// in the user's backpack; a double-click made while the cursor waited must
// not turn some other item into the product.
cWorldItem* UsedMaterial(const cCharacter* ch, bool (*fits)(uint16_t)) {
    // The test is a plain function pointer, so callers pass either one of the Is functions or a
    // lambda without captures. Null comes back without a message to the player.
    cWorldItem* item = ch->GetLastUsedItem();
    const cWorldItem* pack = ch->GetBackpack();
    if (item == nullptr || item->deleted != 0 || !fits(item->GetId())) return nullptr;
    if (pack == nullptr || !pack->Contains(item)) return nullptr;
    return item;
}

// A station or ingredient the player may work on: within reach, or in the
// player's own backpack (whose contents carry positions inside the pack).
bool Reachable(int32_t slot, const cCharacter* ch, const cWorldItem* item) {
    const cWorldItem* pack = ch->GetBackpack();
    return (pack != nullptr && pack->Contains(item)) || InRangeOfItem(slot, item, kReach);
}

// A new amount of `times` the old one, refused when one pile cannot hold it.
bool FitsPile(int32_t slot, const cWorldItem* item, int32_t times) {
    // Tripling a pile of 21845 gives 65535 and fits; 21846 would give 65538 and is refused. The
    // product is worked out in 32 bits, so the test itself can't wrap.
    if (static_cast<int32_t>(item->amount) * times <= kLargestPile) return true;
    SysMessage(slot, kTooMuch);
    return false;
}

// The material takes the product's id and `times` its amount.
void Transform(cWorldItem* item, uint16_t id, int32_t times) {
    // Changes the item in place, so it keeps its serial and its position. The caller must have
    // made sure the new amount fits 16 bits, as SpinTarget does with FitsPile; MixOne only gets
    // here with a single piece.
    snprintf(item->name, sizeof item->name, "%s", "#");
    item->SetId(id);
    item->amount = static_cast<uint16_t>(item->amount * times);
    item->Refresh();
}

// One piece of the material is mixed into two of the product: a single
// piece becomes the product where it lies, a pile gives one up and the
// product goes into the pack.
void MixOne(int32_t slot, cCharacter* ch, cWorldItem* item, uint16_t id) {
    // A pile of 5 becomes 4, and a new item of 2 is spawned. The pile can't be transformed itself,
    // as that would turn all 5 into the product.
    if (item->amount <= 1) {
        Transform(item, id, 2);
        return;
    }
    item->ReduceAmount(1);
    itemManager->SpawnItemUpdateStatus(slot, ch, 2, "#", true, id, 0, true, true);
}

// Loses one to all of its amount; false when nothing is left (deleted).
bool LoseSome(cWorldItem* item) {
    // An amount of 0 counts as 1, because the remainder below would otherwise divide by zero.
    const int32_t amount = item->amount > 0 ? item->amount : 1;
    // For a pile of 10, a random number of 27 gives 27 % 10 + 1 = 8 lost and 2 left. A result
    // equal to the amount deletes the item, after which the caller must not touch it.
    const int32_t lost = Random15() % amount + 1;
    if (lost >= item->amount) {
        itemManager->DeleteItem(item);
        return false;
    }
    item->amount = static_cast<uint16_t>(item->amount - lost);
    return true;
}

// Ties a cursor number to the raw item it is sent for, the cooked item it yields and the name used
// in the messages.
struct CookRow {
    int32_t target;
    uint16_t raw;
    uint16_t cooked;
    const char* name;
};
// RawFoodOf searches by the cooked id, so that id must be unique here. A new row also needs a case
// in CookInFire's switch and a callback in InstallProcessingTargets.
constexpr CookRow kCookRows[] = {
    {49, 0x097A, 2427, "fish steaks"}, {54, 0x09B9, 2487, "bird"},        {55, 0x1609, 5642, "lamb"},
    {68, 0x09F1, 2546, "ribs"},        {69, 0x1607, 5640, "chicken legs"},
};

// The clicked reagent's id and the number of the item menu it opens.
struct MortarRow {
    uint16_t reagent;
    int32_t menu;
};
constexpr MortarRow kMortarRows[] = {
    {3960, 1002}, {3962, 997}, {3963, 991}, {3972, 992}, {3973, 994},
    {3974, 998},  {3976, 996}, {3980, 993}, {3981, 995},
};

// The callback receives only the context, not the cursor number, so the number is built into the
// function as a template argument. A number without a row does nothing.
template <int32_t Target>
void CookTarget(const TargetContext& t) {
    for (const CookRow& row : kCookRows)
        if (row.target == Target) CookInFire(t, row.cooked, row.name);
}

uint16_t RawFoodOf(uint16_t cooked) {
    for (const CookRow& row : kCookRows)
        if (row.cooked == cooked) return row.raw;
    // Means no row has this cooked id.
    return 0;
}

// A product of `amount` made from the clicked material.
cWorldItem* CutProduct(int32_t slot, cCharacter* ch, int32_t amount, const char* name, uint16_t id, uint16_t colour) {
    // The amount must already fit 16 bits: cloth and hides pass on an existing pile's amount, and
    // bolts are checked by the caller.
    cWorldItem* product = itemManager->SpawnItemUpdateStatus(slot, ch, amount, name, false, id, colour, true, true);
    if (product == nullptr) return nullptr;
    product->pileable = 1;
    product->amount = static_cast<uint16_t>(amount);
    return product;
}

}  // namespace

// A product of 0 spins wool into yarn, any other value cotton into thread. The clicked item is the
// wheel, while the material is the last used item.
void cSkills::SpinTarget(const TargetContext& t, int32_t product) {
    cCharacter* ch = CraftingChar(t.slot);
    if (ch == nullptr) return;
    const cWorldItem* wheel = Clicked(t);
    if (wheel == nullptr || !IsWheel(wheel->GetId()) || !InRangeOfItem(t.slot, wheel, kReach)) {
        SysMessage(t.slot, kCantTailor);
        return;
    }
    cWorldItem* material = UsedMaterial(ch, product == 0 ? IsWool : IsCotton);
    // The size of the pile is tested before the skill check, so a refused pile gives no chance to
    // train.
    if (material == nullptr || !FitsPile(t.slot, material, 3)) return;
    // On a failure the material stays as it was.
    if (!ch->CheckSkill(kTailoring, 0, 1000)) {
        SysMessage(t.slot, "You failed to spin your material.");
        return;
    }
    SysMessage(t.slot, "You have successfully spun your material.");
    // 10 wool become 30 yarn.
    Transform(material, product == 0 ? kYarn : kThread, 3);
}

// Turns the last used yarn or thread into cloth at the clicked loom, at one piece for four of
// material, in the same item.
void cSkills::LoomTarget(const TargetContext& t) {
    cCharacter* ch = CraftingChar(t.slot);
    if (ch == nullptr) return;
    const cWorldItem* loom = Clicked(t);
    if (loom == nullptr || LockedDown(loom) || !IsLoom(loom->GetId()) || !InRangeOfItem(t.slot, loom, kReach)) {
        SysMessage(t.slot, kCantTailor);
        return;
    }
    // One test takes both materials; which of them it is gets decided after the skill check.
    cWorldItem* material = UsedMaterial(ch, [](uint16_t id) { return IsYarn(id) || IsThread(id); });
    if (material == nullptr) return;
    if (material->amount < 5) {
        SysMessage(t.slot, "You do not have enough material to make anything!");
        return;
    }
    if (ch->CheckSkill(kTailoring, 300, 1000)) {
        // Read before SetId below, which changes the id this depends on.
        const bool yarn = IsYarn(material->GetId());
        SysMessage(t.slot, yarn ? "You have made your cloth." : "You have made a bolt of cloth.");
        snprintf(material->name, sizeof material->name, "%s", "#");
        material->SetId(yarn ? kFoldedCloth : kBolt);
        // Rounded down: 11 yarn give 2 cloth and the odd 3 are used up. The minimum of 5 above
        // keeps the result at 1 or more.
        material->amount = static_cast<uint16_t>(material->amount / 4);
    } else {
        SysMessage(t.slot, "You failed to make cloth.");
        SysMessage(t.slot, "You have broken and lost some material!");
        // The material has been deleted, so the Refresh below must not be reached.
        if (!LoseSome(material)) return;
    }
    material->Refresh();
}

// Here the clicked item is itself the material. It is replaced by a new item and not transformed,
// and it is deleted only once the product exists.
void cSkills::CutMaterialTarget(const TargetContext& t) {
    cCharacter* ch = CraftingChar(t.slot);
    if (ch == nullptr || itemManager == nullptr) return;
    cWorldItem* source = Clicked(t);
    if (source == nullptr || LockedDown(source)) return;
    const uint16_t id = source->GetId();
    // The kind is settled before the pack test, so a click on an unsuitable item gets its own
    // message wherever the item lies.
    const bool cloth = IsClothId(id), bolt = IsBoltOfClothId(id), hide = IsHideId(id);
    if (!cloth && !bolt && !hide) {
        SysMessage(t.slot, "You cannot cut anything from that item.");
        return;
    }
    if (!MaterialInPack(t.slot, source)) return;
    // Handed on to the product, so dyed cloth or a coloured hide keeps its colour.
    const uint16_t colour = source->GetColor();
    cWorldItem* product = nullptr;
    if (cloth) {
        SysMessage(t.slot, "You cut some cloth into bandages, and put it in your backpack");
        product = CutProduct(t.slot, ch, source->amount, "#", kBandage, colour);
        if (product != nullptr) {
            product->weight = 10;
            product->att = 9;
        }
    } else if (bolt) {
        // 3 bolts give 150 pieces, and an amount of 0 counts as one bolt. 1310 bolts give 65500
        // and pass; 1311 would give 65550 and are refused before anything is spawned.
        const int32_t amount = source->amount <= 1 ? kClothPerBolt : kClothPerBolt * source->amount;
        if (amount > kLargestPile) {
            SysMessage(t.slot, kTooMuch);
            return;
        }
        product = CutProduct(t.slot, ch, amount, "cut cloth", kCutCloth, colour);
        if (product != nullptr) product->weight = 10;
    } else {
        product = CutProduct(t.slot, ch, source->amount, "leather piece", kLeatherPiece, colour);
        if (product != nullptr) product->weight = 100;
    }
    // The source is still untouched here, so a failed spawn costs the player nothing.
    if (product == nullptr) return;
    SoundEffect(ch, 0x0248);
    product->Refresh();
    itemManager->DeleteItem(source);
    // The weight is worked out after the source is gone, and the status window is sent after that,
    // so that it follows the final contents of the pack.
    Weight.CalcCharWeight(ch);
    StatusWindow(t.slot, ch, 1);
}

// The clicked item is the fire and the food is the last used item. The raw id is looked up from
// the cooked one, so both must come from the same row of kCookRows.
void CookInFire(const TargetContext& t, uint16_t cookedId, const char* name) {
    cCharacter* ch = CraftingChar(t.slot);
    if (ch == nullptr || itemManager == nullptr) return;
    const cWorldItem* place = Clicked(t);
    if (place == nullptr || LockedDown(place)) return;
    const uint16_t rawId = RawFoodOf(cookedId);
    cWorldItem* raw = ch->GetLastUsedItem();
    // A double-click on something else while the cursor waited ends here, since the last used item
    // no longer matches the row.
    if (raw == nullptr || raw->deleted != 0 || raw->GetId() != rawId) return;
    if (!MaterialInPack(t.slot, raw)) return;
    if (!IsCookingPlaceId(place->GetId()) || !InRangeOfItem(t.slot, place, kReach)) return;
    SoundEffect(ch, 0x01DD);
    char text[128];
    if (!ch->CheckSkill(kCooking, 0, 1000)) {
        // The raw item may be deleted by this call and is not used afterwards; the text below
        // needs only the name.
        LoseSome(raw);
        snprintf(text, sizeof text, "You failed to cook the %s and drop some into the ashes.", name);
        SysMessage(t.slot, text);
        return;
    }
    // The whole pile is cooked in one go with a single check: 12 raw give 12 cooked.
    cWorldItem* food = itemManager->SpawnItemUpdateStatus(t.slot, ch, raw->amount, "#", true, cookedId, 0, true, true);
    if (food == nullptr) return;
    food->type = 14;
    // Clears just the raw flag; the switch then adds fish or meat, and other flags stay.
    food->foodKinds = static_cast<uint8_t>(food->foodKinds & ~kFoodRaw);
    switch (cookedId) {
    case 2427: food->foodKinds |= kFoodFish; break;
    case 2487:
    case 5642:
    case 2546:
    case 5640: food->foodKinds |= kFoodMeat; break;
    default: LOG('E', "switch reached default in CookInFire()"); break;
    }
    food->Refresh();
    // Comes after the spawn, whose amount is read from the raw item, and is skipped when no food
    // could be made.
    itemManager->DeleteItem(raw);
    snprintf(text, sizeof text, "You have cooked the %s,and it smells great.", name);
    SysMessage(t.slot, text);
}

// The clicked item is the flour, and the last used one is the water that MixOne turns into two
// dough.
void cSkills::DoughTarget(const TargetContext& t) {
    cCharacter* ch = CraftingChar(t.slot);
    if (ch == nullptr) return;
    cWorldItem* flour = Clicked(t);
    if (flour == nullptr || LockedDown(flour) || flour->GetId() != kFlour || !Reachable(t.slot, ch, flour)) {
        SysMessage(t.slot, kCantMix);
        return;
    }
    // The player must have this in the backpack, whereas the flour may also stand within reach.
    cWorldItem* water = UsedMaterial(ch, [](uint16_t id) { return Between(id, 0x0FF8, 0x0FF9); });
    if (water == nullptr || itemManager == nullptr) return;
    if (!ch->CheckSkill(kCooking, 0, 1000)) {
        SysMessage(t.slot, "You failed to mix, and spilt your water.");
        return;
    }
    SysMessage(t.slot, "You have mixed very well to make your dough.");
    // One water and one flour a mix: the flour is used up, so it cannot
    // make dough without end.
    MixOne(t.slot, ch, water, kDough);
    flour->ReduceAmount(1);
}

// Works like the dough: the clicked dough is the ingredient given up, and the last used topping is
// what MixOne turns into two pizzas.
void cSkills::PizzaTarget(const TargetContext& t) {
    cCharacter* ch = CraftingChar(t.slot);
    if (ch == nullptr || itemManager == nullptr) return;
    cWorldItem* dough = Clicked(t);
    if (dough == nullptr || LockedDown(dough) || dough->GetId() != kDough || !Reachable(t.slot, ch, dough)) {
        SysMessage(t.slot, kCantMix);
        return;
    }
    cWorldItem* topping = UsedMaterial(ch, [](uint16_t id) { return Between(id, 0x09C0, 0x09C1); });
    if (topping == nullptr) return;
    // One topping and one dough a mix, and a failure spoils that one dough,
    // not the whole pile.
    if (!ch->CheckSkill(kCooking, 0, 1000)) {
        SysMessage(t.slot, "You failed to mix.");
        dough->ReduceAmount(1);
        return;
    }
    SysMessage(t.slot, "You have made your uncooked pizza, ready to place in oven.");
    MixOne(t.slot, ch, topping, kPizza);
    dough->ReduceAmount(1);
}

// Reagents in the table only open a menu, so they are tested first and need not be in the pack.
// Bones are worked on at once and therefore must pass MaterialInPack.
void cSkills::MortarTarget(const TargetContext& t) {
    cWorldItem* item = Clicked(t);
    if (item == nullptr) return;
    const uint16_t id = item->GetId();
    for (const MortarRow& row : kMortarRows) {
        if (row.reagent == id) {
            SendItemMenu(t.slot, row.menu);
            return;
        }
    }
    // A click on the mortar itself ends quietly, without the message for a wrong reagent.
    if (id == kMortar) return;
    if (IsBone(id)) {
        if (!MaterialInPack(t.slot, item)) return;
        NecroMakeReagent(t.slot, item, id);
        SysMessage(t.slot, "You grind some bone into powder.");
        return;
    }
    SysMessage(t.slot, "That is not a valid reagent.");
}

// The five cooking numbers appear twice, as cursor number and as template argument, and the two
// must agree with each other and with kCookRows. The lambdas for 164 and 166 fix the product that
// SpinTarget can't learn from the context.
void InstallProcessingTargets() {
    SetTargetCallback(49, CookTarget<49>);
    SetTargetCallback(54, CookTarget<54>);
    SetTargetCallback(55, CookTarget<55>);
    SetTargetCallback(68, CookTarget<68>);
    SetTargetCallback(69, CookTarget<69>);
    SetTargetCallback(108, cSkills::MortarTarget);
    SetTargetCallback(128, cSkills::CutMaterialTarget);
    SetTargetCallback(164, [](const TargetContext& t) { cSkills::SpinTarget(t, 0); });
    SetTargetCallback(165, cSkills::LoomTarget);
    SetTargetCallback(166, [](const TargetContext& t) { cSkills::SpinTarget(t, 1); });
    SetTargetCallback(173, cSkills::DoughTarget);
    SetTargetCallback(174, cSkills::PizzaTarget);
}
