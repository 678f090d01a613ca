// World building commands: placing items and NPCs, filling a rectangle with
// tiles, duplicating, renaming, wander areas and triggers. Most store their
// arguments and send a cursor whose callback finishes the work.
#include "gm/buildcmds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "core/worldtables.h"
#include "gm/cmdtable.h"
#include "gm/commands.h"
#include "gm/targeting.h"
#include "interact/addmenugump.h"
#include "interact/menus.h"
#include "map/mapS.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/prompts.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kItemSerialBase = 0x40000000;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// Only the low eight bits of the parsed number are kept, so 0x1F4 becomes 0xF4.
uint8_t HexByte(int32_t n) { return static_cast<uint8_t>(TokenHex(n)); }

// Keeps the text for the callback that runs when the player answers the cursor. It is cut to
// kCommandTextMax characters, and the copy is also bounded by the size of the slot's buffer.
void StoreText(int32_t slot, const std::string& text) {
    CopyBounded(commandtext[S(slot)], sizeof commandtext[0], text.substr(0, kCommandTextMax).c_str());
}

// Control characters become blanks: the text goes into the world file.
std::string Printable(std::string text) {
    // The cast matters where char is signed: without it bytes from 0x80 up would compare as
    // negative and accented letters would be blanked too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// Joins the two stored bytes with addid1 as the high one: 0x0E and 0x21 give 0x0E21.
uint16_t AddId(int32_t slot) { return static_cast<uint16_t>(addid1[S(slot)] << 8 | addid2[S(slot)]); }

void ClearAddId(int32_t slot) {
    addid1[S(slot)] = 0;
    addid2[S(slot)] = 0;
}

}  // namespace

bool PileableGraphic(uint16_t id) { return (SeekTile(id).flags & kTileStackable) != 0; }

bool TileBoxFits(const cCharacter* ch, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x2 < x1 || y2 < y1) return true;  // nothing to place
    // Edges count as part of the box, hence the + 1: 0 to 99 on both axes is 10000 tiles and fits,
    // while 0 to 100 by 0 to 99 is 10100 and does not. The sides are computed in 64 bits because
    // the difference of two typed int32_t values may not fit in 32.
    const int64_t tiles = (int64_t{x2} - x1 + 1) * (int64_t{y2} - y1 + 1);
    if (tiles > kMaxTileBox) return false;
    const uint8_t plane = ch->pos.plane;
    // Only two opposite corners are tested, which covers the tiles between them as long as a plane
    // is a rectangle.
    return PositionOnPlane(plane, x1, y1) && PositionOnPlane(plane, x2, y2);
}

// Places one item at the feet of the slot's character, at the height the caller chose. The graphic
// must already be in addid1 and addid2; both are cleared at the end, even when no item could be
// made.
void cCommands::AddItemAtGM(int32_t slot, int8_t z) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    const uint16_t id = AddId(slot);
    cWorldItem* item = itemManager->SpawnItem(ch, 1, "#", PileableGraphic(id), id, 0, false);
    if (item != nullptr) {
        // The item is detached from any container before it gets a world position, and Refresh
        // comes last so that it shows the final state.
        item->SetContSerial(-1);
        item->pos.plane = ch->pos.plane;
        item->MoveTo(ch->pos.x, ch->pos.y, z);
        item->doorFlag = 0;
        item->priv = 0;
        item->Refresh();
    }
    ClearAddId(slot);
}

// Finishes ITRIG, whose row in the command table asks for cursor 200. The new value was put in
// addx before the cursor went out; a reply that names no item changes nothing.
void cCommands::ItemTriggerTarget(const TargetContext& t) {
    if (t.item == nullptr) return;
    t.item->trigger = addx[S(t.slot)];
    SysMessage(t.slot, "Item triggered");
}

void cCommands::NpcTriggerTarget(const TargetContext& t) {
    if (t.character == nullptr) return;
    t.character->trigger = addx[S(t.slot)];
    SysMessage(t.slot, "NPC triggered");
}

