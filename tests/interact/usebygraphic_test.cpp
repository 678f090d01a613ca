/*
 * Checks what happens when a player uses an item whose graphic decides the effect. The tests build
 * items in the pack or on the ground, pass them to UseByGraphic through Use, and read the outcome
 * from the packets sent to the player and from the changed items, effects and globals. Skill
 * checks are steered by skillResult_ and recorded in checkedSkills_, while gumps are caught by a
 * hook in the shared useEntries, which SetUp installs before each test. The last test enters
 * through the packet dispatcher instead, to show that a double click reaches the same code.
 */
#include "interact/usebygraphic.h"

#include <cstring>

#include "core/globalstate.h"
#include "interact/itemuse_fixture.h"
#include "world/itemids.h"
#include "world/itemstuff.h"

namespace {

// Adds gump recording to the item-use fixture. The base SetUp must run first, because the helpers
// below rely on the user, pack and slot it prepares.
class UseByGraphicTest : public ItemUseTest {
protected:
    void SetUp() override {
        ItemUseTest::SetUp();
        gumps_.clear();
        // The lambda captures nothing, so it can reach gumps_ only because that member is static.
        // A gump opened without an item is recorded with serial -1.
        useEntries.sendScriptGump = [](int32_t, int32_t number, cWorldItem* item) {
            gumps_.push_back({number, item != nullptr ? item->serial : -1});
        };
    }

    std::vector<SentPacket> Use(cWorldItem* item) {
        // Drains the packets left from earlier steps, so that the returned list holds only what
        // this one use sent.
        Sent(slot_);
        UseByGraphic(slot_, user_, item);
        return Sent(slot_);
    }
    cWorldItem* InPack(uint16_t id, uint16_t amount = 1) {
        cWorldItem* item = Inside(pack_->serial, id);
        item->amount = amount;
        return item;
    }
    // A tool whose next wear roll loses a use (or not).
    void NextWear(bool loses) {
        // Picks a seed whose next draw gives the wanted result: a use is lost when Random15() % 4
        // is 0, so false accepts a remainder of 1, 2 or 3. The prediction holds only if the wear
        // roll is the first draw afterwards, so call this directly before the use.
        SeedSoThat([] { return Random15() % 4; }, [loses](int r) { return (r == 0) == loses; });
    }

