// Player-control commands: what each line stores in the slot's arrays and
// which cursor it sends with which prompt; the immediate disconnect acts
// only on a live connection.
#include "core/SrvParms.h"
#include "gm/controlcmds.h"
#include "gm_fixture.h"
#include "net/Network.h"
#include "skills/skills.h"

// Types control commands as a fully granted staff character and reads back what a line leaves in
// the shared per-slot arrays and what the client is sent. SetUp saves srvParms and opens the slot;
// a test then seeds the arrays, calls Say with the line and inspects Output. The arrays matter
// because the later answer to the cursor takes its arguments from them. TearDown puts srvParms
// back, since the tests change it.
class ControlCommandTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        savedParms_ = srvParms;
        gm_ = Staff(0x01, 0, &gmChar_);
        GrantAll(gmChar_);
    }
    void TearDown() override {
        srvParms = savedParms_;
        GmTest::TearDown();
    }
    cSrvParms savedParms_;
    cCharacter* gmChar_ = nullptr;
    int32_t gm_ = -1;
};

TEST_F(ControlCommandTest, LinesStoreTheirArgumentsAndSendTheirCursor) {
    srvParms.DEFAULT_JAIL_TIME = 86400;
    const uint32_t s = static_cast<uint32_t>(gm_);
    struct Case {
        const char* line;
        int32_t cursor;  // -1: none
        const char* prompt;
        int32_t addmitemV, addxV, addyV, id1, id2, dye;  // -1: not checked
    };
    // Number bases differ by command: 'SQUELCH 60 stores decimal 60, while 'SETPRIV 1f stores 0x1F
    // and 'DYE 4 31 stores 0x31, which is 49. One argument to 'SETPRIV puts 3 in addid1 and the
    // value in addid2; two arguments fill both and use another cursor.
    const Case cases[] = {
        {"'JAIL 600", 126, "Select Character to jail. [Jailtime: 600 secs]", 600, -1, -1, -1, -1, -1},
        {"'JAIL", 126, "Select Character to jail. [Jailtime:Server default of 86400 secs]", 86400, -1, -1, -1, -1, -1},
        {"'SQUELCH", 223, "Select character to squelch.", -1, -1, -1, 0xFF, -1, -1},
        {"'SQUELCH 60", 223, "Select character to squelch.", -1, -1, -1, 60, -1, -1},
        {"'MUTE 254", 223, "Select character to squelch.", -1, -1, -1, 254, -1, -1},
        {"'SETMURDER 5", 240, "Select the person to set the murder count of: ", 5, -1, -1, -1, -1, -1},
        {"'SETMURDER", -1, nullptr, -1, -1, -1, -1, -1, -1},
        {"'INVUL", 179, "Select creature to make invulnerable.", -1, 1, -1, -1, -1, -1},
        {"'NOINVUL", 179, "Select creature to make mortal again.", -1, 0, -1, -1, -1, -1},
        {"'SETPRIV 8 2", 9, "Select char to edit priv.", -1, -1, -1, 8, 2, -1},
        {"'SETPRIV 1f", 89, "Select object to edit priv.", -1, -1, -1, 3, 0x1F, -1},
        {"'NODECAY", 89, "Select object to make permenant.", -1, -1, -1, 0, -1, -1},
        {"'DECAY", 89, "Select object to decay.", -1, -1, -1, 1, -1, -1},
        {"'DYE", 4, "Select item to dye.", -1, -1, -1, 255, 255, 1},
        {"'DYE 4 31", 4, "Select item to dye.", -1, -1, -1, 4, 0x31, 1},
        {"'SET ALLSKILLS 500", 36, "Select character to modify.", -1, 123, 500, -1, -1, -1},
        {"'SET nosuchword 5", -1, nullptr, -1, -1, -1, -1, -1, -1},
        {"'SET ALLSKILLS", -1, nullptr, -1, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A seed that no row expects, so a value left by the row before cannot pass as this
        // line's. addid1 and addid2 are not seeded; successive rows that check them expect
        // different numbers instead.
        addmitem[s] = -7;
        addx[s] = -7;
        addy[s] = -7;
        dyeall[s] = 0;
        Sent(gm_);
        Say(gm_, c.line);
        const SlotOutput out = Output(gm_);
        // A refused line must leave addx alone. The continue also keeps the row's null prompt out
        // of the string comparison below.
        if (c.cursor < 0) {
            EXPECT_TRUE(out.cursors.empty());
            EXPECT_EQ(addx[s], -7);
            continue;
        }
        ASSERT_EQ(out.cursors.size(), 1u);
        EXPECT_EQ(out.cursors[0], c.cursor);
        ASSERT_FALSE(out.messages.empty());
        EXPECT_EQ(out.messages.back(), c.prompt);
        if (c.addmitemV != -1) {
            EXPECT_EQ(addmitem[s], c.addmitemV);
        }
        if (c.addxV != -1) {
            EXPECT_EQ(addx[s], c.addxV);
        }
        if (c.addyV != -1) {
            EXPECT_EQ(addy[s], c.addyV);
        }
        if (c.id1 != -1) {
            EXPECT_EQ(addid1[s], c.id1);
        }
        if (c.id2 != -1) {
            EXPECT_EQ(addid2[s], c.id2);
        }
        if (c.dye != -1) {
            EXPECT_EQ(dyeall[s], c.dye);
        }
    }
}

// addid1 holds one byte and 0xFF in it stands for no limit, so 254 is the highest time; 300 would
// be cut to 300 - 256 = 44.
TEST_F(ControlCommandTest, SquelchTimeOutOfByteRangeIsRefused) {
    for (const char* line : {"'SQUELCH 300", "'SQUELCH 0", "'SQUELCH x"}) {
        SCOPED_TRACE(line);
        Sent(gm_);
        Say(gm_, line);
        const SlotOutput out = Output(gm_);
        EXPECT_TRUE(out.cursors.empty());
        ASSERT_FALSE(out.messages.empty());
        EXPECT_EQ(out.messages.back(), "Squelch time must be 1 to 254 seconds.");
    }
}

TEST_F(ControlCommandTest, SetTakesTheAosKeywordsOnlyInAosMode) {
    const uint32_t s = static_cast<uint32_t>(gm_);
    // Samples both sides of the 49 to 51 block that needs AOSMODE; 56 shows that a keyword after
    // it stays open.
    for (int32_t skill : {0, 49, 51, 56}) {
        const char* name = cSkills::GetSkillName(skill);
        ASSERT_NE(name, nullptr);
        for (int8_t aos : {0, 1}) {
            SCOPED_TRACE(std::string(name) + " aos " + std::to_string(aos));
            srvParms.AOSMODE = aos;
            addx[s] = -7;
            Sent(gm_);
            std::string lower(name);
            // The cast to unsigned char is needed because tolower is undefined for negative char
            // values.
            for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            Say(gm_, "'SET " + lower + " 77");
            const bool refused = aos == 0 && skill >= 49 && skill <= 51;
            EXPECT_EQ(Output(gm_).cursors.size(), refused ? 0u : 1u);
            EXPECT_EQ(addx[s], refused ? -7 : skill);
            if (!refused) {
            EXPECT_EQ(addy[s], 77);
        }
        }
    }
}

TEST_F(ControlCommandTest, DisconnectActsOnlyOnALiveSlot) {
    const int32_t victim = Staff(0, 7);
    // now counts the live connections, so an unchanged count proves that a bad slot number closed
    // nothing.
    const int32_t before = now;
    for (const char* line : {"'DISCONNECT 200", "'DISCONNECT x", "'DISCONNECT -1", "'DISCONNECT"}) {
        SCOPED_TRACE(line);
        Say(gm_, line);
        EXPECT_EQ(now, before);
    }
    Say(gm_, "'DISCONNECT " + std::to_string(victim));
    EXPECT_EQ(now, before - 1);
}
