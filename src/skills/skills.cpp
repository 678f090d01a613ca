// The skill tables: keywords, made words, and what "skillsnew.scp" gives
// each skill.
#include "skills/skills.h"

#include <cstring>
#include <memory>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"

cSkills* Skills = nullptr;

namespace {

// The position is the skill number, so inserting or reordering words renames every skill after
// that point. STR, DEX and INTELL must stay at 52 to 54 to match kSkillStr, kSkillDex and
// kSkillIntell.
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
// A section is read for at most this many lines; later ones are ignored.
constexpr int32_t kSectionLines = 49;
constexpr int32_t kLookupSteps = 66666;

void SetWord(std::array<char, kMadeWordSize>& slot, const char* word) {
    slot.fill(0);
    for (int32_t i = 0; i + 1 < kMadeWordSize && word[i] != 0; ++i) slot[static_cast<size_t>(i)] = word[i];
}

// What one read of the script gives, before it replaces the live tables.
struct ParsedSkills {
    cAdvanceTable qnadvance{"qnadvance"};
    cSkillInfoTable lliks{"lliks"};
    int32_t entries = 0;
};

// Tests the shared token of the line read last, so it means something only after a ReadTokenValue.
bool Key(const char* key) { return strcmp(scriptToken, key) == 0; }

// Reads one section's lines into the skill's record; true when the section
// held at least one line.
bool ReadSection(cScript* script, int32_t n, ParsedSkills& out) {
    SkillInfo& info = out.lliks[static_cast<uint32_t>(n)];
    bool anyLine = false;
    for (int32_t lines = 0; lines < kSectionLines; ++lines) {
        // The EOF test comes before anyLine is set, so a section holding nothing but EOF counts as
        // empty.
        if (!script->ReadTokenValue() || Key("EOF")) break;
        anyLine = true;
        // The chain stops at the first key that matches, so one line sets at most one field. Keys
        // that never appear keep their defaults: weights 0 and advance -1.
        if (script->GetInt("STR", info.weights.strength) || script->GetInt("DEX", info.weights.dexterity) ||
            script->GetInt("INT", info.weights.intelligence) || script->GetInt("ADVANCE", info.advance))
            continue;
        // Only the key counts here; a value after REVEAL is not looked at.
        if (Key("REVEAL")) {
            info.reveal = 1;
        } else if (Key("SKILLPOINT")) {
            AdvanceEntry entry;
            entry.skill = static_cast<uint8_t>(n);
            // Each GetWord replaces scriptWord, so every word is converted before the next is
            // fetched. A value of "300 20 10" gives base 300, success gain 20 and failure gain 10.
            GetWord(scriptValue, 0);
            entry.base = DecimalToInt(scriptWord);
            GetWord(scriptValue, 1);
            entry.successGain = DecimalToInt(scriptWord);
            GetWord(scriptValue, 2);
            entry.failureGain = DecimalToInt(scriptWord);
            // A line past the table's end is reported by the table and dropped.
            out.qnadvance[static_cast<uint32_t>(out.entries)] = entry;
            // The count stops at 1000, so it can serve as the loop bound in FindAdvanceEntry
            // without running past the table.
            if (out.entries < kAdvanceEntrySlots) ++out.entries;
        }
    }
    return anyLine;
}

}  // namespace

cSkills::cSkills() : qnadvance("qnadvance"), lliks("lliks") {
    for (int32_t n = 0; n < kSkillTableSlots; ++n) keywords[n] = kKeywords[n];
}

const char* cSkills::GetSkillName(int32_t skill) {
    if (skill < 0 || skill >= kSkillTableSlots) return "";
    return Skills != nullptr ? Skills->keywords[skill].c_str() : kKeywords[skill];
}

const char* cSkills::GetMadeWord(int32_t skill) {
    if (Skills == nullptr) return "";
    // Points into the live record, so it must not be kept beyond the life of the instance.
    return Skills->lliks[static_cast<uint32_t>(skill)].madeWord.data();
}

void cSkills::InitMadeWords() {
    // Without an instance nothing is stored, so the instance has to exist before this call.
    if (Skills == nullptr) return;
    for (uint32_t n = 0; n < kSkillTableSlots; ++n) Skills->lliks[n].madeWord.fill(0);
    for (int32_t n = 0; n < kWordedSkills; ++n) SetWord(Skills->lliks[static_cast<uint32_t>(n)].madeWord, "made");
    for (const SpecialWord& w : kSpecialWords) SetWord(Skills->lliks[static_cast<uint32_t>(w.skill)].madeWord, w.word);
}

