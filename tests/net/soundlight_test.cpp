// Sounds, music, season and light, read back as the client reads them.
#include <gtest/gtest.h>

#include <set>

#include "core/random.h"
#include "net/packets_fixture.h"
#include "world/npcinfo.h"

namespace {

// Every test starts from the same light settings, since these are globals that the tests overwrite
// as they go.
class SoundLightTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        timeLightParms.WORLDBRIGHTLEVEL = 0;
        timeLightParms.WORLDDARKLEVEL = 30;
        // 255 means that no fixed level is set, so the level follows the clock.
        timeLightParms.WORLDFIXEDLEVEL = 255;
        timeLightParms.DUNGEONLIGHTLEVEL = 21;
        timeLightParms.MOON1 = 5;
        timeLightParms.MOON2 = 5;  // no moon term
    }

    // An ampm of 0 is the morning half and 1 the afternoon half. Hour 12 closes its half instead
    // of opening it, so 12:00 with 0 is noon, and half past noon is written 0:30 with 1.
    static void Clock(int hour, int minute, int ampm) {
        timeLightParms.HOUR = hour;
        timeLightParms.MINUTE = minute;
        timeLightParms.AMPM = ampm;
    }

    // Checks one sound packet completely: the sound number at offset 2 and the position at 6 and
    // 8, with the words at 4 and 10 always zero.
    static void ExpectSound(const SentPacket& p, uint16_t sound, uint16_t x, uint16_t y) {
        EXPECT_EQ(p.id, 0x54);
        ExpectClientLength(p);
        EXPECT_EQ(p.U8(1), 1);
        EXPECT_EQ(p.U16(2), sound);
        EXPECT_EQ(p.U16(4), 0);
        EXPECT_EQ(p.U16(6), x);
        EXPECT_EQ(p.U16(8), y);
        EXPECT_EQ(p.U16(10), 0);
    }
};

// Between four and ten the level moves over 360 minutes, from dark to bright in the morning and
// back in the evening, in whole numbers. At 9:59 in the morning 30 * 359 / 360 is 29, which leaves
// 1. The sum of the moons adds 2 at 3, adds 1 at 4 and at 9, and adds nothing at 10.
TEST_F(SoundLightTest, LightByTimeOfDay) {
    struct Case {
        int hour, minute, ampm, moon1, moon2, bright, dark, level;
    } cases[] = {
        {7, 0, 0, 5, 5, 0, 30, 15},    // 30 - 30 * 180 / 360
        {7, 0, 0, 1, 2, 0, 30, 17},    // both moons low: + 2
        {7, 0, 0, 2, 2, 0, 30, 16},    // 4 counts as middle: + 1
        {7, 0, 0, 4, 5, 0, 30, 16},    // 9: still + 1
        {3, 59, 0, 5, 5, 0, 30, 30},   // the night's last minute
        {4, 0, 0, 5, 5, 0, 30, 30},    // the morning ramp begins dark
        {9, 59, 0, 5, 5, 0, 30, 1},    // 30 - 30 * 359 / 360
        {10, 0, 0, 5, 5, 0, 30, 0},    // bright from ten
        {12, 0, 0, 5, 5, 0, 30, 0},    // noon ends the morning, bright
        {12, 0, 1, 5, 5, 0, 30, 30},   // midnight ends the afternoon, dark
        {0, 30, 1, 5, 5, 0, 30, 0},    // just after noon: bright
        {4, 0, 1, 5, 5, 0, 30, 0},     // the evening ramp begins bright
        {7, 0, 1, 5, 5, 0, 30, 15},
        {9, 59, 1, 5, 5, 0, 30, 29},
        {10, 0, 1, 5, 5, 0, 30, 30},
        {7, 0, 0, 5, 5, 5, 25, 15},    // 25 - 20 * 180 / 360
        {7, 0, 0, 5, 5, 20, 4, 12},    // a dark level below the bright one runs the other way
    };
    for (const Case& c : cases) {
        Clock(c.hour, c.minute, c.ampm);
        timeLightParms.MOON1 = static_cast<uint8_t>(c.moon1);
        timeLightParms.MOON2 = static_cast<uint8_t>(c.moon2);
        timeLightParms.WORLDBRIGHTLEVEL = static_cast<uint8_t>(c.bright);
        timeLightParms.WORLDDARKLEVEL = static_cast<uint8_t>(c.dark);
        EXPECT_EQ(LightLevelByTime(kWorldLight), c.level)
            << c.hour << ":" << c.minute << " ampm " << c.ampm << " moons " << c.moon1 << "+" << c.moon2;
        // A region uses its own bright and dark values.
        region[7].brightLightLevel = c.bright;
        region[7].darkLightLevel = c.dark;
        // The world's values are now different from the region's, so a region lookup that used
        // them by mistake would give another level. The clock and the moons stay as they are and
        // apply to the region too.
        timeLightParms.WORLDBRIGHTLEVEL = 3;
        timeLightParms.WORLDDARKLEVEL = 9;
        EXPECT_EQ(LightLevelByTime(7), c.level) << "region, " << c.hour << ":" << c.minute;
    }
    // Numbers outside 0..255 mean the world.
    Clock(11, 0, 0);
    // Eleven in the morning lies on the bright plateau, so the result is exactly the bright level.
    timeLightParms.WORLDBRIGHTLEVEL = 4;
    EXPECT_EQ(LightLevelByTime(256), 4);
    EXPECT_EQ(LightLevelByTime(-1), 4);
}

