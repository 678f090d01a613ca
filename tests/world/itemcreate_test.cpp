// Items made from item templates and lists, their placement, plain items and
// gold piles, and the per-id overrides of harditems.scp.
#include <algorithm>
#include <map>
#include <set>

#include "core/globalstate.h"
#include "core/random.h"
#include "mapwriter.h"
#include "net/entries.h"
#include "script_world_fixture.h"
#include "world/colors.h"

namespace {

// Every template test follows one path: it loads its own text into SLOT_ITEMS, creates an item by
// number and compares the fields. SLOT_ITEMS is left to the tests, so a test that calls Make has
// to load templates first.
class ItemCreationTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        // SLOT_COLORS is filled here because the COLORLIST test looks its lists up by name. The
        // section without entries serves the check that an empty list yields colour 0.
        UseScript(SLOT_COLORS,
                  "SECTION RANDOMCOLOR clothes\n{\n0100\n0200\n0300\n}\n"
                  "SECTION RANDOMCOLOR none\n{\n}\nEOF\n");
    }
    // Socket -1 means no client is involved, and this path returns the item without filing it in
    // the grid. The result can be null, as with a refused townhouse deed, so tests check it where
    // that matters.
    cWorldItem* Make(int32_t number) { return itemManager->CreateScriptItem(-1, number); }
};

TEST_F(ItemCreationTest, TemplateKeysGiveTheFields) {
    // The sections split the keys into small groups, so a wrong field points at one key. Section 8
    // ends with a key the reader does not know, which must not disturb the fields read before it.
    UseScript(SLOT_ITEMS,
              "SECTION ITEM 1\n{\nNAME plain thing\n}\n"
              "SECTION ITEM 2\n{\nID eed\n}\n"
              "SECTION ITEM 3\n{\nID 0eed\nCOLOR -10\n}\n"
              "SECTION ITEM 4\n{\nID 0x1F\nCOLOR 0x1F\n}\n"
              "SECTION ITEM 5\n{\nID 1F03\nDECAY\nNEWBIE\nLAYER 278\nDYE 1\n}\n"
              "SECTION ITEM 6\n{\nDISPELLABLE\nSTR 40\nSTRADD 5\nDEX 11\nDEXADD -2\nINT 12\nINTADD 3\n}\n"
              "SECTION ITEM 7\n{\nHP 30\n}\n"
              "SECTION ITEM 8\n{\nHP 30\nMAXHP 40\nDEF 6\nVALUE 12\nTYPE 9\nUNKNOWNKEY 5\n}\nEOF\n");
    // ID and COLOR are read as hexadecimal with or without a prefix: eed is 14*256 + 14*16 + 13 =
    // 3821. Minus 0x10 is -16, which wraps to 0xFFF0 in the 16-bit colour. DECAY and NEWBIE
    // together set the two low bits of priv, and DISPELLABLE sets the third.
    struct Case {
        int32_t number;
        uint16_t id;
        uint16_t color;
        uint8_t priv;
    } cases[] = {
        {1, 2325, 0, 0},          // no ID line
        {2, 3821, 0, 0},          // eed
        {3, 3821, 0xFFF0, 0},     // 0eed; -10 reads -16
        {4, 31, 31, 0},           // the x of 0x adds nothing
        {5, 0x1F03, 0, 0x03},     // decays, newbie
        {6, 2325, 0, 0x04},       // dispellable
    };
    for (const Case& c : cases) {
        cWorldItem* item = Make(c.number);
        ASSERT_NE(item, nullptr) << c.number;
        EXPECT_EQ(item->GetId(), c.id) << c.number;
        EXPECT_EQ(item->GetColor(), c.color) << c.number;
        EXPECT_EQ(item->priv, c.priv) << c.number;
        EXPECT_FALSE(InGrid(item)) << "a bare template item is not placed: " << c.number;
    }
    EXPECT_STREQ(Make(1)->name, "plain thing");
    cWorldItem* robe = Make(5);
    // Unlike ID, LAYER is read as decimal: 278 is 256 + 22, and the 256 is lost in the byte-wide
    // field. Read as hexadecimal, the low byte would be 0x78, or 120.
    EXPECT_EQ(robe->layer, 22) << "low 8 bits of 278";
    EXPECT_EQ(robe->dyeable, 1);
    cWorldItem* stats = Make(6);
    EXPECT_EQ(stats->st, 40);
    EXPECT_EQ(stats->st2, 5);
    EXPECT_EQ(stats->dx, 11);
    // The bonus fields keep their sign, so a template can lower a stat as well as raise it.
    EXPECT_EQ(stats->dx2, -2);
    EXPECT_EQ(stats->in, 12);
    EXPECT_EQ(stats->in2, 3);
    cWorldItem* hp = Make(7);
    EXPECT_EQ(hp->hp, 30);
    EXPECT_EQ(hp->maxHp, 30) << "the maximum follows the hit points when unset";
    cWorldItem* full = Make(8);
    // An explicit MAXHP above HP must survive. The rule that fills the maximum from the hit points
    // applies when the template gives no maximum.
    EXPECT_EQ(full->maxHp, 40);
    EXPECT_EQ(full->def, 6);
    EXPECT_EQ(full->value, 12);
    EXPECT_EQ(full->type, 9);
}

