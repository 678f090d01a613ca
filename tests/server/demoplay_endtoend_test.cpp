// New players on the real server binary with the shipped scripts, each with
// the kit its best skill gives: a mage casts from the book he starts with, a
// scribe inscribes one of his blanks, a cook cooks raw fish on a fire he
// lights and eats it, an owner furnishes his house from inside and
// demolishes it from its sign, a house door keeps strangers out, and a ship
// sails whole through restarts.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "server/demoplayer_fixture.h"

namespace {

using serverstream::Packet;

constexpr const char* kPassword = "play-pass-4242";
constexpr uint16_t kSpellbook = 0x0EFA;
constexpr uint16_t kBlankScroll = 0x0E34, kClumsyScroll = 0x1F2E;
constexpr uint16_t kKindling = 0x0DE1, kCampfire = 0x0DE3;
constexpr uint16_t kRawFish = 0x097A, kCookedFish = 0x097B;
constexpr uint16_t kDeed = 0x14F0, kSmallStoneHouse = 0x4064, kSign = 0x0BD2, kHouseDoor = 0x0675;

class DemoPlayEndToEnd : public DemoPlayerTest {
protected:
    DemoPlayEndToEnd() : DemoPlayerTest(kPassword) {}

    // The town's decoration, and the item a test lays by the start.
    void WriteWorldFiles() override {
        if (startItem_ == 0) return;
        ASSERT_TRUE(WriteFileText(world_ + "/" + kStartFile,
                                  Placed("QITEM", "ITEM_SCP", startItem_, kStartX + 1, kStartY) + "EOF\n"));
    }

    // The item laid by the start, if any, comes in with the start's world file.
    void Start(cTestServer& server) { DemoPlayerTest::Start(server, startItem_ != 0); }

    // A new account's first character, named as the account with a capital.
    void Enter(testclient::Client& client, const std::string& account, const std::vector<Skill>& skills) {
        std::string name = account;
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        DemoPlayerTest::Enter(client, account, name, skills);
    }

    // The deed lying by the start, picked up and put in the pack.
    void PackTheDeed(testclient::Client& client, uint32_t* deed) {
        *deed = Shown(client.Entered(), kDeed);
        ASSERT_NE(*deed, 0u) << "the deed lies by the start";
        ASSERT_TRUE(client.Send(testclient::PickUpPacket(*deed, 1)));
        client.Drain(150);
        ASSERT_TRUE(client.Send(testclient::DropPacket(*deed, 40, 40, 0, pack_)));
        client.Drain(150);
    }

    int startItem_ = 0;  // the script number of an item laid by the start
};

TEST_F(DemoPlayEndToEnd, ANewMageOpensHisBookAndCastsItsFirstSpell) {
    cTestServer server;
    Start(server);
    testclient::Client mage;
    Enter(mage, "merlin", {{25, 50}, {1, 30}, {2, 20}});  // Magery first
    const uint32_t book = InPack(kSpellbook);
    ASSERT_NE(book, 0u) << "the mage's kit holds a spellbook";

    // His own book in his pack opens, whatever layer it keeps for the hand.
    ASSERT_TRUE(mage.Send(testclient::DoubleClickPacket(book)));
    const auto opened = Until(mage, 0x24);
    ASSERT_FALSE(opened.empty()) << mage.Error();
    EXPECT_EQ(opened.back().U32(1), book);
    EXPECT_FALSE(Heard(opened, "You cannot use items equipped by other players."));
    mage.Drain(100);

    // Clumsy, from the book, with the kit's reagents: the target cursor.
    // A caster's hands are free: the dagger every character starts with
    // goes into the pack first.
    const uint32_t dagger = WornOnLayer(mage.Entered(), mage.Me().serial, 1);
    ASSERT_NE(dagger, 0u);
    ASSERT_TRUE(mage.Send(testclient::PickUpPacket(dagger, 1)));
    mage.Drain(150);
    ASSERT_TRUE(mage.Send(testclient::DropPacket(dagger, 50, 50, 0, pack_)));
    mage.Drain(150);

    ASSERT_TRUE(mage.Send(testclient::ActionRequestPacket(0x56, "1")));
    const auto cast = Until(mage, 0x6C);
    std::vector<Packet> late;
    if (cast.empty()) late = mage.Drain(300);
    EXPECT_FALSE(Heard(cast, "You don't have that spell.")) << "the book holds the first circle";
    EXPECT_FALSE(Heard(late, "You don't have that spell.")) << "the book holds the first circle";
    ASSERT_FALSE(cast.empty()) << "no target cursor; heard: " << (Texts(late).empty() ? "" : Texts(late)[0]);
    Stop(mage, server);
}

TEST_F(DemoPlayEndToEnd, ANewScribeInscribesOneOfHisBlanks) {
    cTestServer server;
    Start(server);
    testclient::Client scribe;
    Enter(scribe, "scriptor", {{23, 50}, {1, 30}, {2, 20}});  // Inscription first
    const uint32_t blank = InPack(kBlankScroll);
    ASSERT_NE(blank, 0u) << "the scribe's kit holds the blank scrolls inscription takes";
    const int blanks = AmountInPack(kBlankScroll);

    // A circle-one scroll succeeds 99 times in 100 at his skill: a few tries
    // make a failure of the data, not of the dice.
    bool made = false;
    std::vector<std::string> heard;
    for (int attempt = 0; attempt < 4 && !made; ++attempt) {
        ASSERT_TRUE(scribe.Send(testclient::ActionRequestPacket(0x24, "23 0")));
        Packet cursor;
        ASSERT_TRUE(Await(scribe, 0x6C, &cursor)) << scribe.Error();
        ASSERT_TRUE(scribe.Send(testclient::TargetReplyPacket(cursor.U32(2), blank, 0, 0, 0, kBlankScroll)));
        Packet circles;
        ASSERT_TRUE(Await(scribe, 0x7C, &circles)) << scribe.Error() << " (the inscription menu)";
        ASSERT_TRUE(scribe.Send(MenuChoicePacket(circles, 1)));  // the first circle
        Packet spells;
        ASSERT_TRUE(Await(scribe, 0x7C, &spells)) << scribe.Error() << " (the first circle)";
        ASSERT_TRUE(scribe.Send(MenuChoicePacket(spells, 1)));  // Clumsy
        const auto answer = scribe.Drain(400);
        for (const std::string& t : Texts(answer)) heard.push_back(t);
        made = Shown(answer, kClumsyScroll) != 0;
    }
    ASSERT_TRUE(made) << "no scroll; last heard: " << (heard.empty() ? "" : heard.back());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "You create the item and place it in your backpack."), heard.end());
    ReadPack(scribe);
    EXPECT_LT(AmountInPack(kBlankScroll), blanks) << "the blank was used";
    EXPECT_NE(InPack(kClumsyScroll), 0u);
    Stop(scribe, server);
}

