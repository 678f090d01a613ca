#pragma once
// Key lines of the world files appended to a reused text buffer: numbers are
// formatted by hand (no formatting call, no allocation once the buffer has
// grown), texts are written with control characters as blanks so that no
// stored text can end its line early and forge a key line of its own.
#include <cstdint>
#include <cstring>
#include <string>

// The digits of v written backwards from `end`; answers where they begin.
// Two digits per division: a world file is mostly numbers.
inline char* FormatDigits(char* end, uint64_t v) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (v >= 100) {
        const uint64_t pair = v % 100;
        v /= 100;
        end -= 2;
        memcpy(end, kPairs + 2 * pair, 2);
    }
    if (v >= 10) {
        end -= 2;
        memcpy(end, kPairs + 2 * v, 2);
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

inline char* FormatSigned(char* end, int64_t value) {
    const uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* p = FormatDigits(end, v);
    if (value < 0) *--p = '-';
    return p;
}

inline void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* p = FormatSigned(end, value);
    out.append(p, static_cast<size_t>(end - p));
}

// "KEY value\n", put together in place and appended at once.
inline void AppendKeyNumber(std::string& out, const char* key, int64_t value) {
    constexpr size_t kKeyRoom = 40;
    const size_t k = strlen(key);
    if (k > kKeyRoom) {
        out.append(key, k);
        out.push_back(' ');
        AppendNumber(out, value);
        out.push_back('\n');
        return;
    }
    char line[kKeyRoom + 1 + 20 + 1 + 1];
    char* const end = line + sizeof line;
    end[-1] = '\n';
    char* p = FormatSigned(end - 1, value);
    *--p = ' ';
    p -= k;
    memcpy(p, key, k);
    out.append(p, static_cast<size_t>(end - p));
}

// The text with every control character (below 32, and 127) as a blank.
inline void AppendCleanText(std::string& out, const char* text) {
    const size_t start = out.size();
    out.append(text);
    for (size_t i = start; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c < 32 || c == 127) out[i] = ' ';
    }
}

// "KEY text\n"
inline void AppendKeyText(std::string& out, const char* key, const char* text) {
    out.append(key);
    out.push_back(' ');
    AppendCleanText(out, text);
    out.push_back('\n');
}
