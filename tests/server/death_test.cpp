// Death: who fought the dead one stands down and pays for the kill, ghosts,
// corpses and where the belongings go; arenas rescue.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "server/rules_fixture.h"
#include "world/worldmem.h"

namespace {

using namespace rules;

// Builds small scenes of characters and belongings in process, runs a death on them and reads the
// result from the world objects and the packets queued for each slot. Most tests call HandleDeath
// directly; the first goes through DecreaseHp.
class DeathTest : public RulesTest {
protected:
    // An ASSERT can leave a test while the allocation limit is still 0, so the limit is lifted
    // here before the base class cleans up.
    void TearDown() override {
        SetWorldAllocLimit(-1);
        RulesTest::TearDown();
    }
    // Matches a live corpse by the name stored in name2, not by serial, and returns the first hit.
    // Characters whose corpses are looked up in one test therefore need names of their own. It
    // also works for an NPC just freed, as long as its slot still holds the name.
    static cWorldItem* CorpseOf(const cCharacter* dead) {
        cAllItemsIterator all;
        for (cWorldItem* i = all.Current(); i != nullptr; all.Next(), i = all.Current())
            if (i->corpse == 1 && i->deleted == 0 && strcmp(i->name2, dead->name) == 0) return i;
        return nullptr;
    }
    // Puts a new item into a container given by serial. A refused container fails the test but
    // still returns the item, so callers can go on using the pointer.
    static cWorldItem* Inside(int32_t container, uint16_t id) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->pos = cCoord(50, 50, 0, 0);
        EXPECT_TRUE(item->SetContSerial(container));
        return item;
    }
    // Wears an item and sets its priv bits; 0x02 marks a newbie item, which a player's death sends
    // to the pack and not to the corpse.
    static cWorldItem* Item(cCharacter* wearer, uint16_t id, uint8_t layer, uint8_t priv = 0) {
        cWorldItem* item = Wear(wearer, id, layer);
        item->priv = priv;
        return item;
    }
};

