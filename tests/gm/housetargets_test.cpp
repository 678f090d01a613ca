// House management and keys finished by target replies, over a small map
// with one house multi: lock-downs and their limits, the register through
// fakes of the house code, transfer, and keys on locks, blanks and signs.
#include <algorithm>

#include "core/accounts.h"
#include "core/globalstate.h"
#include "gm/housetargets.h"
#include "gm/targeting.h"
#include "interact/held_fixture.h"
#include "net/prompts.h"
#include "society/houseentries.h"
#include "society/multis.h"

namespace {

using held::HeldTest;

constexpr uint16_t kFloor = 0x0500;
constexpr uint16_t kHouseMulti = 0x64;
// The graphic is 0x4000 plus the multi number, so 0x4064 stands for multi 0x64. The pieces and the
// house mark are filed under 0x64 while the item is placed as 0x4064; change one and the other has
// to follow.
constexpr uint16_t kHouseId = 0x4064;
constexpr uint16_t kKeyId = 0x100F;
constexpr uint16_t kSignId = 0x0BD2;
constexpr uint16_t kDoorId = 0x0675;

// What the fakes of the house code were asked and answer.
struct HouseFake {
    int32_t addResult = 1;
    bool removeResult = true;
    bool ejectResult = true;
    int32_t calls = 0;
    int32_t lastKind = 0;
    int32_t deedSlot = -1;
    cCoord deedWhere{};
} fake;

// SetUp leaves the entries reset, so a test that wants the fakes calls this itself. The lambdas
// capture nothing and reach `fake` at namespace scope. The first three count into calls; the deed
// one records its arguments instead, so calls says nothing about deeds.
void InstallFakes() {
    houseEntries.addToHouseList = [](cCharacter*, cWorldItem*, int32_t kind) {
        ++fake.calls;
        fake.lastKind = kind;
        return fake.addResult;
    };
    houseEntries.removeFromHouseList = [](cCharacter*, cWorldItem*) {
        ++fake.calls;
        return fake.removeResult;
    };
    houseEntries.ejectFromHouse = [](cWorldItem*, cCharacter*) {
        ++fake.calls;
        return fake.ejectResult;
    };
    houseEntries.useTownhouseDeed = [](int32_t slot, const cCoord& where) {
        fake.deedSlot = slot;
        fake.deedWhere = where;
    };
}

bool passSkill = true;
// Passes for skill 37 with the range 400 to 1000 and nothing else, so a handler that asks for
// another skill or range gets a failure and the key copying test breaks. passSkill = false turns a
// correct request into a failed attempt.
bool StubSkill(cCharacter*, int32_t skill, int16_t low, int16_t high) {
    return skill == 37 && low == 400 && high == 1000 && passSkill;
}

}  // namespace

// A test opens a numbered cursor, answers it with a packet through Run, and compares the texts
// that come back before it looks at the items. What a cursor needs to know beforehand, such as the
// house, the sign or the key value, is put into the slot with SetAddIdSerial ahead of Run.
class HouseTargetTest : public HeldTest {
protected:
    void SetUp() override {
        // The base goes first: the lines below work on user_, multiStore and the map, none of
        // which this fixture creates itself.
        HeldTest::SetUp();
        accountManager = &accounts_;
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallHouseTargets();
        houseEntries.Reset();
        fake = HouseFake{};
        multiStore->multis[kHouseMulti].house = 1;
        snprintf(user_->name, sizeof user_->name, "Owner");
        user_->MarkOnline();
        // The pieces lie at offsets 0 to 4 both ways, so the floor covers tiles 16 to 20 in x and
        // y. Items at 17 or 18 are in the house; those at 22 or 25 are not.
        house_ = Ground(16, 16, kHouseId);
        house_->SetOwnSerial(user_->serial);
        // Small limits let three items show both the last place taken and the first refusal.
        house_->lockDownMax = 2;
        house_->secureMax = 1;
        sign_ = Ground(15, 18, kSignId);
        sign_->type = 203;
        // The sign leads to the house by this serial. The transfer tests hand over the sign and
        // expect the house to change owner.
        sign_->SetMore(static_cast<uint32_t>(house_->serial));
        sign_->SetOwnSerial(user_->serial);
    }
    void TearDown() override {
        // The entries and callbacks are shared by the whole program, and accounts_ dies with the
        // fixture, so the global pointer to it must not outlive this call.
        houseEntries.Reset();
        ResetTargetCallbacks();
        accountManager = nullptr;
        HeldTest::TearDown();
    }
    void ArrangeTiles() override {
        tiles_.SetTile(kFloor, 0, 0, 255, "floor");
        std::vector<cMultiPart> parts;
        for (int16_t x = 0; x < 5; ++x)
            for (int16_t y = 0; y < 5; ++y) parts.push_back({kFloor, x, y, 0, 1});
        multis_.Add(kHouseMulti, parts);
    }

