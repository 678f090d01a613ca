/*
 * Runs the walk code on a loaded world with connections that stay inside the process. A player
 * gets one end of a socket pair as its server connection and the test reads the packets from the
 * other end, so SetUp has to create Network before a player is made. Calls that leave the walk
 * code through worldHooks are recorded in calls_ in the order they come. TearDown puts back the
 * settings and clears the slots a test has used.
 */
#pragma once
// The generated terrain with connections over local socket pairs in front
// of it: players in slots, NPCs, what each slot was sent (decoded), and a
// recorder behind every world hook the walk code calls.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "map/teleport.h"
#include "map/walking.h"
#include "net/Network.h"
#include "net/entries.h"
#include "net/packetbuilder.h"
#include "support/sentpackets.h"
#include "support/slotstate.h"
#include "terrain_fixture.h"

namespace walk {

// One call the walk code made through a hook.
struct cHookCall {
    std::string hook;
    int32_t slot = -1;
    int32_t serial = -1;  // character or item
    // For a field effect this is the serial of the item, while serial holds the character's.
    int32_t value = 0;    // sequence, flag, sound...
    cCoord where;
};

class WalkTest : public terrain::TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        saved_ = srvParms;
        savedSpeed_ = speedParms;
        ClearAllSlots();
        ResetGlobalState();
        servertime = 5000;
        srvParms.PACKETSENDSTYLE = kSendUnbuffered;
        srvParms.SERVER_LOG = 0;
        srvParms.ANTIFASTWALKHACKTOOLS = 0;
        Network = new cNetwork();
        laterEntries.Reset();
        ResetTeleporters();
        // Set before the recorders go in: they are lambdas without captures and reach calls_
        // through this pointer.
        current_ = this;
        InstallRecorders();
    }

    void TearDown() override {
        // The connections are closed before Network is deleted. The test's own socket ends are not
        // known to it and are closed one by one below.
        if (Network != nullptr) Network->CloseAll();
        delete Network;
        Network = nullptr;
        for (int fd : peers_)
            if (fd >= 0) close(fd);
        ClearAllSlots();
        laterEntries.Reset();
        ResetTeleporters();
        srvParms = saved_;
        speedParms = savedSpeed_;
        current_ = nullptr;
        TerrainTest::TearDown();
    }

    void InstallRecorders() {
        worldHooks.drawChar = [](int32_t slot, const cCharacter* c, int32_t flag) { Note("draw", slot, c, flag); };
        worldHooks.teleportRedraw = [](cCharacter* c, const cCoord& old, int32_t flag) {
            Note("redraw", -1, c, flag, old);
        };
        worldHooks.sendItem = [](int32_t slot, cWorldItem* item) { NoteItem("item", slot, item, 0); };
        worldHooks.applyFieldEffect = [](cCharacter* c, cWorldItem* item) {
            current_->calls_.push_back({"field", -1, c->serial, item->serial, item->pos});
        };
    }

    // Without a position, or with one equal to a default cCoord, the character's own place is
    // recorded. The redraw hook passes the old position, so its calls tell where the walker came
    // from.
    static void Note(const char* hook, int32_t slot, const cCharacter* c, int32_t value, cCoord where = {}) {
        current_->calls_.push_back({hook, slot, c ? c->serial : -1, value, c && where == cCoord{} ? c->pos : where});
    }
    static void NoteItem(const char* hook, int32_t slot, const cWorldItem* item, int32_t value) {
        current_->calls_.push_back({hook, slot, item ? item->serial : -1, value, item ? item->pos : cCoord{}});
    }

    std::vector<cHookCall> Calls(const std::string& hook) const {
        std::vector<cHookCall> out;
        for (const auto& c : calls_)
            if (c.hook == hook) out.push_back(c);
        return out;
    }

    // A player at x, y, z playing in a new game connection, rested and
    // facing north.
    int32_t Player(int x, int y, int8_t z = 0, cCharacter** out = nullptr) {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // Non-blocking, so that a read by the server from an idle client returns at once instead
        // of hanging the test.
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
        // The new connection takes the slot numbered by the connection count, so the count has to
        // be read before AdmitClient raises it.
        const int32_t slot = now;
        {
            ConsoleCapture quiet;
            EXPECT_TRUE(Network->AdmitClient(fds[0], 0x0100007F));
        }
        peers_.push_back(fds[1]);
        peerOf_[slot] = peers_.size() - 1;
        cCharacter* ch = Walker(x, y, z, false);
        const uint32_t s = static_cast<uint32_t>(slot);
        // The per-slot state of a client in play, filled in without a login. currchar holds the
        // character's index and not its serial, as CharOf expects.
        cryptclient[s] = 1;
        currchar[s] = ch->GetIndex();
        acctno[s] = ch->account;
        perm[s] = 1;
        if (out) *out = ch;
        return slot;
    }

    // Every connection closed; the next player takes slot 0 again.
    void Restart() {
        // The test ends of the old sockets stay in peers_ until TearDown; just the slot mapping is
        // forgotten, since the slot numbers are given out again.
        Network->CloseAll();
        ClearAllSlots();
        servertime = 5000;
        peerOf_.clear();
        calls_.clear();
    }

    static cCharacter* Walker(int x, int y, int8_t z, bool npc) {
        cCharacter* ch = charManager->NewChar(true);
        ch->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), z, 0);
        ch->dispZ = z;
        ch->account = npc ? -1 : 5;
        ch->npc = npc ? 1 : 0;
        ch->SetBody(0x190);
        ch->dexterity = 50;
        ch->stamina = 50;
        ch->strength = 50;
        ch->hp = 50;
        ch->dir = 0;
        ch->stealthSteps = -1;
        ch->region = 255;  // where no region is defined
        mapRegions->AddChar(ch);
        return ch;
    }
    static cCharacter* Npc(int x, int y, int8_t z = 0) { return Walker(x, y, z, true); }

    static cCharacter* CharOf(int32_t slot) { return charManager->GetChar(currchar[static_cast<uint32_t>(slot)]); }

    std::vector<SentPacket> Sent(int32_t slot) {
        // Packets may still wait in the send buffer, so they are flushed first. Reading empties
        // the socket: a second call returns just what was sent since the first.
        packetBuilder.FlushSocket(slot);
        return ReadSentPackets(peers_[peerOf_.at(slot)], true);
    }
    static std::vector<SentPacket> Only(const std::vector<SentPacket>& all, uint8_t id) {
        std::vector<SentPacket> out;
        for (const auto& p : all)
            if (p.id == id) out.push_back(p);
        return out;
    }
    // The texts of the system messages among the packets.
    static std::vector<std::string> Messages(const std::vector<SentPacket>& all) {
        std::vector<std::string> out;
        for (const auto& p : Only(all, 0x1C)) {
            serverstream::Speech s;
            std::string error;
            if (serverstream::ReadSpeech(p, &s, &error)) out.push_back(s.text);
        }
        return out;
    }

    static inline WalkTest* current_ = nullptr;
    std::vector<cHookCall> calls_;
    std::vector<int> peers_;
    std::map<int32_t, size_t> peerOf_;  // by slot, while no slot is compacted away
    cSrvParms saved_{};
    cSpeedParms savedSpeed_{};
};

}  // namespace walk
