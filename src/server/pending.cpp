#include "server/pending.h"

#include "world/itemstuff.h"
#include "world/npcs.h"

namespace pending {

bool StartWatchdogLink() { return true; }
void InitMadeWords() {}
void LoadOreTable() {}
void LoadSkills() {}
bool LoadSpawnRegions() { return true; }
void LoadTeleporters() {}
void LoadMetaGm() {}

// Without world files the world starts empty, but its tables are made.
void LoadWorld() {
    if (charManager != nullptr) charManager->AllocateMemory(0);
    if (itemManager != nullptr) itemManager->AllocateMemory(0);
}
bool SaveWorld() { return true; }
bool IsSaving() { return false; }
void SetAnnounce(int32_t) {}

void RestoreFollowTargets() {}
void ItemStartupPass() {}
void ClearTrades() {}
void RelinkMultis() {}
void im_load() {}
void im_clear() {}
void CollectGarbage() {}
void RelinkGlowItems() {}
void InitPageQueues() {}
void CreateTitles() {}

bool LoadSpells() { return true; }
void LoadOldSpells() {}
void StartRemoteConsole() {}

void CheckWorldIntegrity() {}
void CheckGuildConsistency() {}
void QsfLoad(const char*) {}
void FixStartupMovability() {}

void CheckConsoleKeys() {}
void ContinueRespawn() {}
void RacAccept() {}
void RacPoll() {}
void RunPeriodicChecks() {}

void WriteOfflineHtmlPage() {}

}  // namespace pending
