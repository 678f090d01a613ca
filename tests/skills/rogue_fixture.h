#pragma once
// Thieves, beggars, poisoners and lock pickers answering their cursors
// through the packet dispatcher, with victims, givers and onlookers around
// them, and readers of who said what to each slot.
#include <functional>
#include <string>
#include <vector>

#include "core/random.h"
#include "gm/targeting.h"
#include "net/prompts.h"
#include "skills/skilluse_fixture.h"
#include "testclient.h"

// A speech line as a slot heard it.
struct Heard {
    uint32_t speaker;
    std::string text;
    bool operator==(const Heard&) const = default;
};

class RogueTest : public SkillUseTest {
protected:
    static constexpr int32_t kStealing = 33;
    static constexpr uint16_t kGold = 0x0EED;

    void SetUp() override {
        SkillUseTest::SetUp();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallRogueTargets();
    }
    void TearDown() override {
        ResetTargetCallbacks();
        SkillUseTest::TearDown();
    }

    // The cursor as the server sends it, answered on the serial; the slot's
    // packets after the reply.
    std::vector<SentPacket> Reply(int32_t cursor, int32_t serial, int32_t slot = -1) {
        if (slot < 0) slot = slot_;
        TargetCursor(slot, cursor, "?");
        Sent(slot);
        return ReplyToOpenCursor(serial, slot);
    }
    // Answers the cursor the slot was sent last.
    std::vector<SentPacket> ReplyToOpenCursor(int32_t serial, int32_t slot = -1) {
        if (slot < 0) slot = slot_;
        const uint32_t cursor = static_cast<uint32_t>(targetNumber[static_cast<uint32_t>(slot)]);
        Dispatch(slot, testclient::TargetReplyPacket(cursor, static_cast<uint32_t>(serial), 100, 100, 0, 0));
        return Sent(slot);
    }
    std::vector<std::string> ReplyTexts(int32_t cursor, int32_t serial) { return SysTexts(Reply(cursor, serial)); }

    // Every speech line among the packets, system messages included.
    static std::vector<Heard> Speech(const std::vector<SentPacket>& sent) {
        std::vector<Heard> out;
        for (const SentPacket& p : OfId(sent, 0x1C)) {
            serverstream::Speech s;
            if (serverstream::ReadSpeech(p, &s, nullptr)) out.push_back({s.serial, s.text});
        }
        return out;
    }
    static bool Said(const std::vector<SentPacket>& sent, const cCharacter* speaker, const std::string& text) {
        for (const Heard& h : Speech(sent))
            if (h.speaker == static_cast<uint32_t>(speaker->serial) && h.text == text) return true;
        return false;
    }

    // The first seed from which the generator's draws make `holds` true;
    // the draws are replayed on a copy, so the real run sees the same ones.
    static uint32_t SeedWhere(const std::function<bool()>& holds, uint32_t from = 1) {
        for (uint32_t seed = from; seed < from + 20000; ++seed) {
            ScopedSeed replica(seed);
            if (holds()) return seed;
        }
        ADD_FAILURE() << "no seed found";
        return from;
    }

    // An item of weight `hundredths` in the container.
    static cWorldItem* Thing(int32_t container, uint16_t id, int32_t hundredths, const char* name = "a gem") {
        cWorldItem* item = Inside(container, id);
        item->weight = hundredths;
        item->amount = 1;
        snprintf(item->name, sizeof item->name, "%s", name);
        return item;
    }
    // A townsman NPC with a backpack.
    static cCharacter* Townsman(const char* name, int x, int y, cWorldItem** pack = nullptr) {
        cCharacter* c = Npc(name, x, y, 0x0190);
        c->intelligence = 40;
        c->npcAiType = 1;
        c->notoriety = 4;
        cWorldItem* p = PackOf(c);
        if (pack) *pack = p;
        return c;
    }
    static cWorldItem* Gold(cWorldItem* pack, uint16_t amount) {
        cWorldItem* gold = Inside(pack->serial, kGold);
        gold->amount = amount;
        gold->pileable = 1;
        return gold;
    }
    static void UseRealCheck() {
        worldHooks.checkSkill = [](cCharacter* c, int32_t skill, int16_t low, int16_t high) {
            return cSkills::CheckSkill(c, skill, low, high);
        };
    }
};
