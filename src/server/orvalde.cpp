#include "server/orvalde.h"

std::atomic<int32_t> keepRunning{1};
int32_t startupError = 0;
