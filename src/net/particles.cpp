/*
 * Builds the 49-byte 0xC7 particle packets that show spells on 3D clients and sends them to the
 * clients around a viewer character. The constructor expands constant tables into maps keyed by
 * spell number, which the effect methods then only look up. CastStartEffect and SpellEffect find
 * the viewer from a connection slot, have a filler copy a row into the one shared buffer, and send
 * that buffer before another filler overwrites it. A filler that returns false has left the buffer
 * as it was, with the previous effect still in it, so its result must be checked before sending.
 */
#include "net/particles.h"

#include <cstring>
#include <initializer_list>

#include "core/globalstate.h"
#include "core/log.h"
#include "net/SndPkg.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"

// This object is defined above the tables its constructor reads, so those tables must keep
// constant initialisers. A row whose value had to be computed at start-up would still be zero when
// the constructor copies it.
cParticleEffects particleEffects;

namespace {

constexpr uint8_t kParticleId = 0xC7;
// This and the next two constants are the values of byte 1, which tells the forms of the packet
// apart. Cast starts and after-effects share the character form.
constexpr uint8_t kOnCharacter = 3;
constexpr uint8_t kMoving = 0;
constexpr uint8_t kOnItem = 2;
// The cast-start rows carry no explode effect; the client is told 1, as the
// other forms tell it.
constexpr uint16_t kCastStartExplode = 1;

struct CastStartGroup {
    uint16_t effect;
    std::initializer_list<int32_t> spells;
};

// Ranges are written as {first, -last}.
const CastStartGroup kCastStartGroups[] = {
    {9001, {13, 14, 19, 23}},
    {9002, {34, 35, 41, 44, 45, 48, 54, 56, 201, -210}},
    {9010, {60}},
    {9011, {2, 7, 15, 24, 26}},
    {9012, {36, 38, 47, 57}},
    {9020, {62}},
    {9021, {30}},
    {9022, {42, 49, 50}},
    {9031, {1, 3, 6, 8, 21, 22, 27, 31, 32, 46, 101, 102, 104, -116}},
    {9032, {37, 52, 53, 58}},
    {9040, {33, 40}},
    {9041, {5, 12, 17, 18, 28, 43}},
    {9042, {51, 55}},
    {9050, {61, 63}},
    {9051, {20, 103}},
    {9052, {39}},
    {9061, {4, 9, 10, 11, 16, 25, 29}},
    {9062, {59}},
    {9070, {64}},
};

// The key is a spell number, ten times a spell number (1020 belongs to spell 102), or a row
// reached only through CasterRowOf, as 2222 and 2333 are. The row is filled by position: graphic,
// speed, duration, effect, explode effect, colour, render mode.
struct AfterEffectEntry {
    int32_t key;
    cAfterEffectRow row;
};

// Explode effect 1 in every row but 1140.
const AfterEffectEntry kAfterEffects[] = {
    {1, {0x0000, 10, 15, 5002, 1, 0, 0}},       {3, {0x3779, 10, 15, 5004, 1, 0, 0}},
    {4, {0x376A, 9, 32, 5005, 1, 0, 0}},        {7, {0x376A, 9, 32, 5008, 1, 0, 0}},
    {8, {0x3779, 10, 15, 5009, 1, 0, 0}},       {9, {0x375A, 10, 15, 5010, 1, 0, 0}},
    {10, {0x375A, 10, 15, 5011, 1, 0, 0}},      {11, {0x373A, 10, 15, 5012, 1, 0, 0}},
    {12, {0x374A, 10, 15, 5013, 1, 0, 0}},      {15, {0x375A, 9, 20, 5016, 1, 0, 0}},
    {16, {0x375A, 10, 15, 5017, 1, 0, 0}},      {17, {0x373A, 10, 15, 5018, 1, 0, 0}},
    {20, {0x374A, 10, 15, 5021, 1, 0, 0}},      {22, {0x3728, 10, 153, 5023, 1, 0, 0}},
    {25, {0x376A, 10, 15, 5012, 1, 0, 0}},      {26, {0x375A, 9, 20, 5027, 1, 0, 0}},
    {27, {0x374A, 10, 15, 5028, 1, 0, 0}},      {29, {0x376A, 9, 32, 5030, 1, 0, 0}},
    {30, {0x0000, 10, 5, 5031, 1, 0, 0}},       {31, {0x374A, 10, 15, 5032, 1, 0, 0}},
    {32, {0x0000, 10, 5, 5033, 1, 0, 0}},       {33, {0x3728, 10, 0, 5034, 1, 0, 0}},
    {35, {0x373A, 10, 15, 5036, 1, 0, 0}},      {36, {0x375A, 10, 15, 5037, 1, 0, 0}},
    {37, {0x0000, 10, 15, 2038, 1, 0, 0}},      {38, {0x376A, 6, 1, 5039, 1, 0, 0}},
    {40, {0x3728, 10, 10, 5041, 1, 0, 0}},      {43, {0x36BD, 10, 10, 5044, 1, 0, 0}},
    {46, {0x374A, 10, 15, 5013, 1, 0, 0}},      {48, {0x3728, 10, 10, 5041, 1, 0, 0}},
    {49, {0x0000, 10, 5, 5031, 1, 0, 0}},       {51, {0x3709, 10, 30, 5052, 1, 0, 0}},
    {53, {0x374A, 10, 15, 5054, 1, 0, 0}},      {54, {0x3728, 10, 10, 5023, 1, 0, 0}},
    {55, {0x0000, 10, 5, 5056, 1, 0, 0}},       {58, {0x0000, 10, 5, 5059, 1, 0, 0}},
    {59, {0x366A, 9, 32, 9501, 1, 0, 0}},       {60, {0x0000, 10, 32, 5061, 1, 0, 0}},
    {61, {0x0000, 10, 32, 5062, 1, 0, 0}},      {62, {0x0000, 10, 32, 5063, 1, 0, 0}},
    {63, {0x0000, 10, 32, 5064, 1, 0, 0}},      {64, {0x0000, 10, 32, 5065, 1, 0, 0}},
    {102, {0x375A, 1, 17, 9919, 1, 0x0021, 7}}, {103, {0x373A, 1, 15, 9913, 1, 0x0043, 7}},
    {104, {0x3779, 1, 15, 9905, 1, 0x0020, 2}}, {105, {0x3728, 1, 13, 9912, 1, 0x047E, 7}},
    {106, {0x3728, 1, 13, 9918, 1, 0x005C, 3}}, {107, {0x3709, 1, 30, 9904, 1, 0x0454, 6}},
    {108, {0x373A, 1, 17, 9903, 1, 0x000F, 4}}, {109, {0x37C4, 1, 8, 9916, 1, 0x0027, 3}},
    {111, {0x36C8, 1, 9, 9911, 1, 0x0043, 5}},  {112, {0x3728, 1, 10, 9910, 1, 0, 0}},
    {114, {0x373A, 1, 15, 9909, 1, 0, 0}},      {116, {0x374A, 1, 15, 9902, 1, 0x0454, 4}},
    {201, {0x373A, 1, 15, 5012, 1, 0x0003, 2}}, {202, {0x376A, 1, 62, 9923, 1, 0x0003, 3}},
    {203, {0x3779, 1, 30, 9964, 1, 0x0003, 3}}, {204, {0x37C4, 1, 25, 9922, 1, 0x000E, 3}},
    {205, {0x376A, 1, 31, 9961, 1, 0x0488, 0}}, {206, {0x375A, 1, 30, 9966, 1, 0x0021, 2}},
    {208, {0x3709, 1, 30, 9965, 1, 0x0005, 7}}, {209, {0x3709, 1, 30, 9963, 1, 0x000D, 3}},
    {1020, {0x3728, 1, 13, 9502, 1, 0x0021, 7}}, {1040, {0x37B9, 1, 4, 9502, 1, 0x0020, 5}},
    {1050, {0x3779, 1, 15, 9502, 1, 0x0043, 7}}, {1090, {0x37C4, 1, 8, 9502, 1, 0x0027, 4}},
    {1110, {0x374A, 1, 17, 9502, 1, 0x0454, 4}}, {1140, {0x0000, 0, 0, 5031, 0, 0, 0}},
    {2020, {0x3779, 1, 46, 9502, 1, 0x0005, 3}}, {2050, {0x37C4, 1, 31, 9502, 1, 0x002B, 2}},
    {2060, {0x37B9, 1, 30, 9502, 1, 0x002B, 3}}, {2080, {0x376A, 1, 30, 9502, 1, 0x0005, 3}},
    {2222, {0x3709, 1, 30, 9934, 1, 0, 7}},      {2333, {0x375A, 1, 15, 5005, 1, 0x0005, 3}},
};

struct MovingEntry {
    int32_t spell;
    cMovingRow row;
};

// Values go by position in cMovingRow, where colour and render mode come last although the packet
// carries them before the effect. Spell 55 reads as speed 10, duration 7, effect 9501, explode
// effect 1, no sound, direction not fixed, explode 1, trailing 1.
const MovingEntry kMovingRows[] = {
    {5, {0x36E4, 7, 0, 3006, 4006, 0, 0, 0, 0, 0, 0}},
    {18, {0x36D4, 7, 0, 3019, 4019, 0x0160, 0, 1, 0, 0, 0}},
    {42, {0x379F, 7, 0, 3043, 4043, 0x0211, 0, 1, 0, 0, 0}},
    {55, {0x36D4, 10, 7, 9501, 1, 0, 0, 1, 1, 0, 0}},
};

struct ItemEntry {
    int32_t spell;
    cItemRow row;
};

// These rows play only when SpellEffect is given an item. A spell may also have an after-effect
// row: 59 shows 0x1300 at the item and 0x366A on the target.
const ItemEntry kItemRows[] = {
    {13, {0x376A, 9, 10, 5014}}, {14, {0x376A, 9, 32, 5007}},  {19, {0x376A, 9, 32, 5020}},
    {22, {0x0728, 10, 0, 5095}}, {23, {0x376A, 9, 32, 5024}},  {24, {0x376A, 9, 32, 5025}},
    {28, {0x376A, 15, 10, 5029}}, {32, {0x1300, 0, 0, 5033}},  {39, {0x376A, 9, 10, 5040}},
    {44, {0x376A, 10, 15, 5045}}, {45, {0x3779, 10, 15, 5046}}, {47, {0x376A, 9, 10, 5048}},
    {50, {0x376A, 9, 10, 5051}}, {59, {0x1300, 0, 0, 5060}},   {101, {0x3789, 1, 40, 9907}},
};

// Caster rows of the spells that also show on their caster.
int32_t CasterRowOf(int32_t spell) {
    // Spell 102 reuses its target row for the caster, while 201 and 208 have separate ones. Zero
    // means no caster effect, so 0 cannot serve as a row key.
    switch (spell) {
    case 102: return 102;
    case 201: return 2222;
    case 208: return 2333;
    default: return 0;
    }
}

// Packet numbers go out high byte first. Higher bits are dropped, which Put32 relies on when it
// passes its whole value for the low half.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* at, uint32_t v) {
    Put16(at, v >> 16);
    Put16(at + 2, v);
}

