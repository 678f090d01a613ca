#include "magic/spells.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/log.h"
#include "core/scripts.h"
#include "core/strutil.h"

CArray<SpellInfo, kSpellSlots> spells("spells");
CArray<SpellDefinition*, kSpellSlots> spp("spp");

namespace {

constexpr const char* kSpellFile = "spells.scp";
constexpr int32_t kMaxSpellLines = 66666;

// Copies a text value into a fixed field; a longer one is cut and reported.
void SetText(char* field, size_t size, const char* value, const char* key, int32_t spell) {
    if (strlen(value) >= size)
        LOG('W', "%s: %s of spell %i is longer than %i characters and was cut\n", kSpellFile, key,
            static_cast<int>(spell), static_cast<int>(size - 1));
    CopyBounded(field, size, value);
}

// One key into the record; unknown tokens are not ours (the class-based
// sections share the file) and are ignored.
void ApplyKey(SpellInfo& s, const char* token, const char* value, int32_t spell) {
    struct Number {
        const char* key;
        int32_t SpellInfo::*field;
    };
    static const Number kNumbers[] = {
        {"ENABLE", &SpellInfo::enabled}, {"CIRCLE", &SpellInfo::circle}, {"MANA", &SpellInfo::mana},
        {"LOSKILL", &SpellInfo::loskill}, {"HISKILL", &SpellInfo::hiskill}, {"SCLO", &SpellInfo::sclo},
        {"SCHI", &SpellInfo::schi},       {"DELAY", &SpellInfo::delay},     {"GINSING", &SpellInfo::ginseng},
        {"MOSS", &SpellInfo::moss},       {"DRAKE", &SpellInfo::drake},     {"PEARL", &SpellInfo::pearl},
        {"SILK", &SpellInfo::silk},       {"ASH", &SpellInfo::ash},         {"SHADE", &SpellInfo::shade},
        {"GARLIC", &SpellInfo::garlic},   {"REFLECT", &SpellInfo::reflect},
    };
    for (const Number& n : kNumbers) {
        if (strcmp(token, n.key) == 0) {
            s.*n.field = ParseDecimalText(value);
            return;
        }
    }
    if (strcmp(token, "ACTION") == 0) s.action = ParseHexText(value);
    else if (strcmp(token, "MANTRA") == 0) SetText(s.mantra, sizeof s.mantra, value, "MANTRA", spell);
    else if (strcmp(token, "TARG") == 0) SetText(s.strToSay, sizeof s.strToSay, value, "TARG", spell);
    else if (strcmp(token, "RUNIC") == 0) s.runic = static_cast<uint8_t>(ParseDecimalText(value));
}

void RebuildHandles() {
    FreeSpellHandles();
    for (uint32_t n = 1; n < kSpellSlots; ++n) spp[n] = new SpellDefinition{static_cast<int32_t>(n), &spells[n], 0};
}

}  // namespace

void FreeSpellHandles() {
    for (uint32_t n = 0; n < kSpellSlots; ++n) {
        delete spp[n];
        spp[n] = nullptr;
    }
}

bool LoadSpells() {
    if (access(kSpellFile, R_OK) != 0) {
        // Reported as any missing script; the table read earlier stays.
        OpenScript(kSpellFile, true);
        CloseScript();
        RebuildHandles();
        return true;
    }
    OpenScript(kSpellFile, true);
    // Parsed into a fresh table, so a key the file no longer names reads as
    // at a first start.
    auto fresh = std::make_unique<SpellInfo[]>(kSpellSlots);
    memset(fresh.get(), 0, sizeof(SpellInfo) * kSpellSlots);
    int32_t current = 0;
    for (int32_t lines = 0; lines < kMaxSpellLines; ++lines) {
        ReadScriptTokenValue();
        if (strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, "SPELL") == 0) {
            current = ParseDecimalText(scriptValue);
            if (current < 0 || current >= static_cast<int32_t>(kSpellSlots)) {
                (void)spells[static_cast<uint32_t>(current)];  // reports the bad index
                current = 0;
            }
            continue;
        }
        ApplyKey(fresh[static_cast<size_t>(current)], scriptToken, scriptValue, current);
    }
    CloseScript();
    memcpy(spells.Data(), fresh.get(), sizeof(SpellInfo) * kSpellSlots);
    RebuildHandles();
    return true;
}
