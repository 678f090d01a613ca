#pragma once
// Service routines that act on many items at once.
#include <cstdint>

class cCharacter;

// Deletes every item the character wears on the layer.
void DeleteLayerItems(cCharacter* character, uint8_t layer);
