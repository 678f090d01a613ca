/*
 * Keeps who belongs in a house and how long it has stood idle. A register entry is an item of its
 * own at the house's position: morey holds the house serial, MORE the character's serial and morex
 * the kind, so lookups walk the items near the house. HouseSpeech answers the spoken commands,
 * mostly by opening target cursors, and the eject functions use the same register to decide who
 * must go. CheckHouseDecay adds up the idle time that RefreshHouse clears and hands overdue houses
 * to WipeHouse.
 */
#include "society/houseregister.h"

#include <cstring>

#include "core/SrvParms.h"
#include "core/coord.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "map/heights.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "core/scripts.h"
#include "society/houseentries.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kEntryWalkLimit = 66665;

bool SlotInRange(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

// The slot must already be in range, since it indexes currchar unchecked. A null result has been
// logged, so callers just return.
cCharacter* SlotChar(int32_t slot) {
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
    return ch;
}

// The owner himself, a character of his account, or staff.
bool OwnersSide(const cWorldItem* house, const cCharacter* character) {
    return character->IsOwnerOf(house) || IsOwnerAccount(house, character) || character->HasGMRights();
}

// A townhouse without a rectangle covers nothing.
bool HouseRect(const cWorldItem* house, cRect& rect) {
    if (house->type == kTownhouseType && (house->townhouse == nullptr || !house->townhouse->rect)) return false;
    GetHouseRect(house, rect);
    return true;
}

// The text is looked for anywhere in the spoken line; target is the number the cursor is sent
// with.
struct cCursorPhrase {
    const char* text;
    int32_t target;
    const char* prompt;
};

constexpr cCursorPhrase kOwnerPhrases[] = {
    {"I BAN THEE", 229, "Select person to ban from house."},
    {"REMOVE THYSELF", 228, "Select person to eject from house."},
};
constexpr cCursorPhrase kFriendPhrases[] = {
    {"I WISH TO LOCK THIS DOWN", 232, "Select item to lock down"},
    {"I WISH TO RELEASE THIS", 233, "Select item to release"},
    {"I WISH TO SECURE THIS", 234, "Select item to secure"},
};

}  // namespace

// The name is compared as well as the two serials, because other items may hold the same numbers
// in those fields. Entries are found only while they lie near the house's position.
cWorldItem* FindHouseListEntry(const cWorldItem* house, int32_t serial) {
    if (house == nullptr || mapRegions == nullptr) return nullptr;
    cAreaItemIterator near(house->pos);
    for (int32_t n = 0; n < kEntryWalkLimit; ++n) {
        cWorldItem* item = near.Next();
        if (item == nullptr) break;
        if (!item->deleted && item->morey == house->serial && static_cast<int32_t>(item->GetMore()) == serial &&
            strcmp(item->name, kRegisterName) == 0)
            return item;
    }
    return nullptr;
}

int32_t GetHouseListKind(const cWorldItem* house, int32_t serial) {
    const cWorldItem* entry = FindHouseListEntry(house, serial);
    return entry != nullptr ? entry->morex : 0;
}

// The order of the checks decides the answer: a ban on the owner's side gives 0 even when that
// character stands outside.
int32_t AddToHouseList(cCharacter* character, cWorldItem* house, int32_t kind) {
    if (house == nullptr || character == nullptr || itemManager == nullptr) return 0;
    // Nobody bans the owner's side from the house.
    if (kind == kHouseBanned && OwnersSide(house, character)) return 0;
    // A character has one entry per house, whatever its kind: banning a friend returns 2 until
    // RemoveFromHouseList has taken the friend entry out.
    if (GetHouseListKind(house, character->serial) != 0) return 2;
    cRect rect;
    MultiRect(house, rect);
    if (!rect.Contains(character->pos.x, character->pos.y) || character->pos.plane != house->pos.plane) return 3;
    cWorldItem* entry = itemManager->NewItem(true);
    if (entry == nullptr) return 0;
    CopyBounded(entry->name, sizeof entry->name, kRegisterName);
    entry->SetId(1);
    entry->morex = kind;
    entry->SetMore(static_cast<uint32_t>(character->serial));
    entry->morey = house->serial;
    // Clears the bit that the house fittings use for decay, so the entry is not marked as
    // decaying.
    entry->priv = static_cast<uint8_t>(entry->priv & ~0x01);
    entry->visible = 0;
    // The entry must lie where the house lies and be in mapRegions, or FindHouseListEntry would
    // not come across it.
    entry->pos = house->pos;
    mapRegions->AddItem(entry);
    return 1;
}

bool RemoveFromHouseList(cCharacter* character, cWorldItem* house) {
    if (character == nullptr) return false;
    cWorldItem* entry = FindHouseListEntry(house, character->serial);
    if (entry == nullptr) return false;
    itemManager->DeleteItem(entry);  // out of the grid too
    return true;
}

// Townhouses are left out, so their idle time is not touched here.
void RefreshHouse(int32_t slot, cCharacter* character, cWorldItem* house) {
    if (house == nullptr || house->type == kTownhouseType) return;
    const uint32_t limit = static_cast<uint32_t>(srvParms.HOUSEDECAY_SECS);
    if (slot != -1 && character != nullptr && limit != 0) {
        // Worked out in 64 bits so that the product cannot overflow. With a limit of 1000 seconds,
        // 500 idle seconds give 50 and a message, 499 give 49 and silence; a limit of 0 is kept
        // away from the division above.
        const uint64_t percent = uint64_t{static_cast<uint32_t>(house->timeUnused)} * 100 / limit;
        if (percent >= 50)
            SysMessage(slot, character->IsOwnerOf(house) ? "You refreshed the house"
                                                         : "You refreshed your friend's house");
    }
    house->timeUnused = 0;
    house->lastRefresh = GetClock();
}

