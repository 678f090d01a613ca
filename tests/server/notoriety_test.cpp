// How characters are seen, karma and fame, the criminal flag, the start of a
// fight, the call for guards and exploding potions.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>

#include "server/TmpEff.h"
#include "core/clock.h"
#include "world/copies.h"
#include "server/rules_fixture.h"

namespace {

using namespace rules;

// Checks the rules for standing, crime and violence: a test places characters or items on open
// land, in town or in an arena, calls a rule function directly, then reads back fields, sent
// packets and the guards that appeared. Cases in a table share one world, so each loop resets or
// deletes whatever would leak into the next case. Waits are tested by adding to servertime instead
// of sleeping. The potion tests at the end use a fixture of their own, whose thrower stands
// outside the blast.
class NotorietyTest : public RulesTest {};

// The expected values fit a step that is a fraction of the gap to the target: a 75th upward (3000
// / 75 = 40), a 50th for falling karma (from 5000 toward -2000 is 7000 / 50 = 140, so 4860) and a
// 25th for fame at death (1000 / 25 = 40, so 960). The bounds are applied after the step, and the
// message follows the step, not the bounding: 12000 toward 11000 reports a small loss of 20
// although the stored value drops to 10000.
TEST_F(NotorietyTest, KarmaAndFameMoveTowardTheirTargets) {
    cCharacter* p = nullptr;
    const int32_t slot = Innocent(kOpenX, kOpenY, &p, "Pat");
    cCharacter* other = Creature(kOpenX + 1, kOpenY, 0, 0x0033, "a slime");
    struct Case {
        const char* what;
        bool fame;
        int32_t before;
        int32_t otherKarma;  // karma cases: the other one's karma; 99 for none
        int32_t target;
        bool dead;
        int32_t after;
        const char* message;  // null: none
    } cases[] = {
        {"a creature of karma -3000 killed", false, 0, -3000, 3000, false, 40, "You have gained some karma."},
        {"an innocent of karma 2000 killed", false, 5000, 2000, -2000, false, 4860,
         "You have lost a huge amount of karma."},
        {"a creature of karma 0 costs nothing", false, 500, 0, 0, false, 500, nullptr},
        {"an evil one costs nothing", false, 500, -100, 100, false, 500, nullptr},
        {"a small gain", false, 0, -1500, 1500, false, 20, "You have gained a little karma."},
        {"a gain of 100", false, 0, -7500, 7500, false, 100, "You have gained alot of karma."},
        {"over the bound, toward 11000", false, 12000, 99, 11000, false, 10000, "You have lost a little karma."},
        {"below the bound, no move", false, -12000, 99, -12000, false, -10000, nullptr},
        {"fame 1000 at death", true, 1000, 0, 0, true, 960, "You have lost some fame."},
        {"fame over the bound", true, 12000, 0, 0, false, 10000, nullptr},
        {"fame gained", true, 0, 0, 7500, false, 100, "You have gained alot of fame."},
        {"fame 0 at death", true, 0, 0, 0, true, 0, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Discards what the slot was sent before, since the exact comparison of texts below must
        // see this case's message alone.
        Sent(slot);
        p->dead = k.dead ? 1 : 0;
        // AdjustFame also counts a death when the character is dead, so the expected count is
        // taken relative to the value before the call.
        const int32_t deaths = p->deaths;
        if (k.fame) {
            p->fame = k.before;
            AdjustFame(p, k.target);
            EXPECT_EQ(p->fame, k.after);
            EXPECT_EQ(p->deaths, deaths + (k.dead ? 1 : 0));
        } else {
            p->karma = k.before;
            other->karma = k.otherKarma;
            // The marker 99 becomes a null other. Karma still falls then (12000 toward 11000),
            // whereas another of karma 0 or below spares the character the loss.
            AdjustKarma(p, k.otherKarma == 99 ? nullptr : other, k.target);
            EXPECT_EQ(p->karma, k.after);
        }
        const auto texts = SysTexts(Sent(slot));
        if (k.message == nullptr) {
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(texts, std::vector<std::string>{k.message});
        }
    }
    // NPCs change karma without a word and never fame.
    other->karma = 0;
    // An NPC gets the same step as a player, 7500 / 75 = 100.
    AdjustKarma(other, nullptr, 7500);
    EXPECT_EQ(other->karma, 100);
    other->fame = 0;
    AdjustFame(other, 7500);
    EXPECT_EQ(other->fame, 0);
}

// Karma and fame anywhere in the 32-bit range, and targets as wide as the
// negated karma of any victim: worked without overflow and kept in bounds.
TEST_F(NotorietyTest, KarmaAndFameAtTheEndsOfTheirRange) {
    cCharacter* p = nullptr;
    const int32_t slot = Innocent(kOpenX, kOpenY, &p, "Pat");
    cCharacter* good = Creature(kOpenX + 1, kOpenY, 0, 0x0033, "a sprite");
    // Positive karma is needed here: with a victim of karma 0 or below the falling cases would be
    // spared and would not reach the arithmetic under test.
    good->karma = 100;
    // Held in 64 bits because the negated INT32_MIN, 2147483648, does not fit in 32. Even the gap
    // between the two ends, 4294967296, must be worked in the wider type.
    constexpr int64_t kMin = INT32_MIN, kMax = INT32_MAX;
    struct Case {
        const char* what;
        bool fame;
        int32_t before;
        // Wider than the stored karma and fame, so that a target may lie outside the 32-bit range.
        int64_t target;
        bool dead;
        int32_t after;
        const char* message;  // null: none
    } cases[] = {
        {"karma at the least, toward the negated least", false, INT32_MIN, -kMin, false, -10000,
         "You have gained a huge amount of karma."},
        {"karma 0, toward the negated least", false, 0, -kMin, false, 10000, "You have gained a huge amount of karma."},
        {"karma at the most, toward the negated most", false, INT32_MAX, -kMax, false, 10000,
         "You have lost a huge amount of karma."},
        {"karma 0, toward the negated most", false, 0, -kMax, false, -10000, "You have lost a huge amount of karma."},
        {"karma at the least, target the least", false, INT32_MIN, kMin, false, -10000, nullptr},
        {"karma at the most, target the most", false, INT32_MAX, kMax, false, 10000, nullptr},
        {"karma at the upper bound, one above", false, 10000, 10001, false, 10000, nullptr},
        {"karma one above the bound, no move", false, 10001, 10001, false, 10000, nullptr},
        {"karma at the lower bound, one below", false, -10000, -10001, false, -10000, nullptr},
        {"karma one below the bound, falling", false, -10001, -20000, false, -10000,
         "You have lost a huge amount of karma."},
        {"fame at the least, toward the most", true, INT32_MIN, kMax, false, 0, "You have gained a huge amount of fame."},
        {"fame 0, toward the most", true, 0, kMax, false, 10000, "You have gained a huge amount of fame."},
        {"fame at the most, at death", true, INT32_MAX, 0, true, 10000, "You have lost a huge amount of fame."},
        {"fame at the least, at death", true, INT32_MIN, 0, true, 0, nullptr},
        {"fame at the bound, one above", true, 10000, 10001, false, 10000, nullptr},
        {"fame one above the bound", true, 10001, 0, false, 10000, nullptr},
    };
    // The bounds hide the size of a step but the message shows its direction. From INT32_MIN
    // toward 2147483648 the step is about 57 million, which still leaves karma far below -10000,
    // so it ends there with a gain reported. A gap of 1, as from 10000 to 10001, rounds to no step
    // and gives no message.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Sent(slot);
        p->dead = k.dead ? 1 : 0;
        if (k.fame) {
            p->fame = k.before;
            AdjustFame(p, k.target);
            EXPECT_EQ(p->fame, k.after);
        } else {
            p->karma = k.before;
            AdjustKarma(p, good, k.target);
            EXPECT_EQ(p->karma, k.after);
        }
        const auto texts = SysTexts(Sent(slot));
        if (k.message == nullptr) {
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(texts, std::vector<std::string>{k.message});
        }
    }
    // The death count stops at its top.
    p->dead = 1;
    // One more death would overflow the signed counter, so it has to stay at INT32_MAX.
    p->deaths = INT32_MAX;
    AdjustFame(p, 0);
    EXPECT_EQ(p->deaths, INT32_MAX);
    // The stored forms of what scripts and gumps ask for.
    for (const int64_t v : {kMin, int64_t{-10001}, int64_t{-10000}, int64_t{0}, int64_t{10000}, int64_t{10001}, kMax}) {
        // Karma is bounded on both sides, fame has 0 as its floor: -10001 becomes -10000 as karma
        // and 0 as fame.
        EXPECT_EQ(BoundedKarma(v), std::clamp<int64_t>(v, -10000, 10000)) << v;
        EXPECT_EQ(BoundedFame(v), std::clamp<int64_t>(v, 0, 10000)) << v;
    }
}

TEST_F(NotorietyTest, NotorietyByKindAiTypeBodyAndOwner) {
    cCharacter* owner = nullptr;
    Innocent(kTownX, kTownY, &owner, "Owner");
    // Set by hand and not worked out from kills, so the pet case below can only get this value by
    // copying its owner's.
    owner->notoriety = kNotoMurderer;
    struct Case {
        const char* what;
        // Runs when the case's turn comes, not when the table is built, so options it sets take
        // effect after the reset in the loop.
        std::function<cCharacter*()> make;
        uint8_t expected;
    } cases[] = {
        {"a player with MAXKILLS kills, criminal too", [] {
             // Four kills reach the limit while three in the next case do not, and being a
             // murderer outranks the running criminal time.
             cCharacter* c = NewChar(kOpenX, kOpenY);
             c->kills = 4;
             c->criminalTime = 99999;
             return c;
         }, kNotoMurderer},
        {"a player below MAXKILLS", [] {
             cCharacter* c = NewChar(kOpenX, kOpenY);
             c->kills = 3;
             c->criminalTime = -1;
             return c;
         }, kNotoInnocent},
        {"a player with criminal time 0", [] {
             // Zero counts as no criminal time, just as -1 does in the case before.
             cCharacter* c = NewChar(kOpenX, kOpenY);
             c->criminalTime = 0;
             return c;
         }, kNotoInnocent},
        {"a criminal player", [] {
             cCharacter* c = NewChar(kOpenX, kOpenY);
             c->criminalTime = 99999;
             return c;
         }, kNotoCriminal},
        {"a guard", [] { return Creature(kOpenX, kOpenY, 4, 0x0033, "g"); }, kNotoInnocent},
        {"a player vendor", [] { return Creature(kOpenX, kOpenY, 17, 0x0033, "v"); }, kNotoInnocent},
        {"an evil NPC", [] { return Creature(kOpenX, kOpenY, 2, 0x0190, "e"); }, kNotoMurderer},
        {"AI type 50", [] { return Creature(kOpenX, kOpenY, 50, 0x0033, "e"); }, kNotoMurderer},
        {"a human NPC", [] { return Creature(kOpenX, kOpenY, 0, 0x0191, "h"); }, kNotoInnocent},
        {"a polymorphed human", [] {
             // The shown body is a creature's; the true body 400 is 0x0190, the human one, and it
             // decides.
             cCharacter* c = Creature(kOpenX, kOpenY, 0, 0x0033, "p");
             c->trueBody = 400;
             UpdateNotoriety(c);
             return c;
         }, kNotoInnocent},
        {"an animal, not guarded", [] { return Creature(kTownX, kTownY, 0, 0x00CC, "a"); }, kNotoCriminal},
        {"an animal guarded in town", [] {
             srvParms.ANIMALS_GUARDED = 1;
             return Creature(kTownX, kTownY, 0, 0x00CC, "a");
         }, kNotoInnocent},
        {"an animal guarded, outside", [] {
             srvParms.ANIMALS_GUARDED = 1;
             return Creature(kOpenX, kOpenY, 0, 0x00CC, "a");
         }, kNotoCriminal},
        {"a tamed pet in town shows its owner's", [owner] {
             // Guarding is switched on so that the town alone would make this animal innocent; the
             // murderer's colour therefore has to come from the owner.
             srvParms.ANIMALS_GUARDED = 1;
             cCharacter* c = Npc(kTownX, kTownY);
             c->SetBody(0x00CC);
             c->trueBody = 0x00CC;
             c->SetOwnSerial(owner->serial);
             UpdateNotoriety(c);
             return c;
         }, kNotoMurderer},
        {"a pet whose owner is gone keeps its byte", [] {
             // No character has the owner serial set here. Judged as an ordinary animal outside
             // town it would turn criminal, so staying innocent shows that the byte was left
             // alone.
             cCharacter* c = Npc(kOpenX, kOpenY);
             c->SetBody(0x00CC);
             c->notoriety = kNotoInnocent;
             c->SetOwnSerial(0x3FFFFF00);
             UpdateNotoriety(c);
             return c;
         }, kNotoInnocent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Some cases switch this on, and without the reset the animals after them would be judged
        // as guarded.
        srvParms.ANIMALS_GUARDED = 0;
        cCharacter* c = k.make();
        // Some makers have already called this, so a repeated call has to give the same answer.
        UpdateNotoriety(c);
        EXPECT_EQ(c->notoriety, k.expected);
    }
}

TEST_F(NotorietyTest, MakeCriminalFlagsPlayersOutsideArenas) {
    cCharacter* p = nullptr;
    const int32_t slot = Innocent(kOpenX, kOpenY, &p, "Pat");
    MakeCriminal(p);
    // The flag is a deadline on servertime, 120000 ms or two minutes ahead, and not a remaining
    // duration.
    EXPECT_EQ(p->criminalTime, static_cast<int32_t>(servertime + 120000));
    EXPECT_EQ(p->notoriety, kNotoCriminal);
    EXPECT_EQ(SysTexts(Sent(slot)), std::vector<std::string>{"You are now a criminal!"});
    EXPECT_TRUE(Guards().empty()) << "no guards on open land";

    // Moves into the running two minutes, so that a renewed deadline differs from the first one by
    // 30000.
    servertime += 30000;
    MakeCriminal(p);
    EXPECT_EQ(p->criminalTime, static_cast<int32_t>(servertime + 120000)) << "the deadline starts again";
    EXPECT_EQ(SysTexts(Sent(slot)), std::vector<std::string>{"You are now a criminal!"});

    cCharacter* npc = Creature(kOpenX, kOpenY, 0, 0x0190, "n");
    MakeCriminal(npc);
    // The value -1 means no criminal time is set; NPCs never receive one from this call.
    EXPECT_EQ(npc->criminalTime, -1);

    cCharacter* fighter = nullptr;
    const int32_t arena = Innocent(kArenaX, kArenaY, &fighter, "Fighter");
    MakeCriminal(fighter);
    // Fights inside an arena are no crime: neither the deadline nor the message appears.
    EXPECT_EQ(fighter->criminalTime, -1);
    EXPECT_TRUE(SysTexts(Sent(arena)).empty());

    cCharacter* townsman = nullptr;
    Innocent(kTownX, kTownY, &townsman, "Towny");
    MakeCriminal(townsman);
    const auto guards = Guards();
    ASSERT_EQ(guards.size(), 1u) << "a crime in town calls a guard";
    EXPECT_EQ(guards[0]->GetCombatTarget(), townsman);
}

// Distances decide the targets: from the wolf the deer is 2 tiles away and the bear 8. The watcher
// is an online player, since the notice to onlookers can only be read from what a client was sent.
TEST_F(NotorietyTest, BeginAttackTakesTheNearerEnemyAndTellsOnlookersOnce) {
    cCharacter* watcher = nullptr;
    const int32_t watch = Innocent(kOpenX + 5, kOpenY, &watcher, "Watcher");
    cCharacter* wolf = Creature(kOpenX, kOpenY, 0, 0x00E1, "a wolf");
    cCharacter* deer = Creature(kOpenX + 2, kOpenY, 0, 0x00ED, "a deer");
    cCharacter* bear = Creature(kOpenX + 8, kOpenY, 0, 0x00A7, "a bear");
    Sent(watch);
    BeginAttack(wolf, deer);
    EXPECT_EQ(wolf->GetCombatTarget(), deer);
    // The aggressor carries defender 1 and the attacked one 0, the reverse of what the field's
    // name suggests.
    EXPECT_EQ(wolf->defender, 1);
    EXPECT_EQ(deer->GetCombatTarget(), wolf);
    EXPECT_EQ(deer->defender, 0);
    EXPECT_EQ(wolf->war, 1);
    EXPECT_EQ(deer->war, 1);
    const auto emotes = Emotes(Sent(watch));
    ASSERT_EQ(emotes.size(), 1u);
    EXPECT_EQ(emotes[0].first, static_cast<uint32_t>(deer->serial)) << "shown over the attacked";
    EXPECT_EQ(emotes[0].second, "You see a wolf attacking a deer!");

    // The bear is farther than the deer: the wolf keeps the deer; the deer
    // was attacked again within ten seconds: no second notice.
    BeginAttack(wolf, bear);
    EXPECT_EQ(wolf->GetCombatTarget(), deer);
    // The bear had no enemy yet, so it turns on the wolf even though the wolf does not turn on it.
    EXPECT_EQ(bear->GetCombatTarget(), wolf);
    BeginAttack(bear, deer);
    const auto later = Emotes(Sent(watch));
    // Two attacks have happened since the last reading, but the ten seconds count for the one
    // attacked: the bear's first notice goes out, the deer's second does not.
    ASSERT_EQ(later.size(), 1u) << "the wolf on the bear is told; the deer's ten seconds still run";
    EXPECT_EQ(later[0].second, "You see a wolf attacking a bear!");

    // A guard with a target keeps it; a decoy and the dead take no part.
    cCharacter* guard = Creature(kOpenX + 1, kOpenY + 1, 4, 0x0190, "a guard");
    // The target is set before the wolf attacks, to show that a guard is not drawn off by an
    // attack on itself.
    guard->SetCombatTarget(bear);
    BeginAttack(wolf, guard);
    EXPECT_EQ(guard->GetCombatTarget(), bear);
    cCharacter* decoy = Creature(kOpenX + 1, kOpenY + 2, 0, 0x00CC, "a ridden horse");
    // A negative doppelganger marks a decoy. It is tried both as the attacked and as the attacker,
    // and gets no target either way.
    decoy->doppelganger = -3;
    BeginAttack(wolf, decoy);
    BeginAttack(decoy, wolf);
    EXPECT_FALSE(decoy->HasCombatTarget());
    deer->dead = 1;
    cCharacter* fox = Creature(kOpenX + 1, kOpenY - 1, 0, 0x00E1, "a fox");
    BeginAttack(fox, deer);
    EXPECT_FALSE(fox->HasCombatTarget());
}

// Unlike an attack weighed by distance, this pairs the two at once. A decoy on either side cancels
// it, so the last call leaves a's earlier target in place.
TEST_F(NotorietyTest, EngageCombatMakesBothFightTheFirstAsAggressor) {
    cCharacter* a = Creature(kOpenX, kOpenY, 0, 0x00E1, "a");
    cCharacter* b = Creature(kOpenX + 1, kOpenY, 0, 0x00E1, "b");
    EngageCombat(a, b);
    EXPECT_EQ(a->GetCombatTarget(), b);
    EXPECT_EQ(b->GetCombatTarget(), a);
    EXPECT_EQ(a->defender, 1);
    EXPECT_EQ(b->defender, 0);
    cCharacter* decoy = Creature(kOpenX + 2, kOpenY, 0, 0x00E1, "c");
    decoy->doppelganger = -1;
    EngageCombat(decoy, a);
    EXPECT_FALSE(decoy->HasCombatTarget());
    EXPECT_EQ(a->GetCombatTarget(), b);
}

// Each bystander breaks one condition: 15 tiles instead of 14, another plane, innocent, or dead.
// Only the evil one at 14 tiles meets them all.
TEST_F(NotorietyTest, GuardsComeOnWrongdoersNearTheCallerOncePerTenSeconds) {
    cCharacter* caller = nullptr;
    Innocent(kTownX, kTownY, &caller, "Caller");
    cCharacter* near = Creature(kTownX + 14, kTownY, 2, 0x0033, "near");
    Creature(kTownX + 15, kTownY, 2, 0x0033, "far");
    cCharacter* elsewhere = Creature(kTownX + 3, kTownY, 2, 0x0033, "elsewhere");
    // The character is taken out of the map index before its plane changes and put back
    // afterwards, so the index agrees with its position.
    mapRegions->RemoveChar(elsewhere);
    elsewhere->pos.plane = 1;
    mapRegions->AddChar(elsewhere);
    Creature(kTownX + 2, kTownY, 0, 0x0191, "an innocent");
    cCharacter* dead = Creature(kTownX + 4, kTownY, 2, 0x0033, "dead");
    dead->dead = 1;

    CallGuards(caller);
    auto guards = Guards();
    ASSERT_EQ(guards.size(), 1u) << "only the evil one at 14 tiles on this plane";
    EXPECT_EQ(guards[0]->GetCombatTarget(), near);
    // While this guard lived, it would itself keep a second from coming for the same target, and
    // the wait between calls could not be tested.
    charManager->DeleteChar(guards[0]);

    // The wait is 10000 ms: a call after 9999 is ignored, and one more millisecond lets it
    // through.
    servertime += 9999;
    CallGuards(caller);
    EXPECT_TRUE(Guards().empty()) << "within ten seconds";
    servertime += 1;
    CallGuards(caller);
    EXPECT_EQ(Guards().size(), 1u);
    for (cCharacter* g : Guards()) charManager->DeleteChar(g);

    // Outside town nobody comes; a criminal caller is taken too.
    cCharacter* rogue = nullptr;
    // At 40 tiles the earlier wrongdoers are out of reach. No time has passed since the last call,
    // so the ten seconds must run separately for each caller.
    Innocent(kTownX + 40, kTownY, &rogue, "Rogue");
    rogue->criminalTime = 99999;
    // Setting the time alone does not change how the character is seen; this refreshes the
    // notoriety before the call.
    UpdateNotoriety(rogue);
    CallGuards(rogue);
    guards = Guards();
    ASSERT_EQ(guards.size(), 1u);
    EXPECT_EQ(guards[0]->GetCombatTarget(), rogue);
    cCharacter* outside = nullptr;
    Innocent(kOpenX, kOpenY, &outside, "Out");
    Creature(kOpenX + 1, kOpenY, 2, 0x0033, "evil");
    CallGuards(outside);
    // The count is still the rogue's guard from before; the call on open land added none.
    EXPECT_EQ(Guards().size(), 1u);
}

TEST_F(NotorietyTest, ACriminalHuntedByHisGuardCallsNoOther) {
    // What became of the first guard before the criminal's next crime, and
    // whether that crime calls a second one.
    struct Case {
        const char* what;
        // Alters the first guard after it has been called. The second character serves as another
        // target for it.
        std::function<void(cCharacter* guard, cCharacter* other)> change;
        bool anotherComes;
    } cases[] = {
        {"it still hunts him", [](cCharacter*, cCharacter*) {}, false},
        {"it died", [](cCharacter* g, cCharacter*) { g->dead = 1; }, true},
        {"it left the world", [](cCharacter* g, cCharacter*) { charManager->DeleteChar(g); }, true},
        {"its lifetime ran out", [](cCharacter* g, cCharacter*) { g->lifetime = GetClock() - 1; }, true},
        {"it hunts another", [](cCharacter* g, cCharacter* o) { g->SetCombatTarget(o); }, true},
    };
    for (const Case& c : cases) {
        // Guards left by the case before would spoil the count of one below.
        for (cCharacter* g : Guards()) charManager->DeleteChar(g);
        cCharacter* rogue = nullptr;
        Innocent(kTownX, kTownY, &rogue, "Rogue");
        cCharacter* other = Creature(kTownX + 30, kTownY, 2, 0x0033, "other");
        MakeCriminal(rogue);
        auto guards = Guards();
        ASSERT_EQ(guards.size(), 1u) << c.what;
        ASSERT_TRUE(HuntedByCalledGuard(rogue)) << c.what;
        // Repeated crimes and calls of every kind while it hunts.
        MakeCriminal(rogue);
        // The direct call is refused as well, so the check for a hunting guard does not depend on
        // coming through MakeCriminal.
        SpawnGuard(rogue, rogue, rogue->pos.x, rogue->pos.y, rogue->pos.z);
        EXPECT_EQ(Guards().size(), 1u) << c.what;
        // Kept by value because the change may delete the guard, after which the pointer must not
        // be read.
        const int32_t first = guards[0]->serial;
        c.change(guards[0], other);
        // Two crimes in a row: the first may bring a replacement, and that replacement must then
        // keep the second from bringing another.
        MakeCriminal(rogue);
        MakeCriminal(rogue);
        size_t others = 0;
        for (cCharacter* g : Guards())
            if (g->serial != first && g->GetCombatTarget() == rogue) ++others;
        EXPECT_EQ(others, c.anotherComes ? 1u : 0u) << c.what;
        // True in every case, either through the first guard or through the one that replaced it.
        EXPECT_EQ(HuntedByCalledGuard(rogue), true) << c.what;
        charManager->DeleteChar(other);
        charManager->DeleteChar(rogue);
    }
}

TEST_F(NotorietyTest, ACallForGuardsOnManyWrongdoersCallsOneOnEach) {
    cCharacter* caller = nullptr;
    Innocent(kTownX, kTownY, &caller, "Caller");
    cCharacter* a = Creature(kTownX + 1, kTownY, 2, 0x0033, "a");
    cCharacter* b = Creature(kTownX + 2, kTownY, 2, 0x0033, "b");
    CallGuards(caller);
    auto guards = Guards();
    ASSERT_EQ(guards.size(), 2u) << "one guard each, and no guard visited by the call that made it";
    // Different targets here, each of them a or b by the next check, together prove one guard for
    // each wrongdoer.
    EXPECT_NE(guards[0]->GetCombatTarget(), guards[1]->GetCombatTarget());
    for (cCharacter* g : guards) EXPECT_TRUE(g->GetCombatTarget() == a || g->GetCombatTarget() == b);
    // Their guards hunt them: a second caller after the pause adds none.
    cCharacter* second = nullptr;
    // A new caller has no wait running, so only the guards already hunting keep a second pair from
    // coming.
    Innocent(kTownX, kTownY + 1, &second, "Second");
    CallGuards(second);
    EXPECT_EQ(Guards().size(), 2u);
}

// Potions explode at the open spot. The thrower stands ten tiles west, beyond the radius of 4 that
// the default size gives (1000 / 250). Victims have 200 hit points, more than the largest loss
// tested, so they survive and the loss can be measured.
class PotionTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        Innocent(kOpenX - 10, kOpenY, &thrower_, "Thrower");
    }
    static cWorldItem* Potion(int x, int y, int32_t strength, int32_t size = 1000) {
        cWorldItem* p = itemManager->NewItem(true);
        p->SetId(0x0F0D);
        p->type = 19;
        p->morez = strength;
        p->morex = size;
        p->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0);
        mapRegions->AddItem(p);
        return p;
    }
    cCharacter* Victim(int dx, int dy) {
        cCharacter* c = Creature(kOpenX + dx, kOpenY + dy, 0, 0x00E1, "victim");
        c->hp = c->strength = 200;
        return c;
    }
    cCharacter* thrower_ = nullptr;
};

