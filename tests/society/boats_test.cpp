// Ships on a small sea: building, planks, boarding and landing, steps and
// turns with everything aboard, the tiller man's orders and sailing by the pass.
#include "society/boats.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/serialmultimap.h"
#include "demoset.h"
#include "interact/interact_fixture.h"
#include "interact/speech.h"
#include "map/map_fixtures.h"
#include "server/Timing.h"
#include "server/fixups.h"
#include "testclient.h"
#include "society/multis.h"
#include "world/mapregions.h"

namespace {

// Land.
constexpr uint16_t kSea = 0x00A8;
// Sand is neither impassable nor wet, so it serves both as ground to land on and as an obstacle to
// ships.
constexpr uint16_t kSand = 0x0016;
constexpr uint16_t kSwamp = 0x0050;  // no sea id, but wet
// Statics.
constexpr uint16_t kRock = 0x1363;
constexpr uint16_t kWaterStatic = 0x1797;
// The sea (plane 0) is 256 by 512 tiles, the small plane 1 224 by 64. Ships
// sail only where x or y is beyond 200.
constexpr uint16_t kBlocksX = 32, kBlocksY = 64;
constexpr uint16_t kSmallBlocksX = 28, kSmallBlocksY = 8;
// The shore: sand from x 100 to 104 for y 280 to 320.
constexpr int kShoreX1 = 100, kShoreX2 = 104, kShoreY1 = 280, kShoreY2 = 320;
// One land tile in the open sea.
constexpr int kIslandX = 170, kIslandY = 260;

class BoatTest : public InteractTest {
protected:
    // The client files are written first and then loaded, since the loaders read them from disk.
    // The big sea is plane 0 and the small one plane 1.
    void SetUp() override {
        InteractTest::SetUp();
        cTileDataWriter tiles;
        tiles.SetLand(kSea, kTileImpassable | kTileWet, "water");
        tiles.SetLand(kSand, 0, "sand");
        tiles.SetLand(kSwamp, kTileWet, "swamp");
        tiles.SetTile(kRock, kTileImpassable, 10, 255, "rock");
        tiles.SetTile(kWaterStatic, kTileWet, 0, 255, "water");
        cArtIndexWriter art;
        cMultiWriter multis;
        // The multi numbers 0 to 3 are the ship facing north, east, south and west. As items they
        // are 0x4000 plus the facing, so turning a ship means changing its id.
        for (int facing = 0; facing < 4; ++facing)
            multis.Add(static_cast<uint16_t>(facing), demo::SmallShip(facing));
        // Multi 100 is 0x64, the small house that a test places as item 0x4064.
        multis.Add(100, {{0x0064, 0, 0, 0, 1}, {0x0064, 1, 0, 0, 1}, {0x0064, 0, 1, 0, 1}});

        cMapWriter sea(kBlocksX, kBlocksY);
        sea.FillLand(kSea, -5);
        for (int x = kShoreX1; x <= kShoreX2; ++x)
            for (int y = kShoreY1; y <= kShoreY2; ++y) sea.SetLand(x, y, kSand, 0);
        sea.SetLand(kIslandX, kIslandY, kSand, 0);
        // The single tiles at y 230 are the cases for building and blocking: wet land, sand under
        // a water static, a rock in the sea and a rock on sand. They lie four tiles apart along x.
        sea.SetLand(30, 230, kSwamp, 0);
        sea.SetLand(34, 230, kSand, 0);
        sea.AddStatic(34, 230, kWaterStatic, 0);
        sea.AddStatic(38, 230, kRock, -5);
        sea.SetLand(42, 230, kSand, 0);
        sea.AddStatic(42, 230, kRock, 0);
        cMapWriter small(kSmallBlocksX, kSmallBlocksY);
        small.FillLand(kSea, -5);
        small.AddStatic(1, 1, kWaterStatic, -5);

        ConsoleCapture quiet;
        ASSERT_TRUE(tiles.Write(Path("tiledata.mul")));
        ASSERT_TRUE(art.Write(Path("artidx.mul")));
        ASSERT_TRUE(multis.Write(Path("multi.idx"), Path("multi.mul")));
        WriteMapFiles(sea, dir_);
        // The second map gets a directory of its own, so that its files do not overwrite those of
        // the first.
        ASSERT_EQ(mkdir(Path("small").c_str(), 0755), 0);
        WriteMapFiles(small, Path("small"));
        tileData = new cTileData(dir_);
        ASSERT_EQ(tileData->error, 0u);
        multiStore = new cMulti(dir_ + "/");
        ASSERT_EQ(multiStore->error, 0u);
        mapList = new cMapList(2);
        ASSERT_EQ(mapList->Add(FixtureDef(kBlocksX, kBlocksY), dir_), 1);
        cMapDef smallDef = FixtureDef(kSmallBlocksX, kSmallBlocksY);
        smallDef.CODE = 1;
        ASSERT_EQ(mapList->Add(smallDef, Path("small")), 1);

        slot_ = Playing(150, 350, 2, &captain_);
        captain_->MarkOnline();
        // Seconds between two steps of a sailing ship; the test of the periodic pass counts in
        // these 750 milliseconds.
        srvParms.BOAT_SPEED = 0.75f;
    }
    void TearDown() override {
        // The globals are set back to null after the delete, so neither the base class nor the
        // next test finds a dangling pointer.
        FreeMapList();
        delete multiStore;
        multiStore = nullptr;
        delete tileData;
        tileData = nullptr;
        InteractTest::TearDown();
    }

