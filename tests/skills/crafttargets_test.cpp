// The crafting cursors answered on materials: what each records in the
// crafting state, which make menu opens with which skill, the refusals,
// and that every crafter pays with the colour he clicked.
#include <functional>
#include <string>
#include <vector>

#include "skills/crafttarget_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// Item ids as the cursors see them. kRare further down is a colour and not an id, used where a
// test must tell one pile from a plain one.
constexpr uint16_t kBolt = 0x0F95;
constexpr uint16_t kCutCloth = 0x1766;
constexpr uint16_t kFoldedCloth = 0x175D;
constexpr uint16_t kCutLeather = 0x1067;
constexpr uint16_t kHides = 0x1078;
constexpr uint16_t kShafts = 0x1BD4;
constexpr uint16_t kFeathers = 0x1BD1;
constexpr uint16_t kLogs = 0x1BDD;
constexpr uint16_t kBoards = 0x1BD7;
constexpr uint16_t kIngots = 0x1BF2;
constexpr uint16_t kRare = 0x0481;
constexpr uint16_t kOre = 0x19B9;
constexpr const char* kOutside = "You can't use material outside your backpack";

// Where the clicked pile lies: directly in the backpack, in a bag inside it, or on the floor one
// tile east of the crafter. The table expects the last two to be refused, as a bag does not count
// as the backpack here.
enum class Place { Pack, Bag, Ground };

// A stack to create. The same type describes the clicked pile and the extra ones, but the extra
// ones go straight into the backpack.
struct Pile {
    uint16_t id;
    uint16_t amount;
    uint16_t colour;
};

// One row of the table. The fields up to anvil set the scene, and those from texts on are what
// must be seen after the cursor is answered. Rows are filled by position, so a new field has to be
// added to each row in the same place.
struct Case {
    const char* what;
    int32_t cursor;
    Pile clicked;
    Place place;
    std::vector<Pile> more;  // further stacks in the pack
    // Fletching needs two materials: the double-clicked one is stored here and the clicked one
    // becomes the second. Feathers clicked with shafts stored open menu 60, while feathers clicked
    // with feathers stored are refused.
    uint16_t stored;          // material id the double-click stored
    int anvil;                // tiles to the anvil, 0 none
    // Compared as a whole list, so an empty one means that no system message may arrive, not that
    // messages are ignored.
    Texts texts;
    int32_t menu;             // 0: none opens
    // NewCrafter sets makingSkill to -1, so -1 in a row means that the answer started no craft.
    int32_t skill;
    // A refusal does not always leave this at 0: fletching keeps the stored id, and the anvil rows
    // refused for distance or for a bag expect the ingot id.
    uint16_t materialId;
    // 0xFFFF is the value of a reset state. It also stays in rows for logs, boards and fletching
    // whose menu opens, so it does not by itself mean a refusal. The anvil rows expect 0 even when
    // the ingots are refused.
    uint16_t materialColour;
    // The amount found in the clicked colour. It is 5 for five iron ingots lying beside three
    // verite ones. The rows with too little material keep the count although no menu opens, such
    // as 3 for three logs given to a tinker.
    int32_t materialCount;
    uint16_t secondId;
    int32_t secondCount;
};

class CraftingTargetTest : public CraftTargetTest {};

