// Skills used from the skill list: the common refusals and the delay, the
// cursors, and the skills that act at once, read back from what the player
// and the onlookers are sent.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "map/tiledata.h"
#include "server/TmpEff.h"
#include "skills/skilluse_fixture.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int32_t kHiding = 21;
constexpr int32_t kStealth = 47;
constexpr int32_t kSpiritSpeak = 32;

// Every row makes one use of a skill and compares the whole outcome: the exact texts, the cursor
// number, the delay and, where asked, whether the character is still hidden. Rows run on the same
// character, so the loop resets whatever an earlier row's setup may have changed.
TEST_F(SkillUseTest, EachSkillAnswersByItsRow) {
    struct Case {
        const char* what;
        int32_t skill;
        // Runs after the common reset and may be null when the row needs no special state.
        std::function<void(cCharacter*)> setup;
        Texts texts;
        int32_t target;  // -1 none
        // True when the use must start the 5 second delay. It is not the same as success: disabled
        // stealing and switched-off meditation still cost the delay, while unimplemented skills do
        // not.
        bool delay;
        int8_t hiddenAfter;  // -1 not looked at
    } cases[] = {
        {"jail", 1, [](cCharacter* c) { c->jailCell = 1; }, {"you are in jail and cant gain skills here!"}, -1, false, -1},
        {"ghost", 1, [](cCharacter* c) { c->dead = 1; }, {"You cannot do that as a ghost."}, -1, false, -1},
        {"casting", 1, [](cCharacter* c) { c->casting = 1; }, {"You can't do that while you are casting"}, -1, false, -1},
        {"delay 3 s after the last use", 1, [](cCharacter* c) { c->skillTimer.SetSeconds(2); },
         {"You must wait a few moments before using another skill."}, -1, false, -1},
        {"a GM is never held by the delay", 1,
         [](cCharacter* c) {
             // The same running delay as in the row above. Account 0 is what makes the character a
             // GM here, and the use then goes through and starts a new full delay.
             c->skillTimer.SetSeconds(2);
             c->account = 0;
         },
         {"Whom shall I examine?"}, 37, true, -1},
        {"anatomy", 1, nullptr, {"Whom shall I examine?"}, 37, true, -1},
        {"animal lore", 2, nullptr, {"What animal do you wish to get information about?"}, 153, true, -1},
        {"taming", 35, nullptr, {"Tame which animal?"}, 42, true, -1},
        {"inscription", 23, nullptr, {"What do you wish to place a spell on?"}, 160, true, -1},
        {"stealing with ROGUE 1", 33, nullptr, {"What do you wish to steal?"}, 205, true, -1},
        {"stealing with ROGUE 0 still delays", 33, [](cCharacter*) { srvParms.ROGUE = 0; },
         {"That skill has been disabled."}, -1, true, -1},
        {"alchemy", 0, nullptr, {"That skill has not been implemented yet."}, -1, false, -1},
        {"tinkering", 37, nullptr, {"That skill has not been implemented yet."}, -1, false, -1},
        {"parrying", 5, nullptr, {"That skill has not been implemented yet."}, -1, false, -1},
        {"meditation off", 46, nullptr,
         {"Meditation is turned off.  Tell your GM to enable ARMOR_AFFECT_MANA_REGEN in server.scp to enable it."},
         -1, true, -1},
        {"any other skill reveals", 1, [](cCharacter* c) { c->hidden = 1; }, {"Whom shall I examine?"}, 37, true, 0},
        // Stealth sees the character still hidden: no "You must hide first.".
        {"stealth does not reveal", kStealth,
         [](cCharacter* c) {
             // The texts are compared exactly, so the single line about 5 steps also proves that
             // the use did not reveal the character before stealth looked at it.
             c->hidden = 1;
             c->skill[kHiding] = 800;
             c->skill[kStealth] = 500;
         },
         {"You can move 5 steps unseen."}, -1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        srvParms.ROGUE = 1;
        srvParms.ARMOR_AFFECT_MANA_REGEN = 0;
        ch_->jailCell = 0;
        ch_->dead = 0;
        ch_->casting = 0;
        ch_->hidden = 0;
        ch_->account = 20;
        ch_->skillTimer.Clear();
        targetNumber[static_cast<uint32_t>(slot_)] = -1;
        if (c.setup) c.setup(ch_);
        // Taken after the setup, because some rows start a delay of their own. A refusal must
        // leave that deadline exactly as it was, neither cleared nor extended.
        const uint32_t before = ch_->skillTimer.deadline;
        // The character is put into meditation each time. As the texts must match exactly, any
        // message about the trance being broken would fail the row.
        ch_->meditating = 1;
        cSkills::SkillUse(slot_, c.skill);
        const auto sent = Sent(slot_);
        EXPECT_EQ(SysTexts(sent), c.texts);
        EXPECT_EQ(targetNumber[static_cast<uint32_t>(slot_)], c.target);
        // The stored target number and the cursor packet must agree: one packet when a cursor is
        // expected, none otherwise.
        EXPECT_EQ(OfId(sent, 0x6C).size(), c.target >= 0 ? 1u : 0u);
        if (c.delay) {
            // A use costs 5 seconds. The row with 2 seconds left therefore stands for a second use
            // 3 seconds after the first.
            EXPECT_EQ(DelayLeft(ch_->skillTimer), 5000u);
        } else {
            EXPECT_EQ(ch_->skillTimer.deadline, before);
        }
        if (c.hiddenAfter >= 0) {
            EXPECT_EQ(ch_->hidden, c.hiddenAfter);
        }
    }
}

TEST_F(SkillUseTest, TheClientsSkillRequestReachesTheSkill) {
    // The request is a type byte followed by text ending in a zero byte. The skill number is the
    // first number of that text, so "35 0" must lead to taming and its cursor, 42.
    Bytes body = {0x24};
    for (char c : std::string("35 0")) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    Dispatch(slot_, Variable(0x12, body));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"Tame which animal?"});
    EXPECT_EQ(targetNumber[static_cast<uint32_t>(slot_)], 42);
}

