// The guildstone's menu pages and the answers to them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "gm/targeting.h"
#include "interact/cGumps.h"
#include "interact/menupacket.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Builds the guild's menu pages and acts on the lines chosen from them. ShowMenu composes a page,
// sends it and notes in guildPages, for that connection, which guild it showed and what each list
// line stood for. MenuChoice accepts an answer only if it matches that note, then acts or shows
// the next page. Typed texts come back later through TextEntryReply, which passes them to the
// setters. GuildOfSocket decides for all three which guild is meant, and rights are worked out
// anew at every answer.
constexpr const char* kNotMember =
    "You are not a member of this guild. Ask an existing guildmember to invite you into this guild.";
constexpr const char* kReturnLine = "Select this to return to the menu.";

// Null means there is nobody to act for, and callers return on it. A slot out of range is turned
// away before it can be used as an index.
cCharacter* SlotCharacter(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

// Reads a fixed field up to its size, so one without an end byte does not run into the next.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The format may hold up to three %s and no other conversions; arguments it does not use are
// ignored. The result is cut at 511 characters. Names belong in the arguments, not in the format,
// where a percent sign would be read as a conversion.
std::string Format(const char* format, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
    char out[512];
    snprintf(out, sizeof out, format, a.c_str(), b.c_str(), c.c_str());
    return out;
}

// Looks in one direction: whether g has declared war on the other. Each guild keeps its own list,
// so the answer can differ when the two are swapped, which is how page 16 finds the guilds hostile
// to this one.
bool OnWarList(const cGuild& g, int32_t other) {
    for (int32_t e = 1; e < kGuildWarEntries; ++e)
        if (g.wars[e] == other) return true;
    return false;
}

// A page in the making: its lines and, for list pages, what each line after
// the return line stands for.
struct Page {
    std::string title;
    std::vector<MenuEntry> lines;
    std::vector<int32_t> listed;

    void Line(const std::string& text) { lines.push_back(MenuEntry{0, text}); }
    void Listed(const std::string& text, int32_t value) {
        Line(text);
        listed.push_back(value);
    }
};

}  // namespace

// Answers which guild this connection is dealing with, or -1. For most characters it is their own.
int32_t cGuildStuff::GuildOfSocket(int32_t slot) const {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount) || charManager == nullptr) return -1;
    const cCharacter* ch = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (ch == nullptr) return -1;
    int32_t number = ch->guildNumber;
    // Staff may work on a guild they do not belong to. One who is in guild 4 and last used the
    // stone of guild 9 gets 9; if the last item is no guild's stone, his own number stands.
    if (ch->HasGMRights() && ch->lastUsedItem != 0) {
        for (int32_t n = 1; n < kGuildSlots; ++n) {
            if (guilds[n].free == 0 && guilds[n].stone == ch->lastUsedItem) {
                number = n;
                break;
            }
        }
    }
    // Catches 0 for no guild as well as a number whose guild has since been erased.
    if (number < 1 || number >= kGuildSlots || guilds[number].free != 0) return -1;
    return number;
}

bool cGuildStuff::IsMasterOrStaff(const cCharacter* ch, int32_t guild) const {
    if (ch == nullptr) return false;
    // Staff pass before the guild number is looked at, so true does not prove that the number is
    // valid. Callers get that from GuildOfSocket.
    if (ch->HasGMRights()) return true;
    return guild >= 1 && guild < kGuildSlots && guilds[guild].master != 0 && guilds[guild].master == ch->serial;
}

