// Which multi covers a spot, what an id is, the ground a house covers and
// the keys that open it, over a multi store written for the test.
#include "multiwriter.h"
#include "society/multis.h"
#include "world/world_fixture.h"

namespace {

// Multi 0x64 a house of three tiles in a row, the middle one invisible;
// 0x65 a small house of one tile; 0x01 a ship of one tile.
class MultiLookupTest : public WorldTest {
protected:
    // The base set-up comes first, as the files are written below its folder. The store reads them
    // once when it is made, so all multis have to be added before that.
    void SetUp() override {
        WorldTest::SetUp();
        cMultiWriter writer;
        // Each tile is an id, its offsets in x, y and z from the multi's origin, and a flag that
        // is 0 for an invisible tile. Besides the row, this house has a tile at 0,5, far from its
        // origin.
        writer.Add(0x64, {{0x0064, 0, 0, 0, 1}, {0x0065, 1, 0, 0, 0}, {0x0066, 2, 0, 0, 1}, {0x0066, 0, 5, 0, 1}});
        writer.Add(0x65, {{0x0067, 0, 0, 0, 1}});
        writer.Add(0x01, {{0x0068, 0, 0, 0, 1}});
        writer.Add(0x18, {{0x0068, 0, 0, 0, 1}});
        ASSERT_TRUE(writer.Write(Path("multi.idx"), Path("multi.mul")));
        ConsoleCapture quiet;
        LogCapture loading;
        multiStore = new cMulti(dir_ + "/");
        ASSERT_EQ(multiStore->error, 0u);
        // The written files do not mark houses, so the flag is set by hand. Without it the two
        // would not be found as houses.
        multiStore->multis[0x64].house = 1;
        multiStore->multis[0x65].house = 1;
    }

