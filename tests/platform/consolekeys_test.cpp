// Keys split out of what the terminal delivers: one per call, terminal
// sequences dropped whole, a lone escape byte kept as the Esc key.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/consolekeys.h"

#include <unistd.h>

namespace {

std::deque<std::string> chunks;
std::vector<int> waits;

size_t FromQueue(uint8_t* out, size_t size, int waitMs) {
    waits.push_back(waitMs);
    if (chunks.empty()) return 0;
    std::string chunk = chunks.front();
    chunks.pop_front();
    const size_t n = std::min(size, chunk.size());
    chunk.copy(reinterpret_cast<char*>(out), n);
    return n;
}

TEST(ConsoleKeys, SequencesAreDroppedAndALoneEscapeIsTheKey) {
    struct Case {
        const char* what;
        std::vector<std::string> arriving;
        std::vector<int32_t> keys;  // what successive calls answer, kNoKey included
    } cases[] = {
        {"nothing", {}, {-1}},
        {"two letters together", {"ab"}, {'a', 'b', -1}},
        {"a lone escape", {"\x1b"}, {0x1B, -1}},
        {"arrow key", {"\x1b[A"}, {-1, -1}},
        {"arrow key in two reads", {"\x1b", "[A"}, {-1, -1}},
        {"function key F1", {"\x1bOP"}, {-1, -1}},
        {"function key F5", {"\x1b[15~"}, {-1, -1}},
        {"alt and a key", {"\x1bq"}, {-1, -1}},
        {"arrow then a letter", {"\x1b[Bq"}, {-1, 'q', -1}},
        {"letter then arrow", {"s\x1b[C"}, {'s', -1, -1}},
        {"letter then lone escape", {"s\x1b"}, {'s', 0x1B, -1}},
    };
    for (const Case& c : cases) {
        chunks.assign(c.arriving.begin(), c.arriving.end());
        cConsoleKeys keys(FromQueue);
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.keys.size(); ++i) got.push_back(keys.Next());
        EXPECT_EQ(got, c.keys) << c.what;
    }
}

TEST(ConsoleKeys, OnlyTheEscapeByteWaitsForTheRest) {
    chunks = {"a"};
    waits.clear();
    cConsoleKeys keys(FromQueue);
    EXPECT_EQ(keys.Next(), 'a');
    EXPECT_EQ(waits, std::vector<int>{0});
    chunks = {"\x1b"};
    waits.clear();
    EXPECT_EQ(keys.Next(), 0x1B);
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], 0);
    EXPECT_GT(waits[1], 0);
}

TEST(ConsoleKeys, NoTerminalNoKeys) {
    // The test runner's stdin is not a terminal here, or the reader is
    // asked without waiting: either way it never blocks.
    uint8_t buffer[8];
    if (!isatty(0)) {
        EXPECT_EQ(ReadTerminalBytes(buffer, sizeof buffer, 0), 0u);
    }
    RestoreTerminal();
}

}  // namespace
