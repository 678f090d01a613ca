#pragma once
// The file operations of the rewrites that must survive a crash (world
// files, their commit marker, backups). Every step goes through here so a
// test can make any one of them fail, or end the process right before it,
// and check what a later start finds on disk.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class eFileStep : uint8_t { Open, Write, Sync, Rename, Unlink, Link };

// Called before every step with its kind and its number since the last
// reset (counting from 1); answering false makes the step fail with EIO.
using FileStepHook = bool (*)(eFileStep step, uint32_t number);
void SetFileStepHook(FileStepHook hook);
uint32_t FileStepCount();
void ResetFileStepCount();

// open(2); -1 with errno on failure.
int StepOpen(const std::string& path, int flags, mode_t mode);
// Writes the whole buffer (short writes are continued).
bool StepWrite(int fd, const void* data, size_t size);
bool StepSync(int fd);
// Syncs the directory holding `path` (a file name without a directory: the
// working directory).
bool StepSyncDirOf(const std::string& path);
bool StepRename(const std::string& from, const std::string& to);
bool StepUnlink(const std::string& path);
bool StepLink(const std::string& from, const std::string& to);
// close(2), not a step of its own: its result still counts.
bool StepClose(int fd);
