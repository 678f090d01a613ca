/*
 * Loads, checks and saves the server's settings through one constant table, whose rows tie a key
 * in a section to a record field with its storage kind, default and rule. Reading a file finds
 * each SECTION by name and calls its reader, which looks up every line in the table; saving walks
 * the same table, so both directions agree. The section readers take no arguments: they share the
 * script reader's current token and the active records, which the file reader sets and restores
 * around a read. That lets the same code fill either the live settings or a copy. Defaults are
 * meant to be loaded before the files, since a file changes only what it names.
 */
#include "core/SrvParms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/console.h"
#include "core/log.h"
#include "core/scripts.h"
#include "core/version.h"
#include "platform/atomicfile.h"

// The six small records need no construction; srvParms and clientsAllowed
// live in globals.cpp for their build order.
cSpeedParms speedParms;
cResourceParms resourceParms;
cTrackingParms trackingParms;
cBeggingParms beggingParms;
cFishingParms fishingParms;
cTimeLightParms timeLightParms;

// The result holds pointers, not copies, so anything stored through it changes the running
// settings at once.
cSettingsRefs LiveSettings() {
    return {&srvParms,     &speedParms,    &resourceParms,  &trackingParms,
            &beggingParms, &fishingParms,  &timeLightParms, &clientsAllowed};
}

namespace {

// ---- Building the key table -------------------------------------------------

template <class R> R* RecordOf(const cSettingsRefs& r);
// One specialisation per record lets the type of a member pointer alone choose the record. A key
// from a record without one does not build, so a new record needs a line here and a pointer in
// cSettingsRefs.
template <> cSrvParms* RecordOf(const cSettingsRefs& r) { return r.main; }
template <> cSpeedParms* RecordOf(const cSettingsRefs& r) { return r.speed; }
template <> cResourceParms* RecordOf(const cSettingsRefs& r) { return r.resource; }
template <> cTrackingParms* RecordOf(const cSettingsRefs& r) { return r.tracking; }
template <> cBeggingParms* RecordOf(const cSettingsRefs& r) { return r.begging; }
template <> cFishingParms* RecordOf(const cSettingsRefs& r) { return r.fishing; }
template <> cTimeLightParms* RecordOf(const cSettingsRefs& r) { return r.timeLight; }

// Takes a pointer-to-member type apart, so a table row only names the member and its record and
// field type follow from it.
template <class M> struct MemberOf;
template <class R, class T> struct MemberOf<T R::*> {
    using Record = R;
    using Field = T;
};

template <auto Member> void* Locate(const cSettingsRefs& refs) {
    using Record = typename MemberOf<decltype(Member)>::Record;
    // One such function exists per key and its address is stored in the row. It finds the field
    // within whatever records it is given, which is why a row works on a copy as well as on the
    // live settings.
    return &(RecordOf<Record>(refs)->*Member);
}

// The storage kind follows from the field's own type, so a key can never be
// read or written with another width than its field has.
template <class T> constexpr eSettingKind KindOf() {
    // char is a type apart from int8_t and uint8_t, so a char field is kept as a character and not
    // as a number. The last branch depends on T, so it stops the build only when a field of an
    // unlisted type is really used.
    if constexpr (std::is_same_v<T, int32_t>) return eSettingKind::Int32;
    else if constexpr (std::is_same_v<T, uint16_t>) return eSettingKind::UInt16;
    else if constexpr (std::is_same_v<T, int16_t>) return eSettingKind::Int16;
    else if constexpr (std::is_same_v<T, uint8_t>) return eSettingKind::UInt8;
    else if constexpr (std::is_same_v<T, int8_t>) return eSettingKind::Int8;
    else if constexpr (std::is_same_v<T, float>) return eSettingKind::Real;
    else if constexpr (std::is_same_v<T, char>) return eSettingKind::Char;
    else if constexpr (std::is_same_v<T, std::string>) return eSettingKind::String;
    else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) return eSettingKind::Text;
    else static_assert(sizeof(T) == 0, "no settings kind for this field type");
}

// The constructors are implicit on purpose: a table row can give 60, 0.75, a text or a character
// as its default, and the matching one is picked.
struct cDefault {
    // Tells a default of 0 from having none at all.
    bool has = false;
    int64_t i = 0;
    double r = 0;
    const char* t = nullptr;
    constexpr cDefault() = default;
    // A whole number also fills the real value, so a float field can be given 30 as its default. A
    // character such as the command prefix arrives here as its code.
    constexpr cDefault(int v) : has(true), i(v), r(v) {}
    // The whole-number part stays 0, so a default with a fraction belongs only on a float field;
    // an integer field would get 0.
    constexpr cDefault(double v) : has(true), i(0), r(v) {}
    constexpr cDefault(const char* v) : has(true), t(v) {}
};
// For keys that LoadServerDefaults must leave alone. Their fields keep what they hold until a file
// names them.
constexpr cDefault kNoDefault{};

template <auto Member>
constexpr cSettingKey Key(const char* key, eSettingsSection section, cDefault def, eSettingRule rule = RULE_NONE) {
    using Field = typename MemberOf<decltype(Member)>::Field;
    // Kind and width both come from the field's type, so changing the type in the record changes
    // how the key is read and written without touching its row.
    return {key, section, KindOf<Field>(), static_cast<uint16_t>(sizeof(Field)), &Locate<Member>,
            def.has, def.i, def.r, def.t, rule};
}

// Keys whose value has a form of its own; the field type is checked here.
template <auto Member>
constexpr cSettingKey Special(const char* key, eSettingsSection section, eSettingKind kind, cDefault def) {
    using Field = typename MemberOf<decltype(Member)>::Field;
    // The kind is given by hand here, and LoadInt reads a fixed width for it: one byte for
    // FoodMask and EnableLine, four for SendStyle. The field must have that width, which this test
    // for an integer type does not cover.
    static_assert(std::is_integral_v<Field>, "special keys are stored as integers");
    return {key, section, kind, static_cast<uint16_t>(sizeof(Field)), &Locate<Member>,
            def.has, def.i, def.r, def.t, RULE_NONE};
}

// The key word in the file is the field's own name turned into text, so renaming a field also
// renames its key, and files already in use would no longer set it. Special rows spell the word
// out, as with the colon in "PACKETSENDSTYLE:".
#define KEY(sec, rec, field, ...) Key<&rec::field>(#field, SECT_##sec, __VA_ARGS__)

