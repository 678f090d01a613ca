/*
 * Answers two lookups by skill number: a fixed upper-case keyword, and the word used for what the
 * skill makes. The keywords are constants, but the made words live in a file-wide table that
 * InitMadeWords fills, so it has to run before GetMadeWord can return them. Both lookups hand out
 * pointers into those tables, not copies.
 */
#include <array>

#include "core/CArray.h"
#include "skills/skilllevel.h"

namespace {

constexpr uint32_t kSkillTableSlots = 58;
constexpr uint32_t kMadeWordSize = 50;

constexpr const char* kKeywords[kSkillTableSlots] = {
    "ALCHEMY",       "ANATOMY",      "ANIMALLORE",      "ITEMID",          "ARMSLORE",      "PARRYING",
    "BEGGING",       "BLACKSMITHING", "BOWCRAFT",       "PEACEMAKING",     "CAMPING",       "CARPENTRY",
    "CARTOGRAPHY",   "COOKING",      "DETECTINGHIDDEN", "ENTICEMENT",      "EVALUATINGINTEL", "HEALING",
    "FISHING",       "FORENSICS",    "HERDING",         "HIDING",          "PROVOCATION",   "INSCRIPTION",
    "LOCKPICKING",   "MAGERY",       "MAGICRESISTANCE", "TACTICS",         "SNOOPING",      "MUSICIANSHIP",
    "POISONING",     "ARCHERY",      "SPIRITSPEAK",     "STEALING",        "TAILORING",     "TAMING",
    "TASTEID",       "TINKERING",    "TRACKING",        "VETERINARY",      "SWORDSMANSHIP", "MACEFIGHTING",
    "FENCING",       "WRESTLING",    "LUMBERJACKING",   "MINING",          "MEDITATION",    "STEALTH",
    "REMOVETRAPS",   "NECROMANCY",   "FOCUS",           "CHIVALRY",        "STR",           "DEX",
    "INTELL",        "FAME",         "KARMA",           "",
};

// Skills whose product has a word of its own; every other trained skill "made"s.
struct SpecialWord {
    int32_t skill;
    const char* word;
};
constexpr SpecialWord kSpecialWords[] = {
    {0, "mixed"},   {7, "forged"}, {8, "bowcrafted"}, {12, "wrote"},   {13, "cooked"},    {23, "wrote"},
    {34, "sewn"},   {45, "smelted"}, {46, "envoked"}, {49, "rot"},     {51, "enlighted"},
};
constexpr int32_t kWordedSkills = 52;  // 0..51

using MadeWord = std::array<char, kMadeWordSize>;
CArray<MadeWord, kSkillTableSlots> madeWords("lliks");

void SetWord(MadeWord& slot, const char* word) {
    // The copy writes no terminator, so the slot is zeroed first; otherwise "rot" put over "made"
    // would read "rote". Stopping at 49 characters keeps the last byte 0.
    slot.fill(0);
    for (uint32_t i = 0; i + 1 < kMadeWordSize && word[i] != 0; ++i) slot[i] = word[i];
}

}  // namespace

const char* cSkills::GetSkillName(int32_t skill) {
    if (skill < 0 || skill >= static_cast<int32_t>(kSkillTableSlots)) return "";
    return kKeywords[skill];
}

// The cast turns a negative number into a huge index, -1 into 4294967295, so the table sees it as
// past its end.
const char* cSkills::GetMadeWord(int32_t skill) { return madeWords[static_cast<uint32_t>(skill)].data(); }

void cSkills::InitMadeWords() {
    for (uint32_t n = 0; n < kSkillTableSlots; ++n) madeWords[n].fill(0);
    for (int32_t n = 0; n < kWordedSkills; ++n) SetWord(madeWords[static_cast<uint32_t>(n)], "made");
    // Runs after the default pass because it overwrites "made" for the listed skills.
    for (const SpecialWord& w : kSpecialWords) SetWord(madeWords[static_cast<uint32_t>(w.skill)], w.word);
}
