// Buying from and selling to a shopkeeper through the client's 0x3B and
// 0x9F, and the restock of its stock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/SrvParms.h"
#include "interact/npc_fixture.h"
#include "net/tradewindows.h"
#include "server/Timing.h"
#include "server/checks.h"
#include "society/vendors.h"
#include "world/itemids.h"

namespace {

using Texts = std::vector<std::string>;

// Fixture with a grocer that wears boxes on layers 26, 27 and 28, and a player, me_, with a pack
// on layer 21. Buy and Sell build the client's packets and dispatch them on the player's
// connection, so a test goes through the server's own packet handling and then reads the outcome
// from items, gold and recorded output.
class VendorTest : public NpcSpeechTest {
protected:
    void SetUp() override {
        NpcSpeechTest::SetUp();
        UseServerRoutes();
        // srvParms is global, so it is copied before the limits below replace it. TearDown puts
        // the copy back, or the limits would leak into other tests.
        saved_ = srvParms;
        // Totals from 2000 up are drawn from the bank and smaller ones from the pack; the purchase
        // test checks 1999 and 2000, the two sides of this limit.
        srvParms.CHECKBANK = 2000;
        // The limit counts pieces over the whole packet, not lines: 2 + 3 + 1 in three lines makes
        // 6 and is refused.
        srvParms.SELLMAXITEM = 5;
        srvParms.TRADESYSTEM = 0;
        vendor_ = Human(102, 100, "Grocer");
        vendor_->shop = 1;
        stock_ = Box(vendor_, 26);
        bought_ = Box(vendor_, 27);
        buys_ = Box(vendor_, 28);
        pack_ = Box(me_, 21);
        // Twenty apples at 3 gold each. Later sums build on this, such as 20 * 3 = 60 for the
        // whole stock.
        apples_ = Into(stock_, 0x09D0, 20);
        apples_->value = 3;
        apples_->pileable = 1;
    }
    void TearDown() override {
        srvParms = saved_;
        NpcSpeechTest::TearDown();
    }

    // One line of the client's answer. The layer is only a claim, so a test can name one that the
    // item does not lie in.
    struct BuyLine {
        uint8_t layer;
        const cWorldItem* item;
        uint16_t amount;
    };
    // The buy window as the server shows it, then the client's answer.
    void Buy(const std::vector<BuyLine>& lines, bool windowShown = true) {
        // The server takes an answer only while buyVendor holds this vendor's serial. Passing
        // false leaves the field as it is, either to test a missing window or to rely on one that
        // SendBuyWindow has recorded.
        if (windowShown) vendorWindow[static_cast<uint32_t>(speaker_)].buyVendor = vendor_->serial;
        Bytes body = Be32(static_cast<uint32_t>(vendor_->serial));
        body.push_back(0);
        for (const BuyLine& l : lines) {
            body.push_back(l.layer);
            for (uint8_t b : Be32(static_cast<uint32_t>(l.item->serial))) body.push_back(b);
            // Amounts travel high byte first: 300 goes out as 0x01, 0x2C.
            body.push_back(static_cast<uint8_t>(l.amount >> 8));
            body.push_back(static_cast<uint8_t>(l.amount));
        }
        Dispatch(speaker_, Variable(0x3B, body));
    }
    struct SellLine {
        const cWorldItem* item;
        uint16_t amount;
    };
    // `count` is the line count the packet claims (-1: the lines given).
    void Sell(const std::vector<SellLine>& lines, int count = -1, bool windowShown = true) {
        if (windowShown) vendorWindow[static_cast<uint32_t>(speaker_)].sellVendor = vendor_->serial;
        Bytes body = Be32(static_cast<uint32_t>(vendor_->serial));
        // The claimed count is independent of the lines that follow, so a packet can claim 9 lines
        // and carry 1. Only one byte of it is filled in, which limits a claim to 255.
        const int n = count < 0 ? static_cast<int>(lines.size()) : count;
        body.push_back(0);
        body.push_back(static_cast<uint8_t>(n));
        for (const SellLine& l : lines) {
            for (uint8_t b : Be32(static_cast<uint32_t>(l.item->serial))) body.push_back(b);
            body.push_back(static_cast<uint8_t>(l.amount >> 8));
            body.push_back(static_cast<uint8_t>(l.amount));
        }
        Dispatch(speaker_, Variable(0x9F, body));
    }
    // Puts one pile of coins into the pack. The amount is cut to 16 bits, so a test can ask for at
    // most 65535.
    cWorldItem* PackGold(int32_t gold) {
        cWorldItem* coins = Into(pack_, kGoldId, static_cast<uint16_t>(gold));
        coins->pileable = 1;
        return coins;
    }
    // Collects the live items of a container into a list first, so callers can delete or move them
    // without disturbing the cursor of the search.
    static std::vector<cWorldItem*> In(const cWorldItem* container) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        // The bound ends the walk even if the cursor never runs out, so a broken container fails a
        // test instead of hanging it.
        for (int i = 0; i < 1000; ++i) {
            cWorldItem* item = NextItemInContainer(container->serial, cursor);
            if (item == nullptr) break;
            // An item marked as deleted can still turn up in the search and must not count as
            // content.
            if (item->deleted == 0) out.push_back(item);
        }
        return out;
    }
    // Adds up amounts rather than piles: a pile of 10 coins that pays 1 counts as 9.
    int32_t Carried(uint16_t id) const { return pack_->CountItems(id, -1, -1); }
    // True if the server sent a 0x3B that names this vendor. The serial starts at offset 3, behind
    // the packet id and the two length bytes.
    bool Closed(const Heard& h) const {
        for (const SentPacket& p : Only(h.packets, 0x3B))
            if (p.U32(3) == static_cast<uint32_t>(vendor_->serial)) return true;
        return false;
    }

