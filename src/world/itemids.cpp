/*
 * Classifies item graphic ids by looking them up in fixed lists of inclusive ranges, one list
 * inside each basic test. The basic tests pass their list to InRanges, and the composite tests
 * join them with a logical or, so a change to one list also reaches the composites built on it.
 * Nothing here keeps state, so the order of calls is free. Classes may overlap: 4017 passes both
 * IsForgeId and IsCookingPlaceId, so a caller that acts on the first match depends on the order in
 * which it asks.
 */
#include "world/itemids.h"

#include <initializer_list>

namespace {

struct IdRange {
    int16_t lo;
    int16_t hi;
};

// Inclusive signed comparison on both ends; a single id is a range of one.
bool InRanges(uint16_t raw, std::initializer_list<IdRange> ranges) {
    // The bounds are signed 16-bit too, and no list has a negative bound. A raw id of 0x8000 turns
    // into -32768 and so falls below every range.
    const int16_t id = static_cast<int16_t>(raw);
    // The scan ends at the first hit, so the order of the ranges does not affect the answer. A
    // range with lo above hi would match nothing.
    for (const IdRange& r : ranges)
        if (id >= r.lo && id <= r.hi) return true;
    return false;
}

}  // namespace

bool IsCorpseId(uint16_t id) { return InRanges(id, {{8198, 8198}}); }

bool IsTreeId(uint16_t id) {
    // The gaps are deliberate parts of the list: 3277 and 3280 match, while 3278 and 3279 do not.
    // Merging neighbouring entries would change the answer.
    return InRanges(id, {{3274, 3277}, {3280, 3280}, {3283, 3283}, {3286, 3286}, {3288, 3288}, {3290, 3290},
                         {3293, 3293}, {3296, 3296}, {3299, 3299}, {3302, 3302}, {3394, 3395}, {3416, 3417},
                         {3440, 3440}, {3461, 3461}, {3476, 3477}, {3480, 3480}, {3492, 3492}, {3496, 3496},
                         {4792, 4795}});
}

bool IsSpellScrollId(uint16_t id) { return InRanges(id, {{7981, 8050}}); }

bool IsInstrumentId(uint16_t id) { return InRanges(id, {{3740, 3742}, {3761, 3764}}); }

bool IsBladeId(uint16_t id) {
    // Blade and axe ids interleave closely: 5184 and 5185 are blades, while 5182, 5183, 5186 and
    // 5187 are axes. Widening a range by one can put an id into both classes.
    return InRanges(id, {{3777, 3781}, {3934, 3937}, {5045, 5050}, {5110, 5111}, {5118, 5119}, {5184, 5185},
                         {9556, 9556}, {9563, 9563}, {9566, 9566}, {9568, 9568}, {9587, 9592}, {9596, 9598},
                         {9914, 9915}, {9917, 9917}, {9921, 9921}, {9924, 9925}, {9927, 9927}, {9931, 9931},
                         {9934, 9935}});
}

bool IsAxeId(uint16_t id) {
    return InRanges(id, {{3907, 3918}, {5114, 5115}, {5182, 5183}, {5186, 5187}, {9565, 9565}, {9567, 9567},
                         {9572, 9572}, {9575, 9575}, {9584, 9584}, {9593, 9593}});
}

bool IsSwordsmanshipWeaponId(uint16_t id) { return IsBladeId(id) || IsAxeId(id); }

bool IsBluntWeaponId(uint16_t id) {
    return InRanges(id, {{3568, 3573}, {3713, 3714}, {3721, 3722}, {3932, 3933}, {4020, 4021}, {5039, 5040},
                         {5043, 5044}, {5091, 5092}, {5108, 5109}, {5112, 5113}, {5126, 5127}, {5178, 5179},
                         {9557, 9557}, {9559, 9559}, {9561, 9561}, {9564, 9564}, {9571, 9571}, {9573, 9574},
                         {9583, 9583}, {9599, 9599}});
}

