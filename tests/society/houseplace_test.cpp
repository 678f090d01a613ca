// Placing houses and ships from deeds: the cursor, the checks on the reply,
// the build with its deed, keys, fittings and the placer's move, and
// townhouses taken over inside a town building.
#include <functional>

#include "houses_fixture.h"
#include "map/heights.h"
#include "society/boats.h"

namespace {

using namespace housetest;

// Ids are hexadecimal. Entry 1 has all the settings and three fittings: a locked door, a sign, and
// an item for the pack. Entry 7 has an id below 0x4000 without NOREALMULTI and serves as the bad
// entry. Entry 8 leads to a fitting list with LOCK before any ITEM, which makes a script error
// during the build.
const char* const kPlainHouse =
    "SECTION HOUSE 1\n{\nID 4064\nSPACEX 3\nSPACEY 3\nCHARX 0\nCHARY 4\nCHARZ 0\nHOUSE_ITEM 1\nHOUSE_DEED 10\n"
    "LOCKDOWNMAX 7\nSECUREMAX 3\nITEMSDECAY 9\n}\n"
    "SECTION HOUSE ITEM 1\n{\nITEM 20\nLOCK\nY 2\nITEM 21\nX 1\nY 3\nZ 2\nITEM 22\nPACK\nMOVEABLE\nDECAY\n}\n"
    // A small entry that checks the least ground.
    "SECTION HOUSE 2\n{\nID 4064\nSPACEX 0\nSPACEY 0\nHOUSE_ITEM 1\nNAME a hut\n}\n"
    // No fittings, no keys, a plain item, a ship.
    "SECTION HOUSE 3\n{\nID 4064\nSPACEX 3\nSPACEY 3\n}\n"
    "SECTION HOUSE 4\n{\nID 4064\nSPACEX 3\nSPACEY 3\nNOKEY\nHOUSE_ITEM 1\n}\n"
    "SECTION HOUSE 5\n{\nID 0E05\nNOREALMULTI\nHOUSE_ITEM 1\n}\n"
    "SECTION HOUSE 6\n{\nID 4000\nSPACEX 3\nSPACEY 5\nBOAT\n}\n"
    "SECTION HOUSE 7\n{\nID 0064\n}\n"
    "SECTION HOUSE 8\n{\nID 4064\nHOUSE_ITEM 9\n}\nSECTION HOUSE ITEM 9\n{\nLOCK\n}\n"
    "EOF\n";

class PlaceTest : public HouseFixture {
protected:
    void SetUp() override {
        HouseFixture::SetUp();
        HouseScript(kPlainHouse);
    }
};

TEST_F(PlaceTest, TheDeedSendsThePlacementCursorOfItsMulti) {
    Deed(1);
    PlaceHouseStart(slot_, 1);
    const auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"Select location for building."});
    const auto cursors = OfId(sent, 0x99);
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors[0].bytes.size(), 26u);
    EXPECT_EQ(cursors[0].U32(2), 0x00010000u);
    // The cursor names the multi without its 0x4000, so 0x4064 goes out as 0x0064.
    EXPECT_EQ(cursors[0].U16(18), 0x0064);
    // The reply is accepted only while the slot is marked as waiting, and only under the number
    // stored here.
    EXPECT_EQ(targetok[static_cast<uint32_t>(slot_)], 1);
    EXPECT_EQ(targetNumber[static_cast<uint32_t>(slot_)], kPlacementTarget);
}

