// Cartography: the drawing menu on a blank map, and deciphering treasure
// maps against the treasure areas of a regions script fixture.
#include <set>
#include <string>
#include <vector>

#include "skills/blankmap.h"
#include "skills/skilluse_fixture.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int32_t kCartography = 12;

// Writes one treasure section: the heading, the number of areas, then each border on its own line
// as x1, y1, x2, y2. One area of 100, 2000, 101, 2001 gives a 1 followed by those four numbers. A
// count below 0 stands for the real number of areas.
std::string Treasure(int level, const std::vector<std::vector<int>>& areas, int count = -1) {
    std::string s = "SECTION TREASURE " + std::to_string(level) + "\n{\n" +
                    std::to_string(count >= 0 ? count : static_cast<int>(areas.size())) + "\n";
    for (const auto& a : areas)
        for (int v : a) s += std::to_string(v) + "\n";
    return s + "}\n\n";
}

// The item script written here holds the template for a deciphered map, whose TYPE 302 is what
// Deciphered looks for. A test adds its treasure areas with UseTreasures, then hands a map from
// TreasureMap to Decipher.
class CartographyTest : public SkillUseTest {
protected:
    void SetUp() override {
        SkillUseTest::SetUp();
        WriteScript(SLOT_ITEMS, "items.scp", "SECTION ITEM 70025\n{\nID 14EB\nTYPE 302\n}\n\nEOF\n");
    }
    void UseTreasures(const std::string& sections) { WriteScript(SLOT_REGIONS, "regions.scp", sections + "EOF\n"); }
    // An undeciphered map is type 301 and keeps its difficulty in morey and its level in morez.
    // Difficulty 60 becomes a low bound of 600 in the skill check.
    cWorldItem* TreasureMap(int difficulty, int level) {
        cWorldItem* map = Inside(pack_->serial, 0x14EB);
        map->type = 301;
        map->morey = difficulty;
        map->morez = level;
        return map;
    }
    // Maps of TYPE 302 in the backpack.
    std::vector<cWorldItem*> Deciphered() {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        // NextInside moves the cursor on by itself and returns null at the end, which stops the
        // loop.
        while (cWorldItem* item = pack_->NextInside(cursor))
            if (item->type == 302) out.push_back(item);
        return out;
    }
};

// The item id alone does not make a map blank: with type 10 it is refused just like an empty pack.
// Going through SkillUse also sets the 5 second delay, even though nothing was drawn.
TEST_F(CartographyTest, DrawingNeedsABlankMapAndOpensMenu1200) {
    WriteScript(SLOT_CREATE, "create.scp",
                "SECTION MAKEMENU 1200\n{\nCartography\n14EB a local map\nRESOURCE 1\nSKILL 0\nADDITEM 70001\n}\n\nEOF\n");
    cSkills::CartographyMenu(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You don't have an empty map to draw on"});
    cWorldItem* map = Inside(pack_->serial, kBlankMapId);
    map->type = 10;  // drawn on already
    cSkills::SkillUse(slot_, kCartography);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You don't have an empty map to draw on"});
    EXPECT_EQ(DelayLeft(ch_->skillTimer), 5000u);

    map->type = kBlankMapType;
    cSkills::CartographyMenu(slot_);
    const auto sent = Sent(slot_);
    ASSERT_EQ(OfId(sent, 0x7C).size(), 1u);
    const WireMenu menu = ReadMenu(OfId(sent, 0x7C)[0]);
    // The menu id on the wire is the section number plus 0x800, here 3248.
    EXPECT_EQ(menu.id, 0x800 + 1200);
    ASSERT_EQ(menu.entries.size(), 1u);
    EXPECT_EQ(Make().materialCount, 1);
    EXPECT_EQ(Make().materialId, kBlankMapId);
    EXPECT_EQ(ch_->makingSkill, kCartography);
}

TEST_F(CartographyTest, DecipheringMakesAMapOfTheSpot) {
    // The area is a single tile wide and high and its upper borders are left out of the draw, so
    // the spot must be 100, 2000.
    UseTreasures(Treasure(2, {{100, 2000, 101, 2001}}));
    snprintf(ch_->name, sizeof ch_->name, "%s", "Mira");
    cWorldItem* old = TreasureMap(60, 2);
    const int32_t oldSerial = old->serial;
    cSkills::Decipher(old, slot_);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].skill, kCartography);
    EXPECT_EQ(calls_[0].low, 600);
    EXPECT_EQ(calls_[0].high, 1000);
    const auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"You put the deciphered tresure map in your pack"});
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x0249});
    // The old map is used up. It is looked up by serial because its pointer is no longer valid.
    EXPECT_EQ(FindItemBySerial(oldSerial), nullptr);
    const auto maps = Deciphered();
    ASSERT_EQ(maps.size(), 1u);
    const cWorldItem* map = maps[0];
    EXPECT_EQ(map->GetNameString(), "a deciphered lvl.2 treasure map");
    EXPECT_STREQ(map->creator, "Mira");
    EXPECT_EQ(map->morez, 2);
    EXPECT_EQ(map->morex, 100);
    EXPECT_EQ(map->morey, 2000);
    // The corners are packed as x in the high and y in the low 16 bits. The area reaches 250 tiles
    // to each side of the spot, but x would start at -150, so it is moved to run from 0 to 500.
    EXPECT_EQ(map->GetMore(), (0u << 16) | 1750u);
    EXPECT_EQ(map->GetMoreB(), (500u << 16) | 2250u);
    EXPECT_EQ(DelayLeft(ch_->skillTimer), 5000u);

    // The skill delay holds the next attempt.
    cWorldItem* next = TreasureMap(60, 2);
    // Cleared so that an empty list shows the waiting player was stopped before any skill check.
    calls_.clear();
    cSkills::Decipher(next, slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You must wait to perform another action"});
    EXPECT_TRUE(calls_.empty());
}

