#pragma once
// The periodic world pass, run once per main-loop pass: every periodic job
// whose deadline came, the game clock and moons, the walk around each
// playing character that checks the NPCs and items near players, the timed
// effects, and the light fade. Also the anti-macro reply check.
#include <cstddef>
#include <cstdint>

class cWorldItem;

// Five shared deadlines that pace the character checks: 0 NPCs and their
// movement, 1 tamed NPCs, 2 following NPCs, 3 NPC AI, 4 field effects and
// the fast tick.
class cCheckTimers {
public:
    cCheckTimers();
    void Set(int32_t index, uint32_t ms);
    // Set and reached, compared across a wrap of the clock.
    bool IsDue(int32_t index) const;
    uint32_t Deadline(int32_t index) const;
    static constexpr int32_t kCount = 5;

private:
    uint32_t deadline_[kCount];
};

// Seconds as a float setting to whole milliseconds (the fraction dropped).
uint32_t SecondsToMs(float seconds);

void RunPeriodicChecks();
void CheckAntiMacroReplies();
// Back to the state before the first pass (start-up and tests).
void ResetPeriodicChecks();
// The pass's check timers; null before the first pass.
const cCheckTimers* CurrentCheckTimers();
// Stabled pets whose unused time is being counted.
size_t CountedStabledPets();

// A pet went into the stable or came out: its stabled time counts from `clock`.
void SetStabledSince(int32_t petSerial, uint32_t clock);

// Restock rate in minutes (the GM command changes it).
extern int32_t shopRestockRate;
// The light fade: running while its deadline is set; down or up by one step.
extern uint32_t lightFadeDeadline;
extern uint8_t lightFadeDown;

// Jobs of parts of the server that come later. Unset, each does nothing;
// the spawn-region walk then counts as done.
struct cPassEntries {
    void (*checkHouseDecay)() = nullptr;
    void (*writePlayerPositionFile)() = nullptr;
    // True when it stopped after a success (it runs again next pass).
    bool (*checkSpawnRegions)() = nullptr;
    void (*restockAll)(int32_t kind) = nullptr;
};
extern cPassEntries passEntries;

// Points the pass's and the checks' entries at the spawners, decay, spawn
// regions and ambient sounds that exist (start-up).
void InstallPeriodicEntries();
