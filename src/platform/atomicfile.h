#pragma once
#include <cstdio>
#include <string>
#include <sys/types.h>

// Rewrites a file so a crash or a failed write never leaves it half written:
// the text goes to a temporary file beside it, which is synced and renamed
// over the old one only by Commit, and the directory is synced after the
// rename. A rewritten file keeps its permission bits; a new one gets the mode
// its writer asks for. Failures are logged at 'E'.
class cAtomicFile {
public:
    cAtomicFile() = default;
    ~cAtomicFile();  // an uncommitted file is thrown away
    cAtomicFile(const cAtomicFile&) = delete;
    cAtomicFile& operator=(const cAtomicFile&) = delete;

    bool Open(const std::string& path, mode_t newFileMode = 0644);
    FILE* Stream() { return file_; }
    bool IsOpen() const { return file_ != nullptr; }
    // True once the new file is in place; a failed directory sync after the
    // rename is only logged.
    bool Commit();
    void Abort();

private:
    std::string path_;
    std::string tempPath_;
    FILE* file_ = nullptr;
};

// Copies a file (backups) the same way: an existing target keeps its
// permission bits, a new one gets `newFileMode`. False when either side fails.
bool CopyFile(const std::string& from, const std::string& to, mode_t newFileMode = 0644);

// Test seam: stands in for syncing `directory` after a rename; answers 0 or
// an errno value. Null puts the real sync back.
void SetDirectorySyncForTest(int (*sync)(const std::string& directory));
