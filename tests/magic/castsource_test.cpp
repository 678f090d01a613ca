// A cast keeps the source it started with and the frozen bit it set: other
// starts that are refused while it waits, and freezes from staff or spells,
// leave it and outlast it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/globalstate.h"
#include "interact/runebook.h"
#include "magic/cast_fixture.h"
#include "magic/spellmanager.h"
#include "magic/spellmanager_fixture.h"
#include "server/TmpEff.h"
#include "world/charkeys.h"

namespace {

// The book cast, the scroll and the wand all name this one spell, so its number cannot show which
// start a waiting cast came from. The tests tell by what the cast uses up instead.
constexpr int32_t kFireball = 18;

Bytes DoubleClick(uint32_t serial) { return Concat({Bytes{0x06}, Be32(serial)}); }

// Compares whole messages, so the expected text must match to the last full stop; the jail message
// has none.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Sets up a caster, a target one tile east and a GM on a slot of his own, so that a second start
// or a freeze can be laid over a cast already under way. The members are public because the case
// tables hold plain function pointers: their lambdas cannot capture and reach the caster through a
// CastSourceTest reference, where protected access would be refused.
class CastSourceTest : public CastTest {
public:
    using CastTest::me_;
    using CastTest::pack_;

    void SetUp() override {
        CastTest::SetUp();
        target_ = Other(101, 100);
        gmSlot_ = Staff(0x01, 0, &gm_);
        Sent(gmSlot_);
    }

    // What the player tries while the book cast waits: a scroll, a wand or
    // the rune book's recall button.
    enum class Start { Scroll, Wand, RuneBook };
    // Makes a new item on every call and leaves the outcome to the caller. The scroll and the rune
    // book are remembered so that a test can see whether they were used up; the wand is not.
    void TryStart(Start start) {
        switch (start) {
        case Start::Scroll: {
            cWorldItem* scroll = Carried(pack_, 0x1F3E);
            scroll->type = 37;
            scroll->SetMore(kFireball);
            scroll_ = scroll;
            Dispatch(slot_, DoubleClick(static_cast<uint32_t>(scroll->serial)));
            break;
        }
        case Start::Wand: {
            cWorldItem* wand = Carried(pack_, 0x0DF2);
            wand->type = 15;
            wand->morex = 3;  // (3 - 1) * 8 + 2 = Fireball
            wand->morey = 2;
            // morez holds the charges; with five left, an empty wand cannot be the reason for a
            // refusal.
            wand->morez = 5;
            Dispatch(slot_, DoubleClick(static_cast<uint32_t>(wand->serial)));
            break;
        }
        case Start::RuneBook: {
            cWorldItem* book = Carried(pack_, 0x22C5);
            book->type = 70;
            book->morey = 5;
            book->morez = 10;
            cWorldItem* rune = Carried(book, 0x1F14);
            rune->type = 50;
            // The rune points far from the caster's x of 100, so an unchanged x is enough to show
            // that no recall happened.
            rune->morex = 300;
            rune->morey = 310;
            runeBook_ = book;
            HandleRuneBookReply(slot_, 1, book);
            break;
        }
        }
    }
    // The staff command FREEZE on the character, as a GM types it.
    void StaffFreeze(const cCharacter* who) {
        // The command and its target reply both go through the GM's slot, so the caster's waiting
        // cursor is neither answered nor replaced.
        Say(gmSlot_, "'FREEZE");
        Answer(gmSlot_, static_cast<uint32_t>(who->serial), who->pos.x, who->pos.y, who->pos.z);
        Sent(gmSlot_);
    }
    // A sword in the caster's hand.
    void Wield() {
        cWorldItem* sword = Carried(pack_, 0x0F5E);
        // Leaving the pack is not enough to hold the sword: it must hang on the character and lie
        // on the hand layer.
        EXPECT_TRUE(sword->SetContSerial(me_->serial));
        sword->layer = 1;
    }
    // The book cast of Fireball, started as the spellbook starts it.
    void BookFireball() {
        // Source 0 means the book, and it must be set before SelectSpell because the tests leave
        // other values in the slot. The result is not checked here, since the staff freeze test
        // calls this where the start has to be refused.
        currenspelltype[static_cast<uint32_t>(slot_)] = 0;
        cMagic::SelectSpell(slot_, me_, kFireball);
    }

