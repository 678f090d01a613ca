// Secure trade between two players on socket pairs: the drop that opens it,
// the client's 0x6F, the exchange, the end at a disconnect, and the clean-up
// of halves left in the world at start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "core/accounts.h"
#include "interact/held_fixture.h"
#include "net/Network.h"
#include "net/dispatch.h"
#include "net/tradewindows.h"
#include "society/trade.h"

using namespace held;
using testclient::DropPacket;

namespace {

// Plays a secure trade between Alice, the fixture's own player, and Bob, a second player on
// another account, by sending drop and 0x6F packets and reading what both sides receive. A trade
// is a pair of container items, one held by each character, linked to each other by serial; morez
// holds the tick on each half. A drop on the other player opens the pair, further packets tick,
// change or close it, and it ends by exchange, cancellation, disconnect or start-up clean-up. The
// helpers open trades and walk containers, and output must be read before a step whose packets are
// to be counted.
class TradeTest : public HeldTest {
protected:
    // The account manager is created before Bob is added. Both outputs are read at the end, so the
    // tests do not see packets from the setup.
    void SetUp() override {
        HeldTest::SetUp();
        accountManager = new cAccounts();
        strcpy(user_->name, "Alice");
        user_->MarkOnline();
        AddBob();
        Sent(slot_);
        Sent(other_);
    }

    void TearDown() override {
        delete accountManager;
        accountManager = nullptr;
        HeldTest::TearDown();
    }
    // Bob plays on an account of his own.
    void AddBob() {
        // Bob's account number is set both on the character and in the slot table, and the two
        // must agree. The disconnect test calls this again to bring in a new Bob.
        other_ = Playing(10, 11, 2, &partner_);
        strcpy(partner_->name, "Bob");
        partner_->account = 6;
        acctno[static_cast<uint32_t>(other_)] = 6;
        partner_->MarkOnline();
        theirPack_ = PackOf(partner_);
    }

    // A drop of an item out of the slot's backpack onto a character.
    std::vector<SentPacket> Give(int32_t slot, cWorldItem* item, const cCharacter* to) {
        // Picking up and dropping are two packets. The output of the first is thrown away, so the
        // result holds just what the drop caused for the giver; the receiver's output stays
        // queued.
        PickUp(slot, item);
        Sent(slot);
        Dispatch(slot, DropPacket(static_cast<uint32_t>(item->serial), 0xFFFF, 0xFFFF, 0,
                                  static_cast<uint32_t>(to->serial)));
        return Sent(slot);
    }
    cWorldItem* Carried(cWorldItem* pack, uint16_t id = 0x0F0E) { return Inside(pack->serial, id); }

    // The finished packet has 12 bytes: action at offset 3, the serial of the half at 4 and the
    // value at 8. Action 1 closes the trade and action 2 sets the tick to the value.
    void Trade(int32_t slot, uint8_t action, const cWorldItem* box, uint32_t value) {
        Bytes body = {action};
        for (uint8_t b : Be32(static_cast<uint32_t>(box->serial))) body.push_back(b);
        for (uint8_t b : Be32(value)) body.push_back(b);
        Dispatch(slot, Variable(0x6F, body));
    }

    // Opens a trade by Alice giving Bob something; her half.
    cWorldItem* Open() {
        cWorldItem* item = Carried(pack_);
        // The drop moves the item into Alice's half, so its container is the half to return.
        // Alice's opening packets are discarded by this call and Bob's by the next line.
        Give(slot_, item, partner_);
        Sent(other_);
        return FindItemBySerial(item->contSerial);
    }
    // Each half keeps the serial of the other in MoreB, so applying this twice leads back to the
    // first half.
    static cWorldItem* PartnerOf(const cWorldItem* box) {
        return FindItemBySerial(static_cast<int32_t>(box->GetMoreB()));
    }
    static std::vector<cWorldItem*> In(const cWorldItem* container) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        // The cursor carries the position from call to call. The bound of 1000 keeps a broken
        // container chain from hanging the test.
        for (int i = 0; i < 1000; ++i) {
            cWorldItem* item = NextItemInContainer(container->serial, cursor);
            if (item == nullptr) break;
            // Deleted items may still turn up in the walk and are skipped. Things inside nested
            // bags are not listed.
            if (item->deleted == 0) out.push_back(item);
        }
        return out;
    }
    static int TradeHalves(const cCharacter* ch) {
        int n = 0;
        int32_t cursor = 0;
        for (int i = 0; i < 1000; ++i) {
            const cWorldItem* item = NextItemInContainer(ch->serial, cursor);
            if (item == nullptr) break;
            // Deleted halves are left out, so this counts trades still open for the character.
            if (item->deleted == 0 && item->GetId() == 0x1E5E) ++n;
        }
        return n;
    }

