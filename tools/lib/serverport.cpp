#include "serverport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

constexpr const char* kPortKey = "GAMESERVERPORT";
// Ports below this are left to the services and shards people set up by hand
// (2593 among them), and so is the band from 20000 that hand-run shards use.
constexpr uint32_t kLowestPort = 10000;
constexpr uint32_t kHandBandLow = 20000, kHandBandHigh = 32767;
// Enough for every server of a whole test binary run in one process; the
// oldest hold goes first beyond it.
constexpr size_t kMostHeld = 64;
constexpr int kTries = 200;

struct cWorldFollower {
    std::string dir;
    uint16_t* port;
};
std::vector<cWorldFollower> followers;
std::deque<int> heldPorts;

// The kernel's range for bind(0) and outgoing connections; the usual Linux
// default when the file cannot be read.
void EphemeralRange(uint32_t& low, uint32_t& high) {
    low = 32768;
    high = 60999;
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    uint32_t a = 0, b = 0;
    if (in >> a >> b && a <= b && b <= 65535) {
        low = a;
        high = b;
    }
}

// Every port worth trying, the preferred ones first when there are any.
std::vector<uint16_t> Candidates() {
    uint32_t low = 0, high = 0;
    EphemeralRange(low, high);
    std::vector<uint16_t> out;
    for (uint32_t p = kLowestPort; p <= 65535; ++p)
        if ((p < low || p > high) && (p < kHandBandLow || p > kHandBandHigh)) out.push_back(static_cast<uint16_t>(p));
    if (out.empty())
        for (uint32_t p = 1024; p <= 65535; ++p)
            if (p < low || p > high) out.push_back(static_cast<uint16_t>(p));
    return out;
}

// A socket bound to the port on every address, or -1 when anything holds
// the port (a listener, a connection, a hold of another process).
int Hold(uint16_t port) {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    // Bound without SO_REUSEADDR, so the check is strict; set afterwards, so
    // the server's own bind (with it) succeeds beside the hold.
    const int on = 1;
    if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

void Keep(int sock) {
    if (heldPorts.size() >= kMostHeld) {
        close(heldPorts.front());
        heldPorts.pop_front();
    }
    heldPorts.push_back(sock);
}

// The first word of the line, when it is the port key; the value's offset.
bool IsPortLine(const std::string& line) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, strlen(kPortKey), kPortKey) != 0) return false;
    const size_t after = at + strlen(kPortKey);
    return after == line.size() || line[after] == ' ' || line[after] == '\t' || line[after] == '=';
}

}  // namespace

uint16_t FreeLoopbackPort() {
    const std::vector<uint16_t> candidates = Candidates();
    if (!candidates.empty()) {
        std::mt19937 pick(std::random_device{}() ^ static_cast<uint32_t>(getpid()));
        std::uniform_int_distribution<size_t> any(0, candidates.size() - 1);
        for (int i = 0; i < kTries; ++i) {
            const uint16_t port = candidates[any(pick)];
            const int sock = Hold(port);
            if (sock < 0) continue;
            Keep(sock);
            return port;
        }
    }
    return 0;
}

uint16_t WorldPort(const std::string& dir) {
    std::ifstream in(dir + "/server.scp");
    std::string line;
    uint16_t port = 0;
    while (std::getline(in, line)) {
        if (!IsPortLine(line)) continue;
        uint32_t value = 0;
        for (size_t at = line.find_first_of("0123456789"); at < line.size() && isdigit(line[at]) && value <= 65535; ++at)
            value = value * 10 + static_cast<uint32_t>(line[at] - '0');
        port = value <= 65535 ? static_cast<uint16_t>(value) : 0;
    }
    return port;
}

bool MoveWorldPort(const std::string& dir, uint16_t port) {
    const std::string path = dir + "/server.scp";
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream text;
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        if (IsPortLine(line)) {
            line = std::string(kPortKey) + " " + std::to_string(port);
            found = true;
        }
        text << line << "\n";
    }
    in.close();
    if (!found) return false;
    std::ofstream out(path, std::ios::trunc);
    out << text.str();
    if (!out) return false;
    for (const cWorldFollower& f : followers)
        if (f.dir == dir) *f.port = port;
    return true;
}

void FollowWorldPort(const std::string& dir, uint16_t* port) {
    for (auto it = followers.begin(); it != followers.end(); ++it) {
        if (it->dir != dir) continue;
        if (port == nullptr) followers.erase(it);
        else it->port = port;
        return;
    }
    if (port != nullptr) followers.push_back({dir, port});
}
