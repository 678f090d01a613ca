/*
 * Loads the component lists of "multi.idx" and "multi.mul" into a table indexed by multi number,
 * marks which numbers are houses, and hands out components one at a time. The constructor does all
 * the loading: components first, then a count of unsupported patches, then the built-in houses and
 * last the house script, which can override them. A fatal problem sets error and ends the load.
 * Afterwards Begin picks a multi and Next walks it through a single cursor kept in the store, so
 * two walks cannot be interleaved.
 */
#include "map/multi.h"

#include <cstring>

#include "core/console.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "map/mulfile.h"
#include "platform/paths.h"

cMulti* multiStore = nullptr;

namespace {

constexpr uint32_t kMultiPatch = 14;
// Serves for both files: an index entry of three 32-bit numbers and a component of four 16-bit
// numbers and one 32-bit number are each 12 bytes.
constexpr uint32_t kComponentSize = 12;
constexpr uint32_t kMaxIndexEntries = 8195;
constexpr int kMaxHouseLines = 66666;

}  // namespace

// Only records the failure; the calling code has to return by itself.
void cMulti::Fatal(const std::string& text) {
    console.Write(text);
    error = 1;
}

// Both files are closed on every path, including after a failed load. Callers must look at error,
// since the object exists either way.
cMulti::cMulti(const std::string& dataPath) {
    const std::string indexName = JoinPath(dataPath, "multi.idx");
    const std::string dataName = JoinPath(dataPath, "multi.mul");
    const std::string verName = JoinPath(dataPath, "verdata.mul");
    console.Write("\n-----------------------------------------------------------\n\nLoading " + dataName + "\n");

    FILE* index = OpenDataFile(indexName);
    if (index == nullptr) {
        Fatal("fatal error: " + indexName + " not found, quitting\n");
        return;
    }
    FILE* data = OpenDataFile(dataName);
    if (data == nullptr) {
        Fatal("fatal error: " + dataName + " not found, quitting\n");
        CloseDataFile(index);
        return;
    }
    bool loaded = LoadComponents(index, indexName, data, dataName);
    if (loaded) {
        FILE* ver = OpenDataFile(verName);
        // The patch file is optional, and a problem in it does not fail the load.
        if (ver != nullptr) CheckPatches(ver, verName);
        CloseDataFile(ver);

        int32_t tiles = 0;
        for (const cMultiEntry& entry : multis)
            if (entry.count > 0 && entry.components) tiles += entry.count;
        ConsolePrintf(console, "%i tiles in %i multis\n", tiles, static_cast<int>(multiCount));
        console.Write("Done\n");
    }
    CloseDataFile(index);
    CloseDataFile(data);
    // Without components no house is marked and the script is not read.
    if (!loaded) return;

    // Must run after LoadComponents, which clears every house flag, and before LoadHouseList, so
    // that the script has the last word.
    MarkBuiltInHouses();
    LoadHouseList();
    int houses = 0;
    for (const cMultiEntry& entry : multis)
        if (entry.house) ++houses;
    ConsolePrintf(console, "Number of houses: %i\n", houses);
}

