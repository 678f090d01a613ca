#pragma once
// The vocabulary of the in-game staff commands: one constant row per command
// word with the clearance bit that grants it, how the dispatcher treats it
// and what comes next (a handler, an item-list menu or a target request).
// Row numbers are stable: clearance edits hand them to their target.
#include <cstdint>

constexpr uint8_t kNoClearance = 255;
constexpr int32_t kCommandRows = 228;
constexpr uint32_t kPromptSize = 132;
// Scans of the table give up after this many rows (the terminator ends them first).
constexpr int32_t kMaxCommandScan = 66665;

struct TargetRequest {
    int32_t targetNumber;
    char prompt[kPromptSize];
};

using CommandHandler = void (*)(int32_t slot);

struct CommandTableEntry {
    const char* name;     // upper case; null ends the table
    uint8_t word;         // clearance word 0..6, kNoClearance for none
    uint8_t bit;          // 0..31 within the word
    uint8_t type;         // 1..21
    CommandHandler handler;         // type 3
    int32_t menu;                   // type 1
    const TargetRequest* request;   // types 2 and 4..21
};

// 228 rows and the terminating row.
extern const CommandTableEntry commandTable[kCommandRows + 1];

// The first row whose name equals `name` exactly, or -1.
int32_t FindCommandRow(const char* name);

// The answer of a command whose work is not built yet; changes nothing.
void CommandNotAvailable(int32_t slot);