TEST_F(CraftingTargetTest, MaterialsOpenTheirCraftsMenuOrAreRefused) {
    // The amounts sit on both sides of the limits. A bolt becomes 50 cloth, so 3 give 150 and 1400
    // would give 70000, more than 16 bits hold. A blade needs two logs where a carpenter needs
    // one, and a tinker needs four logs but only two ingots. An anvil is reached from 3 tiles and
    // not from 5.
    const Case cases[] = {
        {"bolt of 3", 167, {kBolt, 3, kRare}, Place::Pack, {}, 0, 0, {}, 30, 34, kCutCloth, kRare, 150, 0, 0},
        {"bolt of 1", 167, {kBolt, 1, 0}, Place::Pack, {}, 0, 0, {}, 30, 34, kCutCloth, 0, 50, 0, 0},
        {"bolt of 1400", 167, {kBolt, 1400, 0}, Place::Pack, {}, 0, 0,
         {"That is too much cloth to cut at once."}, 0, -1, 0, 0xFFFF, 0, 0, 0},
        {"bolt in a bag", 167, {kBolt, 2, 0}, Place::Bag, {}, 0, 0, {kOutside}, 0, -1, 0, 0xFFFF, 0, 0, 0},
        {"cut leather", 167, {kCutLeather, 5, 0}, Place::Pack, {}, 0, 0, {}, 40, 34, kCutLeather, 0, 5, 0, 0},
        {"hides", 167, {kHides, 3, 0}, Place::Pack, {}, 0, 0, {}, 40, 34, kHides, 0, 3, 0, 0},
        {"folded cloth", 167, {kFoldedCloth, 7, 0}, Place::Pack, {}, 0, 0, {}, 30, 34, kFoldedCloth, 0, 7, 0, 0},
        {"logs to a tailor", 167, {kLogs, 7, 0}, Place::Pack, {}, 0, 0,
         {"You cannot use that material for tailoring."}, 0, -1, 0, 0xFFFF, 0, 0, 0},
        {"shafts then feathers", 172, {kFeathers, 20, 0}, Place::Pack, {{kShafts, 10, 0}}, kShafts, 0, {}, 60, 8,
         kShafts, 0xFFFF, 10, kFeathers, 20},
        {"feathers then shafts", 172, {kShafts, 4, 0}, Place::Pack, {{kFeathers, 9, 0}}, kFeathers, 0, {}, 60, 8,
         kFeathers, 0xFFFF, 9, kShafts, 4},
        {"feathers twice", 172, {kFeathers, 20, 0}, Place::Pack, {}, kFeathers, 0,
         {"You cannot use that for fletching."}, 0, -1, kFeathers, 0xFFFF, 0, 0, 0},
        {"feathers on the ground", 172, {kFeathers, 20, 0}, Place::Ground, {}, kShafts, 0, {kOutside}, 0, -1,
         kShafts, 0xFFFF, 0, 0, 0},
        {"one log with a blade", 86, {kLogs, 1, 0}, Place::Pack, {}, 0, 0,
         {"You don't have enough material to make anything."}, 0, -1, 0, 0xFFFF, 1, 0, 0},
        {"two logs with a blade", 86, {kLogs, 2, 0}, Place::Pack, {}, 0, 0, {}, 65, 8, kLogs, 0xFFFF, 2, 0, 0},
        {"logs for a carpenter", 134, {kLogs, 1, 0}, Place::Pack, {}, 0, 0, {}, 19, 11, kLogs, 0xFFFF, 1, 0, 0},
        {"boards for a carpenter", 134, {kBoards, 6, 0}, Place::Pack, {}, 0, 0, {}, 20, 11, kBoards, 0xFFFF, 6, 0, 0},
        {"ingots for a carpenter", 134, {kIngots, 6, 0}, Place::Pack, {}, 0, 0, {}, 0, -1, 0, 0xFFFF, 0, 0, 0},
        {"a log in a bag", 134, {kLogs, 5, 0}, Place::Bag, {}, 0, 0, {kOutside}, 0, -1, 0, 0xFFFF, 0, 0, 0},
        {"three logs to a tinker", 180, {kLogs, 3, 0}, Place::Pack, {}, 0, 0,
         {"You don't have enough log's to make anything."}, 0, -1, 0, 0xFFFF, 3, 0, 0},
        {"one ingot to a tinker", 180, {kIngots, 1, 0}, Place::Pack, {}, 0, 0,
         {"You don't have enough ingots to make anything."}, 0, -1, 0, 0xFFFF, 1, 0, 0},
        {"four logs to a tinker", 180, {kLogs, 4, 0}, Place::Pack, {}, 0, 0, {}, 70, 37, kLogs, 0xFFFF, 4, 0, 0},
        {"verite ingots to a tinker", 180, {kIngots, 2, kVeriteIngots}, Place::Pack, {{kIngots, 9, 0}}, 0, 0, {},
         80, 37, kIngots, kVeriteIngots, 2, 0, 0},
        {"feathers to a tinker", 180, {kFeathers, 9, 0}, Place::Pack, {}, 0, 0,
         {"You cannot use that material for tinkering."}, 0, -1, 0, 0xFFFF, 0, 0, 0},
        {"iron ingots at an anvil", 50, {kIngots, 5, kIronIngots}, Place::Pack, {{kIngots, 3, kVeriteIngots}}, 0, 2,
         {}, 3, 7, kIngots, kIronIngots, 5, 0, 0},
        {"verite ingots at an anvil", 50, {kIngots, 2, kVeriteIngots}, Place::Pack, {}, 0, 3, {}, 4, 7, kIngots,
         kVeriteIngots, 2, 0, 0},
        {"ingots of no ore type", 50, {kIngots, 5, 0x0123}, Place::Pack, {}, 0, 2,
         {"You cannot use that material for blacksmithing"}, 0, -1, 0, 0, 0, 0, 0},
        {"ingots 5 tiles from the anvil", 50, {kIngots, 5, 0}, Place::Pack, {}, 0, 5,
         {"The anvil is too far away."}, 0, -1, kIngots, 0, 0, 0, 0},
        {"ingots without an anvil", 50, {kIngots, 5, 0}, Place::Pack, {}, 0, 0, {"The anvil is too far away."}, 0,
         -1, kIngots, 0, 0, 0, 0},
        {"ingots in a bag", 50, {kIngots, 5, 0}, Place::Bag, {}, 0, 2, {kOutside}, 0, -1, kIngots, 0, 0, 0, 0},
    };
    int x = 1000;
    for (const Case& c : cases) {
        // Without this gap, an anvil placed for one row could be found by the crafter of a later
        // row that expects none.
        x += 100;  // every crafter stands in sector cells of his own
        NewCrafter(x);
        cWorldItem* clicked = nullptr;
        if (c.place == Place::Ground) {
            clicked = Ground(x + 1, 1000, c.clicked.id);
        } else {
            // Inside takes the container's serial, so a bagged pile has the bag as its container
            // and the backpack only as the bag's container.
            clicked = Inside(c.place == Place::Bag ? Bag()->serial : pack_->serial, c.clicked.id);
        }
        clicked->amount = c.clicked.amount;
        clicked->SetColor(c.clicked.colour);
        for (const Pile& s : c.more) Stack(s.id, s.amount, s.colour);
        if (c.anvil != 0) Station(kAnvil, c.anvil);
        // Must follow NewCrafter, which resets the crafting state and would wipe the stored id.
        Make().materialId = c.stored;
        // Set for all rows, although the blade cursor is the one it is meant for. It gives the
        // crafter an existing item as the last one used.
        ch_->lastUsedItem = Inside(pack_->serial, 0x0EC4)->serial;  // the blade
        const auto sent = Answer(c.cursor, clicked);
        EXPECT_EQ(SysTexts(sent), c.texts) << c.what;
        EXPECT_EQ(MenuSent(sent), c.menu) << c.what;
        EXPECT_EQ(ch_->makingSkill, c.skill) << c.what;
        // Read after the answer and checked for refused rows too, so a refusal that leaves the
        // wrong material behind fails here even when its message is right.
        const ItemMakeState& m = Make();
        EXPECT_EQ(m.materialId, c.materialId) << c.what;
        EXPECT_EQ(m.materialColour, c.materialColour) << c.what;
        EXPECT_EQ(m.materialCount, c.materialCount) << c.what;
        EXPECT_EQ(m.secondMaterialId, c.secondId) << c.what;
        EXPECT_EQ(m.secondMaterialCount, c.secondCount) << c.what;
    }
}

