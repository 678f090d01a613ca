// A burst of logins against the real server binary while a player walks:
// everyone enters and every walk request is answered.
#include "loadplayers.h"
#include "server/binary_fixture.h"

namespace {

constexpr int kBurst = 20;

class LoginBurstTest : public BinaryServerTest {
protected:
    // The burst's accounts, and the walker's, in clear text as an operator
    // writes them: hashed at the start-up load.
    void WriteWorldFiles() override {
        std::string file;
        auto account = [&file](int number, const std::string& name) {
            file += "SECTION ACCOUNT " + std::to_string(number) + "\n{\nNAME " + name + "\nPASS " + name + "\n}\n\n";
        };
        account(0, "admin-burst");
        for (int i = 1; i <= kBurst; ++i) account(i, "burst" + std::to_string(i));
        account(kBurst + 1, "burstw1");
        ASSERT_TRUE(WriteFileText(world_ + "/accounts.adm", file + "EOF\n"));
    }
};

TEST_F(LoginBurstTest, TwentyLogInAtOnceWhileOneWalks) {
    cTestServer server;
    ASSERT_TRUE(StartServer(server, "burst-admin-pass")) << server.Output();
    load::Options o;
    o.port = port_;
    o.players = kBurst;
    o.walkers = 1;
    o.steps = 1;
    o.prefix = "burst";
    const load::Result r = load::Run(o);
    std::string errors;
    for (const auto& [kind, n] : r.errors) errors += kind + " x" + std::to_string(n) + "; ";
    EXPECT_EQ(r.entered, kBurst) << errors;
    EXPECT_EQ(r.walkersEntered, 1) << errors;
    EXPECT_EQ(r.answered, r.expected) << errors;
    EXPECT_EQ(r.walkerAnswered, r.walkerRequests) << errors;
    EXPECT_FALSE(r.walkerBurstMs.empty()) << "the walker walked while the others logged in";
    EXPECT_TRUE(load::Passed(r));
    // Written by the server: no clear password is left.
    const std::string accounts = ReadFileText(world_ + "/accounts.adm");
    EXPECT_EQ(accounts.find("PASS burst1\n"), std::string::npos);
}

}  // namespace