TEST_F(ItemCreationTest, StackableTilesMakePileableItems) {
    UseScript(SLOT_ITEMS, "SECTION ITEM 1\n{\nID 0EED\n}\nSECTION ITEM 2\n{\nID 0F52\n}\nEOF\n");
    // The templates carry nothing but an ID, so the difference between the two items can come only
    // from the tile flag. It is set before Make because the item takes pileable from the tile data
    // while it is being created.
    Tile(0x0EED).flags = kTileStackable;
    EXPECT_EQ(Make(1)->pileable, 1);
    EXPECT_EQ(Make(2)->pileable, 0);
}

TEST_F(ItemCreationTest, AttackRangeIsDrawnOverTheWholeRange) {
    UseScript(SLOT_ITEMS, "SECTION ITEM 1\n{\nATT 5 8\n}\nSECTION ITEM 2\n{\nDAMAGE 7\n}\nEOF\n");
    ScopedSeed seed(11);
    std::set<int32_t> seen;
    // Both ends of the range belong to it, so ATT 5 8 has four outcomes. With 200 draws an even
    // spread practically cannot miss one, and the fixed seed makes the outcome repeatable. An
    // off-by-one at either end would show as a missing or an extra value.
    for (int i = 0; i < 200; ++i) seen.insert(Make(1)->att);
    EXPECT_EQ(seen, (std::set<int32_t>{5, 6, 7, 8}));
    // DAMAGE fills the same field as ATT, and a single number gives a fixed value instead of a
    // range.
    EXPECT_EQ(Make(2)->att, 7);
}

TEST_F(ItemCreationTest, ColourListsAndTheLinesAfterThem) {
    // COLORLIST makes the reader visit another section in the middle of a template. The NAME line
    // behind it shows whether reading resumes at the right place, both after a list that exists
    // and after one that does not.
    UseScript(SLOT_ITEMS,
              "SECTION ITEM 1\n{\nCOLORLIST clothes\nNAME after the list\n}\n"
              "SECTION ITEM 2\n{\nCOLORLIST missing\nNAME still read\n}\nEOF\n");
    ScopedSeed seed(5);
    std::set<uint16_t> colours;
    // Sixty draws over three colours leave practically no chance of missing one. The name is
    // checked in the loop as well, since the return to the template has to work whichever entry
    // was picked.
    for (int i = 0; i < 60; ++i) {
        cWorldItem* item = Make(1);
        colours.insert(item->GetColor());
        ASSERT_STREQ(item->name, "after the list");
    }
    EXPECT_EQ(colours, (std::set<uint16_t>{0x100, 0x200, 0x300}));
    // Capturing begins after the loop, so the warning looked for below can come only from the
    // template with the missing list.
    LogCapture log;
    cWorldItem* item = Make(2);
    EXPECT_EQ(item->GetColor(), 0);
    EXPECT_STREQ(item->name, "still read");
    EXPECT_TRUE(log.Contains('W', "Colorlist missing not found"));
    EXPECT_EQ(RandomColor("none"), 0) << "an empty list";
}

TEST_F(ItemCreationTest, ItemListReplacesTheItemAndLaterLinesApplyToTheNewOne) {
    UseScript(SLOT_ITEMS,
              "SECTION ITEM 10\n{\nNAME before\nITEMLIST swords\nMOREX 77\n}\n"
              "SECTION ITEMLIST swords\n{\n11\n}\n"
              "SECTION ITEM 11\n{\nID 13FF\nNAME katana\n}\n"
              "SECTION ITEM 12\n{\nITEMLIST nowhere\nMOREY 5\n}\nEOF\n");
    // The item built before the list is gone by the time Make returns, so its serial is noted
    // beforehand. That is the only handle the test has for proving the deletion.
    const int32_t firstSerial = itemManager->PeekNextSerial();
    cWorldItem* item = Make(10);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->serial, firstSerial);
    EXPECT_EQ(FindItemBySerial(firstSerial), nullptr) << "the item built before the list is deleted";
    EXPECT_EQ(item->GetId(), 0x13FF);
    EXPECT_STREQ(item->name, "katana");
    // MOREX stands after the ITEMLIST line and so lands on the replacement. The name set before
    // that line went with the first item.
    EXPECT_EQ(item->morex, 77);
    EXPECT_EQ(LiveItems(), 1);

    cWorldItem* fresh = Make(12);
    ASSERT_NE(fresh, nullptr) << "a list that gives nothing leaves a fresh item";
    EXPECT_EQ(fresh->GetId(), 2325);
    EXPECT_EQ(fresh->morey, 5);
    // One item is the katana from above and the other is the fresh one. A larger count would mean
    // that the item replaced during the second call was left behind.
    EXPECT_EQ(LiveItems(), 2);
}

