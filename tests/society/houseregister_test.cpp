// A standing house: its register, the owner's spoken commands, ejection,
// the refresh and the decay pass, wiping and demolition.
#include "houses_fixture.h"
#include "server/Timing.h"
#include "support/support.h"

namespace {

using namespace housetest;

// Stands one house at 100, 100 whose parts reach two tiles each way, so its property runs from 98
// to 102 on both axes. The owner, a friend and a stranger all start inside it. The first two have
// a connection whose packets can be read, while the stranger is a bare character. Nobody is on the
// house's register until a test adds them.
class RegisterTest : public HouseFixture {
protected:
    // The base set-up has to run first, because it creates placer_, whose serial makes him the
    // owner here, and loads the multi that the house graphic refers to.
    void SetUp() override {
        HouseFixture::SetUp();
        HouseScript("SECTION HOUSE 1\n{\nID 4064\n}\nEOF\n");
        house_ = Put(100, 100, kHouseId);
        snprintf(house_->name, sizeof house_->name, "Owner's house");
        house_->SetOwnSerial(placer_->serial);
        house_->morex = 10;
        friendSlot_ = Playing(101, 101, 2, &friend_);
        // A ban is refused to anyone sharing the owner's account, so the friend and the stranger
        // get account numbers of their own.
        friend_->account = 7;
        snprintf(friend_->name, sizeof friend_->name, "Pal");
        stranger_ = NewChar(99, 99);
        stranger_->account = 8;
    }
    // Collects the cursor numbers of the target packets waiting for a slot. Sent empties the
    // queue, so each call reports just what was sent since the last one and drops the other
    // packets with it.
    std::vector<uint32_t> Cursors(int32_t slot) {
        std::vector<uint32_t> out;
        for (const auto& p : OfId(Sent(slot), 0x6C)) out.push_back(p.U32(2));
        return out;
    }
    cWorldItem* house_ = nullptr;
    int32_t friendSlot_ = -1;
    cCharacter* friend_ = nullptr;
    cCharacter* stranger_ = nullptr;
};

// AddToHouseList answers 1 for a new entry, 2 when the character already has one in this house, 3
// when he is off the property and 0 when there is no house. The entry is an invisible item that is
// tied to the house through morey.
TEST_F(RegisterTest, FriendsAndBans) {
    EXPECT_EQ(AddToHouseList(friend_, house_, kHouseFriend), 1);
    EXPECT_EQ(GetHouseListKind(house_, friend_->serial), kHouseFriend);
    const cWorldItem* entry = FindHouseListEntry(house_, friend_->serial);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "friend of house");
    EXPECT_EQ(entry->visible, 0);
    EXPECT_EQ(entry->morey, house_->serial);
    EXPECT_EQ(AddToHouseList(friend_, house_, kHouseBanned), 2) << "one entry per house";
    EXPECT_EQ(AddToHouseList(stranger_, house_, kHouseBanned), 1);
    EXPECT_EQ(GetHouseListKind(house_, stranger_->serial), kHouseBanned);

    // Ten tiles from the centre is far beyond the reach of two, so this gives 3. The next
    // character shares the centre's x and y and fails on the plane alone.
    cCharacter* outside = NewChar(110, 110);
    outside->account = 9;
    EXPECT_EQ(AddToHouseList(outside, house_, kHouseFriend), 3);
    cCharacter* upstairs = NewChar(100, 100, 1);
    upstairs->account = 9;
    EXPECT_EQ(AddToHouseList(upstairs, house_, kHouseFriend), 3) << "another plane is off the property";
    EXPECT_EQ(AddToHouseList(friend_, nullptr, kHouseFriend), 0);

    EXPECT_TRUE(RemoveFromHouseList(friend_, house_));
    EXPECT_EQ(GetHouseListKind(house_, friend_->serial), 0);
    EXPECT_FALSE(RemoveFromHouseList(friend_, house_));
}

