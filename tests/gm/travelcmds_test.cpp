// Staff travel: to coordinates within the caller's map plane, to places of
// location.scp, to characters by serial or slot.
#include <gtest/gtest.h>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/buildcmds.h"
#include "gm/gm_fixture.h"
#include "gm/travelcmds.h"
#include "interact/menus.h"
#include "map/mapS.h"
#include "net/drawing.h"

namespace {

// A map of the plane's size with no files behind it: only its bounds matter.
std::unique_ptr<cMap> Plane(uint8_t code, int16_t blocksX, int16_t blocksY, const std::string& dir) {
    cMapDef def;
    def.CODE = code;
    // Sizes are in blocks of 8 tiles: 768 by 512 blocks give 6144 by 4096 tiles, whose last tile
    // is 6143,4095, and 4 by 4 blocks give 32 by 32, ending at 31,31.
    def.BLOCKX = static_cast<uint16_t>(blocksX);
    def.BLOCKY = static_cast<uint16_t>(blocksY);
    ConsoleCapture quiet;
    return std::make_unique<cMap>(def, dir + "/nomaps/");
}

}  // namespace

// Fixture with one staff member, two planes of very different size and a location script of three
// sections. The unequal planes matter: a bounds check that used map 0 for a caller on plane 1
// would let 1500,1600 through.
class TravelTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        mapList = new cMapList(2);
        mapList->maps[0] = Plane(0, 768, 512, dir_);
        mapList->maps[1] = Plane(1, 4, 4, dir_);
        mapList->count = 2;
        InstallDrawingHooks();  // a move redraws, as at start-up
        slot_ = Staff(0x01, 0, &gm_);
        // The sections cover three shapes: a complete place, one whose X is 0, and one with Y
        // before X and no Z. A failed ASSERT here makes gtest skip the test body but still run
        // TearDown.
        ASSERT_TRUE(WriteFileText("location.scp",
                                  "SECTION LOCATION 1\n{\nX 1496\nY 1628\nZ 10\n}\n"
                                  "SECTION LOCATION 2\n{\nX 0\nY 700\nZ 5\n}\n"
                                  "SECTION LOCATION 3\n{\nY 300\nX 420\n}\n"));
        // The slot holds a raw pointer, so the script already there is freed before it is
        // overwritten; deleting a null pointer does nothing.
        delete scriptSlots[SLOT_LOCATION];
        scriptSlots[SLOT_LOCATION] = new cScript("location.scp", 0);
    }
    void TearDown() override {
        delete mapList;
        mapList = nullptr;
        ResetScriptManager();
        GmTest::TearDown();
    }
    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

TEST_F(TravelTest, GoStaysOnTheCallersPlane) {
    struct Case {
        const char* line;
        uint8_t plane;
        bool moves;
        uint16_t x, y;
        int8_t z;
    } cases[] = {
        {"'GO 6143 4095 0", 0, true, 6143, 4095, 0},
        {"'GO 6144 0 0", 0, false, 0, 0, 0},
        {"'GO 5 4096 0", 0, false, 0, 0, 0},
        {"'GO -1 5 0", 0, false, 0, 0, 0},
        {"'GO 5 -1 0", 0, false, 0, 0, 0},
        {"'GO 100 100 -127", 0, false, 0, 0, 0},
        {"'GO 100 100 128", 0, false, 0, 0, 0},
        {"'GO 120 130 -126", 0, true, 120, 130, -126},
        {"'GO 1500 1600", 0, false, 0, 0, 0},
        {"'GO 1500 1600 x", 0, false, 0, 0, 0},
        {"'GO l500 1600 0", 0, false, 0, 0, 0},
        // The small plane ends at 31: its maxima, not map 0's, hold.
        {"'GO 31 31 4", 1, true, 31, 31, 4},
        {"'GO 32 5 0", 1, false, 0, 0, 0},
        {"'GO 1500 1600 0", 1, false, 0, 0, 0},
    };
    // Each round starts from 50,60, so a refused line shows as an unchanged position. The cases
    // stand on both sides of a limit: 6143 moves and 6144 does not, z -126 moves and -127 does
    // not. A missing or non-numeric argument refuses the whole line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gm_->MoveTo(50, 60, 1, true);
        gm_->pos.plane = c.plane;
        // Throws away what the MoveTo sent, so that the packets read after the command are the
        // command's own.
        Output(slot_);
        Say(slot_, c.line);
        const SlotOutput out = Output(slot_);
        if (c.moves) {
            EXPECT_EQ(gm_->pos.x, c.x);
            EXPECT_EQ(gm_->pos.y, c.y);
            EXPECT_EQ(gm_->pos.z, c.z);
            EXPECT_EQ(CountSent(out.packets, 0x20), 1u);  // his own client follows
        } else {
            EXPECT_EQ(gm_->pos.x, 50);
            EXPECT_EQ(gm_->pos.y, 60);
            EXPECT_TRUE(out.packets.empty());
        }
    }
}

