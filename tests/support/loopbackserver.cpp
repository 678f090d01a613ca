/*
 * Runs the server's network loop inside a test, on a loopback socket. Start hands a non-blocking
 * listener to the global Network and publishes its port, Step makes one pass from accepting
 * clients to flushing their output, and Stop closes the listener. Without a Network, Start fails
 * and Step does nothing.
 */
#include "support/loopbackserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/pwworker.h"
#include "net/Network.h"
#include "net/drawing.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"
#include "platform/sockets.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

bool LoopbackServer::Start() {
    if (Network == nullptr) return false;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which LocalPort reads back after the bind.
    at.sin_port = 0;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 16) != 0 || !SetNonBlocking(fd)) {
        close(fd);
        return false;
    }
    Network->listener = fd;
    port_ = LocalPort(fd);
    srvParms.GAMESERVERPORT = port_;
    return port_ != 0;
}

void LoopbackServer::Stop() {
    if (Network != nullptr && Network->listener >= 0) {
        CloseSocket(Network->listener);
        Network->listener = -1;
    }
}

void LoopbackServer::Step() {
    if (Network == nullptr) return;
    if (charManager != nullptr) charManager->PurgeDeleted();
    if (itemManager != nullptr) itemManager->PurgeDeleted();
    // Refreshed before the handlers run, so they see this pass's time.
    servertime = GetClock();
    Network->AcceptClient();
    passwordWorker.RunFinished();
    checkmsg();
    if (upkeep) upkeep();
    DrawNewChars();
    for (int32_t s = 0; s < now && s < kMaxConnections; ++s) packetBuilder.FlushSocket(s);
}
