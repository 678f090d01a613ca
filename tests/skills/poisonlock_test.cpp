// Poisoning items and picking locks: the skill windows, what each attempt
// uses up, and what lies within reach.
#include <gtest/gtest.h>

#include "skills/rogue_fixture.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int32_t kPoisoning = 30;
constexpr int32_t kLockpicking = 24;
constexpr uint16_t kBottle = 0x0F0E;
constexpr uint16_t kLockpick = 0x14FB;

// Runs a poisoning from the potion cursor to the item cursor and reads what the second reply
// sends. The using line makes pack_ public, because the case tables below reach it from lambdas
// through a PoisonTest reference, which a protected member would not allow.
class PoisonTest : public RogueTest {
public:
    using RogueTest::pack_;
    // A poison potion is known by type 19 together with morey 6, and morez holds its level from 1
    // to 4. The tests for refusals spoil one of these values or put the potion in another pack.
    cWorldItem* Potion(int32_t level, uint16_t amount = 1, cWorldItem* pack = nullptr) {
        cWorldItem* potion = Inside((pack != nullptr ? pack : pack_)->serial, 0x0F0A);
        potion->type = 19;
        potion->morey = 6;
        potion->morez = level;
        potion->amount = amount;
        return potion;
    }
    // The two cursors: the potion, then the item; the packets of the second reply.
    std::vector<SentPacket> Poison(const cWorldItem* potion, const cWorldItem* item) {
        const std::vector<SentPacket> first = Reply(155, potion->serial);
        const std::vector<SentPacket> cursors = OfId(first, 0x6C);
        EXPECT_EQ(cursors.size(), 1u);
        if (cursors.size() == 1) {
            EXPECT_EQ(cursors[0].U32(2), 156u);
        }
        // With no item given, the reply names a serial that the test has given to nothing, which
        // plays the part of an item that is missing.
        return ReplyToOpenCursor(item != nullptr ? item->serial : 0x40FFFFF0);
    }
    Texts PoisonTexts(const cWorldItem* potion, const cWorldItem* item) { return SysTexts(Poison(potion, item)); }
    // Each dose used leaves one empty bottle, whether the poison takes or not, so this count shows
    // how many doses went.
    int32_t Bottles() const { return ch_->CountItems(kBottle, -1, -1); }
};

// The skill window that a poison level must hand to the check, in tenths of a skill point.
struct WindowCase {
    int32_t level;
    int32_t low;
    int32_t high;
};

TEST_F(PoisonTest, EachLevelChecksItsWindow) {
    // Each window is 500 wide, and its lower end is the skill below which the level cannot
    // succeed. The upper end of levels 3 and 4 lies above 1000, so even a skill of 100.0 can fail
    // with them.
    const WindowCase cases[] = {{1, 0, 500}, {2, 151, 651}, {3, 551, 1051}, {4, 901, 1401}};
    for (const WindowCase& c : cases) {
        cWorldItem* dagger = Inside(pack_->serial, 0x0F52);
        // The recorded calls are cleared for each level, so that exactly one check per attempt can
        // be asserted.
        calls_.clear();
        const std::vector<SentPacket> sent = Poison(Potion(c.level), dagger);
        ASSERT_EQ(calls_.size(), 1u) << c.level;
        EXPECT_EQ(calls_[0].skill, kPoisoning);
        EXPECT_EQ(calls_[0].low, c.low) << c.level;
        EXPECT_EQ(calls_[0].high, c.high) << c.level;
        EXPECT_EQ(SysTexts(sent), Texts{"You successfully poison that item."});
        EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x0247});
        EXPECT_EQ(dagger->poisoned, c.level);
    }
}

TEST_F(PoisonTest, LevelFourNeverTakesAtNinetyAndOnlyOnTheLowestDrawAtNinetyPointOne) {
    // The other tests decide the result of the check beforehand; here the real one runs, so the
    // outcome depends on the skill and the draw.
    UseRealCheck();
    ch_->skillLock[kPoisoning] = 2;
    // Finds a seed whose first draw from 0 to 999 is 0, the luckiest one. With it 900 still fails,
    // being below the window that starts at 901, while 901 succeeds.
    const uint32_t seed = SeedWhere([] { return RandomInt(0, 999) == 0; });
    for (const uint16_t value : {900, 901}) {
        ch_->baseSkill[kPoisoning] = value;
        ch_->skill[kPoisoning] = value;
        cWorldItem* dagger = Inside(pack_->serial, 0x0F52);
        // The seed is set just before the attempt, so that the draw the check makes is the one the
        // seed was picked for. A random draw added ahead of the check would break this test.
        ScopedSeed s(seed);
        const Texts t = PoisonTexts(Potion(4), dagger);
        const bool takes = value == 901;
        EXPECT_EQ(t, Texts{takes ? "You successfully poison that item." : "You fail to apply the poison."}) << value;
        EXPECT_EQ(dagger->poisoned, takes ? 4 : 0) << value;
    }
    // The skill is still 901 from the last pass of the loop, so the draw alone makes this attempt
    // fail.
    const uint32_t other = SeedWhere([] { return RandomInt(0, 999) != 0; });
    cWorldItem* dagger = Inside(pack_->serial, 0x0F52);
    ScopedSeed s(other);
    EXPECT_EQ(PoisonTexts(Potion(4), dagger), Texts{"You fail to apply the poison."});
}

