// Script menus as the client sees and answers them: the 0x7C read back,
// replies accepted only for menus the connection was sent, the menu ids
// routed, and the menu commands with their effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "interact/interact_fixture.h"
#include "interact/menupacket.h"
#include "interact/menus.h"
#include "net/dispatch.h"

namespace {

// Sends script menus to a player on a socket pair, reads the 0x7C packets back field by field and
// answers them with 0x7D packets through the server's dispatch. A send also records the menu for
// that connection, and a reply has to match such a record before the chosen entry's commands run.
// The effects are then checked as system messages, character fields, world light or pending
// batches. Menu records, batches and light levels are global state, so tests reset what they
// depend on.
struct WireMenu {
    uint32_t serial = 0;
    uint16_t id = 0;
    std::string title;
    std::vector<std::pair<uint16_t, std::string>> entries;
};

// Walks the packet with one cursor, since title and entries vary in length. An entry is a two-byte
// model, two bytes skipped here, a length byte and the text. For the "Help" menu the count is at
// 14 and the first entry at 15; "Say hello" takes 5 + 9 bytes, so the second starts at 29. A wrong
// length anywhere leaves the cursor off the packet's end, which the last check catches.
WireMenu ReadMenu(const SentPacket& p) {
    WireMenu m;
    m.serial = p.U32(3);
    m.id = p.U16(7);
    size_t at = 9;
    const size_t n = p.U8(at++);
    m.title.assign(p.bytes.begin() + static_cast<std::ptrdiff_t>(at), p.bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    const size_t count = p.U8(at++);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t model = p.U16(at);
        const size_t len = p.U8(at + 4);
        std::string text(p.bytes.begin() + static_cast<std::ptrdiff_t>(at + 5),
                         p.bytes.begin() + static_cast<std::ptrdiff_t>(at + 5 + len));
        m.entries.emplace_back(model, text);
        at += 5 + len;
    }
    EXPECT_EQ(at, p.Size()) << "the entries fill the packet";
    return m;
}

// Both numbers are written high byte first: id 259 becomes 01 03. Choices count from 1, and 0 is a
// cancel.
Bytes MenuReply(uint16_t id, uint16_t choice) {
    Bytes b(13, 0);
    b[0] = 0x7D;
    b[5] = static_cast<uint8_t>(id >> 8);
    b[6] = static_cast<uint8_t>(id);
    b[7] = static_cast<uint8_t>(choice >> 8);
    b[8] = static_cast<uint8_t>(choice);
    return b;
}

// After the title, a menu section alternates an entry's text with its command, while a batch
// section holds commands alone. The tests choose by position, Poly being 1 and Information 7 in
// menu 2, so a new entry anywhere but at the end shifts their choices.
const char* kMenus =
    "SECTION GMMENU 1\n{\nHelp\nSay hello\nSYSMESSAGE hello world\nSecond\nSYSMESSAGE two\n}\n"
    "SECTION GMMENU 2\n{\nStaff\nPoly\nPOLY 190\nSkin\nSKIN 83EA\nLight\nLIGHT FF\n"
    "Web\nWEBLINK http://Example.org/Help/Page.HTML\nBatch\nBATCH 1\nMissing batch\nBATCH 9\n"
    "Information\nINFORMATION 0\n}\n"
    "SECTION BATCH 1\n{\nSYSMESSAGE from the batch\nSKIN 0455\n}\n";

class MenuTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        WriteScript(SLOT_MENUS, "menus.scp", kMenus);
        // Item menu entries begin with a hexadecimal graphic before the text. Section 7794 is
        // there for the routing test, where reply id 8050 falls back to it.
        WriteScript(SLOT_ITEMS, "items.scp",
                    "SECTION ITEMMENU 3\n{\nTools\n0EED Coins\nSYSMESSAGE coins\n1F2d Scroll\nSYSMESSAGE scroll\n}\n"
                    "SECTION ITEMMENU 7794\n{\nGuild\n0EED Coins\nSYSMESSAGE item menu 7794\n}\n");
        slot_ = Playing(100, 100, 2, &ch_);
        ch_->account = 0;
    }
    void TearDown() override {
        // LIGHT changes the world's light levels, which would otherwise carry over into later
        // tests.
        timeLightParms = cTimeLightParms{};
        InteractTest::TearDown();
    }
    // Sends the GM menu and answers its entry.
    std::vector<SentPacket> Choose(int32_t gmMenu, uint16_t choice) {
        // The send must come first, as it puts the menu on record for the reply to match. The
        // packets of the send are then thrown away, so the caller gets only what the choice itself
        // caused.
        SendGMMenu(slot_, gmMenu);
        Sent(slot_);
        Dispatch(slot_, MenuReply(static_cast<uint16_t>(gmMenu), choice));
        return Sent(slot_);
    }

    int32_t slot_ = -1;
    cCharacter* ch_ = nullptr;
};

