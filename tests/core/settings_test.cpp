// Server settings: defaults, reading server.scp and shards_server.scp,
// the special rules of single keys, and writing server.scp back.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/scripts.h"
#include "script_support.h"

namespace {

// A full set of settings records of the test's own.
struct Records {
    // The braces run the member initializers and zero what has none, so a new record starts with
    // known values before any defaults are loaded.
    cSrvParms main{};
    cSpeedParms speed{};
    cResourceParms resource{};
    cTrackingParms tracking{};
    cBeggingParms begging{};
    cFishingParms fishing{};
    cTimeLightParms timeLight{};
    std::vector<std::string> clients;
    // The pointers lead into this object, so they are good only while it lives. A copy of a record
    // needs its own Refs() call, or changes would go to the original.
    cSettingsRefs Refs() { return {&main, &speed, &resource, &tracking, &begging, &fishing, &timeLight, &clients}; }
};

// Pointers to the entries of the settings table, in table order. Distinct builds its values from
// the position in this list.
std::vector<const cSettingKey*> AllKeys() {
    size_t n = 0;
    const cSettingKey* keys = SettingKeys(&n);
    std::vector<const cSettingKey*> out;
    for (size_t i = 0; i < n; ++i) out.push_back(&keys[i]);
    return out;
}

// Takes the first entry with this name whatever its section. The reference is to the table entry,
// not to the temporary list, so it stays good after the return.
const cSettingKey& KeyNamed(const char* key) {
    for (const cSettingKey* k : AllKeys())
        if (strcmp(k->key, key) == 0) return *k;
    ADD_FAILURE() << "no key " << key;
    // The function has to return a reference, so after recording the failure it hands out the
    // first entry, and the test goes on but is already marked as failed.
    return *AllKeys()[0];
}

// The field's value as text, the same way for every storage kind.
std::string ValueText(const cSettingKey& k, const cSettingsRefs& refs) {
    // An untyped pointer into one of the records. The kind decides the cast, so it must match the
    // real type of the field.
    const void* f = k.field(refs);
    char buf[64];
    switch (k.kind) {
    case eSettingKind::Int32:
    case eSettingKind::SendStyle:
    case eSettingKind::Hidden: return std::to_string(*static_cast<const int32_t*>(f));
    case eSettingKind::UInt16: return std::to_string(*static_cast<const uint16_t*>(f));
    case eSettingKind::Int16: return std::to_string(*static_cast<const int16_t*>(f));
    case eSettingKind::UInt8:
    case eSettingKind::FoodMask:
    case eSettingKind::EnableLine: return std::to_string(*static_cast<const uint8_t*>(f));
    case eSettingKind::Int8: return std::to_string(*static_cast<const int8_t*>(f));
    // Shown as a number, so '#' gives "35" and an unset character gives "0" instead of an
    // invisible one.
    case eSettingKind::Char: return std::to_string(static_cast<int>(*static_cast<const char*>(f)));
    // Six decimals, so 0.005 reads "0.005000", the form the rule table below uses.
    case eSettingKind::Real: snprintf(buf, sizeof buf, "%f", static_cast<double>(*static_cast<const float*>(f))); return buf;
    case eSettingKind::Text: return static_cast<const char*>(f);
    case eSettingKind::String: return *static_cast<const std::string*>(f);
    }
    // A kind without a case above ends here. Both sides of a comparison would then be "?" and
    // match, so a new kind needs its own case.
    return "?";
}

// Stores by the width of the field, not its kind. Going through the unsigned type keeps the low
// bits, which is also right for signed fields: -1 in one byte becomes 0xFF and reads back as -1.
void SetInt(const cSettingKey& k, const cSettingsRefs& refs, int64_t v) {
    void* f = k.field(refs);
    if (k.width == 1) *static_cast<uint8_t*>(f) = static_cast<uint8_t>(v);
    else if (k.width == 2) *static_cast<uint16_t*>(f) = static_cast<uint16_t>(v);
    else *static_cast<uint32_t*>(f) = static_cast<uint32_t>(v);
}

void SetText(const cSettingKey& k, const cSettingsRefs& refs, const std::string& v) {
    if (k.kind == eSettingKind::String) {
        *static_cast<std::string*>(k.field(refs)) = v;
        return;
    }
    // For a Text key the width is the size of the buffer, and one byte must remain for the
    // terminator. If the check fails, the function returns before the copy and the field keeps its
    // value.
    ASSERT_LT(v.size(), k.width);
    strcpy(static_cast<char*>(k.field(refs)), v.c_str());
}

// Zero or empty in every field: nothing a reader misses can pass for read.
void Blank(const cSettingsRefs& refs) {
    for (const cSettingKey* k : AllKeys()) {
        if (k->kind == eSettingKind::Real) *static_cast<float*>(k->field(refs)) = 0;
        else if (k->kind == eSettingKind::Text || k->kind == eSettingKind::String) SetText(*k, refs, "");
        else SetInt(*k, refs, 0);
    }
    // The client list has no entry in the key table, so the loop misses it. Distinct and
    // ExpectSame treat it separately for the same reason.
    refs.clients->clear();
}

// A value for every key that differs from its default and from zero, differs
// between keys, and obeys the key's rule.
void Distinct(const cSettingsRefs& refs) {
    auto keys = AllKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        const cSettingKey& k = *keys[i];
        const int64_t base = k.hasDefault ? k.intDefault : 0;
        // The position makes the value differ from the default and from that of neighbouring keys.
        // At position 3, a key with default 300 gets 314 and one without a default gets 14.
        int64_t v = base + 11 + static_cast<int64_t>(i);
        // A value outside its rule would be corrected while reading and the round trip would fail.
        // So the skill level stays within 1 to 10 but off its default 5, a limit of 20 gets 13,
        // and a yes/no key gets the opposite of its default.
        switch (k.rule) {
        case RULE_SKILLLEVEL: v = 7; break;
        case RULE_AT_MOST_20: v = 13; break;
        case RULE_YES_NO: v = base ? 0 : 1; break;
        default: break;
        }
        // A one-byte field keeps only the low eight bits. A value of 256 would be stored as 0 and
        // look like a blanked field, so it becomes 257, stored as 1.
        if (k.width == 1 && (v & 0xFF) == 0) ++v;
        switch (k.kind) {
        // A quarter is exact in binary and in six decimals, so the value survives being written as
        // text and read back.
        case eSettingKind::Real: *static_cast<float*>(k.field(refs)) = static_cast<float>(i) + 0.25f; break;
        case eSettingKind::Text:
            // Keys with the uppercase rule get text that is already in capitals, since reading
            // would change anything else. The others carry a backslash and a blank at both ends,
            // which would show any trimming or escaping.
            SetText(k, refs, k.rule == RULE_UPPERCASE ? "TRIG" + std::to_string(i) : " dir\\of " + std::string(k.key) + " ");
            break;
        // The double blank inside would be lost if a reader or writer joined blanks.
        case eSettingKind::String: SetText(k, refs, "text of  " + std::string(k.key)); break;
        case eSettingKind::Char: SetInt(k, refs, '#'); break;
        // Some bits set and some not, so neither the default of all foods nor an empty mask can
        // pass for this value.
        case eSettingKind::FoodMask: SetInt(k, refs, FOOD_MEAT | FOOD_RAW | FOOD_MAGIC); break;
        // 1 stands for UNBUFFERED. The other style, 2, is also the result for unknown text, so it
        // would hide a word that was not recognised.
        case eSettingKind::SendStyle: SetInt(k, refs, 1); break;
        case eSettingKind::EnableLine: SetInt(k, refs, 1); break;
        // Hidden keys have no line in the file, and ExpectSame skips them too.
        case eSettingKind::Hidden: break;
        default: SetInt(k, refs, v); break;
        }
    }
    *refs.clients = {"4.0.0e", "3.0.8z"};
}

