// The guildstone's pages as the client reads them, the answers to them
// through the packet dispatcher, and the guild actions behind them.
#include <algorithm>
#include <cstring>

#include "gm/gm_fixture.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "interact/cGumps.h"
#include "society/guildstones.h"
#include "society/multis.h"
#include "world/worldmem.h"

namespace {

// One menu packet in parsed form. Lines are stored from index 0 while an answer counts from 1, so
// lines[1] is picked by answering 2.
struct Page {
    uint16_t id = 0;
    std::string title;
    std::vector<std::string> lines;
};

// The 0x7C as the client reads it: every line has no model and no colour.
Page ReadPage(const SentPacket& p) {
    Page page;
    page.id = p.U16(7);
    // The two-byte menu id ends at offset 8, so the title's length byte sits at 9. For the 26
    // characters of "Guild 3 (Guildmaster Mira)" the line count is then at 36 and the first line
    // starts at 37.
    size_t at = 9;
    const size_t n = p.U8(at++);
    page.title = p.Text(at, n);
    at += n;
    const size_t count = p.U8(at++);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(p.U32(at), 0u) << "graphic and colour are zero";
        const size_t len = p.U8(at + 4);
        page.lines.push_back(p.Text(at + 5, len));
        // Four zero bytes and one length byte come before each text. A wrong step here would
        // misread the following lines, which the size check below then reports.
        at += 5 + len;
    }
    EXPECT_EQ(at, p.Size()) << "11 + title + the lines' 5 + length fill the packet";
    // The packet carries its own length in bytes 1 and 2, and it has to agree with what was really
    // sent.
    EXPECT_EQ(p.U16(1), p.Size());
    return page;
}

// Builds the 13-byte choice the client sends back. Id and line are high byte first, so 8014
// becomes 0x1F, 0x4E in bytes 5 and 6; the bytes not set here stay zero.
Bytes MenuAnswer(uint16_t id, uint16_t line) {
    Bytes b(13, 0);
    b[0] = 0x7D;
    b[5] = static_cast<uint8_t>(id >> 8);
    b[6] = static_cast<uint8_t>(id);
    b[7] = static_cast<uint8_t>(line >> 8);
    b[8] = static_cast<uint8_t>(line);
    return b;
}

