#pragma once
// Single keys from the operator's console without waiting: the terminal is
// put into non-canonical, no-echo reading only when stdin is one (a daemon
// has no keys), and restored at exit. Terminal sequences (arrow and
// function keys: an escape byte followed at once by more bytes) are read as
// one and dropped; a lone escape byte is the Esc key.
#include <cstddef>
#include <cstdint>
#include <string>

// The bytes waiting, at most `size`, after waiting up to `waitMs` for the
// first; 0 when none. The terminal source answers 0 when stdin is not a
// terminal.
using ConsoleByteSource = size_t (*)(uint8_t* out, size_t size, int waitMs);

class cConsoleKeys {
public:
    static constexpr int32_t kNoKey = -1;
    static constexpr uint8_t kEsc = 0x1B;

    explicit cConsoleKeys(ConsoleByteSource source) : source_(source) {}
    // The next key, or kNoKey. At most one key per call; keys that came
    // together wait for the next calls.
    int32_t Next();

private:
    ConsoleByteSource source_;
    std::string pending_;
};

// Reads the terminal behind stdin; prepares it on the first call.
size_t ReadTerminalBytes(uint8_t* out, size_t size, int waitMs);
// Puts the terminal back as it was (also done at exit); nothing when it was
// never changed.
void RestoreTerminal();
