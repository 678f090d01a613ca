// Make menus: "MAKEMENU n" of create.scp read entry by entry, filtered by
// the connection's crafting state and the character's skill, sent as the
// client's item menu, and recorded so that the choice makes what was listed.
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
#include "interact/menus.h"
#include "net/SndPkg.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

// Bounds the entry loop and, through the line limit below, the reading loop, so a section without
// an end can't keep either running.
constexpr int32_t kMaxParsedEntries = 66666;
// An entry takes up to five lines: model, RESOURCE, SKILL, command and an optional RANK.
constexpr int32_t kMaxSectionLines = kMaxParsedEntries * 5 + 2;
constexpr size_t kMakeTextMax = 127;
constexpr int32_t kLowestWindowTop = 200;

// Keyword and value of a script line, split at its first blank.
struct Line {
    std::string keyword;
    std::string value;
};

// "ADDITEM 12" gives "ADDITEM" and "12". Later blanks stay in the value, so an entry's text may
// hold several words; a line without a blank gives an empty value.
Line Split(const std::string& text) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return {text, std::string()};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

// Copies the lines out of the shared scriptLine buffer and closes the script before parsing
// begins, so MakeMenu's early returns have nothing left to close. The end marker itself is not
// stored.
std::vector<std::string> ReadSection(cScript* script) {
    std::vector<std::string> lines;
    for (int32_t n = 0; n < kMaxSectionLines; ++n) {
        script->ReadLine();
        if (scriptLine[0] == '}' || strcmp(scriptLine, "EOF") == 0) break;
        lines.emplace_back(scriptLine);
    }
    script->Close();
    return lines;
}

std::string Cut(std::string text) {
    if (text.size() > kMakeTextMax) text.resize(kMakeTextMax);
    return text;
}

}  // namespace