    // A ship of the small kind built at x, y by the captain, who stands there.
    cWorldItem* Ship(int x, int y, uint8_t plane = 0) {
        // MoveTo takes no plane, so the plane is set by hand and the captain is then filed again
        // in the map grid. Building puts him aboard, and the last call drops the packets of all
        // this so that a test sees only its own.
        captain_->MoveTo(x, y, 0, false);
        captain_->pos.plane = plane;
        mapRegions->AddChar(captain_);
        cWorldItem* ship = Ground(x, y, 0x4000, -5, plane);
        EXPECT_TRUE(BuildBoat(slot_, captain_, ship, 0));
        Sent(slot_);
        return ship;
    }
    // The ship keeps the serials of its parts in its own fields: planks in morex and morey, hold
    // in morez, tiller man in the more value. Null comes back when a serial no longer leads to an
    // item.
    static cWorldItem* Part(const cWorldItem* ship, int32_t part) {
        switch (part) {
        case kPlank1: return FindItemBySerial(ship->morex);
        case kPlank2: return FindItemBySerial(ship->morey);
        case kHold: return FindItemBySerial(ship->morez);
        default: return FindItemBySerial(static_cast<int32_t>(ship->GetMoreB()));
        }
    }
    // Said by an item (the tiller man) to the slot.
    std::vector<std::string> Spoken(int32_t slot) {
        // Leaves out speech from the system speaker, so refusals sent as system messages do not
        // mix with the answers of the tiller man.
        std::vector<std::string> out;
        for (const auto& p : Sent(slot))
            if (p.id == 0x1C && p.U32(3) != kSystemSpeakerSerial) out.push_back(p.Text(44));
        return out;
    }
    // The item is filed in the grid cell of its own position.
    static bool FiledAt(const cWorldItem* item) {
        // Walks the grid cell of the item's position until the item or the end turns up. The limit
        // of 1000 keeps a damaged list from hanging the test. Moving an item without filing it
        // again would make this false.
        cMapRegionIterator cell(item->pos.x, item->pos.y, 0);
        for (int n = 0; n < 1000; ++n) {
            cWorldItem* found = cell.NextItem();
            if (found == nullptr) return false;
            if (found == item) return true;
        }
        return false;
    }
    static bool CharFiledAt(const cCharacter* ch) {
        cMapRegionIterator cell(ch->pos.x, ch->pos.y, 1);
        for (int n = 0; n < 1000; ++n) {
            cCharacter* found = cell.NextChar();
            if (found == nullptr) return false;
            if (found == ch) return true;
        }
        return false;
    }

    int32_t slot_ = -1;
    cCharacter* captain_ = nullptr;
};

// ---- Tables ----

TEST(BoatTables, TurnCoordBothWays) {
    // A right turn maps an offset dx, dy to -dy, dx, and a left turn to dy, -dx. For 101, 104 the
    // offset 1, 4 turns right into -4, 1, giving 96, 101. Height 7 differs from the centre's -5 to
    // show that z is left alone.
    const cCoord centre(100, 100, -5, 2);
    struct Case {
        int x, y;
        bool right;
        int ex, ey;
    } cases[] = {
        {100, 96, true, 104, 100},  {104, 100, true, 100, 104}, {100, 104, true, 96, 100},
        {96, 100, true, 100, 96},   {101, 104, true, 96, 101},  {100, 96, false, 96, 100},
        {96, 100, false, 100, 104}, {102, 97, false, 97, 98},   {100, 100, true, 100, 100},
    };
    for (const Case& c : cases) {
        const cCoord out = TurnCoord(centre, cCoord(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), 7, 2), c.right);
        EXPECT_EQ(out.x, c.ex) << c.x << "," << c.y << (c.right ? " right" : " left");
        EXPECT_EQ(out.y, c.ey) << c.x << "," << c.y << (c.right ? " right" : " left");
        EXPECT_EQ(out.z, 7);
        EXPECT_EQ(out.plane, 2);
    }
}

// The offsets cannot all be computed by turning those of the north facing. The tiller man of class
// 0 stands at 1, 4 there, which a right turn would bring to -4, 1, but the table has -4, 0 for
// east. The parts must be placed from the table at each turn.
TEST(BoatTables, PartOffsetsByClassAndFacing) {
    // class, facing; plank 1, plank 2, hold, tiller man.
    struct Row {
        int sizeClass, facing;
        cPartOffset o[4];
    } rows[] = {
        {0, 0, {{-2, 0}, {2, 0}, {0, -4}, {1, 4}}},   {0, 1, {{0, -2}, {0, 2}, {4, 0}, {-4, 0}}},
        {0, 2, {{2, 0}, {-2, 0}, {0, 4}, {0, -4}}},   {0, 3, {{0, 2}, {0, -2}, {-4, 0}, {4, 0}}},
        {1, 0, {{-2, 0}, {2, 0}, {0, -4}, {1, 5}}},   {1, 1, {{0, -2}, {0, 2}, {4, 0}, {-5, 0}}},
        {1, 2, {{2, 0}, {-2, 0}, {0, 4}, {0, -5}}},   {1, 3, {{0, 2}, {0, -2}, {-4, 0}, {5, 0}}},
        {2, 0, {{-2, -1}, {2, -1}, {0, -5}, {1, 5}}}, {2, 1, {{1, -2}, {1, 2}, {5, 0}, {-5, 0}}},
        {2, 2, {{2, 1}, {-2, 1}, {0, 5}, {0, -5}}},   {2, 3, {{-1, 2}, {-1, -2}, {-5, 0}, {5, 0}}},
    };
    for (const Row& r : rows)
        for (int part = 0; part < 4; ++part) {
            const cPartOffset got = ShipPartOffset(r.sizeClass, r.facing, part);
            EXPECT_EQ(got.dx, r.o[part].dx) << r.sizeClass << "/" << r.facing << " part " << part;
            EXPECT_EQ(got.dy, r.o[part].dy) << r.sizeClass << "/" << r.facing << " part " << part;
        }
    // A size class starts at a low byte that is a multiple of four, and two such groups share each
    // class: 0 and 4 give 0, 8 and 12 give 1. A number between the starts, such as 2, or outside 0
    // to 20 gives -1.
    const int32_t classes[][2] = {{0, 0}, {4, 0}, {8, 1}, {12, 1}, {16, 2}, {20, 2}, {2, -1}, {24, -1}, {-4, -1}};
    for (const auto& c : classes) EXPECT_EQ(ShipSizeClass(c[0]), c[1]) << c[0];
}

TEST_F(BoatTest, PlankTogglesAndTheWarning) {
    struct Case {
        uint16_t from, to;
    } cases[] = {
        {0x3E84, 0x3E85}, {0x3E85, 0x3E84}, {0x3E8A, 0x3E89}, {0x3E89, 0x3E8A},
        {0x3EB1, 0x3ED5}, {0x3ED5, 0x3EB1}, {0x3EB2, 0x3ED4}, {0x3ED4, 0x3EB2},
    };
    // The ids form pairs, and toggling goes from either one to the other without a warning. An id
    // outside the pairs is left as it is and logged with the name and id of the item.
    for (const Case& c : cases) {
        cWorldItem* plank = Ground(10, 10, c.from);
        LogCapture log;
        TogglePlank(plank);
        EXPECT_EQ(plank->GetId(), c.to) << std::hex << c.from;
        EXPECT_EQ(log.Count('W'), 0);
    }
    cWorldItem* odd = Ground(10, 10, 0x3E86);
    snprintf(odd->name, sizeof odd->name, "gangway");
    LogCapture log;
    TogglePlank(odd);
    EXPECT_EQ(odd->GetId(), 0x3E86);
    EXPECT_TRUE(log.Contains('W', "WARNING: Invalid plank ID called! Plank 'gangway' [3e86]"));
}

