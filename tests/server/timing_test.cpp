// The periodic pass: which jobs run in the first pass, in a wrap pass and
// later; the game clock; the walk around players; the light fade; the
// anti-macro reply check.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/serialmultimap.h"
#include "net/packets_fixture.h"
#include "server/TmpEff.h"
#include "server/Timing.h"
#include "server/checks.h"
#include "server/passstate.h"

namespace {

// The stub hooks are lambdas that capture nothing, so what they record lives at namespace scope.
// SetUp empties it for each test, and Pass clears the job list again before it runs.
std::vector<std::string> jobs;
// AI check calls by character serial. A creature near two players counts twice in one round, so
// this is a count and not a set.
std::map<int32_t, int> aiChecks;
// What the spawn stub returns: true stands for a walk that has not finished and wants to go on in
// the next pass.
bool spawnStopsEarly = false;

// The online page is written by the real writer from a small template; a
// job that runs after it (or the end of the pass) notes that it appeared.
constexpr const char* kPage = "online.html";
// std::remove succeeds only when the page exists, so one call both detects the page and clears it
// for the next detection. The stubs call this before they add their own entry, which puts "html"
// ahead of the first stub job that ran after the writer.
void NotePage() {
    if (std::remove(kPage) == 0) jobs.push_back("html");
}

// Runs the real periodic pass with its jobs replaced by stubs that log their names. Deadlines,
// hooks and settings are globals that outlive a test, so SetUp resets them before it installs the
// stubs and TearDown puts the default hooks back.
class TimingTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        ResetPeriodicChecks();
        ResetStarvation();
        tmpEffects.Clear();
        passEntries = cPassEntries{};
        checkEntries = cCheckEntries{};
        jobs.clear();
        aiChecks.clear();
        spawnStopsEarly = false;
        clockWrapped = 0;
        srvParms.ENABLED = 0;
        // The intervals differ so that the jobs can be told apart by time: after the first pass
        // the positions come at 10 s and the spawn regions at 30 s, while the online page needs 60
        // s and house decay an hour.
        srvParms.HOUSEDECAY_SECS = 3600;
        srvParms.HTMLSAVEINTERVAL = 60;
        srvParms.SHOPRESTOCK = 1;
        srvParms.REFRESHTIME = 10;
        srvParms.SAVEINTERVAL = 0;
        srvParms.AUTO_RELOAD_ACCTS = 0;
        speedParms.CHECK_SPAWNREGIONS = 30;
        passEntries.checkHouseDecay = [] {
            NotePage();
            jobs.push_back("houses");
        };
        passEntries.writePlayerPositionFile = [] {
            NotePage();
            jobs.push_back("positions");
        };
        passEntries.checkSpawnRegions = [] {
            NotePage();
            jobs.push_back("spawn");
            return spawnStopsEarly;
        };
        passEntries.restockAll = [](int32_t) {
            NotePage();
            jobs.push_back("restock");
        };
        // The section's first line names the output file. It is a relative name, so the page lands
        // in the working directory, where NotePage looks for it.
        ASSERT_TRUE(WriteFileText(Path("htmlstrm.scp"),
                                  std::string("SECTION ONLINE_PAGE\n{\n") + kPage + "\nLINE up\n}\nEOF\n"));
        // The slot holds a raw pointer, so the old script is deleted before the new one takes its
        // place. TearDown deletes this one and sets the slot to null, so that no later user finds
        // a dangling pointer.
        delete scriptSlots[SLOT_HTMLSTRM];
        scriptSlots[SLOT_HTMLSTRM] = new cScript(Path("htmlstrm.scp").c_str(), 0);
        checkEntries.checkAI = [](cCharacter* c) { ++aiChecks[c->serial]; };
    }
    void TearDown() override {
        delete scriptSlots[SLOT_HTMLSTRM];
        scriptSlots[SLOT_HTMLSTRM] = nullptr;
        ResetPeriodicChecks();
        passEntries = cPassEntries{};
        checkEntries = cCheckEntries{};
        clockWrapped = 0;
        tmpEffects.Clear();
        PacketsTest::TearDown();
    }
    // Moves the clock and its copy in servertime by the same amount. If they drifted apart,
    // deadlines set from one and compared with the other would be off. Both are expected to wrap
    // past 32 bits.
    static void Advance(uint32_t ms) {
        AdvanceClock(ms);
        servertime += ms;
    }
    static void SetTime(uint32_t ms) {
        SetClock(ms);
        servertime = ms;
    }
    // The closing NotePage catches a page written after the last stub ran. The result is a copy,
    // so a caller can loop over it while later passes refill the list.
    std::vector<std::string> Pass() {
        jobs.clear();
        RunPeriodicChecks();
        NotePage();
        return jobs;
    }
};

