// Item triggers run by a player on a small map with the demo tile data: the
// command loop, its control flow, the shared, test and flow commands, the
// tool list and the starting points that reach the interpreter.
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "net/effects.h"
#include "net/packetbuilder.h"
#include "gm/targeting.h"
#include "interact/held_fixture.h"
#include "interact/tithinggump.h"
#include "magic/spellmanager_fixture.h"
#include "net/prompts.h"
#include "society/trigger_fixture.h"
#include "world/pointer.h"

namespace {

// The hex spelling of these ids is what script lists use: kWool 0x0DF8 is written xdf8, kLogs
// 0x1BDD x1bdd and kToolDagger 0x0F51 xf51. kCloth is the graphic of script item 10, so counting
// cloth after a run tells whether an "IADD 10" or "RANDOM_ITEM 10" took effect.
constexpr uint16_t kWool = 0x0DF8;
constexpr uint16_t kCloth = 0x175D;
constexpr uint16_t kLogs = 0x1BDD;
constexpr uint16_t kKindling = 0x0DE1;
constexpr uint16_t kLoom = 0x1062;
constexpr uint16_t kToolDagger = 0x0F51;

// ---- The loop and its control flow ----

TEST_F(TriggerTest, AFailingFirstTestRunsNoneOfTheEffects) {
    // "RAND 0 0" is a test that cannot pass. A failing test ends the run and sends the failure
    // text last set by FMSG, so closing a body with it makes the text show how far the run came.
    // Here it also stands first, before any FMSG, so nothing is said and the IADD is not reached.
    EXPECT_TRUE(Run("RAND 0 0\nIADD 10 1\nFMSG too late\nRAND 0 0\n").empty());
    EXPECT_TRUE(PackItems(kCloth).empty());
}

TEST_F(TriggerTest, ANestedReadGoesOnAtTheNextLine) {
    // IADD has to look up item 10 in the middle of the run. The text proves that reading then
    // resumed at the line after it, and the single cloth that the line was not run twice.
    EXPECT_EQ(Run("IADD 10 1\nFMSG after the item\nRAND 0 0\n"), Texts{"after the item"});
    EXPECT_EQ(PackItems(kCloth).size(), 1u);
}

TEST_F(TriggerTest, UnknownKeywordsAreSkipped) {
    EXPECT_EQ(Run("WEAVE 5\nSND 00 2a\nFMSG went on\nRAND 0 0\n"), Texts{"went on"});
}

TEST_F(TriggerTest, AChainNeverComesBack) {
    // The last number of REQCOLOR is the section to chain to. The run moves to section 2 and ends
    // on its failing RAND; the rest of section 1, which would say "back in one", is dropped for
    // good.
    Triggers({{1, "REQCOLOR 0 0 2\nFMSG back in one\nRAND 0 0\n"}, {2, "FMSG in two\nRAND 0 0\n"}});
    EXPECT_EQ(RunNumber(1), Texts{"in two"});
    EXPECT_EQ(user_->pendingTrigger, 0);
}

TEST_F(TriggerTest, AChainingCycleStopsAfterThirtyTwoChains) {
    // Each run says "tick" (a won roll of an item that does not exist) and
    // chains into itself again.
    Triggers({{5, "RANDOM_ITEM 999 -1 1\nCMSG tick\nREQCOLOR 0 0 5\n"}});
    ConsoleCapture console;
    const Texts said = RunNumber(5);
    // The first run and 32 chained ones each say "tick" once, which makes 33. The next chain
    // request is refused, and the console report names the section that cycled.
    EXPECT_EQ(said.size(), 33u);
    EXPECT_NE(console.Text().find("TRG 5"), std::string::npos) << console.Text();
    EXPECT_EQ(user_->pendingTrigger, 0) << "nothing is left for the next double-click";
}

TEST_F(TriggerTest, AtMostSixtySixThousandSixHundredSixtyFiveLinesRun) {
    struct Case {
        int32_t line;  // where the failing test stands
        bool runs;
    } cases[] = {{66665, true}, {66666, false}};
    for (const Case& c : cases) {
        std::string body = "FMSG reached\n";
        body.reserve(static_cast<size_t>(c.line) * 12);
        for (int32_t n = 2; n < c.line; ++n) body += "IFHUNGER 0\n";
        body += "RAND 0 0\n";
        EXPECT_EQ(Run(body), c.runs ? Texts{"reached"} : Texts{}) << c.line;
    }
}

TEST_F(TriggerTest, AMissingNumberedSectionSaysNothing) {
    Triggers({{1, "FMSG one\nRAND 0 0\n"}});
    EXPECT_TRUE(RunNumber(2).empty());
}

TEST_F(TriggerTest, ADisabledItemShowsItsMessageInstead) {
    cWorldItem* item = InPack(0x0F0E);
    item->disabledUntil = servertime + 10000;
    // Run leaves its body behind as section 1, so the later RunNumber(1, item) calls run the same
    // lines under a changed item. An empty disable message falls back to the general text, a
    // filled one replaces it, and a disable time already past lets the section run.
    EXPECT_EQ(Run("FMSG ran\nRAND 0 0\n", item), Texts{"That doesnt seem to work right now."});
    strcpy(item->GetDisableMsg(), "Still cooling.");
    EXPECT_EQ(RunNumber(1, item), Texts{"Still cooling."});
    item->disabledUntil = servertime - 1;
    EXPECT_EQ(RunNumber(1, item), Texts{"ran"});
}

// ---- Section names ----

TEST_F(TriggerTest, GraphicSectionNamesDropLeadingZerosOfEachByte) {
    struct Case {
        uint16_t graphic;
        const char* name;
    } cases[] = {{0x0E3B, "xe3b"}, {0x0135, "x135"}, {0x1305, "x135"}, {0x0003, "x03"}, {0x1BDD, "x1bdd"}};
    for (const Case& c : cases) {
        char name[16];
        TriggerGraphicSection(c.graphic, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.graphic;
    }
}

TEST_F(TriggerTest, OneHeaderServesEveryGraphicItNames) {
    // A header may string several graphic names together with no separator. Both xe3b and xe3c
    // must find this one section, while the neighbour 0x0E3D, which is not named, gets the general
    // refusal.
    WriteScript(SLOT_WTRIGRS, "wtrigrs.scp", "SECTION xe3bxe3c\n{\nFMSG either crate\nRAND 0 0\n}\n");
    for (uint16_t id : {uint16_t{0x0E3B}, uint16_t{0x0E3C}}) {
        cWorldItem* crate = InPack(id);
        TargetCursor(slot_, 24, "?");
        EXPECT_EQ(SysTexts(Reply(24, static_cast<uint32_t>(crate->serial), 50, 50, id)), Texts{"either crate"}) << id;
    }
    cWorldItem* other = InPack(0x0E3D);
    TargetCursor(slot_, 24, "?");
    EXPECT_EQ(SysTexts(Reply(24, static_cast<uint32_t>(other->serial), 50, 50, 0x0E3D)),
              Texts{"You cant think of a way to use that."});
}

// ---- Tests, chances and flow ----

TEST_F(TriggerTest, KarmaAndFameBounds) {
    // Both bounds include the number itself: "> 500" passes at 500 and fails at 499, "< -500"
    // passes at -500 and fails at -499. Fame treats "<" differently, because the sign of its
    // number is dropped: "< -500" passes at fame 500 and fails at 501.
    struct Case {
        const char* line;
        int32_t karma, fame;
        const char* said;
    } cases[] = {
        {"IFKARMA > 500", 500, 0, "passed"},
        {"IFKARMA > 500", 499, 0, "You need more Karma to do that!"},
        {"IFKARMA < -500", -500, 0, "passed"},
        {"IFKARMA < -500", -499, 0, "You need less Karma to do that!"},
        {"IFFAME < -500", 0, 501, "You need less Fame to do that!"},
        {"IFFAME < -500", 0, 500, "passed"},
        {"IFFAME > 500", 0, 499, "You need more Fame to do that!"},
    };
    for (const Case& c : cases) {
        user_->karma = c.karma;
        user_->fame = c.fame;
        const Texts said = Run(std::string(c.line) + "\nFMSG passed\nRAND 0 0\n");
        const bool failed = strcmp(c.said, "passed") != 0;
        EXPECT_EQ(said, failed ? Texts{c.said} : Texts{"passed"}) << c.line << " " << c.karma << " " << c.fame;
    }
}

TEST_F(TriggerTest, AnUnknownComparisonIsReportedAndTheRunGoesOn) {
    ConsoleCapture console;
    // A comparison other than '<' or '>' does not count as a failed test. The syntax help goes to
    // the console, and the player's run continues as if the line had passed.
    EXPECT_EQ(Run("IFKARMA = 5\nFMSG went on\nRAND 0 0\n"), Texts{"went on"});
    EXPECT_NE(console.Text().find("TRIGGER.SCP:Triggerwitem() Syntax Error in IFKARMA token.\n   IFKARMA <opt> "
                                  "<value>\n    <opt>= '<' or '>'\n    <value> range from '-10000' to '10000'.\n"),
              std::string::npos);
}

TEST_F(TriggerTest, TestsOnHungerOwnershipAndDistance) {
    user_->hunger = 3;
    cWorldItem* near = Ground(12, 11, 0x0F0E);  // two tiles east, one south
    cWorldItem* mine = InPack(0x0F0F);
    mine->ownSerial = user_->serial;
    // A positive IFHUNGER number is a minimum and a negative one a maximum: at hunger 3, "3" and
    // "-3" pass while "4" and "-2" fail. An empty text means the test failed without a default
    // message. The offsets 2 and 1 count as distance 2, so RANGE 2 passes and RANGE 1 does not.
    // OUTRANGE looks for a listed graphic lying nearby; the 0x0F0F in the pack does not satisfy
    // it.
    struct Case {
        const char* line;
        cWorldItem* item;
        const char* said;  // null: the test passed
    } cases[] = {
        {"IFHUNGER 3", nullptr, nullptr},
        {"IFHUNGER 4", nullptr, ""},
        {"IFHUNGER -3", nullptr, nullptr},
        {"IFHUNGER -2", nullptr, ""},
        {"IFOWNER", near, "You do not own that."},
        {"IFOWNER", mine, nullptr},
        {"RANGE 2", near, nullptr},
        {"RANGE 1", near, "You are not close enough to use that."},
        {"RANGE 0", mine, nullptr},
        {"OUTRANGE xf0e 2", nullptr, nullptr},
        {"OUTRANGE xf0e 1", nullptr, "You are not close enough to work on that."},
        {"OUTRANGE xf0f 5", nullptr, "You are not close enough to work on that."},
    };
    for (const Case& c : cases) {
        const Texts said = Run(std::string(c.line) + "\nFMSG passed\nRAND 0 0\n", c.item);
        const Texts want = c.said == nullptr ? Texts{"passed"} : c.said[0] == 0 ? Texts{} : Texts{c.said};
        EXPECT_EQ(said, want) << c.line;
    }
}

TEST_F(TriggerTest, IfReqChainsOnlyForTheListedTool) {
    Triggers({{1, "IFREQ xf51 2\nFMSG stayed\nRAND 0 0\n"}, {2, "FMSG chained\nRAND 0 0\n"}});
    EXPECT_EQ(RunNumber(1), Texts{"stayed"}) << "no tool";
    cWorldItem* tool = InPack(kToolDagger);
    // IFREQ looks at the item last used, not at everything in the pack. When the tool is not
    // listed, the run simply goes on to the next line instead of failing. The SetId below keeps
    // the serial but changes the graphic, which shows that the graphic is looked up anew in each
    // run.
    user_->lastUsedItem = tool->serial;
    EXPECT_EQ(RunNumber(1), Texts{"chained"});
    tool->SetId(0x0F52);
    EXPECT_EQ(RunNumber(1), Texts{"stayed"});
}

TEST_F(TriggerTest, RandBoundsDecideEveryRoll) {
    struct Case {
        const char* line;
        bool passes;
    } cases[] = {{"RAND 0 0", false}, {"RAND 10 10", true}};
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            ScopedSeed s(seed);
            // Both outcomes send a text, so a wrong roll cannot pass unnoticed. If the row's RAND
            // stops the run, the text is still "failed"; if it passes, the second FMSG replaces
            // that text before the closing RAND sends it. The seeds show that the result at these
            // two bounds does not depend on luck.
            const Texts said = Run(std::string("FMSG failed\n") + c.line + "\nFMSG passed\nRAND 0 0\n");
            EXPECT_EQ(said, Texts{c.passes ? "passed" : "failed"}) << c.line << " seed " << seed;
        }
    }
}

