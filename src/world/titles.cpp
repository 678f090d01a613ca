/*
 * Builds the titles and the single-click name line of a character from word tables read out of a
 * script. Load fills the tables for tags, skills, prowess and karma with fame, and the small
 * lookup methods each pick one entry, answering with the shared empty text when nothing applies.
 * GetComplexTitle joins those entries into the paperdoll title, while GetSingleClickName sends the
 * text and colour chosen by SingleClickText and SingleClickColour as a speech packet. The lookups
 * return references into the tables, so a reload changes the text behind them.
 */
#include "world/titles.h"

#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "net/SndPkg.h"
#include "net/entries.h"
#include "net/packetbuilder.h"
#include "server/range.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/npcs.h"

// May be null; the installed title query checks for that at each call.
cTitles* titles = nullptr;

namespace {

constexpr int32_t kSectionLineLimit = 66666;

// The position of a key is its eNameTag value, so this list and the enum must change together.
const char* const kTagKeys[kNameTags] = {"1_4KILLS",    "5_9KILLS",  "10_19KILLS",   "20_49KILLS",  "50_99KILLS",
                                         ">100KILLS",   "ADMINTAG",  "SQUELCHEDTAG", "OFFLINETAG",  "LADYTAG",
                                         "LORDTAG",     "INVULTAG",  "GMTAG",        "FROZENTAG",   "GUARDEDTAG",
                                         "GUARDINGTAG", "VENDORTAG", "WARTAG",       "CRIMINALTAG", "MURDERERTAG"};

// The index is the skill number that BestSkill returns. The last three keys are read only with
// AOSMODE, which is why they must stay at the end.
const char* const kSkillKeys[kSkillTitleSlots] = {
    "ALCHEMY",     "ANATOMY",       "ANIMALLORE",      "ITEMID",      "ARMSLORE",        "PARRYING",
    "BEGGING",     "BLACKSMITHING", "BOWCRAFT",        "PEACEMAKING", "CAMPING",         "CARPENTRY",
    "CARTOGRAPHY", "COOKING",       "DETECTINGHIDDEN", "ENTICEMENT",  "EVALUATINGINTEL", "HEALING",
    "FISHING",     "FORENSICS",     "HERDING",         "HIDING",      "PROVOCATION",     "INSCRIPTION",
    "LOCKPICKING", "MAGERY",        "MAGICRESISTANCE", "TACTICS",     "SNOOPING",        "MUSICIANSHIP",
    "POISONING",   "ARCHERY",       "SPIRITSPEAK",     "STEALING",    "TAILORING",       "TAMING",
    "TASTEID",     "TINKERING",     "TRACKING",        "VETERINARY",  "SWORDSMANSHIP",   "MACEFIGHTING",
    "FENCING",     "WRESTLING",     "LUMBERJACKING",   "MINING",      "MEDITATION",      "STEALTH",
    "REMOVETRAPS", "NECROMANCY",    "FOCUS",           "CHIVALRY"};

// Entry i serves base skills from (i + 1) * 100 up, in tenths of a point as the keys show: SK10
// begins at 100.
const char* const kProwessKeys[kProwessTitles] = {"SK10", "SK20", "SK30", "SK40",  "SK50",  "SK60",
                                                  "SK70", "SK80", "SK90", "SK100", "SK110", "SK120"};

// Ordered from the lowest karma to the highest, in step with kLimits in KarmaFameTitle; the last
// row takes whatever no limit catches.
const char* const kFameKeys[kKarmaRows] = {"K<-10000", "K<-5000", "K<-2500", "K<-1250", "K<-625", "K<625",
                                           "K<1250",   "K<2500",  "K<5000",  "K<10000", "K>10000"};

std::string TitleValue(const char* value) { return strcmp(value, "NO_TITLE") == 0 ? std::string() : value; }

// Reads one section of titles.scp, handing each key line to `take`; a
// missing file or section reads nothing.
template <typename Take>
void ReadSection(const char* name, Take take) {
    cScript* script = OpenNamedSection(SLOT_TITLES, name);
    if (script == nullptr) return;
    // Each read overwrites the global scriptToken and scriptValue, so the callback has to copy
    // what it wants to keep. The line limit bounds the loop if no end is met.
    for (int32_t n = 0; n < kSectionLineLimit && script->ReadTokenValue(); ++n) {
        if (strcmp(scriptToken, "EOF") == 0) break;
        take(scriptToken, scriptValue);
    }
    script->Close();
}

// The first key of the list equal to the line's key takes the value.
void TakeKeyed(const char* const* keys, int32_t count, std::string* into, const char* token, const char* value) {
    // Unknown keys are ignored, and when a key is repeated the last line wins.
    for (int32_t i = 0; i < count; ++i) {
        if (strcmp(keys[i], token) == 0) {
            into[i] = TitleValue(value);
            return;
        }
    }
}

// The blank-separated words of a FAME line; a missing word is empty.
void SplitWords(const char* value, std::string (&words)[5]) {
    const char* p = value;
    for (std::string& w : words) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p != 0 && *p != ' ' && *p != '\t') ++p;
        // NO_TITLE is tested word by word, so one fame step can be left blank without shifting the
        // others. Words after the fifth are ignored.
        w = TitleValue(std::string(start, static_cast<size_t>(p - start)).c_str());
    }
}

