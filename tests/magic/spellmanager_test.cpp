// The class-based spell script: the grammar of its sections, the spells
// made for each number, the lookup, and the shipped spells.scp read by both
// spell loaders.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "magic/spellclasses.h"
#include "magic/spellmanager.h"
#include "magic/spellmanager_fixture.h"
#include "magic/spells.h"
#include "magic/spell_fixture.h"
#include "support/support.h"
#include "world/items.h"

namespace {

// Tests for the script-driven manager. Load writes the script and builds a new manager from it.
// TearDown destroys that manager first and then clears the global SpellManager, so no pointer to a
// dead manager reaches the next test.
class SpellManagerTest : public TempDirTest {
protected:
    void TearDown() override {
        manager_.reset();
        SpellManager = nullptr;
        TempDirTest::TearDown();
    }
    // Loads the text as spells.scp; the load's own answer.
    bool Load(const std::string& text) {
        // A test may load more than once. The new manager is constructed before the assignment
        // destroys the previous one, so the two exist together for a moment.
        EXPECT_TRUE(WriteFileText("spells.scp", text));
        manager_ = std::make_unique<cSpellManager>();
        return manager_->LoadSpells();
    }
    // Valid only after Load, because manager_ is null until then.
    cSpell* Find(int32_t number) const { return manager_->FindSpell(number); }

    std::unique_ptr<cSpellManager> manager_;
};

// An empty script is a successful load. The two lookups then differ: FindSpell goes by spell
// number, warns about an unknown one and stays silent for 0, while SpellAt goes by position in the
// list and logs an index error.
TEST_F(SpellManagerTest, AnEmptyScriptLoadsNoSpells) {
    LogCapture logs;
    ASSERT_TRUE(Load("EOF\n"));
    EXPECT_EQ(manager_->GetSpellCount(), 0);
    EXPECT_EQ(Find(5), nullptr);
    EXPECT_TRUE(logs.Contains('W', "Spell number 5 not found in scripts - please check spells_new.scp"));
    // Without the clear, the warning about 5 would still be counted for the lookup of 0.
    logs.Clear();
    EXPECT_EQ(Find(0), nullptr);
    EXPECT_EQ(logs.Count('W'), 0);
    EXPECT_EQ(manager_->SpellAt(0), nullptr);
    EXPECT_TRUE(logs.Contains('E', "index out of range error: vSpells[0]"));
}

// Three sections cover a short line, a full set of keys and a class spell with only an action.
// Number prefixes choose the base, so MANA 0x10 010 7 reads as 16, 8 and 7.
TEST_F(SpellManagerTest, KeysFillTheSpell) {
    ASSERT_TRUE(Load("SECTION SPELL 5\n{\nMANA 4\n}\n"
                     "SECTION SPELL 24\n{\nMANA 0x10 010 7\nTITHING 1 2 3\nDELAY 20 15\nLOSKILL -5 0 300\n"
                     "HISKILL 900 1000 1200\nMANTRA Kal Vas Xen An Flam Corp Por Ylem\n"
                     "TARGMSG Where?\nREFLECTABLE\nDISABLED 0\nRUNIC\nUNKNOWN 5\nmana 9 9 9\n}\n"
                     "SECTION SPELL 201\n{\nACTION 11\n}\nEOF\n"));
    ASSERT_EQ(manager_->GetSpellCount(), 3);
    const cSpell* five = Find(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->mana[0], 4);
    // A key that is present sets all three of its values: MANA 4 gives 4, 0, 0. A key that is
    // absent leaves the defaults alone.
    EXPECT_EQ(five->mana[1], 0);
    EXPECT_EQ(five->mana[2], 0);
    EXPECT_EQ(five->delay[1], 10);  // untouched: the default
    EXPECT_EQ(five->GetTargetMask(), 1);

    const cSpell* wall = Find(24);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->GetTargetMask(), 7);
    // Key names are case sensitive: the later line "mana 9 9 9" does not replace these values, and
    // UNKNOWN is passed over without harm.
    EXPECT_EQ(wall->mana[0], 16);
    EXPECT_EQ(wall->mana[1], 8);
    EXPECT_EQ(wall->mana[2], 7);
    EXPECT_EQ(wall->tithing[2], 3);
    EXPECT_EQ(wall->delay[0], 20);
    EXPECT_EQ(wall->delay[1], 15);
    EXPECT_EQ(wall->delay[2], 0);  // a missing word reads as 0
    EXPECT_EQ(wall->loSkill[0], -5);
    EXPECT_EQ(wall->hiSkill[2], 1200);
    // The script gives eight words and the mantra keeps the first six.
    EXPECT_STREQ(wall->mantra, "Kal Vas Xen An Flam Corp");
    EXPECT_STREQ(wall->targetPrompt, "Where?");
    EXPECT_EQ(wall->reflectable, 1);
    // DISABLED and RUNIC work by being present, so even DISABLED 0 disables the spell.
    EXPECT_EQ(wall->disabled, 1);
    EXPECT_EQ(wall->runic, 1);
    // This section has no ACTION line, so the default of 10 stays.
    EXPECT_EQ(wall->action, 10);

