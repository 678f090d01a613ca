// The shipped item scripts on the demo tile data, end to end: templates,
// names, weights, gold and a new character's kit.
#include <set>
#include <string>

#include "core/globalstate.h"
#include "core/random.h"
#include "demoitems.h"
#include "script_world_fixture.h"
#include "society/houses.h"
#include "world/newbie.h"
#include "world/qsf.h"
#include "world/weight.h"

namespace {

class DemoItemsTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        cTileDataWriter tiles;
        cArtIndexWriter art(false);
        demo::AddDemoItems(tiles, art);
        ASSERT_TRUE(tiles.Write(Path("tiledata.mul")));
        ASSERT_TRUE(art.Write(Path("artidx.mul")));
        delete tileData;
        ConsoleCapture quiet;
        tileData = new cTileData(dir_);
        for (int slot : {SLOT_ITEMS, SLOT_NEWBIE, SLOT_COLORS, SLOT_HARDITEMS, SLOT_TOWNHOUSE})
            UseScript(slot, ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + scriptNames[slot]));
        // The townhouse deed reads its townhouse when made.
        worldHooks.loadTownhouse = LoadTownhouse;
    }
    void TearDown() override {
        currchar[0] = 0;
        ScriptWorldTest::TearDown();
    }
};

TEST_F(DemoItemsTest, EveryTemplateMakesANamedItem) {
    LogCapture log;
    ScopedSeed seed(9);
    int made = 0;
    for (const auto& [name, entry] : scriptSlots[SLOT_ITEMS]->sections) {
        if (name.rfind("ITEM ", 0) != 0) continue;
        cWorldItem* item = itemManager->CreateScriptItem(-1, std::stoi(name.substr(5)));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_NE(item->GetId(), 2325) << name;
        EXPECT_FALSE(item->GetNameString().empty()) << name;
        ++made;
    }
    EXPECT_GE(made, 50);
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);

    struct Case {
        int32_t number;
        const char* name;
        uint8_t pileable;
        int32_t weight;  // hundredths of a stone
    } cases[] = {
        {1000, "gold coin", 1, 2},
        {1001, "a backpack", 0, 300},
        {1003, "a pouch", 0, 100},
        {1021, "clean bandages", 1, 2},
        {1040, "a robe", 0, 300},
        {1061, "a katana", 0, 600},
        {1070, "loaves of bread", 1, 100},
        {1100, "agility potion", 1, 100},
        {1112, "empty bottle", 1, 100},
        {1117, "a sextant", 0, 200},
        {4500, "bolt of cloth", 1, 500},
        {4511, "Dull Copper Ingot", 1, 20},
        {4536, "gears", 1, 100},
    };
    for (const Case& c : cases) {
        cWorldItem* item = itemManager->CreateScriptItem(-1, c.number);
        ASSERT_NE(item, nullptr) << c.number;
        EXPECT_EQ(item->GetNameString(), c.name) << c.number;
        EXPECT_EQ(item->pileable, c.pileable) << c.number;
        EXPECT_EQ(item->GetWeight(), c.weight) << c.number;
    }
    std::set<uint16_t> colours;
    for (int i = 0; i < 40; ++i) colours.insert(itemManager->CreateScriptItem(-1, 1040)->GetColor());
    EXPECT_GT(colours.size(), 5u) << "robes are dyed from the colour list";
    EXPECT_EQ(colours.count(0), 0u);
}

TEST_F(DemoItemsTest, ANewMageGetsItsKit) {
    cCharacter* ch = CharWithPack();
    ch->SetBaseStrength(40);
    ch->baseSkill[25] = 500;  // Magery
    ch->baseSkill[46] = 400;  // Meditation
    ch->baseSkill[17] = 300;  // Healing
    currchar[0] = ch->index;
    itemManager->SpawnBankGold(ch, 1000);
    LogCapture log;
    AddNewbieItems(0, ch);
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);

    cWorldItem* pack = ch->GetBackpack();
    EXPECT_EQ(pack->CountItems(0x0EFA, -1, -1), 1) << "spellbook";
    for (cWorldItem* item : Inside(pack)) {
        if (item->GetId() == 0x0EFA) {
            EXPECT_EQ(item->GetMore(), 0xFFu) << "the eight spells of the first circle";
        }
    }
    // Reagents as both spell systems count them: by graphic, and of type 40.
    for (const uint16_t reagent : {0x0F7A, 0x0F7B, 0x0F84, 0x0F85, 0x0F86, 0x0F88, 0x0F8C, 0x0F8D})
        EXPECT_EQ(pack->CountItems(reagent, -1, 40), 10) << std::hex << reagent;
    EXPECT_EQ(pack->CountItems(0x0F7A, -1, -1), 10) << "black pearls";
    EXPECT_EQ(pack->CountItems(0x1F03, -1, -1), 1) << "Meditation's robe";
    EXPECT_EQ(pack->CountItems(0x0E21, -1, -1), 25) << "Healing's bandages";
    EXPECT_EQ(pack->CountItems(0x103B, -1, -1), 3) << "everyone's bread";
    cWorldItem* bank = ch->FindBankBox(1);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->CountItems(0x0E34, -1, -1), 5) << "the blank scrolls inscription takes, in the bank";
    EXPECT_EQ(ch->CountBankGold(), 1000);
    for (cWorldItem* item : Inside(pack)) EXPECT_EQ(item->priv & 0x02, 0x02) << item->GetNameString();

    // Pack 3, spellbook 3, robe 3, bread 3 x 1; 80 reagents and 25 bandages
    // at 0.02 each make 2.1 more.
    EXPECT_EQ(Weight.CalcCharWeight(ch), 14);
}

}  // namespace

TEST_F(DemoItemsTest, TheFirstStartDecorationPlacesItsItems) {
    const char* name = "05108000_demo.qsf";
    ASSERT_TRUE(WriteFileText(Path(name), ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + name)));
    LogCapture log;
    QsfLoad(name, 0);  // QSF files are named relative to the working folder
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
    struct Placed {
        uint16_t id;
        uint16_t x, y;
    } expected[] = {
        {0x0ED3, 1470, 1660},  // the grave
        {0x108A, 1473, 1657},  // the ring of strength by the hermit
        {0x09C8, 1474, 1657},  // the jug of cider
        {0x0675, 1509, 1606},  // the shop's door, in the gap of its south wall
        {0x1940, 1482, 1642},  // the inn's keg
        {0x0FF0, 1484, 1642},  // the inn's guide
        {0x0FB1, 1527, 1611},  // the forge
        {0x0FAF, 1529, 1611},  // the anvil
        {0x10A4, 1507, 1642},  // the spinning wheel
        {0x105F, 1509, 1642},  // the loom
        {0x1E5E, 1497, 1620},  // the bulletin board
    };
    for (const Placed& p : expected) {
        bool found = false;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            const cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && item->deleted == 0 && item->GetId() == p.id && item->pos.x == p.x &&
                item->pos.y == p.y && item->contSerial == -1)
                found = true;
        }
        EXPECT_TRUE(found) << std::hex << p.id;
    }
}
