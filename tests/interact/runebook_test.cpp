// The rune book gump as the client receives it, and what each of its buttons
// does to the book, its runes and the spell handed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/worldtables.h"
#include "interact/cGumps.h"
#include "interact/interact_fixture.h"
#include "interact/runebook.h"
#include "magic/spell_fixture.h"
#include "map/regions.h"

namespace {

using Lines = std::vector<std::string>;
using serverstream::ReadGump;
using serverstream::WireGump;

// Answers gump type 7 with serial 1, the values that Show's gump carries. The two zeros are the
// counts of switches and text entries, so only the button varies.
Bytes Reply(uint32_t button) {
    return Variable(0xB1, Concat({Be32(1), Be32(7), Be32(button), Be32(0), Be32(0)}));
}

// Tests start with a book of three unmarked runes in the user's pack, 5 of 10 charges left, in a
// region where the spell buttons do not work. The book has places 1 to 16, and a button number is
// the place plus a base: 0 recall by charge, 200 default, 300 drop, 400 gate, 500 recall spell.
class RuneBookTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        // Recall costs 3 mana, Gate Travel 7; both would take ash from a book.
        table_ = std::make_unique<ScopedSpells>(
            "SECTION SPELLTABLE\n{\nSPELL 32\nENABLE 1\nMANA 3\nASH 1\nSPELL 52\nENABLE 1\nMANA 7\nASH 1\n"
            "SPELL 0\n}\nEOF\n");
        // The region table outlives the test, so its flags are kept here and put back in TearDown.
        // Bit 0x01 of flags2 lets the gate and recall spell buttons work.
        here_ = FindRegion(100, 100);
        savedFlags_ = region[here_].flags2;
        region[here_].flags2 = 0;
        slot_ = Playing(100, 100, 2, &user_);
        pack_ = PackOf(user_);
        user_->region = kNoRegion;
        // Five of the reagent both spells list, so that a cast which used reagents would show in
        // the amount.
        ash_ = Inside(pack_->serial, 0x0F8C);
        ash_->amount = 5;
        book_ = Inside(pack_->serial, 0x22C5);
        book_->type = 70;
        // morey is the charges left and morez the most the book holds; morex, set by some tests,
        // is the place of the default rune.
        book_->morey = 5;
        book_->morez = 10;
        for (const char* name : {"Rune to Harbour", "Rune to Mill", "Rune to Tower"}) runes_.push_back(Rune(name));
    }
    void TearDown() override {
        region[here_].flags2 = savedFlags_;
        table_.reset();
        InteractTest::TearDown();
    }
    // morex and morey are not filled in, and such a rune counts as not marked, so travel with it
    // fails until a test sets them.
    cWorldItem* Rune(const std::string& name) {
        cWorldItem* rune = Inside(book_->serial, 0x1F14);
        rune->type = 50;
        memcpy(rune->name, name.c_str(), std::min(name.size() + 1, sizeof rune->name));
        return rune;
    }
    WireGump Show() {
        Sent(slot_);
        // A reply finds its book through this entry, so it has to be set before a button is
        // pressed.
        runebookg[static_cast<uint32_t>(slot_)] = book_->serial;
        SendRuneBookGump(slot_, 7, book_);
        const auto sent = OfId(Sent(slot_), 0xB0);
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? WireGump{} : ReadGump(sent[0]);
    }
    // The gump shown, then one of its buttons pressed.
    std::vector<SentPacket> Press(uint32_t button) {
        // Gives the reply a gump that matches the book as it is now, and takes the gump packet off
        // the queue, so the result holds only what the press caused.
        Show();
        Dispatch(slot_, Reply(button));
        return Sent(slot_);
    }
    // Gives the commands between one page line and the next, without the page line itself, or an
    // empty list if there is no such page. Whole lines are compared, so 1 does not match page 10.
    static Lines Page(const Lines& commands, int page) {
        Lines out;
        bool in = false;
        for (const auto& c : commands) {
            if (c.rfind("page ", 0) == 0) in = c == "page " + std::to_string(page);
            else if (in) out.push_back(c);
        }
        return out;
    }

    std::unique_ptr<ScopedSpells> table_;
    cWorldItem* ash_ = nullptr;
    uint8_t here_ = 0;
    uint8_t savedFlags_ = 0;
    int32_t slot_ = -1;
    cCharacter* user_ = nullptr;
    cWorldItem* pack_ = nullptr;
    cWorldItem* book_ = nullptr;
    // In order of place: runes_[0] belongs to buttons 1, 201 and 301.
    std::vector<cWorldItem*> runes_;
};

