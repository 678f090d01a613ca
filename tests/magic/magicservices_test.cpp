/*
 * Checks the helpers of cMagic that a cast draws on, called directly instead of through a complete
 * cast: reagents, mana, resistance, damage, poison, traps, targets, fizzling and reflection. The
 * fixture supplies a two-spell table and an online player with a pack; a test sets fields on that
 * player, calls a helper, then reads back the fields and the packets queued for the player's slot.
 * Reading with Sent also empties the queue, so where it is called decides which messages an
 * assertion sees. Chance is held still by a hooked skill check or a fixed seed.
 */
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "interact/interact_fixture.h"
#include "magic/magic.h"
#include "magic/spell_fixture.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

class MagicServicesTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        // Spell 5 costs 1 pearl and 2 drake, spell 6 one each of ash, silk and pearl; the reagent
        // counts asserted below follow from these numbers.
        table_ = std::make_unique<ScopedSpells>(
            "SPELL 5\nENABLE 1\nMANA 4\nPEARL 1\nDRAKE 2\nSPELL 6\nENABLE 1\nMANA 4\nASH 1\nSILK 1\nPEARL 1\nEOF\n");
        slot_ = Playing(100, 100, 2, &me_);
        me_->region = kNoRegion;
        me_->hp = 100;
        me_->dexterity = 20;
        pack_ = PackOf(me_);
        // Drops the packets sent during setup, so a test's first assertion sees what its own call
        // produced.
        Sent(slot_);
    }
    void TearDown() override {
        table_.reset();
        InteractTest::TearDown();
    }
    void Reagent(uint16_t id, uint16_t amount) {
        cWorldItem* r = Inside(pack_->serial, id);
        r->amount = amount;
        // Type 40 marks the stack as a reagent the spells count.
        r->type = 40;
    }
    static void SkillChecksPass(bool pass) {
        // The lambda captures nothing, so its answer has to live in static storage; a second call
        // therefore also changes the reply of the hook already installed.
        static bool answer;
        answer = pass;
        worldHooks.checkSkill = [](cCharacter*, int32_t, int16_t, int16_t) { return answer; };
    }

    std::unique_ptr<ScopedSpells> table_;
    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

TEST_F(MagicServicesTest, MissingReagentsInMessageOrder) {
    Reagent(0x0F7A, 1);  // black pearl
    // Spell 6 also needs the pearl, but that one is in the pack, so the list names just the two
    // that are short.
    EXPECT_FALSE(cMagic::CheckReagents(me_, 6));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You do not have enough reagents to cast that spell.[Sa,Ss,]"});
    EXPECT_FALSE(cMagic::CheckReagents(me_, 5));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You do not have enough reagents to cast that spell.[Mr,]"});
    Reagent(0x0F86, 2);
    EXPECT_TRUE(cMagic::CheckReagents(me_, 5));
    me_->priv2 = 0x80;
    EXPECT_TRUE(cMagic::CheckReagents(me_, 6)) << "the no-reagents bit passes";
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
}

TEST_F(MagicServicesTest, ConsumeReagentsAndMana) {
    Reagent(0x0F7A, 3);
    Reagent(0x0F86, 3);
    // Spell 5 takes 1 of the 3 pearls and 2 of the 3 drake, leaving 2 and 1.
    cMagic::ConsumeReagents(me_, 5);
    EXPECT_EQ(me_->CountItems(0x0F7A, -1, -1), 2);
    EXPECT_EQ(me_->CountItems(0x0F86, -1, -1), 1);

    me_->mana = 3;
    EXPECT_FALSE(cMagic::CheckMana(me_, 5));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You have insufficient mana to cast that spell."});
    // With 3 mana against a cost of 4, CheckMana refuses but the subtraction does not: it stops at
    // 0 and still returns true, so affordability has to be asked beforehand.
    EXPECT_TRUE(cMagic::SubtractSpellMana(me_, 5));
    EXPECT_EQ(me_->mana, 0) << "never below 0";
    EXPECT_EQ(OfId(Sent(slot_), 0xA2).size(), 1u);
    me_->mana = 3;
    // Bit 0x10 of priv2 lifts the mana cost: 3 passes for a cost of 4, and subtracting 2 leaves 3.
    me_->priv2 = 0x10;
    EXPECT_TRUE(cMagic::CheckMana(me_, 5));
    cMagic::SubtractMana(me_, 2);
    EXPECT_EQ(me_->mana, 3);
}

