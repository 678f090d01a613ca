#pragma once
// The class of every spell number of the three families: its name, the
// targets it takes and what its effect does. Most effects only name the
// class to the caster; some also show the spell on the caster; three do
// their own work (food, the stone wall, the fire field).
#include <cstdint>

#include "magic/spellrecord.h"

enum class eSpellWork : uint8_t {
    Message,
    MessageAndParticle,
    CreateFood,
    StoneWall,
    FireField,
};

struct cSpellClassInfo {
    int32_t number;
    const char* name;
    uint8_t targetMask;
    eSpellWork work;
};

// The class of a spell number; null outside 1-64, 101-116 and 201-210.
const cSpellClassInfo* SpellClassOf(int32_t number);

class cClassSpell : public cSpell {
public:
    explicit cClassSpell(const cSpellClassInfo& info);
    void doEffect(cCharacter* caster, cCharacter* targetChar, cWorldItem* targetItem,
                  const cCoord* location) override;
    const cSpellClassInfo& Info() const { return info_; }

private:
    void CreateFood(cCharacter* caster) const;
    void Wall(cCharacter* caster, const cCoord& location, bool field) const;

    const cSpellClassInfo& info_;
};

// A new spell of the number's class, or a plain cSpell of the number's low
// eight bits for any other number.
cSpell* MakeSpell(int32_t number);
