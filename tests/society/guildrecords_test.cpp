// Guild record operations, the block's counts on load, and the start-up
// check, over three guilds with gaps in their lists and a war between them.
#include <cstring>

#include "core/console.h"
#include "society/guildstones.h"
#include "world/script_world_fixture.h"
#include "world/worldreader.h"

namespace {

// Every test gets a fresh guild table behind the global guildManager, with real characters and
// stones in the world. G and Member go through that pointer, so neither can be used before SetUp
// has created the table.
class GuildRecordTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        guildManager = new cGuildStuff();
        // Guild 3: master and two members with a gap; guild 5 at war with 3
        // (and 3 with 5); guild 7 quiet.
        for (int32_t n : {3, 5, 7}) {
            cGuild& g = G(n);
            g.free = 0;
            snprintf(g.name, sizeof g.name, "Guild %d", n);
            cWorldItem* stone = GroundItem(10 * n, 10);
            stone->SetId(kGuildstoneId);
            stone->type = kGuildItemType;
            // The guild keeps its stone by serial. The start-up check looks that serial up, so
            // each guild needs a stone that really lies in the world, or it would be erased.
            g.stone = stone->serial;
        }
        // Entries 1, 2 and 5 are filled, which leaves 3 and 4 as the gap that the free entry
        // search has to find.
        master_ = Member(3, 1);
        Member(3, 2);
        Member(3, 5);
        G(3).master = master_->serial;
        G(5).master = Member(5, 1)->serial;
        G(7).master = Member(7, 1)->serial;
        // The index in a war list says nothing about the enemy; the value is his guild number.
        // Guild 5 also declares war on 7, which does not answer, so erasing 3 must leave that
        // entry standing. The counts are set by hand because the lists are written directly.
        G(3).wars[2] = 5;
        G(3).warCount = 1;
        G(5).wars[1] = 3;
        G(5).wars[4] = 7;
        G(5).warCount = 2;
    }
    void TearDown() override {
        delete guildManager;
        guildManager = nullptr;
        ScriptWorldTest::TearDown();
    }

    static cGuild& G(int32_t n) { return guildManager->guilds[n]; }

    // Ties both sides together: the character carries the guild number and the guild lists his
    // serial. Member(3, 5) stands at 105, 103 and is called m3_5. A taken entry would be
    // overwritten and still counted again, so each entry may be used once.
    cCharacter* Member(int32_t guild, int32_t entry) {
        cCharacter* c = CharAt(100 + entry, 100 + guild);
        snprintf(c->name, sizeof c->name, "m%d_%d", guild, entry);
        c->guildNumber = guild;
        c->account = 1;
        G(guild).members[entry] = c->serial;
        ++G(guild).memberCount;
        return c;
    }

    // The body starts after the opening brace, as LoadGuild takes the number as an argument and
    // reads on from inside the block. A failed open leaves only this helper, not the test that
    // called it.
    void LoadBlock(int32_t number, const std::string& body) {
        WriteFileText("g.wsc", body);
        cWorldReader reader;
        ASSERT_TRUE(reader.Open("g.wsc"));
        guildManager->LoadGuild(number, reader);
    }

    cCharacter* master_ = nullptr;
};

TEST_F(GuildRecordTest, FreeEntriesByKind) {
    // The second argument picks the list: 1 the guild table, 2 members, 3 recruits, 4 wars. Guild
    // 3 has its one war in entry 2, so the first free war entry is 1. Other kinds give -1.
    EXPECT_EQ(guildManager->FindFreeEntry(3, 1), 1) << "the first free guild number";
    EXPECT_EQ(guildManager->FindFreeEntry(3, 2), 3) << "the gap between members";
    EXPECT_EQ(guildManager->FindFreeEntry(3, 3), 1);
    EXPECT_EQ(guildManager->FindFreeEntry(3, 4), 1);
    EXPECT_EQ(guildManager->FindFreeEntry(3, 5), -1);
    EXPECT_EQ(guildManager->FindFreeEntry(3, 0), -1);
    // Filling starts at 1 because entry 0 is never handed out. The values need only differ from 0
    // to make an entry count as taken.
    for (int32_t e = 1; e < kGuildListEntries; ++e) G(7).members[e] = 1000 + e;
    for (int32_t e = 1; e < kGuildWarEntries; ++e) G(7).wars[e] = e;
    EXPECT_EQ(guildManager->FindFreeEntry(7, 2), -1) << "29 members are the most";
    EXPECT_EQ(guildManager->FindFreeEntry(7, 4), -1);
    // Guild 0 is left free on purpose: the search must still answer -1, since 0 is no usable guild
    // number.
    for (int32_t n = 1; n < kGuildSlots; ++n) G(n).free = 0;
    EXPECT_EQ(guildManager->FindFreeEntry(0, 1), -1);
}

