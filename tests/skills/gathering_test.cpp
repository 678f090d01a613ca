// Mining, lumberjacking, grave digging and fishing over a small map: grass,
// a patch of rock and mountain, a strip of water; the replies come through
// the target dispatcher as the client sends them.
#include "skills/gathering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "gm/gm_fixture.h"
#include "map/map_fixtures.h"
#include "map/regions.h"
#include "net/prompts.h"
#include "skills/oretable.h"
#include "skills/skills.h"

namespace {

// Drives the gathering skills on a tiny generated map and checks the exact messages, the items
// handed out, the stamina spent and what is left in the shared resource areas. The fixture builds
// map, scripts, ore table and one player, and replaces the skill check and the item trigger with
// recorders. Most tests open a target cursor, answer it and read the messages back; some call a
// handler directly. Where an outcome is random, a test seeds the generator, repeats the expected
// draws itself, then seeds it again for the real call, so the number and order of draws in the
// gathering code matter here.
constexpr uint16_t kGrass = 3;
constexpr uint16_t kRock = 0x00DC;
constexpr uint16_t kMountain = 0x00E0;
constexpr uint16_t kWater = 168;
constexpr uint16_t kCaveFloor = 0x0540;
constexpr uint16_t kCrate = 0x1003;
constexpr uint16_t kGrave = 0x0ED3;
constexpr uint16_t kTree = 0x0CCA;
constexpr uint16_t kSeaModel = 0x1797;  // a water static
constexpr uint16_t kPickaxe = 0x0E86;
constexpr int32_t kMining = 45;
constexpr int32_t kFishing = 18;

using Texts = std::vector<std::string>;

class GatherTest : public GmTest {
protected:
    // Areas and target callbacks are reset before the gathering targets are installed, so no test
    // starts with an area another one has dug out. The player comes last, once map and scripts are
    // in place.
    void SetUp() override {
        GmTest::SetUp();
        {
            ConsoleCapture quiet;
            ResetScriptManager();
        }
        checks_.clear();
        checkCalls_ = 0;
        // Results queued in checks_ are used up in order and an empty queue means success, so a
        // test queues just the failures it wants. The counter also shows when no check was made at
        // all.
        worldHooks.checkSkill = [](cCharacter*, int32_t, int16_t, int16_t) {
            ++checkCalls_;
            if (checks_.empty()) return true;
            const bool pass = checks_.front();
            checks_.pop_front();
            return pass;
        };
        triggers_.clear();
        worldHooks.triggerwitem = [](int32_t, cWorldItem* item, int32_t mode) {
            triggers_.push_back({item != nullptr ? item->serial : -1, mode});
        };
        OreTable = new cOreTable();
        OreType& dull = OreTable->types[0];
        snprintf(dull.name, sizeof dull.name, "%s", "Dull");
        dull.oreColor = 0x0973;
        OreTable->count = 1;
        ResetResourceGrids();
        ResetTargetCallbacks();
        InstallGatheringTargets();
        LoadMap();
        WriteScripts();
        slot_ = Playing(10, 10, 2, &ch_);
        // A dig takes 5 stamina and a catch 2, so this lets the long seeded loops run without a
        // refusal for tiredness.
        ch_->stamina = 30000;
        pack_ = Pack(ch_);
        Sent(slot_);
    }
    // The hooks point at recorders of this fixture and are cleared first. The global tables are
    // set to null after deletion, so nothing later can reach freed memory through them.
    void TearDown() override {
        worldHooks.checkSkill = nullptr;
        worldHooks.triggerwitem = nullptr;
        delete OreTable;
        OreTable = nullptr;
        FreeMapList();
        delete tileData;
        tileData = nullptr;
        delete multiStore;
        multiStore = nullptr;
        {
            ConsoleCapture quiet;
            ResetScriptManager();
        }
        GmTest::TearDown();
    }

