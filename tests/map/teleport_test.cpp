// Teleporters from "teleport.scp", the items that act on whoever stands on
// them, the advancement and NPC-look gates and the fixed floor heights.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/random.h"
#include "demoset.h"
#include "map/heights.h"
#include "walk_fixture.h"

namespace {

using namespace terrain;
using walk::WalkTest;

class TeleportTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        Load();
    }
    void WriteTeleports(const std::string& text) { ASSERT_TRUE(WriteFileText(Path("teleport.scp"), text)); }
    // Replaces the script in a slot. The slot owns its script, so the old one is deleted first,
    // and the file is written before the new cScript is created from it.
    void Script(int slot, const char* name, const std::string& text, uint16_t flags = 0) {
        ASSERT_TRUE(WriteFileText(Path(name), text));
        ConsoleCapture quiet;
        delete scriptSlots[slot];
        scriptSlots[slot] = new cScript(name, flags);
    }
    // An item counts as worn when its container is the character's serial and its layer names the
    // place on the body.
    static cWorldItem* WornBy(cCharacter* ch, uint16_t id, uint8_t layer) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->layer = layer;
        item->SetContSerial(ch->serial);
        return item;
    }
    // Searches what the character carries directly. The cursor keeps the position between calls
    // and must start at 0; the first item on the layer is returned, or null when none is left.
    static cWorldItem* Worn(const cCharacter* ch, uint8_t layer) {
        int32_t cursor = 0;
        for (cWorldItem* i = NextItemInContainer(ch->serial, cursor); i != nullptr;
             i = NextItemInContainer(ch->serial, cursor))
            if (i->layer == layer) return i;
        return nullptr;
    }
};

// ---- teleport.scp ----

TEST_F(TeleportTest, LinesOfTheFileAndTheFirstMatchWins) {
    // The text mixes the accepted forms: commas, spaces or tabs between the fields, a CRLF line
    // end, and a last line without one. An A in the third field matches any height, a number only
    // that height.
    WriteTeleports(
        "; comment 1,2,3,4,5,6\n"
        "100,200,A,300,400,5\n"
        "100 200 7 1 1 1\n"
        "\n"
        "50\t60\t10\t70,80,-3\r\n"
        "5 6 7\n"
        "100,201,A,9,9,9");
    LogCapture log;
    ASSERT_TRUE(LoadTeleporters());
    // The second line for (100, 200) is stored although the first one wins every lookup, so four
    // entries remain after the short line is dropped.
    EXPECT_EQ(teleporters.size(), 4u);
    EXPECT_EQ(log.Count('W'), 1) << "the short line";

    struct cCase {
        int x, y, z;
        cCoord expected;
    };
    const cCase cases[] = {
        {100, 200, 33, cCoord(300, 400, 5, 0)},
        {100, 200, 7, cCoord(300, 400, 5, 0)},  // the first of the two wins
        {100, 201, -4, cCoord(9, 9, 9, 0)},     // last line, no line end
        {50, 60, 10, cCoord(70, 80, -3, 0)},
        {50, 60, 11, cCoord(50, 60, 11, 0)},    // its z only
        {5, 6, 7, cCoord(5, 6, 7, 0)},          // the skipped line
        {101, 200, 0, cCoord(101, 200, 0, 0)},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh character, so a move from an earlier row cannot affect it. Where
        // no teleporter applies, the expected position is the starting one.
        cCharacter* ch = Npc(c.x, c.y, static_cast<int8_t>(c.z));
        CheckTeleporters(ch);
        EXPECT_EQ(ch->pos, c.expected) << c.x << "," << c.y << "," << c.z;
    }
    // Not on another map.
    cCharacter* elsewhere = Npc(100, 200);
    // The position would match the first line at any height, so only the plane can keep this
    // character in place.
    elsewhere->pos.plane = 1;
    CheckTeleporters(elsewhere);
    EXPECT_EQ(elsewhere->pos.x, 100);
}

