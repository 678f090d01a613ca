#pragma once
// The character tags that npc.scp shares with the character file: name,
// title, karma, fame, damage, poison and food preferences.
#include <cstdint>

class cCharacter;

// Tag reader answers, shared by the NPC tag readers.
constexpr int kNpcTagNotMine = 0;
constexpr int kNpcTagDone = 1;
constexpr int kNpcTagDeleted = 2;

// One tag line split into token and value; kNpcTagNotMine or kNpcTagDone.
int ReadNpcCommonTag(cCharacter* character, const char* token, const char* value);
// The same on the script reader's current token and value.
int ReadNpcCommonTag(cCharacter* character);
