#pragma once
#include <atomic>
#include <cstdint>

// 1 while the server is to keep running; every start-up step and every main
// loop pass tests it. The watchdog thread may clear it, hence atomic.
extern std::atomic<int32_t> keepRunning;
// 0 unless start-up failed; every start-up step runs only while it is 0.
extern int32_t startupError;
