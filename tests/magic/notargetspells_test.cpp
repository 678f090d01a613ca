// Spells without a target: earthquake's damage and reach, food, reflection,
// the summons beside the caster, and the polymorph menu with its choices.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "interact/menus.h"
#include "magic/older_fixture.h"
#include "support/support.h"
#include "world/mapregions.h"

namespace {

class NoTargetTest : public OlderSpellTest {
protected:
    // With 200 hit points a mob survives the strongest quake tested here, which takes 34 + 7 = 41,
    // so the loss can be read from hp.
    cCharacter* Mob(int x, int y) {
        cCharacter* c = Other(x, y);
        c->npc = 1;
        c->account = -1;
        c->SetBaseStrength(200);
        c->hp = 200;
        c->notoriety = 1;
        return c;
    }
    // The base damage the quake will draw under this seed.
    static int32_t QuakeBase(uint32_t seed, int32_t magery) {
        // Repeats the quake's first random draw in a separate seeded scope. The prediction holds
        // as long as the quake draws its base before anything else. At magery 1000 it is 25 plus 0
        // to 19, less 10, which gives 15 to 34.
        ScopedSeed probe(seed);
        return magery / 40 + Random15() % 20 - 10;
    }
};

// The loss is base + 7 less the shorter of the two distances, not below 0. With a base of 20 the
// victim at (3, 5) loses 24, and the staff victim at the same place the full 27. Fifteen tiles
// along an axis are within reach and 16 are not. Magery 0 makes the base -10 to 9, which tests the
// floor.
TEST_F(NoTargetTest, EarthquakeLosesBaseLessTheShorterAxis) {
    struct Case {
        int dx, dy;
        uint16_t magery;
        bool shaken;
        bool staff = false;  // loses the whole b + 7
    } cases[] = {
        {3, 5, 1000, true},  {15, 0, 1000, true}, {16, 0, 1000, false}, {0, -16, 1000, false},
        {10, 10, 0, true},   {2, 1, 1000, true},  {3, 5, 1000, true, true},
    };
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        for (const Case& c : cases) {
            me_->skill[25] = c.magery;
            cCharacter* victim = Mob(100 + c.dx, 100 + c.dy);
            victim->priv = c.staff ? 0x01 : 0;
            const int32_t base = QuakeBase(seed, c.magery);
            if (c.magery == 1000) {
                EXPECT_GE(base, 15);
                EXPECT_LE(base, 34);
            }
            // Seeded again right before the cast, so that draws made while creating the mob do not
            // shift the one predicted.
            ScopedSeed fixed(seed);
            CastNow(57);
            const int32_t expected = c.shaken ? std::max(0, base + 7 - (c.staff ? 0 : std::min(std::abs(c.dx), std::abs(c.dy)))) : 0;
            EXPECT_EQ(200 - victim->hp, expected) << c.dx << "," << c.dy << " seed " << seed;
            // Moved far away, so the next quake meets just its own victim.
            victim->MoveTo(3000, 3000, 0, true);
        }
    }
}

TEST_F(NoTargetTest, EarthquakeSparesOtherPlanesAndMakesACriminalOfThePetsMaster) {
    cCharacter* pet = Mob(102, 100);
    pet->notoriety = 4;
    pet->SetOwnSerial(me_->serial);
    // Stands on the pet's tile but on another plane, so the plane alone can spare it.
    cCharacter* away = Mob(102, 100);
    away->pos.plane = 1;
    CastNow(57);
    EXPECT_NE(me_->criminalTime, 0);
    EXPECT_EQ(away->hp, 200);
    // No seed is needed: at full magery the base is at least 15 and the shorter distance is 0, so
    // the pet loses at least 22.
    EXPECT_LT(pet->hp, 200);
}

TEST_F(NoTargetTest, CreateFoodMakesOneMagicMeal) {
    CastNow(2);
    int found = 0;
    // Searches the whole world and not just the pack, so a second meal made elsewhere would be
    // counted too.
    for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
        const cWorldItem* item = itemManager->GetItem(i);
        if (item == nullptr || item->deleted || item->GetId() != 0x09D3) continue;
        ++found;
        EXPECT_EQ(item->contSerial, pack_->serial);
        EXPECT_EQ(item->type, 14);
        EXPECT_NE(item->foodKinds & kFoodMagic, 0);
        EXPECT_EQ(item->amount, 1);
    }
    EXPECT_EQ(found, 1);
}

