// The effect commands of item triggers: the character, the trigger item,
// messages and effects, creation and menus.
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "net/prompts.h"
#include "serverstream.h"
#include "society/trigger_fixture.h"
#include "society/triggerpoint.h"
#include "world/npcs.h"

namespace {

// Graphic of the trigger item. No test counts it with PackItems, so a ring in the pack never mixes
// with created items.
constexpr uint16_t kRing = 0x108A;

// Adds a named trigger item and a reader of animations to TriggerTest. Run hands back just the
// system texts and uses up the queued packets, so a test that needs other packets does its steps
// by hand: write the section, set the trigger on the item or player, drain the slot, call
// Triggerwitem, then read Sent once.
class TriggerEffectTest : public TriggerTest {
protected:
    // The trigger item, lying on the ground beside the player.
    cWorldItem* Tool(int x = 11, int y = 11) {
        cWorldItem* item = Ground(x, y, kRing);
        // The durability messages quote this name, as in "Your ring is already totally repaired!",
        // so changing it breaks those expected texts.
        snprintf(item->name, sizeof item->name, "%s", "ring");
        return item;
    }
    // The actions the player was sent to play, 0 none.
    std::vector<uint16_t> Actions(const std::string& line) {
        Triggers({{1, line + "\n"}});
        user_->pendingTrigger = 1;
        // Drains what was queued earlier, so the packets read below come from this run alone.
        Sent(slot_);
        Triggerwitem(slot_, nullptr, 1);
        std::vector<uint16_t> out;
        // The action number follows the id byte and the four-byte serial, hence offset 5.
        for (const auto& p : OfId(Sent(slot_), 0x6E)) out.push_back(p.U16(5));
        return out;
    }
};

// ---- The character ----

TEST_F(TriggerEffectTest, FameAndKarmaHoldTheirBoundsAndNameTheBandOfTheChange) {
    // old is the value before the run, n the number in the line and ends the value expected after
    // it.
    struct Case {
        const char* keyword;
        int32_t old, n, ends;
        Texts said;
    };
    // The band follows the change really made, not the number asked for: 9990 + 30 is held at
    // 10000, a gain of 10, so the text says "a little" although 30 would be "some". The bands
    // start at 25, 75 and 100 in both directions. A value already at its bound gets a text of its
    // own, and a change of 0 says nothing.
    const Case cases[] = {
        {"FAME", 9990, 30, 10000, {"You have gained a little fame!"}},
        {"FAME", 10000, 5, 10000, {"You are already the most glorious person in this world!"}},
        {"FAME", -10000, -5, -10000, {"You are already the most unknown person in this world!"}},
        {"KARMA", -10000, -5, -10000, {"You are already the most evil person in this world!"}},
        {"KARMA", 10000, 1, 10000, {"You are already the most honest person in this world!"}},
        {"FAME", 0, 24, 24, {"You have gained a little fame!"}},
        {"FAME", 0, 25, 25, {"You have gained some fame!"}},
        {"FAME", 0, 74, 74, {"You have gained some fame!"}},
        {"KARMA", 0, 75, 75, {"You have gained a lot of karma!"}},
        {"KARMA", 0, 99, 99, {"You have gained a lot of karma!"}},
        {"FAME", 0, 100, 100, {"You have gained a huge amount of fame!"}},
        {"KARMA", 0, -24, -24, {"You have lost a little karma!"}},
        {"FAME", 0, -25, -25, {"You have lost some fame!"}},
        {"FAME", 0, -75, -75, {"You have lost a lot of fame!"}},
        {"KARMA", 0, -100, -100, {"You have lost a huge amount of karma!"}},
        {"FAME", 500, 0, 500, {}},
    };
    for (const Case& c : cases) {
        // Compared as a std::string, since == on two const char pointers would compare addresses.
        const bool fame = std::string(c.keyword) == "FAME";
        (fame ? user_->fame : user_->karma) = c.old;
        EXPECT_EQ(Run(std::string(c.keyword) + " " + std::to_string(c.n) + "\n"), c.said) << c.keyword << c.n;
        EXPECT_EQ(fame ? user_->fame : user_->karma, c.ends) << c.keyword << " " << c.old << " + " << c.n;
    }
}

// Both ends are overshot from 3: 13 is held at 6 and -7 at 1, each with the text of the end it
// reached. The last run gives 4, inside the range, and gets a milder text.
TEST_F(TriggerEffectTest, HungerStaysWithinOneAndSix) {
    user_->hunger = 3;
    EXPECT_EQ(Run("HUNGER 10\n"), Texts{"You are simply too full to eat any more!"});
    EXPECT_EQ(user_->hunger, 6);
    user_->hunger = 3;
    EXPECT_EQ(Run("HUNGER -10\n"), Texts{"You eat the food, but are still extremely hungry."});
    EXPECT_EQ(user_->hunger, 1);
    user_->hunger = 3;
    EXPECT_EQ(Run("HUNGER 1\n"), Texts{"You feel quite full after consuming the food."});
}

TEST_F(TriggerEffectTest, SkillChangesStayWithinTheScale) {
    struct Case {
        uint16_t base;
        int32_t n;
        uint16_t ends;
        // Whether a skill packet (0x3A) is expected; a skill that is already full is not sent
        // again.
        bool sent;
    };
    // 50 - 100 is held at 0 and 900 + 300 at 1000. The base is unsigned, so a sum stored before it
    // is held would wrap to a large skill.
    const Case cases[] = {{50, -100, 0, true}, {900, 300, 1000, true}, {1000, 5, 1000, false}};
    for (const Case& c : cases) {
        user_->baseSkill[25] = c.base;
        Triggers({{1, "SKL 25 " + std::to_string(c.n) + "\n"}});
        user_->pendingTrigger = 1;
        Sent(slot_);
        Triggerwitem(slot_, nullptr, 1);
        EXPECT_EQ(user_->baseSkill[25], c.ends) << c.base << " + " << c.n;
        EXPECT_EQ(OfId(Sent(slot_), 0x3A).size(), c.sent ? 1u : 0u) << c.base << " + " << c.n;
    }
    // 0 is a gain attempt: the skill is sent whether it rose or not.
    user_->baseSkill[25] = 500;
    Triggers({{1, "SKL 25 0\n"}});
    user_->pendingTrigger = 1;
    Sent(slot_);
    Triggerwitem(slot_, nullptr, 1);
    // The roll is not seeded here, so the test accepts both a gain and no gain, but not a loss.
    EXPECT_GE(user_->baseSkill[25], 500);
    EXPECT_EQ(OfId(Sent(slot_), 0x3A).size(), 1u);
}

// TRONSK takes 52 as strength, but for SKL it is past the table, so strength must stay at 60.
// Skill 0 is watched as well, in case a bad number falls back to the first entry.
TEST_F(TriggerEffectTest, ASkillNumberPastTheTableIsAScriptErrorNamingTheSection) {
    user_->strength = 60;
    const uint16_t before = user_->baseSkill[0];
    ConsoleCapture console;
    // Both bad lines are skipped and the run goes on, so the message after them is still heard.
    EXPECT_EQ(Run("SKL 52 100\nSKL -1 100\nMSG went on\n"), Texts{"went on"});
    EXPECT_NE(console.Text().find("TRG 1"), std::string::npos) << console.Text();
    EXPECT_EQ(user_->baseSkill[0], before);
    EXPECT_EQ(user_->strength, 60);
}

TEST_F(TriggerEffectTest, ActionsOnFootAndOnHorse) {
    struct Case {
        const char* action;
        uint8_t horse;
        std::vector<uint16_t> played;
    };
    // The action is read as hex: "14" on foot plays 0x14. Some numbers are replaced according to
    // the mount, such as 9, which stays 0x09 on foot and becomes 0x1A on horseback. An empty list
    // means that no animation is sent at all, as for 14 and 22 on horseback.
    const Case cases[] = {
        {"9", 0, {0x09}},   {"9", 1, {0x1A}},   {"14", 0, {0x14}}, {"14", 1, {}},
        {"1A", 0, {0x0B}},  {"1D", 0, {0x0D}},  {"1D", 1, {0x1D}}, {"E", 1, {0x1C}},
        {"22", 1, {}},      {"20", 1, {0x20}},  {"0", 0, {}},
    };
    for (const Case& c : cases) {
        user_->onHorse = c.horse;
        EXPECT_EQ(Actions(std::string("ACT ") + c.action), c.played) << c.action << " horse " << int(c.horse);
    }
}

TEST_F(TriggerEffectTest, LosingTheLastHitPointsKillsUnlessInvulnerable) {
    struct Case {
        int32_t hp;
        int32_t n;
        // Bit 0x04 makes the player invulnerable: a loss then stops at 1 hit point instead of
        // killing.
        uint8_t priv;
        bool dies;
        int32_t ends;
    };
    // Without the bit, 11 - 10 leaves 1 and the player lives, while 10 - 10 reaches 0 and kills.
    // With it, both 5 - 10 and 5 - 5 end at 1.
    const Case cases[] = {
        {10, -10, 0, true, 0},   // reaching 0 is death
        {9, -10, 0, true, 0},
        {11, -10, 0, false, 1},
        {5, -10, 0x04, false, 1},  // stops at 1
        {5, -5, 0x04, false, 1},
        {5, 10, 0, false, 15},
    };
    for (const Case& c : cases) {
        // An earlier row may have killed the player, so each row starts alive again.
        user_->dead = 0;
        user_->hp = c.hp;
        user_->priv = c.priv;
        const Texts said = Run("HEA " + std::to_string(c.n) + "\nMSG still here\n");
        EXPECT_EQ(user_->dead != 0, c.dies) << c.hp << " " << c.n;
        EXPECT_EQ(said.empty(), c.dies) << "a death ends the run: " << c.hp << " " << c.n;
        // Hit points are compared for survivors alone; the ends value of a dying row is not
        // checked.
        if (!c.dies) {
            EXPECT_EQ(user_->hp, c.ends) << c.hp << " " << c.n;
        }
    }
}

// Numbers at the ends of 32 bits: every test and change compares and adds
// them without an overflow (the sanitizer build stops on one).
TEST_F(TriggerEffectTest, NumbersAtTheEndsOf32BitsNeitherOverflowNorWrap) {
    // One ring serves the whole table, so its fields are reset along with the player's before each
    // row.
    cWorldItem* ring = Tool();
    struct Case {
        const char* line;
        Texts said;
        // Called after the run. The lambdas capture by reference and so see the values the line
        // left behind.
        std::function<bool()> holds;
    };
    // "after" in said means the run got past the line; without it the line ended the run, with or
    // without a text. Results are held at their limits: uses of 5 plus 2147483647 stay at
    // INT32_MAX, while 5 plus -2147483648 fits and gives INT32_MIN + 5. The longest DISABLE must
    // still give a time in the future, and the negative one a time already reached.
    const Case cases[] = {
        {"MAN -2147483648", {"Your mind is too tired to do that."}, [&] { return user_->mana == 5; }},
        {"MAN 2147483647", {"after"}, [&] { return user_->mana == user_->GetIntelligence(); }},
        {"STAM -2147483648", {"You are too tired to do that."}, [&] { return user_->stamina == 5; }},
        {"STAM 2147483647", {"after"}, [&] { return user_->stamina == user_->GetDexterity(); }},
        {"IFHUNGER -2147483648", {"after"}, [] { return true; }},
        {"IFHUNGER 2147483647", {}, [] { return true; }},
        {"IFSKL 5 -2147483648", {"after"}, [] { return true; }},
        {"IFSKL 5 2147483647", {}, [] { return true; }},
        {"IFRACE -2147483648", {"after"}, [] { return true; }},
        {"IFRACE 2147483647", {"Your race have never been able to do that."}, [] { return true; }},
        {"IFFAME < -2147483648", {"after"}, [] { return true; }},
        {"IFFAME > 2147483647", {"You need more Fame to do that!"}, [] { return true; }},
        {"HEA 2147483647", {"after"}, [&] { return user_->hp == user_->GetStrength(); }},
        {"HEA -2147483648", {}, [&] { return user_->dead != 0; }},
        {"STR 2147483647", {"You are getting stronger!", "after"},
         [&] { return user_->GetBaseStrength() == user_->GetStatCap(); }},
        {"DEX -2147483648", {"You are getting clumsier!", "after"}, [&] { return user_->GetBaseDexterity() == 1; }},
        {"SKL 5 2147483647", {"after"}, [&] { return user_->baseSkill[5] == 1000; }},
        {"SKL 5 -2147483648", {"after"}, [&] { return user_->baseSkill[5] == 0; }},
        {"CALCUSES 2147483647", {}, [&] { return ring->uses == INT32_MAX; }},
        {"CALCUSES -2147483648", {}, [&] { return ring->uses == INT32_MIN + 5; }},
        {"TRONSK 5 -2147483648", {}, [&] { return user_->baseSkill[5] == 0 && ring->trigOn == 1; }},
        {"DUR 2147483647", {"Your ring is now repaired! [100.0%]", "after"}, [&] { return ring->hp == 50; }},
        {"MAXDUR 2147483647", {"You increased the maximum durability of your ring !", "after"},
         [&] { return ring->maxHp == INT32_MAX && ring->hp == 10; }},
        {"DISABLE 2147483647", {"after"},
         [&] { return ring->disabledUntil != 0 && !TimeReached(servertime, ring->disabledUntil); }},
        {"DISABLE -2147483648", {"after"}, [&] { return TimeReached(servertime, ring->disabledUntil); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The row that loses the most hit points kills the player, and the rows after it need a
        // living one.
        user_->dead = 0;
        user_->mana = 5;
        user_->stamina = 5;
        user_->hp = 20;
        user_->hunger = 3;
        user_->race = 0;
        user_->fame = 0;
        user_->baseSkill[5] = 500;
        user_->SetBaseStrength(60);
        user_->SetBaseDexterity(60);
        ring->uses = 5;
        // TRONSK is a toggle and leaves this at 1; a bonus counted as worn would be taken back
        // instead of applied.
        ring->trigOn = 0;
        ring->hp = 10;
        ring->maxHp = 50;
        // The longest DISABLE would otherwise still be in force in the last row, and the ring
        // would refuse to run its section.
        ring->disabledUntil = 0;
        EXPECT_EQ(Run(std::string(c.line) + "\nMSG after\n", ring), c.said);
        EXPECT_TRUE(c.holds());
    }
    // Taking the smallest bonus back negates it.
    user_->baseSkill[5] = 500;
    // Marks the bonus as worn, so the next run takes it back.
    ring->trigOn = 1;
    Run("TRONSK 5 -2147483648\n", ring);
    // 500 - (-2147483648) is 2147484148, which does not fit in 32 signed bits. The result is held
    // at the top of the 16-bit field, not at 1000, because an equip bonus may go above the skill
    // scale.
    EXPECT_EQ(user_->baseSkill[5], 0xFFFF);
    EXPECT_EQ(ring->trigOn, 0);
}

TEST_F(TriggerEffectTest, TiredMindsAndBodiesRefuseWithTheirOwnText) {
    user_->mana = 5;
    // The cost of 10 exceeds the 5 there are, so nothing is spent and the run ends. The FMSG text
    // must not take the place of the refusal's own.
    EXPECT_EQ(Run("FMSG not this\nMAN -10\nMSG after\n"), Texts{"Your mind is too tired to do that."});
    EXPECT_EQ(user_->mana, 5);
    user_->stamina = 5;
    EXPECT_EQ(Run("FMSG not this\nSTAM -10\nMSG after\n"), Texts{"You are too tired to do that."});
    EXPECT_EQ(user_->stamina, 5);
    user_->intelligence = 40;
    user_->mana = 30;
    // 30 + 50 would be 80. Reaching the limit is not a refusal, so the run goes on.
    EXPECT_EQ(Run("MAN 50\nMSG after\n"), Texts{"after"});
    EXPECT_EQ(user_->mana, 40) << "held at the intelligence";
}

TEST_F(TriggerEffectTest, StatisticsSayWhichWayTheyChange) {
    user_->dexterity = 50;
    user_->intelligence = 50;
    user_->strength = 50;
    // One run with four lines: the texts come back in the order of the lines, and the loss and
    // gain of strength cancel out at 50.
    EXPECT_EQ(Run("DEX -5\nINT 5\nSTR -5\nSTR 5\n"),
              (Texts{"You are getting clumsier!", "Your mind is getting stronger!", "You lost strength!",
                     "You are getting stronger!"}));
    EXPECT_EQ(user_->dexterity, 45);
    EXPECT_EQ(user_->intelligence, 55);
    EXPECT_EQ(user_->strength, 50);
}

// trigOn tells whether the bonus is in force. A run at 0 adds it and sets 1; a run at 1 subtracts
// it and sets 0. The same line therefore serves for putting on and taking off.
TEST_F(TriggerEffectTest, AnEquipBonusIsAppliedAndTakenBack) {
    cWorldItem* ring = Tool();
    user_->strength = 60;
    user_->baseSkill[25] = 400;
    struct Case {
        const char* line;
        int32_t strength;
        uint16_t skill;
        int32_t trigOn;
        uint8_t packet;  // what the client is sent
    };
    // The rows depend on their order, as each second one takes back what the one before applied.
    // Number 52 stands for strength and sends the status packet (0x11); a skill number sends the
    // skill packet (0x3A). 400 + 700 gives 1100, which is not cut to 1000, so taking it back
    // returns exactly to 400.
    const Case cases[] = {
        {"TRONSK 52 5", 65, 400, 1, 0x11},
        {"TRONSK 52 5", 60, 400, 0, 0x11},
        {"TRONSK 25 700", 60, 1100, 1, 0x3A},  // above 1000 while worn
        {"TRONSK 25 700", 60, 400, 0, 0x3A},
    };
    for (const Case& c : cases) {
        Triggers({{1, std::string(c.line) + "\nMSG after\n"}});
        ring->trigger = 1;
        Sent(slot_);
        Triggerwitem(slot_, ring, 1);
        // Read once and kept, because both the texts and the packets are checked and a second Sent
        // would not return them again.
        const auto sent = Sent(slot_);
        EXPECT_TRUE(SysTexts(sent).empty()) << "the toggle ends the run";
        EXPECT_EQ(user_->strength, c.strength) << c.line;
        EXPECT_EQ(user_->baseSkill[25], c.skill) << c.line;
        EXPECT_EQ(ring->trigOn, c.trigOn) << c.line;
        EXPECT_EQ(OfId(sent, c.packet).size(), 1u) << c.line;
    }
    // 10 - 700 is -690. In the unsigned field that would wrap to 64846 if it were not held at 0.
    user_->baseSkill[25] = 10;
    ring->trigOn = 1;
    Run("TRONSK 25 700\n", ring);
    EXPECT_EQ(user_->baseSkill[25], 0) << "held at 0 when taken back";
}

// ---- The trigger item ----

TEST_F(TriggerEffectTest, DurabilityRuinsRepairsAndRolls) {
    cWorldItem* ring = Tool();
    ring->hp = 50;
    ring->maxHp = 100;
    // 50 - 200 falls below nothing, so the ring is first reported as worn and then destroyed.
    EXPECT_EQ(Run("DUR -200\n", ring), (Texts{"Your ring appears to be more ruined than before!",
                                             "Your ring was too old and it has been destroyed!"}));
    EXPECT_TRUE(ring->deleted);

    // The first ring is deleted by now, so the remaining checks need a new one.
    ring = Tool();
    ring->hp = 100;
    ring->maxHp = 100;
    EXPECT_EQ(Run("DUR 10\n", ring), Texts{"Your ring is already totally repaired!"});
    ring->hp = 50;
    // 50 + 10 is 60 of 100, shown as a percentage with one decimal.
    EXPECT_EQ(Run("DUR 10\n", ring), Texts{"Your ring is now repaired! [60.0%]"});
    // An item with a maximum of 0 has no durability to restore, and the repair is refused by name.
    ring->maxHp = 0;
    EXPECT_EQ(Run("DUR 10\n", ring), Texts{"You can't repair ring !"});

    // A chance of 50: some rolls change it, some do not.
    ring->maxHp = 1000;
    // The seed fixes the rolls, so the count below is the same on each run of the test.
    ScopedSeed seed(7);
    int changed = 0;
    for (int i = 0; i < 60; ++i) {
        // Reset each round, so a successful roll gives exactly 101. The maximum of 1000 keeps the
        // ring from counting as fully repaired.
        ring->hp = 100;
        Run("DUR 1 50\n", ring);
        if (ring->hp == 101) ++changed;
    }
    // About 30 of the 60 rolls should succeed. The wide bounds test that the chance is used at
    // all, not how even it is.
    EXPECT_GT(changed, 10);
    EXPECT_LT(changed, 50);
}

TEST_F(TriggerEffectTest, MaximumDurabilityDownToNothingDestroysTheItem) {
    cWorldItem* ring = Tool();
    // 40 hit points are left, so it is the maximum reaching 100 - 100 = 0 that destroys the ring.
    ring->hp = 40;
    ring->maxHp = 100;
    EXPECT_EQ(Run("MAXDUR -100\n", ring), (Texts{"Your ring appears to be more ruined than before!",
                                                "Your ring was too old and it has been destoryed!"}));
    EXPECT_TRUE(ring->deleted);
}

TEST_F(TriggerEffectTest, ADisableWithoutItsTextAnswersTheDefaultForItsTime) {
    ScopedClock clock(100000);
    // Triggers compare against servertime, which does not follow the clock by itself; it has to be
    // copied again after each Advance.
    servertime = GetClock();
    cWorldItem* ring = Tool();
    // MSG stands before DISABLE, so a use that works answers "used" and then starts the wait.
    Triggers({{1, "MSG used\nDISABLE 30\n"}});
    ring->trigger = 1;
    const auto run = [&] {
        Sent(slot_);
        Triggerwitem(slot_, ring, 1);
        return SysTexts(Sent(slot_));
    };
    EXPECT_EQ(run(), Texts{"used"});
    ASSERT_NE(ring->disableMsg, nullptr);
    EXPECT_STREQ(ring->disableMsg, "");
    // 30 seconds from 100000 end at 130000 milliseconds. At 129000 the ring still refuses, and
    // 2000 later, at 131000, it works again.
    clock.Advance(29000);
    servertime = GetClock();
    EXPECT_EQ(run(), Texts{"That doesnt seem to work right now."});
    clock.Advance(2000);
    servertime = GetClock();
    EXPECT_EQ(run(), Texts{"used"});
}

TEST_F(TriggerEffectTest, UsesCountOnlyWhenThereAreAny) {
    cWorldItem* ring = Tool();
    ring->uses = 3;
    // A ring with uses gets the number added, 3 + 2 = 5, and the run stops there. With 0 uses the
    // line does nothing and the run goes on.
    EXPECT_TRUE(Run("CALCUSES 2\nMSG after\n", ring).empty()) << "the count ends the run";
    EXPECT_EQ(ring->uses, 5);
    ring->uses = 0;
    EXPECT_EQ(Run("CALCUSES 2\nMSG after\n", ring), Texts{"after"});
    EXPECT_EQ(ring->uses, 0);
    // Given one number, RNDUSES sets exactly that number, and does so here because the ring has no
    // uses left.
    Run("RNDUSES 4\n", ring);
    EXPECT_EQ(ring->uses, 4);
    Run("RNDUSES 9\nSETUSES 7\n", ring);
    EXPECT_EQ(ring->uses, 7) << "RNDUSES leaves uses there are";
}

TEST_F(TriggerEffectTest, ANewGraphicMakesTheItemTheOneLaterLinesName) {
    cWorldItem* ring = Tool();
    // SETID takes the two bytes of the graphic as hex words, while NEWTYPE and SETTRG take decimal
    // numbers. The lines after SETID must still change the ring itself.
    Run("SETID 10 8B\nNEWNAME golden ring\nNEWTYPE 12\nSETTRG 9\nSETOWNER\nNEWBIEITEM\n", ring);
    EXPECT_EQ(ring->GetId(), 0x108B);
    EXPECT_STREQ(ring->name, "golden ring");
    EXPECT_EQ(ring->type, 12);
    EXPECT_EQ(ring->trigger, 9);
    EXPECT_EQ(ring->ownSerial, user_->serial);
    // Bit 0x02 of priv is what NEWBIEITEM sets.
    EXPECT_NE(ring->priv & 0x02, 0);
    ring->amount = 2;
    // REMOVE takes one from the amount, 2 to 1, and deletes the item just when the last one goes.
    Run("REMOVE\n", ring);
    EXPECT_EQ(ring->amount, 1);
    EXPECT_FALSE(ring->deleted);
    Run("REMOVE\nREMOVE\nSETUSES 3\n", ring);
    EXPECT_TRUE(ring->deleted) << "REMOVE takes the last one; later lines find no item";
}

// ---- Messages and effects ----

TEST_F(TriggerEffectTest, AnEmoteReachesThePlayersAroundFieldByField) {
    cCharacter* other = nullptr;
    const int32_t near = Playing(12, 12, 2, &other);
    cCharacter* farOne = nullptr;
    const int32_t far = Playing(60, 60, 2, &farOne);
    user_->sayColor = 0x0481;
    user_->font = 3;
    // At 38 characters the name is longer than the 30-byte field of the packet, so the cut is put
    // to the test.
    snprintf(user_->name, sizeof user_->name, "%s", "Ulrich the Unusually Long Named Player");
    // Both players may have packets waiting from their arrival; they are dropped so that the emote
    // alone is counted.
    Sent(near);
    Sent(far);
    Run("EMT *bows*\n");
    const auto heard = OfId(Sent(near), 0x1C);
    ASSERT_EQ(heard.size(), 1u);
    const SentPacket& p = heard[0];
    // 44 bytes come before the text: id 1, length 2, serial 4, model 2, type 1, colour 2, font 2
    // and name 30. The 6 characters of "*bows*" and the closing zero make 51, which the length
    // field must repeat.
    EXPECT_EQ(p.Size(), 44u + 6u + 1u);
    EXPECT_EQ(p.U16(1), 51);
    serverstream::Speech speech;
    std::string error;
    ASSERT_TRUE(serverstream::ReadSpeech(p, &speech, &error)) << error;
    EXPECT_EQ(speech.serial, static_cast<uint32_t>(user_->serial));
    EXPECT_EQ(speech.model, 0x0190);
    EXPECT_EQ(speech.type, 0);
    EXPECT_EQ(speech.colour, 0x0481);
    EXPECT_EQ(speech.font, 3);
    EXPECT_EQ(speech.name, std::string(user_->name, 30)) << "the first 30 bytes of the name";
    EXPECT_TRUE(speech.nameFilled);
    EXPECT_EQ(speech.text, "*bows*");
    EXPECT_TRUE(speech.terminated);
    EXPECT_TRUE(OfId(Sent(far), 0x1C).empty());
}

TEST_F(TriggerEffectTest, AMovingEffectFliesToTheItemFieldByField) {
    // The ring has an x, y and z of its own, so a mix-up of source and target or of two axes would
    // show in the packet.
    cWorldItem* ring = Tool(13, 14);
    ring->pos.z = 4;
    Triggers({{1, "IDFX 36 D5\n"}});
    ring->trigger = 1;
    Sent(slot_);
    Triggerwitem(slot_, ring, 1);
    const auto fx = OfId(Sent(slot_), 0x70);
    ASSERT_EQ(fx.size(), 1u);
    const SentPacket& p = fx[0];
    ASSERT_EQ(p.Size(), 28u);
    EXPECT_EQ(p.U8(1), 0);
    EXPECT_EQ(p.U32(2), static_cast<uint32_t>(user_->serial));
    // The target serial is 0: the effect flies to the coordinates below and not to an object.
    EXPECT_EQ(p.U32(6), 0u);
    // The two hex words of the line form one graphic, high byte first.
    EXPECT_EQ(p.U16(10), 0x36D5);
    EXPECT_EQ(p.U16(12), user_->pos.x);
    EXPECT_EQ(p.U16(14), user_->pos.y);
    EXPECT_EQ(static_cast<int8_t>(p.U8(16)), user_->pos.z);
    EXPECT_EQ(p.U16(17), 13);
    EXPECT_EQ(p.U16(19), 14);
    EXPECT_EQ(p.U8(21), 4);
    EXPECT_EQ(p.U8(22), 9);
    EXPECT_EQ(p.U8(23), 6);
    EXPECT_EQ(p.U16(24), 0);
    EXPECT_EQ(p.U8(26), 1);
    EXPECT_EQ(p.U8(27), 1);
}

TEST_F(TriggerEffectTest, AMovingEffectFromTheBackpackEndsTheRun) {
    // An item in the pack gives the effect no spot on the ground to fly to, so no effect is sent
    // and the line after it is not reached.
    cWorldItem* ring = InPack(kRing);
    Triggers({{1, "IDFX 36 D5\nMSG after\n"}});
    ring->trigger = 1;
    Sent(slot_);
    Triggerwitem(slot_, ring, 1);
    const auto sent = Sent(slot_);
    EXPECT_TRUE(OfId(sent, 0x70).empty());
    EXPECT_TRUE(SysTexts(sent).empty());
}

TEST_F(TriggerEffectTest, WithoutABackpackTheEffectStillAimsAtTheItem) {
    itemManager->DeleteItem(pack_);
    // The fixture's helpers go through pack_, so it must not keep pointing at the deleted item.
    pack_ = nullptr;
    cWorldItem* ring = Tool(15, 16);
    Triggers({{1, "IDFX 36 D5\n"}});
    ring->trigger = 1;
    Sent(slot_);
    Triggerwitem(slot_, ring, 1);
    const auto fx = OfId(Sent(slot_), 0x70);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].U16(17), 15);
    EXPECT_EQ(fx[0].U16(19), 16);
}

// ---- Creation ----

TEST_F(TriggerEffectTest, FourWordsMakeARandomAmountAndLaterLinesNameIt) {
    cWorldItem* ring = Tool();
    for (uint32_t s = 1; s <= 5; ++s) {
        // PackItems returns a list of its own, so deleting its items does not disturb the walk
        // through the pack. Without this step the next round would find older gold beside the new.
        for (cWorldItem* i : PackItems(0x0EED)) itemManager->DeleteItem(i);
        ScopedSeed seed(s);
        // The last two words are the lowest and highest amount, both included. NEWNAME then
        // applies to the new item, not to the ring that ran the section.
        Run("IDADD 0E ED 2 5\nNEWNAME the gift\n", ring);
        const auto made = PackItems(0x0EED);
        ASSERT_EQ(made.size(), 1u) << s;
        EXPECT_GE(made[0]->amount, 2) << s;
        EXPECT_LE(made[0]->amount, 5) << s;
        EXPECT_STREQ(made[0]->name, "the gift");
    }
    EXPECT_STREQ(ring->name, "ring") << "the trigger item keeps its name";
    for (cWorldItem* i : PackItems(0x0EED)) itemManager->DeleteItem(i);
    // With three words the last is the exact amount.
    Run("IDADD 0E ED 3\n", ring);
    ASSERT_EQ(PackItems(0x0EED).size(), 1u);
    EXPECT_EQ(PackItems(0x0EED)[0]->amount, 3);
}

TEST_F(TriggerEffectTest, NothingCreatedEndsTheRun) {
    SetWorldAllocLimit(0);
    // EXPECT and not ASSERT, since a failed ASSERT would leave the test before the allocation
    // limit is put back.
    EXPECT_TRUE(Run("IDADD 0E ED 1\nMSG after\n").empty());
    SetWorldAllocLimit(-1);
}

// Adds an NPC template whose name, "rabbit", lets the tests find the creature among the characters
// in the world.
class NaddTest : public TriggerEffectTest {
protected:
    void SetUp() override {
        TriggerEffectTest::SetUp();
        WriteScript(SLOT_NPC, "npc.scp", "SECTION NPC 7\n{\nNAME rabbit\nID 00CD\n}\n");
    }
    // Returns the first rabbit in use, or null. The placing test deletes each creature before
    // making the next, so the one found is the newest.
    cCharacter* Made() {
        for (int32_t i = 0; i < charManager->GetCapacity(); ++i) {
            cCharacter* c = charManager->GetChar(i);
            if (c != nullptr && c->freeFlag == 0 && c->npc != 0 && strcmp(c->name, "rabbit") == 0) return c;
        }
        return nullptr;
    }
};

TEST_F(NaddTest, TheCreatureStandsWhereTheTriggerSays) {
    cWorldItem* inPack = InPack(kRing);
    // An item in the pack has no place in the world, so the creature stands one tile off the
    // player on both axes.
    Run("NADD 7\nNEWNAME bunny\n", inPack);
    cCharacter* made = nullptr;
    // Searched by the new name, since Made looks for "rabbit" and would miss a renamed creature.
    for (int32_t i = 0; i < charManager->GetCapacity(); ++i) {
        cCharacter* c = charManager->GetChar(i);
        if (c != nullptr && c->freeFlag == 0 && strcmp(c->name, "bunny") == 0) made = c;
    }
    ASSERT_NE(made, nullptr) << "the NPC is the one later lines name";
    EXPECT_EQ(made->pos.x, user_->pos.x + 1);
    EXPECT_EQ(made->pos.y, user_->pos.y + 1);
    // 0 means that no place is waiting for a creature; creation must use up the place and clear
    // it.
    EXPECT_EQ(triggerPlaceX, 0);
    charManager->DeleteChar(made);

    cWorldItem* ground = Tool(14, 15);
    // From an item on the ground, the creature stands on the item's own tile.
    Run("NADD 7\n", ground);
    made = Made();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pos.x, 14);
    EXPECT_EQ(made->pos.y, 15);
    charManager->DeleteChar(made);

