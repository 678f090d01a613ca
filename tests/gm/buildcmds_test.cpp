// World building by staff: the commands, the placing and moving cursors and
// the two-corner boxes, over a map of 256 by 256 tiles with a wall and a
// table, replies sent through the target dispatcher.
#include "gm/buildcmds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "gm/dupeintopack.h"
#include "gm/gm_fixture.h"
#include "gm/npctargets.h"
#include "map/map_fixtures.h"
#include "net/prompts.h"
#include "server/TmpEff.h"
#include "society/houseentries.h"

namespace {

constexpr uint16_t kWall = 100;    // impassable, blocks sight
// The height matters to the placement tests: a click on this graphic at z 2 must put the new thing
// at z 8, which is 2 plus 6.
constexpr uint16_t kTable = 0x0B3F;  // 6 high
constexpr uint16_t kCrate = 0x0E75;  // pileable in these tiles
using Texts = std::vector<std::string>;

// One staff member stands at (100, 100) and types commands. Command returns what a typed line
// produced, Reply what the answer to its cursor produced. Both call Sent first and drop its
// result, so the expectations cover that single step and not earlier output.
class BuildTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        {
            // The capture has a block of its own so that it ends with the reset and does not
            // swallow console output from the rest of the set-up.
            ConsoleCapture quiet;
            ResetScriptManager();
        }
        InstallBuildTargets();
        InstallNpcTargets();
        // Some tests put their own function into houseEntries. It is reset here and again in
        // TearDown, so that such a function never reaches another test.
        houseEntries.Reset();
        LoadMap();
        // Staff fills gm_, which the clearance grant and the starting position below need, so it
        // has to come before them.
        slot_ = Staff(0x01, 5, &gm_);
        GrantAll(gm_);
        // The wall built by LoadMap stands at x 103, three tiles east of here. Clicks on 101 and
        // 102 are on the near side, while 105 is behind it.
        gm_->pos = cCoord(100, 100, 0, 0);
        Sent(slot_);
    }
    void TearDown() override {
        houseEntries.Reset();
        FreeMapList();
        // Each global is set to null after its delete, so that nothing running later in this
        // process can find a freed pointer in it.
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

    void LoadMap() {
        cTileDataWriter tiles;
        cArtIndexWriter art;
        cMultiWriter multis;
        // The writer counts map blocks of 8 by 8 tiles, so 32 by 32 blocks give coordinates 0 to
        // 255. The tests for places off the map rely on that limit.
        cMapWriter map(32, 32);
        tiles.SetLand(3, 0, "grass");
        tiles.SetTile(kWall, kTileImpassable, 20, 255, "wall");
        tiles.SetTile(kTable, 0, 6, 255, "table");
        tiles.SetTile(kCrate, kTileStackable, 2, 5, "crate");
        map.FillLand(3, 0);
        // The wall covers y 90 to 110 at x 103 only. It cuts row 100 between the staff member and
        // x 105, but leaves the way west to x 82 open.
        for (uint32_t y = 90; y <= 110; ++y) map.AddStatic(103, y, kWall, 0);
        // Multi 100 is 0x64, the low byte of the house graphic 0x4064 that the house tests use.
        multis.Add(100, {{kCrate, 0, 0, 0, 1}});
        LoadClientFiles(tiles, art, multis, map, dir_);
    }

    // Replaces the script in one slot, deleting the former one because the slot holds a plain
    // pointer. The ASSERT needs a void function and on failure leaves only this helper, so the
    // calling test would still go on.
    void WriteScript(int slot, const char* name, const std::string& text) {
        ASSERT_TRUE(WriteFileText(Path(name), text));
        ConsoleCapture quiet;
        delete scriptSlots[slot];
        scriptSlots[slot] = new cScript(Path(name).c_str(), 0);
    }

    // A command line, then the reply to the cursor it sent (if one).
    SlotOutput Command(const std::string& line) {
        Sent(slot_);
        Say(slot_, line);
        return Output(slot_);
    }
    // Answers an open cursor. Serial 0 stands for a click on the ground, and a model with its z
    // for a click on a map graphic. A negative slot means the fixture's own staff member.
    SlotOutput Reply(uint32_t serial, uint16_t x, uint16_t y, int8_t z = 0, uint16_t model = 0,
                     int32_t slot = -1) {
        if (slot < 0) slot = slot_;
        Sent(slot);
        Answer(slot, serial, x, y, z, model);
        return Output(slot);
    }
    // Opens a cursor by number without any command, for tests that set the per-slot values by hand
    // or need just the target's own rules.
    SlotOutput Cursor(int32_t number, uint32_t serial, uint16_t x, uint16_t y, int8_t z = 0, uint16_t model = 0) {
        TargetCursor(slot_, number, "");
        return Reply(serial, x, y, z, model);
    }

    // Collects items that lie in no container, on whatever plane. The result is a separate list,
    // so callers can delete the items while looping over it without disturbing the item iterator.
    static std::vector<cWorldItem*> GroundItems(uint16_t id) {
        std::vector<cWorldItem*> out;
        for (cAllItemsIterator it; it.Current() != it.End(); it.Next())
            if (it.Current()->GetId() == id && it.Current()->contSerial == -1) out.push_back(it.Current());
        return out;
    }
    static cWorldItem* Item(uint16_t id, int x, int y, uint8_t plane = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->SetContSerial(-1);
        // MoveTo takes no plane, so the plane has to be set before the item is moved to its tile.
        item->pos.plane = plane;
        item->MoveTo(x, y, 0);
        return item;
    }
    // The pack has the same graphic as kCrate, but it is worn by the character, so GroundItems
    // does not count it. EXPECT is used because a function that returns a value cannot contain
    // ASSERT.
    static cWorldItem* PackOf(cCharacter* ch) {
        cWorldItem* pack = itemManager->NewItem(true);
        pack->SetId(0x0E75);
        EXPECT_TRUE(pack->SetContSerial(ch->serial));
        pack->layer = 21;
        pack->type = 1;
        return pack;
    }
    // Account -1 and the npc flag make the difference to a bare NewChar, which the kill test uses
    // as its player.
    cCharacter* NpcAt(int x, int y, uint8_t plane = 0) {
        cCharacter* npc = NewChar(x, y, plane);
        npc->account = -1;
        npc->npc = 1;
        return npc;
    }

    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

// ---- Commands ----

TEST_F(BuildTest, AddForms) {
    // ADD wants exactly two hex bytes, so one or three arguments give the usage line. The pair 40
    // 00 has the right count but brings neither a cursor nor a text.
    struct Case {
        const char* line;
        std::vector<int32_t> cursors;
        Texts texts;
    } cases[] = {
        {"/add 0E 75", {0}, {"Select location for item."}},
        {"/add 40 00", {}, {}},
        {"/add 0E", {}, {"Syntax error. Usage: /add <id1> <id2>"}},
        {"/add 0E 75 1", {}, {"Syntax error. Usage: /add <id1> <id2>"}},
    };
    for (const Case& c : cases) {
        const SlotOutput out = Command(c.line);
        EXPECT_EQ(out.cursors, c.cursors) << c.line;
        EXPECT_EQ(out.messages, c.texts) << c.line;
    }
    Command("/add 0E 75");
    Reply(0, 101, 100);
    const std::vector<cWorldItem*> placed = GroundItems(kCrate);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->pos, cCoord(101, 100, 0, 0));
    EXPECT_EQ(placed[0]->priv, 0);
    // The stored graphic is cleared once the item is placed. A house graphic is treated
    // differently, as the house test below shows.
    EXPECT_EQ(addid1[static_cast<uint32_t>(slot_)], 0);
}

