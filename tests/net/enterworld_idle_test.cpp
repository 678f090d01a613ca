// The inactivity deadline of a character that has just entered the world,
// by a new character or a stored one: silence counts from entering, so the
// idle scan leaves it alone for the whole time-out even before its client
// sends anything.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "net/login_fixture.h"
#include "server/mainloop.h"

namespace {

TEST_F(LoginTest, SilenceCountsFromEnteringTheWorld) {
    srvParms.INACTIVITYTIMEOUT = 300;
    StoredChar(1, "Stored");
    for (const bool create : {true, false}) {
        const char* how = create ? "created" : "played";
        SetClock(create ? 50000 : 900000);
        testclient::Client& c = NewClient();
        ASSERT_TRUE(AtCharList(c, "alice", "secret")) << how;
        if (create) {
            testclient::NewCharacter fresh;
            fresh.name = "Fresh";
            ASSERT_TRUE(c.CreateCharacter(fresh)) << how << ": " << c.Error();
        } else {
            ASSERT_TRUE(c.PlayCharacter(0)) << how << ": " << c.Error();
        }
        c.Drain(30);
        ASSERT_EQ(now, 1) << how;
        ASSERT_EQ(perm[0], 1) << how;
        const uint32_t entered = servertime;

        // Thirty seconds of silence, then the whole time-out to the millisecond.
        SetClock(entered + 30000);
        servertime = GetClock();
        EXPECT_FALSE(cMainLoop::DisconnectIdlePlayer()) << how;
        SetClock(entered + 300000);
        servertime = GetClock();
        EXPECT_FALSE(cMainLoop::DisconnectIdlePlayer()) << how;
        EXPECT_EQ(now, 1) << how;

        // One more and the silence is too long.
        SetClock(entered + 300001);
        servertime = GetClock();
        ConsoleCapture out;
        EXPECT_TRUE(cMainLoop::DisconnectIdlePlayer()) << how;
        EXPECT_EQ(now, 0) << how;
        clients_.clear();
        Turn();
    }
}

}  // namespace
