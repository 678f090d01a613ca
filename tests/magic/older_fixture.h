#pragma once
// Casts of the older spells that act on points, items and without a target:
// every such spell in the table, the caster a master mage.
#include <memory>
#include <string>

#include "magic/cast_fixture.h"

inline std::string OlderTable() {
    std::string text = "SECTION SPELLTABLE\n{\n";
    for (int n = 2; n <= 67; ++n) {
        if (cMagic::IsCharacterTarget(n)) continue;
        text += "SPELL " + std::to_string(n) +
                "\nENABLE 1\nCIRCLE 1\nMANA 5\nLOSKILL 300\nHISKILL 800\nACTION 10\nDELAY 5\nMANTRA Uus\n"
                "TARG Select the target\nPEARL 1\n";
    }
    return text + "SPELL 0\n}\nEOF\n";
}

class OlderSpellTest : public CastTest {
protected:
    void SetUp() override {
        CastTest::SetUp();
        table_.reset();
        table_ = std::make_unique<ScopedSpells>(OlderTable());
        passes_[25] = true;
        me_->skill[25] = 1000;
        me_->mana = 200;
        pearls_->amount = 1000;
    }
    // Casts a spell without a target: the delay over, applied at once.
    SlotOutput CastNow(int32_t spell) {
        currenspelltype[static_cast<uint32_t>(slot_)] = 0;
        me_->spellNumber = spell;
        me_->casting = 1;
        Sent(slot_);
        cMagic::AfterCastDelay(slot_, me_);
        return Output(slot_);
    }
    // Waits for the target and answers on the point (and what lies there).
    SlotOutput CastAt(int32_t spell, uint32_t serial, uint16_t x, uint16_t y, int8_t z = 0, uint16_t model = 0) {
        Waiting(spell);
        Answer(slot_, serial, x, y, z, model);
        return Output(slot_);
    }
    static std::string Last(const SlotOutput& out) { return out.messages.empty() ? "" : out.messages.back(); }
};