// Overlaps IsBluntWeaponId at 5178 and 5179, so passing that test does not rule out passing this
// one.
bool IsTwoHandedBluntId(uint16_t id) { return InRanges(id, {{5176, 5180}}); }

bool IsMacefightingWeaponId(uint16_t id) { return IsBluntWeaponId(id) || IsTwoHandedBluntId(id); }

bool IsDaggerId(uint16_t id) { return InRanges(id, {{3921, 3922}}); }

bool IsFencingBladeId(uint16_t id) { return InRanges(id, {{5120, 5121}}); }

bool IsOneHandedFencingId(uint16_t id) { return IsDaggerId(id) || IsFencingBladeId(id); }

bool IsSpearId(uint16_t id) {
    return InRanges(id, {{3719, 3720}, {3938, 3939}, {5122, 5123}, {9560, 9560}, {9570, 9570}, {9586, 9586},
                         {9594, 9595}, {9918, 9920}, {9928, 9928}});
}

bool IsFencingWeaponId(uint16_t id) { return IsOneHandedFencingId(id) || IsSpearId(id); }

bool IsBowId(uint16_t id) { return InRanges(id, {{5042, 5042}, {9585, 9585}}); }

bool IsHeavyCrossbowId(uint16_t id) { return InRanges(id, {{5117, 5117}}); }

bool IsCrossbowId(uint16_t id) { return InRanges(id, {{3919, 3919}}); }

bool IsArcheryWeaponId(uint16_t id) { return IsCrossbowId(id) || IsBowId(id) || IsHeavyCrossbowId(id); }

bool IsStaffId(uint16_t id) {
    // Cuts across the mace-fighting lists instead of dividing them: 3568 passes both here and in
    // IsBluntWeaponId.
    return InRanges(id, {{3568, 3569}, {3713, 3714}, {3721, 3722}, {5112, 5113}, {9558, 9558}, {9562, 9562},
                         {9569, 9569}, {9576, 9577}, {9579, 9582}});
}

bool IsStunningBlowWeaponId(uint16_t id) { return IsStaffId(id) || IsTwoHandedBluntId(id); }

// Ranged weapons are not part of this union: 3919 passes IsCrossbowId but gives false here. A
// caller that means bows as well must also ask IsArcheryWeaponId.
bool IsWeaponId(uint16_t id) {
    return IsBladeId(id) || IsAxeId(id) || IsMacefightingWeaponId(id) || IsFencingWeaponId(id);
}

// Spells out the range that IsChaosShieldId (7107) and IsOrderShieldId (7108 to 7109) divide
// between them, so a new id in either has to be added here as well.
bool IsGuildShieldId(uint16_t id) { return InRanges(id, {{7107, 7109}}); }

bool IsChaosShieldId(uint16_t id) { return InRanges(id, {{7107, 7107}}); }

bool IsOrderShieldId(uint16_t id) { return InRanges(id, {{7108, 7109}}); }

bool IsPlainShieldId(uint16_t id) { return InRanges(id, {{7026, 7035}}); }

bool IsShieldId(uint16_t id) { return IsPlainShieldId(id) || IsGuildShieldId(id); }

bool IsLogId(uint16_t id) { return InRanges(id, {{7133, 7138}}); }

// Feathers, shafts, boards and logs fill 7121 to 7138 without a gap, so moving one bound also
// means moving its neighbour's.
bool IsShaftId(uint16_t id) { return InRanges(id, {{7124, 7126}}); }

bool IsBoardId(uint16_t id) { return InRanges(id, {{7127, 7132}}); }

bool IsFeatherId(uint16_t id) { return InRanges(id, {{7121, 7123}}); }

bool IsCutLeatherId(uint16_t id) { return InRanges(id, {{4199, 4200}, {4225, 4226}}); }

bool IsHideId(uint16_t id) { return InRanges(id, {{4216, 4217}}); }

bool IsForgeId(uint16_t id) { return InRanges(id, {{4017, 4017}, {6522, 6569}}); }

bool IsAnvilId(uint16_t id) { return InRanges(id, {{4015, 4016}}); }