TEST_F(DemoPlayEndToEnd, ACookCooksRawFishOnHisFireAndEatsIt) {
    cTestServer server;
    Start(server);
    testclient::Client cook;
    Enter(cook, "cuoco", {{13, 50}, {10, 50}, {1, 0}});  // Cooking and Camping
    const uint32_t kindling = InPack(kKindling);
    const uint32_t fish = InPack(kRawFish);
    ASSERT_NE(kindling, 0u) << "the cook's kit holds kindling";
    ASSERT_NE(fish, 0u) << "the cook's kit holds raw fish";

    // The fire: lit 99 times in 100 at his Camping.
    uint32_t fire = 0;
    for (int attempt = 0; attempt < 4 && fire == 0; ++attempt) {
        ASSERT_TRUE(cook.Send(testclient::DoubleClickPacket(kindling)));
        fire = Shown(cook.Drain(300), kCampfire);
    }
    ASSERT_NE(fire, 0u) << "the kindling lights a campfire";

    // A staff member makes the cook a master, so the cooking does not hang
    // on a roll; the way there is the player's own.
    testclient::Client staff;
    ASSERT_TRUE(EnterAsNew(staff, "admin", kPassword, "Keeper")) << staff.Error();
    staff.Drain(100);
    ASSERT_NO_FATAL_FAILURE(Master(staff, cook, "COOKING"));
    cook.Drain(100);

    // The raw fish is no food: its double-click asks for the fire.
    ASSERT_TRUE(cook.Send(testclient::DoubleClickPacket(fish)));
    const auto asked = Until(cook, 0x6C);
    ASSERT_FALSE(asked.empty()) << cook.Error();
    EXPECT_FALSE(Heard(asked, "You are simply too full to eat any more!"));
    ASSERT_TRUE(cook.Send(testclient::TargetReplyPacket(asked.back().U32(2), fire, kStartX, kStartY, 0, kCampfire)));
    const auto cooked = cook.Drain(400);
    EXPECT_TRUE(Heard(cooked, "You have cooked the fish steaks,and it smells great."))
        << (Texts(cooked).empty() ? "" : Texts(cooked)[0]);
    const uint32_t steaks = Shown(cooked, kCookedFish);
    ASSERT_NE(steaks, 0u) << "the cooked fish lands in the pack";

    // Cooked, it is eaten (or refused as food by a full stomach).
    ASSERT_TRUE(cook.Send(testclient::DoubleClickPacket(steaks)));
    const auto eaten = Texts(cook.Drain(300));
    const std::vector<std::string> eating = {
        "You eat the food, but are still extremely hungry.",    "After eating the food, you feel much less hungry.",
        "You eat the food, and begin to feel more satiated.",   "You feel quite full after consuming the food.",
        "You are nearly stuffed, but manage to eat the food.", "You are simply too full to eat any more!"};
    ASSERT_FALSE(eaten.empty());
    EXPECT_NE(std::find(eating.begin(), eating.end(), eaten[0]), eating.end()) << eaten[0];
    staff.Close();
    Stop(cook, server);
}

class HouseEndToEnd : public DemoPlayEndToEnd {
protected:
    void SetUp() override {
        startItem_ = 5200;  // a deed to a small stone house, lying by the start
        DemoPlayEndToEnd::SetUp();
    }

