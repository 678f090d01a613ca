// Picking items up: piles split, who may take what from where, and what a
// refusal, a failed copy or a lost connection leaves behind.
#include <climits>
#include <functional>

#include "held_fixture.h"
#include "interact/reach.h"
#include "core/accounts.h"
#include "net/Network.h"
#include "society/guildstones.h"

namespace {

using namespace held;

constexpr int32_t kRegion = 7;

// Adds one spawn region to the base set-up, with 10 of at most 20 items out. Tests stamp items
// with its number, so a pick-up shows as a drop in the count and a refusal leaves it alone.
class PickUpTest : public HeldTest {
protected:
    void SetUp() override {
        HeldTest::SetUp();
        cSpawnRegion region;
        region.number = kRegion;
        region.maximum = 20;
        region.current = 10;
        spawnRegions.push_back(region);
    }
    // Looks the region up afresh and reads it unchecked, so it relies on SetUp having added region
    // 7.
    static int32_t RegionCount() { return FindSpawnRegion(kRegion)->current; }

    // Items directly in a container with that graphic, the held one excluded.
    static std::vector<cWorldItem*> InsideOf(const cWorldItem* container, uint16_t id) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        while (cWorldItem* item = NextItemInContainer(container->serial, cursor))
            if (item->GetId() == id) out.push_back(item);
        return out;
    }
};

TEST_F(PickUpTest, APileSplitsByTheAmountAsked) {
    // The pile holds 25 in every row. Asking for 10 leaves 15 behind, asking for 30 is cut to the
    // 25 there are, and asking for 0 still takes one and leaves 24.
    struct Case {
        uint16_t wanted;
        uint16_t held;
        uint16_t left;  // 0: nothing stays behind
    } cases[] = {{10, 10, 15}, {30, 25, 0}, {0, 1, 24}, {25, 25, 0}};
    for (const auto& c : cases) {
        cWorldItem* gold = Inside(pack_->serial, kGold);
        gold->amount = 25;
        gold->pileable = 1;
        gold->pos.x = 40;
        gold->pos.y = 60;
        gold->spawnRegion = kRegion;
        gold->SetOwnSerial(user_->serial);
        const auto sent = PickUp(slot_, gold, c.wanted);

        EXPECT_TRUE(Refusals(sent).empty()) << c.wanted;
        EXPECT_EQ(HeldItem(slot_), gold) << c.wanted;
        EXPECT_EQ(gold->amount, c.held) << c.wanted;
        // A held item has no container (-1) and a zero position. The seventh value is 1 while it
        // is held, and the last is the amount.
        EXPECT_EQ(PlaceOf(gold), (Place{-1, 0, 0, 0, 0, 0, 1, c.held})) << Show(PlaceOf(gold));
        EXPECT_FALSE(InGridAt(gold, 0, 0)) << "a held item lies nowhere";
        // The piece in hand is the original item, so what lies in the pack now is a second item
        // made by the split. It has to keep the old position and owner, but must not inherit the
        // held bit, 0x01 of state.
        const auto rest = InsideOf(pack_, kGold);
        if (c.left == 0) {
            EXPECT_TRUE(rest.empty()) << c.wanted;
        } else {
            ASSERT_EQ(rest.size(), 1u) << c.wanted;
            EXPECT_EQ(rest[0]->amount, c.left);
            EXPECT_EQ(rest[0]->pos.x, 40);
            EXPECT_EQ(rest[0]->pos.y, 60);
            EXPECT_EQ(rest[0]->ownSerial, user_->serial);
            EXPECT_EQ((rest[0]->state & 0x01), 0);
            // InsideOf counts by graphic, so a pile left here would spoil the next round's count.
            itemManager->DeleteItem(rest[0]);
        }
        EXPECT_EQ(DRAGGED[static_cast<uint32_t>(slot_)], 1);
        EXPECT_FALSE(OfId(sent, 0x11).empty()) << "the status window";
        ReleaseHeldItem(slot_);
        EXPECT_EQ(gold->contSerial, pack_->serial);
        itemManager->DeleteItem(gold);
        DRAGGED[static_cast<uint32_t>(slot_)] = 0;
    }
    EXPECT_EQ(RegionCount(), 6) << "each pick-up took one from its spawn region";
}

