#pragma once
// Start-up, loop and shutdown steps whose subsystems are not built yet. Each
// one succeeds and does nothing, so the server runs without them; the code
// that builds a subsystem replaces its call here.
#include <cstdint>

namespace pending {

bool StartWatchdogLink();
// Post-load fix-ups.

// Spells and the remote console. LoadSpells reports success.
bool LoadSpells();
void StartRemoteConsole();


// Main loop.
void RacAccept();
void RacPoll();

// Shutdown.
void WriteOfflineHtmlPage();

}  // namespace pending
