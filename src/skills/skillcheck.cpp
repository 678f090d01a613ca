// The skill check: whether a use succeeds, and the skill and stat gains that
// follow it, kept within the skill and stat caps.
#include <array>
#include <cstdio>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/neighbours.h"
#include "net/statuspackets.h"
#include "server/checks.h"
#include "server/newchar.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/worldhooks.h"

namespace {

// CheckSkill lowers larger upper bounds to this, in tenths of a skill point.
constexpr int32_t kTopBound = 1200;
// The largest value a base skill can store; one more would wrap to 0.
constexpr uint16_t kHighestBase = 0xFFFF;

// Skill numbers the character arrays hold; anything else (a trigger's
// number) is refused.
bool ValidSkill(int32_t skill, const char* where) {
    if (skill >= 0 && skill < kSkillSlots) return true;
    LOG('E', "%s: skill number %i out of range\n", where, skill);
    return false;
}

void Tell(int32_t slot, const char* text) {
    // A negative slot means there is no connection to write to, so the text is dropped.
    if (slot >= 0) SysMessage(slot, text);
}

bool InArena(const cCharacter* c) { return region[FindRegion(c->pos.x, c->pos.y)].arena != 0; }

// Whether this use may train: never in jail or an arena, never past the
// difficulty, and magery only from a player's own spellbook.
bool MayTrain(const cCharacter* c, int32_t skill, int32_t high, int32_t slot) {
    if (c->jailCell != 0 || InArena(c)) return false;
    // Measured on the base skill, not on the effective one with its stat bonus, so high stats
    // don't end training early.
    if (c->baseSkill[skill] >= high) return false;
    if (skill == kSkillMagery) {
        // The slot is tested before it is cast to an index on the next line.
        if (c->npc || slot < 0) return false;
        if (currenspelltype[static_cast<uint32_t>(slot)] != 0) return false;
    }
    return true;
}

void Lower(cCharacter* c, int32_t skill, uint16_t amount, int32_t slot) {
    uint16_t& base = c->baseSkill[skill];
    // Stops at 0, since the field is unsigned: a base of 1 lowered by 2 gives 0, not 65535. The
    // effective level is then worked out anew before it is sent.
    base = base > amount ? static_cast<uint16_t>(base - amount) : 0;
    cSkills::UpdateSkillLevel(c, skill);
    if (slot >= 0) UpdateSkill(slot, skill);
}

// One stat of the three, by the order strength, dexterity, intelligence.
int16_t& BaseStat(cCharacter* c, int32_t stat) {
    // Returns a reference, so BalanceAtCap changes the character's own stat through it.
    return stat == 0 ? c->strength : stat == 1 ? c->dexterity : c->intelligence;
}

bool GainStat(cCharacter* c, int32_t stat, int32_t amount) {
    return stat == 0 ? c->GainStrength(amount) : stat == 1 ? c->GainDexterity(amount) : c->GainIntelligence(amount);
}

int32_t StatWeight(const cSkillStatWeights& w, int32_t stat) {
    return stat == 0 ? w.strength : stat == 1 ? w.dexterity : w.intelligence;
}

int32_t StatSum(const cCharacter* c) { return c->strength + c->dexterity + c->intelligence; }

// At the stat cap a rise stands only when another stat gives way: the drawn
// one (intelligence or dexterity after strength, intelligence or strength
// after dexterity, dexterity or strength after intelligence), else the
// third; when neither can fall the rise is taken back.
void BalanceAtCap(cCharacter* c, int32_t risen) {
    // Indexed by the stat that rose, with 0 for strength, 1 for dexterity and 2 for intelligence.
    // After strength (0) an even draw tries intelligence (2) first and an odd one dexterity (1);
    // the other table supplies the one left over.
    static constexpr int32_t kOnEven[3] = {2, 2, 1};
    static constexpr int32_t kOnOdd[3] = {1, 0, 0};
    const bool even = RandomInt(0, 1) == 0;
    const int32_t drawn = even ? kOnEven[risen] : kOnOdd[risen];
    const int32_t third = even ? kOnOdd[risen] : kOnEven[risen];
    for (int32_t other : {drawn, third}) {
        int16_t& value = BaseStat(c, other);
        // A stat of 1 is passed over, so balancing doesn't bring one down to 0.
        if (value > 1) {
            --value;
            return;
        }
    }
    --BaseStat(c, risen);
}

}  // namespace

