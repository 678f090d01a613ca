// Dropping the item on the cursor: picked up with 0x07 from the player's
// pack, dropped with 0x08, and read back from what the player was sent and
// where the item ended.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "interact/dbl_single_click.h"
#include "interact/dragdrop.h"
#include "interact/interact_fixture.h"
#include "interact/reach.h"
#include "magic/spellmanager_fixture.h"
#include "map/tiledata.h"
#include "support/support.h"

namespace {

using Texts = std::vector<std::string>;

constexpr uint16_t kWallId = 0x0080;  // blocks sight, 20 high in the stub
constexpr uint16_t kBagId = 0x0E76;
constexpr uint16_t kOreId = 0x19B9;
constexpr uint16_t kRuneBookId = 0x22C5;
constexpr uint16_t kKegId = 0x1940;
constexpr uint16_t kPotionId = 0x0F0C;

// Where and on what an item is dropped.
struct Drop {
    // Must be set by the case: the table test asserts it is not null before anything is picked up.
    cWorldItem* item = nullptr;
    // 0xFFFF in both x and y is the packet's way of giving no spot. A container target then picks
    // the place itself.
    uint16_t x = 0xFFFF;
    uint16_t y = 0xFFFF;
    int8_t z = 0;
    // -1 means the ground. It goes out as 0xFFFFFFFF, while 0 is a different request that the 3D
    // client test sends on purpose.
    int32_t target = -1;
};

// DropCase takes a DropTest& in its functions and DropTest's table subclass takes a DropCase, so
// one of the two has to be declared ahead.
class DropTest;
struct DropCase;
void PrintTo(const DropCase& c, std::ostream* os);

// One row of the table. The rows are built before any fixture exists, so world objects cannot be
// stored here. They are made later by the functions, which receive the running fixture.
struct DropCase {
    const char* name;
    // Runs after SetUp and before the pick-up. It arranges the world and returns the drop to send,
    // and the item must still lie where the user can pick it up.
    std::function<Drop(DropTest&)> make;
    DropOutcome outcome;
    // Compared whole and in order, so an empty list states that the drop is silent and one extra
    // message fails the case.
    Texts texts;  // system messages; what NPCs say starts with "npc: "
    // Runs last, after the checks shared by the table. It may be nullptr when those say enough.
    std::function<void(DropTest&, const Drop&)> check;
};

// googletest finds this overload by argument-dependent lookup. Without it a failing case would be
// printed as the raw bytes of the struct instead of its name.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

// Builds the 14-byte drop request: id, serial (4), x (2), y (2), z (1), target (4). Numbers wider
// than a byte go high byte first, so x = 102 becomes 00 66. A negative z wraps to its two's
// complement byte, so -1 becomes FF.
Bytes DropPacket(uint32_t serial, uint16_t x, uint16_t y, int8_t z, uint32_t target) {
    Bytes p = {0x08};
    const Bytes s = Be32(serial);
    p.insert(p.end(), s.begin(), s.end());
    p.push_back(static_cast<uint8_t>(x >> 8));
    p.push_back(static_cast<uint8_t>(x));
    p.push_back(static_cast<uint8_t>(y >> 8));
    p.push_back(static_cast<uint8_t>(y));
    p.push_back(static_cast<uint8_t>(z));
    const Bytes t = Be32(target);
    p.insert(p.end(), t.begin(), t.end());
    return p;
}

// Fixture with one connected user at 100,100 who wears a pack, plus helpers to make items and
// characters, pick up, drop and read the answers. The using lines put inherited helpers in the
// public part, because the lambdas in Cases() are not members and could not reach protected ones.
class DropTest : public InteractTest {
public:
    using GameNetTest::NewChar;
    using InteractTest::Ground;
    using InteractTest::Inside;
    using InteractTest::PackOf;
    using GameNetTest::Playing;
    using GameNetTest::Sent;
    using InteractTest::OfId;

    // The base goes first, since the world must exist before Playing and PackOf add to it. The
    // user is made last, after the tile table and the server limits are in place.
    void SetUp() override {
        InteractTest::SetUp();
        {
            // The braces end the capture's life as soon as the tile table is built.
            ConsoleCapture quiet;
            tileData = new cTileData(dir_);  // no files: every tile starts blank
        }
        // The tile table is blank, so without this the wall would have no height and the two cases
        // behind a wall would have nothing to block their sight.
        tileData->tiles[kWallId].height = 20;
        useEntries.Reset();
        dropEntries.Reset();
        // The copy must be taken before the lines below overwrite the global. It also covers what
        // single tests switch later, such as USESPECIALBANK and AOSMODE.
        saved_ = srvParms;
        // The limits are fixed here because the expected texts quote them: 125 items for bags and
        // bank boxes, 25 for strongboxes.
        srvParms.BANKBOXLIMIT = 125;
        srvParms.STRONGBOXLIMIT = 25;
        srvParms.SECURECONTLIMIT = 125;
        srvParms.CONTAINERLIMIT = 125;
        // In stones, while an item's weight is in hundredths of a stone: the limit of 400 is
        // reached at a total weight of 40000.
        srvParms.CONTAINERWEIGHT = 400;
        // Off for the table as a whole. The two gold bank cases turn it on in their own setup.
        srvParms.USESPECIALBANK = 0;
        // Distances in the cases count from this spot: 102 is still in reach and 104 is too far.
        slot_ = Playing(100, 100, 2, &user_);
        user_->SetBody(0x0190);
        // The beggar and banker replies address the user by this name.
        strcpy(user_->name, "Bob");
        // Carried puts items in here, so it has to be set before a case's make function runs.
        pack_ = PackOf(user_);
    }
    // Undoes SetUp. The globals are put back because later tests in the same process share them,
    // and tileData is set to null after the delete so that no dangling pointer stays behind.
    void TearDown() override {
        srvParms = saved_;
        useEntries.Reset();
        dropEntries.Reset();
        delete tileData;
        tileData = nullptr;
        InteractTest::TearDown();
    }

    // An item in the user's pack, or in any container.
    cWorldItem* Carried(uint16_t id, int32_t type = 0, uint16_t amount = 1) { return In(pack_, id, type, amount); }
    // Overwrites the type and amount that Inside gave the item. It does not make the item
    // pileable, so several of them with one id stay separate items.
    static cWorldItem* In(const cWorldItem* container, uint16_t id, int32_t type = 0, uint16_t amount = 1) {
        cWorldItem* item = Inside(container->serial, id);
        item->type = type;
        item->amount = amount;
        return item;
    }
    // Pileable, so it can merge with another pile of gold: 5 dropped on 10 gives a pile of 15.
    static cWorldItem* Gold(const cWorldItem* container, uint16_t amount) {
        cWorldItem* gold = In(container, kGoldId, 0, amount);
        gold->pileable = 1;
        return gold;
    }
    // A bag on the ground whose type decides how a drop into it is handled: 1 accepts items, 8 is
    // locked and 87 destroys what it is given.
    static cWorldItem* Container(int x, int y, int32_t type = 1) {
        cWorldItem* box = Ground(x, y, kBagId);
        box->type = type;
        return box;
    }
    // Adds n separate items, each of the given weight. The default weight of 0 lets a case reach
    // an item limit without touching the weight limit. Fill(bag, 1, 15000) does the opposite: one
    // item of 150 stones.
    static void Fill(const cWorldItem* container, int32_t n, int32_t hundredths = 0) {
        for (int32_t i = 0; i < n; ++i) In(container, 0x0F0E)->weight = hundredths;
    }
    // The AI type selects how the character answers a gift. The cases use 4 for a guard, 5 for a
    // beggar, 8 for a banker, 17 for a vendor and 0 for trainers, pets and plain people.
    static cCharacter* Npc(int x, int y, uint16_t body, int32_t ai, const char* name) {
        cCharacter* npc = NewChar(x, y);
        npc->npc = 1;
        npc->account = -1;
        npc->SetBody(body);
        npc->npcAiType = ai;
        strcpy(npc->name, name);
        return npc;
    }
    // Stands one tile from the user and belongs to him through ownSerial. The packhorse cases pass
    // another body, 0x0123.
    cCharacter* Pet(uint16_t body = 0x00CC) {
        cCharacter* pet = Npc(101, 100, body, 0, "Brownie");
        pet->ownSerial = user_->serial;
        return pet;
    }

