#pragma once
// Staff travel: to coordinates, to a named place of location.scp, to a
// character; fixing the height under one's feet, redrawing, the move effect.
#include <cstdint>

// Section "LOCATION n" of location.scp into the slot's addx, addy, addz2;
// 0, 0, 0 for what the section does not give.
void ReadLocation(int32_t slot, int32_t number);

// Inside the world's bounds and, when that plane's map is loaded, inside it.
bool PlaceOnPlaneMap(int32_t plane, int32_t x, int32_t y);

void command_go(int32_t slot);
void command_goplace(int32_t slot);
void command_xgoplace(int32_t slot);
void command_gochar(int32_t slot);
void command_xtele(int32_t slot);
void command_fix(int32_t slot);
void command_resend(int32_t slot);
void command_point(int32_t slot);
void command_setgmmoveeff(int32_t slot);
