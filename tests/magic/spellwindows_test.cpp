// The spellbook windows of the shipped spell table, through the real skill
// check: a grandmaster reaches every circle, and each circle is at least as
// hard as the one before it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "magic/spell_fixture.h"
#include "net/game_fixture.h"
#include "skills/skills.h"

namespace {

constexpr int32_t kMagery = 25;

class ShippedSpellWindowsTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        shipped_ = std::make_unique<ScopedShippedSpells>();
    }
    void TearDown() override {
        shipped_.reset();
        GameNetTest::TearDown();
    }
    // The book spells of the table by circle.
    static std::map<int32_t, std::vector<int32_t>> ByCircle() {
        std::map<int32_t, std::vector<int32_t>> out;
        for (int32_t n = 1; n <= 64; ++n) out[spells[static_cast<uint32_t>(n)].circle].push_back(n);
        return out;
    }
    // Successes in `casts` book checks of a spell by a caster of this magery.
    static int32_t Successes(int32_t spell, uint16_t magery, int32_t casts) {
        cCharacter* mage = NewChar(1000, 1000);
        mage->baseSkill[kMagery] = mage->skill[kMagery] = magery;
        mage->skillLock[kMagery] = 2;  // the skill stays where the test put it
        const SpellInfo& s = spells[static_cast<uint32_t>(spell)];
        int32_t won = 0;
        for (int32_t i = 0; i < casts; ++i)
            if (mage->CheckSkill(kMagery, s.loskill, s.hiskill)) ++won;
        EXPECT_EQ(mage->skill[kMagery], magery);
        return won;
    }
    std::unique_ptr<ScopedShippedSpells> shipped_;
};

TEST_F(ShippedSpellWindowsTest, AGrandmasterSucceedsMoreOftenThanHeFizzlesInEveryCircle) {
    ScopedSeed seed(82);
    const auto circles = ByCircle();
    ASSERT_EQ(circles.size(), 8u);
    constexpr int32_t kCasts = 400;
    for (const auto& [circle, numbers] : circles) {
        ASSERT_EQ(numbers.size(), 8u) << "circle " << circle;
        for (int32_t n : numbers) {
            const SpellInfo& s = spells[static_cast<uint32_t>(n)];
            EXPECT_LT(s.loskill, 1000) << "spell " << n << " of circle " << circle;
            EXPECT_GT(Successes(n, 1000, kCasts) * 2, kCasts) << "spell " << n << " of circle " << circle;
        }
    }
}

TEST_F(ShippedSpellWindowsTest, EachCircleIsNoEasierThanTheOneBelowIt) {
    const auto circles = ByCircle();
    // Both ends rise (or stay), so at every skill a higher circle's chance is
    // at most the lower one's; one end must rise between circles.
    const SpellInfo* below = nullptr;
    for (const auto& [circle, numbers] : circles) {
        const SpellInfo& first = spells[static_cast<uint32_t>(numbers.front())];
        for (int32_t n : numbers) {
            EXPECT_EQ(spells[static_cast<uint32_t>(n)].loskill, first.loskill) << "spell " << n;
            EXPECT_EQ(spells[static_cast<uint32_t>(n)].hiskill, first.hiskill) << "spell " << n;
        }
        if (below != nullptr) {
            EXPECT_GE(first.loskill, below->loskill) << "circle " << circle;
            EXPECT_GE(first.hiskill, below->hiskill) << "circle " << circle;
            EXPECT_TRUE(first.loskill > below->loskill || first.hiskill > below->hiskill) << "circle " << circle;
        }
        below = &first;
    }
    // Seen through the check: at 85.0 the circles come out in order.
    ScopedSeed seed(83);
    int32_t previous = 1 << 30;
    for (const auto& [circle, numbers] : circles) {
        const int32_t won = Successes(numbers.front(), 850, 2000);
        EXPECT_LE(won, previous + 60) << "circle " << circle;  // within the draw's spread
        previous = won;
    }
}

}  // namespace
