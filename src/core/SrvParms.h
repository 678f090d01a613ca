#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Server settings, read in place by every subsystem. Each field is named
// after its settings key (colon dropped); the comments name the section.
// Filled by LoadServerDefaults, then server.scp, then shards_server.scp.
struct cSrvParms {
    // GAMESERVERNETWORKING
    uint16_t GAMESERVERPORT;
    int32_t PACKETSENDSTYLE;  // 1 unbuffered, 2 smart buffering
    // Connections of one address that have not entered the world yet.
    int32_t MAXLOGINSPERADDRESS;
    // Seconds a connection has to enter the world, whatever it sends meanwhile.
    int32_t LOGINTIMEOUT;
    // ANTICHEAT
    uint8_t ANTIFASTWALKHACKTOOLS;
    uint8_t ANTIINJECTION;
    int32_t CRYPTKEY1;
    int32_t CRYPTKEY2;
    // ANTIMACRO
    uint8_t ENABLED;
    uint16_t QUERYCHECKINTERVALL;
    uint8_t QUERYTYPE;
    uint8_t INPUTTYPE;
    uint8_t EXCEPTIONSTYPE;
    // MINILOGINSERVER
    std::string SHARDNAME;
    std::string CLIENTRELAYADDRESS;
    std::string ALIASNAME;
    std::string ALIASADDRESS;
    // MULS
    char MULPATH[300];
    uint8_t AUTODETECT;
    // BACKUP
    char ARCHIVEPATH[300];
    int32_t BACKUP_SAVE_RATIO;
    // LOGGING
    char LOGGINGPATH[300];
    int8_t SERVER_LOG;
    int8_t SPEECH_LOG;
    int8_t PVP_LOG;
    int8_t GM_LOG;
    // WORLDSAVE
    int32_t SAVEINTERVAL;
    // HTML
    int32_t HTMLSAVEINTERVAL;
    // MSGBOARDS
    char MSGBOARDPATH[256];
    int32_t MSGPOSTACCESS;
    int32_t MSGPOSTREMOVE;
    int32_t MSGRETENTION;
    int32_t ESCORTACTIVE;
    int32_t ESCORTINITEXPIRE;
    int32_t ESCORTACTIVEEXPIRE;
    int32_t ESCORTDONEEXPIRE;
    int32_t BOUNTYSACTIVE;
    int32_t BOUNTYSEXPIRE;
    // SHOWINFOS
    int8_t ANNOUNCE_WORLDSAVES;
    int32_t JOINMSG;
    int32_t PARTMSG;
    int32_t SHOWDEATHANIM;
    uint8_t SHOW_CVCS_INFO_AT_LOGIN;
    int8_t ERRORS_TO_CONSOLE;
    int8_t LOGMODE;
    uint8_t PACKETSTATS;
    // ACCOUNTS
    uint8_t AUTO_CREATE_ACCTS;
    int32_t AUTO_RELOAD_ACCTS;
    int32_t CHECKCHAR_AGE;
    // BOOKS
    char PATH[300];
    // REMOTE_ADMIN
    uint8_t ENABLE;  // the lines ENABLE (1) and DISABLE (0)
    int32_t PORT;
    std::string ADDRESS;  // dotted IPv4 address the console listens on
    // PLAYERPOSITIONFILE
    char FILENAME[300];
    int32_t REFRESHTIME;
    int32_t BACKUPRATIO;
    // CONTAINERS
    int32_t BANKBOXLIMIT;
    int32_t STRONGBOXLIMIT;
    int32_t SECURECONTLIMIT;
    int32_t CONTAINERLIMIT;
    int32_t CONTAINERWEIGHT;
    // IT
    int32_t STARTGOLD;
    char COMMANDPREFIX;
    int32_t SKILLCAP;
    int32_t STATCAP;
    int32_t SKILLADVANCEMODIFIER;
    int32_t STATSADVANCEMODIFIER;
    int32_t USESPECIALBANK;
    char SPECIALBANKTRIGGER[52];
    std::string GUILDWEBPAGE;  // written into new guilds
    float GOLDWEIGHT;
    int32_t DECAYTIMER;
    int32_t PLAYERCORPSEDECAYMULTIPLIER;
    int32_t LOOTDECAYSWITHCORPSE;
    int32_t INVISTIMER;
    int32_t SKILLDELAY;
    int32_t SKILLLEVEL;
    int32_t OBJECTDELAY;
    int32_t BANDAGEDELAY;
    int32_t BANDAGEINCOMBAT;
    int32_t BANDAGECANRES;
    int32_t GATETIMER;
    uint8_t GUARDSACTIVE;
    uint8_t BG_SOUNDS;
    int32_t POISONTIMER;
    int32_t SAVESPAWNREGIONS;
    int32_t DEFAULTPRIVONE;
    int32_t DEFAULTPRIVTWO;
    int32_t ROGUE;
    int32_t INACTIVITYTIMEOUT;
    uint16_t CHAR_TIME_OUT;
    uint8_t ALWAYSRELOGIN;
    int32_t MAXSTEALTHSTEPS;
    int32_t RUNNINGSTAMINASTEPS;
    float BOAT_SPEED;
    float STABLING_FEE;
    int32_t CUT_SCROLL_REQUIREMENTS;
    int32_t PERSECUTION;
    int32_t TAMED_DISAPPEAR;
    int32_t HOUSEINTOWN;
    int32_t SHOPRESTOCK;
    int32_t HOUSEDECAY_SECS;
    int32_t DEFAULT_JAIL_TIME;
    uint8_t NPCPOPUPMENUES;
    int8_t AOSMODE;
    int8_t NEWMAGICTEST;
    int32_t ENGRAVING;
    int32_t SMELTABLEITEMS;
    int32_t DEFAULTGMVIEW;
    uint8_t IDLESERVERCHATTER;
    // The first argument SEND must carry; -1 leaves SEND off.
    int32_t SENDSELECTOR;
    // COMBAT
    int32_t COMBAT_HIT_MESSAGE;
    int32_t MAX_ABSORBTION;
    int32_t MAX_NON_HUMAN_ABSORBTION;
    int32_t MONSTERS_VS_ANIMALS;
    int32_t ANIMALS_ATTACK_CHANCE;
    int32_t ANIMALS_GUARDED;
    int32_t NPC_DAMAGE_RATE;
    int32_t NPC_BASE_FLEEAT;
    int32_t NPC_BASE_REATTACKAT;
    int32_t ATTACKSTAMINA;
    uint8_t ATTACK_DISTANCE;
    // VENDOR
    int32_t SELLBYNAME;
    int32_t SELLFROMSUBPACKS;
    int32_t SELLMAXITEM;
    int32_t TRADESYSTEM;  // no default: starts at 0
    int32_t RANKSYSTEM;
    int16_t CHECKBANK;
    int32_t VENDORGREET;
    // REGENERATE
    int32_t HITPOINTS_REGENRATE;
    int32_t STAMINA_REGENRATE;
    int32_t MANA_REGENRATE;
    int8_t ARMOR_AFFECT_MANA_REGEN;  // no default: starts at 0
    // HUNGER
    uint8_t DEFAULTFOOD;  // food mask, see the FOOD_* bits
    int32_t HUNGERRATE;
    uint8_t HUNGER_DAMAGE;
    int32_t HUNGER_DAMAGE_RATE;
    // RESOURCE (the ore and log keys live in resourceParms)
    int32_t MINECHECK;
    // REPSYS
    int32_t MURDER_DECAY;
    int32_t MAXKILLS;
    int32_t CRIMINAL_TIME;
    // SPIRITSPEAK
    int32_t SPIRITSPEAKTIMER;

