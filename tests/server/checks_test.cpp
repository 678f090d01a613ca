// The per-object checks: regeneration, hunger, starvation, poison, jail,
// murder counts, pets, mounts and fleeing, with what the players are told
// read back from the speech packets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/combat.h"
#include "core/clock.h"
#include "core/worldtables.h"
#include "net/packets_fixture.h"
#include "server/Timing.h"
#include "server/checks.h"
#include "server/death.h"
#include "server/passstate.h"
#include "society/npcai.h"
#include "world/worldmain.h"

namespace {

// Index into a character's skill array; the skill values themselves run in tenths, so 1000 stands
// for 100.0.
constexpr int kHealing = 1;
constexpr int kMeditation = 46;

// Fixture for the periodic checks. They read global settings, hooks, jail cells and the server
// clock, so SetUp pins the values the tests calculate with, and a test that wants another setting
// changes it after SetUp has run. Times are milliseconds on servertime, while the rates set here
// are seconds: a rate of 8 moves a deadline by 8000.
class ChecksTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        // Tests put their own functions into this global table, so it goes back to its defaults
        // before and after each test; a leftover hook would change what the next test measures.
        checkEntries = cCheckEntries{};
        ResetStarvation();
        clockWrapped = 0;
        srvParms.HUNGERRATE = 6000;
        // Zero keeps starvation damage out of the hunger tests: a character falling to level 1
        // then gets just the hunger message. The starvation test sets its own amount.
        srvParms.HUNGER_DAMAGE = 0;
        srvParms.HITPOINTS_REGENRATE = 8;
        srvParms.STAMINA_REGENRATE = 3;
        srvParms.MANA_REGENRATE = 5;
        srvParms.ARMOR_AFFECT_MANA_REGEN = 0;
        // The murder test depends on this limit: going from 4 kills to 3 ends the murderer status,
        // going from 5 to 4 does not.
        srvParms.MAXKILLS = 4;
        srvParms.MURDER_DECAY = 420;
        srvParms.BG_SOUNDS = 0;
        srvParms.TAMED_DISAPPEAR = 0;
        // Clears cells 0 to 10. The jail test uses 0 as "no cell" and 200 as a number beyond the
        // table.
        for (uint32_t i = 0; i < 11; ++i) jails[i] = cJailCell{};
    }
    void TearDown() override {
        checkEntries = cCheckEntries{};
        for (uint32_t i = 0; i < 11; ++i) jails[i] = cJailCell{};
        PacketsTest::TearDown();
    }
    // Returns the speech a client was sent since the last read. Sent hands over the waiting
    // packets and empties the queue, which is why a second call with nothing new gives an empty
    // list; the 0x1C filter drops the other packets, and the text starts at byte 44, behind the
    // fixed header.
    std::vector<std::string> Texts(int32_t slot) {
        std::vector<std::string> out;
        for (const SentPacket& p : Only(Sent(slot), 0x1C)) out.push_back(p.Text(44));
        return out;
    }
    // Sets the three attributes that bound hit points, stamina and mana. Tests that watch one
    // value fill the others up to these bounds so that they stay still.
    static void Stats(cCharacter* c, int str, int dex, int intel) {
        c->strength = static_cast<int16_t>(str);
        c->dexterity = static_cast<int16_t>(dex);
        c->intelligence = static_cast<int16_t>(intel);
    }
    // The world files of a save holding these character sections and no
    // item, loaded by the real loader.
    static bool LoadSaved(const std::string& characters) {
        // Both files are written, even though no item is wanted, so the loader finds a complete
        // pair that matches. The caller passes whole character sections; the header and the
        // closing EOF are added here.
        if (!WriteFileText(kCharWorldFile, "// c\nINITMEM 10 //x\n\n" + characters + "EOF\n") ||
            !WriteFileText(kItemWorldFile, "// i\nINITMEM 10 //x\n\nEOF\n"))
            return false;
        cWorldMain loader;
        ConsoleCapture quiet;
        loader.LoadWorld();
        // True means that the two files were written, not that the characters were accepted;
        // callers look the characters up by serial after this.
        return true;
    }
    cCheckTimers timers_;
};