    // Grass everywhere, rock at x 20..23 and mountain at x 24..27 of rows
    // 0..7, water in column 31.
    void LoadMap() {
        cTileDataWriter tiles;
        cArtIndexWriter art;
        cMultiWriter multis;
        // Four by four blocks of eight tiles give a map of 32 by 32, which makes column 31, the
        // water, its last one.
        cMapWriter map(4, 4);
        tiles.SetLand(kGrass, 0, "grass");
        tiles.SetLand(kRock, 0, "rock");
        tiles.SetLand(kMountain, 0, "mountain");
        tiles.SetLand(kWater, kTileImpassable | kTileWet, "water");
        tiles.SetTile(kCrate, 0, 3, 10, "crate");
        tiles.SetTile(0x1BE0, kTileStackable, 1, 2, "log");
        map.FillLand(kGrass, 0);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 20; x < 24; ++x) map.SetLand(x, y, kRock, 0);
            for (uint32_t x = 24; x < 28; ++x) map.SetLand(x, y, kMountain, 0);
        }
        for (uint32_t y = 0; y < 32; ++y) map.SetLand(31, y, kWater, -5);
        map.AddStatic(0, 31, kCrate, 0);
        multis.Add(100, {{kCrate, 0, 0, 0, 1}});
        LoadClientFiles(tiles, art, multis, map, dir_);
    }

    // The lists are kept to a single entry so that a find has one possible result: ITEMLIST 999
    // leads to the emerald 0F10 and GRAVELIST 0 to the bones 1B11. The fishing script starts
    // without sections, so a cast falls through to an ordinary fish.
    void WriteScripts() {
        WriteScript(SLOT_ITEMS, "items.scp",
                    "SECTION ITEM 700\n{\nID 0F10\nNAME emerald\n}\n"
                    "SECTION ITEM 701\n{\nID 170F\nNAME soggy shoes\n}\n"
                    "SECTION ITEM 702\n{\nID 1B11\nNAME old bones\n}\n"
                    "SECTION ITEMLIST 999\n{\n700\n}\nEOF\n");
        WriteScript(SLOT_FISHING, "fishing.scp", "EOF\n");
        WriteScript(SLOT_NECRO, "necro.scp", "SECTION GRAVELIST 0\n{\nITEM 702 You find some old bones.\n}\nEOF\n");
    }
    // Replaces whatever script the slot holds, so a test can call it again to swap the lists
    // halfway through. The text must be on disk before the new cScript is built from that path. A
    // failed ASSERT_TRUE leaves this helper but not the test that called it.
    void WriteScript(int slot, const char* name, const std::string& text) {
        ASSERT_TRUE(WriteFileText(Path(name), text));
        ConsoleCapture quiet;
        delete scriptSlots[slot];
        scriptSlots[slot] = new cScript(Path(name).c_str(), 0);
    }

    // Static and given its character, because tests with several miners need a pack for each of
    // them. The handlers look for a worn pack: the lumberjacking test takes it off and gets a
    // refusal.
    static cWorldItem* Pack(cCharacter* ch) {
        cWorldItem* pack = itemManager->NewItem(true);
        pack->SetId(0x0E75);
        EXPECT_TRUE(pack->SetContSerial(ch->serial));
        pack->layer = 21;
        pack->type = 1;
        return pack;
    }
    cWorldItem* InPack(uint16_t id) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        EXPECT_TRUE(item->SetContSerial(pack_->serial));
        return item;
    }

    // One cursor answered; the system messages the player got.
    Texts Use(int32_t cursor, uint16_t x, uint16_t y, int8_t z = 0, uint16_t model = 0, int32_t slot = -1) {
        // A default argument cannot name a non-static member, so -1 stands for the fixture's own
        // player.
        if (slot < 0) slot = slot_;
        TargetCursor(slot, cursor, "");
        // Drops the packets of the cursor itself, so that Output holds just what the answer
        // caused.
        Sent(slot);
        Answer(slot, 0, x, y, z, model);
        return Output(slot).messages;
    }
    Texts Dig(uint16_t x, uint16_t y, int8_t z = 0, uint16_t model = 0, int32_t slot = -1) {
        return Use(51, x, y, z, model, slot);
    }
    // Sends the reply of a client that gave up the cursor, with 0xFFFF for both coordinates. The
    // cursor has to be opened first, because the reply repeats the number stored for the slot.
    Texts Cancel(int32_t cursor) {
        TargetCursor(slot_, cursor, "");
        Sent(slot_);
        Dispatch(slot_, Reply(static_cast<uint32_t>(targetNumber[static_cast<uint32_t>(slot_)]), 0, 0xFFFF, 0xFFFF, 0, 0));
        return Output(slot_).messages;
    }
    Texts Fish(uint16_t x, uint16_t y, uint16_t model = kSeaModel) { return Use(45, x, y, 0, model); }
    // Calls the handler with a hand-made context and skips cursor and dispatcher;
    // TheAxeOnATreeChopsThroughItsCursor covers that route. The plane is the character's own.
    Texts Chop(uint16_t x, uint16_t y) {
        TargetContext t{};
        t.slot = slot_;
        t.replier = ch_;
        t.reply = {76, 0, x, y, 0, kTree};
        t.location = cCoord(x, y, 0, ch_->pos.plane);
        cSkills::LumberjackTarget(t);
        return Output(slot_).messages;
    }

    // Sums amounts, not item objects: one stack of ten logs counts as 10. The colour is left open
    // with -1.
    int32_t CountInPack(uint16_t id) const { return ch_->CountItems(id, -1, -1); }
    cWorldItem* FirstInPack(uint16_t id) const {
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && item->deleted == 0 && item->GetId() == id && item->contSerial == pack_->serial)
                return item;
        }
        return nullptr;
    }
    // A container serial of -1 marks an item lying in the world. The pointers are gathered before
    // anything is returned, so callers can delete the fish while they loop over the result.
    std::vector<cWorldItem*> GroundFish() const {
        std::vector<cWorldItem*> out;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && item->deleted == 0 && item->contSerial == -1 && item->GetId() >= 0x09CC &&
                item->GetId() <= 0x09CE)
                out.push_back(item);
        }
        return out;
    }

    // The recorders are static because the hook lambdas capture nothing and have no fixture object
    // to reach. Being static, they outlive a test, which is why SetUp empties them.
    static inline std::deque<bool> checks_;
    static inline int checkCalls_ = 0;
    struct TriggerCall {
        int32_t item;
        int32_t mode;
    };
    static inline std::vector<TriggerCall> triggers_;
    int32_t slot_ = -1;
    cCharacter* ch_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

const Texts kOre{"You place some dull ore in your pack."};

