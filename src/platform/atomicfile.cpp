#include "platform/atomicfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"

cAtomicFile::~cAtomicFile() { Abort(); }

bool cAtomicFile::Open(const std::string& path) {
    Abort();
    path_ = path;
    std::string pattern = path + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        LOG('E', "cannot create a temporary file for %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    fchmod(fd, 0644);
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

bool CopyFile(const std::string& from, const std::string& to) {
    FILE* in = fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    cAtomicFile out;
    if (!out.Open(to)) {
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
