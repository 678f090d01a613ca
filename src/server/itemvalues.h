#pragma once
// What an item is worth: its base value adjusted by potion strength, rank
// and its trade-value rate, and by the trade-good rates of a region; and the
// random draw of an item's trade-value rate.
#include <cstdint>

class cWorldItem;

int32_t CalcItemValue(const cWorldItem* item, int32_t value);
// Mode 1 the region's SELLABLE rate, 0 its BUYABLE rate, else none.
int32_t CalcRegionGoodValue(int32_t region, const cWorldItem* item, int32_t value, int32_t mode);
// Region -1: where the item is (on the ground or with its carrier).
void RandomizeGoodValue(cWorldItem* item, int32_t region);

// The item prices of the object store go through these. Start-up calls it.
void InstallItemValueHooks();
