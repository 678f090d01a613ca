#pragma once
// The kinds of ore mining brings up and what each turns into, read once at
// start-up from "resources.scp": the "ORETABLE" section lists the ore types
// ("MINEORE n", by rising MINSKILL: the list order is the order of the
// random draw), each "ORETYPE n" section gives one type's keys.
#include <cstdint>

#include "core/CArray.h"

constexpr int32_t kOreTypeSlots = 50;
constexpr int32_t kOreNameSize = 20;

struct OreType {
    char name[kOreNameSize] = "#";
    int16_t oreColor = 0;
    int16_t ingotColor = 0;
    int16_t itemColor = 0;
    int16_t minSkill = 0;    // tenths of mining
    int32_t chance = 1;      // weight in the random draw
    int32_t smithMenu = -1;
    int32_t tinkerMenu = -1;
    int32_t oreNumber = -1;  // its ORETYPE section
};

class cOreTable {
public:
    cOreTable();

    // The ORETABLE list, then each listed ORETYPE section. Types beyond the
    // table's room are left out with a warning.
    void Load();
    // The first type in table order with that colour; null, logged, when none.
    OreType* FindByOreColor(uint16_t color);
    OreType* FindByIngotColor(uint16_t color);
    // A type drawn by weight among those a mining value (tenths) allows;
    // null when none is.
    OreType* RandomOre(int32_t value);

    CArray<OreType, kOreTypeSlots> types;
    int32_t count = 0;

private:
    void LoadOreType(int32_t index, int32_t number);
};

extern cOreTable* OreTable;
