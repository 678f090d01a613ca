// Trap, untrap, lock and unlock cast on containers.
#include <gtest/gtest.h>

#include "core/random.h"
#include "magic/older_fixture.h"
#include "support/support.h"

namespace {

class ItemSpellTest : public OlderSpellTest {
protected:
    cWorldItem* Chest(int32_t type, uint16_t id = 0x0E43) {
        cWorldItem* chest = Carried(pack_, id);
        chest->type = type;
        return chest;
    }
    // Targets the item by its serial; the point 50,50 is just a filler, since the item lies in the
    // caster's pack.
    SlotOutput CastOn(int32_t spell, const cWorldItem* item) { return CastAt(spell, item->serial, 50, 50); }
};

// Magery 1000 gives 1000 / 20 = 50 in moreb2 and 1000 / 10 = 100 in moreb3; 400 gives 20 and 40.
// The second cast also shows that a new trap overwrites the old one, even with weaker values.
TEST_F(ItemSpellTest, ATrapTakesItsStrengthFromMagery) {
    cWorldItem* chest = Chest(8);
    EXPECT_EQ(Last(CastOn(13, chest)), "It's trapped!");
    EXPECT_EQ(chest->moreb1, 1);
    EXPECT_EQ(chest->moreb2, 50);
    EXPECT_EQ(chest->moreb3, 100);
    me_->skill[25] = 400;
    CastOn(13, chest);
    EXPECT_EQ(chest->moreb2, 20);
    EXPECT_EQ(chest->moreb3, 40);
}

TEST_F(ItemSpellTest, UntrapSucceedsUpToItsBound) {
    cWorldItem* chest = Chest(1);
    struct Case {
        uint16_t magery;
        int8_t difficulty;
    } cases[] = {{1000, 100}, {500, 0}, {0, 60}, {300, -20}};
    for (const Case& c : cases) {
        // Magery 1000 against 100 gives 50, so rolls 0 to 50 succeed. 500 against 0 gives 100 and
        // cannot fail, while 0 against 60 gives -10 and cannot succeed.
        const int32_t bound = c.magery / 10 - c.difficulty + 50;
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            chest->moreb1 = 1;
            // The difficulty is signed but stored in an unsigned byte: -20 becomes 236 and must be
            // read back as -20. That gives 30 + 20 + 50 = 100; read as 236 it would give -156 and
            // no roll would succeed.
            chest->moreb3 = static_cast<uint8_t>(c.difficulty);
            me_->skill[25] = c.magery;
            int32_t roll = 0;
            {
                // Reads the first number this seed yields, then the cast runs under the same seed.
                // This works as long as the untrap roll is the first number drawn during the cast.
                ScopedSeed probe(seed);
                roll = Random15() % 100;
            }
            ScopedSeed fixed(seed);
            const std::string said = Last(CastOn(14, chest));
            const bool removed = roll <= bound;
            EXPECT_EQ(said, removed ? "You successfully untrap this item!" : "You miss to untrap this item!")
                << c.magery << " seed " << seed;
            EXPECT_EQ(chest->moreb1, removed ? 0 : 1);
        }
    }
}

TEST_F(ItemSpellTest, RefusalsByTypeAndGraphic) {
    cWorldItem* backpack = Chest(1, 0x0E75);
    backpack->moreb1 = 1;
    // Locking and unlocking switch the type between 1 and 8, and between 63 and 64 for the other
    // kind. A locked chest with a nonzero more value keeps its type, and refusals leave the type
    // alone as well.
    struct Case {
        const char* what;
        int32_t spell, type;
        uint16_t id;
        uint32_t more;
        const char* text;
        int32_t typeAfter;
    } cases[] = {
        {"lock a locked chest", 19, 8, 0x0E43, 0, "You cannot lock this!!!", 8},
        {"lock an open chest", 19, 1, 0x0E43, 0, "It's locked!", 8},
        {"lock the other kind", 19, 63, 0x0E43, 0, "It's locked!", 64},
        {"lock a backpack", 19, 1, 0x0E75, 0, "You cannot lock this!!!", 1},
        {"trap a backpack", 13, 1, 0x0E75, 0, "You cannot trap this!!!", 1},
        {"trap a sign", 13, 0, 0x0BD2, 0, "You cannot trap this!!!", 0},
        {"untrap a sign", 14, 0, 0x0BD2, 0, "This item cannot be trapped!", 0},
        {"untrap an untrapped chest", 14, 1, 0x0E43, 0, "This item doesn't seem to be trapped!", 1},
        {"unlock", 23, 8, 0x0E43, 0, "You manage to pick the lock.", 1},
        {"unlock the other kind", 23, 64, 0x0E43, 0, "You manage to pick the lock.", 63},
        {"unlock a keyed chest", 23, 8, 0x0E43, 0x40001234u, "", 8},
        {"unlock an open chest", 23, 1, 0x0E43, 0, "That is not locked.", 1},
        {"unlock a book case", 23, 87, 0x0E43, 0, "That is not locked.", 87},
        {"unlock a sign", 23, 0, 0x0BD2, 0, "That does not have a lock.", 0},
    };
    for (const Case& c : cases) {
        cWorldItem* item = Chest(c.type, c.id);
        item->SetMore(c.more);
        EXPECT_EQ(Last(CastOn(c.spell, item)), c.text) << c.what;
        EXPECT_EQ(item->type, c.typeAfter) << c.what;
    }
    // A trapped backpack can still be untrapped.
    me_->skill[25] = 1000;
    // Trapping goes by the graphic and refuses a backpack, but untrapping goes by the trap in
    // moreb1, so one that already has a trap can be cleared.
    EXPECT_EQ(Last(CastOn(14, backpack)), "You successfully untrap this item!");
}

}  // namespace
