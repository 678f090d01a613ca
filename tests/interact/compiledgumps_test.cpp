// The virtue, tithing and add-menu gumps and what their replies do.
#include <gtest/gtest.h>

#include "gm/commands.h"
#include "interact/addmenugump.h"
#include "interact/dbl_single_click.h"
#include "interact/interact_fixture.h"
#include "interact/tithinggump.h"
#include "interact/virtuegumps.h"
#include "map/tiledata.h"

namespace {

// A gump reply carries the serial, the gump type and the button pressed. The two trailing zero
// words are the counts of ticked switches and returned text fields, so these tests answer with a
// button alone.
Bytes ReplyBytes(uint32_t serial, uint32_t type, uint32_t button) {
    return Variable(0xB1, Concat({Be32(serial), Be32(type), Be32(button), Be32(0), Be32(0)}));
}

class CompiledGumpTest : public InteractTest {
protected:
    // The hooks capture nothing and record into static members, which outlive a test, so both
    // records are emptied here before use.
    void SetUp() override {
        InteractTest::SetUp();
        virtueGumps = new cVirtueGumps();
        tileData = new cTileData(dir_);
        // First every tile is marked empty, then the listed ids are marked as existing. That is
        // why a menu entry with model 0EED has a picture and one with 1234 has none.
        for (auto& t : tileData->tiles) t.empty = 1;
        for (uint16_t id : {0x0EED, 0x0E75, 0x0E76, 0x0E79, 0x0E42, 0x0FF0, 0x0FEF, 0x0F9E, 0x0F9D})
            tileData->tiles[id].empty = 0;
        slot_ = Playing(100, 100, 2, &staff_);
        staff_->account = 0;  // clears every command
        made_.clear();
        scriptGumps_ = 0;
        // The hook keeps the item number alone, so a test sees what an add button would have made
        // without creating an item.
        menuEntries.makeItem = [](int32_t, int32_t number, int32_t) { made_.push_back(number); };
        useEntries.sendScriptGump = [](int32_t, int32_t, cWorldItem*) { ++scriptGumps_; };
    }
    void TearDown() override {
        useEntries.Reset();
        delete virtueGumps;
        virtueGumps = nullptr;
        delete tileData;
        tileData = nullptr;
        InteractTest::TearDown();
    }

    // Takes what was sent to the slot since the last look and keeps the gump packets. A bare call
    // throws away a gump that the test needs open but does not examine.
    std::vector<SentPacket> Gumps() { return OfId(Sent(slot_), 0xB0); }

    // items.scp with one ITEMMENU section of `entries` entries whose models
    // are `model` (a known tile) or 0x1234 (none).
    void ItemMenu(int number, int entries, bool models, const std::string& command = "ADDITEM 1000") {
        std::string text = "SECTION ITEMMENU " + std::to_string(number) + "\n{\nPick one\n";
        // An entry takes two lines, the model with its name and then the command. ItemMenu(7, 3,
        // true) therefore writes the title "Pick one" and three such pairs under section 7.
        for (int i = 0; i < entries; ++i) text += std::string(models ? "0EED" : "1234") + " Entry\n" + command + "\n";
        text += "}\n\nEOF\n";
        WriteScript(SLOT_ITEMS, "items.scp", text);
    }

    int32_t slot_ = -1;
    cCharacter* staff_ = nullptr;
    static inline std::vector<int32_t> made_;
    static inline int scriptGumps_ = 0;
};

// Walks from button 1 of gump 461 to the overview, type 10014, and from its button 2 to gump
// 10005. In the 0xB0 packet the serial starts at byte 3, the type at 7, x at 11 and y at 15.
TEST_F(CompiledGumpTest, TheVirtueButtonsOpenTheVirtueGumps) {
    const uint32_t me = static_cast<uint32_t>(staff_->serial);
    Dispatch(slot_, ReplyBytes(me, 461, 1));
    auto sent = Gumps();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].U32(7), 10014u);
    EXPECT_EQ(sent[0].Size(), 860u);
    EXPECT_EQ(sent[0].U32(3), me);
    Dispatch(slot_, ReplyBytes(me, 10014, 2));
    sent = Gumps();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].U32(7), 10005u);
    EXPECT_EQ(sent[0].Size(), 1183u);
    // The overview is opened again and its packet dropped, so that the reply with button 3 answers
    // a gump sent just before.
    Dispatch(slot_, ReplyBytes(me, 461, 1));
    Gumps();
    Dispatch(slot_, ReplyBytes(me, 10014, 3));
    EXPECT_TRUE(Gumps().empty()) << "the overview's button 3 has no handler";
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
    EXPECT_TRUE(virtueGumps->MainGump().Commands().empty()) << "only the image is kept";
}

