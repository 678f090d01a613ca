#pragma once
// New players of the shipped scripts on the real server binary: each makes
// his own account, enters with three skills of his choosing and the kit the
// best of them gives, and reads his pack as the client lists it.
#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include "server/binary_fixture.h"

// The answer to the item menu the server sent: the entry counted from 1.
inline serverstream::Bytes MenuChoicePacket(const serverstream::Packet& menu, uint16_t entry) {
    return testclient::MenuChoicePacket(menu.U32(3), menu.U16(7), entry);
}

class DemoPlayerTest : public BinaryServerTest {
protected:
    explicit DemoPlayerTest(std::string password) : password_(std::move(password)) {}

    struct Skill {
        uint8_t number, value;
    };

    // Players make their own accounts; a use or a skill waits for nothing.
    // With `import`, the start's world file comes in on this first start.
    void Start(cTestServer& server, bool import, const std::string& moreSettings = "") {
        ASSERT_TRUE(PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(),
                                    "SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\nSECTION ACCOUNTS\n{\nAUTO_CREATE_ACCTS 1\n}\n\n"
                                    "SECTION IT\n{\nOBJECTDELAY 0\nSKILLDELAY 0\n" +
                                        moreSettings + "}\n\n"));
        std::vector<std::string> args;
        if (import) args = {"import", kStartFile};
        ASSERT_TRUE(StartServer(server, password_, args)) << server.Output();
    }

    // A new account's first character of this name with these three skills;
    // its pack's contents are read once it stands in the world.
    void Enter(testclient::Client& client, const std::string& account, const std::string& name,
               const std::vector<Skill>& skills) {
        testclient::NewCharacter hero;
        hero.name = name;
        hero.intelligence = 35;
        for (size_t i = 0; i < 3; ++i) {
            hero.skills[i][0] = skills[i].number;
            hero.skills[i][1] = skills[i].value;
        }
        ASSERT_TRUE(EnterAsNew(client, account, password_, hero)) << client.Error();
        pack_ = WornOnLayer(client.Entered(), client.Me().serial, 21);
        ASSERT_NE(pack_, 0u);
        client.Drain(100);
        ReadPack(client);
    }

    // The pack's contents, as its 0x3C lists them: serial, graphic, amount.
    struct Held {
        uint32_t serial;
        uint16_t graphic, amount;
    };
    void ReadPack(testclient::Client& client) {
        ASSERT_TRUE(client.Send(testclient::DoubleClickPacket(pack_)));
        serverstream::Packet contents;
        ASSERT_TRUE(Await(client, 0x3C, &contents)) << client.Error();
        held_.clear();
        for (size_t i = 0, n = contents.U16(3); i < n; ++i) {
            const size_t at = 5 + 19 * i;
            held_.push_back({contents.U32(at), contents.U16(at + 4), contents.U16(at + 7)});
        }
        client.Drain(100);
    }
    uint32_t InPack(uint16_t graphic) const {
        for (const Held& h : held_)
            if (h.graphic == graphic) return h.serial;
        return 0;
    }
    int AmountInPack(uint16_t graphic) const {
        int sum = 0;
        for (const Held& h : held_)
            if (h.graphic == graphic) sum += h.amount;
        return sum;
    }

    // What came until the packet of this id, which is the last one; empty
    // when it did not come within the rounds. Townsfolk walking keep a plain
    // wait for one packet alive, so the wait is counted in quiet spells.
    static std::vector<serverstream::Packet> Until(testclient::Client& client, uint8_t id, int rounds = 4) {
        std::vector<serverstream::Packet> seen;
        for (int round = 0; round < rounds; ++round) {
            for (serverstream::Packet& p : client.Drain(300)) {
                seen.push_back(std::move(p));
                if (seen.back().id == id) return seen;
            }
        }
        return {};
    }
    static bool Await(testclient::Client& client, uint8_t id, serverstream::Packet* out) {
        const auto seen = Until(client, id);
        if (seen.empty()) return false;
        *out = seen.back();
        return true;
    }

    // A staff member makes the player a master of the skill, so the craft or
    // cast does not hang on a roll; the way there is the player's own.
    static void Master(testclient::Client& staff, const testclient::Client& player, const std::string& skill) {
        ASSERT_TRUE(staff.Send(testclient::SpeechPacket("'SET " + skill + " 1000")));
        serverstream::Packet cursor;
        ASSERT_TRUE(Await(staff, 0x6C, &cursor)) << staff.Error();
        ASSERT_TRUE(staff.Send(testclient::TargetReplyPacket(cursor.U32(2), player.Me().serial, kStartX, kStartY, 0)));
        staff.Drain(200);
    }

    static void Stop(cTestServer& server) {
        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
        EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    }
    static void Stop(testclient::Client& client, cTestServer& server) {
        client.Close();
        Stop(server);
    }

    std::string password_;
    uint32_t pack_ = 0;
    std::vector<Held> held_;
};
