/*
 * Looks up the sound and graphics of a spell by its number and splits the rows into the byte
 * fields that the effect senders take. Most lookups scan a constant table for the first matching
 * number and give null, or 0 for a sound, when there is none; cast-start rows are built from an
 * indexed list instead. A caller can test a row with Has3D and then convert it with the matching
 * ParticleOf function. The cast-start row and the static row of spell 55 live in function-local
 * storage that the next such call overwrites, while other rows point into the tables.
 */
#include "magic/effecttables.h"

#include <iterator>

#include "core/random.h"

namespace {

// Zero cannot mark an empty field, because rows use 0 as a real speed, duration and graphic.
constexpr int32_t kEmpty = -1;
// Puts one layer in the lowest byte and 0xFF in the other three: One(3) is 0xFFFFFF03.
constexpr uint32_t One(uint32_t a) { return 0xFFFFFF00u | a; }
// The first layer goes in the lowest byte and the second above it: Two(3, 0) is 0xFFFF0003. Both
// must stay below 256 or they spill into the neighbouring byte.
constexpr uint32_t Two(uint32_t a, uint32_t b) { return 0xFFFF0000u | b << 8 | a; }

struct SoundRow {
    int32_t spell;
    uint16_t sound;
};

// Numbers may be missing, such as 21, 25 and 33, and SpellSound then returns 0. The first match
// wins, so a second row for the same spell would never be reached.
constexpr SoundRow kSounds[] = {
    {1, 0x01DF},  {2, 0x01E2},  {3, 0x01E4},  {4, 0x01F2},  {5, 0x01E5},  {6, 0x01E3},  {7, 0x01EE},
    {8, 0x01E6},  {9, 0x01E7},  {10, 0x01EB}, {11, 0x01E0}, {12, 0x01F1}, {13, 0x01EF}, {14, 0x01F0},
    {15, 0x01ED}, {16, 0x01EE}, {17, 0x01EA}, {18, 0x015E}, {19, 0x01F4}, {20, 0x0205}, {22, 0x01FE},
    {23, 0x01FF}, {24, 0x01F6}, {26, 0x01F7}, {27, 0x01E1}, {28, 0x020C}, {29, 0x0202}, {30, 0x0029},
    {31, 0x01F9}, {32, 0x01FC}, {34, 0x0201}, {36, 0x01E9}, {37, 0x0213}, {38, 0x0204}, {39, 0x020C},
    {41, 0x0201}, {42, 0x020A}, {43, 0x0207}, {44, 0x0203}, {45, 0x01FA}, {47, 0x020B}, {48, 0x01FD},
    {50, 0x020B}, {51, 0x0208}, {52, 0x020E}, {53, 0x01F9}, {54, 0x0209}, {55, 0x0160}, {65, 0x0246},
    {66, 0x0207},
};

// Find returns the address of the member called desc, so a row type used with it needs members
// named spell and desc.
struct EffectRow {
    int32_t spell;
    SpellEffectDesc desc;
};

// The number of spell 55 is drawn per call; this row only holds its place.
constexpr int32_t kMeteorSpell = 55;

// Columns are 2D graphic, speed and duration, then 3D graphic, speed and duration, then effect
// number, layers and explode. A 3D graphic of 0x0000, as for spell 1, still counts as present to
// Has3D. Keys need not be consecutive: 99 follows 66.
const EffectRow kStatic[] = {
    {1, {0x374A, 0, 15, 0x0000, 10, 15, 5002, One(0), 1}},
    {3, {0x374A, 0, 15, 0x3779, 10, 15, 5004, One(0), 1}},
    {4, {0x376A, 9, 6, 0x376A, 9, 32, 5005, One(0), 1}},
    {7, {0x373A, 0, 15, 0x376A, 9, 32, 5008, One(3), 1}},
    {8, {0x374A, 0, 15, 0x3779, 10, 15, 5009, One(0), 1}},
    {9, {0x373A, 0, 15, 0x375A, 10, 15, 5010, One(3), 1}},
    {10, {0x373A, 0, 15, 0x375A, 10, 15, 5011, One(0), 1}},
    {11, {0x376A, 9, 6, 0x373A, 10, 15, 5012, One(3), 1}},
    {12, {0x374A, 9, 7, 0x374A, 10, 15, 5013, One(3), 1}},
    {15, {0x376A, 9, 6, 0x375A, 9, 20, 5016, One(3), 1}},
    {16, {0x373A, 0, 15, 0x375A, 10, 15, 5017, One(3), 1}},
    {17, {0x373A, 0, 15, 0x373A, 10, 15, 5018, One(2), 1}},
    {20, {0x374A, 0, 15, 0x374A, 10, 15, 5021, One(3), 1}},
    {22, {0x372A, 9, 6, 0x3728, 10, 0, 5023, One(0), 1}},
    {25, {0x376A, 9, 6, 0x376A, 10, 15, 5012, One(3), 1}},
    {26, {0x375A, 9, 6, 0x375A, 9, 20, 5027, One(3), 1}},
    {27, {0x374A, 0, 15, 0x374A, 10, 15, 5028, One(3), 1}},
    {29, {0x376A, 9, 6, 0x376A, 9, 32, 5030, One(3), 1}},
    {30, {0x374A, 0, 15, 0x0000, 10, 5, 5031, One(3), 1}},
    {31, {0x374A, 0, 15, 0x374A, 10, 15, 5032, One(0), 1}},
    {32, {0x374A, 0, 15, 0x0000, 10, 5, 5033, One(3), 1}},
    {33, {0x374A, 0, 15, 0x3728, 10, 0, 5034, One(0), 1}},
    {35, {0x374A, 0, 15, 0x373A, 10, 15, 5036, One(0), 1}},
    {36, {0x373A, 0, 15, 0x375A, 10, 15, 5037, One(3), 1}},
    {37, {0x374A, 0, 15, 0x0000, 10, 15, 2038, One(0), 1}},
    {38, {0x3735, 0, 30, 0x376A, 6, 1, 5039, One(5), 1}},
    {40, {0x3735, 0, 30, 0x3728, 10, 10, 5041, One(0), 1}},
    {43, {0x36B0, 9, 9, 0x36BD, 10, 10, 5044, One(0), 1}},
    {46, {0x374A, 0, 15, 0x374A, 10, 15, 5013, One(3), 1}},
    {48, {0x3735, 0, 30, 0x3728, 10, 10, 5041, One(0), 1}},
    {49, {0x374A, 0, 15, 0x0000, 10, 5, 5031, One(3), 1}},
    {51, {0x3709, 9, 25, 0x3709, 10, 30, 5052, One(5), 1}},
    {53, {0x374A, 0, 15, 0x374A, 10, 15, 5054, One(0), 1}},
    {54, {0x372A, 9, 6, 0x3728, 10, 10, 5023, One(0), 1}},
    {kMeteorSpell, {0x372A, 9, 6, 0x0000, 10, 5, 5056, One(0), 1}},
    {58, {0x372A, 9, 6, 0x0000, 10, 5, 5059, One(0), 1}},
    {59, {0x372A, 9, 6, 0x366A, 9, 32, 9501, One(3), 1}},
    {60, {0x372A, 9, 6, 0x0000, 10, 32, 5061, One(3), 1}},
    {61, {0x372A, 9, 6, 0x0000, 10, 0, 5062, One(3), 1}},
    {62, {0x372A, 9, 6, 0x0000, 10, 32, 5063, One(3), 1}},
    {63, {0x372A, 9, 6, 0x0000, 10, 32, 5064, One(3), 1}},
    {64, {0x372A, 9, 6, 0x0000, 9, 0, 5065, One(3), 1}},
    {66, {0x36B0, 9, 9, 0x374A, 10, 15, 5022, One(0), 1}},
    {99, {0x3735, 0, 48, 0x0000, 10, 15, 4043, One(1), 1}},
};

// These rows carry no 2D part. Has3D looks only at the 3D fields and the effect number, so it
// still accepts them.
const EffectRow kAfter[] = {
    {6, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 32, 5007, Two(3, 0), 1}},
    {37, {kEmpty, kEmpty, kEmpty, 0x374A, 10, 15, 5038, Two(0, 0), 1}},
    {38, {kEmpty, kEmpty, kEmpty, 0x0000, 10, 5, 5039, One(5), 9999}},
};