TEST_F(BuildTest, AddOnATableStandsOnItsTop) {
    Command("/add 0E 75");
    Reply(0, 101, 100, 2, kTable);
    const std::vector<cWorldItem*> placed = GroundItems(kCrate);
    ASSERT_EQ(placed.size(), 1u);
    // Clicked z 2 plus the table's height of 6.
    EXPECT_EQ(placed[0]->pos.z, 8);
}

TEST_F(BuildTest, AHouseGraphicGoesToHousePlacement) {
    // The function put into houseEntries captures nothing, so it can count only in static
    // variables. They outlive the test body and are therefore set again at the start of each run.
    static int32_t houses = 0;
    static int32_t number = -1;
    houses = 0;
    // The two bytes form graphic 0x4064, and addx carries the house number that the placement must
    // receive. They are set by hand, so the cursor is opened directly instead of through a
    // command.
    addid1[static_cast<uint32_t>(slot_)] = 0x40;
    addid2[static_cast<uint32_t>(slot_)] = 0x64;
    addx[static_cast<uint32_t>(slot_)] = 7;
    houseEntries.placeHouseAtTarget = [](int32_t, int32_t house) {
        ++houses;
        number = house;
    };
    Cursor(0, 0, 101, 100);
    EXPECT_EQ(houses, 1);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(addid1[static_cast<uint32_t>(slot_)], 0x40) << "the graphic is kept for the placement";
    EXPECT_TRUE(GroundItems(0x4064).empty());
}