    // No key: the client data directory derived after the settings are read.
    char clientDataPath[300];
};

// Bits of the DEFAULTFOOD mask.
enum : uint8_t {
    FOOD_MEAT = 1,
    FOOD_FISH = 2,
    FOOD_CHEESE = 4,
    FOOD_FRUITS = 8,
    FOOD_VEGETABLES = 16,
    FOOD_BAKED = 32,
    FOOD_RAW = 64,
    FOOD_MAGIC = 128,
};

// SPEED
struct cSpeedParms {
    uint8_t ANTINPCAGGREGATIONS;
    int32_t SLEEP_IDLE;
    int32_t SLEEP_PERLOOP;
    int32_t MAXSOCKETWAIT;
    float CHECK_ITEMS;
    float CHECK_NPCS;
    float CHECK_TAMEDNPCS;
    float CHECK_NPCFOLLOW;
    float CHECK_NPCAI;
    int32_t CHECK_SPAWNREGIONS;
    // No key: minutes the item and character managers wait after a fruitless
    // scan for free slots. Set by the defaults step only; it holds its default
    // before that, so the managers never rescan on every creation.
    int32_t RESCAN_DELAY = 3000000;
};

// RESOURCE: wood and ore
struct cResourceParms {
    int32_t ORE_PER_AREA;
    int32_t ORE_RESPAWN_TIME;
    int32_t ORE_RESPAWN_RATE;
    int32_t ORE_RESPAWN_AREA;
    int32_t ORE_TRIGGER;
    int32_t ORE_STAMINA;
    int32_t LOGS_PER_AREA;
    int32_t LOG_RESPAWN_TIME;
    int32_t LOG_RESPAWN_RATE;
    int32_t LOG_RESPAWN_AREA;
    int32_t LOG_TRIGGER;
    int32_t LOG_STAMINA;
};

