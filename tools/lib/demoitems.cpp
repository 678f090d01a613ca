#include "demoitems.h"

namespace demo {

namespace {

constexpr uint32_t kPile = 0x800;
constexpr uint32_t kA = 0x4000;

}  // namespace

const std::vector<cDemoItem>& DemoItems() {
    static const std::vector<cDemoItem> items = {
        // Gold and containers.
        {0x0EED, kPile, 0, 0, "gold coin%s%"},
        {0x0E75, kA, 3, 3, "backpack"},
        {0x09AB, kA, 3, 25, "metal chest"},
        {0x0E79, kA, 1, 1, "pouch"},
        {0x0E76, kA, 2, 2, "bag"},
        {0x0E42, kA, 3, 15, "wooden chest"},
        // Tools.
        {0x0F9E, 0, 1, 1, "scissors"},
        {0x0F9D, kA, 1, 2, "sewing kit"},
        {0x13E3, kA, 1, 8, "smith's hammer"},
        {0x0FBB, 0, 1, 2, "tongs"},
        {0x0E86, kA, 1, 11, "pickaxe"},
        {0x0F39, kA, 1, 5, "shovel"},
        {0x0F43, kA, 1, 4, "hatchet"},
        {0x1034, kA, 1, 2, "saw"},
        {0x1EBC, 0, 1, 1, "tinker's tools"},
        {0x0E9B, kA, 1, 1, "mortar and pestle"},
        {0x14FB, kPile, 0, 0, "lockpick%s%"},
        {0x0E21, kPile, 0, 0, "clean bandage%s%"},
        {0x0EF3, kPile, 0, 0, "blank scroll%s%"},
        {0x0EFA, kA, 1, 3, "spellbook"},
        {0x0EB3, kA, 1, 5, "lute"},
        {0x0DC0, kA, 1, 8, "fishing pole"},
        // Reagents and arrows.
        {0x0F7A, kPile, 0, 0, "black pearl%s%"},
        {0x0F7B, kPile, 0, 0, "blood moss"},
        {0x0F84, kPile, 0, 0, "garlic"},
        {0x0F85, kPile, 0, 0, "ginseng"},
        {0x0F86, kPile, 0, 0, "mandrake root%s%"},
        {0x0F88, kPile, 0, 0, "nightshade"},
        {0x0F8C, kPile, 0, 0, "sulfurous ash"},
        {0x0F8D, kPile, 0, 0, "spiders' silk"},
        {0x0F3F, kPile, 0, 0, "arrow%s%"},
        // Clothing.
        {0x1F03, kA, 1, 3, "robe"},
        {0x1517, kA, 1, 1, "shirt"},
        {0x1EFD, kA, 1, 2, "fancy shirt"},
        {0x152E, 0, 1, 2, "short pants"},
        {0x1539, 0, 1, 2, "long pants"},
        {0x1516, kA, 1, 4, "skirt"},
        {0x1F01, kA, 1, 3, "plain dress"},
        {0x170F, 0, 1, 2, "shoes"},
        {0x170D, 0, 1, 1, "sandals"},
        {0x170B, 0, 1, 3, "boots"},
        {0x1515, kA, 1, 5, "cloak"},
        {0x1718, kA, 1, 1, "wizard's hat"},
        // Weapons and a shield.
        {0x0F52, kA, 1, 1, "dagger"},
        {0x13FF, kA, 1, 6, "katana"},
        {0x0F5E, kA, 1, 6, "broadsword"},
        {0x0F5C, kA, 1, 14, "mace"},
        {0x1405, kA, 1, 9, "war fork"},
        {0x0E89, kA, 1, 4, "quarterstaff"},
        {0x13B2, kA, 1, 6, "bow"},
        {0x0F50, kA, 1, 7, "crossbow"},
        {0x1B73, kA, 1, 5, "buckler"},
        // Food.
        {0x103B, kPile, 1, 1, "loa%ves/f% of bread"},
        {0x09D0, kPile, 1, 1, "apple%s%"},
        {0x09F1, kPile, 1, 1, "raw rib%s%"},
        // What the NPCs wear: hair, a beard, a guard's armour.
        {0x203B, 0, 0, 0, "short hair"},
        {0x203C, 0, 0, 0, "long hair"},
        {0x203D, kA, 0, 0, "ponytail"},
        {0x2040, kA, 0, 0, "short beard"},
        {0x13BF, kA, 1, 7, "chainmail tunic"},
        {0x1412, kA, 1, 5, "plate helm"},
        // The graphic of spawners, seen only by staff.
        {0x1F13, kA, 0, 0, "spawner"},
    };
    return items;
}

void AddDemoItems(cTileDataWriter& tiles, cArtIndexWriter& art) {
    for (const cDemoItem& item : DemoItems()) {
        tiles.SetTile(item.id, item.flags, item.height, item.weight, item.name);
        art.SetTile(item.id, true);
    }
}

}  // namespace demo
