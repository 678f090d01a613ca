// Inspection and single-field edits by target: item and character
// statistics, tile records, skill lists and the item property setters.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "gm/gm_fixture.h"
#include "gm/inspecttargets.h"
#include "map/map_fixtures.h"
#include "net/prompts.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/worldhooks.h"

namespace {

// Counts how often an item was shown again to the clients, through the hook set in SetUp.
int32_t refreshed = 0;

size_t CountId(const SlotOutput& out, uint8_t id) {
    return static_cast<size_t>(std::count_if(out.packets.begin(), out.packets.end(),
                                             [id](const SentPacket& p) { return p.id == id; }));
}

// The text of the first scroll window sent.
std::string ScrollText(const SlotOutput& out) {
    for (const SentPacket& p : out.packets)
        if (p.id == 0xA6 && p.Size() >= 10) return p.Text(10, p.Size() - 10);
    return "<none>";
}

}  // namespace

// A test puts the command's arguments into the slot's global arrays, has Run open and answer the
// cursor, and then checks the item or character, the messages and the number of refreshes. Because
// these globals keep their values between runs, a test sets the ones it depends on before Run.
class InspectTargetTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        InstallInspectTargets();
        {
            // The inner block ends the capture right after loading, so a test can start its own
            // console capture later.
            ConsoleCapture quiet;
            tileData = new cTileData(dir_);  // no files: every tile starts blank
        }
        // Saved before anything is changed, so that TearDown can put back the settings and hooks
        // that tests alter.
        saved_ = srvParms;
        savedHooks_ = worldHooks;
        refreshed = 0;
        worldHooks.sendItemToAllClients = [](const cWorldItem*) { ++refreshed; };
        slot_ = Staff(0x01, 5, &gm_);
        snprintf(gm_->name, sizeof gm_->name, "Staff");
    }
    void TearDown() override {
        srvParms = saved_;
        worldHooks = savedHooks_;
        delete tileData;
        tileData = nullptr;
        // One test creates a map list; in the others this is a null pointer, which delete accepts.
        delete mapList;
        mapList = nullptr;
        GmTest::TearDown();
    }

    SlotOutput Run(int32_t number, int32_t serial, uint16_t model = 0, int32_t slot = -1) {
        // The default of -1 stands for the staff member's slot, which cannot be a default argument
        // itself.
        if (slot < 0) slot = slot_;
        TargetCursor(slot, number, "x");
        Output(slot);
        // Cleared after the cursor is open and just before the answer, so the count covers the
        // reply alone.
        refreshed = 0;
        // A serial of 0 makes the reply point at a place, with model telling which static was hit;
        // otherwise the serial names an item or character.
        Answer(slot, static_cast<uint32_t>(serial), 101, 100, 0, model);
        return Output(slot);
    }

    cSrvParms saved_;
    cWorldHooks savedHooks_;
    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

// ---- ISTATS, CSTATS, TILEDATA ----

