/*
 * Sets up a world for skills used on creatures and other players, and turns what each connection
 * receives into messages, speech and sounds. SetUp installs the skill entries and the check hook
 * before it puts the player online, and TearDown takes out the shared state again. A test usually
 * places creatures, sends a cursor with Cursor, answers it with Click or ClickGround, and then
 * reads the packets, the recorded checks or the world. Sent empties a connection's packets, so
 * reading them twice gives nothing the second time.
 */
#pragma once
// A player with a backpack on a game connection, creatures and onlookers
// around it, the skills object with the taming, bard and training entries
// installed, and a skill check whose outcomes the test sets and whose calls
// it reads back. Target replies go through the packet dispatcher.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/globalstate.h"
#include "gm/gm_fixture.h"
#include "interact/dbl_single_click.h"
#include "net/attack.h"
#include "net/prompts.h"
#include "server/TmpEff.h"
#include "skills/skills.h"
#include "support/support.h"
#include "world/worldhooks.h"

// One recorded check. The bounds reach the hook as 16-bit values and are widened here.
struct SkillCall {
    int32_t skill;
    int32_t low;
    int32_t high;
};

class CreatureSkillTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        Skills = new cSkills();
        checks_.clear();
        calls_.clear();
        // Outcomes are used in the order they were queued, and once the queue is empty each check
        // passes. The call is recorded first, so passed and failed checks both appear in the log.
        worldHooks.checkSkill = [](cCharacter*, int32_t skill, int16_t low, int16_t high) {
            calls_.push_back({skill, low, high});
            if (checks_.empty()) return true;
            const bool pass = checks_.front();
            checks_.pop_front();
            return pass;
        };
        tmpEffects.Clear();
        InstallTamingEntries();
        InstallBardTargets();
        InstallTrainingEntries();
        // Points at a member of the fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        accountManager = &accounts_;
        slot_ = Playing(1000, 1000, 2, &ch_);
        // The player needs an account and the online mark, which Playing is followed by here and
        // in Other.
        Online(slot_, ch_);
        Name(ch_, "Tess");
        ch_->hp = ch_->strength = 50;
        pack_ = Pack(ch_);
        // Drops what the setup itself sent, so a test starts with no packets waiting.
        Sent(slot_);
    }
    void TearDown() override {
        tmpEffects.Clear();
        // The effects, entries and hook are global and would outlast the test. They are cleared
        // while Skills still exists, and the object is deleted after that.
        tmpEffectEntries = cTmpEffectEntries{};
        useEntries.Reset();
        attackEntries.Reset();
        worldHooks.checkSkill = nullptr;
        accountManager = nullptr;
        delete Skills;
        Skills = nullptr;
        GmTest::TearDown();
    }

    static void Name(cCharacter* c, const char* name) { snprintf(c->name, sizeof c->name, "%s", name); }

    // The container serial makes the pack belong to the character, and layer 21 is where it is
    // worn as a backpack. Type 1 marks it as a container.
    static cWorldItem* Pack(cCharacter* c) {
        cWorldItem* pack = itemManager->NewItem(true);
        pack->SetId(0x0E75);
        pack->pos = cCoord(50, 50, 0, 0);
        EXPECT_TRUE(pack->SetContSerial(c->serial));
        pack->layer = 21;
        pack->type = 1;
        return pack;
    }
    static cWorldItem* Carried(const cWorldItem* pack, uint16_t id, uint16_t amount = 1) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        item->pos = cCoord(60, 60, 0, 0);
        EXPECT_TRUE(item->SetContSerial(pack->serial));
        return item;
    }
    // Layer 2 puts the item in a hand instead of in the pack.
    static cWorldItem* Held(cCharacter* c, uint16_t id) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->layer = 2;
        EXPECT_TRUE(item->SetContSerial(c->serial));
        return item;
    }
    // The item must be added to the map regions after its position is set, because its place in
    // the grid follows from the position.
    static cWorldItem* Floor(int x, int y, uint16_t id, uint8_t plane = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, plane);
        mapRegions->AddItem(item);
        return item;
    }
    // An account of -1 and the npc flag set it apart from the players, which get accounts from 20
    // up. Hit points equal strength, so it starts unhurt.
    static cCharacter* Creature(int x, int y, const char* name, uint8_t plane = 0) {
        cCharacter* c = NewChar(x, y, plane);
        c->npc = 1;
        c->account = -1;
        c->SetBody(0x00E1);
        c->hp = c->strength = 40;
        Name(c, name);
        return c;
    }
    // Another player online on a connection of its own.
    int32_t Other(cCharacter** out, const char* name, int x, int y) {
        // The caller gets the slot back and the character through out, and the new connection's
        // packets are dropped so that later reads show only what the test caused.
        const int32_t slot = Playing(x, y, 2, out);
        Online(slot, *out);
        Name(*out, name);
        (*out)->hp = (*out)->strength = 50;
        Sent(slot);
        return slot;
    }

    // Each player on an account of its own, counted online.
    void Online(int32_t slot, cCharacter* c) {
        // Character and connection must carry the same number, so the counter moves on only after
        // the second use: the first player gets 20 and the next one 21.
        c->account = nextAccount_;
        acctno[static_cast<uint32_t>(slot)] = nextAccount_++;
        c->MarkOnline();
    }

    // Answers the cursor the slot was sent last.
    void Click(int32_t slot, const cCharacter* c) {
        Answer(slot, static_cast<uint32_t>(c->serial), c->pos.x, c->pos.y);
    }
    void ClickGround(int32_t slot, uint16_t x, uint16_t y) { Answer(slot, 0, x, y); }
    // Sends the cursor of a skill as the skill list would.
    void Cursor(int32_t slot, int32_t number) {
        // Must come before Click or ClickGround, which only answer. The cursor packet itself is
        // dropped, so later reads start with the reply's effects.
        TargetCursor(slot, number, "?");
        Sent(slot);
    }

    // System messages among the packets.
    static std::vector<std::string> System(const std::vector<SentPacket>& sent) {
        std::vector<std::string> out;
        for (const SentPacket& p : sent) {
            // Declared inside the loop so that nothing from one packet's speech carries over to
            // the next.
            serverstream::Speech s;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr) && s.serial == kSystemSpeakerSerial)
                out.push_back(s.text);
        }
        return out;
    }
    std::vector<std::string> Told(int32_t slot) { return System(Sent(slot)); }
    // Speech of characters (not system messages) among the packets.
    static std::vector<serverstream::Speech> Speech(const std::vector<SentPacket>& sent) {
        std::vector<serverstream::Speech> out;
        for (const SentPacket& p : sent) {
            serverstream::Speech s;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr) && s.serial != kSystemSpeakerSerial)
                out.push_back(s);
        }
        return out;
    }
    // The clock and the pass's current time move together.
    static void Advance(uint32_t ms) {
        // Moving only one of the two would let code that reads the clock and code that reads
        // servertime disagree about whether a delay has run out.
        AdvanceClock(ms);
        servertime += ms;
    }
    static std::vector<uint16_t> Sounds(const std::vector<SentPacket>& sent) {
        std::vector<uint16_t> out;
        for (const SentPacket& p : sent)
            if (p.id == 0x54) out.push_back(p.U16(2));
        return out;
    }
    // Keeps the order of the calls and any repeats, so a test can check which skills were tried
    // and in what sequence.
    static std::vector<int32_t> CheckedSkills() {
        std::vector<int32_t> out;
        for (const SkillCall& c : calls_) out.push_back(c.skill);
        return out;
    }

    // Static because the hook is a plain function without access to the fixture object. SetUp
    // clears both, as they would otherwise carry over from the test before.
    static inline std::deque<bool> checks_;
    static inline std::vector<SkillCall> calls_;
    cAccounts accounts_;
    int32_t nextAccount_ = 20;
    int32_t slot_ = -1;
    cCharacter* ch_ = nullptr;
    cWorldItem* pack_ = nullptr;
};