// Either message counts, since an unseeded cast may turn out exotic. Comparing the whole list also
// rules out extra messages.
bool IsCatch(const Texts& t) {
    return t == Texts{"You pull out a fish!"} || t == Texts{"You pull out an exotic fish!"};
}
const Texts kNoMetal{"There is no metal here to mine."};

// Calls RegrowCell directly with a full amount of 10, a step of 3 and 600000 ms between steps.
// After 1800000 ms three steps give 9; after 2400000 ms four would give 12, which is cut to 10.
// The next time moves even when the area was already full. In the last case now minus next, read
// as a signed 32-bit number, is negative, so a signed comparison would take the area for not yet
// due.
TEST(ResourceRegrowth, StepsPerRespawnTimeUpToTheFullAmount) {
    const uint32_t minute10 = 600000;
    struct Case {
        const char* what;
        uint32_t set;      // when the area's next time was set (next = set + respawn)
        uint32_t now;
        int32_t amount;
        int32_t expected;
        bool nextMoved;    // next = now + respawn afterwards
    } cases[] = {
        {"not yet due", 1000, 1000 + 599999, 0, 0, false},
        {"one step", 1000, 1000 + 600000, 0, 3, true},
        {"three steps", 1000, 1000 + 1800000, 0, 9, true},
        {"capped at the full amount", 1000, 1000 + 2400000, 0, 10, true},
        {"a full area stays full", 1000, 1000 + 600000, 10, 10, true},
        {"set just before the wrap", 0xFFFFFF00u, 0xFFFFFF00u + 1200000u, 0, 6, true},
        {"left since long before the wrap", 0x00100000u, 0x00100000u + 0x90000000u, 1, 10, true},
    };
    for (const Case& c : cases) {
        int32_t amount = c.amount;
        uint32_t next = c.set + minute10;
        RegrowCell(amount, next, 10, 3, minute10, c.now);
        EXPECT_EQ(amount, c.expected) << c.what;
        if (c.nextMoved) {
            EXPECT_EQ(next, c.now + minute10) << c.what;
        }
    }
}

// MINECHECK 0 lets the grass be mined, so the tests of amounts need no rock.
TEST_F(GatherTest, AFullAreaGivesTenDigsAndRegrowsThreePerRespawn) {
    srvParms.MINECHECK = 0;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Dig(11, 11), kOre) << i;
    EXPECT_EQ(Dig(11, 11), kNoMetal);
    // Holds when each of the ten digs gave either one 0x19B9 or five 0x19BA. With eight of the
    // first kind and two of the second, the pack has 8 + 10 = 18, and 10 + 4 * 10 / 5 is 18 too.
    EXPECT_EQ(CountInPack(0x19B9) + CountInPack(0x19BA), 10 + 4 * CountInPack(0x19BA) / 5);
    cWorldItem* ore = FirstInPack(0x19B9);
    ASSERT_NE(ore, nullptr);
    EXPECT_STREQ(ore->name, "Dull Ore");
    EXPECT_EQ(ore->GetColor(), 0x0973);
    // The fill set the next regrowth 600 s ahead: then three units are back.
    AdvanceClock(600000);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Dig(11, 11), kOre) << i;
    EXPECT_EQ(Dig(11, 11), kNoMetal);
}

// With a side of ten, x 10 and x 19 both fall in area 1 and x 20 in area 2. Five digs by each of
// the first two miners use up the ten units, although they point at different tiles, while the
// third still gets ore.
TEST_F(GatherTest, MinersShareOnlyTheirOwnArea) {
    srvParms.MINECHECK = 0;
    cCharacter* other = nullptr;
    const int32_t otherSlot = Playing(19, 19, 2, &other);  // same 10 by 10 area
    other->stamina = 30000;
    Pack(other);
    cCharacter* far = nullptr;
    const int32_t farSlot = Playing(20, 10, 2, &far);  // ten tiles east: the next area
    far->stamina = 30000;
    Pack(far);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Dig(11, 11), kOre);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Dig(18, 18, 0, 0, otherSlot), kOre);  // another rock, same area
    EXPECT_EQ(Dig(12, 12), kNoMetal);
    EXPECT_EQ(Dig(21, 11, 0, 0, farSlot), kOre);
}

// The correction happens when the area is used, not when the parameter is set, so one dig and one
// chop are needed. Their messages don't matter here.
TEST_F(GatherTest, AnAreaSideBelowTenIsRaisedAndWrittenBack) {
    srvParms.MINECHECK = 0;
    resourceParms.ORE_RESPAWN_AREA = 5;
    Dig(11, 11);
    EXPECT_EQ(resourceParms.ORE_RESPAWN_AREA, 10);
    resourceParms.LOG_RESPAWN_AREA = 3;
    Chop(11, 11);
    EXPECT_EQ(resourceParms.LOG_RESPAWN_AREA, 10);
}

