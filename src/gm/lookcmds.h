#pragma once
// Staff looks and effects: body, skin, animations, sounds and music, moving
// every item, house icons and the view depth; and the staff's own menus.
#include <cstdint>

void command_poly(int32_t slot);
void command_skin(int32_t slot);
void command_action(int32_t slot);
void command_sfx(int32_t slot);
void command_midi(int32_t slot);
void command_allmoveon(int32_t slot);
void command_allmoveoff(int32_t slot);
void command_showhs(int32_t slot);
void command_hidehs(int32_t slot);
void command_viewdepth(int32_t slot);
void command_gumpmenu(int32_t slot);
void command_gumpopen(int32_t slot);