TEST_F(BoatTest, PartGraphicsAndPlacesFollowEveryTurn) {
    cWorldItem* ship = Ship(150, 350);
    // Low bytes per facing: plank 1, plank 2 (both closed), hold, tiller man.
    const uint8_t graphics[4][4] = {{0xB1, 0xB2, 0xAE, 0x4E}, {0x8A, 0x85, 0x65, 0x53},
                                    {0xB2, 0xB1, 0xB9, 0x4B}, {0x85, 0x8A, 0x93, 0x50}};
    // Four right turns bring the ship round to north, then four left turns go back the other way.
    // Step 5 gives facing (4 - 1) % 4 = 3, which is west, and step 8 gives 0 again.
    for (int step = 1; step <= 8; ++step) {
        const bool right = step <= 4;
        ASSERT_TRUE(Turnboatstuff(ship, right)) << step;
        const int facing = right ? step % 4 : (4 - (step - 4)) % 4;
        EXPECT_EQ(ship->GetId(), 0x4000 + facing) << step;
        // dir counts eight directions and the ship has four facings, hence the factor 2.
        EXPECT_EQ(ship->dir, 2 * facing) << step;
        for (int part = 0; part < 4; ++part) {
            const cWorldItem* p = Part(ship, part);
            EXPECT_EQ(p->GetId(), 0x3E00 | graphics[facing][part]) << "step " << step << " part " << part;
            // The expected places come from the offset table around the mast at 150, 350, which
            // stays put while the ship turns. Errors would add up over the eight steps if the
            // parts were moved from their last places instead.
            const cPartOffset o = ShipPartOffset(0, facing, part);
            EXPECT_EQ(p->pos.x, 150 + o.dx) << "step " << step << " part " << part;
            EXPECT_EQ(p->pos.y, 350 + o.dy) << "step " << step << " part " << part;
            EXPECT_TRUE(FiledAt(p));
        }
    }
}

// ---- Building ----

TEST_F(BoatTest, BuildingRefusesWhatIsNoSea) {
    struct Case {
        const char* what;
        int x, y;
        int32_t lowByte;
        bool built;
        const char* told;
    } cases[] = {
        {"a broken deed", 150, 350, 2, false, "The deed is broken, please contact a Game Master."},
        {"sand", 102, 300, 0, false, "You cannot place your boat there."},
        {"wet land", 30, 230, 0, true, nullptr},
        {"a water static on sand", 34, 230, 0, true, nullptr},
        {"a rock on sand", 42, 230, 0, false, "You cannot place your boat there."},
        {"the open sea", 150, 350, 4, true, nullptr},
    };
    // The low byte 2 is refused as a broken deed because no ship starts there, while 4 is
    // accepted. A refusal must also leave the item's type alone, so that it does not pass for a
    // ship.
    for (const Case& c : cases) {
        captain_->MoveTo(c.x, c.y, 0, false);
        cWorldItem* ship = Ground(c.x, c.y, static_cast<uint16_t>(0x4000 + c.lowByte), 0);
        EXPECT_EQ(BuildBoat(slot_, captain_, ship, c.lowByte), c.built) << c.what;
        const auto told = SysTexts(Sent(slot_));
        if (c.told != nullptr) {
            EXPECT_EQ(told, std::vector<std::string>{c.told}) << c.what;
            EXPECT_NE(ship->type, kShipType) << c.what;
        } else {
            EXPECT_TRUE(told.empty()) << c.what;
            EXPECT_EQ(ship->type, kShipType) << c.what;
        }
        // Building put the captain aboard; he is unlinked so that the next case starts with him
        // ashore.
        captain_->SetMultiSerial(-1);
    }
    captain_->MoveTo(150, 350, 0, false);
    // A missing ship item is answered with a message to the player and false.
    EXPECT_FALSE(BuildBoat(slot_, captain_, nullptr, 0));
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"There was an error creating that boat."});
}

TEST_F(BoatTest, BuildingMakesThePartsInOrderAndPutsTheBuilderAboard) {
    captain_->MoveTo(150, 350, 0, false);
    // The item is placed at height 0, and building lowers it to the -5 of the water.
    cWorldItem* ship = Ground(150, 350, 0x4000, 0);
    ASSERT_TRUE(BuildBoat(slot_, captain_, ship, 0));
    EXPECT_EQ(ship->more1, 0);
    EXPECT_EQ(ship->more2, 3);
    EXPECT_EQ(ship->pos.z, -5);
    EXPECT_STREQ(ship->name, "a mast");
    cWorldItem* tiller = Part(ship, kTillerMan);
    cWorldItem* plank1 = Part(ship, kPlank1);
    cWorldItem* plank2 = Part(ship, kPlank2);
    cWorldItem* hold = Part(ship, kHold);
    ASSERT_TRUE(tiller && plank1 && plank2 && hold);
    // New items get rising serials, so comparing them shows the order in which the parts were
    // made.
    EXPECT_LT(tiller->serial, plank2->serial);
    EXPECT_LT(plank2->serial, plank1->serial);
    EXPECT_LT(plank1->serial, hold->serial);
    EXPECT_STREQ(tiller->name, "a tiller man");
    struct Expect {
        const cWorldItem* part;
        uint16_t id;
        int32_t type, type2;
        uint32_t more;
        int dx, dy;
    } expects[] = {
        {tiller, 0x3E4E, 0, 0, 0, 1, 4},
        {plank1, 0x3EB1, kShipType, 3, static_cast<uint32_t>(ship->serial), -2, 0},
        {plank2, 0x3EB2, kShipType, 3, static_cast<uint32_t>(ship->serial), 2, 0},
        {hold, 0x3EAE, 1, 0, static_cast<uint32_t>(ship->serial), 0, -4},
    };
    for (const Expect& e : expects) {
        EXPECT_EQ(e.part->GetId(), e.id) << std::hex << e.id;
        EXPECT_EQ(e.part->type, e.type) << std::hex << e.id;
        EXPECT_EQ(e.part->type2, e.type2) << std::hex << e.id;
        EXPECT_EQ(e.part->GetMore(), e.more) << std::hex << e.id;
        EXPECT_EQ(e.part->pos, cCoord(static_cast<uint16_t>(150 + e.dx), static_cast<uint16_t>(350 + e.dy), -5, 0));
        EXPECT_EQ(e.part->priv & 0x01, 0) << "parts do not decay";
        EXPECT_TRUE(FiledAt(e.part));
    }
    EXPECT_EQ(captain_->pos, cCoord(151, 351, -5, 0)) << "beside the mast, on the deck";
    EXPECT_EQ(captain_->dispZ, -5);
    // Being aboard is stored twice, as multiSerial on the character and as an entry in multichars.
    // Both must agree.
    EXPECT_EQ(captain_->multiSerial, ship->serial);
    EXPECT_TRUE(multichars.Find(ship->serial, captain_->serial));
    EXPECT_EQ(GetSocketBoat(slot_), ship);
}