TEST_F(PickUpTest, WhoMayTakeWhatFromWhere) {
    cCharacter* other = NewChar(11, 11);
    cWorldItem* otherPack = PackOf(other);
    cCharacter* pet = NewChar(11, 9);
    pet->npc = 1;
    pet->SetOwnSerial(user_->serial);
    cWorldItem* petPack = PackOf(pet);
    cWorldItem* chest = Ground(9, 10, kChest);
    chest->type = 1;
    cWorldItem* locked = Ground(9, 11, kChest);
    locked->type = 8;
    // Type 1 like the open chest, so the refusal comes from the securing and the foreign owner,
    // not from a lock.
    cWorldItem* secured = Ground(9, 9, kChest);
    secured->type = 1;
    secured->movable = 0x04;
    secured->secureIt = 1;
    secured->SetOwnSerial(other->serial);

    // make runs inside the loop, so an item comes into the world only when its own row is tried.
    // The user stands at (10, 10): (10, 13) is still in reach and (10, 14) is the first tile
    // beyond. The wall row uses (13, 10), also 3 tiles off, so distance cannot be what refuses it.
    struct Case {
        const char* what;
        std::function<cWorldItem*()> make;
        bool taken;
    } cases[] = {
        {"in the own pack", [&] { return Inside(pack_->serial, kShirt); }, true},
        {"in another's pack", [&] { return Inside(otherPack->serial, kShirt); }, false},
        {"worn by another", [&] { return Worn(other, kShirt, 5); }, false},
        {"in the own pet's pack", [&] { return Inside(petPack->serial, kShirt); }, true},
        {"on the ground 3 tiles away", [] { return Ground(10, 13, kShirt); }, true},
        {"on the ground 4 tiles away", [] { return Ground(10, 14, kShirt); }, false},
        {"at the same spot on another plane", [] { return Ground(10, 11, kShirt, 0, 1); }, false},
        {"behind a wall", [] { return Ground(13, 10, kShirt); }, false},
        {"in a chest", [&] { return Inside(chest->serial, kShirt); }, true},
        {"in a locked chest", [&] { return Inside(locked->serial, kShirt); }, false},
        {"in another's secured chest", [&] { return Inside(secured->serial, kShirt); }, false},
        {"never movable", [] {
             cWorldItem* item = Ground(10, 11, kShirt);
             item->movable = 2;
             return item;
         }, false},
        {"an anvil", [] { return Ground(10, 11, kAnvil); }, false},
        {"in a container that is gone", [] { return Inside(0x4FFFFFF0, kShirt); }, false},
    };
    int32_t expectedCount = RegionCount();
    for (const auto& c : cases) {
        cWorldItem* item = c.make();
        item->spawnRegion = kRegion;
        // Both outcomes are held against this place: a refusal must not move the item, and a
        // release must bring it back exactly here.
        const Place before = PlaceOf(item);
        const auto sent = PickUp(slot_, item);
        if (c.taken) {
            --expectedCount;
            EXPECT_TRUE(Refusals(sent).empty()) << c.what;
            EXPECT_EQ(HeldItem(slot_), item) << c.what;
            EXPECT_EQ(item->spawnRegion, 0) << c.what;
            ReleaseHeldItem(slot_);
            EXPECT_EQ(PlaceOf(item), before) << c.what << ": put back " << Show(PlaceOf(item));
        } else {
            EXPECT_EQ(Refusals(sent), std::vector<int>{0}) << c.what;
            EXPECT_EQ(HeldItem(slot_), nullptr) << c.what;
            EXPECT_EQ(PlaceOf(item), before) << c.what << ": " << Show(PlaceOf(item));
            EXPECT_EQ(item->spawnRegion, kRegion) << c.what;
            // 0x1D makes a client remove an object from view. Sent before the checks, it would
            // make a refused item vanish from the screen although it never moved.
            EXPECT_TRUE(OfId(sent, 0x1D).empty()) << c.what << ": nobody was told it left";
        }
        // Taken rows reach this line after the release, so it also shows that putting an item back
        // does not return it to its region.
        EXPECT_EQ(RegionCount(), expectedCount) << c.what;
        DRAGGED[static_cast<uint32_t>(slot_)] = 0;
    }
}

