#pragma once
// The character manager owns every character record, with the same memory
// scheme as the item manager in smaller steps.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "world/slotarray.h"

class cCharacter;
class cWorldItem;
class cScript;
struct cCoord;
struct cNpcScriptContext;

constexpr int32_t kCharMinCapacity = 40000;
constexpr int32_t kCharGrowStep = 4000;
constexpr int32_t kCharGrowMargin = 100;
// Timed-effect entries kept in reserve per character slot.
constexpr int32_t kEffectsPerChar = 5;

// Sizes and record handling of the character array.
struct cCharSlots {
    using Record = cCharacter;
    static constexpr int32_t kMinCapacity = kCharMinCapacity;
    static constexpr int32_t kExtraCapacity = 200;
    static constexpr int32_t kGrowStep = kCharGrowStep;
    static constexpr int32_t kGrowMargin = kCharGrowMargin;
    static cCharacter* Make();
    static void Free(cCharacter* character);
    static bool IsDeleted(const cCharacter& character);
};

class cCharStuff {
public:
    cCharStuff();
    ~cCharStuff();
    cCharStuff(const cCharStuff&) = delete;
    cCharStuff& operator=(const cCharStuff&) = delete;

    bool AllocateMemory(int32_t n);
    int32_t GetCharCount() const { return slots_.Count(); }
    int32_t GetCapacity() const { return slots_.Capacity(); }
    bool GrowPending() const { return slots_.GrowPending(); }
    // Set by the last GetChar that failed, cleared by the next call.
    uint32_t LookupError() const { return slots_.LookupError(); }

    cCharacter* GetChar(int32_t index) { return slots_.Get(index); }
    int32_t NextSerial() { return nextSerial_++; }
    int32_t PeekNextSerial() const { return nextSerial_; }
    void UpdateNextSerial(int32_t serial);

    cCharacter* NewChar(bool newSerial);
    // Takes the character out of the world with all it wears and carries.
    void DeleteChar(cCharacter* character);
    void PurgeDeleted();
    void CheckGrow();
    bool GrowMemory();
    int32_t FindFreeSlot();
    int32_t NewSlot();

    // NPCs from the "NPC <n>" sections of npc.scp. Placed at (x, y, z) when
    // both are above 0, else at the socket's last target (no spawner), else
    // at the spawner (socket -1); any other call is refused.
    static cCharacter* AddNPC(int32_t socket, cWorldItem* spawner, int32_t npcNumber, int32_t x, int32_t y,
                              int8_t z);
    static cCharacter* AddNPCForSpawner(cWorldItem* spawner, int32_t npcNumber);
    static cCharacter* AddNPCAtTarget(int32_t socket, int32_t npcNumber);
    static cCharacter* AddNPCAtCoord(int32_t socket, int32_t npcNumber, const cCoord& where);
    static cCharacter* AddNPCAtXYZ(int32_t socket, int32_t npcNumber, int32_t x, int32_t y, int8_t z);
    // The tags of the creation itself (body, stats, worn items, shop goods...).
    static int ReadNpcTag(cCharacter* character, cScript* script, int32_t npcNumber, cNpcScriptContext& context);
    static cWorldItem* AddRandomLoot(cWorldItem* container, const char* list);
    static bool AddDeathLoot(cCharacter* npc);
    static void AddShopList(cCharacter* npc, int32_t npcNumber, int32_t list);
    // Lets code below the NPC scripts (the QSF import) make NPCs. Start-up calls it.
    static void InstallNpcCreationHooks();

    // Copies of characters and of what they carry.
    static bool CopyCharacter(cCharacter* source, cCharacter* target);
    static bool CopyContainerContents(const cWorldItem* source, cWorldItem* target);
    static bool ReplaceContainerContents(const cWorldItem* source, cWorldItem* target);
    static bool CopyEquipment(cCharacter* source, cCharacter* target);
    static bool CopyShopPacks(cCharacter* source, cCharacter* target);
    static bool StartDoppelganger(cCharacter* model, cCharacter* target, uint8_t factor);
    static bool EndDoppelganger(cCharacter* character);
    static cCharacter* CloneNPC(cCharacter* npc, bool cloned);
    static void SplitNPC(cCharacter* npc);

    // One AI step of the NPC by its AI type (the clock is read, not the
    // argument).
    static void CheckAI(uint32_t currentTime, cCharacter* npc);

    // Characters that came into the world and wait to be drawn to the
    // clients near them, by serial, each with the serials of the viewers
    // drawn it in the meantime; and the order they came in. The drawing code
    // fills and empties them.
    std::unordered_map<int32_t, std::vector<int32_t>> newChars;
    std::vector<int32_t> newCharOrder;

private:
    friend class cAllCharsIterator;

    int32_t nextSerial_;
    cSlotArray<cCharSlots> slots_;
};

extern cCharStuff* charManager;

// Walk over every live character in slot order; deleted ones are skipped.
class cAllCharsIterator {
public:
    cAllCharsIterator() : cursor_(0) {}
    cCharacter* GetChar();
    void Next();

private:
    uint32_t cursor_;
};

// An NPC number drawn from "NPCLIST <n>" by weight, or -1.
int32_t PickFromNpcList(int32_t list);
