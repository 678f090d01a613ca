#pragma once
// Connections over local socket pairs: the server end goes into a slot the way
// an accepted socket does, the test writes and reads the peer end.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "net/Network.h"
#include "net/dispatch.h"
#include "net/logincrypt.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"
#include "platform/sockets.h"
#include "support/slotstate.h"
#include "support/support.h"

using Bytes = std::vector<uint8_t>;

struct DispatchedPacket {
    int32_t slot;
    uint8_t id;
    Bytes bytes;
};

class NetTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        savedParms_ = {srvParms.PACKETSENDSTYLE, srvParms.CRYPTKEY1, srvParms.CRYPTKEY2, srvParms.SERVER_LOG,
                       srvParms.PACKETSTATS, srvParms.GAMESERVERPORT};
        srvParms.PACKETSENDSTYLE = kSendUnbuffered;
        srvParms.CRYPTKEY1 = srvParms.CRYPTKEY2 = 0;
        srvParms.SERVER_LOG = 0;
        srvParms.PACKETSTATS = 0;
        ClearAllSlots();
        ResetGlobalState();
        memset(trafficStats, 0, sizeof trafficStats);
        servertime = 5000;
        RelayKey = 0;
        Network = new cNetwork();
        // Every id is routed to a recorder in every phase: the slot's row
        // holds the packet while its handler runs.
        current_ = this;
        for (uint32_t id = 0; id < 256; ++id) packetRoutes[id] = {&NetTest::Record, kPhaseAll, 0};
        SetLogSink([this](char level, const std::string& line) { lines_.push_back({level, line}); });
    }

    // The server's own routes instead of the recorder (dispatcher tests).
    static void UseServerRoutes() { ResetPacketRoutes(); }

    static void Record(int32_t slot) {
        const cRecvState& r = receiveRecords[slot];
        const uint8_t* row = buffer[static_cast<uint32_t>(slot)].Data();
        current_->dispatched_.push_back({slot, row[0], Bytes(row, row + r.length)});
    }

    void TearDown() override {
        SetLogSink(nullptr);
        ResetPacketRoutes();
        current_ = nullptr;
        if (Network != nullptr) Network->CloseAll();
        EXPECT_EQ(connectionList.Count(), 0u) << "every closed socket leaves the connection list";
        delete Network;
        Network = nullptr;
        delete loginCrypt;
        loginCrypt = nullptr;
        for (int fd : peers_)
            if (fd >= 0) close(fd);
        ClearAllSlots();
        srvParms.PACKETSENDSTYLE = savedParms_.style;
        srvParms.CRYPTKEY1 = savedParms_.key1;
        srvParms.CRYPTKEY2 = savedParms_.key2;
        srvParms.SERVER_LOG = savedParms_.serverLog;
        srvParms.PACKETSTATS = savedParms_.packetStats;
        srvParms.GAMESERVERPORT = savedParms_.port;
        TempDirTest::TearDown();
    }

    // A new connection in slot `now`; returns the slot, the peer index in `peer`.
    int32_t Connect(size_t* peer = nullptr) {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
        int32_t slot = now;
        EXPECT_TRUE(Network->AdmitClient(fds[0], 0x0100007F));
        peers_.push_back(fds[1]);
        if (peer) *peer = peers_.size() - 1;
        return slot;
    }

    void Write(size_t peer, const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(peers_[peer], bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }

    // Everything the server has sent to the peer so far.
    Bytes ReadAll(size_t peer) {
        Bytes out;
        uint8_t chunk[65536];
        for (int i = 0; i < 10000; ++i) {
            pollfd p{peers_[peer], POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            ssize_t n = read(peers_[peer], chunk, sizeof chunk);
            if (n <= 0) break;
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }

    // True once the server end of the peer is closed.
    bool PeerSeesEnd(size_t peer) {
        uint8_t chunk[65536];
        for (int i = 0; i < 10000; ++i) {
            pollfd p{peers_[peer], POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return false;
            ssize_t n = read(peers_[peer], chunk, sizeof chunk);
            if (n <= 0) return true;
        }
        return false;
    }

    void ClosePeer(size_t peer) {
        close(peers_[peer]);
        peers_[peer] = -1;
    }

    // Runs receive steps on one slot, a bounded number of times.
    void Pump(int32_t slot, int steps) {
        for (int i = 0; i < steps && slot < now; ++i) Getmsg(slot);
    }

    // Seed received and the login packet accepted, as the dispatcher leaves it.
    void PastLogin(int32_t slot, size_t peer) {
        Write(peer, {0x12, 0x34, 0x56, 0x78});
        Getmsg(slot);
        ASSERT_EQ(firstpacket[static_cast<uint32_t>(slot)], 1);
        firstpacket[static_cast<uint32_t>(slot)] = 0;
    }

    bool Logged(char level, const std::string& fragment) const {
        for (const auto& l : lines_)
            if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
        return false;
    }

    std::vector<DispatchedPacket> dispatched_;
    std::vector<LoggedLine> lines_;
    std::vector<int> peers_;

private:
    static inline NetTest* current_ = nullptr;
    struct {
        int32_t style, key1, key2;
        int8_t serverLog;
        uint8_t packetStats;
        uint16_t port;
    } savedParms_{};
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