// One blank wherever there were several.
std::string CollapseBlanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A blank is dropped when another follows, so the last of each run survives. Blanks at
        // either end shrink to one but are not trimmed away.
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') continue;
        out.push_back(text[i]);
    }
    return out;
}

bool IsGmHere(const cCharacter* c) {
    // A gmRegion of 0 counts as everywhere; otherwise the GM tag applies only inside that region.
    // Account 0 is left out because it has the admin tag.
    return c->account != 0 && (c->priv & 0x01) != 0 && (c->gmRegion == 0 || c->gmRegion == c->region);
}

bool IsGuarded(const cCharacter* c) { return laterEntries.isGuarded != nullptr && laterEntries.isGuarded(c); }

// The length is bounded by the array, so a name that fills it without a terminating zero is still
// read correctly.
std::string NameOf(const cCharacter* c) { return std::string(c->name, strnlen(c->name, sizeof c->name)); }

// High byte first, as the packet fields need it: 0x03B2 is stored as 03 B2.
void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

}  // namespace

cTitles::cTitles() {
    loaded = 0;
    Load();
    loaded = 1;
}

int32_t cTitles::SkillTitleCount() { return srvParms.AOSMODE != 0 ? kSkillTitleSlots : 49; }

void cTitles::Load() {
    // The new tables are built whole, then replace the old texts.
    std::string newTags[kNameTags];
    std::string newSkills[kSkillTitleSlots];
    std::string newProwess[kProwessTitles];
    std::string newFame[kKarmaRows][kFameEntries];

    // OTHER has to be read before FAME, whose rows build in the lord and lady words from newTags.
    ReadSection("OTHER", [&](const char* t, const char* v) { TakeKeyed(kTagKeys, kNameTags, newTags, t, v); });
    const int32_t skills = SkillTitleCount();
    // Without AOSMODE only the first 49 keys are matched, and the remaining slots end up empty
    // even if an earlier load had filled them.
    ReadSection("SKILL", [&](const char* t, const char* v) { TakeKeyed(kSkillKeys, skills, newSkills, t, v); });
    ReadSection("PROWESS",
                [&](const char* t, const char* v) { TakeKeyed(kProwessKeys, kProwessTitles, newProwess, t, v); });
    ReadSection("FAME", [&](const char* t, const char* v) {
        for (int32_t row = 0; row < kKarmaRows; ++row) {
            if (strcmp(kFameKeys[row], t) != 0) continue;
            std::string w[5];
            SplitWords(v, w);
            std::string* e = newFame[row];
            // The words of a line run from low fame to high, while the entries run the other way.
            // The fifth word serves twice, once with the lord and once with the lady word, so "a b
            // c d e" gives "e" plus the lord word in entry 0 and "a" in entry 5.
            e[0] = w[4] + " " + newTags[TAG_LORD];
            e[1] = w[4] + " " + newTags[TAG_LADY];
            e[2] = w[3];
            e[3] = w[2];
            e[4] = w[1];
            e[5] = w[0];
            return;
        }
    });

    for (int32_t i = 0; i < kNameTags; ++i) tags[i] = std::move(newTags[i]);
    for (int32_t i = 0; i < kSkillTitleSlots; ++i) skillTitles[i] = std::move(newSkills[i]);
    for (int32_t i = 0; i < kProwessTitles; ++i) prowess[i] = std::move(newProwess[i]);
    for (int32_t r = 0; r < kKarmaRows; ++r)
        for (int32_t e = 0; e < kFameEntries; ++e) karmaFame[r][e] = std::move(newFame[r][e]);
}

