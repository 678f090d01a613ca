// Spells cast on a point: the field's axis and pieces, teleport's refusals,
// the area spells' square and their stops, reveal and dispel field.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/random.h"
#include "magic/older_fixture.h"
#include "map/map_fixtures.h"
#include "net/effects.h"
#include "server/lighttime.h"
#include "support/support.h"
#include "world/mapregions.h"
#include "world/worldhooks.h"

namespace {

using Tiles = std::set<std::pair<int, int>>;

class LocationSpellTest : public OlderSpellTest {
protected:
    // Collects the tiles around 100,100 that hold a live piece of this graphic. Deleted items may
    // still turn up in the walk and are skipped by their flag. As the result is a set, two pieces
    // on one tile count once.
    Tiles PiecesOf(uint16_t id) const {
        Tiles at;
        cAreaItemIterator area(cCoord(100, 100, 0, 0));
        for (cWorldItem* item = area.Next(); item != nullptr; item = area.Next())
            if (item->GetId() == id && item->deleted == 0) at.insert({item->pos.x, item->pos.y});
        return at;
    }
};

// Axis 0 lays the field along x and axis 1 along y, so it lies across the caster's line of sight:
// a target straight north or south gives 0, one straight east or west gives 1. On a diagonal or on
// the caster's own tile the direction faced decides.
TEST_F(LocationSpellTest, FieldAxisByDirectionAndFacing) {
    struct Case {
        int dx, dy;
        uint8_t facing;
        int32_t axis;
    } cases[] = {
        {0, -3, 2, 0},  {0, 3, 2, 0},  {3, 0, 0, 1},  {-3, 0, 0, 1},  // straight lines ignore facing
        {2, -2, 0, 0},  {2, 2, 4, 0},  {-2, 2, 1, 1}, {-2, -2, 6, 1},  // diagonals by facing
        {0, 0, 0, 0},   {0, 0, 3, 1},  {0, 0, 7, 1},
    };
    for (const Case& c : cases) {
        me_->dir = c.facing;
        EXPECT_EQ(fielddir(me_, 100 + c.dx, 100 + c.dy, 0), c.axis) << c.dx << "," << c.dy << " facing " << int(c.facing);
    }
    // Facing 9 is outside the eight directions, and the diagonal target makes the function consult
    // it. It must then answer 0 and write the error line.
    me_->dir = 9;
    ConsoleCapture console;
    EXPECT_EQ(fielddir(me_, 101, 101, 0), 0);
    EXPECT_NE(console.Text().find("ERROR: Fallout of switch statement without default. Orvalde, fielddir()\n"),
              std::string::npos);
}

TEST_F(LocationSpellTest, FieldsLayTheirPiecesAlongTheAxis) {
    // The target is due east, so the five pieces run along y with graphic 0x3996. The next cast
    // goes north, runs along x and uses 0x398C. Spell 24 lays three pieces instead of five.
    CastAt(28, 0, 104, 100);
    EXPECT_EQ(PiecesOf(0x3996), (Tiles{{104, 98}, {104, 99}, {104, 100}, {104, 101}, {104, 102}}));
    CastAt(28, 0, 100, 96);
    EXPECT_EQ(PiecesOf(0x398C), (Tiles{{98, 96}, {99, 96}, {100, 96}, {101, 96}, {102, 96}}));
    CastAt(24, 0, 100, 95);
    EXPECT_EQ(PiecesOf(0x0080), (Tiles{{99, 95}, {100, 95}, {101, 95}}));

    cAreaItemIterator area(cCoord(104, 100, 0, 0));
    for (cWorldItem* piece = area.Next(); piece != nullptr; piece = area.Next()) {
        if (piece->GetId() != 0x3996) continue;
        // The piece carries the caster's magery as its strength, the value the field effects work
        // from when someone stands on it.
        EXPECT_EQ(piece->morex, 1000);
        // Both bits must be set; 0x04 is the one that lets the dispel field spell remove the
        // piece.
        EXPECT_EQ(piece->priv & 0x05, 0x05);
        EXPECT_EQ(piece->decayTime, servertime + 66000u);
        EXPECT_EQ(piece->movable, 2);
        EXPECT_EQ(piece->dir, 29);
    }
}

// The serial in the target decides, even though the point itself is valid. No piece may be laid
// after a refusal, and spell 24 words its refusal differently from the other two.
TEST_F(LocationSpellTest, FieldsRefuseACharacter) {
    cCharacter* other = Other(103, 100);
    struct Case {
        int32_t spell;
        const char* text;
    } cases[] = {{24, "You can't use that spell on characters"}, {28, "This spell can't be used on characters"},
                 {50, "This spell can't be used on characters"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Last(CastAt(c.spell, static_cast<uint32_t>(other->serial), 103, 100)), c.text) << c.spell;
    }
    EXPECT_TRUE(PiecesOf(0x0080).empty());
    EXPECT_TRUE(PiecesOf(0x3956).empty());
}

// Teleport on a small map: grass, a pool, a wall and a multi.
class TeleportTest : public LocationSpellTest {
protected:
    // The writers must be filled before LoadClientFiles turns them into the files the server
    // reads. The caster is moved onto the small map after that, and the packets from the move are
    // dropped last.
    void SetUp() override {
        LocationSpellTest::SetUp();
        tiles_.SetLand(3, 0, "grass");
        tiles_.SetLand(168, 0, "shallow water");
        tiles_.SetTile(100, kTileImpassable, 20, 255, "wall");
        tiles_.SetTile(0x1002, kTileWet, 0, 255, "fountain");
        map_.FillLand(3, 0);
        multis_.Add(102, {{200, 0, 0, 2, 1}});
        tiles_.SetTile(200, 0, 0, 255, "floor");
        map_.SetLand(12, 12, 168, 0);
        map_.AddStatic(14, 14, 100, 0);
        LoadClientFiles(tiles_, art_, multis_, map_, dir_);
        me_->MoveTo(10, 10, 0, true);
        Sent(slot_);
    }
    void TearDown() override {
        // The hook and the two stores are global. Clearing them keeps later tests from calling
        // this test's lambda or following a pointer to freed data.
        worldHooks.findMultiAt = nullptr;
        FreeMapList();
        delete tileData;
        tileData = nullptr;
        delete multiStore;
        multiStore = nullptr;
        LocationSpellTest::TearDown();
    }
    cTileDataWriter tiles_;
    cArtIndexWriter art_;
    cMultiWriter multis_;
    // Four by four blocks of 8 tiles make a map of 32 by 32, which holds all the points used here.
    cMapWriter map_{4, 4};
};

TEST_F(TeleportTest, RefusalsLeaveTheCasterWhereItStood) {
    cCharacter* other = Other(11, 10);
    cWorldItem* thing = GroundItem();
    thing->MoveTo(11, 11, 0);
    // The two water rows take different paths: land 168 has no flags and is refused for the word
    // in its name, while tile 0x1002 is called a fountain and is refused for its wet flag.
    struct Case {
        const char* what;
        uint32_t serial;
        uint16_t x, y, model;
        const char* text;
    } cases[] = {
        {"a character", static_cast<uint32_t>(other->serial), 11, 10, 0, "You can't use that spell on characters"},
        {"an item", static_cast<uint32_t>(thing->serial), 11, 11, 0, "You can't teleport there."},
        {"water by name", 0, 12, 12, 0, "Give up wanabe Jesus !"},
        {"a wet static", 0, 13, 13, 0x1002, "Give up wanabe Jesus !"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Last(CastAt(22, c.serial, c.x, c.y, 0, c.model)), c.text) << c.what;
        EXPECT_EQ(me_->pos.x, 10) << c.what;
    }
    // The hook's lambda captures nothing, so the item it returns has to have static storage.
    static cWorldItem house;
    worldHooks.findMultiAt = [](const cCoord& at) { return at.x == 15 ? &house : nullptr; };
    EXPECT_EQ(Last(CastAt(22, 0, 15, 9)), "Bad you, you can't teleport here!");
    EXPECT_EQ(me_->pos.x, 10);
}

// The wall at 14,14 blocks the way, and the refusal text depends on a roll of 0 to 3: 1 and 3 have
// their own text, 0 and 2 share the third. Seeding again after the cast repeats the number it
// drew, and 40 seeds are enough to meet all three texts.
TEST_F(TeleportTest, AnUnwalkablePointAnswersByTheRoll) {
    std::set<std::string> texts;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ScopedSeed fixed(seed);
        const std::string text = Last(CastAt(22, 0, 14, 14, 0, 100));
        ScopedSeed again(seed);
        const int roll = Random15() % 4;
        const char* expected = roll == 1   ? "Har Har! Did you really think you can teleport here?"
                               : roll == 3 ? "Bad area, you can't teleport here!"
                                           : "Only pink or knallgrau Llamas can teleport here!";
        EXPECT_EQ(text, expected) << seed;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_EQ(me_->pos.x, 10);
}

TEST_F(TeleportTest, AGoodPointMovesTheCaster) {
    const SlotOutput out = CastAt(22, 0, 20, 9);
    EXPECT_EQ(me_->pos.x, 20);
    EXPECT_EQ(me_->pos.y, 9);
    EXPECT_TRUE(out.messages.empty());
    // The effect plays where the caster left and again where it arrived.
    std::set<std::pair<int, int>> seen;
    // The source position lies at bytes 12 to 15, so shorter packets are passed over before those
    // bytes are read.
    for (const SentPacket& p : out.packets)
        if ((p.id == 0x70 || p.id == 0xC7) && p.Size() > 16) seen.insert({p.U16(12), p.U16(14)});
    EXPECT_TRUE(seen.count({10, 10}) == 1 && seen.count({20, 9}) == 1) << seen.size();
}

// The area keeps online players and NPCs; these stand in as NPCs.
class AreaSpellTest : public LocationSpellTest {
protected:
    cCharacter* Mob(int x, int y, uint8_t plane = 0) {
        cCharacter* c = Other(x, y, plane);
        c->npc = 1;
        c->account = -1;
        return c;
    }
};

// The reach steps up at 170: with 169 only the target's own tile is cured, with 170 and still with
// 339 the diagonal neighbour is too. The diagonal also shows that the area is a square.
TEST_F(AreaSpellTest, TheSquareGrowsWithMagery) {
    struct Case {
        uint16_t magery;
        bool nextTileCured;
    } cases[] = {{169, false}, {170, true}, {339, true}};
    for (const Case& c : cases) {
        me_->skill[25] = c.magery;
        cCharacter* centre = Mob(104, 100);
        cCharacter* beside = Mob(105, 101);
        centre->poisoned = beside->poisoned = 3;
        CastAt(25, static_cast<uint32_t>(centre->serial), 104, 100);
        EXPECT_EQ(centre->poisoned, 0) << c.magery;
        EXPECT_EQ(beside->poisoned == 0, c.nextTileCured) << c.magery;
        // Both leave the area, so the next case meets just its own two characters.
        centre->MoveTo(0, 0, 0, true);
        beside->MoveTo(0, 0, 0, true);
    }
}

TEST_F(AreaSpellTest, OnlyCharactersOnTheCastersPlane) {
    cCharacter* here = Mob(103, 100);
    cCharacter* elsewhere = Mob(103, 100, 1);
    here->poisoned = elsewhere->poisoned = 2;
    CastAt(25, static_cast<uint32_t>(here->serial), 103, 100);
    EXPECT_EQ(here->poisoned, 0);
    EXPECT_EQ(elsewhere->poisoned, 2);
    EXPECT_EQ(Last(CastAt(25, 0, 103, 100)), "This spell can be used only on characters");
}

// The grid order decides who comes before the vendor; whoever does keeps
// the curse, nobody after it gets one.
TEST_F(AreaSpellTest, AVendorStopsMassCurseMidway) {
    std::vector<cCharacter*> group;
    // The five stand on y 99, 99, 100, 100 and 101, which puts the vendor, the third, in the midst
    // of them.
    for (int i = 0; i < 5; ++i) group.push_back(Mob(103, 99 + i / 2));
    group[2]->npc = 1;
    group[2]->npcAiType = 17;
    std::vector<int32_t> order;
    // Walks the area as the spell does and before it is cast, to learn who comes ahead of the
    // vendor instead of assuming the order of creation.
    cAreaCharIterator area(me_->pos);
    for (cCharacter* c = area.Next(); c != nullptr; c = area.Next())
        if (std::find(group.begin(), group.end(), c) != group.end()) order.push_back(c->serial);
    const SlotOutput out = CastAt(46, static_cast<uint32_t>(group[0]->serial), 103, 100);
    EXPECT_EQ(Last(out), " They are Invulnerable merchants!");
    std::set<int32_t> cursed;
    // Effect number 12 is the curse, and its destination holds the serial of the character it lies
    // on.
    for (int32_t i = 0; i < tmpEffects.Count(); ++i)
        if (tmpEffects.At(i)->number == 12) cursed.insert(tmpEffects.At(i)->destination);
    bool before = true;
    for (int32_t serial : order) {
        if (serial == group[2]->serial) {
            before = false;
            continue;
        }
        EXPECT_EQ(cursed.count(serial) == 1, before) << serial;
    }
}

TEST_F(AreaSpellTest, MassDispelEndsAtAResistingSummon) {
    std::vector<cCharacter*> summons;
    for (int i = 0; i < 3; ++i) {
        cCharacter* s = Mob(103, 100);
        s->npc = 1;
        s->account = -1;
        s->priv2 = 0x20;
        s->skill[26] = 1000;
        summons.push_back(s);
    }
    me_->skill[16] = 0;
    passes_[26] = true;
    // The resist roll then needs rand % 3 == 0 and rand % 2 == 0: find a
    // seed where the first summon resists.
    uint32_t seed = 1;
    // The second number is drawn only when the first divides by 3, in the same order as the
    // resistance roll. About one seed in six fits, so the search ends quickly.
    for (;; ++seed) {
        ScopedSeed probe(seed);
        if (Random15() % 3 == 0 && Random15() % 2 == 0) break;
    }
    ScopedSeed fixed(seed);
    CastAt(54, 0, 103, 100);
    // All three survive because the spell ends at the first that resists, and that one turns on
    // the caster. Had the spell gone on, the others would have faced rolls of their own.
    for (cCharacter* s : summons) EXPECT_EQ(s->dead, 0);
    EXPECT_FALSE(attacks_.empty());
    EXPECT_EQ(attacks_.back().second, me_->serial);
}

TEST_F(AreaSpellTest, ChainLightningTurnsOnAReflectingCaster) {
    cCharacter* mirror = Mob(103, 100);
    mirror->priv2 = 0x40;
    mirror->hp = 50;
    me_->hp = 50;
    me_->skill[16] = 300;
    CastAt(49, static_cast<uint32_t>(mirror->serial), 103, 100);
    EXPECT_EQ(mirror->hp, 50);
    // (E/3 + M) / (R/30 + 49) with the caster's own resistance 0.
    EXPECT_EQ(50 - me_->hp, (100 + 1000) / 49);
    EXPECT_EQ(mirror->priv2 & 0x40, 0);
}

TEST_F(AreaSpellTest, RevealByRangeAndHeight) {
    // Both limits are inclusive: with magery 1000 a hider 20 tiles away is found and one at 21 is
    // not, and height 15 is found while 16 is not. With magery 0 the spell still reveals the
    // target tile itself.
    struct Case {
        uint16_t magery;
        int dx;
        int8_t z;
        bool revealed;
    } cases[] = {
        {0, 0, 0, true}, {0, 1, 0, false}, {1000, 20, 0, true}, {1000, 21, 0, false},
        {261, 5, 0, true}, {1000, 0, 15, true}, {1000, 0, 16, false},
    };
    for (const Case& c : cases) {
        me_->skill[25] = c.magery;
        cCharacter* hider = Mob(100 + c.dx, 90);
        hider->pos.z = c.z;
        hider->hidden = 1;
        CastAt(48, 0, 100, 90);
        EXPECT_EQ(hider->hidden == 0, c.revealed) << c.magery << " at " << c.dx << " z " << int(c.z);
        hider->MoveTo(0, 0, 0, true);
    }
}

// Bit 0x04 of priv is what makes an item dispellable. The stone without it stays, though it is
// targeted in the same way.
TEST_F(AreaSpellTest, DispelFieldRemovesOnlyDispellables) {
    cWorldItem* field = GroundItem();
    field->priv = 0x04;
    cWorldItem* stone = GroundItem();
    stone->priv = 0;
    CastAt(34, static_cast<uint32_t>(field->serial), 101, 100);
    CastAt(34, static_cast<uint32_t>(stone->serial), 101, 100);
    EXPECT_NE(field->deleted, 0);
    EXPECT_EQ(stone->deleted, 0);
}

}  // namespace
