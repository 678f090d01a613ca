// The guild table: its block in the item world file and the relation of two
// characters' guilds.
#include "society/guildstones.h"
#include "support/support.h"
#include "world/chars.h"
#include "world/worldreader.h"

namespace {

// Works on a table of its own, without the global guildManager or a world, so serials here are
// plain numbers that belong to no character or item.
class GuildTest : public TempDirTest {
protected:
    cGuildStuff guilds;

    // Writes the text after the opening brace of a block, the place where LoadGuild begins to
    // read.
    void LoadBlock(int32_t number, const std::string& body) {
        WriteFileText("g.wsc", body);
        cWorldReader reader;
        ASSERT_TRUE(reader.Open("g.wsc"));
        guilds.LoadGuild(number, reader);
    }
};

TEST_F(GuildTest, BlockWrittenAndReadBack) {
    cGuild& g = guilds.guilds[7];
    g.free = 0;
    strcpy(g.name, "Order of the Rose");
    strcpy(g.abbreviation, "OR");
    g.type = 1;
    g.stone = 0x40000010;
    g.master = 12;
    g.memberCount = 2;
    // The entries are scattered and include the last recruit entry, 29, and the last war entry, 9,
    // so the save has to walk each list to its end and skip the gaps.
    g.members[3] = 12;
    g.members[7] = 40;
    g.recruitCount = 1;
    g.recruits[29] = 55;
    g.warCount = 1;
    g.wars[9] = 3;
    std::string out;
    guilds.SaveGuilds(out);
    // The whole text is compared, so free guilds must write nothing. Empty texts keep their
    // keyword and the space after it, and the stone 0x40000010 appears in decimal as 1073741840.
    EXPECT_EQ(out,
              "SECTION GUILD 7\n{\nNAME Order of the Rose\nABBREVIATION OR\nTYPE 1\nCHARTER \nWEBPAGE \n"
              "STONE 1073741840\nMASTER 12\nMEMBERS 2\nMEMBER 12\nMEMBER 40\nRECRUITS 1\nRECRUIT 55\nWARS 1\n"
              "WAR 3\n}\n\n");

    cGuildStuff back;
    // Cuts the section line and the brace with its newline, since LoadGuild expects to start
    // inside the block.
    WriteFileText("g.wsc", out.substr(out.find("{\n") + 2));
    cWorldReader reader;
    ASSERT_TRUE(reader.Open("g.wsc"));
    back.LoadGuild(7, reader);
    const cGuild& b = back.guilds[7];
    EXPECT_EQ(b.free, 0);
    EXPECT_STREQ(b.name, "Order of the Rose");
    EXPECT_STREQ(b.charter, "");
    EXPECT_EQ(b.members[1], 12) << "entries 3 and 7 come back as 1 and 2";
    EXPECT_EQ(b.members[2], 40);
    EXPECT_EQ(b.members[3], 0);
    EXPECT_EQ(b.recruits[1], 55);
    EXPECT_EQ(b.wars[1], 3);
    EXPECT_EQ(b.memberCount, 2);
    EXPECT_EQ(b.stone, 0x40000010);
}

TEST_F(GuildTest, LoadCutsTextsAndFillsListsWhileTheyHaveRoom) {
    // Each part goes over its limit: 60 letters are cut to 40, the abbreviation from 8 to 5, 35
    // members to 29 and 12 wars to 9.
    std::string body = "NAME " + std::string(60, 'n') + "\nABBREVIATION ABCDEFGH\nWEBPAGE w\n";
    for (int i = 1; i <= 35; ++i) body += "MEMBER " + std::to_string(i) + "\n";
    for (int i = 1; i <= 12; ++i) body += "WAR " + std::to_string(i) + "\n";
    // The unknown keyword must not stop the load, and the NAME after the closing brace belongs to
    // no guild: were it read, the name would be 5 letters long instead of 40.
    body += "UNKNOWN 5\n}\nNAME after\n";
    LoadBlock(9, body);
    const cGuild& g = guilds.guilds[9];
    EXPECT_EQ(strlen(g.name), 40u);
    EXPECT_STREQ(g.abbreviation, "ABCDE");
    EXPECT_EQ(g.members[29], 29);
    EXPECT_EQ(g.members[0], 0) << "entry 0 is never used";
    EXPECT_EQ(g.wars[9], 9);
    EXPECT_STREQ(guilds.guilds[9].webpage, "w");

    LogCapture log;
    // Numbers 100 and -1 lie just outside the table on either side. Both must be refused with an
    // error and without touching a record.
    LoadBlock(100, "NAME far\n}\n");
    EXPECT_TRUE(log.Contains('E', "invalid guild infmormation entry in orvpcs.wsc"));
    LoadBlock(-1, "NAME far\n}\n");
    EXPECT_EQ(log.Count('E'), 2);
    // Runs over record 0 too, so a refused block that landed anywhere in the table would show up
    // as a taken guild.
    for (const cGuild& other : guilds.guilds) {
        if (&other != &guilds.guilds[9]) {
            EXPECT_EQ(other.free, 1);
        }
    }
}

TEST_F(GuildTest, RelationOfTwoCharacters) {
    auto setGuild = [&](int32_t n, int32_t type) {
        guilds.guilds[n].free = 0;
        guilds.guilds[n].type = type;
    };
    setGuild(1, 1);  // Order
    setGuild(2, 2);  // Chaos
    setGuild(3, 0);
    setGuild(4, 0);
    cCharacter a{}, b{};
    // The relation is 1 for allies, 2 for enemies and 0 for neither. Equal numbers alone do not
    // make allies: 0 with 0 and 150 with 150 both give 0, as neither names a guild in the table.
    struct Case {
        int32_t first, second;
        int32_t expected;
        const char* why;
    } cases[] = {
        {1, 1, 1, "two members of one Order guild"},
        {1, 2, 2, "Order against Chaos, no war needed"},
        {2, 1, 2, "Chaos against Order"},
        {3, 4, 0, "war declared by one side only"},
        {0, 0, 0, "no guild, not even with each other"},
        {0, 3, 0, "one without a guild"},
        {150, 150, 0, "a number beyond the table"},
    };
    // Set before the loop so that the pair 3 and 4 is tested with a war that only guild 3 has
    // declared.
    guilds.guilds[3].wars[1] = 4;
    for (const Case& c : cases) {
        a.guildNumber = c.first;
        b.guildNumber = c.second;
        EXPECT_EQ(guilds.GuildRelation(&a, &b), c.expected) << c.why;
    }
    // The answering declaration sits in another entry than the first, 5 against 1, so the whole
    // list has to be searched for the enemy.
    guilds.guilds[4].wars[5] = 3;
    a.guildNumber = 3;
    b.guildNumber = 4;
    EXPECT_EQ(guilds.GuildRelation(&a, &b), 2) << "war on both sides";
    EXPECT_EQ(guilds.GuildRelation(&b, &a), 2);
    EXPECT_EQ(guilds.GuildRelation(&a, nullptr), 0);
}

}  // namespace
