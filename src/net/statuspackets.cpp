/*
 * Builds the packets that show a character's state to clients: status window, stat bars, skills,
 * and the action, attack, death and resurrection messages. Packets with a length field (0x11 and
 * 0x3A) pass through the shared packet builder, which is started, filled and finished in that
 * order; the fixed-size ones are sent straight from a local array. Multi-byte numbers go out high
 * byte first. Other code reaches the status window, stat bars and skill list through entries that
 * the install function sets.
 */
#include "net/statuspackets.h"

#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "net/SndPkg.h"
#include "net/entries.h"
#include "net/neighbours.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr uint16_t kGoldCoins = 0x0EED;
constexpr uint8_t kBackpackLayer = 21;
constexpr uint32_t kNameField = 30;

// Keeps the low 16 bits only: 0x12345 goes out as 23 45.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

bool IsGhost(const cCharacter& c) { return c.GetBody() == 0x192 || c.GetBody() == 0x193; }

bool KnownSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

// Indexes currchar without a range test, so callers check KnownSlot first.
cCharacter* SlotCharacter(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* c = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (c == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return c;
}

// Gold coins anywhere in the backpack (the first item worn on its layer).
int32_t BackpackGold(const cCharacter& c) {
    // The cursor carries the walk's position between calls and must start at 0.
    int32_t cursor = 0;
    // The limit ends the walk even if the chain of items does not. Without a backpack the result
    // is 0.
    for (int32_t k = 0; k < kBucketWalkLimit; ++k) {
        const cWorldItem* worn = NextItemInContainer(c.serial, cursor);
        if (worn == nullptr) break;
        if (worn->layer == kBackpackLayer) return CountItemsInContainer(worn->serial, kGoldCoins, -1, -1);
    }
    return 0;
}

// Lock values 0 to 2 pass unchanged; a stored 3 or more is sent as 0.
uint8_t LockByte(uint8_t lock) { return lock <= 2 ? lock : 0; }

void StatBarHook(const cCharacter* character, int32_t kind) { UpdateStatBar(character, kind); }
// Takes a non-const character to fit the entry it is assigned to; StatusWindow itself only reads
// it.
void StatusWindowEntry(int32_t slot, cCharacter* character, int32_t form) { StatusWindow(slot, character, form); }

}  // namespace