    const cSpell* cleanse = Find(201);
    ASSERT_NE(cleanse, nullptr);
    // ACTION is read as hexadecimal without a prefix, unlike the numbers of MANA or DELAY.
    EXPECT_EQ(cleanse->action, 0x11);
    EXPECT_EQ(manager_->SpellAt(2), cleanse);
}

// A spell keeps the low 8 bits of its section number: 300 becomes 44, 256 becomes 0, and a spell 0
// is not kept. Five sections therefore leave three spells, in script order: 300, 80 and 44.
TEST_F(SpellManagerTest, SectionNumbersAndTheSpellsMadeForThem) {
    ASSERT_TRUE(Load("SECTION SPELL 300\n{\nMANA 1\n}\nSECTION SPELL 256\n{\nMANA 2\n}\n"
                     "SECTION SPELL 80\n{\nMANA 3\n}\nSECTION SPELL 0\n{\nMANA 4\n}\n"
                     "SECTION SPELL 44\n{\nMANA 5\n}\nEOF\n"));
    ASSERT_EQ(manager_->GetSpellCount(), 3);
    // 300 is a plain spell numbered 44, found before the section of 44.
    const cSpell* wrapped = Find(44);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->mana[0], 1);
    // The class is chosen by the number as written, before it is cut. 300 has no class, so the
    // spell now numbered 44 is a plain cSpell with an empty target mask.
    EXPECT_EQ(dynamic_cast<const cClassSpell*>(wrapped), nullptr);
    EXPECT_EQ(wrapped->GetTargetMask(), 0);
    const cSpell* plain = Find(80);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->mana[0], 3);
    EXPECT_EQ(dynamic_cast<const cClassSpell*>(plain), nullptr);
    // The real section of 44 is hidden from FindSpell by the first match, so it is fetched by its
    // position in the list.
    const auto* invisibility = dynamic_cast<const cClassSpell*>(manager_->SpellAt(2));
    ASSERT_NE(invisibility, nullptr);
    EXPECT_STREQ(invisibility->Info().name, "cInvisibilitySpell");
    EXPECT_EQ(invisibility->mana[0], 5);
}

// The table has rows for spells 1 and 2, yet the count stays at 1: only the class-based section
// makes a spell, and the rows cause no error.
TEST_F(SpellManagerTest, TheOlderTableInItsOwnSectionIsReadAndDropped) {
    LogCapture logs;
    ASSERT_TRUE(Load("SECTION SPELL 1\n{\nMANA 4 4 0\n}\n" + SpellTable({"1 Uus Jux,MOSS", "2 In Mani Ylem"}) +
                     "\n"));
    EXPECT_EQ(manager_->GetSpellCount(), 1);
    EXPECT_EQ(logs.Count('E'), 0);
    EXPECT_EQ(Find(1)->mana[0], 4);
}