// The common shape of a character's and an item's position, so that WriteHead serves both.
struct Place {
    uint32_t serial;
    int32_t x, y, z;
};

Place Of(const cCharacter& c) { return {static_cast<uint32_t>(c.serial), c.pos.x, c.pos.y, c.pos.z}; }
Place Of(const cWorldItem& i) { return {static_cast<uint32_t>(i.serial), i.pos.x, i.pos.y, i.pos.z}; }

// Bytes 0..23, the part every form shares.
void WriteHead(uint8_t* p, uint8_t kind, const Place& source, uint32_t targetSerial, const Place& target,
               uint16_t graphic, uint8_t speed, uint8_t duration) {
    // Clearing the whole packet removes what the previous effect left in bytes 24 to 48, so a
    // filler sets only the fields its form needs. WriteHead must therefore run before any other
    // write to the buffer.
    memset(p, 0, kParticlePacketSize);
    p[0] = kParticleId;
    p[1] = kind;
    Put32(p + 2, source.serial);
    Put32(p + 6, targetSerial);
    Put16(p + 10, graphic);
    Put16(p + 12, static_cast<uint32_t>(source.x));
    Put16(p + 14, static_cast<uint32_t>(source.y));
    // The height keeps its low byte, so a negative one goes out in two's complement: -5 becomes
    // 0xFB.
    p[16] = static_cast<uint8_t>(source.z);
    Put16(p + 17, static_cast<uint32_t>(target.x));
    Put16(p + 19, static_cast<uint32_t>(target.y));
    p[21] = static_cast<uint8_t>(target.z);
    p[22] = speed;
    p[23] = duration;
}

