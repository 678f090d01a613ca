/*
 * Builds a complete small world in memory and on disk for the house tests, then offers helpers to
 * place a house and look at the result. SetUp writes tiles, multis and a map, loads them as client
 * files, installs the hooks and puts a connected placer with a pack into the world. A placement
 * test usually supplies a house script, makes a deed, answers its cursor through PlaceAt and then
 * searches the items. Much of the state lives in globals such as srvParms, location, region and
 * multiStore, so TearDown has to put back or clear what SetUp and Town change.
 */
#pragma once
// A small land of grass with a sea in its east, one house multi and the
// small ship, the scripts a test writes, and a placer on a game connection.
#include <string>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/worldtables.h"
#include "demoset.h"
#include "gm/housetargets.h"
#include "gm/targeting.h"
#include "interact/interact_fixture.h"
#include "map/map_fixtures.h"
#include "map/regions.h"
#include "net/login.h"
#include "net/prompts.h"
#include "server/Timing.h"
#include "server/doors.h"
#include "society/houseentries.h"
#include "society/houseregister.h"
#include "society/houses.h"
#include "society/multis.h"
#include "world/mapregions.h"

namespace housetest {

constexpr uint16_t kGrass = 0x0003;
constexpr uint16_t kSea = 0x00A8;
constexpr uint16_t kRock = 0x1363;   // blocks, 10 high
constexpr uint16_t kCrate = 0x0E3D;  // walkable, 5 high
constexpr uint16_t kWall = 0x0064;
constexpr uint16_t kFloor = 0x0065;
constexpr uint16_t kDoorId = 0x0675;
constexpr uint16_t kSignId = 0x0BD2;
// The graphic is 0x4000 plus the multi's index, so this one refers to the parts SetUp stores at
// 0x64.
constexpr uint16_t kHouseId = 0x4064;  // 5 by 5 tiles, centred, a gap in the south wall
constexpr int kSeaX = 200;             // sea from here east
constexpr uint16_t kBlocks = 32;       // 256 by 256 tiles

}  // namespace housetest

