// The statics of a map: read whole at construction and reordered into one
// buffer per block with a directory of its 64 cells.
#include <cstring>

#include "core/console.h"
#include "core/log.h"
#include "map/mapS.h"
#include "map/mulfile.h"

namespace {

// As an index offset this means the block has no records; in a difference index it marks a
// removal.
constexpr uint32_t kNoStatics = 0xFFFFFFFF;
constexpr uint32_t kMaxBlockBuffer = 0xFFFF;  // offsets in a block buffer are 16 bits

// One plane's mark on a block: a patch (records at offset, length bytes) or a removal.
struct cStaticsMark {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool marked = false;
    // A patch of zero length still counts as a patch and yields a part with an empty directory.
    bool Patch() const { return marked && offset != kNoStatics; }
    bool Removal() const { return marked && offset == kNoStatics; }
};

// Every record shrinks to three bytes, the id's high byte, its low byte and z, behind the part's
// header; ten records need the header plus 30 bytes. The division drops an incomplete last record.
uint32_t PartSize(uint32_t length) { return kStaticsPartHeader + 3 * (length / kStaticRecordBytes); }

// True when length bytes of records at offset lie inside a file of size bytes.
bool RecordsInside(uint32_t offset, uint32_t length, size_t size) {
    // The sum is formed in 64 bits, because a large 32-bit offset plus a length could wrap around
    // and pass the test.
    return uint64_t{offset} + uint64_t{length / kStaticRecordBytes} * kStaticRecordBytes <= size;
}

void PutBigEndian16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    p[1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

// Works in two passes: the first gives each block with usable records a buffer of its own, the
// second rebuilds the buffers of patched blocks with the patches behind those records. Returns 1
// on success, the loader's result when the index or statics file fails, and -2 when the index is
// too short. Trouble with difference files only costs their patches. The block dimensions and
// staticsBlocks must be set up before the call.
int cMap::loadStatics(const cMapDef& def) {
    console.Write("Loading Statics Shadow ...\n");
    console.Write("Loading raw data into RAM\n");

    const std::string indexName = FullName(def.STATICINDEXFILE);
    const std::string staticsName = FullName(def.STATICFILE);
    console.Write(indexName + "\n");
    cLoadedFile index = LoadWholeFile(indexName);
    if (index.result <= 0) {
        console.Write("error loading " + NumberToString(index.result) + "\n");
        return index.result;
    }
    // The size was checked before; a file replaced since must not be read past its end.
    if (index.bytes.size() / kStaticIndexBytes < BlockCount()) {
        console.Write("VF: wrong filesize " + indexName + "\n");
        return -2;
    }
    console.Write(staticsName + "\n");
    cLoadedFile statics = LoadWholeFile(staticsName);
    if (statics.result <= 0) {
        console.Write("error loading " + NumberToString(statics.result) + "\n");
        return statics.result;
    }

    // The difference files of one plane: list, index, data.
    struct cDiffSet {
        bool on = true;
        cLoadedFile list, index, data;
        std::string listName;
    };
    // A set is used whole or not at all: the first file that fails turns it off, and the remaining
    // names are still printed but not loaded.
    auto loadSet = [&](cDiffSet& set, const std::string& list, const std::string& idx, const std::string& data) {
        const std::string* keys[] = {&list, &idx, &data};
        cLoadedFile* files[] = {&set.list, &set.index, &set.data};
        set.listName = FullName(list);
        for (int i = 0; i < 3; ++i) {
            console.Write(FullName(*keys[i]) + "\n");
            if (!set.on) continue;
            *files[i] = LoadWholeFile(FullName(*keys[i]));
            if (files[i]->result <= 0) {
                console.Write("warning, file not found, not used " + NumberToString(files[i]->result) + "\n");
                set.on = false;
            }
        }
    };
    cDiffSet first, second;
    loadSet(first, def.STATDIFFL, def.STATDIFFI, def.STATDIFF);
    if (dualFlag)
        loadSet(second, def.DUALSTATDIFFL, def.DUALSTATDIFFI, def.DUALSTATDIFF);
    else
        second.on = false;

    if (!first.on) console.Write("warning, mapdiffs not used for " + mainName + "\n");
    if (dualFlag && !second.on) console.Write("warning, mapdiffs not used for " + dualName + "\n");
    console.Write("Number of Statics: " + NumberToString(statics.bytes.size() / kStaticRecordBytes) + "\n");
    if (first.on)
        console.Write("number of patched statics blocks in " + (dualFlag ? mainName : mapName) + " " +
                      NumberToString(first.list.bytes.size() / 4) + "\n");
    if (dualFlag && second.on)
        console.Write("number of patched statics blocks in " + dualName + " " +
                      NumberToString(second.list.bytes.size() / 4) + "\n");
    mainStatDiffs = first.on ? 1 : 0;
    dualStatDiffs = second.on ? 1 : 0;

    // The block's own records, or false when it has none (or none that can be used).
    const uint32_t blocks = BlockCount();
    // Each index entry holds the offset in its first four bytes and the length in the next four.
    // Both outputs are written even when the result is false, so callers must not use them then.
    auto ownRecords = [&](uint32_t b, uint32_t& offset, uint32_t& length) {
        offset = GetU32(&index.bytes[kStaticIndexBytes * size_t{b}]);
        length = GetU32(&index.bytes[kStaticIndexBytes * size_t{b} + 4]);
        if (offset == kNoStatics) return false;
        if (!RecordsInside(offset, length, statics.bytes.size())) {
            LOG('W', "%s: block %u points beyond %s, no statics used\n", indexName.c_str(), b,
                staticsName.c_str());
            return false;
        }
        // A cell's offset is stored in 16 bits, so a larger part could not be addressed to its
        // end.
        if (PartSize(length) > kMaxBlockBuffer) {
            LOG('W', "%s: block %u holds too many statics, none used\n", indexName.c_str(), b);
            return false;
        }
        return true;
    };

    console.Write("Reordering static tiles for fast access...\n");
    int mark = 0;
    for (int32_t bx = 0; bx < BLOCKX; ++bx) {
        for (int32_t by = 0; by < BLOCKY; ++by) {
            // Blocks are numbered column by column: with BLOCKY at 512, block 2,3 is 2 * 512 + 3 =
            // 1027. The patch pass reverses this with a division and a remainder, and the lookups
            // use the same formula.
            const uint32_t b = static_cast<uint32_t>(bx) * static_cast<uint32_t>(BLOCKY) + static_cast<uint32_t>(by);
            const int share = static_cast<int>(static_cast<double>(b) / blocks * 100.0);
            // The printed figure trails the real share: at 1 percent it writes 0 and raises the
            // mark to 10, so the next output comes at 11 percent.
            if (share > mark) {
                console.Write(NumberToString(mark) + "%...");
                if (share < 99) mark += 10;
            }
            cStaticsBlock& entry = staticsBlocks[b];
            // Variant 0 means no patch is in use. A block without usable records keeps this
            // variant and has no buffer, which FindStaticsCell reports as an empty cell.
            entry.variant = 0;
            uint32_t offset = 0, length = 0;
            if (!ownRecords(b, offset, length)) continue;
            // The buffer must be in its block entry before the reordering, because
            // ReorderStaticsBlock looks it up there by block coordinates.
            entry.buffer = std::make_unique<uint8_t[]>(PartSize(length));
            memset(entry.buffer.get(), 0, PartSize(length));
            uint16_t end = 0;
            ReorderStaticsBlock(length, statics.bytes.data() + offset, static_cast<int16_t>(bx), static_cast<int16_t>(by),
                                0, end);
        }
    }
    console.Write("100%\n");

    console.Write("Adding statics mapdiffs\n");
    // Returns one mark for each block, or an empty vector when the set is off. Entry k of the list
    // names the block and entry k of the index says where its records lie. If a block is named
    // twice, the last usable entry wins; a skipped entry leaves an earlier mark in place.
    auto markSet = [&](const cDiffSet& set) {
        std::vector<cStaticsMark> marks;
        if (!set.on) return marks;
        marks.resize(blocks);
        const uint32_t count = static_cast<uint32_t>(set.list.bytes.size() / 4);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t block = GetU32(&set.list.bytes[4 * size_t{k}]);
            if (block >= blocks) {
                LOG('W', "%s: entry %u names block %u beyond the map, skipped\n", set.listName.c_str(), k, block);
                continue;
            }
            if (kStaticIndexBytes * (uint64_t{k} + 1) > set.index.bytes.size()) {
                LOG('W', "%s: entry %u has no index entry, skipped\n", set.listName.c_str(), k);
                continue;
            }
            cStaticsMark m;
            m.offset = GetU32(&set.index.bytes[kStaticIndexBytes * size_t{k}]);
            m.length = GetU32(&set.index.bytes[kStaticIndexBytes * size_t{k} + 4]);
            m.marked = true;
            if (m.offset != kNoStatics && !RecordsInside(m.offset, m.length, set.data.bytes.size())) {
                LOG('W', "%s: entry %u points beyond its data file, skipped\n", set.listName.c_str(), k);
                continue;
            }
            marks[block] = m;
        }
        return marks;
    };
    const std::vector<cStaticsMark> firstMarks = markSet(first);
    const std::vector<cStaticsMark> secondMarks = markSet(second);

    uint32_t dead = 0;
    const cStaticsMark none;
    for (uint32_t b = 0; b < blocks; ++b) {
        // A set that is off reads as unmarked for every block, so the cases below need no separate
        // test for it.
        const cStaticsMark& m1 = firstMarks.empty() ? none : firstMarks[b];
        const cStaticsMark& m2 = secondMarks.empty() ? none : secondMarks[b];
        if (!m1.marked && !m2.marked) continue;
        cStaticsBlock& entry = staticsBlocks[b];
        const bool has = entry.buffer != nullptr;
        // Counts blocks where a removal finds nothing to remove; a block removed on both planes
        // counts once.
        if (!has && (m1.Removal() || m2.Removal())) ++dead;
        if (!m1.Patch() && !m2.Patch()) {
            // Only removals: the second plane's marks a block that keeps its buffer.
            if (has && !m1.marked && m2.Removal()) entry.variant = 8;
            continue;
        }

        // The parts in buffer order: own records, first plane's patch, second plane's.
        struct cPart {
            uint32_t length;
            const uint8_t* records;
        };
        cPart parts[3];
        int count = 0;
        if (has) {
            uint32_t offset = 0, length = 0;
            // The result can be ignored: a buffer exists at this point only if the same check
            // succeeded in the first pass.
            ownRecords(b, offset, length);
            parts[count++] = {length, statics.bytes.data() + offset};
        }
        if (m1.Patch()) parts[count++] = {m1.length, first.data.bytes.data() + m1.offset};
        if (m2.Patch()) parts[count++] = {m2.length, second.data.bytes.data() + m2.offset};
        uint32_t total = 0;
        for (int i = 0; i < count; ++i) total += PartSize(parts[i].length);
        // All parts share one buffer and its 16-bit offsets. When they do not fit together, the
        // block keeps its first buffer and variant 0, so both planes see its own records.
        if (total > kMaxBlockBuffer) {
            LOG('W', "statics block %u: patched statics too many, patch not used\n", b);
            continue;
        }
        // The variant tells FindStaticsCell which parts exist and in what order. 1 and 2 have the
        // first plane's patch, 5 and 6 the second plane's, 9 and 13 both; 2, 6 and 13 begin with
        // the block's own records.
        if (m1.Patch() && m2.Patch())
            entry.variant = has ? 13 : 9;
        else if (m1.Patch())
            entry.variant = has ? 2 : 1;
        else
            entry.variant = has ? 6 : 5;

        // This frees the buffer of the first pass, so the block's own records are reordered again
        // from the file data.
        entry.buffer = std::make_unique<uint8_t[]>(total);
        memset(entry.buffer.get(), 0, total);
        const int16_t bx = static_cast<int16_t>(b / static_cast<uint32_t>(BLOCKY));
        const int16_t by = static_cast<int16_t>(b % static_cast<uint32_t>(BLOCKY));
        uint32_t start = 0;
        for (int i = 0; i < count; ++i) {
            // The first part's header carries the links: bytes 192 and 193 hold the start of the
            // second part, 194 and 195 that of the third. They lie just behind the 64 directory
            // entries of three bytes each.
            if (i == 1) PutBigEndian16(entry.buffer.get() + 192, start);
            if (i == 2) PutBigEndian16(entry.buffer.get() + 194, start);
            uint16_t end = 0;
            ReorderStaticsBlock(parts[i].length, parts[i].records, bx, by, static_cast<uint16_t>(start), end);
            // Advances by the reserved size and not by the end reported, since skipped records
            // leave unused bytes at the end of a part. This must match the sum checked against the
            // buffer limit.
            start += PartSize(parts[i].length);
        }
    }
    console.Write("number of reverted(dead) statics-patches: " + NumberToString(dead) + "\n");
    return 1;
}

// A counting sort: it counts the records of each cell, turns the counts into start offsets, then
// copies the records to their places. Records of one cell stay in file order. The caller must have
// stored a zeroed buffer with room for PartSize(length) bytes from partStart.
int cMap::ReorderStaticsBlock(uint32_t length, const uint8_t* records, int16_t blockX, int16_t blockY,
                              uint16_t partStart, uint16_t& partEnd) {
    uint8_t* buffer = staticsBlocks[static_cast<uint32_t>(blockX) * static_cast<uint32_t>(BLOCKY) +
                                    static_cast<uint32_t>(blockY)]
                          .buffer.get();
    const uint32_t n = length / kStaticRecordBytes;
    // Records outside the block or beyond a cell's 255 are left out: the
    // directory could not address them.
    uint32_t counts[64] = {};
    uint32_t outside = 0, overfull = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = records + kStaticRecordBytes * i;
        if (r[2] >= 8 || r[3] >= 8) {
            ++outside;
            continue;
        }
        // Bytes 2 and 3 of a record are x and y within the block, so x 3 and y 2 give cell 2 * 8 +
        // 3 = 19. The count stops at 255 because the directory keeps it in one byte.
        uint32_t& c = counts[r[3] * 8 + r[2]];
        if (c == 255)
            ++overfull;
        else
            ++c;
    }
    if (outside)
        LOG('W', "statics block %i,%i: %u records with x or y of 8 or more skipped\n", blockX, blockY, outside);
    if (overfull) LOG('W', "statics block %i,%i: %u records over 255 in a cell skipped\n", blockX, blockY, overfull);

