#include "platform/consolekeys.h"

#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool prepared = false;
bool changed = false;
termios saved{};

// Only the foreground process may change or read the terminal; a server
// started in the background (or sent there) would be stopped for it.
bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void Prepare() {
    prepared = true;
    if (!isatty(STDIN_FILENO) || !InForeground() || tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    changed = true;
    atexit(RestoreTerminal);
}

// How long a sequence may leave between its escape byte and the rest.
constexpr int kSequenceGapMs = 30;

// The length of the terminal sequence at the start of `bytes` (it begins
// with an escape byte and at least one more byte follows).
size_t SequenceLength(const std::string& bytes) {
    if (bytes.size() < 2) return bytes.size();
    const uint8_t second = static_cast<uint8_t>(bytes[1]);
    if (second == '[') {
        // Control sequence: parameters up to a final byte 0x40..0x7E.
        for (size_t i = 2; i < bytes.size(); ++i) {
            const uint8_t c = static_cast<uint8_t>(bytes[i]);
            if (c >= 0x40 && c <= 0x7E) return i + 1;
        }
        return bytes.size();
    }
    if (second == 'O') return bytes.size() >= 3 ? 3 : bytes.size();
    return 2;  // Alt and a key
}

}  // namespace

int32_t cConsoleKeys::Next() {
    uint8_t chunk[64];
    if (pending_.empty() && source_ != nullptr) {
        const size_t n = source_(chunk, sizeof chunk, 0);
        pending_.assign(reinterpret_cast<const char*>(chunk), n);
    }
    if (pending_.empty()) return kNoKey;
    const uint8_t first = static_cast<uint8_t>(pending_[0]);
    if (first != kEsc) {
        pending_.erase(0, 1);
        return first;
    }
    if (pending_.size() == 1 && source_ != nullptr) {
        // The rest of a sequence may be a moment behind its escape byte.
        const size_t n = source_(chunk, sizeof chunk, kSequenceGapMs);
        pending_.append(reinterpret_cast<const char*>(chunk), n);
    }
    if (pending_.size() == 1) {
        pending_.clear();
        return kEsc;
    }
    pending_.erase(0, SequenceLength(pending_));
    return kNoKey;
}

size_t ReadTerminalBytes(uint8_t* out, size_t size, int waitMs) {
    if (!prepared) Prepare();
    if (!changed || !InForeground()) return 0;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0 || (p.revents & POLLIN) == 0) return 0;
    const ssize_t n = read(STDIN_FILENO, out, size);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void RestoreTerminal() {
    if (!changed) return;
    // Restored even from the background: with SIGTTOU blocked the change
    // goes through instead of stopping the process.
    sigset_t block{};
    sigset_t previous{};
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    changed = false;
}
