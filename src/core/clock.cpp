/*
 * Supplies the millisecond counter that deadlines are compared with, plus wall-clock text and day
 * numbers. An override, once set, replaces the counter until it is released; the wall-clock
 * functions ignore it.
 */
#include "core/clock.h"

#include <chrono>

namespace {
bool baseTaken = false;
std::chrono::steady_clock::time_point base;
bool overridden = false;
uint32_t overrideValue = 0;
}  // namespace

uint32_t GetClock() {
    if (overridden) return overrideValue;
    if (!baseTaken) {
        base = std::chrono::steady_clock::now();
        baseTaken = true;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - base);
    // Keeps the low 32 bits, so 4294967296 ms reads as 0 again.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()));
}

void SetClock(uint32_t ms) {
    overridden = true;
    overrideValue = ms;
}

void AdvanceClock(uint32_t ms) {
    // Starts from the current reading, so the first advance makes no jump.
    if (!overridden) SetClock(GetClock());
    overrideValue += ms;
}

void ReleaseClock() { overridden = false; }

std::string TimeString() {
    time_t now = time(nullptr);
    char buf[64];
    tm local{};
    localtime_r(&now, &local);
    strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &local);
    return buf;
}

int DayNumberAt(time_t t) {
    // Second 1005177600 is day 11634 since 1970 and gives 0.
    return static_cast<int>(static_cast<uint64_t>(t) / 86400u) - 11634;
}

int GetDayNumber() { return DayNumberAt(time(nullptr)); }
