/*
 * Calls single spell effects through cMagic directly, without the casting sequence, and checks the
 * hit points, mana, flags and packets they leave behind. The fixture gives the caster a connection
 * and fixed attributes, and Victim() puts an NPC or an online player one tile east of it. Skill
 * checks go to a hook that returns one static flag, so a test sets the flag before the effect
 * runs. Bare Sent() calls drop packets already queued, which leaves the next read with what the
 * effect itself sent.
 */
#include <memory>
#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/globalstate.h"
#include "interact/interact_fixture.h"
#include "magic/magic.h"
#include "magic/spell_fixture.h"
#include "support/support.h"

namespace {

const char* const kResisting = "You feel yourself resisting magical energy!";

// A player caster watched on its own connection, and victims beside it.
class DirectEffectsTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        table_ = std::make_unique<ScopedSpells>(
            "SECTION SPELLTABLE\n{\nSPELL 10\nENABLE 1\nMANA 10\nLOSKILL 0\nHISKILL 500\n"
            "SPELL 11\nENABLE 1\nMANA 5\nLOSKILL 0\nHISKILL 500\nSPELL 0\n}\nEOF\n");
        slot_ = Playing(100, 100, 2, &caster_);
        Fit(caster_);
        accountManager = &accounts_;
        caster_->MarkOnline();
        // The flag is static because the hook is a lambda without captures. A static outlives each
        // fixture object, so it is put back to false here before every test.
        skillsPass_ = false;
        worldHooks.checkSkill = [](cCharacter*, int32_t, int16_t, int16_t) { return skillsPass_; };
        Sent(slot_);
    }
    void TearDown() override {
        // The global points at a member of this fixture, so it must be cleared before the fixture
        // is destroyed.
        accountManager = nullptr;
        table_.reset();
        InteractTest::TearDown();
    }
    // Starting every value at 100 lets the tests read a loss as 100 - hp and the mana spent as 100
    // - mana.
    static void Fit(cCharacter* c) {
        c->region = kNoRegion;
        c->strength = c->dexterity = c->intelligence = 100;
        c->hp = c->mana = c->stamina = 100;
    }
    // A player victim gets an account of its own, entered in acctno under its slot as well, and
    // victimSlot_ then names the newest player victim. An NPC leaves victimSlot_ as it was, so
    // that field means nothing after Victim(true).
    cCharacter* Victim(bool npc) {
        cCharacter* v = nullptr;
        if (npc) {
            v = NewChar(101, 100);
            v->npc = 1;
            v->account = -1;
        } else {
            const int32_t slot = Playing(101, 100, 2, &v);
            v->account = 200 + slot;
            acctno[static_cast<uint32_t>(slot)] = v->account;
            v->MarkOnline();
            victimSlot_ = slot;
        }
        Fit(v);
        return v;
    }

    static inline bool skillsPass_ = false;
    std::unique_ptr<ScopedSpells> table_;
    cAccounts accounts_;
    int32_t slot_ = -1;
    int32_t victimSlot_ = -1;
    cCharacter* caster_ = nullptr;
};

TEST_F(DirectEffectsTest, AReflectedFireballBurnsItsCaster) {
    caster_->skill[25] = 1000;  // (0 / 3 + 1000) / (0 / 30 + 139) = 7
    cCharacter* target = Victim(true);
    target->priv2 = 0x40;
    cMagic::FireballEffect(caster_, target, true);
    EXPECT_EQ(target->hp, 100);
    EXPECT_EQ(target->priv2 & 0x40, 0) << "the reflection is used up";
    // On top of the base damage of 7 comes a spread of 1 to 4, hence 8 to 11.
    EXPECT_GE(100 - caster_->hp, 8);
    EXPECT_LE(100 - caster_->hp, 11);
    EXPECT_EQ(caster_->mana, 91);
    bool moving = false;
    // Byte 1 is the effect type, 0 for a moving one; the source serial starts at byte 2 and the
    // target serial at byte 6.
    for (const auto& p : OfId(Sent(slot_), 0x70))
        if (p.U8(1) == 0 && p.U32(2) == static_cast<uint32_t>(caster_->serial) &&
            p.U32(6) == static_cast<uint32_t>(caster_->serial))
            moving = true;
    EXPECT_TRUE(moving) << "the fireball flies from the caster to itself";
}

TEST_F(DirectEffectsTest, MagicArrowByResistanceAndTarget) {
    // A fixed seed makes the mix of resisted and full hits repeatable, so the check that both
    // turned up cannot fail by chance.
    ScopedSeed seed(1);
    skillsPass_ = true;  // the victim's resistance check may succeed
    caster_->skill[16] = 0;
    for (bool npc : {false, true}) {
        bool seen[2] = {false, false};
        for (int k = 0; k < 40; ++k) {
            cCharacter* v = Victim(npc);
            v->skill[26] = 500;
            if (!npc) Sent(victimSlot_);
            cMagic::MagicArrowEffect(caster_, v, false);
            bool resisted = !npc ? false : true;
            if (!npc) {
                const auto texts = SysTexts(Sent(victimSlot_));
                resisted = std::find(texts.begin(), texts.end(), kResisting) != texts.end();
            } else {
                // An NPC has no connection to read the message from, so its hit points decide: a
                // full hit costs 3 * 2 = 6 and leaves 94. Any other value counts as resisted and
                // must then pass the exact check below, which wants a loss of 4.
                resisted = v->hp != 94;
            }
            const int expected = (resisted ? 2 : 3) * (npc ? 2 : 1);
            EXPECT_EQ(100 - v->hp, expected) << npc << " " << resisted;
            seen[resisted ? 1 : 0] = true;
            charManager->DeleteChar(v);
        }
        EXPECT_TRUE(seen[0] && seen[1]) << npc;
    }
    EXPECT_EQ(caster_->mana, 100) << "cast without mana use";
}