    struct Gump {
        int32_t number;
        int32_t serial;
    };
    // Static storage outlives a single test, which is why SetUp empties it and why looped cases
    // that count gumps must clear it themselves.
    static inline std::vector<Gump> gumps_;
};

TEST_F(UseByGraphicTest, CursorRowsGiveTheirTargetAndPrompt) {
    struct Case {
        uint16_t id;
        int32_t target;
        const char* prompt;
        bool keepsSerial;  // the item's serial waits for the reply
    } cases[] = {
        {0x097A, 49, "What would you like to cook this on?", false},
        {0x09B9, 54, "What would you like to cook this on?", false},
        {0x09F1, 68, "What would you like to cook this on?", false},
        {0x1607, 69, "What would you like to cook this on?", false},
        {0x1609, 55, "What would you like to cook this on?", false},
        {0x09C1, 174, "Select dough to put this on.", false},
        {0x0DBF, 45, "Fish where?", false},
        {0x0DF8, 164, "Select your spin wheel to spin wool.", false},
        {0x0DF9, 166, "Select spinning wheel to spin cotton.", false},
        {0x0E1F, 165, "Select loom to make your cloth", false},
        {0x0FA0, 165, "Select loom to make your cloth", false},
        {0x0E21, 130, "Who will you use the bandages on?", false},
        {0x0F9D, 167, "Select material to use.", false},
        {0x0F9F, 128, "What cloth should I use these scissors on?", false},
        {0x0FF9, 173, "Select flour to pour this on.", false},
        {0x1026, 134, "Select material to use.", false},
        {0x1035, 134, "Select material to use.", false},
        {0x104D, 185, "Select part to combine with", true},
        {0x1050, 185, "Select part to combine with", true},
        {0x1051, 184, "Select part to combine it with.", true},
        {0x105E, 184, "Select part to combine it with.", true},
        {0x1053, 183, "Select part to combine that with.", true},
        {0x105C, 183, "Select part to combine that with.", true},
        {0x14FE, 162, "What lock would you like to pick?", false},
        {0x19B7, 52, "Select forge to smelt ore on.", false},
        {0x1EBC, 180, "Select material to use.", false},
        {0x0F52, 86, "What would you like to use that on ?", false},  // dagger
        {0x13FF, 86, "What would you like to use that on ?", false},  // katana
        {0x0F43, 76, "What would you like to use that on ?", false},  // hatchet
        {0x0E9B, 108, "What do you wish to grind with your mortar and pestle?", true},
        {0x19BA, 52, "Select forge to smelt ore on.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starts each row from 0. Otherwise a serial stored by a row that keeps one would still be
        // there for the next row and hide whether that row stored anything.
        SetAddIdSerial(slot_, 0);
        cWorldItem* item = InPack(c.id);
        const auto sent = Use(item);
        // Comparing the whole list means that the prompt must be the only system message, not just
        // one among several.
        EXPECT_EQ(SysTexts(sent), Texts{c.prompt});
        EXPECT_EQ(CursorOf(sent), c.target);
        EXPECT_EQ(GetAddIdSerial(slot_), c.keepsSerial ? item->serial : 0);
        // Asking for a target spends nothing; whatever the item costs is left to the handling of
        // the reply.
        EXPECT_FALSE(item->deleted);
    }
    // A mortar of TYPE 17 asks for the bottle.
    cWorldItem* mortar = InPack(0x0E9B);
    // The graphic stays 0x0E9B, so the TYPE alone moves the cursor from target 108 to 109 and
    // changes the prompt.
    mortar->type = 17;
    const auto sent = Use(mortar);
    EXPECT_EQ(CursorOf(sent), 109);
    EXPECT_EQ(SysTexts(sent), Texts{"Where is an empty bottle for your potion?"});
}

TEST_F(UseByGraphicTest, CursorRowsThatChangeSomething) {
    // Dye: the whole-dye flag is cleared.
    dyeall[static_cast<uint32_t>(slot_)] = 1;
    auto sent = Use(InPack(0x0FA9));
    EXPECT_EQ(CursorOf(sent), 31);
    EXPECT_EQ(SysTexts(sent), Texts{"Which dye vat will you use this on?"});
    EXPECT_EQ(dyeall[static_cast<uint32_t>(slot_)], 0);

    // A dye tub hands its colour to the reply.
    cWorldItem* tub = InPack(0x0FAB);
    tub->SetColor(0x0481);
    sent = Use(tub);
    EXPECT_EQ(CursorOf(sent), 32);
    EXPECT_EQ(SysTexts(sent), Texts{"Select the clothing to use this on."});
    // The colour travels as two bytes: 0x0481 is split into the high byte 0x04 in addid1 and the
    // low byte 0x81 in addid2.
    EXPECT_EQ(addid1[static_cast<uint32_t>(slot_)], 0x04);
    EXPECT_EQ(addid2[static_cast<uint32_t>(slot_)], 0x81);

    // Fletching material is remembered as the crafting material.
    itemmake[static_cast<uint32_t>(slot_)].materialId = 0;
    sent = Use(InPack(0x1BD4));
    EXPECT_EQ(CursorOf(sent), 172);
    EXPECT_EQ(SysTexts(sent), Texts{"What would you like to use this with?"});
    EXPECT_EQ(itemmake[static_cast<uint32_t>(slot_)].materialId, 0x1BD4);

    // Cannon balls are spent at once; the cannon deed stays until the
    // cannon stands.
    cWorldItem* ball = InPack(0x0E73);
    sent = Use(ball);
    EXPECT_EQ(CursorOf(sent), 170);
    EXPECT_EQ(SysTexts(sent), Texts{"Select cannon to load."});
    EXPECT_TRUE(ball->deleted);
    cWorldItem* kit = InPack(0x14ED);
    sent = Use(kit);
    EXPECT_EQ(CursorOf(sent), 171);
    EXPECT_EQ(SysTexts(sent), Texts{"Build this Monster!"});
    EXPECT_FALSE(kit->deleted);
    // Unlike the cannon ball, the kit still exists when the target arrives, so its serial is kept
    // for the reply.
    EXPECT_EQ(GetAddIdSerial(slot_), kit->serial);
}

TEST_F(UseByGraphicTest, StandsWithinThreeTilesAndLockedDownItems) {
    // The x values sit on both sides of the reach limit. At 103 the stand is three tiles from the
    // user and gives a cursor; at 104 it is refused, and target 0 means that no cursor was sent.
    struct Case {
        uint16_t id;
        int x;
        Texts texts;
        int32_t target;
    } cases[] = {
        {0x0FB1, 103, {"What item would you like to Smelt?"}, 237},
        {0x0FB1, 104, {"Must be closer to use this!"}, 0},
        {0x0FAF, 103, {"Select item to be repaired."}, 236},
        {0x0FB0, 104, {"Must be closer to use this!"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.x));
        const auto sent = Use(Ground(c.x, 100, c.id));
        EXPECT_EQ(SysTexts(sent), c.texts);
        EXPECT_EQ(CursorOf(sent), c.target);
    }
    // Another plane is out of reach whatever the tiles.
    EXPECT_EQ(SysTexts(Use(Ground(101, 100, 0x0FB1, 0, 1))), Texts{"Must be closer to use this!"});

    // Two stands and an instrument. The instrument would normally make a skill check and play a
    // sound, so the empty lists below prove that a locked-down item is refused before its own
    // action starts.
    for (uint16_t id : {0x0FB1, 0x0FAF, 0x0E9C}) {
        SCOPED_TRACE(id);
        checkedSkills_.clear();
        cWorldItem* item = Ground(101, 100, id);
        item->movable = 0x04 | 0x01;
        const auto sent = Use(item);
        EXPECT_EQ(SysTexts(sent), Texts{"You can't think of a way to use that item."});
        EXPECT_EQ(CursorOf(sent), 0);
        EXPECT_TRUE(Sounds(sent).empty());
        EXPECT_TRUE(checkedSkills_.empty());
    }
}

TEST_F(UseByGraphicTest, DiggingAndSmithingToolsWearOut) {
    for (uint16_t id : {0x0E86, 0x13E3}) {
        SCOPED_TRACE(id);
        const int32_t target = id == 0x0E86 ? 51 : 50;
        cWorldItem* tool = InPack(id);
        strcpy(tool->name, id == 0x0E86 ? "pickaxe" : "smith's hammer");
        // One use is left, so the same tool serves both outcomes: a kept use leaves it at 1 and
        // usable, a lost one destroys it.
        tool->hp = 1;
        NextWear(false);
        auto sent = Use(tool);
        EXPECT_EQ(tool->hp, 1);
        EXPECT_FALSE(tool->deleted);
        EXPECT_EQ(CursorOf(sent), target);

        NextWear(true);
        sent = Use(tool);
        EXPECT_TRUE(tool->deleted);
        // The destroyed tool is only flagged as deleted at this point, so its name can still be
        // read to build the expected text.
        EXPECT_EQ(SysTexts(sent), Texts{std::string("Your ") + tool->name + " has been destroyed"});
        EXPECT_EQ(CursorOf(sent), 0) << "no cursor for a broken tool";
    }
    // A tool with uses left only loses one.
    cWorldItem* shovel = InPack(0x0F39);
    shovel->hp = 5;
    NextWear(true);
    // WearTool is called directly here and returns false because the tool survives: 5 uses become
    // 4.
    EXPECT_FALSE(WearTool(shovel));
    EXPECT_EQ(shovel->hp, 4);
    EXPECT_FALSE(shovel->deleted);
}

TEST_F(UseByGraphicTest, CropsAndMills) {
    Stacks(0x0DF9);
    EXPECT_EQ(SysTexts(Use(Ground(101, 100, 3153))), Texts{"This plant still needs to grow."});

    // Unlike 3153 above, this plant is ready to pick. One use must put cotton in the pack, play
    // the sound, start effect 37 on the plant itself and change its graphic to one that no longer
    // counts as ripe.
    cWorldItem* cotton = Ground(101, 100, 3151);
    auto sent = Use(cotton);
    EXPECT_EQ(SysTexts(sent), Texts{"You reach down and pick some cotton."});
    EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x13E});
    ASSERT_EQ(ItemsIn(pack_, 0x0DF9).size(), 1u);
    EXPECT_EQ(Effects(37, cotton->serial).size(), 1u) << "the plant grows again";
    EXPECT_FALSE(IsRipeCottonId(cotton->GetId())) << "picked, it starts over";