TEST_F(TeleportTest, ReloadsReplaceTheMapAndAMissingFileStopsOnlyTheStartUp) {
    {
        ConsoleCapture console;
        // No teleport.scp has been written yet. This failure clears keepRunning and sets
        // startupError, which would end the start-up.
        EXPECT_FALSE(LoadTeleporters());
        EXPECT_EQ(console.Text(), "ERROR: Teleport Data not found\n");
    }
    EXPECT_EQ(keepRunning, 0);
    EXPECT_EQ(startupError, 1);
    // Both flags are globals that the failed load has changed. They are put back so that the
    // failure at the end can be seen to leave them alone.
    keepRunning = 1;
    startupError = 0;

    WriteTeleports("1,1,A,2,2,0\n3,3,A,4,4,0\n");
    ASSERT_TRUE(LoadTeleporters());
    ASSERT_TRUE(LoadTeleporters());
    EXPECT_EQ(teleporters.size(), 2u) << "a reload never duplicates";
    WriteTeleports("3,3,A,5,5,0\n");
    ASSERT_TRUE(LoadTeleporters());
    ASSERT_EQ(teleporters.size(), 1u);
    cCharacter* ch = Npc(3, 3);
    CheckTeleporters(ch);
    EXPECT_EQ(ch->pos, cCoord(5, 5, 0, 0));
    // Gone while running: the old map stays and the server keeps going.
    ASSERT_EQ(remove(Path("teleport.scp").c_str()), 0);
    LogCapture log;
    // The same missing file now gives false and one logged error, while the entries and both flags
    // keep their values.
    EXPECT_FALSE(LoadTeleporters());
    EXPECT_EQ(teleporters.size(), 1u);
    EXPECT_EQ(keepRunning, 1);
    EXPECT_EQ(startupError, 0);
    EXPECT_EQ(log.Count('E'), 1);
}

TEST_F(TeleportTest, AStepOntoATeleporterMovesTheWalker) {
    WriteTeleports("10,9,A,20,20,0\n");
    ASSERT_TRUE(LoadTeleporters());
    cCharacter* ch = nullptr;
    Player(10, 10, 0, &ch);
    // Direction 0 lowers y by one, so the step goes from (10, 10) to (10, 9), where the teleporter
    // lies.
    WalkChar(ch, 0, 0);
    EXPECT_EQ(ch->pos, cCoord(20, 20, 0, 0));
    // A turn on the spot does not.
    ch->SetPosition(10, 9, 0);
    // The character still faces direction 0, so a move in direction 2 only turns it. It stands on
    // the teleporter's cell, yet nothing happens without a real step.
    WalkChar(ch, 2, 1);
    EXPECT_EQ(ch->pos, cCoord(10, 9, 0, 0));
}

// ---- Walk-on items ----