TEST_F(DeathTest, APlayerKilledByAPlayerOnOpenLand) {
    srvParms.PVP_LOG = 1;
    cCharacter* killer = nullptr;
    const int32_t killerSlot = Innocent(kOpenX, kOpenY, &killer, "Killer");
    cCharacter* victim = nullptr;
    const int32_t victimSlot = Innocent(kOpenX + 1, kOpenY, &victim, "Victim");
    cCharacter* watcher = nullptr;
    const int32_t watchSlot = Innocent(kOpenX + 3, kOpenY, &watcher, "Watcher");
    victim->SetBody(0x0191);
    victim->skin = 0x83EA;
    victim->dir = 3;
    victim->karma = 2000;
    victim->fame = 1500;
    // Three kills put the next one at the threshold: the fourth turns the killer into a murderer,
    // and the fifth further down must not announce it again.
    killer->kills = 3;
    killer->karma = killer->fame = 0;
    killer->SetCombatTarget(victim);
    killer->SetAttacker(victim);
    victim->SetAttacker(killer);
    // Marks the killer as the one who struck first. With 0 here the kill would not count as
    // murder, as the table in the next test shows.
    killer->defender = 1;
    cWorldItem* hair = Item(victim, 0x203B, 11);
    cWorldItem* pack = Item(victim, 0x0E75, 21);
    pack->type = 1;
    cWorldItem* gold = Inside(pack->serial, 0x0EED);
    cWorldItem* book = Inside(pack->serial, 0x0EFA);
    book->type = 9;
    cWorldItem* dagger = Item(victim, 0x0F52, 1, 0x02);  // newbie
    cWorldItem* sword = Item(victim, 0x13B9, 2);
    cWorldItem* bank = Item(victim, 0x09AB, 29);
    bank->type = 1;
    // Empties the three queues of what the setup sent, so the later reads hold only packets caused
    // by the death.
    Sent(killerSlot);
    Sent(victimSlot);
    Sent(watchSlot);

    // Takes exactly the hit points left, so the death has to follow from the damage itself.
    victim->DecreaseHp(victim->hp);

    EXPECT_EQ(victim->dead, 1);
    EXPECT_EQ(victim->GetBody(), 0x0193) << "a woman's ghost";
    EXPECT_EQ(victim->trueBody, 0x0191);
    EXPECT_EQ(victim->skin, 0);
    cWorldItem* corpse = CorpseOf(victim);
    ASSERT_NE(corpse, nullptr);
    EXPECT_STREQ(corpse->name, "corpse of Victim");
    EXPECT_EQ(corpse->GetId(), 0x2006);
    EXPECT_EQ(corpse->GetColor(), 0x83EA);
    // A corpse keeps the dead one's body in amount: 0x0191 is the living body, not the ghost's
    // 0x0193.
    EXPECT_EQ(corpse->amount, 0x0191);
    EXPECT_EQ(corpse->type, 1);
    EXPECT_EQ(corpse->movable, 2);
    EXPECT_EQ(corpse->dir, 3);
    EXPECT_EQ(corpse->pos, victim->pos);
    EXPECT_EQ(corpse->contSerial, -1);
    EXPECT_EQ(corpse->more2, 1) << "an innocent's corpse";
    EXPECT_EQ(corpse->more4, static_cast<uint8_t>(srvParms.PLAYERCORPSEDECAYMULTIPLIER));
    EXPECT_EQ(corpse->morey, 1);
    EXPECT_EQ(corpse->ownSerial, victim->serial);
    EXPECT_STREQ(corpse->killerName, "Killer");
    // The decay time is in seconds and the server clock in milliseconds, hence the factor 1000
    // ahead of the player multiplier.
    EXPECT_EQ(corpse->decayTime, servertime + static_cast<uint32_t>(srvParms.DECAYTIMER) * 1000u *
                                                  static_cast<uint32_t>(srvParms.PLAYERCORPSEDECAYMULTIPLIER));

    // Belongings by layer and place.
    EXPECT_EQ(hair->contSerial, victim->serial);
    EXPECT_STREQ(hair->name, "Hair/Beard");
    EXPECT_EQ(pack->contSerial, victim->serial);
    EXPECT_EQ(pack->layer, 26) << "a ghost carries its pack hidden";
    EXPECT_EQ(gold->contSerial, corpse->serial);
    EXPECT_EQ(book->contSerial, pack->serial) << "a spellbook stays in the pack";
    EXPECT_EQ(dagger->contSerial, pack->serial) << "a newbie item goes into the pack";
    EXPECT_EQ(dagger->layer, 0);
    EXPECT_EQ(sword->contSerial, corpse->serial);
    EXPECT_EQ(sword->layer, 2);
    EXPECT_EQ(bank->contSerial, victim->serial);
    EXPECT_EQ(bank->layer, 29);
    cWorldItem* shroud = FindItemBySerial(victim->robeSerial);
    ASSERT_NE(shroud, nullptr);
    EXPECT_EQ(shroud->GetId(), 0x204E);
    EXPECT_EQ(shroud->contSerial, victim->serial);
    EXPECT_EQ(shroud->layer, 22);

    // The killer: karma, fame, the murder, the log line.
    EXPECT_EQ(killer->karma, -40) << "2000 / 50 lost for an innocent of karma 2000";
    // Fame rises by a seventy-fifth of the victim's: 1500 / 75 = 20.
    EXPECT_EQ(killer->fame, 20);
    EXPECT_EQ(killer->kills, 4);
    EXPECT_EQ(killer->notoriety, kNotoMurderer);
    EXPECT_FALSE(killer->HasCombatTarget());
    EXPECT_EQ(killer->defender, 0);
    const auto told = SysTexts(Sent(killerSlot));
    EXPECT_NE(std::find(told.begin(), told.end(), "You have killed 4 innocent people."), told.end());
    EXPECT_NE(std::find(told.begin(), told.end(), "You are now a murderer!"), told.end());
    EXPECT_EQ(victim->murdererSerial, killer->serial);
    EXPECT_NE(ReadFileText(Path("logs/PvP.log")).find("Victim was killed by Killer!\n"), std::string::npos);

    // 0xAF to the others, 0x2C to the dead one.
    const auto seen = OfId(Sent(watchSlot), 0xAF);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].U32(1), static_cast<uint32_t>(victim->serial));
    EXPECT_EQ(seen[0].U32(5), static_cast<uint32_t>(corpse->serial));
    const auto own = Sent(victimSlot);
    EXPECT_TRUE(OfId(own, 0xAF).empty());
    const auto menu = OfId(own, 0x2C);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].U8(1), 0);

    // A second kill after MAXKILLS only counts.
    cCharacter* second = nullptr;
    Innocent(kOpenX + 1, kOpenY + 1, &second, "Second");
    second->notoriety = kNotoInnocent;
    // The first death cleared both the combat target and the defender mark, so both are set again;
    // without them this kill would not be credited as a murder.
    killer->SetCombatTarget(second);
    killer->defender = 1;
    HandleDeath(second);
    const auto again = SysTexts(Sent(killerSlot));
    EXPECT_NE(std::find(again.begin(), again.end(), "You have killed 5 innocent people."), again.end());
    EXPECT_EQ(std::find(again.begin(), again.end(), "You are now a murderer!"), again.end());
}

