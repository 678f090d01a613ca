#include "support/support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/console.h"
#include "core/log.h"
#include "core/random.h"

void TempDirTest::SetUp() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    char pattern[] = "/tmp/orvalde-test-XXXXXX";
    char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void TempDirTest::TearDown() {
    if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd_;
    if (!dir_.empty()) {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }
}

std::string TempDirTest::Path(const std::string& name) const { return dir_ + "/" + name; }

ConsoleCapture::ConsoleCapture() { old_ = console.SetOutput(&out_); }
ConsoleCapture::~ConsoleCapture() { console.SetOutput(old_); }

LogCapture::LogCapture() {
    ResetLogCounts();
    SetLogSink([this](char level, const std::string& line) { lines_.push_back({level, line}); });
}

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

ScopedSeed::ScopedSeed(uint32_t seed) { SeedRandom(seed); }

std::string ReadFileText(const std::string& path) {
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
    return stat(path.c_str(), &st) == 0;
}
