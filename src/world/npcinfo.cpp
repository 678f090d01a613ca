/*
 * Keeps a table of traits that depend only on a character's body, and turns its sound entries into
 * sounds for players. InitCreatures clears the table, copies in the per-body rows and then lays
 * sound kinds, flags and creature kinds over them, so it has to run before any lookup. The small
 * getters read single fields through Record. PlayMonsterSound asks CreatureSoundFor for a sound
 * number and passes it to a world hook, while PlayAmbientSounds picks its own number from the
 * table and sends a packet to one connection through SendSound.
 */
#include "world/npcinfo.h"

#include <cstring>
#include <initializer_list>

#include "core/random.h"
#include "net/packetbuilder.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/mapregions.h"
#include "world/worldhooks.h"

// The body id is the index itself, so a record carries no id of its own. Record 0 is left all zero
// by the fill, which the getters depend on for their answer to a body outside the table.
CArray<cCreatureInfo, kCreatureBodies> creatures("creatures");

namespace {

// Both ends are included, so a single body is written with the same number twice, as in {12, 12}.
struct BodyRange {
    uint16_t lo;
    uint16_t hi;
};

// Runs apply on the record of each body in the ranges. The record is passed by reference, so the
// callback must take it by reference too, or its change is lost with the copy.
template <typename Apply>
void ForBodies(std::initializer_list<BodyRange> ranges, Apply apply) {
    // The counter is wider than the 16-bit bounds on purpose: a 16-bit one would wrap to 0 after
    // 65535 and never pass a range ending there. A range with lo above hi does nothing.
    for (const BodyRange& r : ranges)
        for (uint32_t b = r.lo; b <= r.hi; ++b) apply(creatures[b]);
}

// Sounds, figurine and carving of the bodies the table knows; every other
// filled body keeps 0 there. Order: body, base sound, icon, feathers, ribs,
// hides, second hides, wool, birds.
struct BodyData {
    // Rows are filled by position, so the field order here must match the columns below; two
    // swapped columns of small numbers would still compile. The yields are int8_t, which limits
    // each to 127.
    uint16_t body;
    int32_t sound;
    uint16_t icon;
    int8_t feathers, ribs, hides, hides2, wool, birds;
};

// Rows may stand in any order, since each names its body. If a body appeared twice, the later row
// would overwrite the earlier one. Body ids must stay below kCreatureBodies. An icon of 0 means
// there is no figurine, as for body 66, which still has a sound.
constexpr BodyData kBodyData[] = {
    {1, 427, 8415, 0, 2, 0, 0, 0, 0},       // ogre
    {2, 367, 8408, 0, 0, 0, 0, 0, 0},       // ettin
    {3, 471, 8428, 0, 0, 0, 0, 0, 0},       // zombie
    {4, 372, 8409, 0, 0, 0, 0, 0, 0},       // gargoyle
    {5, 143, 8434, 36, 0, 0, 0, 0, 1},      // eagle
    {6, 125, 8430, 25, 0, 0, 0, 0, 1},      // bird
    {7, 1114, 8416, 0, 0, 0, 0, 0, 0},      // orc captain
    {8, 442, 8402, 0, 0, 0, 0, 0, 0},       // corpser
    {9, 357, 8403, 0, 0, 0, 0, 0, 0},       // daemon
    {10, 357, 8403, 0, 0, 0, 0, 0, 0},      // daemon
    {11, 904, 8445, 0, 0, 0, 0, 0, 0},      // spider
    {12, 362, 8406, 0, 19, 20, 0, 0, 0},    // dragon
    {13, 655, 8429, 0, 0, 0, 0, 0, 0},      // air elemental
    {14, 268, 8407, 0, 0, 0, 0, 0, 0},      // earth elemental
    {15, 838, 8435, 0, 0, 0, 0, 0, 0},      // fire elemental
    {16, 278, 8459, 0, 0, 0, 0, 0, 0},      // water elemental
    {17, 1114, 8416, 0, 0, 0, 0, 0, 0},     // orc
    {18, 367, 8408, 0, 0, 0, 0, 0, 0},      // ettin with club
    {19, 904, 8445, 0, 0, 0, 0, 0, 0},      // dread spider
    {20, 904, 8445, 0, 0, 0, 0, 0, 0},      // frost spider
    {21, 219, 8446, 0, 0, 0, 0, 0, 0},      // giant serpent
    {22, 377, 8436, 0, 0, 0, 0, 0, 0},      // gazer
    {23, 229, 8476, 0, 1, 0, 7, 0, 0},      // dire wolf
    {24, 1001, 8440, 0, 0, 0, 0, 0, 0},     // lich
    {25, 229, 8476, 0, 1, 0, 7, 0, 0},      // grey wolf
    {26, 1154, 8457, 0, 0, 0, 0, 0, 0},     // ghost
    {27, 229, 8476, 0, 1, 0, 7, 0, 0},      // wolf
    {28, 904, 8445, 0, 0, 0, 0, 0, 0},      // giant spider
    {29, 158, 8393, 0, 1, 0, 0, 0, 0},      // gorilla
    {30, 402, 8412, 0, 0, 0, 0, 0, 0},      // harpy
    {31, 925, 8458, 0, 0, 0, 0, 0, 0},      // headless
    {33, 417, 8414, 0, 0, 0, 0, 0, 0},      // lizardman
    {34, 229, 8476, 0, 1, 0, 7, 0, 0},      // white wolf
    {35, 417, 8414, 0, 0, 0, 0, 0, 0},      // lizardman
    {36, 417, 8414, 0, 0, 0, 0, 0, 0},      // lizardman
    {37, 229, 8476, 0, 1, 0, 7, 0, 0},      // wolf
    {38, 357, 8403, 0, 0, 0, 0, 0, 0},      // daemon
    {39, 422, 8441, 0, 0, 0, 0, 0, 0},      // mongbat
    {40, 357, 8403, 0, 0, 0, 0, 0, 0},      // balron
    {41, 1114, 8416, 0, 0, 0, 0, 0, 0},     // orc
    {42, 437, 8419, 0, 0, 0, 0, 0, 0},      // ratman
    {43, 357, 8403, 0, 0, 0, 0, 0, 0},      // ice fiend
    {44, 437, 8419, 0, 0, 0, 0, 0, 0},      // ratman
    {45, 437, 8419, 0, 0, 0, 0, 0, 0},      // ratman
    {46, 362, 8406, 0, 19, 20, 0, 0, 0},    // ancient wyrm
    {47, 442, 8442, 0, 0, 0, 0, 0, 0},      // reaper
    {48, 397, 8420, 0, 0, 0, 0, 0, 0},      // scorpion
    {49, 362, 8406, 0, 19, 20, 0, 0, 0},    // wyrm
    {50, 1165, 8423, 0, 0, 0, 0, 0, 0},     // skeleton
    {51, 456, 8424, 0, 0, 0, 0, 0, 0},      // slime
    {52, 219, 8444, 0, 0, 0, 0, 0, 0},      // snake
    {53, 461, 8425, 0, 0, 0, 0, 0, 0},      // troll
    {54, 461, 8425, 0, 0, 0, 0, 0, 0},      // troll
    {55, 461, 8425, 0, 0, 0, 0, 0, 0},      // troll
    {56, 1165, 8423, 0, 0, 0, 0, 0, 0},     // skeleton
    {57, 1165, 8423, 0, 0, 0, 0, 0, 0},     // skeleton knight
    {58, 466, 8448, 0, 0, 0, 0, 0, 0},      // wisp
    {59, 362, 8406, 0, 19, 20, 0, 0, 0},    // dragon
    {60, 362, 8406, 0, 10, 20, 0, 0, 0},    // drake
    {61, 362, 8406, 0, 10, 20, 0, 0, 0},    // drake
    {62, 362, 8406, 0, 10, 20, 0, 0, 0},    // wyvern
    {63, 115, 8473, 0, 1, 10, 0, 0, 0},     // cougar
    {64, 115, 8473, 0, 1, 10, 0, 0, 0},     // snow leopard
    {65, 115, 8473, 0, 1, 10, 0, 0, 0},     // snow leopard
    {66, 352, 0, 0, 0, 0, 0, 0, 0},         // swamp tentacle
    {67, 372, 8409, 0, 0, 0, 0, 0, 0},      // stone gargoyle
    {70, 589, 0, 0, 0, 0, 0, 0, 0},         // terathan warrior
    {71, 594, 0, 0, 0, 0, 0, 0, 0},         // terathan drone
    {72, 599, 0, 0, 0, 0, 0, 0, 0},         // terathan matriarch
    {73, 402, 8412, 0, 0, 0, 0, 0, 0},      // stone harpy
    {74, 422, 0, 0, 0, 0, 0, 0, 0},         // imp
    {75, 604, 0, 0, 0, 0, 0, 0, 0},         // cyclops
    {76, 609, 0, 0, 0, 0, 0, 0, 0},         // titan
    {77, 353, 0, 0, 0, 0, 0, 0, 0},         // kraken
    {78, 1001, 8440, 0, 0, 0, 0, 0, 0},     // lich lord
    {79, 1001, 8440, 0, 0, 0, 0, 0, 0},     // lich lord
    {80, 619, 0, 0, 0, 0, 0, 0, 0},         // giant toad
    {81, 614, 0, 0, 0, 0, 0, 0, 0},         // bullfrog
    {82, 1001, 8440, 0, 0, 0, 0, 0, 0},     // lich lord
    {83, 427, 8415, 0, 2, 0, 0, 0, 0},      // ogre lord
    {84, 427, 8415, 0, 2, 0, 0, 0, 0},      // ogre lord
    {85, 639, 0, 0, 0, 0, 0, 0, 0},         // ophidian mage
    {86, 634, 0, 0, 0, 0, 0, 0, 0},         // ophidian warrior
    {87, 644, 0, 0, 0, 0, 0, 0, 0},         // ophidian matriarch
    {88, 153, 8456, 0, 2, 8, 0, 0, 0},      // mountain goat
    {89, 219, 8446, 0, 0, 0, 0, 0, 0},      // ice serpent
    {90, 219, 8446, 0, 0, 0, 0, 0, 0},      // lava serpent
    {91, 219, 8446, 0, 0, 0, 0, 0, 0},      // silver serpent
    {92, 447, 8446, 0, 0, 0, 0, 0, 0},      // sea serpent
    {94, 456, 8424, 0, 0, 0, 0, 0, 0},      // frost ooze
    {96, 456, 8424, 0, 0, 0, 0, 0, 0},      // frost ooze
    {97, 229, 0, 0, 1, 0, 7, 0, 0},         // hell hound
    {98, 229, 0, 0, 1, 0, 7, 0, 0},         // hell hound
    {99, 229, 8476, 0, 1, 0, 7, 0, 0},      // dark wolf
    {100, 229, 8476, 0, 1, 0, 7, 0, 0},     // silver wolf
    {101, 679, 0, 0, 0, 0, 0, 0, 0},        // centaur
    {102, 362, 8406, 0, 19, 20, 0, 0, 0},   // dragon kin
    {103, 362, 8406, 0, 19, 20, 0, 0, 0},   // serpentine dragon
    {104, 362, 8406, 0, 0, 0, 0, 0, 0},     // skeletal dragon
    {105, 362, 8406, 0, 19, 20, 0, 0, 0},   // wyrm
    {106, 362, 8406, 0, 19, 20, 0, 0, 0},   // shadow wyrm
    {114, 168, 0, 0, 10, 10, 0, 0, 0},      // horses
    {115, 168, 0, 0, 10, 10, 0, 0, 0},
    {117, 168, 0, 0, 10, 10, 0, 0, 0},
    {118, 168, 0, 0, 10, 10, 0, 0, 0},
    {122, 1212, 0, 0, 10, 10, 0, 0, 0},     // unicorn
    {127, 186, 0, 0, 1, 10, 0, 0, 0},       // hellcat
    {150, 447, 8446, 0, 0, 0, 0, 0, 0},     // sea serpent
    {151, 138, 8433, 0, 1, 0, 7, 0, 0},     // dolphin
    {167, 163, 8399, 0, 2, 12, 0, 0, 0},    // brown bear
    {178, 168, 0, 0, 10, 10, 0, 0, 0},      // nightmare
    {179, 168, 0, 0, 10, 10, 0, 0, 0},      // nightmare
    {200, 168, 8481, 0, 10, 10, 0, 0, 0},   // horse
    {201, 105, 8475, 0, 1, 0, 0, 0, 0},     // cat
    {202, 660, 8410, 0, 1, 12, 0, 0, 0},    // alligator
    {203, 196, 8449, 0, 1, 0, 0, 0, 0},     // pig
    {204, 168, 8480, 0, 10, 10, 0, 0, 0},   // horse
    {205, 201, 8485, 0, 1, 0, 1, 0, 0},     // rabbit
    {207, 214, 8427, 0, 3, 0, 0, 1, 0},     // sheep
    {208, 110, 8401, 25, 0, 0, 0, 0, 1},    // chicken
    {209, 153, 8456, 0, 2, 8, 0, 0, 0},     // goat
    {211, 163, 8399, 0, 2, 12, 0, 0, 0},    // black bear
    {212, 163, 8478, 0, 2, 16, 0, 0, 0},    // grizzly bear
    {213, 163, 8417, 0, 2, 16, 0, 0, 0},    // polar bear
    {214, 1122, 8473, 0, 1, 10, 0, 0, 0},   // panther
    {215, 392, 0, 0, 1, 0, 0, 0, 0},        // giant rat
    {216, 120, 8451, 0, 8, 12, 0, 0, 0},    // cow
    {217, 133, 8405, 0, 1, 0, 0, 0, 0},     // dog
    {218, 629, 8503, 0, 3, 0, 0, 0, 0},     // frenzied ostard
    {219, 624, 8501, 0, 3, 0, 0, 0, 0},     // forest ostard
    {220, 1011, 8438, 0, 1, 0, 0, 0, 0},    // llama
    {221, 224, 8447, 0, 1, 0, 0, 0, 0},     // walrus
    {223, 214, 8427, 0, 3, 0, 0, 0, 0},     // shorn sheep
    {225, 229, 8476, 0, 1, 0, 7, 0, 0},     // wolf
    {226, 168, 8479, 0, 10, 10, 0, 0, 0},   // horse
    {228, 168, 8484, 0, 10, 10, 0, 0, 0},   // horse
    {231, 120, 8451, 0, 8, 12, 0, 0, 0},    // cow
    {232, 100, 8432, 0, 10, 15, 0, 0, 0},   // bull
    {233, 100, 8432, 0, 10, 15, 0, 0, 0},   // bull
    {234, 130, 8404, 0, 6, 15, 0, 0, 0},    // great hart
    {237, 237, 8404, 0, 5, 8, 0, 0, 0},     // hind
    {238, 204, 8483, 0, 1, 0, 0, 0, 0},     // rat
    {290, 196, 0, 0, 2, 0, 0, 0, 0},        // boar
    {291, 168, 0, 0, 10, 10, 0, 0, 0},      // pack horse
    {292, 1011, 8438, 0, 1, 0, 0, 0, 0},    // pack llama
    {574, 512, 0, 0, 0, 0, 0, 0, 0},        // blade spirits
};

}  // namespace