// ---- Moving ----

TEST_F(BoatTest, TheSeaIsBounded) {
    // The place after the step is what counts. It needs x or y above 200, so 200/200 fails while
    // 201/150 passes, and at least 12 tiles to the east and south edges. On a width of 256, x 244
    // is the last allowed column; on the small plane's 224 it is 212.
    struct Case {
        const char* what;
        int x, y;
        uint8_t plane;
        int32_t dir;
        bool moves;
    } cases[] = {
        {"to 200/200", 201, 199, 0, 5, false},
        {"to 201/150", 201, 151, 0, 0, true},
        {"to 200/212", 201, 212, 0, 6, true},
        {"to 11 tiles off the east edge", 244, 150, 0, 2, false},
        {"to 12 tiles off the east edge", 243, 170, 0, 2, true},
        {"to 11 tiles off the south edge", 150, 500, 0, 4, false},
        {"to the small plane's east edge", 212, 16, 1, 2, false},
        {"inside the small plane", 211, 40, 1, 2, true},
        {"to the small plane's south edge", 150, 52, 1, 4, false},
    };
    for (const Case& c : cases) {
        cWorldItem* ship = Ship(c.x, c.y, c.plane);
        ship->type2 = 1;
        MoveBoat(slot_, c.dir, ship);
        if (c.moves) {
            // Both coordinates are packed into one number, so a change in either shows the move.
            // No y here reaches 10000, so two places cannot give the same value.
            EXPECT_NE(ship->pos.x * 10000 + ship->pos.y, c.x * 10000 + c.y) << c.what;
            EXPECT_EQ(ship->type2, 1) << c.what;
            EXPECT_TRUE(Spoken(slot_).empty()) << c.what;
        } else {
            EXPECT_EQ(ship->pos, cCoord(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), -5, c.plane)) << c.what;
            // A ship that meets the border stops sailing; otherwise each later pass would try the
            // same step and repeat the complaint.
            EXPECT_EQ(ship->type2, 0) << c.what;
            EXPECT_EQ(Spoken(slot_), std::vector<std::string>{"Arr, Sir, we've hit rough waters!"}) << c.what;
        }
        captain_->SetMultiSerial(-1);
    }
}

TEST_F(BoatTest, LandAndOtherShipsAhead) {
    // Placement asks the same of a ship not built yet.
    EXPECT_TRUE(ShipCanLieAt(nullptr, cCoord(kIslandX + 3, kIslandY, -5, 0), 0x4000)) << "north: 5 tiles wide";
    // Facing north the ship covers x 171 to 175 and clears the island at 170. Facing east it
    // covers 169 to 177 and would lie on it.
    EXPECT_FALSE(ShipCanLieAt(nullptr, cCoord(kIslandX + 3, kIslandY, -5, 0), 0x4001)) << "east: 9 tiles long";
    // The island lies in the middle column ahead; the reference column of the
    // parts (x - 2) never sees it.
    cWorldItem* toIsland = Ship(kIslandX, kIslandY + 5);
    // This check alone lets the step through. MoveBoat still refuses, because the hull at y 264
    // would reach four tiles north to the island at y 260, so it must test the whole ship and not
    // just this column.
    EXPECT_FALSE(IsBoatBlocked(toIsland, 0, -1, 0));
    MoveBoat(slot_, 0, toIsland);
    EXPECT_EQ(toIsland->pos.y, kIslandY + 5);
    EXPECT_EQ(Spoken(slot_), std::vector<std::string>{"Arr, somethings in the way!"});

    cWorldItem* ahead = Ship(140, 250);
    cWorldItem* behind = Ship(140, 260);
    // The ship ahead covers y 246 to 254. At 259 the bow of the second one lies at 255 and touches
    // it; at 258 it would lie at 254, inside the other hull.
    MoveBoat(slot_, 0, behind);
    EXPECT_EQ(behind->pos.y, 259) << "one tile of water still between them";
    EXPECT_TRUE(Spoken(slot_).empty());
    MoveBoat(slot_, 0, behind);
    EXPECT_EQ(behind->pos.y, 259) << "its bow would lie under the other ship";
    EXPECT_EQ(Spoken(slot_), std::vector<std::string>{"Arr, somethings in the way!"});
    EXPECT_EQ(ahead->pos.y, 250);

    // Placement asks the same of a ship not built yet.
    EXPECT_FALSE(ShipCanLieAt(nullptr, cCoord(140, 243, -5, 0), 0x4000)) << "over the other ship";
    EXPECT_TRUE(ShipCanLieAt(nullptr, cCoord(140, 240, -5, 0), 0x4000));
    EXPECT_TRUE(ShipCanLieAt(ahead, ahead->pos, ahead->GetId())) << "a ship never blocks itself";

    // A house multi counts as well.
    Ground(200, 299, 0x4064, 0);
    cWorldItem* toHouse = Ship(200, 304);
    MoveBoat(slot_, 0, toHouse);
    EXPECT_EQ(toHouse->pos.y, 304);
    EXPECT_EQ(Spoken(slot_), std::vector<std::string>{"Arr, somethings in the way!"});

    // A rock standing in the sea blocks like land.
    cWorldItem* toRock = Ship(38, 240);
    // Five steps succeed and the sixth is refused: at y 235 the bow is at 231, and one more would
    // put it on the rock at 230.
    for (int n = 0; n < 6; ++n) MoveBoat(slot_, 0, toRock);
    EXPECT_EQ(toRock->pos.y, 235) << "stops with its bow just short of the rock";
}

