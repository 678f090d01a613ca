// Bandages applied through the bandage cursor: who is resurrected, cured or
// healed with which skills, what the healer is told, whether a bandage is
// used and the hands are held, and the rules before any of it.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "net/entries.h"
#include "skills/healer_fixture.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

// These numbers index baseSkill and skill on a character and are also what a recorded CheckCall
// carries in its skill member, so expected and actual checks compare directly.
constexpr int32_t kAnatomy = 1;
constexpr int32_t kAnimalLore = 2;
constexpr int32_t kHealing = 17;
constexpr int32_t kVeterinary = 39;
// The cursor number a bandage target is sent and answered with. The double-click test at the end
// expects the same 130 from the real item use.
constexpr int32_t kCursor = 130;

// Whose house the ghost stands in. kNone leaves the house lookup returning null; the other two
// place a house item and differ in its ownSerial.
enum class House { kNone, kOthers, kOwn };

// Lives at namespace scope because the lookup lambda captures nothing and reads this pointer when
// it is called. A case therefore changes the house by assigning here, without building a new
// lambda.
cWorldItem* testHouse = nullptr;

// Looks for one complete, exact line among those received. Further lines are tolerated, so an
// empty list of expected texts in the treatment table leaves the messages of that row unexamined.
bool Has(const Texts& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class HealingTest : public HealerTest {
protected:
    // The house pointer is dropped before the base teardown so that it does not carry over into
    // the next test.
    void TearDown() override {
        testHouse = nullptr;
        HealerTest::TearDown();
    }
    // Sets the healer's four treatment skills, in tenths of a point: 799 stands for 79.9. All four
    // are overwritten on a call, so one case leaves nothing behind for the next. Note that the
    // parameter order is not the order of the skill numbers.
    void Skills(uint16_t healing, uint16_t anatomy, uint16_t veterinary, uint16_t lore) {
        SetSkill(ch_, kHealing, healing);
        SetSkill(ch_, kAnatomy, anatomy);
        SetSkill(ch_, kVeterinary, veterinary);
        SetSkill(ch_, kAnimalLore, lore);
    }
};

// The rows sit on both sides of the entry limits. Resurrection takes 80.0 in both skills, so 800
// and 800 pass while 799 with 1000 does not. Curing needs more than 60.0: 600 is refused and 601
// passes. The body picks the pair, healing with anatomy for a human and veterinary with animal
// lore for a dog; the poisoned rows refused for a low skill give the other pair 1000 or 0 to show
// it has no say.
TEST_F(HealingTest, PatientStateBodyAndSkillsDecideTheTreatment) {
    struct Case {
        const char* what;
        uint16_t body;
        bool dead;
        int32_t poisoned;
        // Strength 200 serves as full health in this test, so 30 here means 170 hit points. The
        // dog healed successfully gets 100, which leaves room for the largest gain of 80.
        int32_t hurt;  // hit points below full
        House house;
        uint16_t healing, anatomy, veterinary, lore;
        // Scripted outcomes for the skill checks. A row that is refused before any check has none,
        // and a row with a single false shows that a failed first check ends the attempt without
        // trying the second skill.
        std::vector<bool> checks;
        Texts texts;
        std::vector<int32_t> checked;  // skills checked, in order
        // Kept apart from held because the two can differ: a failed attempt on a hurt dog holds
        // the hands but leaves the pile at five.
        bool used;                     // one bandage taken
        bool held;                     // the hands are held
        // Immediate change in hit points. A failed human bandage gives 1 and a successful one 0,
        // since its healing comes later through a timed effect. The successful dog row has -1
        // because its gain is drawn at random.
        int32_t hpGain;                // -1 not looked at
    } cases[] = {
        {"ghost, anatomy 79.9", kHumanBody, true, 0, 0, House::kNone, 800, 799, 0, 0, {},
         {"You are not skilled enough to resurrect"}, {}, false, false, -1},
        {"ghost, healing 79.9", kHumanBody, true, 0, 0, House::kNone, 799, 1000, 0, 0, {},
         {"You are not skilled enough to resurrect"}, {}, false, false, -1},
        {"ghost, both 80.0", kHumanBody, true, 0, 0, House::kNone, 800, 800, 0, 0, {true, true},
         {"Because of your skill, you were able to resurrect the ghost."}, {kHealing, kAnatomy}, true, true, -1},
        {"ghost, the healing check fails", kHumanBody, true, 0, 0, House::kNone, 800, 800, 0, 0, {false},
         {"You failed to resurrect the ghost"}, {kHealing}, true, true, -1},
        {"ghost, the anatomy check fails", kHumanBody, true, 0, 0, House::kNone, 1000, 1000, 0, 0, {true, false},
         {"You failed to resurrect the ghost"}, {kHealing, kAnatomy}, true, true, -1},
        {"ghost in another's house", kHumanBody, true, 0, 0, House::kOthers, 1000, 1000, 0, 0, {},
         {"That player is in someone else's house!"}, {}, false, false, -1},
        {"ghost in its own house", kHumanBody, true, 0, 0, House::kOwn, 1000, 1000, 0, 0, {true, true},
         {"Because of your skill, you were able to resurrect the ghost."}, {kHealing, kAnatomy}, true, true, -1},
        {"poisoned dog, veterinary 60.0", kDogBody, false, 2, 10, House::kNone, 1000, 1000, 600, 1000, {},
         {"You are not skilled enough to cure poison.",
          "The poison in your target's system counters the bandage's effect."},
         {}, false, false, -1},
        {"poisoned dog, animal lore 60.0", kDogBody, false, 2, 10, House::kNone, 0, 0, 1000, 600, {},
         {"You are not skilled enough to cure poison.",
          "The poison in your target's system counters the bandage's effect."},
         {}, false, false, -1},
        {"poisoned dog, both 60.1", kDogBody, false, 2, 10, House::kNone, 0, 0, 601, 601, {true, true},
         {"Because of your skill, you were able to counter the poison."}, {kVeterinary, kAnimalLore}, true, true, 0},
        {"poisoned human, healing skills 60.0", kHumanBody, false, 2, 10, House::kNone, 600, 1000, 1000, 1000, {},
         {"You are not skilled enough to cure poison.",
          "The poison in your target's system counters the bandage's effect."},
         {}, false, false, -1},
        {"poisoned human, the anatomy check fails", kHumanBody, false, 2, 10, House::kNone, 700, 700, 0, 0,
         {true, false}, {"You fail to counter the poison"}, {kHealing, kAnatomy}, true, true, 0},
        {"unhurt", kHumanBody, false, 0, 0, House::kNone, 1000, 1000, 0, 0, {}, {"That being is not damaged"}, {},
         false, false, -1},
        {"hurt human, the check fails", kHumanBody, false, 0, 30, House::kNone, 1000, 1000, 0, 0, {false},
         {"You apply the bandages, but they barely help!"}, {kHealing}, true, true, 1},
        {"hurt human, the check succeeds", kHumanBody, false, 0, 30, House::kNone, 1000, 1000, 0, 0, {true},
         {}, {kHealing}, true, true, 0},
        {"hurt dog, the check fails", kDogBody, false, 0, 30, House::kNone, 0, 0, 1000, 1000, {false},
         {"You are not skilled enough to heal that creature."}, {kVeterinary}, false, true, 0},
        {"hurt dog, the check succeeds", kDogBody, false, 0, 100, House::kNone, 0, 0, 1000, 1000, {true},
         {"You apply the bandages and the creature looks a bit healthier."}, {kVeterinary}, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Skills(c.healing, c.anatomy, c.veterinary, c.lore);
        // The same healer serves all rows, so a delay left by the previous one must go; otherwise
        // a refused row, which expects 0 left, would still find up to 7000.
        ch_->useDelay.Clear();
        cCharacter* patient = Patient(c.body);
        // Replaces the 100 set by Patient, making 200 the full value that hurt is subtracted from.
        patient->strength = 200;
        patient->hp = 200 - c.hurt;
        patient->poisoned = c.poisoned;
        if (c.dead) {
            patient->dead = 1;
            patient->hp = 0;
        }
        testHouse = nullptr;
        // The item is put on the patient's tile. For kOthers the owner is the healer, so the rule
        // looks at the ghost's ownership: even the healer's own house counts as someone else's.
        if (c.house != House::kNone) {
            testHouse = Ground(patient->pos.x, patient->pos.y, 0x4064);
            testHouse->ownSerial = c.house == House::kOwn ? patient->serial : ch_->serial;
        }
        // Installed again on each pass because the end of the loop puts a lookup in place that
        // returns null. The position is ignored; what matters is the pointer set just above.
        laterEntries.findHouseAt = [](const cCoord&) { return testHouse; };
        cWorldItem* bandages = Bandages(5);
        // Script and record are renewed together right before the answer, so the recorded calls
        // belong to this bandage alone.
        checks_.assign(c.checks.begin(), c.checks.end());
        calls_.clear();

        const Texts texts = SysTexts(OnChar(kCursor, patient));

        for (const std::string& t : c.texts) EXPECT_TRUE(Has(texts, t)) << t;
        std::vector<int32_t> checked;
        for (const CheckCall& call : calls_) checked.push_back(call.skill);
        EXPECT_EQ(checked, c.checked);
        // One bandage of the five is taken, on success and on most failures alike; a refusal
        // leaves the pile whole.
        EXPECT_EQ(bandages->amount, c.used ? 4 : 5);
        // The delay is compared exactly, which works because the test moves no clock between the
        // answer and this line.
        EXPECT_EQ(DelayLeft(ch_->useDelay), c.held ? 7000u : 0u);
        // For the failed human bandage this is 200 - 30 + 1 = 171. Ghosts are left out, as their
        // hit points start from 0 and not from hurt.
        if (c.hpGain >= 0 && !c.dead) {
            EXPECT_EQ(patient->hp, 200 - c.hurt + c.hpGain);
        }
        if (c.dead) {
            // The expected state follows from the expected message: a row that promises the
            // success line must leave the patient alive, and the other ghost rows must leave it
            // dead.
            const bool back = Has(c.texts, "Because of your skill, you were able to resurrect the ghost.");
            EXPECT_EQ(patient->dead == 0, back);
        }
        if (c.poisoned > 0) {
            // Same derivation for poison: cured means 0, while a refused or failed attempt keeps
            // the level of 2 unchanged.
            const bool cured = Has(c.texts, "Because of your skill, you were able to counter the poison.");
            EXPECT_EQ(patient->poisoned, cured ? 0 : c.poisoned);
        }
        laterEntries.findHouseAt = [](const cCoord&) -> cWorldItem* { return nullptr; };
        tmpEffects.Clear();
        patient->pos.x = 3000;  // out of the way of the next case
    }
}

// The lower bound of a check equals the limit for trying the treatment: 800 for resurrection, 600
// for a cure, 0 for plain healing. Success thus grows harder to miss only from the entry limit
// upward, with 1000 as the upper bound throughout.
TEST_F(HealingTest, TheCheckWindowsOfEachTreatment) {
    struct Case {
        const char* what;
        uint16_t body;
        bool dead;
        int32_t poisoned;
        std::vector<CheckCall> calls;
    } cases[] = {
        {"resurrection", kHumanBody, true, 0, {{kHealing, 800, 1000}, {kAnatomy, 800, 1000}}},
        {"curing a human", kHumanBody, false, 1, {{kHealing, 600, 1000}, {kAnatomy, 600, 1000}}},
        {"curing a dog", kDogBody, false, 1, {{kVeterinary, 600, 1000}, {kAnimalLore, 600, 1000}}},
        {"healing a human", kHumanBody, false, 0, {{kHealing, 0, 1000}}},
        {"healing a dog", kDogBody, false, 0, {{kVeterinary, 0, 1000}}},
    };
    // Full skills pass every entry limit, so each case gets as far as its checks.
    Skills(1000, 1000, 1000, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* patient = Patient(c.body);
        // Half of the 100 strength given by Patient, so that a living patient is not turned away
        // as undamaged.
        patient->hp = c.dead ? 0 : 50;
        patient->dead = c.dead ? 1 : 0;
        patient->poisoned = c.poisoned;
        Bandages();
        ch_->useDelay.Clear();
        // Two successes are offered even where one check is expected; the count below then shows
        // that plain healing makes a single check.
        checks_.assign({true, true});
        calls_.clear();
        OnChar(kCursor, patient);
        // Has to stop the test on a mismatch, since the loop below indexes the expected list by
        // the number of recorded calls.
        ASSERT_EQ(calls_.size(), c.calls.size());
        for (size_t i = 0; i < calls_.size(); ++i) {
            EXPECT_EQ(calls_[i].skill, c.calls[i].skill);
            EXPECT_EQ(calls_[i].low, c.calls[i].low);
            EXPECT_EQ(calls_[i].high, c.calls[i].high);
        }
        tmpEffects.Clear();
        patient->pos.x = 3000;
    }
}

// The gain is cut to what is missing before it is halved: at least 43 is drawn, 30 is missing, so
// 30 / 2 = 15 ends up in more1. The time in more3 depends on who is treated, 4 for another and 10
// for oneself.
TEST_F(HealingTest, HumanHealingStartsTheBandageEffectForHalfTheGain) {
    Skills(1000, 1000, 0, 0);
    struct Case {
        const char* what;
        bool self;
        uint8_t seconds;
    } cases[] = {{"another patient", false, 4}, {"the healer himself", true, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the self case patient and healer are one object, so the effect's source and
        // destination carry the same serial.
        cCharacter* patient = c.self ? ch_ : Patient(kHumanBody);
        patient->strength = 100;
        patient->hp = 70;  // 30 below full: every gain from 43 up fills it
        Bandages();
        ch_->useDelay.Clear();
        checks_.assign({true});
        OnChar(kCursor, patient);
        // EffectOn returns the first match, so the effects are cleared at the end of a pass to
        // keep an older one from being found here.
        const TmpEffect* e = EffectOn(patient, 35);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->source, ch_->serial);
        EXPECT_EQ(e->more1, 15);
        EXPECT_EQ(e->more2, 0);
        EXPECT_EQ(e->more3, c.seconds);
        EXPECT_EQ(patient->hp, 70) << "the effect heals, not the bandage";
        tmpEffects.Clear();
        if (!c.self) patient->pos.x = 3000;
    }
}

// The healing's course is told to the patient: the one bandaged, not the
// one bandaging (who is told only when he bandaged himself).
TEST_F(HealingTest, ThePatientIsToldOfTheHealing) {
    Skills(1000, 1000, 0, 0);
    const struct Case {
        const char* what;
        bool self;
    } cases[] = {{"another player", false}, {"the healer himself", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* patient = c.self ? ch_ : Patient(kHumanBody, 1, "Pat");
        // Read after the patient is made, because Patient is what fills patientSlot_. Swapping
        // these two lines would listen on the previous connection, or on -1.
        const int32_t patientSlot = c.self ? slot_ : patientSlot_;
        patient->strength = 200;
        // With 100 missing, even the largest gain of 80 fits without being cut.
        patient->hp = 100;
        Bandages();
        ch_->useDelay.Clear();
        checks_.assign({true});
        // Discards what creating the patient sent to that connection, so the comparison below sees
        // the healing message alone.
        Sent(patientSlot);
        const Texts healer = SysTexts(OnChar(kCursor, patient));
        // OnChar has already drained the healer's connection. When he is his own patient a second
        // read would come back empty, so the first result is reused.
        const Texts told = c.self ? healer : SysTexts(Sent(patientSlot));
        EXPECT_EQ(told, Texts{"You start healing yourself..."});
        if (!c.self) {
            EXPECT_TRUE(healer.empty()) << "the healer is not healing himself";
        }
        Texts later;
        // A step of 10000 milliseconds covers the longer of the two effect times, the 10 seconds
        // of self-healing. The first expiry brings the message about continuing and the second the
        // one about finishing, so two steps run the effect to its end.
        for (int step = 0; step < 2; ++step) {
            AdvanceClock(10000);
            servertime += 10000;
            tmpEffects.CheckExpired();
            for (const std::string& t : SysTexts(Sent(patientSlot))) later.push_back(t);
        }
        EXPECT_EQ(later, (Texts{"You continue to heal...", "You finished healing."}));
        // Covers the later stages too: a healer treating someone else hears nothing while the
        // effect runs.
        if (!c.self) {
            EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
        }
        tmpEffects.Clear();
        if (!c.self) patient->pos.x = 3000;
    }
}

TEST_F(HealingTest, FullSkillsDrawTheGainBetween43And80) {
    // A fixed seed makes the draws repeat from run to run. The range 43 to 80 has 38 values, so
    // 400 draws hit each about ten times on average and both ends can be expected to turn up.
    ScopedSeed seed(60);
    Skills(1000, 1000, 1000, 1000);
    struct Case {
        const char* what;
        uint16_t body;
    } cases[] = {{"human, over the effect", kHumanBody}, {"dog, at once", kDogBody}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* patient = Patient(c.body);
        // Both start outside the possible range, so the first draw replaces them.
        int32_t low = 1000;
        int32_t high = -1;
        for (int i = 0; i < 400; ++i) {
            // Hit points are reset on each round and full health is far off, so no gain is cut
            // short and the rounds do not add up.
            patient->strength = 500;
            patient->hp = 100;
            Bandages();
            ch_->useDelay.Clear();
            checks_.assign({true});
            OnChar(kCursor, patient);
            int32_t gain = patient->hp - 100;
            // A human's hit points have not moved yet, so the difference above is 0 and the amount
            // is taken from the effect instead.
            if (c.body == kHumanBody) {
                const TmpEffect* e = EffectOn(patient, 35);
                ASSERT_NE(e, nullptr);
                gain = e->more1;  // half the gain
                tmpEffects.Clear();
            }
            low = std::min(low, gain);
            high = std::max(high, gain);
        }
        if (c.body == kHumanBody) {
            // Integer division rounds down: 43 / 2 is 21 and 80 / 2 is 40.
            EXPECT_EQ(low, 43 / 2);
            EXPECT_EQ(high, 80 / 2);
        } else {
            EXPECT_EQ(low, 43);
            EXPECT_EQ(high, 80);
        }
        patient->pos.x = 3000;
    }
}

TEST_F(HealingTest, TheUseBlocksTheNextDoubleClickForSevenSeconds) {
    ScopedClock clock(5000);
    Skills(1000, 1000, 0, 0);
    cCharacter* patient = Patient(kHumanBody);
    patient->hp = 50;
    cWorldItem* bandages = Bandages();
    // A failed check is enough here: the attempt still takes a bandage and still starts the delay.
    checks_.assign({false});
    OnChar(kCursor, patient);
    EXPECT_EQ(ch_->useDelay.deadline, servertime + 7000);
    // One millisecond before the deadline the delay still blocks; on the deadline itself it has
    // passed.
    servertime += 6999;
    EXPECT_FALSE(ch_->useDelay.Passed());
    servertime += 1;
    EXPECT_TRUE(ch_->useDelay.Passed());
    EXPECT_EQ(bandages->amount, 4);
}

// The crime lies in the attempt, as the check is scripted to fail in all cases. It takes a healer
// of notoriety 4 and a different patient of notoriety 1 or 2; a healer already at 2, or one
// treating himself, gains no new criminal time.
TEST_F(HealingTest, AnInnocentHealingAWrongdoerBecomesCriminal) {
    Skills(1000, 1000, 0, 0);
    struct Case {
        const char* what;
        int32_t criminalTime;
        uint8_t notoriety;
        bool self;
        uint8_t healerNotoriety;
        bool criminal;
    } cases[] = {
        {"a criminal, the bandage failing", 90000, 2, false, 4, true},
        {"a murderer", 0, 1, false, 4, true},
        {"an innocent", 0, 4, false, 4, false},
        {"a criminal healer healing a criminal", 90000, 2, false, 2, false},
        {"a criminal healing himself", 90000, 2, true, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first two cases turn the healer criminal, so his time and notoriety are put back
        // before the next patient is treated.
        ch_->criminalTime = c.self ? c.criminalTime : 0;
        ch_->notoriety = c.healerNotoriety;
        cCharacter* patient = c.self ? ch_ : Patient(kHumanBody);
        patient->criminalTime = c.criminalTime;
        patient->notoriety = c.notoriety;
        patient->hp = 50;
        // When the patient is the healer, the assignment through patient has just overwritten his
        // notoriety with 2. This restores 4, so that case tests an innocent-looking healer who
        // still has criminal time running.
        if (c.self) ch_->notoriety = c.healerNotoriety;
        Bandages();
        ch_->useDelay.Clear();
        checks_.assign({false});
        // Taken after the setup, so a difference can come from the bandaging alone. In the self
        // case it is 90000 and must not be renewed.
        const int32_t before = ch_->criminalTime;
        const Texts texts = SysTexts(OnChar(kCursor, patient));
        EXPECT_EQ(Has(texts, "You are now a criminal!"), c.criminal);
        EXPECT_EQ(ch_->criminalTime != before, c.criminal);
        EXPECT_TRUE(Has(texts, "You apply the bandages, but they barely help!"));
        if (!c.self) patient->pos.x = 3000;
    }
}

TEST_F(HealingTest, NothingHappensWithoutTheHealersOwnBandagesOrInReach) {
    Skills(1000, 1000, 0, 0);
    cCharacter* other = nullptr;
    Other(&other, "Owen", 1001, 1000);
    cWorldItem* othersPack = PackOf(other);
    struct Case {
        const char* what;
        // A function and not a plain serial, so that the items are created when their case runs
        // and not while the table is built.
        std::function<int32_t()> lastUsed;  // serial used last
        int dx;
        Texts texts;
        bool works;
    } cases[] = {
        {"bandages in a bag in the pack", [this] {
             // Two levels down still counts as the healer's own: the pile inside the bag drops
             // from 3 to 2.
             cWorldItem* bag = Inside(pack_->serial, 0x0E76);
             cWorldItem* b = Inside(bag->serial, 0x0E21);
             b->amount = 3;
             return b->serial;
         }, 1, {}, true},
        {"a dagger used last", [this] { return Stack(0x0F52, 1)->serial; }, 1, {}, false},
        {"bandages on the ground", [this] {
             cWorldItem* b = Ground(1000, 1000, 0x0E21);
             b->amount = 3;
             return b->serial;
         }, 1, {}, false},
        {"a stale serial", [] { return 0x4FFFFFFF; }, 1, {}, false},
        {"the patient 2 tiles away", [this] { return Stack(0x0E21, 3)->serial; }, 2,
         {"You are not close enough to apply the bandages."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* patient = Patient(kHumanBody, c.dx);
        patient->hp = 50;
        ch_->lastUsedItem = c.lastUsed();
        ch_->useDelay.Clear();
        // Failure gives a fixed gain of 1, so the working case can expect exactly 51 where a
        // success would start an effect.
        checks_.assign({false});
        calls_.clear();
        const Texts texts = SysTexts(OnChar(kCursor, patient));
        if (c.works) {
            EXPECT_EQ(patient->hp, 51);
            // The pile was made inside the case's function, so it is looked up again through the
            // serial used last.
            EXPECT_EQ(FindItemBySerial(ch_->lastUsedItem)->amount, 2);
        } else {
            // Compared as a complete list: a wrong or missing item is passed over in silence,
            // while distance gets its own message.
            EXPECT_EQ(texts, c.texts);
            EXPECT_EQ(patient->hp, 50);
            EXPECT_TRUE(calls_.empty());
            EXPECT_FALSE(ch_->useDelay.IsSet());
        }
        patient->pos.x = 3000;
    }
    // Bandages in another player's pack are not the healer's to use.
    cWorldItem* foreign = Inside(othersPack->serial, 0x0E21);
    foreign->amount = 3;
    ch_->lastUsedItem = foreign->serial;
    // Makes the other player a patient worth healing, hurt and one tile from the starting point,
    // so that the owner of the pack is what stops the attempt.
    other->hp = 50;
    other->strength = 100;
    calls_.clear();
    EXPECT_TRUE(SysTexts(OnChar(kCursor, other)).empty());
    EXPECT_EQ(foreign->amount, 3);
    EXPECT_EQ(other->hp, 50);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(HealingTest, FightsAndResurrectionByBandagesFollowTheSettings) {
    // Full skills, so the ghost is refused because of the setting and not for lack of skill.
    Skills(1000, 1000, 0, 0);
    struct Case {
        const char* what;
        int32_t inCombat;
        int32_t canRes;
        bool healerAtWar;
        bool patientDead;
        Texts texts;
    } cases[] = {
        {"no bandaging in a fight", 0, 1, true, false, {"You can`t heal while in a fight!"}},
        {"bandaging in a fight allowed", 1, 1, true, false, {"You apply the bandages, but they barely help!"}},
        {"bandages cannot resurrect", 1, 0, false, true, {"Too late! The bandages won't help anymore."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings and the war state are written for each case, so none depends on what the
        // one before left.
        srvParms.BANDAGEINCOMBAT = c.inCombat;
        srvParms.BANDAGECANRES = c.canRes;
        ch_->war = c.healerAtWar ? 1 : 0;
        cCharacter* patient = Patient(kHumanBody);
        patient->hp = c.patientDead ? 0 : 50;
        patient->dead = c.patientDead ? 1 : 0;
        cWorldItem* bandages = Bandages();
        ch_->useDelay.Clear();
        checks_.assign({false});
        EXPECT_EQ(SysTexts(OnChar(kCursor, patient)), c.texts);
        // Derived from the expected message: the allowed fight takes one bandage, the two refusals
        // take none.
        const bool used = c.texts[0] == "You apply the bandages, but they barely help!";
        EXPECT_EQ(bandages->amount, used ? 4 : 5);
        patient->pos.x = 3000;
    }
}

TEST_F(HealingTest, ACuredPatientIsRedrawnForTheHealerAndItsOwnClient) {
    Skills(1000, 1000, 0, 0);
    cCharacter* patient = Patient(kHumanBody);
    patient->poisoned = 3;
    Bandages();
    checks_.assign({true, true});
    const std::vector<SentPacket> toHealer = OnChar(kCursor, patient);
    // Patient put the human on its own connection, so its packets are read separately from the
    // healer's.
    const std::vector<SentPacket> toPatient = Sent(patientSlot_);
    EXPECT_EQ(patient->poisoned, 0);
    for (const auto* sent : {&toHealer, &toPatient}) {
        bool drawn = false;
        // The serial follows the packet id and a two-byte length, hence offset 3. Packets drawing
        // other characters may be among them; one match is enough.
        for (const SentPacket& p : OfId(*sent, 0x78)) drawn = drawn || p.U32(3) == static_cast<uint32_t>(patient->serial);
        EXPECT_TRUE(drawn);
    }
}

// Its player has left: the ghost is no longer in the world, and a target
// on it is a missing one.
TEST_F(HealingTest, AGhostThatCannotComeBackIsNoSuccess) {
    Skills(1000, 1000, 0, 0);
    cCharacter* ghost = Patient(kHumanBody);
    ghost->dead = 1;
    ghost->hp = 0;
    // Marks the ghost's connection as having no player. Skills and scripted checks would allow a
    // resurrection, so this alone makes the difference.
    perm[static_cast<uint32_t>(patientSlot_)] = 0;
    cWorldItem* bandages = Bandages();
    checks_.assign({true, true});
    const int32_t before = bandages->amount;
    EXPECT_EQ(SysTexts(OnChar(kCursor, ghost)), Texts{});
    EXPECT_EQ(ghost->dead, 1);
    EXPECT_EQ(bandages->amount, before) << "nothing is used on him";
}

TEST_F(HealingTest, DoubleClickedBandagesAskForThePatientAndHealIt) {
    Skills(1000, 1000, 0, 0);
    cCharacter* patient = Patient(kHumanBody);
    patient->hp = 50;
    // Made with Stack and not Bandages, which would set lastUsedItem itself. Here the double-click
    // has to record the pile, or the answer to the cursor would find no bandages to use.
    cWorldItem* bandages = Stack(0x0E21, 2);
    Dispatch(slot_, testclient::DoubleClickPacket(static_cast<uint32_t>(bandages->serial)));
    ASSERT_EQ(targetNumber[static_cast<uint32_t>(slot_)], 130);
    Sent(slot_);
    // Clears whatever delay the double-click may have left, so that it cannot affect the bandaging
    // that follows.
    ch_->useDelay.Clear();
    checks_.assign({false});
    Dispatch(slot_, testclient::TargetReplyPacket(130, static_cast<uint32_t>(patient->serial), patient->pos.x,
                                                  patient->pos.y, 0, patient->GetBody()));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You apply the bandages, but they barely help!"});
    EXPECT_EQ(patient->hp, 51);
    EXPECT_EQ(bandages->amount, 1);
}

}  // namespace