// The order matters: the clearing comes first because the later steps touch only some fields of
// some bodies and add flags with |=. Running it again rebuilds the same table.
void InitCreatures() {
    // Zero is a meaningful default for each field: silent, no icon, no flags, monster, nothing to
    // carve. Bodies named nowhere below therefore need no entry. Clearing bytes like this holds
    // only while cCreatureInfo stays a plain struct without constructors or owning members.
    memset(static_cast<void*>(creatures.Data()), 0, sizeof(cCreatureInfo) * kCreatureBodies);

    // The filled bodies start as kind 0 (monster), flags 0, sound kind 0.
    for (const BodyData& d : kBodyData) {
        cCreatureInfo& c = creatures[d.body];
        c.baseSound = d.sound;
        c.icon = d.icon;
        c.carveFeathers = d.feathers;
        c.carveRibs = d.ribs;
        c.carveHides = d.hides;
        c.carveHides2 = d.hides2;
        c.carveWool = d.wool;
        c.carveBird = d.birds;
    }

    // Sound kinds choose the event mapping in CreatureSoundFor. They matter only for a body with a
    // base sound; with base 0 the lookup answers -1 before it looks at the kind.
    creatures[6].soundKind = 1;
    creatures[8].soundKind = 3;
    creatures[574].soundKind = 4;
    for (uint32_t b : {158, 159, 160, 162, 171, 205, 220, 223, 234, 237, 292, 828, 835}) creatures[b].soundKind = 2;

    // Flags are added with |= so that one body can hold both. Body 5 lies in {4, 6} here and is
    // listed again for the other attack set, so it ends with 0x01 | 0x02 = 3.
    ForBodies({{4, 6}, {9, 10}, {12, 12}, {38, 40}, {43, 43}, {46, 46}, {49, 49}, {59, 62}, {73, 74}, {102, 106},
               {123, 123}, {134, 134}, {172, 172}, {174, 174}, {176, 176}, {180, 180}, {753, 755}, {758, 758},
               {794, 794}, {797, 799}},
              [](cCreatureInfo& c) { c.flags |= kCreatureFlies; });
    ForBodies({{5, 5}, {201, 201}, {214, 214}, {225, 225}, {231, 233}},
              [](cCreatureInfo& c) { c.flags |= kCreatureAltAttack; });

    // Kinds are assigned, not combined, so a body listed both here and in the animal ranges would
    // end as an animal. The two lists are kept apart: 221 falls between {216, 220} and {223, 223}.
    ForBodies({{144, 145}, {150, 151}, {221, 221}}, [](cCreatureInfo& c) { c.kind = kCreatureNeither; });
    // Kind is independent of the flags: body 794 is an animal here and also flies. Bodies in
    // neither list stay monsters from the clearing, including ids that have no row in kBodyData.
    ForBodies({{5, 6},     {23, 23},   {25, 25},   {27, 27},   {29, 29},   {34, 34},   {37, 37},   {52, 52},
               {63, 65},   {81, 81},   {88, 88},   {97, 100},  {113, 122}, {127, 127}, {132, 134}, {167, 167},
               {170, 171}, {178, 179}, {187, 188}, {200, 205}, {207, 209}, {211, 214}, {216, 220}, {223, 223},
               {225, 226}, {228, 228}, {231, 234}, {237, 238}, {290, 292}, {791, 791}, {793, 794}, {799, 799},
               {820, 820}, {824, 828}, {831, 835}, {837, 843}, {846, 846}, {848, 848}, {998, 998}},
              [](cCreatureInfo& c) { c.kind = kCreatureAnimal; });
}

