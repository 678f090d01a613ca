#pragma once
// The class-based spell record: what a spell costs from each cast source,
// its reagents, words and prompt, where spellbooks keep it, and the five
// requirements of a cast with their taking.
#include <cstdint>

#include "core/CArray.h"

class cCharacter;
class cWorldItem;
struct cCoord;

// Cast sources: the index of the three-valued fields.
constexpr uint8_t kCastFromBook = 0;
constexpr uint8_t kCastFromScroll = 1;
constexpr uint8_t kCastFromWand = 2;
constexpr uint32_t kCastSources = 3;

constexpr uint32_t kSpellMantraSize = 25;   // 24 characters and the terminator
constexpr uint32_t kSpellTargMsgSize = 100;  // 99 characters and the terminator

// Target mask bits.
constexpr uint8_t kTargetCharacter = 1;
constexpr uint8_t kTargetItem = 2;
constexpr uint8_t kTargetLocation = 4;

// Book kinds.
constexpr int32_t kMageryBook = 0;
constexpr int32_t kNecromancyBook = 1;
constexpr int32_t kChivalryBook = 2;

class cSpell {
public:
    explicit cSpell(int32_t number);
    // Spells are deleted through this base by the spell list.
    virtual ~cSpell();
    cSpell(const cSpell&) = delete;
    cSpell& operator=(const cSpell&) = delete;

    // The spell taking effect; any target may be absent.
    virtual void doEffect(cCharacter* caster, cCharacter* targetChar, cWorldItem* targetItem,
                          const cCoord* location);

    uint8_t GetNumber() const { return number; }
    uint8_t GetTargetMask() const { return targetMask; }
    // Appends one reagent; an amount above 127 does not fit the signed count
    // and is cut to 127.
    void AddReagent(int32_t amount, int32_t id);

    bool IsInSpellbook(const cWorldItem* book) const;
    void AddToSpellbook(cWorldItem* book) const;

    // Stops at the first failing check, which has told the caster why.
    bool CheckRequirements(cCharacter* caster, const cCoord* location, uint8_t source) const;
    void ConsumeRequirements(cCharacter* caster, uint8_t source) const;

    bool CheckSpellbook(cCharacter* caster, uint8_t source) const;
    bool CheckReagents(cCharacter* caster, uint8_t source) const;
    bool CheckMana(cCharacter* caster, uint8_t source) const;
    bool CheckTithing(cCharacter* caster, uint8_t source) const;
    bool CheckRegion(cCharacter* caster, const cCoord* location) const;
    void ConsumeReagents(cCharacter* caster, uint8_t source) const;
    void ConsumeMana(cCharacter* caster, uint8_t source) const;
    void ConsumeTithing(cCharacter* caster, uint8_t source) const;

    // Fields by cast source, 0 for a source outside the three.
    uint8_t ManaFrom(uint8_t source) const { return source < kCastSources ? mana[source] : 0; }
    uint8_t TithingFrom(uint8_t source) const { return source < kCastSources ? tithing[source] : 0; }
    uint8_t DelayFrom(uint8_t source) const { return source < kCastSources ? delay[source] : 0; }

    uint8_t number;
    uint8_t mana[kCastSources];
    uint8_t tithing[kCastSources];
    uint8_t delay[kCastSources];  // tenths of a second
    int16_t loSkill[kCastSources];
    int16_t hiSkill[kCastSources];
    uint8_t targetMask;
    int16_t action;
    SVEC<int8_t> reagentAmounts;
    SVEC<uint16_t> reagentIds;
    char mantra[kSpellMantraSize];
    char targetPrompt[kSpellTargMsgSize];
    uint8_t reflectable;
    uint8_t disabled;
    uint8_t runic;
};

// The book kind holding a spell number, -1 for none.
int32_t BookKindOf(int32_t number);
// The character's spellbook of a kind: worn first, then directly in the
// backpack (not in bags inside it); null when none.
cWorldItem* FindSpellbook(const cCharacter* character, int32_t kind);
