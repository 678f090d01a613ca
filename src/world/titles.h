#pragma once
// The words players see for a character: the karma and fame title, the
// kill-count title, the skill title and the prowess word, the bracketed
// name tags of a single click. Every word comes from "titles.scp"; the code
// only decides which one applies when.
#include <cstdint>
#include <string>

class cCharacter;

constexpr int32_t kKarmaRows = 11;
constexpr int32_t kFameEntries = 6;
constexpr int32_t kSkillTitleSlots = 52;
constexpr int32_t kProwessTitles = 12;
constexpr int32_t kNameTags = 20;
// Draws of a random skill title before giving up on "RAND".
constexpr int32_t kRandomTitlePicks = 6;

// Name tags of the "OTHER" section, in their fixed order.
enum eNameTag : int32_t {
    TAG_KILLS_1_4,
    TAG_KILLS_5_9,
    TAG_KILLS_10_19,
    TAG_KILLS_20_49,
    TAG_KILLS_50_99,
    TAG_KILLS_100,
    TAG_ADMIN,
    TAG_SQUELCHED,
    TAG_OFFLINE,
    TAG_LADY,
    TAG_LORD,
    TAG_INVUL,
    TAG_GM,
    TAG_FROZEN,
    TAG_GUARDED,
    TAG_GUARDING,
    TAG_VENDOR,
    TAG_WAR,
    TAG_CRIMINAL,
    TAG_MURDERER
};

// Colours of the single-click name line.
constexpr uint16_t kNameSameGuild = 0x0043;
constexpr uint16_t kNameEnemyGuild = 0x0030;
constexpr uint16_t kNameAdmin = 0x0035;
constexpr uint16_t kNameMurderer = 0x0026;
constexpr uint16_t kNameInnocent = 0x005A;
constexpr uint16_t kNameNotoriety8 = 0x0049;
constexpr uint16_t kNameNotoriety16 = 0x0030;
constexpr uint16_t kNameOther = 0x03B2;

class cTitles {
public:
    // Loads "titles.scp".
    cTitles();

    // (Re)reads "titles.scp"; every entry missing from it, or "NO_TITLE",
    // is the empty text.
    void Load();

    // The paperdoll title; "error" for a null character.
    std::string GetComplexTitle(const cCharacter* character);
    // Sends the clicked character's name line (after its guild line) to the
    // viewer's connection.
    void GetSingleClickName(int32_t slot, const cCharacter* character, bool showSerial);
    // The name line's text and colour as the viewer sees them.
    std::string SingleClickText(const cCharacter* viewer, const cCharacter* character, bool showSerial) const;
    uint16_t SingleClickColour(const cCharacter* viewer, const cCharacter* character) const;

    const std::string& KarmaFameTitle(const cCharacter* character) const;
    const std::string& KillTitle(const cCharacter* character) const;
    const std::string& ProwessTitle(const cCharacter* character) const;
    const std::string& SkillTitle(const cCharacter* character) const;

    // Skill titles read: 52 with AOSMODE, else 49.
    static int32_t SkillTitleCount();

    std::string karmaFame[kKarmaRows][kFameEntries];
    uint8_t loaded = 0;
    std::string skillTitles[kSkillTitleSlots];
    std::string prowess[kProwessTitles];
    std::string tags[kNameTags];
    const std::string empty;
};

extern cTitles* titles;

// Points the paperdoll's title query at the titles. Start-up calls it.
void InstallTitleEntries();
