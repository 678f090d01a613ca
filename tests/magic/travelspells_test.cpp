// Recall, Mark and Gate Travel on runes and rune books, the moongate pairs
// with their numbers and closing, and the staff commands of the same work.
#include <gtest/gtest.h>

#include "core/SrvParms.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "magic/older_fixture.h"
#include "server/checks.h"
#include "server/lighttime.h"
#include "world/mapregions.h"

namespace {

// Casts spells 32, 45 and 52 at carried runes and rune books, then judges the outcome by the last
// message, the caster's position, the rune's stored place and name, or the moongates found in the
// world. The helpers make runes and aim at them by serial. TravelCommandTest reaches the same work
// by a spoken staff command and a target answer, with no cast. The gate counter, GATETIMER, region
// table and servertime are globals, so a test that moves the clock or renames a region puts it
// back itself.
class TravelTest : public OlderSpellTest {
protected:
    void SetUp() override {
        OlderSpellTest::SetUp();
        SetNextGateNumber(0);
        me_->account = 5;  // a player, not staff
        savedTimer_ = srvParms.GATETIMER;
        // GATETIMER counts seconds while the clock counts milliseconds: 30 here becomes servertime
        // + 30000 on a gate.
        srvParms.GATETIMER = 30;
        region[kNoRegion].spellsAllowed[32] = region[kNoRegion].spellsAllowed[45] = 1;
        region[kNoRegion].spellsAllowed[52] = 1;
    }
    void TearDown() override {
        srvParms.GATETIMER = savedTimer_;
        SetNextGateNumber(0);
        OlderSpellTest::TearDown();
    }
    cWorldItem* Rune(cWorldItem* container, int32_t x, int32_t y, int32_t z = 0) {
        cWorldItem* rune = Carried(container, 0x1F14);
        rune->type = 50;
        // These three fields hold the place a rune leads to; a rune at 0, 0 counts as blank.
        rune->morex = x;
        rune->morey = y;
        rune->morez = z;
        return rune;
    }
    SlotOutput CastOnItem(int32_t spell, const cWorldItem* item) { return CastAt(spell, item->serial, 50, 50); }
    std::vector<cWorldItem*> Moongates() const {
        std::vector<cWorldItem*> found;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            // A closed gate may still have its table entry, so the deleted mark is checked too. An
            // open pair adds two entries, one of each type.
            if (item != nullptr && item->deleted == 0 && (item->type == 51 || item->type == 52)) found.push_back(item);
        }
        return found;
    }
    int32_t savedTimer_ = 0;
};

// One coordinate above 200 is enough: 150, 201 is marked, while 200, 200 is not.
TEST_F(TravelTest, ARuneCountsAsMarkedPast200) {
    struct Case {
        int32_t x, y;
        bool marked;
    } cases[] = {{200, 200, false}, {201, 200, true}, {150, 201, true}, {0, 0, false}};
    for (const Case& c : cases) {
        // A successful recall moves the caster, so each case starts again from 100, where a
        // refused one must leave him.
        me_->MoveTo(100, 100, 0, true);
        cWorldItem* rune = Rune(pack_, c.x, c.y);
        const SlotOutput out = CastOnItem(32, rune);
        EXPECT_EQ(Last(out), c.marked ? "You have recalled from the rune." : "That rune has not been marked yet!")
            << c.x << "," << c.y;
        EXPECT_EQ(me_->pos.x, c.marked ? c.x : 100) << c.x << "," << c.y;
    }
}

// The book's morex counts its runes from one: 3 picks the rune to 300, 310, 1 a blank one, 4 runs
// past the last, and 0 means none is set. Mark refuses the book even when its default rune is
// good.
TEST_F(TravelTest, TheRuneBookLendsItsDefaultRune) {
    cWorldItem* book = Carried(pack_, 0x0EFA);
    book->type = 70;
    Rune(book, 0, 0);
    Rune(book, 0, 0);
    Rune(book, 300, 310);
    struct Case {
        int32_t spell, defaultRune;
        const char* text;
        int32_t x;
    } cases[] = {
        {32, 3, "You have recalled from the rune.", 300},
        {32, 1, "That rune has not been marked yet!", 100},
        {32, 4, "That item is not a recall rune.", 100},
        {32, 0, "No default location set in runebook!", 100},
        {45, 3, "That item is not a recall rune.", 100},
    };
    for (const Case& c : cases) {
        me_->MoveTo(100, 100, 0, true);
        book->morex = c.defaultRune;
        EXPECT_EQ(Last(CastOnItem(c.spell, book)), c.text) << c.spell << " default " << c.defaultRune;
        EXPECT_EQ(me_->pos.x, c.x) << c.spell << " default " << c.defaultRune;
    }
}

