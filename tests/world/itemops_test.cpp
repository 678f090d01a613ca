// Item rules: piling, containers, amounts, lock-down, names, weights, prices,
// and the tables and grid kept current through every step.
#include <gtest/gtest.h>

#include "core/random.h"
#include "core/serialmultimap.h"
#include "map/tiledata.h"
#include "world/world_fixture.h"

namespace {

// The hooks set in SetUp are lambdas without captures, so what they count has to live at namespace
// scope. Both counters outlive a single test and are set back there.
int refreshed = 0;
int removedFromView = 0;

constexpr uint16_t kGold = 0x0EED;

// Adds counting view hooks and blank tile data to the world fixture. The helpers build bags and
// stacks, and ExpectFiled compares an item's own fields with the lookup tables and the grid, so it
// belongs after steps that move, link or delete an item.
class ItemOpsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        refreshed = 0;
        removedFromView = 0;
        worldHooks.sendItemToAllClients = [](const cWorldItem*) { ++refreshed; };
        worldHooks.removeItemFromView = [](const cWorldItem*, bool) { ++removedFromView; };
        ConsoleCapture quiet;
        LogCapture log;
        tileData = new cTileData(dir_);  // no files here: every record starts blank
    }
    void TearDown() override {
        delete tileData;
        tileData = nullptr;
        WorldTest::TearDown();
    }

    static cWorldItem* Bag(int x = 100, int y = 100) {
        cWorldItem* bag = GroundItem(x, y);
        bag->SetId(0x0E75);  // a backpack graphic
        bag->type = 1;
        return bag;
    }
    // A stack inside `container`, or lying on the ground at 300, 300.
    static cWorldItem* Stack(cWorldItem* container, int amount, uint16_t id = kGold, uint16_t color = 0) {
        cWorldItem* s = container == nullptr ? GroundItem(300, 300) : itemManager->NewItem(true);
        s->SetId(id);
        s->SetColor(color);
        s->amount = static_cast<uint16_t>(amount);
        s->pileable = 1;
        if (container != nullptr) {
            // SetContSerial is used instead of writing the field, so that the container table
            // learns of the stack; after a bare assignment ExpectFiled would fail.
            s->SetContSerial(container->serial);
            s->pos = cCoord(50, 60, 9, 0);
        }
        return s;
    }

    static bool InCell(const cWorldItem* item, uint16_t x, uint16_t y) {
        const int32_t cell = cMapRegions::GetCell(x, y);
        // The slot cursor starts at -1, and -1 also marks the end. Entries are record indexes, so
        // the item is matched by index and not by pointer.
        for (int32_t p = mapRegions->NextItemSlot(cell, -1); p != -1; p = mapRegions->NextItemSlot(cell, p))
            if (mapRegions->GetItemEntry(cell, p) == static_cast<int32_t>(item->index)) return true;
        return false;
    }
    static bool Listed(cWorldItem* (*next)(int32_t, int32_t&), int32_t key, const cWorldItem* item) {
        int32_t cursor = 0;
        // The lookup moves the cursor on through the reference. The limit of 1000 steps turns a
        // chain that never ends into a plain false instead of a hanging test.
        for (int i = 0; i < 1000; ++i) {
            cWorldItem* found = next(key, cursor);
            if (found == nullptr) return false;
            if (found == item) return true;
        }
        return false;
    }
    // The serial, container and owner tables and the grid agree with the
    // item's own fields.
    static void ExpectFiled(const cWorldItem* item) {
        SCOPED_TRACE(testing::Message() << "item serial " << item->serial);
        if (item->deleted != 0) {
            EXPECT_EQ(FindItemBySerial(item->serial), nullptr);
            EXPECT_FALSE(InCell(item, item->pos.x, item->pos.y));
            return;
        }
        EXPECT_EQ(FindItemBySerial(item->serial), item);
        // Comparing two truth values checks both directions: an item on the ground must stand in
        // its cell, and one with a container must not.
        EXPECT_EQ(InCell(item, item->pos.x, item->pos.y), item->contSerial == -1);
        if (item->contSerial != -1) {
            EXPECT_TRUE(Listed(NextItemInContainer, item->contSerial, item));
        }
        if (item->ownSerial != -1) {
            EXPECT_TRUE(Listed(NextItemOwnedBy, item->ownSerial, item));
        }
    }

    // Two bags, each inside the other.
    static std::pair<cWorldItem*, cWorldItem*> Cycle() {
        cWorldItem* a = Bag();
        cWorldItem* b = Bag();
        // Linking through SetContSerial puts the loop into the container table as well as the
        // fields, so upward and downward walks both run into it.
        a->SetContSerial(b->serial);
        b->SetContSerial(a->serial);
        return {a, b};
    }
};

