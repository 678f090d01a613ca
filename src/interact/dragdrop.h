#pragma once
// Moving things with the mouse: the client picks an item up (0x07), then
// drops it somewhere (0x08) or puts it on a paperdoll (0x13). While an item
// hangs on the cursor it lies nowhere; it keeps where it came from so that a
// refused move can put it back, and it belongs to the one connection that
// picked it up.
#include <cstdint>

class cCharacter;
class cWorldItem;

// ---- Picking up, equipping, putting back (dragdrop.cpp) ----

// Packet 0x07 in the slot's row.
void PickUpItem(int32_t slot);
// The pick-up rules; true when the item is now on the cursor. `corpse`
// receives the item's corpse byte once the item is found.
bool TryPickUp(int32_t slot, uint8_t* corpse);
// Packet 0x13 in the slot's row.
void EquipItem(int32_t slot);

// Packet 0x27: 0 for a refused pick-up (and the equip layer rules), 5 for
// any other refused equip or drop.
void SendMoveReject(int32_t slot, uint8_t reason);
void RejectPickUp(int32_t slot);
void RejectDrop(int32_t slot);

// Puts a refused item back where it was picked up (at the holder's feet when
// its container went away meanwhile); the slot no longer holds it.
void BounceItem(int32_t slot, cWorldItem* item);
// BounceItem, then a multi graphic is sent to the slot again.
void BounceItemAndResend(int32_t slot, cWorldItem* item);
// RejectDrop and the dragging flag cleared; the item goes back when it is
// the one this slot holds (whatever the flag said), else it stays put.
void RefuseAndBounce(int32_t slot, cWorldItem* item);
// The status window goes to the slot when the item is neither on its
// character nor directly in its backpack.
void SendStatusIfNotCarried(int32_t slot, cWorldItem* item);

// The item the connection holds on its cursor, null when none.
cWorldItem* HeldItem(int32_t slot);
// A connection that ends (disconnect, delayed logout) puts its item back.
void ReleaseHeldItem(int32_t slot);

// ---- Dropping and giving (dropping.cpp) ----

enum class DropOutcome { Placed, Refused, Consumed };

// Packet 0x08 in the slot's row.
void DropItem(int32_t slot);

#include <optional>

// The fields of a drop packet. x and y are signed: -1 when the item was
// dropped on a character, or into a container without a spot (the pile or
// any free place); the target is -1 for the ground, a character or an item
// serial.
struct cDropRequest {
    int32_t item = -1;
    int16_t x = 0;
    int16_t y = 0;
    int8_t z = 0;
    int32_t target = -1;

    bool OnCharacter() const { return x == -1; }
};

// The handlers behind DropItem. Those that answer an optional answer
// nothing when the item is not for them.
DropOutcome DropOnGroundOrChar(int32_t slot, const cDropRequest& drop, cWorldItem* item);
DropOutcome DropOnCharacter(int32_t slot, const cDropRequest& drop, cWorldItem* item);
DropOutcome DropOnSelf(int32_t slot, const cDropRequest& drop, cWorldItem* item);
DropOutcome GiveToCreature(int32_t slot, const cDropRequest& drop, cWorldItem* item, cCharacter* creature);
std::optional<DropOutcome> GiveToGuard(int32_t slot, const cDropRequest& drop, cWorldItem* item, cCharacter* guard);
std::optional<DropOutcome> GiveToBeggar(int32_t slot, const cDropRequest& drop, cWorldItem* item,
                                        cCharacter* beggar);
std::optional<DropOutcome> GiveToBanker(int32_t slot, const cDropRequest& drop, cWorldItem* item,
                                        cCharacter* banker);
std::optional<DropOutcome> PayTrainer(int32_t slot, const cDropRequest& drop, cWorldItem* item,
                                      cCharacter* trainer);
DropOutcome DropInContainer(int32_t slot, const cDropRequest& drop, cWorldItem* item, cWorldItem* target);
// Spellbooks, rune books, trash and kegs take drops of their own.
std::optional<DropOutcome> DropOnSpecialItem(int32_t slot, const cDropRequest& drop, cCharacter* user,
                                             cWorldItem* item, cWorldItem* target);
// True when the potion went into the keg (and is deleted). A private keg
// takes potions only from its owner.
bool PourPotionIntoKeg(bool privateKeg, cCharacter* user, cWorldItem* keg, cWorldItem* potion);

// What the drop code calls in parts that come later. Actions a player asked
// for answer "That is not available yet." until their owner installs them;
// side effects do nothing.
struct cDropEntries {

    void Reset();
};

extern cDropEntries dropEntries;