// The layers and explode columns are not carried over by ItemParticleOf, so changing them here
// does not alter what that conversion produces.
const EffectRow kItem[] = {
    {13, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 10, 5014, Two(0, 0), 1}},
    {14, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 32, 5007, Two(3, 0), 1}},
    {19, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 32, 5020, Two(2, 0), 1}},
    {22, {kEmpty, kEmpty, kEmpty, 0x3728, 10, 0, 2023, Two(2, 0), 1}},
    {23, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 32, 5024, Two(3, 0), 1}},
    {24, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 10, 5025, Two(3, 0), 1}},
    {28, {kEmpty, kEmpty, kEmpty, 0x376A, 15, 10, 5029, Two(0, 0), 1}},
    {32, {kEmpty, kEmpty, kEmpty, 0x0000, 0, 0, 5033, Two(3, 0), 1}},
    {39, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 10, 5040, Two(0, 0), 1}},
    {44, {kEmpty, kEmpty, kEmpty, 0x376A, 10, 15, 5045, Two(3, 0), 1}},
    {45, {kEmpty, kEmpty, kEmpty, 0x3779, 10, 15, 5046, Two(3, 0), 1}},
    {47, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 10, 5048, Two(3, 0), 1}},
    {50, {kEmpty, kEmpty, kEmpty, 0x376A, 9, 10, 5051, Two(3, 0), 1}},
    {59, {kEmpty, kEmpty, kEmpty, 0x0000, 0, 0, 5060, Two(3, 0), 1}},
};

