// Client iterators over the per-connection arrays and a small world.
#include <gtest/gtest.h>

#include "core/globalstate.h"
#include "net/client.h"
#include "world/world_fixture.h"

namespace {

// Fills the global per-connection arrays from slot 0 upwards without gaps, with `now` as both the
// next free slot and the connection count. The arrays and `now` outlive a test, so the count is
// zeroed before and after each one.
class ClientIteratorTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        now = 0;
    }
    void TearDown() override {
        // Clearing `perm` is enough to retire the characters: the walks pass over a slot whose
        // `perm` is 0, whatever index is left in `currchar`.
        for (uint32_t s = 0; s < kSlotCount; ++s) perm[s] = 0;
        now = 0;
        WorldTest::TearDown();
    }
    // A connection in slot `now` playing a new character at x, y.
    cCharacter* Playing(int x, int y, bool inWorld = true) {
        cCharacter* ch = CharAt(x, y);
        // The array holds an index, not a pointer, so a test can plant an index that no character
        // has.
        currchar[now] = ch->GetIndex();
        perm[now] = inWorld ? 1 : 0;
        ++now;
        return ch;
    }
};

TEST_F(ClientIteratorTest, AllClientsSkipsLoginSlotsAndEndsAtTheCount) {
    cAllClients none;
    // With `now` at 0 the walk must end before it looks at slot 0.
    EXPECT_EQ(none.First(), nullptr);

    cCharacter* a = Playing(100, 100);
    Playing(100, 100, false);
    cCharacter* c = Playing(3000, 3000);
    std::vector<std::pair<cCharacter*, int32_t>> seen;
    cAllClients all;
    for (cCharacter* ch = all.First(); ch != nullptr; ch = all.Next()) seen.emplace_back(ch, all.GetSlot());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(a, 0));
    // Slot 1 has a character but `perm` 0, so the walk goes from slot 0 to slot 2 and reports the
    // real slot, not a running number.
    EXPECT_EQ(seen[1], std::make_pair(c, 2));
}

TEST_F(ClientIteratorTest, InRangeIncludesOwnConnectionAndStopsAtEighteen) {
    cCharacter* centre = Playing(1000, 1000);
    Playing(1018, 1000);
    Playing(1019, 1000);
    // 1000 - 982 = 18, within reach like slot 1, so the plane alone keeps slot 3 out; slot 2, at
    // 19, fails on distance.
    cCharacter* other = Playing(1000, 982);
    other->pos.plane = 1;  // another plane is never in range
    std::vector<int32_t> slots;
    cClientsInRange near(*centre);
    for (cCharacter* ch = near.First(); ch != nullptr; ch = near.Next()) slots.push_back(near.GetSlot());
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 1}));
}

// Slot 129 lies outside the per-connection arrays (it would read slot 0's entries).
TEST_F(ClientIteratorTest, WrapperAcceptsSlotsUpTo128) {
    LogCapture log;
    EXPECT_TRUE(cClient(0).IsBound());
    EXPECT_TRUE(cClient(128).IsBound());
    EXPECT_FALSE(cClient(129).IsBound());
    EXPECT_FALSE(cClient(130).IsBound());
    EXPECT_FALSE(cClient(-1).IsBound());
    EXPECT_TRUE(log.Contains('C', "Bad socket # <129>"));
    EXPECT_TRUE(log.Contains('C', "Bad socket # <130>"));
    EXPECT_TRUE(log.Contains('C', "Bad socket # <-1>"));
    // An unbound wrapper answers "no connection" and touches no array.
    cClient bad(129);
    EXPECT_EQ(bad.CurrcharIndex(), -1);
    EXPECT_EQ(bad.CurrChar(), nullptr);
    EXPECT_FALSE(bad.IsDragging());
    bad.SetDragging();
    // A write through slot 129 would have landed here.
    EXPECT_EQ(DRAGGED[0], 0);
    EXPECT_EQ(log.Count('E'), 0) << "no array was indexed out of range";
}

TEST_F(ClientIteratorTest, GmRightsFollowAccountPrivilegeAndRegion) {
    cCharacter* ch = CharAt(10, 10);
    // A non-zero account, because account 0 has the rights even with `priv` 0, as the last check
    // shows.
    ch->account = 5;
    ch->priv = 0;
    EXPECT_FALSE(ch->HasGMRights());
    ch->priv = 0x01;
    // Region 0 sets no limit; any other value must equal the character's own region.
    ch->gmRegion = 0;
    EXPECT_TRUE(ch->HasGMRights());
    ch->gmRegion = 7;
    ch->region = 3;
    EXPECT_FALSE(ch->HasGMRights());
    ch->region = 7;
    EXPECT_TRUE(ch->HasGMRights());
    ch->priv = 0;
    ch->account = 0;
    EXPECT_TRUE(ch->HasGMRights());
}

}  // namespace

namespace {

class ClientSkipTest : public ClientIteratorTest {};

// A slot marked playing whose character is gone is passed over, not the end of the walk.
TEST_F(ClientSkipTest, PlayingSlotWithoutCharacterIsReportedAndSkipped) {
    cCharacter* a = Playing(100, 100);
    Playing(100, 100);
    // `perm[1]` stays 1, so only the lookup of the character can fail.
    currchar[1] = 987654;
    cCharacter* c = Playing(101, 100);
    LogCapture log;
    std::vector<std::pair<cCharacter*, int32_t>> seen;
    cAllClients all;
    for (cCharacter* ch = all.First(); ch != nullptr; ch = all.Next()) seen.emplace_back(ch, all.GetSlot());
    EXPECT_EQ(seen, (std::vector<std::pair<cCharacter*, int32_t>>{{a, 0}, {c, 2}}));
    EXPECT_TRUE(log.Contains('C', "invalid char index <987654>"));
    std::vector<int32_t> slots;
    cClientsInRange near(*a);
    for (cCharacter* ch = near.First(); ch != nullptr; ch = near.Next()) slots.push_back(near.GetSlot());
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 2}));
}

}  // namespace