    cSrvParms saved_;
    cCharacter* vendor_ = nullptr;
    // Layer 26: the goods for sale. A purchase lowers the amount here and hands over a copy; the
    // item itself stays for the restock.
    cWorldItem* stock_ = nullptr;
    // Layer 27: goods that players sold to the vendor. They are handed over themselves and are not
    // restocked.
    cWorldItem* bought_ = nullptr;
    // Layer 28: one sample for each kind the vendor buys; the sample's value is the price paid per
    // piece.
    cWorldItem* buys_ = nullptr;
    cWorldItem* pack_ = nullptr;
    cWorldItem* apples_ = nullptr;
};

// Each row is one purchase from a fresh purse. The total alone picks the source of the money, with
// no fallback: 2 * 1000 is refused with an empty bank although the pack holds 5000.
TEST_F(VendorTest, BuyersPayFromPackOrBankByTheTotalUnlessPrivileged) {
    struct Case {
        const char* name;
        int32_t unitPrice;
        uint16_t amount;
        int32_t pack, bank;
        // In these rows priv 0x01 marks a GM, and a gmRegion of 0 sets no limit. A GM of region 5
        // standing in region 7 pays like anyone else, so 5 * 100 = 500 fails against 400 coins.
        uint8_t priv, gmRegion, region;
        int32_t account;
        const char* line;
        int32_t packAfter, bankAfter;
        int32_t applesAfter;
    };
    const Case cases[] = {
        {"1999 from the pack", 1999, 1, 5000, 5000, 0, 0, 7, 9,
         "Grocer: Here you are, Speaker.  That will be 1999 gold coins.  I thank thee for thy business.", 3001,
         5000, 1},
        {"2000 from the bank", 1000, 2, 5000, 5000, 0, 0, 7, 9,
         "Grocer: Here you are, Speaker. 2000 gold coins will be deducted from your bank account.  I thank thee for "
         "thy business.",
         5000, 3000, 2},
        {"2000 with an empty bank", 1000, 2, 5000, 0, 0, 0, 7, 9,
         "Grocer: Alas, thou dost not possess sufficient gold for this purchase!", 5000, 0, 0},
        {"one coin", 1, 1, 10, 0, 0, 0, 7, 9,
         "Grocer: Here you are, Speaker.  That will be 1 gold coin.  I thank thee for thy business.", 9, 0, 1},
        {"an unrestricted GM", 1000, 5, 0, 0, 0x01, 0, 7, 9,
         "Grocer: Here you are, Speaker. Someone as special as thee will receive my wares for free of course.", 0, 0,
         5},
        {"account 0", 1000, 5, 0, 0, 0, 0, 7, 0,
         "Grocer: Here you are, Speaker. Someone as special as thee will receive my wares for free of course.", 0, 0,
         5},
        {"a GM of region 5 in region 7", 100, 5, 400, 0, 0x01, 5, 7, 9,
         "Grocer: Alas, thou dost not possess sufficient gold for this purchase!", 400, 0, 0},
        {"a price below 0", -50, 3, 0, 0, 0, 0, 7, 9,
         "Grocer: Here you are, Speaker.  That will be 0 gold coins.  I thank thee for thy business.", 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the coins and apples left by the previous row, since Carried is compared with
        // absolute amounts.
        for (cWorldItem* i : In(pack_)) itemManager->DeleteItem(i);
        cWorldItem* bank = FindCharBySerial(me_->serial)->FindBankBox(1);
        // The old bank box goes as well, so that the balance is exactly this row's and not added
        // to the last one.
        if (bank != nullptr) itemManager->DeleteItem(bank);
        if (c.pack > 0) PackGold(c.pack);
        bank = Bank(me_, c.bank);
        me_->priv = c.priv;
        me_->gmRegion = c.gmRegion;
        me_->region = c.region;
        me_->account = c.account;
        apples_->amount = 20;
        apples_->restock = 0;
        apples_->value = c.unitPrice;
        // Starts below 10 so that the check after the purchase can see the rank being raised; it
        // is expected in the refused rows too.
        apples_->rank = 4;
        // Drops what was sent so far, so that the next Output holds only the answer to this
        // purchase.
        Output();
        Buy({{26, apples_, c.amount}});
        const Heard h = Output();
        EXPECT_EQ(h.npc, Texts{c.line});
        EXPECT_EQ(Carried(kGoldId), c.packAfter);
        EXPECT_EQ(GoldIn(bank), c.bankAfter);
        EXPECT_EQ(Carried(0x09D0), c.applesAfter);
        EXPECT_EQ(apples_->amount, 20 - c.applesAfter);
        // restock counts the pieces sold, which is the amount RestockVendor can later bring back.
        EXPECT_EQ(apples_->restock, c.applesAfter);
        EXPECT_EQ(apples_->rank, 10) << "a priced item sells at full price for good";
        EXPECT_EQ(Closed(h), c.applesAfter > 0) << "a short purse leaves the window open";
    }
}

// Contrasts the two sources of goods: stock leaves an emptied item behind, while resold goods
// leave the vendor's box altogether.
TEST_F(VendorTest, WholeStocksAndResoldGoodsChangeHands) {
    PackGold(1000);
    // The whole stock: the vendor keeps the emptied item.
    Buy({{26, apples_, 20}});
    EXPECT_EQ(apples_->amount, 0);
    EXPECT_EQ(apples_->restock, 20);
    EXPECT_EQ(apples_->contSerial, stock_->serial);
    EXPECT_EQ(Carried(0x09D0), 20);

    // A resold pile goes over itself; a resold single-piece item in pieces.
    cWorldItem* pile = Into(bought_, 0x0F0E, 4);
    pile->pileable = 1;
    pile->value = 2;
    // Not marked pileable, so the amount of 3 has to become three separate items in the pack.
    cWorldItem* knives = Into(bought_, 0x0EC4, 3);
    knives->value = 5;
    Output();
    Buy({{27, pile, 4}, {27, knives, 3}});
    EXPECT_EQ(pile->contSerial, pack_->serial);
    EXPECT_EQ(pile->amount, 4);
    EXPECT_EQ(knives->contSerial, pack_->serial);
    // The original item becomes one of the three pieces and two more are made beside it.
    EXPECT_EQ(knives->amount, 1);
    int pieces = 0;
    for (const cWorldItem* i : In(pack_))
        if (i->GetId() == 0x0EC4) {
            EXPECT_EQ(i->amount, 1);
            ++pieces;
        }
    EXPECT_EQ(pieces, 3);
    EXPECT_TRUE(In(bought_).empty());
    // 20 apples at 3, 4 pieces at 2 and 3 knives at 5 cost 60 + 8 + 15 = 83, which leaves 917.
    EXPECT_EQ(Carried(kGoldId), 1000 - 60 - 8 - 15);
}

// Hair goes straight onto layer 11 instead of into the pack, and takes the place of what was worn
// there.
TEST_F(VendorTest, BoughtHairIsWornWithAHairColour) {
    PackGold(100);
    cWorldItem* old = Wear(me_, 0x203B, 11);
    cWorldItem* wig = Into(stock_, 0x203C, 3);
    wig->value = 10;
    // A colour that differs from the one expected on the worn hair, so the test notices if the
    // stock item's colour is simply kept.
    wig->SetColor(0x0021);
    Buy({{26, wig, 1}});
    EXPECT_EQ(old->deleted != 0 || FindItemBySerial(old->serial) == nullptr, true);
    cWorldItem* worn = me_->GetItemOnLayer(11);
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->GetId(), 0x203C);
    EXPECT_EQ(worn->GetColor(), 0x044E);
    EXPECT_EQ(worn->contSerial, me_->serial);
    EXPECT_EQ(Carried(0x203C), 0) << "the copy delivered is the one worn";
    EXPECT_EQ(wig->amount, 2);
}

