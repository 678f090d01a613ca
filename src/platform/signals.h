#pragma once
#include <atomic>
#include <cstdint>

// SIGINT and SIGTERM clear the given flag, so the server stops at the end of
// its current pass; the handler does nothing else. SIGPIPE is ignored: a send
// to a closed peer reports an error instead of ending the process. SIGXFSZ
// is ignored: a write past the file-size limit fails instead.
bool InstallStopSignals(std::atomic<int32_t>* flag);
// Puts the default actions back (tests).
void RestoreDefaultSignals();
