/*
 * Sends double-click packets for items and characters through the server's packet dispatch and
 * checks the answers: system messages, target cursors, opened containers, sounds and changed world
 * state. A click first meets general checks such as use delay, reach, locks, ownership and death,
 * and then the use that belongs to the item's type or the creature's kind. The fixture puts one
 * ordinary player with a backpack at 100, 100, and its click helpers clear the use delay and drop
 * old packets, so that a result belongs to one click. Tests of the delay itself dispatch packets
 * directly. Uses that lead into other subsystems are caught by replaceable hooks, which record
 * into static data because they capture nothing.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/log.h"
#include "core/random.h"
#include "interact/dbl_single_click.h"
#include "interact/interact_fixture.h"
#include "interact/reach.h"
#include "magic/spell_fixture.h"
#include "magic/spellmanager_fixture.h"
#include "net/entries.h"
#include "society/houseregister.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

// Five bytes: the id and the serial with its high byte first. The top bit of the serial is no part
// of it but asks for the paperdoll, even when a click would otherwise do something else.
Bytes ClickPacket(uint32_t serial, bool paperdoll = false) {
    Bytes p = {0x06};
    const Bytes s = Be32(serial | (paperdoll ? 0x80000000u : 0));
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

// Tables of cases run against one player and one pack within a test, so a case has to undo or
// reset whatever the next one would notice.
class DoubleClickTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        useEntries.Reset();
        // The server parameters are global and outlive a test. The two changed here are kept for
        // TearDown, so that other tests find them as they were.
        saved_ = {srvParms.OBJECTDELAY, srvParms.ROGUE};
        srvParms.OBJECTDELAY = 1;
        srvParms.ROGUE = 1;
        slot_ = Playing(100, 100, 2, &user_);
        // An ordinary account. Account 0 is staff and would skip the use delay and the reach
        // checks that many tests rely on.
        user_->account = 5;
        user_->SetBody(0x0190);
        pack_ = PackOf(user_);
        calls_.clear();
    }
    void TearDown() override {
        srvParms.OBJECTDELAY = saved_.delay;
        srvParms.ROGUE = saved_.rogue;
        useEntries.Reset();
        InteractTest::TearDown();
    }

    // One double-click, with the use delay of an earlier one passed.
    std::vector<SentPacket> Click(const cWorldItem* item) { return ClickSerial(static_cast<uint32_t>(item->serial)); }
    // The first Sent throws away packets left from the preparation, and clearing the delay lets
    // clicks follow one another without moving the clock. What is returned was therefore caused by
    // this click alone.
    std::vector<SentPacket> ClickSerial(uint32_t serial, bool paperdoll = false) {
        Sent(slot_);
        user_->useDelay.Clear();
        Dispatch(slot_, ClickPacket(serial, paperdoll));
        return Sent(slot_);
    }
    // The cursor number sits at byte 2 of the 0x6C packet, after the id and the target kind. A
    // result of 0 means that no cursor was sent, which the case tables use as their "none".
    static int32_t CursorOf(const std::vector<SentPacket>& sent) {
        const auto cursors = OfId(sent, 0x6C);
        return cursors.empty() ? 0 : static_cast<int32_t>(cursors[0].U32(2));
    }

    struct Saved {
        int32_t delay;
        int32_t rogue;
    } saved_{};
    int32_t slot_ = -1;
    cCharacter* user_ = nullptr;
    cWorldItem* pack_ = nullptr;
    // Names of the hooks that ran, in order. Static because the hook lambdas have no access to the
    // fixture object.
    static inline std::vector<std::string> calls_;
};

// Goes through Dispatch rather than Click, since Click clears the very timer examined here.
TEST_F(DoubleClickTest, UseDelay) {
    cWorldItem* sign = Ground(101, 100, 0x0BD0);
    Dispatch(slot_, ClickPacket(static_cast<uint32_t>(sign->serial)));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You can't think of a way to use that item."});
    const uint32_t deadline = user_->useDelay.deadline;
    // OBJECTDELAY counts seconds and the server clock milliseconds, so a setting of 1 puts the
    // deadline 1000 ahead.
    EXPECT_EQ(deadline, servertime + 1000u);
    // Half of the delay has passed, so the next click is still refused. It must not push the
    // deadline back, or impatient clicking would lock the player out for longer.
    servertime += 500;
    Dispatch(slot_, ClickPacket(static_cast<uint32_t>(sign->serial)));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You must wait to perform another action."});
    EXPECT_EQ(user_->useDelay.deadline, deadline) << "a refused click keeps the timer";
    // Staff are never delayed.
    user_->account = 0;
    Dispatch(slot_, ClickPacket(static_cast<uint32_t>(sign->serial)));
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"You can't think of a way to use that item."});
    user_->account = 5;
    // A full delay goes by, so neither the first click's deadline nor one the staff click may have
    // set still lies ahead.
    servertime += 1000;
    // A serial naming nothing still starts the delay.
    Dispatch(slot_, ClickPacket(0x4FFFFFF0));
    EXPECT_TRUE(Sent(slot_).empty());
    EXPECT_EQ(user_->useDelay.deadline, servertime + 1000u);
    // Opening a container does not delay the next use.
    servertime += 1000;
    Dispatch(slot_, ClickPacket(static_cast<uint32_t>(pack_->serial)));
    // The timer is cleared altogether, not merely expired, so the next use can follow at once.
    EXPECT_FALSE(user_->useDelay.IsSet());
}

// Shows which refusal answers when a click does not reach the item's own use. A sign three tiles
// away is out of reach, while the butte at five tiles passes the distance check and is answered by
// its own text.
TEST_F(DoubleClickTest, GateChecks) {
    cCharacter* other = NewChar(101, 100);
    cWorldItem* otherPack = PackOf(other);
    // The items come from functions, so each is made just before its click and deleted after it.
    // No case finds an earlier item in its way. An empty text list demands silence, not just any
    // answer.
    struct Case {
        const char* what;
        std::function<cWorldItem*()> make;
        Texts texts;
        uint8_t packet;  // one packet id that must have been sent, 0 none
    } cases[] = {
        {"butte five tiles away", [] { return Ground(105, 100, 0x100A); }, {"That is not available yet."}, 0},
        {"sign three tiles away", [] { return Ground(103, 100, 0x0BD0); }, {"That is too far away."}, 0},
        {"sign 21 above", [] { return Ground(101, 100, 0x0BD0, 21); }, {"That is too far away."}, 0},
        {"sign 11 below", [] { return Ground(101, 100, 0x0BD0, -11); }, {"That is too far away."}, 0},
        {"sign on another plane", [] { return Ground(100, 100, 0x0BD0, 0, 1); }, {"That is too far away."}, 0},
        {"food in a chest 5 tiles away",
         [] {
             // The food has no place of its own in the world. Its distance is that of the chest it
             // lies in, five tiles, which is too far.
             cWorldItem* chest = Ground(105, 100, 0x0E42);
             chest->type = 1;
             cWorldItem* food = Inside(chest->serial, 0x09D0);
             food->type = 14;
             return food;
         },
         {"That is too far away."}, 0},
        {"a bag in a locked chest",
         [] {
             // The bag itself is not locked. The refusal comes from the container around it, so
             // what is inside a locked chest cannot be used past the lock.
             cWorldItem* chest = Ground(101, 100, 0x0E42);
             chest->type = 8;
             cWorldItem* bag = Inside(chest->serial, 0x0E76);
             bag->type = 1;
             return bag;
         },
         {"This item is locked."}, 0},
        {"a locked chest itself",
         [] {
             cWorldItem* chest = Ground(101, 100, 0x0E42);
             chest->type = 8;
             return chest;
         },
         {"This item is locked."}, 0},
        {"an item in another's pack", [otherPack] { return Inside(otherPack->serial, 0x0F0E); }, {}, 0},
        {"another's sword",
         [other] {
             // Lying directly in the character at layer 1, the sword counts as held. The click on
             // it ends without a message.
             cWorldItem* sword = Inside(other->serial, 0x0F5E);
             sword->layer = 1;
             return sword;
         },
         {}, 0},
        {"another's secured chest",
         [other] {
             // Three things make this refusal: the chest is locked down by its movable value 4, it
             // is marked secure, and its owner is somebody else. Type 1 alone would open like the
             // bag below.
             cWorldItem* chest = Ground(101, 100, 0x0E42);
             chest->type = 1;
             chest->movable = 0x04;
             chest->secureIt = 1;
             chest->ownSerial = other->serial;
             return chest;
         },
         {"That is a secured chest!"}, 0},
        {"a bag one tile away",
         [] {
             cWorldItem* bag = Ground(101, 100, 0x0E76);
             bag->type = 1;
             return bag;
         },
         {}, 0x24},
        {"a trigger that is disabled",
         [] {
             cWorldItem* lever = Ground(101, 100, 0x108C);
             lever->trigger = 5;
             // The time lies 5000 ahead of the server clock, so the trigger is still out of action
             // when clicked.
             lever->disabledUntil = servertime + 5000;
             return lever;
         },
         {"That doesnt seem to work right now."}, 0},
        {"a trigger used from afar",
         [] {
             cWorldItem* lever = Ground(101, 100, 0x108C);
             lever->trigger = 5;
             // With trigType 1 the lever is refused although it stands on the neighbouring tile.
             // The other trigger case leaves the field alone and is stopped by its disabled time
             // instead.
             lever->trigType = 1;
             return lever;
         },
         {"You are not close enough to use that."}, 0},
        {"an unknown type", [] { return Ground(101, 100, 0x0BD0); }, {"You can't think of a way to use that item."}, 0},
    };
    for (const auto& c : cases) {
        cWorldItem* item = c.make();
        const auto sent = Click(item);
        EXPECT_EQ(SysTexts(sent), c.texts) << c.what;
        if (c.packet != 0) {
            EXPECT_FALSE(OfId(sent, c.packet).empty()) << c.what;
        }
        // The item is remembered as last used even when the click was refused, so this is checked
        // for all the cases, including the silent ones.
        EXPECT_EQ(user_->lastUsedItem, item->serial) << c.what;
        itemManager->DeleteItem(item);
    }
}

TEST_F(DoubleClickTest, AnotherPlayersBackpack) {
    cCharacter* other = NewChar(101, 100);
    cWorldItem* otherPack = PackOf(other);
    otherPack->trigger = 3;  // never reached with ROGUE 1
    // Records the call in place of real snooping, so the test sees that the click was passed on
    // without depending on skill or chance.
    useEntries.snoop = [](int32_t, cCharacter*, cWorldItem*) { calls_.push_back("snoop"); };
    srvParms.ROGUE = 1;
    Click(otherPack);
    EXPECT_EQ(calls_, Texts{"snoop"});
    srvParms.ROGUE = 0;
    EXPECT_EQ(SysTexts(Click(otherPack)), Texts{"You cannot use items equipped by other players."});
    // His own creature's pack opens without snooping.
    other->ownSerial = user_->serial;
    other->npc = 1;
    // With the trigger gone, the click comes to opening the pack and not to a script.
    otherPack->trigger = 0;
    srvParms.ROGUE = 1;
    EXPECT_EQ(OfId(Click(otherPack), 0x24).size(), 1u);
    EXPECT_EQ(calls_.size(), 1u);
}

// Only an item somebody else wears is refused for its layer; in a pack or on
// the floor the layer it keeps for wearing changes nothing.
TEST_F(DoubleClickTest, LayerRefusesOnlyWhatAnotherWears) {
    // The spellbook case needs a spell manager to open the book. This one lives for the test and
    // holds a single spell section.
    ScopedSpellManager spells(SpellSections({1}));
    srvParms.AOSMODE = 0;
    cCharacter* other = NewChar(101, 100);
    const int32_t otherSerial = other->serial;
    const int32_t userSerial = user_->serial;
    const Texts noUse = {"You can't think of a way to use that item."};
    struct Case {
        const char* what;
        std::function<cWorldItem*(cWorldItem* pack)> make;
        Texts texts;
        uint8_t packet;  // one packet id that must have been sent, 0 none
    } cases[] = {
        {"own spellbook in the pack",
         [](cWorldItem* p) { auto* i = Inside(p->serial, 0x0EFA); i->type = 9; i->layer = 1; return i; }, {}, 0x24},
        {"ring on the ground", [](cWorldItem*) { auto* i = Ground(101, 100, 0x108A); i->layer = 8; return i; }, noUse, 0},
        {"bag with a backpack's layer on the ground",
         [](cWorldItem*) { auto* i = Ground(101, 100, 0x0E75); i->type = 1; i->layer = 21; return i; }, {}, 0x24},
        {"own worn ring", [userSerial](cWorldItem*) { auto* i = Inside(userSerial, 0x108A); i->layer = 8; return i; }, noUse, 0},
        // Stopped without a word before the layer is even looked at.
        {"ring worn by another player",
         [otherSerial](cWorldItem*) { auto* i = Inside(otherSerial, 0x108A); i->layer = 8; return i; }, {}, 0},
        {"hair-layer item worn by another player",
         [otherSerial](cWorldItem*) { auto* i = Inside(otherSerial, 0x108A); i->layer = 15; return i; },
         {"You cannot use items equipped by other players."}, 0},
    };
    for (const auto& c : cases) {
        cWorldItem* item = c.make(pack_);
        const auto sent = Click(item);
        EXPECT_EQ(SysTexts(sent), c.texts) << c.what;
        if (c.packet != 0) {
            EXPECT_FALSE(OfId(sent, c.packet).empty()) << c.what;
        } else {
            // Cases without an expected packet must also show no opened container. A silent
            // refusal and a silent opening would otherwise look alike in the texts.
            EXPECT_TRUE(OfId(sent, 0x24).empty()) << c.what;
        }
        itemManager->DeleteItem(item);
    }
}

// A dead player is turned away from food but may use type 16, the shrine, and type 104, the
// teleporter. Once alive, the same shrine answers that he is already living.
TEST_F(DoubleClickTest, GhostsUseOnlyShrinesAndTeleporters) {
    user_->dead = 1;
    cWorldItem* shrine = Ground(101, 100, 0x0F6C);
    shrine->type = 16;
    cWorldItem* gate = Ground(100, 101, 0x0F6C);
    gate->type = 104;
    // The three fields hold the destination as x, y and z, so stepping through the gate puts the
    // ghost at 120, 130.
    gate->morex = 120;
    gate->morey = 130;
    gate->morez = 5;
    cWorldItem* food = Ground(101, 101, 0x09D0);
    food->type = 14;
    EXPECT_EQ(SysTexts(Click(food)), Texts{"You may not do that as a ghost."});
    EXPECT_TRUE(SysTexts(Click(shrine)).empty()) << "script gump 7, which this shard lacks";
    Click(gate);
    EXPECT_EQ(user_->pos.x, 120);
    EXPECT_EQ(user_->pos.y, 130);
    user_->dead = 0;
    // The gate has carried the user away from the shrine. It is set beside him again, or the click
    // would fail on distance and not get to the shrine's own answer.
    shrine->MoveTo(121, 130, 0);
    EXPECT_EQ(SysTexts(Click(shrine)), Texts{"You are already living!"});
}

// One line per item type, with its message and the number of the target cursor it opens. The same
// type can appear several times with different fields or places: a rune with no mark, a marked one
// in the pack and a marked one on the floor give three answers.
TEST_F(DoubleClickTest, UsesByType) {
    ScopedSpellManager spells(SpellSections({1}));
    srvParms.AOSMODE = 0;
    struct Case {
        const char* what;
        std::function<cWorldItem*(cWorldItem* pack)> make;
        Texts texts;
        int32_t cursor;
    } cases[] = {
        {"teleport item", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 6; return i; },
         {"Select teleport target."}, 2},
        {"key", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 7; i->SetMore(0x01020304); return i; },
         {"Select item to use the key on."}, 11},
        {"townhouse deed", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 222; return i; },
         {"Select a location in your new home!"}, 78},
        {"blank map", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 300; return i; },
         {"...just an empty map"}, 0},
        {"unmarked rune", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 50; return i; },
         {"That rune is not yet marked!"}, 0},
        {"marked rune", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 50; i->morex = 1; return i; },
         {"Enter new rune name."}, 0},
        {"marked rune on the floor", [](cWorldItem*) { auto* i = Ground(101, 100); i->type = 50; i->morex = 1; return i; },
         {"The rune needs to be in your backpack!"}, 0},
        {"empty NPC deed", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 307; return i; },
         {"select NPC to put into deed"}, 302},
        {"NPC deed with nobody stored", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 307; i->morey = 1; i->morex = 77; return i; },
         {}, 0},
        {"figurine with nobody", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 308; i->morex = 77; return i; },
         {}, 0},
        {"script gump of another", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 203; i->ownSerial = 99; return i; },
         {"You can not use that."}, 0},
        {"spellbook on the floor", [](cWorldItem*) { auto* i = Ground(101, 100); i->type = 9; return i; },
         {"To open the spellbook, it needs to be equipped or in your backpack"}, 0},
        // Handed to the spell manager, whose old style wants it in the pack itself.
        {"spellbook in a bag in the pack", [](cWorldItem* p) { auto* bag = Inside(p->serial); bag->type = 1; auto* i = Inside(bag->serial); i->type = 9; return i; },
         {"In order to open spellbook, it must be equipped in your hand or in the first layer of your backpack."}, 0},
        {"scroll on the floor", [](cWorldItem*) { auto* i = Ground(101, 100); i->type = 37; return i; },
         {"The scroll must be in your backpack to envoke its magic."}, 0},
        {"wand on the floor", [](cWorldItem*) { auto* i = Ground(101, 100); i->type = 15; i->morez = 3; return i; },
         {"If you wish to use this, it must be equipped or in your backpack."}, 0},
        {"door of no known family", [](cWorldItem*) { auto* i = Ground(101, 100, 0x0EED); i->type = 12; return i; },
         {"This doesnt seem to be a valid door type. Contact a GM."}, 0},
        {"locked door without a key", [](cWorldItem*) { auto* i = Ground(101, 100, 0x0675); i->type = 13; i->SetMore(9); return i; },
         {"This door is locked."}, 0},
        {"plank too far", [](cWorldItem*) { auto* i = Ground(100, 100, 0x3E84); i->type = 117; i->type2 = 3; i->MoveTo(104, 100, 0); return i; },
         {"You cant reach that!"}, 0},
        {"locked plank", [](cWorldItem*) { auto* i = Ground(101, 100, 0x3E85); i->type = 117; i->type2 = 3; return i; },
         {"That is locked."}, 0},
        {"plank of another kind", [](cWorldItem*) { auto* i = Ground(101, 100, 0x3E84); i->type = 117; i->type2 = 1; return i; },
         {"You can't think of a way to use that item."}, 0},
        {"vendor deed without a house", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 217; return i; },
         {"You must be close to a house and have a key in your pack to place that."}, 0},
        {"locked-down vendor deed", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 217; i->movable = 4; return i; },
         {"That item is locked down."}, 0},
        {"bank check outside the bank", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 405; i->morex = 500; return i; },
         {"Check must be in the bank box to be used!"}, 0},
        // No item list of its number: nothing is made and the spawner stays.
        {"item list spawner without a list", [](cWorldItem* p) { auto* i = Inside(p->serial); i->type = 103; return i; },
         {}, 0},
    };
    for (const auto& c : cases) {
        cWorldItem* item = c.make(pack_);
        // Items in the pack pass the reach checks on the way, so the answer comes from the type's
        // own handler. Those put on the floor test whether the type insists on the pack.
        const auto sent = Click(item);
        EXPECT_EQ(SysTexts(sent), c.texts) << c.what;
        EXPECT_EQ(CursorOf(sent), c.cursor) << c.what;
        // A use may delete its own item, and such an item is already flagged as deleted. It must
        // not be deleted a second time.
        if (item->deleted == 0) itemManager->DeleteItem(item);
        // The marked rune leaves a name prompt waiting for the player's next speech. It is dropped
        // here so that later cases start with none.
        user_->speechPrompt = 0;
    }
}

// A plank is boarded from 3 tiles, beyond the 2 of other things used; past
// that the plank's own refusal answers, open or closed.
TEST_F(DoubleClickTest, PlankReachesThreeTiles) {
    // Stands in for boarding, so the test counts that a plank let the player on without needing a
    // real boat.
    useEntries.enterBoat = [](int32_t, cCharacter*, cWorldItem*) { calls_.push_back("board"); };
    struct Case {
        int distance;
        uint16_t id;
        Texts texts;
        // Id 0x3ED5 is the open plank that can be boarded and 0x3EB1 the closed one. At three
        // tiles the closed plank says it is locked, but at four both give the distance refusal, so
        // distance is judged first.
        bool boards;
    } cases[] = {
        {2, 0x3ED5, {}, true},
        {3, 0x3ED5, {}, true},
        {3, 0x3EB1, {"That is locked."}, false},
        {4, 0x3ED5, {"You cant reach that!"}, false},
        {4, 0x3EB1, {"You cant reach that!"}, false},
    };
    for (const auto& c : cases) {
        cWorldItem* plank = Ground(100 + c.distance, 100, c.id);
        plank->type = 117;
        plank->type2 = 3;
        // The record grows with each boarding and is emptied per case, so the count below is 0 or
        // 1.
        calls_.clear();
        EXPECT_EQ(SysTexts(Click(plank)), c.texts) << c.distance << " " << std::hex << c.id;
        EXPECT_EQ(calls_.size(), c.boards ? 1u : 0u) << c.distance << " " << std::hex << c.id;
        itemManager->DeleteItem(plank);
    }
}

// Uses that end in a later answer from the client, a target or a typed name, have to leave enough
// behind to finish the job. This checks what they leave.
TEST_F(DoubleClickTest, KeyCursorCarriesTheLockAndRunePromptsTheName) {
    cWorldItem* key = Inside(pack_->serial);
    key->type = 7;
    // The lock number is split into bytes, highest first, in the arrays indexed by slot: 0x40 goes
    // to addid1 and 0xC0 to addid4.
    key->SetMore(0x40A0B0C0);
    Click(key);
    EXPECT_EQ(addid1[static_cast<uint32_t>(slot_)], 0x40);
    EXPECT_EQ(addid4[static_cast<uint32_t>(slot_)], 0xC0);
    cWorldItem* rune = Inside(pack_->serial);
    rune->type = 50;
    // One nonzero coordinate is enough to make the rune count as marked, and so it asks for a
    // name.
    rune->morez = 4;
    Click(rune);
    EXPECT_EQ(user_->speechPrompt, 4);
    EXPECT_EQ(user_->speechPromptItem, rune->serial);
    cWorldItem* deed = Inside(pack_->serial);
    deed->type = 186;
    // The deed is gone after the click, so its serial is copied first. The prompt goes on holding
    // that serial although no item answers to it any more.
    const int32_t deedSerial = deed->serial;
    EXPECT_EQ(SysTexts(Click(deed)), Texts{"Enter your new name."});
    EXPECT_EQ(user_->speechPrompt, 5);
    EXPECT_EQ(user_->speechPromptItem, deedSerial);
    EXPECT_EQ(FindItemBySerial(deedSerial), nullptr);
}

// Adds keys step by step to the same locked door. The matching key inside a bag does not help, nor
// does one in the pack whose number differs by one, 0x11223345 against 0x11223344. A matching key
// lying directly in the pack opens it.
TEST_F(DoubleClickTest, LockedDoorOpensWithAKeyDirectlyInThePack) {
    cWorldItem* door = Ground(101, 100, 0x0675);
    door->type = 13;
    door->SetMore(0x11223344);
    cWorldItem* bag = Inside(pack_->serial);
    bag->type = 1;
    cWorldItem* deepKey = Inside(bag->serial);
    deepKey->type = 7;
    deepKey->SetMore(0x11223344);
    EXPECT_EQ(SysTexts(Click(door)), Texts{"This door is locked."});
    cWorldItem* wrongKey = Inside(pack_->serial);
    wrongKey->type = 7;
    wrongKey->SetMore(0x11223345);
    EXPECT_EQ(SysTexts(Click(door)), Texts{"This door is locked."});
    cWorldItem* key = Inside(pack_->serial);
    key->type = 7;
    key->SetMore(0x11223344);
    EXPECT_EQ(SysTexts(Click(door)), Texts{"You quickly unlock, use, and then relock the door."});
    // The door swings by changing its id from 0x0675 to 0x0676. Its use also leaves no delay
    // behind, so the player can close it again straight away.
    EXPECT_EQ(door->GetId(), 0x0676);
    EXPECT_FALSE(user_->useDelay.IsSet());
}

// A house's door locked to its keys: the owner and his friends pass it
// without a key, a stranger finds it locked, shut or standing open.
TEST_F(DoubleClickTest, AHouseDoorLetsItsOwnerAndFriendsThrough) {
    // The open flag chooses the door's starting picture. The owner and friend flags decide the
    // player's standing with the house, and the heard text is what he is told.
    struct cCase {
        const char* name;
        bool owner, friendOf, open;
        const char* heard;
    };
    const cCase cases[] = {
        {"a stranger", false, false, false, "This door is locked."},
        {"a stranger at the open door", false, false, true, "This door is locked."},
        {"the owner without his key", true, false, false, "You quickly unlock, use, and then relock the door."},
        {"a friend", false, true, false, "You quickly unlock, use, and then relock the door."},
        {"a friend closing it", false, true, true, "You quickly unlock, use, and then relock the door."},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        cWorldItem* house = Ground(user_->pos.x, user_->pos.y, 0x4064);
        // Adding 1000 to the user's serial names an owner who is not the user, which makes him a
        // stranger unless he is put on the friends' list.
        house->ownSerial = c.owner ? user_->serial : user_->serial + 1000;
        if (c.friendOf) {
            // List 1 is the one that lets friends through, and the call returns 1 when the player
            // was added. Without that the friend cases would test a stranger.
            ASSERT_EQ(AddToHouseList(user_, house, 1), 1);
        }
        cWorldItem* door = Ground(user_->pos.x + 1, user_->pos.y, c.open ? 0x0676 : 0x0675);
        door->type = 13;
        // The door's lock number is the serial of the house. That ties the door to the house whose
        // owner and friends may pass.
        door->SetMore(static_cast<uint32_t>(house->serial));
        EXPECT_EQ(SysTexts(Click(door)), Texts{c.heard});
        const bool used = std::string(c.heard) != "This door is locked.";
        // Use flips the door and refusal leaves it. Used and open gives 0x0675, used and shut
        // 0x0676; refused and open stays 0x0676, refused and shut stays 0x0675.
        EXPECT_EQ(door->GetId(), used == c.open ? 0x0675 : 0x0676) << "shut or swung open by the use";
        EXPECT_EQ(door->type, 13) << "it stays locked";
        user_->useDelay.Clear();
        itemManager->DeleteItem(door);
        // The friend entry is taken out while the house still exists, so no entry is left that
        // refers to a deleted house.
        if (c.friendOf) RemoveFromHouseList(user_, house);
        itemManager->DeleteItem(house);
    }
}

// A stack of ten is eaten from at rising hunger values, where 0 is starving and 6 is full. A meal
// adds one to hunger and takes one from the stack, so it goes 9, 8, 7 and then stays at 7 when the
// player is too full.
TEST_F(DoubleClickTest, Eating) {
    cWorldItem* food = Inside(pack_->serial, 0x097B);
    food->type = 14;
    food->amount = 10;
    food->foodKinds = kFoodFish;
    // The user's food mask has its eight low bits set, and the food marked as fish passes it. The
    // plate at the end is given no food kind by the test and is refused as inedible, even by a
    // starving player.
    user_->food = 0xFF;
    struct Case {
        int32_t hunger;
        const char* text;
        int32_t after;
    } cases[] = {
        {0, "You eat the food, but are still extremely hungry.", 1},
        {2, "After eating the food, you feel much less hungry.", 3},
        {5, "You are nearly stuffed, but manage to eat the food.", 6},
        {6, "You are simply too full to eat any more!", 6},
    };
    for (const auto& c : cases) {
        user_->hunger = c.hunger;
        const uint16_t before = food->amount;
        const auto sent = Click(food);
        EXPECT_EQ(SysTexts(sent), Texts{c.text}) << c.hunger;
        EXPECT_EQ(user_->hunger, c.after) << c.hunger;
        EXPECT_EQ(food->amount, c.hunger < 6 ? before - 1 : before) << c.hunger;
        if (c.hunger < 6) {
            ASSERT_EQ(OfId(sent, 0x54).size(), 1u);
            // The sound number stands at byte 2 of the 0x54 packet. Eating may play any of three
            // neighbouring sounds, so a range is checked and not one value.
            const uint16_t sound = OfId(sent, 0x54)[0].U16(2);
            EXPECT_TRUE(sound >= 0x3A && sound <= 0x3C) << sound;
        }
    }
    cWorldItem* plate = Inside(pack_->serial, 0x0F36);
    plate->type = 14;
    user_->hunger = 0;
    EXPECT_EQ(SysTexts(Click(plate)), Texts{"You can't eat this!"});
}

TEST_F(DoubleClickTest, WandsAndScrolls) {
    // The table defines the two spells used below, 11 for the wand and 3 for the scroll.
    ScopedSpells table(SpellTable({"11 An Nox,GARLIC", "3 Rel Wis,"}));
    user_->mana = 50;
    cWorldItem* wand = Inside(pack_->serial);
    wand->type = 15;
    wand->type2 = 0;
    // Circle and place within the circle: 2 and 3 come out as spell 11, which fits (2 - 1) * 8 + 3
    // with eight spells to a circle. The last field, morez, holds the charges.
    wand->morex = 2;
    wand->morey = 3;
    wand->morez = 1;
    EXPECT_TRUE(SysTexts(Click(wand)).empty()) << "a wand cast checks and says nothing";
    EXPECT_EQ(wand->morez, 0) << "the charge is spent";
    EXPECT_EQ(wand->type, 15) << "a wand cast never counts as started";
    EXPECT_EQ(currenspelltype[static_cast<uint32_t>(slot_)], 2);
    EXPECT_EQ(user_->spellNumber, 11);
    EXPECT_EQ(user_->casting, 1);
    // An end time of 0 means that the wand's spell has no casting time to wait for, although the
    // player is already marked as casting.
    EXPECT_EQ(user_->castingEndTime, 0u);
    EXPECT_TRUE(SysTexts(Click(wand)).empty());
    // An empty wand stays at zero charges and does not slip below it, again without a message.
    EXPECT_EQ(wand->morez, 0);

    // The wand left the player casting. The spell is cleared so that the scroll starts afresh and
    // is not met by a cast in progress.
    user_->ClearSpell();
    cWorldItem* scroll = Inside(pack_->serial);
    scroll->type = 37;
    scroll->amount = 2;
    scroll->SetMore(3);
    Click(scroll);
    EXPECT_EQ(scroll->amount, 1) << "a scroll that passed is used up";
    EXPECT_EQ(currenspelltype[static_cast<uint32_t>(slot_)], 1);
    EXPECT_EQ(user_->spellNumber, 3);
    // The low half is read as a signed 16-bit number, so 0xFFFF becomes -1. No such spell exists,
    // and the scroll must not be used up for a cast that failed.
    scroll->SetMore(0x0000FFFF);
    Click(scroll);
    EXPECT_EQ(scroll->amount, 1) << "no spell -1: the scroll stays";
}

TEST_F(DoubleClickTest, FireworksAndIdentificationWands) {
    // A fixed seed makes the number and places of the bursts the same on each run. The checks
    // below still allow the whole range and do not depend on what this seed gives.
    SeedRandom(7);
    cWorldItem* fireworks = Inside(pack_->serial);
    fireworks->type = 181;
    fireworks->morex = 1;
    const auto sent = Click(fireworks);
    EXPECT_EQ(SysTexts(sent), Texts{"Your wand now has 0 charges left"});
    const auto effects = OfId(sent, 0x70);
    // The effects come in pairs, from one pair to four, which is why their count is even and
    // between 2 and 8.
    ASSERT_GE(effects.size(), 2u);
    EXPECT_LE(effects.size(), 8u);
    EXPECT_EQ(effects.size() % 2, 0u);
    EXPECT_EQ(effects[0].U8(1), 0u);       // moving to the point
    // In the 0x70 packet the kind of effect is at byte 1 and its picture at byte 10, after the two
    // serials.
    EXPECT_EQ(effects[0].U16(10), 0x36E4u);
    EXPECT_EQ(SysTexts(Click(fireworks)), Texts{"That is out of charges."});

    cWorldItem* identify = Inside(pack_->serial);
    identify->type = 404;
    identify->morex = 1;
    const auto first = Click(identify);
    // The charge is spent when the cursor opens, before anything has been identified. The only
    // charge is then gone, and the second click finds none.
    EXPECT_EQ(SysTexts(first), (Texts{"Your wand now has 0 charges left", "What do you wish to identify?"}));
    EXPECT_EQ(CursorOf(first), 75);
    EXPECT_EQ(SysTexts(Click(identify)), Texts{"That is out of charges."});
}

// The switch hides things whose morex, morey and morez equal its own. Hiding moves the three
// numbers into moreb1 to moreb3 and zeroes the originals. The second click finds the hidden things
// by those bytes, moves the numbers back and shows them again.
TEST_F(DoubleClickTest, HideAndShowSwitch) {
    cWorldItem* lever = Ground(101, 100, 0x108C);
    lever->type = 100;
    lever->morex = 1;
    lever->morey = 2;
    lever->morez = -3;
    cWorldItem* wall = Ground(110, 110, 0x0080);
    wall->morex = 1;
    wall->morey = 2;
    wall->morez = -3;
    // A value in the byte that the switch does not use, to show that it survives both hiding and
    // showing.
    wall->moreb4 = 0x55;
    cWorldItem* unrelated = Ground(111, 110, 0x0080);
    unrelated->morex = 1;
    // Kept hidden by bytes 2 to 4 only: no match.
    cWorldItem* offByOne = Ground(112, 110, 0x0080);
    // It starts hidden with the numbers 1, 2 and -3 one byte too far along. A match that looked at
    // the wrong bytes would show this item.
    offByOne->visible = 2;
    offByOne->moreb2 = 1;
    offByOne->moreb3 = 2;
    offByOne->moreb4 = static_cast<uint8_t>(-3);
    Click(lever);
    EXPECT_EQ(wall->visible, 2);
    // The three are combined bit by bit, and the result is 0 only when each of them is 0.
    EXPECT_EQ(wall->morex | wall->morey | wall->morez, 0);
    EXPECT_EQ(wall->moreb1, 1);
    EXPECT_EQ(wall->moreb2, 2);
    EXPECT_EQ(static_cast<int8_t>(wall->moreb3), -3);
    EXPECT_EQ(wall->moreb4, 0x55) << "the fourth byte is not the switch's";
    EXPECT_EQ(lever->visible, 0) << "the switch itself stays";
    EXPECT_EQ(unrelated->visible, 0);
    EXPECT_EQ(offByOne->visible, 2);
    Click(lever);
    EXPECT_EQ(wall->visible, 0);
    EXPECT_EQ(wall->morex, 1);
    EXPECT_EQ(wall->morey, 2);
    EXPECT_EQ(wall->morez, -3);
    EXPECT_EQ(wall->moreb4, 0x55);
    EXPECT_EQ(offByOne->visible, 2);
    // A switch of 0, 0, 0 matches nothing.
    lever->morex = lever->morey = lever->morez = 0;
    Click(lever);
    EXPECT_EQ(unrelated->visible, 0);
    EXPECT_EQ(wall->visible, 0);
}

TEST_F(DoubleClickTest, MapAndTreasureMap) {
    cWorldItem* map = Inside(pack_->serial);
    map->type = 10;
    map->SetMore(0x0100FFF0);  // x1 256, y1 65520: unsigned halves
    // The second corner is packed like the first: x2 is 0x0200, or 512, and y2 is 0x0300, or 768.
    // The 0x90 packet carries the four coordinates from byte 7 on, followed by the width and
    // height of the picture.
    map->SetMoreB(0x02000300);
    map->morez = 1;
    auto sent = Click(map);
    auto detail = OfId(sent, 0x90);
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0].Size(), 19u);
    EXPECT_EQ(detail[0].U32(1), static_cast<uint32_t>(map->serial));
    EXPECT_EQ(detail[0].U16(5), 0x139Du);
    EXPECT_EQ(detail[0].U16(7), 0x0100u);
    EXPECT_EQ(detail[0].U16(9), 0xFFF0u);
    EXPECT_EQ(detail[0].U16(11), 0x0200u);
    EXPECT_EQ(detail[0].U16(13), 0x0300u);
    EXPECT_EQ(detail[0].U16(15), 268u);
    EXPECT_EQ(detail[0].U16(17), 268u);
    auto plots = OfId(sent, 0x56);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].Size(), 11u);
    // Action 5 in the 0x56 packet clears the pins. A plain map gets this one alone, while a
    // treasure map adds a second packet with action 1, which sets a pin.
    EXPECT_EQ(plots[0].U8(5), 5u);

    map->type = 302;
    map->SetMore(0x00640064);   // 100, 100
    map->SetMoreB(0x00C80190);  // 200, 400
    map->morex = 150;
    map->morey = 175;
    sent = Click(map);
    EXPECT_EQ(OfId(sent, 0x90)[0].U16(15), 256u);
    plots = OfId(sent, 0x56);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[1].U8(5), 1u);
    // The treasure spot is scaled to the 256 pixel picture. In x, (150 - 100) * 256 / (200 - 100)
    // is 128, and in y, (175 - 100) * 256 / (400 - 100) is 64.
    EXPECT_EQ(plots[1].U16(7), 128u);
    EXPECT_EQ(plots[1].U16(9), 64u);

    LogCapture log;
    // Both x corners are now 100, so the width to divide by would be 0. The map still opens and
    // its pins are cleared, but no pin is set and a warning is logged.
    map->SetMoreB(0x00640190);  // x2 equals x1
    sent = Click(map);
    EXPECT_EQ(OfId(sent, 0x56).size(), 1u);
    EXPECT_TRUE(log.Contains('W', "Bad script on treasure map"));
}

// Three things that are used up by one use. Each stack starts at two, so the item is still there
// afterwards and its amount shows that exactly one was taken.
TEST_F(DoubleClickTest, CrystalBallsAndDrinks) {
    cWorldItem* ball = Inside(pack_->serial);
    ball->type = 402;
    ball->amount = 2;
    user_->karma = 10;
    user_->fame = 20;
    user_->kills = 3;
    user_->deaths = 4;
    EXPECT_EQ(SysTexts(Click(ball)), (Texts{"Your karma is 10", "Your fame is 20", "Your Kill count is 3 ",
                                             "You died 4 times.", "*The crystal ball seems to have vanished*"}));
    EXPECT_EQ(ball->amount, 1);
    cWorldItem* jail = Inside(pack_->serial);
    jail->type = 401;
    jail->amount = 2;
    EXPECT_EQ(SysTexts(Click(jail)), Texts{"Crystall ball shatters.."});
    EXPECT_EQ(jail->amount, 1);
    cWorldItem* drink = Inside(pack_->serial);
    drink->type = 105;
    drink->amount = 2;
    const auto sent = Click(drink);
    EXPECT_EQ(SysTexts(sent), Texts{"Gulp !"});
    EXPECT_EQ(drink->amount, 1);
    ASSERT_EQ(OfId(sent, 0x54).size(), 1u);
}

TEST_F(DoubleClickTest, Characters) {
    cCharacter* horse = NewChar(101, 100);
    horse->npc = 1;
    horse->SetBody(200);
    cCharacter* farHorse = NewChar(103, 100);
    farHorse->npc = 1;
    farHorse->SetBody(204);
    cCharacter* ridden = NewChar(101, 101);
    ridden->npc = 1;
    ridden->SetBody(226);
    // The value marks a mount that somebody is riding. It is out of the world in that state, and a
    // click on it gets no answer.
    ridden->doppelganger = -3;
    cCharacter* packHorse = NewChar(100, 101);
    packHorse->npc = 1;
    packHorse->SetBody(291);
    PackOf(packHorse);
    cCharacter* dragon = NewChar(99, 100);
    dragon->npc = 1;
    dragon->SetBody(12);
    // The creatures are made once and shared, so the setup step changes them just before the
    // click. Ownership of the pack horse is not undone, and therefore the case of another's pack
    // horse has to come before the two in which the user owns it.
    struct Case {
        const char* what;
        cCharacter* target;
        std::function<void()> setup;
        Texts texts;
        uint8_t packet;
    } cases[] = {
        {"another's horse", horse, [] {}, {"You dont own that creature."}, 0},
        {"a horse in battle", horse, [horse] { horse->war = 1; }, {"Your pet is in battle right now!"}, 0},
        {"a horse while dead", horse, [this] { user_->dead = 1; }, {"You are dead and cannot do that."}, 0},
        {"a horse under polymorph", horse, [this] { user_->polymorph = 1; }, {"You cannot ride anything under polymorph effect."}, 0},
        {"a horse two tiles away", farHorse, [] {}, {"You need to get closer."}, 0},
        {"a ridden horse", ridden, [] {}, {}, 0},
        {"another's pack horse", packHorse, [] {}, {"That is not your beast of burden!"}, 0},
        {"own pack horse", packHorse, [this, packHorse] { packHorse->ownSerial = user_->serial; }, {}, 0x24},
        {"own pack horse far away", packHorse,
         [this, packHorse] {
             packHorse->ownSerial = user_->serial;
             packHorse->SetPosition(104, 100, 0);
         },
         {"You are too far away!"}, 0},
        {"a dragon", dragon, [] {}, {"You cannot open monsters paperdolls."}, 0},
    };
    for (const auto& c : cases) {
        // Battle, death and polymorph would each stop the following cases with the wrong message,
        // so they are reset before the setup runs.
        horse->war = 0;
        user_->dead = 0;
        user_->polymorph = 0;
        c.setup();
        const auto sent = ClickSerial(static_cast<uint32_t>(c.target->serial));
        EXPECT_EQ(SysTexts(sent), c.texts) << c.what;
        if (c.packet != 0) {
            EXPECT_EQ(OfId(sent, c.packet).size(), 1u) << c.what;
        }
        // None of these clicks may fall through to the paperdoll, whatever else it did.
        EXPECT_TRUE(OfId(sent, 0x88).empty()) << c.what;
    }
}

TEST_F(DoubleClickTest, VendorsAndPaperdolls) {
    cCharacter* vendor = NewChar(101, 100);
    vendor->npc = 1;
    vendor->SetBody(0x0190);
    // AI type 17 makes this NPC a player's vendor: a click opens its pack and it speaks a
    // greeting, where other people would show a paperdoll.
    vendor->SetNpcAiType(17);
    CopyBounded(vendor->name, sizeof vendor->name, "Mira");
    PackOf(vendor);
    auto sent = ClickSerial(static_cast<uint32_t>(vendor->serial));
    EXPECT_EQ(OfId(sent, 0x24).size(), 1u);
    bool greeted = false;
    for (const auto& p : sent)
        if (p.id == 0x1C && p.U32(3) == static_cast<uint32_t>(vendor->serial))
            greeted = p.Text(44) == "Take a look at my goods.";
    EXPECT_TRUE(greeted);
    vendor->SetPosition(104, 100, 0);
    EXPECT_EQ(SysTexts(ClickSerial(static_cast<uint32_t>(vendor->serial))), Texts{"You are too far away!"});

    // A title longer than the packet's field, to show that it is cut and does not run over.
    laterEntries.complexTitle = [](const cCharacter*) {
        return "Lord Speaker the Unusually Long Title That Goes On And On Past Sixty Letters";
    };
    // On foot: a self-click shows the paperdoll.
    sent = ClickSerial(static_cast<uint32_t>(user_->serial));
    auto dolls = OfId(sent, 0x88);
    ASSERT_EQ(dolls.size(), 1u);
    EXPECT_EQ(dolls[0].Size(), 66u);
    EXPECT_EQ(dolls[0].U32(1), static_cast<uint32_t>(user_->serial));
    // The title field runs from byte 5 to byte 64. The 60 characters compared here fill it
    // completely, and the flag byte at 65 still keeps its own value of 0.
    EXPECT_EQ(dolls[0].Text(5, 60), std::string("Lord Speaker the Unusually Long Title That Goes On And On Pa"));
    EXPECT_EQ(dolls[0].U8(65), 0u);
    // Riding: the self-click dismounts instead; the paperdoll flag still shows it.
    cCharacter* horse = NewChar(101, 101);
    horse->npc = 1;
    horse->SetBody(0x00C8);
    // Riding is spread over several places that must agree: the horse is marked as ridden, the
    // rider wears an item on layer 25 whose morex is the horse's serial, and onHorse is set.
    // Dismounting has to undo them together.
    horse->doppelganger = kRiddenMount;
    cWorldItem* mount = Inside(user_->serial, 0x3E9F);
    mount->layer = 25;
    mount->morex = horse->serial;
    user_->onHorse = 1;
    EXPECT_TRUE(OfId(ClickSerial(static_cast<uint32_t>(user_->serial)), 0x88).empty());
    EXPECT_EQ(user_->GetItemOnLayer(25), nullptr);
    EXPECT_EQ(horse->doppelganger, 0);
    EXPECT_EQ(OfId(ClickSerial(static_cast<uint32_t>(user_->serial), true), 0x88).size(), 1u);
    // Another player.
    cCharacter* other = NewChar(105, 100);
    other->SetBody(0x0191);
    // Five tiles away is beyond the reach for using things, but a paperdoll can be looked at from
    // there.
    EXPECT_EQ(OfId(ClickSerial(static_cast<uint32_t>(other->serial)), 0x88).size(), 1u);
}

}  // namespace

namespace {

// A deed or a figurine gives back the creature whose serial is in morex, provided that creature is
// really marked as stored. The mark differs by kind, -2 for the deed and -4 for the figurine, so a
// roaming creature's serial brings nothing.
TEST_F(DoubleClickTest, StoredCreaturesComeBack) {
    cCharacter* stored = NewChar(10, 10);
    stored->npc = 1;
    stored->doppelganger = -2;
    stored->priv = 0x04;
    stored->hidden = 1;
    cCharacter* roaming = NewChar(12, 10);
    roaming->npc = 1;
    cWorldItem* deed = Inside(pack_->serial, 0x14F0);
    deed->type = 307;
    // A morey of 1 says that the deed is filled. It drops to 0 once the creature is out, and the
    // deed can then be told from a full one.
    deed->morey = 1;
    deed->morex = roaming->serial;  // not stored in it: nothing happens
    // The picture the deed changes back to when it is emptied, as the id check below shows.
    deed->morez = 0x14EF;
    Click(deed);
    EXPECT_EQ(roaming->pos.x, 12);
    EXPECT_EQ(deed->morey, 1);
    deed->morex = stored->serial;
    Click(deed);
    EXPECT_EQ(stored->doppelganger, 0);
    EXPECT_EQ(stored->priv & 0x04, 0);
    EXPECT_EQ(stored->hidden, 0);
    // The creature is placed one tile diagonally from the user at 100, 100, and its hidden state
    // and the priv bit 0x04 are removed.
    EXPECT_EQ(stored->pos.x, 101);
    EXPECT_EQ(stored->pos.y, 101);
    EXPECT_EQ(deed->morey, 0);
    EXPECT_EQ(deed->GetId(), 0x14EF);

    cCharacter* pet = NewChar(20, 20);
    pet->npc = 1;
    pet->doppelganger = -4;
    cWorldItem* figurine = Inside(pack_->serial, 0x20D4);
    figurine->type = 308;
    figurine->amount = 1;
    figurine->morex = roaming->serial;
    Click(figurine);
    // Still without an owner: the refused figurine must not hand a roaming creature to the user.
    EXPECT_EQ(roaming->ownSerial, -1);
    figurine->morex = pet->serial;
    const int32_t figurineSerial = figurine->serial;
    Click(figurine);
    EXPECT_EQ(pet->doppelganger, 0);
    EXPECT_EQ(pet->ownSerial, user_->serial);
    EXPECT_EQ(pet->pos.x, 101);
    // Unlike the deed, which stays and can be filled again, the figurine is used up.
    EXPECT_EQ(FindItemBySerial(figurineSerial), nullptr);
}

// A client that remembers its bank box's serial opens it only where the
// banker showed it, and only while it stays near that place.
TEST_F(DoubleClickTest, WornBankBoxOpensOnlyWhereItWasShown) {
    cWorldItem* box = user_->GetBankBox(1);
    ASSERT_NE(box, nullptr);
    // A bag inside the box, to show that the rule covers what lies in the bank box as well as the
    // box itself.
    cWorldItem* bag = Inside(box->serial, 0x0E76);
    bag->type = 1;
    struct Case {
        const char* what;
        bool shown;
        int moveX;
        bool opens;
    } cases[] = {
        {"never shown", false, 0, false},
        {"shown here", true, 0, true},
        {"shown, 18 tiles on", true, 18, true},
        {"shown, 19 tiles on", true, 19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user_->SetPosition(100, 100, 0);
        // The place is recorded where the player stands at this moment, at 100, 100. The move
        // afterwards tests the distance from there, and 18 tiles are still allowed while 19 are
        // not.
        if (c.shown) NoteBankBoxOpened(slot_, box);
        user_->SetPosition(100 + c.moveX, 100, 0);
        for (const cWorldItem* target : {box, bag}) {
            const auto sent = Click(target);
            EXPECT_EQ(OfId(sent, 0x24).size(), c.opens ? 1u : 0u);
            if (!c.opens) {
                EXPECT_EQ(SysTexts(sent), Texts{"That is too far away."});
            }
        }
    }
}

TEST_F(DoubleClickTest, BankCheckPaysIntoTheBankBox) {
    user_->account = 0;  // the bank box lies out of the player's reach here
    cWorldItem* box = user_->GetBankBox(1);
    ASSERT_NE(box, nullptr);
    cWorldItem* check = Inside(box->serial, 0x14F0);
    check->type = 405;
    // The value of the check, which must appear as gold in the bank after the click.
    check->morex = 700;
    const int32_t serial = check->serial;
    const auto sent = Click(check);
    EXPECT_TRUE(SysTexts(sent).empty());
    EXPECT_EQ(OfId(sent, 0x54).size(), 1u);
    // The check must vanish in the same click that pays out, or it could be cashed again.
    EXPECT_EQ(FindItemBySerial(serial), nullptr);
    EXPECT_EQ(user_->CountBankGold(), 700);
}

}  // namespace

namespace {

// Opening the corpse of an innocent makes the looter a criminal, unless it is his own or he is one
// already. An owner who no longer exists does not excuse it, since the innocence is stored on the
// corpse.
TEST_F(DoubleClickTest, LootingAnInnocentsCorpse) {
    cCharacter* victim = NewChar(50, 50);
    struct Case {
        const char* what;
        int32_t owner;      // 0: the victim, 1: the user, -1: gone
        uint8_t innocentCorpse;
        uint8_t userNotoriety;
        int expectCriminals;
    } cases[] = {
        {"an innocent's corpse", 0, 1, 0x04, 1},
        {"a guilty one's corpse", 0, 0, 0x04, 0},
        {"looted by a criminal", 0, 1, 0x01, 0},
        {"own corpse", 1, 1, 0x04, 0},
        {"owner gone", -1, 1, 0x04, 1},
    };
    for (const auto& c : cases) {
        // A time of -1 means not criminal. It is set back per case, as is hiding, because a crime
        // from one case would otherwise be counted in the next.
        user_->criminalTime = -1;
        user_->notoriety = c.userNotoriety;
        user_->hidden = 1;
        cWorldItem* corpse = Ground(101, 100, 0x2006);
        corpse->type = 1;
        corpse->corpse = 1;
        // The corpse's own record of whether its owner died innocent: 1 for innocent, 0 for
        // guilty.
        corpse->more2 = c.innocentCorpse;
        corpse->ownSerial = c.owner == 0 ? victim->serial : (c.owner == 1 ? user_->serial : 0x3FFFFFF0);
        Click(corpse);
        EXPECT_EQ(user_->criminalTime != -1 ? 1 : 0, c.expectCriminals) << c.what;
        // Looting somebody else's corpse brings the player out of hiding, whether it is a crime or
        // not. Opening his own leaves him hidden.
        EXPECT_EQ(user_->hidden, c.owner == 1 ? 1 : 0) << c.what;
        itemManager->DeleteItem(corpse);
    }
}

}  // namespace

namespace {

// Kept outside the fixture because the house hook below captures nothing and still has to return
// it.
cWorldItem* testHouse = nullptr;

TEST_F(DoubleClickTest, VendorDeedNeedsAHouseKeyAndTheVendorScript) {
    testHouse = Ground(90, 90, 0x4064);
    // Answers with the test house for any place asked about. The real distance of the house plays
    // no part here, and the deed's outcome hangs on the key alone.
    laterEntries.findHouseAt = [](const cCoord&) { return testHouse; };
    cWorldItem* deed = Inside(pack_->serial, 0x14F0);
    deed->type = 217;
    const int32_t serial = deed->serial;
    EXPECT_EQ(SysTexts(Click(deed)), Texts{"You must be close to a house and have a key in your pack to place that."});
    cWorldItem* key = Inside(pack_->serial, 0x100E);
    key->type = 7;
    // A house key carries the serial of its house as lock number. With it the click gets past the
    // refusal and goes on to creating the vendor.
    key->SetMore(static_cast<uint32_t>(testHouse->serial));
    // The captures have to be in place before the click, since the failure shows itself in the log
    // and not in a message to the player.
    LogCapture log;
    ConsoleCapture quiet;
    EXPECT_TRUE(SysTexts(Click(deed)).empty());
    EXPECT_TRUE(log.Contains('E', "npc-script couldnt find vendor !"));
    // No vendor could be made from the scripts, so the deed must not be used up.
    EXPECT_EQ(FindItemBySerial(serial), deed) << "the deed is kept";
}

}  // namespace