// Each row changes one circumstance of the same kill. Only the open land row is murder, while
// karma moves in every row but the one in town, so the two outcomes are checked apart.
TEST_F(DeathTest, KillsInTownAndAmongGuildFellowsAreNoMurder) {
    struct Case {
        const char* what;
        bool town;
        bool fellows;
        bool aggressor;
        bool murder;
        bool karmaMoves;
    } cases[] = {
        {"open land", false, false, true, true, true},
        {"in town", true, false, true, false, false},
        {"guild fellows", false, true, true, false, true},
        {"the dead one struck first", false, false, false, false, true},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        srvParms.PVP_LOG = 1;
        // Each row is played 30 tiles further along y, away from the characters the earlier rows
        // left behind; the first row has offset 0.
        const int x = k.town ? kTownX : kOpenX, y = (k.town ? kTownY : kOpenY) + 30 * row++;
        cCharacter* killer = nullptr;
        Innocent(x, y, &killer, "Killer");
        cCharacter* victim = nullptr;
        Innocent(x + 1, y, &victim, "Victim");
        victim->karma = 2000;
        killer->karma = 1000;
        if (k.fellows) killer->guildNumber = victim->guildNumber = 5;
        killer->SetCombatTarget(victim);
        killer->defender = k.aggressor ? 1 : 0;
        // A log left by an earlier row would satisfy the check below, so each row starts without
        // one.
        std::remove(Path("logs/PvP.log").c_str());
        HandleDeath(victim);
        EXPECT_EQ(killer->kills, k.murder ? 1 : 0);
        EXPECT_EQ(killer->karma != 1000, k.karmaMoves);
        // The log follows the place, not the verdict: kills of guild fellows and of one who struck
        // first are logged although they are no murder.
        EXPECT_EQ(FileExists(Path("logs/PvP.log")), !k.town);
    }
}

// A kill on open land by a victim whose karma and fame lie at the ends of
// their 32-bit range: the killer's move is worked without overflow and
// stays in bounds.
TEST_F(DeathTest, VictimsAtTheEndsOfTheKarmaRange) {
    // Karma ends within -10000 to 10000 and fame within 0 to 10000. In the last row fame gains
    // 10001 / 75 = 133 on top of -1, giving 132: the starting value is not raised to 0 before the
    // gain is added.
    const struct Case {
        const char* what;
        int32_t victimKarma, victimFame;
        int32_t killerKarma, killerFame;
        int32_t karmaAfter, fameAfter;
    } cases[] = {
        {"a rabbit at the least karma", INT32_MIN, 0, 0, 0, 10000, 0},
        {"a rabbit at the most karma and fame", INT32_MAX, INT32_MAX, 0, 0, -10000, 10000},
        {"a killer at the least, the rabbit too", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, -10000, 0},
        {"a killer at the most, the rabbit too", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 10000, 10000},
        {"one past the bounds each", -10001, 10001, 10001, -1, 10000, 132},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int y = kOpenY + 30 * row++;
        cCharacter* killer = nullptr;
        const int32_t slot = Innocent(kOpenX, y, &killer, "Fighter");
        cCharacter* rabbit = Creature(kOpenX + 1, y, 0, 0x00CD, "a rabbit");
        rabbit->karma = k.victimKarma;
        rabbit->fame = k.victimFame;
        killer->karma = k.killerKarma;
        killer->fame = k.killerFame;
        killer->SetCombatTarget(rabbit);
        HandleDeath(rabbit);
        EXPECT_EQ(rabbit->freeFlag, 1);
        EXPECT_EQ(killer->karma, k.karmaAfter);
        EXPECT_EQ(killer->fame, k.fameAfter);
        Sent(slot);
    }
    // The murder count stops at its top.
    cCharacter* killer = nullptr;
    // Well past the rows above, the last of which stands at an offset of 120.
    Innocent(kOpenX, kOpenY + 300, &killer, "Killer");
    cCharacter* victim = nullptr;
    Innocent(kOpenX + 1, kOpenY + 300, &victim, "Victim");
    killer->kills = INT32_MAX;
    // Needed for the kill to count as murder at all; otherwise the count would stay at its top
    // without the limit being tried.
    killer->defender = 1;
    victim->karma = INT32_MIN;
    killer->SetCombatTarget(victim);
    HandleDeath(victim);
    EXPECT_EQ(killer->kills, INT32_MAX);
    EXPECT_EQ(killer->karma, 10000);
}