// Sends one page to a connection and records it. Apart from showing, it can change the guild: it
// resets a fealty that no longer holds and elects a master if there is none.
void cGuildStuff::ShowMenu(int32_t slot, int32_t pageNumber) {
    cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    const cWorldItem* stone = ch->GetLastUsedItem();
    if (stone == nullptr) {
        SysMessage(slot, "Strange error: Guilstone not existing.");
        return;
    }
    const int32_t number = GuildOfSocket(slot);
    if (number < 0) {
        SysMessage(slot, kNotMember);
        return;
    }
    cGuild& g = guilds[number];
    // A member must have used his own guild's stone last. Staff are let through, as GuildOfSocket
    // may have picked the guild by the stone or by their own number.
    if (stone->serial != g.stone && !ch->HasGMRights()) {
        ItemMessage(slot, stone, kNotMember, 0);
        return;
    }
    std::string fealty = "yourself";
    const cCharacter* liege = nullptr;
    for (int32_t e = 1; e < kGuildListEntries; ++e) {
        const cCharacter* m = GetMember(number, e);
        // A liege counts while he is another member still on the list. If he has left, none is
        // found and the character's loyalty falls back to himself below.
        if (m != nullptr && m != ch && m->serial == ch->guildFealty) liege = m;
    }
    if (liege != nullptr)
        fealty = Text(liege->name, sizeof liege->name);
    else
        ch->guildFealty = ch->serial;
    if (g.master == 0) ElectMaster(number);
    const cCharacter* master = g.master != 0 ? FindCharBySerial(g.master) : nullptr;
    // The pages name the master and his title, so with no master to be found there is nothing to
    // show.
    if (master == nullptr) return;

    const std::string name = Text(g.name, sizeof g.name);
    const std::string masterTitle = Text(master->guildTitle, sizeof master->guildTitle);
    const bool privileged = IsMasterOrStaff(ch, number);
    Page page;
    // Entries without a character are skipped, so line numbers do not match entry numbers. That is
    // why the serial is kept with each line.
    auto members = [&] {
        for (int32_t e = 1; e < kGuildListEntries; ++e)
            if (const cCharacter* m = GetMember(number, e)) page.Listed(Text(m->name, sizeof m->name), m->serial);
    };
    auto candidates = [&] {
        for (int32_t e = 1; e < kGuildListEntries; ++e)
            if (const cCharacter* c = GetCandidate(number, e)) page.Listed(Text(c->name, sizeof c->name), c->serial);
    };
    // Guild lines keep the guild's number as their value, where member and candidate lines keep a
    // serial.
    auto guildLine = [&](int32_t other) { page.Listed(Text(guilds[other].name, sizeof guilds[other].name), other); };
    switch (pageNumber) {
    case 1:
        page.title = Format("%s (%s %s)", name, masterTitle, Text(master->name, sizeof master->name));
        page.Line("Recruit someone into the guild.");
        page.Line("View the current roster.");
        page.Line("View the guild's charter.");
        page.Line(Format("Declare your fealty. You are currently loyal to %s.", fealty));
        page.Line(Format("Toggle showing the guild's abbreviation in your name to unguilded people. Currently %s.",
                         ch->guildToggle != 0 ? "On" : "Off"));
        page.Line("Resign from the guild.");
        page.Line("View list of candidates who have been sponsored to the guild.");
        // The master's line is put in at position 8 and pushes the two war lists down to 9 and 10.
        // For others they stand at 8 and 9. MenuChoice tells the two layouts apart by the menu id.
        if (privileged) {
            page.Line(Format("Access %s functions.", masterTitle));
            page.Line(Format("View list of guild that %s has declared war on.", name));
            page.Line(Format("View list of guilds that have declared war on %s.", name));
        } else {
            page.Line(Format("View list of guilds that %s have declared war on.", name));
            page.Line(Format("View list of guilds that have declared war on %s.", name));
        }
        break;
    case 2: {
        // The endings complete the words "Currently a": type 1 gives "an Order guild", type 2 "a
        // Chaos guild". A type out of range is shown as Standard.
        const char* kinds[] = {" Standard", "n Order", " Chaos"};
        page.title = Format("%s, %s functions", name, masterTitle);
        page.Line("Set the guild name.");
        page.Line("Set the guild's abbreviation.");
        page.Line(Format("Change the type of the guild. (Currently a%s guild.)",
                         kinds[g.type >= 0 && g.type <= 2 ? g.type : 0]));
        page.Line("Set the guild's charter.");
        page.Line("Dismiss a member.");
        page.Line("Declare war from menu.");
        page.Line("Declare war from targeting enemy.");
        page.Line("Declare peace.");
        page.Line("Accept a candidate seeking membership.");
        page.Line("Refuse a candidate seeking membership.");
        page.Line("Set the guildmaster's title.");
        page.Line("Grant a title to another member.");
        page.Line("Move this guildstone.");
        page.Line("Return to the main menu.");
        break;
    }
    case 3:
        page.title = "Please select the type you want your guild to be related to.";
        page.Line("Select this to return to main menu.");
        page.Line("Set to Standard.");
        page.Line("Set to Order.");
        page.Line("Set to Chaos.");
        break;
    case 4:
        page.title = Format("Set %s charter.", name);
        page.Line("Select this to return to main menu.");
        page.Line("Set the charter.");
        page.Line("Set the webpage.");
        break;
    case 5:
        page.title = Format("%s charter.", name);
        page.Line(Format("%s. Select this to return to the main menu.", Text(g.charter, sizeof g.charter)));
        page.Line(Format("Visit the guild website at %s", Text(g.webpage, sizeof g.webpage)));
        break;
    default:
        if (pageNumber < 6 || pageNumber > 16) return;
        page.Line(kReturnLine);
        switch (pageNumber) {
        case 6: page.title = Format("%s list of candidates.", name); candidates(); break;
        case 7: page.title = Format("%s members roster.", name); members(); break;
        case 8: page.title = "Dismiss what member?"; members(); break;
        case 9: page.title = Format("Refuse what candidate? %s", name); candidates(); break;
        case 10: page.title = Format("Accept what candidate?.%s", name); candidates(); break;
        case 11:
            page.title = Format("Guild that %s has declared war on.", name);
            for (int32_t e = 1; e < kGuildWarEntries; ++e)
                if (g.wars[e] > 0 && g.wars[e] < kGuildSlots && guilds[g.wars[e]].free == 0) guildLine(g.wars[e]);
            break;
        case 12: page.title = "Grant a title to whom?"; members(); break;
        case 13: page.title = "Whom do you wish to be loyal to?"; members(); break;
        case 14:
            page.title = "What guilds do you with to declare war?";
            // Offers the guilds in use except this one and those it has already declared war on.
            for (int32_t n = 1; n < kGuildSlots; ++n)
                if (n != number && guilds[n].free == 0 && !OnWarList(g, n)) guildLine(n);
            break;
        case 15:
            page.title = "What guilds do you with to declare peace?";
            for (int32_t e = 1; e < kGuildWarEntries; ++e)
                if (g.wars[e] > 0 && g.wars[e] < kGuildSlots && guilds[g.wars[e]].free == 0) guildLine(g.wars[e]);
            break;
        case 16:
            page.title = Format("Guilds that have decalred war on %s.", name);
            // Goes through the other guilds' lists, since a war declared on this guild is recorded
            // with the one that declared it.
            for (int32_t n = 1; n < kGuildSlots; ++n)
                if (n != number && guilds[n].free == 0 && OnWarList(guilds[n], number)) guildLine(n);
            break;
        default: break;
        }
        break;
    }
    // Page 1 is 8000 for those who may reach the master's functions.
    const int32_t id = pageNumber == 1 ? kGuildMenuBase + (privileged ? 0 : 1) : kGuildMenuBase + pageNumber;
    const int32_t sent = SendMenu(slot, static_cast<uint16_t>(id), page.title, page.lines);
    // When sending fails the old record stays, because the client still has the page it was shown
    // before.
    if (sent < 0) return;
    GuildPageRecord& record = guildPages[static_cast<uint32_t>(slot)];
    // Emptied first, so no value of an earlier, longer list can be reached through the new page.
    record = GuildPageRecord{};
    record.id = id;
    record.guild = number;
    for (size_t i = 0; i < page.listed.size() && i < kGuildPageListed && static_cast<int32_t>(i) + 1 < sent; ++i)
        record.listed[i] = page.listed[i];
    // A result of 0 is handled apart, as 0 - 1 would turn into a huge unsigned number.
    const size_t shown = sent > 0 ? static_cast<size_t>(sent - 1) : 0;
    record.count = static_cast<int32_t>(std::min({page.listed.size(), shown, static_cast<size_t>(kGuildPageListed)}));
}