// Sections in the order the writer emits them; within a section the keys
// are in their written order.
constexpr cSettingKey kKeys[] = {
    // GAMESERVERNETWORKING
    KEY(GAMESERVERNETWORKING, cSrvParms, GAMESERVERPORT, 2593),
    Special<&cSrvParms::PACKETSENDSTYLE>("PACKETSENDSTYLE:", SECT_GAMESERVERNETWORKING, eSettingKind::SendStyle, 2),
    KEY(GAMESERVERNETWORKING, cSrvParms, MAXLOGINSPERADDRESS, 8, RULE_AT_LEAST_ONE),
    KEY(GAMESERVERNETWORKING, cSrvParms, LOGINTIMEOUT, 60, RULE_AT_LEAST_ONE),
    // ANTICHEAT
    KEY(ANTICHEAT, cSrvParms, ANTIFASTWALKHACKTOOLS, 0),
    KEY(ANTICHEAT, cSrvParms, ANTIINJECTION, 0),
    KEY(ANTICHEAT, cSrvParms, CRYPTKEY1, 0),
    KEY(ANTICHEAT, cSrvParms, CRYPTKEY2, 0),
    // ANTIMACRO
    KEY(ANTIMACRO, cSrvParms, ENABLED, 0),
    KEY(ANTIMACRO, cSrvParms, QUERYCHECKINTERVALL, 20),
    KEY(ANTIMACRO, cSrvParms, QUERYTYPE, 0),
    KEY(ANTIMACRO, cSrvParms, INPUTTYPE, 0),
    KEY(ANTIMACRO, cSrvParms, EXCEPTIONSTYPE, 0),
    // MINILOGINSERVER
    KEY(MINILOGINSERVER, cSrvParms, SHARDNAME, "A Orvalde shard"),
    KEY(MINILOGINSERVER, cSrvParms, CLIENTRELAYADDRESS, "127.0.0.1"),
    KEY(MINILOGINSERVER, cSrvParms, ALIASNAME, "NONE"),
    KEY(MINILOGINSERVER, cSrvParms, ALIASADDRESS, "192.168.0.1"),
    // MULS
    KEY(MULS, cSrvParms, MULPATH, ""),
    KEY(MULS, cSrvParms, AUTODETECT, 1),
    // BACKUP
    KEY(BACKUP, cSrvParms, ARCHIVEPATH, ""),
    KEY(BACKUP, cSrvParms, BACKUP_SAVE_RATIO, 1, RULE_AT_LEAST_ONE),
    // LOGGING
    KEY(LOGGING, cSrvParms, LOGGINGPATH, ""),
    KEY(LOGGING, cSrvParms, SERVER_LOG, 0),
    KEY(LOGGING, cSrvParms, SPEECH_LOG, 0),
    KEY(LOGGING, cSrvParms, PVP_LOG, 0),
    KEY(LOGGING, cSrvParms, GM_LOG, 0),
    // WORLDSAVE
    KEY(WORLDSAVE, cSrvParms, SAVEINTERVAL, 300),
    // HTML
    KEY(HTML, cSrvParms, HTMLSAVEINTERVAL, -1),
    // MSGBOARDS
    KEY(MSGBOARDS, cSrvParms, MSGBOARDPATH, ""),
    KEY(MSGBOARDS, cSrvParms, MSGPOSTACCESS, 0),
    KEY(MSGBOARDS, cSrvParms, MSGPOSTREMOVE, 0),
    KEY(MSGBOARDS, cSrvParms, MSGRETENTION, 30),
    KEY(MSGBOARDS, cSrvParms, ESCORTACTIVE, 1),
    KEY(MSGBOARDS, cSrvParms, ESCORTINITEXPIRE, 86400),
    KEY(MSGBOARDS, cSrvParms, ESCORTACTIVEEXPIRE, 1800),
    KEY(MSGBOARDS, cSrvParms, ESCORTDONEEXPIRE, 1800),
    KEY(MSGBOARDS, cSrvParms, BOUNTYSACTIVE, 1),
    KEY(MSGBOARDS, cSrvParms, BOUNTYSEXPIRE, 0),
    // SHOWINFOS
    KEY(SHOWINFOS, cSrvParms, ANNOUNCE_WORLDSAVES, 1),
    KEY(SHOWINFOS, cSrvParms, JOINMSG, 1),
    KEY(SHOWINFOS, cSrvParms, PARTMSG, 1),
    KEY(SHOWINFOS, cSrvParms, SHOWDEATHANIM, 1),
    KEY(SHOWINFOS, cSrvParms, SHOW_CVCS_INFO_AT_LOGIN, 1),
    KEY(SHOWINFOS, cSrvParms, ERRORS_TO_CONSOLE, 0),
    KEY(SHOWINFOS, cSrvParms, LOGMODE, 0),
    KEY(SHOWINFOS, cSrvParms, PACKETSTATS, 0),
    // ACCOUNTS
    KEY(ACCOUNTS, cSrvParms, AUTO_CREATE_ACCTS, 0),
    KEY(ACCOUNTS, cSrvParms, AUTO_RELOAD_ACCTS, 0),
    KEY(ACCOUNTS, cSrvParms, CHECKCHAR_AGE, 0),
    // CONTAINERS
    KEY(CONTAINERS, cSrvParms, BANKBOXLIMIT, 125),
    KEY(CONTAINERS, cSrvParms, STRONGBOXLIMIT, 25),
    KEY(CONTAINERS, cSrvParms, SECURECONTLIMIT, 125),
    KEY(CONTAINERS, cSrvParms, CONTAINERLIMIT, 125),
    KEY(CONTAINERS, cSrvParms, CONTAINERWEIGHT, 400),
    // IT
    KEY(IT, cSrvParms, STARTGOLD, 100),
    KEY(IT, cSrvParms, COMMANDPREFIX, '\''),
    KEY(IT, cSrvParms, SKILLCAP, 999999),
    KEY(IT, cSrvParms, STATCAP, 999),
    KEY(IT, cSrvParms, SKILLADVANCEMODIFIER, 1000, RULE_DIVISOR),
    KEY(IT, cSrvParms, STATSADVANCEMODIFIER, 500, RULE_DIVISOR),
    KEY(IT, cSrvParms, USESPECIALBANK, 0),
    KEY(IT, cSrvParms, SPECIALBANKTRIGGER, "WARE", RULE_UPPERCASE),
    KEY(IT, cSrvParms, GUILDWEBPAGE, ""),
    KEY(IT, cSrvParms, GOLDWEIGHT, 0.005),
    KEY(IT, cSrvParms, DECAYTIMER, 300),
    KEY(IT, cSrvParms, PLAYERCORPSEDECAYMULTIPLIER, 3),
    KEY(IT, cSrvParms, LOOTDECAYSWITHCORPSE, 1),
    KEY(IT, cSrvParms, INVISTIMER, 60),
    KEY(IT, cSrvParms, SKILLDELAY, 5),
    KEY(IT, cSrvParms, SKILLLEVEL, 5, RULE_SKILLLEVEL),
    KEY(IT, cSrvParms, OBJECTDELAY, 1),
    KEY(IT, cSrvParms, BANDAGEDELAY, 6),
    KEY(IT, cSrvParms, BANDAGEINCOMBAT, 1),
    KEY(IT, cSrvParms, BANDAGECANRES, 1),
    KEY(IT, cSrvParms, GATETIMER, 30),
    KEY(IT, cSrvParms, GUARDSACTIVE, 1),
    KEY(IT, cSrvParms, BG_SOUNDS, 2),
    KEY(IT, cSrvParms, POISONTIMER, 180),
    KEY(IT, cSrvParms, SAVESPAWNREGIONS, 1),
    KEY(IT, cSrvParms, DEFAULTPRIVONE, 0),
    KEY(IT, cSrvParms, DEFAULTPRIVTWO, 0),
    KEY(IT, cSrvParms, ROGUE, 1),
    KEY(IT, cSrvParms, INACTIVITYTIMEOUT, 300),
    KEY(IT, cSrvParms, CHAR_TIME_OUT, 300),
    KEY(IT, cSrvParms, ALWAYSRELOGIN, 0),
    KEY(IT, cSrvParms, MAXSTEALTHSTEPS, 10),
    KEY(IT, cSrvParms, RUNNINGSTAMINASTEPS, 15),
    KEY(IT, cSrvParms, BOAT_SPEED, 0.75),
    KEY(IT, cSrvParms, STABLING_FEE, 0.25),
    KEY(IT, cSrvParms, CUT_SCROLL_REQUIREMENTS, 1),
    KEY(IT, cSrvParms, PERSECUTION, 1),
    KEY(IT, cSrvParms, TAMED_DISAPPEAR, 1),
    KEY(IT, cSrvParms, HOUSEINTOWN, 0),
    KEY(IT, cSrvParms, SHOPRESTOCK, 1),
    KEY(IT, cSrvParms, HOUSEDECAY_SECS, 604800),
    KEY(IT, cSrvParms, DEFAULT_JAIL_TIME, 86400),
    KEY(IT, cSrvParms, NPCPOPUPMENUES, 0),
    KEY(IT, cSrvParms, AOSMODE, 0),
    KEY(IT, cSrvParms, NEWMAGICTEST, 0),
    KEY(IT, cSrvParms, ENGRAVING, 1),
    KEY(IT, cSrvParms, SMELTABLEITEMS, 1),
    KEY(IT, cSrvParms, DEFAULTGMVIEW, 2),
    KEY(IT, cSrvParms, IDLESERVERCHATTER, 0),
    KEY(IT, cSrvParms, SENDSELECTOR, -1),
    // BOOKS
    KEY(BOOKS, cSrvParms, PATH, ""),
    // REMOTE_ADMIN
    Special<&cSrvParms::ENABLE>("ENABLE", SECT_REMOTE_ADMIN, eSettingKind::EnableLine, 0),
    KEY(REMOTE_ADMIN, cSrvParms, PORT, 2594),
    KEY(REMOTE_ADMIN, cSrvParms, ADDRESS, "127.0.0.1"),
    // PLAYERPOSITIONFILE
    KEY(PLAYERPOSITIONFILE, cSrvParms, FILENAME, ""),
    KEY(PLAYERPOSITIONFILE, cSrvParms, REFRESHTIME, 0, RULE_REFRESH_WARNING),
    KEY(PLAYERPOSITIONFILE, cSrvParms, BACKUPRATIO, 0),
    // SPEED
    KEY(SPEED, cSpeedParms, ANTINPCAGGREGATIONS, 0),
    KEY(SPEED, cSpeedParms, SLEEP_IDLE, 1000),
    KEY(SPEED, cSpeedParms, SLEEP_PERLOOP, 10),
    KEY(SPEED, cSpeedParms, MAXSOCKETWAIT, 10),
    KEY(SPEED, cSpeedParms, CHECK_ITEMS, 1.5),
    KEY(SPEED, cSpeedParms, CHECK_NPCS, 1.0),
    KEY(SPEED, cSpeedParms, CHECK_TAMEDNPCS, 0.9),
    KEY(SPEED, cSpeedParms, CHECK_NPCFOLLOW, 0.5),
    KEY(SPEED, cSpeedParms, CHECK_NPCAI, 1.2),
    KEY(SPEED, cSpeedParms, CHECK_SPAWNREGIONS, 30),
    Special<&cSpeedParms::RESCAN_DELAY>("", SECT_SPEED, eSettingKind::Hidden, 3000000),
    // COMBAT
    KEY(COMBAT, cSrvParms, COMBAT_HIT_MESSAGE, 1),
    KEY(COMBAT, cSrvParms, MAX_ABSORBTION, 20),
    KEY(COMBAT, cSrvParms, MAX_NON_HUMAN_ABSORBTION, 100),
    KEY(COMBAT, cSrvParms, MONSTERS_VS_ANIMALS, 0),
    KEY(COMBAT, cSrvParms, ANIMALS_ATTACK_CHANCE, 15),
    KEY(COMBAT, cSrvParms, ANIMALS_GUARDED, 0),
    KEY(COMBAT, cSrvParms, NPC_DAMAGE_RATE, 2, RULE_DIVISOR),
    KEY(COMBAT, cSrvParms, NPC_BASE_FLEEAT, 20),
    KEY(COMBAT, cSrvParms, NPC_BASE_REATTACKAT, 40),
    KEY(COMBAT, cSrvParms, ATTACKSTAMINA, -2),
    KEY(COMBAT, cSrvParms, ATTACK_DISTANCE, 13),
    // VENDOR
    KEY(VENDOR, cSrvParms, SELLBYNAME, 1, RULE_YES_NO),
    KEY(VENDOR, cSrvParms, SELLFROMSUBPACKS, 0, RULE_YES_NO),
    KEY(VENDOR, cSrvParms, SELLMAXITEM, 5),
    KEY(VENDOR, cSrvParms, TRADESYSTEM, kNoDefault, RULE_YES_NO),
    KEY(VENDOR, cSrvParms, RANKSYSTEM, 1, RULE_YES_NO),
    KEY(VENDOR, cSrvParms, CHECKBANK, 2000),
    KEY(VENDOR, cSrvParms, VENDORGREET, 1),
    // REGENERATE
    KEY(REGENERATE, cSrvParms, HITPOINTS_REGENRATE, 8),
    KEY(REGENERATE, cSrvParms, STAMINA_REGENRATE, 3),
    KEY(REGENERATE, cSrvParms, MANA_REGENRATE, 5),
    KEY(REGENERATE, cSrvParms, ARMOR_AFFECT_MANA_REGEN, kNoDefault),
    // HUNGER
    Special<&cSrvParms::DEFAULTFOOD>("DEFAULTFOOD", SECT_HUNGER, eSettingKind::FoodMask, 255),
    KEY(HUNGER, cSrvParms, HUNGERRATE, 6000),
    KEY(HUNGER, cSrvParms, HUNGER_DAMAGE, 2),
    KEY(HUNGER, cSrvParms, HUNGER_DAMAGE_RATE, 10),
    // RESOURCE
    KEY(RESOURCE, cSrvParms, MINECHECK, 2),
    KEY(RESOURCE, cResourceParms, ORE_PER_AREA, 10),
    KEY(RESOURCE, cResourceParms, ORE_RESPAWN_TIME, 600, RULE_SECONDS_15BIT),
    KEY(RESOURCE, cResourceParms, ORE_RESPAWN_RATE, 3),
    KEY(RESOURCE, cResourceParms, ORE_RESPAWN_AREA, 10),
    KEY(RESOURCE, cResourceParms, ORE_TRIGGER, 0),
    KEY(RESOURCE, cResourceParms, ORE_STAMINA, -5),
    KEY(RESOURCE, cResourceParms, LOGS_PER_AREA, 3),
    KEY(RESOURCE, cResourceParms, LOG_RESPAWN_TIME, 600, RULE_SECONDS_15BIT),
    KEY(RESOURCE, cResourceParms, LOG_RESPAWN_RATE, 3),
    KEY(RESOURCE, cResourceParms, LOG_RESPAWN_AREA, 10),
    KEY(RESOURCE, cResourceParms, LOG_TRIGGER, 0),
    KEY(RESOURCE, cResourceParms, LOG_STAMINA, -5),
    // REPSYS
    KEY(REPSYS, cSrvParms, MURDER_DECAY, 420, RULE_ZERO_IS_DEFAULT),
    KEY(REPSYS, cSrvParms, MAXKILLS, 4, RULE_ZERO_IS_DEFAULT),
    KEY(REPSYS, cSrvParms, CRIMINAL_TIME, 120, RULE_ZERO_IS_DEFAULT),
    // TRACKING
    KEY(TRACKING, cTrackingParms, BASE_TRACKING_RANGE, 10),
    KEY(TRACKING, cTrackingParms, MAX_TRACKING_TARGETS, 20, RULE_AT_MOST_20),
    KEY(TRACKING, cTrackingParms, BASE_TRACKING_TIME, 30),
    KEY(TRACKING, cTrackingParms, TRACKING_MESSAGE_REDISPLAY_TIME, 30),
    // BEGGING
    KEY(BEGGING, cBeggingParms, BEGGING_RANGE, 3),
    KEY(BEGGING, cBeggingParms, BEGGING_TIME, 300),
    KEY(BEGGING, cBeggingParms, BEGGING_TEXT0, "Could thou spare a few coins?"),
    KEY(BEGGING, cBeggingParms, BEGGING_TEXT1, "Hey buddy can you spare some gold?"),
    KEY(BEGGING, cBeggingParms, BEGGING_TEXT2, "I have a family to feed, think of the children."),
    // FISHING
    KEY(FISHING, cFishingParms, BASE_FISHING_TIME, 10),
    KEY(FISHING, cFishingParms, RANDOM_FISHING_TIME, 5, RULE_DIVISOR),
    KEY(FISHING, cFishingParms, FISHING_LOOT_PROBABILITY, 12),
    // SPIRITSPEAK
    KEY(SPIRITSPEAK, cSrvParms, SPIRITSPEAKTIMER, 30),
    // TIME_LIGHT: no defaults, the running clock is saved and read back
    KEY(TIME_LIGHT, cTimeLightParms, DAY, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, HOUR, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, MINUTE, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, AMPM, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, MOON1UPDATE, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, MOON2UPDATE, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, MOON1, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, MOON2, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, DUNGEONLIGHTLEVEL, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, WORLDFIXEDLEVEL, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, WORLDCURLEVEL, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, WORLDBRIGHTLEVEL, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, WORLDDARKLEVEL, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, SECONDSPERUOMINUTE, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, SEASON, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, INLORPOTIONFIXEDTIME, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, INLORPOTIONVARTIME, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, INLORSPELLFIXEDTIME, kNoDefault),
    KEY(TIME_LIGHT, cTimeLightParms, INLORSPELLVARTIME, kNoDefault),
};