TEST_F(BoatTest, ABlockedTurnKeepsIdAndHeading) {
    // Turned east the ship would reach the island four tiles to its east.
    cWorldItem* ship = Ship(kIslandX - 4, kIslandY);
    // The ship lies at x 166, so its length turned east would reach x 170. The place and graphic
    // of a part are kept for comparison, because a refused turn must not leave the parts changed
    // while the hull is not.
    const cCoord tillerAt = Part(ship, kTillerMan)->pos;
    EXPECT_FALSE(Turnboatstuff(ship, true));
    EXPECT_EQ(ship->GetId(), 0x4000);
    EXPECT_EQ(ship->dir, 0);
    EXPECT_EQ(Part(ship, kTillerMan)->pos, tillerAt);
    EXPECT_EQ(Part(ship, kTillerMan)->GetId(), 0x3E4E);
    EXPECT_FALSE(Turnboatstuff(ship, false)) << "turned west it reaches as far";
    EXPECT_EQ(ship->GetId(), 0x4000);
    // Three steps north bring the mast to y 257. Turned, the ship is five tiles wide there, y 255
    // to 259, and passes the island at 260 by one tile.
    for (int n = 0; n < 3; ++n) MoveBoat(slot_, 0, ship);
    EXPECT_TRUE(Turnboatstuff(ship, true)) << "three tiles on the water is open";
    EXPECT_EQ(ship->GetId(), 0x4001);
    EXPECT_EQ(ship->dir, 2);
}

TEST_F(BoatTest, ABlockedTurnOrder) {
    // Turned either way the ship would reach the island four tiles east.
    struct Case {
        const char* said;
        int32_t state;  // after the order, sailing before it
        const char* answer;
    } cases[] = {
        {"COME ABOUT", 1, "Aye, sir."},
        {"TURN AROUND", 1, "Aye, sir."},
        {"TURN RIGHT", 0, "Arr,somethings in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        cWorldItem* ship = Ship(kIslandX - 4, kIslandY);
        ship->type2 = 1;
        EXPECT_TRUE(TillerSpeech(slot_, captain_, c.said));
        EXPECT_EQ(Spoken(slot_), std::vector<std::string>{c.answer});
        EXPECT_EQ(ship->type2, c.state) << "coming about leaves a blocked turn to the turn itself";
        EXPECT_EQ(ship->GetId(), 0x4000);
        EXPECT_EQ(ship->dir, 0);
        // The captain is unlinked before the ship is deleted, so he does not keep the serial of an
        // item that is gone. The ship must go because the next case builds at the same spot.
        captain_->SetMultiSerial(-1);
        itemManager->DeleteItem(ship);
    }
}

TEST_F(BoatTest, EverythingAboardMovesAndTurnsWithTheShip) {
    // The crate steps from y 289 to 285: across the border of two grid cells.
    cWorldItem* ship = Ship(60, 292);
    // The crate is put on the deck and linked by hand. It lies 1 east and 3 north of the mast, an
    // offset that no part uses.
    cWorldItem* crate = Ground(61, 289, 0x0E3C, -3);
    ASSERT_TRUE(crate->SetMultiSerial(ship->serial));
    // The thing in the hold is linked to the ship as well, yet its position is a place inside the
    // container. Moving it along with the deck would shift it within the hold.
    cWorldItem* inHold = Inside(Part(ship, kHold)->serial);
    ASSERT_TRUE(inHold->SetMultiSerial(ship->serial));
    const cCoord heldAt = inHold->pos;
    const cCoord captainWas = captain_->pos;
    for (int n = 0; n < 4; ++n) MoveBoat(slot_, 0, ship);
    EXPECT_EQ(ship->pos.y, 288);
    EXPECT_EQ(crate->pos, cCoord(61, 285, -3, 0));
    EXPECT_EQ(inHold->pos, heldAt) << "contents keep their place in the container";
    EXPECT_EQ(captain_->pos.x, captainWas.x);
    EXPECT_EQ(captain_->pos.y, captainWas.y - 4);
    EXPECT_EQ(captain_->multiSerial, ship->serial);
    // The grid must follow the new positions. Something left in its old cell would no longer be
    // found by searches around the ship.
    EXPECT_TRUE(FiledAt(ship));
    EXPECT_TRUE(FiledAt(crate));
    EXPECT_TRUE(CharFiledAt(captain_));
    for (int part = 0; part < 4; ++part) EXPECT_TRUE(FiledAt(Part(ship, part)));
    EXPECT_EQ(FindBoatAt(crate->pos), ship);

    ASSERT_TRUE(Turnboatstuff(ship, true));
    // The crate's offset from the mast at 60, 288 is 1, -3. A right turn makes it 3, 1, so it ends
    // at 63, 289.
    EXPECT_EQ(crate->pos, cCoord(63, 289, -3, 0));
    // Boarded one east and one south of the mast, he comes round to its south-west.
    EXPECT_EQ(captain_->pos.x, 59);
    EXPECT_EQ(captain_->pos.y, 289);
    EXPECT_TRUE(FiledAt(crate));
    // Moving and turning must keep the links, or the next step would leave the crate behind.
    EXPECT_TRUE(multiitems.Find(ship->serial, crate->serial));
    EXPECT_TRUE(multichars.Find(ship->serial, captain_->serial));
    EXPECT_EQ(FindBoatAt(crate->pos), ship);
    EXPECT_EQ(FindBoatAt(captain_->pos), ship);
}

// The world files keep no multi links: at load every item and character
// comes back unlinked and the relink files what stands on the ship. Its own
// parts are not filed, so each step and turn moves every part once, however
// often the world was loaded, while a crate on the deck keeps sailing along.
TEST_F(BoatTest, AfterTheLoadRelinkEveryPartMovesOnceAndTheDeckItemWithIt) {
    InstallMultiHooks();
    cWorldItem* ship = Ship(150, 350);
    cWorldItem* crate = Ground(151, 351, 0x0E3C, -5);
    cWorldItem* inHold = Inside(Part(ship, kHold)->serial);
    // Records how the four parts and, as the last entry, the crate lie relative to the mast. The
    // list stays equal as long as all of them move exactly as far as the ship.
    auto offsets = [&] {
        std::vector<std::pair<int, int>> out;
        for (int part = 0; part < kShipPartCount; ++part)
            out.emplace_back(Part(ship, part)->pos.x - ship->pos.x, Part(ship, part)->pos.y - ship->pos.y);
        out.emplace_back(crate->pos.x - ship->pos.x, crate->pos.y - ship->pos.y);
        return out;
    };
    const auto built = offsets();
    // The six steps add up to zero in x and y, so each round ends where it began and the next one
    // sails the same water.
    struct Step {
        int32_t dir;
        int dx, dy;
    } const steps[] = {{0, 0, -1}, {2, 1, 0}, {4, 0, 1}, {6, -1, 0}, {1, 1, -1}, {5, -1, 1}};
    // Three rounds, since a part filed anew at each load would drift a little further every time.
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        cAllItemsIterator all;
        // Takes the links off all items, the state in which they come back from the world files,
        // before RelinkMultis builds them again.
        for (cWorldItem* item = all.Current(); item != nullptr; all.Next(), item = all.Current())
            item->SetMultiSerial(-1);
        captain_->SetMultiSerial(-1);
        RelinkMultis();
        for (int part = 0; part < kShipPartCount; ++part) {
            // A part is moved through the serial the ship keeps for it. If it were also filed as
            // something aboard, it would be moved a second time in the same step.
            EXPECT_EQ(Part(ship, part)->multiSerial, -1) << part;
            EXPECT_FALSE(multiitems.Find(ship->serial, Part(ship, part)->serial)) << part;
        }
        EXPECT_EQ(crate->multiSerial, ship->serial);
        EXPECT_EQ(inHold->multiSerial, -1) << "what lies in the hold rides in the hold";
        EXPECT_EQ(ship->multiSerial, -1);
        for (const Step& step : steps) {
            const cCoord was = ship->pos;
            MoveBoat(slot_, step.dir, ship);
            ASSERT_EQ(ship->pos.x, was.x + step.dx) << step.dir;
            ASSERT_EQ(ship->pos.y, was.y + step.dy) << step.dir;
            EXPECT_EQ(offsets(), built) << "direction " << step.dir;
        }
    }
    // A quarter turn and back puts the parts where the facing wants them and
    // carries the crate round once.
    ASSERT_TRUE(Turnboatstuff(ship, true));
    for (int part = 0; part < kShipPartCount; ++part) {
        const cPartOffset o = ShipPartOffset(0, 1, part);
        EXPECT_EQ(Part(ship, part)->pos.x, ship->pos.x + o.dx) << part;
        EXPECT_EQ(Part(ship, part)->pos.y, ship->pos.y + o.dy) << part;
    }
    // The crate at 1, 1 from the mast comes to -1, 1 by the right turn. Had it been carried round
    // twice, it would lie at -1, -1.
    EXPECT_EQ(crate->pos.x, ship->pos.x - 1);
    EXPECT_EQ(crate->pos.y, ship->pos.y + 1);
    ASSERT_TRUE(Turnboatstuff(ship, false));
    EXPECT_EQ(offsets(), built);
}