void cSkills::UpdateSkillLevel(cCharacter* character, int32_t skill) {
    if (character == nullptr || !ValidSkill(skill, "UpdateSkillLevel")) return;
    const cSkillStatWeights& w = Weights(skill);
    // Weights are percentages, each rounded down on its own. Intelligence 50 at weight 20,
    // dexterity 60 at 30 and strength 80 at 10 give 10 + 18 + 8 = 36.
    const int64_t bonus = int64_t{character->GetIntelligence()} * w.intelligence / 100 +
                          int64_t{character->GetDexterity()} * w.dexterity / 100 +
                          int64_t{character->GetStrength()} * w.strength / 100;
    const int64_t base = character->baseSkill[skill];
    // The bonus shrinks as the base nears 1000: a base of 400 with a bonus of 36 adds 36 * 600 /
    // 1000 = 21 and gives 421.
    int64_t effective = base + bonus * (1000 - base) / 1000;
    // Above a base of 1000 the added term is negative; the base is then used unchanged.
    if (effective < base) effective = base;
    if (effective > 0xFFFF) effective = 0xFFFF;
    character->skill[skill] = static_cast<uint16_t>(effective);
}

bool cSkills::CheckSkill(cCharacter* character, int32_t skill, int32_t low, int32_t high) {
    if (character == nullptr) return false;
    if (!ValidSkill(skill, "CheckSkill")) return false;
    if (high > kTopBound) high = kTopBound;
    // Equal bounds would divide by zero in the chance below. The test follows the capping, so 1200
    // to 1500 is caught too.
    if (low == high) {
        LOG('E', "minskill equals maxskill <%d>\n", high);
        return false;
    }
    const int32_t slot = character->GetSocket();
    if (character->dead) {
        char text[128];
        snprintf(text, sizeof text, "Ghosts can not train %s", GetSkillName(skill));
        Tell(slot, text);
        return false;
    }
    // Returns before the roll and the training, so these characters gain nothing from a use.
    if (character->HasGMRights()) return true;
    if (Reveals(skill)) character->Unhide();

    const int32_t d = character->skill[skill] - low;
    if (d < 0) return false;
    // A skill of 650 in a window of 300 to 1000 gives 350 * 990 / 700 = 495. The roll passes at
    // 495 or less, which is 496 in 1000.
    int32_t chance = static_cast<int32_t>(int64_t{d} * 990 / (high - low));
    // Keeps a small risk of failure at any skill level, as rolls of 991 and up still fail.
    if (chance > 990) chance = 990;
    const bool success = RandomInt(0, 999) <= chance;

    // Training follows the roll, so a gain helps the next use and not this one. The level is
    // worked out again only when the base really rose.
    if (MayTrain(character, skill, high, slot) && AdvanceSkill(character, skill, success)) {
        UpdateSkillLevel(character, skill);
        if (!character->npc && character->IsOnline()) UpdateSkill(slot, skill);
    }
    return success;
}

