#include "platform/atomicfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"

namespace {

int (*directorySyncSeam)(const std::string& directory) = nullptr;

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A rename is only durable once the directory entry itself is on disk.
int SyncDirectory(const std::string& directory) {
    if (directorySyncSeam != nullptr) return directorySyncSeam(directory);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int err = fsync(fd) == 0 ? 0 : errno;
    if (close(fd) != 0 && err == 0) err = errno;
    return err;
}

}  // namespace

void SetDirectorySyncForTest(int (*sync)(const std::string& directory)) { directorySyncSeam = sync; }

cAtomicFile::~cAtomicFile() { Abort(); }

bool cAtomicFile::Open(const std::string& path, mode_t newFileMode) {
    Abort();
    path_ = path;
    // An operator may have narrowed the rights of the file being replaced.
    mode_t mode = newFileMode & 07777;
    struct stat old{};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    std::string pattern = path + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        LOG('E', "cannot create a temporary file for %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    if (fchmod(fd, mode) != 0)
        LOG('W', "cannot set the mode %o on %s: %s", static_cast<unsigned>(mode), pattern.c_str(), strerror(errno));
    file_ = fdopen(fd, "w");
    if (file_ == nullptr) {
        LOG('E', "cannot open %s for writing: %s", pattern.c_str(), strerror(errno));
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    tempPath_ = pattern;
    return true;
}

bool cAtomicFile::Commit() {
    if (file_ == nullptr) return false;
    bool ok = !ferror(file_);
    ok = fflush(file_) == 0 && ok;
    ok = fsync(fileno(file_)) == 0 && ok;
    int err = errno;
    ok = fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
        LOG('E', "writing %s failed: %s; the old file is kept", path_.c_str(), strerror(err));
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    if (rename(tempPath_.c_str(), path_.c_str()) != 0) {
        LOG('E', "cannot replace %s: %s; the old file is kept", path_.c_str(), strerror(errno));
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    tempPath_.clear();
    const std::string directory = DirectoryOf(path_);
    if (const int err = SyncDirectory(directory); err != 0)
        LOG('E', "cannot sync the directory %s after replacing %s: %s", directory.c_str(), path_.c_str(),
            strerror(err));
    return true;
}

void cAtomicFile::Abort() {
    if (file_ != nullptr) {
        fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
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
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        if (fwrite(buf, 1, n, out.Stream()) != n) ok = false;
    if (ferror(in)) ok = false;
    fclose(in);
    if (!ok) return false;
    return out.Commit();
}
