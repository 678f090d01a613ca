// The remote console, the watchdog link and the status pages against the
// real server binary: an operator's session over loopback with a player in
// the world, a watchdog that queries and stops the server, and the pages a
// browser shows.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "loadplayers.h"
#include "platform/watchdog.h"
#include "server/binary_fixture.h"
#include "support/racclient.h"
#include "support/watchdogclient.h"

namespace {

constexpr const char* kAdminPassword = "console-pass-4411";
constexpr const char* kViewerPassword = "viewer-pass-5522";
constexpr const char* kNewPassword = "brand-new-pass-6633";

using serverstream::Packet;

class ConsoleEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        // Clear text here: the server stores only its hash.
        ASSERT_TRUE(WriteFileText(world_ + "/accounts.adm",
                                  "SECTION ACCOUNT 0\n{\nNAME admin\nPASS " + std::string(kAdminPassword) +
                                      "\nREMOTEADMIN\n}\n\nSECTION ACCOUNT 1\n{\nNAME viewer\nPASS " +
                                      kViewerPassword + "\n}\n\nEOF\n"));
    }
    void Prepare(const std::string& extra) {
        racPort_ = FreeLoopbackPort();
        ASSERT_NE(racPort_, 0);
        // The fixture's settings with the console's section added.
        const std::string settings = "SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\nSECTION REMOTE_ADMIN\n{\nENABLE\nPORT " +
                                     std::to_string(racPort_) + "\n}\n\n" + extra;
        ASSERT_TRUE(PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(), settings));
    }
    bool Start(cTestServer& server, const std::vector<std::string>& env = {}) {
        return server.Start(world_, env) && server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs);
    }
    // Logged in, at the first prompt.
    bool LogIn(RacClient& c, const std::string& name, const std::string& password) {
        if (!c.Connect(racPort_) || !c.WaitFor("username : ")) return false;
        c.Send(name + "\r\n");
        if (!c.WaitFor("password : ")) return false;
        c.Send(password + "\r\n");
        return c.WaitFor("$") || c.Closed();
    }
    std::string Command(RacClient& c, const std::string& line) {
        c.Take();
        c.Send(line + "\r\n");
        c.WaitFor("A Orvalde shard $");
        return c.Take();
    }
    // A player of the account in the world.
    bool Enter(testclient::Client& client, const std::string& name) {
        testclient::Relay relay;
        testclient::NewCharacter ch;
        ch.name = name;
        return client.AccountLogin(kLoopback, port_, "admin", kAdminPassword) && client.SelectServer(0, &relay) &&
               client.GameLogin(relay, "admin", kAdminPassword) && client.CreateCharacter(ch);
    }

    uint16_t racPort_ = 0;
};