TEST_F(RuneBookTest, TextsNameTheRunesAndTheCharges) {
    WireGump g = Show();
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.serial, 1u);
    EXPECT_EQ(g.type, 7u);
    Lines expected = {"Rename Book", "Harbour", "Mill", "Tower"};
    // All 16 places get a text, so three runes leave 13 to fill. With the first text and the four
    // labels after the names that makes 21.
    for (int i = 0; i < 13; ++i) expected.push_back("Empty");
    expected.insert(expected.end(), {"Set defualt", "Drop rune", "Charges: 5", "Max Charges: 10"});
    EXPECT_EQ(g.texts, expected);

    // The leading "Rune to " is dropped and the rest cut to 13 characters. A rune with nothing
    // after it gives an empty text; "Empty" is for places without a rune.
    Rune("Rune to a very long place name");
    Rune("Rune to ");
    book_->morez = 1001;
    g = Show();
    ASSERT_EQ(g.texts.size(), 21u);
    EXPECT_EQ(g.texts[4], "a very long p");
    EXPECT_EQ(g.texts[5], "");
    EXPECT_EQ(g.texts[19], "GM Book");
    EXPECT_EQ(g.texts[20], "   GM Book");
    // 1000 is still shown as a plain number; the labels changed at 1001.
    book_->morez = 1000;
    g = Show();
    EXPECT_EQ(g.texts[19], "Charges: 5");
    EXPECT_EQ(g.texts[20], "Max Charges: 1000");
}