// Template 20 draws from a list whose sole entry is 20 again, so creation recurses until the
// nesting limit stops it. While the levels unwind, each outer item gives way to the one from
// below, and the remaining MOREX line is applied to the survivor.
TEST_F(ItemCreationTest, AListReachingItsOwnTemplateIsStopped) {
    UseScript(SLOT_ITEMS,
              "SECTION ITEM 20\n{\nNAME loop\nITEMLIST loop\nMOREX 3\n}\n"
              "SECTION ITEMLIST loop\n{\n20\n}\nEOF\n");
    LogCapture log;
    cWorldItem* item = Make(20);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(LiveItems(), 1) << "every item but the innermost is deleted";
    EXPECT_EQ(item->morex, 3);
    EXPECT_STREQ(item->name, "loop");
    // Just the level that hits the limit may warn. If the levels above it reported as well, one
    // bad template would flood the log.
    EXPECT_EQ(log.Count('W'), 1);
    EXPECT_TRUE(log.Contains('W', "ITEMLIST loop in ITEM <20> is nested more than 8 lists deep"));
    // The reader is usable afterwards.
    EXPECT_EQ(openings, 0);
    // A second run shows that the nesting depth is counted afresh for each creation. A depth left
    // over from the first call would make later templates fail.
    EXPECT_NE(Make(20), nullptr);
}

TEST_F(ItemCreationTest, TemplatesAreFoundInTheCustomScript) {
    // The custom file has to be on disk before LoadCustomScripts runs, since the main script
    // merely names it.
    ASSERT_TRUE(WriteFileText("custom.scp", "SECTION ITEM 500\n{\nNAME custom\n}\n"
                                            "SECTION ITEMLIST extra\n{\n500\n}\nEOF\n"));
    UseScript(SLOT_ITEMS, "CUSTOM_ITEM_SCRIPT custom.scp\nSECTION ITEM 1\n{\nITEMLIST extra\n}\nEOF\n");
    {
        // The capture keeps the loader's console output out of the test log, and the inner block
        // ends it as soon as loading is done.
        ConsoleCapture quiet;
        LoadCustomScripts();
    }
    ASSERT_NE(scriptSlots[SLOT_CUSTOM_ITEM], nullptr);
    EXPECT_STREQ(Make(500)->name, "custom");
    // The lookup crosses between the scripts twice: ITEM 1 is in the main one, its list extra is
    // in the custom one, and so is entry 500 that the list yields.
    EXPECT_STREQ(Make(1)->name, "custom") << "the list too is found in the custom script";

    LogCapture log;
    // SpawnScriptItem passes a missing template on as null. Two warnings are expected, one for the
    // section that was not found and one for the creation that failed because of it.
    EXPECT_EQ(itemManager->SpawnScriptItem(-1, 999, false), nullptr);
    EXPECT_TRUE(log.Contains('W', "ITEM <999> not found in the scripts"));
    EXPECT_TRUE(log.Contains('W', "Couldn't create ITEM <999>"));
}

// In a template of TYPE 222, MOREX is the townhouse number, and one number may have one deed. The
// check comes before the loader hook matters, so it holds with or without a hook.
TEST_F(ItemCreationTest, ASecondTownhouseDeedOfOneNumberIsRefused) {
    UseScript(SLOT_ITEMS,
              "SECTION ITEM 30\n{\nTYPE 222\nMOREX 5\n}\nSECTION ITEM 31\n{\nTYPE 222\nMOREX 6\n}\nEOF\n");
    LogCapture log;
    cWorldItem* first = Make(30);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(log.Contains('W', "can't initialize townhouse")) << "no townhouse reader: the deed is kept";
    log.Clear();
    EXPECT_EQ(Make(30), nullptr);
    EXPECT_TRUE(log.Contains('W', "more than one deed for a townhouse 5"));
    // The refused deed must be removed too, not just withheld from the caller, so the first deed
    // remains the sole live item.
    EXPECT_EQ(LiveItems(), 1);

    // A static counter can be used in the lambda without a capture. It is set to 0 separately
    // because a static keeps its value when the test is repeated in one process.
    static int loaded = 0;
    loaded = 0;
    // The hook returns true to report success. That is why no warning is expected this time, in
    // contrast to the first deed.
    worldHooks.loadTownhouse = [](cWorldItem*) { return ++loaded > 0; };
    log.Clear();
    EXPECT_NE(Make(31), nullptr) << "another number";
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(log.Count('W'), 0);
}

