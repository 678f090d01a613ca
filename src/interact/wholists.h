#pragma once
// The staff's who lists: gumps of players by name, one button each. The
// serials a connection's last who list showed are kept for that connection
// alone (whomenudata, whoListCount), so its buttons name the players the
// staff member saw, whatever lists others build meanwhile.
#include <cstdint>
#include <string>

// Players online (in slot order) and offline player characters (in world
// order) passing the filter: the first letter of their name when `letter`
// is not empty, else their account when `account` is not -1.
void SendPlayerListGump(int32_t slot, int32_t type, const std::string& letter, int32_t account);
// The players online, in slot order.
void SendOnlineListGump(int32_t slot, int32_t type);

// The serial entry `entry` (from 0) of the slot's last who list named; 0 for
// an entry the list does not hold.
int32_t WhoListSerial(int32_t slot, int32_t entry);
