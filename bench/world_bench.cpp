// Object store at full size: 1,000,000 items and 100,000 characters created
// and filed, each looked up by serial, and the 3x3 area walked around 10,000
// random points. Each benchmark iteration is one operation, so the reported
// time is the time per operation; the memory counters are heap bytes per
// object (record, pointer slot, hash and grid entries, allocator overhead).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/SrvParms.h"
#include "core/console.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldmem.h"

namespace {

// ORV_BENCH_DIVIDE=n runs the world benchmarks at 1/n of the size (for
// instruction counts under callgrind).
int32_t Divided(int32_t n) {
    const char* d = getenv("ORV_BENCH_DIVIDE");
    const int32_t by = d != nullptr ? atoi(d) : 1;
    return by > 1 ? n / by : n;
}

const int32_t kItems = Divided(1000000);
const int32_t kChars = Divided(100000);
constexpr int32_t kWalks = 10000;
constexpr int kMapWidth = 6144;
constexpr int kMapHeight = 4096;

struct World {
    bool built = false;
    std::vector<int32_t> itemSerials;
    std::vector<int32_t> charSerials;
    size_t heapBeforeItems = 0;
    size_t heapAfterItems = 0;
    size_t heapAfterChars = 0;
};

World world;
std::mt19937 rng(20261221);

size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd + WorldPoolBytes(); }

void StartStore() {
    static bool started = false;
    if (started) return;
    started = true;
    console.SetOutput(nullptr);
    LoadServerDefaults();
    InitPointerTables();
    mapRegions = new cMapRegions();
    itemManager = new cItemStuff();
    charManager = new cCharStuff();
}

// Gives up the store built so far: each repetition of a creation benchmark
// starts from an empty one.
void ResetStore() {
    StartStore();
    delete mapRegions;
    delete charManager;
    delete itemManager;
    world = World{};
    InitPointerTables();
    mapRegions = new cMapRegions();
    itemManager = new cItemStuff();
    charManager = new cCharStuff();
}

cCoord RandomSpot() {
    std::uniform_int_distribution<int> x(0, kMapWidth - 1);
    std::uniform_int_distribution<int> y(0, kMapHeight - 1);
    return cCoord(static_cast<uint16_t>(x(rng)), static_cast<uint16_t>(y(rng)), 0, 0);
}

void CreateItem() {
    cWorldItem* item = itemManager->NewItem(true);
    item->pos = RandomSpot();
    mapRegions->AddItem(item);
    world.itemSerials.push_back(item->serial);
}

void CreateChar() {
    cCharacter* ch = charManager->NewChar(true);
    ch->pos = RandomSpot();
    mapRegions->AddChar(ch);
    world.charSerials.push_back(ch->serial);
}

void BeginItems() {
    StartStore();
    world.itemSerials.reserve(kItems);
    world.heapBeforeItems = HeapInUse() + world.itemSerials.capacity() * sizeof(int32_t);
    itemManager->AllocateMemory(kItems);
}

void BeginChars() {
    world.charSerials.reserve(kChars);
    world.heapAfterItems = HeapInUse() + world.charSerials.capacity() * sizeof(int32_t);
    charManager->AllocateMemory(kChars);
}

void EnsureWorld() {
    if (world.built) return;
    if (world.itemSerials.empty()) {
        BeginItems();
        for (int32_t i = 0; i < kItems; ++i) CreateItem();
    }
    if (world.charSerials.empty()) {
        BeginChars();
        for (int32_t i = 0; i < kChars; ++i) CreateChar();
    }
    world.heapAfterChars = HeapInUse();
    world.built = true;
}

void BM_CreateItem(benchmark::State& state) {
    ResetStore();
    BeginItems();
    for (auto _ : state) CreateItem();
    const size_t heapNow = HeapInUse();
    state.counters["bytes_per_item"] =
        static_cast<double>(heapNow - world.heapBeforeItems) / static_cast<double>(world.itemSerials.size());
    state.counters["record_bytes"] = sizeof(cWorldItem);
}
BENCHMARK(BM_CreateItem)->Iterations(kItems)->Unit(benchmark::kNanosecond);