// Deaths that depart from the usual course: a rescue in the arena, a summoned creature, two kills
// by a guard, and a player whose shop flag is set.
TEST_F(DeathTest, ArenaSummonsGuardKillsAndShopkeepers) {
    cCharacter* fighter = nullptr;
    Innocent(kArenaX, kArenaY, &fighter, "Fighter");
    // Starts below full health so that the rescue's healing up to strength shows.
    fighter->hp = 1;
    HandleDeath(fighter);
    EXPECT_EQ(fighter->dead, 0);
    EXPECT_EQ(fighter->hp, fighter->GetStrength());
    EXPECT_EQ(fighter->pos.x, kArenaExitX);
    EXPECT_EQ(fighter->pos.y, kArenaExitY);
    EXPECT_EQ(CorpseOf(fighter), nullptr);

    cCharacter* summoned = Creature(kOpenX, kOpenY, 0, 0x00E1, "Summoned");
    // A lifetime set ahead of the clock makes the creature a summoned one, and such a creature
    // leaves no corpse.
    summoned->lifetime = servertime + 5000;
    HandleDeath(summoned);
    EXPECT_EQ(CorpseOf(summoned), nullptr);
    EXPECT_EQ(summoned->freeFlag, 1) << "a dead NPC goes";

    cCharacter* guard = Creature(kOpenX + 40, kOpenY, 4, 0x0190, "a guard");
    cCharacter* monster = Creature(kOpenX + 41, kOpenY, 2, 0x0033, "Monster");
    guard->SetCombatTarget(monster);
    HandleDeath(monster);
    EXPECT_EQ(CorpseOf(monster), nullptr) << "a monster the guard killed leaves none";
    EXPECT_FALSE(guard->HasCombatTarget());
    // The kill also gives the guard 20 seconds more from now, as lifetime is a point on the server
    // clock in milliseconds.
    EXPECT_EQ(guard->lifetime, servertime + 20000);
    // Differs from the monster in its third argument, 0 against 2, and in its human body; killed
    // by the same guard, it does leave a corpse.
    cCharacter* human = Creature(kOpenX + 41, kOpenY + 1, 0, 0x0190, "Human");
    // Set again because the monster's death took the guard's target away.
    guard->SetCombatTarget(human);
    HandleDeath(human);
    EXPECT_NE(CorpseOf(human), nullptr);

    cCharacter* keeper = nullptr;
    Innocent(kOpenX + 80, kOpenY, &keeper, "Keeper");
    // With this flag the pack stays on layer 21, where another player's ghost has it moved to 26.
    keeper->shop = 1;
    cWorldItem* pack = Item(keeper, 0x0E75, 21);
    pack->type = 1;
    HandleDeath(keeper);
    EXPECT_EQ(pack->layer, 21);
    EXPECT_EQ(keeper->GetBody(), 0x0192);
}