    static constexpr uint16_t kHouseX = 1593, kHouseY = 1615;

    // No house is built in the guarded town: the owner takes the deed and
    // walks the road east until he stands beyond its edge (x 1592), and builds
    // on the flat ground north of the road there; what came after the
    // placement.
    void BuildHouse(testclient::Client& owner, std::vector<Packet>* built, int8_t claimedZ = 0) {
        uint32_t deed = 0;
        ASSERT_NO_FATAL_FAILURE(PackTheDeed(owner, &deed));
        // 97 steps, and one more in case the first only turns him: 1593 or 1594.
        for (int step = 0; step < 98; ++step) {
            Packet answer;
            ASSERT_TRUE(owner.Walk(2, &answer)) << "step " << step << ": " << owner.Error();
        }
        owner.Drain(150);
        ASSERT_TRUE(owner.Send(testclient::DoubleClickPacket(deed)));
        Packet placement;
        ASSERT_TRUE(Await(owner, 0x99, &placement)) << owner.Error();
        ASSERT_TRUE(owner.Send(testclient::TargetReplyPacket(0x00010000, 0, kHouseX, kHouseY, claimedZ)));
        *built = owner.Drain(500);
    }

    // The z an item was last drawn at on the ground (0x1A); -128 when it was not.
    static int DrawnZ(const std::vector<Packet>& packets, uint32_t serial) {
        int z = -128;
        for (const auto& p : packets) {
            if (p.id != 0x1A || !p.Has(3, 4) || (p.U32(3) & 0x7FFFFFFF) != serial) continue;
            const size_t at = (p.U32(3) & 0x80000000u) != 0 ? 11 : 9;
            const size_t zAt = at + 4 + ((p.U16(at) & 0x8000) != 0 ? 1 : 0);
            if (p.Has(zAt, 1)) z = static_cast<int8_t>(p.bytes[zAt]);
        }
        return z;
    }
};

TEST_F(HouseEndToEnd, AnOwnerDemolishesHisHouseFromItsSign) {
    cTestServer server;
    Start(server);
    testclient::Client owner;
    Enter(owner, "ostler", {{1, 30}, {2, 30}, {3, 40}});
    std::vector<Packet> built;
    ASSERT_NO_FATAL_FAILURE(BuildHouse(owner, &built));
    const uint32_t house = Shown(built, kSmallStoneHouse);
    const uint32_t sign = Shown(built, kSign);
    ASSERT_NE(house, 0u) << (Texts(built).empty() ? "" : Texts(built)[0]);
    ASSERT_NE(sign, 0u) << "the sign comes with the house";

    // The owner stands outside his door: he opens it and steps up to the
    // doorway, the sign just inside in sight. Facing east from his walk, his
    // first step north only turns him.
    const uint32_t door = Shown(built, kHouseDoor);
    ASSERT_NE(door, 0u) << "the door comes with the house";
    ASSERT_EQ(owner.Me().x, kHouseX) << "placed before his door";
    ASSERT_EQ(owner.Me().y, kHouseY + 5);
    ASSERT_TRUE(owner.Send(testclient::DoubleClickPacket(door)));
    owner.Drain(200);
    for (int step = 0; step < 2; ++step) {
        Packet answer;
        ASSERT_TRUE(owner.Walk(0, &answer)) << "step " << step << ": " << owner.Error();
    }
    owner.Drain(150);
    ASSERT_TRUE(owner.Send(testclient::DoubleClickPacket(sign)));
    const auto shown = Until(owner, 0xB0);
    ASSERT_FALSE(shown.empty()) << "the sign opens the house gump; heard: "
                                << (Texts(owner.Drain(100)).empty() ? "" : Texts(owner.Drain(100))[0]);
    const Packet gump = shown.back();
    ASSERT_TRUE(owner.Send(testclient::GumpReplyPacket(gump.U32(3), gump.U32(7), 3)));  // demolish
    const auto gone = owner.Drain(500);
    EXPECT_TRUE(Heard(gone, "Demolishing House small stone house")) << (Texts(gone).empty() ? "" : Texts(gone)[0]);
    EXPECT_TRUE(Heard(gone, "All house items and keys removed."));
    bool houseRemoved = false, signRemoved = false;
    for (const auto& p : gone) {
        if (p.id != 0x1D) continue;
        houseRemoved = houseRemoved || p.U32(1) == house;
        signRemoved = signRemoved || p.U32(1) == sign;
    }
    EXPECT_TRUE(houseRemoved);
    EXPECT_TRUE(signRemoved) << "the sign goes with its house";
    EXPECT_NE(Shown(gone, kDeed), 0u) << "the deed comes back into the pack";
    Stop(owner, server);
}

