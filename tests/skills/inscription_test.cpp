// Inscription on socket pairs: the cursor 160 answered as the client would,
// the "InscribeMenu" menu and its choices, scrolls made by the item maker,
// engravings with their charges and runebooks from recall runes.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/gm_fixture.h"
#include "interact/itemlistmenus.h"
#include "magic/spell_fixture.h"
#include "magic/spellmanager_fixture.h"
#include "net/prompts.h"
#include "skills/skills.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

// Every row of OlderTable asks for one pearl, so the pile of ten that SetUp puts in the pack
// stands at nine after one paid spell. The tests read that difference as proof that the cost was
// taken.
constexpr uint16_t kPearl = 0x0F7A;
constexpr uint16_t kBlank = 0x0E34;
constexpr uint16_t kRune = 0x1F14;
constexpr uint16_t kRecallScroll = 0x1F4C;
constexpr uint16_t kGateScroll = 0x1F60;

// One recorded call of the checkSkill hook. spellType is a copy of currenspelltype for the playing
// slot at the moment of the call; the code under test may change that global around its checks, so
// reading it afterwards would show nothing.
struct Check {
    int32_t skill, low, high, spellType;
};

// The two circles of the shipped menu, and the fourth for its window.
const char* const kMenus =
    "InscribeMenu = {\n \"Inscription\";\n 0x1F2D, \"First circle\", FirstCircle;\n"
    " 0x1F34, \"Second circle\", SecondCircle;\n 0x1F34, \"Fourth circle\", FourthCircle;\n}\n"
    "FirstCircle = {\n \"First circle\";\n 0x1F2E, \"Clumsy\", 810;\n 0x1F32, \"Magic Arrow\", 814;\n}\n"
    "SecondCircle = {\n \"Second circle\";\n 0x1F38, \"Harm\", 823;\n}\n"
    "FourthCircle = {\n \"Fourth circle\";\n 0x1F40, \"Archcure\", 840;\n}\n";

// Builds the spell table text that ScopedSpells loads. It has to cover the same spell numbers that
// SetUp gives to ScopedSpellManager, so a spell added to one list belongs in the other as well.
// Each row costs 5 mana and one pearl, which is where the expected 45 mana and nine pearls come
// from.
std::string OlderTable() {
    std::string text = "SECTION SPELLTABLE\n{\n";
    for (int n : {1, 5, 7, 12, 25})
        text += "SPELL " + std::to_string(n) +
                "\nENABLE 1\nCIRCLE 1\nMANA 5\nLOSKILL 0\nHISKILL 0\nACTION 10\nDELAY 0\nMANTRA Uus\nTARG x\nPEARL 1\n";
    return text + "SPELL 0\n}\nEOF\n";
}

