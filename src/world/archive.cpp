/*
 * Keeps dated copies of two world files in an archive directory. ArchiveWorldFiles prepares the
 * directory and time texts, joins them with each file name and passes the result to CopyInto. The
 * time is read once, so both copies carry the same stamp. A failure with one file does not stop
 * the other.
 */
#include "world/archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/log.h"
#include "platform/atomicfile.h"
#include "platform/filesteps.h"
#include "platform/paths.h"

std::string ArchiveDirText(const std::string& setting) {
    std::string dir = NormalisePath(setting);
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string ArchiveTimeText(const struct tm& when) {
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An out-of-range weekday or month falls back to the first entry, which keeps the index inside
    // the table.
    const int wday = when.tm_wday >= 0 && when.tm_wday < 7 ? when.tm_wday : 0;
    const int mon = when.tm_mon >= 0 && when.tm_mon < 12 ? when.tm_mon : 0;
    char text[64];
    // The day is padded to three places, so day 5 gives two blanks and later two dashes:
    // "Dec--5-".
    snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[wday], kMonths[mon], when.tm_mday,
             when.tm_hour, when.tm_min, when.tm_sec, 1900 + when.tm_year);
    for (char* p = text; *p != 0; ++p)
        if (*p == ' ' || *p == ':' || *p == '\n') *p = '-';
    return text;
}

std::string ArchiveName(const std::string& name, const std::string& dirText, const std::string& timeText) {
    // The extension is repeated, not moved: "items.txt" becomes "items.txt-", the time text, then
    // ".txt".
    const size_t dot = name.find('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    return dirText + name + "-" + timeText + extension;
}

namespace {

bool CopyInto(const std::string& from, const std::string& to) {
    if (StepLink(from, to)) {
        StepSyncDirOf(to);
        return true;
    }
    // Another file system: a real copy.
    if (errno == EXDEV || errno == EPERM || errno == EMLINK) return CopyFile(from, to);
    return false;
}

}  // namespace

void ArchiveWorldFiles(const char* first, const char* second, const char* dir) {
    const std::string dirText = ArchiveDirText(dir);
    const time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    const std::string timeText = ArchiveTimeText(local);
    for (const char* name : {first, second}) {
        const std::string target = ArchiveName(name, dirText, timeText);
        if (!CopyInto(name, target))
            LOG('W', "warning-could not rename/move file.\nFile '%s' or directory '%s' may not exist.\n", name, dir);
        else
            ConsolePrintf(console, "Orvalde: '%s' renamed/moved to '%s'\n", name, target.c_str());
    }
    ConsolePrintf(console, "finished backup\n");
}
