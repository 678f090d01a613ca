#pragma once
// The item manager owns every item record: one pointer array indexed by slot,
// slots and serials handed out here, records freed one main-loop pass after
// their deletion. The array grows in fixed steps outside the creation path.
#include <cstdint>

#include "world/slotarray.h"

class cWorldItem;
class cCharacter;

constexpr int32_t kItemMinCapacity = 400000;
constexpr int32_t kItemGrowStep = 4000;
constexpr int32_t kItemGrowMargin = 300;
// Container levels a recursive walk goes down before it gives up.
constexpr int32_t kContainerDepthLimit = 64;

// Sizes and record handling of the item array.
struct cItemSlots {
    using Record = cWorldItem;
    static constexpr int32_t kMinCapacity = kItemMinCapacity;
    static constexpr int32_t kExtraCapacity = 600;
    static constexpr int32_t kGrowStep = kItemGrowStep;
    static constexpr int32_t kGrowMargin = kItemGrowMargin;
    static cWorldItem* Make();
    static void Free(cWorldItem* item);
    static bool IsDeleted(const cWorldItem& item);
};

class cItemStuff {
public:
    cItemStuff();
    ~cItemStuff();
    cItemStuff(const cItemStuff&) = delete;
    cItemStuff& operator=(const cItemStuff&) = delete;

    bool AllocateMemory(int32_t n);
    int32_t GetItemCount() const { return slots_.Count(); }
    int32_t GetCapacity() const { return slots_.Capacity(); }
    bool GrowPending() const { return slots_.GrowPending(); }
    uint32_t LookupError() const { return slots_.LookupError(); }

    // The record in a slot (deleted ones too); null with the lookup-error
    // flag for an empty slot or a bad index.
    cWorldItem* GetItem(int32_t index) { return slots_.Get(index); }
    int32_t NextSerial() { return nextSerial_++; }
    int32_t PeekNextSerial() const { return nextSerial_; }
    // Keeps serials unique after a saved serial was read.
    void UpdateNextSerial(int32_t serial);

    cWorldItem* NewItem(bool newSerial);

    // Items from the numbered templates "ITEM <n>" of items.scp (or of the
    // custom item script). A socket is a connection slot or -1.
    // The bare item: not placed anywhere, outside the sector grid.
    cWorldItem* CreateScriptItem(int32_t socket, int32_t number);
    // ... placed at the trigger point or the socket's target reply, or, with
    // no placement, filed where it lies unless it went into a container.
    cWorldItem* SpawnScriptItem(int32_t socket, int32_t number, bool noPlacement);
    cWorldItem* CreateScriptItemLoose(int32_t number);
    // A template number drawn from "ITEMLIST <name>" by weight, or -1.
    int32_t PickFromItemList(const char* list);
    // Into the backpack of the socket's current character; randomising
    // draws the value and hit points below their template values.
    cWorldItem* SpawnItemInPack(int32_t socket, int32_t number, bool randomise);
    // Gold into the character's bank box, in piles of at most 65535; always null.
    cWorldItem* SpawnBankGold(cCharacter* character, int32_t amount);

    // A plain item (no template) made for a character: amount, name (null
    // keeps "#"), id and colour; pileable when asked to check and the tile
    // stacks. Into the pack it grows an equal stack there when one has room,
    // else it lies in the pack (or at the character's feet without one); not
    // into the pack it is not placed: the caller places it.
    cWorldItem* SpawnItem(cCharacter* character, int32_t amount, const char* name, bool checkStackable, uint16_t id,
                          uint16_t color, bool intoPack);
    // ... and the character's status window to the socket when asked.
    cWorldItem* SpawnItemUpdateStatus(int32_t socket, cCharacter* character, int32_t amount, const char* name,
                                      bool checkStackable, uint16_t id, uint16_t color, bool intoPack,
                                      bool updateStatus);
    cWorldItem* SpawnItemForCharIndex(int32_t charIndex, int32_t amount, const char* name, bool checkStackable,
                                      uint16_t id, uint16_t color, bool intoPack);
    // The harditems.scp section of the item's id; a script being read by the
    // caller is reopened where it was.
    void ApplyHardItems(cWorldItem* item);
    cWorldItem* DupeItem(const cWorldItem* source);
    bool CopyItemData(const cWorldItem* source, cWorldItem* target);
    void DeleteItem(cWorldItem* item);
    // Timed steps of the world pass: spawners make what they miss, items
    // lying about decay.
    void CheckSpawner(uint32_t now, cWorldItem* item);
    void CheckDecay(uint32_t now, cWorldItem* item);
    // One item of template `number` for a spawner, inside it or on its spot.
    void SpawnFromSpawner(cWorldItem* spawner, int32_t number, bool inside);
    void PurgeDeleted();
    void CheckGrow();
    bool GrowMemory();
    int32_t FindFreeSlot();
    int32_t NewSlot();

private:
    void DeleteAtDepth(cWorldItem* item, int32_t depth);
    static void CopyDisableMsg(const cWorldItem* source, cWorldItem* target);

    friend class cAllItemsIterator;

    int32_t nextSerial_;
    cSlotArray<cItemSlots> slots_;
    // Item lists being followed inside one another.
    int32_t itemListDepth_ = 0;
};

// A template item put into the character's bank box (made when missing).
cWorldItem* SpawnItemBank(cCharacter* character, int32_t number);

// Item lists nested deeper than this are not followed.
constexpr int32_t kItemListDepthLimit = 8;
// The id of an item whose template sets none.
constexpr uint16_t kDefaultScriptItemId = 2325;
constexpr uint16_t kGoldId = 3821;

// The one item manager, created at start-up.
extern cItemStuff* itemManager;

// Walk over every live item in slot order; deleted records are skipped, and
// deleting the current item during the walk is safe.
class cAllItemsIterator {
public:
    cAllItemsIterator() : cursor_(0) {}
    void Reset() { cursor_ = 0; }
    cWorldItem* Current();
    void Next();
    cWorldItem* End() const { return nullptr; }

private:
    uint32_t cursor_;
};
