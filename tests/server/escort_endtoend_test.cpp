// An escort from the town's escort spawner on the real server binary: a new
// player sees him come and wait, the shard is stopped and started again, and
// the loaded escort still waits beside the player after more than a minute.
#include <signal.h>

#include <string>
#include <vector>

#include "server/binary_fixture.h"

namespace {

using serverstream::Packet;

constexpr const char* kPassword = "escort-pass-77";
constexpr uint16_t kHuman = 0x0190;
// Quiet spells of 500 ms: the spawner's first pass, and longer than a
// minute of the world pass.
constexpr int kSpawnRounds = 60, kWatchRounds = 130;

class EscortEndToEnd : public BinaryServerTest {
protected:
    // The escort spawner by the start, as the town's decoration places it
    // but with no wait before its first traveller.
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/" + kStartFile,
                                  "SECTION ITEM\n{\nNAME escort spawner\nID 7955\nX " + std::to_string(kStartX + 3) +
                                      "\nY " + std::to_string(kStartY - 3) +
                                      "\nTYPE 125\nMOREX 2180\nMOREY 0\nMOREZ 0\nVISIBLE 2\n}\n\nEOF\n"));
    }

    // The first human NPC drawn to the player; 0 when none came.
    static uint32_t Traveller(const std::vector<Packet>& seen, uint32_t me) {
        for (const Packet& p : seen)
            if (p.id == 0x78 && p.U32(3) != me && p.U16(7) == kHuman) return p.U32(3);
        return 0;
    }

    // Watches the escort for longer than a minute; false when he was taken
    // from the player's view.
    static bool Stays(testclient::Client& client, uint32_t escort) {
        for (int round = 0; round < kWatchRounds; ++round)
            if (Removed(client.Drain(500), escort)) return false;
        return true;
    }
};

TEST_F(EscortEndToEnd, ALoadedEscortWaitsThroughAMinuteAfterARestart) {
    uint32_t escort = 0;
    {
        cTestServer server;
        ASSERT_TRUE(StartServer(server, kPassword, {"import", kStartFile})) << server.Output();
        testclient::Client player;
        ASSERT_TRUE(EnterAsNew(player, "admin", kPassword, "Guide")) << player.Error();
        escort = Traveller(player.Entered(), player.Me().serial);
        for (int round = 0; round < kSpawnRounds && escort == 0; ++round)
            escort = Traveller(player.Drain(500), player.Me().serial);
        ASSERT_NE(escort, 0u) << "the spawner's traveller comes" << server.Output();
        EXPECT_TRUE(Stays(player, escort)) << "he waits for his guide";
        player.Close();
        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
        EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    }

    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
    testclient::Client player;
    ASSERT_TRUE(EnterAgain(player, "admin", kPassword, "Guide")) << player.Error();
    std::vector<Packet> seen = player.Entered();
    for (Packet& p : player.Drain(300)) seen.push_back(std::move(p));
    bool drawn = false;
    for (const Packet& p : seen) drawn = drawn || (p.id == 0x78 && p.U32(3) == escort);
    ASSERT_TRUE(drawn) << "the escort was saved and loaded" << server.Output();
    EXPECT_TRUE(Stays(player, escort)) << "and still waits after the restart" << server.Output();
    player.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
}

}  // namespace
