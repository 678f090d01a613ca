// Main-loop passes with the clock set by the test and fakes for the steps
// that reach outside: sleeping, accepting, receiving and the periodic pass.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/pwworker.h"
#include "core/version.h"
#include "net/game_fixture.h"
#include "server/mainloop.h"
#include "server/orvalde.h"
#include "server/remoteadmin.h"
#include "platform/sockets.h"
#include "support/support.h"
#include "world/worldmain.h"

namespace {

// What the fake steps saw.
struct cSeen {
    std::vector<uint32_t> sleeps;
    int32_t accepts = 0;
    std::vector<uint32_t> acceptTimes;
    std::vector<uint8_t> wrapAtPeriodic;
    int32_t periodics = 0;
    uint32_t sleepAdvance = 0;    // the fake sleep moves the clock this far (0: as asked)
    uint32_t periodicBusy = 0;    // active time the periodic pass takes
    bool periodicSaves = false;   // the periodic pass runs a world save
    int32_t stopAfter = 1000;     // passes before the fake gives up (a bound, not a result)
};
cSeen* seen = nullptr;

uint32_t FakeSleep(uint32_t ms, bool) {
    seen->sleeps.push_back(ms);
    const uint32_t waited = seen->sleepAdvance != 0 ? seen->sleepAdvance : ms;
    AdvanceClock(waited);
    return waited;
}
void FakeNothing() {}
void FakeAccept() {
    ++seen->accepts;
    seen->acceptTimes.push_back(servertime);
}
void FakePeriodic() {
    ++seen->periodics;
    seen->wrapAtPeriodic.push_back(clockWrapped);
    if (seen->periodicBusy) AdvanceClock(seen->periodicBusy);
    if (seen->periodicSaves) worldSaveInPass = 1;
    if (seen->periodics >= seen->stopAfter) keepRunning = 0;
}

void UseFakes() {
    loopSteps = cLoopSteps{FakeSleep, FakeNothing, FakeNothing, FakeAccept, FakeNothing, FakePeriodic};
}

class MainLoopTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        seen = &seen_;
        UseFakes();
        ZeroLoopStats();
        keepRunning = 1;
        shutdownTime = 0;
        lastPassTime = 0;
        clockWrapped = 0;
        speedParms.SLEEP_IDLE = 10;
        speedParms.SLEEP_PERLOOP = 5;
        srvParms.INACTIVITYTIMEOUT = 300;
    }
    void TearDown() override {
        ResetLoopSteps();
        seen = nullptr;
        keepRunning = 1;
        shutdownTime = 0;
        lastPassTime = 0;
        clockWrapped = 0;
        GameNetTest::TearDown();
    }

    // Sets the clock and servertime together, as a pass leaves them.
    static void At(uint32_t ms) {
        SetClock(ms);
        servertime = ms;
    }

    // A playing slot whose character's inactivity deadline is the given time.
    int32_t IdlePlayer(const char* name, uint32_t deadline, size_t* peer) {
        cCharacter* ch = nullptr;
        const int32_t slot = Playing(1500, 1600, 2, &ch);
        strcpy(ch->name, name);
        ch->inactivityTime = static_cast<int32_t>(deadline);
        *peer = peers_.size() - 1;
        return slot;
    }

    cSeen seen_;
    cMainLoop loop_;
};

TEST_F(MainLoopTest, ClockWrapSetsTheFlagForExactlyOnePassAndAcceptsInIt) {
    At(0xFFFFFF00u);
    loop_.Pass();  // accepts at once, the next accept is 3000 ms away
    ASSERT_EQ(seen_.accepts, 1);
    seen_.sleepAdvance = 0x110;  // the clock passes 2^32 in this pass
    loop_.Pass();
    seen_.sleepAdvance = 0;
    for (int i = 0; i < 4; ++i) loop_.Pass();
    // Pass 3 notices that the time went back; the flag holds until the check of pass 4.
    EXPECT_EQ(seen_.wrapAtPeriodic, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));
    // The accept of pass 4 runs because of the flag: its 3000 ms are not over.
    ASSERT_EQ(seen_.accepts, 2);
    EXPECT_LT(seen_.acceptTimes[1], 1000u);
    // From there on the 3000 ms count again.
    for (int i = 0; i < 10; ++i) loop_.Pass();
    EXPECT_EQ(seen_.accepts, 2);
}