// Placed on open ground like the one above, the house is furnished from
// inside: its owner walks in, stands on the floor at its own height, drops
// a thing on it, locks that down and opens the house menu from the sign
// beside him.
TEST_F(HouseEndToEnd, AnOwnerFurnishesHisHouseFromInside) {
    cTestServer server;
    Start(server);
    testclient::Client owner;
    Enter(owner, "builder", {{1, 30}, {2, 30}, {3, 40}});
    ASSERT_FALSE(held_.empty());
    const uint32_t thing = held_[0].serial;
    std::vector<Packet> built;
    ASSERT_NO_FATAL_FAILURE(BuildHouse(owner, &built));
    const uint32_t sign = Shown(built, kSign);
    const uint32_t door = Shown(built, kHouseDoor);
    ASSERT_NE(sign, 0u);
    ASSERT_NE(door, 0u);
    ASSERT_EQ(owner.Me().y, kHouseY + 5);

    // Door open, up to it (the first step north only turns him), through the
    // gap and north-west past the sign; then west until the wall stops him,
    // which tells where he stands.
    ASSERT_TRUE(owner.Send(testclient::DoubleClickPacket(door)));
    owner.Drain(200);
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(owner.Walk(0)) << "north " << step << ": " << owner.Error();
    for (int step = 0; step < 2; ++step) ASSERT_TRUE(owner.Walk(7)) << "north-west " << step << ": " << owner.Error();
    bool stopped = false;
    for (int step = 0; step < 4 && !stopped; ++step) stopped = !owner.Walk(6);
    owner.Drain(150);
    ASSERT_TRUE(stopped) << "the west wall";
    ASSERT_EQ(owner.Me().x, kHouseX - 2);
    ASSERT_EQ(owner.Me().y, kHouseY + 2);
    EXPECT_EQ(owner.Me().z, 0) << "on the floor, at its own height";

    // On the floor beside him, at the floor's height.
    constexpr uint16_t kSpotX = kHouseX - 1, kSpotY = kHouseY + 1;
    ASSERT_TRUE(owner.Send(testclient::PickUpPacket(thing, held_[0].amount)));
    owner.Drain(150);
    ASSERT_TRUE(owner.Send(testclient::DropPacket(thing, kSpotX, kSpotY, 0, 0xFFFFFFFF)));
    const auto dropped = owner.Drain(300);
    EXPECT_FALSE(Heard(dropped, "You can't see that.")) << "a drop on the floor is in sight";
    EXPECT_TRUE(std::none_of(dropped.begin(), dropped.end(), [](const Packet& p) { return p.id == 0x27; }))
        << (Texts(dropped).empty() ? "" : Texts(dropped)[0]);

    // Locked down, it no longer comes off the floor.
    ASSERT_TRUE(owner.Send(testclient::SpeechPacket("I wish to lock this down")));
    Packet cursor;
    ASSERT_TRUE(Await(owner, 0x6C, &cursor)) << owner.Error();
    ASSERT_TRUE(owner.Send(testclient::TargetReplyPacket(cursor.U32(2), thing, kSpotX, kSpotY, 0)));
    const auto locked = owner.Drain(300);
    EXPECT_TRUE(Texts(locked).empty()) << Texts(locked)[0];
    ASSERT_TRUE(owner.Send(testclient::PickUpPacket(thing, held_[0].amount)));
    const auto refused = owner.Drain(300);
    EXPECT_TRUE(std::any_of(refused.begin(), refused.end(), [](const Packet& p) { return p.id == 0x27; }))
        << "a locked-down thing stays where it lies";

    // One step back east puts him beside the sign, inside.
    for (int step = 0; step < 2; ++step) ASSERT_TRUE(owner.Walk(2)) << "east " << step << ": " << owner.Error();
    owner.Drain(150);
    ASSERT_TRUE(owner.Send(testclient::DoubleClickPacket(sign)));
    const auto shown = Until(owner, 0xB0);
    EXPECT_FALSE(shown.empty()) << "the sign opens the house gump from inside";
    Stop(owner, server);
}

// A house's locked door, played: a shut door keeps everyone off its tile;
// the owner's key and a friend of the house open it and they walk in, while
// a stranger is told it is locked and never reaches the floor; the owner
// unlocks it with his key, walks in and locks it again, and it stays locked
// through a restart.
class HouseDoorEndToEnd : public HouseEndToEnd {
protected:
    static constexpr uint16_t kDoorX = kHouseX, kDoorY = kHouseY + 3;  // the gap in the south wall
    static constexpr uint16_t kHouseKey = 0x100F;

