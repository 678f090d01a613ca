/*
 * Answers what players press and type in gumps. HandleGumpReply finds the character behind the
 * slot, offers the button to the virtue, tithing, add-menu and script gumps in that order, and
 * then picks a handler by gump type. Editing a property takes two rounds: ItemGump or CharGump
 * sends a text prompt carrying the field's index, and HandleGumpTextEntry later stores the typed
 * text under that index and shows the property gump again. The field tables and the switches that
 * write the fields must therefore use the same numbers. The player lists also work in two steps,
 * with the chosen row kept per slot in whoSelection.
 */
#include "interact/gumpreply.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/strutil.h"
#include "gm/commands.h"
#include "gm/disciplinetargets.h"
#include "interact/addmenugump.h"
#include "interact/dbl_single_click.h"
#include "interact/propertygumps.h"
#include "interact/scriptgumps.h"
#include "interact/tithinggump.h"
#include "interact/virtuegumps.h"
#include "interact/wholists.h"
#include "map/mapS.h"
#include "net/Network.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/entries.h"
#include "net/prompts.h"
#include "server/notoriety.h"
#include "society/guildstones.h"
#include "society/houseregister.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

// Filled by a lambda during static initialization, so both entries can be called before other code
// installs its own.
cGumpReplyEntries gumpReplyEntries = [] {
    cGumpReplyEntries e{};
    e.Reset();
    return e;
}();