// Goes through the index twice: the first pass counts the used entries and proves the index
// readable, the second reads the components. On failure the entries filled so far stay in the
// table and the caller relies on the false result.
bool cMulti::LoadComponents(FILE* index, const std::string& indexName, FILE* data, const std::string& dataName) {
    if (fseeko(index, 0, SEEK_END) != 0) {
        Fatal("fatal error seking1: " + indexName + "\n");
        return false;
    }
    const int64_t length = ftello(index);
    if (length <= 0) {
        Fatal("fatal error seking3: " + indexName + "\n");
        return false;
    }
    if (!SeekDataFile(index, 0)) {
        Fatal("fatal error seeking2: " + indexName + "\n");
        return false;
    }
    // Taken once for the bounds check below; -1 if it cannot be found out, in which case every
    // used entry is skipped.
    const int64_t dataLength = DataFileLength(data);

    const uint64_t entries = static_cast<uint64_t>(length) / kComponentSize;
    multiCount = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        uint32_t offset = 0;
        if (!ReadU32(index, offset)) {
            Fatal("fatal error reading1: " + indexName + "\n");
            return false;
        }
        // An offset of all one bits marks an unused number.
        if (offset != 0xFFFFFFFF) ++multiCount;
        // Skips the other two fields of the 12-byte entry.
        if (fseeko(index, 8, SEEK_CUR) != 0) {
            Fatal("fatal error seeking4: " + indexName + "\n");
            return false;
        }
    }
    if (!SeekDataFile(index, 0)) {
        Fatal("fatal error seeking2: " + indexName + "\n");
        return false;
    }
    // Must come before the second pass, which uses the entry number as an index into multis.
    if (entries > kMaxIndexEntries) {
        Fatal("patched muldata.idx with too many (>8195) entries\n");
        return false;
    }

    for (cMultiEntry& entry : multis) {
        entry.count = 0;
        entry.components.reset();
        entry.house = 0;
    }

    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t offset = 0, size = 0, unused = 0;
        if (!ReadU32(index, offset)) {
            Fatal("fatal error reading10: " + indexName + "\n");
            return false;
        }
        if (!ReadU32(index, size)) {
            Fatal("fatal error reading11: " + indexName + "\n");
            return false;
        }
        if (!ReadU32(index, unused)) {
            Fatal("fatal error reading12: " + indexName + "\n");
            return false;
        }
        if (offset == 0xFFFFFFFF) continue;
        // A remainder is dropped: a size of 30 gives 2 components. A size below 12 gives none, and
        // Begin then refuses the multi as empty.
        const uint32_t k = size / kComponentSize;
        // An entry reaching past the data file would read garbage or fail the
        // whole load; it is left empty instead.
        if (dataLength < 0 || uint64_t{offset} + uint64_t{k} * kComponentSize > static_cast<uint64_t>(dataLength)) {
            LOG('W', "multi %u: components at %u (%u bytes) lie beyond %s, skipped\n", i, offset, size,
                dataName.c_str());
            --multiCount;  // counted by the first pass, but not kept
            continue;
        }
        cMultiEntry& entry = multis[i];
        entry.components = std::make_unique<cMultiComponent[]>(k);
        entry.count = static_cast<int32_t>(k);
        // Needed for each entry, since the lists need not follow one another in the data file.
        // Within a list the reads below run on without seeking, so they have to keep the order of
        // the fields.
        if (!SeekDataFile(data, offset)) {
            Fatal("fatal error seeking12: " + dataName + "\n");
            return false;
        }
        for (uint32_t c = 0; c < k; ++c) {
            cMultiComponent& part = entry.components[c];
            uint16_t x = 0, y = 0, z = 0;
            uint32_t flags = 0;
            if (!ReadU16(data, part.id)) {
                Fatal("fatal error reading12: " + dataName + "\n");
                return false;
            }
            if (!ReadU16(data, x)) {
                Fatal("fatal error reading13: " + dataName + "\n");
                return false;
            }
            if (!ReadU16(data, y)) {
                Fatal("fatal error reading14: " + dataName + "\n");
                return false;
            }
            if (!ReadU16(data, z)) {
                Fatal("fatal error reading15: " + dataName + "\n");
                return false;
            }
            if (!ReadU32(data, flags)) {
                Fatal("fatal error reading16: " + dataName + "\n");
                return false;
            }
            // Read as unsigned and reinterpreted, because the offsets can be negative: 0xFFFF
            // becomes -1.
            part.x = static_cast<int16_t>(x);
            part.y = static_cast<int16_t>(y);
            // Only the low byte is kept and read as signed, so 0x00FE gives -2.
            part.z = static_cast<int8_t>(z & 0xFF);
            if (flags == 0) {
                part.visible = 0;
            } else {
                // Any nonzero value makes the component visible; values other than 1 are merely
                // reported.
                if (flags != 1) {
                    printf("warning: strange multi flag: %i\n", static_cast<int>(flags));
                    fflush(stdout);
                }
                part.visible = 1;
            }
        }
    }
    return true;
}

// Multi patches are not supported; their presence is only reported.
void cMulti::CheckPatches(FILE* file, const std::string& name) {
    uint32_t count = 0;
    if (!ReadVerdataCount(file, count)) return;
    int patches = 0;
    for (uint32_t j = 0; j < count; ++j) {
        cVerdataEntry entry;
        // A read error ends the count without a summary line, as its own message has been written
        // by then.
        if (!ReadVerdataEntry(file, name, j, kMultiPatch, entry)) return;
        if (entry.fileId == kMultiPatch) ++patches;
    }
    if (patches > 0)
        ConsolePrintf(console,
                      "We have a problem, %i multi patches in verdata, but verdata multis not supported yet\nplz "
                      "inform developers\n",
                      patches);
    else
        console.Write("number of verdata multi patches: 0\n");
}