TEST_F(InspectTargetTest, ItemInfoOnStaticsGroundAndAnItem) {
    tileData->tiles[0x0E75].height = 7;
    SlotOutput out = Run(12, 0, 0x0E75);
    // The same number in both bases: 0xE75 is 3701.
    EXPECT_EQ(out.messages, (std::vector<std::string>{"Item [Static] ID [e75]", "ID2 [3701], Height [7]"}));
    // Model 0 means bare ground, which is still reported, with zeros, and not refused.
    out = Run(12, 0, 0);
    EXPECT_EQ(out.messages, (std::vector<std::string>{"Item [Static] ID [0]", "ID2 [0], Height [0]"}));

    cWorldItem* item = GroundItem(5);
    item->SetId(0x0F3F);
    snprintf(item->name, sizeof item->name, "arrow");
    snprintf(item->name2, sizeof item->name2, "shaft");
    item->SetColor(0x0481);
    item->layer = 0;
    item->type = 9;
    item->movable = 1;
    item->SetMore(0x01020304);
    item->amount = 20;
    // Bit 0x01 is what shows as Decay [1] in the second line, while the first prints the whole
    // value, 5.
    item->priv = 0x05;
    item->st = 10;
    item->hp = 3;
    item->maxHp = 8;
    item->loDamage = 1;
    item->hiDamage = 4;
    item->def = 2;
    item->rank = 7;
    item->morex = -1;
    item->weight = 10;
    item->SetOwnSerial(0x1234);
    snprintf(item->creator, sizeof item->creator, "Smith");
    item->value = 15;
    item->good = 3;
    item->goodValue = 40;
    // The time left is shown in whole seconds, cut off: 90500 ms gives 90.
    item->decayTime = servertime + 90500;
    const uint32_t ser = static_cast<uint32_t>(item->serial);
    char first[512];
    // The item lies on the ground, so its container is -1 and prints as four ff bytes. Color and
    // graphic are in hex, while amount and position are decimal.
    snprintf(first, sizeof first,
             "Item [Dynamic] Ser [%x %x %x %x] ID [f3f] Name [arrow] Name2 [shaft] Color [481] Cont [ff ff ff ff] "
             "Layer [0] Type [9] Magic [1] More [1 2 3 4] Position [101 100 5] Amount [20] Priv [5]",
             ser >> 24, (ser >> 16) & 0xFF, (ser >> 8) & 0xFF, ser & 0xFF);
    out = Run(12, item->serial);
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[0], first);
    EXPECT_EQ(out.messages[1],
              "STR [10] HP/MAX [3/8] Damage [1-4] Defence [2] Rank [7] SecureIt [0] MoreXYZ [-1 0 0] Poisoned [0] "
              "RaceHate [0] Weight [10] Owner [1234] Creator [Smith] MadeValue [0] Value [15] Decaytime[90] "
              "Decay [1] GoodType[3] RandomValueRate[40]");

    // A serial that finds nothing gets no answer, unlike the zero serial above.
    out = Run(12, 0x7FFFFF00);
    EXPECT_TRUE(out.messages.empty());
}

TEST_F(InspectTargetTest, CharInfoLinesAndStatusWindow) {
    cCharacter* c = Npc();
    snprintf(c->name, sizeof c->name, "Rat");
    c->SetBody(0x00EE);
    c->skin = 0x83EA;
    c->priv = 0x10;
    c->priv2 = 0x02;
    c->fame = 300;
    c->karma = -50;
    c->deaths = 1;
    c->kills = 2;
    c->npcAiType = 2;
    c->wanderMode = 1;
    c->weight = 37;
    c->poisoned = 1;
    c->poison = 2;
    c->hunger = 6;
    c->carve = 9;
    c->swingTime = 0;
    const uint32_t ser = static_cast<uint32_t>(c->serial);
    char first[512];
    // The account is -1 for this character and prints in hex as ffffffff; the weight of 37 is
    // printed with two decimals.
    snprintf(first, sizeof first,
             "Ser [%x %x %x %x] ID [ee] Name [Rat] Skin [83ea] Account [ffffffff] Priv [10 2] Position [102 100 0] "
             "CTimeout [0] Fame [300] Karma [-50] Deaths [1] Kills [2] NPCAI [2] NPCWANDER [1] WEIGHT [37.00]",
             ser >> 24, (ser >> 16) & 0xFF, (ser >> 8) & 0xFF, ser & 0xFF);
    const SlotOutput out = Run(13, c->serial);
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[0], first);
    EXPECT_EQ(out.messages[1], "Other Info: Poisoned [1] Poison [2] Hunger [6] Carve[9]");
    // The status window comes in addition to the two lines of text.
    EXPECT_EQ(CountId(out, 0x11), 1u);
}

