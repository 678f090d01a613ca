// The skill check: the chance between the bounds, who may train, the skill
// gain within the skill cap, the stat gains within the stat cap, and what
// the client is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "net/game_fixture.h"
#include "skills/skills.h"

namespace {

constexpr int32_t kMining = 45;
constexpr int32_t kMagery = 25;
// The region of the test's place, made an arena by some cases.
uint8_t arenaRegion = 0;

// A seed whose first draw over [lo, hi] is `value`.
uint32_t SeedDrawing(int value, int lo = 0, int hi = 999) {
    // The loop has no end of its own, so a value outside lo..hi would hang the test. It also
    // leaves the generator one draw past the seed found, so callers must seed again with the
    // returned number before the draw they want to steer.
    for (uint32_t seed = 1;; ++seed) {
        SeedRandom(seed);
        if (RandomInt(lo, hi) == value) return seed;
    }
}

// Each test starts with an empty advance table: Entry sets how readily a skill gains, Info gives
// its weights and reveal flag, and Online supplies the character to try it on.
class SkillCheckTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        Skills = new cSkills();
        cSkills::InitMadeWords();
        accountManager = new cAccounts();
        arenaRegion = FindRegion(1000, 1000);
        // Points each skill past the end of the advance table, meaning it has no entries. A skill
        // only gains in a test that calls Entry for it first.
        for (uint32_t n = 0; n < kSkillTableSlots; ++n) Skills->lliks[n].firstEntry = kAdvanceEntrySlots;
    }
    void TearDown() override {
        // The region table is global and outlives the fixture, so an arena flag left set would
        // stop training in later tests.
        region[arenaRegion].arena = 0;
        delete accountManager;
        accountManager = nullptr;
        delete Skills;
        Skills = nullptr;
        GameNetTest::TearDown();
    }

    // Appends an advance entry for a skill; entries of one skill go in a row.
    static void Entry(int32_t skill, int32_t base, int32_t success, int32_t failure) {
        AdvanceEntry& e = Skills->qnadvance[static_cast<uint32_t>(Skills->loadedEntries)];
        e = AdvanceEntry{static_cast<uint8_t>(skill), base, success, failure};
        // The skill is pointed at the entry just written and the count moves on, so entries take
        // indexes 0, 1, 2 in call order. A test may address an entry directly by that index.
        Skills->lliks[static_cast<uint32_t>(skill)].firstEntry = Skills->loadedEntries++;
    }
    static SkillInfo& Info(int32_t skill) { return Skills->lliks[static_cast<uint32_t>(skill)]; }

    // A player online on a slot, with one skill at a base (and effective)
    // value and modest stats.
    struct Player {
        int32_t slot;
        cCharacter* ch;
    };
    Player Online(int32_t skill, uint16_t base) {
        cCharacter* ch = nullptr;
        const int32_t slot = Playing(1000, 1000, 2, &ch);
        // The character and its slot get the same account number, a new one for each player.
        // Counting starts at 10 because account 0 passes every check and would never train.
        ch->account = nextAccount_;
        acctno[static_cast<uint32_t>(slot)] = nextAccount_++;
        ch->MarkOnline();
        ch->strength = ch->dexterity = ch->intelligence = 50;
        // The effective value is set equal to the base without applying stat weights, so it
        // differs from the base only after the code under test recalculates it.
        ch->baseSkill[skill] = ch->skill[skill] = base;
        // Discards the packets queued while the player came online, so a test later reads only
        // what its own calls sent.
        Sent(slot);
        return {slot, ch};
    }

    std::vector<std::string> Texts(int32_t slot) { return TextsOf(Sent(slot)); }
    static std::vector<std::string> TextsOf(const std::vector<SentPacket>& sent) {
        std::vector<std::string> out;
        for (const SentPacket& p : sent) {
            serverstream::Speech s;
            std::string error;
            // The id is tested first so that only speech packets are parsed; a speech packet that
            // fails to parse is left out of the list.
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, &error)) out.push_back(s.text);
        }
        return out;
    }
    static int32_t Count(const std::vector<SentPacket>& sent, uint8_t id) {
        int32_t n = 0;
        for (const SentPacket& p : sent) n += p.id == id ? 1 : 0;
        return n;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }

    int32_t nextAccount_ = 10;
};