// The character's own fixed light wins when it is not 255. Next a dungeon region uses a dungeon
// level, then a fixed level other than 255 applies, and last the clock. A dark value of -2 takes
// these from the world instead of the region. In the region ramp row, 20 - 10 * 180 / 360 gives
// 15.
TEST_F(SoundLightTest, LightSentByCharacterRegionAndDungeon) {
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    Clock(7, 0, 0);  // world level 15
    struct Case {
        const char* what;
        uint8_t fixedLight;
        int32_t bright, dark, fixed, dungeonLevel;
        uint8_t dungeon;
        uint8_t worldFixed;
        int level;
        int worldCur;   // -1: not written
        int regionCur;  // -1: not written
    } cases[] = {
        {"world values", 255, -2, -2, 40, 2, 0, 255, 15, 15, -1},
        {"a dark value of -2 also means the world", 255, 3, -2, 40, 2, 0, 255, 15, 15, -1},
        {"world fixed level", 255, -2, -2, 40, 2, 0, 9, 9, 9, -1},
        {"world dungeon level", 255, -2, -2, 40, 2, 1, 255, 21, -1, -1},
        {"region ramp", 255, 10, 20, 255, 2, 0, 255, 15, -1, 15},
        {"region fixed level", 255, 10, 20, 6, 2, 0, 9, 6, -1, 6},
        {"region dungeon level", 255, 10, 20, 6, 2, 1, 9, 2, -1, -1},
        {"the character's own fixed light", 4, 10, 20, 6, 2, 1, 9, 4, -1, -1},
    };
    uint8_t previous = me->lightSent;
    EXPECT_EQ(previous, 97) << "a new character has been sent no light";
    for (const Case& c : cases) {
        me->region = 7;
        me->fixedLight = c.fixedLight;
        region[7].brightLightLevel = c.bright;
        region[7].darkLightLevel = c.dark;
        region[7].fixedLightLevel = c.fixed;
        region[7].dungeonLightLevel = c.dungeonLevel;
        region[7].dungeon = c.dungeon;
        // -7 here and 77 for the world are marks that no row produces, so a level written where
        // none is expected shows up. The dungeon rows and the character's own light must leave
        // both marks alone.
        region[7].currentLightLevel = -7;
        timeLightParms.WORLDFIXEDLEVEL = c.worldFixed;
        timeLightParms.WORLDCURLEVEL = 77;
        SendLightLevel(slot);
        std::vector<SentPacket> sent = Sent(slot);
        if (c.level == previous) {
            EXPECT_TRUE(sent.empty()) << c.what;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.what;
            EXPECT_EQ(sent[0].id, 0x4F);
            ExpectClientLength(sent[0]);
            EXPECT_EQ(sent[0].U8(1), c.level) << c.what;
        }
        EXPECT_EQ(me->lightSent, c.level) << c.what;
        EXPECT_EQ(timeLightParms.WORLDCURLEVEL, c.worldCur == -1 ? 77 : c.worldCur) << c.what;
        EXPECT_EQ(region[7].currentLightLevel, c.regionCur == -1 ? -7 : c.regionCur) << c.what;
        previous = static_cast<uint8_t>(c.level);
        // Without this reset a row with the same level as the one before, such as the second with
        // 15 again, would send no packet.
        me->lightSent = 97;
        previous = 97;
    }
}

