/*
 * Shows the menus written in the scripts, works out what a reply means and runs the command behind
 * the chosen entry. HandleMenuChoice sorts replies by their menu id, which the senders pick from
 * separate ranges for each kind of menu. Script menus are read again from their section to find
 * the command line, while make menus use the record stored when they were sent. Both lead to
 * DoMenuCommand or to the replaceable functions in menuEntries. A BATCH command only notes its
 * number, and RunMenuBatch carries out the lines later.
 */
#include "interact/menus.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "gm/commands.h"
#include "gm/travelcmds.h"
#include "interact/itemlistmenus.h"
#include "interact/menupacket.h"
#include "net/SndPkg.h"
#include "net/lightpackets.h"
#include "net/login.h"
#include "net/drawing.h"
#include "net/prompts.h"
#include "server/lighttime.h"
#include "server/orvalde.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

// Filled while the program starts, so each function in it can be called even before another module
// has put its own in place.
cMenuEntries menuEntries = [] {
    cMenuEntries e{};
    e.Reset();
    return e;
}();

namespace {

constexpr int32_t kMaxEntries = 66666;
constexpr int32_t kMaxLines = 66666 * 6;
constexpr int32_t kSkillTracking = 38;

// The position in this list is the command number that the switch in DoMenuCommand works with, so
// the order of the two must agree.
constexpr const char* kCommandNames[kMenuCommandCount] = {
    "GMMENU", "ITEMMENU", "WEBLINK", "SYSMESSAGE", "GMPAGE", "CPAGE",     "VERSION",  "ADDITEM",
    "BATCH",  "INFORMATION", "NPC", "POLY",       "SKIN",   "LIGHT",     "DRY",      "RAIN",
    "SNOW",   "GCOLLECT", "GOPLACE", "MAKEMENU",  "CREATETRACKINGMENU", "TRACKINGMENU"};

void NotAvailable(int32_t slot) { SysMessage(slot, "That is not available yet."); }

enum class eMenu { Gm, Item, Tracking };

cCharacter* SlotChar(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

// The script that holds the section, open at its first line; null when absent.
cScript* OpenMenuSection(eMenu kind, int32_t number) {
    char name[64];
    switch (kind) {
    case eMenu::Gm: return OpenNumberedSection(SLOT_MENUS, "GMMENU", number);
    case eMenu::Item: {
        snprintf(name, sizeof name, "ITEMMENU %i", number);
        cScript* items = scriptSlots[SLOT_ITEMS];
        // Looks for the section in the items script, with the custom item slot named as the other
        // place to search.
        return items != nullptr ? items->FindSectionOrCustom(name, SLOT_CUSTOM_ITEM) : nullptr;
    }
    case eMenu::Tracking: return OpenNumberedSection(SLOT_TRACKING, "TRACKINGMENU", number);
    }
    return nullptr;
}

// The lines of an open section up to its "}"; the script is closed after,
// so that what the lines start may open scripts of its own.
std::vector<std::string> ReadSectionLines(cScript* script) {
    std::vector<std::string> lines;
    for (int32_t n = 0; n < kMaxLines; ++n) {
        script->ReadLine();
        // ReadLine leaves its result in the shared scriptLine, so each line is copied before the
        // next is read. Both the closing brace and the line "EOF" end the section.
        if (scriptLine[0] == '}' || strcmp(scriptLine, "EOF") == 0) break;
        lines.emplace_back(scriptLine);
    }
    script->Close();
    return lines;
}

// Keyword and value of a command line, split at its first blank.
void SplitCommand(const std::string& line, std::string* keyword, std::string* value) {
    const size_t blank = line.find(' ');
    *keyword = line.substr(0, blank);
    *value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can be.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The first line is the title; after it each entry has a line with its text and one with its
// command. Only the text lines are shown here, hence the step of 2. A missing or empty section
// sends nothing.
void SendScriptMenu(int32_t slot, eMenu kind, int32_t number) {
    cScript* script = OpenMenuSection(kind, number);
    if (script == nullptr) return;
    const std::vector<std::string> lines = ReadSectionLines(script);
    if (lines.empty()) return;
    std::string title = lines[0];
    if (kind == eMenu::Item) title = std::to_string(number) + ": " + title;
    std::vector<MenuEntry> entries;
    for (size_t i = 1; i < lines.size() && entries.size() < static_cast<size_t>(kMaxEntries); i += 2) {
        MenuEntry e;
        if (kind == eMenu::Gm) {
            // GM menu lines carry no model, so the entry's index is sent in its place.
            e.model = static_cast<uint16_t>(entries.size());
            e.text = lines[i];
        } else {
            const size_t blank = lines[i].find(' ');
            // The line starts with the model in hexadecimal: "0EED Gold" gives model 0x0EED and
            // the text "Gold".
            e.model = static_cast<uint16_t>(ParseHexText(lines[i].substr(0, blank).c_str()));
            e.text = blank == std::string::npos ? std::string() : lines[i].substr(blank + 1);
        }
        entries.push_back(std::move(e));
    }
    // The offset keeps item menus apart from GM menus: item menu 5 goes out as 261, and
    // HandleMenuChoice takes the 256 off again.
    const uint16_t id = static_cast<uint16_t>(kind == eMenu::Gm ? number : number + 256);
    SendMenu(slot, id, title, entries, kind == eMenu::Gm ? kMenuEntriesMax : kMenuModelEntriesMax);
}

// Only writes to the log; the command still runs afterwards. The slot must be in range, as it
// indexes itemmake directly.
void LogAssertIfUnskilled(int32_t slot, const std::string& keyword) {
    if (Upper(keyword) == "ADDITEM" && itemmake[static_cast<uint32_t>(slot)].maxSkill == 0)
        LOG('E', "assert (%s) failed\n", "itemmake[s].maxskill!=0");
}

// Finds the chosen entry of the menu again and runs its command line.
void RunScriptMenuChoice(int32_t slot, eMenu kind, int32_t number, int32_t choice) {
    // Nothing about the menu was stored when it was sent, so the section is opened and walked
    // again. If the script changed in between, the new lines decide.
    cScript* script = OpenMenuSection(kind, number);
    if (script == nullptr) return;
    const std::vector<std::string> lines = ReadSectionLines(script);
    if (choice <= 0) return;
    size_t at = 1;  // past the title
    for (int32_t entry = 1; entry <= kMaxEntries && at < lines.size(); ++entry) {
        ++at;  // the entry's text (and model)
        if (at >= lines.size()) break;
        const std::string command = lines[at++];
        // A rank line belongs to the entry before it.
        if (at < lines.size() && lines[at].compare(0, 5, "RANK ") == 0) ++at;
        if (entry != choice) continue;
        std::string keyword;
        std::string value;
        SplitCommand(command, &keyword, &value);
        LogAssertIfUnskilled(slot, keyword);
        DoMenuCommand(slot, keyword, value);
        return;
    }
}

// A make menu answers through what was recorded when it was sent: the
// figures of the chosen listed entry go into the crafting state and its
// command runs. The record serves one reply.
void RunMakeMenuChoice(int32_t slot, int32_t id, int32_t choice) {
    const uint32_t s = static_cast<uint32_t>(slot);
    MakeMenuRecord& record = openMenus[s].make;
    if (record.id != id) return;
    // Copied and cleared before anything runs, because the chosen command may send another make
    // menu that fills the same record.
    const MakeMenuRecord shown = record;
    record = MakeMenuRecord{};
    // A cancelled menu leaves nothing for the next craft to pay with.
    if (choice <= 0) itemmake[s].Reset();
    if (choice <= 0 || choice > shown.count) return;
    const MakeMenuChoice& entry = shown.entries[choice - 1];
    // These figures have to be in place before the command runs: the check for ADDITEM below
    // already reads maxSkill.
    ItemMakeState& make = itemmake[s];
    make.needed = entry.needed;
    make.minSkill = entry.minSkill;
    make.maxSkill = entry.maxSkill;
    make.itemNumber = entry.number;
    make.lowestRank = entry.lowestRank;
    make.highestRank = entry.highestRank;
    switch (entry.command) {
    case eMakeCommand::AddItem:
        LogAssertIfUnskilled(slot, "ADDITEM");
        addmitem[s] = entry.number;
        menuEntries.makeItem(slot, entry.number, shown.skill);
        break;
    case eMakeCommand::MakeMenu: menuEntries.makeMenu(slot, entry.number, shown.skill); break;
    case eMakeCommand::GoPlace: DoMenuCommand(slot, "GOPLACE", std::to_string(entry.number)); break;
    }
}

void Information(int32_t slot) {
    // Whole seconds from a millisecond clock: 3725 seconds are shown as 1:2:5.
    const uint32_t up = (servertime - uptimeStart) / 1000u;
    int32_t items = 0;
    int32_t deletedItems = 0;
    int32_t chars = 0;
    int32_t deletedChars = 0;
    if (itemManager != nullptr) {
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            const cWorldItem* item = itemManager->GetItem(i);
            if (item == nullptr) continue;
            // Entries marked deleted still take up memory and go into the second message, the live
            // ones into the first.
            if (item->deleted != 0) ++deletedItems;
            else ++items;
        }
    }
    if (charManager != nullptr) {
        for (int32_t i = 0; i < charManager->GetCharCount(); ++i) {
            const cCharacter* c = charManager->GetChar(i);
            if (c == nullptr) continue;
            if (c->freeFlag != 0) ++deletedChars;
            else ++chars;
        }
    }
    char text[256];
    snprintf(text, sizeof text,
             "Time up [%i:%i:%i] Connected players [%i out of %i accounts] Items [%i] Characters [%i]",
             static_cast<int32_t>(up / 3600), static_cast<int32_t>(up / 60 % 60), static_cast<int32_t>(up % 60), now,
             accountManager != nullptr ? accountManager->Count() : 0, items, chars);
    SysMessage(slot, text);
    snprintf(text, sizeof text,
             "Runtime lag factors: Corpses not freed from memory [%i] Decayed items still in memory [%i]", deletedChars,
             deletedItems);
    SysMessage(slot, text);
}

// A value of 255 means that no level is fixed: the current level is kept and sent again. Any other
// value becomes the fixed level and goes through SetLightLevel when it differs from the current
// one.
void WorldLight(uint8_t low) {
    timeLightParms.WORLDFIXEDLEVEL = low;
    const uint8_t level = low == 255 ? timeLightParms.WORLDCURLEVEL : low;
    if (timeLightParms.WORLDCURLEVEL != level) {
        SetLightLevel(level, -1);
        return;
    }
    // The level stands already: sent anew all the same.
    for (int32_t s = 0; s < now; ++s)
        if (perm[static_cast<uint32_t>(s)]) SendLightLevel(s);
}

}  // namespace

void SendGMMenu(int32_t slot, int32_t number) { SendScriptMenu(slot, eMenu::Gm, number); }

void SendItemMenu(int32_t slot, int32_t number) { SendScriptMenu(slot, eMenu::Item, number); }

// Expects the complete reply in the slot's buffer: the menu id in bytes 5 and 6 and the choice in
// bytes 7 and 8, both high byte first.
void HandleMenuChoice(int32_t slot) {
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) return;
    const uint8_t* p = buffer[static_cast<uint32_t>(slot)].Data();
    const int32_t id = p[5] << 8 | p[6];
    const int32_t choice = p[7] << 8 | p[8];
    if (id >= 8000 && id <= 8100 && guildManager != nullptr) guildManager->MenuChoice(slot, id, choice);
    // Goes on to the ranges below only when no waiting slot of this character matches the reply.
    if (id >= 0xFF00 && im_choice(slot, id, choice) != -1) return;
    // The order of these tests matters. Ids 1247 to 1258 also lie within the item menu range, and
    // 8193 to 8245 would also meet the last test, so the narrower ranges come first.
    if (id >= 1247 && id <= 1258) {
        // Takes the id back to a number from 1 to 12; the item is found by the serial kept for
        // this slot.
        menuEntries.mixPotion(slot, id - 1246, choice, FindItemBySerial(GetAddIdSerial(slot)));
    } else if (id <= 255) {
        RunScriptMenuChoice(slot, eMenu::Gm, id, choice);
    } else if ((id >= 256 && id <= 2047) || (id >= 5256 && id <= 8191)) {
        RunScriptMenuChoice(slot, eMenu::Item, id - 256, choice);
    } else if (id >= 2048 && id <= 4095) {
        RunMakeMenuChoice(slot, id, choice);
    } else if (id >= 8196 && id <= 8245) {
        if (choice != 0) menuEntries.polymorphChoice(slot, 8196, choice);
    } else if (id >= 8193 && id <= 8195) {
        if (choice == 0) return;
        // A cancelled menu returns before this, so it costs no skill check. On failure neither the
        // tracking function nor the script command runs.
        if (!ch->CheckSkill(kSkillTracking, 0, 1000)) {
            SysMessage(slot, "You fail your attempt at tracking.");
            return;
        }
        menuEntries.trackingMenu(slot, choice - 1);
        RunScriptMenuChoice(slot, eMenu::Tracking, id - 4096, choice);
    } else if (id >= 4096) {
        RunScriptMenuChoice(slot, eMenu::Tracking, id - 4096, choice);
    }
}