// Settings 0 and 2 take grass and a static alike. Setting 1 wants rock, mountain or a cave floor,
// and a static is judged by its own model: a crate is refused even where the land below it is
// rock.
TEST_F(GatherTest, TheTileTestByMineCheck) {
    const Texts refused{"You can't mine that!"};
    // Rock lies at x 20..23, mountain at 24..27 (rows 0..7), grass elsewhere.
    struct Case {
        int32_t minecheck;
        const char* what;
        uint16_t minerX, targetX, model;
        Texts expected;
    } cases[] = {
        {0, "grass", 10, 11, 0, kOre},
        {0, "a static", 10, 11, kCrate, kOre},
        {1, "grass", 10, 11, 0, refused},
        {1, "rock", 18, 21, 0, kOre},
        {1, "mountain", 25, 26, 0, kOre},
        {1, "a cave floor", 10, 11, kCaveFloor, kOre},
        {1, "a static on rock", 18, 21, kCrate, refused},
        {2, "grass", 10, 11, 0, kOre},
        {2, "a static", 10, 11, kCrate, kOre},
    };
    for (const Case& c : cases) {
        // Refills the areas so that no case depends on how many units the earlier ones took.
        ResetResourceGrids();
        srvParms.MINECHECK = c.minecheck;
        ch_->pos.x = c.minerX;
        // The rock ends at row 7, so the target is in row 5. That is five rows from the miner in
        // row 10, still within reach.
        EXPECT_EQ(Dig(c.targetX, 5, 0, c.model), c.expected) << "MINECHECK " << c.minecheck << ", " << c.what;
    }
}

// The map is chosen by the plane of the miner. With no map on plane 1 there is no land tile to
// recognise, so the dig is refused instead of falling back to the map of plane 0.
TEST_F(GatherTest, ARockTestReadsTheMinersOwnPlane) {
    srvParms.MINECHECK = 1;
    ch_->pos.x = 20;
    EXPECT_EQ(Dig(21, 5), kOre);
    // The same spot on a plane no map has is no rock.
    ch_->pos.plane = 1;
    EXPECT_EQ(Dig(21, 5), Texts{"You can't mine that!"});
}

TEST_F(GatherTest, AGraveIsDugOnlyAtItsOwnHeight) {
    srvParms.MINECHECK = 0;
    ch_->skill[kMining] = 1000;
    ch_->karma = 0;
    // Taking from a grave may first bring a message about lost karma, so only the last message is
    // compared.
    const Texts low = Dig(11, 11, 0, kGrave);
    EXPECT_LT(ch_->karma, 0) << "digging a grave costs karma";
    ASSERT_FALSE(low.empty());
    EXPECT_TRUE(low.back() == "You find some old bones." || low.back() == "You sifted through the dirt and found nothing.")
        << low.back();
    EXPECT_EQ(checkCalls_, 0) << "the grave takes no mining check";
    ch_->karma = 0;
    // The target is now ten above the miner: near enough to reach but too far off for a grave. The
    // same model is then mined like ground, gives ore and costs no karma.
    ch_->pos.z = 30;
    EXPECT_EQ(Dig(11, 11, 40, kGrave), kOre);
    EXPECT_EQ(ch_->karma, 0);
}

// At skill 150 a find needs a first draw of 0 from RandomInt(0, 1000). The replica makes that draw
// from the same seed, so the expected message is known for each seed before GraveDig runs.
TEST_F(GatherTest, GraveDiggingAtLowSkillFindsSomethingOnlyOnADrawOfZero) {
    ch_->skill[kMining] = 150;
    ch_->karma = -2000;  // no karma to lose: no message about it
    int found = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        bool expectFind = false;
        {
            // The inner block ends before the second ScopedSeed, so GraveDig starts again from the
            // first draw of the seed.
            ScopedSeed replica(seed);
            expectFind = RandomInt(0, 1000) <= 0;
        }
        ScopedSeed s(seed);
        cSkills::GraveDig(slot_);
        const Texts t = Output(slot_).messages;
        if (expectFind) {
            ++found;
            EXPECT_EQ(t, Texts{"You find some old bones."}) << seed;
        } else {
            EXPECT_EQ(t, Texts{"You sifted through the dirt and found nothing."}) << seed;
        }
    }
    EXPECT_EQ(CountInPack(0x1B11), found);
}

// Without any GRAVELIST section a successful dig falls back to plain bones. They come in several
// models, so all ids of both ranges are added up and must equal the number of messages.
TEST_F(GatherTest, GraveBonesWhenTheListGivesNothing) {
    WriteScript(SLOT_NECRO, "necro.scp", "EOF\n");
    ch_->skill[kMining] = 1000;
    ch_->karma = -2000;
    int bones = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ScopedSeed s(seed);
        cSkills::GraveDig(slot_);
        for (const std::string& t : Output(slot_).messages)
            if (t == "You have unearthed some old bones and placed them in your pack.") ++bones;
    }
    int32_t inPack = 0;
    for (uint16_t id = 0x1B11; id <= 0x1B1C; ++id) inPack += CountInPack(id);
    for (uint16_t id = 0x1AE0; id <= 0x1AE4; ++id) inPack += CountInPack(id);
    EXPECT_GT(bones, 0);
    EXPECT_EQ(inPack, bones);
}