// The second cast adds nothing, since the reflection is one bit: the first check turns the spell
// back on the other character and clears it, the second finds me_ unprotected.
TEST_F(NoTargetTest, ReflectionTwiceIsOneReflection) {
    CastNow(36);
    CastNow(36);
    EXPECT_EQ(me_->priv2 & 0x40, 0x40);
    cCharacter* other = Other(101, 100);
    EXPECT_EQ(cMagic::CheckReflect(other, me_), other);
    EXPECT_EQ(cMagic::CheckReflect(other, me_), me_);
}

TEST_F(NoTargetTest, TheWarriorStandsBesideTheCaster) {
    const int32_t before = charManager->GetCharCount();
    CastNow(65);
    ASSERT_GT(charManager->GetCharCount(), before);
    // New characters are taken to be at the end of the list, so the last one is the warrior.
    cCharacter* made = charManager->GetChar(charManager->GetCharCount() - 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetBody(), 994);
    EXPECT_STREQ(made->name, "Dupre the Hero");
    EXPECT_EQ(made->pos.x, 101);
    EXPECT_EQ(made->pos.y, 101);
}

// Digits shift into a 32-bit value, and a character that is no hex digit adds nothing to it, which
// is why 0x10 still reads as 0x10. Past eight digits the highest fall out: 123456789 leaves
// 0x23456789.
TEST(PolymorphHex, DigitsShiftInFour) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"2118", 0x2118}, {"D3", 0xD3}, {"d3", 0xD3}, {"-1A", -0x1A}, {"0x10", 0x010}, {"G1", 0x01}, {"", 0},
                 // Long values wrap instead of overflowing.
                 {"-80000000", INT32_MIN}, {"FFFFFFFFF", -1}, {"123456789", 0x23456789}};
    for (const Case& c : cases) EXPECT_EQ(ReadPolymorphHex(c.text), c.value) << c.text;
}

// Menu 8196 is 0x2004, the id the packets carry. An entry takes two lines: the picture and its
// text, then the body the choice gives.
const char* kPolymorph =
    "SECTION POLYMORPHMENU 8196\n{\nForm\n2118 a bear\nPOLYMORPHID D3\n2126 a wolf\nPOLYMORPHID E1\n}\n"
    "SECTION POLYMORPHMENU 8197\n{\nLone\n2118 a bear\nPOLYMORPHID D3\n}\n"
    "SECTION POLYMORPHDURATION 0\n{\n100\nignored\n45\n}\n";

class PolymorphTest : public OlderSpellTest {
protected:
    void SetUp() override {
        OlderSpellTest::SetUp();
        saved_ = polymorphDuration;
        polymorphDuration = kPolymorphSeconds;
        Use(kPolymorph);
        // Connects the menu answer to cMagic, so that a dispatched 0x7D packet ends in
        // PolymorphChoice.
        menuEntries.polymorphChoice = &cMagic::PolymorphChoice;
    }
    void TearDown() override {
        // The slot owns its script through a plain pointer; clearing it after the delete keeps
        // later code from meeting a freed one.
        delete scriptSlots[SLOT_POLYMORPH];
        scriptSlots[SLOT_POLYMORPH] = nullptr;
        polymorphDuration = saved_;
        menuEntries.Reset();
        OlderSpellTest::TearDown();
    }
    void Use(const std::string& text) {
        delete scriptSlots[SLOT_POLYMORPH];
        ASSERT_TRUE(WriteFileText(Path("polymorph.scp"), text));
        scriptSlots[SLOT_POLYMORPH] = new cScript(Path("polymorph.scp").c_str(), 0);
    }
    // Builds the client's answer to a menu: menu id at offset 5, choice at 7, both high byte
    // first, the rest zero.
    static Bytes Choice(uint16_t id, uint16_t choice) {
        Bytes b(13, 0);
        b[0] = 0x7D;
        b[5] = static_cast<uint8_t>(id >> 8);
        b[6] = static_cast<uint8_t>(id);
        b[7] = static_cast<uint8_t>(choice >> 8);
        b[8] = static_cast<uint8_t>(choice);
        return b;
    }
    // The result points into out, so the caller has to keep that output in a variable while
    // reading the packet.
    const SentPacket* MenuIn(const SlotOutput& out) const {
        for (const SentPacket& p : out.packets)
            if (p.id == 0x7C) return &p;
        return nullptr;
    }
    int32_t saved_ = 0;
};

