// The skill tables: keywords, made words, and the reading of "skillsnew.scp"
// with the advance lookup over it.
#include <gtest/gtest.h>

#include <string>

#include "core/SrvParms.h"
#include "skills/skills.h"
#include "support/support.h"
#include "world/script_world_fixture.h"

namespace {

// One section of the script: "SECTION SKILL n" with the lines given.
std::string Section(int n, const std::string& lines) {
    // Every line passed in must end in its own newline, because the closing brace follows it
    // directly. An empty string gives a section with braces and nothing between them.
    return "SECTION SKILL " + std::to_string(n) + "\n{\n" + lines + "}\n\n";
}

// The stat section that marks the current format.
const std::string kMarker = Section(54, "SKILLPOINT 0 500 0\n");

// Builds count advance lines whose bases rise by one from firstBase, each with gains 10 and 5.
// Points(49, 100) gives bases 100 to 148, so the base of an entry found later tells which line it
// came from.
std::string Points(int count, int firstBase = 0) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "SKILLPOINT " + std::to_string(firstBase + i) + " 10 5\n";
    return out;
}

// Gives each test a fresh global Skills object on top of the script world. Loading and lookups go
// through static cSkills methods that work on that global, so it must exist before Load or Info is
// used.
class SkillTablesTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        Skills = new cSkills();
        cSkills::InitMadeWords();
    }
    void TearDown() override {
        delete Skills;
        // The pointer is cleared as well as deleted, because SkillTablesWithoutObject asserts that
        // it is null when no fixture has set it.
        Skills = nullptr;
        ScriptWorldTest::TearDown();
    }

    // Replaces the skills script with the given text, adds the closing EOF line and returns the
    // verdict of LoadSkills. Console output is swallowed here, so a test that wants to read it
    // must call UseScript and LoadSkills itself.
    bool Load(const std::string& text) {
        UseScript(SLOT_SKILLSNEW, text + "EOF\n");
        ConsoleCapture quiet;
        return cSkills::LoadSkills();
    }

    // Reads the table directly without a bounds check. The index must be a real skill number: a
    // negative one would turn into a huge unsigned index.
    static const SkillInfo& Info(int n) { return Skills->lliks[static_cast<uint32_t>(n)]; }
};

TEST_F(SkillTablesTest, KeywordsAndMadeWords) {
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
    LogCapture log;
    // An index past the table is answered with the word of skill 0 and an error in the log, unlike
    // 52 above, which lies inside the table and simply has no word.
    EXPECT_STREQ(cSkills::GetMadeWord(58), "mixed") << "beyond the table: skill 0's word";
    EXPECT_TRUE(log.Contains('E', "lliks[58]"));
    // A reload keeps the words.
    ASSERT_TRUE(Load(kMarker));
    EXPECT_STREQ(cSkills::GetMadeWord(45), "smelted");
}

