// Begging from townsfolk: who may be begged, the wait between gifts and
// the size of a gift.
#include <gtest/gtest.h>

#include "core/SrvParms.h"
#include "skills/rogue_fixture.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

constexpr const char* kGiven = "Ohh thou lookest so poor, Here is some gold I hope this will assist thee.";

// Bob stands two tiles from the beggar with 100 gold in his pack, so a plain reply to cursor 152
// succeeds. Gold is counted on both sides, which shows that a gift is moved and not created.
class BegTest : public RogueTest {
protected:
    void SetUp() override {
        RogueTest::SetUp();
        giver_ = Townsman("Bob", 1002, 1000, &giverPack_);
        Gold(giverPack_, 100);
    }
    int32_t GiverGold() const { return giver_->CountItems(kGold, -1, -1); }
    int32_t BeggarGold() const { return ch_->CountItems(kGold, -1, -1); }

public:
    using RogueTest::Other;
    // These members and Other are public because the row functions of BegCase reach them through a
    // BegTest reference, where protected access would not compile.
    cCharacter* giver_ = nullptr;
    cWorldItem* giverPack_ = nullptr;
};

// The other tests lean on these values: the wait of 300 seconds sets the time steps, and the range
// of 3 puts a giver three tiles away out of reach.
TEST_F(BegTest, TheSettingsHaveTheirDefaults) {
    EXPECT_EQ(beggingParms.BEGGING_RANGE, 3);
    EXPECT_EQ(beggingParms.BEGGING_TIME, 300);
    EXPECT_STREQ(beggingParms.BEGGING_TEXT0, "Could thou spare a few coins?");
}

TEST_F(BegTest, AGiftMovesTheNpcsGoldAndTheNpcGivesAgainOnlyAfterTheWait) {
    const std::vector<SentPacket> sent = Reply(152, giver_->serial);
    // Which plea is spoken may vary, so any of the three texts counts.
    const std::vector<std::string> pleas = {beggingParms.BEGGING_TEXT0, beggingParms.BEGGING_TEXT1,
                                            beggingParms.BEGGING_TEXT2};
    bool pleaded = false;
    for (const Heard& h : Speech(sent))
        if (h.speaker == static_cast<uint32_t>(ch_->serial))
            pleaded |= std::find(pleas.begin(), pleas.end(), h.text) != pleas.end();
    EXPECT_TRUE(pleaded);
    EXPECT_TRUE(Said(sent, giver_, kGiven));
    EXPECT_EQ(SysTexts(sent), Texts{"Some gold is placed in your pack."});
    const int32_t gift = BeggarGold();
    EXPECT_GE(gift, 1);
    EXPECT_LE(gift, 4) << "an NPC without BEGGING gives 1 to 4";
    EXPECT_EQ(GiverGold(), 100 - gift);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].skill, 6);
    EXPECT_EQ(calls_[0].high, 1000);

    // After 299 of the 300 seconds the giver still refuses. One second more makes exactly 300, and
    // that is already enough.
    servertime += 299 * 1000;
    const std::vector<SentPacket> again = Reply(152, giver_->serial);
    EXPECT_TRUE(Said(again, giver_, "Annoy someone else !"));
    EXPECT_FALSE(Said(again, giver_, kGiven));
    EXPECT_EQ(BeggarGold(), gift);

    servertime += 1000;
    EXPECT_TRUE(Said(Reply(152, giver_->serial), giver_, kGiven));
    EXPECT_GT(BeggarGold(), gift);
}

// The second plea follows without moving the time, so a gift now proves that the failed one
// started no wait.
TEST_F(BegTest, AfterAFailedPleaTheNpcCanBeAskedAtOnce) {
    checks_ = {false};
    EXPECT_EQ(ReplyTexts(152, giver_->serial), Texts{"They seem to ignore your begging plees."});
    EXPECT_EQ(GiverGold(), 100);
    EXPECT_EQ(ReplyTexts(152, giver_->serial), Texts{"Some gold is placed in your pack."});
}

TEST_F(BegTest, APoorNpcSaysSoAndGivesNothing) {
    // Takes the whole purse, so the beggar meets an NPC with no gold at all.
    giver_->DeleteAmount(100, kGold, -1, -1);
    const std::vector<SentPacket> sent = Reply(152, giver_->serial);
    EXPECT_TRUE(Said(sent, giver_, "Sorry, I'm poor myself"));
    EXPECT_TRUE(SysTexts(sent).empty());
    EXPECT_EQ(BeggarGold(), 0);
}