// Healing sets the gain per interval in steps: up to 500 gives 1, 501 to 800 gives 2, from 801
// gives 3. Two intervals are due in each row, so 801 lifts 10 hit points to 10 + 2 * 3 = 16.
// Hunger 3 stops the healing unless the hunger rate is 0.
TEST_F(ChecksTest, HitPointsByHealingAndHunger) {
    struct Case {
        int healing, hunger, hungerRate, gained;
    } cases[] = {
        {500, 6, 6000, 2}, {501, 6, 6000, 4}, {800, 6, 6000, 4}, {801, 6, 6000, 6},
        {1000, 3, 6000, 0},  // hungry: no healing
        {1000, 3, 0, 6},     // no hunger system: heals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.healing);
        cCharacter* ch = Npc(100, 100);
        Stats(ch, 100, 50, 50);
        ch->hp = 10;
        // Stamina and mana start at their bound of 50, which leaves hit points as the value that
        // can move.
        ch->stamina = 50;
        ch->mana = 50;
        ch->hunger = c.hunger;
        ch->skill[kHealing] = static_cast<uint16_t>(c.healing);
        srvParms.HUNGERRATE = c.hungerRate;
        // With a rate of 8 seconds, a deadline 8000 ms in the past makes one interval due then and
        // a second one due now.
        ch->hpRegenTime = servertime - 8000;  // two intervals have come
        EXPECT_EQ(CheckRegeneration(ch, servertime), 10 + c.gained);
        // The next deadline counts from now, so the missed interval has been paid out and is not
        // owed again.
        EXPECT_EQ(ch->hpRegenTime, servertime + 8000);
    }
}

// Follows one character through three mana steps: meditating, reaching the maximum, and wearing
// heavy armour. The order matters, because the second step ends the meditation and the third
// relies on that for its gain of 1.
TEST_F(ChecksTest, ManaWithMeditationAndArmour) {
    cCharacter* ch = nullptr;
    const int32_t slot = Player(100, 100, 2, &ch);
    Stats(ch, 50, 50, 14);
    ch->hp = 50;
    ch->stamina = 50;
    ch->mana = 10;
    ch->hunger = 6;
    ch->skill[kMeditation] = 1000;  // bonus 100, held to the intelligence 14
    ch->meditating = 1;
    // Pushes the other two regeneration clocks 100 seconds away, so these calls deal with mana
    // alone.
    ch->hpRegenTime = servertime + 100000;
    ch->staminaRegenTime = servertime + 100000;
    ch->manaRegenTime = servertime;
    CheckRegeneration(ch, servertime);
    EXPECT_EQ(ch->mana, 12);  // 2 per interval while meditating
    // Integer steps: 6 * 5000 / 7 is 4285, times 14 is 59990, divided by 100 is 599, so the wait
    // shrinks from 5000 to 4401 ms. Dividing in another order would round differently and miss the
    // expected deadline.
    const uint32_t used = 5000 - (6 * 5000 / 7) * 14 / 100;
    EXPECT_EQ(ch->manaRegenTime, servertime + used);
    EXPECT_EQ(ch->meditating, 1);
    // Empties the queue, so the text read below comes from the second interval.
    Sent(slot);
    ch->manaRegenTime = servertime;
    CheckRegeneration(ch, servertime);
    // 14 equals the intelligence, so mana is full; that ends the meditation and brings the
    // message.
    EXPECT_EQ(ch->mana, 14);
    EXPECT_EQ(ch->meditating, 0);
    EXPECT_EQ(Texts(slot), std::vector<std::string>{"You are at peace."});

    // Heavy armour takes the whole bonus.
    srvParms.ARMOR_AFFECT_MANA_REGEN = 1;
    // Stands in for the armour calculation with a fixed 40, enough to cancel the bonus of 14 and
    // bring back the full wait of 5000 ms.
    checkEntries.armorSum = [](cCharacter*) { return 40; };
    ch->mana = 5;
    ch->manaRegenTime = servertime;
    CheckRegeneration(ch, servertime);
    // The gain is 1 here, not 2, because the meditation ended in the step before.
    EXPECT_EQ(ch->mana, 6);
    EXPECT_EQ(ch->manaRegenTime, servertime + 5000);
}

