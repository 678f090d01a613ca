/*
 * Tests cMagic::SelectSpell, the step that begins a cast, for the three sources passed in
 * currenspelltype: 0 for the book, 1 for a scroll, 2 for a wand. A refusal sends one message and
 * leaves the caster not casting; an accepted spell speaks its mantra, unless it comes from a wand,
 * and records the spell, its action and its end time on the character. Mana and reagents are
 * checked at this point but paid later. The tests go through the fixture's Cast and then compare
 * packets and character fields.
 */
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "interact/interact_fixture.h"
#include "magic/magic.h"
#include "magic/spell_fixture.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

constexpr uint16_t kAsh = 0x0F8C;
constexpr uint16_t kSilk = 0x0F8D;

// A player with a pack, mana and magery, and a table of spells:
// 4 Heal (ash), 6 Night Sight (ash, silk), 9 a disabled spell,
// 12 runic, 60 a scroll spell with a high window.
class SelectSpellTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        // A failed scroll check reaches the fizzle through this hook, so the message in
        // ScrollCasts depends on it.
        worldHooks.fizzle = &cMagic::Fizzle;
        table_ = std::make_unique<ScopedSpells>(
            "SECTION SPELLTABLE\n{\n"
            "SPELL 4\nENABLE 1\nMANA 4\nACTION 10\nDELAY 5\nMANTRA In Mani\nASH 1\n"
            "SPELL 6\nENABLE 1\nMANA 4\nACTION 11\nDELAY 5\nMANTRA In Lor\nASH 1\nSILK 1\n"
            "SPELL 9\nENABLE 0\nMANA 4\nMANTRA Ex Uus\n"
            "SPELL 12\nENABLE 1\nMANA 4\nACTION 10\nMANTRA An Mani\nRUNIC 1\n"
            "SPELL 60\nENABLE 1\nMANA 4\nACTION 10\nMANTRA Kal Vas Xen Hur\nSCLO 900\nSCHI 1000\n"
            "SPELL 0\n}\nEOF\n");
        slot_ = Playing(100, 100, 2, &me_);
        me_->region = kNoRegion;
        me_->mana = 50;
        me_->dexterity = 20;
        pack_ = PackOf(me_);
        // More than a spell here needs, so the book casts pass the reagent check and a wrongly
        // taken reagent shows in the count.
        Reagent(kAsh, 5);
        Reagent(kSilk, 5);
        Sent(slot_);
    }
    void TearDown() override {
        table_.reset();
        // ScrollCasts switches this global setting off; it is put back here so that the change
        // does not outlast the test.
        srvParms.CUT_SCROLL_REQUIREMENTS = 1;
        InteractTest::TearDown();
    }
    cWorldItem* Reagent(uint16_t id, uint16_t amount) {
        cWorldItem* r = Inside(pack_->serial, id);
        r->amount = amount;
        r->type = 40;
        return r;
    }
    // SelectSpell takes no source argument but reads it from currenspelltype for the slot, so the
    // source has to be stored before the call.
    bool Cast(int32_t source, int32_t spell) {
        currenspelltype[static_cast<uint32_t>(slot_)] = source;
        return cMagic::SelectSpell(slot_, me_, spell);
    }
    // Speech that is not a system message.
    static Texts Spoken(const std::vector<SentPacket>& sent) {
        Texts out;
        for (const auto& p : sent)
            if (p.id == 0x1C && p.U32(3) != kSystemSpeakerSerial) out.push_back(p.Text(44));
        return out;
    }

    std::unique_ptr<ScopedSpells> table_;
    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

