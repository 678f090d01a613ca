// The buy, sell and secure-trade windows as the client reads them.
#include <gtest/gtest.h>

#include <string>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "gm/targeting.h"
#include "map/tiledata.h"
#include "net/packets_fixture.h"
#include "net/tradewindows.h"

namespace {

// Gives each test one connected player and a vendor on the neighbouring tile. The derived fixtures
// call this SetUp first, because they hang containers on buyer_ and vendor_, which are null until
// it has run.
class TradeWindowsTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        slot_ = Player(100, 100, 2, &buyer_);
        vendor_ = Npc(101, 100);
        snprintf(vendor_->name, sizeof vendor_->name, "%s", "Grocer");
    }
    // Makes a container and has the character wear it. The layer decides its part in trading: the
    // tests below use 21 for a player's backpack and 26, 27 and 28 for the vendor's stock, bought
    // goods and sell templates.
    static cWorldItem* Box(cCharacter* wearer, uint8_t layer) {
        cWorldItem* box = Wear(wearer, 0x0E75, layer);
        box->type = 1;
        return box;
    }
    // An item counts as inside a container once its container serial is set to that container's
    // serial. An amount of 0 is allowed and gives the buy tests a sold-out line.
    static cWorldItem* Into(const cWorldItem* container, uint16_t id, uint16_t amount, const char* name = "#") {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        snprintf(item->name, sizeof item->name, "%s", name);
        item->SetContSerial(container->serial);
        return item;
    }
    int32_t slot_ = -1;
    cCharacter* buyer_ = nullptr;
    cCharacter* vendor_ = nullptr;
};

TEST_F(TradeWindowsTest, BuyWindowLinesAndOffsets) {
    cWorldItem* stock = Box(vendor_, 26);
    cWorldItem* a = Into(stock, 0x09D0, 5, "apple");
    a->value = 3;
    a->SetColor(0x0021);
    // Amount 0 keeps this item out of both packets, so four items in the stock give three lines.
    Into(stock, 0x09D1, 0, "nothing left");
    cWorldItem* b = Into(stock, 0x09D2, 2, "pear");
    b->value = 7;
    cWorldItem* c = Into(stock, 0x09D3, 1, "plum");
    // 70000 does not fit in 16 bits, so a price cut to two bytes would show up here.
    c->value = 70000;
    ASSERT_TRUE(SendBuyWindow(slot_, vendor_, stock));
    const auto sent = Sent(slot_);
    ASSERT_EQ(sent.size(), 2u);
    const SentPacket& contents = sent[0];
    const SentPacket& prices = sent[1];
    ASSERT_EQ(contents.id, 0x3C);
    ASSERT_EQ(prices.id, 0x74);
    ExpectClientLength(contents);
    ExpectClientLength(prices);
    EXPECT_EQ(contents.U16(3), 3u);
    // Five bytes of header and three lines of 19 bytes make 62.
    ASSERT_EQ(contents.Size(), 5u + 3 * 19);
    const uint32_t serials[] = {static_cast<uint32_t>(a->serial), static_cast<uint32_t>(b->serial),
                                static_cast<uint32_t>(c->serial)};
    for (uint32_t i = 0; i < 3; ++i) {
        // Lines start at 5, 24 and 43. Within a line the serial is at 0, the id at 4, the amount
        // at 7, x at 9, y at 11, the container's serial at 13 and the colour at 17. Because x and
        // y repeat the line's start, they rise in list order and differ for each line.
        const size_t at = 5 + 19 * i;
        EXPECT_EQ(contents.U32(at), serials[i]);
        EXPECT_EQ(contents.U16(at + 9), at) << "x is the line's own offset";
        EXPECT_EQ(contents.U16(at + 11), at);
        EXPECT_EQ(contents.U32(at + 13), static_cast<uint32_t>(stock->serial));
    }
    EXPECT_EQ(contents.U16(5 + 4), 0x09D0);
    EXPECT_EQ(contents.U16(5 + 7), 5);
    EXPECT_EQ(contents.U16(5 + 17), 0x0021);

    EXPECT_EQ(prices.U32(3), static_cast<uint32_t>(stock->serial));
    EXPECT_EQ(prices.U8(7), 3);
    // A price line is a four-byte price, a length byte that counts the closing zero, and the text.
    // "apple" takes 5 + 6 = 11 bytes, so "pear" starts at 19, "plum" at 29, and the packet ends at
    // 39.
    size_t at = 8;
    const std::pair<uint32_t, std::string> lines[] = {{3, "apple"}, {7, "pear"}, {70000, "plum"}};
    for (const auto& [price, name] : lines) {
        EXPECT_EQ(prices.U32(at), price);
        EXPECT_EQ(prices.U8(at + 4), name.size() + 1);
        EXPECT_EQ(prices.Text(at + 5), name);
        at += 5 + name.size() + 1;
    }
    EXPECT_EQ(at, prices.Size());
    // Sending the window also records the vendor's serial under the player's slot.
    EXPECT_EQ(vendorWindow[static_cast<uint32_t>(slot_)].buyVendor, vendor_->serial);
}

