#pragma once
// The real server binary with the shipped banker standing one tile east of
// the start, in the world file the first start imports.
#include <string>
#include <vector>

#include "server/binary_fixture.h"

class BankerBesideStartTest : public BinaryServerTest {
protected:
    static constexpr const char* kBankerFile = kStartFile;
    static constexpr uint16_t kBankerX = kStartX + 1, kBankerY = kStartY;

    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/" + kBankerFile,
                                  Placed("QNPC", "NPC_SCP", 1203, kBankerX, kBankerY) + "EOF\n"));
    }

    // Through start-up, the banker imported.
    bool StartWithBanker(cTestServer& server, const std::string& password) {
        return StartServer(server, password, {"import", kBankerFile});
    }

    // The banker as the entered client was shown it: the one character drawn
    // (0x78) other than the client's own, and what was seen up to then.
    struct Banker {
        uint32_t serial = 0;
        uint16_t body = 0;
        std::vector<serverstream::Packet> seen;
    };
    static Banker FindBanker(testclient::Client& client) {
        Banker banker;
        const testclient::Self me = client.Me();
        banker.seen = client.Entered();
        for (const serverstream::Packet& p : client.Drain(200)) banker.seen.push_back(p);
        for (const serverstream::Packet& p : banker.seen)
            if (p.id == 0x78 && p.U32(3) != me.serial) {
                banker.serial = p.U32(3);
                banker.body = p.U16(7);
            }
        return banker;
    }
};