    int32_t other_ = -1;
    cCharacter* partner_ = nullptr;
    cWorldItem* theirPack_ = nullptr;
};

// Checks the pair of halves in the world first, and then that each client gets the same window
// seen from its own side.
TEST_F(TradeTest, ADropOnAPlayerOpensTheWindowOnBothSides) {
    cWorldItem* item = Carried(pack_);
    const auto mine = Give(slot_, item, partner_);
    const auto theirs = Sent(other_);
    cWorldItem* box = FindItemBySerial(item->contSerial);
    ASSERT_NE(box, nullptr);
    cWorldItem* partnerBox = PartnerOf(box);
    ASSERT_NE(partnerBox, nullptr);
    // The link must hold both ways, since either player can act on the trade and reach the other
    // half through it.
    EXPECT_EQ(PartnerOf(partnerBox), box);
    // Both halves are built alike and start unticked.
    for (const cWorldItem* half : {box, partnerBox}) {
        EXPECT_EQ(half->GetId(), 0x1E5E);
        EXPECT_EQ(half->type, 1);
        EXPECT_EQ(half->layer, 0);
        EXPECT_EQ(half->pos.x, 26);
        EXPECT_EQ(half->pos.y, 0);
        EXPECT_EQ(half->pos.z, 0);
        EXPECT_EQ(half->dyeable, 0);
        EXPECT_EQ(half->morez, 0u);
        EXPECT_STREQ(half->name, "#");
    }
    EXPECT_EQ(box->contSerial, user_->serial);
    EXPECT_EQ(partnerBox->contSerial, partner_->serial);
    // The first item gets a fixed place in the half; the coordinates in the drop packet were
    // 0xFFFF.
    EXPECT_EQ(item->pos.x, 30);
    EXPECT_EQ(item->pos.y, 30);
    EXPECT_EQ(item->pos.z, 9);

    // The two rows mirror each other: what is own for Alice is the partner's for Bob.
    struct Side {
        const std::vector<SentPacket>& sent;
        const cCharacter* other;
        const cWorldItem* own;
        const cWorldItem* partners;
    } sides[] = {{mine, partner_, box, partnerBox}, {theirs, user_, partnerBox, box}};
    for (const Side& s : sides) {
        const auto opens = OfId(s.sent, 0x6F);
        ASSERT_EQ(opens.size(), 1u);
        const SentPacket& p = opens[0];
        // A fixed part of 17 bytes and a name field of 30 make 47, the number also found in the
        // length field.
        EXPECT_EQ(p.Size(), 47u);
        EXPECT_EQ(p.U16(1), 47);
        EXPECT_EQ(p.U8(3), 0);
        EXPECT_EQ(p.U32(4), static_cast<uint32_t>(s.other->serial));
        // The receiver's own half comes before the partner's, so the two clients get these serials
        // in opposite order.
        EXPECT_EQ(p.U32(8), static_cast<uint32_t>(s.own->serial));
        EXPECT_EQ(p.U32(12), static_cast<uint32_t>(s.partners->serial));
        EXPECT_EQ(p.U8(16), 1);
        EXPECT_EQ(p.Text(17, 30), s.other->name);
        EXPECT_EQ(p.U8(46), 0) << "the name field is zero-padded";
        // Both halves are shown to both parties.
        int shown = 0;
        // Offset 1 of 0x25 is the serial of the item shown. Packets for other items, such as the
        // one given, are not counted.
        for (const auto& c : OfId(s.sent, 0x25))
            if (c.U32(1) == static_cast<uint32_t>(box->serial) || c.U32(1) == static_cast<uint32_t>(partnerBox->serial))
                ++shown;
        EXPECT_EQ(shown, 2);
    }
}