TEST_F(SkillUseTest, AnyUseEndsMeditationSilently) {
    ch_->meditating = 1;
    // Skill 0 is one that only answers that it is not implemented. Even such a use ends the
    // trance, and the single text shows that the player is not told about it.
    cSkills::SkillUse(slot_, 0);
    EXPECT_EQ(ch_->meditating, 0);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"That skill has not been implemented yet."});
}

// Adds tile data to the skill-use fixture, because Hide looks for a light source among the
// equipped items. With all other tiles blank, the lantern is the one item that carries a flag.
class HideTest : public SkillUseTest {
protected:
    void SetUp() override {
        SkillUseTest::SetUp();
        // The pointer is global, so whatever it holds is released before it is replaced.
        delete tileData;
        ConsoleCapture quiet;
        tileData = new cTileData(dir_);  // no files: every tile starts blank
        tileData->tiles[kLantern].flags = 0x00800000;
    }
    void TearDown() override {
        delete tileData;
        // Cleared before the base fixture is torn down, so nothing there can reach the deleted
        // object.
        tileData = nullptr;
        SkillUseTest::TearDown();
    }
    static constexpr uint16_t kLantern = 0x0A22;
};

TEST_F(HideTest, RefusalsAndSuccess) {
    cCharacter* foe = nullptr;
    // The player stands at 1000, 1000, so the attacker is 18 tiles away, the last distance at
    // which the fight still prevents hiding. At 19 tiles, below, the attempt goes on to the skill
    // check.
    Other(&foe, "Foe", 1018, 1000);
    ch_->SetAttacker(foe);
    cSkills::Hide(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You cannot hide while fighting."});
    EXPECT_TRUE(calls_.empty()) << "no check is made";
    // One tile further the fight no longer holds it.
    foe->MoveTo(1019, 1000, 0, true);
    // Holds the results of the coming skill checks in order. This one failure is used up by the
    // next call, and the successful hide further down relies on checks passing once the list is
    // empty.
    checks_ = {false};
    cSkills::Hide(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You are unable to hide here."});
    EXPECT_EQ(ch_->hidden, 0);

    // Placed on the character itself and given a layer, the lantern counts as equipped and not
    // merely carried in the pack.
    cWorldItem* lantern = Inside(ch_->serial, kLantern);
    lantern->layer = 2;
    cSkills::Hide(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You can't hide with a light source equipped!"});
    EXPECT_EQ(ch_->hidden, 0);

    // The lantern has to go before the next attempt, or that one would be refused as well. The
    // watcher is added before it so that someone is there to see the character vanish.
    itemManager->DeleteItem(lantern);
    cCharacter* watcher = nullptr;
    const int32_t watcherSlot = Other(&watcher, "Watcher", 1005, 1000);
    cSkills::Hide(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You have hidden yourself well."});
    EXPECT_EQ(ch_->hidden, 1);
    // The onlooker is told to forget the character.
    bool removed = false;
    // The watcher may be sent removals of other objects too, so the test looks for one that names
    // this character's serial and does not count packets.
    for (const auto& p : OfId(Sent(watcherSlot), 0x1D)) removed = removed || p.U32(1) == static_cast<uint32_t>(ch_->serial);
    EXPECT_TRUE(removed);

    cSkills::Hide(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You are already hidden"});
}

TEST_F(HideTest, StaffFadeThroughTheTimedEffect) {
    // Account 0 makes the character staff. The equipped lantern would stop an ordinary player, so
    // getting past it shows that staff take a different path.
    ch_->account = 0;
    Inside(ch_->serial, kLantern)->layer = 2;  // the lantern does not hold staff back
    // Counted relative to the start, since the list of effects is shared and need not be empty.
    const int32_t effectsBefore = tmpEffects.Count();
    cSkills::Hide(slot_);
    const auto sent = Sent(slot_);
    EXPECT_TRUE(SysTexts(sent).empty());
    EXPECT_EQ(ch_->hidden, 0) << "hidden only when the effect ends";
    // Staff get no text. The sound and the visual effect are sent at once, while the change of the
    // hidden flag waits for the one timed effect that was added.
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x0208});
    ASSERT_EQ(OfId(sent, 0x70).size(), 1u);
    EXPECT_EQ(OfId(sent, 0x70)[0].U16(10), 0x3709);
    EXPECT_EQ(tmpEffects.Count(), effectsBefore + 1);
}

TEST_F(SkillUseTest, StealthStepsFollowTheSkill) {
    ch_->hidden = 0;
    cSkills::Stealth(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You must hide first."});

    ch_->hidden = 1;
    // 699 is one below the hiding skill that stealth demands; 700 passes below. The refusal does
    // more than give a message: it also reveals the character, which is why hidden is set again
    // before each further attempt.
    ch_->skill[kHiding] = 699;
    cSkills::Stealth(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You are not hidden well enough. Become better at hiding."});
    EXPECT_EQ(ch_->hidden, 0);

    ch_->hidden = 1;
    ch_->skill[kHiding] = 700;
    // A failed check reveals the character too, but without any text.
    checks_ = {false};
    cSkills::Stealth(slot_);
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
    EXPECT_EQ(ch_->hidden, 0);

    ch_->hidden = 1;
    ch_->skill[kStealth] = 650;
    // With a maximum of 10 steps a skill of 650 gives 6, the half step being dropped. The maximum
    // is set explicitly so that the result does not depend on a default.
    srvParms.MAXSTEALTHSTEPS = 10;
    cSkills::Stealth(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You can move 6 steps unseen."});
    EXPECT_EQ(ch_->hidden, 1);
    // The count of steps taken starts at 0. The 6 in the message is the allowance and is not what
    // this field holds.
    EXPECT_EQ(ch_->stealthSteps, 0);
}

// Runs one player through three attempts: without an instrument, with one failed check, and with
// both checks passed. The fighters keep their war state after the second attempt, so the third one
// still has something to calm.
TEST_F(SkillUseTest, PeacemakingNeedsBothChecksAndCalmsTheFighters) {
    cSkills::Peacemaking(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You do not have an instrument to play on!"});

    Inside(pack_->serial, 3763);  // a lute
    cCharacter* fighter = nullptr;
    const int32_t fighterSlot = Other(&fighter, "Brawler", 1010, 1000);
    cCharacter* far = nullptr;
    // At 19 tiles this player is out of reach of the music, while the fighter at 10 tiles and the
    // wolf near by are within it.
    const int32_t farSlot = Other(&far, "Distant", 1019, 1000);
    cCharacter* beast = Npc("a wolf", 1005, 1005, 0x00E1);
    // The player is put at war as well, because the music works on its own player too.
    for (cCharacter* c : {fighter, far, beast, ch_}) {
        c->war = 1;
        c->SetAttacker(ch_);
    }
    fighter->SetCombatTarget(beast);
    // Only peacemaking succeeds: poorly played, nobody calmed, both checked.
    checks_ = {true, false};
    // Calls recorded so far are dropped, so the two looked at below belong to this attempt alone.
    calls_.clear();
    cSkills::Peacemaking(slot_);
    auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"You attempt to calm everyone, but fail."});
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x004D});
    ASSERT_EQ(calls_.size(), 2u);
    // Both skills are checked even though the outcome could be settled by one of them. A change
    // that skips the second check after a failed first would deny the player that use of the
    // skill.
    EXPECT_EQ(calls_[0].skill, 9);
    EXPECT_EQ(calls_[1].skill, 29);
    EXPECT_EQ(fighter->war, 1);

    checks_ = {true, true};
    cSkills::Peacemaking(slot_);
    sent = Sent(slot_);
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x004C});
    // The player gets two lines: one for having played, and one for being among the listeners who
    // are calmed.
    EXPECT_EQ(SysTexts(sent), (Texts{"You play your hypnotic music, stopping the battle.",
                                     "You hear some lovely music, and forget about fighting."}));
    EXPECT_EQ(SysTexts(Sent(fighterSlot)), Texts{"You hear some lovely music, and forget about fighting."});
    // Calming clears three things: the war flag, the combat target and the remembered attacker.
    // The fighter had the wolf as its target, so that field is shown to be reset from a real
    // value.
    for (cCharacter* c : {fighter, beast, ch_}) {
        EXPECT_EQ(c->war, 0) << c->name;
        EXPECT_EQ(c->combatTarget, -1) << c->name;
        EXPECT_EQ(c->attackerSerial, -1) << c->name;
    }
    EXPECT_EQ(far->war, 1) << "19 tiles away";
    EXPECT_TRUE(SysTexts(Sent(farSlot)).empty());
}

// Each row plays one item well and then poorly and expects the pair of sounds in that order. The
// last row is an item id that the sound choice does not know: it falls back to the sounds 0x38 and
// 0x39 and leaves an error in the log, where the known instruments log nothing.
TEST_F(SkillUseTest, InstrumentSoundsByItem) {
    struct Case {
        uint16_t id;
        uint16_t well, poorly;
        bool logged;
    } cases[] = {{3740, 0x38, 0x39, false}, {3742, 0x52, 0x53, false}, {3761, 0x45, 0x46, false},
                 {3764, 0x4C, 0x4D, false}, {0x0F52, 0x38, 0x39, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        cWorldItem* item = Inside(pack_->serial, c.id);
        // Made anew for every row, so an error logged for one item cannot count for another.
        LogCapture log;
        cSkills::PlayInstrumentWell(slot_, item);
        cSkills::PlayInstrumentPoorly(slot_, item);
        EXPECT_EQ(Sounds(Sent(slot_)), (std::vector<uint16_t>{c.well, c.poorly}));
        EXPECT_EQ(log.Contains('E', "switch reached default"), c.logged);
        itemManager->DeleteItem(item);
    }
}

TEST_F(SkillUseTest, SpiritSpeakLastsTimerIntelligenceAndSkillInSeconds) {
    // The first attempt fails and must leave the timer unset. The list is then empty, and the
    // second attempt passes its check.
    checks_ = {false};
    cSkills::SpiritSpeak(slot_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You fail your attempt at contacting the netherworld."});
    EXPECT_FALSE(ch_->spiritSpeakTimer.IsSet());

    ch_->intelligence = 50;
    ch_->skill[kSpiritSpeak] = 800;
    srvParms.SPIRITSPEAKTIMER = 30;
    cSkills::SpiritSpeak(slot_);
    const auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"You establish a connection to the netherworld."});
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x024A});
    ASSERT_EQ(OfId(sent, 0x6E).size(), 1u);
    EXPECT_EQ(OfId(sent, 0x6E)[0].U16(5), 17);
    // The three values are simply added and taken as seconds: 30 + 50 + 800 = 880, with the skill
    // used as its raw number and not divided by ten. The timer itself counts in milliseconds.
    EXPECT_EQ(DelayLeft(ch_->spiritSpeakTimer), 880u * 1000u);
}

