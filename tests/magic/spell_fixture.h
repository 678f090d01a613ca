#pragma once
// A spell table read from a "spells.scp" in the test's folder, and the
// region outside every rectangle allowing spells and magic damage; both are
// put back when the scope ends.
#include <cstring>
#include <memory>
#include <string>

#include "core/worldtables.h"
#include "magic/spells.h"
#include "map/regions.h"
#include "skills/skills.h"
#include "support/support.h"

class ScopedSpells {
public:
    explicit ScopedSpells(const std::string& script) : saved_(region[kNoRegion]) {
        for (int s = 0; s < 256; ++s) region[kNoRegion].spellsAllowed[s] = 1;
        region[kNoRegion].flags |= 0x40;
        Load(script);
    }
    ~ScopedSpells() {
        region[kNoRegion] = saved_;
        FreeSpellHandles();
        memset(spells.Data(), 0, sizeof(SpellInfo) * kSpellSlots);
    }
    static void Load(const std::string& script) {
        EXPECT_TRUE(WriteFileText("spells.scp", script));
        LoadSpells();
    }

private:
    cRegion saved_;
};

// The shipped spell table and the real skill check, which learns nothing
// (no advance entries); both put back when the scope ends.
class ScopedShippedSpells {
public:
    ScopedShippedSpells() {
        Skills = new cSkills();
        for (uint32_t n = 0; n < kSkillTableSlots; ++n) Skills->lliks[n].firstEntry = kAdvanceEntrySlots;
        InstallSkillEntries();
        ConsoleCapture quiet;
        table_ = std::make_unique<ScopedSpells>(ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/spells.scp"));
    }
    ~ScopedShippedSpells() {
        table_.reset();
        delete Skills;
        Skills = nullptr;
    }

private:
    std::unique_ptr<ScopedSpells> table_;
};

// One enabled first-circle spell per line "n mantra reagent-key", with mana 4,
// action 10 (hex) and delay 5.
inline std::string SpellTable(std::initializer_list<const char*> rows) {
    std::string text = "SECTION SPELLTABLE\n{\n";
    for (const char* row : rows) {
        char number[8] = {}, mantra[64] = {}, reagent[16] = {};
        sscanf(row, "%7s %63[^,],%15s", number, mantra, reagent);
        text += std::string("SPELL ") + number + "\nENABLE 1\nCIRCLE 1\nMANA 4\nLOSKILL 0\nHISKILL 400\n"
                "SCLO 0\nSCHI 200\nACTION 10\nDELAY 5\nMANTRA " + mantra + "\n";
        if (reagent[0] != 0) text += std::string(reagent) + " 1\n";
    }
    return text + "SPELL 0\n}\nEOF\n";
}
