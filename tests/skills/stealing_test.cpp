// Stealing from packs, the random theft, being caught and the dip.
#include <gtest/gtest.h>

#include "server/notoriety.h"
#include "society/guildstones.h"
#include "skills/rogue_fixture.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

// Each test sends the theft cursor's answer, 205 with the serial of an item or a character, and
// compares the system texts it brings. The fixture's checks_ scripts the result of the skill check
// and calls_ records the checks made; with nothing scripted the check passes.
class StealTest : public RogueTest {
protected:
    void SetUp() override {
        RogueTest::SetUp();
        // The base value sets how heavy an item may be, while the effective skill below decides
        // whether a successful theft is noticed. The tests change the two separately.
        ch_->baseSkill[kStealing] = 1000;
        ch_->skill[kStealing] = 1000;  // never noticed after the attempt
        ch_->intelligence = 50;
    }
public:
    // The table cases below set up through a reference to the fixture.
    using RogueTest::ch_;
    using RogueTest::pack_;
    // A victim next to the thief, with a pack.
    cCharacter* Victim(cWorldItem** pack, int dx = 1) { return Townsman("Vic", 1000 + dx, 1000, pack); }
};

struct ChainCase {
    const char* what;
    uint16_t base;                // the thief's base STEALING
    // Runs only when its case comes up, so that each case builds its own victim in the live world.
    // It returns the item to be clicked.
    std::function<cWorldItem*(StealTest&)> place;
    Texts texts;
    // Drives three checks at once: whether the item changes container, whether it lands in the
    // thief's pack and whether one skill check was made.
    bool taken;
};

// The refusals depend on what lies between the item and its owner: a chain through bags up to the
// victim's pack is open to theft, while a worn item, a bank box or no owner at all is refused.
TEST_F(StealTest, ItemTheftFollowsTheChainToTheOwnersPack) {
    const std::vector<ChainCase> cases = {
        {"worn by the victim", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             cCharacter* v = t.Victim(&pack);
             // The container is the victim himself, not his pack, so the chain ends at a character
             // without passing through a pack.
             cWorldItem* hat = Thing(v->serial, 0x1715, 100);
             hat->layer = 6;
             return hat;
         },
         {"You cannot steal that."}, false},
        {"on the ground", 1000, [](StealTest&) { cWorldItem* g = Ground(1001, 1000, 0x0F10); g->weight = 10; return g; },
         {"You cannot steal that."}, false},
        {"in the thief's own pack", 1000, [](StealTest& t) { return Thing(t.pack_->serial, 0x0F10, 10); },
         {"You catch yourself red handed."}, false},
        {"a vendor's pack", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack)->npcAiType = 17;
             return Thing(pack->serial, 0x0F10, 10);
         },
         {"You cannot steal that."}, false},
        {"a victim 2 tiles away", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack, 2);
             return Thing(pack->serial, 0x0F10, 10);
         },
         {"You are too far away to steal that item."}, false},
        {"600 at 49.9", 499,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack);
             // This and the next case pin the weight limit at base 499: 600 still goes and 601
             // does not, so the limit itself is allowed. The effective skill stays at 1000, which
             // shows that only the base value counts here.
             return Thing(pack->serial, 0x0F10, 600);
         },
         {"You successfully steal that item."}, true},
        {"601 at 49.9", 499,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack);
             return Thing(pack->serial, 0x0F10, 601);
         },
         {"That is too heavy."}, false},
        {"1700 at 100.0", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack);
             return Thing(pack->serial, 0x0F10, 1700);
         },
         {"You successfully steal that item."}, true},
        {"1701 at 100.0", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack);
             return Thing(pack->serial, 0x0F10, 1701);
         },
         {"That is too heavy."}, false},
        {"a pile weighs per piece", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack);
             cWorldItem* pile = Thing(pack->serial, 0x0F10, 100);
             // 18 pieces of 100 weigh 1800, above the 1700 allowed at base 1000. Judged by the
             // single weight of 100 the pile would pass.
             pile->amount = 18;
             return pile;
         },
         {"That is too heavy."}, false},
        {"in a bag in the victim's pack", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack);
             // The search has to climb two containers, bag and then pack, before it meets the
             // victim.
             cWorldItem* bag = Inside(pack->serial, 0x0E76);
             bag->type = 1;
             return Thing(bag->serial, 0x0F10, 10);
         },
         {"You successfully steal that item."}, true},
        {"in a bank box", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             cCharacter* v = t.Victim(&pack);
             cWorldItem* bank = Inside(v->serial, 0x09AB);
             // The box hangs on the victim directly, on its own layer, so an item in it has the
             // right owner but does not lie in his pack.
             bank->layer = 29;
             bank->type = 1;
             return Thing(bank->serial, 0x0F10, 10);
         },
         {"You cannot steal that."}, false},
        {"a newbie item", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack);
             cWorldItem* item = Thing(pack->serial, 0x0F10, 10);
             // On this path a newbie item gets the general refusal; the random theft below answers
             // the same item with a text of its own.
             item->priv = 2;
             return item;
         },
         {"You cannot steal that."}, false},
        {"a god's pack", 1000,
         [](StealTest& t) {
             cWorldItem* pack = nullptr;
             t.Victim(&pack)->priv = 0x01;
             return Thing(pack->serial, 0x0F10, 10);
         },
         {"You can't steal from gods."}, false},
    };
    for (const ChainCase& c : cases) {
        ch_->baseSkill[kStealing] = c.base;
        cWorldItem* item = c.place(*this);
        // Remembered because the item of one case starts in the thief's own pack. Comparing with
        // pack_ alone would count that refusal as a theft.
        const int32_t before = item->contSerial;
        calls_.clear();
        EXPECT_EQ(ReplyTexts(205, item->serial), c.texts) << c.what;
        EXPECT_EQ(item->contSerial != before, c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(item->contSerial, pack_->serial) << c.what;
        }
        // A refusal must come before the skill check, so none is recorded; a theft makes exactly
        // one.
        EXPECT_EQ(calls_.size(), c.taken ? 1u : 0u) << c.what;
        if (c.taken) {
            EXPECT_EQ(calls_[0].skill, kStealing);
            EXPECT_EQ(calls_[0].low, 0);
            EXPECT_EQ(calls_[0].high, 1000);
        }
    }
}