    // A player as this test moves him: the server's refusals tell where he
    // stands, its acceptances are counted here.
    struct cWalker {
        testclient::Client* client = nullptr;
        int x = 0, y = 0;
        uint8_t dir = 0;
    };
    static cWalker Follow(testclient::Client& c) {
        return {&c, c.Me().x, c.Me().y, static_cast<uint8_t>(c.Me().direction & 7)};
    }
    // One step in d, turning first where he faces elsewhere; false when the
    // step is refused.
    static bool Step(cWalker& w, uint8_t d) {
        static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        if (w.dir != d) {
            if (!w.client->Walk(d)) {
                w = Follow(*w.client);
                return false;
            }
            w.dir = d;
        }
        if (!w.client->Walk(d)) {
            w = Follow(*w.client);
            return false;
        }
        w.x += kDx[d];
        w.y += kDy[d];
        return true;
    }
    static bool GoTo(cWalker& w, int x, int y) {
        static constexpr uint8_t kDir[3][3] = {{7, 6, 5}, {0, 0, 4}, {1, 2, 3}};  // by dx + 1, dy + 1
        for (int n = 0; n < 150 && (w.x != x || w.y != y); ++n) {
            const int dx = (x > w.x) - (x < w.x), dy = (y > w.y) - (y < w.y);
            if (!Step(w, kDir[dx + 1][dy + 1])) return false;
        }
        w.client->Drain(100);
        return w.x == x && w.y == y;
    }
    // Where the door was last drawn among these packets; (-1, -1) when not.
    static std::pair<int, int> DrawnAt(const std::vector<Packet>& packets, uint32_t door) {
        std::pair<int, int> at{-1, -1};
        for (const auto& p : packets) {
            if (p.id != 0x1A || !p.Has(13, 2) || (p.U32(3) & 0x7FFFFFFF) != door) continue;
            const size_t x = (p.U32(3) & 0x80000000u) != 0 ? 11 : 9;
            at = {p.U16(x) & 0x7FFF, p.U16(x + 2) & 0x3FFF};
        }
        return at;
    }
    // Nobody shuts an open door from inside, where the wall hides it: it
    // shuts itself a while after it was opened. True once it is drawn back in
    // its doorway.
    static bool AwaitShut(testclient::Client& c, uint32_t door) {
        for (int round = 0; round < 60; ++round)
            if (DrawnAt(c.Drain(500), door) == std::pair<int, int>{kDoorX, kDoorY}) return true;
        return false;
    }
    // A double-click on the door; what came back.
    static std::vector<Packet> Use(cWalker& w, uint32_t door) {
        EXPECT_TRUE(w.client->Send(testclient::DoubleClickPacket(door)));
        return w.client->Drain(300);
    }
    // The key from his pack on the door: lock or unlock.
    std::vector<Packet> Turn(cWalker& w, uint32_t key, uint32_t door) {
        EXPECT_TRUE(w.client->Send(testclient::DoubleClickPacket(key)));
        Packet cursor;
        EXPECT_TRUE(Await(*w.client, 0x6C, &cursor)) << w.client->Error();
        EXPECT_TRUE(w.client->Send(testclient::TargetReplyPacket(cursor.U32(2), door, kDoorX, kDoorY, 0)));
        return w.client->Drain(300);
    }
    static std::string First(const std::vector<Packet>& packets) {
        const auto texts = Texts(packets);
        return texts.empty() ? "(nothing)" : texts[0];
    }
};