namespace {
// The body is widened with its sign first, so a negative one becomes a huge index, -1 giving
// 4294967295, and fails the table's index check instead of landing on a real record.
const cCreatureInfo& Record(int16_t body) { return creatures[static_cast<uint32_t>(static_cast<int32_t>(body))]; }
}  // namespace

uint16_t GetCreatureIcon(int16_t body) { return static_cast<uint16_t>(Record(body).icon); }
uint8_t GetCreatureKind(int16_t body) { return Record(body).kind; }
// The flag is bit 0, so the masked result is exactly 0 or 1.
uint8_t CreatureCanFly(int16_t body) { return Record(body).flags & kCreatureFlies; }
bool CreatureHasAltAttackAnim(int16_t body) { return (Record(body).flags & kCreatureAltAttack) != 0; }
int8_t GetCreatureCarveFeathers(int16_t body) { return Record(body).carveFeathers; }
int8_t GetCreatureCarveRibs(int16_t body) { return Record(body).carveRibs; }
int8_t GetCreatureCarveHides(int16_t body) { return Record(body).carveHides; }
// The second hides are a separate yield. No row fills both: body 23 has 0 and 7, body 12 has 20
// and 0.
int8_t GetCreatureCarveHides2(int16_t body) { return Record(body).carveHides2; }
// Only body 207 has wool; its shorn form, body 223, differs from it in having 0 here.
int8_t GetCreatureCarveWool(int16_t body) { return Record(body).carveWool; }
// This is 1 for bodies 5, 6 and 208, the same three that yield feathers.
int8_t GetCreatureCarveBird(int16_t body) { return Record(body).carveBird; }

