// Field pieces underfoot, the creatures of the summoning spells and the
// moongate step, on characters placed around a player.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/accounts.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "magic/cast_fixture.h"
#include "server/notoriety.h"
#include "support/support.h"

namespace {

class FieldTest : public CastTest {
protected:
    // The position is set before AddItem so that the piece is entered in the map regions where it
    // lies. The strength goes into morex, which is where the field effects read it from.
    cWorldItem* Piece(uint16_t id, int32_t strength, uint8_t plane = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->morex = strength;
        item->pos = cCoord(100, 100, 5, plane);
        mapRegions->AddItem(item);
        return item;
    }
};

TEST_F(FieldTest, FireAndPoisonByStrengthAndResistance) {
    // Fire does strength / 100, so 500 burns for 5, and a passed resistance check halves that to
    // 2. Poison reaches level 3 at 997 but stays at 2 for 996; a resisted piece gives level 1 even
    // at strength 1000.
    struct Case {
        const char* what;
        uint16_t id;
        int32_t strength;
        bool resists;
        int32_t damage, poison;
    } cases[] = {
        {"fire", 0x398C, 500, false, 5, 0},
        {"resisted fire", 0x3996, 500, true, 2, 0},
        {"poison 997", 0x3915, 997, false, 0, 3},
        {"poison 996", 0x3920, 996, false, 0, 2},
        {"resisted poison", 0x3915, 1000, true, 0, 1},
    };
    for (const Case& c : cases) {
        cCharacter* walker = Other(100, 100);
        walker->hp = 50;
        // Index 26 is the resistance skill; the entry decides how the hooked check answers for
        // this case.
        passes_[26] = c.resists;
        cWorldItem* piece = Piece(c.id, c.strength);
        cMagic::CheckFieldEffects(servertime, walker);
        EXPECT_EQ(50 - walker->hp, c.damage) << c.what;
        EXPECT_EQ(walker->poisoned, c.poison) << c.what;
        // All cases use the same tile, so a piece left behind would act on the next walker too.
        itemManager->DeleteItem(piece);
    }
}

// Bit 0x02 of priv2 means already frozen. The first call must add no temporary effect; with the
// bit cleared, the same piece and walker give exactly one, number 1.
TEST_F(FieldTest, ParalyseSparesTheFrozen) {
    Piece(0x3967, 700);
    cCharacter* walker = Other(100, 100);
    walker->priv2 = 0x02;
    cMagic::CheckFieldEffects(servertime, walker);
    EXPECT_EQ(tmpEffects.Count(), 0);
    walker->priv2 = 0;
    cMagic::CheckFieldEffects(servertime, walker);
    ASSERT_EQ(tmpEffects.Count(), 1);
    EXPECT_EQ(LastEffect()->number, 1);
}

// Each piece of strength 500 burns for 5, so the two on the walker's plane take 50 down to 40. Had
// the piece on plane 1 counted, 35 would be left.
TEST_F(FieldTest, OverlappingPiecesBothActAndOtherPlanesNone) {
    Piece(0x398C, 500);
    Piece(0x398C, 500);
    Piece(0x398C, 500, 1);
    cCharacter* walker = Other(100, 100);
    walker->hp = 50;
    cMagic::CheckFieldEffects(servertime, walker);
    EXPECT_EQ(walker->hp, 40);
    cCharacter* beyond = Other(100, 100, 2);
    beyond->hp = 50;
    cMagic::CheckFieldEffects(servertime, beyond);
    EXPECT_EQ(beyond->hp, 50) << "no piece lies on its plane";
}

// The shipped npc.scp behind the NPC script slot.
class SummonTest : public CastTest {
protected:
    // The shipped script is copied under the plain name npc.scp and loaded from there, so a test
    // can overwrite the copy without touching the data directory. The old script object is deleted
    // before its slot is refilled. Magery 500 fixes the lifetime the tests expect.
    void SetUp() override {
        CastTest::SetUp();
        std::ifstream in(std::string(ORV_SOURCE_DIR) + "/data/npc.scp");
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_TRUE(WriteFileText("npc.scp", text.str()));
        delete scriptSlots[SLOT_NPC];
        scriptSlots[SLOT_NPC] = new cScript("npc.scp", 0);
        me_->skill[25] = 500;
    }
    void TearDown() override {
        ResetScriptManager();
        CastTest::TearDown();
    }
};

TEST_F(SummonTest, BodiesMakeTheirCreatures) {
    // A value of -1 for tamed or ai means that the field is not checked for that body. Body 13
    // appears twice because its colour changes the outcome: with colour 0 the caster owns it, with
    // 117 nobody does.
    struct Case {
        int32_t body;
        uint16_t colour;
        bool owned;
        int32_t tamed, ai;
    } cases[] = {
        {10, 0, true, 1, -1}, {13, 0, true, 1, 50}, {13, 117, false, 1, 50}, {14, 0, true, 1, -1},
        {15, 0, true, 1, -1}, {16, 0, true, 1, -1}, {574, 0, false, 0, 50}, {994, 0, true, -1, -1},
    };
    for (const Case& c : cases) {
        cCharacter* made = cMagic::SummonCreature(slot_, c.body, "called", c.colour, 0, 0, 0, 1);
        ASSERT_NE(made, nullptr) << c.body;
        EXPECT_EQ(made->GetBody(), c.body) << c.body;
        EXPECT_EQ(made->skin, c.colour) << c.body;
        EXPECT_STREQ(made->name, "called") << c.body;
        EXPECT_NE(made->priv2 & 0x20, 0) << c.body << ": summoned";
        EXPECT_EQ(made->npc, 1) << c.body;
        EXPECT_EQ(made->ownSerial == me_->serial, c.owned) << c.body;
        if (c.tamed >= 0) {
            EXPECT_EQ(made->tamed, c.tamed) << c.body;
        }
        if (c.ai >= 0) {
            EXPECT_EQ(made->npcAiType, c.ai) << c.body;
        }
        // Magery 500 counts as 50 points of 2000 ticks each, so the creature lasts 100000 ticks.
        EXPECT_EQ(made->lifetime, servertime + 50u * 2000u) << c.body;
        EXPECT_EQ(made->pos.x, me_->pos.x - 1) << c.body;
    }
    cCharacter* warrior = cMagic::SummonCreature(slot_, 994, "warrior", 0, 0, 0, 0, 1);
    ASSERT_NE(warrior, nullptr);
    EXPECT_EQ(warrior->spAttack, 7552);
    EXPECT_EQ(warrior->GetHp(), 600);
    EXPECT_EQ(warrior->baseSkill[25], 900);
}

// The same serial lies in the client buffer for both casts, and only the packet id in byte 0
// differs. With 0x02 the bytes must be ignored; with 0x6C, a target reply, the new creature is
// sent at the victim.
TEST_F(SummonTest, OnlyATargetReplyNamesAVictim) {
    cCharacter* victim = Other(103, 100);
    buffer[static_cast<uint32_t>(slot_)].Data()[0] = 0x02;  // a walk request, not a reply
    // Bytes 7 to 10 take the serial high byte first, by shifts of 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i)
        buffer[static_cast<uint32_t>(slot_)].Data()[7 + i] = static_cast<uint8_t>(victim->serial >> (24 - 8 * i));
    cMagic::SummonCreature(slot_, 14, "golem", 0, 0, 0, 0, 1);
    EXPECT_TRUE(attacks_.empty());
    buffer[static_cast<uint32_t>(slot_)].Data()[0] = 0x6C;
    cCharacter* made = cMagic::SummonCreature(slot_, 14, "golem", 0, 0, 0, 0, 1);
    ASSERT_EQ(attacks_.size(), 1u);
    EXPECT_EQ(attacks_[0], std::make_pair(made->serial, victim->serial));
}

// Body 0 asks for a random entry from the summon list instead of a fixed creature, so the test
// checks the owner, the summoned bit and a place within one tile, and leaves the body open.
TEST_F(SummonTest, TheSummonListGivesAnAnimalOrItsMessage) {
    // No target reply lies in the buffer, as after a cast without a cursor.
    cCharacter* made = cMagic::SummonCreature(slot_, 0, "", 0, 0, 0, 0, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->priv2 & 0x20, 0);
    EXPECT_EQ(made->ownSerial, me_->serial);
    EXPECT_LE(std::abs(made->pos.x - me_->pos.x), 1);
    EXPECT_LE(std::abs(made->pos.y - me_->pos.y), 1);

    // This script has an NPC section but no list to draw from, so the call must return null and
    // tell the caster why. Callers therefore have to expect null from body 0.
    ASSERT_TRUE(WriteFileText("npc.scp", "SECTION NPC 1\n{\nNAME one\n}\nEOF\n"));
    delete scriptSlots[SLOT_NPC];
    scriptSlots[SLOT_NPC] = new cScript("npc.scp", 0);
    Sent(slot_);
    EXPECT_EQ(cMagic::SummonCreature(slot_, 0, "", 0, 0, 0, 0, 1), nullptr);
    EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{"Contact your shard op to setup the summon list!"});
}

