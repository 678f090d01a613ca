#include "server/pending.h"

namespace pending {

bool StartWatchdogLink() { return true; }
void LoadOreTable() {}


void InitPageQueues() {}

bool LoadSpells() { return true; }
void LoadOldSpells() {}
void StartRemoteConsole() {}


void ContinueRespawn() {}
void RacAccept() {}
void RacPoll() {}

void WriteOfflineHtmlPage() {}

}  // namespace pending
