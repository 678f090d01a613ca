// Discipline and restoration by target: jail and release, squelch, hiding,
// skills and statistics, kicking and killing.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "gm/disciplinetargets.h"
#include "gm/gm_fixture.h"
#include "net/Network.h"
#include "net/prompts.h"
#include "server/TmpEff.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/worldhooks.h"

namespace {

// Looks for the whole text among the messages, for checks where other messages may arrive beside
// it; elsewhere the tests compare the full list.
bool Has(const SlotOutput& out, const std::string& text) {
    return std::find(out.messages.begin(), out.messages.end(), text) != out.messages.end();
}

// At file scope because the handleDeath lambda captures nothing; SetUp zeroes it before each test.
int32_t deaths = 0;

}  // namespace

// Drives the target handlers by cursor number. A test sets the arguments in the slot's arrays, as
// the command line would have done, calls Run with the number and a serial, and checks the answer
// text and the character. jails, srvParms and worldHooks are shared globals, so SetUp prepares
// them and TearDown undoes the changes.
class DisciplineTargetTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        InstallDisciplineTargets();
        saved_ = srvParms;
        savedHooks_ = worldHooks;
        // Index 0 is not used as a cell: jailCell 0 means not jailed. Cell i lies at x 500 + i, so
        // a prisoner's position tells the cell, 502 for cell 2.
        for (uint32_t i = 0; i < 11; ++i) {
            jails[i] = cJailCell{};
            jails[i].cell = cCoord(static_cast<uint16_t>(500 + i), 500, 0, 0);
        }
        deaths = 0;
        // Takes the place of the real death handling: it counts the call and marks the character
        // dead, which is what makes a second kill answer differently.
        worldHooks.handleDeath = [](cCharacter* c) {
            ++deaths;
            c->dead = 1;
        };
        slot_ = Staff(0x01, 5, &gm_);
        snprintf(gm_->name, sizeof gm_->name, "Staff");
    }
    void TearDown() override {
        for (uint32_t i = 0; i < 11; ++i) jails[i] = cJailCell{};
        srvParms = saved_;
        worldHooks = savedHooks_;
        ResetScriptManager();
        GmTest::TearDown();
    }

    // Opens the cursor, throws away the output that sending it caused, then answers with the
    // serial, so the result holds the handler's reply alone. A negative slot means the fixture's
    // own staff slot. The slot must still be the same connection after the answer, which a kick
    // can change.
    SlotOutput Run(int32_t number, int32_t serial, int32_t slot = -1) {
        if (slot < 0) slot = slot_;
        TargetCursor(slot, number, "x");
        Output(slot);
        Answer(slot, static_cast<uint32_t>(serial));
        return Output(slot);
    }

    // A player online at its own connection, with a backpack.
    cCharacter* Player(const char* name, int32_t* slot = nullptr) {
        cCharacter* c = nullptr;
        const int32_t s = Staff(0, 9, &c);
        snprintf(c->name, sizeof c->name, "%s", name);
        cWorldItem* pack = itemManager->NewItem(true);
        pack->SetId(0x0E75);
        pack->type = 1;
        pack->layer = 21;
        pack->SetContSerial(c->serial);
        if (slot) *slot = s;
        return c;
    }

    static int32_t CountInside(const cWorldItem* pack) {
        int32_t n = 0, cursor = 0;
        while (pack->NextInside(cursor) != nullptr) ++n;
        return n;
    }

    cSrvParms saved_;
    cWorldHooks savedHooks_;
    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

// ---- Jail and release ----