TEST_F(PolymorphTest, TheSpellShowsTheMenuAndReadsTheDuration) {
    const SlotOutput out = CastNow(56);
    const SentPacket* menu = MenuIn(out);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->U32(3), static_cast<uint32_t>(me_->serial));
    EXPECT_EQ(menu->U16(7), 0x2004);
    EXPECT_EQ(menu->U8(9), 4);
    EXPECT_EQ(menu->U8(14), 2);
    EXPECT_EQ(menu->U16(15), 0x2118);
    EXPECT_EQ(menu->U16(17), 0);
    // Eleven fixed bytes, the 4 letters of Form, and two entries of 5 bytes plus 6 letters: 37 in
    // all.
    EXPECT_EQ(menu->Size(), 11u + 4 + (5 + 6) + (5 + 6));
    // Every second line of the duration section; the last one read wins.
    EXPECT_EQ(polymorphDuration, 45);

    cMagic::ShowPolymorphMenu(slot_, 8197);
    const SlotOutput second = Output(slot_);
    const SentPacket* lone = MenuIn(second);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->Size(), 26u);
}

TEST_F(PolymorphTest, LongTextsAreCutToTheirLengthBytes) {
    Use("SECTION POLYMORPHMENU 8196\n{\n" + std::string(300, 'T') + "\n2118 " + std::string(290, 'e') +
        "\nPOLYMORPHID D3\n}\nSECTION POLYMORPHDURATION 0\n{\n60\n}\n");
    const SlotOutput out = CastNow(56);
    const SentPacket* menu = MenuIn(out);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->U8(9), 255);
    EXPECT_EQ(menu->U8(9 + 1 + 255), 1);
    // After the title come the entry count, then 4 bytes of the entry, then its text length. Both
    // texts, 300 and 290 letters, are cut to 255, the most one length byte can state.
    EXPECT_EQ(menu->U8(9 + 1 + 255 + 1 + 4), 255);
    EXPECT_EQ(menu->Size(), 11u + 255 + 5 + 255);
}

TEST_F(PolymorphTest, NoDurationSectionNoMenu) {
    // Same menu as before but no duration section: the menu is withheld and the duration keeps its
    // earlier value.
    Use("SECTION POLYMORPHMENU 8196\n{\nForm\n2118 a bear\nPOLYMORPHID D3\n}\n");
    EXPECT_EQ(MenuIn(CastNow(56)), nullptr);
    EXPECT_EQ(polymorphDuration, kPolymorphSeconds);
}

TEST_F(PolymorphTest, ChoicesCountOnlyForTheMenuShownAndItsEntries) {
    const uint16_t body = me_->GetBody();
    struct Case {
        const char* what;
        bool shown;
        uint16_t id, choice;
        int32_t body;  // -1 unchanged
    } cases[] = {
        {"cancelled", true, 0x2004, 0, -1},      {"first", true, 0x2004, 1, 0xD3},
        {"last", true, 0x2004, 2, 0xE1},         {"one past the entries", true, 0x2004, 3, -1},
        {"no menu shown", false, 0x2004, 1, -1}, {"a forged menu id", false, 0x2010, 1, -1},
        {"another id than shown", true, 0x2005, 1, -1},
    };
    for (const Case& c : cases) {
        tmpEffects.Clear();
        me_->polymorph = 0;
        me_->SetBody(body);
        // Forgets the menu of the previous case; otherwise the rows with none shown would still
        // find one open.
        openMenus[static_cast<uint32_t>(slot_)] = OpenMenus{};
        if (c.shown) CastNow(56);
        Dispatch(slot_, Choice(c.id, c.choice));
        Sent(slot_);
        if (c.body < 0) {
            EXPECT_EQ(me_->polymorph, 0) << c.what;
            EXPECT_EQ(me_->GetBody(), body) << c.what;
        } else {
            EXPECT_EQ(me_->polymorph, 1) << c.what;
            // The new body is the POLYMORPHID of the entry, such as D3, and not the picture 2118
            // shown in the menu.
            EXPECT_EQ(me_->GetBody(), c.body) << c.what;
        }
        // The record is used once: the same answer again changes nothing.
        me_->polymorph = 0;
        tmpEffects.Clear();
        Dispatch(slot_, Choice(c.id, c.choice));
        EXPECT_EQ(me_->polymorph, 0) << c.what;
    }
    // Past the entries the choice reads nothing, even asked directly.
    me_->SetBody(body);
    cMagic::PolymorphChoice(slot_, 0x2004, 3);
    EXPECT_EQ(me_->GetBody(), body);
}

}  // namespace