TEST_F(ItemCreationTest, ItemListWeights) {
    // A list line is an item number and an optional weight, where a missing weight counts as 1. In
    // the first list, 3 + 1 gives number 100 about 3000 of 4000 draws and number 200 about 1000.
    UseScript(SLOT_ITEMS,
              "SECTION ITEMLIST weighted\n{\n100 3\n200\n}\n"
              "SECTION ITEMLIST zero\n{\n5 0\n6 0\n}\n"
              "SECTION ITEMLIST negative\n{\n5 -3\n6 1\n}\n"
              "SECTION ITEMLIST empty\n{\n}\n"
              "SECTION ITEMLIST hex\n{\n0x10 2\n}\n"
              "SECTION ITEMLIST heavy\n{\n1 30000\n2 30000\n}\n"
              "SECTION ITEMLIST vast\n{\n1 2000000000\n2 2000000000\n3 2000000000\n}\nEOF\n");
    ScopedSeed seed(21);
    // Each list drawn 4000 times: the first entry against the last.
    struct Case {
        const char* list;
        size_t entries;
        int32_t first, last;
        double ratio;
    } cases[] = {
        {"weighted", 2, 100, 200, 3.0},
        {"heavy", 2, 1, 2, 1.0},  // weights past the 15-bit range
        {"vast", 3, 1, 3, 1.0},   // a sum past 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::map<int32_t, int> drawn;
        // The map also collects unexpected results such as -1. Comparing its size with the entry
        // count below therefore catches a failed draw as well as an entry that never comes up.
        for (int i = 0; i < 4000; ++i) ++drawn[itemManager->PickFromItemList(c.list)];
        ASSERT_EQ(drawn.size(), c.entries);
        const double ratio = static_cast<double>(drawn[c.first]) / drawn[c.last];
        // A margin of 13 percent allows for chance: a ratio of 3 may lie between 2.61 and 3.39.
        // For heavy the weights add up to 60000, above 32767, and for vast to 6000000000, above
        // 4294967295. A sum that wrapped would skew the ratio or lose entries.
        EXPECT_GT(ratio, c.ratio * 0.87);
        EXPECT_LT(ratio, c.ratio * 1.13);
    }
    // The prefix 0x makes a list entry hexadecimal, while plain 100 and 200 above are taken as
    // decimal.
    EXPECT_EQ(itemManager->PickFromItemList("hex"), 16);

    LogCapture log;
    for (const char* list : {"zero", "negative"}) {
        log.Clear();
        // The weights add up to 0 in one list and to -3 + 1 = -2 in the other, which leaves
        // nothing to draw from. The answer is -1 with a single warning, and the log is cleared
        // between the lists so that each is counted alone.
        EXPECT_EQ(itemManager->PickFromItemList(list), -1) << list;
        EXPECT_EQ(log.Count('W'), 1) << list;
    }
    log.Clear();
    EXPECT_EQ(itemManager->PickFromItemList("empty"), -1);
    EXPECT_EQ(itemManager->PickFromItemList("absent"), -1);
    // An empty list and an unknown one give -1 as well, but silently. Callers that want a message
    // have to write it themselves.
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
}

// Placement of created items: trigger point, target reply, none.
class PlacementTest : public ItemCreationTest {
protected:
    // The order matters: the map files must exist before the definitions that name them are
    // loaded, and the map must be there before a target can be judged on or off it.
    void SetUp() override {
        ItemCreationTest::SetUp();
        UseScript(SLOT_ITEMS, "SECTION ITEM 1\n{\nNAME placed\n}\nEOF\n");
        // Map sizes count blocks of 8 by 8 tiles, so valid coordinates run from 0 to 31. BLOCKX
        // and BLOCKY in the definition below have to agree with the two fours here.
        cMapWriter map(4, 4);  // 32 by 32 tiles
        map.FillLand(3, 0);
        map.AddStatic(1, 1, 0x0300, 0);  // an empty statics file would not load
        ASSERT_TRUE(map.WriteMap(Path("map0.mul")));
        ASSERT_TRUE(map.WriteStatics(Path("staidx0.mul"), Path("statics0.mul")));
        UseScript(SLOT_MAPS,
                  "SECTION MAP\n{\nMAPNAME Small\nCODE 0\nBLOCKX 4\nBLOCKY 4\nMAPFILE map0.mul\n"
                  "STATICINDEXFILE staidx0.mul\nSTATICFILE statics0.mul\n}\nEOF\n");
        ConsoleCapture console;
        // The return value is the number of maps loaded. The console text is attached so that a
        // failure shows the loader's own complaint.
        ASSERT_EQ(LoadMapDefinitions(dir_), 1) << console.Text();
        // Target replies raise an item by the height of the tile that was hit, and this is the
        // flat tile the placement tests use for that.
        Tile(0x0200).height = 6;
        ClearReply();
    }
    // The packet buffer is global, so a reply left in it could place items in a later test.
    void TearDown() override {
        ClearReply();
        ItemCreationTest::TearDown();
    }
    static void ClearReply() {
        // Twenty bytes cover all that Reply writes, since its highest index is 18.
        for (uint32_t i = 0; i < 20; ++i) buffer[0][i] = 0;
    }
    // Builds a client's target answer in the buffer of slot 0, which is why the tests spawn with
    // socket 0. Coordinates and tile go high byte first: x 10 is stored as 0 and 10, and 0xFFFF as
    // two bytes of 255. Byte 15 is not written and keeps the 0 from ClearReply.
    static void Reply(uint8_t id, uint16_t x, uint16_t y, int8_t z, uint16_t tile) {
        buffer[0][0] = id;
        buffer[0][11] = static_cast<uint8_t>(x >> 8);
        buffer[0][12] = static_cast<uint8_t>(x);
        buffer[0][13] = static_cast<uint8_t>(y >> 8);
        buffer[0][14] = static_cast<uint8_t>(y);
        buffer[0][16] = static_cast<uint8_t>(z);
        buffer[0][17] = static_cast<uint8_t>(tile >> 8);
        buffer[0][18] = static_cast<uint8_t>(tile);
    }
};

