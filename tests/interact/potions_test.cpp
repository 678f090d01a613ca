/*
 * Checks what drinking a potion does to the drinker and the pile, how kegs describe themselves and
 * fill bottles, how a slot machine trades a stake for a prize, and how map coordinates become
 * sextant text. The fixtures build on ItemUseTest for a player, a pack and a connection slot.
 * Packets are kept until Sent reads them, so Drink and Play empty the slot before the call and
 * return only what the call itself sent. Chance is handled by fixing a roll with SeedRoll just
 * before the call, by accepting a range, or by trying many seeds.
 */
#include "interact/potions.h"

#include <cstring>

#include "interact/itemuse_fixture.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "world/itemstuff.h"

namespace {

// Starts the drinker low, at 10 hit points, stamina and mana, so a gain shows without running into
// the upper limit.
class PotionTest : public ItemUseTest {
protected:
    void SetUp() override {
        ItemUseTest::SetUp();
        Stacks(kEmptyBottleId);
        user_->SetHp(10);
        user_->SetStamina(10);
        user_->mana = 10;
        user_->poisoned = 0;
    }

    // morey holds the kind and morez the strength. The default pile of two leaves one potion after
    // a drink, so a test can tell a used potion (amount 1) from an untouched one (2) without the
    // item being deleted.
    cWorldItem* Potion(int32_t kind, int32_t strength, uint16_t amount = 2, uint16_t id = 0x0F0C) {
        cWorldItem* p = Inside(pack_->serial, id);
        p->type = 19;
        p->morey = kind;
        p->morez = strength;
        p->amount = amount;
        p->pileable = 1;
        return p;
    }
    // The packets returned are those of the user's slot, even when someone else drinks.
    std::vector<SentPacket> Drink(cWorldItem* potion, cCharacter* who = nullptr) {
        Sent(slot_);
        usepotion(who != nullptr ? who : user_, potion);
        return Sent(slot_);
    }
    int32_t Bottles(const cWorldItem* pack, uint16_t id = kEmptyBottleId) {
        int32_t n = 0;
        for (const cWorldItem* b : ItemsIn(pack, id)) n += b->amount;
        return n;
    }
};

TEST_F(PotionTest, KindsAndStrengths) {
    // Ranges stand where the amount is rolled. A greater heal from 10 must end within 31 to 50, a
    // gain of 21 to 40. Limits are tried from just below: 99 hit points stop at 100, and mana 95 +
    // 6 + 20 stops at 100 instead of 121. Agility rows leave stamina unchecked, and strength rows
    // leave hit points unchecked.
    struct Case {
        const char* what;
        int32_t kind, strength;
        std::function<void(cCharacter*)> setup;
        int hpLo, hpHi, staminaLo, staminaHi, mana;  // afterwards; -1 not looked at
        const char* text;
        int32_t effect;  // timed effect on the drinker, 0 none
        uint16_t sound;  // the potion's own sound
    } cases[] = {
        {"agility", 1, 1, nullptr, 10, 10, -1, -1, 10, "You feel more agile!", 6, 0x1E7},
        {"greater agility", 1, 2, nullptr, 10, 10, -1, -1, 10, "You feel much more agile!", 6, 0x1E7},
        {"lesser heal", 4, 1, [](cCharacter* c) { c->skill[17] = 1000; }, 26, 30, 10, 10, 10, "You feel better!", 0,
         0x1F2},
        {"heal", 4, 2, [](cCharacter* c) { c->skill[17] = 500; }, 36, 45, 10, 10, 10, "You feel more healty!", 0,
         0x1F2},
        {"greater heal", 4, 3, nullptr, 31, 50, 10, 10, 10, "You feel much more healthy!", 0, 0x1F2},
        {"heal at full health", 4, 1, [](cCharacter* c) { c->SetHp(99); }, 100, 100, 10, 10, 10, "You feel better!",
         0, 0x1F2},
        {"refresh", 7, 1, nullptr, 10, 10, 31, 40, 10, "You feel more energetic!", 0, 0x1F2},
        {"total refresh", 7, 2, nullptr, 10, 10, 51, 80, 10, "You feel much more energetic!", 0, 0x1F2},
        {"strength", 8, 1, nullptr, -1, -1, 10, 10, 10, "You feel more strong!", 8, 0x1EE},
        {"greater strength", 8, 2, nullptr, -1, -1, 10, 10, 10, "You feel much more strong!", 8, 0x1EE},
        {"mana", 9, 1, [](cCharacter* c) { c->mana = 20; }, 10, 10, 10, 10, 20 + 3 + 10, nullptr, 0, 0x1E7},
        {"greater mana", 9, 2, [](cCharacter* c) { c->mana = 20; }, 10, 10, 10, 10, 20 + 6 + 20, nullptr, 0, 0x1E7},
        {"mana up to the intelligence", 9, 2, [](cCharacter* c) { c->mana = 95; }, 10, 10, 10, 10, 100, nullptr, 0,
         0x1E7},
        {"night sight", 5, 1, nullptr, 10, 10, 10, 10, 10, nullptr, 2, 0x1E3},
        {"poison", 6, 2, nullptr, 10, 10, 10, 10, 10, "You poisoned yourself! *sigh*", 0, 0x246},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share one drinker, so whatever the last potion left must go first. Both agility
        // rows use effect 6, for instance, and without the clearing the second would find two of
        // them instead of one.
        tmpEffects.Clear();
        user_->SetHp(10);
        user_->SetStamina(10);
        user_->mana = 10;
        user_->poisoned = 0;
        user_->skill[17] = 0;
        for (cWorldItem* b : ItemsIn(pack_, kEmptyBottleId)) itemManager->DeleteItem(b);
        if (c.setup) c.setup(user_);
        cWorldItem* potion = Potion(c.kind, c.strength);
        // Set for every kind, though only the mana rows expect anything from it: 20 + 300/100 + 10
        // = 33 for mana and 20 + 300/50 + 20 = 46 for greater mana.
        potion->morex = 300;  // mana bonus: 300/100 or 300/50
        const auto sent = Drink(potion);
        if (c.hpLo >= 0) {
            EXPECT_GE(user_->GetHp(), c.hpLo);
            EXPECT_LE(user_->GetHp(), c.hpHi);
        }
        if (c.staminaLo >= 0) {
            EXPECT_GE(user_->GetStamina(), c.staminaLo);
            EXPECT_LE(user_->GetStamina(), c.staminaHi);
        }
        EXPECT_EQ(user_->mana, c.mana);
        EXPECT_EQ(SysTexts(sent), c.text != nullptr ? Texts{c.text} : Texts{});
        if (c.effect != 0) {
            EXPECT_EQ(Effects(c.effect, user_->serial).size(), 1u);
        }
        const auto sounds = Sounds(sent);
        // Exactly two sounds, in this order: the potion's own and then the gulp.
        ASSERT_EQ(sounds.size(), 2u);
        EXPECT_EQ(sounds[0], c.sound);
        EXPECT_EQ(sounds[1], 0x30) << "the gulp";
        EXPECT_EQ(OfId(sent, 0x6E).size(), 1u) << "a human on foot drinks";
        EXPECT_EQ(potion->amount, 1);
        EXPECT_EQ(Bottles(pack_), 1);
    }
}

TEST_F(PotionTest, StatBonusesAndNightSightLast) {
    // Fixes the next roll from 1 to 20 at 7, so it must come right before the drink; another draw
    // in between would use it up. Greater agility adds 10 to the roll: 7 + 10 = 17, and dexterity
    // goes from 100 to 117. The strength potion further down adds 5 to its roll: 3 + 5 = 8.
    SeedRoll(1, 20, 7);
    Drink(Potion(1, 2));
    auto agile = Effects(6, user_->serial);
    ASSERT_EQ(agile.size(), 1u);
    EXPECT_EQ(agile[0]->more1, 17);
    EXPECT_EQ(agile[0]->expiry, servertime + 120000u);
    EXPECT_EQ(user_->GetDexterity(), 117);

    SeedRoll(1, 10, 3);
    Drink(Potion(8, 1));
    auto strong = Effects(8, user_->serial);
    ASSERT_EQ(strong.size(), 1u);
    EXPECT_EQ(strong[0]->more1, 8);
    EXPECT_EQ(strong[0]->expiry, servertime + 120000u);

    timeLightParms.INLORPOTIONFIXEDTIME = 2;
    timeLightParms.INLORPOTIONVARTIME = 5;
    cWorldItem* sight = Potion(5, 1);
    // The potion's own 500 scales the variable part of the time: 5 minutes * 500/1000 = 150
    // seconds, on top of the fixed 2 minutes, or 120 seconds.
    sight->SetMoreB(500);
    Drink(sight);
    auto night = Effects(2, user_->serial);
    ASSERT_EQ(night.size(), 1u);
    EXPECT_EQ(night[0]->expiry, servertime + (120u + 150u) * 1000u);
}

TEST_F(PotionTest, CureBoundaries) {
    // Most rows come in pairs around a limit: the highest roll that still cures and the next one,
    // which fails. At strength 1 the limits for poison 1 to 4 are 80, 40, 20 and 5; at strength 2
    // they are 100, 80, 40 and 20. A roll equal to the limit cures. Poison 0 has nothing to cure,
    // but the potion is used up all the same.
    struct Case {
        int32_t poison, strength, roll;
        bool cured;
    } cases[] = {
        {0, 1, 50, false}, {1, 1, 80, true},  {1, 1, 81, false}, {2, 1, 40, true},  {2, 1, 41, false},
        {3, 1, 20, true},  {3, 1, 21, false}, {4, 1, 5, true},   {4, 1, 6, false},  {1, 2, 100, true},
        {2, 2, 80, true},  {2, 2, 81, false}, {3, 2, 40, true},  {3, 2, 41, false}, {4, 2, 20, true},
        {4, 2, 21, false}, {2, 3, 100, true}, {3, 3, 80, true},  {4, 3, 60, true},  {4, 3, 61, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("poison " + std::to_string(c.poison) + " strength " + std::to_string(c.strength) + " roll " +
                     std::to_string(c.roll));
        user_->poisoned = c.poison;
        SeedRoll(1, 100, c.roll);
        const auto sent = Drink(Potion(2, c.strength));
        const char* text = c.poison == 0 ? "The potion had no effect."
                           : c.cured     ? "The poison was cured."
                                         : "The potion was not able to cure this poison.";
        EXPECT_EQ(SysTexts(sent), Texts{text});
        EXPECT_EQ(user_->poisoned, c.cured ? 0 : c.poison);
        // Only a cure has a sound ahead of the gulp; otherwise the gulp comes first.
        EXPECT_EQ(Sounds(sent).front(), c.cured ? 0x1E0 : 0x30);
        // Drawn to himself (a player of no account shows as leaving the view).
        EXPECT_FALSE(OfId(sent, 0x78).empty() && OfId(sent, 0x1D).empty()) << "the drinker is redrawn";
    }
    // 20 rows, one potion drunk from a new pile in each. The bottles are not cleared between rows,
    // so they add up.
    EXPECT_EQ(Bottles(pack_), 20) << "every cure potion is drunk";
}

TEST_F(PotionTest, PoisonIsStoredAtMostFour) {
    cWorldItem* potion = Potion(6, 7);
    Drink(potion);
    // The potion itself is changed from 7 to 4, not just the poison given to the drinker, so the
    // rest of the pile carries the lowered strength too.
    EXPECT_EQ(potion->morez, 4);
    EXPECT_EQ(user_->poisoned, 4);
    // No stronger poison: nothing more, but the potion is drunk.
    const auto sent = Drink(potion);
    EXPECT_TRUE(SysTexts(sent).empty());
    // The second drink empties the pile of two. A deleted item is only marked until it is purged,
    // so the pointer can still be read here.
    EXPECT_TRUE(potion->deleted);
    EXPECT_EQ(Bottles(pack_), 2);
}

TEST_F(PotionTest, FalloutsAndPotionsNotDrunk) {
    // Kinds or strengths that usepotion does not know are logged and otherwise do nothing: no
    // sound, no bottle, no effect, and the pile stays at 2. The last two rows are known kinds that
    // also leave the potion alone, but without a log entry.
    struct Case {
        int32_t kind, strength;
        const char* log;  // logged at 'E', or null
        Texts texts;
    } cases[] = {
        {1, 3, "Fallout of switch in usepotion() 1, value 3", {}},
        {2, 0, "Fallout of switch in usepotion() 2, value 0", {}},
        {4, 5, "Fallout of switch in usepotion() 4, value 5", {}},
        {7, 3, "Fallout of switch in usepotion() 7, value 3", {}},
        {8, -1, "Fallout of switch in usepotion() 8, value -1", {}},
        {9, 3, "Fallout of switch in usepotion() 9, value 3", {}},
        {11, 1, "Fallout of switch in usepotion() morey= 11", {}},
        {0, 1, "Fallout of switch in usepotion() morey= 0", {}},
        {12, 1, nullptr, {"You can't shrink yourself!"}},
        {10, 1, nullptr, {}},  // a hallucination potion of another graphic
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.strength));
        LogCapture log;
        cWorldItem* potion = Potion(c.kind, c.strength);
        const int32_t hp = user_->GetHp();
        const auto sent = Drink(potion);
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Contains('E', c.log));
        }
        EXPECT_EQ(SysTexts(sent), c.texts);
        EXPECT_TRUE(Sounds(sent).empty());
        EXPECT_EQ(potion->amount, 2);
        EXPECT_EQ(user_->GetHp(), hp);
        EXPECT_EQ(Bottles(pack_), 0);
        EXPECT_EQ(tmpEffects.Count(), 0);
    }
}

