// The spell classes: every number's name, targets and kind of effect, and
// the three that do their own work.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/globalstate.h"
#include "interact/held_fixture.h"
#include "magic/spellclasses.h"
#include "magic/spellmanager.h"
#include "map/tiledata.h"
#include "net/particles.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

// The numbers of a list written as in the tables: {first, last} ranges.
std::set<int> Numbers(std::initializer_list<std::pair<int, int>> ranges) {
    // Both ends belong to the range, so {7, 7} is the single number 7.
    std::set<int> out;
    for (const auto& [first, last] : ranges)
        for (int n = first; n <= last; ++n) out.insert(n);
    return out;
}

// The caster at 10,10 of a small grass map whose one wall stands at 12,10.
class SpellClassesTest : public held::HeldTest {
protected:
    void SetUp() override {
        HeldTest::SetUp();
        me_ = user_;
    }
    // Food that piles.
    void ArrangeTiles() override {
        // The Create Food test needs this flag: without it the new ham could not join the pile in
        // the pack.
        tiles_.SetTile(0x09D3, kTileStackable, 1, 1, "ham");
        art_.SetTile(0x09D3, true);
    }
    // Ground items of a graphic, by position.
    static std::vector<cWorldItem*> Pieces(uint16_t id) {
        // Walks the whole item table, which can hold empty slots and items already marked deleted.
        // A contSerial of -1 means the item lies on the ground.
        std::vector<cWorldItem*> out;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && item->deleted == 0 && item->GetId() == id && item->contSerial == -1)
                out.push_back(item);
        }
        return out;
    }
    // Sorted, so that comparisons do not depend on the order in which the pieces were laid.
    static std::vector<std::pair<int, int>> Places(const std::vector<cWorldItem*>& items) {
        std::vector<std::pair<int, int>> out;
        for (const cWorldItem* i : items) out.emplace_back(i->pos.x, i->pos.y);
        std::sort(out.begin(), out.end());
        return out;
    }

    cCharacter* me_ = nullptr;
};

