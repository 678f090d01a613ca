// The two item tag parsers: one key line of an item script, a QSF file or a
// world file applied to an item record.
#include <cstdint>
#include <cstring>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "map/multi.h"
#include "world/items.h"

// "-12abc" reads -12, and "4294967296" wraps round to 0.
int32_t ReadItemNumber(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    uint32_t value = 0;  // unsigned, so an over-long number wraps instead of overflowing
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
        ++text;
    }
    // Negating while still unsigned lets -2147483648 through without signed overflow.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

namespace {

// Ids from here up stand for multis: id 0x4064 is multi number 100.
constexpr int32_t kMultiBase = 0x4000;

// Cuts the text to size - 1 bytes and ends it: a 60-character name in a 50-byte field keeps 49.
// strncpy alone would leave a cut text without its end.
void CopyText(char* field, size_t size, const char* value) {
    strncpy(field, value, size - 1);
    field[size - 1] = '\0';
}

void ReadFoodKinds(const char* key, const char* value, cWorldItem* item) {
    if (value[0] == '\0') {
        LOG('W', "Tag <%s> without subtags found in items.scp", key);
        return;
    }
    static const struct {
        const char* word;
        uint8_t bit;
    } kWords[] = {{"BAKED", kFoodBaked}, {"CHEESE", kFoodCheese}, {"FISH", kFoodFish},
                  {"FRUITS", kFoodFruits}, {"MAGIC", kFoodMagic},   {"MEAT", kFoodMeat},
                  {"RAW", kFoodRaw},     {"VEGETABLES", kFoodVegetables}};
    // Set before the words are looked at, so a value with no known word still changes the type.
    item->type = 14;
    // Words are found anywhere in the value, whatever their order or separators. Bits are added to
    // those already there: "MEAT RAW" on an empty field gives 0x01 | 0x40 = 0x41, and a second
    // line can only add more.
    for (const auto& w : kWords)
        if (strstr(value, w.word) != nullptr) item->foodKinds |= w.bit;
}

// The multi store's verdict on multi number n; it logs its own complaint.
bool MultiUsable(int32_t multiNumber) {
    if (multiStore != nullptr) return multiStore->Begin(multiNumber);
    // Without a multi store no multi has components.
    if (multiNumber < 0 || multiNumber >= kMultiSlots)
        LOG('E', "Invalid multi num:%i\n", multiNumber);
    else
        LOG('E', "Empty multi num:%i\n", multiNumber);
    return false;
}

using TagHandler = int (*)(const char* key, const char* value, cWorldItem* item);

// One key and the handler that applies its value. The handler also gets the key, for use in log
// lines, and its answer goes back to the parser's caller unchanged.
struct TagEntry {
    const char* key;
    TagHandler handle;
};

// A number key stored into a field of the given width (the low bits kept).
#define NUMBER_FIELD(KEY, FIELD, TYPE)                              \
    {KEY, [](const char*, const char* v, cWorldItem* i) {           \
         i->FIELD = static_cast<TYPE>(ReadItemNumber(v));           \
         return kTagHandled;                                        \
     }}
#define INT_FIELD(KEY, FIELD) NUMBER_FIELD(KEY, FIELD, int32_t)
// The cast keeps the low eight bits: 300 is stored as 44 and -1 as 255.
#define BYTE_FIELD(KEY, FIELD) NUMBER_FIELD(KEY, FIELD, uint8_t)
// The size comes from sizeof, so this works only for array members. The disable message is a
// pointer, which is why DISABLEMSG has a handler of its own.
#define TEXT_FIELD(KEY, FIELD)                                      \
    {KEY, [](const char*, const char* v, cWorldItem* i) {           \
         CopyText(i->FIELD, sizeof i->FIELD, v);                    \
         return kTagHandled;                                        \
     }}

// The order of entries is free, as look-ups go through TagIndex. Keys must differ, because a
// look-up would reach only the first of two equal ones.
const TagEntry kItemTags[] = {
    NUMBER_FIELD("AMOUNT", amount, uint16_t),
    TEXT_FIELD("CREATOR", creator),
    INT_FIELD("DEF", def),
    {"DISABLEMSG",
     [](const char*, const char* v, cWorldItem* i) {
         char* text = i->GetDisableMsg();
         // Without a buffer the text is dropped, yet the key still counts as handled.
         if (text != nullptr) CopyText(text, kDisableMsgSize, v);
         return kTagHandled;
     }},
    {"DISABLED",
     [](const char*, const char* v, cWorldItem* i) {
         // The value counts seconds from now: 30 read at a servertime of 5000 gives 35000.
         i->disabledUntil = servertime + static_cast<uint32_t>(ReadItemNumber(v)) * 1000u;
         return kTagHandled;
     }},
    BYTE_FIELD("DIR", dir),
    {"FOODTYPE",
     [](const char* k, const char* v, cWorldItem* i) {
         ReadFoodKinds(k, v, i);
         return kTagHandled;
     }},
    INT_FIELD("GOOD", good),
    INT_FIELD("HIDAMAGE", hiDamage),
    INT_FIELD("HP", hp),
    INT_FIELD("ITEMHAND", hand),
    INT_FIELD("LODAMAGE", loDamage),
    {"MORE",
     [](const char*, const char* v, cWorldItem* i) {
         // Reading as signed loses nothing: 4294967295 wraps to -1 and the cast makes it
         // 0xFFFFFFFF again.
         i->SetMore(static_cast<uint32_t>(ReadItemNumber(v)));
         return kTagHandled;
     }},
    {"MORE2",
     [](const char*, const char* v, cWorldItem* i) {
         i->SetMoreB(static_cast<uint32_t>(ReadItemNumber(v)));
         return kTagHandled;
     }},
    {"MOVABLE",
     [](const char*, const char* v, cWorldItem* i) {
         const uint8_t code = static_cast<uint8_t>(ReadItemNumber(v));
         // Only the exact code 3 becomes 2. A locked-down item has 4 or-ed in, so a 7 stays 7.
         i->movable = code == 3 ? 2 : code;
         return kTagHandled;
     }},
    INT_FIELD("MAXHP", maxHp),
    INT_FIELD("MOREX", morex),
    INT_FIELD("MOREY", morey),
    INT_FIELD("MOREZ", morez),
    TEXT_FIELD("NAME", name),
    TEXT_FIELD("NAME2", name2),
    BYTE_FIELD("OFFSPELL", offSpell),
    {"POISONED",
     [](const char*, const char* v, cWorldItem* i) {
         const int32_t level = ReadItemNumber(v);
         // An out-of-range level is dropped to 0, not moved to the nearest limit: 5 becomes 0, not
         // 4.
         if (level < 0 || level > 4) {
             LOG('W', "Invalid POISONED value loaded from sripts or wsc.");
             i->poisoned = 0;
         } else {
             i->poisoned = level;
         }
         return kTagHandled;
     }},
    INT_FIELD("RACEHATE", raceHate),
    INT_FIELD("RESTOCK", restock),
    {"RANK",
     [](const char*, const char* v, cWorldItem* i) {
         const int32_t rank = ReadItemNumber(v);
         // Zero, negative and unreadable values all become 10; there is no upper limit.
         i->rank = rank < 1 ? 10 : rank;
         return kTagHandled;
     }},
    INT_FIELD("SK_MADE", madeWithSkill),
    INT_FIELD("SPD", spd),
    INT_FIELD("TYPE", type),
    INT_FIELD("TRIGGER", trigger),
    INT_FIELD("TRIGTYPE", trigType),
    INT_FIELD("TRIGON", trigOn),
    INT_FIELD("USES", uses),
    BYTE_FIELD("VISIBLE", visible),
    INT_FIELD("VALUE", value),
    INT_FIELD("WEIGHT", weight),
};

// No key here may repeat one of kItemTags, which would win in the joint index. X, Y and Z write
// straight into pos without MoveTo, so reading them does not file the item in the sector grid.
const TagEntry kSavedItemTags[] = {
    INT_FIELD("ATT", att),
    {"COLOR",
     [](const char*, const char* v, cWorldItem* i) {
         const int32_t hue = ReadItemNumber(v);
         // 0x7FFF has bit 0x4000 set and would fail the mask test, so it is let through by name.
         // 0x0481 is kept, while 0x8001 becomes 0.
         if (hue != 0x7FFF && (hue & 0xC000) != 0) {
             i->SetColor(0);
             ConsolePrintf(console, "item# %i with problematic hue corrected\n", i->serial);
         } else {
             i->SetColor(static_cast<uint16_t>(hue));
         }
         return kTagHandled;
     }},
    BYTE_FIELD("CORPSE", corpse),
    INT_FIELD("CARVE", carve),
    BYTE_FIELD("DOORFLAG", doorFlag),
    BYTE_FIELD("DYEABLE", dyeable),
    TEXT_FIELD("DESC", desc),
    INT_FIELD("DX", dx),
    INT_FIELD("DX2", dx2),
    {"DECAYTIME",
     [](const char*, const char* v, cWorldItem* i) {
         // Written as the milliseconds that were left; the clock counts from
         // start-up, so that many milliseconds from now is the deadline. A
         // deadline that was due (0 or negative) is due at once.
         const int32_t left = ReadItemNumber(v);
         // A field of 0 means that no decay is running, so a deadline already due is stored as 1:
         // -500 becomes 1, 60000 stays 60000.
         i->decayTime = left <= 0 ? 1u : static_cast<uint32_t>(left);
         return kTagHandled;
     }},
    INT_FIELD("GLOW", glow),
    NUMBER_FIELD("GLOWBC", glowColor, uint16_t),
    BYTE_FIELD("GLOWTYPE", glowType),
    INT_FIELD("IN", in),
    INT_FIELD("IN2", in2),
    {"ID",
     [](const char*, const char* v, cWorldItem* i) {
         i->SetId(static_cast<uint16_t>(ReadItemNumber(v)));
         // The one place in both tables that can answer kTagBadItem. The id is already set by
         // then, so the caller must drop the record on that answer.
         if (i->GetId() >= kMultiBase && !MultiUsable(i->GetId() - kMultiBase)) {
             LOG('E', "bad item not loaded, serial: %i", i->serial);
             return kTagBadItem;
         }
         return kTagHandled;
     }},
    BYTE_FIELD("LAYER", layer),
    BYTE_FIELD("PILEABLE", pileable),
    BYTE_FIELD("PRIV", priv),
    INT_FIELD("SECUREIT", secureIt),
    INT_FIELD("ST", st),
    INT_FIELD("ST2", st2),
    INT_FIELD("TYPE2", type2),
    INT_FIELD("TIME_UNUSED", timeUnused),
    INT_FIELD("WIPE", wipe),
    NUMBER_FIELD("X", pos.x, uint16_t),
    NUMBER_FIELD("Y", pos.y, uint16_t),
    NUMBER_FIELD("Z", pos.z, int8_t),
};

#undef NUMBER_FIELD
#undef INT_FIELD
#undef BYTE_FIELD
#undef TEXT_FIELD

// A key of up to 16 characters as two numbers, zero-padded; false for a
// longer one (no table key is that long).
struct PackedKey {
    uint64_t low = 0;
    uint64_t high = 0;
    // Zero padding gives different keys different pairs, so this comparison is exact and no string
    // compare is needed after it.
    bool operator==(const PackedKey& o) const { return low == o.low && high == o.high; }
};

// The first character goes into the lowest byte: "HP" (0x48, 0x50) packs to low = 0x5048 and high
// = 0.
bool PackKey(const char* key, PackedKey& out) {
    out = PackedKey{};
    for (uint32_t i = 0; i < 16; ++i) {
        // Through unsigned char, as a negative char would be sign-extended and fill the higher
        // bytes with ones.
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (c == 0) return true;
        if (i < 8)
            out.low |= static_cast<uint64_t>(c) << (8 * i);
        else
            out.high |= static_cast<uint64_t>(c) << (8 * (i - 8));
    }
    // Reached only after 16 characters without an end, so reading key[16] stays within the string.
    return key[16] == 0;
}

// The entries of a table in an open-addressed index by their packed key,
// so a line of a world file (millions of them) costs one probe or two.
template <size_t N>
struct TagIndex {
    static constexpr uint32_t kSize = 256;  // a power of two, over four times N
    // The two tables hold 36 and 28 keys, and the joint index holds all 64: 64 * 4 = 256 just
    // passes. One more key in either table stops the build until kSize is raised.
    static_assert(N * 4 <= kSize, "the index needs room to stay sparse");
    PackedKey keys[kSize];
    int16_t entry[kSize];