TEST_F(CompiledGumpTest, TheTithingGumpShowsItsAmountsAndNamesItsButtons) {
    cTithingGump tithing;
    EXPECT_EQ(tithing.Gump().CompiledLength(), 596);
    tithing.SetAmounts(1234, 56);
    // The length falls by 4 bytes when the amounts become 1234 and 56. Gump text travels as
    // two-byte characters, so that is the room of two characters.
    EXPECT_EQ(tithing.Gump().CompiledLength(), 592);
    EXPECT_EQ(tithing.Gump().Texts(), (std::vector<std::string>{"Tithe:", "1234", "Gold:", "56", ">", "<"}));
    struct Case {
        uint32_t button;
        // Button 0 is what a client sends when a gump is closed, hence the null text for it.
        const char* text;  // null: nothing
    } cases[] = {{5, "TithingGumpManager: ok pressed"}, {2, "TithingGumpManager: << pressed"},
                 {1, "TithingGumpManager: < pressed"},  {3, "TithingGumpManager: > pressed"},
                 {4, "TithingGumpManager: >> pressed"}, {0, nullptr}};
    for (const Case& c : cases) {
        // The gump is sent anew for each button, so that no reply depends on the one before it.
        tithing.Send(slot_);
        const auto sent = Gumps();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Size(), 592u);
        EXPECT_EQ(sent[0].U32(11), 160u);
        Dispatch(slot_, ReplyBytes(static_cast<uint32_t>(staff_->serial), 659, c.button));
        const auto texts = SysTexts(Sent(slot_));
        if (c.text == nullptr) {
            EXPECT_TRUE(texts.empty()) << c.button;
        } else {
            ASSERT_EQ(texts.size(), 1u) << c.button;
            EXPECT_EQ(texts[0], c.text);
        }
    }
    // Button 5 would name the ok button for type 659. Called directly with type 1, the manager
    // stays silent.
    TithingGumpManager(5, 1, slot_);
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty()) << "another gump type";
}

// The x position centres the menu on a width of 640: (640 - 410) / 2 = 115, (640 - 340) / 2 = 150,
// and 0 at full width. Entries without a known picture leave the menu as narrow as one with no
// entries at all.
TEST_F(CompiledGumpTest, TheAddMenuIsAsWideAsItsPictures) {
    struct Case {
        int entries;
        bool models;
        int32_t width, x;
    } cases[] = {{3, true, 410, 115}, {9, true, 640, 0}, {3, false, 340, 150}, {0, false, 340, 150}};
    for (const Case& c : cases) {
        ItemMenu(7, c.entries, c.models);
        cAddMenuGump g(7);
        EXPECT_EQ(g.Width(), c.width) << c.entries;
        ASSERT_TRUE(g.Send(slot_)) << c.entries;
        const auto sent = Gumps();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].U32(7), 130u);
        EXPECT_EQ(sent[0].U32(11), static_cast<uint32_t>(c.x)) << c.entries;
        EXPECT_EQ(sent[0].U32(15), 70u);
        EXPECT_EQ(sent[0].U32(3), static_cast<uint32_t>(staff_->serial));
    }
    // No section 99 was written. Sending then returns false and sends nothing, and it logs no
    // error for this gump.
    cAddMenuGump none(99);
    EXPECT_FALSE(none.Send(slot_));
    EXPECT_TRUE(Gumps().empty());
    EXPECT_FALSE(Logged('E', "Add Menu Gump"));
}

TEST_F(CompiledGumpTest, EightEntriesFillOnePageAndOpenAnEmptyNext) {
    ItemMenu(2, 8, true);
    cAddMenuGump g(2);
    const auto& c = g.Gump().Commands();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0], "{ noclose }");
    EXPECT_EQ(c[2], "{ resizepic 0 0 2600 640 320 }");
    EXPECT_EQ(c[3], "{ button 560 20 4017 4018 1 0 123456789 }");
    EXPECT_EQ(c.back(), "{ page 2 }");
    for (const auto& line : c) EXPECT_EQ(line.find("275"), std::string::npos) << line << ": no page buttons";
    // The last number is the index into the texts. The title holds index 0, so the first entry
    // uses 1 and eight entries give nine texts.
    EXPECT_EQ(c[6], "{ text 80 80 0 1 }");
    // The reply value packs a command kind in the high half and its argument in the low half: 7 <<
    // 16 | 1000 is 459752 for ADDITEM 1000. Picture 3821 on the next line is model 0EED in
    // decimal.
    EXPECT_EQ(c[7], "{ button 50 83 4005 4006 1 0 " + std::to_string(7 << 16 | 1000) + " }");
    EXPECT_EQ(c[8], "{ tilepic 200 160 3821 }");
    EXPECT_EQ(g.Gump().Texts().size(), 9u);

    ItemMenu(2, 9, true);
    cAddMenuGump two(2);
    const auto& d = two.Gump().Commands();
    EXPECT_EQ(d.back(), "{ button 50 275 4014 4015 0 1 }") << "the back button of page 2";
    EXPECT_NE(std::find(d.begin(), d.end(), "{ button 560 275 4005 4006 0 2 }"), d.end());
    // An entry is written as text, button and picture, so the third command after the page marker
    // is the picture of the ninth entry. It has the same coordinates as the first picture of page
    // 1.
    EXPECT_EQ(*(std::find(d.begin(), d.end(), "{ page 2 }") + 3), "{ tilepic 200 160 3821 }")
        << "pictures start again on each page";
}