// Several tests load, change and save the global settings. The fixture keeps a copy of all eight
// globals, so that no test sees what another one left behind.
class SettingsTest : public ScriptTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and, in TearDown, taken down last, after the globals
        // are restored.
        ScriptTest::SetUp();
        saved_.main = srvParms;
        saved_.speed = speedParms;
        saved_.resource = resourceParms;
        saved_.tracking = trackingParms;
        saved_.begging = beggingParms;
        saved_.fishing = fishingParms;
        saved_.timeLight = timeLightParms;
        saved_.clients = clientsAllowed;
    }
    void TearDown() override {
        srvParms = saved_.main;
        speedParms = saved_.speed;
        resourceParms = saved_.resource;
        trackingParms = saved_.tracking;
        beggingParms = saved_.begging;
        fishingParms = saved_.fishing;
        timeLightParms = saved_.timeLight;
        clientsAllowed = saved_.clients;
        ScriptTest::TearDown();
    }
    // Compares key by key as text, so a failure names the key and shows readable values. Hidden
    // keys are left out, as no file can carry them.
    static void ExpectSame(const cSettingsRefs& want, const cSettingsRefs& got) {
        for (const cSettingKey* k : AllKeys()) {
            if (k->kind == eSettingKind::Hidden) continue;
            EXPECT_EQ(ValueText(*k, got), ValueText(*k, want)) << k->key;
        }
        EXPECT_EQ(*got.clients, *want.clients);
    }
    Records saved_;
};

// Full round trip: distinct values are saved and read into a blanked record. A key that is not
// written or not read stays zero or empty, and two keys mixed up show each other's value.
TEST_F(SettingsTest, EveryKeySurvivesSaveAndLoad) {
    Records src;
    Distinct(src.Refs());
    ASSERT_TRUE(SaveServerScript("server.scp", src.Refs()));
    Records dst;
    Blank(dst.Refs());
    ASSERT_TRUE(ReadServerScript("server.scp", dst.Refs()));
    ExpectSame(src.Refs(), dst.Refs());
    // Spot checks that the generic comparison sees the real fields.
    EXPECT_EQ(dst.main.COMMANDPREFIX, '#');
    EXPECT_EQ(dst.main.DEFAULTFOOD, FOOD_MEAT | FOOD_RAW | FOOD_MAGIC);
    EXPECT_EQ(dst.main.PACKETSENDSTYLE, 1);
    EXPECT_EQ(dst.main.ENABLE, 1);
    EXPECT_EQ(dst.timeLight.HOUR, src.timeLight.HOUR);
    // 12 is the start value of the clock, so this proves that the hour came from the file.
    EXPECT_NE(dst.timeLight.HOUR, 12);
    // A yes/no key without a default: Distinct starts from 0 and flips it to 1.
    EXPECT_EQ(dst.main.TRADESYSTEM, 1);
    EXPECT_STREQ(dst.begging.BEGGING_TEXT2, src.begging.BEGGING_TEXT2);
    EXPECT_EQ(log_.Count('W'), 0);
    EXPECT_EQ(log_.Count('E'), 0);
}