// A name of 40 letters is cut to 30 and fills the field with no zero behind it, so the packet must
// keep its 47 bytes.
TEST_F(TradeTest, ALongNameIsCutToItsField) {
    memset(user_->name, 'x', 40);
    user_->name[40] = 0;
    Give(slot_, Carried(pack_), partner_);
    const auto opens = OfId(Sent(other_), 0x6F);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].Size(), 47u);
    EXPECT_EQ(opens[0].Text(17, 30), std::string(30, 'x'));
}

// Both players need a backpack before a trade opens. Each gets a text from his own point of view,
// and no half may be left on either character.
TEST_F(TradeTest, AMissingBackpackOpensNothingAndTellsBoth) {
    struct Case {
        bool initiatorHasPack;
        const char* initiatorText;
        const char* partnerText;
    } cases[] = {{false, "Time to buy a backpack!", "Alice doesnt have a backpack!"},
                 {true, "Bob doesnt have a backpack!", "Time to buy a backpack!"}};
    for (const Case& c : cases) {
        // Taken from the ground and not from a pack, because in the first row Alice has no
        // backpack to take it from.
        cWorldItem* item = Ground(10, 10);
        cWorldItem* gone = c.initiatorHasPack ? theirPack_ : pack_;
        // The backpack is detached from its owner and taken off its layer, then put back at the
        // end of the row so the next row can remove the other one.
        gone->SetContSerial(-1);
        gone->layer = 0;
        PickUp(slot_, item);
        Sent(slot_);
        Dispatch(slot_, DropPacket(static_cast<uint32_t>(item->serial), 0xFFFF, 0xFFFF, 0,
                                   static_cast<uint32_t>(partner_->serial)));
        EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{c.initiatorText});
        EXPECT_EQ(SysTexts(Sent(other_)), std::vector<std::string>{c.partnerText});
        EXPECT_EQ(TradeHalves(user_), 0);
        EXPECT_EQ(TradeHalves(partner_), 0);
        gone->SetContSerial(c.initiatorHasPack ? partner_->serial : user_->serial);
        gone->layer = 21;
    }
}

TEST_F(TradeTest, TickUntickTickIsSeenByBoth) {
    cWorldItem* box = Open();
    cWorldItem* partnerBox = PartnerOf(box);
    // Alice ticks, unticks, ticks; Bob has not ticked, so nothing completes.
    for (uint32_t value : {1u, 0u, 1u}) {
        Trade(slot_, 2, box, value);
        const auto a = OfId(Sent(slot_), 0x6F);
        const auto b = OfId(Sent(other_), 0x6F);
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(a[0].U8(3), 2);
        // Each client is told about its own half: the receiver's tick is at offset 8 and the
        // partner's at 12.
        EXPECT_EQ(a[0].U32(4), static_cast<uint32_t>(box->serial));
        EXPECT_EQ(a[0].U32(8), value);
        EXPECT_EQ(a[0].U32(12), 0u);
        // The same change as Bob sees it: his own tick stays 0, and Alice's value appears in the
        // second place.
        EXPECT_EQ(b[0].U32(4), static_cast<uint32_t>(partnerBox->serial));
        EXPECT_EQ(b[0].U32(8), 0u);
        EXPECT_EQ(b[0].U32(12), value);
    }
    EXPECT_EQ(box->deleted, 0);
}

// A tick agrees to what was on offer at that moment, so a later change to either half has to clear
// it. Bob ticks here and Alice changes her half.
TEST_F(TradeTest, ChangingAHalfAfterTheTickClearsBoth) {
    struct Case {
        const char* name;
        bool pickUp;
    } cases[] = {{"drop into own half", false}, {"pick up out of own half", true}};
    for (const Case& c : cases) {
        cWorldItem* box = Open();
        cWorldItem* partnerBox = PartnerOf(box);
        Trade(other_, 2, partnerBox, 1);
        Sent(slot_);
        Sent(other_);
        if (c.pickUp) {
            // Taking the item up is enough to clear the ticks; it need not be dropped anywhere.
            PickUp(slot_, In(box).front());
        } else {
            cWorldItem* more = Carried(pack_);
            PickUp(slot_, more);
            Dispatch(slot_, DropPacket(static_cast<uint32_t>(more->serial), 40, 40, 0,
                                       static_cast<uint32_t>(box->serial)));
        }
        EXPECT_EQ(box->morez, 0u) << c.name;
        EXPECT_EQ(partnerBox->morez, 0u) << c.name;
        // Several trade packets may have been sent, so the last one, which is what Bob's window
        // ends up showing, is checked.
        const auto b = OfId(Sent(other_), 0x6F);
        ASSERT_FALSE(b.empty()) << c.name;
        EXPECT_EQ(b.back().U32(8), 0u) << c.name;
        EXPECT_EQ(b.back().U32(12), 0u) << c.name;
        // Ends this row's trade. Otherwise the next Open would drop into the half that is still
        // there and not start a new trade.
        CancelTrade(box->serial);
        Sent(slot_);
        Sent(other_);
    }
}