TEST_F(BuildTest, AddXAtOwnHeightOrAGivenOne) {
    gm_->pos.z = 5;
    Command("/addx 0E 75");
    // The ids are read as hex but the height as decimal: 20 must come out as 20, not 32. Without a
    // height the item takes the z of the staff member, here 5.
    Command("/addx 0E 75 20");
    std::vector<int8_t> heights;
    for (cWorldItem* i : GroundItems(kCrate)) {
        EXPECT_EQ(i->pos.x, 100);
        EXPECT_EQ(i->pos.y, 100);
        heights.push_back(i->pos.z);
    }
    // The order counts too: the list follows the item iterator, which has to give the first item
    // placed before the second.
    EXPECT_EQ(heights, (std::vector<int8_t>{5, 20}));
}

TEST_F(BuildTest, TileWFillsARectangleWithinItsCap) {
    // The order is X1 X2 Y1 Y2. 100 to 101 by 200 to 202 is 2 times 3, so 6 items, while a
    // reversed range places nothing and says nothing. 0 to 100 by 0 to 99 is 10100 tiles, over the
    // cap. 250 to 260 is only 11 tiles but runs past the map edge at 255, and is refused with the
    // same text.
    struct Case {
        const char* line;
        size_t items;
        Texts texts;
    } cases[] = {
        {"/tilew 0E 75 100 101 200 202 0", 6, {}},
        {"/tilew 0E 75 101 100 200 202 0", 0, {}},
        {"/tilew 0E 75 0 100 0 99 0", 0, {"That area is too large (at most 10000 tiles)."}},
        {"/tilew 0E 75 250 260 0 0 0", 0, {"That area is too large (at most 10000 tiles)."}},
        {"/tilew 0E 75 1 2", 0, {"Format: /tilew ID1 ID2 X1 X2 Y1 Y2 Z"}},
    };
    for (const Case& c : cases) {
        for (cWorldItem* i : GroundItems(kCrate)) itemManager->DeleteItem(i);
        const SlotOutput out = Command(c.line);
        EXPECT_EQ(out.messages, c.texts) << c.line;
        const std::vector<cWorldItem*> placed = GroundItems(kCrate);
        EXPECT_EQ(placed.size(), c.items) << c.line;
        for (cWorldItem* i : placed) {
            EXPECT_EQ(i->priv & 0x01, 0) << "tiles do not decay";
            EXPECT_EQ(i->pileable, 1);
        }
        // Checked for refused lines as well, so that no graphic stays behind for a later cursor to
        // place.
        EXPECT_EQ(addid1[static_cast<uint32_t>(slot_)], 0) << c.line;
        EXPECT_EQ(addid2[static_cast<uint32_t>(slot_)], 0) << c.line;
    }
}

TEST_F(BuildTest, TextsForRenameTitleAndTheTriggerWord) {
    EXPECT_TRUE(Command("/rename").cursors.empty());
    cCharacter* npc = NpcAt(101, 100);
    // Both spaces have to survive, so the word must be taken from the line as typed and not put
    // together again from its tokens.
    EXPECT_EQ(Command("/wtrig Hello  there").cursors, std::vector<int32_t>{203});
    EXPECT_EQ(Reply(static_cast<uint32_t>(npc->serial), 101, 100).messages, Texts{"Trigger word set"});
    EXPECT_STREQ(npc->trigWord, "Hello  there");
    // The control character must be stored as a space. The hex escape ends at the w because that
    // is no hex digit; a word starting with a to f would be read as part of the escape.
    Command(std::string("/WTRIG bad\x01word"));
    Reply(static_cast<uint32_t>(npc->serial), 101, 100);
    EXPECT_STREQ(npc->trigWord, "bad word");
    Command("/title the Brave");
    Reply(static_cast<uint32_t>(npc->serial), 101, 100);
    EXPECT_STREQ(npc->title, "the Brave");
}

TEST_F(BuildTest, LandsmithStoresType255) {
    cWorldItem* item = Item(kCrate, 101, 100);
    // A type other than 255 at the start, and an argument of 1, show that 255 comes from the
    // target itself.
    item->type = 3;
    EXPECT_EQ(Command("/ls 1").cursors, std::vector<int32_t>{6});
    Reply(static_cast<uint32_t>(item->serial), 101, 100);
    EXPECT_EQ(item->type, 255);
}

