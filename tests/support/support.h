#pragma once
// Seams shared by every test binary: a scratch working directory, captured
// console and log output, a settable clock and a seeded random source.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Each test runs in a fresh temporary directory, which becomes the working
// directory for the test's duration (log files land there too).
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const;
    std::string dir_;

private:
    std::string oldCwd_;
};

class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    std::string Text() const { return out_.str(); }
    void Clear() { out_.str(""); }

private:
    std::ostringstream out_;
    std::ostream* old_;
};

struct LoggedLine {
    char level;
    std::string text;
};

// Records every finished log line; also resets the per-run counts so the
// test sees a fresh run.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<LoggedLine>& Lines() const { return lines_; }
    int Count(char level) const;
    bool Contains(char level, const std::string& fragment) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<LoggedLine> lines_;
};

class ScopedClock {
public:
    explicit ScopedClock(uint32_t start);
    ~ScopedClock();
    void Set(uint32_t ms);
    void Advance(uint32_t ms);
};

class ScopedSeed {
public:
    explicit ScopedSeed(uint32_t seed);
};

// A TCP socket bound to the IPv4 address and port, not listening; with reuse
// it has SO_REUSEADDR. Without it, nobody can listen there while it is open.
// -1 when the bind fails.
int BindTcp(const char* address, uint16_t port, bool reuse);
// A socket listening on 127.0.0.1 at the port, with SO_REUSEADDR so a port
// this process holds for a server can be made busy; -1 when it fails.
int ListenOnLoopback(uint16_t port);

std::string ReadFileText(const std::string& path);
bool WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// A TCP client of 127.0.0.1 at the port, connected (connect() returns once
// the listener's queue holds it); -1 when it could not connect.
int DialLoopback(uint16_t port);
