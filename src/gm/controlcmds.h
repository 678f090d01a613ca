#pragma once
// Staff commands that act on players and objects through a target: jail,
// squelch, murder counts, invulnerability, privileges, decay, skills and
// dye; and the immediate disconnect of a connection.
#include <cstdint>

void command_jail(int32_t slot);
void command_squelch(int32_t slot);
void command_setmurder(int32_t slot);
void command_disconnect(int32_t slot);
void command_invul(int32_t slot);
void command_noinvul(int32_t slot);
void command_setpriv(int32_t slot);
void command_nodecay(int32_t slot);
void command_decay(int32_t slot);
void command_set(int32_t slot);
void command_dye(int32_t slot);
