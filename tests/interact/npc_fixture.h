/*
 * Puts one player online at 100,100 and turns the packets sent to him into plain lists that a test
 * can compare. SetUp adds a tile table and the speaker to the PacketsTest world, and the builders
 * then place humans, pets, containers and gold around him. Hear hands a line straight to the NPC
 * responders; Output reads what was sent since it was last called, so call it between lines to
 * keep their answers apart.
 */
#pragma once
// A speaker online at 100,100 with NPCs placed around him; what the speaker
// is sent comes back as NPC lines, system messages and cursor numbers.
#include <cctype>
#include <string>
#include <vector>

#include "interact/npcspeech.h"
#include "map/tiledata.h"
#include "net/packets_fixture.h"
#include "world/itemstuff.h"

class NpcSpeechTest : public PacketsTest {
protected:
    static constexpr uint16_t kWallTile = 100;  // blocks sight, 20 high

    void SetUp() override {
        PacketsTest::SetUp();
        {
            ConsoleCapture quiet;
            tileData = new cTileData(dir_);  // no files: every tile starts blank
        }
        // The blank table has no flags or heights, so gold and the wall get theirs by hand.
        tileData->tiles[kGoldId].flags = kTileStackable;
        tileData->tiles[kWallTile].height = 20;
        speaker_ = Player(100, 100, 2, &me_);
        Name(me_, "Speaker");
        me_->SetBody(0x0190);
    }
    void TearDown() override {
        // The table is a global, so it is cleared after the delete to leave no dangling pointer
        // for the next test.
        delete tileData;
        tileData = nullptr;
        PacketsTest::TearDown();
    }

    static void Name(cCharacter* c, const char* name) { snprintf(c->name, sizeof c->name, "%s", name); }

    cCharacter* Human(int x, int y, const char* name, uint8_t plane = 0) {
        cCharacter* npc = Npc(x, y, plane);
        npc->SetBody(0x0190);
        Name(npc, name);
        return npc;
    }
    cCharacter* Pet(int x, int y, const char* name, const cCharacter* owner) {
        cCharacter* pet = Npc(x, y);
        pet->SetBody(0x00D9);
        Name(pet, name);
        pet->SetOwnSerial(owner->serial);
        pet->tamed = 1;
        return pet;
    }

    // Upper-cases the line before the responders see it; the unsigned char cast keeps toupper
    // defined for bytes above 127. True means a responder answered and the line ends there, false
    // that it goes on to others.
    bool Hear(const std::string& line) {
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return NpcSpeechResponders(speaker_, me_, upper.c_str());
    }

    struct Heard {
        std::vector<std::string> npc;      // "name: text"
        std::vector<std::string> system;
        std::vector<int32_t> cursors;
        std::vector<SentPacket> packets;
    };
    // In packet 0x1C the speaker's serial is at byte 3 and the text at byte 44; in 0x6C the cursor
    // number is at byte 2. Names are looked up now, not when the line was said, so a speaker
    // deleted since then shows as "?".
    Heard Output(int32_t slot) {
        Heard h;
        h.packets = Sent(slot);
        for (const SentPacket& p : h.packets) {
            if (p.id == 0x1C) {
                const uint32_t from = p.U32(3);
                if (from == kSystemSpeakerSerial) {
                    h.system.push_back(p.Text(44));
                } else {
                    const cCharacter* c = FindCharBySerial(static_cast<int32_t>(from));
                    h.npc.push_back(std::string(c != nullptr ? c->name : "?") + ": " + p.Text(44));
                }
            } else if (p.id == 0x6C) {
                h.cursors.push_back(static_cast<int32_t>(p.U32(2)));
            }
        }
        return h;
    }
    Heard Output() { return Output(speaker_); }

    static cWorldItem* Into(const cWorldItem* container, uint16_t id, uint16_t amount = 1) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        item->pos = cCoord(50, 50, 0, 0);
        item->SetContSerial(container->serial);
        return item;
    }
    static cWorldItem* Box(cCharacter* wearer, uint8_t layer, uint16_t id = 0x0E75) {
        cWorldItem* box = Wear(wearer, id, layer);
        box->type = 1;
        return box;
    }
    // A bank box of the character holding that much gold.
    static cWorldItem* Bank(cCharacter* c, int32_t gold) {
        cWorldItem* bank = Box(c, 29, 0x09AB);
        bank->morex = 1;
        bank->SetOwnSerial(c->serial);
        // An amount is 16 bits wide, so 200000 becomes three piles of 65535 and one of 3395. Zero
        // gold leaves the box empty.
        while (gold > 0) {
            const int32_t pile = gold > 65535 ? 65535 : gold;
            cWorldItem* coins = Into(bank, kGoldId, static_cast<uint16_t>(pile));
            coins->pileable = 1;
            gold -= pile;
        }
        return bank;
    }
    static int32_t GoldIn(const cWorldItem* container) { return container->CountItems(kGoldId, -1, -1); }

    int32_t speaker_ = -1;
    cCharacter* me_ = nullptr;
};