// Forty seeds try the random spread often enough to reach the cap of 25 without passing it. Even
// forty gifts of 25 come to 1000, so the 2100 gold in the pack cannot run out and cut a gift
// short.
TEST_F(BegTest, TheGiftIsCutAtTwentyFiveAndAtTheNpcsGold) {
    giver_->skill[6] = 2000;  // a spread of 40 coins before the cap
    Gold(giverPack_, 2000);
    int32_t largest = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ScopedSeed s(seed);
        // Each gift starts the wait, and without clearing it the next seed would meet a refusal.
        giver_->beggingTimer.Clear();
        const int32_t before = BeggarGold();
        Reply(152, giver_->serial);
        const int32_t gift = BeggarGold() - before;
        EXPECT_GE(gift, 1);
        EXPECT_LE(gift, 25);
        largest = std::max(largest, gift);
    }
    EXPECT_EQ(largest, 25);
    // Leaves exactly 2 coins, so that the gift is limited by the purse and not by the cap.
    giver_->DeleteAmount(GiverGold() - 2, kGold, -1, -1);
    giver_->beggingTimer.Clear();
    const int32_t before = BeggarGold();
    Reply(152, giver_->serial);
    EXPECT_EQ(BeggarGold() - before, 2);
    EXPECT_EQ(GiverGold(), 0);
}

// The function prepares the person to beg from and returns them; it runs after the giver has been
// reset. A null refusal means that no system text at all is expected.
struct BegCase {
    const char* what;
    std::function<cCharacter*(BegTest&)> who;
    const char* refusal;
};

TEST_F(BegTest, OnlyAHumanTownsmanCloseByIsBegged) {
    const std::vector<BegCase> cases = {
        {"a logged-out player's character", [](BegTest& t) {
             cCharacter* c = NewChar(1001, 1000);
             c->SetBody(0x0190);
             c->intelligence = 40;
             // A full purse, so that poverty cannot be the reason for getting nothing.
             Gold(PackOf(c), 500);
             (void)t;
             return c;
         },
         nullptr},  // not in the world: a missing target
        {"a player online", [](BegTest& t) {
             cCharacter* c = nullptr;
             t.Other(&c, "Pat", 1001, 1000);
             Gold(PackOf(c), 500);
             return c;
         },
         "Maybe you should just ask."},
        {"a player vendor", [](BegTest& t) {
             t.giver_->npcAiType = 17;
             return t.giver_;
         },
         "Maybe you should just ask."},
        {"3 tiles away", [](BegTest& t) {
             // Three tiles from the beggar at x 1000 is refused with a range of 3, so the distance
             // must be smaller than the setting.
             t.giver_->pos.x = 1003;
             return t.giver_;
         },
         "You are not close enough to beg."},
        {"on another plane", [](BegTest& t) {
             t.giver_->pos.plane = 1;
             return t.giver_;
         },
         "You are not close enough to beg."},
        {"an animal", [](BegTest& t) {
             t.giver_->SetBody(0x00C9);
             return t.giver_;
         },
         "That would be foolish."},
        {"a human of no intelligence", [](BegTest& t) {
             t.giver_->intelligence = 0;
             return t.giver_;
         },
         "That would be foolish."},
    };
    for (const BegCase& c : cases) {
        // Most rows spoil the shared giver in one respect, so he is made beggable again before
        // each row.
        giver_->npcAiType = 1;
        giver_->pos = cCoord(1002, 1000, 0, 0);
        giver_->SetBody(0x0190);
        giver_->intelligence = 40;
        cCharacter* who = c.who(*this);
        calls_.clear();
        const int32_t before = who->CountItems(kGold, -1, -1);
        EXPECT_EQ(ReplyTexts(152, who->serial), c.refusal != nullptr ? Texts{c.refusal} : Texts{}) << c.what;
        EXPECT_TRUE(calls_.empty()) << c.what;
        EXPECT_EQ(who->CountItems(kGold, -1, -1), before) << c.what;
        EXPECT_EQ(BeggarGold(), 0) << c.what;
        // Moves the extra characters far away, so they do not stand near the beggar in later rows.
        if (who != giver_) who->pos.x = 3000;
    }
}

}  // namespace