// Adds an offset to the body's base sound, chosen by its sound kind, because not every creature
// has a sound for each event. The body is checked here before the table is indexed, so an unknown
// one gives -1 and never reaches the table's own check.
int32_t CreatureSoundFor(uint16_t body, int32_t event) {
    if (body >= kCreatureBodies || event == -1) return -1;
    const cCreatureInfo& c = creatures[body];
    if (c.baseSound == 0) return -1;
    const int32_t base = c.baseSound;
    switch (c.soundKind) {
        // Five consecutive sounds, one for each event: body 1 with base 427 gives 427 to 431 for
        // events 0 to 4.
        case 0:
        case 1:
            return base + event;
        // Three sounds, packed without gaps, with events 1 and 3 silent. Body 205 with base 201
        // gives 201, -1, 202, -1, 203 for events 0 to 4, so adding the event number directly would
        // run into sounds outside its set.
        case 2:
            if (event == 0) return base;
            if (event == 1 || event == 3) return -1;
            if (event == 2) return base + 1;
            if (event == 4) return base + 2;
            return base + event;
        // Four sounds with only event 1 silent, so later events move down by one. Body 8 with base
        // 442 gives 442, -1, 443, 444, 445.
        case 3:
            if (event == 0) return base;
            if (event == 1) return -1;
            if (event >= 2 && event <= 4) return base + event - 1;
            return base + event;
        // A single sound, made for event 0 only; body 574 answers 512 there and -1 for the rest.
        case 4:
            return event == 0 ? base : -1;
        default:
            return -1;
    }
}

