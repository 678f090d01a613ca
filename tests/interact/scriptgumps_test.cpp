// Script gumps from gumps.scp as the client receives them, the decay line
// of a house sign's gump, and the container gump packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "interact/cGumps.h"
#include "interact/interact_fixture.h"
#include "interact/scriptgumps.h"

namespace {

using Lines = std::vector<std::string>;
using serverstream::ReadGump;
using serverstream::WireGump;

// Menu and text sections are paired by number. Number 4 has a menu without texts, 5 has texts
// without a menu, and 8 has a text section with no lines, so the missing and the empty case can be
// told apart. Section 2 writes the decay line in lower case and with a trailing space, to show
// that neither variant is replaced.
const char kGumps[] =
    "SECTION GUMPMENU 1\n{\ntype 5\npage 0\nbutton 10 10 2130 2129 1 0 10003\n}\n"
    "SECTION GUMPTEXT 1\n{\nHouse\nDecay Status :\n}\n"
    "SECTION GUMPMENU 2\n{\ntype 261\npage 0\n}\n"
    "SECTION GUMPTEXT 2\n{\nTwo\ndecay status :\nDecay Status : \n}\n"
    "SECTION GUMPMENU 3\n{\npage 0\ntext 0 0 0 0\n}\n"
    "SECTION GUMPTEXT 3\n{\nDecay Status :\nDecay Status : \n}\n"
    "SECTION GUMPMENU 4\n{\npage 0\n}\n"
    "SECTION GUMPTEXT 5\n{\nFive\n}\n"
    "SECTION GUMPMENU 8\n{\ntype 8\npage 0\n}\n"
    "SECTION GUMPTEXT 8\n{\n}\n";

// Builds a gump answer: serial, type and button, then the switch count and the switches, and last
// a zero for the number of typed texts. The count comes from the vector, so Reply(1, 6, 1, {1109})
// carries a count of 1 followed by 1109.
Bytes Reply(uint32_t serial, uint32_t type, uint32_t button, const std::vector<uint32_t>& switches = {}) {
    Bytes body = Concat({Be32(serial), Be32(type), Be32(button), Be32(static_cast<uint32_t>(switches.size()))});
    for (uint32_t s : switches) body = Concat({body, Be32(s)});
    return Variable(0xB1, Concat({body, Be32(0)}));
}

class ScriptGumpTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        // The setting is global, so a value changed by a test would leak into later ones; TearDown
        // puts this copy back.
        savedDecay_ = srvParms.HOUSEDECAY_SECS;
        WriteScript(SLOT_GUMPS, "gumps.scp", kGumps);
        slot_ = Playing(100, 100, 2, &user_);
    }
    void TearDown() override {
        srvParms.HOUSEDECAY_SECS = savedDecay_;
        InteractTest::TearDown();
    }
    // Takes the slot's sent packets and decodes the 0xB0 ones, so a second call reports just what
    // was sent in between.
    std::vector<WireGump> Gumps() {
        std::vector<WireGump> out;
        for (const auto& p : OfId(Sent(slot_), 0xB0)) out.push_back(ReadGump(p));
        return out;
    }
    // The one gump sent for `number`.
    WireGump Show(int32_t number, cWorldItem* item = nullptr) {
        // Earlier packets are thrown away first, or a gump left from a previous step would spoil
        // the count of one.
        Sent(slot_);
        SendScriptGump(slot_, number, item);
        const auto gumps = Gumps();
        EXPECT_EQ(gumps.size(), 1u) << number;
        // The ASSERT macros cannot be used in a function that returns a value, so the count is
        // merely expected, and an empty list must be caught before gumps[0] is read.
        return gumps.empty() ? WireGump{} : gumps[0];
    }
    // A house sign for a house unused for so many seconds.
    cWorldItem* Sign(int32_t unused) {
        cWorldItem* house = Ground(110, 110, 0x4064);
        house->timeUnused = unused;
        cWorldItem* sign = Ground(101, 100, 0x0BD2);
        // The sign is tied to its house by this stored serial, not by position: the house stands
        // at 110,110 and the sign at 101,100.
        sign->SetMore(static_cast<uint32_t>(house->serial));
        return sign;
    }

    int32_t savedDecay_ = 0;
    int32_t slot_ = -1;
    cCharacter* user_ = nullptr;
};

