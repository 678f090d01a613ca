#pragma once
// The effective value of a skill: its base value raised by the character's
// stats, weighted per skill.
#include <cstdint>

class cCharacter;

// Stat weights of one skill, in percent of the stat.
struct cSkillStatWeights {
    int32_t strength = 0;
    int32_t dexterity = 0;
    int32_t intelligence = 0;
};

class cSkills {
public:
    // Recomputes the skill's effective value from its base value and the
    // current stats; a null character or a bad skill number is ignored.
    static void UpdateSkillLevel(cCharacter* character, int32_t skill);
    // The weights the skill tables give a skill (all 0 until they are read).
    static cSkillStatWeights& Weights(int32_t skill);

    // Keywords and made words (skillnames.cpp).
    // The upper-case keyword of skill 0..56; empty for 57 and outside 0..57.
    static const char* GetSkillName(int32_t skill);
    // The word for what the skill makes ("made" for most); a number beyond
    // the table is reported and reads as skill 0's word.
    static const char* GetMadeWord(int32_t skill);
    // The made words of skills 0..51; the rest keep none. Start-up runs it
    // once, before the skill script is read.
    static void InitMadeWords();
};

// Points the packet, world-file and new-character entries at the real
// computation. Start-up calls it.
void InstallSkillLevelEntries();
