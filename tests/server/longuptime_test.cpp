// Deadlines over a long uptime: objects nobody comes near for weeks, and the
// signed deadlines taken on either side of 2^31 ms of uptime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "map/tiledata.h"
#include "net/packets_fixture.h"
#include "server/TmpEff.h"
#include "server/Timing.h"
#include "server/checks.h"
#include "server/passstate.h"
#include "world/pointer.h"

namespace {

// Puts the clock at chosen uptimes, arms deadlines for items and characters, and checks that they
// fall due on time although the 32-bit millisecond counter passes 2^31 or wraps to 0. Some tests
// run the whole periodic pass hour by hour over weeks; others call CheckPlayer or
// CheckCharacterInArea directly, one millisecond before the deadline and then exactly on it. Both
// ways need the clock and servertime to agree, so time is moved through SetTime and Advance.
constexpr uint32_t kDayMs = 86400000u;
constexpr uint32_t kHourMs = 3600000u;

class LongUptimeTest : public PacketsTest {
protected:
    // Starts from empty check state and turns off the timed work that could disturb the results,
    // such as saves, hunger and restocking. Decay and hit point regeneration keep real rates
    // because the first test waits for them.
    void SetUp() override {
        PacketsTest::SetUp();
        ResetPeriodicChecks();
        ResetStarvation();
        tmpEffects.Clear();
        passEntries = cPassEntries{};
        checkEntries = cCheckEntries{};
        InstallPeriodicEntries();
        clockWrapped = 0;
        srvParms.ENABLED = 0;
        srvParms.HOUSEDECAY_SECS = -1;
        srvParms.HTMLSAVEINTERVAL = 0;
        srvParms.SHOPRESTOCK = 0;
        srvParms.REFRESHTIME = 0;
        srvParms.SAVEINTERVAL = 0;
        srvParms.AUTO_RELOAD_ACCTS = 0;
        srvParms.HUNGERRATE = 0;
        srvParms.HUNGER_DAMAGE = 0;
        srvParms.BG_SOUNDS = 0;
        srvParms.DECAYTIMER = 300;
        srvParms.HITPOINTS_REGENRATE = 8;
        speedParms.CHECK_SPAWNREGIONS = -1;
        ResetScriptManager();
        ConsoleCapture quiet;
        tileData = new cTileData(dir_);
        // The item that the spawner in the first test makes: its morex of 5 names this section.
        UseScript(SLOT_ITEMS, "SECTION ITEM 5\n{\nID 0E21\n}\nEOF\n");
    }
    void TearDown() override {
        ResetPeriodicChecks();
        ResetScriptManager();
        delete tileData;
        tileData = nullptr;
        passEntries = cPassEntries{};
        checkEntries = cCheckEntries{};
        clockWrapped = 0;
        tmpEffects.Clear();
        PacketsTest::TearDown();
    }
    void UseScript(int slot, const std::string& text) {
        ASSERT_TRUE(WriteFileText(scriptNames[slot], text));
        ConsoleCapture quiet;
        delete scriptSlots[slot];
        scriptSlots[slot] = new cScript(scriptNames[slot], 0);
    }
    // No main loop runs here to refresh servertime, so it is moved along with the clock. The sum
    // is unsigned and wraps to 0 after 2^32 - 1, as the tests near the wrap need.
    static void Advance(uint32_t ms) {
        AdvanceClock(ms);
        servertime += ms;
    }
    static void SetTime(uint32_t ms) {
        SetClock(ms);
        servertime = ms;
    }
    std::vector<std::string> Texts(int32_t slot) {
        std::vector<std::string> out;
        for (const SentPacket& p : Only(Sent(slot), 0x1C)) out.push_back(p.Text(44));
        return out;
    }
    // Handed to the checks that are called directly; the fixture is built anew for each test, so
    // no timer carries over.
    cCheckTimers timers_;
};

TEST_F(LongUptimeTest, ObjectsNobodyCameNearForWeeksCatchUpWhenAPlayerComes) {
    // After 26 days, 2246400000 ms have passed, which is more than 2^31. Read as a signed
    // difference that is negative, so a deadline long past would look as if it were still ahead.
    // 24 days stays below that limit.
    const uint32_t absences[] = {24, 26, 40};  // days; 2^31 ms is 24.86 days
    int spot = 0;
    for (uint32_t days : absences) {
        SCOPED_TRACE(std::to_string(days) + " days");
        ResetPeriodicChecks();
        SetTime(10000);
        RunPeriodicChecks();  // the server has been running
        const int x = 400 + 300 * spot++, y = 400;  // each case far from the others' players

        cWorldItem* litter = Ground(x, y);
        litter->priv = 0x01;
        litter->SetDecayTime();
        // Kept because the decay removes the item, after which the pointer must not be used.
        const int32_t litterSerial = litter->serial;
        cCharacter* deer = Npc(x + 1, y);
        deer->strength = 100;
        deer->hp = 10;
        deer->hunger = 6;
        deer->hpRegenTime = servertime + 8000;
        cWorldItem* spawner = Ground(x + 2, y);
        spawner->type = 61;
        spawner->amount = 1;
        spawner->morex = 5;
        spawner->morey = spawner->morez = 1;
        spawner->spawnTimer = servertime + 60000;

        // Nobody near; the server goes on passing.
        for (uint32_t hours = 0; hours < days * 24; ++hours) {
            Advance(kHourMs);
            RunPeriodicChecks();
        }
        EXPECT_EQ(deer->hp, 10) << "nothing happens while nobody is near";
        EXPECT_EQ(spawner->CountSpawnedHere(), 0);

        // The player's arrival makes the area active again. One single pass must then do all the
        // overdue work: the deer regains its 90 missing points at once, while the spawner makes
        // one item, not one for each interval missed.
        Player(x, y + 1);
        Advance(kHourMs);
        RunPeriodicChecks();
        EXPECT_EQ(FindItemBySerial(litterSerial), nullptr) << "the litter decayed";
        EXPECT_EQ(deer->hp, 100) << "the deer regenerated";
        EXPECT_EQ(spawner->CountSpawnedHere(), 1) << "the spawner made its item";
    }
}

// A start of 0x7FFFF000 is 4096 ms short of 2^31, so its 10000 ms deadline lies beyond it. From
// 0xFFFFF000 the counter wraps and the deadline is 5904.
TEST_F(LongUptimeTest, CriminalEndOnEitherSideOfTwoToTheThirtyFirst) {
    struct Case {
        const char* name;
        uint32_t takenAt;  // uptime when the criminal act happened
    } cases[] = {
        {"well before", 0x10000000u},
        {"just before 2^31", 0x7FFFF000u},
        {"ending after 2^31", 0x7FFFFFF0u},
        {"just after 2^31", 0x80001000u},
        {"late in the counter", 0xF0000000u},
        {"ending after the wrap", 0xFFFFF000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTime(c.takenAt);
        cCharacter* ch = nullptr;
        const int32_t slot = Player(100, 100, 2, &ch);
        // Far enough ahead that the murder decay does not fall due and mix into the result.
        ch->murderDecayTime = servertime + 1000000;
        ch->notoriety = 2;
        ch->criminalTime = SignedDeadline(servertime + 10000);
        // One millisecond early the flag must still hold; the next millisecond reaches the
        // deadline exactly, and that already ends it.
        Advance(9999);
        CheckPlayer(ch, timers_, servertime);
        EXPECT_EQ(ch->notoriety, 2);
        EXPECT_TRUE(Texts(slot).empty());
        Advance(1);
        CheckPlayer(ch, timers_, servertime);
        EXPECT_EQ(Texts(slot), std::vector<std::string>{"You are no longer a criminal."});
        EXPECT_EQ(ch->notoriety, 4);
        EXPECT_EQ(ch->criminalTime, -1);
    }
}

// -1 and 0 stand for no deadline. Taken as a time, 0 would be long past at uptime 0x10000000 and
// would end the flag and log the player out. The second uptime has the top bit set, so it is
// negative as a signed number.
TEST_F(LongUptimeTest, SignedMarkersNeverEndAnything) {
    for (int32_t marker : {-1, 0}) {
        SCOPED_TRACE(marker);
        for (uint32_t at : {0x10000000u, 0x90000000u}) {
            SetTime(at);
            cCharacter* ch = nullptr;
            const int32_t slot = Player(100, 100, 2, &ch);
            ch->murderDecayTime = servertime + 1000000;
            ch->notoriety = 2;
            ch->criminalTime = marker;
            ch->logoutTime = marker;
            CheckPlayer(ch, timers_, servertime);
            CheckCharacterInArea(ch, true, timers_);
            EXPECT_EQ(ch->criminalTime, marker) << "no criminal end ran";
            EXPECT_TRUE(Texts(slot).empty());
            EXPECT_EQ(accountManager->GetOnlineChar(ch->account), ch->GetIndex()) << "still online";
        }
    }
}

TEST_F(LongUptimeTest, DelayedLogoutTakenAfterTwoToTheThirtyFirstCompletes) {
    for (uint32_t at : {0x7FFFF000u, 0x80001000u, 0xFFFFF000u}) {
        SCOPED_TRACE(at);
        SetTime(at);
        cCharacter* ch = nullptr;
        Player(100, 100, 2, &ch);
        ch->logoutTime = SignedDeadline(servertime + 10000);
        Advance(9999);
        CheckCharacterInArea(ch, true, timers_);
        EXPECT_EQ(accountManager->GetOnlineChar(ch->account), ch->GetIndex());
        Advance(1);
        CheckCharacterInArea(ch, true, timers_);
        // The account no longer has this character online, and the marker is back at -1, so the
        // logout cannot run twice.
        EXPECT_NE(accountManager->GetOnlineChar(ch->account), ch->GetIndex());
        EXPECT_EQ(ch->logoutTime, -1);
    }
}

TEST_F(LongUptimeTest, ACriminalFlagOfAPlayerAwayForWeeksEndsOnReturn) {
    SetTime(0x70000000u);
    RunPeriodicChecks();
    cCharacter* ch = nullptr;
    Player(100, 100, 2, &ch);
    ch->murderDecayTime = servertime + 1000000;
    ch->notoriety = 2;
    ch->criminalTime = SignedDeadline(servertime + 10000);
    ch->MarkOffline();
    // 40 days are 3456000000 ms, so the counter wraps on the way. On return the deadline is more
    // than 2^31 ms old, and a plain signed difference would place it over nine days in the future.
    for (uint32_t hours = 0; hours < 40 * 24; ++hours) {
        Advance(kHourMs);
        RunPeriodicChecks();
    }
    // He comes back on a new connection.
    const int32_t back = Open(true);
    // Ties the new slot to the same character and account by hand, as no login runs here; perm
    // marks the slot as playing.
    const uint32_t s = static_cast<uint32_t>(back);
    currchar[s] = ch->GetIndex();
    acctno[s] = ch->account;
    perm[s] = 1;
    ch->MarkOnline();
    // Set afresh because the first value, 1000 seconds ahead, ran out during the absence.
    ch->murderDecayTime = servertime + 1000000;
    CheckPlayer(ch, timers_, servertime);
    EXPECT_EQ(Texts(back), std::vector<std::string>{"You are no longer a criminal."});
    EXPECT_EQ(ch->criminalTime, -1);
    EXPECT_EQ(ch->notoriety, 4);
}

}  // namespace
