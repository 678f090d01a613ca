// Land and statics lookups, and the height, walk and sight queries, on the full-size demo map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>


#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/globalstate.h"
#include "core/console.h"
#include "alloc_count.h"
#include "demoset.h"
#include "interact/npcspeech.h"
#include "map/heights.h"
#include "map/lineofsight.h"
#include "map/mapS.h"
#include "map/multi.h"
#include "map/tiledata.h"
#include "net/Network.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"


namespace {

// Owns the scratch directory: the one instance is a static in DemoMap, so the destructor removes
// the files when the program ends. Callers copy `def` only, since a copy of the whole struct would
// remove the directory a second time.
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
    // An empty `dir` marks a set not yet written. Any failure aborts, since no benchmark here can
    // run without the files.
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

// Each call opens a map of its own, so one benchmark does not inherit the blocks another has
// cached. The definition is copied because the shared one must keep its own cache limit. Console
// output is silenced only while the map loads and is put back before the status check.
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
    // The fixed seed gives the same positions in every run, which keeps results comparable.
    std::mt19937 rng(12345);
    // There are 65,536 points, a power of two, so the loops can wrap their index with `& 0xFFFF`.
    // Changing the size means changing that mask too.
    std::vector<cPoint> points(1 << 16);
    const int w = 8 * demo::kBlocksX, h = 8 * demo::kBlocksY;
    for (cPoint& p : points) {
        if (side <= 0) {
            p.x = static_cast<int16_t>(rng() % w);
            p.y = static_cast<int16_t>(rng() % h);
        } else {
            // A side of 64 gives offsets from -32 to 31 around the town's centre.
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
        // Without these two the compiler could see that the results go unused and drop work from
        // the loop.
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
        // StaticsNext takes no position: the map itself remembers the tile given to StaticsBegin.
        // Each walk therefore has to start with StaticsBegin, and two walks on one map cannot be
        // interleaved.
        map->StaticsBegin(p.x, p.y, false);
        while (map->StaticsNext(id, z)) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // Tells how many statics a lookup walks on average, without which the times for the town and
    // the whole map are hard to compare.
    state.counters["statics/lookup"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StaticsLookup)->Arg(64)->Arg(0);

// The queries on the demo town: terrain of plane 0, tile data and multis, and
// an object store of its own, bare or with 10,000 items and 20 houses in the
// town square.
struct cQueryWorld {
    // The three managers belong together and are put in the globals as a set by cUseWorld. Nothing
    // deletes them; they live until the process ends.
    cItemStuff* items = nullptr;
    cCharStuff* chars = nullptr;
    cMapRegions* grid = nullptr;
};

struct cQueryTerrain {
    bool built = false;
    cQueryWorld bare, busy;
};

// The grid and item globals point at the new world while it is filled and are put back before
// returning, so the caller sees no change. The character global is left alone because only items
// are made here. Houses draw from the seeded generator before the items, so equal counts give
// equal layouts.
cQueryWorld MakeWorld(int itemCount, int houseCount) {
    cQueryWorld w;
    w.grid = new cMapRegions();
    w.items = new cItemStuff();
    w.chars = new cCharStuff();
    w.items->AllocateMemory(itemCount + houseCount);
    w.chars->AllocateMemory(0);
    cMapRegions* oldGrid = mapRegions;
    cItemStuff* oldItems = itemManager;
    mapRegions = w.grid;
    itemManager = w.items;
    std::mt19937 rng(777);
    const uint16_t things[] = {demo::kBoulder, demo::kTree, 0x0EED, 0x0E75, 0x1BFB};
    auto spot = [&](int margin) {
        // The margin pulls the square in on all sides: with 8, offsets run from -(kTownHalf - 8)
        // to kTownHalf - 9. It must stay below kTownHalf, or the remainder below would divide by
        // zero.
        const int side = 2 * (demo::kTownHalf - margin);
        return cCoord(static_cast<uint16_t>(demo::kTownX - side / 2 + static_cast<int>(rng() % side)),
                      static_cast<uint16_t>(demo::kTownY - side / 2 + static_cast<int>(rng() % side)), 0, 0);
    };
    for (int i = 0; i < houseCount; ++i) {
        cWorldItem* house = w.items->NewItem(true);
        // Even numbers become large houses and odd ones small, so 20 houses are ten of each. The
        // multi's number is added to 0x4000 to form the item id.
        house->SetId(static_cast<uint16_t>(0x4000 + (i % 2 ? demo::kSmallStoneHouse : demo::kLargeStoneHouse)));
        house->pos = spot(8);
        w.grid->AddItem(house);
    }
    for (int i = 0; i < itemCount; ++i) {
        cWorldItem* item = w.items->NewItem(true);
        // The five kinds take turns, so 10,000 items are 2,000 of each.
        item->SetId(things[i % 5]);
        item->pos = spot(0);
        w.grid->AddItem(item);
    }
    mapRegions = oldGrid;
    itemManager = oldItems;
    return w;
}

// Builds the shared terrain on the first call and hands back the same object afterwards. The tile
// data, multis and map list are globals that stay in place for the rest of the run, as does the
// change of working directory. `built` is set last, once both worlds are ready.
cQueryTerrain& QueryTerrain() {
    static cQueryTerrain t;
    if (t.built) return t;
    const cDemoMap& demoMap = DemoMap();
    // Anything the loaders log lands in the scratch directory.
    if (chdir(demoMap.dir.c_str()) != 0) abort();
    std::ostream* old = console.SetOutput(nullptr);
    LoadServerDefaults();
    InitPointerTables();
    tileData = new cTileData(demoMap.dir);
    multiStore = new cMulti(demoMap.dir);
    mapList = new cMapList(1);
    cMapDef def = demoMap.def;
    def.MAXCACHEFULLNESS = 10;
    if (tileData->error != 0 || multiStore->error != 0 || mapList->Add(def, demoMap.dir) != 1) abort();
    t.bare = MakeWorld(0, 0);
    t.busy = MakeWorld(10000, 20);
    console.SetOutput(old);
    t.built = true;
    return t;
}

// Puts a query world in place for one benchmark run.
class cUseWorld {
public:
    // Saves the current managers before replacing them, and the destructor puts them back on every
    // way out, early returns included. Nested uses unwind in reverse order. Only pointers are
    // copied, so the world's managers must outlive the object.
    explicit cUseWorld(const cQueryWorld& w) : grid_(mapRegions), items_(itemManager), chars_(charManager) {
        mapRegions = w.grid;
        itemManager = w.items;
        charManager = w.chars;
    }
    ~cUseWorld() {
        mapRegions = grid_;
        itemManager = items_;
        charManager = chars_;
    }

private:
    cMapRegions* grid_;
    cItemStuff* items_;
    cCharStuff* chars_;
};

std::vector<cPoint> TownPoints() { return Points(2 * demo::kTownHalf); }

// Reports operator-new calls per query after one warm pass over the points
// (which fills the land block cache).
template <typename Query>
void RunQuery(benchmark::State& state, Query query) {
    // The terrain must exist before cUseWorld, which takes its managers from it.
    cQueryTerrain& t = QueryTerrain();
    cUseWorld use(state.range(0) ? t.busy : t.bare);
    const std::vector<cPoint> points = TownPoints();
    int64_t yes = 0;
    // The warm pass visits all 65,536 points, the same ones the timed loop goes round.
    for (size_t i = 0; i < points.size(); ++i) yes += query(points[i], i) ? 1 : 0;
    // Read after the points are built and the warm pass is done, so neither shows in the
    // allocations per call.
    const uint64_t before = NewCallCount();
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & 0xFFFF;
        // The index goes to the query as well, so that it can vary something else by point, as the
        // sight rays do. Adding up the answers keeps the calls from being optimised away.
        yes += query(points[k], k) ? 1 : 0;
    }
    benchmark::DoNotOptimize(yes);
    state.counters["allocs/call"] =
        static_cast<double>(NewCallCount() - before) / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) ? "10000 items, 20 houses" : "bare");
}

