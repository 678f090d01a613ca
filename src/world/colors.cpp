/*
 * Turns hexadecimal script text into numbers and draws a random colour from a named list section.
 * RandomColor gathers the lines of the section through the shared scriptToken buffer, closes the
 * script, and only then converts the one chosen line with ReadScriptHex.
 */
#include "world/colors.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"

namespace {
constexpr int kMaxColorLines = 66666;
}

int32_t ReadScriptHex(const char* text) {
    if (text == nullptr) return 0;
    uint32_t v = 0;  // unsigned, so that a long value wraps instead of overflowing
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        v = v * 16u + digit;
    }
    const int32_t value = static_cast<int32_t>(v);
    // The "-" has passed through the loop as a digit of 0, so "-1F" gives 31 and then -31.
    // Negating the unsigned v keeps even 0x80000000 from overflowing.
    return text[0] == '-' ? static_cast<int32_t>(0u - v) : value;
}

int32_t RandomColor(const char* list) {
    if (list == nullptr) list = "";
    char name[600];
    snprintf(name, sizeof name, "RANDOMCOLOR %s", list);
    cScript* script = OpenNamedSection(SLOT_COLORS, name);
    if (script == nullptr) {
        LOG('W', "Colorlist %s not found", list);
        return 0;
    }
    std::vector<std::string> lines;
    for (int n = 0; n < kMaxColorLines; ++n) {
        script->ReadLine();
        if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        lines.emplace_back(scriptToken);
    }
    script->Close();
    // Without this return RandomInt would be asked for the range 0 to -1.
    if (lines.empty()) return 0;
    return ReadScriptHex(lines[static_cast<size_t>(RandomInt(0, static_cast<int>(lines.size()) - 1))].c_str());
}