    // The user's bank box, as a banker opens it on this connection.
    cWorldItem* OpenBank() {
        cWorldItem* bank = user_->GetBankBox(1);
        // The bank box counts as within reach only once it is noted as open on this connection.
        // Without this call the drop is refused as too far away, which is what BankBoxNotOpenHere
        // expects.
        NoteBankBoxOpened(slot_, bank);
        return bank;
    }

    // The item onto this connection's cursor.
    void Hold(int32_t slot, cWorldItem* item) {
        // Asks for the whole stack by sending the item's own amount, high byte first: 300 goes out
        // as 01 2C.
        Bytes p = {0x07};
        const Bytes serial = Be32(static_cast<uint32_t>(item->serial));
        p.insert(p.end(), serial.begin(), serial.end());
        p.push_back(static_cast<uint8_t>(item->amount >> 8));
        p.push_back(static_cast<uint8_t>(item->amount));
        Dispatch(slot, p);
        // A failed ASSERT leaves this helper but not the test that called it. The test runs on and
        // may report further failures that follow from this one.
        ASSERT_EQ(HeldItem(slot), item) << "the pick-up must succeed";
        // Reads off the answers to the pick-up and drops them, so that what DropIt returns comes
        // from the drop alone.
        Sent(slot);
    }
    // Sends the drop and returns what this connection got in answer. Packets to other connections
    // have to be read with their own slot.
    std::vector<SentPacket> DropIt(int32_t slot, const Drop& d) {
        Dispatch(slot, DropPacket(static_cast<uint32_t>(d.item->serial), d.x, d.y, d.z, static_cast<uint32_t>(d.target)));
        return Sent(slot);
    }
    // Collects the speech packets in the order sent. The speaker's serial sits at offset 3, after
    // the id and the two-byte length, and the text at 44: 3 bytes of header, 4 serial, 2 body, 1
    // type, 2 colour, 2 font and 30 name. The prefix keeps a line spoken by a character from
    // passing for a system message.
    static Texts Said(const std::vector<SentPacket>& sent) {
        Texts out;
        for (const auto& p : OfId(sent, 0x1C))
            out.push_back(p.U32(3) == kSystemSpeakerSerial ? p.Text(44) : "npc: " + p.Text(44));
        return out;
    }
    // True if the client was told to put the item back, a 0x27 with reason 5. A 0x27 with another
    // reason does not count, so a drop turned down for a different reason code would fail the
    // cases marked Refused.
    static bool Refusal(const std::vector<SentPacket>& sent) {
        for (const auto& p : OfId(sent, 0x27))
            if (p.U8(1) == 5) return true;
        return false;
    }
    // For a drop on the map: target stays -1 and the coordinates are world tiles, not places
    // inside a container.
    static Drop OnGround(cWorldItem* item, int x, int y, int8_t z = 0) {
        return {item, static_cast<uint16_t>(x), static_cast<uint16_t>(y), z, -1};
    }
    // A drop on a character names no spot; where the item ends is up to the receiver.
    static Drop OnChar(cWorldItem* item, const cCharacter* ch) { return {item, 0xFFFF, 0xFFFF, 0, ch->serial}; }
    // The target need not be a container: cases also aim at piles, a cup, a keg and a worn shirt.
    // Here x and y are a spot inside the target, and 0xFFFF for both leaves the spot open.
    static Drop Into(cWorldItem* item, const cWorldItem* target, uint16_t x = 60, uint16_t y = 70) {
        return {item, x, y, 0, target->serial};
    }
    // The global settings as they were before SetUp, for TearDown to put back.
    cSrvParms saved_{};
    int32_t slot_ = -1;
    cCharacter* user_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

// Kept apart from DropTest so that the TEST_F scenarios below can use the same fixture without
// needing a table parameter.
class DropTable : public DropTest, public ::testing::WithParamInterface<DropCase> {};

// Runs one row: build the world, note where the item lies, pick it up, drop it, then check
// messages, refusal, cursor and resting place. The row's own check comes last and can rely on
// these steps being done.
TEST_P(DropTable, OutcomeTextAndPlace) {
    const DropCase& c = GetParam();
    Drop d = c.make(*this);
    ASSERT_NE(d.item, nullptr);
    // Place and container must be noted before Hold, because picking the item up takes it out of
    // its container and sets contSerial to -1.
    const int32_t fromCont = d.item->contSerial;
    const cCoord fromPos = d.item->pos;
    Hold(slot_, d.item);
    const auto sent = DropIt(slot_, d);
    EXPECT_EQ(Said(sent), c.texts);
    // Checked both ways: a refused drop must send the refusal, and a placed or consumed one must
    // not, or the client would put back an item the server has moved or removed.
    EXPECT_EQ(Refusal(sent), c.outcome == DropOutcome::Refused);
    EXPECT_EQ(HeldItem(slot_), nullptr) << "nothing stays on the cursor";
    switch (c.outcome) {
    case DropOutcome::Refused:
        EXPECT_EQ(d.item->deleted, 0);
        // Bit 0 of state must be clear for an item that is off the cursor, whether it went back or
        // was placed.
        EXPECT_EQ(d.item->state & 1, 0);
        // The amount is left out on purpose of these checks: a trainer who is overpaid refuses the
        // drop and returns a smaller pile to the same place.
        EXPECT_EQ(d.item->contSerial, fromCont) << "back where it came from";
        EXPECT_EQ(d.item->pos.x, fromPos.x);
        EXPECT_EQ(d.item->pos.y, fromPos.y);
        break;
    // Nothing is said here about deleted, because a pile that merges into another also counts as
    // Placed although the dropped item is gone. Where it ended is for the row's check.
    case DropOutcome::Placed: EXPECT_EQ(d.item->state & 1, 0); break;
    // The item is read after its removal, so this relies on a consumed item being marked as
    // deleted while its memory stays valid until the test ends.
    case DropOutcome::Consumed: EXPECT_NE(d.item->deleted, 0) << "used up, so gone"; break;
    }
    // Whatever the outcome, the weight taken on by the pick-up must be given back. A remainder
    // would add up from drop to drop.
    EXPECT_EQ(user_->draggedWeight, 0);
    // An empty std::function throws when called, so rows that pass nullptr have to be skipped
    // here.
    if (c.check) c.check(*this, d);
}

// What the cases hand to the entries of later work.
struct Later {
    // These carry a value from a row's make to its check, as the two lambdas share no captures.
    // They outlive the test that set them, so a row may read one only if its own make has set it.
    // This one is the trade partner's connection.
    static inline int32_t partnerSlot = -1;
    // Also read by the findMultiAt hook, which therefore needs no capture.
    static inline cWorldItem* house = nullptr;
    static inline cWorldItem* pile = nullptr;
};

// A drop into a container at -1, -1 (no spot given) lands on a free spot
// inside it, never at 65535, 65535.
void ExpectSpotInside(const Drop& d) {
    // The item must still exist as itself, which rules out a merge. This helper therefore does not
    // suit a drop that joins a pile.
    EXPECT_EQ(d.item->deleted, 0);
    EXPECT_EQ(d.item->contSerial, d.target);
    // x is held to 18 through 160 while y is checked from above only. A spot of 65535 copied
    // straight from the packet would be out of range.
    EXPECT_GE(d.item->pos.x, 18);
    EXPECT_LE(d.item->pos.x, 160);
    EXPECT_LE(d.item->pos.y, 160);
}

// Builds the table. A make function may change anything in the fixture or the settings, since each
// row runs with a SetUp and TearDown of its own. Neighbouring rows often differ in one value to
// pin the limit between them.
std::vector<DropCase> Cases() {
    using T = DropTest;
    return {
        // ---- The ground ----
        {"GroundNear", [](T& t) { return T::OnGround(t.Carried(0x0F0E), 102, 101, 0); }, DropOutcome::Placed, {},
         [](T&, const Drop& d) {
             // -1 is the container of an item lying on the ground.
             EXPECT_EQ(d.item->contSerial, -1);
             EXPECT_EQ(d.item->pos.x, 102);
             EXPECT_EQ(d.item->pos.y, 101);
         }},
        {"GroundFar", [](T& t) { return T::OnGround(t.Carried(0x0F0E), 104, 100); }, DropOutcome::Refused,
         {"That is too far away."}, nullptr},
        {"GroundFarForStaff",
         [](T& t) {
             // Account 0 makes the user staff, who may drop out of reach: the target is 10 tiles
             // away, while 4 tiles are too many in GroundFar.
             t.user_->account = 0;
             return T::OnGround(t.Carried(0x0F0E), 110, 110);
         },
         DropOutcome::Placed, {}, [](T&, const Drop& d) { EXPECT_EQ(d.item->pos.x, 110); }},
        {"GroundInsideTheHouseOfTheUser",
         [](T& t) {
             cWorldItem* house = T::Ground(99, 99, 0x4064);
             Later::house = house;
             // The hook below answers for x = 101 alone, and the user stands at 100, so his being
             // in the house has to be set by hand.
             t.user_->multiSerial = house->serial;
             // Makes the drop tile part of the house. The item must then take over the house's
             // serial, which the row's check compares.
             worldHooks.findMultiAt = [](const cCoord& at) { return at.x == 101 ? Later::house : nullptr; };
             return T::OnGround(t.Carried(0x0F0E), 101, 100);
         },
         DropOutcome::Placed, {}, [](T&, const Drop& d) { EXPECT_EQ(d.item->multiSerial, Later::house->serial); }},
        {"GroundBehindAWall",
         [](T& t) {
             // Stands between the user at 100 and the spot at 102. That spot is close enough in
             // GroundNear, so sight is the one reason left to refuse.
             T::Ground(101, 100, kWallId);
             return T::OnGround(t.Carried(0x0F0E), 102, 100);
         },
         DropOutcome::Refused, {"You can't see that."}, nullptr},
        {"GuildShieldLetGoIsDestroyed", [](T& t) { return T::OnGround(t.Carried(7108), 104, 100); },
         DropOutcome::Consumed, {}, nullptr},

        // ---- Containers and their limits ----
        {"BagOf124TakesOneMore",
         [](T& t) {
             cWorldItem* bag = t.Carried(kBagId, 1);
             // 124 inside plus the dropped one makes 125, exactly the limit, which is still
             // allowed. BagOf125 would reach 126 and is refused.
             T::Fill(bag, 124);
             return T::Into(t.Carried(0x0F0E), bag, 60, 70);
         },
         DropOutcome::Placed, {},
         [](T&, const Drop& d) {
             const cWorldItem* bag = FindItemBySerial(d.target);
             EXPECT_EQ(d.item->contSerial, bag->serial);
             // A spot given in the packet is kept as it is, unlike the drops at 0xFFFF below.
             EXPECT_EQ(d.item->pos.x, 60);
             EXPECT_EQ(d.item->pos.y, 70);
         }},
        {"NoSpotIntoThePack", [](T& t) { return T::Into(t.Carried(0x0F0E), t.pack_, 0xFFFF, 0xFFFF); },
         DropOutcome::Placed, {}, [](T&, const Drop& d) { ExpectSpotInside(d); }},
        {"NoSpotIntoAnEmptyBag",
         [](T& t) { return T::Into(t.Carried(0x0F0E), T::In(t.pack_, kBagId, 1), 0xFFFF, 0xFFFF); },
         DropOutcome::Placed, {}, [](T&, const Drop& d) { ExpectSpotInside(d); }},
        {"NoSpotOntoThePileInside",
         [](T& t) {
             cWorldItem* bag = T::In(t.pack_, kBagId, 1);
             // Kept for the check, because the drop's target is the bag and not the pile. The 5
             // dropped coins must find these 10 by themselves.
             Later::pile = T::Gold(bag, 10);
             return T::Into(T::Gold(t.pack_, 5), bag, 0xFFFF, 0xFFFF);
         },
         DropOutcome::Placed, {},
         [](T&, const Drop& d) {
             EXPECT_EQ(Later::pile->amount, 15) << "the gold joins the pile";
             // The dropped pile is gone after the merge, yet the outcome is Placed and not
             // Consumed.
             EXPECT_NE(d.item->deleted, 0);
         }},
        {"BagOf125",
         [](T& t) {
             cWorldItem* bag = t.Carried(kBagId, 1);
             T::Fill(bag, 125);
             return T::Into(t.Carried(0x0F0E), bag);
         },
         DropOutcome::Refused, {"This container has a limit of 125 items."}, nullptr},
        {"BagOf125ForAGameMaster",
         [](T& t) {
             // This privilege lifts the item limit: the same full bag refuses an ordinary user in
             // the row above.
             t.user_->priv = 0x01;
             cWorldItem* bag = t.Carried(kBagId, 1);
             T::Fill(bag, 125);
             return T::Into(t.Carried(0x0F0E), bag);
         },
         DropOutcome::Placed, {}, nullptr},
        {"StrongboxOf25",
         [](T& t) {
             // The graphic alone marks a strongbox here. Its type is 1 like that of a bag, but the
             // limit is 25 and the refusal has its own text.
             cWorldItem* box = t.Carried(0x0E80, 1);
             T::Fill(box, 25);
             return T::Into(t.Carried(0x0F0E), box);
         },
         DropOutcome::Refused, {"Strongbox`s have a limit of 25 items."}, nullptr},
        {"OreOf300IntoABagOf150",
         [](T& t) {
             cWorldItem* bag = t.Carried(kBagId, 1);
             T::Fill(bag, 1, 15000);
             cWorldItem* ore = t.Carried(kOreId);
             // 300 stones on top of the 150 in the bag make 450, over the limit of 400.
             ore->weight = 30000;
             return T::Into(ore, bag);
         },
         DropOutcome::Refused, {"This container has a weight limit of 400 stones."}, nullptr},
        {"OreOf249IntoABagOf150",
         [](T& t) {
             cWorldItem* bag = t.Carried(kBagId, 1);
             T::Fill(bag, 1, 15000);
             cWorldItem* ore = t.Carried(kOreId);
             // 249 stones plus 150 make 399, just under the limit of 400.
             ore->weight = 24900;
             return T::Into(ore, bag);
         },
         DropOutcome::Placed, {}, nullptr},
        {"BankBoxOf124TakesOneMoreWhateverItsWeight",
         [](T& t) {
             cWorldItem* bank = t.OpenBank();
             // 124 items of 100 stones are 12400 stones, far over the 400 that a bag may hold. The
             // drop still succeeds, so a bank box is limited by count and not by weight.
             T::Fill(bank, 124, 10000);
             return T::Into(t.Carried(0x0F0E), bank);
         },
         DropOutcome::Placed, {}, [](T&, const Drop& d) { EXPECT_EQ(d.item->contSerial, d.target); }},
        {"BankBoxOf125",
         [](T& t) {
             cWorldItem* bank = t.OpenBank();
             T::Fill(bank, 125);
             return T::Into(t.Carried(0x0F0E), bank);
         },
         DropOutcome::Refused, {"Bankbox`s have a limit of 125 items."}, nullptr},
        {"GoldBankTakesOnlyGold",
         [](T& t) {
             srvParms.USESPECIALBANK = 1;
             return T::Into(t.Carried(0x0F0E), t.OpenBank());
         },
         DropOutcome::Placed, {"You can only put golds in this bank box!"},
         [](T& t, const Drop& d) {
             // The wrong item is not sent back to the pack. It lands on the ground where the user
             // stands, which is why the outcome is Placed despite the message.
             EXPECT_EQ(d.item->contSerial, -1) << "at the user's feet";
             EXPECT_EQ(d.item->pos.x, t.user_->pos.x);
             EXPECT_EQ(d.item->pos.y, t.user_->pos.y);
         }},
        {"GoldBankTakesGold",
         [](T& t) {
             srvParms.USESPECIALBANK = 1;
             return T::Into(T::Gold(t.pack_, 40), t.OpenBank());
         },
         DropOutcome::Placed, {}, [](T&, const Drop& d) { EXPECT_EQ(d.item->contSerial, d.target); }},
        {"BankBoxNotOpenHere",
         [](T& t) { return T::Into(t.Carried(0x0F0E), t.user_->GetBankBox(1)); }, DropOutcome::Refused,
         {"That is too far away."}, nullptr},
        {"BagInABankBoxLeftBehind",
         [](T& t) {
             cWorldItem* bag = T::In(t.OpenBank(), kBagId, 1);
             // The box was opened at 100,100 and the user is now 30 tiles off. The opening no
             // longer holds, and that applies to a bag inside the box as well as to the box
             // itself.
             t.user_->MoveTo(130, 100, 0, false);
             return T::Into(t.Carried(0x0F0E), bag);
         },
         DropOutcome::Refused, {"That is too far away."}, nullptr},
        {"LockedChest",
         [](T& t) { return T::Into(t.Carried(0x0F0E), T::Container(101, 100, 8)); }, DropOutcome::Refused,
         {"This item is locked."}, nullptr},
        {"BagInALockedChest",
         [](T& t) {
             // The bag itself is not locked. The lock of the chest around it decides, so the check
             // has to look at the outer containers too.
             cWorldItem* chest = T::Container(101, 100, 8);
             return T::Into(t.Carried(0x0F0E), T::In(chest, kBagId, 1));
         },
         DropOutcome::Refused, {"This item is locked."}, nullptr},
        {"ChestFourTilesAway", [](T& t) { return T::Into(t.Carried(0x0F0E), T::Container(104, 100)); },
         DropOutcome::Refused, {"That is too far away."}, nullptr},
        {"ChestBehindAWall",
         [](T& t) {
             T::Ground(101, 100, kWallId);
             // Two tiles away and so within reach; the wall between is what causes the refusal.
             return T::Into(t.Carried(0x0F0E), T::Container(102, 100));
         },
         DropOutcome::Refused, {"You can't see that."}, nullptr},
        {"AnothersPack",
         [](T& t) {
             // Right beside the user, so the refusal comes from the pack belonging to somebody
             // else and not from distance.
             cCharacter* other = T::NewChar(101, 100);
             return T::Into(t.Carried(0x0F0E), T::PackOf(other));
         },
         DropOutcome::Refused, {"This aint your backpack!"}, nullptr},
        {"AnothersPackFarAway",
         [](T& t) {
             cCharacter* other = T::NewChar(110, 100);
             // Owning the character removes the objection of the row above, which leaves the 10
             // tiles as the reason to refuse.
             other->ownSerial = t.user_->serial;
             other->npc = 1;
             return T::Into(t.Carried(0x0F0E), T::PackOf(other));
         },
         DropOutcome::Refused, {"That is too far away."}, nullptr},
        {"OwnVendorAsksAPrice",
         [](T& t) {
             cCharacter* vendor = T::Npc(101, 100, 0x0190, 17, "Vendor");
             vendor->ownSerial = t.user_->serial;
             return T::Into(t.Carried(0x0F0E), T::PackOf(vendor));
         },
         DropOutcome::Placed, {"Set a price for this item."},
         [](T& t, const Drop& d) {
             // The item is already in the vendor's pack while the price is still open. The prompt
             // and the item's serial tie the user's answer to this item.
             EXPECT_EQ(t.user_->speechPrompt, 1);
             EXPECT_EQ(t.user_->speechPromptItem, d.item->serial);
             EXPECT_EQ(d.item->contSerial, d.target);
         }},
        {"PackhorseOver1600",
         [](T& t) {
             cCharacter* horse = t.Pet(0x0123);
             // 1500 stones in the pack plus 101 of ore make 1601, one over the 1600 a packhorse
             // carries. The ordinary limit of 400 would have been passed long before, so this pack
             // follows a rule of its own.
             T::Fill(T::PackOf(horse), 1, 150000);
             cWorldItem* ore = t.Carried(kOreId);
             ore->weight = 10100;
             return T::Into(ore, horse->GetBackpack());
         },
         DropOutcome::Refused, {"That would be too heavy for your packhorse!"}, nullptr},
        {"WornShirt",
         [](T& t) {
             // Worn things have the character as their container and a layer. Dropping on one is
             // refused without a word, so the 0x27 is all the client gets.
             cWorldItem* shirt = T::Inside(t.user_->serial, 0x1517);
             shirt->layer = 5;
             return T::Into(t.Carried(0x0F0E), shirt);
         },
         DropOutcome::Refused, {}, nullptr},
        {"OntoAPileOnTheGround",
         [](T& t) {
             cWorldItem* pile = T::Ground(101, 100, kGoldId);
             pile->pileable = 1;
             pile->amount = 10;
             return T::Into(T::Gold(t.pack_, 5), pile);
         },
         DropOutcome::Placed, {},
         [](T&, const Drop& d) {
             // 10 on the ground plus the 5 dropped. The pile that lay there survives and the
             // dropped one goes.
             EXPECT_EQ(FindItemBySerial(d.target)->amount, 15);
             EXPECT_NE(d.item->deleted, 0) << "merged into the pile";
         }},
        {"OntoAPlainItemInTheBag",
         [](T& t) {
             cWorldItem* bag = t.Carried(kBagId, 1);
             cWorldItem* cup = T::In(bag, 0x0995);
             // Differs from the 60 that Into sends by default, so the check can tell which of the
             // two spots was used.
             cup->pos.x = 40;
             return T::Into(t.Carried(0x0F0E), cup);
         },
         DropOutcome::Placed, {},
         [](T&, const Drop& d) {
             const cWorldItem* cup = FindItemBySerial(d.target);
             // The cup cannot hold anything, so the item lands beside it: in the cup's container
             // and at the cup's x of 40, with the 60 from the packet ignored.
             EXPECT_EQ(d.item->contSerial, cup->contSerial);
             EXPECT_EQ(d.item->pos.x, 40);
         }},

        // ---- Characters ----
        {"Self", [](T& t) { return T::OnChar(t.Carried(0x0F0E), t.user_); }, DropOutcome::Placed, {},
         [](T& t, const Drop& d) { EXPECT_EQ(d.item->contSerial, t.pack_->serial); }},
        {"PetFood",
         [](T& t) {
             cCharacter* pet = t.Pet();
             pet->hunger = 3;
             // The pet eats what its food bits share with the item's foodKinds. Here both are
             // 0x01, so the ham is accepted and hunger goes from 3 to 4.
             pet->food = 0x01;
             cWorldItem* ham = t.Carried(0x09C9, 14);
             // Set because the message names the food.
             strcpy(ham->name, "a ham");
             ham->foodKinds = 0x01;
             return T::OnChar(ham, pet);
         },
         DropOutcome::Consumed, {"npc: * You see Brownie eating a ham *"},
         [](T&, const Drop& d) { EXPECT_EQ(FindCharBySerial(d.target)->hunger, 4); }},
        {"PoisonedFood",
         [](T& t) {
             cCharacter* pet = t.Pet();
             pet->hunger = 2;
             cWorldItem* ham = t.Carried(0x09C9, 14);
             strcpy(ham->name, "a ham");
             // The food bits of pet and ham are left as created in this row, and the ham is still
             // eaten. The poison level passes to the pet unchanged, and hunger rises from 2 to 3
             // as with good food.
             ham->poisoned = 2;
             return T::OnChar(ham, pet);
         },
         DropOutcome::Consumed, {"npc: * You see Brownie eating a ham *"},
         [](T&, const Drop& d) {
             const cCharacter* pet = FindCharBySerial(d.target);
             EXPECT_EQ(pet->poisoned, 2);
             EXPECT_EQ(pet->hunger, 3);
         }},
        {"PetFull",
         [](T& t) {
             cCharacter* pet = t.Pet();
             // The food matches just as in PetFood, so being full at 6 is what makes the pet
             // refuse.
             pet->hunger = 6;
             pet->food = 0x01;
             cWorldItem* ham = t.Carried(0x09C9, 14);
             ham->foodKinds = 0x01;
             return T::OnChar(ham, pet);
         },
         DropOutcome::Refused, {"It doesn't appear to want the item"}, nullptr},
        {"PetFarAway",
         [](T& t) {
             cCharacter* pet = t.Pet();
             // Pet() puts the animal next to the user, so it has to be moved out of reach
             // afterwards.
             pet->MoveTo(105, 100, 0, false);
             return T::OnChar(t.Carried(0x09C9, 14), pet);
         },
         DropOutcome::Refused, {"That is too far away."}, nullptr},
        {"ShrinkPotion",
         [](T& t) {
             cWorldItem* potion = t.Carried(kPotionId, 19);
             // morey tells potions apart: 12 shrinks a pet, while the keg cases pour kinds 3 and
             // 4.
             potion->morey = 12;
             return T::OnChar(potion, t.Pet());
         },
         DropOutcome::Consumed, {}, [](T&, const Drop& d) { EXPECT_EQ(FindCharBySerial(d.target)->doppelganger, -4); }},
        {"ShrinkSummoned",
         [](T& t) {
             cCharacter* pet = t.Pet();
             // An end of life in the future is what marks the pet as summoned. The potion is the
             // same one that works in the row above.
             pet->lifetime = servertime + 60000;
             cWorldItem* potion = t.Carried(kPotionId, 19);
             potion->morey = 12;
             return T::OnChar(potion, pet);
         },
         DropOutcome::Refused, {"You can't shrink summoned pets!"}, nullptr},
        {"ShrinkLoadedPackhorse",
         [](T& t) {
             cCharacter* horse = t.Pet(0x0123);
             // A single weightless item is enough to block the shrinking: the pack has to be
             // empty, not merely light.
             T::Fill(T::PackOf(horse), 1);
             cWorldItem* potion = t.Carried(kPotionId, 19);
             potion->morey = 12;
             return T::OnChar(potion, horse);
         },
         DropOutcome::Refused, {"You have to empty the pets backpack before you can shrink it!"}, nullptr},
        {"GuardHeadPaysItsBounty",
         [](T& t) {
             // Stands far from the guard on purpose. The bounty is found through the head's
             // ownSerial, not by who is near.
             cCharacter* victim = T::NewChar(150, 150);
             strcpy(victim->name, "Evil");
             victim->questBountyReward = 500;
             cWorldItem* head = t.Carried(0x1DA0);
             strcpy(head->name, "the head of Evil");
             head->ownSerial = victim->serial;
             return T::OnChar(head, T::Npc(101, 100, 0x0190, 4, "Guard"));
         },
         DropOutcome::Consumed,
         {"npc: Excellent work! You have brought us the head of Evil. Here is your reward of 500 gold coins."},
         nullptr},
        {"GuardOwnHead",
         [](T& t) {
             // The user has a bounty of his own, so the refusal to pay comes from the head being
             // his and not from a missing reward. The head is taken all the same and his karma
             // stays at 0.
             t.user_->questBountyReward = 500;
             cWorldItem* head = t.Carried(0x1DA0);
             strcpy(head->name, "the head of Bob");
             head->ownSerial = t.user_->serial;
             return T::OnChar(head, T::Npc(101, 100, 0x0190, 4, "Guard"));
         },
         DropOutcome::Consumed,
         {"npc: You can not claim that prize scoundrel. You are lucky I don't strike you down where you stand!"},
         [](T& t, const Drop&) { EXPECT_EQ(t.user_->karma, 0); }},
        {"GuardSomethingElse",
         [](T& t) { return T::OnChar(t.Carried(0x0F0E), T::Npc(101, 100, 0x0190, 4, "Guard")); },
         DropOutcome::Refused, {"npc: Thank thee kindly, but I have done nothing to warrant a gift."}, nullptr},
        {"Beggar100",
         [](T& t) { return T::OnChar(T::Gold(t.pack_, 100), T::Npc(101, 100, 0x0190, 5, "Beggar")); },
         DropOutcome::Consumed, {"npc: Thank you Bob for the 100 gold!", "You have gained a little karma!"},
         [](T& t, const Drop&) { EXPECT_EQ(t.user_->karma, 10); }},
        {"Beggar101",
         [](T& t) { return T::OnChar(T::Gold(t.pack_, 101), T::Npc(101, 100, 0x0190, 5, "Beggar")); },
         DropOutcome::Consumed, {"npc: Thank you Bob for the 101 gold!", "You have gained some karma!"},
         [](T& t, const Drop&) { EXPECT_EQ(t.user_->karma, 50); }},
        {"BeggarAtTheTopOfTheKarmaRange",
         [](T& t) {
             // A gift of 100 gold is worth 10 karma in Beggar100. Added to the largest int32_t it
             // would overflow, so the expected result is the cap of 10000.
             t.user_->karma = INT32_MAX;
             return T::OnChar(T::Gold(t.pack_, 100), T::Npc(101, 100, 0x0190, 5, "Beggar"));
         },
         DropOutcome::Consumed, {"npc: Thank you Bob for the 100 gold!", "You have gained a little karma!"},
         [](T& t, const Drop&) { EXPECT_EQ(t.user_->karma, 10000); }},
        {"BeggarNoGold",
         [](T& t) { return T::OnChar(t.Carried(0x0F0E), T::Npc(101, 100, 0x0190, 5, "Beggar")); },
         DropOutcome::Refused, {"npc: Sorry Bob i can only use gold"}, nullptr},
        {"Banker",
         [](T& t) { return T::OnChar(T::Gold(t.pack_, 300), T::Npc(101, 100, 0x0190, 8, "Banker")); },
         DropOutcome::Placed, {"npc: Bob you have deposited 300 gold."},
         [](T& t, const Drop&) { EXPECT_EQ(t.user_->CountBankGold(), 300); }},
        {"TrainerOverpaid",
         [](T& t) {
             cCharacter* trainer = T::Npc(101, 100, 0x0190, 0, "Trainer");
             trainer->baseSkill[7] = 800;  // teaches up to 250
             // The offer has two halves: the trainer holds the skill and the user holds the
             // trainer's serial. Both must be set before gold counts as payment.
             trainer->skillTaught = 7;
             t.user_->traineeSerial = trainer->serial;
             return T::OnChar(T::Gold(t.pack_, 500), trainer);
         },
         DropOutcome::Refused,
         {"npc: I thank thee for thy payment. That should give thee a good start on thy way. Farewell!"},
         [](T& t, const Drop& d) {
             // One coin buys one point. From 500 gold 250 are used for the 250 points and 250 come
             // back, which is why a successful lesson ends as Refused.
             EXPECT_EQ(d.item->amount, 250) << "the change comes back";
             EXPECT_EQ(t.user_->baseSkill[7], 250);
             EXPECT_EQ(t.user_->traineeSerial, -1);
             // 0xFF stands for no skill on offer. Together with the trainee serial of -1 it ends
             // the offer, so more gold buys nothing further.
             EXPECT_EQ(FindCharBySerial(d.target)->skillTaught, 0xFF);
         }},
        {"TrainerUnderpaid",
         [](T& t) {
             cCharacter* trainer = T::Npc(101, 100, 0x0190, 0, "Trainer");
             trainer->baseSkill[7] = 800;
             trainer->skillTaught = 7;
             t.user_->traineeSerial = trainer->serial;
             // Less than the full price is accepted in part: 100 gold teaches 100 points, and
             // nothing comes back.
             return T::OnChar(T::Gold(t.pack_, 100), trainer);
         },
         DropOutcome::Consumed,
         {"npc: I thank thee for thy payment. That should give thee a good start on thy way. Farewell!"},
         [](T& t, const Drop&) { EXPECT_EQ(t.user_->baseSkill[7], 100); }},
        {"TrainerNoGold",
         [](T& t) {
             cCharacter* trainer = T::Npc(101, 100, 0x0190, 0, "Trainer");
             trainer->skillTaught = 7;
             t.user_->traineeSerial = trainer->serial;
             return T::OnChar(t.Carried(0x0F0E), trainer);
         },
         DropOutcome::Refused, {"npc: I am sorry, but I can only accept gold."},
         [](T& t, const Drop& d) { EXPECT_EQ(t.user_->traineeSerial, d.target) << "the offer stands"; }},
        {"OtherNpc", [](T& t) { return T::OnChar(t.Carried(0x0F0E), T::Npc(101, 100, 0x0191, 0, "Jane")); },
         DropOutcome::Refused, {"npc: Thank thee kindly, but I have done nothing to warrant a gift."}, nullptr},
        {"AnotherPlayerWithoutBackpack", [](T& t) { return T::OnChar(t.Carried(0x0F0E), T::NewChar(101, 100)); },
         DropOutcome::Refused, {"Mr. noname doesnt have a backpack!"}, nullptr},
        {"AnotherPlayerOpensATrade",
         [](T& t) {
             cCharacter* partner = T::NewChar(101, 100);
             // The pack is what separates this row from the one above, where a player without one
             // refuses the item.
             T::PackOf(partner);
             return T::OnChar(t.Carried(0x0F0E), partner);
         },
         DropOutcome::Placed, {},
         [](T& t, const Drop& d) {
             // The item ends in a trade box and not in the partner's pack. The box is a container
             // worn by the giver.
             const cWorldItem* box = FindItemBySerial(d.item->contSerial);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->GetId(), 0x1E5E);
             EXPECT_EQ(box->contSerial, t.user_->serial);
             // moreB of one box holds the serial of the other, which is how the two halves of a
             // trade find each other.
             const cWorldItem* theirs = FindItemBySerial(static_cast<int32_t>(box->GetMoreB()));
             ASSERT_NE(theirs, nullptr);
             EXPECT_EQ(theirs->contSerial, d.target);
             // A drop on a character sends no spot, so the server places the item at a fixed one
             // inside the box.
             EXPECT_EQ(d.item->pos.x, 30);
             EXPECT_EQ(d.item->pos.y, 30);
             EXPECT_EQ(d.item->pos.z, 9);
         }},
        {"IntoOwnTradeBoxTakesBackBothAccepts",
         [](T& t) {
             cWorldItem* mine = T::Inside(t.user_->serial, 0x1E5E);
             mine->type = 1;
             cCharacter* other = nullptr;
             // The partner needs a live connection here, because the check reads what that client
             // was sent.
             Later::partnerSlot = t.Playing(101, 100, 2, &other);
             cWorldItem* theirs = T::Inside(other->serial, 0x1E5E);
             theirs->type = 1;
             // Joins the two boxes by hand, as opening a trade would. Without the link the drop
             // could not find the partner's box.
             mine->SetMoreB(static_cast<uint32_t>(theirs->serial));
             // The partner has already accepted. Adding an item changes the deal, so this
             // acceptance has to be withdrawn.
             theirs->morez = 1;
             return T::Into(t.Carried(0x0F0E), mine);
         },
         DropOutcome::Placed, {},
         [](T& t, const Drop& d) {
             EXPECT_EQ(d.item->contSerial, d.target);
             // The partner sees both boxes cleared.
             const auto sent = T::OfId(t.Sent(Later::partnerSlot), 0x6F);
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0].U8(3), 2);
             // The fields at 8 and 12 are the two accept marks, after the header, the action byte
             // and one serial. Both must be 0.
             EXPECT_EQ(sent[0].U32(8), 0u);
             EXPECT_EQ(sent[0].U32(12), 0u);
         }},
        {"StaffToAnAbsentPlayer",
         [](T& t) {
             t.user_->account = 0;
             // A character in the world without a connection, far out of reach. Staff can still
             // give to him, and the item goes straight into his pack instead of opening a trade.
             cCharacter* away = T::NewChar(300, 300);
             T::PackOf(away);
             return T::OnChar(t.Carried(0x0F0E), away);
         },
         DropOutcome::Placed, {},
         [](T&, const Drop& d) { EXPECT_EQ(d.item->contSerial, FindCharBySerial(d.target)->GetBackpack()->serial); }},