// An answer without lines is still a completed purchase with a total of 0: the vendor speaks and
// the window closes.
TEST_F(VendorTest, AnEmptyBuyStillNamesItsTotal) {
    Buy({});
    const Heard h = Output();
    EXPECT_EQ(h.npc, Texts{"Grocer: Here you are, Speaker.  That will be 0 gold coins.  I thank thee for thy business."});
    EXPECT_TRUE(Closed(h));
}

TEST_F(VendorTest, ForgedBuyPacketsChangeNothing) {
    PackGold(5000);
    cWorldItem* resold = Into(bought_, 0x0F0E, 2);
    resold->value = 1;
    cWorldItem* dear = Into(stock_, 0x0F0F, 5);
    // Two of these cost 4294967294, which a signed 32-bit total would wrap to -2. The purchase
    // must be refused for lack of gold, not pass as a price below 0.
    dear->value = INT32_MAX;
    cWorldItem* mine = Into(pack_, 0x0F10, 1);
    mine->value = 1;
    struct Case {
        // Breaks one condition for its row; the loop first restores the vendor's place, life and
        // shop, so changes do not add up.
        const char* name;
        std::function<void()> arrange;
        std::vector<BuyLine> lines;
        bool windowShown;
        // Null means that the vendor must stay silent. In the row with two lines, 15 + 15 exceeds
        // the 20 in stock although each line alone would fit.
        const char* said;
    };
    const Case cases[] = {
        {"no window sent", [] {}, {{26, apples_, 1}}, false, nullptr},
        {"a far vendor", [this] { vendor_->pos.x = 119; }, {{26, apples_, 1}}, true, nullptr},
        {"a vendor on another plane", [this] { vendor_->pos.plane = 1; }, {{26, apples_, 1}}, true, nullptr},
        {"a dead vendor", [this] { vendor_->dead = 1; }, {{26, apples_, 1}}, true, nullptr},
        {"no shop", [this] { vendor_->shop = 0; }, {{26, apples_, 1}}, true, nullptr},
        {"amount 0", [] {}, {{26, apples_, 0}}, true, nullptr},
        {"one item in two lines", [] {}, {{26, apples_, 15}, {26, apples_, 15}}, true,
         "Grocer: Alas, I no longer have all those goods in stock. Let me know if there is something else thou "
         "wouldst buy."},
        {"an overflowing total", [] {}, {{26, dear, 2}}, true,
         "Grocer: Alas, thou dost not possess sufficient gold for this purchase!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vendor_->pos = cCoord(102, 100, 0, 0);
        vendor_->dead = 0;
        vendor_->shop = 1;
        c.arrange();
        Output();
        Buy(c.lines, c.windowShown);
        const Heard h = Output();
        EXPECT_EQ(h.npc, c.said ? Texts{c.said} : Texts{});
        EXPECT_EQ(apples_->amount, 20);
        EXPECT_EQ(dear->amount, 5);
        EXPECT_EQ(Carried(kGoldId), 5000);
        EXPECT_EQ(Carried(0x09D0), 0);
        // A refused answer may leave the window open, so it is closed by hand before the next row.
        vendorWindow[static_cast<uint32_t>(speaker_)].buyVendor = -1;
    }
    // A forged layer byte: the item's own container decides. Stock claimed
    // as resold stays with the vendor; resold goods claimed as stock leave.
    vendor_->pos = cCoord(102, 100, 0, 0);
    Buy({{27, apples_, 20}, {26, resold, 2}});
    EXPECT_EQ(apples_->contSerial, stock_->serial);
    EXPECT_EQ(apples_->amount, 0);
    EXPECT_EQ(resold->contSerial, pack_->serial);
    // An item of the buyer's own is no vendor's goods.
    Output();
    Buy({{26, mine, 1}});
    EXPECT_EQ(mine->contSerial, pack_->serial);
    EXPECT_EQ(Carried(0x0F10), 1);
}

// Here the server's own functions open the window and the list, and the answers are sent with
// windowShown false, so they depend on what was recorded then.
TEST_F(VendorTest, AReplyIsTakenOnlyForTheWindowTheServerSent) {
    PackGold(100);
    ASSERT_TRUE(SendBuyWindow(speaker_, vendor_, stock_));
    Buy({{26, apples_, 2}}, false);
    EXPECT_EQ(Carried(0x09D0), 2);
    // The sale closed the window: a replay buys nothing.
    Buy({{26, apples_, 2}}, false);
    EXPECT_EQ(Carried(0x09D0), 2);
    EXPECT_EQ(Carried(kGoldId), 94);
    // Exactly one warning: the replay is logged and the valid answer before it is not.
    EXPECT_EQ(Count('W', "packet 0x3b from slot"), 1);

    cWorldItem* buyApples = Into(buys_, 0x09D0);
    buyApples->value = 1;
    strcpy(buyApples->name, "apple");
    for (cWorldItem* i : In(pack_))
        if (i->GetId() == 0x09D0) strcpy(i->name, "apple");
    SendSellList(speaker_, vendor_);
    // The apples in the pack are a new item with their own serial, so they are looked up by id
    // instead of through apples_.
    cWorldItem* mine = nullptr;
    for (cWorldItem* i : In(pack_))
        if (i->GetId() == 0x09D0) mine = i;
    ASSERT_NE(mine, nullptr);
    Sell({{mine, 1}}, -1, false);
    EXPECT_EQ(Carried(0x09D0), 1);
    Sell({{mine, 1}}, -1, false);
    EXPECT_EQ(Carried(0x09D0), 1) << "one sale per list";
}

TEST_F(VendorTest, SalesGoIntoStockOrResoldGoodsAndPayOnce) {
    cWorldItem* buyApples = Into(buys_, 0x09D0);
    buyApples->value = 2;
    cWorldItem* buyFish = Into(buys_, 0x09CC);
    buyFish->value = 5;
    cWorldItem* myApples = Into(pack_, 0x09D0, 3);
    myApples->pileable = 1;
    cWorldItem* fish = Into(pack_, 0x09CC, 10);
    fish->pileable = 1;
    // The two lines add up to 3 + 4 = 7 pieces, which the fixture's limit of 5 would refuse.
    srvParms.SELLMAXITEM = 10;
    Sell({{myApples, 3}, {fish, 4}});
    const Heard h = Output();
    EXPECT_TRUE(Closed(h));
    EXPECT_EQ(apples_->amount, 23);
    // Buying from players drives restock below 0, which marks a surplus that the next restock
    // takes away again.
    EXPECT_EQ(apples_->restock, -3);
    EXPECT_EQ(FindItemBySerial(myApples->serial), nullptr) << "a stack sold whole is gone";
    // No fish in stock: 4 go into the resold goods, 6 come back in the pack.
    EXPECT_EQ(fish->contSerial, bought_->serial);
    // The original item goes to the vendor with the amount sold, and the remaining 10 - 4 = 6 stay
    // behind as another item.
    EXPECT_EQ(fish->amount, 4);
    EXPECT_EQ(Carried(0x09CC), 6);
    EXPECT_EQ(Carried(kGoldId), 3 * 2 + 4 * 5);
    EXPECT_EQ(vendorWindow[static_cast<uint32_t>(speaker_)].sellVendor, -1) << "one reply per list";
}

// The first five rows must leave items and gold untouched, since they share one set of piles. The
// last two do sell something and build on each other, so their order matters: gold goes to 2, then
// 4, and the first pile from 2 to 1 to 0.
TEST_F(VendorTest, RefusedSalesLeaveEverythingAsItWas) {
    cWorldItem* buyApples = Into(buys_, 0x09D0);
    buyApples->value = 2;
    cWorldItem* first = Into(pack_, 0x09D0, 2);
    first->pileable = 1;
    cWorldItem* second = Into(pack_, 0x09D0, 3);
    second->pileable = 1;
    // Two below the largest 16-bit amount. After one apple is sold the stock is 65534, so the pile
    // of 3 no longer fits but a single apple still does.
    apples_->amount = 65533;
    struct Case {
        const char* name;
        int32_t sellMax;
        // The lines are checked together before goods move: a valid first line stays unsold if the
        // second asks for 4 of 3, and two lines of 2 from the same pile of 3 count as 4.
        std::vector<SellLine> lines;
        int count;
        bool windowShown;
        const char* said;
        int32_t gold;
        uint16_t firstLeft;
    };
    const Case cases[] = {
        {"6 items with a limit of 5", 5, {{first, 2}, {second, 3}, {second, 1}}, -1, true,
         "Grocer: Sorry Speaker but i can buy only 5 items at time!", 0, 2},
        {"a second line too large", 6, {{first, 1}, {second, 4}}, -1, true,
         "Grocer: Cheating scum! Leave now, before I call the guards!", 0, 2},
        {"one item in two lines", 6, {{second, 2}, {second, 2}}, -1, true,
         "Grocer: Cheating scum! Leave now, before I call the guards!", 0, 2},
        {"amount 0", 6, {{first, 0}}, -1, true, nullptr, 0, 2},
        {"no list sent", 6, {{first, 1}}, -1, false, nullptr, 0, 2},
        {"a count past the length", 6, {{first, 1}}, 9, true, nullptr, 2, 1},
        {"a pile past a full stack", 6, {{second, 3}, {first, 1}}, -1, true, nullptr, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        srvParms.SELLMAXITEM = c.sellMax;
        // Clears the list a refused sale may have left, or the row without one would find it still
        // open.
        vendorWindow[static_cast<uint32_t>(speaker_)].sellVendor = -1;
        Output();
        Sell(c.lines, c.count, c.windowShown);
        const Heard h = Output();
        EXPECT_EQ(h.npc, c.said ? Texts{c.said} : Texts{});
        EXPECT_EQ(Carried(kGoldId), c.gold);
        const cWorldItem* f = FindItemBySerial(first->serial);
        // A pile that was sold out may no longer be found, which counts as 0 left.
        EXPECT_EQ(f != nullptr ? f->amount : 0, c.firstLeft);
        if (c.gold == 0) {
            EXPECT_EQ(second->amount, 3);
            EXPECT_EQ(apples_->amount, 65533);
        }
    }
    // The last two: one line read of nine claimed, then the second pile
    // would pass 65535 and stays unsold while the first one goes.
    EXPECT_EQ(second->amount, 3);
    EXPECT_EQ(apples_->amount, 65535);
}

// Only the samples in buys_ decide what is bought. Fish lying in stock do not make the vendor take
// the player's fish, and a skipped line does not stop the others.
TEST_F(VendorTest, ALineForWhatTheVendorDoesNotBuyIsSkipped) {
    cWorldItem* buyApples = Into(buys_, 0x09D0);
    buyApples->value = 2;
    cWorldItem* myApples = Into(pack_, 0x09D0, 3);
    myApples->pileable = 1;
    // Neither in the sell list: one kind it stocks anyway, one it has nowhere.
    cWorldItem* sword = Into(pack_, 0x13B9);
    cWorldItem* fishInStock = Into(stock_, 0x09CC, 5);
    fishInStock->pileable = 1;
    cWorldItem* fish = Into(pack_, 0x09CC, 4);
    fish->pileable = 1;
    srvParms.SELLMAXITEM = 10;
    Sell({{sword, 1}, {myApples, 2}, {fish, 4}});
    EXPECT_TRUE(Closed(Output()));
    EXPECT_EQ(sword->contSerial, pack_->serial) << "never handed over";
    EXPECT_EQ(fish->contSerial, pack_->serial);
    EXPECT_EQ(fish->amount, 4);
    EXPECT_EQ(fishInStock->amount, 5);
    EXPECT_TRUE(In(bought_).empty());
    EXPECT_EQ(myApples->amount, 1) << "the listed line is still bought";
    EXPECT_EQ(Carried(kGoldId), 2 * 2);
}

// Id and type have to agree in these rows, and some kinds compare one thing more: deeds MOREX,
// shields NAME2, metal armour the colour. Plain goods match although all three differ.
TEST_F(VendorTest, StockItemsMatchByIdTypeAndTheirKind) {
    struct Case {
        const char* name;
        uint16_t id;
        int32_t stockType, soldType;
        const char *stockName2, *soldName2;
        uint16_t stockColour, soldColour;
        int32_t stockMorex, soldMorex;
        bool match;
    };
    const Case cases[] = {
        {"plain goods", 0x09D0, 0, 0, "a", "b", 1, 2, 1, 2, true},
        {"another type", 0x09D0, 0, 1, "", "", 0, 0, 0, 0, false},
        {"deeds by MOREX", 0x14F0, 0, 0, "", "", 0, 0, 1, 2, false},
        {"the same deed", 0x14F0, 0, 0, "", "", 0, 0, 3, 3, true},
        {"shields by NAME2", 0x1B72, 0, 0, "order shield", "chaos shield", 0, 0, 0, 0, false},
        {"shields of one NAME2", 0x1B72, 0, 0, "a shield", "a shield", 0, 5, 0, 0, true},
        {"metal armour by colour", 0x1415, 0, 0, "", "", 0, 0x0455, 0, 0, false},
        {"metal armour of one colour", 0x1415, 0, 0, "", "", 0x0455, 0x0455, 0, 0, true},
    };
    // Without these two checks a changed id table could turn the shield and armour rows into plain
    // goods and hide the reason for a failure.
    ASSERT_TRUE(IsShieldId(0x1B72));
    ASSERT_TRUE(IsMetalArmourId(0x1415));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cWorldItem* a = Into(stock_, c.id);
        cWorldItem* b = Into(pack_, c.id);
        a->type = c.stockType;
        b->type = c.soldType;
        strcpy(a->name2, c.stockName2);
        strcpy(b->name2, c.soldName2);
        a->SetColor(c.stockColour);
        b->SetColor(c.soldColour);
        a->morex = c.stockMorex;
        b->morex = c.soldMorex;
        EXPECT_EQ(VendorItemsMatch(a, b), c.match);
    }
}

// A partial restock brings back restock / 2 + 1 in whole numbers: 3 gives 2 and leaves 1, 10 gives
// 6 and leaves 4, and 0 gives nothing. A surplus is removed at once in both modes. The amount
// stays within 0 and 65535, so 10 - 20 ends at 0 and 10 + 65535 at 65535.
TEST_F(VendorTest, RestockBringsBackHalfOrAll) {
    struct Case {
        int32_t restock;
        bool full;
        uint16_t amount;
        int32_t left;
    };
    const Case cases[] = {
        {1, false, 11, 0}, {2, false, 12, 0}, {3, false, 12, 1}, {10, false, 16, 4},
        {-3, false, 7, 0}, {0, false, 10, 0}, {10, true, 20, 0}, {-3, true, 7, 0},
        {-20, true, 0, 0}, {65535, true, 65535, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.restock << (c.full ? " full" : " partly"));
        apples_->amount = 10;
        apples_->restock = c.restock;
        RestockVendor(vendor_, c.full);
        EXPECT_EQ(apples_->amount, c.amount);
        EXPECT_EQ(apples_->restock, c.left);
    }
}

TEST_F(VendorTest, ThePassRestocksOnItsTimer) {
    InstallVendorEntries();
    srvParms.ENABLED = 0;
    srvParms.SAVEINTERVAL = 0;
    srvParms.AUTO_RELOAD_ACCTS = 0;
    srvParms.SHOPRESTOCK = 1;
    // Counted in minutes: the clock is moved by 5 * 60000 milliseconds below to reach the next
    // restock.
    shopRestockRate = 5;
    ResetPeriodicChecks();
    apples_->amount = 0;
    // The first pass adds 8 / 2 + 1 = 5 and leaves 3; the next adds 3 / 2 + 1 = 2, which makes 7.
    apples_->restock = 8;
    RunPeriodicChecks();
    EXPECT_EQ(apples_->amount, 5) << "the first pass restocks at once";
    // No time has passed since the first pass, so the timer must hold this one back.
    RunPeriodicChecks();
    EXPECT_EQ(apples_->amount, 5);
    AdvanceClock(5 * 60000);
    // servertime is a variable of its own that the server loop copies from the clock. That loop
    // does not run here, so both are moved by the same amount.
    servertime += 5 * 60000;
    RunPeriodicChecks();
    EXPECT_EQ(apples_->amount, 7);
    // The entries are global and not restored by TearDown; left in place, they would run the
    // vendor restock in later tests.
    passEntries = cPassEntries{};
    checkEntries = cCheckEntries{};
    ResetPeriodicChecks();
}

}  // namespace