// Drives inscription for one scribe in two steps. Target answers cursor 160 on an item, which
// either refuses it, makes a runebook or sends a menu; Choose then hands over the spell number as
// the menu callback would. Skill checks go through the hook set in SetUp, so a test scripts them
// in checks_ and reads them back from calls_.
class InscriptionTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        // Kept before a test can touch the settings; WhatCanBeInscribed turns ENGRAVING off, and
        // TearDown puts this copy back so that later tests start with it unchanged.
        savedParms_ = srvParms;
        Skills = new cSkills();
        cSkills::InitMadeWords();
        InstallCraftingEntries();
        InstallInscription();
        checks_.clear();
        calls_.clear();
        // The hook captures nothing, so all it reads or writes is static or global. An empty queue
        // means the check passes: tests that don't care about skill leave checks_ alone, and
        // {true, false} passes the first check, fails the second and passes whatever follows.
        worldHooks.checkSkill = [](cCharacter*, int32_t skill, int16_t low, int16_t high) {
            calls_.push_back({skill, low, high, currenspelltype[static_cast<uint32_t>(slotNow_)]});
            if (checks_.empty()) return true;
            const bool pass = checks_.front();
            checks_.pop_front();
            return pass;
        };
        manager_ = std::make_unique<ScopedSpellManager>(SpellSections({1, 5, 7, 12, 25}));
        table_ = std::make_unique<ScopedSpells>(OlderTable());
        ASSERT_TRUE(WriteFileText("inscribe.gmp", kMenus));
        // The third value of a menu row, such as 814, reaches InscribeChoice through this
        // callback. Choose calls the same function directly, so both routes end in the same code.
        ASSERT_EQ(im_load("inscribe.gmp", [](const char*, int32_t slot, int32_t n) { cSkills::InscribeChoice(slot, n); }),
                  0);
        // The section numbers 810 and 840 match the menu values of Clumsy and Archcure, and MORE
        // holds the spell number, 1 and 25. The numbering has ten values for each circle of eight
        // spells: 823 is circle 2, position 4, thus spell 12. Section 90000 is the runebook,
        // recognised in the tests by its graphic 0x22C5.
        ASSERT_TRUE(WriteFileText("items.scp",
                                  "SECTION ITEM 810\n{\nID 1F2E\nTYPE 39\nMORE 1\n}\n"
                                  "SECTION ITEM 840\n{\nID 1F40\nTYPE 39\nMORE 25\n}\n"
                                  "SECTION ITEM 90000\n{\nID 22C5\nNAME a runebook\nTYPE 70\n}\nEOF\n"));
        {
            ConsoleCapture quiet;
            // The slot holds a raw pointer, so the script loaded before is deleted before its
            // place is taken. The new one reads the items.scp written just above.
            delete scriptSlots[SLOT_ITEMS];
            scriptSlots[SLOT_ITEMS] = new cScript("items.scp", 0);
        }
        slot_ = Playing(100, 100, 2, &me_);
        // The hook can't reach the member slot_, so the number is repeated in a static that it can
        // read.
        slotNow_ = slot_;
        snprintf(me_->name, sizeof me_->name, "%s", "Scribe");
        me_->mana = 50;
        me_->skill[23] = 1000;
        pack_ = PackOf(me_);
        cWorldItem* book = Inside(pack_->serial, 0x0EFA);
        book->type = 9;
        // All bits of both words are set, so the book lacks none of the spells a test may choose
        // and a refusal has to come from some other rule.
        book->SetMore(0xFFFFFFFFu);
        book->SetMoreB(0xFFFFFFFFu);
        Inside(pack_->serial, kPearl, 10);
        // Takes away what was sent while the character entered play, so that the first Output of a
        // test holds only the results of its own actions.
        Sent(slot_);
    }
    // Undoes SetUp before the base fixture goes: the spell table is dropped before the manager
    // made ahead of it, and the hook is cleared so that no later test runs into this fixture's
    // queue.
    void TearDown() override {
        im_clear();
        table_.reset();
        manager_.reset();
        worldHooks.checkSkill = nullptr;
        delete Skills;
        Skills = nullptr;
        srvParms = savedParms_;
        ResetScriptManager();
        GmTest::TearDown();
    }

    // The position is set first and the container last, so the item is complete when it is
    // attached. A failed SetContSerial is reported but does not end the test, because EXPECT_TRUE
    // carries on and the item is returned regardless.
    static cWorldItem* Inside(int32_t container, uint16_t id, uint16_t amount = 1) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        item->pos = cCoord(50, 50, 0, 0);
        EXPECT_TRUE(item->SetContSerial(container));
        return item;
    }
    static cWorldItem* PackOf(cCharacter* c) {
        cWorldItem* pack = itemManager->NewItem(true);
        pack->SetId(0x0E75);
        pack->layer = 21;
        pack->type = 1;
        EXPECT_TRUE(pack->SetContSerial(c->serial));
        return pack;
    }
    // A blade that counts as a weapon through its hiDamage of 9; the attack of 5 alone would not
    // make it one. The 10 hit points are what FailedChecksMarTheItem sees reduced.
    cWorldItem* Sword(int32_t container) {
        cWorldItem* sword = Inside(container, 0x13B9);
        sword->att = 5;
        sword->hiDamage = 9;
        sword->hp = 10;
        sword->type = 0;
        return sword;
    }
    // Adds up amounts, not objects: a single stack of five blank scrolls counts five, and four
    // after one is used.
    int32_t Count(uint16_t id) const { return me_->CountItems(id, -1, -1); }
    // The cursor 160 answered on the item.
    SlotOutput Target(const cWorldItem* item) {
        TargetCursor(slot_, 160, "What do you wish to place a spell on?");
        // Removes the packet that opened the cursor, so the returned output shows only what the
        // answer caused.
        Sent(slot_);
        Answer(slot_, static_cast<uint32_t>(item->serial), 50, 50);
        return Output(slot_);
    }
    // Skips the menu reply packet and so works even if no menu was sent. The refusal tests rely on
    // that to show that a choice without an accepted item changes nothing.
    SlotOutput Choose(int32_t value) {
        cSkills::InscribeChoice(slot_, value);
        return Output(slot_);
    }
    // System messages only: the spoken words of the spell are left out.
    SlotOutput Output(int32_t slot) {
        // Hides the base version and rebuilds the messages from its packets. In speech packet 0x1C
        // the speaker's serial starts at byte 3 and the text at byte 44; only lines from the
        // system speaker are kept.
        SlotOutput out = GmTest::Output(slot);
        out.messages.clear();
        for (const SentPacket& p : out.packets)
            if (p.id == 0x1C && p.U32(3) == kSystemSpeakerSerial) out.messages.push_back(p.Text(44));
        return out;
    }
    // The item targeted, then the spell chosen.
    SlotOutput Inscribe(const cWorldItem* item, int32_t value) {
        Target(item);
        return Choose(value);
    }

    // Builds the 13 byte answer to a menu, with high bytes first. Choices count from 1: for choice
    // 3, byte 7 is 0 and byte 8 is 3, which picks the third row.
    static Bytes MenuReply(uint16_t id, uint16_t choice) {
        Bytes b(13, 0);
        b[0] = 0x7D;
        b[5] = static_cast<uint8_t>(id >> 8);
        b[6] = static_cast<uint8_t>(id);
        b[7] = static_cast<uint8_t>(choice >> 8);
        b[8] = static_cast<uint8_t>(choice);
        return b;
    }
    // The menu id sits at byte 7 of packet 0x7C, after the id, the length and a serial. A result
    // of 0 stands for no menu sent, and the refusal tests compare against it.
    static uint16_t MenuId(const SlotOutput& out) {
        for (const SentPacket& p : out.packets)
            if (p.id == 0x7C) return p.U16(7);
        return 0;
    }

    // Outcomes are used up from the front, one for each check. This and calls_ are static because
    // the hook has no object to work on, which is why SetUp must empty them for every test.
    static inline std::deque<bool> checks_;
    static inline std::vector<Check> calls_;
    static inline int32_t slotNow_ = 0;
    cSrvParms savedParms_;
    std::unique_ptr<ScopedSpellManager> manager_;
    std::unique_ptr<ScopedSpells> table_;
    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

