// A map's construction, its map file with the land block cache, and the map
// difference files.
#include <cstring>
#include <sstream>

#include "core/console.h"
#include "core/log.h"
#include "map/mapS.h"
#include "map/mulfile.h"
#include "platform/paths.h"

// Uses the stream's default format, so large counts turn to exponent form: 393216 stays as it is,
// while 1234567 becomes 1.23457e+06.
std::string NumberToString(double value) {
    std::ostringstream out;
    out << value;
    if (!out) return "conversion error";
    return out.str();
}

// Reports failure through status, which Add checks before it keeps the map. The steps depend on
// each other: the sizes are verified before the block tables are allocated from BlockCount, and
// loadStatics runs before initMapCache, which reads the two stat diff flags that start at 0.
cMap::cMap(const cMapDef& def, const std::string& path)
    : mapNumber(static_cast<int16_t>(def.CODE)),
      dualMapNumber(static_cast<int16_t>(def.DUALCODE)),
      BLOCKX(static_cast<int16_t>(def.BLOCKX)),
      BLOCKY(static_cast<int16_t>(def.BLOCKY)),
      cacheLimit(def.MAXCACHEFULLNESS),
      dualFlag(def.DUALMAP),
      mapName(def.MAPNAME),
      mainName(def.MAINNAME),
      dualName(def.DUALNAME),
      dataPath(path) {
    if (VerifyFiles(def) != 1) {
        console.Write("invalid map-files size\n");
        status = -1;
        return;
    }
    if (dualFlag)
        console.Write("Constructing: " + mapName + " ( " + mainName + " + " + dualName + " )\n");
    else
        console.Write("Constructing: " + mapName + "\n");

    landBlocks.resize(BlockCount());
    staticsBlocks.resize(BlockCount());
    cacheList.resize(static_cast<size_t>(cacheCapacity));

    if (loadStatics(def) != 1) {
        console.Write("fatal error in loadStatics\n");
        status = -2;
        return;
    }
    if (initMapCache(def) != 1) {
        console.Write("fatal error in initMapCache\n");
        status = -3;
    }
}

// The map file stays open for the map's whole life because MapCell reads blocks from it on demand.
// It is still null if construction ended early, which the close accepts.
cMap::~cMap() { CloseDataFile(mapFile); }

std::string cMap::FullName(const std::string& name) const { return JoinPath(dataPath, name); }

// Compares both file lengths with the block count of the definition, so that later block offsets
// stay inside the files. A map of 768 by 512 blocks has 393216 of them and needs 4718592 index
// bytes and 77070336 map bytes. The division drops a remainder, so a few extra bytes at the end,
// less than one record, are tolerated.
int cMap::VerifyFiles(const cMapDef& def) {
    console.Write("Verifying map related files ...\n");
    uint32_t length = 0;
    const std::string index = FullName(def.STATICINDEXFILE);
    if (GetFileLength(index, length) <= 0) {
        console.Write("VF: error getting filelength for " + index + "\n");
        return -1;
    }
    if (length / kStaticIndexBytes != BlockCount()) {
        console.Write("VF: wrong filesize " + index + "\n");
        return -2;
    }
    const std::string map = FullName(def.MAPFILE);
    if (GetFileLength(map, length) <= 0) {
        console.Write("VF: error getting filelength for " + map + "\n");
        return -3;
    }
    if (length / kBlockBytes != BlockCount()) {
        console.Write("VF: wrong filesize " + map + "\n");
        return -4;
    }
    return 1;
}

int cMap::GetFileLength(const std::string& name, uint32_t& length) {
    length = 0;
    FILE* file = OpenDataFile(name);
    if (file == nullptr) {
        console.Write("GL: opening file failed: " + name + "\n");
        return -1;
    }
    if (fseeko(file, 0, SEEK_END) != 0) {
        console.Write("GL: seeking failed: " + name + "\n");
        fclose(file);
        return -2;
    }
    const int64_t end = ftello(file);
    // An empty file counts as an error, and so does one whose length would not fit the 32-bit
    // result.
    if (end <= 0 || end > 0xFFFFFFFFLL) {
        console.Write("GL: getting filesize failed: " + name + "\n");
        fclose(file);
        return -3;
    }
    if (fseeko(file, 0, SEEK_SET) != 0) {
        console.Write("GL: seeking2 failed: " + name + "\n");
        fclose(file);
        return -4;
    }
    fclose(file);
    length = static_cast<uint32_t>(end);
    return 1;
}

