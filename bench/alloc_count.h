#pragma once
#include <cstdint>

// Calls of operator new so far in this run: a query that allocates shows.
uint64_t NewCallCount();