// Bob has put nothing in, yet his tick counts like any other: a gift is a valid trade. The second
// tick carries out the exchange at once.
TEST_F(TradeTest, BothTickedWithOneHalfEmptyCompletes) {
    cWorldItem* box = Open();
    cWorldItem* partnerBox = PartnerOf(box);
    cWorldItem* given = In(box).front();
    Trade(slot_, 2, box, 1);
    Trade(other_, 2, partnerBox, 1);
    EXPECT_EQ(given->contSerial, theirPack_->serial);
    // The item gets a new place in the receiving pack, with x from 50 to 129, and does not keep
    // its position from the half.
    EXPECT_GE(given->pos.x, 50);
    EXPECT_LE(given->pos.x, 129);
    EXPECT_EQ(given->pos.z, 9);
    EXPECT_NE(box->deleted, 0);
    EXPECT_NE(partnerBox->deleted, 0);
    // A tick packet may come before the close, so the last packet is the one that must carry
    // action 1.
    for (int32_t slot : {slot_, other_}) {
        const auto sent = OfId(Sent(slot), 0x6F);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().U8(3), 1) << "the window closes";
    }
}

// Emptying a half changes the container being walked, so a larger load shows whether items are
// skipped. Each side gives 31: Alice the first item and 30 more, Bob 30 and the lamp.
TEST_F(TradeTest, ThirtyItemsAndAGlowingOneAllChangeHands) {
    cWorldItem* box = Open();
    cWorldItem* partnerBox = PartnerOf(box);
    std::vector<cWorldItem*> fromAlice = In(box), fromBob;
    for (int i = 0; i < 30; ++i) {
        cWorldItem* item = Inside(box->serial, 0x0F0E);
        fromAlice.push_back(item);
    }
    for (int i = 0; i < 30; ++i) fromBob.push_back(Inside(partnerBox->serial, 0x0EED));
    cWorldItem* light = Ground(1, 1, 0x1647);
    cWorldItem* lamp = Inside(partnerBox->serial, kTorch);
    // The lamp refers to its light item by serial and is entered under Bob in the glow index, as
    // if he had been carrying it all along.
    lamp->glow = light->serial;
    partner_->AddGlowItem(lamp);
    fromBob.push_back(lamp);

    Trade(slot_, 2, box, 1);
    Trade(other_, 2, partnerBox, 1);
    for (const cWorldItem* item : fromAlice) EXPECT_EQ(item->contSerial, theirPack_->serial);
    for (const cWorldItem* item : fromBob) EXPECT_EQ(item->contSerial, pack_->serial);
    // The index has to follow the lamp: a search under Bob now gives -1, and a search under Alice
    // gives the index of the lamp. An entry left behind would tie the light to the wrong player.
    EXPECT_EQ(SerialBucketFind(BucketOf(glowsp, partner_->serial), lamp->serial, 0), -1);
    EXPECT_EQ(SerialBucketFind(BucketOf(glowsp, user_->serial), lamp->serial, 0), static_cast<int32_t>(lamp->index));
    EXPECT_NE(box->deleted, 0);
    EXPECT_NE(partnerBox->deleted, 0);
}

