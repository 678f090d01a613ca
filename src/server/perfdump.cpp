/*
 * Turns the main loop's cycle counters into text and hands it to the console, a player or an open
 * stream. PerformanceDump picks the destination by mode; its full-report modes and
 * PerformanceReport share FullReport and differ only in the line separator. The counters are only
 * read here. Until the first measurement cycle has closed the figures are withheld, and each rate
 * is computed only where its divisor is not zero.
 */
#include "server/perfdump.h"

#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "net/SndPkg.h"
#include "server/mainloop.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {
constexpr const char* kNotCompleted = "First measurementcycle not completed, plz retry later";

// Cuts the result at 95 characters. The argument type selects the overload, so a %f format needs a
// double and a %i format an int32_t.
std::string Format(const char* format, double value) {
    char text[96];
    snprintf(text, sizeof text, format, value);
    return text;
}
// A format with a single %i leaves b unused, which printf permits.
std::string Format(const char* format, int32_t a, int32_t b = 0) {
    char text[96];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

// Loops per second from loops and milliseconds: 5000 loops in 2500 ms give 2000. The cast keeps
// the fraction; callers test totalCpuTime for zero first.
double AverageRate() { return static_cast<double>(cycleLoopsSum) / totalCpuTime * 1000.0; }

std::string FullReport(const char* sep) {
    if (!cycleClosed) return std::string(kNotCompleted) + sep;
    const std::string two = std::string(sep) + sep;
    std::string r;
    r += sep;
    r += "Performance Dump:" + two;
    const int32_t chars = charManager != nullptr ? charManager->GetCharCount() : 0;
    const int32_t charCap = charManager != nullptr ? charManager->GetCapacity() : 0;
    const int32_t items = itemManager != nullptr ? itemManager->GetItemCount() : 0;
    const int32_t itemCap = itemManager != nullptr ? itemManager->GetCapacity() : 0;
    r += Format("Characters: %i/%i (Dynamic)", chars, charCap) + sep;
    r += Format("Items: %i/%i (Dynamic)", items, itemCap) + two;
    r += Format("Total loops:%i", totalLoops) + sep;
    r += Format("Total CPU time:%ims", totalCpuTime) + sep;
    // The unsigned difference stays right across one wrap of the clock. With 1500 ms of CPU time
    // in 60000 ms the line reads 2.50%.
    const uint32_t elapsed = GetClock() - statsStartTime;
    if (elapsed != 0) r += Format("CPU usage:%.02f%%", static_cast<double>(totalCpuTime) / elapsed * 100.0) + sep;
    r += Format("Measurementcycle triggertime:%i ms", static_cast<int32_t>(kMeasurementCycleMs)) + two;
    r += "Last measurementcycle stats:";
    r += sep;
    if (lastCycleTime != 0) {
        r += Format("Time:%i ms", lastCycleTime) + sep;
        r += Format("Loopcount: %i", lastCycleLoops) + sep;
        r += Format("Simulationcycles per sec: %.02f", static_cast<double>(lastCycleLoops) / lastCycleTime * 1000.0) +
             two;
    }
    r += "Average stats:";
    r += sep;
    r += Format("Measurement cycles:%i", measurementCycles) + sep;
    const double perCycle = measurementCycles != 0 ? static_cast<double>(cycleLoopsSum) / measurementCycles : 0.0;
    r += Format("Loopcount:%.02f", perCycle) + sep;
    r += Format("Simulationcycles per sec: %.02f", totalCpuTime != 0 ? AverageRate() : 0.0) + two;
    return r;
}
}  // namespace

std::string PerformanceReport(const char* lineEnd) { return FullReport(lineEnd); }

void PerformanceDump(int32_t slot, int32_t mode, FILE* out) {
    switch (mode) {
    case 0: console.Write(FullReport("\n")); break;
    case 3:
        if (out != nullptr) fputs(FullReport("<br>").c_str(), out);
        break;
    case 1:
        if (slot < 0) return;
        if (!cycleClosed) {
            SysMessage(slot, kNotCompleted);
            return;
        }
        if (lastCycleTime != 0)
            SysMessage(slot, Format("Last Simulationcycles per sec: %.02f",
                                    static_cast<double>(lastCycleLoops) / lastCycleTime * 1000.0)
                                 .c_str());
        if (totalCpuTime != 0) SysMessage(slot, Format("Average Simulationcycles per sec: %.02f", AverageRate()).c_str());
        break;
    // Writes the bare number without a line end, and nothing at all while no cycle has closed.
    case 4:
        if (out != nullptr && cycleClosed && totalCpuTime != 0) fputs(Format("%.02f", AverageRate()).c_str(), out);
        break;
    default: break;
    }
}