TEST_F(TradeWindowsTest, BuyWindowOfNothingAndOfTooMuch) {
    cWorldItem* stock = Box(vendor_, 26);
    Into(stock, 0x09D0, 0);
    // With nothing but a sold-out item the call returns false and sends neither packet, so a
    // caller can still choose another answer.
    EXPECT_FALSE(SendBuyWindow(slot_, vendor_, stock));
    EXPECT_TRUE(Sent(slot_).empty());
    // 300 sellable items are cut to the first 255 lines in both packets. The contents packet has a
    // 16-bit count but must stop at the same line as the one-byte count of the price packet.
    for (int i = 0; i < 300; ++i) Into(stock, 0x09D0, 1, "x");
    ASSERT_TRUE(SendBuyWindow(slot_, vendor_, stock));
    const auto sent = Sent(slot_);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].U16(3), 255u) << "the counts are one byte";
    EXPECT_EQ(sent[0].Size(), 5u + 255 * 19);
    EXPECT_EQ(sent[1].U8(7), 255);

    SendEmptyBuyWindow(slot_, vendor_, stock);
    // Sent hands over only what has arrived since the last call for that slot: two packets here,
    // not four.
    const auto empty = Sent(slot_);
    ASSERT_EQ(empty.size(), 2u);
    // The placeholder is a single line, 5 + 19 = 24 bytes, with serial 0 and its own offset 5 as x
    // and y. It still names the stock as its container.
    EXPECT_EQ(empty[0].Size(), 24u);
    EXPECT_EQ(empty[0].U16(3), 1u);
    EXPECT_EQ(empty[0].U32(5), 0u);
    EXPECT_EQ(empty[0].U16(14), 5u);
    EXPECT_EQ(empty[0].U16(16), 5u);
    EXPECT_EQ(empty[0].U32(18), static_cast<uint32_t>(stock->serial));
    EXPECT_EQ(empty[1].U32(8), 0u);
    // The text has 24 characters and the length byte counts the closing zero as well.
    EXPECT_EQ(empty[1].U8(12), 25);
    EXPECT_EQ(empty[1].Text(13), "I'm out of regular wares");
}

TEST_F(TradeWindowsTest, OpenBuyWindowNeedsBothContainers) {
    cWorldItem* stock = Box(vendor_, 26);
    // A missing container ends the call without a word to the player. With both containers present
    // but empty the answer is also 0, but the vendor speaks and no gump opens.
    EXPECT_EQ(cTargets::OpenBuyWindow(slot_, vendor_), 0) << "no layer 27";
    EXPECT_TRUE(Sent(slot_).empty());
    cWorldItem* bought = Box(vendor_, 27);
    EXPECT_EQ(cTargets::OpenBuyWindow(slot_, vendor_), 0);
    auto sent = Sent(slot_);
    ASSERT_EQ(Only(sent, 0x1C).size(), 1u);
    EXPECT_EQ(Only(sent, 0x1C)[0].Text(44), "I have nothing to sell");
    EXPECT_TRUE(Only(sent, 0x24).empty());

    // Only bought goods: the stock shows its placeholder.
    Into(bought, 0x09D0, 2, "apple");
    EXPECT_EQ(cTargets::OpenBuyWindow(slot_, vendor_), 1);
    sent = Sent(slot_);
    std::string ids;
    for (const auto& p : sent) ids += std::to_string(p.id) + " ";
    // The ids are in decimal: 120 is 0x78, 60 is 0x3C, 116 is 0x74, 36 is 0x24 and 17 is 0x11.
    // Both lists must precede the gump, and each contents packet comes directly before its prices.
    EXPECT_EQ(ids, "120 60 116 60 116 36 17 ") << "drawn, bought list, placeholder, gump, status";
    EXPECT_EQ(Only(sent, 0x3C)[1].U32(18), static_cast<uint32_t>(stock->serial));
    EXPECT_EQ(Only(sent, 0x24)[0].U16(5), 0x0030);
}

