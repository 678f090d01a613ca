#pragma once
// Backups of the world files: every BACKUP_SAVE_RATIO-th save keeps a copy
// of the files being replaced in the archive directory under dated names.
#include <ctime>
#include <string>

// The archive directory setting as the start of a path: '\' read as '/',
// and a '/' added when it does not end with one.
std::string ArchiveDirText(const std::string& setting);
// The local time in the C library's asctime form with every blank, ':' and
// the line end replaced by '-': "Sun-Dec-20-13-48-55-2026-".
std::string ArchiveTimeText(const struct tm& when);
// dir + name + "-" + time text + the name's extension (from its first ".").
std::string ArchiveName(const std::string& name, const std::string& dirText, const std::string& timeText);

// Copies both files into the directory (a hard link where the file system
// allows it, else a copy), so the live files stay in place until the save
// replaces them. A failed copy is logged; the save goes on.
void ArchiveWorldFiles(const char* first, const char* second, const char* dir);
