// What characters and containers weigh, and the overload rules.
#include <string>
#include <vector>

#include "script_world_fixture.h"
#include "world/weight.h"

namespace {

// Gives the tests known tile weights and two helpers that place items, so that the sums expected
// from Weight can be worked out by hand. Each test builds its characters and containers anew,
// calls Weight directly, and checks the result together with the fields it leaves behind: the
// stored weight, stamina or mana. Put and Wear return the new item, so a container can be filled
// by nesting the calls.
class WeightTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        Tile(3701).weight = 3;   // backpack
        Tile(0x0E79).weight = 1;  // pouch
        Tile(0x0E76).weight = 2;  // bag
        Tile(0x1BFB).weight = 3;  // a 3-stone thing
        Tile(0x0F3F).weight = 2;  // a 2-stone thing that stacks
        // Far above the other weights, so a 50 wrongly counted or left out shows at once in a sum.
        Tile(0x2000).weight = 50;
    }
    // Links the item through the container's serial and does not file it in the grid. The default
    // type 0 is no container, so pass 1 when the weight of what goes inside must count.
    static cWorldItem* Put(cWorldItem* container, uint16_t id, uint16_t amount = 1, int32_t type = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        item->type = type;
        item->SetContSerial(container->serial);
        return item;
    }
    static cWorldItem* Wear(cCharacter* ch, uint16_t id, uint8_t layer, uint16_t amount = 1) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->layer = layer;
        item->amount = amount;
        item->SetContSerial(ch->serial);
        return item;
    }
};

TEST_F(WeightTest, WhatACharacterCarries) {
    struct Case {
        const char* what;
        void (*load)(cCharacter* ch, cWorldItem* pack);
        // Items in the pack are multiplied by their amount, a held one is not: ten 2-stone items
        // add 20 in the pack but 2 in the hand. The 1000 gold add 5, or 0.005 each.
        int32_t stones;  // the backpack's own 3 included
    } cases[] = {
        {"nothing", [](cCharacter*, cWorldItem*) {}, 3},
        {"1000 gold", [](cCharacter*, cWorldItem* pack) { Put(pack, 3821, 1000); }, 3 + 5},
        {"a pouch holding 3 stones",
         [](cCharacter*, cWorldItem* pack) { Put(Put(pack, 0x0E79, 1, 1), 0x1BFB); }, 3 + 4},
        {"a stack of ten 2-stone items", [](cCharacter*, cWorldItem* pack) { Put(pack, 0x0F3F, 10); }, 3 + 20},
        {"the same stack held", [](cCharacter* ch, cWorldItem*) { Wear(ch, 0x0F3F, 1, 10); }, 3 + 2},
        {"mount, hair, beard, bank box and 0x1E5E",
         [](cCharacter* ch, cWorldItem*) {
             // Four 50-stone items on these layers add nothing, while the same item on layer 22
             // adds its full 50 in the next case.
             for (uint8_t layer : {25, 11, 16, 29}) Wear(ch, 0x2000, layer);
             Wear(ch, 7774, 5);
         },
         3},
        {"a 50-stone robe", [](cCharacter* ch, cWorldItem*) { Wear(ch, 0x2000, 22); }, 3 + 50},
        {"a dragged item", [](cCharacter* ch, cWorldItem*) { ch->draggedWeight = 7; }, 3 + 7},
    };
    for (const Case& c : cases) {
        cCharacter* ch = CharWithPack();
        c.load(ch, ch->GetBackpack());
        EXPECT_EQ(Weight.CalcCharWeight(ch), c.stones) << c.what;
        // The call also stores its result in the character, and CheckWalkWeight reads that stored
        // value.
        EXPECT_EQ(ch->weight, c.stones) << c.what;
    }
    EXPECT_EQ(Weight.CalcCharWeight(nullptr), 0);
    cCharacter* bare = CharAt(5, 5);
    Wear(bare, 0x2000, 1);
    EXPECT_EQ(Weight.CalcCharWeight(bare), 50) << "no backpack";
}