// Follows one world through four kinds of pass, at 0, 1000, 1001 and 10001 ms after the start, and
// then once more at 40001 ms.
TEST_F(TimingTest, FirstPassWrapPassAndLater) {
    cWorldItem* spawner = Ground(100, 100);
    // Type 62 marks a spawner. The sweep clears bit 0x01 of priv, so 0x03 becomes 0x02, while the
    // plain item beside it keeps 0x03.
    spawner->type = 62;
    spawner->priv = 0x03;
    cWorldItem* plain = Ground(100, 100);
    plain->priv = 0x03;

    // The position file is missing here because it first waits out its interval. The page stands
    // before "restock" because the restock stub is the first one to find it.
    EXPECT_EQ(Pass(), (std::vector<std::string>{"houses", "spawn", "html", "restock"}));
    EXPECT_EQ(spawner->priv, 0x02);  // the decay bit of spawners only
    EXPECT_EQ(plain->priv, 0x03);
    ASSERT_NE(CurrentCheckTimers(), nullptr);
    // The five check timers start one millisecond after the first pass, not in it. Tests that
    // count AI checks therefore need a second pass at least 1 ms later.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CurrentCheckTimers()->Deadline(i), servertime + 1);

    // A pass soon after: nothing is due.
    Advance(1000);
    // The bit is set again to show whether the sweep runs: it survives this ordinary pass and is
    // cleared in the wrap pass below.
    spawner->priv = 0x03;
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(spawner->priv, 0x03);

    // The wrap pass runs the wrapped jobs only.
    clockWrapped = 1;
    Advance(1);
    // The page is written although just 1001 ms of its 60 s have gone by, so the wrap flag forces
    // it and not its deadline.
    EXPECT_EQ(Pass(), std::vector<std::string>{"html"});
    EXPECT_EQ(spawner->priv, 0x02);
    clockWrapped = 0;

    // The position file waited one interval.
    Advance(9000);
    // 1000 + 1 + 9000 ms have passed since the first pass, just over the 10 s interval.
    EXPECT_EQ(Pass(), std::vector<std::string>{"positions"});
    Advance(30000);
    // At 40001 ms the positions are due again and the 30 s of the spawn regions are over. The page
    // was written in the wrap pass, less than 60 s ago.
    EXPECT_EQ(Pass(), (std::vector<std::string>{"positions", "spawn"}));
}

TEST_F(TimingTest, NoOnlinePageWithoutAPositiveInterval) {
    for (int32_t interval : {-1, 0}) {
        SCOPED_TRACE(interval);
        // The reset gives each interval a first pass of its own, the pass that would otherwise
        // write the page without waiting.
        ResetPeriodicChecks();
        srvParms.HTMLSAVEINTERVAL = interval;
        for (int i = 0; i < 3; ++i) {
            for (const std::string& j : Pass()) EXPECT_NE(j, "html");
            Advance(120000);
        }
    }
}

TEST_F(TimingTest, SpawnRegionsByTheirSetting) {
    // A negative setting turns the job off, even in the first pass, where a positive one runs it
    // at once.
    speedParms.CHECK_SPAWNREGIONS = -1;
    for (int i = 0; i < 3; ++i) {
        for (const std::string& j : Pass()) EXPECT_NE(j, "spawn");
        Advance(60000);
    }
    ResetPeriodicChecks();
    speedParms.CHECK_SPAWNREGIONS = 30;
    // While the stub returns true the job stays due, so it runs again 1 ms later. The first run
    // that returns false starts the 30 s interval, and the pass 1 ms after that has nothing to do.
    spawnStopsEarly = true;  // a walk that stopped early goes on next pass
    Pass();
    Advance(1);
    EXPECT_EQ(Pass(), std::vector<std::string>{"spawn"});
    spawnStopsEarly = false;
    Advance(1);
    EXPECT_EQ(Pass(), std::vector<std::string>{"spawn"});
    Advance(1);
    EXPECT_TRUE(Pass().empty());
}

