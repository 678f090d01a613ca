#pragma once
// The class-based spell manager read from a "spells.scp" in the test's
// folder; gone again when the scope ends.
#include <string>

#include "magic/spellmanager.h"
#include "support/support.h"

class ScopedSpellManager {
public:
    explicit ScopedSpellManager(const std::string& script) {
        EXPECT_TRUE(WriteFileText("spells.scp", script));
        SpellManager = new cSpellManager();
        loaded_ = SpellManager->LoadSpells();
    }
    ~ScopedSpellManager() {
        delete SpellManager;
        SpellManager = nullptr;
    }
    bool Loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};

// Sections of the given numbers with nothing but their defaults.
inline std::string SpellSections(std::initializer_list<int> numbers) {
    std::string text;
    for (int n : numbers) text += "SECTION SPELL " + std::to_string(n) + "\n{\n}\n";
    return text + "EOF\n";
}
