#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Thin POSIX socket layer for the game port. Every socket the server keeps is
// non-blocking; sends never raise SIGPIPE. Handles are plain descriptors.

// A new TCP stream socket, or -1.
int32_t CreateStreamSocket();
// Closing resets the connection (linger 0) and the port can be bound again at once.
bool SetLingerResetAndReuse(int32_t sock);
// Binds to the listen address at the port; returns the call's result (0 success).
int32_t BindAnyAddress(int32_t sock, uint16_t port);
// The local address the game listener binds to: every local address unless
// one is set. The text form takes a dotted IPv4 address; false (nothing
// changed) for anything else.
void SetListenAddress(uint32_t networkOrder);
bool SetListenAddressText(const char* text);
uint32_t GetListenAddress();
// Binds to the given IPv4 address (network byte order) at the port.
int32_t BindAddress(int32_t sock, uint32_t networkOrder, uint16_t port);
// The port can be bound again at once after a restart.
bool SetAddressReuse(int32_t sock);
int32_t ListenSocket(int32_t sock, int32_t backlog);
bool SetNonBlocking(int32_t sock);
// Small answers leave at once instead of waiting for the peer's acknowledgement
// (the sender already gathers each pass's output into one send).
bool SetNoDelay(int32_t sock);
// The port a bound socket has (a listener bound to port 0 learns its own here).
uint16_t LocalPort(int32_t sock);

// Waits up to timeoutMs for one descriptor to become readable: 1 readable,
// 0 not, -1 error.
int32_t WaitReadable(int32_t sock, int32_t timeoutMs);

// Tests see what the server waits on: called before every poll of this
// layer with its descriptors and time-out. Null (the default) watches nothing.
using PollWatcher = void (*)(const int32_t* fds, int32_t count, int32_t timeoutMs);
void SetPollWatcher(PollWatcher watcher);

// True when the peer of a connected socket has closed its side (the end of
// the stream is waiting to be read, perhaps behind data).
bool PeerHasClosed(int32_t sock);

// Readiness of a set of descriptors, polled together. Only descriptors that
// are open may be passed; the sweep builds the set from live slots.
struct cPollSet {
    static constexpr int32_t kMaxEntries = 512;
    // Adds a descriptor once; false when it is negative or the set is full.
    bool Add(int32_t sock);
    // Polls every entry: the number readable, 0 on time-out, -1 on error.
    int32_t Wait(int32_t timeoutMs);
    bool IsReadable(int32_t sock) const;
    int32_t Count() const { return count_; }
    void Clear() { count_ = 0; }

private:
    int32_t fds_[kMaxEntries];
    int16_t events_[kMaxEntries];
    int32_t count_ = 0;
};

// Accepts one pending connection as a non-blocking socket; -1 when none or on
// error. The peer's IPv4 address is stored in network byte order.
int32_t AcceptNonBlocking(int32_t listener, uint32_t* peerAddress);

// Sends without SIGPIPE: bytes sent, or -1 with the error in LastSocketError.
int64_t SendBytes(int32_t sock, const void* data, size_t count);
// Receives (or only looks at, with peek): bytes read, 0 at end of stream, -1 on error.
int64_t ReceiveBytes(int32_t sock, void* data, size_t count, bool peek);
void CloseSocket(int32_t sock);

int32_t LastSocketError();
void ClearSocketError();
// True for "try again later" (no data waiting, no room to send).
bool IsWouldBlock(int32_t error);
std::string SocketErrorText(int32_t error);