TEST_F(BuildTest, WanderAreas) {
    cCharacter* npc = NpcAt(101, 100);
    // Here the order is x1 y1 x2 y2, unlike TILEW. The circle below uses the same fields, with the
    // centre in fx1 and the radius in fx2, so it overwrites the rectangle.
    Command("/npcrect 90 91 110 111");
    Reply(static_cast<uint32_t>(npc->serial), 101, 100);
    EXPECT_EQ(npc->fx1, 90);
    EXPECT_EQ(npc->fy1, 91);
    EXPECT_EQ(npc->fx2, 110);
    EXPECT_EQ(npc->fy2, 111);
    Command("/npccircle 100 100 5");
    Reply(static_cast<uint32_t>(npc->serial), 101, 100);
    EXPECT_EQ(npc->fx1, 100);
    EXPECT_EQ(npc->fx2, 5);
    Command("/npcwander 2");
    Reply(static_cast<uint32_t>(npc->serial), 101, 100);
    EXPECT_EQ(npc->wanderMode, 2);
}

TEST_F(BuildTest, CommandNeedsTheClearanceOfAMenuCommandThatIsACommand) {
    // SetUp granted everything, so all clearance is taken away first. With COMMAND alone the inner
    // POLY must still be refused, because the wrapped command is checked for its own bit.
    for (int32_t& w : gm_->priv3) w = 0;
    Grant(gm_, "COMMAND");
    const uint16_t body = gm_->GetBody();
    EXPECT_EQ(Command("/command POLY 0190").messages, Texts{"Access denied."});
    EXPECT_EQ(gm_->GetBody(), body);
    Grant(gm_, "POLY");
    Command("/command POLY 0190");
    EXPECT_EQ(gm_->GetBody(), 0x0190);
}

TEST_F(BuildTest, TriggerCursorsActOnlyOnTheirKind) {
    cCharacter* npc = NpcAt(101, 100);
    cWorldItem* item = Item(kCrate, 101, 100);
    // The item and the NPC share a tile, so the serial alone decides which was clicked. A null
    // text means that the wrong kind gives no reply. The numbers 5, 6 and 7 differ, so a value
    // stored in the wrong field would show.
    struct Case {
        const char* line;
        bool onItem;
        const char* text;
    } cases[] = {
        {"/itrig 5", false, nullptr}, {"/itrig 5", true, "Item triggered"},
        {"/ctrig 6", true, nullptr},  {"/ctrig 6", false, "NPC triggered"},
        {"/ttrig 7", false, nullptr}, {"/ttrig 7", true, "Trigger type set"},
    };
    for (const Case& c : cases) {
        Command(c.line);
        const uint32_t serial = static_cast<uint32_t>(c.onItem ? item->serial : npc->serial);
        const Texts texts = Reply(serial, 101, 100).messages;
        EXPECT_EQ(texts, c.text ? Texts{c.text} : Texts{}) << c.line << (c.onItem ? " on an item" : " on an NPC");
    }
    EXPECT_EQ(item->trigger, 5);
    EXPECT_EQ(npc->trigger, 6);
    EXPECT_EQ(item->trigType, 7);
}

TEST_F(BuildTest, PossessIsDisabled) {
    Command("/possess");
    cCharacter* npc = NpcAt(101, 100);
    // All three texts must come from the click, because Reply drops whatever the command itself
    // had sent.
    EXPECT_EQ(Reply(static_cast<uint32_t>(npc->serial), 101, 100).messages,
              (Texts{"wiping wordfile, hold on...", "just kidding", "command currently disabled"}));
}

TEST_F(BuildTest, DupeIntoThePack) {
    cWorldItem* source = Item(kCrate, 101, 100);
    // An amount of 9 and an owner of 77 tell the two rules apart: a copy starts again at amount 1
    // but keeps the owner.
    source->ownSerial = 77;
    source->amount = 9;
    // No backpack yet: nothing.
    DupeItemIntoPack(slot_, source, 1);
    EXPECT_EQ(GroundItems(kCrate).size(), 1u);
    cWorldItem* pack = PackOf(gm_);
    EXPECT_EQ(Command("/dupe 3").cursors, std::vector<int32_t>{110});
    // One text per copy, so DUPE 3 gives it three times.
    EXPECT_EQ(Reply(static_cast<uint32_t>(source->serial), 101, 100).messages,
              (Texts{"DupeItem done.", "DupeItem done.", "DupeItem done."}));
    int copies = 0;
    for (cAllItemsIterator it; it.Current() != it.End(); it.Next()) {
        const cWorldItem* i = it.Current();
        if (i->contSerial != pack->serial) continue;
        ++copies;
        EXPECT_EQ(i->amount, 1);
        EXPECT_EQ(i->ownSerial, 77);
        EXPECT_EQ(i->layer, 0);
    }
    EXPECT_EQ(copies, 3);
    cWorldItem* corpse = Item(0x2006, 101, 100);
    corpse->corpse = 1;
    // A corpse is not copied. The ground is counted here and the pack once more below, so a copy
    // in either place would be noticed.
    DupeItemIntoPack(slot_, corpse, 1);
    EXPECT_EQ(GroundItems(0x2006).size(), 1u);
    int inPack = 0;
    for (cAllItemsIterator it; it.Current() != it.End(); it.Next()) inPack += it.Current()->contSerial == pack->serial;
    EXPECT_EQ(inPack, 3);
}