TEST_F(DisciplineTargetTest, JailTakesTheFirstFreeCellAndReleaseGoesBack) {
    WriteFileText("items.scp", "SECTION ITEM 50040\n{\nID 14F0\nNAME a jail sentence\n}\n");
    delete scriptSlots[SLOT_ITEMS];
    scriptSlots[SLOT_ITEMS] = new cScript("items.scp", 0);
    // With cell 1 taken, the first free one is 2, which gives x 502 below.
    jails[1].occupied = 1;
    int32_t prisonerSlot = -1;
    cCharacter* p = Player("Thief", &prisonerSlot);
    p->pos = cCoord(120, 130, 5, 0);
    // A bit set beforehand shows that jailing adds to priv2: 0x20 with 0x02 gives 0x22. The
    // release then leaves 0, so this bit goes too.
    p->priv2 = 0x20;
    // The jail handler reads the seconds from addmitem: 60 becomes a deadline 60000 milliseconds
    // after servertime. It then zeroes the entry, so the next jailing without a time gets the
    // server default.
    addmitem[static_cast<uint32_t>(slot_)] = 60;
    Output(prisonerSlot);
    SlotOutput out = Run(126, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Player Thief has been jailed in cell 2."});
    EXPECT_EQ(p->jailCell, 2);
    EXPECT_EQ(p->pos.x, 502);
    EXPECT_EQ(p->priv2, 0x22);
    EXPECT_EQ(jails[2].occupied, 1);
    EXPECT_EQ(jails[2].formerPosition.x, 120);
    EXPECT_EQ(p->jailTimer.deadline, servertime + 60000u);
    EXPECT_EQ(addmitem[static_cast<uint32_t>(slot_)], 0);
    const SlotOutput told = Output(prisonerSlot);
    EXPECT_TRUE(Has(told, "You are jailed !"));
    EXPECT_TRUE(Has(told, "You notice you just got something new at your backpack.."));
    EXPECT_EQ(CountInside(p->GetBackpack()), 1);

    out = Run(126, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"That player is already in jail!"});

    out = Run(127, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Player Thief released."});
    EXPECT_TRUE(Has(Output(prisonerSlot), "You are released.."));
    EXPECT_EQ(p->jailCell, 0);
    EXPECT_EQ(p->priv2, 0);
    EXPECT_FALSE(p->jailTimer.IsSet());
    EXPECT_EQ(jails[2].occupied, 0);
    EXPECT_EQ(p->pos.x, 120);
    EXPECT_EQ(p->pos.y, 130);
    out = Run(127, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"That player is not in jail!"});

    // Offline (an NPC here): jailed, but nothing lands in a backpack.
    cCharacter* npc = Npc();
    // The pack is there so that a count of 0 means the gift was held back, not that there was
    // nowhere to put it. Cell 2 is used again because the release freed it.
    cWorldItem* pack = itemManager->NewItem(true);
    pack->layer = 21;
    pack->SetContSerial(npc->serial);
    Run(126, npc->serial);
    EXPECT_EQ(npc->jailCell, 2);
    EXPECT_EQ(CountInside(pack), 0);
}

// Jailing sets bit 0x02 of priv2, and a cast freezes the character as well. Ending the cast must
// not lift the jail's freeze, so the bit has to survive ClearSpell.
TEST_F(DisciplineTargetTest, AJailDuringACastOutlastsTheCast) {
    cCharacter* p = Player("Caster");
    p->FreezeForCast();
    Run(126, p->serial);
    ASSERT_EQ(p->jailCell, 1);
    p->ClearSpell();
    EXPECT_EQ(p->priv2 & 0x02, 0x02);
}

// With cells 1 to 10 taken, the handler must give up before it touches the prisoner: no cell
// number and no freeze bit.
TEST_F(DisciplineTargetTest, FullJailsChangeNothing) {
    for (uint32_t i = 1; i <= 10; ++i) jails[i].occupied = 1;
    cCharacter* p = Player("Thief");
    const SlotOutput out = Run(126, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"All jails are currently full!"});
    EXPECT_EQ(p->jailCell, 0);
    EXPECT_EQ(p->priv2, 0);
}

