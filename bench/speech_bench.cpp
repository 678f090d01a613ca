// One speech packet fanned out to every playing game connection.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "net/Network.h"
#include "net/SndPkg.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

void Drain(const std::vector<int>& peers) {
    uint8_t chunk[65536];
    for (int fd : peers) {
        for (int i = 0; i < 1000; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || read(fd, chunk, sizeof chunk) <= 0) break;
        }
    }
}

void BM_SpeechFanOut128(benchmark::State& state) {
    console.SetOutput(nullptr);
    LoadServerDefaults();  // the default send style gathers packets before sending
    InitPointerTables();
    itemManager = new cItemStuff();
    charManager = new cCharStuff();
    mapRegions = new cMapRegions();
    itemManager->AllocateMemory(0);
    charManager->AllocateMemory(0);
    cNetwork network;
    Network = &network;
    ResetGlobalState();
    std::vector<int> peers;
    cCharacter* speaker = nullptr;
    for (int i = 0; i < kMaxConnections; ++i) {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
        const int32_t slot = now;
        network.AdmitClient(fds[0], 0x0100007F);
        peers.push_back(fds[1]);
        cCharacter* ch = charManager->NewChar(true);
        ch->pos = cCoord(static_cast<uint16_t>(1000 + i % 16), static_cast<uint16_t>(1000 + i / 16), 0, 0);
        strcpy(ch->name, "Listener");
        const uint32_t s = static_cast<uint32_t>(slot);
        currchar[s] = ch->GetIndex();
        perm[s] = 1;
        cryptclient[s] = 1;
        acctno[s] = 1;
        if (speaker == nullptr) speaker = ch;
    }
    // A typical line: 0x1C with a name and some forty characters of text.
    uint8_t image[45 + 40] = {};
    image[0] = 0x1C;
    image[1] = 0;
    image[2] = sizeof image;
    memcpy(image + 14, "Listener", 8);
    memset(image + 44, 'a', 40);
    int64_t sends = 0;
    for (auto _ : state) {
        SendToAllInRange(speaker, image, sizeof image);
        if (++sends % 64 == 0) {
            state.PauseTiming();
            for (int32_t s = 0; s < now; ++s) packetBuilder.FlushSocket(s);
            Drain(peers);
            state.ResumeTiming();
        }
    }
    network.CloseAll();
    for (int fd : peers) close(fd);
    now = 0;
    Network = nullptr;
    delete mapRegions;
    delete charManager;
    delete itemManager;
    mapRegions = nullptr;
    charManager = nullptr;
    itemManager = nullptr;
}
BENCHMARK(BM_SpeechFanOut128)->Unit(benchmark::kMicrosecond);

}  // namespace