TEST_F(PlaceTest, ABuildConsumesTheDeedAndMakesKeysFittingsAndMovesThePlacer) {
    const cWorldItem* deed = Deed(1);
    // Kept by value because the build deletes the deed, after which only its serial can be asked
    // about.
    const int32_t deedSerial = deed->serial;
    PlaceAt(1, 110, 110);
    cWorldItem* house = At(110, 110, kHouseId);
    ASSERT_NE(house, nullptr);
    // The entry has no NAME, so the house is called after the placer.
    EXPECT_STREQ(house->name, "Owner's house");
    EXPECT_EQ(house->ownSerial, placer_->serial);
    EXPECT_EQ(house->lockDownMax, 7);
    EXPECT_EQ(house->secureMax, 3);
    // ITEMSDECAY ends up in more4, and HOUSE_DEED in morex, where the house remembers which deed
    // it came from.
    EXPECT_EQ(house->more4, 9);
    EXPECT_EQ(house->morex, 10);
    EXPECT_EQ(house->movable, 2);
    EXPECT_TRUE(Gone(deedSerial));
    EXPECT_GE(Keys(house), 1);

    // Fittings are placed relative to the house: Y 2 puts the door at 110, 112, and X 1, Y 3, Z 2
    // put the sign at 111, 113 and height 2.
    const cWorldItem* door = At(110, 112, kDoorId);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetMore(), static_cast<uint32_t>(house->serial)) << "LOCK ties the door to the house";
    EXPECT_EQ(door->movable, 2);
    EXPECT_EQ(door->ownSerial, placer_->serial);
    const cWorldItem* sign = At(111, 113, kSignId);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->pos.z, 2);
    // Bit 0x01 is the decay mark. The sign's entry has no DECAY line, while the crate's has one
    // and must carry the bit.
    EXPECT_EQ(sign->priv & 0x01, 0);
    int32_t cursor = 0;
    const cWorldItem* crate = nullptr;
    for (cWorldItem* in = pack_->NextInside(cursor); in != nullptr; in = pack_->NextInside(cursor))
        if (in->GetId() == kCrate) crate = in;
    ASSERT_NE(crate, nullptr) << "PACK puts the fitting into the placer's pack";
    // A fitting for the pack gets a place inside the container instead of map coordinates, so a
    // range is checked for x and not one value.
    EXPECT_GE(crate->pos.x, 31);
    EXPECT_LE(crate->pos.x, 120);
    EXPECT_EQ(crate->pos.z, 9);
    EXPECT_EQ(crate->movable, 1);
    EXPECT_EQ(crate->priv & 0x01, 1);

    // CHARX 0 and CHARY 4 move the placer to four tiles south of the centre, out of the building.
    EXPECT_EQ(placer_->pos.x, 110);
    EXPECT_EQ(placer_->pos.y, 114);
}

// Each case arranges the world, places the house number at the target and
// says whether a house stands there afterwards and what the placer was told.
struct cPlaceCase {
    // Also becomes part of the test's name, which may hold only letters, digits and underscores.
    const char* name;
    int32_t number;
    int x, y;
    // Runs after SetUp and before the deed is made. It may be empty when the plain world will do.
    std::function<void(HouseFixture&, cCharacter*)> arrange;
    bool built;
    // Null means that the messages are not looked at, not that there must be none.
    const char* told;
    int houses = 0;  // standing before, on the placer's plane
};

// Without this a failing case would be printed as the raw bytes of the struct.
void PrintTo(const cPlaceCase& c, std::ostream* os) { *os << c.name; }

class PlaceTableTest : public PlaceTest, public ::testing::WithParamInterface<cPlaceCase> {};

TEST_P(PlaceTableTest, Checks) {
    const cPlaceCase& c = GetParam();
    cCharacter* before = placer_;
    if (c.arrange) c.arrange(*this, placer_);
    const cWorldItem* deed = Deed(c.number);
    const int32_t deedSerial = deed->serial;
    const auto told = SysTexts(PlaceAt(c.number, c.x, c.y));
    int standing = 0;
    // Houses on other planes are left out, so the case with a house on plane 1 counts only the new
    // one. Marked items are skipped because they stay in the list until a purge.
    for (cAllItemsIterator all; cWorldItem* item = all.Current(); all.Next())
        if (!item->deleted && item->GetId() == kHouseId && item->pos.plane == before->pos.plane) ++standing;
    // HouseOverHouse begins with one house and builds none, so 1 is expected; an ordinary build
    // from an empty world gives 1 as well.
    EXPECT_EQ(standing, c.built ? 1 + c.houses : c.houses);
    EXPECT_EQ(Gone(deedSerial), c.built) << "the deed goes exactly with a build";
    if (c.told != nullptr) {
        EXPECT_EQ(told, std::vector<std::string>{c.told});
    }
}

