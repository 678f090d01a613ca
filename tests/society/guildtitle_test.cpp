// The guild line a clicked member shows, as the clicking client reads it.
#include <cstring>

#include "net/game_fixture.h"
#include "society/guildstones.h"

namespace {

// Puts one client into the game to do the clicking. The guild table is made after the network
// world and deleted before it, and the pointer is cleared so that nothing reaches the old table.
class GuildTitleTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        guildManager = new cGuildStuff();
        slot_ = Playing(100, 100);
    }
    void TearDown() override {
        delete guildManager;
        guildManager = nullptr;
        GameNetTest::TearDown();
    }
    int32_t slot_ = -1;
};

// The first bracket holds the title, if there is one, and the abbreviation, with none in place of
// an empty one. A second bracket names Order for type 1 and Chaos for type 2; type 0 has none.
TEST_F(GuildTitleTest, TitleFormsByGuildType) {
    struct Case {
        int32_t type;
        const char* abbreviation;
        const char* title;
        const char* expected;
    };
    const Case cases[] = {
        {1, "KOV", "Knight", "[Knight, KOV] [Order]"},
        {2, "KOV", "Knight", "[Knight, KOV] [Chaos]"},
        {1, "KOV", "", "[KOV] [Order]"},
        {2, "", "", "[none] [Chaos]"},
        {0, "KOV", "Knight", "[Knight, KOV]"},
        {0, "KOV", "", "[KOV]"},
        {0, "", "Page", "[Page, none]"},
    };
    for (const Case& k : cases) {
        cGuild& g = guildManager->guilds[7];
        g.free = 0;
        g.type = k.type;
        strcpy(g.abbreviation, k.abbreviation);
        cCharacter* c = NewChar(101, 100);
        // At 32 characters this is two longer than the packet's name block, so the block is filled
        // to its last byte and the name is cut.
        strcpy(c->name, "A member with a rather long name");
        c->guildNumber = 7;
        c->guildToggle = 1;
        strcpy(c->guildTitle, k.title);
        c->emoteColor = 0x0123;
        guildManager->ShowTitle(slot_, c);
        const auto sent = Sent(slot_);
        ASSERT_EQ(sent.size(), 1u) << k.expected;
        const SentPacket& p = sent[0];
        EXPECT_EQ(p.id, 0x1C);
        EXPECT_EQ(p.U16(1), p.Size());
        // The text starts at byte 44 and ends with a zero byte, hence 45 and the text's length:
        // [KOV] makes a packet of 50 bytes.
        EXPECT_EQ(p.Size(), 45 + strlen(k.expected));
        EXPECT_EQ(p.U32(3), static_cast<uint32_t>(c->serial));
        EXPECT_EQ(p.U16(7), 0x0101);
        EXPECT_EQ(p.U8(9), 0);
        EXPECT_EQ(p.U16(10), 0x0123);
        EXPECT_EQ(p.U16(12), 3);
        // The name block holds 30 bytes of the name.
        EXPECT_EQ(p.Text(14, 30), std::string(c->name, 30));
        EXPECT_EQ(p.Text(44), k.expected);
    }
}

TEST_F(GuildTitleTest, NothingWithoutAShownGuild) {
    guildManager->guilds[7].free = 0;
    strcpy(guildManager->guilds[7].abbreviation, "KOV");
    struct Case {
        int32_t guild;
        int32_t toggle;
    };
    // Only a toggle of 1 shows the guild; 0 and 2 do not. The other three have the toggle on but a
    // number that names no guild: 0, one past the end of the table, and a negative one.
    const Case cases[] = {{7, 0}, {7, 2}, {0, 1}, {100, 1}, {-1, 1}};
    for (const Case& k : cases) {
        cCharacter* c = NewChar(101, 100);
        c->guildNumber = k.guild;
        c->guildToggle = k.toggle;
        guildManager->ShowTitle(slot_, c);
        EXPECT_TRUE(Sent(slot_).empty()) << k.guild << " " << k.toggle;
    }
    // A missing character must be accepted quietly, with nothing sent.
    guildManager->ShowTitle(slot_, nullptr);
    EXPECT_TRUE(Sent(slot_).empty());
}

}  // namespace
