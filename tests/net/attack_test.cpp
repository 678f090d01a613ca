// Packet 0x05: who may be attacked, and what the attack sets off on guarded
// and on open ground.
#include <functional>

#include "server/rules_fixture.h"

namespace {

using namespace rules;

// Sends attack requests through the packet dispatcher as a connected player, then checks what came
// back to him, what an onlooker 5 tiles away and a player out of sight received, and which state
// changed on attacker, target, pets and guards. The three players live for one test, so
// table-driven tests put them back with StandAt before a row sets up its special condition.
// Reading a slot's packets with Sent also empties them, so a read made just before an action
// limits the next read to what that action caused.
class AttackTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        // The slot number comes back as the result and the character through the pointer: packets
        // are sent and read by slot, state is checked on the character.
        a_ = Innocent(kTownX, kTownY, &attacker_, "Attacker");
        c_ = Innocent(kTownX + 5, kTownY, &onlooker_, "Onlooker");
        // At 30 tiles he is the control for sight range, and StandAt leaves him there while it
        // moves the other two.
        d_ = Innocent(kTownX + 30, kTownY, &faraway_, "Faraway");
    }
    // Builds the five-byte request, 0x05 and then the target's serial with its high byte first,
    // and returns only the packets this dispatch sent to the slot. A negative slot stands for the
    // attacker's own.
    std::vector<SentPacket> Attack(const cCharacter* target, int32_t slot = -1) {
        if (slot < 0) slot = a_;
        Bytes packet = {0x05};
        for (uint8_t b : Be32(static_cast<uint32_t>(target->serial))) packet.push_back(b);
        // Throws away packets left from the setup, which would otherwise be counted as answers to
        // the attack.
        Sent(slot);
        Dispatch(slot, packet);
        return Sent(slot);
    }
    // The attacker and the onlooker stand at the spot, the attacker fresh.
    void StandAt(int x, int y) {
        attacker_->SetPosition(x, y, 0);
        onlooker_->SetPosition(x + 5, y, 0);
        attacker_->criminalTime = -1;
        attacker_->notoriety = kNotoInnocent;
        attacker_->npcTalkPause = 0;
        attacker_->ClearCombatTarget();
        attacker_->SetAttacker(nullptr);
        // Emptied after the moves, so that neither packets from earlier rows nor those from moving
        // count as notices.
        Sent(c_);
        Sent(d_);
    }
    // Lines the character said (speech type 0) among the packets.
    static std::vector<std::string> Said(const std::vector<SentPacket>& sent, const cCharacter* who) {
        std::vector<std::string> out;
        for (const auto& p : sent)
            if (p.id == 0x1C && p.U8(9) == 0 && p.U32(3) == static_cast<uint32_t>(who->serial))
                out.push_back(p.Text(44));
        return out;
    }

    // Slots start at -1, a value that is no slot, until SetUp connects the players.
    int32_t a_ = -1, c_ = -1, d_ = -1;
    cCharacter* attacker_ = nullptr;
    cCharacter* onlooker_ = nullptr;
    cCharacter* faraway_ = nullptr;
};

// Selects how a row builds its target: the first three are connected players with a slot, the
// others are creatures without one.
enum class Kind { Player, GuildFellow, CriminalPlayer, Animal, Human, Guard, Evil };