// ---- Placing and moving ----

TEST_F(BuildTest, AddItemAndNpcByNumber) {
    // The section number is what the command takes; the placed item is then found by the graphic
    // on its ID line.
    WriteScript(SLOT_ITEMS, "items.scp", "SECTION ITEM 700\n{\nID 0E75\nNAME a crate\n}\nEOF\n");
    EXPECT_EQ(Command("/additem 700").cursors, std::vector<int32_t>{26});
    Reply(0, 102, 100);
    const std::vector<cWorldItem*> placed = GroundItems(kCrate);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->pos.x, 102);

    const int32_t before = charManager->GetCharCount();
    Command("/addnpc 1");
    // Coordinates of 0xFFFF are a cancelled cursor and must create nobody. The packet builder
    // needs its class name, because the fixture's own Reply hides it.
    Dispatch(slot_, GmTest::Reply(27, 0, 0xFFFF, 0xFFFF, 0, 0));
    EXPECT_EQ(charManager->GetCharCount(), before);

    Command("/addnpc 00 20");
    Reply(0, 102, 101, 2, kTable);
    cCharacter* dummy = nullptr;
    for (cAllCharsIterator it; cCharacter* ch = it.GetChar(); it.Next())
        if (strcmp(ch->name, "Dummy") == 0) dummy = ch;
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->GetBody(), 0x0001) << "an invalid body becomes 1";
    // The clicked z of 2 plus the table's 6 gives 8, and dispZ has to follow.
    EXPECT_EQ(dummy->pos, cCoord(102, 101, 8, 0));
    EXPECT_EQ(dummy->dispZ, 8);
    EXPECT_EQ(dummy->npc, 1);
    EXPECT_EQ(dummy->priv, 0x10);
}

TEST_F(BuildTest, TeleportRules) {
    // From x 100, the wall at 103 blocks x 105 for a player but not for a GM or account 0. A
    // player reaches 18 tiles, so 82 is allowed and 81 is not.
    struct Case {
        const char* who;
        uint8_t priv;
        int32_t account;
        uint8_t gmRegion;
        uint16_t x;
        bool moves;
    } cases[] = {
        {"a GM through the wall", 0x01, 5, 0, 105, true},
        {"a player through the wall", 0, 5, 0, 105, false},
        {"a GM restricted to another region", 0x01, 5, 9, 105, false},
        {"account 0 through the wall", 0, 0, 0, 105, true},
        {"a player 18 tiles away", 0, 5, 0, 82, true},
        {"a player 19 tiles away", 0, 5, 0, 81, false},
    };
    for (const Case& c : cases) {
        gm_->priv = c.priv;
        gm_->account = c.account;
        gm_->gmRegion = c.gmRegion;
        // A gmRegion of 0 restricts nothing, while 9 differs from this region and stops the GM.
        // The position is then put back, so each case starts from the same tile.
        gm_->region = 1;
        gm_->MoveTo(100, 100, 0, true);
        Cursor(2, 0, c.x, 100);
        EXPECT_EQ(gm_->pos.x, c.moves ? c.x : 100) << c.who;
    }
}

TEST_F(BuildTest, XgoRefusesAPlaceOffTheMap) {
    cCharacter* npc = NpcAt(101, 100);
    Command("/xgo 120 130 5");
    Reply(static_cast<uint32_t>(npc->serial), 101, 100);
    EXPECT_EQ(npc->pos, cCoord(120, 130, 5, 0));
    // The last column is 255, so 300 is refused and the NPC stays where the first command put it.
    Command("/xgo 300 130 5");
    Reply(static_cast<uint32_t>(npc->serial), 120, 130);
    EXPECT_EQ(npc->pos.x, 120);
}

