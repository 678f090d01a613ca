/*
 * Replaces a file by writing a temporary beside it and renaming that over the old one. Open
 * creates the temporary, Write or Stream fills it, Sync flushes and closes it, and Publish renames
 * it. The first error sets failed_, after which Write refuses and Sync throws the temporary away.
 * Abort, which the destructor also runs, deletes whatever tempPath_ still names, so Publish and
 * Release clear that name to keep the file.
 */
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/log.h"
#include "platform/filesteps.h"

namespace {

constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 6;

// Drawn from the system's random source each time, so a forked process
// never repeats its parent's names.
std::string RandomSuffix() {
    std::random_device rng;
    std::uniform_int_distribution<size_t> pick(0, sizeof kNameChars - 2);
    // sizeof counts the closing zero: 62 characters give 63, so the index runs from 0 to 61.
    std::string s(kSuffixLength, 'x');
    for (char& c : s) c = kNameChars[pick(rng)];
    return s;
}

bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

int (*directorySyncSeam)(const std::string& directory) = nullptr;

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A rename is only durable once the directory entry itself is on disk.
int SyncDirectoryOf(const std::string& path) {
    if (directorySyncSeam != nullptr) return directorySyncSeam(DirectoryOf(path));
    return StepSyncDirOf(path) ? 0 : errno;
}

}  // namespace

void SetDirectorySyncForTest(int (*sync)(const std::string& directory)) { directorySyncSeam = sync; }

bool IsTemporaryOf(const std::string& name, const std::string& path) {
    // The length test comes first and keeps name[path.size()] in range; a path of 9 characters
    // needs a name of 16.
    if (name.size() != path.size() + 1 + kSuffixLength) return false;
    if (name.compare(0, path.size(), path) != 0 || name[path.size()] != '.') return false;
    for (size_t i = path.size() + 1; i < name.size(); ++i)
        if (!IsNameChar(name[i])) return false;
    return true;
}

cAtomicFile::~cAtomicFile() { Abort(); }

bool cAtomicFile::Open(const std::string& path, mode_t newFileMode) {
    Abort();
    path_ = path;
    failed_ = false;
    lastError_ = 0;
    synced_ = false;
    // An operator may have narrowed the rights of the file being replaced.
    mode_t mode = newFileMode & 07777;
    struct stat old{};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    for (int tries = 0; tries < 100; ++tries) {
        const std::string candidate = path + "." + RandomSuffix();
        // O_EXCL refuses a name already in use, and only that case is tried again with another
        // suffix. Mode 0600 keeps others out until the final bits are set.
        const int fd = StepOpen(candidate, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            if (fchmod(fd, mode) != 0)  // whatever the umask
                LOG('W', "cannot set the mode %o on %s: %s", static_cast<unsigned>(mode), candidate.c_str(),
                    strerror(errno));
            fd_ = fd;
            tempPath_ = candidate;
            return true;
        }
        if (errno != EEXIST) break;
    }
    lastError_ = errno;
    if (!quiet_) LOG('E', "cannot create a temporary file for %s: %s", path.c_str(), strerror(errno));
    return false;
}

FILE* cAtomicFile::Stream() {
    // Once the stream exists it owns the descriptor, so Sync and Abort close the stream and never
    // fd_ as well.
    if (file_ == nullptr && fd_ >= 0) {
        file_ = fdopen(fd_, "w");
        if (file_ == nullptr) Fail("cannot open", errno);
    }
    return file_;
}

void cAtomicFile::Fail(const char* what, int err) {
    // Later errors are often consequences, so only the first is kept and logged.
    if (!failed_) lastError_ = err;
    if (!failed_ && !quiet_) LOG('E', "%s %s: %s; the old file is kept", what, path_.c_str(), strerror(err));
    failed_ = true;
}

bool cAtomicFile::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    if (size == 0) return true;
    if (!StepWrite(fd_, data, size)) {
        Fail("writing", errno);
        return false;
    }
    return true;
}

bool cAtomicFile::Sync() {
    // A second call after success answers true again.
    if (fd_ < 0) return synced_;
    bool ok = !failed_;
    int err = EIO;
    int fd = fd_;
    if (file_ != nullptr) {
        fd = fileno(file_);  // the stream may have been pointed elsewhere
        // Buffered text must be in the descriptor before it is synced. ferror also catches an
        // earlier failed print whose result the caller ignored.
        if (ferror(file_) || fflush(file_) != 0) {
            ok = false;
            err = errno == 0 ? EIO : errno;
        }
    }
    if (ok && !StepSync(fd)) {
        ok = false;
        err = errno;
    }
    // Closed even after a failure, and a failed close counts as a failed write.
    const bool closed = file_ != nullptr ? fclose(file_) == 0 : StepClose(fd);
    if (ok && !closed) {
        ok = false;
        err = errno;
    }
    // Cleared before Abort runs, so it only deletes the temporary and closes nothing twice.
    file_ = nullptr;
    fd_ = -1;
    if (!ok) {
        Fail("writing", err);
        Abort();
        return false;
    }
    synced_ = true;
    return true;
}

bool cAtomicFile::Publish() {
    if (!synced_ || tempPath_.empty()) return false;
    if (!StepRename(tempPath_, path_)) {
        lastError_ = errno;
        if (!quiet_) LOG('E', "cannot replace %s: %s; the old file is kept", path_.c_str(), strerror(errno));
        return false;
    }
    tempPath_.clear();
    synced_ = false;
    // The rename is in place; a failed directory sync only makes it less
    // certain to survive a power loss.
    if (const int err = SyncDirectoryOf(path_); err != 0)
        LOG('E', "cannot sync the directory %s after replacing %s: %s", DirectoryOf(path_).c_str(), path_.c_str(),
            strerror(err));
    return true;
}

bool cAtomicFile::Commit() {
    // Unlike Publish alone, a failed rename here also removes the temporary.
    if (Sync() && Publish()) return true;
    Abort();
    return false;
}

void cAtomicFile::Abort() {
    if (file_ != nullptr) {
        fclose(file_);
        file_ = nullptr;
        // fclose has closed the descriptor too; closing the number again could hit a file opened
        // since.
        fd_ = -1;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        StepUnlink(tempPath_);
        tempPath_.clear();
    }
    synced_ = false;
}

void cAtomicFile::Release() {
    tempPath_.clear();  // forgotten first, so the close below keeps the file
    Abort();
}

bool CopyFile(const std::string& from, const std::string& to, mode_t newFileMode) {
    FILE* in = fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    cAtomicFile out;
    if (!out.Open(to, newFileMode)) {
        fclose(in);
        return false;
    }
    char buf[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = out.Write(buf, n);
    // fread answers 0 at the end and on an error alike; ferror tells them apart. On failure the
    // destructor of `out` drops the partial copy.
    if (ferror(in)) ok = false;
    fclose(in);
    if (!ok) return false;
    return out.Commit();
}
