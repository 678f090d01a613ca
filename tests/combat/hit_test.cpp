/*
 * Checks what a single blow does: its damage, the armour, parry and reflection that cut it, the
 * wear on weapon, shield and armour, the blood it leaves, and the spells a charged weapon throws.
 * Most tests hand attacker and defender straight to ComabatHit, so no target or swing timer is
 * involved, and read the loss of hit points; others call the defence, spell and hit location
 * functions by themselves. Damage is made exact by equal damage bounds and chosen skill checks.
 * Where wear stays random, a fixed seed and a bounded loop carry the test to the break.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "combat/combat_fixture.h"
#include "world/itemstuff.h"

namespace {

using Texts = std::vector<std::string>;

class HitTest : public CombatTest {
protected:
    // An NPC striking bare-handed with a fixed base damage and no tactics or
    // strength: the damage before the defender's cuts is half the base.
    cCharacter* Striker(int base) {
        cCharacter* c = Npc(100, 100, 0x33);
        c->strength = 0;
        c->loDamage = c->hiDamage = base;
        return c;
    }
    // The iterator also yields items lying around the place, so the exact tile is compared as
    // well. Answers the first match, or null when the tile has none.
    static cWorldItem* ItemAt(const cCharacter* c, uint16_t id) {
        cAreaItemIterator near(c->pos);
        for (cWorldItem* item = near.Next(); item != nullptr; item = near.Next())
            if (item->GetId() == id && item->pos.x == c->pos.x && item->pos.y == c->pos.y) return item;
        return nullptr;
    }
};

// Tactics scale the base from 50 percent at skill 0 (14 gives 7) to 150 percent at 1000 (10 gives
// 15), and strength 100 adds 2 to that 15. Fractions are dropped: 80 percent of 17 is 13.6 and
// lands as 13, and a fifth more is 20.4 and lands as 20.
TEST_F(HitTest, DamageFromTacticsStrengthAnatomyAndTheDefendersTactics) {
    struct Case {
        int tactics, strength, base, defenderTactics, anatomy;
        bool anatomyPasses;
        int expected;
    } cases[] = {
        {1000, 100, 10, 0, 0, false, 17},     // 15 + 2 before anatomy
        {1000, 100, 10, 1000, 0, false, 13},  // 80 percent of 17
        {1000, 100, 10, 0, 1000, true, 20},   // anatomy 1000 adds a fifth
        {0, 0, 14, 0, 0, false, 7},
    };
    for (const auto& c : cases) {
        cCharacter* a = Striker(c.base);
        a->skill[27] = static_cast<uint16_t>(c.tactics);
        a->skill[1] = static_cast<uint16_t>(c.anatomy);
        a->strength = static_cast<int16_t>(c.strength);
        cCharacter* d = Npc(101, 100, 0x33);
        d->skill[27] = static_cast<uint16_t>(c.defenderTactics);
        // Anatomy helps only when its own check, skill 1, passes. Skill 27 is in neither set, so
        // the tactics share comes from the skill value and not from a roll.
        if (c.anatomyPasses) Pass({43, 1});
        else Pass({43});
        ComabatHit(a, d, servertime, true);
        EXPECT_EQ(100 - d->hp, c.expected) << c.tactics << " " << c.base << " " << c.defenderTactics;
    }
}

// Base 34 is 17 before armour. The creature's 14 fits a fifth of 17 taken off, 3.4 cut to 3, which
// is why it is not the 13 that 80 percent cut down would give. For the player 7 is halved by the
// rate to 3.
TEST_F(HitTest, ArmourAbsorbsByBodyAndPlayersTakeTheDamageRate) {
    struct Case {
        uint16_t body;
        int def;
        bool player;
        int base;
        int expected;
    } cases[] = {
        {400, 20, false, 34, 0},   // a human fully absorbs armour 20
        {0x33, 20, false, 34, 14}, // a creature keeps 80 percent of 17
        {400, 0, true, 14, 3},     // 7 on a player (armour 2 takes none), rate 2
    };
    Pass({43});
    for (const auto& c : cases) {
        cCharacter* a = Striker(c.base);
        cCharacter* d = nullptr;
        // The body column is not used for a player; Fit gives the human body 400.
        if (c.player) {
            Playing(101, 100, 2, &d);
            Fit(d);
        } else {
            d = Npc(101, 100, c.body);
        }
        d->def = c.def;
        ComabatHit(a, d, servertime, true);
        EXPECT_EQ(100 - d->hp, c.expected) << c.body << " " << c.def;
    }
}

// Each call fails on one condition while the others hold from the second call on: the roll, sight,
// reach, then being in play. The last call meets them all and must hurt, which proves that the
// earlier ones were stopped by their condition and not by a blow too weak to show.
TEST_F(HitTest, MissesAndRefusalsLeaveTheDefenderWhole) {
    cCharacter* a = Striker(40);
    cCharacter* d = Npc(101, 100);
    Pass({});
    ComabatHit(a, d, servertime, true);
    EXPECT_EQ(d->hp, 100) << "a failed skill roll misses";
    Pass({43, 27});
    ComabatHit(a, d, servertime, false);
    EXPECT_EQ(d->hp, 100) << "no line of sight";
    d->MoveTo(103, 100, 0, false);
    ComabatHit(a, d, servertime, true);
    EXPECT_EQ(d->hp, 100) << "out of melee reach";
    d->MoveTo(101, 100, 0, false);
    d->doppelganger = -1;
    ComabatHit(a, d, servertime, true);
    EXPECT_EQ(d->hp, 100) << "kept out of play";
    d->doppelganger = 0;
    ComabatHit(a, d, servertime, true);
    EXPECT_LT(d->hp, 100);
}

TEST_F(HitTest, ReactiveArmourReflectsWithTheRateOnlyFromAnNpcDefender) {
    // One set serves both blocks: the katana is rolled on 40, the bare-handed striker on 43.
    Pass({40, 43});
    {
        cCharacter* a = nullptr;
        Playing(100, 100, 2, &a);
        Fit(a);
        // Without strength and tactics the katana's 20 comes down to 10, the figure the block
        // reckons with.
        a->strength = 0;
        cWorldItem* katana = Wield(a, 0x13FF);
        katana->att = 20;
        cCharacter* d = Npc(101, 100);
        d->reactiveArmour = 1;
        d->skill[25] = 1000;
        ComabatHit(a, d, servertime, true);
        EXPECT_EQ(100 - d->hp, 5) << "10 points, half reflected";
        EXPECT_EQ(100 - a->hp, 10) << "the reflected 5 times the rate";
    }
    {
        // The same 10 points now meet a player, whose least defence of 2 takes 1. The 2 reflected
        // reach an NPC, so they are not doubled as the 5 above were.
        cCharacter* a = Striker(20);
        cCharacter* d = nullptr;
        Playing(101, 100, 2, &d);
        Fit(d);
        d->reactiveArmour = 1;
        d->skill[25] = 1000;
        ComabatHit(a, d, servertime, true);
        EXPECT_EQ(100 - d->hp, 2) << "9 after armour, 4 after the rate, half of it reflected";
        EXPECT_EQ(100 - a->hp, 2);
    }
}

// The bases stand for damages of 11, 25, 35, 45 and 61, one for each blood graphic. The blow of 10
// at the end leaves nothing, so blood begins above 10.
TEST_F(HitTest, BloodByDamageLiesForHalfTheDecayTime) {
    struct Case {
        int base;
        uint16_t blood;
    } cases[] = {{22, 4652}, {50, 4651}, {70, 4654}, {90, 4653}, {122, 4650}};
    Pass({43});
    for (const auto& c : cases) {
        cCharacter* a = Striker(c.base);
        // 200 hit points keep the defender alive through the hardest blow of 61.
        cCharacter* d = Npc(101, 100, 0x33, 200);
        d->hp = 200;
        ComabatHit(a, d, servertime, true);
        const cWorldItem* blood = ItemAt(d, c.blood);
        ASSERT_NE(blood, nullptr) << c.base;
        EXPECT_EQ(blood->movable, 2);
        EXPECT_EQ(blood->decayTime, servertime + 150000u);
        // Blood and defender are removed so that the next row strikes a fresh defender on an empty
        // tile.
        itemManager->DeleteItem(const_cast<cWorldItem*>(blood));
        charManager->DeleteChar(d);
    }
    cCharacter* a = Striker(20);
    cCharacter* d = Npc(101, 101);
    ComabatHit(a, d, servertime, true);
    EXPECT_EQ(d->hp, 90);
    for (uint16_t id : {4650, 4651, 4652, 4653, 4654}) EXPECT_EQ(ItemAt(d, id), nullptr) << "10 points leave none";
}

TEST_F(HitTest, AWornOutWeaponBreaksAndTheSwingGoesOnUnarmed) {
    ScopedSeed seed(7);
    cCharacter* a = nullptr;
    const int32_t slot = Playing(100, 100, 2, &a);
    Fit(a);
    a->poison = 3;
    a->skill[27] = 1000;  // a bare fist still lands 1
    // Both skills are needed: 40 for the katana, and 43 for the bare hand the same blow goes on
    // with after the break.
    Pass({40, 43});
    bool broke = false;
    // Wear is a matter of chance, so a new katana with a single hit point is tried each round
    // until one breaks; 400 rounds bound the search.
    for (int k = 0; k < 400 && !broke; ++k) {
        cWorldItem* katana = Wield(a, 0x13FF);
        katana->hp = 1;
        katana->att = 30;
        katana->type = 15;  // charged: a swing with it would cast
        katana->morex = 1;
        katana->morey = 5;
        katana->morez = 5;
        cCharacter* d = Npc(101, 100, 0x33, 500);
        d->hp = 500;
        d->stamina = 100;
        Sent(slot);
        ComabatHit(a, d, servertime, true);
        // An unbroken katana is deleted with its target, or the next round would find two weapons
        // in the hand and two defenders on the tile.
        if (katana->deleted == 0) {
            itemManager->DeleteItem(katana);
            charManager->DeleteChar(d);
            continue;
        }
        broke = true;
        EXPECT_EQ(SysTexts(Sent(slot)), Texts{"Your weapon has been destroyed"});
        // The poison goes with the broken weapon.
        EXPECT_EQ(a->poison, 0);
        EXPECT_LT(d->hp, 500);
        EXPECT_EQ(katana->morez, 5) << "no charged spell without the weapon";
    }
    EXPECT_TRUE(broke);
}

TEST_F(HitTest, ParryWearsTheShieldUntilItBreaks) {
    ScopedSeed seed(3);
    cCharacter* a = Striker(40);
    cCharacter* d = nullptr;
    const int32_t slot = Playing(101, 100, 2, &d);
    Fit(d, 1000);
    // Enough hit points to stand many blows, so that the shield gives out first.
    d->hp = 1000;
    cWorldItem* shield = Wield(d, 0x1B73, 2);
    shield->def = 10;
    // Wield hands out 1000 hit points; 3 lets the shield break within the loop's limit.
    shield->hp = 3;
    Pass({43});
    for (int k = 0; k < 10; ++k) ComabatHit(a, d, servertime, true);
    EXPECT_EQ(shield->hp, 3) << "no parry, no wear";
    Pass({43, 5});
    Sent(slot);
    int hits = 0;
    while (shield->deleted == 0 && hits < 100) {
        ComabatHit(a, d, servertime, true);
        ++hits;
    }
    EXPECT_EQ(shield->deleted != 0, true);
    // A blow takes at most one point from the shield on the way down, so 3 points cannot be gone
    // before the third blow.
    EXPECT_GE(hits, 3);
    const Texts texts = SysTexts(Sent(slot));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Your shield has been destroyed"), texts.end());
}

// Location 0 asks for the sum: 1 of the wearer's own, 5 for the helm and 10 for the tunic make 16.
// Any other location used here answers with the piece covering it and leaves the wearer's own 1
// out, so the tunic gives 10 and not 11. Below 2 the answer is raised to 2.
TEST_F(HitTest, DefenceIsAtLeastTwoAndTheCoveringPieceWears) {
    cCharacter* bare = Npc(100, 100, 400);
    EXPECT_EQ(cCombat::CalcDefense(bare, 0), 2);
    EXPECT_EQ(cCombat::CalcDefense(bare, 3), 2);

    cCharacter* c = nullptr;
    const int32_t slot = Playing(102, 100, 2, &c);
    Fit(c);
    c->def = 1;
    cWorldItem* helm = Wield(c, 0x1412, 6);
    helm->def = 5;
    helm->hp = 2;
    snprintf(helm->name, sizeof helm->name, "plate helm");
    cWorldItem* tunic = Wield(c, 0x1415, 13);
    tunic->def = 10;
    EXPECT_EQ(cCombat::CalcDefense(c, 0), 16) << "base and every piece";
    EXPECT_EQ(cCombat::CalcDefense(c, 1), 10) << "the tunic covers the body";
    EXPECT_EQ(cCombat::CalcDefense(c, 4), 2) << "nothing on the legs";
    // Asking about location 1 above may already have worn the tunic and sent a status window;
    // dropping those packets keeps the count below to the helm's calls.
    Sent(slot);
    ScopedSeed seed(11);
    int calls = 0;
    while (helm->deleted == 0 && calls < 100) {
        // The helm still gives its full 5 in the very call that destroys it.
        EXPECT_EQ(cCombat::CalcDefense(c, 3), 5);
        ++calls;
    }
    EXPECT_NE(helm->deleted, 0);
    const auto sent = Sent(slot);
    const Texts texts = SysTexts(sent);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Your plate helm has been destroyed"), texts.end());
    EXPECT_EQ(OfId(sent, 0x11).size(), static_cast<size_t>(calls)) << "the status window after every wearing hit";
    // The tunic is still worn, so the 2 that follows comes from the body and not from missing
    // armour.
    c->SetBody(0x33);
    c->trueBody = 0x33;
    EXPECT_EQ(cCombat::CalcDefense(c, 0), 2) << "creatures wear no armour";
}

// The spell number is 8 * (morex - 1) + morey: 4 and 6 give 30, 2 and 6 give 14. No skill check
// passes in this test, so the lightning that lands did not depend on one.
TEST_F(HitTest, ChargedWeaponSpellsCostNeitherManaNorMagery) {
    cCharacter* a = nullptr;
    const int32_t slot = Playing(100, 100, 2, &a);
    Fit(a);
    a->mana = 30;
    a->skill[25] = 500;
    cCharacter* d = Npc(101, 100);
    cWorldItem* weapon = Wield(a, 0x13FF);
    weapon->type = 15;
    weapon->morex = 4;
    weapon->morey = 6;  // 30: lightning
    weapon->morez = 2;
    Sent(slot);
    cCombat::WandHitSpell(slot, d, weapon);
    EXPECT_LT(d->hp, 100);
    EXPECT_EQ(a->mana, 30);
    EXPECT_EQ(a->skill[25], 500);
    EXPECT_EQ(weapon->morez, 1);
    EXPECT_EQ(weapon->type, 15);

    weapon->morex = 2;  // 14: no such spell
    const int hp = d->hp;
    Sent(slot);
    cCombat::WandHitSpell(slot, d, weapon);
    EXPECT_EQ(d->hp, hp);
    const auto sent = Sent(slot);
    bool fizzle = false;
    // In the effect packet 0x70 the graphic stands at byte 10; 0x3735 is the one looked for as the
    // fizzle.
    for (const auto& p : OfId(sent, 0x70)) fizzle |= p.U16(10) == 0x3735;
    EXPECT_TRUE(fizzle);
    EXPECT_EQ(weapon->morez, 0) << "a fizzle spends its charge";
    EXPECT_EQ(SysTexts(sent), Texts{"This item is out of charges."});
    // With no charge left another call must leave the count at 0 and not take it below.
    cCombat::WandHitSpell(slot, d, weapon);
    EXPECT_EQ(weapon->morez, 0);
}

TEST_F(HitTest, HeldItemSpellSpendsAChargeAndBecomesOrdinary) {
    cCharacter* a = nullptr;
    Playing(100, 100, 2, &a);
    Fit(a);
    cCharacter* d = Npc(101, 100);
    cWorldItem* mace = Wield(a, 0x1407);
    mace->att = 10;
    mace->type = 15;
    mace->type2 = 0;
    // An unknown spell is logged, but its charge is spent all the same. As it was the last one,
    // the mace loses its type and spell number and is an ordinary weapon from then on.
    mace->offSpell = 7;  // none
    mace->morez = 1;
    LogCapture log;
    cCombat::CastWeaponSpell(a, d);
    EXPECT_TRUE(log.Contains('E', "invalid offspell value 7"));
    EXPECT_EQ(mace->type, 0);
    EXPECT_EQ(mace->morez, 0);
    EXPECT_EQ(mace->offSpell, 0);
}

// The text of the last hit is kept between calls, so the order matters: a hard hit on location 5
// first puts a known text there, and the two hits of 1 point must give it back. It is copied into
// a string so that later calls cannot change what is compared.
TEST_F(HitTest, AGrazeOnArmsRepeatsTheLastText) {
    const std::string throat = HitLocationText(30, 5);
    EXPECT_EQ(throat, "hits you to your Throat!");
    EXPECT_EQ(std::string(HitLocationText(1, 2)), throat);
    EXPECT_EQ(std::string(HitLocationText(1, 6)), throat);
    const std::string arm = HitLocationText(5, 2);
    EXPECT_TRUE(arm == "hits you in Left Arm!" || arm == "hits you in Right Arm!") << arm;
}

TEST_F(HitTest, HitLocationsFollowTheirChances) {
    ScopedSeed seed(5);
    int counts[7] = {};
    for (int k = 0; k < 10000; ++k) {
        const int l = HitLocation();
        // The range is asserted before the count, since a location outside 1 to 6 would miscount
        // or write past the array; slot 0 stays unused.
        ASSERT_GE(l, 1);
        ASSERT_LE(l, 6);
        ++counts[l];
    }
    // The chances are compared loosely, with a fixed seed and 10000 draws, so the test holds the
    // order of the locations and not their exact shares.
    EXPECT_GT(counts[1], counts[2] * 2) << "the body takes most hits";
    EXPECT_GT(counts[5], 0);
    EXPECT_GT(counts[6], 0);
}

}  // namespace