TEST_F(PotionTest, HallucinationOnceAtATime) {
    // Kind 10 works only with this graphic; with the default one it does nothing, as the test
    // above shows. It also gives back a bottle of its own, 0x183D marked with kind 10, instead of
    // the usual empty one.
    cWorldItem* potion = Potion(10, 1, 2, 0x1841);
    auto sent = Drink(potion);
    EXPECT_EQ(LSD[static_cast<uint32_t>(slot_)], 1);
    EXPECT_EQ(SysTexts(sent), Texts{"Hmmm, tasty, LSD"});
    EXPECT_EQ(Sounds(sent), (std::vector<uint16_t>{0x00F8, 0x30}));
    EXPECT_EQ(Effects(20, user_->serial).size(), 1u);
    EXPECT_EQ(potion->amount, 1);
    const auto bottles = ItemsIn(pack_, 0x183D);
    ASSERT_EQ(bottles.size(), 1u);
    EXPECT_EQ(bottles[0]->morey, 10);

    sent = Drink(potion);
    // The flag set by the first drink is still on, so the second is turned down before anything is
    // used up.
    EXPECT_EQ(SysTexts(sent), Texts{"no,no,no,cant you get enough ?"});
    EXPECT_TRUE(Sounds(sent).empty());
    EXPECT_EQ(potion->amount, 1);
    EXPECT_EQ(ItemsIn(pack_, 0x183D).size(), 1u);
}