TEST_F(TeleportTest, WalkOnItemsByType) {
    Script(SLOT_ADVANCE, "advance.scp", "SECTION ADVANCEMENT 3\n{\nSTR 77\n}\n");
    // The hook is a lambda without captures, so it can only reach a static variable. That outlives
    // a single run of the test and is therefore cleared first.
    static std::vector<std::pair<int32_t, uint16_t>> sounds;
    sounds.clear();
    worldHooks.itemSoundEffect = [](const cWorldItem* item, uint16_t sound) { sounds.push_back({item->serial, sound}); };

    cCharacter* ch = nullptr;
    const int32_t slot = Player(10, 10, 0, &ch);
    // Puts one item under the character, lets it act and deletes it, so that the next call meets
    // only its own item. The items lie at (10, 10), so the character has to stay there between
    // calls.
    auto stepOn = [&](int32_t type, int32_t x, int32_t y, int32_t z) {
        cWorldItem* item = Thing(kCrate, 10, 10, 0);
        item->type = type;
        item->morex = x;
        item->morey = y;
        item->morez = z;
        WalkOnItems(ch);
        itemManager->DeleteItem(item);
        return item;
    };

    // morex is the number of the ADVANCEMENT section to run, and the same number is then kept in
    // advObj as the mark of use.
    stepOn(80, 3, 0, 0);
    EXPECT_EQ(ch->strength, 77);
    EXPECT_EQ(ch->advObj, 3);
    // The strength is moved away from 77 so that a second run of the section would show.
    ch->strength = 50;
    stepOn(80, 3, 0, 0);
    EXPECT_EQ(ch->strength, 50) << "a second advancement gate only talks";
    EXPECT_EQ(Messages(Sent(slot)),
              std::vector<std::string>{"You have already used an advancement object with this character."});
    // Type 81 ignores the mark left in advObj, while type 80 refuses a character that carries one.
    stepOn(81, 3, 0, 0);
    EXPECT_EQ(ch->strength, 77) << "this one may be used again";

    ch->hp = 50;
    // The trap takes 7 hit points, from 50 to 43. The same trap must leave the value at 43 once
    // the priv bit 0x04 is set.
    stepOn(85, 5, 2, 2);
    EXPECT_EQ(ch->hp, 43);
    ch->priv = 0x04;
    stepOn(85, 5, 2, 2);
    EXPECT_EQ(ch->hp, 43) << "invulnerable";
    ch->priv = 0;

    // morex and morey are the high and low byte of the sound, so 0x01 and 0x2C give 0x012C. morez
    // acts as the chance: 100 plays it, while 0 stays silent through all 50 steps.
    const cWorldItem* always = stepOn(86, 0x01, 0x2C, 100);
    for (int i = 0; i < 50; ++i) stepOn(86, 0x01, 0x2C, 0);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].first, always->serial);
    EXPECT_EQ(sounds[0].second, 0x012C);

    stepOn(60, 0, 0, 0);
    EXPECT_EQ(ch->pos, cCoord(10, 10, 0, 0)) << "a teleporter item without a target";
    // This comes last among the calls of stepOn because it moves the character away from the cell
    // where the helper puts its items.
    stepOn(60, 25, 26, 3);
    EXPECT_EQ(ch->pos, cCoord(25, 26, 3, 0));

    // NPCs take no advancement.
    cCharacter* npc = Npc(12, 12);
    cWorldItem* gate = Thing(kCrate, 12, 12, 0);
    gate->type = 81;
    gate->morex = 3;
    WalkOnItems(npc);
    EXPECT_EQ(npc->advObj, 0);
    // A gate keyed to someone else.
    cWorldItem* keyed = Thing(kCrate, 25, 26, 3);
    keyed->type = 81;
    keyed->morex = 3;
    // The gate carries a serial one above the walker's own, so it belongs to someone else and the
    // strength has to stay at 50.
    keyed->SetMore(static_cast<uint32_t>(ch->serial + 1));
    ch->strength = 50;
    WalkOnItems(ch);
    EXPECT_EQ(ch->strength, 50);
}

// The distance is the signed difference of the two heights, with 10 still inside: -20 and -30 act,
// -20 and -31 do not. Comparing absolute values would wrongly accept -20 and 20, which are 40
// apart.
TEST_F(TeleportTest, WalkOnItemsActWithinTenOfTheFeetAlsoBelowZero) {
    struct cCase {
        int8_t charZ, itemZ;
        bool acts;
    };
    const cCase cases[] = {
        {-20, 20, false},  // the same distance from 0 is not the same place
        {-20, -10, true}, {-20, -30, true}, {-20, -31, false}, {-20, -9, false}, {5, -5, true}, {5, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.charZ) + " / " + std::to_string(c.itemZ));
        cCharacter* ch = Npc(10, 10, c.charZ);
        ch->hp = 50;
        cWorldItem* trap = Thing(kCrate, 10, 10, c.itemZ);
        trap->type = 85;
        trap->morex = 1;
        WalkOnItems(ch);
        EXPECT_EQ(ch->hp, c.acts ? 49 : 50);
        // Trap and character are removed after each row, since all rows use the same cell and a
        // trap left over from an earlier one could act again.
        itemManager->DeleteItem(trap);
        charManager->DeleteChar(ch);
    }
}

