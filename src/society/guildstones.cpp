/*
 * Keeps the guild table in memory: loads and saves its records, tells how two characters' guilds
 * stand to each other, and removes members, shields and whole guilds. Membership is held twice, as
 * a serial in the record's member list and as guildNumber on the character, so a change to one
 * side has to be matched on the other. RemoveFromGuild changes both, while EraseGuild changes only
 * the record. CheckConsistency first drops bad guilds and stale entries, then clears characters
 * that point at freed slots. Lists may have gaps, so code here walks them to the end instead of
 * stopping at the first 0.
 */
#include "society/guildstones.h"

#include <cstring>

#include "core/console.h"
#include "core/log.h"
#include "core/scripts.h"
#include "net/SndPkg.h"
#include "net/effects.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldreader.h"
#include "world/worldtext.h"

cGuildStuff* guildManager = nullptr;

namespace {

// Bounds the lines LoadGuild takes for one block, so a missing closing brace cannot keep it
// reading without limit.
constexpr int32_t kGuildBlockLines = 66666;

void CopyText(char* field, size_t size, const char* value) { CopyBounded(field, size, value); }

// Lets 0 through, the number of a character without a guild. GuildRelation tests for 0 itself, and
// RemoveFromGuild relies on finding no entry in slot 0, which LoadGuild refuses to fill.
bool IsGuildNumber(int32_t n) { return n >= 0 && n < kGuildSlots; }

// Member, candidate and war lists share one shape: entries 1..size-1, 0 empty.
int32_t FirstEmpty(const int32_t* entries, int32_t size) {
    for (int32_t e = 1; e < size; ++e)
        if (entries[e] == 0) return e;
    return -1;
}

int32_t EntryOf(const int32_t* entries, int32_t size, int32_t value) {
    // 0 marks an empty entry, so a search for it would hit the first gap. Through this a fealty of
    // 0 is no vote in ElectMaster.
    if (value == 0) return -1;
    for (int32_t e = 1; e < size; ++e)
        if (entries[e] == value) return e;
    return -1;
}

int32_t Filled(const int32_t* entries, int32_t size) {
    int32_t n = 0;
    for (int32_t e = 1; e < size; ++e)
        if (entries[e] != 0) ++n;
    return n;
}

// Clears only the character's side of a membership; the entry in the record's member list is the
// caller's business.
void ClearGuildFields(cCharacter* c) {
    c->guildNumber = 0;
    c->guildToggle = 0;
    c->guildFealty = 0;
    c->guildTitle[0] = '\0';
}

constexpr uint16_t kShieldIds[] = {7107, 7108, 7109};

}  // namespace

cGuildStuff::cGuildStuff() {
    // Only the array is zeroed, not the whole object: the class has a virtual destructor, so the
    // object also carries a hidden pointer that must survive. A zeroed record would read as an
    // existing guild, hence the free mark set on each slot afterwards.
    memset(static_cast<void*>(guilds), 0, sizeof guilds);
    for (cGuild& g : guilds) g.free = 1;
}

