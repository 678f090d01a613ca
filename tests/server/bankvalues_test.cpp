// Bank boxes shown to a connection, and what items are worth.
#include <gtest/gtest.h>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "net/packets_fixture.h"
#include "server/bankgold.h"
#include "server/itemvalues.h"

namespace {

// Shows bank boxes to one connection, whose character Ana wears them on layer 29, and tells which
// opened from the 0x24 packets. The tests set USESPECIALBANK themselves before the first call, as
// the choice of box depends on it.
class BankBoxTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        slot_ = Player(100, 100, 2, &ch_);
        snprintf(ch_->name, sizeof ch_->name, "%s", "Ana");
    }
    // Both kinds of box share layer, type and morex; morey and morez tell them apart. With special
    // banks, morey 123 marks the gold box, while an items box has morey 0 and its region in morez.
    cWorldItem* OldBox(int32_t morey, int32_t morez) {
        cWorldItem* box = Wear(ch_, 0x09AB, 29);
        box->type = 1;
        box->morex = 1;
        box->morey = morey;
        box->morez = morez;
        box->SetOwnSerial(ch_->serial);
        return box;
    }
    // Takes the packets as it reads them, so each call lists just the boxes opened since the last
    // one.
    std::vector<uint32_t> Opened() {
        std::vector<uint32_t> out;
        for (const SentPacket& p : Only(Sent(slot_), 0x24)) out.push_back(p.U32(1));
        return out;
    }
    int32_t slot_ = -1;
    cCharacter* ch_ = nullptr;
};

TEST_F(BankBoxTest, OneBoxMadeAndRecordedForReach) {
    srvParms.USESPECIALBANK = 0;
    GetBankBox(slot_, ch_);
    cWorldItem* box = ch_->FindBankBox(1);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->name, "Ana's bank box.");
    EXPECT_EQ(box->layer, 29);
    EXPECT_EQ(box->ownSerial, ch_->serial);
    EXPECT_EQ(Opened(), std::vector<uint32_t>{static_cast<uint32_t>(box->serial)});
    // The record is kept by connection slot and holds the serial of the box last opened there.
    EXPECT_EQ(bankOpen[static_cast<uint32_t>(slot_)].box, box->serial);
    GetBankBox(slot_, ch_);
    EXPECT_EQ(Opened(), std::vector<uint32_t>{static_cast<uint32_t>(box->serial)}) << "no second box";
}

TEST_F(BankBoxTest, TwoBoxesBothOpenWithAWarning) {
    srvParms.USESPECIALBANK = 0;
    cWorldItem* a = OldBox(0, 0);
    // The differing morez does not set this box apart while special banks are off: both count as
    // bank boxes.
    cWorldItem* b = OldBox(0, 3);
    GetBankBox(slot_, ch_);
    EXPECT_EQ(Opened(), (std::vector<uint32_t>{static_cast<uint32_t>(a->serial), static_cast<uint32_t>(b->serial)}));
    EXPECT_EQ(Count('W', "Player Ana: More than one bankbox (2)"), 1);
}

TEST_F(BankBoxTest, SpecialBanksTurnTheOldBoxIntoTheGoldBox) {
    srvParms.USESPECIALBANK = 1;
    cWorldItem* old = OldBox(0, 0);
    cWorldItem* items = OldBox(0, 7);
    GetBankBox(slot_, ch_);
    // Opening converts the old box in place, so its serial stays the same; the box with morez 7 is
    // not opened here.
    EXPECT_EQ(old->morey, 123);
    EXPECT_EQ(Opened(), std::vector<uint32_t>{static_cast<uint32_t>(old->serial)});

    // The items box of the region the connection's character stands in.
    ch_->region = 7;
    GetItemsBankBox(slot_, ch_);
    EXPECT_EQ(Opened(), std::vector<uint32_t>{static_cast<uint32_t>(items->serial)});
    // No box has morez 9, so one is made for that region instead of opening the box of region 7.
    ch_->region = 9;
    GetItemsBankBox(slot_, ch_);
    const auto opened = Opened();
    ASSERT_EQ(opened.size(), 1u);
    const cWorldItem* made = FindItemBySerial(static_cast<int32_t>(opened[0]));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "Ana's items bank box.");
    EXPECT_EQ(made->morez, 9);
    EXPECT_EQ(made->morey, 0);
    EXPECT_EQ(bankOpen[static_cast<uint32_t>(slot_)].box, made->serial);
}