TEST_F(TriggerTest, SkillRollAtTheTopAlwaysPassesAndChains) {
    Triggers({{1, "CSKL 34 2\nFMSG not chained\nRAND 0 0\n"}, {2, "FMSG chained\nRAND 0 0\n"}});
    // A base skill of 1000 must win with each seed tried, and then CSKL chains to section 2. At 0
    // the roll fails, and the run ends with the skill's own failure text, since no FMSG precedes
    // it.
    user_->baseSkill[34] = 1000;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        ScopedSeed s(seed);
        EXPECT_EQ(RunNumber(1), Texts{"chained"}) << seed;
    }
    user_->baseSkill[34] = 0;
    const auto sent = [&] {
        // RunNumber yields only the texts, but the skill packet 0x3A is wanted too, so the run is
        // started by hand. The comma expression stores the pending section before the call and
        // then passes 1 as the third argument.
        Triggerwitem(slot_, nullptr, (user_->pendingTrigger = 1, 1));
        return Sent(slot_);
    }();
    EXPECT_EQ(SysTexts(sent), Texts{"You fail in your attempt..."});
    EXPECT_FALSE(OfId(sent, 0x3A).empty()) << "the skill's value is sent after the failure";
}

TEST_F(TriggerTest, SkillNumbersOutsideTheTableDoNothing) {
    // Such a line must not read outside the skill table. It is passed over with a console report
    // naming the section, and the lines after it still run.
    for (const char* line : {"CSKL 52", "CSKL -1", "IFSKL 60 100"}) {
        ConsoleCapture console;
        EXPECT_EQ(Run(std::string(line) + "\nFMSG went on\nRAND 0 0\n"), Texts{"went on"}) << line;
        EXPECT_NE(console.Text().find("SECTION TRG 1"), std::string::npos) << line << ": " << console.Text();
    }
}

