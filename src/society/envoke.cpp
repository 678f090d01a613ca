// "envoke.scp": the tools whose double-click asks for a target and runs the
// target's graphic section. Read anew at every call, so an edit takes effect
// at the next double-click.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "society/triggers.h"

namespace {

constexpr const char* kEnvokeFile = "envoke.scp";
constexpr int32_t kEnvokeLines = 66665;
constexpr size_t kEnvokeLineBytes = 1024;  // 1023 characters and the end

// Reported once while the file stays missing.
bool missingReported = false;

// Whether the id stands in the line followed by "x", a blank or the end.
bool LineLists(const char* line, const char* needle) {
    const size_t n = strlen(needle);
    for (const char* at = strstr(line, needle); at != nullptr; at = strstr(at + 1, needle)) {
        const char next = at[n];
        if (next == 'x' || next == ' ' || next == 0 || next == '\r' || next == '\n') return true;
    }
    return false;
}

}  // namespace

bool IsEnvokeItem(uint16_t id) {
    FILE* file = fopen(kEnvokeFile, "r");
    if (file == nullptr) {
        if (!missingReported) LOG('E', "Cannot open %s: %s\n", kEnvokeFile, strerror(errno));
        missingReported = true;
        return false;
    }
    missingReported = false;
    char needle[16];
    snprintf(needle, sizeof needle, "x%x", static_cast<unsigned>(static_cast<int32_t>(static_cast<int16_t>(id))));
    char line[kEnvokeLineBytes];
    bool listed = false;
    bool warned = false;
    for (int32_t n = 0; n < kEnvokeLines && !listed; ++n) {
        if (fgets(line, sizeof line, file) == nullptr) break;
        const size_t length = strlen(line);
        if (length > 0 && line[length - 1] != '\n' && !feof(file)) {
            // Over-long: the rest of the line is skipped, never read as a line.
            if (!warned) LOG('W', "%s: a line longer than %zu characters was cut\n", kEnvokeFile, sizeof line - 1);
            warned = true;
            int c = 0;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
        }
        listed = LineLists(line, needle);
    }
    fclose(file);
    return listed;
}
