// Alchemy through the mortar: the reagents a potion strength needs, the
// grinding effects and the check at their end, and the potion poured into a
// bottle in the alchemist's pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "skills/processing_fixture.h"
#include "support/support.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr uint16_t kMortar = 0x0E9B, kBottle = 0x0F0E, kNightshade = 3976, kGinseng = 3973;
constexpr uint16_t kPoisonPotion = 3850, kHealPotion = 3852;

// Each test starts with a mortar in hand and an empty packet queue. Mix plays the player's two
// replies, Wait lets the grinding effects fall due, and the packets returned by each hold just
// what that step sent.
class AlchemyTest : public ProcessingTest {
protected:
    void SetUp() override {
        ProcessingTest::SetUp();
        // The entries stand in order of their MIX number, so a strength can serve as the chosen
        // entry: entry 3 of menu 994 is the greater heal, MIX 3. Menu 994 has no fourth strength.
        WriteScript(SLOT_ITEMS, "items.scp",
                    "SECTION ITEMMENU 996\n{\nPoison\n0F0A Lesser\nMIX 1\n0F0A Poison\nMIX 2\n0F0A Greater\nMIX 3\n"
                    "0F0A Deadly\nMIX 4\n}\n"
                    "SECTION ITEMMENU 994\n{\nHeal\n0F0C Lesser\nMIX 1\n0F0C Heal\nMIX 2\n0F0C Greater\nMIX 3\n}\n");
        mortar_ = Stack(kMortar, 1);
        Sent(slot_);
    }
    void TearDown() override {
        // The server time is a global that Wait and some tests move, so it goes back to 0 before
        // the next test.
        servertime = 0;
        ProcessingTest::TearDown();
    }

    // The mortar on a reagent of the pack, and the strength chosen from its menu.
    std::vector<SentPacket> Mix(uint16_t reagent, int32_t menu, uint16_t strength) {
        // The reply to cursor 108 names the reagent alone, so the mortar has to be stored on the
        // slot beforehand.
        SetAddIdSerial(slot_, mortar_->serial);
        std::vector<SentPacket> sent;
        // One stack is enough to click, even when the amount is spread over several. With no such
        // reagent in the pack nothing is clicked, and the menu expectation below fails.
        for (cWorldItem* r : InPack(reagent)) {
            sent = Answer(108, r);
            break;
        }
        EXPECT_EQ(OfId(sent, 0x7C).size(), 1u) << "the strength menu";
        // The reply carries the section number plus 256, so menu 996 answers as 1252 and menu 994
        // as 1250.
        Dispatch(slot_, MenuReply(static_cast<uint16_t>(menu + 256), strength));
        return Sent(slot_);
    }
    // Runs the timed effects that fall due within `ms`.
    std::vector<SentPacket> Wait(uint32_t ms) {
        // Both clocks move by the same amount before the effects are run by hand. Moving just one
        // would leave the timers that read the other behind.
        clock_.Advance(ms);
        servertime += ms;
        tmpEffects.CheckExpired();
        return Sent(slot_);
    }
    // Every spoken or emoted text among the packets.
    static std::vector<std::string> Spoken(const std::vector<SentPacket>& sent) {
        std::vector<std::string> out;
        // System messages travel in the same 0x1C packet, so the speaker serial at offset 3 tells
        // them from a character's words. The text starts at offset 44.
        for (const SentPacket& p : OfId(sent, 0x1C))
            if (p.U32(3) != kSystemSpeakerSerial) out.push_back(p.Text(44));
        return out;
    }
    // Gives the id of the first target cursor among the packets, or 0 when none was sent.
    static int32_t CursorSent(const std::vector<SentPacket>& sent) {
        for (const SentPacket& p : OfId(sent, 0x6C)) return static_cast<int32_t>(p.U32(2));
        return 0;
    }

    ScopedClock clock_{5000};
    cWorldItem* mortar_ = nullptr;
};

