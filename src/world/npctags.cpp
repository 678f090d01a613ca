/*
 * Applies single script lines to one character: names, stats, skills, gold, pack items and loot.
 * Each tag reader answers whether the token was its own, so a caller can offer a line to one
 * reader after another. The current line lives in the shared scriptToken, scriptValue and
 * scriptWord, which reading any other section overwrites; jobs that do so run through Nested, and
 * values needed later are copied first. The context carries the backpack and current item from
 * line to line, so the backpack must be set before the lines that fill it.
 */
#include "world/npctags.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "server/notoriety.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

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
    // The words found replace the old bits as a whole: "MEAT FISH" leaves just those two set, and
    // a value with no known word leaves 0. The search is for substrings, so "RAWMEAT" counts as
    // both RAW and MEAT.
    uint8_t bits = 0;
    for (const auto& w : kWords)
        if (strstr(value, w.word) != nullptr) bits |= w.bit;
    ch->food = bits;
}

}  // namespace

// The first letter picks the one name worth comparing. An empty token falls to the default and is
// not claimed, and a null value is read as empty text.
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
                ch->fame = BoundedFame(ReadItemNumber(value));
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
                ch->karma = BoundedKarma(ReadItemNumber(value));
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

namespace {

// Upper bound on the lines taken from one list, so a section without an end cannot keep the loop
// running.
constexpr int kListLines = 66666;
constexpr int32_t kNpcNameChars = kCharNameSize - 1;

// The position in this table is the index into baseSkill, so the order must not change: ALCHEMY is
// 0, MAGERY 25, REMOVETRAPS 48.
const char* const kSkillNames[] = {
    "ALCHEMY",       "ANATOMY",       "ANIMALLORE",    "ITEMID",          "ARMSLORE",     "PARRYING",
    "BEGGING",       "BLACKSMITHING", "BOWCRAFT",      "PEACEMAKING",     "CAMPING",      "CARPENTRY",
    "CARTOGRAPHY",   "COOKING",       "DETECTINGHIDDEN", "ENTICEMENT",    "EVALUATINGINTEL", "HEALING",
    "FISHING",       "FORENSICS",     "HERDING",       "HIDING",          "PROVOCATION",  "INSCRIPTION",
    "LOCKPICKING",   "MAGERY",        "MAGICRESISTANCE", "TACTICS",       "SNOOPING",     "MUSICIANSHIP",
    "POISONING",     "ARCHERY",       "SPIRITSPEAK",   "STEALING",        "TAILORING",    "TAMING",
    "TASTEID",       "TINKERING",     "TRACKING",      "VETERINARY",      "SWORDSMANSHIP", "MACEFIGHTING",
    "FENCING",       "WRESTLING",     "LUMBERJACKING", "MINING",          "MEDITATION",   "STEALTH",
    "REMOVETRAPS"};

// The lines of a named section of npc.scp (or the custom NPC script) up to
// its end; false when the section is missing.
bool ReadNameLines(const char* kind, const char* list, std::vector<std::string>& lines) {
    char name[600];
    snprintf(name, sizeof name, "%s %s", kind, list);
    cScript* base = scriptSlots[SLOT_NPC];
    cScript* script = base != nullptr ? base->FindSectionOrCustom(name, SLOT_CUSTOM_NPC) : nullptr;
    if (script == nullptr) return false;
    for (int n = 0; n < kListLines; ++n) {
        // Reading goes through the shared token, so after this loop scriptToken no longer holds
        // the caller's line.
        if (!script->ReadLine() || scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        lines.emplace_back(scriptToken);
    }
    script->Close();
    return true;
}

// The message takes the place of the name itself, cut to fit the field.
void NameListError(cCharacter* ch, const char* list) {
    snprintf(ch->name, sizeof ch->name, "Error Namelist %s Not Found", list);
}

// Appends a blank and the text, the name keeping its last byte for the end.
void AppendToName(cCharacter* ch, const char* text) {
    // The text is joined in a separate buffer because snprintf must not print a field into itself.
    char joined[kCharNameSize * 2 + 600];
    snprintf(joined, sizeof joined, "%s %s", ch->name, text);
    joined[kNpcNameChars] = '\0';
    CopyBounded(ch->name, sizeof ch->name, joined);
}

// One nested job: the section's read position is kept, the script closed
// while the job reads other scripts, then reopened where it was, and the
// token replaced so the caller's loop goes on with the next line.
template <typename Job>
void Nested(cScript* script, Job job) {
    const long at = script != nullptr ? script->TellAndClose() : 0;
    job();
    if (script != nullptr) script->ReopenAt(at);
    // A nested section usually leaves "}" as the token, which a caller's loop would take for the
    // end of its own section. Only the token is replaced; scriptValue stays as the job left it.
    strcpy(scriptToken, "DUMMY");
}

int32_t GoldAmount(const char* value) {
    GetWord(value, 0);
    const int32_t low = ReadItemNumber(scriptWord);
    GetWord(value, 1);
    const int32_t high = ReadItemNumber(scriptWord);
    // With no second number the amount is drawn from the upper half: 100 gives 50 to 99, while 1
    // halves to 0 and gives nothing.
    if (high == 0) {
        const int32_t half = low / 2;
        if (half <= 0) return 0;
        return half + RandomInt(0, half - 1);
    }
    // Equal bounds are answered here because the width below would be 0 and the draw would run
    // from 0 to -1.
    if (high == low) return low;
    // The difference is taken in 64 bits so that distant bounds cannot overflow. For "50 100" the
    // width is 50 and the result 50 to 99, the upper bound itself not being drawn.
    const int64_t span = int64_t{high} - low;
    const int32_t width = static_cast<int32_t>(span < 0 ? -span : span);
    return low + RandomInt(0, width - 1);
}

}  // namespace

void cNpcScriptContext::Remember(const cWorldItem* item) {
    if (item == nullptr) return;
    // Once the array is full, further items are left out rather than written past its end.
    if (madeCount < static_cast<int32_t>(sizeof made / sizeof made[0])) made[madeCount++] = item->serial;
}

// Both x and y fall between 50 and 129. Only the position is set; putting the item into a
// container is left to the caller.
void RandomNpcPackSpot(cWorldItem* item) {
    if (item == nullptr) return;
    item->pos.x = static_cast<uint16_t>(50 + RandomInt(0, 79));
    item->pos.y = static_cast<uint16_t>(50 + RandomInt(0, 79));
    item->pos.z = 9;
}

void SetRandomName(cCharacter* ch, const char* list) {
    if (ch == nullptr) return;
    if (list == nullptr) list = "";
    std::vector<std::string> lines;
    if (!ReadNameLines("RANDOMNAME", list, lines)) {
        NameListError(ch, list);
        return;
    }
    // A list that exists but has no lines keeps the present name; there would be nothing to index
    // below.
    if (lines.empty()) return;
    const std::string& pick = lines[static_cast<size_t>(RandomInt(0, static_cast<int>(lines.size()) - 1))];
    CopyBounded(ch->name, sizeof ch->name, pick.c_str());
}

void AppendRandomSurname(cCharacter* ch, const char* list) {
    if (ch == nullptr) return;
    if (list == nullptr) list = "";
    std::vector<std::string> lines;
    if (!ReadNameLines("RANDOMNAME", list, lines)) {
        // A missing list replaces the whole name with the error text instead of appending to it.
        NameListError(ch, list);
        return;
    }
    if (lines.empty()) return;
    AppendToName(ch, lines[static_cast<size_t>(RandomInt(0, static_cast<int>(lines.size()) - 1))].c_str());
}

int ReadNpcSkillTag(cCharacter* ch, cScript* /*script*/) {
    if (ch == nullptr) return kNpcTagNotMine;
    if (strcmp(scriptToken, "SKILL") == 0) {
        GetWord(scriptValue, 0);
        const int32_t number = ReadItemNumber(scriptWord);
        GetWord(scriptValue, 1);
        const int32_t value = ReadItemNumber(scriptWord);
        // A number outside the skill slots is dropped, yet the line still counts as done. "SKILL
        // 25 800" sets the same entry as MAGERY.
        if (number >= 0 && number < kSkillSlots) ch->baseSkill[number] = static_cast<uint16_t>(value);
        return kNpcTagDone;
    }
    for (int32_t k = 0; k < static_cast<int32_t>(sizeof kSkillNames / sizeof kSkillNames[0]); ++k)
        if (strcmp(scriptToken, kSkillNames[k]) == 0) {
            ch->baseSkill[k] = static_cast<uint16_t>(RandomFromRange(scriptValue));
            return kNpcTagDone;
        }
    return kNpcTagNotMine;
}

int ReadNpcPackTag(cCharacter* ch, cScript* script, int32_t npcNumber, cNpcScriptContext& ctx) {
    if (ch == nullptr) return kNpcTagNotMine;
    // VALUE has to be tested before the first-letter check below, which would count it as done
    // without effect. With no current item it is left unclaimed.
    if (strcmp(scriptToken, "VALUE") == 0) {
        if (ctx.current == nullptr) return kNpcTagNotMine;
        ctx.current->value = ReadItemNumber(scriptValue);
        return kNpcTagDone;
    }
    // Since this claims tokens it does nothing with, a reader asked after this one would not see
    // them.
    if (scriptToken[0] != 'G' && scriptToken[0] != 'P') return kNpcTagDone;
    if (strcmp(scriptToken, "PACKITEM") == 0) {
        if (ctx.backpack == nullptr) {
            LOG('W', "Bad NPC Script %d with problem no backpack for packitem.", npcNumber);
            return kNpcTagDone;
        }
        // The number is read before the nested job, which may overwrite scriptValue.
        const int32_t number = ReadItemNumber(scriptValue);
        cWorldItem* item = nullptr;
        Nested(script, [&] { item = itemManager->CreateScriptItemLoose(number); });
        // Set even when creation failed, so a following VALUE cannot change the item of an earlier
        // line.
        ctx.current = item;
        if (item != nullptr) {
            ctx.Remember(item);
            RandomNpcPackSpot(item);
            item->SetContSerial(ctx.backpack->serial);
        }
        return kNpcTagDone;
    }
    if (strcmp(scriptToken, "GOLD") == 0) {
        if (ctx.backpack == nullptr) {
            LOG('W', "Bad NPC Script %d with problem no backpack for gold.", npcNumber);
            return kNpcTagDone;
        }
        const int32_t amount = GoldAmount(scriptValue);
        if (amount <= 0) return kNpcTagDone;
        // The amount is capped at 65535, the largest 16-bit number. The current item is not
        // changed, so a VALUE after GOLD still acts on the last PACKITEM.
        cWorldItem* gold = itemManager->SpawnItem(ch, amount > 65535 ? 65535 : amount, "#", true, kGoldId, 0, true);
        if (gold == nullptr) {
            // Without the gold the whole character is given up. After kNpcTagDeleted the caller
            // must not use the character again.
            charManager->DeleteChar(ch);
            return kNpcTagDeleted;
        }
        ctx.Remember(gold);
        gold->priv |= 0x01;
        return kNpcTagDone;
    }
    return kNpcTagNotMine;
}

int ReadNpcLootTag(cScript* script, int32_t npcNumber, cNpcScriptContext& ctx) {
    if (strcmp(scriptToken, "LOOT") == 0) {
        if (ctx.backpack == nullptr) {
            LOG('W', "Bad NPC Script %d with problem no backpack for loot.", npcNumber);
            return kNpcTagDone;
        }
        // Copied because the nested job overwrites scriptValue, while the list name is needed both
        // inside it and for the warning afterwards.
        const std::string list = scriptValue;
        cWorldItem* made = nullptr;
        Nested(script, [&] { made = cCharStuff::AddRandomLoot(ctx.backpack, list.c_str()); });
        if (made == nullptr) LOG('W', "could not add LOOT %s to npc", list.c_str());
        return kNpcTagDone;
    }
    if (strcmp(scriptToken, "LOOTPERCENT") == 0) {
        if (ctx.backpack == nullptr) return kNpcTagDone;
        GetWord(scriptValue, 0);
        // Copied before the next GetWord puts the percentage into the same scriptWord.
        const std::string list = scriptWord;
        GetWord(scriptValue, 1);
        const int32_t percent = ReadItemNumber(scriptWord);
        // The draw is 0 to 99, so 30 succeeds for 0 to 29, 0 never does and 100 always does. On a
        // miss the script stays open and the token unchanged.
        if (RandomInt(0, 99) < percent) {
            cWorldItem* made = nullptr;
            Nested(script, [&] { made = cCharStuff::AddRandomLoot(ctx.backpack, list.c_str()); });
            if (made == nullptr) LOG('W', "could not add LOOT %s to npc", list.c_str());
        }
        return kNpcTagDone;
    }
    return kNpcTagNotMine;
}