#undef KEY

constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Indexed by eSettingsSection, as is kSectionReaders below. Both must keep the order of the enum,
// or a section would be read into the keys of another.
const char* const kSectionNames[SECT_COUNT] = {
    "IT",          "GAMESERVERNETWORKING", "ANTICHEAT",   "MINILOGINSERVER", "BACKUP",      "LOGGING",
    "WORLDSAVE",   "MULS",                 "HTML",        "BOOKS",           "ANTIMACRO",   "MSGBOARDS",
    "SHOWINFOS",   "ACCOUNTS",             "CLIENTS_ALLOWED", "SPEED",       "RESOURCE",    "REPSYS",
    "TRACKING",    "BEGGING",              "FISHING",     "SPIRITSPEAK",     "TIME_LIGHT",  "HUNGER",
    "COMBAT",      "VENDOR",               "REGENERATE",  "REMOTE_ADMIN",    "CONTAINERS",  "PLAYERPOSITIONFILE",
};

// Has to name each section once. One left out would not be saved, and since the array has a fixed
// size its place would be filled with the enum's zero value.
constexpr eSettingsSection kSaveOrder[SECT_COUNT] = {
    SECT_CLIENTS_ALLOWED, SECT_GAMESERVERNETWORKING, SECT_ANTICHEAT, SECT_ANTIMACRO, SECT_MINILOGINSERVER,
    SECT_MULS,            SECT_BACKUP,               SECT_LOGGING,   SECT_WORLDSAVE, SECT_HTML,
    SECT_MSGBOARDS,       SECT_SHOWINFOS,            SECT_ACCOUNTS,  SECT_CONTAINERS, SECT_IT,
    SECT_BOOKS,           SECT_REMOTE_ADMIN,         SECT_PLAYERPOSITIONFILE, SECT_SPEED, SECT_COMBAT,
    SECT_VENDOR,          SECT_REGENERATE,           SECT_HUNGER,    SECT_RESOURCE,  SECT_REPSYS,
    SECT_TRACKING,        SECT_BEGGING,              SECT_FISHING,   SECT_SPIRITSPEAK, SECT_TIME_LIGHT,
};