// The target starts with values that differ from the defaults, so a default that the writer left
// out would show up as a mismatch.
TEST_F(SettingsTest, DefaultsSurviveSaveAndLoad) {
    Records src;
    LoadServerDefaults(src.Refs());
    ASSERT_TRUE(SaveServerScript("server.scp", src.Refs()));
    Records dst;
    Distinct(dst.Refs());
    dst.clients = {"SERVER_DEFAULT"};  // what the defaults step leaves before the file is read
    // The defaults step does not touch the clock or the two keys below, so the target takes over
    // what the source record holds for them.
    dst.timeLight = src.timeLight;
    dst.main.TRADESYSTEM = src.main.TRADESYSTEM;
    dst.main.ARMOR_AFFECT_MANA_REGEN = src.main.ARMOR_AFFECT_MANA_REGEN;
    ASSERT_TRUE(ReadServerScript("server.scp", dst.Refs()));
    ExpectSame(src.Refs(), dst.Refs());
    EXPECT_EQ(dst.main.GAMESERVERPORT, 2593);
    // All eight food bits set.
    EXPECT_EQ(dst.main.DEFAULTFOOD, 255);
    EXPECT_EQ(dst.main.COMMANDPREFIX, '\'');
    EXPECT_EQ(dst.main.ENABLE, 0);
    EXPECT_EQ(dst.main.PORT, 2594);
    EXPECT_FLOAT_EQ(dst.main.GOLDWEIGHT, 0.005f);
    EXPECT_EQ(dst.main.SHARDNAME, "A Orvalde shard");
    EXPECT_STREQ(dst.begging.BEGGING_TEXT0, "Could thou spare a few coins?");
    EXPECT_EQ(log_.Count('W'), 0);
}

TEST_F(SettingsTest, DefaultsLeaveClockAndUndefaultedKeysAlone) {
    Records r;
    Distinct(r.Refs());
    // Copied after Distinct has run, so "unchanged" below is measured against values that are not
    // the defaults.
    Records before = r;
    LoadServerDefaults(r.Refs());
    EXPECT_EQ(r.main.TRADESYSTEM, before.main.TRADESYSTEM);
    EXPECT_EQ(r.main.ARMOR_AFFECT_MANA_REGEN, before.main.ARMOR_AFFECT_MANA_REGEN);
    EXPECT_EQ(r.timeLight.HOUR, before.timeLight.HOUR);
    EXPECT_EQ(r.timeLight.WORLDFIXEDLEVEL, before.timeLight.WORLDFIXEDLEVEL);
    // Set by the defaults although this key never reaches the saved file; SavedFileLayout checks
    // that its value is missing there.
    EXPECT_EQ(r.speed.RESCAN_DELAY, 3000000);
    EXPECT_EQ(r.tracking.MAX_TRACKING_TARGETS, 20);
    EXPECT_EQ(r.main.SKILLADVANCEMODIFIER, 1000);
    EXPECT_EQ(r.clients, std::vector<std::string>{"SERVER_DEFAULT"});
}

// These values come from the member initializers, not from LoadServerDefaults. As that function
// leaves the clock alone, they are what a server without settings files starts with.
TEST_F(SettingsTest, StartValuesOfTheClockAndTracking) {
    cTimeLightParms t;
    EXPECT_EQ(t.HOUR, 12);
    EXPECT_EQ(t.MINUTE, 1);
    EXPECT_EQ(t.WORLDFIXEDLEVEL, 255);
    EXPECT_EQ(t.DUNGEONLIGHTLEVEL, 21);
    EXPECT_EQ(t.WORLDDARKLEVEL, 16);
    EXPECT_EQ(t.SECONDSPERUOMINUTE, 5);
    EXPECT_EQ(t.SEASON, 0);
    cTrackingParms tr;
    EXPECT_EQ(tr.BASE_TRACKING_RANGE, 10);
    EXPECT_EQ(tr.TRACKING_MESSAGE_REDISPLAY_TIME, 30);
}

// The defaults must replace the client list, not add to it. A second entry would break the list
// check and the saved section, which is matched up to its closing brace.
TEST_F(SettingsTest, LoadingDefaultsTwiceKeepsOneServerDefault) {
    LoadServerDefaults();
    LoadServerDefaults();
    EXPECT_EQ(clientsAllowed, std::vector<std::string>{"SERVER_DEFAULT"});
    ASSERT_TRUE(SaveServerScript());
    std::string text = ReadFileText("server.scp");
    EXPECT_NE(text.find("SECTION CLIENTS_ALLOWED\n{\nSERVER_DEFAULT\n}\n\n"), std::string::npos);
}

// One row per rule: a key line as an operator writes it, the value stored,
// the line written back, and whether a warning is due (only divisors below 1
// and over-long texts warn; other bad values are accepted silently).
struct RuleCase {
    // The section the lines are put in. It need not be the section of the key that is checked.
    const char* section;
    // One or more lines for the body of the section. Several lines show which one wins, as with
    // ENABLE followed by DISABLE.
    std::string lines;
    const char* key;
    // In the form ValueText gives: decimal numbers, six decimals for reals, the character code for
    // a character.
    std::string stored;
    std::string written;  // empty: not checked
    bool warns;
};

class SettingsRuleTest : public SettingsTest {};