// lightSent remembers the last level that went to the client, and SendLightLevel stays silent
// while the new level equals it.
TEST_F(SoundLightTest, SameLevelTwiceSendsOnePacket) {
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    me->fixedLight = 12;
    SendLightLevel(slot);
    SendLightLevel(slot);
    EXPECT_EQ(Only(Sent(slot), 0x4F).size(), 1u);
    me->fixedLight = 13;
    SendLightLevel(slot);
    EXPECT_EQ(Only(Sent(slot), 0x4F).size(), 1u);
    // Nobody playing in the slot, or no slot: nothing.
    perm[static_cast<uint32_t>(slot)] = 0;
    // 14 differs from the 13 sent last, so the silence that follows comes from the empty slot and
    // not from an unchanged level.
    me->fixedLight = 14;
    SendLightLevel(slot);
    SendLightLevel(-1);
    SendLightLevel(129);
    EXPECT_TRUE(Sent(slot).empty());
    // The level must not be recorded when nothing was sent, or the client would later miss that
    // level.
    EXPECT_EQ(me->lightSent, 13);
}

TEST_F(SoundLightTest, SoundsReachTheirRecipients) {
    cCharacter* me = nullptr;
    const int32_t own = Player(100, 100, 2, &me);
    const int32_t near = Player(110, 105);
    const int32_t far = Player(150, 100);
    const std::vector<int32_t> all = {own, near, far};

    // The near player is within range and the far one is 50 tiles away. Both hear about the
    // position of the source, not their own.
    SoundEffect(me, 0x01EE);
    auto sent = SentAll(all);
    ASSERT_EQ(sent[0].size(), 1u);
    ExpectSound(sent[0][0], 0x01EE, 100, 100);
    ASSERT_EQ(sent[1].size(), 1u);
    EXPECT_TRUE(sent[2].empty());

    PlaySoundEffect(me, 0x0002);
    sent = SentAll(all);
    EXPECT_EQ(sent[0].size() + sent[1].size() + sent[2].size(), 2u);

    // The sound number arrives as two bytes, high byte first, so 0x02 and 0x14 make 0x0214. The
    // source is the character playing in that slot, and others in range hear it too.
    SoundEffectAtSocketChar(near, 0x02, 0x14);
    sent = SentAll(all);
    ASSERT_EQ(sent[1].size(), 1u);
    ExpectSound(sent[1][0], 0x0214, 110, 105);
    EXPECT_EQ(sent[0].size(), 1u);
    EXPECT_TRUE(sent[2].empty());

    // This variant goes to the one slot and to nobody else, placed at that player's own position.
    SoundEffectToSocket(far, 0x01, 0x02);
    sent = SentAll(all);
    EXPECT_TRUE(sent[0].empty());
    ASSERT_EQ(sent[2].size(), 1u);
    ExpectSound(sent[2][0], 0x0102, 150, 100);

    cWorldItem* bell = Ground(125, 100, 0x1C12);
    ItemSoundEffect(bell, 0x0100);
    sent = SentAll(all);
    EXPECT_TRUE(sent[0].empty()) << "25 tiles away";
    ASSERT_EQ(sent[1].size(), 1u);
    ExpectSound(sent[1][0], 0x0100, 125, 100);
    EXPECT_TRUE(sent[2].empty()) << "25 tiles away";
    bell->pos.plane = 1;
    ItemSoundEffect(bell, 0x0100);
    EXPECT_TRUE(Sent(near).empty()) << "on another plane";
    bell->pos.plane = 0;

    // Sending to a chosen slot skips the range check: this player is 25 tiles from the bell and
    // heard nothing when it rang for everyone in range.
    SoundEffectAtItemToSocket(bell, own, 0x00, 0x55);
    sent = SentAll(all);
    ASSERT_EQ(sent[0].size(), 1u);
    ExpectSound(sent[0][0], 0x0055, 125, 100);
    EXPECT_TRUE(sent[1].empty());

    SoundEffect(nullptr, 1);
    ItemSoundEffect(nullptr, 1);
    SoundEffectAtItemToSocket(nullptr, own, 0, 1);
    EXPECT_TRUE(Sent(own).empty());
}

