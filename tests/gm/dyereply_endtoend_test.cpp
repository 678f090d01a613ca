// A dye window over real loopback connections: the GM's client recolours
// the item it was opened for and another player sees the new hue; a reply
// for another object changes nothing.
#include "gm/commands.h"
#include "net/drawing.h"
#include "net/login_fixture.h"
#include "net/prompts.h"
#include "server/housekeeping.h"
#include "world/items.h"
#include "world/pointer.h"

using testclient::Packet;

namespace {

// Builds the client's dye reply: id 0x95, the serial in bytes 1 to 4 and the hue in bytes 7 and 8,
// both high byte first. Bytes 5 and 6 stay zero.
Bytes DyePacket(uint32_t serial, uint16_t hue) {
    Bytes b(9, 0);
    b[0] = 0x95;
    for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<uint8_t>(serial >> (24 - 8 * i));
    b[7] = static_cast<uint8_t>(hue >> 8);
    b[8] = static_cast<uint8_t>(hue);
    return b;
}

// The hue of a world-item packet 0x1A for the serial, or -1 (none or other).
int32_t HueIn(const Packet& p, uint32_t serial) {
    if (p.id != 0x1A || p.Size() < 13) return -1;
    // The top bit of the serial flags an amount field, which moves x from byte 9 to byte 11, so it
    // is masked off before comparing.
    const uint32_t raw = p.U32(3);
    if ((raw & 0x7FFFFFFFu) != serial) return -1;
    size_t at = 9 + ((raw & 0x80000000u) ? 2 : 0);
    const uint16_t x = p.U16(at);
    const uint16_t y = p.U16(at + 2);
    // Steps over x and y, a direction byte if the top bit of x is set, and z. With neither amount
    // nor direction the hue is at 9 + 4 + 1 = 14.
    at += 4 + ((x & 0x8000) ? 1 : 0) + 1;
    // A matching item drawn without a hue field counts as hue 0, which keeps -1 for packets that
    // do not match.
    if ((y & 0x8000) == 0 || !p.Has(at, 2)) return 0;
    return p.U16(at);
}

}  // namespace

class DyeEndToEndTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        commandManager = new cCommands();
        InstallDrawingHooks();
        InstallRefreshHook();
    }
    void TearDown() override {
        worldHooks.sendItemToAllClients = nullptr;
        delete commandManager;
        commandManager = nullptr;
        LoginTest::TearDown();
    }
    static int32_t SlotOf(int32_t serial) {
        const cCharacter* ch = FindCharBySerial(serial);
        // An unknown serial skips the loop and gives -1, as does a character that holds no slot.
        for (int32_t s = 0; ch != nullptr && s < now; ++s)
            if (currchar[static_cast<uint32_t>(s)] == ch->GetIndex()) return s;
        return -1;
    }
    // Later packets override earlier ones, so the result is the hue the client ends up showing; -1
    // means the item was not drawn.
    static int32_t SeenHue(testclient::Client& c, uint32_t serial) {
        int32_t hue = -1;
        for (const Packet& p : c.Drain(50)) {
            const int32_t h = HueIn(p, serial);
            if (h >= 0) hue = h;
        }
        return hue;
    }
};

TEST_F(DyeEndToEndTest, TheOfferedItemIsRecolouredForEveryoneAndNoOtherIs) {
    const int32_t gmSerial = StoredChar(0, "Warden", 1500, 1600)->serial;
    StoredChar(1, "Ann", 1502, 1600);
    cWorldItem* tub = itemManager->NewItem(true);
    tub->SetId(0x0FAB);
    tub->SetContSerial(-1);
    tub->MoveTo(1501, 1600, 0);
    tub->SetColor(5);
    // Same model and starting hue as the tub, so only the serial tells the two apart.
    cWorldItem* other = itemManager->NewItem(true);
    other->SetId(0x0FAB);
    other->SetContSerial(-1);
    other->MoveTo(1501, 1601, 0);
    other->SetColor(5);
    const int32_t tubSerial = tub->serial;
    const int32_t otherSerial = other->serial;

    testclient::Client& gm = NewClient();
    ASSERT_TRUE(AtCharList(gm, "admin", "adminpw"));
    ASSERT_TRUE(gm.PlayCharacter(0)) << gm.Error();
    testclient::Client& ann = NewClient();
    ASSERT_TRUE(AtCharList(ann, "alice", "secret"));
    ASSERT_TRUE(ann.PlayCharacter(0)) << ann.Error();
    gm.Drain(20);
    // Drops the draws from entering the world, which would show the tub in its old hue.
    ann.Drain(20);

    const int32_t slot = SlotOf(gmSerial);
    ASSERT_GE(slot, 0);
    SendDyeWindow(slot, tubSerial, 0x0FAB);
    Packet window;
    ASSERT_TRUE(gm.WaitFor(0x95, &window)) << gm.Error();

    ASSERT_TRUE(gm.Send(DyePacket(static_cast<uint32_t>(otherSerial), 0x0021)));
    gm.Drain(50);
    EXPECT_EQ(FindItemBySerial(otherSerial)->GetColor(), 5);

    // The window is still open for the tub: the mismatched reply did not use it up.
    ASSERT_TRUE(gm.Send(DyePacket(static_cast<uint32_t>(tubSerial), 0x0021)));
    // Waiting on Ann's client also gives the server time to handle the reply, so this comes before
    // the checks on the items.
    EXPECT_EQ(SeenHue(ann, static_cast<uint32_t>(tubSerial)), 0x0021);
    EXPECT_EQ(FindItemBySerial(tubSerial)->GetColor(), 0x0021);
    EXPECT_EQ(FindItemBySerial(otherSerial)->GetColor(), 5);
}
