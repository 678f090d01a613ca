#pragma once
// Two or more new players of the real server binary trading at the start,
// each on an account the login makes.
#include <signal.h>

#include <string>
#include <utility>

#include "server/binary_fixture.h"

class TradeTest : public BinaryServerTest {
protected:
    explicit TradeTest(std::string password) : password_(std::move(password)) {}

    struct Player {
        testclient::Client client;
        testclient::Self me;
        uint32_t pack = 0;
    };

    // Through start-up, players making their own accounts.
    void Start(cTestServer& server) {
        ASSERT_TRUE(PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(),
                                    std::string("SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\n") +
                                        "SECTION ACCOUNTS\n{\nAUTO_CREATE_ACCTS 1\n}\n\n"));
        ASSERT_TRUE(StartServer(server, password_)) << server.Output();
    }

    void Enter(Player& p, const std::string& account, const testclient::NewCharacter& hero) {
        ASSERT_TRUE(EnterAsNew(p.client, account, password_, hero)) << p.client.Error();
        p.me = p.client.Me();
        p.pack = WornOnLayer(p.client.Entered(), p.me.serial, 21);
        ASSERT_NE(p.pack, 0u);
    }
    void Enter(Player& p, const std::string& account, const std::string& name) {
        testclient::NewCharacter hero;
        hero.name = name;
        Enter(p, account, hero);
    }

    // 0x6F action 2: the player's accept box ticked (1) or cleared (0).
    static testclient::Bytes Accept(uint32_t box, uint8_t value = 1) {
        testclient::Bytes b(17, 0);
        b[0] = 0x6F;
        b[2] = 17;
        b[3] = 2;
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(box >> (24 - 8 * i));
        b[11] = value;
        return b;
    }

    // Some of the item dropped on the partner opens a trade; the accept boxes
    // as the partner's window (0x6F action 0) names them.
    static void Offer(Player& from, Player& to, uint32_t item, uint16_t amount, uint32_t* toBox, uint32_t* fromBox) {
        ASSERT_TRUE(from.client.Send(testclient::PickUpPacket(item, amount)));
        from.client.Drain(150);
        ASSERT_TRUE(from.client.Send(testclient::DropPacket(item, 0xFFFF, 0xFFFF, 0, to.me.serial)));
        serverstream::Packet opened;
        ASSERT_TRUE(to.client.WaitFor(0x6F, &opened)) << to.client.Error();
        ASSERT_EQ(opened.U8(3), 0);
        *toBox = opened.U32(8);
        *fromBox = opened.U32(12);
        from.client.Drain(150);
    }

    static void Stop(Player& a, Player& b, cTestServer& server) {
        a.client.Close();
        b.client.Close();
        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
        EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    }

    std::string password_;
};
