/*
 * Fills a tile table and an art index for a demo data set from one built-in list of items. A row
 * holds an item's graphic id, flag bits, height, weight, display name and wear layer. DemoItems
 * builds the list on its first call and returns the same one afterwards; AddDemoItems walks it and
 * passes each row to both writers, so an id described in the tile table is also marked in the art
 * index. Adding an item therefore takes just a new row. The writers belong to the caller, which
 * also has to save them.
 */
#include "demoitems.h"

namespace demo {

namespace {

// Names with an ending between percent signs are found only in rows with this bit, because their
// text depends on the amount. The ending for several comes first and the one for a single item
// follows a slash: "loa%ves/f% of bread" stands for "loaves of bread" or "loaf of bread". Without
// a slash the single form adds nothing, so "apple%s%" stands for "apples" or "apple". The reverse
// does not hold: "garlic", "ore" and "fish" have the bit with one name for both.
constexpr uint32_t kPile = 0x800;
// Selects the article "a" for the name, which is why the names in the table are written without
// one. Names that read as plurals, such as "scissors", "tongs" and "boots", leave both article
// bits clear. It combines with the pile bit where a single piece still needs an article: "sack%s%
// of flour" has 0x4000 | 0x800 = 0x4800.
constexpr uint32_t kA = 0x4000;
// The "an" counterpart, used for "anvil" and the axles. No row sets both article bits, so a new
// row should choose one or neither.
constexpr uint32_t kAn = 0x8000;
// Set for clothes, armour, weapons, shields and the tools held in a hand. Each row with this bit
// also has a layer other than 0, so a new wearable row needs both. A layer alone does not imply
// the bit: the backpack (21), the metal chest (29), the hair (11) and the beard (16) have a layer
// but leave the bit clear. No row joins it with the pile bit.
constexpr uint32_t kWearable = 0x00400000;
// Carried by both graphics of the metal door, 0x0675 shut and 0x0676 open, so the item still
// counts as a door after its graphic changes. With the article bit the flags are 0x20004000.
constexpr uint32_t kDoor = 0x20000000;

}  // namespace

// The returned reference stays valid until the program's static objects are destroyed, so callers
// can keep it or pointers to rows without copying. The list is const, so its addresses and its
// order do not change between calls.
const std::vector<cDemoItem>& DemoItems() {
    // A local static is built when control first gets here, and the language makes that safe when
    // threads race for the first call. Values in a row go by position: id, flags, height, weight,
    // name, layer. For example, {0x0F95, kA | kPile, 1, 5, "bolt%s% of cloth", 0} has flags
    // 0x4800, height 1, weight 5 and no layer. Swapping height and weight would still compile, but
    // a number too large for its field would not, since braces reject narrowing. No weight here
    // exceeds 255, the most one byte holds.
    static const std::vector<cDemoItem> items = {
        // Gold and containers.
        {0x0EED, kPile, 0, 0, "gold coin%s%", 0},
        {0x0E75, kA, 3, 3, "backpack", 21},
        {0x09AB, kA, 3, 25, "metal chest", 29},
        {0x0E79, kA, 1, 1, "pouch", 0},
        {0x0E76, kA, 2, 2, "bag", 0},
        {0x0E42, kA, 3, 15, "wooden chest", 0},
        // Tools.
        {0x0F9E, 0, 1, 1, "scissors", 0},
        {0x0F9D, kA, 1, 2, "sewing kit", 0},
        {0x13E3, kA | kWearable, 1, 8, "smith's hammer", 1},
        {0x0FBB, 0, 1, 2, "tongs", 0},
        {0x0E86, kA | kWearable, 1, 11, "pickaxe", 1},
        {0x0F39, kA, 1, 5, "shovel", 0},
        {0x0F43, kA | kWearable, 1, 4, "hatchet", 1},
        {0x1034, kA, 1, 2, "saw", 0},
        {0x1EBC, 0, 1, 1, "tinker's tools", 0},
        {0x0E9B, kA, 1, 1, "mortar and pestle", 0},
        {0x14FB, kPile, 0, 0, "lockpick%s%", 0},
        {0x0E21, kPile, 0, 0, "clean bandage%s%", 0},
        {0x0EF3, kPile, 0, 0, "blank scroll%s%", 0},
        {0x0EFA, kA | kWearable, 1, 3, "spellbook", 1},
        {0x0FF0, kA, 1, 1, "book", 0},
        {0x0FEF, kA, 1, 1, "book", 0},
        {0x0EB3, kA, 1, 5, "lute", 0},
        {0x0DC0, kA | kWearable, 1, 8, "fishing pole", 2},
        // Spell scrolls of the first two circles and a charged wand.
        {0x1F2E, kPile, 0, 1, "clumsy scroll%s%", 0},
        {0x1F2F, kPile, 0, 1, "food scroll%s%", 0},
        {0x1F30, kPile, 0, 1, "feeblemind scroll%s%", 0},
        {0x1F31, kPile, 0, 1, "heal scroll%s%", 0},
        {0x1F32, kPile, 0, 1, "arrow scroll%s%", 0},
        {0x1F33, kPile, 0, 1, "sight scroll%s%", 0},
        {0x1F2D, kPile, 0, 1, "armor scroll%s%", 0},
        {0x1F34, kPile, 0, 1, "weaken scroll%s%", 0},
        {0x1F35, kPile, 0, 1, "agility scroll%s%", 0},
        {0x1F36, kPile, 0, 1, "cunning scroll%s%", 0},
        {0x1F37, kPile, 0, 1, "cure scroll%s%", 0},
        {0x1F38, kPile, 0, 1, "harm scroll%s%", 0},
        {0x1F39, kPile, 0, 1, "magic trap scroll%s%", 0},
        {0x1F3A, kPile, 0, 1, "untrap scroll%s%", 0},
        {0x1F3B, kPile, 0, 1, "protection scroll%s%", 0},
        {0x1F3C, kPile, 0, 1, "strength scroll%s%", 0},
        // What a scribe works with: blank scrolls, travel scrolls and the runebook.
        {0x0E34, kPile, 0, 1, "blank scroll%s%", 0},
        {0x1F4C, kPile, 0, 1, "recall scroll%s%", 0},
        {0x1F60, kPile, 0, 1, "gate scroll%s%", 0},
        {0x22C5, kA, 1, 1, "runebook", 0},
        {0x0DF2, kA | kWearable, 1, 1, "magic wand", 1},
        // Reagents and arrows.
        {0x0F7A, kPile, 0, 0, "black pearl%s%", 0},
        {0x0F7B, kPile, 0, 0, "blood moss", 0},
        {0x0F84, kPile, 0, 0, "garlic", 0},
        {0x0F85, kPile, 0, 0, "ginseng", 0},
        {0x0F86, kPile, 0, 0, "mandrake root%s%", 0},
        {0x0F88, kPile, 0, 0, "nightshade", 0},
        {0x0F8C, kPile, 0, 0, "sulfurous ash", 0},
        {0x0F8D, kPile, 0, 0, "spiders' silk", 0},
        {0x0F3F, kPile, 0, 0, "arrow%s%", 0},
        // Clothing.
        {0x1F03, kA | kWearable, 1, 3, "robe", 22},
        {0x1517, kA | kWearable, 1, 1, "shirt", 5},
        {0x1EFD, kA | kWearable, 1, 2, "fancy shirt", 5},
        {0x152E, kWearable, 1, 2, "short pants", 4},
        {0x1539, kWearable, 1, 2, "long pants", 4},
        {0x1516, kA | kWearable, 1, 4, "skirt", 23},
        {0x1F01, kA | kWearable, 1, 3, "plain dress", 23},
        {0x170F, kWearable, 1, 2, "shoes", 3},
        {0x170D, kWearable, 1, 1, "sandals", 3},
        {0x170B, kWearable, 1, 3, "boots", 3},
        {0x1515, kA | kWearable, 1, 5, "cloak", 20},
        {0x1718, kA | kWearable, 1, 1, "wizard's hat", 6},
        // Weapons and a shield.
        {0x0F52, kA | kWearable, 1, 1, "dagger", 1},
        {0x13FF, kA | kWearable, 1, 6, "katana", 1},
        {0x0F5E, kA | kWearable, 1, 6, "broadsword", 1},
        {0x0F5C, kA | kWearable, 1, 14, "mace", 1},
        {0x1405, kA | kWearable, 1, 9, "war fork", 1},
        {0x0E89, kA | kWearable, 1, 4, "quarterstaff", 2},
        {0x13B2, kA | kWearable, 1, 6, "bow", 2},
        {0x0F50, kA | kWearable, 1, 7, "crossbow", 2},
        {0x1B73, kA | kWearable, 1, 5, "buckler", 2},
        // Food.
        {0x103B, kPile, 1, 1, "loa%ves/f% of bread", 0},
        {0x09D0, kPile, 1, 1, "apple%s%", 0},
        {0x09F1, kPile, 1, 1, "raw rib%s%", 0},
        // What the NPCs wear: hair, a beard, a guard's armour.
        {0x203B, 0, 0, 0, "short hair", 11},
        {0x203C, 0, 0, 0, "long hair", 11},
        {0x203D, kA, 0, 0, "ponytail", 11},
        {0x2040, kA, 0, 0, "short beard", 16},
        {0x13BF, kA | kWearable, 1, 7, "chainmail tunic", 13},
        {0x1412, kA | kWearable, 1, 5, "plate helm", 6},
        // Potions, bottles and a keg.
        {0x0F04, kPile, 1, 1, "potion%s%", 0},
        {0x0F06, kPile, 1, 1, "potion%s%", 0},
        {0x0F07, kPile, 1, 1, "potion%s%", 0},
        {0x0F08, kPile, 1, 1, "potion%s%", 0},
        {0x0F09, kPile, 1, 1, "potion%s%", 0},
        {0x0F0A, kPile, 1, 1, "potion%s%", 0},
        {0x0F0B, kPile, 1, 1, "potion%s%", 0},
        {0x0F0C, kPile, 1, 1, "potion%s%", 0},
        {0x0F0D, kPile, 1, 1, "potion%s%", 0},
        {0x1841, kPile, 1, 1, "potion%s%", 0},
        {0x0F0E, kPile, 1, 1, "empty bottle%s%", 0},
        {0x183D, kPile, 1, 1, "empty bottle%s%", 0},
        {0x1940, kA, 3, 20, "keg", 0},
        // Camping, crops and small devices.
        {0x0DE1, kPile, 1, 1, "kindling", 0},
        {0x0DE3, kA, 1, 0, "campfire", 0},
        {0x0A55, 0, 1, 5, "camp bedding", 0},
        {0x0A58, 0, 1, 5, "camp bedding", 0},
        {0x0DF9, kPile, 1, 1, "cotton", 0},
        {0x1EBD, kPile, 1, 1, "shea%ves/f% of wheat", 0},
        {0x1039, kA | kPile, 1, 5, "sack%s% of flour", 0},
        {0x1057, kA, 1, 2, "sextant", 0},
        {0x1059, kPile, 1, 1, "sextant parts", 0},
        {0x0E9C, kA, 1, 4, "drum", 0},
        {0x1EA8, kA, 3, 50, "slot machine", 0},
        {0x0FB1, kA, 3, 255, "forge", 0},
        {0x0FAF, kAn, 3, 255, "anvil", 0},
        // Dyes, a cannon, what blades cut and the light of glowing items.
        {0x0FA9, kPile, 1, 1, "dyes", 0},
        {0x0FAB, kA, 3, 10, "dye tub", 0},
        {0x0E8D, kA, 5, 255, "cannon", 0},
        {0x0E73, kPile, 1, 5, "cannon ball%s%", 0},
        {0x09CC, kPile, 1, 1, "fish", 0},
        {0x097A, kPile, 1, 1, "fish steak%s%", 0},
        {0x0DF8, kPile, 1, 1, "unspun wool", 0},
        {0x1078, kPile, 1, 1, "hide%s%", 0},
        {0x122A, 0, 0, 0, "blood", 0},
        {0x2006, kA, 1, 255, "corpse", 0},
        {0x1647, 0, 0, 0, "glower", 0},
        // Guild items, the guild shields and keys.
        {0x0ED5, kA, 20, 255, "guildstone", 0},
        {0x14F0, kA, 1, 1, "deed", 0},
        {0x1869, kA, 1, 1, "stone teleporter", 0},
        {0x1BC3, kA | kWearable, 1, 5, "chaos shield", 2},
        {0x1BC4, kA | kWearable, 1, 5, "order shield", 2},
        {0x100F, kA, 0, 1, "key", 0},
        {0x1010, kA, 0, 1, "key", 0},
        {0x1013, kA, 0, 1, "key", 0},
        // What crafters make besides the above.
        {0x0A2A, kA, 2, 5, "stool", 0},
        {0x09AA, kA, 2, 4, "wooden box", 0},
        {0x1B7A, kA | kWearable, 1, 5, "wooden shield", 2},
        {0x1DB9, kA | kWearable, 1, 1, "leather cap", 6},
        {0x13C6, kWearable, 1, 1, "leather gloves", 7},
        {0x13CC, kA | kWearable, 1, 4, "leather tunic", 13},
        {0x1BFB, kPile, 0, 0, "crossbow bolt%s%", 0},
        {0x1BD4, kPile, 0, 0, "arrow shaft%s%", 0},
        // Crafting materials and tinker parts.
        {0x0F95, kA | kPile, 1, 5, "bolt%s% of cloth", 0},
        {0x1766, kPile, 0, 0, "cut cloth", 0},
        {0x175D, kPile, 0, 0, "folded cloth", 0},
        {0x1067, kPile, 0, 0, "cut leather", 0},
        {0x1079, kPile, 1, 1, "hide%s%", 0},
        {0x1BD1, kPile, 0, 0, "feather%s%", 0},
        {0x1BD7, kPile, 1, 1, "board%s%", 0},
        {0x1BDD, kPile, 1, 1, "log%s%", 0},
        {0x1BF2, kPile, 0, 0, "ingot%s%", 0},
        {0x19B9, kPile, 1, 1, "ore", 0},
        {0x19BA, kPile, 1, 1, "ore", 0},
        {0x104D, kA | kPile, 1, 1, "clock frame%s%", 0},
        {0x104E, kA | kPile, 1, 1, "clock frame%s%", 0},
        {0x104F, kPile, 1, 1, "clock parts", 0},
        {0x1050, kPile, 1, 1, "clock parts", 0},
        {0x1051, kAn | kPile, 1, 1, "axle%s% with gears", 0},
        {0x1052, kAn | kPile, 1, 1, "axle%s% with gears", 0},
        {0x1053, kPile, 1, 1, "gears", 0},
        {0x1054, kPile, 1, 1, "gears", 0},
        {0x1055, kA | kPile, 1, 1, "hinge%s%", 0},
        {0x1056, kA | kPile, 1, 1, "hinge%s%", 0},
        {0x1058, kA, 1, 2, "sextant", 0},
        {0x105A, kPile, 1, 1, "sextant parts", 0},
        {0x105B, kAn | kPile, 1, 1, "axle%s%", 0},
        {0x105C, kAn | kPile, 1, 1, "axle%s%", 0},
        {0x105D, kPile, 1, 1, "springs", 0},
        {0x105E, kPile, 1, 1, "springs", 0},
        // A door of the first family, shut and open.
        {0x0675, kA | kDoor, 20, 255, "metal door", 0},
        {0x0676, kA | kDoor, 20, 255, "metal door", 0},
        // Gathering: gems, ore, logs, the other fish, a grave and its bones.
        {0x0F10, kPile, 1, 1, "emerald%s%", 0},
        {0x0F13, kPile, 1, 1, "rub%ies/y%", 0},
        {0x0F26, kPile, 1, 1, "diamond%s%", 0},
        {0x1BE0, kPile, 1, 2, "log%s%", 0},
        {0x0DBF, kA | kWearable, 1, 8, "fishing pole", 2},
        {0x09CD, kPile, 1, 1, "fish", 0},
        {0x09CE, kPile, 1, 1, "fish", 0},
        {0x0ED3, 0, 2, 255, "grave", 0},
        {0x1B11, 0, 1, 3, "bone", 0},
        {0x1B12, 0, 1, 3, "bone", 0},
        {0x1B13, 0, 1, 3, "bone", 0},
        {0x1B14, 0, 1, 3, "bone", 0},
        {0x1B15, 0, 1, 3, "bone", 0},
        {0x1B16, 0, 1, 3, "bone", 0},
        {0x1B17, 0, 1, 3, "bone", 0},
        {0x1B18, 0, 1, 3, "bone", 0},
        {0x1B19, 0, 1, 3, "bone", 0},
        {0x1B1A, 0, 1, 3, "bone", 0},
        {0x1B1B, 0, 1, 3, "bone", 0},
        {0x1B1C, 0, 1, 3, "bone", 0},
        {0x1AE0, 0, 1, 3, "skull", 0},
        {0x1AE1, 0, 1, 3, "skull", 0},
        {0x1AE2, 0, 1, 3, "skull", 0},
        {0x1AE3, 0, 1, 3, "skull", 0},
        {0x1AE4, 0, 1, 3, "skull", 0},
        // The graphic of spawners, seen only by staff.
        {0x1F13, kA, 0, 0, "spawner", 0},
        // Plate armour and the weapons that carry spells.
        {0x1415, kA | kWearable, 1, 10, "platemail tunic", 13},
        {0x1410, kWearable, 1, 5, "platemail arms", 19},
        {0x1411, kWearable, 1, 7, "platemail legs", 4},
        {0x1413, kA | kWearable, 1, 2, "platemail gorget", 10},
        {0x1414, kWearable, 1, 2, "platemail gloves", 7},
        {0x13FE, kA | kWearable, 1, 6, "katana", 1},
        {0x1407, kA | kWearable, 1, 14, "war mace", 1},
        // Maps and the instruments besides the lute and the drum.
        {0x14ED, kA, 0, 1, "blank map", 0},
        {0x14EB, kA, 0, 1, "map", 0},
        {0x0E9D, kA, 1, 2, "tambourine", 0},
        {0x0E9E, kA, 1, 2, "tambourine", 0},
        {0x0EB1, kA, 3, 35, "standing harp", 0},
        {0x0EB2, kA, 1, 10, "lap harp", 0},
        {0x0EB4, kA, 1, 5, "lute", 0},
        // The triggered loom and the dagger tool, with their materials.
        {0x1062, kA, 10, 255, "loom", 0},
        {0x0F51, kA | kWearable, 1, 1, "dagger", 1},
        // The thieves' practice dips.
        {0x1E2C, kA, 20, 255, "pickpocket dip", 0},
        {0x1E2D, kA, 20, 255, "pickpocket dip", 0},
        // The cannon a cannon deed builds.
        {0x0E91, kA, 8, 250, "cannon", 0},
    };
    return items;
}

// Adds to writers the caller has already set up and touches just the ids in the list, leaving
// other tiles to the caller. Both are taken by reference and changed in place. Nothing is
// returned, so a failure inside a writer is not reported from here.
void AddDemoItems(cTileDataWriter& tiles, cArtIndexWriter& art) {
    // Rows are applied in list order, so ids should stay unique: with two rows for one id, the
    // layer of the later row would replace that of the earlier one. Different ids may share a
    // name, as the two "book" rows and the many "potion%s%" rows do.
    for (const cDemoItem& item : DemoItems()) {
        // The layer is not among the arguments of this call, so it needs the separate assignment
        // below. Doing that second means nothing SetTile writes to the tile can replace the layer.
        // Rows with layer 0 go through the same assignment, which sets the field to 0 explicitly.
        // The backpack row, for instance, passes flags 0x4000, height 3 and weight 3 here, and
        // then gets quality 21.
        tiles.SetTile(item.id, item.flags, item.height, item.weight, item.name);
        // The client keeps the layer in the byte after the weight.
        tiles.Tile(item.id).quality = item.layer;
        // Marks the same id in the art index, keeping the two outputs in step. Without it an item
        // would have a name and a weight in the tile table but no matching mark in the index.
        art.SetTile(item.id, true);
    }
}

}  // namespace demo