// A dead NPC goes with what it still wore: every item it had is in the
// corpse or deleted, none is left held by the deleted creature.
TEST_F(DeathTest, ADeadNpcLeavesNothingHeldByItself) {
    // In town the corpse appears but the belongings are not moved into it, so looted and corpse
    // are separate columns.
    const struct Case {
        const char* what;
        const char* name;
        int x, y;
        bool looted;  // the belongings move into the corpse
        bool corpse;
    } cases[] = {
        {"on open land", "Brigand", kOpenX, kOpenY, true, true},
        {"in a guarded town", "Thief", kTownX, kTownY, false, true},
        {"without a corpse", "Bandit", kOpenX + 10, kOpenY, false, false},
    };
    for (const Case& c : cases) {
        cCharacter* npc = Creature(c.x, c.y, 0, 0x0190, c.name);
        cWorldItem* hair = Item(npc, 0x203B, 11);
        cWorldItem* pack = Item(npc, 0x0E75, 21);
        pack->type = 1;
        cWorldItem* gold = Inside(pack->serial, 0x0EED);
        cWorldItem* book = Inside(pack->serial, 0x0EFA);
        book->type = 9;
        cWorldItem* newbie = Item(npc, 0x0F52, 1, 0x02);
        cWorldItem* sword = Item(npc, 0x13B9, 2);
        // Taken before the death, since the creature is freed by it and its own fields should not
        // be relied on afterwards.
        const int32_t serial = npc->serial;
        // With the limit at 0 no new item can be made, so the corpse fails. The belongings exist
        // already and are not affected.
        if (!c.corpse) SetWorldAllocLimit(0);
        HandleDeath(npc);
        SetWorldAllocLimit(-1);
        EXPECT_EQ(npc->freeFlag, 1) << c.what;
        const cWorldItem* corpse = CorpseOf(npc);
        EXPECT_EQ(corpse != nullptr, c.corpse) << c.what;
        for (const cWorldItem* item : {hair, pack, gold, book, newbie, sword}) {
            EXPECT_NE(item->contSerial, serial) << c.what << ": " << item->GetId() << " still held by the dead one";
            // A deleted item needs no holder. One that survives must sit in something that exists
            // and is not itself deleted, or the save would have no place for it.
            if (item->deleted != 0) continue;
            const cWorldItem* holder = FindItemBySerial(item->contSerial);
            EXPECT_TRUE(holder != nullptr && holder->deleted == 0) << c.what << ": " << item->GetId();
        }
        if (c.looted && corpse != nullptr) {
            EXPECT_EQ(gold->contSerial, corpse->serial) << c.what;
            EXPECT_EQ(sword->contSerial, corpse->serial) << c.what;
        } else {
            // Covers both the town row, which has a corpse, and the row without one: what was not
            // looted is deleted with its wearer.
            EXPECT_NE(sword->deleted, 0) << c.what;
        }
        // The pack goes even when its gold was looted, so the gold must have been moved out first.
        EXPECT_NE(pack->deleted, 0) << c.what;
        EXPECT_NE(hair->deleted, 0) << c.what;
    }
}

// Tries the decay on both sides of its deadline. A player's corpse with multiplier 3 is due after
// 20 * 1000 * 3 = 60000 ms: it must stand at 59999 and be gone at 60000. An NPC's stays at 20000
// whatever the multiplier.
TEST_F(DeathTest, APlayersCorpseLastsItsMultiplierTimesTheDecayTime) {
    srvParms.DECAYTIMER = 20;
    const struct Case {
        int32_t multiplier;
        bool player;
        uint32_t lastsMs;
    } cases[] = {
        // 0 asks for no multiplier: the plain decay time, not a corpse gone at once.
        {0, true, 20000},  {0, false, 20000}, {1, true, 20000},
        {1, false, 20000}, {3, true, 60000},  {3, false, 20000},
    };
    ScopedClock clock(70000);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "multiplier " << c.multiplier << (c.player ? " player" : " NPC"));
        clock.Advance(1000);
        // The death reads servertime, which does not follow the test clock by itself, so it is
        // copied over after each advance.
        servertime = GetClock();
        srvParms.PLAYERCORPSEDECAYMULTIPLIER = c.multiplier;
        // A fresh name for each row keeps CorpseOf from finding another row's corpse.
        const std::string name = "Dead" + std::to_string(++n);
        cCharacter* dead = nullptr;
        if (c.player)
            Innocent(kOpenX + 3 * n, kOpenY, &dead, name.c_str());
        else
            dead = Creature(kOpenX + 3 * n, kOpenY, 0, 0x00E1, name.c_str());
        const uint32_t died = servertime;
        HandleDeath(dead);
        cWorldItem* corpse = CorpseOf(dead);
        ASSERT_NE(corpse, nullptr);
        ASSERT_NE(corpse->priv & 0x01, 0) << "a corpse decays";
        // The time is passed in, so the decay can be tried at a later moment without moving the
        // clock.
        itemManager->CheckDecay(died + c.lastsMs - 1, corpse);
        EXPECT_EQ(corpse->deleted, 0) << "still there just before its time";
        itemManager->CheckDecay(died + c.lastsMs, corpse);
        EXPECT_NE(corpse->deleted, 0) << "gone when it is due";
    }
}

