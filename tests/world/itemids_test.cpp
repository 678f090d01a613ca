// Item-id classes: every test against its id list over the whole 16-bit
// range, and each composite equal to the union it is built from.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "world/itemids.h"

namespace {

using IdTest = bool (*)(uint16_t);

// "a-b, c, ..." in decimal.
std::set<int> ParseIds(const std::string& text) {
    // Turns a row's text into a set, so that overlapping ranges and repeated ids do no harm. The
    // text must hold numbers, as std::stoi throws on a part that has none.
    std::set<int> ids;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const size_t dash = part.find('-');
        // Without a dash, find gives npos and substr returns the whole part. The blank after a
        // comma needs no trimming, because std::stoi skips leading white space.
        const int lo = std::stoi(part.substr(0, dash));
        const int hi = dash == std::string::npos ? lo : std::stoi(part.substr(dash + 1));
        // Both ends belong to the range: "3274-3277" adds four ids, and a single number runs
        // through the loop once.
        for (int id = lo; id <= hi; ++id) ids.insert(id);
    }
    return ids;
}

// One row describes one class for both table tests. The id text is the expected answer written out
// independently of the tested function, and name appears in failure messages. An empty builtFrom
// marks a class that is not compared with any parts.
struct ClassRow {
    const char* name;
    IdTest test;
    const char* ids;
    std::vector<IdTest> builtFrom;
};