// Three grounds for refusing a ban, each answered with 0: being the owner, sharing his account, or
// holding the privilege bit 0x01. The refusal belongs to the ban and not to the character, since
// the same alt can still become a friend.
TEST_F(RegisterTest, NobodyBansTheOwnersSide) {
    EXPECT_EQ(AddToHouseList(placer_, house_, kHouseBanned), 0);
    cCharacter* alt = NewChar(100, 101);
    alt->account = placer_->account;
    EXPECT_EQ(AddToHouseList(alt, house_, kHouseBanned), 0) << "a character of the owner's account";
    cCharacter* gm = NewChar(100, 101);
    gm->account = 12;
    gm->priv = 0x01;
    EXPECT_EQ(AddToHouseList(gm, house_, kHouseBanned), 0);
    EXPECT_EQ(AddToHouseList(alt, house_, kHouseFriend), 1) << "friends he may be";
}

TEST_F(RegisterTest, SpokenCommands) {
    AddToHouseList(friend_, house_, kHouseFriend);
    placer_->MoveTo(100, 100, 0, false);
    // Both queues are emptied so that packets from the set-up and the move are not mistaken for
    // answers to speech.
    Sent(slot_);
    Sent(friendSlot_);

    HouseSpeech(friendSlot_, "I BAN THEE");
    EXPECT_TRUE(Cursors(friendSlot_).empty()) << "a friend bans nobody";
    HouseSpeech(slot_, "I BAN THEE");
    EXPECT_EQ(Cursors(slot_), std::vector<uint32_t>{229});
    // A cursor's answer carries a cursor number and a target but no house, so the house's serial
    // is kept with the slot until the answer comes.
    EXPECT_EQ(GetAddIdSerial(slot_), house_->serial);
    HouseSpeech(slot_, "REMOVE THYSELF");
    EXPECT_EQ(Cursors(slot_), std::vector<uint32_t>{228});
    // The lock phrase would give 233 as well if the whole sentence were searched, but only the
    // ban's 229 appears.
    HouseSpeech(slot_, "I BAN THEE AND I WISH TO LOCK THIS DOWN");
    EXPECT_EQ(Cursors(slot_), std::vector<uint32_t>{229}) << "a ban ends the sentence";
    // Secure, lock and release do not end the sentence, so one utterance yields three cursors in
    // this order. A friend may use all three.
    HouseSpeech(friendSlot_, "I WISH TO SECURE THIS, I WISH TO LOCK THIS DOWN, I WISH TO RELEASE THIS");
    EXPECT_EQ(Cursors(friendSlot_), (std::vector<uint32_t>{232, 233, 234}));

    AddToHouseList(stranger_, house_, kHouseBanned);
    const int32_t banned = Playing(100, 101);
    cCharacter* bannedChar = CharOf(banned);
    bannedChar->account = 8;
    AddToHouseList(bannedChar, house_, kHouseBanned);
    Sent(banned);
    HouseSpeech(banned, "I WISH TO LOCK THIS DOWN");
    EXPECT_TRUE(Cursors(banned).empty());
    // A banned character gets no lock cursor, but the phrase for leaving still works for him. He
    // lands on x 100 + 2 = 102 and y 100 + 2 + 1 = 103, one row beyond the property.
    HouseSpeech(banned, "I WISH TO LEAVE THIS BUILDING");
    EXPECT_EQ(bannedChar->pos.x, 102);
    EXPECT_EQ(bannedChar->pos.y, 103) << "just south of the east edge";
}

// Ejection at login depends on the register: the unlisted stranger is moved to y 103, while the
// listed friend keeps his place. InOwnHouse counts friends as well as the owner.
TEST_F(RegisterTest, LoginInsideAForeignHouse) {
    EjectFromForeignHouse(stranger_);
    EXPECT_EQ(stranger_->pos.y, 103);
    AddToHouseList(friend_, house_, kHouseFriend);
    EjectFromForeignHouse(friend_);
    EXPECT_EQ(friend_->pos.y, 101) << "friends stay";
    EXPECT_TRUE(InOwnHouse(friend_));
    EXPECT_TRUE(InOwnHouse(placer_));
    EXPECT_FALSE(InOwnHouse(stranger_));
    EXPECT_FALSE(EjectFromHouse(house_, stranger_)) << "no longer inside";
}