// The buffer must hold length bytes. A short read is a failure, though the bytes that did arrive
// are already in the buffer.
int cMap::FileRead(const std::string& name, uint8_t* buffer, uint32_t length) {
    FILE* file = OpenDataFile(name);
    if (file == nullptr) {
        console.Write("FR: opening failed" + name + "\n");
        return -10;
    }
    const bool ok = fread(buffer, 1, length, file) == length;
    fclose(file);
    if (!ok) {
        console.Write("FR: transfter into RAM failed " + name + "\n");
        return -11;
    }
    return 1;
}

// Keeps the first failing step's negative code in result, which the callers print in their
// warnings. The bytes are cleared after a failed read, so a partly filled buffer is never taken
// for content.
cMap::cLoadedFile cMap::LoadWholeFile(const std::string& name) {
    cLoadedFile file;
    uint32_t length = 0;
    file.result = GetFileLength(name, length);
    if (file.result <= 0) return file;
    file.bytes.resize(length);
    file.result = FileRead(name, file.bytes.data(), length);
    if (file.result <= 0) file.bytes.clear();
    return file;
}

// Opens the map file for good, then stores every block touched by a difference file in landBlocks
// together with its patches. Absent difference files are no error: the map then works from the
// plain file and the result is still 1. Negative results mean the map file itself could not be
// opened, positioned or read.
int cMap::initMapCache(const cMapDef& def) {
    const std::string mapPath = FullName(def.MAPFILE);
    console.Write("\nInit Map Cache ...\n");
    console.Write("Preloading mapdiffs into Cache ...\n");
    console.Write("opening " + mapPath + "\n");
    mapFile = OpenDataFile(mapPath);
    if (mapFile == nullptr) {
        console.Write("fatal error: can't open map file\n");
        return -1;
    }
    bool mainDiffs = true;
    bool dualDiffs = dualFlag != 0;

    console.Write(FullName(def.MAPDIFFL) + "\n");
    // Land patches are used only alongside statics patches, and on a dual map only when both
    // planes have them. Returning here also passes over the full preload below, so blocks are then
    // read on demand by MapCell.
    if (!mainStatDiffs || (dualFlag && !dualStatDiffs)) return 1;

    // The list and data files of one plane; either missing switches the plane off.
    // Only the data file is named here: the main list's name came above.
    auto loadPair = [&](const std::string& listKey, const std::string& dataKey, bool& on, cLoadedFile& list,
                        cLoadedFile& data) {
        // list and data are filled by reference and stay empty for a plane that is switched off.
        list = LoadWholeFile(FullName(listKey));
        if (list.result <= 0 || list.bytes.empty()) {
            console.Write("warning, file not found, not used " + NumberToString(list.result) + "\n");
            on = false;
        }
        console.Write(FullName(dataKey) + "\n");
        if (on) {
            data = LoadWholeFile(FullName(dataKey));
            if (data.result <= 0 || data.bytes.empty()) {
                console.Write("warning, file not found, not used " + NumberToString(data.result) + "\n");
                on = false;
            }
        }
    };
    cLoadedFile mainList, mainData, dualList, dualData;
    loadPair(def.MAPDIFFL, def.MAPDIFF, mainDiffs, mainList, mainData);
    if (dualFlag) loadPair(def.DUALMAPDIFFL, def.DUALMAPDIFF, dualDiffs, dualList, dualData);

    // One failed plane drops the land patches of both, but only the failing plane's flag is
    // cleared. The dual plane is tested first, so if both fail only dualStatDiffs changes.
    if (dualFlag && !dualDiffs) {
        dualStatDiffs = 0;
        return 1;
    }
    if (!mainDiffs) {
        mainStatDiffs = 0;
        return 1;
    }

    // The list file is a row of 4-byte block numbers; entry k belongs to the k-th 196-byte block
    // of the data file.
    const uint32_t mainCount = static_cast<uint32_t>(mainList.bytes.size() / 4);
    const uint32_t dualCount = static_cast<uint32_t>(dualList.bytes.size() / 4);
    console.Write("number of patched map blocks in " + (dualFlag ? mainName : mapName) + " " +
                  NumberToString(mainCount) + "\n");
    if (dualFlag)
        console.Write("number of patched map blocks in " + dualName + " " + NumberToString(dualCount) + "\n");

    // Per block: which patch block of each plane replaces it (-1 none).
    const uint32_t blocks = BlockCount();
    // Turns a list into a table indexed by map block, so the merge below finds a block's patch
    // directly. When a block is listed twice the later entry wins: the list 7, 9, 7 gives marks[7]
    // = 2 and marks[9] = 1.
    auto markPatches = [&](const cLoadedFile& list, const cLoadedFile& data, uint32_t count,
                           const std::string& listKey) {
        std::vector<int64_t> marks(blocks, -1);
        const uint64_t dataBlocks = data.bytes.size() / kBlockBytes;
        for (uint32_t k = 0; k < count; ++k) {
            // Both the block number and the entry's place in the data file are checked, because
            // they index marks here and the data bytes in the merge below. A bad entry costs only
            // itself.
            const uint32_t block = GetU32(&list.bytes[4 * size_t{k}]);
            if (block >= blocks) {
                LOG('W', "%s: entry %u names block %u beyond the map, skipped\n", FullName(listKey).c_str(), k,
                    block);
                continue;
            }
            if (k >= dataBlocks) {
                LOG('W', "%s: entry %u has no block in the data file, skipped\n", FullName(listKey).c_str(), k);
                continue;
            }
            marks[block] = k;
        }
        return marks;
    };
    std::vector<int64_t> mainMarks = markPatches(mainList, mainData, mainCount, def.MAPDIFFL);
    std::vector<int64_t> dualMarks;
    if (dualFlag) dualMarks = markPatches(dualList, dualData, dualCount, def.DUALMAPDIFFL);

    struct cReadError {
        const char* seek;
        const char* read;
        int seekCode;
    };
    // Indexed by kind; the code for a failed read is one below the seek code, so a block with both
    // patches gives -7 or -8.
    static const cReadError kErrors[] = {
        {"error: cant seek into mapfile1\n", "error: cant read mapfile0\n", -3},
        {"error: cant seek into mapfile2\n", "error: cant read mapfile1\n", -5},
        {"error: cant seek into mapfile22\n", "error: cant read mapfile11\n", -7},
    };
    for (uint32_t b = 0; b < blocks; ++b) {
        const int64_t m = mainMarks[b];
        const int64_t d = dualFlag ? dualMarks[b] : -1;
        if (m < 0 && d < 0) continue;
        // 0 is a patch of the main plane alone, 1 of the dual plane alone, 2 of both. Stored plus
        // one as the variant, which leaves 0 to mean unpatched.
        const int kind = (m >= 0 && d >= 0) ? 2 : (m >= 0 ? 0 : 1);
        const uint32_t parts = kind == 2 ? 3 : 2;
        auto buffer = std::make_unique<uint8_t[]>(parts * kBlockCellBytes);
        // The 4 bytes skipped are the part of a 196-byte block that precedes its 192 bytes of
        // cells: block 10 is read from offset 1964.
        if (!SeekDataFile(mapFile, uint64_t{kBlockBytes} * b + 4)) {
            console.Write(kErrors[kind].seek);
            return kErrors[kind].seekCode;
        }
        if (!ReadBytes(mapFile, buffer.get(), kBlockCellBytes)) {
            console.Write(kErrors[kind].read);
            return kErrors[kind].seekCode - 1;
        }
        // The plain cells come first, then the main patch, then the dual patch, without a gap for
        // an absent one. LandCellBytes relies on this order; with both patches the buffer is 576
        // bytes and the dual part starts at 384.
        uint8_t* next = buffer.get() + kBlockCellBytes;
        if (m >= 0) {
            memcpy(next, &mainData.bytes[kBlockBytes * static_cast<size_t>(m) + 4], kBlockCellBytes);
            next += kBlockCellBytes;
        }
        if (d >= 0) memcpy(next, &dualData.bytes[kBlockBytes * static_cast<size_t>(d) + 4], kBlockCellBytes);
        cLandBlock& entry = landBlocks[b];
        entry.buffer = std::move(buffer);
        // A nonzero variant also protects the block from eviction: MapCell answers from it before
        // reaching the code that lists blocks for release.
        entry.variant = static_cast<uint8_t>(kind + 1);
        entry.loaded = 1;
    }

    if (cacheLimit == 101) {
        console.Write("Preloading complete map-data into RAM, plz hold on ...");
        for (uint32_t b = 0; b < blocks; ++b) {
            cLandBlock& entry = landBlocks[b];
            // Patched blocks already carry their plain cells in the first part. Blocks loaded here
            // are not listed in cacheList or added to loadedCount, so they are never evicted.
            if (entry.variant != 0) continue;
            auto buffer = std::make_unique<uint8_t[]>(kBlockCellBytes);
            if (!SeekDataFile(mapFile, uint64_t{kBlockBytes} * b + 4)) {
                console.Write("error: cant seek into mapfile1234\n");
                return -10;
            }
            if (!ReadBytes(mapFile, buffer.get(), kBlockCellBytes)) {
                console.Write("error: cant read mapfile1234\n");
                return -11;
            }
            entry.buffer = std::move(buffer);
            entry.loaded = 1;
        }
        console.Write("\ndone\n");
    }
    return 1;
}