auto Rock(int x, int y) {
    // The coordinates are captured by value, since the function runs long after Rock has returned.
    return [x, y](HouseFixture&, cCharacter*) { HouseFixture::Put(x, y, kRock); };
}

// Several cases come in pairs around a limit. With no space given, the square at 109, 109 is
// checked and the one at 111, 111 is not. From 100, 100 a target at x 118 is near enough and 119
// is not. At 2, 2 a space of 3 reaches past the map's edge. A rock in the placer's row or column
// still blocks; one under his own feet does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceTableTest,
    ::testing::Values(
        cPlaceCase{"Open", 1, 110, 110, nullptr, true, nullptr},
        cPlaceCase{"SpaceZeroChecksTheNorthWestSquare", 2, 110, 110, Rock(109, 109), false,
                   "You cannot build your stucture there."},
        cPlaceCase{"SpaceZeroLeavesTheSouthEastFree", 2, 110, 110, Rock(111, 111), true, nullptr},
        cPlaceCase{"BlockedTileInThePlacersRow", 1, 105, 100, Rock(107, 100), false,
                   "You cannot build your stucture there."},
        cPlaceCase{"BlockedTileInThePlacersColumn", 1, 100, 105, Rock(100, 107), false,
                   "You cannot build your stucture there."},
        cPlaceCase{"OnlyThePlacersOwnTileIsExempt", 1, 102, 102, Rock(100, 100), true, nullptr},
        cPlaceCase{"AStaticRock", 1, 130, 128,
                   [](HouseFixture&, cCharacter* p) { p->MoveTo(125, 125, 0, false); }, false,
                   "You cannot build your stucture there."},
        cPlaceCase{"HouseOverHouse", 2, 110, 110,
                   [](HouseFixture&, cCharacter*) { HouseFixture::Put(110, 110, kHouseId); }, false,
                   "You cant build structures inside structures", 1},
        cPlaceCase{"HouseOnAnotherPlaneIsNoObstacle", 1, 110, 110,
                   [](HouseFixture&, cCharacter*) { HouseFixture::Put(110, 110, kHouseId, 0, 1); }, true,
                   nullptr},
        cPlaceCase{"NineteenTilesAway", 1, 119, 100, nullptr, false, "You cannot build your stucture there."},
        cPlaceCase{"EighteenTilesAway", 1, 118, 100, nullptr, true, nullptr},
        cPlaceCase{"GroundOffTheMap", 1, 2, 2, [](HouseFixture&, cCharacter* p) { p->MoveTo(5, 5, 0, false); },
                   false, "You cannot build your stucture there."},
        cPlaceCase{"InTown", 1, 110, 110, [](HouseFixture&, cCharacter*) { HouseFixture::Town(90, 90, 120, 120); },
                   false, " You cannot build houses in town!"},
        cPlaceCase{"InTownWhenAllowed", 1, 110, 110,
                   [](HouseFixture&, cCharacter*) {
                       HouseFixture::Town(90, 90, 120, 120);
                       srvParms.HOUSEINTOWN = 1;
                   },
                   true, nullptr},
        cPlaceCase{"GameMasterSkipsTheRules", 1, 110, 110,
                   [](HouseFixture&, cCharacter* p) {
                       // Both obstacles are set up, a town and a rock inside the house's space, so
                       // the staff bit has to lift both rules.
                       HouseFixture::Town(90, 90, 120, 120);
                       HouseFixture::Put(111, 111, kRock);
                       p->priv = 0x01;
                   },
                   true, nullptr},
        cPlaceCase{"AccountZeroSkipsTheRules", 1, 110, 110,
                   [](HouseFixture&, cCharacter* p) {
                       HouseFixture::Put(111, 111, kRock);
                       p->account = 0;
                   },
                   true, nullptr}),
    [](const ::testing::TestParamInfo<cPlaceCase>& info) { return std::string(info.param.name); });

