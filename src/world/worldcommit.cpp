/*
 * Replaces two files as a pair, with a marker on disk recording how far the work got.
 * CommitWorldFiles syncs both temporaries, writes the marker naming them, publishes first and then
 * second, and removes the marker. RecoverWorldFiles reads that marker back, does the renames still
 * outstanding and then sweeps up leftover temporaries. The marker is looked for beside the first
 * file and holds bare names, so both files must share one directory. The sweep goes by name alone,
 * so recovery must run before a new save opens its temporaries.
 */
#include "world/worldcommit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "platform/atomicfile.h"
#include "platform/filesteps.h"

namespace {

// Keeps the slash, so a name can be appended directly: "save/a" gives "save/", and a bare "a"
// gives "", the current directory.
std::string DirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string MarkerPath(const std::string& first) { return DirOf(first) + kWorldCommitMarker; }

bool Exists(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

bool WriteMarker(const std::string& marker, const std::string& text) {
    const int fd = StepOpen(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = StepWrite(fd, text.data(), text.size()) && StepSync(fd);
    // Closing may overwrite errno, and the caller logs the reason a write or sync failed.
    const int err = errno;
    ok = StepClose(fd) && ok;
    errno = ok ? errno : err;
    // The marker and the two temporaries are in the directory for good.
    return ok && StepSyncDirOf(marker);
}

// The base name: the marker names files of its own directory only.
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

eWorldCommit CommitWorldFiles(cAtomicFile& first, cAtomicFile& second) {
    if (!first.Sync() || !second.Sync()) {
        first.Abort();
        second.Abort();
        return eWorldCommit::Kept;
    }
    const std::string marker = MarkerPath(first.Path());
    // END comes last so that a marker cut short can be told from a whole one.
    const std::string text = BaseName(first.TempPath()) + "\n" + BaseName(second.TempPath()) + "\nEND\n";
    if (!WriteMarker(marker, text)) {
        LOG('E', "cannot write the commit marker %s: %s; the old world files are kept", marker.c_str(),
            strerror(errno));
        // A failed directory sync can leave a whole marker behind, so it is removed along with the
        // temporaries it names.
        StepUnlink(marker);
        first.Abort();
        second.Abort();
        return eWorldCommit::Kept;
    }
    if (!first.Publish()) {
        // Nothing is replaced yet: drop the second temporary before the
        // marker, so no later recovery can publish half of the pair.
        second.Abort();
        first.Abort();
        StepUnlink(marker);
        return eWorldCommit::Kept;
    }
    if (!second.Publish()) {
        // The first file is already the new one: its partner must outlive
        // this writer, or the next start pairs the new file with the old.
        const std::string temp = second.TempPath();
        second.Release();
        LOG('E', "%s is new but %s could not be replaced; %s keeps the new one and the next start completes the save",
            first.Path().c_str(), second.Path().c_str(), temp.c_str());
        return eWorldCommit::Pending;
    }
    // Both files are in place, so a marker that stays is harmless: recovery finds neither
    // temporary, renames nothing and removes it.
    if (!StepUnlink(marker)) LOG('E', "cannot remove the commit marker %s: %s", marker.c_str(), strerror(errno));
    StepSyncDirOf(marker);
    return eWorldCommit::Done;
}

void RecoverWorldFiles(const std::string& first, const std::string& second, const std::string& alsoRewritten) {
    const std::string dir = DirOf(first);
    const std::string marker = MarkerPath(first);
    if (Exists(marker)) {
        std::string text;
        if (FILE* f = fopen(marker.c_str(), "r")) {
            char buf[512];
            const size_t n = fread(buf, 1, sizeof buf, f);
            text.assign(buf, n);
            fclose(f);
        }
        std::vector<std::string> lines;
        size_t start = 0;
        // Only text closed by a line feed counts as a line: "a\nb\nEND" yields two lines and is
        // taken as incomplete.
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        const bool complete = lines.size() == 3 && lines[2] == "END" && IsTemporaryOf(lines[0], BaseName(first)) &&
                              IsTemporaryOf(lines[1], BaseName(second));
        if (complete) {
            // Both temporaries were synced before the marker was written.
            const std::string targets[2] = {first, second};
            for (int i = 0; i < 2; ++i) {
                const std::string temp = dir + lines[static_cast<size_t>(i)];
                // A missing temporary was renamed before the interruption, so recovery can itself
                // be interrupted here and run again.
                if (!Exists(temp)) continue;
                if (StepRename(temp, targets[i]))
                    LOG('W', "%s completed from the save that was interrupted after its commit", targets[i].c_str());
                else
                    LOG('E', "cannot complete %s from %s: %s", targets[i].c_str(), temp.c_str(), strerror(errno));
            }
            StepSyncDirOf(marker);
        }
        // An incomplete marker goes too, and the sweep below then removes its temporaries.
        if (!StepUnlink(marker)) LOG('E', "cannot remove the commit marker %s: %s", marker.c_str(), strerror(errno));
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return;
    // Names are gathered first, so the directory does not change while it is being read.
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (IsTemporaryOf(name, BaseName(first)) || IsTemporaryOf(name, BaseName(second)) ||
            (!alsoRewritten.empty() && IsTemporaryOf(name, BaseName(alsoRewritten))))
            stale.push_back(name);
    }
    closedir(d);
    for (const std::string& name : stale) {
        if (StepUnlink(dir + name))
            LOG('W', "removed %s, left by a world save that did not finish", (dir + name).c_str());
    }
}