void BM_CreateChar(benchmark::State& state) {
    // The characters join a store that holds the items only.
    ResetStore();
    BeginItems();
    for (int32_t i = 0; i < kItems; ++i) CreateItem();
    BeginChars();
    for (auto _ : state) CreateChar();
    world.heapAfterChars = HeapInUse();
    world.built = true;
    state.counters["bytes_per_char"] =
        static_cast<double>(world.heapAfterChars - world.heapAfterItems) / static_cast<double>(world.charSerials.size());
    state.counters["record_bytes"] = sizeof(cCharacter);
}
BENCHMARK(BM_CreateChar)->Iterations(kChars)->Unit(benchmark::kNanosecond);

void BM_FindItemBySerial(benchmark::State& state) {
    EnsureWorld();
    std::vector<int32_t> order = world.itemSerials;
    std::shuffle(order.begin(), order.end(), rng);
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        cWorldItem* item = FindItemBySerial(order[i++ % order.size()]);
        found += item != nullptr;
        benchmark::DoNotOptimize(item);
    }
    if (found != state.iterations()) state.SkipWithError("an item was not found");
}
BENCHMARK(BM_FindItemBySerial)->Iterations(kItems)->Unit(benchmark::kNanosecond);

void BM_FindCharBySerial(benchmark::State& state) {
    EnsureWorld();
    std::vector<int32_t> order = world.charSerials;
    std::shuffle(order.begin(), order.end(), rng);
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        cCharacter* ch = FindCharBySerial(order[i++ % order.size()]);
        found += ch != nullptr;
        benchmark::DoNotOptimize(ch);
    }
    if (found != state.iterations()) state.SkipWithError("a character was not found");
}
BENCHMARK(BM_FindCharBySerial)->Iterations(kChars)->Unit(benchmark::kNanosecond);

void BM_AreaWalk(benchmark::State& state) {
    EnsureWorld();
    std::vector<cCoord> points;
    for (int32_t i = 0; i < kWalks; ++i) points.push_back(RandomSpot());
    size_t i = 0;
    int64_t items = 0;
    int64_t chars = 0;
    for (auto _ : state) {
        const cCoord& at = points[i++ % points.size()];
        cAreaItemIterator itemWalk(at);
        for (cWorldItem* it = itemWalk.Next(); it != nullptr; it = itemWalk.Next()) ++items;
        cAreaCharIterator charWalk(at);
        for (cCharacter* ch = charWalk.Next(); ch != nullptr; ch = charWalk.Next()) ++chars;
    }
    state.counters["items_per_walk"] = static_cast<double>(items) / static_cast<double>(state.iterations());
    state.counters["chars_per_walk"] = static_cast<double>(chars) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AreaWalk)->Iterations(kWalks)->Unit(benchmark::kNanosecond);

}  // namespace

// ---- world files ------------------------------------------------------------
// 1,000,000 items (on the ground, in backpacks, in bags inside backpacks) and
// 100,000 characters (players with skills, NPCs) saved into a temporary
// directory and loaded into fresh managers. Counters: seconds, MB/s of both
// files, peak resident memory of the phase, the share of the save spent in
// the syncs, and the phase's user and system seconds and page faults.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/clock.h"
#include "core/globalstate.h"
#include "map/mapS.h"
#include "platform/filesteps.h"
#include "society/guildstones.h"
#include "world/worldmain.h"

namespace {

struct FilesBench {
    std::string dir;
    std::string oldCwd;
    bool saved = false;
    double syncSeconds = 0;
    std::chrono::steady_clock::time_point syncStarted;
    bool inSync = false;
};
FilesBench files;

// The saved files stay for every repetition of the load; they go at exit.
struct FilesRemoval {
    ~FilesRemoval() {
        if (files.dir.empty()) return;
        const std::string cmd = "rm -rf '" + files.dir + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", files.dir.c_str());
    }
};
FilesRemoval filesRemoval;

using BenchClock = std::chrono::steady_clock;

double Since(BenchClock::time_point t) {
    return std::chrono::duration<double>(BenchClock::now() - t).count();
}

// The time from a sync step to the step after it is the sync's.
bool TimeSyncs(eFileStep step, uint32_t) {
    const auto now = BenchClock::now();
    if (files.inSync) files.syncSeconds += std::chrono::duration<double>(now - files.syncStarted).count();
    files.inSync = step == eFileStep::Sync;
    files.syncStarted = now;
    return true;
}

void ResetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_maxrss) / 1024.0;
}