TEST_F(TimingTest, GameClockAndMoons) {
    // Input columns first, then the expected state one game minute later. The half-day flips when
    // the hour goes from 12 to 1, not from 11 to 12, and the day grows only when ampm goes from 1
    // to 0. Moon phases run from 0 to 7.
    struct Case {
        int hour, minute, ampm, day, moon1, moon2;
        int toHour, toMinute, toAmpm, toDay, toMoon1, toMoon2;
    } cases[] = {
        {12, 59, 1, 4, 7, 7, 1, 0, 0, 5, 0, 0},  // minute 0: both moons move, wrapping at 8
        {12, 59, 0, 4, 2, 2, 1, 0, 1, 4, 3, 3},  // the other half-day, same day
        {3, 2, 0, 1, 2, 2, 3, 3, 0, 1, 2, 3},    // minute 3: the second moon
        {3, 7, 0, 1, 2, 2, 3, 8, 0, 1, 3, 2},    // minute 8: the first moon
        {11, 59, 0, 1, 2, 2, 12, 0, 0, 1, 3, 3}, // 11 to 12 keeps the half-day
    };
    timeLightParms.SECONDSPERUOMINUTE = 5;
    for (const Case& c : cases) {
        // After a reset the next pass moves the game clock at once. Server time stands still
        // between the cases, so without the reset the second case would find its minute not yet
        // due.
        ResetPeriodicChecks();
        timeLightParms.HOUR = c.hour;
        timeLightParms.MINUTE = c.minute;
        timeLightParms.AMPM = c.ampm;
        timeLightParms.DAY = c.day;
        timeLightParms.MOON1 = static_cast<uint8_t>(c.moon1);
        timeLightParms.MOON2 = static_cast<uint8_t>(c.moon2);
        Pass();
        EXPECT_EQ(timeLightParms.HOUR, c.toHour) << c.hour << ":" << c.minute;
        EXPECT_EQ(timeLightParms.MINUTE, c.toMinute);
        EXPECT_EQ(timeLightParms.AMPM, c.toAmpm);
        EXPECT_EQ(timeLightParms.DAY, c.toDay);
        EXPECT_EQ(timeLightParms.MOON1, c.toMoon1);
        EXPECT_EQ(timeLightParms.MOON2, c.toMoon2);
    }
    // The next minute comes after SECONDSPERUOMINUTE seconds.
    const int minute = timeLightParms.MINUTE;
    // Five seconds are 5000 ms: at 4999 the minute stands, one millisecond later it moves. The
    // last case ended at minute 0, so adding one cannot run into the next hour.
    Advance(4999);
    Pass();
    EXPECT_EQ(timeLightParms.MINUTE, minute);
    Advance(1);
    Pass();
    EXPECT_EQ(timeLightParms.MINUTE, minute + 1);
}

TEST_F(TimingTest, NpcsNearTwoPlayersAreCheckedTwice) {
    Player(100, 100);
    Player(102, 100);
    // Ten tiles from the first player and eight from the second, so it is in range of both. The
    // walk goes player by player and does not skip a creature it has already checked.
    cCharacter* shared = Npc(110, 100);
    cCharacter* farOff = Npc(140, 100);  // in the cells, beyond 24 tiles
    cCharacter* elsewhere = Npc(1000, 1000);
    Pass();
    EXPECT_TRUE(aiChecks.empty());  // the check timers fall due 1 ms after the first pass
    Advance(1);
    Pass();
    EXPECT_EQ(aiChecks[shared->serial], 2);
    // count is used here because operator[] would insert a zero entry for a creature that was
    // never checked.
    EXPECT_EQ(aiChecks.count(farOff->serial), 0u);
    EXPECT_EQ(aiChecks.count(elsewhere->serial), 0u);
    // Rescheduled: the AI timer waits CHECK_NPCAI seconds.
    const uint32_t ai = SecondsToMs(speedParms.CHECK_NPCAI);
    // Timer 3 is the AI timer. It is set from the time of the round that just ran, so the next
    // round comes exactly CHECK_NPCAI seconds later and not a millisecond before.
    EXPECT_EQ(CurrentCheckTimers()->Deadline(3), servertime + ai);
    Advance(ai - 1);
    aiChecks.clear();
    Pass();
    EXPECT_EQ(aiChecks.count(shared->serial), 0u);
    Advance(1);
    Pass();
    EXPECT_EQ(aiChecks[shared->serial], 2);
}

// The cells hold every plane: a creature below the player's feet on
// another map is not near him.
TEST_F(TimingTest, NpcsOnAnotherPlaneAreNotNear) {
    // dx is the distance east of the player at 100,100, who stands on plane 0. The cases pair near
    // and same-spot creatures on both planes, so distance alone cannot explain the result.
    struct Case {
        const char* what;
        int dx;
        uint8_t plane;
        bool checked;
    } cases[] = {
        {"same plane, ten tiles", 10, 0, true},
        {"same plane, same spot", 0, 0, true},
        {"other plane, same spot", 0, 1, false},
        {"other plane, ten tiles", 10, 1, false},
    };
    Player(100, 100);
    std::vector<cCharacter*> npcs;
    for (const Case& c : cases) npcs.push_back(Npc(100 + c.dx, 100, c.plane));
    // This pass just arms the check timers; the checks run in the one a millisecond later.
    Pass();
    Advance(1);
    Pass();
    for (size_t i = 0; i < npcs.size(); ++i)
        EXPECT_EQ(aiChecks.count(npcs[i]->serial), cases[i].checked ? 1u : 0u) << cases[i].what;
}

