#include "platform/signals.h"

#include <csignal>

namespace {

static_assert(std::atomic<int32_t>::is_always_lock_free, "the stop flag is written from a signal handler");

std::atomic<int32_t>* stopFlag = nullptr;

extern "C" void OnStopSignal(int) {
    if (stopFlag != nullptr) stopFlag->store(0);
}

bool SetAction(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A select or sleep cut short by the signal is simply a shorter pass.
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

bool InstallStopSignals(std::atomic<int32_t>* flag) {
    stopFlag = flag;
    bool ok = SetAction(SIGINT, OnStopSignal);
    ok = SetAction(SIGTERM, OnStopSignal) && ok;
    ok = SetAction(SIGPIPE, SIG_IGN) && ok;
    // Past a file-size limit a write fails and its writer keeps the old file.
    ok = SetAction(SIGXFSZ, SIG_IGN) && ok;
    return ok;
}

void RestoreDefaultSignals() {
    SetAction(SIGINT, SIG_DFL);
    SetAction(SIGTERM, SIG_DFL);
    SetAction(SIGPIPE, SIG_DFL);
    SetAction(SIGXFSZ, SIG_DFL);
    stopFlag = nullptr;
}
