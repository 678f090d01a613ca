#pragma once
// The item record: anything in the world that is not a character. Records are
// made, numbered and freed by the item manager; everyone else holds an item by
// slot index or by serial, and every link to another object is a serial.
#include <cstdint>
#include <string>

#include "core/coord.h"

struct cTownhouse;  // the townhouse code's record of a placed townhouse

// Answers of the item tag parsers.
constexpr int kTagNotMine = 0;
constexpr int kTagHandled = 1;
constexpr int kTagBadItem = 2;

constexpr int32_t kItemNameSize = 50;
constexpr int32_t kItemDescSize = 100;
constexpr int32_t kDisableMsgSize = 128;
// Room a display name is built in.
constexpr int32_t kItemNameBufferSize = 256;
// The largest amount one stack holds.
constexpr int32_t kMaxStackAmount = 65535;

// Food kind bits, shared with the food preferences of characters.
constexpr uint8_t kFoodMeat = 0x01;
constexpr uint8_t kFoodFish = 0x02;
constexpr uint8_t kFoodCheese = 0x04;
constexpr uint8_t kFoodFruits = 0x08;
constexpr uint8_t kFoodVegetables = 0x10;
constexpr uint8_t kFoodBaked = 0x20;
constexpr uint8_t kFoodRaw = 0x40;
constexpr uint8_t kFoodMagic = 0x80;

class cWorldItem {
public:
    // Fields in their fixed order. The record is plain storage: only the two
    // positions are built by the allocation, Init gives everything else.
    uint32_t index;           // slot in the item manager
    int32_t serial;           // 0x40000000 and up, -1 none
    int32_t qsfId;            // QSF block it came from, -1 none
    uint8_t id1, id2;         // graphic, high byte first
    uint8_t color1, color2;   // hue, high byte first
    uint16_t amount;
    int16_t amount2;
    uint8_t deleted;          // set by the manager's delete; freed next pass
    cCoord pos;
    uint8_t state;            // bit 0: on a player's cursor
    char name[kItemNameSize];
    char name2[kItemNameSize];
    int32_t contSerial;       // container item or wearer, -1 on the ground
    int32_t multiSerial;      // house or boat it belongs to
    uint8_t layer;
    int32_t hand;
    int32_t type;
    int32_t type2;
    cCoord prevPos;           // where it was picked up
    int32_t prevContSerial;
    uint8_t prevLayer;
    uint8_t offSpell;
    int32_t weight;           // hundredths of a stone, 0 = from the tile data
    uint8_t more1, more2, more3, more4;
    uint8_t moreb1, moreb2, moreb3, moreb4;
    int32_t morex;
    int32_t morey;
    int32_t morez;
    uint8_t doorFlag;
    uint8_t doorOpen;
    uint8_t pileable;
    uint8_t dyeable;
    uint8_t corpse;
    int32_t att;
    int32_t def;
    int32_t loDamage;
    int32_t hiDamage;
    int32_t raceHate;
    int32_t hp;
    int32_t maxHp;
    int32_t st;               // strength required
    int32_t st2;              // strength bonus
    int32_t dx;
    int32_t dx2;
    int32_t in;
    int32_t in2;
    int32_t spd;
    int32_t secureIt;
    int32_t wipe;
    uint8_t movable;          // 4 or-ed in while locked down
    uint32_t spawnTimer;      // next spawn of a spawner, 0 unset
    int32_t gateLink;
    uint32_t decayTime;       // decay deadline, 0 not running
    int32_t ownSerial;
    uint8_t visible;
    int32_t spawnSerial;      // spawner item that made it
    uint8_t dir;
    int32_t lockDownMax;
    int32_t secureMax;
    uint8_t priv;             // 1 decays, 2 newbie, 4 dispellable
    int32_t value;
    int32_t restock;
    int32_t trigger;
    int32_t trigType;
    int32_t trigOn;
    uint32_t disabledUntil;   // 0 usable
    int32_t uses;
    char* disableMsg;         // owned, kDisableMsgSize bytes, or null
    int32_t poisoned;         // 0 to 4
    char killerName[kItemNameSize];
    uint32_t timeOfDeath;
    int32_t rank;
    char creator[kItemNameSize];
    int32_t good;             // trade good, -1 none
    int32_t goodValue;
    int32_t madeWithSkill;
    int32_t glow;             // serial of the attached light source
    uint16_t glowColor;
    uint8_t glowType;
    char desc[kItemDescSize];
    int32_t carve;
    uint8_t recoloured;
    int32_t timeUnused;
    uint32_t lastRefresh;
    int32_t spawnRegion;      // 0 none
    cTownhouse* townhouse;    // belongs to the townhouse code
    uint8_t foodKinds;
    uint32_t boatStepTime;    // next step of a sailing ship, 0 due; not saved

    // Identity.
    void Init(bool newSerial);
    uint32_t GetIndex() const { return index; }
    void SetSerial(int32_t newSerial);
    void CopyFrom(const cWorldItem& other);

