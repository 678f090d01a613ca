// What characters wear and carry: finding, making and paying with their
// belongings, what they may take and keep on, and their light sources.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/log.h"
#include "core/scripts.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr uint16_t kBackpackId = 3701;
constexpr uint16_t kBankBoxId = 2475;
constexpr uint16_t kFemaleBody = 0x0191;
// GetBankBox writes this into morey and FindBankBox looks for it there.
constexpr int32_t kSpecialBankMark = 123;
constexpr uint8_t kLightWorn = 29;
constexpr uint8_t kLightPacked = 99;

}  // namespace

cWorldItem* GetBackpackOf(const cCharacter* character) {
    return character != nullptr ? character->GetBackpack() : nullptr;
}

// ---- Finding ----

cWorldItem* cCharacter::NextEquippedItem(int32_t& cursor) const { return NextItemInContainer(serial, cursor); }

// Steps through the worn items with the caller's cursor and stops only at layers 1 and 2, the
// hands. Start with a cursor of 0 and pass the same one back until null comes.
cWorldItem* cCharacter::NextHeldItem(int32_t& cursor) const {
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = NextEquippedItem(cursor);
        if (item == nullptr || item->layer == 1 || item->layer == 2) return item;
    }
    return nullptr;
}

// The first item found on the layer, or null when the list ends without one.
cWorldItem* cCharacter::GetItemOnLayer(uint8_t wanted) const {
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = NextEquippedItem(cursor);
        if (item == nullptr || item->layer == wanted) return item;
    }
    return nullptr;
}

// Layer 1 counts unless the item's type is 9; layer 2 counts unless it holds a shield.
cWorldItem* cCharacter::GetWeapon() const {
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = NextEquippedItem(cursor);
        if (item == nullptr) return nullptr;
        if ((item->layer == 1 && item->type != 9) || (item->layer == 2 && !IsShieldId(item->GetId()))) return item;
    }
    return nullptr;
}

cWorldItem* cCharacter::GetShield() const {
    cWorldItem* item = GetItemOnLayer(2);
    return item != nullptr && IsShieldId(item->GetId()) ? item : nullptr;
}

// The first held item with one of these ids decides; 0 means none is held.
int32_t cCharacter::GetBowType() const {
    // These ids are the ones the archery rules of combat use, not the wider
    // classes of the item-id tests.
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        const cWorldItem* item = NextHeldItem(cursor);
        if (item == nullptr) return 0;
        switch (item->GetId()) {
            case 3919: case 3920: return 2;
            case 5041: case 5042: return 1;
            case 5116: case 5117: return 3;
            default: break;
        }
    }
    return 0;
}

// Staffs, guild shields and items of type 9 do not count, so a character holding just a staff gets
// false.
bool cCharacter::HasItemInHands() const {
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        const cWorldItem* item = NextHeldItem(cursor);
        if (item == nullptr) return false;
        if (item->type != 9 && !IsStaffId(item->GetId()) && !IsGuildShieldId(item->GetId())) return true;
    }
    return false;
}

// A key is an item of type 7 in the backpack whose more value equals the serial of the item it
// opens.
cWorldItem* cCharacter::FindKeyFor(const cWorldItem* item) const {
    const cWorldItem* pack = GetBackpack();
    if (item == nullptr || pack == nullptr) return nullptr;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* key = pack->NextInside(cursor);
        if (key == nullptr) return nullptr;
        if (key->type == 7 && key->GetMore() == static_cast<uint32_t>(item->serial)) return key;
    }
    return nullptr;
}

bool cCharacter::IsOwnerOf(const cWorldItem* item) const { return item != nullptr && item->ownSerial == serial; }

bool cCharacter::IsWearing(const cWorldItem* item) const { return item != nullptr && item->contSerial == serial; }

// ---- Making ----

cWorldItem* cCharacter::CreateBackpack() {
    if (itemManager == nullptr) return nullptr;
    cWorldItem* pack = itemManager->SpawnItem(this, 1, "#", false, kBackpackId, 0, false);
    if (pack == nullptr) return nullptr;
    pack->SetContSerial(serial);
    pack->layer = 21;
    pack->type = 1;
    pack->dyeable = 1;
    pack->movable = 2;
    return pack;
}

// Looks without creating, so counting or taking bank gold never makes a box. Just kind 1 with
// USESPECIALBANK on asks for the mark in morey; otherwise type 1 with morex 1 is enough.
cWorldItem* cCharacter::FindBankBox(int32_t kind) const {
    const bool special = kind == 1 && srvParms.USESPECIALBANK != 0;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = NextEquippedItem(cursor);
        if (item == nullptr) return nullptr;
        if (item->type == 1 && item->morex == 1 && (!special || item->morey == kSpecialBankMark)) return item;
    }
    return nullptr;
}