// Type 261 is 0x105, so its low byte gives 5. Gump 3 has no type line and goes out as 18. No item
// is passed here, which is why the decay line of gump 1 reads -1 %.
TEST_F(ScriptGumpTest, TheTypeLineSetsTheTypeAndIsNotSent) {
    const struct {
        int32_t number;
        uint32_t type;
        Lines commands;
        Lines texts;
    } cases[] = {
        {1, 5, {"page 0", "button 10 10 2130 2129 1 0 10003"}, {"House", "Decay Status : -1 %"}},
        {2, 5, {"page 0"}, {"Two", "decay status :", "Decay Status : "}},  // 261: its low 8 bits; only the exact line
        {3, 18, {"page 0", "text 0 0 0 0"}, {"Decay Status :", "Decay Status : "}},  // no type line: kept
    };
    for (const auto& c : cases) {
        const WireGump g = Show(c.number);
        ASSERT_TRUE(g.ok) << c.number;
        EXPECT_EQ(g.serial, 1u) << c.number;
        EXPECT_EQ(g.type, c.type) << c.number;
        EXPECT_EQ(g.x, 0u);
        EXPECT_EQ(g.y, 0u);
        EXPECT_EQ(g.Commands(), c.commands) << c.number;
        EXPECT_EQ(g.texts, c.texts) << c.number;
    }
}

// The percentage is the unused time over the decay setting: 302400 of 604800 seconds gives 50, and
// three times the setting gives 300, with no cap at 100. A setting of 0, a null item and a sign
// without its house give -1.
TEST_F(ScriptGumpTest, TheDecayLineShowsTheHouseSignsHouse) {
    struct Case {
        const char* what;
        int32_t decaySecs;
        int32_t unused;  // -1: no item at all; -2: a sign whose house is gone
        std::string text;
    } cases[] = {
        {"half decayed", 604800, 302400, "Decay Status : 50 %"},
        {"just built", 604800, 0, "Decay Status : 0 %"},
        {"past its time", 604800, 604800 * 3, "Decay Status : 300 %"},
        {"decay setting 0", 0, 302400, "Decay Status : -1 %"},
        {"no item", 604800, -1, "Decay Status : -1 %"},
        {"no house", 604800, -2, "Decay Status : -1 %"},
    };
    for (const Case& c : cases) {
        srvParms.HOUSEDECAY_SECS = c.decaySecs;
        cWorldItem* sign = c.unused == -1 ? nullptr : Sign(c.unused < 0 ? 0 : c.unused);
        // The sign is first made with a real house and then turned to a serial that no item has,
        // so it is the lookup of the house that fails.
        if (c.unused == -2) sign->SetMore(0x40FFFFF0);
        const WireGump g = Show(1, sign);
        ASSERT_TRUE(g.ok) << c.what;
        ASSERT_EQ(g.texts.size(), 2u) << c.what;
        EXPECT_EQ(g.texts[1], c.text) << c.what;
    }
}

TEST_F(ScriptGumpTest, AMissingSectionSendsNothing) {
    // Number 4 lacks its texts, 5 its menu and 99 both; half a gump is not sent either.
    for (int32_t number : {4, 5, 99}) {
        lines_.clear();
        SendScriptGump(slot_, number, nullptr);
        EXPECT_TRUE(Gumps().empty()) << number;
        EXPECT_TRUE(lines_.empty()) << number << ": nothing logged either";
    }
    // A connection without a character.
    const int32_t loggingIn = Open(true);
    // Unlike a missing section, this case leaves a line in the log, with -1 as the character
    // index.
    SendScriptGump(loggingIn, 1, nullptr);
    EXPECT_TRUE(OfId(Sent(loggingIn), 0xB0).empty());
    EXPECT_TRUE(Logged('C', "invalid char index <-1>"));
}

// The section exists but holds no lines. That differs from gump 4, whose text section is absent
// and which is not sent at all.
TEST_F(ScriptGumpTest, AnEmptyTextSectionSendsNoTexts) {
    const WireGump g = Show(8);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.type, 8u);
    EXPECT_TRUE(g.texts.empty());
}