TEST_F(PickUpTest, AGameMasterReachesPastWallsAndUndressesOthers) {
    // Static because the hook is a lambda without captures, which can reach no ordinary local.
    // That is also why it is set back to 0 on entry.
    static int triggerCalls;
    triggerCalls = 0;
    worldHooks.triggerwitem = [](int32_t, cWorldItem*, int32_t mode) {
        EXPECT_EQ(mode, 1);
        ++triggerCalls;
    };
    cCharacter* other = NewChar(11, 11);
    other->SetBaseStrength(50);
    other->poison = 3;
    cWorldItem* shirt = Worn(other, kShirt, 5);
    shirt->st2 = 5;
    shirt->poisoned = 2;
    shirt->trigOn = 1;
    // The shirt was put on before it had a bonus, so the bonus is added by hand: 50 + 5 = 55.
    // Otherwise the later drop to 50 would prove nothing.
    other->AddItemStatBonus(shirt);
    ASSERT_EQ(other->GetStrength(), 55);

    // The first try is made without the rights. Losing the bonus, easing the poison and firing the
    // trigger are effects of undressing, and none may happen ahead of the check.
    const auto refused = PickUp(slot_, shirt);
    EXPECT_EQ(Refusals(refused), std::vector<int>{0});
    EXPECT_EQ(other->GetStrength(), 55) << "nothing changes before the rights are checked";
    EXPECT_EQ(other->poison, 3);
    EXPECT_EQ(triggerCalls, 0);

    user_->priv |= 0x01;  // Game Master
    const auto sent = PickUp(slot_, shirt);
    EXPECT_TRUE(Refusals(sent).empty());
    EXPECT_EQ(HeldItem(slot_), shirt);
    EXPECT_EQ(other->GetStrength(), 50);
    // The wearer's 3 less the shirt's own 2.
    EXPECT_EQ(other->poison, 1);
    EXPECT_EQ(triggerCalls, 1);
    EXPECT_EQ(shirt->prevLayer, 5);
    ReleaseHeldItem(slot_);
    EXPECT_EQ(PlaceOf(shirt), (Place{other->serial, 50, 50, 0, 0, 5, 0, 1})) << Show(PlaceOf(shirt));
    EXPECT_EQ(other->GetStrength(), 55) << "back on, the bonus is back";

    cWorldItem* behind = Ground(13, 10, kShirt);
    EXPECT_TRUE(Refusals(PickUp(slot_, behind)).empty());
    EXPECT_EQ(HeldItem(slot_), behind);
}

TEST_F(PickUpTest, AFailedCopyLeavesThePileAsItWas) {
    cWorldItem* gold = Inside(pack_->serial, kGold);
    gold->amount = 25;
    gold->pileable = 1;
    gold->spawnRegion = kRegion;
    const Place before = PlaceOf(gold);
    // Taking 10 of 25 needs a second item for the other 15, and with a limit of 0 that item cannot
    // be made. The pile itself has to exist before the limit is set.
    SetWorldAllocLimit(0);
    const auto sent = PickUp(slot_, gold, 10);
    SetWorldAllocLimit(-1);
    EXPECT_EQ(Refusals(sent), std::vector<int>{0});
    EXPECT_EQ(PlaceOf(gold), before) << Show(PlaceOf(gold));
    EXPECT_EQ(RegionCount(), 10);
    EXPECT_EQ(gold->spawnRegion, kRegion);
    EXPECT_EQ(InsideOf(pack_, kGold).size(), 1u) << "no copy";
    EXPECT_EQ(DRAGGED[static_cast<uint32_t>(slot_)], 0);
    EXPECT_EQ(HeldItem(slot_), nullptr);
}

TEST_F(PickUpTest, AHeldItemBelongsToItsHolder) {
    cCharacter* second = nullptr;
    const int32_t other = Playing(11, 10, 2, &second);
    Sent(other);
    // One tile from either player, so distance cannot explain the second one's refusal.
    cWorldItem* shirt = Ground(10, 11, kShirt);
    ASSERT_TRUE(Refusals(PickUp(slot_, shirt)).empty());

    EXPECT_EQ(Refusals(PickUp(other, shirt)), std::vector<int>{0}) << "held by the first";
    EXPECT_EQ(HeldItem(other), nullptr);
    EXPECT_EQ(HeldItem(slot_), shirt);

    // A second pick-up puts the first item back before it takes the next.
    cWorldItem* pants = Inside(pack_->serial, kPants);
    pants->pos.x = 70;
    ASSERT_TRUE(Refusals(PickUp(slot_, pants)).empty());
    EXPECT_EQ(HeldItem(slot_), pants);
    EXPECT_EQ(PlaceOf(shirt), (Place{-1, 10, 11, 0, 0, 0, 0, 1})) << Show(PlaceOf(shirt));
    EXPECT_TRUE(InGridAt(shirt, 10, 11));
}