void PlayMonsterSound(const cCharacter* character, int32_t event) {
    if (character == nullptr) return;
    const int32_t sound = CreatureSoundFor(character->GetBody(), event);
    // The -1 must be dropped before the cast below, which would turn it into sound 65535.
    if (sound < 0) return;
    if (worldHooks.soundEffect != nullptr) worldHooks.soundEffect(character, static_cast<uint16_t>(sound));
}

namespace {

constexpr int32_t kAmbientRange = 23;
// Caps the candidate list, not the number of sounds sent: at most one creature is heard in a call.
constexpr int32_t kAmbientCandidates = 11;

// Sends one sound at a map position to a single connection. Numbers wider than a byte go high byte
// first: sound 595 is 0x0253 and is written as 2, then 0x53.
void SendSound(int32_t slot, int32_t sound, uint16_t x, uint16_t y) {
    const uint8_t packet[11] = {1,
                                static_cast<uint8_t>(sound >> 8),
                                static_cast<uint8_t>(sound),
                                0,
                                0,
                                static_cast<uint8_t>(x >> 8),
                                static_cast<uint8_t>(x),
                                static_cast<uint8_t>(y >> 8),
                                static_cast<uint8_t>(y),
                                0,
                                0};
    // The 12 is one more than the 11 bytes added next, so a change to the array's size has to be
    // matched here.
    packetBuilder.StartPacketConstruction(0x54, 12);
    packetBuilder.AddPacketData(packet, sizeof packet);
    packetBuilder.finishpacket(slot);
}

}  // namespace

