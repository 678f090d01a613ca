// The real server binary with a spell script in the older format: start-up
// ends with its error before the loop.
#include "server/binary_fixture.h"

namespace {

class OldSpellScriptTest : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/spells.scp", "SECTION SPELL 1\n{\nMANA 4 4 0\n}\nSPELLS\nEOF\n"));
    }
};

TEST_F(OldSpellScriptTest, StartupEndsWithTheError) {
    cTestServer server;
    ASSERT_TRUE(server.Start(world_, {"ORVALDE_ADMIN_PASSWORD=test-admin-pass"}));
    ASSERT_TRUE(server.WaitForExit(kStartTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 255) << server.Output();
    EXPECT_EQ(server.Output().find("Orvalde: Startup Complete"), std::string::npos);
    EXPECT_EQ(server.Output().find("Clearing IM Menus"), std::string::npos);
    EXPECT_FALSE(FilesContaining(world_, "CAUTION: spells_new.scp seems to be in old spells format").empty());
}

}  // namespace
