#pragma once
// The guild table: 100 guild records by guild number (0 never used, so a
// character's guild number 0 means no guild), their block in the item world
// file, and the relation between two characters' guilds.
#include <cstdint>
#include <string>

class cCharacter;
class cWorldItem;
class cWorldReader;

constexpr int32_t kGuildSlots = 100;
constexpr int32_t kGuildListEntries = 30;  // member and candidate entries 1..29
constexpr int32_t kGuildWarEntries = 10;   // war entries 1..9

struct cGuild {
    uint8_t free;             // 1 slot free, 0 guild exists
    char name[41];
    char abbreviation[6];
    int32_t type;             // 0 standard, 1 Order, 2 Chaos
    char charter[51];
    char webpage[53];
    int32_t stone;            // guildstone item (or its teleporter)
    int32_t master;           // 0 while none is elected
    int32_t recruitCount;
    int32_t recruits[kGuildListEntries];  // 0 empty
    int32_t memberCount;
    int32_t members[kGuildListEntries];
    int32_t warCount;
    int32_t wars[kGuildWarEntries];       // guild numbers
    int32_t titleTarget;      // memory only
};

class cGuildStuff {
public:
    cGuildStuff();
    virtual ~cGuildStuff() = default;

    // Reads the body of a "SECTION GUILD" block into that guild slot.
    void LoadGuild(int32_t number, cWorldReader& reader);
    // Appends the block of every guild 1..99 in use.
    void SaveGuilds(std::string& out) const;
    // 1 same guild, 2 enemies (Order against Chaos, or war declared on both
    // sides), 0 otherwise.
    int32_t GuildRelation(const cCharacter* first, const cCharacter* second) const;
    // The clicked member's guild line ("[title, abbreviation] [Order]"),
    // spoken over him to that connection only; nothing for a character
    // outside a guild or one who hides his guild.
    void ShowTitle(int32_t slot, const cCharacter* character) const;
    // The text of that line; empty when none is shown.
    std::string GuildTitleText(const cCharacter* character) const;
    // The type of a guild (1 Order, 2 Chaos); 0 for a number outside the
    // table and for a slot without a guild.
    int32_t GetGuildType(int32_t number) const;
    // A guild shield leaving its owner vanishes with a sound and a sparkle.
    void DestroyShield(cCharacter* character, cWorldItem* shield);

    cGuild guilds[kGuildSlots];
};

extern cGuildStuff* guildManager;
