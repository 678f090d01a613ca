// An item sent anew to the clients concerned, read back from what each
// client around was sent.
#include <gtest/gtest.h>

#include "gm/commands.h"
#include "interact/gumpreply.h"
#include "interact/menus.h"
#include "map/multi.h"
#include "multiwriter.h"
#include "net/packets_fixture.h"
#include "support/support.h"
#include "server/housekeeping.h"

namespace {

// Each test moves an item through Refresh() and reads what the clients were sent; the hook put in
// by SetUp ties Refresh() to the sending code under test.
class RefreshTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        InstallRefreshHook();
    }
};

TEST_F(RefreshTest, GroundItemReachesTheClientsNearIt) {
    // The three stand 0, 18 and 19 tiles from the item at (100, 100), so the test pins the edge of
    // the range: 18 tiles still gets the item, 19 does not.
    const int32_t near = Player(100, 100);
    const int32_t edge = Player(118, 100);
    const int32_t far = Player(119, 100);
    cWorldItem* item = Ground(100, 100, 0x0F0E);
    // Empties what logging in and placing the item had queued, so the next SentAll holds only what
    // Refresh() caused. The other tests rely on the same order: set up, drain, act, read.
    SentAll({near, edge, far});
    item->Refresh();
    auto sent = SentAll({near, edge, far});
    ASSERT_EQ(Only(sent[0], 0x1A).size(), 1u);
    // The top bit of this field is a flag and not part of the serial, so it is masked off before
    // the comparison.
    EXPECT_EQ(Only(sent[0], 0x1A)[0].U32(3) & 0x7FFFFFFF, static_cast<uint32_t>(item->serial));
    EXPECT_EQ(Only(sent[1], 0x1A).size(), 1u);
    EXPECT_TRUE(sent[2].empty()) << Ids(sent[2]);
}

TEST_F(RefreshTest, WornItemGoesToThoseWhoSeeTheWearer) {
    cCharacter* wearer = nullptr;
    const int32_t own = Player(100, 100, 2, &wearer);
    const int32_t near = Player(110, 100);
    const int32_t far = Player(130, 100);
    cWorldItem* hat = Wear(wearer, 0x1715, 6, 0x0021);
    SentAll({own, near, far});
    hat->Refresh();
    auto sent = SentAll({own, near, far});
    // Covers sent[0] and sent[1], the wearer's own client and the player 10 tiles off; both must
    // get the same worn-item packet. The one 30 tiles off is checked after the loop.
    for (int i = 0; i < 2; ++i) {
        auto worn = Only(sent[i], 0x2E);
        ASSERT_EQ(worn.size(), 1u) << i;
        ExpectClientLength(worn[0]);
        EXPECT_EQ(worn[0].U32(1), static_cast<uint32_t>(hat->serial));
        EXPECT_EQ(worn[0].U8(8), 6);
        EXPECT_EQ(worn[0].U32(9), static_cast<uint32_t>(wearer->serial));
        EXPECT_EQ(worn[0].U16(13), 0x0021);
    }
    EXPECT_TRUE(Only(sent[2], 0x2E).empty());
}

TEST_F(RefreshTest, ContainedItemGoesToThoseWhoSeeItsContainer) {
    const int32_t near = Player(100, 100);
    const int32_t far = Player(300, 300);
    cWorldItem* chest = Ground(101, 100, 0x0E42);
    chest->type = 1;
    cWorldItem* inside = itemManager->NewItem(true);
    inside->SetId(0x0F0E);
    // A place inside the container, not on the map. Read as a map position, (40, 50) would be 60
    // tiles from the near player, so the packet reaches him only if the range is measured from the
    // chest.
    inside->pos = cCoord(40, 50, 0, 0);
    ASSERT_TRUE(inside->SetContSerial(chest->serial));
    SentAll({near, far});
    inside->Refresh();
    auto sent = SentAll({near, far});
    auto added = Only(sent[0], 0x25);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].U32(1), static_cast<uint32_t>(inside->serial));
    EXPECT_EQ(added[0].U32(14), static_cast<uint32_t>(chest->serial));
    EXPECT_TRUE(Only(sent[1], 0x25).empty());
}