class MoongateTest : public CastTest {
protected:
    // Link 7 has two ends: index 0 at 100,100 and index 1 at 300,310. The gate of type 51 stands
    // at the first and leads to the second, and the gate of type 52 leads back. gate_ keeps the
    // near one for the test that moves it to another plane.
    void SetUp() override {
        CastTest::SetUp();
        gatex[7][0] = 100;
        gatey[7][0] = 100;
        gatez[7][0] = 0;
        gatex[7][1] = 300;
        gatey[7][1] = 310;
        gatez[7][1] = 5;
        gate_ = Gate(100, 100, 51);
        Gate(300, 310, 52);
    }
    static cWorldItem* Gate(int x, int y, int32_t type, uint8_t plane = 0) {
        cWorldItem* gate = itemManager->NewItem(true);
        gate->SetId(0x0F6C);
        gate->type = type;
        gate->gateLink = 7;
        gate->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, plane);
        mapRegions->AddItem(gate);
        return gate;
    }
    // The map regions file a character by its position, so it is taken out before the coordinates
    // change and entered again afterwards. Otherwise it would still be listed under the old place.
    static void Put(cCharacter* c, int x, int y, int8_t z = 0) {
        mapRegions->RemoveChar(c);
        c->pos.x = static_cast<uint16_t>(x);
        c->pos.y = static_cast<uint16_t>(y);
        c->pos.z = z;
        mapRegions->AddChar(c);
    }
    cWorldItem* gate_ = nullptr;
};