TEST_F(PotionTest, ExplosionArmsOutsideTownOnly) {
    const uint8_t town = 7;
    // The regions and their rectangles are global, so the old values are kept here and written
    // back at the end, or later tests would find a town around (100, 100).
    const auto savedRect = location[0];
    const int32_t savedCount = locationCount;
    const uint8_t savedFlags = region[town].flags;
    region[town].flags = 0x01;
    location[0] = cLocationRect{90, 90, 110, 110, town};
    locationCount = 1;

    cWorldItem* potion = Potion(3, 1, 2, 0x0F0D);
    auto sent = Drink(potion);
    EXPECT_EQ(SysTexts(sent), Texts{" You cant use that in town!"});
    EXPECT_EQ(CursorOf(sent), 0);
    EXPECT_EQ(tmpEffects.Count(), 0);

    user_->pos = cCoord(200, 200, 0, 0);
    // Emptied first, so the potion's serial found there afterwards must come from arming it.
    SetAddIdSerial(slot_, 0);
    sent = Drink(potion);
    EXPECT_EQ(SysTexts(sent), (Texts{"Now would be a good time to throw it!", "*throw*"}));
    EXPECT_EQ(CursorOf(sent), 207);
    EXPECT_EQ(GetAddIdSerial(slot_), potion->serial);
    const auto countdown = Effects(16, user_->serial);
    // The countdown is three effects on the thrower, due after 1, 2 and 3 seconds and carrying 3,
    // 2 and 1 in more3. The fuse is a separate effect tied to the potion, due one second after the
    // last of them.
    ASSERT_EQ(countdown.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(countdown[i]->more2, i + 1);
        EXPECT_EQ(countdown[i]->more3, 3 - i);
        EXPECT_EQ(countdown[i]->expiry, servertime + (i + 1) * 1000u);
    }
    const auto fuse = Effects(17, potion->serial);
    ASSERT_EQ(fuse.size(), 1u);
    EXPECT_EQ(fuse[0]->expiry, servertime + 4000u);
    EXPECT_EQ(potion->amount, 2) << "the potion is not used up by arming it";
    EXPECT_EQ(Bottles(pack_), 0);

    region[town].flags = savedFlags;
    location[0] = savedRect;
    locationCount = savedCount;
}

