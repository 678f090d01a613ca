// Training dummies and archery buttes, reached by double-clicks as the
// client sends them, and ghosts persecuting the living through the attack
// request.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "skills/creatureskills_fixture.h"
#include "world/worldmem.h"

namespace {

constexpr int32_t kTactics = 27;
constexpr int32_t kArchery = 31;
constexpr int32_t kWrestling = 43;
constexpr int32_t kSwordsmanship = 40;
constexpr uint16_t kBow = 0x13B2;
constexpr uint16_t kCrossbow = 0x0F50;
constexpr uint16_t kArrow = 0x0F3F;
constexpr uint16_t kBolt = 0x1BFB;
constexpr uint16_t kKatana = 0x13FE;

using Texts = std::vector<std::string>;

class TrainingTest : public CreatureSkillTest {
protected:
    void SetUp() override {
        CreatureSkillTest::SetUp();
        // The rows double-click one after another while the clock stands still, which a delay
        // between uses would not allow.
        srvParms.OBJECTDELAY = 0;
    }
    // The request is the id 0x06 and the item's serial in four bytes, highest first.
    void DoubleClick(const cWorldItem* item) {
        Dispatch(slot_, Concat({Bytes{0x06}, Be32(static_cast<uint32_t>(item->serial))}));
    }
    void StandAt(int x, int y) { ch_->MoveTo(x, y, 0, false); }
};

// The skill that goes with the weapon in hand decides first. At 30.0 it ends the lesson, and
// tactics is not checked even at 0. Below that it is checked up to 100.0, and tactics follows with
// a bound of 25.0 if it is below 30.0 itself.
TEST_F(TrainingTest, TheDummyTrainsOnlyBelowThirty) {
    struct Case {
        const char* what;
        uint16_t weapon;
        uint16_t skillValue;
        uint16_t tactics;
        std::vector<int32_t> checked;
        Texts told;
    };
    const Case cases[] = {
        {"29.9 wrestling, 40.0 tactics", 0, 299, 400, {kWrestling}, {}},
        {"29.9 wrestling, 29.9 tactics", 0, 299, 299, {kWrestling, kTactics}, {}},
        {"30.0 swordsmanship", kKatana, 300, 0, {}, {"You feel you would gain no more from using that."}},
        {"29.9 swordsmanship", kKatana, 299, 500, {kSwordsmanship}, {}},
    };
    for (const Case& c : cases) {
        cWorldItem* dummy = Floor(1001, 1000, 0x1070);
        // An id of 0 leaves the hand empty, and the row then sets and expects wrestling instead of
        // swordsmanship.
        cWorldItem* weapon = c.weapon != 0 ? Held(ch_, c.weapon) : nullptr;
        const int32_t skill = c.weapon != 0 ? kSwordsmanship : kWrestling;
        ch_->skill[skill] = c.skillValue;
        ch_->skill[kTactics] = c.tactics;
        calls_.clear();
        DoubleClick(dummy);
        const std::vector<SentPacket> sent = Sent(slot_);
        EXPECT_EQ(CheckedSkills(), c.checked) << c.what;
        if (!c.checked.empty()) {
            EXPECT_EQ(calls_[0].low, 0);
            EXPECT_EQ(calls_[0].high, 1000);
        }
        if (c.checked.size() == 2) {
            EXPECT_EQ(calls_[1].high, 250) << "tactics up to 25.0";
        }
        EXPECT_EQ(System(sent), c.told) << c.what;
        const std::vector<uint16_t> sounds = Sounds(sent);
        // The dummy swings in each row, even the one that teaches nothing: one sound out of 0x013B
        // to 0x013D, and the art of a swinging dummy.
        ASSERT_EQ(sounds.size(), 1u) << c.what;
        EXPECT_GE(sounds[0], 0x013B);
        EXPECT_LE(sounds[0], 0x013D);
        EXPECT_EQ(dummy->GetId(), 0x1071) << c.what;
        // The next dummy stands on the same tile and the next weapon goes into the same hand, so
        // both are removed after each row.
        if (weapon != nullptr) itemManager->DeleteItem(weapon);
        itemManager->DeleteItem(dummy);
        // The return to rest is still pending for the dummy just deleted. Clearing the effects
        // keeps it from running on an item that is gone.
        tmpEffects.Clear();
    }
}

// Both arts swing with the id one higher, such as 0x1074 to 0x1075, and a timed effect puts the
// old id back. A second click during the swing is refused before any skill check.
TEST_F(TrainingTest, TheDummySwingsAndComesBackToRest) {
    ScopedClock clock(5000);
    const struct {
        uint16_t rest, swinging;
    } dummies[] = {{0x1070, 0x1071}, {0x1074, 0x1075}};
    for (const auto& d : dummies) {
        cWorldItem* dummy = Floor(1000, 1001, d.rest);
        DoubleClick(dummy);
        EXPECT_EQ(dummy->GetId(), d.swinging);
        // Drops the answer to the first click, so that Told sees the second one alone.
        Sent(slot_);
        calls_.clear();
        DoubleClick(dummy);
        EXPECT_EQ(Told(slot_), Texts{"You must wait for it to stop swinging !"});
        EXPECT_TRUE(calls_.empty());
        Advance(5000);
        // Moving the clock does not bring the dummy back by itself; the expiry run does, once the
        // 5 seconds have passed.
        tmpEffects.CheckExpired();
        EXPECT_EQ(dummy->GetId(), d.rest);
        EXPECT_EQ(tmpEffects.Count(), 0);
        itemManager->DeleteItem(dummy);
    }
}

// The refusal comes before the swing: the dummy keeps its resting art and no skill is checked.
TEST_F(TrainingTest, ABowmanIsSentToTheButtes) {
    Held(ch_, kBow);
    cWorldItem* dummy = Floor(1001, 1000, 0x1070);
    DoubleClick(dummy);
    EXPECT_EQ(Told(slot_), Texts{"Practice archery on archery buttes !"});
    EXPECT_EQ(dummy->GetId(), 0x1070);
    EXPECT_TRUE(calls_.empty());
}

// Art 0x100A is used along x and 0x100B along y, each from its positive side. One tile off
// collects, 5 to 8 tiles shoot, and 4 or 9 are refused with a text. Standing on the butte, beside
// its axis or on its negative side gives no answer at all.
TEST_F(TrainingTest, TheButteByDistanceAlongItsAxis) {
    Held(ch_, kBow);
    Carried(pack_, kArrow, 50);
    struct Case {
        uint16_t id;
        int dx, dy;
        const char* told;  // null: nothing; "" a shot
    };
    const Case cases[] = {
        {0x100A, 0, 0, nullptr},     {0x100A, 1, 0, "This target is empty"},
        {0x100A, 4, 0, "You cant use that from here."}, {0x100A, 5, 0, ""},
        {0x100A, 8, 0, ""},          {0x100A, 9, 0, "You cant use that from here."},
        {0x100A, 6, 1, nullptr},     {0x100A, -6, 0, nullptr},
        {0x100A, 0, 6, nullptr},     {0x100B, 0, 6, ""},
        {0x100B, 0, 1, "This target is empty"}, {0x100B, 6, 0, nullptr},
    };
    for (const Case& c : cases) {
        cWorldItem* butte = Floor(1000, 1000, c.id);
        StandAt(1000 + c.dx, 1000 + c.dy);
        calls_.clear();
        cSkills::ArcheryButte(slot_, butte);
        const Texts told = Told(slot_);
        const std::string where = std::to_string(c.dx) + "," + std::to_string(c.dy);
        if (c.told == nullptr) {
            EXPECT_TRUE(told.empty()) << where;
        } else if (c.told[0] == 0) {
            // The wording depends on the score, so just the number of texts is compared. It is one
            // because archery is below 35.0 here; from there on a line about learning nothing
            // comes first.
            ASSERT_EQ(told.size(), 1u) << where;
            EXPECT_EQ(butte->more1, 1) << "the arrow stays in the butte " << where;
            EXPECT_EQ(CheckedSkills(), std::vector<int32_t>{kArchery}) << where;
        } else {
            EXPECT_EQ(told, Texts{c.told}) << where;
        }
        // Each row needs a new butte that holds nothing, as both the text for an empty target and
        // the count of 1 after a shot rest on that.
        itemManager->DeleteItem(butte);
    }
}

// more1 counts arrows and more2 bolts. Each is halved by itself and rounded down: 11 arrows give
// back 5 and 3 bolts give 1. The rest is lost, as both counts go to 0. One of each halves to
// nothing, so the target is called empty, yet it is cleared as well.
TEST_F(TrainingTest, CollectingGivesBackHalfOfEachKind) {
    struct Case {
        uint8_t arrows, bolts;
        const char* told;
        int32_t arrowsBack, boltsBack;
    };
    const Case cases[] = {
        {11, 3, "You pull 5 arrows and 1 bolts from the target", 5, 1},
        {4, 0, "You pull 2 arrows from the target", 2, 0},
        {0, 7, "You pull 3 bolts from the target", 0, 3},
        {1, 1, "This target is empty", 0, 0},
    };
    for (const Case& c : cases) {
        cWorldItem* butte = Floor(1000, 1000, 0x100A);
        StandAt(1001, 1000);
        butte->more1 = c.arrows;
        butte->more2 = c.bolts;
        // What earlier rows paid stays in the pack, so the counts before the click are taken and
        // the differences compared.
        const int32_t arrows = ch_->CountItems(kArrow, -1, -1);
        const int32_t bolts = ch_->CountItems(kBolt, -1, -1);
        DoubleClick(butte);
        EXPECT_EQ(Told(slot_), Texts{c.told});
        EXPECT_EQ(ch_->CountItems(kArrow, -1, -1) - arrows, c.arrowsBack) << c.told;
        EXPECT_EQ(ch_->CountItems(kBolt, -1, -1) - bolts, c.boltsBack) << c.told;
        EXPECT_EQ(butte->more1, 0);
        EXPECT_EQ(butte->more2, 0);
        itemManager->DeleteItem(butte);
    }
}

TEST_F(TrainingTest, ACollectCutShortPaysNothingTwice) {
    // Room for no pile, then for one: what was paid is emptied at once, what
    // was not stays for the next collect.
    cWorldItem* butte = Floor(1000, 1000, 0x100A);
    StandAt(1001, 1000);
    butte->more1 = 11;
    butte->more2 = 7;
    const int32_t arrows = ch_->CountItems(kArrow, -1, -1);
    const int32_t bolts = ch_->CountItems(kBolt, -1, -1);
    struct Step {
        int32_t grants;
        uint8_t arrowsLeft, boltsLeft;
        // Totals since the start of the test, not what a single step pays. With no room, 11 and 7
        // stay. Room for one pile pays 5 arrows and clears them, leaving the 7 bolts. Without a
        // limit these pay 3, and a further click adds nothing.
        int32_t arrowsBack, boltsBack;
    } steps[] = {{0, 11, 7, 0, 0}, {1, 0, 7, 5, 0}, {-1, 0, 0, 5, 3}, {-1, 0, 0, 5, 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.grants);
        SetWorldAllocLimit(s.grants);
        DoubleClick(butte);
        // Lifted right after the click, so the limit covers the collect and nothing that is
        // created later.
        SetWorldAllocLimit(-1);
        EXPECT_EQ(butte->more1, s.arrowsLeft);
        EXPECT_EQ(butte->more2, s.boltsLeft);
        EXPECT_EQ(ch_->CountItems(kArrow, -1, -1) - arrows, s.arrowsBack);
        EXPECT_EQ(ch_->CountItems(kBolt, -1, -1) - bolts, s.boltsBack);
        Told(slot_);
    }
}

TEST_F(TrainingTest, ShootingRefusalsAndTheAmmunitionOfTheWeapon) {
    cWorldItem* butte = Floor(1000, 1000, 0x100A);
    // Six tiles along the axis, within shooting distance, so the refusals below have other causes.
    StandAt(1006, 1000);
    cSkills::ArcheryButte(slot_, butte);
    EXPECT_EQ(Told(slot_), Texts{"You need to equip a bow to use this."});

    cWorldItem* crossbow = Held(ch_, kCrossbow);
    cWorldItem* arrows = Carried(pack_, kArrow, 3);
    cSkills::ArcheryButte(slot_, butte);
    EXPECT_EQ(Told(slot_), Texts{"You have nothing to fire!"}) << "a crossbow shoots bolts";
    // The 3 arrows did not help the crossbow. With bolts in the pack the shot takes one of them,
    // counts it in more2 and leaves the arrows alone.
    Carried(pack_, kBolt, 2);
    cSkills::ArcheryButte(slot_, butte);
    EXPECT_EQ(butte->more2, 1);
    EXPECT_EQ(butte->more1, 0);
    EXPECT_EQ(ch_->CountItems(kBolt, -1, -1), 1);
    EXPECT_EQ(arrows->amount, 3);
    Sent(slot_);

    // The crossbow has to go first, so that the bow is the one weapon in hand and arrows are what
    // is shot.
    itemManager->DeleteItem(crossbow);
    Held(ch_, kBow);
    // Arrows and bolts count together: 99 and 1 make 100, and the shot is refused. With the bolt
    // gone the sum is 99, so one more fits.
    butte->more1 = 99;
    butte->more2 = 1;
    cSkills::ArcheryButte(slot_, butte);
    EXPECT_EQ(Told(slot_), Texts{"You should empty the butte first!"});
    butte->more2 = 0;
    cSkills::ArcheryButte(slot_, butte);
    EXPECT_EQ(butte->more1, 100) << "99 shots still take one more";
    // One of the 3 arrows is spent; the refused shot took none.
    EXPECT_EQ(arrows->amount, 2);
}

// At skill 0 every shot misses, while at 34.9 and 35.0 the shots land in the outer or middle ring.
// What changes at 35.0 is the learning: no skill check is made any more, and an extra text says so
// ahead of the score.
TEST_F(TrainingTest, WhatAShotScoresByArchery) {
    ScopedSeed seed(11);
    Held(ch_, kBow);
    // Three rows of 40 shots use 120 arrows, so the supply outlasts the test.
    Carried(pack_, kArrow, 200);
    cWorldItem* butte = Floor(1000, 1000, 0x100A);
    StandAt(1007, 1000);
    struct Case {
        uint16_t archery;
        // The scores allowed at this skill. Each score seen must be among them, but not all of
        // them need to come up.
        std::set<std::string> rings;
        bool learns;
    };
    const Case cases[] = {
        {0, {"You miss the target"}, true},
        {349, {"You hit the outer ring!", "You hit the middle ring!"}, true},
        {350, {"You hit the outer ring!", "You hit the middle ring!"}, false},
    };
    for (const Case& c : cases) {
        ch_->skill[kArchery] = c.archery;
        std::set<std::string> seen;
        for (int shot = 0; shot < 40; ++shot) {
            // Emptied before each shot, as the butte refuses once it holds 100 and would fill up
            // during the 120 shots.
            butte->more1 = 0;
            calls_.clear();
            cSkills::ArcheryButte(slot_, butte);
            const std::vector<SentPacket> sent = Sent(slot_);
            Texts told = System(sent);
            if (!c.learns) {
                ASSERT_EQ(told.size(), 2u);
                EXPECT_EQ(told[0], "You learn nothing from practicing here");
                // With the extra line taken off, the checks below fit both cases.
                told.erase(told.begin());
            }
            ASSERT_EQ(told.size(), 1u);
            seen.insert(told[0]);
            EXPECT_EQ(calls_.size(), c.learns ? 1u : 0u);
            const uint16_t sound = told[0] == "You miss the target" ? 0x0238 : 0x0234;
            EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{sound});
        }
        for (const std::string& ring : seen) EXPECT_TRUE(c.rings.count(ring)) << c.archery << ": " << ring;
    }
}