// The area keeps its size of 500 by 500 and is shifted at the borders instead of being cut. For
// the spot 5000, 4000 it ends at 5119, 4095, and so begins at 4619, 3595.
TEST_F(CartographyTest, TheShownAreaStaysInsideTheWorld) {
    struct Case {
        int x, y;
        uint32_t x1, y1, x2, y2;
    } cases[] = {
        {100, 100, 0, 0, 500, 500},
        {5000, 4000, 4619, 3595, 5119, 4095},
        {2000, 3845, 1750, 3595, 2250, 4095},  // y + 250 reaches 4095 exactly
        {250, 250, 0, 0, 500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        UseTreasures(Treasure(1, {{c.x, c.y, c.x + 1, c.y + 1}}));
        // The attempt before left a delay and a map behind. Both have to go, or this one would be
        // refused or the count of maps would be wrong.
        ch_->skillTimer.Clear();
        for (cWorldItem* m : Deciphered()) itemManager->DeleteItem(m);
        cSkills::Decipher(TreasureMap(0, 1), slot_);
        Sent(slot_);
        const auto maps = Deciphered();
        ASSERT_EQ(maps.size(), 1u);
        EXPECT_EQ(maps[0]->GetMore(), c.x1 << 16 | c.y1);
        EXPECT_EQ(maps[0]->GetMoreB(), c.x2 << 16 | c.y2);
    }
}

// Thirty fixed seeds are enough to draw all three areas at least once, and the same seeds repeat
// the same draws.
TEST_F(CartographyTest, EachAreaIsDrawnBySeed) {
    UseTreasures(Treasure(1, {{100, 100, 110, 110}, {1000, 1000, 1010, 1010}, {3000, 3000, 3010, 3010}}));
    std::set<int> areas;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        ScopedSeed s(seed);
        ch_->skillTimer.Clear();
        cSkills::Decipher(TreasureMap(0, 1), slot_);
        const auto maps = Deciphered();
        ASSERT_EQ(maps.size(), 1u);
        const int x = maps[0]->morex, y = maps[0]->morey;
        // The areas lie so that the thousands of a coordinate name the area: 105 gives 0, 1005
        // gives 1 and 3005 gives 3.
        const int area = x / 1000;
        // Area 0 starts at 100 and the others at a full thousand, so the remainder must be 100 to
        // 109 for area 0 and 0 to 9 for the rest. The upper border itself is never drawn.
        EXPECT_TRUE(x % 1000 >= 100 * (area == 0) && x % 1000 < 100 * (area == 0) + 10) << x;
        EXPECT_EQ(y / 1000, area) << "x and y from one area";
        areas.insert(area);
        itemManager->DeleteItem(maps[0]);
    }
    EXPECT_EQ(areas, (std::set<int>{0, 1, 3}));
}