    // The slot answers cursor `number` on the object; the texts it was told.
    std::vector<std::string> Run(int32_t slot, int32_t number, int32_t serial, uint16_t x = 10, uint16_t y = 10) {
        TargetCursor(slot, number, "x");
        // Throws away the packets of opening the cursor, so the texts returned below come from the
        // reply alone.
        Sent(slot);
        Dispatch(slot, Reply(number, serial, x, y));
        return SysTexts(Sent(slot));
    }
    std::vector<std::string> Run(int32_t number, int32_t serial) { return Run(slot_, number, serial); }

    // Builds the 19-byte target reply with its numbers high byte first. Cursor 232 (0xE8) fills
    // bytes 2 to 5 with 00 00 00 E8, and x = 10 fills bytes 11 and 12 with 00 0A. Bytes not
    // written here stay zero.
    static Bytes Reply(int32_t cursor, int32_t serial, uint16_t x, uint16_t y) {
        Bytes b(19, 0);
        b[0] = 0x6C;
        for (int i = 0; i < 4; ++i) b[2 + i] = static_cast<uint8_t>(static_cast<uint32_t>(cursor) >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) b[7 + i] = static_cast<uint8_t>(static_cast<uint32_t>(serial) >> (24 - 8 * i));
        b[11] = static_cast<uint8_t>(x >> 8);
        b[12] = static_cast<uint8_t>(x);
        b[13] = static_cast<uint8_t>(y >> 8);
        b[14] = static_cast<uint8_t>(y);
        return b;
    }

    // An item standing in the house.
    cWorldItem* InHouse(uint16_t id = held::kChest, int x = 17, int y = 17) {
        // The item belongs to the house owner from the start, so a refusal in a test has some
        // other cause than the item's ownership unless the test changes it.
        cWorldItem* item = Ground(x, y, id);
        item->SetOwnSerial(user_->serial);
        return item;
    }
    // Looks at the one bit and ignores the rest of movable, which may hold other values.
    static bool Locked(const cWorldItem* item) { return (item->movable & 0x04) != 0; }

    // Brings in a second player who counts as online and has an account number of their own,
    // starting at 9. The packets of joining are dropped, so a later Sent on the returned slot
    // shows just what the tested reply caused.
    int32_t Other(cCharacter** out, const char* name, int x = 11, int y = 11) {
        const int32_t slot = Playing(x, y, 2, out);
        snprintf((*out)->name, sizeof (*out)->name, "%s", name);
        (*out)->account = nextAccount_++;
        (*out)->MarkOnline();
        Sent(slot);
        return slot;
    }

    using Texts = std::vector<std::string>;
    cAccounts accounts_;
    int32_t nextAccount_ = 9;
    cWorldItem* house_ = nullptr;
    cWorldItem* sign_ = nullptr;
};

// ---- Lock-downs ----

