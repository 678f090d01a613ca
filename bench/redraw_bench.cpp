// A teleport redraw in a busy town: 100 NPCs, 1,000 items on the ground and
// 50 playing game connections around the moving player.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/worldtables.h"
#include "net/Network.h"
#include "net/drawing.h"
#include "net/lightpackets.h"
#include "net/packetbuilder.h"
#include "net/statuspackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Empties the clients' ends without blocking: poll with a zero timeout tells whether anything
// waits, and the next peer follows as soon as nothing does. Unread data would otherwise fill the
// sockets and hold up the server's sends.
void Drain(const std::vector<int>& peers) {
    uint8_t chunk[65536];
    for (int fd : peers) {
        for (int i = 0; i < 1000; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || read(fd, chunk, sizeof chunk) <= 0) break;
        }
    }
}

cWorldItem* Worn(const cCharacter* wearer, uint16_t id, uint8_t layer, uint16_t colour) {
    cWorldItem* item = itemManager->NewItem(true);
    item->SetId(id);
    item->SetColor(colour);
    item->layer = layer;
    item->SetContSerial(wearer->serial);
    return item;
}

// Each of the 150 characters wears four items, so 600 worn items come on top of the 1,000 on the
// ground.
void Dress(const cCharacter* c) {
    Worn(c, 0x1517, 5, 0x0021);
    Worn(c, 0x1539, 4, 0);
    Worn(c, 0x170F, 3, 0);
    Worn(c, 0x203B, 11, 0x044E);
}

void BM_TeleportRedrawTown(benchmark::State& state) {
    // Log lines and files go to a scratch folder.
    char pattern[] = "/tmp/orvalde-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern) != nullptr ? pattern : "";
    // The old folder is remembered because the scratch folder is deleted at the end, and the
    // process must not be left standing in it.
    char cwd[4096];
    const bool hadCwd = getcwd(cwd, sizeof cwd) != nullptr;
    if (dir.empty() || chdir(dir.c_str()) != 0) {
        state.SkipWithError("no scratch folder");
        return;
    }
    console.SetOutput(nullptr);
    LoadServerDefaults();
    InitPointerTables();
    itemManager = new cItemStuff();
    charManager = new cCharStuff();
    mapRegions = new cMapRegions();
    itemManager->AllocateMemory(0);
    charManager->AllocateMemory(0);
    cAccounts accounts;
    accountManager = &accounts;
    cNetwork network;
    Network = &network;
    ResetGlobalState();
    for (uint32_t r = 0; r < 256; ++r) region[r].Reset();
    InstallStatusPacketHooks();
    InstallLightPacketHooks();
    InstallDrawingHooks();

    std::vector<int> peers;
    cCharacter* mover = nullptr;
    for (int i = 0; i < 50; ++i) {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
        // Read before AdmitClient, as the new client takes the number `now` holds at that moment.
        const int32_t slot = now;
        network.AdmitClient(fds[0], 0x0100007F);
        peers.push_back(fds[1]);
        cCharacter* ch = charManager->NewChar(true);
        // The players stand three tiles apart in rows of ten: number 23 is at x = 1000 + 3 * 3 =
        // 1009, y = 1000 + 2 * 3 = 1006.
        ch->pos = cCoord(static_cast<uint16_t>(1000 + i % 10 * 3), static_cast<uint16_t>(1000 + i / 10 * 3), 0, 0);
        ch->account = 100 + i;
        mapRegions->AddChar(ch);
        Dress(ch);
        const uint32_t s = static_cast<uint32_t>(slot);
        currchar[s] = ch->GetIndex();
        perm[s] = 1;
        cryptclient[s] = 1;
        // Even connections get 2 and odd ones 3, so 25 of each kind are served.
        clietndimension[s] = static_cast<uint8_t>(i % 2 == 0 ? 2 : 3);
        acctno[s] = ch->account;
        ch->MarkOnline();
        // The first player, who starts at 1000, 1000, is the one that moves.
        if (mover == nullptr) mover = ch;
    }
    for (int i = 0; i < 100; ++i) {
        cCharacter* npc = charManager->NewChar(true);
        npc->npc = 1;
        npc->account = -1;
        npc->pos = cCoord(static_cast<uint16_t>(990 + i % 10 * 4), static_cast<uint16_t>(990 + i / 10 * 4), 0, 0);
        mapRegions->AddChar(npc);
        Dress(npc);
    }
    for (int i = 0; i < 1000; ++i) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(static_cast<uint16_t>(0x0E70 + i % 40));
        // Forty to a row, with rows two tiles apart: item 45 lies at x = 990, y = 987.
        item->pos = cCoord(static_cast<uint16_t>(985 + i % 40), static_cast<uint16_t>(985 + i / 40 * 2), 0, 0);
        mapRegions->AddItem(item);
    }

    int64_t redraws = 0;
    for (auto _ : state) {
        // Copied before SetPosition overwrites it, since the redraw needs the place the player
        // left.
        const cCoord previous = mover->pos;
        // The player goes back and forth between x = 1012 and 1000, so every iteration is a real
        // move of 12 tiles and the town around stays the same.
        mover->SetPosition(redraws % 2 == 0 ? 1012 : 1000, 1000, 0);
        TeleportRedraw(mover, previous, false);
        // After every eighth redraw the queued output is sent and read away with the timer
        // stopped, which keeps the buffers from filling up without counting the socket work.
        if (++redraws % 8 == 0) {
            state.PauseTiming();
            for (int32_t s = 0; s < now; ++s) packetBuilder.FlushSocket(s);
            Drain(peers);
            state.ResumeTiming();
        }
    }
    // The library may call this function again with another iteration count, so everything it
    // built is taken down. Connections are closed while the characters and items they refer to
    // still exist.
    network.CloseAll();
    for (int fd : peers) close(fd);
    now = 0;
    Network = nullptr;
    accountManager = nullptr;
    delete mapRegions;
    delete charManager;
    delete itemManager;
    mapRegions = nullptr;
    charManager = nullptr;
    itemManager = nullptr;
    if (hadCwd && chdir(cwd) != 0) state.SkipWithError("cannot return to the old folder");
    std::error_code ignored;
    // With an error code passed in, a failed removal is ignored instead of throwing.
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_TeleportRedrawTown)->Unit(benchmark::kMicrosecond);

}  // namespace
