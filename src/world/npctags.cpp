#include "world/npctags.h"

#include <cstring>

#include "core/log.h"
#include "core/scripts.h"
#include "world/chars.h"
#include "world/items.h"

namespace {

void CopyText(char* field, size_t size, const char* value) { CopyBounded(field, size, value); }

// Food kinds named anywhere in the value; an empty value keeps the bits.
void ReadFoodWords(cCharacter* ch, const char* token, const char* value) {
    if (value[0] == '\0') {
        LOG('W', "Tag <%s> without subtags found in npc.scp", token);
        return;
    }
    static const struct {
        const char* word;
        uint8_t bit;
    } kWords[] = {{"MEAT", kFoodMeat},     {"FISH", kFoodFish},   {"CHEESE", kFoodCheese},
                  {"FRUITS", kFoodFruits}, {"VEGETABLES", kFoodVegetables}, {"BAKED", kFoodBaked},
                  {"RAW", kFoodRaw},       {"MAGIC", kFoodMagic}};
    uint8_t bits = 0;
    for (const auto& w : kWords)
        if (strstr(value, w.word) != nullptr) bits |= w.bit;
    ch->food = bits;
}

}  // namespace

int ReadNpcCommonTag(cCharacter* ch, const char* token, const char* value) {
    if (ch == nullptr || token == nullptr) return kNpcTagNotMine;
    if (value == nullptr) value = "";
    switch (token[0]) {
        case 'E':
            if (strcmp(token, "EAT") == 0) {
                ReadFoodWords(ch, token, value);
                return kNpcTagDone;
            }
            break;
        case 'F':
            if (strcmp(token, "FAME") == 0) {
                ch->fame = ReadItemNumber(value);
                return kNpcTagDone;
            }
            break;
        case 'H':
            if (strcmp(token, "HIDAMAGE") == 0) {
                ch->hiDamage = ReadItemNumber(value);
                return kNpcTagDone;
            }
            break;
        case 'K':
            if (strcmp(token, "KARMA") == 0) {
                ch->karma = ReadItemNumber(value);
                return kNpcTagDone;
            }
            break;
        case 'L':
            if (strcmp(token, "LODAMAGE") == 0) {
                ch->loDamage = ReadItemNumber(value);
                return kNpcTagDone;
            }
            break;
        case 'N':
            if (strcmp(token, "NAME") == 0) {
                CopyText(ch->name, sizeof ch->name, value);
                return kNpcTagDone;
            }
            break;
        case 'P':
            if (strcmp(token, "POISON") == 0) {
                ch->poison = ReadItemNumber(value);
                return kNpcTagDone;
            }
            break;
        case 'T':
            if (strcmp(token, "TITLE") == 0) {
                CopyText(ch->title, sizeof ch->title, value);
                return kNpcTagDone;
            }
            break;
        default:
            break;
    }
    return kNpcTagNotMine;
}

int ReadNpcCommonTag(cCharacter* ch) { return ReadNpcCommonTag(ch, scriptToken, scriptValue); }
