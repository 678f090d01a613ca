#pragma once
// The operator's single-key commands at the server console, read once per
// main-loop pass. Secure mode (on at start-up) blocks every key but the one
// that switches it off and the help key.
#include <cstdint>

#include "platform/consolekeys.h"

extern int32_t secureMode;
// While set, equipping an item prints its layer on the console.
extern int32_t layerDisplay;

// Reads at most one key without waiting and acts on it.
void CheckConsoleKeys();

// Where keys come from: the terminal unless a test puts a source in; null
// puts the terminal back. Pending keys are dropped.
void SetConsoleKeySource(ConsoleByteSource source);
// Secure mode on, layer display off (start-up).
void ResetConsoleKeys();