TEST_F(MenuTest, GmAndItemMenusAsTheClientReadsThem) {
    SendGMMenu(slot_, 1);
    SendItemMenu(slot_, 3);
    SendGMMenu(slot_, 42);  // no such section: nothing
    const auto menus = OfId(Sent(slot_), 0x7C);
    ASSERT_EQ(menus.size(), 2u);
    const WireMenu gm = ReadMenu(menus[0]);
    EXPECT_EQ(gm.serial, static_cast<uint32_t>(ch_->serial));
    EXPECT_EQ(gm.id, 1);
    EXPECT_EQ(gm.title, "Help");
    ASSERT_EQ(gm.entries.size(), 2u);
    // A GM entry has no graphic, so its model field holds its position counted from 0, although a
    // reply counts from 1.
    EXPECT_EQ(gm.entries[0], std::make_pair(uint16_t{0}, std::string("Say hello")));
    EXPECT_EQ(gm.entries[1], std::make_pair(uint16_t{1}, std::string("Second")));
    const WireMenu item = ReadMenu(menus[1]);
    // Item menus go out under their section number plus 256, here 3 + 256 = 259, which keeps them
    // apart from GM menu 3. The section number also leads the title.
    EXPECT_EQ(item.id, 259);
    EXPECT_EQ(item.title, "3: Tools");
    ASSERT_EQ(item.entries.size(), 2u);
    EXPECT_EQ(item.entries[0], std::make_pair(uint16_t{0x0EED}, std::string("Coins")));
    EXPECT_EQ(item.entries[1], std::make_pair(uint16_t{0x1F2D}, std::string("Scroll")));
}

TEST_F(MenuTest, LongTextsAreCutAndEntriesStopAtTheLimits) {
    // Title and entry texts are 300 characters, more than the one-byte length can tell, so both
    // are cut to 255.
    std::string section = "SECTION GMMENU 5\n{\n" + std::string(300, 'T') + "\n";
    for (int i = 0; i < 300; ++i) section += std::string(300, 'e') + "\nSYSMESSAGE x\n";
    section += "}\n";
    WriteScript(SLOT_MENUS, "menus.scp", section);
    SendGMMenu(slot_, 5);
    const auto menus = OfId(Sent(slot_), 0x7C);
    ASSERT_EQ(menus.size(), 1u);
    const WireMenu m = ReadMenu(menus[0]);
    EXPECT_EQ(m.title.size(), 255u);
    ASSERT_FALSE(m.entries.empty());
    EXPECT_LE(m.entries.size(), 254u);
    EXPECT_EQ(m.entries[0].second.size(), 255u);
    EXPECT_LT(menus[0].Size(), packetBuilder.capacity);
    // As many as fit: one more would not.
    EXPECT_GT(menus[0].Size() + 260, packetBuilder.capacity);

    // Short entries stop at 254.
    section = "SECTION GMMENU 6\n{\nMany\n";
    // These entries take six bytes each, so the entry count ends the list here and not the
    // packet's capacity.
    for (int i = 0; i < 300; ++i) section += "e\nSYSMESSAGE x\n";
    WriteScript(SLOT_MENUS, "menus.scp", section + "}\n");
    SendGMMenu(slot_, 6);
    const auto many = OfId(Sent(slot_), 0x7C);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(ReadMenu(many[0]).entries.size(), 254u);
}