TEST_F(PoisonTest, AStrongerPoisonStaysAndThePotionIsStillUsed) {
    cWorldItem* food = Inside(pack_->serial, 0x09D0);
    food->poisoned = 3;
    cWorldItem* potion = Potion(2, 2);
    // The message reports success although the food keeps its level 3, since a weaker poison does
    // not replace a stronger one. The dose is spent all the same: the potion goes from 2 to 1 and
    // one bottle appears.
    EXPECT_EQ(PoisonTexts(potion, food), Texts{"You successfully poison that item."});
    EXPECT_EQ(food->poisoned, 3);
    EXPECT_EQ(potion->amount, 1);
    EXPECT_EQ(Bottles(), 1);

    // The next check is made to fail. A failed attempt costs a dose too, and as it is the last one
    // the potion is deleted and the second bottle appears.
    checks_ = {false};
    EXPECT_EQ(PoisonTexts(potion, food), Texts{"You fail to apply the poison."});
    EXPECT_EQ(FindItemBySerial(potion->serial), nullptr) << "the last dose is gone";
    EXPECT_EQ(Bottles(), 2);
}

// One refused attempt. The items are made by a function when the case runs, not when the table is
// built, so each case finds only what it and the earlier cases have placed.
struct PoisonRefusal {
    const char* what;
    std::function<std::pair<cWorldItem*, cWorldItem*>(PoisonTest&)> place;  // potion, item
    Texts texts;
};

TEST_F(PoisonTest, OnlyOwnPotionsOnItemsWithinReach) {
    const std::vector<PoisonRefusal> cases = {
        {"not a poison", [](PoisonTest& t) {
             cWorldItem* p = t.Potion(2);
             p->morey = 1;
             return std::make_pair(p, Inside(t.pack_->serial, 0x0F52));
         },
         {"That is not a valid poison!"}},
        {"a potion in someone else's pack", [](PoisonTest& t) {
             cWorldItem* other = nullptr;
             Townsman("Vic", 1001, 1000, &other);
             return std::make_pair(t.Potion(2, 1, other), Inside(t.pack_->serial, 0x0F52));
         },
         {"That is not a valid poison!"}},
        {"a potion on the ground", [](PoisonTest& t) {
             // This potion is right in type and level and only one tile away. It is refused purely
             // because it does not lie in the poisoner's own pack.
             cWorldItem* p = Ground(1001, 1000, 0x0F0A);
             p->type = 19;
             p->morey = 6;
             p->morez = 2;
             return std::make_pair(p, Inside(t.pack_->serial, 0x0F52));
         },
         {"That is not a valid poison!"}},
        {"an item in another's pack", [](PoisonTest& t) {
             cWorldItem* other = nullptr;
             Townsman("Vic", 1001, 1000, &other);
             return std::make_pair(t.Potion(2), Inside(other->serial, 0x09D0));
         },
         {"You can't poison that item."}},
        {"an item another wears", [](PoisonTest& t) {
             cCharacter* v = Townsman("Vic", 1001, 1000);
             cWorldItem* sword = Inside(v->serial, 0x0F5E);
             sword->layer = 1;
             return std::make_pair(t.Potion(2), sword);
         },
         {"You can't poison that item."}},
        {"an item on the ground 3 tiles away", [](PoisonTest& t) {
             // Three tiles is the first distance refused; the test below poisons food at two
             // tiles.
             return std::make_pair(t.Potion(2), Ground(1003, 1000, 0x09D0));
         },
         {"That is too far away."}},
        {"a missing item", [](PoisonTest& t) { return std::make_pair(t.Potion(2), static_cast<cWorldItem*>(nullptr)); },
         {"You can't poison that item."}},
    };
    for (const PoisonRefusal& c : cases) {
        auto [potion, item] = c.place(*this);
        calls_.clear();
        // Bottles are compared with the count before the attempt. Together with the empty call
        // list and the unchanged amount this shows that a refusal comes before the skill check and
        // before anything is used up.
        const int32_t bottles = Bottles();
        EXPECT_EQ(PoisonTexts(potion, item), c.texts) << c.what;
        EXPECT_TRUE(calls_.empty()) << c.what;
        EXPECT_EQ(potion->amount, 1) << c.what;
        EXPECT_EQ(Bottles(), bottles) << c.what;
        // The case of the missing item has no item to look at.
        if (item != nullptr) {
            EXPECT_EQ(item->poisoned, 0) << c.what;
        }
    }
}