// A grave list section with only its default message gives nothing and
// tells nothing, and no bones come instead.
TEST_F(GatherTest, AGraveListWithNothingToDrawEndsTheDig) {
    WriteScript(SLOT_NECRO, "necro.scp", "SECTION GRAVELIST 0\n{\nDEFAULT only a default\n}\nEOF\n");
    ch_->skill[kMining] = 1000;
    ch_->karma = -2000;
    int silent = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ScopedSeed s(seed);
        cSkills::GraveDig(slot_);
        const Texts t = Output(slot_).messages;
        // No message at all means the dig succeeded and reached the list; a failed one says that
        // nothing was found. At least one silent dig is required, or the check for missing bones
        // would prove nothing.
        if (t.empty()) {
            ++silent;
        } else {
            EXPECT_EQ(t, Texts{"You sifted through the dirt and found nothing."}) << seed;
        }
    }
    EXPECT_GT(silent, 0);
    int32_t inPack = 0;
    for (uint16_t id = 0x1B11; id <= 0x1B1C; ++id) inPack += CountInPack(id);
    for (uint16_t id = 0x1AE0; id <= 0x1AE4; ++id) inPack += CountInPack(id);
    EXPECT_EQ(inPack, 0);
}

// Follows the order of the tests in a dig. Being mounted or having less than 5 stamina refuses it
// before anything is paid. After that the 5 points are gone whatever the answer: cancelled 45, too
// far 40, too high 35, ore 30. The limits still reached are five tiles across and 25 in height.
TEST_F(GatherTest, RefusalsBeforeAndAfterThePointing) {
    srvParms.MINECHECK = 0;
    ch_->stamina = 50;
    ch_->onHorse = 1;
    EXPECT_EQ(Dig(11, 11), Texts{"You cant mine while you are mounted!"});
    EXPECT_EQ(ch_->stamina, 50);
    ch_->onHorse = 0;
    ch_->stamina = 4;
    EXPECT_EQ(Dig(11, 11), Texts{"You are too tired to mine."});
    EXPECT_EQ(ch_->stamina, 4);
    ch_->stamina = 50;
    EXPECT_TRUE(Cancel(51).empty());
    EXPECT_EQ(ch_->stamina, 45) << "a cancelled dig still costs its stamina";
    EXPECT_EQ(Dig(16, 11), Texts{"You are too far away to reach that"});
    ch_->pos.z = 0;
    EXPECT_EQ(Dig(11, 11, 26), Texts{"You are too far away to reach that"});
    EXPECT_EQ(Dig(15, 11, 25), kOre);
    EXPECT_EQ(ch_->stamina, 30);
}

// It is the miner's position that selects the area, not the target: from x 6099 the tile at 6100
// can be mined, while a miner standing on 6100 has no area and hears nothing.
TEST_F(GatherTest, AMinerBeyondTheGridGetsNoReply) {
    srvParms.MINECHECK = 0;
    ch_->pos.x = 6100;
    EXPECT_TRUE(Dig(6101, 10).empty());
    ch_->pos.x = 6099;
    EXPECT_EQ(Dig(6100, 10), kOre);
}

// The area holds ten units. If every failure took one, the metal would be gone after exactly ten;
// if none did, all 40 queued failures would pass. A count between the two shows that some do and
// some don't.
TEST_F(GatherTest, AFailedDigMayStillTakeAUnit) {
    srvParms.MINECHECK = 0;
    for (int i = 0; i < 40; ++i) checks_.push_back(false);
    int failures = 0;
    for (int i = 0; i < 40; ++i) {
        const Texts t = Dig(11, 11);
        if (t == kNoMetal) break;
        ASSERT_EQ(t, Texts{"You sifted thru the dirt and rocks, but found nothing useable."});
        ++failures;
    }
    EXPECT_GT(failures, 10) << "about one failure in two takes a unit";
    EXPECT_LT(failures, 40);
    EXPECT_EQ(CountInPack(0x19B9), 0);
}

TEST_F(GatherTest, SkilledMinersSometimesFindAGem) {
    srvParms.MINECHECK = 0;
    // The two loops make 260 digs from one area, far more than the usual ten units.
    resourceParms.ORE_PER_AREA = 1000;
    ch_->skill[kMining] = 850;
    int gems = 0;
    int ore = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        ScopedSeed s(seed);
        const Texts t = Dig(11, 11);
        if (t == Texts{"You place a gem in your pack."}) ++gems;
        else if (t == kOre) ++ore;
        else ADD_FAILURE() << (t.empty() ? "nothing" : t[0]);
    }
    EXPECT_GT(gems, 0);
    EXPECT_GT(ore, gems);
    EXPECT_EQ(CountInPack(0x0F10), gems);
    // One point below 850 no gem may appear, so each dig has to give ore.
    ch_->skill[kMining] = 849;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        ScopedSeed s(seed);
        EXPECT_EQ(Dig(11, 11), kOre);
    }
}

// With ORE_TRIGGER set, a successful dig hands the pickaxe to the trigger, stores the trigger
// number on the character and gives no ore. With an apple as the last used item there is neither
// trigger nor ore nor message.
TEST_F(GatherTest, TheOreTriggerRunsOnlyOnACarriedDiggingTool) {
    srvParms.MINECHECK = 0;
    resourceParms.ORE_TRIGGER = 5;
    cWorldItem* pickaxe = InPack(kPickaxe);
    ch_->lastUsedItem = pickaxe->serial;
    EXPECT_TRUE(Dig(11, 11).empty());
    ASSERT_EQ(triggers_.size(), 1u);
    EXPECT_EQ(triggers_[0].item, pickaxe->serial);
    EXPECT_EQ(triggers_[0].mode, 1);
    EXPECT_EQ(ch_->pendingTrigger, 5);
    EXPECT_EQ(CountInPack(0x19B9) + CountInPack(0x19BA), 0);

    cWorldItem* apple = InPack(0x09D0);
    ch_->lastUsedItem = apple->serial;
    ch_->pendingTrigger = 0;
    EXPECT_TRUE(Dig(11, 11).empty());
    EXPECT_EQ(triggers_.size(), 1u);
    EXPECT_EQ(ch_->pendingTrigger, 0);
    // Both digs took a unit from the area.
    resourceParms.ORE_TRIGGER = 0;
    // Ten units less the two spent above leave eight.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Dig(11, 11), kOre);
    EXPECT_EQ(Dig(11, 11), kNoMetal);
}

