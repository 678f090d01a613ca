#include "net/ipaddress.h"

#include <cstdio>
#include <cstring>

std::string IpToString(uint32_t address) {
    uint8_t b[4];
    memcpy(b, &address, sizeof b);  // network order: the first number first
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