// Each row breaks one condition of a cast that would otherwise begin. The hidden flag shows the
// order: the mana check comes after the caster is revealed, the other refusals before it.
TEST_F(SelectSpellTest, RefusalsInOrderChangeNothingBeforeTheCastBegins) {
    struct Case {
        const char* what;
        void (*arrange)(cCharacter* me);
        int32_t spell;
        const char* text;
        bool unhidden;  // refused after the caster became visible
    } cases[] = {
        {"ghost", [](cCharacter* me) { me->dead = 1; }, 4, "You may not do that as a ghost.", false},
        {"jailed", [](cCharacter* me) { me->jailCell = 3; }, 4, "You are in jail and cannot cast spells", false},
        {"frozen by staff", [](cCharacter* me) { me->Freeze(); }, 4, "You cannot cast spells while frozen.", false},
        {"disabled", [](cCharacter*) {}, 9, "That spell is currently not enabled", false},
        {"forbidden here", [](cCharacter*) { region[kNoRegion].spellsAllowed[4] = 0; }, 4,
         "You can't cast that spell here", false},
        {"hands full",
         [](cCharacter* me) {
             cWorldItem* sword = Inside(me->serial, 0x0F5E);
             sword->layer = 1;
         },
         4, "You cannot cast while carrying something in your hands.", false},
        {"no mana", [](cCharacter* me) { me->mana = 3; }, 4, "You have insufficient mana to cast that spell.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a fresh caster in the same table.
        cCharacter* me = nullptr;
        slot_ = Playing(100, 100, 2, &me);
        // The members are pointed at the new player because Cast and Reagent work through them;
        // pack_ in particular must be set before Reagent is called.
        me_ = me;
        me->region = kNoRegion;
        me->mana = 50;
        pack_ = PackOf(me);
        Reagent(kAsh, 5);
        me->hidden = 1;
        Sent(slot_);
        c.arrange(me);
        // Read after arrange, since the row without mana changes it to 3 itself.
        const int32_t mana = me->mana;
        EXPECT_FALSE(Cast(0, c.spell));
        const auto sent = Sent(slot_);
        // Comparing the whole list shows that a refusal ends the checks with a single message.
        EXPECT_EQ(SysTexts(sent), Texts{c.text});
        EXPECT_TRUE(Spoken(sent).empty());
        EXPECT_EQ(me->hidden, c.unhidden ? 0 : 1);
        EXPECT_EQ(me->casting, 0);
        EXPECT_EQ(me->mana, mana);
        EXPECT_EQ(pack_->CountItems(kAsh, -1, -1), 5);
        // The region table is shared by the rows; left forbidden, it would turn away the following
        // two with the wrong text.
        region[kNoRegion].spellsAllowed[4] = 1;
    }
}

TEST_F(SelectSpellTest, MissingReagentsAreListedWithoutBlanks) {
    // A second player with an empty pack is used because the fixture's own carries ash and silk.
    cCharacter* poor = nullptr;
    const int32_t slot = Playing(100, 100, 2, &poor);
    poor->region = kNoRegion;
    poor->mana = 50;
    PackOf(poor);
    Sent(slot);
    currenspelltype[static_cast<uint32_t>(slot)] = 0;
    EXPECT_FALSE(cMagic::SelectSpell(slot, poor, 6));
    EXPECT_EQ(SysTexts(Sent(slot)), Texts{"You do not have enough reagents to cast that spell.[Sa,Ss,]"});
    EXPECT_EQ(poor->casting, 0);
}

TEST_F(SelectSpellTest, BookCastRecordsTheCastAndFreezesTheCaster) {
    servertime = 7000;
    // A false result does not mean refusal: the book cast has begun, as casting and spellNumber
    // show below.
    EXPECT_FALSE(Cast(0, 4)) << "only a scroll cast answers true";
    const auto sent = Sent(slot_);
    EXPECT_TRUE(SysTexts(sent).empty());
    EXPECT_EQ(Spoken(sent), Texts{"In Mani"});
    EXPECT_EQ(me_->casting, 1);
    EXPECT_EQ(me_->spellNumber, 4);
    // ACTION 10 in the table is read as hexadecimal, hence 16.
    EXPECT_EQ(me_->castingAction, 16);
    EXPECT_EQ(me_->castingAnimCounter, 75);
    // DELAY 5 adds 500 to the clock: 7000 becomes 7500.
    EXPECT_EQ(me_->castingEndTime, 7500u);
    EXPECT_NE(me_->priv2 & 0x02, 0);
    EXPECT_EQ(me_->mana, 50) << "mana and reagents are paid when the spell goes off";
    EXPECT_EQ(pack_->CountItems(kAsh, -1, -1), 5);
}

TEST_F(SelectSpellTest, GameMastersRestrictedElsewherePayAsPlayers) {
    me_->priv = 0x01;
    // A game master bound to region 7 but standing elsewhere counts as a player: jail stops the
    // cast, and once out of it the delay and the freeze apply. With gmRegion 0 none of the three
    // does.
    me_->gmRegion = 7;
    me_->jailCell = 2;
    EXPECT_FALSE(Cast(0, 4));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You are in jail and cannot cast spells"});
    me_->jailCell = 0;
    servertime = 7000;
    Cast(0, 4);
    EXPECT_EQ(me_->castingEndTime, 7500u);
    EXPECT_NE(me_->priv2 & 0x02, 0);

    me_->ClearSpell();
    me_->gmRegion = 0;
    me_->jailCell = 2;
    Cast(0, 4);
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty()) << "an unrestricted GM casts in jail";
    EXPECT_EQ(me_->castingEndTime, 0u);
    EXPECT_EQ(me_->priv2 & 0x02, 0);
}

