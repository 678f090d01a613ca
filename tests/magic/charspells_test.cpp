// The effects of the older character spells and the cannon built from its
// deed, reached through the target cursor as a player casts them.
#include <gtest/gtest.h>

#include <set>

#include "core/accounts.h"
#include "magic/cast_fixture.h"
#include "support/support.h"
#include "world/mapregions.h"

namespace {

// The house standing everywhere, as the house lookup answers.
cWorldItem* house = nullptr;

// Forces the magery check to pass, so that a test sees the spell's effect and not its chance.
// CastOn takes a cast through to the chosen target, and the tests then read the outcome from the
// characters, the effect list or the returned messages.
class CharSpellTest : public CastTest {
protected:
    void SetUp() override {
        CastTest::SetUp();
        passes_[25] = true;  // every book cast passes its magery check
        target_ = Other(101, 100);
    }
    cCharacter* target_ = nullptr;
};

// The division drops the remainder: 99 gives 0, 250 gives 2 and 1000 gives 10.
TEST_F(CharSpellTest, CurseStrengthIsMageryInHundreds) {
    for (const auto& [magery, value] : {std::pair{99, 0}, std::pair{250, 2}, std::pair{1000, 10}}) {
        // Emptied for each row, so the last effect can only be the one this cast added.
        tmpEffects.Clear();
        me_->skill[25] = static_cast<uint16_t>(magery);
        CastOn(1, target_);
        const TmpEffect* e = LastEffect();
        ASSERT_NE(e, nullptr) << magery;
        EXPECT_EQ(e->number, 3) << magery;
        EXPECT_EQ(e->more1, value) << magery;
        EXPECT_EQ(e->destination, target_->serial) << magery;
    }
}

// The values sit at the edges of the bands: 399 heals 5 to 7 and 400 already 6 to 8. Below 200 the
// amount is fixed, at 1 or 2.
TEST_F(CharSpellTest, HealByMageryBand) {
    struct Case {
        int magery, low, high;
    } cases[] = {{99, 1, 1}, {199, 2, 2}, {299, 4, 6}, {399, 5, 7}, {400, 6, 8}};
    for (const Case& c : cases) {
        me_->skill[25] = static_cast<uint16_t>(c.magery);
        std::set<int32_t> seen;
        // Forty fixed seeds make the spread repeatable. The smallest and largest amounts seen must
        // equal the bounds, so a roll that merely stays inside them fails.
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            ScopedSeed fixed(seed);
            target_->hp = 10;
            CastOn(4, target_);
            seen.insert(target_->hp - 10);
        }
        EXPECT_EQ(*seen.begin(), c.low) << c.magery;
        EXPECT_EQ(*seen.rbegin(), c.high) << c.magery;
    }
}

TEST_F(CharSpellTest, HealingAWrongdoerMakesTheHealerCriminal) {
    srvParms.GUARDSACTIVE = 0;
    struct Case {
        const char* what;
        uint8_t notoriety;
        int32_t criminalTime;
        bool criminal;
    } cases[] = {
        {"a murderer", 1, -1, true},
        {"a criminal", 2, 99999, true},
        {"an innocent", 4, -1, false},
    };
    for (const Case& c : cases) {
        // The healer must start clean in each row; otherwise the flag earned on the murderer would
        // still be there for the innocent.
        me_->criminalTime = -1;
        me_->notoriety = 4;
        target_->notoriety = c.notoriety;
        target_->criminalTime = c.criminalTime;
        CastOn(29, target_);
        // The deadline is read from the healer, not from the one healed; -1 means none is set.
        EXPECT_EQ(SignedDeadlineSet(me_->criminalTime), c.criminal) << c.what;
    }
}

// The quotients are whole numbers. For spell 18, 1300 / 139 is 9, so the damage lies between 10
// and 13; for spell 51, 1300 / 34 is 38, which gives 39 to 63. Spell 5 does 2 whatever the skills.
// Unlike the healing test, this one only asks that the damage stay within its bounds.
TEST_F(CharSpellTest, DamageSpellsByTheirDivisors) {
    // M 1000, E 900, R 0: (E/3 + M) = 1300 over the divisor, plus the roll.
    struct Case {
        int32_t spell, low, high;
    } cases[] = {
        {12, 1 + 1300 / 249, 2 + 1300 / 249}, {18, 1 + 1300 / 139, 4 + 1300 / 139},
        {30, 1 + 1300 / 89, 5 + 1300 / 89},   {42, 1 + 1300 / 34, 10 + 1300 / 34},
        {43, 1 + 1300 / 39, 10 + 1300 / 39},  {51, 1 + 1300 / 34, 25 + 1300 / 34},
        {5, 2, 2},
    };
    me_->skill[25] = 1000;
    me_->skill[16] = 900;
    target_->npc = 0;
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            ScopedSeed fixed(seed);
            target_->strength = 200;
            // Well above the largest damage of 63, so the target lives and the loss is not cut
            // short.
            target_->hp = 150;
            CastOn(c.spell, target_);
            const int32_t damage = 150 - target_->hp;
            EXPECT_GE(damage, c.low) << c.spell;
            EXPECT_LE(damage, c.high) << c.spell;
        }
    }
}

