#pragma once
// Start-up values derived from scripts and settings: the nine start
// locations of new characters, the client data directory and the address
// clients are relayed to.
#include <cstdint>

constexpr int kStartLocations = 9;
constexpr int kStartLocationCells = 5;     // town, place, x, y, z
constexpr int kStartLocationCellSize = 128;

extern char startlocations[kStartLocations][kStartLocationCells][kStartLocationCellSize];

// Reads one section of startlocs.scp (the current script file) into a row;
// true when it holds exactly five lines.
bool ReadStartLocation(const char* name, uint8_t row);
// Reads all nine rows and corrects coordinates off the map. A bad row gets a
// copy of the first good one; false when any row was bad.
bool LoadStartLocations();

// Sets clientDataPath from the client installation or MULPATH; always true.
bool FindClientDataPath();

// Host name to first IPv4 address (network byte order): 0, or an error code.
using RelayResolver = int32_t (*)(const char* name, uint32_t& address);
// Replaces the resolver (tests); null restores the system's.
void SetRelayResolver(RelayResolver resolver);
// Turns CLIENTRELAYADDRESS into a dotted address and prints it; always true.
bool ResolveRelayAddress();