TEST_F(PlaceTest, TheBaseHeightCountsAStaticOnlyWhereOneStands) {
    // Brings both targets within reach: the limit is 18 tiles.
    placer_->MoveTo(135, 135, 0, false);
    Deed(3);
    // The reply names the crate at height 0. The crate is really there, so its height of 5 is
    // added and the house stands on top of it.
    PlaceAt(3, 140, 140, 0, kCrate);
    const cWorldItem* raised = At(140, 140, kHouseId);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->pos.z, 5) << "the crate stands there";

    Deed(3);
    PlaceAt(3, 130, 140, 0, kCrate);
    const cWorldItem* forged = At(130, 140, kHouseId);
    ASSERT_NE(forged, nullptr);
    EXPECT_EQ(forged->pos.z, 0) << "no crate at 130, 140: the reply lied";
}

TEST_F(PlaceTest, TheDeedIsTheOneDoubleClickedAndMustStayInThePack) {
    cWorldItem* deed = Deed(1);
    PlaceHouseStart(slot_, 1);
    Sent(slot_);
    cWorldItem* other = Inside(pack_->serial, 0x0F0E);
    // The deed is remembered when the cursor goes out. Were it looked up from the last used item
    // on the reply, this innocent item would be consumed and the deed kept.
    placer_->lastUsedItem = other->serial;  // used between cursor and reply
    Dispatch(slot_, Reply(kPlacementTarget, 110, 110));
    EXPECT_NE(At(110, 110, kHouseId), nullptr);
    EXPECT_TRUE(Gone(deed->serial));
    EXPECT_FALSE(Gone(other->serial));

    // A deed dropped to the ground before the reply builds nothing.
    cWorldItem* second = Deed(1);
    PlaceHouseStart(slot_, 1);
    Sent(slot_);
    // The position is set first and the container cleared after it, which puts the deed on the
    // ground two steps from its old owner's pack.
    second->pos = cCoord(101, 101, 0, 0);
    second->SetContSerial(-1);
    Dispatch(slot_, Reply(kPlacementTarget, 130, 110));
    EXPECT_EQ(At(130, 110, kHouseId), nullptr);
    EXPECT_FALSE(Gone(second->serial));
}

TEST_F(PlaceTest, OnlyAReplyUnderThePlacementNumberBuilds) {
    Deed(1);
    PlaceHouseStart(slot_, 1);
    Sent(slot_);
    // A reply under the wrong number must neither build nor use up the waiting cursor, as the
    // proper reply that follows still has to work.
    Dispatch(slot_, Reply(0, 110, 110));
    EXPECT_EQ(At(110, 110, kHouseId), nullptr) << "number 0 was never asked for";
    Dispatch(slot_, Reply(kPlacementTarget, 110, 110));
    EXPECT_NE(At(110, 110, kHouseId), nullptr);
    Dispatch(slot_, Reply(kPlacementTarget, 130, 110));
    EXPECT_EQ(At(130, 110, kHouseId), nullptr) << "one cursor, one reply";
}

TEST_F(PlaceTest, ACancelledCursorBuildsNothing) {
    const cWorldItem* deed = Deed(1);
    PlaceHouseStart(slot_, 1);
    Sent(slot_);
    // A client reports a cancelled cursor with 0xFFFF for both coordinates.
    Bytes cancel = Reply(kPlacementTarget, 0xFFFF, 0xFFFF);
    Dispatch(slot_, cancel);
    EXPECT_FALSE(Gone(deed->serial));
    // The remembered deed is forgotten as well, so that it cannot be picked up by a later reply.
    EXPECT_EQ(PlacementDeed(slot_), -1);
}

TEST_F(PlaceTest, TheStaffCommandBuildsWithoutADeed) {
    placer_->priv = 0x01;
    cWorldItem* used = Deed(2);  // the last used item is left alone
    // There is no deed to name the entry, so the command leaves the house number in addx for the
    // reply to read. The deed in the pack is for entry 2, and a build of entry 1 shows that it was
    // not consulted.
    addx[static_cast<uint32_t>(slot_)] = 1;
    TargetCursor(slot_, kPlainPlacementTarget, "Select location for house.");
    Sent(slot_);
    Dispatch(slot_, Reply(kPlainPlacementTarget, 110, 110));
    EXPECT_NE(At(110, 110, kHouseId), nullptr);
    EXPECT_FALSE(Gone(used->serial));
}

