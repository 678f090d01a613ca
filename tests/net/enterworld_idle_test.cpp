// The inactivity deadline of a character that has just entered the world,
// by a new character or a stored one: silence counts from entering, so the
// idle scan leaves it alone for the whole time-out even before its client
// sends anything.
#include <gtest/gtest.h>

#include <climits>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "net/dispatch.h"
#include "net/login_fixture.h"
#include "server/mainloop.h"
#include "world/chars.h"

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

// A time-out setting of any size gives a deadline the idle scan can read:
// none below now, none beyond the clock's half window.
TEST(RestartInactivityTest, TheDeadlineHoldsWhateverTheSetting) {
    const cSrvParms saved = srvParms;
    const uint32_t savedTime = servertime;
    cCharacter ch{};
    servertime = 0xFFFF0000u;  // near the wrap
    struct Case {
        int32_t seconds;
        uint32_t ahead;
    };
    for (const Case& k : {Case{300, 300000u}, Case{0, 0u}, Case{-5, 0u}, Case{INT32_MIN, 0u},
                          Case{3000000, 0x7FFFFFFFu}, Case{INT32_MAX, 0x7FFFFFFFu}}) {
        srvParms.INACTIVITYTIMEOUT = k.seconds;
        RestartInactivity(&ch);
        EXPECT_EQ(static_cast<uint32_t>(ch.inactivityTime) - servertime, k.ahead) << k.seconds;
    }
    servertime = savedTime;
    srvParms = saved;
}
