// The new-character kit chosen by the three best skills.
#include <algorithm>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "script_world_fixture.h"
#include "world/newbie.h"

namespace {

class NewbieKitTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        std::string items;
        // Item 999 has no section here although DEFAULT asks for it, which produces the warning
        // checked in SkillProfiles.
        for (int n : {100, 101, 105, 107, 146, 148, 201, 300, 301})
            items += "SECTION ITEM " + std::to_string(n) + "\n{\nNAME " + std::to_string(n) + "\n}\n";
        UseScript(SLOT_ITEMS, items + "EOF\n");
        UseScript(SLOT_NEWBIE,
                  "SECTION BESTSKILL 0\n{\nPACKITEM 100\n}\n"
                  "SECTION BESTSKILL 1\n{\nPACKITEM 101\nBANKITEM 201\n}\n"
                  "SECTION BESTSKILL 5\n{\nPACKITEM 105\n}\n"
                  "SECTION BESTSKILL 7\n{\nPACKITEM 107\n}\n"
                  "SECTION BESTSKILL 46\n{\nPACKITEM 146\n}\n"
                  "SECTION BESTSKILL 48\n{\nPACKITEM 148\n}\n"
                  "SECTION DEFAULT\n{\nPACKITEM 300\nOTHER 101\nBANKITEM 301\nPACKITEM 999\n}\nEOF\n");
    }
    void TearDown() override {
        currchar[0] = 0;
        ScriptWorldTest::TearDown();
    }
    // The names of the items in a container, in the order they were made.
    static std::vector<std::string> Made(const cWorldItem* container) {
        std::vector<cWorldItem*> items = Inside(container);
        // Sorting by serial gives the order of creation, so the expected lists also fix the order
        // in which sections are used.
        std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->serial < b->serial; });
        std::vector<std::string> names;
        for (const cWorldItem* i : items) {
            EXPECT_EQ(i->priv & 0x02, 0x02) << i->name << " carries the newbie flag";
            names.push_back(i->name);
        }
        return names;
    }
    using Names = std::vector<std::string>;
};

// With skills 7, 1 and 5 at 500, 400 and 300, sections 7, 1, 5 and DEFAULT apply in turn. With
// skill 5 at 189, section 46 takes the third place, but it is not used twice when 46 is already
// one of the better two. Skill 10 has no section and adds nothing.
TEST_F(NewbieKitTest, SkillProfiles) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint16_t>> skills;
        Names pack;
        Names bank;
    } cases[] = {
        {"three skills", {{7, 500}, {1, 400}, {5, 300}}, {"107", "101", "105", "300"}, {"201", "301"}},
        {"third at 18.9", {{7, 500}, {1, 400}, {5, 189}}, {"107", "101", "146", "300"}, {"201", "301"}},
        {"all zero", {}, {"100", "148", "146", "300"}, {"301"}},
        {"a tie of 1 and 5", {{1, 500}, {5, 500}, {7, 300}}, {"101", "105", "107", "300"}, {"201", "301"}},
        {"Meditation best", {{46, 600}, {1, 400}, {5, 100}}, {"146", "101", "300"}, {"201", "301"}},
        {"Meditation second", {{7, 600}, {46, 400}, {5, 100}}, {"107", "146", "300"}, {"301"}},
        {"no kit for the best skill", {{10, 500}, {1, 400}, {5, 300}}, {"101", "105", "300"}, {"201", "301"}},
    };
    for (const Case& c : cases) {
        cCharacter* ch = CharWithPack();
        for (auto [skill, value] : c.skills) ch->baseSkill[skill] = value;
        // Pack items go to the character in currchar[0], so the slot must point at ch before the
        // call.
        currchar[0] = ch->index;
        LogCapture log;
        AddNewbieItems(0, ch);
        EXPECT_EQ(Made(ch->GetBackpack()), c.pack) << c.what;
        cWorldItem* bank = ch->FindBankBox(1);
        ASSERT_NE(bank, nullptr) << c.what;
        EXPECT_EQ(Made(bank), c.bank) << c.what;
        EXPECT_TRUE(log.Contains('W', "ITEM <999> not found in the scripts")) << c.what;
        EXPECT_EQ(openings, 0) << c.what;
    }
    // A null character must be accepted; returning at all is the check.
    AddNewbieItems(0, nullptr);
}

TEST_F(NewbieKitTest, PackItemsGoToTheSlotsCurrentCharacter) {
    cCharacter* player = CharWithPack();
    cCharacter* other = CharWithPack();
    // Skill 7 gives 107. All others are zero, so skill 0 follows with 100 and section 46 fills the
    // weak third place with 146.
    player->baseSkill[7] = 500;
    currchar[0] = other->index;
    AddNewbieItems(0, player);
    EXPECT_TRUE(Made(player->GetBackpack()).empty());
    EXPECT_EQ(Made(other->GetBackpack()), (Names{"107", "100", "146", "300"}));
    EXPECT_EQ(Made(player->FindBankBox(1)), (Names{"301"})) << "bank items follow the character";
}

TEST_F(NewbieKitTest, NextBestSkill) {
    // A skill equal in value to after comes first, then the first of the next lower value: with 7
    // at 500 and 1 and 3 at 400, 7 leads to 1, and 1 leads to 3.
    struct Case {
        std::vector<std::pair<int, uint16_t>> skills;
        int32_t after;
        bool aos;
        int32_t expected;
    } cases[] = {
        {{}, 0, false, 48},                          // the last of equal value
        {{}, 0, true, 51},
        {{{1, 500}, {5, 500}}, 1, false, 5},
        {{{1, 500}, {5, 500}}, 5, false, 1},
        {{{7, 500}, {1, 400}, {3, 400}}, 7, false, 1},  // the first of the highest below
        {{{7, 500}, {1, 400}, {3, 400}}, 1, false, 3},
        {{{7, 500}}, 7, false, 0},                   // nothing below but zeros
        {{{7, 500}, {50, 400}}, 7, false, 0},        // skill 50 counts only with AOSMODE
        {{{7, 500}, {50, 400}}, 7, true, 50},
    };
    for (const Case& c : cases) {
        cCharacter* ch = CharAt(10, 10);
        for (auto [skill, value] : c.skills) ch->baseSkill[skill] = value;
        srvParms.AOSMODE = c.aos ? 1 : 0;
        EXPECT_EQ(NextBestSkill(ch, c.after), c.expected) << c.after << " aos " << c.aos;
    }
    srvParms.AOSMODE = 0;
}

}  // namespace
