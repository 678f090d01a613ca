#pragma once
// Processor time of another process, read from its stat file.
#include <sys/types.h>

// User plus system time of the process in seconds; -1 when unreadable.
double ProcessCpuSeconds(pid_t pid);
