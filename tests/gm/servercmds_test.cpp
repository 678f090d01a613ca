// Staff commands that run the server: shutdown and pause, reloads, global
// switches, the game clock, light and season; strict numbers refuse the
// values that used to wrap deadlines or stop the shard at once.
#include <algorithm>
#include <functional>

#include "core/SrvParms.h"
#include "gm/servercmds.h"
#include "gm_fixture.h"
#include "net/lightpackets.h"
#include "net/packetbuilder.h"
#include "server/Timing.h"
#include "server/orvalde.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {

// The fake loaders and the fake sleep write to these lists; their lambdas capture nothing, so the
// lists live outside the fixture.
std::vector<std::string> calls;
std::vector<uint32_t> sleeps;

}  // namespace

class ServerCommandTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        calls.clear();
        sleeps.clear();
        // Saved before the sleep entry is replaced. From here on a pause is recorded and no real
        // time passes.
        saved_ = serverCommandEntries;
        serverCommandEntries.sleepMs = [](uint32_t ms) { sleeps.push_back(ms); };
        shutdownTime = 0;
        passEntries = cPassEntries{};
        shopRestockRate = 5;
        lightFadeDeadline = 0;
        gm_ = Staff(0x01, 0, &gmChar_);
        GrantAll(gmChar_);
        // A plain player beside the staff member: what he hears tells a broadcast from a private
        // answer.
        other_ = Staff(0, 5);
    }
    void TearDown() override {
        serverCommandEntries = saved_;
        passEntries = cPassEntries{};
        shutdownTime = 0;
        lightFadeDeadline = 0;
        shopRestockRate = 5;
        GmTest::TearDown();
    }
    // Reading a slot's messages also empties them, so many tests call this and drop the result to
    // discard older output before the command under test.
    std::vector<std::string> Heard(int32_t slot) { return Output(slot).messages; }
    // The client's end of the slot's socket.
    int PeerFd(int32_t slot) { return peers_[peerOf_.at(slot)]; }

    cServerCommandEntries saved_;
    cCharacter* gmChar_ = nullptr;
    int32_t gm_ = -1;
    int32_t other_ = -1;
};