// The table is built on the first call and then shared by reference. A composite lists its ids in
// full as well as its parts, so an error in a part cannot hide behind the union test. Neighbouring
// ranges are merged in such rows: 5182-5187 under Swordsmanship joins axes 5182-5183 and 5186-5187
// with blades 5184-5185.
const std::vector<ClassRow>& Rows() {
    static const std::vector<ClassRow> rows = {
        {"Corpse", IsCorpseId, "8198", {}},
        {"Tree", IsTreeId,
         "3274-3277, 3280, 3283, 3286, 3288, 3290, 3293, 3296, 3299, 3302, 3394-3395, 3416-3417, 3440, 3461, "
         "3476-3477, 3480, 3492, 3496, 4792-4795",
         {}},
        {"SpellScroll", IsSpellScrollId, "7981-8050", {}},
        {"Instrument", IsInstrumentId, "3740-3742, 3761-3764", {}},
        {"Blade", IsBladeId,
         "3777-3781, 3934-3937, 5045-5050, 5110-5111, 5118-5119, 5184-5185, 9556, 9563, 9566, 9568, 9587-9592, "
         "9596-9598, 9914-9915, 9917, 9921, 9924-9925, 9927, 9931, 9934-9935",
         {}},
        {"Axe", IsAxeId, "3907-3918, 5114-5115, 5182-5183, 5186-5187, 9565, 9567, 9572, 9575, 9584, 9593", {}},
        {"Swordsmanship", IsSwordsmanshipWeaponId,
         "3777-3781, 3907-3918, 3934-3937, 5045-5050, 5110-5111, 5114-5115, 5118-5119, 5182-5187, 9556, 9563, "
         "9565-9568, 9572, 9575, 9584, 9587-9593, 9596-9598, 9914-9915, 9917, 9921, 9924-9925, 9927, 9931, "
         "9934-9935",
         {IsBladeId, IsAxeId}},
        {"Blunt", IsBluntWeaponId,
         "3568-3573, 3713-3714, 3721-3722, 3932-3933, 4020-4021, 5039-5040, 5043-5044, 5091-5092, 5108-5109, "
         "5112-5113, 5126-5127, 5178-5179, 9557, 9559, 9561, 9564, 9571, 9573-9574, 9583, 9599",
         {}},
        {"TwoHandedBlunt", IsTwoHandedBluntId, "5176-5180", {}},
        {"Macefighting", IsMacefightingWeaponId,
         "3568-3573, 3713-3714, 3721-3722, 3932-3933, 4020-4021, 5039-5040, 5043-5044, 5091-5092, 5108-5109, "
         "5112-5113, 5126-5127, 5176-5180, 9557, 9559, 9561, 9564, 9571, 9573-9574, 9583, 9599",
         {IsBluntWeaponId, IsTwoHandedBluntId}},
        {"Dagger", IsDaggerId, "3921-3922", {}},
        {"FencingBlade", IsFencingBladeId, "5120-5121", {}},
        {"OneHandedFencing", IsOneHandedFencingId, "3921-3922, 5120-5121", {IsDaggerId, IsFencingBladeId}},
        {"Spear", IsSpearId,
         "3719-3720, 3938-3939, 5122-5123, 9560, 9570, 9586, 9594-9595, 9918-9920, 9928", {}},
        {"Fencing", IsFencingWeaponId,
         "3719-3720, 3921-3922, 3938-3939, 5120-5123, 9560, 9570, 9586, 9594-9595, 9918-9920, 9928",
         {IsOneHandedFencingId, IsSpearId}},
        {"Bow", IsBowId, "5042, 9585", {}},
        {"HeavyCrossbow", IsHeavyCrossbowId, "5117", {}},
        {"Crossbow", IsCrossbowId, "3919", {}},
        {"Archery", IsArcheryWeaponId, "3919, 5042, 5117, 9585", {IsCrossbowId, IsBowId, IsHeavyCrossbowId}},
        {"Staff", IsStaffId,
         "3568-3569, 3713-3714, 3721-3722, 5112-5113, 9558, 9562, 9569, 9576-9577, 9579-9582", {}},
        {"StunningBlow", IsStunningBlowWeaponId,
         "3568-3569, 3713-3714, 3721-3722, 5112-5113, 5176-5180, 9558, 9562, 9569, 9576-9577, 9579-9582",
         {IsStaffId, IsTwoHandedBluntId}},
        {"GuildShield", IsGuildShieldId, "7107-7109", {}},
        {"ChaosShield", IsChaosShieldId, "7107", {}},
        {"OrderShield", IsOrderShieldId, "7108-7109", {}},
        {"PlainShield", IsPlainShieldId, "7026-7035", {}},
        {"Shield", IsShieldId, "7026-7035, 7107-7109", {IsPlainShieldId, IsGuildShieldId}},
        {"Weapon", IsWeaponId,
         "3568-3573, 3713-3714, 3719-3722, 3777-3781, 3907-3918, 3921-3922, 3932-3939, 4020-4021, 5039-5040, "
         "5043-5050, 5091-5092, 5108-5115, 5118-5123, 5126-5127, 5176-5180, 5182-5187, 9556-9557, 9559-9561, "
         "9563-9568, 9570-9575, 9583-9584, 9586-9599, 9914-9915, 9917-9921, 9924-9925, 9927-9928, 9931, 9934-9935",
         {IsBladeId, IsAxeId, IsMacefightingWeaponId, IsFencingWeaponId}},
        {"Log", IsLogId, "7133-7138", {}},
        {"Shaft", IsShaftId, "7124-7126", {}},
        {"Board", IsBoardId, "7127-7132", {}},
        {"Feather", IsFeatherId, "7121-7123", {}},
        {"CutLeather", IsCutLeatherId, "4199-4200, 4225-4226", {}},
        {"Hide", IsHideId, "4216-4217", {}},
        {"Forge", IsForgeId, "4017, 6522-6569", {}},
        {"Anvil", IsAnvilId, "4015-4016", {}},
        {"CookingPlace", IsCookingPlaceId,
         "1121-1152, 2347-2356, 2359-2370, 2373-2384, 2387-2398, 2401-2412, 3555-3561, 3633-3635, 4012, 4017, "
         "6522-6582, 6587, 7979",
         {}},
        {"CutCloth", IsCutClothId, "5990-5992", {}},
        {"Cloth", IsClothId, "5981-5992", {}},
        {"BoltOfCloth", IsBoltOfClothId, "3989-3996", {}},
        {"LockableChest", IsLockableChestId, "2472, 2474-2475, 3648-3651, 3708-3709, 3712", {}},
        {"WaterTile", IsWaterTileId,
         "168-171, 310-311, 6039-6044, 13422-13445, 13460-13483, 13496-13499, 13501-13509, 13511-13514, "
         "13521-13525, 16368-16371",
         {}},
        {"Fish", IsFishId, "2508-2511", {}},
        {"PlateArmour", IsPlateArmourId, "5136-5146", {}},
        {"ChainArmour", IsChainArmourId, "5051-5060", {}},
        {"RingArmour", IsRingArmourId, "5093-5106", {}},
        {"StuddedArmour", IsStuddedArmourId, "5076-5090", {}},
        {"LeatherArmour", IsLeatherArmourId, "5061-5075, 7609-7610", {}},
        {"MetalArmour", IsMetalArmourId, "5051-5060, 5093-5106, 5136-5146",
         {IsPlateArmourId, IsChainArmourId, IsRingArmourId}},
        {"FemaleArmour", IsFemaleArmourId, "7168, 7170, 7172, 7174, 7176, 7178, 7180", {}},
        {"Sign", IsSignId, "2965-2966, 2979-3086, 3139-3140, 7976-7977", {}},
        {"UnripeCotton", IsUnripeCottonId, "3153-3156", {}},
        {"RipeCotton", IsRipeCottonId, "3151-3152", {}},
        {"UnripePlant", IsUnripePlantId, "3157-3162, 3502-3503, 5193, 7870-7871", {}},
        {"RipeWheat", IsRipeWheatId, "3163", {}},
        {"UnripeCrop", IsUnripeCropId, "3153-3162, 3502-3503, 5193, 7870-7871",
         {IsUnripeCottonId, IsUnripePlantId}},
        {"FlourMill", IsFlourMillId, "6432, 6444", {}},
        {"FullFlourMill", IsFullFlourMillId, "6435, 6447", {}},
    };
    return rows;
}

