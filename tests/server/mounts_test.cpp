// Riding and dismounting: the mount item keeps what gives the creature
// back, and a creature is never lost nor doubled.
#include <gtest/gtest.h>

#include <functional>

#include "core/worldtables.h"
#include "interact/interact_fixture.h"
#include "net/login.h"
#include "server/mounts.h"
#include "world/pointer.h"

namespace {

// Each test sends a creature through MountCreature, or puts a mount item on the rider by hand,
// then checks both ends of the link: the item on kRidingLayer, whose morex holds the creature's
// serial, and the creature, whose doppelganger is kRiddenMount while it is ridden. The way back is
// tested through unmounthorse by slot, UnmountHorse by rider and DismountRiderOf by creature.
// Counts of live NPCs around a dismount show whether a creature was reused, rebuilt or left out.
// The script gives the two horse kinds used for rebuilding.
const char* kNpcs =
    "SECTION NPC 7\n{\nNAME a horse\nID C8\n}\n"
    "SECTION NPC 430\n{\nNAME a dark horse\nID C8\n}\n"
    "EOF\n";

class MountTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        WriteScript(SLOT_NPC, "npc.scp", kNpcs);
        InstallLoginHandlers();  // the worn-item packets
        slot_ = Playing(100, 100, 2, &rider_);
        rider_->SetBody(0x0190);
        horse_ = Horse(101, 100);
        // Ownership is set here because MountCreature refuses an ordinary rider a creature that
        // belongs to someone else.
        horse_->SetOwnSerial(rider_->serial);
    }
    void TearDown() override {
        // These globals feed the graphic for body 0x318, so they are zeroed to keep one test's
        // values out of the next.
        boltAnimation[0] = boltAnimation[1] = 0;
        InteractTest::TearDown();
    }
    // Colour 0x0455 matters beyond looks: with graphic 0x3E9F it selects NPC 430 instead of 7. The
    // owner is left to the caller.
    static cCharacter* Horse(int x, int y) {
        cCharacter* h = NewChar(x, y);
        h->npc = 1;
        h->account = -1;
        h->SetBody(0x00C8);
        h->skin = 0x0455;
        snprintf(h->name, sizeof h->name, "%s", "Blaze");
        return h;
    }
    // A ridden creature stays in the world and is counted too, so a plain dismount must leave this
    // number unchanged.
    static int32_t LiveNpcs() {
        int32_t n = 0;
        cAllCharsIterator all;
        for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar()) n += c->npc ? 1 : 0;
        return n;
    }
    cWorldItem* Mount() { return rider_->GetItemOnLayer(kRidingLayer); }

    int32_t slot_ = -1;
    cCharacter* rider_ = nullptr;
    cCharacter* horse_ = nullptr;
};