// Takes the whole route through real packets. Row 3 of the top menu opens the fourth circle, and
// its row 1 carries 840, the item section whose graphic 0x1F40 is then counted. One blank scroll,
// one pearl and 5 mana pay for it.
TEST_F(InscriptionTest, AFourthCircleScrollThroughTheMenus) {
    cWorldItem* blanks = Inside(pack_->serial, kBlank, 5);
    const SlotOutput top = Target(blanks);
    ASSERT_NE(MenuId(top), 0) << "the inscription menu";
    Dispatch(slot_, MenuReply(MenuId(top), 3));
    const SlotOutput circle = Output(slot_);
    ASSERT_NE(MenuId(circle), 0) << "the fourth circle";
    calls_.clear();
    Dispatch(slot_, MenuReply(MenuId(circle), 1));
    // back() on an empty vector is undefined, so the test must stop here if no check was made.
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.back().skill, 23);
    EXPECT_EQ(calls_.back().low, 300);
    EXPECT_EQ(calls_.back().high, 600);
    EXPECT_EQ(Count(0x1F40), 1) << "scroll item 840";
    EXPECT_EQ(Count(kBlank), 4);
    EXPECT_EQ(Count(kPearl), 9);
    EXPECT_EQ(me_->mana, 45);
}

// What an earlier craft left in the crafting state (a second material, a
// colour) is not paid by the scroll.
TEST_F(InscriptionTest, AScrollPaysWithBlankScrollsAlone) {
    cWorldItem* blanks = Inside(pack_->serial, kBlank, 5);
    cWorldItem* feathers = Inside(pack_->serial, 0x1BD1, 50);
    ItemMakeState& make = itemmake[static_cast<uint32_t>(slot_)];
    // Exactly as many feathers are demanded as lie in the pack, so a scroll that still honoured
    // the leftover material could be paid and would empty the pile.
    make.secondMaterialId = 0x1BD1;
    make.secondMaterialCount = 50;
    make.materialColour = 0x0481;
    Inscribe(blanks, 810);
    EXPECT_EQ(Count(0x1F2E), 1) << "scroll item 810";
    EXPECT_EQ(Count(kBlank), 4);
    EXPECT_EQ(feathers->amount, 50);
}

