#pragma once
// The maps of the shard: their definitions from "maps.scp", the map list, and
// per map the land of its map file (read through a block cache) and its
// statics, reordered per block and cell.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/coord.h"

// One definition of "maps.scp"; fields are named after their keys.
struct cMapDef {
    uint16_t CODE = 0;
    uint16_t DUALCODE = 0;
    uint16_t BLOCKX = 0;
    uint16_t BLOCKY = 0;
    uint8_t MAXCACHEFULLNESS = 10;
    uint8_t DUALMAP = 0;
    std::string MAINNAME;
    std::string DUALNAME;
    std::string MAPNAME;
    std::string MAPFILE;
    std::string STATICINDEXFILE;
    std::string STATICFILE;
    std::string MAPDIFFL;
    std::string MAPDIFF;
    std::string STATDIFFI;
    std::string STATDIFFL;
    std::string STATDIFF;
    std::string DUALMAPDIFFL;
    std::string DUALMAPDIFF;
    std::string DUALSTATDIFFI;
    std::string DUALSTATDIFFL;
    std::string DUALSTATDIFF;
};

// Map geometry: blocks of 8 by 8 tiles, numbered column by column.
constexpr uint32_t kBlockBytes = 196;      // one block of the map file
constexpr uint32_t kBlockCellBytes = 192;  // its 64 cells of 3 bytes
constexpr uint32_t kStaticIndexBytes = 12;
constexpr uint32_t kStaticRecordBytes = 7;
constexpr uint32_t kStaticsPartHeader = 196;  // cell directory and part offsets
constexpr int16_t kMapCacheCapacity = 5000;

struct cLandBlock {
    std::unique_ptr<uint8_t[]> buffer;
    uint8_t loaded = 0;
    uint8_t variant = 0;  // 0 plain, 1 first plane's patch, 2 second plane's, 3 both
};

struct cStaticsBlock {
    std::unique_ptr<uint8_t[]> buffer;
    uint8_t variant = 0;
};

struct cMapCacheEntry {
    int16_t x = 0;
    int16_t y = 0;
};

class cMap {
public:
    cMap(const cMapDef& def, const std::string& dataPath);
    ~cMap();
    cMap(const cMap&) = delete;
    cMap& operator=(const cMap&) = delete;

    // Land tile at a tile position. 1 = set; -1 outside (id 0xFFFF);
    // -2/-3 the map file could not be positioned or read.
    int MapCell(int16_t x, int16_t y, bool dual, uint16_t& id, int8_t& z, bool applyDiffs);

    // Where the statics records of a tile lie in its block's buffer.
    int FindStaticsCell(int16_t x, int16_t y, bool dual, int16_t& blockX, int16_t& blockY, uint8_t& cell,
                        uint8_t& count, uint16_t& offset, bool applyDiffs);
    void StaticsBegin(int16_t x, int16_t y, bool dual);
    bool StaticsNext(uint16_t& id, int8_t& z);

    // File helpers shared by the map and statics loaders.
    int VerifyFiles(const cMapDef& def);
    int GetFileLength(const std::string& name, uint32_t& length);
    int FileRead(const std::string& name, uint8_t* buffer, uint32_t length);
    int loadStatics(const cMapDef& def);
    int initMapCache(const cMapDef& def);
    int ReorderStaticsBlock(uint32_t length, const uint8_t* records, int16_t blockX, int16_t blockY,
                            uint16_t partStart, uint16_t& partEnd);

    int16_t mapNumber = 0;
    int16_t dualMapNumber = 0;
    int16_t BLOCKX = 0;
    int16_t BLOCKY = 0;
    int16_t cacheLimit = 0;
    uint8_t dualFlag = 0;
    uint8_t mainStatDiffs = 0;
    uint8_t dualStatDiffs = 0;
    int16_t cacheCapacity = kMapCacheCapacity;
    std::vector<cLandBlock> landBlocks;        // index bx * BLOCKY + by
    std::vector<cStaticsBlock> staticsBlocks;  // same
    std::vector<cMapCacheEntry> cacheList;
    int16_t cacheCount = 0;
    uint32_t loadedCount = 0;
    FILE* mapFile = nullptr;
    int16_t status = 0;  // 0 usable, -1 file sizes, -2 statics, -3 map cache
    std::string mapName;
    std::string mainName;
    std::string dualName;
    std::string dataPath;

private:
    // A whole file read into memory; empty when missing or unreadable.
    struct cLoadedFile {
        std::vector<uint8_t> bytes;
        int result = 0;
    };
    cLoadedFile LoadWholeFile(const std::string& name);
    std::string FullName(const std::string& name) const;
    uint32_t BlockCount() const { return static_cast<uint32_t>(BLOCKX) * static_cast<uint32_t>(BLOCKY); }
    const uint8_t* LandCellBytes(uint32_t block, uint32_t cell, bool dual, bool applyDiffs) const;

    // Statics cursor.
    uint32_t staticsPosition_ = 0;
    uint32_t staticsCount_ = 0;
    const uint8_t* staticsRecords_ = nullptr;
    uint16_t staticsOffset_ = 0;
    int16_t staticsBlockX_ = 0;
    int16_t staticsBlockY_ = 0;
};

class cMapList {
public:
    explicit cMapList(uint8_t capacity);
    ~cMapList() = default;

    // 1 stored; -1 the list is full; -2 the map failed to build.
    int Add(const cMapDef& def, const std::string& dataPath);
    // Index of the map of a plane (its code, or its dual code on a dual map);
    // count + 3 when no map has it.
    int32_t Find(int32_t mapNumber) const;
    // The map at an index, or null.
    cMap* At(int32_t index) const;

    // Statics of a cell on a position's own plane.
    void StaticsBegin(const cCoord& where);
    bool StaticsNext(uint16_t& id, int8_t& z);
    // Unpatched land cell on a position's plane: the cell lookup's result,
    // or 0 (logged, id 0xFFFF) when no map has the plane.
    int LandCell(const cCoord& where, uint16_t& id, int8_t& z);

    std::vector<std::unique_ptr<cMap>> maps;
    uint8_t capacity = 0;
    int16_t count = 0;
    int32_t currentMap = 0;
    uint8_t currentDual = 0;
};

// The map list; null until the maps are loaded.
extern cMapList* mapList;

// True when x, y lie on the map of the plane; false without one.
bool PositionOnPlane(uint8_t plane, int32_t x, int32_t y);

// Reads "maps.scp" and builds every map it defines from the client data
// directory. 1 = every map was built, 0 = one failed (start-up stops).
int LoadMapDefinitions(const std::string& dataPath);
// Frees the map list at shutdown.
void FreeMapList();

// Numbers in the map loaders' messages: six significant digits.
std::string NumberToString(double value);