TEST_F(PoisonTest, OwnWornItemsAndItemsCloseByArePoisoned) {
    cWorldItem* sword = Inside(ch_->serial, 0x0F5E);
    // A worn item lies directly in the character, not in the backpack, and is told by its layer.
    // The same sword worn by someone else is refused in the table above.
    sword->layer = 1;
    EXPECT_EQ(PoisonTexts(Potion(1), sword), Texts{"You successfully poison that item."});
    EXPECT_EQ(sword->poisoned, 1);
    cWorldItem* food = Ground(1002, 1000, 0x09D0);
    EXPECT_EQ(PoisonTexts(Potion(2), food), Texts{"You successfully poison that item."});
    EXPECT_EQ(food->poisoned, 2);
}

TEST_F(PoisonTest, AnUnknownLevelIsLoggedAndUsesNothing) {
    LogCapture log;
    cWorldItem* dagger = Inside(pack_->serial, 0x0F52);
    // Level 5 has no window. The attempt ends with an error in the log and no word to the player,
    // before the check and before the dose is taken.
    cWorldItem* potion = Potion(5);
    EXPECT_TRUE(PoisonTexts(potion, dagger).empty());
    EXPECT_TRUE(log.Contains('E', "switch reached default"));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(potion->amount, 1);
    EXPECT_EQ(Bottles(), 0);
}

// Starts each test with three lockpicks in the pack, already set as the last used item, because
// the reply to cursor 162 names only the lock and the pick is taken from lastUsedItem. The members
// are public for the lambdas in the refusal table.
class LockTest : public RogueTest {
protected:
    void SetUp() override {
        RogueTest::SetUp();
        pick_ = Inside(pack_->serial, kLockpick);
        pick_->amount = 3;
        pick_->pileable = 1;
        ch_->lastUsedItem = pick_->serial;
    }

public:
    // Places a chest dx tiles east of the rogue. The type tells whether it is locked, so the tests
    // set it directly and read it back to see whether the lock opened.
    cWorldItem* Chest(int32_t type, int dx = 1) {
        cWorldItem* chest = Ground(1000 + dx, 1000, 0x0E42);
        chest->type = type;
        return chest;
    }
    cWorldItem* pick_ = nullptr;
    using RogueTest::ch_;
    using RogueTest::pack_;
};

TEST_F(LockTest, TheDoubleClickedLockpickOpensTheCursor) {
    // The pick set by the fixture is forgotten, so the lock can only open if the double-click
    // itself records the pick.
    ch_->lastUsedItem = -1;
    cWorldItem* chest = Chest(8);
    // Packet 0x06 carries the serial in four bytes, highest first.
    Dispatch(slot_, {0x06, static_cast<uint8_t>(pick_->serial >> 24), static_cast<uint8_t>(pick_->serial >> 16),
                     static_cast<uint8_t>(pick_->serial >> 8), static_cast<uint8_t>(pick_->serial)});
    const std::vector<SentPacket> cursors = OfId(Sent(slot_), 0x6C);
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors[0].U32(2), 162u);
    EXPECT_EQ(SysTexts(ReplyToOpenCursor(chest->serial)), Texts{"You manage to pick the lock."});
    EXPECT_EQ(chest->type, 1);
}

// A locked type and the type it must turn into once picked.
struct LockCase {
    int32_t locked;
    int32_t opened;
};

TEST_F(LockTest, EachLockedKindOpensToItsUnlockedForm) {
    for (const LockCase& c : {LockCase{8, 1}, LockCase{13, 12}, LockCase{64, 63}}) {
        cWorldItem* lock = Chest(c.locked);
        calls_.clear();
        const std::vector<SentPacket> sent = Reply(162, lock->serial);
        EXPECT_EQ(SysTexts(sent), Texts{"You manage to pick the lock."}) << c.locked;
        EXPECT_EQ(lock->type, c.opened);
        EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x0241});
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0].skill, kLockpicking);
        EXPECT_EQ(calls_[0].low, 0);
        EXPECT_EQ(calls_[0].high, 1000);
        // Open already.
        EXPECT_EQ(ReplyTexts(162, lock->serial), Texts{"That is not locked."});
        // The second try finds the lock open and is refused before the check, so the count is
        // still the one call from the first try.
        EXPECT_EQ(calls_.size(), 1u);
    }
}

