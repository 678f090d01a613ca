// The dye reply: hues for items by the any-hue switch, skins for characters
// only from staff, and nothing for an object no dye window was sent for.
#include "core/globalstate.h"
#include "gm_fixture.h"
#include "net/prompts.h"
#include "support/support.h"
#include "world/items.h"

// Drives dye replies through the packet dispatcher for two connections: one staff member with all
// command rights and one player with none. Each test opens a window with SendDyeWindow, dispatches
// a reply built by Dye, then checks the object's colour and the sounds sent back. A reply counts
// only while a window is open for that serial, so the window has to be sent first.
class DyeReplyTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        gm_ = Staff(0x01, 0, &gmChar_);
        GrantAll(gmChar_);
        player_ = Staff(0, 5);
    }
    static Bytes Dye(uint32_t serial, uint16_t hue) {
        Bytes b(9, 0);
        b[0] = 0x95;
        for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<uint8_t>(serial >> (24 - 8 * i));
        b[7] = static_cast<uint8_t>(hue >> 8);
        b[8] = static_cast<uint8_t>(hue);
        return b;
    }
    size_t Sounds(int32_t slot) {
        size_t n = 0;
        // Reading the slot's output also clears it, so one call covers what was sent since the
        // last read.
        for (const SentPacket& p : Sent(slot))
            if (p.id == 0x54) ++n;
        return n;
    }
    cCharacter* gmChar_ = nullptr;
    int32_t gm_ = -1;
    int32_t player_ = -1;
};

TEST_F(DyeReplyTest, ItemHueByTheAnyHueSwitch) {
    const uint32_t s = static_cast<uint32_t>(gm_);
    struct Case {
        uint16_t hue;
        uint8_t any;
        uint16_t expected;  // from COLOR 0x0123
    };
    // Switch off: 0, 1 and 1002 all become 1001. Switch on: 0, 1 and 1002 are taken as they are,
    // 0x8005 and 0x4005 leave the old 0x0123, yet 0x4631 is accepted.
    const Case cases[] = {
        {0, 0, 1001},       {0, 1, 0},          {1, 0, 1001},      {1, 1, 1},
        {1001, 0, 1001},    {1002, 0, 1001},    {1002, 1, 1002},   {0x4631, 1, 0x4631},
        {0x4631, 0, 1001},  {0x8005, 1, 0x0123}, {0x8005, 0, 1001}, {0x4005, 1, 0x0123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hue) + " any " + std::to_string(c.any));
        cWorldItem* item = GroundItem();
        item->SetColor(0x0123);
        SendDyeWindow(gm_, item->serial, 0x0FAB);
        // Set anew for each case because the reply switches it off again.
        dyeall[s] = c.any;
        // Throws away the window packet, so only the reply's output is counted.
        Sent(gm_);
        Dispatch(gm_, Dye(static_cast<uint32_t>(item->serial), c.hue));
        EXPECT_EQ(item->GetColor(), c.expected);
        // The sound is played once even where the hue is refused.
        EXPECT_EQ(Sounds(gm_), 1u);
        EXPECT_EQ(dyeall[s], 0);
        EXPECT_EQ(dyeSerial[s], -1);
    }
}

TEST_F(DyeReplyTest, CharacterSkinOnlyFromStaff) {
    struct Case {
        bool gm;
        uint16_t body;
        uint16_t hue;
        uint16_t expected;  // from SKIN 0x83EA
        size_t sounds;
    };
    // Bodies 400 and 403 get 0x8000 added (0x0005 gives 0x8005), 404 does not. Hue 0x4005 turns
    // into 0xF000 up to body 993 and stays as sent at 994. A result of 0x8000 leaves the skin
    // alone: 404 with 0x8000, or 400 with 0 plus the added bit, though the sound still plays.
    const Case cases[] = {
        {false, 400, 0x0005, 0x83EA, 0},  {true, 400, 0x0005, 0x8005, 1}, {true, 403, 0x0005, 0x8005, 1},
        {true, 404, 0x0005, 0x0005, 1},   {true, 400, 0x4005, 0xF000, 1}, {true, 993, 0x4005, 0xF000, 1},
        {true, 994, 0x4005, 0x4005, 1},   {true, 404, 0x8000, 0x83EA, 1}, {true, 400, 0x0000, 0x83EA, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.body) + " hue " + std::to_string(c.hue) + (c.gm ? " gm" : " player"));
        const int32_t dyer = c.gm ? gm_ : player_;
        cCharacter* target = Npc();
        target->SetBody(c.body);
        target->skin = 0x83EA;
        target->trueSkin = 0x83EA;
        // The player gets a window too, so his refusal comes from his rights and not from a
        // missing offer.
        SendDyeWindow(dyer, target->serial, 0x0FAB);
        Sent(dyer);
        Dispatch(dyer, Dye(static_cast<uint32_t>(target->serial), c.hue));
        EXPECT_EQ(target->skin, c.expected);
        EXPECT_EQ(target->trueSkin, c.expected);
        EXPECT_EQ(Sounds(dyer), c.sounds);
    }
}

TEST_F(DyeReplyTest, OnlyTheOfferedObjectOnceWithOneWarning) {
    cWorldItem* offered = GroundItem();
    cWorldItem* other = GroundItem();
    offered->SetColor(5);
    other->SetColor(5);
    LogCapture log;
    Dispatch(gm_, Dye(static_cast<uint32_t>(offered->serial), 20));  // nothing sent yet
    EXPECT_EQ(offered->GetColor(), 5);
    SendDyeWindow(gm_, offered->serial, 0x0FAB);
    Dispatch(gm_, Dye(static_cast<uint32_t>(other->serial), 20));
    EXPECT_EQ(other->GetColor(), 5);
    Dispatch(gm_, Dye(static_cast<uint32_t>(offered->serial), 20));
    EXPECT_EQ(offered->GetColor(), 20);
    // The accepted reply closed the window, so the same serial no longer works.
    Dispatch(gm_, Dye(static_cast<uint32_t>(offered->serial), 30));  // a second reply
    EXPECT_EQ(offered->GetColor(), 20);
    // Three replies were dropped in all, but just one warning is logged.
    EXPECT_EQ(log.Count('W'), 1);
}
