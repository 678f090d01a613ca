#pragma once
// The kit a new player character gets: the newbie.scp sections of its three
// best skills, then "DEFAULT", each item marked newbie.
#include <cstdint>

class cCharacter;

// The caller has made the character, dressed it, given it its gold and made
// it the slot's current character: pack items go to that character.
void AddNewbieItems(int32_t slot, cCharacter* character);
// The skill ranked after `skill`: the last one of equal value in skill
// order, else the first with the highest value below it, else skill 0.
int32_t NextBestSkill(const cCharacter* character, int32_t skill);
