#include <cstdio>

#include "core/console.h"
#include "core/version.h"

int main() {
    ConsolePrintf(console, "%s %s %s\n", serverVersion.productName.c_str(),
                  serverVersion.buildKind.c_str(), serverVersion.versionText.c_str());
    ConsolePrintf(console, "Compiled on %s (%s %s)\n", __DATE__, __TIME__, serverVersion.timeZone.c_str());
    ConsolePrintf(console, "Programmed by: %s\n", serverVersion.programmer.c_str());
    return 0;
}
