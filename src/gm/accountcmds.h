#pragma once
// Staff and player commands that administer accounts: bounties placed by
// murder victims, reloading and clearing accounts, passwords, creating and
// erasing accounts, gifts to all players.
#include <cstdint>

class cCharacter;

void command_bounty(int32_t slot);
void command_readaccounts(int32_t slot);
void command_letusin(int32_t slot);
void command_password(int32_t slot);
void command_createaccount(int32_t slot);
void command_eraseaccount(int32_t slot);
void command_gift(int32_t slot);