TEST_F(RuneBookTest, PagesCoverIndexAndTwoRunesEach) {
    // Makes rune 2 the default, which shows in its button on page 2: pictures 2360 and 2360, where
    // rune 1 has 2361 and 2360.
    book_->morex = 2;
    const Lines commands = Show().Commands();
    const Lines cover = Page(commands, 0);
    ASSERT_EQ(cover.size(), 27u);
    EXPECT_EQ(cover[0], "gumppic 100 10 2200");
    EXPECT_EQ(cover[1], "gumppic 125 50 57");
    EXPECT_EQ(cover[8], "gumppic 230 50 59");
    EXPECT_EQ(cover[9], "gumppic 290 50 57");
    EXPECT_EQ(cover[17], "button 130 187 2225 2225 0 2 0");
    EXPECT_EQ(cover[21], "button 300 187 2229 2229 0 6 0");
    EXPECT_EQ(cover[26], "text 300 40 0 20");
    const Lines index = Page(commands, 1);
    // Three opening lines and two for each of 16 places: 3 + 32 = 35. Place n starts at 3 + 2 * (n
    // - 1), so place 9, the first of the right column, is at 19.
    ASSERT_EQ(index.size(), 35u);
    EXPECT_EQ(index[0], "button 130 20 2472 2473 1 0 1000");
    EXPECT_EQ(index[3], "button 130 65 2103 2104 1 0 1");
    EXPECT_EQ(index[4], "text 145 60 115 1");
    EXPECT_EQ(index[19], "button 290 65 2103 2104 1 0 9");
    EXPECT_EQ(index[34], "text 305 165 115 16");
    // Page 2: runes 1 and 2, both held, 2 the default.
    EXPECT_EQ(Page(commands, 2),
              (Lines{"button 393 14 2206 2206 0 3 0", "button 125 14 2205 2205 0 1 0", "button 130 65 2103 2104 1 0 1",
                     "text 145 60 115 1", "button 160 20 2361 2360 1 0 201", "text 175 15 0 17",
                     "button 135 115 2437 2438 1 0 301", "text 150 115 0 18", "button 135 140 2271 2271 1 0 501",
                     "button 205 140 2291 2291 1 0 401", "button 290 65 2103 2104 1 0 2", "text 305 60 115 2",
                     "button 295 20 2360 2360 1 0 202", "text 310 15 0 17", "button 295 115 2437 2438 1 0 302",
                     "text 310 115 0 18", "button 295 140 2271 2271 1 0 502", "button 365 140 2291 2291 1 0 402"}));
    // Page 3: rune 3 held, rune 4 not.
    const Lines third = Page(commands, 3);
    // Two page buttons, eight lines for a held rune and four for an empty place: 2 + 8 + 4 = 14.
    // An empty place lacks the default and drop buttons but keeps those for travel, so replies
    // such as 4 and 504 do occur and must cast nothing.
    ASSERT_EQ(third.size(), 14u);
    EXPECT_EQ(third[4], "button 160 20 2361 2360 1 0 203");
    EXPECT_EQ(third[10], "button 290 65 2103 2104 1 0 4");
    EXPECT_EQ(third[12], "button 295 140 2271 2271 1 0 504");
    // Page 9 only goes back.
    const Lines last = Page(commands, 9);
    ASSERT_EQ(last.size(), 9u);
    EXPECT_EQ(last[0], "button 125 14 2205 2205 0 8 0");
    EXPECT_EQ(last[1], "button 130 65 2103 2104 1 0 15");
}

TEST_F(RuneBookTest, TravelButtons) {
    // Buttons 1 to 16 work in any region but need a charge, unless the user is staff or the book
    // is a GM one with morez 1001. The 400 and 500 buttons ask for the region's bit 0x01 instead.
    // A place without a rune casts nothing.
    struct Case {
        const char* what;
        uint32_t button;
        bool gm;
        int32_t charges, most;
        bool booksWorkHere;
        int32_t spell;  // 0: nothing cast
    } cases[] = {
        {"recall by a charge", 1, false, 5, 10, false, 32},
        {"no charge left", 3, false, 0, 10, false, 0},
        {"a rune the book lacks", 4, false, 5, 10, false, 0},
        {"staff on a normal book", 2, true, 5, 10, false, 32},
        {"staff without charges", 2, true, 0, 10, false, 32},
        {"staff on a GM book", 1, true, 5, 1001, false, 32},
        {"a player on a spent GM book", 1, false, 0, 1001, false, 32},
        {"gate where books work", 403, false, 5, 10, true, 52},
        {"gate elsewhere", 401, false, 5, 10, false, 0},
        {"gate to a rune the book lacks", 404, false, 5, 10, true, 0},
        {"recall spell where books work", 502, false, 5, 10, true, 32},
        {"recall spell elsewhere", 501, false, 5, 10, false, 0},
        {"closed", 0, false, 5, 10, true, 0},
    };
    for (const Case& c : cases) {
        user_->account = c.gm ? 0 : 5;
        user_->mana = 50;
        user_->spellNumber = 0;
        book_->morey = c.charges;
        book_->morez = c.most;
        region[here_].flags2 = c.booksWorkHere ? 0x01 : 0;
        currenspelltype[static_cast<uint32_t>(slot_)] = 0;
        const Lines texts = SysTexts(Press(c.button));
        // The book's runes are not marked, so the spell takes no effect and
        // no press spends a charge.
        EXPECT_EQ(book_->morey, c.charges) << c.what;
        if (c.spell == 0) {
            EXPECT_EQ(user_->mana, 50) << c.what << ": nothing cast";
            EXPECT_TRUE(texts.empty()) << c.what;
            continue;
        }
        // The mana tells which spell ran: 3 is recall, 7 is gate. It is spent even though the
        // unmarked rune then stops the travel.
        EXPECT_EQ(50 - user_->mana, c.spell == 32 ? 3 : 7) << c.what << ": the spell cast";
        EXPECT_EQ(ash_->amount, 5) << c.what << ": cast as from a scroll, without reagents";
        EXPECT_EQ(currenspelltype[static_cast<uint32_t>(slot_)], 1) << c.what;
        EXPECT_EQ(user_->spellNumber, 0) << c.what;
        EXPECT_EQ(texts, Lines{"That rune has not been marked yet!"}) << c.what;
    }
}