bool IsCookingPlaceId(uint16_t id) {
    // Contains every range of IsForgeId: 4017 is listed, and 6522 to 6582 covers the forge range
    // 6522 to 6569.
    return InRanges(id, {{1121, 1152}, {2347, 2356}, {2359, 2370}, {2373, 2384}, {2387, 2398}, {2401, 2412},
                         {3555, 3561}, {3633, 3635}, {4012, 4012}, {4017, 4017}, {6522, 6582}, {6587, 6587},
                         {7979, 7979}});
}

bool IsCutClothId(uint16_t id) { return InRanges(id, {{5990, 5992}}); }

// Cut pieces count as cloth, which makes the accepted span 5981 to 5992. Bolts have a separate
// test and are not included.
bool IsClothId(uint16_t id) { return InRanges(id, {{5981, 5989}}) || IsCutClothId(id); }

bool IsBoltOfClothId(uint16_t id) { return InRanges(id, {{3989, 3996}}); }

bool IsLockableChestId(uint16_t id) {
    // Each id here also has a kind in cWorldItem::ContainerKind; for example, 2475 gives 3 there.
    return InRanges(id, {{2472, 2472}, {2474, 2475}, {3648, 3651}, {3708, 3709}, {3712, 3712}});
}

bool IsWaterTileId(uint16_t id) {
    return InRanges(id, {{168, 171}, {310, 311}, {6039, 6044}, {13422, 13445}, {13460, 13483}, {13496, 13499},
                         {13501, 13509}, {13511, 13514}, {13521, 13525}, {16368, 16371}});
}

bool IsFishId(uint16_t id) { return InRanges(id, {{2508, 2511}}); }

bool IsPlateArmourId(uint16_t id) { return InRanges(id, {{5136, 5146}}); }

bool IsChainArmourId(uint16_t id) { return InRanges(id, {{5051, 5060}}); }

bool IsRingArmourId(uint16_t id) { return InRanges(id, {{5093, 5106}}); }

bool IsStuddedArmourId(uint16_t id) { return InRanges(id, {{5076, 5090}}); }

bool IsLeatherArmourId(uint16_t id) { return InRanges(id, {{5061, 5075}, {7609, 7610}}); }

bool IsMetalArmourId(uint16_t id) { return IsPlateArmourId(id) || IsChainArmourId(id) || IsRingArmourId(id); }

bool IsFemaleArmourId(uint16_t id) {
    // Takes the even ids only, so 7169 fails. None of these ids appears in the plate, chain, ring,
    // studded or leather lists.
    return InRanges(id, {{7168, 7168}, {7170, 7170}, {7172, 7172}, {7174, 7174}, {7176, 7176}, {7178, 7178},
                         {7180, 7180}});
}

bool IsSignId(uint16_t id) { return InRanges(id, {{2965, 2966}, {2979, 3086}, {3139, 3140}, {7976, 7977}}); }

bool IsUnripeCottonId(uint16_t id) { return InRanges(id, {{3153, 3156}}); }

bool IsRipeCottonId(uint16_t id) { return InRanges(id, {{3151, 3152}}); }

bool IsUnripePlantId(uint16_t id) {
    return InRanges(id, {{3157, 3162}, {3502, 3503}, {5193, 5193}, {7870, 7871}});
}

bool IsRipeWheatId(uint16_t id) { return InRanges(id, {{3163, 3163}}); }

// Ripe plants are excluded: 3152 and 3163 fail, while their neighbours 3153 and 3162 pass.
bool IsUnripeCropId(uint16_t id) { return IsUnripeCottonId(id) || IsUnripePlantId(id); }

bool IsFlourMillId(uint16_t id) { return InRanges(id, {{6432, 6432}, {6444, 6444}}); }

// Shares no id with IsFlourMillId, so code that accepts a mill in either state has to ask both.
bool IsFullFlourMillId(uint16_t id) { return InRanges(id, {{6435, 6435}, {6447, 6447}}); }