struct cFood {
    const char* word;
    uint8_t bit;
};
// The order here is the order in which a mask is written. Reading looks for the words anywhere in
// the value, so no word may be contained in another.
constexpr cFood kFoods[] = {
    {"MEAT", FOOD_MEAT},   {"FISH", FOOD_FISH},   {"CHEESE", FOOD_CHEESE}, {"FRUITS", FOOD_FRUITS},
    {"VEGETABLES", FOOD_VEGETABLES}, {"BAKED", FOOD_BAKED}, {"RAW", FOOD_RAW}, {"MAGIC", FOOD_MAGIC},
};
// Written for an empty mask: contains no food word, so it reads back as 0.
constexpr const char* kNoFood = "NONE";

// Bounds each reading loop, so a file without its closing brace or end mark cannot hold the server
// in it for ever.
constexpr int kMaxSettingsLines = 66666;
constexpr size_t kMinClientEntry = 4;  // entries of 3 characters or fewer are ignored

// The file being read and the records it goes into; the section readers
// work on these.
cSettingsRefs activeRefs{};
// Used only to name the file in the warnings.
std::string activeFile;
bool haveActive = false;

const cSettingsRefs& Active() {
    // The section readers are public and may be called without a file being opened through
    // ReadSettingsFile; they then work on the live settings. The pointers are filled at the first
    // use.
    if (!haveActive) {
        activeRefs = LiveSettings();
        haveActive = true;
    }
    return activeRefs;
}

