// The real server binary: start-up, stop by signal, the start-up failures
// and the first start of a shard.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "core/accounts.h"
#include "core/scripts.h"
#include "map/mapS.h"
#include "map/multi.h"
#include "map/tiledata.h"
#include "net/Network.h"
#include "net/logincrypt.h"
#include "platform/signals.h"
#include "platform/sockets.h"
#include "server/orvalde.h"
#include "server/testserver.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Upper limits for the waits, not fixed delays: they leave room for a slow machine.
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 30000;
constexpr const char* kStartupComplete = "Orvalde: Startup Complete";
constexpr const char* kShutdownComplete = "Orvalde: Server shutdown complete!";
// An environment entry handed to Start. It sets the administrator's password, so the server need
// not make one up; the first-start test leaves it out on purpose.
constexpr const char* kTestPassword = "ORVALDE_ADMIN_PASSWORD=test-admin-pass";

// A client connection to the server's port on loopback.
bool ConnectsOnLoopback(uint16_t port) {
    // Sends nothing and closes at once. The system completes the handshake for a listening socket,
    // so true shows that something listens on the port, not that the server has taken the
    // connection. A socket that cannot be created also gives false.
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(sock);
    return ok;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Goes on behind each match, so overlapping ones are not counted: "aa" is found twice in
    // "aaaa". The part must not be empty, or the position would not advance and the loop would not
    // end.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class ServerRunTest : public TempDirTest {
protected:
    ~ServerRunTest() override {
        // Withdraws the address of port_ given out in SetUp, before the member is gone. world_ is
        // still empty if SetUp stopped before registering it.
        if (!world_.empty()) FollowWorldPort(world_, nullptr);
    }
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_FALSE(SharedDemoData().empty()) << "the demo client data could not be written";
        port_ = FreeLoopbackPort();
        ASSERT_NE(port_, 0);
        world_ = Path("world");
        FollowWorldPort(world_, &port_);
        fs::create_directory(world_);
        ASSERT_TRUE(PrepareWorldDir(world_, port_, SharedDemoData()));
    }

    std::string WorldFile(const std::string& name) const { return world_ + "/" + name; }

    uint16_t port_ = 0;
    std::string world_;
};

TEST_F(ServerRunTest, StartsListensOnLoopbackAndStopsCleanlyOnEachStopSignal) {
    // Both runs share one world, so the order matters: the SIGINT run starts from the files that
    // the SIGTERM run saved.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        cTestServer server;
        ASSERT_TRUE(server.Start(world_, {kTestPassword}));
        ASSERT_TRUE(server.WaitForText(kStartupComplete, kStartTimeoutMs)) << server.Output();
        EXPECT_TRUE(ConnectsOnLoopback(port_));
        ASSERT_TRUE(server.Stop(signal, kStopTimeoutMs)) << server.Output();
        EXPECT_EQ(server.ExitCode(), 0) << server.Output();
        const std::string& out = server.Output();
        EXPECT_NE(out.find(kShutdownComplete), std::string::npos) << out;
        // The steps of the start-up run in their order.
        const std::vector<std::string> order = {"Detected Operating System: ",
                                                "Loading vital scripts...",
                                                "Initializing Network... Done.",
                                                "Orvalde Release 2.0",
                                                "msgboard maintance currently disabled",
                                                "\nAllowed clients\nSERVER_DEFAULT : 4.0.0e\n\n",
                                                "Orvalde: Startup Complete\nEagerly awaiting my clients\n\n",
                                                "Packet buffering active",
                                                "Clearing IM Menus... Done.\nClosing sockets... Done.\n",
                                                "Deleting Classes...Done!\n",
                                                kShutdownComplete};
        // Each search begins behind the previous match, so a text that is printed too early counts
        // as missing.
        size_t at = 0;
        for (const std::string& step : order) {
            const size_t found = out.find(step, at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << out;
            at = found + step.size();
        }
        EXPECT_EQ(out.find("New ERRORS have been logged"), std::string::npos) << out;
        // The final save wrote the world, which the next start reads.
        EXPECT_TRUE(FileExists(WorldFile("orvpcs.wsc")));
        EXPECT_TRUE(FileExists(WorldFile("orvitems.wsc")));
        // Checked in the second run, where the world files of the first save exist and have to be
        // found.
        if (signal == SIGINT) {
            EXPECT_EQ(out.find("not found"), std::string::npos) << out;
        }
    }
    // Each start and each stop is recorded once.
    const std::string log = ReadFileText(WorldFile("server.log"));
    // The loop above ran the server twice in the same directory, and the log is added to, not
    // replaced: two runs, two entries.
    EXPECT_EQ(Occurrences(log, "-=Server Startup=-"), 2u) << log;
    EXPECT_EQ(Occurrences(log, "Server Shutdown!"), 2u) << log;
    EXPECT_NE(log.find(std::string(71, '=')), std::string::npos);
}