TEST_F(AttackTest, WhatAnAttackSetsOffByGroundAndTarget) {
    struct Case {
        const char* what;
        bool town;
        Kind kind;
        bool criminal;
        // A new guard is expected exactly in the town rows that make the attacker a criminal; on
        // open ground the crime counts but no guard comes.
        bool guard;
        bool targetFights;  // the target takes the attacker as its target
        bool targetWar;
        const char* cry;    // what the target cries, "" nothing
    } cases[] = {
        {"town: an innocent player", true, Kind::Player, true, true, false, false, ""},
        {"town: a guild fellow", true, Kind::GuildFellow, false, false, false, false, ""},
        {"town: a criminal player", true, Kind::CriminalPlayer, false, false, false, false, ""},
        {"town: an innocent animal", true, Kind::Animal, true, true, false, false, ""},
        {"town: an innocent human NPC", true, Kind::Human, true, true, false, false,
         "Help! Guards! I've been attacked!"},
        {"town: a guard", true, Kind::Guard, true, true, true, false, ""},
        {"town: an evil NPC fights back", true, Kind::Evil, false, false, false, true, ""},
        {"open: an innocent player", false, Kind::Player, true, false, false, false, ""},
        {"open: a guild fellow", false, Kind::GuildFellow, false, false, false, false, ""},
        {"open: a criminal player", false, Kind::CriminalPlayer, false, false, false, false, ""},
        {"open: an innocent animal", false, Kind::Animal, true, false, true, true, ""},
        {"open: an innocent human NPC", false, Kind::Human, true, false, true, true,
         "Help! Guards! Tis a murder being commited!"},
        {"open: an evil NPC", false, Kind::Evil, false, false, false, false, ""},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int x = k.town ? 130 : kOpenX;
        // Targets of earlier rows stay in the world, so rows lie 40 tiles apart: the first at y
        // 110, the second at 150, the thirteenth at 590.
        const int y = 110 + 40 * row++;
        StandAt(x, y);
        cCharacter* t = nullptr;
        int32_t targetSlot = -1;
        switch (k.kind) {
        case Kind::Player: targetSlot = Innocent(x + 2, y, &t, "Target"); break;
        case Kind::GuildFellow:
            targetSlot = Innocent(x + 2, y, &t, "Target");
            // Both get the same number, since it is the match that makes them fellows.
            t->guildNumber = attacker_->guildNumber = 3;
            break;
        case Kind::CriminalPlayer:
            targetSlot = Innocent(x + 2, y, &t, "Target");
            t->criminalTime = 99999;
            // Setting the criminal time by hand does not touch the stored notoriety, so it is
            // brought up to date before the attack.
            UpdateNotoriety(t);
            break;
        case Kind::Animal: t = Creature(x + 2, y, 1, 0x00CC, "Target"); break;
        case Kind::Human: t = Creature(x + 2, y, 0, 0x0190, "Target"); break;
        case Kind::Guard: t = Creature(x + 2, y, 4, 0x0190, "Target"); break;
        case Kind::Evil: t = Creature(x + 2, y, 2, 0x0033, "Target"); break;
        }
        // Each row's attacker starts unhunted: the guards earlier rows
        // called on him are gone, as their lifetime would take them.
        for (cCharacter* g : Guards()) charManager->DeleteChar(g);
        // Counted after the deletion. With one old guard still in the count, his removal and one
        // new arrival would give 1 > 1 and hide the new guard.
        const size_t guards = Guards().size();
        const auto sent = Attack(t);
        // Cleared only after the attack has used it, so the guild tie does not reach into later
        // rows.
        attacker_->guildNumber = 0;

        const auto replies = OfId(sent, 0xAA);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].U32(1), static_cast<uint32_t>(t->serial));
        EXPECT_EQ(attacker_->GetCombatTarget(), t);
        EXPECT_EQ(attacker_->defender, 1);
        // A criminal time of -1 means no criminal, the value StandAt set before the attack.
        EXPECT_EQ(attacker_->criminalTime != -1, k.criminal);
        const auto texts = SysTexts(sent);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "You are now a criminal!"), k.criminal ? 1 : 0);
        EXPECT_EQ(Guards().size() > guards, k.guard);
        if (k.guard) {
            EXPECT_EQ(Guards().back()->GetCombatTarget(), attacker_);
        }
        EXPECT_EQ(t->GetCombatTarget() == attacker_, k.targetFights);
        EXPECT_EQ(t->war != 0, k.targetWar);
        if (k.kind == Kind::GuildFellow || k.kind == Kind::CriminalPlayer) {
            // The exact comparison works because servertime does not advance within the row; 0
            // shows that no swing was scheduled.
            EXPECT_EQ(t->swingTime, k.town ? servertime + 300 : 0u) << "a player fights back only in town";
        }
        const auto cries = Said(sent, t);
        if (k.cry[0] == 0) {
            EXPECT_TRUE(cries.empty());
        } else {
            // Comparing the whole list also fails on a second cry or an additional line.
            EXPECT_EQ(cries, std::vector<std::string>{k.cry});
        }
        // The onlooker notice: town only, spoken by the attacker, not beyond
        // sight. (A fight the target starts has its own notice.)
        int notices = 0;
        for (const auto& e : Emotes(Sent(c_)))
            if (e.first == static_cast<uint32_t>(attacker_->serial) && e.second == "You see Attacker attacking Target!")
                ++notices;
        EXPECT_EQ(notices, k.town ? 1 : 0);
        EXPECT_TRUE(Emotes(Sent(d_)).empty());
        if (targetSlot >= 0) Sent(targetSlot);
    }
}

