#include "loadplayers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "proctime.h"
#include "testclient.h"

namespace load {

namespace {

// A leg of the walk: a turn (the first request in a new direction only
// turns) and a step.
constexpr int kLegSteps = 2;
constexpr uint8_t kEast = 2, kWest = 6;

// Players that stand on one tile shove each other on every step, which costs
// stamina until nobody can move: before walking, each goes to a tile of its
// own in a block of columns two tiles apart around the start, clear of the
// town's buildings and fountain and within one screen. Walking one step east
// and back, neighbours never tread on each other.
constexpr int kColumns[] = {-1, 1, -3, 3, -5};
constexpr int kRowsSouth = 7;  // the rows below lie clear of the buildings, the rest go north
constexpr uint8_t kNorth = 0, kSouth = 4;

struct Spot {
    int dx = 0, dy = 0;
    int rank = 0;  // place in its group's departure order
};

std::vector<Spot> Spots(int players) {
    std::vector<int> rows = {0};
    for (int r = 1; r <= kRowsSouth; ++r) {
        rows.push_back(-r);
        rows.push_back(r);
    }
    for (int r = kRowsSouth + 1; static_cast<int>(rows.size()) * 5 < players; ++r) rows.push_back(-r);
    std::vector<Spot> spots;
    for (int row : rows)
        for (int column : kColumns)
            if (static_cast<int>(spots.size()) < players) spots.push_back({column, row, 0});
    // West and east leave along their own halves of the road, the farthest
    // first, so nobody's way leads over a tile already taken.
    for (Spot& a : spots)
        for (const Spot& b : spots) {
            const int la = std::abs(a.dx) + std::abs(a.dy), lb = std::abs(b.dx) + std::abs(b.dy);
            if ((a.dx < 0) == (b.dx < 0) && (lb > la || (lb == la && &b < &a))) ++a.rank;
        }
    return spots;
}

struct Player {
    int number = 0;
    bool walker = false;
    Spot spot{};
    std::unique_ptr<testclient::Client> client;
    bool entered = false;
    Clock::time_point enteredAt;
    long long answered = 0;
    std::vector<double> latencyMs;
    std::map<std::string, long long> errors;
};

// Why a wait of the client failed, short enough to count by.
std::string Reason(const testclient::Client& client) {
    if (client.LastRefusal() != 0xFF) return "refused with code " + std::to_string(client.LastRefusal());
    return client.Error().empty() ? "failed" : client.Error();
}

std::string AccountName(const Player& p, const Options& o) {
    return p.walker ? o.prefix + "w" + std::to_string(p.number - o.players) : o.prefix + std::to_string(p.number);
}

bool Enter(Player& p, const Options& o) {
    testclient::Client& c = *p.client;
    const std::string account = AccountName(p, o);
    auto fail = [&](const char* step) {
        ++p.errors[std::string(step) + ": " + Reason(c)];
        return false;
    };
    if (!c.AccountLogin(o.address, o.port, account, account)) return fail("account login");
    testclient::Relay relay;
    if (!c.SelectServer(0, &relay)) return fail("server select");
    serverstream::Packet charList;
    if (!c.GameLogin(relay, account, account, nullptr, &charList)) return fail("game login");
    if (charList.U8(3) >= 1) {
        if (!c.PlayCharacter(0, charList.Text(4, 30))) return fail("entering the world");
    } else {
        testclient::NewCharacter character;
        character.name = account;
        if (!c.CreateCharacter(character)) return fail("creating the character");
    }
    p.entered = true;
    p.enteredAt = Clock::now();
    return true;
}

// Reads what reaches the player until the flag is set; a lost connection is counted once.
void ReadUntil(Player& p, const std::atomic<bool>& flag, const char* phase) {
    while (!flag.load()) {
        if (!p.client->ReadFor(20)) {
            ++p.errors[std::string(phase) + ": " + Reason(*p.client)];
            return;
        }
    }
}

Clock::duration Interval(const Options& o) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.rate));
}

// Players press their keys independently: each one's requests lie at its own
// point within the interval, rather than all arriving in the same instant.
Clock::duration Phase(const Player& p, const Options& o) {
    return Interval(o) * (p.number - 1) / (o.players > 0 ? o.players : 1);
}

// Reads until the time; false when the connection was lost meanwhile.
bool ReadUntilTime(Player& p, Clock::time_point due, const char* phase) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    if (wait > 0 && !p.client->ReadFor(static_cast<uint32_t>(wait))) {
        ++p.errors[std::string(phase) + ": " + Reason(*p.client)];
        return false;
    }
    return true;
}

