// Measures the server binary on the demo world: the time from starting the
// process to "Startup Complete", the processor time of the idle main loop,
// the active time of each pass (which the server records when asked) while
// idle and while many test clients walk (the players of orvalde-load), and
// the time the shutdown takes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "demoset.h"
#include "loadplayers.h"
#include "proctime.h"
#include "serverprocess.h"
#include "testclient.h"

namespace fs = std::filesystem;

namespace {

// Runs servers of its own in a scratch directory under /tmp and times them from outside, in one of
// two modes. The default mode follows one server through start-up, an idle watch, walking clients
// and shutdown; the pass times it recorded are read after it has ended and cut into an idle and a
// loaded part by time offsets. With --reload-login each run starts a fresh server, reloads its
// accounts through the remote console and times one login. Both modes remove the scratch directory
// when they are done.
void Usage() {
    fprintf(stderr,
            "usage: orvalde-measure [--server <binary>] [--scripts <dir>] [--idle-seconds <n>]\n"
            "                       [--clients <n>] [--load-seconds <n>]\n"
            "       orvalde-measure [--server <binary>] [--scripts <dir>] --reload-login <n> [--runs <n>]\n"
            "  --server        the server binary (default: orvalde beside this tool)\n"
            "  --scripts       the shipped scripts (default: data)\n"
            "  --idle-seconds  how long the idle loop is watched (default: 60)\n"
            "  --clients       test clients that walk (default: 128; 0 skips the load)\n"
            "  --load-seconds  how long they walk (default: 30)\n"
            "  --reload-login  instead: how long a login takes right after the remote console's\n"
            "                  reload of an account file with <n> clear passwords added (once, twice)\n"
            "  --runs          servers started for --reload-login (default: 3)\n");
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Nearest-rank pick without interpolation; the vector is taken by value so that sorting leaves the
// caller's order alone. For 1000 values p = 0.99 picks index 990, for 5 values p = 0.5 picks index
// 2. The cap at size - 1 keeps p = 1 inside the vector, and an empty one gives 0.
uint32_t Percentile(std::vector<uint32_t> sorted, double p) {
    if (sorted.empty()) return 0;
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

// One recorded pass: servertime in milliseconds on the server's own clock, activeUs in
// microseconds.
struct cPass {
    uint32_t servertime;
    uint32_t activeUs;
};

// Reads pairs of numbers until one is incomplete or not a number, so a line cut off at the end is
// dropped. A file that can't be opened gives an empty list, which PrintPasses reports as no
// passes.
std::vector<cPass> ReadPassTimes(const std::string& path) {
    std::vector<cPass> passes;
    std::ifstream in(path);
    cPass pass{};
    while (in >> pass.servertime >> pass.activeUs) passes.push_back(pass);
    return passes;
}

// Active times of the passes from `from` to `to` milliseconds after the first pass.
std::vector<uint32_t> Window(const std::vector<cPass>& passes, double from, double to) {
    std::vector<uint32_t> out;
    if (passes.empty()) return out;
    const uint32_t first = passes.front().servertime;
    for (const cPass& p : passes) {
        // The subtraction stays in uint32_t, so a servertime that wrapped still gives the right
        // distance: first 4294967290 and servertime 10 are 16 ms apart. The range below includes
        // from but not to, so windows that touch share no pass.
        const double at = static_cast<double>(p.servertime - first);
        if (at >= from && at < to) out.push_back(p.activeUs);
    }
    return out;
}

void PrintPasses(const char* what, const std::vector<uint32_t>& times) {
    if (times.empty()) {
        printf("%s: no passes recorded\n", what);
        return;
    }
    printf("%s: %zu passes, processor time per pass: median %u us, p99 %u us, max %u us\n", what,
           times.size(), Percentile(times, 0.5), Percentile(times, 0.99), *std::max_element(times.begin(), times.end()));
}

// The remote console's texts, each ended by a zero byte on the wire.
class cConsoleLink {
public:
    ~cConsoleLink() {
        if (sock_ >= 0) close(sock_);
    }
    bool Connect(uint16_t port) {
        sock_ = socket(AF_INET, SOCK_STREAM, 0);
        if (sock_ < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        return connect(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool Send(const std::string& line) {
        const std::string bytes = line + "\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into a failed send; without it
        // SIGPIPE would end this tool and leave the scratch directory behind. A partial send
        // counts as failure too.
        return send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until what arrived since the last wait holds the text (at most 60 s).
    bool WaitFor(const std::string& text) {
        // 1200 rounds of at most 50 ms in poll make up the 60 s. The search comes before the read,
        // so a text that arrived together with an earlier one is found without waiting.
        for (int i = 0; i < 1200; ++i) {
            const size_t at = seen_.find(text);
            if (at != std::string::npos) {
                // Drops the match and what came before it but keeps the rest, so the next wait
                // can't be met by old output and loses nothing that has already arrived.
                seen_.erase(0, at + text.size());
                return true;
            }
            pollfd p{sock_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char bytes[4096];
            const ssize_t got = recv(sock_, bytes, sizeof bytes, 0);
            if (got <= 0) return false;
            // The zero bytes between texts are left out, so a searched text may span two of them.
            for (ssize_t k = 0; k < got; ++k)
                if (bytes[k] != 0) seen_.push_back(bytes[k]);
        }
        return false;
    }

private:
    int sock_ = -1;
    std::string seen_;
};

// One server: the operator adds `clear` accounts with clear passwords to the
// file and reloads `reloads` times through the remote console; then a player
// whose password is already hashed logs in. Its connection is admitted
// before, so the accept interval does not count. The milliseconds from
// sending the login to its server list; negative on failure.
double ReloadThenLogin(const std::string& server, const std::string& scripts, const std::string& data,
                       const std::string& world, int clear, int reloads) {
    uint16_t port = FreeLoopbackPort();
    const uint16_t consolePort = FreeLoopbackPort();
    if (port == 0 || consolePort == 0) return -1;
    {
        // Clear here, hashed by the start-up load.
        std::ofstream accounts(world + "/accounts.adm");
        accounts << "SECTION ACCOUNT 0\n{\nNAME admin\nPASS measure-admin\nREMOTEADMIN\n}\n\n"
                    "SECTION ACCOUNT 1\n{\nNAME hashed\nPASS hashed-pw\n}\n\nEOF\n";
    }
    const std::string settings = "SECTION REMOTE_ADMIN\n{\nENABLE\nPORT " + std::to_string(consolePort) + "\n}\n\n";
    if (!PrepareWorldDir(world, port, scripts, data, settings)) return -1;
    cServerProcess process;
    if (!process.Start(server, world) || !process.WaitForText("Orvalde: Startup Complete", 120000)) {
        fprintf(stderr, "the server did not start:\n%s\n", process.Output().c_str());
        return -1;
    }
    // Moved when another process had taken the port meanwhile.
    port = process.Port();
    double ms = -1;
    // Runs once; a break from any step leads to the common clean-up below with ms still at -1,
    // which the caller takes as failure.
    do {
        cConsoleLink console;
        if (!console.Connect(consolePort) || !console.WaitFor("username : ") || !console.Send("admin") ||
            !console.WaitFor("password : ") || !console.Send("measure-admin") || !console.WaitFor("$"))
            break;
        testclient::Client player({}, 60000);
        // 0x7F000001 is 127.0.0.1. The wait for the server's own line makes sure the connection is
        // admitted before the accounts are reloaded and the clock starts.
        if (!player.Connect(0x7F000001, port) || !player.SendSeed(0x7F000001) ||
            !process.WaitForText("connecting [Total:1]", 10000))
            break;
        // The file is read back instead of reusing the text written above, so that what the
        // start-up load changed in it, such as the hashed passwords, is kept.
        std::string file;
        {
            std::ifstream in(world + "/accounts.adm");
            std::stringstream text;
            text << in.rdbuf();
            file = text.str();
        }
        // The new sections must stand before the closing EOF line, hence the search from the back.
        // With clear = 2 they are accounts 100 and 101, named clear0 and clear1, clear of the
        // numbers 0 and 1 in use.
        const size_t eof = file.rfind("EOF");
        if (eof == std::string::npos) break;
        std::string added;
        for (int i = 0; i < clear; ++i)
            added += "SECTION ACCOUNT " + std::to_string(100 + i) + "\n{\nNAME clear" + std::to_string(i) +
                     "\nPASS clear-pw-" + std::to_string(i) + "\n}\n\n";
        file.insert(eof, added);
        {
            // The inner block closes the stream, so the whole file is on hand before the console
            // asks for the reload.
            std::ofstream out(world + "/accounts.adm");
            out << file;
        }
        bool reloaded = true;
        // Each reload is sent only after the answer to the one before. As WaitFor drops what it
        // matched, the second round can't be satisfied by the first round's text.
        for (int r = 0; r < reloads && reloaded; ++r)
            reloaded = console.Send("reload") && console.WaitFor("Reloading IP Blocking rules...Done");
        if (!reloaded) break;
        // Taken right before the login is sent; connecting and the reloads themselves are not part
        // of the result.
        const auto sent = std::chrono::steady_clock::now();
        testclient::Packet answer;
        if (!player.Send(testclient::AccountLoginPacket("hashed", "hashed-pw")) || !player.WaitFor(0xA8, &answer)) {
            fprintf(stderr, "the login failed: %s\n", player.Error().c_str());
            break;
        }
        ms = 1000.0 * Seconds(sent);
    } while (false);
    // What is left to hash is of no interest here.
    process.Stop(SIGKILL, 10000);
    std::error_code ignored;
    // The next run gets an empty world folder, so no hashed accounts or other files carry over.
    // The server has to be stopped first, since this is the directory it runs in.
    fs::remove_all(world, ignored);
    fs::create_directories(world);
    return ms;
}

// A scratch directory with its client data and world folders.
bool MakeScratch(std::string* top) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal. On success the caller has to remove the directory.
    char pattern[] = "/tmp/orvalde-measure-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        return false;
    }
    *top = pattern;
    fs::create_directories(*top + "/muls");
    fs::create_directories(*top + "/world");
    return true;
}

// Measures one reload first, then two, with `runs` servers each. The client data is written once
// and shared; the world is made anew by ReloadThenLogin. A failed run sets result, which also ends
// the outer loop.
int MeasureReloadLogin(const std::string& server, const std::string& scripts, int clear, int runs) {
    std::string top;
    if (!MakeScratch(&top)) return 1;
    const std::string data = top + "/muls";
    const std::string world = top + "/world";
    int result = 0;
    printf("writing the demo client data ...\n");
    if (!demo::WriteDemoSet(data, "")) result = 1;
    for (int reloads = 1; reloads <= 2 && result == 0; ++reloads) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const double ms = ReloadThenLogin(server, scripts, data, world, clear, reloads);
            if (ms < 0) {
                result = 1;
                break;
            }
            printf("  %d reload(s) of %d clear passwords, run %d: login answered after %.1f ms\n", reloads, clear,
                   run + 1, ms);
            times.push_back(ms);
        }
        // When a later run failed, the median of those that finished is still printed; with none
        // there is nothing to index.
        if (times.empty()) break;
        std::sort(times.begin(), times.end());
        printf("login after %d reload(s) of %d clear passwords: median %.1f ms of %zu runs\n", reloads, clear,
               times[times.size() / 2], times.size());
    }
    std::error_code ignored;
    fs::remove_all(top, ignored);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // The default is looked for beside this tool: build/orvalde-measure gives build/orvalde.
    std::string server = (fs::path(argv[0]).parent_path() / "orvalde").string();
    std::string scripts = "data";
    int idleSeconds = 60;
    int clients = 128;
    int loadSeconds = 30;
    int reloadClear = 0;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc) server = argv[++i];
        else if (arg == "--scripts" && i + 1 < argc) scripts = argv[++i];
        else if (arg == "--idle-seconds" && i + 1 < argc) idleSeconds = atoi(argv[++i]);
        else if (arg == "--clients" && i + 1 < argc) clients = atoi(argv[++i]);
        else if (arg == "--load-seconds" && i + 1 < argc) loadSeconds = atoi(argv[++i]);
        else if (arg == "--reload-login" && i + 1 < argc) reloadClear = atoi(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc) runs = atoi(argv[++i]);
        else {
            Usage();
            return 2;
        }
    }
    if (!fs::exists(server) || !fs::is_directory(scripts) || idleSeconds <= 0 || clients < 0 || clients > 128 ||
        loadSeconds <= 0) {
        Usage();
        return 2;
    }
    // The server runs in the world directory.
    server = fs::absolute(server).string();
    if (reloadClear > 0) {
        if (runs < 1) {
            Usage();
            return 2;
        }
        return MeasureReloadLogin(server, fs::absolute(scripts).string(), reloadClear, runs);
    }

    std::string top;
    if (!MakeScratch(&top)) return 1;
    const std::string data = top + "/muls";
    const std::string world = top + "/world";
    const std::string passes = top + "/passes.txt";
    // Failure until proven otherwise: each break below leaves this at 1, and only the last step of
    // a full run can set 0.
    int result = 1;
    do {
        printf("writing the demo client data ...\n");
        if (!demo::WriteDemoSet(data, "")) break;
        uint16_t port = FreeLoopbackPort();
        // The players' accounts are made at their first login.
        if (port == 0 || !PrepareWorldDir(world, port, scripts, data, "SECTION ACCOUNTS\n{\nAUTO_CREATE_ACCTS 1\n}\n\n"))
            break;

        cServerProcess process;
        // Taken before the process is created, so start-up includes launching it. It is also the
        // zero point for the offsets further down.
        const auto started = std::chrono::steady_clock::now();
        if (!process.Start(server, world, {"ORVALDE_PASS_TIMES=" + passes, "ORVALDE_ADMIN_PASSWORD=measure-only"}))
            break;
        if (!process.WaitForText("Orvalde: Startup Complete", 120000)) {
            fprintf(stderr, "the server did not start:\n%s\n", process.Output().c_str());
            break;
        }
        port = process.Port();
        const double startup = Seconds(started);
        printf("start-up of the demo world: %.3f s\n", startup);

        printf("watching the idle loop for %d s ...\n", idleSeconds);
        const double cpuBefore = ProcessCpuSeconds(process.Pid());
        const auto idleStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double cpuAfter = ProcessCpuSeconds(process.Pid());
        // The wall time is measured, because a sleep may last longer than asked. For example, 0.3
        // s of processor time in 60 s is 0.5 % of a core. A negative reading means no figure is
        // printed.
        const double idleWall = Seconds(idleStart);
        if (cpuBefore >= 0 && cpuAfter >= 0) {
            const double cpu = cpuAfter - cpuBefore;
            printf("idle loop: %.3f s of processor time in %.1f s, %.3f %% of a core\n", cpu, idleWall,
                   100.0 * cpu / idleWall);
        }

        // Seconds since the start-up text was seen. Taken before the clients connect, so that none
        // of their work falls into the idle window.
        const double idleEnd = Seconds(started) - startup;
        double loadStart = 0, loadEnd = 0;
        if (clients > 0) {
            printf("%d players connect at once and walk for %d s ...\n", clients, loadSeconds);
            load::Options options;
            options.port = port;
            options.players = clients;
            // Run counts steps, not seconds: 30 s at 8 requests a second become 240 steps per
            // player.
            options.steps = static_cast<int>(loadSeconds * options.rate);
            options.serverPid = process.Pid();
            const load::Result load = load::Run(options);
            load::PrintReport(load, stdout);
            // Puts a time of the load run on the same scale as idleEnd. With a start-up of 3 s,
            // walking that began 65 s after the launch has offset 62, so its window opens at 62000
            // ms. Window counts from the first recorded pass, so the start-up text is taken as the
            // moment of that pass.
            auto offset = [&](load::Clock::time_point at) {
                return std::chrono::duration<double>(at - started).count() - startup;
            };
            loadStart = offset(load.walkStart);
            loadEnd = offset(load.walkEnd);
        }

        const auto stopping = std::chrono::steady_clock::now();
        if (!process.Stop(SIGTERM, 60000)) {
            fprintf(stderr, "the server did not stop in time\n");
            break;
        }
        printf("shutdown: %.3f s, exit code %d\n", Seconds(stopping), process.ExitCode());

        // Read only after the server has ended, when nothing more is added to the file.
        const std::vector<cPass> recorded = ReadPassTimes(passes);
        PrintPasses("idle passes", Window(recorded, 0, idleEnd * 1000.0));
        if (clients > 0) PrintPasses("passes under load", Window(recorded, loadStart * 1000.0, loadEnd * 1000.0));
        // The figures are printed either way, but a server that ended with an error makes the
        // measurement fail.
        result = process.ExitCode() == 0 ? 0 : 1;
    } while (false);

    std::error_code ignored;
    fs::remove_all(top, ignored);
    return result;
}
