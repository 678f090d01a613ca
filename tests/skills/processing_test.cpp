// Spinning, weaving, cutting, cooking, dough, pizza and the mortar: the last
// used item and the clicked one, where each lies, the skill check, and what
// the player is left with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/random.h"
#include "skills/processing_fixture.h"
#include "support/support.h"
#include "world/pointer.h"

namespace {

constexpr uint16_t kWool = 0x0DF8, kCotton = 0x0DF9, kYarn = 0x0E1D, kThread = 0x0FA0;
constexpr uint16_t kWheel = 0x10A4, kLoom = 0x105F, kOven = 0x0461, kGold = 0x0EED;
constexpr uint16_t kCloth = 0x175D, kBolt = 0x0F95, kBandage = 0x0E21, kCutCloth = 0x1766;
constexpr uint16_t kHide = 4216, kLeather = 4199, kRawRibs = 0x09F1, kRibs = 2546;
constexpr uint16_t kWater = 0x0FF8, kFlour = 0x103A, kDough = 0x103D, kTopping = 0x09C0, kPizza = 0x1083;
constexpr uint16_t kBone = 6935, kPowder = 0x0F8F;
constexpr const char* kOutside = "You can't use material outside your backpack";
constexpr const char* kTooMuch = "That is too much to work at once.";
// An amount is never negative, so -1 cannot be confused with a real count.
constexpr int kGone = -1;

// One use of a cursor: what was double-clicked before, what is clicked now, the result given to
// the skill check, and then the state of both items. Material that changes where it lies is
// described by usedAfter, while product is for an item that appears beside it.
struct Case {
    const char* name;
    int32_t cursor;
    uint16_t usedId;  // 0: nothing used before
    uint16_t usedAmount;
    At usedAt;
    uint16_t clickedId;
    uint16_t clickedAmount;
    At clickedAt;
    bool check;
    // What follows.
    bool checked;        // a skill check ran
    uint16_t usedAfter;  // id of the used item after
    int usedAmountAfter; // kGone: deleted
    bool clickedKept;
    uint16_t product;    // an item new in the backpack, 0 none
    int productAmount;
    std::vector<std::string> texts;
};

// Spinning triples the amount, so 4 wool give 12 yarn; 21846 would give 65538, more than a 16-bit
// amount holds, and is refused. A bolt gives 50 cut cloth, so 2 give 100, and 1311 would give
// 65550. Mixing takes a single piece from the pile, so even 65535 waters work and leave 65534. An
// empty list of texts means that the attempt ends silently.
const Case kCases[] = {
    {"wool spun to yarn", 164, kWool, 4, At::Pack, kWheel, 1, At::Near, true,
     true, kYarn, 12, true, 0, 0, {"You have successfully spun your material."}},
    {"cotton spun to thread", 166, kCotton, 2, At::Bag, kWheel, 1, At::Near, true,
     true, kThread, 6, true, 0, 0, {"You have successfully spun your material."}},
    {"a failed spin loses nothing", 164, kWool, 4, At::Pack, kWheel, 1, At::Near, false,
     true, kWool, 4, true, 0, 0, {"You failed to spin your material."}},
    {"a wheel that is no wheel", 164, kWool, 4, At::Pack, kLoom, 1, At::Near, true,
     false, kWool, 4, true, 0, 0, {"You cant tailor here."}},
    {"a wheel out of reach", 164, kWool, 4, At::Pack, kWheel, 1, At::Far, true,
     false, kWool, 4, true, 0, 0, {"You cant tailor here."}},
    {"gold used before the wheel", 164, kGold, 4, At::Pack, kWheel, 1, At::Near, true,
     false, kGold, 4, true, 0, 0, {}},
    {"wool on the cotton cursor", 166, kWool, 4, At::Pack, kWheel, 1, At::Near, true,
     false, kWool, 4, true, 0, 0, {}},
    {"wool outside the pack", 164, kWool, 4, At::Near, kWheel, 1, At::Near, true,
     false, kWool, 4, true, 0, 0, {}},
    {"wool too much to spin at once", 164, kWool, 21846, At::Pack, kWheel, 1, At::Near, true,
     false, kWool, 21846, true, 0, 0, {kTooMuch}},
    {"4 yarn are not enough", 165, kYarn, 4, At::Pack, kLoom, 1, At::Near, true,
     false, kYarn, 4, true, 0, 0, {"You do not have enough material to make anything!"}},
    {"7 yarn woven to cloth", 165, kYarn, 7, At::Pack, kLoom, 1, At::Near, true,
     true, kCloth, 1, true, 0, 0, {"You have made your cloth."}},
    {"20 thread woven to bolts", 165, kThread, 20, At::Pack, kLoom, 1, At::Near, true,
     true, kBolt, 5, true, 0, 0, {"You have made a bolt of cloth."}},
    {"gold on the loom", 165, kGold, 40, At::Pack, kLoom, 1, At::Near, false,
     false, kGold, 40, true, 0, 0, {}},
    {"3 cloth cut to bandages", 128, 0, 0, At::Pack, kCloth, 3, At::Pack, true,
     false, 0, 0, false, kBandage, 3, {"You cut some cloth into bandages, and put it in your backpack"}},
    {"a bolt of 2 cut to cloth", 128, 0, 0, At::Pack, kBolt, 2, At::Pack, true,
     false, 0, 0, false, kCutCloth, 100, {}},
    {"a hide cut to leather", 128, 0, 0, At::Pack, kHide, 5, At::Pack, true,
     false, 0, 0, false, kLeather, 5, {}},
    {"cloth on the ground", 128, 0, 0, At::Pack, kCloth, 3, At::Near, true,
     false, 0, 0, true, 0, 0, {kOutside}},
    {"cloth in another's pack", 128, 0, 0, At::Pack, kCloth, 3, At::OtherPack, true,
     false, 0, 0, true, 0, 0, {kOutside}},
    {"a bolt pile too large", 128, 0, 0, At::Pack, kBolt, 1311, At::Pack, true,
     false, 0, 0, true, 0, 0, {kTooMuch}},
    {"gold is not cut", 128, 0, 0, At::Pack, kGold, 3, At::Pack, true,
     false, 0, 0, true, 0, 0, {"You cannot cut anything from that item."}},
    {"raw ribs in a bag", 68, kRawRibs, 5, At::Bag, kOven, 1, At::Near, true,
     false, kRawRibs, 5, true, 0, 0, {kOutside}},
    {"5 raw ribs cooked", 68, kRawRibs, 5, At::Pack, kOven, 1, At::Near, true,
     true, 0, kGone, true, kRibs, 5, {"You have cooked the ribs,and it smells great."}},
    {"ribs on the bird cursor", 54, kRawRibs, 5, At::Pack, kOven, 1, At::Near, true,
     false, kRawRibs, 5, true, 0, 0, {}},
    {"an oven out of reach", 68, kRawRibs, 5, At::Pack, kOven, 1, At::Far, true,
     false, kRawRibs, 5, true, 0, 0, {}},
    {"one of 3 waters to 2 dough", 173, kWater, 3, At::Pack, kFlour, 1, At::Pack, true,
     true, kWater, 2, false, kDough, 2, {"You have mixed very well to make your dough."}},
    {"spilt water", 173, kWater, 3, At::Pack, kFlour, 1, At::Pack, false,
     true, kWater, 3, true, 0, 0, {"You failed to mix, and spilt your water."}},
    {"gold poured on flour", 173, kGold, 3, At::Pack, kFlour, 1, At::Pack, true,
     false, kGold, 3, true, 0, 0, {}},
    {"water on no flour", 173, kWater, 3, At::Pack, kGold, 1, At::Pack, true,
     false, kWater, 3, true, 0, 0, {"You cant mix here."}},
    {"a full pile of water gives one", 173, kWater, 65535, At::Pack, kFlour, 1, At::Pack, true,
     true, kWater, 65534, false, kDough, 2, {"You have mixed very well to make your dough."}},
    {"a pizza made", 174, kTopping, 1, At::Pack, kDough, 1, At::Pack, true,
     true, kPizza, 2, false, 0, 0, {"You have made your uncooked pizza, ready to place in oven."}},
    {"a failed pizza", 174, kTopping, 1, At::Pack, kDough, 1, At::Pack, false,
     true, kTopping, 1, false, 0, 0, {"You failed to mix."}},
    {"bone ground to powder", 108, 0, 0, At::Pack, kBone, 3, At::Pack, true,
     false, 0, 0, false, kPowder, 1, {"You grind some bone into powder."}},
    {"bone on the ground", 108, 0, 0, At::Pack, kBone, 3, At::Near, true,
     false, 0, 0, true, 0, 0, {kOutside}},
    {"gold in the mortar", 108, 0, 0, At::Pack, kGold, 3, At::Pack, true,
     false, 0, 0, true, 0, 0, {"That is not a valid reagent."}},
};

TEST_F(ProcessingTest, ProcessingFromThePlayersOwnMaterial) {
    int x = 1000;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new crafter twenty tiles further on, so that the stations and packs of
        // earlier cases are out of reach and the pack holds only what this case puts there.
        NewCrafter(x += 20);
        cWorldItem* used = c.usedId != 0 ? Place(c.usedAt, c.usedId, c.usedAmount) : nullptr;
        // With nothing used before, this sets the last used item to -1, so nothing is carried over
        // from an earlier case.
        Use(used);
        cWorldItem* clicked = Place(c.clickedAt, c.clickedId, c.clickedAmount);
        // The serials are kept because the attempt may delete either item; afterwards the items
        // are looked up again by serial.
        const int32_t usedSerial = used != nullptr ? used->serial : -1;
        const int32_t clickedSerial = clicked->serial;
        calls_.clear();
        checks_.assign({c.check});
        const std::vector<SentPacket> sent = Answer(c.cursor, clicked);
        EXPECT_EQ(SysTexts(sent), c.texts);
        EXPECT_EQ(!calls_.empty(), c.checked);
        if (used != nullptr) {
            const cWorldItem* after = FindItemBySerial(usedSerial);
            if (c.usedAmountAfter == kGone) {
                // A deleted item may be gone from the lookup or still be found with its deleted
                // mark set, and both count as gone.
                EXPECT_TRUE(after == nullptr || after->deleted != 0);
            } else {
                ASSERT_NE(after, nullptr);
                EXPECT_EQ(after->GetId(), c.usedAfter);
                EXPECT_EQ(after->amount, c.usedAmountAfter);
            }
        }
        const cWorldItem* clickedAfter = FindItemBySerial(clickedSerial);
        EXPECT_EQ(clickedAfter != nullptr && clickedAfter->deleted == 0, c.clickedKept);
        if (c.product != 0) {
            // The product must lie in one pile, so the number of items is checked before the
            // amount.
            ASSERT_EQ(InPack(c.product).size(), 1u);
            EXPECT_EQ(InPack(c.product)[0]->amount, c.productAmount);
        }
    }
}

