// The staff's who lists: who is listed in what order, the pages, and that
// each connection's buttons resolve against the list that connection saw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/accounts.h"
#include "interact/cGumps.h"
#include "interact/gumpreply.h"
#include "interact/interact_fixture.h"
#include "interact/wholists.h"

namespace {

using Lines = std::vector<std::string>;
using serverstream::ReadGump;
using serverstream::WireGump;

// Builds the client's answer to a gump: serial, gump type and pressed button, then two zero counts
// because no switches and no text fields are sent back.
Bytes Reply(uint32_t serial, uint32_t type, uint32_t button) {
    return Variable(0xB1, Concat({Be32(serial), Be32(type), Be32(button), Be32(0), Be32(0)}));
}

// Puts one staff member online on slot_ before each test, so every list that is not filtered
// starts with him and is one entry longer than the players a test adds.
class WhoListTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        // The global only borrows the fixture's member. TearDown sets it back to null, so no
        // pointer to the destroyed object is left behind for the next test.
        accountManager = &accounts_;
        slot_ = Online("Gamemaster", 0, &gm_);
    }
    void TearDown() override {
        accountManager = nullptr;
        InteractTest::TearDown();
    }

    static void Name(cCharacter* c, const std::string& name) {
        // Clearing the field and copying at most its size minus one keeps a terminating zero,
        // however long the given name is.
        memset(c->name, 0, sizeof c->name);
        memcpy(c->name, name.data(), std::min(name.size(), sizeof c->name - 1));
    }
    int32_t Online(const std::string& name, int32_t account, cCharacter** out = nullptr) {
        cCharacter* c = nullptr;
        const int32_t slot = Playing(100, 100, 2, &c);
        Name(c, name);
        c->account = account;
        // The account is set both on the character and in the table for the connection, so the two
        // agree for a player who is online.
        acctno[static_cast<uint32_t>(slot)] = account;
        c->MarkOnline();
        if (out) *out = c;
        return slot;
    }
    // Creates a character with no connection and without MarkOnline, which is what makes the lists
    // show it as offline.
    static cCharacter* Offline(const std::string& name, int32_t account) {
        cCharacter* c = NewChar(200, 200);
        Name(c, name);
        c->account = account;
        return c;
    }
    WireGump Gump(int32_t slot) {
        const auto sent = OfId(Sent(slot), 0xB0);
        // A missing or repeated gump fails the test here, and the empty result then spares the
        // caller from reading a packet that is not there.
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? WireGump{} : ReadGump(sent[0]);
    }
    // Returns the lines from the first match to the end, or nothing if there is no match.
    static Lines From(const Lines& lines, const std::string& first) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == first) return Lines(lines.begin() + static_cast<long>(i), lines.end());
        return {};
    }

    // The serial and gump type of the user gump the slot was sent; 0, 0 for none.
    std::pair<uint32_t, uint32_t> UserGump(int32_t slot) {
        const auto sent = OfId(Sent(slot), 0xB0);
        if (sent.size() != 1) return {0, 0};
        const WireGump g = ReadGump(sent[0]);
        // Eight texts tell the user gump from a list. The last one holds the serial after a label
        // of nine characters, hence substr(9) below.
        if (!g.ok || g.texts.size() != 8) return {0, 0};
        return {static_cast<uint32_t>(std::stoul(g.texts[7].substr(9))), g.type};
    }
    cAccounts accounts_;
    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

