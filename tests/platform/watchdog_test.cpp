// The watchdog link: the answer table, and the link itself over its socket
// in this process: queries answered to the asker, the stop query, the
// private modes, nothing made when it is not configured, and the block of
// another live server given back at the stop. The block is the machine's
// own: these tests leave it alone while another live process has it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/watchdog.h"
#include "support/support.h"
#include "support/watchdogclient.h"

namespace {

TEST(WatchdogAnswers, Table) {
    watchdogValues.startTime = 1234;
    watchdogValues.serverTime = 98765;
    watchdogValues.version = 0x02000001;
    watchdogValues.connections = 7;
    std::atomic<int32_t> running{1};
    struct Case {
        uint32_t query;
        uint32_t answered;
        uint32_t value;
    };
    // Unknown queries, up to the largest number, are answered with 666 and the value 0. Query 2 is
    // left out of the table because it clears the running flag, which each row expects to be still
    // 1; it is asked after the loop.
    const Case cases[] = {
        {0, 0, 1234}, {1, 1, 98765}, {3, 3, 0x02000001}, {4, 4, 7}, {5, 5, 4}, {6, 666, 0}, {7, 666, 0},
        {0xFFFFFFFFu, 666, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query);
        // Starts at a number no row expects, so an answer that was never written would show.
        uint32_t answered = 12345;
        EXPECT_EQ(WatchdogAnswer(k.query, answered, &running), k.value);
        EXPECT_EQ(answered, k.answered);
        EXPECT_EQ(running.load(), 1);
    }
    uint32_t answered = 0;
    EXPECT_EQ(WatchdogAnswer(2, answered, &running), 1u);
    EXPECT_EQ(answered, 2u);
    EXPECT_EQ(running.load(), 0) << "query 2 stops the server";
}

class WatchdogLinkTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // A nonzero result is the process id of the live owner. The skip keeps the test body from
        // running, but TearDown is still called, so StopWatchdogLink must also cope with a link
        // that was never started.
        if (const uint32_t owner = ForeignWatchdogOwner())
            GTEST_SKIP() << "the watchdog block belongs to the live process " << owner << "; it is left alone";
    }
    void TearDown() override {
        // The link goes first: its socket lies in the temporary directory that the base class then
        // cleans up.
        StopWatchdogLink();
        unsetenv(kWatchdogVariable);
        TempDirTest::TearDown();
    }
};