// Each mix takes one of what is used and one of what it is mixed on, so one
// flour cannot make dough without end, nor one dough pizza.
TEST_F(ProcessingTest, EachMixUsesUpOneOfEachIngredient) {
    // The amounts left after one mix. With usedLeft at kGone the last piece may have turned into
    // the product, which is why the two outcomes are checked in different ways below.
    struct Row {
        const char* name;
        int32_t cursor;
        uint16_t used, usedAmount, clicked, clickedAmount;
        bool check;
        int usedLeft, clickedLeft;  // kGone: used up
        uint16_t product;           // where the used item is left, in the pack beside it
        int productAmount;
    } rows[] = {
        {"one water on one flour", 173, kWater, 1, kFlour, 1, true, kGone, kGone, kDough, 2},
        {"one water on three flour", 173, kWater, 1, kFlour, 3, true, kGone, 2, kDough, 2},
        {"four waters on three flour", 173, kWater, 4, kFlour, 3, true, 3, 2, kDough, 2},
        {"spilt water keeps the flour", 173, kWater, 4, kFlour, 3, false, 4, 3, 0, 0},
        {"one topping on one dough", 174, kTopping, 1, kDough, 1, true, kGone, kGone, kPizza, 2},
        {"two toppings on five dough", 174, kTopping, 2, kDough, 5, true, 1, 4, kPizza, 2},
        {"a failed pizza spoils one dough", 174, kTopping, 2, kDough, 5, false, 2, 4, 0, 0},
    };
    int x = 3000;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NewCrafter(x += 20);
        cWorldItem* used = Place(At::Pack, r.used, r.usedAmount);
        Use(used);
        cWorldItem* clicked = Place(At::Pack, r.clicked, r.clickedAmount);
        const int32_t usedSerial = used->serial, clickedSerial = clicked->serial;
        // A failure does not cost the same for both mixes: spilt water leaves water and flour
        // whole, while a failed pizza keeps the toppings but spoils one dough.
        checks_.assign({r.check});
        Answer(r.cursor, clicked);
        // Gives the amount under a serial, or kGone if the item is missing or marked deleted.
        const auto left = [](int32_t serial) {
            const cWorldItem* item = FindItemBySerial(serial);
            return item == nullptr || item->deleted != 0 ? kGone : static_cast<int>(item->amount);
        };
        const cWorldItem* usedAfter = FindItemBySerial(usedSerial);
        // One water on one flour: the water's serial is still found, but the item is now 2 dough.
        // Without this branch its amount of 2 would be taken for water left over.
        if (r.usedLeft == kGone && r.product != 0 && usedAfter != nullptr && usedAfter->deleted == 0) {
            // A single piece becomes the product where it lies.
            EXPECT_EQ(usedAfter->GetId(), r.product);
            EXPECT_EQ(usedAfter->amount, r.productAmount);
        } else {
            // Four waters on three flour: the pile keeps its serial and drops to 3, the flour
            // drops to 2, and the 2 dough are a separate item in the pack.
            EXPECT_EQ(left(usedSerial), r.usedLeft);
            if (r.product != 0) {
                ASSERT_EQ(InPack(r.product).size(), 1u);
                EXPECT_EQ(InPack(r.product)[0]->amount, r.productAmount);
            }
        }
        EXPECT_EQ(left(clickedSerial), r.clickedLeft);
    }
}

