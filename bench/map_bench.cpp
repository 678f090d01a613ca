// Land and statics lookups per second on the full-size demo map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "demoset.h"
#include "map/mapS.h"

namespace {

struct cDemoMap {
    std::string dir;
    cMapDef def;
    ~cDemoMap() {
        const std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty() && system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
};

// The demo set is written once per run into a scratch directory.
const cDemoMap& DemoMap() {
    static cDemoMap m;
    if (m.dir.empty()) {
        char pattern[] = "/tmp/orvalde-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) abort();
        m.dir = pattern;
        if (!demo::WriteDemoSet(m.dir, "")) abort();
        m.def.CODE = 0;
        m.def.BLOCKX = demo::kBlocksX;
        m.def.BLOCKY = demo::kBlocksY;
        m.def.MAPNAME = "Orvalde";
        m.def.MAPFILE = "map0.mul";
        m.def.STATICINDEXFILE = "staidx0.mul";
        m.def.STATICFILE = "statics0.mul";
    }
    return m;
}

std::unique_ptr<cMap> OpenMap(uint8_t cacheLimit) {
    cMapDef def = DemoMap().def;
    def.MAXCACHEFULLNESS = cacheLimit;
    std::ostream* old = console.SetOutput(nullptr);
    auto map = std::make_unique<cMap>(def, DemoMap().dir);
    console.SetOutput(old);
    if (map->status != 0) abort();
    return map;
}

struct cPoint {
    int16_t x, y;
};

// Positions within a square of the given side around the town, or over the whole map.
std::vector<cPoint> Points(int side) {
    std::mt19937 rng(12345);
    std::vector<cPoint> points(1 << 16);
    const int w = 8 * demo::kBlocksX, h = 8 * demo::kBlocksY;
    for (cPoint& p : points) {
        if (side <= 0) {
            p.x = static_cast<int16_t>(rng() % w);
            p.y = static_cast<int16_t>(rng() % h);
        } else {
            p.x = static_cast<int16_t>(demo::kTownX - side / 2 + static_cast<int>(rng() % side));
            p.y = static_cast<int16_t>(demo::kTownY - side / 2 + static_cast<int>(rng() % side));
        }
    }
    return points;
}

// arg 0: side of the square the positions fall in (0 = the whole map).
void BM_LandLookup(benchmark::State& state) {
    auto map = OpenMap(10);
    const std::vector<cPoint> points = Points(static_cast<int>(state.range(0)));
    size_t i = 0;
    uint16_t id = 0;
    int8_t z = 0;
    for (auto _ : state) {
        const cPoint& p = points[i++ & 0xFFFF];
        map->MapCell(p.x, p.y, false, id, z, false);
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(z);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LandLookup)->Arg(64)->Arg(512)->Arg(0);

// Every static of one tile per lookup, through the statics iterator.
void BM_StaticsLookup(benchmark::State& state) {
    auto map = OpenMap(10);
    const std::vector<cPoint> points = Points(static_cast<int>(state.range(0)));
    size_t i = 0;
    uint16_t id = 0;
    int8_t z = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const cPoint& p = points[i++ & 0xFFFF];
        map->StaticsBegin(p.x, p.y, false);
        while (map->StaticsNext(id, z)) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["statics/lookup"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StaticsLookup)->Arg(64)->Arg(0);

}  // namespace