// What a character carries in its pack is not shown to the players around:
// only to its own client (a creature's to its owner's) and to staff nearby.
TEST_F(RefreshTest, BelongingsGoOnlyToTheirHolderAndStaffNearby) {
    cCharacter* holder = nullptr;
    cCharacter* staffChar = nullptr;
    cCharacter* farStaffChar = nullptr;
    const int32_t own = Player(100, 100, 2, &holder);
    const int32_t third = Player(102, 100);
    const int32_t staff = Player(104, 100, 2, &staffChar);
    const int32_t farStaff = Player(140, 100, 2, &farStaffChar);
    // Both get the staff right, but one stands 40 tiles away: the right alone must not be enough
    // without being near.
    for (cCharacter* s : {staffChar, farStaffChar}) s->priv = 0x01;
    cCharacter* mule = Npc(101, 101);
    // Ties the animal to the holder, which is why its pack's contents are expected at the holder's
    // client.
    mule->ownSerial = holder->serial;

    // Makes a fresh item in the given container. EXPECT is used because a gtest ASSERT returns
    // without a value and cannot stand in a lambda that returns the item.
    auto inside = [](const cWorldItem* container) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(0x0F0E);
        item->pos = cCoord(40, 50, 0, 0);
        EXPECT_TRUE(item->SetContSerial(container->serial));
        return item;
    };
    cWorldItem* pack = Wear(holder, 0x0E75, 21);
    cWorldItem* bank = Wear(holder, 0x09AB, 29);
    // One level deeper than the pack: the item's holder is found only by following pouch, pack and
    // character in turn.
    cWorldItem* pouch = inside(pack);
    cWorldItem* trade = Wear(holder, 0x1E5E, 0);  // a trade window, on no layer
    cWorldItem* mulePack = Wear(mule, 0x0E75, 21);
    struct Case {
        const char* what;
        const cWorldItem* container;
        bool own, third, staff;
    } cases[] = {
        {"in the pack", pack, true, false, true},
        {"in a pouch in the pack", pouch, true, false, true},
        {"in the bank box", bank, true, false, true},
        {"in a pack animal's pack", mulePack, true, false, true},
        {"in a trade window", trade, true, true, true},
    };
    const std::vector<int32_t> slots = {own, third, staff, farStaff};
    for (const Case& c : cases) {
        cWorldItem* item = inside(c.container);
        // Drained after the item is made, so that anything sent while making it is not counted as
        // the refresh.
        SentAll(slots);
        item->Refresh();
        auto sent = SentAll(slots);
        // In the order of slots; the last entry is the distant staff member, who gets nothing in
        // any case.
        const bool expected[] = {c.own, c.third, c.staff, false};
        for (size_t i = 0; i < slots.size(); ++i) {
            auto added = Only(sent[i], 0x25);
            EXPECT_EQ(added.size(), expected[i] ? 1u : 0u) << c.what << ", client " << i;
            if (!added.empty()) {
                EXPECT_EQ(added[0].U32(1), static_cast<uint32_t>(item->serial)) << c.what;
            }
        }
    }
    // The pack itself is worn and seen as before.
    SentAll(slots);
    pack->Refresh();
    auto sent = SentAll(slots);
    EXPECT_EQ(Only(sent[1], 0x2E).size(), 1u);
}

TEST_F(RefreshTest, ItemInsideItselfIsPutOnTheGroundAndSentThere) {
    const int32_t near = Player(100, 100);
    // The state a broken record arrives in: inside itself, off the map grid.
    cWorldItem* item = itemManager->NewItem(true);
    item->SetId(0x0F0E);
    // One tile from the player, so the item is in his range once it counts as lying on the ground.
    item->pos = cCoord(100, 101, 0, 0);
    // The raw setter stores the loop as it is. A search for the outermost container that did not
    // notice it would never end.
    item->SetContSerialRaw(item->serial);
    SentAll({near});
    item->Refresh();
    // -1 means no container: the refresh repairs the item, logs one error, and then sends it as a
    // ground item.
    EXPECT_EQ(item->contSerial, -1);
    EXPECT_EQ(Count('E', "dangerous container value"), 1);
    auto sent = SentAll({near});
    EXPECT_EQ(Only(sent[0], 0x1A).size(), 1u);
}

// There is nothing to compare; the test passes if the call returns.
TEST_F(RefreshTest, NothingForNull) { SendItemToAllClients(nullptr); }


class GarbageTest : public PacketsTest {
protected:
    static cWorldItem* Loose(uint16_t id = 0x0F0E, int32_t type = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->type = type;
        return item;
    }
    // Read through pointers kept from before the collection, so the tests count on removed items
    // being marked and not freed at once.
    static bool Gone(const cWorldItem* item) { return item->deleted != 0; }
};