const std::string& cTitles::KarmaFameTitle(const cCharacter* c) const {
    if (c == nullptr) return empty;
    static const int32_t kLimits[kKarmaRows - 1] = {-10000, -5000, -2500, -1250, -625, 625, 1250, 2500, 5000, 10000};
    int32_t row = kKarmaRows - 1;
    // The first limit above the karma decides the row: -3000 is not below -5000 but is below
    // -2500, giving row 2. A karma of exactly 10000 passes every limit and stays in the last row.
    for (int32_t r = 0; r < kKarmaRows - 1; ++r) {
        if (c->karma < kLimits[r]) {
            row = r;
            break;
        }
    }
    // A negative fame counts as a huge one.
    const uint32_t fame = static_cast<uint32_t>(c->fame);
    // Fame of 3000 gives entry 3, the third word of the line. From 10000 up the body decides
    // between the lord and lady forms.
    int32_t entry;
    if (fame < 1250)
        entry = 5;
    else if (fame < 2500)
        entry = 4;
    else if (fame < 5000)
        entry = 3;
    else if (fame < 10000)
        entry = 2;
    else
        entry = (c->GetBody() & 0xFF) == 0x91 ? 1 : 0;
    return karmaFame[row][entry];
}

const std::string& cTitles::KillTitle(const cCharacter* c) const {
    // One of the two lowest notoriety bits must be set, whatever the kill count. The count is
    // compared unsigned, so a negative one lands in the top class, and 0 shares the class of 1 to
    // 4.
    if (c == nullptr || (c->notoriety & 0x03) == 0) return empty;
    const uint32_t k = static_cast<uint32_t>(c->kills);
    if (k < 5) return tags[TAG_KILLS_1_4];
    if (k < 10) return tags[TAG_KILLS_5_9];
    if (k < 20) return tags[TAG_KILLS_10_19];
    if (k < 50) return tags[TAG_KILLS_20_49];
    if (k < 100) return tags[TAG_KILLS_50_99];
    return tags[TAG_KILLS_100];
}

const std::string& cTitles::ProwessTitle(const cCharacter* c) const {
    if (c == nullptr) return empty;
    const int32_t best = BestSkill(c);
    if (best < 0 || best >= kSkillTitleSlots) return empty;
    int32_t v = c->baseSkill[best];
    if (v > 1200) v = 1200;
    if (v < 100) return empty;
    // Skill 957 gives 957 / 100 - 1 = 8, the SK90 word. The clamp to 1200 and the lower bound of
    // 100 keep the index within 0 to 11.
    return prowess[v / 100 - 1];
}

