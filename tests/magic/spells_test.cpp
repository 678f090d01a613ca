/*
 * Runs small scripts and the shipped one through LoadSpells and checks the global tables it fills.
 * The records lie in spells, and the handles in spp point into them. A SPELL line selects the
 * record that the following keys write to, and record 0 takes what belongs to no valid spell. The
 * tables outlive a test, so the fixture frees the handles first and then zeroes the records they
 * point to.
 */
#include <cstring>
#include <string>

#include "core/scripts.h"
#include "magic/spell_fixture.h"
#include "magic/spells.h"
#include "server/orvalde.h"
#include "support/support.h"

namespace {

class SpellTableTest : public TempDirTest {
protected:
    void TearDown() override {
        FreeSpellHandles();
        memset(spells.Data(), 0, sizeof(SpellInfo) * kSpellSlots);
        ResetScriptManager();
        TempDirTest::TearDown();
    }
    // Returns nothing because ASSERT_TRUE leaves the function with a plain return. A script that
    // cannot be written therefore ends the helper before anything is loaded.
    static void Load(const std::string& text) {
        ASSERT_TRUE(WriteFileText("spells.scp", text));
        ConsoleCapture quiet;
        EXPECT_TRUE(LoadSpells());
    }
};

// The value needs no prefix, and a space inside it counts as a zero digit: "1 2" is 1*256 + 0*16 +
// 2 = 258.
TEST_F(SpellTableTest, ActionIsReadAsHexadecimal) {
    struct Case {
        const char* value;
        int32_t action;
    } cases[] = {{"1A", 26}, {"-10", -16}, {"1 2", 258}, {"10", 16}};
    for (const auto& c : cases) {
        Load(std::string("SPELL 5\nACTION ") + c.value + "\nEOF\n");
        EXPECT_EQ(spells[5].action, c.action) << c.value;
    }
}

// ACTION 11 is hexadecimal and gives 17, while DELAY 10 stays 10. RUNIC keeps its low 8 bits, so
// 257, or 0x101, becomes 1.
TEST_F(SpellTableTest, EveryKeyFillsItsField) {
    Load("SPELL 7\nENABLE 1\nCIRCLE 2\nMANA 6\nLOSKILL 10\nHISKILL 500\nSCLO 5\nSCHI 300\n"
         "MANTRA Flam Sanct\nACTION 11\nDELAY 10\nGINSING 1\nMOSS 2\nDRAKE 3\nPEARL 4\nSILK 5\nASH 6\n"
         "SHADE 7\nGARLIC 8\nTARG Whom?\nREFLECT 1\nRUNIC 257\nEOF\n");
    const SpellInfo& s = spells[7];
    EXPECT_EQ(s.enabled, 1);
    EXPECT_EQ(s.circle, 2);
    EXPECT_EQ(s.mana, 6);
    EXPECT_EQ(s.loskill, 10);
    EXPECT_EQ(s.hiskill, 500);
    EXPECT_EQ(s.sclo, 5);
    EXPECT_EQ(s.schi, 300);
    EXPECT_STREQ(s.mantra, "Flam Sanct");
    EXPECT_EQ(s.action, 17);
    EXPECT_EQ(s.delay, 10);
    EXPECT_EQ(s.ginseng, 1);
    EXPECT_EQ(s.moss, 2);
    EXPECT_EQ(s.drake, 3);
    EXPECT_EQ(s.pearl, 4);
    EXPECT_EQ(s.silk, 5);
    EXPECT_EQ(s.ash, 6);
    EXPECT_EQ(s.shade, 7);
    EXPECT_EQ(s.garlic, 8);
    EXPECT_STREQ(s.strToSay, "Whom?");
    EXPECT_EQ(s.reflect, 1);
    EXPECT_EQ(s.runic, 1) << "low 8 bits";
}

// A SECTION line selects no record, so the keys of the first section go to record 0. SPELL 4
// inside the table moves to record 4 and SPELL 0 moves back. The last section then replaces mana
// 99 with 77 in record 0, while circle 7 stays from the first.
TEST_F(SpellTableTest, ClassBasedSectionsOnlyReachRecordZero) {
    Load("SECTION SPELL 4\n{\nNAME Heal\nMANA 99\nENABLE 0\nCIRCLE 7\n}\n"
         "SECTION SPELLTABLE\n{\nSPELL 4\nENABLE 1\nMANA 4\nCIRCLE 1\nSPELL 0\n}\n"
         "SECTION SPELL 5\n{\nMANA 77\n}\nEOF\n");
    EXPECT_EQ(spells[4].mana, 4);
    EXPECT_EQ(spells[4].enabled, 1);
    EXPECT_EQ(spells[4].circle, 1);
    EXPECT_EQ(spells[0].mana, 77);
    EXPECT_EQ(spells[0].circle, 7);
    for (uint32_t n = 1; n < kSpellSlots; ++n) {
        if (n == 4) continue;
        EXPECT_EQ(spells[n].mana, 0) << n;
    }
}

TEST_F(SpellTableTest, ReloadReadsAFreshTableAndRebuildsTheHandles) {
    Load("SPELL 18\nREFLECT 1\nMANA 9\nEOF\n");
    ASSERT_NE(spp[18], nullptr);
    EXPECT_EQ(spells[18].reflect, 1);
    Load("SPELL 18\nMANA 9\nEOF\n");
    EXPECT_EQ(spells[18].reflect, 0) << "a key the file no longer names reads as at a first start";
    EXPECT_EQ(spells[18].mana, 9);
    EXPECT_EQ(spp[0], nullptr) << "spell 0 can never be cast";
    // The remaining slots have a handle even when the script does not name them, and its info
    // points at the record with the same number.
    for (uint32_t n = 1; n < kSpellSlots; ++n) {
        ASSERT_NE(spp[n], nullptr) << n;
        EXPECT_EQ(spp[n]->number, static_cast<int32_t>(n));
        EXPECT_EQ(spp[n]->info, &spells[n]);
    }
}

TEST_F(SpellTableTest, MissingFileKeepsTheTable) {
    Load("SPELL 3\nMANA 6\nEOF\n");
    ASSERT_EQ(remove("spells.scp"), 0);
    // Once startup is marked complete, a missing file is treated as a failed reload: a warning is
    // logged, the old table and handles stay, and LoadSpells still returns true.
    MarkScriptStartupComplete();
    LogCapture log;
    ConsoleCapture quiet;
    EXPECT_TRUE(LoadSpells());
    EXPECT_TRUE(log.Contains('W', "file spells.scp not found..."));
    EXPECT_EQ(spells[3].mana, 6);
    EXPECT_NE(spp[3], nullptr);
    EXPECT_EQ(keepRunning.load(), 1) << "a reload never stops the server";
}

// The mantra keeps 27 of its 40 characters and the prompt 99 of its 120, with one warning for each
// cut.
TEST_F(SpellTableTest, OverlongTextsAreCutAndReported) {
    const std::string mantra(40, 'a');
    const std::string prompt(120, 'b');
    LogCapture log;
    Load("SPELL 9\nMANTRA " + mantra + "\nTARG " + prompt + "\nEOF\n");
    EXPECT_EQ(std::string(spells[9].mantra), mantra.substr(0, 27));
    EXPECT_EQ(std::string(spells[9].strToSay), prompt.substr(0, 99));
    EXPECT_EQ(log.Count('W'), 2);
}

// The bad number is logged and its keys land in record 0. The next valid SPELL line selects its
// own record again.
TEST_F(SpellTableTest, OutOfRangeSpellFillsRecordZero) {
    LogCapture log;
    Load("SPELL 70\nMANA 8\nSPELL 2\nMANA 4\nEOF\n");
    EXPECT_TRUE(log.Contains('E', "spells[70]"));
    EXPECT_EQ(spells[0].mana, 8);
    EXPECT_EQ(spells[2].mana, 4);
}

TEST_F(SpellTableTest, TheShippedTableLoads) {
    ASSERT_TRUE(WriteFileText("spells.scp", ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/spells.scp")));
    LogCapture log;
    ConsoleCapture quiet;
    LoadSpells();
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
    // One cost for each circle of eight spells. Spell 8 has index 7/8 = 0 and costs 4, spell 9 has
    // index 1 and costs 6, and spell 64 has index 7 and costs 50.
    const int32_t mana[8] = {4, 6, 9, 11, 14, 20, 40, 50};
    for (int32_t n = 1; n <= 64; ++n) {
        const SpellInfo& s = spells[static_cast<uint32_t>(n)];
        EXPECT_EQ(s.enabled, 1) << n;
        EXPECT_EQ(s.circle, (n - 1) / 8 + 1) << n;
        EXPECT_EQ(s.mana, mana[(n - 1) / 8]) << n;
        EXPECT_NE(s.mantra[0], 0) << n;
        EXPECT_GT(s.schi, 0) << n;
    }
    EXPECT_EQ(spells[66].enabled, 1);
    EXPECT_EQ(spells[0].enabled, 0) << "the table ends with SPELL 0 and nothing after";
    EXPECT_EQ(spells[18].reflect, 1);
    EXPECT_EQ(spells[4].reflect, 0);
}

}  // namespace
