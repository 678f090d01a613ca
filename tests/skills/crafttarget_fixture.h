#pragma once
// Crafters answering the crafting cursors through the packet dispatcher:
// an ore table of two types, one small make menu per craft, and anvils and
// forges standing in the sector grid next to the crafter.
#include <string>
#include <vector>

#include "gm/targeting.h"
#include "testclient.h"
#include "net/prompts.h"
#include "skills/crafting_fixture.h"
#include "skills/oretable.h"
#include "world/mapregions.h"

constexpr uint16_t kIronIngots = 0x0000;    // ore type Iron: ore colour 0
constexpr uint16_t kVeriteIngots = 0x07D2;  // ore type Verite, MINSKILL 650
constexpr uint16_t kVeriteOre = 0x089F;
constexpr uint16_t kAnvil = 0x0FAF;
constexpr uint16_t kForge = 0x0FB1;

class CraftTargetTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallCraftingTargets();
        WriteScript(SLOT_RESOURCES, "resources.scp",
                    "SECTION ORETABLE\n{\nMINEORE 1\nMINEORE 2\n}\n"
                    "SECTION ORETYPE 1\n{\nNAME Iron\nMINSKILL 0\nORECOLOR 0\nINGOTCOLOR 0\nSMITHMENU 3\n}\n"
                    "SECTION ORETYPE 2\n{\nNAME Verite\nMINSKILL 650\nORECOLOR 0x089F\nINGOTCOLOR 0x07D2\n"
                    "SMITHMENU 4\n}\n");
        OreTable = new cOreTable();
        OreTable->Load();
        std::string create;
        for (int n : {3, 4, 19, 20, 30, 40, 60, 65, 70, 80})
            create += "SECTION MAKEMENU " + std::to_string(n) + "\n{\nMenu\n1517 a thing\nRESOURCE 1\nSKILL 0\n"
                      "ADDITEM 4500\n}\n";
        WriteScript(SLOT_CREATE, "create.scp", create);
        WriteScript(SLOT_ITEMS, "items.scp", "SECTION ITEM 4500\n{\nID 1517\nNAME a thing\n}\n");
    }
    void TearDown() override {
        delete OreTable;
        OreTable = nullptr;
        ResetTargetCallbacks();
        CraftTest::TearDown();
    }

    // A fresh crafter with a backpack at (x, 1000); the slot plays it.
    void NewCrafter(int x) {
        pack_ = PackOf(ch_ = NewChar(x, 1000));
        currchar[static_cast<uint32_t>(slot_)] = static_cast<int32_t>(ch_->GetIndex());
        ch_->makingSkill = -1;
        Make().Reset();
        Make().madeColour = 0;
        openMenus[static_cast<uint32_t>(slot_)].make = MakeMenuRecord{};
    }
    // A station standing `dx` tiles east of the crafter.
    cWorldItem* Station(uint16_t id, int dx) { return Ground(ch_->pos.x + dx, ch_->pos.y, id); }
    cWorldItem* Bag() {
        cWorldItem* bag = Inside(pack_->serial, 0x0E76);
        bag->type = 1;
        return bag;
    }

    // The cursor as the server sends it, answered on the item.
    std::vector<SentPacket> Answer(int32_t cursor, const cWorldItem* item, int32_t slot = -1) {
        if (slot < 0) slot = slot_;
        TargetCursor(slot, cursor, "?");
        Sent(slot);
        const uint32_t serial = item != nullptr ? static_cast<uint32_t>(item->serial) : 0;
        const uint16_t x = item != nullptr ? item->pos.x : 0;
        const uint16_t y = item != nullptr ? item->pos.y : 0;
        const uint16_t model = item != nullptr ? item->GetId() : 0;
        Dispatch(slot, testclient::TargetReplyPacket(static_cast<uint32_t>(cursor), serial, x, y, 0, model));
        return Sent(slot);
    }
    // The number of the make menu among the packets; 0 when none was sent.
    static int32_t MenuSent(const std::vector<SentPacket>& sent) {
        for (const SentPacket& p : OfId(sent, 0x7C)) return p.U16(7) - 0x800;
        return 0;
    }
    static std::vector<uint16_t> Sounds(const std::vector<SentPacket>& sent) {
        std::vector<uint16_t> out;
        for (const SentPacket& p : OfId(sent, 0x54)) out.push_back(p.U16(2));
        return out;
    }
    // The items of an id directly in the backpack.
    std::vector<cWorldItem*> InPack(uint16_t id) const {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        while (cWorldItem* item = pack_->NextInside(cursor))
            if (item->GetId() == id && item->deleted == 0) out.push_back(item);
        return out;
    }
};