// Walking all 65536 ids finds gaps inside a class as well as ids that should not belong to it. The
// named checks after the loop repeat the places where a range comparison most easily goes wrong.
TEST(ItemIdClasses, EveryTestHoldsExactlyItsIdsOverTheWhole16BitRange) {
    for (const ClassRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        const std::set<int> ids = ParseIds(row.ids);
        int wrong = 0;
        for (int id = 0; id <= 0xFFFF; ++id) {
            const bool expected = ids.count(id) != 0;
            // The counter rises only on a mismatch, because the right side of the condition is not
            // evaluated otherwise. The first five wrong ids are printed and the rest are just
            // counted, so a badly broken class does not fill the log with thousands of lines.
            if (row.test(static_cast<uint16_t>(id)) != expected && ++wrong <= 5) ADD_FAILURE() << "id " << id;
        }
        EXPECT_EQ(wrong, 0);
        // The range ends and their neighbours, 0 and the signed edge, named.
        EXPECT_TRUE(row.test(static_cast<uint16_t>(*ids.begin())));
        EXPECT_TRUE(row.test(static_cast<uint16_t>(*ids.rbegin())));
        // The set is sorted, so begin and rbegin are the lowest and highest id. For Corpse, with
        // its single id 8198, this tests 8197 and 8199. The check relies on each row having at
        // least one id and on none of them reaching 0 or 0xFFFF.
        EXPECT_FALSE(row.test(static_cast<uint16_t>(*ids.begin() - 1)));
        EXPECT_FALSE(row.test(static_cast<uint16_t>(*ids.rbegin() + 1)));
        EXPECT_FALSE(row.test(0));
        // 0x8000 is the first value that turns negative as a signed 16-bit number. A comparison
        // done in a signed type could let it slip below an upper limit.
        EXPECT_FALSE(row.test(0x8000));
        EXPECT_FALSE(row.test(0xFFFF));
    }
}

// Compares each composite with its parts by calling the functions themselves, without the id text.
// If a part gains an id and the composite does not follow, this test fails even when the part's
// row was updated.
TEST(ItemIdClasses, CompositesAreTheUnionsTheyAreBuiltFrom) {
    for (const ClassRow& row : Rows()) {
        // Classes without parts have no union to compare with. A new composite must therefore name
        // its parts in the table, or it is passed over here without notice.
        if (row.builtFrom.empty()) continue;
        SCOPED_TRACE(row.name);
        int wrong = 0;
        for (int id = 0; id <= 0xFFFF; ++id) {
            bool any = false;
            // The union starts from false and needs one matching part. Overlapping parts are fine:
            // 5178 is in both Blunt and TwoHandedBlunt and still counts once for Macefighting.
            for (IdTest part : row.builtFrom) any = any || part(static_cast<uint16_t>(id));
            if (row.test(static_cast<uint16_t>(id)) != any) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Picks single ids where classes are easily confused. The bow 5042 is not in IsWeaponId, which
// leaves archery out, and 7169 falls into a gap between the female armour ids 7168 and 7170. 4017
// belongs to both forges and cooking places. The tree ids 0xCCA and 0xCCD are 3274 and 3277, the
// ends of the first range, and 0xCCE lies just past it.
TEST(ItemIdClasses, TellingMembers) {
    const struct {
        IdTest test;
        int id;
        bool member;
    } cases[] = {
        {IsOneHandedFencingId, 3921, true}, {IsOneHandedFencingId, 5122, false},
        {IsFencingWeaponId, 3911, false},   {IsFencingWeaponId, 7133, false},
        {IsWeaponId, 5042, false},          {IsWeaponId, 7133, false},
        {IsArcheryWeaponId, 9585, true},    {IsFemaleArmourId, 7169, false},
        {IsClothId, 5990, true},            {IsClothId, 5981, true},
        {IsTreeId, 0xCCA, true},            {IsTreeId, 0xCCD, true},
        {IsTreeId, 0xCCE, false},           {IsCookingPlaceId, 4017, true},
        {IsForgeId, 4017, true},            {IsStunningBlowWeaponId, 5178, true},
    };
    // The id is part of the failure message because the loop sets no trace. Several rows share an
    // id, so the expected value has to be read along with it.
    for (const auto& c : cases) EXPECT_EQ(c.test(static_cast<uint16_t>(c.id)), c.member) << c.id;
}

}  // namespace