// Both sources are filled with different points, so the position shows which one was used. The
// trigger height of -4 is taken as it is, without the tile height that a target reply would add.
TEST_F(PlacementTest, TheTriggerPointComesFirst) {
    Reply(0x6C, 10, 12, 3, 0x0200);
    triggerPlaceX = 20;
    triggerPlaceY = 21;
    triggerPlaceZ = -4;
    cWorldItem* item = itemManager->SpawnScriptItem(0, 1, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pos, cCoord(20, 21, -4, 0));
    EXPECT_TRUE(InGrid(item));
}

TEST_F(PlacementTest, TargetRepliesOnTheMapPlaceTheItem) {
    // The rows try both corners of the 32 by 32 map and then the first x beyond it, since 32 is
    // already outside. A y outside the map is tried as well, so each axis needs its own check.
    struct Case {
        uint8_t id;
        uint16_t x, y;
        bool placed;
    } cases[] = {
        {0x6C, 10, 12, true},
        {0x6C, 31, 31, true},
        {0x6C, 0, 0, true},
        {0x6C, 32, 12, false},      // off the map
        {0x6C, 0xFFFF, 12, false},  // a cancelled target
        {0x6C, 10, 40, false},
        {0x02, 10, 12, false},      // some other packet
    };
    Tile(0x0201).height = 6;
    Tile(0x0201).flags = kTileBridge;  // counts half
    Reply(0x6C, 4, 5, 3, 0x0201);
    // A bridge tile adds half its height: 3 + 6 / 2 = 6. The flat tile of the same height in the
    // loop gives 3 + 6 = 9.
    EXPECT_EQ(itemManager->SpawnScriptItem(0, 1, false)->pos, cCoord(4, 5, 6, 0));
    for (const Case& c : cases) {
        Reply(c.id, c.x, c.y, 3, 0x0200);
        LogCapture log;
        cWorldItem* item = itemManager->SpawnScriptItem(0, 1, false);
        ASSERT_NE(item, nullptr);
        if (c.placed) {
            EXPECT_EQ(item->pos, cCoord(c.x, c.y, 9, 0)) << c.x << "," << c.y << ": z 3 plus the tile's 6";
            EXPECT_EQ(log.Count('W'), 0);
        } else {
            // A reply that cannot be used does not fail the spawn. The item keeps its starting
            // position of 100, 100, 0, is filed there and causes one warning.
            EXPECT_EQ(item->pos, cCoord(100, 100, 0, 0)) << int{c.id} << " " << c.x << "," << c.y;
            EXPECT_EQ(log.Count('W'), 1);
        }
        EXPECT_TRUE(InGrid(item));
    }
}

TEST_F(PlacementTest, WithoutPlacementTheItemIsFiledWhereItLies) {
    Reply(0x6C, 10, 12, 3, 0x0200);
    // A trigger point and a valid reply are both waiting, so the default position proves that
    // neither was read.
    triggerPlaceX = 20;
    for (int32_t socket : {0, -1}) {
        // The two rounds reach the same result in different ways: socket 0 asks for no placement
        // through the last argument, while -1 has no client whose reply could be used.
        cWorldItem* item = itemManager->SpawnScriptItem(socket, 1, socket == 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->pos, cCoord(100, 100, 0, 0)) << socket;
        EXPECT_TRUE(InGrid(item)) << socket;
    }
    cWorldItem* loose = itemManager->CreateScriptItemLoose(1);
    ASSERT_NE(loose, nullptr);
    // Despite its name, this call files the item in the grid. CreateScriptItem with socket -1 does
    // not.
    EXPECT_TRUE(InGrid(loose));
}

