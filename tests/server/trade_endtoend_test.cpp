// Two players at the start trade gold through the secure-trade window,
// against the real server binary: once one has ticked, more gold given
// clears both ticks, and the exchange then moves all that was on offer.
#include "server/trade_fixture.h"

namespace {

constexpr const char* kPassword = "trade-pass";
constexpr uint16_t kGold = 0x0EED;

using serverstream::Packet;

class TradeEndToEnd : public TradeTest {
protected:
    TradeEndToEnd() : TradeTest(kPassword) {}

    // The gold piles the opened pack lists: serial and amount of the first,
    // and the sum of all.
    static void PackGold(Player& p, uint32_t* first, uint16_t* firstAmount, int32_t* sum) {
        p.client.Drain(100);
        ASSERT_TRUE(p.client.Send(testclient::DoubleClickPacket(p.pack)));
        Packet contents;
        ASSERT_TRUE(p.client.WaitFor(0x3C, &contents)) << p.client.Error();
        *first = 0;
        *sum = 0;
        for (size_t i = 0, n = contents.U16(3); i < n; ++i) {
            const size_t at = 5 + 19 * i;
            if (contents.U16(at + 4) != kGold) continue;
            if (*first == 0) {
                *first = contents.U32(at);
                *firstAmount = contents.U16(at + 7);
            }
            *sum += contents.U16(at + 7);
        }
        p.client.Drain(100);
    }
    // The accept boxes (0x6F action 2) the packets show, last first: own, partner's.
    static bool LastBoxes(const std::vector<Packet>& packets, uint32_t* own, uint32_t* partners) {
        bool found = false;
        for (const Packet& p : packets)
            if (p.id == 0x6F && p.U8(3) == 2) {
                *own = p.U32(8);
                *partners = p.U32(12);
                found = true;
            }
        return found;
    }
};

TEST_F(TradeEndToEnd, GoldGivenAfterATickClearsBothAndAllOfItChangesHands) {
    cTestServer server;
    Start(server);
    Player alice, bob;
    Enter(alice, "alice", "Alice");
    if (HasFatalFailure()) return;
    Enter(bob, "bob", "Bob");
    if (HasFatalFailure()) return;
    uint32_t gold = 0, bobGold = 0;
    uint16_t amount = 0, bobAmount = 0;
    int32_t aliceBefore = 0, bobBefore = 0;
    PackGold(alice, &gold, &amount, &aliceBefore);
    PackGold(bob, &bobGold, &bobAmount, &bobBefore);
    ASSERT_GE(amount, 20) << "a new character carries gold";
    bob.client.Drain(100);

    // Ten gold on Bob open the trade; Bob ticks.
    uint32_t bobsBox = 0, alicesBox = 0;
    ASSERT_NO_FATAL_FAILURE(Offer(alice, bob, gold, 10, &bobsBox, &alicesBox));
    ASSERT_TRUE(bob.client.Send(Accept(bobsBox, 1)));
    uint32_t own = 0, partners = 0;
    ASSERT_TRUE(LastBoxes(alice.client.Drain(200), &own, &partners));
    EXPECT_EQ(partners, 1u) << "Alice sees Bob's tick";
    bob.client.Drain(100);

    // Five more gold on Bob: the offer changed, both ticks go.
    uint32_t rest = 0;
    uint16_t restAmount = 0;
    int32_t unused = 0;
    PackGold(alice, &rest, &restAmount, &unused);
    ASSERT_NE(rest, 0u);
    ASSERT_TRUE(alice.client.Send(testclient::PickUpPacket(rest, 5)));
    alice.client.Drain(150);
    ASSERT_TRUE(alice.client.Send(testclient::DropPacket(rest, 0xFFFF, 0xFFFF, 0, bob.me.serial)));
    alice.client.Drain(150);
    own = partners = 7;
    ASSERT_TRUE(LastBoxes(bob.client.Drain(200), &own, &partners)) << "Bob is shown the change";
    EXPECT_EQ(own, 0u) << "Bob's tick is gone";
    EXPECT_EQ(partners, 0u);

    // Both tick: all fifteen move to Bob.
    ASSERT_TRUE(alice.client.Send(Accept(alicesBox, 1)));
    alice.client.Drain(150);
    ASSERT_TRUE(bob.client.Send(Accept(bobsBox, 1)));
    bool closed = false;
    for (const Packet& p : bob.client.Drain(300))
        if (p.id == 0x6F && p.U8(3) == 1) closed = true;
    EXPECT_TRUE(closed) << "the window closes";
    int32_t aliceAfter = 0, bobAfter = 0;
    PackGold(alice, &gold, &amount, &aliceAfter);
    PackGold(bob, &bobGold, &bobAmount, &bobAfter);
    EXPECT_EQ(aliceAfter, aliceBefore - 15);
    EXPECT_EQ(bobAfter, bobBefore + 15);

    Stop(alice, bob, server);
}

}  // namespace