TEST_F(StealTest, AMissingItemCannotBeStolen) {
    // No item has this serial. The lookup's failure is answered with the same words as a forbidden
    // item.
    EXPECT_EQ(ReplyTexts(205, 0x40FFFFF0), Texts{"You cannot steal that."});
}

TEST_F(StealTest, AFailedTheftIsCaughtOneTimeInSixteen) {
    cWorldItem* pack = nullptr;
    cCharacter* victim = Victim(&pack);
    // A criminal victim keeps the thief from turning criminal when caught, which would add "You
    // are now a criminal!" to the texts compared below.
    victim->notoriety = kNotoCriminal;
    cWorldItem* item = Thing(pack->serial, 0x0F10, 10);
    int caught = 0;
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        bool expect = false;
        {
            // A second generator run with the same seed foretells the roll that the theft will
            // make. It works because the scripted check draws nothing, so the caught roll is the
            // first draw. The block ends this seed before the real one starts.
            ScopedSeed replica(seed);
            expect = Random15() % 16 == 0;
        }
        ScopedSeed s(seed);
        checks_ = {false};
        const Texts t = ReplyTexts(205, item->serial);
        if (expect) {
            ++caught;
            EXPECT_EQ(t, (Texts{"You failed to steal that item.", "You have been caught!"})) << seed;
        } else {
            EXPECT_EQ(t, Texts{"You failed to steal that item."}) << seed;
        }
    }
    // Guards against an empty proof: if no seed led to a capture, the loop would have tested only
    // the quiet failures.
    EXPECT_GT(caught, 0);
    EXPECT_EQ(item->contSerial, pack->serial);
}