TEST_F(GarbageTest, ItemsOfVanishedContainersGoWithTheirContents) {
    cCharacter* owner = NewChar(100, 100);
    cWorldItem* pack = Wear(owner, 0x0E75, 21);
    pack->type = 1;
    cWorldItem* kept = Loose();
    ASSERT_TRUE(kept->SetContSerial(pack->serial));
    cWorldItem* ground = Ground(50, 50);

    // A bag whose container bag was deleted, with something inside.
    cWorldItem* bag = Loose(0x0E76, 1);
    // Serials from 0x40000000 up belong to items and lower ones to characters, so this names a
    // missing item, while 12345 below names a missing character.
    ASSERT_TRUE(bag->SetContSerial(0x40000000 + 99999));
    cWorldItem* inBag = Loose();
    ASSERT_TRUE(inBag->SetContSerial(bag->serial));
    // An item naming a character that is gone.
    cWorldItem* ofNobody = Loose();
    ASSERT_TRUE(ofNobody->SetContSerial(12345));
    // A chain of three plain items, the innermost made first: each pass
    // finds one more container missing.
    cWorldItem* third = Loose();
    cWorldItem* second = Loose();
    cWorldItem* first = Loose();
    // The chain is third in second in first in nothing. Only first lacks its container at the
    // start; second follows once first is gone, then third, so a single pass would leave two
    // behind.
    ASSERT_TRUE(third->SetContSerial(second->serial));
    ASSERT_TRUE(second->SetContSerial(first->serial));
    ASSERT_TRUE(first->SetContSerial(0x40000000 + 88888));

    LogCapture log;
    // Six are bag, inBag, ofNobody and the chain of three. The pack on a living character, its
    // content and the ground item stay.
    EXPECT_EQ(CollectGarbage(), 6);
    for (const cWorldItem* item : {bag, inBag, ofNobody, first, second, third}) EXPECT_TRUE(Gone(item));
    for (const cWorldItem* item : {pack, kept, ground}) EXPECT_FALSE(Gone(item));
    EXPECT_TRUE(log.Contains('M', "Performing Garbage Collection..."));
    EXPECT_TRUE(log.Contains('M', " gc: Removed 6 items"));

    log.Clear();
    // The first run must leave no orphan behind, and a run that removes nothing writes no summary
    // line.
    EXPECT_EQ(CollectGarbage(), 0);
    EXPECT_FALSE(log.Contains('M', "gc: Removed"));
}

TEST_F(GarbageTest, HousesAndFixedLayersBecomeImmovable) {
    cMultiWriter writer;
    writer.Add(100, {{0x0064, 0, 0, 0, 1}});
    ASSERT_TRUE(writer.Write(Path("multi.idx"), Path("multi.mul")));
    {
        // Both captures end with this block, so messages from loading do not mix with the console
        // text compared below.
        ConsoleCapture quiet;
        LogCapture loading;
        multiStore = new cMulti(dir_ + "/");
    }
    multiStore->multis[100].house = 1;
    // 0x4064 is 0x4000 + 0x64, and 0x64 is 100, the multi written above and flagged as a house.
    cWorldItem* house = Ground(10, 10, 0x4064);
    house->movable = 0;
    cWorldItem* fixedHouse = Ground(20, 10, 0x4064);
    // Already at 2, so only the other house is counted and the message says 1.
    fixedHouse->movable = 2;

    cCharacter* wearer = NewChar(100, 100);
    std::vector<cWorldItem*> fixed;
    // Eight items on the layers that must become fixed; one is set to 2 below, which leaves the 7
    // of the message.
    for (uint8_t layer : {11, 16, 21, 25, 26, 27, 28, 29}) fixed.push_back(Wear(wearer, 0x0E75, layer));
    cWorldItem* hat = Wear(wearer, 0x1715, 6);
    hat->movable = 1;
    cWorldItem* onGround = Ground(30, 10, 0x0E75);
    // Has a fixed layer's number but is worn by nobody: the layer alone must not make an item
    // immovable.
    onGround->layer = 21;
    onGround->movable = 1;
    fixed[0]->movable = 2;  // already immovable: not counted

    ConsoleCapture con;
    FixHouseAndWornMovability();
    EXPECT_EQ(house->movable, 2);
    for (const cWorldItem* item : fixed) EXPECT_EQ(item->movable, 2);
    EXPECT_EQ(hat->movable, 1);
    EXPECT_EQ(onGround->movable, 1);
    EXPECT_EQ(con.Text(), "updated 1 houses to be unmoveable\n7 worn items made unmovable (7+0)\n");

    con.Clear();
    // Everything is at 2 by now, so a second run changes nothing and prints nothing.
    FixHouseAndWornMovability();
    EXPECT_EQ(con.Text(), "");
    delete multiStore;
    multiStore = nullptr;
}