    uint32_t start[64];
    // Offsets count from the start of the whole buffer, not of the part, so a reader needs no part
    // start to follow them. If cells 0 to 2 hold 2, 0 and 1 records, they start at pos, pos + 6
    // and pos + 6, and cell 3 starts at pos + 9.
    uint32_t pos = uint32_t{partStart} + kStaticsPartHeader;
    for (int cell = 0; cell < 64; ++cell) {
        start[cell] = pos;
        pos += 3 * counts[cell];
    }
    uint32_t filled[64] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = records + kStaticRecordBytes * i;
        if (r[2] >= 8 || r[3] >= 8) continue;
        const int cell = r[3] * 8 + r[2];
        // Once a cell has its counted records the surplus is dropped, which keeps the first 255
        // and stops the copy from running into the next cell.
        if (filled[cell] == counts[cell]) continue;
        uint8_t* out = buffer + start[cell] + 3 * filled[cell]++;
        const uint16_t id = GetU16(r);
        out[0] = static_cast<uint8_t>(id >> 8);
        out[1] = static_cast<uint8_t>(id & 0xFF);
        out[2] = r[4];
    }
    // The cast loses nothing, because loadStatics has checked that all parts together end within
    // 16 bits.
    partEnd = static_cast<uint16_t>(pos);
    for (int cell = 0; cell < 64; ++cell) {
        uint8_t* dir = buffer + partStart + 3 * cell;
        PutBigEndian16(dir, start[cell]);
        dir[2] = static_cast<uint8_t>(counts[cell]);
    }
    return 1;
}

