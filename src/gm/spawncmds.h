#pragma once
// Staff commands that fill and empty the world in bulk: spawn regions,
// respawn, killing spawns and characters, wiping and cleaning up items, and
// the box commands that only prepare their cursor.
#include <cstdint>

void command_respawn(int32_t slot);
void command_regspawnall(int32_t slot);
void command_regspawnmax(int32_t slot);
void command_regspawn(int32_t slot);
void command_spawnkill(int32_t slot);
void command_killnpcs(int32_t slot);
void command_wipenpcs(int32_t slot);
void command_killclones(int32_t slot);
void command_cleanup(int32_t slot);
void command_delid(int32_t slot);
void command_deltype(int32_t slot);
void command_wipe(int32_t slot);
void command_iwipe(int32_t slot);
void command_tilescript(int32_t slot);
void command_swap(int32_t slot);
void command_killall(int32_t slot);
void command_zerokills(int32_t slot);