// ---- Plain items and gold ----

std::vector<int32_t> Amounts(const std::vector<cWorldItem*>& items) {
    // Sorting makes the comparison independent of the order in which a container yields its items,
    // so expected lists must be written in ascending order.
    std::vector<int32_t> out;
    for (const cWorldItem* i : items) out.push_back(i->amount);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(ItemCreationTest, BankGoldComesInPilesOfAtMost65535) {
    // The amount of 100000 is split into a full pile of 65535 and a rest of 34465. The rest may
    // join gold already in the bank if the sum stays within 65000: 30535 + 34465 is exactly 65000
    // and merges, while 30536 gives 65001 and stays apart.
    struct Case {
        int32_t existing;  // 0: no gold in the bank yet
        std::vector<int32_t> piles;
    } cases[] = {
        {0, {34465, 65535}},
        {30535, {65000, 65535}},         // 30535 + 34465 is still 65000
        {30536, {30536, 34465, 65535}},  // one more would pass 65000
    };
    for (const Case& c : cases) {
        // A new character for each case brings a new bank box, so piles from one case cannot take
        // part in the next.
        cCharacter* ch = CharAt(500, 500);
        cWorldItem* bank = ch->GetBankBox(1);
        ASSERT_NE(bank, nullptr);
        if (c.existing > 0) {
            cWorldItem* gold = itemManager->NewItem(true);
            gold->SetId(3821);
            gold->amount = static_cast<uint16_t>(c.existing);
            gold->SetContSerial(bank->serial);
        }
        // The call returns null even when it succeeds, because the gold may be spread over several
        // piles. Its effect can be read only from the bank box.
        EXPECT_EQ(itemManager->SpawnBankGold(ch, 100000), nullptr);
        const std::vector<cWorldItem*> inside = Inside(bank);
        EXPECT_EQ(Amounts(inside), c.piles) << c.existing;
        for (const cWorldItem* pile : inside) {
            EXPECT_EQ(pile->GetId(), 3821);
            // Piles lie within a square of 80 by 80 positions inside the box. The loop also covers
            // the pile added by hand, which has to meet the same limits.
            EXPECT_GE(pile->pos.x, 50);
            EXPECT_LE(pile->pos.x, 129);
            EXPECT_GE(pile->pos.y, 50);
            EXPECT_LE(pile->pos.y, 129);
            EXPECT_FALSE(InGrid(pile));
        }
        EXPECT_EQ(ch->CountBankGold(), c.existing + 100000);
    }
    EXPECT_EQ(itemManager->SpawnBankGold(nullptr, 10), nullptr);
}

TEST_F(ItemCreationTest, PlainItemsIntoAPackGrowStacksThatHaveRoom) {
    Tile(3821).flags = kTileStackable;
    // A pack stack may fill the 16-bit amount completely, unlike the bank, which stops merging at
    // 65000. 30000 + 35535 is exactly 65535 and merges, while 30000 + 40000 leaves two stacks.
    struct Case {
        int32_t existing;
        int32_t added;
        std::vector<int32_t> stacks;
    } cases[] = {
        {30000, 40000, {30000, 40000}},  // 70000 would pass 65535
        {30000, 35535, {65535}},
        {100, 5, {105}},
    };
    for (const Case& c : cases) {
        cCharacter* ch = CharWithPack();
        cWorldItem* pack = ch->GetBackpack();
        ASSERT_NE(itemManager->SpawnItem(ch, c.existing, nullptr, true, 3821, 0, true), nullptr);
        // When the amount joins an existing stack, the returned item is that grown stack and not
        // null, so callers can go on using the result in both cases.
        cWorldItem* made = itemManager->SpawnItem(ch, c.added, nullptr, true, 3821, 0, true);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Amounts(Inside(pack)), c.stacks) << c.existing << " + " << c.added;
        EXPECT_EQ(made->contSerial, pack->serial);
        EXPECT_FALSE(InGrid(made)) << "pack items are not on the ground";
    }
    // A stack of another colour or a tile that does not stack is never grown.
    cCharacter* ch = CharWithPack();
    itemManager->SpawnItem(ch, 10, nullptr, true, 3821, 0, true);
    itemManager->SpawnItem(ch, 10, nullptr, true, 3821, 5, true);
    itemManager->SpawnItem(ch, 10, nullptr, true, 0x0F52, 0, true);
    itemManager->SpawnItem(ch, 10, nullptr, true, 0x0F52, 0, true);
    // The first item is the base, the second differs in colour, and the last two share a tile
    // without the stackable flag. Any wrong merge would bring the count below four.
    EXPECT_EQ(Inside(ch->GetBackpack()).size(), 4u);
}

