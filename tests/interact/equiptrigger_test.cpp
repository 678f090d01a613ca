// Equip and unequip triggers that take their item away: the wearer keeps no
// bonus of it, and nothing is drawn or held for it afterwards.
#include <vector>

#include "society/trigger_fixture.h"

namespace {

using namespace held;

class EquipTriggerTest : public TriggerTest {
protected:
    // Packets for the serial after its removal (0x1D) that would draw it again.
    static int DrawnAfterRemoval(const std::vector<SentPacket>& sent, int32_t serial) {
        bool removed = false;
        int drawn = 0;
        for (const SentPacket& p : sent) {
            if (p.id == 0x1D && p.U32(1) == static_cast<uint32_t>(serial)) removed = true;
            const bool draws = (p.id == 0x2E || p.id == 0x1A || p.id == 0x25) && p.U32(1) == static_cast<uint32_t>(serial);
            if (removed && draws) ++drawn;
        }
        return drawn;
    }
};

// Worn or put on, a shirt of STRADD 10 whose trigger ends in REMOVE.
TEST_F(EquipTriggerTest, ATriggerThatRemovesItsItemTakesItsBonusToo) {
    Triggers({{1, "REMOVE\n"}});
    const int16_t base = user_->GetStrength();
    struct Case {
        const char* what;
        bool putOn;  // equip (TRIGTYPE 2) rather than pick up what is worn
    } cases[] = {{"put on", true}, {"taken off", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cWorldItem* shirt = nullptr;
        std::vector<SentPacket> sent;
        if (c.putOn) {
            shirt = Inside(pack_->serial, kShirt);
            shirt->st2 = 10;
            shirt->trigType = 2;
            shirt->trigger = 1;
            ASSERT_TRUE(Refusals(PickUp(slot_, shirt)).empty());
            ASSERT_EQ(HeldItem(slot_), shirt);
            Sent(slot_);
            sent = Equip(slot_, shirt, 5, user_);
        } else {
            shirt = Worn(user_, kShirt, 5);
            shirt->st2 = 10;
            shirt->trigOn = 1;
            shirt->trigger = 1;
            user_->AddItemStatBonus(shirt);
            ASSERT_EQ(user_->GetStrength(), base + 10);
            Sent(slot_);
            sent = PickUp(slot_, shirt);
            EXPECT_EQ(Refusals(sent).size(), 1u) << "there is nothing left to lift";
        }
        EXPECT_NE(shirt->deleted, 0);
        EXPECT_EQ(user_->GetStrength(), base);
        EXPECT_EQ(HeldItem(slot_), nullptr);
        EXPECT_EQ(DrawnAfterRemoval(sent, shirt->serial), 0);
        EXPECT_TRUE(OfId(sent, 0x2E).empty()) << "no worn item for it";
        EXPECT_EQ(user_->GetItemOnLayer(5), nullptr);
        const auto status = OfId(sent, 0x11);
        ASSERT_FALSE(status.empty()) << "the strength is shown again";
        EXPECT_EQ(status.back().U16(44), static_cast<uint16_t>(base));
    }
}

// A trigger that leaves its item where it is changes nothing of the usual way.
TEST_F(EquipTriggerTest, ATriggerThatKeepsItsItemLeavesTheBonus) {
    Triggers({{1, "MSG worn\n"}});
    const int16_t base = user_->GetStrength();
    cWorldItem* shirt = Inside(pack_->serial, kShirt);
    shirt->st2 = 10;
    shirt->trigType = 2;
    shirt->trigger = 1;
    ASSERT_TRUE(Refusals(PickUp(slot_, shirt)).empty());
    Sent(slot_);
    const auto sent = Equip(slot_, shirt, 5, user_);
    EXPECT_EQ(shirt->contSerial, user_->serial);
    EXPECT_EQ(user_->GetStrength(), base + 10);
    EXPECT_EQ(OfId(sent, 0x2E).size(), 1u);
}

}  // namespace
