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

// Objects nobody looks at keep their deadlines for weeks, and a deadline
// more than half the counter's range behind the clock would read as future.
// The sweeps that walk every item and character pin older ones to this lag:
// still reached, and a catch-up counted from them stays long (12.4 days).
// A sweep has another 12.4 days to come round before that goes wrong; the
// sweeps run every few seconds or minutes.
constexpr uint32_t kOverdueLagMs = 0x40000000u;

// A deadline lying more than kOverdueLagMs behind `now` moves up to that lag;
// 0 (unset) and deadlines ahead are left as they are.
inline void PinOverdue(uint32_t& deadline, uint32_t now) {
    if (deadline == 0) return;
    const uint32_t late = now - deadline;
    if (late <= kOverdueLagMs || late >= 0x80000000u) return;
    deadline = now - kOverdueLagMs;
    if (deadline == 0) deadline = 1;
}

// Signed deadlines keep two markers, -1 (none) and 0 (never set); every
// other value is a clock time, compared across the wrap like the rest.
inline bool SignedDeadlineSet(int32_t deadline) { return deadline != -1 && deadline != 0; }
inline bool SignedDeadlineReached(uint32_t now, int32_t deadline) {
    return SignedDeadlineSet(deadline) && TimeReached(now, static_cast<uint32_t>(deadline));
}
// A clock time as a signed deadline: it never lands on a marker.
inline int32_t SignedDeadline(uint32_t time) {
    return static_cast<int32_t>(time == 0 || time == 0xFFFFFFFFu ? 1u : time);
}
inline void PinOverdue(int32_t& deadline, uint32_t now) {
    if (!SignedDeadlineSet(deadline)) return;
    uint32_t value = static_cast<uint32_t>(deadline);
    PinOverdue(value, now);
    deadline = SignedDeadline(value);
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