// arg 0: 0 bare, 1 with items and houses.
void BM_CanWalkAt(benchmark::State& state) {
    RunQuery(state, [](const cPoint& p, size_t) { return CanWalkAt(p.x, p.y, 0); });
}
BENCHMARK(BM_CanWalkAt)->Arg(0)->Arg(1);

void BM_HeightAt(benchmark::State& state) {
    RunQuery(state, [](const cPoint& p, size_t) { return HeightAt(p.x, p.y, 0) != kNoHeight; });
}
BENCHMARK(BM_HeightAt)->Arg(0)->Arg(1);

// Rays of 18 tiles in every direction from the town's points.
void BM_LineOfSight18(benchmark::State& state) {
    // Being static, the list can be used by the lambda without a capture, and it is filled only
    // once for both arguments.
    static std::vector<std::pair<int, int>> offsets;
    if (offsets.empty())
        for (int dx = -18; dx <= 18; ++dx)
            for (int dy = -18; dy <= 18; ++dy)
                if (cCoord(100, 100, 0, 0).Distance(cCoord(static_cast<uint16_t>(100 + dx), static_cast<uint16_t>(100 + dy), 0, 0)) == 18)
                    offsets.push_back({dx, dy});
    RunQuery(state, [](const cPoint& p, size_t k) {
        // Point k takes offset k modulo the list's size, so neighbouring calls look in different
        // directions while each point keeps the same ray in every round.
        const auto& o = offsets[k % offsets.size()];
        const cCoord from(static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y), 0, 0);
        const cCoord to(static_cast<uint16_t>(p.x + o.first), static_cast<uint16_t>(p.y + o.second), 0, 0);
        return LineOfSight(-1, from, to, 0x16);
    });
}
BENCHMARK(BM_LineOfSight18)->Arg(0)->Arg(1);