// A ghost at 1000,1000 attacks a living player 3 tiles away, while two more clients look on from
// 10 and 19 tiles. Being dead is what turns the plain attack request into persecution.
class PersecutionTest : public CreatureSkillTest {
protected:
    void SetUp() override {
        CreatureSkillTest::SetUp();
        srvParms.PERSECUTION = 1;
        // In seconds: the second attack is refused at once and allowed after the clock has moved
        // 5000 ms.
        srvParms.SKILLDELAY = 5;
        ch_->dead = 1;
        ch_->intelligence = 60;
        victimSlot_ = Other(&victim_, "Mira", 1003, 1000);
        victim_->intelligence = 100;
        victim_->mana = 50;
        nearSlot_ = Other(&near_, "Near", 1010, 1000);
        farSlot_ = Other(&far_, "Far", 1019, 1000);
    }
    void Attack(const cCharacter* target) {
        Dispatch(slot_, Concat({Bytes{0x05}, Be32(static_cast<uint32_t>(target->serial))}));
    }
    // The emote has speech type 2 and is spoken by the target, not by the ghost, so the serial to
    // look for is the target's.
    static bool Emoted(const std::vector<SentPacket>& sent, const cCharacter* target) {
        for (const auto& s : Speech(sent))
            if (s.type == 2 && s.serial == static_cast<uint32_t>(target->serial) &&
                s.text == std::string(target->name) + " is persecuted by a ghost!!")
                return true;
        return false;
    }