// Keys come only from a terminal: bytes on a piped stdin (a daemon's) are
// never read as commands, and the stop signal still ends the server.
TEST_F(ServerRunTest, PipedStdinIsNoKeyboard) {
    cTestServer server;
    // The bytes are s, Q and escape. The checks below look for the texts "Secure mode" and
    // "Immediate Shutdown", which must not appear if the bytes were left alone.
    server.SetInput("sQ\x1b");
    ASSERT_TRUE(server.Start(world_, {kTestPassword}));
    ASSERT_TRUE(server.WaitForText(kStartupComplete, kStartTimeoutMs)) << server.Output();
    // A few passes of the loop; the server goes on serving.
    EXPECT_TRUE(ConnectsOnLoopback(port_));
    // False means that the process was still running after 300 ms, time enough for the loop to
    // have acted on the input.
    EXPECT_FALSE(server.WaitForExit(300)) << server.Output();
    EXPECT_TRUE(ConnectsOnLoopback(port_));
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    const std::string& out = server.Output();
    EXPECT_EQ(out.find("Secure mode"), std::string::npos) << out;
    EXPECT_EQ(out.find("Immediate Shutdown"), std::string::npos) << out;
    EXPECT_NE(out.find(kShutdownComplete), std::string::npos) << out;
}

TEST_F(ServerRunTest, FailedFinalSaveEndsWithANonZeroExitCode) {
    // A directory where the item file belongs: the save cannot put it in place.
    fs::create_directory(WorldFile("orvitems.wsc"));
    cTestServer server;
    ASSERT_TRUE(server.Start(world_, {kTestPassword}));
    ASSERT_TRUE(server.WaitForText(kStartupComplete, kStartTimeoutMs)) << server.Output();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    // The stop was orderly, so the exit code is the sign to a caller that the world was not saved.
    EXPECT_EQ(server.ExitCode(), 1) << server.Output();
    // The shutdown itself still runs to its end.
    EXPECT_NE(server.Output().find("Deleting Classes...Done!\n"), std::string::npos);
    EXPECT_NE(server.Output().find(kShutdownComplete), std::string::npos);
    EXPECT_NE(server.Output().find("New ERRORS have been logged"), std::string::npos);
}

// One way to make the start-up fail. breakIt spoils a prepared world directory before the server
// starts, and reason is a piece of the output that shows the intended step failed and not some
// other one.
struct StartFailure {
    const char* name;
    // Sockets that have to stay open while the server starts are added to held; the test closes
    // them afterwards.
    std::function<void(const std::string& world, uint16_t port, std::vector<int>& held)> breakIt;
    const char* reason;  // what the failed step prints
};

// Client data of its own with one file left out.
void DataWithout(const std::string& world, const char* file) {
    const std::string data = world + "/muls";
    fs::create_directory(data);
    // Links instead of copies: the shared demo data stays as it is, and leaving out one link is
    // enough to make that file missing.
    for (const auto& entry : fs::directory_iterator(SharedDemoData()))
        if (entry.path().filename() != file) fs::create_symlink(entry.path(), data / entry.path().filename());
    // Inside a helper the assertion returns from the helper alone; the failure is recorded, but
    // the calling test goes on.
    ASSERT_TRUE(PrepareWorldDir(world, 0, data));
}

