// Blood drawn with a dagger into a vial from oneself, another player or a
// corpse, and bones ground to powder: the refusals, the karma, the hit
// points and the reagents made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skills/processing_fixture.h"
#include "support/support.h"
#include "world/pointer.h"

namespace {

// Which blood results depends on the source: a corpse with more1 equal to 1 gives the rare kind,
// while other corpses and living players give the common kind.
constexpr uint16_t kVial = 0x0E24, kDagger = 3921, kRareBlood = 3970, kCommonBlood = 3965;
constexpr uint16_t kCorpse = 0x2006;

// Sets up what a sampling needs: a dagger in layer 1, vials in the pack, and a vial as the item
// last used. Tests then take away one condition at a time or change the target.
class BloodTest : public ProcessingTest {
protected:
    void SetUp() override {
        ProcessingTest::SetUp();
        cWorldItem* dagger = Inside(ch_->serial, kDagger);
        dagger->layer = 1;
        // Two vials, so that one sample leaves a stack of one and vial_ still names a live item;
        // tests that sample repeatedly put the amount back to 2.
        vial_ = Stack(kVial, 2);
        Use(vial_);
        ch_->hp = 50;
        ch_->karma = 0;
    }
    // The vial's cursor answered on a character.
    std::vector<SentPacket> OnChar(const cCharacter* victim) {
        TargetCursor(slot_, 186, "?");
        // The packets of the cursor itself are dropped, so the returned list holds just the
        // reaction to the answer. Cursor and reply must carry the same number, 186.
        Sent(slot_);
        Dispatch(slot_, testclient::TargetReplyPacket(186, static_cast<uint32_t>(victim->serial), victim->pos.x,
                                                      victim->pos.y, 0, 0));
        return Sent(slot_);
    }
    // Looks for one text among several, so further messages in the same answer do not fail a test.
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    int32_t Reagents() const { return Count(kRareBlood) + Count(kCommonBlood); }

    cWorldItem* vial_ = nullptr;
};

// The limits lie between neighbouring rows: 10 hit points are too few and 11 enough for oneself, 2
// tiles are in reach and 3 are not. Karma falls just when another player is sampled; the NPC row
// is refused without a message.
TEST_F(BloodTest, SamplingPeople) {
    struct Case {
        const char* name;
        int victimHp;      // -1: the sampler itself
        int dx;
        uint8_t plane;
        bool npc;
        const char* text;  // nullptr: no message
        bool sampled;
        bool karmaFalls;
    } cases[] = {
        {"oneself at 10", -1, 0, 0, false, "You are too wounded to continue.", false, false},
        {"oneself at 11", -1, 0, 0, false, "You prick your finger and fill the vial.", true, false},
        {"another at 3 tiles", 30, 3, 0, false, "That individual is not anywhere near you.", false, false},
        {"another on another plane", 30, 1, 1, false, "That individual is not anywhere near you.", false, false},
        {"another at 10 hit points", 10, 1, 0, false, "That individual is too wounded to continue.", false, false},
        {"another at 2 tiles", 30, 2, 0, false, nullptr, true, true},
        {"an NPC", 30, 1, 0, true, nullptr, false, false},
    };
    int x = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cCharacter* sampler = ch_;
        // Victims stay in the world after their case, so the sampler moves 20 tiles on and meets
        // the next one alone.
        sampler->MoveTo(x += 20, 1000, 0, true);
        cCharacter* victim = sampler;
        if (c.victimHp < 0) {
            sampler->hp = std::string(c.name) == "oneself at 10" ? 10 : 11;
        } else {
            victim = NewChar(x + c.dx, 1000, c.plane);
            victim->hp = c.victimHp;
            victim->npc = c.npc ? 1 : 0;
            if (!c.npc) Online(victim);
            victim->karma = 2000;
            sampler->hp = 50;
        }
        sampler->karma = 3000;
        const int hpBefore = victim->hp;
        // Reagents pile up over the cases, so each one is measured against the count just before
        // it.
        const int reagentsBefore = Reagents();
        const uint16_t vialsBefore = vial_->amount;
        const std::vector<std::string> texts = SysTexts(OnChar(victim));
        if (c.text != nullptr) {
            EXPECT_TRUE(Has(texts, c.text)) << (texts.empty() ? "" : texts[0]);
        }
        EXPECT_EQ(sampler->karma < 3000, c.karmaFalls);
        if (c.sampled) {
            // A sample costs 2 to 7 hit points, so even the sampler starting at 11 keeps at least
            // 4.
            EXPECT_GE(hpBefore - victim->hp, 2);
            EXPECT_LE(hpBefore - victim->hp, 7);
            EXPECT_EQ(Reagents(), reagentsBefore + 1);
            EXPECT_EQ(Count(kCommonBlood), reagentsBefore + 1) << "a person's blood is the common kind";
            EXPECT_EQ(vial_->amount, vialsBefore - 1);
            vial_->amount = 2;
        } else {
            EXPECT_EQ(victim->hp, hpBefore);
            EXPECT_EQ(Reagents(), reagentsBefore);
        }
    }
}