TEST_F(PlaceTest, NamesFittingsKeysAndPlainItems) {
    Deed(2);
    PlaceAt(2, 110, 110);
    const cWorldItem* hut = At(110, 110, kHouseId);
    ASSERT_NE(hut, nullptr);
    EXPECT_STREQ(hut->name, "a hut");

    // Each build moves the placer to the new house, so he is brought back before the next one to
    // keep the distances known.
    placer_->MoveTo(100, 100, 0, false);
    const cWorldItem* deed = Deed(3);
    PlaceAt(3, 90, 110);
    const cWorldItem* bare = At(90, 110, kHouseId);
    ASSERT_NE(bare, nullptr) << "no fittings";
    EXPECT_TRUE(Gone(deed->serial)) << "a bare multi still takes its deed";
    EXPECT_GE(Keys(bare), 1);
    EXPECT_EQ(placer_->pos.x, 90) << "CHARX 0: moved onto the multi";
    EXPECT_EQ(placer_->pos.z, 8) << "CHARZ defaults to 8";

    placer_->MoveTo(100, 100, 0, false);
    Deed(4);
    PlaceAt(4, 85, 100);
    const cWorldItem* keyless = At(85, 100, kHouseId);
    ASSERT_NE(keyless, nullptr);
    EXPECT_EQ(Keys(keyless), 0) << "NOKEY";
}

TEST_F(PlaceTest, APlainItemEntryUsesThePlainCursorAndLeavesThePlacer) {
    const cWorldItem* deed = Deed(5);
    PlaceHouseStart(slot_, 5);
    // An entry marked NOREALMULTI has no outline for the client to draw, so it gets the ordinary
    // target cursor 0x6C and not the multi cursor 0x99.
    const auto cursor = OfId(Sent(slot_), 0x6C);
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0].U32(2), 245u);
    Dispatch(slot_, Reply(245, 104, 104));
    const cWorldItem* mast = At(104, 104, 0x0E05);
    ASSERT_NE(mast, nullptr);
    EXPECT_STREQ(mast->name, "a mast") << "low byte 5";
    EXPECT_TRUE(Gone(deed->serial));
    // A plain item gives no floor to stand on, so unlike after a house the placer stays where he
    // was.
    EXPECT_EQ(placer_->pos.x, 100);
    EXPECT_EQ(placer_->pos.y, 100);
}

TEST_F(PlaceTest, ShipsGoOnWaterOnly) {
    // From here both targets are near enough, 5 and 15 tiles away. Only the ground differs: land
    // at 190, water at 210.
    placer_->MoveTo(195, 100, 0, false);
    const cWorldItem* deed = Deed(6);
    EXPECT_EQ(SysTexts(PlaceAt(6, 190, 100)), std::vector<std::string>{"You cannot build your stucture there."});
    EXPECT_FALSE(Gone(deed->serial));
    PlaceAt(6, 210, 100);
    cWorldItem* ship = At(210, 100, 0x4000);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->type, kShipType);
    EXPECT_TRUE(Gone(deed->serial));
    EXPECT_GE(Keys(ship), 1);
}

TEST_F(PlaceTest, BadEntriesAndScriptErrorsAreLogged) {
    LogCapture log;
    Deed(7);
    // The entry exists but its id is unusable, and number 0 below has no entry at all. Both are
    // refused with the same warning, and no cursor goes out.
    PlaceHouseStart(slot_, 7);
    EXPECT_TRUE(log.Contains('W', "Bad house script # 7!"));
    PlaceHouseStart(slot_, 0);
    EXPECT_TRUE(log.Contains('W', "Bad house script # 0!"));
    EXPECT_TRUE(OfId(Sent(slot_), 0x99).empty());

    Deed(8);
    // The house is put down before its fittings are read, so an error in the fitting list comes
    // too late to stop it.
    PlaceAt(8, 110, 110);
    EXPECT_TRUE(log.Contains('E', "Error in house.scp"));
    EXPECT_NE(At(110, 110, kHouseId), nullptr) << "what was built before the error stays";
}

