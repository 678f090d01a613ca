#include "server/pending.h"

namespace pending {

bool StartWatchdogLink() { return true; }


void RestoreFollowTargets() {}
void ItemStartupPass() {}
void ClearTrades() {}
void RelinkMultis() {}
void CollectGarbage() {}
void RelinkGlowItems() {}
void InitPageQueues() {}

bool LoadSpells() { return true; }
void LoadOldSpells() {}
void StartRemoteConsole() {}

void CheckWorldIntegrity() {}
void FixStartupMovability() {}

void CheckConsoleKeys() {}
void ContinueRespawn() {}
void RacAccept() {}
void RacPoll() {}

void WriteOfflineHtmlPage() {}

}  // namespace pending