    // The item's id is 0x4000 plus the number in the store, so 0x4064 stands for multi 0x64.
    static cWorldItem* Multi(int x, int y, uint16_t id, uint8_t plane = 0) {
        cWorldItem* item = GroundItem(x, y, 0, plane);
        item->SetId(id);
        return item;
    }
};

TEST_F(MultiLookupTest, OnlyVisibleTilesCoverASpot) {
    cWorldItem* house = Multi(100, 100, 0x4064);
    EXPECT_TRUE(IsInMulti(cCoord(100, 100, 0, 0), house));
    EXPECT_TRUE(IsInMulti(cCoord(102, 100, 50, 3), house)) << "height and plane are not compared here";
    EXPECT_FALSE(IsInMulti(cCoord(101, 100, 0, 0), house)) << "an invisible tile";
    EXPECT_FALSE(IsInMulti(cCoord(103, 100, 0, 0), house));
    EXPECT_FALSE(IsInMulti(cCoord(100, 100, 0, 0), nullptr));
    // The house has a tile at 101,100, but an invisible one, so the search finds no house there
    // either.
    EXPECT_EQ(FindHouseAt(cCoord(101, 100, 0, 0)), nullptr);
    EXPECT_EQ(FindHouseAt(cCoord(102, 100, 0, 0)), house);
    EXPECT_EQ(FindMultiAt(cCoord(100, 105, 0, 0)), house);

    LogCapture log;
    // 0x6004 less 0x4000 is 8196, a number outside the store. 0x4070 gives 112, which is in range
    // but has no tiles. Both answer false and log their own error.
    EXPECT_FALSE(IsInMulti(cCoord(100, 100, 0, 0), Multi(200, 200, 0x6004)));
    EXPECT_TRUE(log.Contains('E', "Invalid multi num:8196"));
    EXPECT_FALSE(IsInMulti(cCoord(100, 100, 0, 0), Multi(200, 200, 0x4070)));
    EXPECT_TRUE(log.Contains('E', "Empty multi num:112"));
}

TEST_F(MultiLookupTest, ANearerMultiBesideTheSpotHidesNoHouseThatCoversIt) {
    // The big house's tile at 100,105 lies 5 tiles from its origin; the small
    // house stands one tile from the spot but does not cover it.
    cWorldItem* big = Multi(100, 100, 0x4064);
    cWorldItem* small = Multi(101, 105, 0x4065);
    EXPECT_EQ(FindHouseAt(cCoord(100, 105, 0, 0)), big);
    EXPECT_EQ(FindMultiAt(cCoord(100, 105, 0, 0)), big);
    // The big house has no tile at offset 1,5, so here the small one is the one that covers the
    // spot.
    EXPECT_EQ(FindHouseAt(cCoord(101, 105, 0, 0)), small);
    EXPECT_EQ(FindBoatAt(cCoord(100, 105, 0, 0)), nullptr) << "houses are no boats";
}

// IsInMulti compares no planes, so the searches must sort out multis of another plane themselves.
TEST_F(MultiLookupTest, OnlyMultisOnThePlaneOfTheSpotCount) {
    cWorldItem* elsewhere = Multi(100, 100, 0x4064, 1);
    EXPECT_EQ(FindHouseAt(cCoord(100, 100, 0, 0)), nullptr);
    EXPECT_EQ(FindMultiAt(cCoord(100, 100, 0, 0)), nullptr);
    EXPECT_EQ(FindHouseAt(cCoord(100, 100, 0, 1)), elsewhere);
}

TEST_F(MultiLookupTest, ShipsAndTownhouses) {
    cWorldItem* ship = Multi(300, 300, 0x4001);
    cWorldItem* last = Multi(320, 300, 0x4018);
    EXPECT_EQ(FindBoatAt(cCoord(300, 300, 0, 0)), ship);
    EXPECT_EQ(FindBoatAt(cCoord(320, 300, 0, 0)), last) << "0x4018 still counts as a ship";
    EXPECT_EQ(FindHouseAt(cCoord(300, 300, 0, 0)), nullptr);

    // A townhouse is an ordinary item with a type and a record. Its ground is the record's
    // rectangle and not a set of tiles from the store.
    cWorldItem* town = GroundItem(500, 500);
    town->SetId(0x0BD2);
    town->type = kTownhouseType;
    cTownhouse record;
    record.rect = cRect(495, 495, 505, 510);
    town->townhouse = &record;
    EXPECT_EQ(FindHouseAt(cCoord(505, 510, 0, 0)), town) << "the border counts";
    EXPECT_EQ(FindHouseAt(cCoord(506, 500, 0, 0)), nullptr);
    // A townhouse is a kind of its own, so a search for ships and houses passes it by, while
    // FindHouseAt takes it in.
    EXPECT_EQ(FindMultiByKind(cCoord(500, 500, 0, 0), kFindShips | kFindHouses), nullptr);
    cRect rect;
    GetHouseRect(town, rect);
    EXPECT_EQ(rect.x2, 505);
    EXPECT_EQ(rect.y2, 510);
    record.rect.reset();
    EXPECT_EQ(FindHouseAt(cCoord(500, 500, 0, 0)), nullptr) << "no ground without its rectangle";
    // The record is a local of this test, so the item must not keep pointing to it.
    town->townhouse = nullptr;

    // For a house from the store the rectangle spans its tiles: offsets 0 to 2 in x and 0 to 5 in
    // y from 100,100 give 102 and 105.
    GetHouseRect(Multi(100, 100, 0x4064), rect);
    EXPECT_EQ(rect.x1, 100);
    EXPECT_EQ(rect.x2, 102);
    EXPECT_EQ(rect.y2, 105);
}

// Ships are told by id alone, from 0x4000 to 0x4018, so 0x4000 counts although this store holds no
// multi 0. The cases stand on both sides of the limits.
TEST_F(MultiLookupTest, KindsOfIds) {
    struct Case {
        uint16_t id;
        bool house, ship, tent;
        const char* logged;
    } cases[] = {
        {0x4064, true, false, false, nullptr},
        {0x4000, false, true, false, nullptr},
        {0x4018, false, true, false, nullptr},
        {0x4019, false, false, false, nullptr},
        // The store's own list counts tents among the houses.
        {0x4070, true, false, true, nullptr},
        {0x4073, true, false, true, nullptr},
        {0x3FFF, false, false, false, nullptr},
        {0x6004, false, false, false, "ishouse: Invalid multi num:8196"},
        {0x8064, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so an error logged by one id is not counted for the next.
        LogCapture log;
        EXPECT_EQ(ishouse(c.id), c.house) << std::hex << c.id;
        // The ship and tent tests take a signed id. 0x8064 turns negative there and must still be
        // neither.
        EXPECT_EQ(IsShipMulti(static_cast<int16_t>(c.id)), c.ship) << std::hex << c.id;
        EXPECT_EQ(IsTentMulti(static_cast<int16_t>(c.id)), c.tent) << std::hex << c.id;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Contains('E', c.logged)) << std::hex << c.id;
        } else {
            EXPECT_EQ(log.Count('E'), 0) << std::hex << c.id;
        }
    }
}

