// Plays a running shard with many test clients at once and reports what they
// saw: how long entering took, how many walk requests were answered, how fast
// the answers came and what went wrong; with walkers, how the world answered
// players already in it while the others logged in.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loadplayers.h"

namespace {

// Turns the command line into a load::Options, hands it to load::Run and prints the result. Each
// value is checked as it is read, and the first bad option ends the program with the usage text
// before any player connects. The exit status gives the outcome: 0 when load::Passed accepts the
// result, 1 when it does not, 2 for a wrong command line.
void Usage() {
    fprintf(stderr,
            "usage: orvalde-load --port P --players N --steps S [--rate R] [--walkers W] [--prefix load]\n"
            "                    [--pid PID]\n"
            "  --port     the shard's game port on 127.0.0.1\n"
            "  --players  test clients that connect at once (1..128)\n"
            "  --steps    walk requests per player, east and back\n"
            "  --rate     walk requests a second per player (default: 8)\n"
            "  --walkers  players that enter first and walk for the whole run while the N others\n"
            "             connect at once; their answer latency during that burst is shown\n"
            "             (accounts <prefix>w1 ..; players and walkers 128 at most; default: 0)\n"
            "  --prefix   account names are <prefix>1 .. <prefix>N, each its own password; the\n"
            "             shard makes them on the first login when AUTO_CREATE_ACCTS is on\n"
            "             (default: load)\n"
            "  --pid      the server's process id: its processor time over the walking is shown\n"
            "Exit status 1 when a player did not enter or a walk request went unanswered.\n");
}

// Accepts a whole decimal number from lo to hi and leaves *out alone otherwise. "12x" fails
// because strtol stops at the x, an empty text because end never moves past its start. A number
// too big for long comes back as LONG_MAX, which lies above each upper limit used here.
bool Number(const char* text, long lo, long hi, long* out) {
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    load::Options o;
    bool havePort = false, havePlayers = false, haveSteps = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        // An option at the end of the line has no value and fails here, whatever its name.
        bool ok = value != nullptr;
        if (ok && arg == "--port") {
            ok = havePort = Number(value, 1, 65535, &n);
            o.port = static_cast<uint16_t>(n);
        } else if (ok && arg == "--players") {
            ok = havePlayers = Number(value, 1, 128, &n);
            o.players = static_cast<int>(n);
        } else if (ok && arg == "--steps") {
            ok = haveSteps = Number(value, 1, 1000000, &n);
            o.steps = static_cast<int>(n);
        } else if (ok && arg == "--rate") {
            char* end = nullptr;
            o.rate = strtod(value, &end);
            // The two comparisons also refuse "nan" and "inf", which strtod reads as numbers.
            ok = end != value && *end == 0 && o.rate > 0 && o.rate <= 1000;
        } else if (ok && arg == "--walkers") {
            ok = Number(value, 0, 127, &n);
            o.walkers = static_cast<int>(n);
        } else if (ok && arg == "--prefix") {
            o.prefix = value;
            ok = !o.prefix.empty() && o.prefix.size() <= 20;
        } else if (ok && arg == "--pid") {
            ok = Number(value, 1, 1L << 30, &n);
            o.serverPid = static_cast<pid_t>(n);
        } else {
            ok = false;
        }
        if (!ok) {
            Usage();
            return 2;
        }
        ++i;
    }
    // Both counts passed their own limits above, but they share the 128 places: 100 walkers leave
    // room for 28 players, and a 29th is refused.
    if (!havePort || !havePlayers || !haveSteps || o.players + o.walkers > 128) {
        Usage();
        return 2;
    }
    const load::Result result = load::Run(o);
    load::PrintReport(result, stdout);
    return load::Passed(result) ? 0 : 1;
}
