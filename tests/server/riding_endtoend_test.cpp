// A player on a real loopback connection opens the door by the start, asks
// its name, rides the horse standing there and gets off again.
#include "net/itempackets.h"
#include "net/login_fixture.h"
#include "server/TmpEff.h"
#include "server/housekeeping.h"
#include "server/mounts.h"

namespace {

using testclient::Packet;

class RidingEndToEnd : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        InstallRefreshHook();
        InstallItemPacketHooks();
        tmpEffects.Clear();
        // The effect list is sized from the number of character slots, kEffectsPerCharSlot entries
        // for one slot, so charManager must already exist; LoginTest::SetUp therefore runs first.
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
    }
    void TearDown() override {
        tmpEffects.Clear();
        LoginTest::TearDown();
    }
    // Copies the packets with the given id in the order they arrived; the result is empty when
    // none came.
    static std::vector<Packet> OfId(const std::vector<Packet>& seen, uint8_t id) {
        std::vector<Packet> out;
        for (const Packet& p : seen)
            if (p.id == id) out.push_back(p);
        return out;
    }
};

TEST_F(RidingEndToEnd, DoorAndHorseByTheStart) {
    cCharacter* me = StoredChar(1, "Rider", 1500, 1600);
    cWorldItem* door = itemManager->NewItem(true);
    door->SetId(0x0675);
    door->type = 12;
    snprintf(door->name, sizeof door->name, "%s", "a metal door");
    door->pos = cCoord(1501, 1600, 0, 0);
    mapRegions->AddItem(door);
    cCharacter* horse = charManager->NewChar(true);
    horse->SetPosition(1499, 1600, 0);
    horse->npc = 1;
    horse->SetBody(0x00C8);
    snprintf(horse->name, sizeof horse->name, "%s", "Blaze");
    horse->SetOwnSerial(me->serial);
    mapRegions->AddChar(horse);

    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret") && c.PlayCharacter(0)) << c.Error();
    c.Drain(50);

    ASSERT_TRUE(c.Send(testclient::DoubleClickPacket(static_cast<uint32_t>(door->serial))));
    bool swung = false;
    const auto seen = c.Drain(100);
    for (const Packet& p : OfId(seen, 0x1A)) {
        const uint32_t serial = p.U32(3);
        // The top bit of the serial is a flag and no part of the number, so it is masked off
        // before the comparison.
        if ((serial & 0x7FFFFFFF) != static_cast<uint32_t>(door->serial)) continue;
        const size_t at = (serial & 0x80000000u) != 0 ? 11 : 9;  // an amount comes first when flagged
        // With the flag set, a two-byte amount stands at byte 9 and moves x to 11 and y to 13. The
        // masks strip flag bits from the top of both. The closed door, 0x0675 at 1501,1600, has to
        // come back as 0x0676 at 1500,1601: the next id, one tile west and one south. If several
        // packets name the door, the last one decides.
        swung = p.U16(7) == 0x0676 && (p.U16(at) & 0x7FFF) == 1500 && (p.U16(at + 2) & 0x3FFF) == 1601;
    }
    EXPECT_TRUE(swung);

    ASSERT_TRUE(c.Send(testclient::SingleClickPacket(static_cast<uint32_t>(door->serial))));
    std::vector<std::string> named;
    for (const Packet& p : OfId(c.Drain(100), 0x1C))
        if (p.U32(3) == static_cast<uint32_t>(door->serial)) named.push_back(p.Text(44));
    EXPECT_EQ(named, std::vector<std::string>{"a metal door"});

    // Clears the delay that the double click on the door may have left, so that the one on the
    // horse is not turned away for coming too soon.
    me->useDelay.Clear();
    ASSERT_TRUE(c.Send(testclient::DoubleClickPacket(static_cast<uint32_t>(horse->serial))));
    const auto ridden = c.Drain(100);
    const cWorldItem* mount = me->GetItemOnLayer(kRidingLayer);
    bool worn = false;
    // The rider wears an item that stands for the horse. Byte 8 of the packet is the layer, and 25
    // is the riding layer as the client sees it. The null test keeps the loop harmless when nobody
    // mounted; the assertion after it then ends the test.
    for (const Packet& p : OfId(ridden, 0x2E))
        worn = worn || (mount != nullptr && p.U32(1) == static_cast<uint32_t>(mount->serial) && p.U8(8) == 25);
    ASSERT_NE(mount, nullptr);
    EXPECT_TRUE(worn);
    EXPECT_EQ(horse->doppelganger, kRiddenMount);
    // Copied now because getting off takes the item away, and its pointer must not be read after
    // that.
    const uint32_t mountSerial = static_cast<uint32_t>(mount->serial);

    ASSERT_TRUE(c.Send(testclient::DoubleClickPacket(static_cast<uint32_t>(me->serial))));
    bool gone = false;
    for (const Packet& p : OfId(c.Drain(100), 0x1D)) gone = gone || p.U32(1) == mountSerial;
    EXPECT_TRUE(gone);
    EXPECT_EQ(me->GetItemOnLayer(kRidingLayer), nullptr);
    EXPECT_EQ(horse->doppelganger, 0);
    // The horse stood at x 1499 and the rider at 1500, so equal values show that it was put down
    // where the rider is and not left at its old place.
    EXPECT_EQ(horse->pos.x, me->pos.x);
}

}  // namespace