// Value 816 is in no menu but matches spell 7, which the tables do hold, so the choice gets as far
// as paying. The pearl and the mana are gone although every engraving field of the sword keeps its
// old value.
TEST_F(InscriptionTest, ASpellThatCannotBeEngravedSpendsItsCostAndLeavesTheItem) {
    cWorldItem* sword = Sword(pack_->serial);
    const std::string name2 = sword->name2;
    const SlotOutput out = Inscribe(sword, 816);
    EXPECT_EQ(out.messages, Texts{"Sorry this spell is not implemented!"});
    EXPECT_EQ(Count(kPearl), 9);
    EXPECT_EQ(me_->mana, 45);
    EXPECT_EQ(sword->type, 0);
    EXPECT_EQ(sword->morez, 0);
    EXPECT_EQ(sword->offSpell, 0);
    EXPECT_EQ(sword->name2, name2);
}

// Charges are kept in morez, and repeating the same spell adds one. The item's former type 3 moves
// to type2 while type becomes 15; morex 1 and morey 5 are the circle and the place of Magic Arrow
// in it. A different spell is refused and leaves the charges at 2.
TEST_F(InscriptionTest, MagicArrowTwiceThenHarm) {
    cWorldItem* sword = Sword(pack_->serial);
    sword->type = 3;
    EXPECT_EQ(Inscribe(sword, 814).messages, (Texts{"Item successfully Engraved", "Item successfully Engraved"}));
    EXPECT_EQ(Inscribe(sword, 814).messages,
              (Texts{"You added one more charge to the Item", "Item successfully Engraved"}));
    EXPECT_EQ(sword->morez, 2);
    EXPECT_EQ(sword->offSpell, 3);
    EXPECT_EQ(sword->type, 15);
    EXPECT_EQ(sword->type2, 3);
    EXPECT_EQ(sword->morex, 1);
    EXPECT_EQ(sword->morey, 5);
    EXPECT_STREQ(sword->name2, "of Magic Arrow with");
    EXPECT_EQ(Inscribe(sword, 823).messages, Texts{"This item already has a spell!"});
    EXPECT_EQ(sword->morez, 2);
    EXPECT_EQ(sword->offSpell, 3);
}

