/*
 * Follows an item record from its default values to its saved text and back. One group of tests
 * looks at the record in memory: what Init sets, the serial table, byte access and copying.
 * Another looks at the text: two parsers divide the keys between them and store values in fields,
 * and a writer puts out the identity and the fields that differ from a defaults record. The last
 * test joins both, parsing what was written and writing it again. The clock stands at 5000
 * throughout, and the expected deadlines build on that.
 */
#include <cstdlib>
#include <functional>

#include "multiwriter.h"
#include "world_fixture.h"

namespace {

using ItemRecordTest = WorldTest;

// One row of the table of defaults. The getter widens to int64_t, so signed and unsigned fields of
// different widths compare in one type; a pointer field becomes 0 or 1 through its test against
// null.
struct FieldDefault {
    const char* field;
    std::function<int64_t(const cWorldItem&)> get;
    int64_t expected;
};

// The default column of the item field table.
std::vector<FieldDefault> ItemDefaults() {
    // The rows that do not expect 0 are the ones to watch: -1 for qsfId, good, carve, gateLink and
    // the serial links, 1 for id and amount, 100 for x and y of both positions, and the clock's
    // 5000 for lastRefresh.
    return {
        {"qsfId", [](const cWorldItem& i) { return i.qsfId; }, -1},
        {"id", [](const cWorldItem& i) { return i.GetId(); }, 1},
        {"color", [](const cWorldItem& i) { return i.GetColor(); }, 0},
        {"amount", [](const cWorldItem& i) { return i.amount; }, 1},
        {"amount2", [](const cWorldItem& i) { return i.amount2; }, 0},
        {"deleted", [](const cWorldItem& i) { return i.deleted; }, 0},
        {"x", [](const cWorldItem& i) { return i.pos.x; }, 100},
        {"y", [](const cWorldItem& i) { return i.pos.y; }, 100},
        {"z", [](const cWorldItem& i) { return i.pos.z; }, 0},
        {"plane", [](const cWorldItem& i) { return i.pos.plane; }, 0},
        {"state", [](const cWorldItem& i) { return i.state; }, 0},
        {"contSerial", [](const cWorldItem& i) { return i.contSerial; }, -1},
        {"multiSerial", [](const cWorldItem& i) { return i.multiSerial; }, -1},
        {"layer", [](const cWorldItem& i) { return i.layer; }, 0},
        {"hand", [](const cWorldItem& i) { return i.hand; }, 0},
        {"type", [](const cWorldItem& i) { return i.type; }, 0},
        {"type2", [](const cWorldItem& i) { return i.type2; }, 0},
        {"prev x", [](const cWorldItem& i) { return i.prevPos.x; }, 100},
        {"prev y", [](const cWorldItem& i) { return i.prevPos.y; }, 100},
        {"prev z", [](const cWorldItem& i) { return i.prevPos.z; }, 0},
        {"prevContSerial", [](const cWorldItem& i) { return i.prevContSerial; }, -1},
        {"prevLayer", [](const cWorldItem& i) { return i.prevLayer; }, 0},
        {"offSpell", [](const cWorldItem& i) { return i.offSpell; }, 0},
        {"weight", [](const cWorldItem& i) { return i.weight; }, 0},
        {"more", [](const cWorldItem& i) { return i.GetMore(); }, 0},
        {"more2", [](const cWorldItem& i) { return i.GetMoreB(); }, 0},
        {"morex", [](const cWorldItem& i) { return i.morex; }, 0},
        {"morey", [](const cWorldItem& i) { return i.morey; }, 0},
        {"morez", [](const cWorldItem& i) { return i.morez; }, 0},
        {"doorFlag", [](const cWorldItem& i) { return i.doorFlag; }, 0},
        {"doorOpen", [](const cWorldItem& i) { return i.doorOpen; }, 0},
        {"pileable", [](const cWorldItem& i) { return i.pileable; }, 0},
        {"dyeable", [](const cWorldItem& i) { return i.dyeable; }, 0},
        {"corpse", [](const cWorldItem& i) { return i.corpse; }, 0},
        {"att", [](const cWorldItem& i) { return i.att; }, 0},
        {"def", [](const cWorldItem& i) { return i.def; }, 0},
        {"loDamage", [](const cWorldItem& i) { return i.loDamage; }, 0},
        {"hiDamage", [](const cWorldItem& i) { return i.hiDamage; }, 0},
        {"raceHate", [](const cWorldItem& i) { return i.raceHate; }, 0},
        {"hp", [](const cWorldItem& i) { return i.hp; }, 0},
        {"maxHp", [](const cWorldItem& i) { return i.maxHp; }, 0},
        {"st", [](const cWorldItem& i) { return i.st; }, 0},
        {"st2", [](const cWorldItem& i) { return i.st2; }, 0},
        {"dx", [](const cWorldItem& i) { return i.dx; }, 0},
        {"dx2", [](const cWorldItem& i) { return i.dx2; }, 0},
        {"in", [](const cWorldItem& i) { return i.in; }, 0},
        {"in2", [](const cWorldItem& i) { return i.in2; }, 0},
        {"spd", [](const cWorldItem& i) { return i.spd; }, 0},
        {"secureIt", [](const cWorldItem& i) { return i.secureIt; }, 0},
        {"wipe", [](const cWorldItem& i) { return i.wipe; }, 0},
        {"movable", [](const cWorldItem& i) { return i.movable; }, 0},
        {"spawnTimer", [](const cWorldItem& i) { return i.spawnTimer; }, 0},
        {"gateLink", [](const cWorldItem& i) { return i.gateLink; }, -1},
        {"decayTime", [](const cWorldItem& i) { return i.decayTime; }, 0},
        {"ownSerial", [](const cWorldItem& i) { return i.ownSerial; }, -1},
        {"visible", [](const cWorldItem& i) { return i.visible; }, 0},
        {"spawnSerial", [](const cWorldItem& i) { return i.spawnSerial; }, -1},
        {"dir", [](const cWorldItem& i) { return i.dir; }, 0},
        {"lockDownMax", [](const cWorldItem& i) { return i.lockDownMax; }, 0},
        {"secureMax", [](const cWorldItem& i) { return i.secureMax; }, 0},
        {"priv", [](const cWorldItem& i) { return i.priv; }, 0},
        {"value", [](const cWorldItem& i) { return i.value; }, 0},
        {"restock", [](const cWorldItem& i) { return i.restock; }, 0},
        {"trigger", [](const cWorldItem& i) { return i.trigger; }, 0},
        {"trigType", [](const cWorldItem& i) { return i.trigType; }, 0},
        {"trigOn", [](const cWorldItem& i) { return i.trigOn; }, 0},
        {"disabledUntil", [](const cWorldItem& i) { return i.disabledUntil; }, 0},
        {"uses", [](const cWorldItem& i) { return i.uses; }, 0},
        {"disableMsg", [](const cWorldItem& i) { return i.disableMsg != nullptr; }, 0},
        {"poisoned", [](const cWorldItem& i) { return i.poisoned; }, 0},
        {"timeOfDeath", [](const cWorldItem& i) { return i.timeOfDeath; }, 0},
        {"rank", [](const cWorldItem& i) { return i.rank; }, 0},
        {"good", [](const cWorldItem& i) { return i.good; }, -1},
        {"goodValue", [](const cWorldItem& i) { return i.goodValue; }, 0},
        {"madeWithSkill", [](const cWorldItem& i) { return i.madeWithSkill; }, 0},
        {"glow", [](const cWorldItem& i) { return i.glow; }, 0},
        {"glowColor", [](const cWorldItem& i) { return i.glowColor; }, 0},
        {"glowType", [](const cWorldItem& i) { return i.glowType; }, 0},
        {"carve", [](const cWorldItem& i) { return i.carve; }, -1},
        {"recoloured", [](const cWorldItem& i) { return i.recoloured; }, 0},
        {"timeUnused", [](const cWorldItem& i) { return i.timeUnused; }, 0},
        {"lastRefresh", [](const cWorldItem& i) { return i.lastRefresh; }, 5000},
        {"spawnRegion", [](const cWorldItem& i) { return i.spawnRegion; }, 0},
        {"townhouse", [](const cWorldItem& i) { return i.townhouse != nullptr; }, 0},
        {"foodKinds", [](const cWorldItem& i) { return i.foodKinds; }, 0},
    };
}

// Init has to set the fields itself and cannot count on zeroed memory. After the 0xA5 fill, a
// field it forgot shows up as an odd value and not as a 0 that happens to be right.
TEST_F(ItemRecordTest, InitGivesEveryDefaultOverUsedMemory) {
    // A plain byte array promises no alignment fit for the record, and building one in it without
    // alignas would be undefined behaviour.
    alignas(cWorldItem) unsigned char block[sizeof(cWorldItem)];
    memset(block, 0xA5, sizeof block);  // as if the block held an older record
    auto* item = new (block) cWorldItem;
    // Set before Init to show that Init leaves the index alone, unlike the serial, which ends at
    // -1 when the argument is false.
    item->index = 7;
    item->Init(false);
    for (const auto& d : ItemDefaults()) EXPECT_EQ(d.get(*item), d.expected) << d.field;
    EXPECT_EQ(item->index, 7u);
    EXPECT_EQ(item->serial, -1);
    EXPECT_STREQ(item->name, "#");
    EXPECT_STREQ(item->name2, "#");
    EXPECT_STREQ(item->killerName, "");
    EXPECT_STREQ(item->creator, "");
    EXPECT_STREQ(item->desc, "");
}

// NewItem(true) gives a serial and enters the record under it, beginning at 0x40000000.
// NewItem(false) leaves the serial at -1, and SetSerial has to be called before the record can be
// found by one.
TEST_F(ItemRecordTest, NewSerialIsEnteredInTheItemTable) {
    cWorldItem* item = itemManager->NewItem(true);
    EXPECT_EQ(item->serial, 0x40000000);
    EXPECT_EQ(FindItemBySerial(0x40000000), item);
    cWorldItem* plain = itemManager->NewItem(false);
    EXPECT_EQ(plain->serial, -1);
    plain->SetSerial(0x40001000);
    EXPECT_EQ(FindItemBySerial(0x40001000), plain);
    plain->SetSerial(0x40002000);  // the old serial is not removed, but no longer confirmed
    EXPECT_EQ(FindItemBySerial(0x40001000), nullptr);
    EXPECT_EQ(FindItemBySerial(0x40002000), plain);
}

// Values of 16 and 32 bits are kept as single bytes, the highest first: 0x1F03 is split into id1
// 0x1F and id2 0x03. The high and low getters join two bytes each, so 0x12345678 gives 0x1234 and
// 0x5678.
TEST_F(ItemRecordTest, ByteAccessorsAreHighByteFirst) {
    cWorldItem* item = itemManager->NewItem(true);
    item->SetId(0x1F03);
    item->SetColor(0x0481);
    item->SetMore(0x12345678u);
    item->SetMoreB(0xCAFEBABEu);
    EXPECT_EQ(item->id1, 0x1F);
    EXPECT_EQ(item->id2, 0x03);
    EXPECT_EQ(item->color1, 0x04);
    EXPECT_EQ(item->color2, 0x81);
    EXPECT_EQ(item->more1, 0x12);
    EXPECT_EQ(item->more4, 0x78);
    EXPECT_EQ(item->GetMore(), 0x12345678u);
    EXPECT_EQ(item->GetMoreHigh(), 0x1234);
    EXPECT_EQ(item->GetMoreLow(), 0x5678);
    EXPECT_EQ(item->GetMoreB(), 0xCAFEBABEu);
    EXPECT_EQ(item->GetMoreBHigh(), 0xCAFE);
    EXPECT_EQ(item->GetMoreBLow(), 0xBABE);
    // The container types do not form one range. The second list takes values next to them, such
    // as 62 and 66 around 63 to 65, to catch a limit that is off by one.
    for (int32_t type : {1, 8, 63, 64, 65, 87}) {
        item->type = type;
        EXPECT_TRUE(item->IsContainerType()) << type;
    }
    for (int32_t type : {0, 9, 62, 66, 88}) {
        item->type = type;
        EXPECT_FALSE(item->IsContainerType()) << type;
    }
}

// Serial and index are copied too, so afterwards two records bear one identity. A copy meant to
// live on its own needs both set anew.
TEST_F(ItemRecordTest, CopyFromTakesEveryFieldIdentityIncluded) {
    cWorldItem* a = itemManager->NewItem(true);
    cWorldItem* b = itemManager->NewItem(true);
    a->SetId(0x0EED);
    a->morex = 42;
    strcpy(a->desc, "shiny");
    b->CopyFrom(*a);
    EXPECT_EQ(b->serial, a->serial);
    EXPECT_EQ(b->index, a->index);
    EXPECT_EQ(b->GetId(), 0x0EED);
    EXPECT_EQ(b->morex, 42);
    EXPECT_STREQ(b->desc, "shiny");
}

// Keys, values and the field each sets; both parsers.
struct TagCase {
    int parser;  // 0 ParseItemTag, 1 ParseSavedItemTag
    const char* key;
    const char* value;
    // Reads one field back as a number. A key that sets more than one field has several rows:
    // FOODTYPE is checked once for foodKinds and once for type, which becomes 14.
    std::function<int64_t(cWorldItem&)> field;
    int64_t expected;
};

// Numbers are cut to the width of the field: AMOUNT 70000 leaves 4464 and Z 200 becomes -56.
// Reading skips leading blanks and stops where the number ends, so 12abc gives 12 and an empty
// value 0. MOVABLE is cut to 8 bits before 3 is turned into 2, so 259 ends as 2 as well.
std::vector<TagCase> TagCases() {
    // Some values are repaired instead of stored: POISONED 7 or -1 becomes 0, RANK 0 or -3 becomes
    // 10, and COLOR 16384 or 32768 becomes 0 while 16383 and 32767 stay. DISABLED counts seconds
    // from now, so 30 gives 5000 + 30000, whereas DECAYTIME is stored without adding the clock,
    // with 0 and -500 raised to 1.
    return {
        {0, "AMOUNT", "70000", [](cWorldItem& i) { return i.amount; }, 70000 & 0xFFFF},
        {0, "DEF", "12", [](cWorldItem& i) { return i.def; }, 12},
        {0, "DIR", "6", [](cWorldItem& i) { return i.dir; }, 6},
        {0, "GOOD", "3", [](cWorldItem& i) { return i.good; }, 3},
        {0, "HIDAMAGE", "9", [](cWorldItem& i) { return i.hiDamage; }, 9},
        {0, "HP", "25", [](cWorldItem& i) { return i.hp; }, 25},
        {0, "ITEMHAND", "2", [](cWorldItem& i) { return i.hand; }, 2},
        {0, "LODAMAGE", "3", [](cWorldItem& i) { return i.loDamage; }, 3},
        {0, "MORE", "305419896", [](cWorldItem& i) { return i.GetMore(); }, 0x12345678},
        {0, "MORE", "-1", [](cWorldItem& i) { return i.GetMore(); }, 0xFFFFFFFF},
        {0, "MORE2", "258", [](cWorldItem& i) { return i.GetMoreB(); }, 258},
        {0, "MOVABLE", "3", [](cWorldItem& i) { return i.movable; }, 2},
        {0, "MOVABLE", "1", [](cWorldItem& i) { return i.movable; }, 1},
        {0, "MOVABLE", "259", [](cWorldItem& i) { return i.movable; }, 2},  // low 8 bits are 3
        {0, "MAXHP", "40", [](cWorldItem& i) { return i.maxHp; }, 40},
        {0, "MOREX", "666", [](cWorldItem& i) { return i.morex; }, 666},
        {0, "MOREY", "-9", [](cWorldItem& i) { return i.morey; }, -9},
        {0, "MOREZ", "12abc", [](cWorldItem& i) { return i.morez; }, 12},
        {0, "OFFSPELL", "4", [](cWorldItem& i) { return i.offSpell; }, 4},
        {0, "POISONED", "4", [](cWorldItem& i) { return i.poisoned; }, 4},
        {0, "POISONED", "7", [](cWorldItem& i) { return i.poisoned; }, 0},
        {0, "POISONED", "-1", [](cWorldItem& i) { return i.poisoned; }, 0},
        {0, "RACEHATE", "5", [](cWorldItem& i) { return i.raceHate; }, 5},
        {0, "RESTOCK", "20", [](cWorldItem& i) { return i.restock; }, 20},
        {0, "RANK", "0", [](cWorldItem& i) { return i.rank; }, 10},
        {0, "RANK", "-3", [](cWorldItem& i) { return i.rank; }, 10},
        {0, "RANK", "7", [](cWorldItem& i) { return i.rank; }, 7},
        {0, "SK_MADE", "987", [](cWorldItem& i) { return i.madeWithSkill; }, 987},
        {0, "SPD", "35", [](cWorldItem& i) { return i.spd; }, 35},
        {0, "TYPE", "61", [](cWorldItem& i) { return i.type; }, 61},
        {0, "TRIGGER", "100", [](cWorldItem& i) { return i.trigger; }, 100},
        {0, "TRIGTYPE", "1", [](cWorldItem& i) { return i.trigType; }, 1},
        {0, "TRIGON", "2", [](cWorldItem& i) { return i.trigOn; }, 2},
        {0, "USES", "15", [](cWorldItem& i) { return i.uses; }, 15},
        {0, "VISIBLE", "2", [](cWorldItem& i) { return i.visible; }, 2},
        {0, "VALUE", "150", [](cWorldItem& i) { return i.value; }, 150},
        {0, "WEIGHT", "", [](cWorldItem& i) { return i.weight; }, 0},
        {0, "WEIGHT", " 250", [](cWorldItem& i) { return i.weight; }, 250},
        {0, "DISABLED", "30", [](cWorldItem& i) { return i.disabledUntil; }, 5000 + 30000},
        {0, "FOODTYPE", "BAKED MEAT", [](cWorldItem& i) { return i.foodKinds; }, 33},
        {0, "FOODTYPE", "BAKED MEAT", [](cWorldItem& i) { return i.type; }, 14},
        {0, "FOODTYPE", "RAWMEAT", [](cWorldItem& i) { return i.foodKinds; }, kFoodRaw | kFoodMeat},
        {0, "FOODTYPE", "CHEESE+FISH+FRUITS+VEGETABLES+MAGIC", [](cWorldItem& i) { return i.foodKinds; },
         kFoodCheese | kFoodFish | kFoodFruits | kFoodVegetables | kFoodMagic},
        {0, "FOODTYPE", "", [](cWorldItem& i) { return i.type; }, 0},
        {1, "ATT", "8", [](cWorldItem& i) { return i.att; }, 8},
        {1, "COLOR", "1153", [](cWorldItem& i) { return i.GetColor(); }, 1153},
        {1, "COLOR", "32768", [](cWorldItem& i) { return i.GetColor(); }, 0},
        {1, "COLOR", "16384", [](cWorldItem& i) { return i.GetColor(); }, 0},
        {1, "COLOR", "-32768", [](cWorldItem& i) { return i.GetColor(); }, 0},
        {1, "COLOR", "32767", [](cWorldItem& i) { return i.GetColor(); }, 0x7FFF},
        {1, "COLOR", "16383", [](cWorldItem& i) { return i.GetColor(); }, 0x3FFF},
        {1, "CORPSE", "1", [](cWorldItem& i) { return i.corpse; }, 1},
        {1, "CARVE", "12", [](cWorldItem& i) { return i.carve; }, 12},
        {1, "DOORFLAG", "1", [](cWorldItem& i) { return i.doorFlag; }, 1},
        {1, "DYEABLE", "1", [](cWorldItem& i) { return i.dyeable; }, 1},
        {1, "DX", "10", [](cWorldItem& i) { return i.dx; }, 10},
        {1, "DX2", "11", [](cWorldItem& i) { return i.dx2; }, 11},
        {1, "DECAYTIME", "90000", [](cWorldItem& i) { return i.decayTime; }, 90000},
        {1, "DECAYTIME", "-500", [](cWorldItem& i) { return i.decayTime; }, 1},
        // 0 is what the writer gives a decay due at the save: still due, not "no decay".
        {1, "DECAYTIME", "0", [](cWorldItem& i) { return i.decayTime; }, 1},
        {1, "GLOW", "1073741900", [](cWorldItem& i) { return i.glow; }, 1073741900},
        {1, "GLOWBC", "-2", [](cWorldItem& i) { return i.glowColor; }, 0xFFFE},
        {1, "GLOWTYPE", "3", [](cWorldItem& i) { return i.glowType; }, 3},
        {1, "IN", "20", [](cWorldItem& i) { return i.in; }, 20},
        {1, "IN2", "21", [](cWorldItem& i) { return i.in2; }, 21},
        {1, "ID", "3821", [](cWorldItem& i) { return i.GetId(); }, 3821},
        {1, "ID", "16383", [](cWorldItem& i) { return i.GetId(); }, 0x3FFF},
        {1, "LAYER", "21", [](cWorldItem& i) { return i.layer; }, 21},
        {1, "PILEABLE", "1", [](cWorldItem& i) { return i.pileable; }, 1},
        {1, "PRIV", "5", [](cWorldItem& i) { return i.priv; }, 5},
        {1, "SECUREIT", "1", [](cWorldItem& i) { return i.secureIt; }, 1},
        {1, "ST", "30", [](cWorldItem& i) { return i.st; }, 30},
        {1, "ST2", "31", [](cWorldItem& i) { return i.st2; }, 31},
        {1, "TYPE2", "4", [](cWorldItem& i) { return i.type2; }, 4},
        {1, "TIME_UNUSED", "3600", [](cWorldItem& i) { return i.timeUnused; }, 3600},
        {1, "WIPE", "1", [](cWorldItem& i) { return i.wipe; }, 1},
        {1, "X", "1500", [](cWorldItem& i) { return i.pos.x; }, 1500},
        {1, "Y", "70000", [](cWorldItem& i) { return i.pos.y; }, 70000 & 0xFFFF},
        {1, "Z", "-5", [](cWorldItem& i) { return i.pos.z; }, -5},
        {1, "Z", "200", [](cWorldItem& i) { return i.pos.z; }, -56},
    };
}

TEST_F(ItemRecordTest, TagTableSetsTheNamedField) {
    for (const auto& c : TagCases()) {
        // The captures take up the messages of rows that get repaired; their wording is checked in
        // TagRulesReportWhatTheyRepair.
        ConsoleCapture con;
        LogCapture log;
        // Each row gets a new record, so that no field can still hold what an earlier row put
        // there.
        cWorldItem* item = itemManager->NewItem(true);
        const int got = c.parser == 0 ? ParseItemTag(c.key, c.value, item) : ParseSavedItemTag(c.key, c.value, item);
        EXPECT_EQ(got, kTagHandled) << c.key << " " << c.value;
        EXPECT_EQ(c.field(*item), c.expected) << c.key << " " << c.value;
        // Each key belongs to exactly one of the two parsers.
        cWorldItem* other = itemManager->NewItem(true);
        // The other parser has to decline the key on a record of its own. Code that tries one
        // parser after the other relies on this, for a key known to both would stop at whichever
        // is asked first.
        const int declined =
            c.parser == 0 ? ParseSavedItemTag(c.key, c.value, other) : ParseItemTag(c.key, c.value, other);
        EXPECT_EQ(declined, kTagNotMine) << c.key;
    }
}

TEST_F(ItemRecordTest, TagRulesReportWhatTheyRepair) {
    ConsoleCapture con;
    LogCapture log;
    cWorldItem* item = itemManager->NewItem(true);
    ParseSavedItemTag("COLOR", "32768", item);
    // The number is the serial 0x40000000 in decimal. This repair is told on the console, while
    // the two below go to the log as warnings.
    EXPECT_EQ(con.Text(), "item# 1073741824 with problematic hue corrected\n");
    // Cleared so that the empty text after the next call proves that 32767 passes without a
    // repair.
    con.Clear();
    ParseSavedItemTag("COLOR", "32767", item);
    EXPECT_EQ(con.Text(), "");
    ParseItemTag("POISONED", "7", item);
    EXPECT_TRUE(log.Contains('W', "Invalid POISONED value loaded from sripts or wsc."));
    ParseItemTag("FOODTYPE", "", item);
    EXPECT_TRUE(log.Contains('W', "Tag <FOODTYPE> without subtags found in items.scp"));
    // Two warnings in all, so the hue repair has added none to the log.
    EXPECT_EQ(log.Count('W'), 2);
}

TEST_F(ItemRecordTest, TextKeysAreCutToTheirFields) {
    cWorldItem* item = itemManager->NewItem(true);
    // Longer than the text fields tested here. The names and the creator keep 49 characters, desc
    // 99 and the disable message 127, and each cut text must still be properly terminated for the
    // comparisons to hold.
    const std::string longText(300, 'n');
    for (const char* key : {"NAME", "NAME2", "CREATOR"}) EXPECT_EQ(ParseItemTag(key, longText.c_str(), item), kTagHandled);
    EXPECT_EQ(ParseSavedItemTag("DESC", longText.c_str(), item), kTagHandled);
    EXPECT_EQ(std::string(item->name), std::string(49, 'n'));
    EXPECT_EQ(std::string(item->name2), std::string(49, 'n'));
    EXPECT_EQ(std::string(item->creator), std::string(49, 'n'));
    EXPECT_EQ(std::string(item->desc), std::string(99, 'n'));
    // A short text over a full field must end at its own terminator, with no tail of the old n's
    // behind it.
    ParseItemTag("NAME", "a gold coin", item);
    EXPECT_STREQ(item->name, "a gold coin");
    // The message stays null until the first DISABLEMSG, so code that reads the field directly has
    // to expect null.
    EXPECT_EQ(item->disableMsg, nullptr);
    EXPECT_EQ(ParseItemTag("DISABLEMSG", longText.c_str(), item), kTagHandled);
    ASSERT_NE(item->disableMsg, nullptr);
    EXPECT_EQ(std::string(item->disableMsg), std::string(127, 'n'));
    // A second key replaces the message instead of adding to it.
    ParseItemTag("DISABLEMSG", "Not yet.", item);
    EXPECT_STREQ(item->GetDisableMsg(), "Not yet.");
}

// Both parsers leave serial and link keys to the code that reads the whole block. The other keys
// show that a key is matched in full and with its case: color in lower case, NAME with a blank
// behind it and COLORLIST are all unknown.
TEST_F(ItemRecordTest, UnknownKeysAndArgumentsAreDeclined) {
    cWorldItem* item = itemManager->NewItem(true);
    for (const char* key : {"SERIAL", "CONT", "OWNER", "SPAWN", "QSF", "SPAWNREGION", "LOCKDOWNMAX", "SECUREMAX",
                            "color", "NAME ", "", "COLORLIST"}) {
        EXPECT_EQ(ParseItemTag(key, "1", item), kTagNotMine) << key;
        EXPECT_EQ(ParseSavedItemTag(key, "1", item), kTagNotMine) << key;
    }
    // A null key or record is declined, but a null value is read as 0 and the key still counts as
    // handled.
    EXPECT_EQ(ParseItemTag(nullptr, "1", item), kTagNotMine);
    EXPECT_EQ(ParseItemTag("NAME", "x", nullptr), kTagNotMine);
    EXPECT_EQ(ParseItemTag("TYPE", nullptr, item), kTagHandled);
    EXPECT_EQ(item->type, 0);
}

// An id from 0x4000 up names a multi, whose number is what remains after taking 0x4000 away: 16484
// gives 100 and 24580 gives 8196. Such an id is accepted only when the multi store is loaded and
// holds components for that number.
TEST_F(ItemRecordTest, MultiIdsNeedAMultiWithComponents) {
    {
        LogCapture log;
        cWorldItem* item = itemManager->NewItem(true);
        EXPECT_EQ(ParseSavedItemTag("ID", "16484", item), kTagBadItem) << "no multi store: no multi is usable";
        EXPECT_TRUE(log.Contains('E', "Empty multi num:100"));
    }
    cMultiWriter writer;
    // Numbers 100 and 102 are filled and 101 is left out, which gives the store an empty entry
    // between two usable ones.
    writer.Add(100, {{0x0064, 0, 0, 0, 1}, {0x0065, 1, 0, 0, 1}});
    writer.Add(102, {{0x0066, 0, 0, 0, 1}});
    ASSERT_TRUE(writer.Write(Path("multi.idx"), Path("multi.mul")));
    {
        ConsoleCapture quiet;
        LogCapture loading;
        // The store reads the files just written, so the writing has to come first. The braces end
        // the captures before the cases open their own.
        multiStore = new cMulti(dir_ + "/");
    }
    ASSERT_EQ(multiStore->error, 0u);
    struct Case {
        const char* value;
        int answer;
        const char* logged;
    } cases[] = {
        {"16484", kTagHandled, nullptr},                  // 0x4064: multi 100, with components
        {"16486", kTagHandled, nullptr},                  // multi 102
        {"16485", kTagBadItem, "Empty multi num:101"},    // no components
        {"16383", kTagHandled, nullptr},                  // below 0x4000: no multi
        {"24580", kTagBadItem, "Invalid multi num:8196"},  // beyond the table
    };
    for (const auto& c : cases) {
        LogCapture log;
        cWorldItem* item = itemManager->NewItem(true);
        EXPECT_EQ(ParseSavedItemTag("ID", c.value, item), c.answer) << c.value;
        EXPECT_EQ(item->GetId(), static_cast<uint16_t>(atoi(c.value))) << "the id is stored either way";
        // Comparing with the answer checks both directions: the error that names the serial must
        // come with kTagBadItem and must not come with an accepted id.
        EXPECT_EQ(log.Contains('E', "bad item not loaded, serial: " + std::to_string(item->serial)),
                  c.answer == kTagBadItem)
            << c.value;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Contains('E', c.logged)) << c.value;
        } else {
            EXPECT_EQ(log.Count('E'), 0) << c.value;
        }
    }
}

