// Light level, the game time in words, region music, the shutdown countdown
// and speech to all who see a character, read back from what the server sent.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/console.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "net/packets_fixture.h"
#include "server/lighttime.h"
#include "server/passstate.h"

namespace {

// The tests place players through the packet fixture, set the globals that a server function reads
// (timeLightParms, region, shutdownTime, servertime), call the function directly and compare what
// reached the players' slots. Reading a slot with Sent also empties it, so a check sees just what
// came since the last read. The globals outlive a test, which is why TearDown puts back the
// regions script and the shutdown time.
class LightTimeTest : public PacketsTest {
protected:
    // The slot is nulled after the delete because Regions deletes whatever the slot holds; a stale
    // pointer would be freed a second time by the next test that loads a script.
    void TearDown() override {
        delete scriptSlots[SLOT_REGIONS];
        scriptSlots[SLOT_REGIONS] = nullptr;
        shutdownTime = 0;
        PacketsTest::TearDown();
    }
    // Hour 12 closes a half-day instead of opening it: 12:05 with ampm 0 is noon, and 12:40 with
    // ampm 1 is half past midnight.
    static void Clock(int hour, int minute, int ampm) {
        timeLightParms.HOUR = hour;
        timeLightParms.MINUTE = minute;
        timeLightParms.AMPM = ampm;
    }
    // The texts of the speech packets sent to a slot.
    std::vector<std::string> Texts(int32_t slot) {
        std::vector<std::string> out;
        for (const SentPacket& p : Only(Sent(slot), 0x1C)) out.push_back(p.Text(44));
        return out;
    }
    // Replaces the loaded regions script with one parsed from the text. A failed write leaves the
    // old script in place and returns from this helper only, not from the calling test.
    static void Regions(const std::string& text) {
        ASSERT_TRUE(WriteFileText("regions.scp", text));
        delete scriptSlots[SLOT_REGIONS];
        ConsoleCapture quiet;
        scriptSlots[SLOT_REGIONS] = new cScript("regions.scp", 0);
    }
};

// The minutes pick the phrase: 14 still gives the bare hour, 15 to 30 a quarter past, 40 and 45
// half past, and 50 onwards a quarter till the next hour. The part of the day follows the hour
// that is spoken, so 12:50 with ampm 0 is already in the afternoon.
TEST_F(LightTimeTest, TimeInWords) {
    struct Case {
        int hour, minute, ampm;
        const char* text;
    } cases[] = {
        {3, 20, 1, "It is a quarter past three o'clock in the afternoon."},
        {11, 50, 0, "It is a quarter till noon."},
        {12, 5, 0, "It is noon."},
        {12, 40, 1, "It is half past midnight."},
        {4, 0, 0, "It is four o'clock at night."},
        {5, 0, 0, "It is five o'clock in the morning."},
        {8, 59, 1, "It is a quarter till nine o'clock at night."},
        {2, 15, 0, "It is a quarter past two o'clock at night."},
        {2, 30, 0, "It is a quarter past two o'clock at night."},
        {2, 45, 0, "It is half past two o'clock at night."},
        {6, 14, 1, "It is six o'clock in the evening."},
        {11, 50, 1, "It is a quarter till midnight."},
        // The hour after 12 is 1 of the other half-day.
        {12, 50, 0, "It is a quarter till one o'clock in the afternoon."},
        {12, 50, 1, "It is a quarter till one o'clock at night."},
    };
    const int32_t slot = Player(100, 100);
    for (const Case& c : cases) {
        Clock(c.hour, c.minute, c.ampm);
        TellTime(slot);
        EXPECT_EQ(Texts(slot), std::vector<std::string>{c.text}) << c.hour << ":" << c.minute << " " << c.ampm;
    }
}

TEST_F(LightTimeTest, LightLevelIsResentOnlyWhenItChanges) {
    cCharacter* a = nullptr;
    cCharacter* b = nullptr;
    const int32_t sa = Player(100, 100, 2, &a);
    const int32_t sb = Player(3000, 3000, 2, &b);
    timeLightParms.WORLDCURLEVEL = 0;
    timeLightParms.WORLDFIXEDLEVEL = 10;  // what the clients are then sent
    a->lightSent = b->lightSent = 97;  // whatever is computed now differs
    SetLightLevel(10, -1);
    EXPECT_EQ(timeLightParms.WORLDCURLEVEL, 10);
    EXPECT_EQ(Only(Sent(sa), 0x4F).size(), 1u);
    EXPECT_EQ(Only(Sent(sb), 0x4F).size(), 1u);
    a->lightSent = b->lightSent = 97;
    // The level equals the current one, so nothing goes out although lightSent was set to 97
    // again: the unchanged level alone stops the sending.
    SetLightLevel(10, -1);
    EXPECT_TRUE(Sent(sa).empty());
    EXPECT_TRUE(Sent(sb).empty());

    // A region's level goes to everybody playing, wherever they stand.
    region[5].currentLightLevel = 0;
    // The second argument is a region index, where -1 above meant the whole world. The region's
    // own level changes and the world's stays at 10.
    SetLightLevel(7, 5);
    EXPECT_EQ(region[5].currentLightLevel, 7);
    EXPECT_EQ(timeLightParms.WORLDCURLEVEL, 10);
    EXPECT_EQ(Only(Sent(sa), 0x4F).size(), 1u);
    EXPECT_EQ(Only(Sent(sb), 0x4F).size(), 1u);
}

TEST_F(LightTimeTest, ShutdownCountdown) {
    // Both units round down: 90000 ms is 1 minute, and 59999 ms, being under a minute, is 59
    // seconds. A time already past is told as 0 seconds.
    struct Case {
        int64_t ahead;
        const char* text;
    } cases[] = {
        {90000, "Server going down in 1 minutes."},
        {59999, "Server going down in 59 secs."},
        {-4000, "Server going down in 0 secs."},
    };
    const int32_t slot = Player(100, 100);
    for (const Case& c : cases) {
        shutdownTime = static_cast<uint32_t>(servertime + c.ahead);
        ConsoleCapture con;
        AnnounceShutdown();
        EXPECT_EQ(Texts(slot), std::vector<std::string>{c.text});
        EXPECT_NE(con.Text().find(c.text), std::string::npos);
        if (c.ahead < 0) {
            EXPECT_EQ(shutdownTime, servertime);  // a past time moves up to now
        }
    }
    shutdownTime = 0;  // none pending: nothing is armed or said
    AnnounceShutdown();
    EXPECT_EQ(shutdownTime, 0u);
    EXPECT_TRUE(Sent(slot).empty());
}

TEST_F(LightTimeTest, MusicFollowsRegionAndWarMode) {
    std::string many = "SECTION MIDILIST 4\n{\n";
    for (int i = 1; i <= 51; ++i) many += "MIDI " + std::to_string(i) + "\n";
    many += "}\n";
    // The MIDI 99 line stands before the first section and MIDIX is a different key, so neither 99
    // nor 7 may ever be heard.
    Regions("MIDI 99\nSECTION MIDILIST 3\n{\nMIDI 300\nMIDI 301\nMIDIX 7\n}\n"
            "SECTION MIDILIST COMBAT\n{\nMIDI 40\n}\n"
            "SECTION MIDILIST 6\n{\nNAME x\n}\n" + many);
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    me->region = 9;
    // Each play picks one tune of the list at random, so 60 plays are gathered into a set to see
    // the whole of a short list.
    auto Heard = [&]() {
        std::set<int> out;
        for (int i = 0; i < 60; ++i) {
            PlayRegionMusic(slot);
            for (const SentPacket& p : Only(Sent(slot), 0x6D)) out.insert(p.U16(1));
        }
        return out;
    };
    ScopedSeed seed(11);
    region[9].musicList = 3;
    EXPECT_EQ(Heard(), (std::set<int>{300 & 0xFF, 301 & 0xFF}));  // the low byte only
    me->war = 1;
    EXPECT_EQ(Heard(), std::set<int>{40});
    region[9].musicList = 0;
    EXPECT_EQ(Heard(), std::set<int>{40});  // war mode whatever the list
    me->war = 0;
    EXPECT_TRUE(Heard().empty());  // list 0: silence, not the lines at the top
    region[9].musicList = 8;       // no such section
    EXPECT_TRUE(Heard().empty());
    region[9].musicList = 6;       // a section without music
    EXPECT_TRUE(Heard().empty());
    region[9].musicList = 4;
    std::set<int> fifty;
    for (int i = 1; i <= 50; ++i) fifty.insert(i);
    std::set<int> heard;
    // 20 rounds of 60 plays make 1200 picks, plenty to reach nearly all of 50 tunes; the bound of
    // 40 leaves room for chance.
    for (int i = 0; i < 20; ++i) {
        std::set<int> h = Heard();
        heard.insert(h.begin(), h.end());
    }
    EXPECT_EQ(heard.count(51), 0u);  // only the first 50 lines count
    EXPECT_GT(heard.size(), 40u);
}

TEST_F(LightTimeTest, TalkAndEmoteReachEveryoneWhoSees) {
    cCharacter* me = nullptr;
    const int32_t mine = Player(100, 100, 2, &me);
    const int32_t near = Player(105, 100);
    const int32_t far = Player(400, 100);
    NpcTalkAll(me, "Vas Flam");
    EXPECT_EQ(Texts(mine), std::vector<std::string>{"Vas Flam"});
    EXPECT_EQ(Texts(near), std::vector<std::string>{"Vas Flam"});
    EXPECT_TRUE(Texts(far).empty());

    NpcEmoteAll(me, "*sighs*", 1);
    // The packets are kept because reading the slot empties it, and three fields of the same
    // packet are checked.
    const std::vector<SentPacket> first = Only(Sent(near), 0x1C);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].U8(9), kSpeechEmote);
    EXPECT_EQ(first[0].U16(10), 0x0026);
    EXPECT_EQ(first[0].Text(44), "*sighs*");
    EXPECT_EQ(Texts(mine), std::vector<std::string>{"*sighs*"});
    servertime += 9999;
    NpcEmoteAll(me, "*sighs again*", 1);  // within ten seconds: nobody
    EXPECT_TRUE(Texts(mine).empty());
    EXPECT_TRUE(Texts(near).empty());
    NpcEmoteAll(me, "*untimed*", 0);
    EXPECT_EQ(Texts(near), std::vector<std::string>{"*untimed*"});
    // Now 10001 ms after the first timed emote. The untimed one came just 2 ms ago, so this passes
    // only if an untimed emote does not restart the wait.
    servertime += 2;
    NpcEmoteAll(me, "*later*", 1);
    EXPECT_EQ(Texts(near), std::vector<std::string>{"*later*"});
}

}  // namespace
