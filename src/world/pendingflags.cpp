/*
 * Gives both run flags their start values: running, no error.
 */
#include "world/pendingflags.h"

int32_t keepRunning = 1;
int32_t startupError = 0;