struct MovingRow {
    int32_t spell;
    SpellMovingDesc desc;
};

// Four 2D columns come first, then 3D graphic, speed and duration, effect number, explosion
// effect, explosion sound, fixed direction, explode and byte47. Spell 18 thus has effect 3019,
// explosion effect 4019 and explosion sound 0x0160.
const MovingRow kMoving[] = {
    {5, {0x36E4, 5, 0, 1, 0x36E4, 7, 0, 3006, 4006, 0, 0, 0, 0}},
    {18, {0x36D5, 7, 0, 1, 0x36D4, 7, 0, 3019, 4019, 0x0160, 0, 1, 0}},
    {42, {0x379F, 7, 0, 1, 0x379F, 7, 0, 3043, 4043, 0x0211, 0, 1, 0}},
    {55, {0x36D5, 7, 0, 1, 0x36D4, 10, 7, 9501, 1, 0, 0, 1, 1}},
};

// Cast start: the effect number of spells 1..64 (index 0 unused).
constexpr int32_t kCastStartNumber[65] = {
    0,    9031, 9011, 9031, 9061, 9041, 9031, 9011, 9031, 9061,  // 0..9
    9061, 9061, 9041, 9001, 9001, 9011, 9061, 9041, 9041, 9001,  // 10..19
    9051, 9031, 9031, 9001, 9011, 9061, 9011, 9031, 9041, 9061,  // 20..29
    9021, 9031, 9031, 9040, 9002, 9002, 9012, 9032, 9012, 9052,  // 30..39
    9040, 9002, 9022, 9041, 9002, 9002, 9031, 9012, 9002, 9022,  // 40..49
    9022, 9042, 9032, 9032, 9002, 9042, 9002, 9012, 9032, 9062,  // 50..59
    9010, 9050, 9020, 9050, 9070,                                // 60..64
};
constexpr int32_t kBladeSpirits = 33;