TEST_F(MainLoopTest, AcceptsEveryThreeSecondsAndSleepsByConnectionCount) {
    speedParms.SLEEP_IDLE = 1000;
    At(1000);
    for (int i = 0; i < 3; ++i) loop_.Pass();  // idle passes sleep the long time
    EXPECT_EQ(seen_.sleeps, (std::vector<uint32_t>{1000, 1000, 1000}));
    EXPECT_EQ(totalSleepTime, 3000);
    EXPECT_EQ(totalLoops, 3);
    EXPECT_EQ(seen_.acceptTimes, (std::vector<uint32_t>{1000}));  // 3000 ms count from the first accept
    loop_.Pass();
    EXPECT_EQ(seen_.acceptTimes, (std::vector<uint32_t>{1000, 4000}));
    Open(false);  // with a connection the pass sleeps the short time
    loop_.Pass();
    EXPECT_EQ(seen_.sleeps.back(), 5u);
}

// The server's own wait with real sockets and the real clock; the other
// steps stay fakes. Bounds are generous: only a wait that is skipped or
// held far too long fails.
class LoopWaitTest : public MainLoopTest {
protected:
    void SetUp() override {
        MainLoopTest::SetUp();
        loopSteps.wait = WaitForInput;
        ReleaseClock();
        servertime = GetClock();
    }

    // Wall-clock milliseconds of one pass.
    int64_t TimedPass() {
        const auto start = std::chrono::steady_clock::now();
        loop_.Pass();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    }
};

TEST_F(LoopWaitTest, ReturnsAtOnceWhenAConnectionHasSomethingToRead) {
    struct Case {
        const char* name;
        bool bytes;        // the peer has written bytes
        bool halfPacket;   // the slot's record has a step to take without new bytes
    };
    const Case cases[] = {{"bytes waiting", true, false}, {"a packet id read, its body not yet", false, true}};
    speedParms.SLEEP_PERLOOP = 6000;
    speedParms.SLEEP_IDLE = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeroLoopStats();
        const int32_t quiet = Open(false);
        const int32_t slot = Open(false);
        (void)quiet;
        if (c.bytes) Write(peerOf_[slot], {1, 2, 3, 4});
        if (c.halfPacket) {
            receiveRecords[slot].state = rstate::kIdDone;
            receiveRecords[slot].ok = 1;
        }
        const int64_t took = TimedPass();
        EXPECT_LT(took, 2000) << "the pass did not wait for SLEEP_PERLOOP";
        EXPECT_LT(totalSleepTime, 2000) << "only the time waited counts";
        receiveRecords[slot].Reset(slot);
        Network->Disconnect(slot, true);
        Network->Disconnect(quiet, true);
    }
}