bool cSkills::LoadSkills() {
    if (Skills == nullptr) return false;
    auto fresh = std::make_unique<ParsedSkills>();
    bool statMarker = false;
    for (int32_t n = 0; n < kScriptedSkills; ++n) {
        SkillInfo& info = fresh->lliks[static_cast<uint32_t>(n)];
        info = SkillInfo{};
        // All skills append to one shared table, so the start is noted before the section is read.
        // If skill 0 adds 3 entries, skill 1 starts at index 3.
        info.firstEntry = fresh->entries;
        cScript* script = OpenNumberedSection(SLOT_SKILLSNEW, "SKILL", n);
        if (script == nullptr) continue;
        const bool anyLine = ReadSection(script, n, *fresh);
        // Section 54 marks the current format: it must exist and hold a line, or the whole load is
        // refused.
        if (n == kSkillIntell) statMarker = anyLine;
        script->Close();
    }
    // Slot 57 has no section. Starting it at the total count makes FindAdvanceEntry return an
    // empty entry for it.
    fresh->lliks[kSkillTableSlots - 1].firstEntry = fresh->entries;
    if (!statMarker) {
        // The old format has no stat sections; its tables would train nothing.
        LOG('E', "FATAL error: skillsnew.scp in OLD skills.scp format\n");
        console.Write("FATAL error: skillsnew.scp in OLD skills.scp format\n");
        return false;
    }
    for (uint32_t n = 0; n < kSkillTableSlots; ++n) {
        SkillInfo& live = Skills->lliks[n];
        // The fresh record has a blank made word and the assignment replaces the whole record, so
        // the live word is saved first and put back after.
        const std::array<char, kMadeWordSize> word = live.madeWord;
        live = fresh->lliks[n];
        live.madeWord = word;
    }
    // Every slot is copied, not just the used ones, so a shorter reload leaves no entries from the
    // previous one behind.
    for (uint32_t i = 0; i < kAdvanceEntrySlots; ++i) Skills->qnadvance[i] = fresh->qnadvance[i];
    Skills->loadedEntries = fresh->entries;
    return true;
}

AdvanceEntry cSkills::FindAdvanceEntry(int32_t skill, int32_t value) {
    if (Skills == nullptr) return AdvanceEntry{};
    const SkillInfo& own = Skills->lliks[static_cast<uint32_t>(skill)];
    // A redirect is followed once; the advance of the skill it points to is not consulted.
    const int32_t s = own.advance != -1 ? own.advance : skill;
    int32_t i = Skills->lliks[static_cast<uint32_t>(s)].firstEntry;
    const int32_t loaded = Skills->loadedEntries;
    // Past the last loaded entry there is none: nothing to gain.
    if (i < 0 || i >= loaded) return AdvanceEntry{};
    for (int32_t steps = 0; steps < kLookupSteps && i + 1 < loaded; ++steps) {
        const AdvanceEntry& next = Skills->qnadvance[static_cast<uint32_t>(i + 1)];
        // Stops at the next skill's entries or at the first base above the value, so a skill's
        // lines must be in rising base order. With bases 0, 300 and 600, value 450 moves on to 300
        // and stops before 600.
        if (next.skill != s || next.base > value) break;
        ++i;
    }
    return Skills->qnadvance[static_cast<uint32_t>(i)];
}

// Gives 0 when there is no instance or no loaded entry, since the empty entry has zero gains.
int32_t cSkills::SuccessGainFor(int32_t skill, int32_t value) { return FindAdvanceEntry(skill, value).successGain; }

cSkillStatWeights& cSkills::Weights(int32_t skill) {
    static cSkillStatWeights scratch;
    if (Skills == nullptr || skill < 0 || skill >= kSkillTableSlots) {
        // All bad calls share this one object, so it is zeroed each time to drop whatever a caller
        // wrote into it.
        scratch = cSkillStatWeights{};
        return scratch;
    }
    return Skills->lliks[static_cast<uint32_t>(skill)].weights;
}

bool cSkills::Reveals(int32_t skill) {
    if (Skills == nullptr || skill < 0 || skill >= kSkillTableSlots) return false;
    return Skills->lliks[static_cast<uint32_t>(skill)].reveal != 0;
}

// AOSMODE adds skills 49 to 51: NECROMANCY, FOCUS and CHIVALRY. The setting is read at each call,
// not stored.
int32_t cSkills::TrainedSkills() { return srvParms.AOSMODE ? 52 : 49; }
