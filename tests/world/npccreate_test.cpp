// NPCs made from the NPC scripts: every tag form, the call forms, lists,
// vendor goods, death loot, and a creation that fails half way.
#include <functional>
#include <set>
#include <string>

#include "core/random.h"
#include "gm/makeshop.h"
#include "script_world_fixture.h"
#include "world/npctags.h"

namespace {

// Makes NPCs from short scripts and checks the characters, items and messages that result. SetUp
// loads the items and colours shared by the tests, and a test adds its own NPC sections through
// Npcs and Section before it calls a creation function. Results are read from the character's
// fields, from its layers and containers, and from captured log or console text. Counts of live
// items and characters show whether a refused or failed creation left something in the world.
const char* kItems =
    "SECTION ITEM 1\n{\nID 1517\nLAYER 5\nVALUE 10\n}\n"
    "SECTION ITEM 2\n{\nID 0E21\nVALUE 8\n}\n"
    "SECTION ITEM 3\n{\nID 0F52\n}\n"
    "SECTION ITEM 4\n{\nID 0F7A\nNAME pearl\nNAME2 black pearl\nVALUE 20\n}\n"
    "EOF\n";
// Each list has a single entry, so the random pick is certain: hair gives 0455 and skin gives
// 83EA.
const char* kColors = "SECTION RANDOMCOLOR hair\n{\n0455\n}\nSECTION RANDOMCOLOR skin\n{\n83EA\n}\nEOF\n";

class NpcCreateTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        UseScript(SLOT_ITEMS, kItems);
        UseScript(SLOT_COLORS, kColors);
    }
    // Adds the closing EOF, so callers pass sections only. A later call replaces the script text,
    // which lets a test redefine a section number, as GoldAmounts does with 8.
    void Npcs(const std::string& text) { UseScript(SLOT_NPC, text + "EOF\n"); }
    // The body must end with a newline, because the closing brace follows it directly.
    static std::string Section(int n, const std::string& body) {
        return "SECTION NPC " + std::to_string(n) + "\n{\n" + body + "}\n";
    }
    // Counts by walking the iterator until GetChar gives null. Tests compare two counts or expect
    // an exact number of survivors.
    static int32_t LiveChars() {
        int32_t n = 0;
        cAllCharsIterator all;
        for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar()) ++n;
        return n;
    }
    // Returns -1 without a backpack, so a missing pack differs from a pack holding no gold, which
    // gives 0. Several piles are added together.
    static int32_t GoldIn(const cCharacter* ch) {
        cWorldItem* pack = ch->GetBackpack();
        if (pack == nullptr) return -1;
        int32_t sum = 0;
        for (cWorldItem* i : Inside(pack))
            if (i->GetId() == kGoldId) sum += i->amount;
        return sum;
    }
};

