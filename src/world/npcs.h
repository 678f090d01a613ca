#pragma once
// The character manager owns every character record, with the same memory
// scheme as the item manager in smaller steps.
#include <cstdint>

class cCharacter;

constexpr int32_t kCharMinCapacity = 40000;
constexpr int32_t kCharGrowStep = 4000;
constexpr int32_t kCharGrowMargin = 100;
// Timed-effect entries kept in reserve per character slot.
constexpr int32_t kEffectsPerChar = 5;

class cCharStuff {
public:
    cCharStuff();
    ~cCharStuff();
    cCharStuff(const cCharStuff&) = delete;
    cCharStuff& operator=(const cCharStuff&) = delete;

    bool AllocateMemory(int32_t n);
    int32_t GetCharCount() const { return charCount_; }
    int32_t GetCapacity() const { return capacity_; }
    bool GrowPending() const { return growPending_ != 0; }
    // Set by the last GetChar that failed, cleared by the next call.
    uint32_t LookupError() const { return lookupError_; }

    cCharacter* GetChar(int32_t index) {
        lookupError_ = 0;
        if (index >= 0 && index < charCount_ && chars_[index] != nullptr) return chars_[index];
        lookupError_ = 1;
        return nullptr;
    }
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
    uint8_t growPending_;
    int32_t nextSerial_;
    int32_t capacity_;
    uint32_t lookupError_;
    cCharacter** chars_;
    int32_t charCount_;
    int32_t scanCursor_;
    bool scanBlocked_;
    uint32_t nextScanTime_;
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
