// The passes over a freshly loaded world: links rebuilt, dangerous values
// corrected, read back from the records, the indexes and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/console.h"
#include "core/serialmultimap.h"
#include "net/packets_fixture.h"
#include "server/Timing.h"
#include "server/TmpEff.h"
#include "server/fixups.h"
#include "support/support.h"

namespace {

// Only the x coordinate decides what an object stands on in these tests: 12 is the house, 20 the
// boat, and at any other x, such as 300 or 400, the lookup finds no multi.
constexpr int kHouseX = 12;
constexpr int kBoatX = 20;

// The lookup lambda in SetUp captures nothing, so it reaches the two multis through these
// pointers. They are set anew for each test.
cWorldItem* house = nullptr;
cWorldItem* boat = nullptr;

class FixupsTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        house = Ground(kHouseX, 50, 0x4064);
        boat = Ground(kBoatX, 50, 0x4000);
        // Besides its id, the type 117 sets the boat apart from the house. The cases rely on the
        // two being treated differently: a character is filed on the boat but not on the house.
        boat->type = 117;
        // The y coordinate is ignored, so the cases can line up several objects on one multi at y
        // 51, 52 and so on. The house and the boat are also found at their own positions.
        worldHooks.findMultiAt = [](const cCoord& at) -> cWorldItem* {
            if (at.x == kHouseX) return house;
            if (at.x == kBoatX) return boat;
            return nullptr;
        };
    }
    void TearDown() override {
        // Cleared before the base class tears the world down, so from here on the lookup can only
        // answer null.
        house = boat = nullptr;
        ResetPeriodicChecks();
        PacketsTest::TearDown();
    }
    // Makes an item with a proper container link: SetContSerial reports whether it took the link,
    // and a refusal fails the test. The broken links of the cases are written with
    // SetContSerialRaw instead.
    static cWorldItem* In(const cWorldItem* container, uint16_t id = 0x0F0E) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        EXPECT_TRUE(item->SetContSerial(container->serial));
        return item;
    }
    // Tells whether the area iterator around the character's own position yields that very
    // character. The walk ends after 1000 entries, so an iterator that never runs out gives false
    // instead of hanging the test.
    static bool InGrid(const cCharacter* ch) {
        cAreaCharIterator around(ch->pos);
        for (int n = 0; n < 1000; ++n) {
            const cCharacter* c = around.Next();
            if (c == nullptr) return false;
            if (c == ch) return true;
        }
        return false;
    }
    // A link to a multi has two sides, the multiSerial field of the object and this index from the
    // multi's serial to those on it. The cases check both, since one could be corrected without
    // the other.
    static std::vector<int32_t> Riders(const cWorldItem* multi) { return multichars.GetValues(multi->serial); }
    static bool Holds(const std::vector<int32_t>& v, int32_t s) { return std::find(v.begin(), v.end(), s) != v.end(); }
};