// A chop costs 5 stamina, even one out of reach, and gives ten logs. An area is good for three
// chops. The first message differs because there is no log stack in the pack yet.
TEST_F(GatherTest, Lumberjacking) {
    ch_->stamina = 50;
    EXPECT_EQ(Chop(16, 10), Texts{"You are to far away to reach that"});
    EXPECT_EQ(ch_->stamina, 45);
    EXPECT_EQ(Chop(15, 10), Texts{"You place some logs in your pack."});
    EXPECT_EQ(CountInPack(0x1BE0), 10);
    EXPECT_EQ(Chop(15, 10), Texts{"You place more logs in your pack."});
    EXPECT_EQ(CountInPack(0x1BE0), 20);
    EXPECT_EQ(Chop(15, 10), Texts{"You place more logs in your pack."});
    EXPECT_EQ(Chop(15, 10), Texts{"There is no more wood here to chop."});
    ch_->stamina = 4;
    EXPECT_EQ(Chop(15, 10), Texts{"You are too tired to chop."});

    // Without fresh areas the spent one could answer before the missing backpack is noticed.
    ResetResourceGrids();
    ch_->stamina = 50;
    pack_->SetContSerial(-1);
    pack_->MoveTo(1, 1, 0);
    EXPECT_EQ(Chop(15, 10), Texts{"No backpack to store logs"});
}

TEST_F(GatherTest, TheAxeOnATreeChopsThroughItsCursor) {
    ch_->pos = cCoord(10, 10, 0, 0);
    const Texts t = Use(76, 11, 10, 0, kTree);
    EXPECT_EQ(t, Texts{"You place some logs in your pack."});
}

// Fishing.

class FishTest : public GatherTest {
protected:
    // A cast here goes to the FISHLIST sections first. They start out empty, so a test sees
    // ordinary fish until it writes a list of its own.
    void SetUp() override {
        GatherTest::SetUp();
        fishingParms.FISHING_LOOT_PROBABILITY = -1;  // read unsigned: the list is always tried first
        WriteScript(SLOT_FISHING, "fishing.scp", "EOF\n");
    }
};

// From x 25 the water is six tiles away and in reach, from 24 it is seven. Distance is judged
// before water, so a water static seven rows off is still too far. The land in column 31 counts
// only if the character's plane has a map; a water static needs none.
TEST_F(FishTest, TheCastNeedsWaterWithinSixTiles) {
    fishingParms.FISHING_LOOT_PROBABILITY = 0;
    // Water lies in column 31.
    ch_->pos.x = 25;
    EXPECT_TRUE(IsCatch(Fish(31, 10, 0)));
    ch_->pos.x = 24;
    EXPECT_EQ(Fish(31, 10, 0), Texts{"You are too far away to reach that"});
    EXPECT_EQ(Fish(30, 10, 0), Texts{"You need to be closer to the water to fish!"});
    EXPECT_TRUE(IsCatch(Fish(30, 10, kSeaModel))) << "a water static counts wherever it stands";
    EXPECT_EQ(Fish(30, 17, kSeaModel), Texts{"You are too far away to reach that"});
    ch_->pos.plane = 1;
    ch_->pos.x = 25;
    EXPECT_EQ(Fish(31, 10, 0), Texts{"You need to be closer to the water to fish!"}) << "no map on that plane";
}

// With less than 2 stamina the cast ends before any skill check. A failed check costs nothing, so
// the same 2 points pay for the catch that follows. The fish lands on the ground, not in the pack.
TEST_F(FishTest, StaminaAndTheSkillCheck) {
    ch_->stamina = 1;
    EXPECT_EQ(Fish(11, 11), Texts{"You are too tired to fish, you need to rest!"});
    EXPECT_EQ(checkCalls_, 0);
    ch_->stamina = 2;
    checks_.push_back(false);
    EXPECT_EQ(Fish(11, 11), Texts{"You fish for a while, but fail to catch anything."});
    EXPECT_EQ(ch_->stamina, 2);
    EXPECT_TRUE(IsCatch(Fish(11, 11)));
    EXPECT_EQ(ch_->stamina, 0);
    EXPECT_EQ(GroundFish().size(), 1u);
}