// The comparison is exact, so callers pass the keyword in capitals; DoMenuCommand converts it
// first.
int32_t MenuCommandIndex(const char* keyword) {
    if (keyword == nullptr) return kNoMenuCommand;
    for (int32_t i = 0; i < kMenuCommandCount; ++i)
        if (strcmp(keyword, kCommandNames[i]) == 0) return i;
    return kNoMenuCommand;
}

void MenuCommandName(int32_t number, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    const char* name = number >= 0 && number < kMenuCommandCount ? kCommandNames[number] : "INVALID";
    // Cuts the name to the buffer and always ends it with a zero.
    snprintf(out, size, "%s", name);
}

// Runs one command for the character on the slot, from a menu entry or a batch line. Keywords
// match in any case, and an unknown one does nothing.
void DoMenuCommand(int32_t slot, const std::string& keywordText, const std::string& valueText) {
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    const std::string keyword = Upper(keywordText);
    const int32_t command = MenuCommandIndex(keyword.c_str());
    // An address keeps its case: paths on the web are case-sensitive.
    const std::string value = command == 2 ? valueText : Upper(valueText);
    // Worked out for every command, though those that take text or hexadecimal read `value`
    // themselves.
    const int32_t number = ParseDecimalText(value.c_str());
    switch (command) {
    case 0: SendGMMenu(slot, number); break;
    case 1: SendItemMenu(slot, number); break;
    case 2: OpenBrowser(slot, value.c_str()); break;
    case 3: SysMessage(slot, value.c_str()); break;
    case 4: cCommands::GMPage(slot, value.c_str()); break;
    case 5: cCommands::CounselorPage(slot, value.c_str()); break;
    case 6: VersionNotice(slot); break;
    case 7:
        // Kept for the slot as well as passed on, as the make menu path does for its own ADDITEM.
        addmitem[s] = number;
        menuEntries.makeItem(slot, number, ch->makingSkill);
        break;
    // Only noted here. RunMenuBatch picks it up, so a batch does not start inside the command that
    // names it; a second one before then replaces the first.
    case 8: pendingBatch[s] = number; break;
    case 9: Information(slot); break;
    case 10: {
        // The number waits here while the player picks a place with the target cursor.
        addmitem[s] = number;
        char prompt[64];
        snprintf(prompt, sizeof prompt, "Select location for NPC. [Number: %i]", number);
        TargetCursor(slot, 27, prompt);
        break;
    }
    case 11: {
        const uint16_t body = static_cast<uint16_t>(ParseHexText(value.c_str()));
        ch->SetBody(body);
        // Read back from the character instead of using the parsed value, so that both fields hold
        // the body SetBody really left. The redraw comes last, to show the new body.
        ch->trueBody = ch->GetBody();
        DrawGamePlayer(ch);
        break;
    }
    case 12: ch->skin = ch->trueSkin = static_cast<uint16_t>(ParseHexText(value.c_str())); break;
    case 13: WorldLight(static_cast<uint8_t>(ParseHexText(value.c_str()))); break;
    case 14:
    case 15:
    case 16: break;
    case 17: menuEntries.collectGarbage(slot); break;
    case 18:
        ReadLocation(slot, number);
        // The character is moved only when addx is not 0 after the location has been read.
        if (addx[s] != 0) ch->MoveTo(addx[s], addy[s], addz2[s], true);
        break;
    case 19: menuEntries.makeMenu(slot, number, ch->makingSkill); break;
    case 20: menuEntries.createTrackingMenu(slot, number); break;
    case 21: menuEntries.trackingMenu(slot, number); break;
    default: break;
    }
}