// Each case builds its world, runs the passes of start-up in their order and
// checks what they left.
TEST_F(FixupsTest, LoadedWorldIsRelinkedAndCorrected) {
    // Each case is a void function, so a failed ASSERT inside it leaves only that case; the loop
    // at the end still cleans up and goes on to the next one.
    struct Case {
        const char* what;
        std::function<void(LogCapture&, ConsoleCapture&)> run;
    };
    // Every case goes through all four passes, so whatever it sets up also has to come through the
    // passes aimed at the other cases.
    auto runAll = [] {
        RunPostLoadPasses();
        RelinkMultis();
        RelinkGlowItems();
        CheckWorldIntegrity();
    };
    const Case cases[] = {
        {"three self-references",
         [&](LogCapture& log, ConsoleCapture& con) {
             cWorldItem* item = Ground(300, 300);
             snprintf(item->name, sizeof item->name, "loop");
             // The raw setters let the item name itself as container and owner, the state a
             // damaged save would load.
             item->SetContSerialRaw(item->serial);
             item->SetOwnSerialRaw(item->serial);
             item->spawnSerial = item->serial;
             runAll();
             EXPECT_EQ(item->contSerial, -1);
             EXPECT_EQ(item->ownSerial, -1);
             EXPECT_EQ(item->spawnSerial, -1);
             EXPECT_TRUE(log.Contains('W', "ALERT ! item loop [serial: " + std::to_string(item->serial) +
                                                  "] has dangerous container value, autocorrecting"));
             EXPECT_TRUE(log.Contains('W', "has dangerous owner value"));
             // The console text is framed by newlines, which the log line is not asked to have.
             EXPECT_NE(con.Text().find("\nALERT ! item loop [serial: " + std::to_string(item->serial) +
                                       "] has dangerous spawn value\n"),
                       std::string::npos);
             // A self-reference alone costs the item only its links: they become -1 and the item
             // stays.
             EXPECT_EQ(item->deleted, 0);
         }},
        {"negative serial that is its own container",
         [&](LogCapture& log, ConsoleCapture& con) {
             // The item has two faults at once: its serial is negative, and its container is that
             // same -7. Both must be reported, the link corrected to -1 and the item deleted.
             cWorldItem* item = itemManager->NewItem(false);
             item->serial = -7;
             snprintf(item->name, sizeof item->name, "bad");
             item->SetContSerialRaw(-7);
             runAll();
             EXPECT_TRUE(log.Contains('W', "ALERT ! item bad [serial: -7] has dangerous container value"));
             EXPECT_EQ(log.Count('E'), 0);
             EXPECT_NE(con.Text().find("\nALERT ! item bad [serial: -7] has dangerous serial value, deleted\n"),
                       std::string::npos);
             EXPECT_EQ(item->contSerial, -1);
             // Deletion is a mark here. The item can still be read until PurgeDeleted runs at the
             // end of the loop.
             EXPECT_NE(item->deleted, 0);
         }},
        {"on a house against on a boat",
         [&](LogCapture&, ConsoleCapture&) {
             cCharacter* onHouse = NewChar(kHouseX, 50);
             cCharacter* onBoat = NewChar(kBoatX, 50);
             cCharacter* away = NewChar(400, 50);
             // What the loader filed from the saved serials.
             ASSERT_TRUE(onHouse->SetMultiSerial(house->serial));
             ASSERT_TRUE(away->SetMultiSerial(boat->serial));
             runAll();
             // The house rider loses the link he was loaded with, while the boat rider, who had
             // none, gains one from where he stands.
             EXPECT_EQ(onHouse->multiSerial, -1);
             EXPECT_FALSE(Holds(Riders(house), onHouse->serial));
             EXPECT_EQ(onBoat->multiSerial, boat->serial);
             EXPECT_TRUE(Holds(Riders(boat), onBoat->serial));
             EXPECT_EQ(away->multiSerial, boat->serial);  // no multi where he stands: unchanged
         }},
        {"the house item itself and an item in it",
         [&](LogCapture&, ConsoleCapture&) {
             cWorldItem* chair = Ground(kHouseX, 51);
             cWorldItem* packed = In(chair);
             runAll();
             // The lookup at the house's own position answers the house itself, so without an
             // exception it would be filed as lying on itself. The packed item has a container and
             // is not filed either.
             EXPECT_EQ(house->multiSerial, -1);
             EXPECT_EQ(chair->multiSerial, house->serial);
             EXPECT_TRUE(Holds(multiitems.GetValues(house->serial), chair->serial));
             EXPECT_EQ(packed->multiSerial, -1);
         }},
        {"a multi's own parts stay unfiled, what lies on it is filed",
         [&](LogCapture&, ConsoleCapture&) {
             // The boat's parts are named by the boat; the house's are its
             // door, its sign and the fitting fixed in place with it.
             cWorldItem* tiller = Ground(kBoatX, 51, 0x3E4E);
             cWorldItem* plank1 = Ground(kBoatX, 52, 0x3EB1);
             cWorldItem* plank2 = Ground(kBoatX, 53, 0x3EB2);
             cWorldItem* hold = Ground(kBoatX, 54, 0x3EAE);
             boat->SetMoreB(static_cast<uint32_t>(tiller->serial));
             boat->morex = plank1->serial;
             boat->morey = plank2->serial;
             boat->morez = hold->serial;
             cWorldItem* cargo = Ground(kBoatX, 55, 0x0E3C);
             worldHooks.isDoor = [](uint16_t id) { return id == 0x0675; };
             cWorldItem* door = Ground(kHouseX, 52, 0x0675);
             cWorldItem* sign = Ground(kHouseX, 53, 0x0BD2);
             cWorldItem* fitting = Ground(kHouseX, 54, 0x0B40);
             // The fitting and the chair share the id 0x0B40, so only movable 2 tells the fixed
             // part from the furniture that must be filed.
             fitting->movable = 2;
             cWorldItem* chair = Ground(kHouseX, 55, 0x0B40);
             // A part filed before the relink (a second relink) comes out.
             ASSERT_TRUE(plank1->SetMultiSerial(boat->serial));
             runAll();
             for (const cWorldItem* part : {tiller, plank1, plank2, hold}) {
                 EXPECT_EQ(part->multiSerial, -1) << part->GetId();
                 EXPECT_FALSE(Holds(multiitems.GetValues(boat->serial), part->serial)) << part->GetId();
             }
             for (const cWorldItem* part : {door, sign, fitting}) {
                 EXPECT_EQ(part->multiSerial, -1) << part->GetId();
                 EXPECT_FALSE(Holds(multiitems.GetValues(house->serial), part->serial)) << part->GetId();
             }
             EXPECT_TRUE(Holds(multiitems.GetValues(boat->serial), cargo->serial));
             EXPECT_TRUE(Holds(multiitems.GetValues(house->serial), chair->serial));
             worldHooks.isDoor = nullptr;
         }},
        {"glowing item in a bag on the ground and in a pack",
         [&](LogCapture&, ConsoleCapture&) {
             cCharacter* carrier = NewChar(500, 500);
             cWorldItem* pack = Wear(carrier, 0x0E75, 21);
             cWorldItem* groundBag = Ground(600, 600, 0x0E76);
             cWorldItem* packBag = In(pack, 0x0E76);
             cWorldItem* lightA = Ground(700, 700);
             cWorldItem* lightB = Ground(700, 700);
             cWorldItem* lampA = In(groundBag);
             cWorldItem* lampB = In(packBag);
             // A glowing item names its light by serial. Both lights start at 700,700, and only
             // the one whose lamp is carried may move.
             lampA->glow = lightA->serial;
             lampB->glow = lightB->serial;
             runAll();
             EXPECT_EQ(lightA->pos.x, 700);
             // From lampB the containers lead through packBag and the pack to the carrier at
             // 500,500, so its light moves there and the lamp is filed under him. From lampA they
             // end at a bag on the ground, so its light stays put.
             EXPECT_EQ(lightB->pos.x, 500);
             EXPECT_EQ(lightB->pos.y, 500);
             EXPECT_GE(SerialBucketFind(BucketOf(glowsp, carrier->serial), lampB->serial, 0), 0);
             EXPECT_LT(SerialBucketFind(BucketOf(glowsp, carrier->serial), lampA->serial, 0), 0);
         }},
        {"worn ring against one on the ground, and a worn ring of negative serial",
         [&](LogCapture&, ConsoleCapture&) {
             cCharacter* wearer = NewChar(800, 800);
             cCharacter* other = NewChar(810, 800);
             cWorldItem* ring = Wear(wearer, 0x108A, 8);
             ring->st2 = 5;
             ring->dx2 = -2;
             // Lies on the same tile as the other character, to show that being near a ring gives
             // no bonus; it has to be worn.
             cWorldItem* dropped = Ground(810, 800, 0x108A);
             dropped->st2 = 5;
             cWorldItem* bad = itemManager->NewItem(false);
             bad->serial = -9;
             bad->SetContSerialRaw(other->serial);
             // If this item counted before it is deleted, the other character would end with an
             // intelligence bonus of 7 instead of 0.
             bad->in2 = 7;
             runAll();
             EXPECT_EQ(wearer->strengthBonus, 5);
             EXPECT_EQ(wearer->dexterityBonus, -2);
             EXPECT_EQ(other->strengthBonus, 0);
             EXPECT_EQ(other->intelligenceBonus, 0);
             EXPECT_NE(bad->deleted, 0);
         }},
        {"pet of a deleted stable master, and one whose master lives",
         [&](LogCapture& log, ConsoleCapture& con) {
             cCharacter* master = Npc(900, 900);
             cCharacter* freed = Npc(950, 950);
             cCharacter* kept = Npc(960, 960);
             for (cCharacter* pet : {freed, kept}) {
                 // A stabled pet is off the map, so both are taken out of the grid first.
                 // Otherwise InGrid would find the freed one even if the pass had not put it back.
                 mapRegions->RemoveChar(pet);
                 pet->stablingTime = 40;
             }
             // No character has this serial, which stands for a stable master who is gone. The
             // index below is filled to match the field, as both sides are checked afterwards.
             freed->stableMaster = master->serial + 1000;
             kept->stableMaster = master->serial;
             stabledpets.Add(freed->stableMaster, freed->serial);
             stabledpets.Add(master->serial, kept->serial);
             runAll();
             EXPECT_EQ(freed->stableMaster, 0);
             EXPECT_EQ(freed->stablingTime, 0);
             EXPECT_TRUE(InGrid(freed));
             EXPECT_FALSE(stabledpets.Find(master->serial + 1000, freed->serial));
             EXPECT_TRUE(log.Contains('M', "Stabled animal got freed because stablemaster died"));
             EXPECT_NE(con.Text().find("stabled animal got freed because stablemaster died"), std::string::npos);
             EXPECT_EQ(kept->stableMaster, master->serial);
             EXPECT_FALSE(InGrid(kept));
             EXPECT_EQ(CountedStabledPets(), 1u);
             // The case takes out the index entry it added, so the next one starts without it.
             stabledpets.Remove(master->serial, kept->serial);
         }},
        {"follow target restored, a vanished one left alone",
         [&](LogCapture&, ConsoleCapture&) {
             cCharacter* leader = NewChar(1000, 1000);
             cCharacter* follower = Npc(1001, 1000);
             cCharacter* lost = Npc(1002, 1000);
             follower->followTarget = leader->serial;
             lost->followTarget = 123456;
             runAll();
             EXPECT_EQ(follower->GetFollowTarget(), leader);
             // The serial of a target who does not exist is kept as it was, not reset.
             EXPECT_EQ(lost->followTarget, 123456);
         }},
        {"negative serial character",
         [&](LogCapture& log, ConsoleCapture&) {
             cCharacter* ghost = NewChar(1100, 1100);
             snprintf(ghost->name, sizeof ghost->name, "ghost");
             mapRegions->RemoveChar(ghost);
             ghost->serial = -3;
             runAll();
             EXPECT_TRUE(log.Contains('W', "ALERT ! char ghost [serial: -3] has dangerous serial value"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh captures for each case, so that counts such as no 'E' entries cover that case
        // alone.
        LogCapture log;
        ConsoleCapture con;
        c.run(log, con);
        // The next case starts from a world without the objects of this one.
        cAllItemsIterator items;
        // The house and the boat are made once in SetUp and serve all cases, so they are spared.
        // Purging waits until both walks are over, so that no iterator stands on an object already
        // gone.
        for (cWorldItem* i = items.Current(); i != nullptr; items.Next(), i = items.Current())
            if (i != house && i != boat) itemManager->DeleteItem(i);
        cAllCharsIterator chars;
        for (cCharacter* ch = chars.GetChar(); ch != nullptr; chars.Next(), ch = chars.GetChar())
            charManager->DeleteChar(ch);
        itemManager->PurgeDeleted();
        charManager->PurgeDeleted();
        ResetPeriodicChecks();
    }
}

TEST_F(FixupsTest, TownHouseThatCannotBeReadIsWarnedAndUnripeCropsGrow) {
    static int asked = 0;
    // A static keeps its value when the test is repeated in one process, so it is set back here.
    asked = 0;
    worldHooks.loadTownhouse = [](cWorldItem*) {
        ++asked;
        // Reports every town house as unreadable. The deed and the house are each asked for once,
        // which gives the two calls and two warnings expected below.
        return false;
    };
    cWorldItem* deed = Ground(60, 60);
    deed->type = 222;
    cWorldItem* townhouse = Ground(61, 60);
    townhouse->type = 220;
    cWorldItem* cotton = Ground(62, 60, 3153);
    cWorldItem* ripe = Ground(63, 60, 3151);
    // Emptied first, so that the effects found later come from this run of the passes.
    tmpEffects.Clear();
    tmpEffects.Reserve(100);
    LogCapture log;
    RunPostLoadPasses();
    std::vector<int32_t> grown;
    for (int32_t i = 0; i < tmpEffects.Count(); ++i)
        if (tmpEffects.At(i)->number == 37) grown.push_back(tmpEffects.At(i)->destination);
    // Comparing the whole list proves two things: the crop 3153 got exactly one effect of number
    // 37, and the ripe 3151 got none.
    EXPECT_EQ(grown, std::vector<int32_t>{cotton->serial});
    (void)ripe;
    tmpEffects.Clear();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(log.Count('W'), 2);
    EXPECT_TRUE(log.Contains('W', "can't initialize townhouse"));
    EXPECT_EQ(deed->type, 222);
}

}  // namespace
