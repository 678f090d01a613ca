#pragma once
// A password check on the worker that waits until the test opens the gate: a
// slow check made certain.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/pwworker.h"

struct cVerifyGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int entered = 0;  // checks begun in all
};
inline cVerifyGate gate;

inline bool GatedVerify(const std::string& hash, const std::string& password) {
    {
        std::unique_lock<std::mutex> held(gate.lock);
        ++gate.entered;
        gate.changed.notify_all();
        // Bounded only so that a broken test cannot hang the suite.
        gate.changed.wait_for(held, std::chrono::seconds(20), [] { return gate.open; });
    }
    return SodiumVerifyPassword(hash, password);
}

inline void SetGate(bool open) {
    std::lock_guard<std::mutex> held(gate.lock);
    gate.open = open;
    gate.changed.notify_all();
}

// The worker of one thread, its checks through the gate, which stands open.
inline bool StartGatedWorker() {
    SetGate(true);
    gate.entered = 0;
    passwordVerifier = GatedVerify;
    return passwordWorker.Start(1);
}

// The gate opened, so that no check is left waiting, and the worker stopped.
inline void StopGatedWorker() {
    SetGate(true);
    passwordWorker.Stop();
    passwordVerifier = SodiumVerifyPassword;
}
