#pragma once
// What the server asks of a player or shows in a window: the target cursor,
// the walk rejection with its fast-walk key, the pop-up menu of a character,
// the anti-macro query, the message of the day and the tips, the scroll
// window, the web browser and the dye window.
#include <cstdint>

class cCharacter;

// The largest text one scroll window 0xA6 holds: the builder compresses
// packets below 34000 bytes and the window has a 10-byte head.
constexpr uint32_t kScrollTextMax = 34000 - 1 - 10;
// Limits of the pop-up menu and the script sections read here.
constexpr uint32_t kPopupLengthLimit = 95;
constexpr int32_t kMaxSectionLines = 66666;

// A fast-walk key from the system's random source; never 0 (a walk with
// key 0 counts as cheating).
uint32_t NewFastWalkKey();

// Prompt as a system message, then the cursor 0x6C with the number, which
// the connection's target reply must bring back.
void TargetCursor(int32_t slot, int32_t targetNumber, const char* prompt);
void SendWalkReject(int32_t slot, const cCharacter* character, uint8_t sequence);
// Answers the pop-up request in the slot's receive buffer.
void SendPopupMenu(int32_t slot);
void SendAntiMacroQuery(int32_t inputType, int32_t exceptionType, int32_t queryType);
void SendMotd(int32_t slot);
void SendTip(int32_t slot, int32_t tipNumber);
void SendScrollWindow(int32_t slot, uint32_t length, const char* text);
void OpenBrowser(int32_t slot, const char* address);
// The dyed object is remembered: only a reply for it is taken.
void SendDyeWindow(int32_t slot, int32_t serial, uint16_t model);

// Calls into parts built elsewhere; unset: the neutral answer, nothing sent.
struct cPromptEntries {
    // The character stands in a house it owns, shares the owner's account
    // of, or is a friend of.
    bool (*inOwnHouse)(const cCharacter* character) = nullptr;
};
extern cPromptEntries promptEntries;

// Sets the dispatcher's pop-up entry to SendPopupMenu (start-up).
void InstallPromptHandlers();