namespace {

// The text entry of the guild's gump, about the guild's stone.
void AskText(int32_t slot, const cGuild& g, int32_t field, uint16_t maximum, const char* prompt) {
    // The field number comes back with the answer and selects the setter in TextEntryReply: 1
    // name, 2 abbreviation, 3 title, 5 charter, 6 webpage.
    SendTextEntryGump(slot, g.stone, static_cast<uint8_t>(kGuildTextGump), static_cast<uint8_t>(field), maximum,
                      prompt);
}

int32_t EntryHolding(const int32_t* entries, int32_t size, int32_t value) {
    // Free entries hold 0, so a search for 0 must fail. This is what makes a list line that stood
    // for nothing end without effect in the pages below.
    if (value == 0) return -1;
    for (int32_t e = 1; e < size; ++e)
        if (entries[e] == value) return e;
    return -1;
}

}  // namespace

// Turns a chosen line into an action. It trusts neither the menu id nor the line: both are held
// against the record of the page shown last, and people and guilds are looked up again because
// they may have changed since.
void cGuildStuff::MenuChoice(int32_t slot, int32_t menuId, int32_t line) {
    cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    const int32_t number = GuildOfSocket(slot);
    if (number < 0 || line <= 0) return;
    // Only the page this connection was shown last, for the guild it showed.
    const GuildPageRecord record = guildPages[static_cast<uint32_t>(slot)];
    if (record.id != menuId || record.guild != number) return;
    cGuild& g = guilds[number];
    const int32_t page = menuId - kGuildMenuBase;
    const bool privileged = IsMasterOrStaff(ch, number);
    switch (page) {
    case 2: case 3: case 4: case 8: case 9: case 10: case 12: case 14: case 15:
        if (!privileged) return;
        break;
    default: break;
    }
    // What list line `line` stood for when it was shown; 0 for none.
    const int32_t listed = line >= 2 && line - 2 < record.count ? record.listed[line - 2] : 0;
    switch (page) {
    case 0:
    case 1:
        switch (line) {
        case 1: TargetCursor(slot, kGuildRecruitTarget, "Select person to invite into the guild."); break;
        case 2: ShowMenu(slot, 7); break;
        case 3: ShowMenu(slot, 5); break;
        case 4: ShowMenu(slot, 13); break;
        case 5: ToggleAbbreviation(slot); break;
        // No page follows, as the player has no guild to show after leaving.
        case 6: Resign(slot); break;
        case 7: ShowMenu(slot, 6); break;
        case 8:
            if (page == 1)
                ShowMenu(slot, 11);
            else if (privileged)
                ShowMenu(slot, 2);
            break;
        case 9: ShowMenu(slot, page == 0 ? 11 : 16); break;
        case 10:
            if (page == 0) ShowMenu(slot, 16);
            break;
        default: break;
        }
        break;
    case 2:
        switch (line) {
        case 1: AskText(slot, g, 1, 40, "Enter a new guildname."); break;
        case 2: AskText(slot, g, 2, 3, "Enter a new guild abbreviation."); break;
        case 3: ShowMenu(slot, 3); break;
        case 4: ShowMenu(slot, 4); break;
        case 5: ShowMenu(slot, 8); break;
        case 6: ShowMenu(slot, 14); break;
        case 7: TargetCursor(slot, kGuildWarTarget, "Select person to declare war to."); break;
        case 8: ShowMenu(slot, 15); break;
        case 9: ShowMenu(slot, 10); break;
        case 10: ShowMenu(slot, 9); break;
        case 11:
            g.titleTarget = g.master;
            AskText(slot, g, 3, 20, "Enter new guildmastertitle.");
            break;
        case 12: ShowMenu(slot, 12); break;
        case 13: MakeTeleporter(slot, ch); break;
        case 14: ShowMenu(slot, 1); break;
        default: break;
        }
        break;
    case 3:
        if (line >= 2 && line <= 4) SetGuildType(number, line - 2);
        if (line >= 1 && line <= 4) ShowMenu(slot, 2);
        break;
    case 4:
        if (line == 1) ShowMenu(slot, 2);
        if (line == 2) AskText(slot, g, 5, 50, "Enter a new charter.");
        if (line == 3) AskText(slot, g, 6, 50, "Enter a new URL.");
        break;
    case 5:
        if (line == 1) ShowMenu(slot, 1);
        if (line == 2) OpenBrowser(slot, Text(g.webpage, sizeof g.webpage).c_str());
        break;
    // These lists are for reading; whichever line is chosen leads back to the main page.
    case 6: case 7: case 11: case 16: ShowMenu(slot, 1); break;
    case 8: {
        if (line == 1) {
            ShowMenu(slot, 2);
            break;
        }
        cCharacter* member = FindCharBySerial(listed);
        // The member may have left since the page was shown, so his serial must still be on the
        // list.
        if (member == nullptr || EntryHolding(g.members, kGuildListEntries, listed) < 0) return;
        if (member == ch) {
            SysMessage(slot, "You cannot dimiss yourself, please resign from the guild if you wish.");
            ShowMenu(slot, 2);
            break;
        }
        // Noted before the removal, which may change the record.
        const bool wasMaster = g.master == member->serial;
        RemoveFromGuild(member);
        SysMessage(slot, "Kicked that member out of the guild.");
        if (const int32_t s = member->GetSocket(); s >= 0) SysMessage(s, "You got dismissed out of your guild.");
        // A dismissed master hands over as a resigning one does.
        if (wasMaster) {
            g.master = 0;
            if (g.memberCount > 0) {
                ElectMaster(number);
            } else {
                EraseGuild(number);
                // The guild is gone, so this leaves without showing its page.
                break;
            }
        }
        ShowMenu(slot, 2);
        break;
    }
    case 9: case 10: {
        if (line == 1) {
            ShowMenu(slot, 2);
            break;
        }
        // The entry is found by serial, not by the line's position, because the list may have gaps
        // or have changed since it was shown.
        const int32_t entry = EntryHolding(g.recruits, kGuildListEntries, listed);
        cCharacter* candidate = FindCharBySerial(listed);
        if (entry < 0 || candidate == nullptr) return;
        if (page == 9) {
            g.recruits[entry] = 0;
            --g.recruitCount;
            SysMessage(slot, "Removed candidate from the list.");
        } else if (candidate->guildNumber != 0) {
            SysMessage(slot, "This candidate is already in another guild, I'll remove him from your list now.");
            g.recruits[entry] = 0;
            --g.recruitCount;
        } else {
            const int32_t free = FindFreeEntry(number, 2);
            // With no member entry free the candidate stays on the list and can be accepted later.
            if (free < 0) {
                SysMessage(slot, "This guild is full, maximum amount of members reached!");
            } else {
                // The member list, both counts, the candidate's own guild number and the recruit
                // entry have to change together. Otherwise he would be listed in one place and
                // missing in another.
                g.members[free] = candidate->serial;
                ++g.memberCount;
                candidate->guildNumber = number;
                g.recruits[entry] = 0;
                --g.recruitCount;
                // Brings a newcomer in line with what SetGuildType gave the others: the
                // abbreviation is on. The shield below needs a socket, so a candidate who is not
                // connected joins without one.
                if (g.type == 1 || g.type == 2) candidate->guildToggle = 1;
                SysMessage(slot, "This candidate is now a guildmember.");
                if (candidate->GetSocket() >= 0 && (g.type == 1 || g.type == 2) && itemManager != nullptr)
                    itemManager->SpawnItemInPack(candidate->GetSocket(),
                                                 g.type == 1 ? kOrderShieldItem : kChaosShieldItem, false);
            }
        }
        ShowMenu(slot, 2);
        break;
    }
    case 12:
        if (line == 1) {
            ShowMenu(slot, 2);
            break;
        }
        if (FindCharBySerial(listed) == nullptr || EntryHolding(g.members, kGuildListEntries, listed) < 0) return;
        // Kept in the guild until the text comes back; SetTitle then checks the membership again
        // and clears it.
        g.titleTarget = listed;
        AskText(slot, g, 3, 20, "Enter new guildtitle.");
        break;
    case 13:
        if (line == 1) {
            ShowMenu(slot, 1);
            break;
        }
        if (FindCharBySerial(listed) == nullptr || EntryHolding(g.members, kGuildListEntries, listed) < 0) return;
        // Open to each member. One who picks himself is shown as loyal to "yourself", as ShowMenu
        // looks for a liege among the others.
        ch->guildFealty = listed;
        ShowMenu(slot, 1);
        break;
    case 14:
        if (line == 1) {
            ShowMenu(slot, 2);
            break;
        }
        // Covers a line that stood for nothing and a guild erased while the page was open.
        if (listed < 1 || listed >= kGuildSlots || listed == number || guilds[listed].free != 0) return;
        DeclareWar(slot, number, listed);
        ShowMenu(slot, 2);
        break;
    case 15: {
        if (line == 1) {
            ShowMenu(slot, 2);
            break;
        }
        const int32_t entry = EntryHolding(g.wars, kGuildWarEntries, listed);
        // Also stops a value of 0, so the name lookup below uses a guild number that is really on
        // the war list.
        if (entry < 0) return;
        char text[128];
        snprintf(text, sizeof text, "%s declared peace to %s", g.name, guilds[listed].name);
        TellGuild(number, text);
        // Ends the war on this side alone. What the other guild has declared stays on its own
        // list.
        g.wars[entry] = 0;
        --g.warCount;
        ShowMenu(slot, 2);
        break;
    }
    default: break;
    }
}

