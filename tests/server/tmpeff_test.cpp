// Timed effects on a small world without connections: what adding, expiry
// and the save's off/on do to the characters, replacement, the queue's
// limit, and the item effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "server/TmpEff.h"
#include "world/world_fixture.h"

namespace {

// Indices into the skill arrays. Values are in tenths, so 500 is 50.0.
constexpr int kParrying = 5;
constexpr int kMagery = 25;

// Snapshot of what character effects may change. The default comparison covers every field, so an
// effect that touches something it should not fails the same check as one that does too little.
struct Stats {
    int str, dex, intel, hp, stam, mana, parry;
    uint8_t priv2, light;
    bool operator==(const Stats&) const = default;
};

Stats Read(const cCharacter* c) {
    return {c->strength, c->dexterity, c->intelligence, c->hp,        c->stamina,
            c->mana,     c->baseSkill[kParrying], c->priv2, c->fixedLight};
}

// std::to_string turns the two uint8_t fields into numbers; streamed directly they would print as
// characters.
std::string Show(const Stats& s) {
    return "str " + std::to_string(s.str) + " dex " + std::to_string(s.dex) + " int " + std::to_string(s.intel) +
           " hp " + std::to_string(s.hp) + " stam " + std::to_string(s.stam) + " mana " + std::to_string(s.mana) +
           " parry " + std::to_string(s.parry) + " priv2 " + std::to_string(s.priv2) + " light " +
           std::to_string(s.light);
}

// The effect queue and its hook table are globals, so both are reset before and after each test.
// Deletion hooks are not installed here; a test that needs them does it itself.
class TmpEffTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        tmpEffects.Clear();
        // The queue's limit follows from the world's capacity, and the test of the full queue
        // computes the same product.
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
        tmpEffectEntries = cTmpEffectEntries{};
        timeLightParms.WORLDBRIGHTLEVEL = 1;
        now = 0;
    }
    void TearDown() override {
        tmpEffects.Clear();
        tmpEffectEntries = cTmpEffectEntries{};
        WorldTest::TearDown();
    }
    // A character with the given stats, full vitals and 50.0 magery.
    static cCharacter* Person(int str, int dex, int intel) {
        cCharacter* c = CharAt(100, 100);
        c->strength = static_cast<int16_t>(str);
        c->dexterity = static_cast<int16_t>(dex);
        c->intelligence = static_cast<int16_t>(intel);
        c->hp = str;
        c->stamina = dex;
        c->mana = intel;
        c->skill[kMagery] = 500;
        c->baseSkill[kParrying] = 300;
        return c;
    }
    // The single queued effect, or null when the queue holds none or several. A test that expects
    // one effect thus also notices a leftover or a duplicate.
    static const TmpEffect* Only() { return tmpEffects.Count() == 1 ? tmpEffects.At(0) : nullptr; }
};

