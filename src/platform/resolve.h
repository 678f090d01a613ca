#pragma once
// IPv4 address look-ups for the relay address.
#include <cstdint>

// A dotted IPv4 address (four decimal numbers); the address in network byte order.
bool ParseDottedIPv4(const char* text, uint32_t& address);
// Resolves a host name to its first IPv4 address (network byte order):
// 0, or the resolver's error code.
int32_t ResolveHostIPv4(const char* name, uint32_t& address);