// Checks the class table against lists written out here by hand, then casts each message spell
// once and compares what the client receives.
TEST_F(SpellClassesTest, EveryNumberHasItsNameMaskAndEffect) {
    const char* names[] = {
        "Clumsy", "CreateFood", "Feeblemind", "Heal", "MagicArrow", "Nightsight", "ReactiveArmor", "Weaken",
        "Agility", "Cunning", "Cure", "Harm", "MagicTrap", "MagicUntrap", "Protection", "Strength", "Bless",
        "Fireball", "MagicLock", "Poison", "Telekinesis", "Teleport", "Unlock", "WallOfStone", "ArchCure",
        "ArchProtection", "Curse", "FireField", "GreaterHeal", "Lightning", "ManaDrain", "Recall", "BladeSpirit",
        "DispelField", "Incognito", "MagicReflect", "MindBlast", "Paralyze", "PoisonField", "SummonCreature",
        "Dispel", "EnergyBolt", "Explosion", "Invisibility", "Mark", "MassCurse", "ParalyzeField", "Reveal",
        "ChainLightning", "EnergyField", "Flamestrike", "GateTravel", "ManaVampire", "MassDispel", "MeteorSwarm",
        "Polymorph", "Earthquake", "EnergyVortex", "Resurrection", "AirElemental", "EarthElemental",
        "WaterElemental", "FireElemental", "SummonDaemon"};
    const char* necroNames[] = {"AnimateDead", "BloodOath", "CorpseSkin", "CurseWeapon", "EvilOmen",
                                "HorrificBeast", "LichForm", "MindRot", "PainSpike", "PoisonStrike",
                                "Strangle", "SummonFamiliar", "VampiricEmbrace", "VengefulSpirit", "Wither",
                                "WraithForm"};
    // This list is not in number order: 202 is CloseWounds and 203 ConsecrateWeapon, so the second
    // and third names change places in the array below. Index that one by number, not this one.
    const char* chivalryNames[] = {"CleanseByFire", "ConsecrateWeapon", "CloseWounds", "DispelEvil",
                                   "DivineFury", "EnemyOfOne", "HolyLight", "NobleSacrifice", "RemoveCurse",
                                   "SacredJourney"};
    // Chivalry in the order of its numbers.
    const char* chivalryByNumber[] = {chivalryNames[0], chivalryNames[2], chivalryNames[1], chivalryNames[3],
                                      chivalryNames[4], chivalryNames[5], chivalryNames[6], chivalryNames[7],
                                      chivalryNames[8], chivalryNames[9]};
    // The position in the array is the expected target mask. Each of the 90 numbers stands in
    // exactly one set, and masks 5 and 6 are used by no spell.
    const std::set<int> masks[8] = {
        Numbers({{2, 2}, {7, 7}, {15, 15}, {35, 36}, {40, 40}, {56, 57}, {60, 64}, {104, 104}, {106, 107},
                 {112, 113}, {115, 116}, {203, 208}, {210, 210}}),
        Numbers({{1, 1}, {3, 6}, {8, 12}, {16, 18}, {20, 20}, {27, 27}, {29, 31}, {37, 38}, {42, 44}, {51, 51},
                 {53, 53}, {59, 59}, {102, 103}, {105, 105}, {108, 111}, {114, 114}, {201, 202}, {209, 209}}),
        Numbers({{13, 14}, {19, 19}, {21, 21}, {23, 23}, {32, 32}, {45, 45}, {52, 52}, {101, 101}}),
        Numbers({{34, 34}, {41, 41}}),
        Numbers({{22, 22}, {58, 58}}),
        {},
        {},
        Numbers({{24, 26}, {28, 28}, {33, 33}, {39, 39}, {46, 50}, {54, 55}}),
    };
    // These are the numbers of mask 0 without 2, 113 and 210.
    const std::set<int> particle = Numbers({{7, 7}, {15, 15}, {35, 36}, {40, 40}, {56, 57}, {60, 64}, {104, 104},
                                            {106, 107}, {112, 112}, {115, 116}, {203, 208}});
    // Create Food, Wall of Stone and Fire Field make items, so they are left out of the casting
    // part of the loop and have tests of their own.
    const std::set<int> ownWork = {2, 24, 28};

    std::vector<std::pair<int, std::string>> all;
    for (int n = 1; n <= 64; ++n) all.emplace_back(n, names[n - 1]);
    for (int n = 101; n <= 116; ++n) all.emplace_back(n, necroNames[n - 101]);
    for (int n = 201; n <= 210; ++n) all.emplace_back(n, chivalryByNumber[n - 201]);
    // 64 magery, 16 necromancy and 10 chivalry spells.
    ASSERT_EQ(all.size(), 90u);

    int counted = 0;
    for (const auto& [n, name] : all) {
        SCOPED_TRACE(n);
        const cSpellClassInfo* info = SpellClassOf(n);
        // Stops the test here, because info is dereferenced right below.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->name, "c" + name + "Spell");
        // Stays -1 when no set holds the number, so a spell forgotten in the lists fails the
        // comparison.
        int mask = -1;
        for (int m = 0; m < 8; ++m)
            if (masks[m].count(n) != 0) mask = m;
        EXPECT_EQ(info->targetMask, mask);
        // For the three with their own work the expected value is taken from the entry itself;
        // their kinds are checked by name after the loop.
        const eSpellWork expected = ownWork.count(n) != 0   ? info->work
                                    : particle.count(n) != 0 ? eSpellWork::MessageAndParticle
                                                             : eSpellWork::Message;
        EXPECT_EQ(info->work, expected);

        // MakeSpell hands over ownership, so the caller has to delete the spell.
        std::unique_ptr<cSpell> spell(MakeSpell(n));
        EXPECT_EQ(spell->GetTargetMask(), mask);
        EXPECT_EQ(spell->action, n > 200 ? 0 : 10);
        if (ownWork.count(n) != 0) continue;
        // The message, and the particle effect where the class shows one.
        spell->doEffect(me_, nullptr, nullptr, nullptr);
        // Kept in a variable because taking the packets empties the queue, and both the message
        // and the particle check need them.
        const auto sent = Sent(slot_);
        EXPECT_EQ(SysTexts(sent), Texts{"c" + name + "Spell::doEffect()"});
        // On the caster: the after-effect rows of n and, above 100, of n x 10.
        const auto& rows = particleEffects.AfterEffectRows();
        const bool hasRow = rows.count(n) != 0 || (n > 100 && rows.count(n * 10) != 0);
        // A particle needs both the right class and a table row; a particle spell without a row
        // sends its message only.
        EXPECT_EQ(!OfId(sent, 0xC7).empty(), particle.count(n) != 0 && hasRow);
        ++counted;
    }
    // 90 numbers less the three skipped ones, which shows that the loop reached the casting part
    // for all the others.
    EXPECT_EQ(counted, 87);
    // The numbers just outside the ranges: 0 and 65 around magery, 211 after chivalry.
    EXPECT_EQ(SpellClassOf(0), nullptr);
    EXPECT_EQ(SpellClassOf(65), nullptr);
    EXPECT_EQ(SpellClassOf(211), nullptr);
    EXPECT_EQ(SpellClassOf(2)->work, eSpellWork::CreateFood);
    EXPECT_EQ(SpellClassOf(24)->work, eSpellWork::StoneWall);
    EXPECT_EQ(SpellClassOf(28)->work, eSpellWork::FireField);
}

