#pragma once
// The class-based spell system's one manager: the spells read from the
// "SECTION SPELL" sections of spells.scp at start-up, looked up by number,
// and the tithing window it shows.
#include <cstdint>
#include <memory>
#include <vector>

#include "magic/spellrecord.h"

class cTithingGump;
struct TargetContext;

class cSpellManager {
public:
    cSpellManager();
    ~cSpellManager();
    cSpellManager(const cSpellManager&) = delete;
    cSpellManager& operator=(const cSpellManager&) = delete;

    // Once, at start-up; false for a script in the older format, which ends
    // start-up.
    bool LoadSpells();
    // The first spell of that number; null (with a warning) when none.
    cSpell* FindSpell(int32_t number) const;

    int32_t GetSpellCount() const { return spellCount; }
    // The list entry at an index; a bad index is reported and gives entry 0.
    cSpell* SpellAt(uint32_t index) const;
    cTithingGump* GetTithingGump() const { return tithingGump.get(); }

    // Shows a book to the character's connection; without a book, the one
    // the packet being served names, else the character's own of the kind
    // (0 magery, 1 necromancy, 2 chivalry).
    void OpenSpellbook(cCharacter* character, cWorldItem* book, int32_t kind);
    // The old style: a container of one scroll per magery spell held.
    void OpenSpellbookAsContainer(cCharacter* character, cWorldItem* book);

    // The class-based cast: requirements, the cast start and its words.
    void StartCasting(cCharacter* character, int16_t number, uint8_t source);
    // The delay is over: the target cursor 101, or the spell at once.
    void AfterCastDelay(cCharacter* character);
    // Requirements again, their cost and the effect; false when nothing was cast.
    bool ApplySpell(cCharacter* caster, cCharacter* targetChar, cWorldItem* targetItem, const cCoord* location);
    // The reply to cursor 101.
    void SpellTarget(const TargetContext& target);
    void ShowTithingGump(cCharacter* character);

    // The spells a book holds, over both book values, whatever its kind.
    static int32_t CountBookSpells(const cWorldItem* book);
    // A wall or field runs along y when the target lies at least as far from
    // the caster along x as along y.
    static bool FieldAlongY(const cCoord& caster, const cCoord& location);

private:
    std::vector<std::unique_ptr<cSpell>> vSpells;
    int32_t spellCount;
    std::unique_ptr<cTithingGump> tithingGump;
};

extern cSpellManager* SpellManager;