// The array size is deduced, so rows can be added without keeping a count. The result points into
// the table itself and stays valid for the whole run.
template <typename Row, size_t N>
const decltype(Row::desc)* Find(const Row (&rows)[N], int32_t spell) {
    for (const Row& row : rows)
        if (row.spell == spell) return &row.desc;
    return nullptr;
}

// Takes bits 8 to 15 and drops anything above: 5028 is 0x13A4, so High gives 0x13 and Low gives
// 0xA4.
uint8_t High(int32_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t Low(int32_t v) { return static_cast<uint8_t>(v); }

}  // namespace

uint16_t SpellSound(int32_t spell) {
    for (const SoundRow& row : kSounds)
        if (row.spell == spell) return row.sound;
    return 0;
}

const SpellEffectDesc* StaticEffectRow(int32_t spell) {
    const SpellEffectDesc* row = Find(kStatic, spell);
    // Other spells return here with the table's own row, or null if they have none.
    if (row == nullptr || spell != kMeteorSpell) return row;
    // The table is constant, so the drawn number goes into this copy. The pointer handed out stays
    // the same from call to call while its contents change, so a caller who needs two draws at
    // once must copy the first.
    static SpellEffectDesc meteor;
    meteor = *row;
    static const int32_t kMeteorNumbers[3] = {5056, 6056, 144};
    // The remainder picks index 0, 1 or 2: a draw of 7 leaves 1 and selects 6056.
    meteor.particle = kMeteorNumbers[Random15() % 3];
    return &meteor;
}

const SpellEffectDesc* CastStartRow(int32_t spell) {
    // Keeps the index inside the 65 entries and rejects the unused entry 0.
    if (spell < 1 || spell > 64) return nullptr;
    // One row is shared by all spells: a second call rewrites what an earlier pointer shows.
    static SpellEffectDesc row;
    // Spell 33 gets number 9040 and four layers, 2, 1, 1, 2 from the lowest byte up. The others
    // get layers 2 and 1, with the upper two bytes 0xFF for none.
    row = {kEmpty, kEmpty, kEmpty, 0x0000, 10, 5, kCastStartNumber[spell],
           spell == kBladeSpirits ? 0x02010102u : Two(2, 1), 1};
    return &row;
}

const SpellEffectDesc* AfterEffectRow(int32_t spell) { return Find(kAfter, spell); }
const SpellEffectDesc* ItemEffectRow(int32_t spell) { return Find(kItem, spell); }
const SpellMovingDesc* MovingEffectRow(int32_t spell) { return Find(kMoving, spell); }

// Worth asking before converting a row: an empty field would otherwise be split into two 0xFF
// bytes and look like real data.
bool Has3D(const SpellEffectDesc& row) {
    return row.effect3D != kEmpty && row.speed3D != kEmpty && row.duration3D != kEmpty && row.particle != kEmpty;
}

// Two-byte values go in high byte first. The after-effect of spell 38 has explode 9999, which is
// 0x270F and becomes 0x27 and 0x0F.
cCharParticle CharParticleOf(const SpellEffectDesc& row) {
    return {High(row.effect3D), Low(row.effect3D), row.speed3D,        row.duration3D, High(row.particle),
            Low(row.particle),  row.layers,        High(row.explode), Low(row.explode)};
}

// Layers and explode have no place in the item form; the last field is a fixed 0.
cItemParticle ItemParticleOf(const SpellEffectDesc& row) {
    return {High(row.effect3D), Low(row.effect3D), row.speed3D, row.duration3D, High(row.particle), Low(row.particle),
            0};
}

// Only the 3D half of the row is used; the 2D graphic, speed, loop and explode fields are left for
// the caller to read.
cMovingParticle MovingParticleOf(const SpellMovingDesc& row) {
    return {High(row.effect3D),      Low(row.effect3D),      row.speed3D,         row.duration3D,
            High(row.particle),      Low(row.particle),      High(row.explodeEffect), Low(row.explodeEffect),
            High(row.explodeSound),  Low(row.explodeSound),  row.fixedDirection,  row.explode,
            row.byte47};
}