TEST_F(WhoListTest, TenPlayersFillOnePageAndEleventhOpensASecond) {
    for (int players : {10, 11}) {
        // The staff member and offline players.
        std::vector<cCharacter*> made;
        // Adds one player fewer than wanted, since the staff member takes the first entry.
        while (static_cast<int>(made.size()) < players - 1)
            made.push_back(Offline("Player" + std::to_string(made.size()), 10 + static_cast<int32_t>(made.size())));
        SendPlayerListGump(slot_, 4, "", -1);
        const WireGump g = Gump(slot_);
        ASSERT_TRUE(g.ok) << players;
        EXPECT_EQ(g.serial, 1u);
        EXPECT_EQ(g.type, 4u);
        ASSERT_EQ(g.texts.size(), static_cast<size_t>(players) + 1) << players;
        EXPECT_EQ(g.texts[0], "Users currently online: 1");
        const Lines commands = g.Commands();
        // Seven commands set up the gump and open page 1, and then each entry adds a text and a
        // button. Entry n, counted from 0, therefore starts at index 7 + 2n.
        EXPECT_EQ(Lines(commands.begin(), commands.begin() + 9),
                  (Lines{"nomove", "noclose", "page 0", "resizepic 0 0 5120 320 340", "button 20 300 2130 2129 1 0 1",
                         "text 20 10 300 0", "page 1", "text 40 40 300 1", "button 20 40 1209 1210 1 0 7"}));
        // The tenth entry has n = 9: its text is at index 25, its height is 40 + 9 * 20 = 220 and
        // its button is 7 + 9 = 16.
        EXPECT_EQ(commands[7 + 2 * 9], "text 40 220 300 10");
        EXPECT_EQ(commands[7 + 2 * 9 + 1], "button 20 220 1209 1210 1 0 16");
        if (players == 10) {
            EXPECT_EQ(Lines(commands.begin() + 27, commands.end()), Lines{"page 1"});
        } else {
            // The eleventh entry starts again at height 40 on page 2, while its button simply
            // counts on to 17. The pages are then opened once more to add the buttons that turn
            // them.
            EXPECT_EQ(Lines(commands.begin() + 27, commands.end()),
                      (Lines{"page 2", "text 40 40 300 11", "button 20 40 1209 1210 1 0 17", "page 1",
                             "button 150 300 2224 2224  0 2", "page 2", "button 150 300 2223 2223  0 1"}));
        }
        EXPECT_EQ(whoListCount[static_cast<uint32_t>(slot_)], players);
        // The world must be back to the staff member alone, or the second round would count the
        // first round's players as well.
        for (cCharacter* c : made) charManager->DeleteChar(c);
        charManager->PurgeDeleted();
    }
}

TEST_F(WhoListTest, LaterPagesPointBothWays) {
    for (int i = 0; i < 24; ++i) Offline("Someone" + std::to_string(i), 10 + i);
    SendPlayerListGump(slot_, 4, "", -1);
    const Lines commands = Gump(slot_).Commands();
    ASSERT_GE(commands.size(), 7u);
    // 25 entries on three pages; the page buttons follow the last entry.
    EXPECT_EQ(commands[commands.size() - 8], "button 20 120 1209 1210 1 0 31");
    EXPECT_EQ(Lines(commands.end() - 7, commands.end()),
              (Lines{"page 1", "button 150 300 2224 2224  0 2", "page 2", "button 150 300 2223 2223  0 1",
                     "button 170 300 2224 2224  0 3", "page 3", "button 150 300 2223 2223  0 2"}));
}

