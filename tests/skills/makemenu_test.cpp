// Make menus as the client sees them: the entries the crafting state and
// the skill allow, read back from the 0x7C; script errors; and the choice,
// which goes through what the menu listed when it was sent.
#include <string>
#include <utility>
#include <vector>

#include "skills/crafting_fixture.h"
#include "skills/oretable.h"
#include "world/itemids.h"
#include "world/itemstuff.h"

namespace {

// Used for all menus here, even the smithing ones: the skill is a parameter of MakeMenu, not part
// of the menu script.
constexpr int32_t kTailoring = 34;

// One entry of a menu script.
std::string Entry(const std::string& model, const std::string& text, int needed, int skill,
                  const std::string& command, const std::string& extra = "") {
    // The order of the lines matters: the menu reader expects RESOURCE, then SKILL, then the
    // command. Text passed as extra follows the command and must bring its own line end.
    return model + " " + text + "\nRESOURCE " + std::to_string(needed) + "\nSKILL " + std::to_string(skill) + "\n" +
           command + "\n" + extra;
}

std::string Menu(int number, const std::string& title, const std::string& entries) {
    // The first line inside the braces is the title, and the entries follow it.
    return "SECTION MAKEMENU " + std::to_string(number) + "\n{\n" + title + "\n" + entries + "}\n";
}

struct MadeCall {
    int32_t slot;
    int32_t number;
    int32_t skill;
};
// These lists stand outside the fixture because the recording functions are lambdas without
// captures and cannot reach its members. SetUp empties them, or calls from an earlier test would
// be counted.
std::vector<MadeCall> made;
std::vector<MadeCall> opened;

class MakeMenuTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        made.clear();
        opened.clear();
    }
    // The crafting entries, recording instead of acting.
    static void Record() {
        // Replaces what a chosen entry leads to. A test that calls cSkills::MakeMenu itself still
        // gets the real menu; only the action behind a reply is recorded.
        menuEntries.makeItem = [](int32_t slot, int32_t n, int32_t skill) { made.push_back({slot, n, skill}); };
        menuEntries.makeMenu = [](int32_t slot, int32_t n, int32_t skill) { opened.push_back({slot, n, skill}); };
    }
    void UseCreate(const std::string& text) { WriteScript(SLOT_CREATE, "create.scp", text); }
    // Sets the counted materials directly, so these tests need no items in the pack. The skill is
    // in tenths: 250 is shown as 25.0.
    void Have(int32_t material, int32_t second, int32_t skill) {
        Make().materialCount = material;
        Make().secondMaterialCount = second;
        ch_->skill[kTailoring] = static_cast<uint16_t>(skill);
    }
    // Reading takes the packets out of the slot, so a test that also wants the texts has to call
    // Sent once itself and pick both from the result.
    std::vector<WireMenu> Menus() {
        std::vector<WireMenu> out;
        for (const SentPacket& p : OfId(Sent(slot_), 0x7C)) out.push_back(ReadMenu(p));
        return out;
    }
};

TEST_F(MakeMenuTest, ListedEntryShowsItsFiguresAndTheMenuItsNumber) {
    UseCreate(Menu(5, "Tailoring", Entry("1F03", "a shirt", 4, 250, "ADDITEM 1517")));
    Have(4, 0, 250);
    cSkills::MakeMenu(slot_, 5, kTailoring);
    const auto menus = Menus();
    ASSERT_EQ(menus.size(), 1u);
    const WireMenu& m = menus[0];
    // The menu id on the wire is 0x800 plus the script's number, and replies must carry the same
    // id.
    EXPECT_EQ(m.id, 0x805);
    EXPECT_EQ(m.title, "5: Tailoring");
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_EQ(m.entries[0].first, 0x1F03);
    EXPECT_EQ(m.entries[0].second, "a shirt - [4/25.0]");
    // The fixed part is 11 bytes: command 1, length 2, serial 4, menu id 2, title length 1 and
    // entry count 1. Each entry adds 5, for model, colour and text length, plus its text. Here
    // that is 11 + 12 + 5 + 18 = 46.
    EXPECT_EQ(m.length, 11 + m.title.size() + 5 + m.entries[0].second.size());
    EXPECT_EQ(targetok[static_cast<uint32_t>(slot_)], 1);
    EXPECT_EQ(ch_->makingSkill, kTailoring);

    Record();
    // Replies count entries from 1, as 0 means cancel.
    Dispatch(slot_, MenuReply(0x805, 1));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].number, 1517);
    EXPECT_EQ(made[0].skill, kTailoring);
    EXPECT_EQ(addmitem[static_cast<uint32_t>(slot_)], 1517);
    EXPECT_EQ(Make().needed, 4);
    EXPECT_EQ(Make().minSkill, 250);
    // Five times the minimum of 250. Without a RANK line both ranks are 10.
    EXPECT_EQ(Make().maxSkill, 1250);
    EXPECT_EQ(Make().lowestRank, 10);
    EXPECT_EQ(Make().highestRank, 10);
}