const std::string& cTitles::SkillTitle(const cCharacter* c) const {
    if (c == nullptr) return empty;
    const int32_t best = BestSkill(c);
    if (best < 0 || best >= kSkillTitleSlots) return empty;
    if (skillTitles[best] != "RAND") return skillTitles[best];
    const int32_t count = SkillTitleCount();
    // A drawn entry may itself be RAND, so the number of draws is bounded; if all of them hit RAND
    // the title is empty. The result can therefore differ from call to call for the same
    // character.
    for (int32_t pick = 0; pick < kRandomTitlePicks; ++pick) {
        const std::string& drawn = skillTitles[RandomInt(0, count - 1)];
        if (drawn != "RAND") return drawn;
    }
    return empty;
}

std::string cTitles::GetComplexTitle(const cCharacter* c) {
    if (c == nullptr) return "error";
    std::string text;
    const std::string name = NameOf(c);
    // A title of the character's own replaces all computed parts and is put before the name.
    if (c->title[0] != 0) {
        text.assign(c->title, strnlen(c->title, sizeof c->title));
        text += ' ';
        text += name;
        text += ' ';
        return CollapseBlanks(text);
    }
    text = "The " + KillTitle(c) + " " + KarmaFameTitle(c) + " ";
    if (!tags[TAG_ADMIN].empty() && c->account == 0)
        text += tags[TAG_ADMIN];
    else if (!tags[TAG_GM].empty() && IsGmHere(c))
        text += tags[TAG_GM];
    // These three blanks are what remains when kill title, karma title and tag are all empty;
    // without this step a lone "The" would stand before the name.
    if (text == "The   ") text.clear();
    const std::string& pro = ProwessTitle(c);
    const std::string& skill = SkillTitle(c);
    if (!pro.empty() || !skill.empty()) {
        text += ' ';
        text += name;
        text += ", The ";
        text += pro;
        text += ' ';
        text += skill;
    } else {
        text += ' ';
        text += name;
    }
    return CollapseBlanks(text);
}

std::string cTitles::SingleClickText(const cCharacter* viewer, const cCharacter* c, bool showSerial) const {
    std::string text;
    // Adds one bracketed tag with a leading blank. Callers test for an empty word first, so that
    // no empty brackets appear.
    auto tag = [&text](const std::string& t) {
        text += " [";
        text += t;
        text += ']';
    };
    if (!tags[TAG_SQUELCHED].empty() && c->squelched != 0) {
        tag(tags[TAG_SQUELCHED]);
        text += ' ';
    }
    // Only players with neither of the 0x81 priv bits and a fame of at least 10000 get the lord or
    // lady word, and it stands before the name.
    if (c->npc == 0 && (c->priv & 0x81) == 0 && c->fame >= 10000) {
        const uint8_t low = static_cast<uint8_t>(c->GetBody() & 0xFF);
        if (low == 0x91 && !tags[TAG_LADY].empty())
            text += tags[TAG_LADY] + " ";
        else if (low == 0x90 && !tags[TAG_LORD].empty())
            text += tags[TAG_LORD] + " ";
    }
    text += NameOf(c);
    if ((viewer != nullptr && (viewer->priv & 0x08) != 0) || showSerial) {
        const uint32_t s = static_cast<uint32_t>(c->serial);
        char serial[48];
        // The serial is shown as four hex bytes, high byte first and without padding: 0x40001234
        // becomes "[40 0 12 34]".
        snprintf(serial, sizeof serial, "[%x %x %x %x]", s >> 24, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF);
        text += serial;
    }
    auto when = [&](eNameTag which, bool condition) {
        if (condition && !tags[which].empty()) tag(tags[which]);
    };
    if (c->npc == 0 && c->IsOnline() == 0 && !tags[TAG_OFFLINE].empty()) {
        tag(tags[TAG_OFFLINE]);
        text += ' ';
    }
    when(TAG_INVUL, (c->priv & 0x04) != 0 && c->account != 0);
    when(TAG_ADMIN, c->account == 0);
    when(TAG_GM, IsGmHere(c));
    when(TAG_FROZEN, (c->priv2 & 0x02) != 0);
    when(TAG_GUARDED, IsGuarded(c));
    // Shown only to the owner of a tamed character with AI type 32, and only while that owner is
    // guarded.
    when(TAG_GUARDING, c->tamed != 0 && c->npcAiType == 32 && viewer != nullptr && c->ownSerial == viewer->serial &&
                           IsGuarded(viewer));
    when(TAG_VENDOR, c->tamed != 0 && c->IsPlayerVendor());
    when(TAG_WAR, c->war != 0);
    // The kill limit keeps this tag and the murderer tag apart: at MAXKILLS or above only the
    // latter can appear.
    when(TAG_CRIMINAL, SignedDeadlineSet(c->criminalTime) && c->kills < srvParms.MAXKILLS);
    when(TAG_MURDERER, c->kills >= srvParms.MAXKILLS);
    if (c->doppelganger == -1) text += " [temporal storage body]";
    return text;
}

