// Garbage collection over a world of 1,000,000 items of which 1,000 bags
// three levels deep have lost their container, and the player-position file
// for 10,000 players. Each measurement runs in a child process of its own,
// so its world never meets the other benchmarks' object store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_measure.h"
#include "core/SrvParms.h"
#include "core/console.h"
#include "core/log.h"
#include "server/housekeeping.h"
#include "server/positionfile.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kItems = 1000000;
constexpr int32_t kOrphanBags = 1000;
constexpr int32_t kPlayers = 10000;

using BenchClock = std::chrono::steady_clock;

void FreshWorld() {
    console.SetOutput(nullptr);
    LoadServerDefaults();
    srvParms.SERVER_LOG = 0;
    InitPointerTables();
    mapRegions = new cMapRegions();
    itemManager = new cItemStuff();
    charManager = new cCharStuff();
    itemManager->AllocateMemory(kItems);
    charManager->AllocateMemory(kItems / 10);
}

// A `cont` of -1 means no container: SetContSerial is not called, and the caller gives the item a
// place on the ground.
cWorldItem* Item(uint16_t id, int32_t type, int32_t cont) {
    cWorldItem* it = itemManager->NewItem(true);
    it->SetId(id);
    it->type = type;
    if (cont != -1) it->SetContSerial(cont);
    return it;
}

double MeasureGarbage() {
    FreshWorld();
    int32_t made = 0;
    // Orphans: a bag naming a bag that is gone, a bag in it, a bag in that
    // and an item at the bottom.
    for (int32_t i = 0; i < kOrphanBags; ++i) {
        // Each outer bag names a container serial of its own, counting down from 0x7FFF0000, so no
        // two orphan chains share a missing parent.
        cWorldItem* outer = Item(0x0E76, 1, 0x7FFF0000 - i);
        cWorldItem* middle = Item(0x0E76, 1, outer->serial);
        cWorldItem* inner = Item(0x0E76, 1, middle->serial);
        Item(0x0F0E, 0, inner->serial);
        made += 4;
    }
    // The rest: characters' packs with things inside, and the ground.
    for (int32_t c = 0; made < kItems / 2; ++c) {
        // `made` counts items, not characters. It starts here at 4,000, and each character brings
        // a pack and nine things, so 49,600 characters fill the first half million, well within
        // the 100,000 asked for in FreshWorld.
        cCharacter* ch = charManager->NewChar(true);
        ch->pos = cCoord(static_cast<uint16_t>(c % 6000), static_cast<uint16_t>(c / 6000), 0, 0);
        cWorldItem* pack = Item(0x0E75, 1, ch->serial);
        pack->layer = 21;
        ++made;
        for (int32_t k = 0; k < 9 && made < kItems / 2; ++k, ++made) Item(0x0F0E, 0, pack->serial);
    }
    // The other 500,000 items lie on the ground. Item 12,345 gets id 0x0E00 + 57 and lands at x =
    // 345, y = 2; the rows reach only 83, so the wrap at 4,000 does not come into play.
    for (int32_t i = 0; made < kItems; ++i, ++made) {
        cWorldItem* it = Item(static_cast<uint16_t>(0x0E00 + i % 512), 0, -1);
        it->pos = cCoord(static_cast<uint16_t>(i % 6000), static_cast<uint16_t>((i / 6000) % 4000), 0, 0);
        mapRegions->AddItem(it);
    }
    const auto start = BenchClock::now();
    const int32_t removed = CollectGarbage();
    const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
    // Exactly 4,000 removals are expected, four for each chain. Fewer means a nested item was left
    // behind, more means something with a valid place was taken; either way the time is thrown
    // away.
    return removed == kOrphanBags * 4 ? seconds : -1;
}

double MeasurePositionFile() {
    FreshWorld();
    // The relative name puts the file in the child's own folder, which is new for each run, so a
    // file found afterwards cannot be left over from an earlier one.
    const std::string path = "positions.txt";
    snprintf(srvParms.FILENAME, sizeof srvParms.FILENAME, "%s", path.c_str());
    for (int32_t p = 0; p < kPlayers; ++p) {
        cCharacter* ch = charManager->NewChar(true);
        snprintf(ch->name, sizeof ch->name, "Player %i", p);
        ch->account = p + 1;
        ch->pos = cCoord(static_cast<uint16_t>(p % 6000), static_cast<uint16_t>(p / 6000), 0, 0);
        // Seven skills are set, numbers 0, 7, 14 and so on up to 42.
        for (int32_t s = 0; s < 49; s += 7) ch->baseSkill[s] = ch->skill[s] = 500;
        cWorldItem* pack = Item(0x0E75, 1, ch->serial);
        pack->layer = 21;
        cWorldItem* gold = Item(0x0EED, 0, pack->serial);
        gold->amount = 100;
    }
    const auto start = BenchClock::now();
    WritePlayerPositionFile();
    const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
    FILE* f = fopen(path.c_str(), "r");
    // This only proves that the file could be opened afterwards; its contents are not checked.
    const bool written = f != nullptr;
    if (f != nullptr) fclose(f);
    return written ? seconds : -1;
}

// Both benchmarks share this loop. Each iteration forks a new child and so builds its world anew,
// and a negative answer ends the benchmark with an error instead of a time.
void Run(benchmark::State& state, double (*measure)(), double goalSeconds) {
    for (auto _ : state) {
        const double seconds = MeasureInChild(measure, "hkbench");
        if (seconds < 0) {
            state.SkipWithError("the measurement failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
        state.counters["goal_seconds"] = goalSeconds;
    }
}

void BM_CollectGarbage(benchmark::State& state) { Run(state, MeasureGarbage, 1.0); }
BENCHMARK(BM_CollectGarbage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WritePlayerPositionFile(benchmark::State& state) { Run(state, MeasurePositionFile, 0.1); }
BENCHMARK(BM_WritePlayerPositionFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
