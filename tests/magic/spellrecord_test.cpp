// The class-based spell record: where books keep spells, how a caster's book
// is found, the five cast requirements in their order and their taking.
#include <string>
#include <vector>

#include "core/worldtables.h"
#include "interact/interact_fixture.h"
#include "magic/magic.h"
#include "magic/spellrecord.h"
#include "map/regions.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

// The graphic alone does not make a reagent. An item must also have type 40, the default in
// Reagent below.
constexpr uint16_t kPearl = 0x0F7A;
constexpr uint16_t kMoss = 0x0F7B;

// Puts a caster with a pack into a world where each spell is allowed, so a requirement fails only
// when a test arranges it. The helpers place books and reagents, and Told returns the texts the
// caster was sent.
class SpellRecordTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        // The region table is global. TearDown puts this entry back, so the permissions opened
        // here do not leak into other tests.
        savedRegion_ = region[kNoRegion];
        for (int s = 0; s < 256; ++s) region[kNoRegion].spellsAllowed[s] = 1;
        slot_ = Playing(100, 100, 2, &me_);
        pack_ = PackOf(me_);
        // Sent empties the output, so packets from entering the world are not taken for a test's
        // own.
        Sent(slot_);
    }
    void TearDown() override {
        region[kNoRegion] = savedRegion_;
        InteractTest::TearDown();
    }
    // The type decides the kind of book: 9 magery, 35 necromancy, 36 chivalry. The first word
    // holds the bits of the first 32 spells and the second those of the next 32.
    cWorldItem* Book(int32_t container, int32_t type, uint32_t more, uint32_t more2 = 0) {
        cWorldItem* book = Inside(container, 0x0EFA);
        book->type = type;
        book->SetMore(more);
        book->SetMoreB(more2);
        return book;
    }
    cWorldItem* Reagent(int32_t container, uint16_t id, uint16_t amount, int32_t type = 40) {
        cWorldItem* r = Inside(container, id);
        r->amount = amount;
        r->type = type;
        return r;
    }
    // Reading also drains the output, so a second call returns only what was sent since the first.
    Texts Told() { return SysTexts(Sent(slot_)); }

    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    cWorldItem* pack_ = nullptr;
    cRegion savedRegion_;
};

// A spell's bit is its distance from the first spell of its family. Spell 1 is bit 0 of the first
// word and 33 is bit 0 of the second, 101 is bit 0 in a necromancy book, and 210 is bit 9 in a
// chivalry book. 80 belongs to no family and is in no book.
TEST_F(SpellRecordTest, BookBitsByKind) {
    const cWorldItem* magery = Book(pack_->serial, 9, 1, 1);
    const cWorldItem* necro = Book(pack_->serial, 35, 1);
    const cWorldItem* chivalry = Book(pack_->serial, 36, 1u << 9);
    struct Case {
        int32_t spell;
        bool inMagery, inNecro, inChivalry;
    } cases[] = {
        {1, true, false, false},    {33, true, false, false},  {2, false, false, false},
        {32, false, false, false},  {64, false, false, false}, {101, false, true, false},
        {102, false, false, false}, {201, false, false, false}, {210, false, false, true},
        {80, false, false, false},
    };
    for (const Case& c : cases) {
        const cSpell spell(c.spell);
        EXPECT_EQ(spell.IsInSpellbook(magery), c.inMagery) << c.spell;
        EXPECT_EQ(spell.IsInSpellbook(necro), c.inNecro) << c.spell;
        EXPECT_EQ(spell.IsInSpellbook(chivalry), c.inChivalry) << c.spell;
        EXPECT_FALSE(spell.IsInSpellbook(nullptr));
    }
}

// Adding keeps the bits already set: spell 32 is bit 31, so 0x100 becomes 0x80000100. Spell 64
// sets bit 31 of the second word, and 116 is bit 15, 0x8000. A book of another kind is left
// unchanged.
TEST_F(SpellRecordTest, AddingSetsOnlyTheSpellsBitInItsOwnKindOfBook) {
    cWorldItem* magery = Book(pack_->serial, 9, 0x100);
    cWorldItem* necro = Book(pack_->serial, 35, 0);
    cSpell(32).AddToSpellbook(magery);
    cSpell(64).AddToSpellbook(magery);
    cSpell(101).AddToSpellbook(magery);  // another kind: nothing
    cSpell(116).AddToSpellbook(necro);
    cSpell(5).AddToSpellbook(necro);
    EXPECT_EQ(magery->GetMore(), 0x80000100u);
    EXPECT_EQ(magery->GetMoreB(), 0x80000000u);
    EXPECT_EQ(necro->GetMore(), 0x8000u);
    EXPECT_EQ(necro->GetMoreB(), 0u);
}