// Each row becomes the body of section 7 and a new NPC is made from it, so no row depends on the
// fields set by another.
TEST_F(NpcCreateTest, TagLinesSetTheirFields) {
    // IDs and NPCAI are read as hex, so NPCAI 11 gives 17. ID 20 shows body 0x0001 and keeps 0x20
    // in trueBody. DIRECTION UP is no direction and leaves the 6 set by W. Skill 52 is the last
    // one, so SKILL 53 changes nothing. A single DAMAGE number, or an upper value of 0, makes both
    // ends equal. TRIGWORD is cut to 30 characters, the 26 letters and four digits.
    struct Case {
        const char* lines;
        std::function<bool(const cCharacter&)> check;
    } cases[] = {
        {"ID 190\n", [](const cCharacter& c) { return c.GetBody() == 0x190 && c.trueBody == 0x190; }},
        {"ID 20\n", [](const cCharacter& c) { return c.GetBody() == 0x0001 && c.trueBody == 0x20; }},
        {"NPCAI 11\n", [](const cCharacter& c) { return c.npcAiType == 17; }},
        {"DIRECTION SE\n", [](const cCharacter& c) { return c.dir == 3; }},
        {"DIRECTION W\nDIRECTION UP\n", [](const cCharacter& c) { return c.dir == 6; }},
        {"SKILL 53 700\n", [](const cCharacter& c) { return c.baseSkill[52] == 0 && c.baseSkill[0] == 0; }},
        {"SKILL 52 700\n", [](const cCharacter& c) { return c.baseSkill[52] == 700; }},
        {"REMOVETRAPS 300\nALCHEMY 5\n", [](const cCharacter& c) { return c.baseSkill[48] == 300 && c.baseSkill[0] == 5; }},
        {"EAT FISH and MAGIC\n", [](const cCharacter& c) { return c.food == (kFoodFish | kFoodMagic); }},
        {"DAMAGE 5\n", [](const cCharacter& c) { return c.loDamage == 5 && c.hiDamage == 5; }},
        {"DAMAGE 5 9\n", [](const cCharacter& c) { return c.loDamage == 5 && c.hiDamage == 9; }},
        {"ATT 7 0\n", [](const cCharacter& c) { return c.loDamage == 7 && c.hiDamage == 7; }},
        {"STR 60\n", [](const cCharacter& c) { return c.strength == 60 && c.hp == 60; }},
        {"INT 40\n", [](const cCharacter& c) { return c.intelligence == 40 && c.mana == 40; }},
        {"DEX 30 30\n", [](const cCharacter& c) { return c.dexterity == 30 && c.stamina == 30; }},
        {"SKIN 83EA\n", [](const cCharacter& c) { return c.skin == 0x83EA && c.trueSkin == 0x83EA; }},
        {"SKINLIST skin\n", [](const cCharacter& c) { return c.skin == 0x83EA && c.trueSkin == 0x83EA; }},
        {"NAME Bob\nSURNAME the Tall\n", [](const cCharacter& c) { return std::string(c.name) == "Bob the Tall"; }},
        {"LIFETIME 10\n", [](const cCharacter& c) { return c.lifetime == 5000 + 10000; }},
        {"ONHORSE\nCANTRAIN\nSTABLEMASTER\n", [](const cCharacter& c) { return c.onHorse == 1 && c.canTrain == 1 && c.npcType == 1; }},
        {"TRIGWORD abcdefghijklmnopqrstuvwxyz0123456789\n",
         [](const cCharacter& c) { return std::string(c.trigWord) == "abcdefghijklmnopqrstuvwxyz0123"; }},
        {"FLEEAT 20\nREATTACKAT 50\nTOTAME 400\n",
         [](const cCharacter& c) { return c.fleeAt == 20 && c.reattackAt == 50 && c.toTame == 400; }},
        // Karma and fame stay within -10000..10000 and 0..10000.
        {"KARMA -2147483648\nFAME 2147483647\n", [](const cCharacter& c) { return c.karma == -10000 && c.fame == 10000; }},
        {"KARMA 10001\nFAME -1\n", [](const cCharacter& c) { return c.karma == 10000 && c.fame == 0; }},
        {"KARMA -9999\nFAME 9999\n", [](const cCharacter& c) { return c.karma == -9999 && c.fame == 9999; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        Npcs(Section(7, k.lines));
        // The capture starts after the script is loaded, so it holds only what the creation itself
        // logs.
        LogCapture log;
        cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 7, 100, 100, 0);
        ASSERT_NE(ch, nullptr);
        EXPECT_TRUE(k.check(*ch));
        // These values hold for every row, whatever its tags. Ignored input such as SKILL 53 or
        // DIRECTION UP must not cause a warning either.
        EXPECT_EQ(ch->npc, 1);
        EXPECT_EQ(ch->priv, 0x10);
        EXPECT_EQ(log.Count('W'), 0);
    }
}

// One number n gives an amount from n / 2 to n - 1, so 10 gives 5 to 9 and 1 gives 0. Two numbers
// give the low one up to one less than the high one, so 10 20 gives 10 to 19, while equal numbers
// give exactly that amount.
TEST_F(NpcCreateTest, GoldAmounts) {
    struct Case {
        const char* value;
        int32_t low, high;  // expected range, -1 for none made
    } cases[] = {{"1", 0, 0}, {"10", 5, 9}, {"10 10", 10, 10}, {"10 20", 10, 19}, {"0", 0, 0}};
    // A fixed seed makes the draws repeat from run to run, which the count of distinct amounts
    // below relies on.
    ScopedSeed seed(4);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        Npcs(Section(8, std::string("BACKPACK\nGOLD ") + k.value + "\n"));
        std::set<int32_t> seen;
        for (int i = 0; i < 60; ++i) {
            cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 8, 100, 100, 0);
            ASSERT_NE(ch, nullptr);
            // A missing backpack would give -1 and fail the lower limit, as no row has a low value
            // below 0.
            const int32_t gold = GoldIn(ch);
            EXPECT_GE(gold, k.low);
            EXPECT_LE(gold, k.high);
            seen.insert(gold);
        }
        // Every amount in the range must turn up within the 60 draws: 10 20 needs all ten values,
        // 10 10 just one.
        EXPECT_EQ(static_cast<int32_t>(seen.size()), k.high - k.low + 1);
    }
    // Gold made by a script decays once it lies about.
    Npcs(Section(8, "BACKPACK\nGOLD 10 10\n"));
    cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 8, 100, 100, 0);
    for (cWorldItem* i : Inside(ch->GetBackpack())) EXPECT_EQ(i->priv & 1, 1);
}

