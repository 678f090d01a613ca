// Tracking: the menus of "tracking.scp", the list of creatures found near
// the tracker with their direction, and the tracked creature, whose
// direction is told again at intervals while the quest arrow points at it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "interact/menupacket.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kSkillTracking = 38;
// Added to the section number to form the menu id sent to the client: section 1000 goes out as
// 5096.
constexpr int32_t kMenuIdOffset = 0x1000;
// Numbers from here up name script sections; smaller ones are positions in the list of found
// creatures.
constexpr int32_t kFirstScriptMenu = 1000;
constexpr int32_t kKindCreatures = 4098;
constexpr int32_t kKindPlayers = 4099;
constexpr int32_t kMaxLines = 66666;
constexpr int32_t kAreaLimit = 66666;
constexpr uint8_t kStaffBits = 0x81;  // GM or Counselor
constexpr int16_t kHighestBody = 0x7FF;
constexpr int16_t kHumanBody = 0x190;

// The first text follows a name in the list. The second is used as a format with the tracked name
// as its one argument, so each message must keep exactly one %s.
struct Direction {
    const char* listText;
    const char* message;
};

// By direction code 0..8.
constexpr Direction kDirections[9] = {
    {"right next to you", "%s is right next to you"}, {"to the North", "%s is to the North"},
    {"to the Northeast", "%s is to the Northeast"},   {"to the East", "%s is to the East"},
    {"to the Southeast", "%s is to the Southeast"},   {"to the South", "%s is to the South"},
    {"to the Southwest", "%s is to the Southwest"},   {"to the West", "%s is to the West"},
    {"to the Northwest", "%s is to the Northwest"},
};

// North is toward smaller y. Code 0 needs both offsets under 5 tiles; the diagonals need more than
// 5 tiles sideways. From (100,100), a target at (105,95) is still North, 1, while (106,95) is
// Northeast, 2.
int32_t DirectionCode(const cCharacter* from, const cCharacter* to) {
    const int32_t x = from->pos.x, y = from->pos.y;
    const int32_t tx = to->pos.x, ty = to->pos.y;
    if (ty <= y - 5) return tx < x - 5 ? 8 : tx > x + 5 ? 2 : 1;
    if (ty < y + 5) return tx <= x - 5 ? 7 : tx < x + 5 ? 0 : 3;
    return tx < x - 5 ? 6 : tx > x + 5 ? 4 : 5;
}

// The entry text of one script line: the hexadecimal model, a blank, the text.
MenuEntry ModelLine(const std::string& line) {
    MenuEntry e;
    // Without a blank, the whole line is read as the model and the text stays empty. "2106
    // Animals" gives model 0x2106 and the text "Animals".
    const size_t blank = line.find(' ');
    e.model = static_cast<uint16_t>(ParseHexText(line.substr(0, blank).c_str()));
    e.text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    return e;
}

// The next line of the open script; false at the section's end.
bool NextLine(cScript* script, std::string* line) {
    // ReadLine leaves its result in the global scriptLine, which the next read overwrites, hence
    // the copy. At the end of the section the caller's string is left as it was.
    script->ReadLine();
    if (scriptLine[0] == '}' || strcmp(scriptLine, "EOF") == 0) return false;
    *line = scriptLine;
    return true;
}

// Any kind other than the two constants is taken as a search for animals. The slot test keeps
// trackers out of their own list of players.
bool IsCandidate(const cCharacter* c, int32_t kind, int32_t slot) {
    if (kind == kKindPlayers) return !c->npc && c->IsOnline() != 0 && c->GetSocket() != slot;
    if (kind == kKindCreatures) return c->npc && c->IsMonster();
    return c->npc && c->IsAnimal();
}

}  // namespace

// Gives 0 for a missing character as well, the same code as for one right next to the tracker.
int32_t cSkills::TrackDirectionCode(int32_t slot, const cCharacter* character) {
    const cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr || character == nullptr) return 0;
    return DirectionCode(ch, character);
}

// Serves both steps of the dialogue: a small number picks a creature from the last scan, a large
// one opens a script menu.
void cSkills::TrackingMenu(int32_t slot, int32_t number) {
    if (number < kFirstScriptMenu) {
        TrackSelect(slot, number);
        return;
    }
    if (ReportedCurrChar(slot) == nullptr) return;
    cScript* script = OpenNumberedSection(SLOT_TRACKING, "TRACKINGMENU", number);
    if (script == nullptr) return;
    std::string title;
    std::vector<MenuEntry> entries;
    if (NextLine(script, &title)) {
        std::string model;
        std::string command;
        // After the title the lines come in pairs, the model line and its command. The command is
        // read only to step over it; a section that ends after a model line still keeps that
        // entry.
        for (int32_t n = 0; n < kMaxLines && NextLine(script, &model); ++n) {
            entries.push_back(ModelLine(model));
            if (!NextLine(script, &command)) break;
        }
    }
    script->Close();
    if (title.empty() && entries.empty()) return;
    SendMenu(slot, static_cast<uint16_t>(number + kMenuIdOffset), title, entries, kMenuModelEntriesMax);
}