// Shared by page 14 and the war cursor. Both numbers are used as indexes without a test, so the
// callers check them first. Only the declaring guild's list changes, and only its members are
// told.
void cGuildStuff::DeclareWar(int32_t slot, int32_t guild, int32_t other) {
    cGuild& g = guilds[guild];
    // A second declaration is refused, so a guild takes up one war entry and a single peace
    // removes it.
    if (EntryHolding(g.wars, kGuildWarEntries, other) >= 0) {
        SysMessage(slot, "This guild is already in our warlist.");
        return;
    }
    const int32_t free = FindFreeEntry(guild, 4);
    if (free < 0) {
        SysMessage(slot, "No more war slots free.");
        return;
    }
    g.wars[free] = other;
    ++g.warCount;
    char text[128];
    snprintf(text, sizeof text, "%s declared war to %s", g.name, guilds[other].name);
    TellGuild(guild, text);
}

// Receives typed texts from the menu pages and from the founding of a guild. The answer may come
// long after the question, so the guild and the right to change it are worked out again.
void cGuildStuff::TextEntryReply(int32_t slot, int32_t gumpId, int32_t field, const char* text) {
    if (gumpId != kGuildTextGump || field < 1 || field > 6 || text == nullptr) return;
    const cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    const int32_t number = GuildOfSocket(slot);
    if (number < 0 || !IsMasterOrStaff(ch, number)) return;
    // No control character from the client reaches a record or the world file.
    std::string clean(text);
    // Each control character becomes one blank, so the length stays the same: "A", a tab and "B"
    // turn into "A B". In a web address that blank then makes SetWebpage refuse it.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    switch (field) {
    case 1: SetName(slot, number, clean.c_str()); break;
    case 2: SetAbbreviation(slot, number, clean.c_str()); break;
    // Both numbers lead to the same setter; whose title is meant comes from titleTarget, not from
    // the field.
    case 3:
    case 4: SetTitle(slot, number, clean.c_str()); break;
    case 5: SetCharter(slot, number, clean.c_str()); break;
    case 6: SetWebpage(slot, number, clean.c_str()); break;
    default: break;
    }
}