TEST_F(MountTest, BodiesGiveTheirMountGraphics) {
    // For body 0xC8 the name decides as well, and its case counts: "MYSTIC HORSE" gives 0x3ECF in
    // dimension 2 and 0x3E00 in dimension 3, while "Mystic Horse" falls back to the plain 0x3E9F.
    struct Case {
        uint16_t body;
        const char* name;
        uint8_t dimension;
        uint16_t graphic;
    } cases[] = {
        {0xC8, "a horse", 2, 0x3E9F},      {0xC8, "MYSTIC HORSE", 2, 0x3ECF}, {0xC8, "MYSTIC HORSE", 3, 0x3E00},
        {0xC8, "Mystic Horse", 2, 0x3E9F}, {0xE2, "", 2, 0x3EA0},            {0xDC, "", 2, 0x3EA6},
        {0x74, "", 2, 0x3EB5},             {0xB1, "", 2, 0x3EB5},            {0xBC, "", 2, 0x3EB8},
        {0xBE, "", 2, 0x3E9E},             {0x317, "", 2, 0x3EBC},           {0x31F, "", 2, 0x3EBE},
        {0x12, "", 2, 0x3E15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        horse_->SetBody(c.body);
        snprintf(horse_->name, sizeof horse_->name, "%s", c.name);
        EXPECT_EQ(MountGraphicFor(horse_, c.dimension), c.graphic) << std::hex << c.body;
    }
    // Body 0x318 takes its graphic from boltAnimation: the first value becomes the low byte, and a
    // second value of 255 gives high byte 0x3F, where 0 and 3 give 0x3E. So {0xC1, 255} yields
    // 0x3FC1 and {0xC1, 3} yields 0x3EC1.
    horse_->SetBody(0x318);
    EXPECT_EQ(MountGraphicFor(horse_, 2), 0x3E00);
    boltAnimation[0] = 0xC1;
    boltAnimation[1] = 255;
    EXPECT_EQ(MountGraphicFor(horse_, 2), 0x3FC1);
    boltAnimation[1] = 3;
    EXPECT_EQ(MountGraphicFor(horse_, 2), 0x3EC1);

    // The reverse lookup takes graphic and colour. It returns 0 for a graphic without a kind, as
    // with 0x3E15, even though body 0x12 maps to that graphic.
    EXPECT_EQ(NpcNumberForMount(0x3E9F, 0), 7);
    EXPECT_EQ(NpcNumberForMount(0x3E9F, 0x455), 430);
    EXPECT_EQ(NpcNumberForMount(0x3EA3, 0), 429);
    EXPECT_EQ(NpcNumberForMount(0x3EA6, 0), 54);
    EXPECT_EQ(NpcNumberForMount(0x3E15, 0), 0);
}

TEST_F(MountTest, RidingWearsTheCreatureAndParksIt) {
    // The values differ from one another so that a swapped field shows up in the checks below.
    horse_->fx1 = 300;
    horse_->fy1 = 310;
    horse_->fz1 = 5;
    horse_->fx2 = 320;
    horse_->fy2 = 330;
    horse_->wanderMode = 3;
    horse_->strength = 120;
    horse_->dexterity = 90;
    horse_->intelligence = 10;
    horse_->fame = 40;
    horse_->karma = 50;
    horse_->poisoned = 2;
    horse_->war = 1;
    Sent(slot_);
    MountCreature(slot_, horse_);
    cWorldItem* mount = Mount();
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(rider_->onHorse, 1);
    EXPECT_EQ(mount->GetId(), 0x3E9F);
    EXPECT_EQ(mount->GetColor(), 0x0455);
    EXPECT_STREQ(mount->name, "Blaze");
    EXPECT_EQ(mount->contSerial, rider_->serial);
    // The item's position does not say where it lies: it stores fx1, fy1 and fz1, while att and
    // def carry fx2 and fy2.
    EXPECT_EQ(mount->pos.x, 300);
    EXPECT_EQ(mount->pos.y, 310);
    EXPECT_EQ(mount->pos.z, 5);
    // Wander mode, strength, dexterity and intelligence take one byte each, from the top: 3, 120,
    // 90 and 10 pack to 0x03785A0A.
    EXPECT_EQ(mount->GetMoreB(), 3u << 24 | 120u << 16 | 90u << 8 | 10u);
    EXPECT_EQ(mount->att, 320);
    EXPECT_EQ(mount->def, 330);
    EXPECT_EQ(mount->loDamage, 40);
    EXPECT_EQ(mount->hiDamage, 50);
    EXPECT_EQ(mount->poisoned, 2);
    EXPECT_EQ(mount->morex, horse_->serial);
    EXPECT_EQ(horse_->doppelganger, kRiddenMount);
    // The creature started at (101, 100), so it has been moved one tile in y and remains in the
    // world.
    EXPECT_EQ(horse_->pos.x, 101);
    EXPECT_EQ(horse_->pos.y, 101);
    EXPECT_EQ(horse_->war, 0);
    bool worn = false;
    for (const auto& p : OfId(Sent(slot_), 0x2E))
        worn = worn || (p.U32(1) == static_cast<uint32_t>(mount->serial) && p.U8(8) == kRidingLayer);
    EXPECT_TRUE(worn);

    // Riding again, or a second creature, is refused.
    cCharacter* second = Horse(100, 101);
    // The rider owns this one too, so only the existing mount can be the reason for the refusal.
    second->SetOwnSerial(rider_->serial);
    MountCreature(slot_, second);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"You are already on a mount."});
    EXPECT_EQ(second->doppelganger, 0);
}