TEST_F(InspectTargetTest, TileDataReadsTheRepliersPlane) {
    const std::string plane0 = dir_ + "/p0", plane1 = dir_ + "/p1";
    std::filesystem::create_directories(plane0);
    std::filesystem::create_directories(plane1);
    cMapWriter a(4, 4), b(4, 4);
    // The planes differ in their land tile, 0x0003 against 0x00A8, so the tile number in the
    // output tells which map was read.
    a.FillLand(0x0003, 0);
    b.FillLand(0x00A8, 0);
    a.AddStatic(0, 0, 0x0E75, 0);  // a statics file is never empty
    b.AddStatic(0, 0, 0x0E75, 0);
    WriteMapFiles(a, plane0);
    WriteMapFiles(b, plane1);
    snprintf(tileData->lands[0x00A8].name, sizeof tileData->lands[0].name, "water");
    tileData->lands[0x00A8].flags = 0x80;
    tileData->lands[0x00A8].texture = 0x1234;
    {
        // This capture swallows the messages of loading and ends with the block, before the one
        // that is compared begins.
        ConsoleCapture quiet;
        mapList = new cMapList(2);
        cMapDef def0 = FixtureDef(4, 4);
        cMapDef def1 = FixtureDef(4, 4);
        def1.CODE = 1;
        ASSERT_EQ(mapList->Add(def0, plane0), 1);
        ASSERT_EQ(mapList->Add(def1, plane1), 1);
    }
    // The reply has no plane, so it must come from the character. Tile 168 is 0xA8 of plane 1;
    // plane 0 would have given 3.
    gm_->pos.plane = 1;
    ConsoleCapture console;
    TargetCursor(slot_, 46, "x");
    Output(slot_);
    // Answered by hand rather than through Run, whose fixed place 101, 100 does not suit this
    // small map.
    Answer(slot_, 0, 10, 12, 0, 0);  // inside the small map
    SlotOutput out = Output(slot_);
    EXPECT_EQ(console.Text(), "type: map-tile\ntilenum: 168\nFlags:00000080\nTextureId:1234\nName:water\n");
    EXPECT_EQ(out.messages, std::vector<std::string>{"Item info has been dumped to the console."});

    console.Clear();
    cTileRecord& t = tileData->tiles[0x0E75];
    t.flags = 0x00200000;
    t.weight = 4;
    t.quality = 2;
    t.animation = 0xBEEF;
    t.unknown1 = 1;
    t.unknown2 = 2;
    t.unknown3 = 3;
    t.unknown4 = 4;
    t.height = 0x0C;
    snprintf(t.name, sizeof t.name, "backpack");
    // With a model in the reply the tile record is read straight from tileData. The line called
    // Layer shows the quality field, and the animation and height are in hex.
    Run(46, 0, 0x0E75);
    EXPECT_EQ(console.Text(),
              "type: static-tile\ntilenum: 3701\nFlags:00200000\nWeight:4\nLayer:2\nAnim:beef\nUnknown1:1\n"
              "Unknown2:2\nUnknown3:3\nUnknown4:4\nHeight:c\nName:backpack\n");

    // No location: nothing at all.
    console.Clear();
    TargetCursor(slot_, 46, "x");
    Output(slot_);
    Answer(slot_, 0, 0xFFFF, 0xFFFF, 0, 0x0E75);
    EXPECT_EQ(console.Text(), "");
    EXPECT_TRUE(Output(slot_).messages.empty());
}

// ---- SHOWSKILLS ----

TEST_F(InspectTargetTest, ShowSkillsByMode) {
    cCharacter* c = Npc();
    snprintf(c->name, sizeof c->name, "Bob");
    // Clears the values a new character may start with, so that the sums come from the few set
    // below.
    for (int32_t n = 0; n < kSkillSlots; ++n) c->baseSkill[n] = c->skill[n] = 0;
    c->baseSkill[0] = 505;  // Alchemy 50
    // Below 10 the value shows as 0: the short list leaves it out and the full list prints 0.
    c->baseSkill[1] = 9;    // below 1.0
    c->skill[0] = 600;
    c->skill[2] = 9;
    c->skill[3] = 250;
    // A cell is exactly 30 characters wide, padded or cut, so the text can be compared as one
    // string.
    auto cell = [](int32_t skill, int32_t value) {
        char line[64], out[40];
        snprintf(line, sizeof line, "%s %i", cSkills::GetSkillName(skill), value);
        snprintf(out, sizeof out, "%-30.30s", line);
        return std::string(out);
    };
    // The 17 spaces are a fixed tail, not padding to a width: this head is 34 characters long and
    // the next one 30.
    const std::string baseHead = "Bob's baseskills:" + std::string(17, ' ');
    const std::string effHead = "Bob's skills:" + std::string(17, ' ');
    std::string allBase = baseHead, allEff = effHead;
    for (int32_t n = 0; n < 49; ++n) {
        allBase += cell(n, c->baseSkill[n] / 10);
        allEff += cell(n, c->skill[n] / 10);
    }
    struct Case {
        int32_t mode;
        std::string text;
    };
    // The sum adds values already divided by 10. For the base skills 505 and 9 that is 50 + 0 =
    // 50, where dividing the total of 514 would give 51.
    const Case cases[] = {
        {0, baseHead + cell(0, 50) + "sum: 50  "},
        {1, allBase + "sum: 50  "},
        {2, effHead + cell(0, 60) + cell(3, 25) + "sum: 85  "},
        {3, allEff + "sum: 85  "},
        {7, baseHead + cell(0, 50) + "sum: 50  "},
    };
    for (const Case& k : cases) {
        addx[static_cast<uint32_t>(slot_)] = k.mode;
        EXPECT_EQ(ScrollText(Run(247, c->serial)), k.text) << "mode " << k.mode;
    }
    // The three skills of AOSMODE join the list.
    srvParms.AOSMODE = 1;
    c->baseSkill[51] = 100;
    addx[static_cast<uint32_t>(slot_)] = 0;
    // Skill 51 lies past the 49 of the plain list. Its 100 adds a cell of 10 and raises the sum
    // from 50 to 60.
    EXPECT_EQ(ScrollText(Run(247, c->serial)), baseHead + cell(0, 50) + cell(51, 10) + "sum: 60  ");
}