TEST_F(StealTest, ASuccessIsNoticedWhenTheDrawExceedsTheEffectiveSkill) {
    // Lowers only the effective skill. The draw runs from 0 to 1000 and must exceed 500, so 500
    // goes unnoticed and 501 is noticed; at the fixture's 1000 no draw could be high enough.
    ch_->skill[kStealing] = 500;
    cWorldItem* pack = nullptr;
    cCharacter* victim = Victim(&pack);
    victim->notoriety = kNotoCriminal;
    int noticed = 0, unnoticed = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        bool expect = false;
        {
            ScopedSeed replica(seed);
            expect = Random15() % 1001 > 500;
        }
        // A new item each round, since the one before has moved to the thief's pack and would be
        // refused there.
        cWorldItem* item = Thing(pack->serial, 0x0F10, 10);
        ScopedSeed s(seed);
        const Texts t = ReplyTexts(205, item->serial);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.front(), "You successfully steal that item.");
        EXPECT_EQ(t.size() == 2 && t[1] == "You have been caught!", expect) << seed;
        ++(expect ? noticed : unnoticed);
    }
    EXPECT_GT(noticed, 0);
    EXPECT_GT(unnoticed, 0);
}

// The shout and the crime are separate results. The shout follows the victim's notoriety alone,
// while the crime also needs that he did not attack the thief first and is not in the thief's
// guild.
struct CaughtCase {
    const char* what;
    uint8_t notoriety;
    bool victimAttacks;
    bool guildMate;
    bool shout;
    bool criminal;
};

TEST_F(StealTest, ACaughtThiefBecomesCriminalOnlyForAnInnocentVictim) {
    const CaughtCase cases[] = {
        {"innocent", kNotoInnocent, false, false, true, true},
        {"criminal", kNotoCriminal, false, false, false, false},
        {"innocent that attacked the thief", kNotoInnocent, true, false, true, false},
        {"innocent of the thief's guild", kNotoInnocent, false, true, true, false},
    };
    cGuildStuff guilds;
    // The global points at a local object, so it is cleared at the end of the test before that
    // object dies.
    guildManager = &guilds;
    // One seed whose first draw means "caught" serves all cases, so that they differ only in the
    // victim.
    const uint32_t seed = SeedWhere([] { return Random15() % 16 == 0; });
    for (const CaughtCase& c : cases) {
        // The thief is the same character throughout, so a crime or an attacker left from one case
        // would decide the next.
        ch_->criminalTime = 0;
        ch_->attackerSerial = -1;
        cWorldItem* pack = nullptr;
        cCharacter* victim = Victim(&pack);
        victim->notoriety = c.notoriety;
        if (c.victimAttacks) ch_->SetAttacker(victim);
        // Guild 0 on both sides does not make them guild mates: the plain innocent case has it and
        // still makes the thief a criminal.
        ch_->guildNumber = c.guildMate ? 5 : 0;
        victim->guildNumber = c.guildMate ? 5 : 0;
        cWorldItem* item = Thing(pack->serial, 0x0F10, 10);
        // Seeded only after the victim and the item exist, so that nothing drawn while making them
        // could shift the caught roll.
        ScopedSeed s(seed);
        checks_ = {false};
        const std::vector<SentPacket> sent = Reply(205, item->serial);
        EXPECT_EQ(Said(sent, victim, "Guards!! A thief is amoung us!"), c.shout) << c.what;
        EXPECT_EQ(ch_->criminalTime != 0, c.criminal) << c.what;
        const Texts t = SysTexts(sent);
        // Counted rather than searched for, so that a repeated announcement fails as well.
        EXPECT_EQ(std::count(t.begin(), t.end(), "You are now a criminal!"), c.criminal ? 1 : 0) << c.what;
        victim->pos.x = 3000;  // out of the next case's sight
    }
    guildManager = nullptr;
}

