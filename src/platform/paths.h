#pragma once
#include <string>

// Turns every '\' into '/': configured paths may come from Windows-style settings.
std::string NormalisePath(const std::string& path);
// dir + name with exactly one separator between; an empty dir gives name.
std::string JoinPath(const std::string& dir, const std::string& name);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
// A file name made from client or staff input: letters, digits, '_', '-' and
// '.' (not leading) kept, anything else '_', so the name never leaves its
// folder; an empty name gives "_".
std::string SafeBaseName(const std::string& name);
