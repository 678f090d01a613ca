/*
 * Writes the demo data once per process into a fresh temporary directory, shares its path with
 * later callers, and removes it at normal exit.
 */
#include <cstdlib>
#include <filesystem>

#include "demoset.h"
#include "server/testserver.h"

namespace {

std::string demoDataDir;

void RemoveDemoData() {
    if (demoDataDir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(demoDataDir, ignored);
}

}  // namespace

const std::string& SharedDemoData() {
    static bool tried = false;
    if (tried) return demoDataDir;
    // Set before the work, so a failure is not retried and later calls also return the empty path.
    tried = true;
    char pattern[] = "/tmp/orvalde-demodata-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return demoDataDir;
    demoDataDir = pattern;
    atexit(RemoveDemoData);
    if (!demo::WriteDemoSet(demoDataDir, "")) {
        RemoveDemoData();
        // Cleared only after the removal, which needs the path; the exit handler then returns
        // early.
        demoDataDir.clear();
    }
    return demoDataDir;
}