// Finds the directory entry of a map cell, choosing the part by plane and variant. Returns 1 for a
// lookup that worked, even if the cell is empty, -1 outside the map or for variant 8, and -2 for
// an unknown variant. Outside the map only the block coordinates and a count of 0 are written.
int cMap::FindStaticsCell(int16_t x, int16_t y, bool dual, int16_t& blockX, int16_t& blockY, uint8_t& cell,
                          uint8_t& count, uint16_t& offset, bool applyDiffs) {
    blockX = static_cast<int16_t>(x / 8);
    blockY = static_cast<int16_t>(y / 8);
    // The sign has to be tested on x and y themselves: division rounds toward zero, so -3 / 8 is
    // block 0 and would pass the block test.
    if (x < 0 || y < 0 || blockX >= BLOCKX || blockY >= BLOCKY) {
        count = 0;
        return -1;
    }
    // For x 13 and y 10 the block is 1,1 and the cell 2 * 8 + 5 = 21, the same numbering the
    // reordering uses.
    cell = static_cast<uint8_t>((y % 8) * 8 + (x % 8));
    const cStaticsBlock& entry =
        staticsBlocks[static_cast<uint32_t>(blockX) * static_cast<uint32_t>(BLOCKY) + static_cast<uint32_t>(blockY)];
    const uint8_t* buffer = entry.buffer.get();
    auto readEntry = [&](uint32_t partStart) {
        const uint8_t* dir = buffer + partStart + 3 * cell;
        offset = static_cast<uint16_t>(dir[0] * 256 + dir[1]);
        count = dir[2];
    };
    auto nothing = [&]() {
        count = 0;
        offset = 0;
    };
    // Without patches only the block's own records count. They always come first in the buffer,
    // but in variants 1, 5 and 9 the first part is a patch, so the cell is reported empty.
    if (!applyDiffs || entry.variant == 0) {
        if (buffer == nullptr || entry.variant == 1 || entry.variant == 5 || entry.variant == 9)
            nothing();
        else
            readEntry(0);
        return 1;
    }
    // A variant other than 0 is set only on a block with a buffer, so reading the links here needs
    // no null test.
    const uint32_t second = static_cast<uint32_t>(buffer[192] * 256 + buffer[193]);
    const uint32_t third = static_cast<uint32_t>(buffer[194] * 256 + buffer[195]);
    switch (entry.variant) {
    case 1:
        if (dual)
            nothing();
        else
            readEntry(0);
        return 1;
    // A plane without a patch falls back to the block's own records at 0; variant 6 mirrors this
    // for the other plane.
    case 2: readEntry(dual ? 0 : second); return 1;
    case 5:
        if (dual)
            readEntry(0);
        else
            nothing();
        return 1;
    case 6: readEntry(dual ? second : 0); return 1;
    case 8: readEntry(0); return -1;
    case 9: readEntry(dual ? second : 0); return 1;
    // With all three parts present, the own records at 0 are passed over and each plane reads its
    // patch.
    case 13: readEntry(dual ? third : second); return 1;
    default: return -2;
    }
}