TEST_F(PotionTest, TheLastPotionOfAPile) {
    cWorldItem* potion = Potion(4, 1, 1);
    Drink(potion);
    EXPECT_TRUE(potion->deleted);
    EXPECT_EQ(Bottles(pack_), 1);
    EXPECT_EQ(ItemsIn(pack_, 0x0F0C).size(), 0u);
}

TEST_F(PotionTest, ADrinkerWithoutAConnection) {
    // Has no slot, so GetSocket gives -1. Healing and mana must still work and bottles still go to
    // its own pack, while steps that index by slot have to be skipped.
    cCharacter* npc = NewChar(101, 100);
    npc->npc = 1;
    npc->SetBody(0x0190);
    npc->SetBaseStrength(100);
    npc->SetBaseIntelligence(100);
    npc->SetHp(10);
    npc->mana = 10;
    cWorldItem* npcPack = PackOf(npc);
    ASSERT_EQ(npc->GetSocket(), -1);
    LogCapture log;
    cWorldItem* heal = Inside(npcPack->serial, 0x0F0C);
    heal->type = 19;
    heal->morey = 4;
    heal->morez = 2;
    heal->amount = 2;
    usepotion(npc, heal);
    // Only the lower bound is checked: 10 plus a gain of at least 16.
    EXPECT_GE(npc->GetHp(), 26);
    EXPECT_EQ(heal->amount, 1);
    EXPECT_EQ(Bottles(npcPack), 1);
    cWorldItem* mana = Inside(npcPack->serial, 0x0F08);
    mana->type = 19;
    mana->morey = 9;
    mana->morez = 1;
    usepotion(npc, mana);
    EXPECT_EQ(npc->mana, 20);
    cWorldItem* lsd = Inside(npcPack->serial, 0x1841);
    lsd->type = 19;
    lsd->morey = 10;
    usepotion(npc, lsd);
    EXPECT_FALSE(lsd->deleted) << "only a player with a connection hallucinates";
    EXPECT_EQ(log.Count('E'), 0) << "no per-connection step ran for slot -1";
    // The player near by sees the drinking, and is told nothing himself.
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
}