TEST_F(PickUpTest, AConnectionThatEndsPutsItsItemBack) {
    struct Case {
        const char* what;
        bool instant;
    } cases[] = {{"disconnect", true}, {"delayed logout", false}};
    srvParms.CHAR_TIME_OUT = 300;
    accountManager = new cAccounts();
    for (const auto& c : cases) {
        cCharacter* holder = nullptr;
        const int32_t slot = Playing(10, 11, 2, &holder);
        holder->account = 7;
        acctno[static_cast<uint32_t>(slot)] = 7;
        holder->MarkOnline();
        cWorldItem* pack = PackOf(holder);
        cWorldItem* shirt = Inside(pack->serial, kShirt);
        shirt->pos.x = 33;
        const Place before = PlaceOf(shirt);
        ASSERT_TRUE(Refusals(PickUp(slot, shirt)).empty()) << c.what;
        // Noted once the player is connected, so a delayed logout must leave the number unchanged.
        const int32_t count = now;
        Network->Disconnect(slot, c.instant);
        EXPECT_EQ(PlaceOf(shirt), before) << c.what << ": " << Show(PlaceOf(shirt));
        EXPECT_EQ(holder->draggedWeight, 0) << c.what;
        // After an instant disconnect the slot number no longer stands for this holder, so only
        // the delayed case may look at the slot again.
        if (!c.instant) {
            EXPECT_EQ(now, count) << "the slot waits out its logout";
            EXPECT_EQ(HeldItem(slot), nullptr);
            EXPECT_EQ(client[static_cast<uint32_t>(slot)], kDelayedLogoutSocket);
        }
    }
    delete accountManager;
    accountManager = nullptr;
}

TEST_F(PickUpTest, AnItemWhoseContainerWentAwayLandsAtTheHoldersFeet) {
    cWorldItem* bag = Ground(10, 11, kBag);
    bag->type = 1;
    cWorldItem* shirt = Inside(bag->serial, kShirt);
    ASSERT_TRUE(Refusals(PickUp(slot_, shirt)).empty());
    // The shirt is outside the bag while held, so it is not deleted along with it. The purge then
    // removes the bag for good, which leaves the release no container to go back to.
    itemManager->DeleteItem(bag);
    itemManager->PurgeDeleted();
    // Away from both the bag's tile and the place of the pick-up, so landing at (12, 13) can only
    // mean the holder's present position.
    user_->SetPosition(12, 13, 0);
    ReleaseHeldItem(slot_);
    EXPECT_EQ(PlaceOf(shirt), (Place{-1, 12, 13, 0, 0, 0, 0, 1})) << Show(PlaceOf(shirt));
    EXPECT_TRUE(InGridAt(shirt, 12, 13));
}

TEST_F(PickUpTest, WhatAConnectionHoldsMovesWithItsSlot) {
    cCharacter* second = nullptr;
    const int32_t other = Playing(11, 10, 2, &second);
    cWorldItem* box = Worn(second, kBankBox, 29);
    NoteBankBoxOpened(other, box);
    cWorldItem* shirt = Ground(10, 11, kShirt);
    ASSERT_TRUE(Refusals(PickUp(other, shirt)).empty());
    ASSERT_EQ(other, slot_ + 1);

    // The first connection ends; the second moves down into its slot.
    Network->Disconnect(slot_, true);
    ASSERT_EQ(currchar[static_cast<uint32_t>(slot_)], second->GetIndex());
    // The held item and the open bank box are kept by slot number, so both have to move along with
    // the player.
    EXPECT_EQ(HeldItem(slot_), shirt);
    EXPECT_EQ(bankOpen[static_cast<uint32_t>(slot_)].box, box->serial);
    EXPECT_EQ(shirt->state & 0x01, 1) << "not put back: its holder is still there";

    // A new connection in the freed slot starts empty-handed.
    const int32_t fresh = Open(true);
    // This is the slot the second player moved out of. If its entries were not cleared by the
    // move, the newcomer would hold the same shirt and have the same bank box open.
    EXPECT_EQ(fresh, other);
    EXPECT_EQ(HeldItem(fresh), nullptr);
    EXPECT_EQ(bankOpen[static_cast<uint32_t>(fresh)].box, -1);
}