// Some unknown tags warn and others pass in silence. LOOT is silent because it is not handled
// until the NPC dies. Tags that need a container warn with the script number when it is absent. In
// each row the NPC is made all the same.
TEST_F(NpcCreateTest, UnknownTagsAndMissingPacks) {
    struct Case {
        const char* line;
        const char* warning;  // null: silent
    } cases[] = {
        {"GLOW 3\n", "Unrecognized Tag <GLOW> in npc.scp"},
        {"PXYZ 3\n", "Unrecognized Tag <PXYZ> in npc.scp"},
        {"QUUX 3\n", nullptr},
        {"LOOT monster\n", nullptr},
        {"VALUE 5\n", "Unrecognized Tag <VALUE> in npc.scp"},
        {"PACKITEM 2\n", "Bad NPC Script 9 with problem no backpack for packitem."},
        {"GOLD 10\n", "Bad NPC Script 9 with problem no backpack for gold."},
        {"SHOPITEM 2\n", "Bad NPC Script 9 with problem no shoppack2 for item."},
        {"EAT\n", "Tag <EAT> without subtags found in npc.scp"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        Npcs(Section(9, k.line));
        LogCapture log;
        EXPECT_NE(cCharStuff::AddNPCAtXYZ(-1, 9, 100, 100, 0), nullptr);
        if (k.warning == nullptr)
            EXPECT_EQ(log.Count('W'), 0);
        else
            EXPECT_TRUE(log.Contains('W', k.warning));
    }
}

// Covers the ways to ask for an NPC: at a given place, from a spawner, at a connection's target,
// and from a section that does not exist.
TEST_F(NpcCreateTest, CallForms) {
    Npcs(Section(5, "NAME Tom\n"));
    cWorldItem* spawner = GroundItem(300, 400, 7);
    spawner->type = 62;
    {
        ConsoleCapture con;
        // The position 0, 0, 0 is refused even though a spawner is passed along.
        EXPECT_EQ(cCharStuff::AddNPC(5, spawner, 5, 0, 0, 0), nullptr);
        EXPECT_EQ(con.Text(), "ERROR: bad parms in call to AddNPC\n");
    }
    cCharacter* at = cCharStuff::AddNPC(5, spawner, 5, 100, 200, 0);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->pos.x, 100);
    EXPECT_EQ(at->pos.y, 200);
    // Passing the spawner together with a position does not link the two; -1 means that no spawner
    // owns the NPC.
    EXPECT_EQ(at->spawnSerial, -1);

    cCharacter* spawned = cCharStuff::AddNPCForSpawner(spawner, 5);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->pos, spawner->pos);
    EXPECT_EQ(spawned->spawnSerial, spawner->serial);
    // The count is 1 and not 2, because the NPC placed by position was never linked to the
    // spawner.
    EXPECT_EQ(spawner->CountSpawnedChars(), 1);

    // No target reply on the connection, or one outside every map: nothing.
    buffer[3][0] = 0x6C;
    buffer[3][11] = 0x01;
    EXPECT_EQ(cCharStuff::AddNPCAtTarget(3, 5), nullptr);
    buffer[3][0] = 0;
    // A missing section makes nothing and says nothing.
    LogCapture log;
    EXPECT_EQ(cCharStuff::AddNPCAtXYZ(-1, 77, 10, 10, 0), nullptr);
    EXPECT_EQ(log.Lines().size(), 0u);
    // The two survivors are at and spawned. None of the three refused calls may leave a character
    // behind.
    EXPECT_EQ(LiveChars(), 2);
}