// Follows one bolt from click to cloth, then tries one that is just too large. The colour has to
// reach both the new pile and madeColour, because the first decides what is paid and the second
// what the product looks like.
TEST_F(CraftingTargetTest, CuttingABoltLeavesOnePileOfItsColourAndTheMadeColour) {
    NewCrafter(1100);
    cWorldItem* bolt = Inside(pack_->serial, kBolt);
    bolt->amount = 3;
    bolt->SetColor(kRare);
    const auto sent = Answer(167, bolt);
    // A removed item is only flagged here, so the pointer can still be read after the click.
    EXPECT_NE(bolt->deleted, 0);
    const auto piles = InPack(kCutCloth);
    ASSERT_EQ(piles.size(), 1u);
    EXPECT_EQ(piles[0]->amount, 150);
    EXPECT_EQ(piles[0]->GetColor(), kRare);
    EXPECT_EQ(piles[0]->weight, 10);
    EXPECT_EQ(piles[0]->pileable, 1);
    EXPECT_EQ(Make().madeColour, kRare);
    EXPECT_FALSE(OfId(sent, 0x11).empty()) << "the status window";

    // A pile that would pass 65535 stays a bolt.
    cWorldItem* big = Inside(pack_->serial, kBolt);
    // 1311 is the smallest refused amount: 1311 times 50 is 65550, while 1310 times 50 is 65500
    // and would still fit in a 16-bit amount.
    big->amount = 1311;
    EXPECT_EQ(SysTexts(Answer(167, big)), Texts{"That is too much cloth to cut at once."});
    EXPECT_EQ(big->deleted, 0);
    EXPECT_EQ(big->amount, 1311);
    // Still the one pile from the first bolt, so the refused cut has added no cloth.
    EXPECT_EQ(InPack(kCutCloth).size(), 1u);
}