TEST_F(PickUpTest, TakingOutOfATradeOrAnothersCorpse) {
    // A trade: both accepted marks go, and both trade windows hear of it.
    cCharacter* partner = nullptr;
    const int32_t partnerSlot = Playing(11, 11, 2, &partner);
    cWorldItem* mine = Inside(user_->serial, 0x1E5E);
    cWorldItem* theirs = Inside(partner->serial, 0x1E5E);
    // The link from one trade container to the other. Taking something out of `mine` has to clear
    // the mark on `theirs` as well.
    mine->SetMoreB(static_cast<uint32_t>(theirs->serial));
    mine->morez = 1;
    theirs->morez = 1;
    cWorldItem* offered = Inside(mine->serial, kShirt);
    ASSERT_TRUE(Refusals(PickUp(slot_, offered)).empty());
    EXPECT_EQ(mine->morez, 0);
    EXPECT_EQ(theirs->morez, 0);
    const auto status = OfId(Sent(partnerSlot), 0x6F);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].U32(4), static_cast<uint32_t>(theirs->serial));
    EXPECT_EQ(status[0].U32(8) | status[0].U32(12), 0u);
    ReleaseHeldItem(slot_);

    // Another's corpse: karma and the criminal mark, unless guild fellows.
    user_->criminalTime = -1;
    cWorldItem* corpse = Ground(10, 11, 0x2006);
    corpse->corpse = 1;
    corpse->type = 1;
    corpse->more2 = 1;
    corpse->SetOwnSerial(partner->serial);
    user_->karma = 100;
    cWorldItem* loot = Inside(corpse->serial, kDagger);
    const auto sent = PickUp(slot_, loot);
    ASSERT_TRUE(Refusals(sent).empty());
    EXPECT_EQ(user_->karma, 95);
    EXPECT_NE(user_->criminalTime, -1);
    EXPECT_EQ(SysTexts(sent), (std::vector<std::string>{"You are now a criminal!", "You lost some karma!"}));
    user_->criminalTime = -1;
    ReleaseHeldItem(slot_);

    guildManager = new cGuildStuff();
    guildManager->guilds[4].free = 0;
    user_->guildNumber = 4;
    partner->guildNumber = 4;
    EXPECT_TRUE(SysTexts(PickUp(slot_, loot)).empty());
    delete guildManager;
    guildManager = nullptr;
    EXPECT_EQ(user_->karma, 95);
    EXPECT_EQ(user_->criminalTime, -1);
    ReleaseHeldItem(slot_);
    // Strangers again, so the next pick-up costs karma once more.
    user_->guildNumber = partner->guildNumber = 0;
    // Karma at the least the range holds stays within its bound.
    user_->karma = INT32_MIN;
    ASSERT_TRUE(Refusals(PickUp(slot_, loot)).empty());
    // Taking the usual 5 from INT32_MIN directly would overflow. The result has to land on the
    // lower bound of -10000 instead of wrapping to a large positive karma.
    EXPECT_EQ(user_->karma, -10000);
    user_->criminalTime = -1;
    ReleaseHeldItem(slot_);

    // A corpse is never picked up itself, and gets no refusal packet.
    EXPECT_TRUE(Refusals(PickUp(slot_, corpse)).empty());
    // In the other tests a missing refusal means success, so here only the empty hand shows that
    // the corpse was not taken.
    EXPECT_EQ(HeldItem(slot_), nullptr);
}

TEST_F(PickUpTest, ABankBoxGivesOnlyWhileTheBankerHasOpenedIt) {
    cWorldItem* box = Worn(user_, kBankBox, 29);
    box->type = 1;
    box->morex = 1;
    cWorldItem* gold = Inside(box->serial, kGold);
    const Place before = PlaceOf(gold);
    EXPECT_EQ(Refusals(PickUp(slot_, gold)), std::vector<int>{0});
    EXPECT_EQ(PlaceOf(gold), before);

    NoteBankBoxOpened(slot_, box);
    EXPECT_TRUE(Refusals(PickUp(slot_, gold)).empty());
    EXPECT_EQ(HeldItem(slot_), gold);
    ReleaseHeldItem(slot_);
    EXPECT_EQ(PlaceOf(gold), before);

    user_->SetPosition(29, 10, 0);  // 19 tiles from the banker
    EXPECT_EQ(Refusals(PickUp(slot_, gold)), std::vector<int>{0});
    user_->SetPosition(10, 10, 0);
    // Coming back to (10, 10) is not enough. Being out of range ended the opening, and the box
    // would have to be noted as opened again.
    EXPECT_EQ(Refusals(PickUp(slot_, gold)), std::vector<int>{0}) << "closed once out of range";
}

TEST_F(PickUpTest, AClientWithACloudedMindPicksUpNothing) {
    LSD[static_cast<uint32_t>(slot_)] = 1;
    // Within plain reach, so the flag alone stops the pick-up. The client gets the ordinary
    // refusal besides the text.
    cWorldItem* shirt = Ground(10, 11, kShirt);
    const auto sent = PickUp(slot_, shirt);
    EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"huh huuuuh frazurubluu"});
    EXPECT_EQ(Refusals(sent), std::vector<int>{0});
    EXPECT_EQ(HeldItem(slot_), nullptr);
}

}  // namespace
