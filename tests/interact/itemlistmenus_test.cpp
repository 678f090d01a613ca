// Item-list menus: waiting slots that belong to the character they were
// sent to, answers reaching the menu's callback, and the .gmp loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interact/interact_fixture.h"
#include "interact/itemlistmenus.h"
#include "net/Network.h"

namespace {

// Drives item-list menus from building to answering. The fixture builds a menu of three entries;
// sending it to a slot reserves a waiting slot and puts out a 0x7C with a menu id, and a 0x7D
// carrying that id back, through Dispatch or straight into im_choice, ends in the menu's callback.
// The callbacks only append to the shared vectors calls and loaded, which SetUp empties before a
// test reads them. Entries have to be added before im_build, and a menu that could not be built
// cannot be sent.
struct Call {
    int32_t slot;
    intptr_t data;
};
std::vector<Call> calls;
std::vector<std::string> loaded;

int RecordChoice(im_menu*, int32_t slot, intptr_t data) {
    calls.push_back({slot, data});
    return 0;
}

// Flattens one callback into a string to compare at once: menu Sub on slot 3 with number 7 becomes
// "Sub 3 7".
void LoadedNumber(const char* name, int32_t slot, int32_t number) {
    loaded.push_back(std::string(name) + " " + std::to_string(slot) + " " + std::to_string(number));
}

// Id and choice go in high byte first, so id 0xFF02 becomes FF at 5 and 02 at 6. The other bytes
// stay zero. Choices count from 1.
Bytes Reply(uint16_t id, uint16_t choice) {
    Bytes b(13, 0);
    b[0] = 0x7D;
    b[5] = static_cast<uint8_t>(id >> 8);
    b[6] = static_cast<uint8_t>(id);
    b[7] = static_cast<uint8_t>(choice >> 8);
    b[8] = static_cast<uint8_t>(choice);
    return b;
}

class ItemListMenuTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        calls.clear();
        loaded.clear();
        menu_ = im_newmenu("Pick", RecordChoice);
        ASSERT_NE(menu_, nullptr);
        // Entry n carries 10 * n as its data, so a recorded 20 can only mean the second entry and
        // is not confused with the choice number.
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(im_addentry(menu_, 0x1F00 + i, 10 * i, "entry"), 0);
        ASSERT_EQ(im_build(menu_), 0);
    }
    void TearDown() override {
        im_deletemenu(menu_);
        // Drops named menus and waiting slots a test left behind, so the busy counts of the next
        // test start at zero.
        im_clear();
        InteractTest::TearDown();
    }
    // The menu id of the last 0x7C the slot was sent.
    uint16_t LastMenuId(int32_t slot) {
        // Sent hands over the packets gathered so far, so this has to follow the send it asks
        // about. Without a 0x7C the result is 0.
        const auto menus = OfId(Sent(slot), 0x7C);
        return menus.empty() ? 0 : menus.back().U16(7);
    }
    im_menu* menu_ = nullptr;
};

TEST_F(ItemListMenuTest, LimitsOfAMenu) {
    im_menu* full = im_newmenu("Full", RecordChoice);
    for (int i = 0; i < kImEntriesMax; ++i) EXPECT_EQ(im_addentry(full, i, i, "x"), 0);
    EXPECT_EQ(im_addentry(full, 41, 41, "x"), -2);
    im_menu* empty = im_newmenu("Empty", RecordChoice);
    // A menu without entries fails to build, and sending it then gives -4 even though the
    // character could receive it.
    EXPECT_EQ(im_build(empty), -3);
    EXPECT_EQ(im_send(empty, Playing(100, 100)), -4);
    EXPECT_EQ(im_addentry(nullptr, 1, 1, "x"), -1);
    EXPECT_EQ(im_send(menu_, Open(true)), -1) << "no character on the slot";
    im_deletemenu(full);
    im_deletemenu(empty);
}

TEST_F(ItemListMenuTest, AnswersReachTheCallbackOfTheirOwnCharacter) {
    const int32_t a = Playing(100, 100);
    const int32_t b = Playing(101, 100);
    // Both sends come before any answer, so two slots wait on the same menu at once.
    ASSERT_EQ(im_send(menu_, a), 0);
    ASSERT_EQ(im_send(menu_, b), 0);
    const uint16_t idA = LastMenuId(a);
    const uint16_t idB = LastMenuId(b);
    EXPECT_EQ(idA >> 8, 0xFF);
    EXPECT_NE(idA, idB);

    // Another character's answer to a's waiting slot does not count.
    EXPECT_EQ(im_choice(b, idA, 1), -1);
    EXPECT_TRUE(calls.empty());
    // The answers come in the reverse order of the sends, which shows that the id picks the
    // waiting slot. The refused answer above left a's slot waiting, so a can still reply.
    Dispatch(b, Reply(idB, 2));
    Dispatch(a, Reply(idA, 3));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].slot, b);
    EXPECT_EQ(calls[0].data, 20);
    EXPECT_EQ(calls[1].slot, a);
    EXPECT_EQ(calls[1].data, 30);
    // Answered: stale.
    EXPECT_EQ(im_choice(a, idA, 1), -1);
    EXPECT_EQ(im_busyslots(), 0);
}

TEST_F(ItemListMenuTest, ChoicesOutsideTheEntriesAndCancelsFreeTheSlotOnly) {
    const int32_t a = Playing(100, 100);
    // With three entries, 0 is a cancel, 4 is just past the end and 41 is far past it. The result
    // is 0 because the id was valid; a stale id would give -1.
    for (int32_t choice : {0, 4, 41}) {
        ASSERT_EQ(im_send(menu_, a), 0);
        const uint16_t id = LastMenuId(a);
        EXPECT_EQ(im_choice(a, id, choice), 0) << choice;
        EXPECT_TRUE(calls.empty()) << choice;
        EXPECT_EQ(im_busyslots(), 0) << choice;
    }
}

