// Book casts of the shipped spell table by a grand master, from the start
// through the delay and the cursor to the effect, with the real magery
// check, reagents and mana: each circle succeeds as often as its window says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "magic/cast_fixture.h"

namespace {

constexpr int32_t kMagery = 25;
constexpr uint16_t kFullMana = 60;  // the caster's intelligence
constexpr uint16_t kPlenty = 60000;

class CastRatesTest : public CastTest {
protected:
    void SetUp() override {
        CastTest::SetUp();
        table_.reset();
        shipped_ = std::make_unique<ScopedShippedSpells>();
        me_->baseSkill[kMagery] = me_->skill[kMagery] = 1000;
        me_->skillLock[kMagery] = 2;  // the skill stays where the test put it
        pearls_->amount = kPlenty;
        for (uint16_t id : {0x0F7B, 0x0F84, 0x0F85, 0x0F86, 0x0F88, 0x0F8C, 0x0F8D})
            reagents_.push_back(Carried(pack_, id, kPlenty));
        reagents_.push_back(pearls_);
    }
    void TearDown() override {
        shipped_.reset();
        CastTest::TearDown();
    }
    int32_t ReagentsLeft() const {
        int32_t sum = 0;
        for (const cWorldItem* r : reagents_) sum += r->amount;
        return sum;
    }
    static int32_t ReagentsOf(const SpellInfo& s) {
        return s.ash + s.drake + s.garlic + s.ginseng + s.moss + s.pearl + s.shade + s.silk;
    }

    enum Target { kNone, kSelf, kSpot };
    // One cast from the book as the client asks for it; true when it took
    // effect, false when it fizzled.
    bool Cast(int32_t spell, Target target) {
        me_->mana = kFullMana;
        currenspelltype[static_cast<uint32_t>(slot_)] = 0;
        EXPECT_FALSE(cMagic::SelectSpell(slot_, me_, spell));
        EXPECT_EQ(me_->casting, 1) << "spell " << spell;
        cMagic::AfterCastDelay(slot_, me_);
        if (target == kSelf) Answer(slot_, static_cast<uint32_t>(me_->serial), 100, 100, 0);
        if (target == kSpot) Answer(slot_, 0, 100, 100, 0);
        const SlotOutput out = Output(slot_);
        const bool fizzled =
            std::find(out.messages.begin(), out.messages.end(), "The spell fizzles.") != out.messages.end();
        const int32_t cost = spells[static_cast<uint32_t>(spell)].mana;
        // Mana goes only with a cast that takes effect.
        EXPECT_EQ(me_->mana, fizzled ? kFullMana : kFullMana - cost) << "spell " << spell;
        EXPECT_EQ(me_->spellNumber, 0) << "spell " << spell;
        return !fizzled;
    }

    std::unique_ptr<ScopedShippedSpells> shipped_;
    std::vector<cWorldItem*> reagents_;
};

TEST_F(CastRatesTest, EachCircleSucceedsAsOftenAsItsWindowSays) {
    ScopedSeed seed(88);
    struct Case {
        int32_t circle, spell;
        Target target;
    } cases[] = {
        {1, 2, kNone},  {2, 11, kSelf}, {3, 17, kSelf}, {4, 29, kSelf},
        {5, 36, kNone}, {6, 48, kSpot}, {7, 54, kSpot}, {8, 57, kNone},
    };
    constexpr int32_t kCasts = 1000;
    for (const Case& c : cases) {
        const SpellInfo& s = spells[static_cast<uint32_t>(c.spell)];
        ASSERT_EQ(s.circle, c.circle) << "spell " << c.spell;
        ASSERT_LE(s.mana, kFullMana);
        // The window's chance at 1000, as the check reads it.
        const int32_t d = 1000 - s.loskill;
        const double window =
            d < 0 ? 0.0 : (std::min<int64_t>(990, int64_t{d} * 990 / (s.hiskill - s.loskill)) + 1) / 1000.0;
        const int32_t reagentsBefore = ReagentsLeft();
        int32_t won = 0;
        for (int32_t i = 0; i < kCasts; ++i)
            if (Cast(c.spell, c.target)) ++won;
        const double rate = static_cast<double>(won) / kCasts;
        EXPECT_NEAR(rate, window, 0.04) << "circle " << c.circle << " spell " << c.spell << ": " << won << " of "
                                        << kCasts;
        EXPECT_EQ(reagentsBefore - ReagentsLeft(), kCasts * ReagentsOf(s))
            << "reagents go with every cast, fizzled or not; circle " << c.circle;
        EXPECT_EQ(me_->skill[kMagery], 1000);
        me_->priv2 = 0;
        me_->hidden = 0;
    }
}

}  // namespace
