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

class cScript;
class cWorldItem;

// The state of one application of an NPC section.
struct cNpcScriptContext {
    cWorldItem* current = nullptr;  // what COLOR, VALUE and the like act on
    cWorldItem* backpack = nullptr;
    cWorldItem* shopPack[3] = {nullptr, nullptr, nullptr};  // layers 26, 27, 28
    int32_t lastHairColor = -1;
    // Serials of the items the tags made, so a creation that fails can take
    // them away again.
    int32_t made[64] = {};
    int32_t madeCount = 0;

    void Clear() { *this = cNpcScriptContext{}; }
    void Remember(const cWorldItem* item);
};

// The skill names (ALCHEMY .. REMOVETRAPS, a range each) and SKILL n value.
int ReadNpcSkillTag(cCharacter* character, cScript* script);
// BACKPACK's pack items: PACKITEM, GOLD, VALUE. Every token beginning with
// neither G nor P counts as done here, so only unknown G and P tokens draw
// the unrecognised-tag warning.
int ReadNpcPackTag(cCharacter* character, cScript* script, int32_t npcNumber, cNpcScriptContext& context);
// LOOT and LOOTPERCENT, read when the NPC dies.
int ReadNpcLootTag(cScript* script, int32_t npcNumber, cNpcScriptContext& context);

// A line of "RANDOMNAME <list>" as the name, or appended after a blank.
void SetRandomName(cCharacter* character, const char* list);
void AppendRandomSurname(cCharacter* character, const char* list);
// Puts an item at a random spot of a pack, as NPC scripts place their goods.
void RandomNpcPackSpot(cWorldItem* item);