    // The cursor has to be asked for before the reply, which then stores 17, 18 as the player's
    // last target.
    TargetCursor(slot_, 24, "?");
    Reply(24, 0, 17, 18, 0);
    Run("NADD 7\n");
    made = Made();
    ASSERT_NE(made, nullptr) << "without an item: the last target";
    EXPECT_EQ(made->pos.x, 17);
    EXPECT_EQ(made->pos.y, 18);
    EXPECT_EQ(triggerPlaceX, 0);
}

TEST_F(NaddTest, AWonCreatureRollStillCountsAsWon) {
    cWorldItem* ground = Tool(14, 15);
    // Making the creature must not reset the won roll: CMSG still speaks, and END_TRIGGER 1 then
    // stops the run before the last message.
    EXPECT_EQ(Run("RANDOM_NPC 7 -1\nCMSG a rabbit appears\nEND_TRIGGER 1\nMSG not after a win\n", ground),
              Texts{"a rabbit appears"});
    EXPECT_NE(Made(), nullptr);
    // A plain NADD clears the flag: END_TRIGGER 0 ends the run.
    EXPECT_TRUE(Run("NADD 7\nEND_TRIGGER 0\nMSG after\n", ground).empty());
}

TEST_F(NaddTest, AFailedCreationLeavesNoPlaceBehind) {
    cWorldItem* ground = Tool(14, 15);
    ConsoleCapture quiet;
    // There is no section 999, so nothing is made. The later NEWNAME must not fall back to the
    // ring.
    Run("NADD 999\nNEWNAME nobody\n", ground);
    // A place left at 14, 15 would draw the next creation there, even one asked for by a spawner
    // elsewhere.
    EXPECT_EQ(triggerPlaceX, 0);
    EXPECT_STREQ(ground->name, "ring");
    // A creation elsewhere afterwards stands where it was asked for.
    cCharacter* made = cCharStuff::AddNPCForSpawner(Tool(20, 21), 7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pos.x, 20);
}