// A player may act on his own half alone, and a packet must hold all the fields its action needs.
// The final full close shows that the trade was still usable after the bad packets.
TEST_F(TradeTest, PacketsForAnotherHalfOrOfBadShapeChangeNothing) {
    cWorldItem* box = Open();
    cWorldItem* partnerBox = PartnerOf(box);
    Sent(slot_);
    // Alice names Bob's half: ignored.
    Trade(slot_, 2, partnerBox, 1);
    Trade(slot_, 1, partnerBox, 0);
    EXPECT_EQ(partnerBox->morez, 0u);
    EXPECT_EQ(partnerBox->deleted, 0);
    // Neither side hears anything, so the ignored packets cause no window update.
    EXPECT_TRUE(OfId(Sent(slot_), 0x6F).empty());
    EXPECT_TRUE(OfId(Sent(other_), 0x6F).empty());

    // An action without a meaning is logged.
    Trade(slot_, 3, box, 0);
    EXPECT_TRUE(Logged('E', "Fallout of switch"));
    EXPECT_EQ(box->deleted, 0);

    // Seven bytes: the container field runs past the packet.
    Bytes shortClose = {0x6F, 0x00, 0x07, 0x01};
    for (uint8_t b : Be32(static_cast<uint32_t>(box->serial))) shortClose.push_back(b);
    // Header and serial would take eight bytes. Cutting to seven matches the length field and
    // removes the last byte of the serial.
    shortClose.resize(7);
    Dispatch(slot_, shortClose);
    EXPECT_EQ(box->deleted, 0) << "the short packet was dropped";
    // An accept of 8 bytes lacks its value.
    Bytes shortAccept = {0x6F, 0x00, 0x08, 0x02};
    for (uint8_t b : Be32(static_cast<uint32_t>(box->serial))) shortAccept.push_back(b);
    // The value would lie at offsets 8 to 11. With a 1 in the last of them, a handler that read
    // beyond the eight bytes would find a nonzero value and tick the half.
    buffer[static_cast<uint32_t>(slot_)].Data()[11] = 1;  // stale row bytes must not count
    Dispatch(slot_, shortAccept);
    EXPECT_EQ(box->morez, 0u);

    // A full close ends it.
    Trade(slot_, 1, box, 0);
    EXPECT_NE(box->deleted, 0);
}