// Derived fixtures call SetUp and TearDown of this class from their own, and may override
// ArrangeMap to change the statics.
class HouseFixture : public InteractTest {
protected:
    void SetUp() override {
        using namespace housetest;
        InteractTest::SetUp();
        cTileDataWriter tiles;
        tiles.SetLand(kGrass, 0, "grass");
        tiles.SetLand(kSea, kTileImpassable | kTileWet, "water");
        tiles.SetTile(kRock, kTileImpassable, 10, 255, "rock");
        tiles.SetTile(kCrate, 0, 5, 255, "crate");
        tiles.SetTile(kWall, kTileImpassable, 20, 255, "wall");
        tiles.SetTile(kFloor, 0, 0, 255, "floor");
        tiles.SetTile(kDoorId, 0, 20, 255, "door");
        tiles.SetTile(kSignId, 0, 0, 255, "sign");
        cArtIndexWriter art;
        cMultiWriter multis;
        // The four facings of the ship take the multi indices 0 to 3.
        for (int facing = 0; facing < 4; ++facing)
            multis.Add(static_cast<uint16_t>(facing), demo::SmallShip(facing));
        std::vector<cMultiPart> house;
        // Walks the 25 offsets from -2 to 2 and leaves out 0, 2, which gives 15 walls around 9
        // floors. For a house at 100, 100 the opening is at 100, 102.
        for (int16_t y = -2; y <= 2; ++y)
            for (int16_t x = -2; x <= 2; ++x)
                if (!(x == 0 && y == 2)) {
                    const bool border = x == -2 || x == 2 || y == -2 || y == 2;
                    house.push_back({border ? kWall : kFloor, x, y, 0, 1});
                }
        multis.Add(0x64, house);
        cMapWriter map(kBlocks, kBlocks);
        map.FillLand(kGrass, 0);
        // The map is 8 * 32 = 256 tiles wide, so the sea covers x 200 to 255 over the full height,
        // at z -5 against the grass at 0.
        for (int x = kSeaX; x < 8 * kBlocks; ++x)
            for (int y = 0; y < 8 * kBlocks; ++y) map.SetLand(x, y, kSea, -5);
        // Statics must be added before the files are loaded from the writer. The call comes from
        // SetUp and not from a constructor, so an override in a derived fixture takes effect.
        ArrangeMap(map);
        LoadClientFiles(tiles, art, multis, map, dir_);
        // multiStore is filled by the load above, so the mark can only be set after it.
        multiStore->multis[0x64].house = 1;

        // The globals are copied before the first change to them, or TearDown would restore the
        // test's own values.
        savedParms_ = srvParms;
        srvParms.HOUSEINTOWN = 0;
        srvParms.HOUSEDECAY_SECS = 604800;
        savedLocationCount_ = locationCount;
        savedLocation_ = location[0];
        savedRegionFlags_ = region[1].flags;
        // The global points into this fixture, so TearDown clears it before accounts_ goes away.
        accountManager = &accounts_;
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallDoorHooks();
        InstallHouseTargets();
        InstallMultiHooks();
        InstallHouseHooks();
        houseEntries.Reset();

        slot_ = Playing(100, 100, 2, &placer_);
        snprintf(placer_->name, sizeof placer_->name, "Owner");
        placer_->MarkOnline();
        pack_ = PackOf(placer_);
        // Sections 10 and 11 are told apart by MOREX, the house number. Section 30 shares number 1
        // with section 10 and differs by its TYPE 222. IDs are written in hex.
        WriteScript(SLOT_ITEMS, "items.scp",
                    "SECTION ITEM 10\n{\nID 14F0\nNAME a deed\nMOREX 1\n}\n"
                    "SECTION ITEM 11\n{\nID 14F0\nNAME a house deed\nMOREX 2\n}\n"
                    "SECTION ITEM 20\n{\nID 0675\nNAME a door\nTYPE 12\n}\n"
                    "SECTION ITEM 21\n{\nID 0BD2\nNAME a sign\n}\n"
                    "SECTION ITEM 22\n{\nID 0E3D\nNAME a crate\n}\n"
                    "SECTION ITEM 30\n{\nID 14F0\nNAME a townhouse deed\nTYPE 222\nMOREX 1\n}\nEOF\n");
    }
    // Undoes this class's part first and leaves the base for last, the reverse of SetUp. The
    // deleted stores are set to null so that no later test finds a dangling pointer.
    void TearDown() override {
        srvParms = savedParms_;
        locationCount = savedLocationCount_;
        location[0] = savedLocation_;
        region[1].flags = savedRegionFlags_;
        houseEntries.Reset();
        ResetTargetCallbacks();
        passEntries.checkHouseDecay = nullptr;
        promptEntries.inOwnHouse = nullptr;
        enterWorldEntries.Reset();
        accountManager = nullptr;
        FreeMapList();
        delete multiStore;
        multiStore = nullptr;
        delete tileData;
        tileData = nullptr;
        InteractTest::TearDown();
    }
    // An override replaces these two statics unless it calls this version too. Both stand well
    // away from the placer's start at 100, 100.
    virtual void ArrangeMap(cMapWriter& map) {
        using namespace housetest;
        map.AddStatic(130, 130, kRock, 0);
        map.AddStatic(140, 140, kCrate, 0);
    }

public:
    static cWorldItem* Put(int x, int y, uint16_t id, int8_t z = 0, uint8_t plane = 0) {
        return Ground(x, y, id, z, plane);
    }
    // Guarded town over the square from x1, y1 to x2, y2.
    static void Town(int x1, int y1, int x2, int y2) {
        region[1].flags = 0x01;
        // The last value is the index of the region whose flags were just set. A second call
        // overwrites this rectangle instead of adding another.
        location[0] = cLocationRect{x1, y1, x2, y2, 1};
        locationCount = 1;
    }
protected:
    void HouseScript(const std::string& text) { WriteScript(SLOT_HOUSE, "house.scp", text); }