    cCharacter* victim_ = nullptr;
    cCharacter* near_ = nullptr;
    cCharacter* far_ = nullptr;
    int32_t victimSlot_ = -1, nearSlot_ = -1, farSlot_ = -1;
};

TEST_F(PersecutionTest, TheGhostDrainsManaByItsOwnIntelligence) {
    ScopedSeed seed(5);
    // Empties what reached the onlookers during the set-up, so that the emote searched for later
    // comes from the attack.
    Sent(nearSlot_);
    Sent(farSlot_);
    Attack(victim_);
    EXPECT_EQ(Told(slot_), Texts{"Your spiritual forces disturb the enemy!"});
    const std::vector<SentPacket> toVictim = Sent(victimSlot_);
    EXPECT_EQ(System(toVictim), Texts{"A damned soul is disturbing your mind!"});
    // A tenth of the ghost's 60 is 6, and 3 more make 9, so 50 falls to 41. The victim's own
    // intelligence of 100 does not enter into it.
    EXPECT_EQ(victim_->mana, 50 - (60 / 10 + 3));
    bool manaBar = false;
    for (const SentPacket& p : toVictim) manaBar |= p.id == 0xA2;
    EXPECT_TRUE(manaBar);
    EXPECT_TRUE(Emoted(toVictim, victim_));
    EXPECT_TRUE(Emoted(Sent(nearSlot_), victim_));
    EXPECT_FALSE(Emoted(Sent(farSlot_), victim_)) << "19 tiles from the ghost";

    Attack(victim_);
    EXPECT_EQ(Told(slot_), Texts{"You are unable to persecute him now...rest a little..."});
    EXPECT_EQ(victim_->mana, 41);
    // Less than the 6 that the ghost's intelligence alone takes, so the drain has to stop at 0.
    victim_->mana = 4;
    Advance(5000);
    Attack(victim_);
    EXPECT_EQ(Told(slot_), Texts{"Your spiritual forces disturb the enemy!"});
    EXPECT_EQ(victim_->mana, 0) << "never below 0";
}