void StatusWindow(int32_t slot, const cCharacter* character, int32_t form) {
    if (!KnownSlot(slot) || character == nullptr) return;
    const cCharacter* viewer = SlotCharacter(slot);
    if (viewer == nullptr) return;
    const bool ghost = IsGhost(*character);
    // Equal serials count as the same character even if the pointers differ.
    const bool self = viewer == character || viewer->serial == character->serial;

    uint8_t rename = 0;
    // The rename flag needs GM rights or ownership of the character, and is withheld for the
    // viewer's own window and for ghosts.
    if ((viewer->HasGMRights() || character->ownSerial == viewer->serial) && !self && !ghost) rename = 0xFF;

    // Form 0 gives the short packet and form 4 the extended one, but only with AOSMODE on.
    // Anything else, including form 4 with AOSMODE off, gets the long packet with form byte 1.
    uint16_t size = kStatusLongSize;
    uint8_t formByte = 1;
    if (form == 0) {
        size = kStatusShortSize;
        formByte = 0;
    } else if (form == 4 && srvParms.AOSMODE) {
        size = kStatusExtendedSize;
        formByte = 4;
    }

    // Sized for the largest form and zeroed, so bytes not written below, such as the rest of a
    // short name, go out as 0.
    uint8_t p[kStatusExtendedSize] = {};
    p[0] = 0x11;
    WriteU32BE(static_cast<uint32_t>(character->serial), p + 3);
    // Copies at most 30 bytes, filling 7 to 36 at most, so a long name cannot run into the hits at
    // 37. A name of full length has no closing zero.
    memcpy(p + 7, character->name, strnlen(character->name, kNameField));
    Put16(p + 37, ghost ? 0 : static_cast<uint32_t>(character->GetHp()));
    Put16(p + 39, static_cast<uint32_t>(character->GetStrength()));
    p[41] = rename;
    p[42] = formByte;
    if (size > kStatusShortSize) {
        const uint16_t body = character->GetBody();
        // The flag is 1 for body 0x191 and for its ghost 0x193, so it survives death.
        p[43] = body == 0x191 || body == 0x193 ? 1 : 0;
        Put16(p + 44, static_cast<uint32_t>(character->GetStrength()));
        Put16(p + 46, static_cast<uint32_t>(character->GetDexterity()));
        Put16(p + 48, static_cast<uint32_t>(character->GetIntelligence()));
        // Stamina and mana are each followed by their maximum, for which dexterity and
        // intelligence stand in. A ghost shows 0 for the current values but keeps the maximums.
        Put16(p + 50, ghost ? 0 : static_cast<uint32_t>(character->GetStamina()));
        Put16(p + 52, static_cast<uint32_t>(character->GetDexterity()));
        Put16(p + 54, ghost ? 0 : static_cast<uint32_t>(character->mana));
        Put16(p + 56, static_cast<uint32_t>(character->GetIntelligence()));
        WriteU32BE(static_cast<uint32_t>(BackpackGold(*character)), p + 58);
        // Armour shows as 0 while no defence calculation is installed.
        const int32_t armour =
            packetNeighbours.calcDefense != nullptr ? packetNeighbours.calcDefense(character, 0) : 0;
        Put16(p + 62, static_cast<uint32_t>(armour));
        Put16(p + 64, static_cast<uint32_t>(character->weight));
    }
    // Bytes 70 to 83 are not filled and stay 0.
    if (size == kStatusExtendedSize) {
        Put16(p + 66, 225);
        p[68] = 5;
        p[69] = 0;
        WriteU32BE(static_cast<uint32_t>(static_cast<int32_t>(character->tithingPoints)), p + 84);
    }
    packetBuilder.StartPacketConstruction(0x11, size);
    // The builder is given the id and the total size separately, so the data starts after those
    // three header bytes.
    packetBuilder.AddPacketData(p + 3, static_cast<uint16_t>(size - 3));
    packetBuilder.finishpacket(slot);
}

// Each packet holds the serial, then the maximum, then the current value. Kind 0 (hits) goes to
// all in range, while kinds 1 (mana) and 2 (stamina) go to the character's own client only; other
// kinds send nothing.
void UpdateStatBar(const cCharacter* character, int32_t kind) {
    if (character == nullptr) return;
    uint8_t p[9] = {};
    WriteU32BE(static_cast<uint32_t>(character->serial), p + 1);
    switch (kind) {
    case 0:
        p[0] = 0xA1;
        Put16(p + 5, static_cast<uint32_t>(character->GetStrength()));
        Put16(p + 7, static_cast<uint32_t>(character->GetHp()));
        SendToAllInRange(character, p, sizeof p);
        return;
    case 1:
        p[0] = 0xA2;
        Put16(p + 5, static_cast<uint32_t>(character->GetIntelligence()));
        Put16(p + 7, static_cast<uint32_t>(character->mana));
        break;
    case 2:
        p[0] = 0xA3;
        Put16(p + 5, static_cast<uint32_t>(character->GetDexterity()));
        Put16(p + 7, static_cast<uint32_t>(character->GetStamina()));
        break;
    default: return;
    }
    const int32_t slot = character->GetSocket();
    // A socket of -1 means no client is attached, so there is nobody to tell.
    if (slot != -1) SendPacketImage(slot, p, sizeof p);
}