// Victim and onlookers are players here, each with a slot of his own whose packets can be read.
// The victim is told every time without a draw, the near onlooker by chance and the distant one
// not at all.
TEST_F(StealTest, TheVictimAndSomeOnlookersAreToldOfACaughtThief) {
    ch_->intelligence = 50;
    cCharacter* victim = nullptr;
    const int32_t victimSlot = Other(&victim, "Vic", 1001, 1000);
    cWorldItem* pack = PackOf(victim);
    victim->notoriety = kNotoCriminal;
    cCharacter* near = nullptr;
    const int32_t nearSlot = Other(&near, "Nosy", 1005, 1000);
    near->intelligence = 10;  // below the thief's: only the 1 in 10 draw tells
    cCharacter* far = nullptr;
    const int32_t farSlot = Other(&far, "Away", 1030, 1000);
    // Twice as clever as the thief, so only the 30 tiles between them can explain why he hears
    // nothing.
    far->intelligence = 100;
    int told = 0, untold = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        bool expect = false;
        {
            ScopedSeed replica(seed);
            // An uncaught failure tells nobody and is skipped. Otherwise this roll uses up the
            // first draw, and the second one belongs to the near onlooker.
            if (Random15() % 16 != 0) continue;  // only failures that are caught
            expect = Random15() % 10 == 0;
        }
        cWorldItem* item = Thing(pack->serial, 0x0F10, 10, "a ruby");
        ScopedSeed s(seed);
        checks_ = {false};
        Reply(205, item->serial);
        EXPECT_EQ(SysTexts(Sent(victimSlot)), Texts{"You notice Tess trying to steal a ruby from you!"});
        const Texts seen = SysTexts(Sent(nearSlot));
        if (expect) {
            ++told;
            EXPECT_EQ(seen, Texts{"You notice Tess trying to steal a ruby from Vic!"}) << seed;
        } else {
            ++untold;
            EXPECT_TRUE(seen.empty()) << seed;
        }
        EXPECT_TRUE(SysTexts(Sent(farSlot)).empty());
    }
    // Only about one seed in sixteen gets past the skip, some four of 60, and one in ten of those
    // tells the onlooker. The told count may therefore be 0 and is not asserted.
    EXPECT_GT(untold, 0);
    // An onlooker as clever as the thief is also told on an even draw.
    near->intelligence = 50;
    // The draws must come in the order of the theft itself: caught, then the 1 in 10 missed, then
    // an even number. Equal intelligence, 50 against 50, is enough for this last chance.
    const uint32_t seed = SeedWhere([] { return Random15() % 16 == 0 && Random15() % 10 != 0 && Random15() % 2 == 0; });
    cWorldItem* item = Thing(pack->serial, 0x0F10, 10, "a ruby");
    ScopedSeed s(seed);
    checks_ = {false};
    Reply(205, item->serial);
    EXPECT_EQ(SysTexts(Sent(nearSlot)), Texts{"You notice Tess trying to steal a ruby from Vic!"});
    (void)told;
}

// Clicking a character instead of an item makes the theft pick from his pack. With a single item
// in it, the pick is certain and its name can be expected.
TEST_F(StealTest, RandomTheftTakesAnItemOfTheVictimsPack) {
    cWorldItem* pack = nullptr;
    cCharacter* victim = Victim(&pack);
    cWorldItem* gem = Thing(pack->serial, 0x0F10, 10, "a sapphire");
    EXPECT_EQ(ReplyTexts(205, victim->serial),
              (Texts{"You reach into Vic's pack and try to take something...a sapphire",
                     "You successfully steal that item."}));
    EXPECT_EQ(gem->contSerial, pack_->serial);
}

struct RandomCase {
    const char* what;
    std::function<cCharacter*(StealTest&)> victim;
    Texts texts;
};