// Adds what selling needs: a template container on the vendor with one longsword worth 40, and a
// backpack on the buyer. Items in the backpack are offered when they match a template, and the
// listed price follows the template's value.
class SellListTest : public TradeWindowsTest {
protected:
    void SetUp() override {
        TradeWindowsTest::SetUp();
        templates_ = Box(vendor_, 28);
        sword_ = Into(templates_, 0x0F5E, 1, "longsword");
        sword_->type = 0;
        sword_->value = 40;
        pack_ = Box(buyer_, 21);
    }
    // Emptying the slot after each request keeps one case's packets out of the next.
    std::vector<SentPacket> Sell() {
        SendSellList(slot_, vendor_);
        return Sent(slot_);
    }
    cWorldItem* templates_ = nullptr;
    cWorldItem* sword_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

TEST_F(SellListTest, ByNameAndFromSubpacks) {
    cWorldItem* carried = Into(pack_, 0x0F5E, 1, "LongSword");
    cWorldItem* renamed = Into(pack_, 0x0F5E, 1, "Slayer");
    cWorldItem* bag = Into(pack_, 0x0E76, 1, "bag");
    bag->type = 1;
    cWorldItem* inBag = Into(bag, 0x0F5E, 1, "longsword");
    cWorldItem* emptyBag = Into(pack_, 0x0E76, 1, "bag");
    emptyBag->type = 1;
    struct Case {
        int32_t byName;
        int32_t subpacks;
        std::vector<int32_t> offered;
    } cases[] = {
        {0, 0, {carried->serial, renamed->serial}},
        {0, 1, {carried->serial, renamed->serial, inBag->serial}},
        {1, 0, {carried->serial}},
        {1, 1, {carried->serial, inBag->serial}},
        {2, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.byName) + "/" + std::to_string(c.subpacks));
        srvParms.SELLBYNAME = c.byName;
        srvParms.SELLFROMSUBPACKS = c.subpacks;
        const auto sent = Sell();
        const auto lists = Only(sent, 0x9E);
        if (c.offered.empty()) {
            EXPECT_TRUE(lists.empty());
            ASSERT_EQ(Only(sent, 0x1C).size(), 1u);
            EXPECT_EQ(Only(sent, 0x1C)[0].Text(44), "Thou doth posses nothing of interest to me.");
            continue;
        }
        ASSERT_EQ(lists.size(), 1u);
        const SentPacket& p = lists[0];
        ExpectClientLength(p);
        EXPECT_EQ(p.U32(3), static_cast<uint32_t>(vendor_->serial));
        ASSERT_EQ(p.U16(7), c.offered.size());
        std::vector<int32_t> got;
        size_t at = 9;
        for (uint32_t i = 0; i < p.U16(7); ++i) {
            got.push_back(static_cast<int32_t>(p.U32(at)));
            EXPECT_EQ(p.U16(at + 4), 0x0F5E);
            EXPECT_EQ(p.U16(at + 10), 40u);
            const uint16_t n = p.U16(at + 12);
            EXPECT_EQ(p.Text(at + 14).size() + 1, n);
            // A line is 14 fixed bytes plus its name with the closing zero, so "longsword" gives
            // 14 + 10 = 24. The step uses the length sent in the line, since names may differ in
            // length.
            at += 14 + n;
        }
        EXPECT_EQ(at, p.Size());
        EXPECT_EQ(got, c.offered);
    }
    // An empty bag is compared like any item.
    srvParms.SELLBYNAME = 0;
    srvParms.SELLFROMSUBPACKS = 0;
    // Both bags now share an id with a template, yet only the empty one is listed. The sword in
    // the filled bag stays unseen because subpacks are off.
    Into(templates_, 0x0E76, 1, "bag")->type = 1;
    const auto lists = Only(Sell(), 0x9E);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].U16(7), 3u) << "two swords and the empty bag, not the filled one";
}

TEST_F(SellListTest, SixtyLinesAndTheByteStop) {
    srvParms.SELLBYNAME = 0;
    for (int i = 0; i < 61; ++i) Into(pack_, 0x0F5E, 1, "longsword");
    auto lists = Only(Sell(), 0x9E);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].U16(7), 60u) << "the 61st match is not listed";

    // Names are too short to fill 4000 bytes in 60 lines; a list already
    // near the mark takes the line that passes it and then stops.
    cSellList list;
    // A longsword line adds 24 bytes, taking the offset from 3990 to 4014. The mark is therefore
    // tested after a line is added, and a list can end slightly beyond 4000.
    list.offset = 3990;
    AddSellListItems(vendor_, sword_, pack_, list);
    EXPECT_EQ(list.lines, 1);
    EXPECT_TRUE(list.stopped);
    EXPECT_GT(list.offset, 4000u);
    // The list carries the stop from one call to the next, so a scan over several templates or
    // bags ends as a whole.
    AddSellListItems(vendor_, sword_, pack_, list);
    EXPECT_EQ(list.lines, 1) << "the whole scan stopped";
}

