#pragma once
// Fast-walk keys: every walk acknowledgement and walk reject hands the client
// a fresh key from the system's random source, and a walk request must carry
// one the connection was given and has not used yet. Each connection keeps
// the keys it may still use in a small queue; when it is full the oldest key
// goes.
#include <cstdint>

constexpr int32_t kFastWalkQueue = 32;

// A new key for the slot (never 0), queued for it; 0 for a slot that no
// connection can have.
uint32_t IssueFastWalkKey(int32_t slot);
// True when the key was issued to the slot and not used yet; it is used up.
bool TakeFastWalkKey(int32_t slot, uint32_t key);
// Keys the slot may still use.
int32_t FastWalkKeyCount(int32_t slot);
// A new connection starts without keys.
void ClearFastWalkKeys(int32_t slot);
// Slot compaction: the queues of slots freed+1 .. count-1 move down by one.
void ShiftFastWalkKeys(int32_t freed, int32_t count);
// The fast-walk key packet 0xBF sub-command 2 with a fresh key.
void SendFastWalkKey(int32_t slot);