// The writer compares the item with a record fresh from Init and leaves out equal fields. SERIAL,
// NAME and ID are written regardless: ID 1 is the default and still appears.
TEST_F(ItemRecordTest, DefaultItemWritesOnlyItsIdentity) {
    cWorldItem defaults;
    // Init does not touch the index, so it is given a value by hand.
    defaults.index = 0;
    defaults.Init(false);
    cWorldItem* item = itemManager->NewItem(true);
    std::string out;
    AppendItemBlockKeys(*item, defaults, out);
    EXPECT_EQ(out, "SERIAL 1073741824\nNAME #\nID 1\n");
}

// The expected text fixes the order of the keys as well as their values. A field left at its
// default would be skipped, and its place in the order would go untested.
TEST_F(ItemRecordTest, KeysAreWrittenInTheFixedOrder) {
    cWorldItem defaults;
    defaults.index = 0;
    defaults.Init(false);
    cWorldItem* item = itemManager->NewItem(true);
    // Every written field away from its default.
    strcpy(item->name, "a bag");
    item->SetId(0xE76);
    strcpy(item->name2, "second");
    item->pos = cCoord(1, 2, -3, 0);
    // Colour is written as a signed 16-bit number: 0x8001 is 32769, and 32769 - 65536 is -32767.
    // The glow colour 0xFFFF becomes -1 in the same way.
    item->SetColor(0x8001);
    // The layer is written as a signed byte, so 255 becomes -1. The same rule turns offSpell 200
    // into 200 - 256 = -56.
    item->layer = 255;
    item->hand = 1;
    item->type = 1;
    item->type2 = 2;
    item->offSpell = 200;
    item->SetMore(0xFFFFFFFFu);
    item->SetMoreB(7);
    item->morex = 1;
    item->morey = 2;
    item->morez = 3;
    // Unlike colour, the amount is written unsigned, so the largest 16-bit value stays 65535.
    item->amount = 65535;
    item->pileable = 1;
    item->doorFlag = 1;
    item->dyeable = 1;
    // The writer subtracts the clock: a deadline of 95000 at time 5000 is saved as the 90000 ms
    // still to go.
    item->decayTime = 5000 + 90000;
    item->corpse = 1;
    item->att = 1;
    item->def = 2;
    item->hiDamage = 3;
    item->loDamage = 4;
    item->raceHate = 5;
    item->st = 6;
    item->timeUnused = 7;
    item->weight = 8;
    item->hp = 9;
    item->maxHp = 10;
    item->rank = 11;
    item->st2 = 12;
    item->dx = 13;
    item->dx2 = 14;
    item->in = 15;
    item->in2 = 16;
    item->trigOn = 17;
    item->spd = 18;
    item->poisoned = 3;
    item->wipe = 1;
    item->movable = 2;
    item->visible = 1;
    item->dir = 4;
    // This byte is written unsigned, unlike layer and offSpell, and stays 250.
    item->priv = 250;
    item->value = 19;
    item->restock = 20;
    item->trigger = 21;
    item->trigType = 22;
    item->uses = 23;
    item->good = 24;
    item->secureIt = 25;
    item->glow = 26;
    item->glowColor = 0xFFFF;
    item->glowType = 2;
    strcpy(item->desc, "a fine bag");
    item->lockDownMax = 27;
    item->secureMax = 28;
    strcpy(item->creator, "Smith");
    item->madeWithSkill = 29;
    item->qsfId = 30;
    // The links are assigned directly, past the setters, because only the writer looks at them
    // here; the lookup tables do not learn of them.
    item->contSerial = 0x40000005;
    item->ownSerial = 31;
    item->spawnSerial = 0x40000006;
    // Saved as whole seconds still to go: 2500 ms become 2, and the half second is dropped.
    item->disabledUntil = 5000 + 2500;
    item->spawnRegion = 32;
    std::string out;
    AppendItemBlockKeys(*item, defaults, out);
    EXPECT_EQ(out,
              "SERIAL 1073741824\nNAME a bag\nID 3702\nNAME2 second\nX 1\nY 2\nZ -3\nCOLOR -32767\nLAYER -1\n"
              "ITEMHAND 1\nTYPE 1\nTYPE2 2\nOFFSPELL -56\nMORE -1\nMORE2 7\nMOREX 1\nMOREY 2\nMOREZ 3\n"
              "AMOUNT 65535\nPILEABLE 1\nDOORFLAG 1\nDYEABLE 1\nDECAYTIME 90000\nCORPSE 1\nATT 1\nDEF 2\n"
              "HIDAMAGE 3\nLODAMAGE 4\nRACEHATE 5\nST 6\nTIME_UNUSED 7\nWEIGHT 8\nHP 9\nMAXHP 10\nRANK 11\n"
              "ST2 12\nDX 13\nDX2 14\nIN 15\nIN2 16\nTRIGON 17\nSPD 18\nPOISONED 3\nWIPE 1\nMOVABLE 2\n"
              "VISIBLE 1\nDIR 4\nPRIV 250\nVALUE 19\nRESTOCK 20\nTRIGGER 21\nTRIGTYPE 22\nUSES 23\nGOOD 24\n"
              "SECUREIT 25\nGLOW 26\nGLOWBC -1\nGLOWTYPE 2\nDESC a fine bag\nLOCKDOWNMAX 27\nSECUREMAX 28\n"
              "CREATOR Smith\nSK_MADE 29\nQSF 30\nCONT 1073741829\nOWNER 31\nSPAWN 1073741830\nDISABLED 2\n"
              "SPAWNREGION 32\n");

    // The field writer alone: NAME through SECUREMAX.
    std::string fields;
    AppendItemFieldKeys(*item, defaults, fields);
    // A search from the back that starts at position 0 can match only at the very beginning, so
    // this tests the first line.
    EXPECT_EQ(fields.rfind("NAME a bag\n", 0), 0u);
    // From the last match to the end there is just the length of that line, so SECUREMAX must
    // close the text. CREATOR and the keys after it come from the block writer alone.
    EXPECT_EQ(fields.size() - fields.rfind("SECUREMAX 28\n"), std::string("SECUREMAX 28\n").size());

    // A disable deadline already past is written as 0.
    item->disabledUntil = 4000;
    // The writer appends to the string, so the first text has to be removed before the second
    // call.
    out.clear();
    AppendItemBlockKeys(*item, defaults, out);
    // The time left would be 4000 - 5000 = -1000 ms, and a negative value is not written.
    EXPECT_NE(out.find("DISABLED 0\n"), std::string::npos);
}