TEST_F(TimingTest, ChecksGoOnAcrossTheClockWrap) {
    // 256 ms before the 32-bit clock wraps. The first step of 500 ms lands on 244, and the four
    // steps end at 1744.
    SetTime(0xFFFFFF00u);
    Player(100, 100);
    cCharacter* npc = Npc(105, 100);
    cCharacter* me = nullptr;
    Player(101, 100, 2, &me);
    me->hunger = 6;
    me->hp = 1;
    srvParms.HITPOINTS_REGENRATE = 1;
    ASSERT_TRUE(AddTmpEffect(me, 16, 0, 1, 9, 0));  // due one second later, past the wrap
    Pass();
    int checked = 0;
    for (int i = 0; i < 4; ++i) {
        Advance(500);
        // A time below the step size means that this step crossed zero, so the flag is up for
        // exactly one pass: 244 sets it, 744 does not.
        clockWrapped = servertime < 500 ? 1 : 0;
        aiChecks.clear();
        Pass();
        checked += aiChecks[npc->serial];
    }
    clockWrapped = 0;
    EXPECT_LT(servertime, 0x1000u);
    // Two players are near the creature, so one round of AI checks already gives 2. The effect due
    // at 744 must be gone and a hit point regained, which shows that the other timers crossed the
    // wrap too.
    EXPECT_GE(checked, 2);
    EXPECT_EQ(tmpEffects.Count(), 0);
    EXPECT_GT(me->hp, 1);
    // Later passes after the wrap keep checking.
    aiChecks.clear();
    for (int i = 0; i < 4; ++i) {
        Advance(1300);
        Pass();
    }
    // Each round adds 2, so at least 3 means that more than one round ran in these 5.2 seconds.
    EXPECT_GE(aiChecks[npc->serial], 3);
}

TEST_F(TimingTest, StabledPetsAreCountedOnlyWhileStabled) {
    stabledpets = cSerialMultimap{};
    cCharacter* master = Npc(100, 100);
    master->npcType = 1;
    cCharacter* pet = Npc(101, 100);
    cCharacter* gone = Npc(102, 100);
    for (cCharacter* c : {pet, gone}) {
        c->stableMaster = master->serial;
        stabledpets.Add(master->serial, c->serial);
    }
    // 660 s per walk, so stablingTime grows in steps of 660.
    auto walk = [this] {
        Advance(660000);
        Pass();
    };
    Pass();  // the first walk takes the base times
    EXPECT_EQ(CountedStabledPets(), 2u);
    walk();
    EXPECT_EQ(pet->stablingTime, 660);
    // One pet is deleted, the other leaves the stable.
    charManager->DeleteChar(gone);
    // Leaving the stable takes both steps: the entry in the map goes here and the pet's own link
    // to its master on the next line.
    stabledpets.Remove(master->serial, pet->serial);
    pet->stableMaster = 0;
    walk();
    EXPECT_EQ(CountedStabledPets(), 0u) << "their base times went";
    // Three more walks let 1980 s go by outside the stable, which must not show up in stablingTime
    // later.
    for (int i = 0; i < 3; ++i) walk();
    // Back in the stable: the time away does not count.
    pet->stableMaster = master->serial;
    stabledpets.Add(master->serial, pet->serial);
    // The first walk after the return takes a new base time and adds nothing, so 660 stays. The
    // next walk adds its 660 s and gives 1320.
    walk();
    EXPECT_EQ(pet->stablingTime, 660);
    EXPECT_EQ(CountedStabledPets(), 1u);
    walk();
    EXPECT_EQ(pet->stablingTime, 1320);
    stabledpets = cSerialMultimap{};
}

