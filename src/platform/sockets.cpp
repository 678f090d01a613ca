/*
 * Wraps the system's socket calls: a listener is created, given its options, bound and set
 * listening, then connections are accepted and polled before data moves. Waiting, accepting,
 * sending and receiving start again when a signal interrupts them. The last error, the listen
 * address and the poll watcher are shared globals without locking.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// errno is shared with the C library; keep the last socket error apart so a
// later log write cannot change what the caller reports.
int32_t lastError = 0;

// A success leaves the older error in place, so LastSocketError says something about a call only
// after that call failed.
int32_t Remember(int64_t result) {
    if (result < 0) lastError = errno;
    return static_cast<int32_t>(result);
}
}  // namespace

int32_t CreateStreamSocket() { return Remember(socket(AF_INET, SOCK_STREAM, 0)); }

bool SetLingerResetAndReuse(int32_t sock) {
    linger lg{};
    lg.l_onoff = 1;
    // With a zero linger time, close drops unsent data and sends a reset, so the connection does
    // not stay behind in TIME_WAIT.
    lg.l_linger = 0;
    int on = 1;
    bool ok = setsockopt(sock, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) == 0;
    // The call stands before `&& ok` so that address reuse is still set when the linger option
    // failed.
    ok = setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 && ok;
    if (!ok) lastError = errno;
    return ok;
}

namespace {
uint32_t listenAddress = htonl(INADDR_ANY);
}  // namespace

// Takes effect at the next BindAnyAddress; a socket already bound keeps its address.
void SetListenAddress(uint32_t networkOrder) { listenAddress = networkOrder; }

bool SetListenAddressText(const char* text) {
    in_addr parsed{};
    // Parsed into a local first, so text that is refused leaves the current listen address alone.
    if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) return false;
    listenAddress = parsed.s_addr;
    return true;
}

uint32_t GetListenAddress() { return listenAddress; }

int32_t BindAnyAddress(int32_t sock, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = listenAddress;
    // Port 0 lets the system pick a free port, which LocalPort can then tell.
    addr.sin_port = htons(port);
    return Remember(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
}

int32_t BindAddress(int32_t sock, uint32_t networkOrder, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = networkOrder;
    addr.sin_port = htons(port);
    return Remember(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
}

bool SetAddressReuse(int32_t sock) {
    int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0) return true;
    lastError = errno;
    return false;
}

int32_t ListenSocket(int32_t sock, int32_t backlog) { return Remember(listen(sock, backlog)); }

bool SetNonBlocking(int32_t sock) {
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) {
        lastError = errno;
        return false;
    }
    return true;
}

bool SetNoDelay(int32_t sock) {
    int on = 1;
    if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        lastError = errno;
        return false;
    }
    return true;
}

uint16_t LocalPort(int32_t sock) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // A failed call also answers 0 and leaves the remembered error as it was.
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

namespace {
PollWatcher pollWatcher = nullptr;
}  // namespace

void SetPollWatcher(PollWatcher watcher) { pollWatcher = watcher; }

int32_t WaitReadable(int32_t sock, int32_t timeoutMs) {
    if (sock < 0) return -1;
    // poll takes a negative time-out as "wait forever"; here it becomes 0, a check that returns at
    // once.
    if (pollWatcher != nullptr) pollWatcher(&sock, 1, timeoutMs < 0 ? 0 : timeoutMs);
    pollfd p{};
    p.fd = sock;
    p.events = POLLIN;
    int r;
    do {
        r = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        lastError = errno;
        return -1;
    }
    // Hang-up and error count as readable too, so the caller goes on to read and learns there what
    // happened.
    return (r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) ? 1 : 0;
}

bool PeerHasClosed(int32_t sock) {
    if (sock < 0) return false;
    pollfd p{};
    p.fd = sock;
    // POLLRDHUP reports the peer's close even while unread data is queued, when a peek would show
    // only the data.
    p.events = POLLRDHUP;
    if (poll(&p, 1, 0) <= 0) return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool cPollSet::Add(int32_t sock) {
    if (sock < 0 || count_ >= kMaxEntries) return false;
    // A descriptor already in the set is accepted without a second entry, so the count does not
    // grow.
    for (int32_t i = 0; i < count_; ++i)
        if (fds_[i] == sock) return true;
    fds_[count_] = sock;
    // Until the next Wait a new entry counts as not readable; the array itself starts without
    // values.
    events_[count_] = 0;
    ++count_;
    return true;
}

int32_t cPollSet::Wait(int32_t timeoutMs) {
    if (pollWatcher != nullptr) pollWatcher(fds_, count_, timeoutMs < 0 ? 0 : timeoutMs);
    pollfd set[kMaxEntries];
    for (int32_t i = 0; i < count_; ++i) {
        set[i].fd = fds_[i];
        set[i].events = POLLIN;
        set[i].revents = 0;
    }
    int r;
    do {
        r = poll(set, static_cast<nfds_t>(count_), timeoutMs < 0 ? 0 : timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        lastError = errno;
        // Cleared so that IsReadable cannot answer from an earlier poll after a failed one.
        for (int32_t i = 0; i < count_; ++i) events_[i] = 0;
        return -1;
    }
    // Results share their index with fds_, which is how IsReadable finds them; they stand until
    // the next Wait.
    for (int32_t i = 0; i < count_; ++i) events_[i] = set[i].revents;
    return r;
}

bool cPollSet::IsReadable(int32_t sock) const {
    for (int32_t i = 0; i < count_; ++i)
        if (fds_[i] == sock) return (events_[i] & (POLLIN | POLLHUP | POLLERR)) != 0;
    return false;
}

int32_t AcceptNonBlocking(int32_t listener, uint32_t* peerAddress) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int32_t sock;
    do {
        // On Linux an accepted socket does not inherit O_NONBLOCK from its listener, so both flags
        // are set in the accepting call itself.
        sock = accept4(listener, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (sock < 0 && errno == EINTR);
    if (sock < 0) {
        lastError = errno;
        return -1;
    }
    if (peerAddress != nullptr) *peerAddress = addr.sin_family == AF_INET ? addr.sin_addr.s_addr : 0;
    return sock;
}

int64_t SendBytes(int32_t sock, const void* data, size_t count) {
    ssize_t n;
    do {
        // A non-blocking send may take only part of the data; the count returned tells the caller
        // where to go on.
        n = send(sock, data, count, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) lastError = errno;
    return n;
}

int64_t ReceiveBytes(int32_t sock, void* data, size_t count, bool peek) {
    ssize_t n;
    do {
        // With MSG_PEEK the bytes stay queued, so the next receive gets them again.
        n = recv(sock, data, count, peek ? MSG_PEEK : 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) lastError = errno;
    return n;
}

void CloseSocket(int32_t sock) {
    // A negative handle, the failure result of the creating calls, is passed over.
    if (sock >= 0) close(sock);
}

int32_t LastSocketError() { return lastError; }
void ClearSocketError() { lastError = 0; }
// POSIX lets the two codes differ, so both are tested.
bool IsWouldBlock(int32_t error) { return error == EAGAIN || error == EWOULDBLOCK; }
std::string SocketErrorText(int32_t error) { return strerror(error); }