TEST_F(ConsoleEndToEnd, AnOperatorSession) {
    Prepare("");
    cTestServer server;
    ASSERT_TRUE(Start(server)) << server.Output();

    // Without the variable there is no watchdog block of this server.
    const int block = shm_open(kWatchdogBlockName, O_RDONLY, 0);
    if (block >= 0) {
        uint32_t words[3] = {};
        if (pread(block, words, sizeof words, 0) == static_cast<ssize_t>(sizeof words)) {
            EXPECT_NE(words[2], static_cast<uint32_t>(server.Pid()));
        }
        close(block);
    }

    // Loopback only: another address of the loopback net finds nobody.
    RacClient outside;
    EXPECT_FALSE(outside.Connect(racPort_, "127.0.0.2"));

    RacClient refused;
    ASSERT_TRUE(LogIn(refused, "viewer", kViewerPassword));
    EXPECT_TRUE(refused.WaitClosed());
    EXPECT_NE(refused.Joined().find("\r\nAccess Denied."), std::string::npos);

    RacClient op;
    ASSERT_TRUE(LogIn(op, "admin", kAdminPassword)) << op.Joined();
    ASSERT_NE(op.Joined().find("Welcome to the A Orvalde shard administration console"), std::string::npos);
    EXPECT_NE(op.Joined().find(std::string(strlen(kAdminPassword), '*')), std::string::npos);
    EXPECT_NE(Command(op, "who").find("There are no users connected.\n\r"), std::string::npos);

    testclient::Client player;
    ASSERT_TRUE(Enter(player, "Walker")) << player.Error();
    const uint32_t serial = player.Me().serial;
    player.Drain(100);
    char line[64];
    snprintf(line, sizeof line, "    0) Walker [%x %x %x %x]\r\n", serial >> 24, (serial >> 16) & 0xFF,
             (serial >> 8) & 0xFF, serial & 0xFF);
    const std::string who = Command(op, "who");
    EXPECT_NE(who.find(std::string("Current Users in the World:\r\n") + line + "Total Users Online: 1\n\r" +
                       "End of userlist\r\n"),
              std::string::npos)
        << who;
    EXPECT_NE(Command(op, "who ").find("Command unknown."), std::string::npos);

    // The player hears the broadcast.
    EXPECT_NE(Command(op, "!msg").find("Syntax is : BROADCAST"), std::string::npos);
    Command(op, "! Restart soon");
    bool heard = false;
    for (const Packet& p : player.Drain(300))
        if (p.id == 0x1C && p.Text(44).find("Restart soon") != std::string::npos) heard = true;
    EXPECT_TRUE(heard);

    const std::string made = Command(op, std::string("addacct fresh,") + kNewPassword);
    EXPECT_NE(made.find("created\r\n  Name : fresh\r\n"), std::string::npos) << made;
    EXPECT_NE(Command(op, "addacct fresh,again").find("Account could not be created\r\n"), std::string::npos);

    const std::string pdump = Command(op, "pdump");
    EXPECT_NE(pdump.find("Performace Dump:\r\n"), std::string::npos);
    EXPECT_NE(pdump.find("\r\n"), pdump.rfind("\r\n")) << "the report follows its heading";

    EXPECT_NE(Command(op, "save").find("Saving worldfile...[DONE]\r\n"), std::string::npos);
    // A directory where the character file goes: the save cannot finish.
    const std::string chars = world_ + "/orvpcs.wsc";
    ASSERT_TRUE(std::filesystem::exists(chars));
    std::filesystem::remove(chars);
    std::filesystem::create_directories(chars + "/in-the-way");
    const std::string failed = Command(op, "save");
    EXPECT_NE(failed.find("Saving worldfile...[FAILED]\r\n"), std::string::npos) << failed;
    EXPECT_TRUE(server.WaitForText("Failed!\n", 5000));
    std::filesystem::remove_all(chars);

    const std::string reload = Command(op, "reload");
    EXPECT_NE(reload.find("Reloading accounts file...Done!\r\nReloading Server.scp, Spawn.scp, and Regions.scp...."
                          " Done!\r\nReloading IP Blocking rules...Done\r\n"),
              std::string::npos)
        << reload;
    // A file that cannot be read is reported, and the loaders after it still run.
    struct Unreadable {
        const char* file;
        const char* answer;
    };
    const Unreadable unreadable[] = {
        {"accounts.adm",
         "Reloading accounts file...Failed!\r\nReloading Server.scp, Spawn.scp, and Regions.scp.... Done!\r\n"
         "Reloading IP Blocking rules...Done\r\n"},
        {"regions.scp",
         "Reloading accounts file...Done!\r\nReloading Server.scp, Spawn.scp, and Regions.scp.... Failed!\r\n"
         "Reloading IP Blocking rules...Done\r\n"},
    };
    for (const Unreadable& u : unreadable) {
        const std::string path = world_ + "/" + u.file;
        ASSERT_TRUE(std::filesystem::exists(path)) << u.file;
        std::filesystem::rename(path, path + ".away");
        const std::string answer = Command(op, "reload");
        EXPECT_NE(answer.find(u.answer), std::string::npos) << u.file << ": " << answer;
        std::filesystem::rename(path + ".away", path);
    }
    // The reloaded accounts still know the new one.
    RacClient second;
    ASSERT_TRUE(LogIn(second, "admin", kAdminPassword));

    // quit closes one connection; the other goes on.
    second.Take();
    second.Send("quit\r\n");
    EXPECT_TRUE(second.WaitClosed());
    EXPECT_NE(Command(op, "who").find("Walker"), std::string::npos);

    EXPECT_NE(Command(op, "shutdown").find("Bye! :)\r\n\r\n"), std::string::npos);
    ASSERT_TRUE(server.WaitForExit(kStopTimeoutMs));
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    EXPECT_NE(server.Output().find("Immediate Shutdown initialized from RAC!"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(chars)) << "the final save wrote the world";

    // No password in clear anywhere: console, logs, account file.
    for (const char* secret : {kAdminPassword, kViewerPassword, kNewPassword}) {
        EXPECT_EQ(server.Output().find(secret), std::string::npos) << secret;
        EXPECT_TRUE(FilesContaining(world_, secret).empty()) << secret;
    }
    EXPECT_NE(ReadFileText(world_ + "/accounts.adm").find("NAME fresh"), std::string::npos);
}

TEST_F(ConsoleEndToEnd, AWatchdogQueriesAndStopsTheServer) {
    // The block is the machine's own: a live server's is left alone.
    if (const uint32_t owner = ForeignWatchdogOwner())
        GTEST_SKIP() << "the watchdog block belongs to the live process " << owner << "; it is left alone";
    Prepare("");
    const std::string socket = Path("watch.sock");
    cTestServer server;
    ASSERT_TRUE(Start(server, {std::string(kWatchdogVariable) + "=" + socket})) << server.Output();
    if (const uint32_t owner = ForeignWatchdogOwner(server.Pid())) {
        server.Stop(SIGTERM, kStopTimeoutMs);
        GTEST_SKIP() << "the live process " << owner << " took the watchdog block meanwhile";
    }
    struct stat st{};
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int block = shm_open(kWatchdogBlockName, O_RDONLY, 0);
    ASSERT_GE(block, 0);
    uint32_t words[3] = {};
    EXPECT_EQ(pread(block, words, sizeof words, 0), static_cast<ssize_t>(sizeof words));
    EXPECT_EQ(fstat(block, &st), 0);
    close(block);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(words[2], static_cast<uint32_t>(server.Pid()));

    WatchdogClient dog;
    ASSERT_TRUE(dog.Open(Path("dog.sock")));
    uint32_t first[2] = {}, later[2] = {};
    ASSERT_TRUE(dog.Ask(socket, 1, first));
    EXPECT_EQ(first[0], 1u);
    ASSERT_TRUE(dog.Ask(socket, 1, later));
    EXPECT_GT(later[1], first[1]) << "the server time goes on";
    testclient::Client player;
    ASSERT_TRUE(player.AccountLogin(kLoopback, port_, "admin", kAdminPassword)) << player.Error();
    uint32_t answer[2] = {};
    for (int i = 0; i < 20 && answer[1] != 1; ++i) ASSERT_TRUE(dog.Ask(socket, 4, answer));
    EXPECT_EQ(answer[0], 4u);
    EXPECT_EQ(answer[1], 1u) << "one client connected";
    ASSERT_TRUE(dog.Ask(socket, 5, answer));
    EXPECT_EQ(answer[0], 5u);
    EXPECT_EQ(answer[1], 4u);
    ASSERT_TRUE(dog.Ask(socket, 2, answer));
    EXPECT_EQ(answer[1], 1u);
    ASSERT_TRUE(server.WaitForExit(kStopTimeoutMs));
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    EXPECT_NE(server.Output().find("Orvalde: Server shutdown complete!"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(world_ + "/orvpcs.wsc")) << "stopped after the final save";
    EXPECT_NE(access(socket.c_str(), F_OK), 0) << "the socket is removed";
}

// Players walking with and without an operator's idle console open, in one
// run of the server: the console must not make the world wait for it. The
// bound is a ratio of the medians, generous against a loaded machine; a
// console waited on alone costs the players tens of times more.
TEST_F(ConsoleEndToEnd, AnIdleConsoleCostsThePlayersNothing) {
    Prepare("SECTION ACCOUNTS\n{\nAUTO_CREATE_ACCTS 1\n}\n\n");
    cTestServer server;
    ASSERT_TRUE(Start(server)) << server.Output();
    load::Options o;
    o.port = port_;
    o.players = 4;
    o.steps = 40;
    // New accounts each time: the first players' characters may still be
    // in the world, waiting out their logout.
    auto walk = [&o](const char* prefix, const char* when) {
        o.prefix = prefix;
        const load::Result r = load::Run(o);
        std::string errors;
        for (const auto& [kind, n] : r.errors) errors += kind + " x" + std::to_string(n) + "; ";
        EXPECT_TRUE(load::Passed(r)) << when << ": " << errors;
        std::vector<double> ms = r.latencyMs;
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0.0 : ms[ms.size() / 2];
    };
    const double alone = walk("idlea", "without a console");

    RacClient op;
    ASSERT_TRUE(LogIn(op, "admin", kAdminPassword)) << op.Joined();
    ASSERT_FALSE(op.Closed());
    const double watched = walk("idleb", "with an idle console");
    EXPECT_FALSE(op.Closed()) << "the console stayed open while they walked";
    ASSERT_GT(alone, 0.0);
    EXPECT_LT(watched / alone, 8.0) << "median " << watched << " ms with the console, " << alone << " ms without";
}

}  // namespace