TEST_F(HouseTargetTest, LockDownToTheLimitThenReleaseFreesAPlace) {
    cWorldItem* a = InHouse();
    cWorldItem* b = InHouse(held::kBag);
    cWorldItem* c = InHouse(held::kBag, 18, 18);
    EXPECT_EQ(Run(232, a->serial), Texts{});
    EXPECT_TRUE(Locked(a));
    EXPECT_EQ(a->ownSerial, user_->serial);
    EXPECT_EQ(Run(232, b->serial), Texts{});
    // a and b fill the 2 places, so c is the third and is refused.
    EXPECT_EQ(Run(232, c->serial), Texts{"this house has a 2 lockdown limit."});
    EXPECT_FALSE(Locked(c));
    // Both refusals apply here, as the house is full and the item is locked; the text shows that
    // the item's own state is tested before the limit.
    EXPECT_EQ(Run(232, a->serial), Texts{"That item is already locked down, release it first!"});

    EXPECT_EQ(Run(233, a->serial), Texts{});
    EXPECT_FALSE(Locked(a));
    // The same item that was refused above now takes the place that a gave up.
    EXPECT_EQ(Run(232, c->serial), Texts{});
    EXPECT_TRUE(Locked(c));
}

TEST_F(HouseTargetTest, ASecuredChestCountsTowardTheLockDownLimit) {
    cWorldItem* chest = InHouse();
    chest->type = 1;
    cWorldItem* second = InHouse(held::kChest, 18, 17);
    second->type = 1;
    cWorldItem* bag = InHouse(held::kBag, 18, 18);
    // The bag is refused for what it is, while the secure place is still free, so the limit cannot
    // be the cause.
    EXPECT_EQ(Run(234, bag->serial), Texts{"You can only secure chests!"});
    EXPECT_EQ(Run(234, chest->serial), Texts{});
    EXPECT_TRUE(Locked(chest));
    EXPECT_EQ(chest->secureIt, 1);
    // The secure limit of 1 has its own count but uses the same wording, so the number in the text
    // tells which limit was hit.
    EXPECT_EQ(Run(234, second->serial), Texts{"this house has a 1 lockdown limit."});
    EXPECT_EQ(Run(232, bag->serial), Texts{});
    // The secured chest and the bag make 2, so a third item fails although just one of them came
    // through cursor 232.
    EXPECT_EQ(Run(232, second->serial), Texts{"this house has a 2 lockdown limit."});
}