TEST_F(LoopWaitTest, WaitsItsWholeTimeWhenNothingArrives) {
    struct Case {
        const char* name;
        bool connected;
        int32_t perLoop, idle;
    };
    const Case cases[] = {{"a quiet connection waits SLEEP_PERLOOP", true, 300, 6000},
                          {"nobody connected sleeps SLEEP_IDLE", false, 6000, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeroLoopStats();
        speedParms.SLEEP_PERLOOP = c.perLoop;
        speedParms.SLEEP_IDLE = c.idle;
        const int32_t slot = c.connected ? Open(false) : -1;
        const int64_t took = TimedPass();
        EXPECT_GE(took, 250);
        EXPECT_LT(took, 3000);
        EXPECT_GE(totalSleepTime, 250);
        EXPECT_LE(totalSleepTime, took + 1);
        if (slot >= 0) Network->Disconnect(slot, true);
    }
}

TEST_F(MainLoopTest, TimedShutdownStopsAtTheFirstPassAtOrAfterItsTime) {
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t delay;
        int32_t passesBeforeStop;  // with the clock moving 10 ms a pass
    };
    const Case cases[] = {
        {"a time in the past", 50000, 0, 1},
        {"a time ahead", 50000, 25, 4},  // seen at 50030, after the fourth pass's clock read
        {"a time across the wrap", 0xFFFFFFF0u, 40, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_ = cSeen{};
        At(c.start);
        keepRunning = 1;
        lastPassTime = c.start;
        ArmShutdown(c.delay);
        if (c.delay == 0) servertime += 100;  // already past when the loop looks
        cMainLoop loop;
        loop.Run();
        EXPECT_EQ(seen_.periodics, c.passesBeforeStop);
        EXPECT_EQ(keepRunning, 0);
    }
}

// What others' actions bring a connection may wait a few milliseconds at the
// end of a pass; the last pass must not leave it behind.
TEST_F(MainLoopTest, GatheredPacketsGoOutWhenTheLoopEnds) {
    srvParms.PACKETSENDSTYLE = kSendSmartBuffer;
    At(10000);
    const int32_t slot = Open(false);
    seen_.stopAfter = 1;
    seen_.sleepAdvance = 1;
    loopSteps.periodic = [] {
        ++seen->periodics;
        const uint8_t code = 7;
        packetBuilder.StartPacketConstruction(0x53, 2);
        packetBuilder.AddPacketData(&code, 1);
        packetBuilder.finishpacket(0);
        keepRunning = 0;
    };
    cMainLoop loop;
    loop.Run();
    EXPECT_EQ(packetBuilder.queued[static_cast<uint32_t>(slot)], 0);
    EXPECT_EQ(ReadAll(peerOf_[slot]), (Bytes{0x53, 7}));
}

TEST_F(MainLoopTest, ArmingTheShutdownNeverStoresZeroAndCancelClearsIt) {
    At(0xFFFFFF00u);
    ArmShutdown(0x100);  // servertime + delay is 0 after the wrap
    EXPECT_NE(shutdownTime, 0u);
    CancelShutdown();
    EXPECT_EQ(shutdownTime, 0u);
    for (int i = 0; i < 5; ++i) loop_.Pass();
    EXPECT_EQ(keepRunning, 1) << "no shutdown time: the loop goes on";
}

TEST_F(MainLoopTest, IdleScanDisconnectsOnePlayerPerScanLowerSlotFirst) {
    At(100000);
    size_t peerA = 0, peerB = 0;
    IdlePlayer("Alda", 90000, &peerA);
    IdlePlayer("Brom", 90000, &peerB);
    ConsoleCapture out;
    loop_.Pass();
    EXPECT_NE(out.Text().find("Player Alda disconnected due to inactivity !\n"), std::string::npos) << out.Text();
    EXPECT_EQ(out.Text().find("Brom"), std::string::npos);
    EXPECT_EQ(now, 1);
    // The idle player is told why before the connection ends.
    const std::vector<SentPacket> sent = ReadSentPackets(peers_[peerA], true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x53);
    EXPECT_EQ(sent[0].U8(1), 7);
    EXPECT_TRUE(PeerSeesEnd(peerA));
    // The other one waits for the next scan, half the time-out later.
    At(100000 + 149000);
    loop_.Pass();
    EXPECT_EQ(now, 1);
    At(100000 + 150000);
    loop_.Pass();
    EXPECT_NE(out.Text().find("Player Brom disconnected due to inactivity !\n"), std::string::npos);
    EXPECT_EQ(now, 0);
    EXPECT_TRUE(PeerSeesEnd(peerB));
}

TEST_F(MainLoopTest, IdleScanSkipsActivePlayersAndStaffWithGmRights) {
    struct Case {
        const char* name;
        uint32_t deadline;
        int32_t account;
        uint8_t priv;
        uint8_t gmRegion;
        uint8_t region;
        bool disconnected;
    };
    const Case cases[] = {
        {"a deadline still ahead", 100500, 5, 0, 0, 3, false},
        {"a deadline just now", 100000, 5, 0, 0, 3, false},
        {"a deadline passed", 99999, 5, 0, 0, 3, true},
        {"account 0", 1000, 0, 0, 0, 3, false},
        {"an unrestricted GM", 1000, 5, 0x01, 0, 3, false},
        {"a GM inside his region", 1000, 5, 0x01, 7, 7, false},
        {"a GM outside his region", 1000, 5, 0x01, 7, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        At(100000);
        size_t peer = 0;
        cCharacter* ch = nullptr;
        Playing(1500, 1600, 2, &ch);
        peer = peers_.size() - 1;
        ch->inactivityTime = static_cast<int32_t>(c.deadline);
        ch->account = c.account;
        ch->priv = c.priv;
        ch->gmRegion = c.gmRegion;
        ch->region = c.region;
        ConsoleCapture out;
        EXPECT_EQ(cMainLoop::DisconnectIdlePlayer(), c.disconnected);
        EXPECT_EQ(now, c.disconnected ? 0 : 1);
        if (now > 0) Network->Disconnect(0, true);
        (void)peer;
    }
}

TEST_F(MainLoopTest, IdleScanSkipsSlotsThatDoNotPlay) {
    At(100000);
    cCharacter* ch = nullptr;
    const int32_t waiting = Playing(1500, 1600, 2, &ch);
    ch->inactivityTime = 1000;
    perm[static_cast<uint32_t>(waiting)] = 0;  // still choosing a character
    const int32_t lost = Playing(1500, 1600, 2, &ch);
    ch->inactivityTime = 1000;
    currchar[static_cast<uint32_t>(lost)] = 99999;  // no such character
    ConsoleCapture out;
    EXPECT_FALSE(cMainLoop::DisconnectIdlePlayer());
    EXPECT_EQ(now, 2);
}

TEST_F(MainLoopTest, SlowCycleWarningUnlessASaveRanInThatPass) {
    struct Case {
        const char* name;
        uint32_t busy;
        bool saves;
        bool warned;
    };
    const Case cases[] = {
        {"a busy pass", 2100, false, true},
        {"a busy pass that saved the world", 2100, true, false},
        {"exactly the limit", 2000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_ = cSeen{};
        seen_.periodicBusy = c.busy;
        seen_.periodicSaves = c.saves;
        ZeroLoopStats();
        At(10000);
        cMainLoop loop;
        ConsoleCapture out;
        loop.Pass();
        const std::string warning = "\nwarning, single looptime of " + std::to_string(c.busy) + " over 2000ms\n";
        EXPECT_EQ(out.Text().find(warning) != std::string::npos, c.warned) << out.Text();
        // The cycle closes either way, and the save flag lasts one pass.
        EXPECT_EQ(measurementCycles, 1);
        EXPECT_EQ(lastCycleTime, static_cast<int32_t>(c.busy));
        EXPECT_EQ(cycleClosed, 1);
        EXPECT_EQ(worldSaveInPass, 0);
    }
}

TEST_F(MainLoopTest, MeasurementCycleClosesAfterAQuarterSecondOfActiveTime) {
    At(10000);
    seen_.periodicBusy = 100;  // 100 ms busy, 10 ms asleep in each pass
    loop_.Pass();
    loop_.Pass();
    EXPECT_EQ(cycleClosed, 0);
    loop_.Pass();
    EXPECT_EQ(cycleClosed, 1);
    EXPECT_EQ(measurementCycles, 1);
    EXPECT_EQ(lastCycleLoops, 3);
    EXPECT_EQ(cycleLoopsSum, 3);
    EXPECT_EQ(lastCycleTime, 300);
    EXPECT_EQ(totalCpuTime, 300);
    for (int i = 0; i < 3; ++i) loop_.Pass();
    EXPECT_EQ(measurementCycles, 2);
    EXPECT_EQ(cycleLoopsSum, 6);
    EXPECT_EQ(totalCpuTime, 600);
}

// Fill a table up to its growth margin: the slot taken there flags the growth.
void FillItemsToTheMargin() {
    while (!itemManager->GrowPending()) ASSERT_NE(itemManager->NewItem(false), nullptr);
}
void FillCharsToTheMargin() {
    while (!charManager->GrowPending()) ASSERT_NE(charManager->NewChar(false), nullptr);
}

TEST_F(MainLoopTest, ThePassGrowsTheTablesOnlyAfterGrowthWasFlagged) {
    At(10000);
    const int32_t items = itemManager->GetCapacity();
    const int32_t chars = charManager->GetCapacity();
    struct Step {
        const char* name;
        void (*before)();  // what happens in the world before the pass, or null
        int32_t itemSteps, charSteps;  // growth steps taken so far
    };
    const Step steps[] = {
        {"an idle pass", nullptr, 0, 0},
        {"another idle pass", nullptr, 0, 0},
        {"items reach the margin", FillItemsToTheMargin, 1, 0},
        {"the pass after that growth", nullptr, 1, 0},
        {"characters reach the margin", FillCharsToTheMargin, 1, 1},
        {"an idle pass again", nullptr, 1, 1},
        {"the items' new margin", FillItemsToTheMargin, 2, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.before != nullptr) s.before();
        loop_.Pass();
        EXPECT_EQ(itemManager->GetCapacity(), items + s.itemSteps * kItemGrowStep);
        EXPECT_EQ(charManager->GetCapacity(), chars + s.charSteps * kCharGrowStep);
        EXPECT_FALSE(itemManager->GrowPending());
        EXPECT_FALSE(charManager->GrowPending());
    }
    for (int i = 0; i < 50; ++i) loop_.Pass();
    EXPECT_EQ(itemManager->GetCapacity(), items + 2 * kItemGrowStep) << "idle passes keep the capacity flat";
}

TEST(AllowedClients, ListingStopsAtServerDefaultOrAll) {
    struct Case {
        std::vector<std::string> entries;
        std::string printed;
    };
    const std::string recommended = serverVersion.recommendedClient;
    const Case cases[] = {
        {{"SERVER_DEFAULT"}, "\nAllowed clients\nSERVER_DEFAULT : " + recommended + "\n\n"},
        {{"3.0.8z", "SERVER_DEFAULT", "4.0.1a"}, "\nAllowed clients\n3.0.8z\nSERVER_DEFAULT : " + recommended + "\n\n"},
        {{"4.0.0e", "ALL", "SERVER_DEFAULT"}, "\nAllowed clients\n4.0.0e\nALL\n\n"},
        {{"3.0.8z", "4.0.0e"}, "\nAllowed clients\n3.0.8z\n4.0.0e\n\n"},
    };
    const std::vector<std::string> saved = clientsAllowed;
    for (const Case& c : cases) {
        clientsAllowed = c.entries;
        ConsoleCapture out;
        PrintAllowedClients();
        EXPECT_EQ(out.Text(), c.printed);
    }
    clientsAllowed = saved;
}

// Every poll of the socket layer during a pass, as the layer saw it.
struct cPollCall {
    std::vector<int32_t> fds;
    int32_t timeoutMs;
};
std::vector<cPollCall>* pollCalls = nullptr;
void RecordPoll(const int32_t* fds, int32_t count, int32_t timeoutMs) {
    if (pollCalls != nullptr) pollCalls->push_back({std::vector<int32_t>(fds, fds + count), timeoutMs});
}

// The port of a socket's own end, or of its peer's.
uint16_t PortOf(int fd, bool peer) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return r == 0 && a.sin_family == AF_INET ? ntohs(a.sin_port) : 0;
}

bool IsListening(int fd) {
    int on = 0;
    socklen_t len = sizeof on;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

// What the console sent, read until `until` is among it or the bound runs
// out (its echo leaves a byte at a time and may trail behind).
std::string ReadConsole(int fd, const std::string& until) {
    std::string out;
    for (int i = 0; i < 200 && out.find(until) == std::string::npos; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char bytes[4096];
        const ssize_t got = recv(fd, bytes, sizeof bytes, 0);
        if (got <= 0) break;
        out.append(bytes, static_cast<size_t>(got));
    }
    return out;
}

// The real wait, accept and receive steps over real descriptors: the game
// listener, a client, the password worker's wake and the remote console's
// listener and connection. What was waited on is read off the socket layer,
// not off the clock.
class PassWaitTest : public MainLoopTest {
protected:
    void SetUp() override {
        MainLoopTest::SetUp();
        ResetLoopSteps();
        loopSteps.consoleKeys = FakeNothing;
        loopSteps.continueRespawn = FakeNothing;
        loopSteps.periodic = FakePeriodic;
        At(100000);
        UseServerRoutes();
        // Long enough that a wait not cut short by the input shows; the
        // descriptors waited on are what the test reads.
        speedParms.SLEEP_PERLOOP = 20000;
        speedParms.SLEEP_IDLE = 20000;
        srvParms.GAMESERVERPORT = 0;
        ASSERT_TRUE(Network->OpenListener());
        savedRac_ = {srvParms.ENABLE, srvParms.ADDRESS, srvParms.PORT};
        srvParms.ENABLE = 1;
        srvParms.ADDRESS = "127.0.0.1";
        srvParms.PORT = 0;
        ConsoleCapture quiet;
        ASSERT_TRUE(RacStartListener());
        ASSERT_TRUE(passwordWorker.Start(1));
        ASSERT_GE(passwordWorker.WakeDescriptor(), 0);
        pollCalls = &calls_;
        SetPollWatcher(RecordPoll);
    }
    void TearDown() override {
        SetPollWatcher(nullptr);
        pollCalls = nullptr;
        passwordWorker.Stop();
        RacCloseAll();
        srvParms.ENABLE = std::get<0>(savedRac_);
        srvParms.ADDRESS = std::get<1>(savedRac_);
        srvParms.PORT = std::get<2>(savedRac_);
        for (int fd : own_) close(fd);
        MainLoopTest::TearDown();
    }

    // One pass; the polls it made.
    std::vector<cPollCall> Pass() {
        calls_.clear();
        ConsoleCapture quiet;
        loop_.Pass();
        return calls_;
    }

    // What a pass waited on must be the whole set: the pass's wait is the one
    // poll holding the worker's wake; every other poll only looks.
    const cPollCall* CheckOneWait(const std::vector<cPollCall>& calls) {
        const cPollCall* wait = nullptr;
        for (const cPollCall& call : calls) {
            if (Has(call.fds, passwordWorker.WakeDescriptor())) {
                EXPECT_EQ(wait, nullptr) << "a second wait in the pass";
                wait = &call;
            } else {
                EXPECT_EQ(call.timeoutMs, 0) << call.fds.size() << " descriptors waited on apart";
            }
        }
        EXPECT_NE(wait, nullptr);
        return wait;
    }

    // A console connection the server has accepted (in an accept step's pass).
    int ConsoleClient() {
        const int fd = DialLoopback(RacListenPort());
        EXPECT_GE(fd, 0);
        own_.push_back(fd);
        return fd;
    }

    // The server's end of a loopback client among the descriptors, or -1.
    static int32_t ServerEndOf(const std::vector<int32_t>& fds, int client) {
        for (int32_t fd : fds)
            if (PortOf(fd, true) == PortOf(client, false) && PortOf(fd, true) != 0) return fd;
        return -1;
    }
    static bool Has(const std::vector<int32_t>& fds, int32_t fd) {
        return std::find(fds.begin(), fds.end(), fd) != fds.end();
    }
    int32_t ConsoleListenerIn(const std::vector<int32_t>& fds) const {
        for (int32_t fd : fds)
            if (fd != Network->listener && IsListening(fd) && PortOf(fd, false) == RacListenPort()) return fd;
        return -1;
    }

    std::vector<cPollCall> calls_;
    std::vector<int> own_;
    std::tuple<uint8_t, std::string, int32_t> savedRac_;
};

TEST_F(PassWaitTest, OneWaitOnEveryDescriptorAndAWaitingPacketIsAnsweredAtOnce) {
    const int32_t slot = Open(false);
    PastLogin(slot, peerOf_[slot]);
    struct Case {
        const char* name;
        bool acceptDue;  // the listeners are waited on only when the accept step follows
        bool packet;     // the client has a ping waiting
        bool line;       // the console has typed its user name
    };
    const Case cases[] = {
        {"a ping in an accept step's pass, the listeners idle", true, true, false},
        {"a ping, no accept step", false, true, false},
        {"a line on the console, no accept step", false, false, true},
        {"a line on the console in an accept step's pass", true, false, true},
        {"both at once", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An open console, its greeting read.
        const int console = ConsoleClient();
        {
            ConsoleCapture quiet;
            RacAccept();
        }
        ASSERT_EQ(RacConnectionCount(), 1);
        ASSERT_NE(ReadConsole(console, "username : ").find("username : "), std::string::npos);
        if (c.acceptDue) At(GetClock() + kAcceptIntervalMs + 1);
        if (c.packet) Write(peerOf_[slot], {0x73, 0x05});
        if (c.line) {
            ASSERT_EQ(send(console, "who\r\n", 5, MSG_NOSIGNAL), 5);
        }
        // A packet is framed a piece a pass; those passes do not wait either.
        std::vector<SentPacket> sent;
        for (int pass = 0; pass < 4 && (pass == 0 || (c.packet && sent.empty())); ++pass) {
            SCOPED_TRACE(pass);
            const std::vector<cPollCall> calls = Pass();
            const cPollCall* wait = CheckOneWait(calls);
            ASSERT_NE(wait, nullptr);
            EXPECT_TRUE(Has(wait->fds, client[static_cast<uint32_t>(slot)]));
            EXPECT_NE(ServerEndOf(wait->fds, console), -1) << "the console's connection";
            EXPECT_EQ(Has(wait->fds, Network->listener), c.acceptDue && pass == 0);
            EXPECT_EQ(ConsoleListenerIn(wait->fds) != -1, c.acceptDue && pass == 0);
            const std::vector<SentPacket> more = Sent(slot);
            sent.insert(sent.end(), more.begin(), more.end());
        }
        EXPECT_EQ(!sent.empty() && sent[0].id == 0x73, c.packet) << "the ping is answered";
        if (c.line) {
            EXPECT_NE(ReadConsole(console, "password : ").find("password : "), std::string::npos);
        }
        ConsoleCapture quiet;
        RacClose(0);
    }
    EXPECT_EQ(now, 1);
}

// With nobody playing the pass waits the long time, but on the console and
// the worker's wake, not blind: a typed line is served at once.
TEST_F(PassWaitTest, NobodyPlayingTheConsoleStillWakesThePass) {
    const int console = ConsoleClient();
    {
        ConsoleCapture quiet;
        RacAccept();
    }
    ASSERT_NE(ReadConsole(console, "username : ").find("username : "), std::string::npos);
    ASSERT_EQ(send(console, "who\r\n", 5, MSG_NOSIGNAL), 5);
    const std::vector<cPollCall> calls = Pass();
    const cPollCall* wait = CheckOneWait(calls);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->timeoutMs, speedParms.SLEEP_IDLE);
    EXPECT_NE(ServerEndOf(wait->fds, console), -1);
    EXPECT_NE(ReadConsole(console, "password : ").find("password : "), std::string::npos);
}

}  // namespace
