#pragma once
// Item and NPC triggers run by a player online in a small world with the
// demo tile data: sections are written to triggers.scp, what the player is
// sent comes back as system texts and packets.
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "gm/targeting.h"
#include "interact/held_fixture.h"
#include "society/triggers.h"
#include "world/worldhooks.h"

using Texts = std::vector<std::string>;

// Item templates the sections create.
inline constexpr const char* kItems =
    "SECTION ITEM 10\n{\nID 175D\n}\n"
    "SECTION ITEM 11\n{\nID 0DE1\nAMOUNT 3\n}\n";

class TriggerTest : public held::HeldTest {
protected:
    void SetUp() override {
        HeldTest::SetUp();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallTriggerHooks();
        WriteScript(SLOT_ITEMS, "items.scp", kItems);
        user_->race = 0;
    }
    void TearDown() override {
        worldHooks.triggerwitem = nullptr;
        ResetTargetCallbacks();
        HeldTest::TearDown();
    }

    // Sections of triggers.scp, each "TRG n" with its lines.
    void Triggers(const std::vector<std::pair<int, std::string>>& sections) {
        std::string text;
        for (const auto& [n, body] : sections) text += "SECTION TRG " + std::to_string(n) + "\n{\n" + body + "}\n";
        ConsoleCapture quiet;
        WriteScript(SLOT_TRIGGERS, "triggers.scp", text);
    }
    // Runs TRG 1 on the item (or with none) and answers the system texts.
    Texts Run(const std::string& body, cWorldItem* item = nullptr) {
        Triggers({{1, body}});
        return RunNumber(1, item);
    }
    Texts RunNumber(int32_t n, cWorldItem* item = nullptr) {
        if (item != nullptr)
            item->trigger = n;
        else
            user_->pendingTrigger = n;
        EffectsSent();
        Triggerwitem(slot_, item, 1);
        return SysTexts(Sent(slot_));
    }
    cWorldItem* InPack(uint16_t id, uint16_t amount = 1) {
        cWorldItem* item = Inside(pack_->serial, id);
        item->amount = amount;
        return item;
    }
    std::vector<SentPacket> DoubleClickOn(const cWorldItem* item) {
        user_->useDelay.Clear();
        Sent(slot_);
        Dispatch(slot_, testclient::DoubleClickPacket(static_cast<uint32_t>(item->serial)));
        return Sent(slot_);
    }
    std::vector<SentPacket> Reply(uint32_t cursor, uint32_t serial, uint16_t x, uint16_t y, uint16_t model) {
        Sent(slot_);
        Dispatch(slot_, testclient::TargetReplyPacket(cursor, serial, x, y, 0, model));
        return Sent(slot_);
    }
    static int32_t CursorOf(const std::vector<SentPacket>& sent) {
        const auto cursors = OfId(sent, 0x6C);
        return cursors.empty() ? 0 : static_cast<int32_t>(cursors[0].U32(2));
    }
    // Graphical effects the slot was sent, read until the queue is drained.
    size_t EffectsSent() {
        size_t n = 0;
        for (int round = 0; round < 100; ++round) {
            const auto sent = Sent(slot_);
            if (sent.empty()) break;
            n += OfId(sent, 0x70).size() + OfId(sent, 0xC0).size();
        }
        return n;
    }
    std::vector<cWorldItem*> PackItems(uint16_t id) const {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        for (cWorldItem* i = pack_->NextInside(cursor); i != nullptr; i = pack_->NextInside(cursor))
            if (!i->deleted && i->GetId() == id) out.push_back(i);
        return out;
    }
};