TEST_F(TeleportTest, AdvancementSectionSetsStatsLooksAndItems) {
    Script(SLOT_ADVANCE, "advance.scp",
           "SECTION ADVANCEMENT 9\n{\nSTR 61\nDEX 20 20\nINTELLIGENCE 70\nKILLHAIR\nDYEBEARD 0x21\nPOLY 191\n"
           "SKIN -1\nITEM 44\nRACE 2\n}\n");
    // The statics here and below serve the hook lambdas, which have no captures. They record which
    // item number was asked for and how often the expected effect and sound were played.
    static int32_t made = 0;
    worldHooks.createScriptItemLoose = [](int32_t number) -> cWorldItem* {
        made = number;
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(0x1F03);
        return item;
    };
    static int32_t effects = 0, soundsPlayed = 0;
    worldHooks.staticEffect = [](const cCharacter*, uint16_t effect, uint8_t, uint8_t loop) {
        if (effect == 0x373A && loop == 15) ++effects;
    };
    worldHooks.soundEffect = [](const cCharacter*, uint16_t sound) {
        if (sound == 0x1E9) ++soundsPlayed;
    };
    cCharacter* ch = nullptr;
    Player(10, 10, 0, &ch);
    // The gain starts at 9 so that the test can see the INTELLIGENCE line reset it along with
    // setting the stat.
    ch->intelligenceGain = 9;
    cWorldItem* hair = WornBy(ch, 0x203B, 11);
    cWorldItem* beard = WornBy(ch, 0x203E, 16);
    cWorldItem* pack = WornBy(ch, 0x0E75, 21);
    UseAdvancementObject(ch, 9, 0);
    EXPECT_EQ(ch->strength, 61);
    EXPECT_EQ(ch->dexterity, 20);
    EXPECT_EQ(ch->intelligence, 70);
    EXPECT_EQ(ch->intelligenceGain, 0);
    EXPECT_TRUE(hair->deleted);
    EXPECT_FALSE(beard->deleted);
    EXPECT_EQ(beard->GetColor(), 0x21);
    // The number after POLY is read as hexadecimal even without a prefix, so 191 becomes 0x191,
    // whereas STR 61 is decimal.
    EXPECT_EQ(ch->GetBody(), 0x191);
    EXPECT_EQ(ch->trueBody, 0x191);
    // The -1 of the SKIN line is stored in 16 bits and becomes 0xFFFF, in the current and in the
    // true skin alike.
    EXPECT_EQ(ch->skin, 0xFFFF);
    EXPECT_EQ(ch->trueSkin, 0xFFFF);
    EXPECT_EQ(ch->race, 2);
    EXPECT_EQ(ch->advObj, 9);
    EXPECT_EQ(made, 44);
    int32_t cursor = 0;
    // The hook returns a loose item, so finding it inside the pack shows that the advancement code
    // itself put it there. Its x is checked as a range from 50 to 129, not as one fixed value.
    const cWorldItem* inside = NextItemInContainer(pack->serial, cursor);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->GetId(), 0x1F03);
    EXPECT_GE(inside->pos.x, 50);
    EXPECT_LE(inside->pos.x, 129);
    EXPECT_EQ(inside->pos.z, 9);
    EXPECT_EQ(effects, 1);
    EXPECT_EQ(soundsPlayed, 1);

    // A section that is not there: the character keeps everything but the mark.
    LogCapture log;
    // The mark is cleared first, so the 0 expected below shows that a missing section sets no new
    // mark. The call stops before it changes any stat.
    ch->advObj = 0;
    UseAdvancementObject(ch, 10, 0);
    EXPECT_EQ(ch->advObj, 0);
    EXPECT_EQ(ch->strength, 61);
    EXPECT_TRUE(log.Contains('W', "ADVANCEMENT OBJECT: Script section not found. Aborting."));
}