TEST_F(PlaceTest, IdValuesAndTheFittingLimit) {
    EXPECT_EQ(HouseIdValue("4064"), 0x4064);
    EXPECT_EQ(HouseIdValue("40a4"), 0x40A4);
    // Each character moves the value one hexadecimal digit up: 4 gives 0x4, and the x turns it
    // into 0x40 without adding anything. In the same way -10 is 0x10 with the sign put back, -16.
    EXPECT_EQ(HouseIdValue("4x"), 0x40) << "other characters shift without adding";
    EXPECT_EQ(HouseIdValue("-10"), -16);
    std::string text = "SECTION HOUSE 1\n{\nID 4064\n";
    // More lines than the limit allows. The surplus is dropped with one warning for the entry, not
    // one per line.
    for (int i = 0; i < 900; ++i) text += "HOUSE_ITEM 1\n";
    HouseScript(text + "}\nEOF\n");
    LogCapture log;
    cHouseEntry entry;
    ASSERT_EQ(ReadHouseEntry(1, entry), 1);
    EXPECT_EQ(entry.houseItems.size(), kHouseItemLimit);
    EXPECT_EQ(log.Count('W'), 1);
    // The entry sets none of these three, so the values are the defaults.
    EXPECT_EQ(entry.charZ, 8);
    EXPECT_EQ(entry.lockDownMax, 100);
    EXPECT_EQ(entry.secureMax, 2);
}

// Land at z 1 over 150..175 by 150..175, pavers at z 4 over land 0 on 34..56
// by 150..172, one tile of void land at 80, 160.
class GroundTest : public PlaceTest {
protected:
    void SetUp() override {
        PlaceTest::SetUp();
        // A ship entry with a place of its own for the builder.
        std::string text = kPlainHouse;
        // Added before the last EOF, because an entry placed after that line would lie beyond the
        // script's end. Unlike ship entry 6, this one has its own place for the builder.
        text.insert(text.rfind("EOF"), "SECTION HOUSE 9\n{\nID 4000\nSPACEX 3\nSPACEY 5\nBOAT\nCHARX 0\nCHARY 2\n"
                                       "CHARZ 0\n}\n");
        HouseScript(text);
    }
    void ArrangeMap(cMapWriter& map) override {
        // The base map goes in first, so that the ground set here replaces what it laid on the
        // same tiles.
        HouseFixture::ArrangeMap(map);
        for (int x = 150; x <= 175; ++x)
            for (int y = 150; y <= 175; ++y) map.SetLand(x, y, kGrass, 1);
        for (int x = 34; x <= 56; ++x)
            for (int y = 150; y <= 172; ++y) map.AddStatic(x, y, kFloor, 4);
        map.SetLand(80, 160, 430, 0);
    }
};

// Only the ground at the target counts, not the height or the model in the reply. A reply of z 30
// over the pavers at 40, 166 gives a house and a door at 4 and a placer at 40, 170, 4. Over pavers
// even a reply of 0 with no model, the land beneath, builds at 4.
TEST_F(GroundTest, AHouseStandsOnTheGroundWhateverZTheReplyClaims) {
    struct Case {
        const char* what;
        int x, y, replyZ;
        uint16_t model;
        int8_t ground;
    } cases[] = {
        {"at the land", 155, 155, 1, 0, 1},
        {"above the land", 165, 155, 14, 0, 1},
        {"below the land", 155, 165, -20, 0, 1},
        {"on the pavers", 40, 156, 4, kFloor, 4},
        {"on the land under the pavers", 50, 156, 0, 0, 4},
        {"far above the pavers", 40, 166, 30, 0, 4},
        {"far below the pavers", 50, 166, -40, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight tiles south keeps the builder within reach and outside the three tiles of space
        // the house needs.
        placer_->MoveTo(c.x, c.y + 8, c.ground, false);
        const cWorldItem* deed = Deed(1);
        const int32_t deedSerial = deed->serial;
        PlaceAt(1, c.x, c.y, c.replyZ, c.model);
        const cWorldItem* house = At(c.x, c.y, kHouseId);
        ASSERT_NE(house, nullptr);
        EXPECT_TRUE(Gone(deedSerial));
        EXPECT_EQ(house->pos.z, c.ground);
        const cWorldItem* door = At(c.x, c.y + 2, kDoorId);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->pos.z, c.ground) << "the fittings stand on the ground too";
        EXPECT_EQ(placer_->pos, cCoord(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y + 4), c.ground, 0));
        // The wall is two tiles west of the centre. It blocks a walker at ground height only if
        // the multi really stands at that height.
        EXPECT_FALSE(CanWalkAt(static_cast<int16_t>(c.x - 2), static_cast<int16_t>(c.y), c.ground))
            << "its west wall stops a walker on the ground";
    }
}