TEST_F(ProcessingTest, ProductsKeepTheClothColourAndTheCookedBits) {
    // A coloured cloth is used because the bandages are a new item, and the colour has to be
    // carried over to them.
    cWorldItem* cloth = Stack(kCloth, 3, 0x0021);
    Answer(128, cloth);
    ASSERT_EQ(InPack(kBandage).size(), 1u);
    EXPECT_EQ(InPack(kBandage)[0]->GetColor(), 0x0021);
    EXPECT_EQ(InPack(kBandage)[0]->pileable, 1);

    cWorldItem* ribs = Stack(kRawRibs, 5);
    // Both bits are set so that the test can tell them apart: cooking must clear the raw bit and
    // leave the kind of food as it was.
    ribs->foodKinds = kFoodMeat | kFoodRaw;
    Use(ribs);
    Answer(68, Station(kOven, 1));
    ASSERT_EQ(InPack(kRibs).size(), 1u);
    const cWorldItem* cooked = InPack(kRibs)[0];
    EXPECT_EQ(cooked->type, 14);
    EXPECT_EQ(cooked->foodKinds & kFoodMeat, kFoodMeat);
    EXPECT_EQ(cooked->foodKinds & kFoodRaw, 0);
    EXPECT_EQ(calls_.back().skill, 13);
}