TEST_F(SpellClassesTest, OtherNumbersArePlainSpells) {
    // 80 lies in the gap between magery and necromancy. It keeps its number but gets the base
    // class, whose effect prints the base name.
    std::unique_ptr<cSpell> spell(MakeSpell(80));
    EXPECT_EQ(spell->number, 80);
    EXPECT_EQ(dynamic_cast<cClassSpell*>(spell.get()), nullptr);
    spell->doEffect(me_, nullptr, nullptr, nullptr);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"cSpell::doEffect()"});
    // 300 comes back as 44, which is 300 - 256. Although 44 has a class of its own, the spell is a
    // plain one, so the class is chosen by the full number and not by the wrapped one.
    std::unique_ptr<cSpell> wrapped(MakeSpell(300));
    EXPECT_EQ(wrapped->number, 44);
    EXPECT_EQ(dynamic_cast<cClassSpell*>(wrapped.get()), nullptr);
}

TEST_F(SpellClassesTest, TheStoneWallRunsAcrossTheLineFromTheCaster) {
    // The longer distance from the caster decides the direction. A target 5 tiles away along x
    // gets stones along y, at 15,9, 15,10 and 15,11. When both distances are equal, the wall also
    // runs along y. In the last case x is longer (2 against 1), and of 12,10 to 12,12 the first
    // tile is already blocked, which leaves two stones.
    struct Case {
        const char* what;
        int dx, dy;
        std::vector<std::pair<int, int>> at;  // relative to the target location
    } cases[] = {
        {"along x", 5, 0, {{0, -1}, {0, 0}, {0, 1}}},
        {"along y", 0, 5, {{-1, 0}, {0, 0}, {1, 0}}},
        {"diagonal", 4, -4, {{0, -1}, {0, 0}, {0, 1}}},
        {"other diagonal", -3, 3, {{0, -1}, {0, 0}, {0, 1}}},
        // The wall at 12,10 takes the place of a stone.
        {"against the wall", 2, 1, {{0, 0}, {0, 1}}},
    };
    std::unique_ptr<cSpell> wall(MakeSpell(24));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cCoord target(static_cast<uint16_t>(10 + c.dx), static_cast<uint16_t>(10 + c.dy), 0, 0);
        // Stones of earlier cases are still standing, so only those that were not there before the
        // cast are counted.
        const auto before = Pieces(0x0080);
        wall->doEffect(me_, nullptr, nullptr, &target);
        std::vector<cWorldItem*> made;
        for (cWorldItem* i : Pieces(0x0080))
            if (std::find(before.begin(), before.end(), i) == before.end()) made.push_back(i);
        std::vector<std::pair<int, int>> want;
        for (const auto& [x, y] : c.at) want.emplace_back(target.x + x, target.y + y);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Places(made), want);
        for (const cWorldItem* piece : made) {
            EXPECT_EQ(piece->priv & 0x05, 0x05);
            EXPECT_EQ(piece->movable, 2);
            // The decay time is checked as a range, from 10000 to 10999 after servertime, where
            // the fire field has an exact value.
            EXPECT_GE(piece->decayTime, servertime + 10000);
            EXPECT_LE(piece->decayTime, servertime + 10999);
        }
    }
    // Unlike the message classes, the wall does not print its class name.
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
}

TEST_F(SpellClassesTest, SomeoneOnTheMiddleTileGapsTheWallButNotTheField) {
    std::unique_ptr<cSpell> wall(MakeSpell(24));
    std::unique_ptr<cSpell> field(MakeSpell(28));
    const cCoord stones(15, 10, 0, 0);
    // The character stands on the target tile before the cast. The stone for that tile is left
    // out, while its two neighbours are still laid.
    NewChar(15, 10);
    wall->doEffect(me_, nullptr, nullptr, &stones);
    EXPECT_EQ(Places(Pieces(0x0080)), (std::vector<std::pair<int, int>>{{15, 9}, {15, 11}}));

    // Straight south of the caster the fire runs along x, over the one
    // standing in its middle.
    const cCoord fire(10, 15, 0, 0);
    NewChar(10, 15);
    field->doEffect(me_, nullptr, nullptr, &fire);
    EXPECT_EQ(Places(Pieces(0x398C)),
              (std::vector<std::pair<int, int>>{{8, 15}, {9, 15}, {10, 15}, {11, 15}, {12, 15}}));
    // Each piece shows its item effect to the clients.
    const auto shown = OfId(Sent(slot_), 0xC7);
    // Nothing was taken from the queue since the test began, so both casts are in it: two stones
    // and then five pieces of fire. The first and last entries therefore belong to different
    // spells.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0].U16(36), 5025);
    EXPECT_EQ(shown[6].U16(36), 5029);
    EXPECT_EQ(shown[6].U8(1), 2);
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
}

