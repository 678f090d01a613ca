#pragma once
// Timed effects: anything that must undo or finish itself after some
// seconds (curses, blessings, paralysis, polymorph, incognito, hiding,
// bandages, doors, plants, mills, taming). One global unordered queue; the
// periodic pass expires the due ones, and the world save switches every
// character effect off before writing and on again afterwards.
#include <cstdint>

class cCharacter;
class cWorldItem;

constexpr int32_t kEffectsPerCharSlot = 5;
constexpr uint8_t kFrozenBit = 0x02;  // PRIV2
constexpr int32_t kPolymorphSeconds = 90;
// How long a polymorph lasts: polymorph.scp sets it when its menu is shown.
extern int32_t polymorphDuration;

class TmpEffect {
public:
    int32_t source = -1;
    int32_t destination = -1;
    uint32_t expiry = 0;
    uint8_t number = 0;
    uint8_t more1 = 255, more2 = 255, more3 = 255;
    uint8_t dispellable = 0;
    // Paralysis only: this effect set the frozen bit (so a character frozen
    // by staff stays frozen when the paralysis ends).
    uint8_t setFrozen = 0;

    virtual ~TmpEffect() = default;
    virtual void On(cCharacter* character);
    virtual void Off(cCharacter* character);
    virtual void Expire();
    virtual void Reschedule(int32_t seconds);
    // Undoes an effect that a new one of the same kind replaces.
    void Revert();
    void SetExpiry(int32_t seconds);
};

class TamingEffect : public TmpEffect {
public:
    void Expire() override;
};

class ShearedSheepEffect : public TmpEffect {
public:
    void On(cCharacter* character) override;
    void Off(cCharacter* character) override;
    void Expire() override;
};

class DoorCloseEffect : public TmpEffect {
public:
    void Expire() override;
};

class PlantGrowthEffect : public TmpEffect {
public:
    void Expire() override;
    // One growth step of the plant item; true when it grew.
    virtual bool Grow(cWorldItem* plant);
};

class MillEffect : public TmpEffect {
public:
    void Expire() override;
};

class cTmpEffects {
public:
    ~cTmpEffects();
    bool Reserve(int32_t entries);
    bool Grow(int32_t entries);
    void Push(TmpEffect* effect);
    void Remove(int32_t index);
    int32_t Count() const { return count_; }
    TmpEffect* At(int32_t index) const { return index >= 0 && index < count_ ? effects_[index] : nullptr; }
    // The queue holds 5 entries per character slot at most.
    bool Full() const;

    bool Add(int32_t source, int32_t destination, int32_t number, uint8_t more1, uint8_t more2, uint8_t more3,
             int16_t duration);
    bool AddItem(cCharacter* source, cWorldItem* item, int32_t number, uint8_t more1, uint8_t more2);
    void CheckExpired();
    void ExpireForChar(const cCharacter* character);
    void OffAll();
    void OnAll();
    // Every effect deleted (start-up and tests).
    void Clear();

private:
    // Removes an effect that was at `hint` before its expiry ran.
    void RemoveEffect(int32_t hint, const TmpEffect* effect);

    TmpEffect** effects_ = nullptr;
    int32_t count_ = 0;
    int32_t size_ = 0;
};

extern cTmpEffects tmpEffects;

bool AddTmpEffect(cCharacter* character, int32_t number, uint8_t more1, uint8_t more2, uint8_t more3,
                  int16_t duration);
bool AddTmpEffectPair(cCharacter* source, cCharacter* destination, int32_t number, uint8_t more1, uint8_t more2,
                      uint8_t more3, int16_t duration);
bool AddItemTmpEffect(cCharacter* source, cWorldItem* item, int32_t number, uint8_t more1, uint8_t more2,
                      uint8_t more3);
bool AddItemTmpEffect(cWorldItem* item, int32_t number, uint8_t more1, uint8_t more2, uint8_t more3);
void UndoPolymorph(cCharacter* character);
void EndIncognito(cCharacter* character);

// Calls into parts of the game that come later (skills, spells, names,
// doppelgangers). Unset, each does nothing.
struct cTmpEffectEntries {
    void (*spellAfterEffect)(cCharacter* character, int32_t effect) = nullptr;
    void (*createPotion)(cCharacter* source, uint8_t more1, uint8_t more2, cWorldItem* item) = nullptr;
    void (*tamingSpeech)(cCharacter* tamer, cCharacter* animal) = nullptr;
    void (*tamingResult)(cCharacter* tamer, cCharacter* animal) = nullptr;
    void (*setRandomName)(cCharacter* character, const char* list) = nullptr;
    void (*startDoppelganger)(cCharacter* source, cCharacter* destination, uint8_t more1) = nullptr;
    void (*endDoppelganger)(cCharacter* character) = nullptr;
};
extern cTmpEffectEntries tmpEffectEntries;

// Puts the queue behind the object store's hooks (reserve, grow, expire on
// deletion, the save's off/on and the effects the store starts). Start-up
// calls it.
void InstallTmpEffectHooks();