TEST_F(BloodTest, TheVictimHearsOfItAndTheSamplerLosesKarma) {
    cCharacter* victim = nullptr;
    const int32_t victimSlot = Playing(ch_->pos.x + 1, ch_->pos.y, 2, &victim);
    snprintf(victim->name, sizeof victim->name, "%s", "Vik");
    victim->hp = 40;
    victim->karma = 5000;
    // Clears the victim's own queue; the message checked below goes to that slot and not to the
    // sampler's, which OnChar reads.
    Sent(victimSlot);
    OnChar(victim);
    EXPECT_TRUE(Has(SysTexts(Sent(victimSlot)), "Tess has pricked you with a dagger and sampled your blood."));
    // The sampler starts at karma 0 in SetUp, so a loss shows as a negative value.
    EXPECT_LT(ch_->karma, 0);
}

TEST_F(BloodTest, ACorpseGivesFourSamples) {
    cWorldItem* corpse = Station(kCorpse, 1);
    corpse->corpse = 1;
    // With more1 at 1 the corpse yields the rare kind, and more2 counts the samples taken, up to
    // 4.
    corpse->more1 = 1;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(Has(SysTexts(Answer(186, corpse)), "You take a sample of blood from the corpse."));
        EXPECT_EQ(corpse->more2, n);
        vial_->amount = 2;
    }
    EXPECT_EQ(Count(kRareBlood), 4);
    for (const cWorldItem* blood : InPack(kRareBlood)) {
        EXPECT_EQ(blood->value, 15);
        EXPECT_EQ(blood->morex, 666);
        EXPECT_EQ(blood->type, 40) << "a reagent the spells count";
    }

    // Taken after four samples, to show that a fifth attempt still lowers karma although it gives
    // no blood and uses no vial.
    const int32_t karma = ch_->karma;
    EXPECT_TRUE(Has(SysTexts(Answer(186, corpse)),
                    "You examine the corpse but, decide any further blood samples would be to contaminated."));
    EXPECT_LT(ch_->karma, karma) << "the karma change comes before the refusal";
    EXPECT_EQ(Count(kRareBlood), 4);
    EXPECT_EQ(vial_->amount, 2);
}

// A corpse is held to the same reach as a person, an item that is no corpse has its own refusal,
// and an answer on the ground says nothing. The texts are compared as whole lists, so an extra
// message would fail.
TEST_F(BloodTest, ItemsThatGiveNoBlood) {
    cWorldItem* far = Station(kCorpse, 3);
    far->corpse = 1;
    cWorldItem* other = Station(kCorpse, 1);
    other->corpse = 1;
    // A more1 other than 1 still gives blood, but the common kind, worth 10 instead of 15.
    other->more1 = 7;
    struct Row {
        const char* name;
        const cWorldItem* target;
        std::vector<std::string> texts;
    } rows[] = {
        {"a corpse 3 tiles away", far, {"That individual is not anywhere near you."}},
        {"no corpse", Station(0x0EED, 1), {"That is not a person or a corpse!"}},
        {"the ground", nullptr, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(SysTexts(Answer(186, r.target)), r.texts);
        EXPECT_EQ(Reagents(), 0);
    }
    Answer(186, other);
    EXPECT_EQ(Count(kCommonBlood), 1) << "any other kind of corpse blood";
    EXPECT_EQ(InPack(kCommonBlood)[0]->value, 10);
}

TEST_F(BloodTest, TheDaggerAndTheVial) {
    cWorldItem* corpse = Station(kCorpse, 1);
    corpse->corpse = 1;
    // The corpse is valid and in reach throughout, so the silence comes from the item last used:
    // first something that is no vial, then a vial lying outside the pack.
    Use(Stack(0x0EED, 5));
    EXPECT_TRUE(SysTexts(Answer(186, corpse)).empty()) << "no vial was used";
    Use(Place(At::Near, kVial, 1));
    EXPECT_TRUE(SysTexts(Answer(186, corpse)).empty()) << "a vial outside the pack";
    Use(vial_);
    // Daggers in the pack go as well as the one in hand, leaving none that could serve for the
    // sample.
    for (cWorldItem* d : InPack(kDagger)) itemManager->DeleteItem(d);
    itemManager->DeleteItem(ch_->GetWeapon());
    EXPECT_EQ(SysTexts(Answer(186, corpse)), (std::vector<std::string>{"You do not have a dagger equipped."}));
    EXPECT_EQ(Reagents(), 0);
}

// Three bones make one powder, not three: the whole stack is deleted for a single reagent.
// NecroMakeReagent is called directly, without a cursor, and the grinding leaves four timed
// effects queued.
TEST_F(BloodTest, BonesAreGroundWhole) {
    cWorldItem* bones = Stack(6935, 3);
    NecroMakeReagent(slot_, bones, 6935);
    EXPECT_NE(bones->deleted, 0);
    ASSERT_EQ(InPack(0x0F8F).size(), 1u);
    const cWorldItem* powder = InPack(0x0F8F)[0];
    EXPECT_EQ(powder->amount, 1);
    EXPECT_EQ(powder->morex, 666);
    EXPECT_EQ(powder->more1, 1);
    EXPECT_EQ(powder->type, 40) << "a reagent the spells count";
    EXPECT_EQ(tmpEffects.Count(), 4) << "the grinding steps";
}

}  // namespace