TEST_F(TravelTest, AnOverloadedRecallDrains30Mana) {
    cWorldItem* rune = Rune(pack_, 300, 300);
    // The limit is four times strength plus 30: at strength 50 a weight of 230 still recalls and
    // 231 does not.
    me_->weight = me_->GetStrength() * 4 + 31;
    me_->mana = 100;
    const SlotOutput out = CastOnItem(32, rune);
    // The index below is unsigned, so with fewer than two messages size() - 2 would wrap to a huge
    // number.
    ASSERT_GE(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[out.messages.size() - 2], "You are too heavy to do that!");
    EXPECT_EQ(Last(out), "You feel drained from the attempt.");
    // The failed cast pays the spell's own 5 mana as well as the penalty, leaving 65.
    EXPECT_EQ(me_->mana, 100 - 5 - 30);
    EXPECT_EQ(me_->pos.x, 100);

    me_->weight = me_->GetStrength() * 4 + 30;
    EXPECT_EQ(Last(CastOnItem(32, rune)), "You have recalled from the rune.");
}

TEST_F(TravelTest, OnlyTheCastersOwnRuneServes) {
    cCharacter* other = Other(101, 100);
    cWorldItem* theirs = Rune(Pack(other), 300, 300);
    strcpy(theirs->name, "their rune");
    cWorldItem* bag = Carried(pack_, 0x0E76);
    bag->type = 1;
    cWorldItem* mine = Rune(bag, 400, 400);
    struct Case {
        const char* what;
        int32_t spell;
        cWorldItem* rune;
        const char* text;
    } cases[] = {
        {"recall on another's", 32, theirs, "Not a valid target on item!"},
        {"mark on another's", 45, theirs, "Not a valid target on item!"},
        {"gate on another's", 52, theirs, "Not a valid target on item!"},
        {"recall on one in a bag", 32, mine, "You have recalled from the rune."},
    };
    for (const Case& c : cases) EXPECT_EQ(Last(CastOnItem(c.spell, c.rune)), c.text) << c.what;
    EXPECT_STREQ(theirs->name, "their rune");
    EXPECT_EQ(theirs->morex, 300);
    EXPECT_TRUE(Moongates().empty());
}

TEST_F(TravelTest, MarkStoresThePlaceAndNamesTheRegion) {
    cWorldItem* rune = Rune(pack_, 0, 0);
    me_->MoveTo(120, 130, 5, true);
    const uint8_t r = FindRegion(120, 130);
    const cRegion saved = region[r];
    // The longest name the field can hold forces a cut: the rune's name stops at 49 characters,
    // the 9 of the prefix and 40 more.
    memset(region[r].name, 'x', sizeof region[r].name - 1);
    region[r].name[sizeof region[r].name - 1] = '\0';
    EXPECT_EQ(Last(CastOnItem(45, rune)), "Recall rune marked.");
    EXPECT_EQ(rune->morex, 120);
    EXPECT_EQ(rune->morey, 130);
    EXPECT_EQ(rune->morez, 5);
    EXPECT_EQ(strlen(rune->name), 49u);
    EXPECT_EQ(std::string(rune->name).substr(0, 9), "Rune to: ");
    region[r] = saved;
}

TEST_F(TravelTest, GatesOpenInPairsAndCloseOnTime) {
    cWorldItem* rune = Rune(pack_, 300, 310, 7);
    CastOnItem(52, rune);
    std::vector<cWorldItem*> gates = Moongates();
    ASSERT_EQ(gates.size(), 2u);
    for (cWorldItem* gate : gates) {
        EXPECT_EQ(gate->gateLink, 0);
        EXPECT_EQ(gate->GetId(), 0x0F6C);
        EXPECT_EQ(gate->spawnTimer, servertime + 30000u);
        const bool casterEnd = gate->type == 51;
        EXPECT_EQ(gate->pos.x, casterEnd ? 100 : 300);
        EXPECT_EQ(gate->pos.y, casterEnd ? 100 : 310);
    }
    // The first index is the gate number, the second the end: 0 where the caster stood, 1 where
    // the rune leads.
    EXPECT_EQ(gatex[0][1], 300);
    EXPECT_EQ(gatez[0][1], 7);
    EXPECT_EQ(NextGateNumber(), 1);

    const uint32_t saved = servertime;
    // The timer is inclusive: one millisecond before it both gates stay, and at the exact value
    // they go.
    servertime = gates[0]->spawnTimer - 1;
    for (cWorldItem* gate : gates) CheckItem(gate);
    EXPECT_EQ(Moongates().size(), 2u);
    servertime = gates[0]->spawnTimer;
    for (cWorldItem* gate : gates) CheckItem(gate);
    EXPECT_TRUE(Moongates().empty());
    servertime = saved;
}

