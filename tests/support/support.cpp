/*
 * Implements the scratch directories, output captures, clock and seed scopes, and small socket and
 * file helpers. Scratch directories are recorded in one process-wide list from MakeScratchDir
 * until RemoveScratchDir, and an exit handler removes those still listed. The whole run gets one
 * such directory and each TempDirTest another inside that working state, so tear-down must go back
 * to the earlier directory before it removes its own.
 */
#include "support/support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/console.h"
#include "core/log.h"
#include "core/random.h"

namespace {

// Scratch directories this process made and has not removed yet. A death test
// child that re-runs the binary ends with exit() inside its test, past every
// tear-down; it removes its own directories on the way out. A forked child
// shares its parent's directories and leaves them alone.
struct cScratchDirs {
    // The process that `live` belongs to; 0 until the first directory is made, which matches no
    // test process.
    pid_t owner = 0;
    std::vector<std::string> live;
};

cScratchDirs& ScratchDirs() {
    static cScratchDirs dirs;
    return dirs;
}

bool RemoveTree(const std::string& dir) {
    // The quotes keep the path one shell word as long as it holds no single quote.
    std::string cmd = "rm -rf '" + dir + "'";
    return system(cmd.c_str()) == 0;
}

void RemoveLeftoverScratchDirs() {
    cScratchDirs& dirs = ScratchDirs();
    // A forked child inherits this handler and the list, but its process id differs, so it leaves
    // the parent's directories in place.
    if (dirs.owner != getpid()) return;
    // The working directory may be one of those about to go.
    if (chdir("/") != 0) return;
    for (const std::string& dir : dirs.live) RemoveTree(dir);
    dirs.live.clear();
}

// A fresh directory under /tmp, or "" when none can be made.
std::string MakeScratchDir(const char* prefix) {
    // mkdtemp replaces the six X characters in place, so `pattern` then holds the real name.
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    // The list is constructed before the handler is registered, so at exit the handler runs before
    // the list is destroyed.
    cScratchDirs& dirs = ScratchDirs();
    // True for the first directory of a process, also in a forked child: it drops the entries
    // copied from the parent and registers its own clean-up. The inherited handler may then run as
    // well and finds the list empty.
    if (dirs.owner != getpid()) {
        dirs.owner = getpid();
        dirs.live.clear();
        atexit(RemoveLeftoverScratchDirs);
    }
    dirs.live.push_back(pattern);
    return pattern;
}

bool RemoveScratchDir(const std::string& dir) {
    std::vector<std::string>& live = ScratchDirs().live;
    // Taken off the list first, so the exit handler does not try again even if the removal fails.
    live.erase(std::remove(live.begin(), live.end(), dir), live.end());
    return RemoveTree(dir);
}

// A safety net for tests outside TempDirTest: the whole run works in a
// scratch directory of its own, so nothing they write (log files included)
// lands in the build tree.
class ScratchRunDirectory : public ::testing::Environment {
public:
    void SetUp() override {
        char cwd[4096];
        // Left empty when getcwd fails; TearDown then skips the way back.
        if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
        dir_ = MakeScratchDir("orvalde-run");
        if (dir_.empty() || chdir(dir_.c_str()) != 0) ADD_FAILURE() << "cannot make a scratch directory for the run";
    }
    void TearDown() override {
        if (dir_.empty()) return;
        if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd_;
        if (!RemoveScratchDir(dir_)) ADD_FAILURE() << "cannot remove " << dir_;
    }

private:
    std::string oldCwd_;
    std::string dir_;
};

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object and deletes it.
[[maybe_unused]] ::testing::Environment* const scratchRun =
    ::testing::AddGlobalTestEnvironment(new ScratchRunDirectory);

}  // namespace

void TempDirTest::SetUp() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    dir_ = MakeScratchDir("orvalde-test");
    // A fatal failure here skips the test body, but googletest still calls TearDown, which
    // therefore checks for an empty `dir_`.
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void TempDirTest::TearDown() {
    if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd_;
    if (!dir_.empty() && !RemoveScratchDir(dir_)) ADD_FAILURE() << "cannot remove " << dir_;
}

std::string TempDirTest::Path(const std::string& name) const { return dir_ + "/" + name; }

ConsoleCapture::ConsoleCapture() { old_ = console.SetOutput(&out_); }
// Puts back the output that was current at construction, so nested captures must end in reverse
// order.
ConsoleCapture::~ConsoleCapture() { console.SetOutput(old_); }

LogCapture::LogCapture() {
    ResetLogCounts();
    // The sink keeps a pointer to this object, which must stay where it is until the destructor
    // unhooks it.
    SetLogSink([this](char level, const std::string& line) { lines_.push_back({level, line}); });
}

// Leaves no sink at all instead of an earlier one, so two captures must not overlap.
LogCapture::~LogCapture() { SetLogSink(nullptr); }

int LogCapture::Count(char level) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.level == level) ++n;
    return n;
}

bool LogCapture::Contains(char level, const std::string& fragment) const {
    for (const auto& l : lines_)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

ScopedClock::ScopedClock(uint32_t start) { SetClock(start); }
ScopedClock::~ScopedClock() { ReleaseClock(); }
void ScopedClock::Set(uint32_t ms) { SetClock(ms); }
void ScopedClock::Advance(uint32_t ms) { AdvanceClock(ms); }

// Nothing is undone at the end of the scope: the seeded sequence goes on until the next seeding.
ScopedSeed::ScopedSeed(uint32_t seed) { SeedRandom(seed); }

int BindTcp(const char* address, uint16_t port, bool reuse) {
    // Close-on-exec keeps a started server from inheriting the socket and holding the port.
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The option has to be set before bind to count for it; each failing step ends in the same
    // close.
    if (inet_pton(AF_INET, address, &addr.sin_addr) != 1 ||
        (reuse && setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) ||
        bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

int ListenOnLoopback(uint16_t port) {
    const int sock = BindTcp("127.0.0.1", port, true);
    if (sock >= 0 && listen(sock, 4) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

std::string ReadFileText(const std::string& path) {
    // A file that cannot be opened reads as "", the same as an empty one; FileExists tells them
    // apart.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
    struct stat st{};
    // A directory counts as existing too.
    return stat(path.c_str(), &st) == 0;
}

int DialLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        // Closed on failure, so a test can dial repeatedly until a server is up without using up
        // descriptors.
        close(fd);
        return -1;
    }
    return fd;
}
