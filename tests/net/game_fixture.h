#pragma once
// Connections over socket pairs with a small world behind them: slots that
// play characters, packets handed to the dispatcher as the framing would,
// and what each slot was sent, decoded.
#include <map>

#include "core/clock.h"
#include "net/SndPkg.h"
#include "net/entries.h"
#include "net/net_fixture.h"
#include "support/sentpackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldmem.h"

class GameNetTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        SetClock(5000);
        servertime = 5000;
        worldHooks = cWorldHooks{};
        LoadServerDefaults();
        srvParms.PACKETSENDSTYLE = kSendUnbuffered;
        srvParms.SERVER_LOG = 0;
        ASSERT_TRUE(InitPointerTables());
        ConsoleCapture quiet;
        itemManager = new cItemStuff();
        charManager = new cCharStuff();
        mapRegions = new cMapRegions();
        ASSERT_TRUE(itemManager->AllocateMemory(0));
        ASSERT_TRUE(charManager->AllocateMemory(0));
        laterEntries.Reset();
    }

    void TearDown() override {
        laterEntries.Reset();
        delete mapRegions;
        delete charManager;
        delete itemManager;
        mapRegions = nullptr;
        charManager = nullptr;
        itemManager = nullptr;
        ReleaseClock();
        NetTest::TearDown();
    }

    static cCharacter* NewChar(int x, int y, uint8_t plane = 0) {
        cCharacter* ch = charManager->NewChar(true);
        ch->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, plane);
        ch->account = 5;
        mapRegions->AddChar(ch);
        return ch;
    }

    // A connection in the next slot; `game` makes it a game connection
    // (compressed output).
    int32_t Open(bool game, uint8_t dimension = 2) {
        size_t peer = 0;
        const int32_t slot = Connect(&peer);
        peerOf_[slot] = peer;
        const uint32_t s = static_cast<uint32_t>(slot);
        cryptclient[s] = game ? 1 : 0;
        clietndimension[s] = dimension;
        return slot;
    }

    // The character played on a game connection of its own: a player in
    // the world, whom targets reach.
    int32_t Online(cCharacter* ch, uint8_t dimension = 2) {
        const int32_t slot = Open(true, dimension);
        const uint32_t s = static_cast<uint32_t>(slot);
        currchar[s] = ch->GetIndex();
        acctno[s] = ch->account;
        perm[s] = 1;
        return slot;
    }

    // A game connection playing a new character at x, y.
    int32_t Playing(int x, int y, uint8_t dimension = 2, cCharacter** out = nullptr) {
        const int32_t slot = Open(true, dimension);
        cCharacter* ch = NewChar(x, y);
        const uint32_t s = static_cast<uint32_t>(slot);
        currchar[s] = ch->GetIndex();
        acctno[s] = 5;
        perm[s] = 1;
        if (out) *out = ch;
        return slot;
    }

    static cCharacter* CharOf(int32_t slot) { return charManager->GetChar(currchar[static_cast<uint32_t>(slot)]); }

    // Decoded packets the slot was sent since the last call.
    std::vector<SentPacket> Sent(int32_t slot) {
        packetBuilder.FlushSocket(slot);
        return ReadSentPackets(peers_[peerOf_.at(slot)], cryptclient[static_cast<uint32_t>(slot)] != 0);
    }

    // The packet lies in the slot's row as the framing leaves it; the rest
    // of the row keeps whatever it held before.
    void Dispatch(int32_t slot, const Bytes& packet) {
        memcpy(buffer[static_cast<uint32_t>(slot)].Data(), packet.data(), packet.size());
        receiveRecords[slot].length = static_cast<uint32_t>(packet.size());
        Network->DispatchPacket(slot, packet[0]);
    }

    std::map<int32_t, size_t> peerOf_;
};

// A variable-length packet: id, the total length in bytes 1..2, the body.
inline Bytes Variable(uint8_t id, const Bytes& body) {
    const size_t n = body.size() + 3;
    Bytes out(n, 0);
    out[0] = id;
    out[1] = static_cast<uint8_t>(n >> 8);
    out[2] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < body.size(); ++i) out[3 + i] = body[i];
    return out;
}

inline Bytes Be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
