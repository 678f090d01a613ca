// Doors: the family table, the swing, the sounds, the reach and what keeps
// a door shut, used by a player's double-click and by the close timer.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "interact/interact_fixture.h"
#include "server/TmpEff.h"
#include "server/doors.h"
#include "server/housekeeping.h"

namespace {

// The use request is the id 0x06 and then the item's serial in four bytes, high byte first.
Bytes DoubleClickOn(const cWorldItem* item) {
    Bytes p = {0x06};
    const Bytes s = Be32(static_cast<uint32_t>(item->serial));
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

// One player stands at 100,100 and doors are put around him. Most tests go through the whole path
// of a client's double-click with Use; calling UseDoor directly leaves out the dispatcher, and
// slot -1 there means that no player is acting.
class DoorTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        tmpEffects.Clear();
        // Opening a door leaves a timed effect that shuts it later, so the effect list needs room
        // before the first use.
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
        InstallDoorHooks();
        InstallRefreshHook();
        srvParms.OBJECTDELAY = 1;
        slot_ = Playing(100, 100, 2, &user_);
        user_->SetBody(0x0190);
    }
    // The effect list outlives a single test, so the timers of doors left open are dropped before
    // the base fixture takes its world down.
    void TearDown() override {
        tmpEffects.Clear();
        InteractTest::TearDown();
    }
    // Returns just what this one use sent: the first Sent call throws away older output. The use
    // delay is cleared because the tests use doors repeatedly without moving the clock.
    std::vector<SentPacket> Use(cWorldItem* door) {
        Sent(slot_);
        user_->useDelay.Clear();
        Dispatch(slot_, DoubleClickOn(door));
        return Sent(slot_);
    }
    static cWorldItem* Door(int x, int y, uint16_t id, uint8_t plane = 0) {
        cWorldItem* door = Ground(x, y, id, 0, plane);
        // The type, not the graphic, sends a double-click to the door code; that is how 0x0EED
        // below gets as far as the invalid door message.
        door->type = 12;
        return door;
    }
    static std::vector<uint16_t> Sounds(const std::vector<SentPacket>& sent) {
        std::vector<uint16_t> out;
        // In packet 0x54 the sound number follows the id and one mode byte, hence offset 2.
        for (const auto& p : OfId(sent, 0x54)) out.push_back(p.U16(2));
        return out;
    }
    int32_t slot_ = -1;
    cCharacter* user_ = nullptr;
};

// Each row uses a fresh door at 101,100. The first turns 0x0675 into 0x0676 and moves it by -1,1
// to 100,101 with sound 0xEC; the second is the way back, 1,-1 with 0xF3. No row ends on 100,100,
// where the player stands.
TEST_F(DoorTest, GraphicsSwingAndSoundByTheirFamily) {
    struct Case {
        uint16_t from, to;
        int dx, dy;
        uint16_t sound;  // 0: none
    } cases[] = {
        {0x0675, 0x0676, -1, 1, 0xEC}, {0x0676, 0x0675, 1, -1, 0xF3}, {0x0680, 0x067F, -1, 1, 0xF3},
        {0x00E8, 0x00E9, -1, 1, 0},    {0x00E9, 0x00E8, 1, -1, 0},    {0x0839, 0x083A, -1, 1, 0xEB},
        {0x0314, 0x0315, -1, 1, 0xED}, {0x069C, 0x069B, -1, 1, 0xF1}, {0x0687, 0x0688, 1, 1, 0xEC},
        {0x0681, 0x0682, 0, 0, 0xEC},  {0x0684, 0x0683, 0, 1, 0xF3},   {0x067A, 0x0679, 1, 0, 0xF3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        cWorldItem* door = Door(101, 100, c.from);
        const auto sent = Use(door);
        EXPECT_EQ(door->GetId(), c.to);
        EXPECT_EQ(door->pos.x, 101 + c.dx);
        EXPECT_EQ(door->pos.y, 100 + c.dy);
        EXPECT_EQ(Sounds(sent), c.sound ? std::vector<uint16_t>{c.sound} : std::vector<uint16_t>{});
        bool redrawn = false;
        // The top bit of the serial in 0x1A is a flag saying that an amount follows, so it is
        // masked off before comparing.
        for (const auto& p : OfId(sent, 0x1A))
            redrawn = redrawn || (p.U32(3) & 0x7FFFFFFF) == static_cast<uint32_t>(door->serial);
        EXPECT_TRUE(redrawn);
        itemManager->DeleteItem(door);
        // The door just deleted may have left a close timer, which must not run on into the next
        // row.
        tmpEffects.Clear();
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
    }
    // A family spans 16 graphics: 0x0675 + 15 is 0x0684, its last, while 0x0674 lies just before
    // the first.
    EXPECT_TRUE(IsDoor(0x0675 + 15));
    EXPECT_TRUE(IsDoor(0x0354 + 15));
    EXPECT_FALSE(IsDoor(0x0674));
    EXPECT_FALSE(IsDoor(0x0EED));
    // Shut and open counterparts go by the kind within the family, not by
    // the graphic's own parity.
    const std::pair<uint16_t, uint16_t> counterparts[] = {
        {0x0675, 0x0676}, {0x0676, 0x0675}, {0x0684, 0x0683}, {0x0685, 0x0686}, {0x00E8, 0x00E9}, {0x0EED, 0x0EED}};
    // 0x0675 is odd and shut, 0x00E8 is even and shut, so parity alone would fail. A graphic
    // outside the families, such as 0x0EED, comes back unchanged.
    for (const auto& [graphic, other] : counterparts) EXPECT_EQ(DoorCounterpart(graphic), other) << std::hex << graphic;
}

TEST_F(DoorTest, OpensAndShutsBackInPlaceAndTheTimerClosesIt) {
    cWorldItem* door = Door(101, 100, 0x0675);
    Use(door);
    EXPECT_EQ(door->GetId(), 0x0676);
    EXPECT_EQ(door->doorOpen, 1);
    Use(door);
    EXPECT_EQ(door->GetId(), 0x0675);
    EXPECT_EQ(door->pos.x, 101);
    EXPECT_EQ(door->pos.y, 100);
    EXPECT_EQ(door->doorOpen, 0);
    // Opened again and left: shut 10 s later whoever stands far away.
    Use(door);
    // Forty tiles away is far out of reach for a use, yet the timer must still shut the door.
    user_->SetPosition(140, 140, 0);
    // The door was opened at 5000, so 14999 is the last moment it stays open and 15000 the first
    // at which it shuts.
    SetClock(5000 + 9999);
    servertime = 5000 + 9999;
    tmpEffects.CheckExpired();
    EXPECT_EQ(door->GetId(), 0x0676);
    SetClock(5000 + 10000);
    servertime = 5000 + 10000;
    tmpEffects.CheckExpired();
    EXPECT_EQ(door->GetId(), 0x0675);
    EXPECT_EQ(door->pos.x, 101);
}

// Two tiles away is within reach and three is not, both measured from the player at 100,100.
TEST_F(DoorTest, ReachAndValidity) {
    cWorldItem* near = Door(102, 100, 0x0675);
    Use(near);
    EXPECT_EQ(near->GetId(), 0x0676);
    cWorldItem* far = Door(103, 100, 0x0675);
    Sent(slot_);
    UseDoor(slot_, far);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"You cannot reach the handle from here"});
    EXPECT_EQ(far->GetId(), 0x0675);
    cWorldItem* odd = Door(101, 101, 0x0EED);
    EXPECT_EQ(SysTexts(Use(odd)),
              std::vector<std::string>{"This doesnt seem to be a valid door type. Contact a GM."});
    // Without a player nothing is said.
    UseDoor(-1, odd);
    EXPECT_TRUE(Sent(slot_).empty());
    // A null door must simply be passed over; the check is that the call returns.
    UseDoor(-1, nullptr);
}

