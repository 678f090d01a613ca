// The lore and identification cursors answered on items and characters:
// the phrase tables at their bounds, the steps each check opens, the raw
// figures staff read, and what lies out of reach.
#include <functional>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "skills/healer_fixture.h"
#include "support/sentpackets.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

// These are the cursor numbers that Ask passes on to OnItem and OnChar, and they choose which
// handler answers.
constexpr int32_t kArmsLore = 29;
constexpr int32_t kAnatomy = 37;
constexpr int32_t kItemId = 40;
constexpr int32_t kEvaluate = 41;
constexpr int32_t kTaste = 70;
constexpr int32_t kAnimalLore = 153;
constexpr int32_t kForensics = 154;

// Each test sets up an item or a character, scripts the skill checks and compares the system
// messages that come back. The checks run in a fixed order and each one opens a further piece of
// information, so the position of a false in the list decides where the answer stops or changes.
class LoreTest : public HealerTest {
protected:
    // An item lying beside the user.
    cWorldItem* Beside() {
        // One tile away, near enough that reach plays no part. Items from earlier rows stay on the
        // same tile, which does no harm because the answer names its item by serial.
        cWorldItem* item = Ground(ch_->pos.x + 1, ch_->pos.y, 0x13B2);
        item->amount = 1;
        return item;
    }
    // Replaces the whole queue of outcomes and forgets earlier calls, so calls_ afterwards shows
    // only the checks made for this question. An expectation that calls_ is empty depends on this.
    Texts Ask(int32_t cursor, const cWorldItem* item, std::vector<bool> checks) {
        checks_.assign(checks.begin(), checks.end());
        calls_.clear();
        return SysTexts(OnItem(cursor, item));
    }
    // The same for cursors answered on a character. Only system messages are returned; words shown
    // over the creature itself have to be read from the packets, as the animal lore test does.
    Texts Ask(int32_t cursor, const cCharacter* c, std::vector<bool> checks) {
        checks_.assign(checks.begin(), checks.end());
        calls_.clear();
        return SysTexts(OnChar(cursor, c));
    }
    // Account 0 is what the handlers treat as staff. Nothing here switches it back, so a test
    // calls this after its ordinary questions or sets the account again itself.
    void MakeStaff() { ch_->account = 0; }
};

