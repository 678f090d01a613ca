// Ore smelted at a forge, metal items smelted back into ingots, and repair
// at an anvil, each answered on its cursor.
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "skills/crafttarget_fixture.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int32_t kBlacksmithing = 7;
constexpr int32_t kMining = 45;
constexpr uint16_t kOre = 0x19B9;
constexpr uint16_t kIngots = 0x1BF2;
constexpr uint16_t kKatana = 0x13FF;
constexpr const char* kSmelted = "You have smelted your ore.";
constexpr const char* kPlaced = "You place some ingots in your pack.";

// Switches item smelting on for every test; the one about the switch turns it off again for
// itself. Each test answers a target cursor and then looks at the texts and at the pack.
class SmeltingTest : public CraftTargetTest {
protected:
    void SetUp() override {
        CraftTargetTest::SetUp();
        srvParms.SMELTABLEITEMS = 1;
    }
    // Counts ingots of one colour only. Passing -1 as the colour, as the tests do elsewhere,
    // counts them whatever their colour.
    int32_t Ingots(uint16_t colour) const { return ch_->CountItems(kIngots, colour, -1); }
};

// What the character's last used item is when the forge is picked. The cursor names only the
// forge, so the ore is found through that serial, which by then may mean something else, lie in a
// bag or be gone.
enum class Used { Ore, Gold, OreInBag, Nothing };

// Success turns each ore into two ingots, so 7 gives 14. A failure keeps half, rounded down: 7
// leaves 3, and 1 leaves 0, which destroys the pile. The amount is a 16-bit number, so 32767 ore
// can still become 65534 ingots, while 32768 would need 65536 and is refused untouched.
TEST_F(SmeltingTest, OreAtAForgeBecomesTwiceItsAmountInIngots) {
    const struct Case {
        const char* what;
        uint16_t amount;
        uint16_t colour;
        int32_t mining;
        bool pass;
        int forge;
        Used used;
        Texts texts;
        uint16_t ingotColour;
        int32_t ingots;
        int32_t oreLeft;  // -1 destroyed
    } cases[] = {
        {"7 iron ore", 7, 0, 0, true, 2, Used::Ore, {kSmelted, kPlaced}, kIronIngots, 14, -1},
        {"7 verite ore at 65.0", 7, kVeriteOre, 650, true, 3, Used::Ore, {kSmelted, kPlaced}, kVeriteIngots, 14, -1},
        {"a failure with 7", 7, 0, 0, false, 2, Used::Ore,
         {"Your hand slips and some of your materials are destroyed."}, kIronIngots, 0, 3},
        {"a failure with 1", 1, 0, 0, false, 2, Used::Ore,
         {"Your hand slips and the last of your materials are destroyed."}, kIronIngots, 0, -1},
        {"verite ore at 60.0", 7, kVeriteOre, 600, true, 2, Used::Ore,
         {"You have no idea what to do with this strange ore"}, kVeriteIngots, 0, 7},
        {"the forge at 4 tiles", 7, 0, 0, true, 4, Used::Ore, {"You cant smelt here."}, kIronIngots, 0, 7},
        {"the last used item swapped to gold", 7, 0, 0, true, 2, Used::Gold, {}, kIronIngots, 0, 7},
        {"the last used ore in a bag", 7, 0, 0, true, 2, Used::OreInBag,
         {"You can't use material outside your backpack"}, kIronIngots, 0, 7},
        {"the last used item gone", 7, 0, 0, true, 2, Used::Nothing, {}, kIronIngots, 0, 7},
        {"32767 ore", 32767, 0, 0, true, 2, Used::Ore, {kSmelted, kPlaced}, kIronIngots, 65534, -1},
        {"32768 ore", 32768, 0, 0, true, 2, Used::Ore, {"There is too much ore to smelt at once."}, kIronIngots, 0,
         32768},
    };
    int x = 1000;
    for (const Case& c : cases) {
        // Each row gets a new crafter 100 tiles further on, so no forge from an earlier row is
        // within reach and the pack starts without leftover ingots.
        NewCrafter(x += 100);
        ch_->skill[kMining] = static_cast<uint16_t>(c.mining);
        cWorldItem* ore = Stack(kOre, c.amount, c.colour);
        if (c.used == Used::OreInBag) {
            ASSERT_TRUE(ore->SetContSerial(Bag()->serial));
        }
        cWorldItem* gold = Stack(0x0EED, 500);
        if (c.used == Used::Gold) ch_->lastUsedItem = gold->serial;
        else if (c.used == Used::Nothing) ch_->lastUsedItem = -1;
        else ch_->lastUsedItem = ore->serial;
        const cWorldItem* forge = Station(kForge, c.forge);
        // Assigned and not appended, so a result left unused by a refused row does not carry over.
        checks_ = {c.pass};
        calls_.clear();
        // The cursor for smelting ore is 52, and its answer is the forge and not the ore.
        const auto sent = Answer(52, forge);
        EXPECT_EQ(SysTexts(sent), c.texts) << c.what;
        EXPECT_EQ(Ingots(c.ingotColour), c.ingots) << c.what;
        if (c.oreLeft < 0) {
            EXPECT_NE(ore->deleted, 0) << c.what;
        } else {
            EXPECT_EQ(ore->deleted, 0) << c.what;
            EXPECT_EQ(ore->amount, c.oreLeft) << c.what;
        }
        // The gold lies in the pack in every row, and no row may consume it, least of all the one
        // where it is the last used item.
        EXPECT_EQ(gold->amount, 500) << c.what;
        EXPECT_EQ(ch_->CountItems(kIngots, -1, -1), c.ingots) << "no other colour: " << c.what;
        // Rows refused early make no check. Where one is made, its range is 0 to 1000 even for
        // verite, whose minimum of 650 has been tested beforehand.
        if (!calls_.empty()) {
            EXPECT_EQ(calls_[0].skill, kMining);
            EXPECT_EQ(calls_[0].low, 0);
            EXPECT_EQ(calls_[0].high, 1000);
        }
    }
}

