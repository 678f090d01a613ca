/*
 * Wraps file calls so that each one except closing first passes a common gate, which counts the
 * step and lets an installed hook refuse it. A refused step makes no system call and reports EIO,
 * as a real failure could. The hook and the counter are plain globals without locking.
 */
#include "platform/filesteps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

FileStepHook stepHook = nullptr;
uint32_t stepCount = 0;

bool Allowed(eFileStep step) {
    // Counted before the hook is asked, so the first step after a reset is number 1 and a refused
    // step uses up its number too.
    ++stepCount;
    if (stepHook != nullptr && !stepHook(step, stepCount)) {
        errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

void SetFileStepHook(FileStepHook hook) { stepHook = hook; }
uint32_t FileStepCount() { return stepCount; }
void ResetFileStepCount() { stepCount = 0; }

int StepOpen(const std::string& path, int flags, mode_t mode) {
    if (!Allowed(eFileStep::Open)) return -1;
    int fd;
    do {
        fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool StepWrite(int fd, const void* data, size_t size) {
    if (!Allowed(eFileStep::Write)) return false;
    const char* p = static_cast<const char*>(data);
    // write may take only a part: of 100 bytes with 60 taken, the loop goes on at p + 60 with 40
    // left. A size of 0 succeeds without a write.
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this exit a write that makes no progress would loop forever; errno is set here
        // because a result of 0 does not set it.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool StepSync(int fd) {
    if (!Allowed(eFileStep::Sync)) return false;
    return fsync(fd) == 0;
}

bool StepSyncDirOf(const std::string& path) {
    if (!Allowed(eFileStep::Sync)) return false;
    const size_t slash = path.rfind('/');
    // "world/a.dat" gives "world", "/a.dat" gives "/" and "a.dat" gives ".".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    // close may change errno, so the result of fsync is carried across it.
    const int err = errno;
    close(fd);
    errno = err;
    return ok;
}

bool StepRename(const std::string& from, const std::string& to) {
    if (!Allowed(eFileStep::Rename)) return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

bool StepUnlink(const std::string& path) {
    if (!Allowed(eFileStep::Unlink)) return false;
    return unlink(path.c_str()) == 0;
}

bool StepLink(const std::string& from, const std::string& to) {
    if (!Allowed(eFileStep::Link)) return false;
    return link(from.c_str(), to.c_str()) == 0;
}

// Not repeated on EINTR: Linux has already freed the descriptor, and a second close could hit a
// file opened since.
bool StepClose(int fd) { return close(fd) == 0; }
