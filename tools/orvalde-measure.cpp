// Measures the server binary on the demo world: the time from starting the
// process to "Startup Complete", the processor time of the idle main loop,
// the active time of each pass (which the server records when asked) while
// idle and while many test clients walk and talk, and the time the shutdown
// takes.
#include <signal.h>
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
#include "serverprocess.h"
#include "testclient.h"

namespace fs = std::filesystem;

namespace {

void Usage() {
    fprintf(stderr,
            "usage: orvalde-measure [--server <binary>] [--scripts <dir>] [--idle-seconds <n>]\n"
            "                       [--clients <n>] [--load-seconds <n>]\n"
            "  --server        the server binary (default: orvalde beside this tool)\n"
            "  --scripts       the shipped scripts (default: data)\n"
            "  --idle-seconds  how long the idle loop is watched (default: 60)\n"
            "  --clients       test clients that walk and talk (default: 128; 0 skips the load;\n"
            "                  the server accepts one connection every 3 s, so connecting\n"
            "                  them takes a while)\n"
            "  --load-seconds  how long they walk and talk (default: 30)\n");
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// User plus system time of a process in clock ticks; -1 when unreadable.
long long ProcessTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = -1, stime = -1;
    // Fields after the name start with the state (field 3); utime is 14, stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = atoll(field.c_str());
        if (i == 15) stime = atoll(field.c_str());
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

uint32_t Percentile(std::vector<uint32_t> sorted, double p) {
    if (sorted.empty()) return 0;
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

struct cPass {
    uint32_t servertime;
    uint32_t activeUs;
};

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

// One account per test client; the server hashes the clear-text passwords
// at its start.
bool WriteAccounts(const std::string& path, int clients) {
    std::ofstream out(path);
    out << "SECTION ACCOUNT 0\n{\nNAME admin\nPASS measure-only\n}\n\n";
    for (int i = 1; i <= clients; ++i)
        out << "SECTION ACCOUNT " << i << "\n{\nNAME load" << i << "\nPASS load" << i << "\n}\n\n";
    out << "EOF\n";
    return static_cast<bool>(out);
}

// Logs one client in and makes its character; false with the reason printed.
bool JoinClient(testclient::Client& client, uint16_t port, int number) {
    const std::string name = "load" + std::to_string(number);
    testclient::Relay relay;
    testclient::NewCharacter character;
    character.name = "Walker" + std::to_string(number);
    if (client.AccountLogin(0x7F000001, port, name, name) && client.SelectServer(0, &relay) &&
        client.GameLogin(relay, name, name) && client.CreateCharacter(character))
        return true;
    fprintf(stderr, "client %d could not join: %s\n", number, client.Error().c_str());
    return false;
}


}  // namespace

int main(int argc, char** argv) {
    std::string server = (fs::path(argv[0]).parent_path() / "orvalde").string();
    std::string scripts = "data";
    int idleSeconds = 60;
    int clients = 128;
    int loadSeconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc) server = argv[++i];
        else if (arg == "--scripts" && i + 1 < argc) scripts = argv[++i];
        else if (arg == "--idle-seconds" && i + 1 < argc) idleSeconds = atoi(argv[++i]);
        else if (arg == "--clients" && i + 1 < argc) clients = atoi(argv[++i]);
        else if (arg == "--load-seconds" && i + 1 < argc) loadSeconds = atoi(argv[++i]);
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

    char pattern[] = "/tmp/orvalde-measure-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    const std::string top = pattern;
    const std::string data = top + "/muls";
    const std::string world = top + "/world";
    const std::string passes = top + "/passes.txt";
    fs::create_directories(data);
    fs::create_directories(world);
    int result = 1;
    do {
        printf("writing the demo client data ...\n");
        if (!demo::WriteDemoSet(data, "")) break;
        const uint16_t port = FreeLoopbackPort();
        // The first clients wait a long time for the last ones to join: they
        // must not count as idle players meanwhile.
        if (port == 0 || !PrepareWorldDir(world, port, scripts, data, "SECTION IT\n{\nINACTIVITYTIMEOUT 7200\n}\n\n"))
            break;
        if (!WriteAccounts(world + "/accounts.adm", clients)) break;

        cServerProcess process;
        const auto started = std::chrono::steady_clock::now();
        if (!process.Start(server, world, {"ORVALDE_PASS_TIMES=" + passes})) break;
        if (!process.WaitForText("Orvalde: Startup Complete", 120000)) {
            fprintf(stderr, "the server did not start:\n%s\n", process.Output().c_str());
            break;
        }
        const double startup = Seconds(started);
        printf("start-up of the demo world: %.3f s\n", startup);

        printf("watching the idle loop for %d s ...\n", idleSeconds);
        const long long ticksBefore = ProcessTicks(process.Pid());
        const auto idleStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const long long ticksAfter = ProcessTicks(process.Pid());
        const double idleWall = Seconds(idleStart);
        if (ticksBefore >= 0 && ticksAfter >= 0) {
            const double cpu = static_cast<double>(ticksAfter - ticksBefore) / static_cast<double>(sysconf(_SC_CLK_TCK));
            printf("idle loop: %.3f s of processor time in %.1f s, %.3f %% of a core\n", cpu, idleWall,
                   100.0 * cpu / idleWall);
        }

        const double idleEnd = Seconds(started) - startup;
        double loadStart = 0, loadEnd = 0;
        std::vector<std::unique_ptr<testclient::Client>> players;
        if (clients > 0) {
            printf("connecting %d test clients ...\n", clients);
            const auto joining = std::chrono::steady_clock::now();
            for (int i = 1; i <= clients; ++i) {
                auto client = std::make_unique<testclient::Client>(testclient::Client::Idle{}, 15000);
                if (!JoinClient(*client, port, i)) break;
                players.push_back(std::move(client));
                // Everyone already in sees the newcomer; unread, that would
                // fill their sockets until the server gives up on them.
                for (auto& player : players) player->Drain(1);
            }
            printf("%zu clients in the world after %.1f s\n", players.size(), Seconds(joining));
            int walks = 0, refusedWalks = 0, lines = 0, unheard = 0;
            // What the first client gets no answer to is not asked again.
            bool walking = !players.empty() && players[0]->Walk(2);
            bool talking = !players.empty() && players[0]->Say("hello");
            if (!walking) printf("walking is not answered by this server: the load leaves it out\n");
            if (!talking) printf("speech is not answered by this server: the load leaves it out\n");
            loadStart = Seconds(started) - startup;
            const auto load = std::chrono::steady_clock::now();
            // Back and forth along one line, so nobody wanders off the town.
            for (int round = 0; Seconds(load) < loadSeconds; ++round) {
                if (!walking && !talking) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
                const uint8_t direction = (round / 4) % 2 == 0 ? 2 : 6;
                for (auto& client : players) {
                    if (walking) {
                        if (client->Walk(direction)) ++walks;
                        else ++refusedWalks;
                    }
                    if (talking && round % 4 == 0) {
                        if (client->Say("hello from " + std::to_string(round))) ++lines;
                        else ++unheard;
                    }
                }
                // Steps and speech reach everyone near: read what came.
                for (auto& other : players) other->Drain(1);
            }
            loadEnd = Seconds(started) - startup;
            printf("load: %d walks answered, %d not, %d lines heard back, %d not, in %.1f s\n", walks, refusedWalks,
                   lines, unheard, Seconds(load));
            for (auto& client : players) client->Close();
        }

        const auto stopping = std::chrono::steady_clock::now();
        if (!process.Stop(SIGTERM, 60000)) {
            fprintf(stderr, "the server did not stop in time\n");
            break;
        }
        printf("shutdown: %.3f s, exit code %d\n", Seconds(stopping), process.ExitCode());

        const std::vector<cPass> recorded = ReadPassTimes(passes);
        PrintPasses("idle passes", Window(recorded, 0, idleEnd * 1000.0));
        if (clients > 0) PrintPasses("passes under load", Window(recorded, loadStart * 1000.0, loadEnd * 1000.0));
        result = process.ExitCode() == 0 ? 0 : 1;
    } while (false);

    std::error_code ignored;
    fs::remove_all(top, ignored);
    return result;
}