// Written keys read back through the two parsers (the block's own link keys
// set as the world loader sets them) give the same record.
TEST_F(ItemRecordTest, WrittenKeysReadBackEqual) {
    ConsoleCapture con;
    cWorldItem defaults;
    defaults.index = 0;
    defaults.Init(false);
    cWorldItem* item = itemManager->NewItem(true);
    strcpy(item->name, "a lantern");
    // The id lies below 0x4000, so reading it back needs no multi store.
    item->SetId(0xA25);
    item->pos = cCoord(4000, 3000, -20, 0);
    item->SetColor(0x0481);
    item->type = 2;
    // With the top bit set this is written as -2147483647, and the reader has to bring back the
    // same 32 bits.
    item->SetMore(0x80000001u);
    item->morey = -7;
    item->amount = 40000;
    item->decayTime = 5000 + 60000;
    item->weight = 300;
    item->rank = 5;
    item->poisoned = 2;
    item->movable = 2;
    item->priv = 1;
    item->good = 7;
    item->glowColor = 0x9000;
    strcpy(item->desc, "lit");
    strcpy(item->creator, "Anna");
    item->madeWithSkill = 950;
    // Exactly 10 seconds lie ahead, so the rounding to whole seconds loses nothing. The parser
    // adds the clock to DISABLED itself, which is why this deadline, unlike decayTime, needs no
    // correction after reading.
    item->disabledUntil = 5000 + 10000;
    std::string out;
    AppendItemBlockKeys(*item, defaults, out);

    // Made without a serial, because the SERIAL line supplies it.
    cWorldItem* back = itemManager->NewItem(false);
    size_t at = 0;
    while (at < out.size()) {
        // This relies on the last line also ending in a newline. Without one, end would be npos,
        // at would wrap round to 0 and the loop would start again from the top.
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        // Only the first blank divides key from value, so texts such as a lantern keep their own
        // blanks.
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = line.substr(blank + 1);
        if (key == "SERIAL") {
            // SERIAL is handled here because both parsers decline it and the line would otherwise
            // count as unread.
            back->SetSerial(ReadItemNumber(value.c_str()));
            continue;
        }
        // The order of the two calls is free, since no key belongs to both parsers. A line that
        // both decline fails the test, which catches a key that can be written but not read.
        if (ParseItemTag(key.c_str(), value.c_str(), back) != kTagNotMine) continue;
        if (ParseSavedItemTag(key.c_str(), value.c_str(), back) != kTagNotMine) continue;
        ADD_FAILURE() << "no reader took " << line;
    }
    // A restart starts the clock near 0; here it still stands at 5000, so the
    // decay deadline read back lies 5000 ms early.
    back->decayTime += 5000;
    EXPECT_EQ(back->serial, item->serial);
    // Comparing the second text with the first checks the written fields in one go: a field lost
    // in reading would stand at its default, and its line would be missing.
    std::string again;
    AppendItemBlockKeys(*back, defaults, again);
    EXPECT_EQ(again, out);
}

}  // namespace