// Nothing here limits how often a creature is heard: a call that picks one with a usable sound
// sends it, so the pace is set by how often the caller runs this.
void PlayAmbientSounds(const cCharacter* player) {
    if (player == nullptr) return;
    const int32_t slot = player->GetSocket();
    if (slot < 0) return;

    const cCharacter* near[kAmbientCandidates];
    int32_t found = 0;
    cAreaCharIterator walk(player->pos);
    // The walk ends at the step limit, at the end of the iterator or when the list is full. In a
    // crowd the candidates are thus the first 11 that pass in walk order, not the nearest 11.
    for (int32_t k = 0; k < kBucketWalkLimit && found < kAmbientCandidates; ++k) {
        const cCharacter* c = walk.Next();
        if (c == nullptr) break;
        // Leaves out players, the listener among them, as well as the dead, creatures at war and
        // records already marked deleted.
        if (c->npc == 0 || c->dead != 0 || c->war != 0 || c->freeFlag != 0 || c->doppelganger < 0) continue;
        // The grid ignores map planes; a creature on another map is not heard.
        if (c->pos.plane != player->pos.plane) continue;
        if (!InRange(player->pos.x, player->pos.y, c->pos.x, c->pos.y, kAmbientRange)) continue;
        near[found++] = c;
    }

    if (found > 0) {
        // The upper bound is found - 1, the last filled entry; the rest of the array is
        // uninitialised and must not be read.
        const cCharacter* c = near[RandomInt(0, found - 1)];
        const uint16_t body = c->GetBody();
        if (body >= kCreatureBodies) return;
        const cCreatureInfo& info = creatures[body];
        if (info.baseSound != 0) {
            // Stays -1 for sound kinds 2 and 3, which have no sound for event 1 either, so those
            // creatures are quiet here. Kinds 0 and 1 use the second sound, 428 for body 1, and
            // kind 4 falls back on its only one, 512 for body 574.
            int32_t sound = -1;
            if (info.soundKind <= 1)
                sound = info.baseSound + 1;
            else if (info.soundKind == 4)
                sound = info.baseSound;
            if (sound >= 0) SendSound(slot, sound, c->pos.x, c->pos.y);
        }
    }

    // Rolled apart from the creature sound, so one call can send both. It hits about once in 1333
    // calls; the remainder 66 is just one of the 1333 possible results.
    if (Random15() % 1333 == 66) {
        static constexpr int32_t kAmbient[7] = {595, 287, 288, 639, 179, 246, 253};
        // The divisor must equal the array size, giving indexes 0 to 6. The sound is placed at the
        // player's own position, having no creature as its source.
        SendSound(slot, kAmbient[Random15() % 7], player->pos.x, player->pos.y);
    }
}