// ---- Storing values ---------------------------------------------------------

void StoreInt(const cSettingKey& k, const cSettingsRefs& refs, int64_t v) {
    void* f = k.field(refs);
    // Only the width matters: signed fields are written through the unsigned type of the same size
    // and keep the low bits. 300 in a one-byte field becomes 44, and -1 reads back as -1 from a
    // signed one.
    switch (k.width) {
    case 1: *static_cast<uint8_t*>(f) = static_cast<uint8_t>(v); break;
    case 2: *static_cast<uint16_t*>(f) = static_cast<uint16_t>(v); break;
    default: *static_cast<uint32_t*>(f) = static_cast<uint32_t>(v); break;
    }
}

int64_t LoadInt(const cSettingKey& k, const cSettingsRefs& refs) {
    const void* f = k.field(refs);
    // Here the kind decides, because the sign counts: the byte 255 is 255 as UInt8 and -1 as Int8.
    // SendStyle and Int32 take the last branch and are read as four bytes.
    switch (k.kind) {
    case eSettingKind::UInt8:
    case eSettingKind::FoodMask:
    case eSettingKind::EnableLine: return *static_cast<const uint8_t*>(f);
    case eSettingKind::Int8: return *static_cast<const int8_t*>(f);
    case eSettingKind::Char: return *static_cast<const char*>(f);
    case eSettingKind::UInt16: return *static_cast<const uint16_t*>(f);
    case eSettingKind::Int16: return *static_cast<const int16_t*>(f);
    default: return *static_cast<const int32_t*>(f);
    }
}

void StoreText(const cSettingKey& k, const cSettingsRefs& refs, const char* text) {
    void* f = k.field(refs);
    if (k.kind == eSettingKind::String) {
        *static_cast<std::string*>(f) = text;
        return;
    }
    char* out = static_cast<char*>(f);
    // The width includes the closing zero, so a field of 8 keeps at most 7 characters. The search
    // for the end also stops there, and the result is terminated even when it was cut.
    size_t n = strnlen(text, k.width - 1u);
    memcpy(out, text, n);
    out[n] = 0;
}

void ApplyDefault(const cSettingKey& k, const cSettingsRefs& refs) {
    // The last branch also serves the hidden key, which gets its value from here alone since no
    // file can set it.
    switch (k.kind) {
    case eSettingKind::Real: *static_cast<float*>(k.field(refs)) = static_cast<float>(k.realDefault); break;
    case eSettingKind::Text:
    case eSettingKind::String: StoreText(k, refs, k.textDefault ? k.textDefault : ""); break;
    default: StoreInt(k, refs, k.intDefault); break;
    }
}

// The C library's decimal reader: no digits give 0, reading stops at the
// first other character. Bad values are accepted silently, as operators'
// files have always been read.
int64_t ReadDecimal(const char* value) { return strtoll(value, nullptr, 10); }

