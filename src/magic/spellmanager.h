#pragma once
// The class-based spell system's one manager: the spells read from the
// "SECTION SPELL" sections of spells.scp at start-up, looked up by number,
// and the tithing window it shows.
#include <cstdint>
#include <memory>
#include <vector>

#include "magic/spellrecord.h"

class cTithingGump;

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
