// Every item the shipped make menus craft, made as a crafter makes it on the
// demo tile data and smelted at once with a sure success: metal gives back
// fewer ingots than it cost, wood, cloth and leather give none.
#include <set>
#include <string>
#include <vector>

#include "map/tiledata.h"
#include "skills/crafttarget_fixture.h"
#include "support/demotiles.h"
#include "world/weight.h"

namespace {

constexpr uint16_t kIngotId = 0x1BF2;
constexpr uint16_t kLogs = 0x1BDD;
constexpr uint16_t kBoards = 0x1BD7;
constexpr uint16_t kCutCloth = 0x1766;
constexpr uint16_t kCutLeather = 0x1067;
constexpr uint16_t kDagger = 0x0F51;

class DemoSmeltingTest : public CraftTargetTest {
protected:
    void SetUp() override {
        CraftTargetTest::SetUp();
        srvParms.SMELTABLEITEMS = 1;
        ASSERT_TRUE(WriteDemoTiles(dir_));
        ConsoleCapture quiet;
        saved_ = tileData;
        tileData = new cTileData(dir_);
        for (int slot : {SLOT_ITEMS, SLOT_CREATE, SLOT_RESOURCES})
            WriteScript(slot, scriptNames[slot], ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + scriptNames[slot]));
        delete OreTable;
        OreTable = new cOreTable();
        OreTable->Load();
    }
    void TearDown() override {
        delete tileData;
        tileData = saved_;
        CraftTargetTest::TearDown();
    }

    // A crafter who masters every craft, with plenty of one material (and a
    // blade to whittle with), at an anvil and a forge.
    cWorldItem* Crafter(int x, uint16_t material, uint16_t colour) {
        NewCrafter(x);
        for (int32_t s = 0; s < kSkillSlots; ++s) ch_->baseSkill[s] = ch_->skill[s] = 1000;
        Station(kAnvil, 1);
        Station(kForge, 2);
        ch_->lastUsedItem = Stack(kDagger, 1)->serial;
        return Stack(material, 60, colour);
    }
    std::set<int32_t> PackSerials() const {
        std::set<int32_t> out;
        int32_t cursor = 0;
        while (cWorldItem* item = pack_->NextInside(cursor)) out.insert(item->serial);
        return out;
    }
    cWorldItem* NewIn(const std::set<int32_t>& before) const {
        int32_t cursor = 0;
        while (cWorldItem* item = pack_->NextInside(cursor))
            if (item->deleted == 0 && before.count(item->serial) == 0) return item;
        return nullptr;
    }
    cTileData* saved_ = nullptr;
};

TEST_F(DemoSmeltingTest, SmeltingNeverGivesBackMoreThanTheMakingTook) {
    struct Craft {
        const char* what;
        int32_t cursor;  // the tool's target, answered on the material
        uint16_t material;
        uint16_t colour;
        bool ingots;
    };
    std::vector<Craft> crafts = {
        {"tinkering metal", 180, kIngotId, 0, true},  {"carpentry from logs", 134, kLogs, 0, false},
        {"carpentry from boards", 134, kBoards, 0, false}, {"bowcraft", 86, kLogs, 0, false},
        {"tinkering wood", 180, kLogs, 0, false},     {"tailoring cloth", 167, kCutCloth, 0, false},
        {"tailoring leather", 167, kCutLeather, 0, false},
    };
    // Smithing in the ingots of every ore type.
    std::vector<std::string> names;
    names.reserve(kOreTypeSlots);
    for (int32_t i = 0; i < OreTable->count; ++i) {
        const OreType& ore = OreTable->types[static_cast<uint32_t>(i)];
        names.push_back(std::string("smithing ") + ore.name);
        crafts.push_back({names.back().c_str(), 50, kIngotId, static_cast<uint16_t>(ore.ingotColor), true});
    }
    ASSERT_GE(crafts.size(), 10u);

    int x = 1000;
    int32_t smeltedMetal = 0;
    for (const Craft& c : crafts) {
        const auto opened = Answer(c.cursor, Crafter(x += 20, c.material, c.colour));
        const auto menus = OfId(opened, 0x7C);
        ASSERT_EQ(menus.size(), 1u) << c.what;
        const WireMenu menu = ReadMenu(menus[0]);
        ASSERT_FALSE(menu.entries.empty()) << c.what;
        for (size_t e = 0; e < menu.entries.size(); ++e) {
            const std::string what = std::string(c.what) + ": " + menu.entries[e].second;
            cWorldItem* material = Crafter(x += 20, c.material, c.colour);
            Answer(c.cursor, material);
            const std::set<int32_t> before = PackSerials();
            Dispatch(slot_, MenuReply(menu.id, static_cast<uint16_t>(e + 1)));
            const int32_t spent = 60 - ch_->CountItems(c.material, c.colour, -1);
            cWorldItem* made = NewIn(before);
            ASSERT_NE(made, nullptr) << what;
            ASSERT_GT(spent, 0) << what;
            Weight.CalcCharWeight(ch_);  // the pack is weighed as it is carried
            const int32_t ingotsBefore = ch_->CountItems(kIngotId, -1, -1);
            checks_ = {true};
            Answer(237, made);
            const int32_t back = ch_->CountItems(kIngotId, -1, -1) - ingotsBefore;
            if (c.ingots) {
                EXPECT_LT(back, spent) << what << " weighs " << made->GetWeight();
                if (made->deleted != 0) ++smeltedMetal;
            } else {
                EXPECT_EQ(back, 0) << what;
                EXPECT_EQ(made->deleted, 0) << what;
            }
        }
    }
    // Daggers, bucklers, maces, swords, helms and the smith's hammer.
    EXPECT_GE(smeltedMetal, 15);
}

}  // namespace