// Takes each effect through its life: add, off and on as a save does, one millisecond before
// expiry, and expiry.
TEST_F(TmpEffTest, EachCharacterEffectAppliesExpiresAndSurvivesOffOn) {
    // Two numbers are aliases: 44 is stored as 1 and 45 as 4. Curses pull the matching vital down
    // with the stat, so dexterity 40 brings stamina 40, while blessings raise the stat and leave
    // the vital alone.
    struct Case {
        int number;
        uint8_t m1, m2, m3;
        Stats added;       // right after adding
        uint32_t seconds;  // until expiry
        uint8_t stored;    // number in the queue
    };
    // Start: str 60, dex 50, int 40; priv2 0; no fixed light; parrying 300.
    const Stats base{60, 50, 40, 60, 50, 40, 300, 0, 255};
    const Case cases[] = {
        {1, 255, 255, 255, {60, 50, 40, 60, 50, 40, 300, 0x02, 255}, 5, 1},
        {44, 255, 255, 255, {60, 50, 40, 60, 50, 40, 300, 0x02, 255}, 5, 1},
        {2, 255, 255, 255, {60, 50, 40, 60, 50, 40, 300, 0, 1}, 10, 2},
        {3, 10, 255, 255, {60, 40, 40, 60, 40, 40, 300, 0, 255}, 50, 3},
        {4, 10, 255, 255, {60, 50, 30, 60, 50, 30, 300, 0, 255}, 50, 4},
        {45, 10, 255, 255, {60, 50, 30, 60, 50, 30, 300, 0, 255}, 30, 4},
        {5, 10, 255, 255, {50, 50, 40, 50, 50, 40, 300, 0, 255}, 50, 5},
        {6, 10, 255, 255, {60, 60, 40, 60, 50, 40, 300, 0, 255}, 50, 6},
        {7, 10, 255, 255, {60, 50, 50, 60, 50, 40, 300, 0, 255}, 50, 7},
        {8, 10, 255, 255, {70, 50, 40, 60, 50, 40, 300, 0, 255}, 50, 8},
        {11, 1, 2, 3, {61, 52, 43, 60, 50, 40, 300, 0, 255}, 50, 11},
        {12, 1, 2, 3, {59, 48, 37, 59, 48, 37, 300, 0, 255}, 50, 12},
        {21, 50, 255, 255, {60, 50, 40, 60, 50, 40, 350, 0, 255}, 12, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("effect " + std::to_string(c.number));
        tmpEffects.Clear();
        // A start other than zero shows that expiry is an absolute time: a 50 s curse ends at 5000
        // + 50000 = 55000.
        SetTime(5000);
        cCharacter* ch = Person(60, 50, 40);
        ASSERT_TRUE(AddTmpEffect(ch, c.number, c.m1, c.m2, c.m3, 0));
        const TmpEffect* e = Only();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, c.stored);
        EXPECT_EQ(e->expiry, 5000u + c.seconds * 1000u);
        EXPECT_EQ(Read(ch), c.added) << Show(Read(ch));

        // For effect 3, dexterity returns to 50 while stamina stays at 40. A save must not heal or
        // hurt anybody, so switching off leaves the vitals as the effect made them.
        tmpEffects.OffAll();  // the character's own values; vitals untouched
        EXPECT_EQ(Read(ch), (Stats{base.str, base.dex, base.intel, c.added.hp, c.added.stam, c.added.mana,
                                   base.parry, base.priv2, base.light}))
            << Show(Read(ch));
        // Switching on again must give exactly the state after adding. Taking the amount twice, or
        // cutting the vitals once more, would show here.
        tmpEffects.OnAll();
        EXPECT_EQ(Read(ch), c.added) << Show(Read(ch));

        Advance(c.seconds * 1000 - 1);
        tmpEffects.CheckExpired();
        EXPECT_EQ(tmpEffects.Count(), 1);
        Advance(1);
        tmpEffects.CheckExpired();
        EXPECT_EQ(tmpEffects.Count(), 0);
        const Stats after = Read(ch);
        EXPECT_EQ(after.str, base.str);
        EXPECT_EQ(after.dex, base.dex);
        EXPECT_EQ(after.intel, base.intel);
        EXPECT_EQ(after.parry, base.parry);
        EXPECT_EQ(after.priv2, base.priv2);
        EXPECT_EQ(after.light, base.light);
        // Vitals are not compared with their starting values, just held to the rule that they do
        // not exceed the stat that limits them.
        EXPECT_LE(after.stam, ch->GetDexterity());
        EXPECT_LE(after.mana, ch->GetIntelligence());
        EXPECT_LE(after.hp, ch->GetStrength());
    }
}