// Prices a single item whose fields are changed step by step, so each expectation also rests on
// the values left by the lines before it.
class ItemValueTest : public PacketsTest {
protected:
    cWorldItem* item_ = nullptr;
    void SetUp() override {
        PacketsTest::SetUp();
        item_ = itemManager->NewItem(true);
    }
};

TEST_F(ItemValueTest, PotionRankAndTradeRate) {
    srvParms.RANKSYSTEM = 0;
    srvParms.TRADESYSTEM = 0;
    EXPECT_EQ(CalcItemValue(nullptr, 100), 100);
    item_->type = 19;
    item_->morex = 950;
    item_->morez = 3;
    EXPECT_EQ(CalcItemValue(item_, 100), 180);
    // With the type back at 0, the morex and morez still set no longer raise the price.
    item_->type = 0;
    item_->rank = 5;
    EXPECT_EQ(CalcItemValue(item_, 100), 100) << "ranks count only with the rank system";
    srvParms.RANKSYSTEM = 1;
    // Rank counts in tenths: 100 * 5 / 10 is 50, and rank 10 gives the full price.
    EXPECT_EQ(CalcItemValue(item_, 100), 50);
    item_->rank = 10;
    EXPECT_EQ(CalcItemValue(item_, 100), 100);
    // A price never drops to nothing here: zero comes back as 1.
    EXPECT_EQ(CalcItemValue(item_, 0), 1);
    srvParms.TRADESYSTEM = 1;
    // The trade rate is in thousandths: 200 adds 100 * 200 / 1000 = 20, giving 120. The negative
    // rate below takes nothing off.
    item_->goodValue = 200;
    EXPECT_EQ(CalcItemValue(item_, 100), 120);
    item_->goodValue = -50;
    EXPECT_EQ(CalcItemValue(item_, 100), 100);
}

TEST_F(ItemValueTest, RegionRatesAndRandomValues) {
    item_->good = 4;
    // Rates are thousandths looked up by the item's good: -250 turns 100 into 75 for mode 0, and
    // 300 turns it into 130 for mode 1. Mode 2 and region 256 leave the price alone.
    region[2].buyValue[4] = -250;
    region[2].sellValue[4] = 300;
    EXPECT_EQ(CalcRegionGoodValue(2, item_, 100, 0), 75);
    EXPECT_EQ(CalcRegionGoodValue(2, item_, 100, 1), 130);
    EXPECT_EQ(CalcRegionGoodValue(2, item_, 100, 2), 100);
    EXPECT_EQ(CalcRegionGoodValue(256, item_, 100, 0), 100);
    // This rate would give 100 - 200 = -100, so the result is held at 1.
    region[2].buyValue[4] = -2000;
    EXPECT_EQ(CalcRegionGoodValue(2, item_, 100, 0), 1);
    item_->good = -1;
    EXPECT_EQ(CalcRegionGoodValue(2, item_, 100, 1), 100);

    // The rate of an item carried in a pack comes from where its carrier stands.
    cCharacter* carrier = NewChar(100, 100);
    cWorldItem* pack = Wear(carrier, 0x0E75, 21);
    pack->type = 1;
    // Good was left at -1 above, which has no rate; it must match the index of the bounds set
    // below.
    item_->good = 4;
    item_->SetContSerial(pack->serial);
    region[255].randomValueLow[4] = 10;  // where no rectangle lies
    region[255].randomValueHigh[4] = 20;
    // A fixed seed makes the twenty draws the same on each run.
    SeedRandom(7);
    for (int i = 0; i < 20; ++i) {
        // Reset to a value outside the bounds, so a pass that draws nothing fails instead of
        // passing on the last result.
        item_->goodValue = 0;
        RandomizeGoodValue(item_, -1);
        EXPECT_GE(item_->goodValue, 10);
        EXPECT_LE(item_->goodValue, 20);
    }
    item_->goodValue = 5;
    RandomizeGoodValue(item_, 3);  // bounds both 0: no draw
    EXPECT_EQ(item_->goodValue, 5);
}

}  // namespace