// The same spawner item is used in three roles by changing its type and fields between calls, so
// each part starts from what the one before left in it.
TEST_F(NpcCreateTest, SpawnerPlacesScatterAndWander) {
    Npcs(Section(5, "NAME Tom\nNPCWANDER 3\n"));
    cWorldItem* spawner = GroundItem(300, 400, 7);
    spawner->type = 69;
    ConsoleCapture con;
    cCharacter* ch = cCharStuff::AddNPCForSpawner(spawner, 5);
    ASSERT_NE(ch, nullptr);
    // A zero radius becomes 10, written back; with no map to walk on the
    // NPC stands on the spawner.
    EXPECT_EQ(spawner->more3, 10);
    EXPECT_EQ(spawner->more4, 10);
    EXPECT_NE(con.Text().find("Problem area spawner found at [300,400,7]"), std::string::npos);
    // The wander box reaches 10 each way from the NPC's place: 300 gives 290 to 310 and 400 gives
    // 390 to 410.
    EXPECT_EQ(ch->fx1, 290);
    EXPECT_EQ(ch->fx2, 310);
    EXPECT_EQ(ch->fy1, 390);
    EXPECT_EQ(ch->fy2, 410);
    EXPECT_EQ(ch->fz1, -1);

    // The spawner's MORE names the wander mode; the trigger point overrides
    // the spawner and leaves no link.
    Npcs(Section(6, "NPCWANDER 0\nFX2 -4\n"));
    spawner->type = 62;
    spawner->more1 = 1;
    spawner->more2 = 2;
    spawner->qsfId = 0x1234;
    cCharacter* circle = cCharStuff::AddNPCForSpawner(spawner, 6);
    ASSERT_NE(circle, nullptr);
    // The script says NPCWANDER 0, so mode 2 must come from the spawner. fx1 and fy1 now hold the
    // spawner's own position instead of a box corner, and fx2 ends as 2, not as the script's -4.
    EXPECT_EQ(circle->wanderMode, 2);
    EXPECT_EQ(circle->fx1, 300);
    EXPECT_EQ(circle->fy1, 400);
    EXPECT_EQ(circle->fx2, 2);
    EXPECT_EQ(circle->qsfId, 0x1234);
    // With a trigger place set, the same call puts the NPC there. The spawner's wander mode is no
    // longer applied either, so the script's 0 stays.
    triggerPlaceX = 50;
    triggerPlaceY = 60;
    triggerPlaceZ = 3;
    cCharacter* placed = cCharStuff::AddNPCForSpawner(spawner, 6);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->pos.x, 50);
    EXPECT_EQ(placed->pos.y, 60);
    EXPECT_EQ(placed->spawnSerial, -1);
    EXPECT_EQ(placed->wanderMode, 0);

    // A type-125 spawner needs an escort quest; without one the NPC goes.
    triggerPlaceX = 0;
    spawner->type = 125;
    // NPCs from the earlier steps are still alive, so the count is compared with its value just
    // before the call.
    const int32_t before = LiveChars();
    EXPECT_EQ(cCharStuff::AddNPCForSpawner(spawner, 6), nullptr);
    EXPECT_EQ(LiveChars(), before);
}

// Section 1 leads to list 30, whose only entry is 2. The second NPCLIST line is ignored, and so is
// the one in section 2, or the name would be three. scriptNumber holds the section picked, not the
// one asked for.
TEST_F(NpcCreateTest, OnlyTheFirstNpcListCounts) {
    Npcs(Section(1, "NAME lister\nNPCLIST 30\nNPCLIST 31\n") + "SECTION NPCLIST 30\n{\n2\n}\n" +
         "SECTION NPCLIST 31\n{\n3\n}\n" + Section(2, "NAME two\nNPCLIST 31\n") + Section(3, "NAME three\n"));
    cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 1, 10, 10, 0);
    ASSERT_NE(ch, nullptr);
    EXPECT_STREQ(ch->name, "two");
    EXPECT_EQ(ch->scriptNumber, 2);
    EXPECT_EQ(PickFromNpcList(30), 2);
    EXPECT_EQ(PickFromNpcList(99), -1);
}