namespace {

// Upper bound for the walks over worn items and over items nearby, should an iterator not come to
// an end.
constexpr int32_t kWalkLimit = 66665;
// Name fields hold 50 bytes with their terminator.
constexpr size_t kNameChars = 49;


// Null when the slot has no valid character, which is logged here; both public handlers then stop
// without an answer.
cCharacter* SlotChar(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

// One editable property. The index is at once the button in the property gump and the case in
// WriteItemField or WriteCharField. The maximum and the prompt go to the client with the text
// entry gump.
struct EntryField {
    int32_t index;
    uint16_t maximum;
    const char* prompt;
};

// A row added here needs a case of the same index in WriteItemField; without one the prompt
// appears, but the typed text is dropped. The prompt also says whether the text will be read as
// hex or decimal.
constexpr EntryField kItemFields[] = {
    {2, 50, "Enter a new name for the item. (# = default name)"},
    {3, 4, "Enter the new ID number for the item in hex."},
    {4, 4, "Enter the new hue for the item in hex."},
    {5, 4, "Enter the new X coordinate for the item in decimal."},
    {6, 4, "Enter the new Y coordinate for the item in decimal."},
    {7, 4, "Enter the new Z coordinate for the item in decimal."},
    {8, 4, "Enter the new type for the item in decimal."},
    {9, 4, "Enter the new itemhand for the item in decimal."},
    {10, 4, "Enter the new layer for the item in decimal."},
    {11, 4, "Enter the new amount for the item in decimal."},
    {12, 8, "Enter the new More for the item in hex."},
    {13, 8, "Enter the new MoreB for the item in hex."},
    {14, 1, "Enter the new stackable toggle for the item. (0/1)"},
    {15, 1, "Enter the new dyeable toggle for the item. (0/1)"},
    {16, 1, "Enter the new corpse toggle for the item. (0/1)"},
    {17, 5, "Enter the new LODAMAGE value for the item in decimal."},
    {18, 5, "Enter the new HIDAMAGE value for the item in decimal."},
    {19, 5, "Enter the new defence value for the item in decimal."},
    {20, 1, "Enter the new magic value for the item in decimal."},
    {21, 1, "Enter the new visible value for the item in decimal."},
    {22, 5, "Enter the new HP value for the item in decimal."},
    {23, 5, "Enter the new Max HP value for the item in decimal."},
    {24, 5, "Enter the new Speed value for the item in decimal."},
    {25, 5, "Enter the new Rank value for the item in decimal."},
    {26, 5, "Enter the new Value for the item in decimal."},
    {27, 5, "Enter the new Good value for the item in decimal."},
    {28, 5, "Enter the new Made Skill value for the item in decimal."},
    {29, 50, "Enter the new Creator name for the item."},
};

// The counterpart for characters, tied to WriteCharField. The numbers overlap with the item table
// but mean other fields, so the gump type has to decide which table is asked.
constexpr EntryField kCharFields[] = {
    {2, 50, "Enter a new Name for the character."},
    {3, 50, "Enter a new Title for the character."},
    {4, 4, "Enter a new X coordinate for the character in decimal."},
    {5, 4, "Enter a new Y coordinate for the character in decimal."},
    {6, 4, "Enter a new Z coordinate for the character in decimal."},
    {7, 3, "Enter a new Direction for the character in decimal."},
    {8, 4, "Enter a new Body Type for the character in hex."},
    {9, 4, "Enter a new Skin Hue for the character in hex."},
    {10, 3, "Enter a new Defence value for the character in decimal."},
    {11, 1, "Enter a new Hunger value for the character in decimal(0-6)."},
    {12, 5, "Enter a new Strength value for the character in decimal."},
    {13, 5, "Enter a new Dexterity value for the character in decimal."},
    {14, 5, "Enter a new Intelligence value for the character in decimal."},
    {15, 5, "Enter a new Karma value for the character in decimal."},
    {16, 5, "Enter a new Fame value for the character in decimal."},
    {17, 5, "Enter a new Kills value for the character in decimal."},
    {18, 5, "Enter a new Jail time for the character in seconds"},
};

// Takes the array by reference so that its length is deduced and both tables can be searched. The
// result points into the static table and stays valid; null means that the button names no field.
template <size_t N>
const EntryField* FieldOf(const EntryField (&table)[N], int32_t button) {
    for (const EntryField& f : table)
        if (f.index == button) return &f;
    return nullptr;
}

// Hair dye hues the dye gump may give.
bool HairHue(int32_t hue) {
    // Both ends of each range belong to it: 0x047B is allowed, while 0x047C falls into the gap
    // before 0x04B1.
    static constexpr int32_t kRanges[][2] = {{0x044D, 0x047B}, {0x04B1, 0x04C8}, {0x0515, 0x0534},
                                             {0x0582, 0x05A1}, {0x05DD, 0x05FC}, {0x0641, 0x0674},
                                             {0x08A5, 0x08A9}, {0x0961, 0x097C}};
    for (const auto& r : kRanges)
        if (hue >= r[0] && hue <= r[1]) return true;
    return false;
}

// A position on the object's own map plane.
bool OnPlane(uint8_t plane, int32_t x, int32_t y) { return PositionOnPlane(plane, x, y); }

// A name as typed must show as typed: cut to the field, no control
// characters, no blanks at its edges, not empty.
bool NameText(const std::string& text, std::string* out) {
    // Cut first, checked afterwards: when the 49th character of a longer text is a blank, the
    // whole text is refused, because the stored name would end in that blank.
    const std::string cut = text.substr(0, kNameChars);
    if (cut.empty() || cut.front() == ' ' || cut.back() == ' ') return false;
    for (char c : cut) {
        // char may be signed, and an accented letter such as 0xE9 would then be negative and count
        // as a control character. Through uint8_t, bytes from 0x80 up are accepted.
        const uint8_t u = static_cast<uint8_t>(c);
        if (u < 0x20 || u == 0x7F) return false;
    }
    *out = cut;
    return true;
}

void StoreName(char* field, const std::string& text) {
    std::string name;
    // Unfit text leaves the old name in place and reports nothing.
    if (!NameText(text, &name)) return;
    // The terminator is copied too: at most 49 characters and one zero byte, which just fills the
    // 50-byte field.
    memcpy(field, name.c_str(), name.size() + 1);
}

void ItemGump(int32_t slot, const GumpReplyPacket& reply) {
    // These two buttons name no field and end quietly, without the log entry that other unknown
    // buttons cause.
    if (reply.button == 0 || reply.button == 1) return;
    const EntryField* f = FieldOf(kItemFields, reply.button);
    if (f == nullptr) {
        LOG('E', "Unknown button pressed %i\n", reply.button);
        return;
    }
    // The 1 comes back as the type of the text reply and leads HandleGumpTextEntry to the item
    // branch; CharGump sends 2 for the character branch.
    SendTextEntryGump(slot, reply.serial, 1, static_cast<uint8_t>(f->index), f->maximum, f->prompt);
}

void CharGump(int32_t slot, const GumpReplyPacket& reply) {
    const EntryField* f = FieldOf(kCharFields, reply.button);
    if (f == nullptr) return;
    SendTextEntryGump(slot, reply.serial, 2, static_cast<uint8_t>(f->index), f->maximum, f->prompt);
}

void Resurrection(int32_t slot, cCharacter* ch, int32_t button) {
    if (button != 1) return;
    // The effect and the message depend on success, so a character that could not be raised sees
    // neither.
    if (!ch->Resurrect()) return;
    StaticEffect(ch, 0x376A, 9, 6);
    SysMessage(slot, "You have been resurrected.");
}

void WhoLists(int32_t slot, cCharacter* ch, int32_t button) {
    // Staff tools: the rights count when the button is pressed.
    if (!ch->HasGMRights()) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    // Buttons below 200 pick a row of the list, numbered from 7: button 10 is row 3. The row is
    // remembered for the slot, because the action buttons from 200 up do not say whom they mean.
    // Button 0 gives -7, for which no further gump is sent.
    if (button < 200) {
        const int32_t selection = button - 7;
        whoSelection[s] = selection;
        if (selection >= 0) cCommands::WhoUserGump(slot, 4, selection);
        return;
    }
    const int32_t selection = whoSelection[s];
    // The row is turned into a serial when the action is pressed, and the character is then looked
    // up anew, so one that has gone since ends in the message below.
    const int32_t listed = WhoListSerial(slot, selection);
    cCharacter* target = listed != 0 ? FindCharBySerial(listed) : nullptr;
    if (target == nullptr) {
        SysMessage(slot, "selected character not found");
        return;
    }
    switch (button) {
    case 200:
        // Played once before and once after the move, so the effect can show at both places.
        gumpReplyEntries.playGmMoveEffect(slot);
        ch->MoveToCoord(target->pos);
        gumpReplyEntries.playGmMoveEffect(slot);
        break;
    case 201: target->MoveToCoord(ch->pos); break;
    case 202:
        if (target == ch) {
            SysMessage(slot, "You cannot jail yourself!");
            break;
        }
        // JailTarget is given no duration, so the default time is put into the slot's addmitem
        // before the call.
        addmitem[s] = srvParms.DEFAULT_JAIL_TIME;
        JailTarget(slot, target->serial);
        break;
    case 203: ReleaseTarget(slot, target->serial); break;
    case 204: {
        if (target == ch) {
            SysMessage(slot, "You cannot kick yourself");
            break;
        }
        // Without a connection there is no socket to close, so this is sorted out before GetSocket
        // is used.
        if (!target->IsOnline()) {
            SysMessage(slot, "you cant kick an offline player");
            break;
        }
        SysMessage(slot, "Kicking player");
        const int32_t other = target->GetSocket();
        if (other >= 0 && Network != nullptr && Network->Disconnect(other, false)) {
            int32_t kept = slot;
            CorrectSockPositionAfterDisconnect(kept, other);
        }
        break;
    }
    default: LOG('E', "Fallout of switch\n"); break;
    }
}

void HouseGump(int32_t slot, cCharacter* ch, const GumpReplyPacket& reply) {
    // The gump reply is not asked which sign it belongs to; the sign is the one remembered for the
    // slot.
    cWorldItem* sign = FindItemBySerial(GetAddIdSerial(slot));
    // The sign's gump serves only whom the double-click would show it.
    if (sign == nullptr ||
        !(ch->IsOwnerOf(sign) || laterEntries.isOwnerAccount(sign, ch) || ch->HasGMRights()))
        return;
    cWorldItem* house = FindItemBySerial(static_cast<int32_t>(sign->GetMore()));
    const int32_t button = reply.button;
    // The cursors for eject, ban and the registry work on the house, so its serial replaces the
    // sign's in the slot before they open. Button 2 keeps the sign there, and button 20 changes
    // the sign directly.
    if (button != 2 && button != 20 && house != nullptr) SetAddIdSerial(slot, house->serial);
    switch (button) {
    case 0: break;
    case 2: TargetCursor(slot, 227, "Select person to transfer ownership to."); break;
    case 3:
        if (house != nullptr) gumpReplyEntries.demolishHouse(slot, house);
        break;
    case 4: TargetCursor(slot, 228, "Select person to eject from house."); break;
    case 5: TargetCursor(slot, 229, "Select person to ban from house."); break;
    case 6:
    case 8: TargetCursor(slot, 231, "Select person to remove from house registry."); break;
    case 7: TargetCursor(slot, 230, "Select person to make a friend of the house."); break;
    case 20: {
        // Only the low 16 bits count, read as signed: 0 and graphics from 0x8000 up come out as
        // not positive and change nothing.
        const int16_t graphic = static_cast<int16_t>(reply.firstSwitch & 0xFFFF);
        if (graphic > 0) {
            sign->SetId(static_cast<uint16_t>(graphic));
            sign->Refresh();
            SysMessage(slot, "House sign changed.");
        }
        break;
    }
    default: {
        char text[64];
        snprintf(text, sizeof text, "HouseGump Called - Button=%i", button);
        SysMessage(slot, text);
        break;
    }
    }
}

void HairDye(int32_t slot, cCharacter* ch, const GumpReplyPacket& reply) {
    if (reply.button != 1) return;
    const int16_t hue = static_cast<int16_t>(reply.firstSwitch & 0xFFFF);
    // The hue comes from the client, so it is checked against the allowed ranges again. Values
    // from 0x8000 up turn negative through the cast and fail too.
    if (!HairHue(hue)) return;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kWalkLimit; ++n) {
        cWorldItem* worn = ch->NextEquippedItem(cursor);
        if (worn == nullptr) break;
        // The walk goes on after a match, so items on layer 11 and on layer 16 are both dyed if
        // worn.
        if (worn->layer != 11 && worn->layer != 16) continue;
        worn->SetColor(static_cast<uint16_t>(hue));
        worn->Refresh();
        SysMessage(slot, "You have successively dyed your hair.");
    }
}

void Logout(int32_t slot, cCharacter* ch, int32_t button) {
    if (button != 1) return;
    if (Network != nullptr) Network->Disconnect(slot, false);
    // From here on the character is used and the slot no longer is, since the connection has just
    // been told to end.
    cAreaItemIterator area(ch->pos);
    cWorldItem* bedding = nullptr;
    for (int32_t n = 0; n < kWalkLimit && bedding == nullptr; ++n) {
        cWorldItem* item = area.Next();
        if (item == nullptr) break;
        const uint16_t id = item->GetId();
        // The bedding has to lie on the ground, less than 3 away, and be movable for this
        // character. The first match ends the search.
        if ((id == 0x0A55 || id == 0x0A58) && item->contSerial == -1 && ch->DistanceToItem(item) < 3 &&
            ch->CanMoveItem(item))
            bedding = item;
    }
    cWorldItem* pack = ch->GetBackpack();
    // Both are needed before anything is changed; without a backpack the bedding stays as it lies.
    if (bedding == nullptr || pack == nullptr) return;
    bedding->SetId(0x0A58);
    pack->AddItem(bedding, -1, -1, true);
}

void WriteItemField(cWorldItem* item, int32_t index, const std::string& text) {
    const char* t = text.c_str();
    // Parsed for every field, even for names and hex values; those cases ignore it and read the
    // text themselves.
    const int32_t dec = ParseDecimalText(t);
    switch (index) {
    case 2:
        if (text == "#") memcpy(item->name, "#", 2);
        else StoreName(item->name, text);
        break;
    case 3: item->SetId(static_cast<uint16_t>(ParseHexText(t))); break;
    case 4: item->SetColor(static_cast<uint16_t>(ParseHexText(t))); break;
    case 5:
    case 6:
    case 7: {
        // One case serves all three coordinates: it starts from the present position and replaces
        // the one that was typed, because MoveTo needs the full set.
        int32_t x = item->pos.x;
        int32_t y = item->pos.y;
        int32_t z = item->pos.z;
        if (index == 5) x = dec;
        if (index == 6) y = dec;
        // Cut to a signed byte, so 200 is stored as -56.
        if (index == 7) z = static_cast<int8_t>(dec);
        // The map bounds apply to items lying in the world. Inside a container x and y are a spot
        // in its window, so the 16-bit range below is the only limit there.
        if (item->contSerial == -1 && !OnPlane(item->pos.plane, x, y)) break;
        if (x < 0 || x > 0xFFFF || y < 0 || y > 0xFFFF) break;
        item->MoveTo(x, y, z);
        break;
    }
    case 8: item->type = dec; break;
    case 9: item->hand = dec; break;
    case 10: item->layer = static_cast<uint8_t>(dec); break;
    case 11: item->amount = static_cast<uint16_t>(dec); break;
    case 12: item->SetMore(static_cast<uint32_t>(ParseHexText(t))); break;
    case 13: item->SetMoreB(static_cast<uint32_t>(ParseHexText(t))); break;
    case 14: item->pileable = static_cast<uint8_t>(dec); break;
    case 15: item->dyeable = static_cast<uint8_t>(dec); break;
    case 16: item->corpse = static_cast<uint8_t>(dec); break;
    case 17: item->loDamage = dec; break;
    case 18: item->hiDamage = dec; break;
    case 19: item->def = dec; break;
    // An entered 3 is stored as 2; other values are cut to a byte.
    case 20: item->movable = static_cast<uint8_t>(dec == 3 ? 2 : dec); break;
    case 21: item->visible = static_cast<uint8_t>(dec); break;
    case 22: item->hp = dec; break;
    case 23: item->maxHp = dec; break;
    case 24: item->spd = dec; break;
    case 25: item->rank = dec; break;
    case 26: item->value = dec; break;
    case 27: item->good = dec; break;
    case 28: item->madeWithSkill = dec; break;
    case 29: StoreName(item->creator, text); break;
    default: break;
    }
}

void WriteCharField(cCharacter* c, int32_t index, const std::string& text) {
    const char* t = text.c_str();
    const int32_t dec = ParseDecimalText(t);
    switch (index) {
    case 2: StoreName(c->name, text); break;
    case 3: StoreName(c->title, text); break;
    case 4:
    case 5: {
        // Cut to 16 bits before the map check: -1 becomes 65535 and is then judged like any other
        // coordinate. The axis that was not typed keeps its present value.
        const int32_t x = index == 4 ? static_cast<uint16_t>(dec) : c->pos.x;
        const int32_t y = index == 5 ? static_cast<uint16_t>(dec) : c->pos.y;
        if (!OnPlane(c->pos.plane, x, y)) break;
        c->SetPosition(x, y, c->pos.z);
        break;
    }
    case 6: c->SetPosition(c->pos.x, c->pos.y, static_cast<int8_t>(dec)); break;
    // Keeps the lower four bits, so 18 is stored as 2.
    case 7: c->dir = static_cast<uint8_t>(dec & 0x0F); break;
    case 8: {
        const int32_t v = ParseHexText(t);
        if (v < 0 || v > 993) break;
        // trueBody changes along with the shown body, so both name the same one afterwards.
        // Numbers outside 0 to 993 leave both unchanged.
        c->trueBody = static_cast<uint16_t>(v);
        c->SetBody(static_cast<uint16_t>(v));
        // Bodies from 400 up do not keep a skin hue with bit 0x4000; it becomes 0xF000. The hue
        // case below applies the same rule from the other side, so the order in which body and hue
        // are edited makes no difference.
        if ((c->skin & 0x4000) != 0 && v >= 400 && c->skin != 0x8000) c->skin = c->trueSkin = 0xF000;
        break;
    }
    case 9: {
        const int32_t w = ParseHexText(t);
        const uint16_t body = c->GetBody();
        if ((w & 0x4000) != 0 && body >= 400 && body <= 993) c->skin = c->trueSkin = 0xF000;
        else if (w != 0x8000) c->skin = c->trueSkin = static_cast<uint16_t>(w);
        break;
    }
    case 10: c->def = dec; break;
    // Held within 0 to 6: -3 is stored as 0 and 9 as 6.
    case 11: c->hunger = dec < 0 ? 0 : dec > 6 ? 6 : dec; break;
    case 12: c->SetBaseStrength(static_cast<int16_t>(dec)); break;
    case 13: c->SetBaseDexterity(static_cast<int16_t>(dec)); break;
    case 14: c->SetBaseIntelligence(static_cast<int16_t>(dec)); break;
    case 15: c->karma = BoundedKarma(dec); break;
    case 16: c->fame = BoundedFame(dec); break;
    case 17: c->kills = dec; break;
    case 18: c->jailTimer.SetSeconds(static_cast<uint32_t>(dec)); break;
    default: break;
    }
}

}  // namespace