    cWorldItem* wheat = Ground(101, 100, 3163);
    EXPECT_EQ(SysTexts(Use(wheat)), Texts{"You reach down and pick some wheat."});
    EXPECT_EQ(ItemsIn(pack_, 0x1EBD).size(), 1u);

    // Grinding needs 4 sheaves and takes exactly 4.
    struct Case {
        uint16_t mill;
        uint8_t kind;
    } mills[] = {{0x1920, 1}, {0x192C, 2}};
    for (const Case& c : mills) {
        SCOPED_TRACE(c.mill);
        // Removes the sheaf picked above, and in the second round the one left over by the first
        // mill, so that the counts below start from nothing.
        for (cWorldItem* w : ItemsIn(pack_, 0x1EBD)) itemManager->DeleteItem(w);
        // Three sheaves are one short of the four needed. The refusal must leave all three in
        // place and start no effect.
        InPack(0x1EBD, 3);
        cWorldItem* mill = Ground(101, 101, c.mill);
        EXPECT_EQ(SysTexts(Use(mill)), Texts{"You need at least 4 sheaves of wheat."});
        EXPECT_EQ(user_->CountItems(0x1EBD, -1, -1), 3);
        EXPECT_TRUE(Effects(38, mill->serial).empty());
        // Makes 3 + 2 = 5 sheaves. Neither amount covers the four alone, so the mill has to draw
        // on both, and 5 - 4 leaves the single sheaf expected below.
        InPack(0x1EBD, 2);
        LogCapture log;  // no other half of the mill here
        Use(mill);
        EXPECT_EQ(user_->CountItems(0x1EBD, -1, -1), 1);
        const auto grinding = Effects(38, mill->serial);
        ASSERT_EQ(grinding.size(), 1u);
        // more1 of the grinding effect tells the two kinds of mill apart: 1 for 0x1920 and 2 for
        // 0x192C.
        EXPECT_EQ(grinding[0]->more1, c.kind);
        EXPECT_EQ(grinding[0]->more2, 1);
    }