// Runs each craft on material that would do if it were free to move. The tailor gives no message
// at all, while the others answer with the text they use for unsuitable material.
TEST_F(CraftingTargetTest, LockedDownMaterialIsRefusedLikeAMissingOne) {
    const struct {
        int32_t cursor;
        uint16_t id;
        Texts texts;
    } cases[] = {
        {167, kFoldedCloth, {}},
        {172, kFeathers, {"You cannot use that for fletching."}},
        {134, kLogs, {"You cannot use that material for carpentry."}},
        {50, kIngots, {"You cannot use that material for blacksmithing"}},
        {180, kIngots, {"You cannot use that material for tinkering."}},
    };
    int x = 1000;
    for (const auto& c : cases) {
        NewCrafter(x += 100);
        // The anvil and the stored shafts below remove the other grounds for refusal: without them
        // the smith would fail on distance and the fletcher on a missing first material, and the
        // lock would not be tested.
        Station(kAnvil, 1);
        Make().materialId = kShafts;
        cWorldItem* item = Stack(c.id, 10);
        // Sets only the lock bit and leaves the other bits of the field as they were.
        item->movable |= 0x04;
        const auto sent = Answer(c.cursor, item);
        EXPECT_EQ(SysTexts(sent), c.texts) << c.cursor;
        EXPECT_EQ(MenuSent(sent), 0) << c.cursor;
    }
}

