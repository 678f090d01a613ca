// The password worker on its own: results are finished on the thread that
// takes them, and a stop drops what was not begun.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/accounts.h"
#include "core/pwworker.h"

namespace {

// The lock guards gateOpen and checksBegun while a worker runs. One condition variable serves both
// directions: the worker tells the test that a check has begun, and the test tells the worker that
// the gate is open.
std::mutex gateLock;
std::condition_variable gateChanged;
bool gateOpen = true;
int checksBegun = 0;

// Takes the place of the password check to hold a worker inside a job. It counts the check, wakes
// the test, then waits for the gate or 20 seconds before doing the real check. The wait gives up
// gateLock, which is how SetGate can get in.
bool Gated(const std::string& hash, const std::string& password) {
    std::unique_lock<std::mutex> held(gateLock);
    ++checksBegun;
    gateChanged.notify_all();
    gateChanged.wait_for(held, std::chrono::seconds(20), [] { return gateOpen; });
    return SodiumVerifyPassword(hash, password);
}

void SetGate(bool open) {
    std::lock_guard<std::mutex> held(gateLock);
    gateOpen = open;
    gateChanged.notify_all();
}

struct cSeen {
    uint32_t ticket;
    bool ok;
    bool hashed;
    std::thread::id thread;
};
std::vector<cSeen> seen;
void Record(const cPasswordResult& r) {
    seen.push_back({r.ticket, r.ok, cAccounts::IsPasswordHash(r.hash), std::this_thread::get_id()});
}

class PasswordWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        checksBegun = 0;
        SetGate(true);
        ASSERT_TRUE(cAccounts::HashPassword("right", hash_));
    }
    void TearDown() override {
        // The gate opens before Stop, so a check still held there does not keep the worker busy.
        // The real verifier goes back last, once no job is using it.
        SetGate(true);
        worker_.Stop();
        passwordVerifier = SodiumVerifyPassword;
    }
    // Takes results until `n` have been finished (bounded).
    void TakeUntil(size_t n) {
        // Gives up without a word after 4000 rounds of at least a millisecond each, so callers
        // must check the size of `seen` themselves.
        for (int i = 0; i < 4000 && seen.size() < n; ++i) {
            worker_.RunFinished();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    cPasswordWorker worker_;
    std::string hash_;
};

TEST_F(PasswordWorkerTest, ResultsAreFinishedOnTheTakingThreadOnly) {
    // With 0 threads Start is not called at all, and the same jobs must still deliver their
    // results through RunFinished.
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        seen.clear();
        if (threads > 0) {
            ASSERT_TRUE(worker_.Start(threads));
        }
        worker_.Verify(hash_, "right", Record);
        const uint32_t wrong = worker_.Verify(hash_, "wrong", Record);
        const uint32_t made = worker_.Hash("fresh", Record);
        // Nothing is finished before it is taken, even when computed at once.
        EXPECT_TRUE(seen.empty());
        TakeUntil(3);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(worker_.Outstanding(), 0);
        for (const cSeen& s : seen) {
            EXPECT_EQ(s.thread, std::this_thread::get_id());
            // Two threads may finish in either order, so results are matched by ticket and not by
            // position. Only the wrong password may fail; the hash job counts as ok.
            const bool expected = s.ticket != wrong;
            EXPECT_EQ(s.ok, expected) << s.ticket;
            if (s.ticket == made) {
                EXPECT_TRUE(s.hashed);
            }
        }
        worker_.Stop();
    }
}

TEST_F(PasswordWorkerTest, AStopEndsTheRunningCheckAndDropsTheRest) {
    passwordVerifier = Gated;
    ASSERT_TRUE(worker_.Start(1));
    SetGate(false);
    worker_.Verify(hash_, "right", Record);
    worker_.Verify(hash_, "right", Record);
    worker_.Hash("queued", Record);
    {
        // Waits until the first check sits at the gate, so that one job is known to be running and
        // two are queued.
        std::unique_lock<std::mutex> held(gateLock);
        ASSERT_TRUE(gateChanged.wait_for(held, std::chrono::seconds(20), [] { return checksBegun == 1; }));
    }
    EXPECT_EQ(worker_.Outstanding(), 3);
    // Stop gets its own thread, which leaves this one free to open the gate while Stop may be
    // waiting for the held check.
    std::thread stopper([this] { worker_.Stop(); });
    SetGate(true);
    stopper.join();
    EXPECT_FALSE(worker_.Running());
    EXPECT_EQ(checksBegun, 1) << "queued jobs were not begun";
    EXPECT_EQ(worker_.Outstanding(), 0);
    // The check that was running leaves no result either: after a stop nothing is left to take.
    EXPECT_EQ(worker_.RunFinished(), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(PasswordWorkerTest, WaitedForJobsGoAheadOfBackgroundHashesAndADropTakesOnlyThoseNotBegun) {
    passwordVerifier = Gated;
    ASSERT_TRUE(worker_.Start(1));
    SetGate(false);
    // This check occupies the only worker thread, so the jobs added below stay queued until the
    // gate opens.
    const uint32_t held = worker_.Verify(hash_, "right", Record);
    {
        std::unique_lock<std::mutex> waiting(gateLock);
        ASSERT_TRUE(gateChanged.wait_for(waiting, std::chrono::seconds(20), [] { return checksBegun == 1; }));
    }
    constexpr int kBatch = 6;
    std::vector<uint32_t> firstBatch;
    for (int i = 0; i < kBatch; ++i) firstBatch.push_back(worker_.HashInBackground("reloaded", Record));
    const uint32_t login = worker_.Verify(hash_, "right", Record);
    const uint32_t typed = worker_.Hash("typed", Record);
    EXPECT_EQ(worker_.QueuedBackground(), kBatch);

    // A later batch replaces the first before any of it began.
    EXPECT_EQ(worker_.DropQueuedBackground(), kBatch);
    EXPECT_EQ(worker_.QueuedBackground(), 0);
    const uint32_t second = worker_.HashInBackground("reloaded again", Record);
    // The held check, the login, the typed hash and the one new background hash make four; the six
    // dropped jobs no longer count.
    EXPECT_EQ(worker_.Outstanding(), 4);

    SetGate(true);
    TakeUntil(4);
    ASSERT_EQ(seen.size(), 4u);
    // With a single worker, results arrive in the order the jobs were done, so positions can be
    // compared here.
    EXPECT_EQ(seen[0].ticket, held);
    EXPECT_EQ(seen[1].ticket, login);
    EXPECT_EQ(seen[2].ticket, typed);
    EXPECT_EQ(seen[3].ticket, second);
    EXPECT_TRUE(seen[3].hashed);
    EXPECT_EQ(worker_.Outstanding(), 0);
    EXPECT_EQ(worker_.RunFinished(), 0) << "the dropped jobs are never finished";
    for (const cSeen& s : seen)
        EXPECT_EQ(std::find(firstBatch.begin(), firstBatch.end(), s.ticket), firstBatch.end());
}

}  // namespace
