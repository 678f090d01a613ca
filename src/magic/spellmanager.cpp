/*
 * Reads the spell sections of the script into an owned list and answers lookups in that list by
 * index or by spell number. LoadSpells builds each spell through MakeSpell and fills it key by key
 * from the token and value the script reader leaves in its shared buffers. The finished list
 * replaces the old one only after the whole read, so lookups made before a successful load find it
 * empty. The book count and field direction helpers at the end use no manager state.
 */
#include "magic/spellmanager.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/coord.h"
#include "core/log.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "interact/tithinggump.h"
#include "magic/spellclasses.h"
#include "world/items.h"

cSpellManager* SpellManager = nullptr;

namespace {

constexpr const char* kSpellScript = "spells.scp";
// Caps the lines read over all sections together, so a script whose end is never reported cannot
// loop forever.
constexpr int32_t kMaxLines = 66666;

// The n-th blank-separated word of a value, empty when missing.
std::string Word(const char* value, int n) {
    const char* c = value;
    for (int w = 0;; ++w) {
        while (*c == ' ' || *c == '\t') ++c;
        const char* start = c;
        while (*c != 0 && *c != ' ' && *c != '\t') ++c;
        // A word of no length means the end of the text was reached. For "12  7", word 1 is "7"
        // and word 2 is empty.
        if (start == c) return {};
        if (w == n) return std::string(start, c);
    }
}

// A word read as "%i" (decimal, 0x hexadecimal, leading 0 octal); 0 when missing.
int32_t IntWord(const char* value, int n) {
    return static_cast<int32_t>(strtol(Word(value, n).c_str(), nullptr, 0));
}

// The hand-read action: hexadecimal digits, anything else adds nothing, a
// leading '-' negating. Read unsigned, so a long value wraps instead of
// overflowing, and kept to its low 16 bits.
int16_t ActionOf(const char* value) {
    // The last cast makes the 16 bits signed: "20" gives 32 and "FFFF" gives -1.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ParseHexText(value))));
}

template <typename T>
void Three(T (&field)[kCastSources], const char* value) {
    // All three entries are written even when words are missing, so "15" for DELAY gives 15, 0, 0
    // and not the constructor's 10 for the last two. Byte fields keep the low eight bits: 300 is
    // stored as 44.
    for (int n = 0; n < static_cast<int>(kCastSources); ++n) field[n] = static_cast<T>(IntWord(value, n));
}

// Keys must match in full and in case; an unknown one is ignored. REFLECTABLE, DISABLED and RUNIC
// are switched on by the key alone, whatever its value. A repeated key overwrites, except REAG,
// which adds another reagent.
void ApplyKey(cSpell& spell, const char* key, const char* value) {
    if (strcmp(key, "MANA") == 0) Three(spell.mana, value);
    else if (strcmp(key, "TITHING") == 0) Three(spell.tithing, value);
    else if (strcmp(key, "DELAY") == 0) Three(spell.delay, value);
    else if (strcmp(key, "LOSKILL") == 0) Three(spell.loSkill, value);
    else if (strcmp(key, "HISKILL") == 0) Three(spell.hiSkill, value);
    else if (strcmp(key, "MANTRA") == 0) CopyBounded(spell.mantra, sizeof spell.mantra, value);
    else if (strcmp(key, "TARGMSG") == 0) CopyBounded(spell.targetPrompt, sizeof spell.targetPrompt, value);
    else if (strcmp(key, "ACTION") == 0) spell.action = ActionOf(value);
    else if (strcmp(key, "REFLECTABLE") == 0) spell.reflectable = 1;
    else if (strcmp(key, "DISABLED") == 0) spell.disabled = 1;
    else if (strcmp(key, "RUNIC") == 0) spell.runic = 1;
    else if (strcmp(key, "REAG") == 0) {
        // The amount follows IntWord's prefixes but the id is hexadecimal even without 0x: "2 1F"
        // means two of id 31.
        spell.AddReagent(IntWord(value, 0), static_cast<int32_t>(strtoul(Word(value, 1).c_str(), nullptr, 16)));
    }
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

cSpellManager::cSpellManager() : spellCount(0), tithingGump(std::make_unique<cTithingGump>()) {}

// Defined here and not in the header, where cTithingGump is only declared: unique_ptr needs the
// complete type to delete it.
cSpellManager::~cSpellManager() = default;

bool cSpellManager::LoadSpells() {
    OpenScript(kSpellScript, true);
    std::vector<std::unique_ptr<cSpell>> read;
    int32_t lines = 0;
    while (lines < kMaxLines) {
        ReadScriptLine();
        ++lines;
        if (strcmp(scriptToken, "EOF") == 0) break;
        // Section headers start with "SECTION", so only a bare SPELL line outside a section
        // matches. Returning here discards the spells read so far and leaves the current list as
        // it was.
        if (StartsWith(scriptToken, "SPELL")) {
            LOG('E', "CAUTION: spells_new.scp seems to be in old spells format. Magic stuff might not work correctly!\n");
            CloseScript();
            return false;
        }
        if (!StartsWith(scriptToken, "SECTION SPELL")) continue;
        const int32_t n = static_cast<int32_t>(strtol(scriptToken + strlen("SECTION SPELL"), nullptr, 10));
        // A section whose number has a low byte of 0 is read and dropped.
        cSpell scratch(0);
        cSpell* spell = &scratch;
        // cSpell stores the number in eight bits, so 256 would become 0, the number FindSpell
        // treats as no spell.
        if ((n & 0xFF) != 0) {
            read.emplace_back(MakeSpell(n));
            spell = read.back().get();
        }
        bool atEnd = false;
        // Shares the line count with the outer loop, which skips everything between sections.
        while (lines < kMaxLines) {
            ReadScriptTokenValue();
            ++lines;
            if (strcmp(scriptToken, "EOF") == 0) {
                // The outer loop must stop too, or it would read on past the end. The section cut
                // short stays in the list.
                atEnd = true;
                break;
            }
            if (scriptToken[0] == '}') break;
            ApplyKey(*spell, scriptToken, scriptValue);
        }
        if (atEnd) break;
    }
    CloseScript();
    // Destroys the previous spells, so pointers obtained earlier from SpellAt or FindSpell become
    // invalid.
    vSpells = std::move(read);
    spellCount = static_cast<int32_t>(vSpells.size());
    return true;
}

cSpell* cSpellManager::SpellAt(uint32_t index) const {
    if (index < vSpells.size()) return vSpells[index].get();
    char text[256];
    // An empty list is tested apart because size() - 1 would wrap around.
    snprintf(text, sizeof text, "index out of range error: vSpells[%u] (0..%u)\n", index,
             vSpells.empty() ? 0u : static_cast<uint32_t>(vSpells.size() - 1));
    ReportBadIndex(text);
    return vSpells.empty() ? nullptr : vSpells[0].get();
}

cSpell* cSpellManager::FindSpell(int32_t number) const {
    // Number 0 stands for no spell and gives null without the warning below.
    if (number == 0) return nullptr;
    for (const auto& spell : vSpells)
        if (spell->number == number) return spell.get();
    LOG('W', "Spell number %d not found in scripts - please check spells_new.scp\n", static_cast<int>(number));
    return nullptr;
}

int32_t cSpellManager::CountBookSpells(const cWorldItem* book) {
    if (book == nullptr) return 0;
    // One set bit is one spell: values 0x7 and 0x1 count as 3 + 1 = 4.
    return std::popcount(book->GetMore()) + std::popcount(book->GetMoreB());
}

bool cSpellManager::FieldAlongY(const cCoord& caster, const cCoord& location) {
    // With the caster at (100, 100) and the target at (103, 102), 3 >= 2 gives true. Equal
    // distances also give true.
    return abs(static_cast<int32_t>(location.x) - caster.x) >= abs(static_cast<int32_t>(location.y) - caster.y);
}