TEST_F(LockTest, AKeyedLockCannotBePicked) {
    ch_->skill[kLockpicking] = 1000;
    cWorldItem* chest = Chest(8);
    // A value in more ties the lock to a key. Then not even a skill of 1000 helps, and no check is
    // made.
    chest->SetMore(0x40001234);
    EXPECT_EQ(ReplyTexts(162, chest->serial), Texts{"That cannot be unlocked without a key."});
    EXPECT_EQ(chest->type, 8);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(LockTest, AFailedPickBreaksOnDrawsAboveFifty) {
    cWorldItem* chest = Chest(8);
    int broke = 0, kept = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        int32_t draw = 0;
        {
            // Works out beforehand the draw that the attempt will make from the same seed. It has
            // its own block so that this seed is given up before the attempt sets its own. The
            // check is decided in advance, so the breaking draw must be the first one made.
            ScopedSeed replica(seed);
            draw = Random15() % 100;
        }
        pick_->amount = 3;
        ScopedSeed s(seed);
        checks_ = {false};
        const Texts t = ReplyTexts(162, chest->serial);
        // Draws of 51 to 99 break the pick, which is 49 in 100. Only one pick of the stack is
        // lost, so 3 become 2.
        const bool breaks = draw > 50;
        EXPECT_EQ(t, Texts{breaks ? "You broke your lockpick!" : "You fail to open the lock."}) << draw;
        EXPECT_EQ(pick_->amount, breaks ? 2 : 3) << draw;
        ++(breaks ? broke : kept);
    }
    // Makes sure that the sixty seeds covered both outcomes; otherwise the loop could pass with
    // one of them untested.
    EXPECT_GT(broke, 0);
    EXPECT_GT(kept, 0);
    // The edges of the breaking draws.
    for (const int32_t draw : {0, 50, 51, 99}) {
        const uint32_t seed = SeedWhere([draw] { return Random15() % 100 == draw; });
        pick_->amount = 3;
        ScopedSeed s(seed);
        checks_ = {false};
        ReplyTexts(162, chest->serial);
        EXPECT_EQ(pick_->amount, draw > 50 ? 2 : 3) << draw;
    }
    EXPECT_EQ(chest->type, 8);
}

// One refused try at a lock. An empty list of texts means that the refusal is silent, not that the
// text goes unchecked.
struct PickRefusal {
    const char* what;
    std::function<cWorldItem*(LockTest&)> place;  // the lock; the pick is set up too
    Texts texts;
};

TEST_F(LockTest, OnlyAnOwnLockpickOnALockWithinReach) {
    const std::vector<PickRefusal> cases = {
        {"the last used item is no lockpick", [](LockTest& t) {
             t.ch_->lastUsedItem = Inside(t.pack_->serial, 0x0F52)->serial;
             return t.Chest(8);
         },
         {}},
        {"a lockpick on the ground", [](LockTest& t) {
             t.ch_->lastUsedItem = Ground(1001, 1000, kLockpick)->serial;
             return t.Chest(8);
         },
         {}},
        {"a lockpick in another's pack", [](LockTest& t) {
             cWorldItem* other = nullptr;
             Townsman("Vic", 1001, 1000, &other);
             t.ch_->lastUsedItem = Inside(other->serial, kLockpick)->serial;
             return t.Chest(8);
         },
         {}},
        {"a lock 3 tiles away", [](LockTest& t) { return t.Chest(8, 3); }, {"That is too far away."}},
        {"a locked-down chest", [](LockTest& t) {
             cWorldItem* c = t.Chest(8);
             // A chest with movable 4 is refused without a word, even though it is one tile away
             // and of a locked type.
             c->movable = 4;
             return c;
         },
         {}},
        {"a box in a far character's pack", [](LockTest&) {
             cWorldItem* other = nullptr;
             // A box inside a pack has no place of its own on the ground, so its distance is that
             // of the character who carries it, here ten tiles.
             Townsman("Vic", 1010, 1000, &other);
             cWorldItem* box = Inside(other->serial, 0x0E7D);
             box->type = 8;
             return box;
         },
         {"That is too far away."}},
    };
    for (const PickRefusal& c : cases) {
        // Several cases point lastUsedItem at something else, so the good pick is set again before
        // each one.
        ch_->lastUsedItem = pick_->serial;
        cWorldItem* lock = c.place(*this);
        calls_.clear();
        EXPECT_EQ(ReplyTexts(162, lock->serial), c.texts) << c.what;
        EXPECT_EQ(lock->type, 8) << c.what;
        EXPECT_TRUE(calls_.empty()) << c.what;
        EXPECT_EQ(pick_->amount, 3) << c.what;
    }
}

}  // namespace
