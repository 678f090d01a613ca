// NPCs that come into the world while players are on, against the real
// server binary: a shopkeeper a staff member adds beside a player is drawn to
// both at once and sells to the player; the deer a respawn puts around a
// spawner are each drawn once.
#include <signal.h>

#include <map>
#include <set>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kPassword = "new-npc-pass";
// The first start location, where new characters stand.
constexpr uint16_t kStartX = 1496, kStartY = 1628;
// Named after the map square of the crossroads.
constexpr const char* kSpawnerFile = "05068000.qsf";

using serverstream::Packet;

class NewNpcEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        // The deer spawner of items.scp, three tiles from the start.
        ASSERT_TRUE(WriteFileText(world_ + "/" + kSpawnerFile,
                                  "SECTION QITEM\n{\nITEM_SCP 1087\nX " + std::to_string(kStartX + 3) + "\nY " +
                                      std::to_string(kStartY + 3) + "\nZ 0\n}\n\nEOF\n"));
    }

    // A second player's account is made at its first login.
    bool Start(cTestServer& server, bool withSpawner) {
        if (!PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(),
                             "SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\nSECTION ACCOUNTS\n{\nAUTO_CREATE_ACCTS 1\n}\n\n"))
            return false;
        std::vector<std::string> args;
        if (withSpawner) args = {"import", kSpawnerFile};
        return server.Start(world_, {std::string("ORVALDE_ADMIN_PASSWORD=") + kPassword}, args) &&
               server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs);
    }

    // Logged in on the account (made on first use) with a new character.
    void Enter(testclient::Client& c, const std::string& account, const std::string& name) {
        ASSERT_TRUE(EnterAsNew(c, account, kPassword, name)) << c.Error();
        c.Drain(200);
    }

    // How often each character other than those listed was drawn (0x78).
    static std::map<uint32_t, int> Drawn(const std::vector<Packet>& packets, const std::set<uint32_t>& players) {
        std::map<uint32_t, int> drawn;
        for (const auto& p : packets)
            if (p.id == 0x78 && players.count(p.U32(3)) == 0) ++drawn[p.U32(3)];
        return drawn;
    }

    static bool Heard(const std::vector<Packet>& packets, const std::string& prefix) {
        for (const auto& p : packets)
            if (p.id == 0x1C && p.Text(44).rfind(prefix, 0) == 0) return true;
        return false;
    }
};

TEST_F(NewNpcEndToEnd, AStaffAddedShopkeeperIsDrawnAtOnceAndSells) {
    cTestServer server;
    ASSERT_TRUE(Start(server, false)) << server.Output();
    testclient::Client staff, player;
    Enter(staff, "admin", "Warden");
    Enter(player, "buyer", "Buyer");
    staff.Drain(100);
    const testclient::Self me = player.Me();
    const std::set<uint32_t> players = {staff.Me().serial, me.serial};

    ASSERT_TRUE(staff.Send(testclient::SpeechPacket("'ADDNPC 1200")));
    Packet cursor;
    ASSERT_TRUE(staff.WaitFor(0x6C, &cursor)) << staff.Error();
    ASSERT_TRUE(staff.Send(testclient::TargetReplyPacket(cursor.U32(2), 0, me.x + 2, me.y, me.z)));
    const std::map<uint32_t, int> seen = Drawn(player.Drain(300), players);
    ASSERT_EQ(seen.size(), 1u) << "the new shopkeeper and nothing else";
    const uint32_t vendor = seen.begin()->first;
    EXPECT_EQ(seen.begin()->second, 1) << "drawn once";
    EXPECT_EQ(Drawn(staff.Drain(100), players), seen) << "the staff member sees it too";

    // At once a customer: the stock, its prices, and a purchase.
    ASSERT_TRUE(player.Send(testclient::SpeechPacket("vendor buy")));
    std::vector<Packet> window;
    Packet prices;
    ASSERT_TRUE(player.WaitFor(0x74, &prices, &window)) << player.Error();
    const Packet* stock = nullptr;
    for (const auto& p : window)
        if (p.id == 0x3C && p.U32(5 + 13) == prices.U32(3)) stock = &p;
    ASSERT_NE(stock, nullptr) << "the contents of the priced container";
    ASSERT_GE(stock->U16(3), 1);
    const uint32_t item = stock->U32(5);
    player.Drain(100);
    const std::vector<uint8_t> buy = {0x3B, 0x00, 15,
                                      static_cast<uint8_t>(vendor >> 24), static_cast<uint8_t>(vendor >> 16),
                                      static_cast<uint8_t>(vendor >> 8), static_cast<uint8_t>(vendor), 0x02,
                                      0x1A, static_cast<uint8_t>(item >> 24), static_cast<uint8_t>(item >> 16),
                                      static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item), 0x00, 0x01};
    ASSERT_TRUE(player.Send(buy));
    const std::vector<Packet> sold = player.Drain(300);
    EXPECT_TRUE(Heard(sold, "Here you are, Buyer.")) << "the shopkeeper sells";
    bool delivered = false;
    for (const auto& p : sold)
        if (p.id == 0x25) delivered = true;
    EXPECT_TRUE(delivered) << "the goods go into the pack";

    staff.Close();
    player.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

TEST_F(NewNpcEndToEnd, WhatARespawnMakesInRangeIsDrawnOnce) {
    cTestServer server;
    ASSERT_TRUE(Start(server, true)) << server.Output();
    testclient::Client staff;
    Enter(staff, "admin", "Warden");
    const std::set<uint32_t> players = {staff.Me().serial};

    ASSERT_TRUE(staff.Send(testclient::SpeechPacket("'RESPAWN")));
    std::vector<Packet> seen;
    bool complete = false;
    for (int i = 0; i < 40 && !complete; ++i) {
        for (const auto& p : staff.Drain(100)) {
            seen.push_back(p);
            if (p.id == 0x1C && p.Text(44) == "Respawn now complete.") complete = true;
        }
    }
    ASSERT_TRUE(complete);
    for (const auto& p : staff.Drain(200)) seen.push_back(p);
    const std::map<uint32_t, int> drawn = Drawn(seen, players);
    int deer = 0;
    for (const auto& p : seen)
        if (p.id == 0x78 && p.U16(7) == 0x00ED) ++deer;
    EXPECT_EQ(deer, 3) << "the spawner's three deer";
    for (const auto& [serial, times] : drawn) EXPECT_EQ(times, 1) << "serial " << serial;

    staff.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

}  // namespace