TEST_F(BuildTest, BringByTypedSlotOrSerial) {
    cCharacter* other = nullptr;
    const int32_t otherSlot = Playing(120, 120, 2, &other);
    auto typed = [](const char* line) {
        // The buffer is static because tokeninput still points at it after the lambda has
        // returned, when BringTarget reads the typed arguments. Each call overwrites the line
        // before.
        static char text[128];
        snprintf(text, sizeof text, "%s", line);
        tokeninput = text;
        TokenizeCommand();
    };
    char line[64];
    snprintf(line, sizeof line, "/xtele %i", otherSlot);
    typed(line);
    perm[static_cast<uint32_t>(otherSlot)] = 0;
    // The number passed matches the count of typed words: 2 for the command and a slot, 5 for the
    // command and the four bytes of a serial.
    cTargets::BringTarget(slot_, 2);
    EXPECT_EQ(other->pos.x, 120) << "a slot that does not play";
    perm[static_cast<uint32_t>(otherSlot)] = 1;
    cTargets::BringTarget(slot_, 2);
    EXPECT_EQ(other->pos.x, 100);
    typed("/xtele 200");
    cTargets::BringTarget(slot_, 2);  // no such slot: nothing, no crash

    cWorldItem* item = Item(kCrate, 130, 130);
    const uint32_t s = static_cast<uint32_t>(item->serial);
    // The serial is typed as four hex bytes, highest first: 0x40000001 would be written 40 0 0 1.
    snprintf(line, sizeof line, "/xtele %x %x %x %x", s >> 24, s >> 16 & 0xFF, s >> 8 & 0xFF, s & 0xFF);
    typed(line);
    cTargets::BringTarget(slot_, 5);
    EXPECT_EQ(item->pos, gm_->pos);
    cCharacter* npc = NpcAt(140, 140);
    Cursor(136, static_cast<uint32_t>(npc->serial), 140, 140);
    EXPECT_EQ(npc->pos.x, 100);
}

TEST_F(BuildTest, TeleStuffInTwoSteps) {
    EXPECT_EQ(Command("/telestuff").cursors, std::vector<int32_t>{214});
    // Cursor 215, which asks for the destination, follows only when the first click hit an item or
    // a character.
    EXPECT_TRUE(Reply(0, 101, 100).cursors.empty()) << "the ground is nothing to move";
    cWorldItem* item = Item(kCrate, 101, 100);
    Command("/telestuff");
    EXPECT_EQ(Reply(static_cast<uint32_t>(item->serial), 101, 100).cursors, std::vector<int32_t>{215});
    EXPECT_EQ(Reply(0, 110, 111, 2, kTable).messages, Texts{"Moving item..."});
    EXPECT_EQ(item->pos, cCoord(110, 111, 8, 0));
    cCharacter* npc = NpcAt(102, 100);
    Command("/telestuff");
    Reply(static_cast<uint32_t>(npc->serial), 102, 100);
    EXPECT_EQ(Reply(0, 112, 113).messages, Texts{"Moving character..."});
    EXPECT_EQ(npc->pos.x, 112);
    EXPECT_EQ(npc->pos.y, 113);
}

TEST_F(BuildTest, NewAndIncreasedCoordinates) {
    cWorldItem* item = Item(kCrate, 101, 100);
    cCharacter* npc = NpcAt(102, 100);
    // The cases build on each other. The item goes from 101 to 96 and then from y 100 to 107, and
    // the NPC ends at (150, 20). 70000 and 96 minus 200 are off the map, so those two leave the
    // position alone.
    struct Case {
        const char* line;
        bool onItem;
        uint16_t x, y;
    } cases[] = {
        {"/incx -5", true, 96, 100},  {"/incy 7", true, 96, 107},     {"/newx 150", false, 150, 100},
        {"/newy 20", false, 150, 20}, {"/newx 70000", false, 150, 20}, {"/incx -200", true, 96, 107},
    };
    for (const Case& c : cases) {
        Command(c.line);
        Reply(static_cast<uint32_t>(c.onItem ? item->serial : npc->serial), 0, 0);
        const cCoord& p = c.onItem ? item->pos : npc->pos;
        EXPECT_EQ(p.x, c.x) << c.line;
        EXPECT_EQ(p.y, c.y) << c.line;
    }
}

