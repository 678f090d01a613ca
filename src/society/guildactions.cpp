// What players do with a guild: founding it with a deed, moving its stone,
// recruiting, war by target, resigning, its type and its texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scripts.h"
#include "gm/targeting.h"
#include "interact/cGumps.h"
#include "net/SndPkg.h"
#include "society/guildstones.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Carries out what players do with a guild once a deed, a cursor, a menu line or a text entry has
// asked for it. The shared state is the guilds table: a guild is an index from 1, and a character
// points back to it through guildNumber, so both sides have to change together. Cursor answers
// come in through the callbacks set at the end, texts through the setters, and most paths finish
// by showing a menu page again. The setters index the table with the number they are given, so the
// caller must have checked it.
constexpr uint16_t kFemaleBody = 0x191;
// Lengths the text entries allow.
constexpr size_t kNameMax = 40;
// The menu pages announce the same limits to the client with the text entry. The setters cut
// again, because the length of a reply is up to the client.
constexpr size_t kAbbreviationMax = 3;
constexpr size_t kTitleMax = 20;
constexpr size_t kCharterMax = 50;
constexpr size_t kWebpageMax = 50;

// Gives null for a slot out of range without a log line, and null with one when the slot has no
// character. The range is tested before the cast, since -1 as an unsigned index would lie far
// beyond the array.
cCharacter* SlotCharacter(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

// strnlen stops at the maximum, so this works for a longer text and also for a fixed field that is
// filled to its last byte without an end.
std::string Cut(const char* text, size_t maximum) { return std::string(text, strnlen(text, maximum)); }

// Keeps one byte for the end: a field of 4 bytes given "ABCD" holds "ABC". The size must be at
// least 1, or size - 1 wraps around.
void Store(char* field, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

bool EntryHoldingSerial(const int32_t* entries, int32_t size, int32_t value) {
    // Zero marks a free entry, so looking for it would match the first gap in the list. The search
    // starts at 1 because entry 0 is not used.
    if (value == 0) return false;
    for (int32_t e = 1; e < size; ++e)
        if (entries[e] == value) return true;
    return false;
}

// Number 0 on a character means no guild, so the usable indexes run from 1 to kGuildSlots - 1.
bool IsShownGuild(int32_t n) { return n >= 1 && n < kGuildSlots; }

// The guild the character himself belongs to, or -1.
int32_t OwnGuild(const cCharacter* ch, const cGuildStuff& stuff) {
    // Unlike GuildOfSocket, this ignores the stone a staff member used last. Resigning and
    // toggling therefore act on the character's own guild, not on one he is looking at.
    const int32_t n = ch->guildNumber;
    return IsShownGuild(n) && stuff.guilds[n].free == 0 ? n : -1;
}

// An address the members' browsers may open: http or https and printable
// characters only.
bool IsWebAddress(const std::string& text) {
    size_t start = 0;
    if (text.rfind("http://", 0) == 0)
        start = 7;
    else if (text.rfind("https://", 0) == 0)
        start = 8;
    else
        return false;
    if (text.size() == start) return false;
    for (size_t i = start; i < text.size(); ++i) {
        // The cast makes bytes above 127 compare as large numbers where char is signed: 0xE4
        // becomes 228 and fails the upper bound. A blank, 32, fails the lower one.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 32 || c >= 127) return false;
    }
    return true;
}

// Puts a stone where the character stands and returns null if none could be made. The plane is
// copied by hand because MoveTo is given x, y and z alone. Callers still have to refresh the stone
// and enter its serial in the guild.
cWorldItem* NewStone(cCharacter* ch, const char* name) {
    if (itemManager == nullptr) return nullptr;
    cWorldItem* stone = itemManager->SpawnItem(ch, 1, name, false, kGuildstoneId, 0, false);
    if (stone == nullptr) return nullptr;
    stone->type = kGuildItemType;
    stone->priv = 0;
    stone->pos.plane = ch->pos.plane;
    stone->SetContSerial(-1);
    stone->MoveTo(ch->pos.x, ch->pos.y, ch->pos.z);
    return stone;
}

}  // namespace

// Asks for both a house at the character's position and a key to that very house. A null character
// counts as having no house. The refusal is told here, and PlaceStone adds its own line after it.
bool cGuildStuff::CanPlaceStone(int32_t slot, cCharacter* ch) const {
    const cWorldItem* house = ch != nullptr ? FindHouseAt(ch->pos) : nullptr;
    if (house != nullptr && ch->FindKeyFor(house) != nullptr) return true;
    SysMessage(slot, "You must be close to a house and have a key in your pack to place that.");
    return false;
}

// Serves two items. The deed founds a new guild; anything else is taken as the teleporter of an
// existing guild and turned back into a stone. Both need the house and the key first.
void cGuildStuff::PlaceStone(int32_t slot, cCharacter* ch, cWorldItem* item) {
    if (ch == nullptr || item == nullptr) return;
    if (!CanPlaceStone(slot, ch)) {
        SysMessage(slot, "You cannot place guildstones at any other location than your house");
        return;
    }
    if (item->GetId() == kGuildstoneDeedId) {
        if (ch->guildNumber != 0) {
            ItemMessage(slot, item, "You are already in a guild.", 0);
            return;
        }
        // The second argument picks the table searched: 1 finds a free guild, 2 a member entry, 3
        // a recruit entry and 4 a war entry. A negative result means there is none free.
        const int32_t number = FindFreeEntry(0, 1);
        if (number < 0) {
            ItemMessage(slot, item, "There are already enough guildstones placed.", 0);
            return;
        }
        // The stone first: a founder is changed only once his guild can stand.
        cWorldItem* stone = NewStone(ch, "Guildstone for an unnamed guild");
        if (stone == nullptr) {
            SysMessage(slot, "Cannot create guildstone");
            return;
        }
        ch->guildNumber = number;
        CopyBounded(ch->guildTitle, sizeof ch->guildTitle,
                    ch->GetBody() == kFemaleBody ? "Guildmistress" : "Guildmaster");
        cGuild& g = guilds[number];
        // Wipes what an earlier guild may have left in this slot, such as its wars, recruits or
        // name. It has to come before the fields below are filled.
        memset(static_cast<void*>(&g), 0, sizeof g);
        g.free = 0;
        g.memberCount = 1;
        // The founder takes entry 1, the first one the list searches look at, and memberCount
        // starts at 1 to match.
        g.members[1] = ch->serial;
        g.type = 0;
        CopyBounded(g.charter, sizeof g.charter, "Orvalde Guildstone");
        CopyBounded(g.webpage, sizeof g.webpage, srvParms.GUILDWEBPAGE.c_str());
        stone->LockDown(ch->serial);
        stone->Refresh();
        // The deed is used up only here, after the stone exists, so a failed spawn leaves the
        // player his deed.
        if (itemManager != nullptr) itemManager->DeleteItem(item);
        g.stone = stone->serial;
        g.master = ch->serial;
        // Field 1 is the guild name, so the answer goes through TextEntryReply to SetName, which
        // also relabels the stone. Until then the name is empty.
        SendTextEntryGump(slot, g.stone, static_cast<uint8_t>(kGuildTextGump), 1, 40, "Enter a name for the guild.");
        return;
    }
    const int32_t number = GuildOfSocket(slot);
    if (number < 0) {
        SysMessage(slot, "There are already enough guildstones placed.");
        return;
    }
    cGuild& g = guilds[number];
    // MakeTeleporter stores the teleporter's serial as the guild's stone, and that is what this
    // compares. The master must use that very item, while staff pass without either test.
    if (!((item->serial == g.stone && g.master == ch->serial) || ch->HasGMRights())) {
        ItemMessage(slot, item,
                    "You are not the guildmaster of this guild. Only the guildmaster may use this guildstone "
                    "teleporter.",
                    0);
        return;
    }
    char name[kItemNameSize + 32];
    snprintf(name, sizeof name, "Guildstone for %s", g.name);
    cWorldItem* stone = NewStone(ch, name);
    if (stone == nullptr) {
        SysMessage(slot, "Cannot create guildstone");
        return;
    }
    stone->Refresh();
    if (itemManager != nullptr) itemManager->DeleteItem(item);
    // The item the guild pointed to has just been deleted, so the record must take the new serial.
    // Without it the menu would no longer recognise the stone.
    g.stone = stone->serial;
}

// Puts a player on the guild's candidate list. Membership is enough to do this; taking the
// candidate in is a separate step on page 10, which needs the master or staff.
void cGuildStuff::RecruitTarget(int32_t slot, cCharacter* target, bool cancelled) {
    const int32_t number = GuildOfSocket(slot);
    if (number < 0) {
        SysMessage(slot, "you are in no guild");
        return;
    }
    // A cancelled cursor ends quietly, while the other outcomes below lead back to page 1.
    if (cancelled) return;
    cGuild& g = guilds[number];
    // No character under the cursor, for instance a spot on the ground, gets no message and just
    // brings the menu back.
    if (target == nullptr) {
    } else if (target->guildNumber != 0) {
        SysMessage(slot, "This person is already in a guild.");
    } else if (target->npc) {
        SysMessage(slot, "This is not a player.");
    } else if (EntryHoldingSerial(g.recruits, kGuildListEntries, target->serial)) {
        SysMessage(slot, "This being is already a candidate.");
    } else {
        const int32_t free = FindFreeEntry(number, 3);
        if (free < 0) {
            SysMessage(slot, "No more recruit slots free.");
        } else {
            // The entry and recruitCount change together here and wherever a candidate is taken
            // off again.
            g.recruits[free] = target->serial;
            ++g.recruitCount;
        }
    }
    ShowMenu(slot, 1);
}

void cGuildStuff::WarTarget(int32_t slot, cCharacter* target, bool cancelled) {
    const int32_t number = GuildOfSocket(slot);
    if (number < 0) {
        SysMessage(slot, "you are in no guild");
        return;
    }
    // The cursor is answered some time after the menu line that raised it, so the right to declare
    // war is tested again at this point.
    if (!IsMasterOrStaff(SlotCharacter(slot), number) || cancelled) return;
    if (target == nullptr) {
    } else if (target->guildNumber == 0) {
        SysMessage(slot, "This person is not in a guild.");
    } else if (target->guildNumber == number) {
        SysMessage(slot, "War yourself? Nah.");
    } else if (target->npc) {
        SysMessage(slot, "This is not a player.");
    } else if (IsShownGuild(target->guildNumber) && guilds[target->guildNumber].free == 0) {
        // Reached with a player from another guild. The number is checked against the table before
        // it is used as an index, and DeclareWar itself handles a war that is already listed.
        DeclareWar(slot, number, target->guildNumber);
    }
    ShowMenu(slot, 2);
}

void cGuildStuff::Resign(int32_t slot) {
    cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    const int32_t number = OwnGuild(ch, *this);
    if (number < 0) {
        SysMessage(slot, "You are in no guild");
        return;
    }
    cGuild& g = guilds[number];
    // Must be read before RemoveFromGuild, which may change the record this comparison depends on.
    const bool wasMaster = g.master == ch->serial;
    RemoveFromGuild(ch);
    // One missing from the member list still leaves.
    ch->guildNumber = 0;
    ch->guildToggle = 0;
    ch->guildFealty = 0;
    ch->guildTitle[0] = '\0';
    SysMessage(slot, "You are no longer in that guild.");
    // Relies on the member count as it stands after the removal. An empty guild is erased;
    // otherwise a departed master is cleared first and a new one elected.
    if (g.memberCount <= 0) {
        EraseGuild(number);
        SysMessage(slot, "You have been the last member of that guild so the stone vanishes.");
    } else if (wasMaster) {
        g.master = 0;
        ElectMaster(number);
    }
}

void cGuildStuff::ToggleAbbreviation(int32_t slot) {
    cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    const int32_t number = OwnGuild(ch, *this);
    if (number < 0) {
        SysMessage(slot, "you are in no guild");
        return;
    }
    const int32_t type = guilds[number].type;
    // SetGuildType switches the abbreviation on for members of these two types, so they may not
    // switch it off here.
    if (type == 1 || type == 2) {
        SysMessage(slot, "You are in an Order/Chaos guild, you cannot toggle your title.");
    } else {
        ch->guildToggle = ch->guildToggle != 0 ? 0 : 1;
        SysMessage(slot, ch->guildToggle != 0 ? "You toggled your abbreviation on."
                                              : "You toggled your abbreviation off.");
    }
    ShowMenu(slot, 1);
}

// Works in two passes over the members: shields first, then the abbreviation. A number or type out
// of range changes nothing.
void cGuildStuff::SetGuildType(int32_t number, int32_t type) {
    if (number < 0 || number >= kGuildSlots || type < 0 || type > 2) return;
    guilds[number].type = type;
    for (int32_t e = 1; e < kGuildListEntries; ++e) {
        cCharacter* member = GetMember(number, e);
        if (member == nullptr) continue;
        // Old shields go before a new one is given, so a change from type 1 to type 2 does not
        // leave a member with both. With type 0 they are just removed.
        RemoveGuildShields(member);
        // The spawn call needs a socket, so members who are not connected get no shield here.
        if (type != 0 && member->GetSocket() >= 0 && itemManager != nullptr)
            itemManager->SpawnItemInPack(member->GetSocket(), type == 1 ? kOrderShieldItem : kChaosShieldItem, false);
    }
    switch (type) {
    case 1:
        TellGuild(number, "Your guild is now an Order guild.");
        TellGuild(number, "An order shield has been placed in your pack!");
        break;
    case 2:
        TellGuild(number, "Your guild is now a Chaos guild.");
        TellGuild(number, "A chaos shield has been placed in your pack!");
        break;
    default: TellGuild(number, "Your guild is now a Standard guild."); break;
    }
    // A standard guild leaves each member's toggle as it was, since he may choose it himself
    // again.
    if (type == 0) return;
    for (int32_t e = 1; e < kGuildListEntries; ++e)
        if (cCharacter* member = GetMember(number, e)) member->guildToggle = 1;
}

// Swaps the placed stone for an item that can be carried. PlaceStone later turns that item back
// into a stone.
void cGuildStuff::MakeTeleporter(int32_t slot, cCharacter* ch) {
    const int32_t number = GuildOfSocket(slot);
    if (number < 0 || ch == nullptr || itemManager == nullptr) return;
    cGuild& g = guilds[number];
    cWorldItem* stone = FindItemBySerial(g.stone);
    if (stone == nullptr) return;
    char name[kItemNameSize + 32];
    snprintf(name, sizeof name, "a guildstone teleporter for %s", g.name);
    cWorldItem* teleporter =
        itemManager->SpawnItemUpdateStatus(slot, ch, 1, name, false, kGuildTeleporterId, 0, true, true);
    if (teleporter == nullptr) return;
    teleporter->type = kGuildItemType;
    // The record moves to the teleporter before the old stone is deleted. If the spawn above
    // failed, the old stone stays in place and in the record.
    g.stone = teleporter->serial;
    itemManager->DeleteItem(stone);
    SysMessage(slot, "Take care of that stone!");
}

void cGuildStuff::SetName(int32_t slot, int32_t number, const char* text) {
    cGuild& g = guilds[number];
    cWorldItem* stone = FindItemBySerial(g.stone);
    // Without the stone nothing is renamed, because the guild's name and the stone's label are
    // meant to change together.
    if (stone == nullptr) return;
    // The cut comes before the comparison, so two texts that differ only after the 40th character
    // count as the same name.
    const std::string name = Cut(text, kNameMax);
    for (const cGuild& other : guilds) {
        if (name == Cut(other.name, sizeof other.name)) {
            SysMessage(slot, "This name is already taken by another guild.");
            return;
        }
    }
    Store(g.name, sizeof g.name, name);
    char line[kItemNameSize + 32];
    // Built from the stored field, not from the typed text, so the label shows what was really
    // kept. The buffer is used again for the message once the label has been copied out.
    snprintf(line, sizeof line, "Guildstone for %s", g.name);
    CopyBounded(stone->name, sizeof stone->name, line);
    snprintf(line, sizeof line, "Your guild got renamed to %s", g.name);
    TellGuild(number, line);
}

void cGuildStuff::SetAbbreviation(int32_t slot, int32_t number, const char* text) {
    cGuild& g = guilds[number];
    // "ABCD" becomes "ABC" before the search, so it clashes with a guild that already uses "ABC".
    const std::string abbreviation = Cut(text, kAbbreviationMax);
    bool taken = false;
    for (const cGuild& other : guilds)
        if (abbreviation == Cut(other.abbreviation, sizeof other.abbreviation)) taken = true;
    if (taken) {
        SysMessage(slot, "This abbreviation is already taken by another guild.");
    } else {
        Store(g.abbreviation, sizeof g.abbreviation, abbreviation);
        char line[96];
        snprintf(line, sizeof line, "Your guild has now the abbreviation: %s", g.abbreviation);
        TellGuild(number, line);
    }
    ShowMenu(slot, 2);
}

void cGuildStuff::SetTitle(int32_t slot, int32_t number, const char* text) {
    cGuild& g = guilds[number];
    cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    // titleTarget was set when the text was asked for: 0 means the writer himself, a positive
    // value is a member's serial, and a negative one finds nobody.
    cCharacter* target = g.titleTarget == 0 ? ch : g.titleTarget > 0 ? FindCharBySerial(g.titleTarget) : nullptr;
    // Cleared before the checks that may return, so a refused title does not leave its target
    // behind for the next one.
    g.titleTarget = 0;
    // Titles are for the guild's own members only.
    if (target == nullptr || target->guildNumber != number ||
        !EntryHoldingSerial(g.members, kGuildListEntries, target->serial))
        return;
    // By now the target has passed both tests, guildNumber and the member list. Both are needed
    // because he may have left the guild while the text was being typed.
    Store(target->guildTitle, sizeof target->guildTitle, Cut(text, kTitleMax));
    SysMessage(slot, target == ch ? "You changed your own title." : "You changed the title.");
    ShowMenu(slot, 2);
}

void cGuildStuff::SetCharter(int32_t slot, int32_t number, const char* text) {
    cGuild& g = guilds[number];
    Store(g.charter, sizeof g.charter, Cut(text, kCharterMax));
    SysMessage(slot, "You changed the guilds charter.");
    ShowMenu(slot, 2);
}

void cGuildStuff::SetWebpage(int32_t slot, int32_t number, const char* text) {
    cGuild& g = guilds[number];
    const std::string address = Cut(text, kWebpageMax);
    // The test sees the text after the cut to 50 characters. A refused address leaves the old one
    // in place and does not bring the menu back.
    if (!IsWebAddress(address)) {
        SysMessage(slot, "That is not a valid web address.");
        return;
    }
    Store(g.webpage, sizeof g.webpage, address);
    SysMessage(slot, "You changed the guilds webpage url.");
    ShowMenu(slot, 2);
}

void InstallGuildTargets() {
    // A cancelled cursor comes back with 0xFFFF for x and y.
    SetTargetCallback(kGuildRecruitTarget, [](const TargetContext& t) {
        // The manager is looked up when the cursor is answered, not when the callback is set, so
        // it may be created later or be gone by then.
        if (guildManager != nullptr)
            guildManager->RecruitTarget(t.slot, t.character, t.reply.x == 0xFFFF && t.reply.y == 0xFFFF);
    });
    SetTargetCallback(kGuildWarTarget, [](const TargetContext& t) {
        if (guildManager != nullptr)
            guildManager->WarTarget(t.slot, t.character, t.reply.x == 0xFFFF && t.reply.y == 0xFFFF);
    });
}
