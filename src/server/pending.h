#pragma once
// Start-up, loop and shutdown steps whose subsystems are not built yet. Each
// one succeeds and does nothing, so the server runs without them; the code
// that builds a subsystem replaces its call here.
#include <cstdint>

namespace pending {

bool StartWatchdogLink();
// Ore table.
void LoadOreTable();

// Post-load fix-ups.
void InitPageQueues();

// Spells and the remote console. LoadSpells reports success.
bool LoadSpells();
void LoadOldSpells();
void StartRemoteConsole();


// Main loop.
void ContinueRespawn();
void RacAccept();
void RacPoll();

// Shutdown.
void WriteOfflineHtmlPage();

}  // namespace pending
