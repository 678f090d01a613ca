/*
 * Computes password hashes and checks away from the submitting thread and hands the results back
 * later. A request becomes a job in one of two queues; a worker takes it, computes without the
 * lock and adds the result to a finished list, which RunFinished empties by calling the finishing
 * functions on its own caller's thread. One mutex guards the queues, results, counters and stop
 * flag. Without threads a job is computed inside the submitting call, yet its result still waits
 * for RunFinished.
 */
#include "core/pwworker.h"

#include <sodium.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/accounts.h"
#include "core/log.h"

cPasswordWorker passwordWorker;

bool SodiumVerifyPassword(const std::string& hash, const std::string& password) {
    return cAccounts::VerifyPassword(hash, password);
}

std::atomic<PasswordVerifier> passwordVerifier{SodiumVerifyPassword};

void WipeSecret(std::string& secret) {
    // Clearing by capacity instead of size also reaches bytes left by an earlier, longer value;
    // sodium_memzero is used because the compiler may not drop it as a dead store.
    sodium_memzero(secret.data(), secret.capacity());
    secret.clear();
}

namespace {

struct cJob {
    uint32_t ticket = 0;
    bool verify = false;
    std::string hash;      // what a check compares with
    std::string password;  // wiped as soon as the job is computed
    PasswordDone done = nullptr;
    cJob() = default;
    // Declaring the destructor below suppresses the implicit moves, so they are defaulted here;
    // copying stays deleted, and a job can only be moved between queue and worker.
    cJob(cJob&&) = default;
    cJob& operator=(cJob&&) = default;
    ~cJob() { WipeSecret(password); }
};

struct cDone {
    cPasswordResult result;
    PasswordDone done = nullptr;
};

cDone Compute(cJob& job) {
    cDone out;
    out.done = job.done;
    out.result.ticket = job.ticket;
    if (job.verify) {
        // Loaded once, so the null test and the call see the same function. An empty stored hash
        // fails without reaching the verifier.
        const PasswordVerifier verifier = passwordVerifier.load();
        out.result.ok = !job.hash.empty() && verifier != nullptr && verifier(job.hash, job.password);
    } else {
        out.result.ok = cAccounts::HashPassword(job.password, out.result.hash);
    }
    WipeSecret(job.password);
    job.hash.clear();
    return out;
}

}  // namespace

struct cPasswordWorker::cImpl {
    mutable std::mutex lock;
    std::condition_variable work;
    std::deque<cJob> queue;       // jobs someone waits for
    std::deque<cJob> background;  // taken only when the queue is empty
    std::vector<cDone> finished;
    std::vector<std::thread> threads;
    int32_t computing = 0;
    bool stopping = false;
    uint32_t lastTicket = 0;
    int32_t wake = -1;

    void Body() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            work.wait(held, [this] { return stopping || !queue.empty() || !background.empty(); });
            // Tested before the queues, so jobs still queued at a stop are not begun.
            if (stopping) return;
            std::deque<cJob>& from = queue.empty() ? background : queue;
            cJob job = std::move(from.front());
            from.pop_front();
            // Raised under the lock that removed the job, so Outstanding counts it without a gap
            // until it reaches finished.
            ++computing;
            held.unlock();
            cDone done = Compute(job);
            held.lock();
            --computing;
            if (stopping) {
                WipeSecret(done.result.hash);
                return;
            }
            finished.push_back(std::move(done));
            // Adding to the eventfd counter makes the descriptor readable. The result is already
            // in the list, so a loop woken by it finds something to take.
            if (wake >= 0) {
                const uint64_t one = 1;
                if (write(wake, &one, sizeof one) < 0) {
                    // The counter cannot overflow here; a failed write only delays the wake-up.
                }
            }
        }
    }

    uint32_t NextTicket() {
        // Ticket 0 is skipped when the counter wraps: after 4294967295 comes 1.
        if (++lastTicket == 0) lastTicket = 1;
        return lastTicket;
    }

    uint32_t Submit(cJob job, bool inBackground = false) {
        std::unique_lock<std::mutex> held(lock);
        job.ticket = NextTicket();
        const uint32_t ticket = job.ticket;
        if (threads.empty()) {
            held.unlock();
            cDone done = Compute(job);
            held.lock();
            finished.push_back(std::move(done));
            return ticket;
        }
        (inBackground ? background : queue).push_back(std::move(job));
        work.notify_one();
        return ticket;
    }
};

cPasswordWorker::~cPasswordWorker() {
    Stop();
    delete impl_;
}

cPasswordWorker::cImpl& cPasswordWorker::Impl() {
    if (impl_ == nullptr) impl_ = new cImpl();
    return *impl_;
}