        // ---- Special items ----
        {"SpellbookUnknownSpell",
         [](T& t) {
             cWorldItem* scroll = t.Carried(0x1F2D, 37);
             // The scroll names spell 5, but no spells are loaded in this table, so the number is
             // unknown. ScrollsIntoSpellbooks loads some first.
             scroll->SetMore(5);
             return T::Into(scroll, t.Carried(0x0EFA, 9));
         },
         DropOutcome::Refused, {"This spell is not implemented, please contact shard admin!"}, nullptr},
        {"SpellbookWrongScroll", [](T& t) { return T::Into(t.Carried(0x0F0E), t.Carried(0x0EFA, 9)); },
         DropOutcome::Refused, {"You can't place this in your spellbook!"}, nullptr},
        {"AnothersSpellbook",
         [](T& t) {
             // The book lies within reach on the ground, not on the user. That alone makes it
             // another's book.
             cWorldItem* book = T::Ground(101, 100, 0x0EFA);
             book->type = 9;
             return T::Into(t.Carried(0x1F2D, 37), book);
         },
         DropOutcome::Refused, {"You cannot place spells in other peoples spellbooks."}, nullptr},
        {"SeventeenthRune",
         [](T& t) {
             cWorldItem* book = t.Carried(kRuneBookId, 70);
             // 16 runes fill the book, so the next one is refused even though it is marked.
             for (int i = 0; i < 16; ++i) T::In(book, 0x1F14, 50);
             cWorldItem* rune = t.Carried(0x1F14, 50);
             // Any marked rune has a place stored in it; left at its default the rune counts as
             // unmarked and is refused for that reason.
             rune->morex = 1000;
             return T::Into(rune, book);
         },
         DropOutcome::Refused, {"Rune Book Full"}, nullptr},
        {"SixteenthRune",
         [](T& t) {
             cWorldItem* book = t.Carried(kRuneBookId, 70);
             // 15 plus the dropped one makes 16, the most a book takes.
             for (int i = 0; i < 15; ++i) T::In(book, 0x1F14, 50);
             cWorldItem* rune = t.Carried(0x1F14, 50);
             rune->morex = 1000;
             return T::Into(rune, book, 33, 44);
         },
         DropOutcome::Placed, {"Dropped rune into runebook"},
         [](T&, const Drop& d) {
             EXPECT_EQ(d.item->contSerial, d.target);
             EXPECT_EQ(d.item->pos.x, 33);
         }},
        {"UnmarkedRune",
         [](T& t) { return T::Into(t.Carried(0x1F14, 50), t.Carried(kRuneBookId, 70)); }, DropOutcome::Refused,
         {"That rune is not marked"}, nullptr},
        {"Charges8Plus2",
         [](T& t) {
             cWorldItem* book = t.Carried(kRuneBookId, 70);
             // morey holds the charges in the book and morez the most it can hold. A stack of 2
             // brings 8 up to exactly 10 and is used up.
             book->morey = 8;
             book->morez = 10;
             return T::Into(t.Carried(0x1F4C, 0, 2), book);
         },
         DropOutcome::Consumed, {}, [](T&, const Drop& d) { EXPECT_EQ(FindItemBySerial(d.target)->morey, 10); }},
        {"Charges8Plus5",
         [](T& t) {
             cWorldItem* book = t.Carried(kRuneBookId, 70);
             book->morey = 8;
             book->morez = 10;
             // 8 plus 5 would be 13, over the 10 allowed. The stack is refused as a whole and not
             // used in part, so the book stays at 8.
             return T::Into(t.Carried(0x1F4C, 0, 5), book);
         },
         DropOutcome::Refused, {"Rune Book already is at max charges"},
         [](T&, const Drop& d) { EXPECT_EQ(FindItemBySerial(d.target)->morey, 8); }},
        {"Trash", [](T& t) { return T::Into(t.Carried(0x0F0E), T::Container(101, 100, 87)); },
         DropOutcome::Consumed, {"As you let go of the item it disappears."}, nullptr},
        {"KegPour",
         [](T& t) {
             cWorldItem* keg = T::Ground(101, 100, kKegId);
             keg->type = 327;
             // Given a start value so that the gain can be checked: two potions take it from 1000
             // to 1160, 80 for each.
             keg->weight = 1000;
             cWorldItem* potions = t.Carried(kPotionId, 19, 2);
             potions->morey = 3;
             potions->morez = 2;
             return T::Into(potions, keg);
         },
         DropOutcome::Consumed, {},
         [](T& t, const Drop& d) {
             const cWorldItem* keg = FindItemBySerial(d.target);
             EXPECT_EQ(keg->GetMore(), 2u);
             EXPECT_EQ(keg->weight, 1160);
             // Pouring into an empty keg fixes its owner and its kind: morex takes the user's
             // serial and morey the potion's kind.
             EXPECT_EQ(keg->morex, t.user_->serial);
             EXPECT_EQ(keg->morey, 3);
             EXPECT_EQ(t.pack_->CountItems(0x0F0E, -1, -1), 1) << "one empty bottle";
         }},
        {"KegOfAnotherKind",
         [](T& t) {
             cWorldItem* keg = T::Ground(101, 100, kKegId);
             keg->type = 327;
             keg->SetMore(5);
             // The keg already holds kind 4, and the potion is kind 3. Kinds do not mix, so the
             // keg must keep its 5 and its kind.
             keg->morey = 4;
             cWorldItem* potion = t.Carried(kPotionId, 19);
             potion->morey = 3;
             return T::Into(potion, keg);
         },
         DropOutcome::Placed, {},
         [](T&, const Drop& d) {
             const cWorldItem* keg = FindItemBySerial(d.target);
             EXPECT_EQ(keg->GetMore(), 5u);
             EXPECT_EQ(d.item->contSerial, -1) << "an ordinary drop onto the keg's spot";
             EXPECT_EQ(d.item->pos.x, 101);
         }},
        {"AnothersPrivateKeg",
         [](T& t) {
             cWorldItem* keg = T::Ground(101, 100, kKegId);
             keg->type = 372;
             // Type 372 reserves the keg for the serial in morex. Adding one gives a serial that
             // is not the user's.
             keg->morex = t.user_->serial + 1;
             cWorldItem* potion = t.Carried(kPotionId, 19);
             potion->morey = 3;
             return T::Into(potion, keg);
         },
         DropOutcome::Placed, {},
         [](T& t, const Drop& d) {
             const cWorldItem* keg = FindItemBySerial(d.target);
             // Nothing was poured in. The outcome is Placed because the drop goes on as an
             // ordinary one instead of being sent back.
             EXPECT_EQ(keg->GetMore(), 0u);
             EXPECT_EQ(keg->morex, t.user_->serial + 1) << "the owner stays";
         }},
        {"OwnPrivateKeg",
         [](T& t) {
             cWorldItem* keg = T::Ground(101, 100, kKegId);
             keg->type = 372;
             // The same keg with the user as its owner, so the potion goes in and the count rises
             // from 0 to 1.
             keg->morex = t.user_->serial;
             cWorldItem* potion = t.Carried(kPotionId, 19);
             potion->morey = 3;
             return T::Into(potion, keg);
         },
         DropOutcome::Consumed, {}, [](T&, const Drop& d) { EXPECT_EQ(FindItemBySerial(d.target)->GetMore(), 1u); }},
    };
}

