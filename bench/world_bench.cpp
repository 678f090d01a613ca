// Object store at full size: 1,000,000 items and 100,000 characters created
// and filed, each looked up by serial, and the 3x3 area walked around 10,000
// random points. Each benchmark iteration is one operation, so the reported
// time is the time per operation; the memory counters are heap bytes per
// object (record, pointer slot, hash and grid entries, allocator overhead).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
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

namespace {

constexpr int32_t kItems = 1000000;
constexpr int32_t kChars = 100000;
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

size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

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
    if (!world.itemSerials.empty()) {
        state.SkipWithError("items already created");
        return;
    }
    BeginItems();
    for (auto _ : state) CreateItem();
    const size_t heapNow = HeapInUse();
    state.counters["bytes_per_item"] =
        static_cast<double>(heapNow - world.heapBeforeItems) / static_cast<double>(world.itemSerials.size());
    state.counters["record_bytes"] = sizeof(cWorldItem);
}
BENCHMARK(BM_CreateItem)->Iterations(kItems)->Unit(benchmark::kNanosecond);

void BM_CreateChar(benchmark::State& state) {
    StartStore();
    if (world.itemSerials.empty()) EnsureWorld();  // run alone: items first
    if (!world.charSerials.empty()) {
        state.SkipWithError("characters already created");
        return;
    }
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
