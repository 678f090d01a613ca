#pragma once
// Start-up, loop and shutdown steps whose subsystems are not built yet. Each
// one succeeds and does nothing, so the server runs without them; the code
// that builds a subsystem replaces its call here.
#include <cstdint>

namespace pending {

bool StartWatchdogLink();
// Post-load fix-ups.

// The remote console.
void StartRemoteConsole();


// Main loop.
void RacAccept();
void RacPoll();

// Shutdown.
void WriteOfflineHtmlPage();

}  // namespace pending