TEST_F(WhoListTest, FiltersAndOrder) {
    cCharacter* bob = nullptr;
    cCharacter* bert = nullptr;
    // Offline first in the world, yet listed after everyone online.
    cCharacter* brenda = Offline("Brenda", 20);
    cCharacter* ann = Offline("ann", 7);
    Online("Bob", 7, &bob);
    Online("bert", 8, &bert);
    // An empty letter and account -1 mean no filter. The title counts only those online, so "B"
    // announces 2 but lists 3. "B" also finds "bert" while "b" finds nobody, so the letter must be
    // given in upper case whatever the case of the name.
    struct Case {
        const char* what;
        std::string letter;
        int32_t account;
        std::string title;
        Lines entries;
        std::vector<int32_t> serials;
    } cases[] = {
        {"everyone", "", -1, "Users currently online: 3",
         {"Player Gamemaster [online,0]", "Player Bob [online,7]", "Player bert [online,8]",
          "Player: Brenda [offline,20]", "Player: ann [offline,7]"},
         {gm_->serial, bob->serial, bert->serial, brenda->serial, ann->serial}},
        {"letter B", "B", -1, "2 Users currently online starting with B",
         {"Player Bob [online,7]", "Player bert [online,8]", "Player: Brenda [offline,20]"},
         {bob->serial, bert->serial, brenda->serial}},
        {"letter b finds nobody", "b", -1, "0 Users currently online starting with b", {}, {}},
        {"account 7", "", 7, "Users currently online: 1", {"Player Bob [online,7]", "Player: ann [offline,7]"},
         {bob->serial, ann->serial}},
        {"a letter wins over an account", "A", 7, "0 Users currently online starting with A",
         {"Player: ann [offline,7]"}, {ann->serial}},
    };
    for (const Case& c : cases) {
        SendPlayerListGump(slot_, 4, c.letter, c.account);
        const WireGump g = Gump(slot_);
        ASSERT_TRUE(g.ok) << c.what;
        ASSERT_FALSE(g.texts.empty()) << c.what;
        EXPECT_EQ(g.texts[0], c.title) << c.what;
        EXPECT_EQ(Lines(g.texts.begin() + 1, g.texts.end()), c.entries) << c.what;
        ASSERT_EQ(whoListCount[static_cast<uint32_t>(slot_)], static_cast<int32_t>(c.serials.size())) << c.what;
        for (size_t i = 0; i < c.serials.size(); ++i)
            EXPECT_EQ(WhoListSerial(slot_, static_cast<int32_t>(i)), c.serials[i]) << c.what << " " << i;
        // The index just past the end gives 0, so entries of the longer list sent before cannot be
        // picked.
        EXPECT_EQ(WhoListSerial(slot_, static_cast<int32_t>(c.serials.size())), 0) << c.what;
        if (c.entries.empty()) {
            EXPECT_EQ(g.Commands().back(), "page 1") << c.what << ": no page buttons";
        }
    }
    SendOnlineListGump(slot_, 4);
    const WireGump online = Gump(slot_);
    EXPECT_EQ(online.texts, (Lines{"Users currently online: 3", "Player Gamemaster [online]", "Player Bob [online]",
                                   "Player bert [online]"}));
    EXPECT_EQ(WhoListSerial(slot_, 2), bert->serial);
    EXPECT_EQ(WhoListSerial(slot_, 3), 0);
}

TEST_F(WhoListTest, EntryOneIsButtonSevenAndEachStaffMemberKeepsHisList) {
    cCharacter* alice = nullptr;
    cCharacter* bob = nullptr;
    cCharacter* other = nullptr;
    Online("Alice", 3, &alice);
    Online("Bob", 4, &bob);
    const int32_t second = Online("Seneschal", 1, &other);
    other->priv = 0x01;  // a Game Master of his own
    // Both players are moved away from the staff, so that a later "bring" shows in their position.
    alice->MoveTo(300, 300, 0, true);
    bob->MoveTo(400, 400, 0, true);
    SendPlayerListGump(slot_, 4, "A", -1);
    Sent(slot_);
    SendPlayerListGump(second, 4, "B", -1);  // built last, over the first's if lists were shared
    Sent(second);

    // Button 7 is the first entry, index 0. In this connection's list that is Alice, although the
    // other connection's list was built later.
    Dispatch(slot_, Reply(1, 4, 7));
    EXPECT_EQ(UserGump(slot_), std::make_pair(static_cast<uint32_t>(alice->serial), 4u));
    EXPECT_EQ(whoSelection[static_cast<uint32_t>(slot_)], 0);
    // The user gump's "bring" brings Alice, not Bob.
    Dispatch(slot_, Reply(1, 4, 201));
    EXPECT_EQ(alice->pos.x, 100);
    EXPECT_EQ(bob->pos.x, 400);
    Sent(slot_);
    // The other staff member's pick names Bob.
    Dispatch(second, Reply(1, 4, 7));
    EXPECT_EQ(UserGump(second), std::make_pair(static_cast<uint32_t>(bob->serial), 4u));
    // A button the list does not offer is dropped.
    SendPlayerListGump(slot_, 4, "A", -1);
    Sent(slot_);
    // The list for "A" holds Alice alone, so button 7 is its only entry and button 8 would be a
    // second one.
    Dispatch(slot_, Reply(1, 4, 8));
    EXPECT_EQ(UserGump(slot_), std::make_pair(0u, 0u));
}