TEST_F(TimingTest, LightFadeStopsOutsideOneToTwenty) {
    // A deadline of 0 means that no fade runs; any other value is the time of the next step.
    // lightFadeDown 0 counts up: 19 to 20 is still inside the range and sets the next step 500 ms
    // ahead, 20 to 21 leaves it, which stops the fade and turns the direction for the next one.
    timeLightParms.WORLDFIXEDLEVEL = 19;
    lightFadeDown = 0;
    lightFadeDeadline = servertime;
    Pass();
    EXPECT_EQ(timeLightParms.WORLDFIXEDLEVEL, 20);
    EXPECT_EQ(lightFadeDeadline, servertime + 500);
    Advance(499);
    Pass();
    EXPECT_EQ(timeLightParms.WORLDFIXEDLEVEL, 20);
    Advance(1);
    Pass();
    EXPECT_EQ(timeLightParms.WORLDFIXEDLEVEL, 21);
    EXPECT_EQ(lightFadeDeadline, 0u);
    EXPECT_EQ(lightFadeDown, 1);
    Advance(500);
    Pass();
    EXPECT_EQ(timeLightParms.WORLDFIXEDLEVEL, 21);  // stopped

    lightFadeDeadline = servertime;  // the next fade runs down to 0
    timeLightParms.WORLDFIXEDLEVEL = 1;
    Pass();
    EXPECT_EQ(timeLightParms.WORLDFIXEDLEVEL, 0);
    EXPECT_EQ(lightFadeDeadline, 0u);
    EXPECT_EQ(lightFadeDown, 0);
}

TEST_F(TimingTest, AntiMacroReplies) {
    // waited is the age of the query in milliseconds; 180000 is already too late. Matching is by
    // position: 2 of 4 letters are enough, but 4 of 8 are not, while 5 of 8 are. With queryType 0
    // a wrong reply is let through.
    struct Case {
        const char* expected;
        const char* reply;  // null: no reply yet
        uint32_t waited;
        int queryType;
        bool disconnected;
        const char* reason;
    } cases[] = {
        {"abcd", nullptr, 179999, 1, false, ""},
        {"abcd", nullptr, 180000, 1, true, "NO Anti Macro Query answer was given at all"},
        {"abcd", "abxx", 1000, 1, false, ""},  // 2 of 4 match
        {"abcd", "axxx", 1000, 1, true, "too many errors in Anti Macro reply"},
        {"abcd", "axxx", 1000, 0, false, ""},  // not compared
        {"abcdefgh", "abcdexxx", 1000, 1, false, ""},
        {"abcdefgh", "abcdxxxx", 1000, 1, true, "too many errors"},
        {"ab", "ab", 1000, 1, true, "too many errors"},  // can never match
        {"abcdefghi", "abcdefghi", 1000, 1, true, "too many errors"},
        {"abcd", "abcd", 180000, 1, true, "too many errors"},  // too late
        {"abc", "abcdef", 1000, 1, false, ""},  // only the expected length is compared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " / " + (c.reply ? c.reply : "(none)"));
        cCharacter* ch = nullptr;
        const int32_t slot = Player(100, 100, 2, &ch);
        snprintf(ch->name, sizeof ch->name, "Mac");
        srvParms.QUERYTYPE = static_cast<uint8_t>(c.queryType);
        AntimacroRecord& rec = Antimacro[static_cast<uint32_t>(slot)];
        // The query is dated back instead of moving the clock. A reply then gets replyTime equal
        // to servertime, and a replyTime of 0 means that none has come.
        rec.queryTime = servertime - c.waited;
        rec.expectedText = c.expected;
        rec.replyTime = c.reply ? rec.queryTime + c.waited : 0;
        rec.replyText = c.reply ? c.reply : "";
        LogCapture log;
        CheckAntiMacroReplies();
        EXPECT_EQ(log.Count('X'), c.disconnected ? 1 : 0);
        if (c.disconnected) {
            EXPECT_TRUE(log.Contains('X', std::string("Disconected player Mac reason: ") + c.reason));
        }
        // The records are global and indexed by connection slot. The record is emptied and the
        // player disconnected so that the next case, which may get the same slot, starts with
        // neither.
        rec = AntimacroRecord{};
        Network->Disconnect(slot, true);
    }
}

TEST_F(TimingTest, AtMostOneMacroerIsDisconnectedPerCall) {
    srvParms.QUERYTYPE = 1;
    for (int i = 0; i < 2; ++i) {
        const int32_t slot = Player(100, 100);
        // Both queries are 200 s old and unanswered, so either player could be disconnected; the
        // single log line shows that the call stops after one.
        Antimacro[static_cast<uint32_t>(slot)].queryTime = servertime - 200000;
        Antimacro[static_cast<uint32_t>(slot)].expectedText = "abcd";
    }
    LogCapture log;
    CheckAntiMacroReplies();
    EXPECT_EQ(log.Count('X'), 1);
    // One player is still connected with an overdue query, so the records of all slots are cleared
    // for later tests.
    for (uint32_t s = 0; s < kSlotCount; ++s) Antimacro[s] = AntimacroRecord{};
}

}  // namespace