TEST_F(TravelTest, TeleByTargetStaysOnTheCallersPlane) {
    struct Case {
        uint8_t plane;
        uint16_t x, y;
        int8_t z;
        bool moves;
    } cases[] = {
        {0, 6143, 4095, 0, true},   // the last tile
        {0, 6144, 100, 0, false},   // one past the edge
        {0, 100, 4096, 0, false},
        {0, 0x7FFF, 0x7FFF, 0, false},
        {0, 7000, 5000, -128, false},
        {1, 31, 31, 4, true},  // the small plane's own edge holds
        {1, 32, 31, 0, false},
        {1, 1500, 1600, 0, false},
    };
    InstallBuildTargets();
    for (const Case& c : cases) {
        // int{} is needed because a uint8_t would be streamed as a character, not as a number.
        SCOPED_TRACE(testing::Message() << "plane " << int{c.plane} << " at " << c.x << "," << c.y);
        gm_->MoveTo(20, 20, 1, true);
        gm_->pos.plane = c.plane;
        // The command only opens a cursor; the move comes with the answer. Output in between drops
        // the packets of the MoveTo and the cursor, so an empty list after a refused answer means
        // that the answer itself sent nothing.
        Say(slot_, "'TELE");
        Output(slot_);
        Answer(slot_, 0, c.x, c.y, c.z);
        const SlotOutput out = Output(slot_);
        if (c.moves) {
            EXPECT_EQ(gm_->pos.x, c.x);
            EXPECT_EQ(gm_->pos.y, c.y);
            EXPECT_EQ(gm_->pos.z, c.z);
            EXPECT_EQ(CountSent(out.packets, 0x20), 1u);
        } else {
            EXPECT_EQ(gm_->pos.x, 20);
            EXPECT_EQ(gm_->pos.y, 20);
            EXPECT_TRUE(out.packets.empty());
        }
    }
}

TEST_F(TravelTest, GoPlaysTheMoveEffectAtBothEnds) {
    gm_->gmMoveEffect = 2;
    Say(slot_, "'GO 110 110 0");
    const SlotOutput out = Output(slot_);
    std::vector<uint16_t> at;
    // Packet 0x70 carries its source x as a 16-bit value at offset 12. The effects are collected
    // in the order sent, so the first belongs to the place left and the second to the target: 110
    // gives 111.
    for (const SentPacket& p : out.packets)
        if (p.id == 0x70) at.push_back(p.U16(12));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], 101);  // beside the old place
    EXPECT_EQ(at[1], 111);  // and the new one
}

