#pragma once
// Players on socket pairs with the server's own packet routes, and the items
// the interaction tests put around them.
#include <string>
#include <vector>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "interact/gumpreply.h"
#include "interact/menus.h"
#include "net/game_fixture.h"

class InteractTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        UseServerRoutes();
        gumpReplyEntries.Reset();
        menuEntries.Reset();
    }
    void TearDown() override {
        gumpReplyEntries.Reset();
        menuEntries.Reset();
        ResetScriptManager();
        GameNetTest::TearDown();
    }

    static cWorldItem* Ground(int x, int y, uint16_t id = 0x0EED, int8_t z = 0, uint8_t plane = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), z, plane);
        mapRegions->AddItem(item);
        return item;
    }
    static cWorldItem* Inside(int32_t container, uint16_t id = 0x0F0E) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->pos = cCoord(50, 50, 0, 0);
        EXPECT_TRUE(item->SetContSerial(container));
        return item;
    }
    // A backpack worn by the character.
    static cWorldItem* PackOf(cCharacter* ch) {
        cWorldItem* pack = Inside(ch->serial, 0x0E75);
        pack->layer = 21;
        pack->type = 1;
        return pack;
    }

    // Texts of the system messages among the packets.
    static std::vector<std::string> SysTexts(const std::vector<SentPacket>& sent) {
        std::vector<std::string> out;
        for (const auto& p : sent)
            if (p.id == 0x1C && p.U32(3) == kSystemSpeakerSerial) out.push_back(p.Text(44));
        return out;
    }
    static std::vector<SentPacket> OfId(const std::vector<SentPacket>& sent, uint8_t id) {
        std::vector<SentPacket> out;
        for (const auto& p : sent)
            if (p.id == id) out.push_back(p);
        return out;
    }

    // Replaces a script slot with a file of the given text in the test's folder.
    static void WriteScript(int slot, const char* name, const std::string& text) {
        EXPECT_TRUE(WriteFileText(name, text));
        delete scriptSlots[slot];
        scriptSlots[slot] = new cScript(name, 0);
    }
};