TEST_F(DirectEffectsTest, AResistedParalyzeShowsNothing) {
    ScopedSeed seed(2);
    skillsPass_ = true;
    bool resisted = false;
    // Stops at the first resisted cast. Casts that land on the way must show an effect, which
    // proves that the empty packet lists checked afterwards mean something.
    for (int k = 0; k < 40 && !resisted; ++k) {
        cCharacter* v = Victim(false);
        v->skill[26] = 500;
        Sent(victimSlot_);
        cMagic::ParalyzeEffect(caster_, v, true);
        const auto sent = Sent(victimSlot_);
        const auto texts = SysTexts(sent);
        if (std::find(texts.begin(), texts.end(), kResisting) == texts.end()) {
            EXPECT_FALSE(OfId(sent, 0x70).empty()) << "a paralysis that lands shows";
            continue;
        }
        resisted = true;
        EXPECT_TRUE(OfId(sent, 0x70).empty());
        EXPECT_TRUE(OfId(sent, 0x54).empty());
        EXPECT_EQ(v->priv2 & 0x02, 0);
    }
    // Without this the test would pass even if none of the 40 casts had been resisted.
    EXPECT_TRUE(resisted);
}

TEST_F(DirectEffectsTest, PercentFireAndMindBlast) {
    struct Case {
        bool npc;
        int targetHp;
        int casterInt, targetInt;
        int casterLoss, targetLoss;
    } fire[] = {{false, 99, 100, 100, 0, 39}, {true, 99, 100, 100, 0, 78}};
    for (const auto& c : fire) {
        cCharacter* v = Victim(c.npc);
        v->hp = c.targetHp;
        // Strength 200 shows that the share is taken from the present hit points: 40% of 99 is 39,
        // cut down from 39.6. An NPC loses twice the cut figure, 78 and not 79.
        v->strength = 200;
        cMagic::PercentFireEffect(caster_, v, 40);
        EXPECT_EQ(c.targetHp - v->hp, c.targetLoss) << c.npc;
        EXPECT_EQ(caster_->mana, 100);
    }
    // The losses fit half the difference in intelligence: 140 against 100 gives 40 / 2 = 20, while
    // 10 against 200 would give 95 and is held at 50.
    const Case blasts[] = {
        {false, 100, 100, 100, 0, 0},   // equal minds: the caster takes 0
        {false, 100, 10, 200, 50, 0},   // the duller mind hurts itself, at most 50
        {false, 100, 140, 100, 0, 20},
    };
    for (const auto& c : blasts) {
        caster_->hp = 100;
        caster_->intelligence = static_cast<int16_t>(c.casterInt);
        cCharacter* v = Victim(c.npc);
        v->intelligence = static_cast<int16_t>(c.targetInt);
        cMagic::MindBlastEffect(caster_, v, false);
        EXPECT_EQ(100 - caster_->hp, c.casterLoss) << c.casterInt << " " << c.targetInt;
        EXPECT_EQ(100 - v->hp, c.targetLoss) << c.casterInt << " " << c.targetInt;
    }
}

// Ten mana is the exact price: at 9 nothing happens and nothing is spent, at 10 the heal gives 1
// to 12 points and leaves 0.
TEST_F(DirectEffectsTest, AnNpcHealsWithTenManaNotNine) {
    skillsPass_ = true;
    cCharacter* npc = Victim(true);
    npc->hp = 50;
    npc->mana = 9;
    cMagic::NpcHeal(npc);
    EXPECT_EQ(npc->hp, 50);
    EXPECT_EQ(npc->mana, 9);
    npc->mana = 10;
    cMagic::NpcHeal(npc);
    EXPECT_GE(npc->hp, 51);
    EXPECT_LE(npc->hp, 62);
    EXPECT_EQ(npc->mana, 0);

    skillsPass_ = false;
    npc->mana = 10;
    npc->hp = 50;
    cMagic::NpcHeal(npc);
    EXPECT_EQ(npc->hp, 50) << "a failed magery check heals nothing";
}

// Bit 0x20 of priv2 marks a summoned creature. Without it the spell costs nothing; with it the
// target is unmade for 20 mana. The creature's freeFlag is read after the dispel, so the test
// relies on the object staying readable once it is flagged.
TEST_F(DirectEffectsTest, DispelUnmakesOnlySummonedTargets) {
    skillsPass_ = true;
    cCharacter* npc = Victim(true);
    npc->mana = 100;
    cCharacter* plain = Victim(true);
    cMagic::NpcDispel(npc, plain);
    EXPECT_EQ(plain->freeFlag, 0);
    EXPECT_EQ(npc->mana, 100);
    cCharacter* summoned = Victim(true);
    summoned->priv2 = 0x20;
    cMagic::NpcDispel(npc, summoned);
    EXPECT_NE(summoned->freeFlag, 0);
    EXPECT_EQ(npc->mana, 80);
}

}  // namespace
