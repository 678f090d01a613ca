#pragma once
// The watchdog's side of the link: a datagram socket bound to a path of its
// own, asking one query at a time and waiting a bounded time for the answer.
// And the machine's one watchdog block, which a test takes only when no live
// process but its own server has it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/watchdog.h"

// The three words of the machine's watchdog block; false when there is none.
inline bool ReadWatchdogBlock(uint32_t words[3]) {
    const int fd = shm_open(kWatchdogBlockName, O_RDONLY, 0);
    if (fd < 0) return false;
    const bool read = pread(fd, words, 12, 0) == 12;
    close(fd);
    return read;
}

// The process id in the block when a live process other than this one and
// `mine` (the test's own server) has it; 0 when the block is free to take.
inline uint32_t ForeignWatchdogOwner(pid_t mine = 0) {
    uint32_t words[3] = {};
    if (!ReadWatchdogBlock(words) || words[2] == 0) return 0;
    const pid_t owner = static_cast<pid_t>(words[2]);
    if (owner == getpid() || owner == mine) return 0;
    return kill(owner, 0) == 0 || errno == EPERM ? words[2] : 0;
}

class WatchdogClient {
public:
    ~WatchdogClient() {
        if (sock_ >= 0) close(sock_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    bool Open(const std::string& path) {
        sock_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        if (sock_ < 0 || path.size() >= sizeof a.sun_path) return false;
        a.sun_family = AF_UNIX;
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        if (bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        path_ = path;
        return true;
    }
    // Sends the query to the server's socket; the two answer words, within
    // the time-out.
    bool Ask(const std::string& server, uint32_t query, uint32_t answer[2], int timeoutMs = 5000) {
        sockaddr_un a{};
        if (server.size() >= sizeof a.sun_path) return false;
        a.sun_family = AF_UNIX;
        memcpy(a.sun_path, server.c_str(), server.size() + 1);
        if (sendto(sock_, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) !=
            static_cast<ssize_t>(sizeof query))
            return false;
        pollfd p{sock_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
        uint32_t words[2] = {};
        if (recv(sock_, words, sizeof words, 0) != static_cast<ssize_t>(sizeof words)) return false;
        answer[0] = words[0];
        answer[1] = words[1];
        return true;
    }

private:
    int sock_ = -1;
    std::string path_;
};