TEST_F(MountTest, WhoMayRideWhat) {
    struct Case {
        const char* what;
        // Runs after the creature has been given to the rider, so each setup spoils just one
        // condition. Empty texts with rides false mean a silent refusal.
        std::function<void(cCharacter*)> setup;
        std::vector<std::string> texts;
        bool rides;
    } cases[] = {
        {"three tiles away", [](cCharacter* h) { h->SetPosition(103, 100, 0); }, {}, false},
        {"another's", [](cCharacter* h) { h->SetOwnSerial(12345); }, {"You dont own that creature."}, false},
        {"ridden", [](cCharacter* h) { h->doppelganger = kRiddenMount; }, {}, false},
        {"a decoy", [](cCharacter* h) { h->doppelganger = -1; }, {}, false},
        {"stabled", [](cCharacter* h) { h->stableMaster = 777; }, {}, false},
        {"dead", [](cCharacter* h) { h->dead = 1; }, {}, false},
        {"two tiles away", [](cCharacter* h) { h->SetPosition(102, 102, 0); }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cCharacter* h = Horse(101, 100);
        h->SetOwnSerial(rider_->serial);
        c.setup(h);
        Sent(slot_);
        MountCreature(slot_, h);
        EXPECT_EQ(SysTexts(Sent(slot_)), c.texts);
        EXPECT_EQ(Mount() != nullptr, c.rides);
        EXPECT_EQ(rider_->onHorse != 0, c.rides);
        // Puts the rider back on foot; otherwise a case following a successful ride would be
        // refused for already being mounted.
        if (Mount() != nullptr) itemManager->DeleteItem(Mount());
        rider_->onHorse = 0;
    }
}

TEST_F(MountTest, StaffTakeTheCreatureOver) {
    horse_->SetOwnSerial(4242);
    horse_->SetNpcAiType(5);
    // Account 0 makes the rider staff, which lifts the ownership refusal; the creature then
    // changes owner and its AI type drops from 5 to 0.
    rider_->account = 0;
    MountCreature(slot_, horse_);
    ASSERT_NE(Mount(), nullptr);
    EXPECT_EQ(horse_->ownSerial, rider_->serial);
    EXPECT_EQ(horse_->GetNpcAiType(), 0);
}

TEST_F(MountTest, DismountGivesTheSameCreatureBack) {
    MountCreature(slot_, horse_);
    // Moving the rider shows that the creature reappears at the rider's current place, not where
    // it was parked.
    rider_->SetPosition(120, 130, 0);
    const int32_t before = LiveNpcs();
    EXPECT_EQ(unmounthorse(slot_), 0);
    EXPECT_EQ(rider_->onHorse, 0);
    EXPECT_EQ(Mount(), nullptr);
    EXPECT_EQ(horse_->doppelganger, 0);
    EXPECT_EQ(horse_->pos.x, 120);
    EXPECT_EQ(horse_->pos.y, 130);
    EXPECT_EQ(LiveNpcs(), before);

    // The owner changed while it was ridden: still the same one, no copy.
    MountCreature(slot_, horse_);
    horse_->SetOwnSerial(999);
    EXPECT_EQ(unmounthorse(slot_), 0);
    EXPECT_EQ(horse_->doppelganger, 0);
    EXPECT_EQ(horse_->pos.x, 120);
    EXPECT_EQ(LiveNpcs(), before);

    // Nothing worn on the riding layer: only the flag goes.
    rider_->onHorse = 1;
    // The result is -1 because no creature came back, yet onHorse must still be cleared.
    EXPECT_EQ(unmounthorse(slot_), -1);
    EXPECT_EQ(rider_->onHorse, 0);
}

TEST_F(MountTest, ALostCreatureIsRebuiltByItsKind) {
    struct Case {
        uint16_t colour;
        const char* scriptName;
    } cases[] = {{0x0455, "a dark horse"}, {0x0100, "a horse"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scriptName);
        cCharacter* h = Horse(101, 100);
        h->skin = c.colour;
        h->SetOwnSerial(rider_->serial);
        MountCreature(slot_, h);
        ASSERT_NE(Mount(), nullptr);
        const int32_t lost = h->serial;
        charManager->DeleteChar(h);
        // Counted after the deletion, so the one extra NPC is the rebuilt creature.
        const int32_t before = LiveNpcs();
        EXPECT_EQ(unmounthorse(slot_), 0);
        EXPECT_EQ(Mount(), nullptr);
        EXPECT_EQ(LiveNpcs(), before + 1);
        cCharacter* made = nullptr;
        cAllCharsIterator all;
        // The rebuilt creature has no known serial, so it is found by standing on the rider's
        // tile.
        for (cCharacter* x = all.GetChar(); x != nullptr; all.Next(), x = all.GetChar())
            if (x->npc && x->serial != lost && x->pos.x == rider_->pos.x && x->pos.y == rider_->pos.y) made = x;
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->name, "Blaze");
        EXPECT_EQ(made->skin, c.colour);
        EXPECT_EQ(made->ownSerial, rider_->serial);
        EXPECT_EQ(made->GetBody(), 0x00C8);
        // Removed so that the next pass cannot mistake it for its own rebuilt creature on the same
        // tile.
        charManager->DeleteChar(made);
    }
    // A mount graphic of no known kind: the item goes, nothing is made.
    cWorldItem* odd = Inside(rider_->serial, 0x3E15);
    odd->layer = kRidingLayer;
    odd->morex = 0x7FFF;
    const int32_t before = LiveNpcs();
    EXPECT_EQ(unmounthorse(slot_), -1);
    EXPECT_EQ(Mount(), nullptr);
    EXPECT_EQ(LiveNpcs(), before);
}

TEST_F(MountTest, ARiderWithoutAConnectionDismounts) {
    MountCreature(slot_, horse_);
    // With the slot emptied, the slot-based call cannot reach the rider, whereas UnmountHorse
    // takes the character directly.
    currchar[static_cast<uint32_t>(slot_)] = -1;
    EXPECT_EQ(unmounthorse(slot_), -1);  // nobody on the slot
    EXPECT_EQ(UnmountHorse(rider_), 0);
    EXPECT_EQ(horse_->doppelganger, 0);
    EXPECT_EQ(Mount(), nullptr);
}

TEST_F(MountTest, AMasterlessMountThrowsItsRider) {
    MountCreature(slot_, horse_);
    // Starts from the creature instead of the rider, and must still clear both the worn item and
    // the ridden mark.
    DismountRiderOf(horse_);
    EXPECT_EQ(Mount(), nullptr);
    EXPECT_EQ(horse_->doppelganger, 0);
}

}  // namespace