TEST_F(TmpEffTest, BlessingsStopAtTheirCapsAndCursesTakeWhatIsThere) {
    // stored is the amount that really took effect, kept in more1. Expiry undoes that amount and
    // not the requested one.
    struct Case {
        int number, str, dex, intel;
        uint8_t amount;
        int gotStr, gotDex, gotInt;
        uint8_t stored;
    };
    // In the first row 250 + 20 is cut to 255, so 5 is stored and expiry gives 255 - 5 = 250.
    // Taking back the full 20 would leave the character at 235.
    const Case cases[] = {
        {8, 250, 50, 50, 20, 255, 50, 50, 5},  // strength caps at 255
        {6, 50, 240, 50, 20, 50, 250, 50, 10}, // dexterity caps at 250
        {7, 50, 50, 255, 20, 50, 50, 255, 0},  // already at the cap: nothing, stores 0
        {6, 50, 251, 50, 20, 50, 251, 50, 0},  // above the cap: no negative bonus
        {3, 50, 20, 50, 30, 50, 0, 50, 20},    // a curse of 30 on 20 takes 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("effect " + std::to_string(c.number));
        tmpEffects.Clear();
        cCharacter* ch = Person(c.str, c.dex, c.intel);
        ASSERT_TRUE(AddTmpEffect(ch, c.number, c.amount, 0, 0, 0));
        EXPECT_EQ(ch->strength, c.gotStr);
        EXPECT_EQ(ch->dexterity, c.gotDex);
        EXPECT_EQ(ch->intelligence, c.gotInt);
        ASSERT_NE(Only(), nullptr);
        EXPECT_EQ(Only()->more1, c.stored);
        // 100 s is well past the 50 s that these effects last at 50.0 magery.
        Advance(100000);
        tmpEffects.CheckExpired();
        EXPECT_EQ(ch->strength, c.str);
        EXPECT_EQ(ch->dexterity, c.dex);
        EXPECT_EQ(ch->intelligence, c.intel);
    }
}

