// Gold made in a backpack and the sounds of dropped gold and items, read
// back from what the clients around were sent.
#include <gtest/gtest.h>

#include <vector>

#include "map/tiledata.h"
#include "net/packets_fixture.h"
#include "server/bankgold.h"

namespace {

// Runs the gold and drop-sound functions in memory and judges them by the packets each connection
// was sent. SetUp lays blank tile data over the base fixture, and each test then places its
// characters with Player, makes the call and reads the packets with Sent or SentAll. Reading takes
// the packets away, so a later read holds only what was sent since.
class BankGoldTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        {
            ConsoleCapture quiet;
            tileData = new cTileData(dir_);  // no files: every tile starts blank
        }
        // Must follow the allocation above, since it writes into the new table: blank tiles carry
        // no flags, and the pile tests count on gold being stackable.
        tileData->tiles[kGoldId].flags = kTileStackable;
        InstallBankGoldHooks();
    }

    void TearDown() override {
        // Cleared as well as deleted, so nothing run later finds a pointer to freed tile data.
        delete tileData;
        tileData = nullptr;
        PacketsTest::TearDown();
    }

    // The sound ids of the 0x54 packets sent, checked to be at the position.
    static std::vector<uint16_t> Sounds(const std::vector<SentPacket>& sent, const cCharacter* at) {
        std::vector<uint16_t> out;
        for (const SentPacket& p : Only(sent, 0x54)) {
            ExpectClientLength(p);
            // The position is that of the character who made the sound, also in the copy a
            // neighbour receives.
            EXPECT_EQ(p.U16(6), at->pos.x);
            EXPECT_EQ(p.U16(8), at->pos.y);
            out.push_back(p.U16(2));
        }
        return out;
    }

    static std::vector<cWorldItem*> GoldIn(const cWorldItem* pack) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        // The cursor carries the walk from item to item; the bound of 100 keeps a walk that never
        // reaches null from hanging the test.
        for (int n = 0; n < 100; ++n) {
            cWorldItem* item = NextItemInContainer(pack->serial, cursor);
            if (item == nullptr) break;
            if (item->GetId() == kGoldId) out.push_back(item);
        }
        return out;
    }
};

TEST_F(BankGoldTest, GoldSoundByAmountHeardAround) {
    // One coin has its own sound, 2 to 5 share the next, and 6 or more the third, which zero and
    // negative amounts get too.
    struct Case {
        int32_t amount;
        uint16_t sound;
    } cases[] = {{1, 0x35}, {2, 0x36}, {3, 0x36}, {5, 0x36}, {6, 0x37}, {10, 0x37}, {0, 0x37}, {-4, 0x37}};
    cCharacter* dropper = nullptr;
    const int32_t slot = Player(100, 100, 2, &dropper);
    const int32_t near = Player(103, 100);
    const int32_t far = Player(400, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        GoldSound(slot, c.amount);
        auto sent = SentAll({slot, near, far});
        EXPECT_EQ(Sounds(sent[0], dropper), std::vector<uint16_t>{c.sound});
        EXPECT_EQ(Sounds(sent[1], dropper), std::vector<uint16_t>{c.sound});
        EXPECT_TRUE(Only(sent[2], 0x54).empty());
    }
}

TEST_F(BankGoldTest, DropSoundByGraphicThroughTheHook) {
    // The range edges are tried from both sides: 0x0F0F to 0x0F20 add 0x32, 0x0F21 to 0x0F30 add
    // 0x34, and 0x0F0E and 0x0F31 just outside give 0x42 alone.
    struct Case {
        uint16_t graphic;
        std::vector<uint16_t> sounds;
    } cases[] = {
        {kGoldId, {0x36, 0x42}},  // gold sounds like a few coins
        {0x0F0E, {0x42}},         {0x0F0F, {0x32, 0x42}}, {0x0F10, {0x32, 0x42}},
        {0x0F20, {0x32, 0x42}},   {0x0F21, {0x34, 0x42}}, {0x0F30, {0x34, 0x42}},
        {0x0F31, {0x42}},         {0x1F03, {0x42}},
    };
    ASSERT_EQ(worldHooks.itemDropSound, &ItemDropSound);
    cCharacter* dropper = nullptr;
    const int32_t slot = Player(100, 100, 2, &dropper);
    const int32_t near = Player(101, 101);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graphic);
        worldHooks.itemDropSound(slot, c.graphic);
        auto sent = SentAll({slot, near});
        EXPECT_EQ(Sounds(sent[0], dropper), c.sounds);
        EXPECT_EQ(Sounds(sent[1], dropper), c.sounds);
    }
}

TEST_F(BankGoldTest, AddGoldPilesAndResendsStatus) {
    cCharacter* ch = nullptr;
    const int32_t slot = Player(100, 100, 2, &ch);
    cWorldItem* pack = ch->CreateBackpack();
    ASSERT_NE(pack, nullptr);
    // Empties the queue of what placing the character and pack sent, so the status count below is
    // AddGold's own.
    Sent(slot);

    AddGold(slot, ch, 100);
    auto status = Only(Sent(slot), 0x11);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].U32(3), ch->serial);
    auto gold = GoldIn(pack);
    ASSERT_EQ(gold.size(), 1u);
    EXPECT_EQ(gold[0]->amount, 100);

    AddGold(slot, ch, 50);  // onto the pile
    EXPECT_EQ(Only(Sent(slot), 0x11).size(), 1u);
    gold = GoldIn(pack);
    ASSERT_EQ(gold.size(), 1u);
    EXPECT_EQ(gold[0]->amount, 150);
}

TEST_F(BankGoldTest, AddGoldBeyondAPileMakesMorePiles) {
    cCharacter* ch = nullptr;
    const int32_t slot = Player(100, 100, 2, &ch);
    cWorldItem* pack = ch->CreateBackpack();
    ASSERT_NE(pack, nullptr);
    Sent(slot);

    AddGold(slot, ch, 70000);
    EXPECT_EQ(Only(Sent(slot), 0x11).size(), 1u);
    // The number of piles is left open: each must keep within the limit and together they must
    // make 70000, with a single status for the whole sum.
    int64_t total = 0;
    for (cWorldItem* g : GoldIn(pack)) {
        EXPECT_LE(g->amount, kMaxStackAmount);
        total += g->amount;
    }
    EXPECT_EQ(total, 70000);

    AddGold(slot, ch, 0);  // nothing made, nothing sent
    AddGold(slot, nullptr, 10);
    EXPECT_TRUE(Only(Sent(slot), 0x11).empty());
}

}  // namespace
