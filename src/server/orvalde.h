#pragma once
// The server's life: start-up in a fixed order of steps, the main loop, and
// shutdown in a fixed order. Also the process-wide control state that many
// parts read.
#include <atomic>
#include <cstdint>

// 1 while the server is to keep running; every start-up step and every main
// loop pass tests it. The signal handler and the watchdog thread may clear
// it, hence atomic.
extern std::atomic<int32_t> keepRunning;
// 0 unless start-up failed; every start-up step runs only while it is 0.
extern int32_t startupError;

// Taken at the beginning and twice more during start-up.
extern uint32_t serverStartTime;
// servertime right after the world fix-ups; the uptime counts from it.
extern uint32_t uptimeStart;
// 0: no timed shutdown; otherwise the main loop stops in the first pass at
// or after it. Arm and cancel it through the functions below.
extern uint32_t shutdownTime;
// 1 for exactly the pass in which the clock was found to have gone back.
extern uint8_t clockWrapped;
// servertime as the previous clock check saw it.
extern uint32_t lastPassTime;


// The whole life of the server: 0 after a normal shutdown, 1 when the final
// world save failed, -1 (exit code 255) when start-up failed.
int ServerMain(int argc, char** argv);

void ResetGlobals();
void CreateManagerObjects();
void DeleteManagerObjects();

// Once per pass, before the clock is read anew: sets the clock-wrap flag for
// this pass and clears the keep-running flag once the shutdown time is due.
void CheckClockWrapAndShutdown();

// Timed shutdown `delayMs` from servertime. The stored time is never 0,
// which would mean none.
void ArmShutdown(uint32_t delayMs);
void CancelShutdown();

// The allowed-clients lines of the start-up listing.
void PrintAllowedClients();