// The share is hp * 100 / maxHp, and the rows sit close to the limits between phrases: 19 of 20 is
// 95 % and brand new, while 18 of 20 is 90 % and already only almost new. Zero hit points still
// get the lowest phrase.
TEST_F(LoreTest, ArmsLoreConditionByHitPointShare) {
    struct Case {
        int32_t hp, maxHp;
        const char* text;
    } cases[] = {
        {19, 20, "This item is brand new. [95.0 %]"},
        {18, 20, "This item is almost new. [90.0 %]"},
        {17, 20, "This item is almost new. [85.0 %]"},
        {15, 20, "This item is barely used, with a few nicks and scrapes. [75.0 %]"},
        {14, 20, "This item is in fairly good condition. [70.0 %]"},
        {13, 20, "This item is in fairly good condition. [65.0 %]"},
        {11, 20, "This item suffered some wear and tear. [55.0 %]"},
        {9, 20, "This item is well used. [45.0 %]"},
        {7, 20, "This item is rather battered. [35.0 %]"},
        {5, 20, "This item is somewhat badly damaged. [25.0 %]"},
        {3, 20, "This item is flimsy and not trustworthy. [15.0 %]"},
        {2, 20, "This item is falling apart. [10.0 %]"},
        {0, 20, "This item is falling apart. [0.0 %]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cWorldItem* bow = Beside();
        // Any damage makes the bow count as a weapon; without it the question would end with the
        // refusal for things that are no weapon.
        bow->hiDamage = 10;
        bow->hp = c.hp;
        bow->maxHp = c.maxHp;
        // The first check opens the condition, and the failed second one keeps the damage phrase
        // out, which leaves a single text to compare.
        EXPECT_EQ(Ask(kArmsLore, bow, {true, false}), Texts{c.text});
    }
}

// The damage phrase goes by the middle of the range: 20 and 34 give 27, the first value of the top
// phrase, while 20 and 32 give 26 and fall one phrase lower. The second check opens damage or
// protection and the third opens speed, with 35 as fast and 36 as very fast.
TEST_F(LoreTest, ArmsLoreDamageSpeedAndProtectionPhrases) {
    struct Case {
        const char* what;
        int32_t lo, hi, def, spd;
        std::vector<bool> checks;
        Texts texts;
    } cases[] = {
        {"d 27", 20, 34, 0, 10, {true, true, false},
         {" Sorry this is a old item and it doesn't have maximum hp", " Would be extraordinarily deadly."}},
        {"d 26", 20, 32, 0, 10, {true, true, false},
         {" Sorry this is a old item and it doesn't have maximum hp", " Would be a superior weapon."}},
        {"d 3", 3, 3, 0, 10, {true, true, false},
         {" Sorry this is a old item and it doesn't have maximum hp", " Might scratch your opponent slightly."}},
        {"d 4 and speed 36", 4, 4, 0, 36, {true, true, true},
         {" Sorry this is a old item and it doesn't have maximum hp", " Would do minimal damage. And is very fast."}},
        {"speed 35", 7, 7, 0, 35, {true, true, true},
         {" Sorry this is a old item and it doesn't have maximum hp", " Would do some damage. And is fast."}},
        {"speed 15", 12, 12, 0, 15, {true, true, true},
         {" Sorry this is a old item and it doesn't have maximum hp",
          " Would probably hurt your opponent a fair amount. And is very slow."}},
        {"DEF 13", 0, 0, 13, 0, {true, true},
         {" Sorry this is a old item and it doesn't have maximum hp",
          " Is superbly crafted to provide maximum protection."}},
        {"DEF 12", 0, 0, 12, 0, {true, true},
         {" Sorry this is a old item and it doesn't have maximum hp", " Offers excellent protection."}},
        {"DEF 3", 0, 0, 3, 0, {true, true},
         {" Sorry this is a old item and it doesn't have maximum hp", " Provides very little protection."}},
        {"DEF 2", 0, 0, 2, 0, {true, true},
         {" Sorry this is a old item and it doesn't have maximum hp", " Provides almost no protection."}},
        {"DEF 1", 0, 0, 1, 0, {true, true},
         {" Sorry this is a old item and it doesn't have maximum hp", " Provides almost no protection."}},
        {"no maximum hit points and the second check fails", 20, 34, 0, 10, {true, false},
         {" Sorry this is a old item and it doesn't have maximum hp"}},
        {"the first check fails", 20, 34, 0, 10, {false}, {"You are not certain..."}},
        {"not a weapon", 0, 0, 0, 0, {}, {"That does not appear to be a weapon."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cWorldItem* item = Beside();
        // maxHp is left untouched, so in place of a condition each of these items gets the line
        // about having no maximum hit points.
        item->loDamage = c.lo;
        item->hiDamage = c.hi;
        item->def = c.def;
        item->spd = c.spd;
        EXPECT_EQ(Ask(kArmsLore, item, c.checks), c.texts);
    }
}

// Three things meet here: the quality line that depends on the rank, the setting that turns it
// off, and the plain figures for staff.
TEST_F(LoreTest, ArmsLoreQualityByRankAndTheRawFiguresOfStaff) {
    cWorldItem* ranked = Beside();
    ranked->rank = 7;  // a weapon by its rank alone
    ranked->maxHp = 10;
    ranked->hp = 10;
    EXPECT_EQ(Ask(kArmsLore, ranked, {true, true, true}),
              (Texts{"This item is brand new. [100.0 %] Offers no defense against attackers.",
                     "It seems a good quality item!"}));
    // The item and the outcomes stay the same as in the question before, so the missing quality
    // line can only come from the setting.
    srvParms.RANKSYSTEM = 0;
    EXPECT_EQ(Ask(kArmsLore, ranked, {true, true, true}),
              Texts{"This item is brand new. [100.0 %] Offers no defense against attackers."});

    cWorldItem* sword = Beside();
    sword->att = 5;
    sword->def = 2;
    sword->loDamage = 9;
    sword->hiDamage = 41;
    MakeStaff();
    // The one queued outcome is a failure. The figures appear all the same, and calls_ stays empty
    // because the staff answer comes before any check.
    EXPECT_EQ(Ask(kArmsLore, sword, {false}), Texts{"Attack [5] Defense [2] Lodamage [9] Hidamage [41]"});
    EXPECT_TRUE(calls_.empty()) << "staff need no check";
    cWorldItem* pile = Beside();
    pile->def = 4;
    // A defence value alone would make this armour, but an item that can be piled does not count,
    // and being staff makes no difference.
    pile->pileable = 1;
    EXPECT_EQ(Ask(kArmsLore, pile, {}), Texts{"That does not appear to be a weapon."});
}

// Each band includes its upper limit: intelligence 10 is still a rock and 11 is fairly stupid,
// just as 90 is a genius and 91 is beyond understanding. Anatomy rates strength and dexterity
// apart, which the pairs 10/11 and 11/10 show.
TEST_F(LoreTest, EvaluatingAndAnatomyBands) {
    struct Case {
        int32_t cursor;
        int16_t strength, dexterity, intelligence;
        const char* text;
    } cases[] = {
        {kEvaluate, 50, 50, 10, "That person looks slightly less intelligent than a rock."},
        {kEvaluate, 50, 50, 11, "That person looks fairly stupid."},
        {kEvaluate, 50, 50, 40, "That person looks about average."},
        {kEvaluate, 50, 50, 41, "That person looks moderately intelligent."},
        {kEvaluate, 50, 50, 90, "That person looks like a definite genius."},
        {kEvaluate, 50, 50, 91, "That person looks superhumanly intelligent in a manner you cannot comprehend."},
        {kEvaluate, 50, 50, 0, "That does not appear to be a living being."},
        {kAnatomy, 0, 5, 50, "That person looks rather feeble and very clumsy."},
        {kAnatomy, 10, 11, 50, "That person looks rather feeble and somewhat uncoordinated."},
        {kAnatomy, 11, 10, 50, "That person looks somewhat weak and very clumsy."},
        {kAnatomy, 80, 80, 50, "That person looks as strong as an ox and like they move like quicksilver."},
        {kAnatomy, 90, 81, 50,
         "That person looks like one of the strongest people you have ever seen and like one of the fastest people "
         "you have ever seen."},
        {kAnatomy, 91, 91, 50, "That person looks superhumanly strong and superhumanly agile."},
        {kAnatomy, 0, 0, 50, "That does not appear to be a living being."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cCharacter* other = Npc("Val", ch_->pos.x + 3, ch_->pos.y, kHumanBody);
        other->strength = c.strength;
        other->dexterity = c.dexterity;
        other->intelligence = c.intelligence;
        EXPECT_EQ(Ask(c.cursor, other, {true}), Texts{c.text});
        // Moved far off, so that the person of this row does not stand among those of the rows to
        // come.
        other->pos.x = 3000;
    }
}

// Nine tiles are near enough and ten are not. Plane counts separately: a creature on the very same
// tile but another plane is still too far. Evaluating has its own, shorter refusal text.
TEST_F(LoreTest, CharactersMustBeNearOnTheSamePlane) {
    struct Case {
        const char* what;
        int32_t cursor;
        int dx;
        uint8_t plane;
        Texts texts;
    } cases[] = {
        {"evaluating at 9 tiles", kEvaluate, 9, 0, {"That person looks about average."}},
        {"evaluating at 10 tiles", kEvaluate, 10, 0, {"You need to be closer to find out"}},
        {"evaluating on another plane", kEvaluate, 0, 1, {"You need to be closer to find out"}},
        {"anatomy at 10 tiles", kAnatomy, 10, 0, {"You need to be closer to find out more about them"}},
        {"anatomy on another plane", kAnatomy, 1, 1, {"You need to be closer to find out more about them"}},
        {"animal lore at 10 tiles", kAnimalLore, 10, 0, {"You need to be closer to find out more about them"}},
        {"animal lore on another plane", kAnimalLore, 0, 1, {"You need to be closer to find out more about them"}},
        {"a check that fails", kEvaluate, 1, 0, {"You are not certain.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An animal body is used for all rows, because animal lore turns humans away with a
        // different text.
        cCharacter* other = Npc("Val", ch_->pos.x + c.dx, ch_->pos.y, kDogBody, c.plane);
        // 35 lies in the band that reads as about average, the text expected from the one row that
        // succeeds.
        other->intelligence = 35;
        // The outcome is picked by the row's description, so changing that text in the table turns
        // the failing row into a passing one.
        const bool fails = std::string(c.what) == "a check that fails";
        EXPECT_EQ(Ask(c.cursor, other, {!fails}), c.texts);
        other->pos.x = 3000;
    }
}

// The figures are shown over the dog and not as a system message. That is why this part calls
// OnChar directly and keeps the speech packets that carry the dog's serial.
TEST_F(LoreTest, AnimalLoreTellsTheCreaturesFigures) {
    cCharacter* dog = Npc("Rex", ch_->pos.x + 2, ch_->pos.y, kDogBody);
    // Four different figures, so that two swapped ones would show in the text. toTame is kept in
    // tenths and printed by whole division: 115 becomes 11.
    dog->att = 6;
    dog->def = 4;
    dog->toTame = 115;
    dog->hp = 33;
    checks_.assign({true});
    const std::vector<SentPacket> sent = OnChar(kAnimalLore, dog);
    std::vector<std::string> emotes;
    for (const SentPacket& p : OfId(sent, 0x1C))
        if (p.U32(3) == static_cast<uint32_t>(dog->serial)) emotes.push_back(p.Text(44));
    EXPECT_EQ(emotes, Texts{"Attack [6] Defense [4] Taming [11] Hit Points [33]"});

    EXPECT_EQ(Ask(kAnimalLore, dog, {false}), Texts{"You can not think of anything relevant at this time."});
    // Each row turns the same dog into something the figures are not told for. The creature kept
    // out of play gets no answer at all, so the empty list is an expectation and not a gap.
    struct Case {
        const char* what;
        std::function<void(cCharacter*)> setup;
        Texts texts;
    } cases[] = {
        {"a god", [](cCharacter* c) { c->priv = 0x80; }, {"Little is known of these robed gods."}},
        {"a Game Master", [](cCharacter* c) { c->priv = 0x01; }, {"Little is known of these robed gods."}},
        {"a human", [](cCharacter* c) { c->SetBody(0x0191); }, {"The human race should use dvorak!"}},
        {"kept out of play", [](cCharacter* c) { c->doppelganger = -4; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* other = Npc("Odd", ch_->pos.x + 1, ch_->pos.y, kDogBody);
        c.setup(other);
        EXPECT_EQ(Ask(kAnimalLore, other, {true}), c.texts);
        other->pos.x = 3000;
    }
}

// The first check opens the age of the corpse and the second its killer. Ages up to 60 seconds are
// few, up to 180 many, and 181 is many many. A corpse without a killer's name gives the same reply
// as a failed second check, even though that check passed.
TEST_F(LoreTest, ForensicsAgesAndKillers) {
    ScopedClock clock(1000000);
    // Both the clock and the global servertime are set to the same moment, so the ages below come
    // out the same however fast the test runs.
    servertime = 1000000;
    struct Case {
        const char* what;
        uint32_t age;  // seconds
        const char* killer;
        std::vector<bool> checks;
        Texts texts;
    } cases[] = {
        {"60 seconds", 60, "Mort", {true, true}, {"The corpse of Ann is few seconds old.", "The killer was Mort."}},
        {"61 seconds", 61, "Mort", {true, false},
         {"The corpse of Ann is many seconds old.", "You can't say who was the killer."}},
        {"180 seconds", 180, "", {true, true},
         {"The corpse of Ann is many seconds old.", "You can't say who was the killer."}},
        {"181 seconds", 181, "Mort", {true, true},
         {"The corpse of Ann is many many seconds old.", "The killer was Mort."}},
        {"a check that fails", 10, "Mort", {false}, {"You are not certain about the corpse."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cWorldItem* corpse = Beside();
        snprintf(corpse->name, sizeof corpse->name, "%s", "corpse of Ann");
        corpse->corpse = 1;
        // servertime counts milliseconds, hence the factor: an age of 181 gives 1000000 - 181000 =
        // 819000.
        corpse->timeOfDeath = servertime - c.age * 1000;
        snprintf(corpse->killerName, sizeof corpse->killerName, "%s", c.killer);
        EXPECT_EQ(Ask(kForensics, corpse, c.checks), c.texts);
    }
    cWorldItem* stone = Beside();
    EXPECT_EQ(Ask(kForensics, stone, {true}), Texts{"That does not appear to be a corpse."});

    // The death time is counted on the clock, across its wrap too.
    servertime = 2000;
    cWorldItem* old = Beside();
    snprintf(old->name, sizeof old->name, "%s", "corpse of Bo");
    old->corpse = 1;
    // Unsigned subtraction carries the age over the wrap: 2000 - (0xFFFFFFFF - 60000) comes to
    // 62001 ms, which is 62 whole seconds and thus in the band for many. A signed or wider type
    // would give a very different age.
    old->timeOfDeath = 0xFFFFFFFFu - 60000u;  // 62 seconds before now
    EXPECT_EQ(Ask(kForensics, old, {true, false})[0], "The corpse of Bo is many seconds old.");

    // Neither the death time nor the killer are saved: a corpse read from the
    // world file tells its age since start-up and no killer.
    servertime = 125000;
    // With timeOfDeath at 0 the age equals servertime, here 125 seconds, which is again in the
    // band for many.
    cWorldItem* loaded = Beside();
    snprintf(loaded->name, sizeof loaded->name, "%s", "corpse of Cy");
    loaded->corpse = 1;
    EXPECT_EQ(loaded->timeOfDeath, 0u);
    EXPECT_EQ(Ask(kForensics, loaded, {true, true}),
              (Texts{"The corpse of Cy is many seconds old.", "You can't say who was the killer."}));
    // From here on the user is staff and gets exact seconds and the killer in one line, with no
    // outcomes queued. An empty killer name is printed as it is, which leaves only the full stop
    // after "was".
    MakeStaff();
    EXPECT_EQ(Ask(kForensics, loaded, {}), Texts{"The corpse of Cy is 125 seconds old and the killer was ."});
    cWorldItem* fresh = Beside();
    snprintf(fresh->name, sizeof fresh->name, "%s", "corpse of Di");
    fresh->corpse = 1;
    fresh->timeOfDeath = servertime - 42000;
    snprintf(fresh->killerName, sizeof fresh->killerName, "%s", "Mort");
    EXPECT_EQ(Ask(kForensics, fresh, {}), Texts{"The corpse of Di is 42 seconds old and the killer was Mort."});
}

// The checks run in the order name, a second one failed in every row that reaches it, poison,
// maker. When the poison check fails the answer ends there and the maker is not mentioned either.
TEST_F(LoreTest, TasteIdentificationTellsNamePoisonAndMaker) {
    struct Case {
        const char* what;
        int32_t type;
        int32_t poisoned, morex, morey, morez;
        std::vector<bool> checks;
        Texts texts;
    } cases[] = {
        {"the 4/6/1 potion", 19, 0, 4, 6, 1, {true, false, true, false},
         {"You found that this item appears to be called: a potion", "This item is poisoned!",
          "You can't know its creator!"}},
        {"poisoned food", 14, 2, 0, 0, 0, {true, false, true, false},
         {"You found that this item appears to be called: a potion", "This item is poisoned!",
          "You can't know its creator!"}},
        {"a clean potion", 19, 0, 4, 6, 2, {true, false, true, false},
         {"You found that this item appears to be called: a potion", "This item shows no poison.",
          "You can't know its creator!"}},
        {"the poison check fails", 19, 2, 0, 0, 0, {true, false, false},
         {"You found that this item appears to be called: a potion"}},
        {"the first check fails", 19, 2, 0, 0, 0, {false}, {"You can't quite tell what this item is..."}},
        {"not food nor potion", 12, 0, 0, 0, 0, {}, {"You cant taste that!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cWorldItem* potion = Beside();
        snprintf(potion->name, sizeof potion->name, "%s", "a potion");
        potion->type = c.type;
        potion->poisoned = c.poisoned;
        potion->morex = c.morex;
        potion->morey = c.morey;
        potion->morez = c.morez;
        EXPECT_EQ(Ask(kTaste, potion, c.checks), c.texts);
    }
    cWorldItem* corpse = Beside();
    corpse->type = 14;
    // Marked as a corpse although its type is that of food, so the corpse test must come before
    // the tasting.
    corpse->corpse = 1;
    EXPECT_EQ(Ask(kTaste, corpse, {true}),
              Texts{"You have to use your forensics evalutation skill to know more on this corpse."});
    cWorldItem* locked = Beside();
    locked->type = 19;
    // For this movable value the question ends in silence: no refusal and no name, even with a
    // passing check in the queue.
    locked->movable = 4;
    EXPECT_TRUE(Ask(kTaste, locked, {true}).empty());
}

// Up to six checks run in turn: name, renaming, maker, whether it is magical, which spell, how
// many charges. A passed maker check on an item without a creator says "don't know", a failed one
// "can't know", so the two similar texts tell apart which case was met.
TEST_F(LoreTest, ItemIdentificationNamesMakerAndMagic) {
    struct Case {
        const char* what;
        const char* creator;
        // Chooses the verb in front of the maker's name: 8 reads as forged, -9 as bowcrafted and 0
        // as simply made.
        int32_t made;
        int32_t type, morex, morey;
        std::vector<bool> checks;
        Texts texts;
        const char* nameAfter;
    } cases[] = {
        {"renamed on the second check", "", 0, 0, 0, 0, {true, true, true, true},
         {"You found that this item appears to be called: the bow of Ash", "You don't know its creator!",
          "This item has no hidden magical properties."},
         "the bow of Ash"},
        {"not renamed when it fails", "", 0, 0, 0, 0, {true, false, false, false},
         {"You found that this item appears to be called: a strange bow", "You can't know its creator!",
          "You can't tell if it is magical or not."},
         "a strange bow"},
        {"forged by its maker", "Tess", 8, 0, 0, 0, {true, false, true, true},
         {"You found that this item appears to be called: a strange bow", "It is forged by Tess",
          "This item has no hidden magical properties."},
         "a strange bow"},
        {"a negative made skill", "Tess", -9, 0, 0, 0, {true, false, true, true},
         {"You found that this item appears to be called: a strange bow", "It is bowcrafted by Tess",
          "This item has no hidden magical properties."},
         "a strange bow"},
        {"made without a skill", "Tess", 0, 0, 0, 0, {true, false, true, true},
         {"You found that this item appears to be called: a strange bow", "It is made by Tess",
          "This item has no hidden magical properties."},
         "a strange bow"},
        {"the wand of fireball", "", 0, 15, 3, 2, {true, false, false, true, true, true},
         {"You found that this item appears to be called: a strange bow", "You can't know its creator!",
          "It is enchanted with the spell Fireball, and has 5 charges remaining."},
         "a strange bow"},
        {"charges not told", "", 0, 15, 3, 2, {true, false, false, true, true, false},
         {"You found that this item appears to be called: a strange bow", "You can't know its creator!",
          "It is enchanted with the spell Fireball, but you cannot determine how many charges remain."},
         "a strange bow"},
        {"the spell not told", "", 0, 15, 3, 2, {true, false, false, true, false},
         {"You found that this item appears to be called: a strange bow", "You can't know its creator!",
          "This item is enchanted with a spell, but you cannot determine which"},
         "a strange bow"},
        {"a circle outside 1 to 8", "", 0, 15, 9, 1, {true, false, false, true, true, true},
         {"You found that this item appears to be called: a strange bow", "You can't know its creator!",
          "It is enchanted with the spell , and has 5 charges remaining."},
         "a strange bow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cWorldItem* bow = Beside();
        snprintf(bow->name, sizeof bow->name, "%s", "a strange bow");
        // The true name. Passing the second check copies it over the visible name for good, which
        // is why nameAfter is compared as well as the texts.
        snprintf(bow->name2, sizeof bow->name2, "%s", "the bow of Ash");
        snprintf(bow->creator, sizeof bow->creator, "%s", c.creator);
        bow->madeWithSkill = c.made;
        bow->type = c.type;
        bow->morex = c.morex;
        bow->morey = c.morey;
        // Every row has five charges, but they are told only for type 15 and only when the last
        // check passes. With circle 9 the spell name comes out empty and the charges are still
        // told.
        bow->morez = 5;
        EXPECT_EQ(Ask(kItemId, bow, c.checks), c.texts);
        EXPECT_STREQ(bow->name, c.nameAfter);
    }
    cWorldItem* corpse = Beside();
    corpse->corpse = 1;
    EXPECT_EQ(Ask(kItemId, corpse, {true}),
              Texts{"You have to use your forensics evaluation skill to know more on this corpse."});
}

// Circle and place count from 1 and rows from 0, with eight spells to a circle: circle 3, place 2
// is (3 - 1) * 8 + (2 - 1) = row 17, Fireball by either way in.
TEST_F(LoreTest, TheSpellNameTableServesTheIdentifyTargetToo) {
    EXPECT_STREQ(cSkills::SpellName(3, 2), "Fireball");
    EXPECT_STREQ(cSkills::SpellNameOfRow(0), "Clumsy");
    EXPECT_STREQ(cSkills::SpellNameOfRow(63), "Summon Water Elemental");
    EXPECT_STREQ(cSkills::SpellNameOfRow(69), "Necro5");
    // The rows end at 69. One past the end and one before the start give an empty string instead
    // of reading outside the table.
    EXPECT_STREQ(cSkills::SpellNameOfRow(70), "");
    EXPECT_STREQ(cSkills::SpellNameOfRow(-1), "");
    EXPECT_STREQ(cSkills::SpellName(0, 8), "");
    // Place 9 in circle 8 would work out as row 64, which is still inside the table, so place and
    // circle need their own limits besides the one on the row.
    EXPECT_STREQ(cSkills::SpellName(8, 9), "");
    // The entry is a function pointer, so the test has to stop here if it was not installed;
    // calling it through null would crash the whole run.
    ASSERT_NE(itemTargetEntries.spellName, nullptr);
    EXPECT_STREQ(itemTargetEntries.spellName(17), "Fireball");
}

// Two tiles away or in the own pack is within reach; four tiles away, in another player's pack or
// worn by someone else is not. Staff are free of the rule, which the last two rows show with
// places refused to others.
TEST_F(LoreTest, ItemsOutOfReachAreRefused) {
    cCharacter* other = nullptr;
    Other(&other, "Owen", ch_->pos.x + 1, ch_->pos.y);
    cWorldItem* othersPack = PackOf(other);
    struct Case {
        const char* what;
        int32_t cursor;
        // A function and not a finished item, so each item is created only when its row is run.
        std::function<cWorldItem*()> place;
        bool staff;
        bool refused;
    } cases[] = {
        {"taste, 4 tiles away", kTaste, [this] { return Ground(ch_->pos.x + 4, ch_->pos.y, 0x0F0E); }, false, true},
        {"item id, 4 tiles away", kItemId, [this] { return Ground(ch_->pos.x + 4, ch_->pos.y); }, false, true},
        {"arms lore, 4 tiles away", kArmsLore, [this] { return Ground(ch_->pos.x + 4, ch_->pos.y); }, false, true},
        {"forensics, 4 tiles away", kForensics, [this] { return Ground(ch_->pos.x + 4, ch_->pos.y); }, false, true},
        {"item id, in another's pack", kItemId, [othersPack] { return Inside(othersPack->serial); }, false, true},
        {"arms lore, in another's pack", kArmsLore, [othersPack] { return Inside(othersPack->serial); }, false,
         true},
        {"taste, in another's pack", kTaste, [othersPack] { return Inside(othersPack->serial); }, false, true},
        {"forensics, worn by another", kForensics,
         [other] {
             cWorldItem* worn = Inside(other->serial, 0x1F03);
             worn->layer = 22;
             return worn;
         },
         false, true},
        {"item id, 2 tiles away", kItemId, [this] { return Ground(ch_->pos.x + 2, ch_->pos.y); }, false, false},
        {"item id, in the own pack", kItemId, [this] { return Inside(pack_->serial); }, false, false},
        {"staff, 4 tiles away", kItemId, [this] { return Ground(ch_->pos.x + 4, ch_->pos.y); }, true, false},
        {"staff, in another's pack", kItemId, [othersPack] { return Inside(othersPack->serial); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every row, so that a staff row can't pass its rights on to the one after it.
        ch_->account = c.staff ? 0 : 20;
        cWorldItem* item = c.place();
        snprintf(item->name, sizeof item->name, "%s", "a thing");
        snprintf(item->name2, sizeof item->name2, "%s", "the real thing");
        // Together with hiDamage and the corpse mark this makes the item suitable for whichever
        // cursor the row uses, so distance is the only reason left to refuse it.
        item->type = 19;
        item->hiDamage = 5;
        // Set only for forensics, because item identification and tasting send corpses away with a
        // text of their own.
        item->corpse = c.cursor == kForensics ? 1 : 0;
        // All outcomes pass, so an item wrongly let through would be renamed by the second check,
        // and the comparison of its name would show it.
        const Texts texts = Ask(c.cursor, item, {true, true, true, true});
        if (c.refused) {
            EXPECT_EQ(texts, Texts{"That is too far away."});
            EXPECT_TRUE(calls_.empty());
            EXPECT_STREQ(item->name, "a thing") << "never renamed from afar";
        } else {
            ASSERT_FALSE(texts.empty());
            // All rows that are let through use item identification, and the renaming check has
            // passed, so the first line already gives the name from name2.
            EXPECT_EQ(texts[0], "You found that this item appears to be called: the real thing");
        }
    }
}

}  // namespace