// The message goes by the level after the check: 6 falls to 5 and gives the text for 5. The two
// privilege bits 0x01 and 0x80 keep the level where it is but still bring its text, except at 0,
// where the staff row is silent. An ordinary player at 0 stays there and is warned again.
TEST_F(ChecksTest, HungerTellsTheLevel) {
    struct Case {
        int hunger;
        uint8_t priv;
        int after;
        const char* text;  // null: nothing said
    } cases[] = {
        {6, 0, 5, "You are slightly peckish"},
        {5, 0, 4, "You are not very hungry but could eat more"},
        {4, 0, 3, "You are feeling fairly hungry"},
        {3, 0, 2, "You are extremely hungry"},
        {2, 0, 1, "You are very weak from starvation"},
        {1, 0, 0, "You must eat very soon or you will die!"},
        {0, 0, 0, "You must eat very soon or you will die!"},
        {3, 0x01, 3, "You are feeling fairly hungry"},  // a Game Master never gets hungrier
        {1, 0x80, 1, "You are very weak from starvation"},
        {0, 0x80, 0, nullptr},
        {7, 0, 6, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hunger);
        cCharacter* ch = nullptr;
        const int32_t slot = Player(100, 100, 2, &ch);
        ch->hunger = c.hunger;
        ch->priv = c.priv;
        ch->hungerTime = servertime;
        CheckHunger(ch, servertime);
        EXPECT_EQ(ch->hunger, c.after);
        EXPECT_EQ(Texts(slot), c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{});
        // The deadline moves on in every row, including those where the level stays or nothing is
        // said: 6000 seconds * 1000.
        EXPECT_EQ(ch->hungerTime, servertime + 6000u * 1000u);
        CheckHunger(ch, servertime);  // not due again
        EXPECT_EQ(ch->hunger, c.after);
    }
}

// Players at hunger 1 lose 2 hit points every 10 seconds, counted for each player separately.
// Hunger 2 and the 0x80 privilege are both exempt.
TEST_F(ChecksTest, StarvationHurtsEachStarvingPlayerOnItsOwnClock) {
    srvParms.HUNGER_DAMAGE = 2;
    srvParms.HUNGER_DAMAGE_RATE = 10;
    cCharacter* a = nullptr;
    cCharacter* b = nullptr;
    cCharacter* fed = nullptr;
    cCharacter* staff = nullptr;
    const int32_t sa = Player(100, 100, 2, &a);
    const int32_t sb = Player(100, 100, 2, &b);
    Player(100, 100, 2, &fed);
    Player(100, 100, 2, &staff);
    for (cCharacter* c : {a, b, fed, staff}) {
        Stats(c, 50, 50, 50);
        c->hp = 3;
        c->hunger = 1;
        // Keeps the ordinary hunger step away, so the level stays at 1 and the speech holds
        // starvation texts alone.
        c->hungerTime = servertime + 1000000;
    }
    fed->hunger = 2;
    staff->priv = 0x80;
    // The four are checked at the same servertime. With one clock shared by all players, the first
    // one hurt would use up the interval and b would keep its 3 hit points.
    for (cCharacter* c : {a, b, fed, staff}) CheckHunger(c, servertime);
    EXPECT_EQ(a->hp, 1);
    EXPECT_EQ(b->hp, 1);  // both starving players, in the same pass
    EXPECT_EQ(fed->hp, 3);
    EXPECT_EQ(staff->hp, 3);
    EXPECT_EQ(Texts(sa), std::vector<std::string>{"You are starving !"});
    // One millisecond short of the 10 second interval; the next millisecond makes the damage due.
    servertime += 9999;
    CheckHunger(a, servertime);
    EXPECT_EQ(a->hp, 1);
    servertime += 1;
    CheckHunger(a, servertime);
    // 1 hit point minus 2 damage ends at 0, not at -1, and the death text follows the starving
    // text in the same check.
    EXPECT_EQ(a->hp, 0);
    EXPECT_EQ(Texts(sa), (std::vector<std::string>{"You are starving !", "You have died of starvation"}));
    // Discards the other player's packets; their text is not compared.
    Sent(sb);
}