// To the player's own tile, along the road first and then up or down its
// column, three ticks behind the one that left before it.
bool Spread(Player& p, const Options& o, Clock::time_point start) {
    constexpr auto kTick = std::chrono::milliseconds(50);
    std::vector<uint8_t> way;
    for (int i = 0; i < std::abs(p.spot.dx); ++i) way.push_back(p.spot.dx < 0 ? kWest : kEast);
    for (int i = 0; i < std::abs(p.spot.dy); ++i) way.push_back(p.spot.dy < 0 ? kNorth : kSouth);
    uint8_t facing = p.client->Me().direction;
    std::vector<uint8_t> requests;
    for (uint8_t d : way) {
        if (d != facing) requests.push_back(d);  // only turns
        requests.push_back(d);
        facing = d;
    }
    const auto leave = start + Phase(p, o) / 4 + 3 * p.spot.rank * kTick;
    for (size_t k = 0; k < requests.size(); ++k) {
        if (!ReadUntilTime(p, leave + static_cast<int>(k) * kTick, "spreading out")) return false;
        serverstream::Packet answer;
        if (!p.client->Walk(requests[k], &answer) && answer.id != 0x21) {
            ++p.errors["spreading out: " + Reason(*p.client)];
            return false;
        }
    }
    return true;
}

void Walk(Player& p, const Options& o, Clock::time_point start) {
    const auto interval = Interval(o);
    for (int k = 0; k < o.steps; ++k) {
        if (!ReadUntilTime(p, start + Phase(p, o) + k * interval, "walking")) return;
        const uint8_t direction = (k / kLegSteps) % 2 == 0 ? kEast : kWest;
        serverstream::Packet answer;
        const auto sent = Clock::now();
        const bool moved = p.client->Walk(direction, &answer);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (moved || answer.id == 0x21) {
            ++p.answered;
            p.latencyMs.push_back(ms);
            if (!moved) ++p.errors["walk refused (0x21)"];
            continue;
        }
        ++p.errors["walk unanswered: " + Reason(*p.client)];
        return;
    }
}

struct WalkerLog {
    long long sent = 0;
    std::vector<std::pair<Clock::time_point, double>> answers;  // when sent, how long it took
};

// A walker walks east and back at its rate until told to stop.
void WalkOn(Player& p, const Options& o, Clock::time_point start, const std::atomic<bool>& stop, WalkerLog& log) {
    const auto interval = Interval(o);
    for (long long k = 0; !stop.load(); ++k) {
        if (!ReadUntilTime(p, start + Phase(p, o) + k * interval, "walking through the burst")) return;
        if (stop.load()) return;
        const uint8_t direction = (k / kLegSteps) % 2 == 0 ? kEast : kWest;
        serverstream::Packet answer;
        const auto sent = Clock::now();
        ++log.sent;
        const bool moved = p.client->Walk(direction, &answer);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (moved || answer.id == 0x21) {
            log.answers.emplace_back(sent, ms);
            if (!moved) ++p.errors["walker's walk refused (0x21)"];
            continue;
        }
        ++p.errors["walker's walk unanswered: " + Reason(*p.client)];
        return;
    }
}

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

}  // namespace