// Returns the existing box or makes one. The fields set here must satisfy FindBankBox, or the next
// call would not find the box and would make another.
cWorldItem* cCharacter::GetBankBox(int32_t kind) {
    if (cWorldItem* found = FindBankBox(kind)) return found;
    if (itemManager == nullptr) return nullptr;
    char boxName[kItemNameSize + 16];
    snprintf(boxName, sizeof boxName, "%s's bank box.", name);
    cWorldItem* box = itemManager->SpawnItem(this, 1, boxName, false, kBankBoxId, 0, false);
    if (box == nullptr) return nullptr;
    box->layer = 29;
    box->SetOwnSerial(serial);
    box->SetContSerial(serial);
    box->morex = 1;
    // The same condition as in FindBankBox; the two must change together.
    if (kind == 1 && srvParms.USESPECIALBANK != 0) box->morey = kSpecialBankMark;
    box->type = 1;
    if (IsOnline() && worldHooks.sendWornItem != nullptr) worldHooks.sendWornItem(GetSocket(), box);
    return box;
}

// A dead character receives the item in what lies on layer 26 instead of the backpack. The target
// is checked before the item is spawned, so no item is made without a place to go.
bool cCharacter::AddScriptItemToPack(int32_t number) {
    cWorldItem* target = dead ? GetItemOnLayer(26) : GetBackpack();
    if (target == nullptr || itemManager == nullptr) return false;
    cWorldItem* item = itemManager->SpawnScriptItem(-1, number, true);
    if (item == nullptr) return false;
    target->AddItem(item, -1, -1, true);
    item->Refresh();
    return true;
}

// ---- Goods and gold ----

int32_t cCharacter::CountItems(int32_t id, int32_t color, int32_t type) const {
    const cWorldItem* pack = GetBackpack();
    return pack != nullptr ? pack->CountItems(id, color, type) : 0;
}

int32_t cCharacter::DeleteAmount(int32_t amount, int32_t id, int32_t color, int32_t type) {
    cWorldItem* pack = GetBackpack();
    // With no pack nothing is removed, and the full amount comes back.
    return pack != nullptr ? pack->DeleteAmount(amount, id, color, type) : amount;
}

int32_t cCharacter::CountBankGold() const {
    const cWorldItem* bank = FindBankBox(1);
    return bank != nullptr ? bank->CountItems(kGoldId, -1, -1) : 0;
}

int32_t cCharacter::DeleteBankGold(int32_t amount) {
    cWorldItem* bank = FindBankBox(1);
    return bank != nullptr ? bank->DeleteAmount(amount, kGoldId, -1, -1) : amount;
}

// The limit itself counts as bank: with CHECKBANK at 2000, a price of 2000 is taken from the bank
// and 1999 from the backpack. The two are never combined for one payment.
bool cCharacter::PaysFromBank(int32_t amount) const { return amount >= srvParms.CHECKBANK; }

bool cCharacter::CanAfford(int32_t amount) const {
    const int32_t held = PaysFromBank(amount) ? CountBankGold() : CountItems(kGoldId, -1, -1);
    return held >= amount;
}

// Does not test the funds. Callers ask CanAfford first with the same amount, as VendorBuy does, so
// that both look at the same store of gold.
void cCharacter::PayGold(int32_t amount) {
    if (PaysFromBank(amount))
        DeleteBankGold(amount);
    else
        DeleteAmount(amount, kGoldId, -1, -1);
}

// ---- Rules ----

bool cCharacter::CanMoveItem(const cWorldItem* item) const {
    if (item == nullptr) {
        LOG('C', "bad parm");
        return false;
    }
    if (item->corpse != 0) return false;
    if (item->movable == 3 && !IsOwnerOf(item)) return false;
    if ((item->movable & 0x04) != 0) return false;
    if ((priv2 & 0x01) != 0) return true;
    return item->movable != 2 && (SeekTile(item->GetId()).weight != 255 || item->movable == 1);
}

// RemoveItemStatBonus takes back the same three fields, so they must not change while the item is
// worn, or the character keeps the difference.
void cCharacter::AddItemStatBonus(const cWorldItem* item) {
    if (item == nullptr) return;
    ModifyStrength(static_cast<int16_t>(item->st2));
    ModifyDexterity(static_cast<int16_t>(item->dx2));
    ModifyIntelligence(static_cast<int16_t>(item->in2));
}

void cCharacter::RemoveItemStatBonus(const cWorldItem* item) {
    if (item == nullptr) return;
    ModifyStrength(-static_cast<int16_t>(item->st2));
    ModifyDexterity(-static_cast<int16_t>(item->dx2));
    ModifyIntelligence(-static_cast<int16_t>(item->in2));
}