// The smaller of the two axis distances is taken off and 2 added: at 3 east and 1 north the loss
// is the base - 1 + 2. For strength 3, with a base of 20 to 40, that gives 21 to 41. An unknown
// strength such as 7 is logged and does the damage of strength 1.
TEST_F(PotionTest, DamageByStrengthLessTheSmallerDistance) {
    struct Case {
        int32_t strength;
        int32_t low, high;
        bool logged;
    } cases[] = {{1, 5, 10, false}, {2, 10, 20, false}, {3, 20, 40, false}, {7, 5, 10, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strength);
        LogCapture log;
        cCharacter* hit = Victim(3, -1);  // 3 east, 1 north: loses base - 1 + 2
        cCharacter* beyond = Victim(5, 0);
        cWorldItem* potion = Potion(kOpenX, kOpenY, k.strength);
        ExplodePotion(thrower_, potion);
        const int32_t lost = 200 - hit->hp;
        EXPECT_GE(lost, k.low + 1);
        EXPECT_LE(lost, k.high + 1);
        EXPECT_EQ(beyond->hp, 200) << "radius 1000 / 250 = 4";
        EXPECT_EQ(potion->deleted, 1);
        EXPECT_EQ(hit->GetCombatTarget(), thrower_) << "the survivor turns on the thrower";
        EXPECT_EQ(log.Contains('E', "switch reached default for 7"), k.logged);
        // Both are removed so that the next potion meets fresh victims at the same tiles.
        charManager->DeleteChar(hit);
        charManager->DeleteChar(beyond);
    }
}