// Adds a second connected player and gives each side a trade box. The boxes hold each other's
// serial in MoreB, which is how one half leads to the other.
class SecureTradeTest : public TradeWindowsTest {
protected:
    void SetUp() override {
        TradeWindowsTest::SetUp();
        other_ = Player(102, 100, 2, &partner_);
        mine_ = TradeBox(buyer_);
        theirs_ = TradeBox(partner_);
        mine_->SetMoreB(static_cast<uint32_t>(theirs_->serial));
        theirs_->SetMoreB(static_cast<uint32_t>(mine_->serial));
    }
    // Unlike Box, this sets no layer: the trade box is simply contained in its owner.
    static cWorldItem* TradeBox(cCharacter* owner) {
        cWorldItem* box = itemManager->NewItem(true);
        box->SetId(0x1E5E);
        box->type = 1;
        box->pos = cCoord(26, 0, 0, 0);
        box->SetContSerial(owner->serial);
        return box;
    }
    int32_t other_ = -1;
    cCharacter* partner_ = nullptr;
    cWorldItem* mine_ = nullptr;
    cWorldItem* theirs_ = nullptr;
};

TEST_F(SecureTradeTest, StatusGoesToBothOwnSideFirst) {
    // Only the buyer's box is marked, which makes the two views differ: the buyer reads 1 then 0,
    // the partner 0 then 1.
    mine_->morez = 1;
    SendTradeStatus(mine_, theirs_);
    const auto a = Only(Sent(slot_), 0x6F);
    const auto b = Only(Sent(other_), 0x6F);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ExpectClientLength(a[0]);
    EXPECT_EQ(a[0].Size(), 17u);
    EXPECT_EQ(a[0].U8(3), 2);
    EXPECT_EQ(a[0].U32(4), static_cast<uint32_t>(mine_->serial));
    EXPECT_EQ(a[0].U32(8), 1u);
    EXPECT_EQ(a[0].U32(12), 0u);
    EXPECT_EQ(b[0].U32(4), static_cast<uint32_t>(theirs_->serial));
    EXPECT_EQ(b[0].U32(8), 0u);
    EXPECT_EQ(b[0].U32(12), 1u);
    // A side without a connection: nobody is told.
    partner_->npc = 1;
    SendTradeStatus(mine_, theirs_);
    EXPECT_TRUE(Only(Sent(slot_), 0x6F).empty());
}

TEST_F(SecureTradeTest, CancelReturnsTheGoodsAndEndsBothHalves) {
    // Both players need a backpack on layer 21, because goods go back to the owner of the box they
    // lie in.
    cWorldItem* packA = Box(buyer_, 21);
    cWorldItem* packB = Box(partner_, 21);
    cWorldItem* offered = Into(mine_, 0x0F0E, 1);
    cWorldItem* lamp = Into(theirs_, 0x0A22, 1);
    lamp->glow = 1;
    cWorldItem* coins = Into(theirs_, 0x0EED, 20);
    CancelTrade(mine_->serial);
    EXPECT_EQ(offered->contSerial, packA->serial);
    EXPECT_EQ(lamp->contSerial, packB->serial);
    EXPECT_EQ(coins->contSerial, packB->serial);
    // The landing spot is checked as a range, 50 to 130 on both axes, because no exact place is
    // promised.
    for (const cWorldItem* item : {offered, lamp, coins}) {
        EXPECT_GE(item->pos.x, 50);
        EXPECT_LE(item->pos.x, 130);
        EXPECT_GE(item->pos.y, 50);
        EXPECT_LE(item->pos.y, 130);
        EXPECT_EQ(item->pos.z, 9);
    }
    // The boxes are marked as deleted and can still be read here, so the cancel does not free them
    // at once.
    EXPECT_NE(mine_->deleted, 0);
    EXPECT_NE(theirs_->deleted, 0);
    const auto a = Only(Sent(slot_), 0x6F);
    const auto b = Only(Sent(other_), 0x6F);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Byte 3 is the action: 1 closes the window, where the status packet above carries 2. Each
    // player is given the serial of his own box.
    EXPECT_EQ(a[0].U8(3), 1);
    EXPECT_EQ(a[0].U32(4), static_cast<uint32_t>(mine_->serial));
    EXPECT_EQ(b[0].U32(4), static_cast<uint32_t>(theirs_->serial));
    for (size_t i = 8; i < 17; ++i) EXPECT_EQ(a[0].U8(i), 0);
}

TEST_F(SecureTradeTest, CancelWithoutABackpackChangesNothing) {
    // Only the buyer has a backpack. The partner's missing one must be noticed before anything is
    // moved, deleted or sent, or the trade would be left half undone.
    Box(buyer_, 21);
    cWorldItem* lamp = Into(theirs_, 0x0A22, 1);
    CancelTrade(mine_->serial);
    EXPECT_EQ(lamp->contSerial, theirs_->serial);
    EXPECT_EQ(mine_->deleted, 0);
    EXPECT_TRUE(Only(Sent(slot_), 0x6F).empty());
}

}  // namespace