TEST_F(BoatTest, AShipOfNoKnownSizeIsBlocked) {
    cWorldItem* ship = Ship(150, 350);
    // A first low byte of 2 belongs to no size class, so there are no part offsets to test
    // against. Such a ship counts as blocked rather than free, and a turn leaves it unchanged with
    // one warning in the log.
    ship->more1 = 2;
    ship->more2 = 5;
    ship->SetId(0x4002);
    EXPECT_TRUE(IsBoatBlocked(ship, 0, -1, 0));
    MoveBoat(slot_, 0, ship);
    EXPECT_EQ(ship->pos.y, 350);
    EXPECT_EQ(Spoken(slot_), std::vector<std::string>{"Arr, somethings in the way!"});
    LogCapture log;
    EXPECT_FALSE(Turnboatstuff(ship, true));
    EXPECT_EQ(ship->GetId(), 0x4002);
    EXPECT_EQ(log.Count('W'), 1);
}

// ---- Orders ----

TEST_F(BoatTest, OrdersToTheTillerMan) {
    // type2 is the sailing state: 0 at rest, 1 forward, 2 backward. An order to sail takes its
    // first step at once, and a drift moves sideways without changing the state. STOP and FURL
    // SAIL are obeyed and answered although the call returns false. LEFT or ONE alone is no order,
    // and SET NAME counts only at the start of the sentence.
    struct Case {
        const char* said;
        int32_t stateBefore;
        bool taken;
        int32_t state;
        int dx, dy;
        uint8_t dir;
        const char* answer;
    } cases[] = {
        {"FORWARD", 0, true, 1, 0, -1, 0, "Aye, sir."},
        {"UNFURL SAIL", 0, true, 1, 0, -1, 0, "Aye, sir."},
        {"FURL SAIL", 1, false, 0, 0, 0, 0, "Aye, sir."},
        {"BACKWARD", 0, true, 2, 0, 1, 0, "Aye, sir."},
        {"DRIFT LEFT", 1, true, 1, -1, 0, 0, "Aye, sir."},
        {"ONE RIGHT", 0, true, 0, 1, 0, 0, "Aye, sir."},
        {"ONE", 0, false, 0, 0, 0, 0, nullptr},
        {"STOP", 2, false, 0, 0, 0, 0, "Aye, sir."},
        {"TURN RIGHT", 0, true, 0, 0, 0, 2, "Aye, sir."},
        {"STARBOARD", 0, true, 0, 0, 0, 2, "Aye, sir."},
        {"PORT", 0, true, 0, 0, 0, 6, "Aye, sir."},
        {"TURN AROUND", 0, true, 0, 0, 0, 4, "Aye, sir."},
        {"COME ABOUT", 0, true, 0, 0, 0, 4, "Aye, sir."},
        {"LEFT", 0, false, 0, 0, 0, 0, nullptr},
        {"HELLO THERE", 0, false, 0, 0, 0, 0, nullptr},
        {"I SAID SET NAME WAVE", 0, false, 0, 0, 0, 0, nullptr},
    };
    int x = 40;
    for (const Case& c : cases) {
        // Each case gets its own ship twelve tiles further on, enough for neighbours of nine
        // tiles' length even after a turn. x is already advanced when the place is checked, hence
        // x - 12 below.
        cWorldItem* ship = Ship(x, 380);
        x += 12;
        ship->type2 = c.stateBefore;
        const char* tillerName = "a tiller man";
        EXPECT_EQ(TillerSpeech(slot_, captain_, c.said), c.taken) << c.said;
        EXPECT_EQ(ship->type2, c.state) << c.said;
        EXPECT_EQ(ship->pos.x, x - 12 + c.dx) << c.said;
        EXPECT_EQ(ship->pos.y, 380 + c.dy) << c.said;
        EXPECT_EQ(ship->dir, c.dir) << c.said;
        // None of these sentences may rename the ship, least of all the one that contains SET NAME
        // in the middle.
        EXPECT_STREQ(Part(ship, kTillerMan)->name, tillerName) << c.said;
        const auto spoken = Spoken(slot_);
        if (c.answer != nullptr) EXPECT_EQ(spoken, std::vector<std::string>{c.answer}) << c.said;
        else EXPECT_TRUE(spoken.empty()) << c.said;
        captain_->SetMultiSerial(-1);
    }
}