// Zero stands for nothing pending, so a batch numbered 0 can never be started.
bool MenuBatchPending(int32_t slot) {
    return slot >= 0 && slot < static_cast<int32_t>(kSlotCount) && pendingBatch[static_cast<uint32_t>(slot)] != 0;
}

// Runs the noted batch line by line, each with the same check and call as a chosen menu entry.
// Calling it with nothing pending does nothing.
void RunMenuBatch(int32_t slot) {
    if (!MenuBatchPending(slot)) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    const int32_t number = pendingBatch[s];
    // Cleared before the section is opened, so a batch that does not exist is not tried again at
    // the next call.
    pendingBatch[s] = 0;
    cScript* script = OpenNumberedSection(SLOT_MENUS, "BATCH", number);
    if (script == nullptr) return;
    // All lines are read and the script closed before the first command runs, since a command may
    // open the same scripts to send a menu.
    std::vector<std::string> lines = ReadSectionLines(script);
    if (lines.size() > static_cast<size_t>(kMaxEntries)) lines.resize(kMaxEntries);
    for (const std::string& line : lines) {
        std::string keyword;
        std::string value;
        SplitCommand(line, &keyword, &value);
        LogAssertIfUnskilled(slot, keyword);
        DoMenuCommand(slot, keyword, value);
    }
    // A batch that names a batch leaves nothing behind.
    pendingBatch[s] = 0;
}

