/*
 * Turns text into IPv4 addresses, either by parsing alone or through the system resolver, which
 * can block while it waits for an answer. Both ways write `address` only on success.
 */
#include "platform/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

bool ParseDottedIPv4(const char* text, uint32_t& address) {
    in_addr parsed{};
    if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) return false;
    address = parsed.s_addr;
    return true;
}

int32_t ResolveHostIPv4(const char* name, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) return result;
    // This result stands when the list holds no usable IPv4 entry.
    int32_t outcome = EAI_NONAME;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        sockaddr_in in{};
        // Copied rather than read through a cast pointer, which avoids alignment and aliasing
        // trouble.
        memcpy(&in, a->ai_addr, sizeof in);
        address = in.sin_addr.s_addr;
        outcome = 0;
        break;
    }
    freeaddrinfo(found);
    return outcome;
}