    cCharacter* target_ = nullptr;
    cCharacter* gm_ = nullptr;
    int32_t gmSlot_ = -1;
    cWorldItem* scroll_ = nullptr;
    cWorldItem* runeBook_ = nullptr;
};

// Runs seven refusals in the delay and at the cursor, with magery passing and failing, 28 runs in
// all. In each, a book cast starts, a second start is refused, and the first is then finished. It
// must still behave as a book cast: ask for magery, take one pearl, and charge mana only on
// success.
TEST_F(CastSourceTest, ARefusedStartLeavesTheWaitingBookCastAsABookCast) {
    struct Case {
        const char* what;
        Start start;
        void (*refuse)(CastSourceTest& t);
        const char* text;
    } cases[] = {
        {"scroll, hands full", Start::Scroll, [](CastSourceTest& t) { t.Wield(); },
         "You cannot cast while carrying something in your hands."},
        {"scroll, jailed", Start::Scroll, [](CastSourceTest& t) { t.me_->jailCell = 1; },
         "You are in jail and cannot cast spells"},
        {"scroll, frozen", Start::Scroll, [](CastSourceTest& t) { t.StaffFreeze(t.me_); },
         "You cannot cast spells while frozen."},
        {"wand, jailed", Start::Wand, [](CastSourceTest& t) { t.me_->jailCell = 1; },
         "You are in jail and cannot cast spells"},
        {"wand, frozen", Start::Wand, [](CastSourceTest& t) { t.StaffFreeze(t.me_); },
         "You cannot cast spells while frozen."},
        {"rune book, jailed", Start::RuneBook, [](CastSourceTest& t) { t.me_->jailCell = 1; },
         "You are in jail and cannot cast spells"},
        {"rune book, frozen", Start::RuneBook, [](CastSourceTest& t) { t.StaffFreeze(t.me_); },
         "You cannot cast spells while frozen."},
    };
    for (const bool inDelay : {false, true}) {
        for (const bool mageryPasses : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (inDelay ? ", during the delay" : ", waiting for the target") +
                             (mageryPasses ? ", magery passes" : ", magery fails"));
                // A fresh caster with 10 black pearls and 50 mana.
                slot_ = Playing(100, 100, 2, &me_);
                // The fixture's own pointers are set anew instead of using locals, because
                // TryStart, Wield and the refusal lambdas reach the caster through them.
                Ready(me_);
                me_->mana = 50;
                pack_ = Pack(me_);
                pearls_ = Carried(pack_, 0x0F7A, 10);
                // The target is shared by all runs and is hurt by those that succeed, so its
                // health must be restored for the fizzle check.
                target_->hp = 50;
                passes_[25] = mageryPasses;
                BookFireball();
                Sent(slot_);
                ASSERT_EQ(me_->spellNumber, kFireball);
                // Ending the delay here opens the cursor before the refusal; the other half of the
                // runs ends it only afterwards.
                if (!inDelay) cMagic::AfterCastDelay(slot_, me_);
                Sent(slot_);

                c.refuse(*this);
                TryStart(c.start);
                const SlotOutput refused = Output(slot_);
                EXPECT_TRUE(Has(refused.messages, c.text)) << "refused with its reason";
                EXPECT_EQ(me_->spellNumber, kFireball) << "the book cast still waits";
                EXPECT_EQ(me_->pos.x, 100) << "no recall";
                if (scroll_ != nullptr) {
                    EXPECT_EQ(scroll_->amount, 1) << "the scroll is kept";
                }
                if (runeBook_ != nullptr) {
                    EXPECT_EQ(runeBook_->morey, 5) << "no charge spent";
                }
                // Without this a wand row would check the item left by an earlier row, as TryStart
                // sets only the pointer it needs.
                scroll_ = runeBook_ = nullptr;

                if (inDelay) {
                    // In the frozen rows the staff freeze is still on, yet the cursor must come: a
                    // freeze refuses new starts but does not stop a cast already waiting. Exactly
                    // one cursor also shows that the refused start asked for none.
                    cMagic::AfterCastDelay(slot_, me_);
                    ASSERT_EQ(Output(slot_).cursors, std::vector<int32_t>{100});
                }
                // Cleared just before the reply, so a magery check found below can only come from
                // finishing this cast.
                asked_.clear();
                Answer(slot_, static_cast<uint32_t>(target_->serial), target_->pos.x, target_->pos.y,
                       target_->pos.z);
                const SlotOutput cast = Output(slot_);
                EXPECT_TRUE(std::find(asked_.begin(), asked_.end(), 25) != asked_.end()) << "the magery check ran";
                EXPECT_EQ(pearls_->amount, 9) << "the book's reagent is used up";
                // A success pays 5 of the 50 mana and leaves 45; a fizzle pays none, though the
                // pearl is gone either way.
                EXPECT_EQ(me_->mana, mageryPasses ? 45 : 50);
                EXPECT_EQ(Has(cast.messages, "The spell fizzles."), !mageryPasses);
                if (!mageryPasses) {
                    EXPECT_EQ(target_->hp, 50) << "a fizzle hits nobody";
                }
                EXPECT_EQ(me_->spellNumber, 0);
                me_->jailCell = 0;
            }
        }
    }
}