TEST_F(MenuTest, RepliesCountOnlyForAMenuSentAndAChoiceItHas) {
    // SYSMESSAGE texts arrive in capitals, hence "HELLO WORLD" for "hello world" in the script. A
    // cancel is a valid reply: it runs nothing and logs no warning, unlike a choice past the count
    // or an id that is not on record.
    struct Case {
        const char* what;
        bool send;
        uint16_t id;
        uint16_t choice;
        std::vector<std::string> texts;
        bool dropped;
    } cases[] = {
        {"the first entry", true, 1, 1, {"HELLO WORLD"}, false},
        {"the second entry", true, 1, 2, {"TWO"}, false},
        {"cancelled", true, 1, 0, {}, false},
        {"past the count", true, 1, 3, {}, true},
        {"never sent (forged)", false, 2, 1, {}, true},
        {"another menu's id", true, 3, 1, {}, true},
    };
    for (const Case& c : cases) {
        // Each case starts with no menu on record, no drop noted and an empty log, so a menu or
        // warning from an earlier case cannot affect the result.
        openMenus[static_cast<uint32_t>(slot_)] = OpenMenus{};
        droppedWarned[static_cast<uint32_t>(slot_)] = 0;
        lines_.clear();
        if (c.send) SendGMMenu(slot_, 1);
        Sent(slot_);
        Dispatch(slot_, MenuReply(c.id, c.choice));
        const auto sent = Sent(slot_);
        EXPECT_EQ(SysTexts(sent), c.texts) << c.what;
        EXPECT_TRUE(OfId(sent, 0xA5).empty()) << c.what;
        EXPECT_EQ(Logged('W', "packet 0x7d from slot"), c.dropped) << c.what;
    }
    // Answered once, the menu is gone: the same reply again is stale.
    openMenus[static_cast<uint32_t>(slot_)] = OpenMenus{};
    SendGMMenu(slot_, 1);
    Dispatch(slot_, MenuReply(1, 1));
    // Takes away the first answer's message, so that a text found below could only come from the
    // repeated reply.
    Sent(slot_);
    Dispatch(slot_, MenuReply(1, 1));
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
}

TEST_F(MenuTest, MenuRecordsMoveWithTheirConnectionAndAreBounded) {
    // Remembers one menu more than a slot can hold, ids 100 upward with one entry each, which
    // pushes out id 100.
    for (uint32_t i = 0; i < kOpenMenusPerSlot + 1; ++i) RememberMenu(slot_, static_cast<uint16_t>(100 + i), 1);
    EXPECT_FALSE(AcceptMenuReply(slot_, 100, 1)) << "the oldest was forgotten";
    EXPECT_TRUE(AcceptMenuReply(slot_, 101, 1));
    // The destination comes first: the records of slot_ move to slot_ + 1, where id 102 is then
    // accepted, with a cancel.
    MoveSlotState(slot_ + 1, slot_);
    EXPECT_TRUE(AcceptMenuReply(slot_ + 1, 102, 0));
    ResetSlotState(slot_ + 1);
    // Nothing has answered 103, so with room for at least three menus per slot the refusal comes
    // from the reset.
    EXPECT_FALSE(AcceptMenuReply(slot_ + 1, 103, 0));
}

