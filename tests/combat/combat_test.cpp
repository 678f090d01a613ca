/*
 * Checks the combat step from outside: swing deadlines, the actions a client is sent, and what one
 * step does to attacker, target, ammunition, stamina and kill count. The swing tests call single
 * functions on one fighter, while the step tests engage two and let DoCombat break off, cast,
 * shoot or strike. Chance is narrowed by naming the skill checks that pass, and results are read
 * from the fighters' fields or from the packets on a player's socket. A step starts timers on the
 * attacker, so a test that wants the same fighter to act again sets them back first.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "combat/combat_fixture.h"
#include "server/death.h"
#include "server/passstate.h"

namespace {

using Texts = std::vector<std::string>;

class SwingTest : public CombatTest {};

// The delays fit 15000000 / ((100 + dexterity) * speed), cut to a whole number: dexterity 100 and
// speed 35 give 15000000 / 7000 = 2142. Without a weapon the speed follows wrestling, and the rows
// work out at 30 for skill 0, 35 for 300 and 50 for 1000.
TEST_F(SwingTest, NextSwingBySpeedDexterityAndWrestling) {
    struct Case {
        int spd;  // -100: no weapon
        int dexterity, wrestling;
        uint32_t ms;
        int storedSpd;
    } cases[] = {
        {35, 100, 0, 2142, 35},
        {-100, 100, 1000, 1500, 0},
        {-100, 0, 0, 5000, 0},
        {-100, 0, 300, 15000000 / (100 * 35), 0},
        {0, 100, 0, 2142, 35},   // stored as 35
        {-5, 100, 0, 2142, 35},  // a negative speed too
    };
    for (const auto& c : cases) {
        cCharacter* ch = Npc(100, 100);
        ch->dexterity = static_cast<int16_t>(c.dexterity);
        ch->skill[43] = static_cast<uint16_t>(c.wrestling);
        cWorldItem* weapon = nullptr;
        if (c.spd != -100) {
            weapon = Wield(ch, 0x13FF);
            // Wield has already set speed 35, so the rows with 0 and -5 have to overwrite it here
            // for the correction to show.
            weapon->spd = c.spd;
        }
        cCombat::ScheduleNextSwing(ch, weapon);
        EXPECT_EQ(ch->combatTimeout - servertime, c.ms) << c.spd << " " << c.dexterity << " " << c.wrestling;
        if (weapon != nullptr) {
            EXPECT_EQ(weapon->spd, c.storedSpd);
        }
    }
}

TEST_F(SwingTest, ReadyOnlyOnceBothDeadlinesPassed) {
    cCharacter* ch = Npc(100, 100);
    EXPECT_FALSE(cCombat::IsSwingReady(nullptr));
    EXPECT_TRUE(cCombat::IsSwingReady(ch)) << "reset deadlines";
    ch->combatTimeout = servertime + 10;
    EXPECT_FALSE(cCombat::IsSwingReady(ch));
    ch->combatTimeout = servertime - 10;
    ch->prevCombatTimeout = servertime + 10;
    EXPECT_FALSE(cCombat::IsSwingReady(ch));
    // With the wrap flag set the swing is let through although prevCombatTimeout still lies 10
    // ahead.
    clockWrapped = 1;
    EXPECT_TRUE(cCombat::IsSwingReady(ch));
    clockWrapped = 0;
    // Across the wrap of the counter.
    servertime = 5;
    // Counted from 5 across the wrap, 0xFFFFFFF0 lies 21 back and 0xFFFFFFF8 lies 13 back, so both
    // have passed; a plain "less than" would take them for deadlines far ahead. The 10 set
    // afterwards lies 5 ahead and holds the swing again.
    ch->combatTimeout = 0xFFFFFFF0u;
    ch->prevCombatTimeout = 0xFFFFFFF8u;
    EXPECT_TRUE(cCombat::IsSwingReady(ch));
    ch->prevCombatTimeout = 10;
    EXPECT_FALSE(cCombat::IsSwingReady(ch));
}

TEST_F(SwingTest, OnFootActionsByWeapon) {
    struct Case {
        uint16_t weapon;  // 0 none
        std::vector<int> allowed;
    } cases[] = {
        {0, {10, 9, 31}},
        {0x13B2, {18}},          // bow
        {0x0F4F, {19}},          // crossbow
        {0x13FD, {19}},          // heavy crossbow
        {0x13FF, {13, 10, 9}},   // katana
        {0x0F43, {13, 12}},      // hatchet
        {0x0EED, {}},            // gold plays nothing
    };
    for (const auto& c : cases) {
        int32_t slot = -1;
        cCharacter* ch = Player(100, 100, &slot);
        if (c.weapon != 0) Wield(ch, c.weapon);
        // A weapon with several actions may play a different one each time, so twelve swings are
        // looked at. Each must be on the list, but nothing demands that the whole list turns up.
        for (int k = 0; k < 12; ++k) {
            // The result is dropped on purpose: the read after the swing must not find packets
            // from before it.
            Sent(slot);
            cCombat::CombatOnFoot(ch);
            const int action = ActionOf(Sent(slot));
            if (c.allowed.empty()) {
                EXPECT_EQ(action, -1) << c.weapon;
            } else {
                EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), action), c.allowed.end())
                    << c.weapon << " played " << action;
            }
        }
    }
}

// The expected action is the base of the mount plus an offset for the weapon: 3 for bare hands or
// a blade, 4 for a bow, 5 for a crossbow, 6 for an axe. Mount 0x3EB8 with a hatchet gives 83 + 6 =
// 89, and the unlisted mount falls back to 23 + 3 = 26.
TEST_F(SwingTest, MountedActionsByClientMountAndWeapon) {
    struct Case {
        uint8_t dimension;
        uint16_t mount;
        uint16_t weapon;
        int action;
    } cases[] = {
        {2, 0x3EA3, 0, 26},        // a 2D client always rides base 23
        {3, 0x3EA3, 0, 56},
        {3, 0x3EA6, 0x13B2, 47},   // bow on base 43
        {3, 0x3EAD, 0x0F4F, 68},   // crossbow on base 63
        {3, 0x3EB3, 0x13FF, 76},   // blade on base 73
        {3, 0x3EB8, 0x0F43, 89},   // axe on base 83
        {3, 0x3E9F, 0, 26},        // unlisted mount
        {3, 0x3EA3, 0x0EED, -1},   // no action for gold
    };
    for (const auto& c : cases) {
        int32_t slot = -1;
        cCharacter* ch = Player(100, 100, &slot, c.dimension);
        // The mount is itself a worn item, on layer 25, apart from the weapon on layer 1.
        Wield(ch, c.mount, 25);
        ch->onHorse = 1;
        if (c.weapon != 0) Wield(ch, c.weapon);
        Sent(slot);
        cCombat::CombatOnHorse(ch);
        EXPECT_EQ(ActionOf(Sent(slot)), c.action) << int(c.dimension) << " " << c.mount << " " << c.weapon;
    }
}

// 161 is 128 + 32 + 1, so its set bits are the 1st, 6th and 8th counted from one. Asking for a 4th
// answers 0, which is free to mean "none" because positions start at 1.
TEST_F(SwingTest, SetBitsAndTheirPositions) {
    EXPECT_EQ(CountSetBits(0), 0);
    EXPECT_EQ(CountSetBits(8192), 1);
    EXPECT_EQ(CountSetBits(161), 3);
    EXPECT_EQ(NthSetBitPosition(161, 1), 1);
    EXPECT_EQ(NthSetBitPosition(161, 2), 6);
    EXPECT_EQ(NthSetBitPosition(161, 3), 8);
    EXPECT_EQ(NthSetBitPosition(161, 4), 0);
    EXPECT_EQ(NthSetBitPosition(8192, 1), 14);
}

// Two fighters set on each other, the attacker ready to swing.
class StepTest : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        srvParms.MAXKILLS = 4;
    }
    // Sets one side only: t learns nothing of a. A test that needs both fighting calls it twice
    // with the fighters swapped.
    static void Engage(cCharacter* a, cCharacter* t) {
        a->SetCombatTarget(t);
        a->SetAttacker(t);
        a->war = 1;
    }
};

TEST_F(StepTest, NoTargetResetsTheAttacker) {
    cCharacter* a = Npc(100, 100);
    // War mode, deadline and defender mark all start away from their reset values, so a step that
    // did nothing would fail the checks.
    a->war = 1;
    a->combatTimeout = servertime + 500;
    a->defender = 1;
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(a->war, 0);
    EXPECT_EQ(a->combatTimeout, 0u);
    EXPECT_EQ(a->defender, 0);
}

TEST_F(StepTest, AtAttackDistanceStillFoughtButNoSpell) {
    cCharacter* a = Npc(100, 100);
    // A single set bit leaves one spell to choose from, which keeps the damage below predictable.
    a->spAttack = 8192;
    a->spaDelay = 5;
    cCharacter* t = Npc(113, 100);
    Engage(a, t);
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(a->GetCombatTarget(), t);
    EXPECT_EQ(t->hp, 100) << "spells need less than the attack distance";
    EXPECT_EQ(a->spaTime, servertime + 5000u) << "the spell timer runs all the same";

    t->MoveTo(112, 100, 0, false);
    // The first step put spaTime 5000 ahead; left there, it would hold back the spell this step is
    // meant to show.
    a->spaTime = 0;
    a->combatTimeout = a->prevCombatTimeout = 0;
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(t->hp, 80) << "10 percent, doubled on an NPC, without mana";
    EXPECT_EQ(a->mana, 100);

    t->MoveTo(114, 100, 0, false);
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(a->GetCombatTarget(), nullptr) << "beyond it the fight breaks off";
    EXPECT_EQ(a->war, 0);
    EXPECT_EQ(a->attackerSerial, -1);
}

TEST_F(StepTest, ATargetOnAnotherPlaneIsOutOfReach) {
    cCharacter* a = Npc(100, 100);
    a->IsGuard();
    a->npcAiType = 4;  // even a guard cannot follow
    a->spAttack = 8192;
    cCharacter* t = Npc(100, 100);
    // Both stand on the same x and y, so nothing but the plane keeps them apart.
    t->pos.plane = 1;
    Engage(a, t);
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(a->GetCombatTarget(), nullptr);
    EXPECT_EQ(t->hp, 100);
    EXPECT_EQ(a->pos.plane, 0);
    // Called directly, because DoCombat has already dropped the target and would not show whether
    // the spell code checks the plane itself.
    cCombat::NpcSpellAttack(a, t, servertime, true);
    EXPECT_EQ(t->hp, 100) << "no spell across planes";
}

TEST_F(StepTest, AGuardJumpsToAFarTarget) {
    // The fixture's region has no guards, so the flag is added here; TearDown puts the saved
    // region back.
    region[kNoRegion].flags |= 0x01;
    cCharacter* watcher = nullptr;
    // The onlooker stands beside the target, 30 tiles from where the guard starts, so the shout is
    // heard where the guard arrives.
    const int32_t slot = Playing(130, 100, 2, &watcher);
    cCharacter* g = Npc(100, 100, 400);
    g->npcAiType = 4;
    cCharacter* t = Npc(130, 101);
    Engage(g, t);
    Sent(slot);
    cCombat::DoCombat(g, servertime);
    EXPECT_EQ(g->pos.x, 130);
    EXPECT_EQ(g->pos.y, 101);
    EXPECT_EQ(g->GetCombatTarget(), t);
    bool halt = false;
    for (const auto& p : Sent(slot))
        if (p.id == 0x1C && p.Text(44) == "Halt, scoundrel!") halt = true;
    EXPECT_TRUE(halt);
}

TEST_F(StepTest, ArchersSpendAmmunitionOnlyWhenTheyShoot) {
    int32_t slot = -1;
    cCharacter* a = Player(100, 100, &slot);
    Wield(a, 0x13B2);  // bow
    cWorldItem* pack = PackOf(a);
    cCharacter* t = Npc(105, 100);
    Engage(a, t);
    // No skill check passes, so the later shot is a miss, and it still costs an arrow and 2
    // stamina.
    Pass({});
    Sent(slot);
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(SysTexts(Sent(slot)), Texts{"You are out of ammunitions!"});
    EXPECT_EQ(a->combatTimeout - servertime, 2142u) << "the swing timer restarts";
    EXPECT_EQ(a->stamina, 100) << "no shot, no stamina";

    cWorldItem* arrows = Inside(pack->serial, 0x0F3F);
    arrows->amount = 5;
    a->combatTimeout = a->prevCombatTimeout = 0;
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(a->CountItems(0x0F3F, -1, -1), 4);
    EXPECT_EQ(a->stamina, 98);
    EXPECT_EQ(a->defender, 1) << "the shot engages the target";
    EXPECT_EQ(t->GetCombatTarget(), a);
}

TEST_F(StepTest, AnArcherWithoutSightKeepsItsArrows) {
    // In reach but out of sight: more than 18 tiles away with a long reach.
    srvParms.ATTACK_DISTANCE = 30;
    cCharacter* a = Npc(100, 100, 400);
    Wield(a, 0x13B2);  // bow
    cWorldItem* arrows = Inside(PackOf(a)->serial, 0x0F3F);
    arrows->amount = 5;
    a->spAttack = 8192;
    a->spaDelay = 4;
    cCharacter* t = Npc(120, 100);
    Engage(a, t);
    // Skill 31 passes, so the unhurt target cannot be put down to a failed check of it.
    Pass({31});
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(a->CountItems(0x0F3F, -1, -1), 5);
    EXPECT_EQ(a->combatTimeout - servertime, 2142u) << "the swing timer restarts";
    EXPECT_EQ(a->prevCombatTimeout, a->combatTimeout);
    EXPECT_EQ(a->spaTime, servertime + 4000u) << "the spell step ran, without sight throwing nothing";
    EXPECT_EQ(t->hp, 100);
    EXPECT_EQ(a->GetCombatTarget(), t);
}

TEST_F(StepTest, StaminaPaysForTheSwingButNotForAGameMaster) {
    int32_t slot = -1;
    cCharacter* a = Player(100, 100, &slot);
    // A swing costs 2 stamina, as the archer's drop from 100 to 98 shows, so 1 is just too little.
    a->stamina = 1;
    cCharacter* t = Npc(101, 100);
    Engage(a, t);
    Pass({43, 27});
    Sent(slot);
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(SysTexts(Sent(slot)), Texts{"You are too tired to attack."});
    EXPECT_EQ(t->hp, 100);
    EXPECT_NE(a->combatTimeout, 0u);

    a->priv = 0x01;
    a->stamina = 0;
    a->skill[27] = 1000;
    Wield(a, 0x13FF)->att = 20;
    // The katana is rolled on skill 40 where the bare hands above were rolled on 43, so the
    // passing set changes with the weapon.
    Pass({40, 27});
    // The refused swing restarted the timer; without this reset the second step would find the
    // attacker not ready.
    a->combatTimeout = a->prevCombatTimeout = 0;
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(a->stamina, 0);
    EXPECT_LT(t->hp, 100) << "an unrestricted Game Master swings tired";
    EXPECT_FALSE(a->HasSwingTarget()) << "the swing is resolved in the same step";
    EXPECT_EQ(a->prevCombatTimeout, a->combatTimeout);
}

TEST_F(StepTest, AnNpcKillerLeavesWarMode) {
    worldHooks.handleDeath = HandleDeath;
    cCharacter* a = Npc(100, 100);
    // Equal bounds take the chance out of the base damage, and 100 is ample against 1 hit point.
    a->loDamage = a->hiDamage = 100;
    a->skill[27] = 1000;
    cCharacter* t = Npc(101, 100, 0x33, 1);
    Engage(a, t);
    Pass({43});
    cCombat::DoCombat(a, servertime);
    EXPECT_EQ(t->hp, 0);
    EXPECT_EQ(a->war, 0);
}

// The kill can be counted by the death handling or by the combat step, and the rows with and
// without the aggressor mark see that exactly one of them does it. The murderer text belongs to
// reaching the limit: going from 1 to 2 with a limit of 2 brings it, going from 2 to 3 does not
// repeat it.
TEST_F(StepTest, AnInnocentKillIsCountedOnce) {
    worldHooks.handleDeath = HandleDeath;
    struct Case {
        bool aggressor;  // the death itself counts only the aggressor's kill
        int32_t killsBefore;
        int32_t maxKills;
        Texts texts;
    } cases[] = {
        {true, 0, 4, {"You have killed 1 innocent people."}},
        {false, 0, 4, {"You have killed 1 innocent people."}},
        {true, 1, 2, {"You have killed 2 innocent people.", "You are now a murderer!"}},
        {false, 2, 2, {"You have killed 3 innocent people."}},
    };
    int x = 100;
    for (const auto& c : cases) {
        srvParms.MAXKILLS = c.maxKills;
        int32_t slot = -1;
        cCharacter* a = Player(x, 100, &slot);
        a->kills = c.killsBefore;
        a->skill[27] = 1000;
        cWorldItem* katana = Wield(a, 0x13FF);
        katana->att = 60;
        cCharacter* t = Player(x + 1, 100);
        t->hp = 1;
        Engage(a, t);
        Engage(t, a);
        // The two marks are set opposite to each other, so each row has one aggressor and
        // overrides what Engage leaves open.
        a->defender = c.aggressor ? 1 : 0;
        t->defender = c.aggressor ? 0 : 1;
        Pass({40, 27});
        Sent(slot);
        cCombat::DoCombat(a, servertime);
        ASSERT_EQ(t->dead, 1) << c.aggressor;
        EXPECT_EQ(a->kills, c.killsBefore + 1) << c.aggressor << " " << c.killsBefore;
        Texts texts;
        // The fight may send other system texts too; those beginning with "You" are kept and
        // compared in order.
        for (const auto& s : SysTexts(Sent(slot)))
            if (s.rfind("You", 0) == 0) texts.push_back(s);
        EXPECT_EQ(texts, c.texts) << c.aggressor << " " << c.killsBefore;
        EXPECT_EQ(a->war, 0);
        // The next pair fights ten tiles on, away from the dead and the survivor of this row.
        x += 10;
    }
}

}  // namespace