TEST_F(TravelTest, LocationsOfTheScript) {
    struct Case {
        int32_t number;
        int32_t x, y;
        int8_t z;
    } cases[] = {{1, 1496, 1628, 10}, {2, 0, 700, 5}, {3, 420, 300, 0}, {9, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Leftovers of an earlier lookup that must not survive: section 3 has no Z and has to give
        // 0 instead of 7, and the absent section 9 has to give 0,0,0.
        addx[static_cast<uint32_t>(slot_)] = 77;
        addz2[static_cast<uint32_t>(slot_)] = 7;
        ReadLocation(slot_, c.number);
        EXPECT_EQ(addx[static_cast<uint32_t>(slot_)], c.x);
        EXPECT_EQ(addy[static_cast<uint32_t>(slot_)], c.y);
        EXPECT_EQ(addz2[static_cast<uint32_t>(slot_)], c.z);
    }
}

TEST_F(TravelTest, GoPlaceAndXGoPlace) {
    Say(slot_, "'GOPLACE 1");
    EXPECT_EQ(gm_->pos, cCoord(1496, 1628, 10, 0));
    // X 0 reads as no place, however Y is set.
    Say(slot_, "'GOPLACE 2");
    // Number 9 has no section and reads as 0,0, which is refused like the X 0 of section 2, so he
    // still stands where GOPLACE 1 put him.
    Say(slot_, "'GOPLACE 9");
    EXPECT_EQ(gm_->pos, cCoord(1496, 1628, 10, 0));
    Output(slot_);

    Say(slot_, "'XGOPLACE 2");
    EXPECT_TRUE(Output(slot_).cursors.empty());
    Say(slot_, "'XGOPLACE 3");
    SlotOutput out = Output(slot_);
    EXPECT_EQ(out.cursors, std::vector<int32_t>{8});
    EXPECT_EQ(out.messages, std::vector<std::string>{"Select char to teleport."});
    EXPECT_EQ(addx[static_cast<uint32_t>(slot_)], 420);  // where the targeted character goes
    EXPECT_EQ(addy[static_cast<uint32_t>(slot_)], 300);
}

TEST_F(TravelTest, TheMenuCommandReadsTheScriptToo) {
    DoMenuCommand(slot_, "GOPLACE", "1");
    EXPECT_EQ(gm_->pos, cCoord(1496, 1628, 10, 0));
}

TEST_F(TravelTest, GoCharBySerialAndBySlot) {
    cCharacter* npc = Npc(3);
    npc->MoveTo(300, 310, 3, true);
    const uint32_t serial = static_cast<uint32_t>(npc->serial);
    char line[64];
    // Four arguments are the serial's bytes in hex, highest first: 0x00000102 is written as 0 0 1
    // 2. A single argument is taken as a connection slot instead, as the later lines use it.
    snprintf(line, sizeof line, "'GOCHAR %x %x %x %x", serial >> 24, (serial >> 16) & 0xFF, (serial >> 8) & 0xFF,
             serial & 0xFF);
    Say(slot_, line);
    EXPECT_EQ(gm_->pos, cCoord(300, 310, 3, 0));

    Say(slot_, "'GOCHAR 7f 0 0 1");  // nobody has it
    EXPECT_EQ(gm_->pos.x, 300);

    cCharacter* other = nullptr;
    const int32_t second = Playing(400, 410, 2, &other);
    char bySlot[32];
    snprintf(bySlot, sizeof bySlot, "'GOCHAR %i", second);
    Say(slot_, bySlot);
    EXPECT_EQ(gm_->pos.x, 400);
    EXPECT_EQ(gm_->pos.y, 410);

    // Connected but not playing, past the connections, not a number.
    const int32_t idle = Open(true);
    for (const std::string& l : {"'GOCHAR " + std::to_string(idle), std::string("'GOCHAR 99"),
                                 std::string("'GOCHAR x"), std::string("'GOCHAR -1")}) {
        // He stands at 400,410 after the jump by slot, so he is moved away first; an x still at 50
        // then means the line was refused.
        gm_->MoveTo(50, 50, 0, true);
        Say(slot_, l);
        EXPECT_EQ(gm_->pos.x, 50) << l;
    }
}

TEST_F(TravelTest, XTeleWithoutArgumentsAsksForTheCharacter) {
    Say(slot_, "'XTELE");
    SlotOutput out = Output(slot_);
    EXPECT_EQ(out.cursors, std::vector<int32_t>{136});
    EXPECT_EQ(out.messages, std::vector<std::string>{"Select char to teleport to your position."});
    // With a slot or a serial the object comes at once, without a cursor.
    for (const char* l : {"'XTELE 1", "'XTELE 0 0 0 1"}) {
        Say(slot_, l);
        out = Output(slot_);
        EXPECT_TRUE(out.cursors.empty()) << l;
        EXPECT_TRUE(out.messages.empty()) << l;
    }
}

TEST_F(TravelTest, FixPointResendAndTheMoveEffect) {
    gm_->pos.z = 20;
    Say(slot_, "'FIX 7");
    EXPECT_EQ(gm_->pos.z, 7);
    EXPECT_EQ(gm_->dispZ, 7);
    EXPECT_EQ(CountSent(Output(slot_).packets, 0x20), 1u);
    Say(slot_, "'FIX");
    EXPECT_EQ(gm_->pos.z, 7);

    const cWorldItem* item = GroundItem();
    const auto timesSent = [&](const SlotOutput& out) {
        int n = 0;
        // In 0x1A the top bit of the serial only flags that an amount follows, so it is masked off
        // before comparing.
        for (const SentPacket& p : out.packets)
            if (p.id == 0x1A && (p.U32(3) & 0x7FFFFFFF) == static_cast<uint32_t>(item->serial)) ++n;
        return n;
    };
    Say(slot_, "'POINT");
    SlotOutput out = Output(slot_);
    EXPECT_EQ(CountSent(out.packets, 0x20), 1u);
    // 'POINT gives the baseline: how often the redraw by itself sends this item. 'RESEND redraws
    // too and also sends the items, so its count is one higher while the single 0x20 stays.
    const int byRedraw = timesSent(out);
    Say(slot_, "'RESEND");
    out = Output(slot_);
    // Every item once more than the redraw alone sends it.
    EXPECT_EQ(timesSent(out), byRedraw + 1);
    EXPECT_EQ(CountSent(out.packets, 0x20), 1u);
    EXPECT_TRUE(Logged('M', "ALERT: all_items() called in command_resend()."));

    Say(slot_, "'SETGMMOVEEFF 4");
    EXPECT_EQ(gm_->gmMoveEffect, 4);
    Say(slot_, "'SETGMMOVEEFF");
    EXPECT_EQ(gm_->gmMoveEffect, 4);
}

TEST_F(TravelTest, TheShippedPlacesAreOnTheMap) {
    // Replaces the fixture's script with the one from the source tree. The lower bounds below are
    // strict, as an X of 0 would read as no place.
    delete scriptSlots[SLOT_LOCATION];
    scriptSlots[SLOT_LOCATION] = new cScript(ORV_SOURCE_DIR "/data/location.scp", 0);
    for (int32_t n = 1; n <= 3; ++n) {
        ReadLocation(slot_, n);
        EXPECT_GT(addx[static_cast<uint32_t>(slot_)], 0) << n;
        EXPECT_LT(addx[static_cast<uint32_t>(slot_)], 6144) << n;
        EXPECT_GT(addy[static_cast<uint32_t>(slot_)], 0) << n;
        EXPECT_LT(addy[static_cast<uint32_t>(slot_)], 4096) << n;
    }
}
