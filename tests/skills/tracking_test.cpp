// Tracking as the client sees it: the kind menu and the lists of found
// creatures (0x7C), the choice after a skill check, the directions, and the
// quest arrow (0xBA), now and again when the pass redisplays it.
#include <string>
#include <vector>

#include "server/Timing.h"
#include "server/checks.h"
#include "skills/skilluse_fixture.h"
#include "support/support.h"
#include "world/npcinfo.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int32_t kTracking = 38;
constexpr uint16_t kWolf = 0x00E1;

// In each section the first line is the title, followed by pairs of an entry, with its icon in
// hex, and the command it runs. Section 4096 reaches the client as menu 0x2000. Sections 4097 and
// 4099 hold just a title, as their entries come from the scan. There is no section 4098, and only
// the test on the shipped menus chooses that kind.
const char* const kScript =
    "SECTION TRACKINGMENU 4096\n{\nWhat do you wish to track?\n20CF Animals\nCREATETRACKINGMENU 4097\n"
    "20D9 Creatures\nCREATETRACKINGMENU 4098\n2106 Players\nCREATETRACKINGMENU 4099\n}\n\n"
    "SECTION TRACKINGMENU 4097\n{\nSelect an animal to track\n}\n\n"
    "SECTION TRACKINGMENU 4099\n{\nSelect a player to track\n}\n\nEOF\n";

// Sent hands over what waits for the slot and leaves nothing behind. A bare Sent(slot_) in these
// tests therefore drops the output of a step, so that the next look sees just what follows.
class TrackingTest : public SkillUseTest {
protected:
    void SetUp() override {
        SkillUseTest::SetUp();
        InitCreatures();
        WriteScript(SLOT_TRACKING, "tracking.scp", kScript);
        ch_->skill[kTracking] = 1000;
    }
    // Takes everything waiting for the slot and keeps the 0x7C packets alone. System texts sent
    // along with them are lost, so a test that needs both calls Sent itself.
    std::vector<WireMenu> Menus() {
        std::vector<WireMenu> out;
        for (const SentPacket& p : OfId(Sent(slot_), 0x7C)) out.push_back(ReadMenu(p));
        return out;
    }
    // The texts of the one list the scan sent.
    std::vector<std::string> Listed(int32_t kind) {
        cSkills::CreateTrackingMenu(slot_, kind);
        std::vector<std::string> out;
        const auto menus = Menus();
        // No menu, or more than one, gives an empty result, which then fails the comparison with
        // the expected texts.
        if (menus.size() != 1) return out;
        for (const auto& e : menus[0].entries) out.push_back(e.second);
        return out;
    }
};

// The tracker stands at 1000,1000, and codes 1 to 8 run clockwise from north. Up to 4 tiles off on
// both axes counts as beside. From 5 tiles on the y axis the answer is north or south, and it
// turns diagonal once x is 6 off: (5,-5) is north, (6,-5) northeast. With y at 4 or less, an x of
// 5 gives east or west.
TEST_F(TrackingTest, DirectionsAtTheFiveTileEdges) {
    struct Case {
        int dx, dy;
        int32_t code;
        const char* text;
    } cases[] = {
        {-5, -5, 1, "Wolf to the North"},     {-6, -5, 8, "Wolf to the Northwest"}, {6, -5, 2, "Wolf to the Northeast"},
        {5, -5, 1, "Wolf to the North"},      {-5, -4, 7, "Wolf to the West"},      {-4, -4, 0, "Wolf right next to you"},
        {4, 4, 0, "Wolf right next to you"},  {5, 4, 3, "Wolf to the East"},        {-6, 5, 6, "Wolf to the Southwest"},
        {0, 5, 5, "Wolf to the South"},       {6, 5, 4, "Wolf to the Southeast"},   {-5, 5, 5, "Wolf to the South"},
    };
    cCharacter* wolf = Npc("Wolf", 1000, 1000, kWolf);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // One wolf is moved from row to row, so the list always has a single entry.
        wolf->MoveTo(1000 + c.dx, 1000 + c.dy, 0, true);
        EXPECT_EQ(cSkills::TrackDirectionCode(slot_, wolf), c.code);
        EXPECT_EQ(Listed(4097), Texts{c.text});
    }
}