TEST_F(TeleportTest, NpcTemplateAndBodySkinGates) {
    Script(SLOT_NPC, "npc.scp",
           "SECTION NPC 7\n{\nID 0x0190\nSKIN 0x83EA\nSTR 80\nDEX 40\nINT 30\nDAMAGE 3 9\nDEF 4\nSKILL 2 500\n"
           "ITEM 12\nCOLOR 0x0455\n}\n"
           "SECTION NPC 8\n{\nID 0x00C9\nSKIN 0x0005\nSTR 99\n}\n",
           cScript::preloadRequested);
    // Stands in for item creation: whatever number is asked for, it returns an item worn on layer
    // 5, the layer of the old shirt.
    worldHooks.createScriptItemOn = [](cCharacter* ch, int32_t) -> cWorldItem* {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(0x1517);
        item->layer = 5;
        item->SetContSerial(ch->serial);
        return item;
    };
    cCharacter* ch = nullptr;
    Player(10, 10, 0, &ch);
    strcpy(ch->title, "the brave");
    cWorldItem* hair = WornBy(ch, 0x203B, 11);
    cWorldItem* shirt = WornBy(ch, 0x1517, 5);
    cWorldItem* pack = WornBy(ch, 0x0E75, 21);
    cWorldItem* bank = WornBy(ch, 0x09AB, 29);
    NpcTemplateGate(ch, 7);
    EXPECT_STREQ(ch->title, "");
    EXPECT_TRUE(hair->deleted);
    // Worn clothing moves into the pack and gives up its layer, which leaves layer 5 to the new
    // item. Hair is deleted instead, and the item on layer 29 stays where it is.
    EXPECT_EQ(shirt->contSerial, pack->serial);
    EXPECT_EQ(shirt->layer, 0);
    EXPECT_EQ(bank->contSerial, ch->serial);
    EXPECT_EQ(ch->GetBody(), 0x190);
    EXPECT_EQ(ch->skin, 0x83EA);
    EXPECT_EQ(ch->strength, 80);
    // Hit points, stamina and mana are filled up to the new STR, DEX and INT of the section.
    EXPECT_EQ(ch->hp, 80);
    EXPECT_EQ(ch->stamina, 40);
    EXPECT_EQ(ch->mana, 30);
    EXPECT_EQ(ch->loDamage, 3);
    EXPECT_EQ(ch->hiDamage, 9);
    EXPECT_EQ(ch->def, 4);
    EXPECT_EQ(ch->baseSkill[2], 500);
    // With the old shirt in the pack, the search on layer 5 can only find the item made for ITEM
    // 12. The COLOR line after it dyes that item.
    const cWorldItem* made = Worn(ch, 5);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetColor(), 0x0455);

    // Body and skin only.
    BodySkinGate(ch, 8);
    EXPECT_EQ(ch->GetBody(), 0x00C9);
    EXPECT_EQ(ch->trueBody, 0x00C9);
    EXPECT_EQ(ch->skin, 5);
    // Section 8 also holds STR 99, so the unchanged 80 shows that this gate passes over the stats.
    EXPECT_EQ(ch->strength, 80);
    // NPCs and missing sections are left alone.
    cCharacter* npc = Npc(12, 12);
    npc->SetBody(0x0190);
    NpcTemplateGate(npc, 8);
    BodySkinGate(npc, 8);
    EXPECT_EQ(npc->GetBody(), 0x0190);
    BodySkinGate(ch, 99);
    EXPECT_EQ(ch->GetBody(), 0x00C9);
}