// Each smith's target records his own ingots; the other smith's menu
// choice between them pays with the other smith's colour.
TEST_F(CraftingTargetTest, TwoSmithsTakingTurnsEachPayWithTheirOwnColour) {
    // Each smith carries both colours and clicks a different one. If the clicked colour were
    // shared between connections, the later click would decide what both of them pay.
    NewCrafter(1100);
    cCharacter* first = ch_;
    Station(kAnvil, 1);
    cWorldItem* firstVerite = Stack(kIngots, 5, kVeriteIngots);
    cWorldItem* firstIron = Stack(kIngots, 5, kIronIngots);

    cCharacter* second = nullptr;
    // The second smith stands one tile east, on the same tile as the anvil, so one anvil serves
    // both.
    const int32_t other = Playing(1101, 1000, 2, &second);
    cWorldItem* secondPack = PackOf(second);
    cWorldItem* secondVerite = Inside(secondPack->serial, kIngots);
    secondVerite->amount = 5;
    secondVerite->SetColor(kVeriteIngots);
    cWorldItem* secondIron = Inside(secondPack->serial, kIngots);
    secondIron->amount = 5;
    // SetUp resets only the state of its own slot, so the second connection's state has to be
    // cleared by hand.
    itemmake[static_cast<uint32_t>(other)].Reset();

    // Both cursors are answered before either menu is. This order is the point of the test: the
    // second answer falls between the first smith's click and his choice.
    EXPECT_EQ(MenuSent(Answer(50, firstVerite)), 4);
    EXPECT_EQ(MenuSent(Answer(50, secondIron, other)), 3);
    // A reply names the menu as 0x800 plus its number, so verite menu 4 is 0x804 and iron menu 3
    // is 0x803. Choice 1 takes the first entry, which costs one ingot: the clicked piles drop from
    // 5 to 4 and the others stay at 5.
    Dispatch(slot_, MenuReply(0x804, 1));
    Dispatch(other, MenuReply(0x803, 1));
    EXPECT_EQ(firstVerite->amount, 4);
    EXPECT_EQ(firstIron->amount, 5);
    EXPECT_EQ(secondIron->amount, 4);
    EXPECT_EQ(secondVerite->amount, 5);
    EXPECT_EQ(first->CountItems(0x1517, -1, -1), 1);
    EXPECT_EQ(second->CountItems(0x1517, -1, -1), 1);
}

// Payment must follow the click and not the larger or the earlier pile. The plain pile is made
// first and is ten times as big, so a search by id alone could take from it.
TEST_F(CraftingTargetTest, TailorWithOneRareClothAmongPlainPaysWithTheClickedColour) {
    NewCrafter(1100);
    cWorldItem* plain = Stack(kFoldedCloth, 10, 0);
    cWorldItem* rare = Stack(kFoldedCloth, 1, kRare);
    EXPECT_EQ(MenuSent(Answer(167, rare)), 30);
    EXPECT_EQ(Make().materialCount, 1) << "only the clicked colour is counted";
    Dispatch(slot_, MenuReply(0x800 + 30, 1));
    // The rare pile held one piece and the entry costs one, so it is used up and removed rather
    // than left with an amount of 0.
    EXPECT_NE(rare->deleted, 0);
    EXPECT_EQ(plain->amount, 10);
    const auto made = InPack(0x1517);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetColor(), kRare);

    // Clicking the plain pile afterwards shows that the rare colour does not carry over: 10 are
    // counted and 9 remain after paying.
    EXPECT_EQ(MenuSent(Answer(167, plain)), 30);
    EXPECT_EQ(Make().materialCount, 10);
    Dispatch(slot_, MenuReply(0x800 + 30, 1));
    EXPECT_EQ(plain->amount, 9);
}

}  // namespace