// ---- SETI ----

TEST_F(InspectTargetTest, SetiAssignsPieceByPiece) {
    struct Case {
        const char* text;
        int32_t malformed;
        std::function<bool(const cWorldItem*)> check;
    };
    const std::string fifty(50, 'n');
    const std::string fortyNine(49, 'n');
    // The rows below keep c_str pointers, so these strings need names that live as long as the
    // table.
    const std::string nameFifty = "NAME=" + fifty;
    const std::string nameFortyNine = "NAME=" + fortyNine;
    const Case cases[] = {
        {"AMOUNT=12,COLOR=5,TYPE=9", 1,
         [](const cWorldItem* i) { return i->amount == 12 && i->type == 9 && i->GetColor() == 0; }},
        {"MOVABLE=3", 0, [](const cWorldItem* i) { return i->movable == 2; }},
        {"MOVABLE=1,DECAY=1,ID=3701", 0,
         [](const cWorldItem* i) { return i->movable == 1 && (i->priv & 1) && i->GetId() == 0x0E75; }},
        {"DECAY=0,MOREX=-5,MOREY=6,MOREZ=7", 0,
         [](const cWorldItem* i) { return !(i->priv & 1) && i->morex == -5 && i->morey == 6 && i->morez == 7; }},
        {"NAME=a fine box", 0, [](const cWorldItem* i) { return std::string(i->name) == "a fine box"; }},
        {nameFortyNine.c_str(), 0, [&](const cWorldItem* i) { return std::string(i->name) == fortyNine; }},
        {nameFifty.c_str(), 1, [](const cWorldItem* i) { return std::string(i->name) == "box"; }},
        {"NAME= box", 1, [](const cWorldItem* i) { return std::string(i->name) == "box"; }},
        {"AMOUNT=0", 1, [](const cWorldItem* i) { return i->amount == 1; }},
        {"AMOUNT=64001", 1, [](const cWorldItem* i) { return i->amount == 1; }},
        {"AMOUNT=64000", 0, [](const cWorldItem* i) { return i->amount == 64000; }},
        {"TYPE", 1, [](const cWorldItem* i) { return i->type == 0; }},
        {"type=4", 1, [](const cWorldItem* i) { return i->type == 0; }},
    };
    for (const Case& k : cases) {
        cWorldItem* item = GroundItem();
        snprintf(item->name, sizeof item->name, "box");
        // The handler reads its text from this buffer when the reply comes, so it is filled
        // directly instead of through a spoken command.
        snprintf(commandtext[static_cast<uint32_t>(slot_)], kCommandTextMax + 1, "%s", k.text);
        const SlotOutput out = Run(261, item->serial);
        EXPECT_EQ(std::count(out.messages.begin(), out.messages.end(), "Malformed seti command error"),
                  k.malformed)
            << k.text;
        EXPECT_TRUE(k.check(item)) << k.text;
        // The refresh comes even when the whole line was refused.
        EXPECT_EQ(refreshed, 1) << k.text;  // once, at the end
    }
}

// ---- Item property numbers ----

