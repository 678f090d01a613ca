#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// Milliseconds since the first call, on a monotonic clock; wraps after 49.7 days.
uint32_t GetClock();

// True once `now` has reached `deadline`, across a wrap of the counter.
inline bool TimeReached(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

// Tests drive the clock: while set, GetClock answers the set value.
void SetClock(uint32_t ms);
void AdvanceClock(uint32_t ms);
void ReleaseClock();

// The C library's ctime text of the local time, newline included.
std::string TimeString();
// Whole days since 2001-11-08 (UTC).
int GetDayNumber();
int DayNumberAt(time_t t);
