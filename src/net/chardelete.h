#pragma once
// Deleting one of the account's characters from the selection screen.
#include <cstdint>

// Packet 0x83: byte 34 is the index in the account's character list.
void HandleDeleteCharacter(int32_t slot);
// 0x86: the account's characters as the selection screen lists them.
void SendCharListUpdate(int32_t slot, int32_t account);
