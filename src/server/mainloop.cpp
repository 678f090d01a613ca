/*
 * Runs the server's main loop. Each pass of cMainLoop waits for input once, then accepts,
 * receives, runs the periodic checks and flushes output, in a fixed order that later steps rely
 * on. The steps go through the loopSteps table, so they can be exchanged. Passes are grouped into
 * measurement cycles that close once enough active time, without the wait, has added up; the
 * results go into the global counters below.
 */
#include "server/mainloop.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <thread>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/pwworker.h"
#include "core/version.h"
#include "map/sregions.h"
#include "net/Network.h"
#include "net/drawing.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"
#include "platform/atomicfile.h"
#include "platform/sockets.h"
#include "platform/watchdog.h"
#include "server/consolekeys.h"
#include "server/orvalde.h"
#include "server/Timing.h"
#include "server/remoteadmin.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/worldmain.h"

int32_t totalLoops = 0;
int32_t lastCycleLoops = 0;
// Active milliseconds of the last closed cycle, its waits left out.
int32_t lastCycleTime = 0;
int32_t totalCpuTime = 0;
int32_t totalSleepTime = 0;
uint32_t statsStartTime = 0;
int32_t measurementCycles = 0;
int32_t cycleLoopsSum = 0;
// Set when a cycle closes; here only ZeroLoopStats clears it.
uint8_t cycleClosed = 0;