TEST_F(NpcCreateTest, WornItemsColoursAndPack) {
    // The order of lines matters: colour and value tags act on the item made last. HAIRCOLOR
    // colours the shirt, COLORMATCHHAIR and VALUE act on the worn item 2, and COLOR acts on the
    // one in the pack.
    Npcs(Section(4,
                 "ITEM 1\nHAIRCOLOR hair\nITEM 2\nCOLORMATCHHAIR\nVALUE 99\nBACKPACK\nPACKITEM 2\nCOLOR 0021\n"
                 "ITEM 3\n"));
    ConsoleCapture con;
    cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 4, 10, 10, 0);
    ASSERT_NE(ch, nullptr);
    cWorldItem* shirt = ch->GetItemOnLayer(5);
    ASSERT_NE(shirt, nullptr);
    EXPECT_EQ(shirt->GetColor(), 0x0455);
    // Items without a layer are worn all the same, with a warning.
    EXPECT_EQ(con.Text(), "Warning: Bad NPC Script 4 with problem item 2 executed!\n"
                          "Warning: Bad NPC Script 4 with problem item 3 executed!\n");
    cWorldItem* pack = ch->GetBackpack();
    ASSERT_NE(pack, nullptr);
    const auto inside = Inside(pack);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0]->GetColor(), 0x0021);
    // The x place may vary from 50 to 129, so only its range is checked.
    EXPECT_GE(inside[0]->pos.x, 50);
    EXPECT_LE(inside[0]->pos.x, 129);
    EXPECT_EQ(inside[0]->pos.z, 9);
    // NextEquippedItem keeps its place in cursor, which must start at 0 and stay untouched until
    // null ends the walk.
    int32_t cursor = 0, worn = 0;
    while (cWorldItem* i = ch->NextEquippedItem(cursor)) {
        ++worn;
        // Item 2 exists twice with this id, but the copy in the backpack is not equipped, so only
        // the worn one is met here.
        if (i->GetId() == 0x0E21) {
            EXPECT_EQ(i->GetColor(), 0x0455);
            EXPECT_EQ(i->value, 99);
        }
    }
    EXPECT_EQ(worn, 4);  // shirt, bandage, dagger, pack
}

TEST_F(NpcCreateTest, VendorGoodsGoToTheirLayers) {
    // SHOPKEEPER comes first because the goods lines need its containers. Of the list's five lines
    // BUYITEM 2 is the wrong one. The two SHOPITEM 1 lines, with R and with X, end up in different
    // containers.
    Npcs(Section(6, "SHOPKEEPER\nSHOPLIST 1\nRSHOPITEM 2\nSELLITEM 4\n") +
         "SECTION SHOPLIST 1\n{\nSHOPITEM 1 R\nSHOPITEM 2\nSELLITEM 4\nBUYITEM 2\nSHOPITEM 1 X\n}\n");
    LogCapture log;
    cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 6, 10, 10, 0);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->shop, 1);
    // A multiset ignores the order inside a container but still counts equal goods twice, as layer
    // 28 needs. The lambda returns a value, so it has to use EXPECT and a null test, since ASSERT
    // works only in functions returning void.
    auto ids = [&](uint8_t layer) {
        std::multiset<std::pair<uint16_t, int32_t>> out;
        cWorldItem* pack = ch->GetItemOnLayer(layer);
        EXPECT_NE(pack, nullptr);
        if (pack != nullptr)
            for (cWorldItem* i : Inside(pack)) out.insert({i->GetId(), i->value});
        return out;
    };
    using S = std::multiset<std::pair<uint16_t, int32_t>>;
    EXPECT_EQ(ids(26), (S{{0x1517, 10}, {0x0E21, 8}}));
    EXPECT_EQ(ids(27), (S{{0x0E21, 8}, {0x1517, 10}}));
    // Goods on this layer carry half the script value, 20 becoming 10, and are named by NAME2
    // instead of NAME.
    EXPECT_EQ(ids(28), (S{{0x0F7A, 10}, {0x0F7A, 10}}));
    for (cWorldItem* i : Inside(ch->GetItemOnLayer(28))) EXPECT_STREQ(i->name, "black pearl");
    EXPECT_TRUE(log.Contains('W', "Count of wrong: 1"));

    // Without vendor containers every line is wrong.
    Npcs(Section(7, "SHOPLIST 1\n") + "SECTION SHOPLIST 1\n{\nSHOPITEM 1 R\nSELLITEM 4\n}\n");
    // Clearing drops the earlier count, so the 2 below can come only from section 7, which has no
    // SHOPKEEPER line.
    log.Clear();
    EXPECT_NE(cCharStuff::AddNPCAtXYZ(-1, 7, 10, 10, 0), nullptr);
    EXPECT_TRUE(log.Contains('W', "Count of wrong: 2"));
}

