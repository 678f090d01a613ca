// Skill keywords and the words of what skills make.
#include <gtest/gtest.h>

#include "skills/skilllevel.h"
#include "support/support.h"

namespace {

TEST(SkillNames, KeywordsAndMadeWords) {
    // The made words are filled in by this call, so it has to come before the first GetMadeWord
    // expectation. The keywords read by GetSkillName do not depend on it.
    cSkills::InitMadeWords();
    EXPECT_STREQ(cSkills::GetSkillName(0), "ALCHEMY");
    EXPECT_STREQ(cSkills::GetSkillName(45), "MINING");
    EXPECT_STREQ(cSkills::GetSkillName(56), "KARMA");
    EXPECT_STREQ(cSkills::GetSkillName(57), "");
    EXPECT_STREQ(cSkills::GetSkillName(-1), "");
    EXPECT_STREQ(cSkills::GetSkillName(58), "");
    EXPECT_STREQ(cSkills::GetMadeWord(45), "smelted");
    EXPECT_STREQ(cSkills::GetMadeWord(34), "sewn");
    EXPECT_STREQ(cSkills::GetMadeWord(1), "made");
    EXPECT_STREQ(cSkills::GetMadeWord(51), "enlighted");
    EXPECT_STREQ(cSkills::GetMadeWord(52), "");
    ConsoleCapture quiet;
    // Index 58 is reported as an error, so the console is captured first to keep the test output
    // quiet.
    EXPECT_STREQ(cSkills::GetMadeWord(58), "mixed") << "beyond the table: skill 0's word";
}

}  // namespace