    // A full mill gives a sack of flour and is empty again.
    for (auto [full, empty] : {std::pair<uint16_t, uint16_t>{0x1923, 0x1922}, {0x192F, 0x192E}}) {
        SCOPED_TRACE(full);
        cWorldItem* mill = Ground(101, 101, full);
        EXPECT_EQ(SysTexts(Use(mill)), Texts{"You reach down and put the flour into a sack."});
        // Emptying moves the mill back by one graphic, 0x1923 to 0x1922 and 0x192F to 0x192E, so
        // it no longer shows as full.
        EXPECT_EQ(mill->GetId(), empty);
    }
    // One sack for each of the two mills emptied in the loop.
    EXPECT_EQ(ItemsIn(pack_, 0x1039).size(), 2u);
    // The sack of flour itself does nothing and says nothing.
    EXPECT_TRUE(Use(ItemsIn(pack_, 0x1039)[0]).empty());
}

TEST_F(UseByGraphicTest, VialMustLieDirectlyInThePack) {
    auto sent = Use(InPack(0x0E24));
    EXPECT_EQ(CursorOf(sent), 186);
    EXPECT_EQ(SysTexts(sent), Texts{"What do you want to fill the vial with?"});

    cWorldItem* bag = InPack(0x0E76);
    bag->type = 1;
    // The bag is in the pack but the vial's own container is the bag, so the vial is refused. Only
    // the immediate container counts, not the outermost one.
    sent = Use(Inside(bag->serial, 0x0E24));
    EXPECT_EQ(SysTexts(sent), Texts{"The vial is not in your pack"});
    EXPECT_EQ(CursorOf(sent), 0);

    // The vial lies on the ground, outside the pack that is about to be deleted, so the missing
    // backpack is the only thing that changes the result.
    cWorldItem* vial = Ground(101, 100, 0x0E24);
    itemManager->DeleteItem(pack_);
    EXPECT_TRUE(Use(vial).empty()) << "without a backpack nothing happens";
}