TEST_F(GroundTest, NoGroundNoHouseEvenForStaff) {
    // Staff are excused from the town and obstacle rules, but a tile without ground gives no
    // height to build at, so they are refused like anyone else and the deed is kept.
    placer_->priv = 0x01;
    placer_->MoveTo(80, 168, 0, false);
    const cWorldItem* deed = Deed(3);
    EXPECT_EQ(SysTexts(PlaceAt(3, 80, 160, 0)), std::vector<std::string>{"You cannot build your stucture there."});
    EXPECT_EQ(At(80, 160, kHouseId), nullptr);
    EXPECT_FALSE(Gone(deed->serial));
}

TEST_F(GroundTest, AShipLiesOnTheWaterAndItsBuilderStandsOnTheDeck) {
    struct Case {
        const char* what;
        int32_t number;
        int replyZ;
        // Entry 6 names no place, and the builder is put one tile east and south of the centre.
        // Entry 9 gives 0, 2, so its ship at 246, 100 has him at 246, 102.
        int dx, dy;  // where the builder stands from the ship
    } cases[] = {
        {"at the water", 6, -5, 1, 1},
        {"above the water", 6, 14, 1, 1},
        {"below the water", 6, -30, 1, 1},
        {"a place of the entry's own", 9, 14, 0, 2},
    };
    int x = 210;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // He is still aboard the last ship, and has to be taken off it before he is moved back to
        // a spot 15 tiles west of the next target.
        placer_->SetMultiSerial(-1);
        placer_->MoveTo(x - 15, 100, 0, false);
        const cWorldItem* deed = Deed(c.number);
        const int32_t deedSerial = deed->serial;
        PlaceAt(c.number, x, 100, c.replyZ);
        const cWorldItem* ship = At(x, 100, 0x4000);
        ASSERT_NE(ship, nullptr);
        EXPECT_TRUE(Gone(deedSerial));
        EXPECT_EQ(ship->pos.z, kShipZ);
        const cCoord deck(static_cast<uint16_t>(x + c.dx), static_cast<uint16_t>(100 + c.dy), kShipZ, 0);
        EXPECT_EQ(placer_->pos, deck) << "on the deck, not in the mast";
        // Position, displayed height and the serial of the ship he stands on must agree.
        EXPECT_EQ(placer_->dispZ, kShipZ);
        EXPECT_EQ(placer_->multiSerial, ship->serial);
        EXPECT_EQ(DynamicHeight(static_cast<int16_t>(deck.x), static_cast<int16_t>(deck.y), deck.z), deck.z)
            << "the deck's own height there";
        // Twelve tiles apart, at 210, 222, 234 and 246, the ships keep clear of each other.
        x += 12;
    }
}

class TownhouseTest : public HouseFixture {
protected:
    void SetUp() override {
        HouseFixture::SetUp();
        // Must be written before the deed is created, as the deed takes its townhouse record at
        // that moment. The corners are given the wrong way round to show that they are put in
        // order.
        WriteScript(SLOT_TOWNHOUSE, "townhouse.scp",
                    "SECTION TOWNHOUSE 1\n{\nRECT 56 56 50 50\nDOOR1 53 56 0\nSIGN 54 57 0\n}\nEOF\n");
        // The door and the sign are ordinary town items standing exactly where DOOR1 and SIGN say.
        // The townhouse takes them over and does not make its own.
        door_ = Ground(53, 56, kDoorId);
        door_->type = 12;
        sign_ = Ground(54, 57, kSignId);
        deed_ = itemManager->CreateScriptItem(slot_, 30);
        ASSERT_NE(deed_, nullptr);
        deed_->pos = cCoord(40, 40, 0, 0);
        deed_->SetContSerial(pack_->serial);
        // The reply to the townhouse cursor finds its deed through the last used item, so this
        // stands in for the double-click.
        placer_->lastUsedItem = deed_->serial;
    }
    cWorldItem* door_ = nullptr;
    cWorldItem* sign_ = nullptr;
    cWorldItem* deed_ = nullptr;
};