void cGuildStuff::LoadGuild(int32_t number, cWorldReader& reader) {
    // Returns before any line of the block is read, so the reader stays where it was.
    if (number < 1 || number >= kGuildSlots) {
        LOG('E', "invalid guild infmormation entry in orvpcs.wsc");
        return;
    }
    cGuild& g = guilds[number];
    // Lists are filled from entry 1 in file order and without gaps. A member saved from entry 5
    // with two empty entries before it comes back as entry 3, so entry numbers do not last across
    // a save and load.
    int32_t nextRecruit = 1;
    int32_t nextMember = 1;
    int32_t nextWar = 1;
    for (int32_t lines = 0; lines < kGuildBlockLines && reader.Next(); ++lines) {
        // Any line read claims the slot. If the reader ends at once, a free slot stays free and
        // the test after the loop skips the recount.
        g.free = 0;
        const char* t = reader.Token();
        const char* v = reader.Value();
        if (strcmp(t, "}") == 0) break;
        if (strcmp(t, "NAME") == 0)
            CopyText(g.name, sizeof g.name, v);
        else if (strcmp(t, "ABBREVIATION") == 0)
            CopyText(g.abbreviation, sizeof g.abbreviation, v);
        else if (strcmp(t, "CHARTER") == 0)
            CopyText(g.charter, sizeof g.charter, v);
        else if (strcmp(t, "WEBPAGE") == 0)
            CopyText(g.webpage, sizeof g.webpage, v);
        else if (strcmp(t, "TYPE") == 0)
            g.type = ReadItemNumber(v);
        else if (strcmp(t, "STONE") == 0)
            g.stone = ReadItemNumber(v);
        else if (strcmp(t, "MASTER") == 0)
            g.master = ReadItemNumber(v);
        else if (strcmp(t, "RECRUITS") == 0)
            g.recruitCount = ReadItemNumber(v);
        else if (strcmp(t, "MEMBERS") == 0)
            g.memberCount = ReadItemNumber(v);
        else if (strcmp(t, "WARS") == 0)
            g.warCount = ReadItemNumber(v);
        else if (strcmp(t, "RECRUIT") == 0) {
            // Entries beyond index 29 are read and dropped, as writing them would run past the
            // array.
            if (nextRecruit < kGuildListEntries) g.recruits[nextRecruit++] = ReadItemNumber(v);
        } else if (strcmp(t, "MEMBER") == 0) {
            if (nextMember < kGuildListEntries) g.members[nextMember++] = ReadItemNumber(v);
        } else if (strcmp(t, "WAR") == 0) {
            if (nextWar < kGuildWarEntries) g.wars[nextWar++] = ReadItemNumber(v);
        }
    }
    if (g.free != 0) return;
    // The counts follow the entries read, whatever the block said.
    g.memberCount = Filled(g.members, kGuildListEntries);
    g.recruitCount = Filled(g.recruits, kGuildListEntries);
    g.warCount = Filled(g.wars, kGuildWarEntries);
    if (g.type < 0 || g.type > 2) {
        LOG('W', "guild %i has the unknown type %i: loaded as a standard guild\n", number, g.type);
        g.type = 0;
    }
}

void cGuildStuff::SaveGuilds(std::string& out) const {
    for (int32_t n = 1; n < kGuildSlots; ++n) {
        const cGuild& g = guilds[n];
        if (g.free) continue;
        AppendKeyNumber(out, "SECTION GUILD", n);
        out.append("{\n");
        AppendKeyText(out, "NAME", g.name);
        AppendKeyText(out, "ABBREVIATION", g.abbreviation);
        AppendKeyNumber(out, "TYPE", g.type);
        AppendKeyText(out, "CHARTER", g.charter);
        AppendKeyText(out, "WEBPAGE", g.webpage);
        AppendKeyNumber(out, "STONE", g.stone);
        AppendKeyNumber(out, "MASTER", g.master);
        // Counted from the list, not taken from memberCount, so the number written agrees with the
        // MEMBER lines below it.
        AppendKeyNumber(out, "MEMBERS", Filled(g.members, kGuildListEntries));
        for (int32_t e = 1; e < kGuildListEntries; ++e)
            if (g.members[e] != 0) AppendKeyNumber(out, "MEMBER", g.members[e]);
        AppendKeyNumber(out, "RECRUITS", Filled(g.recruits, kGuildListEntries));
        for (int32_t e = 1; e < kGuildListEntries; ++e)
            if (g.recruits[e] != 0) AppendKeyNumber(out, "RECRUIT", g.recruits[e]);
        AppendKeyNumber(out, "WARS", Filled(g.wars, kGuildWarEntries));
        for (int32_t e = 1; e < kGuildWarEntries; ++e)
            if (g.wars[e] != 0) AppendKeyNumber(out, "WAR", g.wars[e]);
        out.append("}\n\n");
    }
}