// Who sees the effects: the clients near the slot's character.
const cCharacter* ViewerOf(int32_t slot) {
    // A slot out of range becomes index -1 instead of reading past currchar. It then takes the
    // same path as a slot without a character: a log line and a null result, on which the callers
    // send nothing.
    const int32_t index = slot >= 0 && slot < static_cast<int32_t>(kSlotCount) ? currchar[static_cast<uint32_t>(slot)] : -1;
    const cCharacter* viewer = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (viewer == nullptr) LOG('C', "invalid char index <%i>\n", static_cast<int>(index));
    return viewer;
}

}  // namespace

cParticleEffects::cParticleEffects() {
    buffer[0] = kParticleId;
    for (const CastStartGroup& group : kCastStartGroups) {
        int32_t last = 0;
        for (int32_t s : group.spells) {
            // A negative entry continues from the number before it. In {201, -210} the 201 fills
            // one row and sets last to 201; -210 then fills 202 to 210. A range end therefore
            // needs its first number directly in front of it.
            const int32_t first = s < 0 ? last + 1 : s;
            const int32_t to = s < 0 ? -s : s;
            for (int32_t n = first; n <= to; ++n) castStart_[n] = {group.effect, 0, 10, 5, {1, 2, kNoLayer, kNoLayer}};
            last = to;
        }
    }
    // Spell 33 sends layer 2 before layer 1, the reverse of the other rows. This has to follow the
    // loop, which would otherwise write the default order over it.
    castStart_[33].layers[0] = 2;
    castStart_[33].layers[1] = 1;
    for (const AfterEffectEntry& e : kAfterEffects) afterEffect_[e.key] = e.row;
    for (const MovingEntry& e : kMovingRows) moving_[e.spell] = e.row;
    for (const ItemEntry& e : kItemRows) item_[e.spell] = e.row;
}