// Skill 573 draws a tier from 0 to 57. Without a section for that exact tier the search goes down
// to the next one present: 55 finds 40, and 39 finds 0. The loop looks for a seed whose first draw
// is the wanted tier.
TEST_F(FishTest, LootTiersFallBackToTheNextLowerSection) {
    WriteScript(SLOT_FISHING, "fishing.scp",
                "SECTION FISHLIST 0\n{\nNOTE - from tier 0\n}\nSECTION FISHLIST 40\n{\nNOTE - from tier 40\n}\nEOF\n");
    ch_->skill[kFishing] = 573;
    std::vector<std::pair<int32_t, std::string>> wanted{{39, "from tier 0"}, {55, "from tier 40"}, {0, "from tier 0"}};
    for (const auto& [tier, text] : wanted) {
        uint32_t seed = 1;
        for (; seed < 100000; ++seed) {
            ScopedSeed replica(seed);
            if (RandomInt(0, 57) == tier) break;
        }
        ScopedSeed s(seed);
        // False means the list has settled the cast, even if it only told something; true means
        // nothing came of it and an ordinary fish may follow.
        EXPECT_FALSE(GiveFromSkillList(slot_, ch_, SLOT_FISHING, kFishing, "FISHLIST")) << tier;
        EXPECT_EQ(Output(slot_).messages, Texts{text}) << tier;
    }
}

TEST_F(FishTest, LootEntriesByKey) {
    WriteScript(SLOT_FISHING, "fishing.scp",
                "SECTION FISHLIST 0\n{\nDEFAULT You fish up something.\nITEM 701\n}\n"
                "SECTION FISHLIST 1\n{\nITEMLIST 999 A gem!\n}\n"
                "SECTION FISHLIST 2\n{\nDEFAULT only a default\n}\n"
                "SECTION FISHLIST 3\n{\nITEM 4242 no such item\n}\nEOF\n");
    // Skill 0 can draw no tier but 0, so the sections 1 to 3 stay out of play. ITEM 701 has no
    // text of its own and is told with the DEFAULT line.
    ch_->skill[kFishing] = 0;  // tier 0 only
    EXPECT_FALSE(GiveFromSkillList(slot_, ch_, SLOT_FISHING, kFishing, "FISHLIST"));
    EXPECT_EQ(Output(slot_).messages, Texts{"You fish up something."});
    EXPECT_EQ(CountInPack(0x170F), 1);
    // A list with nothing to draw ends the catch: nothing given, nothing
    // told, and no fish either.
    WriteScript(SLOT_FISHING, "fishing.scp", "SECTION FISHLIST 0\n{\nDEFAULT only a default\n}\nEOF\n");
    EXPECT_FALSE(GiveFromSkillList(slot_, ch_, SLOT_FISHING, kFishing, "FISHLIST"));
    EXPECT_TRUE(Output(slot_).messages.empty());
    EXPECT_TRUE(Fish(11, 11).empty());
    EXPECT_TRUE(GroundFish().empty());
    // No section at any tier, and an item that cannot be made: nothing given.
    EXPECT_TRUE(GiveFromSkillList(slot_, ch_, SLOT_FISHING, kFishing, "NOLIST"));
    WriteScript(SLOT_FISHING, "fishing.scp", "SECTION FISHLIST 0\n{\nITEM 4242 no such item\n}\nEOF\n");
    {
        ConsoleCapture quiet;
        EXPECT_TRUE(GiveFromSkillList(slot_, ch_, SLOT_FISHING, kFishing, "FISHLIST"));
    }
    WriteScript(SLOT_FISHING, "fishing.scp", "SECTION FISHLIST 0\n{\nITEMLIST 999 A gem!\n}\nEOF\n");
    EXPECT_FALSE(GiveFromSkillList(slot_, ch_, SLOT_FISHING, kFishing, "FISHLIST"));
    EXPECT_EQ(Output(slot_).messages, Texts{"A gem!"});
    EXPECT_EQ(CountInPack(0x0F10), 1);
}

// Bit 0x01 of the region together with GUARDSACTIVE stops the NPC entry. The list then reports
// that nothing was given, no character is made, and the cast goes on to an ordinary fish.
TEST_F(FishTest, AMonsterIsNotCaughtInAGuardedTown) {
    WriteScript(SLOT_FISHING, "fishing.scp", "SECTION FISHLIST 0\n{\nNPC 1401 It rises!\n}\nEOF\n");
    const uint8_t here = FindRegion(ch_->pos.x, ch_->pos.y);
    const uint8_t saved = region[here].flags;
    region[here].flags = static_cast<uint8_t>(saved | 0x01);
    srvParms.GUARDSACTIVE = 1;
    const int32_t before = charManager->GetCharCount();
    EXPECT_TRUE(GiveFromSkillList(slot_, ch_, SLOT_FISHING, kFishing, "FISHLIST"));
    EXPECT_EQ(charManager->GetCharCount(), before);
    EXPECT_TRUE(IsCatch(Fish(11, 11)));
    // The region table is global, so the flags are put back. The checks above are EXPECTs, which
    // don't leave the test, so this line is reached even when one fails.
    region[here].flags = saved;
}