TEST_F(BuildTest, CloneNpcs) {
    cCharacter* sheep = NpcAt(120, 120);
    snprintf(sheep->name, sizeof sheep->name, "%s", "a sheep");
    const int32_t before = charManager->GetCharCount();
    EXPECT_EQ(Command("/clonenpc 101").cursors, std::vector<int32_t>{262});
    // The cursor still appears for 101 clones; the cap is applied at the click, before any clone
    // is made.
    EXPECT_EQ(Reply(static_cast<uint32_t>(sheep->serial), 120, 120).messages, Texts{"At most 100 clones at a time."});
    EXPECT_EQ(charManager->GetCharCount(), before);

    Command("/clonenpc 3 1 0");
    Reply(static_cast<uint32_t>(sheep->serial), 120, 120);
    EXPECT_EQ(charManager->GetCharCount(), before + 3);
    for (cAllCharsIterator it; cCharacter* ch = it.GetChar(); it.Next())
        if (ch != sheep && strcmp(ch->name, "a sheep") == 0) {
            EXPECT_EQ(ch->pos, sheep->pos) << "spread 0";
        }

    // The offsets are random, so a fixed seed keeps the check that at least one clone moved from
    // depending on luck.
    ScopedSeed seed(4);
    Command("/clonenpc 5 1 4");
    Reply(static_cast<uint32_t>(sheep->serial), 120, 120);
    int spread = 0;
    for (cAllCharsIterator it; cCharacter* ch = it.GetChar(); it.Next()) {
        if (ch == sheep || strcmp(ch->name, "a sheep") != 0) continue;
        // A spread of 4 allows offsets up to 3. The three clones made earlier with spread 0 are
        // also visited; they pass these limits and add nothing to the count.
        EXPECT_LE(std::abs(ch->pos.x - 120), 3);
        EXPECT_LE(std::abs(ch->pos.y - 120), 3);
        spread += ch->pos.x != 120 || ch->pos.y != 120;
    }
    EXPECT_GT(spread, 0);
    cWorldItem* item = Item(kCrate, 101, 100);
    Command("/clonenpc 1");
    EXPECT_EQ(Reply(static_cast<uint32_t>(item->serial), 101, 100).messages,
              Texts{"No clone babies allowed in Britannia"});
}

// ---- Boxes ----

TEST_F(BuildTest, TileBoxInEitherCornerOrder) {
    // Columns 110 to 112 by rows 110 to 111 make 3 times 2 tiles, whichever corner comes first.
    // The same tile clicked twice is a box of one.
    struct Case {
        uint16_t ax, ay, bx, by;
        size_t items;
    } cases[] = {{110, 110, 112, 111, 6}, {112, 111, 110, 110, 6}, {115, 115, 115, 115, 1}};
    for (const Case& c : cases) {
        for (cWorldItem* i : GroundItems(kCrate)) itemManager->DeleteItem(i);
        Command("/tile 0E 75");
        EXPECT_EQ(Reply(0, c.ax, c.ay).cursors, std::vector<int32_t>{198});
        // The first click had z 0 and this one z 1, so the height checked below is that of the
        // second corner.
        Reply(0, c.bx, c.by, 1);
        const std::vector<cWorldItem*> placed = GroundItems(kCrate);
        EXPECT_EQ(placed.size(), c.items);
        for (cWorldItem* i : placed) {
            EXPECT_GE(i->pos.x, std::min(c.ax, c.bx));
            EXPECT_LE(i->pos.x, std::max(c.ax, c.bx));
            EXPECT_EQ(i->pos.z, 1);
            EXPECT_EQ(i->priv & 0x01, 0);
        }
    }
    // A cancelled second cursor keeps the first corner; a new TILE starts afresh.
    Command("/tile 0E 75");
    Reply(0, 10, 10);
    Dispatch(slot_, GmTest::Reply(198, 0, 0xFFFF, 0xFFFF, 0, 0));
    Command("/tile 0E 75");
    // Cursor 198 comes again, so this click counted as a first corner. Had (10, 10) still been in
    // use, it would have closed the box instead.
    EXPECT_EQ(Reply(0, 20, 20).cursors, std::vector<int32_t>{198});
    Command("/tile 0E 75");
    Reply(0, 0, 0);
    // From 0 to 200 both ways is 201 times 201, or 40401 tiles.
    EXPECT_EQ(Reply(0, 200, 200).messages, Texts{"That area is too large (at most 10000 tiles)."});
}

TEST_F(BuildTest, TheTileHouseCase) {
    static int32_t houses = 0;
    houses = 0;
    houseEntries.placeHouseAtTarget = [](int32_t, int32_t) { ++houses; };
    Command("/tile 40 64");
    Reply(0, 110, 110);
    Reply(0, 112, 112);
    // The box spans 9 tiles, but a house graphic leads to a single placement and not to one per
    // tile.
    EXPECT_EQ(houses, 1);
    EXPECT_TRUE(GroundItems(0x4064).empty());
}

TEST_F(BuildTest, TileScriptFillsWithScriptItems) {
    WriteScript(SLOT_ITEMS, "items.scp", "SECTION ITEM 700\n{\nID 0E75\nNAME a crate\n}\nEOF\n");
    Command("/tilescript 700");
    Reply(0, 110, 110);
    Reply(0, 111, 111);
    EXPECT_EQ(GroundItems(kCrate).size(), 4u);
}