TEST_F(TriggerTest, ChanceRollsSetTheFlagThatEndTriggerAndCmsgRead) {
    // A chance of 0 always loses and -1 always wins. The roll leaves a flag: CMSG speaks only
    // after a win, END_TRIGGER 0 ends the run after a loss and END_TRIGGER 1 after a win. So the
    // first row stops at END_TRIGGER 0, while the second passes it and ends at the RAND.
    struct Case {
        const char* chance;
        Texts said;
        size_t made;
    } cases[] = {
        {"0", {}, 0},
        {"-1", {"won", "went on"}, 1},
    };
    for (const Case& c : cases) {
        // Cloth left by an earlier row would be counted as made by this one.
        for (cWorldItem* i : PackItems(kCloth)) itemManager->DeleteItem(i);
        const std::string body = std::string("RANDOM_ITEM 10 ") + c.chance +
                                 " 1\nCMSG won\nEND_TRIGGER 0\nFMSG went on\nRAND 0 0\n";
        EXPECT_EQ(Run(body), c.said) << c.chance;
        EXPECT_EQ(PackItems(kCloth).size(), c.made) << c.chance << ": the won roll makes its item";
    }
    EXPECT_TRUE(Run("RANDOM_ITEM 10 -1 1\nEND_TRIGGER 1\nFMSG went on\nRAND 0 0\n").empty());
}

TEST_F(TriggerTest, AFailedRollSendsTheFailureTextAndGoesOn) {
    // The text comes once from the lost roll and once from the closing RAND. The second copy is
    // the proof that losing a RANDOM_ITEM roll, unlike failing a test, does not end the run.
    EXPECT_EQ(Run("FMSG no luck\nRANDOM_ITEM 10 0 1\nIFHUNGER 0\nRAND 0 0\n"), (Texts{"no luck", "no luck"}));
}

