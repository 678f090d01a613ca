#pragma once
// What staff ask of the world: where they stand, who plays, which staff are
// on, the serials of the characters around; and the who-list gumps.
#include <cstdint>

void command_where(int32_t slot);
void command_who(int32_t slot);
void command_gms(int32_t slot);
void command_showids(int32_t slot);
void command_wholist(int32_t slot);
void command_playerlist(int32_t slot);