void cSkills::CreateTrackingMenu(int32_t slot, int32_t kind) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    const char* none = kind == kKindPlayers     ? "You see no signs of anyone."
                       : kind == kKindCreatures ? "You see no signs of any creatures."
                                                : "You see no signs of any animals.";
    // Each 50 points of skill add one tile: a skill of 500 gives 10 tiles on top of the base
    // range.
    const int32_t range = ch->skill[kSkillTracking] / 50 + trackingParms.BASE_TRACKING_RANGE;
    cScript* script = OpenNumberedSection(SLOT_TRACKING, "TRACKINGMENU", kind);
    if (script == nullptr) return;
    std::string title;
    // Only the title is taken from the section, since the entries come from the scan. An empty
    // section leaves the title empty.
    NextLine(script, &title);
    script->Close();

    // Each scan starts a fresh list, so no choice reaches a creature of an
    // earlier one.
    for (int32_t& candidate : ch->trackingCandidates) candidate = -1;
    ch->trackingListed = 0;
    std::vector<MenuEntry> entries;
    cAreaCharIterator around(ch->pos);
    // Stops when the candidate array is full, so trackingListed is both the next free index and
    // the number of valid ones.
    for (int32_t n = 0; n < kAreaLimit && ch->trackingListed < kTrackingCandidates; ++n) {
        const cCharacter* c = around.Next();
        if (c == nullptr) break;
        if ((c->priv & kStaffBits) != 0 || !IsCandidate(c, kind, slot)) continue;
        if (!ch->WithinDistance(c, range)) continue;
        // The serial and the menu entry are added in the same pass, so entry i of the menu stands
        // for trackingCandidates[i]. A new filter has to come before this line, or the two lists
        // drift apart.
        ch->trackingCandidates[ch->trackingListed++] = c->serial;
        MenuEntry e;
        const int16_t body = static_cast<int16_t>(c->GetBody());
        // The signed copy makes bodies from 0x8000 up negative, so both ends are tested; a body
        // outside the range gets the icon of body 0x190.
        e.model = GetCreatureIcon(body >= 0 && body <= kHighestBody ? body : kHumanBody);
        e.text = std::string(c->name) + " " + kDirections[DirectionCode(ch, c)].listText;
        entries.push_back(std::move(e));
    }
    if (entries.empty()) {
        SysMessage(slot, none);
        return;
    }
    SendMenu(slot, static_cast<uint16_t>(kind + kMenuIdOffset), title, entries, kMenuModelEntriesMax);
}

void cSkills::TrackSelect(int32_t slot, int32_t index) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // Only indices filled by the last scan pass; the -1 entries behind them can't be chosen.
    if (index < 0 || index >= ch->trackingListed) return;
    ch->trackedSerial = ch->trackingCandidates[index];
    // The added 1 keeps low skills from a zero time. With a skill of 500 and a base time of 30
    // this gives 500 * 30 / 1000 + 1 = 16 seconds.
    const int32_t seconds = ch->skill[kSkillTracking] * trackingParms.BASE_TRACKING_TIME / 1000 + 1;
    ch->trackingTimer.SetSeconds(static_cast<uint32_t>(seconds > 0 ? seconds : 1));
    const int32_t redisplay = trackingParms.TRACKING_MESSAGE_REDISPLAY_TIME;
    ch->trackingRefresh.SetSeconds(static_cast<uint32_t>(redisplay > 0 ? redisplay : 0));
    // The creature may be gone since the scan. Then the player gets no message, though the serial
    // and both timers are already set.
    const cCharacter* tracked = FindCharBySerial(ch->trackedSerial);
    if (tracked == nullptr) return;
    char text[128];
    snprintf(text, sizeof text, "You are now tracking %s.", tracked->name);
    SysMessage(slot, text);
    TrackingDirection(ch);
}

void cSkills::TrackingDirection(cCharacter* tracker) {
    if (tracker == nullptr) return;
    const cCharacter* tracked = FindCharBySerial(tracker->trackedSerial);
    if (tracked == nullptr) return;
    // A tracker without a connection has nobody to tell, so nothing is formatted or sent.
    const int32_t slot = tracker->GetSocket();
    if (slot < 0) return;
    char text[128];
    snprintf(text, sizeof text, kDirections[DirectionCode(tracker, tracked)].message, tracked->name);
    SysMessage(slot, text);
    const uint16_t x = static_cast<uint16_t>(tracked->pos.x - 1);
    const uint16_t y = tracked->pos.y;
    // The quest arrow packet: the command byte, 1 to switch the arrow on, then x and y with the
    // high byte first. A creature at x 1500 is sent as 1499, the bytes 0x05 and 0xDB.
    const uint8_t arrow[6] = {0xBA, 1, static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x),
                              static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y)};
    SendPacketImage(slot, arrow, sizeof arrow);
}