TEST_F(TriggerTest, RememberingAColourBeforeItsItemIsReported) {
    ConsoleCapture console;
    EXPECT_EQ(Run("MEMCOLOR NEED\nFMSG went on\nRAND 0 0\n"), Texts{"went on"});
    EXPECT_NE(console.Text().find("Error in Trigger script.\n Check MEMCOLOR NEED in SECTION 1.\n Make sure that it "
                                  "was after NEED.\n"),
              std::string::npos)
        << console.Text();
}

TEST_F(TriggerTest, ARememberedColourDyesWhatIsMadeAndEmptyEndsTheRun) {
    cWorldItem* tool = InPack(0x0F0E);
    tool->SetColor(0x0455);
    // MEMCOLOR REQ takes its colour from the item last used, so the tool must be recorded here
    // before the run. The cloth from IADD then carries 0x0455 instead of its own colour.
    user_->lastUsedItem = tool->serial;
    Run("MEMCOLOR REQ\nIADD 10 1\nMEMCOLOR EMPTY\nFMSG went on\nRAND 0 0\n");
    const auto cloth = PackItems(kCloth);
    ASSERT_EQ(cloth.size(), 1u);
    EXPECT_EQ(cloth[0]->GetColor(), 0x0455);
}

TEST_F(TriggerTest, TargAsTheFirstLineAsksAndStops) {
    Triggers({{1, "TARG 3\nFMSG later\nRAND 0 0\n"}});
    user_->pendingTrigger = 1;
    // Packets still queued are thrown away first, so that the text and the cursor read below come
    // from this run alone.
    Sent(slot_);
    Triggerwitem(slot_, nullptr, 1);
    const auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"Select a target"});
    EXPECT_EQ(CursorOf(sent), 204);
    // TARG opens cursor 204 and stores the number of the section to run on the reply. The number
    // lives on the player and not in the packet, so opening any other cursor has to clear it;
    // otherwise a later reply could start section 3.
    EXPECT_EQ(user_->targetTrigger, 3);
    TargetCursor(slot_, 24, "?");
    EXPECT_EQ(user_->targetTrigger, 0) << "a newer cursor forgets it";
}

// COLOR compares the item's colour with two hex bytes, high byte first: "00 01" is 0x0001 and
// matches, "00 02" does not. The failing test uses whatever text is set at that moment, so an FMSG
// placed after it comes too late and the default with the item's name is sent.
TEST_F(TriggerTest, AFailureTextReplacesOnlyTheDefaultsThatFollowIt) {
    cWorldItem* item = InPack(0x0F0E);
    item->SetColor(0x0001);
    strcpy(item->name, "shuttle");
    struct Case {
        const char* body;
        const char* said;
    } cases[] = {
        {"FMSG Wrong hue.\nCOLOR 00 02\n", "Wrong hue."},
        {"COLOR 00 02\nFMSG Wrong hue.\n", "You need another type of shuttle!"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.body, item), Texts{c.said}) << c.body;
    EXPECT_EQ(Run("COLOR 00 01\nFMSG same hue\nRAND 0 0\n", item), Texts{"same hue"});
}

TEST_F(TriggerTest, ATileNameStandsForAHashName) {
    cWorldItem* item = InPack(kLoom);
    // "#" marks an item without a name of its own. The message has to take "loom" from the tile
    // data of the graphic instead of printing the sign.
    strcpy(item->name, "#");
    EXPECT_EQ(Run("COLOR 00 02\n", item), Texts{"You need another type of loom!"});
}

// ---- Shared commands ----

TEST_F(TriggerTest, RaceTestsAndTheirTexts) {
    struct Case {
        int32_t race;
        const char* line;
        // A negative number turns the test round: "IFRACE 2" admits race 2 only, "IFRACE -2"
        // admits the other race tried here and refuses race 2.
        bool passes;
    } cases[] = {{2, "IFRACE 2", true}, {3, "IFRACE 2", false}, {2, "IFRACE -2", false}, {3, "IFRACE -2", true}};
    for (const Case& c : cases) {
        user_->race = c.race;
        const Texts said = Run(std::string(c.line) + "\nFMSG passed\nRAND 0 0\n");
        EXPECT_EQ(said, Texts{c.passes ? "passed" : "Your race have never been able to do that."})
            << c.line << " race " << c.race;
    }
    user_->race = 3;
    EXPECT_EQ(Run("RANDOM_ITEM 999 -1 1\nCMSG Welcome.\nFMSG Not your kind.\nIFRACE 2\n"),
              (Texts{"Welcome.", "Not your kind."}))
        << "the failure text, never the success text";
}

TEST_F(TriggerTest, UsingUpTakesOneAndSearchesAgainOnceAPileIsGone) {
    // The first USEUP takes the only piece of the single item and so deletes it. The second must
    // not hold on to that deleted item; it searches again and takes one from the pile, 3 to 2.
    cWorldItem* single = InPack(kWool, 1);
    cWorldItem* pile = InPack(kWool, 3);
    EXPECT_TRUE(Run("USEUP xdf8\nUSEUP xdf8\n").empty());
    EXPECT_TRUE(single->deleted);
    EXPECT_EQ(pile->amount, 2);

    cWorldItem* five = InPack(kLogs, 5);
    // USEUP takes from what NEED has found. Without a NEED it searches by itself, and on finding
    // nothing it fails with its own text.
    EXPECT_TRUE(Run("NEED x1bdd\nUSEUP x1bdd\n").empty());
    EXPECT_EQ(five->amount, 4);
    EXPECT_EQ(Run("USEUP x2000\n"), Texts{"It appears as though you have insufficient supplies to make that with."});
}