// Three checks are made and each failure costs one hit point: one failure takes 10 to 9, three
// take it to 7. With only 2 points left, three failures leave 1, so the damage stops short of
// destroying the item.
TEST_F(InscriptionTest, FailedChecksMarTheItem) {
    struct Case {
        std::deque<bool> checks;
        int32_t hpBefore, hpAfter;
        const char* said;
    } cases[] = {
        {{true, true, false}, 10, 9, "Your hand cramps and you scratch the item"},
        {{true, false, false}, 10, 8, "Your hand slips and you dent the item"},
        {{false, false, false}, 10, 7, "Your hand jerks and you punch a hole in the item"},
        {{false, false, false}, 2, 1, "Your hand jerks and you punch a hole in the item"},
    };
    for (const Case& c : cases) {
        cWorldItem* sword = Sword(pack_->serial);
        sword->hp = c.hpBefore;
        Target(sword);
        // Queued after Target, so that the outcomes belong to the checks made for the chosen
        // spell.
        checks_ = c.checks;
        EXPECT_EQ(Choose(814).messages, Texts{c.said}) << c.said;
        EXPECT_EQ(sword->hp, c.hpAfter) << c.said;
        EXPECT_EQ(sword->morez, 0) << c.said;
        itemManager->DeleteItem(sword);
    }
}

// The values fit one charge for each 100 points of skill plus the quality, with a ceiling of ten:
// 700 and 1 give 8, while 1000 and 2 give 10 and not 12. The low end differs from plain division,
// as 501 and -1 give 5.
TEST_F(InscriptionTest, RunebookCharges) {
    struct Case {
        int32_t skill, quality, charges;
    } cases[] = {{1000, 2, 10}, {1000, -1, 9}, {501, -1, 5}, {700, 1, 8}, {900, 0, 9}};
    for (const Case& c : cases) EXPECT_EQ(cSkills::RunebookCharges(c.skill, c.quality), c.charges) << c.skill;
}

// Targeting a rune makes the book at once, without a menu. Eight of the nine blanks are used along
// with both travel scrolls and the rune. The quality is drawn at random, so any of the four result
// messages is accepted.
TEST_F(InscriptionTest, ARunebookFromARecallRune) {
    ScopedSeed seed(7);
    cWorldItem* rune = Inside(pack_->serial, kRune);
    Inside(pack_->serial, kBlank, 9);
    Inside(pack_->serial, kRecallScroll);
    Inside(pack_->serial, kGateScroll);
    const SlotOutput out = Target(rune);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_TRUE(out.messages[0] == "You make a runebook." || out.messages[0] == "Your hand slips a little." ||
                out.messages[0] == "You make a good runebook." || out.messages[0] == "You make an exceptional runebook!")
        << out.messages[0];
    EXPECT_EQ(Count(0x22C5), 1);
    EXPECT_EQ(Count(kBlank), 1);
    EXPECT_EQ(Count(kRecallScroll), 0);
    EXPECT_EQ(Count(kGateScroll), 0);
    EXPECT_NE(rune->deleted, 0);
    for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
        const cWorldItem* book = itemManager->GetItem(i);
        // The manager's list can hold empty places and items already marked as deleted, so both
        // are passed over before the graphic is compared.
        if (book == nullptr || book->deleted != 0 || book->GetId() != 0x22C5) continue;
        // At skill 1000 the lowest quality shown, -1, still yields 9 charges.
        EXPECT_GE(book->morez, 9);
        EXPECT_EQ(book->morey, book->morez);
    }
}

