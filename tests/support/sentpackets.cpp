/*
 * Drains one end of a socket pair into a single buffer and decodes it as a whole, so a packet
 * split between reads still comes out in one piece.
 */
#include "support/sentpackets.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

std::vector<SentPacket> ReadSentPackets(int peerFd, bool compressed) {
    serverstream::Bytes raw;
    uint8_t chunk[65536];
    for (int i = 0; i < 10000; ++i) {
        pollfd p{peerFd, POLLIN, 0};
        // The zero time-out takes only what has already arrived.
        if (poll(&p, 1, 0) <= 0) break;
        const ssize_t n = read(peerFd, chunk, sizeof chunk);
        if (n <= 0) break;
        raw.insert(raw.end(), chunk, chunk + n);
    }
    std::vector<SentPacket> packets;
    std::string error;
    if (!serverstream::DecodeStream(raw, compressed, &packets, &error))
        ADD_FAILURE() << "the server's output does not decode: " << error;
    return packets;
}