TEST_F(BuildTest, WipeAndInverseWipeOnTheRepliersPlaneOnly) {
    cWorldItem* inside = Item(kCrate, 110, 110);
    cWorldItem* kept = Item(kCrate, 111, 110);
    kept->wipe = 1;
    cWorldItem* bag = Item(0x0E76, 111, 111);
    cWorldItem* content = itemManager->NewItem(true);
    content->SetId(kCrate);
    content->SetContSerial(bag->serial);
    cWorldItem* outside = Item(kCrate, 130, 130);
    cWorldItem* otherPlane = Item(kCrate, 110, 110, 1);
    // The serials are copied now because the wipe deletes these items, and their pointers must not
    // be read afterwards.
    const int32_t insideSerial = inside->serial, outsideSerial = outside->serial, bagSerial = bag->serial;

    Command("/wipe");
    EXPECT_EQ(Reply(0, 112, 112).cursors, std::vector<int32_t>{199});
    // The corners are given high one first, and the box still covers 109 to 112 both ways. The
    // kept item lies inside it and survives through its wipe flag alone.
    Reply(0, 109, 109);
    EXPECT_EQ(FindItemBySerial(insideSerial), nullptr);
    EXPECT_EQ(FindItemBySerial(bagSerial), nullptr);
    EXPECT_NE(FindItemBySerial(kept->serial), nullptr);
    EXPECT_NE(FindItemBySerial(outsideSerial), nullptr);
    EXPECT_NE(FindItemBySerial(otherPlane->serial), nullptr);

    // The first item inside is gone, so the inverse wipe needs a new one to spare. This time the
    // item at (130, 130) has to go.
    cWorldItem* inside2 = Item(kCrate, 110, 110);
    Command("/iwipe");
    Reply(0, 109, 109);
    Reply(0, 112, 112);
    EXPECT_EQ(FindItemBySerial(outsideSerial), nullptr);
    EXPECT_NE(FindItemBySerial(inside2->serial), nullptr);
    EXPECT_NE(FindItemBySerial(otherPlane->serial), nullptr) << "another plane is never wiped";
}

TEST_F(BuildTest, KillNpcsWidensTheRows) {
    std::vector<int32_t> gone, stay;
    // The clicks give rows 100 to 102, widened by one on each side to 99 to 103. Rows 98 and 104
    // are therefore the nearest that stay. Columns are not widened, so x 109 stays too. Serials
    // are kept rather than pointers, as the killed NPCs are deleted.
    for (int y : {99, 100, 102, 103}) gone.push_back(NpcAt(110, y)->serial);
    for (int y : {98, 104}) stay.push_back(NpcAt(110, y)->serial);
    stay.push_back(NpcAt(109, 101)->serial);     // a column outside
    stay.push_back(NpcAt(110, 101, 1)->serial);  // another plane
    cCharacter* player = NewChar(111, 101);
    stay.push_back(player->serial);
    Command("/killnpcs");
    Reply(0, 112, 102);
    // The text gives the count, then both columns, then both rows as widened.
    EXPECT_EQ(Reply(0, 110, 100).messages, Texts{"4 npcs killed (110 112 99 103)\n"});
    for (int32_t s : gone) EXPECT_EQ(FindCharBySerial(s), nullptr) << s;
    for (int32_t s : stay) EXPECT_NE(FindCharBySerial(s), nullptr) << s;
}

TEST_F(BuildTest, SwapNeedsTwoCreatures) {
    cCharacter* a = NpcAt(110, 110);
    cCharacter* b = NpcAt(111, 110);
    Command("/swap 30");
    EXPECT_EQ(Reply(static_cast<uint32_t>(a->serial), 110, 110).messages, Texts{"Select source creature"});
    // No creature has this serial. The failed second click must leave the first choice in clickx,
    // where a completed swap puts -1.
    EXPECT_EQ(Reply(0x3FFFFFF0u, 110, 110).messages, Texts{"error, invalid npc data, command not executed"});
    EXPECT_EQ(clickx[static_cast<uint32_t>(slot_)], a->serial) << "the first creature is kept";
    Command("/swap 30");
    Reply(static_cast<uint32_t>(a->serial), 110, 110);
    EXPECT_TRUE(Reply(static_cast<uint32_t>(b->serial), 111, 110).messages.empty());
    EXPECT_EQ(clickx[static_cast<uint32_t>(slot_)], -1);
}

}  // namespace
