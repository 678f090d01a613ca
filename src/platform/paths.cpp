/*
 * Text helpers that build paths and file names, plus two type checks that ask the file system.
 * Joining normalises both parts first, so its later steps need to look only for '/'.
 */
#include "platform/paths.h"

#include <sys/stat.h>

std::string NormalisePath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    std::string d = NormalisePath(dir);
    std::string n = NormalisePath(name);
    if (d.empty()) return n;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // Leading slashes of the name are skipped, so "save/" and "/a.txt" give "save/a.txt".
    size_t skip = 0;
    while (skip < n.size() && n[skip] == '/') ++skip;
    // The root keeps its own slash; adding a separator would give "//name".
    if (d == "/") return d + n.substr(skip);
    return d + "/" + n.substr(skip);
}

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts; a missing path gives false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SafeBaseName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // A dot is kept only once something precedes it: "../x" becomes "_._x".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || (c == '.' && !out.empty());
        out += plain ? c : '_';
    }
    if (out.empty()) out.push_back('_');
    return out;
}
