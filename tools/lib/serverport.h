#pragma once
// Game ports for the servers this process starts on loopback, and the world
// settings that name them.
#include <cstdint>
#include <string>

// A port for a server this process is about to start. It lies outside the
// kernel's ephemeral range, so no bind to port 0 and no outgoing connection
// of another process is handed it; a bind checks that nothing holds it; and
// this process keeps that socket bound (never listening) until it exits, so
// no other process's pick lands on it while the server starts or restarts.
// The server still binds it: it sets SO_REUSEADDR, and a socket that only
// holds a port does not listen. A test that wants the port busy listens on
// it itself (with SO_REUSEADDR). 0 when no port could be found.
uint16_t FreeLoopbackPort();

// The game port in the settings file of the world directory; 0 when none.
uint16_t WorldPort(const std::string& dir);
// Rewrites the world's game port and tells the variable that follows the
// world, if any; false when the settings name no port or cannot be written.
bool MoveWorldPort(const std::string& dir, uint16_t port);
// The variable gets the world's new port whenever it is moved; nullptr
// stops that. The variable must outlive the call that clears it.
void FollowWorldPort(const std::string& dir, uint16_t* port);
