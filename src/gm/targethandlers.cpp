/*
 * Finishes a staff target once the player has answered the cursor. Acquire takes the serial from
 * the slot's reply, looks the object up and passes it to OnChar or OnItem, or tells the slot why
 * it was refused. What the command was given earlier waits in per-slot globals (addx, addy,
 * addid1, commandtext), so those must keep their values until the answer arrives.
 */
#include "gm/targethandlers.h"

#include <cstring>

#include "core/globalstate.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/packetbuilder.h"
#include "net/soundpackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Serials from here up belong to items, lower ones to characters.
constexpr int32_t kItemSerialBase = 0x40000000;
constexpr uint32_t kNameTextMax = 49;
// First refused amount: 64000 passes, and it still fits the 16-bit amount field.
constexpr int32_t kAmountLimit = 64001;
constexpr int32_t kLightningBolts = 334;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// Both heights are set before the redraw, so the character is drawn with pos.z and dispZ in
// agreement.
void SetZ(cCharacter* target, int8_t z) {
    target->pos.z = z;
    target->dispZ = z;
    DrawGamePlayer(target);
}

void SetZ(cWorldItem* item, int8_t z) {
    item->pos.z = z;
    item->Refresh();
}

}  // namespace

bool AcceptStaffText(int32_t slot, const char* text) {
    const size_t n = strnlen(text, kCommandTextMax + 1);
    if (n > kNameTextMax) {
        SysMessage(slot, "That text is too long.");
        return false;
    }
    // The n > 0 test comes first because text[n - 1] would index before the buffer on empty text.
    bool clean = n > 0 && text[0] != ' ' && text[n - 1] != ' ';
    for (size_t i = 0; clean && i < n; ++i) {
        // Compared unsigned, so bytes from 0x80 up pass. As a signed char, 0xE9 would be -23 and
        // be refused as a control character.
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c < 0x20 || c == 0x7F) clean = false;
    }
    if (!clean) SysMessage(slot, "That text is not allowed.");
    return clean;
}

// Big-endian: the bytes 40 00 00 05 give 0x40000005, an item. The result is also kept in the
// serial field for Acquire.
int32_t cTargetHandler::ReadSerial() {
    serial = static_cast<int32_t>(ReadU32BE(buffer[S(slot)].Data() + 7));
    return serial;
}

// The serial's range picks the lookup. OnItem takes no argument, so the item field must be set
// before it is called.
void cObjectTargetHandler::Acquire() {
    ReadSerial();
    if (serial >= kItemSerialBase) {
        item = FindItemBySerial(serial);
        if (item == nullptr) {
            SysMessage(slot, "That is not a valid item.");
            return;
        }
        OnItem();
        return;
    }
    character = FindCharBySerial(serial);
    if (character == nullptr) {
        SysMessage(slot, "That is not a valid character.");
        return;
    }
    OnChar(character);
}

void cCharTargetHandler::Acquire() {
    ReadSerial();
    character = FindCharBySerial(serial);
    if (character == nullptr) {
        SysMessage(slot, "That is not a character.");
        return;
    }
    OnChar(character);
}

void cItemTargetHandler::Acquire() {
    ReadSerial();
    item = FindItemBySerial(serial);
    if (item == nullptr) {
        SysMessage(slot, "That is not an item.");
        return;
    }
    OnItem();
}

void cRenameTarget::OnChar(cCharacter* target) {
    const char* text = commandtext[S(slot)];
    if (!AcceptStaffText(slot, text)) return;
    CopyBounded(target->name, sizeof target->name, text);
}

void cRenameTarget::OnItem() {
    const char* text = commandtext[S(slot)];
    if (!AcceptStaffText(slot, text)) return;
    // An addx of 1 renames name2; any other value renames name.
    if (addx[S(slot)] == 1)
        CopyBounded(item->name2, sizeof item->name2, text);
    else
        CopyBounded(item->name, sizeof item->name, text);
}

void cRemoveTarget::OnChar(cCharacter* target) {
    // Refused when the account is 0 or higher and npc is zero; either a negative account or the
    // npc flag permits deletion.
    if (target->account < 0 || target->npc) {
        SysMessage(slot, "Removing character.");
        charManager->DeleteChar(target);
    } else {
        SysMessage(slot, "You can't delete players");
    }
}

void cRemoveTarget::OnItem() {
    SysMessage(slot, "Removing item.");
    itemManager->DeleteItem(item);
}

// The low byte is read as signed, so a typed 250 sets height -6.
void cSetZTarget::OnChar(cCharacter* target) { SetZ(target, static_cast<int8_t>(addx[S(slot)] & 0xFF)); }
void cSetZTarget::OnItem() { SetZ(item, static_cast<int8_t>(addx[S(slot)] & 0xFF)); }

void cAddZTarget::OnChar(cCharacter* target) {
    // Masking keeps sums below zero intact: 3 plus -10 is -7, masked to 0xF9, which casts back to
    // -7.
    SetZ(target, static_cast<int8_t>((target->pos.z + addx[S(slot)]) & 0xFF));
}
void cAddZTarget::OnItem() { SetZ(item, static_cast<int8_t>((item->pos.z + addx[S(slot)]) & 0xFF)); }

void cBoltTarget::OnChar(cCharacter* target) {
    const uint32_t s = S(slot);
    // BOLT keeps its token count in addid1: 3 means both values were typed.
    if (addid1[s] == 3) {
        for (int32_t i = 0; i < kLightningBolts; ++i)
            RandomLightningEffect(target, static_cast<uint8_t>(addx[s]), static_cast<uint8_t>(addy[s]));
        return;
    }
    // Without two typed values the shared boltAnimation pair is used. Both must be zero to get the
    // single plain bolt with its sound; one nonzero value is enough for the repeated effect.
    const uint8_t first = static_cast<uint8_t>(boltAnimation[0]);
    const uint8_t second = static_cast<uint8_t>(boltAnimation[1]);
    if (first == 0 && second == 0) {
        BoltEffect(target, true, false);
        SoundEffect(target, 0x29);
        return;
    }
    for (int32_t i = 0; i < kLightningBolts; ++i) RandomLightningEffect(target, first, second);
}

void cSetAmountTarget::OnItem() {
    const int32_t amount = addx[S(slot)];
    if (amount >= kAmountLimit) {
        SysMessage(slot, "No amounts over 64k in a pile!");
        return;
    }
    // A stack of nothing or a negative count would wrap to a huge one.
    if (amount < 1) {
        SysMessage(slot, "Amounts must be at least 1.");
        return;
    }
    // The checks above leave 1 to 64000, so the cast loses nothing.
    item->amount = static_cast<uint16_t>(amount);
    item->Refresh();
}