void cCommands::TriggerTypeTarget(const TargetContext& t) {
    if (t.item == nullptr) return;
    t.item->trigType = addx[S(t.slot)];
    SysMessage(t.slot, "Trigger type set");
}

void cCommands::TriggerWordTarget(const TargetContext& t) {
    if (t.character == nullptr) return;
    // The copy is limited by the size of trigWord, so a stored text longer than that field is cut
    // to fit it.
    CopyBounded(t.character->trigWord, sizeof t.character->trigWord, commandtext[S(t.slot)]);
    SysMessage(t.slot, "Trigger word set");
}

// Only sends three messages. The creature picked is neither read nor changed.
void cCommands::Possess(const TargetContext& t) {
    SysMessage(t.slot, "wiping wordfile, hold on...");
    SysMessage(t.slot, "just kidding");
    SysMessage(t.slot, "command currently disabled");
}

// ---- Handlers ----

void command_add(int32_t slot) {
    // tokencount includes the command word itself, so 1 means the command was typed without
    // arguments and the menu is opened instead.
    if (tokencount == 1) {
        SendAddMenuGump(slot, 1);
        return;
    }
    if (tokencount != 3) {
        SysMessage(slot, "Syntax error. Usage: /add <id1> <id2>");
        return;
    }
    addid1[S(slot)] = HexByte(1);
    addid2[S(slot)] = HexByte(2);
    // Multi graphics are placed through house placement, not by this cursor.
    if (addid1[S(slot)] < 0x40) TargetCursor(slot, 0, "Select location for item.");
}

void command_addx(int32_t slot) {
    if (tokencount != 3 && tokencount != 4) return;
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    addid1[S(slot)] = HexByte(1);
    addid2[S(slot)] = HexByte(2);
    // A fourth token gives the height; without it the character's own z is used. AddItemAtGM
    // clears the stored graphic afterwards.
    cCommands::AddItemAtGM(slot, tokencount == 4 ? static_cast<int8_t>(TokenInt(3)) : ch->pos.z);
}

void command_additem(int32_t slot) {
    if (tokencount != 2) return;
    addmitem[S(slot)] = TokenInt(1);
    // The buffer holds the longest possible text: with the number -2147483648 the prompt has 47
    // characters.
    char prompt[64];
    snprintf(prompt, sizeof prompt, "Select location for item. [Number: %i]", addmitem[S(slot)]);
    TargetCursor(slot, 26, prompt);
}

// The number of arguments picks the kind of NPC. Two hex bytes are kept as a graphic for
// AddDummyNpcTarget on cursor 33; a single number goes to AddNpcTarget on cursor 27. Any other
// count is ignored without a message.
void command_addnpc(int32_t slot) {
    if (tokencount == 3) {
        addid1[S(slot)] = HexByte(1);
        addid2[S(slot)] = HexByte(2);
        TargetCursor(slot, 33, "Select location for the NPC.");
    } else if (tokencount == 2) {
        addmitem[S(slot)] = TokenInt(1);
        TargetCursor(slot, 27, "Select location for the NPC.");
    }
}

void command_dupe(int32_t slot) {
    // Without an argument the value is 1. It is kept in one byte, so 300 would be stored as 44.
    addid1[S(slot)] = tokencount == 2 ? static_cast<uint8_t>(TokenInt(1)) : 1;
    TargetCursor(slot, 110, "Select an item to dupe.");
}

void command_tile(int32_t slot) {
    if (tokencount != 3) return;
    addid1[S(slot)] = HexByte(1);
    addid2[S(slot)] = HexByte(2);
    // Forgets a corner left over from a box that was begun and never finished. Without this,
    // SecondCorner would take the first click as the second and fill from the old corner.
    clickx[S(slot)] = -1;
    clicky[S(slot)] = -1;
    TargetCursor(slot, 198, "Select first corner of bounding box.");
}