TEST_F(MenuTest, MenuCommands) {
    // POLY 190 and SKIN 83EA.
    Choose(2, 1);
    // Command numbers are read as hexadecimal, so 190 sets body 0x0190, which is 400. Body and
    // skin are each stored in two fields, and the commands set both.
    EXPECT_EQ(ch_->GetBody(), 0x0190);
    EXPECT_EQ(ch_->trueBody, 0x0190);
    Choose(2, 2);
    EXPECT_EQ(ch_->skin, 0x83EA);
    EXPECT_EQ(ch_->trueSkin, 0x83EA);

    // LIGHT FF: the fixed level 255 and the current world level sent anew.
    timeLightParms.WORLDCURLEVEL = 7;
    auto sent = Choose(2, 3);
    EXPECT_EQ(timeLightParms.WORLDFIXEDLEVEL, 255);
    EXPECT_EQ(OfId(sent, 0x4F).size(), 1u);

    // WEBLINK keeps the address as written.
    sent = Choose(2, 4);
    const auto web = OfId(sent, 0xA5);
    ASSERT_EQ(web.size(), 1u);
    // The mixed case matters: the address must escape the capitals that SYSMESSAGE texts are put
    // into.
    EXPECT_EQ(web[0].Text(3), "http://Example.org/Help/Page.HTML");

    // BATCH only leaves the batch pending; running it clears it.
    Choose(2, 5);
    // The batch number itself is kept for the slot, with 0 for none. Its commands wait for
    // RunMenuBatch, which then runs the section's lines, here a message and a new skin.
    EXPECT_EQ(pendingBatch[static_cast<uint32_t>(slot_)], 1);
    RunMenuBatch(slot_);
    EXPECT_EQ(pendingBatch[static_cast<uint32_t>(slot_)], 0);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"FROM THE BATCH"});
    EXPECT_EQ(ch_->skin, 0x0455);
    // A batch naming no section runs nothing and leaves none pending.
    Choose(2, 6);
    RunMenuBatch(slot_);
    EXPECT_FALSE(MenuBatchPending(slot_));
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
}

TEST_F(MenuTest, InformationCountsLiveAndDeletedRecords) {
    // Taken before the items are made. Of the two added, one is deleted, so the report shows one
    // more than this, and the deleted record still in memory is the [1] of the second text.
    const int32_t items = itemManager->GetItemCount();
    Ground(101, 100);
    cWorldItem* gone = Ground(102, 100);
    itemManager->DeleteItem(gone);
    const auto texts = SysTexts(Choose(2, 7));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("Connected players [1 out of"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("Items [" + std::to_string(items + 1) + "] Characters [1]"), std::string::npos)
        << texts[0];
    EXPECT_EQ(texts[1], "Runtime lag factors: Corpses not freed from memory [0] Decayed items still in memory [1]");
}

TEST_F(MenuTest, MenuIdsReachTheirOwners) {
    // Static, so the handlers below can reach it without capturing it. It outlives the test body
    // and is therefore cleared by hand.
    static std::vector<std::string> calls;
    calls.clear();
    menuEntries.mixPotion = [](int32_t, int32_t kind, int32_t choice, cWorldItem*) {
        calls.push_back("potion " + std::to_string(kind) + " " + std::to_string(choice));
    };
    menuEntries.polymorphChoice = [](int32_t, int32_t base, int32_t choice) {
        calls.push_back("polymorph " + std::to_string(base) + " " + std::to_string(choice));
    };
    // Handlers get numbers derived from the id: 1250 arrives as potion kind 4 and 8200 as
    // polymorph base 8196. A cancel on 8200 reaches no handler.
    struct Case {
        uint16_t id;
        uint16_t choice;
        std::vector<std::string> calls;
        std::vector<std::string> texts;
    } cases[] = {
        // A guildstone id also reaches the item menu 256 below it (no guild here).
        {8050, 1, {}, {"ITEM MENU 7794"}},
        {1250, 2, {"potion 4 2"}, {}},
        {8200, 3, {"polymorph 8196 3"}, {}},
        {8200, 0, {}, {}},
        {259, 2, {}, {"SCROLL"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        // Puts the id on record without sending a menu, so the routing is tested by itself. The
        // choice is checked against the five entries claimed here.
        RememberMenu(slot_, c.id, 5);
        Dispatch(slot_, MenuReply(c.id, c.choice));
        // Calls and texts are both compared in full, so an id that also reached a second owner
        // would show up.
        EXPECT_EQ(calls, c.calls) << c.id;
        EXPECT_EQ(SysTexts(Sent(slot_)), c.texts) << c.id;
    }
}

TEST_F(MenuTest, HelpRequestOpensGmMenuOne) {
    // The first of the 258 bytes is the packet id 0x9B; the rest, of the same value, is filler.
    Dispatch(slot_, Bytes(258, 0x9B));
    const auto menus = OfId(Sent(slot_), 0x7C);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(ReadMenu(menus[0]).id, 1);
}

}  // namespace