// The cases fit a check that succeeds when the draw is at most (effective - low) x 990 / (high -
// low). For 500 in 0..1000 that is 495, so draw 495 passes and 496 fails. At low the limit is 0,
// which still leaves one chance in 1000.
TEST_F(SkillCheckTest, TheChanceRunsFromLowToHigh) {
    struct Case {
        uint16_t effective;
        int32_t low, high, draw;
        bool success;
    } cases[] = {
        {0, 0, 1000, 0, true},       {0, 0, 1000, 1, false},      // at low: only draw 0
        {500, 0, 1000, 495, true},   {500, 0, 1000, 496, false},
        {1000, 0, 1000, 990, true},  {1000, 0, 1000, 991, false},  // from high up: 991 in 1000
        {1100, 0, 1000, 990, true},
        {1200, 0, 1500, 990, true},  // 1500 counts as 1200 (else the chance would be 792)
        {1200, 0, 1500, 991, false}, {400, 500, 1000, 0, false},  // below low
        {900, 1200, 1500, 0, false},  // 1500 as 1200 equals low
    };
    for (const Case& c : cases) {
        Player p = Online(kMining, c.effective);
        p.ch->jailCell = 1;  // the draw alone decides here
        // SeedDrawing runs before ScopedSeed takes effect, so its own searching does no harm.
        // Seeding comes after Online, so that nothing done there can use up the draw meant for the
        // check.
        ScopedSeed seed(SeedDrawing(c.draw));
        EXPECT_EQ(cSkills::CheckSkill(p.ch, kMining, c.low, c.high), c.success)
            << c.effective << " " << c.low << ".." << c.high << " draw " << c.draw;
    }
    Player p = Online(kMining, 900);
    LogCapture log;
    // With high brought down to 1200 both bounds are equal and the chance would divide by zero.
    // The error is expected although 900 is also below low, so the bounds must be compared before
    // a low skill ends the check.
    EXPECT_FALSE(cSkills::CheckSkill(p.ch, kMining, 1200, 1500));
    EXPECT_TRUE(log.Contains('E', "minskill equals maxskill <1200>"));
    EXPECT_FALSE(cSkills::CheckSkill(nullptr, kMining, 0, 1000));
}

TEST_F(SkillCheckTest, GhostsFailAndPrivilegedCharactersPassWithoutTraining) {
    Entry(kMining, 0, 1000, 1000);  // every attempt would gain
    // A skill of 1000 against a high of 100 would pass in nearly every draw, so the failure comes
    // from being dead.
    Player ghost = Online(kMining, 1000);
    ghost.ch->dead = 1;
    EXPECT_FALSE(cSkills::CheckSkill(ghost.ch, kMining, 0, 100));
    EXPECT_TRUE(Has(Texts(ghost.slot), "Ghosts can not train MINING"));

    struct Case {
        const char* who;
        int32_t account;
        uint8_t priv, gmRegion;
        bool privileged;
    } cases[] = {
        {"unrestricted GM", 5, 0x01, 0, true},
        {"GM in his region", 5, 0x01, 7, true},
        {"account 0", 0, 0, 0, true},
        {"GM of another region", 5, 0x01, 8, false},
    };
    for (const Case& c : cases) {
        Player p = Online(kMining, 0);
        p.ch->account = c.account;
        p.ch->priv = c.priv;
        p.ch->gmRegion = c.gmRegion;
        p.ch->region = 7;
        p.ch->hidden = 1;
        // At skill 0 with low 0 only draw 0 succeeds, so a pass with draw 500 can come only from
        // privilege.
        ScopedSeed seed(SeedDrawing(500));
        EXPECT_EQ(cSkills::CheckSkill(p.ch, kMining, 0, 1000), c.privileged) << c.who;
        // The entry gains on success and failure alike, so the unprivileged GM rises from 0 to 1
        // even though his check failed. A base still at 0 shows that privilege skipped training
        // altogether.
        EXPECT_EQ(p.ch->baseSkill[kMining], c.privileged ? 0 : 1) << c.who << ": the rest train";
    }
}