TEST_F(DoorTest, WhoKeepsItShut) {
    // 0x0675 at 105,100 swings to 104,101.
    struct Case {
        const char* who;
        bool blocks;
    } cases[] = {{"npc", true}, {"online", true}, {"offline", false}, {"dead", false},
                 {"decoy", false}, {"other plane", false}};
    // Next to the door, so that he reaches it, but off 104,101, so that he is not himself the one
    // in the way.
    user_->SetPosition(104, 100, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        cWorldItem* door = Door(105, 100, 0x0675);
        cCharacter* there = nullptr;
        const std::string who = c.who;
        if (who == "online") {
            Playing(104, 101, 2, &there);
        } else {
            there = NewChar(104, 101, who == "other plane" ? 1 : 0);
            // The offline case is a player character without a client; the others made here are
            // NPCs, so only death, the decoy mark or the plane sets them apart from the blocking
            // one.
            there->npc = who == "offline" ? 0 : 1;
            if (who == "dead") there->dead = 1;
            if (who == "decoy") there->doppelganger = -1;
        }
        // Asked before the use, since a door that swings has already moved to its new tile.
        EXPECT_EQ(DoorIsBlocked(door), c.blocks);
        const auto texts = SysTexts(Use(door));
        EXPECT_EQ(door->GetId(), c.blocks ? 0x0675 : 0x0676);
        if (c.blocks) {
            EXPECT_EQ(texts, std::vector<std::string>{"There is something in the way!"});
        }
        // Clears 104,101, or this character would still block the door in the next row.
        there->SetPosition(200, 200, 0);
        itemManager->DeleteItem(door);
    }
}

}  // namespace

namespace {

// Serials of the characters for whom the house was refreshed, in order; at namespace scope so the
// hook below can reach it without a capture.
std::vector<int32_t> refreshed;

TEST_F(DoorTest, AFriendOrOwnerUsingAHouseDoorKeepsTheHouseInUse) {
    // Static because the hook lambda captures nothing and could not name an ordinary local.
    static cWorldItem* house = nullptr;
    house = Ground(90, 90, 0x0064);
    // Every spot counts as inside this house, so the door's position does not matter here.
    worldHooks.findHouseAt = [](const cCoord&) { return house; };
    // Only serial 777 is on the house's list; everyone else gets 0 and passes only as owner.
    worldHooks.getHouseListKind = [](const cWorldItem*, int32_t serial) { return serial == 777 ? 1 : 0; };
    worldHooks.refreshHouse = [](int32_t, cCharacter* c, cWorldItem*) { refreshed.push_back(c->serial); };
    refreshed.clear();
    cWorldItem* door = Door(101, 100, 0x0675);
    Use(door);  // a stranger
    EXPECT_TRUE(refreshed.empty());
    house->ownSerial = user_->serial;
    // This use shuts the door that the stranger opened, so shutting counts as a visit just as
    // opening does.
    Use(door);
    EXPECT_EQ(refreshed, std::vector<int32_t>{user_->serial});
    // With the ownership gone, the new serial 777 can only pass through the list.
    house->ownSerial = -1;
    user_->SetSerial(777);
    refreshed.clear();
    Use(door);
    EXPECT_EQ(refreshed, std::vector<int32_t>{777});
    // The close timer is nobody's visit.
    refreshed.clear();
    UseDoor(-1, door);
    EXPECT_TRUE(refreshed.empty());
}

}  // namespace