TEST_F(BoatTest, NamingTheShip) {
    cWorldItem* ship = Ship(150, 350);
    cWorldItem* tiller = Part(ship, kTillerMan);
    EXPECT_TRUE(TillerSpeech(slot_, captain_, "SET NAME SEA WOLF"));
    // The name is taken with the space that follows SET NAME, so two spaces stand before it.
    EXPECT_STREQ(tiller->name, "a ship named  SEA WOLF");
    const std::string longName = "SET NAME " + std::string(51, 'X');
    EXPECT_TRUE(TillerSpeech(slot_, captain_, longName.c_str()));
    // The fixed words with their two spaces take 14 characters, which leaves 35 of the 51 letters:
    // 14 + 35 = 49.
    EXPECT_EQ(std::string(tiller->name), "a ship named  " + std::string(35, 'X')) << "cut to the 49 of the field";
    // Control characters, here a tab and the value 7, each become one space.
    EXPECT_TRUE(TillerSpeech(slot_, captain_, "SET NAME A\tB\x7"));
    EXPECT_STREQ(tiller->name, "a ship named  A B ");
}

TEST_F(BoatTest, OnlyASpeakerAboardNearTheTillerManGivesOrders) {
    cWorldItem* ship = Ship(150, 350);
    cWorldItem* tiller = Part(ship, kTillerMan);
    // Tiller man at 151,354: 19 tiles away, aboard by the multi serial alone.
    captain_->MoveTo(151, 335, -2, false);
    EXPECT_FALSE(TillerSpeech(slot_, captain_, "FORWARD"));
    EXPECT_EQ(ship->type2, 0);
    // At y 336 the tiller man is 18 tiles away and hears the order; the 19 tiles before were one
    // too many. He stands at y 353 afterwards because the order moved the ship a step.
    captain_->MoveTo(151, 336, -2, false);
    EXPECT_TRUE(TillerSpeech(slot_, captain_, "FORWARD"));
    EXPECT_EQ(ship->type2, 1);
    EXPECT_EQ(tiller->pos.y, 353);
    captain_->SetMultiSerial(-1);
    // The captain is still near enough, so the missing link alone makes this fail. The ship sails
    // on.
    EXPECT_FALSE(TillerSpeech(slot_, captain_, "STOP")) << "not aboard";
    EXPECT_EQ(ship->type2, 1);
    EXPECT_FALSE(TillerSpeech(200, captain_, "STOP"));
}

// ---- Boarding and landing ----

TEST_F(BoatTest, BoardingAndLandingWithAPet) {
    cWorldItem* ship = Ship(kShoreX2 + 4, 300);  // plank 1 two tiles off the beach
    captain_->SetMultiSerial(-1);
    // Building put the captain aboard, so he is unlinked and set on the beach before he boards
    // through the plank.
    captain_->MoveTo(kShoreX2, 300, 0, false);
    cCharacter* pet = NewChar(kShoreX2, 302);
    pet->npc = 1;
    ASSERT_TRUE(pet->SetOwnSerial(captain_->serial));
    // This second animal has the same owner and stands close by, but on plane 1. Only x and y
    // would make it look like a companion.
    cCharacter* elsewhere = NewChar(kShoreX2, 301, 1);
    elsewhere->npc = 1;
    ASSERT_TRUE(elsewhere->SetOwnSerial(captain_->serial));
    cWorldItem* plank = Part(ship, kPlank1);
    TogglePlank(plank);  // open

    // EnterBoat works both ways: somebody not aboard is taken onto the deck, and somebody aboard
    // is put ashore.
    EnterBoat(slot_, captain_, plank);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"you entered a boat"});
    // Beside the mast, standing on the deck.
    const cCoord aboard(static_cast<uint16_t>(ship->pos.x + 1), static_cast<uint16_t>(ship->pos.y + 1), -5, 0);
    EXPECT_EQ(captain_->pos, aboard);
    EXPECT_EQ(pet->pos, aboard);
    EXPECT_EQ(pet->multiSerial, ship->serial);
    EXPECT_EQ(elsewhere->pos, cCoord(kShoreX2, 301, 0, 1)) << "only from his own plane";
    EXPECT_EQ(elsewhere->multiSerial, -1);
    EXPECT_EQ(plank->GetId(), 0x3EB1) << "toggled closed by boarding";

    // The plank is opened again, so the refusal that follows comes from the sailing state and not
    // from a closed plank.
    TogglePlank(plank);
    ship->type2 = 1;
    EnterBoat(slot_, captain_, plank);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"You reconsider and do not jump overboard"});
    EXPECT_EQ(captain_->pos, aboard);

    ship->type2 = 0;
    EnterBoat(slot_, captain_, plank);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"You left the boat."});
    // The first good spot, x outer and y inner, from plank x - 2, y - 2.
    const cCoord landed(static_cast<uint16_t>(plank->pos.x - 2), static_cast<uint16_t>(plank->pos.y - 2), 0, 0);
    EXPECT_EQ(captain_->pos, landed);
    EXPECT_EQ(captain_->multiSerial, -1);
    EXPECT_EQ(pet->pos, landed);
    EXPECT_EQ(pet->multiSerial, -1);
    EXPECT_TRUE(CharFiledAt(pet));
    EXPECT_EQ(GetSocketBoat(slot_), nullptr);
}

TEST_F(BoatTest, NoLandingSpotAtSea) {
    cWorldItem* ship = Ship(150, 350);
    cWorldItem* plank = Part(ship, kPlank2);
    TogglePlank(plank);
    EnterBoat(slot_, captain_, plank);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"You cannot get off here!"});
    EXPECT_EQ(captain_->multiSerial, ship->serial);
    // The open plank keeps its graphic, unlike on boarding, where it closes behind the player.
    EXPECT_EQ(plank->GetId(), 0x3ED4) << "leaving does not toggle";
}