// The keg keeps the filler's serial in morex, the kind in morey, the strength in morez and the
// fill level in more. Whether the character named in morex still exists decides between the
// potion's name and a colour. The level of 47 is the lowest that reads "approximately half full".
class KegTest : public ItemUseTest {
protected:
    void SetUp() override {
        ItemUseTest::SetUp();
        owner_ = NewChar(150, 150);
        keg_ = Ground(101, 100, 0x1940);
        keg_->type = 327;
        keg_->morex = owner_->serial;
        keg_->morey = 4;
        keg_->morez = 2;
        keg_->SetMore(47);
        keg_->weight = 5000;
    }
    cKegWords Words(const cCharacter* who = nullptr) {
        cKegWords w;
        GenPotionKegMessaged(keg_, who != nullptr ? who : user_, &w);
        return w;
    }
    cWorldItem* Bottles(uint16_t amount) {
        cWorldItem* b = Inside(pack_->serial, kEmptyBottleId);
        b->amount = amount;
        b->pileable = 1;
        return b;
    }

    cCharacter* owner_ = nullptr;
    cWorldItem* keg_ = nullptr;
};

TEST_F(KegTest, FillWordsByLevel) {
    // Each wording from level 1 to 99 is tried at its lowest and highest level, so a limit moved
    // by one fails: 19 is still "not very full", 20 is a quarter. The wordings are compared letter
    // for letter, so a changed phrase has to be changed here too.
    struct Case {
        uint32_t level;
        const char* words;
    } cases[] = {
        {1, "nearly empty"},
        {4, "nearly empty"},
        {5, "not very full"},
        {19, "not very full"},
        {20, "about one quarter full"},
        {29, "about one quarter full"},
        {30, "about one third full"},
        {39, "about one third full"},
        {40, "almost half full"},
        {46, "almost half full"},
        {47, "approximately half full"},
        {53, "approximately half full"},
        {54, "more than half full"},
        {69, "more than half full"},
        {70, "three quaters full"},
        {79, "three quaters full"},
        {80, "very full"},
        {95, "very full"},
        {96, "almost to the top of the keg"},
        {99, "almost to the top of the keg"},
        {100, "completely full"},
        {101, "full to unkown height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        keg_->SetMore(c.level);
        const cKegWords w = Words();
        EXPECT_STREQ(w.fill, c.words);
        EXPECT_STREQ(w.name, "Heal");
        EXPECT_TRUE(w.potion);
        EXPECT_FALSE(w.empty);
    }
    keg_->SetMore(0);
    const cKegWords empty = Words();
    EXPECT_TRUE(empty.empty);
    EXPECT_STREQ(empty.name, "");
    EXPECT_STREQ(empty.fill, "");

    LogCapture log;
    keg_->type = 19;
    keg_->SetMore(47);
    const cKegWords none = Words();
    EXPECT_TRUE(log.Contains('W', "GenPotionKegMessaged called for non keg item"));
    EXPECT_STREQ(none.name, "");
    EXPECT_FALSE(none.potion);
}

TEST_F(KegTest, KindNamesWhileTheFillerExists) {
    // A strength outside the known ones still names the kind, as with cure 4 or poison 5.
    // Explosion at strength 9 and LSD at 0 show no such addition, and a kind that is not known
    // gets a name of its own.
    struct Case {
        int32_t kind, strength;
        const char* name;
    } cases[] = {
        {1, 1, "Agility"},          {1, 2, "Greater Agility"}, {1, 3, "Agility of unknown strength"},
        {2, 1, "Lesser Cure"},      {2, 3, "Greater Cure"},    {2, 4, "Cure of unknown strength"},
        {3, 9, "Explosion"},        {4, 3, "Greater Heal"},    {5, 1, "Nighsight"},
        {6, 4, "Deadly Poison"},    {6, 5, "Poison of unknown strength"},
        {7, 1, "Lesser Refresh"},   {8, 2, "Strength"},        {9, 1, "Lesser Mana"},
        {10, 0, "LSD"},             {11, 1, "Beer"},           {11, 2, "Whine"},
        {11, 3, "Alc of unknown strength"},                    {12, 1, "unknown potion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.strength));
        keg_->morey = c.kind;
        keg_->morez = c.strength;
        EXPECT_STREQ(Words().name, c.name);
    }
}

TEST_F(KegTest, ColoursGuessedByTasteOnceTheFillerIsGone) {
    // With the filler gone the keg no longer gives its kind away, and the name becomes a colour
    // that depends on the taster's skill. At skill 1000 the guess must be right whatever the seed,
    // hence the 40 seeds for each kind.
    charManager->DeleteChar(owner_);
    struct Case {
        int32_t kind;
        const char* colour;
    } cases[] = {{1, "blue"}, {3, "purple lammaish"}, {4, "yellow"}, {10, "rainbow colors"}, {11, "brownish"},
                 {12, "unkown color"}};
    user_->skill[36] = 1000;
    for (const Case& c : cases) {
        keg_->morey = c.kind;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SeedRandom(seed);
            const cKegWords w = Words();
            EXPECT_STREQ(w.name, c.colour) << c.kind << " seed " << seed;
            EXPECT_FALSE(w.potion);
            EXPECT_STREQ(w.fill, "approximately half full");
        }
    }
    // Without the skill most guesses are wrong: some seed shows another colour.
    user_->skill[36] = 0;
    keg_->morey = 4;
    bool wrong = false;
    for (uint32_t seed = 1; seed <= 20 && !wrong; ++seed) {
        SeedRandom(seed);
        wrong = strcmp(Words().name, "yellow") != 0;
    }
    EXPECT_TRUE(wrong);
}

TEST_F(KegTest, FillsNoMoreBottlesThanTheKegHolds) {
    keg_->SetMore(3);
    cWorldItem* pile = Bottles(10);
    Sent(slot_);
    FillBottlesFromKeg(false, user_, keg_);
    const auto sent = Sent(slot_);
    EXPECT_EQ(keg_->GetMore(), 0u);
    EXPECT_EQ(keg_->weight, 5000 - 3 * 80);
    // The pile that was there becomes the three potions, and the other seven are split off as a
    // new item. That is why the empties are looked up in the pack and not read from `pile`.
    EXPECT_EQ(pile->amount, 3);
    EXPECT_EQ(pile->type, 19);
    EXPECT_EQ(pile->morey, 4);
    EXPECT_EQ(pile->morez, 2);
    EXPECT_EQ(pile->GetId(), 0x0F0C);
    EXPECT_STREQ(pile->name, "Heal potion");
    int32_t empty = 0;
    for (const cWorldItem* b : ItemsIn(pack_, kEmptyBottleId)) empty += b->amount;
    EXPECT_EQ(empty, 7) << "the rest stay empty bottles";
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x30});

    // An empty keg does nothing.
    cWorldItem* more = Bottles(2);
    // The keg is at 0 now, so new bottles must stay type 0 and nothing may be sent.
    FillBottlesFromKeg(false, user_, keg_);
    EXPECT_EQ(more->type, 0);
    EXPECT_TRUE(Sent(slot_).empty());
}

