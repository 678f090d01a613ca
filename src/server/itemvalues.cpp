/*
 * Computes prices in whole numbers from a base value and rates in tenths or thousandths.
 * CalcItemValue applies what the item itself carries, including the goodValue that
 * RandomizeGoodValue draws from a region's range, and CalcRegionGoodValue applies a region's own
 * rate. Sums run in 64 bits and AtLeastOne brings an adjusted price back to 1..INT32_MAX.
 */
#include "server/itemvalues.h"

#include <cstdlib>

#include "core/SrvParms.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kPotionType = 19;
constexpr int16_t kCarrierDepth = 50;

int32_t AtLeastOne(int64_t v) {
    if (v < 1) return 1;
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

int32_t CalcItemValue(const cWorldItem* item, int32_t value) {
    if (item == nullptr) return value;
    int64_t v = value;
    if (item->type == kPotionType) {
        // The factor counts tenths. With morex 950 and morez 3 it is 10 + 1 + 1 + 6 = 18, so a
        // value of 20 becomes 36.
        int64_t factor = 10;
        if (item->morex > 500) ++factor;
        if (item->morex > 900) ++factor;
        if (item->morex > 1000) ++factor;
        if (item->morez > 1) factor += 3 * int64_t{item->morez} - 3;
        v = v * factor / 10;
    }
    // Ranks 1 to 9 are tenths of the value: rank 7 turns 50 into 35. Other ranks leave it alone.
    if (srvParms.RANKSYSTEM != 0 && item->rank >= 1 && item->rank <= 9) v = v * item->rank / 10;
    if (v < 1) v = 1;
    // A negative rate counts as none.
    const int64_t rate = item->goodValue < 0 ? 0 : item->goodValue;
    if (srvParms.TRADESYSTEM != 0 && rate != 0) v += v * rate / 1000;
    return AtLeastOne(v);
}

int32_t CalcRegionGoodValue(int32_t regionNumber, const cWorldItem* item, int32_t value, int32_t mode) {
    if (item == nullptr || item->good < 0 || item->good > 255 || regionNumber < 0 || regionNumber > 255)
        return value;
    const cRegion& r = region[static_cast<uint32_t>(regionNumber)];
    const uint32_t good = static_cast<uint32_t>(item->good);
    const int64_t rate = mode == 1 ? r.sellValue[good] : mode == 0 ? r.buyValue[good] : 0;
    // The share is taken from the rate's size and rounded down before the sign is applied: 55 at
    // rate -100 loses 5 and gives 50, at 100 it gives 60.
    const int64_t change = int64_t{value} * std::llabs(rate) / 1000;
    return AtLeastOne(rate < 0 ? value - change : value + change);
}

void RandomizeGoodValue(cWorldItem* item, int32_t regionNumber) {
    if (item == nullptr || item->good < 0) return;
    if (regionNumber < 0) {
        const cWorldItem* outer = GetOutermostContainer(item, kCarrierDepth);
        if (outer == nullptr) return;
        if (outer->contSerial == -1) {
            regionNumber = FindRegion(outer->pos.x, outer->pos.y);
        } else {
            const cCharacter* carrier = FindCharBySerial(outer->contSerial);
            if (carrier == nullptr) return;
            regionNumber = FindRegion(carrier->pos.x, carrier->pos.y);
        }
    }
    if (regionNumber > 255 || item->good > 255) return;
    const cRegion& r = region[static_cast<uint32_t>(regionNumber)];
    const uint32_t good = static_cast<uint32_t>(item->good);
    const int32_t low = r.randomValueLow[good];
    const int32_t high = r.randomValueHigh[good];
    // A range of 0 to 0 means none is set, and the item keeps the rate it has.
    if (low != 0 || high != 0) item->goodValue = RandomInt(low, high);
}

void InstallItemValueHooks() {
    worldHooks.calcItemValue = CalcItemValue;
    worldHooks.calcRegionGoodValue = CalcRegionGoodValue;
}
