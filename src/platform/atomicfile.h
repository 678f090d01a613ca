#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// Rewrites a file so a crash or a failed write never leaves it half written:
// the text goes to a temporary file beside it (the name and "." and six
// letters or digits), which is synced and renamed over the old one only by
// Commit, and the directory is synced after the rename. Commit is Sync then
// Publish; callers that replace several files together sync them all before
// publishing any. A file is written either through Stream or through Write,
// not both. A rewritten file keeps its permission bits; a new one gets the
// mode its writer asks for. Failures are logged at 'E'.
class cAtomicFile {
public:
    cAtomicFile() = default;
    ~cAtomicFile();  // an unpublished file is thrown away
    cAtomicFile(const cAtomicFile&) = delete;
    cAtomicFile& operator=(const cAtomicFile&) = delete;

    bool Open(const std::string& path, mode_t newFileMode = 0644);
    FILE* Stream();
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const void* data, size_t size);
    // Everything written reaches the disk; the temporary is closed and kept.
    bool Sync();
    // The synced temporary replaces the file; the directory is synced (a
    // failed directory sync is only logged). A failed rename keeps the
    // temporary (Abort or the destructor drops it).
    bool Publish();
    // True once the new file is in place.
    bool Commit();
    void Abort();
    // Lets go of a synced temporary without deleting it: another record
    // (a commit marker) names it and finishes the replacement later.
    void Release();

    // A writer that reports its own failures (once, not at every retry)
    // keeps this one from logging them; LastError then tells why.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    int LastError() const { return lastError_; }

    const std::string& Path() const { return path_; }
    const std::string& TempPath() const { return tempPath_; }
    bool Synced() const { return synced_; }

private:
    void Fail(const char* what, int err);

    std::string path_;
    std::string tempPath_;
    FILE* file_ = nullptr;
    int fd_ = -1;
    bool failed_ = false;
    bool synced_ = false;
    bool quiet_ = false;
    int lastError_ = 0;
};

// True for a name of the temporary form of `path`: path + "." + 6 letters
// or digits.
bool IsTemporaryOf(const std::string& name, const std::string& path);

// Copies a file (backups) the same way: an existing target keeps its
// permission bits, a new one gets `newFileMode`. False when either side fails.
bool CopyFile(const std::string& from, const std::string& to, mode_t newFileMode = 0644);

// Test seam: stands in for syncing `directory` after a rename; answers 0 or
// an errno value. Null puts the real sync back.
void SetDirectorySyncForTest(int (*sync)(const std::string& directory));