TEST_F(TmpEffTest, BlessingOfAllStatsCapsEachStat) {
    cCharacter* ch = Person(250, 245, 100);
    // Each stat keeps its own applied amount: strength and dexterity gain 5 before their caps of
    // 255 and 250, intelligence gains the full 20. Expiry then restores 250, 245 and 100.
    ASSERT_TRUE(AddTmpEffect(ch, 11, 20, 20, 20, 0));
    EXPECT_EQ(ch->strength, 255);
    EXPECT_EQ(ch->dexterity, 250);
    EXPECT_EQ(ch->intelligence, 120);
    Advance(60000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(ch->strength, 250);
    EXPECT_EQ(ch->dexterity, 245);
    EXPECT_EQ(ch->intelligence, 100);
}

TEST_F(TmpEffTest, ASecondCurseReplacesTheFirst) {
    cCharacter* ch = Person(60, 50, 40);
    ASSERT_TRUE(AddTmpEffect(ch, 3, 10, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(ch, 3, 15, 0, 0, 0));
    EXPECT_EQ(tmpEffects.Count(), 1);
    // The first curse is undone before the second applies, so the result is 50 - 15 = 35. Stacking
    // would give 25, and one expiry could not bring back 50.
    EXPECT_EQ(ch->dexterity, 35);
    Advance(60000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(ch->dexterity, 50);

    // A curse and a blessing of one stat are different effects.
    ASSERT_TRUE(AddTmpEffect(ch, 3, 10, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(ch, 6, 5, 0, 0, 0));
    EXPECT_EQ(tmpEffects.Count(), 2);
    // Both changes act together: 50 - 10 + 5 = 45.
    EXPECT_EQ(ch->dexterity, 45);
}

TEST_F(TmpEffTest, PolymorphAndIncognitoReplaceEachOther) {
    cCharacter* ch = Person(60, 50, 40);
    ch->SetBody(0x0190);
    snprintf(ch->name, sizeof ch->name, "Alric");
    ch->skin = 0x83EA;
    // The disguise picks its looks at random; a fixed seed makes the run repeatable.
    ScopedSeed seed(7);
    // The two bytes are the high and low half of the new body, 0x00 and 0xCF for 0x00CF.
    ASSERT_TRUE(AddTmpEffect(ch, 18, 0x00, 0xCF, 0, 0));  // polymorph into a sheep
    EXPECT_EQ(ch->GetBody(), 0x00CF);
    EXPECT_EQ(ch->polymorph, 1);
    // While the polymorph runs, criminalTime carries the same time as the effect's expiry.
    EXPECT_EQ(static_cast<uint32_t>(ch->criminalTime), Only()->expiry);

    ASSERT_TRUE(AddTmpEffect(ch, 19, 0, 0, 0, 0));
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(Only()->number, 19);
    EXPECT_EQ(ch->polymorph, 0);
    EXPECT_EQ(ch->incognito, 1);
    // The body kept for later is the human one. The polymorph was therefore undone before the
    // disguise saved the looks; in the other order the sheep's body would have been kept as the
    // true one.
    EXPECT_EQ(ch->trueBody, 0x0190);

    ASSERT_TRUE(AddTmpEffect(ch, 18, 0x00, 0xCF, 0, 0));
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(Only()->number, 18);
    EXPECT_EQ(ch->incognito, 0);
    // Name and skin are back although a new effect took over, so a replaced disguise is undone in
    // full and not just dropped from the queue.
    EXPECT_STREQ(ch->name, "Alric");
    EXPECT_EQ(ch->skin, 0x83EA);
    Advance(90000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(ch->GetBody(), 0x0190);
    EXPECT_EQ(ch->polymorph, 0);
}

TEST_F(TmpEffTest, IncognitoDisguisesHairAndGivesItBack) {
    cCharacter* ch = Person(60, 50, 40);
    ch->SetBody(0x0190);
    cWorldItem* hair = itemManager->NewItem(true);
    // Hair is an item whose container is the character, worn on layer 11. The disguise has to find
    // it there, and the body must be set first.
    hair->SetContSerial(ch->serial);
    hair->layer = 11;
    hair->SetId(0x203B);
    // A disguise colour lies between 0x044E and 0x04AD, so getting 0x0500 back proves that the old
    // colour was remembered and not drawn again.
    hair->SetColor(0x0500);  // outside the hair range
    ScopedSeed seed(3);
    ASSERT_TRUE(AddTmpEffect(ch, 19, 0, 0, 0, 0));
    EXPECT_EQ(hair->id1, 0x20);
    // The high byte stays 0x20 and the low byte is one of ten hair styles. The checks accept the
    // whole set, so they do not depend on what the seed happens to pick.
    const uint8_t low = hair->id2;
    EXPECT_TRUE(low == 0x3B || low == 0x3C || low == 0x3D || (low >= 0x44 && low <= 0x4A)) << int(low);
    EXPECT_GE(hair->GetColor(), 0x044E);
    EXPECT_LE(hair->GetColor(), 0x04AD);
    const uint16_t skin = ch->skin;
    EXPECT_TRUE(skin == 0x83EA || skin == 0x8405 || skin == 0x83EF || skin == 0x83F5 || skin == 0x841C ||
                skin == 0x83FB);
    Advance(90000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(hair->GetId(), 0x203B);
    EXPECT_EQ(hair->GetColor(), 0x0500);
    EXPECT_EQ(ch->incognito, 0);
}

TEST_F(TmpEffTest, ParalysisLeavesAStaffFreezeAndHandsTheBitOn) {
    // Frozen by staff before: the paralysis ends without thawing him, and the
    // save's off/on keeps him frozen.
    cCharacter* jailed = Person(60, 50, 40);
    jailed->priv2 = 0x02;
    // The last argument is the duration in seconds. The effect has to remember that the freeze bit
    // was already set, since the bit itself cannot tell staff from paralysis.
    ASSERT_TRUE(AddTmpEffect(jailed, 1, 0, 0, 0, 3));
    tmpEffects.OffAll();
    EXPECT_EQ(jailed->priv2 & 0x02, 0x02);
    tmpEffects.OnAll();
    Advance(3000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(tmpEffects.Count(), 0);
    EXPECT_EQ(jailed->priv2 & 0x02, 0x02);

    // Two paralyses: both stay queued; the character thaws when the last ends.
    cCharacter* ch = Person(60, 50, 40);
    ASSERT_TRUE(AddTmpEffect(ch, 1, 0, 0, 0, 2));
    ASSERT_TRUE(AddTmpEffect(ch, 1, 0, 0, 0, 5));
    // Unlike curses, a second paralysis does not replace the first. The one that ends at 2 s must
    // leave the bit alone while the other is queued, and the one that ends at 5 s clears it.
    EXPECT_EQ(tmpEffects.Count(), 2);
    Advance(2000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(tmpEffects.Count(), 1);
    EXPECT_EQ(ch->priv2 & 0x02, 0x02);
    Advance(3000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(ch->priv2 & 0x02, 0);
}

TEST_F(TmpEffTest, RefusalsAndUnknownNumbers) {
    cCharacter* ch = Person(60, 50, 40);
    LogCapture log;
    // Adding looks up the destination serial and refuses when nobody has it.
    EXPECT_FALSE(tmpEffects.Add(ch->serial, 12345, 3, 1, 0, 0, 0));  // no such destination
    EXPECT_FALSE(AddTmpEffect(ch, 99, 0, 0, 0, 0));
    EXPECT_TRUE(log.Contains('E', "Fallout of switch! Value (99)"));
    EXPECT_FALSE(AddTmpEffect(ch, 20, 0, 0, 0, 0));  // hallucination needs a connection
    EXPECT_EQ(tmpEffects.Count(), 0);
    cWorldItem* item = GroundItem(100, 100);
    EXPECT_FALSE(tmpEffects.AddItem(nullptr, item, 10, 0, 0));
    // Number 3 is a character effect, so the item side does not know it and logs it as it would an
    // unknown number. A refused effect must not stay in the queue, which the final count shows.
    EXPECT_FALSE(tmpEffects.AddItem(ch, item, 3, 0, 0));
    EXPECT_TRUE(log.Contains('E', "Fallout of switch"));
    EXPECT_EQ(tmpEffects.Count(), 0);
}

TEST_F(TmpEffTest, AnEffectWhoseCharacterIsGoneLogsAndIsRemoved) {
    cCharacter* ch = Person(60, 50, 40);
    ASSERT_TRUE(AddTmpEffect(ch, 3, 5, 0, 0, 0));
    // Read before the deletion, since the character must not be touched afterwards and the log
    // line names the serial.
    const int32_t serial = ch->serial;
    charManager->DeleteChar(ch);  // no hook installed: the effect stays queued
    LogCapture log;
    Advance(60000);
    // Expiry finds no character for the serial. It logs the effect number and the serial, and
    // still removes the entry, which would otherwise come up as due in every later walk.
    tmpEffects.CheckExpired();
    EXPECT_EQ(tmpEffects.Count(), 0);
    EXPECT_TRUE(log.Contains('E', "Error 0815 in TmpEffect::Expire, effn:3 dest:" + std::to_string(serial)));
}

TEST_F(TmpEffTest, DeletingACharacterExpiresItsEffectsThroughTheHook) {
    InstallTmpEffectHooks();
    cCharacter* ch = Person(60, 50, 40);
    cCharacter* other = Person(60, 50, 40);
    ASSERT_TRUE(AddTmpEffect(ch, 3, 5, 0, 0, 0));
    ASSERT_TRUE(AddTmpEffect(other, 3, 5, 0, 0, 0));
    charManager->DeleteChar(ch);
    // With the hooks installed the effect goes at the moment of deletion: no time passes and
    // CheckExpired is not called. The same effect on another character must stay.
    ASSERT_EQ(tmpEffects.Count(), 1);
    EXPECT_EQ(tmpEffects.At(0)->destination, other->serial);
}

TEST_F(TmpEffTest, AFullQueueRefusesCharacterAndItemEffects) {
    cCharacter* ch = Person(60, 50, 40);
    cWorldItem* item = GroundItem(100, 100);
    const int32_t limit = charManager->GetCapacity() * kEffectsPerCharSlot;
    // Blank entries fill the queue up to two below its limit without needing any characters. The
    // next two adds take the last places, one for a character and one for an item.
    for (int32_t i = 0; i < limit - 2; ++i) tmpEffects.Push(new TmpEffect());
    ASSERT_TRUE(AddTmpEffect(ch, 16, 0, 100, 0, 0));
    ASSERT_TRUE(tmpEffects.AddItem(ch, item, 14, 0, 0));  // the last free entry
    EXPECT_EQ(tmpEffects.Count(), limit);
    // All three ways of adding must return false at the limit and leave the count as it is.
    EXPECT_FALSE(AddTmpEffect(ch, 16, 0, 100, 0, 0));
    EXPECT_FALSE(tmpEffects.AddItem(ch, item, 14, 0, 0));
    EXPECT_FALSE(AddItemTmpEffect(ch, item, 37, 0, 0, 0));
    EXPECT_EQ(tmpEffects.Count(), limit);
}

TEST_F(TmpEffTest, EffectsAddedDuringTheWalkExpireInIt) {
    // Bandages of no duration: the first heal queues the second, which is due
    // at once and ends the healing in the same walk.
    cCharacter* ch = Person(60, 50, 40);
    ch->hp = 10;
    // An amount of 4 heals 4 points first, and the follow-up heals 5 more: 10 + 4 + 5 = 19. The
    // clock never moves, so the walk must also look at entries queued while it is running.
    ASSERT_TRUE(AddTmpEffect(ch, 35, 4, 0, 0, 0));
    tmpEffects.CheckExpired();
    EXPECT_EQ(tmpEffects.Count(), 0);
    EXPECT_EQ(ch->hp, 10 + 4 + 5);
}

TEST_F(TmpEffTest, ExpiryGoesOnAcrossTheClockWrap) {
    // 4096 ms before the clock wraps. An effect of 10 s is due at 10000 - 4096 = 5904, a smaller
    // number than the current time.
    SetTime(0xFFFFF000u);
    cCharacter* ch = Person(60, 50, 40);
    ASSERT_TRUE(AddTmpEffect(ch, 16, 0, 10, 7, 0));  // due 10 s later, past the wrap
    EXPECT_LT(Only()->expiry, 0xFFFFF000u);
    // A plain comparison would find 5904 below the current time and end the effect at once; expiry
    // has to be judged by the distance between the two times.
    tmpEffects.CheckExpired();
    EXPECT_EQ(tmpEffects.Count(), 1);  // not taken for due before its time
    Advance(9999);
    tmpEffects.CheckExpired();
    EXPECT_EQ(tmpEffects.Count(), 1);
    Advance(1);
    tmpEffects.CheckExpired();
    EXPECT_EQ(tmpEffects.Count(), 0);
}

TEST_F(TmpEffTest, ABlockedDoorWaitsAnotherTenSeconds) {
    // An open door of the first family; shutting swings it back to 100,100.
    cWorldItem* door = GroundItem(99, 101);
    door->SetId(0x0676);
    // Stands exactly where the shut door would go, and so blocks it.
    cCharacter* npc = CharAt(100, 100);
    npc->npc = 1;
    ASSERT_TRUE(AddItemTmpEffect(door, 13, 0, 0, 0));
    EXPECT_EQ(door->doorOpen, 1);
    // Adding marks the door as open and gives it 10 s. When it is blocked, the same entry or a new
    // one must be waiting again, with the mark still set.
    EXPECT_EQ(Only()->expiry, servertime + 10000);
    Advance(10000);
    tmpEffects.CheckExpired();  // blocked: stays open, waits again
    EXPECT_EQ(door->GetId(), 0x0676);
    ASSERT_EQ(tmpEffects.Count(), 1);
    EXPECT_EQ(door->doorOpen, 1);
    // Once the tile is free, the next expiry shuts the door, clears the mark and leaves the queue
    // empty.
    npc->SetPosition(110, 110, 0);
    Advance(10000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(door->GetId(), 0x0675);
    EXPECT_EQ(door->pos.x, 100);
    EXPECT_EQ(door->pos.y, 100);
    EXPECT_EQ(door->doorOpen, 0);
    EXPECT_EQ(tmpEffects.Count(), 0);

    // A door already marked open: the mark goes and the effect is due at once.
    cWorldItem* open = GroundItem(120, 100);
    open->SetId(0x0676);
    open->doorOpen = 1;
    ASSERT_TRUE(AddItemTmpEffect(open, 13, 0, 0, 0));
    EXPECT_EQ(open->doorOpen, 0);
    // No time is added: the effect is due in the same millisecond it was queued.
    tmpEffects.CheckExpired();
    EXPECT_EQ(open->GetId(), 0x0676);  // its flag is clear: nothing to close
}

TEST_F(TmpEffTest, PlantsGrowByTheirTable) {
    // again tells whether the step queues another growth effect. It belongs to the step and not to
    // the plant reached: 0x0C4F grows into 0x0C51 and stops, although 0x0C51 has a step of its
    // own.
    struct Case {
        uint16_t from, to;
        bool again;
    } cases[] = {
        {0x0C4F, 0x0C51, false}, {0x0C51, 0x0C53, true}, {0x0C5A, 0x0C5B, false},
        {0x0C5B, 0x1449, false}, {0x1EBF, 0x1EBE, true}, {0x1EBE, 0x0DAE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // A row with a further step leaves an effect behind, which would spoil the count of the
        // next row.
        tmpEffects.Clear();
        cWorldItem* plant = GroundItem(100, 100);
        plant->SetId(c.from);
        ASSERT_TRUE(AddItemTmpEffect(plant, 37, 0, 0, 0));
        EXPECT_EQ(plant->GetId(), c.from);  // more1 0: no step at once
        // One growth step takes an hour.
        Advance(3600 * 1000);
        tmpEffects.CheckExpired();
        EXPECT_EQ(plant->GetId(), c.to);
        EXPECT_EQ(tmpEffects.Count(), c.again ? 1 : 0);
    }
    cWorldItem* odd = GroundItem(100, 100);
    odd->SetId(0x1234);
    LogCapture log;
    tmpEffects.Clear();
    ASSERT_TRUE(AddItemTmpEffect(odd, 37, 1, 0, 0));  // more1 set: a step at once
    // An id outside the table logs a warning with the id in hexadecimal and leaves the item as it
    // is. Adding still returns true.
    EXPECT_TRUE(log.Contains('W', "unknown plant id <1234>"));
    EXPECT_EQ(odd->GetId(), 0x1234);
}

TEST_F(TmpEffTest, AMillTurnsWithItsPartner) {
    cWorldItem* mill = GroundItem(100, 100);
    mill->SetId(0x1920);
    cWorldItem* partner = GroundItem(101, 100);
    partner->SetId(0x1923);
    // The partner is found on the neighbouring tile. The mill goes 0x1920, 0x1921, 0x1925 and back
    // to 0x1920 in steps of 5 s, while the partner shows 0x1926 in between and then returns to
    // 0x1923.
    ASSERT_TRUE(AddItemTmpEffect(mill, 38, 1, 1, 0));
    EXPECT_EQ(mill->GetId(), 0x1921);
    EXPECT_EQ(partner->GetId(), 0x1926);
    Advance(5000);
    tmpEffects.CheckExpired();  // stage 1 queues stage 2
    EXPECT_EQ(mill->GetId(), 0x1925);
    ASSERT_EQ(tmpEffects.Count(), 1);
    Advance(5000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(mill->GetId(), 0x1920);
    EXPECT_EQ(partner->GetId(), 0x1923);
    EXPECT_EQ(tmpEffects.Count(), 0);

    // With no partner beside it the mill logs a warning and does not turn, since half a mill in
    // motion would have nothing to return to rest with.
    cWorldItem* alone = GroundItem(200, 200);
    alone->SetId(0x1920);
    LogCapture log;
    ASSERT_TRUE(AddItemTmpEffect(alone, 38, 1, 1, 0));
    EXPECT_TRUE(log.Contains('W', "incomplete mill!"));
    EXPECT_EQ(alone->GetId(), 0x1920);
}

TEST_F(TmpEffTest, ItemEffectsCallTheirSkillsWithTheSource) {
    // Static, so that the lambda can reach it without a capture. It keeps its content when the
    // test is repeated in one process, hence the clear.
    static std::vector<std::string> calls;
    calls.clear();
    tmpEffectEntries.createPotion = [](cCharacter* src, uint8_t m1, uint8_t m2, cWorldItem*) {
        calls.push_back("potion " + std::to_string(src->serial) + " " + std::to_string(m1) + " " +
                        std::to_string(m2));
    };
    cCharacter* ch = Person(60, 50, 40);
    cWorldItem* mortar = GroundItem(100, 100);
    cWorldItem* bomb = GroundItem(100, 100);
    ASSERT_TRUE(AddItemTmpEffect(ch, mortar, 10, 3, 4, 0));
    ASSERT_TRUE(AddItemTmpEffect(ch, bomb, 17, 0, 0, 0));
    EXPECT_EQ(bomb->morey, 13);
    Advance(4000);
    tmpEffects.CheckExpired();
    // The bomb is gone after 4 s while the mortar is untouched, so the two effects run on their
    // own times although they were added together.
    EXPECT_EQ(bomb->deleted, 1) << "the countdown ends in the explosion";
    EXPECT_EQ(mortar->deleted, 0);
    // 12 s in total, by which time the potion is due. It is made once, with the character who
    // started it as the source and the two bytes 3 and 4 passed through unchanged.
    Advance(8000);
    tmpEffects.CheckExpired();
    EXPECT_EQ(calls, (std::vector<std::string>{"potion " + std::to_string(ch->serial) + " 3 4"}));
}

TEST_F(TmpEffTest, TamingCountsDownThenDecides) {
    static std::vector<std::string> calls;
    calls.clear();
    tmpEffectEntries.tamingSpeech = [](cCharacter*, cCharacter*) { calls.push_back("speech"); };
    tmpEffectEntries.tamingResult = [](cCharacter*, cCharacter*) { calls.push_back("result"); };
    cCharacter* tamer = Person(60, 50, 40);
    cCharacter* animal = Person(60, 50, 40);
    // The effect links two characters, the tamer and the animal. The 3 is the number of speeches,
    // and the walks are 2 s apart.
    ASSERT_TRUE(AddTmpEffectPair(tamer, animal, 39, 3, 2, 0, 0));
    for (int i = 0; i < 3; ++i) {
        Advance(2000);
        tmpEffects.CheckExpired();
    }
    // The result is decided once, after the last speech and within the same three walks, and
    // nothing stays queued.
    EXPECT_EQ(calls, (std::vector<std::string>{"speech", "speech", "speech", "result"}));
    EXPECT_EQ(tmpEffects.Count(), 0);
}

TEST_F(TmpEffTest, ShearedSheepGrowsItsWoolBack) {
    cCharacter* sheep = Person(20, 20, 20);
    sheep->SetBody(0x00CF);
    ASSERT_TRUE(AddTmpEffect(sheep, 36, 0, 0, 0, 0));
    // The shorn body shows as soon as the effect is added; expiry an hour later puts the woolly
    // one back.
    EXPECT_EQ(sheep->GetBody(), 0x00DF);
    EXPECT_EQ(Only()->expiry, servertime + 3600u * 1000u);
    Advance(3600u * 1000u);
    tmpEffects.CheckExpired();
    EXPECT_EQ(sheep->GetBody(), 0x00CF);
}

}  // namespace