namespace {

// Sees one side's declaration only, which is why GuildRelation asks it in both directions.
bool AtWarWith(const cGuild& g, int32_t other) {
    for (int32_t e = 1; e < kGuildWarEntries; ++e)
        if (g.wars[e] == other) return true;
    return false;
}

}  // namespace

int32_t cGuildStuff::GuildRelation(const cCharacter* first, const cCharacter* second) const {
    if (first == nullptr || second == nullptr) return 0;
    const int32_t a = first->guildNumber;
    const int32_t b = second->guildNumber;
    if (!IsGuildNumber(a) || !IsGuildNumber(b) || a == 0 || b == 0) return 0;
    if (a == b) return 1;
    const cGuild& ga = guilds[a];
    const cGuild& gb = guilds[b];
    // Order against Chaos is enmity by type alone, whatever the war lists hold. Any other pair
    // needs both lists: if guild 3 lists 7 but 7 does not list 3, the result is 0.
    if ((ga.type == 1 && gb.type == 2) || (ga.type == 2 && gb.type == 1)) return 2;
    if (AtWarWith(ga, b) && AtWarWith(gb, a)) return 2;
    return 0;
}

// Builds the text from the character's own title and the guild's abbreviation. Title "Smith" in an
// Order guild "ABC" gives "[Smith, ABC] [Order]"; with neither title nor abbreviation a standard
// guild gives "[none]". An empty result tells ShowTitle to send nothing.
std::string cGuildStuff::GuildTitleText(const cCharacter* c) const {
    if (c == nullptr) return {};
    const int32_t g = c->guildNumber;
    if (g < 1 || g >= kGuildSlots || c->guildToggle != 1) return {};
    const cGuild& guild = guilds[g];
    // The length is capped by the field size, so a field filled to its last byte without a closing
    // zero is not read past its end.
    std::string abbreviation(guild.abbreviation, strnlen(guild.abbreviation, sizeof guild.abbreviation));
    if (abbreviation.empty()) abbreviation = "none";
    const std::string title(c->guildTitle, strnlen(c->guildTitle, sizeof c->guildTitle));
    std::string text = "[";
    if (!title.empty()) text += title + ", ";
    text += abbreviation + "]";
    if (guild.type == 1) text += " [Order]";
    if (guild.type == 2) text += " [Chaos]";
    return text;
}

void cGuildStuff::ShowTitle(int32_t slot, const cCharacter* c) const {
    if (slot < 0) return;
    // A null character also yields an empty text, so c can be used freely after the next test.
    const std::string text = GuildTitleText(c);
    if (text.empty()) return;
    // Holds the speech header without its first three bytes, the packet number and the two-byte
    // length, which are not added here. Starting from zeros also pads a name shorter than its
    // field.
    uint8_t head[kSpeechHeaderSize - 3] = {};
    WriteU32BE(static_cast<uint32_t>(c->serial), head);
    head[4] = static_cast<uint8_t>(kSystemSpeakerModel >> 8);
    head[5] = static_cast<uint8_t>(kSystemSpeakerModel);
    head[6] = kSpeechRegular;
    head[7] = static_cast<uint8_t>(c->emoteColor >> 8);
    head[8] = static_cast<uint8_t>(c->emoteColor);
    head[9] = 0x00;
    head[10] = 0x03;
    memcpy(head + 11, c->name, strnlen(c->name, kSpeechNameSize));
    const uint8_t zero = 0;
    // The announced length must equal what follows: the full header, the text and one closing
    // zero. A text of 20 characters gives kSpeechHeaderSize + 21.
    packetBuilder.StartPacketConstruction(0x1C, static_cast<uint16_t>(kSpeechHeaderSize + text.size() + 1));
    packetBuilder.AddPacketData(head, sizeof head);
    packetBuilder.AddPacketData(text.data(), static_cast<uint16_t>(text.size()));
    packetBuilder.AddPacketData(&zero, 1);
    packetBuilder.finishpacket(slot);
}

int32_t cGuildStuff::GetGuildType(int32_t number) const {
    // 0 is also the type of a standard guild, so a caller cannot tell from the result whether the
    // guild exists.
    if (!IsGuildNumber(number) || guilds[number].free != 0) return 0;
    return guilds[number].type;
}