// Each level is tried with high and low hit points. Damage is not a plain share of them: at level
// 1, 200 loses 5, yet 60 loses 3, where the same share would be 1 or 2. The wait to the next tick
// depends on the level alone: 15, 10, 10 and 5 seconds.
TEST_F(ChecksTest, PoisonTicksByLevel) {
    struct Case {
        int level;
        int hp;
        int damage;
        uint32_t nextTick;
    } cases[] = {
        {1, 200, 5, 15}, {1, 60, 3, 15}, {2, 320, 10, 10}, {2, 60, 5, 10},
        {3, 320, 20, 10}, {3, 60, 7, 10}, {4, 80, 10, 5}, {4, 40, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.hp));
        cCharacter* ch = Npc(100, 100);
        // Strength 400 leaves room for the largest row, 320 hit points.
        Stats(ch, 400, 50, 50);
        ch->hp = c.hp;
        ch->poisoned = c.level;
        ch->poisonTickTime.deadline = servertime;
        // The end lies a minute ahead, so the calls below test the tick and not the wearing off.
        ch->poisonEndTime.deadline = servertime + 60000;
        CheckPoison(ch);
        EXPECT_EQ(ch->hp, c.hp - c.damage);
        EXPECT_EQ(ch->poisonTickTime.deadline, servertime + c.nextTick * 1000);
        CheckPoison(ch);  // not due again
        EXPECT_EQ(ch->hp, c.hp - c.damage);
    }
    cCharacter* odd = Npc(100, 100);
    odd->hp = 50;
    // Level 5 lies outside the table of 1 to 4. The check logs an error and clears the poison
    // without any damage, so a bad value does not come back at every pass.
    odd->poisoned = 5;
    odd->poisonTickTime.deadline = servertime;
    odd->poisonEndTime.deadline = servertime + 60000;
    LogCapture log;
    CheckPoison(odd);
    EXPECT_EQ(odd->poisoned, 0);
    EXPECT_EQ(odd->hp, 50);
    EXPECT_TRUE(log.Contains('E', "Fallout of switch <5>"));

    cCharacter* ch = nullptr;
    const int32_t slot = Player(100, 100, 2, &ch);
    ch->poisoned = 2;
    // An end time that equals servertime already counts as over.
    ch->poisonEndTime.deadline = servertime;
    CheckPoison(ch);
    EXPECT_EQ(ch->poisoned, 0);
    EXPECT_EQ(Texts(slot), std::vector<std::string>{"The poison has worn off."});
}

