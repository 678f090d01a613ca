#pragma once
// Process-wide run flags the object store sets. Their owner is the server
// control code; these declarations go once that code provides its own.
#include <cstdint>

extern int32_t keepRunning;   // 1 while the server is to keep running
extern int32_t startupError;  // non-zero once start-up failed
