#pragma once
// The remote administration console: a line-based text service on its own
// TCP port, for operators whose account has the remote-admin flag. It runs
// on the main thread: the listener opens at start-up, connections are
// accepted with the game connections, and input is read once per pass.
// Every text sent ends with one zero byte on the wire.
#include <cstdint>
#include <string>

constexpr int32_t kRacMaxConnections = 128;
// A connection that has not logged in by then is closed, so idle sockets
// cannot fill the table and lock the operator out.
constexpr uint32_t kRacLoginTimeoutMs = 60000;

// Opens the listener on ADDRESS (loopback by default) and PORT; false when it
// could not (start-up goes on without the console).
bool RacStartListener();
// Accepts at most one waiting connection.
void RacAccept();
// Serves every connection with input; closes those that took too long to log in.
// Neither waits: the main loop's one wait covers the console's sockets.
void RacPoll();
// The console's sockets for the main loop's wait: the connections that read,
// and the listener when asked (an accept step follows) and there is room.
struct cPollSet;
void RacAddDescriptors(cPollSet& set, bool withListener);
void RacReceive(int32_t slot);
void RacExecuteLine(int32_t slot);
void RacClose(int32_t slot);
// Formats at most 512 bytes with the terminating zero and sends them, zero
// included; slot -1 sends nothing.
void RacSend(int32_t slot, const char* format, ...) __attribute__((format(printf, 2, 3)));

int32_t RacConnectionCount();
// The port the listener is bound to; 0 when none is open.
uint16_t RacListenPort();
// Closes every connection and the listener and forgets the refused logins
// (a second start in one process, tests).
void RacCloseAll();