TEST_F(WatchdogLinkTest, AnswersTheAskerAndStopsOnQueryTwo) {
    const std::string path = Path("watch.sock");
    // The variable's value is the path of the socket; the link is configured through nothing else
    // here.
    setenv(kWatchdogVariable, path.c_str(), 1);
    std::atomic<int32_t> running{1};
    watchdogValues.serverTime = 4242;
    watchdogValues.connections = 3;
    ConsoleCapture quiet;
    ASSERT_TRUE(StartWatchdogLink(&running));
    ASSERT_TRUE(WatchdogLinkRunning());

    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner may read and write the socket; the mask strips the file type bits. The shared
    // block below is held to the same mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int block = shm_open(kWatchdogBlockName, O_RDONLY, 0);
    ASSERT_GE(block, 0);
    ASSERT_EQ(fstat(block, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 12);
    // The block is three 32-bit words, 12 bytes: the id of the query thread, the id of the thread
    // that started the link (this one), and the process id.
    uint32_t words[3] = {};
    EXPECT_EQ(pread(block, words, sizeof words, 0), static_cast<ssize_t>(sizeof words));
    close(block);
    EXPECT_EQ(words[1], static_cast<uint32_t>(gettid()));
    EXPECT_EQ(words[2], static_cast<uint32_t>(getpid()));
    EXPECT_NE(words[0], words[1]) << "the query thread is a thread of its own";

    WatchdogClient asker;
    ASSERT_TRUE(asker.Open(Path("asker.sock")));
    uint32_t answer[2] = {};
    // An answer is two words, the answered query and its value: query 1 brings back 1 and the
    // server time 4242 set above.
    ASSERT_TRUE(asker.Ask(path, 1, answer));
    EXPECT_EQ(answer[0], 1u);
    EXPECT_EQ(answer[1], 4242u);
    ASSERT_TRUE(asker.Ask(path, 7, answer));
    EXPECT_EQ(answer[0], 666u);
    EXPECT_EQ(answer[1], 0u);
    EXPECT_EQ(running.load(), 1);
    // Asked last, because it clears the running flag that the earlier queries must leave at 1. The
    // asker still gets its answer.
    ASSERT_TRUE(asker.Ask(path, 2, answer));
    EXPECT_EQ(answer[0], 2u);
    EXPECT_EQ(answer[1], 1u);
    EXPECT_EQ(running.load(), 0);

    // Stopped: the thread joined, the socket gone, the block ours no more.
    StopWatchdogLink();
    EXPECT_FALSE(WatchdogLinkRunning());
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(WatchdogLinkTest, UnsetMakesNothing) {
    unsetenv(kWatchdogVariable);
    std::atomic<int32_t> running{1};
    // Not being configured counts as success, so a caller has to ask WatchdogLinkRunning to learn
    // whether there is a link.
    EXPECT_TRUE(StartWatchdogLink(&running));
    EXPECT_FALSE(WatchdogLinkRunning());
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(WatchdogLinkTest, APathThatCannotBeBoundFails) {
    std::atomic<int32_t> running{1};
    struct Case {
        std::string path;
    };
    ASSERT_TRUE(WriteFileText(Path("plain.txt"), "not a socket"));
    // A missing directory, a regular file already at the path, and a path of 201 characters, which
    // is longer than the 108 bytes Linux has for a socket address.
    const Case cases[] = {{Path("no-such-dir/watch.sock")}, {Path("plain.txt")}, {"/" + std::string(200, 'x')}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        setenv(kWatchdogVariable, k.path.c_str(), 1);
        EXPECT_FALSE(StartWatchdogLink(&running));
        EXPECT_FALSE(WatchdogLinkRunning());
    }
    EXPECT_EQ(ReadFileText(Path("plain.txt")), "not a socket") << "a file that is not a socket is left alone";
}

// A child that waits until it is killed: a live process of this user.
pid_t LiveChild() {
    const pid_t pid = fork();
    // The child never returns into the test code; pause comes back after a handled signal, hence
    // the loop. The parent gets the child's id, or -1 when fork failed, which the caller checks.
    if (pid == 0)
        for (;;) pause();
    return pid;
}

// A process id that was used and is free again.
pid_t GoneChild() {
    const pid_t pid = fork();
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the test program.
    if (pid == 0) _exit(0);
    // Without the wait the child would stay as a zombie and its id would still be taken.
    if (pid > 0) waitpid(pid, nullptr, 0);
    return pid;
}

// Creates the block or reuses the existing one and fills all 12 bytes; false when any step fails.
// Closing the descriptor leaves the block in place, since shared memory stays until it is
// unlinked.
bool WriteWatchdogBlock(const uint32_t words[3]) {
    const int fd = shm_open(kWatchdogBlockName, O_CREAT | O_RDWR, 0600);
    if (fd < 0) return false;
    const bool ok = ftruncate(fd, 12) == 0 && pwrite(fd, words, 12, 0) == 12;
    close(fd);
    return ok;
}

TEST_F(WatchdogLinkTest, TheStopGivesTheBlockBackToTheLiveServerItOverwrote) {
    struct Case {
        const char* name;
        bool ownerLives;
    };
    const Case cases[] = {{"another server still running", true}, {"left by a server that is gone", false}};
    const std::string path = Path("watch.sock");
    setenv(kWatchdogVariable, path.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t owner = c.ownerLives ? LiveChild() : GoneChild();
        ASSERT_GT(owner, 0);
        // The first two words are mere marks to recognise later. The third is the owner's process
        // id, and whether that process lives is the one thing that differs between the two cases.
        const uint32_t theirs[3] = {111, 222, static_cast<uint32_t>(owner)};
        ASSERT_TRUE(WriteWatchdogBlock(theirs));
        std::atomic<int32_t> running{1};
        ConsoleCapture quiet;
        // Started after the block was written, because the link can only give back what it found
        // there.
        ASSERT_TRUE(StartWatchdogLink(&running));
        uint32_t words[3] = {};
        ASSERT_TRUE(ReadWatchdogBlock(words));
        EXPECT_EQ(words[2], static_cast<uint32_t>(getpid())) << "the block is overwritten while this link runs";
        StopWatchdogLink();
        const bool there = ReadWatchdogBlock(words);
        // For a live owner the block must be back with all three old words; for an owner that is
        // gone it must have been removed.
        EXPECT_EQ(there, c.ownerLives);
        if (there) {
            EXPECT_EQ(words[0], theirs[0]);
            EXPECT_EQ(words[1], theirs[1]);
            EXPECT_EQ(words[2], theirs[2]);
        }
        if (c.ownerLives) {
            // The child waits forever by itself, so it is killed, and then waited for so that no
            // zombie is left.
            kill(owner, SIGKILL);
            waitpid(owner, nullptr, 0);
        }
        // The block this test wrote goes with it.
        if (there && words[2] == static_cast<uint32_t>(owner)) shm_unlink(kWatchdogBlockName);
    }
}

}  // namespace