void ReadIntKey(const cSettingKey& k, const cSettingsRefs& refs, const char* value) {
    int64_t v = ReadDecimal(value);
    // The rules below work on the low 32 bits, while v keeps the whole number for the one rule
    // that needs it and for keys without a rule.
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(v));
    switch (k.rule) {
    // Two ways to treat a value below 1: this rule raises it to 1 silently, the next one returns
    // to the key's default and logs it. A SKILLADVANCEMODIFIER of 0 thus becomes 1000, not 1.
    case RULE_AT_LEAST_ONE:
        if (n < 1) n = 1;
        break;
    case RULE_DIVISOR:
        if (n < 1) {
            LOG('W', "%s: %s %d is below 1 and keeps its default %lld", activeFile.c_str(), k.key, n,
                static_cast<long long>(k.intDefault));
            n = static_cast<int32_t>(k.intDefault);
        }
        break;
    case RULE_SKILLLEVEL:
        // Accepts 1 to 10 with a single comparison: 0 minus 1 wraps to a huge unsigned number, and
        // 11 minus 1 is above 9, so both become 5.
        if (static_cast<uint32_t>(n) - 1u > 9u) n = 5;
        break;
    case RULE_AT_MOST_20:
        // Compared as unsigned, so a negative number counts as huge and also becomes 20.
        if (static_cast<uint32_t>(n) > 20u) n = 20;
        break;
    case RULE_YES_NO:
        if (n != 0) n = 1;
        break;
    // Tests v rather than n, because 4294967596 would be 300 in the low 32 bits and pass
    // unnoticed.
    case RULE_SECONDS_15BIT:
        // The time is applied as a signed 16-bit count of seconds.
        if (v < 1 || v > 32767) {
            n = v < 1 ? 1 : 32767;
            LOG('W', "%s: %s %lld is outside 1..32767 and is kept at %d", activeFile.c_str(), k.key,
                static_cast<long long>(v), n);
        }
        break;
    // This rule only warns and keeps the value. A refresh time of 0 or less stays silent.
    case RULE_REFRESH_WARNING:
        if (n >= 1 && n <= 15)
            console.Write("\nBIG FAT WARNING: Minimal Playerpositionfile refresh time is <=15 -> performance "
                          "degradation possible\n");
        break;
    // RULE_ZERO_IS_DEFAULT comes through here unchanged; ReadSection deals with it when the
    // section has ended.
    default: break;
    }
    // Narrow fields keep the low bits of the full value read.
    StoreInt(k, refs, k.rule == RULE_NONE ? v : n);
}

void ReadKey(const cSettingKey& k, const cSettingsRefs& refs, const char* token, const char* value) {
    switch (k.kind) {
    case eSettingKind::Real: {
        *static_cast<float*>(k.field(refs)) = strtof(value, nullptr);
        break;
    }
    case eSettingKind::Text:
    case eSettingKind::String: {
        // The warning is given before StoreText cuts the value, and only for fixed arrays; a
        // string field takes any length.
        if (k.kind == eSettingKind::Text && strlen(value) > k.width - 1u)
            LOG('W', "%s: %s is longer than %u characters and was cut", activeFile.c_str(), k.key, k.width - 1u);
        StoreText(k, refs, value);
        // The field is walked as a plain character array, so this rule may be set only on keys of
        // kind Text. Only a to z are changed.
        if (k.rule == RULE_UPPERCASE)
            for (char* p = static_cast<char*>(k.field(refs)); *p; ++p)
                if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        break;
    }
    // Only the first character counts, and an empty value stores 0.
    case eSettingKind::Char: *static_cast<char*>(k.field(refs)) = value[0]; break;
    case eSettingKind::FoodMask: {
        // The mask is built anew, so a line replaces the former foods instead of adding to them.
        // "MEAT+FISH" sets two bits, and a value without a known word gives 0.
        uint8_t mask = 0;
        for (const cFood& food : kFoods)
            if (strstr(value, food.word) != nullptr) mask |= food.bit;
        StoreInt(k, refs, mask);
        break;
    }
    // Only the exact word UNBUFFERED gives 1; whatever else is written counts as 2.
    case eSettingKind::SendStyle: StoreInt(k, refs, strcmp(value, "UNBUFFERED") == 0 ? 1 : 2); break;
    // Here the key word itself is the value: the line consists of ENABLE or DISABLE, and what
    // follows the word is ignored.
    case eSettingKind::EnableLine: StoreInt(k, refs, strcmp(token, "DISABLE") == 0 ? 0 : 1); break;
    case eSettingKind::Hidden: break;
    default: ReadIntKey(k, refs, value); break;
    }
}

bool KeyMatches(const cSettingKey& k, const char* token) {
    // Keeps the hidden key out of reach of the files. The other keys must match exactly, including
    // upper and lower case.
    if (k.kind == eSettingKind::Hidden) return false;
    if (strcmp(k.key, token) == 0) return true;
    // DISABLE is a second word for the same key, so the row is found for both and ReadKey tells
    // them apart by the token.
    return k.kind == eSettingKind::EnableLine && strcmp(token, "DISABLE") == 0;
}

// The end flag can already be set while the last line, one without a line break, is still waiting
// to be used. The line must therefore be empty as well before reading counts as finished.
bool EndOfWorldFile() { return worldFile == nullptr || (feof(worldFile) && scriptLine[0] == 0); }

void ReadSection(eSettingsSection section) {
    const cSettingsRefs& refs = Active();
    for (int lines = 0; lines < kMaxSettingsLines; ++lines) {
        ReadWorldTokenValue();
        // The brace is tested before any key, so the token left behind is the brace and the file
        // loop goes on after this section.
        if (strcmp(scriptToken, "}") == 0 || EndOfWorldFile()) break;
        // A key that is not in this section's rows is skipped without a message. If a key appears
        // twice in the file, the later line wins.
        for (const cSettingKey& k : kKeys)
            if (k.section == section && KeyMatches(k, scriptToken)) {
                ReadKey(k, refs, scriptToken, scriptValue);
                break;
            }
    }
    // Runs after the last line, so it also covers a key the section did not mention: a MAXKILLS
    // still at 0 becomes 4. A file without the section leaves such a zero as it is.
    for (const cSettingKey& k : kKeys)
        if (k.section == section && k.rule == RULE_ZERO_IS_DEFAULT && LoadInt(k, refs) == 0) ApplyDefault(k, refs);
}

