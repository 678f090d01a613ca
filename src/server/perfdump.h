#pragma once
// The performance report from the main loop's cycle figures.
#include <cstdint>
#include <cstdio>
#include <string>

// Mode 0: the full report on the console; 1: the two rates to the slot's
// player; 3: the full report as HTML into `out`; 4: the average rate alone
// into `out`. Other modes do nothing.
void PerformanceDump(int32_t slot, int32_t mode, FILE* out);
// The full report as text, each line ended with `lineEnd`.
std::string PerformanceReport(const char* lineEnd);