TEST_F(TownhouseTest, OutsideTheRectangleOrWithTheDoorOpenNothingChanges) {
    ASSERT_NE(deed_->townhouse, nullptr);
    EXPECT_EQ(deed_->townhouse->rect->x1, 50) << "kept normalised";
    // The rectangle runs from 50 to 56, so x 57 is the first tile outside.
    UseTownhouseDeed(slot_, cCoord(57, 52, 0, 0));
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"You have to place the deed inside your new home!"});
    // An open door stands on another tile than the one in the script, and that is how it is
    // noticed.
    door_->MoveTo(54, 55, 0);  // swung open
    UseTownhouseDeed(slot_, cCoord(52, 52, 0, 0));
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"Please close the door!"});
    EXPECT_EQ(deed_->type, kTownhouseDeedType);
    EXPECT_EQ(door_->GetMore(), 0u);
}

TEST_F(TownhouseTest, TheDeedBecomesTheTownhouse) {
    // The cursor is set up by hand under number 78, and the reply then takes the same path through
    // the dispatcher as a client's would.
    TargetCursor(slot_, 78, "Select a location in your new home!");
    Sent(slot_);
    Dispatch(slot_, Reply(78, 52, 53));
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"Welcome to your new home!"});
    EXPECT_EQ(deed_->type, kTownhouseType);
    // The same item changes from deed to townhouse: it leaves the pack and lies at the chosen
    // spot, so its serial can serve as the house's for door, sign and keys.
    EXPECT_EQ(deed_->contSerial, -1);
    EXPECT_EQ(deed_->pos.x, 52);
    EXPECT_EQ(deed_->visible, 2);
    EXPECT_EQ(deed_->ownSerial, placer_->serial);
    EXPECT_EQ(door_->GetMore(), static_cast<uint32_t>(deed_->serial));
    EXPECT_EQ(sign_->GetMore(), static_cast<uint32_t>(deed_->serial));
    EXPECT_EQ(sign_->type, 203);
    EXPECT_EQ(sign_->morex, 4);
    EXPECT_EQ(sign_->ownSerial, placer_->serial);
    EXPECT_GE(Keys(deed_), 1);
    // This tile is inside the rectangle but away from the item at 52, 53, so it is the rectangle
    // that finds the house.
    EXPECT_EQ(FindHouseAt(cCoord(55, 55, 0, 0)), deed_);
}

TEST_F(TownhouseTest, ADeedThatLeftThePackSinceItsCursorMakesNoHouse) {
    cCharacter* other = nullptr;
    Playing(101, 100, 2, &other);
    cWorldItem* otherPack = PackOf(other);
    struct Case {
        const char* name;
        int32_t cont;  // where the deed lies when the cursor is answered
    } cases[] = {{"in another player's pack", otherPack->serial}, {"on the ground", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last used item still names the deed, so the check has to look at where the deed lies
        // now.
        deed_->SetContSerial(c.cont);
        // On the ground it is even put inside the rectangle, at the chosen spot, so that nothing
        // but the missing pack can be the reason for refusing it.
        if (c.cont == -1) deed_->MoveTo(52, 53, 0);
        TargetCursor(slot_, 78, "Select a location in your new home!");
        Sent(slot_);
        Dispatch(slot_, Reply(78, 52, 53));
        EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
        EXPECT_EQ(deed_->type, kTownhouseDeedType);
        EXPECT_EQ(deed_->contSerial, c.cont);
        EXPECT_EQ(door_->GetMore(), 0u);
        EXPECT_EQ(FindHouseAt(cCoord(55, 55, 0, 0)), nullptr);
    }
}

TEST_F(TownhouseTest, ASecondDeedForTheNumberIsRefused) {
    LogCapture log;
    // SetUp already made the one deed for townhouse 1. A second is refused when it is created,
    // before it could reach a player.
    EXPECT_EQ(itemManager->CreateScriptItem(slot_, 30), nullptr);
    EXPECT_TRUE(log.Contains('W', "more than one deed for a townhouse 1"));
}

}  // namespace