// Skill 30 would give 150 and is raised to 200, while 100 gives 500. The RANK line counts only
// while RANKSYSTEM is on; with 0 both bounds stay at 10.
TEST_F(MakeMenuTest, SkillWindowIsRaisedToAtLeast200AndRanksFollowTheRankLine) {
    struct Case {
        const char* what;
        std::string entry;
        int32_t rankSystem;
        int32_t maxSkill;
        int32_t low;
        int32_t high;
    } cases[] = {
        {"skill 0", Entry("0EED", "free", 0, 0, "ADDITEM 1"), 1, 200, 10, 10},
        {"skill 30", Entry("0EED", "cheap", 0, 30, "ADDITEM 1", "RANK 3 7\n"), 1, 200, 3, 7},
        {"ranks off", Entry("0EED", "cheap", 0, 30, "ADDITEM 1", "RANK 3 7\n"), 0, 200, 10, 10},
        {"skill 100", Entry("0EED", "dear", 0, 100, "ADDITEM 1"), 1, 500, 10, 10},
    };
    Record();
    for (const Case& c : cases) {
        srvParms.RANKSYSTEM = c.rankSystem;
        UseCreate(Menu(1, "Any", c.entry));
        Have(0, 0, 1000);
        cSkills::MakeMenu(slot_, 1, kTailoring);
        ASSERT_EQ(Menus().size(), 1u) << c.what;
        // Clears the state after the menu was sent, so the figures checked below can only come
        // from the entry that was chosen.
        Make().Reset();
        Dispatch(slot_, MenuReply(0x801, 1));
        EXPECT_EQ(Make().maxSkill, c.maxSkill) << c.what;
        EXPECT_EQ(Make().lowestRank, c.low) << c.what;
        EXPECT_EQ(Make().highestRank, c.high) << c.what;
    }
}

TEST_F(MakeMenuTest, EntriesNeedTheMaterialTheSecondMaterialAndTheSkill) {
    const std::string entries = Entry("1517", "cloth shirt", 4, 250, "ADDITEM 1");
    // The second entry needs nothing and is listed in every row. A menu is therefore sent each
    // time, and the number of entries shows whether the shirt was let in.
    UseCreate(Menu(2, "Cloth", entries + Entry("-1F03", "marked", 0, 0, "ADDITEM 2")));
    struct Case {
        const char* what;
        int32_t material;
        int32_t second;
        int32_t skill;
        bool listed;
    } cases[] = {
        {"3 of 4 cloth", 3, 0, 250, false},
        {"second material not needed (0)", 4, 0, 250, true},
        {"second material below needed", 4, 3, 250, false},
        {"second material enough", 4, 4, 250, true},
        {"skill below the minimum", 9, 0, 249, false},
    };
    for (const Case& c : cases) {
        Have(c.material, c.second, c.skill);
        cSkills::MakeMenu(slot_, 2, kTailoring);
        const auto menus = Menus();
        ASSERT_EQ(menus.size(), 1u) << c.what;
        const auto& e = menus[0].entries;
        ASSERT_EQ(e.size(), c.listed ? 2u : 1u) << c.what;
        // The model is 16 bits wide, so -0x1F03 is sent as 0x10000 - 0x1F03 = 0xE0FD.
        EXPECT_EQ(e.back().first, 0xE0FD) << "a leading '-' negates the model: " << c.what;
        EXPECT_EQ(e.back().second, "marked - [0/0.0]");
    }
}

// The two entries before the broken one are valid, yet no part of the menu is sent. The player
// gets no text either, and the warning quotes the last line that was read correctly.
TEST_F(MakeMenuTest, ScriptErrorsStopTheWholeMenuAndNameIt) {
    const std::string good = Entry("1517", "one", 1, 0, "ADDITEM 1") + Entry("1517", "two", 1, 0, "ADDITEM 2");
    struct Case {
        const char* what;
        std::string third;
        const char* warning;
    } cases[] = {
        {"no RESOURCE", "1517 three\nSKILL 0\nADDITEM 3\n", "MAKEMENU 7: Expected 'RESOURCE <num>' after 'three'!"},
        {"no SKILL", "1517 three\nRESOURCE 6\nADDITEM 3\n", "MAKEMENU 7: Expected 'SKILL <num>' after 'RESOURCE 6'!"},
        {"no command", "1517 three\nRESOURCE 1\nSKILL 90\nSYSMESSAGE hi\n",
         "MAKEMENU 7: Expected 'ADDITEM/MAKEMENU <num>' after 'SKILL 90'!"},
    };
    for (const Case& c : cases) {
        UseCreate(Menu(7, "Broken", good + c.third));
        Have(10, 0, 1000);
        lines_.clear();
        cSkills::MakeMenu(slot_, 7, kTailoring);
        const auto sent = Sent(slot_);
        EXPECT_TRUE(OfId(sent, 0x7C).empty()) << c.what;
        EXPECT_TRUE(SysTexts(sent).empty()) << c.what;
        EXPECT_TRUE(Logged('W', c.warning)) << c.what;
    }
    lines_.clear();
    // Number 8 is not in the script. Nothing is sent, not even the text for a menu in which
    // nothing can be made.
    cSkills::MakeMenu(slot_, 8, kTailoring);
    EXPECT_TRUE(Sent(slot_).empty()) << "a missing menu says nothing";
}