// One party has ticked; the other changes an offer in every way a client
// can: each way either clears both ticks (with the boxes shown to both) or
// is refused, and the exchange then moves what was last on offer.
TEST_F(TradeTest, AfterATickEveryChangeOfAnOfferClearsBothOrIsRefused) {
    // The routes by which a client can alter an offer; each reaches the half through a drop or a
    // use of a different target.
    enum class Way { OnThePartner, IntoABag, OntoAPile, IntoTheHalf, Eat };
    const struct Case {
        const char* name;
        Way way;
        bool bobActs;  // Bob changes his half after Alice ticked, else the other way round
        bool refused;
    } cases[] = {
        {"a second drop on the partner", Way::OnThePartner, false, false},
        {"a second drop on the partner, by Bob", Way::OnThePartner, true, false},
        {"into a bag in the own half", Way::IntoABag, false, false},
        {"into a bag in the own half, by Bob", Way::IntoABag, true, false},
        {"onto a pile in the own half", Way::OntoAPile, false, false},
        {"into the half itself", Way::IntoTheHalf, false, false},
        {"eating food lying in the own half", Way::Eat, false, true},
        {"eating food lying in the own half, by Bob", Way::Eat, true, true},
    };
    for (const Case& c : cases) {
        // The trade is opened by the actor, so his half holds one bottle.
        const int32_t actor = c.bobActs ? other_ : slot_;
        // The ticker agrees first and the actor then changes his own half, so the ticker is the
        // one who must not be left agreeing to something else.
        const int32_t ticker = c.bobActs ? slot_ : other_;
        cCharacter* actorChar = c.bobActs ? partner_ : user_;
        cCharacter* tickerChar = c.bobActs ? user_ : partner_;
        cWorldItem* actorPack = c.bobActs ? theirPack_ : pack_;
        cWorldItem* tickerPack = c.bobActs ? pack_ : theirPack_;
        Give(actor, Carried(actorPack), tickerChar);
        Sent(ticker);
        cWorldItem* half = nullptr;
        int32_t cursor = 0;
        // Looks for the actor's open half by its graphic. Halves from earlier rows are deleted and
        // so passed over.
        for (int i = 0; i < 1000 && half == nullptr; ++i) {
            cWorldItem* item = NextItemInContainer(actorChar->serial, cursor);
            if (item == nullptr) break;
            if (item->deleted == 0 && item->GetId() == 0x1E5E) half = item;
        }
        ASSERT_NE(half, nullptr) << c.name;
        cWorldItem* tickerHalf = PartnerOf(half);
        ASSERT_NE(tickerHalf, nullptr) << c.name;
        // Bag, pile and food are put straight into the half before the tick, so they belong to the
        // agreed offer and do not themselves clear anything.
        cWorldItem* bag = Inside(half->serial, 0x0E76);
        bag->type = 1;
        cWorldItem* pile = Inside(half->serial, 0x0EED);
        pile->amount = 100;
        pile->pileable = 1;
        cWorldItem* food = Inside(half->serial, 0x09D0);
        food->type = 14;
        // A known hunger value makes it visible whether the food was eaten in spite of the
        // refusal.
        actorChar->hunger = 2;
        Trade(ticker, 2, tickerHalf, 1);
        // From here on, what either side receives comes from the change under test and not from
        // opening or ticking.
        Sent(actor);
        Sent(ticker);

        // For the pile row the new item has the same graphic as the pile and is pileable, so that
        // the drop merges the two.
        cWorldItem* more = Carried(actorPack, c.way == Way::OntoAPile ? 0x0EED : 0x0F0E);
        if (c.way == Way::OntoAPile) {
            more->amount = 5;
            more->pileable = 1;
        }
        std::vector<SentPacket> told;
        switch (c.way) {
        case Way::OnThePartner: told = Give(actor, more, tickerChar); break;
        case Way::IntoABag:
        case Way::OntoAPile:
        case Way::IntoTheHalf: {
            const cWorldItem* into = c.way == Way::IntoABag ? bag : c.way == Way::OntoAPile ? pile : half;
            // The whole amount is taken up, so no remainder of the stack stays behind in the pack.
            PickUp(actor, more, more->amount);
            Dispatch(actor, DropPacket(static_cast<uint32_t>(more->serial), 40, 40, 0,
                                       static_cast<uint32_t>(into->serial)));
            told = Sent(actor);
            break;
        }
        case Way::Eat:
            // The use delay is cleared so that the double click is refused because of the trade
            // and not because it came too soon.
            actorChar->useDelay.Clear();
            Dispatch(actor, testclient::DoubleClickPacket(static_cast<uint32_t>(food->serial)));
            told = Sent(actor);
            break;
        }
        const auto tickerSaw = OfId(Sent(ticker), 0x6F);
        // A refusal must leave food, hunger and tick as they were and tell the actor why. The
        // ticker hears nothing, since his agreement still fits the offer.
        if (c.refused) {
            EXPECT_EQ(food->deleted, 0) << c.name;
            EXPECT_EQ(food->contSerial, half->serial) << c.name;
            EXPECT_EQ(actorChar->hunger, 2) << c.name;
            EXPECT_EQ(SysTexts(told), std::vector<std::string>{"You cannot use that while it is offered in a trade."})
                << c.name;
            EXPECT_TRUE(tickerSaw.empty()) << c.name;
            EXPECT_NE(tickerHalf->morez, 0u) << c.name << ": nothing changed, the tick stays";
            // Takes the tick back so that all rows reach the final exchange with both halves
            // unticked. With it left on, the actor's tick alone would complete the trade.
            Trade(ticker, 2, tickerHalf, 0);
        } else {
            EXPECT_EQ(half->morez, 0u) << c.name;
            EXPECT_EQ(tickerHalf->morez, 0u) << c.name;
            const auto actorSaw = OfId(told, 0x6F);
            EXPECT_FALSE(tickerSaw.empty()) << c.name;
            EXPECT_FALSE(actorSaw.empty()) << c.name;
            // The checks above do not stop the test, and calling back() on an empty vector is
            // undefined.
            if (!tickerSaw.empty() && !actorSaw.empty()) {
                EXPECT_EQ(tickerSaw.back().U8(3), 2) << c.name;
                EXPECT_EQ(tickerSaw.back().U32(8), 0u) << c.name;
                EXPECT_EQ(tickerSaw.back().U32(12), 0u) << c.name;
                EXPECT_EQ(actorSaw.back().U32(8), 0u) << c.name;
            }
        }

        // What lies in the half now is what changes hands.
        std::vector<cWorldItem*> offered = In(half);
        // Serials are noted before the exchange so the items can be looked for in the other pack.
        // The list covers the top level of the half: the bottle, the bag, the pile, the food and,
        // for a drop straight into the half, the new item.
        std::vector<int32_t> offeredSerials;
        for (const cWorldItem* item : offered) offeredSerials.push_back(item->serial);
        // The bagged item is not in that list, as its container is the bag, so it is checked
        // separately.
        const cWorldItem* bagged = c.way == Way::IntoABag ? more : nullptr;
        if (c.way == Way::OntoAPile) {
            // The pile of 100 takes in the 5 dropped on it, and the merged stack is what gets
            // traded.
            EXPECT_EQ(pile->amount, 105) << c.name;
        }
        Trade(actor, 2, half, 1);
        Trade(ticker, 2, tickerHalf, 1);
        EXPECT_NE(half->deleted, 0) << c.name << ": the trade completed";
        for (const cWorldItem* item : offered) EXPECT_EQ(item->contSerial, tickerPack->serial) << c.name;
        if (bagged != nullptr) {
            // The bag moves as a whole: its own container changes while its contents stay inside.
            EXPECT_EQ(bagged->contSerial, bag->serial) << c.name;
        }
        // Counts matches in the receiver's container list, so an item missing from it or listed
        // twice gives a wrong total even if its container serial is right.
        int inTickerPack = 0;
        for (const cWorldItem* item : In(tickerPack))
            for (int32_t serial : offeredSerials) inTickerPack += item->serial == serial ? 1 : 0;
        EXPECT_EQ(inTickerPack, static_cast<int>(offeredSerials.size())) << c.name;
        Sent(slot_);
        Sent(other_);
    }
}