TEST_F(DisciplineTargetTest, JailTimeKeepsWithinADeadline) {
    srvParms.DEFAULT_JAIL_TIME = 300;
    struct Case {
        int32_t seconds;
        uint32_t expected;
    };
    // Zero and negative times fall back to the default of 300 seconds. 5000000 seconds would be
    // 5000000000 milliseconds, more than 32 bits hold, so the time is capped at kMaxJailSeconds; 7
    // passes unchanged as 7000 milliseconds.
    for (const Case& k : {Case{0, 300}, Case{-4, 300}, Case{5000000, kMaxJailSeconds}, Case{7, 7}}) {
        for (uint32_t i = 0; i < 11; ++i) jails[i].occupied = 0;
        cCharacter* p = Player("Thief");
        addmitem[static_cast<uint32_t>(slot_)] = k.seconds;
        Run(126, p->serial);
        EXPECT_EQ(p->jailTimer.deadline - servertime, k.expected * 1000u) << k.seconds;
        EXPECT_FALSE(p->jailTimer.Expired()) << k.seconds;
    }
}

TEST_F(DisciplineTargetTest, WhoListGumpJailsByTheSerialGiven) {
    cCharacter* p = Player("Thief");
    addmitem[static_cast<uint32_t>(slot_)] = 10;
    JailTarget(slot_, p->serial);
    EXPECT_EQ(p->jailCell, 1);
    ReleaseTarget(slot_, p->serial);
    EXPECT_EQ(p->jailCell, 0);
}

// ---- Squelch ----