TEST_F(RuneBookTest, AMarkedRuneCarriesTheReaderAndSpendsACharge) {
    // These coordinates are what marks the rune. Now the recall completes, and only then does a
    // charge go: 5 becomes 4, where the failed recalls of the test above left the count alone.
    runes_[0]->morex = 300;
    runes_[0]->morey = 310;
    user_->account = 5;
    user_->mana = 50;
    EXPECT_EQ(SysTexts(Press(1)), Lines{"You have recalled from the rune."});
    EXPECT_EQ(user_->pos.x, 300);
    EXPECT_EQ(user_->pos.y, 310);
    EXPECT_EQ(book_->morey, 4);
}

TEST_F(RuneBookTest, AJailedPlayerCannotTravelByTheBook) {
    // With the bit set the gate and spell buttons would work here, so the jail alone is left to
    // refuse. One button of each way to travel is tried.
    region[here_].flags2 = 0x01;
    user_->jailCell = 1;
    user_->mana = 50;
    for (uint32_t button : {1u, 401u, 501u}) {
        EXPECT_EQ(SysTexts(Press(button)), Lines{"You are in jail and cannot cast spells"}) << button;
        EXPECT_EQ(book_->morey, 5) << button;
    }
}

TEST_F(RuneBookTest, RenameAndDefault) {
    EXPECT_EQ(SysTexts(Press(1000)), Lines{"Enter a New Name For RuneBook."});
    // The press only asks. The prompt number and the book's serial are kept on the character, for
    // the name that is typed next.
    EXPECT_EQ(user_->speechPrompt, 6);
    EXPECT_EQ(user_->speechPromptItem, book_->serial);
    Press(203);
    EXPECT_EQ(book_->morex, 3);
    Press(201);
    EXPECT_EQ(book_->morex, 1);
    // Rune 16 is not in the book, so its gump offers no such button.
    Press(216);
    EXPECT_EQ(book_->morex, 1);
    EXPECT_TRUE(Logged('W', "packet 0xb1 from slot"));
}