// Three ore give a single pile. It carries the name and colour of the ore type and can be stacked,
// with a weight set for one ingot and not for the pile.
TEST_F(SmeltingTest, SmeltedIngotsAreANamedPileOfTheTypesColour) {
    ch_->skill[kMining] = 700;
    cWorldItem* ore = Stack(kOre, 3, kVeriteOre);
    ch_->lastUsedItem = ore->serial;
    Answer(52, Station(kForge, 1));
    const auto piles = InPack(kIngots);
    ASSERT_EQ(piles.size(), 1u);
    EXPECT_EQ(piles[0]->GetNameString(), "Verite Ingot");
    EXPECT_EQ(piles[0]->GetColor(), kVeriteIngots);
    EXPECT_EQ(piles[0]->weight, 20);
    EXPECT_EQ(piles[0]->pileable, 1);
}

// The ingots follow from the weight, which is kept in hundredths of a stone: 1500 / 100 + 1 = 16.
// A failed check still destroys the item but yields one ingot. Every refusal leaves the item in
// place and gives none.
TEST_F(SmeltingTest, MetalItemsSmeltBackIntoIngotsByTheirWeight) {
    const struct Case {
        const char* what;
        uint16_t id;
        uint16_t colour;
        int32_t mining;
        bool pass;
        // Distance to the forge in tiles, or 0 for a row without one.
        int forge;
        bool inBag;
        Texts texts;
        int32_t ingots;
        bool gone;
    } cases[] = {
        {"a katana of 15 stones", kKatana, 0, 0, true, 2, false,
         {"You smelt the item and place some ingots in your pack."}, 16, true},
        {"a failure", kKatana, 0, 0, false, 2, false, {"You smelt the item but merely get usable ingots."}, 1, true},
        {"a shirt", 0x1517, 0, 0, true, 2, false, {"You cant smelt that item!"}, 0, false},
        {"a quarterstaff", 0x0E89, 0, 0, true, 2, false, {"You cant smelt that item!"}, 0, false},
        {"a club", 0x13B3, 0, 0, true, 2, false, {"You cant smelt that item!"}, 0, false},
        {"a wand", 0x0DF2, 0, 0, true, 2, false, {"You cant smelt that item!"}, 0, false},
        {"a wooden shield", 0x1B7A, 0, 0, true, 2, false, {"You cant smelt that item!"}, 0, false},
        {"a buckler", 0x1B73, 0, 0, true, 2, false, {"You smelt the item and place some ingots in your pack."}, 16,
         true},
        {"a mace", 0x0F5C, 0, 0, true, 2, false, {"You smelt the item and place some ingots in your pack."}, 16, true},
        {"the forge at 5 tiles", kKatana, 0, 0, true, 5, false, {" Must be closer to the forge."}, 0, false},
        {"no forge", kKatana, 0, 0, true, 0, false, {" Must be closer to the forge."}, 0, false},
        {"in a bag", kKatana, 0, 0, true, 2, true, {"You can't use material outside your backpack"}, 0, false},
        {"verite at 60.0", kKatana, kVeriteOre, 600, true, 2, false, {"You aren't skilled enough to even try that!"},
         0, false},
        {"a colour of no ore type", kKatana, 0x0123, 1000, true, 2, false, {}, 0, false},
    };
    int x = 1000;
    for (const Case& c : cases) {
        NewCrafter(x += 100);
        ch_->skill[kMining] = static_cast<uint16_t>(c.mining);
        cWorldItem* item = Stack(c.id, 1, c.colour);
        // Set for every row, so the differences in outcome come from the kind of item, its colour,
        // the skill and the forge, and not from its weight.
        item->weight = 1500;
        if (c.inBag) {
            ASSERT_TRUE(item->SetContSerial(Bag()->serial));
        }
        if (c.forge != 0) Station(kForge, c.forge);
        checks_ = {c.pass};
        calls_.clear();
        // Cursor 237 is answered with the item itself. The forge is looked for around the crafter,
        // which is why a missing one and one 5 tiles away get the same text.
        EXPECT_EQ(SysTexts(Answer(237, item)), c.texts) << c.what;
        EXPECT_EQ(ch_->CountItems(kIngots, -1, -1), c.ingots) << c.what;
        EXPECT_EQ(item->deleted != 0, c.gone) << c.what;
    }
    // The check of a smelted item is bounded by the ore type's minimum.
    NewCrafter(x += 100);
    // Above the minimum of 650 for verite, so the attempt reaches the check, whose lower bound is
    // then that minimum and not 0 as for ore.
    ch_->skill[kMining] = 700;
    cWorldItem* verite = Stack(kKatana, 1, kVeriteOre);
    Station(kForge, 1);
    calls_.clear();
    Answer(237, verite);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].low, 650);
    // No weight is set on this katana, and 0 / 100 + 1 still gives one ingot, in the colour of the
    // ore type and not plain iron.
    EXPECT_EQ(ch_->CountItems(kIngots, kVeriteIngots, -1), 1) << "weight 0: one ingot";
    EXPECT_EQ(InPack(kIngots)[0]->GetNameString(), "Verite ingot");
}