TEST_F(GuildRecordTest, TheMasterIsWhoHasStrictlyMostVotes) {
    cCharacter* a = guildManager->GetMember(3, 1);
    cCharacter* b = guildManager->GetMember(3, 2);
    cCharacter* c = guildManager->GetMember(3, 5);
    cCharacter* d = Member(3, 6);
    cCharacter* e = Member(3, 7);
    cCharacter* outsider = CharAt(5, 5);
    struct Case {
        const char* what;
        // A null stands for a member without a vote. In the first case b has three votes against
        // two for c and wins; at two to two nobody leads, so the master is 0. In the last case the
        // outsider's three votes drop out and d wins with one.
        std::vector<cCharacter*> loyalTo;  // of a..e
        cCharacter* master;
    } cases[] = {
        {"three to two", {b, b, b, c, c}, b},
        {"two to two", {b, b, c, c, nullptr}, nullptr},
        {"no votes", {nullptr, nullptr, nullptr, nullptr, nullptr}, nullptr},
        {"fealty to a non-member counts for nobody", {outsider, outsider, outsider, d, nullptr}, d},
    };
    cCharacter* voters[] = {a, b, c, d, e};
    for (const Case& k : cases) {
        for (size_t i = 0; i < 5; ++i) voters[i]->guildFealty = k.loyalTo[i] != nullptr ? k.loyalTo[i]->serial : 0;
        // Cleared so that the winner of one case cannot pass for the result of the next.
        G(3).master = 0;
        guildManager->ElectMaster(3);
        EXPECT_EQ(G(3).master, k.master != nullptr ? k.master->serial : 0) << k.what;
    }
}

TEST_F(GuildRecordTest, ErasingLeavesNoWarEntryElsewhereAndTheMembersAlone) {
    // Read before the erase, which resets the record.
    const int32_t stone = G(3).stone;
    guildManager->EraseGuild(3);
    // Deleted items are only marked until the purge, so the lookup by serial below has to come
    // after it.
    itemManager->PurgeDeleted();
    EXPECT_EQ(G(3).free, 1);
    EXPECT_EQ(G(3).memberCount, 0);
    EXPECT_STREQ(G(3).name, "");
    EXPECT_EQ(FindItemBySerial(stone), nullptr);
    // The entry is emptied in place and the list is not closed up: guild 7 stays in entry 4 while
    // the count falls from 2 to 1.
    EXPECT_EQ(G(5).wars[1], 0);
    EXPECT_EQ(G(5).wars[4], 7);
    EXPECT_EQ(G(5).warCount, 1);
    EXPECT_EQ(master_->guildNumber, 3) << "members' own fields are the caller's";
}

TEST_F(GuildRecordTest, LoadedCountsFollowTheEntries) {
    LogCapture log;
    // The counts in the block contradict its entries: MEMBERS says 5 with two listed, RECRUITS 0
    // with one, WARS 3 with none. The entries decide, giving 2, 1 and 0. The unknown type falls
    // back to 0 with a warning.
    LoadBlock(9, "NAME Nine\nTYPE 7\nMEMBERS 5\nMEMBER 12\nMEMBER 13\nRECRUITS 0\nRECRUIT 40\nWARS 3\n}\n");
    const cGuild& g = G(9);
    EXPECT_EQ(g.free, 0);
    EXPECT_EQ(g.memberCount, 2);
    EXPECT_EQ(g.recruitCount, 1);
    EXPECT_EQ(g.warCount, 0);
    EXPECT_EQ(g.type, 0);
    EXPECT_TRUE(log.Contains('W', "guild 9 has the unknown type 7"));
    std::string out;
    guildManager->SaveGuilds(out);
    EXPECT_NE(out.find("SECTION GUILD 9\n{\nNAME Nine\nABBREVIATION \nTYPE 0\nCHARTER \nWEBPAGE \nSTONE 0\nMASTER 0\n"
                       "MEMBERS 2\nMEMBER 12\nMEMBER 13\nRECRUITS 1\nRECRUIT 40\nWARS 0\n}\n"),
              std::string::npos)
        << out;
    // Guild 3 holds three members, so a save that trusted this field would write 17.
    G(3).memberCount = 17;
    out.clear();
    guildManager->SaveGuilds(out);
    EXPECT_NE(out.find("MASTER " + std::to_string(master_->serial) + "\nMEMBERS 3\n"), std::string::npos)
        << "a save writes the recount";

    LoadBlock(0, "NAME Zero\n}\n");
    EXPECT_TRUE(log.Contains('E', "invalid guild infmormation entry in orvpcs.wsc"));
    EXPECT_EQ(G(0).free, 1) << "guild number 0 means no guild";
}