// Each row piles b onto a. The sum is capped at 65535, the most a 16-bit amount holds: 40000 +
// 30000 is 70000, so a becomes 65535 and b keeps 4465. A refusal leaves both amounts as they were.
TEST_F(ItemOpsTest, PilingTable) {
    struct Case {
        const char* what;
        int a;  // the stack that grows
        int b;
        bool aInBag;
        bool sameItem;
        int32_t typeOfB;
        uint16_t colorOfB;
        uint8_t pileableB;
        bool piled;
        int expectA;
        int expectB;  // 0: b deleted
    } cases[] = {
        {"sum fits", 10, 20, true, false, 0, 0, 1, true, 30, 0},
        {"exactly the cap", 65000, 535, true, false, 0, 0, 1, true, 65535, 0},
        {"over the cap in a bag", 40000, 30000, true, false, 0, 0, 1, true, 65535, 4465},
        {"over the cap on the ground", 40000, 30000, false, false, 0, 0, 1, true, 65535, 4465},
        {"onto itself", 10, 10, true, true, 0, 0, 1, false, 10, 10},
        {"type 15", 10, 20, true, false, 15, 0, 1, false, 10, 20},
        {"other colour", 10, 20, true, false, 0, 5, 1, false, 10, 20},
        {"not pileable", 10, 20, true, false, 0, 0, 0, false, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cWorldItem* bag = Bag();
        cWorldItem* a = Stack(c.aInBag ? bag : nullptr, c.a);
        // The ground stack moves away from b's 300, 300 and to z 4, so that a remainder left in
        // its old cell, or one that takes over a's height, is noticed below.
        if (!c.aInBag) a->MoveTo(200, 210, 4);
        cWorldItem* b = c.sameItem ? a : Stack(nullptr, c.b, kGold, c.colorOfB);
        b->type = c.sameItem ? 0 : c.typeOfB;
        b->pileable = c.pileableB;
        refreshed = 0;

        EXPECT_EQ(a->PileItem(b), c.piled);
        EXPECT_EQ(a->amount, c.expectA);
        if (c.expectB == 0) {
            EXPECT_NE(b->deleted, 0);
        } else {
            EXPECT_EQ(b->deleted, 0);
            EXPECT_EQ(b->amount, c.expectB);
        }
        if (c.piled && c.expectB != 0) {
            // The rest lies on the full stack's spot, where the stack lies.
            EXPECT_EQ(b->contSerial, a->contSerial);
            EXPECT_EQ(b->pos.x, a->pos.x);
            EXPECT_EQ(b->pos.y, a->pos.y);
            EXPECT_EQ(b->pos.z, 9);
            EXPECT_FALSE(InCell(b, 300, 300));
            // Two stacks survive, so two sends are expected. When b is used up there is one, and a
            // refusal sends nothing.
            EXPECT_EQ(refreshed, 2);
        }
        if (c.piled && c.expectB == 0) {
            EXPECT_EQ(refreshed, 1);
        }
        if (!c.piled) {
            EXPECT_EQ(refreshed, 0);
        }
        ExpectFiled(a);
        ExpectFiled(b);
    }
}

// AddItem piles onto a stack with the same id and colour if the bag holds one; otherwise the item
// gets a place of its own. The red stack has the right id but another colour and must be passed
// over.
TEST_F(ItemOpsTest, AddItemPilesOntoAnEqualStackOrPlacesIt) {
    cWorldItem* bag = Bag();
    cWorldItem* red = Stack(bag, 7, kGold, 0x21);
    cWorldItem* plain = Stack(bag, 100);

    cWorldItem* dropped = Stack(nullptr, 50);
    ASSERT_TRUE(bag->AddItem(dropped, -1, -1, true));
    EXPECT_EQ(removedFromView, 2);  // before it goes in, and as the piled stack is deleted
    EXPECT_NE(dropped->deleted, 0);
    EXPECT_EQ(plain->amount, 150);
    EXPECT_EQ(red->amount, 7);
    ExpectFiled(dropped);

    // Nothing equal inside: a spot of the bag's kind; a fixed spot lies at z 9.
    cWorldItem* log1 = Stack(nullptr, 3, 0x1BDD);
    ASSERT_TRUE(bag->AddItem(log1, -1, -1, false));
    EXPECT_EQ(log1->contSerial, bag->serial);
    EXPECT_GE(log1->pos.x, 60);
    EXPECT_LE(log1->pos.x, 140);
    // The id differs from log1's by one, so this stack does not pile and its spot can be checked.
    // A given spot is taken as it is: x 33 lies outside the 60 to 140 of random placing.
    cWorldItem* log2 = Stack(nullptr, 3, 0x1BDE);
    refreshed = 0;
    ASSERT_TRUE(bag->AddItem(log2, 33, 44, true));
    EXPECT_EQ(log2->pos, cCoord(33, 44, 9, 0));
    EXPECT_EQ(refreshed, 1);
    ExpectFiled(log1);
    ExpectFiled(log2);
    EXPECT_FALSE(bag->AddItem(nullptr, -1, -1, true));
}

// The kind follows from the graphic here, since each container keeps type 1. A graphic of no kind
// answers -1; it still gets spots, from the same ranges as kind 1, but with a warning.
TEST_F(ItemOpsTest, ContainerKindsAndTheirSpots) {
    // The bounds are compared for equality, so both ends must really be drawn. With 101 equally
    // likely values, one end is missed in 400 draws about twice in a hundred, so a free seed would
    // make the test fail now and then.
    ScopedSeed seed(1234);
    struct Case {
        uint16_t id;
        int32_t kind;
        int xlo, xhi, ylo, yhi;
    } cases[] = {
        {2472, 1, 18, 118, 50, 100}, {11000, 1, 18, 118, 50, 100}, {2718, 1, 18, 118, 50, 100},
        {2473, 2, 18, 118, 30, 80},  {3647, 2, 18, 118, 30, 80},   {2475, 3, 18, 118, 100, 140},
        {3708, 3, 18, 118, 100, 140}, {3834, 4, 60, 140, 60, 140}, {3701, 4, 60, 140, 60, 140},
        {8198, 5, 20, 70, 85, 160},  {2719, -1, 18, 118, 50, 100}, {0x0EED, -1, 18, 118, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        cWorldItem* container = Bag();
        container->SetId(c.id);
        EXPECT_EQ(container->ContainerKind(), c.kind);
        LogCapture log;
        cWorldItem* thing = Stack(nullptr, 1);
        int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
        for (int i = 0; i < 400; ++i) {
            thing->SetRandPosInCont(container);
            EXPECT_EQ(thing->pos.z, 9);
            minX = std::min<int>(minX, thing->pos.x);
            maxX = std::max<int>(maxX, thing->pos.x);
            minY = std::min<int>(minY, thing->pos.y);
            maxY = std::max<int>(maxY, thing->pos.y);
        }
        EXPECT_EQ(minX, c.xlo);
        EXPECT_EQ(maxX, c.xhi);
        EXPECT_EQ(minY, c.ylo);
        EXPECT_EQ(maxY, c.yhi);
        char expected[80];
        snprintf(expected, sizeof expected, "trying to put something INTO a non container, id=0x%X", c.id);
        EXPECT_EQ(log.Contains('W', expected), c.kind == -1);
    }
}

// The answer is the part of n that the stack could not cover: 10 less 15 deletes the stack and
// returns 5. A negative n comes back unchanged and leaves the amount alone, so 65535 less -5 does
// not wrap past 16 bits.
TEST_F(ItemOpsTest, ReduceAmountTable) {
    struct Case {
        int amount;
        int n;
        int rest;
        int left;  // 0: deleted
    } cases[] = {{10, 3, 0, 7}, {10, 10, 0, 0}, {10, 15, 5, 0}, {10, 0, 0, 10}, {65535, -5, -5, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " less " << c.n);
        cWorldItem* s = Stack(Bag(), c.amount);
        EXPECT_EQ(s->ReduceAmount(c.n), c.rest);
        if (c.left == 0) {
            EXPECT_NE(s->deleted, 0);
        } else {
            EXPECT_EQ(s->deleted, 0);
            EXPECT_EQ(s->amount, c.left);
        }
        ExpectFiled(s);
    }
}

// The amount still wanted is carried from stack to stack: of 10, the first stack gives 4 and is
// deleted, and the one in the pouch gives 6 of its 8. The numbers also fix the order: with the
// pouch first, the 8 would be used up and the other stack would keep 2.
TEST_F(ItemOpsTest, DeleteAmountWalksNestedStacksAndFilters) {
    cWorldItem* bag = Bag();
    cWorldItem* four = Stack(bag, 4);
    cWorldItem* pouch = Stack(bag, 1, 0x0E79);
    pouch->type = 1;
    cWorldItem* eight = Stack(pouch, 8);
    cWorldItem* red = Stack(bag, 50, kGold, 0x21);
    cWorldItem* typed = Stack(bag, 50);
    typed->type = 7;

    EXPECT_EQ(bag->DeleteAmount(10, kGold, 0, 0), 0);
    EXPECT_NE(four->deleted, 0);
    EXPECT_EQ(eight->amount, 2);
    EXPECT_EQ(red->amount, 50);   // other colour
    EXPECT_EQ(typed->amount, 50);  // other type
    for (const cWorldItem* i : {four, pouch, eight, red, typed}) ExpectFiled(i);

    // Colour and type -1 take anything of the id; what is missing comes back.
    EXPECT_EQ(bag->DeleteAmount(200, kGold, -1, -1), 98);
    // Left to take were 2 + 50 + 50 = 102, so of the 200 asked for 98 were not found.
    for (const cWorldItem* i : {eight, red, typed}) EXPECT_NE(i->deleted, 0);
    EXPECT_EQ(pouch->deleted, 0);
    EXPECT_EQ(bag->DeleteAmount(-3, kGold, -1, -1), -3);
}

// Contains climbs from the item through its container serials until it meets the bag or the chain
// ends, while ContainsDirectly accepts just the first link. A bag is not its own content, and null
// gives false in both.
TEST_F(ItemOpsTest, ContainsFollowsTheChainUpwards) {
    cWorldItem* bag = Bag();
    cWorldItem* pouch = Stack(bag, 1, 0x0E79);
    cWorldItem* coin = Stack(pouch, 1);
    cWorldItem* elsewhere = Stack(Bag(), 1);
    EXPECT_TRUE(bag->Contains(coin));
    EXPECT_TRUE(bag->Contains(pouch));
    EXPECT_TRUE(bag->ContainsDirectly(pouch));
    EXPECT_FALSE(bag->ContainsDirectly(coin));
    EXPECT_FALSE(bag->Contains(elsewhere));
    EXPECT_FALSE(bag->Contains(bag));
    EXPECT_FALSE(bag->Contains(nullptr));
    EXPECT_FALSE(bag->ContainsDirectly(nullptr));

    // Worn by a character: the chain ends at the wearer.
    cCharacter* ch = CharAt(10, 10);
    cWorldItem* worn = Stack(nullptr, 1);
    worn->SetContSerial(ch->serial);
    EXPECT_FALSE(bag->Contains(worn));
}

// The table holds functions so that each walk runs under its own LogCapture. Exactly one warning
// is expected from each, so the loop is reported once and the walk then ends. DeleteAmount returns
// the full 5, as neither bag holds gold.
TEST_F(ItemOpsTest, ContainmentCycleEndsEveryWalkWithAWarning) {
    auto [a, b] = Cycle();
    cWorldItem* outside = Bag();
    const struct {
        const char* what;
        void (*run)(cWorldItem*, cWorldItem*, cWorldItem*);
    } walks[] = {
        {"Contains", [](cWorldItem*, cWorldItem* y, cWorldItem* o) { EXPECT_FALSE(o->Contains(y)); }},
        {"DeleteAmount", [](cWorldItem* x, cWorldItem*, cWorldItem*) { EXPECT_EQ(x->DeleteAmount(5, kGold, -1, -1), 5); }},
        {"LockDown", [](cWorldItem* x, cWorldItem*, cWorldItem*) { x->LockDown(7); }},
        {"Release", [](cWorldItem* x, cWorldItem*, cWorldItem*) { x->Release(); }},
        {"SetOwnerRecursive", [](cWorldItem* x, cWorldItem*, cWorldItem*) { x->SetOwnerRecursive(8); }},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.what);
        LogCapture log;
        w.run(a, b, outside);
        EXPECT_EQ(log.Count('W'), 1);
    }
    EXPECT_TRUE(a->Contains(b));  // b lies directly in a
    ExpectFiled(a);
    ExpectFiled(b);
}

TEST_F(ItemOpsTest, LockDownReleaseAndOwnersKeepTheOwnerTable) {
    cCharacter* owner = CharAt(10, 10);
    cCharacter* heir = CharAt(10, 10);
    cWorldItem* chest = Bag();
    cWorldItem* inner = Stack(chest, 5);
    cWorldItem* boxed = Stack(nullptr, 1, 0x0E79);
    boxed->type = 8;  // a container, but not of type 1: not walked into
    boxed->SetContSerial(chest->serial);
    cWorldItem* deep = Stack(boxed, 1);
    chest->secureIt = 1;

    refreshed = 0;
    chest->LockDown(owner->serial);
    for (const cWorldItem* i : {chest, inner, boxed}) {
        EXPECT_EQ(i->movable & 4, 4);
        EXPECT_EQ(i->ownSerial, owner->serial);
        ExpectFiled(i);
    }
    EXPECT_EQ(deep->movable & 4, 0);
    EXPECT_EQ(deep->ownSerial, -1);
    EXPECT_EQ(refreshed, 3);

    chest->SetOwnerRecursive(heir->serial);
    for (const cWorldItem* i : {chest, inner, boxed}) {
        EXPECT_EQ(i->ownSerial, heir->serial);
        // ExpectFiled looks only under the present owner, so a stale entry under the former one
        // has to be ruled out here.
        EXPECT_FALSE(Listed(NextItemOwnedBy, owner->serial, i));
        ExpectFiled(i);
    }

    chest->Release();
    for (const cWorldItem* i : {chest, inner, boxed}) EXPECT_EQ(i->movable & 4, 0);
    EXPECT_EQ(chest->secureIt, 0);
    // Release takes back the lock bit and the secure mark but leaves the owner in place.
    EXPECT_EQ(chest->ownSerial, heir->serial);
}

// The pairs in multiitems must follow multiSerial: linking the chair to the boat has to remove it
// under the house, or the house would go on listing it. A serial of -1 means no multi and is
// valid, whereas -5 is refused with an error and changes nothing.
TEST_F(ItemOpsTest, MultiLinkKeepsTheMembershipMap) {
    cWorldItem* house = GroundItem(50, 50);
    cWorldItem* boat = GroundItem(60, 60);
    cWorldItem* chair = GroundItem(51, 51);
    ASSERT_TRUE(chair->SetMultiSerial(house->serial));
    EXPECT_TRUE(multiitems.Find(house->serial, chair->serial));
    ASSERT_TRUE(chair->SetMultiSerial(boat->serial));
    EXPECT_FALSE(multiitems.Find(house->serial, chair->serial));
    EXPECT_TRUE(multiitems.Find(boat->serial, chair->serial));
    LogCapture log;
    EXPECT_FALSE(chair->SetMultiSerial(-5));
    char text[80];
    snprintf(text, sizeof text, "Multiserial invalid: -5 %i", chair->serial);
    EXPECT_TRUE(log.Contains('E', text));
    EXPECT_EQ(chair->multiSerial, boat->serial);
    ASSERT_TRUE(chair->SetMultiSerial(-1));
    EXPECT_TRUE(multiitems.GetValues(boat->serial).empty());
}

// A name of # stands for the tile's name. In that, the text between percent signs is the plural
// ending and, after a slash, the singular one: loa%ves/f% gives loaf for 1, loaves for 5 and
// neither ending for 0. The article does not depend on the amount, and an item's own name is shown
// unchanged.
TEST_F(ItemOpsTest, NamesWithArticlesAndPluralParts) {
    const uint16_t loaf = 0x103B, apple = 0x09D0, bare = 0x1BDD, empty = 0x1BDE;
    auto setTile = [](uint16_t id, uint32_t flags, const char* text) {
        cTileRecord& t = tileData->tiles[id];
        t.flags = flags;
        // Zeros first, then the text without its terminator: a 20-character name then has no zero
        // behind it, which the last case needs.
        memset(t.name, 0, sizeof t.name);
        memcpy(t.name, text, strlen(text));
    };
    setTile(loaf, kTileArticleA, "loa%ves/f%");
    setTile(apple, kTileArticleAn | kTileArticleA, "apple%s%");
    setTile(bare, 0, "log%s%");
    setTile(empty, kTileArticleA, "%s/y%");
    struct Case {
        uint16_t id;
        const char* name;
        int amount;
        const char* shown;
    } cases[] = {
        {loaf, "#", 1, "a loaf"},      {loaf, "#", 5, "a loaves"},  {loaf, "#", 0, "a loa"},
        {apple, "#", 1, "an apple"},   {apple, "#", 2, "an apples"}, {bare, "#", 1, "log"},
        {bare, "#", 3, "logs"},        {empty, "#", 0, "a "},        {loaf, "Bread of Doom", 5, "Bread of Doom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " / " << c.amount);
        cWorldItem* item = Stack(nullptr, c.amount, c.id);
        strcpy(item->name, c.name);
        char text[kItemNameBufferSize];
        EXPECT_EQ(item->GetName(text), static_cast<int32_t>(strlen(c.shown)) + 1);
        EXPECT_STREQ(text, c.shown);
        EXPECT_EQ(item->GetNameString(), c.shown);
    }
    // A 20-character tile name without its terminator still ends.
    setTile(bare, 0, "abcdefghijklmnopqrst");
    cWorldItem* item = Stack(nullptr, 1, bare);
    EXPECT_EQ(item->GetNameString(), "abcdefghijklmnopqrst");
}

// A positive weight field wins. At 0 the tile's weight times 100 is used and stored, so 3 gives
// 300 in both places. With no tile weight the answer is 2, or 100 for type 14, and the field stays
// as it was, even at -4.
TEST_F(ItemOpsTest, WeightDefaultsAndTheTileWeightIsKept) {
    tileData->tiles[0x0100].weight = 0;
    tileData->tiles[0x0101].weight = 3;
    struct Case {
        uint16_t id;
        int32_t type;
        int32_t field;
        int32_t weight;
        int32_t stored;
    } cases[] = {
        {0x0100, 0, 0, 2, 0}, {0x0100, 14, 0, 100, 0}, {0x0101, 0, 0, 300, 300}, {0x0101, 14, 0, 300, 300},
        {0x0101, 0, 55, 55, 55}, {0x0100, 0, -4, 2, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " type " << c.type << " field " << c.field);
        cWorldItem* item = Stack(nullptr, 1, c.id);
        item->type = c.type;
        item->weight = c.field;
        EXPECT_EQ(item->GetWeight(), c.weight);
        EXPECT_EQ(item->weight, c.stored);
    }
}

TEST_F(ItemOpsTest, PricesGoThroughTheTradeHooks) {
    cWorldItem* sold = Stack(nullptr, 1);
    sold->value = 40;
    cWorldItem* other = Stack(nullptr, 1);
    srvParms.TRADESYSTEM = 1;
    EXPECT_EQ(sold->GetBuyPrice(3), 40);  // nobody adjusts prices yet
    static const cWorldItem* priced;
    static int32_t side;
    worldHooks.calcItemValue = [](const cWorldItem* i, int32_t v) {
        priced = i;
        return v * 2;
    };
    worldHooks.calcRegionGoodValue = [](int32_t region, const cWorldItem*, int32_t price, int32_t s) {
        side = s;
        return price + region;
    };
    // The first hook doubles 40 to 80 and the region hook then adds 3. The order shows in the sum:
    // adding first would give 86.
    EXPECT_EQ(sold->GetBuyPrice(3), 83);
    EXPECT_EQ(priced, sold);
    EXPECT_EQ(side, 0);
    // The value is still the sold item's 40, but the first hook is given the other item; 40 * 2 +
    // 5 is 85. The last hook argument tells selling, 1, from buying, 0.
    EXPECT_EQ(sold->GetSellPrice(5, other), 85);
    EXPECT_EQ(priced, other);
    EXPECT_EQ(side, 1);
    // Without the trade system the region hook is left out, and only the doubling remains.
    srvParms.TRADESYSTEM = 0;
    EXPECT_EQ(sold->GetBuyPrice(3), 80);
}

// The clock stands at 5000 ms and DECAYTIMER counts seconds, so 300 puts the deadline at 305000.
// CountSpawnedHere takes items of this spawner on its exact x, y and z: the one at x 71 and the
// one raised to z 5 drop out, which leaves 3.
TEST_F(ItemOpsTest, DecayTimeAndSpawnCounts) {
    srvParms.DECAYTIMER = 300;
    cWorldItem* spawner = GroundItem(70, 70);
    spawner->SetDecayTime();
    EXPECT_EQ(spawner->decayTime, 5000u + 300000u);

    for (int i = 0; i < 3; ++i) GroundItem(70, 70)->SetSpawnSerial(spawner->serial);
    GroundItem(71, 70)->SetSpawnSerial(spawner->serial);
    cWorldItem* lifted = GroundItem(70, 70);
    lifted->pos.z = 5;
    lifted->SetSpawnSerial(spawner->serial);
    EXPECT_EQ(spawner->CountSpawnedHere(), 3);
    for (int i = 0; i < 2; ++i) CharAt(70, 70)->SetSpawnSerial(spawner->serial);
    EXPECT_EQ(spawner->CountSpawnedChars(), 2);
}

}  // namespace