TEST_F(PersecutionTest, AGhostOfIntelligenceTwentyFiveNeverSucceeds) {
    ScopedSeed seed(9);
    ch_->intelligence = 25;
    for (int i = 0; i < 40; ++i) {
        // Without this, each try after the first would be told to rest, and the strength of the
        // ghost would not be tested.
        ch_->skillTimer.Clear();
        Attack(victim_);
        EXPECT_EQ(Told(slot_), Texts{"Your mind is not strong enough to disturb the enemy."});
    }
    EXPECT_EQ(victim_->mana, 50);
}

TEST_F(PersecutionTest, OnlyALivingTargetNearTheGhostOnItsPlane) {
    struct Case {
        const char* what;
        int x;
        uint8_t plane;
        uint8_t dead;
        uint8_t priv;
    };
    const Case cases[] = {
        {"dead", 1003, 0, 1, 0},
        {"far", 1030, 0, 0, 0},
        {"another plane", 1003, 1, 0, 0},
        {"a game master", 1003, 0, 0, 0x01},
    };
    for (const Case& c : cases) {
        // Puts the victim back in a state that can be attacked, undoing what the row before it
        // set.
        victim_->MoveTo(1003, 1000, 0, false);
        victim_->pos.plane = 0;
        victim_->dead = 0;
        victim_->priv = 0;
        // The target is set while the victim is still valid, and the row's condition comes
        // afterwards. The refusal must therefore come from Persecute itself, which reads the
        // current state.
        ch_->SetCombatTarget(victim_);
        victim_->MoveTo(c.x, 1000, 0, false);
        victim_->pos.plane = c.plane;
        victim_->dead = c.dead;
        victim_->priv = c.priv;
        cSkills::Persecute(slot_, ch_);
        EXPECT_TRUE(Told(slot_).empty()) << c.what;
        EXPECT_EQ(victim_->mana, 50) << c.what;
    }
}

}  // namespace