// Takes off worn items that need more strength than the character has, and female armour on a body
// other than 0x191. Strength is read anew for each item, as a removal can lower it: at strength
// 50, losing an item that needs 55 and gives 10 leaves 40, so a later item that needs 45 comes off
// too.
void cCharacter::CheckEquipmentStrength() {
    // Taking an item off changes the list being walked: the worn items are
    // gathered first.
    std::vector<cWorldItem*> worn;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = NextEquippedItem(cursor);
        if (item == nullptr) break;
        worn.push_back(item);
    }
    const int32_t slot = GetSocket();
    for (cWorldItem* item : worn) {
        // An earlier round, through its trigger, may already have deleted or moved this item.
        if (item->deleted != 0 || item->contSerial != serial) continue;
        const bool wrongBody = GetBody() != kFemaleBody && IsFemaleArmourId(item->GetId());
        // Armour for the wrong body skips the message, sound, trigger and poison steps and goes
        // straight to removal.
        if (!wrongBody) {
            if (item->st <= GetStrength()) continue;
            char itemName[kItemNameSize + 1];
            // A name starting with '#' means the item goes by its tile's name.
            if (item->name[0] == '#') {
                const cTileRecord& tile = SeekTile(item->GetId());
                // The length is bounded by the field, so a tile name that fills it without a
                // terminator is still read correctly.
                const size_t length = strnlen(tile.name, sizeof tile.name);
                memcpy(itemName, tile.name, length);
                itemName[length] = '\0';
            } else {
                CopyBounded(itemName, sizeof itemName, item->name);
            }
            char text[128];
            snprintf(text, sizeof text, "You are not strong enough to keep %s equipped!", itemName);
            if (worldHooks.sysMessage != nullptr) worldHooks.sysMessage(slot, text);
            if (worldHooks.itemDropSound != nullptr) worldHooks.itemDropSound(slot, item->GetId());
            // An equip trigger whose effect is on takes it back, as any unequip does.
            if (item->trigOn == 1 && item->layer > 0 && worldHooks.triggerwitem != nullptr)
                worldHooks.triggerwitem(slot, item, 1);
            // Taken off with a floor of 0: poison 3 less an item's 5 gives 0.
            if (poison != 0 && item->poisoned != 0) poison = std::max(poison - item->poisoned, 0);
            // The trigger took the item away itself: its bonus goes with it.
            if (item->deleted != 0 || item->contSerial != serial) {
                RemoveItemStatBonus(item);
                continue;
            }
        }
        RemoveItemStatBonus(item);
        // The backpack itself cannot go into itself: it drops to the ground.
        cWorldItem* pack = GetBackpack();
        if (pack != nullptr && pack != item) {
            pack->AddItem(item, -1, -1, true);
        } else {
            // A container serial of -1 puts the item on the ground. The plane is set separately
            // because MoveTo is given just x, y and z.
            item->SetContSerial(-1);
            item->pos.plane = pos.plane;
            item->MoveTo(pos.x, pos.y, pos.z);
        }
        SendWornItemsInRange(this);
        item->Refresh();
    }
}

// The matches are gathered first, since deleting an item changes the list that NextHeldItem walks.
void cCharacter::DeleteHeldItemsById(uint16_t id) {
    if (itemManager == nullptr) return;
    std::vector<cWorldItem*> held;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = NextHeldItem(cursor);
        if (item == nullptr) break;
        if (item->GetId() == id) held.push_back(item);
    }
    for (cWorldItem* item : held) itemManager->DeleteItem(item);
}

// ---- Light sources ----

void cCharacter::AddGlowItem(const cWorldItem* item) const {
    // A negative serial has no bucket to index, so it is turned away here and in RemoveGlowItem.
    if (item == nullptr || serial < 0) return;
    SerialBucketAddItem(BucketOf(glowsp, serial), item, serial);
}

void cCharacter::RemoveGlowItem(const cWorldItem* item) const {
    if (item == nullptr || serial < 0) return;
    SerialBucketRemoveItem(BucketOf(glowsp, serial), item);
}

// Moves the light that belongs to a glowing item; the item's glow field holds the light's serial.
// A worn item's light follows the character, one on the ground stays with the item, and one inside
// a container follows the character with the packed setting.
void cCharacter::UpdateGlow(const cWorldItem* item) const {
    if (item == nullptr || item->glow <= 0) return;
    cWorldItem* light = FindItemBySerial(item->glow);
    if (light == nullptr) return;
    light->layer = item->layer;
    if (item->layer != 0) {
        // Four above the character, capped at 127: z 125 gives 127, not 129.
        light->MoveTo(pos.x, pos.y, std::min(pos.z + 4, 127));
        light->dir = kLightWorn;
    } else if (item->contSerial == -1) {
        light->MoveTo(item->pos.x, item->pos.y, item->pos.z);
        light->dir = kLightWorn;
    } else {
        light->MoveTo(pos.x, pos.y, std::min(pos.z + 4, 127));
        light->dir = kLightPacked;
    }
    light->Refresh();
}

// The accounts' gift: one item per account, into the first of its
// characters that can take it.
void InstallBelongingsEntries() {
    // False, for a null character or an item that could not be placed, tells the accounts code
    // that this character did not take the gift.
    accountGiftOffer = [](cCharacter* character, int32_t number) {
        return character != nullptr && character->AddScriptItemToPack(number);
    };
}
