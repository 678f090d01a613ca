// A new swordsman offers his bread in a secure trade, his partner ticks,
// and he puts his katana to the bread, against the real server binary: the
// blade is refused, the partner's tick stands, and the bread then changes
// hands as it was offered.
#include <algorithm>
#include <utility>
#include <vector>

#include "server/trade_fixture.h"

namespace {

constexpr const char* kPassword = "offer-pass";
constexpr uint16_t kBread = 0x103B;
constexpr uint16_t kKatana = 0x13FF;

using serverstream::Packet;

class TradeTargetEndToEnd : public TradeTest {
protected:
    TradeTargetEndToEnd() : TradeTest(kPassword) {}

    // Serial and graphic of what the opened pack lists.
    static std::vector<std::pair<uint32_t, uint16_t>> PackList(Player& p) {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        p.client.Drain(100);
        if (!p.client.Send(testclient::DoubleClickPacket(p.pack))) return out;
        Packet contents;
        if (!p.client.WaitFor(0x3C, &contents)) return out;
        for (size_t i = 0, n = contents.U16(3); i < n; ++i) {
            const size_t at = 5 + 19 * i;
            out.push_back({contents.U32(at), contents.U16(at + 4)});
        }
        p.client.Drain(100);
        return out;
    }
    // The first item of the graphic in the pack; 0 for none.
    static uint32_t InPack(Player& p, uint16_t graphic) {
        for (const auto& [serial, id] : PackList(p))
            if (id == graphic) return serial;
        return 0;
    }
    static bool Holds(Player& p, uint32_t item) {
        for (const auto& entry : PackList(p))
            if (entry.first == item) return true;
        return false;
    }
};

TEST_F(TradeTargetEndToEnd, ABladeIsNotPutToAnOfferAfterThePartnerTicked) {
    cTestServer server;
    Start(server);
    testclient::NewCharacter swordsman;
    swordsman.name = "Blade";
    const uint8_t skills[3][2] = {{40, 50}, {0, 25}, {1, 25}};  // swordsmanship first: a katana in the kit
    std::copy(&skills[0][0], &skills[0][0] + 6, &swordsman.skills[0][0]);
    testclient::NewCharacter baker;
    baker.name = "Baker";
    Player alice, bob;
    Enter(alice, "alice", swordsman);
    if (HasFatalFailure()) return;
    Enter(bob, "bob", baker);
    if (HasFatalFailure()) return;
    const uint32_t bread = InPack(alice, kBread);
    const uint32_t katana = InPack(alice, kKatana);
    ASSERT_NE(bread, 0u) << "every kit holds bread";
    ASSERT_NE(katana, 0u) << "a swordsman's kit holds a katana";
    bob.client.Drain(100);

    // The bread on Bob opens the trade; Bob ticks.
    uint32_t bobsBox = 0, alicesBox = 0;
    ASSERT_NO_FATAL_FAILURE(Offer(alice, bob, bread, 1, &bobsBox, &alicesBox));
    ASSERT_TRUE(bob.client.Send(Accept(bobsBox)));
    alice.client.Drain(200);
    bob.client.Drain(100);

    // The katana on the offered bread is refused; Bob is shown nothing new.
    ASSERT_TRUE(alice.client.Send(testclient::DoubleClickPacket(katana)));
    Packet cursor;
    ASSERT_TRUE(alice.client.WaitFor(0x6C, &cursor)) << alice.client.Error();
    ASSERT_TRUE(alice.client.Send(testclient::TargetReplyPacket(cursor.U32(2), bread, 0, 0, 0, kBread)));
    EXPECT_TRUE(Heard(alice.client.Drain(200), "You cannot use that while it is offered in a trade."));
    for (const Packet& p : bob.client.Drain(200))
        EXPECT_FALSE(p.id == 0x6F && p.U8(3) == 2) << "Bob's tick stands untouched";

    // Alice ticks: the trade completes with the bread as offered.
    ASSERT_TRUE(alice.client.Send(Accept(alicesBox)));
    bool closed = false;
    for (const Packet& p : bob.client.Drain(300))
        if (p.id == 0x6F && p.U8(3) == 1) closed = true;
    EXPECT_TRUE(closed) << "the trade completes on Alice's tick alone";
    EXPECT_TRUE(Holds(bob, bread)) << "the offered loaf is Bob's";
    EXPECT_FALSE(Holds(alice, bread));

    Stop(alice, bob, server);
}

}  // namespace