TEST_F(HouseDoorEndToEnd, AClosedHouseDoorKeepsStrangersOut) {
    const std::pair<int, int> swung{kDoorX - 1, kDoorY + 1}, unmoved{-1, -1};
    const std::string unlocks = "You quickly unlock, use, and then relock the door.";
    uint32_t door = 0;
    {
        cTestServer server;
        Start(server);
        testclient::Client keeper, guest, prowler;
        Enter(keeper, "keeper", {{1, 30}, {2, 30}, {3, 40}});
        std::vector<Packet> built;
        ASSERT_NO_FATAL_FAILURE(BuildHouse(keeper, &built));
        door = Shown(built, kHouseDoor);
        const uint32_t sign = Shown(built, kSign);
        ASSERT_NE(door, 0u) << First(built);
        ASSERT_NE(sign, 0u);
        ReadPack(keeper);
        const uint32_t key = InPack(kHouseKey);
        ASSERT_NE(key, 0u) << "the owner's key is in his pack";
        Enter(guest, "guest", {{1, 30}, {2, 30}, {3, 40}});
        Enter(prowler, "prowler", {{1, 30}, {2, 30}, {3, 40}});
        cWalker owner = Follow(keeper), friendOf = Follow(guest), stranger = Follow(prowler);
        // Each waits beside the path to the door, clear of where it swings
        // and of the others' ways; the newcomers come east along the road.
        struct cWait {
            cWalker* who;
            int x, y;
        };
        const cWait waits[] = {{&owner, kDoorX - 1, kDoorY + 3}, {&friendOf, kDoorX + 2, kDoorY + 3},
                               {&stranger, kDoorX + 1, kDoorY + 4}};
        for (const cWait& w : waits) {
            ASSERT_TRUE(GoTo(*w.who, w.x, w.who == &owner ? w.who->y : kStartY)) << w.who->x << "," << w.who->y;
            ASSERT_TRUE(GoTo(*w.who, w.x, w.y)) << w.who->x << "," << w.who->y;
        }

        // Shut, the door keeps its tile from everyone, owner or not.
        for (const cWait& w : waits) {
            ASSERT_TRUE(GoTo(*w.who, kDoorX, kDoorY + 1));
            EXPECT_FALSE(Step(*w.who, 0)) << "onto the shut door";
            EXPECT_EQ(w.who->y, kDoorY + 1);
            ASSERT_TRUE(GoTo(*w.who, w.x, w.y));
        }

        // The owner's key opens it: the door swings aside and the doorway is
        // free; he walks in onto the floor and on, north-west.
        ASSERT_TRUE(GoTo(owner, kDoorX, kDoorY + 1));
        auto used = Use(owner, door);
        EXPECT_TRUE(Heard(used, unlocks)) << First(used);
        EXPECT_EQ(DrawnAt(used, door), swung);
        EXPECT_TRUE(Step(owner, 0)) << "onto the open doorway";
        EXPECT_TRUE(Step(owner, 0)) << "onto the floor";
        ASSERT_TRUE(Step(owner, 6));
        // His friend-to-be steps into the doorway, on the property, and is
        // made a friend from the sign's menu; he steps out again, and the
        // door shuts.
        ASSERT_TRUE(GoTo(friendOf, kDoorX, kDoorY));
        ASSERT_TRUE(keeper.Send(testclient::DoubleClickPacket(sign)));
        const auto menu = Until(keeper, 0xB0);
        ASSERT_FALSE(menu.empty()) << "the house menu";
        ASSERT_TRUE(keeper.Send(testclient::GumpReplyPacket(menu.back().U32(3), menu.back().U32(7), 7)));
        Packet cursor;
        ASSERT_TRUE(Await(keeper, 0x6C, &cursor)) << keeper.Error();
        ASSERT_TRUE(
            keeper.Send(testclient::TargetReplyPacket(cursor.U32(2), guest.Me().serial, kDoorX, kDoorY, 0)));
        const auto made = keeper.Drain(300);
        EXPECT_TRUE(Heard(made, "Guest has been made a friend of the house.")) << First(made);
        ASSERT_TRUE(GoTo(friendOf, waits[1].x, waits[1].y));
        ASSERT_TRUE(AwaitShut(guest, door));

        // Open: the friend opens it without a key and walks in; the stranger
        // is told it is locked, and the door keeps him out.
        struct cRow {
            const char* name;
            cWalker* who;
            const char* heard;
            bool enters;
            int parkX, parkY;  // where he stands inside, off the path
        };
        const cRow rows[] = {
            {"a friend", &friendOf, "You quickly unlock, use, and then relock the door.", true, kDoorX + 1, kDoorY - 2},
            {"a stranger", &stranger, "This door is locked.", false, 0, 0},
        };
        for (const cRow& row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_TRUE(GoTo(*row.who, kDoorX, kDoorY + 1));
            used = Use(*row.who, door);
            EXPECT_TRUE(Heard(used, row.heard)) << First(used);
            EXPECT_EQ(DrawnAt(used, door), row.enters ? swung : unmoved);
            EXPECT_EQ(Step(*row.who, 0), row.enters) << "onto the door's tile";
            EXPECT_EQ(Step(*row.who, 0), row.enters) << "onto the floor";
            EXPECT_EQ(row.who->y, row.enters ? kDoorY - 1 : kDoorY + 1);
            if (!row.enters) {
                ASSERT_TRUE(GoTo(*row.who, waits[2].x, waits[2].y));
                continue;
            }
            ASSERT_TRUE(GoTo(*row.who, row.parkX, row.parkY));
            ASSERT_TRUE(AwaitShut(*row.who->client, door));
        }

        // The owner opens it from inside and goes out; once it has shut he
        // unlocks it with his key, walks in through it as anyone could, and
        // when it has shut behind him locks it again.
        ASSERT_TRUE(GoTo(owner, kDoorX, kDoorY - 1));
        used = Use(owner, door);
        EXPECT_EQ(DrawnAt(used, door), swung) << First(used);
        ASSERT_TRUE(GoTo(owner, kDoorX, kDoorY + 2));
        ASSERT_TRUE(AwaitShut(keeper, door));
        used = Turn(owner, key, door);
        EXPECT_TRUE(Heard(used, "You unlock the door.")) << First(used);
        ASSERT_TRUE(GoTo(owner, kDoorX, kDoorY + 1));
        used = Use(owner, door);
        EXPECT_FALSE(Heard(used, unlocks)) << "an unlocked door just opens";
        EXPECT_EQ(DrawnAt(used, door), swung);
        EXPECT_TRUE(Step(owner, 0));
        EXPECT_TRUE(Step(owner, 0));
        ASSERT_TRUE(AwaitShut(keeper, door));
        used = Turn(owner, key, door);
        EXPECT_TRUE(Heard(used, "You lock the door.")) << First(used);

        ASSERT_TRUE(GoTo(stranger, kDoorX, kDoorY + 1));
        used = Use(stranger, door);
        EXPECT_TRUE(Heard(used, "This door is locked.")) << First(used);
        EXPECT_FALSE(Step(stranger, 0));
        keeper.Close();
        guest.Close();
        Stop(prowler, server);
    }

    // Saved and loaded, the door is still shut and locked.
    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
    testclient::Client prowler;
    ASSERT_TRUE(EnterAgain(prowler, "prowler", kPassword, "Prowler")) << prowler.Error();
    prowler.Drain(300);
    cWalker stranger = Follow(prowler);
    ASSERT_EQ(stranger.x, kDoorX);
    ASSERT_EQ(stranger.y, kDoorY + 1);
    const auto used = Use(stranger, door);
    EXPECT_TRUE(Heard(used, "This door is locked.")) << First(used);
    EXPECT_FALSE(Step(stranger, 0)) << "onto the shut door";
    EXPECT_FALSE(Step(stranger, 1)) << "past it onto the wall";
    Stop(prowler, server);
}