// The search looks at what the character wears, then at what lies directly in the pack. The book
// in the bag is therefore not found, and the worn one wins although it was made last.
TEST_F(SpellRecordTest, WornBooksComeBeforeThePackAndBagsAreNotSearched) {
    cWorldItem* bag = Inside(pack_->serial, 0x0E76);
    bag->type = 1;
    Book(bag->serial, 9, 1);
    EXPECT_EQ(FindSpellbook(me_, kMageryBook), nullptr);
    cWorldItem* inPack = Book(pack_->serial, 9, 2);
    EXPECT_EQ(FindSpellbook(me_, kMageryBook), inPack);
    cWorldItem* worn = Book(me_->serial, 9, 4);
    worn->layer = 1;
    EXPECT_EQ(FindSpellbook(me_, kMageryBook), worn);
    EXPECT_EQ(FindSpellbook(me_, kNecromancyBook), nullptr);
    // An empty book is found as well: the search goes by kind and not by the spells inside.
    cWorldItem* necro = Book(pack_->serial, 35, 0);
    EXPECT_EQ(FindSpellbook(me_, kNecromancyBook), necro);
    // No kind of book is a plain item of type 0.
    Inside(pack_->serial, 0x0F0E)->type = 0;
    EXPECT_EQ(FindSpellbook(me_, 7), nullptr);
    EXPECT_EQ(FindSpellbook(me_, -1), nullptr);
    EXPECT_EQ(FindSpellbook(nullptr, kMageryBook), nullptr);
}