TEST_F(SkillTablesTest, ReadsWeightsRedirectsRevealAndEntries) {
    // Seven advance lines are loaded in all: three for skill 0, one for 2, two for 25 and one from
    // the marker for 54. The firstEntry expectations below are running totals of these.
    ASSERT_TRUE(Load(Section(0, "STR 10\nDEX 20\nINT 30\nREVEAL 0\nSKILLPOINT 0 50 20\nSKILLPOINT 300 30 10\n"
                                "SKILLPOINT 600 10 5\n") +
                     // lower-case keys are not the keys
                     Section(2, "str 99\nADVANCE 25\nSKILLPOINT 0 7 7\n") +
                     // 3 has no lines of its own
                     Section(25, "INT 20\nSKILLPOINT 0 40 15\nSKILLPOINT 500 20 8\n") + kMarker));
    EXPECT_EQ(Info(0).weights.strength, 10);
    EXPECT_EQ(Info(0).weights.dexterity, 20);
    EXPECT_EQ(Info(0).weights.intelligence, 30);
    EXPECT_EQ(Info(0).reveal, 1) << "REVEAL with any value";
    EXPECT_EQ(Info(2).weights.strength, 0);
    EXPECT_EQ(Info(2).advance, 25);
    EXPECT_EQ(Info(1).advance, -1);
    EXPECT_EQ(Info(1).reveal, 0);
    // Each first entry is the count loaded before the section.
    EXPECT_EQ(Info(0).firstEntry, 0);
    EXPECT_EQ(Info(1).firstEntry, 3);
    // Skill 1 has no section and still gets 3, the same as skill 2. Equal neighbours are how an
    // empty range shows, so a skill's entry count is the next skill's firstEntry minus its own.
    EXPECT_EQ(Info(2).firstEntry, 3);
    EXPECT_EQ(Info(3).firstEntry, 4);
    EXPECT_EQ(Info(25).firstEntry, 4);
    EXPECT_EQ(Info(54).firstEntry, 6);
    EXPECT_EQ(Info(55).firstEntry, 7);
    EXPECT_EQ(Skills->loadedEntries, 7);
    EXPECT_EQ(cSkills::Weights(25).intelligence, 20) << "the effective value reads the loaded weights";

    // The lookup takes the last entry whose base does not exceed the value: skill 0 has bases 0,
    // 300 and 600, so 299 still gives 50/20, 300 gives 30/10 and 5000 gives 10/5. Skill 2 is
    // redirected to 25 by its ADVANCE line, so its own 7/7 entry must not appear.
    struct Case {
        int skill, value, success, failure;
    } cases[] = {
        {0, 0, 50, 20},    {0, 299, 50, 20}, {0, 300, 30, 10}, {0, 5000, 10, 5},
        {2, 0, 40, 15},    {2, 700, 20, 8},  // by MAGERY's entries, never its own
        {3, 0, 40, 15},                      // nothing of its own: the next skill's first entry
        {54, 0, 500, 0},   {54, -10, 500, 0},  // below the lowest base: the first entry
        {55, 100, 0, 0},   {56, 0, 0, 0},      // past the last entry: nothing to gain
    };
    for (const Case& c : cases) {
        const AdvanceEntry e = cSkills::FindAdvanceEntry(c.skill, c.value);
        EXPECT_EQ(e.successGain, c.success) << c.skill << " at " << c.value;
        EXPECT_EQ(e.failureGain, c.failure) << c.skill << " at " << c.value;
        EXPECT_EQ(cSkills::SuccessGainFor(c.skill, c.value), c.success);
    }
}

TEST_F(SkillTablesTest, ASectionGivesAtMost49Lines) {
    // Of the 60 lines only the first 49 count, with bases 0 to 48. The marker adds one more, which
    // makes the 50 loaded entries, and the highest base found for skill 3 is 48.
    ASSERT_TRUE(Load(Section(3, Points(60)) + Section(4, "STR 9\n") + kMarker));
    EXPECT_EQ(Info(4).firstEntry, 49);
    EXPECT_EQ(Info(4).weights.strength, 9) << "the next section reads normally";
    EXPECT_EQ(Skills->loadedEntries, 50);
    EXPECT_EQ(cSkills::FindAdvanceEntry(3, 100000).base, 48);
}

TEST_F(SkillTablesTest, LinesPastTheTableAreReportedAndDropped) {
    std::string text;
    // Twenty sections of 49 lines fill 980 places, staying within the limit of 49 lines per
    // section. Section 20 then brings 21 lines for the 20 places left, so its last line and the
    // marker's line are dropped, one error each.
    for (int n = 0; n < 20; ++n) text += Section(n, Points(49, n * 100));  // 980
    text += Section(20, Points(21, 5000));                                // 1001
    text += kMarker;                                                       // 1002
    LogCapture log;
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(Skills->loadedEntries, 1000);
    EXPECT_TRUE(log.Contains('E', "qnadvance[1000]"));
    EXPECT_EQ(log.Count('E'), 2);
    // Section 20 starts at place 980 with base 5000, so the last place, 999, holds base 5019.
    EXPECT_EQ(cSkills::FindAdvanceEntry(20, 100000).base, 5019) << "the walk ends at the last loaded entry";
    // The marker's own line was among those dropped, so skill 54 gains nothing. The load still
    // succeeded, which shows that the format is recognised from the line being read and not from
    // its being stored.
    EXPECT_EQ(cSkills::FindAdvanceEntry(54, 0).successGain, 0);
}