// A row is read from a file with just its section on top of the defaults, checked, saved to
// out.scp and read again. The second read must give the same value without a warning, so a
// corrected value has to be saved in its corrected form.
TEST_F(SettingsRuleTest, SpecialRulesReadWriteAndReadBack) {
    // Longer than the 255 characters that the begging texts keep, so the row that uses it is cut
    // and warns.
    const std::string longText(300, 't');
    // Big numbers wrap to the width of the field: 70000 - 65536 = 4464, 300 - 256 = 44, 200 - 256
    // = -56, 40000 - 65536 = -25536, and 99999999999 leaves 1215752191 in 32 bits. Numbers are
    // read as decimal up to the first other character, so 0x0A21 gives 0. Respawn times do not
    // wrap but are held within 1 to 32767, with a warning. Food words are found inside other text:
    // RAWMEAT has MEAT (1) and RAW (64), which makes 65.
    const RuleCase cases[] = {
        {"GAMESERVERNETWORKING", "PACKETSENDSTYLE: UNBUFFERED", "PACKETSENDSTYLE:", "1", "PACKETSENDSTYLE: UNBUFFERED\n", false},
        {"GAMESERVERNETWORKING", "PACKETSENDSTYLE: SMARTBUFFER", "PACKETSENDSTYLE:", "2", "PACKETSENDSTYLE: SMARTBUFFER\n", false},
        {"GAMESERVERNETWORKING", "PACKETSENDSTYLE: unbuffered", "PACKETSENDSTYLE:", "2", "", false},
        {"GAMESERVERNETWORKING", "PACKETSENDSTYLE:", "PACKETSENDSTYLE:", "2", "", false},
        {"GAMESERVERNETWORKING", "GAMESERVERPORT 70000", "GAMESERVERPORT", "4464", "GAMESERVERPORT 4464\n", false},
        {"GAMESERVERNETWORKING", "GAMESERVERPORT 0x0A21", "GAMESERVERPORT", "0", "", false},
        {"BACKUP", "BACKUP_SAVE_RATIO 0", "BACKUP_SAVE_RATIO", "1", "BACKUP_SAVE_RATIO 1\n", false},
        {"BACKUP", "BACKUP_SAVE_RATIO -3", "BACKUP_SAVE_RATIO", "1", "", false},
        {"BACKUP", "BACKUP_SAVE_RATIO 4", "BACKUP_SAVE_RATIO", "4", "", false},
        {"IT", "SKILLLEVEL 0", "SKILLLEVEL", "5", "SKILLLEVEL 5\n", false},
        {"IT", "SKILLLEVEL 11", "SKILLLEVEL", "5", "", false},
        {"IT", "SKILLLEVEL -1", "SKILLLEVEL", "5", "", false},
        {"IT", "SKILLLEVEL 1", "SKILLLEVEL", "1", "", false},
        {"IT", "SKILLLEVEL 10", "SKILLLEVEL", "10", "SKILLLEVEL 10\n", false},
        {"IT", "COMMANDPREFIX #go", "COMMANDPREFIX", "35", "COMMANDPREFIX #\n", false},
        {"IT", "COMMANDPREFIX", "COMMANDPREFIX", "0", "COMMANDPREFIX \n", false},
        {"IT", "SPECIALBANKTRIGGER Ware", "SPECIALBANKTRIGGER", "WARE", "SPECIALBANKTRIGGER WARE\n", false},
        {"IT", "GOLDWEIGHT 0.005", "GOLDWEIGHT", "0.005000", "GOLDWEIGHT 0.005000\n", false},
        {"IT", "SKILLADVANCEMODIFIER 0", "SKILLADVANCEMODIFIER", "1000", "", true},
        {"IT", "STATSADVANCEMODIFIER -5", "STATSADVANCEMODIFIER", "500", "", true},
        {"IT", "STATSADVANCEMODIFIER 250", "STATSADVANCEMODIFIER", "250", "", false},
        {"IT", "GUARDSACTIVE 300", "GUARDSACTIVE", "44", "GUARDSACTIVE 44\n", false},
        {"IT", "SKILLCAP=123", "SKILLCAP", "123", "SKILLCAP 123\n", false},
        {"IT", "CHAR_TIME_OUT 65535", "CHAR_TIME_OUT", "65535", "CHAR_TIME_OUT 65535\n", false},
        {"COMBAT", "NPC_DAMAGE_RATE 0", "NPC_DAMAGE_RATE", "2", "", true},
        {"FISHING", "RANDOM_FISHING_TIME 0", "RANDOM_FISHING_TIME", "5", "", true},
        {"FISHING", "RANDOM_FISHING_TIME 3", "RANDOM_FISHING_TIME", "3", "", false},
        {"HUNGER", "DEFAULTFOOD MEAT+FISH", "DEFAULTFOOD", "3", "DEFAULTFOOD MEAT+FISH\n", false},
        {"HUNGER", "DEFAULTFOOD RAWMEAT", "DEFAULTFOOD", "65", "DEFAULTFOOD MEAT+RAW\n", false},
        {"HUNGER", "DEFAULTFOOD nothing", "DEFAULTFOOD", "0", "DEFAULTFOOD NONE\n", false},
        {"HUNGER", "DEFAULTFOOD MAGIC+BAKED+VEGETABLES+FRUITS+CHEESE+RAW+FISH+MEAT", "DEFAULTFOOD", "255",
         "DEFAULTFOOD MEAT+FISH+CHEESE+FRUITS+VEGETABLES+BAKED+RAW+MAGIC\n", false},
        {"REMOTE_ADMIN", "ENABLE", "ENABLE", "1", "ENABLE\n", false},
        {"REMOTE_ADMIN", "ENABLE\nDISABLE", "ENABLE", "0", "DISABLE\n", false},
        {"REMOTE_ADMIN", "DISABLE\nENABLE", "ENABLE", "1", "ENABLE\n", false},
        {"REPSYS", "MURDER_DECAY 0", "MURDER_DECAY", "420", "MURDER_DECAY 420\n", false},
        {"REPSYS", "MAXKILLS -1", "MAXKILLS", "-1", "MAXKILLS -1\n", false},
        {"REPSYS", "CRIMINAL_TIME 0", "CRIMINAL_TIME", "120", "", false},
        {"TRACKING", "MAX_TRACKING_TARGETS 50", "MAX_TRACKING_TARGETS", "20", "", false},
        {"TRACKING", "MAX_TRACKING_TARGETS -1", "MAX_TRACKING_TARGETS", "20", "", false},
        {"TRACKING", "MAX_TRACKING_TARGETS 7", "MAX_TRACKING_TARGETS", "7", "", false},
        {"VENDOR", "SELLBYNAME 7", "SELLBYNAME", "1", "SELLBYNAME 1\n", false},
        {"VENDOR", "TRADESYSTEM -2", "TRADESYSTEM", "1", "TRADESYSTEM 1\n", false},
        {"VENDOR", "CHECKBANK -100", "CHECKBANK", "-100", "CHECKBANK -100\n", false},
        {"LOGGING", "SERVER_LOG -1", "SERVER_LOG", "-1", "SERVER_LOG -1\n", false},
        {"LOGGING", "SERVER_LOG 200", "SERVER_LOG", "-56", "SERVER_LOG -56\n", false},
        {"VENDOR", "CHECKBANK 40000", "CHECKBANK", "-25536", "CHECKBANK -25536\n", false},
        {"MULS", "AUTODETECT -1", "AUTODETECT", "255", "AUTODETECT 255\n", false},
        {"MULS", "MULPATH C:\\uo dir ", "MULPATH", "C:\\uo dir ", "MULPATH C:\\uo dir \n", false},
        {"BEGGING", "BEGGING_TEXT0 " + longText, "BEGGING_TEXT0", longText.substr(0, 255), "", true},
        {"MINILOGINSERVER", "SHARDNAME My  Shard", "SHARDNAME", "My  Shard", "SHARDNAME My  Shard\n", false},
        {"WORLDSAVE", "SAVEINTERVAL 300 seconds", "SAVEINTERVAL", "300", "", false},
        {"WORLDSAVE", "SAVEINTERVAL many", "SAVEINTERVAL", "0", "SAVEINTERVAL 0\n", false},
        {"WORLDSAVE", "SAVEINTERVAL  45", "SAVEINTERVAL", "45", "", false},
        {"WORLDSAVE", "SAVEINTERVAL 99999999999", "SAVEINTERVAL", "1215752191", "", false},
        {"SPEED", "CHECK_NPCAI 2.5", "CHECK_NPCAI", "2.500000", "CHECK_NPCAI 2.500000\n", false},
        {"SPEED", "CHECK_NPCAI fast", "CHECK_NPCAI", "0.000000", "", false},
        {"TIME_LIGHT", "HOUR 7", "HOUR", "7", "HOUR 7\n", false},
        {"RESOURCE", "ORE_RESPAWN_AREA 11\nLOG_RESPAWN_AREA 12", "ORE_RESPAWN_AREA", "11", "ORE_RESPAWN_AREA 11\n", false},
        {"RESOURCE", "ORE_RESPAWN_AREA 11\nLOG_RESPAWN_AREA 12", "LOG_RESPAWN_AREA", "12", "LOG_RESPAWN_AREA 12\n", false},
        {"RESOURCE", "ORE_RESPAWN_TIME 40000", "ORE_RESPAWN_TIME", "32767", "ORE_RESPAWN_TIME 32767\n", true},
        {"RESOURCE", "LOG_RESPAWN_TIME 0", "LOG_RESPAWN_TIME", "1", "LOG_RESPAWN_TIME 1\n", true},
        {"RESOURCE", "LOG_RESPAWN_TIME 32767", "LOG_RESPAWN_TIME", "32767", "", false},
        {"HTML", "SAVEINTERVAL 1", "SAVEINTERVAL", "300", "", false},  // a key of another section is ignored
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + ": " + c.lines);
        // Looked up by name alone, so the last row can watch the SAVEINTERVAL of WORLDSAVE while
        // its line stands in HTML, and expects the default 300.
        const cSettingKey& k = KeyNamed(c.key);
        ASSERT_TRUE(WriteFileText("server.scp", std::string("SECTION ") + c.section + "\n{\n" + c.lines + "\n}\nEOF\n"));
        log_.Clear();
        Records r;
        // Keys the file does not mention need their defaults, as the whole record is saved further
        // down.
        LoadServerDefaults(r.Refs());
        ASSERT_TRUE(ReadServerScript("server.scp", r.Refs()));
        EXPECT_EQ(ValueText(k, r.Refs()), c.stored);
        // Checks whether there was a warning, not how many.
        EXPECT_EQ(log_.Count('W') > 0, c.warns);
        if (c.warns) {
            EXPECT_TRUE(log_.Contains('W', "server.scp"));
        }
        ASSERT_TRUE(SaveServerScript("out.scp", r.Refs()));
        if (!c.written.empty()) {
            // The line feed in front ties the match to the start of a line and the one at the end
            // of the text to its end. Thus "PORT" cannot match inside GAMESERVERPORT, nor 44 as
            // the start of 4464.
            EXPECT_NE(ReadFileText("out.scp").find("\n" + c.written), std::string::npos) << ReadFileText("out.scp");
        }
        Records back;
        LoadServerDefaults(back.Refs());
        // Drops the warnings of the first read, so the count below covers out.scp alone.
        log_.Clear();
        ASSERT_TRUE(ReadServerScript("out.scp", back.Refs()));
        EXPECT_EQ(ValueText(k, back.Refs()), c.stored) << "after writing and reading back";
        EXPECT_EQ(log_.Count('W'), 0) << "the written value reads back cleanly";
    }
}