// Builds the reply to a text entry gump. The 100 matches the value the tests pass to
// SendTextEntryGump, and field tells which guild text is meant.
Bytes TextAnswer(uint32_t serial, uint8_t field, const std::string& text) {
    Bytes body = Be32(serial);
    // The length counts the closing zero byte pushed below, so "mine" is announced as 5.
    const uint16_t n = static_cast<uint16_t>(text.size() + 1);
    body.insert(body.end(), {100, field, 1, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return Variable(0xAC, body);
}

// Guilds 3, 5 and 7; guild 3 has its master Mira and the members Bo and
// Cy, and 5 on its war list.
class GuildMenuTest : public GmTest {
protected:
    // Order matters: G() reads through guildManager, and Join copies the guild's stone into the
    // new character, so the manager and the stones must exist before anyone joins.
    void SetUp() override {
        GmTest::SetUp();
        guildManager = new cGuildStuff();
        InstallGuildTargets();
        NewChar(1, 1);  // serial 0 is nobody's in a guild record
        // Clearing free marks these records as taken. Record 1 stays free, which is where the
        // founding tests expect a new guild to land.
        for (int32_t n : {3, 5, 7}) {
            cGuild& g = G(n);
            g.free = 0;
            snprintf(g.name, sizeof g.name, "Guild %d", n);
            cWorldItem* stone = GroundItem();
            stone->SetId(kGuildstoneId);
            stone->type = kGuildItemType;
            g.stone = stone->serial;
        }
        master_ = Join(3, "Mira", &masterChar_);
        // Join fills masterChar_, so the master can be set only after that call.
        G(3).master = masterChar_->serial;
        strcpy(masterChar_->guildTitle, "Guildmaster");
        bo_ = Join(3, "Bo", &boChar_);
        cy_ = Join(3, "Cy", &cyChar_);
        // The war goes into entry 1, so the next one declared is expected in entry 2.
        G(3).wars[1] = 5;
        G(3).warCount = 1;
        G(5).master = G(7).master = masterChar_->serial;
    }
    // The manager goes before the base fixture is torn down, and the pointer is cleared so that
    // nothing later reaches the deleted object. The allocation limit and the scripts are reset
    // here as well, so a test that ends early does not pass its settings on to the next.
    void TearDown() override {
        delete guildManager;
        guildManager = nullptr;
        SetWorldAllocLimit(-1);
        ResetScriptManager();
        GmTest::TearDown();
    }

    static cGuild& G(int32_t n) { return guildManager->guilds[n]; }

    // Writes the text to the item script's file and loads that slot anew from it. A failed ASSERT
    // leaves just this helper, not the calling test, which would go on with the old script.
    void UseScriptText(const std::string& text) {
        ASSERT_TRUE(WriteFileText(scriptNames[SLOT_ITEMS], text));
        ConsoleCapture quiet;
        delete scriptSlots[SLOT_ITEMS];
        scriptSlots[SLOT_ITEMS] = new cScript(scriptNames[SLOT_ITEMS], 0);
    }

    // A player of the guild on a connection of his own, the stone last used.
    int32_t Join(int32_t guild, const char* name, cCharacter** out) {
        cCharacter* c = nullptr;
        const int32_t slot = Staff(0, 1, &c);
        strcpy(c->name, name);
        c->guildNumber = guild;
        // The menus learn from lastUsedItem which stone is being used; a test that changes it
        // makes the player stand at another stone, or at none.
        c->lastUsedItem = G(guild).stone;
        EXPECT_NE(c->CreateBackpack(), nullptr);
        // The entry found is used as an index into members. After the three joins of SetUp the
        // entries from 4 on are still free, and AcceptingACandidate builds on that.
        const int32_t entry = guildManager->FindFreeEntry(guild, 2);
        G(guild).members[entry] = c->serial;
        ++G(guild).memberCount;
        *out = c;
        return slot;
    }

    // Picks out the menus and skips other packets, so a test can look for a page among messages
    // sent in the same step.
    std::vector<Page> Pages(const SlotOutput& out) {
        std::vector<Page> pages;
        for (const SentPacket& p : out.packets)
            if (p.id == 0x7C) pages.push_back(ReadPage(p));
        return pages;
    }

    // Shows a page and takes what went out.
    Page Show(int32_t slot, int32_t page) {
        // Besides returning the page, this leaves the menu open on the connection, which Answer
        // needs: a menu id that was never sent there is dropped.
        guildManager->ShowMenu(slot, page);
        const auto pages = Pages(Output(slot));
        EXPECT_EQ(pages.size(), 1u);
        // EXPECT_EQ does not stop the test, so a missing page comes back as an empty one with id
        // 0, and pages[0] is never read from an empty vector.
        return pages.empty() ? Page{} : pages[0];
    }

    // Sends the choice through the dispatcher instead of calling the guild code, so the check for
    // an open menu is tested too. It hides GmTest::Answer, which has to be called by its qualified
    // name.
    SlotOutput Answer(int32_t slot, uint16_t id, uint16_t line) {
        Dispatch(slot, MenuAnswer(id, line));
        return Output(slot);
    }

    // Compares whole messages, so a part of the text does not match.
    static bool Has(const SlotOutput& out, const std::string& text) {
        return std::find(out.messages.begin(), out.messages.end(), text) != out.messages.end();
    }

    int32_t master_ = -1, bo_ = -1, cy_ = -1;
    cCharacter* masterChar_ = nullptr;
    cCharacter* boChar_ = nullptr;
    cCharacter* cyChar_ = nullptr;
};

TEST_F(GuildMenuTest, TheMainPageForTheMasterAndForAMember) {
    const Page m = Show(master_, 1);
    // The main page has id 8000 for the master and 8001 for a member. The other ids checked in
    // these tests are 8000 plus the page number, such as 8014 for page 14.
    EXPECT_EQ(m.id, 8000);
    EXPECT_EQ(m.title, "Guild 3 (Guildmaster Mira)");
    // The master has one line more than a member: the Guildmaster functions at index 7, which push
    // the two war lists down by one.
    ASSERT_EQ(m.lines.size(), 10u);
    EXPECT_EQ(m.lines[0], "Recruit someone into the guild.");
    EXPECT_EQ(m.lines[3], "Declare your fealty. You are currently loyal to yourself.");
    EXPECT_EQ(m.lines[4],
              "Toggle showing the guild's abbreviation in your name to unguilded people. Currently Off.");
    EXPECT_EQ(m.lines[7], "Access Guildmaster functions.");
    EXPECT_EQ(m.lines[8], "View list of guild that Guild 3 has declared war on.");
    EXPECT_EQ(m.lines[9], "View list of guilds that have declared war on Guild 3.");
    // Drawing the page is not free of side effects: it writes the character's own serial as his
    // fealty.
    EXPECT_EQ(masterChar_->guildFealty, masterChar_->serial) << "loyal to himself from now on";

    boChar_->guildFealty = cyChar_->serial;
    boChar_->guildToggle = 1;
    const Page b = Show(bo_, 1);
    EXPECT_EQ(b.id, 8001);
    ASSERT_EQ(b.lines.size(), 9u);
    EXPECT_EQ(b.lines[3], "Declare your fealty. You are currently loyal to Cy.");
    EXPECT_EQ(b.lines[4], "Toggle showing the guild's abbreviation in your name to unguilded people. Currently On.");
    EXPECT_EQ(b.lines[7], "View list of guilds that Guild 3 have declared war on.");
    EXPECT_EQ(b.lines[8], "View list of guilds that have declared war on Guild 3.");

    // Another guild's stone: the member is sent away over it.
    boChar_->lastUsedItem = G(5).stone;
    // Calls ShowMenu directly because Show expects exactly one page, and here a single packet that
    // is no menu must come out.
    guildManager->ShowMenu(bo_, 1);
    const SlotOutput away = Output(bo_);
    EXPECT_TRUE(Pages(away).empty());
    ASSERT_EQ(away.packets.size(), 1u);
    boChar_->lastUsedItem = 0;
    // The comma expression first draws the page and then collects its output, so both happen
    // before Has looks at the messages.
    EXPECT_TRUE(Has((guildManager->ShowMenu(bo_, 1), Output(bo_)), "Strange error: Guilstone not existing."));
}

TEST_F(GuildMenuTest, WarIsDeclaredOnTheGuildListed) {
    const Page p = Show(master_, 14);
    EXPECT_EQ(p.id, 8014);
    EXPECT_EQ(p.lines, (std::vector<std::string>{"Select this to return to the menu.", "Guild 7"}))
        << "neither itself nor a guild already on its war list";
    // Answer 1 is the return line, so 2 stands for lines[1], Guild 7.
    const SlotOutput out = Answer(master_, 8014, 2);
    EXPECT_EQ(G(3).wars[2], 7);
    EXPECT_EQ(G(3).warCount, 2);
    EXPECT_TRUE(Has(out, "Guild 3 declared war to Guild 7"));
    EXPECT_TRUE(Has(Output(cy_), "Guild 3 declared war to Guild 7")) << "every member hears of it";
    ASSERT_EQ(Pages(out).size(), 1u);
    EXPECT_EQ(Pages(out)[0].id, 8002);

    // Written straight into guild 5's own war list. Page 16 is built from what other guilds have
    // declared, so guild 7 with its empty list does not appear.
    G(5).wars[3] = 3;
    const Page against = Show(bo_, 16);
    // The expected texts follow the server's strings letter by letter, odd spellings included.
    EXPECT_EQ(against.title, "Guilds that have decalred war on Guild 3.");
    EXPECT_EQ(against.lines, (std::vector<std::string>{"Select this to return to the menu.", "Guild 5"}));
}

TEST_F(GuildMenuTest, AMemberAnsweringTheMastersLinesChangesNothing) {
    // Bo once held the master's pages open.
    G(3).master = boChar_->serial;
    // Opens the master's menu on Bo's connection while he holds the rank. After the rank goes back
    // to Mira his answer still fits an open menu, so it is the check of rank at the time of the
    // answer that has to stop it.
    EXPECT_EQ(Show(bo_, 1).id, 8000);
    G(3).master = masterChar_->serial;
    SlotOutput out = Answer(bo_, 8000, 8);
    EXPECT_TRUE(out.packets.empty()) << "no master's functions for a member";
    EXPECT_EQ(Show(bo_, 2).id, 8002);
    out = Answer(bo_, 8002, 1);
    EXPECT_TRUE(out.packets.empty());
    EXPECT_EQ(Show(bo_, 2).id, 8002);
    out = Answer(bo_, 8002, 3);
    EXPECT_TRUE(out.packets.empty());
    // The gump is really sent first, so the reply below belongs to an open one and is not turned
    // away for lack of it. What must stop the new charter is that Bo is not the master.
    ASSERT_TRUE(SendTextEntryGump(bo_, G(3).stone, 100, 5, 50, "Enter a new charter."));
    Output(bo_);
    strcpy(G(3).charter, "ours");
    Dispatch(bo_, TextAnswer(static_cast<uint32_t>(G(3).stone), 5, "mine"));
    EXPECT_STREQ(G(3).charter, "ours");

    // An id this connection was never sent is dropped.
    lines_.clear();
    EXPECT_TRUE(Answer(master_, 8004, 2).packets.empty());
    // The log was cleared just before the answer, so the warning found here comes from that one
    // packet.
    EXPECT_TRUE(Logged('W', "packet 0x7d from slot"));
}

TEST_F(GuildMenuTest, ALineActsOnWhoWasListedOrNotAtAll) {
    const Page p = Show(master_, 8);
    ASSERT_EQ(p.lines, (std::vector<std::string>{"Select this to return to the menu.", "Mira", "Bo", "Cy"}));
    // Answer 3 was Bo when the page was drawn. If the line were counted through the members again
    // on arrival, it would now hit Cy, who has moved up to third place.
    guildManager->Resign(bo_);  // Bo leaves before the master answers
    EXPECT_EQ(boChar_->guildNumber, 0);
    SlotOutput out = Answer(master_, 8008, 3);
    EXPECT_TRUE(out.packets.empty()) << "the entry no longer holds Bo";
    EXPECT_EQ(cyChar_->guildNumber, 3);

    Show(master_, 8);
    out = Answer(master_, 8008, 3);  // now Cy stands there
    EXPECT_TRUE(Has(out, "Kicked that member out of the guild."));
    EXPECT_TRUE(Has(Output(cy_), "You got dismissed out of your guild."));
    EXPECT_EQ(cyChar_->guildNumber, 0);

    Show(master_, 8);
    // Answer 2 is Mira herself. The master cannot be dismissed by his own hand, and he stays in
    // the guild.
    out = Answer(master_, 8008, 2);
    EXPECT_TRUE(Has(out, "You cannot dimiss yourself, please resign from the guild if you wish."));
    EXPECT_EQ(masterChar_->guildNumber, 3);
}

TEST_F(GuildMenuTest, AStaffMemberDismissingTheMasterHandsTheGuildOn) {
    cCharacter* gm = nullptr;
    const int32_t staff = Staff(0x01, 2, &gm);
    // The staff member belongs to no guild; the stone he last used decides whose list he sees.
    gm->lastUsedItem = G(3).stone;
    // Both remaining members are loyal to Cy, so the election after Mira's dismissal has a clear
    // winner with two votes.
    boChar_->guildFealty = cyChar_->serial;
    cyChar_->guildFealty = cyChar_->serial;
    const Page p = Show(staff, 8);
    ASSERT_EQ(p.lines.size(), 4u);
    Answer(staff, 8008, 2);
    EXPECT_EQ(masterChar_->guildNumber, 0);
    EXPECT_EQ(G(3).master, cyChar_->serial);
}

TEST_F(GuildMenuTest, ResigningElectsOrErases) {
    // Bo and Cy each loyal to themselves: a tie, nobody is master.
    boChar_->guildFealty = boChar_->serial;
    cyChar_->guildFealty = cyChar_->serial;
    // With one vote for Bo and one for Cy the election finds no winner and master becomes 0,
    // though the guild lives on with two members.
    guildManager->Resign(master_);
    EXPECT_TRUE(Has(Output(master_), "You are no longer in that guild."));
    EXPECT_EQ(G(3).master, 0);
    EXPECT_EQ(G(3).memberCount, 2);
    cyChar_->guildFealty = boChar_->serial;
    // Changing the fealty field elects nobody by itself. Bo now has his own vote and Cy's, and the
    // explicit count makes him master.
    guildManager->ElectMaster(3);
    EXPECT_EQ(G(3).master, boChar_->serial);

    // Kept aside because the record is given up when the last member leaves, and the lookup below
    // still needs the old serial.
    const int32_t stone = G(3).stone;
    guildManager->Resign(bo_);
    guildManager->Resign(cy_);
    EXPECT_TRUE(Has(Output(cy_), "You have been the last member of that guild so the stone vanishes."));
    // Deleted items stay findable until the purge, so it must run before the stone is looked up.
    itemManager->PurgeDeleted();
    EXPECT_EQ(G(3).free, 1);
    EXPECT_EQ(FindItemBySerial(stone), nullptr);
    guildManager->Resign(cy_);
    EXPECT_EQ(Output(cy_).messages, std::vector<std::string>{"You are in no guild"});
}

TEST_F(GuildMenuTest, AnOrderGuildShieldsItsOnlineMembers) {
    // The shields come from the item script, so the test supplies its own. Section 29 gives id
    // 1BC4, the one counted in the packs below.
    UseScriptText("SECTION ITEM 28\n{\nID 1BC3\n}\nSECTION ITEM 29\n{\nID 1BC4\n}\n");
    perm[static_cast<uint32_t>(cy_)] = 0;  // Cy is not in the world
    currchar[static_cast<uint32_t>(cy_)] = -1;
    Show(master_, 3);
    // The first line of page 3 is not a type, so answer 3 stands for type 1, the Order guild.
    const SlotOutput out = Answer(master_, 8003, 3);
    EXPECT_EQ(G(3).type, 1);
    EXPECT_TRUE(Has(out, "Your guild is now an Order guild."));
    EXPECT_TRUE(Has(out, "An order shield has been placed in your pack!"));
    EXPECT_EQ(masterChar_->GetBackpack()->CountItems(0x1BC4, -1, -1), 1);
    EXPECT_EQ(boChar_->GetBackpack()->CountItems(0x1BC4, -1, -1), 1);
    EXPECT_EQ(cyChar_->GetBackpack()->CountItems(0x1BC4, -1, -1), 0);
    // The change of type reaches Cy's guildToggle even though he is offline and gets no shield.
    EXPECT_EQ(cyChar_->guildToggle, 1);

    guildManager->SetGuildType(3, 0);
    EXPECT_EQ(boChar_->GetBackpack()->CountItems(0x1BC4, -1, -1), 0) << "a standard guild takes the shields back";
}

TEST_F(GuildMenuTest, AcceptingACandidate) {
    cCharacter* newcomer = nullptr;
    const int32_t slot = Staff(0, 3, &newcomer);
    (void)slot;
    strcpy(newcomer->name, "Dee");
    // Entry 4 with the earlier ones empty: the candidate is still shown as the second line, so the
    // answer has to be led back to the entry and not used as an index.
    G(3).recruits[4] = newcomer->serial;
    G(3).recruitCount = 1;
    // Fills the remaining entries but leaves memberCount at 3. The refusal below must therefore
    // come from finding no free entry, not from the counter.
    for (int32_t e = 4; e < kGuildListEntries; ++e) G(3).members[e] = 5000 + e;
    const Page full = Show(master_, 10);
    ASSERT_EQ(full.lines.size(), 2u);
    SlotOutput out = Answer(master_, 8010, 2);
    EXPECT_TRUE(Has(out, "This guild is full, maximum amount of members reached!"));
    EXPECT_EQ(newcomer->guildNumber, 0);
    // Opens a single gap in the list; the newcomer has to land in exactly this entry.
    G(3).members[20] = 0;
    Show(master_, 10);
    out = Answer(master_, 8010, 2);
    EXPECT_TRUE(Has(out, "This candidate is now a guildmember."));
    EXPECT_EQ(newcomer->guildNumber, 3);
    EXPECT_EQ(G(3).members[20], newcomer->serial);
    EXPECT_EQ(G(3).recruits[4], 0);
    EXPECT_EQ(G(3).recruitCount, 0);
}

TEST_F(GuildMenuTest, TextsOfTheGuild) {
    const uint32_t stone = static_cast<uint32_t>(G(3).stone);
    // Each text needs its own gump sent beforehand with the same field number. The fields used
    // here are 1 for the name, 2 for the abbreviation, 3 for a title and 6 for the web address; 5
    // is the charter.
    auto enter = [&](uint8_t field, const std::string& text) -> SlotOutput {
        EXPECT_TRUE(SendTextEntryGump(master_, G(3).stone, 100, field, 50, "Enter"));
        Dispatch(master_, TextAnswer(stone, field, text));
        return Output(master_);
    };
    EXPECT_TRUE(Has(enter(1, "Guild 3"), "This name is already taken by another guild.")) << "its own name too";
    // The carriage return and the line feed each become a space, which is why two spaces stand in
    // the new name.
    EXPECT_TRUE(Has(enter(1, "Knights\r\nof old"), "Your guild got renamed to Knights  of old"));
    EXPECT_STREQ(G(3).name, "Knights  of old");
    EXPECT_STREQ(FindItemBySerial(G(3).stone)->name, "Guildstone for Knights  of old");
    // The abbreviation is cut to three characters instead of being refused.
    enter(2, "KNIGHTS");
    EXPECT_STREQ(G(3).abbreviation, "KNI");

    struct Case {
        const char* address;
        bool valid;
    } cases[] = {
        {"http://example.org/guild", true},
        {"https://example.org/", true},
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"http://ex ample.org", false},
        {"http://example.org/\x01", false},
        {"HTTP://example.org", false},
    };
    for (const Case& c : cases) {
        // Put back before each case, so a refused address shows by this value surviving and an
        // accepted one by replacing it.
        strcpy(G(3).webpage, "http://old.example/");
        const SlotOutput out = enter(6, c.address);
        EXPECT_EQ(Has(out, "That is not a valid web address."), !c.valid) << c.address;
        EXPECT_STREQ(G(3).webpage, c.valid ? c.address : "http://old.example/") << c.address;
    }

    // A title goes to the member listed, and only while he is one.
    Show(master_, 12);
    // Answer 3 picks Bo and the choice is remembered: the text reply itself carries only field 3
    // and no member.
    Answer(master_, 8012, 3);
    SlotOutput out = enter(3, "Squire");
    EXPECT_TRUE(Has(out, "You changed the title."));
    EXPECT_STREQ(boChar_->guildTitle, "Squire");
    Show(master_, 12);
    Answer(master_, 8012, 4);
    // Cy leaves between being picked and the text arriving, so the title must not be given to him
    // any more.
    guildManager->RemoveFromGuild(cyChar_);
    enter(3, "Page");
    EXPECT_STREQ(cyChar_->guildTitle, "");
    Show(master_, 2);
    // The same field 3 now means the master's own title, because this answer replaces the earlier
    // choice of a member.
    Answer(master_, 8002, 11);
    EXPECT_TRUE(Has(enter(3, "Lady"), "You changed your own title."));
    EXPECT_STREQ(masterChar_->guildTitle, "Lady");
}

TEST_F(GuildMenuTest, RecruitingByTarget) {
    cCharacter* stranger = nullptr;
    const int32_t other = Staff(0, 4, &stranger);
    (void)other;
    Show(bo_, 1);
    SlotOutput out = Answer(bo_, 8001, 1);
    // The menu line opens a target cursor; nobody is recruited until the target comes back.
    ASSERT_EQ(out.cursors, std::vector<int32_t>{kGuildRecruitTarget});
    // Qualified because the fixture's own Answer, which sends a menu choice, hides this one for
    // targets.
    GmTest::Answer(bo_, static_cast<uint32_t>(stranger->serial));
    out = Output(bo_);
    EXPECT_EQ(G(3).recruits[1], stranger->serial);
    EXPECT_EQ(Pages(out).size(), 1u) << "the main page again";
    // From here the handler is called directly to try each refusal without a new cursor. The last
    // argument tells that the cursor was cancelled, in which case the null target is expected.
    guildManager->RecruitTarget(bo_, stranger, false);
    EXPECT_TRUE(Has(Output(bo_), "This being is already a candidate."));
    guildManager->RecruitTarget(bo_, cyChar_, false);
    EXPECT_TRUE(Has(Output(bo_), "This person is already in a guild."));
    guildManager->RecruitTarget(bo_, nullptr, true);
    EXPECT_TRUE(Output(bo_).packets.empty()) << "a cancelled cursor ends silently";

    // War by target is the master's.
    guildManager->WarTarget(bo_, guildManager->GetMember(5, 1), false);
    EXPECT_TRUE(Output(bo_).packets.empty());
    // Bo is in the master's own guild, so the target would be a war against oneself.
    guildManager->WarTarget(master_, boChar_, false);
    EXPECT_TRUE(Has(Output(master_), "War yourself? Nah."));
}

// Founding needs a house of one's own: a townhouse here, with its key.
class GuildFoundingTest : public GuildMenuTest {
protected:
    void SetUp() override {
        GuildMenuTest::SetUp();
        founder_ = Staff(0, 9, &founderChar_);
        strcpy(founderChar_->name, "Ann");
        ASSERT_NE(founderChar_->CreateBackpack(), nullptr);
        deed_ = itemManager->SpawnItem(founderChar_, 1, "a guildstone deed", false, kGuildstoneDeedId, 0, true);
        deed_->type = kGuildItemType;
        house_ = GroundItem();
        house_->MoveTo(90, 90, 0);
        house_->type = kTownhouseType;
        record_.rect = cRect(90, 90, 110, 110);
        // The item only borrows the fixture's record_. TearDown clears the pointer before the base
        // fixture cleans up, so nothing there reaches record_ through the house.
        house_->townhouse = &record_;
    }
    void TearDown() override {
        house_->townhouse = nullptr;
        GuildMenuTest::TearDown();
    }
    // The key fits through its more value, which holds the house's serial. Tests call this only
    // when the founder is to be allowed to build.
    void GiveKey() {
        cWorldItem* key = itemManager->SpawnItem(founderChar_, 1, "a house key", false, 0x100F, 0, true);
        key->type = kKeyType;
        key->SetMore(static_cast<uint32_t>(house_->serial));
    }

    int32_t founder_ = -1;
    cCharacter* founderChar_ = nullptr;
    cWorldItem* deed_ = nullptr;
    cWorldItem* house_ = nullptr;
    cTownhouse record_;
};

TEST_F(GuildFoundingTest, OutsideAHouseOfHisOwnTheDeedStays) {
    guildManager->PlaceStone(founder_, founderChar_, deed_);
    // Without the key both messages are expected, in this order, and nothing else.
    EXPECT_EQ(Output(founder_).messages,
              (std::vector<std::string>{"You must be close to a house and have a key in your pack to place that.",
                                        "You cannot place guildstones at any other location than your house"}));
    EXPECT_EQ(FindItemBySerial(deed_->serial), deed_);
    EXPECT_EQ(founderChar_->guildNumber, 0);
}

TEST_F(GuildFoundingTest, AFounderBecomesMasterOfANewGuild) {
    GiveKey();
    // The title depends on the body: with 0x191 the founder becomes Guildmistress.
    founderChar_->SetBody(0x191);
    // Noted before the stone is placed, because the deed is used up and deed_ may not be read
    // after the purge.
    const int32_t deedSerial = deed_->serial;
    guildManager->PlaceStone(founder_, founderChar_, deed_);
    const SlotOutput out = Output(founder_);
    const int32_t n = founderChar_->guildNumber;
    // Records 3, 5 and 7 are taken, so 1 is the first free one. The test stops here on any other
    // number, since the checks below read G(1).
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(founderChar_->guildTitle, "Guildmistress");
    const cGuild& g = G(1);
    EXPECT_EQ(g.free, 0);
    EXPECT_EQ(g.master, founderChar_->serial);
    EXPECT_EQ(g.members[1], founderChar_->serial);
    EXPECT_EQ(g.memberCount, 1);
    EXPECT_STREQ(g.charter, "Orvalde Guildstone");
    const cWorldItem* stone = FindItemBySerial(g.stone);
    ASSERT_NE(stone, nullptr);
    EXPECT_STREQ(stone->name, "Guildstone for an unnamed guild");
    EXPECT_EQ(stone->type, kGuildItemType);
    EXPECT_EQ(stone->movable & 0x04, 0x04);
    EXPECT_EQ(stone->ownSerial, founderChar_->serial);
    EXPECT_EQ(stone->pos.x, founderChar_->pos.x);
    itemManager->PurgeDeleted();
    EXPECT_EQ(FindItemBySerial(deedSerial), nullptr);
    bool asked = false;
    for (const SentPacket& p : out.packets) asked = asked || p.id == 0xAB;
    EXPECT_TRUE(asked) << "the name is asked for";
}

TEST_F(GuildFoundingTest, AStoneThatCannotBeMadeLeavesTheFounderAsHeWas) {
    GiveKey();
    // Set after GiveKey, because the key is itself a new item and could not be made under this
    // limit.
    SetWorldAllocLimit(0);
    guildManager->PlaceStone(founder_, founderChar_, deed_);
    SetWorldAllocLimit(-1);
    EXPECT_TRUE(Has(Output(founder_), "Cannot create guildstone"));
    EXPECT_EQ(founderChar_->guildNumber, 0);
    EXPECT_STREQ(founderChar_->guildTitle, "");
    // The record meant for the new guild must still be free, and the deed still there, so that the
    // founder can try again.
    EXPECT_EQ(G(1).free, 1);
    EXPECT_EQ(FindItemBySerial(deed_->serial), deed_);
}

}  // namespace