// The first LOOT line and the 100 percent line each add one item and the 0 percent line adds none,
// which makes two. An unknown list gives a warning but the call still returns true.
TEST_F(NpcCreateTest, DeathLoot) {
    Npcs(Section(3, "BACKPACK\nLOOT things\nLOOTPERCENT things 100\nLOOTPERCENT things 0\nLOOT none\n") +
         "SECTION LOOTLIST things\n{\n2\n}\n");
    cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 3, 10, 10, 0);
    ASSERT_NE(ch, nullptr);
    EXPECT_TRUE(Inside(ch->GetBackpack()).empty());  // loot waits for the death
    LogCapture log;
    EXPECT_TRUE(cCharStuff::AddDeathLoot(ch));
    EXPECT_EQ(Inside(ch->GetBackpack()).size(), 2u);
    EXPECT_TRUE(log.Contains('W', "could not add LOOT none to npc"));

    // Without a backpack LOOT warns and LOOTPERCENT keeps still.
    ch->GetBackpack()->SetContSerial(-1);
    log.Clear();
    EXPECT_TRUE(cCharStuff::AddDeathLoot(ch));
    EXPECT_TRUE(log.Contains('W', "Bad NPC Script 3 with problem no backpack for loot."));
    // Loot is looked up again by scriptNumber at death. A missing section returns false, unlike a
    // missing list or backpack.
    ch->scriptNumber = 99;
    EXPECT_FALSE(cCharStuff::AddDeathLoot(ch));
}

// Surname and name are joined with a space and cut to 49 characters: the full text here has 58 and
// ends after "name of ".
TEST_F(NpcCreateTest, NamesFromLists) {
    Npcs(Section(2, "NAMELIST first\nSURNAMELIST last\n") + "SECTION RANDOMNAME first\n{\nAnna\n}\n" +
         "SECTION RANDOMNAME last\n{\nof the very long and winding family name of the north\n}\n" +
         Section(3, "NAMELIST nobody\n") + Section(4, "NAME Ann\nSURNAMELIST nobody\n"));
    cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 2, 10, 10, 0);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(std::string(ch->name), std::string("Anna of the very long and winding family name of the north").substr(0, 49));
    // A missing list puts the error text in the name. In section 4 it replaces Ann instead of
    // being added as a surname.
    EXPECT_STREQ(cCharStuff::AddNPCAtXYZ(-1, 3, 10, 10, 0)->name, "Error Namelist nobody Not Found");
    EXPECT_STREQ(cCharStuff::AddNPCAtXYZ(-1, 4, 10, 10, 0)->name, "Error Namelist nobody Not Found");
}

// Repeats one creation with 0, 1, 2 and more allocations allowed, so that it fails at each point
// in turn until it succeeds. The upper bound of 400 keeps the loop finite, and the final check
// rejects a run in which no round succeeded.
TEST_F(NpcCreateTest, AFailedCreationLeavesNothingBehind) {
    Npcs(Section(5, "ITEM 1\nSHOPKEEPER\nBACKPACK\nPACKITEM 2\nGOLD 10 10\n"));
    bool made = false;
    for (int32_t grants = 0; grants < 400 && !made; ++grants) {
        SCOPED_TRACE(grants);
        const int32_t items = LiveItems(), chars = LiveChars();
        SetWorldAllocLimit(grants);
        cCharacter* ch = cCharStuff::AddNPCAtXYZ(-1, 5, 10, 10, 0);
        // The limit is lifted straight after the call, before other code in the test can run into
        // it.
        SetWorldAllocLimit(-1);
        if (ch != nullptr) {
            made = true;
            break;
        }
        // Deleted objects stay until they are purged, so the counts are comparable only after both
        // calls.
        itemManager->PurgeDeleted();
        charManager->PurgeDeleted();
        EXPECT_EQ(LiveItems(), items);
        EXPECT_EQ(LiveChars(), chars);
    }
    EXPECT_TRUE(made);
}

TEST_F(NpcCreateTest, MakeShopAddsOnlyMissingContainers) {
    cCharacter* ch = CharAt(10, 10);
    cCommands::MakeShop(ch);
    cWorldItem* first[3] = {ch->GetItemOnLayer(26), ch->GetItemOnLayer(27), ch->GetItemOnLayer(28)};
    for (cWorldItem* box : first) {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetId(), 0x2AF8);
        EXPECT_EQ(box->type, 1);
        EXPECT_EQ(box->priv & 2, 2);
    }
    // All three containers exist by now, so a second MakeShop must leave the item count unchanged.
    const int32_t items = LiveItems();
    cCommands::MakeShop(ch);
    EXPECT_EQ(LiveItems(), items);
    cCommands::MakeShop(nullptr);
}

}  // namespace