void cMulti::MarkBuiltInHouses() {
    for (int32_t n = 100; n <= 127; ++n) multis[n].house = 1;
    for (int32_t n : {135, 141, 150, 152, 154, 156, 158, 160, 162, 3000, 5000}) multis[n].house = 1;
}

namespace {

// The multi's item id: hex digits shift in, other characters shift without
// adding, a leading minus negates.
int32_t ParseHouseId(const char* text) {
    // Unsigned, so that shifting and negating wrap in a defined way. The text 0x4064 gives 0x4064,
    // because the x only shifts the leading zero; with more than eight characters the earliest
    // digits drop out at the top.
    uint32_t value = 0;
    for (const char* p = text; *p; ++p) {
        value <<= 4;
        if (*p >= '0' && *p <= '9')
            value += static_cast<uint32_t>(*p - '0');
        else if (*p >= 'A' && *p <= 'F')
            value += static_cast<uint32_t>(*p - 'A' + 10);
        else if (*p >= 'a' && *p <= 'f')
            value += static_cast<uint32_t>(*p - 'a' + 10);
    }
    if (text[0] == '-') value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace

// TRUEHOUSE lines of the "HOUSE %d" sections set or clear the house flag of
// the multi of the last ID line read, which may be an earlier section's.
void cMulti::LoadHouseList() {
    cScript* script = scriptSlots[SLOT_HOUSE];
    if (script == nullptr) {
        LOG('W', "house.scp has no script slot, only the built-in houses are known\n");
        return;
    }
    int lines = 0;
    // Declared outside the loops, which is what carries an ID over into later sections. Until one
    // is read, a TRUEHOUSE line yields a negative number and is logged.
    int32_t id = 0;
    // Tries every number from 0 to 511, so gaps between the sections do no harm. The line limit is
    // shared by all sections together.
    for (int i = 0; i < 512 && lines < kMaxHouseLines; ++i) {
        // The script is opened afresh for each number and closed at the end of the round, whether
        // or not the section was found.
        OpenScript(script->path.c_str(), true);
        char name[32];
        snprintf(name, sizeof name, "HOUSE %d", i);
        if (script->FindSection(name)) {
            while (lines < kMaxHouseLines) {
                ReadScriptTokenValue();
                ++lines;
                // The end of the file also closes a section that lacks its brace.
                if (strcmp(scriptToken, "}") == 0 || strcmp(scriptToken, "EOF") == 0) break;
                if (strcmp(scriptToken, "ID") == 0) {
                    id = ParseHouseId(scriptValue);
                } else if (strcmp(scriptToken, "TRUEHOUSE") == 0) {
                    // Item ids of multis start at 0x4000: id 0x4064 is number 100. The subtraction
                    // is unsigned so that an extreme id wraps instead of overflowing, and the
                    // range check then sorts it out.
                    const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(id) - 0x4000u);
                    if (number >= 0 && number < kMultiSlots)
                        multis[number].house = DecimalToInt(scriptValue) != 0 ? 1 : 0;
                    else
                        LOG('E', "build house list error:invalid multi ID:%i\n", static_cast<int>(number));
                }
            }
        }
        CloseScript();
    }
}

// Starts a walk over one multi and drops the one in progress. The cursor is cleared before the
// checks, so after a refused number Next gives nothing instead of continuing the previous multi.
bool cMulti::Begin(int32_t number) {
    iterCurrent_ = 0;
    iterPosition_ = 0;
    iterCount_ = 0;
    if (number < 0 || number >= kMultiSlots) {
        LOG('E', "Invalid multi num:%i\n", static_cast<int>(number));
        return false;
    }
    const cMultiEntry& entry = multis[number];
    // Covers unused numbers, skipped entries and lists of length zero alike.
    if (entry.count <= 0 || !entry.components) {
        LOG('E', "Empty multi num:%i\n", static_cast<int>(number));
        return false;
    }
    iterCurrent_ = number;
    iterCount_ = entry.count;
    return true;
}

// Copies the component out, so the caller may change it without touching the store. False once the
// list is used up, and on every further call until the next successful Begin.
bool cMulti::Next(cMultiComponent& out) {
    if (iterPosition_ >= iterCount_ || iterCount_ <= 0) return false;
    out = multis[iterCurrent_].components[iterPosition_];
    ++iterPosition_;
    return true;
}