// The texts also show the order of the refusals. Distance, oneself and vendors are settled before
// an item is named; gods, newbie items and weight come after the "You reach into" line.
TEST_F(StealTest, RandomTheftRefusals) {
    const std::vector<RandomCase> cases = {
        {"no backpack", [](StealTest&) { return Npc("Vic", 1001, 1000, 0x0190); },
         {"bad luck, your victim doesnt have a backpack"}},
        {"an empty pack", [](StealTest& t) { return t.Victim(nullptr); }, {"your victim doesn't have posessions"}},
        {"2 tiles away: nothing named", [](StealTest& t) {
             cWorldItem* pack = nullptr;
             cCharacter* v = t.Victim(&pack, 2);
             Thing(pack->serial, 0x0F10, 10, "a sapphire");
             return v;
         },
         {"You are too far away to steal that item."}},
        {"oneself", [](StealTest& t) {
             // Gives the thief something to lose, so that the refusal can't come from an empty
             // pack.
             Thing(t.pack_->serial, 0x0F10, 10);
             return t.ch_;
         },
         {"You catch yourself red handed."}},
        {"a vendor", [](StealTest& t) {
             cWorldItem* pack = nullptr;
             cCharacter* v = t.Victim(&pack);
             v->npcAiType = 17;
             Thing(pack->serial, 0x0F10, 10);
             return v;
         },
         {"You cannot steal that."}},
        {"a god", [](StealTest& t) {
             cWorldItem* pack = nullptr;
             cCharacter* v = t.Victim(&pack);
             // Another privilege bit than the 0x01 of the item theft test; either one makes the
             // victim a god.
             v->priv = 0x80;
             Thing(pack->serial, 0x0F10, 10, "a sapphire");
             return v;
         },
         {"You reach into Vic's pack and try to take something...a sapphire", "You can't steal from gods."}},
        {"a newbie item", [](StealTest& t) {
             cWorldItem* pack = nullptr;
             cCharacter* v = t.Victim(&pack);
             Thing(pack->serial, 0x0F10, 10, "a sapphire")->priv = 2;
             return v;
         },
         {"You reach into Vic's pack and try to take something...a sapphire", "That item has no value to you."}},
        {"too heavy", [](StealTest& t) {
             cWorldItem* pack = nullptr;
             cCharacter* v = t.Victim(&pack);
             Thing(pack->serial, 0x0F10, 1701, "an anvil");
             return v;
         },
         {"You reach into Vic's pack and try to take something...an anvil", "That is too heavy."}},
    };
    for (const RandomCase& c : cases) {
        cCharacter* victim = c.victim(*this);
        calls_.clear();
        EXPECT_EQ(ReplyTexts(205, victim->serial), c.texts) << c.what;
        EXPECT_TRUE(calls_.empty()) << c.what;
        // Takes the victim out of the way of the next case. In the "oneself" case he is the thief,
        // who must stay where the others can be reached.
        if (victim != ch_) victim->pos.x = 3000;
    }
}

TEST_F(StealTest, AFailedRandomTheftIsCaughtOneTimeInFive) {
    cWorldItem* pack = nullptr;
    cCharacter* victim = Victim(&pack);
    victim->notoriety = kNotoCriminal;
    Thing(pack->serial, 0x0F10, 10, "a sapphire");
    int caught = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        bool expect = false;
        {
            ScopedSeed replica(seed);
            // Drawn even though the pack holds a single item, so leaving it out would shift the
            // caught roll by one.
            Random15();  // the item drawn
            expect = Random15() % 5 == 0;
        }
        ScopedSeed s(seed);
        checks_ = {false};
        const Texts t = ReplyTexts(205, victim->serial);
        // Stops the test here if texts are missing, because the next line reads t[1]. The first
        // text is the one that names the item.
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[1], "You failed to steal that item.");
        EXPECT_EQ(t.size() == 3 && t[2] == "You have been caught!", expect) << seed;
        caught += expect ? 1 : 0;
    }
    EXPECT_GT(caught, 0);
}