// The whole 25 mana moves over and is not capped: 58 less the cost of 5, plus 25, makes 78.
TEST_F(CharSpellTest, ManaVampireMayPassTheCastersMaximum) {
    target_->mana = 25;
    me_->mana = 58;
    CastOn(53, target_);
    EXPECT_EQ(target_->mana, 0);
    EXPECT_EQ(me_->mana, 58 - 5 + 25);
    EXPECT_GT(me_->mana, me_->GetIntelligence());
}

// Half the difference in intelligence is lost by whichever of the two has less, so 80 against 40
// costs 20. Casting at a smarter target therefore hurts the caster.
TEST_F(CharSpellTest, MindBlastHurtsTheDuller) {
    struct Case {
        const char* what;
        int16_t mine, theirs;
        int32_t casterLoss, targetLoss;
    } cases[] = {
        {"a smarter caster", 80, 40, 0, 20},
        {"equal minds", 60, 60, 0, 0},
        {"a smarter target", 40, 80, 20, 0},
    };
    for (const Case& c : cases) {
        me_->intelligence = c.mine;
        target_->intelligence = c.theirs;
        me_->hp = target_->hp = 50;
        CastOn(37, target_);
        EXPECT_EQ(50 - me_->hp, c.casterLoss) << c.what;
        EXPECT_EQ(50 - target_->hp, c.targetLoss) << c.what;
    }
}

// The target has no client in either cast, yet while alive he is reported as not dead: that check
// comes before the one for being online.
TEST_F(CharSpellTest, ResurrectionNeedsAGhostOnline) {
    const SlotOutput alive = CastOn(59, target_);
    EXPECT_EQ(alive.messages.back(), "That player isn't dead!");
    target_->dead = 1;
    const SlotOutput offline = CastOn(59, target_);
    EXPECT_EQ(offline.messages.back(), "That player isn't online!");
    EXPECT_EQ(target_->dead, 1);
}

TEST_F(CharSpellTest, NoResurrectionInAnotherOnesHouse) {
    cCharacter* ghost = nullptr;
    const int32_t ghostSlot = Playing(101, 101, 2, &ghost);
    Ready(ghost);
    ghost->dead = 1;
    cAccounts accounts;
    accountManager = &accounts;
    // The account number must match on the character and on the slot for the ghost to count as
    // online; otherwise the cast would stop at the earlier refusal and never reach the house
    // check.
    ghost->account = 77;
    acctno[static_cast<uint32_t>(ghostSlot)] = 77;
    ghost->MarkOnline();
    house = itemManager->NewItem(true);
    house->SetId(0x4064);
    // Answers with the same house for every spot, so its position and size do not matter.
    laterEntries.findHouseAt = [](const cCoord&) { return house; };
    // The caster owns the house and is still refused: ownership is judged from the ghost's side.
    house->ownSerial = me_->serial;
    EXPECT_EQ(CastOn(59, ghost).messages.back(), "That player is in someone else's house!");
    EXPECT_EQ(ghost->dead, 1);
    Sent(ghostSlot);
    // The account object is local to this test, so the global pointer must be dropped before it
    // goes out of scope.
    accountManager = nullptr;
}

TEST_F(CharSpellTest, ArmourAboveTenRefusesReactiveArmor) {
    target_->SetBody(0x190);
    cWorldItem* plate = itemManager->NewItem(true);
    plate->SetId(0x1415);
    plate->layer = 13;
    ASSERT_TRUE(plate->SetContSerial(target_->serial));
    // One plate is used for both sides of the limit: 11 refuses the spell and 10 lets it through.
    for (const auto& [def, refused] : {std::pair{11, true}, std::pair{10, false}}) {
        plate->def = def;
        tmpEffects.Clear();
        target_->reactiveArmour = 0;
        const SlotOutput out = CastOn(7, target_);
        // An accepted cast may leave no messages, and back() on an empty list is undefined, so
        // emptiness is tested first.
        EXPECT_EQ(!out.messages.empty() && out.messages.back() == "Spell fails due to the armor on target!", refused)
            << def;
        EXPECT_EQ(target_->reactiveArmour != 0, !refused) << def;
        EXPECT_EQ(tmpEffects.Count(), refused ? 0 : 1) << def;
        if (!refused) {
            EXPECT_EQ(LastEffect()->number, 15);
        }
    }
}

// The same creature is hit twice. Being an NPC is not enough; only after bit 0x20 is added to its
// flags does the spell remove it.
TEST_F(CharSpellTest, DispelUnmakesOnlySummonedCreatures) {
    cCharacter* pet = Other(101, 101);
    pet->npc = 1;
    CastOn(41, pet);
    EXPECT_FALSE(pet->freeFlag);
    pet->priv2 |= 0x20;
    CastOn(41, pet);
    EXPECT_TRUE(pet->freeFlag);
}

