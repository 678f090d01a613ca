#pragma once
// Main-loop state the periodic pass and the announcements read: the pending
// shutdown time (0 none) and whether the millisecond clock wrapped in this
// pass. The main loop owns them; the definitions here only stand until it
// is linked in.
#include <cstdint>

extern uint32_t shutdownTime;
extern uint8_t clockWrapped;