// A pile of 15 two tiles away takes the fish and becomes 16. A full pile that near blocks the spot
// and the fish is lost. Three tiles away, or on another plane, the pile is ignored and the fish
// lies down on its own.
TEST_F(FishTest, FishPileUpToSixteenWithinTwoTiles) {
    struct Case {
        uint16_t amount;
        int dx;
        uint8_t plane;
        bool joins;
        const char* text;
    } cases[] = {
        {15, 2, 0, true, "You pull out a fish!"},
        {16, 2, 0, false, "you catch a fish, but no place for it left"},
        {16, 3, 0, false, "You pull out a fish!"},
        {16, 1, 1, false, "You pull out a fish!"},
    };
    fishingParms.FISHING_LOOT_PROBABILITY = 0;
    for (const Case& c : cases) {
        for (cWorldItem* f : GroundFish()) itemManager->DeleteItem(f);
        // The kind is drawn after the loot roll; a pile of every kind lies there.
        std::vector<cWorldItem*> piles;
        for (uint16_t id = 0x09CC; id <= 0x09CE; ++id) {
            cWorldItem* pile = itemManager->NewItem(true);
            pile->SetId(id);
            pile->amount = c.amount;
            pile->SetContSerial(-1);
            pile->pos.plane = c.plane;
            pile->MoveTo(ch_->pos.x + c.dx, ch_->pos.y, 0);
            piles.push_back(pile);
        }
        // Repeats the draws of a cast in their order: loot roll, kind, exotic roll. The last is
        // taken modulo 100, the divisor that belongs to the skill of 0 set below.
        uint32_t seed = 1;
        for (;; ++seed) {  // no exotic fish, no loot roll of 0
            ScopedSeed replica(seed);
            const int draw = RandomInt(0, 100);
            Random15();
            if (draw != 0 && Random15() % 100 != 0) break;
        }
        ch_->skill[kFishing] = 0;
        ScopedSeed s(seed);
        EXPECT_EQ(Fish(11, 11), Texts{c.text}) << c.amount << " at " << c.dx;
        int32_t total = 0;
        for (cWorldItem* p : piles) total += p->amount;
        // The three piles hold 3 * 15 + 1 = 46 after a join and stay at 3 * 16 = 48 otherwise.
        EXPECT_EQ(total, 3 * c.amount + (c.joins ? 1 : 0)) << c.amount << " at " << c.dx;
        EXPECT_EQ(GroundFish().size(), 3u + (c.joins || std::string(c.text) != "You pull out a fish!" ? 0u : 1u));
    }
}

// The divisor f sets the odds of an exotic fish: one in 100 at skill 0, one in 50 at 573, one in
// 13 at 1000. The replica makes the same draws and predicts the exact colour for each seed, with 0
// for a plain fish.
TEST_F(FishTest, ExoticFishByTheSkillsChance) {
    fishingParms.FISHING_LOOT_PROBABILITY = 0;
    struct Case {
        int32_t skill;
        int32_t f;
    } cases[] = {{0, 100}, {1000, 13}, {573, 50}};
    for (const Case& c : cases) {
        ch_->skill[kFishing] = static_cast<uint16_t>(c.skill);
        int exotic = 0;
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            int expectedColour = 0;
            {
                ScopedSeed replica(seed);
                if (RandomInt(0, 100) == 0) continue;  // would try the loot list
                Random15();                            // the kind
                if (Random15() % c.f == 0) {
                    // At (10, 10) the colour is 20 plus a draw of 0 to 9, so it lies between 20
                    // and 29.
                    int colour = (ch_->pos.x + ch_->pos.y + Random15() % 10) % 1001;
                    expectedColour = colour <= 1 ? 1001 : colour;
                }
            }
            // Clears the last catch, which could otherwise take the new fish into its pile and
            // spoil the count of one.
            for (cWorldItem* f : GroundFish()) itemManager->DeleteItem(f);
            ScopedSeed s(seed);
            const Texts t = Fish(11, 11);
            const std::vector<cWorldItem*> fish = GroundFish();
            ASSERT_EQ(fish.size(), 1u);
            EXPECT_EQ(fish[0]->GetColor(), expectedColour) << "skill " << c.skill << ", seed " << seed;
            EXPECT_EQ(fish[0]->type, 14);
            EXPECT_EQ(fish[0]->foodKinds & 0x42, 0x42);
            if (expectedColour != 0) ++exotic;
        }
        EXPECT_GT(exotic, 0) << c.skill;
    }
}

// The wording and the colour can disagree: a fish coloured 0x0100 is told as a plain one, because
// the low byte of its colour is 0.
TEST_F(FishTest, AColourWithAnEmptyLowByteIsTold_AsAPlainFish) {
    fishingParms.FISHING_LOOT_PROBABILITY = 0;
    ch_->skill[kFishing] = 1000;  // f = 13
    // Find a draw that makes the fish exotic, then stand where it comes out 0x0100.
    for (uint32_t seed = 1; seed < 100000; ++seed) {
        int extra = -1;
        {
            ScopedSeed replica(seed);
            if (RandomInt(0, 100) == 0) continue;
            Random15();
            if (Random15() % 13 != 0) continue;
            extra = Random15() % 10;
        }
        ch_->pos.x = 20;
        // Chosen so that x, y and the draw add up to 0x0100, which is 256. With a draw of 4, y is
        // 232, and 20 + 232 + 4 = 256. That row lies beyond the small map, but Fish points at a
        // water static, which needs no land below it.
        ch_->pos.y = static_cast<uint16_t>(0x0100 - 20 - extra);
        ScopedSeed s(seed);
        EXPECT_EQ(Fish(21, ch_->pos.y), Texts{"You pull out a fish!"});
        const std::vector<cWorldItem*> fish = GroundFish();
        ASSERT_EQ(fish.size(), 1u);
        EXPECT_EQ(fish[0]->GetColor(), 0x0100);
        // One fitting seed is enough; running out of seeds ends in the failure below.
        return;
    }
    FAIL() << "no seed gave an exotic fish";
}

}  // namespace