    static uint32_t Slot(const PackedKey& k) {
        const uint64_t h = (k.low ^ (k.high * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
        // The top byte of the product is the best mixed one, and it gives 0 to 255. With a larger
        // kSize the shift must shrink too, or the slots above 255 would never be a starting point.
        return static_cast<uint32_t>(h >> 56) & (kSize - 1);
    }
    explicit TagIndex(const TagEntry (&table)[N]) {
        // -1 marks a free slot; building and searching both stop there.
        for (int16_t& e : entry) e = -1;
        for (size_t i = 0; i < N; ++i) {
            PackedKey k;
            // The answer is not tested, so a table key must have at most 16 characters.
            PackKey(table[i].key, k);
            uint32_t at = Slot(k);
            while (entry[at] >= 0) at = (at + 1) & (kSize - 1);
            keys[at] = k;
            entry[at] = static_cast<int16_t>(i);
        }
    }
    int32_t Find(const char* token) const {
        PackedKey k;
        if (!PackKey(token, k)) return -1;
        // Follows the same steps as the constructor, wrapping from slot 255 to 0. The loop needs
        // no counter: at most a quarter of the slots are filled, so a free one always ends it.
        for (uint32_t at = Slot(k);; at = (at + 1) & (kSize - 1)) {
            if (entry[at] < 0) return -1;
            if (keys[at] == k) return entry[at];
        }
    }
};

template <size_t N>
int Dispatch(const TagEntry (&table)[N], const TagIndex<N>& index, const char* token, const char* value,
             cWorldItem* item) {
    if (token == nullptr || item == nullptr) return kTagNotMine;
    // Handlers use the value without testing it for null.
    if (value == nullptr) value = "";
    const int32_t at = index.Find(token);
    return at < 0 ? kTagNotMine : table[at].handle(token, value, item);
}

constexpr size_t kItemTagCount = sizeof kItemTags / sizeof kItemTags[0];
constexpr size_t kSavedItemTagCount = sizeof kSavedItemTags / sizeof kSavedItemTags[0];
// Built at start-up in the order written here, so each table must stand above its index. Code that
// runs in another file's static constructors cannot count on the indexes being ready.
const TagIndex<kItemTagCount> kItemTagIndex(kItemTags);
const TagIndex<kSavedItemTagCount> kSavedItemTagIndex(kSavedItemTags);

// Both tables in one index, the item tags first.
struct BothTables {
    TagEntry entries[kItemTagCount + kSavedItemTagCount];
    BothTables() {
        for (size_t i = 0; i < kItemTagCount; ++i) entries[i] = kItemTags[i];
        // Saved tags follow the 36 item tags, so saved entry 4 sits at 40. The joint index answers
        // with positions in this array and must not be used with the separate tables.
        for (size_t i = 0; i < kSavedItemTagCount; ++i) entries[kItemTagCount + i] = kSavedItemTags[i];
    }
};
const BothTables kBothTables;
const TagIndex<kItemTagCount + kSavedItemTagCount> kBothTagIndex(kBothTables.entries);

}  // namespace

int ParseItemTag(const char* token, const char* value, cWorldItem* item) {
    return Dispatch(kItemTags, kItemTagIndex, token, value, item);
}

int ParseSavedItemTag(const char* token, const char* value, cWorldItem* item) {
    return Dispatch(kSavedItemTags, kSavedItemTagIndex, token, value, item);
}

// Runs the same handlers as the two parsers above, since the joint table holds copies of their
// entries.
int ParseAnyItemTag(const char* token, const char* value, cWorldItem* item) {
    return Dispatch(kBothTables.entries, kBothTagIndex, token, value, item);
}