class ShipEndToEnd : public DemoPlayEndToEnd {
protected:
    void SetUp() override {
        startItem_ = 4400;  // a deed to a small ship, lying by the start
        DemoPlayEndToEnd::SetUp();
    }
    // The same world again, as its last run saved it.
    void Restart(cTestServer& server) { ASSERT_TRUE(StartServer(server, kPassword)) << server.Output(); }
    // The deed by the start taken east along the road to the beach, until the
    // sea stops him, and placed four tiles out at the z the client claims;
    // what came after the placement.
    void BuildShip(testclient::Client& sailor, int8_t claimedZ, std::vector<Packet>* built,
                   uint16_t* shipY = nullptr) {
        uint32_t deed = 0;
        ASSERT_NO_FATAL_FAILURE(PackTheDeed(sailor, &deed));
        bool stopped = false;
        for (int step = 0; step < 130 && !stopped; ++step) stopped = !sailor.Walk(2);
        sailor.Drain(150);
        ASSERT_TRUE(stopped);
        ASSERT_EQ(sailor.Me().x, 1605) << "the last tile of the beach";
        ASSERT_TRUE(sailor.Send(testclient::DoubleClickPacket(deed)));
        Packet placement;
        ASSERT_TRUE(Await(sailor, 0x99, &placement)) << sailor.Error();
        if (shipY != nullptr) *shipY = sailor.Me().y;
        ASSERT_TRUE(sailor.Send(testclient::TargetReplyPacket(0x00010000, 0, 1609, sailor.Me().y, claimedZ)));
        *built = sailor.Drain(500);
    }
    // Where each item was last drawn (0x1A), over what came so far.
    struct Spot {
        int x = -1, y = -1;
    };
    void Track(const std::vector<Packet>& packets) {
        for (const auto& p : packets) {
            if (p.id != 0x1A || !p.Has(13, 2)) continue;
            const uint32_t serial = p.U32(3);
            const size_t at = (serial & 0x80000000u) != 0 ? 11 : 9;
            drawn_[serial & 0x7FFFFFFF] = {p.U16(at) & 0x7FFF, p.U16(at + 2) & 0x3FFF};
        }
    }
    // Each part's offset from the ship, as the client was shown them.
    std::vector<std::pair<int, int>> Offsets() {
        std::vector<std::pair<int, int>> out;
        const Spot ship = drawn_[ship_];
        for (uint32_t part : parts_) out.emplace_back(drawn_[part].x - ship.x, drawn_[part].y - ship.y);
        return out;
    }
    // An order to the tiller man, and the ship drawn one step on.
    void Order(testclient::Client& c, const std::string& words, int dx) {
        const int wasX = drawn_[ship_].x;
        ASSERT_TRUE(c.Send(testclient::SpeechPacket(words)));
        const auto seen = c.Drain(400);
        Track(seen);
        ASSERT_TRUE(Heard(seen, "Aye, sir.")) << words << ": " << (Texts(seen).empty() ? "" : Texts(seen)[0]);
        EXPECT_EQ(drawn_[ship_].x, wasX + dx) << words;
    }

    std::map<uint32_t, Spot> drawn_;
    uint32_t ship_ = 0;
    std::vector<uint32_t> parts_;  // tiller man, plank 1, plank 2, hold
};

// A ship placed from its deed sails, is saved and loaded twice over, and
// sails on whole: tiller man, planks and hold keep their places aboard. Its
// builder stays aboard through the restarts and gives the orders.
TEST_F(ShipEndToEnd, AShipSailsWholeThroughRestarts) {
    const std::vector<std::pair<int, int>> whole = {{1, 4}, {-2, 0}, {2, 0}, {0, -4}};
    constexpr uint16_t kTiller = 0x3E4E, kPlank1 = 0x3EB1, kPlank2 = 0x3EB2, kHold = 0x3EAE;
    {
        cTestServer server;
        Start(server);
        testclient::Client sailor;
        Enter(sailor, "sailor", {{1, 30}, {2, 30}, {3, 40}});
        std::vector<Packet> built;
        ASSERT_NO_FATAL_FAILURE(BuildShip(sailor, -5, &built));
        Track(built);
        ship_ = Shown(built, 0x4000);
        ASSERT_NE(ship_, 0u) << (Texts(built).empty() ? "" : Texts(built)[0]);
        parts_ = {Shown(built, kTiller), Shown(built, kPlank1), Shown(built, kPlank2), Shown(built, kHold)};
        for (uint32_t part : parts_) ASSERT_NE(part, 0u);
        EXPECT_EQ(Offsets(), whole);
        // The builder is aboard: the tiller man hears him from the beach.
        Order(sailor, "drift right", 1);
        EXPECT_EQ(Offsets(), whole);
        Stop(sailor, server);
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("after restart " + std::to_string(run + 1));
        cTestServer server;
        Restart(server);
        testclient::Client sailor;
        ASSERT_TRUE(EnterAgain(sailor, "sailor", kPassword, "Sailor")) << sailor.Error();
        Track(sailor.Entered());
        Track(sailor.Drain(300));
        EXPECT_EQ(Offsets(), whole) << "as saved";
        Order(sailor, run == 0 ? "drift right" : "drift left", run == 0 ? 1 : -1);
        EXPECT_EQ(Offsets(), whole);
        Order(sailor, run == 0 ? "one right" : "one left", run == 0 ? 1 : -1);
        EXPECT_EQ(Offsets(), whole);
        Stop(sailor, server);
    }
}