// ---- Menus and gumps ----

TEST_F(TriggerEffectTest, MakeFillsTheCraftingState) {
    // 7 coloured ingots here and 3 plain ones below make the 10 that MAKE should count.
    cWorldItem* ingots = InPack(0x1BF2, 7);
    ingots->SetColor(0x0961);
    InPack(0x1BF2, 3);
    ItemMakeState& state = itemmake[static_cast<uint32_t>(slot_)];
    // Set before the run because the MAKE line names just the first material; the second is
    // counted from what the state already holds.
    state.secondMaterialId = 0x0EED;
    InPack(0x0EED, 12);
    WriteScript(SLOT_CREATE, "create.scp",
                "SECTION MAKEMENU 1200\n{\nCartography\n14EB a local map\nRESOURCE 1\nSKILL 0\nADDITEM 70001\n}\n\nEOF\n");
    Triggers({{1, "MAKE 1200 12 1B F2\nMSG after\n"}});
    user_->pendingTrigger = 1;
    Sent(slot_);
    Triggerwitem(slot_, nullptr, 1);
    const auto sent = Sent(slot_);
    EXPECT_EQ(state.materialId, 0x1BF2);
    EXPECT_EQ(state.materialCount, 10) << "any colour counts";
    EXPECT_EQ(state.secondMaterialCount, 12);
    EXPECT_EQ(state.madeColourFlag, -1) << "nothing remembered";
    const auto menus = OfId(sent, 0x7C);
    ASSERT_EQ(menus.size(), 1u);
    // The id sent is the section number plus an offset: 2048 + 1200 = 3248.
    EXPECT_EQ(menus[0].U16(7), 0x800 + 1200) << "the menu id";
    EXPECT_EQ(SysTexts(sent), Texts{"after"});

    // A remembered colour goes with the state.
    cWorldItem* dyed = InPack(0x0F51);
    dyed->SetColor(0x0455);
    // MEMCOLOR REQ takes the colour from the item the player used last, and MAKE then copies it
    // into the crafting state.
    user_->lastUsedItem = dyed->serial;
    Run("MEMCOLOR REQ\nMAKE 1200 12 1B F2\n");
    EXPECT_EQ(state.madeColourFlag, 1);
    EXPECT_EQ(state.madeColour, 0x0455);
}

TEST_F(TriggerEffectTest, AGumpOpensAndTheSectionGoesOn) {
    // The layout and the text of a gump are two sections under the same number, and both are
    // provided here.
    WriteScript(SLOT_GUMPS, "gumps.scp", "SECTION GUMPMENU 3\n{\npage 0\n}\nSECTION GUMPTEXT 3\n{\nHello\n}\n");
    Triggers({{1, "OPENGUMP 3\nMSG after\n"}});
    user_->pendingTrigger = 1;
    Sent(slot_);
    Triggerwitem(slot_, nullptr, 1);
    const auto sent = Sent(slot_);
    EXPECT_EQ(OfId(sent, 0xB0).size(), 1u);
    EXPECT_EQ(SysTexts(sent), Texts{"after"});
}

}  // namespace
