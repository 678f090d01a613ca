// An item sent anew to the clients concerned, read back from what each
// client around was sent.
#include <gtest/gtest.h>

#include "net/packets_fixture.h"
#include "server/housekeeping.h"

namespace {

class RefreshTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        InstallRefreshHook();
    }
};

TEST_F(RefreshTest, GroundItemReachesTheClientsNearIt) {
    const int32_t near = Player(100, 100);
    const int32_t edge = Player(118, 100);
    const int32_t far = Player(119, 100);
    cWorldItem* item = Ground(100, 100, 0x0F0E);
    SentAll({near, edge, far});
    item->Refresh();
    auto sent = SentAll({near, edge, far});
    ASSERT_EQ(Only(sent[0], 0x1A).size(), 1u);
    EXPECT_EQ(Only(sent[0], 0x1A)[0].U32(3) & 0x7FFFFFFF, static_cast<uint32_t>(item->serial));
    EXPECT_EQ(Only(sent[1], 0x1A).size(), 1u);
    EXPECT_TRUE(sent[2].empty()) << Ids(sent[2]);
}

TEST_F(RefreshTest, WornItemGoesToThoseWhoSeeTheWearer) {
    cCharacter* wearer = nullptr;
    const int32_t own = Player(100, 100, 2, &wearer);
    const int32_t near = Player(110, 100);
    const int32_t far = Player(130, 100);
    cWorldItem* hat = Wear(wearer, 0x1715, 6, 0x0021);
    SentAll({own, near, far});
    hat->Refresh();
    auto sent = SentAll({own, near, far});
    for (int i = 0; i < 2; ++i) {
        auto worn = Only(sent[i], 0x2E);
        ASSERT_EQ(worn.size(), 1u) << i;
        ExpectClientLength(worn[0]);
        EXPECT_EQ(worn[0].U32(1), static_cast<uint32_t>(hat->serial));
        EXPECT_EQ(worn[0].U8(8), 6);
        EXPECT_EQ(worn[0].U32(9), static_cast<uint32_t>(wearer->serial));
        EXPECT_EQ(worn[0].U16(13), 0x0021);
    }
    EXPECT_TRUE(Only(sent[2], 0x2E).empty());
}

TEST_F(RefreshTest, ContainedItemGoesToThoseWhoSeeItsContainer) {
    const int32_t near = Player(100, 100);
    const int32_t far = Player(300, 300);
    cWorldItem* chest = Ground(101, 100, 0x0E42);
    chest->type = 1;
    cWorldItem* inside = itemManager->NewItem(true);
    inside->SetId(0x0F0E);
    inside->pos = cCoord(40, 50, 0, 0);
    ASSERT_TRUE(inside->SetContSerial(chest->serial));
    SentAll({near, far});
    inside->Refresh();
    auto sent = SentAll({near, far});
    auto added = Only(sent[0], 0x25);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].U32(1), static_cast<uint32_t>(inside->serial));
    EXPECT_EQ(added[0].U32(14), static_cast<uint32_t>(chest->serial));
    EXPECT_TRUE(Only(sent[1], 0x25).empty());
}

// What a character carries in its pack is not shown to the players around:
// only to its own client (a creature's to its owner's) and to staff nearby.
TEST_F(RefreshTest, BelongingsGoOnlyToTheirHolderAndStaffNearby) {
    cCharacter* holder = nullptr;
    cCharacter* staffChar = nullptr;
    cCharacter* farStaffChar = nullptr;
    const int32_t own = Player(100, 100, 2, &holder);
    const int32_t third = Player(102, 100);
    const int32_t staff = Player(104, 100, 2, &staffChar);
    const int32_t farStaff = Player(140, 100, 2, &farStaffChar);
    for (cCharacter* s : {staffChar, farStaffChar}) s->priv = 0x01;
    cCharacter* mule = Npc(101, 101);
    mule->ownSerial = holder->serial;

    auto inside = [](const cWorldItem* container) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(0x0F0E);
        item->pos = cCoord(40, 50, 0, 0);
        EXPECT_TRUE(item->SetContSerial(container->serial));
        return item;
    };
    cWorldItem* pack = Wear(holder, 0x0E75, 21);
    cWorldItem* bank = Wear(holder, 0x09AB, 29);
    cWorldItem* pouch = inside(pack);
    cWorldItem* trade = Wear(holder, 0x1E5E, 0);  // a trade window, on no layer
    cWorldItem* mulePack = Wear(mule, 0x0E75, 21);
    struct Case {
        const char* what;
        const cWorldItem* container;
        bool own, third, staff;
    } cases[] = {
        {"in the pack", pack, true, false, true},
        {"in a pouch in the pack", pouch, true, false, true},
        {"in the bank box", bank, true, false, true},
        {"in a pack animal's pack", mulePack, true, false, true},
        {"in a trade window", trade, true, true, true},
    };
    const std::vector<int32_t> slots = {own, third, staff, farStaff};
    for (const Case& c : cases) {
        cWorldItem* item = inside(c.container);
        SentAll(slots);
        item->Refresh();
        auto sent = SentAll(slots);
        const bool expected[] = {c.own, c.third, c.staff, false};
        for (size_t i = 0; i < slots.size(); ++i) {
            auto added = Only(sent[i], 0x25);
            EXPECT_EQ(added.size(), expected[i] ? 1u : 0u) << c.what << ", client " << i;
            if (!added.empty()) {
                EXPECT_EQ(added[0].U32(1), static_cast<uint32_t>(item->serial)) << c.what;
            }
        }
    }
    // The pack itself is worn and seen as before.
    SentAll(slots);
    pack->Refresh();
    auto sent = SentAll(slots);
    EXPECT_EQ(Only(sent[1], 0x2E).size(), 1u);
}

TEST_F(RefreshTest, ItemInsideItselfIsPutOnTheGroundAndSentThere) {
    const int32_t near = Player(100, 100);
    // The state a broken record arrives in: inside itself, off the map grid.
    cWorldItem* item = itemManager->NewItem(true);
    item->SetId(0x0F0E);
    item->pos = cCoord(100, 101, 0, 0);
    item->SetContSerialRaw(item->serial);
    SentAll({near});
    item->Refresh();
    EXPECT_EQ(item->contSerial, -1);
    EXPECT_EQ(Count('E', "dangerous container value"), 1);
    auto sent = SentAll({near});
    EXPECT_EQ(Only(sent[0], 0x1A).size(), 1u);
}

TEST_F(RefreshTest, NothingForNull) { SendItemToAllClients(nullptr); }

}  // namespace