// One line of the older format between sections fails the whole load. The section before it is
// complete, so a count of 0 shows that spells already read are dropped too.
TEST_F(SpellManagerTest, ALineOfTheOlderFormatOutsideASectionFails) {
    for (const char* line : {"SPELLS", "SPELL 1", "SPELLTABLE"}) {
        SCOPED_TRACE(line);
        LogCapture logs;
        EXPECT_FALSE(Load(std::string("SECTION SPELL 1\n{\n}\n") + line + "\nSECTION SPELL 2\n{\n}\nEOF\n"));
        EXPECT_EQ(manager_->GetSpellCount(), 0);
        EXPECT_TRUE(logs.Contains(
            'E', "CAUTION: spells_new.scp seems to be in old spells format. Magic stuff might not work correctly!"));
    }
    // Other lines between sections are passed over.
    EXPECT_TRUE(Load("SECTION SPELLBOOK\n{\n}\nMANA 3\nSECTION SPELL 2\n{\n}\nEOF\n"));
    EXPECT_EQ(manager_->GetSpellCount(), 1);
}

// A character that is no hex digit counts as a zero digit in its place: 1g2 is 1*256 + 0*16 + 2 =
// 258. Longer values keep their low 16 bits as a signed number: 123456789ABCDEF ends in CDEF,
// 52719, which is -12817. A minus sign applies to the whole value, so -123456789 gives -0x6789 =
// -26505.
TEST_F(SpellManagerTest, ActionsAreReadDigitByDigit) {
    struct Case {
        const char* value;
        int16_t action;
    } cases[] = {{"1A", 26}, {"-a", -10}, {"xyz", 0}, {"10", 16}, {"1g2", 258}, {"", 0},
                 // Longer than 32 bits: the low 16 bits, without an overflow.
                 {"123456789ABCDEF", -12817}, {"FFFFFFFF12", -238}, {"7FFFFFFF1", -15},
                 {"-80000000", 0}, {"-123456789", -26505}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(Load(std::string("SECTION SPELL 5\n{\nACTION ") + c.value + "\n}\nEOF\n"));
        EXPECT_EQ(Find(5)->action, c.action);
    }
}

// reagentIds and reagentAmounts run in parallel, so one index names one REAG line. The amount
// follows its prefix, while the id is hexadecimal with or without 0x. An amount of 200 is held at
// 127, the most an int8_t can store, and a warning is logged.
TEST_F(SpellManagerTest, ReagentsKeepTheirOrder) {
    LogCapture logs;
    ASSERT_TRUE(Load("SECTION SPELL 5\n{\nREAG 3 F7A\nREAG 0x2 0x0F7B\nREAG 200 F88\n}\nEOF\n"));
    const cSpell* spell = Find(5);
    ASSERT_EQ(spell->reagentIds.size(), 3u);
    EXPECT_EQ(spell->reagentAmounts[0], 3);
    EXPECT_EQ(spell->reagentIds[0], 0x0F7A);
    EXPECT_EQ(spell->reagentAmounts[1], 2);
    EXPECT_EQ(spell->reagentIds[1], 0x0F7B);
    EXPECT_EQ(spell->reagentAmounts[2], 127);
    EXPECT_EQ(spell->reagentIds[2], 0x0F88);
    EXPECT_TRUE(logs.Contains('W', "REAG amount 200"));
}

// Both sections are stored. The second can be reached only by position, since FindSpell stops at
// the first match.
TEST_F(SpellManagerTest, DuplicatesAreKeptAndTheFirstIsFound) {
    ASSERT_TRUE(Load("SECTION SPELL 7\n{\nMANA 1\n}\nSECTION SPELL 7\n{\nMANA 2\n}\nEOF\n"));
    EXPECT_EQ(manager_->GetSpellCount(), 2);
    EXPECT_EQ(Find(7)->mana[0], 1);
    EXPECT_EQ(manager_->SpellAt(1)->mana[0], 2);
}

// The first script has 66666 filler lines before its section and the load ends without reaching
// it, still reporting success.
TEST_F(SpellManagerTest, TheLoadEndsAtItsLineBound) {
    std::string filler;
    for (int i = 0; i < 66666; ++i) filler += "X\n";
    ASSERT_TRUE(Load(filler + "SECTION SPELL 5\n{\n}\nEOF\n"));
    EXPECT_EQ(manager_->GetSpellCount(), 0);
    // A filler line is two bytes, so cutting 20 bytes removes ten lines. That leaves room for the
    // four lines that follow.
    filler.resize(filler.size() - 20);
    ASSERT_TRUE(Load(filler + "SECTION SPELL 5\n{\n}\nEOF\n"));
    EXPECT_EQ(manager_->GetSpellCount(), 1);
}