TEST_F(SkillTablesTest, TheRetiredFormatIsRefusedAndKeepsTheLiveTables) {
    const std::string good = Section(7, "STR 15\nSKILLPOINT 0 60 30\n") + kMarker;
    const std::string retired[] = {
        Section(7, "STR 15\n"),                        // no stat section
        Section(7, "STR 15\n") + Section(54, ""),      // an empty one
    };
    for (const std::string& text : retired) {
        // A good script is loaded first so that there are live tables to keep. The refused script
        // sets STR 15 as well, so the entry count of 2 and the gain of 60 are what prove the old
        // entries survived.
        ASSERT_TRUE(Load(good));
        // Load is bypassed here because its own console capture would hide the message that this
        // test reads.
        UseScript(SLOT_SKILLSNEW, text + "EOF\n");
        ConsoleCapture console;
        LogCapture log;
        EXPECT_FALSE(cSkills::LoadSkills());
        EXPECT_TRUE(log.Contains('E', "FATAL error: skillsnew.scp in OLD skills.scp format"));
        EXPECT_NE(console.Text().find("FATAL error: skillsnew.scp in OLD skills.scp format\n"), std::string::npos);
        EXPECT_EQ(Info(7).weights.strength, 15);
        EXPECT_EQ(Skills->loadedEntries, 2);
        EXPECT_EQ(cSkills::SuccessGainFor(7, 0), 60);
    }
}

TEST_F(SkillTablesTest, TheShippedScriptTrainsEverySkillAndStat) {
    ASSERT_TRUE(Load(ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/skillsnew.scp")));
    for (int n = 0; n <= 54; ++n) {
        SCOPED_TRACE(n);
        const SkillInfo& info = Info(n);
        EXPECT_GT(cSkills::SuccessGainFor(n, 0), 0);
        // Checks that the entry belongs to the skill itself. A skill without lines would be
        // answered with a later skill's first entry and could still show a gain above 0.
        EXPECT_EQ(cSkills::FindAdvanceEntry(n, 0).skill, n);
        for (int w : {info.weights.strength, info.weights.dexterity, info.weights.intelligence}) {
            EXPECT_GE(w, 0);
            EXPECT_LE(w, 20);
        }
        // The limits on entry count and the falling gain are applied to skills 0 to 51 only. 52 to
        // 54, the stats, need just a first entry with a gain.
        if (n < 52) {
            const int entries = Info(n + 1).firstEntry - info.firstEntry;
            EXPECT_GE(entries, 4);
            EXPECT_LE(entries, 6);
            // Rising bases, falling chances.
            EXPECT_LT(cSkills::SuccessGainFor(n, 999), cSkills::SuccessGainFor(n, 0));
        }
    }
    EXPECT_EQ(Info(45).reveal, 1);
    EXPECT_EQ(Info(43).reveal, 1);
    EXPECT_EQ(Info(7).reveal, 1);
    EXPECT_EQ(Info(25).reveal, 0);
    EXPECT_EQ(Info(56).firstEntry, Skills->loadedEntries) << "FAME and KARMA have no entries";
}

// Runs without the fixture, so no Skills object exists. Keywords are still answered, while the
// calls that need the tables return an empty word, 0 or false instead of dereferencing the null
// pointer.
TEST(SkillTablesWithoutObject, AnswerNeutrally) {
    ASSERT_EQ(Skills, nullptr);
    EXPECT_STREQ(cSkills::GetSkillName(45), "MINING");
    EXPECT_STREQ(cSkills::GetMadeWord(45), "");
    EXPECT_EQ(cSkills::SuccessGainFor(45, 0), 0);
    EXPECT_FALSE(cSkills::Reveals(45));
    EXPECT_FALSE(cSkills::LoadSkills());
}

}  // namespace