TEST_F(GarbageTest, AllItemsGoOutByTheItemPacketsRules) {
    cCharacter* gm = nullptr;
    const int32_t player = Player(100, 100);
    const int32_t staff = Player(101, 100, 2, &gm);
    gm->priv = 0x01;
    cWorldItem* near = Ground(102, 102);
    cWorldItem* hidden = Ground(103, 102);
    // Keeps the item from ordinary players; the client with the staff right still gets it.
    hidden->visible = 1;
    Ground(600, 600);
    Wear(CharOf(player), 0x1715, 6);
    SentAll({player, staff});
    SendAllItems(player);
    SendAllItems(staff);
    auto sent = SentAll({player, staff});
    // Keeps the order of sending, so the comparisons below check order as well as content.
    auto serials = [](const std::vector<SentPacket>& packets) {
        std::vector<uint32_t> out;
        for (const auto& p : packets)
            if (p.id == 0x1A) out.push_back(p.U32(3) & 0x7FFFFFFF);
        return out;
    };
    EXPECT_EQ(serials(sent[0]), std::vector<uint32_t>{static_cast<uint32_t>(near->serial)});
    EXPECT_EQ(serials(sent[1]),
              (std::vector<uint32_t>{static_cast<uint32_t>(near->serial), static_cast<uint32_t>(hidden->serial)}));
    EXPECT_TRUE(Only(sent[0], 0x2E).empty());
}

TEST_F(GarbageTest, GmMoveEffectByChoice) {
    cCharacter* gm = nullptr;
    const int32_t slot = Player(200, 300, 2, &gm);
    gm->pos.z = 5;
    const int32_t watcher = Player(202, 300);
    struct Case {
        int32_t choice;
        uint16_t effect;  // 0: none
        // Choices 1 to 6 each have an effect, only 1 has a sound, and 0 and 7 stand for values
        // outside the range, which play nothing.
        bool sound;
    } cases[] = {{1, 0x3709, true},  {2, 0x373A, false}, {3, 0x374A, false}, {4, 0x375A, false},
                 {5, 0x376A, false}, {6, 0x377A, false}, {7, 0, false},      {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        gm->gmMoveEffect = c.choice;
        SentAll({slot, watcher});
        PlayGmMoveEffect(slot);
        auto sent = SentAll({slot, watcher});
        auto effects = Only(sent[1], 0x70);
        auto sounds = Only(sent[1], 0x54);
        if (c.effect == 0) {
            EXPECT_TRUE(effects.empty());
        } else {
            ASSERT_EQ(effects.size(), 1u);
            EXPECT_EQ(effects[0].U16(10), c.effect);
            // The effect is placed one tile further on both axes and ten higher than the
            // character: (200, 300, 5) gives (201, 301, 15).
            EXPECT_EQ(effects[0].U16(12), 201);
            EXPECT_EQ(effects[0].U16(14), 301);
            EXPECT_EQ(effects[0].U8(16), 15);
            EXPECT_EQ(effects[0].U8(22), 9);
            EXPECT_EQ(effects[0].U8(23), 25);
        }
        ASSERT_EQ(sounds.size(), c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(sounds[0].U16(2), 0x208);
        }
    }
    gm->gmMoveEffect = 1;
    // Choice 1 would play both effect and sound, so the empty result shows that this bit silences
    // both.
    gm->priv2 |= 0x08;
    SentAll({slot, watcher});
    PlayGmMoveEffect(slot);
    EXPECT_TRUE(SentAll({slot, watcher})[1].empty());
}

// The GCOLLECT command, its GM menu row and the who-list's move effect
// reach the collector and the effect.
TEST_F(GarbageTest, CommandAndMenuCollect) {
    cCharacter* gm = nullptr;
    const int32_t slot = Player(100, 100, 2, &gm);
    cWorldItem* orphan = Loose();
    ASSERT_TRUE(orphan->SetContSerial(777777));
    command_gcollect(slot);
    EXPECT_TRUE(Gone(orphan));

    // Fills the entries called below, so it has to come before them; the command above is called
    // directly and does not need it.
    InstallHousekeepingEntries();
    cWorldItem* another = Loose();
    ASSERT_TRUE(another->SetContSerial(777778));
    menuEntries.collectGarbage(slot);
    EXPECT_TRUE(Gone(another));
    // Choice 2 has an effect and no sound; here the mover's own client is the one that receives
    // it.
    gm->gmMoveEffect = 2;
    SentAll({slot});
    gumpReplyEntries.playGmMoveEffect(slot);
    EXPECT_EQ(Only(SentAll({slot})[0], 0x70).size(), 1u);
    // The entries are global, so they are put back to keep later tests from calling into this
    // one's set-up.
    menuEntries.Reset();
    gumpReplyEntries.Reset();
}

}  // namespace