TEST_F(UseByGraphicTest, InstrumentsSoundBySkillResult) {
    // The graphic and the skill result together choose the sound. 0x0E9C appears with both
    // results, 0x38 when played well and 0x39 when not; the other graphics are tried with one
    // result each.
    struct Case {
        uint16_t id;
        bool success;
        uint16_t sound;
    } cases[] = {
        {0x0E9C, true, 0x38},  {0x0E9C, false, 0x39}, {0x0E9D, true, 0x52}, {0x0E9E, false, 0x53},
        {0x0EB1, true, 0x45},  {0x0EB2, false, 0x46}, {0x0EB3, true, 0x4C}, {0x0EB4, false, 0x4D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.success ? " played" : " failed"));
        skillResult_ = c.success;
        checkedSkills_.clear();
        const auto sent = Use(InPack(c.id));
        EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{c.sound});
        // Exactly one check may be made for each use, over the full range from 0 to 1000. This is
        // why checkedSkills_ is cleared before every case.
        ASSERT_EQ(checkedSkills_.size(), 1u);
        EXPECT_EQ(checkedSkills_[0].skill, 29);
        EXPECT_EQ(checkedSkills_[0].low, 0);
        EXPECT_EQ(checkedSkills_[0].high, 1000);
    }
}

TEST_F(UseByGraphicTest, StatuesTurnOnSuccess) {
    // The turns are not all pairs: 0x1230 and 0x1245 swap with each other, but 0x1246 goes to
    // 0x1245 and nothing here leads back to it. The second group, 0x1508 and 0x1509, swaps too and
    // has its own failure text.
    struct Case {
        uint16_t from, to;
        const char* failure;
    } cases[] = {
        {0x1230, 0x1245, "You failed to use this."},
        {0x1246, 0x1245, "You failed to use this."},
        {0x1245, 0x1230, "You failed to use this."},
        {0x1508, 0x1509, "You failed to use this statue."},
        {0x1509, 0x1508, "You failed to use this statue."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        cWorldItem* statue = Ground(101, 100, c.from);
        // Failure is tried first on the same statue, because a success changes its graphic and
        // would spoil the starting point.
        skillResult_ = false;
        EXPECT_EQ(SysTexts(Use(statue)), Texts{c.failure});
        EXPECT_EQ(statue->GetId(), c.from);
        skillResult_ = true;
        checkedSkills_.clear();
        EXPECT_TRUE(SysTexts(Use(statue)).empty());
        EXPECT_EQ(statue->GetId(), c.to);
        EXPECT_EQ(statue->type, 45);
        ASSERT_EQ(checkedSkills_.size(), 1u);
        EXPECT_EQ(checkedSkills_[0].skill, 3);
        EXPECT_EQ(checkedSkills_[0].high, 10);
    }
}

TEST_F(UseByGraphicTest, SextantAndItsParts) {
    user_->pos = cCoord(1313, 1624, 0, 0);
    EXPECT_EQ(SysTexts(Use(InPack(0x1058))), Texts{"You are at: 0o 42' E  0o 0' S"});

    // A pile of two lets one item show all three steps: a failure keeps both, the first success
    // leaves one, and the second deletes the pile.
    cWorldItem* parts = InPack(0x1059, 2);
    skillResult_ = false;
    EXPECT_EQ(SysTexts(Use(parts)), Texts{"you fail to create the sextant."});
    EXPECT_EQ(parts->amount, 2);
    EXPECT_TRUE(ItemsIn(pack_, 0x1057).empty());

    skillResult_ = true;
    checkedSkills_.clear();
    EXPECT_EQ(SysTexts(Use(parts)), Texts{"You create the sextant."});
    ASSERT_EQ(checkedSkills_.size(), 1u);
    EXPECT_EQ(checkedSkills_[0].skill, 37);
    EXPECT_EQ(checkedSkills_[0].low, 500);
    EXPECT_EQ(parts->amount, 1);
    Use(parts);
    EXPECT_TRUE(parts->deleted) << "the last parts are used up";
    const auto sextants = ItemsIn(pack_, 0x1057);
    // Two successes give two separate sextants rather than one pile of two, which is also why the
    // first has an amount of 1.
    ASSERT_EQ(sextants.size(), 2u);
    EXPECT_STREQ(sextants[0]->name, "a sextant");
    EXPECT_EQ(sextants[0]->amount, 1);
    EXPECT_NE(sextants[0]->priv & 0x01, 0);
}

TEST_F(UseByGraphicTest, FixturesAndEntriesStillToCome) {
    struct Case {
        uint16_t id;
        int x;
        Texts texts;
    } cases[] = {
        {0x100A, 101, {"That is not available yet."}},  // archery butte
        {0x1070, 101, {"That is not available yet."}},  // training dummy
        {0x1074, 102, {"You need to be closer to use that."}},
        {0x1071, 101, {"You must wait for it to stop swinging !"}},
        {0x1077, 101, {"You must wait for it to stop swinging !"}},
        {0x14F0, 101, {}},  // a deed of house number 0 builds nothing
        {0x1E5E, 101, {}},  // a bulletin board opens, without a word
        {0x0BD0, 101, {"You can't think of a way to use that item."}},
    };
    // Drops the recorder that SetUp installed, so these rows show how the entries answer without
    // it. It has to be installed again further down before gumps can be counted.
    useEntries.Reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto sent = Use(Ground(c.x, 100, c.id));
        EXPECT_EQ(SysTexts(sent), c.texts);
        EXPECT_EQ(CursorOf(sent), 0);
    }
    // A clock tells the time.
    EXPECT_EQ(SysTexts(Use(InPack(0x104B))).size(), 1u);
    // The script-gump objects open gump 9 for themselves.
    useEntries.sendScriptGump = [](int32_t, int32_t number, cWorldItem* item) {
        gumps_.push_back({number, item != nullptr ? item->serial : -1});
    };
    cWorldItem* book = InPack(0x0EFF);
    Use(book);
    ASSERT_EQ(gumps_.size(), 1u);
    EXPECT_EQ(gumps_[0].number, 9);
    EXPECT_EQ(gumps_[0].serial, book->serial);
}