// Starts a walk over one cell for StaticsNext. It asks for the lookup without patches, so the walk
// covers the block's own records. The position lives in the map object, so a new call ends a walk
// still in progress.
void cMap::StaticsBegin(int16_t x, int16_t y, bool dual) {
    int16_t bx = 0, by = 0;
    uint8_t cell = 0, count = 0;
    uint16_t offset = 0;
    FindStaticsCell(x, y, dual, bx, by, cell, count, offset, false);
    staticsPosition_ = 0;
    staticsCount_ = count;
    staticsRecords_ = nullptr;
    staticsOffset_ = offset;
    staticsBlockX_ = bx;
    staticsBlockY_ = by;
    // The pointer is formed only for a count above zero. That also keeps the block coordinates of
    // a point outside the map from being used as an index.
    if (count > 0)
        staticsRecords_ = staticsBlocks[static_cast<uint32_t>(bx) * static_cast<uint32_t>(BLOCKY) +
                                        static_cast<uint32_t>(by)]
                              .buffer.get() +
                          offset;
}

// Leaves id and z untouched when the cell is used up. The z byte is signed, so 0xFB comes out as
// -5.
bool cMap::StaticsNext(uint16_t& id, int8_t& z) {
    if (staticsPosition_ >= staticsCount_ || staticsRecords_ == nullptr) return false;
    const uint8_t* r = staticsRecords_ + 3 * staticsPosition_++;
    id = static_cast<uint16_t>(r[0] * 256 + r[1]);
    z = static_cast<int8_t>(r[2]);
    return true;
}