// Seven nightshade fall one short, and the refusal comes before a reagent is taken or an effect
// scheduled. One more makes eight, which are all used at the start of the grinding.
TEST_F(AlchemyTest, ADeadlyPoisonNeedsEightNightshadeAndChecksUpTo1200) {
    Stack(kNightshade, 7);
    EXPECT_EQ(SysTexts(Mix(kNightshade, 996, 4)),
              (std::vector<std::string>{"You do not have enough reagents for that potion."}));
    EXPECT_EQ(Count(kNightshade), 7);
    EXPECT_EQ(tmpEffects.Count(), 0);

    Stack(kNightshade, 1);
    Stack(kBottle, 1);
    const std::vector<SentPacket> started = Mix(kNightshade, 996, 4);
    EXPECT_EQ(Spoken(started), (std::vector<std::string>{"*Tess starts grinding some nightshade in the mortar.*"}));
    EXPECT_EQ(Count(kNightshade), 0);
    EXPECT_EQ(tmpEffects.Count(), 5) << "four grinding steps and the potion";
    calls_.clear();
    Wait(11000);
    EXPECT_TRUE(calls_.empty()) << "the potion is not ready before 12 s";
    Wait(1000);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].skill, 0);
    // The recording hook sees the bounds as the potion code passes them, before the real check
    // caps the upper one.
    EXPECT_EQ(calls_[0].low, 901);
    EXPECT_EQ(calls_[0].high, 1401);
    ASSERT_EQ(InPack(kPoisonPotion).size(), 1u);
    EXPECT_EQ(Count(kBottle), 0);

    // The real check at 100.0: the high bound counts as 1200.
    worldHooks.checkSkill = [](cCharacter* c, int32_t skill, int16_t low, int16_t high) {
        return cSkills::CheckSkill(c, skill, low, high);
    };
    // Skill 1000 is 99 above the low bound of 901. Up to 1200 that is 99 of 299, about a third; up
    // to 1401 it would be 99 of 500, about a fifth. The accepted range below keeps the two apart.
    ch_->baseSkill[0] = ch_->skill[0] = 1000;
    ScopedSeed seed(59);
    int made = 0;
    for (int n = 0; n < 1000; ++n) {
        // Type 17 marks a mortar that holds a potion. Without this reset one success would be
        // counted again in the failing rounds after it.
        mortar_->type = 0;
        cSkills::CreatePotion(ch_, 6, 4, mortar_);
        if (mortar_->type == 17) ++made;
    }
    EXPECT_GE(made, 280);
    EXPECT_LE(made, 376) << "328 in 1000 expected, not the 195 of an uncapped bound";
}

TEST_F(AlchemyTest, AFailedMixtureKeepsNothing) {
    Stack(kGinseng, 3);
    Stack(kBottle, 2);
    Mix(kGinseng, 994, 2);
    EXPECT_EQ(Count(kGinseng), 0) << "used when the grinding began";
    // The failure is set up after the grinding has begun and still decides the result, because the
    // skill check comes with the last effect.
    checks_.assign({false});
    const std::vector<std::string> spoken = Spoken(Wait(12000));
    EXPECT_NE(std::find(spoken.begin(), spoken.end(),
                        "*Tess tosses the failed mixture from the mortar, unable to create a potion from it.*"),
              spoken.end());
    EXPECT_EQ(mortar_->type, 0);
    EXPECT_TRUE(InPack(kHealPotion).empty());
    EXPECT_EQ(Count(kBottle), 2);
}

// A finished potion stays in the mortar as type 17 until a suitable bottle is clicked with cursor
// 109. The refused clicks in between must change neither the bottle nor the mortar.
TEST_F(AlchemyTest, WithoutABottleThePotionWaitsForOne) {
    Stack(kGinseng, 1);
    Mix(kGinseng, 994, 1);
    const std::vector<SentPacket> end = Wait(12000);
    EXPECT_EQ(CursorSent(end), 109);
    EXPECT_EQ(mortar_->type, 17);
    // The mortar remembers the kind 4 and the strength 1, the same pair that CreatePotion takes as
    // arguments.
    EXPECT_EQ(mortar_->more1, 4);
    EXPECT_EQ(mortar_->more2, 1);

    struct Row {
        const char* name;
        At at;
        std::vector<std::string> texts;
    } refused[] = {
        {"a bottle on the ground", At::Near, {"You can't use material outside your backpack"}},
        {"a bottle in another's pack", At::OtherPack, {"You can't use material outside your backpack"}},
    };
    for (const Row& r : refused) {
        SCOPED_TRACE(r.name);
        cWorldItem* bottle = Place(r.at, kBottle, 1);
        EXPECT_EQ(SysTexts(Answer(109, bottle)), r.texts);
        EXPECT_EQ(bottle->amount, 1);
        EXPECT_EQ(mortar_->type, 17);
    }
    EXPECT_EQ(SysTexts(Answer(109, Stack(kGinseng, 1))),
              (std::vector<std::string>{"This is not an appropriate container for a potion."}));

    cWorldItem* bottle = Place(At::Bag, kBottle, 1);
    // The serial is kept because pouring may delete the single bottle, after which the pointer
    // must not be followed.
    const int32_t serial = bottle->serial;
    const std::vector<SentPacket> poured = Answer(109, bottle);
    EXPECT_EQ(Spoken(poured), (std::vector<std::string>{"*Tess pours the completed potion into a bottle.*"}));
    const cWorldItem* emptied = FindItemBySerial(serial);
    EXPECT_TRUE(emptied == nullptr || emptied->deleted != 0) << "a bottle of amount 0 stays nowhere";
    EXPECT_EQ(Count(kHealPotion), 1);
    EXPECT_EQ(mortar_->type, 0);

    // The mortar is empty by now, so the same cursor reply uses up no bottle and makes no second
    // potion.
    cWorldItem* second = Stack(kBottle, 3);
    EXPECT_TRUE(Spoken(Answer(109, second)).empty());
    EXPECT_EQ(second->amount, 3);
    EXPECT_EQ(Count(kHealPotion), 1);
}