TEST_F(ItemCreationTest, PlainItemFields) {
    cCharacter* ch = CharAt(700, 800);
    ch->pos.z = 5;
    const std::string longName(80, 'n');
    // The arguments after the name are the pileable flag, the id, the colour and whether the item
    // goes into the pack. The id 0x1766 is 5990, the first cut cloth id, which is what makes the
    // item dyeable without a script.
    cWorldItem* item = itemManager->SpawnItem(ch, 3, longName.c_str(), false, 0x1766, 0x22, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(strlen(item->name), size_t{kItemNameSize - 1}) << "a long name is cut to the field";
    EXPECT_EQ(item->amount, 3);
    EXPECT_EQ(item->GetColor(), 0x22);
    // No argument asks for this attack value or for the priv bit below: both are defaults that a
    // plain item receives.
    EXPECT_EQ(item->att, 5);
    EXPECT_EQ(item->priv & 0x01, 0x01);
    EXPECT_EQ(item->dyeable, 1) << "cut cloth";
    EXPECT_EQ(item->pos, cCoord(700, 800, 5, 0)) << "no pack: at the character's feet";
    EXPECT_TRUE(InGrid(item));
    cWorldItem* loose = itemManager->SpawnItem(ch, 1, nullptr, false, 0x0F52, 0, false);
    EXPECT_STREQ(loose->name, "#");
    // The last argument decides who places the item. With false it is returned outside pack and
    // grid, and a caller that drops it there leaves an item nobody can find by position.
    EXPECT_FALSE(InGrid(loose)) << "not into a pack: the caller places it";

    LogCapture log;
    // An index without a character is logged as critical and gives null, instead of being used to
    // reach into the character table.
    EXPECT_EQ(itemManager->SpawnItemForCharIndex(4711, 1, nullptr, false, 1, 0, false), nullptr);
    EXPECT_TRUE(log.Contains('C', "invalid char index <4711>"));
    EXPECT_NE(itemManager->SpawnItemForCharIndex(ch->index, 1, nullptr, false, 1, 0, false), nullptr);
}

// ---- harditems.scp ----

TEST_F(ItemCreationTest, HardItemsMatchWholeIds) {
    // A section name joins ids, each led by x and written without leading zeros, so 0x01F0 appears
    // as x1f0. That text is also the start of x1f03, and a plain prefix search would mix the two
    // up.
    UseScript(SLOT_HARDITEMS,
              "SECTION x1f03x1f04\n{\nDYE 1\nSTRADD 3\nNEWBIE\n}\n"
              "SECTION x1f0\n{\nCOLOR 22\nNAME short id\n}\n"
              "SECTION x1f03\n{\nCOLOR 99\n}\nEOF\n");
    cCharacter* ch = CharAt(10, 10);
    // For 0x1F03 the colour stays 0, since the search ends at the first matching section and COLOR
    // 99 is not reached. COLOR 22 is read as hexadecimal and gives 0x22. The last id has no
    // section and keeps its defaults.
    struct Case {
        uint16_t id;
        uint8_t dyeable;
        int32_t strengthBonus;
        uint16_t color;
    } cases[] = {
        {0x1F03, 1, 3, 0},  // the first section naming it, not the later one
        {0x1F04, 1, 3, 0},
        {0x01F0, 0, 0, 0x22},
        {0x1F05, 0, 0, 0},
    };
    for (const Case& c : cases) {
        cWorldItem* item = itemManager->SpawnItem(ch, 1, nullptr, false, c.id, 0, false);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->dyeable, c.dyeable) << std::hex << c.id;
        EXPECT_EQ(item->st2, c.strengthBonus) << std::hex << c.id;
        EXPECT_EQ(item->GetColor(), c.color) << std::hex << c.id;
    }
    EXPECT_STREQ(itemManager->SpawnItem(ch, 1, nullptr, false, 0x01F0, 0, false)->name, "short id");
}

// Token and value of the current line are globals shared by all script readers. An item made while
// a caller is reading a template opens harditems in between, so both the globals and the caller's
// place must be restored.
TEST_F(ItemCreationTest, HardItemsPutTheCallersScriptBack) {
    UseScript(SLOT_HARDITEMS, "SECTION x1f03\n{\nDYE 1\n}\nEOF\n");
    UseScript(SLOT_ITEMS, "SECTION ITEM 1\n{\nNAME one\nNAME two\nNAME three\n}\nEOF\n");
    cScript* items = OpenNamedSection(SLOT_ITEMS, "ITEM 1");
    ASSERT_NE(items, nullptr);
    items->ReadTokenValue();
    EXPECT_STREQ(scriptValue, "one");
    cWorldItem* robe = itemManager->SpawnItem(CharAt(10, 10), 1, nullptr, false, 0x1F03, 0, false);
    // This proves that the override section was really read. Without it, the unchanged globals
    // below would show nothing.
    EXPECT_EQ(robe->dyeable, 1);
    EXPECT_STREQ(scriptToken, "NAME");
    EXPECT_STREQ(scriptValue, "one");
    items->ReadTokenValue();
    EXPECT_STREQ(scriptValue, "two") << "the caller reads on where it was";
    items->Close();
    // The count of open sections returns to 0 only if the nested reader closed its own section and
    // the caller closed this one.
    EXPECT_EQ(openings, 0);
}

