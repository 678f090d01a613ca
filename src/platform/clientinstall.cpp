/*
 * Looks up one value in a text file of key=value lines, opening and scanning it afresh on each
 * call. The first line with the wanted key decides the result, and `out` is written only on
 * success.
 */
#include "platform/clientinstall.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr size_t kMaxValue = 299;  // what the installer's record can hold
constexpr int kMaxLines = 1000;

}  // namespace

std::string ClientInstallFile() {
    const char* named = getenv("ORVALDE_CLIENT_INSTALL");
    if (named != nullptr && named[0] != 0) return named;
    return "clientinstall.txt";
}

bool ReadClientExePath(eClientInstall which, std::string& out) {
    std::ifstream in(ClientInstallFile());
    if (!in) return false;
    const std::string key = which == eClientInstall::Classic ? "ExePath" : "ThirdDawnExePath";
    std::string line;
    for (int n = 0; n < kMaxLines && std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // The whole text before the first '=' must equal the key, so "ExePath =x" with a blank is
        // passed over.
        if (eq == std::string::npos || line.compare(0, eq, key) != 0 || eq != key.size()) continue;
        const std::string value = line.substr(eq + 1);
        // An unusable value ends the search; a later line with the same key is not tried.
        if (value.empty() || value.size() > kMaxValue) return false;
        out = value;
        return true;
    }
    return false;
}