// Fills the character form from either table. Source and target position are both the character's
// own, and the target serial in the head stays 0. Byte 46, the layer, is left 0 here;
// CastStartEffect sets it for each send.
bool cParticleEffects::stateffectUO3d(const cCharacter* character, int32_t spell, eCharTable table) {
    if (character == nullptr) return false;
    const Place at = Of(*character);
    uint8_t* p = buffer;
    if (table == eCharTable::CastStart) {
        // The lookup uses find because operator[] would add an empty row for an unknown spell, and
        // the next request for that spell would then succeed.
        const auto row = castStart_.find(spell);
        if (row == castStart_.end()) return false;
        const cCastStartRow& r = row->second;
        WriteHead(p, kOnCharacter, at, 0, at, r.graphic, r.speed, r.duration);
        Put16(p + 36, r.effect);
        Put16(p + 38, kCastStartExplode);
    } else {
        const auto row = afterEffect_.find(spell);
        if (row == afterEffect_.end()) return false;
        const cAfterEffectRow& r = row->second;
        WriteHead(p, kOnCharacter, at, 0, at, r.graphic, r.speed, r.duration);
        Put32(p + 28, r.colour);
        Put32(p + 32, r.renderMode);
        Put16(p + 36, r.effect);
        Put16(p + 38, r.explodeEffect);
    }
    // Byte 26 is the place where the moving form puts its fixed-direction flag; the two standing
    // forms always set it.
    p[26] = 1;
    Put32(p + 42, at.serial);
    return true;
}

// Fills the moving form, the only one with two different ends: the caster is the source and the
// target's serial goes into the head. Unlike the other forms it leaves bytes 42 to 45 zero.
bool cParticleEffects::moveffectUO3d(const cCharacter* caster, const cCharacter* target, int32_t spell) {
    if (caster == nullptr || target == nullptr) return false;
    const auto row = moving_.find(spell);
    if (row == moving_.end()) return false;
    const cMovingRow& r = row->second;
    uint8_t* p = buffer;
    const Place to = Of(*target);
    WriteHead(p, kMoving, Of(*caster), to.serial, to, r.graphic, r.speed, r.duration);
    p[26] = r.fixedDirection;
    p[27] = r.explode;
    Put32(p + 28, r.colour);
    Put32(p + 32, r.renderMode);
    Put16(p + 36, r.effect);
    Put16(p + 38, r.explodeEffect);
    Put16(p + 40, r.explodeSound);
    p[46] = kNoLayer;
    p[47] = r.trailing;
    return true;
}