TEST_F(BoatTest, ThePassSailsAtItsOwnSpeed) {
    // The accounts object lives in this function while the pointer to it is global. The pointer
    // must be cleared before the test returns.
    cAccounts accounts;
    accountManager = &accounts;
    captain_->MarkOnline();
    ScopedClock clock(100000);
    // The clock and servertime are advanced together throughout, as the pass must see one
    // consistent time.
    servertime = 100000;
    ResetPeriodicChecks();
    speedParms.CHECK_ITEMS = 1000;
    cWorldItem* ship = Ship(150, 350);
    ship->type2 = 1;
    RunPeriodicChecks();  // item checks are due in the first pass: no step
    const int startY = ship->pos.y;
    struct Step {
        uint32_t advance;
        int moved;
    } steps[] = {{10, 1}, {500, 1}, {249, 1}, {1, 2}, {749, 2}, {1, 3}, {2000, 4}, {1, 4}};
    for (const Step& s : steps) {
        clock.Advance(s.advance);
        servertime += s.advance;
        RunPeriodicChecks();
        EXPECT_EQ(startY - ship->pos.y, s.moved) << "after " << s.advance;
    }
    ship->type2 = 2;
    clock.Advance(750);
    servertime += 750;
    RunPeriodicChecks();
    // One step south takes the distance from 4 back to 3, which shows that the state alone chooses
    // between bow and stern.
    EXPECT_EQ(startY - ship->pos.y, 3) << "backward";
    ResetPeriodicChecks();
    accountManager = nullptr;
}

TEST_F(BoatTest, APlayerBoardsByDoubleClickAndSailsBySpeech) {
    cWorldItem* ship = Ship(150, 350);
    captain_->SetMultiSerial(-1);
    // Plank 1 lies at x 148, so the captain stands two tiles west of it, at the height of the
    // water.
    captain_->MoveTo(146, 350, -5, false);
    cWorldItem* plank = Part(ship, kPlank1);
    Dispatch(slot_, testclient::DoubleClickPacket(static_cast<uint32_t>(plank->serial)));
    // A closed plank is treated as locked. It has to be toggled open before a double click takes
    // the player aboard.
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"That is locked."});
    TogglePlank(plank);
    AdvanceClock(5000);  // past the pause between two uses
    servertime += 5000;
    Dispatch(slot_, testclient::DoubleClickPacket(static_cast<uint32_t>(plank->serial)));
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"you entered a boat"});
    EXPECT_EQ(captain_->multiSerial, ship->serial);

    // The speech table is global, so it is emptied before the handlers are installed.
    speechEntries.Reset();
    InstallSpeechHandlers();
    // The words are sent in lower case and still reach the tiller man, whereas the direct calls of
    // TillerSpeech in the other tests pass capitals.
    Dispatch(slot_, testclient::SpeechPacket("forward"));
    EXPECT_EQ(ship->type2, 1);
    EXPECT_EQ(ship->pos.y, 349);
    EXPECT_EQ(captain_->pos.y, 350) << "boarded at y 351";
    Dispatch(slot_, testclient::SpeechPacket("stop"));
    EXPECT_EQ(ship->type2, 0);
}

// ---- The demo harbour ----

class DemoHarbourTest : public InteractTest {
protected:
    // Uses the demo client data in place of the small hand-made sea. The client files go into a
    // subdirectory and the scripts beside it, and the map definitions are read from maps.scp, so
    // that script must be in its slot before LoadMapDefinitions runs.
    void SetUp() override {
        InteractTest::SetUp();
        const std::string data = dir_ + "/client";
        ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
        ASSERT_TRUE(demo::WriteDemoSet(data, dir_));
        ConsoleCapture quiet;
        scriptSlots[SLOT_MAPS] = new cScript("maps.scp", 0);
        tileData = new cTileData(data);
        ASSERT_EQ(tileData->error, 0u);
        multiStore = new cMulti(data);
        ASSERT_EQ(multiStore->error, 0u);
        ASSERT_EQ(LoadMapDefinitions(data), 1);
    }
    void TearDown() override {
        // The same order as in the other fixture: maps, multis, then tile data, each pointer
        // cleared after its delete.
        FreeMapList();
        delete multiStore;
        multiStore = nullptr;
        delete tileData;
        tileData = nullptr;
        InteractTest::TearDown();
    }
};

TEST_F(DemoHarbourTest, AShipSailsAlongTheHarbourAndItsCrewLandsOnTheBeach) {
    // Plank 1 (x - 2) lies two tiles off the beach.
    const int x = demo::kHarbourX1 + 3;
    cCharacter* captain = nullptr;
    const int32_t slot = Playing(x, demo::kHarbourY2 - 8, 2, &captain);
    cCharacter* pet = NewChar(x, demo::kHarbourY2 - 7);
    pet->npc = 1;
    ASSERT_TRUE(pet->SetOwnSerial(captain->serial));
    cWorldItem* ship = Ground(x, demo::kHarbourY2 - 8, 0x4000, -5);
    ASSERT_TRUE(BuildBoat(slot, captain, ship, 0));
    // Building takes only the builder aboard, so the pet is set on the deck and linked by hand.
    // The link is what makes it sail along.
    pet->MoveTo(x + 1, demo::kHarbourY2 - 7, -3, false);
    ASSERT_TRUE(pet->SetMultiSerial(ship->serial));

    EXPECT_TRUE(TillerSpeech(slot, captain, "FORWARD"));
    // The order has already made the first step. The loop ends when MoveBoat meets an obstacle and
    // sets the state to 0; the limit of 100 ends the test if that does not happen.
    for (int n = 0; n < 100 && ship->type2 == 1; ++n) MoveBoat(slot, ship->dir, ship);
    // The tiller man looks four tiles past the bow.
    EXPECT_EQ(ship->pos.y, demo::kHarbourY1 + 7) << "sailed the harbour's length up to its north shore";
    EXPECT_EQ(ship->type2, 0);
    EXPECT_EQ(captain->pos.y, demo::kHarbourY1 + 8) << "boarded beside the mast";
    EXPECT_EQ(pet->pos.y, demo::kHarbourY1 + 8);

    cWorldItem* plank = FindItemBySerial(ship->morex);
    ASSERT_NE(plank, nullptr);
    TogglePlank(plank);
    // Drops what was sent during the voyage, so that the message about leaving stands alone.
    Sent(slot);
    EnterBoat(slot, captain, plank);
    EXPECT_EQ(SysTexts(Sent(slot)), std::vector<std::string>{"You left the boat."});
    // Plank 1 lies at kHarbourX1 + 1, kHarbourY1 + 7. The search for a landing spot starts two
    // tiles less in both, at kHarbourX1 - 1, kHarbourY1 + 5, which is on the beach.
    const cCoord beach(static_cast<uint16_t>(demo::kHarbourX1 - 1), static_cast<uint16_t>(demo::kHarbourY1 + 5), 0, 0);
    EXPECT_EQ(captain->pos, beach);
    EXPECT_EQ(pet->pos, beach);
    EXPECT_EQ(captain->multiSerial, -1);
    EXPECT_EQ(pet->multiSerial, -1);
}

}  // namespace