TEST_F(MakeMenuTest, AtMost28EntriesAndTextsCutTo127) {
    std::string entries;
    for (int i = 0; i < 30; ++i) entries += Entry("1517", "item " + std::to_string(i), 0, 0, "ADDITEM " + std::to_string(i));
    // One long entry and 30 short ones make 31, three more than fit. Because of the long one in
    // front, index 27 holds item 26.
    UseCreate(Menu(3, std::string(200, 'T'), Entry("1517", std::string(150, 'x'), 0, 0, "ADDITEM 99") + entries));
    Have(0, 0, 0);
    cSkills::MakeMenu(slot_, 3, kTailoring);
    const auto menus = Menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].entries.size(), 28u);
    EXPECT_EQ(menus[0].title.size(), 127u);
    // The figures are appended before the cut, so a text of 150 characters loses them altogether.
    EXPECT_EQ(menus[0].entries[0].second, std::string(127, 'x'));
    EXPECT_EQ(menus[0].entries[27].second, "item 26 - [0/0.0]");
    Record();
    // 28 is the last entry listed, and its command must still match its text.
    Dispatch(slot_, MenuReply(0x803, 28));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].number, 26);
}

// The material is enough, 10 for 1, and only the skill of 100 against 900 keeps the entry out. An
// empty list becomes a text instead of a menu without entries.
TEST_F(MakeMenuTest, NothingListedTellsThePlayer) {
    UseCreate(Menu(4, "Hard", Entry("1517", "hard", 1, 900, "ADDITEM 1")));
    Have(10, 0, 100);
    cSkills::MakeMenu(slot_, 4, kTailoring);
    const auto sent = Sent(slot_);
    EXPECT_TRUE(OfId(sent, 0x7C).empty());
    EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"You aren't skilled enough to make anything with what you have."});
}

TEST_F(MakeMenuTest, ChoiceMakesTheListedEntryEvenAfterStateAndFileChanged) {
    UseCreate(Menu(6, "Smithing",
                   Entry("1B72", "easy", 5, 100, "ADDITEM 11") + Entry("1B73", "hard", 5, 900, "ADDITEM 12") +
                       Entry("1B74", "easy too", 5, 100, "ADDITEM 13", "RANK 3 7\n")));
    Have(10, 0, 500);
    cSkills::MakeMenu(slot_, 6, kTailoring);
    // At skill 500 the hard entry is left out, so the second line the player sees is the third in
    // the file.
    ASSERT_EQ(Menus().at(0).entries.size(), 2u);
    // Now the player could make the hard one too, and the file says otherwise.
    Have(10, 0, 1000);
    UseCreate(Menu(6, "Smithing", Entry("1B72", "other", 0, 0, "ADDITEM 21") + Entry("1B72", "other", 0, 0, "ADDITEM 22")));
    Record();
    // The number made tells where the choice was looked up: 13 is the list as it was sent, 12
    // would be the old file with the new skill, and 22 the new file.
    Dispatch(slot_, MenuReply(0x806, 2));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].number, 13);
    // The ranks and the minimum skill also come from the stored entry, since the new file has no
    // RANK line and skill 0.
    EXPECT_EQ(Make().lowestRank, 3);
    EXPECT_EQ(Make().highestRank, 7);
    EXPECT_EQ(Make().minSkill, 100);
    // Answered once: the same reply again is stale.
    Dispatch(slot_, MenuReply(0x806, 1));
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(MakeMenuTest, RepliesForOtherMenusAndCancelsMakeNothing) {
    UseCreate(Menu(6, "Any", Entry("1B72", "easy", 0, 0, "ADDITEM 11")) +
              Menu(9, "Sub", Entry("1B72", "more", 0, 0, "MAKEMENU 6") + Entry("1B72", "away", 0, 0, "GOPLACE 4")));
    Have(0, 0, 0);
    Record();
    cSkills::MakeMenu(slot_, 6, kTailoring);
    Sent(slot_);
    // Three replies in a row: one for menu 7, which is not open, then a cancel, which closes menu
    // 6, then a valid choice that comes too late.
    Dispatch(slot_, MenuReply(0x807, 1));
    Dispatch(slot_, MenuReply(0x806, 0));
    Dispatch(slot_, MenuReply(0x806, 1));
    EXPECT_TRUE(made.empty()) << "cancelled, then nothing open";
    EXPECT_TRUE(Logged('W', "packet 0x7d from slot"));
    // A menu entry opens a further menu with the same skill; another goes places.
    cSkills::MakeMenu(slot_, 9, kTailoring);
    Sent(slot_);
    Dispatch(slot_, MenuReply(0x809, 1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].number, 6);
    EXPECT_EQ(opened[0].skill, kTailoring);
    WriteScript(SLOT_LOCATION, "location.scp", "SECTION LOCATION 4\n{\nX 321\nY 654\nZ 3\n}\n");
    // The menu is opened again because the choice before used it up.
    cSkills::MakeMenu(slot_, 9, kTailoring);
    Sent(slot_);
    Dispatch(slot_, MenuReply(0x809, 2));
    EXPECT_EQ(ch_->pos, cCoord(321, 654, 3, 0)) << "GOPLACE goes to location 4";
    EXPECT_TRUE(made.empty());
}