TEST_F(KegTest, ASmallerPileIsFilledWhole) {
    cWorldItem* pile = Bottles(2);
    const int32_t before = pile->GetWeight();
    charManager->DeleteChar(owner_);
    user_->skill[36] = 1000;
    keg_->morey = 6;
    FillBottlesFromKeg(false, user_, keg_);
    EXPECT_EQ(keg_->GetMore(), 45u);
    EXPECT_EQ(pile->amount, 2);
    EXPECT_EQ(pile->GetId(), 0x0F0A);
    // The filler is gone, so the bottles are named after the colour with "liquid", not after the
    // kind with "potion". The full skill set above keeps the guess from varying.
    EXPECT_STREQ(pile->name, "green liquid");
    EXPECT_EQ(pile->weight, before + 20);
}

TEST_F(KegTest, PrivateKegsAndMissingBottles) {
    keg_->type = 372;
    // A private keg gives only to the character in morex, which is still owner_ at this point.
    // Neither keg nor bottles may change on the refusal.
    cWorldItem* pile = Bottles(2);
    Sent(slot_);
    FillBottlesFromKeg(true, user_, keg_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"you are not the owner of this keg"});
    EXPECT_EQ(keg_->GetMore(), 47u);
    EXPECT_EQ(pile->type, 0);

    keg_->morex = user_->serial;
    FillBottlesFromKeg(true, user_, keg_);
    EXPECT_EQ(pile->type, 19);
    EXPECT_EQ(keg_->GetMore(), 45u);

    // The only bottles were filled by the call before and have lost the empty graphic, so the keg
    // still holds 45 but finds nothing to fill. The single text expected below also shows that a
    // successful fill says nothing.
    FillBottlesFromKeg(true, user_, keg_);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"no empty bottle in backpack"});
    EXPECT_EQ(keg_->GetMore(), 45u);
}

