/*
 * Picks up to three skills of a character by their base values and hands out the script section
 * that belongs to each, followed by the common one. RankAfter does the ranking for both the second
 * and the third skill, and GiveSection reads a section line by line and makes its items. A skill
 * that comes up twice gets its kit once.
 */
#include "world/newbie.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {

constexpr int32_t kMeditation = 46;
// A third skill below 19.0 gives way to Meditation.
constexpr uint16_t kThirdSkillFloor = 190;
constexpr int kKitLines = 66666;

int32_t SkillCount() { return srvParms.AOSMODE ? 52 : 49; }

// The ranking of NextBestSkill over the skills not excluded; -1 when none
// qualifies.
int32_t RankAfter(const cCharacter* character, int32_t skill, const std::vector<int32_t>& excluded) {
    const uint16_t v = character->baseSkill[static_cast<size_t>(skill)];
    int32_t result = -1;
    uint16_t best = 0;
    for (int32_t i = 0; i < SkillCount(); ++i) {
        if (i == skill) continue;
        bool skip = false;
        for (int32_t e : excluded) skip = skip || e == i;
        if (skip) continue;
        const uint16_t value = character->baseSkill[static_cast<size_t>(i)];
        // A tie with v wins over any lower value, and a later tie replaces an earlier one. Among
        // lower values only a greater one replaces the best, so of 300, 450, 450 below 500 the
        // first 450 is kept. A value of 0 qualifies only as a tie.
        if (value == v || (best < value && value < v)) {
            result = i;
            best = value;
        }
    }
    return result;
}

void GiveSection(int32_t slot, cCharacter* character, const char* section) {
    cScript* script = OpenNamedSection(SLOT_NEWBIE, section);
    if (script == nullptr) return;  // a skill without a kit of its own
    for (int n = 0; n < kKitLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        const bool pack = strcmp(scriptToken, "PACKITEM") == 0;
        if (!pack && strcmp(scriptToken, "BANKITEM") != 0) continue;
        const int32_t number = DecimalToInt(scriptValue);
        // The place in the kit is kept while the script is closed for the item's creation, so
        // reading goes on with the next line.
        const long at = script->TellAndClose();
        cWorldItem* item = pack ? (itemManager != nullptr ? itemManager->SpawnItemInPack(slot, number, false) : nullptr)
                                : SpawnItemBank(character, number);
        if (item != nullptr) item->priv |= 0x02;
        CopyBounded(scriptToken, sizeof scriptToken, "DUMMY");
        script->ReopenAt(at);
    }
    script->Close();
}

}  // namespace

int32_t NextBestSkill(const cCharacter* character, int32_t skill) {
    // Bad input gives 0, which callers cannot tell from skill 0.
    if (character == nullptr || skill < 0 || skill >= kSkillSlots) return 0;
    const int32_t next = RankAfter(character, skill, {});
    return next == -1 ? 0 : next;
}

void AddNewbieItems(int32_t slot, cCharacter* character) {
    if (character == nullptr) return;
    const int32_t first = BestSkill(character);
    const int32_t second = NextBestSkill(character, first);
    // The third is ranked among the skills not yet picked, so a tie of the
    // first two does not bring the first kit back.
    int32_t third = RankAfter(character, second, {first});
    // The -1 test has to come first, since third is then used as an index. A value of 189 gives
    // way to Meditation, 190 stays.
    if (third == -1 || character->baseSkill[static_cast<size_t>(third)] < kThirdSkillFloor) third = kMeditation;

    std::vector<int32_t> visited;
    for (int32_t skill : {first, second, third}) {
        bool seen = false;
        for (int32_t v : visited) seen = seen || v == skill;
        // Repeats do occur: Meditation may already be among the first two, and NextBestSkill
        // answers 0 when nothing qualifies.
        if (seen) continue;
        visited.push_back(skill);
        char section[32];
        snprintf(section, sizeof section, "BESTSKILL %i", skill);
        GiveSection(slot, character, section);
    }
    GiveSection(slot, character, "DEFAULT");
}
