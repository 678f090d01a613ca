#pragma once
// Start-up, loop and shutdown steps whose subsystems are not built yet. Each
// one succeeds and does nothing, so the server runs without them; the code
// that builds a subsystem replaces its call here.
#include <cstdint>

namespace pending {

bool StartWatchdogLink();
// Post-load fix-ups.
void RestoreFollowTargets();
void ItemStartupPass();
void ClearTrades();
void RelinkMultis();
void CollectGarbage();
void RelinkGlowItems();
void InitPageQueues();

// Spells and the remote console. LoadSpells reports success.
bool LoadSpells();
void LoadOldSpells();
void StartRemoteConsole();

void CheckWorldIntegrity();
void FixStartupMovability();

// Main loop.
void CheckConsoleKeys();
void ContinueRespawn();
void RacAccept();
void RacPoll();

// Shutdown.
void WriteOfflineHtmlPage();

}  // namespace pending
