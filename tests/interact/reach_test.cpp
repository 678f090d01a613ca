// Reach of an item to use or move it, over a small terrain with a wall.
#include "interact/reach.h"

#include <string>

#include "core/globalstate.h"
#include "map/terrain_fixture.h"

namespace {

using namespace terrain;

// The user stands at (5, 10) with one wall beside it at (6, 10). Account 5 makes it a plain
// player; account 0 would lift the refusals for distance and sight.
class ReachTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        map_.AddStatic(6, 10, kWall, 0);  // between the user and x 7
        Load();
        user_ = CharAt(5, 10);
        user_->account = 5;
    }

    // The holder may be a character or another item. No layer is set, so a test that needs a pack
    // or a bank box sets it afterwards.
    static cWorldItem* Container(int32_t holder, int32_t type = 1) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(0x0E76);
        item->type = type;
        EXPECT_TRUE(item->SetContSerial(holder));
        return item;
    }
    // A null from ItemReachRefusal means the item can be reached; it becomes an empty string, so
    // both outcomes compare as text.
    std::string Refusal(cWorldItem* item, int32_t range = 2, bool ignoreDistance = false) const {
        const char* r = ItemReachRefusal(user_, item, range, ignoreDistance);
        return r ? r : "";
    }

    cCharacter* user_ = nullptr;
};

TEST_F(ReachTest, GroundItemsAndTheirHeight) {
    struct Case {
        const char* what;
        int x, y, z;
        uint8_t plane;
        const char* refusal;
    } cases[] = {
        {"two tiles ahead", 5, 12, 0, 0, ""},
        {"three tiles ahead", 5, 13, 0, 0, "That is too far away."},
        {"20 above", 5, 11, 20, 0, ""},
        {"21 above", 5, 11, 21, 0, "That is too far away."},
        {"10 below", 5, 11, -10, 0, ""},
        {"11 below", 5, 11, -11, 0, "That is too far away."},
        {"same spot, another plane", 5, 11, 0, 1, "That is too far away."},
        {"behind the wall", 7, 10, 0, 0, "You can't see that."},
    };
    // Limits are inclusive: range 2 reaches y 12 but not 13, and height runs from 20 above to 10
    // below. The item behind the wall is only two tiles off, so sight alone refuses it. Earlier
    // items stay on the ground, so their graphic must not block the view.
    for (const auto& c : cases) {
        cWorldItem* item = GroundItem(c.x, c.y, static_cast<int8_t>(c.z), c.plane);
        item->SetId(0x0E76);
        EXPECT_EQ(Refusal(item), c.refusal) << c.what;
    }
}

TEST_F(ReachTest, AnObjectNeverHidesItself) {
    // The wall-like item is the object reached; a second one in front hides it.
    cWorldItem* tall = Thing(kWall, 3, 10, 0);
    EXPECT_EQ(Refusal(tall), "");
    cWorldItem* inside = Container(tall->serial, 1);
    EXPECT_EQ(Refusal(inside), "");
    // Stands at x 4, between the user at 5 and the item at 3. The contents are judged by the same
    // line of sight as their container.
    Thing(kWall, 4, 10, 0);
    EXPECT_EQ(Refusal(tall), "You can't see that.");
    EXPECT_EQ(Refusal(inside), "You can't see that.");
}

TEST_F(ReachTest, ContentsFollowTheirOutermostContainer) {
    cWorldItem* farChest = GroundItem(5, 15);
    farChest->SetId(0x0E42);
    cWorldItem* food = Container(farChest->serial, 14);
    EXPECT_EQ(Refusal(food), "That is too far away.");

    cWorldItem* chest = GroundItem(4, 11);
    chest->SetId(0x0E42);
    cWorldItem* bag = Container(chest->serial);
    cWorldItem* deep = Container(bag->serial);
    EXPECT_EQ(Refusal(deep), "");
    // Not the container itself: only what lies in it.
    chest->type = 8;
    EXPECT_EQ(Refusal(chest), "");
    EXPECT_EQ(Refusal(bag), "This item is locked.");
    EXPECT_EQ(Refusal(deep), "This item is locked.");
    // 8 and 64 both count as locked. The bag is type 1 throughout, so the lock that stops deep is
    // found two containers up.
    chest->type = 64;
    EXPECT_EQ(Refusal(deep), "This item is locked.");
    chest->type = 1;
    // With the chest unlocked, only the bag's own state is left to refuse: it is secured for a
    // serial other than the user's, and opens once ownSerial matches. The bag lies in the middle,
    // so more than the outermost container is checked.
    bag->movable = 0x04;
    bag->secureIt = 1;
    bag->ownSerial = user_->serial + 1;
    EXPECT_EQ(Refusal(deep), "That is a secured chest!");
    bag->ownSerial = user_->serial;
    EXPECT_EQ(Refusal(deep), "");

    // In a pack someone carries: the wearer's rules decide elsewhere.
    cCharacter* other = CharAt(20, 20);
    // The wearer stands at (20, 20), far beyond range 2, yet no refusal comes.
    cWorldItem* pack = Container(other->serial);
    pack->layer = 21;
    EXPECT_EQ(Refusal(Container(pack->serial)), "");
}