// Indexed like kSectionNames. The client list has a reader of its own because its lines are plain
// entries rather than keys with values.
void (*const kSectionReaders[SECT_COUNT])() = {
    ReadServerSectionIT,          ReadServerSectionGAMESERVERNETWORKING, ReadServerSectionANTICHEAT,
    ReadServerSectionMINILOGINSERVER, ReadServerSectionBACKUP,           ReadServerSectionLOGGING,
    ReadServerSectionWORLDSAVE,   ReadServerSectionMULS,                 ReadServerSectionHTML,
    ReadServerSectionBOOKS,       ReadServerSectionANTIMACRO,            ReadServerSectionMSGBOARDS,
    ReadServerSectionSHOWINFOS,   ReadServerSectionACCOUNTS,             ReadClientsAllowed,
    ReadServerSectionSPEED,       ReadServerSectionRESOURCE,             ReadServerSectionREPSYS,
    ReadServerSectionTRACKING,    ReadServerSectionBEGGING,              ReadServerSectionFISHING,
    ReadServerSectionSPIRITSPEAK, ReadServerSectionTIME_LIGHT,           ReadServerSectionHUNGER,
    ReadServerSectionCOMBAT,      ReadServerSectionVENDOR,               ReadServerSectionREGENERATE,
    ReadServerSectionREMOTE_ADMIN, ReadServerSectionCONTAINERS,          ReadServerSectionPLAYERPOSITIONFILE,
};

// Missing and Failed are kept apart because LoadServerSettings goes on without a file that is not
// there, but gives up when one breaks off while being read.
enum class eRead { Read, Missing, Failed };

eRead ReadSettingsFile(const char* fileName, const cSettingsRefs& into) {
    if (!OpenWorldFile(fileName)) {
        LOG('M', "<%s> not found...defaults are used", fileName);
        return eRead::Missing;
    }
    // Going through Active makes sure there are valid pointers to put back, even at the first
    // read. They and the file name are restored at the end, so a later direct call of a section
    // reader does not write into records that have gone.
    cSettingsRefs savedRefs = Active();
    std::string savedFile = activeFile;
    activeRefs = into;
    activeFile = fileName;
    for (int lines = 0; lines < kMaxSettingsLines; ++lines) {
        ReadWorldTokenValue();
        if (EndOfWorldFile()) break;
        // The section reader consumes its lines up to the brace. With an unknown section name no
        // reader runs, and its lines pass through this loop unused until the next SECTION.
        if (strcmp(scriptToken, "SECTION") == 0) {
            for (int s = 0; s < SECT_COUNT; ++s)
                if (strcmp(scriptValue, kSectionNames[s]) == 0) {
                    kSectionReaders[s]();
                    break;
                }
        }
        // Text after the EOF word is not read.
        if (strcmp(scriptToken, "EOF") == 0) break;
    }
    // The error state belongs to the open stream, so it must be asked before the file is closed.
    // Values read up to then are already stored in the given records.
    bool failed = ferror(worldFile) != 0;
    CloseWorldFile();
    activeRefs = savedRefs;
    activeFile = savedFile;
    if (failed) {
        LOG('E', "reading %s failed", fileName);
        return eRead::Failed;
    }
    return eRead::Read;
}

// ---- Writing ----------------------------------------------------------------

void WriteKey(FILE* f, const cSettingKey& k, const cSettingsRefs& refs) {
    const void* field = k.field(refs);
    // The kinds are split by sign so that a number is written as it will be read: -1 in a signed
    // field as -1, 65535 in an unsigned one as 65535.
    switch (k.kind) {
    case eSettingKind::Int32:
    case eSettingKind::Int16:
    case eSettingKind::Int8: fprintf(f, "%s %i\n", k.key, static_cast<int>(LoadInt(k, refs))); break;
    case eSettingKind::UInt16:
    case eSettingKind::UInt8: fprintf(f, "%s %u\n", k.key, static_cast<unsigned>(LoadInt(k, refs))); break;
    // Six decimals are written, so 0.005 appears as 0.005000 and finer differences are lost on
    // saving.
    case eSettingKind::Real: fprintf(f, "%s %f\n", k.key, static_cast<double>(*static_cast<const float*>(field))); break;
    case eSettingKind::Text: fprintf(f, "%s %s\n", k.key, static_cast<const char*>(field)); break;
    case eSettingKind::String: fprintf(f, "%s %s\n", k.key, static_cast<const std::string*>(field)->c_str()); break;
    case eSettingKind::Char: {
        char c = *static_cast<const char*>(field);
        if (c == 0)
            fprintf(f, "%s \n", k.key);  // an empty prefix reads back as 0; never a NUL byte in the file
        else
            fprintf(f, "%s %c\n", k.key, c);
        break;
    }
    case eSettingKind::FoodMask: {
        uint8_t mask = static_cast<uint8_t>(LoadInt(k, refs));
        fprintf(f, "%s ", k.key);
        if (mask == 0) fputs(kNoFood, f);
        // The plus sign goes before each word but the first, giving "MEAT+FISH" with none left
        // over at the end.
        bool first = true;
        for (const cFood& food : kFoods)
            if (mask & food.bit) {
                fprintf(f, "%s%s", first ? "" : "+", food.word);
                first = false;
            }
        fputs("\n", f);
        break;
    }
    case eSettingKind::SendStyle:
        // Mirrors the reader: 1 comes back from UNBUFFERED, and SMARTBUFFER, like any other word,
        // gives 2.
        fprintf(f, "%s %s\n", k.key, LoadInt(k, refs) == 1 ? "UNBUFFERED" : "SMARTBUFFER");
        break;
    // The word stands alone without a key, which is the form ReadKey expects.
    case eSettingKind::EnableLine: fputs(LoadInt(k, refs) != 0 ? "ENABLE\n" : "DISABLE\n", f); break;
    case eSettingKind::Hidden: break;
    }
}

}  // namespace

// ---- Public -------------------------------------------------------------------

const cSettingKey* SettingKeys(size_t* count) {
    if (count) *count = kKeyCount;
    return kKeys;
}

const char* SettingsSectionName(eSettingsSection section) {
    // A value past the last section gives an empty name instead of reading beyond the table.
    return section < SECT_COUNT ? kSectionNames[section] : "";
}

void LoadServerDefaults(const cSettingsRefs& into) {
    // Keys without a default are passed over, so loading the defaults again does not set back the
    // running clock.
    for (const cSettingKey& k : kKeys)
        if (k.hasDefault) ApplyDefault(k, into);
    // A second load of the defaults must not grow the list.
    into.clients->assign(1, "SERVER_DEFAULT");
}

void LoadServerDefaults() { LoadServerDefaults(LiveSettings()); }