// When the jail timer runs out, the first message comes in every row; the release itself works
// only for a cell number that names a real cell. For 0 and for 200, which would lie past the end
// of the table, the player stays put and is told to report.
TEST_F(ChecksTest, JailReleaseByCell) {
    struct Case {
        uint8_t cell;
        bool released;
        const char* second;
    } cases[] = {
        {3, true, "You are released."},
        {0, false, "You're not in jail already ? Please report to GM"},
        {200, false, "You're not in jail already ? Please report to GM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cell));
        cCharacter* ch = nullptr;
        const int32_t slot = Player(5296, 1164, 2, &ch);
        // Filled again for every row, since the released row empties the cell. The other rows then
        // show that a failed release leaves cell 3 alone.
        jails[3].occupied = 1;
        jails[3].formerPosition = cCoord(1400, 1600, 5, 0);
        ch->jailCell = c.cell;
        ch->priv2 = 0x02;
        ch->jailTimer.deadline = servertime;
        CheckPlayer(ch, timers_, servertime);
        EXPECT_EQ(Texts(slot), (std::vector<std::string>{"Your jail time is over!", c.second}));
        // The timer is cleared on failure too; otherwise both messages would repeat at every pass,
        // which the second CheckPlayer below rules out.
        EXPECT_FALSE(ch->jailTimer.IsSet());
        if (c.released) {
            EXPECT_EQ(jails[3].occupied, 0);
            EXPECT_EQ(ch->pos.x, 1400);
            EXPECT_EQ(ch->pos.y, 1600);
            EXPECT_EQ(ch->jailCell, 0);
            EXPECT_EQ(ch->priv2, 0);
        } else {
            EXPECT_EQ(jails[3].occupied, 1);
            EXPECT_EQ(ch->pos.x, 5296);
        }
        CheckPlayer(ch, timers_, servertime);
        EXPECT_TRUE(Texts(slot).empty());
    }
}

// One kill is taken off per decay period and the count stops at 0. The player is told just at the
// crossing of MAXKILLS, from 4 to 3; 5 to 4 leaves a murderer, and 1 to 0 was not one before.
TEST_F(ChecksTest, MurderCountsDecay) {
    struct Case {
        int kills;
        int after;
        bool told;
    } cases[] = {{4, 3, true}, {5, 4, false}, {1, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kills);
        cCharacter* ch = nullptr;
        const int32_t slot = Player(100, 100, 2, &ch);
        ch->kills = c.kills;
        ch->murderDecayTime = servertime;
        CheckPlayer(ch, timers_, servertime);
        EXPECT_EQ(ch->kills, c.after);
        EXPECT_EQ(Texts(slot), c.told ? std::vector<std::string>{"You are no longer a murderer."}
                                      : std::vector<std::string>{});
        // The clock starts again in every row, even with no kills left: 420 seconds * 1000.
        EXPECT_EQ(ch->murderDecayTime, servertime + 420000);
    }
}

// Both deadlines are signed fields where -1 means "not set". They are 10 ms apart but get checked
// together after 20 ms, so one pass ends both and the squelch text comes first.
TEST_F(ChecksTest, CriminalFlagAndSquelchRunOut) {
    cCharacter* ch = nullptr;
    const int32_t slot = Player(100, 100, 2, &ch);
    // Keeps the murder decay from running in the same pass.
    ch->murderDecayTime = servertime + 1000000;
    ch->criminalTime = static_cast<int32_t>(servertime + 10);
    ch->notoriety = 2;
    ch->squelched = 2;
    ch->squelchTime = static_cast<int32_t>(servertime + 20);
    CheckPlayer(ch, timers_, servertime);
    EXPECT_TRUE(Texts(slot).empty());
    servertime += 20;
    CheckPlayer(ch, timers_, servertime);
    EXPECT_EQ(Texts(slot), (std::vector<std::string>{"You are no longer squelched!", "You are no longer a criminal."}));
    EXPECT_EQ(ch->notoriety, 4);
    EXPECT_EQ(ch->criminalTime, -1);
    EXPECT_EQ(ch->squelched, 0);
    EXPECT_EQ(ch->squelchTime, -1);
    // A permanent squelch (no end) stays.
    ch->squelched = 2;
    CheckPlayer(ch, timers_, servertime);
    EXPECT_EQ(ch->squelched, 2);
    EXPECT_TRUE(Texts(slot).empty());
}

// A tamed creature whose hunger falls from 1 to 0 leaves its owner. TAMED_DISAPPEAR decides how:
// with 0 it stays in the world as a wild creature, with 1 it is removed.
TEST_F(ChecksTest, AStarvingPetLeavesItsMasterOnce) {
    cCharacter* owner = nullptr;
    const int32_t slot = Player(100, 100, 2, &owner);
    for (int disappear = 0; disappear < 2; ++disappear) {
        srvParms.TAMED_DISAPPEAR = disappear;
        cCharacter* pet = Npc(101, 100);
        snprintf(pet->name, sizeof pet->name, "Rex");
        pet->SetOwnSerial(owner->serial);
        pet->SetFollowTarget(owner);
        ASSERT_EQ(pet->tamed, 1);
        pet->hunger = 1;
        pet->hungerTime = servertime;
        // Copied before the check, because in the second round the creature is removed and its
        // pointer must not be used afterwards.
        const int32_t serial = pet->serial;
        CheckHunger(pet, servertime);
        if (disappear) {
            EXPECT_EQ(FindCharBySerial(serial), nullptr);
            Sent(slot);
            continue;
        }
        // Everything that tied it to the owner is undone together: owner serial, tamed mark and
        // follow target. The owner hears the farewell first, then the hunger line.
        EXPECT_EQ(pet->hunger, 0);
        EXPECT_EQ(pet->ownSerial, -1);
        EXPECT_EQ(pet->tamed, 0);
        EXPECT_EQ(pet->wanderMode, 2);
        EXPECT_FALSE(pet->HasFollowTarget());
        EXPECT_EQ(Texts(slot),
                  (std::vector<std::string>{"* Rex appears to have decided that it is better off without a master *",
                                            "* Rex must eat very soon or he will die! *"}));
        pet->hungerTime = servertime;
        CheckHunger(pet, servertime);  // untamed now: no second farewell
        EXPECT_TRUE(Texts(slot).empty());
    }
}

// The mount item on layer 25 and the creature are two objects tied by morex, which holds the
// creature's serial. When the item's decay time comes, the check on the rider removes both and
// clears onHorse; one left behind would be an orphan.
TEST_F(ChecksTest, ASummonedMountDecaysWithItsCreature) {
    cCharacter* rider = nullptr;
    Player(100, 100, 2, &rider);
    cCharacter* horse = Npc(0, 0);
    cWorldItem* mount = itemManager->NewItem(true);
    mount->SetContSerial(rider->serial);
    mount->layer = 25;
    mount->morex = horse->serial;
    mount->decayTime = servertime + 1000;
    rider->onHorse = 1;
    CheckPlayer(rider, timers_, servertime);
    EXPECT_EQ(rider->onHorse, 1);
    servertime += 1000;
    // The serials are taken while both objects still exist; afterwards they are looked up by
    // number.
    const int32_t horseSerial = horse->serial;
    const int32_t mountSerial = mount->serial;
    CheckPlayer(rider, timers_, servertime);
    EXPECT_EQ(rider->onHorse, 0);
    EXPECT_EQ(FindCharBySerial(horseSerial), nullptr);
    EXPECT_EQ(FindItemBySerial(mountSerial), nullptr);
}

// A summon whose time is up and a called guard who leaves go with all they
// wore and carried: nothing is left parented to a missing character, and
// the save has nothing to leave out.
TEST_F(ChecksTest, AnNpcWhoseLifetimeEndsTakesItsBelongings) {
    // Two kinds of NPC have a lifetime that ends here: one with bit 0x20 in priv2, and one with AI
    // type 4.
    struct Case {
        const char* what;
        int32_t ai;
        uint8_t priv2;
    } cases[] = {{"a summoned creature", 0, 0x20}, {"a called guard", 4, 0}};
    // The item pointers are read again after the removal: a deleted item keeps its memory and is
    // marked through its deleted field.
    std::vector<cWorldItem*> belongings;
    std::vector<int32_t> gone;
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* npc = Npc(100 + 10 * row++, 100);
        npc->npcAiType = c.ai;
        npc->priv2 = c.priv2;
        cWorldItem* pack = Wear(npc, 0x0E75, 21);
        pack->type = 1;
        // The bag lies in the pack and the coin in the bag, so a removal that stopped at the worn
        // items or at the first container would leave the coin behind.
        cWorldItem* bag = itemManager->NewItem(true);
        bag->SetId(0x0E76);
        bag->type = 1;
        ASSERT_TRUE(bag->SetContSerial(pack->serial));
        cWorldItem* coin = itemManager->NewItem(true);
        coin->SetId(0x0EED);
        ASSERT_TRUE(coin->SetContSerial(bag->serial));
        for (cWorldItem* i : {Wear(npc, 0x1415, 13), Wear(npc, 0x203B, 11), pack, bag, coin}) belongings.push_back(i);
        npc->lifetime = servertime + 1000;
        CheckNpc(npc, timers_, servertime);
        ASSERT_EQ(npc->freeFlag, 0) << "not before its time";
        const int32_t serial = npc->serial;
        // The later time is passed as an argument while servertime stays put; the lifetime is
        // compared with the argument.
        CheckNpc(npc, timers_, servertime + 1000);
        EXPECT_EQ(FindCharBySerial(serial), nullptr);
        gone.push_back(serial);
    }
    for (const cWorldItem* i : belongings) EXPECT_NE(i->deleted, 0) << i->GetId();
    cAllItemsIterator all;
    // Goes over the whole item list, so an item outside the belongings that still names a removed
    // NPC as its container would be found too.
    for (cWorldItem* i = all.Current(); i != nullptr; all.Next(), i = all.Current())
        for (const int32_t serial : gone) EXPECT_NE(i->contSerial, serial) << i->GetId();
    cWorldMain saver;
    // Opened just before the save, so the count covers the save's own warnings.
    LogCapture log;
    ConsoleCapture quiet;
    ASSERT_TRUE(saver.SaveWorld());
    EXPECT_EQ(log.Count('W'), 0);
    EXPECT_FALSE(log.Contains('W', "is not saved"));
}

