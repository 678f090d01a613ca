#pragma once
// Password hashing and checking off the main loop. A hash or a check costs
// about 10 ms; done in the loop, a burst of logins stalled the whole world.
// The loop hands over copies and a finishing function and goes on; the
// worker threads compute and touch nothing else; the loop runs the finishing
// functions of what is done, once per pass, before the receive sweep.
//
// Without started threads (tests, tools) a job is computed at once on the
// caller's thread, but finished like any other: at the next RunFinished.
#include <atomic>
#include <cstdint>
#include <string>

// Zeroes a string's whole buffer (a moved-from short string keeps its old
// bytes there) and empties it.
void WipeSecret(std::string& secret);

// Threads the server starts: a burst of logins is checked two at a time.
inline constexpr int32_t kPasswordThreads = 2;

struct cPasswordResult {
    uint32_t ticket = 0;
    // A check: the password matched. A hash: the hash was made.
    bool ok = false;
    // A hash job's stored form; empty for checks.
    std::string hash;
};

// Runs on the main thread when the job's result is taken.
using PasswordDone = void (*)(const cPasswordResult& result);

// The check itself; tests put a slow or gated one in. Called on a worker thread.
using PasswordVerifier = bool (*)(const std::string& hash, const std::string& password);
extern std::atomic<PasswordVerifier> passwordVerifier;
// The libsodium check, the verifier the server uses.
bool SodiumVerifyPassword(const std::string& hash, const std::string& password);

class cPasswordWorker {
public:
    cPasswordWorker() = default;
    ~cPasswordWorker();
    cPasswordWorker(const cPasswordWorker&) = delete;
    cPasswordWorker& operator=(const cPasswordWorker&) = delete;

    // Starts the threads (1 or 2); false when they could not be started (the
    // jobs are then computed on the caller's thread).
    bool Start(int32_t threads = 1);
    // Jobs not yet begun are dropped, a job being computed ends first, then
    // the threads are joined; results not taken are dropped. Every password
    // copy is wiped.
    void Stop();
    bool Running() const;

    // The ticket of the job (never 0). The password is copied; the caller
    // wipes its own. Someone waits for these: they go ahead of every
    // background job not yet begun.
    uint32_t Verify(const std::string& hash, const std::string& password, PasswordDone done);
    uint32_t Hash(const std::string& password, PasswordDone done);
    // A hash nobody waits for (the clear passwords a reload read): taken
    // only when no other job is queued.
    uint32_t HashInBackground(const std::string& password, PasswordDone done);
    // Drops the background jobs not yet begun, their passwords wiped; the
    // number dropped. A job being computed still ends and is finished.
    int32_t DropQueuedBackground();
    // Background jobs not yet begun.
    int32_t QueuedBackground() const;

    // Runs the finishing function of every result that is done; the number run.
    int32_t RunFinished();
    // Jobs handed over and not finished yet (queued, computing, or done and not taken).
    int32_t Outstanding() const;
    // Readable while results wait to be taken; -1 without threads.
    int32_t WakeDescriptor() const;

private:
    struct cImpl;
    cImpl* impl_ = nullptr;
    cImpl& Impl();
};

extern cPasswordWorker passwordWorker;