TEST_F(SkillCheckTest, ARevealingSkillRevealsEvenBelowLow) {
    // Only mining is marked as revealing. Magery is the control: the same failed check, 100
    // against a low of 500, must leave its user hidden.
    Info(kMining).reveal = 1;
    Player p = Online(kMining, 100);
    p.ch->hidden = 1;
    Player q = Online(kMagery, 100);
    q.ch->hidden = 1;
    EXPECT_FALSE(cSkills::CheckSkill(p.ch, kMining, 500, 1000));
    EXPECT_FALSE(cSkills::CheckSkill(q.ch, kMagery, 500, 1000));
    EXPECT_EQ(p.ch->hidden, 0);
    EXPECT_EQ(q.ch->hidden, 1);
}

TEST_F(SkillCheckTest, JailArenasScrollsAndNpcMageryNeverTrain) {
    Entry(kMagery, 0, 1000, 1000);
    Entry(kMining, 0, 1000, 1000);
    struct Case {
        const char* what;
        int32_t skill;
        bool gains;
        void (*set)(SkillCheckTest&, cCharacter*, int32_t slot);
    } cases[] = {
        {"a player", kMining, true, [](SkillCheckTest&, cCharacter*, int32_t) {}},
        {"magery from the book", kMagery, true, [](SkillCheckTest&, cCharacter*, int32_t) {}},
        {"in jail", kMining, false, [](SkillCheckTest&, cCharacter* c, int32_t) { c->jailCell = 3; }},
        {"in an arena", kMining, false,
         [](SkillCheckTest&, cCharacter*, int32_t) { region[arenaRegion].arena = 1; }},
        {"magery from a scroll", kMagery, false,
         [](SkillCheckTest&, cCharacter*, int32_t slot) { currenspelltype[static_cast<uint32_t>(slot)] = 1; }},
        {"magery by an NPC", kMagery, false, [](SkillCheckTest&, cCharacter* c, int32_t) { c->npc = 1; }},
        {"at the difficulty", kMining, false,
         [](SkillCheckTest&, cCharacter* c, int32_t) { c->baseSkill[kMining] = c->skill[kMining] = 800; }},
    };
    for (const Case& c : cases) {
        Player p = Online(c.skill, 300);
        c.set(*this, p.ch, p.slot);
        // Read after the case's setup, because the last case moves the base to 800 itself. There
        // the skill equals the high bound, and nothing is left to learn from the task.
        const uint16_t before = p.ch->baseSkill[c.skill];
        cSkills::CheckSkill(p.ch, c.skill, 0, 800);
        EXPECT_EQ(p.ch->baseSkill[c.skill], before + (c.gains ? 1 : 0)) << c.what;
        // Both the arena flag and the spell type are globals, so they are cleared before the next
        // case, which would otherwise fail to train for the wrong reason.
        region[arenaRegion].arena = 0;
        currenspelltype[static_cast<uint32_t>(p.slot)] = 0;
    }
}