TEST_F(DeathTest, AHugeCorpseDecayTimeStaysAheadOfTheClock) {
    // 255 times a decay time of days overflows 32 bits of milliseconds: the
    // deadline is held within the clock's half window, never folded behind it.
    srvParms.PLAYERCORPSEDECAYMULTIPLIER = 255;
    // The smaller timer already gives 200000 * 1000 * 255 = 51,000,000,000 ms, far above the
    // 4,294,967,295 that 32 bits hold.
    for (int32_t timer : {200000, INT32_MAX}) {
        SCOPED_TRACE(timer);
        srvParms.DECAYTIMER = timer;
        // Close to the wrap on purpose: 0xFFFF0000 + 0x7FFFFFFF folds to 0x7FFEFFFF, so the
        // deadline is a smaller number than the present time. A plain less-than compare would take
        // the corpse as overdue at once.
        ScopedClock clock(0xFFFF0000u);
        servertime = GetClock();
        cCharacter* dead = nullptr;
        Innocent(kOpenX, kOpenY + (timer & 7), &dead, timer == INT32_MAX ? "Longest" : "Long");
        HandleDeath(dead);
        cWorldItem* corpse = CorpseOf(dead);
        ASSERT_NE(corpse, nullptr);
        EXPECT_EQ(corpse->decayTime, servertime + 0x7FFFFFFFu);
        // One millisecond before the deadline, the furthest moment at which the corpse must still
        // stand.
        itemManager->CheckDecay(servertime + 0x7FFFFFFEu, corpse);
        EXPECT_EQ(corpse->deleted, 0);
    }
}

TEST_F(DeathTest, WithoutACorpseTheGhostIsStillMadeAndTold) {
    cCharacter* victim = nullptr;
    const int32_t slot = Innocent(kOpenX, kOpenY, &victim, "Victim");
    cWorldItem* sword = Item(victim, 0x13B9, 2);
    cCharacter* npc = Creature(kOpenX + 2, kOpenY, 0, 0x00E1, "Npc");
    Sent(slot);
    // Set only after the sword and both characters exist, as the setup needs allocations of its
    // own.
    SetWorldAllocLimit(0);
    HandleDeath(victim);
    HandleDeath(npc);
    SetWorldAllocLimit(-1);
    EXPECT_EQ(victim->dead, 1);
    EXPECT_EQ(victim->GetBody(), 0x0192);
    EXPECT_EQ(sword->contSerial, victim->serial) << "the belongings stay worn";
    EXPECT_EQ(CorpseOf(victim), nullptr);
    // The dead player is told exactly once, even though there is no corpse to show.
    EXPECT_EQ(OfId(Sent(slot), 0x2C).size(), 1u);
    EXPECT_EQ(npc->freeFlag, 1);
}

TEST_F(DeathTest, ARiderFallsOffWithOrWithoutAConnection) {
    cCharacter* rider = nullptr;
    const int32_t slot = Innocent(kOpenX, kOpenY, &rider, "Rider");
    // Stands one tile off the rider in both directions, so the check at the end proves that the
    // horse was moved to where the rider fell.
    cCharacter* horse = Creature(kOpenX + 1, kOpenY + 1, 0, 0x00C8, "Blaze");
    horse->doppelganger = kRiddenMount;
    cWorldItem* mount = Item(rider, 0x3E9F, 25);
    // The worn mount item points to the horse by serial; this is the link from the rider back to
    // the creature to be released.
    mount->morex = horse->serial;
    rider->onHorse = 1;
    // Cuts the slot's tie to the character, so GetSocket gives -1 and the dismount has to work
    // without a client to send to.
    currchar[static_cast<uint32_t>(slot)] = -1;  // nobody plays it any more
    ASSERT_EQ(rider->GetSocket(), -1);
    HandleDeath(rider);
    EXPECT_EQ(rider->onHorse, 0);
    EXPECT_EQ(rider->GetItemOnLayer(25), nullptr);
    EXPECT_EQ(horse->doppelganger, 0);
    EXPECT_EQ(horse->pos.x, kOpenX);
    EXPECT_EQ(horse->pos.y, kOpenY);
}

}  // namespace