std::vector<StartFailure> StartFailures() {
    return {
        {"a missing slot script",
         [](const std::string& world, uint16_t, std::vector<int>&) { fs::remove(world + "/gumps.scp"); },
         "gumps.scp"},
        {"missing tile data",
         [](const std::string& world, uint16_t port, std::vector<int>&) {
             DataWithout(world, "tiledata.mul");
             // DataWithout wrote its settings for port 0; put the test's port back.
             ASSERT_TRUE(PrepareWorldDir(world, port, world + "/muls"));
         },
         "tiledata.mul"},
        {"the port in use",
         [](const std::string&, uint16_t port, std::vector<int>& held) {
             // The socket listens on the server's own port, so the server's bind must fail. It
             // goes into held because closing it here would free the port again.
             const int sock = ListenOnLoopback(port);
             ASSERT_GE(sock, 0);
             held.push_back(sock);
         },
         "ERROR: Unable to bind socket"},
    };
}

TEST_F(ServerRunTest, StartupFailuresEndWithExitCode255BeforeTheLoop) {
    const std::vector<StartFailure> cases = StartFailures();
    for (size_t i = 0; i < cases.size(); ++i) {
        const StartFailure& c = cases[i];
        SCOPED_TRACE(c.name);
        // A directory for each case, fail-0, fail-1 and so on, so that what one case broke cannot
        // cause the failure of the next.
        const std::string world = Path("fail-" + std::to_string(i));
        fs::create_directory(world);
        ASSERT_TRUE(PrepareWorldDir(world, port_, SharedDemoData()));
        std::vector<int> held;
        c.breakIt(world, port_, held);
        cTestServer server;
        // Has to come before Start: the case with the port in use needs the server to try exactly
        // the port that the test holds.
        server.KeepTakenPort();
        ASSERT_TRUE(server.Start(world, {kTestPassword}));
        ASSERT_TRUE(server.WaitForExit(kStartTimeoutMs)) << server.Output();
        // Only after the server has ended, since the port must stay taken throughout its start-up.
        for (int sock : held) close(sock);
        const std::string& out = server.Output();
        // ServerMain gives -1 on this path, as the next test checks, and an exit status keeps the
        // low eight bits, which makes 255.
        EXPECT_EQ(server.ExitCode(), 255) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_EQ(out.find(kStartupComplete), std::string::npos) << out;
        // The failure path is not the shutdown: no shutdown texts, no start-up
        // recorded in the server log.
        EXPECT_EQ(out.find("Clearing IM Menus"), std::string::npos) << out;
        EXPECT_EQ(out.find(kShutdownComplete), std::string::npos) << out;
        EXPECT_EQ(ReadFileText(world + "/server.log").find("-=Server Startup=-"), std::string::npos);
    }
}