TEST_F(CompiledGumpTest, RepliesOpenSubMenusOrRunTheirCommand) {
    WriteScript(SLOT_ITEMS, "items.scp",
                "SECTION ITEMMENU 1\n{\nStaff\n0EED Gold\nADDITEM 1000\n0E76 More\nITEMMENU 5\n}\n\n"
                "SECTION ITEMMENU 5\n{\nFive\n0E79 Pouch\nADDITEM 1003\n}\n\nEOF\n");
    SendAddMenuGump(slot_, 1);
    ASSERT_EQ(Gumps().size(), 1u);
    const uint32_t me = static_cast<uint32_t>(staff_->serial);
    // Kind 1 opens the sub-menu named in the low half, here 5, whereas kind 7 further down adds
    // item 1003.
    Dispatch(slot_, ReplyBytes(me, 130, 1u << 16 | 5));
    const auto five = Gumps();
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].U32(7), 130u);
    EXPECT_LT(five[0].Size(), 400u) << "menu 5 has one entry, menu 1 two";
    Dispatch(slot_, ReplyBytes(me, 130, 7u << 16 | 1003));
    EXPECT_EQ(made_, (std::vector<int32_t>{1003}));
    EXPECT_EQ(scriptGumps_, 0) << "an add-menu button is never a script gump";
    // The corner button names no command.
    SendAddMenuGump(slot_, 1);
    Gumps();
    Dispatch(slot_, ReplyBytes(me, 130, kAddMenuCornerButton));
    EXPECT_EQ(made_.size(), 1u);
    EXPECT_EQ(scriptGumps_, 0);
    EXPECT_TRUE(Gumps().empty());
}

// The right to add is looked at again when the reply arrives, so a menu opened earlier is of no
// use once the bit is gone. With the bit back, the same ordinary account can add.
TEST_F(CompiledGumpTest, OnlyStaffClearedForAddUseTheMenu) {
    ItemMenu(1, 2, true);
    const uint32_t me = static_cast<uint32_t>(staff_->serial);
    SendAddMenuGump(slot_, 1);
    Gumps();
    staff_->account = 5;
    staff_->priv3[1] = 0;  // ADD's bit (word 1, bit 6) taken away since
    Dispatch(slot_, ReplyBytes(me, 130, 7u << 16 | 1000));
    EXPECT_TRUE(made_.empty());
    EXPECT_EQ(scriptGumps_, 0);
    staff_->priv3[1] = 1 << 6;
    SendAddMenuGump(slot_, 1);
    Gumps();
    Dispatch(slot_, ReplyBytes(me, 130, 7u << 16 | 1000));
    EXPECT_EQ(made_, (std::vector<int32_t>{1000}));
}

TEST_F(CompiledGumpTest, EntriesPastTheMenusRoomAreSkipped) {
    // One entry more than the 254 that fit. The last is dropped with a warning, and the gump is
    // still built from the others, though it is too long to send.
    ItemMenu(3, 255, false);
    cAddMenuGump g(3);
    EXPECT_TRUE(Logged('W', "ITEMMENU 3 has more than 254 entries"));
    EXPECT_EQ(g.Gump().Texts().size(), 255u) << "the title and 254 entries";
    EXPECT_FALSE(g.Send(slot_)) << "far more than the gump's 4096 bytes";
    EXPECT_TRUE(Gumps().empty());
}

TEST_F(CompiledGumpTest, AddWithoutArgumentsShowsMenuOne) {
    ItemMenu(1, 2, true);
    InstallCommandDispatcher();
    commandManager->Dispatch(slot_, "'add");
    const auto sent = Gumps();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].U32(7), 130u);
    EXPECT_EQ(sent[0].U32(3), static_cast<uint32_t>(staff_->serial));
    // With arguments the command shows no menu, even though menu 1 exists.
    commandManager->Dispatch(slot_, "'add 0e 75");
    EXPECT_TRUE(Gumps().empty());
}

}  // namespace