TEST_F(ReachTest, StaffAndIgnoredDistance) {
    cWorldItem* far = GroundItem(5, 20);
    far->SetId(0x100A);
    EXPECT_EQ(Refusal(far), "That is too far away.");
    // The last argument waives distance but not sight, as the item behind the wall shows below;
    // staff pass both.
    EXPECT_EQ(Refusal(far, 2, true), "");
    cWorldItem* hidden = GroundItem(7, 10);
    hidden->SetId(0x0E76);
    EXPECT_EQ(Refusal(hidden, 2, true), "You can't see that.");
    user_->account = 0;
    EXPECT_EQ(Refusal(hidden), "");
    EXPECT_EQ(Refusal(far), "");
}

// A bank box counts as reached only while the banker's open stands for this
// connection and character, and the character stays near where it stood.
TEST_F(ReachTest, BankBoxesReachOnlyWhileOpenHere) {
    constexpr int32_t kSlot = 0;
    // The slot tables are global, so the slot is cleared before use and again at the end.
    ResetSlotState(kSlot);
    currchar[kSlot] = user_->GetIndex();
    cWorldItem* box = Container(user_->serial);
    box->layer = 29;
    box->morex = 1;
    cWorldItem* bag = Container(box->serial);
    cWorldItem* coins = Container(bag->serial, 0);
    cWorldItem* otherBox = Container(user_->serial);
    otherBox->layer = 29;
    cWorldItem* packed = Container(Container(user_->serial)->serial, 0);  // a pack on no bank layer

    auto refusal = [&](cWorldItem* item) {
        const char* r = BankReachRefusal(kSlot, item);
        return std::string(r ? r : "");
    };
    const std::string far = "That is too far away.";
    EXPECT_EQ(refusal(packed), "") << "not in a bank box";
    EXPECT_EQ(refusal(box), far) << "never opened";
    EXPECT_EQ(refusal(coins), far);

    NoteBankBoxOpened(kSlot, box);
    // The steps run in order and build on each other. 23 - 5 = 18 tiles is still near enough.
    // Changing plane ends the open for good: back at (5, 10) the coins stay out of reach, though
    // they were reached from that very spot in the second step.
    struct Step {
        const char* what;
        int x, y;
        uint8_t plane;
        cWorldItem* item;
        bool reached;
    } steps[] = {
        {"the box itself", 5, 10, 0, box, true},
        {"two levels inside", 5, 10, 0, coins, true},
        {"another bank box", 5, 10, 0, otherBox, false},
        {"18 tiles away", 23, 10, 0, coins, true},
        {"on another plane", 5, 10, 1, coins, false},
        {"back where it was opened", 5, 10, 0, coins, false},
    };
    for (const auto& s : steps) {
        user_->pos = cCoord(static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y), 0, s.plane);
        EXPECT_EQ(refusal(s.item), s.reached ? "" : far) << s.what;
    }

    // Opened again, then someone else plays on the connection.
    NoteBankBoxOpened(kSlot, box);
    EXPECT_EQ(refusal(coins), "");
    EXPECT_EQ(EnclosingBankBox(coins), box);
    // Same slot and same tile, so only the change of character can be what ends the access.
    cCharacter* next = CharAt(5, 10);
    next->account = 5;
    currchar[kSlot] = next->GetIndex();
    EXPECT_EQ(refusal(coins), far);
    next->account = 0;  // staff reach every bank
    EXPECT_EQ(refusal(otherBox), "");
    ResetSlotState(kSlot);
    EXPECT_EQ(bankOpen[kSlot].box, -1) << "a new connection has nothing open";
}

}  // namespace