TEST_F(TrackingTest, RangeAndCountOfTheList) {
    // 100.0 reaches 30 tiles.
    Npc("Near", 1030, 1000, kWolf);
    // One tile beyond the reach at this skill, where the wolf at exactly 30 is still listed.
    Npc("Far", 1031, 1000, kWolf);
    Npc("Other plane", 1001, 1000, kWolf, 1);
    EXPECT_EQ(Listed(4097), Texts{"Near to the East"});
    ch_->skill[kTracking] = 500;
    // 50.0 reaches 20 tiles; the wolf beside the tracker stands on another plane.
    cSkills::CreateTrackingMenu(slot_, 4097);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You see no signs of any animals."});
    ch_->skill[kTracking] = 1000;
    // Five rows of five wolves, from y 1002 to 1006, all in reach. With the one at 30 tiles that
    // makes 26 to choose from, yet the list stops at 20.
    for (int i = 0; i < 25; ++i) Npc("Pack", 1000 + i % 5, 1002 + i / 5, kWolf);
    cSkills::CreateTrackingMenu(slot_, 4097);
    const auto menus = Menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].id, 0x2001);
    EXPECT_EQ(menus[0].title, "Select an animal to track");
    EXPECT_EQ(menus[0].entries.size(), 20u);
    EXPECT_EQ(menus[0].entries[0].first, GetCreatureIcon(kWolf));
    EXPECT_EQ(ch_->trackingListed, 20);
}

// An empty scan answers with a text in place of a menu, and the text depends on the kind asked
// for.
TEST_F(TrackingTest, NothingInRangeSaysSoByKind) {
    struct Case {
        int32_t kind;
        const char* text;
    } cases[] = {{4097, "You see no signs of any animals."}, {4099, "You see no signs of anyone."}};
    Npc("Far", 1031, 1000, kWolf);
    for (const Case& c : cases) {
        cSkills::CreateTrackingMenu(slot_, c.kind);
        const auto sent = Sent(slot_);
        EXPECT_EQ(SysTexts(sent), Texts{c.text});
        EXPECT_TRUE(OfId(sent, 0x7C).empty());
    }
}

TEST_F(TrackingTest, PlayersListNeitherTheTrackerNorStaff) {
    cCharacter* other = nullptr;
    Other(&other, "Rover", 1003, 1000);
    cCharacter* gm = nullptr;
    Other(&gm, "Staff", 1002, 1000);
    gm->priv = 0x01;
    cCharacter* counselor = nullptr;
    Other(&counselor, "Helper", 1001, 1001);
    counselor->priv = 0x80;
    Npc("Townsman", 1001, 1000, 0x190);  // an NPC is no player
    // Offline characters are no candidates either.
    NewChar(1002, 1002)->account = 99;
    // The tracker now has the same body as the townsman and is still left out of its own list.
    ch_->SetBody(0x190);
    EXPECT_EQ(Listed(4099), Texts{"Rover right next to you"});
    EXPECT_EQ(ch_->trackingCandidates[0], other->serial);
    // The entry after the last candidate holds -1, so the end of the list can be told from the
    // array as well as from the count.
    EXPECT_EQ(ch_->trackingCandidates[1], -1);
}

// Follows the whole path: the skill sends the menu of kinds, a reply to that starts a scan, and a
// reply to the scan's list runs the skill check and starts the tracking. The wolf is 12 tiles east
// and 6 north, hence northeast.
TEST_F(TrackingTest, MenuChoiceChecksTracksAndPointsTheArrow) {
    cCharacter* wolf = Npc("Wolf", 1012, 994, kWolf);
    cSkills::SkillUse(slot_, kTracking);
    auto menus = Menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].id, 0x2000);
    EXPECT_EQ(menus[0].title, "What do you wish to track?");
    ASSERT_EQ(menus[0].entries.size(), 3u);
    EXPECT_EQ(menus[0].entries[2], (std::pair<uint16_t, std::string>{0x2106, "Players"}));

    // Choices in a reply count from 1, while the list positions given to TrackingMenu and
    // TrackSelect count from 0.
    Dispatch(slot_, MenuReply(0x2000, 1));
    menus = Menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].id, 0x2001);

    // A failed check tracks nothing.
    checks_ = {false};
    calls_.clear();
    Dispatch(slot_, MenuReply(0x2001, 1));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You fail your attempt at tracking."});
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].skill, kTracking);
    EXPECT_EQ(ch_->trackedSerial, -1);

    cSkills::CreateTrackingMenu(slot_, 4097);
    Sent(slot_);
    Dispatch(slot_, MenuReply(0x2001, 1));
    const auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), (Texts{"You are now tracking Wolf.", "Wolf is to the Northeast"}));
    const auto arrows = OfId(sent, 0xBA);
    ASSERT_EQ(arrows.size(), 1u);
    // One byte of id, one of state and two each for x and y make six.
    ASSERT_EQ(arrows[0].Size(), 6u);
    EXPECT_EQ(arrows[0].U8(1), 1);
    // The arrow points one tile west of the wolf: its x of 1012 is sent as 1011, while y goes out
    // unchanged.
    EXPECT_EQ(arrows[0].U16(2), 1011);
    EXPECT_EQ(arrows[0].U16(4), 994);
    EXPECT_EQ(ch_->trackedSerial, wolf->serial);
    // The tracking outlasts its first redisplay by one second, so it is still running when the 30
    // seconds are up.
    EXPECT_EQ(DelayLeft(ch_->trackingTimer), 31000u);
    EXPECT_EQ(DelayLeft(ch_->trackingRefresh), 30000u);
}