TEST_F(UseByGraphicTest, CampingLooksForASecureFireOnce) {
    struct Fire {
        int dx;
        bool secure;
    };
    // The fires within two tiles decide the result. With none, the bedding is rolled up from
    // 0x0A55 to 0x0A58; with only unsecure ones it stays and a message is sent; with a secure one
    // it stays and gump 6 opens. The mixed row puts the unsecure fire nearer and creates it first,
    // so a search that stopped at the first fire would fail. Two secure fires must still open just
    // one gump.
    struct Case {
        const char* what;
        std::vector<Fire> fires;
        Texts texts;
        size_t gumps;
        uint16_t bedding;  // graphic afterwards
    } cases[] = {
        {"secure fire 2 tiles away", {{2, true}}, {}, 1, 0x0A55},
        {"secure fire 3 tiles away", {{3, true}}, {}, 0, 0x0A58},
        {"unsecure fire 2 tiles away", {{2, false}}, {"Your camp is not secure yet."}, 0, 0x0A55},
        {"unsecure fire 3 tiles away", {{3, false}}, {}, 0, 0x0A58},
        {"two secure fires", {{1, true}, {2, true}}, {}, 1, 0x0A55},
        {"a secure and an unsecure fire", {{1, false}, {2, true}}, {}, 1, 0x0A55},
        {"no fire", {}, {}, 0, 0x0A58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gumps_.clear();
        // Each case on its own ground far from the others.
        static int column = 0;
        // The static column moves each case 40 tiles east, to x 200, 240, 280 and so on, so fires
        // left by earlier cases are out of range.
        const int x = 200 + 40 * column++;
        user_->pos = cCoord(static_cast<uint16_t>(x), 100, 0, 0);
        cWorldItem* bedding = Ground(x + 1, 100, 0x0A55);
        Ground(x, 101, 0x0BD0);  // some other item near by
        for (const Fire& f : c.fires) {
            // Fires are laid west of the user and the bedding one tile east, so dx is the distance
            // from the user, not from the bedding.
            cWorldItem* fire = Ground(x - f.dx, 100, 0x0DE3);
            fire->type = 45;
            fire->more1 = f.secure ? 1 : 0;
        }
        const auto sent = Use(bedding);
        EXPECT_EQ(SysTexts(sent), c.texts);
        EXPECT_EQ(gumps_.size(), c.gumps);
        if (c.gumps > 0) {
            EXPECT_EQ(gumps_[0].number, 6);
            EXPECT_EQ(gumps_[0].serial, bedding->serial);
        }
        EXPECT_EQ(bedding->GetId(), c.bedding);
    }
}

TEST_F(UseByGraphicTest, BeddingRulesAndUnrolling) {
    cWorldItem* carried = InPack(0x0A55);
    EXPECT_EQ(SysTexts(Use(carried)), Texts{"This must be placed on the ground to use."});
    EXPECT_EQ(SysTexts(Use(Ground(102, 100, 0x0A55))), Texts{"Get closer."});
    // A failed camping check does nothing at all.
    skillResult_ = false;
    cWorldItem* bedding = Ground(101, 100, 0x0A55);
    // A failed check differs from finding no fire: the bedding stays unrolled here, while a
    // successful check with no fire near rolls it up.
    EXPECT_TRUE(Use(bedding).empty());
    EXPECT_EQ(bedding->GetId(), 0x0A55);

    cWorldItem* rolled = InPack(0x0A58);
    EXPECT_EQ(SysTexts(Use(rolled)), Texts{"This must be placed on the ground to use."});
    rolled = Ground(102, 100, 0x0A58);
    EXPECT_EQ(SysTexts(Use(rolled)), Texts{"Get closer."});
    EXPECT_EQ(rolled->GetId(), 0x0A58);
    // The same item is moved from two tiles away to one, so distance is all that changes.
    // skillResult_ is still false from above, so unrolling must not depend on a skill success.
    rolled->MoveTo(101, 100, 0);
    EXPECT_TRUE(SysTexts(Use(rolled)).empty());
    EXPECT_EQ(rolled->GetId(), 0x0A55);
}

TEST_F(UseByGraphicTest, LightingAFire) {
    // Scans the whole world rather than the pack, because a fire is placed on the ground. Null and
    // deleted entries are skipped, so only fires that still exist are counted.
    auto fires = [] {
        std::vector<cWorldItem*> out;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && !item->deleted && item->GetId() == 0x0DE3) out.push_back(item);
        }
        return out;
    };
    skillResult_ = false;
    cWorldItem* kindling = InPack(0x0DE1, 2);
    EXPECT_EQ(SysTexts(Use(kindling)), Texts{"You fail to light a fire."});
    EXPECT_TRUE(fires().empty());
    // A failed attempt costs no kindling; the success below takes one from the pile of two.
    EXPECT_EQ(kindling->amount, 2);

    skillResult_ = true;
    Use(kindling);
    ASSERT_EQ(fires().size(), 1u);
    cWorldItem* fire = fires()[0];
    EXPECT_EQ(fire->pos, user_->pos) << "kindling from the pack burns at the user's feet";
    EXPECT_EQ(fire->contSerial, -1);
    EXPECT_EQ(fire->type, 45);
    EXPECT_EQ(fire->dir, 2);
    // The fire is a single item even though the pile it came from held two.
    EXPECT_EQ(fire->amount, 1);
    EXPECT_NE(fire->priv & 0x01, 0);
    EXPECT_NE(fire->decayTime, 0u);
    EXPECT_EQ(kindling->amount, 1);
    EXPECT_EQ(Effects(46, user_->serial).size(), 1u);

    // Forgets the effect of the first fire, so that the count of one at the end belongs to the
    // second.
    tmpEffects.Clear();
    cWorldItem* onGround = Ground(101, 101, 0x0DE2);
    onGround->amount = 1;
    Use(onGround);
    ASSERT_EQ(fires().size(), 2u);
    EXPECT_EQ(fires()[1]->pos, cCoord(101, 101, 0, 0)) << "kindling on the ground burns where it lies";
    EXPECT_TRUE(onGround->deleted) << "the last kindling is used up";
    EXPECT_EQ(Effects(46, user_->serial).size(), 1u);
}

TEST_F(UseByGraphicTest, ThroughTheDoubleClick) {
    // Graphics reach the switch only when the TYPE has no use of its own.
    cWorldItem* picks = InPack(0x14FB);
    Sent(slot_);
    // A double click is the byte 0x06 followed by the item's serial as four bytes, high byte
    // first.
    Bytes click = {0x06};
    const Bytes s = Be32(static_cast<uint32_t>(picks->serial));
    click.insert(click.end(), s.begin(), s.end());
    Dispatch(slot_, click);
    // Target 162 is the lock-picking cursor that 0x14FE gives in the table above, here reached
    // through the packet handler.
    EXPECT_EQ(CursorOf(Sent(slot_)), 162);
}

}  // namespace