TEST_F(MakeMenuTest, ShippedMenusListEveryEntryAndNameItemsThatExist) {
    const std::string data = std::string(ORV_SOURCE_DIR) + "/data/";
    UseCreate(ReadFileText(data + "create.scp"));
    // All three scripts have to be in place before ores.Load() and the loop below, which create
    // items and take menu numbers from them.
    WriteScript(SLOT_ITEMS, "items.scp", ReadFileText(data + "items.scp"));
    WriteScript(SLOT_RESOURCES, "resources.scp", ReadFileText(data + "resources.scp"));
    cOreTable ores;
    ores.Load();
    ASSERT_EQ(ores.count, 4);
    std::vector<int32_t> numbers = {19, 20, 30, 40, 60, 65, 70, 80};
    // The smithing menus are taken from the ore table, so the list follows the resources script.
    for (int32_t i = 0; i < ores.count; ++i) numbers.push_back(ores.types[static_cast<uint32_t>(i)].smithMenu);
    EXPECT_EQ(ores.types[0].tinkerMenu, 80);
    Record();
    bool lockable = false;
    for (const int32_t number : numbers) {
        // Plenty of material, no second material asked for and the highest skill: no entry can be
        // left out for want of anything.
        Have(1000, 0, 1000);
        lines_.clear();
        cSkills::MakeMenu(slot_, number, kTailoring);
        const auto menus = Menus();
        ASSERT_EQ(menus.size(), 1u) << number;
        EXPECT_FALSE(Logged('W', "create.scp")) << number;
        const size_t count = menus[0].entries.size();
        EXPECT_GE(count, 3u) << number;
        EXPECT_LE(count, 6u) << number;
        // The stored record is read because the packet does not carry the command, its number or
        // the minimum skill as separate values.
        const MakeMenuRecord& record = openMenus[static_cast<uint32_t>(slot_)].make;
        for (int32_t e = 0; e < record.count; ++e) {
            const MakeMenuChoice& entry = record.entries[e];
            EXPECT_GE(entry.minSkill, 0) << number;
            EXPECT_LE(entry.minSkill, 900) << number;
            EXPECT_NE(entry.command, eMakeCommand::MakeMenu) << number << " entry " << e;
            if (entry.command != eMakeCommand::AddItem) continue;
            // Creating the item is the proof that the number after ADDITEM exists in the items
            // script. It is deleted again at the end of the round.
            cWorldItem* item = itemManager->CreateScriptItem(-1, entry.number);
            ASSERT_NE(item, nullptr) << number << " ADDITEM " << entry.number;
            // Only menus 19 and 20 count for the lockable chest.
            lockable = lockable || ((number == 19 || number == 20) && IsLockableChestId(item->GetId()));
            itemManager->DeleteItem(item);
        }
        // Nothing at all without material, and no menu leads into another:
        // each is opened from its own material only, so none is paid in
        // another's.
        Have(0, 0, 1000);
        cSkills::MakeMenu(slot_, number, kTailoring);
        EXPECT_TRUE(Menus().empty()) << number;
    }
    EXPECT_TRUE(lockable) << "carpenters can make a lockable chest";
    // The chest needs its key as well: item 339 must exist and have type 7.
    cWorldItem* key = itemManager->CreateScriptItem(-1, 339);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->type, 7);
}

}  // namespace