    // A deed of the house number in the placer's pack, just double-clicked
    // (which keeps its number in addx).
    cWorldItem* Deed(int32_t number) {
        // Each call moves lastUsedItem and addx to the new deed, so with several in the pack the
        // last one made is in use.
        cWorldItem* deed = Inside(pack_->serial, 0x14F0);
        deed->morex = number;
        placer_->lastUsedItem = deed->serial;
        addx[static_cast<uint32_t>(slot_)] = number;
        return deed;
    }
    // Builds the 19 bytes of a target answer that points at a location, with numbers high byte
    // first. Cursor 229 becomes 00 00 00 E5 in bytes 2 to 5, and x 200 becomes 00 C8. The object
    // serial in bytes 7 to 10 stays 0, and z -5 is sent as FB.
    static Bytes Reply(uint32_t number, int x, int y, int z = 0, uint16_t model = 0) {
        Bytes p(19, 0);
        p[0] = 0x6C;
        p[1] = 1;
        for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<uint8_t>(number >> (24 - 8 * i));
        p[11] = static_cast<uint8_t>(x >> 8);
        p[12] = static_cast<uint8_t>(x);
        p[13] = static_cast<uint8_t>(y >> 8);
        p[14] = static_cast<uint8_t>(y);
        p[16] = static_cast<uint8_t>(z);
        p[17] = static_cast<uint8_t>(model >> 8);
        p[18] = static_cast<uint8_t>(model);
        return p;
    }
    // The deed's cursor, then the client's answer at x, y.
    std::vector<SentPacket> PlaceAt(int32_t number, int x, int y, int z = 0, uint16_t model = 0) {
        PlaceHouseStart(slot_, number);
        // Drops the cursor packet, so the result holds only what the answer brings about. The
        // cursor number is read after the start, which is what sets it.
        Sent(slot_);
        Dispatch(slot_, Reply(targetNumber[static_cast<uint32_t>(slot_)], x, y, z, model));
        return Sent(slot_);
    }
    // The first ground item of the graphic at x, y, or null.
    static cWorldItem* At(int x, int y, uint16_t id, uint8_t plane = 0) {
        // Items in containers are passed over by the contSerial test, since their x and y are not
        // places on the ground.
        cAllItemsIterator all;
        for (cWorldItem* item = all.Current(); item != all.End(); all.Next(), item = all.Current())
            if (!item->deleted && item->contSerial == -1 && item->pos.x == x && item->pos.y == y &&
                item->pos.plane == plane && item->GetId() == id)
                return item;
        return nullptr;
    }
    // Counts the keys wherever they lie, in packs as well as on the ground, by the serial they
    // carry. The multi must not be null.
    static int Keys(const cWorldItem* multi) {
        int n = 0;
        cAllItemsIterator all;
        for (cWorldItem* item = all.Current(); item != all.End(); all.Next(), item = all.Current())
            if (!item->deleted && item->type == kKeyType && item->GetMore() == static_cast<uint32_t>(multi->serial))
                ++n;
        return n;
    }
    // Takes a serial and not a pointer, so it can also answer for an item that is no longer in the
    // table. A test has to note the serial beforehand.
    static bool Gone(int32_t serial) {
        const cWorldItem* item = FindItemBySerial(serial);
        return item == nullptr || item->deleted;
    }

    cAccounts accounts_;
    cSrvParms savedParms_;
    int32_t savedLocationCount_ = 0;
    cLocationRect savedLocation_{};
    uint8_t savedRegionFlags_ = 0;
    int32_t slot_ = -1;
    cCharacter* placer_ = nullptr;
    cWorldItem* pack_ = nullptr;
};
