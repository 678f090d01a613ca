#include "server/mounts.h"

#include "map/walking.h"
#include "world/chars.h"

bool IsHumanBody(const cCharacter* character) {
    return character != nullptr && (character->trueBody == 400 || character->trueBody == 401);
}

void ToggleWarMode(cCharacter* character) {
    if (character == nullptr) return;
    character->war = character->war ? 0 : 1;
    UpdateCharInRange(character);
}
