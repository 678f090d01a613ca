// The combat step of one periodic pass over 1,000 pairs of NPCs fighting
// one another in a town: every NPC either steps its fight or finishes its
// swing, as the pass does. Runs in a child process so its world never meets
// the other benchmarks' object store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "child_measure.h"
#include "combat/combat.h"
#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kPairs = 1000;
constexpr int32_t kPasses = 400;
constexpr uint32_t kPassMs = 10;

using BenchClock = std::chrono::steady_clock;

// The 30,000 hit points stand against a damage range of 2 to 8, so that a fight outlasts all the
// passes; a fighter that died would be skipped and the later passes would have less to do.
cCharacter* Fighter(int x, int y) {
    cCharacter* c = charManager->NewChar(true);
    c->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0);
    mapRegions->AddChar(c);
    c->npc = 1;
    c->account = -1;
    c->SetBody(0x33);
    c->strength = c->dexterity = c->intelligence = 100;
    c->hp = 30000;
    c->stamina = c->mana = 100;
    c->region = kNoRegion;
    c->loDamage = 2;
    c->hiDamage = 8;
    c->skill[27] = 500;
    c->skill[43] = 600;
    return c;
}

double MeasureCombatPass() {
    console.SetOutput(nullptr);
    LoadServerDefaults();
    srvParms.SERVER_LOG = 0;
    InitPointerTables();
    mapRegions = new cMapRegions();
    itemManager = new cItemStuff();
    charManager = new cCharStuff();
    itemManager->AllocateMemory(10000);
    charManager->AllocateMemory(2 * kPairs + 100);
    SeedRandom(50);
    worldHooks.checkSkill = [](cCharacter*, int32_t, int16_t, int16_t) { return Random15() % 2 == 0; };
    SetClock(1000);
    servertime = 1000;
    // A town of 100 by 40 tiles, a pair on every other tile of a row.
    std::vector<cCharacter*> all;
    for (int32_t p = 0; p < kPairs; ++p) {
        // Pair 57, for example, stands at x = 1000 + 7 * 2 = 1014 and y = 1000 + 1 * 2 = 1002,
        // with its second fighter at 1015.
        const int x = 1000 + (p % 50) * 2;
        const int y = 1000 + (p / 50) * 2;
        cCharacter* a = Fighter(x, y);
        cCharacter* b = Fighter(x + 1, y);
        // Pairs 0, 4, 8 and so on give their second fighter a special attack, which makes 250 of
        // the 2,000.
        if (p % 4 == 0) b->spAttack = 8192, b->spaDelay = 3;
        a->SetCombatTarget(b);
        a->SetAttacker(b);
        b->SetCombatTarget(a);
        b->SetAttacker(a);
        a->war = b->war = 1;
        all.push_back(a);
        all.push_back(b);
    }
    // The clock is read once, so every fighter in a pass sees the same time. A fighter with a
    // swing under way whose time has not come costs only the check.
    auto pass = [&all] {
        const uint32_t now = servertime;
        for (cCharacter* c : all) {
            if (c->dead) continue;
            if (!c->HasSwingTarget())
                cCombat::DoCombat(c, now);
            else if (TimeReached(now, c->swingTime))
                cCombat::FinishSwing(c, now);
        }
    };
    // Twenty untimed passes take servertime from 1000 to 1200, so the opening moves of the fights
    // stay out of the result.
    for (int32_t k = 0; k < 20; ++k) {
        servertime += kPassMs;
        pass();
    }
    double seconds = 0;
    for (int32_t k = 0; k < kPasses; ++k) {
        servertime += kPassMs;
        // Only the pass lies between the two clock readings; moving servertime on does not count.
        const auto start = BenchClock::now();
        pass();
        seconds += std::chrono::duration<double>(BenchClock::now() - start).count();
    }
    for (cCharacter* c : all)
        if (c->GetCombatTarget() == nullptr) return -1;  // the fights must go on throughout
    return seconds / kPasses;
}

void BM_CombatPass1000Pairs(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = MeasureInChild(MeasureCombatPass, "combatbench");
        if (seconds < 0) {
            state.SkipWithError("the measurement failed");
            return;
        }
        // Manual time reports the child's own figure, the mean of 400 passes; the library's clock
        // would also count the fork and the building of the world. The goal is only shown beside
        // it and nothing is compared with it.
        state.SetIterationTime(seconds);
        state.counters["us_per_pass"] = seconds * 1e6;
        state.counters["goal_us"] = 2000;
    }
}
BENCHMARK(BM_CombatPass1000Pairs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
