#pragma once
// The character manager owns every character record, with the same memory
// scheme as the item manager in smaller steps.
#include <cstdint>

#include "world/slotarray.h"

class cCharacter;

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
    void DeleteChar(cCharacter* character);
    void PurgeDeleted();
    void CheckGrow();
    bool GrowMemory();
    int32_t FindFreeSlot();
    int32_t NewSlot();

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