// With a trade already open between the two, another drop on the partner must reuse the pair. A
// second pair would leave two halves on each character.
TEST_F(TradeTest, ASecondDropGoesIntoTheOpenHalf) {
    cWorldItem* box = Open();
    cWorldItem* second = Carried(pack_);
    Give(slot_, second, partner_);
    EXPECT_EQ(second->contSerial, box->serial);
    EXPECT_EQ(TradeHalves(user_), 1);
    EXPECT_EQ(TradeHalves(partner_), 1);
}

// Bob's connection ends mid-trade (his slot is the last one, so Alice's
// keeps its number): both halves go home and Alice's window closes.
TEST_F(TradeTest, AConnectionEndingMidTradeReturnsBothHalves) {
    struct Case {
        const char* name;
        bool bobOpened;
        bool delayed;
    } cases[] = {{"Alice opened, instant", false, false},
                 {"Bob opened, instant", true, false},
                 {"Alice opened, delayed", false, true}};
    for (const Case& c : cases) {
        // Bob is gone at the end of each row, so the later rows bring in a new one with a new
        // backpack. The first row uses the Bob from the setup.
        if (partner_ == nullptr) AddBob();
        cWorldItem* item = Carried(c.bobOpened ? theirPack_ : pack_);
        Give(c.bobOpened ? other_ : slot_, item, c.bobOpened ? user_ : partner_);
        // The item lies in the half of whoever opened the trade, so Bob's half is either its
        // container or the partner of that.
        cWorldItem* bobsBox = c.bobOpened ? FindItemBySerial(item->contSerial) : PartnerOf(FindItemBySerial(item->contSerial));
        cWorldItem* alicesBox = PartnerOf(bobsBox);
        ASSERT_NE(alicesBox, nullptr) << c.name;
        // Goods are added to both halves, so the return is tested in both directions. Alice's tick
        // below must not turn the ending into an exchange.
        cWorldItem* alices = Inside(alicesBox->serial, 0x0EED);
        cWorldItem* bobs = Inside(bobsBox->serial, 0x0F0F);
        Trade(slot_, 2, alicesBox, 1);
        Sent(slot_);
        Sent(other_);
        cCharacter* bob = partner_;
        if (c.delayed) {
            // A delayed disconnect returns false and leaves the character and the trade in place;
            // the clean-up waits for the logout to be finished.
            EXPECT_FALSE(Network->Disconnect(other_, false)) << c.name;
            EXPECT_EQ(alicesBox->deleted, 0) << c.name << ": Bob still stands in the world";
            // Sets the time of the logout far in the past, so that it is due at the next call.
            bob->logoutTime = 1;
            EXPECT_TRUE(Network->FinishDelayedLogouts()) << c.name;
        } else {
            ASSERT_TRUE(Network->Disconnect(other_, true)) << c.name;
        }
        EXPECT_EQ(alices->contSerial, pack_->serial) << c.name;
        EXPECT_EQ(bobs->contSerial, theirPack_->serial) << c.name;
        if (c.bobOpened) {
            EXPECT_EQ(item->contSerial, theirPack_->serial) << c.name;
        } else {
            EXPECT_EQ(item->contSerial, pack_->serial) << c.name;
        }
        EXPECT_NE(alicesBox->deleted, 0) << c.name;
        EXPECT_NE(bobsBox->deleted, 0) << c.name;
        const auto closed = OfId(Sent(slot_), 0x6F);
        // Exactly one packet: Alice's window is closed once, by the serial of her own half.
        ASSERT_EQ(closed.size(), 1u) << c.name;
        EXPECT_EQ(closed[0].U8(3), 1) << c.name;
        EXPECT_EQ(closed[0].U32(4), static_cast<uint32_t>(alicesBox->serial)) << c.name;
        // Makes the next row add a new Bob instead of using the character who has logged out.
        partner_ = nullptr;
    }
}