namespace {

void AcceptStep() {
    if (Network != nullptr) Network->AcceptClient();
    if (srvParms.ENABLE) RacAccept();
}

void ReceiveStep() {
    if (Network != nullptr) checkmsg();
    if (srvParms.ENABLE) RacPoll();
}

// A negative setting becomes 0; cast directly it would turn into an enormous wait.
uint32_t NonNegative(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

// Processor time of this thread: what a pass costs, whatever it waited for.
uint64_t ThreadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

// The descriptors of the pass's wait; true when a connection has a step to
// take without input.
bool GatherPassDescriptors(cPollSet& set, bool acceptDue) {
    bool workWithoutInput = false;
    if (Network != nullptr) {
        workWithoutInput = AddClientSockets(set);
        // The listener is watched only when this pass will accept. Otherwise a waiting connection
        // would end each wait at once without being taken, and the loop would spin.
        if (acceptDue && Network->listener >= 0) set.Add(Network->listener);
    }
    // A finished password job wakes the pass, which takes it before the sweep.
    set.Add(passwordWorker.WakeDescriptor());
    if (srvParms.ENABLE) RacAddDescriptors(set, acceptDue);
    return workWithoutInput;
}

}  // namespace

// Answers the time really spent, which is shorter than ms when input arrives early; Pass subtracts
// it from the cycle's elapsed time.
uint32_t WaitForInput(uint32_t ms, bool acceptDue) {
    const uint32_t start = GetClock();
    cPollSet set;
    const bool workWithoutInput = GatherPassDescriptors(set, acceptDue);
    if (set.Count() > 0) {
        // With work that needs no input the descriptors are only looked at, without waiting.
        set.Wait(workWithoutInput ? 0 : static_cast<int32_t>(ms));
    } else if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    return GetClock() - start;
}

void PublishWatchdogValues() {
    watchdogValues.startTime = serverStartTime;
    watchdogValues.serverTime = servertime;
    watchdogValues.connections = now;
    watchdogValues.version = serverVersion.packedNumber;
}

// Has to stand above stepsReady: objects of one source file are initialised in the order of their
// definition, so the table exists before ResetLoopSteps fills it.
cLoopSteps loopSteps;

void ResetLoopSteps() {
    loopSteps = cLoopSteps{WaitForInput, CheckConsoleKeys, [] { respawn.Step(); }, AcceptStep, ReceiveStep,
                           RunPeriodicChecks};
}

namespace {
// The server's own steps are in place before anything runs.
const bool stepsReady = (ResetLoopSteps(), true);
}  // namespace

// Leaves statsStartTime and the loop object's running cycle alone, so the next cycle to close
// still includes passes made before the reset.
void ZeroLoopStats() {
    totalLoops = 0;
    lastCycleLoops = 0;
    lastCycleTime = 0;
    totalCpuTime = 0;
    totalSleepTime = 0;
    measurementCycles = 0;
    cycleLoopsSum = 0;
    cycleClosed = 0;
    worldSaveInPass = 0;
}

// Disconnects at most one player per call and answers whether it did; further idle players wait
// for a later call. Characters with GM rights are exempt.
bool cMainLoop::DisconnectIdlePlayer() {
    if (charManager == nullptr) return false;
    for (int32_t slot = 0; slot < now && slot < kMaxConnections; ++slot) {
        const uint32_t s = static_cast<uint32_t>(slot);
        if (client[s] == kDelayedLogoutSocket || !perm[s]) continue;
        const cCharacter* ch = charManager->GetChar(currchar[s]);
        if (ch == nullptr || ch->HasGMRights()) continue;
        // Still active until the deadline itself has passed.
        if (static_cast<int32_t>(servertime - static_cast<uint32_t>(ch->inactivityTime)) <= 0) continue;
        ConsolePrintf(console, "Player %s disconnected due to inactivity !\n", ch->name);
        const uint8_t code = 7;
        packetBuilder.StartPacketConstruction(0x53, 2);
        packetBuilder.AddPacketData(&code, 1);
        packetBuilder.finishpacket(slot);
        // Sent out before the disconnect, so the notice can still reach the client.
        packetBuilder.FlushSocket(slot);
        if (Network != nullptr) Network->Disconnect(slot, true);
        return true;
    }
    return false;
}

void cMainLoop::Pass() {
    const uint64_t passStart = recordPasses_ ? ThreadMicros() : 0;

    ++totalLoops;
    ++cyclePasses_;
    // The clock is read only on the first pass of a cycle; later passes measure from the same
    // start.
    if (newCycle_) {
        cycleStart_ = GetClock();
        newCycle_ = false;
    }
    loopSteps.consoleKeys();

    // With nobody connected the idle setting decides how long the pass may wait.
    const uint32_t waitMs = now > 0 ? NonNegative(speedParms.SLEEP_PERLOOP) : NonNegative(speedParms.SLEEP_IDLE);
    // The only wait of the pass: the accept step below only looks.
    const bool acceptDue = !acceptArmed_ || TimeReached(servertime, nextAccept_) || clockWrapped;
    const uint32_t waited = loopSteps.wait(waitMs, acceptDue);
    totalSleepTime += static_cast<int32_t>(waited);
    cycleSleep_ += waited;

    if (itemManager != nullptr) itemManager->PurgeDeleted();
    if (charManager != nullptr) charManager->PurgeDeleted();
    if (itemManager != nullptr) itemManager->CheckGrow();
    if (charManager != nullptr) charManager->CheckGrow();

    if (respawn.IsActive()) loopSteps.continueRespawn();

    // The first pass checks at once, then each half of the timeout: 600 seconds give a check every
    // 300000 ms. A player may therefore stay connected for some time past the deadline.
    if (!idleArmed_ || TimeReached(servertime, nextIdleCheck_)) {
        idleArmed_ = true;
        nextIdleCheck_ = servertime + NonNegative(srvParms.INACTIVITYTIMEOUT / 2) * 1000u;
        DisconnectIdlePlayer();
    }

    // Uses the answer taken before the wait, so that the listeners watched and the accept step
    // agree.
    if (acceptDue) {
        loopSteps.accept();
        acceptArmed_ = true;
        nextAccept_ = servertime + kAcceptIntervalMs;
    }

    // Logins and password changes whose hash or check is done go on first.
    passwordWorker.RunFinished();
    loopSteps.receive();
    CheckClockWrapAndShutdown();
    // Renewed only after CheckClockWrapAndShutdown; the steps above work with the earlier time,
    // the periodic checks and the watchdog values with the new one.
    servertime = GetClock();
    PublishWatchdogValues();
    loopSteps.periodic();

    // Drawn before the flush, so what this queues can leave in the same pass.
    DrawNewChars();
    for (int32_t slot = 0; slot < now && slot < kMaxConnections; ++slot) packetBuilder.FlushIfDue(slot);
    // After the flush: the answers of this pass do not wait for the disk.
    if (accountManager != nullptr) accountManager->WriteIfDue(GetClock());

    const uint32_t elapsed = GetClock() - cycleStart_;
    // Guards the unsigned subtraction. After 1500 ms with 1100 ms of waiting the cycle has 400 ms
    // of active time, and it stays open until that reaches kMeasurementCycleMs.
    if (elapsed > cycleSleep_) {
        const uint32_t active = elapsed - cycleSleep_;
        if (active >= kMeasurementCycleMs) {
            if (active > kSlowCycleMs && !worldSaveInPass)
                ConsolePrintf(console, "\nwarning, single looptime of %i over 2000ms\n", static_cast<int32_t>(active));
            lastCycleLoops = cyclePasses_;
            cycleLoopsSum += cyclePasses_;
            ++measurementCycles;
            totalCpuTime += static_cast<int32_t>(active);
            lastCycleTime = static_cast<int32_t>(active);
            cycleClosed = 1;
            cyclePasses_ = 0;
            cycleSleep_ = 0;
            // The next pass takes a new start time, so the counts and the wait cleared above begin
            // together with it.
            newCycle_ = true;
        }
    }
    // Cleared only after the measurement has read it; cleared earlier, a long world save would
    // print the slow loop warning.
    worldSaveInPass = 0;

    if (recordPasses_) {
        passTimes_.push_back({servertime, static_cast<uint32_t>(ThreadMicros() - passStart)});
    }
}

void cMainLoop::Run() {
    while (keepRunning) Pass();
    // What the last passes gathered for others goes out before the sockets close.
    for (int32_t slot = 0; slot < now && slot < kMaxConnections; ++slot) packetBuilder.FlushSocket(slot);
}

bool cMainLoop::WritePassTimes(const std::string& path) const {
    std::string text;
    text.reserve(passTimes_.size() * 16);
    // Two numbers of up to ten digits, the space, the line break and the closing zero need 23
    // bytes.
    char line[32];
    for (const cPassTime& pass : passTimes_) {
        snprintf(line, sizeof line, "%u %u\n", pass.servertime, pass.activeUs);
        text += line;
    }
    cAtomicFile out;
    if (!out.Open(path)) return false;
    // Returns before Commit, the step that puts the file in place, so a short write is not
    // published.
    if (fwrite(text.data(), 1, text.size(), out.Stream()) != text.size()) return false;
    return out.Commit();
}
