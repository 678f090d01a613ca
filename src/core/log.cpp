/*
 * Formats log lines, counts them by level and appends them to one file per level. LogMessage
 * builds a single bounded line and hands it to WriteLogFile, which counts it, passes it to the
 * optional sink, opens the file, writes and closes it again. The counts serve two ends: they mark
 * the first line of a run, which gets a version header, and they answer whether errors or warnings
 * occurred. File names and console echo depend on srvParms.
 */
#include "core/log.h"

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/version.h"
#include "platform/paths.h"

namespace {

cLogCounts counts{};
std::function<void(char, const std::string&)> logSink;

constexpr size_t kMaxMessage = 511;
constexpr size_t kMaxLine = 511;

// A logged line never spans two lines, whatever a player typed.
void FlattenLine(char* text) {
    // Works in place and swaps one character for one space, so the length is unchanged.
    for (char* p = text; *p; ++p)
        if (*p == '\n' || *p == '\r') *p = ' ';
}

const char* LevelPrefix(char level) {
    switch (level) {
    case 'C': return "critical_errors_log_";
    case 'E': return "errors_log_";
    case 'W': return "warnings_log_";
    case 'M': return "messages_log_";
    case 'X': return "Macroers_log_";
    default: return "";
    }
}

// Advances the level's count and answers whether this line is the run's first of it.
bool CountLine(char level) {
    switch (level) {
    case 'C': return ++counts.critical == 1;
    case 'E': return ++counts.error == 1;
    case 'W': return ++counts.warning == 1;
    case 'M': return ++counts.message == 1;
    // Shares the message count but never asks for a run header.
    case 'X': ++counts.message; return false;
    default: return false;
    }
}

}  // namespace

std::string LogFileName(char level) {
    unsigned char addr[4] = {255, 255, 255, 255};
    in_addr parsed{};
    if (!srvParms.CLIENTRELAYADDRESS.empty() &&
        inet_pton(AF_INET, srvParms.CLIENTRELAYADDRESS.c_str(), &parsed) == 1)
        memcpy(addr, &parsed.s_addr, 4);
    char name[96];
    snprintf(name, sizeof name, "%s%u_%u_%u_%u.txt", LevelPrefix(level), addr[0], addr[1], addr[2],
             addr[3]);
    std::string path = JoinPath(srvParms.LOGGINGPATH, name);
    if (path.size() > 255) path.resize(255);
    return path;
}

void LogTimestamp(char* out) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // The caller must supply at least 32 bytes. The fifth of March at 9:07:02 gives "[ 5.03][
    // 9:07:02]", 17 characters.
    snprintf(out, 32, "[%2d.%02d][%2d:%02d:%02d]", local.tm_mday, local.tm_mon + 1, local.tm_hour,
             local.tm_min, local.tm_sec);
}

void LogMessage(char level, int line, const char* file, const char* format, ...) {
    char message[kMaxMessage + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // A trailing newline is the line end, not part of the text.
    size_t len = strlen(message);
    while (len > 0 && (message[len - 1] == '\n' || message[len - 1] == '\r')) message[--len] = 0;
    // Trailing line ends had to be stripped first, or they would remain as spaces.
    FlattenLine(message);

    char stamp[32];
    LogTimestamp(stamp);
    char finished[kMaxLine + 1];
    int head;
    if (level == 'M')
        head = snprintf(finished, sizeof finished, "%s", stamp);
    else
        head = snprintf(finished, sizeof finished, "%c:%s %s:%ld ", level, stamp,
                        file ? file : "", static_cast<long>(line));
    size_t used = head < 0 ? 0 : static_cast<size_t>(head);
    // snprintf returns the length it wanted, not what it wrote, so a very long file name could
    // give 600. Clamped to 510, it leaves the last two bytes for the newline and the terminator.
    if (used > kMaxLine - 1) used = kMaxLine - 1;
    size_t room = kMaxLine - 1 - used;  // keep one for the newline
    // The message gives way, not the head: after a head of 40 characters, 470 remain for the text.
    size_t take = len < room ? len : room;
    memcpy(finished + used, message, take);
    used += take;
    finished[used++] = '\n';
    finished[used] = 0;
    WriteLogFile(finished, level);
}

void WriteLogFile(const char* text, char level) {
    // Counting and the sink come before the file is opened, so a line is counted and delivered
    // even when the open fails.
    bool firstOfRun = CountLine(level);
    if (logSink) logSink(level, text);
    std::string path = LogFileName(level);
    FILE* f = fopen(path.c_str(), "a");
    if (f == nullptr) {
        console.Write("FATAL ERROR: CANT CREATE/OPEN ERROR LOGFILE, writing to stdout\n");
        console.Write(text);
        return;
    }
    if (firstOfRun) {
        fprintf(f, "\nRunning Orvalde Version: %s\n\n", serverVersion.versionText.c_str());
        if (level == 'C') {
            std::string stars(140, '*');
            fprintf(f, "%s\n", stars.c_str());
            fputs("*** to increase the stability and quality of this software please send this file "
                  "to the Orvalde developers - thanks for your support!!! ***\n",
                  f);
            fprintf(f, "%s\n\n", stars.c_str());
        }
    }
    fputs(text, f);
    // Level M lines go to the file only, whatever the setting says.
    if (srvParms.ERRORS_TO_CONSOLE && level != 'M') console.Write(text);
    fclose(f);
}

bool ErrorsLogged() { return counts.critical > 0 || counts.error > 0; }
bool WarningsLogged() { return counts.warning > 0; }
const cLogCounts& LogCounts() { return counts; }
// The next line of a level then counts as its first again and, for C, E, W and M, brings another
// version header.
void ResetLogCounts() { counts = cLogCounts{}; }
// An empty function turns the sink off.
void SetLogSink(std::function<void(char, const std::string&)> sink) { logSink = std::move(sink); }
