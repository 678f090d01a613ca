/*
 * Builds the tables of land and static tile records and answers whether a tile has art. The
 * constructor works in a fixed order: LoadRecords reads the base records, LoadArtIndex marks those
 * without art, and ApplyPatches then overwrites whole groups from the optional verdata file. A
 * failure in the first two steps sets the member "error" and skips the rest, so that has to be
 * checked after construction, while a failed patch only writes a message. The existence tests and
 * report functions write their empty-tile messages only if LOGMODE asks for them.
 */
#include "map/tiledata.h"

#include <string>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/log.h"
#include "map/mulfile.h"
#include "platform/paths.h"

// Starts as null; the constructor does not set it.
cTileData* tileData = nullptr;

namespace {

// A group is a 4-byte head followed by 32 records: 4 + 32 * 26 = 836 for land and 4 + 32 * 37 =
// 1188 for statics. ApplyPatches tells the two kinds apart by these lengths.
constexpr uint32_t kLandGroupSize = 836;
constexpr uint32_t kStaticGroupSize = 1188;
constexpr uint32_t kLandRecordSize = 26;
constexpr uint32_t kStaticRecordSize = 37;
constexpr uint32_t kGroupRecords = 32;
constexpr uint32_t kGroups = 512;
constexpr uint64_t kStaticSection = uint64_t{kGroups} * kLandGroupSize;  // 428032
constexpr uint32_t kTileDataPatch = 30;

// Adds one 4-byte head for every group up to and including the record's own. Record 33 is the
// second of group 1: 4 + 4 * 1 + 26 * 33 = 866, which is 836 + 4 + 26.
uint64_t LandOffset(uint32_t i) { return 4 + 4 * uint64_t{i / kGroupRecords} + uint64_t{kLandRecordSize} * i; }
// The same sum behind the land section, so static record 0 lies at 428036.
uint64_t StaticOffset(uint32_t i) {
    return kStaticSection + 4 + 4 * uint64_t{i / kGroupRecords} + uint64_t{kStaticRecordSize} * i;
}

// Reads one land record field by field; 0, or the number of the field that failed.
int ReadLandRecord(FILE* file, cLandRecord& r) {
    // The file packs the fields without padding, so they are read one at a time rather than as a
    // whole struct. On failure the fields before the failing one have already been overwritten.
    if (!ReadU32(file, r.flags)) return 1;
    if (!ReadU16(file, r.texture)) return 2;
    if (!ReadBytes(file, r.name, sizeof r.name)) return 3;
    return 0;
}

// Reads the thirteen fields of a static record; 0, or the failing field's number.
int ReadStaticRecord(FILE* file, cTileRecord& r) {
    if (!ReadU32(file, r.flags)) return 1;
    if (!ReadU8(file, r.weight)) return 2;
    if (!ReadU8(file, r.quality)) return 3;
    if (!ReadU16(file, r.unknown1)) return 4;
    if (!ReadU8(file, r.unknown2)) return 5;
    if (!ReadU8(file, r.quantity)) return 6;
    if (!ReadU16(file, r.animation)) return 7;
    if (!ReadU8(file, r.unknown3)) return 8;
    if (!ReadU8(file, r.hue)) return 9;
    if (!ReadU8(file, r.unknown4)) return 10;
    if (!ReadU8(file, r.unknown5)) return 11;
    if (!ReadU8(file, r.height)) return 12;
    if (!ReadBytes(file, r.name, sizeof r.name)) return 13;
    return 0;
}

// LOGMODE's bit of value 2 reports lookups of tiles the client has no art for.
bool EmptyTileReportsOn() { return (srvParms.LOGMODE & 2) != 0; }

// The existence tests share their texts for land and statics.
bool RecordExists(uint32_t id, uint8_t empty) {
    // The flag is inverted: nonzero means the art index has no picture for the tile.
    if (empty == 0) return true;
    if (EmptyTileReportsOn()) {
        ConsolePrintf(console, "Empty Seekland tile# %i\n", static_cast<int>(id));
        LOG('W', "Empty Seekland tile# %i\n", static_cast<int>(id));
    }
    return false;
}

}  // namespace

// Gives a record with every field zero. It is one shared object that lives as long as the program,
// so the reference may be kept.
const cTileRecord& BlankTileRecord() {
    static const cTileRecord blank{};
    return blank;
}