TEST_F(CharSpellTest, InvisibilityHidesByMagicUntilTheTimer) {
    srvParms.INVISTIMER = 60;
    CastOn(44, target_);
    EXPECT_EQ(target_->hidden, 2);
    // The timer is set in seconds and the deadline kept in milliseconds, so 60 becomes 60000.
    EXPECT_EQ(target_->invisibleUntil, servertime + 60000u);
}

// With tactics at 1000 the blast does 80. A player takes half, and a dodge halves it again, down
// to 20 for a player who dodges.
TEST_F(CharSpellTest, CannonBlastByTacticsAndDodge) {
    me_->skill[27] = 1000;
    cCharacter* npc = Other(101, 101);
    npc->npc = 1;
    struct Case {
        const char* what;
        cCharacter* target;
        bool dodges;
        int32_t damage;
    } cases[] = {
        {"a player", target_, false, 40},
        {"an NPC", npc, false, 80},
        {"a player who dodges", target_, true, 20},
        {"an NPC that dodges", npc, true, 40},
    };
    for (const Case& c : cases) {
        passes_[5] = c.dodges;
        c.target->strength = 200;
        c.target->hp = 150;
        me_->mana = 50;
        pearls_->amount = 10;
        // The last argument is the source, here 2 for a wand, which is why mana and pearls are set
        // before the cast and must come out unchanged.
        CastOn(66, c.target, 2);
        EXPECT_EQ(150 - c.target->hp, c.damage) << c.what;
        EXPECT_EQ(me_->mana, 50) << c.what << ": a wand spell costs nothing";
        EXPECT_EQ(pearls_->amount, 10) << c.what;
    }
}

class CannonDeedTest : public CastTest {
protected:
    // The area search also yields items near the spot, so the exact tile is compared as well.
    // Returns null when no live cannon stands there.
    cWorldItem* CannonAt(int x, int y) {
        cAreaItemIterator area(cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0));
        for (cWorldItem* i = area.Next(); i != nullptr; i = area.Next())
            if (i->GetId() == 0x0E91 && i->pos.x == x && i->pos.y == y && !i->deleted) return i;
        return nullptr;
    }
};

// One deed goes through three attempts: a cancelled cursor, a spot four tiles from the caster, and
// one three tiles away. Only the last uses it up.
TEST_F(CannonDeedTest, TheDeedStaysUntilTheCannonStands) {
    cWorldItem* deed = Carried(pack_, 0x14ED);
    cMagic::UseCannonDeed(slot_, deed);
    EXPECT_EQ(Output(slot_).cursors, std::vector<int32_t>{171});

    // A cancelled cursor is answered with 0xFFFF for both x and y, under the same cursor number
    // that was asked for.
    Dispatch(slot_, Reply(171, 0, 0xFFFF, 0xFFFF, 0, 0));
    EXPECT_FALSE(deed->deleted) << "a cancelled cursor keeps the deed";

    // The reply has used up the cursor, so the deed must be used again for every attempt.
    cMagic::UseCannonDeed(slot_, deed);
    Sent(slot_);
    Answer(slot_, 0, 104, 100, 0);
    EXPECT_EQ(Output(slot_).messages.back(), "You can't build that there.");
    EXPECT_FALSE(deed->deleted);
    EXPECT_EQ(CannonAt(104, 100), nullptr);

    cMagic::UseCannonDeed(slot_, deed);
    Sent(slot_);
    Answer(slot_, 0, 103, 100, 0);
    EXPECT_TRUE(deed->deleted);
    const cWorldItem* cannon = CannonAt(103, 100);
    ASSERT_NE(cannon, nullptr);
    // Type 15 is also the type of a wand, so morex and morey name the spell as they do there: (8 -
    // 1) * 8 + 10 is 66.
    EXPECT_EQ(cannon->type, 15);
    EXPECT_EQ(cannon->morex, 8);
    EXPECT_EQ(cannon->morey, 10);
    EXPECT_EQ(cannon->morez, 0) << "no charges";
    // No container: the cannon lies in the world.
    EXPECT_EQ(cannon->contSerial, -1);
    EXPECT_EQ((cannon->morex - 1) * 8 + cannon->morey, 66) << "it fires the cannon blast";
}

TEST_F(CannonDeedTest, NotInAHouseOfAnother) {
    cWorldItem* deed = Carried(pack_, 0x14ED);
    house = itemManager->NewItem(true);
    house->SetId(0x4064);
    laterEntries.findHouseAt = [](const cCoord&) { return house; };
    // The refusal has to come first, because the successful row uses up the deed. The spot is the
    // same in both rows, so the owner alone decides.
    for (const auto& [owner, built] : {std::pair{1, false}, std::pair{0, true}}) {
        house->ownSerial = owner == 1 ? me_->serial + 1 : me_->serial;
        cMagic::UseCannonDeed(slot_, deed);
        Sent(slot_);
        Answer(slot_, 0, 102, 101, 0);
        EXPECT_EQ(deed->deleted != 0, built) << owner;
        EXPECT_EQ(CannonAt(102, 101) != nullptr, built) << owner;
    }
}

}  // namespace