class DevicesTest : public ItemUseTest {
protected:
    void SetUp() override {
        ItemUseTest::SetUp();
        // Each prize section makes gold in an amount equal to its own number, so the sum in the
        // pack tells which section was used.
        std::string items;
        for (int32_t n : {3185, 3186, 3187, 2003, 2004, 2005, 2006, 2007})
            items += "SECTION ITEM " + std::to_string(n) + "\n{\nID 0EED\nAMOUNT " + std::to_string(n) + "\n}\n\n";
        WriteScript(SLOT_ITEMS, "items.scp", items + "EOF\n");
        machine_ = Ground(101, 100, 0x1EA8);
        gold_ = Inside(pack_->serial, 0x0EED);
        gold_->amount = 20;
    }
    std::vector<SentPacket> Play() {
        Sent(slot_);
        UseSlotMachine(slot_, user_, machine_);
        return Sent(slot_);
    }
    int32_t Gold() const { return user_->CountItems(0x0EED, -1, -1); }

    cWorldItem* machine_ = nullptr;
    cWorldItem* gold_ = nullptr;
};

TEST_F(DevicesTest, SlotMachineRefusals) {
    user_->dead = 1;
    EXPECT_EQ(SysTexts(Play()), Texts{"ghosts cant do that!"});
    user_->dead = 0;
    machine_->MoveTo(104, 100, 0);
    EXPECT_EQ(SysTexts(Play()), Texts{"you need to be closer to play!"});
    // Three tiles away is near enough to play, four was not, so this refusal can only come from
    // the gold: 4 is one short of the stake of 5.
    machine_->MoveTo(103, 100, 0);
    gold_->amount = 4;
    EXPECT_EQ(SysTexts(Play()), Texts{"you dont have enough gold to play!"});
    EXPECT_EQ(Gold(), 4);
}