TEST_F(GuildRecordTest, TheStartUpCheckCorrectsAndSaysSo) {
    {
        // This scope closes both captures before the damage is done, so the second run's log and
        // console text are read on their own.
        LogCapture log;
        ConsoleCapture console;
        guildManager->CheckConsistency();
        EXPECT_EQ(console.Text(), "checking guild data consistancy\nno errors found\n");
        EXPECT_EQ(log.Count('W'), 0);
    }
    // Guild 5's master is gone, guild 7's stone; in guild 3 one member is
    // gone and one counts himself in guild 7.
    charManager->DeleteChar(guildManager->GetMember(5, 1));
    itemManager->DeleteItem(FindItemBySerial(G(7).stone));
    charManager->DeleteChar(guildManager->GetMember(3, 2));
    cCharacter* stale = guildManager->GetMember(3, 5);
    // Guild 3 still lists him, so two corrections meet here: guild 3 drops him for naming another
    // guild, and then his own number is cleared because guild 7 is erased in the same check.
    stale->guildNumber = 7;
    cCharacter* beyond = CharAt(50, 50);
    strcpy(beyond->name, "Beyond");
    // Number 150 lies beyond the table, while 40 below is a valid number whose record is free. The
    // check tells the two apart with different messages.
    beyond->guildNumber = 150;
    cCharacter* homeless = CharAt(51, 50);
    strcpy(homeless->name, "Homeless");
    homeless->guildNumber = 40;
    strcpy(homeless->guildTitle, "Knight");
    homeless->guildToggle = 1;
    // Carries the same bad number as Beyond and differs only in being an NPC.
    cCharacter* npc = CharAt(52, 50);
    npc->npc = 1;
    npc->guildNumber = 150;
    // Without the purge the deleted characters and the stone could still be found by serial, and
    // the check would have nothing to miss.
    itemManager->PurgeDeleted();
    charManager->PurgeDeleted();

    LogCapture log;
    ConsoleCapture console;
    guildManager->CheckConsistency();
    EXPECT_EQ(console.Text(), "checking guild data consistancy\n");
    EXPECT_TRUE(log.Contains('W', "guild: Guild 5 erased because guildmaster vanished"));
    EXPECT_TRUE(log.Contains('W', "guild: Guild 7 ereased because guildstone vanished"));
    // Contains cannot tell one such line from two, so they are counted: one for the deleted member
    // in entry 2, one for the stale member in entry 5.
    int memberLines = 0;
    for (const LoggedLine& l : log.Lines())
        if (l.level == 'W' && l.text.find("guild: Guild 3 had an member that didnt exist anymore, removed") !=
                                  std::string::npos)
            ++memberLines;
    EXPECT_EQ(memberLines, 2);
    EXPECT_TRUE(log.Contains('W', "player Beyond has invalid guild info. cancled his/her guild membership"));
    EXPECT_TRUE(log.Contains('W', "player Homeless belongs to a guild that is no more. cancled his/her guild membership"));
    // He was the master of guild 7 and did nothing wrong himself; erasing a guild leaves its
    // members' fields alone, so it is the later pass over the players that clears him.
    EXPECT_TRUE(log.Contains('W', "player m7_1 belongs to a guild that is no more"));
    EXPECT_TRUE(log.Contains('W', "guild releated errors detected and corrected, check logs"));
    EXPECT_EQ(G(5).free, 1);
    EXPECT_EQ(G(7).free, 1);
    EXPECT_EQ(G(3).free, 0);
    EXPECT_EQ(G(3).memberCount, 1);
    EXPECT_EQ(G(3).members[1], master_->serial);
    EXPECT_EQ(G(3).wars[2], 0) << "an erased guild leaves the war lists";
    EXPECT_EQ(beyond->guildNumber, 0);
    EXPECT_EQ(homeless->guildNumber, 0);
    EXPECT_STREQ(homeless->guildTitle, "");
    EXPECT_EQ(homeless->guildToggle, 0);
    EXPECT_EQ(stale->guildNumber, 0) << "his guild 7 is gone too";
    EXPECT_EQ(npc->guildNumber, 150) << "NPCs are not checked";
}

TEST_F(GuildRecordTest, AGuildWithoutAnElectedMasterStays) {
    // A master of 0 means that none is elected, as after a tied vote. That differs from a serial
    // whose character no longer exists, which gets the guild erased.
    G(3).master = 0;
    LogCapture log;
    ConsoleCapture console;
    guildManager->CheckConsistency();
    EXPECT_EQ(G(3).free, 0);
    EXPECT_EQ(log.Count('W'), 0);
}

}  // namespace