TEST_F(SkillCheckTest, AGainSendsTheSkillBack) {
    Entry(kMining, 0, 1000, 1000);
    Info(kMining).weights.strength = 20;
    // Lock 0 lets a skill rise. The value 7 must behave the same way and reach the client as 0,
    // not as the raw number.
    for (uint8_t lock : {0, 7}) {
        Player p = Online(kMining, 300);
        p.ch->skillLock[kMining] = lock;
        cSkills::CheckSkill(p.ch, kMining, 200, 800);
        ASSERT_EQ(p.ch->baseSkill[kMining], 301);
        std::vector<SentPacket> skills;
        for (const SentPacket& s : Sent(p.slot))
            if (s.id == 0x3A) skills.push_back(s);
        // Stops the test here if no packet came, since the next line reads the first element.
        ASSERT_EQ(skills.size(), 1u);
        const SentPacket& s = skills[0];
        EXPECT_EQ(s.Size(), 11u);
        EXPECT_EQ(s.U16(1), 11);
        EXPECT_EQ(s.U8(3), 0xFF);
        EXPECT_EQ(s.U16(4), kMining);
        // Strength 50 at weight 20 gives 50 x 20 / 100 = 10, and 10 x 699 / 1000 truncates to 6,
        // so the packet carries 307 beside the base of 301.
        EXPECT_EQ(s.U16(6), 301 + 10 * (1000 - 301) / 1000) << "the effective value, stats added";
        EXPECT_EQ(s.U16(8), 301);
        EXPECT_EQ(s.U8(10), 0) << "lock " << int{lock};
    }
}

TEST_F(SkillCheckTest, LockedSkillsNeitherRiseNorGiveStats) {
    Entry(kMining, 0, 1000, 1000);
    // A gain of 1001 would push the counter past 1000 and raise strength in a single use. Strength
    // at 50 with a counter of 0 therefore shows that a locked skill never reaches the stat step.
    Entry(kSkillStr, 0, 1001, 0);
    Info(kMining).weights.strength = 500;  // every use draws strength
    for (uint8_t lock : {1, 2}) {
        Player p = Online(kMining, 300);
        p.ch->skillLock[kMining] = lock;
        EXPECT_FALSE(cSkills::AdvanceSkill(p.ch, kMining, true));
        EXPECT_EQ(p.ch->baseSkill[kMining], 300);
        EXPECT_EQ(p.ch->strength, 50);
        EXPECT_EQ(p.ch->strengthGain, 0);
    }
}

TEST_F(SkillCheckTest, AboveTheSkillCapOthersFall) {
    Entry(7, 0, 1000, 1000);
    // A gain of 400 stays below the rollover at 1000, so the counter records that the stats were
    // tried while strength itself does not change.
    Entry(kSkillStr, 0, 400, 0);
    Info(7).weights.strength = 500;
    srvParms.SKILLCAP = 999;
    struct Case {
        std::vector<int32_t> falling;  // each at 0.1 but the first
        bool rises;
        int32_t lowered;              // tenths taken from the falling skills
    } cases[] = {
        {{}, false, 0},
        {{3}, true, 1},                  // the 1000/999 case: 0.1 drops to 0.0
        {{3, 4, 5}, true, 2},
    };
    for (const Case& c : cases) {
        Player p = Online(7, 0);
        // Ten skills at 1000 tenths make 10000 tenths, or 1000 points, one point above the cap of
        // 999. Any rise of skill 7 must then be paid for by skills whose lock is 1.
        for (int32_t k = 10; k < 20; ++k) p.ch->baseSkill[k] = 1000;  // 1000 points
        p.ch->skillLock[15] = 2;  // locked, not falling
        uint32_t fallingBefore = 0;
        for (size_t i = 0; i < c.falling.size(); ++i) {
            p.ch->skillLock[c.falling[i]] = 1;
            // A lone falling skill holds a single tenth, which tests the drop to exactly 0;
            // several hold 50 each, enough to give the two tenths expected.
            p.ch->baseSkill[c.falling[i]] = c.falling.size() == 1 ? 1 : 50;
            fallingBefore += p.ch->baseSkill[c.falling[i]];
        }
        const uint32_t sumBefore = p.ch->GetSkillSum();
        EXPECT_EQ(cSkills::AdvanceSkill(p.ch, 7, true), c.rises);
        EXPECT_EQ(p.ch->strengthGain, 400) << "the stats are tried first";
        EXPECT_EQ(p.ch->baseSkill[7], c.rises ? 1 : 0);
        uint32_t fallingAfter = 0;
        for (int32_t k : c.falling) fallingAfter += p.ch->baseSkill[k];
        EXPECT_EQ(fallingBefore - fallingAfter, static_cast<uint32_t>(c.lowered));
        EXPECT_EQ(p.ch->baseSkill[15], 1000);
        const std::vector<SentPacket> sent = Sent(p.slot);
        if (c.falling.empty()) {
            EXPECT_EQ(sumBefore, p.ch->GetSkillSum());
        } else {
            // AdvanceSkill is called directly here, and the rise of skill 7 adds no packet of its
            // own: one tenth lowered gives one packet, two tenths give two.
            EXPECT_EQ(Count(sent, 0x3A), c.falling.size() == 1 ? 1 : 2) << "each lowering is sent";
        }
    }
    Player p = Online(7, 0);
    for (int32_t k = 10; k < 20; ++k) p.ch->baseSkill[k] = 1000;
    // Takes the total to 10001 tenths. No skill of this player has lock 1, so nothing can give way
    // and the player is told so.
    p.ch->baseSkill[10] = 1001;
    cSkills::AdvanceSkill(p.ch, 7, true);
    EXPECT_TRUE(Has(Texts(p.slot), "You have reached the skill-cap of 999 and no skill can fall!"));
}