// The same failures inside this process: the failure path gives every
// manager object back and closes the listener.
TEST_F(ServerRunTest, StartupFailurePathDeletesTheManagerObjects) {
    const std::vector<StartFailure> cases = StartFailures();
    for (size_t i = 0; i < cases.size(); ++i) {
        const StartFailure& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string world = Path("inproc-" + std::to_string(i));
        fs::create_directory(world);
        ASSERT_TRUE(PrepareWorldDir(world, port_, SharedDemoData()));
        std::vector<int> held;
        c.breakIt(world, port_, held);
        // The server takes its files from the current directory. The change holds for the whole
        // test process, so it is undone below, before the next case and before the temporary
        // directory is removed.
        ASSERT_EQ(chdir(world.c_str()), 0);
        setenv("ORVALDE_LISTEN_ADDRESS", "127.0.0.1", 1);
        setenv("ORVALDE_ADMIN_PASSWORD", "test-admin-pass", 1);
        // argv needs writable strings and a null pointer at its end, hence an array and not a
        // literal.
        char name[] = "orvalde";
        char* argv[] = {name, nullptr};
        int result = 0;
        std::string printed;
        {
            // The captures end with this block, so the text is copied out before it closes and the
            // checks below report to the real console.
            ConsoleCapture out;
            LogCapture logs;
            result = ServerMain(1, argv);
            printed = out.Text();
        }
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        EXPECT_EQ(printed.find(kStartupComplete), std::string::npos);
        // Closed before the check after the loop, which would otherwise find the test's own
        // listener on the port.
        for (int sock : held) close(sock);
        unsetenv("ORVALDE_LISTEN_ADDRESS");
        unsetenv("ORVALDE_ADMIN_PASSWORD");
        // ServerMain ran in this process, so the environment, listen address, signal handlers and
        // scripts it touched would carry over into the next case. They are put back before the
        // results are checked.
        SetListenAddress(htonl(INADDR_ANY));
        RestoreDefaultSignals();
        ResetScriptManager();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        EXPECT_EQ(result, -1);
        // A null pointer shows that the failure path cleared this global; the checks below ask the
        // same of the other managers, however far the start-up got.
        EXPECT_EQ(accountManager, nullptr);
        EXPECT_EQ(itemManager, nullptr);
        EXPECT_EQ(charManager, nullptr);
        EXPECT_EQ(mapRegions, nullptr);
        EXPECT_EQ(Network, nullptr);
        EXPECT_EQ(tileData, nullptr);
        EXPECT_EQ(multiStore, nullptr);
        EXPECT_EQ(mapList, nullptr);
        EXPECT_EQ(loginCrypt, nullptr);
        // Both flags are globals too: a stop request or an error left from this case would affect
        // the next start.
        keepRunning = 1;
        startupError = 0;
    }
    // Nothing is left listening on the port.
    EXPECT_FALSE(ConnectsOnLoopback(port_));
}

TEST_F(ServerRunTest, FirstStartPrintsTheAdministratorPasswordOnceAndStoresOnlyItsHash) {
    // Declared outside the block because the second start, after the first server object is gone,
    // is checked against it as well.
    std::string password;
    {
        cTestServer server;
        // No password is passed in the environment, so the server has to make one up and print it.
        ASSERT_TRUE(server.Start(world_));
        ASSERT_TRUE(server.WaitForText(kStartupComplete, kStartTimeoutMs)) << server.Output();
        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs));
        EXPECT_EQ(server.ExitCode(), 0);
        std::smatch m;
        // A copy that outlives the match: m refers to positions inside this string, so it must not
        // be a temporary.
        const std::string out = server.Output();
        ASSERT_TRUE(std::regex_search(out, m, std::regex("account \"admin\" created with the password: (\\S+)\n")))
            << out;
        // The first group, the run of non-blank characters after the colon.
        password = m[1];
        EXPECT_GE(password.size(), 12u);
        EXPECT_EQ(Occurrences(out, password), 1u);
    }
    ASSERT_TRUE(FileExists(WorldFile("accounts.adm")));
    // The marker that opens an encoded Argon2id hash, so the file holds the hash in that form.
    EXPECT_NE(ReadFileText(WorldFile("accounts.adm")).find("$argon2id$"), std::string::npos);
    // Searches the files of the world directory, not just the account file, so a password written
    // to the server log would show up too.
    EXPECT_EQ(FilesContaining(world_, password), std::vector<std::string>{});

    cTestServer again;
    ASSERT_TRUE(again.Start(world_));
    ASSERT_TRUE(again.WaitForText(kStartupComplete, kStartTimeoutMs)) << again.Output();
    ASSERT_TRUE(again.Stop(SIGTERM, kStopTimeoutMs));
    // The account file from the first start is there now, so no second account or password may be
    // made.
    EXPECT_EQ(again.Output().find("created with the password"), std::string::npos);
    EXPECT_EQ(again.Output().find(password), std::string::npos);
    EXPECT_EQ(FilesContaining(world_, password), std::vector<std::string>{});
}

}  // namespace