TEST_F(MagicServicesTest, ResistanceNeedsTheCheckAndTheCastersWeakerMind) {
    cCharacter* caster = NewChar(101, 100);
    me_->skill[kSkillMagicResist] = 500;
    SkillChecksPass(true);
    ScopedSeed seed(11);
    // Equal skills, 500 against 500, rule resistance out even though the skill check passes; at
    // 499 it becomes a matter of chance, so the second loop asks for some successes and some
    // failures.
    caster->skill[kSkillEvalInt] = 500;
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(cMagic::CheckResist(caster, me_, 3));
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
    caster->skill[kSkillEvalInt] = 499;
    int resisted = 0;
    for (int i = 0; i < 60; ++i) resisted += cMagic::CheckResist(caster, me_, 3) ? 1 : 0;
    EXPECT_GT(resisted, 0);
    EXPECT_LT(resisted, 60);
    // There is no caster's skill to compare here, so the outcome follows the hooked check.
    EXPECT_TRUE(cMagic::CheckResistNoCaster(me_, 3));
    EXPECT_EQ(SysTexts(Sent(slot_)).back(), "You feel yourself resisting magical energy!");
    SkillChecksPass(false);
    EXPECT_FALSE(cMagic::CheckResistNoCaster(me_, 3));
    EXPECT_FALSE(cMagic::CheckResistNoCaster(nullptr, 3));
}

TEST_F(MagicServicesTest, MagicDamage) {
    cCharacter* npc = NewChar(101, 100);
    npc->npc = 1;
    npc->region = kNoRegion;
    npc->hp = 50;
    // The NPC goes from 50 to 36, twice 7, while the player below loses the plain 7.
    cMagic::MagicDamage(npc, 7);
    EXPECT_EQ(npc->hp, 36) << "NPCs take twice the amount";
    cMagic::MagicDamage(me_, 7);
    EXPECT_EQ(me_->hp, 93);

    region[kNoRegion].flags = static_cast<uint8_t>(region[kNoRegion].flags & ~0x40);
    me_->priv2 = 0x02;
    Sent(slot_);
    cMagic::MagicDamage(me_, 7);
    EXPECT_EQ(me_->hp, 93) << "no magic damage in this region";
    EXPECT_EQ(me_->priv2 & 0x02, 0) << "but the frozen target is freed";
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You are no longer frozen."});
    // The bit must be back before the invulnerable case, or the region would refuse the damage and
    // the priv check would go untested.
    region[kNoRegion].flags |= 0x40;

    me_->priv = 0x04;
    cMagic::MagicDamage(me_, 7);
    EXPECT_EQ(me_->hp, 93) << "invulnerable";
}

TEST_F(MagicServicesTest, MagicPoisonLevels) {
    // Level 0 means no poison and stays 0; other levels are held within 1 to 5, so 9 becomes 5 and
    // -2 becomes 1.
    struct Case {
        int32_t level;
        int32_t poisoned;
    } cases[] = {{0, 0}, {9, 5}, {3, 3}, {-2, 1}};
    for (const auto& c : cases) {
        me_->poisoned = 0;
        cMagic::ApplyPoison(me_, c.level);
        EXPECT_EQ(me_->poisoned, c.poisoned) << c.level;
    }
}

// Strength comes from moreb2: 9 takes 100 down to 91, and a passed check halves it in whole
// numbers to 4, giving 96. The three bytes moreb1 to moreb3 are then cleared, which disarms the
// chest, while moreb4 is kept.
TEST_F(MagicServicesTest, TrapHitsForItsStrengthOrHalf) {
    for (bool resisted : {false, true}) {
        SkillChecksPass(resisted);
        me_->hp = 100;
        cWorldItem* chest = Inside(pack_->serial, 0x0E42);
        chest->type = 1;
        chest->moreb1 = 1;
        chest->moreb2 = 9;
        chest->moreb3 = 40;
        chest->moreb4 = 7;
        cMagic::TrapExplode(me_, chest);
        EXPECT_EQ(me_->hp, resisted ? 96 : 91);
        EXPECT_EQ(chest->moreb1 | chest->moreb2 | chest->moreb3, 0);
        EXPECT_EQ(chest->moreb4, 7);
    }
    // Account 0 is what makes the character privileged here; the trap stays armed.
    me_->account = 0;
    cWorldItem* chest = Inside(pack_->serial, 0x0E42);
    chest->moreb1 = 1;
    chest->moreb2 = 9;
    cMagic::TrapExplode(me_, chest);
    EXPECT_EQ(chest->moreb1, 1) << "privileged characters set off no traps";
}

// The reach fits a whole division of magery by 170: 169 gives 0, 170 gives 1, 1000 gives 5. The
// height range does not grow with skill; it runs from the target's z to 3 above it.
TEST_F(MagicServicesTest, TargetAreaGrowsWithMagery) {
    uint8_t* reply = buffer[static_cast<uint32_t>(slot_)].Data();
    // The answer is written straight into the slot's input buffer, where TargetArea reads it: x
    // and y high byte first, z as a signed byte.
    reply[11] = 0x01;
    reply[12] = 0x00;  // x 256
    reply[13] = 0x00;
    reply[14] = 0x80;  // y 128
    reply[16] = 0xFE;  // z -2
    struct Case {
        uint16_t magery;
        int32_t reach;
    } cases[] = {{169, 0}, {170, 1}, {1000, 5}};
    for (const auto& c : cases) {
        me_->skill[kSkillMageryNumber] = c.magery;
        SpellArea area{};
        ASSERT_TRUE(cMagic::TargetArea(slot_, area));
        EXPECT_EQ(area.x1, 256 - c.reach) << c.magery;
        EXPECT_EQ(area.x2, 256 + c.reach);
        EXPECT_EQ(area.y1, 128 - c.reach);
        EXPECT_EQ(area.y2, 128 + c.reach);
        EXPECT_EQ(area.z1, -2);
        EXPECT_EQ(area.z2, 1);
    }
}

