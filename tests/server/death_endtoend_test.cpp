// A staff member kills the banker beside the start with the kill command,
// against the real server binary; the save that follows leaves out nothing
// the banker had.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/banker_fixture.h"

namespace {

constexpr const char* kPassword = "death-pass";

using serverstream::Packet;

// Adds a text search over the world folder to the banker fixture. world_ comes from the base
// class, so the search covers whatever the server process has left on disk there, at any depth.
class DeathEndToEnd : public BankerBesideStartTest {
protected:
    // Every line of the world folder's files (logs among them) that holds the text.
    std::vector<std::string> LinesWith(const std::string& text) const {
        // Each hit carries its file's name, so a failed comparison prints where the line was found
        // as well as its text.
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
    ASSERT_TRUE(StartWithBanker(server, kPassword)) << server.Output();
    testclient::Client client;
    ASSERT_TRUE(EnterAsNew(client, "admin", kPassword, "Warden")) << client.Error();
    const Banker found = FindBanker(client);
    const uint32_t banker = found.serial;
    ASSERT_NE(banker, 0u) << "the banker is drawn beside the start";
    // A precondition for the last check: a banker with nothing on would leave the save nothing to
    // misplace.
    ASSERT_NE(WornOnLayer(found.seen, banker, 21), 0u) << "the banker wears a backpack";

    ASSERT_TRUE(client.Send(testclient::SpeechPacket("'KILL")));
    Packet cursor;
    ASSERT_TRUE(client.WaitFor(0x6C, &cursor)) << client.Error();
    // The reply has to carry the cursor id from the server's own 0x6C packet, hence the read at
    // offset 2.
    ASSERT_TRUE(client.Send(testclient::TargetReplyPacket(cursor.U32(2), banker, kBankerX, kBankerY, 0, found.body)));
    bool gone = false, corpse = false;
    for (const Packet& p : client.Drain(300)) {
        if (p.id == 0x1D && p.U32(1) == banker) gone = true;
        // Has(7, 2) guards the read of a short packet, and the mask drops the graphic's top bit
        // before the compare.
        if (p.id == 0x1A && p.Has(7, 2) && (p.U16(7) & 0x7FFF) == 0x2006) corpse = true;
    }
    EXPECT_TRUE(gone) << "the dead banker is removed from view";
    EXPECT_TRUE(corpse) << "a corpse lies where it fell";

    ASSERT_TRUE(client.Send(testclient::SpeechPacket("'SAVE")));
    client.Drain(300);
    client.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    // Searched only after the server has exited, and compared with an empty list so that a failure
    // prints the offending lines.
    EXPECT_EQ(LinesWith("is not saved"), std::vector<std::string>{});
}

}  // namespace