// Each row falls short in one respect only, so the message names the single missing thing. A
// refusal must come before anything is used: the rune and all blanks are still there.
TEST_F(InscriptionTest, WhatARuneNeeds) {
    struct Case {
        uint16_t blanks, recall, gate, skill;
        const char* refusal;
    } cases[] = {
        {7, 1, 1, 1000, "You need at least 8 blank scrolls."},
        {8, 0, 1, 1000, "You need at least 1 recall scroll."},
        {8, 1, 0, 1000, "You need at least 1 gate travel scroll."},
        {8, 1, 1, 500, "You are not skilled enough!"},
    };
    for (const Case& c : cases) {
        // A new pack for every row, so that scrolls left by the row before can't make up for the
        // missing ones.
        cWorldItem* pack = PackOf(me_);
        itemManager->DeleteItem(pack_);
        pack_ = pack;
        cWorldItem* rune = Inside(pack_->serial, kRune);
        if (c.blanks > 0) Inside(pack_->serial, kBlank, c.blanks);
        if (c.recall > 0) Inside(pack_->serial, kRecallScroll);
        if (c.gate > 0) Inside(pack_->serial, kGateScroll);
        me_->skill[23] = c.skill;
        EXPECT_EQ(Target(rune).messages, Texts{c.refusal}) << c.refusal;
        EXPECT_EQ(rune->deleted, 0) << c.refusal;
        EXPECT_EQ(Count(kBlank), c.blanks) << c.refusal;
    }
}

// A stack is refused for engraving but accepted when it consists of blank scrolls. With ENGRAVING
// at 0 even a single dagger is turned away; its amount is set to 1 first, as otherwise the refusal
// of piles could answer instead.
TEST_F(InscriptionTest, WhatCanBeInscribed) {
    cWorldItem* daggers = Sword(pack_->serial);
    daggers->amount = 5;
    cWorldItem* blanks = Inside(pack_->serial, kBlank, 5);
    cWorldItem* cup = Inside(pack_->serial, 0x0995);
    SlotOutput out = Target(daggers);
    EXPECT_EQ(out.messages, Texts{"You can't engrave piles of items!"});
    EXPECT_EQ(MenuId(out), 0);
    out = Target(blanks);
    EXPECT_TRUE(out.messages.empty());
    EXPECT_NE(MenuId(out), 0);
    EXPECT_EQ(Target(cup).messages, Texts{"You could not possibly engrave on that!"});
    srvParms.ENGRAVING = 0;
    daggers->amount = 1;
    EXPECT_EQ(Target(daggers).messages, Texts{"You could not possibly engrave on that!"});
}

// Every item the server spawns carries a default attack of 5; only a
// damage range makes a weapon and a defence makes armour. A worn backpack
// or a spellbook retyped as an engraving would lose its contents.
TEST_F(InscriptionTest, OnlyWeaponsAndArmourAreEngraved) {
    const struct Case {
        const char* what;
        uint16_t id;
        int32_t type;
        int32_t hiDamage;
        int32_t def;
        bool engraved;
    } cases[] = {
        {"a sword", 0x13B9, 0, 9, 0, true},
        {"a chain tunic", 0x13BF, 0, 0, 8, true},
        {"the worn backpack", 0, 1, 0, 0, false},
        {"a bag", 0x0E76, 1, 0, 0, false},
        {"a spellbook", 0x0EFA, 9, 0, 0, false},
        {"a spellbook with a defence", 0x0EFA, 9, 0, 3, false},
        {"a reagent", 0x0F86, 0, 0, 0, false},
        {"food", 0x09D0, 14, 0, 0, false},
    };
    for (const Case& c : cases) {
        // An id of 0 stands for the scribe's own worn pack, which is changed in place instead of
        // being created.
        cWorldItem* item = c.id == 0 ? pack_ : Inside(pack_->serial, c.id);
        item->att = 5;
        item->type = c.type;
        item->hiDamage = c.hiDamage;
        item->def = c.def;
        item->hp = 10;
        const SlotOutput target = Target(item);
        if (c.engraved) {
            EXPECT_TRUE(target.messages.empty()) << c.what;
            EXPECT_NE(MenuId(target), 0) << c.what;
        } else {
            EXPECT_EQ(target.messages, Texts{"You could not possibly engrave on that!"}) << c.what;
            EXPECT_EQ(MenuId(target), 0) << c.what;
        }
        // Mana and pearls are filled up for each row, so a choice without effect can't be blamed
        // on a missing cost.
        me_->mana = 50;
        Inside(pack_->serial, kPearl, 10);
        // Also called for refused items, to show that the refusal leaves nothing behind that a
        // later choice could engrave.
        Choose(814);
        EXPECT_EQ(item->type, c.engraved ? 15 : c.type) << c.what;
        EXPECT_EQ(item->morez, c.engraved ? 1 : 0) << c.what;
    }
    EXPECT_EQ(pack_->layer, 21);
    EXPECT_EQ(pack_->type, 1) << "the backpack's contents stay reachable";
}