// Fills the item form, which stands at the item's own position and names its serial at offset 42.
// The explode effect is fixed at 1, since item rows have no field for it.
bool cParticleEffects::itemeffectUO3d(const cWorldItem* item, int32_t spell) {
    if (item == nullptr) return false;
    const auto row = item_.find(spell);
    if (row == item_.end()) return false;
    const cItemRow& r = row->second;
    uint8_t* p = buffer;
    const Place at = Of(*item);
    WriteHead(p, kOnItem, at, 0, at, r.graphic, r.speed, r.duration);
    p[26] = 1;
    Put16(p + 36, r.effect);
    Put16(p + 38, 1);
    Put32(p + 42, at.serial);
    p[46] = kNoLayer;
    return true;
}

// Stops silently unless the slot's own client is a 3D one. A spell without a cast-start row is
// logged, whereas SpellEffect passes over missing rows without a message.
void cParticleEffects::CastStartEffect(int32_t spell, const cCharacter* character, int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount) || clietndimension[static_cast<uint32_t>(slot)] != 3)
        return;
    const cCharacter* viewer = ViewerOf(slot);
    if (viewer == nullptr) return;
    if (!stateffectUO3d(character, spell, eCharTable::CastStart)) {
        LOG('E', "No Preparticle-table entry in Spell#%i\n", static_cast<int>(spell));
        return;
    }
    // The image is built once and only byte 46 changes between sends, so a default row gives two
    // packets, for layers 1 and 2. Indexing the map adds nothing here, because the filler has just
    // found this row.
    for (uint8_t layer : castStart_[spell].layers) {
        if (layer == kNoLayer) continue;
        buffer[46] = layer;
        SendToAllInRange(viewer, buffer, kParticlePacketSize);
    }
}

void cParticleEffects::SpellEffect(int32_t spell, const cCharacter* caster, const cCharacter* target,
                                   const cWorldItem* item, int32_t slot) {
    const cCharacter* viewer = ViewerOf(slot);
    if (viewer == nullptr) return;
    EffectStep(spell, caster, target, item, viewer);
    // Spell 208 with caster and target sends three packets: row 208 on the target, row 2333 on the
    // caster, then row 2080 on the target. Only the after-effect table has keys this high, so the
    // second step can add nothing else.
    if (spell > 100) EffectStep(spell * 10, caster, target, item, viewer);
}

// Plays whatever the tables hold for one number: item, target, caster, then the moving effect.
// Each filler is followed at once by its send because all of them write the same buffer.
void cParticleEffects::EffectStep(int32_t number, const cCharacter* caster, const cCharacter* target,
                                  const cWorldItem* item, const cCharacter* viewer) {
    if (item != nullptr && itemeffectUO3d(item, number)) SendToAllInRange(viewer, buffer, kParticlePacketSize);
    // The caster's extra row depends on the number having an after-effect row, but not on a target
    // being given: spell 201 without a target still shows row 2222 on its caster.
    if (afterEffect_.count(number) != 0) {
        if (target != nullptr && stateffectUO3d(target, number, eCharTable::AfterEffect))
            SendToAllInRange(viewer, buffer, kParticlePacketSize);
        const int32_t casterRow = CasterRowOf(number);
        if (casterRow != 0 && caster != nullptr && stateffectUO3d(caster, casterRow, eCharTable::AfterEffect))
            SendToAllInRange(viewer, buffer, kParticlePacketSize);
    }
    // Spell 55 reaches this after its after-effect, so clients get effect 5056 on the target first
    // and the bolt from caster to target second.
    if (caster != nullptr && target != nullptr && moveffectUO3d(caster, target, number))
        SendToAllInRange(viewer, buffer, kParticlePacketSize);
}