// A client that claims its house a height above the land gets it built on
// the land, and it is still there after a restart: its owner stands on the
// ground before his door and drops a thing just outside it.
TEST_F(HouseEndToEnd, AHouseIsBuiltOnTheGroundWhateverHeightTheClientClaims) {
    uint32_t house = 0;
    {
        cTestServer server;
        Start(server);
        testclient::Client owner;
        Enter(owner, "mason", {{1, 30}, {2, 30}, {3, 40}});
        std::vector<Packet> built;
        ASSERT_NO_FATAL_FAILURE(BuildHouse(owner, &built, 14));
        house = Shown(built, kSmallStoneHouse);
        ASSERT_NE(house, 0u) << (Texts(built).empty() ? "" : Texts(built)[0]);
        EXPECT_EQ(DrawnZ(built, house), 0) << "on the land, not at the claimed 14";
        ASSERT_EQ(owner.Me().y, kHouseY + 5);
        EXPECT_EQ(owner.Me().z, 0) << "the owner stands on the ground";
        Stop(owner, server);
    }
    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
    testclient::Client owner;
    ASSERT_TRUE(EnterAgain(owner, "mason", kPassword, "Mason")) << owner.Error();
    const auto seen = owner.Drain(300);
    std::vector<Packet> all = owner.Entered();
    all.insert(all.end(), seen.begin(), seen.end());
    EXPECT_EQ(DrawnZ(all, house), 0) << "still on the land after the restart";
    EXPECT_EQ(owner.Me().z, 0);
    ReadPack(owner);
    ASSERT_FALSE(held_.empty());
    ASSERT_TRUE(owner.Send(testclient::PickUpPacket(held_[0].serial, held_[0].amount)));
    owner.Drain(150);
    ASSERT_TRUE(owner.Send(testclient::DropPacket(held_[0].serial, kHouseX + 1, kHouseY + 4, 0, 0xFFFFFFFF)));
    const auto dropped = owner.Drain(300);
    EXPECT_FALSE(Heard(dropped, "You can't see that."));
    EXPECT_TRUE(std::none_of(dropped.begin(), dropped.end(), [](const Packet& p) { return p.id == 0x27; }))
        << (Texts(dropped).empty() ? "" : Texts(dropped)[0]);
    Stop(owner, server);
}

// The ship's builder stands on its deck beside the mast, there again after
// a restart, and coming about is answered whatever lies in the way.
TEST_F(ShipEndToEnd, TheBuilderStandsOnTheDeckAndComesAbout) {
    uint16_t shipY = 0;
    {
        cTestServer server;
        Start(server);
        testclient::Client sailor;
        Enter(sailor, "boatman", {{1, 30}, {2, 30}, {3, 40}});
        std::vector<Packet> built;
        ASSERT_NO_FATAL_FAILURE(BuildShip(sailor, 10, &built, &shipY));
        ASSERT_NE(Shown(built, 0x4000), 0u) << (Texts(built).empty() ? "" : Texts(built)[0]);
        EXPECT_EQ(sailor.Me().x, 1610) << "beside the mast";
        EXPECT_EQ(sailor.Me().y, shipY + 1);
        EXPECT_EQ(sailor.Me().z, -5) << "on the deck";
        Stop(sailor, server);
    }
    cTestServer server;
    Restart(server);
    testclient::Client sailor;
    ASSERT_TRUE(EnterAgain(sailor, "boatman", kPassword, "Boatman")) << sailor.Error();
    sailor.Drain(300);
    EXPECT_EQ(sailor.Me().x, 1610);
    EXPECT_EQ(sailor.Me().y, shipY + 1);
    EXPECT_EQ(sailor.Me().z, -5);
    ASSERT_TRUE(sailor.Send(testclient::SpeechPacket("come about")));
    const auto answered = sailor.Drain(400);
    EXPECT_TRUE(Heard(answered, "Aye, sir.")) << (Texts(answered).empty() ? "" : Texts(answered)[0]);
    EXPECT_FALSE(Heard(answered, "Arr,somethings in the way"));
    Stop(sailor, server);
}

}  // namespace