TEST_F(TriggerTest, NeedAndReqTellWhatIsMissing) {
    EXPECT_EQ(Run("NEED xdf8\n"), Texts{"You don't have the neccessary supplies to do that."});
    EXPECT_EQ(Run("FMSG No wool.\nNEED xdf8\n"), Texts{"No wool."});
    InPack(kWool, 2);
    // NEED passes at once when the run has already found an item, even though nothing with graphic
    // 0x2000 exists. Scripts with two different NEED lines therefore have only the first one
    // checked.
    EXPECT_EQ(Run("NEED xdf8\nNEED x2000\nFMSG had it\nRAND 0 0\n"), Texts{"had it"})
        << "an earlier find satisfies a later NEED";
    EXPECT_EQ(Run("REQ xf51\n"), Texts{"That didn't seem to work."});
    cWorldItem* tool = InPack(kToolDagger);
    user_->lastUsedItem = tool->serial;
    EXPECT_EQ(Run("REQ xf51\nFMSG had the tool\nRAND 0 0\n"), Texts{"had the tool"});
}

// An id matches only when no further hex digit follows it: x13b is the start of x13b8 but does not
// match it, while a comma or blank ends it properly. Ids from 0x8000 up are compared in their
// sign-extended form, so 0x8000 is found as xffff8000 and not as x8000.
TEST_F(TriggerTest, ListsMatchWholeIds) {
    struct Case {
        uint16_t id;
        const char* list;
        bool matches;
    } cases[] = {
        {0x13B8, "x13b8", true},     {0x013B, "x13b8", false},       {0x013B, "x13b8 x13b", true},
        {0x013B, "x13b,x1", true},   {0x0F51, "xf51", true},         {0x00F5, "xf51", false},
        {0x8000, "xffff8000", true}, {0x8000, "x8000", false},       {0xFFFF, "xffffffff", true},
    };
    for (const Case& c : cases) EXPECT_EQ(TriggerListHasId(c.id, c.list), c.matches) << c.id << " in " << c.list;
}

TEST_F(TriggerTest, BoltStrikesCountAndOneTimes) {
    struct Case {
        const char* line;
        size_t strikes;
    } cases[] = {{"BOLT 1", 334}, {"BOLT 0f 11", 334}, {"BOLT 0f 11 4", 5}, {"BOLT 0f 11 -1", 0}};
    for (const Case& c : cases) {
        Triggers({{1, std::string(c.line) + "\n"}});
        EffectsSent();
        user_->pendingTrigger = 1;
        Triggerwitem(slot_, nullptr, 1);
        EXPECT_EQ(EffectsSent(), c.strikes) << c.line;
    }
}

TEST_F(TriggerTest, ABoltOfMillionsKeepsThePlayersNearConnected) {
    cCharacter* other = nullptr;
    const int32_t near = Playing(11, 11, 2, &other);
    Triggers({{1, "BOLT 36 d4 3000000\nMSG after\n"}});
    // Both calls discard what setting up the second player has sent; otherwise those packets would
    // enter the counts below.
    EffectsSent();
    Sent(near);
    LogCapture log;
    user_->pendingTrigger = 1;
    Triggerwitem(slot_, nullptr, 1);
    // Drained as it came; what stayed queued for the other player is read now.
    size_t toOther = 0;
    for (int round = 0; round < 100; ++round) {
        const auto sent = Sent(near);
        if (sent.empty()) break;
        toOther += OfId(sent, 0x70).size();
    }
    EXPECT_NE(client[static_cast<uint32_t>(slot_)], kOverflowSocket);
    EXPECT_NE(client[static_cast<uint32_t>(near)], kOverflowSocket);
    EXPECT_GT(toOther, 334u) << "more than the default still strike";
    // The strikes for one player have to fit into a single send buffer, since a full one would
    // cost that player the connection. The count must stay below what the buffer could hold and
    // also equal the number the warning gives.
    EXPECT_LT(toOther, kSendBufferSize / kGraphicEffectSize);
    const std::string said = "BOLT in SECTION TRG 1 of triggers.scp asks for 3000001 strikes; only " +
                             std::to_string(toOther) + " strikes.";
    EXPECT_TRUE(log.Contains('W', said.c_str())) << "the warning names the strikes made";
}

