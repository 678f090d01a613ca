#pragma once
// Players on socket pairs who pick items up and put them on, over a small
// map with a wall and the demo tile data (layers, weights, flags).
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "demoitems.h"
#include "interact/dbl_single_click.h"
#include "interact/dragdrop.h"
#include "interact/interact_fixture.h"
#include "map/map_fixtures.h"
#include "map/sregions.h"
#include "multiwriter.h"
#include "testclient.h"
#include "tilewriter.h"
#include "world/worldmem.h"

namespace held {

constexpr uint16_t kGrass = 3;
constexpr uint16_t kWall = 100;          // impassable, 20 high, blocks sight
constexpr uint16_t kGold = 0x0EED;
constexpr uint16_t kBag = 0x0E76;
constexpr uint16_t kChest = 0x0E42;
constexpr uint16_t kBankBox = 0x09AB;
constexpr uint16_t kShirt = 0x1517;      // layer 5
constexpr uint16_t kPants = 0x152E;      // layer 4
constexpr uint16_t kDagger = 0x0F52;     // layer 1
constexpr uint16_t kStaff = 0x0E89;      // layer 2
constexpr uint16_t kBuckler = 0x1B73;    // layer 2
constexpr uint16_t kChainmail = 0x13BF;  // layer 13
constexpr uint16_t kFemalePlate = 7168;  // layer 13, for female bodies
constexpr uint16_t kChaosShield = 7107;  // layer 2
constexpr uint16_t kOrderShield = 7108;  // layer 2
constexpr uint16_t kTorch = 0x0A12;      // layer 2, a light source
constexpr uint16_t kAnvil = 0x0FAF;      // weight 255, not wearable
constexpr uint32_t kLightSource = 0x00800000;

class HeldTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        useEntries.Reset();
        ASSERT_TRUE(WriteFileText(Path("house.scp"), "// none\n"));
        {
            ConsoleCapture quiet;
            scriptSlots[SLOT_HOUSE] = new cScript("house.scp", 0);
        }
        savedLogMode_ = srvParms.LOGMODE;
        srvParms.LOGMODE = 0;

        tiles_.SetLand(kGrass, 0, "grass");
        tiles_.SetTile(kWall, kTileImpassable, 20, 255, "wall");
        demo::AddDemoItems(tiles_, art_);
        Wearable(kFemalePlate, 0, 5, 13, "female plate");
        Wearable(kChaosShield, 0, 8, 2, "chaos shield");
        Wearable(kOrderShield, 0, 8, 2, "order shield");
        Wearable(kTorch, kLightSource, 1, 2, "torch");
        tiles_.SetTile(kAnvil, 0, 5, 255, "anvil");
        art_.SetTile(kAnvil, true);
        map_.FillLand(kGrass, 0);
        map_.AddStatic(12, 10, kWall, 0);  // east of the user
        multis_.Add(1, {{kWall, 0, 0, 0, 1}});
        ArrangeTiles();
        Load();

        slot_ = Playing(10, 10, 2, &user_);
        user_->SetBody(0x0190);
        user_->SetBaseStrength(60);
        user_->name[0] = 'U';
        pack_ = PackOf(user_);
        Sent(slot_);
    }

    void TearDown() override {
        SetWorldAllocLimit(-1);
        spawnRegions.clear();
        FreeMapList();
        delete tileData;
        tileData = nullptr;
        delete multiStore;
        multiStore = nullptr;
        srvParms.LOGMODE = savedLogMode_;
        useEntries.Reset();
        InteractTest::TearDown();
    }

    // Room for a test fixture of its own to add tiles before the files are written.
    virtual void ArrangeTiles() {}

    void Wearable(uint16_t id, uint32_t flags, uint8_t weight, uint8_t layer, const char* name) {
        tiles_.SetTile(id, flags, 1, weight, name);
        tiles_.Tile(id).quality = layer;
        art_.SetTile(id, true);
    }

    void Load() {
        LoadClientFiles(tiles_, art_, multis_, map_, dir_);
    }

    static cWorldItem* Worn(cCharacter* wearer, uint16_t id, uint8_t layer) {
        cWorldItem* item = Inside(wearer->serial, id);
        item->layer = layer;
        return item;
    }

    // One pick-up by the slot; what the slot was sent.
    std::vector<SentPacket> PickUp(int32_t slot, const cWorldItem* item, uint16_t amount = 1) {
        Sent(slot);
        Dispatch(slot, testclient::PickUpPacket(static_cast<uint32_t>(item->serial), amount));
        return Sent(slot);
    }
    std::vector<SentPacket> Equip(int32_t slot, const cWorldItem* item, uint8_t layer, const cCharacter* wearer) {
        Sent(slot);
        Dispatch(slot, testclient::EquipPacket(static_cast<uint32_t>(item->serial), layer,
                                               static_cast<uint32_t>(wearer->serial)));
        return Sent(slot);
    }

    // The reasons of the move refusals among the packets.
    static std::vector<int> Refusals(const std::vector<SentPacket>& sent) {
        std::vector<int> out;
        for (const auto& p : OfId(sent, 0x27)) out.push_back(p.U8(1));
        return out;
    }

    // Where an item is and what it is, to compare before and after.
    struct Place {
        int32_t cont;
        uint16_t x, y;
        int8_t z;
        uint8_t plane, layer, state;
        uint16_t amount;
        bool operator==(const Place&) const = default;
    };
    static Place PlaceOf(const cWorldItem* item) {
        return {item->contSerial, item->pos.x, item->pos.y, item->pos.z, item->pos.plane, item->layer, item->state,
                item->amount};
    }
    static std::string Show(const Place& p) {
        return "cont " + std::to_string(p.cont) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
               std::to_string(p.z) + "/" + std::to_string(p.plane) + " layer " + std::to_string(p.layer) +
               " state " + std::to_string(p.state) + " amount " + std::to_string(p.amount);
    }

    // The item is filed in the grid cell of the point.
    static bool InGridAt(const cWorldItem* item, int x, int y) {
        const int32_t cell = cMapRegions::GetCell(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        for (int32_t p = mapRegions->NextItemSlot(cell, -1); p != -1; p = mapRegions->NextItemSlot(cell, p))
            if (mapRegions->GetItemEntry(cell, p) == static_cast<int32_t>(item->index)) return true;
        return false;
    }

    cTileDataWriter tiles_;
    cArtIndexWriter art_;
    cMultiWriter multis_;
    cMapWriter map_{4, 4};
    int8_t savedLogMode_ = 0;
    int32_t slot_ = -1;
    cCharacter* user_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

}  // namespace held