TEST_F(InspectTargetTest, ItemPropertyByNumber) {
    const uint32_t s = static_cast<uint32_t>(slot_);
    struct Case {
        int32_t number;
        std::function<void()> args;
        std::function<bool(const cWorldItem*)> check;
        bool refresh;
    };
    // Four bytes, highest first, that make up 0x40010203. The numbers 10 and 90 write the same
    // value to two different fields.
    auto serialArgs = [s] {
        addid1[s] = 0x40;
        addid2[s] = 0x01;
        addid3[s] = 0x02;
        addid4[s] = 0x03;
    };
    const Case cases[] = {
        {10, serialArgs, [](const cWorldItem* i) { return i->GetMore() == 0x40010203u; }, true},
        {28, [s] { addx[s] = 3; }, [](const cWorldItem* i) { return i->movable == 2; }, true},
        {28, [s] { addx[s] = 1; }, [](const cWorldItem* i) { return i->movable == 1; }, true},
        {63, [s] { addx[s] = 11; }, [](const cWorldItem* i) { return i->morex == 11; }, false},
        {64, [s] { addx[s] = 12; }, [](const cWorldItem* i) { return i->morey == 12; }, false},
        {65, [s] { addx[s] = 13; }, [](const cWorldItem* i) { return i->morez == 13; }, false},
        {66,
         [s] {
             addx[s] = 1;
             addy[s] = 2;
             addz2[s] = -3;
         },
         [](const cWorldItem* i) { return i->morex == 1 && i->morey == 2 && i->morez == -3; }, false},
        {89, [s] { addid1[s] = 1; }, [](const cWorldItem* i) { return i->priv == 0x05; }, false},
        {89, [s] { addid1[s] = 0; }, [](const cWorldItem* i) { return i->priv == 0x04; }, false},
        {89,
         [s] {
             addid1[s] = 3;
             addid2[s] = 0x22;
         },
         [](const cWorldItem* i) { return i->priv == 0x22; }, false},
        {89, [s] { addid1[s] = 2; }, [](const cWorldItem* i) { return i->priv == 0x04; }, false},
        {90, serialArgs, [](const cWorldItem* i) { return i->GetMoreB() == 0x40010203u; }, true},
        {111, [] {}, [](const cWorldItem* i) { return i->priv == 0x04; }, false},
        {122, [s] { addx[s] = 500; }, [](const cWorldItem* i) { return i->value == 500; }, false},
        {123, [s] { addx[s] = 9; }, [](const cWorldItem* i) { return i->restock == 9; }, false},
        {133, [s] { addid1[s] = 1; }, [](const cWorldItem* i) { return i->wipe == 1; }, true},
    };
    for (const Case& k : cases) {
        cWorldItem* item = GroundItem();
        // A bit already set shows whether a setter changes just its own bit or overwrites the
        // field.
        item->priv = 0x04;
        k.args();
        const SlotOutput out = Run(k.number, item->serial);
        EXPECT_TRUE(k.check(item)) << k.number;
        EXPECT_EQ(refreshed, k.refresh ? 1 : 0) << k.number;
    }
}

TEST_F(InspectTargetTest, SecondAmountStaysWithinAPile) {
    struct Case {
        int32_t value;
        bool taken;
    };
    for (const Case& k : {Case{64000, true}, Case{64001, false}, Case{-1, false}, Case{0, true}}) {
        cWorldItem* item = GroundItem();
        // Starting from 5 makes a refusal visible, since none of the tried values is 5.
        item->amount2 = 5;
        addx[static_cast<uint32_t>(slot_)] = k.value;
        const SlotOutput out = Run(129, item->serial);
        if (k.taken) {
            // Read as unsigned 16 bits: 64000 held in a signed field of that size would come back
            // as -1536. Zero is accepted here, unlike AMOUNT in SETI.
            EXPECT_EQ(static_cast<uint16_t>(item->amount2), k.value);
            EXPECT_TRUE(out.messages.empty());
        } else {
            EXPECT_EQ(item->amount2, 5) << k.value;
            EXPECT_EQ(out.messages, std::vector<std::string>{"No amounts over 64k in a pile!"});
        }
    }
}

// ---- Owner, visibility, direction, graphic ----