TEST_F(RuneBookTest, DroppedRunesGoWhereTheBookIs) {
    cWorldItem* chest = Ground(101, 100, 0x0E42);
    chest->type = 1;
    struct Case {
        const char* what;
        int32_t holder;  // 0: the ground
        uint32_t button;
        // Dropping the default rune clears the default to 0; dropping another leaves the number as
        // it was.
        int32_t defaultRune, defaultAfter;
    } cases[] = {
        {"the default rune from the pack", pack_->serial, 302, 2, 0},
        {"another rune from the pack", pack_->serial, 301, 2, 2},
        {"from a chest", chest->serial, 301, 0, 0},
        {"from the ground", 0, 301, 3, 3},
    };
    for (const Case& c : cases) {
        if (c.holder == 0) {
            ASSERT_TRUE(book_->SetContSerial(-1));
            book_->MoveTo(101, 101, 3);
        } else {
            ASSERT_TRUE(book_->SetContSerial(c.holder));
        }
        book_->morex = c.defaultRune;
        cWorldItem* rune = runes_[c.button - 301];
        Press(c.button);
        EXPECT_EQ(book_->morex, c.defaultAfter) << c.what;
        EXPECT_FALSE(book_->ContainsDirectly(rune)) << c.what;
        if (c.holder == 0) {
            EXPECT_EQ(rune->contSerial, -1) << c.what;
            EXPECT_EQ(rune->pos.x, 101) << c.what;
            EXPECT_EQ(rune->pos.y, 101) << c.what;
            EXPECT_EQ(rune->pos.z, 3) << c.what;
        } else {
            EXPECT_EQ(rune->contSerial, c.holder) << c.what;
            // Within a holder only the bounds of the rune's spot are checked, 50 to 129 both ways;
            // on the ground it takes the book's exact tile and height.
            EXPECT_GE(rune->pos.x, 50) << c.what;
            EXPECT_LE(rune->pos.x, 129) << c.what;
            EXPECT_GE(rune->pos.y, 50) << c.what;
            EXPECT_LE(rune->pos.y, 129) << c.what;
            EXPECT_EQ(rune->pos.z, 9) << c.what;
        }
        EXPECT_EQ(rune->layer, 0) << c.what;
        // Back into the book for the next case, at the same place in it.
        ASSERT_TRUE(rune->SetContSerial(book_->serial));
        // The rune was taken out and put back, so the list is read anew. Sorting by serial brings
        // the first rune made back to runes_[0], whatever order NextInside gives.
        runes_.clear();
        int32_t cursor = 0;
        for (cWorldItem* r = book_->NextInside(cursor); r != nullptr; r = book_->NextInside(cursor)) runes_.push_back(r);
        std::sort(runes_.begin(), runes_.end(), [](auto* a, auto* b) { return a->serial < b->serial; });
    }
}

// The gump goes out while the book lies in the user's pack, and the book is moved before the
// reply. The right to it must therefore be judged when the button arrives, not when the gump was
// sent.
TEST_F(RuneBookTest, RepliesActOnlyWhileTheBookIsTheUsers) {
    cCharacter* other = nullptr;
    const int32_t otherSlot = Playing(101, 100, 2, &other);
    cWorldItem* otherPack = PackOf(other);
    (void)otherSlot;
    struct Case {
        const char* what;
        int32_t holder;  // 0: the ground at (x, 100)
        int x;
        bool gm;
        bool acts;
    } cases[] = {
        {"in the user's pack", pack_->serial, 0, false, true},
        {"on the ground at hand", 0, 101, false, true},
        {"left behind on the ground", 0, 110, false, false},
        {"given away", otherPack->serial, 0, false, false},
        {"given away, to staff", otherPack->serial, 0, true, true},
    };
    for (const Case& c : cases) {
        lines_.clear();
        // Cleared along with the log, so that a warning given in an earlier case cannot keep this
        // one from being written.
        droppedWarned[static_cast<uint32_t>(slot_)] = 0;
        user_->account = c.gm ? 0 : 5;
        book_->morex = 0;
        Show();
        if (c.holder == 0) {
            ASSERT_TRUE(book_->SetContSerial(-1));
            book_->MoveTo(c.x, 100, 0);
        } else {
            ASSERT_TRUE(book_->SetContSerial(c.holder));
        }
        Dispatch(slot_, Reply(202));
        EXPECT_EQ(book_->morex, c.acts ? 2 : 0) << c.what;
        EXPECT_EQ(Logged('W', "no longer the user's"), !c.acts) << c.what;
        ASSERT_TRUE(book_->SetContSerial(pack_->serial));
    }
    // A book that is gone: the reply is dropped before it gets here.
    Show();
    // After the purge book_ no longer points to a live item, so only the slot's state may be used
    // from here on.
    itemManager->DeleteItem(book_);
    itemManager->PurgeDeleted();
    droppedWarned[static_cast<uint32_t>(slot_)] = 0;
    Dispatch(slot_, Reply(202));
    EXPECT_TRUE(Logged('W', "no rune book is open"));
}

}  // namespace