// A magery spell that costs reagents, mana and tithing points; the caster
// lacks one of them at a time.
TEST_F(SpellRecordTest, RequirementsAreCheckedInOrder) {
    // The order is book, reagents, mana, tithing points, region. Checking stops at the first
    // failure, so the caster is told one thing even when everything is lacking.
    cSpell spell(5);
    spell.AddReagent(2, kPearl);
    spell.AddReagent(1, kMoss);
    spell.mana[0] = 10;
    spell.tithing[0] = 3;
    const char* noBook = "You don't have that spell";
    const char* noReagents = "You lack some reagents for this spell";
    const char* noMana = "You need at least 10 mana to cast this spell!";
    const char* noTithing = "You need at least 3 tithing points to cast this spell!";
    const char* noRegion = "You can't cast this spell here";
    // Bits of priv2 waive costs: 0x10 mana and tithing points, 0x80 reagents, 0x90 both. Neither
    // waives the book or the region.
    struct Case {
        const char* what;
        bool book, reagents, mana, tithing, region;
        uint8_t priv2;
        const char* told;  // null: passes
    } cases[] = {
        {"everything there", true, true, true, true, true, 0, nullptr},
        {"nothing there", false, false, false, false, false, 0, noBook},
        {"no book", false, true, true, true, true, 0, noBook},
        {"no reagents", true, false, false, false, false, 0, noReagents},
        {"no mana", true, true, false, false, false, 0, noMana},
        {"no tithing points", true, true, true, false, false, 0, noTithing},
        {"not here", true, true, true, true, false, 0, noRegion},
        {"no mana or tithing needed", true, true, false, false, true, 0x10, nullptr},
        {"no mana needed, no reagents", true, false, false, false, true, 0x10, noReagents},
        {"no reagents needed", true, false, false, true, true, 0x80, noMana},
        {"neither needed, region still", true, false, false, false, false, 0x90, noRegion},
        {"neither needed, no book", false, false, false, false, true, 0x90, noBook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* caster = nullptr;
        // Each case gets a new caster, so books and reagents from the case before cannot satisfy
        // this one.
        const int32_t slot = Playing(200, 200, 2, &caster);
        cWorldItem* pack = PackOf(caster);
        // Spell 5 is bit 4 of a magery book.
        if (c.book) Book(pack->serial, 9, 1u << 4);
        if (c.reagents) {
            Reagent(pack->serial, kPearl, 2);
            Reagent(pack->serial, kMoss, 1);
        }
        // Without enough mana or tithing points the caster is exactly one short, which tests the
        // boundary: 10 passes and 9 fails.
        caster->mana = c.mana ? 10 : 9;
        caster->tithingPoints = c.tithing ? 3 : 2;
        caster->priv2 = c.priv2;
        region[kNoRegion].spellsAllowed[5] = c.region ? 1 : 0;
        Sent(slot);
        EXPECT_EQ(spell.CheckRequirements(caster, nullptr, kCastFromBook), c.told == nullptr);
        EXPECT_EQ(SysTexts(Sent(slot)), c.told == nullptr ? Texts{} : Texts{c.told});
    }
}

// The source picks the cost by index: 0 book, 1 scroll, 2 wand. The scroll needs mana[1] = 4,
// which the caster has, and no tithing points. The wand needs no mana but one tithing point, and
// fails.
TEST_F(SpellRecordTest, ScrollsAndWandsNeedNeitherBookNorReagents) {
    cSpell spell(5);
    spell.AddReagent(1, kPearl);
    spell.mana[1] = 4;
    spell.tithing[2] = 1;
    me_->mana = 4;
    me_->tithingPoints = 0;
    EXPECT_TRUE(spell.CheckRequirements(me_, nullptr, kCastFromScroll));
    EXPECT_FALSE(spell.CheckRequirements(me_, nullptr, kCastFromWand));
    // Told was not called after the scroll, so this single text also shows that the scroll passed
    // silently.
    EXPECT_EQ(Told(), Texts{"You need at least 1 tithing points to cast this spell!"});
    // Another source value is no source at all.
    EXPECT_FALSE(spell.CheckSpellbook(me_, 3));
    EXPECT_TRUE(Told().empty());
}

// Three pearls are needed and only the two in the bag count. Those in the bank, on the ground and
// of type 0 do not, so the check fails until one more lies in the pack.
TEST_F(SpellRecordTest, ReagentsCountInBagsButNotInTheBankOrOfAnotherType) {
    cSpell spell(5);
    spell.AddReagent(3, kPearl);
    // No privilege bits, or the reagents might be waived and the check would prove nothing.
    me_->priv2 = 0;
    cWorldItem* bag = Inside(pack_->serial, 0x0E76);
    bag->type = 1;
    Reagent(bag->serial, kPearl, 2);
    cWorldItem* bank = me_->GetBankBox(0);
    ASSERT_NE(bank, nullptr);
    Reagent(bank->serial, kPearl, 5);
    Reagent(pack_->serial, kPearl, 5, 0);  // the graphic, but no reagent
    Ground(100, 100, kPearl)->type = 40;
    EXPECT_FALSE(spell.CheckReagents(me_, kCastFromBook));
    EXPECT_EQ(Told(), Texts{"You lack some reagents for this spell"});
    cWorldItem* more = Reagent(pack_->serial, kPearl, 1);
    more->SetColor(0x0481);  // any colour
    EXPECT_TRUE(spell.CheckReagents(me_, kCastFromBook));

    spell.ConsumeRequirements(me_, kCastFromBook);
    // All three reagents were taken, from the bag and the pack together. The five of type 0 are
    // untouched.
    EXPECT_EQ(me_->CountItems(kPearl, -1, 40), 0);
    EXPECT_EQ(me_->CountItems(kPearl, -1, 0), 5);
}

// With a target its position is checked, and without one the caster's own. The caster stands at
// 100,100 at first, so the first two answers come from the target alone.
TEST_F(SpellRecordTest, ATargetInARegionThatForbidsTheSpell) {
    cSpell spell(22);
    // A region that forbids spell 22 around 300,300.
    const uint8_t forbidding = 7;
    const cRegion saved = region[forbidding];
    region[forbidding] = region[kNoRegion];
    region[forbidding].spellsAllowed[22] = 0;
    const int32_t savedCount = locationCount;
    const cLocationRect savedRect = location[0];
    // This is the only active rectangle, so a point outside it falls back to the default region,
    // which allows the spell.
    location[0] = {290, 290, 310, 310, forbidding};
    locationCount = 1;
    const cCoord inside(300, 300, 0, 0), outside(400, 400, 0, 0);
    EXPECT_TRUE(spell.CheckRegion(me_, &outside));
    EXPECT_FALSE(spell.CheckRegion(me_, &inside));
    EXPECT_EQ(Told(), Texts{"You can't cast this spell here"});
    me_->pos = inside;
    EXPECT_FALSE(spell.CheckRegion(me_, nullptr));
    // TearDown restores only the default region, so these globals are put back here. The checks
    // above must stay EXPECT: a failing ASSERT would return before this point.
    location[0] = savedRect;
    locationCount = savedCount;
    region[forbidding] = saved;
}

// Even a full magery book does not help, as spell 80 has no kind of book. The refusal is silent,
// unlike the one for a missing book.
TEST_F(SpellRecordTest, ASpellOutsideTheFamiliesNeverPassesFromABook) {
    cSpell spell(80);
    Book(pack_->serial, 9, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_FALSE(spell.CheckSpellbook(me_, kCastFromBook));
    EXPECT_FALSE(spell.CheckRequirements(me_, nullptr, kCastFromBook));
    EXPECT_TRUE(Told().empty());
}

// The costs come off the caster, 25 - 10 = 15 mana and 20 - 7 = 13 tithing points, and one 0xA2
// packet carries the serial and the new mana.
TEST_F(SpellRecordTest, ConsumingTakesManaAndTithingAndShowsTheManaBar) {
    cSpell spell(201);
    spell.mana[0] = 10;
    spell.tithing[0] = 7;
    me_->mana = 25;
    me_->tithingPoints = 20;
    me_->priv2 = 0;
    spell.ConsumeRequirements(me_, kCastFromBook);
    EXPECT_EQ(me_->mana, 15);
    EXPECT_EQ(me_->tithingPoints, 13);
    const auto bars = OfId(Sent(slot_), 0xA2);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].U32(1), static_cast<uint32_t>(me_->serial));
    EXPECT_EQ(bars[0].U16(7), 15);

    // Casting without costs takes nothing and shows nothing.
    me_->priv2 = 0x10;
    spell.ConsumeRequirements(me_, kCastFromBook);
    EXPECT_EQ(me_->mana, 15);
    EXPECT_EQ(me_->tithingPoints, 13);
    EXPECT_TRUE(OfId(Sent(slot_), 0xA2).empty());
}