// Both packets wait in the slot and are read in the order they were sent, music first.
TEST_F(SoundLightTest, MusicAndSeason) {
    const int32_t slot = Player(100, 100);
    PlayMusic(slot, 0x00, 0x2A);
    timeLightParms.SEASON = 3;
    SendSeason(slot);
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 0x6D);
    ExpectClientLength(sent[0]);
    EXPECT_EQ(sent[0].U16(1), 0x002A);
    EXPECT_EQ(sent[1].id, 0xBC);
    ExpectClientLength(sent[1]);
    EXPECT_EQ(sent[1].U8(1), 3);
    EXPECT_EQ(sent[1].U8(2), 1);
}

TEST_F(SoundLightTest, DeathSoundsByBody) {
    InitCreatures();
    cCharacter* me = nullptr;
    const int32_t own = Player(100, 100, 2, &me);
    struct Case {
        uint16_t trueBody;
        int lo, hi;
    } cases[] = {{0x190, 0x15A, 0x15D}, {0x191, 0x150, 0x153}};
    // The cry follows trueBody, which is the one thing changed between the rows. The fixed seed
    // makes the 200 draws repeatable, so finding all four numbers does not depend on luck from run
    // to run.
    for (const Case& c : cases) {
        ScopedSeed seed(1234);
        me->trueBody = c.trueBody;
        std::set<int> heard;
        for (int i = 0; i < 200; ++i) {
            PlayDeathSound(me);
            std::vector<SentPacket> sent = Sent(own);
            ASSERT_EQ(sent.size(), 1u);
            const int sound = sent[0].U16(2);
            EXPECT_GE(sound, c.lo);
            EXPECT_LE(sound, c.hi);
            heard.insert(sound);
        }
        EXPECT_EQ(heard.size(), 4u) << "every one of the four cries is drawn";
    }
    // The same seed gives the same cry.
    me->trueBody = 0x190;
    int first = -1;
    for (int round = 0; round < 2; ++round) {
        // The seed is set again inside the loop, so each round starts the random sequence from the
        // same point.
        ScopedSeed seed(99);
        PlayDeathSound(me);
        const int sound = Sent(own)[0].U16(2);
        if (round == 0) first = sound;
        EXPECT_EQ(sound, first);
    }
    // A creature makes its own death sound.
    cCharacter* beast = Npc(101, 100);
    beast->SetBody(0x00D9);  // a dog
    beast->trueBody = 0x00D9;
    // The expected number comes from the creature data itself. A negative value means there is no
    // such sound, and then PlayDeathSound must send nothing.
    const int32_t expected = CreatureSoundFor(0x00D9, 4);
    PlayDeathSound(beast);
    std::vector<SentPacket> sent = Sent(own);
    if (expected < 0) {
        EXPECT_TRUE(sent.empty());
    } else {
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].U16(2), expected);
    }
}

}  // namespace