// User and system seconds and minor page faults of a phase.
struct Usage {
    double user = 0;
    double sys = 0;
    double faults = 0;
    static Usage Now() {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        Usage u;
        u.user = static_cast<double>(use.ru_utime.tv_sec) + static_cast<double>(use.ru_utime.tv_usec) / 1e6;
        u.sys = static_cast<double>(use.ru_stime.tv_sec) + static_cast<double>(use.ru_stime.tv_usec) / 1e6;
        u.faults = static_cast<double>(use.ru_minflt);
        return u;
    }
    void Report(benchmark::State& state, const Usage& before) const {
        state.counters["user_s"] = user - before.user;
        state.counters["sys_s"] = sys - before.sys;
        state.counters["page_faults"] = faults - before.faults;
    }
};

double FileMb(const char* name) {
    struct stat st{};
    return stat(name, &st) == 0 ? static_cast<double>(st.st_size) / (1024.0 * 1024.0) : 0.0;
}

void EnterFilesDir() {
    if (files.dir.empty()) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) files.oldCwd = cwd;
        char pattern[] = "/tmp/orvalde-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) files.dir = pattern;
    }
    if (chdir(files.dir.c_str()) != 0) std::abort();
}

void LeaveFilesDir() {
    if (!files.oldCwd.empty() && chdir(files.oldCwd.c_str()) != 0) std::abort();
}

// A fresh store (the one of the benchmarks above is given up).
void FreshStore() {
    console.SetOutput(nullptr);
    LoadServerDefaults();
    delete worldMain;
    delete guildManager;
    delete mapRegions;
    delete charManager;
    delete itemManager;
    world = World{};
    InitPointerTables();
    itemManager = new cItemStuff();
    charManager = new cCharStuff();
    mapRegions = new cMapRegions();
    guildManager = new cGuildStuff();
    worldMain = new cWorldMain();
    if (mapList == nullptr) {
        cMapDef def;
        def.CODE = 0;
        def.BLOCKX = kMapWidth / 8;
        def.BLOCKY = kMapHeight / 8;
        mapList = new cMapList(1);
        mapList->maps[0] = std::make_unique<cMap>(def, "/nonexistent/");
        mapList->count = 1;
    }
    SetClock(1000);
    servertime = 1000;
}

