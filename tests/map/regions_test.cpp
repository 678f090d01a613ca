// Regions from "regions.scp": loading, the region of a point, the messages of
// a region change, insta-logout areas, the arena exit and the jail cells.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "support/slotstate.h"
#include "world/world_fixture.h"

namespace {

// Writes small region scripts to disk, loads them through the regions script slot and checks the
// global tables and lookups that result. LoadRegions fills the region records, the rectangles, the
// logout areas, the escort list and the spawn references; FindRegion, CheckRegionChange and
// ArenaExit then work from them. Messages and effects leave through worldHooks, where recorder
// functions append them to two shared lists. These tables, lists and hooks are global, so a test
// needs the fixture's clean start and must call Load before it looks anything up.
struct cSent {
    int32_t slot;
    uint16_t colour;
    std::string text;
    bool operator==(const cSent&) const = default;
};
// The hooks are plain functions with no place for test data, so what they record lives at file
// scope and SetUp empties it.
std::vector<cSent> sent;
// One list for all three kinds lets a test compare the order between them as well.
std::vector<std::string> calls;  // music, light and effects, in order

void RecordMessage(int32_t slot, uint16_t colour, const char* text) { sent.push_back({slot, colour, text}); }
void RecordMusic(int32_t slot) { calls.push_back("music " + std::to_string(slot)); }
void RecordLight(int32_t slot) { calls.push_back("light " + std::to_string(slot)); }
void RecordStatic(const cCharacter* c, uint16_t effect, uint8_t speed, uint8_t loop) {
    char text[96];
    // The position is written down at the moment of the call, so an effect before a move and one
    // after it can be told apart.
    snprintf(text, sizeof text, "static %d,%d %X %d %d", c->pos.x, c->pos.y, effect, speed, loop);
    calls.push_back(text);
}
void RecordSound(const cCharacter* c, uint16_t sound) {
    char text[64];
    snprintf(text, sizeof text, "sound %d,%d %X", c->pos.x, c->pos.y, sound);
    calls.push_back(text);
}

class RegionsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetScriptManager();
        ClearAllSlots();
        now = 0;
        // Setting the counts to zero is enough to empty these tables, because readers stop at the
        // count.
        locationCount = logoutCount = escortRegionCount = 0;
        regionSpawns.clear();
        sent.clear();
        calls.clear();
    }
    void TearDown() override {
        ResetScriptManager();
        ClearAllSlots();
        now = 0;
        // These two flags outlive a test, so they go back to their normal running values here.
        keepRunning = 1;
        startupError = 0;
        WorldTest::TearDown();
    }

    // Writes the script and loads it the way start-up does; the console text
    // of the load is kept (the script index lines left out).
    bool Load(const std::string& text, uint32_t seed = 1) {
        // An ASSERT is not possible here, since it can only return from a function without a
        // result.
        EXPECT_TRUE(WriteFileText("regions.scp", text));
        // A second Load within one test replaces the script object, so the old one has to be
        // released first.
        delete scriptSlots[SLOT_REGIONS];
        {
            // This capture ends with its block, before the next one begins; that keeps the index
            // lines out of console_.
            ConsoleCapture quiet;
            scriptSlots[SLOT_REGIONS] = new cScript("regions.scp", 0);
        }
        ConsoleCapture con;
        // Regions without guards of their own get them by chance, so equal tables need an equal
        // seed.
        SeedRandom(seed);
        const bool ok = LoadRegions();
        console_ = con.Text();
        return ok;
    }

    // A character played on connection slot 0.
    cCharacter* Player(int x, int y) {
        cCharacter* c = CharAt(x, y);
        c->npc = 0;
        // CheckRegionChange compares with this stored region, so it must match the starting point
        // before a test moves the character.
        c->region = FindRegion(x, y);
        // These three assignments tie the character to slot 0. Without them it counts as not
        // played and gets no messages. A later call gives the slot to the new character.
        now = 1;
        perm[0] = 1;
        currchar[0] = c->GetIndex();
        return c;
    }

    static void InstallRecorders() {
        worldHooks.sysMessageColored = RecordMessage;
        worldHooks.playRegionMusic = RecordMusic;
        worldHooks.sendLightLevel = RecordLight;
        worldHooks.staticEffect = RecordStatic;
        worldHooks.soundEffect = RecordSound;
    }

    std::string console_;
};

bool Has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

// Y2 has to come last, because it is the key that completes a rectangle.
std::string Rect(int x1, int y1, int x2, int y2) {
    return "X1 " + std::to_string(x1) + "\nY1 " + std::to_string(y1) + "\nX2 " + std::to_string(x2) + "\nY2 " +
           std::to_string(y2) + "\n";
}

// The body must end with a line break, or the closing brace would land on its last line.
std::string Section(int number, const std::string& body) {
    return "SECTION REGION " + std::to_string(number) + "\n{\n" + body + "}\n\n";
}

