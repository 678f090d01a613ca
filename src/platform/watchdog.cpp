#include "platform/watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <thread>

#include "core/console.h"

cWatchdogValues watchdogValues;

namespace {

constexpr int kStopCheckMs = 100;

struct cLink {
    pthread_t thread{};
    std::atomic<bool> stop{false};
    int sock = -1;
    std::string path;
    bool running = false;
    // The words of a live server whose block this one overwrote.
    uint32_t before[3] = {0, 0, 0};
    bool hadOwner = false;
};
cLink theLink;

uint32_t ThreadId() { return static_cast<uint32_t>(gettid()); }

// Sleeps the pause after an answer, waking early for a stop.
void Pause() {
    for (uint32_t slept = 0; slept < kWatchdogPauseMs && !theLink.stop; slept += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct cThreadStart {
    int sock;
    std::atomic<int32_t>* keepRunning;
    std::atomic<uint32_t> threadId{0};
};

void WatchdogQueryThread(int sock, std::atomic<int32_t>* keepRunning) {
    while (!theLink.stop) {
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, kStopCheckMs) <= 0) continue;
        uint32_t query = 0;
        sockaddr_un from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(sock, &query, sizeof query, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength);
        if (got != static_cast<ssize_t>(sizeof query)) continue;
        uint32_t answer[2] = {0, 0};
        answer[1] = WatchdogAnswer(query, answer[0], keepRunning);
        if (fromLength > sizeof(sa_family_t))
            sendto(sock, answer, sizeof answer, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from),
                   fromLength);
        Pause();
    }
}

void* ThreadBody(void* arg) {
    cThreadStart* start = static_cast<cThreadStart*>(arg);
    const int sock = start->sock;
    std::atomic<int32_t>* keepRunning = start->keepRunning;
    start->threadId = ThreadId();  // the starter owns `start` only until this is set
    WatchdogQueryThread(sock, keepRunning);
    return nullptr;
}

// The socket at the path, only for this user; -1 when it cannot be made.
int OpenQuerySocket(const std::string& path) {
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof addr.sun_path) return -1;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct stat st{};
    // A socket left by an earlier run is replaced; any other file is not ours.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return -1;
        unlink(path.c_str());
    }
    const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    const mode_t old = umask(0177);
    const int bound = bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (bound != 0 || chmod(path.c_str(), 0600) != 0) {
        if (bound == 0) unlink(path.c_str());
        close(sock);
        return -1;
    }
    return sock;
}

bool WriteBlock(uint32_t queryThread) {
    const int fd = shm_open(kWatchdogBlockName, O_CREAT | O_RDWR, 0600);
    if (fd < 0) return false;
    // A block another user's server left is not taken over.
    const bool ok = fchmod(fd, 0600) == 0 && ftruncate(fd, 12) == 0;
    void* mem = ok ? mmap(nullptr, 12, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (mem == MAP_FAILED) return false;
    const uint32_t words[3] = {queryThread, ThreadId(), static_cast<uint32_t>(getpid())};
    memcpy(mem, words, sizeof words);
    munmap(mem, 12);
    return true;
}

// The block's three words; false when there is none.
bool ReadBlock(uint32_t words[3]) {
    const int fd = shm_open(kWatchdogBlockName, O_RDONLY, 0);
    if (fd < 0) return false;
    const bool read = pread(fd, words, 12, 0) == 12;
    close(fd);
    return read;
}

bool ProcessLives(uint32_t pid) {
    return pid != 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// True while the block names this process.
bool BlockIsOurs() {
    uint32_t words[3] = {};
    return ReadBlock(words) && words[2] == static_cast<uint32_t>(getpid());
}

// The block goes with the last server that wrote it: a second server on the
// machine gives the first one's words back when it stops before it.
void ReleaseBlock() {
    if (!BlockIsOurs()) return;
    if (theLink.hadOwner && ProcessLives(theLink.before[2])) {
        const int fd = shm_open(kWatchdogBlockName, O_RDWR, 0);
        if (fd >= 0) {
            const bool written = pwrite(fd, theLink.before, sizeof theLink.before, 0) == 12;
            close(fd);
            if (written) return;
        }
    }
    shm_unlink(kWatchdogBlockName);
}

}  // namespace

uint32_t WatchdogAnswer(uint32_t query, uint32_t& answered, std::atomic<int32_t>* keepRunning) {
    answered = query;
    switch (query) {
    case 0: return watchdogValues.startTime;
    case 1: return watchdogValues.serverTime;
    case 2:
        if (keepRunning != nullptr) *keepRunning = 0;
        return 1;
    case 3: return watchdogValues.version;
    case 4: return static_cast<uint32_t>(watchdogValues.connections.load());
    case 5: return kWatchdogInterfaceVersion;
    default: answered = kWatchdogUnknownQuery; return 0;
    }
}

bool StartWatchdogLink(std::atomic<int32_t>* keepRunning) {
    if (theLink.running) StopWatchdogLink();
    const char* path = getenv(kWatchdogVariable);
    if (path == nullptr || path[0] == 0) return true;
    const int sock = OpenQuerySocket(path);
    if (sock < 0) return false;
    theLink.stop = false;
    cThreadStart start{sock, keepRunning};
    if (pthread_create(&theLink.thread, nullptr, ThreadBody, &start) != 0) {
        close(sock);
        unlink(path);
        return false;
    }
    theLink.sock = sock;
    theLink.path = path;
    theLink.running = true;
    // Taking its id is the thread's first act, and `start` must outlive it.
    while (start.threadId == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint32_t before[3] = {};
    theLink.hadOwner = ReadBlock(before) && before[2] != static_cast<uint32_t>(getpid()) && ProcessLives(before[2]);
    if (theLink.hadOwner) memcpy(theLink.before, before, sizeof before);
    if (!WriteBlock(start.threadId)) {
        console.Write("shared memory write failed\n");
        StopWatchdogLink();
        return false;
    }
    return true;
}

void StopWatchdogLink() {
    if (!theLink.running) return;
    theLink.stop = true;
    pthread_join(theLink.thread, nullptr);
    close(theLink.sock);
    unlink(theLink.path.c_str());
    ReleaseBlock();
    theLink.hadOwner = false;
    theLink.sock = -1;
    theLink.path.clear();
    theLink.running = false;
}

bool WatchdogLinkRunning() { return theLink.running; }
