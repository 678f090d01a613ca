/*
 * Appends one stamped entry per call to a file under LOGGINGPATH, opening and closing it each time
 * so no handle outlives the call.
 */
#include "server/serverlog.h"

#include <cstdio>
#include <string>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/log.h"
#include "platform/paths.h"

void LogToFile(const char* text, const char* fileName) {
    std::string path = JoinPath(NormalisePath(srvParms.LOGGINGPATH), fileName);
    FILE* f = fopen(path.c_str(), "a");
    if (f == nullptr) {
        if (srvParms.ERRORS_TO_CONSOLE) console.Write("can't open logfile\n");
        return;
    }
    char stamp[32];
    LogTimestamp(stamp);
    // No newline is added here, so the text must end its own line.
    fprintf(f, "%s %s", stamp, text ? text : "");
    fclose(f);
}