    // Byte-pair and byte-quad values.
    uint16_t GetId() const { return static_cast<uint16_t>(id1 << 8 | id2); }
    void SetId(uint16_t id);
    uint16_t GetColor() const { return static_cast<uint16_t>(color1 << 8 | color2); }
    void SetColor(uint16_t color);
    uint32_t GetMore() const;
    void SetMore(uint32_t value);
    uint32_t GetMoreB() const;
    void SetMoreB(uint32_t value);
    uint16_t GetMoreHigh() const { return static_cast<uint16_t>(more1 << 8 | more2); }
    uint16_t GetMoreLow() const { return static_cast<uint16_t>(more3 << 8 | more4); }
    uint16_t GetMoreBHigh() const { return static_cast<uint16_t>(moreb1 << 8 | moreb2); }
    uint16_t GetMoreBLow() const { return static_cast<uint16_t>(moreb3 << 8 | moreb4); }

    bool IsContainerType() const;
    char* GetDisableMsg();
    void FreeDisableMsg();

    // Links that keep their hash tables current. The container setter also
    // keeps the sector grid current: an item leaves its cell when it goes into
    // a container or onto a wearer and is filed at its position when it comes
    // out onto the ground.
    bool SetContSerial(int32_t newSerial);
    bool SetOwnSerial(int32_t newSerial);
    bool SetSpawnSerial(int32_t newSerial);
    // The house or boat it belongs to, kept in the multi membership map.
    bool SetMultiSerial(int32_t newSerial);
    void SetContSerialRaw(int32_t newSerial) { contSerial = newSerial; }
    void SetOwnSerialRaw(int32_t newSerial) { ownSerial = newSerial; }
    cWorldItem* NextInside(int32_t& cursor) const;
    int32_t CountItems(int32_t id, int32_t color, int32_t type) const;
    bool ContainsDirectly(const cWorldItem* item) const;
    // The item lies in this one at any depth (container chains are followed
    // at most kContainerDepthLimit levels up).
    bool Contains(const cWorldItem* item) const;

    // Ground move: out of the old cell, into the new one (plane unchanged).
    void MoveTo(int32_t x, int32_t y, int32_t z);
    void MoveToCoord(const cCoord& to) { MoveTo(to.x, to.y, to.z); }

    // Containers. The kind of this item's graphic: 1 to 5, -1 no container.
    int32_t ContainerKind() const;
    // A random spot inside `container` that its graphic allows.
    void SetRandPosInCont(const cWorldItem* container);
    // This item is the container; x -1 piles the item onto an equal stack
    // inside or puts it at a random spot.
    bool AddItem(cWorldItem* item, int32_t x, int32_t y, bool send);
    // This item is the stack that grows; what does not fit stays in `other`.
    bool PileItem(cWorldItem* other);
    // This item is the container: piles `item` onto the first equal stack inside.
    bool ContPileItem(cWorldItem* item);

    // Amounts: the part of n not taken.
    int32_t ReduceAmount(int32_t n);
    // This item is the container; colour and type -1 match anything.
    int32_t DeleteAmount(int32_t n, int32_t id, int32_t color, int32_t type);
    void LockDown(int32_t owner);
    void Release();
    void SetOwnerRecursive(int32_t owner);

    // Display name with article and plural rule; answers length + 1. The
    // buffer holds `size` bytes.
    int32_t GetName(char* buffer, int32_t size = kItemNameBufferSize) const;
    std::string GetNameString() const;
    // Hundredths of a stone; a weight read from the tile data is kept.
    int32_t GetWeight();
    int32_t GetBuyPrice(int32_t region) const;
    int32_t GetSellPrice(int32_t region, const cWorldItem* item) const;
    void SetDecayTime();
    // The spawn timer, decay time and disable end, when long overdue, moved
    // up to the clock's overdue lag: they stay reached however long nobody
    // comes near the item.
    void PinOverdueDeadlines(uint32_t now);
    // Sends the item anew to every client that sees it.
    void Refresh() const;
    // Spawners: items made here still lying on this spot, characters made here.
    int32_t CountSpawnedHere() const;
    int32_t CountSpawnedChars() const;

private:
    int32_t DeleteAmountAtDepth(int32_t n, int32_t id, int32_t color, int32_t type, int32_t depth);
    void LockDownAtDepth(int32_t owner, int32_t depth);
    void ReleaseAtDepth(int32_t depth);
    void SetOwnerAtDepth(int32_t owner, int32_t depth);
};

// Tag parsers over one key line. ParseItemTag knows the keys shared by item
// scripts and saved items; ParseSavedItemTag the keys only saved items use
// (numbers decimal). Both answer kTagNotMine, kTagHandled or kTagBadItem.
int ParseItemTag(const char* token, const char* value, cWorldItem* item);
int ParseSavedItemTag(const char* token, const char* value, cWorldItem* item);
// Both in one look-up (the key sets are disjoint): what ParseItemTag
// answers, or else what ParseSavedItemTag answers.
int ParseAnyItemTag(const char* token, const char* value, cWorldItem* item);

// Key lines of a saved item, each only where the item differs from the
// freshly initialised `defaults`, in the fixed order. The field keys run from
// NAME to SECUREMAX; the block form adds SERIAL first and the link and timer
// keys last.
void AppendItemFieldKeys(const cWorldItem& item, const cWorldItem& defaults, std::string& out);
void AppendItemBlockKeys(const cWorldItem& item, const cWorldItem& defaults, std::string& out);

// Reads a decimal number as the item keys do: blanks, optional sign, digits;
// the rest is ignored; no digits read 0.
int32_t ReadItemNumber(const char* text);