// TRACKING; holds its defaults before anything is read.
struct cTrackingParms {
    int32_t BASE_TRACKING_RANGE = 10;
    int32_t MAX_TRACKING_TARGETS = 20;
    int32_t BASE_TRACKING_TIME = 30;
    int32_t TRACKING_MESSAGE_REDISPLAY_TIME = 30;
};

// BEGGING
struct cBeggingParms {
    int32_t BEGGING_RANGE;
    int32_t BEGGING_TIME;
    char BEGGING_TEXT0[256];
    char BEGGING_TEXT1[256];
    char BEGGING_TEXT2[256];
};

// FISHING
struct cFishingParms {
    int32_t BASE_FISHING_TIME;
    int32_t RANDOM_FISHING_TIME;
    int32_t FISHING_LOOT_PROBABILITY;
};

// TIME_LIGHT: the game clock and the light levels. The defaults step leaves
// it alone; these are the start values the start-up reset gives it, and a
// world save writes the running values back.
struct cTimeLightParms {
    int32_t DAY = 0;
    int32_t HOUR = 12;
    int32_t MINUTE = 1;
    int32_t AMPM = 0;
    int32_t MOON1UPDATE = 0;
    int32_t MOON2UPDATE = 0;
    uint8_t MOON1 = 0;
    uint8_t MOON2 = 0;
    uint8_t DUNGEONLIGHTLEVEL = 21;
    uint8_t WORLDFIXEDLEVEL = 255;
    uint8_t WORLDCURLEVEL = 0;
    uint8_t WORLDBRIGHTLEVEL = 1;
    uint8_t WORLDDARKLEVEL = 16;
    int32_t SECONDSPERUOMINUTE = 5;
    uint8_t SEASON = 0;
    int32_t INLORPOTIONFIXEDTIME = 1;
    int32_t INLORPOTIONVARTIME = 5;
    int32_t INLORSPELLFIXEDTIME = 1;
    int32_t INLORSPELLVARTIME = 5;
};

extern cSrvParms srvParms;
// CLIENTS_ALLOWED: "SERVER_DEFAULT" (the recommended client of the version
// record), "ALL", or client version texts.
extern std::vector<std::string> clientsAllowed;
extern cSpeedParms speedParms;
extern cResourceParms resourceParms;
extern cTrackingParms trackingParms;
extern cBeggingParms beggingParms;
extern cFishingParms fishingParms;
extern cTimeLightParms timeLightParms;

// The settings files.
inline constexpr const char* kServerScript = "server.scp";
inline constexpr const char* kShardServerScript = "shards_server.scp";

// Applies every default (not TIME_LIGHT, TRADESYSTEM, ARMOR_AFFECT_MANA_REGEN);
// the allowed-clients list becomes the single entry SERVER_DEFAULT.
void LoadServerDefaults();
// server.scp, then shards_server.scp over it. A missing file changes nothing.
void LoadServerSettings();
// Reads one settings file straight into the live settings; false when it is
// missing (nothing changed) or a read broke off (what was read before stays).
// Reloads go through LoadServerSettings, which parses into a copy.
bool ReadServerScript(const char* fileName);
// Rewrites server.scp from the live settings; false (logged) when it could
// not be written, in which case the old file stays.
bool SaveServerScript();

// Section readers: each reads the body of its section from the current
// position of worldFile into the settings being read (the live ones, unless
// ReadServerScript is reading a file into other records).
void ReadServerSectionIT();
void ReadServerSectionGAMESERVERNETWORKING();
void ReadServerSectionANTICHEAT();
void ReadServerSectionMINILOGINSERVER();
void ReadServerSectionBACKUP();
void ReadServerSectionLOGGING();
void ReadServerSectionWORLDSAVE();
void ReadServerSectionMULS();
void ReadServerSectionHTML();
void ReadServerSectionBOOKS();
void ReadServerSectionANTIMACRO();
void ReadServerSectionMSGBOARDS();
void ReadServerSectionSHOWINFOS();
void ReadServerSectionACCOUNTS();
void ReadServerSectionSPEED();
void ReadServerSectionRESOURCE();
void ReadServerSectionREPSYS();
void ReadServerSectionTRACKING();
void ReadServerSectionBEGGING();
void ReadServerSectionFISHING();
void ReadServerSectionSPIRITSPEAK();
void ReadServerSectionTIME_LIGHT();
void ReadServerSectionHUNGER();
void ReadServerSectionCOMBAT();
void ReadServerSectionVENDOR();
void ReadServerSectionREGENERATE();
void ReadServerSectionREMOTE_ADMIN();
void ReadServerSectionCONTAINERS();
void ReadServerSectionPLAYERPOSITIONFILE();
void ReadClientsAllowed();

