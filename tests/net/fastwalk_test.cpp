// Fast-walk keys: drawn from the system's random source, queued per
// connection, used once, moved with their slot, and demanded by the walk
// request when the setting asks for them.
#include <gtest/gtest.h>

#include <set>

#include "net/fastwalk.h"
#include "net/game_fixture.h"

namespace {

// The walk check is a global setting, so it is saved before a test and put back after it.
// Otherwise the test that turns it on would change the ones that follow.
class FastWalkTest : public GameNetTest {
protected:
    // With the server's own routes in place, a dispatched walk request reaches the real handler
    // and its key check.
    void SetUp() override {
        GameNetTest::SetUp();
        UseServerRoutes();
        savedCheck_ = srvParms.ANTIFASTWALKHACKTOOLS;
    }
    void TearDown() override {
        srvParms.ANTIFASTWALKHACKTOOLS = savedCheck_;
        GameNetTest::TearDown();
    }
    uint8_t savedCheck_ = 0;
};

TEST_F(FastWalkTest, KeysAreNeverZeroNorRepeated) {
    const int32_t a = Open(true);
    const int32_t b = Open(true);
    std::set<uint32_t> seen;
    std::vector<std::pair<int32_t, uint32_t>> kept;
    for (int i = 0; i < 1000; ++i) {
        const int32_t slot = i % 2 ? b : a;
        const uint32_t key = IssueFastWalkKey(slot);
        EXPECT_NE(key, 0u);
        EXPECT_TRUE(seen.insert(key).second) << "key " << key << " issued twice";
        // The slots take turns, so the last 2 * kFastWalkQueue keys are the newest kFastWalkQueue
        // of each slot, which are the ones that should still be queued.
        if (i >= 1000 - 2 * kFastWalkQueue) kept.push_back({slot, key});
    }
    // The queue holds the newest keys of each slot; the others have gone.
    EXPECT_EQ(FastWalkKeyCount(a), kFastWalkQueue);
    EXPECT_EQ(FastWalkKeyCount(b), kFastWalkQueue);
    for (const auto& [slot, key] : kept) {
        // The try from the wrong slot must not use the key up, as the next line still has to take
        // it from the right one.
        EXPECT_FALSE(TakeFastWalkKey(slot == a ? b : a, key)) << "a key belongs to its own connection";
        EXPECT_TRUE(TakeFastWalkKey(slot, key));
        EXPECT_FALSE(TakeFastWalkKey(slot, key)) << "a key is used once";
    }
    EXPECT_EQ(FastWalkKeyCount(a), 0);
}

TEST_F(FastWalkTest, TheOldestKeyGoesWhenTheQueueIsFull) {
    const int32_t slot = Open(true);
    const uint32_t first = IssueFastWalkKey(slot);
    const uint32_t second = IssueFastWalkKey(slot);
    // Starts at 2 because two keys are queued already; the loop fills the queue exactly and pushes
    // nothing out.
    for (int i = 2; i < kFastWalkQueue; ++i) IssueFastWalkKey(slot);
    EXPECT_EQ(FastWalkKeyCount(slot), kFastWalkQueue);
    // One more than fits: the count stays the same and `first` is dropped.
    const uint32_t newest = IssueFastWalkKey(slot);
    EXPECT_EQ(FastWalkKeyCount(slot), kFastWalkQueue);
    EXPECT_FALSE(TakeFastWalkKey(slot, first));
    // The newest is taken before `second`, so keys need not be used in the order of issue.
    EXPECT_TRUE(TakeFastWalkKey(slot, newest));
    EXPECT_TRUE(TakeFastWalkKey(slot, second));
    EXPECT_FALSE(TakeFastWalkKey(slot, 0)) << "0 is never a key";
    EXPECT_FALSE(TakeFastWalkKey(slot, 0x12345678));
    // Slot numbers out of range are refused without a key: issuing gives 0, which is never a valid
    // key, and taking gives false.
    EXPECT_EQ(IssueFastWalkKey(-1), 0u);
    EXPECT_EQ(IssueFastWalkKey(129), 0u);
    EXPECT_FALSE(TakeFastWalkKey(200, 1));
}

TEST_F(FastWalkTest, KeysFollowTheirSlotAndStartEmptyForANewConnection) {
    const int32_t s0 = Open(true);
    const int32_t s1 = Open(true);
    const int32_t s2 = Open(true);
    const uint32_t k0 = IssueFastWalkKey(s0);
    const uint32_t k1 = IssueFastWalkKey(s1);
    const uint32_t k2 = IssueFastWalkKey(s2);
    // A second key on this slot gives it a count of its own, so the check after the move can tell
    // 2 keys from 1.
    IssueFastWalkKey(s2);
    ConsoleCapture quiet;
    ASSERT_TRUE(Network->Disconnect(s0, true));
    // Slot 1 now holds what slot 2 held, slot 0 what slot 1 held.
    EXPECT_EQ(FastWalkKeyCount(0), 1);
    EXPECT_EQ(FastWalkKeyCount(1), 2);
    EXPECT_FALSE(TakeFastWalkKey(0, k0));
    EXPECT_TRUE(TakeFastWalkKey(0, k1));
    EXPECT_TRUE(TakeFastWalkKey(1, k2));
    // The vacated top slot is taken by a newcomer without keys.
    const int32_t fresh = Open(true);
    EXPECT_EQ(fresh, 2);
    EXPECT_EQ(FastWalkKeyCount(fresh), 0);
}

TEST_F(FastWalkTest, TheWalkRequestDemandsAnIssuedKey) {
    srvParms.ANTIFASTWALKHACKTOOLS = 1;
    struct cCase {
        const char* name;
        bool issue;
        bool useTwice;
        bool walks;
    };
    const cCase cases[] = {
        {"issued", true, false, true},
        {"used already", true, true, false},
        {"never issued", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cCharacter* ch = nullptr;
        const int32_t slot = Playing(100, 100, 2, &ch);
        uint32_t key = 0x0BADF00D;
        if (c.issue) key = IssueFastWalkKey(slot);
        // Taking the key here uses it up, so the request below brings a key that was once valid.
        if (c.useTwice) {
            ASSERT_TRUE(TakeFastWalkKey(slot, key));
        }
        const Bytes k = Be32(key);
        // Read after the player has joined: the accepted case leaves its player connected, so the
        // count differs from case to case.
        const int32_t before = now;
        ConsoleCapture quiet;
        // The request is the id, direction 4, sequence 0 and the four key bytes, high byte first.
        Dispatch(slot, {0x02, 0x04, 0x00, k[0], k[1], k[2], k[3]});
        if (c.walks) {
            EXPECT_EQ(now, before);
            EXPECT_EQ(ch->dir, 4);
            // The answer hands out the next key, which the next request may use.
            const auto sent = Sent(slot);
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[0].id, 0x22);
            ASSERT_EQ(sent[1].id, 0xBF);
            // The next key starts at byte 5 of the 0xBF packet. Taking it shows that it was queued
            // on this slot as well as sent.
            EXPECT_TRUE(TakeFastWalkKey(slot, sent[1].U32(5)));
        } else {
            EXPECT_EQ(now, before - 1) << "treated like a request without a key";
            EXPECT_EQ(ch->dir, 0);
        }
    }
}

}  // namespace
