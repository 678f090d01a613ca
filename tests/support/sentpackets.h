#pragma once
// What the server sent to one socket-pair peer, read back and decoded the way
// the game client reads it (decompressed for a game connection, framed by
// the client's packet lengths). A stream that does not decode fails the test.
#include <vector>

#include "serverstream.h"

using SentPacket = serverstream::Packet;

std::vector<SentPacket> ReadSentPackets(int peerFd, bool compressed);