// A failed weave breaks one to all of the material; all of it deletes it.
TEST_F(ProcessingTest, AFailedWeaveKeepsZeroToSix) {
    const cWorldItem* loom = Station(kLoom, 1);
    bool sawDeleted = false, sawKept = false;
    // How much is lost is drawn at random, so forty seeds are tried and both a total and a partial
    // loss must turn up among them.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        ScopedSeed fixed(seed);
        cWorldItem* yarn = Stack(kYarn, 7);
        Use(yarn);
        checks_.assign({false});
        const std::vector<std::string> texts = SysTexts(Answer(165, loom));
        EXPECT_EQ(texts, (std::vector<std::string>{"You failed to make cloth.", "You have broken and lost some material!"}));
        if (yarn->deleted != 0) {
            sawDeleted = true;
        } else {
            sawKept = true;
            // From 7 yarn a failure takes 1 to 7. At least one is always lost, so at most 6 stay,
            // and a pile of none is deleted instead of being left with amount 0.
            EXPECT_GE(yarn->amount, 1);
            EXPECT_LE(yarn->amount, 6);
            EXPECT_EQ(yarn->GetId(), kYarn);
            // The rest is removed so that the next seed starts from its own 7 yarn with no
            // leftovers in the pack.
            itemManager->DeleteItem(yarn);
        }
    }
    EXPECT_TRUE(sawDeleted);
    EXPECT_TRUE(sawKept);
}