// An escort waiting for a player, as a save wrote him, is loaded and checked
// every second of the set clock: he waits out more than a minute, and goes
// only when his waiting time is up.
TEST_F(ChecksTest, ALoadedEscortWaitsUntilHisTimeIsUp) {
    // Static, because the hook below is a lambda without captures and can reach only static data.
    // It outlives the test body, hence the clear.
    static std::vector<int32_t> expired;
    expired.clear();
    // Notes the serial and leaves the NPC in the world, so one expiry shows up as exactly one
    // entry.
    checkEntries.escortRemove = [](cCharacter* npc) { expired.push_back(npc->serial); };
    ScopedClock clock(5000);
    // servertime is copied from the set clock before the load, so the remaining seconds in the
    // save count from the same moment as the checks.
    servertime = GetClock();
    ASSERT_TRUE(LoadSaved("SECTION CHARACTER 0\n{\nSERIAL 4017\nNAME Bertram\n"
                          "TITLE the traveller\nX 120\nY 100\nXBODY 400\nPRIV 16\nSTRENGTH 40\n"
                          "HITPOINTS 40\nNPC 1\nSCRIPTNUM 2180\nSUMMONREMAININGSECONDS 90\nWAR 1\n"
                          "QUESTTYPE 255\nQUESTDESTREGION 5\nQUESTORIGREGION 1\n}\n\n"));
    cCharacter* escort = FindCharBySerial(4017);
    ASSERT_NE(escort, nullptr);
    EXPECT_EQ(escort->war, 0) << "a loaded NPC is not at war";
    for (int second = 1; second <= 61; ++second) {
        clock.Advance(1000);
        servertime = GetClock();
        CheckNpc(escort, timers_, servertime);
        ASSERT_EQ(FindCharBySerial(4017), escort) << "gone after " << second << " s";
    }
    EXPECT_TRUE(expired.empty());
    // 61 seconds plus 30 makes 91, just past the 90 seconds in the save.
    clock.Advance(30000);
    servertime = GetClock();
    CheckNpc(escort, timers_, servertime);
    EXPECT_EQ(expired, std::vector<int32_t>{4017}) << "his waiting time is up";
}