TEST_F(MoongateTest, CarriesThePlayerAndNearFollowersOnce) {
    cCharacter* near = Other(104, 100);
    cCharacter* far = Other(105, 100);
    for (cCharacter* pet : {near, far}) {
        pet->npc = 1;
        pet->SetFollowTarget(me_);
    }
    EXPECT_TRUE(MoongateStep(me_));
    EXPECT_EQ(me_->pos.x, 300);
    EXPECT_EQ(me_->pos.y, 310);
    EXPECT_EQ(near->pos.x, 300) << "a pet 4 tiles away follows";
    EXPECT_EQ(far->pos.x, 105) << "one 5 tiles away stays";

    // Standing on the far gate after arriving: no return until moved away.
    EXPECT_FALSE(MoongateStep(me_));
    EXPECT_EQ(me_->pos.x, 300);
    // One step beside the gate comes first, because Put changes the position without telling the
    // gate code. The step returns true although no gate lies there, so the return value alone does
    // not prove a passage; the coordinates do.
    Put(me_, 301, 310, 5);
    EXPECT_TRUE(MoongateStep(me_));
    Put(me_, 300, 310, 5);
    EXPECT_TRUE(MoongateStep(me_));
    EXPECT_EQ(me_->pos.x, 100) << "back through the gate";
}