bool cPasswordWorker::Start(int32_t threads) {
    cImpl& m = Impl();
    if (Running()) return true;
    if (threads < 1) threads = 1;
    if (threads > 2) threads = 2;
    // Only a negative result is a failure; 1 means already initialised. With no thread created,
    // Submit goes on computing jobs itself.
    if (sodium_init() < 0) return false;
    {
        std::lock_guard<std::mutex> held(m.lock);
        m.stopping = false;
        if (m.wake < 0) m.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    for (int32_t i = 0; i < threads; ++i) m.threads.emplace_back([&m] { m.Body(); });
    return true;
}

void cPasswordWorker::Stop() {
    if (impl_ == nullptr) return;
    cImpl& m = *impl_;
    {
        std::lock_guard<std::mutex> held(m.lock);
        m.stopping = true;
        for (cJob& job : m.queue) WipeSecret(job.password);
        for (cJob& job : m.background) WipeSecret(job.password);
        m.queue.clear();
        m.background.clear();
    }
    // The lock is released before joining: a worker needs it to see the flag and leave Body, so
    // joining while holding it would deadlock.
    m.work.notify_all();
    for (std::thread& t : m.threads) t.join();
    m.threads.clear();
    std::lock_guard<std::mutex> held(m.lock);
    for (cDone& done : m.finished) WipeSecret(done.result.hash);
    m.finished.clear();
    // Reset so that threads of a later Start do work. The descriptor is closed next, so one
    // fetched earlier must no longer be polled.
    m.stopping = false;
    if (m.wake >= 0) close(m.wake);
    m.wake = -1;
}

bool cPasswordWorker::Running() const {
    if (impl_ == nullptr) return false;
    std::lock_guard<std::mutex> held(impl_->lock);
    return !impl_->threads.empty();
}

uint32_t cPasswordWorker::Verify(const std::string& hash, const std::string& password, PasswordDone done) {
    cJob job;
    job.verify = true;
    job.hash = hash;
    job.password = password;
    job.done = done;
    return Impl().Submit(std::move(job));
}

uint32_t cPasswordWorker::Hash(const std::string& password, PasswordDone done) {
    cJob job;
    job.password = password;
    job.done = done;
    return Impl().Submit(std::move(job));
}

uint32_t cPasswordWorker::HashInBackground(const std::string& password, PasswordDone done) {
    cJob job;
    job.password = password;
    job.done = done;
    return Impl().Submit(std::move(job), true);
}

// The finishing functions of dropped jobs are never called.
int32_t cPasswordWorker::DropQueuedBackground() {
    if (impl_ == nullptr) return 0;
    std::lock_guard<std::mutex> held(impl_->lock);
    const int32_t dropped = static_cast<int32_t>(impl_->background.size());
    for (cJob& job : impl_->background) WipeSecret(job.password);
    impl_->background.clear();
    return dropped;
}

int32_t cPasswordWorker::QueuedBackground() const {
    if (impl_ == nullptr) return 0;
    std::lock_guard<std::mutex> held(impl_->lock);
    return static_cast<int32_t>(impl_->background.size());
}

int32_t cPasswordWorker::RunFinished() {
    if (impl_ == nullptr) return 0;
    std::vector<cDone> taken;
    {
        std::lock_guard<std::mutex> held(impl_->lock);
        if (impl_->finished.empty()) return 0;
        // Swapped out so the finishing functions run without the lock: one may submit a further
        // job, whose result waits for the next call.
        taken.swap(impl_->finished);
        if (impl_->wake >= 0) {
            // One read resets the counter to zero, however many results were added.
            uint64_t count = 0;
            if (read(impl_->wake, &count, sizeof count) < 0) {
                // Nothing to drain: another take already did.
            }
        }
    }
    int32_t ran = 0;
    for (cDone& d : taken) {
        if (d.done != nullptr) d.done(d.result);
        WipeSecret(d.result.hash);
        ++ran;
    }
    return ran;
}

// Results that RunFinished has taken no longer count, even while their functions run.
int32_t cPasswordWorker::Outstanding() const {
    if (impl_ == nullptr) return 0;
    std::lock_guard<std::mutex> held(impl_->lock);
    return static_cast<int32_t>(impl_->queue.size() + impl_->background.size() + impl_->finished.size()) +
           impl_->computing;
}

int32_t cPasswordWorker::WakeDescriptor() const {
    if (impl_ == nullptr) return -1;
    std::lock_guard<std::mutex> held(impl_->lock);
    return impl_->threads.empty() ? -1 : impl_->wake;
}