// ---- Start-up clean-up ----

class ClearTradesTest : public TradeTest {};

// Each row takes away one more place for the goods: with no backpack they go to the bank box, with
// neither to the owner's feet, and with no owner they are deleted. The half itself is deleted in
// all of them.
TEST_F(ClearTradesTest, LeftoverHalvesGoHomeOrAreDeleted) {
    enum Home { Pack, Bank, Feet, Gone };
    struct Case {
        const char* name;
        Home home;
    } cases[] = {{"backpack", Pack}, {"bank box", Bank}, {"at his feet", Feet}, {"owner gone", Gone}};
    for (const Case& c : cases) {
        cCharacter* owner = NewChar(40, 41);
        cWorldItem* pack = c.home == Pack ? PackOf(owner) : nullptr;
        cWorldItem* bank = nullptr;
        if (c.home == Bank) {
            // A bank box on layer 29 with morex set to 1; this owner has no backpack, so the box
            // is where the goods must end up.
            bank = Inside(owner->serial, kBankBox);
            bank->layer = 29;
            bank->type = 1;
            bank->morex = 1;
        }
        // A single half without a partner, which the clean-up must handle without following a
        // link.
        cWorldItem* half = Inside(owner->serial, 0x1E5E);
        half->type = 1;
        half->pos = cCoord(26, 0, 0, 0);
        std::vector<cWorldItem*> goods;
        for (int i = 0; i < 3; ++i) goods.push_back(Inside(half->serial, 0x0F0E));
        if (c.home == Gone) half->SetContSerialRaw(0x3FFFFFF0);  // nobody of that serial exists
        lines_.clear();
        ConsoleCapture console;
        ClearTrades();
        EXPECT_EQ(console.Text(), "Trade cleared\n") << c.name;
        EXPECT_NE(half->deleted, 0) << c.name;
        for (const cWorldItem* item : goods) {
            switch (c.home) {
            case Pack: EXPECT_EQ(item->contSerial, pack->serial) << c.name; break;
            case Bank: EXPECT_EQ(item->contSerial, bank->serial) << c.name; break;
            case Feet:
                // A container serial of -1 means lying in the world, so the item must also take
                // the owner's position and be found in the map grid there.
                EXPECT_EQ(item->contSerial, -1) << c.name;
                EXPECT_EQ(item->pos.x, 40);
                EXPECT_EQ(item->pos.y, 41);
                EXPECT_TRUE(InGridAt(item, 40, 41));
                break;
            case Gone:
                EXPECT_NE(item->deleted, 0) << c.name;
                // Goods that cannot be returned are deleted, and a warning with the serial of each
                // item records the loss.
                EXPECT_TRUE(Logged('W', std::to_string(item->serial))) << c.name;
                break;
            }
            if (c.home != Gone) {
                EXPECT_EQ(item->deleted, 0) << c.name;
            }
        }
    }
}

// Both halves of a linked pair are handled, one line for each. The goods go back to the player who
// offered them and are not exchanged.
TEST_F(ClearTradesTest, AnOpenPairPrintsOneLinePerHalf) {
    cWorldItem* box = Open();
    cWorldItem* partnerBox = PartnerOf(box);
    cWorldItem* alices = In(box).front();
    cWorldItem* bobs = Inside(partnerBox->serial, 0x0EED);
    ConsoleCapture console;
    ClearTrades();
    EXPECT_EQ(console.Text(), "Trade cleared\nTrade cleared\n");
    EXPECT_EQ(alices->contSerial, pack_->serial);
    EXPECT_EQ(bobs->contSerial, theirPack_->serial);
}

}  // namespace