TEST_F(AttackTest, RefusedAttacksSayWhy) {
    cCharacter* t = nullptr;
    // Must come before the table, whose lambdas copy the pointer t when they are created.
    Innocent(kTownX + 2, kTownY, &t, "Target");
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;  // "" none
        // Tells whether the refusal comes before or after the target is stored: death and jail
        // stop the attack earlier, while a dead or unharmable target is still remembered.
        bool targetSet;
    } cases[] = {
        {"a dead attacker without persecution", [this] { attacker_->dead = 1; }, "You are dead and cannot do that.",
         false},
        {"a dead attacker persecutes", [this] {
             attacker_->dead = 1;
             srvParms.PERSECUTION = 1;
         }, "", true},
        {"in jail", [this] { attacker_->jailCell = 3; }, "There is no fighting in the jail cells!", false},
        {"a dead target", [t] { t->dead = 1; }, "That person is already dead!", true},
        {"a target without hit points", [t] { t->hp = 0; }, "That person is already dead!", true},
        {"a player vendor", [t] {
             t->npc = 1;
             t->npcAiType = 17;
         }, "Target cannot be harmed.", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        StandAt(kTownX, kTownY);
        // One target and one attacker serve all rows, so every change a row can make is undone
        // here before the next one is applied. PERSECUTION, set by the second row, is back at 0
        // from the third on.
        attacker_->dead = 0;
        attacker_->jailCell = 0;
        srvParms.PERSECUTION = 0;
        t->dead = 0;
        t->hp = 50;
        t->npc = 0;
        t->npcAiType = 0;
        k.make();
        const size_t guards = Guards().size();
        const auto sent = Attack(t);
        // Persecution also ends without the 0xAA reply; it differs from the other refusals by its
        // silence.
        EXPECT_TRUE(OfId(sent, 0xAA).empty());
        const auto texts = SysTexts(sent);
        if (k.message[0] == 0) {
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(texts, std::vector<std::string>{k.message});
        }
        EXPECT_EQ(attacker_->GetCombatTarget() == t, k.targetSet);
        EXPECT_EQ(attacker_->criminalTime, -1);
        EXPECT_EQ(Guards().size(), guards);
        EXPECT_TRUE(Emotes(Sent(c_)).empty());
    }
}

TEST_F(AttackTest, OnlyTheGuardingPetWithinTenTilesJoins) {
    StandAt(kOpenX, kOpenY);
    cCharacter* owner = nullptr;
    Innocent(kOpenX + 1, kOpenY, &owner, "Owner");
    // Attacking an innocent would make the attacker a criminal and bring in effects that have
    // nothing to do with pets.
    owner->criminalTime = 99999;  // not innocent: nothing else happens
    UpdateNotoriety(owner);
    // Offsets count from the attacker's tile, not the owner's. The pet at 11 is only 10 from its
    // owner and still stays out, so the ten tiles are measured to the attacker.
    auto pet = [owner](int dx, int32_t ai) {
        cCharacter* p = Creature(kOpenX + dx, kOpenY, ai, 0x00E1, "pet");
        p->SetOwnSerial(owner->serial);
        return p;
    };
    cCharacter* near = pet(10, 32);
    cCharacter* far = pet(11, 32);
    // Well within range and owned as well, so only its AI type, 0 instead of 32, keeps it out.
    cCharacter* idle = pet(3, 0);
    Attack(owner);
    EXPECT_EQ(near->GetCombatTarget(), attacker_);
    EXPECT_FALSE(far->HasCombatTarget());
    EXPECT_FALSE(idle->HasCombatTarget());
}