// The count is the number of bits set in both words of the book: 1 + 1 = 2, then 32 + 1 = 33. A
// null book counts as 0.
TEST_F(SpellManagerTest, BookCountsAndFieldDirections) {
    cWorldItem book;
    book.Init(false);
    book.SetMore(1);
    book.SetMoreB(1);
    EXPECT_EQ(cSpellManager::CountBookSpells(&book), 2);
    book.SetMore(0xFFFFFFFF);
    book.type = 35;  // the kind plays no part
    EXPECT_EQ(cSpellManager::CountBookSpells(&book), 33);
    EXPECT_EQ(cSpellManager::CountBookSpells(nullptr), 0);
    const cCoord caster(100, 100, 0, 0);
    // The field runs along Y when the target is at least as far away in x as in y. A tie, 3 and 3
    // for (97, 103), counts as along Y, while 1 against 3 does not.
    EXPECT_TRUE(cSpellManager::FieldAlongY(caster, cCoord(105, 100, 0, 0)));
    EXPECT_FALSE(cSpellManager::FieldAlongY(caster, cCoord(100, 105, 0, 0)));
    EXPECT_TRUE(cSpellManager::FieldAlongY(caster, cCoord(97, 103, 0, 0)));
    EXPECT_FALSE(cSpellManager::FieldAlongY(caster, cCoord(99, 103, 0, 0)));
}

TEST_F(SpellManagerTest, TheShippedScriptThroughBothLoaders) {
    std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/data/spells.scp", "spells.scp");
    // Capturing starts before the first loader runs, so the error count at the end covers both.
    LogCapture logs;
    {
        ConsoleCapture quiet;
        LoadSpells();
    }
    for (uint32_t n = 1; n <= 64; ++n) EXPECT_EQ(spells[n].enabled, 1) << n;
    manager_ = std::make_unique<cSpellManager>();
    ASSERT_TRUE(manager_->LoadSpells());
    EXPECT_EQ(manager_->GetSpellCount(), 90);
    for (int32_t n = 1; n <= 210; ++n) {
        // Numbers without a spell class are gaps between the families and need no section.
        if (SpellClassOf(n) == nullptr) continue;
        SCOPED_TRACE(n);
        const cSpell* spell = Find(n);
        ASSERT_NE(spell, nullptr);
        EXPECT_NE(dynamic_cast<const cClassSpell*>(spell), nullptr);
        EXPECT_NE(spell->mantra[0], 0);
        EXPECT_EQ(spell->mana[0], spell->mana[1]);
        if (n <= 64) {
            // Magery as the older table has it.
            const SpellInfo& older = spells[static_cast<uint32_t>(n)];
            EXPECT_EQ(spell->mana[0], older.mana);
            EXPECT_EQ(spell->delay[0], older.delay);
            EXPECT_EQ(spell->action, older.action);
            EXPECT_STREQ(spell->mantra, older.mantra);
            EXPECT_STREQ(spell->targetPrompt, older.strToSay);
            // The older record has one counter for each reagent and the newer one a list, so only
            // the totals are compared.
            const int32_t reagents = older.ash + older.drake + older.garlic + older.ginseng + older.moss +
                                     older.pearl + older.shade + older.silk;
            int32_t listed = 0;
            for (int8_t amount : spell->reagentAmounts) listed += amount;
            EXPECT_EQ(listed, reagents);
        } else if (n < 200) {
            // Class spells from 65 to 199 must cost reagents. Those from 200 up are paid for with
            // tithing points instead.
            EXPECT_FALSE(spell->reagentIds.empty());
        } else {
            EXPECT_GT(spell->tithing[0], 0);
            EXPECT_TRUE(spell->reagentIds.empty());
        }
    }
    EXPECT_EQ(logs.Count('E'), 0);
    // This fixture does not reset the older loader's globals, so the test does. The handles point
    // into the table and are freed before it is zeroed.
    FreeSpellHandles();
    memset(spells.Data(), 0, sizeof(SpellInfo) * kSpellSlots);
}

}  // namespace
