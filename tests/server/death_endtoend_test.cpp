// A staff member kills the banker beside the start with the kill command,
// against the real server binary; the save that follows leaves out nothing
// the banker had.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kPassword = "death-pass";
constexpr uint16_t kStartX = 1496, kStartY = 1628;
constexpr const char* kBankerFile = "05068000.qsf";

using serverstream::Packet;

class DeathEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/" + kBankerFile,
                                  "SECTION QNPC\n{\nNPC_SCP 1203\nX " + std::to_string(kStartX + 1) + "\nY " +
                                      std::to_string(kStartY) + "\nZ 0\n}\n\nEOF\n"));
    }
    // Every line of the world folder's files (logs among them) that holds the text.
    std::vector<std::string> LinesWith(const std::string& text) const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(world_)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line))
                if (line.find(text) != std::string::npos) out.push_back(entry.path().filename().string() + ": " + line);
        }
        return out;
    }
};

TEST_F(DeathEndToEnd, AKilledNpcLeavesNothingTheSaveCannotPlace) {
    cTestServer server;
    ASSERT_TRUE(server.Start(world_, {std::string("ORVALDE_ADMIN_PASSWORD=") + kPassword}, {"import", kBankerFile}) &&
                server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs))
        << server.Output();
    testclient::Client client;
    ASSERT_TRUE(EnterAsNew(client, "admin", kPassword, "Warden")) << client.Error();
    const testclient::Self me = client.Me();
    std::vector<Packet> seen = client.Entered();
    for (const Packet& p : client.Drain(200)) seen.push_back(p);
    uint32_t banker = 0;
    uint16_t body = 0;
    for (const Packet& p : seen)
        if (p.id == 0x78 && p.U32(3) != me.serial) {
            banker = p.U32(3);
            body = p.U16(7);
        }
    ASSERT_NE(banker, 0u) << "the banker is drawn beside the start";
    ASSERT_NE(WornOnLayer(seen, banker, 21), 0u) << "the banker wears a backpack";

    ASSERT_TRUE(client.Send(testclient::SpeechPacket("'KILL")));
    Packet cursor;
    ASSERT_TRUE(client.WaitFor(0x6C, &cursor)) << client.Error();
    ASSERT_TRUE(client.Send(testclient::TargetReplyPacket(cursor.U32(2), banker, kStartX + 1, kStartY, 0, body)));
    bool gone = false, corpse = false;
    for (const Packet& p : client.Drain(300)) {
        if (p.id == 0x1D && p.U32(1) == banker) gone = true;
        if (p.id == 0x1A && p.Has(7, 2) && (p.U16(7) & 0x7FFF) == 0x2006) corpse = true;
    }
    EXPECT_TRUE(gone) << "the dead banker is removed from view";
    EXPECT_TRUE(corpse) << "a corpse lies where it fell";

    ASSERT_TRUE(client.Send(testclient::SpeechPacket("'SAVE")));
    client.Drain(300);
    client.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    EXPECT_EQ(LinesWith("is not saved"), std::vector<std::string>{});
}

}  // namespace