bool ReadServerScript(const char* fileName, const cSettingsRefs& into) {
    // False covers both a missing file and one that broke off. In the second case the records may
    // already hold part of the new values, so a caller who needs all or nothing must pass a copy.
    return ReadSettingsFile(fileName, into) == eRead::Read;
}

// Reads straight into the live settings, without the protection of the copies that
// LoadServerSettings makes.
bool ReadServerScript(const char* fileName) { return ReadServerScript(fileName, LiveSettings()); }

void LoadServerSettings() {
    // Both files are read into a copy; the live settings change only when
    // neither file broke off with a read error.
    cSrvParms main = srvParms;
    // The copies start from the current values, so a key that neither file names keeps what it had
    // before the reload.
    cSpeedParms speed = speedParms;
    cResourceParms resource = resourceParms;
    cTrackingParms tracking = trackingParms;
    cBeggingParms begging = beggingParms;
    cFishingParms fishing = fishingParms;
    cTimeLightParms timeLight = timeLightParms;
    std::vector<std::string> clients = clientsAllowed;
    cSettingsRefs copy{&main, &speed, &resource, &tracking, &begging, &fishing, &timeLight, &clients};
    // The order matters: the shard's file is read second and overrides the same keys of the first.
    // A missing file does not stop the load; after a failed first one the second is not opened.
    if (ReadSettingsFile(kServerScript, copy) == eRead::Failed ||
        ReadSettingsFile(kShardServerScript, copy) == eRead::Failed) {
        LOG('E', "the settings were not changed");
        return;
    }
    // Reached only when both reads went through, so the live records change together and never
    // show a half-read state.
    srvParms = main;
    speedParms = speed;
    resourceParms = resource;
    trackingParms = tracking;
    beggingParms = begging;
    fishingParms = fishing;
    timeLightParms = timeLight;
    clientsAllowed = clients;
}

bool SaveServerScript(const char* fileName, const cSettingsRefs& from) {
    cAtomicFile out;
    if (!out.Open(fileName)) return false;
    FILE* f = out.Stream();
    fputs("// Orvalde Server Script\n", f);
    fprintf(f, "// Generated by %s Version %s\n\n", serverVersion.buildKind.c_str(), serverVersion.versionText.c_str());
    for (eSettingsSection section : kSaveOrder) {
        fprintf(f, "SECTION %s\n{\n", kSectionNames[section]);
        // The client list has no rows in the table, so its entries are written one per line, the
        // way ReadClientsAllowed takes them.
        if (section == SECT_CLIENTS_ALLOWED) {
            for (const std::string& entry : *from.clients) fprintf(f, "%s\n", entry.c_str());
        } else {
            // Keys appear in table order, so moving a row within its section moves its line in the
            // saved file.
            for (const cSettingKey& k : kKeys)
                if (k.section == section) WriteKey(f, k, from);
        }
        fputs("}\n\n", f);
    }
    // This word ends the reading loop in ReadSettingsFile.
    fputs("EOF\n\n", f);
    // Success is known only here: a full disk, for example, may show up after all the writing
    // calls have returned, so the earlier calls are not checked one by one.
    if (!out.Commit()) {
        LOG('E', "%s was not saved", fileName);
        return false;
    }
    return true;
}

// Values that came from the shard's file are written to the main one too. On the next load the
// shard's file is still read later and wins again.
bool SaveServerScript() { return SaveServerScript(kServerScript, LiveSettings()); }

void ReadClientsAllowed() {
    enum { kNone, kDefault, kAll } mode = kNone;
    std::vector<std::string> collected;
    for (int lines = 0; lines < kMaxSettingsLines; ++lines) {
        ReadWorldLine();
        if (EndOfWorldFile()) break;
        // SERVER_DEFAULT ends the reading at once and drops entries collected before it. The rest
        // of the section is skipped by the file loop, which looks for the next SECTION.
        if (strcmp(scriptToken, "SERVER_DEFAULT") == 0) {
            mode = kDefault;
            break;
        }
        // Must be tested before the length check below, since ALL has only three characters and
        // would be ignored there.
        if (strcmp(scriptToken, "ALL") == 0) {
            mode = kAll;
            break;
        }
        if (strcmp(scriptToken, "}") == 0) break;
        if (strlen(scriptToken) >= kMinClientEntry) collected.emplace_back(scriptToken);
    }
    // A section without a usable entry counts as SERVER_DEFAULT, so an empty one does not clear
    // the list.
    if (mode == kNone && collected.empty()) mode = kDefault;
    std::vector<std::string>& list = *Active().clients;
    // Named entries replace the whole list, so a second file does not add to the first one's. In
    // default mode nothing is assigned and the list stays as it was.
    if (mode == kNone)
        list = collected;
    else if (mode == kAll)
        list.assign(1, "ALL");
}

// Makes a reader that passes its own section to ReadSection. A new section with keys needs a line
// here, its enum value, a place in kSectionNames and kSectionReaders at the same index, and one in
// kSaveOrder.
#define SECTION_READER(name) \
    void ReadServerSection##name() { ReadSection(SECT_##name); }
SECTION_READER(IT)
SECTION_READER(GAMESERVERNETWORKING)
SECTION_READER(ANTICHEAT)
SECTION_READER(MINILOGINSERVER)
SECTION_READER(BACKUP)
SECTION_READER(LOGGING)
SECTION_READER(WORLDSAVE)
SECTION_READER(MULS)
SECTION_READER(HTML)
SECTION_READER(BOOKS)
SECTION_READER(ANTIMACRO)
SECTION_READER(MSGBOARDS)
SECTION_READER(SHOWINFOS)
SECTION_READER(ACCOUNTS)
SECTION_READER(SPEED)
SECTION_READER(RESOURCE)
SECTION_READER(REPSYS)
SECTION_READER(TRACKING)
SECTION_READER(BEGGING)
SECTION_READER(FISHING)
SECTION_READER(SPIRITSPEAK)
SECTION_READER(TIME_LIGHT)
SECTION_READER(HUNGER)
SECTION_READER(COMBAT)
SECTION_READER(VENDOR)
SECTION_READER(REGENERATE)
SECTION_READER(REMOTE_ADMIN)
SECTION_READER(CONTAINERS)
SECTION_READER(PLAYERPOSITIONFILE)
#undef SECTION_READER
