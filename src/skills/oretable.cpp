/*
 * Reads the list of ore types and their keys from the resource script into a fixed table, then
 * answers lookups by colour and weighted random draws from it. Loading first gathers the listed
 * numbers, then fills one slot for each in list order, and sets the count last. Lookups and draws
 * go no further than that count, and they return pointers into the table itself, so a later load
 * changes what those pointers show.
 */
#include "skills/oretable.h"

#include <cstring>

#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"

cOreTable* OreTable = nullptr;

namespace {

// Lines one section is read for at most.
constexpr int32_t kMaxSectionLines = 66666;

bool AtSectionEnd() { return scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0; }

}  // namespace

cOreTable::cOreTable() : types("oreTable") {
    for (uint32_t i = 0; i < kOreTypeSlots; ++i) types[i] = OreType{};
}

void cOreTable::Load() {
    cScript* script = OpenNamedSection(SLOT_RESOURCES, "ORETABLE");
    if (script == nullptr) return;
    int32_t numbers[kOreTypeSlots];
    int32_t listed = 0;
    for (int32_t line = 0; line < kMaxSectionLines; ++line) {
        script->ReadTokenValue();
        if (AtSectionEnd()) break;
        int32_t number = -1;
        // Lines with another key are skipped and take no slot.
        if (!script->GetInt("MINEORE", number)) continue;
        // Reading goes on after the table is full, so each surplus type gets its own warning.
        if (listed >= kOreTypeSlots) {
            LOG('W', "resources.scp, ORETABLE: room for %i ore types, MINEORE %i ignored\n", kOreTypeSlots, number);
            continue;
        }
        numbers[listed++] = number;
    }
    // Closed before the ORETYPE sections are opened, since those come through the same
    // SLOT_RESOURCES.
    script->Close();
    for (int32_t i = 0; i < listed; ++i) LoadOreType(i, numbers[i]);
    count = listed;
}

void cOreTable::LoadOreType(int32_t index, int32_t number) {
    OreType& ore = types[static_cast<uint32_t>(index)];
    // Back to the defaults first, so keys absent from the section don't keep values from an
    // earlier load. A type whose section is missing keeps these defaults and still counts.
    ore = OreType{};
    ore.oreNumber = number;
    cScript* script = OpenNumberedSection(SLOT_RESOURCES, "ORETYPE", number);
    if (script == nullptr) return;
    for (int32_t line = 0; line < kMaxSectionLines; ++line) {
        script->ReadTokenValue();
        if (AtSectionEnd()) break;
        if (script->GetString("NAME", ore.name, sizeof ore.name)) continue;
        if (script->GetShort("ORECOLOR", ore.oreColor)) continue;
        if (script->GetShort("INGOTCOLOR", ore.ingotColor)) continue;
        if (script->GetShort("ITEMCOLOR", ore.itemColor)) continue;
        if (script->GetShort("MINSKILL", ore.minSkill)) continue;
        if (script->GetInt("CHANCE", ore.chance)) continue;
        if (script->GetInt("SMITHMENU", ore.smithMenu)) continue;
        script->GetInt("TINKERMENU", ore.tinkerMenu);
    }
    script->Close();
}

OreType* cOreTable::FindByOreColor(uint16_t color) {
    for (int32_t i = 0; i < count; ++i) {
        OreType& ore = types[static_cast<uint32_t>(i)];
        // The stored colour is signed: 0x8455 is held as -31659 and would never equal the 33877
        // passed in without the cast.
        if (static_cast<uint16_t>(ore.oreColor) == color) return &ore;
    }
    LOG('E', "Something went wrong with mining\n");
    return nullptr;
}

OreType* cOreTable::FindByIngotColor(uint16_t color) {
    for (int32_t i = 0; i < count; ++i) {
        OreType& ore = types[static_cast<uint32_t>(i)];
        if (static_cast<uint16_t>(ore.ingotColor) == color) return &ore;
    }
    LOG('E', "Something went wrong with mining\n");
    return nullptr;
}

OreType* cOreTable::RandomOre(int32_t value) {
    // The draw is over the types up to the first one the value does not
    // reach: the list goes by rising skill.
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const OreType& ore = types[static_cast<uint32_t>(i)];
        if (ore.minSkill > value) break;
        sum += ore.chance;
    }
    // Also covers an empty table and a value below the first type's minimum, and keeps the range
    // of the draw below valid.
    if (sum < 1) return nullptr;
    // With weights 50, 30 and 20, minimums 0, 300 and 600 and a value of 400, the sum is 80: draws
    // 0 to 49 give the first type, 50 to 79 the second. As the draw stays below the sum, the
    // second loop settles within the types that were summed.
    const int64_t r = RandomInt64(0, sum - 1);
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        OreType& ore = types[static_cast<uint32_t>(i)];
        total += ore.chance;
        if (r < total) return &ore;
        if (ore.minSkill > value) {
            LOG('E', "Something went wrong with mining\n");
            return &types[0];
        }
    }
    return count > 0 ? &types[0] : nullptr;
}
