#pragma once
#include <cstdio>
#include <string>

// Rewrites a file so a crash or a failed write never leaves it half written:
// the text goes to a temporary file beside it, which is synced and renamed
// over the old one only by Commit. Failures are logged at 'E'.
class cAtomicFile {
public:
    cAtomicFile() = default;
    ~cAtomicFile();  // an uncommitted file is thrown away
    cAtomicFile(const cAtomicFile&) = delete;
    cAtomicFile& operator=(const cAtomicFile&) = delete;

    bool Open(const std::string& path);
    FILE* Stream() { return file_; }
    bool IsOpen() const { return file_ != nullptr; }
    bool Commit();
    void Abort();

private:
    std::string path_;
    std::string tempPath_;
    FILE* file_ = nullptr;
};

// Copies a file (backups); false when either side fails.
bool CopyFile(const std::string& from, const std::string& to);