// Each line of the section is an item number to spawn in the pack. True means that the section was
// found, not that all items were made: the first failed spawn ends the list quietly.
bool SpawnFromItemList(int32_t slot, int32_t number) {
    char name[64];
    snprintf(name, sizeof name, "ITEMLIST %i", number);
    cScript* items = scriptSlots[SLOT_ITEMS];
    cScript* script = items != nullptr ? items->FindSectionOrCustom(name, SLOT_CUSTOM_ITEM) : nullptr;
    if (script == nullptr) return false;
    std::vector<std::string> lines = ReadSectionLines(script);
    if (lines.size() > static_cast<size_t>(kMaxEntries)) lines.resize(kMaxEntries);
    for (const std::string& line : lines)
        if (itemManager == nullptr || itemManager->SpawnItemInPack(slot, ParseDecimalText(line.c_str()), false) == nullptr)
            break;
    return true;
}

// Puts a function that answers "not available" in every place, so the callers need no null checks.
// Modules that offer a feature must set theirs after this has run, or it is overwritten.
void cMenuEntries::Reset() {
    mixPotion = [](int32_t slot, int32_t, int32_t, cWorldItem*) { NotAvailable(slot); };
    polymorphChoice = [](int32_t slot, int32_t, int32_t) { NotAvailable(slot); };
    trackingMenu = [](int32_t slot, int32_t) { NotAvailable(slot); };
    createTrackingMenu = [](int32_t slot, int32_t) { NotAvailable(slot); };
    makeItem = [](int32_t slot, int32_t, int32_t) { NotAvailable(slot); };
    makeMenu = [](int32_t slot, int32_t, int32_t) { NotAvailable(slot); };
    collectGarbage = [](int32_t slot) { NotAvailable(slot); };
}