TEST_F(WeightTest, ContainersAndTheirCounts) {
    cCharacter* ch = CharWithPack();
    cWorldItem* pack = ch->GetBackpack();
    cWorldItem* bag = Put(pack, 0x0E76, 1, 1);
    // Differs from the -1 expected below, so that check proves count is written.
    int32_t count = 99;
    EXPECT_FLOAT_EQ(Weight.CalcContainerWeightAndCount(bag, count), 2.0f);
    EXPECT_EQ(count, -1) << "an empty bag";
    cWorldItem* pile = itemManager->NewItem(true);
    pile->SetId(0x0F3F);
    pile->amount = 4;
    // A plain item is weighed as a stack, 4 x 2 = 8, and its amount comes back as a negative
    // count.
    EXPECT_FLOAT_EQ(Weight.CalcContainerWeightAndCount(pile, count), 8.0f);
    EXPECT_EQ(count, -4);

    cWorldItem* pouch = Put(bag, 0x0E79, 1, 1);
    Put(pouch, 0x1BFB);
    Put(bag, 0x0F3F, 3);
    // The pouch's 1, the 3 inside it and the stack's 3 x 2 make 10; the bag's own 2 drop out once
    // it holds something. The stack counts as one item, hence 3.
    EXPECT_FLOAT_EQ(Weight.CalcContainerWeightAndCount(bag, count), 1.0f + 3.0f + 6.0f);
    EXPECT_EQ(count, 3) << "items at every depth";
    // Seen from the pack, the bag's 2 stones count on top of its 10, while the pack's own 3 are
    // left out.
    EXPECT_FLOAT_EQ(Weight.CalcContainerWeight(pack), 2.0f + 10.0f);
    EXPECT_FLOAT_EQ(Weight.CalcContainerWeight(nullptr), 0.0f);
    EXPECT_FLOAT_EQ(Weight.CalcContainerWeightAndCount(nullptr, count), 0.0f);
    EXPECT_EQ(count, 0);
    // An item whose type is no container is not looked into.
    cWorldItem* closed = Put(pack, 0x0E79, 1, 0);
    Put(closed, 0x2000);
    EXPECT_FLOAT_EQ(Weight.CalcContainerWeight(pack), 2.0f + 10.0f + 1.0f);
}

TEST_F(WeightTest, AContainmentCycleIsCutOff) {
    cWorldItem* a = itemManager->NewItem(true);
    a->SetId(0x0E76);
    a->type = 1;
    cWorldItem* b = Put(a, 0x0E76, 1, 1);
    // Now each bag lies in the other, so a walk down from either would not end by itself.
    a->SetContSerial(b->serial);
    LogCapture log;
    int32_t count = 0;
    EXPECT_GT(Weight.CalcContainerWeight(a), 0.0f);
    EXPECT_GT(Weight.CalcContainerWeightAndCount(a, count), 0.0f);
    // Each level holds one bag, so the count shows that the walk stops after 64. Each of the two
    // calls logs one warning.
    EXPECT_EQ(count, 64);
    EXPECT_EQ(log.Count('W'), 2);
}

TEST_F(WeightTest, OverloadedSteps) {
    // The hook's lambda captures nothing and can reach the vector only because it is static.
    static std::vector<std::string> messages;
    messages.clear();
    worldHooks.sysMessage = [](int32_t, const char* text) { messages.push_back(text); };
    struct Case {
        int32_t carried;
        int32_t stamina;
        bool walks;
        // Each stone over 230 costs 2 stamina: 240 takes 40 down to 20. Where the cost uses up
        // what is left, as with 2 stamina at 231 or 10 at 250, stamina ends at 0 and the step is
        // refused.
        int32_t staminaAfter;
    } cases[] = {
        {230, 40, true, 40},  // strength 50: 230 stones is the limit
        {231, 40, true, 38},
        {240, 40, true, 20},
        {231, 2, false, 0},
        {250, 10, false, 0},
    };
    for (const Case& c : cases) {
        cCharacter* ch = CharAt(10, 10);
        ch->SetBaseStrength(50);
        ch->SetBaseDexterity(100);
        ch->weight = c.carried;
        ch->stamina = c.stamina;
        messages.clear();
        EXPECT_EQ(Weight.CheckWalkWeight(ch), c.walks) << c.carried << " " << c.stamina;
        EXPECT_EQ(ch->stamina, c.staminaAfter) << c.carried << " " << c.stamina;
        if (c.walks)
            EXPECT_TRUE(messages.empty());
        else
            EXPECT_EQ(messages, (std::vector<std::string>{"You are overloaded! You can't hold all this weight.."}));
        EXPECT_EQ(ch->weight, c.carried) << "the stored weight is used, not recomputed";
    }
}

TEST_F(WeightTest, OverloadedCasting) {
    struct Case {
        int32_t carried;
        int32_t mana;
        bool penalty;
        // One stone over the limit takes 30 of the 50 mana; with only 10 left, the drain stops at
        // 0.
        int32_t manaAfter;
    } cases[] = {{230, 50, false, 50}, {231, 50, true, 20}, {300, 10, true, 0}};
    for (const Case& c : cases) {
        cCharacter* ch = CharAt(10, 10);
        ch->SetBaseStrength(50);
        ch->weight = c.carried;
        ch->mana = c.mana;
        EXPECT_EQ(Weight.DrainIfOverloaded(ch), c.penalty) << c.carried;
        EXPECT_EQ(ch->mana, c.manaAfter) << c.carried;
    }
}

}  // namespace
