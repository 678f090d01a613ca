// Staff looks: body and skin with their limits, effects, ALLMOVE, house
// icons, the view depth, and the menus staff open for themselves.
#include <gtest/gtest.h>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/gm_fixture.h"
#include "gm/lookcmds.h"
#include "map/multi.h"

// Feeds typed staff commands to one game master's slot and checks both the character's fields and
// the packets that come back. Say runs a line and Output hands over what the slot has collected
// since the last call, so a test calls Output first when earlier setup may have queued packets.
// The tests share no state but the fixture's globals, and those that replace a global store or
// script put it back before they end.
class LookTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        slot_ = Staff(0x01, 0, &gm_);
    }
    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

// The two words are hex and join as high * 256 + low: "3 E1" gives 0x3E1, and both "0 190" and "1
// 90" give 0x190. A skin of 0x4021 is kept on body 0x0C8 but becomes 0xF000 on body 0x190,
// whichever of body or skin is set last. A line with one word missing changes nothing and redraws
// nothing.
TEST_F(LookTest, PolyAndSkin) {
    struct Case {
        const char* line;
        uint16_t body, skin;  // before
        uint16_t wantBody, wantTrueBody, wantSkin;
        bool redrawn;
    } cases[] = {
        {"'POLY 0 190", 0x0C8, 0x0000, 0x190, 0x190, 0x0000, true},
        // 994 is past the bodies: nothing changes, yet the client is redrawn.
        {"'POLY 3 E2", 0x0C8, 0x0000, 0x0C8, 0x0C8, 0x0000, true},
        {"'POLY 3 E1", 0x0C8, 0x0000, 0x3E1, 0x3E1, 0x0000, true},
        // A human body with a hue of the 0x4000 kind takes the plain skin.
        {"'POLY 1 90", 0x0C8, 0x4021, 0x190, 0x190, 0xF000, true},
        {"'POLY 0 C8", 0x190, 0x4021, 0x0C8, 0x0C8, 0x4021, true},
        {"'POLY 1", 0x0C8, 0x0000, 0x0C8, 0x0C8, 0x0000, false},
        {"'SKIN 80 00", 0x190, 0x0123, 0x190, 0x190, 0x0123, false},
        {"'SKIN 40 21", 0x190, 0x0123, 0x190, 0x190, 0xF000, true},
        {"'SKIN 40 21", 0x0C8, 0x0123, 0x0C8, 0x0C8, 0x4021, true},
        {"'SKIN 3 EA", 0x190, 0x0123, 0x190, 0x190, 0x03EA, true},
        {"'SKIN 3", 0x190, 0x0123, 0x190, 0x190, 0x0123, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The same character serves every case, so body, skin and their true values are all set
        // again; otherwise one case's result would leak into the next.
        gm_->SetBody(c.body);
        gm_->trueBody = c.body;
        gm_->skin = gm_->trueSkin = c.skin;
        // Discards anything still queued, so the 0x20 count below belongs to this command alone.
        Output(slot_);
        Say(slot_, c.line);
        const SlotOutput out = Output(slot_);
        EXPECT_EQ(gm_->GetBody(), c.wantBody);
        EXPECT_EQ(gm_->trueBody, c.wantTrueBody);
        EXPECT_EQ(gm_->skin, c.wantSkin);
        EXPECT_EQ(gm_->trueSkin, c.wantSkin);
        EXPECT_EQ(CountSent(out.packets, 0x20), c.redrawn ? 1u : 0u);
    }
}

TEST_F(LookTest, ActionSoundAndMusic) {
    Say(slot_, "'ACTION 11");
    SlotOutput out = Output(slot_);
    ASSERT_EQ(CountSent(out.packets, 0x6E), 1u);
    for (const SentPacket& p : out.packets)
        if (p.id == 0x6E) {
            EXPECT_EQ(p.U16(5), 0x11);
        }

    Say(slot_, "'SFX 2 A");
    out = Output(slot_);
    ASSERT_EQ(CountSent(out.packets, 0x54), 1u);
    for (const SentPacket& p : out.packets)
        if (p.id == 0x54) {
            // The words 2 and A are the high and low byte: 2 * 256 + 10 = 0x020A.
            EXPECT_EQ(p.U16(2), 0x020A);
            EXPECT_EQ(p.U16(6), 100);
        }

    Say(slot_, "'MIDI 0 12");
    out = Output(slot_);
    ASSERT_EQ(CountSent(out.packets, 0x6D), 1u);
    for (const SentPacket& p : out.packets)
        if (p.id == 0x6D) {
            // Unlike the action and sound numbers, 12 is read here as decimal; as hex it would
            // arrive as 18.
            EXPECT_EQ(p.U16(1), 12);
        }

    for (const char* l : {"'ACTION", "'SFX 2", "'MIDI 1"}) {
        Say(slot_, l);
        EXPECT_TRUE(Output(slot_).packets.empty()) << l;
    }
}

TEST_F(LookTest, AllMoveAndHouseIcons) {
    // Bit 0x10 is set beforehand to show that the commands change just their own bit: 0x01 for
    // ALLMOVE, giving 0x11, and 0x04 for the icons, giving 0x14.
    gm_->priv2 = 0x10;
    Say(slot_, "'ALLMOVEON");
    EXPECT_EQ(gm_->priv2, 0x11);
    EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{"ALLMOVE enabled."});
    Say(slot_, "'ALLMOVEOFF");
    EXPECT_EQ(gm_->priv2, 0x10);
    EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{"ALLMOVE disabled."});

    {
        // Swallows what the store prints while it loads from a directory without multi data; the
        // braces end the capture before the commands run.
        ConsoleCapture quiet;
        multiStore = new cMulti(dir_ + "/nomulti/");
    }
    multiStore->multis[0x64].house = 1;
    cWorldItem* house = GroundItem();
    // Id 0x4064 is 0x4000 + 0x64, which ties this item to the entry marked as a house above. The
    // rock has no such id and must stay on screen.
    house->SetId(0x4064);
    cWorldItem* rock = GroundItem();
    Say(slot_, "'SHOWHS");
    SlotOutput out = Output(slot_);
    EXPECT_EQ(gm_->priv2, 0x14);
    EXPECT_EQ(out.messages, std::vector<std::string>{"House icons visible. (Houses invisible)"});
    std::vector<uint32_t> removed;
    for (const SentPacket& p : out.packets)
        if (p.id == 0x1D) removed.push_back(p.U32(1));
    EXPECT_EQ(removed, std::vector<uint32_t>{static_cast<uint32_t>(house->serial)});
    EXPECT_NE(static_cast<uint32_t>(rock->serial), static_cast<uint32_t>(house->serial));
    EXPECT_EQ(CountSent(out.packets, 0x20), 1u);

    Say(slot_, "'HIDEHS");
    out = Output(slot_);
    EXPECT_EQ(gm_->priv2, 0x10);
    EXPECT_EQ(out.messages, std::vector<std::string>{"House icons hidden. (Houses visible)"});
    // The store is a global owned by this test, so it is freed and nulled to keep later tests from
    // following a dead pointer.
    delete multiStore;
    multiStore = nullptr;
}