TEST_F(SkillCheckTest, NoGainFromANegativeChanceOrPastTheTop) {
    Entry(kMining, 0, -5, -5);
    Player p = Online(kMining, 300);
    // Alternates the success and failure gains, both -5, over repeated unseeded draws. A negative
    // chance must not match any draw or turn into a large unsigned one.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(cSkills::AdvanceSkill(p.ch, kMining, i % 2 == 0));
    EXPECT_EQ(p.ch->baseSkill[kMining], 300);

    Entry(kMagery, 0, 1000, 1000);
    // 65535 is the largest value the 16-bit base can hold, so one more tenth would wrap it to 0.
    // The entry gains every time, which leaves only the limit to stop it.
    Player top = Online(kMagery, 65535);
    EXPECT_FALSE(cSkills::AdvanceSkill(top.ch, kMagery, true));
    EXPECT_EQ(top.ch->baseSkill[kMagery], 65535);
}

TEST_F(SkillCheckTest, SkillNumbersOutsideTheRecordAreRefused) {
    Player p = Online(kMining, 300);
    LogCapture log;
    EXPECT_FALSE(cSkills::CheckSkill(p.ch, 53, 0, 1000));
    EXPECT_FALSE(cSkills::CheckSkill(p.ch, -1, 0, 1000));
    EXPECT_FALSE(cSkills::AdvanceSkill(p.ch, 60, true));
    cSkills::AdvanceStats(p.ch, 99);
    cSkills::UpdateSkillLevel(p.ch, 53);
    // Five calls, five errors: each entry point refuses a bad number itself and logs it exactly
    // once.
    EXPECT_EQ(log.Count('E'), 5);
    EXPECT_EQ(p.ch->strength, 50);
}

class StatGainTest : public SkillCheckTest {
protected:
    void SetUp() override {
        SkillCheckTest::SetUp();
        // With a gain of 1001 a counter at 0 passes 1000 at once, so one successful use raises the
        // stat by 1. Strength is added first and so sits at index 0 of the advance table.
        Entry(kSkillStr, 0, 1001, 0);
        Entry(kSkillDex, 0, 1001, 0);
        Entry(kSkillIntell, 0, 1001, 0);
    }
    // Every use of skill 0 draws the stats whose weight is given as 500.
    static void Weights(int32_t str, int32_t dex, int32_t intel) { Info(0).weights = {str, dex, intel}; }
    static void Stats(cCharacter* c, int16_t str, int16_t dex, int16_t intel) {
        c->strength = str;
        c->dexterity = dex;
        c->intelligence = intel;
    }
};

