// A player at a real loopback connection double-clicks his key and answers
// its cursor on chests near and far.
#include "gm/housetargets.h"
#include "gm/targeting.h"
#include "interact/dbl_single_click.h"
#include "net/login_fixture.h"

namespace {

using testclient::Packet;

// Drives a key from the double-click to the chest over a live connection, then checks the chest's
// type on the server side. Setup clears the target callbacks and then installs the handlers; the
// reverse order would wipe them before the cursor reply arrives. The key and both chests share the
// more value 0x1234, so the two uses differ in distance and not in fit.
class KeyEndToEndTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        useEntries.Reset();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallHouseTargets();
    }
    void TearDown() override {
        ResetTargetCallbacks();
        LoginTest::TearDown();
    }

    static cWorldItem* ChestAt(int x, int y) {
        cWorldItem* chest = itemManager->NewItem(true);
        chest->SetId(0x0E42);
        chest->type = 1;
        chest->SetMore(0x1234);
        chest->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0);
        mapRegions->AddItem(chest);
        return chest;
    }

    // Double-clicks the key, answers its cursor on the chest and waits for
    // the answer to be handled.
    static void UseKeyOn(testclient::Client& c, const cWorldItem* key, const cWorldItem* chest) {
        // A failed ASSERT in here returns from this helper alone, so the caller still goes on to
        // its own type check.
        ASSERT_TRUE(c.Send(testclient::DoubleClickPacket(static_cast<uint32_t>(key->serial))));
        Packet cursor;
        ASSERT_TRUE(c.WaitFor(0x6C, &cursor)) << c.Error();
        EXPECT_EQ(cursor.U32(2), 11u);
        ASSERT_TRUE(c.Send(testclient::TargetReplyPacket(cursor.U32(2), static_cast<uint32_t>(chest->serial),
                                                         chest->pos.x, chest->pos.y, 0)));
        c.Drain(150);
    }
};

TEST_F(KeyEndToEndTest, TheChestBesideLocksOneFiveTilesAwayStaysOpen) {
    cCharacter* player = StoredChar(1, "Keeper", 1500, 1600);
    cWorldItem* pack = itemManager->NewItem(true);
    pack->SetId(0x0E75);
    pack->type = 1;
    pack->layer = 21;
    ASSERT_TRUE(pack->SetContSerial(player->serial));
    cWorldItem* key = itemManager->NewItem(true);
    key->SetId(0x100F);
    key->type = 7;
    key->SetMore(0x1234);
    ASSERT_TRUE(key->SetContSerial(pack->serial));
    cWorldItem* beside = ChestAt(1501, 1600);
    cWorldItem* away = ChestAt(1505, 1600);

    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret")) << c.Error();
    ASSERT_TRUE(c.PlayCharacter(0)) << c.Error();
    c.Drain(50);

    // The chest at x 1501 is one tile from the player at 1500; its type goes from 1 to 8.
    UseKeyOn(c, key, beside);
    EXPECT_EQ(beside->type, 8);
    servertime += 2000;  // past the use delay
    player->useDelay.Clear();
    UseKeyOn(c, key, away);
    // Type 1 is also what an ignored reply would leave, so this result counts because the nearer
    // chest has just locked by the same path.
    EXPECT_EQ(away->type, 1);
}

}  // namespace
