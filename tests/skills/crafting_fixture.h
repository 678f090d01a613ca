/*
 * Builds a crafting session over the interaction fixture and gives tests the helpers to drive it
 * and read it back. SetUp creates the skills object, installs the menu entries and the check hook,
 * then puts a player with an empty crafting state on a connection. Tests queue outcomes in
 * checks_, send a reply built by MenuReply, and inspect calls_, the pack and the menus decoded by
 * ReadMenu. The queue and the log are static, so SetUp empties them before each test.
 */
#pragma once
// A player with a backpack on a game connection, the skills object, the
// crafting entries of the script menus, and a skill check whose outcomes
// the test sets (and whose calls it can read back).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "interact/interact_fixture.h"
#include "interact/menupacket.h"
#include "skills/skills.h"
#include "world/worldhooks.h"

// A menu 0x7C as the client reads it.
struct WireMenu {
    uint16_t id = 0;
    std::string title;
    std::vector<std::pair<uint16_t, std::string>> entries;
    size_t length = 0;
};

// Walks the packet with a running offset. The title length is at 9 and the title starts at 10, so
// a title "Menu" puts the entry count at 14 and the first entry at 15. An entry takes 5 bytes plus
// its text: model, colour, text length. One entry "a thing" therefore ends at 27, which must equal
// the packet size.
inline WireMenu ReadMenu(const SentPacket& p) {
    WireMenu m;
    m.id = p.U16(7);
    m.length = p.U16(1);
    size_t at = 9;
    const size_t n = p.U8(at++);
    m.title.assign(p.bytes.begin() + static_cast<std::ptrdiff_t>(at), p.bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    const size_t count = p.U8(at++);
    for (size_t i = 0; i < count; ++i) {
        const size_t len = p.U8(at + 4);
        EXPECT_EQ(p.U16(at + 2), 0) << "entry colour";
        m.entries.emplace_back(p.U16(at), std::string(p.bytes.begin() + static_cast<std::ptrdiff_t>(at + 5),
                                                      p.bytes.begin() + static_cast<std::ptrdiff_t>(at + 5 + len)));
        at += 5 + len;
    }
    EXPECT_EQ(at, p.Size()) << "the entries fill the packet";
    return m;
}

struct CheckCall {
    int32_t skill;
    int32_t low;
    int32_t high;
};

class CraftTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        Skills = new cSkills();
        cSkills::InitMadeWords();
        InstallCraftingEntries();
        checks_.clear();
        calls_.clear();
        // The lambda captures nothing, which is why it can only reach static members. An empty
        // queue passes the check, so tests queue outcomes only when they need a failure.
        worldHooks.checkSkill = [](cCharacter*, int32_t skill, int16_t low, int16_t high) {
            calls_.push_back({skill, low, high});
            if (checks_.empty()) return true;
            const bool pass = checks_.front();
            checks_.pop_front();
            return pass;
        };
        srvParms.SKILLLEVEL = 5;
        srvParms.RANKSYSTEM = 1;
        slot_ = Playing(1000, 1000, 2, &ch_);
        snprintf(ch_->name, sizeof ch_->name, "%s", "Tess");
        pack_ = PackOf(ch_);
        Make().Reset();
        Sent(slot_);
    }
    void TearDown() override {
        worldHooks.checkSkill = nullptr;
        delete Skills;
        Skills = nullptr;
        InteractTest::TearDown();
    }

    ItemMakeState& Make() { return itemmake[static_cast<uint32_t>(slot_)]; }

    // A stack in the backpack.
    cWorldItem* Stack(uint16_t id, uint16_t amount, uint16_t colour = 0) {
        cWorldItem* item = Inside(pack_->serial, id);
        item->amount = amount;
        item->SetColor(colour);
        return item;
    }
    int32_t Count(uint16_t id, int32_t colour = -1) const { return ch_->CountItems(id, colour, -1); }

    // Packets 0x7D answering a menu.
    static Bytes MenuReply(uint16_t id, uint16_t choice) {
        // The bytes not set here, the serial among them, stay zero. Id and choice are big-endian:
        // menu 0x803 with choice 1 gives 08 03 00 01 from byte 5. Choice 0 cancels the menu.
        Bytes b(13, 0);
        b[0] = 0x7D;
        b[5] = static_cast<uint8_t>(id >> 8);
        b[6] = static_cast<uint8_t>(id);
        b[7] = static_cast<uint8_t>(choice >> 8);
        b[8] = static_cast<uint8_t>(choice);
        return b;
    }

    static inline std::deque<bool> checks_;
    static inline std::vector<CheckCall> calls_;
    int32_t slot_ = -1;
    cCharacter* ch_ = nullptr;
    cWorldItem* pack_ = nullptr;
};
