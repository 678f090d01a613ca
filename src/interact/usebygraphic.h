#pragma once
// The use of an item whose TYPE has none: tools, raw materials, crops,
// instruments and a few fixtures of the world, told apart by their graphic.
// Most hand out a target cursor; crops, mills, fires, camping, instruments,
// statues, the sextant and the slot machine act at once.
#include <cstdint>

class cCharacter;
class cWorldItem;

void UseByGraphic(int32_t slot, cCharacter* user, cWorldItem* item);

// One use of a tool: one time in four it loses a use, and with none left it
// is gone. True when it broke.
bool WearTool(cWorldItem* tool);
// The same, telling the slot "Your <name> has been destroyed" when it broke.
bool CheckToolBreak(int32_t slot, cWorldItem* tool);
