// A new character's kit of two agility potions, drunk from the backpack
// against the real server binary.
#include <signal.h>

#include "server/binary_fixture.h"

namespace {

// Drives a real server process as a game client would: log in, create a character, open its
// backpack and drink one potion from the starting kit. The kit is defined by a newbie.scp written
// before the server starts. The serials found in one reply are used to build the next request, so
// the steps depend on their order.
constexpr const char* kPassword = "potion-pass";

class PotionEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        // The kit comes first: the shipped scripts do not replace it.
        ASSERT_TRUE(WriteFileText(world_ + "/newbie.scp", "SECTION DEFAULT\n{\nPACKITEM 1100\nPACKITEM 1100\n}\n\nEOF\n"));
    }
};

TEST_F(PotionEndToEnd, DrinkingOneOfTwoAgilityPotions) {
    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
    testclient::Client client;
    ASSERT_TRUE(client.AccountLogin(kLoopback, port_, "admin", kPassword)) << client.Error();
    testclient::Relay relay;
    ASSERT_TRUE(client.SelectServer(0, &relay)) << client.Error();
    serverstream::Packet charList;
    ASSERT_TRUE(client.GameLogin(relay, "admin", kPassword, nullptr, &charList)) << client.Error();
    testclient::NewCharacter drinker;
    drinker.name = "Drinker";
    ASSERT_TRUE(client.CreateCharacter(drinker)) << client.Error();
    const uint32_t pack = WornOnLayer(client.Entered(), client.Me().serial, 21);
    ASSERT_NE(pack, 0u);
    client.Drain(100);

    ASSERT_TRUE(client.Send(testclient::DoubleClickPacket(pack)));
    serverstream::Packet contents;
    ASSERT_TRUE(client.WaitFor(0x3C, &contents)) << client.Error();
    uint32_t potion = 0;
    // The entry count is at offset 3 and the entries follow from offset 5, 19 bytes each, so the
    // second starts at 24. Within an entry the serial is at 0, the item id at 4 and the amount at
    // 7.
    for (size_t i = 0, n = contents.U16(3); i < n; ++i) {
        const size_t at = 5 + 19 * i;
        if (contents.U16(at + 4) == 0x0F08) {
            potion = contents.U32(at);
            EXPECT_EQ(contents.U16(at + 7), 2) << "the kit's two potions lie in one pile";
        }
    }
    ASSERT_NE(potion, 0u) << "the kit holds the potions";
    client.Drain(100);

    ASSERT_TRUE(client.Send(testclient::DoubleClickPacket(potion)));
    bool told = false, bottle = false, pileAtOne = false;
    // The three results are collected as flags, so the order of their packets does not matter.
    for (const auto& p : client.Drain(300)) {
        if (p.id == 0x1C && p.Text(44) == "You feel more agile!") told = true;
        if (p.id == 0x25 && p.U16(5) == 0x0F0E && p.U32(14) == pack) bottle = true;
        // The pile keeps its serial and is sent again with its new amount, 2 - 1 = 1.
        if (p.id == 0x25 && p.U32(1) == potion && p.U16(8) == 1) pileAtOne = true;
    }
    EXPECT_TRUE(told);
    EXPECT_TRUE(bottle) << "an empty bottle appears in the pack";
    EXPECT_TRUE(pileAtOne) << "one potion is left";

    client.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

}  // namespace
