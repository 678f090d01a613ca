#pragma once
// Where a crafter's material and station must be: the material directly in
// the backpack, an anvil or a forge within reach.
#include <cstdint>

class cCharacter;
class cWorldItem;

// The character played on the connection; logged at 'C' when there is none.
cCharacter* CraftingChar(int32_t slot);
// The item of the connection's target reply; null when it is missing or
// locked down (both are refused alike).
cWorldItem* ClickedMaterial(int32_t slot);
// The backpack of the connection's character; "Time to buy a backpack"
// and null without one.
cWorldItem* SocketBackpack(int32_t slot);
// True when the item lies in the backpack itself, not in a bag inside it;
// tells the player otherwise.
bool MaterialInPack(int32_t slot, const cWorldItem* item);
// An anvil (a forge) in the 3 by 3 sector cells around the character and
// within 3 tiles of it; staff reach it from anywhere.
bool AnvilInRange(int32_t slot);
bool ForgeInRange(int32_t slot);