// Both halves use the same caster and pearls, so the count falls to 9 with the first cast and to 8
// with the second.
TEST_F(CastSourceTest, TheCastReadsItsOwnSourceNotTheSlots) {
    // Whatever the slot names later, the reply applies a book cast.
    BookFireball();
    cMagic::AfterCastDelay(slot_, me_);
    // Source 2 is a wand, which would need neither magery nor reagents. It is written after the
    // start, so only a source kept with the cast itself gives the results below.
    currenspelltype[static_cast<uint32_t>(slot_)] = 2;
    asked_.clear();
    Answer(slot_, static_cast<uint32_t>(target_->serial), target_->pos.x, target_->pos.y, target_->pos.z);
    EXPECT_TRUE(std::find(asked_.begin(), asked_.end(), 25) != asked_.end());
    EXPECT_EQ(pearls_->amount, 9);

    // A hit breaks a book cast in its delay, and its fizzle takes the
    // reagents, though the slot tried a scroll since.
    BookFireball();
    // Full hands make the scroll start fail, so the book cast stays in its delay.
    Wield();
    TryStart(Start::Scroll);
    Sent(slot_);
    // Set by hand, so the check does not depend on what the refused scroll left in the slot.
    currenspelltype[static_cast<uint32_t>(slot_)] = 1;
    me_->InterruptSpell(slot_);
    EXPECT_EQ(pearls_->amount, 8);
    EXPECT_EQ(me_->spellNumber, 0);
}