TEST_F(MoongateTest, AGateOnAnotherPlaneCarriesNoOne) {
    // The gate leaves the map regions before its plane changes and is entered again after, as with
    // any change of position. The step then answers true as on empty ground, and the player stays
    // at 100,100.
    mapRegions->RemoveItem(gate_);
    gate_->pos.plane = 1;
    mapRegions->AddItem(gate_);
    EXPECT_TRUE(MoongateStep(me_));
    EXPECT_EQ(me_->pos.x, 100);
    EXPECT_EQ(me_->pos.y, 100);
}

}  // namespace

namespace {

// A summoned creature is its caster's for as long as it lasts: its AI step
// never picks the caster, and the caster's own blow (an area spell) does not
// turn it on the caster. The energy vortex belongs to nobody and attacks
// whoever is nearest, the caster too.
TEST_F(SummonTest, ASummonedCreatureNeverTakesItsCasterAsTarget) {
    // The summon list with only the grey wolf, an aggressive animal.
    std::ifstream in(std::string(ORV_SOURCE_DIR) + "/data/npc.scp");
    std::stringstream shipped;
    shipped << in.rdbuf();
    std::string text = shipped.str();
    // The text must match the shipped script to the letter. If that list is edited, the search
    // fails and the assertion stops the test before replace() is called with npos, which would
    // throw.
    const std::string list = "SECTION NPCLIST 10000\n{\n1300\n1301\n1302\n1303\n}";
    const size_t at = text.find(list);
    ASSERT_NE(at, std::string::npos);
    // With 1302 as the single entry, the random draw can yield nothing but the wolf.
    text.replace(at, list.size(), "SECTION NPCLIST 10000\n{\n1302\n}");
    ASSERT_TRUE(WriteFileText("npc.scp", text));
    delete scriptSlots[SLOT_NPC];
    scriptSlots[SLOT_NPC] = new cScript("npc.scp", 0);
    // srvParms is global, so the old distance is kept and put back at the end for the tests that
    // follow.
    const int32_t savedDistance = srvParms.ATTACK_DISTANCE;
    srvParms.ATTACK_DISTANCE = 13;
    // The caster plays on an account of its own (account 0 would be staff).
    cAccounts accounts;
    accountManager = &accounts;
    // Creating another account first keeps the caster from getting the first number.
    accounts.CreateAccount("owner", "");
    me_->account = accounts.CreateAccount("caster", "");
    me_->MarkOnline();
    EXPECT_NE(me_->IsOnline(), 0);

    struct Case {
        const char* what;
        int32_t body;
        uint16_t colour;
        bool turnsOnCaster;
    } cases[] = {
        {"the wolf of the summon list", 0, 0, false},
        {"an air elemental", 13, 0, false},
        {"a daemon", 10, 0, false},
        {"the energy vortex", 13, 117, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* made = cMagic::SummonCreature(slot_, c.body, "called", c.colour, 0, 0, 0, 1);
        ASSERT_NE(made, nullptr);
        // Its AI step, with nobody but the caster in reach.
        cCharStuff::CheckAI(servertime, made);
        // Comparing the two booleans covers both outcomes: the vortex must have picked the caster,
        // and the other three must not have.
        EXPECT_EQ(made->GetCombatTarget() == me_, c.turnsOnCaster);
        // Wipes what the AI step left behind, so that the next check sees the effect of the blow
        // alone.
        made->ClearCombatTarget();
        made->SetAttacker(nullptr);
        made->war = 0;
        // The caster's blow, by the real attack rules.
        BeginAttack(me_, made);
        EXPECT_EQ(made->GetCombatTarget() == me_, c.turnsOnCaster);
        // Exactly one of the two must hold: either the creature fights the caster or it counts as
        // summoned by the caster.
        EXPECT_NE(made->GetCombatTarget() == me_, made->IsSummonedBy(me_));
        me_->ClearCombatTarget();
        // The next case needs the caster to be the sole candidate in reach, so this creature has
        // to go.
        charManager->DeleteChar(made);
    }
    srvParms.ATTACK_DISTANCE = savedDistance;
    // The accounts object is local to this test, so the global must not keep pointing at it.
    accountManager = nullptr;
}

}  // namespace