// ---- The key table ---------------------------------------------------------
// Reading, defaulting and writing all walk one table of key descriptors, so
// the three cannot drift apart. The records are reached through a set of
// pointers, so a file can also be read into or written from records other
// than the live ones (reloads parse into a copy first).

struct cSettingsRefs {
    cSrvParms* main;
    cSpeedParms* speed;
    cResourceParms* resource;
    cTrackingParms* tracking;
    cBeggingParms* begging;
    cFishingParms* fishing;
    cTimeLightParms* timeLight;
    std::vector<std::string>* clients;
};
cSettingsRefs LiveSettings();

// The 30 sections, in the order the reader compares their names.
enum eSettingsSection : uint8_t {
    SECT_IT,
    SECT_GAMESERVERNETWORKING,
    SECT_ANTICHEAT,
    SECT_MINILOGINSERVER,
    SECT_BACKUP,
    SECT_LOGGING,
    SECT_WORLDSAVE,
    SECT_MULS,
    SECT_HTML,
    SECT_BOOKS,
    SECT_ANTIMACRO,
    SECT_MSGBOARDS,
    SECT_SHOWINFOS,
    SECT_ACCOUNTS,
    SECT_CLIENTS_ALLOWED,
    SECT_SPEED,
    SECT_RESOURCE,
    SECT_REPSYS,
    SECT_TRACKING,
    SECT_BEGGING,
    SECT_FISHING,
    SECT_SPIRITSPEAK,
    SECT_TIME_LIGHT,
    SECT_HUNGER,
    SECT_COMBAT,
    SECT_VENDOR,
    SECT_REGENERATE,
    SECT_REMOTE_ADMIN,
    SECT_CONTAINERS,
    SECT_PLAYERPOSITIONFILE,
    SECT_COUNT
};
const char* SettingsSectionName(eSettingsSection section);

enum class eSettingKind : uint8_t {
    Int32,
    UInt16,
    Int16,
    UInt8,
    Int8,
    Real,       // float, written with six decimals
    Text,       // fixed char field of `width` bytes
    String,     // std::string
    Char,       // one character (COMMANDPREFIX)
    FoodMask,   // DEFAULTFOOD words
    SendStyle,  // PACKETSENDSTYLE: UNBUFFERED / SMARTBUFFER
    EnableLine, // the bare lines ENABLE / DISABLE
    Hidden,     // no key: defaulted only, never read or written
};

// Rules a key has beyond its plain conversion.
enum eSettingRule : uint8_t {
    RULE_NONE,
    RULE_AT_LEAST_ONE,     // below 1 is stored as 1 (BACKUP_SAVE_RATIO)
    RULE_DIVISOR,          // below 1 keeps the default, with a warning
    RULE_SKILLLEVEL,       // outside 1..10 is stored as 5
    RULE_UPPERCASE,        // stored in upper case (SPECIALBANKTRIGGER)
    RULE_AT_MOST_20,       // above 20, compared unsigned, is stored as 20
    RULE_YES_NO,           // non-zero is stored as 1
    RULE_REFRESH_WARNING,  // 1..15 warns on the console (REFRESHTIME)
    RULE_ZERO_IS_DEFAULT,  // 0 after the section is set back to the default
    RULE_SECONDS_15BIT,    // outside 1..32767 keeps the nearer bound, with a warning
};

struct cSettingKey {
    const char* key;  // as written in the file
    eSettingsSection section;
    eSettingKind kind;
    uint16_t width;  // bytes of the field
    void* (*field)(const cSettingsRefs& refs);
    bool hasDefault;
    int64_t intDefault;
    double realDefault;
    const char* textDefault;
    eSettingRule rule;
};

// The whole table, in the order SaveServerScript writes the keys of a section.
const cSettingKey* SettingKeys(size_t* count);

// The same operations on any set of records.
void LoadServerDefaults(const cSettingsRefs& into);
bool ReadServerScript(const char* fileName, const cSettingsRefs& into);
bool SaveServerScript(const char* fileName, const cSettingsRefs& from);