TEST_F(SkillUseTest, MeditationRefusalsClearTheTrance) {
    srvParms.ARMOR_AFFECT_MANA_REGEN = 1;
    ch_->SetBody(0x190);
    // Mana at 10 of a possible 40 leaves room to regenerate. The row for full mana raises it to
    // 40, equal to the intelligence.
    ch_->intelligence = 40;
    ch_->mana = 10;
    cWorldItem* helm = Inside(ch_->serial, 0x1412);
    helm->layer = 6;
    // 15 is the highest armour value that still lets the trance begin; the row with 16 is refused.
    helm->def = 15;
    struct Case {
        const char* what;
        std::function<void()> setup;
        // The results handed to the skill check. Rows refused before the check leave the list
        // empty.
        std::deque<bool> checks;
        const char* text;
        // The flag expected afterwards. Being at war is the one refusal here that leaves it as it
        // was; the others clear it.
        int32_t meditating;
    } cases[] = {
        {"war", [this] { ch_->war = 1; }, {}, "Your mind is too busy with the war thoughts.", 1},
        {"armour 16", [helm] { helm->def = 16; }, {}, "Regenerative forces cannot penetrate your armor.", 0},
        {"a sword in hand",
         [this] { Inside(ch_->serial, 0x0F5E)->layer = 1; }, {}, "You cannot meditate with that in your hands!", 0},
        {"full mana", [this] { ch_->mana = 40; }, {}, "You are at peace.", 0},
        {"failed check", nullptr, {false}, "You cannot focus your concentration.", 0},
        {"armour 15", nullptr, {true}, "You enter a meditative trance.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ch_->war = 0;
        helm->def = 15;
        ch_->mana = 10;
        // Starts at 1 so that a 0 afterwards can only come from the call. Meditation is called
        // directly because SkillUse ends any trance first, which would hide the difference.
        ch_->meditating = 1;
        if (c.setup) c.setup();
        checks_ = c.checks;
        cSkills::Meditation(slot_);
        const auto sent = Sent(slot_);
        EXPECT_EQ(SysTexts(sent), Texts{c.text});
        EXPECT_EQ(ch_->meditating, c.meditating);
        // Only the row whose check passes plays a sound, and it plays exactly one.
        EXPECT_EQ(Sounds(sent).size(), c.checks == std::deque<bool>{true} ? 1u : 0u);
        // Whatever the case put in hand goes again.
        for (int32_t cursor = 0; cWorldItem* held = ch_->NextHeldItem(cursor);) itemManager->DeleteItem(held);
    }
}

// The same peek is tried on three kinds of owner: a privileged one, an ordinary player and an NPC.
// The outcome decides who is told, by which message, and whether a check and a delay follow.
TEST_F(SkillUseTest, SnoopingByOwner) {
    cCharacter* owner = nullptr;
    const int32_t ownerSlot = Other(&owner, "Owner", 1001, 1000);
    cWorldItem* pack = PackOf(owner);
    cCharacter* merchant = Npc("a merchant", 1001, 1001, 0x190);
    cWorldItem* merchantPack = PackOf(merchant);
    snprintf(ch_->name, sizeof ch_->name, "%s", "Sneak");
    srvParms.OBJECTDELAY = 1;

    // This privilege bit protects the owner. The peek is refused before any check is made, the
    // owner is warned by name, and no delay is started.
    owner->priv = 0x01;
    cSkills::Snooping(slot_, ch_, pack);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You can't peek into that container or you'll be jailed."});
    EXPECT_EQ(SysTexts(Sent(ownerSlot)), Texts{"Sneak is trying to snoop you!"});
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(ch_->useDelay.IsSet());

    owner->priv = 0;
    cSkills::Snooping(slot_, ch_, pack);
    auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"You successfully peek into that container."});
    // Success is more than the text: one packet that opens the container goes to the snooper, and
    // the owner hears nothing.
    EXPECT_EQ(OfId(sent, 0x24).size(), 1u);
    EXPECT_EQ(DelayLeft(ch_->useDelay), 8000u);
    EXPECT_TRUE(SysTexts(Sent(ownerSlot)).empty());

    checks_ = {false};
    // The delay started by the peek above is still running, but Snooping does not look at it. It
    // only sets it, so holding back a second use is up to its caller.
    cSkills::Snooping(slot_, ch_, pack);
    sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"You failed to peek into that container."});
    EXPECT_TRUE(OfId(sent, 0x24).empty());
    EXPECT_EQ(SysTexts(Sent(ownerSlot)), Texts{"You notice Sneak trying to peek into your pack!"});

    checks_ = {false};
    cSkills::Snooping(slot_, ch_, merchantPack);
    sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"You failed to peek into that container."});
    bool spoke = false;
    // An NPC has no client to receive a system message, so it speaks aloud instead. The snooper's
    // packets are searched for speech that carries both the merchant's serial and the expected
    // words.
    for (const auto& p : OfId(sent, 0x1C))
        spoke = spoke || (p.U32(3) == static_cast<uint32_t>(merchant->serial) &&
                          p.Text(44) == "Art thou attempting to disturb my privacy?");
    EXPECT_TRUE(spoke);
    EXPECT_EQ(DelayLeft(ch_->useDelay), 8000u);
}

}  // namespace
