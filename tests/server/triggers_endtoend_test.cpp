// A trigger that asks for millions of lightning strikes, against the real
// server binary: the player who uses the item and the one beside him stay
// connected and go on playing.
#include <signal.h>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kAdminPassword = "bolt-admin-7711";
constexpr const char* kBystanderPassword = "bolt-near-8822";
constexpr uint16_t kCider = 0x09C8;

using serverstream::Packet;

class TriggerEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/accounts.adm",
                                  "SECTION ACCOUNT 0\n{\nNAME admin\nPASS " + std::string(kAdminPassword) +
                                      "\n}\n\nSECTION ACCOUNT 1\n{\nNAME near\nPASS " + kBystanderPassword +
                                      "\n}\n\nEOF\n"));
        // The kit's cider (trigger 51) calls down the storm.
        ASSERT_TRUE(WriteFileText(world_ + "/newbie.scp", "SECTION DEFAULT\n{\nPACKITEM 5701\n}\n\nEOF\n"));
        ASSERT_TRUE(WriteFileText(world_ + "/triggers.scp",
                                  "SECTION TRG 51\n{\nBOLT 36 d4 3000000\nMSG The sky answers.\n}\n\nEOF\n"));
    }
    // The serial of the kit's cider, from the pack's contents.
    static uint32_t Cider(testclient::Client& client, uint32_t pack) {
        if (!client.Send(testclient::DoubleClickPacket(pack))) return 0;
        Packet contents;
        if (!client.WaitFor(0x3C, &contents)) return 0;
        for (size_t i = 0, n = contents.U16(3); i < n; ++i) {
            const size_t at = 5 + 19 * i;
            if (contents.U16(at + 4) == kCider) return contents.U32(at);
        }
        return 0;
    }
    // Speech with the text: system texts (0x1C) or a player's words (0xAE).
    static bool Heard(const std::vector<Packet>& packets, const std::string& text) {
        for (const auto& p : packets) {
            if (p.id == 0x1C && p.Text(44) == text) return true;
            if (p.id == 0xAE && p.Text16(48) == text) return true;
        }
        return false;
    }
    static size_t Strikes(const std::vector<Packet>& packets) {
        size_t n = 0;
        for (const auto& p : packets)
            if (p.id == 0x70 && p.U16(10) == 0x36D4) ++n;
        return n;
    }
};

TEST_F(TriggerEndToEnd, AStormOfMillionsLeavesThePlayersNearConnected) {
    cTestServer server;
    ASSERT_TRUE(server.Start(world_, {}) && server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs))
        << server.Output();
    testclient::Client caller;
    ASSERT_TRUE(EnterAsNew(caller, "admin", kAdminPassword, "Caller")) << caller.Error();
    const uint32_t pack = WornOnLayer(caller.Entered(), caller.Me().serial, 21);
    ASSERT_NE(pack, 0u);
    testclient::Client bystander;
    ASSERT_TRUE(EnterAsNew(bystander, "near", kBystanderPassword, "Bystander")) << bystander.Error();
    caller.Drain(100);
    bystander.Drain(100);
    const uint32_t cider = Cider(caller, pack);
    ASSERT_NE(cider, 0u) << "the kit holds the cider";
    caller.Drain(100);

    ASSERT_TRUE(caller.Send(testclient::DoubleClickPacket(cider)));
    const std::vector<Packet> seen = caller.Drain(500);
    EXPECT_TRUE(Heard(seen, "The sky answers.")) << "the section runs on after the storm";
    const size_t struck = Strikes(seen);
    EXPECT_GT(struck, 334u);
    EXPECT_EQ(Strikes(bystander.Drain(500)), struck) << "the player beside sees every strike";

    // Both go on playing: each hears what the other says.
    ASSERT_TRUE(caller.Send(testclient::SpeechPacket("still here")));
    EXPECT_TRUE(Heard(bystander.Drain(300), "still here")) << bystander.Error();
    ASSERT_TRUE(bystander.Send(testclient::SpeechPacket("me too")));
    EXPECT_TRUE(Heard(caller.Drain(300), "me too")) << caller.Error();
    EXPECT_EQ(server.Output().find("send buffer overflow"), std::string::npos) << server.Output();

    caller.Close();
    bystander.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

}  // namespace