bool cSkills::AdvanceSkill(cCharacter* character, int32_t skill, bool success) {
    if (character == nullptr || !ValidSkill(skill, "AdvanceSkill")) return false;
    const bool privileged = character->HasGMRights();
    // A lock of 1 marks a skill that may fall and 2 one that is held; neither rises. This also
    // keeps the trained skill out of its own falling list for ordinary characters.
    if (!privileged && (character->skillLock[skill] == 1 || character->skillLock[skill] == 2)) return false;

    // Done before the cap and the draw, so stats may rise even when the skill does not.
    AdvanceStats(character, skill);

    const int32_t trained = TrainedSkills();
    std::array<int32_t, kUsedSkillSlots> falling{};
    int32_t fallingCount = 0;
    uint32_t sum = 0;
    for (int32_t k = 0; k < trained; ++k) {
        if (character->skillLock[k] == 1 && character->baseSkill[k] > 0)
            falling[static_cast<size_t>(fallingCount++)] = k;
        sum += character->baseSkill[k];
    }
    // Skills are in tenths and the cap in whole points: a sum of 7005 counts as 700. Privileged
    // characters count as 0 and so stay clear of the cap.
    const int64_t total = privileged ? 0 : sum / 10;
    const int32_t slot = character->GetSocket();
    if (total > srvParms.SKILLCAP && fallingCount == 0) {
        char text[128];
        snprintf(text, sizeof text, "You have reached the skill-cap of %i and no skill can fall!", srvParms.SKILLCAP);
        Tell(slot, text);
        return false;
    }

    uint16_t& base = character->baseSkill[skill];
    const AdvanceEntry entry = FindAdvanceEntry(skill, base);
    const int32_t gain = success ? entry.successGain : entry.failureGain;
    // A gain of 0 or less never raises; a base at the top stays there.
    if (gain <= 0 || base == kHighestBase) return false;
    const int32_t draw = RandomInt(0, srvParms.SKILLADVANCEMODIFIER - 1);
    // With a gain of 5 and a modifier of 1000, draws 0 to 49 of 0 to 999 pass, a chance of 5 in
    // 100.
    if (int64_t{draw} >= int64_t{gain} * 10) return false;
    ++base;

    // The total dates from before the rise. Above the cap, one tenth gained costs two: both from a
    // single falling skill, or one each from two draws that may hit the same skill. The list can't
    // be empty here, as that case returned earlier.
    if (total > srvParms.SKILLCAP) {
        if (fallingCount == 1) {
            Lower(character, falling[0], 2, slot);
        } else {
            for (int32_t i = 0; i < 2; ++i)
                Lower(character, falling[static_cast<size_t>(RandomInt(0, fallingCount - 1))], 1, slot);
        }
    }
    return true;
}

void cSkills::AdvanceStats(cCharacter* character, int32_t skill) {
    if (character == nullptr || !ValidSkill(skill, "AdvanceStats")) return;
    const bool privileged = character->HasGMRights();
    const cSkillStatWeights& w = Weights(skill);
    bool rose = false;
    bool capped = false;
    for (int32_t stat = 0; stat < 3; ++stat) {
        const int32_t draw = RandomInt(0, srvParms.STATSADVANCEMODIFIER - 1);
        // A weight of 20 with a modifier of 100 passes for draws 0 to 19; a weight of 0 never
        // passes.
        if (StatWeight(w, stat) <= draw) continue;
        // Taken before each stat, so two rises in one use cannot pass the cap.
        const bool atCap = StatSum(character) >= srvParms.STATCAP;
        int16_t& value = BaseStat(character, stat);
        const int16_t before = value;
        GainStat(character, stat, SuccessGainFor(kSkillStr + stat, value));
        // The reference shows the stat after GainStat, so comparing it with the earlier value
        // tells whether it really rose.
        if (value == before) continue;
        rose = true;
        if (atCap) {
            capped = true;
            BalanceAtCap(character, stat);
        }
    }
    if (!rose) return;
    // Stats feed the bonus of every skill, not only the one used, so all trained skills are worked
    // out again. This comes before the slot test because characters without a connection need it
    // too.
    for (int32_t k = 0; k < TrainedSkills(); ++k) UpdateSkillLevel(character, k);
    const int32_t slot = character->GetSocket();
    if (slot < 0) return;
    StatusWindow(slot, character, 1);
    if (capped && !privileged) {
        char text[96];
        snprintf(text, sizeof text, "You have reached the stat-cap of %i!", srvParms.STATCAP);
        SysMessage(slot, text);
    }
}

// Other modules call these functions through the tables filled here. The checkSkill lambda widens
// the hook's 16-bit bounds to the 32-bit ones CheckSkill takes.
void InstallSkillEntries() {
    packetNeighbours.updateSkillLevel = &cSkills::UpdateSkillLevel;
    worldHooks.updateSkillLevel = &cSkills::UpdateSkillLevel;
    newCharEntries.updateSkillLevel = &cSkills::UpdateSkillLevel;
    worldHooks.checkSkill = [](cCharacter* character, int32_t skill, int16_t low, int16_t high) {
        return cSkills::CheckSkill(character, skill, low, high);
    };
    worldHooks.getCombatSkill = &cSkills::GetCombatSkill;
    checkEntries.armorSum = [](cCharacter* character) { return cSkills::ArmorSum(character); };
}