// A house is judged by the idle time stored on the pass before, and new time is added afterwards.
// One that crosses the limit now is therefore wiped on the next pass, unless a visit resets it
// first.
int32_t CheckHouseDecay() {
    if (itemManager == nullptr) return 0;
    const uint32_t limit = static_cast<uint32_t>(srvParms.HOUSEDECAY_SECS);
    int32_t wiped = 0;
    cAllItemsIterator all;
    for (cWorldItem* item = all.Current(); item != all.End(); all.Next(), item = all.Current()) {
        if (item->deleted || !IsHouseItem(item)) continue;
        if (static_cast<uint32_t>(item->timeUnused) > limit) {
            LOG('M', "%s decayed! not refreshed for > %i seconds!\n", item->name, srvParms.HOUSEDECAY_SECS);
            WipeHouse(item);
            ++wiped;
            continue;
        }
        const uint32_t now = GetClock();
        // The clock counts milliseconds and timeUnused seconds, so 660400 ms add 660. The unsigned
        // difference stays right when the clock wraps.
        const uint32_t idle = static_cast<uint32_t>(item->timeUnused) + (now - item->lastRefresh) / 1000;
        item->timeUnused = static_cast<int32_t>(idle);
        item->lastRefresh = now;
    }
    return wiped;
}

// The rectangle and plane are copied first because the last loop may delete the house itself;
// callers must not use the pointer afterwards. Of the characters inside only player vendors are
// deleted.
void WipeHouse(cWorldItem* house) {
    if (house == nullptr || itemManager == nullptr) return;
    cRect rect;
    MultiRect(house, rect);
    const uint8_t plane = house->pos.plane;
    if (charManager != nullptr) {
        for (cAllCharsIterator chars; cCharacter* ch = chars.GetChar(); chars.Next())
            if (ch->pos.plane == plane && rect.Contains(ch->pos.x, ch->pos.y) && ch->IsPlayerVendor())
                charManager->DeleteChar(ch);
    }
    DeleteHouseKeys(house);
    cAllItemsIterator all;
    for (cWorldItem* item = all.Current(); item != all.End(); all.Next(), item = all.Current()) {
        // Only items lying in the world on the house's plane are taken here; those inside a
        // container are passed over.
        if (item->deleted || item->contSerial != -1 || item->pos.plane != plane) continue;
        if (item->type == 202 || !rect.Contains(item->pos.x, item->pos.y)) continue;
        itemManager->DeleteItem(item);
    }
}

// The new place is one tile beyond the high y edge at the high x corner: a rectangle ending at
// 107, 107 puts the character at 107, 108, with his height unchanged.
bool EjectFromHouse(cWorldItem* house, cCharacter* character) {
    if (house == nullptr || character == nullptr) return false;
    cRect rect;
    if (!HouseRect(house, rect) || !rect.Contains(character->pos.x, character->pos.y)) return false;
    character->MoveTo(rect.x2, rect.y2 + 1, character->pos.z, true);
    return true;
}

// The text must already be in capitals, since the phrases are compared as they stand.
void HouseSpeech(int32_t slot, const char* upperText) {
    if (!SlotInRange(slot) || upperText == nullptr) return;
    cCharacter* speaker = SlotChar(slot);
    if (speaker == nullptr) return;
    cWorldItem* house = FindHouseAt(speaker->pos);
    if (house == nullptr) return;
    // Open to any speaker inside, so it comes before the test for owner or friend.
    if (strstr(upperText, "I WISH TO LEAVE THIS BUILDING") != nullptr) EjectFromHouse(house, speaker);
    const bool owner = speaker->IsOwnerOf(house) || speaker->HasGMRights();
    const bool manager = owner || GetHouseListKind(house, speaker->serial) == kHouseFriend;
    if (!manager) return;
    for (const cCursorPhrase& phrase : kOwnerPhrases) {
        if (strstr(upperText, phrase.text) == nullptr) continue;
        // Friends may not throw anybody out.
        if (owner) {
            // The phrase does not travel with the cursor, so the house's serial is stored for the
            // slot before the cursor goes out.
            SetAddIdSerial(slot, house->serial);
            TargetCursor(slot, phrase.target, phrase.prompt);
        }
        // A friend who speaks an owner's phrase ends here without a cursor or a message.
        return;
    }
    for (const cCursorPhrase& phrase : kFriendPhrases)
        if (strstr(upperText, phrase.text) != nullptr) TargetCursor(slot, phrase.target, phrase.prompt);
}

// Being on the register is not enough: a banned character has an entry too, so only the friend
// kind lets him stay.
void EjectFromForeignHouse(cCharacter* character) {
    if (character == nullptr || character->HasGMRights()) return;
    cWorldItem* house = FindHouseAt(character->pos);
    if (house == nullptr || character->IsOwnerOf(house) || IsOwnerAccount(house, character)) return;
    if (GetHouseListKind(house, character->serial) == kHouseFriend) return;
    EjectFromHouse(house, character);
}

// Staff rights alone do not count here, unlike in OwnersSide.
bool InOwnHouse(const cCharacter* character) {
    if (character == nullptr) return false;
    const cWorldItem* house = FindHouseAt(character->pos);
    if (house == nullptr) return false;
    return character->IsOwnerOf(house) || IsOwnerAccount(house, character) ||
           GetHouseListKind(house, character->serial) == kHouseFriend;
}
