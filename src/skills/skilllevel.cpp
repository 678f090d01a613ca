/*
 * Works out a character's effective skill from its base value and per-skill stat weights, and
 * gives that calculation to the packet, world and new-character hook tables.
 */
#include "skills/skilllevel.h"

#include "net/neighbours.h"
#include "server/newchar.h"
#include "world/chars.h"
#include "world/worldhooks.h"

namespace {
cSkillStatWeights weights[kSkillSlots];
cSkillStatWeights scratchWeights;
}  // namespace

cSkillStatWeights& cSkills::Weights(int32_t skill) {
    if (skill < 0 || skill >= kSkillSlots) {
        // Cleared at each bad index, so a caller's write through an earlier scratch reference is
        // not read back later.
        scratchWeights = cSkillStatWeights{};
        return scratchWeights;
    }
    return weights[skill];
}

void cSkills::UpdateSkillLevel(cCharacter* character, int32_t skill) {
    if (character == nullptr || skill < 0 || skill >= kSkillSlots) return;
    const cSkillStatWeights& w = weights[skill];
    const int64_t bonus = int64_t{character->GetIntelligence()} * w.intelligence / 100 +
                          int64_t{character->GetDexterity()} * w.dexterity / 100 +
                          int64_t{character->GetStrength()} * w.strength / 100;
    const int64_t base = character->baseSkill[skill];
    // The bonus shrinks as base nears 1000: base 500 with bonus 20 gives 510. Above 1000 the added
    // term is negative, and the next check restores base.
    int64_t effective = base + bonus * (1000 - base) / 1000;
    if (effective < base) effective = base;
    if (effective > 0xFFFF) effective = 0xFFFF;
    character->skill[skill] = static_cast<uint16_t>(effective);
}

void InstallSkillLevelEntries() {
    packetNeighbours.updateSkillLevel = &cSkills::UpdateSkillLevel;
    worldHooks.updateSkillLevel = &cSkills::UpdateSkillLevel;
    newCharEntries.updateSkillLevel = &cSkills::UpdateSkillLevel;
}