// IADD type 2 names an absolute place and type 3 an offset from the player at 10,10. The refused
// rows sit on the edges: y 32 is one past the last tile, -11 leads to x -1, adding 10 to
// 2147483647 would overflow, and 300 and -129 do not fit a signed byte of height. A refusal must
// leave player and world unchanged and log a warning.
TEST_F(TriggerTest, PutAndIaddRefuseAPlaceOffTheMap) {
    // The fixture's map is 32 by 32 tiles.
    struct Case {
        const char* line;
        bool done;
    } cases[] = {
        {"PUT 20 21 3", true},
        {"PUT 40 10 0", false},
        {"PUT 70000 70000 0", false},
        {"PUT -1 5 0", false},
        {"PUT 5 5 300", false},
        {"IADD 10 2 20 21 0", true},
        {"IADD 10 2 65535 65535 0", false},
        {"IADD 10 2 31 32 0", false},
        {"IADD 10 3 2147483647 0 0", false},
        {"IADD 10 3 -11 0 0", false},
        {"IADD 10 2 1480 1650 300", false},
        {"IADD 10 2 20 21 300", false},
        {"IADD 10 2 20 21 -129", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        user_->MoveTo(10, 10, 0, true);
        LogCapture log;
        EXPECT_TRUE(Run(std::string(c.line) + "\n").empty());
        bool made = false;
        // The cloth lies on the ground, so PackItems would miss it and the whole item list is
        // searched. Deleting it keeps it out of the next row.
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            if (item == nullptr || item->deleted || item->GetId() != kCloth) continue;
            EXPECT_EQ(item->pos.x, 20);
            EXPECT_EQ(item->pos.y, 21);
            itemManager->DeleteItem(item);
            made = true;
        }
        const bool moved = user_->pos.x != 10 || user_->pos.y != 10;
        if (c.line[0] == 'P') {
            EXPECT_EQ(moved, c.done);
            if (c.done) {
                EXPECT_EQ(user_->pos.x, 20);
                EXPECT_EQ(user_->pos.y, 21);
            }
        } else {
            EXPECT_FALSE(moved);
            EXPECT_EQ(made, c.done);
        }
        EXPECT_EQ(log.Contains('W', "SECTION TRG 1 of triggers.scp"), !c.done);
    }
    // A height added to the character's own is refused past a byte too.
    user_->MoveTo(10, 10, 120, true);
    LogCapture log;
    EXPECT_TRUE(Run("IADD 10 3 0 0 10\n").empty());
    for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
        const cWorldItem* item = itemManager->GetItem(i);
        EXPECT_FALSE(item != nullptr && !item->deleted && item->GetId() == kCloth) << "made at z " << int{item->pos.z};
    }
    EXPECT_TRUE(log.Contains('W', "IADD in SECTION TRG 1 of triggers.scp names 10,10,130"));
}

// The player stands at 10,10 with height 10. Type 3 adds to that, so 1 2 -5 gives 11,12,5. Type 2
// takes its numbers as they are. Type 0 uses the tile in front at the player's own height, which
// facing east is 11,10,10.
TEST_F(TriggerTest, IaddPlacesWhatItMakes) {
    user_->pos.z = 10;
    user_->dir = 2;  // east
    struct Case {
        const char* line;
        int x, y, z;
    } cases[] = {
        {"IADD 10 3 1 2 -5", 11, 12, 5},
        {"IADD 10 2 30 31 7", 30, 31, 7},
        {"IADD 10 0", 11, 10, 10},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Run(std::string(c.line) + "\n").empty()) << c.line;
        bool found = false;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            if (item == nullptr || item->deleted || item->GetId() != kCloth || item->contSerial != -1) continue;
            EXPECT_EQ(item->pos.x, c.x) << c.line;
            EXPECT_EQ(item->pos.y, c.y) << c.line;
            EXPECT_EQ(item->pos.z, c.z) << c.line;
            itemManager->DeleteItem(item);
            found = true;
        }
        EXPECT_TRUE(found) << c.line;
    }
    // Both mistakes are told to the player in one run, so neither a bad item number nor a bad type
    // ends it.
    EXPECT_EQ(Run("IADD 0 1\nIADD 10 4\n"), (Texts{"Contact GM: Invalid Item Nr in IADD", "Contact GM: Invalid IADD Type"}));
}

// EVDUR changes hp and EVMAXDUR the maximum. From 20 of 40, adding 10 gives 30, shown as 75.0%.
// Lowering the maximum to 30 pulls hp down with it, while raising it leaves hp alone. A result
// below zero destroys the tool, and a maximum of 0 means it can be neither repaired nor
// strengthened.
TEST_F(TriggerTest, DurabilityOfTheTool) {
    struct Case {
        const char* line;
        int32_t hp, maxHp;
        Texts said;
        int32_t hpAfter, maxAfter;
        bool destroyed;
    } cases[] = {
        {"EVDUR 10", 20, 40, {"Your dagger is now repaired! [75.0%]"}, 30, 40, false},
        {"EVDUR 5", 40, 40, {"Your dagger is already totally repaired!"}, 40, 40, false},
        {"EVDUR -50", 20, 40,
         {"Your dagger appears to be more ruined than before!", "Your dagger was too old and it has been destroyed!"},
         -30, 40, true},
        {"EVDUR 5", 0, 0, {"You can't repair dagger !"}, 0, 0, false},
        {"EVMAXDUR 5", 40, 40, {"You increased the maximum durability of your dagger !"}, 40, 45, false},
        {"EVMAXDUR -10", 40, 40, {"Your dagger appears to be not resistant as before!"}, 30, 30, false},
        {"EVMAXDUR -45 100", 40, 40,
         {"Your dagger appears to be not resistant as before!", "Your dagger was too old and it has been destroyed!"},
         -5, -5, true},
        {"EVMAXDUR 5", 0, 0, {"You can't increase durability of dagger !"}, 0, 0, false},
    };
    for (const Case& c : cases) {
        cWorldItem* tool = InPack(kToolDagger);
        strcpy(tool->name, "dagger");
        tool->hp = c.hp;
        tool->maxHp = c.maxHp;
        user_->lastUsedItem = tool->serial;
        // The REQ line is what makes the dagger the tool of this run; without it EVDUR and
        // EVMAXDUR have nothing to work on and do nothing, as the last check shows.
        EXPECT_EQ(Run(std::string("REQ xf51\n") + c.line + "\n"), c.said) << c.line;
        EXPECT_EQ(tool->hp, c.hpAfter) << c.line;
        EXPECT_EQ(tool->maxHp, c.maxAfter) << c.line;
        EXPECT_EQ(tool->deleted != 0, c.destroyed) << c.line;
        if (!tool->deleted) itemManager->DeleteItem(tool);
    }
    EXPECT_TRUE(Run("EVDUR 5\nEVMAXDUR 5\n").empty()) << "nothing without a tool";
}

