#include "server/passstate.h"

// Weak: the main loop's own definitions take their place once it is linked.
__attribute__((weak)) uint32_t shutdownTime = 0;
__attribute__((weak)) uint8_t clockWrapped = 0;