TEST_F(InspectTargetTest, OwnerOfAnOwnerOnlyItemIsShownAgainToStaffViews) {
    cCharacter* other = nullptr;
    const int32_t staffView = Staff(0x01, 6, &other);
    const int32_t playerView = Staff(0, 7);
    // perm is what separates the two onlookers: the one with 1 is shown the item again, the one
    // with 0 gets nothing.
    perm[static_cast<uint32_t>(staffView)] = 1;
    perm[static_cast<uint32_t>(playerView)] = 0;
    cWorldItem* item = GroundItem();
    item->visible = 1;
    SetAddIdSerial(slot_, other->serial);
    // Empties both slots, so the packets counted below come from the change of owner.
    Output(staffView);
    Output(playerView);
    Run(30, item->serial);
    EXPECT_EQ(item->ownSerial, other->serial);
    // At least one packet, as the number needed to show an item is not what is tested.
    EXPECT_GE(Output(staffView).packets.size(), 1u);
    EXPECT_TRUE(Output(playerView).packets.empty());

    cCharacter* pet = Npc();
    SetAddIdSerial(slot_, other->serial);
    Run(30, pet->serial);
    EXPECT_EQ(pet->ownSerial, other->serial);
    EXPECT_EQ(pet->tamed, 1);
    // For characters the owner and the tamed flag move together: a serial sets tamed to 1, and -1
    // clears both.
    SetAddIdSerial(slot_, -1);
    Run(30, pet->serial);
    EXPECT_EQ(pet->ownSerial, -1);
    EXPECT_EQ(pet->tamed, 0);
}

TEST_F(InspectTargetTest, GraphicVisibilityAndDirectionOfItemsAndCharacters) {
    const uint32_t s = static_cast<uint32_t>(slot_);
    cWorldItem* item = GroundItem();
    cCharacter* c = Npc();
    // The graphic comes as two bytes, high one first: 0x0E and 0x75 make 0x0E75.
    addx[s] = 0x0E;
    addy[s] = 0x75;
    Run(7, item->serial);
    EXPECT_EQ(item->GetId(), 0x0E75);
    addx[s] = 0x01;
    addy[s] = 0x90;
    Run(7, c->serial);
    EXPECT_EQ(c->GetBody(), 0x0190);
    // The true body changes along with the shown one, so the new shape is not just a disguise over
    // the old.
    EXPECT_EQ(c->trueBody, 0x0190);
    addx[s] = 0x102;  // low byte only
    Run(61, item->serial);
    // 0x102 cut to its low byte is 2. The direction set next uses the same argument and is cut in
    // the same way.
    EXPECT_EQ(item->visible, 2);
    Run(88, c->serial);
    EXPECT_EQ(c->dir, 2);
    addx[s] = 1;
    Run(61, c->serial);
    EXPECT_EQ(c->hidden, 1);
}

// ---- Dye on a vat ----

TEST_F(InspectTargetTest, PlayersDyeOnlyAVatTheyReach) {
    cCharacter* player = nullptr;
    const int32_t slot = Staff(0, 8, &player);
    struct Case {
        int32_t distance;
        uint16_t id;
        int32_t byStaff;
        bool window;
    };
    // A player reaches 2 tiles but not 3, while staff are let through at 3. The last row is near
    // enough, so its refusal can only be about the graphic.
    const Case cases[] = {{2, 0x0FAB, 0, true}, {3, 0x0FAB, 0, false}, {3, 0x0FAB, 1, true}, {1, 0x0E75, 0, false}};
    for (const Case& k : cases) {
        const int32_t who = k.byStaff ? slot_ : slot;
        cWorldItem* vat = GroundItem();
        vat->SetId(k.id);
        vat->MoveTo(100 + k.distance, 100, 0);
        const SlotOutput out = Run(31, vat->serial, 0, who);
        EXPECT_EQ(CountId(out, 0x95), k.window ? 1u : 0u) << k.distance << " " << k.id;
        if (!k.window) {
            // A refusal gives exactly one message. Its wording is compared for the wrong graphic
            // alone; for distance, just the missing window and the count matter.
            ASSERT_EQ(out.messages.size(), 1u);
            if (k.id != 0x0FAB) {
                EXPECT_EQ(out.messages[0], "You can only use this item on a dye vat.");
            }
        }
    }
}

TEST_F(InspectTargetTest, TweakOpensThePropertyGumpOfWhatResolves) {
    cWorldItem* item = GroundItem();
    cCharacter* c = Npc();
    EXPECT_EQ(CountId(Run(62, item->serial), 0xB0), 1u);
    EXPECT_EQ(CountId(Run(62, c->serial), 0xB0), 1u);
    // Neither an empty serial nor one that finds nothing may open a gump.
    EXPECT_EQ(CountId(Run(62, 0), 0xB0), 0u);
    EXPECT_EQ(CountId(Run(62, 0x7FFFFF00), 0xB0), 0u);
}