// The block must be loaded, as the buffer is not checked. Picks the 192-byte part for the wanted
// plane and falls back to part 0 when that plane has no patch. For variant 3 on the dual plane,
// cell 10 lies at 2 * 192 + 3 * 10 = 414.
const uint8_t* cMap::LandCellBytes(uint32_t block, uint32_t cell, bool dual, bool applyDiffs) const {
    const cLandBlock& entry = landBlocks[block];
    uint32_t part = 0;
    if (applyDiffs) {
        switch (entry.variant) {
        case 1: part = dual ? 0 : 1; break;
        case 2: part = dual ? 1 : 0; break;
        case 3: part = dual ? 2 : 1; break;
        default: break;
        }
    }
    return entry.buffer.get() + part * kBlockCellBytes + 3 * cell;
}

// Answers from the block in memory if there is one; otherwise reads it from the map file, keeps it
// and may then empty the cache. A call can therefore free other blocks, so pointers into a buffer
// must not be held across it.
int cMap::MapCell(int16_t x, int16_t y, bool dual, uint16_t& id, int8_t& z, bool applyDiffs) {
    // The sign is tested separately because division truncates toward zero: -1 / 8 is 0 and would
    // pass as the first block.
    if (x < 0 || y < 0 || x / 8 >= BLOCKX || y / 8 >= BLOCKY) {
        id = 0xFFFF;
        return -1;
    }
    const int16_t bx = static_cast<int16_t>(x / 8);
    const int16_t by = static_cast<int16_t>(y / 8);
    // Cells run row by row inside a block, while blocks run column by column. Tile 13, 18 is in
    // block column 1, row 2, at cell 2 * 8 + 5 = 21; with a BLOCKY of 512 its block number is 514.
    const uint32_t cell = static_cast<uint32_t>((y - 8 * by) * 8 + (x - 8 * bx));
    const uint32_t block = static_cast<uint32_t>(bx) * static_cast<uint32_t>(BLOCKY) + static_cast<uint32_t>(by);
    cLandBlock& entry = landBlocks[block];
    if (entry.variant != 0 || entry.loaded) {
        // Without applyDiffs even a patched block gives its plain cells, which are always part 0.
        const uint8_t* p = LandCellBytes(block, cell, dual, applyDiffs && entry.variant != 0);
        id = GetU16(p);
        z = static_cast<int8_t>(p[2]);
        return 1;
    }

    // A failed seek or read leaves id and z untouched and the block unloaded, so the next call for
    // it tries the file again.
    if (!SeekDataFile(mapFile, uint64_t{kBlockBytes} * block + 4)) {
        console.Write("error: cant seek into mapfile33\n");
        return -2;
    }
    auto buffer = std::make_unique<uint8_t[]>(kBlockCellBytes);
    if (!ReadBytes(mapFile, buffer.get(), kBlockCellBytes)) {
        console.Write("error: cant read mapfile99\n");
        return -3;
    }
    const uint8_t* p = buffer.get() + 3 * cell;
    // The values are copied out before the eviction below, which can release the block just read.
    id = GetU16(p);
    z = static_cast<int8_t>(p[2]);
    entry.buffer = std::move(buffer);
    entry.loaded = 1;

    // No recency order: when the share of loaded blocks passes the limit,
    // every listed block goes at once.
    ++loadedCount;
    // Any tile of the block will do as its entry, since the eviction divides by 8 again. Once the
    // list is full, further blocks are not recorded and so stay loaded and counted.
    if (cacheCount < cacheCapacity) cacheList[static_cast<size_t>(cacheCount++)] = {x, y};
    // The percentage is cut to a whole number before the comparison: with a limit of 10, 10.9
    // percent still passes and the eviction starts at 11.
    const int fullness = static_cast<int>(static_cast<double>(loadedCount) / BlockCount() * 100.0);
    if (fullness > cacheLimit) {
        for (int16_t i = 0; i < cacheCount; ++i) {
            const cMapCacheEntry& listed = cacheList[static_cast<size_t>(i)];
            cLandBlock& evicted = landBlocks[static_cast<uint32_t>(listed.x / 8) * static_cast<uint32_t>(BLOCKY) +
                                             static_cast<uint32_t>(listed.y / 8)];
            // Clearing loaded along with the buffer is what sends the next lookup back to the file
            // instead of to a null pointer.
            evicted.buffer.reset();
            evicted.loaded = 0;
        }
        // Only the listed blocks were released, so only their number is taken off.
        loadedCount -= static_cast<uint32_t>(cacheCount);
        cacheCount = 0;
    }
    return 1;
}