TEST_F(ItemCreationTest, TemplateItemsIntoThePackAndTheBank) {
    UseScript(SLOT_ITEMS, "SECTION ITEM 1\n{\nNAME kit\nVALUE 10\nHP 8\n}\nSECTION ITEM 2\n{\nMAXHP 6\nHP 2\n}\nEOF\n");
    static std::vector<int32_t> statusFor;
    statusFor.clear();
    laterEntries.statusWindow = [](int32_t slot, cCharacter* c, int32_t flag) {
        // Slot, serial and flag are packed into one number, so a single comparison checks all
        // three and the vector's length checks how often the hook ran. The last digit is the flag.
        statusFor.push_back(slot * 1000000 + c->serial * 10 + flag);
    };
    cCharacter* ch = CharWithPack();
    // SpawnItemInPack finds the character through the slot's entry in currchar, so slot 3 has to
    // be connected to it first.
    currchar[3] = ch->index;
    cWorldItem* plain = itemManager->SpawnItemInPack(3, 1, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->contSerial, ch->GetBackpack()->serial);
    EXPECT_FALSE(InGrid(plain));
    EXPECT_EQ(plain->value, 10);
    EXPECT_EQ(plain->maxHp, 8);
    EXPECT_EQ(statusFor, (std::vector<int32_t>{3 * 1000000 + ch->serial * 10 + 1}));

    ScopedSeed seed(4);
    std::set<int32_t> values;
    for (int i = 0; i < 100; ++i) {
        // With true as the last argument, the template numbers become upper limits: value is drawn
        // from 1 to 10, the maximum from 1 to 8, and the hit points from 1 to that drawn maximum.
        // Drawing them in another order could leave an item with more hit points than its maximum.
        cWorldItem* drawn = itemManager->SpawnItemInPack(3, 1, true);
        values.insert(drawn->value);
        EXPECT_GE(drawn->maxHp, 1);
        EXPECT_LE(drawn->maxHp, 8);
        EXPECT_GE(drawn->hp, 1);
        EXPECT_LE(drawn->hp, drawn->maxHp) << "hit points are drawn below the new maximum";
        // Here the template has fewer hit points than its maximum, 2 against 6, and the drawn
        // values must still keep that order.
        cWorldItem* worn = itemManager->SpawnItemInPack(3, 2, true);
        EXPECT_LE(worn->maxHp, 6);
        EXPECT_LE(worn->hp, worn->maxHp);
    }
    // A hundred draws over ten values should reach both ends, and the fixed seed keeps the result
    // from changing between runs.
    EXPECT_EQ(*values.begin(), 1);
    EXPECT_EQ(*values.rbegin(), 10);

    EXPECT_EQ(itemManager->SpawnItemInPack(-1, 1, false), nullptr);
    cCharacter* bare = CharAt(10, 10);
    currchar[3] = bare->index;
    EXPECT_EQ(itemManager->SpawnItemInPack(3, 1, false), nullptr) << "no backpack";
    // An index beyond the characters in the world is different from a missing backpack: both give
    // null, but this one is also logged as critical.
    currchar[3] = 31337;
    LogCapture log;
    EXPECT_EQ(itemManager->SpawnItemInPack(3, 1, false), nullptr);
    EXPECT_TRUE(log.Contains('C', "invalid char index <31337>"));
    // currchar is global, so the invalid index must not stay behind for later code.
    currchar[3] = 0;

    cWorldItem* banked = SpawnItemBank(bare, 1);
    ASSERT_NE(banked, nullptr);
    // The character without a pack is served here, since this call depends on the bank box alone.
    EXPECT_EQ(banked->contSerial, bare->FindBankBox(1)->serial);
    EXPECT_EQ(SpawnItemBank(nullptr, 1), nullptr);

    statusFor.clear();
    EXPECT_NE(itemManager->SpawnItemUpdateStatus(5, ch, 1, nullptr, false, 0x0F52, 0, true, true), nullptr);
    EXPECT_NE(itemManager->SpawnItemUpdateStatus(5, ch, 1, nullptr, false, 0x0F52, 0, true, false), nullptr);
    EXPECT_NE(itemManager->SpawnItemUpdateStatus(-1, ch, 1, nullptr, false, 0x0F52, 0, true, true), nullptr);
    // Three items are made but one status update is sent. The second call switches it off with its
    // last argument, and the third has no client slot to send it to.
    EXPECT_EQ(statusFor, (std::vector<int32_t>{5 * 1000000 + ch->serial * 10 + 1}));
}

}  // namespace