Result Run(const Options& o) {
    const int total = o.players + o.walkers;
    std::vector<Player> players(static_cast<size_t>(total));
    // The walkers take the farthest tiles: nobody's way out passes them.
    const std::vector<Spot> spots = Spots(total);
    std::atomic<bool> connect{false}, spread{false}, walk{false}, stop{false};
    std::atomic<bool> walkersGo{false}, walkersStop{false};
    std::atomic<int> ready{0}, spreadOut{0}, walked{0}, walkersReady{0}, walkersDone{0};
    Clock::time_point spreadStart, walkStart, walkersStart;
    std::vector<WalkerLog> walkerLogs(static_cast<size_t>(o.walkers));
    std::vector<std::thread> threads;
    for (int i = 0; i < total; ++i) {
        Player& p = players[static_cast<size_t>(i)];
        p.number = i + 1;
        p.walker = i >= o.players;
        p.spot = spots[static_cast<size_t>(i)];
        p.client = std::make_unique<testclient::Client>(testclient::Client::Idle{}, o.timeoutMs);
        // A shard lets few logins in at once from one address: on loopback
        // every player has an address of its own (127.0.0.2 on).
        if ((o.address >> 24) == 127) p.client->SetLocalAddress(0x7F000002u + static_cast<uint32_t>(i));
        if (p.walker) {
            WalkerLog& log = walkerLogs[static_cast<size_t>(i - o.players)];
            threads.emplace_back([&]() {
                bool in = Enter(p, o);
                ++walkersReady;
                if (in) ReadUntil(p, walkersGo, "waiting for the other walkers");
                while (!walkersGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                in = in && p.client->IsConnected() && Spread(p, o, walkersStart);
                if (in && p.client->IsConnected()) WalkOn(p, o, walkersStart + std::chrono::seconds(2), walkersStop, log);
                ++walkersDone;
                if (in) ReadUntil(p, stop, "after walking");
            });
            continue;
        }
        threads.emplace_back([&]() {
            while (!connect.load()) std::this_thread::yield();
            bool in = Enter(p, o);
            ++ready;
            if (in) ReadUntil(p, spread, "waiting for the others");
            while (!spread.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            in = in && p.client->IsConnected() && Spread(p, o, spreadStart);
            ++spreadOut;
            if (in) ReadUntil(p, walk, "waiting for the others");
            while (!walk.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (in && p.client->IsConnected()) Walk(p, o, walkStart);
            ++walked;
            if (in) ReadUntil(p, stop, "after walking");
        });
    }

    Result r;
    r.players = o.players;
    r.walkers = o.walkers;
    Clock::time_point burstStart{};
    if (o.walkers > 0) {
        while (walkersReady.load() < o.walkers) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        walkersStart = Clock::now();
        walkersGo = true;
        // Out on their tiles and walking a while before the others come.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        burstStart = Clock::now();
    }
    const auto first = Clock::now();
    connect = true;
    while (ready.load() < o.players) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto burstEnd = Clock::now();
    spreadStart = Clock::now();
    spread = true;
    while (spreadOut.load() < o.players) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Everyone stands still for a moment before the measured walk.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const double cpuBefore = o.serverPid > 0 ? ProcessCpuSeconds(o.serverPid) : -1;
    walkStart = Clock::now();
    r.walkStart = walkStart;
    walk = true;
    while (walked.load() < o.players) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    r.walkEnd = Clock::now();
    const double cpuAfter = o.serverPid > 0 ? ProcessCpuSeconds(o.serverPid) : -1;
    walkersStop = true;
    while (walkersDone.load() < o.walkers) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    for (std::thread& t : threads) t.join();

    Clock::time_point last = first;
    for (Player& p : players) {
        if (p.walker) {
            if (p.entered) ++r.walkersEntered;
        } else {
            if (p.entered) {
                ++r.entered;
                last = std::max(last, p.enteredAt);
            }
            r.answered += p.answered;
            r.latencyMs.insert(r.latencyMs.end(), p.latencyMs.begin(), p.latencyMs.end());
        }
        for (const auto& [kind, n] : p.errors) r.errors[kind] += n;
        p.client->Close();
    }
    for (const WalkerLog& log : walkerLogs) {
        r.walkerRequests += log.sent;
        r.walkerAnswered += static_cast<long long>(log.answers.size());
        for (const auto& [sent, ms] : log.answers) {
            if (sent < burstStart) r.walkerBeforeMs.push_back(ms);
            else if (sent <= burstEnd) r.walkerBurstMs.push_back(ms);
        }
    }
    std::sort(r.walkerBeforeMs.begin(), r.walkerBeforeMs.end());
    std::sort(r.walkerBurstMs.begin(), r.walkerBurstMs.end());
    r.enterSeconds = std::chrono::duration<double>(last - first).count();
    r.expected = static_cast<long long>(o.players) * o.steps;
    std::sort(r.latencyMs.begin(), r.latencyMs.end());
    if (cpuBefore >= 0 && cpuAfter >= 0) r.serverCpuSeconds = cpuAfter - cpuBefore;
    return r;
}

void PrintReport(const Result& r, FILE* out) {
    fprintf(out, "entered: %d of %d players, the last %.2f s after the first connection\n", r.entered, r.players,
            r.enterSeconds);
    fprintf(out, "walk requests answered: %lld of %lld\n", r.answered, r.expected);
    fprintf(out, "walk answer latency: median %.2f ms, p99 %.2f ms, max %.2f ms\n", Percentile(r.latencyMs, 0.5),
            Percentile(r.latencyMs, 0.99), r.latencyMs.empty() ? 0.0 : r.latencyMs.back());
    if (r.walkers > 0) {
        auto figures = [](const std::vector<double>& v) {
            char text[128];
            snprintf(text, sizeof text, "median %.2f ms, p99 %.2f ms, max %.2f ms (%zu answers)", Percentile(v, 0.5),
                     Percentile(v, 0.99), v.empty() ? 0.0 : v.back(), v.size());
            return std::string(text);
        };
        fprintf(out, "walkers: %d of %d in the world, %lld of %lld walk requests answered\n", r.walkersEntered,
                r.walkers, r.walkerAnswered, r.walkerRequests);
        fprintf(out, "walkers' answers before the burst: %s\n", figures(r.walkerBeforeMs).c_str());
        fprintf(out, "walkers' answers during the burst: %s\n", figures(r.walkerBurstMs).c_str());
    }
    if (r.errors.empty()) {
        fprintf(out, "errors: none\n");
    } else {
        std::string line;
        for (const auto& [kind, n] : r.errors) line += (line.empty() ? "" : "; ") + kind + " x" + std::to_string(n);
        fprintf(out, "errors: %s\n", line.c_str());
    }
    if (r.serverCpuSeconds >= 0) {
        const double wall = std::chrono::duration<double>(r.walkEnd - r.walkStart).count();
        fprintf(out, "server processor time: %.2f s in %.1f s of walking, %.1f %% of a core\n", r.serverCpuSeconds,
                wall, wall > 0 ? 100.0 * r.serverCpuSeconds / wall : 0.0);
    }
}

bool Passed(const Result& r) {
    return r.entered == r.players && r.answered == r.expected && r.walkersEntered == r.walkers &&
           r.walkerAnswered == r.walkerRequests;
}

}  // namespace load
