// The creature table: its rows and columns, the index check, and which sound
// each creature event plays.
#include <gtest/gtest.h>

#include <vector>

#include "world/npcinfo.h"
#include "world/world_fixture.h"

namespace {

// Checks the creature table, indexed by body number, and the sound chosen for each creature event.
// SetUp fills the table, empties played and hooks worldHooks.soundEffect, so a sound that would be
// played is recorded with its character instead. Some tests compare table columns and their
// accessor functions with known values. The last one calls PlayMonsterSound and looks at what the
// hook recorded.
struct Played {
    const cCharacter* at;
    uint16_t sound;
};
// Lives outside the fixture because the hook is a lambda without captures. It therefore outlasts a
// test and must be cleared before use.
std::vector<Played> played;

class CreatureTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        InitCreatures();
        played.clear();
        worldHooks.soundEffect = [](const cCharacter* c, uint16_t s) { played.push_back({c, s}); };
    }
};

// Compares the raw columns and the accessors for the same rows, so a fault in either one shows.
// Body 32 is an empty row and 2047 is the last index.
TEST_F(CreatureTest, TellingRows) {
    const struct {
        int16_t body;
        int32_t sound;
        uint8_t soundKind, flags;
        uint16_t icon;
        uint8_t kind;
        // The order is feathers, ribs, hides, hides2, wool, bird, matching got below: body 5
        // yields 36 feathers and 1 bird.
        int8_t yields[6];
    } rows[] = {
        {1, 427, 0, 0, 8415, 0, {0, 2, 0, 0, 0, 0}},   {5, 143, 0, 3, 8434, 2, {36, 0, 0, 0, 0, 1}},
        {6, 125, 1, 1, 8430, 2, {25, 0, 0, 0, 0, 1}},  {8, 442, 3, 0, 8402, 0, {0, 0, 0, 0, 0, 0}},
        {12, 362, 0, 1, 8406, 0, {0, 19, 20, 0, 0, 0}}, {23, 229, 0, 0, 8476, 2, {0, 1, 0, 7, 0, 0}},
        {151, 138, 0, 0, 8433, 1, {0, 1, 0, 7, 0, 0}}, {205, 201, 2, 0, 8485, 2, {0, 1, 0, 1, 0, 0}},
        {207, 214, 0, 0, 8427, 2, {0, 3, 0, 0, 1, 0}}, {574, 512, 4, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
        {32, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},       {2047, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        const cCreatureInfo& c = creatures[static_cast<uint32_t>(r.body)];
        EXPECT_EQ(c.baseSound, r.sound);
        EXPECT_EQ(c.soundKind, r.soundKind);
        EXPECT_EQ(c.flags, r.flags);
        EXPECT_EQ(GetCreatureIcon(r.body), r.icon);
        EXPECT_EQ(GetCreatureKind(r.body), r.kind);
        // Bit 1 of flags means flying and bit 2 the other attack animation. Body 5 has flags 3, so
        // both; body 6 has 1 and only flies.
        EXPECT_EQ(CreatureCanFly(r.body), r.flags & 1);
        EXPECT_EQ(CreatureHasAltAttackAnim(r.body), (r.flags & 2) != 0);
        const int8_t got[6] = {GetCreatureCarveFeathers(r.body), GetCreatureCarveRibs(r.body),
                               GetCreatureCarveHides(r.body),    GetCreatureCarveHides2(r.body),
                               GetCreatureCarveWool(r.body),     GetCreatureCarveBird(r.body)};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], r.yields[i]) << "yield " << i;
    }
}