TEST_F(ItemListMenuTest, WaitingSlotsEndWithTheConnectionAndFourAtMostPerCharacter) {
    const int32_t a = Playing(100, 100);
    std::vector<uint16_t> ids;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(im_send(menu_, a), 0);
        ids.push_back(LastMenuId(a));
    }
    EXPECT_EQ(im_busyslots(), 4);
    EXPECT_EQ(ids[4], ids[0]) << "the fifth send took the oldest one's slot";
    // Two of the four waiting slots are answered here and two stay open, so the disconnect below
    // still has slots to free.
    EXPECT_EQ(im_choice(a, ids[1], 1), 0);
    EXPECT_EQ(im_choice(a, ids[4], 1), 0);
    EXPECT_EQ(calls.size(), 2u);
    Network->Disconnect(a, true);
    EXPECT_EQ(im_busyslots(), 0);
}

TEST_F(ItemListMenuTest, ADeletedMenuAnswersNothing) {
    const int32_t a = Playing(100, 100);
    im_menu* other = im_newmenu("Other", RecordChoice);
    im_addentry(other, 1, 99, "x");
    im_build(other);
    ASSERT_EQ(im_send(other, a), 0);
    const uint16_t id = LastMenuId(a);
    EXPECT_EQ(im_deletemenu(other), 0);
    EXPECT_EQ(im_choice(a, id, 1), -1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ItemListMenuTest, LoadedMenusOpenEachOtherAndHandOnNumbers) {
    // A target is either a menu name or a number. Main names Sub before Sub is defined and Missing
    // is never defined, yet the load succeeds: names are looked up when an entry is chosen.
    ASSERT_TRUE(WriteFileText("menus.gmp",
                              "// comment\nMain = { \"Main\"; 0x1F, \"Sub\", Sub; 012, \"Nowhere\", Missing;\n"
                              "5, \"Five\", 5; }\nSub = { \"Sub\"\n; 7, \"Seven\", 7; }\n"));
    EXPECT_EQ(im_load("menus.gmp", LoadedNumber), 0);
    const int32_t a = Playing(100, 100);
    ASSERT_EQ(im_send_named("Main", a), 0);
    auto menus = OfId(Sent(a), 0x7C);
    ASSERT_EQ(menus.size(), 1u);
    const SentPacket& main = menus[0];
    EXPECT_EQ(main.U8(9), 4);                      // "Main"
    EXPECT_EQ(main.U8(14), 3);                     // entries
    EXPECT_EQ(main.U16(15), 0x1F);                 // 0x1F reads as 31
    // The title length is at 9, its four letters at 10 to 13, the count at 14. An entry is five
    // bytes plus its text, so after "Sub" the second one starts at 15 + 5 + 3 = 23.
    EXPECT_EQ(main.U16(15 + 5 + 3), 12);           // 012 reads as 12
    EXPECT_EQ(im_send_named("main", a), -66) << "names are case-sensitive";

    Dispatch(a, Reply(main.U16(7), 1));  // opens Sub
    menus = OfId(Sent(a), 0x7C);
    ASSERT_EQ(menus.size(), 1u);
    Dispatch(a, Reply(menus[0].U16(7), 1));
    EXPECT_EQ(loaded, std::vector<std::string>{"Sub " + std::to_string(a) + " 7"});
    ASSERT_EQ(im_send_named("Main", a), 0);
    Dispatch(a, Reply(LastMenuId(a), 2));  // a target no menu has: nothing
    EXPECT_TRUE(OfId(Sent(a), 0x7C).empty());

    // Cleared: no named menu is left, and no slot waits for one.
    ASSERT_EQ(im_send_named("Main", a), 0);
    im_clear();
    EXPECT_EQ(im_send_named("Main", a), -66);
    EXPECT_EQ(im_busyslots(), 0);
}

TEST_F(ItemListMenuTest, LoaderCodes) {
    // Negative codes tell which part of the menu was expected and not found; 1 means the text
    // could not be split into tokens, even after a complete menu. The last two cases sit on either
    // side of the token length limit.
    struct Case {
        const char* what;
        std::string text;
        int code;
    } cases[] = {
        {"empty file", "", 0},
        {"name not an identifier", "\"x\" = { \"t\"; 1, \"a\", 1; }", -1},
        {"no separator after the name", "m \"t\"", -3},
        {"no title", "m = { 5; }", -5},
        {"entry without a model", "m = { \"t\"; x, \"a\", 1; }", -8},
        {"entry without a text", "m = { \"t\"; 1, 2, 1; }", -10},
        {"entry without a target", "m = { \"t\"; 1, \"a\", \"b\"; }", -14},
        {"no entries", "m = { \"t\"; }", -16},
        {"unterminated string", "m = { \"t; }", 1},
        {"lone slash", "m = / { }", 1},
        {"bad character", "m = { \"t\"; 1, \"a\", 1; } #", 1},
        {"token of 263 characters", "m = { \"" + std::string(263, 'a') + "\"; 1, \"a\", 1; }", 0},
        {"token of 264 characters", "m = { \"" + std::string(264, 'a') + "\"; 1, \"a\", 1; }", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileText("case.gmp", c.text));
        EXPECT_EQ(im_load("case.gmp", LoadedNumber), c.code) << c.what;
        // The cases reuse the name m, so a menu loaded by one must be gone before the next.
        im_clear();
    }
    EXPECT_EQ(im_load(nullptr, LoadedNumber), -1);
    EXPECT_EQ(im_load("missing.gmp", LoadedNumber), -2);
}

}  // namespace