namespace {

// From the double-click on a tool or material to what its cursor's answer
// does, through the packet dispatcher both ways.
class CraftFromUseTest : public CraftTargetTest {
protected:
    // Drops packets left from earlier steps first, so what is returned comes from this
    // double-click alone.
    std::vector<SentPacket> Use(const cWorldItem* item) {
        Sent(slot_);
        Dispatch(slot_, testclient::DoubleClickPacket(static_cast<uint32_t>(item->serial)));
        return Sent(slot_);
    }
    // Reads the number from the first cursor packet. The result is -1 when no cursor was sent,
    // which cannot be confused with the cursor numbers the tests expect.
    static int32_t CursorSent(const std::vector<SentPacket>& sent) {
        for (const SentPacket& p : OfId(sent, 0x6C)) return static_cast<int32_t>(p.U32(2));
        return -1;
    }
    // The answer to the cursor the slot holds.
    std::vector<SentPacket> Click(const cWorldItem* item) {
        // Takes the number from the server's own record, where Answer would send a fresh cursor.
        // Click therefore depends on an earlier Use, and it tests that the double-click left the
        // right cursor behind.
        const uint32_t cursor = static_cast<uint32_t>(targetNumber[static_cast<uint32_t>(slot_)]);
        Dispatch(slot_, testclient::TargetReplyPacket(cursor, static_cast<uint32_t>(item->serial), item->pos.x,
                                                      item->pos.y, 0, item->GetId()));
        return Sent(slot_);
    }
};

// Joins the two halves that other tests take separately: the tool must send the right cursor, and
// answering that cursor must open the craft's menu.
TEST_F(CraftFromUseTest, EachCraftStartsFromItsToolOrMaterial) {
    const struct Case {
        const char* what;
        uint16_t used;
        int32_t cursor;
        uint16_t material;
        uint16_t amount;
        int32_t menu;
    } cases[] = {
        {"a sewing kit on cloth", 0x0F9D, 167, 0x175D, 5, 30},
        {"a saw on boards", 0x1034, 134, 0x1BD7, 5, 20},
        {"tinker's tools on logs", 0x1EBC, 180, 0x1BDD, 5, 70},
        {"a smith's hammer on ingots", 0x13E3, 50, 0x1BF2, 5, 3},
        {"shafts on feathers", 0x1BD4, 172, 0x1BD1, 5, 60},
        {"a dagger on logs", 0x0F51, 86, 0x1BDD, 5, 65},
    };
    int x = 1000;
    for (const Case& c : cases) {
        NewCrafter(x += 100);
        Station(kAnvil, 1);
        // Five of each, because the shafts are material as well as the thing double-clicked. The
        // same amount does no harm for real tools.
        cWorldItem* tool = Stack(c.used, 5);
        tool->hp = 1000;  // no use wears it out
        cWorldItem* material = Stack(c.material, c.amount);
        EXPECT_EQ(CursorSent(Use(tool)), c.cursor) << c.what;
        EXPECT_EQ(MenuSent(Click(material)), c.menu) << c.what;
    }
}

// Two crafts in a row: whatever the first left in the crafting state (a
// cancelled menu, an ingot colour) is not paid by the second.
TEST_F(CraftFromUseTest, TheSecondOfTwoCraftsTakesOnlyItsOwnMaterial) {
    // The first craft runs up to its menu and is then cancelled or abandoned, and the second one
    // is carried through. The pairs leave behind either a second material, from fletching, or a
    // verite colour, which plain logs could not match.
    const struct Case {
        const char* what;
        uint16_t firstTool;
        uint16_t firstMaterial;
        uint16_t firstColour;
        bool cancel;  // the first menu is cancelled, else left open
        uint16_t secondTool;
        uint16_t secondMaterial;
        int32_t secondMenu;
    } cases[] = {
        {"fletching cancelled, then carpentry", 0x1BD4, 0x1BD1, 0, true, 0x1034, 0x1BD7, 20},
        {"fletching cancelled, then tinkering", 0x1BD4, 0x1BD1, 0, true, 0x1EBC, 0x1BDD, 70},
        {"fletching cancelled, then a blade on logs", 0x1BD4, 0x1BD1, 0, true, 0x0F51, 0x1BDD, 65},
        {"verite ingots at an anvil, then tinkering on logs", 0x13E3, 0x1BF2, kVeriteIngots, true, 0x1EBC, 0x1BDD,
         70},
        {"verite ingots' menu left open, then tinkering on logs", 0x13E3, 0x1BF2, kVeriteIngots, false, 0x1EBC,
         0x1BDD, 70},
        {"fletching menu left open, then carpentry", 0x1BD4, 0x1BD1, 0, false, 0x1034, 0x1BD7, 20},
    };
    int x = 1000;
    for (const Case& c : cases) {
        NewCrafter(x += 100);
        Station(kAnvil, 1);
        // Skills 7 and 37 are those the smith's and tinker's menus start with. The verite type
        // asks for 650, so 1000 keeps skill from being what stops the first menu.
        ch_->skill[7] = ch_->skill[37] = 1000;
        cWorldItem* firstTool = Stack(c.firstTool, 50);
        firstTool->hp = 1000;
        cWorldItem* first = Stack(c.firstMaterial, 50, c.firstColour);
        cWorldItem* secondTool = Stack(c.secondTool, 1);
        secondTool->hp = 1000;
        cWorldItem* second = Stack(c.secondMaterial, 50);
        Use(firstTool);
        const int32_t firstMenu = MenuSent(Click(first));
        // Stops the test here, because without a first menu nothing would be left over and the
        // rest would prove nothing.
        ASSERT_NE(firstMenu, 0) << c.what;
        if (c.cancel) {
            Dispatch(slot_, MenuReply(static_cast<uint16_t>(0x800 + firstMenu), 0));
            EXPECT_EQ(Make().materialId, 0) << c.what << ": a cancelled menu resets the state";
            EXPECT_EQ(Make().secondMaterialId, 0) << c.what;
            EXPECT_EQ(Make().materialColour, 0xFFFF) << c.what;
        }
        // Taken after the first craft and before the second, so only what the second one spends
        // can make a difference. A removed pile counts as 0, both here and in the comparison
        // below.
        const uint16_t firstLeft = first->deleted != 0 ? 0 : first->amount;
        const uint16_t toolLeft = firstTool->deleted != 0 ? 0 : firstTool->amount;
        // The first double-click may have left a delay running, and the second follows at once on
        // the test's clock.
        ch_->useDelay.Clear();
        Use(secondTool);
        EXPECT_EQ(MenuSent(Click(second)), c.secondMenu) << c.what;
        Dispatch(slot_, MenuReply(static_cast<uint16_t>(0x800 + c.secondMenu), 1));
        const auto sent = Sent(slot_);
        const Texts texts = SysTexts(sent);
        // Has to stop the test when the list is empty, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(texts.empty()) << c.what;
        EXPECT_EQ(texts.back(), "You create the item and place it in your backpack.") << c.what;
        // The entry costs one of its material, so 50 become 49. The two checks after it show that
        // the first craft's pile and tool paid nothing.
        EXPECT_EQ(second->amount, 49) << c.what;
        EXPECT_EQ(first->deleted != 0 ? 0 : first->amount, firstLeft) << c.what;
        EXPECT_EQ(firstTool->deleted != 0 ? 0 : firstTool->amount, toolLeft) << c.what;
    }
}

// Plays the crafter from SetUp, with no outcomes queued, so skill checks pass. Four ore give eight
// ingots, two for each, and the whole ore pile is used. The gold is there to show that only the
// double-clicked pile is taken.
TEST_F(CraftFromUseTest, OreDoubleClickedThenAForgeClickedSmeltsThatOre) {
    cWorldItem* ore = Stack(kOre, 4);
    cWorldItem* gold = Stack(0x0EED, 100);
    const cWorldItem* forge = Station(kForge, 2);
    EXPECT_EQ(CursorSent(Use(ore)), 52);
    EXPECT_EQ(SysTexts(Click(forge)), (Texts{"You have smelted your ore.", "You place some ingots in your pack."}));
    EXPECT_EQ(ch_->CountItems(0x1BF2, -1, -1), 8);
    EXPECT_NE(ore->deleted, 0);
    EXPECT_EQ(gold->amount, 100);
}

// The result is looked up by a decimal id: 4177 is 0x1051. Finding exactly one shows that a single
// combined part was made from the pair.
TEST_F(CraftFromUseTest, APartDoubleClickedThenAnotherClickedCombines) {
    ch_->skill[37] = 1000;
    cWorldItem* gears = Stack(0x1053, 1);  // gears: the axle cursor
    cWorldItem* axle = Stack(0x105B, 1);
    EXPECT_EQ(CursorSent(Use(gears)), 183);
    EXPECT_EQ(SysTexts(Click(axle)), Texts{"You combined the parts"});
    EXPECT_EQ(InPack(4177).size(), 1u);
}

}  // namespace