void cSkills::MakeMenu(int32_t slot, int32_t number, int32_t skill) {
    // Must come before the cast: a negative slot would turn into a huge unsigned index into
    // currchar, itemmake and openMenus.
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    const int32_t index = currchar[s];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    // Set before the section is opened, so it stays on the character even when no menu gets sent.
    ch->makingSkill = skill;
    cScript* script = OpenNumberedSection(SLOT_CREATE, "MAKEMENU", number);
    if (script == nullptr) return;
    const std::vector<std::string> lines = ReadSection(script);
    if (lines.empty()) return;

    ItemMakeState& make = itemmake[s];
    // A skill number outside the array counts as value 0, which leaves just the entries with a
    // SKILL of 0 or less.
    const int32_t value = skill >= 0 && skill < kSkillSlots ? ch->skill[skill] : 0;
    MakeMenuRecord record;
    record.id = 0x800 + number;
    record.skill = skill;
    std::vector<MenuEntry> listed;
    size_t at = 1;  // past the title
    for (int32_t entry = 0; entry < kMaxParsedEntries && at < lines.size(); ++entry) {
        const Line model = Split(lines[at++]);
        MenuEntry shown;
        shown.model = static_cast<uint16_t>(ParseHexText(model.keyword.c_str()));
        std::string text = model.value;

        // Past the last line an empty Line stands in. Its keyword fails the test below, so a
        // section that breaks off ends in the warning and not in a read beyond the vector.
        const Line resource = at < lines.size() ? Split(lines[at]) : Line{};
        if (resource.keyword != "RESOURCE") {
            LOG('W', "create.scp, MAKEMENU %i: Expected 'RESOURCE <num>' after '%s'!\n", number, text.c_str());
            // One malformed entry drops the whole menu, including the good entries gathered before
            // it.
            return;
        }
        ++at;
        MakeMenuChoice figures;
        figures.needed = ParseDecimalText(resource.value.c_str());
        const Line skillLine = at < lines.size() ? Split(lines[at]) : Line{};
        if (skillLine.keyword != "SKILL") {
            LOG('W', "create.scp, MAKEMENU %i: Expected 'SKILL <num>' after 'RESOURCE %i'!\n", number, figures.needed);
            return;
        }
        ++at;
        figures.minSkill = ParseDecimalText(skillLine.value.c_str());
        figures.maxSkill = figures.minSkill * srvParms.SKILLLEVEL;
        char suffix[48];
        // The skill is in tenths: 5 needed at a minimum of 455 shows as " - [5/45.5]".
        snprintf(suffix, sizeof suffix, " - [%d/%d.%d]", figures.needed, figures.minSkill / 10, figures.minSkill % 10);
        text += suffix;
        // A minimum of 30 with a SKILLLEVEL of 2 gives 60, which is raised to 200. The floor keeps
        // the window from being very narrow for easy entries.
        if (figures.maxSkill < kLowestWindowTop) figures.maxSkill = kLowestWindowTop;
        // A second count of 0 means no second material is in play. With 10 needed, counts of 12
        // and 0 pass, while 12 and 4 fail.
        const bool material = make.materialCount >= figures.needed &&
                              (make.secondMaterialCount == 0 || make.secondMaterialCount >= figures.needed);
        const bool listedEntry = material && value >= figures.minSkill;

        const Line command = at < lines.size() ? Split(lines[at]) : Line{};
        if (command.keyword == "ADDITEM") figures.command = eMakeCommand::AddItem;
        else if (command.keyword == "MAKEMENU") figures.command = eMakeCommand::MakeMenu;
        else if (command.keyword == "GOPLACE") figures.command = eMakeCommand::GoPlace;
        else {
            LOG('W', "create.scp, MAKEMENU %i: Expected 'ADDITEM/MAKEMENU <num>' after 'SKILL %i'!\n", number,
                figures.minSkill);
            return;
        }
        ++at;
        figures.number = ParseDecimalText(command.value.c_str());
        // The line is consumed only if it is a RANK; otherwise it is the next entry's model line
        // and must stay for the next round.
        const Line rank = at < lines.size() ? Split(lines[at]) : Line{};
        if (rank.keyword == "RANK") {
            ++at;
            int32_t low = 10;
            int32_t high = 10;
            // "RANK 3" gives 3 for both ends, and a RANK without a number leaves both at 10. With
            // RANKSYSTEM off the line is still consumed, but the figures keep their defaults.
            if (sscanf(rank.value.c_str(), "%d %d", &low, &high) < 2) high = low;
            if (srvParms.RANKSYSTEM != 0) {
                figures.lowestRank = low;
                figures.highestRank = high;
            }
        }
        // The state holds the figures of the last entry read.
        make.needed = figures.needed;
        make.minSkill = figures.minSkill;
        make.maxSkill = figures.maxSkill;
        make.itemNumber = figures.number;
        make.lowestRank = figures.lowestRank;
        make.highestRank = figures.highestRank;
        // Tested after the state is written, so entries that are not listed still leave their
        // figures there. The count check keeps the writes inside record.entries.
        if (!listedEntry || record.count >= static_cast<int32_t>(kMakeMenuListed)) continue;
        shown.text = Cut(text);
        listed.push_back(std::move(shown));
        // Pushed in step with listed, so position n on the client's menu is entry n of the record.
        record.entries[record.count++] = figures;
    }
    if (listed.empty()) {
        SysMessage(slot, "You aren't skilled enough to make anything with what you have.");
        return;
    }
    const std::string title = Cut(std::to_string(number) + ": " + lines[0]);
    // The record is stored only once something was sent, and with the number SendMenu reports, so
    // it doesn't claim entries the client never got.
    const int32_t sent = SendMenu(slot, static_cast<uint16_t>(record.id), title, listed);
    if (sent <= 0) return;
    record.count = sent;
    openMenus[s].make = record;
    targetok[s] = 1;
}

// Menu code reaches these two functions through the pointers in menuEntries, so this has to run
// before a menu is opened through them.
void InstallCraftingEntries() {
    menuEntries.makeMenu = &cSkills::MakeMenu;
    menuEntries.makeItem = &cSkills::MakeItem;
}