void command_tilew(int32_t slot) {
    if (tokencount != 8) {
        SysMessage(slot, "Format: /tilew ID1 ID2 X1 X2 Y1 Y2 Z");
        return;
    }
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    addid1[S(slot)] = HexByte(1);
    addid2[S(slot)] = HexByte(2);
    const uint16_t id = AddId(slot);
    // The arguments come as X1 X2 Y1 Y2, while TileBoxFits takes x1, y1, x2, y2. The corners are
    // not sorted: a box typed with X1 above X2 passes the check as empty, and the loops then place
    // nothing.
    const int32_t x1 = TokenInt(3), x2 = TokenInt(4), y1 = TokenInt(5), y2 = TokenInt(6);
    const int8_t z = static_cast<int8_t>(TokenInt(7));
    if (!TileBoxFits(ch, x1, y1, x2, y2)) {
        SysMessage(slot, kTileBoxTooLarge);
        ClearAddId(slot);
        return;
    }
    const bool pileable = PileableGraphic(id);
    for (int32_t x = x1; x <= x2; ++x)
        for (int32_t y = y1; y <= y2; ++y) {
            cWorldItem* item = itemManager->SpawnItem(ch, 1, "#", pileable, id, 0, false);
            // A failed spawn skips just this tile and the fill goes on, unlike FillBox, which
            // stops at the first failure.
            if (item == nullptr) continue;
            item->priv = static_cast<uint8_t>(item->priv & ~0x01);
            item->SetContSerial(-1);
            item->pos.plane = ch->pos.plane;
            item->MoveTo(x, y, z);
            item->Refresh();
        }
    ClearAddId(slot);
}

void command_gmopen(int32_t slot) {
    // The typed number is read as hex but the default is decimal: typing 15 gives the same value,
    // 21, as leaving it out.
    addmitem[S(slot)] = tokencount == 2 ? TokenHex(1) : 21;
    TargetCursor(slot, 115, "Select the character to open the container on.");
}

void command_ls(int32_t slot) {
    if (tokencount != 2) return;
    addid1[S(slot)] = 255;
    // The type target writes addx as TYPE.
    addx[S(slot)] = 255;
    TargetCursor(slot, 6, "Select item to make Landsmith compatible.");
}

void command_rename(int32_t slot) {
    if (tokencount < 2) return;
    StoreText(slot, commandManager->RestOfLine());
    TargetCursor(slot, 1, "Select item or character to rename.");
}

void command_rename2(int32_t slot) {
    if (tokencount < 2) return;
    // RENAME and RENAME2 share cursor 1, so the 1 in addx is how this command tells the callback
    // which of the two was used.
    addx[S(slot)] = 1;
    StoreText(slot, commandManager->RestOfLine());
    TargetCursor(slot, 1, "Select item or character to rename.");
}

void command_title(int32_t slot) {
    if (tokencount < 2) return;
    StoreText(slot, commandManager->RestOfLine());
    TargetCursor(slot, 47, "Select character to change the title of.");
}

void command_wtrig(int32_t slot) {
    if (tokencount < 2) return;
    // Verbatim after the prefix, the word and one separator.
    const std::string line = commandline;
    // Works out where the argument starts in the raw line. For "/WTRIG hello" with a one-character
    // prefix, word is 1 + 5 = 6 and the text begins at 7, after the blank. A line that ends at or
    // before that blank gives an empty trigger word.
    const size_t word = static_cast<size_t>(commandManager->prefixLength) + strlen("WTRIG");
    const std::string rest = line.size() > word + 1 ? line.substr(word + 1) : std::string();
    StoreText(slot, Printable(rest));
    TargetCursor(slot, 203, "Select the NPC to set trigger word on.");
}

void command_npcrect(int32_t slot) {
    if (tokencount != 5) return;
    // The four numbers wait in addx, addy, addx2 and addy2 in the order typed. They are not sorted
    // or checked here.
    addx[S(slot)] = TokenInt(1);
    addy[S(slot)] = TokenInt(2);
    addx2[S(slot)] = TokenInt(3);
    addy2[S(slot)] = TokenInt(4);
    TargetCursor(slot, 67, "Select the NPC to set the bounding rectangle for.");
}

void command_npccircle(int32_t slot) {
    if (tokencount != 4) return;
    addx[S(slot)] = TokenInt(1);
    addy[S(slot)] = TokenInt(2);
    // The third number goes into addx2, leaving addy2 as it was.
    addx2[S(slot)] = TokenInt(3);
    TargetCursor(slot, 59, "Select the NPC to set the bounding circle for.");
}

