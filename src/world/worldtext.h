#pragma once
// Key lines of the world files appended to a reused text buffer: numbers are
// formatted by hand (no formatting call, no allocation once the buffer has
// grown), texts are written with control characters as blanks so that no
// stored text can end its line early and forge a key line of its own.
#include <cstdint>
#include <cstring>
#include <string>

inline void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0) *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}

// "KEY value\n"
inline void AppendKeyNumber(std::string& out, const char* key, int64_t value) {
    out.append(key);
    out.push_back(' ');
    AppendNumber(out, value);
    out.push_back('\n');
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