TEST_F(RegionsTest, FindRegionTakesTheFirstRectangleInLoadOrder) {
    // Region 7 stands first in the file; the load still walks region numbers
    // upwards, so region 3 is met first where the two overlap.
    ASSERT_TRUE(Load(Section(7, Rect(150, 150, 250, 250)) + Section(3, Rect(100, 100, 200, 200) + Rect(90, 90, 300, 95)) +
                     Section(9, Rect(-20, -20, -10, -10)) + "EOF\n"));
    // Entries are counted by rectangle and not by region: region 3 brings two, the others one
    // each.
    EXPECT_EQ(locationCount, 4);
    struct cCase {
        int x, y;
        uint8_t expected;
    };
    const cCase cases[] = {
        {175, 175, 3},  // in both
        {100, 100, 3}, {200, 200, 3}, {100, 200, 3}, {200, 100, 3},  // corners belong to the rectangle
        {201, 201, 7}, {250, 250, 7}, {150, 250, 7},
        {251, 250, kNoRegion}, {250, 251, kNoRegion}, {99, 150, kNoRegion}, {0, 0, kNoRegion},
        {95, 95, 3}, {300, 90, 3}, {301, 90, kNoRegion},  // the region's second line
        {-15, -15, 9}, {-10, -21, kNoRegion},             // compared as signed numbers
    };
    for (const cCase& c : cases) EXPECT_EQ(FindRegion(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(RegionsTest, FindRegionWithoutRectanglesIsNone) {
    ASSERT_TRUE(Load(Section(1, "NAME Empty\n") + "EOF\n"));
    EXPECT_EQ(locationCount, 0);
    EXPECT_EQ(FindRegion(1, 1), kNoRegion);
    // An unused all-zero entry would contain exactly this point, so it shows that the search
    // respects the count.
    EXPECT_EQ(FindRegion(0, 0), kNoRegion);
}

TEST_F(RegionsTest, RegionChangeMessages) {
    // The six regions lie side by side in one strip, each ten tiles wide, so changing x alone
    // leads from one to another. Town and Market share a guard owner, Shrine is guarded without an
    // owner, and region 6 has no name.
    ASSERT_TRUE(Load(Section(1, "NAME Town\nGUARDED 1\nGUARDOWNER the Town\n" + Rect(100, 100, 109, 109)) +
                     Section(2, "NAME Keep\nGUARDED 1\nGUARDOWNER the Keep\n" + Rect(110, 100, 119, 109)) +
                     Section(3, "NAME Plains\n" + Rect(120, 100, 129, 109)) +
                     Section(4, "NAME Shrine\nGUARDED 1\n" + Rect(130, 100, 139, 109)) +
                     Section(5, "NAME Market\nGUARDED 1\nGUARDOWNER the Town\n" + Rect(140, 100, 149, 109)) +
                     Section(6, Rect(150, 100, 159, 109)) + "EOF\n"));
    const int town = 105, keep = 115, plains = 125, shrine = 135, market = 145, unnamed = 155, wild = 300;
    struct cCase {
        const char* name;
        int from, to;
        std::vector<std::string> messages;
    };
    // Leaving and entering are told only for regions with a name. The guard line depends on the
    // owner: a new owner is announced without a word about the old one, the same owner is passed
    // over, and losing protection is told only when the new place is unguarded.
    const cCase cases[] = {
        {"wild to plains", wild, plains, {"You have entered Plains."}},
        {"wild to town", wild, town, {"You have entered Town.", "You are now under the protection of the Town guards."}},
        {"town to keep", town, keep,
         {"You have left Town.", "You have entered Keep.", "You are now under the protection of the Keep guards."}},
        {"town to market, same owner", town, market, {"You have left Town.", "You have entered Market."}},
        {"town to plains", town, plains,
         {"You have left Town.", "You have entered Plains.", "You are no longer under the protection of the Town guards."}},
        {"town to wild", town, wild, {"You have left Town.", "You are no longer under the protection of the Town guards."}},
        {"plains to shrine", plains, shrine,
         {"You have left Plains.", "You have entered Shrine.", "You are now under the protection of the guards."}},
        {"shrine to plains", shrine, plains,
         {"You have left Shrine.", "You have entered Plains.", "You are no longer under the protection of the guards."}},
        {"shrine to town", shrine, town,
         {"You have left Shrine.", "You have entered Town.", "You are now under the protection of the Town guards."}},
        {"plains to unnamed", plains, unnamed, {"You have left Plains."}},
        {"unnamed to wild", unnamed, wild, {}},
    };
    InstallRecorders();
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        calls.clear();
        cCharacter* ch = Player(c.from, 105);
        // Only the position changes here; the stored region still names the old place until
        // CheckRegionChange compares the two.
        ch->pos.x = static_cast<uint16_t>(c.to);
        CheckRegionChange(ch);
        std::vector<cSent> expected;
        // Every message goes to slot 0 in colour 55, and the comparison below includes the order.
        for (const std::string& m : c.messages) expected.push_back({0, 55, m});
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(ch->region, FindRegion(c.to, 105));
        // Music and light follow each change once, also from unnamed to wild, where no message is
        // sent.
        EXPECT_EQ(calls, (std::vector<std::string>{"music 0", "light 0"}));
    }
}

TEST_F(RegionsTest, RegionChangeWithinARegionOrWithoutAPlayerSendsNothing) {
    ASSERT_TRUE(Load(Section(1, "NAME Town\nGUARDED 1\n" + Rect(100, 100, 109, 109)) + "EOF\n"));
    InstallRecorders();
    cCharacter* walker = Player(100, 100);
    // From one corner of the rectangle to the opposite edge is still the same region, so not even
    // music or light is sent.
    walker->pos.x = 109;
    CheckRegionChange(walker);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(calls.empty());

    // An NPC, and a player character nobody plays, change region silently.
    cCharacter* npc = CharAt(300, 300);
    npc->npc = 1;
    npc->region = kNoRegion;
    npc->pos.x = 105;
    npc->pos.y = 105;
    CheckRegionChange(npc);
    EXPECT_EQ(npc->region, 1);
    // Slot 0 still belongs to the walker, so this character has no connection although it is not
    // an NPC.
    cCharacter* offline = CharAt(300, 300);
    offline->npc = 0;
    offline->region = kNoRegion;
    offline->pos = cCoord(101, 101, 0, 0);
    CheckRegionChange(offline);
    EXPECT_EQ(offline->region, 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(calls.empty());

    // Without the senders the region still changes.
    worldHooks = cWorldHooks{};
    walker->pos.x = 300;
    CheckRegionChange(walker);
    EXPECT_EQ(walker->region, kNoRegion);
}

// One parse case: the script, what the console and the warning log must show,
// and a check of the tables.
struct cParseCase {
    const char* name;
    std::string script;
    std::vector<std::string> console;  // fragments, in no order
    std::vector<std::string> warnings;
    std::function<void()> check;
};

TEST_F(RegionsTest, ParseCases) {
    // Eleven numbers, 2001 to 2011, one more than a region can hold.
    const std::string guards11 = [] {
        std::string s;
        for (int i = 1; i <= 11; ++i) s += "GUARDNUM " + std::to_string(2000 + i) + "\n";
        return s;
    }();
    const cParseCase cases[] = {
        {"a good carries over to the next region until NAME",
         Section(1, "GOOD 5\nBUYABLE 10\n") + Section(2, "SELLABLE 7\nRANDOMVALUE 3 4\n") + Section(3, "NAME Later\nBUYABLE 3\n") +
             "EOF\n",
         {"ERROR in regions.scp. You must write BUYABLE after GOOD <num>!\n"},
         {},
         [] {
             // GOOD 5 is set in region 1 and still holds in region 2, so SELLABLE 7 is stored
             // there under good 5. NAME in region 3 ends it; BUYABLE 3 then has no good to go to,
             // is reported and is stored nowhere.
             EXPECT_EQ(region[1].buyValue[5], 10);
             EXPECT_EQ(region[2].sellValue[5], 7);
             EXPECT_EQ(region[2].randomValueLow[5], 3);
             EXPECT_EQ(region[2].randomValueHigh[5], 4);
             EXPECT_EQ(region[2].buyValue[5], 0);
             for (int g = 0; g < 256; ++g) EXPECT_EQ(region[3].buyValue[g], 0) << g;
         }},
        {"values without a good",
         Section(1, "SELLABLE 7\nRANDOMVALUE 1 2\n") + "EOF\n",
         {"ERROR in regions.scp. You must write SELLABLE after GOOD <num>!\n",
          "ERROR in regions.scp. You must write RANDOMVALUE after GOOD <num>!\n"},
         {},
         [] {
             // Entry 0 is where a value would end up if a missing good were treated as number 0.
             EXPECT_EQ(region[1].sellValue[0], 0);
             EXPECT_EQ(region[1].randomValueHigh[0], 0);
         }},
        {"RANDOMVALUE with b below a",
         Section(1, "GOOD 9\nRANDOMVALUE 40 12\nGOOD 10\nRANDOMVALUE 12 12\n") + "EOF\n",
         {"ERROR in regions.scp. You must write RANDOMVALUE NUM2[12] grater than NUM1[40].\n"},
         {},
         [] {
             // A range that runs backwards is dropped whole: neither 40 nor 12 is kept. Equal
             // bounds are allowed.
             EXPECT_EQ(region[1].randomValueLow[9], 0);
             EXPECT_EQ(region[1].randomValueHigh[9], 0);
             EXPECT_EQ(region[1].randomValueLow[10], 12);
             EXPECT_EQ(region[1].randomValueHigh[10], 12);
         }},
        {"a good outside the table is skipped",
         Section(1, "GOOD 4\nGOOD 256\nBUYABLE 9\nGOOD -1\nSELLABLE 9\nGOOD 255\nBUYABLE 8\n") + "EOF\n",
         {"You must write BUYABLE after GOOD <num>!", "You must write SELLABLE after GOOD <num>!"},
         {"GOOD 256", "GOOD -1"},
         [] {
             // GOOD 256 does not leave good 4 in force. The 9 after it has no good at all and is
             // reported, so entry 4 stays 0. The last valid good is 255.
             EXPECT_EQ(region[1].buyValue[4], 0);
             EXPECT_EQ(region[1].buyValue[255], 8);
         }},
        {"the eleventh GUARDNUM",
         Section(4, guards11) + "EOF\n",
         {"ERROR: Region 4 has more than 10 'GUARDNUM', The ones after 10 will not be used\n"},
         {},
         [] {
             // The first ten are kept in the order written; 2011 is dropped and reported.
             for (int i = 0; i < 10; ++i) EXPECT_EQ(region[4].guardNpcs[i], 2001 + i);
             // Regions that the script does not mention get guards too, each entry being 1000 or
             // 1001.
             for (int r : {3, 5})
                 for (int i = 0; i < 10; ++i) {
                     EXPECT_GE(region[r].guardNpcs[i], 1000);
                     EXPECT_LE(region[r].guardNpcs[i], 1001);
                 }
         }},
        {"a partial rectangle is completed by a later Y2",
         Section(1, "X1 10\nY1 11\nX2 20\n") + Section(2, "Y2 30\nX1 40\nY2 50\n") + "EOF\n",
         {},
         {},
         [] {
             // The first three values wait across the section border. Y2 30 in region 2 completes
             // them, so the rectangle 10,11 to 20,30 belongs to region 2, although region 1 began
             // it.
             ASSERT_EQ(locationCount, 2);
             EXPECT_EQ(location[0].x1, 10);
             EXPECT_EQ(location[0].y1, 11);
             EXPECT_EQ(location[0].x2, 20);
             EXPECT_EQ(location[0].y2, 30);
             EXPECT_EQ(location[0].region, 2);
             EXPECT_EQ(location[1].x1, 40);  // a fresh entry: nothing is carried into it
             EXPECT_EQ(location[1].y1, 0);
             EXPECT_EQ(location[1].y2, 50);
             EXPECT_EQ(FindRegion(15, 25), 2);
         }},
        {"some light levels only",
         Section(1, "NAME Cave\nREGIONBRIGHTLEVEL 5\nREGIONDARKLEVEL 20\n") +
             Section(2, "NAME Hall\nREGIONBRIGHTLEVEL 1\nREGIONDARKLEVEL 2\nREGIONFIXEDLEVEL 3\nREGIONDUNGEONLIGHTLEVEL 4\n") +
             "EOF\n",
         {},
         {"Not All region light values set for region:Cave, global values will be used"},
         [] {
             // Cave keeps the two levels it gives, and the other two stay at -2, which marks a
             // level as not set. A region with all four levels, or one that gives none at all,
             // causes no warning.
             EXPECT_EQ(region[1].brightLightLevel, 5);
             EXPECT_EQ(region[1].darkLightLevel, 20);
             EXPECT_EQ(region[1].fixedLightLevel, -2);
             EXPECT_EQ(region[1].dungeonLightLevel, -2);
             EXPECT_EQ(region[2].fixedLightLevel, 3);
             EXPECT_EQ(region[2].dungeonLightLevel, 4);
             EXPECT_EQ(region[3].brightLightLevel, -2);
             EXPECT_EQ(region[3].currentLightLevel, -2);
         }},
        {"texts are cut to their fields",
         Section(1, "NAME " + std::string(60, 'n') + "\nGUARDOWNER the " + std::string(60, 'o') + "\n") + "EOF\n",
         {},
         {},
         [] {
             // Sixty letters are given and 51 are kept.
             EXPECT_EQ(std::string(region[1].name), std::string(51, 'n'));
             // The cut counts the whole text: "the " and 45 letters make 49 characters.
             EXPECT_EQ(std::string(region[1].guardOwner), "the " + std::string(45, 'o'));
         }},
        {"flags, music, dungeon and arena",
         Section(1, "NAME Pit of Ash\nGUARDED 2\nMAGICDAMAGE 1\nRUNEBOOK 1\nMIDILIST 7\nDUNGEON 1\nARENA\nARENAEXIT 1000  "
                    "2000 -5\n") +
             Section(2, "GUARDED 0\nMAGICDAMAGE 0\nARENAEXIT 0x10\n") + "EOF\n",
         {},
         {},
         [] {
             EXPECT_EQ(std::string(region[1].name), "Pit of Ash");
             // The three switches, GUARDED 2 among them, come out as three bits, two in flags and
             // one in flags2. In region 2 a value of 0 leaves them clear.
             EXPECT_EQ(region[1].flags, 0x41);
             EXPECT_EQ(region[1].flags2, 0x01);
             EXPECT_EQ(region[1].musicList, 7);
             EXPECT_EQ(region[1].dungeon, 1);
             EXPECT_EQ(region[1].arena, 1);
             // The double space between the first two numbers does no harm, and a negative height
             // is read with its sign.
             EXPECT_EQ(region[1].arenaExit, cCoord(1000, 2000, -5, 0));
             EXPECT_EQ(region[2].flags, 0);
             EXPECT_EQ(region[2].arena, 0);
             // 0x10 is read as hexadecimal, giving 16; the missing y and height stay 0.
             EXPECT_EQ(region[2].arenaExit, cCoord(16, 0, 0, 0));
             // A region without a DUNGEON line holds 255 here, which tells it apart from a given
             // 0.
             EXPECT_EQ(region[2].dungeon, 255);
         }},
        {"spells",
         Section(1, "SPELLALLOWED 257\nSPELLALLOWED 66\n") + Section(2, "ALLNECROSPELLSALLOWED\nALLPALADINSPELLSALLOWED\n") +
             Section(3, "ALLREGULARSPELLSALLOWED\n") + Section(4, "ALLSPELLSALLOWED\n") + "EOF\n",
         {},
         {},
         [] {
             // Collecting every allowed spell also catches one set by mistake. 257 wraps at 256
             // and becomes 1, while 66 stays as it is.
             std::vector<int> one;
             for (int s = 0; s < 300; ++s)
                 if (region[1].spellsAllowed[s]) one.push_back(s);
             EXPECT_EQ(one, (std::vector<int>{1, 66}));
             // The numbers 101 to 116 make 16 spells and 201 to 210 make 10; anything allowed
             // outside both ranges counts as other.
             int necro = 0, paladin = 0, other = 0;
             for (int s = 0; s < 300; ++s) {
                 if (!region[2].spellsAllowed[s]) continue;
                 if (s >= 101 && s <= 116) ++necro;
                 else if (s >= 201 && s <= 210) ++paladin;
                 else ++other;
             }
             EXPECT_EQ(necro, 16);
             EXPECT_EQ(paladin, 10);
             EXPECT_EQ(other, 0);
             // Regular spells are 1 to 64, so the entries on either side, 0 and 65, must stay off.
             EXPECT_EQ(region[3].spellsAllowed[0], 0);
             EXPECT_EQ(region[3].spellsAllowed[1], 1);
             EXPECT_EQ(region[3].spellsAllowed[64], 1);
             EXPECT_EQ(region[3].spellsAllowed[65], 0);
             EXPECT_EQ(region[4].spellsAllowed[0], 1);
             // Allowing all spells fills entries 0 to 255; the table goes on beyond that, and
             // entry 256 is left alone.
             EXPECT_EQ(region[4].spellsAllowed[255], 1);
             EXPECT_EQ(region[4].spellsAllowed[256], 0);
         }},
        {"escort destinations in the order met",
         Section(9, "ESCORTS 1\n") + Section(2, "ESCORTS 1\n") + Section(4, "ESCORTS 2\n") + Section(200, "ESCORTS 1\n") +
             "EOF\n",
         {},
         {},
         [] {
             // Only the value 1 makes a destination, so region 4 with its 2 is left out. Region 9
             // stands first in the script but comes second, because sections are met by rising
             // number.
             ASSERT_EQ(escortRegionCount, 3);
             EXPECT_EQ(validEscortRegion[0], 2);
             EXPECT_EQ(validEscortRegion[1], 9);
             EXPECT_EQ(validEscortRegion[2], 200);
         }},
        {"spawn references take the last completed rectangle",
         Section(1, "SPAWN early birds\n" + Rect(10, 10, 20, 20) + "SPAWN townsfolk\n" + Rect(30, 30, 40, 40) + "X1 99\n" +
                        "SPAWN guards\n") +
             Section(2, "SPAWN lost\n") + "EOF\n",
         {},
         {"region 1 pulls in spawn early birds before any rectangle"},
         [] {
             // The first reference has no rectangle before it and is dropped with a warning, so
             // three of four remain. Townsfolk gets 10 to 20, the rectangle above it, and not the
             // one that follows.
             ASSERT_EQ(regionSpawns.size(), 3u);
             EXPECT_EQ(regionSpawns[0].name, "townsfolk");
             EXPECT_EQ(regionSpawns[0].region, 1);
             EXPECT_EQ(regionSpawns[0].x1, 10);
             EXPECT_EQ(regionSpawns[0].y2, 20);
             EXPECT_EQ(regionSpawns[1].name, "guards");
             EXPECT_EQ(regionSpawns[1].x1, 30);  // the pending X1 99 is not a rectangle yet
             EXPECT_EQ(regionSpawns[1].x2, 40);
             EXPECT_EQ(regionSpawns[2].name, "lost");
             EXPECT_EQ(regionSpawns[2].region, 2);
             // The last completed rectangle carries over into the next region, so this reference
             // gets region 1's 30 to 40 together with its own region number, 2.
             EXPECT_EQ(regionSpawns[2].y1, 30);
         }},
        {"keys are exact and unknown keys are ignored",
         Section(1, "name lower\nNAMES x\nGUARDED\nColour 5\nNAME Kept\n") + "EOF\n",
         {},
         {},
         [] {
             // Neither the lower-case key nor NAMES is taken for NAME, and GUARDED without a value
             // sets no flag.
             EXPECT_EQ(std::string(region[1].name), "Kept");
             EXPECT_EQ(region[1].flags, 0);
         }},
    };
    for (const cParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Each case loads over the tables of the one before, so its checks also fail if something
        // old is left behind.
        ASSERT_TRUE(Load(c.script));
        for (const std::string& fragment : c.console) EXPECT_TRUE(Has(console_, fragment)) << console_;
        // The fragments only need to occur somewhere, but a case that lists none demands a silent
        // load.
        if (c.console.empty()) {
            EXPECT_EQ(console_, "");
        }
        for (const std::string& fragment : c.warnings) EXPECT_TRUE(log.Contains('W', fragment)) << fragment;
        // The exact count makes a warning that the case does not list fail too.
        EXPECT_EQ(log.Count('W'), static_cast<int>(c.warnings.size()));
        EXPECT_EQ(log.Count('E'), 0);
        c.check();
    }
}

TEST_F(RegionsTest, SetSpellAllowedTakesModeZeroOrOne) {
    cRegion r;
    r.Reset();
    // 300 - 256 = 44, which is the entry checked next.
    r.SetSpellAllowed(300, 1);  // modulo 256
    EXPECT_EQ(r.spellsAllowed[44], 1);
    r.SetSpellAllowed(44, 0);
    EXPECT_EQ(r.spellsAllowed[44], 0);
    LogCapture log;
    // Any mode besides 0 and 1 is logged as an error, and the spell keeps its value, 0 from the
    // call before.
    r.SetSpellAllowed(44, 2);
    EXPECT_EQ(r.spellsAllowed[44], 0);
    EXPECT_TRUE(log.Contains('E', "Invalid mode# in setspellallowed:2"));
}

TEST_F(RegionsTest, RectanglesBeyondTheTableAreReportedAndDropped) {
    std::string body;
    // Rectangle i covers the single tile (i, 0), so a lookup shows exactly which entries were
    // kept.
    for (int i = 0; i < 4001; ++i) body += Rect(i, 0, i, 0);
    ConsoleCapture quiet;
    LogCapture log;
    ASSERT_TRUE(Load(Section(1, body) + "EOF\n"));
    // Entries 0 to 3999 fill the table. The 4001st rectangle would need index 4000, which the
    // logged error names; the load as a whole still succeeds.
    EXPECT_EQ(locationCount, 4000);
    EXPECT_EQ(FindRegion(3999, 0), 1);
    EXPECT_EQ(FindRegion(4000, 0), kNoRegion);
    EXPECT_TRUE(log.Contains('E', "location[4000]"));
}

// Sets many fields that the second script leaves out for region 1, such as the guard owner, the
// arena exit and good 150. Anything a reload fails to clear therefore shows up.
const char* const kFirstLoad =
    "SECTION REGION 1\n{\nNAME Town\nGUARDOWNER the Town\nGUARDED 1\nESCORTS 1\nGOOD 150\nBUYABLE 5\nSPELLALLOWED 150\n"
    "ARENA\nARENAEXIT 5 6 7\nX1 1\nY1 1\nX2 9\nY2 9\nSPAWN townsfolk\n}\n"
    "SECTION INSTALOG\n{\nX1 2\nY1 2\nX2 3\nY2 3\n}\nEOF\n";
// Region 1 starts a rectangle here with X1 50 and never finishes it. Region 8 then gives all four
// values, so the load ends with a single rectangle, 100 to 200.
const char* const kSecondLoad =
    "SECTION REGION 1\n{\nNAME Other\nESCORTS 1\nGOOD 200\nSELLABLE 4\nSPELLALLOWED 210\nX1 50\n}\n"
    "SECTION REGION 8\n{\nESCORTS 1\nGUARDOWNER somebody\nARENAEXIT 1 1 1\nX1 100\nY1 100\nX2 200\nY2 200\n"
    "SPAWN others\n}\n"
    "SECTION INSTALOG\n{\nX1 5\nY1 5\nX2 6\nY2 6\nX1 7\nY1 7\nX2 8\nY2 8\n}\nEOF\n";

// What a load leaves, for comparing two loads.
struct cSnapshot {
    std::vector<uint8_t> regions;
    std::vector<cLocationRect> locations;
    std::vector<cLogoutRect> logouts;
    std::vector<int32_t> escorts;
    std::vector<std::string> spawns;
};
cSnapshot Snapshot() {
    cSnapshot s;
    // Field by field: padding bytes are no part of a record.
    auto put = [&s](const auto& field) {
        // The parameter is a reference, so an array arrives as an array and sizeof covers all of
        // its elements, not just a pointer.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&field);
        s.regions.insert(s.regions.end(), bytes, bytes + sizeof field);
    };
    for (uint32_t i = 0; i < 256; ++i) {
        const cRegion& r = region[i];
        put(r.name), put(r.musicList), put(r.guardOwner), put(r.spare), put(r.guardNpcs), put(r.sellValue);
        put(r.buyValue), put(r.randomValueLow), put(r.randomValueHigh), put(r.dungeonLightLevel);
        put(r.brightLightLevel), put(r.darkLightLevel), put(r.fixedLightLevel), put(r.currentLightLevel);
        // The exit is taken member by member for the same reason: a nested record may contain
        // padding of its own.
        put(r.dungeon), put(r.arena), put(r.arenaExit.x), put(r.arenaExit.y), put(r.arenaExit.z);
        put(r.arenaExit.plane), put(r.flags), put(r.flags2), put(r.spellsAllowed);
    }
    // Entries past the count may hold remains of a longer load and are not part of the result.
    for (int32_t i = 0; i < locationCount; ++i) s.locations.push_back(location[static_cast<uint32_t>(i)]);
    for (int32_t i = 0; i < logoutCount; ++i) s.logouts.push_back(logoutRects[static_cast<uint32_t>(i)]);
    for (int32_t i = 0; i < escortRegionCount; ++i) s.escorts.push_back(validEscortRegion[static_cast<uint32_t>(i)]);
    for (const cRegionSpawnRef& r : regionSpawns)
        s.spawns.push_back(r.name + "@" + std::to_string(r.region) + ":" + std::to_string(r.x1) + "," +
                           std::to_string(r.y1) + "," + std::to_string(r.x2) + "," + std::to_string(r.y2));
    return s;
}
TEST_F(RegionsTest, AReloadGivesTheTablesOfAFirstLoad) {
    // Earlier tests leave their regions behind, so the table is emptied to make the next call a
    // true first load.
    for (uint32_t i = 0; i < 256; ++i) region[i] = cRegion{};
    // The same seed is used for the last load of this test; otherwise the guards drawn by chance
    // would differ between the two snapshots.
    ASSERT_TRUE(Load(kFirstLoad, 42));
    const cSnapshot first = Snapshot();
    EXPECT_EQ(first.escorts, (std::vector<int32_t>{1}));
    EXPECT_EQ(first.logouts.size(), 1u);
    EXPECT_EQ(first.spawns, (std::vector<std::string>{"townsfolk@1:1,1,9,9"}));

    ASSERT_TRUE(Load(kSecondLoad, 7));
    const cSnapshot second = Snapshot();
    // The list starts again with each load: region 1 appears once, not once for every load.
    EXPECT_EQ(second.escorts, (std::vector<int32_t>{1, 8}));
    EXPECT_EQ(second.locations.size(), 1u);
    EXPECT_EQ(second.logouts.size(), 2u);
    // From here on the checks look at things only the first script set, which the second load must
    // have cleared.
    EXPECT_EQ(region[1].spellsAllowed[150], 0);
    EXPECT_EQ(region[1].buyValue[150], 0);
    EXPECT_EQ(region[1].guardOwner[0], 0);
    EXPECT_EQ(region[1].arenaExit, cCoord());
    EXPECT_EQ(std::string(region[8].guardOwner), "somebody");

    ASSERT_TRUE(Load(kFirstLoad, 42));
    const cSnapshot again = Snapshot();
    EXPECT_TRUE(again.regions == first.regions);
    EXPECT_EQ(again.locations, first.locations);
    EXPECT_EQ(again.logouts, first.logouts);
    EXPECT_EQ(again.escorts, first.escorts);
    EXPECT_EQ(again.spawns, first.spawns);
    // Only the second script has a logout area around (7, 7), so it must be gone again.
    EXPECT_FALSE(InInstaLogoutArea(cCoord(7, 7, 0, 0)));
}

TEST_F(RegionsTest, AReloadThatCannotReadTheScriptKeepsTheTables) {
    ASSERT_TRUE(Load(kFirstLoad));
    const cSnapshot before = Snapshot();
    // From here on a missing script is a failed reload and not a failed start, so the server has
    // to keep running, as checked below.
    MarkScriptStartupComplete();
    // The script object stays in its slot; only the file behind it disappears.
    ASSERT_EQ(remove("regions.scp"), 0);
    LogCapture log;
    ConsoleCapture quiet;
    // LoadRegions is called directly, because the Load helper would write the file again.
    EXPECT_FALSE(LoadRegions());
    EXPECT_TRUE(log.Contains('E', "regions.scp cannot be read; the regions stay as they were"));
    const cSnapshot after = Snapshot();
    EXPECT_TRUE(after.regions == before.regions);
    EXPECT_EQ(after.locations, before.locations);
    EXPECT_EQ(after.escorts, before.escorts);
    EXPECT_EQ(FindRegion(5, 5), 1);
    EXPECT_EQ(keepRunning, 1);

    // The second way to fail: no script is in the slot at all. The tables must survive this as
    // well.
    ResetScriptManager();
    LogCapture noSlot;
    EXPECT_FALSE(LoadRegions());
    EXPECT_EQ(FindRegion(5, 5), 1);
}

TEST_F(RegionsTest, InstaLogoutAreas) {
    ASSERT_TRUE(Load(Section(1, "NAME Town\n") + "SECTION INSTALOG\n{\nX1 10\nY1 20\nX2 30\nY2 40\nX1 100\nY1 100\nX2 100\n"
                                                  "Y2 100\nX1 500\nY1 500\n}\nEOF\n"));
    // The third area has only X1 and Y1. Without its Y2 it is never completed, so it is not
    // counted and (500, 500) lies outside.
    EXPECT_EQ(logoutCount, 2);
    EXPECT_EQ(locationCount, 0);  // logout rectangles place no region
    struct cCase {
        int x, y;
        bool inside;
    };
    // The edges belong to an area, so the one from (100, 100) to (100, 100) is a single tile.
    const cCase cases[] = {{10, 20, true},  {30, 40, true},   {20, 30, true},  {9, 20, false},   {30, 41, false},
                           {100, 100, true}, {101, 100, false}, {500, 500, false}, {0, 0, false}};
    for (const cCase& c : cases)
        EXPECT_EQ(InInstaLogoutArea(cCoord(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), 0, 0)), c.inside)
            << c.x << "," << c.y;

    // A script without an INSTALOG section has to empty the list; (20, 30) was inside a moment
    // ago.
    ASSERT_TRUE(Load(Section(1, "NAME Town\n") + "EOF\n"));
    EXPECT_EQ(logoutCount, 0);
    EXPECT_FALSE(InInstaLogoutArea(cCoord(20, 30, 0, 0)));
}

TEST_F(RegionsTest, ArenaExitRestoresAndMovesTheCharacter) {
    ASSERT_TRUE(Load(Section(3, "NAME Pit\nARENA\nARENAEXIT 1200 1300 5\n" + Rect(1000, 1000, 1010, 1010)) + "EOF\n"));
    InstallRecorders();
    cCharacter* fighter = CharAt(1005, 1005);
    // Three different base values reveal a mix-up between strength, dexterity and intelligence
    // when the points are restored.
    fighter->SetBaseStrength(60);
    fighter->SetBaseDexterity(45);
    fighter->SetBaseIntelligence(30);
    fighter->SetHp(0);
    fighter->SetStamina(3);
    fighter->mana = 1;
    region[3].ArenaExit(fighter);
    EXPECT_EQ(fighter->GetHp(), fighter->GetStrength());
    EXPECT_EQ(fighter->GetStamina(), fighter->GetDexterity());
    EXPECT_EQ(fighter->mana, fighter->GetIntelligence());
    // The checks above compare two getters with each other; this one ties the result to the known
    // base value.
    EXPECT_EQ(fighter->GetHp(), 60);
    EXPECT_EQ(fighter->pos, cCoord(1200, 1300, 5, 0));
    // The first effect and the sound belong to the old place, the second effect to the new one, so
    // the move has to happen between them.
    EXPECT_EQ(calls, (std::vector<std::string>{"static 1005,1005 375A 9 30", "sound 1005,1005 1EE",
                                               "static 1200,1300 375A 9 30"}));
    // Filed in the grid at the exit, gone from the arena's cell.
    auto inCell = [&](int x, int y) {
        cMapRegionIterator it(x, y, 1);
        for (cCharacter* c = it.NextChar(); c != nullptr; c = it.NextChar())
            if (c == fighter) return true;
        return false;
    };
    // Changing the position alone would leave the character filed under its old cell, where
    // searches near the exit would miss it.
    EXPECT_TRUE(inCell(1200, 1300));
    EXPECT_FALSE(inCell(1005, 1005));
}

TEST_F(RegionsTest, JailCells) {
    // Marked as taken beforehand, to show that InitJails frees the cells as well as placing them.
    jails[3].occupied = 1;
    InitJails();
    // Cells are numbered from 1, so entry 0 is only a filler. Eight cells form two rows of four,
    // 10 apart in both directions; the last two lie below them with a spacing of their own.
    const int expected[11][2] = {{0, 0},       {5276, 1164}, {5286, 1164}, {5296, 1164}, {5306, 1164}, {5276, 1174},
                                 {5286, 1174}, {5296, 1174}, {5306, 1174}, {5283, 1184}, {5304, 1184}};
    for (uint32_t i = 1; i <= 10; ++i) {
        EXPECT_EQ(jails[i].cell, cCoord(static_cast<uint16_t>(expected[i][0]), static_cast<uint16_t>(expected[i][1]), 0, 0))
            << i;
        EXPECT_EQ(jails[i].occupied, 0) << i;
    }
}

}  // namespace