// Only a blocked tile keeps fire out: the map's wall, or the stones of a
// cast wall, which nobody walks through either.
TEST_F(SpellClassesTest, FireIsLaidAroundWhatBlocksTheTile) {
    std::unique_ptr<cSpell> wall(MakeSpell(24));
    std::unique_ptr<cSpell> field(MakeSpell(28));
    const cCoord stones(15, 10, 0, 0);
    // The character keeps the middle stone out, which gives the second case a wall with a gap to
    // lay fire through.
    NewChar(15, 10);
    wall->doEffect(me_, nullptr, nullptr, &stones);
    ASSERT_EQ(Pieces(0x0080).size(), 2u);
    struct Case {
        const char* what;
        cCoord target;
        std::vector<std::pair<int, int>> laid;
    } cases[] = {
        {"the map's wall at 12,10", cCoord(12, 11, 0, 0), {{12, 9}, {12, 11}, {12, 12}, {12, 13}}},
        {"the stones beside the one in the middle", stones, {{15, 8}, {15, 10}, {15, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves its fire of the same graphic behind, so the pieces are again
        // compared with those from before the cast.
        const auto before = Pieces(0x3996);
        field->doEffect(me_, nullptr, nullptr, &c.target);
        std::vector<cWorldItem*> made;
        for (cWorldItem* i : Pieces(0x3996))
            if (std::find(before.begin(), before.end(), i) == before.end()) made.push_back(i);
        EXPECT_EQ(Places(made), c.laid);
    }
}

TEST_F(SpellClassesTest, TheFireFieldLastsByMagery) {
    std::unique_ptr<cSpell> field(MakeSpell(28));
    // The duration is half the magery, rounded down, times 1000, plus 4: 555 gives 277 and so
    // 277004, and no magery at all still gives 4. Fire running along x has graphic 0x398C, along y
    // 0x3996. The three targets lie apart, so the fields do not overlap.
    struct Case {
        uint16_t magery;
        uint32_t lasts;
        int dx, dy;
        uint16_t id;
    } cases[] = {{1000, 500004, 0, 6, 0x398C}, {0, 4, 6, 0, 0x3996}, {555, 277004, -6, 0, 0x3996}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magery);
        me_->skill[25] = c.magery;
        const cCoord target(static_cast<uint16_t>(10 + c.dx), static_cast<uint16_t>(10 + c.dy), 0, 0);
        // The last two cases share a graphic, so the older field has to be left out or its decay
        // time would fail the check.
        const auto before = Pieces(c.id);
        field->doEffect(me_, nullptr, nullptr, &target);
        int made = 0;
        for (cWorldItem* i : Pieces(c.id)) {
            if (std::find(before.begin(), before.end(), i) != before.end()) continue;
            ++made;
            EXPECT_EQ(i->decayTime, servertime + c.lasts);
        }
        EXPECT_EQ(made, 5);
    }
}

TEST_F(SpellClassesTest, CreateFoodJoinsAStackAndMakesItMagic) {
    std::unique_ptr<cSpell> food(MakeSpell(2));
    // A pile of four ham waits in the pack for the new piece to join.
    cWorldItem* stack = Inside(pack_->serial, 0x09D3);
    stack->amount = 4;
    food->doEffect(me_, nullptr, nullptr, nullptr);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"cCreateFoodSpell::doEffect()"});
    cWorldItem* made = nullptr;
    // NextInside keeps its place in this cursor, which has to start at 0 and be handed back
    // unchanged on each call.
    int32_t cursor = 0;
    int32_t found = 0;
    for (cWorldItem* i = pack_->NextInside(cursor); i != nullptr; i = pack_->NextInside(cursor)) {
        if (i->GetId() != 0x09D3) continue;
        ++found;
        if (i != stack) made = i;
    }
    // One pile and no second item show that the food was merged and not put beside it.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(stack->amount, 5);
    // As nothing new exists, the marks of the spell are looked for on the pile itself, which means
    // the four older pieces carry them too.
    made = stack;
    EXPECT_EQ(made->type, 14);
    EXPECT_EQ(made->foodKinds & 0x80, 0x80);
}

}  // namespace