// A character frozen by staff stays frozen through every way of casting.
TEST_F(CastSourceTest, AStaffFreezeHoldsOnEveryCastPath) {
    // The class-based path needs a loaded spell 5, so that its refusal comes from the freeze and
    // not from an unknown spell.
    ScopedSpellManager manager("SECTION SPELL 5\n{\nMANA 4 4 4\nDELAY 0 0 0\nMANTRA In Por\nTARGMSG Whom?\n}\nEOF\n");
    ASSERT_TRUE(manager.Loaded());
    cWorldItem* book = Carried(pack_, 0x0EFA);
    book->type = 9;
    // With every bit set in both words, no row can be refused because the book lacks the spell.
    book->SetMore(0xFFFFFFFFu);
    book->SetMoreB(0xFFFFFFFFu);
    struct Case {
        const char* what;
        void (*cast)(CastSourceTest& t);
    } cases[] = {
        {"class-based", [](CastSourceTest& t) { SpellManager->StartCasting(t.me_, 5, 0); }},
        {"spellbook", [](CastSourceTest& t) { t.BookFireball(); }},
        {"scroll", [](CastSourceTest& t) { t.TryStart(Start::Scroll); }},
        {"wand", [](CastSourceTest& t) { t.TryStart(Start::Wand); }},
        {"rune book", [](CastSourceTest& t) { t.TryStart(Start::RuneBook); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frozen anew in each row, because the end of the loop clears the bit.
        StaffFreeze(me_);
        ASSERT_NE(me_->priv2 & 0x02, 0);
        Sent(slot_);
        c.cast(*this);
        EXPECT_TRUE(Has(Output(slot_).messages, "You cannot cast spells while frozen."));
        EXPECT_FALSE(me_->IsCasting());
        EXPECT_EQ(me_->casting, 0);
        EXPECT_EQ(me_->spellNumber, 0);
        // Whatever ends a cast now leaves the freeze.
        cMagic::AfterCastDelay(slot_, me_);
        // Both kinds of delay end and the interruption run in every row, though no cast is under
        // way: none may take a set bit for its own.
        SpellManager->AfterCastDelay(me_);
        me_->InterruptSpell(slot_);
        EXPECT_NE(me_->priv2 & 0x02, 0) << "still frozen";
        EXPECT_EQ(me_->pos.x, 100);
        me_->priv2 = 0;
        // A use delay left by one row's double click must not hold up the next row.
        me_->useDelay.Clear();
    }
}

// A cast and any other freeze share bit 0x02, so the bit alone cannot say who set it. Both casting
// systems are crossed with a lasting staff freeze and a timed paralysis, laid on while the cast
// already holds the bit.
TEST_F(CastSourceTest, AFreezeDuringACastOutlastsIt) {
    ScopedSpellManager manager("SECTION SPELL 5\n{\nMANA 4 4 4\nDELAY 5 5 5\nMANTRA In Por\n}\nEOF\n");
    ASSERT_TRUE(manager.Loaded());
    cWorldItem* book = Carried(pack_, 0x0EFA);
    book->type = 9;
    book->SetMore(0xFFFFFFFFu);
    struct Case {
        const char* what;
        bool classBased;
        bool byStaff;  // else by a paralysis
    } cases[] = {
        {"older cast, staff freeze", false, true},
        {"older cast, paralysis", false, false},
        {"class-based cast, staff freeze", true, true},
        {"class-based cast, paralysis", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows must not inherit a paralysis, a staff freeze or the clock that a paralysis row
        // moved forward.
        tmpEffects.Clear();
        me_->priv2 = 0;
        servertime = 10000;
        if (c.classBased) SpellManager->StartCasting(me_, 5, 0);
        else BookFireball();
        ASSERT_NE(me_->priv2 & 0x02, 0) << "the cast freezes its caster";
        if (c.byStaff) StaffFreeze(me_);
        else ASSERT_TRUE(AddTmpEffectPair(target_, me_, 1, 0, 0, 0, 20));
        if (c.classBased) SpellManager->AfterCastDelay(me_);
        else cMagic::AfterCastDelay(slot_, me_);
        EXPECT_NE(me_->priv2 & 0x02, 0) << "the end of the cast leaves the freeze";
        me_->InterruptSpell(slot_);
        EXPECT_NE(me_->priv2 & 0x02, 0);
        if (!c.byStaff) {
            // The paralysis lasts 20 seconds from 10000, that is until 30000; the clock now reads
            // 31000, so the expiry check ends it.
            servertime += 21000;
            tmpEffects.CheckExpired();
            EXPECT_EQ(me_->priv2 & 0x02, 0) << "the paralysis ends the freeze it took over";
        }
    }
    // Without another freeze the end of the cast thaws the caster.
    me_->priv2 = 0;
    // This is the counterpart to the rows above, which would also hold if the end of a cast never
    // thawed anyone.
    BookFireball();
    cMagic::AfterCastDelay(slot_, me_);
    EXPECT_EQ(me_->priv2 & 0x02, 0);
}

// A cast does not outlive a save, so its freeze must stay out of the file or the character would
// load frozen with nothing to thaw him.
TEST_F(CastSourceTest, AWorldSavedMidCastKeepsOnlyOtherFreezes) {
    cCharacter defaults;
    defaults.Init(false);
    const auto saved = [&]() {
        std::string text;
        AppendCharKeys(*me_, defaults, text);
        return text;
    };
    me_->priv2 = 0x10;
    BookFireball();
    ASSERT_NE(me_->priv2 & 0x02, 0);
    // In memory the value is 0x10 plus 0x02, or 18, but 16 is written; once staff freeze him too,
    // 18 is written. The line break in the search text pins the whole number.
    EXPECT_NE(saved().find("PRIV2 16\n"), std::string::npos) << "the cast's freeze is not written";
    StaffFreeze(me_);
    EXPECT_NE(saved().find("PRIV2 18\n"), std::string::npos) << "a staff freeze is";
}

}  // namespace