TEST_F(ScriptGumpTest, TheContainerGumpIsSevenBytes) {
    // The two bytes travel as one 16-bit number at offset 5, high byte first: 0x01 and 0x3C become
    // 0x013C.
    SendContainerGump(slot_, user_->serial, 0x01, 0x3C);
    const auto sent = OfId(Sent(slot_), 0x24);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].Size(), 7u);
    EXPECT_EQ(sent[0].U32(1), static_cast<uint32_t>(user_->serial));
    EXPECT_EQ(sent[0].U16(5), 0x013C);
}

TEST_F(ScriptGumpTest, TheHouseSignOpensItsGumpAndItsButtonsChain) {
    srvParms.HOUSEDECAY_SECS = 604800;
    cWorldItem* sign = Sign(302400);
    sign->type = 203;
    // The gump number comes from morex, here section 1, while the stored house serial feeds the
    // decay line.
    sign->morex = 1;
    auto click = [&] {
        // The clicks follow each other at once, so the use delay is cleared to keep it from
        // deciding the result instead of the ownership.
        user_->useDelay.Clear();
        Dispatch(slot_, Concat({Bytes{0x06}, Be32(static_cast<uint32_t>(sign->serial))}));
        return Sent(slot_);
    };
    // Another's sign refuses.
    auto sent = click();
    EXPECT_TRUE(OfId(sent, 0xB0).empty());
    EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"You can not use that."});
    ASSERT_TRUE(sign->SetOwnSerial(user_->serial));
    sent = click();
    const auto gumps = OfId(sent, 0xB0);
    ASSERT_EQ(gumps.size(), 1u);
    const WireGump g = ReadGump(gumps[0]);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.type, 5u);
    EXPECT_EQ(g.texts, (Lines{"House", "Decay Status : 50 %"}));
    EXPECT_EQ(GetAddIdSerial(slot_), sign->serial);
    // Its button 10003 opens gump 3, of type 18.
    Dispatch(slot_, Reply(1, 5, 10003));
    const auto chained = Gumps();
    ASSERT_EQ(chained.size(), 1u);
    EXPECT_EQ(chained[0].type, 18u);
    EXPECT_EQ(chained[0].Commands(), (Lines{"page 0", "text 0 0 0 0"}));
}

// The shard's own gumps.scp: the house sign's, the secure camp's logout, the
// resurrection and the hair dye gumps come back to their handlers.
TEST_F(ScriptGumpTest, TheShippedGumpsReachTheirHandlers) {
    // The old script is freed before its pointer is overwritten with the one read from the source
    // tree.
    delete scriptSlots[SLOT_GUMPS];
    scriptSlots[SLOT_GUMPS] = new cScript((std::string(ORV_SOURCE_DIR) + "/data/gumps.scp").c_str(), 0);
    const struct {
        int32_t number;
        uint32_t type;
        std::vector<int32_t> offered;
    } cases[] = {{4, 5, {0, 2, 3, 4, 5, 7, 8}}, {6, 8, {0, 1}}, {7, 3, {0, 1}}, {9, 6, {0, 1, 1102, 1109, 1205, 1312, 1424, 1504, 1616, 2405}}};
    for (const auto& c : cases) {
        const WireGump g = Show(c.number);
        ASSERT_TRUE(g.ok) << c.number;
        EXPECT_EQ(g.type, c.type) << c.number;
        std::vector<int32_t> offered;
        for (const auto& command : g.Commands()) {
            int32_t id = 0;
            if (OfferedReplyId(command, &id)) offered.push_back(id);
            EXPECT_LE(command.size(), 49u);
        }
        // Sorted because the set of ids is under test, not the order of the buttons in the script.
        std::sort(offered.begin(), offered.end());
        EXPECT_EQ(offered, c.offered) << c.number;
        EXPECT_FALSE(g.texts.empty()) << c.number;
    }
    // Resurrection: button 1 brings the ghost back.
    user_->dead = 1;
    Show(7);
    // The answer names type 3, the type that gump 7 was found to carry in the loop above.
    Dispatch(slot_, Reply(1, 3, 1));
    EXPECT_EQ(user_->dead, 0);
    // Hair dye: the chosen hue goes onto the hair.
    cWorldItem* hair = Inside(user_->serial, 0x203B);
    hair->layer = 11;
    Show(9);
    // Button 1 confirms and the switch carries the hue; 1109 is one of the ids that gump 9 offers
    // in the table above.
    Dispatch(slot_, Reply(1, 6, 1, {1109}));
    EXPECT_EQ(hair->GetColor(), 1109);
}

}  // namespace