TEST_F(SelectSpellTest, WandCastChecksNothingAndSaysNothing) {
    // A full hand and no mana would each stop a book cast. From a wand the spell starts anyway,
    // without mantra, delay or freeze.
    cWorldItem* sword = Inside(me_->serial, 0x0F5E);
    sword->layer = 1;
    me_->mana = 0;
    EXPECT_FALSE(Cast(2, 6));
    const auto sent = Sent(slot_);
    EXPECT_TRUE(SysTexts(sent).empty());
    EXPECT_TRUE(Spoken(sent).empty());
    EXPECT_EQ(me_->casting, 1);
    EXPECT_EQ(me_->spellNumber, 6);
    EXPECT_EQ(me_->castingEndTime, 0u);
    EXPECT_EQ(me_->priv2 & 0x02, 0);
}

TEST_F(SelectSpellTest, ScrollCasts) {
    // Spell 60 demands a magery of 900 to 1000, yet with the requirements cut the scroll goes
    // through without delay.
    EXPECT_TRUE(Cast(1, 60)) << "scroll requirements are cut by default";
    EXPECT_EQ(me_->castingEndTime, 0u);
    EXPECT_EQ(Spoken(Sent(slot_)), Texts{"Kal Vas Xen Hur"});
    me_->ClearSpell();

    srvParms.CUT_SCROLL_REQUIREMENTS = 0;
    me_->skill[kSkillMageryNumber] = 100;
    // The hook both verifies that SCLO and SCHI arrive as the bounds of the check and fails it,
    // which leads to the fizzle and clears the cast.
    worldHooks.checkSkill = [](cCharacter*, int32_t skill, int16_t low, int16_t high) {
        EXPECT_EQ(skill, kSkillMageryNumber);
        EXPECT_EQ(low, 900);
        EXPECT_EQ(high, 1000);
        return false;
    };
    EXPECT_FALSE(Cast(1, 60));
    const auto sent = Sent(slot_);
    bool fizzled = false;
    for (const auto& p : sent)
        if (p.id == 0x1C && p.Text(44) == "The spell fizzles.") fizzled = true;
    EXPECT_TRUE(fizzled);
    EXPECT_EQ(me_->casting, 0);
    EXPECT_EQ(me_->spellNumber, 0);
    EXPECT_EQ(pack_->CountItems(kAsh, -1, -1), 5) << "a scroll's fizzle takes no reagents";
}

// A mantra is spoken in capitals when the spell is runic or the caster's magery reaches 1000; 999
// is not enough. The capitals must be made on a copy, since the table's text serves later casts
// too.
TEST_F(SelectSpellTest, CapitalMantrasLeaveTheTableAlone) {
    Cast(0, 12);
    EXPECT_EQ(Spoken(Sent(slot_)), Texts{"AN MANI"});
    EXPECT_STREQ(spells[12].mantra, "An Mani");
    me_->ClearSpell();
    me_->skill[kSkillMageryNumber] = 1000;
    Cast(0, 4);
    EXPECT_EQ(Spoken(Sent(slot_)), Texts{"IN MANI"});
    me_->ClearSpell();
    me_->skill[kSkillMageryNumber] = 999;
    Cast(0, 4);
    EXPECT_EQ(Spoken(Sent(slot_)), Texts{"In Mani"});
    EXPECT_STREQ(spells[4].mantra, "In Mani");
}

// Numbers outside the table and a missing character are turned down before the player hears or
// loses anything; for 70 the log is checked as well.
TEST_F(SelectSpellTest, SpellsWithoutAHandleAreRejected) {
    LogCapture log;
    EXPECT_FALSE(Cast(0, 0));
    EXPECT_FALSE(Cast(0, 70));
    EXPECT_FALSE(Cast(0, -1));
    EXPECT_FALSE(cMagic::SelectSpell(slot_, nullptr, 4));
    EXPECT_TRUE(log.Contains('E', "invalid Spell#70"));
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
    EXPECT_EQ(me_->casting, 0);
}

}  // namespace

namespace {

TEST_F(SelectSpellTest, TheShippedTableCastsFromAScroll) {
    // Destroys the old table before the new one is built. A plain assignment would build first and
    // destroy afterwards, so the old table's cleanup would run over the new one.
    table_.reset();
    table_ = std::make_unique<ScopedSpells>(ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/spells.scp"));
    me_->skill[kSkillMageryNumber] = 300;
    EXPECT_TRUE(Cast(1, 1));
    EXPECT_EQ(Spoken(Sent(slot_)), Texts{"Uus Jux"});
    EXPECT_EQ(me_->spellNumber, 1);
    EXPECT_EQ(me_->castingAction, 16);
    me_->ClearSpell();
    EXPECT_FALSE(Cast(0, 4)) << "Heal needs garlic, ginseng and silk";
    // The pack holds ash and silk, so of Heal's reagents just garlic and ginseng are listed.
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You do not have enough reagents to cast that spell.[Ga,Gi,]"});
}

}  // namespace