TEST_F(DevicesTest, EachPrizeAndALoss) {
    // Rolls 0 to 7 each pick one prize, and 8, the first roll beyond them, loses. Every round
    // starts with just the stake of 5, so the gold left afterwards is the prize alone.
    const struct {
        int32_t roll;
        int32_t item;
        const char* text;
    } prizes[] = {
        {0, 3185, "Single bars, you are a winner!!"},   {1, 3186, "Double bars, you are a winner!!"},
        {2, 3187, "Triple bars, you are a winner!!"},   {3, 2003, "Any three 7`s, you are a winner!!"},
        {4, 2004, "Three blue 7`s, you are a winner!!"}, {5, 2005, "Three white 7`s, you are a winner!!"},
        {6, 2006, "Three red 7`s, you are a winner!!"},  {7, 2007, "Jackpot, you are a winner!!"},
    };
    for (const auto& p : prizes) {
        SCOPED_TRACE(p.item);
        for (cWorldItem* g : ItemsIn(pack_, 0x0EED)) itemManager->DeleteItem(g);
        gold_ = Inside(pack_->serial, 0x0EED);
        gold_->amount = 5;
        SeedRoll(0, 100, p.roll);
        const auto sent = Play();
        EXPECT_EQ(SysTexts(sent), Texts{p.text});
        EXPECT_EQ(Gold(), p.item) << "the stake is paid and the prize made";
        EXPECT_EQ(Sounds(sent), (std::vector<uint16_t>{0x38, 0x57}));
    }
    for (cWorldItem* g : ItemsIn(pack_, 0x0EED)) itemManager->DeleteItem(g);
    gold_ = Inside(pack_->serial, 0x0EED);
    gold_->amount = 7;
    SeedRoll(0, 100, 8);
    const auto sent = Play();
    EXPECT_TRUE(SysTexts(sent).empty());
    // The losing line is spoken by the machine (packet 0x1C, speaker's serial at offset 3, text at
    // 44) and not sent as a system text.
    const auto said = OfId(sent, 0x1C);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].U32(3), static_cast<uint32_t>(machine_->serial));
    EXPECT_EQ(said[0].Text(44), "Sorry,not a winner,please insert coins.");
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x57});
    EXPECT_EQ(Gold(), 2);
}

TEST_F(DevicesTest, APrizeThatCannotBeMadeGivesTheStakeBack) {
    // Replaces the prizes with one section only, so the 2007 that roll 7 asks for cannot be made.
    // The gold must end at the 20 it began with.
    WriteScript(SLOT_ITEMS, "items.scp", "SECTION ITEM 3185\n{\nID 0EED\n}\n\nEOF\n");
    LogCapture log;
    SeedRoll(0, 100, 7);
    const auto sent = Play();
    EXPECT_TRUE(log.Contains('W', "2007"));
    EXPECT_EQ(Gold(), 20);
    for (const std::string& t : SysTexts(sent)) EXPECT_EQ(t.find("winner"), std::string::npos) << t;
    for (uint16_t sound : Sounds(sent)) EXPECT_NE(sound, 0x38) << "no winner's sound";
}

TEST(SextantPositionTest, DegreesAndMinutes) {
    // `far` selects the zero point: (1323, 1624) without it, (5936, 3112) with it. The rows fit
    // 360 degrees over 5120 tiles across and 4096 down, with fractions cut off. For x = 2000: 2000
    // - 1323 = 677, and 677 * 360 / 5120 = 47.60, which gives 47 degrees and 36 minutes east.
    struct Case {
        int32_t x, y;
        bool far;
        const char* text;
    } cases[] = {
        {1323, 1624, false, "0o 0' E  0o 0' S"},
        {1313, 1624, false, "0o 42' E  0o 0' S"},
        {1000, 1000, false, "22o 42' W  54o 50' N"},
        {2000, 2000, false, "47o 36' E  33o 2' S"},
        {5936, 3112, true, "0o 0' E  0o 0' S"},
        {6000, 3000, true, "4o 30' E  9o 50' N"},
    };
    for (const Case& c : cases) {
        char text[64];
        SextantPosition(c.x, c.y, c.far, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.x << "," << c.y;
    }
}

}  // namespace