void HandleGumpReply(int32_t slot, const GumpReplyPacket& reply) {
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) return;
    const int32_t button = reply.button;
    const int32_t type = reply.type;
    // The virtue gumps are asked first because they recognize their buttons by number and type
    // together; after a match nothing further may act on the same press.
    if (virtueGumps != nullptr && virtueGumps->IsMainGumpButton(button, type)) {
        virtueGumps->SendMainGump(slot);
        return;
    }
    if (virtueGumps != nullptr && virtueGumps->IsSubGumpButton(button, type)) {
        virtueGumps->SendSubGump(slot);
        return;
    }
    // No gump was sent for the virtue button: nothing else may follow from it.
    if (type == kVirtueButtonGumpType) return;
    // Its result does not end the handling, so the same reply goes on to the checks below.
    TithingGumpManager(button, type, slot);
    // Its button ids all lie above 10000: none of them is a script gump.
    if (AddMenuGumpManager(button, type, slot)) return;
    if (button > 10000) {
        // The script number is the distance above 10000: button 10005 opens script gump 5. This
        // comes before the switch, so the gump type plays no part for such buttons.
        SendScriptGump(slot, button - 10000, nullptr);
        return;
    }
    // Types without a case here are ignored silently.
    switch (type) {
    case 1: ItemGump(slot, reply); break;
    case 2: CharGump(slot, reply); break;
    case 3: Resurrection(slot, ch, button); break;
    case 4: WhoLists(slot, ch, button); break;
    case 5: HouseGump(slot, ch, reply); break;
    case 6: HairDye(slot, ch, reply); break;
    case 8: Logout(slot, ch, button); break;
    default: break;
    }
}