TEST_F(MagicServicesTest, SpellbookTarget) {
    cWorldItem* book = Inside(pack_->serial, 0x0EFA);
    book->type = 9;
    cWorldItem* other = Inside(pack_->serial, 0x0E21);
    uint8_t* reply = buffer[static_cast<uint32_t>(slot_)].Data();
    // The target's serial sits at offset 7, high byte first. A spellbook opens, another item is
    // refused with a message, and a serial that matches no item is passed over in silence.
    WriteU32BE(static_cast<uint32_t>(book->serial), reply + 7);
    cMagic::OpenSpellbookTarget(slot_);
    auto sent = Sent(slot_);
    EXPECT_EQ(OfId(sent, 0x24).size(), 1u);
    EXPECT_TRUE(SysTexts(sent).empty());
    WriteU32BE(static_cast<uint32_t>(other->serial), reply + 7);
    cMagic::OpenSpellbookTarget(slot_);
    sent = Sent(slot_);
    EXPECT_TRUE(OfId(sent, 0x24).empty());
    EXPECT_EQ(SysTexts(sent), Texts{"That is not a spellbook."});
    WriteU32BE(0x40FFFFFF, reply + 7);
    cMagic::OpenSpellbookTarget(slot_);
    EXPECT_TRUE(Sent(slot_).empty());
}

TEST_F(MagicServicesTest, FizzleTakesBookReagentsAndShowsIt) {
    Reagent(0x0F7A, 2);
    Reagent(0x0F86, 4);
    me_->spellNumber = 5;
    // Source 0 is a cast from the book, which pays its reagents even on a fizzle; source 1 below
    // is a scroll.
    me_->spellSource = 0;
    cMagic::Fizzle(slot_);
    auto sent = Sent(slot_);
    EXPECT_EQ(me_->CountItems(0x0F7A, -1, -1), 1);
    EXPECT_EQ(me_->CountItems(0x0F86, -1, -1), 2);
    ASSERT_EQ(OfId(sent, 0x54).size(), 1u);
    EXPECT_EQ(OfId(sent, 0x54)[0].U16(2), 0x5C);
    ASSERT_EQ(OfId(sent, 0x70).size(), 1u);
    EXPECT_EQ(OfId(sent, 0x70)[0].U16(10), 0x3735);
    bool emoted = false;
    for (const auto& p : OfId(sent, 0x1C)) emoted = emoted || p.Text(44) == "The spell fizzles.";
    EXPECT_TRUE(emoted);
    me_->spellSource = 1;
    cMagic::Fizzle(slot_);
    EXPECT_EQ(me_->CountItems(0x0F7A, -1, -1), 1) << "a scroll's fizzle takes nothing";
}

// CheckReflect returns whoever the spell will strike: the target normally, the caster when bit
// 0x40 of the target's priv2 is set. The bit is cleared by that one use.
TEST_F(MagicServicesTest, ReflectionAndTheCannon) {
    cCharacter* caster = NewChar(101, 100);
    EXPECT_EQ(cMagic::CheckReflect(caster, me_), me_);
    me_->priv2 = 0x40;
    EXPECT_EQ(cMagic::CheckReflect(caster, me_), caster);
    EXPECT_EQ(me_->priv2 & 0x40, 0) << "the reflection is used up";
    EXPECT_EQ(OfId(Sent(slot_), 0x70).at(0).U16(10), 0x373A);

    SkillChecksPass(true);
    EXPECT_TRUE(cMagic::DodgeCannon(me_, 2));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You have dodged the cannon blast, and have taken less damage."});
    SkillChecksPass(false);
    EXPECT_FALSE(cMagic::DodgeCannon(me_, 2));
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
}

TEST_F(MagicServicesTest, TheWorldReachesTheFizzle) {
    // InterruptSpell belongs to the character and reaches cMagic through installed entries;
    // without this call the fizzle would not be wired up by the test.
    InstallMagicEntries();
    me_->casting = 1;
    me_->spellNumber = 6;
    me_->spellSource = 1;
    me_->InterruptSpell(slot_);
    EXPECT_EQ(OfId(Sent(slot_), 0x54).size(), 1u);
    EXPECT_EQ(me_->casting, 0);
}

}  // namespace