TEST_F(SettingsRuleTest, WarningNamesKeyAndFile) {
    ASSERT_TRUE(WriteFileText("shards_server.scp", "SECTION COMBAT\n{\nNPC_DAMAGE_RATE 0\n}\n"));
    Records r;
    LoadServerDefaults(r.Refs());
    // Uses the second file name on purpose: the warning has to name the file being read, not a
    // fixed server.scp.
    ASSERT_TRUE(ReadServerScript("shards_server.scp", r.Refs()));
    ASSERT_EQ(log_.Count('W'), 1);
    EXPECT_TRUE(log_.Contains('W', "shards_server.scp"));
    EXPECT_TRUE(log_.Contains('W', "NPC_DAMAGE_RATE"));
}

// The limits are 1 and 15: both ends warn, while 16, 0 and negative values do not. The text goes
// to the console, so the console capture is checked and not the log.
TEST_F(SettingsRuleTest, RefreshTimeWarnsOnTheConsole) {
    struct Case {
        const char* value;
        int warnings;
    } cases[] = {{"10", 1}, {"1", 1}, {"15", 1}, {"16", 0}, {"0", 0}, {"-4", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(WriteFileText("server.scp", std::string("SECTION PLAYERPOSITIONFILE\n{\nREFRESHTIME ") + c.value +
                                                    "\n}\n"));
        Records r;
        con_.Clear();
        ASSERT_TRUE(ReadServerScript("server.scp", r.Refs()));
        std::string text = con_.Text();
        const std::string warning =
            "\nBIG FAT WARNING: Minimal Playerpositionfile refresh time is <=15 -> performance degradation possible\n";
        int found = 0;
        // Counts the occurrences by searching on from one character past the last hit, so a
        // warning printed twice fails as well.
        for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) ++found;
        EXPECT_EQ(found, c.warnings);
        // The warning does not change the value; even a refresh time of 1 is stored as written.
        EXPECT_EQ(r.main.REFRESHTIME, atoi(c.value));
    }
}