TEST_F(TravelTest, TheHundredAndFirstGateReusesNumberZero) {
    cWorldItem* rune = Rune(pack_, 300, 300);
    for (int i = 0; i < 100; ++i) OpenMoongates(me_, rune);
    EXPECT_EQ(NextGateNumber(), 0);
    // The new place tells this pair's entry from the one the first pair wrote under number zero at
    // 100, 100.
    me_->MoveTo(105, 106, 0, true);
    OpenMoongates(me_, rune);
    EXPECT_EQ(NextGateNumber(), 1);
    EXPECT_EQ(gatex[0][0], 105);
    EXPECT_EQ(gatey[0][0], 106);
    int32_t zeros = 0;
    for (const cWorldItem* gate : Moongates()) zeros += gate->gateLink == 0 ? 1 : 0;
    // The hundred pairs took numbers 0 to 99. Reusing zero leaves the first pair standing, so two
    // pairs now carry it.
    EXPECT_EQ(zeros, 4);
}

class TravelCommandTest : public TravelTest {
protected:
    void SetUp() override {
        TravelTest::SetUp();
        // The target answer finds its handler by these numbers, so they are registered before a
        // command is spoken.
        SetTargetCallback(38, [](const TargetContext& t) { cMagic::RecallTarget(t.slot); });
        SetTargetCallback(39, [](const TargetContext& t) { cMagic::MarkTarget(t.slot); });
        SetTargetCallback(43, [](const TargetContext& t) { cMagic::GateTarget(t.slot); });
        SetTargetCallback(44, [](const TargetContext& t) { cMagic::HealTarget(t.slot); });
        staff_ = Staff(0x01, 0, &gm_);
        GrantAll(gm_);
        Sent(staff_);
    }
    SlotOutput Command(const char* line, uint32_t serial) {
        Say(staff_, line);
        // Takes what the speech itself sent, so that the output returned belongs to the target
        // answer.
        Sent(staff_);
        Answer(staff_, serial, 50, 50);
        return Output(staff_);
    }
    int32_t staff_ = -1;
    cCharacter* gm_ = nullptr;
};

// The steps build on each other: the blank rune must be refused before it is marked, and the mark
// stores x 250 because the recall has just taken the staff member there.
TEST_F(TravelCommandTest, TheFourCommandsNeedNoSpell) {
    cCharacter* other = Other(101, 100);
    cWorldItem* anywhere = Rune(Pack(other), 250, 260);
    anywhere->type = 0;  // any marked item serves the staff
    cWorldItem* blank = Rune(pack_, 0, 0);

    EXPECT_EQ(Last(Command("'RECALL", 0)), "Not a valid recall target");
    EXPECT_EQ(Last(Command("'RECALL", static_cast<uint32_t>(blank->serial))), "That rune has not been marked yet!");
    EXPECT_EQ(Last(Command("'RECALL", static_cast<uint32_t>(anywhere->serial))), "You have recalled from the rune.");
    EXPECT_EQ(gm_->pos.x, 250);

    EXPECT_EQ(Last(Command("'MARK", 0)), "Not a valid mark target");
    EXPECT_EQ(Last(Command("'MARK", static_cast<uint32_t>(blank->serial))), "Recall rune marked.");
    EXPECT_EQ(blank->morex, 250);
    EXPECT_STRNE(blank->name, "Rune to: ");

    EXPECT_EQ(Last(Command("'GATE", 0)), "Not a valid gate target");
    Command("'GATE", static_cast<uint32_t>(anywhere->serial));
    EXPECT_EQ(Moongates().size(), 2u);

    other->hp = 3;
    EXPECT_EQ(Last(Command("'HEAL", 0)), "Not a valid heal target");
    Command("'HEAL", static_cast<uint32_t>(other->serial));
    EXPECT_EQ(other->hp, other->GetStrength());
}

}  // namespace