TEST_F(DisciplineTargetTest, SquelchTimedThenUnlimitedAndLiftedAgain) {
    const uint32_t s = static_cast<uint32_t>(slot_);
    int32_t pSlot = -1;
    cCharacter* p = Player("Loud", &pSlot);
    // 30 seconds gives state 2 and a deadline of servertime + 30000. Using the time up puts 0xFF
    // back in addid1, so it does not carry over to the next target.
    addid1[s] = 30;
    SlotOutput out = Run(223, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Squelching..."});
    EXPECT_TRUE(Has(Output(pSlot), "You have been squelched!"));
    EXPECT_EQ(p->squelched, 2);
    EXPECT_EQ(static_cast<uint32_t>(p->squelchTime), servertime + 30000u);
    EXPECT_EQ(addid1[s], 0xFF);

    // The same cursor works as a toggle: on a squelched character it lifts the squelch and resets
    // the deadline to -1, which means none.
    out = Run(223, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Un-squelching..."});
    EXPECT_TRUE(Has(Output(pSlot), "You have been unsquelched!"));
    EXPECT_EQ(p->squelched, 0);
    EXPECT_EQ(p->squelchTime, -1);

    Run(223, p->serial);  // addid1 still 0xFF: no limit
    EXPECT_EQ(p->squelched, 1);
    EXPECT_EQ(p->squelchTime, -1);
}

// Sparing has two grounds, the GM bit and account 0. The GM bit stops counting when gmRegion is
// set and differs from the region the GM stands in, here 4 against 3.
TEST_F(DisciplineTargetTest, SquelchSparesGmsButNotOneRestrictedElsewhere) {
    cCharacter* gm = Player("Other");
    gm->priv = 0x01;
    SlotOutput out = Run(223, gm->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"You cannot squelch GMs."});
    EXPECT_EQ(gm->squelched, 0);
    cCharacter* admin = Player("Admin");
    admin->account = 0;
    Run(223, admin->serial);
    EXPECT_EQ(admin->squelched, 0);

    gm->region = 3;
    gm->gmRegion = 4;
    addid1[static_cast<uint32_t>(slot_)] = 0xFF;
    out = Run(223, gm->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Squelching..."});
    EXPECT_EQ(gm->squelched, 1);
}

// ---- Hide and unhide ----

TEST_F(DisciplineTargetTest, HideAndUnhideSelfAndOthers) {
    cCharacter* p = Player("Other");
    struct Case {
        int32_t number;
        bool self;
        uint8_t hidden;
        const char* text;  // null: acted on
    };
    const Case cases[] = {
        {131, true, 1, "You are already hiding."}, {131, false, 1, "He is already hiding."},
        {132, true, 0, "You are not hiding."},     {132, false, 0, "He is not hiding."},
        {131, false, 0, nullptr},                  {132, false, 1, nullptr},
    };
    for (const Case& k : cases) {
        cCharacter* target = k.self ? gm_ : p;
        target->hidden = k.hidden;
        // Starts bit 0x08 from the opposite state, so an action shows: hiding sets it, unhiding
        // clears it. An action also adds one temporary effect, a refusal none.
        target->priv2 = k.number == 131 ? 0 : 0x08;
        const int32_t effects = tmpEffects.Count();
        const SlotOutput out = Run(k.number, target->serial);
        if (k.text != nullptr) {
            EXPECT_EQ(out.messages, std::vector<std::string>{k.text});
            EXPECT_EQ(tmpEffects.Count(), effects);
        } else {
            EXPECT_TRUE(out.messages.empty());
            EXPECT_EQ(target->priv2, k.number == 131 ? 0x08 : 0x00);
            ASSERT_EQ(tmpEffects.Count(), effects + 1);
        }
    }
}

// ---- SET ----

TEST_F(DisciplineTargetTest, SetSkillsStatsFameAndKarma) {
    const uint32_t s = static_cast<uint32_t>(slot_);
    cCharacter* p = Player("Pupil");
    struct Case {
        bool aos;
        int32_t which;
        int32_t value;
        std::function<bool(const cCharacter*)> check;
        const char* text;
    };
    // The rows share one character and build on each other: the out-of-range rows expect the 700
    // and 80 stored earlier. Skills and stats outside their range are refused with a message,
    // whereas fame and karma are clamped in silence. While AOSMODE is off, selector 123 reaches
    // skill 48 but leaves 49 at 0, and a single skill 50 is ignored without a message.
    const Case cases[] = {
        {false, 50, 500, [](const cCharacter* c) { return c->baseSkill[50] == 0; }, nullptr},
        {true, 50, 500, [](const cCharacter* c) { return c->baseSkill[50] == 500; }, nullptr},
        {false, 0, 1000, [](const cCharacter* c) { return c->baseSkill[0] == 1000; }, nullptr},
        {false, 123, 700,
         [](const cCharacter* c) { return c->baseSkill[0] == 700 && c->baseSkill[48] == 700 && c->baseSkill[49] == 0; },
         nullptr},
        {false, 52, 80, [](const cCharacter* c) { return c->strength == 80; }, nullptr},
        {false, 53, 81, [](const cCharacter* c) { return c->dexterity == 81; }, nullptr},
        {false, 54, 82, [](const cCharacter* c) { return c->intelligence == 82; }, nullptr},
        {false, 55, 1234, [](const cCharacter* c) { return c->fame == 1234; }, nullptr},
        {false, 56, -900, [](const cCharacter* c) { return c->karma == -900; }, nullptr},
        // Fame and karma are kept within 0..10000 and -10000..10000.
        {false, 55, INT32_MAX, [](const cCharacter* c) { return c->fame == 10000; }, nullptr},
        {false, 55, -1, [](const cCharacter* c) { return c->fame == 0; }, nullptr},
        {false, 56, INT32_MIN, [](const cCharacter* c) { return c->karma == -10000; }, nullptr},
        {false, 56, 10001, [](const cCharacter* c) { return c->karma == 10000; }, nullptr},
        {false, 0, -1, [](const cCharacter* c) { return c->baseSkill[0] == 700; }, "That value is out of range."},
        {false, 0, 70000, [](const cCharacter* c) { return c->baseSkill[0] == 700; }, "That value is out of range."},
        {false, 52, 0, [](const cCharacter* c) { return c->strength == 80; }, "That value is out of range."},
        {false, 52, 70000, [](const cCharacter* c) { return c->strength == 80; }, "That value is out of range."},
    };
    for (const Case& k : cases) {
        srvParms.AOSMODE = k.aos ? 1 : 0;
        if (k.which == 123) p->baseSkill[0] = p->baseSkill[49] = 0;
        addx[s] = k.which;
        addy[s] = k.value;
        const SlotOutput out = Run(36, p->serial);
        EXPECT_TRUE(k.check(p)) << k.which << " " << k.value;
        if (k.text) EXPECT_EQ(out.messages, std::vector<std::string>{k.text}) << k.which << " " << k.value;
        else EXPECT_TRUE(out.messages.empty()) << k.which << " " << k.value;
    }
}

TEST_F(DisciplineTargetTest, FullStatsManaStaminaAndInvulnerability) {
    cCharacter* p = Player("Tired");
    p->strength = 50;
    p->dexterity = 40;
    p->intelligence = 30;
    p->hp = p->stamina = p->mana = 1;
    Run(113, p->serial);
    EXPECT_EQ(p->mana, 30);
    EXPECT_EQ(p->stamina, 1);
    Run(114, p->serial);
    EXPECT_EQ(p->stamina, 40);
    // hp is still 1 from the start; with the other two lowered again, 151 must raise the three to
    // strength, dexterity and intelligence.
    p->mana = p->stamina = 1;
    Run(151, p->serial);
    EXPECT_EQ(p->hp, 50);
    EXPECT_EQ(p->stamina, 40);
    EXPECT_EQ(p->mana, 30);
    EXPECT_EQ(Run(113, 0).messages, std::vector<std::string>{"That is not a person."});

    addx[static_cast<uint32_t>(slot_)] = 1;
    Run(179, p->serial);
    EXPECT_EQ(p->priv & 0x04, 0x04);
    addx[static_cast<uint32_t>(slot_)] = 2;
    Run(179, p->serial);
    EXPECT_EQ(p->priv & 0x04, 0);

    addmitem[static_cast<uint32_t>(slot_)] = 6;
    Run(240, p->serial);
    EXPECT_EQ(p->kills, 6);
}

// ---- Kill and kick ----

TEST_F(DisciplineTargetTest, KillOnTheLivingAndTheDead) {
    cCharacter* p = Player("Doomed");
    SlotOutput out = Run(20, p->serial);
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(p->attackerSerial, gm_->serial);
    // The hook marked the player dead on the first kill, so this one is refused and the count
    // stays 1.
    out = Run(20, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"That player is already dead."});
    EXPECT_EQ(deaths, 1);
}

TEST_F(DisciplineTargetTest, KickCompactsTheSlotsBehindIt) {
    // The kicked player sits below the replier, so the replier's slot moves.
    cCharacter* kicked = nullptr;
    const int32_t kickedSlot = Staff(0, 9, &kicked);
    cCharacter* staff = nullptr;
    const int32_t staffSlot = Staff(0x01, 5, &staff);
    cCharacter* third = nullptr;
    const int32_t thirdSlot = Staff(0, 7, &third);
    ASSERT_LT(kickedSlot, staffSlot);
    const int32_t live = now;
    // Run is not used here: after the kick the staff member's old slot number belongs to the third
    // player, so reading output from it would reach the wrong connection.
    TargetCursor(staffSlot, 25, "x");
    Output(staffSlot);
    Answer(staffSlot, static_cast<uint32_t>(kicked->serial));
    EXPECT_EQ(now, live - 1);
    EXPECT_EQ(kicked->GetSocket(), -1);
    EXPECT_EQ(staff->GetSocket(), staffSlot - 1);
    EXPECT_EQ(third->GetSocket(), thirdSlot - 1);
    EXPECT_EQ(staff->lastTargetSerial, kicked->serial);

    // Not online: nothing.
    cCharacter* npc = Npc();
    const int32_t before = now;
    // Asks for the slot again, as staffSlot went out of date with the kick.
    EXPECT_TRUE(Run(25, npc->serial, staff->GetSocket()).messages.empty());
    EXPECT_EQ(now, before);
}