void BuildSaveWorld() {
    FreshStore();
    itemManager->AllocateMemory(kItems);
    charManager->AllocateMemory(kChars);
    const int32_t kPlayers = Divided(20000);
    const int32_t kGround = Divided(300000);
    constexpr int32_t kPacked = 4;  // per backpack, plus one bag of 3 on every second one
    std::uniform_int_distribution<int> skillValue(0, 1000);
    int32_t made = 0;
    for (int32_t i = 0; i < kChars; ++i) {
        cCharacter* c = charManager->NewChar(true);
        c->pos = RandomSpot();
        if (i < kPlayers) {
            c->account = i + 1;
            snprintf(c->name, sizeof c->name, "Player %d", i);
            for (int s = 0; s < 52; s += 4) c->baseSkill[s] = static_cast<uint16_t>(skillValue(rng));
            c->SetBaseStrength(80);
            c->karma = 500;
        } else {
            c->npc = 1;
            strcpy(c->name, "a guard");
            c->npcAiType = 4;
            c->SetBody(0x0190);
            c->wanderMode = 2;
        }
        mapRegions->AddChar(c);
        cWorldItem* pack = itemManager->NewItem(true);
        strcpy(pack->name, "backpack");
        pack->SetId(0x0E75);
        pack->type = 1;
        pack->layer = 21;
        pack->weight = 300;
        pack->SetContSerial(c->serial);
        ++made;
        for (int32_t k = 0; k < kPacked; ++k) {
            cWorldItem* it = itemManager->NewItem(true);
            strcpy(it->name, "gold coin");
            it->SetId(0x0EED);
            it->amount = static_cast<uint16_t>(1 + k * 17);
            it->pos = cCoord(static_cast<uint16_t>(50 + k * 7), static_cast<uint16_t>(60 + k * 5), 0, 0);
            it->weight = 2;
            it->SetContSerial(pack->serial);
            ++made;
        }
        if (i % 2 == 0) {
            cWorldItem* bag = itemManager->NewItem(true);
            strcpy(bag->name, "bag");
            bag->SetId(0x0E76);
            bag->type = 1;
            bag->weight = 100;
            bag->SetContSerial(pack->serial);
            ++made;
            for (int32_t k = 0; k < 3; ++k) {
                cWorldItem* it = itemManager->NewItem(true);
                strcpy(it->name, "ruby");
                it->SetId(0x0F13);
                it->SetColor(0x0021);
                it->weight = 10;
                it->value = 150;
                it->SetContSerial(bag->serial);
                ++made;
            }
        }
    }
    for (int32_t i = 0; made < kItems; ++i, ++made) {
        cWorldItem* it = itemManager->NewItem(true);
        it->pos = RandomSpot();
        it->SetId(static_cast<uint16_t>(0x0E00 + i % 512));
        strcpy(it->name, i < kGround ? "stone" : "flower");
        it->weight = 500;
        it->movable = 2;
        mapRegions->AddItem(it);
    }
}

void BM_WorldSave(benchmark::State& state) {
    BuildSaveWorld();
    EnterFilesDir();
    double seconds = 0;
    double peak = 0;
    for (auto _ : state) {
        files.syncSeconds = 0;
        files.inSync = false;
        SetFileStepHook(TimeSyncs);
        ResetPeakRss();
        const double before = PeakRssMb();
        const Usage used = Usage::Now();
        const auto start = BenchClock::now();
        const bool ok = worldMain->SaveWorld();
        seconds = Since(start);
        Usage::Now().Report(state, used);
        TimeSyncs(eFileStep::Open, 0);  // closes the last sync
        SetFileStepHook(nullptr);
        peak = PeakRssMb() - before;
        state.SetIterationTime(seconds);
        if (!ok) state.SkipWithError("the save failed");
    }
    const double mb = FileMb(kCharWorldFile) + FileMb(kItemWorldFile);
    files.saved = true;
    state.counters["seconds"] = seconds;
    state.counters["file_MB"] = mb;
    state.counters["MB_per_s"] = mb / seconds;
    state.counters["peak_rss_growth_MB"] = peak;
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["sync_share"] = files.syncSeconds / seconds;
    LeaveFilesDir();
}
BENCHMARK(BM_WorldSave)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WorldLoad(benchmark::State& state) {
    if (!files.saved) {
        BuildSaveWorld();
        EnterFilesDir();
        worldMain->SaveWorld();
        LeaveFilesDir();
        files.saved = true;
    }
    FreshStore();  // the saved world is gone; only the files remain
    malloc_trim(0);
    EnterFilesDir();
    double seconds = 0;
    for (auto _ : state) {
        ResetPeakRss();
        SetClock(0);
        servertime = 0;
        const Usage used = Usage::Now();
        const auto start = BenchClock::now();
        worldMain->LoadWorld();
        seconds = Since(start);
        Usage::Now().Report(state, used);
        state.SetIterationTime(seconds);
    }
    const double mb = FileMb(kCharWorldFile) + FileMb(kItemWorldFile);
    state.counters["seconds"] = seconds;
    state.counters["MB_per_s"] = mb / seconds;
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["items"] = itemManager->GetItemCount();
    state.counters["chars"] = charManager->GetCharCount();
    if (itemManager->GetItemCount() != kItems || charManager->GetCharCount() != kChars)
        state.SkipWithError("the load did not bring back every object");
    LeaveFilesDir();
}
BENCHMARK(BM_WorldLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