TEST_F(AttackTest, TwoAttacksWithinTenSecondsGiveOneNotice) {
    cCharacter* evil = Creature(kTownX + 2, kTownY, 2, 0x0033, "Beast");
    StandAt(kTownX, kTownY);
    Attack(evil);
    Attack(evil);
    // Reading the emotes also removes them, so the count after the pause covers the third attack
    // alone.
    EXPECT_EQ(Emotes(Sent(c_)).size(), 1u);
    // One millisecond more than ten seconds, just past the quiet period.
    servertime += 10001;
    Attack(evil);
    EXPECT_EQ(Emotes(Sent(c_)).size(), 1u);
}

TEST_F(AttackTest, ForgedTargetsChangeNothingAndSendNothing) {
    struct Case {
        const char* what;
        // Runs inside the loop after StandAt, so each row gets its target only when its turn
        // comes.
        std::function<cCharacter*()> make;
        bool gm;
    } cases[] = {
        {"19 tiles away", [] { return Creature(kTownX + 19, kTownY, 2, 0x0033, "far"); }, false},
        {"another plane", [] { return Creature(kTownX + 1, kTownY, 2, 0x0033, "x"); }, false},
        {"hidden", [] {
             cCharacter* c = Creature(kTownX + 1, kTownY, 2, 0x0033, "x");
             c->hidden = 1;
             return c;
         }, false},
        {"permanently hidden", [] {
             cCharacter* c = Creature(kTownX + 1, kTownY, 2, 0x0033, "x");
             c->priv2 |= 0x08;
             return c;
         }, false},
        {"a logged-out player", [] {
             cCharacter* c = NewChar(kTownX + 1, kTownY);
             // Has hit points, so that missing health cannot be the reason for the refusal.
             c->hp = 50;
             return c;
         }, false},
        {"stabled", [] {
             cCharacter* c = Creature(kTownX + 1, kTownY, 2, 0x0033, "x");
             c->stableMaster = 12;
             return c;
         }, false},
        {"ridden", [] {
             cCharacter* c = Creature(kTownX + 1, kTownY, 2, 0x00CC, "x");
             c->doppelganger = -3;
             return c;
         }, false},
        {"oneself", [this] { return attacker_; }, false},
        {"oneself as a GM", [this] { return attacker_; }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        StandAt(kTownX, kTownY);
        attacker_->priv = k.gm ? 0x01 : 0;
        cCharacter* t = k.make();
        if (std::string(k.what) == "another plane") {
            // The character is taken out of the region index before its plane changes and put back
            // afterwards, so the index files it under the new position.
            mapRegions->RemoveChar(t);
            t->pos.plane = 1;
            mapRegions->AddChar(t);
        }
        const auto sent = Attack(t);
        // Stricter than the refusals with a message: not even a system text may come back.
        EXPECT_TRUE(sent.empty());
        EXPECT_FALSE(attacker_->HasCombatTarget());
        EXPECT_NE(t->GetCombatTarget(), attacker_);
        EXPECT_TRUE(Emotes(Sent(c_)).empty());
    }
    // A Game Master sees the hidden and may attack them.
    attacker_->priv = 0x01;
    cCharacter* hidden = Creature(kTownX + 1, kTownY, 2, 0x0033, "x");
    // The same state that was refused in the table above; the attacker's privilege makes the
    // difference.
    hidden->hidden = 1;
    EXPECT_EQ(OfId(Attack(hidden), 0xAA).size(), 1u);
    EXPECT_EQ(attacker_->GetCombatTarget(), hidden);
}

}  // namespace
