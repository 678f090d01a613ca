#pragma once
// Many test clients playing one shard at once, as players would: every one
// connects at the same moment, logs in (its account is made on the first
// login when the shard allows it), creates its character or takes the one it
// has, enters the world and then walks east and back at a steady rate,
// reading and decoding everything the server sends. What they saw is
// gathered for a report: how long entering took, how many walk requests were
// answered and how fast, and what went wrong.
//
// With walkers, those players enter first and walk for the whole run; the
// others then connect at once, and the walkers' answers during that burst of
// logins show whether the world waited for it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace load {

struct Options {
    uint32_t address = 0x7F000001;  // dotted order
    uint16_t port = 0;
    int players = 1;
    int steps = 1;                  // walk requests per player
    double rate = 8.0;              // walk requests a second per player
    std::string prefix = "load";    // account <prefix><n>, its password the same
    pid_t serverPid = -1;           // > 0: the server's processor time is read
    uint32_t timeoutMs = 20000;     // for every single wait of a player
    int walkers = 0;                // players in the world before the others connect
};

using Clock = std::chrono::steady_clock;

struct Result {
    int players = 0;
    int entered = 0;
    double enterSeconds = 0;        // first connection until the last player entered
    long long expected = 0;         // walk requests asked for (players x steps)
    long long answered = 0;
    std::vector<double> latencyMs;  // one per answered request
    std::map<std::string, long long> errors;  // by kind
    Clock::time_point walkStart, walkEnd;
    double serverCpuSeconds = -1;   // over the walking phase, when a pid was given

    int walkers = 0;
    int walkersEntered = 0;
    long long walkerRequests = 0;   // sent by the walkers over the whole run
    long long walkerAnswered = 0;
    std::vector<double> walkerBeforeMs;  // answers to requests sent before the burst
    std::vector<double> walkerBurstMs;   // sent from the first connection until the last player entered
};

Result Run(const Options& options);
// One line each: entered, answered, latency, errors and, when measured, the
// server's processor time.
void PrintReport(const Result& result, FILE* out);
// The players' verdict: everyone entered and every request was answered.
bool Passed(const Result& result);

}  // namespace load