// At one tile each way a strength 3 potion costs an ordinary victim at least 20 - 1 + 2 = 21, so
// unchanged hit points mean the victim was passed over.
TEST_F(PotionTest, SomeAreSpared) {
    struct Case {
        const char* what;
        std::function<void(cCharacter&)> make;
    } cases[] = {
        {"invulnerable", [](cCharacter& c) { c.priv |= 0x04; }},
        {"a player vendor", [](cCharacter& c) { c.npcAiType = 17; }},
        {"a decoy", [](cCharacter& c) { c.doppelganger = -1; }},
        {"a Game Master", [](cCharacter& c) {
             c.npc = 0;
             c.priv |= 0x01;
         }},
        {"account 0", [](cCharacter& c) {
             c.npc = 0;
             c.account = 0;
         }},
        {"a player not online", [](cCharacter& c) {
             // Clearing npc makes the creature a player, and then its account has to be online for
             // the blast to count.
             c.npc = 0;
             c.account = 77;
         }},
        {"another plane", [](cCharacter& c) {
             mapRegions->RemoveChar(&c);
             c.pos.plane = 1;
             mapRegions->AddChar(&c);
         }},
        {"too high above", [](cCharacter& c) { c.pos.z = 5; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        cCharacter* c = Victim(1, 1);
        k.make(*c);
        ExplodePotion(thrower_, Potion(kOpenX, kOpenY, 3));
        EXPECT_EQ(c->hp, 200);
        charManager->DeleteChar(c);
    }
}

TEST_F(PotionTest, PotionsOnTheGroundNearbyStartTheirCountdown) {
    cWorldItem* next = Potion(kOpenX + 2, kOpenY - 2, 1);
    cWorldItem* marked = Potion(kOpenX + 1, kOpenY, 1);
    // The value 13 marks a potion whose countdown already runs; it must not be started a second
    // time.
    marked->morey = 13;
    cWorldItem* far = Potion(kOpenX + 3, kOpenY, 1);
    // Taken after all the potions lie ready, so the single added effect belongs to the unmarked
    // potion two tiles off; the one at three tiles is out of reach.
    const int32_t before = tmpEffects.Count();
    ExplodePotion(thrower_, Potion(kOpenX, kOpenY, 1));
    EXPECT_EQ(tmpEffects.Count(), before + 1);
    EXPECT_EQ(next->morey, 13) << "its countdown runs";
    EXPECT_EQ(far->morey, 0);
    EXPECT_EQ(next->deleted + marked->deleted + far->deleted, 0);
}

TEST_F(PotionTest, APotionInACarriedPackGoesOffAtItsCarrier) {
    cCharacter* carrier = Victim(0, 0);
    cWorldItem* pack = Wear(carrier, 0x0E75, 21);
    pack->type = 1;
    cWorldItem* potion = Potion(kOpenX, kOpenY, 3);
    ASSERT_TRUE(potion->SetContSerial(pack->serial));
    // Inside a container the position is a place in the pack, not on the map. Only by going up to
    // the carrier can the blast find its centre at the open spot.
    potion->pos = cCoord(50, 50, 0, 0);
    cCharacter* beside = Victim(2, 0);
    // One tile away, near enough to be set off by a potion on the ground, which makes its
    // unchanged state below meaningful.
    cWorldItem* lying = Potion(kOpenX + 1, kOpenY, 1);
    const int32_t effects = tmpEffects.Count();
    ExplodePotion(thrower_, potion);
    EXPECT_LT(carrier->hp, 200);
    EXPECT_LT(beside->hp, 200);
    EXPECT_EQ(tmpEffects.Count(), effects) << "a potion inside a container starts no chain";
    EXPECT_EQ(lying->morey, 0);
    EXPECT_EQ(potion->deleted, 1);
}

}  // namespace