// A thief takes only from a victim who could catch him: a player on his
// connection or waiting out his delayed logout, not one who has left the
// world and stands nowhere but in the saved position of his character.
TEST_F(StealTest, NothingIsTakenFromAPlayerWhoHasLoggedOut) {
    // Within this test the name hides the fixture's Victim(). The giver is made with Other()
    // instead, as he needs a connection that can be closed.
    enum Victim { kOnline, kDelayedLogout, kLoggedOut };
    struct Case {
        const char* who;
        Victim state;
        bool byItem;
    };
    const Case cases[] = {
        {"online beside the thief, by the character", kOnline, false},
        {"online beside the thief, by the item", kOnline, true},
        {"in his delayed logout beside the thief, by the character", kDelayedLogout, false},
        {"in his delayed logout beside the thief, by the item", kDelayedLogout, true},
        {"logged out on the thief's tile, by the character", kLoggedOut, false},
        {"logged out on the thief's tile, by the item", kLoggedOut, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        cCharacter* giver = nullptr;
        // The logged-out giver stands on the thief's own tile, so that distance can't be the
        // reason why nothing is taken.
        const int32_t giverSlot = Other(&giver, "Giver", c.state == kLoggedOut ? 1000 : 1001, 1000);
        cWorldItem* pack = PackOf(giver);
        cWorldItem* rune = Thing(pack->serial, 0x1F14, 10, "a blank recall rune");
        if (c.state != kOnline) {
            // He leaves the way every player does: outside a house his
            // character waits out the delayed logout, then goes.
            EXPECT_FALSE(Network->Disconnect(giverSlot, false));
            if (c.state == kLoggedOut) {
                // Puts the end of the wait one tick in the past, so that the next call finishes
                // the logout without the clock having to move.
                giver->logoutTime = static_cast<int32_t>(servertime - 1);
                EXPECT_TRUE(Network->FinishDelayedLogouts());
                EXPECT_EQ(giver->GetSocket(), -1);
            }
        }
        calls_.clear();
        const Texts told = ReplyTexts(205, c.byItem ? rune->serial : giver->serial);
        if (c.state == kLoggedOut) {
            // The attempt passes in silence, without even a refusal. The front() is evaluated only
            // if the check fails, when there is a text to show.
            EXPECT_TRUE(told.empty()) << told.front();
            EXPECT_EQ(rune->contSerial, pack->serial);
            EXPECT_TRUE(calls_.empty()) << "no attempt is made";
        } else {
            Texts expected;
            // Only the pick from the whole pack announces what it found; an item clicked directly
            // goes straight to the result.
            if (!c.byItem) expected.push_back("You reach into Giver's pack and try to take something...a blank recall rune");
            expected.push_back("You successfully steal that item.");
            EXPECT_EQ(told, expected);
            EXPECT_EQ(rune->contSerial, pack_->serial);
        }
        // Out of the next case's reach, whatever he is now.
        giver->pos.x = 3000;
        // A giver still waiting or connected is taken off the network too, so that each case
        // starts without the one before.
        if (c.state == kDelayedLogout) {
            giver->logoutTime = static_cast<int32_t>(servertime - 1);
            Network->FinishDelayedLogouts();
        } else if (c.state == kOnline) {
            Network->Disconnect(giverSlot, true);
        }
    }
}

// The limit is on the effective skill: 300 is refused with a text and no check, 299 makes one
// check with the sound and no text. Both cursors, 205 and 213, must behave alike.
TEST_F(StealTest, TheDipTrainsOnlyBelowThirty) {
    cWorldItem* dip = Ground(1001, 1000, 0x1E2C);
    for (const int32_t cursor : {205, 213}) {
        ch_->skill[kStealing] = 300;
        calls_.clear();
        std::vector<SentPacket> sent = Reply(cursor, dip->serial);
        EXPECT_EQ(SysTexts(sent), Texts{"You learn nothing from practicing here"}) << cursor;
        EXPECT_TRUE(calls_.empty());
        EXPECT_TRUE(Sounds(sent).empty());

        ch_->skill[kStealing] = 299;
        sent = Reply(cursor, dip->serial);
        EXPECT_TRUE(SysTexts(sent).empty());
        ASSERT_EQ(calls_.size(), 1u) << cursor;
        EXPECT_EQ(calls_[0].skill, kStealing);
        EXPECT_EQ(calls_[0].high, 1000);
        EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x0249});
    }
}

}  // namespace
