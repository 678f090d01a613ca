// What staff ask of the world: their place, the players and staff online,
// the serials around them, and the who-list gumps.
#include <gtest/gtest.h>

#include <cstring>

#include "core/accounts.h"
#include "gm/gm_fixture.h"
#include "gm/infocmds.h"
#include "interact/wholists.h"
#include "world/titles.h"

// The tests speak a command line as a staff member and read back what that slot was sent. Output
// also empties the slot, so two commands in a row do not mix their messages.
class InfoTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        slot_ = Staff(0x01, 0, &gm_);
        Name(gm_, "Warden");
    }
    void TearDown() override {
        // region is shared by the whole program; a name left in entry 5 would turn up in other
        // tests.
        memset(region[5].name, 0, sizeof region[5].name);
        GmTest::TearDown();
    }
    static void Name(cCharacter* c, const char* name) {
        // Filling with zeros and copying one byte less than the size keeps the name terminated; a
        // longer one is cut.
        memset(c->name, 0, sizeof c->name);
        strncpy(c->name, name, sizeof c->name - 1);
    }
    static std::string SerialText(const cCharacter* c) {
        // Unsigned, so the top byte does not bring sign bits along. Serial 0x40010203 becomes [40
        // 1 2 3], without leading zeros.
        const uint32_t s = static_cast<uint32_t>(c->serial);
        char text[48];
        snprintf(text, sizeof text, "[%x %x %x %x]", s >> 24, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF);
        return text;
    }
    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

TEST_F(InfoTest, WhereInARegionAndOutside) {
    strcpy(region[5].name, "Greywater");
    gm_->region = 5;
    gm_->pos.z = -4;
    Say(slot_, "'WHERE");
    EXPECT_EQ(Output(slot_).messages, (std::vector<std::string>{"You are at: Greywater", "100 100 (-4)"}));
    // Region 6 has been given no name, which is what makes it an unknown area.
    gm_->region = 6;
    Say(slot_, "'WHERE");
    EXPECT_EQ(Output(slot_).messages, (std::vector<std::string>{"You are at: unknown area", "100 100 (-4)"}));
}

TEST_F(InfoTest, WhoAndGms) {
    Say(slot_, "'WHO");
    EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{"There are no other users connected."});

    cCharacter* pip = nullptr;
    cCharacter* cal = nullptr;
    Playing(100, 100, 2, &pip);
    Name(pip, "Pip");
    Open(true);  // connected, not playing: not listed
    Playing(100, 100, 2, &cal);
    Name(cal, "Cal");
    // Bit 0x80 puts Cal among the staff for GMS; WHO lists him either way.
    cal->priv = 0x80;
    Say(slot_, "'WHO");
    // Cal is number 2 although another connection was opened before his, so the numbers count
    // listed players rather than connections.
    EXPECT_EQ(Output(slot_).messages,
              (std::vector<std::string>{"Current Users in the World:", "0) Warden " + SerialText(gm_),
                                        "1) Pip " + SerialText(pip), "2) Cal " + SerialText(cal),
                                        "Total Users Online: 3\n", "End of userlist"}));

    // The first staff member gets the same bit beside 0x01. Pip has not been given it and stays
    // off the list.
    gm_->priv = 0x81;
    Say(slot_, "'GMS");
    EXPECT_EQ(Output(slot_).messages,
              (std::vector<std::string>{"Current GMs and Counselors in the world:", "Warden", "Cal",
                                        "Total Staff Online: 2\n", "End of stafflist"}));
}

TEST_F(InfoTest, ShowIdsNamesEveryoneInSightWithTheSerial) {
    titles = new cTitles();
    cCharacter* near = Npc();
    Name(near, "Goat");
    cCharacter* far = Npc();
    Name(far, "Ram");
    // Twenty-five tiles from the staff member, which puts this one out of sight.
    far->MoveTo(125, 100, 0, true);
    Output(slot_);
    Say(slot_, "'SHOWIDS");
    std::vector<std::string> names;
    for (const SentPacket& p : Output(slot_).packets) {
        serverstream::Speech s;
        if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr)) names.push_back(s.text);
    }
    // Cleaned up before the checks, because a failing ASSERT leaves the function at once and would
    // leave the global set.
    delete titles;
    titles = nullptr;
    // The goat and one other name; the loop makes sure that neither is the ram.
    ASSERT_EQ(names.size(), 2u);
    bool goat = false;
    for (const std::string& n : names) {
        EXPECT_EQ(n.find("Ram"), std::string::npos);
        if (n.find("Goat") != std::string::npos) {
            goat = true;
            EXPECT_NE(n.find(std::to_string(near->serial)), std::string::npos) << n;
        }
    }
    EXPECT_TRUE(goat);
}

TEST_F(InfoTest, WhoListFiltersAndPlayerList) {
    cAccounts accounts;
    accountManager = &accounts;
    gm_->MarkOnline();
    // Far from the staff member and never marked online, yet expected in WHOLIST, which therefore
    // depends on neither.
    cCharacter* bob = NewChar(300, 300);
    Name(bob, "Bob");
    bob->account = 7;
    cCharacter* ann = NewChar(300, 300);
    Name(ann, "ann");
    ann->account = 8;
    struct Case {
        const char* line;
        std::vector<int32_t> listed;
    } cases[] = {
        {"'WHOLIST", {gm_->serial, bob->serial, ann->serial}},
        {"'WHOLIST a", {ann->serial}},  // upper-cased: the first letter whatever its case
        {"'WHOLIST x 8", {ann->serial}},
        {"'WHOLIST x 7", {bob->serial}},
        {"'WHOLIST x y", {gm_->serial, bob->serial, ann->serial}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Say(slot_, c.line);
        EXPECT_EQ(CountSent(Output(slot_).packets, 0xB0), 1u);
        std::vector<int32_t> listed;
        for (int32_t i = 0; i < whoListCount[static_cast<uint32_t>(slot_)]; ++i) listed.push_back(WhoListSerial(slot_, i));
        EXPECT_EQ(listed, c.listed);
    }
    Say(slot_, "'PLAYERLIST b");
    EXPECT_EQ(CountSent(Output(slot_).packets, 0xB0), 1u);
    // Bob matches the letter b but is offline, and the one listed is the staff member: PLAYERLIST
    // goes by who is online and ignores the word.
    EXPECT_EQ(whoListCount[static_cast<uint32_t>(slot_)], 1);
    EXPECT_EQ(WhoListSerial(slot_, 0), gm_->serial);
    // accounts is a local variable, so the global pointer must be cleared before it goes.
    accountManager = nullptr;
}
