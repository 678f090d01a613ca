// A banker standing by the start of a new character, against the real server
// binary: "bank" opens the box, gold put in is counted, and a withdrawal
// without a sound amount moves nothing.
#include <signal.h>

#include "server/banker_fixture.h"

namespace {

constexpr const char* kPassword = "bank-pass";
constexpr uint16_t kGold = 0x0EED;

using serverstream::Packet;

class BankEndToEnd : public BankerBesideStartTest {
protected:
    // What the client is sent after saying the line.
    static std::vector<Packet> Said(testclient::Client& client, const std::string& line) {
        EXPECT_TRUE(client.Send(testclient::SpeechPacket(line)));
        return client.Drain(300);
    }

    // The lines NPCs spoke, as 0x1C texts from anyone but the system.
    static std::vector<std::string> NpcTexts(const std::vector<Packet>& packets, uint32_t self) {
        std::vector<std::string> out;
        for (const auto& p : packets)
            if (p.id == 0x1C && p.U32(3) != 0xFFFFFFFF && p.U32(3) != self) out.push_back(p.Text(44));
        return out;
    }

    // Gold piles the pack's contents 0x3C lists, summed.
    static int32_t GoldListed(const Packet& contents) {
        int32_t sum = 0;
        for (size_t i = 0, n = contents.U16(3); i < n; ++i) {
            const size_t at = 5 + 19 * i;
            if (contents.U16(at + 4) == kGold) sum += contents.U16(at + 7);
        }
        return sum;
    }

    // The gold the 0x3C after the box's 0x24 lists; -1 when the box did not open.
    static int32_t GoldInBox(const std::vector<Packet>& packets, uint32_t box) {
        bool opened = false;
        for (const auto& p : packets) {
            if (p.id == 0x24 && p.U32(1) == box) opened = true;
            if (p.id == 0x3C && opened) return GoldListed(p);
        }
        return -1;
    }

    // Gold shown appearing anywhere: in a container (0x25) or on the ground (0x1A).
    static int32_t GoldShown(const std::vector<Packet>& packets) {
        int32_t piles = 0;
        for (const auto& p : packets) {
            if (p.id == 0x25 && p.U16(5) == kGold) ++piles;
            if (p.id == 0x1A && p.Has(7, 2) && (p.U16(7) & 0x7FFF) == kGold) ++piles;
        }
        return piles;
    }
};

TEST_F(BankEndToEnd, BankOpensTheBoxAndANegativeWithdrawalMovesNoGold) {
    cTestServer server;
    ASSERT_TRUE(StartWithBanker(server, kPassword)) << server.Output();
    testclient::Client client;
    ASSERT_TRUE(client.AccountLogin(kLoopback, port_, "admin", kPassword)) << client.Error();
    testclient::Relay relay;
    ASSERT_TRUE(client.SelectServer(0, &relay)) << client.Error();
    ASSERT_TRUE(client.GameLogin(relay, "admin", kPassword)) << client.Error();
    testclient::NewCharacter saver;
    saver.name = "Saver";
    ASSERT_TRUE(client.CreateCharacter(saver)) << client.Error();
    const testclient::Self me = client.Me();
    ASSERT_EQ(me.x, kStartX);
    ASSERT_EQ(me.y, kStartY);
    const uint32_t pack = WornOnLayer(client.Entered(), me.serial, 21);
    ASSERT_NE(pack, 0u);
    client.Drain(100);

    ASSERT_TRUE(client.Send(testclient::DoubleClickPacket(pack)));
    Packet contents;
    ASSERT_TRUE(client.WaitFor(0x3C, &contents)) << client.Error();
    uint32_t gold = 0;
    uint16_t carried = 0;
    for (size_t i = 0, n = contents.U16(3); i < n; ++i) {
        const size_t at = 5 + 19 * i;
        if (contents.U16(at + 4) == kGold) {
            gold = contents.U32(at);
            carried = contents.U16(at + 7);
        }
    }
    ASSERT_NE(gold, 0u) << "a new character carries its starting gold";
    client.Drain(100);

    // "bank": the box is drawn on its layer, opened, and its contents follow.
    auto sent = Said(client, "bank");
    uint32_t box = 0;
    size_t openedAt = sent.size(), contentsAt = sent.size();
    for (size_t i = 0; i < sent.size(); ++i) {
        const Packet& p = sent[i];
        if (p.id == 0x2E && p.U8(8) == 29 && p.U32(9) == me.serial) box = p.U32(1);
        if (p.id == 0x24 && openedAt == sent.size()) {
            openedAt = i;
            EXPECT_EQ(p.U32(1), box) << "the box opened is the one drawn";
        }
        if (p.id == 0x3C && openedAt < sent.size() && contentsAt == sent.size()) contentsAt = i;
    }
    ASSERT_NE(box, 0u) << "the bank box is drawn on layer 29";
    ASSERT_LT(openedAt, sent.size()) << "0x24 opens the box";
    ASSERT_LT(contentsAt, sent.size()) << "0x3C lists the box after it opened";
    EXPECT_EQ(sent[contentsAt].U16(3), 0) << "a new bank box is empty";

    // The carried gold into the box: the opened box is within reach.
    ASSERT_TRUE(client.Send(testclient::PickUpPacket(gold, carried)));
    client.Drain(150);
    ASSERT_TRUE(client.Send(testclient::DropPacket(gold, 40, 40, 0, box)));
    for (const auto& p : client.Drain(150)) EXPECT_NE(p.id, 0x27) << "the drop into the box is taken";
    // Balance answers are timed (one in ten seconds): asked once; after
    // that the box's own contents tell what it holds.
    EXPECT_EQ(NpcTexts(Said(client, "balance"), me.serial),
              std::vector<std::string>{"Saver's balance as of now is " + std::to_string(carried) + "."});
    EXPECT_EQ(GoldInBox(Said(client, "bank"), box), carried);

    // A negative amount is no amount: nothing appears, the bank keeps its gold.
    sent = Said(client, "withdraw -5");
    EXPECT_EQ(GoldShown(sent), 0) << "no gold appears";
    EXPECT_TRUE(NpcTexts(sent, me.serial).empty()) << "the banker does not answer";
    EXPECT_EQ(GoldInBox(Said(client, "bank"), box), carried);
    ASSERT_TRUE(client.Send(testclient::DoubleClickPacket(pack)));
    ASSERT_TRUE(client.WaitFor(0x3C, &contents)) << client.Error();
    EXPECT_EQ(GoldListed(contents), 0) << "the pack holds no gold";
    client.Drain(100);

    // A sound amount does move gold, so the checks above can see it.
    sent = Said(client, "withdraw 30");
    EXPECT_GE(GoldShown(sent), 1);
    EXPECT_EQ(GoldInBox(Said(client, "bank"), box), carried - 30);

    client.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

}  // namespace