void HandleGumpTextEntry(int32_t slot, const TextEntryReplyPacket& reply) {
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) return;
    // A cancelled entry answers nothing.
    if (reply.ok && guildManager != nullptr) guildManager->TextEntryReply(slot, reply.type, reply.index, reply.text.c_str());
    if (reply.type == 1) {
        // The rights are asked when the text arrives, not taken over from the moment the prompt
        // was opened, so rights lost in between count.
        if (!ch->HasGMRights()) return;
        cWorldItem* item = FindItemBySerial(reply.serial);
        if (item == nullptr) return;
        // A cancelled entry writes nothing, but the property gump is still sent again below, so
        // the editor returns to it.
        if (reply.ok) {
            WriteItemField(item, reply.index, reply.text);
            item->Refresh();
        }
        SendPropertyGump(slot, reply.serial);
    } else if (reply.type == 2) {
        if (!ch->HasGMRights()) return;
        cCharacter* target = FindCharBySerial(reply.serial);
        if (target == nullptr) return;
        // Copied before the write, since the coordinate fields move the character and
        // TeleportRedraw needs the place it left. The redraw follows any accepted field, so a new
        // name or hue shows as well.
        const cCoord old = target->pos;
        if (reply.ok) {
            WriteCharField(target, reply.index, reply.text);
            TeleportRedraw(target, old, false);
        }
        SendPropertyGump(slot, reply.serial);
    }
}

void cGumpReplyEntries::Reset() {
    // The starting entries: demolishing goes to DemolishHouse, and the move effect is an empty
    // function, so it can be called without a test for null. Calling Reset later discards whatever
    // was installed in between.
    demolishHouse = DemolishHouse;
    playGmMoveEffect = [](int32_t) {};
}
