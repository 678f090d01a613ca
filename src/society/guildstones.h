#pragma once
// The guild table: 100 guild records by guild number (0 never used, so a
// character's guild number 0 means no guild), their block in the item world
// file, the relation between two characters' guilds, and the guildstone with
// its menus through which players found and run a guild.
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
    int32_t titleTarget;      // memory only: serial whose title the next entry sets, 0 the answerer, -1 none
};

// Guild items (TYPE 202) by graphic.
constexpr int32_t kGuildItemType = 202;
constexpr uint16_t kGuildstoneDeedId = 0x14F0;
constexpr uint16_t kGuildstoneId = 0x0ED5;
constexpr uint16_t kGuildTeleporterId = 0x1869;
// Item scripts of the guild shields.
constexpr int32_t kChaosShieldItem = 28;
constexpr int32_t kOrderShieldItem = 29;
// Target numbers of the recruit and war cursors.
constexpr int32_t kGuildRecruitTarget = 220;
constexpr int32_t kGuildWarTarget = 221;
constexpr int32_t kGuildTextGump = 100;
constexpr int32_t kGuildMenuBase = 8000;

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

    // Record operations. Entries are 1..29 (members, candidates) and 1..9
    // (wars); a cleared entry stays a gap that the next one fills.
    cCharacter* GetMember(int32_t guild, int32_t entry) const;
    cCharacter* GetCandidate(int32_t guild, int32_t entry) const;
    // Kind 1 a free guild number, 2 a member entry, 3 a candidate entry,
    // 4 a war entry; -1 when none is free or the kind is another.
    int32_t FindFreeEntry(int32_t guild, int32_t kind) const;
    // A system message to every member who is online.
    void TellGuild(int32_t guild, const char* text) const;
    // Out of his guild's member list, shields gone, guild fields cleared.
    void RemoveFromGuild(cCharacter* character);
    void RemoveGuildShields(cCharacter* character);
    // Stone deleted, record freed, and gone from every war list; the members'
    // own fields are left to the caller.
    void EraseGuild(int32_t guild);
    // The member with strictly the most fealty votes becomes master; none on a tie.
    void ElectMaster(int32_t guild);
    // The start-up check of the loaded guilds against the characters.
    void CheckConsistency();

    // The guildstone and its menus.
    // The guild a connection acts on: staff act on the stone they last used.
    // -1 for none.
    int32_t GuildOfSocket(int32_t slot) const;
    bool IsMasterOrStaff(const cCharacter* character, int32_t guild) const;
    // A deed or a guildstone teleporter used.
    void PlaceStone(int32_t slot, cCharacter* character, cWorldItem* item);
    bool CanPlaceStone(int32_t slot, cCharacter* character) const;
    void ShowMenu(int32_t slot, int32_t page);
    void MenuChoice(int32_t slot, int32_t menuId, int32_t line);
    void TextEntryReply(int32_t slot, int32_t gumpId, int32_t field, const char* text);
    void RecruitTarget(int32_t slot, cCharacter* target, bool cancelled);
    void WarTarget(int32_t slot, cCharacter* target, bool cancelled);
    void Resign(int32_t slot);
    void ToggleAbbreviation(int32_t slot);
    void SetGuildType(int32_t guild, int32_t type);
    void MakeTeleporter(int32_t slot, cCharacter* character);
    void SetName(int32_t slot, int32_t guild, const char* text);
    void SetAbbreviation(int32_t slot, int32_t guild, const char* text);
    void SetTitle(int32_t slot, int32_t guild, const char* text);
    void SetCharter(int32_t slot, int32_t guild, const char* text);
    void SetWebpage(int32_t slot, int32_t guild, const char* text);

private:
    void DeclareWar(int32_t slot, int32_t guild, int32_t other);

public:

    cGuild guilds[kGuildSlots];
};

extern cGuildStuff* guildManager;

// The recruit and war cursors answered here (start-up).
void InstallGuildTargets();
