#pragma once
// The link a companion watchdog program uses to watch the server: a thread
// answering numbered queries over a Unix-domain datagram socket, and the
// 12-byte shared memory block "/O-Watch" holding the query thread's id, the
// main thread's id and the process id. Off unless ORVALDE_WATCHDOG names the
// socket's path. Socket and block are readable by the server's user only.
//
// A query is one 32-bit number (machine order); the answer, sent back to the
// asker's address, is two: the query (666 for an unknown one) and the value.
#include <atomic>
#include <cstdint>

constexpr const char* kWatchdogVariable = "ORVALDE_WATCHDOG";
constexpr const char* kWatchdogBlockName = "/O-Watch";
constexpr uint32_t kWatchdogUnknownQuery = 666;
constexpr uint32_t kWatchdogInterfaceVersion = 4;
constexpr uint32_t kWatchdogPauseMs = 333;

// What the main loop publishes once per pass; the thread reads only these.
struct cWatchdogValues {
    std::atomic<uint32_t> startTime{0};
    std::atomic<uint32_t> serverTime{0};
    std::atomic<int32_t> connections{0};
    std::atomic<uint32_t> version{0};
};
extern cWatchdogValues watchdogValues;

// The answer to a query; `answered` gets the query or 666. Query 2 clears
// the stop flag (when one is given).
uint32_t WatchdogAnswer(uint32_t query, uint32_t& answered, std::atomic<int32_t>* keepRunning);

// Starts the link when it is configured: true when it is up or not wanted,
// false when it could not be set up (the server runs on without it).
bool StartWatchdogLink(std::atomic<int32_t>* keepRunning);
// Stops and joins the thread and removes the socket. The block, while it
// still names this process, is removed, or given back to the live server
// whose words it overwrote. Nothing when the link is not up.
void StopWatchdogLink();
bool WatchdogLinkRunning();