void command_npcwander(int32_t slot) {
    if (tokencount != 2) return;
    addx[S(slot)] = TokenInt(1);
    TargetCursor(slot, 60, "Select the NPC to set the wander method for.");
}

void command_command(int32_t slot) {
    // The words are indexed below, so their own count is checked as well as tokencount.
    if (tokencount < 2 || commandManager->words.size() < 2) return;
    const std::string keyword = commandManager->words[1];
    const std::string value = commandManager->words.size() > 2 ? commandManager->words[2] : std::string();
    std::string upper = keyword;
    // The uppercase copy is used only for the comparisons; DoMenuCommand receives the keyword as
    // it was typed. The cast is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // A menu command that is also a staff command needs that command's clearance.
    const std::string command = upper == "NPC" ? "ADDNPC" : upper;
    static const char* const kGuarded[] = {"GMMENU", "ITEMMENU", "ADDITEM", "POLY", "SKIN",
                                           "LIGHT",  "GCOLLECT", "GOPLACE", "ADDNPC"};
    // Without this check, anyone allowed to use COMMAND could reach these commands through the
    // menu path without their own clearance. "npc" is looked up as ADDNPC, the name that carries
    // the clearance in the command table. A menu command added to the guarded list must be spelled
    // as in that table, in capitals.
    for (const char* guarded : kGuarded) {
        if (command != guarded) continue;
        const cCharacter* ch = ReportedCurrChar(slot);
        if (ch == nullptr) return;
        if (!HasCommandClearance(ch, guarded)) {
            SysMessage(slot, "Access denied.");
            return;
        }
    }
    // Only writes a log entry; the menu command still runs.
    if (upper == "ADDITEM" && itemmake[S(slot)].maxSkill == 0)
        LOG('E', "assert (%s) failed\n", "itemmake[s].maxskill!=0");
    DoMenuCommand(slot, keyword, value);
}

// Ties cursor numbers to the functions that finish the work. A number here must equal the one
// passed to TargetCursor or listed in the command table's requests: command_tile sends 198, so 198
// must lead to TileBoxTarget. Changing a number in one place only sends the reply to the wrong
// callback or to none.
void InstallBuildTargets() {
    SetTargetCallback(200, &cCommands::ItemTriggerTarget);
    SetTargetCallback(201, &cCommands::NpcTriggerTarget);
    SetTargetCallback(202, &cCommands::TriggerTypeTarget);
    SetTargetCallback(203, &cCommands::TriggerWordTarget);
    SetTargetCallback(212, &cCommands::Possess);
    SetTargetCallback(0, &AddItemTarget);
    SetTargetCallback(2, &TeleTarget);
    SetTargetCallback(8, &cTargets::XgoTarget);
    SetTargetCallback(26, &cTargets::AddScriptItemTarget);
    SetTargetCallback(27, &cTargets::AddNpcTarget);
    SetTargetCallback(33, &AddDummyNpcTarget);
    SetTargetCallback(110, &cTargets::DupeTarget);
    // The cast picks the BringTarget overload that takes a TargetContext.
    SetTargetCallback(136, static_cast<void (*)(const TargetContext&)>(&cTargets::BringTarget));
    SetTargetCallback(214, &TeleStuffTarget);
    SetTargetCallback(215, &TeleStuffPlaceTarget);
    SetTargetCallback(251, &cTargets::NewXTarget);
    SetTargetCallback(252, &cTargets::NewYTarget);
    SetTargetCallback(253, &cTargets::IncXTarget);
    SetTargetCallback(254, &cTargets::IncYTarget);
    SetTargetCallback(262, &CloneNpcTarget);
    SetTargetCallback(198, &TileBoxTarget);
    SetTargetCallback(199, &cTargets::WipeTarget);
    SetTargetCallback(299, &TileScriptBoxTarget);
    SetTargetCallback(300, &KillNpcsBoxTarget);
    SetTargetCallback(301, &SwapTarget);
}
