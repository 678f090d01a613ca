// Stop signals, the console title and the system name.
#include <signal.h>
#include <sys/utsname.h>

#include "platform/consoletitle.h"
#include "platform/osname.h"
#include "platform/signals.h"
#include "support/support.h"

namespace {

class StopSignalTest : public ::testing::Test {
protected:
    // Signal actions belong to the whole process, so they are put back before another test runs.
    void TearDown() override { RestoreDefaultSignals(); }
};

TEST_F(StopSignalTest, EachStopSignalOnlyClearsTheFlag) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        std::atomic<int32_t> flag{1};
        ASSERT_TRUE(InstallStopSignals(&flag));
        // In the calling thread raise returns only after the handler has run, so the flag can be
        // read at once without waiting.
        ASSERT_EQ(raise(signal), 0);
        EXPECT_EQ(flag.load(), 0);
        // A second signal while stopping changes nothing more.
        ASSERT_EQ(raise(signal), 0);
        EXPECT_EQ(flag.load(), 0);
    }
}

TEST_F(StopSignalTest, BrokenPipeAndFileSizeLimitAreIgnored) {
    for (int signal : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(signal);
        std::atomic<int32_t> flag{1};
        ASSERT_TRUE(InstallStopSignals(&flag));
        ASSERT_EQ(raise(signal), 0);  // would end the process with the default action
        // Still 1: an ignored signal must not be mistaken for a request to stop.
        EXPECT_EQ(flag.load(), 1);
        struct sigaction now{};
        // With a null new action the call only reads the current one.
        ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
}

TEST(ConsoleTitle, SequenceCarriesTheTitleWithoutControlCharacters) {
    struct Case {
        std::string title;
        std::string sequence;
    };
    // The title stands between the opening sequence and a closing BEL (\007). Each control
    // character in it becomes one space, so the BEL in "bad\007title" cannot end the sequence
    // early and the escape cannot start another one.
    const Case cases[] = {
        {"Orvalde Release 2.0", "\033]0;Orvalde Release 2.0\007"},
        {"bad\007title\033]0;x\n", "\033]0;bad title ]0;x \007"},
        {"", "\033]0;\007"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConsoleTitleSequence(c.title), c.sequence);
}

TEST(OperatingSystemName, NamesTheSystemReleaseAndMachine) {
    struct utsname names{};
    // The expected text is built from the running system's own answer, so the test holds on any
    // machine.
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(OperatingSystemName(),
              std::string(names.sysname) + " " + names.release + " " + names.machine);
}

}  // namespace