TEST_F(TriggerTest, TheTithingGumpOpensAndTheRunGoesOn) {
    // The spell manager holds the tithing gump, so one must exist before the run reaches
    // TPLOADGUMP.
    ScopedSpellManager spells(SpellSections({201}));
    user_->tithingPoints = 3;
    EXPECT_EQ(Run("TPLOADGUMP\nFMSG went on\nRAND 0 0\n"), (Texts{"went on"}));
    const auto& texts = SpellManager->GetTithingGump()->Gump().Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "3") << "the tithing points beside \"Tithe:\"";
}

// ---- The tool list ----

class EnvokeTest : public TempDirTest {};

// In "xf510" a hex digit follows, so this is another id and 0x0F51 is not listed. The file is
// rewritten for each row and the answer follows it without any reload call.
TEST_F(EnvokeTest, AnIdCountsBeforeABlankAnotherIdOrTheLineEnd) {
    struct Case {
        const char* text;
        bool listed;
    } cases[] = {
        {"xf51 \n", true},  {"xf51\n", true},     {"xf51\r\n", true}, {"xf51", true},
        {"xf51x1bdd\n", true}, {"x1bddxf51 \n", true}, {"xf510 \n", false}, {"// daggers\n", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileText("envoke.scp", c.text));
        EXPECT_EQ(IsEnvokeItem(0x0F51), c.listed) << c.text;
    }
}

TEST_F(EnvokeTest, AMissingListIsEmptyAndReportedOnce) {
    LogCapture log;
    EXPECT_FALSE(IsEnvokeItem(0x0F51));
    EXPECT_FALSE(IsEnvokeItem(0x0F51));
    EXPECT_EQ(log.Count('E'), 1);
    EXPECT_TRUE(log.Contains('E', "envoke.scp"));
    EXPECT_TRUE(log.Contains('E', "No such file"));
    // Once the file appears it is used by the next lookup, so the earlier failure must not be
    // remembered as a lasting empty list.
    ASSERT_TRUE(WriteFileText("envoke.scp", "xf51 \n"));
    EXPECT_TRUE(IsEnvokeItem(0x0F51));
}

// ---- Starting points ----

TEST_F(TriggerTest, ADoubleClickRunsTheItemsSection) {
    Triggers({{1, "FMSG loom section\nRAND 0 0\n"}, {3, "FMSG own section\nRAND 0 0\n"}});
    cWorldItem* loom = InPack(kLoom);
    loom->trigger = 1;
    loom->trigType = 0;
    EXPECT_EQ(SysTexts(DoubleClickOn(loom)), Texts{"loom section"});
    // Type 1 belongs to stepping on an item, so the double-click no longer starts section 1 and
    // the item's ordinary handling answers.
    loom->trigType = 1;
    EXPECT_EQ(SysTexts(DoubleClickOn(loom)), Texts{"You are not close enough to use that."});
}

TEST_F(TriggerTest, AGroundReplyToTheTriggerCursorLeavesNothingPending) {
    Triggers({{1, "TARG 2\n"}, {2, "FMSG pending section\nRAND 0 0\n"}, {3, "FMSG own section\nRAND 0 0\n"}});
    cWorldItem* lever = InPack(0x0F0E);
    lever->trigger = 1;
    cWorldItem* other = InPack(0x0F0F);
    other->trigger = 3;
    EXPECT_EQ(CursorOf(DoubleClickOn(lever)), 204);
    // A reply with serial 0 names no item, so section 2 has nothing to run on. It must not stay
    // pending either, or the next double-click would run it in place of the clicked item's own
    // section 3.
    EXPECT_TRUE(SysTexts(Reply(204, 0, 11, 12, held::kGrass)).empty());
    EXPECT_EQ(SysTexts(DoubleClickOn(other)), Texts{"own section"});

    EXPECT_EQ(CursorOf(DoubleClickOn(lever)), 204);
    // An open cursor does not divert a double-click, and the double-click does not use up the
    // cursor: section 3 runs now, and section 2 still runs when the reply arrives.
    EXPECT_EQ(SysTexts(DoubleClickOn(other)), Texts{"own section"}) << "while the cursor is open";
    EXPECT_EQ(SysTexts(Reply(204, static_cast<uint32_t>(other->serial), 50, 50, 0x0F0F)),
              Texts{"pending section"});

    EXPECT_EQ(CursorOf(DoubleClickOn(lever)), 204);
    Sent(slot_);
    Dispatch(slot_, testclient::TargetReplyPacket(204, 0, 0xFFFF, 0xFFFF, 0, 0));  // cancelled
    EXPECT_EQ(user_->targetTrigger, 0);
    EXPECT_EQ(SysTexts(DoubleClickOn(other)), Texts{"own section"});
}