// An entry is a version, ALL or SERVER_DEFAULT. Either word replaces the whole list, entries
// before and after it included, and a section that yields nothing gives SERVER_DEFAULT.
TEST_F(SettingsRuleTest, ClientsAllowedForms) {
    using List = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* body;
        // The list expected in memory, and again after it was saved and read back. Three-character
        // entries such as "abc" are dropped, yet ALL is as short and must be kept.
        List want;
    } cases[] = {
        {"two versions", "4.0.0e\n3.0.8z\n", {"4.0.0e", "3.0.8z"}},
        {"all", "ALL\n", {"ALL"}},
        {"empty section", "", {"SERVER_DEFAULT"}},
        {"short entries ignored", "abc\n4.0.0e\nab\n", {"4.0.0e"}},
        {"only short entries", "abc\n", {"SERVER_DEFAULT"}},
        {"server default drops the rest", "4.0.0e\nSERVER_DEFAULT\n5.0.0a\n", {"SERVER_DEFAULT"}},
        {"all after versions", "4.0.0e\nALL\n4.0.1a\n", {"ALL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // WORLDSAVE follows directly, to show that after ALL or SERVER_DEFAULT the reader still
        // goes on to the closing brace and not beyond it.
        ASSERT_TRUE(WriteFileText("server.scp", std::string("SECTION CLIENTS_ALLOWED\n{\n") + c.body +
                                                    "}\nSECTION WORLDSAVE\n{\nSAVEINTERVAL 42\n}\nEOF\n"));
        Records r;
        LoadServerDefaults(r.Refs());
        ASSERT_TRUE(ReadServerScript("server.scp", r.Refs()));
        EXPECT_EQ(r.clients, c.want);
        EXPECT_EQ(r.main.SAVEINTERVAL, 42);  // the sections after it are still read
        ASSERT_TRUE(SaveServerScript("out.scp", r.Refs()));
        Records back;
        LoadServerDefaults(back.Refs());
        ASSERT_TRUE(ReadServerScript("out.scp", back.Refs()));
        EXPECT_EQ(back.clients, c.want);
    }
}

// How section headers are recognised and where a section ends. Names must match exactly: lower
// case or a trailing blank makes an unknown section, whose body is skipped.
TEST_F(SettingsTest, DispatcherForms) {
    struct Case {
        const char* name;
        const char* text;
        // 300 is the default, so it means that the SAVEINTERVAL line was not applied; for the HTML
        // interval below, that value is -1. In the case without a closing brace, the HTML header
        // and its key count as unknown lines of WORLDSAVE, and the later SAVEINTERVAL 6 replaces
        // the 5.
        int saveInterval;
        int htmlInterval;
    } cases[] = {
        {"header with equals sign", "SECTION=WORLDSAVE\n{\nSAVEINTERVAL 5\n}\n", 5, -1},
        {"unknown section and its body are ignored", "SECTION FOO\n{\nSAVEINTERVAL 5\n}\n", 300, -1},
        {"section name compared exactly", "SECTION worldsave\n{\nSAVEINTERVAL 5\n}\nSECTION WORLDSAVE \n{\nSAVEINTERVAL 6\n}\n",
         300, -1},
        {"a section without its brace runs on",
         "SECTION WORLDSAVE\n{\nSAVEINTERVAL 5\nSECTION HTML\n{\nHTMLSAVEINTERVAL 9\nSAVEINTERVAL 6\n}\n", 6, -1},
        {"reading stops at EOF", "EOF\nSECTION WORLDSAVE\n{\nSAVEINTERVAL 5\n}\n", 300, -1},
        {"a file without EOF is read to its end",
         "SECTION HTML\n{\nHTMLSAVEINTERVAL 9\n}\nSECTION WORLDSAVE\n{\nSAVEINTERVAL 5", 5, 9},
        {"comments and blank lines", "// top\n\nSECTION WORLDSAVE\n{\n// note\nSAVEINTERVAL 5\n\n}\n", 5, -1},
        {"carriage returns", "SECTION WORLDSAVE\r\n{\r\nSAVEINTERVAL 5\r\n}\r\n", 5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileText("server.scp", c.text));
        Records r;
        LoadServerDefaults(r.Refs());
        ASSERT_TRUE(ReadServerScript("server.scp", r.Refs()));
        EXPECT_EQ(r.main.SAVEINTERVAL, c.saveInterval);
        EXPECT_EQ(r.main.HTMLSAVEINTERVAL, c.htmlInterval);
        // The reader goes through the shared world file and must close it, including when the text
        // ends in the middle of a section.
        EXPECT_EQ(worldFile, nullptr);
    }
}

// server.scp is read first and shards_server.scp over it, so a key in both takes the shard value:
// 200 wins over 100, while the 50 found only in server.scp stays.
TEST_F(SettingsTest, ShardFileOverridesAndTheNextSaveKeepsIt) {
    ASSERT_TRUE(WriteFileText("server.scp",
                              "SECTION WORLDSAVE\n{\nSAVEINTERVAL 100\n}\nSECTION HTML\n{\nHTMLSAVEINTERVAL 50\n}\nEOF\n"));
    const std::string shard = "SECTION WORLDSAVE\n{\nSAVEINTERVAL 200\n}\nSECTION CLIENTS_ALLOWED\n{\n4.0.0e\n}\nEOF\n";
    ASSERT_TRUE(WriteFileText("shards_server.scp", shard));
    LoadServerDefaults();
    LoadServerSettings();
    EXPECT_EQ(srvParms.SAVEINTERVAL, 200);
    EXPECT_EQ(srvParms.HTMLSAVEINTERVAL, 50);
    EXPECT_EQ(clientsAllowed, std::vector<std::string>{"4.0.0e"});
    // Saves the merged settings to server.scp only. The shard file must keep its exact text.
    ASSERT_TRUE(SaveServerScript());
    EXPECT_EQ(ReadFileText("shards_server.scp"), shard);
    Records back;
    LoadServerDefaults(back.Refs());
    // Read without the shard file, so the 200 and the client list can only come from the saved
    // server.scp.
    ASSERT_TRUE(ReadServerScript("server.scp", back.Refs()));
    EXPECT_EQ(back.main.SAVEINTERVAL, 200);
    EXPECT_EQ(back.main.HTMLSAVEINTERVAL, 50);
    EXPECT_EQ(back.clients, std::vector<std::string>{"4.0.0e"});
}

// Loading changes just the keys that the files mention. A value changed in the running server
// survives unless a file sets it, so the defaults have to be loaded separately beforehand.
TEST_F(SettingsTest, ReloadDoesNotApplyDefaults) {
    LoadServerDefaults();
    srvParms.SAVEINTERVAL = 77;
    ASSERT_TRUE(WriteFileText("server.scp", "SECTION HTML\n{\nHTMLSAVEINTERVAL 50\n}\nEOF\n"));
    LoadServerSettings();
    EXPECT_EQ(srvParms.SAVEINTERVAL, 77);
    EXPECT_EQ(srvParms.HTMLSAVEINTERVAL, 50);
}

TEST_F(SettingsTest, MissingFilesLeaveTheDefaults) {
    LoadServerDefaults();
    // The expected state is built in a record of its own. The clock and the two keys below have no
    // defaults, so they are taken from the globals, whatever those hold.
    Records want;
    LoadServerDefaults(want.Refs());
    want.timeLight = timeLightParms;
    want.main.TRADESYSTEM = srvParms.TRADESYSTEM;
    want.main.ARMOR_AFFECT_MANA_REGEN = srvParms.ARMOR_AFFECT_MANA_REGEN;
    LoadServerSettings();
    EXPECT_TRUE(log_.Contains('M', "<server.scp> not found...defaults are used"));
    EXPECT_TRUE(log_.Contains('M', "<shards_server.scp> not found...defaults are used"));
    // One message for each file and nothing more: a missing settings file is normal, not a
    // warning.
    EXPECT_EQ(log_.Count('M'), 2);
    ExpectSame(want.Refs(), LiveSettings());
    EXPECT_EQ(clientsAllowed, std::vector<std::string>{"SERVER_DEFAULT"});
}

// Loading is all or nothing. The new values must not reach the globals before both files have been
// read without an error.
TEST_F(SettingsTest, ReadErrorLeavesTheLiveSettings) {
    LoadServerDefaults();
    ASSERT_TRUE(WriteFileText("server.scp", "SECTION WORLDSAVE\n{\nSAVEINTERVAL 100\n}\nEOF\n"));
    ASSERT_EQ(mkdir("shards_server.scp", 0755), 0);  // opens, but cannot be read
    LoadServerSettings();
    // Still the default, although server.scp was readable and asks for 100: the error in the
    // second file discards what the first one gave.
    EXPECT_EQ(srvParms.SAVEINTERVAL, 300);
    EXPECT_TRUE(log_.Contains('E', "shards_server.scp"));
}

TEST_F(SettingsTest, SavedFileLayout) {
    LoadServerDefaults();
    ASSERT_TRUE(SaveServerScript());
    const std::string text = ReadFileText("server.scp");
    // rfind with position 0 can match only at the very start, so this checks how the text begins.
    EXPECT_EQ(text.rfind("// Orvalde Server Script\n// Generated by Release Version 2.0\n\nSECTION CLIENTS_ALLOWED\n{\n", 0), 0u);
    ASSERT_GE(text.size(), 5u);
    EXPECT_EQ(text.substr(text.size() - 5), "EOF\n\n");
    // The sections, in order, each as a braced block followed by a blank line.
    std::vector<std::string> order;
    // Walks from header to header. "SECTION " is eight characters long, so the name runs from at +
    // 8 to the end of the line.
    for (size_t at = text.find("SECTION "); at != std::string::npos; at = text.find("SECTION ", at + 1)) {
        size_t end = text.find('\n', at);
        order.push_back(text.substr(at + 8, end - at - 8));
        // The opening brace has to stand alone on the line right after the header.
        EXPECT_EQ(text.compare(end, 3, "\n{\n"), 0) << order.back();
        EXPECT_NE(text.find("}\n\n", end), std::string::npos);
    }
    const std::vector<std::string> want = {
        "CLIENTS_ALLOWED", "GAMESERVERNETWORKING", "ANTICHEAT", "ANTIMACRO",   "MINILOGINSERVER", "MULS",
        "BACKUP",          "LOGGING",              "WORLDSAVE", "HTML",        "MSGBOARDS",       "SHOWINFOS",
        "ACCOUNTS",        "CONTAINERS",           "IT",        "BOOKS",       "REMOTE_ADMIN",    "PLAYERPOSITIONFILE",
        "SPEED",           "COMBAT",               "VENDOR",    "REGENERATE",  "HUNGER",          "RESOURCE",
        "REPSYS",          "TRACKING",             "BEGGING",   "FISHING",     "SPIRITSPEAK",     "TIME_LIGHT",
    };
    // Fixes the order of all 30 sections. A new or moved section has to be entered in the list
    // above.
    EXPECT_EQ(order, want);
    // Key order within a section, and the key without a key never written.
    EXPECT_NE(text.find("SECTION BEGGING\n{\nBEGGING_RANGE 3\nBEGGING_TIME 300\nBEGGING_TEXT0 Could thou spare a few coins?\n"),
              std::string::npos);
    // The switch is written as a bare word, DISABLE for 0 and ENABLE for 1, without a number after
    // it.
    EXPECT_NE(text.find("SECTION REMOTE_ADMIN\n{\nDISABLE\nPORT 2594\nADDRESS 127.0.0.1\n}\n"), std::string::npos);
    EXPECT_NE(text.find("SECTION RESOURCE\n{\nMINECHECK 2\nORE_PER_AREA 10\n"), std::string::npos);
    EXPECT_NE(text.find("SECTION TIME_LIGHT\n{\nDAY 0\nHOUR 12\nMINUTE 1\n"), std::string::npos);
    EXPECT_EQ(text.find("3000000"), std::string::npos);
}

TEST_F(SettingsTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    // A directory with a file in it can be neither opened for writing nor replaced by renaming a
    // file over it, so the save fails at whichever step it tries.
    ASSERT_EQ(mkdir("server.scp", 0755), 0);
    ASSERT_TRUE(WriteFileText("server.scp/keep", "x"));
    LoadServerDefaults();
    EXPECT_FALSE(SaveServerScript());
    EXPECT_GE(log_.Count('E'), 1);
    // The file inside still being there shows that the failed save did not clear away what stood
    // in its place.
    EXPECT_EQ(ReadFileText("server.scp/keep"), "x");
}

// This reader expects the world file to be open just after a section header, and it writes
// straight into the global speedParms. It stops at the closing brace, so the 88 behind it must not
// replace the 77.
TEST_F(SettingsTest, NamedSectionReaderReadsTheLiveSettings) {
    ASSERT_TRUE(WriteFileText("part.scp", "{\nSLEEP_IDLE 77\nCHECK_ITEMS 2.5\n}\nSLEEP_IDLE 88\n"));
    ASSERT_TRUE(OpenWorldFile("part.scp"));
    ReadServerSectionSPEED();
    CloseWorldFile();
    EXPECT_EQ(speedParms.SLEEP_IDLE, 77);
    EXPECT_FLOAT_EQ(speedParms.CHECK_ITEMS, 2.5f);
}

// Needs no fixture, since it looks only at the table and touches neither files nor settings.
TEST(SettingsTableTest, EveryKeyOnceAndEverySectionNamed) {
    std::vector<std::string> seen;
    for (const cSettingKey* k : AllKeys()) {
        if (k->kind == eSettingKind::Hidden) continue;
        // Section and key together, so the same key name may occur in two sections but not twice
        // in one.
        std::string id = std::string(SettingsSectionName(k->section)) + "/" + k->key;
        // Compares with all earlier names, so a failure shows which one is double.
        for (const std::string& s : seen) EXPECT_NE(s, id);
        seen.push_back(id);
    }
    // The number of keys that have a line in the file. It has to be raised when a key is added,
    // which also catches an entry lost by accident.
    EXPECT_EQ(seen.size(), 195u);
    // Goes through the section numbers rather than the keys, so a section without any key still
    // needs a name.
    for (int s = 0; s < SECT_COUNT; ++s) EXPECT_STRNE(SettingsSectionName(static_cast<eSettingsSection>(s)), "");
}

}  // namespace