void cGuildStuff::DestroyShield(cCharacter* character, cWorldItem* shield) {
    if (shield == nullptr || !IsGuildShieldId(shield->GetId())) return;
    // Without a character there is no place for sound and sparkle, but the shield is still
    // removed. The caller must not use the shield pointer afterwards.
    if (character != nullptr) {
        SoundEffect(character, 0x01FE);
        StaticEffect(character, 0x372A, 9, 6);
    }
    RemoveItemFromView(shield, true);
    if (itemManager != nullptr) itemManager->DeleteItem(shield);
}

// Null stands for an empty entry as well as for a serial that finds no character, so a caller
// walking the list has to skip nulls and go on.
cCharacter* cGuildStuff::GetMember(int32_t guild, int32_t entry) const {
    if (guild < 1 || guild >= kGuildSlots || entry < 1 || entry >= kGuildListEntries) return nullptr;
    const int32_t serial = guilds[guild].members[entry];
    return serial != 0 ? FindCharBySerial(serial) : nullptr;
}

cCharacter* cGuildStuff::GetCandidate(int32_t guild, int32_t entry) const {
    if (guild < 1 || guild >= kGuildSlots || entry < 1 || entry >= kGuildListEntries) return nullptr;
    const int32_t serial = guilds[guild].recruits[entry];
    return serial != 0 ? FindCharBySerial(serial) : nullptr;
}

int32_t cGuildStuff::FindFreeEntry(int32_t guild, int32_t kind) const {
    // A search for a guild number does not look at the guild argument, so this comes before the
    // range check on it.
    if (kind == 1) {
        for (int32_t n = 1; n < kGuildSlots; ++n)
            if (guilds[n].free != 0) return n;
        return -1;
    }
    if (!IsGuildNumber(guild)) return -1;
    const cGuild& g = guilds[guild];
    switch (kind) {
    case 2: return FirstEmpty(g.members, kGuildListEntries);
    case 3: return FirstEmpty(g.recruits, kGuildListEntries);
    case 4: return FirstEmpty(g.wars, kGuildWarEntries);
    default: return -1;
    }
}

void cGuildStuff::TellGuild(int32_t guild, const char* text) const {
    if (!IsGuildNumber(guild) || text == nullptr) return;
    // Guild 0 passes the check above but reaches nobody, since GetMember returns null for it.
    for (int32_t e = 1; e < kGuildListEntries; ++e) {
        const cCharacter* member = GetMember(guild, e);
        // Online: playing on a connection.
        const int32_t s = member != nullptr ? member->GetSocket() : -1;
        if (s >= 0) SysMessage(s, text);
    }
}

void cGuildStuff::RemoveFromGuild(cCharacter* c) {
    if (c == nullptr || !IsGuildNumber(c->guildNumber)) return;
    cGuild& g = guilds[c->guildNumber];
    const int32_t entry = EntryOf(g.members, kGuildListEntries, c->serial);
    // A character whose guild does not list him is left entirely as he was, shields and guild
    // fields included.
    if (entry < 0) return;
    RemoveGuildShields(c);
    g.members[entry] = 0;
    --g.memberCount;
    ClearGuildFields(c);
}

void cGuildStuff::RemoveGuildShields(cCharacter* c) {
    if (c == nullptr) return;
    // Held shields go first, because a character without a backpack ends the method below.
    for (const uint16_t id : kShieldIds) c->DeleteHeldItemsById(id);
    cWorldItem* pack = c->GetBackpack();
    if (pack == nullptr) return;
    for (const uint16_t id : kShieldIds) pack->DeleteAmount(666, id, -1, -1);
}