TEST_F(SmeltingTest, SmeltingItemsSwitchedOffChecksNothingElse) {
    srvParms.SMELTABLEITEMS = 0;
    cWorldItem* katana = Stack(kKatana, 1);
    EXPECT_EQ(SysTexts(Answer(237, katana)), Texts{"Smelting items is currently disabled!"});
    EXPECT_EQ(katana->deleted, 0);
    EXPECT_TRUE(calls_.empty());
    // An item 20 tiles away would normally be open to other objections. Getting the same text
    // shows that the switch is looked at before the target is.
    cWorldItem* elsewhere = Ground(ch_->pos.x + 20, ch_->pos.y, kKatana);
    EXPECT_EQ(SysTexts(Answer(237, elsewhere)), Texts{"Smelting items is currently disabled!"});
}

// Success takes points off the maximum and then fills the item up to it. From 50, skill 500 to 699
// costs 3 and leaves 47, 800 to 899 costs 2 and leaves 48, and 900 costs 1 and leaves 49. A
// failure costs 2 hit points and 1 of the maximum, so 40 of 50 becomes 38 of 49.
TEST_F(SmeltingTest, RepairTradesMaximumDurabilityForHitPoints) {
    const struct Case {
        const char* what;
        int32_t base;
        int32_t hp, maxHp;
        bool pass;
        int anvil;
        Texts texts;
        // The results have lower limits. At 80.0, 1 of 2 would lose its whole maximum on success
        // but keeps 1 of 1, and on failure the hit points stop at 0 instead of going negative.
        int32_t hpAfter, maxAfter;
    } cases[] = {
        {"80.0, success", 800, 40, 50, true, 2, {" * the item has been repaired.*"}, 48, 48},
        {"80.0, failure", 800, 40, 50, false, 2, {" * You fail to repair the item. *", " * You weaken the item.*"}, 38,
         49},
        {"50.0, success", 500, 40, 50, true, 2, {" * the item has been repaired.*"}, 47, 47},
        {"69.9, success", 699, 40, 50, true, 2, {" * the item has been repaired.*"}, 47, 47},
        {"89.9, success", 899, 40, 50, true, 2, {" * the item has been repaired.*"}, 48, 48},
        {"90.0, success", 900, 40, 50, true, 2, {" * the item has been repaired.*"}, 49, 49},
        {"49.9", 499, 40, 50, true, 2, {"* Your not skilled enough to repair items.*"}, 40, 50},
        {"broken", 800, 0, 50, true, 2, {" That item cant be repaired."}, 0, 50},
        {"the anvil at 5 tiles", 800, 40, 50, true, 5, {" Must be closer to the anvil."}, 40, 50},
        {"at full strength", 800, 50, 50, true, 2, {" That item is at full strength."}, 50, 50},
        {"at 1 of 1", 800, 1, 1, true, 2, {" That item is at full strength."}, 1, 1},
        {"1 of 2, success", 800, 1, 2, true, 2, {" * the item has been repaired.*"}, 1, 1},
        {"1 of 2, failure", 800, 1, 2, false, 2, {" * You fail to repair the item. *", " * You weaken the item.*"}, 0,
         1},
    };
    int x = 1000;
    for (const Case& c : cases) {
        NewCrafter(x += 100);
        // Repair goes by the base skill, so setting only the effective value would leave the smith
        // unskilled.
        ch_->baseSkill[kBlacksmithing] = static_cast<uint16_t>(c.base);
        cWorldItem* item = Stack(kKatana, 1);
        item->hp = c.hp;
        item->maxHp = c.maxHp;
        Station(kAnvil, c.anvil);
        checks_ = {c.pass};
        calls_.clear();
        EXPECT_EQ(SysTexts(Answer(236, item)), c.texts) << c.what;
        EXPECT_EQ(item->hp, c.hpAfter) << c.what;
        EXPECT_EQ(item->maxHp, c.maxAfter) << c.what;
    }
}

// Shows the order of the refusals. At 499 a locked-down item and even an empty target get the same
// skill message, so the target is not touched before the skill has been tested.
TEST_F(SmeltingTest, AnUnskilledSmithIsRefusedBeforeTheItemIsLookedAt) {
    ch_->baseSkill[kBlacksmithing] = 499;
    cWorldItem* locked = Stack(kKatana, 1);
    locked->movable |= 0x04;
    EXPECT_EQ(SysTexts(Answer(236, locked)), Texts{"* Your not skilled enough to repair items.*"});
    EXPECT_EQ(SysTexts(Answer(236, nullptr)), Texts{"* Your not skilled enough to repair items.*"});
    // One point more passes the skill test, and only then does the state of the item matter.
    ch_->baseSkill[kBlacksmithing] = 500;
    EXPECT_TRUE(SysTexts(Answer(236, locked)).empty()) << "a locked-down item ends it silently";
}

}  // namespace
