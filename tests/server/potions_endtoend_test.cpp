// A new character's kit of two agility potions, drunk from the backpack
// against the real server binary.
#include <signal.h>

#include <filesystem>

#include "server/testserver.h"
#include "support/support.h"
#include "testclient.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 30000;
constexpr uint32_t kLoopback = 0x7F000001;
constexpr const char* kPassword = "potion-pass";

class PotionEndToEnd : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_FALSE(SharedDemoData().empty());
        port_ = FreeLoopbackPort();
        ASSERT_NE(port_, 0);
        world_ = Path("world");
        fs::create_directory(world_);
        // The kit comes first: the shipped scripts do not replace it.
        ASSERT_TRUE(WriteFileText(world_ + "/newbie.scp", "SECTION DEFAULT\n{\nPACKITEM 1100\nPACKITEM 1100\n}\n\nEOF\n"));
        ASSERT_TRUE(PrepareWorldDir(world_, port_, SharedDemoData()));
    }

    uint16_t port_ = 0;
    std::string world_;
};

// The serial of the item worn on the layer, from the character's own 0x78.
uint32_t WornOnLayer(const std::vector<serverstream::Packet>& packets, uint32_t wearer, uint8_t layer) {
    for (const auto& p : packets) {
        if (p.id != 0x78 || p.U32(3) != wearer) continue;
        size_t at = 19;
        while (p.Has(at, 4) && p.U32(at) != 0) {
            const uint16_t graphic = p.U16(at + 4);
            const size_t layerAt = at + 6 + ((graphic & 0x8000) ? 2 : 0);
            if (!p.Has(layerAt, 1)) break;
            if (p.U8(layerAt) == layer) return p.U32(at);
            at = layerAt + 1;
        }
    }
    return 0;
}

TEST_F(PotionEndToEnd, DrinkingOneOfTwoAgilityPotions) {
    cTestServer server;
    ASSERT_TRUE(server.Start(world_, {std::string("ORVALDE_ADMIN_PASSWORD=") + kPassword}) &&
                server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs))
        << server.Output();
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
    for (const auto& p : client.Drain(300)) {
        if (p.id == 0x1C && p.Text(44) == "You feel more agile!") told = true;
        if (p.id == 0x25 && p.U16(5) == 0x0F0E && p.U32(14) == pack) bottle = true;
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
