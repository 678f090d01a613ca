// A player cuts a fish with his dagger over a real loopback connection: the
// double-click asks for a target, the client's 0x6C answers it, and the
// steaks arrive in his backpack.
#include "gm/itemtargets.h"
#include "gm/targeting.h"
#include "interact/dbl_single_click.h"
#include "net/login_fixture.h"
#include "server/housekeeping.h"
#include "world/worldhooks.h"
#include "world/pointer.h"

namespace {

using testclient::Packet;

class ItemTargetEndToEnd : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        useEntries.Reset();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallRefreshHook();  // as the server starts: new items are shown
    }
    void TearDown() override {
        worldHooks.sendItemToAllClients = nullptr;
        ResetTargetCallbacks();
        LoginTest::TearDown();
    }

    static cWorldItem* Into(int32_t container, uint16_t id) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->pos = cCoord(60, 60, 0, 0);
        EXPECT_TRUE(item->SetContSerial(container));
        return item;
    }
};

TEST_F(ItemTargetEndToEnd, ADaggerCutsAFishInThePackIntoSteaks) {
    cCharacter* cook = StoredChar(1, "Cook");
    cWorldItem* pack = Into(cook->serial, 0x0E75);
    pack->layer = 21;
    pack->type = 1;
    cWorldItem* dagger = Into(pack->serial, 0x0F52);
    cWorldItem* fish = Into(pack->serial, 0x09CC);
    fish->amount = 2;
    // Entering the world makes items and may move the tables: kept by serial.
    const uint32_t packSerial = static_cast<uint32_t>(pack->serial);
    const uint32_t daggerSerial = static_cast<uint32_t>(dagger->serial);
    const int32_t fishSerial = fish->serial;

    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret"));
    ASSERT_TRUE(c.PlayCharacter(0)) << c.Error();
    c.Drain(50);

    ASSERT_TRUE(c.Send(testclient::DoubleClickPacket(daggerSerial)));
    Packet cursor;
    ASSERT_TRUE(c.WaitFor(0x6C, &cursor)) << c.Error();
    EXPECT_EQ(cursor.U32(2), 86u);

    ASSERT_TRUE(c.Send(testclient::TargetReplyPacket(86, static_cast<uint32_t>(fishSerial), 60, 60, 0, 0x09CC)));
    Packet steaks;
    bool found = false;
    while (!found && c.WaitFor(0x25, &steaks)) found = steaks.U16(5) == 0x097A;
    ASSERT_TRUE(found) << c.Error();
    EXPECT_EQ(steaks.U16(8), 8);
    EXPECT_EQ(steaks.U32(14), packSerial);
    Turn();
    EXPECT_EQ(FindItemBySerial(fishSerial), nullptr);
}

}  // namespace