// A double-click made while the cursor waited must not turn the new item
// into the product.
TEST_F(ProcessingTest, ALastUsedItemOtherThanTheCursorsIsIgnored) {
    cWorldItem* wool = Stack(kWool, 4);
    cWorldItem* gold = Stack(kGold, 100);
    Use(wool);
    // The cursor is opened and answered by hand, because the last used item has to change between
    // the two steps.
    TargetCursor(slot_, 164, "?");
    // Takes the packets sent so far, so that the texts checked below can come only from the reply.
    Sent(slot_);
    Use(gold);
    const cWorldItem* wheel = Station(kWheel, 1);
    Dispatch(slot_, testclient::TargetReplyPacket(164, static_cast<uint32_t>(wheel->serial), wheel->pos.x,
                                                  wheel->pos.y, 0, kWheel));
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
    EXPECT_EQ(gold->GetId(), kGold);
    EXPECT_EQ(gold->amount, 100);
    // The wool is not spun either: once the last used item differs from the one the cursor was
    // opened for, the whole reply does nothing.
    EXPECT_EQ(wool->amount, 4);
}

TEST_F(ProcessingTest, EachReagentOpensItsPotionMenu) {
    // A reagent's item id and the number of the menu that clicking it with the mortar must open.
    struct Row {
        uint16_t reagent;
        int32_t menu;
    } rows[] = {{3960, 1002}, {3962, 997}, {3963, 991}, {3972, 992}, {3973, 994},
                {3974, 998},  {3976, 996}, {3980, 993}, {3981, 995}};
    std::string items;
    // Every menu needs a section of its own with at least one entry, so that there is something to
    // send. All nine are joined first, since the file is written once.
    for (const Row& r : rows)
        items += "SECTION ITEMMENU " + std::to_string(r.menu) + "\n{\nPotions\n0F06 Weak\nMIX 1\n}\n";
    WriteScript(SLOT_ITEMS, "items.scp", items);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reagent);
        const std::vector<SentPacket> menus = OfId(Answer(108, Stack(r.reagent, 1)), 0x7C);
        ASSERT_EQ(menus.size(), 1u);
        // The menu packet carries the section number plus 256, so section 1002 arrives as 1258.
        EXPECT_EQ(ReadMenu(menus[0]).id, r.menu + 256);
    }
    EXPECT_TRUE(OfId(Answer(108, Stack(0x0E9B, 1)), 0x1C).empty()) << "the mortar on itself does nothing";
}

}  // namespace

namespace {

// The whole way: the double-click on the material sends the cursor, and the
// reply on the station works the item double-clicked.
TEST_F(ProcessingTest, TheDoubleClickedMaterialIsTheOneWorked) {
    // The amount is what the double-clicked pile holds afterwards, starting from 2. Spinning turns
    // the pile itself into 6 yarn or thread, while mixing takes one water and leaves the other, so
    // the last row still expects water.
    struct Row {
        uint16_t material;
        uint16_t station;
        int32_t cursor;
        uint16_t product;
        int amount;
    } rows[] = {
        {kWool, kWheel, 164, kYarn, 6},
        {kCotton, kWheel, 166, kThread, 6},
        {kWater, kFlour, 173, kWater, 1},
    };
    // The setting is shared by the whole program, so its value is kept here and put back at the
    // end for the tests that follow.
    const auto delay = srvParms.OBJECTDELAY;
    srvParms.OBJECTDELAY = 0;  // one double-click after the other
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cursor);
        cWorldItem* material = Stack(r.material, 2);
        const cWorldItem* station = Station(r.station, 1);
        Dispatch(slot_, testclient::DoubleClickPacket(static_cast<uint32_t>(material->serial)));
        std::vector<SentPacket> cursors = OfId(Sent(slot_), 0x6C);
        ASSERT_EQ(cursors.size(), 1u);
        // The cursor number must follow from the material alone, as the test never sets the last
        // used item itself.
        EXPECT_EQ(static_cast<int32_t>(cursors[0].U32(2)), r.cursor);
        Dispatch(slot_, testclient::TargetReplyPacket(static_cast<uint32_t>(r.cursor),
                                                      static_cast<uint32_t>(station->serial), station->pos.x,
                                                      station->pos.y, 0, r.station));
        Sent(slot_);
        // The same item is read again, because the work must fall on the pile that was
        // double-clicked and not on a new one.
        EXPECT_EQ(material->GetId(), r.product);
        EXPECT_EQ(material->amount, r.amount);
    }
    srvParms.OBJECTDELAY = delay;
}

}  // namespace
