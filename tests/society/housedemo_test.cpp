// The demo shard's houses: a deed as the provisioner sells it builds a
// house with its locked door, its working sign and its keys, from the
// shipped scripts.
#include "demoset.h"
#include "houses_fixture.h"

namespace {

using namespace housetest;

// Reads from the source tree rather than the test's own folder, so the tests see the very scripts
// that ship and fail when an edit there breaks them.
std::string Shipped(const char* name) { return ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + name); }

class DemoHouseTest : public HouseFixture {
protected:
    void SetUp() override {
        HouseFixture::SetUp();
        // Replaces the fixture's small scripts with the shipped ones. Items and houses go
        // together, as the deed comes from the one and the building from the other.
        WriteScript(SLOT_ITEMS, "items.scp", Shipped("items.scp"));
        HouseScript(Shipped("house.scp"));
    }
};

TEST_F(DemoHouseTest, ABoughtDeedBuildsAHouseWithDoorSignAndKeys) {
    // 5200 is the number of the script entry; the artwork of the deed it makes is 0x14F0.
    cWorldItem* deed = itemManager->SpawnItemInPack(slot_, 5200, false);
    ASSERT_NE(deed, nullptr);
    ASSERT_EQ(deed->GetId(), 0x14F0);
    // Reading empties the queue, so that the cursor counted below can only come from the
    // double-click.
    Sent(slot_);
    Bytes click{0x06, 0, 0, 0, 0};
    const uint32_t serial = static_cast<uint32_t>(deed->serial);
    // The packet carries the serial with its highest byte first: 0x40000010 becomes 40, 00, 00, 10
    // after the 0x06.
    for (int i = 0; i < 4; ++i) click[1 + i] = static_cast<uint8_t>(serial >> (24 - 8 * i));
    Dispatch(slot_, click);
    ASSERT_EQ(OfId(Sent(slot_), 0x99).size(), 1u) << "the double-click sends the placement cursor";
    Dispatch(slot_, Reply(kPlacementTarget, 110, 110));

    cWorldItem* house = At(110, 110, kHouseId);
    ASSERT_NE(house, nullptr);
    EXPECT_STREQ(house->name, "small stone house");
    EXPECT_EQ(house->morex, 5200) << "the deed it turns back into";
    EXPECT_TRUE(deed->deleted);
    // The door stands three tiles south of the house's centre and the sign one tile north of the
    // door.
    const cWorldItem* door = At(110, 113, kDoorId);
    ASSERT_NE(door, nullptr) << "the door fills the gap in the south wall";
    EXPECT_EQ(door->type, 13) << "locked";
    EXPECT_EQ(door->GetMore(), static_cast<uint32_t>(house->serial)) << "to the house's keys";
    const cWorldItem* sign = At(110, 112, kSignId);
    ASSERT_NE(sign, nullptr) << "the sign stands just inside the door, on the property";
    EXPECT_EQ(sign->type, 203);
    EXPECT_EQ(sign->morex, 4) << "the house gump";
    EXPECT_EQ(sign->GetMore(), static_cast<uint32_t>(house->serial));
    EXPECT_EQ(sign->ownSerial, placer_->serial);
    EXPECT_EQ(sign->movable, 2);
    EXPECT_GE(Keys(house), 1);
    // That is five tiles south of the centre and two beyond the door at 113.
    EXPECT_EQ(placer_->pos.y, 115) << "the owner stands outside his door";

    // On the property, the sign goes with its house when that decays.
    WipeHouse(house);
    // A wipe marks the items deleted, and they can still be read here because no purge has run
    // since.
    EXPECT_TRUE(house->deleted);
    EXPECT_TRUE(sign->deleted);
}

TEST_F(DemoHouseTest, TheShippedScriptsAgree) {
    EXPECT_EQ(demo::HouseScript(), Shipped("house.scp")) << "the generator writes the shipped house.scp";
    const std::string shops = Shipped("npc.scp");
    const size_t list = shops.find("SECTION SHOPLIST 1\n");
    ASSERT_NE(list, std::string::npos);
    // The text is cut at the list's closing brace, so that a deed sold by some other shop cannot
    // satisfy the check.
    const std::string provisioner = shops.substr(list, shops.find('}', list) - list);
    for (const char* line : {"SHOPITEM 5200", "SHOPITEM 5201", "SHOPITEM 5202", "SHOPITEM 4400"})
        EXPECT_NE(provisioner.find(line), std::string::npos) << line;
    const std::string townhouse = Shipped("townhouse.scp");
    EXPECT_NE(townhouse.find("SECTION TOWNHOUSE 1"), std::string::npos);
    const std::string decoration = Shipped("05108000_demo.qsf");
    const size_t door = decoration.find("// items.scp 5206\n");
    ASSERT_NE(door, std::string::npos) << "the townhouse's door";
    // The coordinates must come before the brace that closes the door's own block. If they are
    // missing, find gives npos, the largest value, and the comparison fails as it should.
    EXPECT_LT(decoration.find("X 1483\nY 1606", door), decoration.find('}', door)) << "the townhouse's door";
}

}  // namespace