const cLandRecord& BlankLandRecord() {
    static const cLandRecord blank{};
    return blank;
}

void ReportEmptyTile(uint32_t id) {
    if (!EmptyTileReportsOn()) return;
    ConsolePrintf(console, "Empty SeekTile# %i\n", static_cast<int>(id));
    LOG('W', "Empty SeekTile# %i\n", static_cast<int>(id));
}

void ReportEmptyLand(uint32_t id) {
    if (!EmptyTileReportsOn()) return;
    ConsolePrintf(console, "Empty SeekLand# %i\n", static_cast<int>(id));
    LOG('W', "Empty SeekLand# %i\n", static_cast<int>(id));
}

// Unlike the reports on empty tiles, this one does not depend on LOGMODE.
void ReportInvalidLand(uint32_t id) { LOG('E', "Invalid SeekLand# %i\n", static_cast<int>(id)); }

bool cTileData::LandExists(uint16_t id) const {
    // The range has to be tested before the id indexes the table, as a 16-bit id can be larger
    // than the table.
    if (id >= kTileRecords) {
        LOG('E', "Invalid Seekland# %i\n", static_cast<int>(id));
        return false;
    }
    return RecordExists(id, lands[id].empty);
}

bool cTileData::TileExists(uint16_t id) const {
    if (id >= kTileRecords) {
        LOG('E', "Invalid Seekland# %i\n", static_cast<int>(id));
        return false;
    }
    return RecordExists(id, tiles[id].empty);
}

// Only writes the message and sets the flag; it does not end the function that called it, so each
// caller has to return false itself.
void cTileData::Fatal(const char* what, const std::string& name) {
    console.Write(std::string(what) + name + ", quitting\n");
    error = 1;
}

cTileData::cTileData(const std::string& dataPath) {
    const std::string tileName = JoinPath(dataPath, "tiledata.mul");
    const std::string artName = JoinPath(dataPath, "artidx.mul");
    const std::string verName = JoinPath(dataPath, "verdata.mul");
    console.Write("\n\n-----------------------------------------------------------\n\nLoading " + tileName + "\n");

    // Within the constructor this name is the file and hides the member table "tiles".
    FILE* tiles = OpenDataFile(tileName);
    FILE* art = nullptr;
    FILE* ver = nullptr;
    if (tiles == nullptr) {
        console.Write("fatal error: " + tileName + " not found, quitting\n");
        error = 1;
    } else if (LoadRecords(tiles, tileName)) {
        art = OpenDataFile(artName);
        if (art == nullptr) {
            console.Write("fatal error: " + artName + " not found, quitting\n");
            error = 1;
        } else if (LoadArtIndex(art, artName)) {
            ver = OpenDataFile(verName);
            // A missing verdata file is no error: the base records then stand as they were read.
            if (ver != nullptr)
                ApplyPatches(ver, verName);
            else
                console.Write("Done\n");
        }
    }
    // Every path ends here, including the failed ones; a file that was never opened is still null.
    CloseDataFile(tiles);
    CloseDataFile(art);
    CloseDataFile(ver);
}

bool cTileData::LoadRecords(FILE* file, const std::string& name) {
    // Indexed by the field number the record readers return. Entry 0 stands for success and is
    // never printed; land records use only 1 to 3.
    static const char* const kReadErrors[] = {
        "",
        "fatal error reading1: ",
        "fatal error reading2: ",
        "fatal error reading3: ",
        "fatal error reading4: ",
        "fatal error reading5: ",
        "fatal error reading6: ",
        "fatal error reading7: ",
        "fatal error reading8: ",
        "fatal error reading9: ",
        "fatal error reading10: ",
        "fatal error reading11: ",
        "fatal error reading12: ",
        "fatal error reading13: ",
    };
    for (uint32_t i = 0; i < kTileRecords; ++i) {
        // Each record is sought on its own, which steps over the group heads.
        if (!SeekDataFile(file, LandOffset(i))) {
            Fatal("fatal error seeking into: ", name);
            return false;
        }
        if (int failed = ReadLandRecord(file, lands[i])) {
            Fatal(kReadErrors[failed], name);
            return false;
        }
    }
    for (uint32_t i = 0; i < kTileRecords; ++i) {
        if (!SeekDataFile(file, StaticOffset(i))) {
            Fatal("fatal error seeking into: ", name);
            return false;
        }
        if (int failed = ReadStaticRecord(file, tiles[i])) {
            Fatal(kReadErrors[failed], name);
            return false;
        }
    }
    return true;
}

