// Corpses against the real server binary: with a short decay time and a
// large player multiplier, staff kill an NPC and a new player; the NPC's
// corpse decays while the player's stays, and the player's corpse is still
// there after a save and a restart.
#include <signal.h>

#include <string>
#include <vector>

#include "server/banker_fixture.h"

namespace {

constexpr const char* kPassword = "corpse-pass";
constexpr uint16_t kCorpseGraphic = 0x2006;
// Decay 3 s; a player's corpse 100 times that: the one is gone long before
// the other could be, whatever the machine's pace.
constexpr const char* kDecaySettings =
    "SECTION IT\n{\nDECAYTIMER 3\nPLAYERCORPSEDECAYMULTIPLIER 100\n}\n\n"
    "SECTION ACCOUNTS\n{\nAUTO_CREATE_ACCTS 1\n}\n\n";
constexpr int kWaitRounds = 60;  // of 500 ms: half a minute at most

using serverstream::Packet;

class CorpseDecayEndToEnd : public BankerBesideStartTest {
protected:
    void SetUp() override {
        BankerBesideStartTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(),
                                    std::string("SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\n") + kDecaySettings));
    }
    // Kills the character by the staff command; the serial of the corpse drawn.
    static uint32_t Kill(testclient::Client& gm, uint32_t serial, uint16_t x, uint16_t y, uint16_t body) {
        Packet cursor;
        if (!gm.Send(testclient::SpeechPacket("'KILL")) || !gm.WaitFor(0x6C, &cursor)) return 0;
        if (!gm.Send(testclient::TargetReplyPacket(cursor.U32(2), serial, x, y, 0, body))) return 0;
        for (const Packet& p : gm.Drain(300))
            if (p.id == 0x1A && p.Has(7, 2) && (p.U16(7) & 0x7FFF) == kCorpseGraphic) return p.U32(3) & 0x7FFFFFFF;
        return 0;
    }
};

TEST_F(CorpseDecayEndToEnd, APlayersCorpseOutlastsAnNpcsThroughARestart) {
    uint32_t mine = 0;  // the player's corpse
    {
        cTestServer server;
        ASSERT_TRUE(StartWithBanker(server, kPassword)) << server.Output();
        testclient::Client client;
        ASSERT_TRUE(EnterAsNew(client, "admin", kPassword, "Warden")) << client.Error();
        const Banker banker = FindBanker(client);
        ASSERT_NE(banker.serial, 0u) << "the banker is drawn beside the start";
        testclient::Client player;
        ASSERT_TRUE(EnterAsNew(player, "wanderer", "wanderer-pass", "Wanderer")) << player.Error();
        const testclient::Self victim = player.Me();
        client.Drain(200);
        const uint32_t his = Kill(client, banker.serial, kBankerX, kBankerY, banker.body);
        ASSERT_NE(his, 0u) << "the banker leaves a corpse";
        mine = Kill(client, victim.serial, victim.x, victim.y, victim.body);
        ASSERT_NE(mine, 0u) << "the player leaves a corpse";
        player.Drain(100);

        bool hisGone = false, mineGone = false;
        for (int round = 0; round < kWaitRounds && !hisGone; ++round) {
            const std::vector<Packet> got = client.Drain(500);
            hisGone = Removed(got, his);
            mineGone = mineGone || Removed(got, mine);
        }
        EXPECT_TRUE(hisGone) << "the NPC's corpse decays after the decay time";
        EXPECT_FALSE(mineGone) << "the player's corpse lasts its multiplier times as long";

        ASSERT_TRUE(client.Send(testclient::SpeechPacket("'SAVE")));
        client.Drain(300);
        client.Close();
        player.Close();
        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
        EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    }

    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
    testclient::Client client;
    ASSERT_TRUE(EnterAgain(client, "admin", kPassword, "Warden")) << client.Error();
    std::vector<Packet> seen = client.Entered();
    for (const Packet& p : client.Drain(300)) seen.push_back(p);
    bool drawn = false;
    for (const Packet& p : seen)
        if (p.id == 0x1A && (p.U32(3) & 0x7FFFFFFF) == mine) drawn = true;
    EXPECT_TRUE(drawn) << "the corpse is back after the restart";
    // Longer than the plain decay time and the item check: still there.
    bool gone = false;
    for (int round = 0; round < 12 && !gone; ++round) gone = Removed(client.Drain(500), mine);
    EXPECT_FALSE(gone) << "the restart kept the longer decay";
    client.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
}

}  // namespace