TEST_F(LookTest, ViewDepthRedrawsTheOthersInSight) {
    cCharacter* near = Npc();
    cCharacter* far = Npc();
    far->MoveTo(130, 100, 0, true);  // same cells, beyond sight
    // Creating and moving the two characters may have queued draws of its own; they must not be
    // counted as the command's.
    Output(slot_);
    Say(slot_, "'VIEWDEPTH 3");
    SlotOutput out = Output(slot_);
    EXPECT_EQ(gm_->viewDepth, 3);
    std::vector<uint32_t> drawn;
    for (const SentPacket& p : out.packets)
        if (p.id == 0x78) drawn.push_back(p.U32(3));
    EXPECT_EQ(drawn, std::vector<uint32_t>{static_cast<uint32_t>(near->serial)});

    Say(slot_, "'VIEWDEPTH");
    out = Output(slot_);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Syntax: viewdepth <num>"});
    // The line without a number is answered with the syntax text and keeps the earlier depth of 3.
    EXPECT_EQ(gm_->viewDepth, 3);
}

TEST_F(LookTest, GumpMenuAndGumpOpen) {
    ASSERT_TRUE(WriteFileText("gumps.scp", "SECTION GUMPMENU 3\n{\npage 0\nbutton 1 2 3 4 1 0 9\n}\n"
                                           "SECTION GUMPTEXT 3\n{\nHello\n}\n"));
    // The slot owns its script, so the old one is deleted before the pointer is replaced.
    delete scriptSlots[SLOT_GUMPS];
    scriptSlots[SLOT_GUMPS] = new cScript("gumps.scp", 0);
    Say(slot_, "'GUMPMENU 3");
    SlotOutput out = Output(slot_);
    ASSERT_EQ(CountSent(out.packets, 0xB0), 1u);
    for (const SentPacket& p : out.packets)
        if (p.id == 0xB0) {
            const serverstream::WireGump g = serverstream::ReadGump(p);
            EXPECT_TRUE(g.ok);
            // The layout comes from section GUMPMENU 3 and the string from GUMPTEXT 3, so the
            // number picks both. Number 4 has no section and sends nothing.
            EXPECT_EQ(g.texts, std::vector<std::string>{"Hello"});
        }
    Say(slot_, "'GUMPMENU 4");
    EXPECT_TRUE(Output(slot_).packets.empty());
    ResetScriptManager();

    Say(slot_, "'GUMPOPEN 0 3C");
    out = Output(slot_);
    ASSERT_EQ(out.packets.size(), 1u);
    EXPECT_EQ(out.packets[0].id, 0x24);
    EXPECT_EQ(out.packets[0].U32(1), static_cast<uint32_t>(gm_->serial));
    EXPECT_EQ(out.packets[0].U16(5), 0x3C);
}