// The two rows sit on either side of the limit for the maker's mark: alchemy 950 leaves
// madeWithSkill at -1, while 951 sets it to 1. The creator's name is stored in both.
TEST_F(AlchemyTest, ThePotionCarriesTheMortarsValuesAndTheMakersMark) {
    struct Row {
        uint16_t alchemy;
        int32_t made;
    } rows[] = {{950, -1}, {951, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.alchemy);
        ch_->skill[0] = r.alchemy;
        // An unusual value in skill 25, so that finding 420 in the potion's MoreB shows where it
        // was taken from.
        ch_->skill[25] = 420;
        mortar_->type = 0;
        cSkills::CreatePotion(ch_, 4, 3, mortar_);
        ASSERT_EQ(mortar_->type, 17);
        cSkills::PourPotion(ch_, mortar_);
        std::vector<cWorldItem*> made = InPack(kHealPotion);
        ASSERT_EQ(made.size(), 1u);
        const cWorldItem* potion = made[0];
        EXPECT_STREQ(potion->name, "a greater heal potion");
        EXPECT_EQ(potion->type, 19);
        EXPECT_EQ(potion->morex, r.alchemy);
        EXPECT_EQ(potion->morey, 4);
        EXPECT_EQ(potion->morez, 3);
        EXPECT_EQ(potion->GetMoreB(), 420u);
        EXPECT_STREQ(potion->creator, "Tess");
        EXPECT_EQ(potion->madeWithSkill, r.made);
        EXPECT_EQ(mortar_->type, 0);
        // Removed so that the next row again finds exactly one potion in the pack.
        itemManager->DeleteItem(made[0]);
    }
}

// Three mixtures use one ginseng each, including the one without an emote, so the ten seconds
// limit the text and not the grinding. The wait is measured on servertime, since clock_ is not
// moved here.
TEST_F(AlchemyTest, TheGrindingEmoteComesOnceInTenSeconds) {
    Stack(kGinseng, 3);
    servertime = 100000;
    EXPECT_EQ(Spoken(Mix(kGinseng, 994, 1)).size(), 1u);
    EXPECT_TRUE(Spoken(Mix(kGinseng, 994, 1)).empty());
    servertime += 10001;
    EXPECT_EQ(Spoken(Mix(kGinseng, 994, 1)).size(), 1u);
    EXPECT_EQ(Count(kGinseng), 0);
}

TEST_F(AlchemyTest, ACancelledOrUnknownChoiceMixesNothing) {
    Stack(kGinseng, 5);
    LogCapture log;
    // Kind 4 exists in strengths 1 to 3. Strength 0 ends quietly, whereas strength 4 falls through
    // to the logged default, where kind and strength show as 44.
    cSkills::MixPotion(slot_, 4, 0, mortar_);
    EXPECT_EQ(log.Count('E'), 0) << "strength 0 is the player's cancel";
    cSkills::MixPotion(slot_, 4, 4, mortar_);
    EXPECT_TRUE(log.Contains('E', "switch reached default for <44>"));
    // Kind, strength and reagents are all valid here, so the null mortar alone has to stop the
    // mixture.
    cSkills::MixPotion(slot_, 4, 1, nullptr);
    EXPECT_EQ(Count(kGinseng), 5);
    EXPECT_EQ(tmpEffects.Count(), 0);
}

}  // namespace