// The first match decides: guild relation outranks the admin colour, and both outrank notoriety.
// Relation 0 is assumed without a guild manager.
uint16_t cTitles::SingleClickColour(const cCharacter* viewer, const cCharacter* c) const {
    if (c->doppelganger == -1) return kNameMurderer;
    const int32_t relation = guildManager != nullptr ? guildManager->GuildRelation(viewer, c) : 0;
    if (relation == 1) return kNameSameGuild;
    if (relation == 2) return kNameEnemyGuild;
    if (c->account == 0) return kNameAdmin;
    switch (c->notoriety) {
        case 1:
            return kNameMurderer;
        case 4:
            return kNameInnocent;
        case 8:
            return kNameNotoriety8;
        case 16:
            return kNameNotoriety16;
        default:
            return kNameOther;
    }
}

void cTitles::GetSingleClickName(int32_t slot, const cCharacter* c, bool showSerial) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    const cCharacter* viewer = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (viewer == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    if (c == nullptr) return;

    std::string text = SingleClickText(viewer, c, showSerial);
    // Cut before the packet length is computed, leaving one place of kSpeechTextMax for the
    // terminating zero.
    if (text.size() > kSpeechTextMax - 1) text.resize(kSpeechTextMax - 1);
    // Sent before the name packet is begun, so the guild line arrives above the name.
    if (guildManager != nullptr) guildManager->ShowTitle(slot, c);
    const uint16_t colour = SingleClickColour(viewer, c);

    // The system speaker's name block, and two zero bytes after the text.
    uint8_t head[kSpeechHeaderSize - 3] = {};
    WriteU32BE(static_cast<uint32_t>(c->serial), head);
    Put16(head + 4, kSystemSpeakerModel);
    head[6] = kSpeechLabel;
    Put16(head + 7, colour);
    Put16(head + 9, 0x0003);
    const uint8_t ends[2] = {0, 0};
    // The announced length is three bytes more than the pieces added below, which leaves room for
    // the packet id and its 16-bit length.
    packetBuilder.StartPacketConstruction(0x1C, static_cast<uint16_t>(kSpeechHeaderSize + 1 + text.size() + 1));
    packetBuilder.AddPacketData(head, sizeof head);
    if (!text.empty()) packetBuilder.AddPacketData(text.data(), static_cast<uint16_t>(text.size()));
    packetBuilder.AddPacketData(ends, sizeof ends);
    packetBuilder.finishpacket(slot);
}

void InstallTitleEntries() {
    // titles is read at each call, not captured, so this may be installed before the object
    // exists. The returned pointer stays valid only until the next call.
    laterEntries.complexTitle = [](const cCharacter* c) -> const char* {
        // The paperdoll copies the text before the next call.
        static std::string last;
        last = titles != nullptr ? titles->GetComplexTitle(c) : std::string();
        return last.c_str();
    };
}