void cGuildStuff::EraseGuild(int32_t guild) {
    if (!IsGuildNumber(guild)) return;
    cGuild& g = guilds[guild];
    // The stone has to be deleted before the record is cleared, which wipes its serial.
    if (cWorldItem* stone = g.stone != 0 ? FindItemBySerial(g.stone) : nullptr) {
        if (itemManager != nullptr) itemManager->DeleteItem(stone);
    }
    memset(static_cast<void*>(&g), 0, sizeof g);
    g.free = 1;
    // The erased slot is already marked free and is skipped here. Other guilds must lose the
    // number, or a new guild founded in this slot would inherit their war declarations.
    for (cGuild& other : guilds) {
        if (other.free != 0) continue;
        for (int32_t e = 1; e < kGuildWarEntries; ++e) {
            if (other.wars[e] != guild) continue;
            other.wars[e] = 0;
            --other.warCount;
        }
    }
}

void cGuildStuff::ElectMaster(int32_t guild) {
    if (guild < 1 || guild >= kGuildSlots) return;
    cGuild& g = guilds[guild];
    // Votes are counted by the entry of the chosen member. A fealty to someone outside the member
    // list finds no entry and is lost.
    int32_t votes[kGuildListEntries] = {};
    for (int32_t e = 1; e < kGuildListEntries; ++e) {
        const cCharacter* voter = GetMember(guild, e);
        if (voter == nullptr) continue;
        const int32_t chosen = EntryOf(g.members, kGuildListEntries, voter->guildFealty);
        if (chosen > 0) ++votes[chosen];
    }
    int32_t best = 0;
    int32_t bestEntry = -1;
    bool tie = false;
    for (int32_t e = 1; e < kGuildListEntries; ++e) {
        // A new high clears an earlier tie: votes of 3, 3, 4 elect the third entry, while 2, 3, 3
        // end in a tie. Without votes or on a tie g.master is not touched.
        if (votes[e] > best) {
            best = votes[e];
            bestEntry = e;
            tie = false;
        } else if (votes[e] == best && best > 0) {
            tie = true;
        }
    }
    if (bestEntry > 0 && !tie) g.master = g.members[bestEntry];
}

void cGuildStuff::CheckConsistency() {
    console.Write("checking guild data consistancy\n");
    bool corrected = false;
    for (int32_t n = 1; n < kGuildSlots; ++n) {
        cGuild& g = guilds[n];
        if (g.free != 0) continue;
        // A master of 0 is one not elected yet (a tie), not one who vanished.
        if (g.master != 0 && FindCharBySerial(g.master) == nullptr) {
            // The name is logged before EraseGuild, which wipes it.
            LOG('W', "guild: %s erased because guildmaster vanished", g.name);
            EraseGuild(n);
            corrected = true;
        } else if (FindItemBySerial(g.stone) == nullptr) {
            LOG('W', "guild: %s ereased because guildstone vanished", g.name);
            EraseGuild(n);
            corrected = true;
        } else {
            for (int32_t e = 1; e < kGuildListEntries; ++e) {
                if (g.members[e] == 0) continue;
                const cCharacter* member = FindCharBySerial(g.members[e]);
                // A member who counts himself in another guild is stale too.
                if (member != nullptr && member->guildNumber == n) continue;
                g.members[e] = 0;
                --g.memberCount;
                LOG('W', "guild: %s had an member that didnt exist anymore, removed\n", g.name);
                corrected = true;
            }
        }
    }
    // This pass must follow the one over the guilds: members of a guild erased there still carry
    // its number and are caught here by its free slot.
    if (charManager != nullptr) {
        cAllCharsIterator all;
        for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar()) {
            if (c->npc) continue;
            const int32_t number = c->guildNumber;
            if (!IsGuildNumber(number)) {
                LOG('W', "player %s has invalid guild info. cancled his/her guild membership", c->name);
            } else if (number != 0 && guilds[number].free != 0) {
                LOG('W', "player %s belongs to a guild that is no more. cancled his/her guild membership", c->name);
            } else {
                // Reached by players with a valid number, 0 included; the two branches above fall
                // through to the clearing.
                continue;
            }
            ClearGuildFields(c);
            corrected = true;
        }
    }
    if (corrected)
        LOG('W', "guild releated errors detected and corrected, check logs");
    else
        console.Write("no errors found\n");
}