TEST_F(ServerCommandTest, StrictTokensTakeOnlyWholeNumbers) {
    struct Case {
        const char* token;
        bool isInt;
        int32_t intValue;
        bool isHex;
        uint32_t hexValue;
    };
    // Each token is read both ways. 30 gives 30 in decimal and 0x30 in hex. 3000000000 is above
    // the int32 maximum of 2147483647 and, with ten hex digits, also too long for 32 bits.
    // 100000000 fits as a decimal, but as hex it would need 33 bits. A trailing letter that is no
    // digit of the base spoils the whole token.
    const Case cases[] = {
        {"30", true, 30, true, 0x30},       {"-5", true, -5, false, 0},
        {"x", false, 0, false, 0},          {"12ab", false, 0, true, 0x12AB},
        {"0x10", true, 16, true, 0x10},     {"3000000000", false, 0, false, 0},
        {"FFFFFFFF", false, 0, true, 0xFFFFFFFFu}, {"100000000", true, 100000000, false, 0},
        {"5x", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        Say(gm_, std::string("'SHOWP ") + c.token);
        // The 77 shows that a refused token leaves the caller's variable as it was.
        int32_t i = 77;
        uint32_t h = 77;
        EXPECT_EQ(TokenIntStrict(1, &i), c.isInt);
        EXPECT_EQ(i, c.isInt ? c.intValue : 77);
        EXPECT_EQ(TokenHexStrict(1, &h), c.isHex);
        EXPECT_EQ(h, c.isHex ? c.hexValue : 77u);
        // Each line has one argument, so token 2 is absent and must be refused as well.
        EXPECT_FALSE(TokenIntStrict(2, &i));
    }
}

TEST_F(ServerCommandTest, ShutdownArmsCancelsOrIgnores) {
    // before and after are values of shutdownTime in milliseconds, 0 meaning that none is armed.
    // 30 seconds at clock 5000 give 5000 + 30000 = 35000. The upper limit is 2147483: times 1000
    // it still fits a signed 32-bit number, while 2147484 does not. Minutes are rounded down,
    // 2147483 / 60 giving 35791. A refused number leaves an armed 90000 standing, and a missing or
    // non-numeric argument brings no range message.
    struct Case {
        const char* line;
        uint32_t before;
        uint32_t after;
        const char* broadcast;  // heard by another player; null: nothing
        bool outOfRange;        // the caller is told so
    };
    // servertime is 5000.
    const Case cases[] = {
        {"'SHUTDOWN 0", 90000, 0, "Shutdown has been interrupted.", false},
        {"'SHUTDOWN", 90000, 90000, nullptr, false},
        {"'SHUTDOWN 30", 0, 35000, "Server going down in 30 secs.", false},
        {"'SHUTDOWN 120", 0, 125000, "Server going down in 2 minutes.", false},
        {"'SHUTDOWN -5", 0, 0, nullptr, true},
        {"'SHUTDOWN x", 0, 0, nullptr, false},
        {"'SHUTDOWN 3000000", 0, 0, nullptr, true},
        {"'SHUTDOWN 2147484", 0, 0, nullptr, true},
        {"'SHUTDOWN 2147483647", 90000, 90000, nullptr, true},
        {"'SHUTDOWN 99999999999", 0, 0, nullptr, true},
        {"'SHUTDOWN 2147483", 0, 5000u + 2147483000u, "Server going down in 35791 minutes.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        shutdownTime = c.before;
        Heard(other_);
        Heard(gm_);
        Say(gm_, c.line);
        EXPECT_EQ(shutdownTime, c.after);
        const std::vector<std::string> told = Heard(gm_);
        EXPECT_EQ(std::count(told.begin(), told.end(), "That value is out of range."), c.outOfRange ? 1 : 0);
        const std::vector<std::string> heard = Heard(other_);
        if (c.broadcast == nullptr) {
            EXPECT_TRUE(heard.empty());
        } else {
            EXPECT_EQ(heard, std::vector<std::string>{c.broadcast});
        }
        // A shutdown armed is not yet due.
        if (c.after != 0) {
            // For the longest delay the sum is 2147488000, which passes 2^31. It still lies less
            // than 2^31 ms ahead of the clock, so it must count as the future.
            EXPECT_FALSE(TimeReached(servertime, shutdownTime));
        }
    }
}

TEST_F(ServerCommandTest, ServerSleepPausesBetweenTwoBroadcasts) {
    struct Case {
        const char* line;
        std::vector<uint32_t> sleeps;
    };
    // An empty list means refused. Seconds become milliseconds, so 5 gives 5000, and an hour,
    // 3600, is still accepted while 4000 is not. Zero, no argument and a second argument are
    // refused with the same message.
    const Case cases[] = {
        {"'SERVERSLEEP", {}},
        {"'SERVERSLEEP 0", {}},
        {"'SERVERSLEEP 5", {5000}},
        {"'SERVERSLEEP 4000", {}},
        {"'SERVERSLEEP 3600", {3600000}},
        {"'SERVERSLEEP 2 3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sleeps.clear();
        Heard(gm_);
        Heard(other_);
        Say(gm_, c.line);
        EXPECT_EQ(sleeps, c.sleeps);
        if (c.sleeps.empty()) {
            EXPECT_EQ(Heard(gm_), std::vector<std::string>{"invalid number of arguments"});
            EXPECT_TRUE(Heard(other_).empty());
        } else {
            const int32_t n = static_cast<int32_t>(c.sleeps[0] / 1000);
            const std::vector<std::string> expected = {
                "server is going to sleep for " + std::to_string(n) + " seconds!",
                "server is back from a " + std::to_string(n) + " second break"};
            EXPECT_EQ(Heard(other_), expected);
            EXPECT_EQ(Heard(gm_), expected);
        }
    }
}

// With buffered sending, the first broadcast has left for the clients before
// the server sleeps, and the second before the command returns.
int sleepingPeer = -1;
std::vector<std::string> heardWhileAsleep;

TEST_F(ServerCommandTest, ServerSleepFlushesEveryPlayingClientAroundThePause) {
    // Under this send style packets wait in a buffer, so a broadcast that was not flushed would be
    // missing from the socket during the pause.
    srvParms.PACKETSENDSTYLE = kSendSmartBuffer;
    // The fake sleep captures nothing, so the client's end of the socket is passed to it through
    // this global.
    sleepingPeer = PeerFd(other_);
    heardWhileAsleep.clear();
    serverCommandEntries.sleepMs = [](uint32_t ms) {
        sleeps.push_back(ms);
        // What reached the socket, read without flushing.
        for (const SentPacket& p : ReadSentPackets(sleepingPeer, true)) {
            serverstream::Speech s;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr)) heardWhileAsleep.push_back(s.text);
        }
    };
    Say(gm_, "'SERVERSLEEP 1");
    EXPECT_EQ(heardWhileAsleep, std::vector<std::string>{"server is going to sleep for 1 seconds!"});
    const std::vector<SentPacket> after = ReadSentPackets(PeerFd(other_), true);
    // The fake sleep has already read the first broadcast off the socket, so exactly the second
    // one is left, and the test reads it without flushing.
    ASSERT_EQ(after.size(), 1u);
    serverstream::Speech s;
    ASSERT_TRUE(serverstream::ReadSpeech(after[0], &s, nullptr));
    EXPECT_EQ(s.text, "server is back from a 1 second break");
    sleepingPeer = -1;
}

TEST_F(ServerCommandTest, ReloadsCallTheirLoadersInOrder) {
    // The fakes log their names and load nothing, so the test sees which loaders a command calls
    // and in what order. TearDown puts the saved entries back.
    serverCommandEntries.loadServerSettings = [] { calls.push_back("settings"); };
    serverCommandEntries.loadServerDefaults = [] { calls.push_back("defaults"); };
    serverCommandEntries.loadTitles = [] { calls.push_back("titles"); };
    serverCommandEntries.reloadRegionsAndSpawns = [] { calls.push_back("regions+spawns"); return true; };
    serverCommandEntries.loadSpawnRegions = [] { calls.push_back("spawns"); return true; };
    // A loader that fails does not stop the ones after it.
    serverCommandEntries.loadSpells = [] { calls.push_back("spells"); return false; };
    serverCommandEntries.loadMetaGm = [] { calls.push_back("metagm"); return true; };
    serverCommandEntries.loadSkills = [] { calls.push_back("skills"); return false; };
    serverCommandEntries.loadTeleporters = [] { calls.push_back("teleporters"); return true; };
    serverCommandEntries.loadHostsDeny = [] { calls.push_back("hostsdeny"); };
    struct Case {
        const char* line;
        std::vector<std::string> calls;
        std::vector<std::string> answer;
    };
    // Reloading the cached scripts must run all seven listed loaders in this order and report
    // success although two of them return false. READINI and GCOLLECT call none of the fakes and
    // merely answer.
    const Case cases[] = {
        {"'RELOADCACHEDSCRIPTS",
         {"titles", "regions+spawns", "spells", "metagm", "skills", "teleporters", "hostsdeny"},
         {"Cached scripts reloaded"}},
        {"'RELOADSERVER", {"settings"}, {"Server.scp reloaded."}},
        {"'LOADDEFAULTS", {"defaults"}, {}},
        {"'READSPAWNREGIONS", {"spawns"}, {"Spawnregions reloaded."}},
        {"'READINI", {}, {"command obsolete, no more ini file, plz remind devs to take it out completely"}},
        {"'GCOLLECT", {}, {"command succesfull"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        calls.clear();
        Heard(gm_);
        Say(gm_, c.line);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Heard(gm_), c.answer);
    }
}

TEST_F(ServerCommandTest, RestockRefillsTheShopsAndTheRateRefusesBadNumbers) {
    // A shopkeeper whose stock item lacks 10 of its nominal amount.
    cCharacter* shop = Npc();
    shop->shop = 1;
    cWorldItem* stock = itemManager->NewItem(true);
    stock->layer = 26;
    stock->SetContSerial(shop->serial);
    cWorldItem* goods = itemManager->NewItem(true);
    goods->SetContSerial(stock->serial);
    goods->amount = 0;
    // amount is what the shop has, restock what is still lacking, so the two add up to 10
    // throughout the test.
    goods->restock = 10;

    Say(gm_, "'RESTOCK");
    // RESTOCK makes one partial delivery, 6 of the 10, and leaves 4 lacking; RESTOCKALL then
    // brings the rest.
    EXPECT_EQ(goods->amount, 6);
    EXPECT_EQ(goods->restock, 4);
    Say(gm_, "'RESTOCKALL");
    EXPECT_EQ(goods->amount, 10);
    EXPECT_EQ(goods->restock, 0);
    EXPECT_EQ(Heard(gm_),
              (std::vector<std::string>{"Manual shop restock has occurred.", "Restocking all shops to their maximums"}));

    struct Case {
        const char* line;
        int32_t rate;
        const char* answer;
    };
    // The refused numbers come first, so the 5 from SetUp must stand through all of them. 35791 is
    // the highest rate taken: as minutes in milliseconds it makes 2147460000, which fits a signed
    // 32-bit number, while 35792 makes 2147520000, which does not.
    const Case cases[] = {
        {"'SETSHOPRESTOCKRATE 0", 5, "Invalid number of parameters."},
        {"'SETSHOPRESTOCKRATE x", 5, "Invalid number of parameters."},
        {"'SETSHOPRESTOCKRATE -3", 5, "Invalid number of parameters."},
        {"'SETSHOPRESTOCKRATE", 5, "Invalid number of parameters."},
        {"'SETSHOPRESTOCKRATE 35792", 5, "Invalid number of parameters."},
        {"'SETSHOPRESTOCKRATE 35791", 35791, "NPC shop restock rate changed."},
        {"'SETSHOPRESTOCKRATE 10", 10, "NPC shop restock rate changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Say(gm_, c.line);
        EXPECT_EQ(shopRestockRate, c.rate);
        EXPECT_EQ(Heard(gm_), std::vector<std::string>{c.answer});
    }
}

TEST_F(ServerCommandTest, GameClockCommands) {
    // 13 30 is stored as hour 1 with AMPM 1, and hour 12 with AMPM 0 is shown as PM. Hours 0 and
    // 25, minute 60 and a missing minute are refused whole, leaving hour and minute alone. A rate
    // of 2147484 seconds is refused too: times 1000 it would pass the signed 32-bit maximum.
    struct Case {
        const char* line;
        int32_t hour, minute, ampm, secondsPerMinute;
        const char* showtime;
    };
    // Starting each time from 12:01 AM, 5 seconds a minute.
    const Case cases[] = {
        {"'SETTIME 13 30", 1, 30, 1, 5, "Orvalde: Time:  01 : 30 PM"},
        {"'SETTIME 12 0", 12, 0, 0, 5, "Orvalde: Time:  12 : 00 PM"},
        {"'SETTIME 9 5", 9, 5, 0, 5, "Orvalde: Time:  09 : 05 AM"},
        {"'SETTIME 25 0", 12, 1, 0, 5, "Orvalde: Time:  12 : 01 PM"},
        {"'SETTIME 0 10", 12, 1, 0, 5, "Orvalde: Time:  12 : 01 PM"},
        {"'SETTIME 10 60", 12, 1, 0, 5, "Orvalde: Time:  12 : 01 PM"},
        {"'SETTIME 10", 12, 1, 0, 5, "Orvalde: Time:  12 : 01 PM"},
        {"'SECONDSPERUOMINUTE 0", 12, 1, 0, 5, "Orvalde: Time:  12 : 01 PM"},
        {"'SECONDSPERUOMINUTE x", 12, 1, 0, 5, "Orvalde: Time:  12 : 01 PM"},
        {"'SECONDSPERUOMINUTE 2147484", 12, 1, 0, 5, "Orvalde: Time:  12 : 01 PM"},
        {"'SECONDSPERUOMINUTE 20", 12, 1, 0, 20, "Orvalde: Time:  12 : 01 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Set anew for each case, so a refused command must leave exactly these values.
        timeLightParms.HOUR = 12;
        timeLightParms.MINUTE = 1;
        timeLightParms.AMPM = 0;
        timeLightParms.SECONDSPERUOMINUTE = 5;
        Heard(gm_);
        Say(gm_, c.line);
        const std::vector<std::string> answer = Heard(gm_);
        EXPECT_EQ(timeLightParms.HOUR, c.hour);
        EXPECT_EQ(timeLightParms.MINUTE, c.minute);
        EXPECT_EQ(timeLightParms.AMPM, c.ampm);
        EXPECT_EQ(timeLightParms.SECONDSPERUOMINUTE, c.secondsPerMinute);
        // Only a changed rate is answered.
        EXPECT_EQ(answer.size(), c.secondsPerMinute != 5 ? 1u : 0u);
        // Reads the clock back through a command as well, which pads to two digits: 9 and 5 are
        // shown as 09 : 05.
        Say(gm_, "'SHOWTIME");
        EXPECT_EQ(Heard(gm_), std::vector<std::string>{c.showtime});
    }
}

TEST_F(ServerCommandTest, LightCommands) {
    region[3].fixedLightLevel = kNoFixedLight;
    snprintf(region[3].name, sizeof region[3].name, "Britain");
    struct Case {
        const char* line;
        std::function<void()> check;
        const char* answer;
    };
    // Level arguments are read as hex: FF gives 255 and DARKLIGHT 12 gives 0x12, which is 18. The
    // dungeon level is capped at 27, so 1A passes as 26 and 30 ends at 27. The cases build on each
    // other: after the invalid region, region 3 must still hold the 5 from the case before.
    const Case cases[] = {
        {"'LIGHT 5",
         [] {
             EXPECT_EQ(timeLightParms.WORLDFIXEDLEVEL, 5);
             EXPECT_EQ(timeLightParms.WORLDCURLEVEL, 5);
         },
         "lightlevel: 5 set globally\n"},
        {"'LIGHT FF", [] { EXPECT_EQ(timeLightParms.WORLDFIXEDLEVEL, 255); }, "lightlevel: 255 set globally\n"},
        {"'LIGHT 5 3",
         [] {
             EXPECT_EQ(region[3].fixedLightLevel, 5);
             EXPECT_EQ(region[3].currentLightLevel, 5);
         },
         "lightlevel: 5 set for region: Britain\n"},
        {"'LIGHT 5 100", [] { EXPECT_EQ(region[3].fixedLightLevel, 5); }, "invalid region"},
        {"'DUNGEONLIGHT 30", [] { EXPECT_EQ(timeLightParms.DUNGEONLIGHTLEVEL, 27); }, "Dungeon light level set."},
        {"'DUNGEONLIGHT 1A", [] { EXPECT_EQ(timeLightParms.DUNGEONLIGHTLEVEL, 26); }, "Dungeon light level set."},
        {"'BRIGHTLIGHT 2", [] { EXPECT_EQ(timeLightParms.WORLDBRIGHTLEVEL, 2); }, "World bright light level set."},
        {"'DARKLIGHT 12", [] { EXPECT_EQ(timeLightParms.WORLDDARKLEVEL, 0x12); }, "World dark light level set."},
        {"'WANIM 5 6",
         [] {
             EXPECT_EQ(boltAnimation[0], 5);
             EXPECT_EQ(boltAnimation[1], 6);
         },
         "new GLOBAL bolt animation set!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Heard(gm_);
        Say(gm_, c.line);
        c.check();
        EXPECT_EQ(Heard(gm_), std::vector<std::string>{c.answer});
    }
}

// The players see the fixed level, and again the time of day after FF.
TEST_F(ServerCommandTest, LightReachesThePlayers) {
    region[CharOf(other_)->region].brightLightLevel = -2;
    timeLightParms.WORLDFIXEDLEVEL = kNoFixedLight;
    auto lastLight = [this]() {
        // -1 stays if no 0x4F packet was sent. Otherwise the last one counts, since that is the
        // level the client is left with.
        int32_t level = -1;
        for (const SentPacket& p : Sent(other_))
            if (p.id == 0x4F) level = p.U8(1);
        return level;
    };
    SendLightLevel(other_);
    const int32_t byTime = lastLight();
    ASSERT_GE(byTime, 0);
    const uint8_t fixed = static_cast<uint8_t>(byTime == 9 ? 10 : 9);
    Say(gm_, "'LIGHT " + std::to_string(fixed));
    EXPECT_EQ(lastLight(), fixed);
    Say(gm_, "'LIGHT FF");
    EXPECT_EQ(lastLight(), byTime);
}

TEST_F(ServerCommandTest, SetSeasonReachesEveryPlayingClient) {
    const int32_t third = Staff(0, 5);
    Say(gm_, "'SETSEASON");
    EXPECT_EQ(Heard(gm_), std::vector<std::string>{"Setseason takes one argument."});
    Say(gm_, "'SETSEASON 3");
    EXPECT_EQ(timeLightParms.SEASON, 3);
    for (int32_t slot : {gm_, other_, third}) {
        int32_t seasons = 0;
        for (const SentPacket& p : Sent(slot))
            if (p.id == 0xBC && p.U8(1) == 3) ++seasons;
        // Just one season packet with value 3 per client, the caller included, so a missed and a
        // doubled send both fail.
        EXPECT_EQ(seasons, 1) << slot;
    }
}

TEST_F(ServerCommandTest, EclipseFadesThroughThePeriodicPass) {
    // The periodic pass keeps state between calls, so it is reset here and again at the end for
    // whichever test runs next.
    ResetPeriodicChecks();
    srvParms.SHOPRESTOCK = 0;
    srvParms.SAVEINTERVAL = 0;
    timeLightParms.WORLDFIXEDLEVEL = 19;
    lightFadeDown = 0;
    Say(gm_, "'ECLIPSE");
    EXPECT_EQ(Heard(gm_), std::vector<std::string>{"Eclipse ! Earth fades !! "});
    EXPECT_EQ(lightFadeDeadline, servertime + 500);
    std::vector<int32_t> levels;
    for (int i = 0; i < 6; ++i) {
        AdvanceClock(250);
        servertime += 250;
        RunPeriodicChecks();
        levels.push_back(timeLightParms.WORLDFIXEDLEVEL);
    }
    // The deadline starts 500 ms ahead and the clock moves 250 ms per pass, so a step comes on
    // every second pass: 19, 20, 20, 21. At 21 the fade ends, which the zero deadline and the
    // changed lightFadeDown confirm.
    EXPECT_EQ(levels, (std::vector<int32_t>{19, 20, 20, 21, 21, 21}));
    EXPECT_EQ(lightFadeDeadline, 0u);
    EXPECT_EQ(lightFadeDown, 1);
    ResetPeriodicChecks();
}

TEST_F(ServerCommandTest, GlobalSwitches) {
    struct Case {
        const char* line;
        std::function<bool()> holds;
        const char* broadcast;
    };
    // The cases share state: MINECHECK without an argument must keep the 2 that the case before it
    // set. For RAIN no state is tested; its check is always true, and the case proves merely that
    // the other player hears nothing.
    const Case cases[] = {
        {"'GUARDSOFF", [] { return srvParms.GUARDSACTIVE == 0; }, "Warning: Guards have been deactivated globally."},
        {"'GUARDSON", [] { return srvParms.GUARDSACTIVE == 1; }, "Guards have been reactivated."},
        {"'MINECHECK 2", [] { return srvParms.MINECHECK == 2; }, nullptr},
        {"'MINECHECK", [] { return srvParms.MINECHECK == 2; }, nullptr},
        {"'RAIN", [] { return true; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Heard(other_);
        Say(gm_, c.line);
        EXPECT_TRUE(c.holds());
        const std::vector<std::string> heard = Heard(other_);
        if (c.broadcast != nullptr) {
            EXPECT_EQ(heard, std::vector<std::string>{c.broadcast});
        } else {
            EXPECT_TRUE(heard.empty());
        }
    }
    Heard(gm_);
    Say(gm_, "'SNOW");
    EXPECT_EQ(Heard(gm_), std::vector<std::string>{"Being Worked On!\n"});
}

TEST_F(ServerCommandTest, PerformanceDumpAndPositionFileCommands) {
    Say(gm_, "'PDUMP");
    const auto heard = Heard(gm_);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0], "Performance Dump:");
    // Before a full cycle the report only says so; it never stays silent.
    EXPECT_GE(heard.size(), 2u);

    // Copied into a string because the buffer itself is overwritten below. The checks that follow
    // use EXPECT, which carries on after a failure, so the last line still restores the name.
    const std::string saved = srvParms.FILENAME;
    const std::string path = Path("positions.txt");
    snprintf(srvParms.FILENAME, sizeof srvParms.FILENAME, "%s", path.c_str());
    Say(gm_, "'MAKEPLAYERPOSFILE");
    FILE* f = fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << "the position file is written";
    if (f != nullptr) fclose(f);
    snprintf(srvParms.FILENAME, sizeof srvParms.FILENAME, "%s", saved.c_str());
}