// A script fault is the server's affair and not the player's: it is logged as a warning, the old
// map stays, no delay is set and no text is sent. The skill check does succeed here, so the fault
// alone stops the deciphering.
TEST_F(CartographyTest, ScriptFaultsLeaveTheOldMapAndMakeNothing) {
    struct Case {
        const char* what;
        std::string regions;
        bool withItem;
        const char* warning;
    } cases[] = {
        {"no areas", Treasure(1, {}, 0), true, "Invalid region borders for lvl.1 , region 0"},
        {"a flat area", Treasure(1, {{500, 500, 500, 600}}), true, "Invalid region borders for lvl.1 , region 1"},
        {"reversed", Treasure(1, {{500, 600, 600, 500}}), true, "Invalid region borders for lvl.1 , region 1"},
        {"beyond the world", Treasure(1, {{5000, 500, 5120, 600}}), true, "Invalid region borders"},
        {"no section", Treasure(2, {{500, 500, 600, 600}}), true, "Unable to find 'SECTION TREASURE1'"},
        {"no template", Treasure(1, {{500, 500, 600, 600}}), false, "bad script item # SNI_Deciphered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseTreasures(c.regions);
        // The emptied item script is not restored for later rows, so the row without a template
        // has to stay last.
        if (!c.withItem) WriteScript(SLOT_ITEMS, "items.scp", "EOF\n");
        cWorldItem* old = TreasureMap(0, 1);
        const int32_t oldSerial = old->serial;
        ch_->skillTimer.Clear();
        LogCapture log;
        cSkills::Decipher(old, slot_);
        EXPECT_TRUE(log.Contains('W', c.warning));
        EXPECT_EQ(FindItemBySerial(oldSerial), old);
        EXPECT_TRUE(Deciphered().empty());
        EXPECT_FALSE(ch_->skillTimer.IsSet());
        EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
        itemManager->DeleteItem(old);
    }
}

// A failed check costs the player time but not the map: the 5 second delay is set and the sound is
// played just as on success.
TEST_F(CartographyTest, AFailedAttemptKeepsTheMapAndDelays) {
    UseTreasures(Treasure(1, {{500, 500, 600, 600}}));
    cWorldItem* old = TreasureMap(20, 1);
    checks_ = {false};
    // Through the double-click, as the player does it.
    Bytes click(5, 0);
    click[0] = 0x06;
    // The serial follows the packet id with its highest byte first, so the shifts run 24, 16, 8,
    // 0.
    for (int i = 0; i < 4; ++i) click[1 + i] = static_cast<uint8_t>(static_cast<uint32_t>(old->serial) >> (24 - 8 * i));
    Dispatch(slot_, click);
    const auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"You fail to decipher the map"});
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x0249});
    EXPECT_EQ(FindItemBySerial(old->serial), old);
    EXPECT_TRUE(Deciphered().empty());
    EXPECT_EQ(DelayLeft(ch_->skillTimer), 5000u);
}

}  // namespace

namespace {

// Runs the real regions script instead of a fixture, with six seeds for each of the levels 1 and
// 2. A missing section or bad borders in a drawn area would show up as a warning in the log.
TEST_F(CartographyTest, ShippedTreasureAreasDecipher) {
    WriteScript(SLOT_REGIONS, "regions.scp", ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/regions.scp"));
    for (int level : {1, 2}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::to_string(level) + " seed " + std::to_string(seed));
            ScopedSeed s(seed);
            ch_->skillTimer.Clear();
            LogCapture log;
            cSkills::Decipher(TreasureMap(0, level), slot_);
            EXPECT_EQ(log.Count('W'), 0);
            const auto maps = Deciphered();
            ASSERT_EQ(maps.size(), 1u);
            EXPECT_GT(maps[0]->morex, 0);
            itemManager->DeleteItem(maps[0]);
            Sent(slot_);
        }
    }
}

}  // namespace