void SendSkillList(int32_t slot) {
    if (!KnownSlot(slot)) return;
    cCharacter* c = SlotCharacter(slot);
    if (c == nullptr) return;
    // The mode sets how many entries are sent; the total size is 4 + 7 * count + 2 bytes.
    const int32_t count = srvParms.AOSMODE ? kAosSkills : kClassicSkills;
    uint8_t p[4 + 7 * kAosSkills + 2] = {};
    uint8_t* at = p + 4;
    for (int32_t i = 0; i < count; ++i) {
        // Runs before the values are read, so the entry carries the level as just updated.
        if (packetNeighbours.updateSkillLevel != nullptr) packetNeighbours.updateSkillLevel(c, i);
        // Skill numbers start at 1 in the full list, because a number of 0 closes it.
        Put16(at, static_cast<uint32_t>(i + 1));
        Put16(at + 2, c->skill[i]);
        Put16(at + 4, c->baseSkill[i]);
        at[6] = LockByte(c->skillLock[i]);
        at += 7;
    }
    // The array is already zeroed, so moving past the two bytes is enough.
    at += 2;  // the closing 0x0000
    const uint16_t size = static_cast<uint16_t>(at - p);
    packetBuilder.StartPacketConstruction(0x3A, size);
    packetBuilder.AddPacketData(p + 3, static_cast<uint16_t>(size - 3));
    packetBuilder.finishpacket(slot);
}

// Sends one skill, marked by 0xFF at byte 3. The number is zero-based here, unlike in the full
// list: skill 5 goes out as 5, not 6. The level is sent as stored, without the update call
// SendSkillList makes.
void UpdateSkill(int32_t slot, int32_t skill) {
    if (skill < 0 || skill > kHighestSkill || !KnownSlot(slot)) return;
    const cCharacter* c = SlotCharacter(slot);
    if (c == nullptr) return;
    uint8_t p[11] = {};
    p[3] = 0xFF;
    Put16(p + 4, static_cast<uint32_t>(skill));
    Put16(p + 6, c->skill[skill]);
    Put16(p + 8, c->baseSkill[skill]);
    p[10] = LockByte(c->skillLock[skill]);
    packetBuilder.StartPacketConstruction(0x3A, sizeof p);
    packetBuilder.AddPacketData(p + 3, sizeof p - 3);
    packetBuilder.finishpacket(slot);
}

void SendCharAction(const cCharacter* character, uint16_t action) {
    if (character == nullptr) return;
    // Five frames, once, forwards, no repeat, delay 1.
    uint8_t p[14] = {0x6E};
    WriteU32BE(static_cast<uint32_t>(character->serial), p + 1);
    Put16(p + 5, action);
    Put16(p + 7, 5);
    Put16(p + 9, 1);
    // Bytes 11 and 12 keep their 0, which stands for forwards and no repeat.
    p[13] = 1;
    SendToAllInRange(character, p, sizeof p);
}

void SendAttackReply(int32_t slot, int32_t serial) {
    if (slot < 0) return;
    uint8_t p[5] = {0xAA};
    WriteU32BE(static_cast<uint32_t>(serial), p + 1);
    SendPacketImage(slot, p, sizeof p);
}

// Ties the dying character to its corpse by their two serials. The character's own client is left
// out, and the last four bytes stay 0.
void SendDeathAnimation(const cCharacter* character, const cWorldItem* corpse) {
    if (character == nullptr || corpse == nullptr) return;
    uint8_t p[13] = {0xAF};
    WriteU32BE(static_cast<uint32_t>(character->serial), p + 1);
    WriteU32BE(static_cast<uint32_t>(corpse->serial), p + 5);
    SendToAllInRangeExceptSelf(character, p, sizeof p);
}

void SendResurrectMenu(int32_t slot) {
    if (slot < 0) return;
    const uint8_t p[2] = {0x2C, 0};
    SendPacketImage(slot, p, sizeof p);
}

// Must run before other code uses these entries to reach the senders.
void InstallStatusPacketHooks() {
    worldHooks.updateStatBar = StatBarHook;
    laterEntries.statusWindow = StatusWindowEntry;
    laterEntries.sendSkillList = SendSkillList;
}