// Scans all 2048 rows and collects the bodies that have a given value, so a row set by mistake
// shows up as well as a missing one.
TEST_F(CreatureTest, SmallColumnsInFull) {
    std::vector<int> kind2Sound, flies, alt, neither, silentFilled;
    for (int b = 0; b < 2048; ++b) {
        const cCreatureInfo& c = creatures[static_cast<uint32_t>(b)];
        if (c.soundKind == 2) kind2Sound.push_back(b);
        if (c.flags & 1) flies.push_back(b);
        if (c.flags & 2) alt.push_back(b);
        if (c.kind == 1) neither.push_back(b);
        if (c.soundKind > 4 || c.flags > 3 || c.kind > 2) ADD_FAILURE() << "body " << b;
        // Body 998 is the last one with a kind other than 0.
        if (b > 998) {
            EXPECT_EQ(c.kind, 0) << b;
        }
    }
    EXPECT_EQ(kind2Sound, (std::vector<int>{158, 159, 160, 162, 171, 205, 220, 223, 234, 237, 292, 828, 835}));
    EXPECT_EQ(flies, (std::vector<int>{4,   5,   6,   9,   10,  12,  38,  39,  40,  43,  46,  49,  59,  60,
                                       61,  62,  73,  74,  102, 103, 104, 105, 106, 123, 134, 172, 174, 176,
                                       180, 753, 754, 755, 758, 794, 797, 798, 799}));
    EXPECT_EQ(alt, (std::vector<int>{5, 201, 214, 225, 231, 232, 233}));
    EXPECT_EQ(neither, (std::vector<int>{144, 145, 150, 151, 221}));
    for (int b : {177, 190, 206, 210, 400, 401, 402, 403, 764, 765, 766, 770, 771, 772, 773})
        EXPECT_EQ(creatures[static_cast<uint32_t>(b)].baseSound, 0) << b;
    for (int b : {52, 97, 113, 122, 170, 290, 292, 791, 820, 848, 998})
        EXPECT_EQ(GetCreatureKind(static_cast<int16_t>(b)), 2) << b;
    for (int b : {1, 32, 95, 156, 169, 400, 573, 999, 2047})
        EXPECT_EQ(GetCreatureKind(static_cast<int16_t>(b)), 0) << b;
}

// The index is converted to unsigned, so -1 becomes 4294967295 and fails the same upper limit as
// 2048. The error is logged and the values of record 0 are returned, which are 0 for these three
// accessors.
TEST_F(CreatureTest, BodiesOutsideTheTableReadRecordZeroWithTheIndexError) {
    for (int16_t body : {int16_t{2048}, int16_t{4000}, int16_t{-1}}) {
        SCOPED_TRACE(body);
        LogCapture log;
        ConsoleCapture quiet;
        EXPECT_EQ(GetCreatureIcon(body), 0);
        EXPECT_EQ(GetCreatureKind(body), 0);
        EXPECT_EQ(GetCreatureCarveRibs(body), 0);
        EXPECT_TRUE(log.Contains('E', "index out of range error: creatures[" +
                                          std::to_string(static_cast<uint32_t>(static_cast<int32_t>(body))) +
                                          "] (0..2047)"));
    }
}

// The sound is the base plus an offset that depends on kind and event. Kinds 0 and 1 add the event
// number. Kind 2 adds 0, 1, 2 and 5 for events 0, 2, 4 and 5, so body 205 plays 206 for event 5.
// Kind 3 is silent only for event 1 and kind 4 plays event 0 alone.
TEST_F(CreatureTest, SoundKindTimesEvent) {
    // -1 means no sound.
    const struct {
        uint16_t body;
        int32_t base;
        int32_t byEvent[7];  // events -1, 0, 1, 2, 3, 4, 5
    } rows[] = {
        {1, 427, {-1, 427, 428, 429, 430, 431, 432}},   // kind 0
        {6, 125, {-1, 125, 126, 127, 128, 129, 130}},   // kind 1
        {205, 201, {-1, 201, -1, 202, -1, 203, 206}},   // kind 2
        {8, 442, {-1, 442, -1, 443, 444, 445, 447}},    // kind 3
        {574, 512, {-1, 512, -1, -1, -1, -1, -1}},      // kind 4
        {32, 0, {-1, -1, -1, -1, -1, -1, -1}},          // silent
        {2048, 0, {-1, -1, -1, -1, -1, -1, -1}},        // beyond the table
    };
    cCharacter* ch = CharAt(100, 100);
    for (const auto& r : rows) {
        // The body number is stored as a high and a low byte: 574 is split into 2 and 62.
        ch->body1 = static_cast<uint8_t>(r.body >> 8);
        ch->body2 = static_cast<uint8_t>(r.body);
        for (int e = -1; e <= 5; ++e) {
            SCOPED_TRACE(testing::Message() << "body " << r.body << " event " << e);
            played.clear();
            LogCapture log;
            PlayMonsterSound(ch, e);
            // Events start at -1, so event 0 is found at index 1.
            const int32_t expected = r.byEvent[e + 1];
            if (expected < 0) {
                EXPECT_TRUE(played.empty());
            } else {
                // ASSERT stops here if nothing was recorded, since reading played[0] of an empty
                // vector is undefined.
                ASSERT_EQ(played.size(), 1u);
                EXPECT_EQ(played[0].sound, expected);
                EXPECT_EQ(played[0].at, ch);
            }
            // Body 2048 must stay silent without the index error that the accessors log for it.
            EXPECT_EQ(log.Count('E'), 0);
        }
    }
    played.clear();
    PlayMonsterSound(nullptr, 0);
    EXPECT_TRUE(played.empty());
}

}  // namespace