// A new spell starts with usable defaults. AddReagent limits its input: 200 becomes 127 with a
// warning, and the id 0x10F7A keeps its low 16 bits, 0x0F7A.
TEST_F(SpellRecordTest, DefaultsAndReagentAmounts) {
    LogCapture logs;
    cSpell spell(7);
    EXPECT_EQ(spell.delay[0], 10);
    EXPECT_EQ(spell.delay[2], 10);
    EXPECT_EQ(spell.hiSkill[1], 1000);
    EXPECT_EQ(spell.action, 10);
    EXPECT_EQ(spell.GetTargetMask(), 0);
    spell.AddReagent(200, 0x10F7A);
    EXPECT_EQ(spell.reagentAmounts[0], 127);
    EXPECT_EQ(spell.reagentIds[0], 0x0F7A);
    EXPECT_TRUE(logs.Contains('W', "REAG amount 200 of spell 7"));
    // Outside the list: the index error and a zero element.
    EXPECT_EQ(spell.reagentAmounts[1], 0);
    EXPECT_TRUE(logs.Contains('E', "SVEC-index out of range error: noname [1]"));
    // The base class has no effect of its own and only sends its name as a text. It does so even
    // with the other arguments null.
    spell.doEffect(me_, nullptr, nullptr, nullptr);
    EXPECT_EQ(Told(), Texts{"cSpell::doEffect()"});
}

// A delay unit is 100 on the clock of servertime: 15 gives 1500 from a book and 20 gives 2000 from
// a scroll. The wand uses the untouched default, 10, for 1000.
TEST_F(SpellRecordTest, ACastBeginsWithTheSpellsDelayAndActionForItsSource) {
    InstallMagicEntries();
    cSpell spell(5);
    spell.delay[0] = 15;
    spell.delay[1] = 20;
    spell.action = 0x11;
    for (uint8_t source : {kCastFromBook, kCastFromScroll, kCastFromWand}) {
        SCOPED_TRACE(static_cast<int>(source));
        me_->ClearSpell();
        me_->SetCastingSpell(&spell, source);
        me_->BeginCasting();
        EXPECT_EQ(me_->castingEndTime, servertime + (source == 0 ? 1500u : source == 1 ? 2000u : 1000u));
        EXPECT_EQ(me_->castingAction, 0x11);
    }
    // The spell is a local object, so the character must let go of it before the test returns.
    me_->ClearSpell();
    me_->SetCastingSpell(nullptr, 0);
}

}  // namespace