TEST_F(TeleportTest, FixedFloorHeights) {
    struct cCase {
        int x, y, z;
    };
    // The pairs sit on the edges of the areas: x = 1400 is still inside and 1401 is not, y = 1456
    // is inside and 1457 is not. A result of -1 means that no fixed height applies.
    const cCase cases[] = {{1397, 1622, 28}, {1400, 1630, 28}, {1401, 1630, -1}, {1510, 1455, 15},
                           {1537, 1456, 15}, {1537, 1457, -1}, {10, 10, -1}};
    cCharacter* ch = nullptr;
    const int32_t slot = Player(10, 10, 0, &ch);
    for (const auto& c : cases) {
        ch->pos.x = static_cast<uint16_t>(c.x);
        ch->pos.y = static_cast<uint16_t>(c.y);
        EXPECT_EQ(FixedFloorHeight(slot), c.z) << c.x << "," << c.y;
    }
    LogCapture log;
    // Without a valid character the result is -1 as well, the same as for a place without a fixed
    // height, so only the log entry tells the two apart.
    currchar[static_cast<uint32_t>(slot)] = -1;
    EXPECT_EQ(FixedFloorHeight(slot), -1);
    EXPECT_TRUE(log.Contains('C', "invalid char index <-1>"));
}

// ---- The shipped file on the demo map ----

class ShippedTeleportTest : public WorldTest {
protected:
    // The order matters: the demo files must exist before tile data, multis and maps are loaded
    // from them, and the script slots are filled before LoadMapDefinitions runs.
    void SetUp() override {
        WorldTest::SetUp();
        ResetScriptManager();
        ResetTeleporters();
        const std::string data = dir_ + "/client";
        ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
        ASSERT_TRUE(demo::WriteDemoSet(data, dir_));
        ConsoleCapture quiet;
        scriptSlots[SLOT_MAPS] = new cScript("maps.scp", 0);
        scriptSlots[SLOT_HOUSE] = new cScript("house.scp", 0);
        tileData = new cTileData(data);
        ASSERT_EQ(tileData->error, 0u);
        multiStore = new cMulti(data);
        ASSERT_EQ(multiStore->error, 0u);
        ASSERT_EQ(LoadMapDefinitions(data), 1);
    }
    void TearDown() override {
        ResetTeleporters();
        FreeMapList();
        delete tileData;
        // The pointer is a global, so it is set to null after the delete to keep later code from
        // using freed tile data.
        tileData = nullptr;
        ResetScriptManager();
        WorldTest::TearDown();
    }
};

TEST_F(ShippedTeleportTest, EveryEndIsWalkable) {
    const std::string shipped = ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/teleport.scp");
    ASSERT_FALSE(shipped.empty());
    ASSERT_TRUE(WriteFileText("teleport.scp", shipped));
    LogCapture log;
    ASSERT_TRUE(LoadTeleporters());
    EXPECT_EQ(log.Count('W'), 0);
    EXPECT_EQ(teleporters.size(), 4u);
    for (const auto& [x, t] : teleporters) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(t.source.y));
        const int16_t sx = static_cast<int16_t>(t.source.x), sy = static_cast<int16_t>(t.source.y);
        // The source line may name any height, so the floor is looked up near 0. The destination
        // height comes from the file and has to match the floor found there exactly.
        const int8_t sz = HeightAt(sx, sy, 0);
        EXPECT_TRUE(CanWalkAt(sx, sy, sz));
        const int16_t dx = static_cast<int16_t>(t.destination.x), dy = static_cast<int16_t>(t.destination.y);
        EXPECT_TRUE(CanWalkAt(dx, dy, t.destination.z));
        EXPECT_EQ(HeightAt(dx, dy, t.destination.z), t.destination.z);
        // Nobody lands on a teleporter and is sent straight back.
        for (const auto& [ox, other] : teleporters)
            EXPECT_FALSE(other.source.x == t.destination.x && other.source.y == t.destination.y);
    }
}

}  // namespace