TEST_F(WhoListTest, ANewListForgetsTheOldPick) {
    cCharacter* alice = nullptr;
    Online("Alice", 3, &alice);
    alice->MoveTo(300, 300, 0, true);
    SendPlayerListGump(slot_, 4, "A", -1);
    Sent(slot_);
    Dispatch(slot_, Reply(1, 4, 7));
    // Index 0 now means someone else. If the old pick survived the new list, button 201 would act
    // on the wrong character.
    SendPlayerListGump(slot_, 4, "G", -1);  // now entry 0 is the staff member himself
    Sent(slot_);
    // Registers button 201 as offered on this connection, so the reply is not dropped as unknown
    // and gets as far as looking for the picked character.
    RememberGump(slot_, 4, 1, {201});
    Dispatch(slot_, Reply(1, 4, 201));
    EXPECT_EQ(SysTexts(Sent(slot_)), Lines{"selected character not found"});
    EXPECT_EQ(alice->pos.x, 300);
}

TEST_F(WhoListTest, AListLongerThanOnePacketShowsWhatFitsAndSaysSo) {
    for (int i = 0; i < 1290; ++i) Offline("Wanderer" + std::to_string(i), 10 + i);
    SendPlayerListGump(slot_, 4, "", -1);
    const WireGump g = Gump(slot_);
    ASSERT_TRUE(g.ok);
    // The exact cut depends on how many entries fit, so the test reads the count and checks
    // everything else against it.
    const int32_t listed = whoListCount[static_cast<uint32_t>(slot_)];
    EXPECT_GT(listed, 100);
    EXPECT_LT(listed, 1290);
    EXPECT_EQ(g.texts.size(), static_cast<size_t>(listed) + 1);
    EXPECT_EQ(g.texts[1], "Player Gamemaster [online,0]");
    // The staff member has index 0, so the entry at index listed - 1 is Wanderer number listed -
    // 2. With 500 listed, that would be Wanderer498 on account 508.
    EXPECT_EQ(g.texts.back(), "Player: Wanderer" + std::to_string(listed - 2) + " [offline," +
                                  std::to_string(10 + listed - 2) + "]");
    EXPECT_NE(WhoListSerial(slot_, listed - 1), 0);
    EXPECT_EQ(WhoListSerial(slot_, listed), 0);
    int warnings = 0;
    // The warning must give the full number of matches, 1290 players and the staff member, not the
    // smaller number shown.
    for (const auto& l : lines_)
        if (l.level == 'W' && l.text.find("1291 players match") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
    // The last page's buttons are there: a page back, none forward.
    const Lines commands = g.Commands();
    // Rounds up to whole pages of ten: 100 entries make 10 pages and 101 make 11.
    const int32_t pages = (listed + 9) / 10;
    EXPECT_EQ(commands.back(), "button 150 300 2223 2223  0 " + std::to_string(pages - 1));
    EXPECT_EQ(commands[commands.size() - 2], "page " + std::to_string(pages));
}

TEST_F(WhoListTest, AListThatFitsIsShownWhole) {
    for (int i = 0; i < 199; ++i) Offline(std::string(1, 'W').append(std::to_string(i)), 10 + i);
    SendPlayerListGump(slot_, 4, "", -1);
    const WireGump g = Gump(slot_);
    ASSERT_TRUE(g.ok);
    // 199 players and the staff member make 200 entries; the title brings the texts to 201.
    EXPECT_EQ(whoListCount[static_cast<uint32_t>(slot_)], 200);
    EXPECT_EQ(g.texts.size(), 201u);
    EXPECT_FALSE(Logged('W', "players match"));
    // Entry 191 heads page 20 with button 197.
    EXPECT_EQ(From(g.Commands(), "page 20")[2], "button 20 40 1209 1210 1 0 197");
}

TEST_F(WhoListTest, ALongNameStaysWithinItsLine) {
    const std::string name(49, 'N');
    cCharacter* online = nullptr;
    Online(name, 3, &online);
    Offline(std::string(49, 'F'), 12345);
    SendPlayerListGump(slot_, 4, "", -1);
    const WireGump g = Gump(slot_);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.texts.size(), 4u);
    // The whole line is cut at 49 characters, not the name. "Player " takes 7, so 42 letters of
    // the name remain and the status in brackets is lost entirely.
    EXPECT_EQ(g.texts[2], ("Player " + name + " [online,3]").substr(0, 49));
    EXPECT_EQ(g.texts[3], ("Player: " + std::string(49, 'F') + " [offline,12345]").substr(0, 49));
    for (const auto& t : g.texts) EXPECT_LE(t.size(), 49u);
}

}  // namespace
