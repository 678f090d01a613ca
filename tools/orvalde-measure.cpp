// Measures the server binary on the demo world: the time from starting the
// process to "Startup Complete", the processor time of the idle main loop,
// the active time of each pass (which the server records when asked) and the
// time the shutdown takes.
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
#include <thread>
#include <vector>

#include "demoset.h"
#include "serverprocess.h"

namespace fs = std::filesystem;

namespace {

void Usage() {
    fprintf(stderr,
            "usage: orvalde-measure [--server <binary>] [--scripts <dir>] [--idle-seconds <n>]\n"
            "  --server        the server binary (default: orvalde beside this tool)\n"
            "  --scripts       the shipped scripts (default: data)\n"
            "  --idle-seconds  how long the idle loop is watched (default: 60)\n");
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

std::vector<uint32_t> ReadPassTimes(const std::string& path) {
    std::vector<uint32_t> times;
    std::ifstream in(path);
    uint32_t us = 0;
    while (in >> us) times.push_back(us);
    return times;
}

uint32_t Percentile(std::vector<uint32_t> sorted, double p) {
    if (sorted.empty()) return 0;
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

}  // namespace

int main(int argc, char** argv) {
    std::string server = (fs::path(argv[0]).parent_path() / "orvalde").string();
    std::string scripts = "data";
    int idleSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc) server = argv[++i];
        else if (arg == "--scripts" && i + 1 < argc) scripts = argv[++i];
        else if (arg == "--idle-seconds" && i + 1 < argc) idleSeconds = atoi(argv[++i]);
        else {
            Usage();
            return 2;
        }
    }
    if (!fs::exists(server) || !fs::is_directory(scripts) || idleSeconds <= 0) {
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
        if (port == 0 || !PrepareWorldDir(world, port, scripts, data)) break;

        cServerProcess process;
        const auto started = std::chrono::steady_clock::now();
        if (!process.Start(server, world, {"ORVALDE_ADMIN_PASSWORD=measure-only", "ORVALDE_PASS_TIMES=" + passes})) break;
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

        const auto stopping = std::chrono::steady_clock::now();
        if (!process.Stop(SIGTERM, 60000)) {
            fprintf(stderr, "the server did not stop in time\n");
            break;
        }
        printf("shutdown: %.3f s, exit code %d\n", Seconds(stopping), process.ExitCode());

        const std::vector<uint32_t> times = ReadPassTimes(passes);
        if (!times.empty())
            printf("idle passes: %zu, active time per pass (sleep left out): median %u us, p99 %u us, max %u us\n",
                   times.size(), Percentile(times, 0.5), Percentile(times, 0.99),
                   *std::max_element(times.begin(), times.end()));
        printf("not measured yet: a world of 1,000,000 items (needs the world files) and 128 clients\n"
               "walking and talking (needs the protocol test client)\n");
        result = process.ExitCode() == 0 ? 0 : 1;
    } while (false);

    std::error_code ignored;
    fs::remove_all(top, ignored);
    return result;
}
