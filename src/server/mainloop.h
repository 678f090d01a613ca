#pragma once
// The main loop: one pass after another until the keep-running flag is
// cleared. A pass waits once, for input on any descriptor it serves, frees
// what was deleted in the previous pass,
// disconnects an idle player now and then, accepts new connections, receives
// and dispatches client packets, moves the clock on, runs the periodic world
// pass, flushes every connection and measures how busy the server is.
#include <cstdint>
#include <string>
#include <vector>

// Loop statistics, read by the performance dump.
extern int32_t totalLoops;
extern int32_t lastCycleLoops;
extern int32_t lastCycleTime;   // ms of active time in the last closed cycle
extern int32_t totalCpuTime;    // ms
extern int32_t totalSleepTime;  // ms
extern uint32_t statsStartTime;
extern int32_t measurementCycles;
extern int32_t cycleLoopsSum;
extern uint8_t cycleClosed;
// The save flag of the pass is the world saver's worldSaveInPass: set by a
// save, cleared at the end of every pass.

// A measurement cycle closes after this much active time.
constexpr uint32_t kMeasurementCycleMs = 250;
// A cycle busier than this is reported (unless a save ran in its last pass).
constexpr uint32_t kSlowCycleMs = 2000;
constexpr uint32_t kAcceptIntervalMs = 3000;

void ZeroLoopStats();

// The steps of a pass that reach outside the server's own state. Tests put
// fakes in; ResetLoopSteps puts the server's own back.
struct cLoopSteps {
    // Waits at most ms and returns the milliseconds actually waited; the
    // listeners are waited on when the pass's accept step is due.
    uint32_t (*wait)(uint32_t ms, bool acceptDue);
    void (*consoleKeys)();
    void (*continueRespawn)();  // only while a respawn runs
    void (*accept)();
    void (*receive)();
    void (*periodic)();
};
extern cLoopSteps loopSteps;
void ResetLoopSteps();

// The server's one wait of a pass, on every descriptor the pass serves: the
// client sockets, the password worker's wake, the remote console's
// connections and, when the accept step is due, both listeners. It returns
// as soon as one is readable (or a connection has a step to take without
// input); with nothing to watch it sleeps. No other step waits. Returns the
// milliseconds waited.
uint32_t WaitForInput(uint32_t ms, bool acceptDue);
// The values the watchdog thread answers with, as of this pass.
void PublishWatchdogValues();

class cMainLoop {
public:
    // One pass.
    void Pass();
    // Passes while the keep-running flag is set.
    void Run();

    // The idle scan on its own: disconnects at most one idle player; true when it did.
    static bool DisconnectIdlePlayer();

    // When asked, every pass is kept with its servertime and the processor
    // time it took in microseconds (sleeps and socket waits cost none), for
    // the measuring tool.
    struct cPassTime {
        uint32_t servertime;
        uint32_t activeUs;
    };
    void RecordPassTimes(bool on) { recordPasses_ = on; }
    const std::vector<cPassTime>& PassTimes() const { return passTimes_; }
    // One line per pass: servertime and processor microseconds.
    bool WritePassTimes(const std::string& path) const;

private:
    uint32_t cycleStart_ = 0;
    uint32_t cycleSleep_ = 0;
    int32_t cyclePasses_ = 0;
    bool newCycle_ = true;
    // Both checks are due in the first pass.
    bool idleArmed_ = false;
    uint32_t nextIdleCheck_ = 0;
    bool acceptArmed_ = false;
    uint32_t nextAccept_ = 0;
    bool recordPasses_ = false;
    std::vector<cPassTime> passTimes_;
};
