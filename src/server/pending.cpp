#include "server/pending.h"

namespace pending {

bool StartWatchdogLink() { return true; }



void StartRemoteConsole() {}


void RacAccept() {}
void RacPoll() {}

void WriteOfflineHtmlPage() {}

}  // namespace pending