TEST_F(MultiLookupTest, KeysGoToPackAndBankAndAllAreDeletedTogether) {
    cCharacter* owner = CharAt(100, 100);
    // The keys go into the pack, so the owner needs one before any are made.
    ASSERT_NE(owner->CreateBackpack(), nullptr);
    cWorldItem* house = Multi(100, 100, 0x4064);
    cWorldItem* tent = Multi(120, 100, 0x4070);
    struct Case {
        const cWorldItem* multi;
        uint16_t keyId;
        const char* name;
    } cases[] = {{house, 0x100F, "a house key"}, {tent, 0x1010, "a tent key"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(CreateHouseKeys(owner, c.multi, c.multi->GetId())) << c.name;
        cWorldItem* packKey = owner->FindKeyFor(c.multi);
        ASSERT_NE(packKey, nullptr) << c.name;
        EXPECT_EQ(packKey->GetId(), c.keyId);
        EXPECT_STREQ(packKey->name, c.name);
        EXPECT_EQ(packKey->priv & 0x02, 0x02) << "keys are newbie items";
        cWorldItem* bank = owner->FindBankBox(0);
        ASSERT_NE(bank, nullptr) << "a box is made where none was";
        int32_t cursor = 0;
        int inBank = 0;
        // A key belongs to a multi through its type and its more value, which holds the multi's
        // serial. Counting by both leaves out other things in the box.
        for (cWorldItem* i = bank->NextInside(cursor); i != nullptr; i = bank->NextInside(cursor))
            if (i->type == kKeyType && i->GetMore() == static_cast<uint32_t>(c.multi->serial)) ++inBank;
        EXPECT_EQ(inBank, 1) << c.name;
    }
    EXPECT_EQ(cases[0].multi, house);
    // A key handed to another lies in his bank box; it goes all the same.
    cCharacter* friendly = CharAt(110, 100);
    cWorldItem* theirs = friendly->GetBankBox(0);
    // The key is made by hand with the type and serial that the deletion looks for, since
    // CreateHouseKeys makes keys for the owner alone.
    cWorldItem* given = itemManager->SpawnItem(friendly, 1, "a house key", false, 0x100F, 0, false);
    given->type = kKeyType;
    given->SetMore(static_cast<uint32_t>(house->serial));
    theirs->AddItem(given, -1, -1, false);
    DeleteHouseKeys(house);
    itemManager->PurgeDeleted();
    cAllItemsIterator all;
    int houseKeys = 0, tentKeys = 0;
    // The whole world is searched, as keys may lie with other characters. Next only moves the
    // iterator, so the item has to be fetched again after it.
    for (cWorldItem* i = all.Current(); i != all.End(); all.Next(), i = all.Current()) {
        if (i->deleted || i->type != kKeyType) continue;
        if (i->GetMore() == static_cast<uint32_t>(house->serial)) ++houseKeys;
        if (i->GetMore() == static_cast<uint32_t>(tent->serial)) ++tentKeys;
    }
    EXPECT_EQ(houseKeys, 0);
    // The tent's two keys are the one in the owner's pack and the one in his bank.
    EXPECT_EQ(tentKeys, 2) << "another multi's keys stay";
    // A null multi must be accepted without a crash.
    DeleteHouseKeys(nullptr);
}

// Ownership goes by account and not by character: the house names owner, and alt passes because
// both have account 7. A house without an owner serial belongs to nobody, and a null on either
// side gives false.
TEST_F(MultiLookupTest, OwnerAccount) {
    cCharacter* owner = CharAt(100, 100);
    cCharacter* alt = CharAt(101, 100);
    cCharacter* stranger = CharAt(102, 100);
    owner->account = alt->account = 7;
    stranger->account = 8;
    cWorldItem* house = Multi(100, 100, 0x4064);
    EXPECT_FALSE(IsOwnerAccount(house, alt)) << "no owner yet";
    house->SetOwnSerial(owner->serial);
    EXPECT_TRUE(IsOwnerAccount(house, alt));
    EXPECT_TRUE(IsOwnerAccount(house, owner));
    EXPECT_FALSE(IsOwnerAccount(house, stranger));
    EXPECT_FALSE(IsOwnerAccount(nullptr, owner));
    EXPECT_FALSE(IsOwnerAccount(house, nullptr));
}

}  // namespace