bool cTileData::LoadArtIndex(FILE* file, const std::string& name) {
    int landCount = 0;
    int staticCount = 0;
    for (uint32_t i = 0; i < kTileRecords; ++i) {
        uint32_t landArt = 0;
        uint32_t staticArt = 0;
        // Index entries are 12 bytes long, and only the first four are needed. The entries for
        // statics follow all those for land, so static tile i is entry kTileRecords + i and each
        // turn needs two seeks.
        if (!SeekDataFile(file, 12 * uint64_t{i})) {
            Fatal("fatal error seeking into: ", name);
            return false;
        }
        if (!ReadU32(file, landArt)) {
            Fatal("fatal error reading19: ", name);
            return false;
        }
        if (!SeekDataFile(file, 12 * uint64_t{kTileRecords + i})) {
            Fatal("fatal error seeking into: ", name);
            return false;
        }
        if (!ReadU32(file, staticArt)) {
            Fatal("fatal error reading19: ", name);
            return false;
        }
        // 0xFFFFFFFF in the index marks an entry without art.
        lands[i].empty = landArt == 0xFFFFFFFF ? 1 : 0;
        tiles[i].empty = staticArt == 0xFFFFFFFF ? 1 : 0;
        if (!lands[i].empty) ++landCount;
        if (!tiles[i].empty) ++staticCount;
    }
    ConsolePrintf(console, "number of land-tiles   : %i\nnumber of static-tiles : %i\n", landCount, staticCount);
    return true;
}

// Tile data patches replace whole groups; a damaged entry ends the patch step
// but keeps what was applied before it.
void cTileData::ApplyPatches(FILE* file, const std::string& name) {
    static const char* const kReadErrors[] = {
        "",
        "error reading1: ",
        "error reading2: ",
        "error reading3: ",
        "error reading4: ",
        "error reading5: ",
        "error reading6: ",
        "fatal error reading7: ",
        "error reading8: ",
        "error reading9: ",
        "error reading10: ",
        "error reading11: ",
        "error reading12: ",
        "error reading13: ",
    };
    // Leaves "error" alone, so the server can start with the patches that did succeed.
    auto fail = [&](const char* what) { console.Write(std::string(what) + name + "\n"); };

    uint32_t count = 0;
    if (!ReadVerdataCount(file, count)) return;
    int patches = 0;
    for (uint32_t j = 0; j < count; ++j) {
        cVerdataEntry entry;
        if (!ReadVerdataEntry(file, name, j, kTileDataPatch, entry)) return;
        // The list also holds patches for other files, which are passed over and not counted.
        if (entry.fileId != kTileDataPatch) continue;
        ++patches;
        const uint32_t block = entry.block;

        // Static groups run from block 512 to 1023; a higher block would
        // address records beyond the table.
        const bool staticGroup = entry.length == kStaticGroupSize && block > 511 && block < 2 * kGroups;
        // Length and block number have to agree: a block of 600 with the land length 836 fits
        // neither kind and ends the patching.
        const bool landGroup = entry.length == kLandGroupSize && block <= 511;
        if (!staticGroup && !landGroup) {
            console.Write("error: invalid tile patch data in verdata\n");
            return;
        }
        // Skips the group's head. The sum is made in 64 bits so that a large offset cannot wrap
        // around. The 32 records then follow without gaps, so no further seek is needed.
        if (!SeekDataFile(file, uint64_t{entry.offset} + 4)) return fail("error seeking2: ");
        // Record r of the block replaces one table entry: static block 513 with r 5 is tile (513 -
        // 512) * 32 + 5 = 37, and land block 2 starts at tile 64.
        for (uint32_t r = 0; r < kGroupRecords; ++r) {
            if (staticGroup) {
                // The readers leave the empty flag alone: it stays the art index's.
                if (int failed = ReadStaticRecord(file, tiles[(block - 512) * kGroupRecords + r]))
                    return fail(kReadErrors[failed]);
            } else {
                if (int failed = ReadLandRecord(file, lands[block * kGroupRecords + r]))
                    return fail(kReadErrors[failed]);
            }
        }
    }
    // Reached only when no entry failed, so the total counts fully applied groups.
    ConsolePrintf(console, "%i verdata tiledata patches applied\n", patches);
    console.Write("Done\n");
}
