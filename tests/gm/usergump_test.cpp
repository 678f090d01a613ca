// The user gump of one entry of the staff member's own who list.
#include <gtest/gtest.h>

#include <cstring>

#include "core/globalstate.h"
#include "gm/gm_fixture.h"

// The who list holds the staff member as entry 0 and Pip as entry 1, so entry 1 is the one the
// tests select.
class UserGumpTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        slot_ = Staff(0x01, 0, &gm_);
        pip_ = NewChar(300, 310);
        strcpy(pip_->name, "Pip");
        pip_->account = 7;
        List({gm_->serial, pip_->serial});
    }
    // The slot's who list as the list gump leaves it.
    void List(const std::vector<int32_t>& serials) {
        const uint32_t s = static_cast<uint32_t>(slot_);
        // The array is one flat block with kWhoListPerSlot entries for a slot. Entries past the
        // new count are not cleared, so an older, longer list can leave serials behind.
        for (size_t i = 0; i < serials.size(); ++i) whomenudata[s * kWhoListPerSlot + i] = serials[i];
        whoListCount[s] = static_cast<int32_t>(serials.size());
    }
    std::vector<serverstream::WireGump> Gumps() {
        std::vector<serverstream::WireGump> out;
        for (const SentPacket& p : Output(slot_).packets)
            if (p.id == 0xB0) out.push_back(serverstream::ReadGump(p));
        return out;
    }
    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
    cCharacter* pip_ = nullptr;
};

TEST_F(UserGumpTest, TheGumpFieldByField) {
    cCommands::WhoUserGump(slot_, 0x104, 1);  // only the low byte names the type
    const std::vector<serverstream::WireGump> gumps = Gumps();
    ASSERT_EQ(gumps.size(), 1u);
    const serverstream::WireGump& g = gumps[0];
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.serial, 1u);
    EXPECT_EQ(g.type, 4u);
    EXPECT_EQ(g.x, 0u);
    EXPECT_EQ(g.y, 0u);
    const std::vector<std::string> commands{
        "nomove", "noclose", "page 0", "resizepic 0 0 5120 260 280", "button 20 240 2130 2129 1 0 1",
        "text 20 10 300 0", "text 20 30 300 1", "page 1", "text 20 60 300 2", "button 150 60 1209 1210 1 0 200",
        "text 20 80 300 3", "button 150 80 1209 1210 1 0 201", "text 20 100 300 4",
        "button 150 100 1209 1210 1 0 202", "text 20 120 300 5", "button 150 120 1209 1210 1 0 203",
        "text 20 140 300 6", "button 150 140 1209 1210 1 0 204", "text 20 180 300 7"};
    EXPECT_EQ(g.Commands(), commands);
    // In the layout a command is wrapped in a brace and a space on both sides, 4 characters more,
    // and one zero ends the whole text: page 0 counts 10, and the sum starts at 1.
    size_t layout = 1;
    for (const std::string& c : commands) layout += c.size() + 4;
    EXPECT_EQ(g.layoutLength, layout);
    EXPECT_EQ(g.texts, (std::vector<std::string>{"User 1 selected (account 7)", "Name: Pip", "Goto Character:",
                                                 "Get Character:", "Jail Character:", "Release Character:",
                                                 "Kick Character:", "Serial# [" + std::to_string(pip_->serial) + "]"}));
}

TEST_F(UserGumpTest, ItsButtonsAreAnswered) {
    cCommands::WhoUserGump(slot_, 4, 1);
    Output(slot_);
    // The selection is set by hand, as no list gump was clicked here. The reply names gump serial
    // 1 and type 4 as sent, and button 200, the one beside Goto Character, so the staff member
    // lands on Pip's 300,310.
    whoSelection[static_cast<uint32_t>(slot_)] = 1;
    Dispatch(slot_, Variable(0xB1, Concat({Be32(1), Be32(4), Be32(200), Be32(0), Be32(0)})));
    EXPECT_EQ(gm_->pos.x, 300);
    EXPECT_EQ(gm_->pos.y, 310);
}

TEST_F(UserGumpTest, EntriesOutsideTheListOrGone) {
    const int32_t stale = pip_->serial;
    // A serial left behind a shorter list is not read.
    List({gm_->serial});
    whomenudata[static_cast<uint32_t>(slot_) * kWhoListPerSlot + 1] = stale;
    // Entry 1 still has a serial in the array but lies past the count of 1; entry kWhoListPerSlot
    // would already be the first of the next slot's block, and 1 << 30 lies far outside.
    for (int32_t entry : {1, 2, static_cast<int32_t>(kWhoListPerSlot), 1 << 30}) {
        cCommands::WhoUserGump(slot_, 4, entry);
        const SlotOutput out = Output(slot_);
        EXPECT_EQ(CountSent(out.packets, 0xB0), 0u) << entry;
        EXPECT_EQ(out.messages, std::vector<std::string>{"selected character not found"}) << entry;
    }
    // A negative entry ends without the message that the other bad entries get.
    cCommands::WhoUserGump(slot_, 4, -1);
    EXPECT_TRUE(Output(slot_).packets.empty());

    List({gm_->serial, pip_->serial});
    // Purging the character leaves his serial in the list, so the entry is in range but no longer
    // leads to anyone.
    charManager->DeleteChar(pip_);
    charManager->PurgeDeleted();
    cCommands::WhoUserGump(slot_, 4, 1);
    const SlotOutput out = Output(slot_);
    EXPECT_EQ(CountSent(out.packets, 0xB0), 0u);
    EXPECT_EQ(out.messages, std::vector<std::string>{"selected character not found"});
}