TEST_F(TrackingTest, ChoicesBeyondTheLastScanAreRefused) {
    cCharacter* first = Npc("First", 1003, 1000, kWolf);
    Npc("Second", 1004, 1000, kWolf);
    cSkills::CreateTrackingMenu(slot_, 4097);
    Sent(slot_);
    ASSERT_EQ(ch_->trackingListed, 2);
    // Past the count (a script's TRACKINGMENU 5 or a stale reply).
    cSkills::TrackingMenu(slot_, 2);
    // Position 19 would fit a full list of 20 but lies beyond the 2 found here, so the count of
    // the last scan is the limit and not the size of the array.
    cSkills::TrackingMenu(slot_, 19);
    EXPECT_EQ(ch_->trackedSerial, -1);
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());

    // The rescan finds nobody: the earlier list is gone with it.
    first->MoveTo(1100, 1000, 0, true);
    // This relies on the scan having listed First before Second. The other way round, First would
    // be moved twice and Second would stay in reach.
    cCharacter* second = FindCharBySerial(ch_->trackingCandidates[1]);
    second->MoveTo(1100, 1001, 0, true);
    cSkills::CreateTrackingMenu(slot_, 4097);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You see no signs of any animals."});
    EXPECT_EQ(ch_->trackingListed, 0);
    EXPECT_EQ(ch_->trackingCandidates[0], -1);
    // A late reply to the first list: choice 1 means position 0, which the empty rescan has set to
    // -1.
    Dispatch(slot_, MenuReply(0x2001, 1));
    EXPECT_EQ(ch_->trackedSerial, -1);
    EXPECT_TRUE(OfId(Sent(slot_), 0xBA).empty());
}

TEST_F(TrackingTest, ThePassRedisplaysTheDirectionEveryThirtySeconds) {
    Npc("Wolf", 990, 1000, kWolf);
    cSkills::CreateTrackingMenu(slot_, 4097);
    cSkills::TrackSelect(slot_, 0);
    Sent(slot_);
    cCheckTimers timers;
    // At 29 seconds the pass sends nothing. One second more reaches the limit exactly, and that is
    // enough for the redisplay.
    servertime += 29000;
    CheckPlayer(ch_, timers, servertime);
    EXPECT_TRUE(OfId(Sent(slot_), 0xBA).empty());
    servertime += 1000;
    CheckPlayer(ch_, timers, servertime);
    const auto sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"Wolf is to the West"});
    ASSERT_EQ(OfId(sent, 0xBA).size(), 1u);
    EXPECT_EQ(OfId(sent, 0xBA)[0].U16(2), 989);
    // Each redisplay starts a full 30 seconds anew.
    EXPECT_EQ(DelayLeft(ch_->trackingRefresh), 30000u);
}

}  // namespace

namespace {

TEST_F(TrackingTest, ShippedMenusOfferTheThreeKinds) {
    // Replaces the short script from SetUp, so the menus below are those of the data file.
    WriteScript(SLOT_TRACKING, "tracking.scp", ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/tracking.scp"));
    Npc("Wolf", 1001, 1000, kWolf);
    cSkills::TrackingMenu(slot_, 4096);
    auto menus = Menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].entries.size(), 3u);
    for (int32_t choice = 1; choice <= 3; ++choice) {
        SCOPED_TRACE(choice);
        cSkills::TrackingMenu(slot_, 4096);
        Sent(slot_);
        Dispatch(slot_, MenuReply(0x2000, static_cast<uint16_t>(choice)));
        const auto sent = Sent(slot_);
        // Each kind answers with its list or its own "no signs" text.
        EXPECT_EQ(OfId(sent, 0x7C).size() + SysTexts(sent).size(), 1u);
        // The wolf in reach makes a list certain for animals. The other two kinds may answer
        // either way.
        if (choice == 1) {
            ASSERT_EQ(OfId(sent, 0x7C).size(), 1u);
            EXPECT_EQ(ReadMenu(OfId(sent, 0x7C)[0]).id, 0x2001);
        }
    }
}

}  // namespace