// Escorts as a save wrote them after a fight in town, loaded and put through
// the NPC checks with the real AI, combat and death steps every second of
// the set clock: each waits out more than a minute, and one killed after it
// leaves his corpse.
TEST_F(ChecksTest, LoadedEscortsFromAFightStayAndLeaveTheirCorpse) {
    static std::vector<int32_t> expired;
    expired.clear();
    InstallNpcAiEntries();
    InstallCombatEntries();
    InstallDeathHooks();
    // Assigned after the three installs, so whatever they put into this entry, the recorder is the
    // one in use.
    checkEntries.escortRemove = [](cCharacter* npc) { expired.push_back(npc->serial); };
    // The extra keys follow the escort's own in his section, so the hurt row relies on the later
    // HITPOINTS 4 replacing the 40. The guard's 20 seconds run out during the 75 second loop, and
    // the escort has to outlast that too.
    const struct Case {
        const char* what;
        const char* record;  // keys after the escort's own
        const char* others;  // further characters of the same save
    } cases[] = {
        {"waiting", "", ""},
        {"in war mode", "WAR 1\n", ""},
        {"in war mode, hurt and fleeing", "WAR 1\nHITPOINTS 4\nNPCWANDER 5\nOLDNPCWANDER 0\n", ""},
        {"in war mode beside the criminal he fought", "WAR 1\n",
         "SECTION CHARACTER 1\n{\nSERIAL 4018\nNAME Caster\nX 121\nY 100\nXBODY 400\nSTRENGTH 50\n"
         "HITPOINTS 50\nACCOUNT 3\nWAR 1\n}\n\n"},
        {"in war mode beside a called guard", "WAR 1\n",
         "SECTION CHARACTER 1\n{\nSERIAL 4019\nNAME Guard\nX 121\nY 101\nXBODY 400\nSTRENGTH 100\n"
         "HITPOINTS 100\nNPC 1\nNPCAITYPE 4\nSUMMONREMAININGSECONDS 20\nWAR 1\n}\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedClock clock(5000);
        servertime = GetClock();
        const cCheckTimers timers;
        expired.clear();
        // 85897 seconds are nearly 24 hours, so none of the 75 seconds below can bring the
        // escort's own end.
        ASSERT_TRUE(LoadSaved(std::string("SECTION CHARACTER 0\n{\nSERIAL 4017\nNAME Bertram\n"
                                          "TITLE the traveller\nX 120\nY 100\nXBODY 400\nPRIV 16\n"
                                          "STRENGTH 40\nHITPOINTS 40\nNPC 1\nSCRIPTNUM 2180\n"
                                          "SUMMONREMAININGSECONDS 85897\nQUESTTYPE 255\n"
                                          "QUESTDESTREGION 5\nQUESTORIGREGION 1\n") +
                              c.record + "}\n\n" + c.others));
        cCharacter* escort = FindCharBySerial(4017);
        ASSERT_NE(escort, nullptr);
        for (int second = 1; second <= 75; ++second) {
            clock.Advance(1000);
            servertime = GetClock();
            // Looked up by serial every second, since the guard can vanish midway. The criminal is
            // a player and is passed over by the npc test.
            for (const int32_t serial : {4017, 4018, 4019})
                if (cCharacter* ch = FindCharBySerial(serial); ch != nullptr && ch->npc) {
                    CheckRegeneration(ch, servertime);
                    CheckNpc(ch, timers, servertime);
                }
            ASSERT_EQ(FindCharBySerial(4017), escort) << "gone after " << second << " s";
            ASSERT_EQ(escort->dead, 0) << "dead after " << second << " s";
        }
        EXPECT_TRUE(expired.empty()) << "his waiting time runs for a day";

        // A blow that kills him: he leaves a corpse like any townsman.
        escort->DecreaseHp(escort->hp);
        // The killed NPC is removed at once, so the escort pointer is dead from here on; the
        // corpse is found by its name instead.
        EXPECT_EQ(FindCharBySerial(4017), nullptr);
        bool corpse = false;
        cAllItemsIterator all;
        for (cWorldItem* i = all.Current(); i != nullptr; all.Next(), i = all.Current())
            corpse = corpse || (i->deleted == 0 && i->corpse == 1 && std::string(i->name) == "corpse of Bertram");
        EXPECT_TRUE(corpse);
        // The rows use the same serials, so characters still in the world are removed before the
        // next load.
        for (const int32_t serial : {4018, 4019})
            if (cCharacter* other = FindCharBySerial(serial)) charManager->DeleteChar(other);
        for (cWorldItem* i = all.Current(); i != nullptr; all.Next(), i = all.Current())
            if (i->deleted == 0) itemManager->DeleteItem(i);
    }
}

// Below fleeAt the NPC switches to wander mode 5 and keeps the old mode in prevWanderMode. It
// returns only above reattackAt: 60 is not enough, 61 is. The gap between 20 and 60 keeps it from
// switching back and forth around one mark.
TEST_F(ChecksTest, FleeingAndReturning) {
    cCharacter* npc = Npc(100, 100);
    Stats(npc, 100, 50, 50);
    npc->fleeAt = 20;
    npc->reattackAt = 60;
    npc->wanderMode = 3;
    npc->hp = 19;
    CheckNpc(npc, timers_, servertime);
    EXPECT_EQ(npc->wanderMode, 5);
    EXPECT_EQ(npc->prevWanderMode, 3);
    npc->hp = 60;  // not above the re-attack mark yet
    CheckNpc(npc, timers_, servertime);
    EXPECT_EQ(npc->wanderMode, 5);
    npc->hp = 61;
    CheckNpc(npc, timers_, servertime);
    EXPECT_EQ(npc->wanderMode, 3);
    EXPECT_EQ(npc->prevWanderMode, 0);
}

// A ridden creature gets neither poison damage nor the NPC step, but its poison still ends on
// time. The shrunk row shows that a doppelganger value other than 0 does not by itself exclude a
// creature.
TEST_F(ChecksTest, ACreatureRiddenAsAMountIsLeftToItsRider) {
    struct Case {
        const char* name;
        int32_t likeness;
        bool checked;
    } cases[] = {{"in the world", 0, true}, {"ridden", kRiddenMount, false}, {"shrunk", -4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cCharacter* beast = Npc(100, 100);
        Stats(beast, 100, 50, 50);
        beast->doppelganger = c.likeness;
        beast->fleeAt = 20;
        beast->wanderMode = 3;
        beast->hp = 50;
        beast->poisoned = 2;
        beast->poisonTickTime.deadline = servertime;
        beast->poisonEndTime.deadline = servertime + 60000;
        CheckPoison(beast);
        // Level 2 takes 5 from these 50 hit points, or nothing while the creature is ridden.
        EXPECT_EQ(beast->hp, c.checked ? 45 : 50) << "the poison tick";
        // One below fleeAt, so an NPC step that runs shows itself by changing the wander mode from
        // 3 to 5.
        beast->hp = 19;
        CheckNpc(beast, timers_, servertime);
        EXPECT_EQ(beast->wanderMode, c.checked ? 5 : 3) << "the NPC step";
        // The poison still wears off on its time.
        beast->poisonEndTime.deadline = servertime;
        CheckPoison(beast);
        EXPECT_EQ(beast->poisoned, 0);
    }
}

// Until logoutTime is reached, the account still names this character as online. At the deadline
// the entry goes and logoutTime returns to -1, so the logout is not completed twice.
TEST_F(ChecksTest, ADelayedLogoutCompletesInTheArea) {
    cCharacter* ch = nullptr;
    Player(100, 100, 2, &ch);
    ch->logoutTime = static_cast<int32_t>(servertime + 10);
    CheckCharacterInArea(ch, true, timers_);
    EXPECT_EQ(accountManager->GetOnlineChar(ch->account), ch->GetIndex());
    servertime += 10;
    CheckCharacterInArea(ch, true, timers_);
    EXPECT_NE(accountManager->GetOnlineChar(ch->account), ch->GetIndex());
    EXPECT_EQ(ch->logoutTime, -1);
}

}  // namespace