// A refresh always sets the idle time back to 0, but it tells the player only once half the limit
// has passed. With a limit of 100 seconds, 49 stays silent and 50 speaks, in different words for
// owner and friend.
TEST_F(RegisterTest, RefreshTellsFromHalfTheLimit) {
    srvParms.HOUSEDECAY_SECS = 100;
    AddToHouseList(friend_, house_, kHouseFriend);
    struct cCase {
        int32_t idle;
        bool owner;
        const char* told;
    };
    const cCase cases[] = {
        {49, true, nullptr},
        {50, true, "You refreshed the house"},
        {50, false, "You refreshed your friend's house"},
    };
    for (const cCase& c : cases) {
        house_->timeUnused = c.idle;
        const int32_t slot = c.owner ? slot_ : friendSlot_;
        Sent(slot);
        RefreshHouse(slot, c.owner ? placer_ : friend_, house_);
        const auto told = SysTexts(Sent(slot));
        if (c.told == nullptr)
            EXPECT_TRUE(told.empty()) << c.idle;
        else
            EXPECT_EQ(told, std::vector<std::string>{c.told}) << c.idle;
        EXPECT_EQ(house_->timeUnused, 0);
    }
    // The percentage of a large idle time does not wrap.
    srvParms.HOUSEDECAY_SECS = 604800;
    // 43000000 * 100 is 4300000000, just over the 32-bit range of 4294967296. Wrapped, it would
    // leave 5032704, which is 8 percent of 604800, and the message would be missing.
    house_->timeUnused = 43000000;
    RefreshHouse(slot_, placer_, house_);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"You refreshed the house"});
    // With a limit of 0 there is no percentage to divide out, so the refresh says nothing.
    srvParms.HOUSEDECAY_SECS = 0;
    house_->timeUnused = 5;
    RefreshHouse(slot_, placer_, house_);
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
}

// Each pass judges the idle time stored by the pass before and then stores the new one. A house
// therefore falls one pass after its time has run over, and only when it is above the limit, not
// equal to it.
TEST_F(RegisterTest, DecayWipesOnlyPastTheLimit) {
    ScopedClock clock(1000000);
    srvParms.HOUSEDECAY_SECS = 100;
    // Refreshing after the clock is fixed makes the idle time count from 1000000. Slot -1 stands
    // for no connection.
    RefreshHouse(-1, placer_, house_);
    // 100999 milliseconds round down to 100 seconds.
    clock.Advance(100999);
    EXPECT_EQ(CheckHouseDecay(), 0);
    EXPECT_EQ(house_->timeUnused, 100) << "whole seconds only";
    EXPECT_EQ(CheckHouseDecay(), 0) << "at the limit it survives";
    clock.Advance(1000);
    // This pass still judges the stored 100 and then stores 101, so the wipe comes with the next
    // one.
    EXPECT_EQ(CheckHouseDecay(), 0);
    LogCapture log;
    EXPECT_EQ(CheckHouseDecay(), 1);
    EXPECT_TRUE(house_->deleted);
    EXPECT_TRUE(log.Contains('M', "Owner's house decayed! not refreshed for > 100 seconds!"));
}

// A limit of 0 does not switch decay off: 0 is not above 0, but a single idle second is.
TEST_F(RegisterTest, ZeroLimitDecaysEveryIdleHouse) {
    srvParms.HOUSEDECAY_SECS = 0;
    house_->timeUnused = 0;
    EXPECT_EQ(CheckHouseDecay(), 0);
    house_->timeUnused = 1;
    EXPECT_EQ(CheckHouseDecay(), 1);
}

TEST_F(RegisterTest, AWipeTakesOnlyWhatLiesOnTheProperty) {
    AddToHouseList(friend_, house_, kHouseFriend);
    // The entry is looked up before the wipe, since the test needs its pointer afterwards to read
    // the deleted flag.
    const cWorldItem* entry = FindHouseListEntry(house_, friend_->serial);
    cWorldItem* floorItem = Put(101, 99, 0x0EED);
    cWorldItem* stone = Put(99, 101, 0x0EED);
    stone->type = 202;
    cWorldItem* elsewhere = Put(100, 100, 0x0EED, 0, 1);
    cWorldItem* chest = Put(120, 120, 0x0E42);
    chest->type = 1;
    // Positions inside a container are not places in the world. This one matches the house's
    // centre while its chest stands at 120, 120, so a wipe that compared coordinates alone would
    // take it.
    cWorldItem* packed = Inside(chest->serial);
    packed->pos = cCoord(100, 100, 0, 0);  // a spot inside the chest
    // The key lies in a pack and not on the floor, so it is found through the house serial it
    // carries.
    cWorldItem* key = Inside(pack_->serial, 0x100F);
    key->type = kKeyType;
    key->SetMore(static_cast<uint32_t>(house_->serial));
    cCharacter* vendor = NewChar(101, 100);
    vendor->npc = 1;
    vendor->SetNpcAiType(17);
    cCharacter* otherVendor = NewChar(101, 100, 1);
    otherVendor->npc = 1;
    otherVendor->SetNpcAiType(17);

    WipeHouse(house_);
    EXPECT_TRUE(house_->deleted);
    EXPECT_TRUE(floorItem->deleted);
    EXPECT_TRUE(entry->deleted);
    EXPECT_TRUE(key->deleted);
    EXPECT_FALSE(stone->deleted) << "guild stones stay";
    EXPECT_FALSE(elsewhere->deleted);
    EXPECT_FALSE(packed->deleted);
    EXPECT_FALSE(chest->deleted);
    EXPECT_NE(vendor->freeFlag, 0);
    EXPECT_EQ(otherVendor->freeFlag, 0);
}

