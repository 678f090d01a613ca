// The end of an older cast: the spell kinds, the target cursor, the costs
// and the refusals before a character, location or item spell takes effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "magic/cast_fixture.h"
#include "server/checks.h"
#include "society/guildstones.h"

namespace {

bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Both ends of a range count, so a single spell is written {n, n}: {{1, 1}, {3, 5}} gives 1, 3, 4
// and 5.
std::set<int32_t> Expand(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
    std::set<int32_t> out;
    for (const auto& r : ranges)
        for (int32_t n = r.first; n <= r.second; ++n) out.insert(n);
    return out;
}

// Holds each predicate to a complete list from -1 to 70, so the numbers outside the lists (-1, 0,
// 67 to 70) must be false as well. The lists overlap: 24 needs a target, takes a location and is a
// field. Spell 56 is the one character spell that requires no target.
TEST(SpellKinds, PredicatesFollowTheirLists) {
    struct Kind {
        const char* name;
        bool (*test)(int32_t);
        std::set<int32_t> spells;
    } kinds[] = {
        {"requires a target", &cMagic::RequiresTarget,
         Expand({{1, 1}, {3, 20}, {22, 34}, {37, 39}, {41, 55}, {58, 59}, {66, 66}})},
        {"character target", &cMagic::IsCharacterTarget,
         Expand({{1, 1}, {3, 12}, {15, 18}, {20, 20}, {27, 27}, {29, 31}, {37, 38}, {41, 44}, {51, 51}, {53, 53},
                 {56, 56}, {59, 59}, {66, 66}})},
        {"location target", &cMagic::IsLocationTarget,
         Expand({{22, 22}, {24, 26}, {28, 28}, {33, 34}, {39, 39}, {46, 50}, {54, 55}, {58, 58}})},
        {"harmful", &cMagic::IsHarmful,
         {1, 3, 5, 8, 12, 18, 20, 27, 30, 31, 37, 38, 42, 43, 46, 49, 51, 53, 55, 66}},
        {"field", &cMagic::IsFieldSpell, {24, 28, 39, 47, 50}},
    };
    for (const Kind& k : kinds)
        for (int32_t n = -1; n <= 70; ++n) EXPECT_EQ(k.test(n), k.spells.count(n) == 1) << k.name << " " << n;
}

// The graphics are not in spell order: 0x1F2D is spell 7, 0x1F2E to 0x1F33 are 1 to 6, and from
// 0x1F34 the count goes on at 8, so 0x1F6C is 8 + 0x38 = 64. The neighbours on both sides must
// give -1.
TEST(SpellKinds, ScrollGraphicsNameTheirSpell) {
    struct Case {
        uint16_t id;
        int32_t spell;
    } cases[] = {{0x1F2D, 7}, {0x1F2E, 1}, {0x1F33, 6}, {0x1F34, 8}, {0x1F6C, 64},
                 {0x1F6D, -1}, {0x1F2C, -1}, {0x0E34, -1}};
    for (const Case& c : cases) EXPECT_EQ(cMagic::SpellFromScroll(c.id), c.spell) << std::hex << c.id;
}

// Skill checks fail unless a test sets passes_, and casting asks for skill 25. Waiting() arms a
// spell and throws away the packets sent so far, so Output() after Answer() shows what the reply
// caused. The caster starts with 50 mana and 10 pearls; one paid book cast leaves 45 and 9.
class CastDispatchTest : public CastTest {};

TEST_F(CastDispatchTest, TheDelayEndsInCursor100OrAtOnceForSpell56) {
    Waiting(1);
    // Waiting() has already ended one delay and discarded its cursor, so the casting state is put
    // back by hand, freeze included, to watch a second end.
    me_->casting = 1;
    me_->FreezeForCast();
    me_->castingEndTime = 123;
    cMagic::AfterCastDelay(slot_, me_);
    SlotOutput out = Output(slot_);
    EXPECT_EQ(out.cursors, std::vector<int32_t>{100});
    EXPECT_EQ(me_->casting, 0);
    EXPECT_EQ(me_->priv2 & 0x02, 0) << "no longer frozen";
    EXPECT_EQ(me_->spellNumber, 1) << "waits for its target";

    // Must come before Waiting(): spell 56 waits for no reply, so its skill check and costs fall
    // inside AfterCastDelay(). The 45 mana below is a single cost of 5, so spell 1, still waiting
    // above, had taken none.
    passes_[25] = true;
    Waiting(56);
    out = Output(slot_);
    EXPECT_TRUE(out.cursors.empty());
    EXPECT_EQ(me_->spellNumber, 0) << "applied through the no-target branch";
    EXPECT_EQ(me_->mana, 45);
}

TEST_F(CastDispatchTest, ThePeriodicPassEndsAnOlderCastWhicheverSystemIsChosen) {
    InstallMagicEntries();
    // The setting must not decide how a cast already under way ends: with spellNumber and casting
    // set, cursor 100 goes out in both rounds.
    for (int newMagic : {1, 0}) {
        srvParms.NEWMAGICTEST = static_cast<int8_t>(newMagic);
        me_->spellNumber = 1;
        me_->casting = 1;
        checkEntries.afterCastDelay(me_);
        EXPECT_EQ(Output(slot_).cursors, std::vector<int32_t>{100}) << newMagic;
        EXPECT_EQ(me_->casting, 0) << newMagic;
    }
    srvParms.NEWMAGICTEST = 0;
    checkEntries = cCheckEntries{};
}

// passes_[25] stays false, so a check that is asked fizzles and one that is skipped lets the spell
// work. A GM skips it when gmRegion is 0 or equals the caster's region, which Ready() sets to
// kNoRegion; with 3 he is tested like a player.
TEST_F(CastDispatchTest, MageryCheckByKindOfCaster) {
    struct Case {
        const char* what;
        int32_t account;
        uint8_t priv, gmRegion;
        bool checked;
    } cases[] = {
        {"a player", 5, 0, 0, true},
        {"an unrestricted GM", 5, 0x01, 0, false},
        {"a GM restricted to another region", 5, 0x01, 3, true},
        {"a GM restricted to this region", 5, 0x01, kNoRegion, false},
        {"account 0", 0, 0, 0, false},
    };
    cCharacter* victim = Other(101, 100);
    for (const Case& c : cases) {
        me_->account = c.account;
        me_->priv = c.priv;
        me_->gmRegion = c.gmRegion;
        me_->mana = 50;
        pearls_->amount = 10;
        tmpEffects.Clear();
        asked_.clear();
        CastOn(1, victim);
        const bool asked = std::count(asked_.begin(), asked_.end(), 25) > 0;
        EXPECT_EQ(asked, c.checked) << c.what;
        EXPECT_EQ(me_->spellNumber, 0) << c.what;
        // A failed check fizzles: the reagents go, the mana stays, no effect.
        EXPECT_EQ(me_->mana, c.checked ? 50 : 45) << c.what;
        EXPECT_EQ(pearls_->amount, 9) << c.what;
        EXPECT_EQ(tmpEffects.Count(), c.checked ? 0 : 1) << c.what;
    }
}

// The vendor and the ground are refused after the costs are taken: 50 - 5 = 45 mana, plus a pearl
// from the book (source 0) but none from the scroll (source 1). The wand (source 2) out of reach
// takes neither. A refused target feels no effect and starts no fight.
TEST_F(CastDispatchTest, CostsBySourceAndRefusedTargetsKeepThem) {
    passes_[25] = true;
    cCharacter* vendor = Other(101, 100);
    vendor->npc = 1;
    vendor->npcAiType = 17;
    cCharacter* far = Other(114, 100);
    struct Case {
        const char* what;
        int32_t source;
        const cCharacter* target;  // null: the ground
        const char* text;
        int32_t mana, pearls;
    } cases[] = {
        {"a book cast on a vendor", 0, vendor, " They are Invulnerable merchants!", 45, 9},
        {"a scroll cast on the ground", 1, nullptr, "That is not a person.", 45, 10},
        {"a wand cast too far", 2, far, "You can't cast on someone that far away!", 50, 10},
    };
    for (const Case& c : cases) {
        me_->mana = 50;
        pearls_->amount = 10;
        attacks_.clear();
        Waiting(1, c.source);
        // The reply says 101, 100 even for the target standing at 114, 100, and that one is still
        // too far: the distance comes from the character behind the serial, not from the reply.
        if (c.target != nullptr) Answer(slot_, static_cast<uint32_t>(c.target->serial), 101, 100);
        else Answer(slot_, 0, 101, 100);
        const SlotOutput out = Output(slot_);
        EXPECT_TRUE(Has(out.messages, c.text)) << c.what;
        EXPECT_EQ(me_->mana, c.mana) << c.what;
        EXPECT_EQ(pearls_->amount, c.pearls) << c.what;
        EXPECT_EQ(me_->spellNumber, 0) << c.what;
        EXPECT_EQ(tmpEffects.Count(), 0) << c.what;
        EXPECT_TRUE(attacks_.empty()) << c.what;
    }
}

TEST_F(CastDispatchTest, ThirteenTilesReachFourteenDoNot) {
    passes_[25] = true;
    for (int d : {13, 14}) {
        tmpEffects.Clear();
        cCharacter* target = Other(100 + d, 100);
        const SlotOutput out = CastOn(1, target);
        EXPECT_EQ(Has(out.messages, "You can't cast on someone that far away!"), d == 14) << d;
        EXPECT_EQ(tmpEffects.Count(), d == 14 ? 0 : 1) << d;
    }
    // Only one tile away, so nothing but the plane can cause the refusal.
    cCharacter* elsewhere = Other(101, 100, 1);
    EXPECT_TRUE(Has(CastOn(1, elsewhere).messages, "You can't cast on someone that far away!"))
        << "another plane is out of reach";
}

TEST_F(CastDispatchTest, HarmOnTheInnocentMakesACriminal) {
    passes_[25] = true;
    srvParms.GUARDSACTIVE = 0;
    guildManager = new cGuildStuff();
    struct Case {
        const char* what;
        uint8_t notoriety;
        bool self, owned, sameGuild;
        bool criminal;
    } cases[] = {
        {"an innocent", 4, false, false, false, true},
        {"a murderer", 1, false, false, false, false},
        {"oneself", 4, true, false, false, false},
        {"one's own pet", 4, false, true, false, false},
        {"a guild mate", 4, false, false, true, false},
    };
    // Mana and pearls need no refill: five casts use 25 of 50 and 5 of 10. The criminal timer is
    // reset, or the crime of the first case would show in the others.
    for (const Case& c : cases) {
        me_->criminalTime = -1;
        me_->notoriety = 4;
        me_->guildNumber = c.sameGuild ? 3 : 0;
        attacks_.clear();
        cCharacter* target = c.self ? me_ : Other(101, 100);
        target->notoriety = c.notoriety;
        if (c.owned) target->ownSerial = me_->serial;
        if (c.sameGuild) target->guildNumber = 3;
        const SlotOutput out = CastOn(1, target);
        EXPECT_EQ(SignedDeadlineSet(me_->criminalTime), c.criminal) << c.what;
        EXPECT_EQ(Has(out.messages, "You are now a criminal!"), c.criminal) << c.what;
        // Fighting back does not depend on the crime: one entry is due in each case, even for a
        // cast on oneself. The attacker comes first in the pair.
        ASSERT_EQ(attacks_.size(), 1u) << c.what;
        EXPECT_EQ(attacks_[0], std::make_pair(target->serial, me_->serial)) << c.what << ": the target fights back";
    }
    delete guildManager;
    guildManager = nullptr;
}

TEST_F(CastDispatchTest, AReflectingTargetTurnsTheSpellOnTheCaster) {
    passes_[25] = true;
    cCharacter* target = Other(101, 100);
    // Bit 0x40 is a reflection good for one spell. CastTable() marks spell 5 with REFLECT, so its
    // 2 points of damage land on the caster: 50 becomes 48.
    target->priv2 = 0x40;
    target->hp = 50;
    me_->hp = 50;
    CastOn(5, target);
    EXPECT_EQ(target->priv2 & 0x40, 0) << "the reflection is used up";
    EXPECT_EQ(target->hp, 50);
    EXPECT_EQ(me_->hp, 48);
}

TEST_F(CastDispatchTest, ACancelCostsNothingAndAReplyDuringANewDelayIsDropped) {
    passes_[25] = true;
    cCharacter* target = Other(101, 100);
    Waiting(1);
    // No serial, both coordinates 0xFFFF and a last field of 0: the client's way to cancel a
    // cursor.
    Dispatch(slot_, Reply(100, 0, 0xFFFF, 0xFFFF, 0, 0));
    EXPECT_EQ(me_->mana, 50);
    EXPECT_EQ(pearls_->amount, 10);
    EXPECT_EQ(tmpEffects.Count(), 0);

    // A new cast begins while cursor 100 is open: its delay must run first.
    Waiting(1);
    me_->casting = 1;
    me_->spellNumber = 4;
    me_->castingEndTime = servertime + 5000;
    {
        LogCapture log;
        Answer(slot_, static_cast<uint32_t>(target->serial), 101, 100);
    }
    EXPECT_EQ(me_->mana, 50);
    EXPECT_EQ(tmpEffects.Count(), 0);
    EXPECT_EQ(me_->casting, 1);
    EXPECT_EQ(me_->spellNumber, 4);
}

// CastSpell() is called directly, with no delay or cursor. The first two cases close one gate
// each, jail or region. Account 0 meets both closed and still gets through: its refusal is about
// the rune, which has no destination set.
TEST_F(CastDispatchTest, TravelFromTheRuneBookHonoursJailAndRegion) {
    cWorldItem* rune = Carried(pack_, 0x1F14);
    struct Case {
        const char* what;
        uint8_t jail;
        int32_t account;
        uint8_t allowed;
        const char* text;
    } cases[] = {
        {"a jailed player", 1, 5, 1, "You are in jail and cannot cast spells"},
        {"a region without the spell", 0, 5, 0, "You can't cast that spell here"},
        {"staff in jail", 1, 0, 0, "That item is not a recall rune."},
    };
    for (const Case& c : cases) {
        me_->jailCell = c.jail;
        me_->account = c.account;
        region[kNoRegion].spellsAllowed[32] = c.allowed;
        currenspelltype[static_cast<uint32_t>(slot_)] = 1;
        me_->spellSource = 1;
        me_->spellNumber = 32;
        EXPECT_FALSE(cMagic::CastSpell(slot_, rune->serial)) << c.what;
        const SlotOutput out = Output(slot_);
        EXPECT_EQ(out.messages.back(), c.text) << c.what;
        EXPECT_EQ(me_->spellNumber, 0) << c.what;
    }
}

// The two items differ only in their carrier. "You cannot trap this!!!" comes from the spell's
// effect, so the caster's own item was accepted as a target; the other is turned away before that.
TEST_F(CastDispatchTest, ItemSpellsSeeTheCarrierOfAnItem) {
    passes_[25] = true;
    cCharacter* other = Other(101, 100);
    cWorldItem* mine = Carried(pack_, 0x0F0E);
    cWorldItem* theirs = Carried(Pack(other), 0x0F0E);
    struct Case {
        const char* what;
        const cWorldItem* item;
        const char* text;
    } cases[] = {
        {"in the caster's own pack", mine, "You cannot trap this!!!"},
        {"in another's pack", theirs, "That is not a valid item"},
    };
    for (const Case& c : cases) {
        Waiting(13);
        Answer(slot_, static_cast<uint32_t>(c.item->serial), 50, 50);
        EXPECT_EQ(Output(slot_).messages.back(), c.text) << c.what;
    }
}

TEST_F(CastDispatchTest, ALocationLiesOnTheCastersPlane) {
    passes_[25] = true;
    // A reply carries no plane, so the location has to be read on the caster's, here 1 instead of
    // the usual 0.
    me_->pos.plane = 1;
    Waiting(22);
    Answer(slot_, 0, 103, 100, 0);
    // Seen on the caster's own plane, so the cast reaches its effect: with
    // no map loaded the point cannot be walked.
    const std::string said = Output(slot_).messages.back();
    EXPECT_TRUE(said == "Only pink or knallgrau Llamas can teleport here!" ||
                said == "Har Har! Did you really think you can teleport here?" ||
                said == "Bad area, you can't teleport here!")
        << said;

    Waiting(22);
    // Serial and coordinates match those of a cancel; the final 1 sets this reply apart, so it is
    // answered with a refusal.
    Answer(slot_, 0, 0xFFFF, 0xFFFF, 0, 1);
    EXPECT_EQ(Output(slot_).messages.back(), "That is not a valid location.");
}

}  // namespace