// The row names become test names, so they must be unique and made of letters, digits or
// underscores; googletest rejects others.
INSTANTIATE_TEST_SUITE_P(Drops, DropTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Held items belong to the connection that picked them up.
TEST_F(DropTest, OnlyTheHolderDrops) {
    cCharacter* other = nullptr;
    const int32_t second = Playing(101, 100, 2, &other);
    PackOf(other);
    cWorldItem* cup = Carried(0x0995);
    Hold(slot_, cup);

    // Another connection's drop of it: refused there, the cup stays held here.
    DRAGGED[static_cast<uint32_t>(second)] = 1;
    // The second client names an item that somebody else holds. The flag set above makes the
    // server speak up; the next test has it at 0 and expects silence.
    auto sent = DropIt(second, OnGround(cup, 101, 101));
    EXPECT_TRUE(Refusal(sent));
    EXPECT_EQ(Said(sent), Texts{"you can't drop things you havn't grabbed"});
    // The flag is cleared by the failed drop, while the first connection keeps its hold on the
    // cup.
    EXPECT_EQ(DRAGGED[static_cast<uint32_t>(second)], 0);
    EXPECT_EQ(HeldItem(slot_), cup);
    // A held item is in no container, so this also shows that the refusal did not put the cup back
    // into the pack.
    EXPECT_EQ(cup->contSerial, -1);

    // A held item is no target: the other's own item goes back.
    cWorldItem* coin = Gold(other->GetBackpack(), 3);
    Hold(second, coin);
    // The cup exists, but it hangs on the other cursor and has no place to drop onto. The coin has
    // to return to its owner's pack.
    sent = DropIt(second, Into(coin, cup));
    EXPECT_TRUE(Refusal(sent));
    EXPECT_EQ(coin->contSerial, other->GetBackpack()->serial);
    EXPECT_EQ(HeldItem(slot_), cup);

    // The holder's own drop works, and the drop ends the binding: once the
    // other holds the cup, the first cannot drop it again.
    EXPECT_FALSE(Refusal(DropIt(slot_, OnGround(cup, 101, 101))));
    EXPECT_EQ(cup->pos.x, 101);
    Hold(second, cup);
    // This fails if the first slot still remembers the cup from before. The user is near enough to
    // both spots, so reach is not what refuses.
    EXPECT_TRUE(Refusal(DropIt(slot_, OnGround(cup, 100, 101))));
    EXPECT_EQ(HeldItem(second), cup);
}

TEST_F(DropTest, ItemsNotHeldAndTheEmptyDropOfA3DClient) {
    // Never picked up, so its serial in a drop request must not move it.
    cWorldItem* lying = Ground(101, 100, 0x0995);
    DRAGGED[static_cast<uint32_t>(slot_)] = 0;
    auto sent = DropIt(slot_, OnGround(lying, 102, 100));
    EXPECT_TRUE(Refusal(sent));
    EXPECT_TRUE(Said(sent).empty()) << "no word while not dragging";
    EXPECT_EQ(lying->pos.x, 101);

    cWorldItem* cup = Carried(0x0995);
    // An unusual x, so that the check at the end shows the cup back at its exact spot and not just
    // in the pack.
    cup->pos.x = 77;
    clietndimension[static_cast<uint32_t>(slot_)] = 3;
    Hold(slot_, cup);
    // The target is 0 and no spot is given, which differs from the ground drop with -1. It has to
    // act as a cancelled drag: the cup goes back and the cursor is empty.
    sent = DropIt(slot_, {cup, 0xFFFF, 0xFFFF, 0, 0});
    EXPECT_TRUE(Refusal(sent));
    EXPECT_EQ(cup->contSerial, pack_->serial);
    EXPECT_EQ(cup->pos.x, 77);
    EXPECT_EQ(HeldItem(slot_), nullptr);
}

// The kind of book the new-style content packet showed, -1 for none.
int32_t ShownKind(const std::vector<SentPacket>& sent) {
    // Takes the first matching packet and ignores later ones. The graphic is at offset 11: id 1,
    // length 2, subcommand 2, a further 2 and serial 4.
    for (const auto& p : sent) {
        // The id is tested first, so the later offsets are not read from packets of other kinds.
        if (p.id != 0xBF || p.U16(3) != 0x1B) continue;
        switch (p.U16(11)) {
        case 0x0EFA: return 0;
        case 0x2253: return 1;
        case 0x2252: return 2;
        // Differs from -1, so an unexpected graphic shows up as a failure of its own and not as no
        // packet at all.
        default: return -3;
        }
    }
    return -1;
}

// Goes through book types, scroll types and spell schools. A scroll is used up when its type fits
// the book, its spell exists, belongs to the book's school and is not yet in the book.
TEST_F(DropTest, ScrollsIntoSpellbooks) {
    // These five are the spells that exist during this test, which is why number 6 in the table is
    // unknown. The object has to live until the loop is done.
    ScopedSpellManager spells(SpellSections({5, 9, 33, 101, 201}));
    srvParms.AOSMODE = 1;
    struct Case {
        const char* what;
        // The spell number is taken from more. When that is 0 the scroll's graphic decides, as for
        // 0x1F35, which stands for spell 9.
        int32_t bookType, scrollType, more;
        uint16_t scrollId;
        // A spell sets one bit, counted from the first of its school. Spell 5 gives 0x10, and
        // spell 9 added to 1 gives 0x101. Spell 33 no longer fits the first 32 bits and sets bit 0
        // of the second value. 101 and 201 are the first of their schools, so 201 turns 2 into 3.
        uint32_t moreBefore, more2Before;  // the book's bits before the drop
        Texts texts;
        bool consumed;
        // What ShownKind should return. Refused scrolls expect -1, since an unchanged book is not
        // shown again.
        int32_t kind;
        uint32_t moreAfter, more2After;
    } cases[] = {
        {"a scroll by its spell number", 9, 37, 5, 0x0F0E, 0, 0, {}, true, 0, 0x10, 0},
        {"a scroll by its graphic", 9, 0, 0, 0x1F35, 1, 0, {}, true, 0, 0x101, 0},
        {"a spell of the second book value", 9, 37, 33, 0x0F0E, 0, 0, {}, true, 0, 0, 1},
        {"a spell already in the book", 9, 37, 5, 0x0F0E, 0x10, 0, {"You already have that spell!"}, false, -1,
         0x10, 0},
        {"a spell that does not exist", 9, 37, 6, 0x0F0E, 0, 0,
         {"This spell is not implemented, please contact shard admin!"}, false, -1, 0, 0},
        {"a necromancy scroll", 35, 38, 101, 0x0F0E, 0, 0, {}, true, 1, 1, 0},
        {"a magery scroll in a necromancy book", 35, 37, 5, 0x0F0E, 0, 0,
         {"You can't place this in your spellbook!"}, false, -1, 0, 0},
        {"a paladin scroll", 36, 39, 201, 0x0F0E, 2, 0, {}, true, 2, 3, 0},
        // The scroll's type fits the book, but its spell is of another school.
        {"a paladin-typed scroll of a magery spell", 36, 39, 5, 0x0F0E, 2, 0,
         {"You can't place this in your spellbook!"}, false, -1, 2, 0},
        {"a necromancy-typed scroll of a paladin spell", 35, 38, 201, 0x0F0E, 0, 0,
         {"You can't place this in your spellbook!"}, false, -1, 0, 0},
        {"a magery-typed scroll of a necromancy spell", 9, 37, 101, 0x0F0E, 0, 0,
         {"You can't place this in your spellbook!"}, false, -1, 0, 0},
    };
    // A new book and scroll are made for each row, so bits from one row cannot leak into the next.
    // The fixture stays the same throughout, which is why c.what is attached to the messages.
    for (const auto& c : cases) {
        // Worn books count as the user's as well.
        cWorldItem* book = Inside(user_->serial, 0x0EFA);
        book->layer = 1;
        book->type = c.bookType;
        book->SetMore(c.moreBefore);
        book->SetMoreB(c.more2Before);
        cWorldItem* scroll = Carried(c.scrollId, c.scrollType);
        scroll->SetMore(static_cast<uint32_t>(c.more));
        Hold(slot_, scroll);
        const auto sent = DropIt(slot_, Into(scroll, book));
        EXPECT_EQ(Said(sent), c.texts) << c.what;
        // With these scrolls there are two ends, used up or sent back, so the refusal is expected
        // exactly when the scroll survives.
        EXPECT_EQ(scroll->deleted != 0, c.consumed) << c.what;
        EXPECT_EQ(Refusal(sent), !c.consumed) << c.what;
        // Checked for refused scrolls too: their expected bits equal the ones before the drop.
        EXPECT_EQ(book->GetMore(), c.moreAfter) << c.what;
        EXPECT_EQ(book->GetMoreB(), c.more2After) << c.what;
        EXPECT_EQ(ShownKind(sent), c.kind) << c.what;
        if (!c.consumed) {
            EXPECT_EQ(scroll->contSerial, pack_->serial) << c.what << ": back where it came from";
        }
    }
}

// Follows one bounty through two heads, to show the user's reward and that it cannot be collected
// twice. The table row checks just the guard's words.
TEST_F(DropTest, GuardsPayBountiesForHeads) {
    cCharacter* guard = Npc(101, 100, 0x0190, 4, "Guard");
    cCharacter* victim = NewChar(150, 150);
    strcpy(victim->name, "Evil");
    victim->questBountyReward = 500;
    cWorldItem* head = Carried(0x1DA0);
    strcpy(head->name, "the head of Evil");
    head->ownSerial = victim->serial;
    Hold(slot_, head);
    const auto sent = DropIt(slot_, OnChar(head, guard));
    EXPECT_EQ(Said(sent), Texts{"npc: Excellent work! You have brought us the head of Evil. Here is your reward of "
                                "500 gold coins."});
    EXPECT_NE(head->deleted, 0);
    // Counted over the amounts of the piles: the reward is 500 coins, however many items they
    // form.
    EXPECT_EQ(user_->CountItems(kGoldId, -1, -1), 500);
    EXPECT_EQ(user_->karma, 100);
    EXPECT_EQ(victim->questBountyReward, 0) << "the bounty paid is gone";

    // A head whose bounty is gone is no prize: the guard wants nothing.
    victim->questBountyReward = 0;
    // The first head was consumed, so a second one of the same victim is needed.
    cWorldItem* again = Carried(0x1DA0);
    strcpy(again->name, "the head of Evil");
    again->ownSerial = victim->serial;
    Hold(slot_, again);
    // With no bounty left the head is treated like any other gift a guard does not want, and it
    // goes back to the pack.
    EXPECT_EQ(Said(DropIt(slot_, OnChar(again, guard))),
              Texts{"npc: Thank thee kindly, but I have done nothing to warrant a gift."});
    EXPECT_EQ(again->contSerial, pack_->serial);
}

}  // namespace