// Demolition clears the property as a wipe does, but gives the owner a deed for the house and one
// for each vendor. The friend is not on the register here, and his attempt changes nothing.
TEST_F(RegisterTest, DemolitionTurnsTheHouseIntoItsDeed) {
    // Section 10 is written anew with the name the message is to show. Its MOREX 1 matches the
    // number of the house script.
    WriteScript(SLOT_ITEMS, "items.scp", "SECTION ITEM 10\n{\nID 14F0\nNAME a house deed\nMOREX 1\n}\nEOF\n");
    placer_->MoveTo(100, 100, 20, false);  // upstairs
    cWorldItem* floorItem = Put(101, 99, 0x0EED);
    cWorldItem* chest = Put(99, 99, 0x0E42);
    chest->type = 1;
    cWorldItem* inside = Inside(chest->serial);
    cWorldItem* elsewhere = Put(100, 100, 0x0EED, 0, 1);
    cCharacter* vendor = NewChar(101, 100);
    vendor->npc = 1;
    vendor->SetNpcAiType(17);
    snprintf(vendor->name, sizeof vendor->name, "Vic");
    Sent(slot_);

    DemolishHouse(friendSlot_, house_);
    EXPECT_TRUE(SysTexts(Sent(friendSlot_)).empty()) << "a stranger gets no answer";
    EXPECT_FALSE(house_->deleted);

    DemolishHouse(slot_, house_);
    EXPECT_EQ(SysTexts(Sent(slot_)),
              (std::vector<std::string>{"Demolishing House Owner's house", "Converted into a a house deed.",
                                        "Packed up vendor Vic.", "All house items and keys removed."}));
    EXPECT_TRUE(house_->deleted);
    EXPECT_TRUE(floorItem->deleted);
    EXPECT_TRUE(chest->deleted);
    EXPECT_TRUE(inside->deleted) << "with its container";
    EXPECT_FALSE(elsewhere->deleted);
    EXPECT_NE(vendor->freeFlag, 0);
    int deeds = 0;
    bool vendorDeed = false;
    int32_t cursor = 0;
    // NextInside moves the cursor along and returns null at the end. Counting the deeds, rather
    // than stopping at the first, also catches a house deed handed out twice.
    for (cWorldItem* in = pack_->NextInside(cursor); in != nullptr; in = pack_->NextInside(cursor)) {
        if (in->morex == 1 && in->GetId() == 0x14F0) ++deeds;
        if (in->type == 217 && in->value == 2000 && std::string(in->name) == "A vendor deed for Vic") vendorDeed = true;
    }
    EXPECT_EQ(deeds, 1);
    EXPECT_TRUE(vendorDeed);
    EXPECT_EQ(placer_->pos.z, 0) << "down to the ground";
}

// The type alone turns the owner away, before the house is touched. A null house is answered with
// an error in the log.
TEST_F(RegisterTest, TownhousesAreNotRedeeded) {
    house_->type = kTownhouseType;
    DemolishHouse(slot_, house_);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"Sorry, redeeding is not yet implemented!"});
    EXPECT_FALSE(house_->deleted);
    LogCapture log;
    DemolishHouse(slot_, nullptr);
    EXPECT_TRUE(log.Contains('E', "Invalid house to deed"));
}

}  // namespace
