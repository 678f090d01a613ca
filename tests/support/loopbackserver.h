#pragma once
// The server's network loop run in the test's own thread on a free loopback
// port: accept, the receive sweep, an upkeep step and the flush of every
// slot. The test client calls Step() while it waits for an answer.
#include <cstdint>
#include <functional>

class LoopbackServer {
public:
    // Needs `Network` to exist; listens on 127.0.0.1 and sets GAMESERVERPORT
    // to the port it got, so the relay points back here.
    bool Start();
    void Stop();
    // One pass: freed records purged, servertime from the clock, accept,
    // finished password jobs, receive sweep, upkeep, the new characters
    // drawn, flush.
    void Step();
    uint16_t Port() const { return port_; }
    static constexpr uint32_t kLoopback = 0x7F000001;

    // Runs after the receive sweep in every pass (the periodic checks a
    // test wants).
    std::function<void()> upkeep;

private:
    uint16_t port_ = 0;
};