// Ownership is tested at both steps: when the item is targeted, and again when the spell is
// chosen.
TEST_F(InscriptionTest, AnotherPlayersSwordIsNeverEngraved) {
    cCharacter* other = NewChar(101, 100);
    Online(other);
    cWorldItem* otherPack = PackOf(other);
    cWorldItem* theirs = Sword(otherPack->serial);
    EXPECT_EQ(Target(theirs).messages, Texts{"That must be in your backpack."});
    EXPECT_EQ(Choose(814).messages, Texts{}) << "no menu was sent for it";
    EXPECT_EQ(theirs->morez, 0);

    // The menu was sent for the scribe's own sword; a later reply points at
    // the other one, and the own sword changes hands before the choice.
    cWorldItem* mine = Sword(pack_->serial);
    Target(mine);
    // Cursor 40 is answered on the other player's sword after the menu went out. The choice must
    // still go to the item remembered for the menu, not to whatever the slot targeted last.
    TargetCursor(slot_, 40, "What do you wish to appraise and identify?");
    Sent(slot_);
    Answer(slot_, static_cast<uint32_t>(theirs->serial), 50, 50);
    Sent(slot_);
    Choose(814);
    EXPECT_EQ(theirs->morez, 0);
    EXPECT_EQ(mine->morez, 1) << "the item the menu was sent for";
    Target(mine);
    // The sword leaves the scribe's pack between menu and choice. The choice then ends without a
    // message and the charge count stays at 1.
    ASSERT_TRUE(mine->SetContSerial(otherPack->serial));
    EXPECT_TRUE(Choose(814).messages.empty());
    EXPECT_EQ(mine->morez, 1);
}

// InscribeCheck returns how many of its three checks pass: true, false, true gives 2. The spell
// type is 0 while they run and back at 1 afterwards, so a cast still waiting for its target keeps
// its source.
TEST_F(InscriptionTest, TheChecksKeepAPendingCastsSource) {
    currenspelltype[static_cast<uint32_t>(slot_)] = 1;
    calls_.clear();
    checks_ = {true, false, true};
    EXPECT_EQ(cSkills::InscribeCheck(slot_, me_, 11, 401), 2);
    ASSERT_EQ(calls_.size(), 3u);
    const int32_t skills[] = {23, 25, 37};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls_[i].skill, skills[i]);
        EXPECT_EQ(calls_[i].low, 11);
        EXPECT_EQ(calls_[i].high, 401);
        EXPECT_EQ(calls_[i].spellType, 0) << "magery trains during the checks";
    }
    EXPECT_EQ(currenspelltype[static_cast<uint32_t>(slot_)], 1);
    // The array is global and outlives the test, so the slot is handed back at 0.
    currenspelltype[static_cast<uint32_t>(slot_)] = 0;
}

// A cursor closed without a target comes back with serial 0 and both coordinates at 0xFFFF. It
// ends in an error line in the log, and the player is told nothing.
TEST_F(InscriptionTest, ACancelledCursorIsLogged) {
    LogCapture log;
    TargetCursor(slot_, 160, "What do you wish to place a spell on?");
    Sent(slot_);
    Dispatch(slot_, Reply(160, 0, 0xFFFF, 0xFFFF, -1, 0));
    EXPECT_TRUE(log.Contains('E', "Inscribing click on invalid object?"));
    EXPECT_TRUE(Output(slot_).messages.empty());
}

}  // namespace
