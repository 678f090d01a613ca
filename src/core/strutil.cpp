/*
 * Converts text to numbers and trims, splits and lowers strings. The three number readers differ
 * in how they treat foreign characters and overflow: DecimalToInt and ParseHexText shift a zero
 * digit in and wrap at 32 bits, while ParseDecimalText stops at the character and holds the value
 * at the range's end. They are therefore not interchangeable.
 */
#include "core/strutil.h"

#include <climits>
#include <cstring>

int DecimalToInt(const char* text) {
    if (text == nullptr) return 0;
    const char* begin = text;
    while (*begin == ' ' || *begin == '\t') ++begin;
    const char* end = begin + strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    uint32_t value = 0;  // unsigned: the designed wrap without undefined behaviour
    for (const char* p = begin; p < end; ++p) {
        // The shift happens for non-digits too: "1a2" gives 102. A leading minus adds a harmless
        // leading 0, and the sign is applied at the end.
        value *= 10;
        if (*p >= '0' && *p <= '9') value += static_cast<uint32_t>(*p - '0');
    }
    if (begin < end && *begin == '-') value = 0u - value;
    return static_cast<int>(value);
}

namespace {
const char* kTrimSet = " \t\v\f";
}

void TrimString(std::string& text) {
    size_t first = text.find_first_not_of(kTrimSet);
    // A text made up of trim characters alone is left unchanged.
    if (first == std::string::npos) return;
    size_t last = text.find_last_not_of(kTrimSet);
    text = text.substr(first, last - first + 1);
}

// maxParts 0 means no limit. Otherwise the last part keeps the unsplit remainder, so "a,b,c" with
// a limit of 2 gives "a" and "b,c", and missing parts are filled up with empty strings.
std::vector<std::string> SplitString(const std::string& text, const char* separator, uint16_t maxParts) {
    std::vector<std::string> parts;
    std::string work = text;
    TrimString(work);
    const size_t sepLen = strlen(separator);
    size_t start = 0;
    unsigned count = 1;
    bool endedAtSeparator = false;
    while (true) {
        if (maxParts != 0 && count >= maxParts) break;
        size_t at = work.find(separator, start);
        if (at == std::string::npos) break;
        std::string piece = work.substr(start, at - start);
        TrimString(piece);
        parts.push_back(piece);
        start = at + sepLen;
        ++count;
        // A separator at the very end yields one empty last part, so "a," gives two parts. The
        // flag keeps the code below from adding another.
        if (start >= work.size()) {
            parts.emplace_back();
            endedAtSeparator = true;
            break;
        }
    }
    if (!endedAtSeparator) {
        std::string rest = start < work.size() ? work.substr(start) : std::string();
        TrimString(rest);
        parts.push_back(rest);
    }
    while (maxParts != 0 && parts.size() < maxParts) parts.emplace_back();
    return parts;
}

std::string LowerString(const std::string& text) {
    std::string out = text;
    // Changes the ASCII letters alone, whatever the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int32_t ParseDecimalText(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // Counted in 64 bits and held at the 32-bit ends: a long number typed
    // for a bounded field lands on the bound of its own sign, never wraps.
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap is 2147483648, one above INT32_MAX, so that a negated value can reach INT32_MIN;
        // the positive case is lowered by one afterwards.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t ParseHexText(const char* text) {
    if (text == nullptr) return 0;
    uint32_t value = 0;
    for (const char* c = text; *c != 0; ++c) {
        uint32_t digit = 0;
        if (*c >= '0' && *c <= '9') digit = static_cast<uint32_t>(*c - '0');
        else if (*c >= 'A' && *c <= 'F') digit = static_cast<uint32_t>(*c - 'A' + 10);
        else if (*c >= 'a' && *c <= 'f') digit = static_cast<uint32_t>(*c - 'a' + 10);
        // "0x1F" runs through 0, 0, 1 and 31. Beyond eight characters the earliest digits are
        // shifted out.
        value = value * 16u + digit;
    }
    return static_cast<int32_t>(text[0] == '-' ? 0u - value : value);
}
