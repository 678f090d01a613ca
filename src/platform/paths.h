#pragma once
#include <string>

// Turns every '\' into '/': configured paths may come from Windows-style settings.
std::string NormalisePath(const std::string& path);
// dir + name with exactly one separator between; an empty dir gives name.
std::string JoinPath(const std::string& dir, const std::string& name);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