TEST_F(TriggerTest, EquippingAndTakingOffRunTheEquipTrigger) {
    Triggers({{1, "FMSG equip section\nRAND 0 0\n"}});
    cWorldItem* dagger = Ground(10, 11, held::kDagger);
    dagger->trigger = 1;
    // Type 2 ties the section to equipping. The dagger is picked up first because Equip puts on
    // what the player is holding; the later PickUp lifts it from the character and runs the same
    // section again.
    dagger->trigType = 2;
    PickUp(slot_, dagger);
    EXPECT_EQ(SysTexts(Equip(slot_, dagger, 1, user_)), Texts{"equip section"});
    ASSERT_EQ(dagger->contSerial, user_->serial);
    dagger->trigOn = 1;
    EXPECT_EQ(SysTexts(PickUp(slot_, dagger)), Texts{"equip section"});
}

// ---- The demo shard's scripts ----

class DemoTriggerTest : public TriggerTest {
protected:
    // The base set-up comes first because it prepares the directory and the script slots used
    // here. The files must be written before the scripts are created from them, and each old
    // script is deleted before its slot is filled again. The tool list envoke.scp is only copied,
    // since it is read by file name and has no slot.
    void SetUp() override {
        TriggerTest::SetUp();
        ConsoleCapture quiet;
        for (const char* name : {"items.scp", "triggers.scp", "wtrigrs.scp", "envoke.scp"})
            ASSERT_TRUE(WriteFileText(name, ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + name)));
        const std::pair<int, const char*> slots[] = {
            {SLOT_ITEMS, "items.scp"}, {SLOT_TRIGGERS, "triggers.scp"}, {SLOT_WTRIGRS, "wtrigrs.scp"}};
        for (const auto& [slot, name] : slots) {
            delete scriptSlots[slot];
            scriptSlots[slot] = new cScript(name, 0);
        }
    }
};

TEST_F(DemoTriggerTest, TheLoomWeavesWoolIntoCloth) {
    cWorldItem* loom = itemManager->SpawnScriptItem(-1, 4300, false);
    ASSERT_NE(loom, nullptr);
    loom->MoveTo(11, 10, 0);
    cWorldItem* wool = itemManager->CreateScriptItem(-1, 4302);
    ASSERT_NE(wool, nullptr);
    pack_->AddItem(wool, -1, -1, false);
    ASSERT_EQ(wool->amount, 5);
    // At full skill the loom works silently: one wool of five becomes one cloth. At skill 0 only
    // the failure text comes and the wool stays at 4, so a failed attempt costs no material.
    user_->baseSkill[34] = 1000;
    EXPECT_TRUE(SysTexts(DoubleClickOn(loom)).empty());
    EXPECT_EQ(PackItems(kCloth).size(), 1u);
    EXPECT_EQ(wool->amount, 4);

    user_->baseSkill[34] = 0;
    EXPECT_EQ(SysTexts(DoubleClickOn(loom)), Texts{"You fail to weave anything useful."});
    EXPECT_EQ(wool->amount, 4);
}

TEST_F(DemoTriggerTest, TheDaggerCutsLogsIntoKindling) {
    cWorldItem* dagger = itemManager->CreateScriptItem(-1, 4304);
    ASSERT_NE(dagger, nullptr);
    ASSERT_TRUE(dagger->SetContSerial(user_->serial));  // in the hand
    cWorldItem* logs = itemManager->CreateScriptItem(-1, 4303);
    ASSERT_NE(logs, nullptr);
    pack_->AddItem(logs, -1, -1, false);
    // The dagger asks for a target with the general cursor 24, and the reply then finds the
    // section by the graphic of the logs. One log is used, leaving 9, and the kindling arrives as
    // a single stack of 3.
    const auto asked = DoubleClickOn(dagger);
    EXPECT_EQ(SysTexts(asked), Texts{"What will you use this on?"});
    EXPECT_EQ(CursorOf(asked), 24);
    EXPECT_TRUE(SysTexts(Reply(24, static_cast<uint32_t>(logs->serial), 50, 50, kLogs)).empty());
    EXPECT_EQ(logs->amount, 9);
    const auto kindling = PackItems(kKindling);
    ASSERT_EQ(kindling.size(), 1u);
    EXPECT_EQ(kindling[0]->amount, 3);
}

}  // namespace

namespace {

class StepTriggerTest : public TriggerTest {};

// A disabled step trigger stays silent, unlike a disabled item whose section is run directly,
// which shows its message. The player has to leave the plate in between, because only a step onto
// it starts the section.
TEST_F(StepTriggerTest, AStepTriggerRunsOnlyOnceItsDisableTimeIsOver) {
    Triggers({{1, "FMSG stepped on\nRAND 0 0\n"}});
    cWorldItem* plate = Ground(11, 10, 0x0F0E);
    plate->trigger = 1;
    plate->trigType = 1;
    plate->disabledUntil = servertime + 10000;
    struct Case {
        const char* what;
        uint8_t direction;  // east onto the plate, west off it
        Texts said;
    } cases[] = {
        {"disabled: silent", 2, {}},
        {"off again", 6, {}},
        {"usable again", 2, {"stepped on"}},
    };
    uint8_t sequence = 0;
    for (const Case& c : cases) {
        // The row that expects a text is the one before which the disable time is moved into the
        // past.
        if (c.said.size() == 1) plate->disabledUntil = servertime - 1;
        user_->dir = c.direction;  // facing the way: one packet is one step
        Sent(slot_);
        Dispatch(slot_, testclient::WalkPacket(c.direction, sequence++, 0));
        EXPECT_EQ(SysTexts(Sent(slot_)), c.said) << c.what;
    }
    // Ending on the plate's tile shows that the walk packets were accepted, so the silent rows
    // were silent because of the trigger and not because a step was refused.
    EXPECT_EQ(user_->pos.x, 11);
}

}  // namespace