// CanWalkAt where the sector cell holds nothing: the open fields west of the town.
void BM_CanWalkAtEmptyCell(benchmark::State& state) {
    cQueryTerrain& t = QueryTerrain();
    cUseWorld use(t.busy);
    std::mt19937 rng(4242);
    std::vector<cPoint> points(1 << 16);
    for (cPoint& p : points) {
        // The points lie 129 to 160 tiles west of the town's centre and from 16 north to 15 south
        // of it.
        p.x = static_cast<int16_t>(demo::kTownX - 160 + static_cast<int>(rng() % 32));
        p.y = static_cast<int16_t>(demo::kTownY - 16 + static_cast<int>(rng() % 32));
    }
    int64_t yes = 0;
    // Warms the caches as RunQuery does; the loop is written out here because RunQuery has its
    // points fixed to the town.
    for (const cPoint& p : points) yes += CanWalkAt(p.x, p.y, kNoHeight);
    const uint64_t before = NewCallCount();
    size_t i = 0;
    for (auto _ : state) {
        const cPoint& p = points[i++ & 0xFFFF];
        yes += CanWalkAt(p.x, p.y, kNoHeight);
    }
    benchmark::DoNotOptimize(yes);
    state.counters["allocs/call"] =
        static_cast<double>(NewCallCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CanWalkAtEmptyCell);

// One line that no NPC answers, said at the town square among 200 NPCs of
// the cells the speaker's area covers, 20 of them within hearing.
struct cSpeechTown {
    cQueryWorld world;
    cCharacter* speaker = nullptr;
};

cSpeechTown MakeSpeechTown(int itemCount, int houseCount) {
    cSpeechTown town;
    town.world = MakeWorld(itemCount, houseCount);
    {
        // MakeWorld has already put the old managers back, so the new world has to be put in use
        // again for the characters to land in it. The inner block ends that use before the town is
        // returned.
        cUseWorld use(town.world);
        std::mt19937 rng(9191);
        auto place = [&](cCharacter* c, int dx, int dy) {
            c->pos = cCoord(static_cast<uint16_t>(demo::kTownX + dx), static_cast<uint16_t>(demo::kTownY + dy), 0, 0);
            mapRegions->AddChar(c);
        };
        cCharacter* speaker = charManager->NewChar(true);
        speaker->SetBody(0x0190);
        snprintf(speaker->name, sizeof speaker->name, "Speaker");
        place(speaker, 0, 0);
        speaker->account = 100;
        town.speaker = speaker;
        const cCoord centre(static_cast<uint16_t>(demo::kTownX), static_cast<uint16_t>(demo::kTownY), 0, 0);
        int near = 0, far = 0;
        while (near + far < 200) {
            // Anywhere in the 3x3 grid cells the speaker's area walk visits.
            const int dx = (demo::kTownX / kGridCellSize - 1) * kGridCellSize + static_cast<int>(rng() % 96) - demo::kTownX;
            // The town's cell is found by whole division, then one cell is stepped back and 96
            // tiles, three cells of 32, are spanned. A centre at 1000 would give (31 - 1) * 32 =
            // 960, so positions from 960 to 1055.
            const int dy = (demo::kTownY / kGridCellSize - 1) * kGridCellSize + static_cast<int>(rng() % 96) - demo::kTownY;
            const cCoord at(static_cast<uint16_t>(demo::kTownX + dx), static_cast<uint16_t>(demo::kTownY + dy), 0, 0);
            if (dx == 0 && dy == 0) continue;
            const bool hears = centre.WithinDistance(at, kResponderRange);
            // Positions are drawn until both groups are full: one that falls in a group already
            // complete is thrown away, so the town ends with exactly 20 NPCs in hearing and 180
            // out of it.
            if (hears ? near == 20 : far == 180) continue;
            ++(hears ? near : far);
            cCharacter* npc = charManager->NewChar(true);
            npc->npc = 1;
            npc->account = -1;
            npc->SetBody(static_cast<uint16_t>(near % 2 ? 0x0190 : 0x0191));
            // The counters have already gone up for this NPC, so the sum runs from 1 to 200 and
            // every fifth one, 40 in all, gets type 8.
            npc->npcAiType = (near + far) % 5 == 0 ? 8 : 0;  // a banker now and then
            snprintf(npc->name, sizeof npc->name, "Townsman%i", near + far);
            place(npc, dx, dy);
        }
    }
    return town;
}

// arg 0: a bare town, 1: with the 10,000 items and 20 houses of the busy world.
void BM_NpcSpeechUnanswered(benchmark::State& state) {
    QueryTerrain();
    // The library may call this function several times, so the towns and the connection are static
    // and built once; a negative `slot` means not yet.
    static cSpeechTown towns[2];
    static int32_t slot = -1;
    if (slot < 0) {
        // The speaker plays on a connection of its own; nothing is sent to it.
        static cAccounts accounts;
        static cNetwork network;
        accountManager = &accounts;
        Network = &network;
        ResetGlobalState();
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) abort();
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
        // The slot is read before AdmitClient, since a new client takes the number `now` holds at
        // that moment.
        slot = now;
        network.AdmitClient(fds[0], 0x0100007F);
        towns[0] = MakeSpeechTown(0, 0);
        towns[1] = MakeSpeechTown(10000, 20);
    }
    cSpeechTown& town = towns[state.range(0) ? 1 : 0];
    cUseWorld use(town.world);
    cCharacter* speaker = town.speaker;
    const uint32_t s = static_cast<uint32_t>(slot);
    // The login state is filled in by hand on every call because the two towns share one slot but
    // have a speaker each. The index belongs to the character manager in use, so cUseWorld has to
    // come first.
    currchar[s] = speaker->GetIndex();
    perm[s] = 1;
    cryptclient[s] = 1;
    acctno[s] = speaker->account;
    speaker->MarkOnline();
    if (speaker->IsOnline() == 0) {
        state.SkipWithError("the speaker is not online");
        return;
    }
    const char* line = "HELLO THERE FRIEND, FINE WEATHER TODAY";
    const uint64_t before = NewCallCount();
    int64_t answered = 0;
    for (auto _ : state) answered += NpcSpeechResponders(slot, speaker, line) ? 1 : 0;
    // An answer would mean that another, longer path was timed, so even one spoils the run.
    if (answered != 0) state.SkipWithError("a responder answered the line");
    state.counters["allocs/call"] =
        static_cast<double>(NewCallCount() - before) / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) ? "10000 items, 20 houses" : "bare");
}
BENCHMARK(BM_NpcSpeechUnanswered)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