TEST_F(StatGainTest, AtTheCapAnotherStatGivesWay) {
    srvParms.STATCAP = 240;
    Weights(0, 0, 500);
    Player p = Online(0, 0);
    Stats(p.ch, 100, 100, 40);
    cSkills::AdvanceStats(p.ch, 0);
    EXPECT_EQ(p.ch->intelligence, 41);
    // Intelligence takes the total to 241, so one point must come off strength or dexterity. Which
    // one is left open, and only their sum is checked.
    EXPECT_EQ(p.ch->strength + p.ch->dexterity, 199);
    const std::vector<std::string> texts = Texts(p.slot);
    EXPECT_TRUE(Has(texts, "You have reached the stat-cap of 240!"));

    // Neither other stat can fall: the rise is taken back.
    srvParms.STATCAP = 42;
    Player q = Online(0, 0);
    // The total is already 42. With strength and dexterity at 1, their lowest, neither can pay for
    // the rise to 43.
    Stats(q.ch, 1, 1, 40);
    cSkills::AdvanceStats(q.ch, 0);
    EXPECT_EQ(q.ch->intelligence, 40);
    EXPECT_EQ(q.ch->strength + q.ch->dexterity, 2);

    // Two rises in one use stop at the cap too.
    srvParms.STATCAP = 151;
    Weights(500, 500, 0);
    Player r = Online(0, 0);
    // From 150, the first rise reaches the cap of 151 and the second would make 152, so the cap
    // has to be applied after each stat and not just once per use.
    Stats(r.ch, 50, 50, 50);
    cSkills::AdvanceStats(r.ch, 0);
    EXPECT_EQ(r.ch->strength + r.ch->dexterity + r.ch->intelligence, 151);
}

TEST_F(StatGainTest, TheCounterRollsPast1000WithinTheBounds) {
    Weights(500, 0, 0);
    // Replaces the strength gain from SetUp, so each case adds exactly 500 to its counter: 501
    // becomes 1001, which raises strength and leaves 1.
    Skills->qnadvance[0].successGain = 500;
    struct Case {
        bool npc;
        int16_t strength, counter;
        int16_t strengthAfter, counterAfter;
    } cases[] = {
        {false, 50, 0, 50, 500},    {false, 50, 500, 50, 1000},  // 1000 is not past it
        {false, 50, 501, 51, 1},    {false, 100, 900, 100, 400},  // a player stops at 100
        {true, 150, 900, 151, 400}, {true, 20000, 900, 20000, 400},
    };
    for (const Case& c : cases) {
        Player p = Online(0, 0);
        p.ch->npc = c.npc ? 1 : 0;
        p.ch->strength = c.strength;
        p.ch->strengthGain = c.counter;
        cSkills::AdvanceStats(p.ch, 0);
        EXPECT_EQ(p.ch->strength, c.strengthAfter) << c.strength << "/" << c.counter;
        // The counter drops by 1000 even when the stat is at its limit: 900 + 500 leaves 400 for a
        // player at 100 and for an NPC at 20000, so it cannot grow without end.
        EXPECT_EQ(p.ch->strengthGain, c.counterAfter) << c.strength << "/" << c.counter;
    }
}

TEST_F(StatGainTest, OneStatusWindowPerUse) {
    Weights(500, 500, 500);
    Info(7).weights.intelligence = 50;
    Player p = Online(7, 400);
    cSkills::AdvanceStats(p.ch, 0);
    EXPECT_EQ(p.ch->strength, 51);
    EXPECT_EQ(p.ch->dexterity, 51);
    EXPECT_EQ(p.ch->intelligence, 51);
    // Taken once and kept, because reading the slot's packets empties the queue and both the
    // window count and the texts are checked from it.
    const std::vector<SentPacket> sent = Sent(p.slot);
    EXPECT_EQ(Count(sent, 0x11), 1);
    // Skill 7 was not the one used, yet it must follow the new intelligence: 51 x 50 / 100
    // truncates to 25, and 25 x 600 / 1000 adds 15, giving 415.
    EXPECT_EQ(p.ch->skill[7], 400 + 25 * 600 / 1000) << "the effective values follow the stats";
    EXPECT_FALSE(Has(TextsOf(sent), "You have reached the stat-cap of 999!"));
}

}  // namespace