TEST_F(HouseTargetTest, LockDownRefusesWhatMayNotBeLockedDown) {
    struct Case {
        const char* what;
        uint16_t id;
        int32_t type;
        int x, y;
        bool carried;
        bool anothersHouse;
        const char* text;
    } const cases[] = {
        {"door", kDoorId, 12, 17, 17, false, false, "You cant lockdown doors or signs!"},
        {"locked door", kDoorId, 13, 17, 17, false, false, "You cant lockdown doors or signs!"},
        {"sign", kSignId, 203, 17, 17, false, false, "You cant lockdown doors or signs!"},
        {"anvil", held::kAnvil, 0, 17, 17, false, false, "You cant lockdown anvils!"},
        {"forge", 4017, 0, 17, 17, false, false, "You cant lockdown forges!"},
        {"field", 0x3996, 0, 17, 17, false, false, "you cannot lock this down!"},
        {"outside", held::kBag, 0, 22, 22, false, false, "That item is not in your house!"},
        {"carried", held::kBag, 0, 17, 17, true, false, "That item is not in your house!"},
        {"another's house", held::kBag, 0, 17, 17, false, true, "That item is not in your house!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each row, since a row may take the house away. An owner of -1 means nobody,
        // which is enough to make it not the replier's house.
        house_->SetOwnSerial(c.anothersHouse ? -1 : user_->serial);
        cWorldItem* item = c.carried ? Inside(pack_->serial, c.id) : InHouse(c.id, c.x, c.y);
        // The coordinates lie on the house floor, so a test of position alone would accept the
        // item. The refusal has to come from its being inside a container.
        if (c.carried) item->pos = cCoord(17, 17, 0, 0);  // where it lies in the pack
        item->type = c.type;
        item->SetOwnSerial(user_->serial);
        EXPECT_EQ(Run(232, item->serial), Texts{c.text});
        // As no row locks anything, the limit of 2 is never reached and cannot hide the expected
        // text.
        EXPECT_FALSE(Locked(item));
    }
    EXPECT_EQ(Run(232, 0x40FFFFFF), Texts{"Invalid item!"});
}

TEST_F(HouseTargetTest, ReleaseOnlyOnesOwnItemsInOnesHouse) {
    cWorldItem* mine = InHouse();
    mine->LockDown(user_->serial);
    cWorldItem* theirs = InHouse(held::kBag);
    // The owner 4242 is not the replier's serial, so the item fails on ownership although it
    // stands in the replier's own house.
    theirs->LockDown(4242);
    EXPECT_EQ(Run(233, theirs->serial), Texts{"This is not your item!"});
    EXPECT_TRUE(Locked(theirs));
    cWorldItem* door = InHouse(kDoorId);
    door->type = 12;
    EXPECT_EQ(Run(233, door->serial), Texts{"You cant release doors or signs!"});
    // The item is still the replier's but the house is not, so owning the item is not enough to
    // release it. Once the house is given back, the same request succeeds.
    house_->SetOwnSerial(-1);
    EXPECT_EQ(Run(233, mine->serial), Texts{"That item is not in your house!"});
    EXPECT_TRUE(Locked(mine));
    house_->SetOwnSerial(user_->serial);
    EXPECT_EQ(Run(233, mine->serial), Texts{});
    EXPECT_FALSE(Locked(mine));
}

// ---- The register ----

TEST_F(HouseTargetTest, BanAndFriendAnswerEachRegisterResult) {
    InstallFakes();
    cCharacter* guest = nullptr;
    Other(&guest, "Guest");
    struct Case {
        int32_t number;
        int32_t result;
        Texts texts;
    } const cases[] = {
        {229, 1, {"Guest has been banned from this house.", "Player ejected."}},
        {229, 2, {"That player is already on a house register."}},
        {229, 3, {"That player is not on the property."}},
        {229, 0, {"That player is not on the property."}},
        {230, 1, {"Guest has been made a friend of the house."}},
        {230, 2, {"That player is already on a house register."}},  // a banned one befriended
        {230, 3, {"That player is not on the property."}},
        {230, 0, {"That player is not on the property."}},
    };
    for (const Case& c : cases) {
        // Packs both numbers into one trace value: cursor 229 with result 2 shows as 2292.
        SCOPED_TRACE(c.number * 10 + c.result);
        fake.addResult = c.result;
        SetAddIdSerial(slot_, house_->serial);
        EXPECT_EQ(Run(c.number, guest->serial), c.texts);
        // A ban is registered as kind 2 and a friend as kind 1; mixing them up would leave the
        // texts right and the register wrong.
        EXPECT_EQ(fake.lastKind, c.number == 229 ? 2 : 1);
    }
    // The rows above have counted calls. From zero, the check at the end proves that naming
    // oneself is turned away before the register is asked.
    fake.calls = 0;
    SetAddIdSerial(slot_, house_->serial);
    EXPECT_EQ(Run(229, user_->serial), Texts{});
    SetAddIdSerial(slot_, house_->serial);
    EXPECT_EQ(Run(230, user_->serial), Texts{"You cant do that!"});
    EXPECT_EQ(fake.calls, 0);
}

TEST_F(HouseTargetTest, EjectAndUnlist) {
    InstallFakes();
    cCharacter* guest = nullptr;
    Other(&guest, "Guest");
    SetAddIdSerial(slot_, house_->serial);
    EXPECT_EQ(Run(228, user_->serial), Texts{"Do you really want to do that?!"});
    EXPECT_EQ(Run(228, guest->serial), Texts{"Player ejected."});
    fake.ejectResult = false;
    EXPECT_EQ(Run(228, guest->serial), Texts{"That is not inside the house."});
    // removeResult is still true here; the failed ejection before it has no bearing on the
    // registry.
    EXPECT_EQ(Run(231, guest->serial), Texts{"Guest has been removed from the house registry."});
    fake.removeResult = false;
    EXPECT_EQ(Run(231, guest->serial), Texts{"That player is not on the house registry."});
}

TEST_F(HouseTargetTest, ARepliersWhoNoLongerOwnsTheHouseChangesNothing) {
    InstallFakes();
    cCharacter* guest = nullptr;
    Other(&guest, "Guest");
    // The replier still holds the cursor but has lost the house meanwhile. Ownership therefore has
    // to be tested when the reply comes, not just when the cursor was opened.
    house_->SetOwnSerial(guest->serial);
    sign_->SetOwnSerial(guest->serial);
    for (int32_t number : {228, 229, 230, 231}) {
        SCOPED_TRACE(number);
        SetAddIdSerial(slot_, house_->serial);
        EXPECT_EQ(Run(number, guest->serial), Texts{});
    }
    EXPECT_EQ(fake.calls, 0);
    cCharacter* third = nullptr;
    Other(&third, "Third");
    // Cursor 227 gets the sign, while 228 to 231 got the house itself.
    SetAddIdSerial(slot_, sign_->serial);
    EXPECT_EQ(Run(227, third->serial), Texts{});
    EXPECT_EQ(house_->ownSerial, guest->serial);
}

// ---- Transfer ----

TEST_F(HouseTargetTest, TransferRemakesKeysReownsLockedItemsAndTellsEveryone) {
    cCharacter* heir = nullptr;
    const int32_t heirSlot = Other(&heir, "Heir");
    // The heir needs a pack before the transfer, because the new key is looked for there.
    PackOf(heir);
    cCharacter* onlooker = nullptr;
    const int32_t onlookerSlot = Other(&onlooker, "Onlooker", 12, 12);
    cWorldItem* oldKey = Inside(pack_->serial, kKeyId);
    oldKey->type = 7;
    // The old key carries the house's serial, which is what ties it to this house and marks it for
    // removal.
    oldKey->SetMore(static_cast<uint32_t>(house_->serial));
    cWorldItem* locked = InHouse();
    locked->type = 1;
    // Not locked down itself: it changes hands because the chest around it does.
    cWorldItem* inside = Inside(locked->serial, held::kBag);
    locked->LockDown(user_->serial);
    cWorldItem* loose = InHouse(held::kBag);
    cWorldItem* outside = Ground(25, 25, held::kBag);
    // Locked down by the same owner but off the floor, so it must keep its owner; the loose bag
    // tests the opposite case, inside but not locked.
    outside->LockDown(user_->serial);

    SetAddIdSerial(slot_, sign_->serial);
    EXPECT_EQ(Run(227, heir->serial), Texts{"You have transferred your house to Heir."});
    EXPECT_EQ(SysTexts(Sent(heirSlot)), Texts{"Owner has transferred the house to you."});
    EXPECT_EQ(SysTexts(Sent(onlookerSlot)), Texts{"Owner has transferred a house to Heir."});
    EXPECT_EQ(house_->ownSerial, heir->serial);
    EXPECT_EQ(sign_->ownSerial, heir->serial);
    EXPECT_TRUE(oldKey->deleted != 0 || FindItemBySerial(oldKey->serial) == nullptr);
    EXPECT_EQ(heir->GetBackpack()->CountItems(kKeyId, -1, 7), 1);
    EXPECT_EQ(locked->ownSerial, heir->serial);
    EXPECT_EQ(inside->ownSerial, heir->serial);
    EXPECT_EQ(loose->ownSerial, user_->serial) << "not locked down";
    EXPECT_EQ(outside->ownSerial, user_->serial) << "outside the house";
}

TEST_F(HouseTargetTest, TransferToOneselfOrToAnOfflinePlayerDoesNothing) {
    SetAddIdSerial(slot_, sign_->serial);
    EXPECT_EQ(Run(227, user_->serial), Texts{"you already own this house!"});
    cCharacter* away = NewChar(11, 11);
    // Has an account like any player but was never marked online, and that is the one thing that
    // stops the transfer.
    away->account = 9;
    SetAddIdSerial(slot_, sign_->serial);
    EXPECT_EQ(Run(227, away->serial), Texts{});
    EXPECT_EQ(house_->ownSerial, user_->serial);
}

TEST_F(HouseTargetTest, TownhouseDeedWaitsForTheHouseCodeAndTheShipKeyTogglesItsPlank) {
    // No deed entry is installed at this point, so the reply must end without calling it and
    // without a text.
    EXPECT_EQ(Run(78, 0), Texts{}) << "no townhouse deed was used";
    cWorldItem* plank = Ground(11, 10, 0x3EB1);
    plank->type = 117;
    plank->type2 = 3;
    plank->SetMore(77);
    // The key value equals the plank's more, 77, so the plank answers to this key.
    SetAddIdSerial(slot_, 77);
    EXPECT_EQ(Run(11, plank->serial), Texts{});
    EXPECT_EQ(plank->GetId(), 0x3ED5) << "opened";
    SetAddIdSerial(slot_, 77);
    Run(11, plank->serial);
    EXPECT_EQ(plank->GetId(), 0x3EB1) << "closed again";

    InstallFakes();
    // The reply packet has no plane in it, so plane 1 in the recorded place can come only from the
    // character.
    user_->pos.plane = 1;
    Run(78, 0);
    EXPECT_EQ(fake.deedSlot, slot_);
    EXPECT_EQ(fake.deedWhere, cCoord(10, 10, 0, 1)) << "the replier's plane";
    user_->pos.plane = 0;
}

// ---- Keys ----

class KeyTargetTest : public HouseTargetTest {
protected:
    void SetUp() override {
        HouseTargetTest::SetUp();
        worldHooks.checkSkill = StubSkill;
        // The flag is at namespace scope, so a test that left it false would otherwise spoil the
        // next one.
        passSkill = true;
    }
    std::vector<std::string> Use(int32_t keyValue, const cWorldItem* target) {
        SetAddIdSerial(slot_, keyValue);
        return Run(11, target->serial);
    }
    // The default lock value is the 0x1234 that most tests use as their key. The type makes it a
    // container or, with a new graphic, a door.
    cWorldItem* Chest(int x, int y, int32_t type, uint32_t lock = 0x1234) {
        cWorldItem* chest = Ground(x, y, held::kChest);
        chest->type = type;
        chest->SetMore(lock);
        return chest;
    }
};

TEST_F(KeyTargetTest, BlankKeysAreCopiedOrDestroyed) {
    cWorldItem* blank = Inside(pack_->serial, kKeyId);
    blank->type = 7;
    // A more of 0 is what makes the key blank; copying writes the key's value into it.
    EXPECT_EQ(Use(0x1234, blank), Texts{"You copy the key."});
    EXPECT_EQ(blank->GetMore(), 0x1234u);

    cWorldItem* second = Inside(pack_->serial, kKeyId);
    second->type = 7;
    passSkill = false;
    EXPECT_EQ(Use(0x1234, second), Texts{"You fail and destroy the key blank."});
    EXPECT_EQ(FindItemBySerial(second->serial), nullptr);

    cWorldItem* third = Inside(pack_->serial, kKeyId);
    third->type = 7;
    // With no skill check to ask, the attempt must stop before it spends the blank, unlike the
    // failure above, which destroys it.
    worldHooks.checkSkill = nullptr;
    EXPECT_EQ(Use(0x1234, third), Texts{"That is not available yet."});
    EXPECT_NE(FindItemBySerial(third->serial), nullptr);
    EXPECT_EQ(third->GetMore(), 0u);
}

TEST_F(KeyTargetTest, ABlankInAnothersPackIsLeftAlone) {
    cCharacter* other = nullptr;
    Other(&other, "Other");
    cWorldItem* theirPack = PackOf(other);
    cWorldItem* blank = Inside(theirPack->serial, kKeyId);
    blank->type = 7;
    // A failed attempt would destroy the blank and a good one would write its more. That it
    // survives with 0 shows no attempt was made.
    passSkill = false;
    EXPECT_EQ(Use(0x1234, blank), Texts{});
    EXPECT_NE(FindItemBySerial(blank->serial), nullptr);
    EXPECT_EQ(blank->GetMore(), 0u);
}

TEST_F(KeyTargetTest, ContainersLockAndUnlockOnlyInReach) {
    cWorldItem* near = Chest(11, 11, 1);
    EXPECT_EQ(Use(0x1234, near), Texts{"You lock the container."});
    EXPECT_EQ(near->type, 8);
    // Locking also makes the user the owner, and unlocking clears the owner to -1.
    EXPECT_EQ(near->ownSerial, user_->serial);
    EXPECT_EQ(Use(0x1234, near), Texts{"You unlock the container."});
    EXPECT_EQ(near->type, 1);
    EXPECT_EQ(near->ownSerial, -1);

    cWorldItem* far = Chest(10, 15, 1);
    EXPECT_EQ(Use(0x1234, far), Texts{"That is too far away."});
    EXPECT_EQ(far->type, 1);
    // Distance has to bar unlocking as well as locking, so a chest of each state is tried.
    cWorldItem* farLocked = Chest(10, 15, 8);
    EXPECT_EQ(Use(0x1234, farLocked), Texts{"That is too far away."});
    EXPECT_EQ(farLocked->type, 8);

    // Types 63 and 64 are a second unlocked and locked pair; unlocking must lead back to 63, not
    // to the 1 of the first pair.
    cWorldItem* second = Chest(10, 11, 63);
    EXPECT_EQ(Use(0x1234, second), Texts{"You lock the container."});
    EXPECT_EQ(second->type, 64);
    EXPECT_EQ(Use(0x1234, second), Texts{"You unlock the container."});
    EXPECT_EQ(second->type, 63);
}

TEST_F(KeyTargetTest, DoorsWithinTwoTiles) {
    cWorldItem* door = Chest(10, 12, 12);
    door->SetId(kDoorId);
    EXPECT_EQ(Use(0x1234, door), Texts{"You lock the door."});
    EXPECT_EQ(door->type, 13);
    EXPECT_EQ(Use(0x1234, door), Texts{"You unlock the door."});
    EXPECT_EQ(door->type, 12);
    // The reach ends between y 12, which worked above, and y 13.
    cWorldItem* farDoor = Chest(10, 13, 12);
    farDoor->SetId(kDoorId);
    EXPECT_EQ(Use(0x1234, farDoor), Texts{"That is too far away."});
    EXPECT_EQ(farDoor->type, 12);
}

TEST_F(KeyTargetTest, WrongKeysAndTheMasterKey) {
    cWorldItem* chest = Chest(11, 11, 1, 0x5678);
    chest->more1 = 0x00;
    // The two chests differ in the top byte of more. With 0x00 a key that does not match is told
    // there is no lock; with 0x01 it is told that it does not fit. A match wins over this: 0x1234
    // also has a zero top byte and locks elsewhere in these tests.
    cWorldItem* fitted = Chest(11, 11, 1, 0x01005678);
    cWorldItem* otherKey = Inside(pack_->serial, kKeyId);
    otherKey->type = 7;
    otherKey->SetMore(0x5678);
    EXPECT_EQ(Use(0x1234, otherKey), Texts{"That key is not blank!"});
    EXPECT_EQ(Use(0x1234, chest), Texts{"That does not have a lock."});
    EXPECT_EQ(Use(0x1234, fitted), Texts{"The key does not fit into that lock."});
    EXPECT_EQ(fitted->type, 1);
    // 0xFF000000 works on a lock it does not equal. The cast is needed because the key value
    // travels as a signed number.
    EXPECT_EQ(Use(static_cast<int32_t>(0xFF000000u), fitted), Texts{"You lock the container."});
    EXPECT_EQ(fitted->type, 8);
}

TEST_F(KeyTargetTest, KeysAndSignsAskForANewName) {
    cWorldItem* key = Inside(pack_->serial, kKeyId);
    key->type = 7;
    key->SetMore(0x1234);
    EXPECT_EQ(Use(0x1234, key), Texts{"Enter new name for key."});
    EXPECT_EQ(user_->speechPrompt, 6);
    EXPECT_EQ(user_->speechPromptItem, key->serial);

    // Both prompts have number 6, so without clearing it the check after the sign could pass on
    // what the key left behind.
    user_->SetSpeechPrompt(0, nullptr);
    // Replaces the house serial the sign got in SetUp, so that the key matches it.
    sign_->SetMore(0x1234);
    EXPECT_EQ(Use(0x1234, sign_), Texts{"What do you wish the sign to say?"});
    EXPECT_EQ(user_->speechPrompt, 6);
    EXPECT_EQ(user_->speechPromptItem, sign_->serial);
}
